// Choice lists, conflict flags, menus and encodings from the fixture PPD.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppKit.h"
#include "PDECommon.h"
#include "QVTestText.h"
#include "core_FixturePPD.h"

namespace {

using Common = PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65;

using qvtest::Text;

// The five fields are, in order, the option keyword, its default keyword, the choice keyword, the
// choice text and the conflict flag. The checks below use these positions: [2] for the keyword,
// [3] for the text, [4] for the flag.
std::vector<std::string> Record(CFArrayRef list, CFIndex i) {
  std::vector<std::string> out;
  for (CFIndex f = 0; f < kPPDChoiceRecordCount; ++f)
    out.push_back(Text(PPDChoiceRecordGet(CFArrayGetValueAtIndex(list, i), f)));
  return out;
}

// EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot stand in
// a function that has one. After a failure the list may be null, so some callers test it
// themselves.
CFRef<CFMutableArrayRef> List(ppd_file_s* ppd, const char* key) {
  CFRef<CFMutableArrayRef> list;
  EXPECT_EQ(Common::commonGetPPDArrayForUIOption_key_array(ppd, key, &list), 0) << key;
  return list;
}

TEST(ChoiceList, OneRecordOfFiveTextsPerChoiceInThePPDsOrder) {
  FixturePPD ppd;
  CFRef<CFMutableArrayRef> list = List(ppd.get(), "QVBrightness");
  ASSERT_TRUE(list);
  ASSERT_EQ(CFArrayGetCount(list.get()), 5);
  const char* keywords[] = {"Minus2", "Minus1", "Normal", "Plus1", "Plus2"};
  const char* texts[] = {"-2", "-1", "0", "+1", "+2"};
  for (CFIndex i = 0; i < 5; ++i)
    EXPECT_EQ(Record(list.get(), i),
              (std::vector<std::string>{"QVBrightness", "Normal", keywords[i], texts[i], "ConflictFalse"}));

  // Appending counts each record.
  SInt16 count = 3;
  // The call appends to a list that already has records and adds to the counter instead of setting
  // it: 3 + 3 edge types = 6, while the array grows from 5 to 8. Index 7 is therefore the last
  // edge type.
  EXPECT_EQ(Common::commonGetUIListFromPPD_key_array_count(ppd.get(), "QVEdgeType", list.get(), &count), 0);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(CFArrayGetCount(list.get()), 8);
  EXPECT_EQ(Record(list.get(), 7)[2], "Strong");
}

// The two functions answer a missing option differently. Making a list returns an error and leaves
// the list null; appending returns 0 and leaves the array and the counter as they were. Callers of
// the second must look at the counter.
TEST(ChoiceList, AKeywordThePPDLacksGivesNoList) {
  FixturePPD ppd;
  CFRef<CFMutableArrayRef> list;
  EXPECT_EQ(Common::commonGetPPDArrayForUIOption_key_array(ppd.get(), "QVNoSuchOption", &list), -30888);
  EXPECT_FALSE(list);
  EXPECT_EQ(Common::commonGetPPDArrayForUIOption_key_array(nullptr, "QVBrightness", &list), -30888);
  EXPECT_FALSE(list);
  CFRef<CFMutableArrayRef> other(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
  SInt16 count = 0;
  EXPECT_EQ(Common::commonGetUIListFromPPD_key_array_count(ppd.get(), "QVNoSuchOption", other.get(), &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(CFArrayGetCount(other.get()), 0);
}

TEST(ChoiceList, AConstraintOfTheFixtureMakesOneFlagConflictTrue) {
  FixturePPD ppd;
  // "*UIConstraints: *QVColorAsGray True *QVSimSource Offset1" and its reverse.
  ppd.Mark("QVSimSource", "Offset1");
  // Taken after Offset1 is marked, so that mark is part of what must be unchanged once the list
  // has been made.
  std::vector<std::string> before = ppd.Marks();
  CFRef<CFMutableArrayRef> gray = List(ppd.get(), "QVColorAsGray");
  ASSERT_EQ(CFArrayGetCount(gray.get()), 2);
  EXPECT_EQ(Record(gray.get(), 0), (std::vector<std::string>{"QVColorAsGray", "False", "False", "Off", "ConflictFalse"}));
  // The flag answers for each choice whether it would clash with what is marked now. True clashes
  // with the marked Offset1, False does not, although neither is the choice being changed by the
  // user.
  EXPECT_EQ(Record(gray.get(), 1), (std::vector<std::string>{"QVColorAsGray", "False", "True", "On", "ConflictTrue"}));
  EXPECT_EQ(ppd.Marks(), before);

  // The probed choice is already marked: its flag is the PPD's as it stands.
  ppd.Mark("QVColorAsGray", "True");
  EXPECT_TRUE(Common::commonIsPPDChoiceConflicted_option_choice(ppd.get(), "QVColorAsGray", "True"));
  // The reverse constraint, seen from the other option: with True marked, only Offset1 at index 1
  // clashes.
  CFRef<CFMutableArrayRef> sim = List(ppd.get(), "QVSimSource");
  for (CFIndex i = 0; i < 3; ++i)
    EXPECT_EQ(Record(sim.get(), i)[4], i == 1 ? "ConflictTrue" : "ConflictFalse") << i;
}

TEST(ChoiceList, ProbingLeavesTheMarksAsTheyWere) {
  // Both starting points matter. With defaults marked the earlier choice has to be marked again
  // after a probe; with nothing marked there is none to go back to.
  for (bool markDefaults : {true, false}) {
    FixturePPD ppd(markDefaults);
    std::vector<std::string> before = ppd.Marks();
    // Checks the fixture first: the list of marks is empty exactly when the defaults were not
    // marked.
    EXPECT_EQ(before.empty(), !markDefaults);
    for (const char* option : {"QVQuickColor", "QVColorAsGray", "QVSimSource", "QVEdgeType", "PrintModeZPX540"}) {
      CFRef<CFMutableArrayRef> list = List(ppd.get(), option);
      ASSERT_TRUE(list);
    }
    // Without any mark before, every probed choice is taken out of the PPD's marks again.
    EXPECT_EQ(ppd.Marks(), before) << (markDefaults ? "defaults marked" : "nothing marked");
    // An option the PPD lacks counts as free of conflicts; there is no separate error.
    EXPECT_FALSE(Common::commonIsPPDChoiceConflicted_option_choice(ppd.get(), "QVNoSuchOption", "x"));
  }
}

struct EncodingCase {
  const char* name;  // null: the PPD has none
  NSStringEncoding foundation;
  CFStringEncoding core;
};

// Case and hyphen count: "UTF-8" and "UTF8" are both known, "utf8" is not. An unknown, empty or
// absent name falls back to Mac Roman, which is 30 as a Foundation encoding and 0 as a Core
// Foundation one.
const EncodingCase kEncodings[] = {
    {"ISOLatin1", 5, 0x0201},         {"WindowsANSI", 12, 0x0500}, {"JIS83-RKSJ", 8, 0x0A01},
    {"UTF-8", 4, 0x08000100},         {"UTF8", 4, 0x08000100},     {"utf8", 30, 0},
    {"isolatin1", 30, 0},             {"", 30, 0},                 {nullptr, 30, 0},
    {"MacStandard", 30, 0},
};

TEST(Encoding, TheTableComparesTheNameExactly) {
  FixturePPD ppd;
  // libcups reports the texts it hands over as UTF-8, whatever the file says.
  EXPECT_STREQ(ppd.LanguageEncoding(), "UTF-8");
  // The name changes on one open PPD, so both functions have to read it afresh at each call.
  for (const EncodingCase& c : kEncodings) {
    ppd.SetLanguageEncoding(c.name);
    EXPECT_EQ(Common::commonGetEncodingFromPPD(ppd.get()), c.foundation) << (c.name ? c.name : "none");
    EXPECT_EQ(Common::commonGetCFStringEncodingFromPPD(ppd.get()), c.core) << (c.name ? c.name : "none");
  }
  // Without a PPD the result is the same fallback as for an unknown name.
  EXPECT_EQ(Common::commonGetEncodingFromPPD(nullptr), NSMacOSRomanStringEncoding);
  EXPECT_EQ(Common::commonGetCFStringEncodingFromPPD(nullptr), kCFStringEncodingMacRoman);
}

struct DecodeCase {
  const char* encoding;
  const char* bytes;
  const char* text;  // UTF-8 of the record's text and of the menu title
};

// The bytes "Caf\xE9" occur twice: in ISO Latin 1 the last byte is a whole letter, in UTF-8 it
// opens a sequence that never ends, so the text comes out empty. The "utf8" case shows that the
// fallback for unknown names also reaches the decoding.
const DecodeCase kDecodes[] = {
    {"ISOLatin1", "Caf\xE9", "Caf\xC3\xA9"},
    {"WindowsANSI", "\x80 5", "\xE2\x82\xAC 5"},
    {"JIS83-RKSJ", "\x83\x65\x83\x58\x83\x67", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"},
    {"utf8", "Caf\x8E", "Caf\xC3\xA9"},  // Mac Roman
    {"UTF-8", "Caf\xC3\xA9", "Caf\xC3\xA9"},
    {"UTF-8", "Caf\xE9", ""},  // not UTF-8: an empty text, the choice keeps its place
};

TEST(Encoding, RecordsAndMenuTitlesAreDecodedInThePPDsEncoding) {
  for (const DecodeCase& c : kDecodes) {
    FixturePPD ppd;
    // Both edits come before the list and the menu are made, because the texts are decoded at that
    // point.
    ppd.SetLanguageEncoding(c.encoding);
    ppd.SetChoiceText("QVEdgeType", 1, c.bytes);
    CFRef<CFMutableArrayRef> list = List(ppd.get(), "QVEdgeType");
    ASSERT_EQ(CFArrayGetCount(list.get()), 3) << c.encoding;
    EXPECT_EQ(Record(list.get(), 1)[3], c.text) << c.encoding;
    EXPECT_EQ(Record(list.get(), 1)[2], "Standard");

    NSPopUpButton popUp;
    ColorControlRow row{&popUp, kColorRowPopUp, "QVEdgeType"};
    // The row has no choice list of its own; the menu is made from the PPD passed in.
    Common::commonReBuildMenuFromPPD_table(ppd.get(), &row);
    ASSERT_EQ(popUp.numberOfItems(), 3);
    EXPECT_EQ(Text(popUp.itemTitleAtIndex(1).get()), c.text) << c.encoding;
  }
}

TEST(Menu, EveryChoiceGetsItsOwnItemAlsoWithEqualTexts) {
  FixturePPD ppd;
  ppd.SetChoiceText("QVImageEdgeEnhance", 1, "Off");  // both choices now read "Off"
  NSPopUpButton popUp;
  // An item from an earlier menu, to show that the rebuild empties the pop-up before it adds the
  // choices.
  popUp.addItemWithTitle(CFSTR("left over"));
  ColorControlRow row{&popUp, kColorRowPopUp, "QVImageEdgeEnhance"};
  row.choices = List(ppd.get(), "QVImageEdgeEnhance");
  Common::commonReBuildMenuFromPPD_table(ppd.get(), &row);
  ASSERT_EQ(popUp.numberOfItems(), 2);
  EXPECT_EQ(Text(popUp.itemTitleAtIndex(0).get()), "Off");
  EXPECT_EQ(Text(popUp.itemTitleAtIndex(1).get()), "Off");
  // As titles can repeat, each item also carries its choice keyword as represented object. That
  // still tells the two "Off" items apart.
  EXPECT_EQ(Text(static_cast<CFStringRef>(popUp.itemAtIndex(0)->representedObject())), "Off");
  EXPECT_EQ(Text(static_cast<CFStringRef>(popUp.itemAtIndex(1)->representedObject())), "On");
  // The user picks the second one: it is choice 1.
  ASSERT_EQ(QVUserChooseItem(&popUp, 1), 0);
  // The index follows the position of the item. A search by the title "Off" would have stopped at
  // 0 and picked the wrong choice.
  EXPECT_EQ(Common::commonGetControlValueFromPPDWithSInt32(&row), 1);
  EXPECT_EQ(Text(PPDChoiceRecordGet(CFArrayGetValueAtIndex(row.choices.get(), 1), kPPDChoiceKeyword)), "On");

  // A row whose option the PPD lacks, or whose control has no menu, is left alone.
  ColorControlRow missing{&popUp, kColorRowPopUp, "QVNoSuchOption"};
  Common::commonReBuildMenuFromPPD_table(ppd.get(), &missing);
  // The two items are still there, so the option is looked up before the old menu is emptied.
  EXPECT_EQ(popUp.numberOfItems(), 2);
  NSButton box;
  // The row claims to be a pop-up, but its control is a plain button. The rebuild has to go by the
  // control itself, and the check is that the call returns.
  ColorControlRow notAPopUp{&box, kColorRowPopUp, "QVImageEdgeEnhance"};
  Common::commonReBuildMenuFromPPD_table(ppd.get(), &notAPopUp);
}

// libcups holds the fixture's "Custom" choice of Quick Color, and a default naming it,
// under another name; records, menu items and the settings' lookup keep the PPD's.
TEST(ChoiceList, TheCustomChoiceKeepsThePPDsKeyword) {
  FixturePPD ppd;
  ppd.SetDefaultChoice("QVQuickColor", "_Custom");  // as libcups reads "*DefaultQVQuickColor: Custom"
  const std::vector<std::string> marks = ppd.Marks();
  NSPopUpButton popUp;
  ColorControlRow row{&popUp, kColorRowPopUp, "QVQuickColor"};
  row.choices = List(ppd.get(), "QVQuickColor");
  ASSERT_TRUE(row.choices);
  ASSERT_EQ(CFArrayGetCount(row.choices.get()), 4);
  EXPECT_EQ(Record(row.choices.get(), 3),
            (std::vector<std::string>{"QVQuickColor", "Custom", "Custom", "Custom", "ConflictFalse"}));
  EXPECT_EQ(Common::commonFindPPDKeyPairsMatch_option_choice(row.choices.get(), CFSTR("QVQuickColor"), CFSTR("Custom")), 3);
  EXPECT_EQ(Common::commonGetDefualtValueFromPPDWithSInt32(&row), 3);
  Common::commonReBuildMenuFromPPD_table(ppd.get(), &row);
  ASSERT_EQ(popUp.numberOfItems(), 4);
  EXPECT_EQ(Text(static_cast<CFStringRef>(popUp.itemAtIndex(3)->representedObject())), "Custom");
  EXPECT_EQ(ppd.Marks(), marks);
}

}  // namespace
