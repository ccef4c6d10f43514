// Control values, defaults, rule values, titles, summaries and joined tables over rows
// of real controls with choice lists from the fixture PPD.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppKit.h"
#include "NSBundle.h"
#include "PDECommon.h"
#include "PDEPluginBundle.h"
#include "QVTestFolder.h"
#include "QVTestText.h"
#include "core_FixturePPD.h"

namespace {

using Common = PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65;

using qvtest::Text;

// A null array gives an empty vector, because the loop condition tests the pointer before it asks
// for the count. The elements are cast to strings without a type check, so the array must hold
// nothing but CFStrings.
std::vector<std::string> Texts(CFArrayRef a) {
  std::vector<std::string> out;
  for (CFIndex i = 0; a && i < CFArrayGetCount(a); ++i) out.push_back(Text(static_cast<CFStringRef>(CFArrayGetValueAtIndex(a, i))));
  return out;
}

// A small view of its own: the rows of the basic view, built the way the views build
// theirs (choice lists for the rows with a keyword, then titles and menus).
struct BasicView {
  // The rows below keep the addresses of these controls, so a view has to stay where it was built:
  // the rows of a copy would still point at the first view's controls.
  NSPopUpButton quickColor, brightness, edge;
  NSButton gray, econo, advanced;
  NSTextField quickLabel, brightLabel, edgeLabel;
  // Nine rows and the empty end row. The tests address rows by number, so the order matters: 0
  // quick color, 1 brightness, 2 gray, 3 econo, 4 edge, 5 to 7 the labels, 8 the push button.
  // kColorEmptyKeyword marks a row that stands for no PPD option.
  ColorControlRow rows[10] = {
      {&quickColor, kColorRowPopUp, "QVQuickColor", nullptr, "Quick Color", "QuickColorPopup"},
      {&brightness, kColorRowPopUp, "QVBrightness", nullptr, "Brightness"},
      {&gray, kColorRowCheckBox, "QVColorAsGray", "Color as Grayscale", "Color as Grayscale", "ColorAsGrayCheckBox"},
      {&econo, kColorRowCheckBox, "QVEconoMode", "EconoMode", "EconoMode", "EconoModeCheckBox"},
      {&edge, kColorRowPopUp, "QVEdgeType", nullptr, "EdgeType", "EdgeTypePopup"},
      {&quickLabel, kColorRowLabel, kColorEmptyKeyword, "Quick Color:"},
      {&brightLabel, kColorRowLabel, kColorEmptyKeyword, "Brightness:"},
      {&edgeLabel, kColorRowLabel, kColorEmptyKeyword, "EdgeType:"},
      {&advanced, kColorRowPushButton, kColorEmptyKeyword, "Advanced Color Options", nullptr,
       "GoToAdvancedOptionsButton"},
      {},
  };
  // Lists and menus are read from the PPD here, once. A test that edits the PPD, for instance with
  // SetDefaultChoice, has to do so before it builds the view.
  explicit BasicView(ppd_file_s* ppd) {
    gray.setButtonType(NSButtonTypeSwitch);
    econo.setButtonType(NSButtonTypeSwitch);
    // The end row drops out because its control is null, the labels and the push button because
    // they have no keyword. Their choices stay null, which the first test below checks.
    for (ColorControlRow& r : rows)
      if (r.control && ColorRowHasKeyword(r)) Common::commonGetPPDArrayForUIOption_key_array(ppd, r.keyword, &r.choices);
    Common::commonBuildPDEItem_ppdfile(rows, ppd);
  }
};

TEST(Defaults, EveryRowWithAKeywordTakesItsPPDDefault) {
  FixturePPD ppd;
  BasicView v(ppd.get());
  // Two controls are moved off their defaults first, so the checks show that the call really sets
  // them: brightness goes from 4 back to 2, EconoMode from 1 back to 0.
  v.brightness.selectItemAtIndex(4);
  v.econo.setState(1);
  // The call gets the rows and no PPD. The defaults come from the choice lists stored in the rows,
  // where every record carries the default keyword of its option.
  Common::commonDefaultFromPPDInfo(v.rows);
  EXPECT_EQ(v.quickColor.indexOfSelectedItem(), 0);  // Standard
  EXPECT_EQ(v.brightness.indexOfSelectedItem(), 2);  // Normal
  EXPECT_EQ(v.edge.indexOfSelectedItem(), 1);        // Standard
  EXPECT_EQ(v.gray.state(), 0);
  EXPECT_EQ(v.econo.state(), 0);
  for (int i = 5; i < 10; ++i) EXPECT_FALSE(v.rows[i].choices) << i;  // labels and buttons get none
}

TEST(Defaults, ADefaultChoiceThatIsNoChoiceLeavesNothingSelected) {
  FixturePPD ppd;
  // The name has to be changed before the view is built, because the choice records take over the
  // default keyword when the lists are made.
  ppd.SetDefaultChoice("QVBrightness", "Plus9");
  BasicView v(ppd.get());
  // A valid selection is made first, so that the -1 further down comes from the call clearing it
  // and not from a menu that had no selection to begin with.
  v.brightness.selectItemAtIndex(1);
  // No record has the keyword "Plus9", so the default has no index. The pop-up then ends up with
  // no selection instead of keeping item 1 or falling back to item 0.
  EXPECT_EQ(Common::commonGetDefualtValueFromPPDWithSInt32(&v.rows[1]), -1);
  Common::commonDefaultFromPPDInfo(v.rows);
  EXPECT_EQ(v.brightness.indexOfSelectedItem(), -1);
  EXPECT_EQ(Common::commonGetControlValueFromPPDWithSInt32(&v.rows[1]), -1);
}

// A check box stands for the choice keywords True and False. It has a choice index and a summary
// text only if the option's list has records with these keywords; with Off and On both states give
// -1 and a null text.
TEST(CheckBox, AnOptionWithoutTrueAndFalseGivesNoIndexAndNoSummaryText) {
  FixturePPD ppd;
  NSButton box;
  box.setButtonType(NSButtonTypeSwitch);
  // An option of the choices Off and On shown as a check box.
  ColorControlRow row{&box, kColorRowCheckBox, "QVImageEdgeEnhance", "EdgeEnhance:", "Image EdgeEnhance"};
  ASSERT_EQ(Common::commonGetPPDArrayForUIOption_key_array(ppd.get(), row.keyword, &row.choices), 0);
  for (int state : {0, 1}) {
    box.setState(state);
    EXPECT_EQ(Common::commonGetControlValueFromPPDWithSInt32(&row), -1);
    EXPECT_FALSE(Common::commonGetControlValueFromPPDWithNSString(&row));
  }
  // The default is a state here and not an index into the list, so a default keyword other than
  // True gives 0 where the calls above give -1.
  EXPECT_EQ(Common::commonGetDefualtValueFromPPDWithSInt32(&row), 0);  // "Off" is not "True"

  // With True and False: the index of the state's record and that choice's text.
  BasicView v(ppd.get());
  // State 1 finds the record with the keyword True, which is record 1 with the text "On". State
  // and index agree because the PPD lists False before True.
  v.gray.setState(1);
  EXPECT_EQ(Common::commonGetControlValueFromPPDWithSInt32(&v.rows[2]), 1);
  EXPECT_EQ(Text(Common::commonGetControlValueFromPPDWithNSString(&v.rows[2]).get()), "On");
  v.gray.setState(0);
  EXPECT_EQ(Common::commonGetControlValueFromPPDWithSInt32(&v.rows[2]), 0);
  EXPECT_EQ(Text(Common::commonGetControlValueFromPPDWithNSString(&v.rows[2]).get()), "Off");
}

// The kind of the row decides what a ticket value becomes. A check box gives 1 for three spellings
// of true and 0 for the rest, a pop-up gives the index of the choice keyword or -1, and rows
// without a keyword give 0.
TEST(Values, TicketValuesByKind) {
  FixturePPD ppd;
  BasicView v(ppd.get());
  int one = 1;
  // A number plays the part of a ticket value of the wrong type. It counts like a text that does
  // not match: 0 for the check box, -1 for the pop-up.
  CFRef<CFNumberRef> number(CFNumberCreate(nullptr, kCFNumberIntType, &one));
  struct Case {
    int row;
    CFTypeRef choice;
    SInt32 value;
  } cases[] = {
      {2, CFSTR("True"), 1},   {2, CFSTR("TRUE"), 1},    {2, CFSTR("true"), 1},   {2, CFSTR("tRUE"), 0},
      {2, CFSTR("True "), 0},  {2, number.get(), 0},      {2, nullptr, 0},         {1, CFSTR("Plus1"), 3},
      {1, CFSTR("plus1"), -1}, {1, CFSTR("Nothing"), -1}, {1, number.get(), -1},   {5, CFSTR("True"), 0},
      {8, CFSTR("True"), 0},
  };
  for (const Case& c : cases) {
    // The option name is taken from the row itself, so these cases vary only the choice. A wrong
    // option name is tried separately after the loop.
    CFRef<CFStringRef> option(CFStringCreateWithCString(nullptr, v.rows[c.row].keyword, kCFStringEncodingUTF8));
    // The failure message looks at the type before it casts to a string, because the choices
    // include a null and a number.
    EXPECT_EQ(Common::commonGetTicketValueWithSInt32_option_choice(&v.rows[c.row], option.get(), c.choice), c.value)
        << c.row << " " << (c.choice && CFGetTypeID(c.choice) == CFStringGetTypeID()
                                ? Text(static_cast<CFStringRef>(c.choice))
                                : "other");
  }
  // The option keyword of the record must match too.
  EXPECT_EQ(Common::commonFindPPDKeyPairsMatch_option_choice(v.rows[1].choices.get(), CFSTR("QVEdgeType"),
                                                             CFSTR("Plus1")),
            -1);
  // A null list gives the same -1 as a list without a match.
  EXPECT_EQ(Common::commonFindPPDKeyPairsMatch_option_choice(nullptr, CFSTR("QVBrightness"), CFSTR("Plus1")), -1);
}

// The cases run on one view, so each starts from the state the one before it left. Setting 5, one
// past the last of the five brightness items, is tried while item 4 is selected, and 4 is still
// what is read afterwards. A label and a push button hold no value and read as 0 even after 1 was
// set.
TEST(Values, SettingAndReadingControls) {
  FixturePPD ppd;
  BasicView v(ppd.get());
  struct Case {
    int row;
    SInt32 set;
    SInt32 read;
  } cases[] = {{1, 3, 3}, {1, -1, -1}, {1, 4, 4}, {1, 5, 4}, {2, 1, 1}, {2, 0, 0}, {5, 1, 0}, {8, 1, 0}};
  for (const Case& c : cases) {
    Common::commonSetControlValueWithSInt32_value(&v.rows[c.row], c.set);
    EXPECT_EQ(Common::commonGetControlValueWithSInt32(&v.rows[c.row]), c.read) << c.row << " " << c.set;
  }
  EXPECT_EQ(Common::commonGetControlValueWithSInt32(nullptr), 0);
  // There is nothing to read back here; the check is that the call returns with a null row.
  Common::commonSetControlValueWithSInt32_value(nullptr, 1);
}

// For a pop-up the rule value is the index plus one, and 0 stands for no selection: index 1
// becomes 2, index -1 becomes 0. The way back subtracts one but stops at 0, so "no selection" does
// not survive a round trip: -1 becomes 0 and returns as item 0. Check boxes and a null row pass
// the number through.
TEST(Values, RuleValuesCountPopUpsFromOne) {
  NSPopUpButton popUp;
  NSButton box;
  ColorControlRow menu{&popUp, kColorRowPopUp, "QVEdgeType"};
  ColorControlRow check{&box, kColorRowCheckBox, "QVEconoMode"};
  struct Case {
    const ColorControlRow* row;
    SInt32 value, to, from;
  } cases[] = {
      {&menu, 0, 1, 0},   {&menu, -1, 0, 0},  {&menu, 1, 2, 0},  {&menu, 5, 6, 4},  {&menu, -3, 0, 0},
      {&check, 0, 0, 0},  {&check, 1, 1, 1},  {&check, -1, -1, -1}, {nullptr, 7, 7, 7}, {nullptr, -2, -2, -2},
  };
  // Each number is fed to both conversions separately; "to" and "from" are two answers to the same
  // input and not a round trip. For the menu, 5 gives 6 one way and 4 the other.
  for (const Case& c : cases) {
    EXPECT_EQ(Common::commonConvertToCSTValue_convalue(c.row, c.value), c.to) << c.value;
    EXPECT_EQ(Common::commonConvertFromCSTValue_convalue(c.row, c.value), c.from) << c.value;
  }
}

TEST(Tables, KeywordsOfTheRowsWalkedAndAnUnconnectedOutletEndsTheWalk) {
  FixturePPD ppd;
  BasicView v(ppd.get());
  CFRef<CFMutableArrayRef> keys(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
  // Rows without a keyword add nothing, so the nine rows give five keywords, in row order.
  EXPECT_EQ(Common::commonAddPPDArray_table(keys.get(), v.rows), 0);
  EXPECT_EQ(Texts(keys.get()),
            (std::vector<std::string>{"QVQuickColor", "QVBrightness", "QVColorAsGray", "QVEconoMode", "QVEdgeType"}));
  EXPECT_EQ(Common::commonAddPPDArray_table(nullptr, v.rows), paramErr);

  // The fourth control is not connected: walks visit three rows; joining still takes nine.
  v.rows[3].control = nullptr;
  // The two counts stop at different places: a walk at the first null control, the joining at the
  // end row. With row 3 unconnected they give 3 and 9.
  EXPECT_EQ(ColorTableWalkCount(v.rows), 3);
  // Emptied so that the count below covers the shortened walk alone.
  CFArrayRemoveAllValues(keys.get());
  Common::commonAddPPDArray_table(keys.get(), v.rows);
  EXPECT_EQ(CFArrayGetCount(keys.get()), 3);
  // Edge is row 4, behind the gap. Item 0 is not its default, which is 1, so a reset that went
  // past the gap would show.
  v.edge.selectItemAtIndex(0);
  Common::commonDefaultFromPPDInfo(v.rows);
  EXPECT_EQ(v.edge.indexOfSelectedItem(), 0);  // after the gap: untouched
  EXPECT_EQ(v.brightness.indexOfSelectedItem(), 2);
  ColorControlRow* one[] = {v.rows};
  ColorControlTable joined = Common::commonControlTableCompound_count(one, 1);
  ASSERT_TRUE(joined);
  EXPECT_EQ(ColorTableCountBeforeEnd(joined.get()), 9);
}

// The numbers in the name include the end rows. Each table gives up its own end row and one new
// one closes the result: 9 + 46 + 1 = 56, with the end row at index 55.
TEST(Tables, JoiningTenAndFortySevenRowsGivesFiftySix) {
  FixturePPD ppd;
  BasicView basic(ppd.get());
  // An advanced-size table: 46 rows before its end row.
  std::vector<NSPopUpButton> popUps(46);
  std::vector<ColorControlRow> advanced(47);
  // The loop fills 0 to 45 and leaves the last element as it was default built, which makes it the
  // end row. The pop-ups were all created beforehand, since the rows keep their addresses.
  for (int i = 0; i < 46; ++i) advanced[i] = ColorControlRow{&popUps[i], kColorRowPopUp, "QVImageHalftone"};
  // One list is enough for the check further down that lists are shared between the tables.
  Common::commonGetPPDArrayForUIOption_key_array(ppd.get(), "QVImageHalftone", &advanced[0].choices);
  ColorControlRow* tables[] = {basic.rows, advanced.data()};
  ColorControlTable joined = Common::commonControlTableCompound_count(tables, 2);
  ASSERT_TRUE(joined);
  EXPECT_EQ(ColorTableCountBeforeEnd(joined.get()), 55);
  EXPECT_EQ(ColorTableWalkCount(joined.get()), 55);
  const ColorControlRow& end = joined[55];
  EXPECT_EQ(end.control, nullptr);
  EXPECT_EQ(end.type, kColorRowEnd);
  // EXPECT_EQ on C strings compares the pointers, so the end row has to carry this very constant.
  // The identifier below is compared by its characters.
  EXPECT_EQ(end.keyword, kColorEmptyKeyword);
  EXPECT_EQ(end.titleKey, nullptr);
  EXPECT_EQ(end.summaryKey, nullptr);
  EXPECT_STREQ(end.identifier, "");
  EXPECT_EQ(end.profileList, 0);
  EXPECT_FALSE(end.choices);
  // Shared, not copied: the same controls and the same choice lists.
  EXPECT_EQ(joined[1].control, &basic.brightness);
  EXPECT_EQ(joined[1].choices.get(), basic.rows[1].choices.get());
  // The basic view fills 0 to 8, so index 9 is the first advanced row.
  EXPECT_EQ(joined[9].control, &popUps[0]);
  EXPECT_EQ(joined[9].choices.get(), advanced[0].choices.get());
  EXPECT_STREQ(joined[0].identifier, "QuickColorPopup");
  // A table that starts with its end row adds nothing.
  ColorControlRow empty[1];
  ColorControlRow* withEmpty[] = {empty, basic.rows};
  // The end row of the first table is dropped and does not close the joined table early: the nine
  // basic rows still follow.
  EXPECT_EQ(ColorTableCountBeforeEnd(Common::commonControlTableCompound_count(withEmpty, 2).get()), 9);
}

// The pane's bundle with a strings table of a few translations.
class Localised : public ::testing::Test {
 protected:
  // Writes a small plug-in bundle to disk and makes it the global pluginBundle. Titles are looked
  // up while a view is built, so the tests build their BasicView in the test body, after this has
  // run.
  void SetUp() override {
    std::string contents = folder.MakeFolder("ChromaPane.plugin/Contents/Resources/en.lproj");
    ASSERT_FALSE(contents.empty());
    ASSERT_TRUE(qvtest::WriteTextFile(folder.Sub("ChromaPane.plugin/Contents/Info.plist"),
                                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                      "<key>CFBundleIdentifier</key><string>com.quarvel.test.chroma</string>"
                                      "</dict></plist>\n"));
    ASSERT_TRUE(qvtest::WriteTextFile(contents + "/Localizable.strings",
                                      "\"EconoMode\" = \"Sparmodus\";\n\"Quick Color:\" = \"Schnellfarbe:\";\n"
                                      "\"Quick Color\" = \"Schnellfarbe\";\n\"Image\" = \"Bild\";\n"
                                      "\"Simulation\" = \"Simulierung\";\n"));
    // The bundle pointer is global, so the old value is kept and TearDown puts it back. The
    // Summary test below needs it to be null again.
    saved = pluginBundle;
    pluginBundle = NSBundle::bundleWithPath(folder.Sub("ChromaPane.plugin"));
    ASSERT_NE(pluginBundle, nullptr);
  }
  void TearDown() override { pluginBundle = saved; }
  // As a member the folder outlives TearDown, so the bundle's files exist for as long as the tests
  // can look up strings in them.
  qvtest::TempFolder folder{"chroma-l10n"};
  NSBundle* saved = nullptr;
};

TEST_F(Localised, TitlesComeFromTheBundleAndUntranslatedKeysShowAsThemselves) {
  FixturePPD ppd;
  BasicView v(ppd.get());
  EXPECT_EQ(Text(v.econo.title().get()), "Sparmodus");
  EXPECT_EQ(Text(v.gray.title().get()), "Color as Grayscale");
  EXPECT_EQ(Text(v.quickLabel.stringValue().get()), "Schnellfarbe:");
  EXPECT_EQ(Text(v.advanced.title().get()), "Advanced Color Options");
  EXPECT_EQ(v.quickColor.numberOfItems(), 4);  // a pop-up's items come from the PPD

  NSTabView tabs;
  for (int i = 0; i < 4; ++i) tabs.addTabViewItem(std::make_unique<NSTabViewItem>(nullptr));
  ColorControlRow tabRow{&tabs, kColorRowTabView, kColorEmptyKeyword, "Image"};
  // The row names the single key "Image", yet the call labels all four tabs. "Text" and "Graphics"
  // are not in the strings table and show as themselves.
  Common::commonSetControlTitleFromLocalizeString(&tabRow);
  const char* labels[] = {"Bild", "Text", "Graphics", "Simulierung"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Text(tabs.tabViewItemAtIndex(i)->label().get()), labels[i]);
}

TEST_F(Localised, SummaryItemsInRowOrderAndAFailedRowDoesNotStopTheOthers) {
  FixturePPD ppd;
  BasicView v(ppd.get());
  Common::commonDefaultFromPPDInfo(v.rows);
  v.quickColor.selectItemAtIndex(-1);  // no selected title: this item fails
  CFRef<CFMutableDictionaryRef> dict(
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  CFRef<CFMutableArrayRef> order(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
  // The error of the first row is kept and returned at the end, after the other four rows have
  // added their items. A caller that gets paramErr may therefore already hold a partly filled
  // summary.
  EXPECT_EQ(Common::commonGetSummaryText_adddict_addArray(v.rows, dict.get(), order.get()), paramErr);
  EXPECT_EQ(Texts(order.get()), (std::vector<std::string>{"Brightness", "Color as Grayscale", "Sparmodus", "EdgeType"}));
  // Items are filed under the localised title, and the value is the text of the choice, "0", not
  // its keyword "Normal". The array is there because a dictionary keeps no order.
  EXPECT_EQ(Text(static_cast<CFStringRef>(CFDictionaryGetValue(dict.get(), CFSTR("Brightness")))), "0");
  EXPECT_EQ(Text(static_cast<CFStringRef>(CFDictionaryGetValue(dict.get(), CFSTR("Sparmodus")))), "Off");

  v.quickColor.selectItemAtIndex(3);
  CFDictionaryRemoveAllValues(dict.get());
  CFArrayRemoveAllValues(order.get());
  EXPECT_EQ(Common::commonGetSummaryText_adddict_addArray(v.rows, dict.get(), order.get()), 0);
  EXPECT_EQ(CFArrayGetCount(order.get()), 5);
  // The name comes from the row's summary key "Quick Color"; the label's key with the colon is a
  // separate entry of the strings table.
  EXPECT_EQ(Text(static_cast<CFStringRef>(CFDictionaryGetValue(dict.get(), CFSTR("Schnellfarbe")))), "Custom");

  EXPECT_EQ(Common::commonGetSummaryTextQuickColor_itemName_adddict_addArray("Image RGB Source", CFSTR("sRGB"),
                                                                            dict.get(), order.get()),
            0);
  // The single item goes to the end of the order, after the five from the table.
  EXPECT_EQ(Texts(order.get()).back(), "Image RGB Source");
  EXPECT_EQ(Common::commonGetSummaryTextQuickColor_itemName_adddict_addArray("Caf\xE9", CFSTR("x"), dict.get(),
                                                                            order.get()),
            paramErr);  // not ASCII
}

TEST(Summary, WithoutTheBundleNothingIsAdded) {
  // A precondition of this test: with a bundle left set by another test, the titles and summary
  // items below would appear.
  ASSERT_EQ(pluginBundle, nullptr);
  FixturePPD ppd;
  BasicView v(ppd.get());
  EXPECT_EQ(Text(v.econo.title().get()), "(none)");  // no titles either
  CFRef<CFMutableDictionaryRef> dict(
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  CFRef<CFMutableArrayRef> order(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
  // Having no bundle is not reported as an error. Both calls return 0, and only the empty order
  // array shows that nothing was added.
  EXPECT_EQ(Common::commonGetSummaryText_adddict_addArray(v.rows, dict.get(), order.get()), 0);
  EXPECT_EQ(Common::commonGetSummaryTextQuickColor_itemName_adddict_addArray("Quick Color", CFSTR("x"), dict.get(),
                                                                            order.get()),
            0);
  EXPECT_EQ(CFArrayGetCount(order.get()), 0);
  EXPECT_TRUE(Common::commonCFTypeIsValid_type(dict.get(), CFDictionaryGetTypeID()));
  EXPECT_FALSE(Common::commonCFTypeIsValid_type(dict.get(), CFArrayGetTypeID()));
  // Null fits no type, so a caller can test an unknown reference with this one call.
  EXPECT_FALSE(Common::commonCFTypeIsValid_type(nullptr, CFArrayGetTypeID()));
}

}  // namespace
