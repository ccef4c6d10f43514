// The control table over the window system's controls and small PPDs of the tests' own.
#include "PDEControlData.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "AppKit.h"
#include "QVTestFolder.h"
#include "core_TestJob.h"
#include "ppdui_TestPPD.h"

namespace {

// Cases of the tables print by name.
const char kPanePPD[] =
    "*OpenUI *PrintModeZPX540/Print Mode: PickOne\n"
    "*DefaultPrintModeZPX540: Normal\n"
    "*PrintModeZPX540 Normal/Normal: \"\"\n"
    "*PrintModeZPX540 Secure/Secure Print: \"\"\n"
    "*PrintModeZPX540 Hold/Hold Job: \"\"\n"
    "*PrintModeZPX540 Proof/Proof: \"\"\n"
    "*CloseUI: *PrintModeZPX540\n"
    "*OpenUI *QVAuthenticationZPX540/User Authentication: Boolean\n"
    "*DefaultQVAuthenticationZPX540: False\n"
    "*QVAuthenticationZPX540 False/Off: \"\"\n"
    "*QVAuthenticationZPX540 True/On: \"\"\n"
    "*CloseUI: *QVAuthenticationZPX540\n"
    "*OpenUI *Tray/Tray: PickOne\n"
    "*DefaultTray: Upper\n"
    "*Tray Upper/Upper Tray: \"\"\n"
    "*Tray Lower/Lower Tray: \"\"\n"
    "*Tray Bypass/Bypass Tray: \"\"\n"
    "*CloseUI: *Tray\n";

// A table of one control of each kind the pane uses, and the others, on one PPD.
struct Pane {
  // The matrix gets one row of three cells to match the three choices of "Tray". Without a PPD the
  // same ten controls are entered, but no option can be looked up, which is how the cases get
  // records that have a key and no option record. The pop-ups start without items; a test fills
  // them itself or calls CTblUISetByPPD.
  explicit Pane(bool withPPD = true) : ppd(kPanePPD) {
    matrix.renewRows_columns(1, 3);
    const PDEControlDef defs[] = {
        {400, &popup, kPDEControlKindPopup, CFSTR("PrintModeZPX540")},
        {401, &check, kPDEControlKindCheckBox, CFSTR("QVAuthenticationZPX540")},
        {402, &plainCheck, kPDEControlKindCheckBox, CFSTR("NoSuchOption")},
        {450, &label, kPDEControlKindStaticText, CFSTR("PrintModeZPX540")},
        {403, &matrix, kPDEControlKindRadioGroup, CFSTR("Tray")},
        {404, &field, kPDEControlKindEditText, nullptr},
        {405, &unicodeField, kPDEControlKindUnicodeEditText, CFSTR("Tray")},
        {406, &image, kPDEControlKindIcon, nullptr},
        {407, &box, kPDEControlKindGroupBox, nullptr},
        {408, &bare, kPDEControlKindPopup, nullptr},
    };
    // The definitions are a local array that ends with the constructor, so the table must not
    // depend on them after this call. The controls are named by address and stay in the Pane,
    // which therefore must not be copied.
    CTblCreate(&table, defs, sizeof defs / sizeof defs[0], withPPD ? ppd.get() : nullptr);
  }
  // The table goes first, while the controls and the PPD its records refer to are still alive, as
  // members are destroyed after this body.
  ~Pane() { CTblRelease(&table); }
  PDEControlData* Get(UInt32 id) { return PDEControlDataGetByID(table, id); }

  TestPPD ppd;
  NSPopUpButton popup, bare;
  NSButton check, plainCheck;
  NSTextField label, field, unicodeField;
  NSMatrix matrix;
  NSImageView image;
  NSBox box;
  CTblRef table = nullptr;
};

// The titles "Item 0", "Item 1" and so on match no choice text, so results that count items can be
// told from results that come from the PPD.
void Fill(NSPopUpButton& popup, int n) {
  for (int i = 0; i < n; ++i) popup.addItemWithTitle(Str(("Item " + std::to_string(i)).c_str()).get());
}

TEST(ControlTable, CreateBindsRecordsAndMakesOptionRecordsForKeyedNonLabelKinds) {
  // The log has to start before the pane, because the line about the missing option is written
  // while the table is being created.
  TestLog log;
  Pane pane;
  ASSERT_EQ(PDEControlDataTblGetCount(pane.table), 10);
  PDEControlData* popup = pane.Get(400);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(PDEControlDataControl(popup), &pane.popup);
  EXPECT_EQ(PDEControlDataKind(popup), 0x706F7062u);
  EXPECT_EQ(Text(PDEControlDataKey(popup)), "PrintModeZPX540");
  ASSERT_NE(PDEControlDataPPDInfo(popup), nullptr);
  EXPECT_EQ(PDEControlDataPPDInfo(popup)->numChoices, 4);
  EXPECT_NE(PDEControlDataPPDInfo(pane.Get(401)), nullptr);
  EXPECT_NE(PDEControlDataPPDInfo(pane.Get(403)), nullptr);
  EXPECT_NE(PDEControlDataPPDInfo(pane.Get(405)), nullptr);
  // The label names the option for its title only; the missing option logs one line.
  EXPECT_EQ(PDEControlDataPPDInfo(pane.Get(450)), nullptr);
  EXPECT_EQ(PDEControlDataPPDInfo(pane.Get(402)), nullptr);
  // One line only: the controls without a key are not looked up, and the label's key makes no
  // option record.
  ASSERT_EQ(TestLog::Lines().size(), 1u);
  EXPECT_EQ(TestLog::Lines()[0], "keyword:NoSuchOption is NULL");
  // Everything else starts at zero.
  EXPECT_EQ(PDEControlDataInitEnable(popup), 0);
  EXPECT_EQ(PDEControlDataDefValue(popup), 0);
  EXPECT_EQ(PDEControlDataValue(popup), 0);
  EXPECT_EQ(PDEControlDataData(popup), 0u);
  // Pop-ups keep the enabling the framework gives their items, with or without a PPD.
  EXPECT_FALSE(pane.popup.autoenablesItems());
  EXPECT_FALSE(pane.bare.autoenablesItems());
  Pane noPPD(false);
  EXPECT_EQ(PDEControlDataPPDInfo(noPPD.Get(400)), nullptr);
  EXPECT_FALSE(noPPD.popup.autoenablesItems());
}

// Ids are given signed and read back as 32 unsigned bits, so -2 becomes 0xFFFFFFFE. A kind is cut
// to its low 32 bits, so the bits set above them in the second definition vanish.
TEST(ControlTable, IdsSignExtendAndLookupsMissOutsideTheTable) {
  NSButton a, b, stranger;
  const PDEControlDef defs[] = {{-2, &a, kPDEControlKindCheckBox, nullptr}, {7, &b, 0x1234567800000000ull | kPDEControlKindCheckBox, nullptr}};
  CTblRef table = nullptr;
  CTblCreate(&table, defs, 2, nullptr);
  EXPECT_EQ(PDEControlDataID(PDEControlDataGetByIndex(table, 0)), 0xFFFFFFFEu);
  EXPECT_EQ(PDEControlDataKind(PDEControlDataGetByIndex(table, 1)), kPDEControlKindCheckBox);
  EXPECT_EQ(CTblGetID(table, &b), 7);
  // An unknown control gives -1 but a missing table gives 0, so a caller cannot treat the two
  // failures alike. An id of -1 in a table would look like a miss here.
  EXPECT_EQ(CTblGetID(table, &stranger), -1);
  EXPECT_EQ(CTblGetID(nullptr, &b), 0);
  EXPECT_EQ(PDEControlDataGetByID(table, 0), nullptr);
  EXPECT_EQ(PDEControlDataGetByIndex(table, -1), nullptr);
  EXPECT_EQ(PDEControlDataGetByIndex(table, 2), nullptr);
  CTblRelease(&table);
  // The release takes the address of the reference and clears it, which is what makes the second
  // call harmless.
  EXPECT_EQ(table, nullptr);
  CTblRelease(&table);  // nothing left to release

  CTblRef empty = nullptr;
  CTblCreate(&empty, defs, 0, nullptr);
  // No definitions still make a real table that must be released; it differs from a null table in
  // that a search for a control gives -1 and not 0.
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(PDEControlDataTblGetCount(empty), 0);
  EXPECT_EQ(CTblGetID(empty, &a), -1);
  CTblRelease(&empty);
  CTblCreate(nullptr, defs, 2, nullptr);  // no place: nothing happens
}

// A null record is accepted throughout. Numbers that could be valid values come back as -1, the
// kind as all ones, pointers as null, and id, data and the initial enabling as 0, so a caller has
// to know which result means a miss.
TEST(ControlTable, MissingRecordGivesTheListedResults) {
  EXPECT_EQ(PDEControlDataID(nullptr), 0u);
  EXPECT_EQ(PDEControlDataControl(nullptr), nullptr);
  EXPECT_EQ(PDEControlDataKind(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(PDEControlDataKey(nullptr), nullptr);
  EXPECT_EQ(PDEControlDataPPDInfo(nullptr), nullptr);
  EXPECT_EQ(PDEControlDataInitEnable(nullptr), 0);
  EXPECT_EQ(PDEControlDataMinValue(nullptr), -1);
  EXPECT_EQ(PDEControlDataMaxValue(nullptr), -1);
  EXPECT_EQ(PDEControlDataDefValue(nullptr), -1);
  EXPECT_EQ(PDEControlDataValue(nullptr), -1);
  EXPECT_EQ(PDEControlDataData(nullptr), 0u);
  EXPECT_EQ(PDEControlDataDefString(nullptr), nullptr);
  EXPECT_EQ(PDEControlDataString(nullptr), nullptr);
  EXPECT_EQ(PDEControlDataGetEditTextString(nullptr), nullptr);
  EXPECT_FALSE(PDEControlDataIsHidden(nullptr));
  EXPECT_FALSE(PDEControlDataIsEnabled(nullptr));
  EXPECT_EQ(PDEControlDataGetIntValue(nullptr, false), -1);
  EXPECT_EQ(PDEControlDataItemGetCount(nullptr), -1);
  EXPECT_FALSE(PDEControlDataItemIsEnabled(nullptr, 1));
  EXPECT_EQ(PDEControlDataGetPPDValueString(nullptr), nullptr);
  EXPECT_EQ(PDEControlDataTblGetCount(nullptr), 0);
  EXPECT_EQ(PDEControlDataGetByIndex(nullptr, 0), nullptr);
  EXPECT_EQ(PDEControlDataGetByID(nullptr, 400), nullptr);
  // The changing ones do nothing.
  PDEControlDataSetHidden(nullptr, true);
  PDEControlDataSetEnabled(nullptr, false);
  PDEControlDataSetIntValue(nullptr, 1, false);
  PDEControlDataItemSetEnabled(nullptr, 1, false);
  PDEControlDataSetStringValue(nullptr, CFSTR("x"));
  PDEControlDataDefSetString(nullptr, CFSTR("x"));
  PDEControlDataSetEditTextString(nullptr, CFSTR("x"));
  PDEControlDataSetDefault(nullptr);
  PDEControlDataSetDefaultSetting(nullptr);
  PDEControlDataSetPPDValueString(nullptr, CFSTR("x"));
  PDEControlDataSetIconByURL(nullptr, nullptr);
  mInitControlDetailInfo(nullptr, false);
  CTblUISetByPPD(nullptr, nullptr, nullptr);
  // A record without a control.
  PDEControlData noControl{};
  noControl.kind = kPDEControlKindPopup;
  EXPECT_EQ(PDEControlDataGetIntValue(&noControl, false), -1);
  EXPECT_EQ(PDEControlDataItemGetCount(&noControl), -1);
  PDEControlDataSetEnabled(&noControl, true);
  PDEControlDataSetIntValue(&noControl, 1, false);
}

// ---- pop-ups ----

struct PopupValueCase {
  const char* name;
  bool option;
  NSInteger selected;  // -1: nothing selected
  SInt32 fromOne, fromZero;
};
QV_PRINTS_BY_NAME(PopupValueCase)

class PopupValue : public ::testing::TestWithParam<PopupValueCase> {};

// Counting from one adds 1 to the selected index, so index 3 reads 4. With nothing selected, index
// -1 reads 0 from one and -1 from zero. A pop-up without an option record reads -1 either way,
// though an item is selected.
TEST_P(PopupValue, CountedFromOneOrZero) {
  const auto& c = GetParam();
  Pane pane(c.option);
  Fill(pane.popup, 4);
  pane.popup.selectItemAtIndex(c.selected);
  EXPECT_EQ(PDEControlDataGetIntValue(pane.Get(400), false), c.fromOne);
  EXPECT_EQ(PDEControlDataGetIntValue(pane.Get(400), true), c.fromZero);
}

INSTANTIATE_TEST_SUITE_P(Cases, PopupValue,
                         ::testing::Values(PopupValueCase{"FourthItem", true, 3, 4, 3},
                                           PopupValueCase{"NothingSelected", true, -1, 0, -1},
                                           PopupValueCase{"NoOptionRecord", false, 3, -1, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// One value to set and the index that must be selected afterwards; selected -1 means that the
// selection was cleared.
struct PopupSetCase {
  const char* name;
  bool option;
  SInt32 value;
  bool zeroBased;
  NSInteger selected;
};
QV_PRINTS_BY_NAME(PopupSetCase)

class PopupSet : public ::testing::TestWithParam<PopupSetCase> {};

TEST_P(PopupSet, SelectsTheItem) {
  const auto& c = GetParam();
  Pane pane(c.option);
  Fill(pane.popup, 4);
  // Starts at index 1, which no working case expects as its result, so an ignored call shows as an
  // unchanged 1.
  pane.popup.selectItemAtIndex(1);
  PDEControlDataSetIntValue(pane.Get(400), c.value, c.zeroBased);
  EXPECT_EQ(pane.popup.indexOfSelectedItem(), c.selected);
}

// From one, the value 5 means index 4, which four items do not have, so the selection is cleared
// and not held at the last item. The same happens with 0, which means index -1.
INSTANTIATE_TEST_SUITE_P(Cases, PopupSet,
                         ::testing::Values(PopupSetCase{"OneFromOneIsTheFirst", true, 1, false, 0},
                                           PopupSetCase{"ZeroFromOneClears", true, 0, false, -1},
                                           PopupSetCase{"TwoFromZeroIsTheThird", true, 2, true, 2},
                                           PopupSetCase{"PastTheEndClears", true, 5, false, -1},
                                           PopupSetCase{"NoOptionRecordIgnores", false, 4, false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Item numbers start at 1 here, while the control's own indexes start at 0: disabling item 3 of
// three touches index 2.
TEST(ControlTable, PopupItemsCountFromOneAndOutsideItemsDoNothing) {
  Pane pane;
  PDEControlData* popup = pane.Get(400);
  // No items at all.
  EXPECT_EQ(PDEControlDataItemGetCount(popup), 0);
  EXPECT_FALSE(PDEControlDataItemIsEnabled(popup, 1));
  PDEControlDataItemSetEnabled(popup, 1, false);
  // An empty pop-up has nothing selected, so it reads 0 from one; the option record is there,
  // otherwise this would be -1.
  EXPECT_EQ(PDEControlDataGetIntValue(popup, false), 0);

  Fill(pane.popup, 3);
  EXPECT_EQ(PDEControlDataItemGetCount(popup), 3);
  PDEControlDataItemSetEnabled(popup, 3, false);
  EXPECT_FALSE(pane.popup.itemAtIndex(2)->isEnabled());
  EXPECT_FALSE(PDEControlDataItemIsEnabled(popup, 3));
  // Item 0 is item 1; item count + 1 does not exist.
  PDEControlDataItemSetEnabled(popup, 0, false);
  EXPECT_FALSE(pane.popup.itemAtIndex(0)->isEnabled());
  EXPECT_FALSE(PDEControlDataItemIsEnabled(popup, 1));
  EXPECT_TRUE(PDEControlDataItemIsEnabled(popup, 2));
  EXPECT_FALSE(PDEControlDataItemIsEnabled(popup, 4));
  PDEControlDataItemSetEnabled(popup, 4, false);
  // Kinds without items.
  EXPECT_EQ(PDEControlDataItemGetCount(pane.Get(401)), -1);
  EXPECT_FALSE(PDEControlDataItemIsEnabled(pane.Get(401), 1));
}

// ---- radio groups ----

struct RadioCase {
  const char* name;
  NSInteger rows, columns;
  NSInteger selRow, selColumn;
  SInt32 value;      // from 1
  SInt32 count;
  NSInteger item3Row, item3Column;  // where item 3 lies; -1: nowhere
};
QV_PRINTS_BY_NAME(RadioCase)

class RadioGroup : public ::testing::TestWithParam<RadioCase> {};

// Items are numbered along the single row or the single column. A matrix with more than one of
// both has no such order, so it reads as no group and changes to its items are ignored.
TEST_P(RadioGroup, OnlyOneRowOrOneColumnIsAGroup) {
  const auto& c = GetParam();
  Pane pane;
  pane.matrix.renewRows_columns(c.rows, c.columns);
  pane.matrix.selectCellAtRow_column(c.selRow, c.selColumn);
  PDEControlData* group = pane.Get(403);
  EXPECT_EQ(PDEControlDataGetIntValue(group, false), c.value);
  EXPECT_EQ(PDEControlDataItemGetCount(group), c.count);
  // 99 is neither a size used here nor the 0 of a refused shape, so both outputs are shown to be
  // written even when the matrix is no group.
  SInt32 columns = 99, rows = 99;
  mGetRadioItemNum(&pane.matrix, &columns, &rows);
  EXPECT_EQ(columns, c.value < 0 ? 0 : c.columns);
  EXPECT_EQ(rows, c.value < 0 ? 0 : c.rows);

  // Item 3 is row 0, column 2 in the single row and row 2, column 0 in the single column. The loop
  // goes over all cells to show that no other one was disabled, and none at all in the two by two
  // matrix.
  PDEControlDataItemSetEnabled(group, 3, false);
  for (NSInteger r = 0; r < c.rows; ++r)
    for (NSInteger col = 0; col < c.columns; ++col)
      EXPECT_EQ(pane.matrix.cellAtRow_column(r, col)->isEnabled(), !(r == c.item3Row && col == c.item3Column))
          << r << "," << col;
  EXPECT_FALSE(PDEControlDataItemIsEnabled(group, 3));
  // Item 1 was not touched, so it is enabled in a real group; in the refused shape the answer is
  // false although its cells are enabled.
  EXPECT_EQ(PDEControlDataItemIsEnabled(group, 1), c.value >= 0);

  PDEControlDataSetIntValue(group, 1, false);
  // In the two by two matrix the selection must stay at row 1, column 1. The two groups start away
  // from the first cell, so arriving at 0, 0 shows that the value was applied.
  if (c.value < 0) {
    EXPECT_EQ(pane.matrix.selectedRow(), c.selRow);
    EXPECT_EQ(pane.matrix.selectedColumn(), c.selColumn);
  } else {
    EXPECT_EQ(pane.matrix.selectedRow(), 0);
    EXPECT_EQ(pane.matrix.selectedColumn(), 0);
    EXPECT_EQ(PDEControlDataGetIntValue(group, true), 0);
  }
}

// The selected cell at column 1 of the single row is item 2, and the one at row 2 of the single
// column is item 3.
INSTANTIATE_TEST_SUITE_P(Cases, RadioGroup,
                         ::testing::Values(RadioCase{"OneRowThreeColumns", 1, 3, 0, 1, 2, 3, 0, 2},
                                           RadioCase{"ThreeRowsOneColumn", 3, 1, 2, 0, 3, 3, 2, 0},
                                           RadioCase{"TwoByTwoIsNoGroup", 2, 2, 1, 1, -1, -1, -1, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- check boxes ----

struct CheckFormCase {
  const char* name;
  bool option;
  int state;
  const char* form;     // the PPD form of that state
  const char* setText;  // a PPD form given back
  int setState;
};
QV_PRINTS_BY_NAME(CheckFormCase)

class CheckBoxForm : public ::testing::TestWithParam<CheckFormCase> {};

TEST_P(CheckBoxForm, StateAndPPDForm) {
  const auto& c = GetParam();
  Pane pane;
  // Both boxes have a key, but the PPD lacks the one of 402, so that box has no option record and
  // uses the fixed words "True" and "False".
  PDEControlData* box = pane.Get(c.option ? 401 : 402);
  NSButton& button = c.option ? pane.check : pane.plainCheck;
  button.setState(c.state);
  EXPECT_EQ(PDEControlDataGetIntValue(box, false), c.state);
  EXPECT_EQ(Text(PDEControlDataGetPPDValueString(box)), c.form);
  // Puts the box in the opposite state first, so that a call which does nothing fails the check
  // below.
  button.setState(1 - c.setState);
  PDEControlDataSetPPDValueString(box, Str(c.setText).get());
  EXPECT_EQ(button.state(), c.setState);
}

// Without an option the text must be exactly "True" to switch the box on; "true" and "Yes" switch
// it off. With one, the text is looked up among the choices without regard to case and the state
// is the choice's index: False is 0, True is 1, so "TRUE" gives 1. "Maybe" matches none and falls
// back on the default False.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckBoxForm,
    ::testing::Values(CheckFormCase{"PlainOnIsTrue", false, 1, "True", "True", 1},
                      CheckFormCase{"PlainOffIsFalse", false, 0, "False", "true", 0},
                      CheckFormCase{"PlainOtherTextIsOff", false, 1, "True", "Yes", 0},
                      CheckFormCase{"OptionOnIsTheSecondChoice", true, 1, "True", "false", 0},
                      CheckFormCase{"OptionOffIsTheFirstChoice", true, 0, "False", "TRUE", 1},
                      CheckFormCase{"OptionUnknownTextIsTheDefault", true, 1, "True", "Maybe", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- PPD forms of pop-ups, radio groups and text fields ----

TEST(ControlTable, PopupPPDFormIsTheSelectedChoiceKeyword) {
  Pane pane;
  // Fills the pop-up from the PPD, so that item indexes and choice indexes agree and index 2
  // stands for "Hold".
  CTblUISetByPPD(pane.table, pane.ppd.get(), nullptr);
  PDEControlData* popup = pane.Get(400);
  pane.popup.selectItemAtIndex(2);
  EXPECT_EQ(Text(PDEControlDataGetPPDValueString(popup)), "Hold");
  pane.popup.selectItemAtIndex(-1);
  EXPECT_EQ(PDEControlDataGetPPDValueString(popup), nullptr);

  // Keywords are matched without regard to case, and a text that names no choice selects the
  // default, Normal at index 0.
  struct {
    const char* text;
    NSInteger selected;
  } cases[] = {{"Proof", 3}, {"secure", 1}, {"NoSuchChoice", 0}, {"", 0}};
  for (const auto& c : cases) {
    // Starts each round on index 2, which none of the texts leads to, so falling back to the
    // default is seen as a change.
    pane.popup.selectItemAtIndex(2);
    PDEControlDataSetPPDValueString(popup, Str(c.text).get());
    EXPECT_EQ(pane.popup.indexOfSelectedItem(), c.selected) << c.text;
  }
  // Without an option record there is no PPD form either way.
  PDEControlData* bare = pane.Get(408);
  Fill(pane.bare, 2);
  pane.bare.selectItemAtIndex(1);
  EXPECT_EQ(PDEControlDataGetPPDValueString(bare), nullptr);
  PDEControlDataSetPPDValueString(bare, CFSTR("Item 0"));
  // The text was the title of an existing item, yet index 1 stays selected: titles are not
  // searched when the option record is missing.
  EXPECT_EQ(pane.bare.indexOfSelectedItem(), 1);
  // The radio group shows "Tray" by cell.
  pane.matrix.selectCellAtRow_column(0, 2);
  EXPECT_EQ(Text(PDEControlDataGetPPDValueString(pane.Get(403))), "Bypass");
  PDEControlDataSetPPDValueString(pane.Get(403), CFSTR("lower"));
  // The cells follow the order of the choices, so "lower" matches Lower at index 1 and selects
  // column 1.
  EXPECT_EQ(pane.matrix.selectedColumn(), 1);
}

TEST(ControlTable, TextFieldsGiveTheirTextOrNULLAndOtherKindsNone) {
  Pane pane;
  // The log starts after the pane, which keeps the line about the missing option, written during
  // creation, out of the two counted below.
  TestLog log;
  PDEControlData* field = pane.Get(404);
  // An empty field gives the word "NULL" as text and not a null pointer; null is kept for kinds
  // that have no PPD form.
  EXPECT_EQ(Text(PDEControlDataGetPPDValueString(field)), "NULL");
  PDEControlDataSetPPDValueString(field, CFSTR("Accounting"));
  EXPECT_EQ(Text(pane.field.stringValue().get()), "Accounting");
  // The string is lent: the test does not release it, and it has to outlive a later change of the
  // field's text.
  CFStringRef lent = PDEControlDataGetPPDValueString(field);
  pane.field.setStringValue(CFSTR("changed"));
  EXPECT_EQ(Text(lent), "Accounting");  // still valid after the field moved on
  EXPECT_EQ(Text(PDEControlDataGetPPDValueString(field)), "changed");
  // This field has the key "Tray" and an option record, but its PPD form is still its own text and
  // not a choice keyword.
  EXPECT_EQ(Text(PDEControlDataGetPPDValueString(pane.Get(405))), "NULL");

  EXPECT_EQ(PDEControlDataGetPPDValueString(pane.Get(450)), nullptr);
  PDEControlDataSetPPDValueString(pane.Get(450), CFSTR("x"));
  EXPECT_EQ(PDEControlDataGetPPDValueString(pane.Get(406)), nullptr);
  ASSERT_EQ(TestLog::Lines().size(), 2u);
  EXPECT_EQ(TestLog::Lines()[0], "unsupported type kind:" + std::to_string(kPDEControlKindStaticText));
}

TEST(ControlTable, StringsOfTextFieldsAreOwnedCopies) {
  Pane pane;
  PDEControlData* field = pane.Get(404);
  // A mutable string is used on purpose. Had the record kept a reference to it and not a copy, the
  // append below would turn the stored text into "first changed".
  CFRef<CFMutableStringRef> text(CFStringCreateMutableCopy(kCFAllocatorDefault, 0, CFSTR("first")));
  PDEControlDataSetEditTextString(field, text.get());
  CFStringAppend(text.get(), CFSTR(" changed"));
  EXPECT_EQ(Text(PDEControlDataGetEditTextString(field)), "first");
  PDEControlDataSetEditTextString(field, CFSTR("second"));
  EXPECT_EQ(Text(PDEControlDataGetEditTextString(field)), "second");
  PDEControlDataDefSetString(field, CFSTR("default"));
  EXPECT_EQ(Text(PDEControlDataDefString(field)), "default");
  // Puts the stored default text into the control, which is read directly to show that more than
  // the record has changed.
  PDEControlDataSetDefault(field);
  EXPECT_EQ(Text(pane.field.stringValue().get()), "default");
  // Only text fields keep texts.
  PDEControlDataSetEditTextString(pane.Get(400), CFSTR("x"));
  PDEControlDataDefSetString(pane.Get(400), CFSTR("x"));
  EXPECT_EQ(PDEControlDataGetEditTextString(pane.Get(400)), nullptr);
  EXPECT_EQ(PDEControlDataDefString(pane.Get(400)), nullptr);
  PDEControlDataSetStringValue(pane.Get(450), CFSTR("Mode:"));
  EXPECT_EQ(Text(pane.label.stringValue().get()), "Mode:");
  // This call is for labels, so the edit field keeps the "default" it was given above.
  PDEControlDataSetStringValue(pane.Get(404), CFSTR("not a label"));
  EXPECT_EQ(Text(pane.field.stringValue().get()), "default");
}

// ---- enabling ----

struct LabelColourCase {
  const char* name;
  const char* style;  // none: no user default
  bool enabled;
  const char* colour;
};
QV_PRINTS_BY_NAME(LabelColourCase)

class LabelColour : public ::testing::TestWithParam<LabelColourCase> {};

// A label shows its state by colour and is itself left enabled, so asking whether it is enabled
// gives true even after it was disabled. Callers cannot read the state back from it.
TEST_P(LabelColour, ByTextColourAlone) {
  const auto& c = GetParam();
  // The standard defaults are shared by all tests in the process. The null case removes the key to
  // be rid of any earlier value, and the end of the test removes it again.
  NSUserDefaults* defaults = NSUserDefaults::standardUserDefaults();
  if (c.style)
    defaults->setObject_forKey(Str(c.style).get(), kQVAppleInterfaceStyleKey);
  else
    defaults->removeObjectForKey(kQVAppleInterfaceStyleKey);
  Pane pane;
  PDEControlData* label = pane.Get(450);
  pane.label.setTextColor(NSColor::blackColor());
  // The opposite state is set first, so the colour that is checked must come from the second call
  // and not from an earlier one.
  PDEControlDataSetEnabled(label, !c.enabled);
  PDEControlDataSetEnabled(label, c.enabled);
  EXPECT_STREQ(pane.label.textColor()->name(), c.colour);
  EXPECT_TRUE(pane.label.isEnabled());
  EXPECT_TRUE(PDEControlDataIsEnabled(label));
  defaults->removeObjectForKey(kQVAppleInterfaceStyleKey);
}

// Only the exact text "Dark" makes an enabled label white; "dark" is treated as light and gives
// black. Disabled labels are grey in both styles.
INSTANTIATE_TEST_SUITE_P(Cases, LabelColour,
                         ::testing::Values(LabelColourCase{"DarkEnabledIsWhite", "Dark", true, NSColor::whiteColor()->name()},
                                           LabelColourCase{"DarkDisabledIsGrey", "Dark", false, NSColor::grayColor()->name()},
                                           LabelColourCase{"LightEnabledIsBlack", nullptr, true, NSColor::blackColor()->name()},
                                           LabelColourCase{"OtherCaseIsNotDark", "dark", true, NSColor::blackColor()->name()},
                                           LabelColourCase{"LightDisabledIsGrey", "Light", false, NSColor::grayColor()->name()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ControlTable, EnablingControlsButNotGroupBoxes) {
  Pane pane;
  PDEControlDataSetEnabled(pane.Get(400), false);
  PDEControlDataSetEnabled(pane.Get(401), false);
  PDEControlDataSetEnabled(pane.Get(403), false);
  EXPECT_FALSE(pane.popup.isEnabled());
  EXPECT_FALSE(PDEControlDataIsEnabled(pane.Get(400)));
  EXPECT_FALSE(pane.check.isEnabled());
  EXPECT_FALSE(pane.matrix.isEnabled());
  PDEControlDataSetEnabled(pane.Get(400), true);
  EXPECT_TRUE(pane.popup.isEnabled());
  // A group box is neither enabled nor disabled, and is no control to ask.
  PDEControlDataSetEnabled(pane.Get(407), false);
  EXPECT_FALSE(PDEControlDataIsEnabled(pane.Get(407)));
  // Hiding works on the group box although enabling does not, so a box can be taken out of the
  // pane but not greyed.
  PDEControlDataSetHidden(pane.Get(407), true);
  EXPECT_TRUE(pane.box.isHidden());
  EXPECT_TRUE(PDEControlDataIsHidden(pane.Get(407)));
}

// ---- defaults ----

TEST(ControlTable, DefaultsFromTheOptionOrAsGiven) {
  Pane pane;
  CTblUISetByPPD(pane.table, pane.ppd.get(), nullptr);
  Fill(pane.bare, 3);
  // Selects the last tray, so that the later return to the default has to move the selection to
  // column 0.
  pane.matrix.selectCellAtRow_column(0, 2);
  // The preset is written to defValue before the call. With given false it is replaced by the
  // option's default, so the 7 disappears; with given true it is used as an index, and a preset of
  // 2 for a pop-up becomes item 3.
  struct {
    UInt32 id;
    bool given;
    SInt32 preset;
    SInt32 defValue;
  } cases[] = {
      {400, false, 7, 1},   // the option's default (index 0) as item 1
      {403, false, 7, 1},   // "Upper" is the default tray
      {408, true, 2, 3},    // no option: the given index, one up
      {401, false, 7, 0},   // "False" is the default: off
      {402, true, 5, 1},    // any given value but 0 is on
      {402, true, 0, 0},
  };
  for (const auto& c : cases) {
    PDEControlData* data = pane.Get(c.id);
    data->defValue = c.preset;
    mInitControlDetailInfo(data, c.given);
    EXPECT_EQ(PDEControlDataDefValue(data), c.defValue) << c.id;
    // The current value is set together with the default, so a record starts out with its default
    // chosen.
    EXPECT_EQ(PDEControlDataValue(data), c.defValue) << c.id;
  }
  // Two kinds of default are told apart here. SetDefault uses the record's defValue, where item 3
  // is index 2; SetDefaultSetting goes back to the option's own default, Normal at index 0,
  // whatever defValue holds.
  pane.Get(400)->defValue = 3;
  pane.popup.selectItemAtIndex(0);
  PDEControlDataSetDefault(pane.Get(400));
  EXPECT_EQ(pane.popup.indexOfSelectedItem(), 2);
  PDEControlDataSetDefaultSetting(pane.Get(400));
  EXPECT_EQ(pane.popup.indexOfSelectedItem(), 0);
  PDEControlDataSetDefaultSetting(pane.Get(403));
  EXPECT_EQ(pane.matrix.selectedColumn(), 0);
  // Switched on first, since the option's default is False and the call must be seen to switch the
  // box off.
  pane.check.setState(1);
  PDEControlDataSetDefaultSetting(pane.Get(401));
  EXPECT_EQ(pane.check.state(), 0);

  // The Unicode field takes its default text and shows the option's default choice text.
  PDEControlData* unicode = pane.Get(405);
  // Without a default text the record gets empty strings and not null ones.
  mInitControlDetailInfo(unicode, false);
  EXPECT_EQ(Text(PDEControlDataString(unicode)), "");
  EXPECT_EQ(Text(PDEControlDataDefString(unicode)), "");
  PDEControlDataDefSetString(unicode, CFSTR("Room 5"));
  // With a default text stored, the call copies it to the current text. The control is not part of
  // this; the next step fills it from the option's default choice and shows the text "Upper Tray",
  // not the keyword.
  mInitControlDetailInfo(unicode, true);
  EXPECT_EQ(Text(PDEControlDataString(unicode)), "Room 5");
  PDEControlDataSetDefaultSetting(unicode);
  EXPECT_EQ(Text(pane.unicodeField.stringValue().get()), "Upper Tray");
  pane.field.setStringValue(CFSTR("kept"));
  PDEControlDataSetDefaultSetting(pane.Get(404));  // no option, and 'etxt' never
  EXPECT_EQ(Text(pane.field.stringValue().get()), "kept");
}

// ---- from the PPD ----

TEST(ControlTable, UISetByPPDTitlesFillsAndHidesWithRelatedControls) {
  Pane pane;
  // A new record has initEnable 0, which hides its control when the table is set from the PPD.
  // These two are raised beforehand so that there are visible controls to compare with.
  pane.Get(401)->initEnable = 1;
  pane.Get(403)->initEnable = 1;
  // The first list counts two ids, so 450 and 999 are used and 404 is beyond its end. No record
  // has the id 999, and it must be passed over.
  static const SInt32 related[] = {450, 999, 404};
  static const RelatedControlList list{2, related};
  static const RelatedControlList labelOnly{1, related};
  // The table is passed without a length, so the last row with the empty keyword marks its end.
  const PPDKeyTableEntry keys[] = {{"PrintModeZPX540", 400, &list}, {"Tray", 403, &labelOnly}, {"", 0, nullptr}};
  CTblUISetByPPD(pane.table, pane.ppd.get(), keys);
  ASSERT_EQ(pane.popup.numberOfItems(), 4);
  EXPECT_EQ(Text(pane.popup.itemTitleAtIndex(1).get()), "Secure Print");
  EXPECT_EQ(Text(pane.check.title().get()), "User Authentication");
  // The label gets the option's text with a colon added, while the check box above takes the same
  // kind of text without one.
  EXPECT_EQ(Text(pane.label.stringValue().get()), "Print Mode:");
  // The option is missing: the check box keeps its title; the bare pop-up has no key.
  EXPECT_EQ(pane.plainCheck.title().get(), nullptr);
  // initEnable 0 hides; the pop-up's row hides its label too, but only the counted ids.
  EXPECT_TRUE(pane.popup.isHidden());
  EXPECT_FALSE(pane.check.isHidden());
  EXPECT_FALSE(pane.matrix.isHidden());
  EXPECT_TRUE(pane.label.isHidden());
  EXPECT_TRUE(pane.image.isHidden());
  EXPECT_TRUE(pane.field.isHidden());  // its own initEnable is 0

  // A pop-up whose option the PPD lacks is emptied and hidden.
  NSPopUpButton other;
  Fill(other, 2);
  initPopupByPPD(pane.ppd.get(), &other, CFSTR("Missing"));
  EXPECT_EQ(other.numberOfItems(), 0);
  EXPECT_TRUE(other.isHidden());
  NSTextField untouched;
  initTxtTitleByPPD(pane.ppd.get(), &untouched, CFSTR("Missing"), true);
  initTxtTitleByPPD(pane.ppd.get(), nullptr, CFSTR("Tray"), true);
  // The text may be null in a field that was never set, so that is tested before it is converted.
  EXPECT_EQ(untouched.stringValue().get() ? Text(untouched.stringValue().get()) : "", "");
}

// ---- the CC operations ----

TEST(ControlTable, RebuildAndItemStates) {
  Pane pane;
  _PPDUIOption* option = PDEControlDataPPDInfo(pane.Get(400));
  // Six items are put in so that the four choices are seen to replace them; adding to them would
  // give ten.
  Fill(pane.bare, 6);
  CCRebuildPopupMenuWithPPDOption(&pane.bare, option);
  ASSERT_EQ(pane.bare.numberOfItems(), 4);
  EXPECT_EQ(Text(pane.bare.itemTitleAtIndex(3).get()), "Proof");
  // A null option leaves the menu as it was, in contrast to initPopupByPPD, which empties the
  // pop-up when the PPD lacks the option.
  CCRebuildPopupMenuWithPPDOption(&pane.bare, nullptr);
  EXPECT_EQ(pane.bare.numberOfItems(), 4);
  pane.bare.itemAtIndex(1)->setEnabled(false);
  // The buffer holds 9 in advance, so the 0 and 1 checked below must have been written. One byte
  // is written for an item, and the caller has to supply room for all of them since no size is
  // passed.
  UInt8 states[4] = {9, 9, 9, 9};
  EXPECT_EQ(CCGetPopupButtonItemState(&pane.bare, states), 4);
  EXPECT_EQ(states[0], 1);
  EXPECT_EQ(states[1], 0);
  EXPECT_EQ(states[3], 1);
  EXPECT_EQ(CCGetPopupButtonItemState(nullptr, states), -1);
  // This pop-up was not filled, so there are no states to write and the null buffer is accepted
  // with a count of 0.
  EXPECT_EQ(CCGetPopupButtonItemState(&pane.popup, nullptr), 0);

  CCControlSetHidden(&pane.box, true);
  EXPECT_TRUE(pane.box.isHidden());
  CCControlSetStaticText(&pane.label, CFSTR("Text"));
  EXPECT_EQ(Text(pane.label.stringValue().get()), "Text");
  CCControlSetStaticText(&pane.box, CFSTR("Text"));  // a box does not answer setStringValue:
  CCControlSetHidden(nullptr, true);
}

TEST(ControlTable, ImagesFromFileURLs) {
  qvtest::TempFolder folder("controls");
  const std::string png = folder.Sub("lock.png");
  {
    // Opened in binary mode so that no byte is changed as a line end. The block closes the file,
    // which makes sure the contents are on disk before the image is loaded.
    std::ofstream out(png, std::ios::binary);
    const unsigned char bytes[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H',
                                   'D',  'R', 0,   0,   0,    32,   0,    0,    0, 16, 8, 6,  0, 0, 0};
    out.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }
  qvtest::WriteTextFile(folder.Sub("note.txt"), "not an image");
  // Returns an owning reference, so the URL lives until the end of the statement in which it is
  // used and is then released.
  auto url = [](const std::string& path) {
    return CFRef<CFURLRef>(CFURLCreateWithFileSystemPath(kCFAllocatorDefault, Str(path.c_str()).get(),
                                                         kCFURLPOSIXPathStyle, false));
  };
  Pane pane;
  // The text file is tried before the real image, so the null result cannot be confused with an
  // image set earlier.
  PDEControlDataSetIconByURL(pane.Get(406), url(folder.Sub("note.txt")).get());
  EXPECT_EQ(pane.image.image(), nullptr);
  PDEControlDataSetIconByURL(pane.Get(406), url(png).get());
  ASSERT_NE(pane.image.image(), nullptr);
  EXPECT_EQ(pane.image.image()->size().width, 32);

  NSImageView other;
  CCControlSetIconWithPath(&other, url(folder.Sub("missing.png")).get());
  EXPECT_EQ(other.image(), nullptr);
  CCControlSetIconWithPath(&other, url(png).get());
  EXPECT_NE(other.image(), nullptr);
  CCControlSetIconWithPath(&pane.label, url(png).get());  // a text field has no image
}

// Lower is forbidden while the unit is False, its default, and so item 1 is disabled. Bypass is
// forbidden only while the unit is True, and item 2 stays enabled. The constraint on a tray that
// is not among the choices has no item to act on.
TEST(ControlTable, InstallableOptionsDisableForbiddenItemsOnly) {
  TestPPD ppd(std::string(kPanePPD) +
              "*OpenGroup: InstallableOptions/Options Installed\n"
              "*OpenUI *OptionalTray/Lower Tray Unit: Boolean\n"
              "*DefaultOptionalTray: False\n"
              "*OptionalTray True/Installed: \"\"\n"
              "*OptionalTray False/Not Installed: \"\"\n"
              "*CloseUI: *OptionalTray\n"
              "*CloseGroup: InstallableOptions\n"
              "*UIConstraints: *OptionalTray False *Tray Lower\n"
              "*UIConstraints: *OptionalTray True *Tray Bypass\n"
              "*UIConstraints: *OptionalTray False *Tray NoSuchTray\n");
  // The job is tied to the same PPD as the table, as the call takes the choices from the option
  // record and the PPD handle from the session.
  TestJob job(ppd.get());
  PDEControlDef def{1, nullptr, kPDEControlKindPopup, CFSTR("Tray")};
  NSPopUpButton popup;
  def.control = &popup;
  CTblRef table = nullptr;
  CTblCreate(&table, &def, 1, ppd.get());
  CTblUISetByPPD(table, ppd.get(), nullptr);
  // Turned on so that the call is seen to turn it off. With automatic enabling left on, the
  // framework could enable the items again by itself.
  popup.setAutoenablesItems(true);
  popup.itemAtIndex(0)->setEnabled(false);  // stays disabled
  _PPDUIOption* option = PDEControlDataPPDInfo(PDEControlDataGetByID(table, 1));
  CCDisableMenuItemsWithInstallableOption(&popup, option, &job.session);
  EXPECT_FALSE(popup.autoenablesItems());
  EXPECT_FALSE(popup.itemAtIndex(0)->isEnabled());
  EXPECT_FALSE(popup.itemAtIndex(1)->isEnabled());
  EXPECT_TRUE(popup.itemAtIndex(2)->isEnabled());
  // Without a PPD handle nothing is disabled.
  popup.itemAtIndex(1)->setEnabled(true);
  job.DropPPD();
  CCDisableMenuItemsWithInstallableOption(&popup, option, &job.session);
  EXPECT_TRUE(popup.itemAtIndex(1)->isEnabled());
  CTblRelease(&table);
}

}  // namespace
