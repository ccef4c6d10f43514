// Text fields under the field editor, and the table view with its data source and
// delegate, as the user drives them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppKit.h"
#include "QVTestText.h"

namespace {

CFRef<CFStringRef> S(const char* s) { return CFRef<CFStringRef>(CFStringCreateWithCString(nullptr, s, kCFStringEncodingUTF8)); }

using qvtest::Text;

// A field that keeps at most four characters the way the panes' fields do: it notes the
// text when editing begins, and on every change over the limit puts the old text back
// and the caret where it was.
class LimitedField : public NSTextField {
 public:
  std::vector<std::string> calls;
  CFRef<CFStringRef> oldValue;
  NSText* textObj = nullptr;
  bool allowEnd = true;

  // The text and the editor are noted before the first change, because textDidChange needs both:
  // the text to put back and the editor whose caret it moves.
  bool textShouldBeginEditing(NSText* text) override {
    calls.push_back("begin");
    oldValue = stringValue();
    textObj = text;
    return NSTextField::textShouldBeginEditing(text);
  }
  void textDidChange(NSNotification* note) override {
    calls.push_back("change");
    EXPECT_EQ(note->object, textObj);
    CFRef<CFStringRef> now = stringValue();
    CFIndex length = CFStringGetLength(now.get());
    if (length > 4) {
      // The caret is read before the old text goes back, because setting the string may move it.
      NSUInteger caret = textObj->selectedRange().location;
      setStringValue(oldValue.get());
      // This keeps the caret's distance from the end of the text. X typed at 1 in abcd gives aXbcd
      // with the caret at 2, and 2 - 5 + 4 = 1; xyz pasted at 4 gives 7 - 7 + 4 = 4.
      textObj->setSelectedRange(NSMakeRange(caret - length + CFStringGetLength(oldValue.get()), 0));
      return;
    }
    // An accepted text becomes the one to go back to. The return above skips this line, so a text
    // over the limit is never stored.
    oldValue = now;
  }
  bool textShouldEndEditing(NSText*) override {
    calls.push_back("end");
    return allowEnd;
  }
};

TEST(TextField, TheFieldHearsOfEditingAsThePlatformsFieldsDo) {
  LimitedField f;
  f.setStringValue(CFSTR("ab"));
  EXPECT_EQ(QVUserClickIntoField(&f), 0);
  EXPECT_TRUE(f.calls.empty());  // clicking into the field changes nothing yet
  EXPECT_EQ(f.currentEditor()->selectedRange().length, 2u);
  // The click selected the whole text, so typing now would replace ab. Putting the caret at 2
  // makes cd go in after it.
  EXPECT_EQ(QVUserSelectInField(&f, NSMakeRange(2, 0)), 0);
  EXPECT_EQ(QVUserTypeText(&f, CFSTR("cd")), 0);
  EXPECT_EQ(f.calls, (std::vector<std::string>{"begin", "change", "change"}));
  EXPECT_EQ(Text(f.stringValue().get()), "abcd");
  // A fifth character typed in the middle is undone and the caret goes back.
  EXPECT_EQ(QVUserSelectInField(&f, NSMakeRange(1, 0)), 0);
  EXPECT_EQ(QVUserTypeText(&f, CFSTR("X")), 0);
  EXPECT_EQ(Text(f.stringValue().get()), "abcd");
  EXPECT_EQ(f.currentEditor()->selectedRange().location, 1u);
  EXPECT_EQ(f.currentEditor()->selectedRange().length, 0u);
  // A paste is one change, undone whole; at the end the caret comes back to the end.
  f.calls.clear();
  EXPECT_EQ(QVUserSelectInField(&f, NSMakeRange(4, 0)), 0);
  EXPECT_EQ(QVUserPaste(&f, CFSTR("xyz")), 0);
  EXPECT_EQ(f.calls, (std::vector<std::string>{"change"}));
  EXPECT_EQ(Text(f.stringValue().get()), "abcd");
  EXPECT_EQ(f.currentEditor()->selectedRange().location, 4u);

  // Leaving: the field is asked; no keeps the editing, yes ends it and sends the action.
  f.allowEnd = false;
  std::string why;
  EXPECT_EQ(QVUserLeaveField(&f, &why), -1);
  EXPECT_NE(f.currentEditor(), nullptr);
  f.allowEnd = true;
  EXPECT_EQ(QVUserLeaveField(&f), 0);
  EXPECT_EQ(f.currentEditor(), nullptr);
  EXPECT_EQ(Text(f.stringValue().get()), "abcd");
}

TEST(TextField, ReplacingTextAndAbortingAnEdit) {
  LimitedField f;
  f.setStringValue(CFSTR("old"));
  EXPECT_EQ(QVUserReplaceText(&f, CFSTR("new")), 0);
  EXPECT_EQ(Text(f.stringValue().get()), "new");
  EXPECT_EQ(QVUserReplaceText(&f, CFSTR("")), 0);
  EXPECT_EQ(Text(f.stringValue().get()), "");

  EXPECT_EQ(QVUserTypeText(&f, CFSTR("ab")), 0);
  // The record is emptied after the typing, so finding it empty below proves that aborting called
  // none of the field's three methods.
  f.calls.clear();
  EXPECT_TRUE(f.abortEditing());
  EXPECT_TRUE(f.calls.empty());  // not asked
  EXPECT_EQ(f.currentEditor(), nullptr);
  // The text stays because it reached the field as it was typed; aborting gives up the editor, not
  // the text. A second abort finds no edit to end and returns false.
  EXPECT_EQ(Text(f.stringValue().get()), "ab");
  EXPECT_FALSE(f.abortEditing());
}

TEST(TextField, OneFieldEditorPerWindowMovesBetweenFields) {
  NSWindow w;
  LimitedField a, b;
  w.contentView()->addSubview(&a);
  w.contentView()->addSubview(&b);
  EXPECT_EQ(QVUserTypeText(&a, CFSTR("x")), 0);
  EXPECT_EQ(a.currentEditor(), w.fieldEditor());
  a.allowEnd = false;
  std::string why;
  // Moving to b first has to end the edit in a. While a refuses, the click into b fails with -1;
  // once a agrees, the same click takes the editor over.
  EXPECT_EQ(QVUserClickIntoField(&b, &why), -1);  // a will not let go
  a.allowEnd = true;
  EXPECT_EQ(QVUserClickIntoField(&b), 0);
  EXPECT_EQ(a.currentEditor(), nullptr);
  EXPECT_EQ(b.currentEditor(), w.fieldEditor());
}

TEST(TextField, SurrogatePairsAreOneKeyAndOneDelete) {
  NSSecureTextField f;
  // The last two units are one character, a surrogate pair. The length below is 3 because it
  // counts UTF-16 units, while one delete has to remove both; taking a single unit would leave
  // half a pair behind.
  const UniChar pair[] = {'a', 0xD840, 0xDC0B};
  CFRef<CFStringRef> text(CFStringCreateWithCharacters(nullptr, pair, 3));
  EXPECT_EQ(QVUserTypeText(&f, text.get()), 0);
  EXPECT_EQ(CFStringGetLength(f.stringValue().get()), 3);
  EXPECT_EQ(QVUserPressDelete(&f), 0);
  EXPECT_EQ(Text(f.stringValue().get()), "a");
}

TEST(TextField, TheUserCannotTypeIntoALabelOrADisabledField) {
  NSTextField label;
  label.setEditable(false);
  NSTextField disabled;
  disabled.setEnabled(false);
  std::string why;
  // why is written over by the second call, so the text checked at the end is the reason for the
  // disabled field.
  EXPECT_EQ(QVUserTypeText(&label, CFSTR("x"), &why), -1);
  EXPECT_EQ(QVUserTypeText(&disabled, CFSTR("x"), &why), -1);
  EXPECT_NE(why.find("disabled"), std::string::npos);
}

// Three rows whose "inmenu" column holds a state; selection is refused while locked.
class Source : public NSObject, public NSObjectProtocol, public NSTableViewDataSource, public NSTableViewDelegate {
 public:
  int states[3] = {0, 1, 0};
  // Kept apart from states so that a test can shrink the table. It must not go above 3, the size
  // of states, which is indexed by row.
  NSInteger rows = 3;
  bool locked = false;
  NSInteger refusedRow = -1;
  std::vector<std::string> log;

  NSInteger numberOfRowsInTableView(NSTableView*) override { return rows; }
  NSObjectValue tableView_objectValueForTableColumn_row(NSTableView*, NSTableColumn* c, NSInteger row) override {
    if (Text(c->identifier().get()) == "inmenu") return NSObjectValue::Integer(states[row]);
    // The string made by S lives until the end of this statement, so the value has to be built
    // from it within the same expression.
    return NSObjectValue(S(("row" + std::to_string(row)).c_str()).get());
  }
  void tableView_setObjectValue_forTableColumn_row(NSTableView*, const NSObjectValue& v, NSTableColumn*,
                                                   NSInteger row) override {
    log.push_back("set " + std::to_string(row) + "=" + std::to_string(v.intValue()));
    states[row] = v.intValue();
  }
  // This question leaves no entry in the log, so a click on a locked table is expected to leave
  // the log empty.
  bool selectionShouldChangeInTableView(NSTableView*) override { return !locked; }
  bool tableView_shouldSelectRow(NSTableView*, NSInteger row) override {
    log.push_back("should " + std::to_string(row));
    return row != refusedRow;
  }
  void tableViewSelectionDidChange(NSNotification*) override { log.push_back("changed"); }
};

struct TableFixture : ::testing::Test {
  TableFixture() {
    // inmenu becomes column 0 with a switch cell, and filename becomes column 1 with the cell it
    // has by default. The tests rely on both the order and the difference in cells.
    auto inmenu = std::make_unique<NSTableColumn>(CFSTR("inmenu"));
    auto check = std::make_unique<NSButtonCell>();
    check->setButtonType(NSButtonTypeSwitch);
    inmenu->setDataCell(std::move(check));
    table.addTableColumn(std::move(inmenu));
    table.addTableColumn(std::make_unique<NSTableColumn>(CFSTR("filename")));
    table.setDataSource(&source);
    table.setDelegate(&source);
  }
  // source is declared before table, so it still exists while the table that points to it is
  // destroyed.
  Source source;
  NSTableView table;
};

TEST_F(TableFixture, ClicksAskTheDelegateAndTellItOfChanges) {
  EXPECT_EQ(table.numberOfRows(), 3);
  EXPECT_EQ(QVUserClickTableRow(&table, 1), 0);
  EXPECT_EQ(table.selectedRow(), 1);
  EXPECT_EQ(source.log, (std::vector<std::string>{"should 1", "changed"}));

  source.log.clear();
  source.refusedRow = 2;
  // 0 means that the click could be made, not that it changed the selection: the delegate refuses
  // row 2 and row 1 stays selected.
  EXPECT_EQ(QVUserClickTableRow(&table, 2), 0);
  EXPECT_EQ(table.selectedRow(), 1);
  EXPECT_EQ(source.log, (std::vector<std::string>{"should 2"}));

  source.log.clear();
  source.locked = true;
  // While locked, the delegate is not even asked about the row; otherwise "should 0" would be in
  // the log.
  EXPECT_EQ(QVUserClickTableRow(&table, 0), 0);
  EXPECT_EQ(QVUserClickTableRow(&table, -1), 0);
  EXPECT_EQ(table.selectedRow(), 1);
  EXPECT_TRUE(source.log.empty());

  source.locked = false;
  EXPECT_EQ(QVUserClickTableRow(&table, -1), 0);  // the empty part
  EXPECT_EQ(table.selectedRow(), -1);
  EXPECT_EQ(source.log, (std::vector<std::string>{"changed"}));
}

TEST_F(TableFixture, ACheckBoxCellGivesTheDataSourceItsNextState) {
  // The value sent is worked out from the present one: row 1 starts at 1, so the first click sets
  // 0 and the second sets 1 again.
  EXPECT_EQ(QVUserClickTableCell(&table, CFSTR("inmenu"), 1), 0);
  EXPECT_EQ(source.states[1], 0);
  EXPECT_EQ(QVUserClickTableCell(&table, CFSTR("inmenu"), 1), 0);
  EXPECT_EQ(source.states[1], 1);
  // The toggle reaches the data source also while the selection may not change.
  source.locked = true;
  EXPECT_EQ(QVUserClickTableCell(&table, CFSTR("inmenu"), 0), 0);
  EXPECT_EQ(source.states[0], 1);
  std::string why;
  EXPECT_EQ(QVUserClickTableCell(&table, CFSTR("filename"), 0, &why), -1);
  EXPECT_EQ(QVUserClickTableCell(&table, CFSTR("nothere"), 0, &why), -1);
  EXPECT_EQ(QVUserClickTableCell(&table, CFSTR("inmenu"), 3, &why), -1);
}

TEST_F(TableFixture, PreparedCellsReloadsAndProgrammaticSelection) {
  // The column index comes before the row here, so (1, 2) is the filename cell of row 2.
  NSCell* cell = table.preparedCellAtColumn_row(1, 2);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(Text(cell->stringValue().get()), "row2");
  cell = table.preparedCellAtColumn_row(0, 1);
  EXPECT_EQ(cell->state(), 1);
  EXPECT_EQ(table.preparedCellAtColumn_row(0, 3), nullptr);
  table.setFont(NSFont::userFontOfSize(9.0));
  EXPECT_EQ(table.font()->pointSize(), 9.0);

  // This selects row 2 without a "should 2" in the log: selecting from code skips the delegate's
  // questions but still sends the notice of the change.
  table.selectRowIndexes_byExtendingSelection({2}, false);  // not asked, only told
  EXPECT_EQ(table.selectedRow(), 2);
  EXPECT_EQ(source.log, (std::vector<std::string>{"changed"}));
  // The table keeps its own row count until reloadData. With two rows left, the selected row 2 no
  // longer exists, so the selection is dropped.
  source.rows = 2;
  EXPECT_EQ(table.numberOfRows(), 3);  // until reloaded
  table.reloadData();
  EXPECT_EQ(table.numberOfRows(), 2);
  EXPECT_EQ(table.selectedRow(), -1);
  source.log.clear();
  table.deselectAll(nullptr);
  EXPECT_TRUE(source.log.empty());  // nothing changed
}

// The host's script steps on a table: a row by its index or by a text it shows (never
// by a check box's "0"/"1"), a check-box cell by row and column.
TEST_F(TableFixture, ScriptStepsReachRowsByIndexOrTextAndCellsByColumn) {
  NSView shown;
  table.setIdentifier(CFSTR("Profiles"));
  shown.addSubview(&table);
  // The row travels in the value argument and the column in the last one, which is left empty when
  // a row is selected.
  auto act = [&](QVUserActionKind kind, const char* row, const char* column, std::string* why) {
    return QVPerformUserAction(&shown, kind, "Profiles", row, why, column);
  };
  std::string why;
  EXPECT_EQ(act(QVUserActionKind::kSelectRow, "2", "", &why), 0) << why;
  EXPECT_EQ(table.selectedRow(), 2);
  EXPECT_EQ(act(QVUserActionKind::kSelectRow, "row1", "", &why), 0) << why;
  EXPECT_EQ(table.selectedRow(), 1);
  EXPECT_EQ(act(QVUserActionKind::kToggleCell, "row2", "inmenu", &why), 0) << why;
  EXPECT_EQ(source.states[2], 1);
  EXPECT_EQ(act(QVUserActionKind::kToggleCell, "0", "inmenu", &why), 0) << why;
  EXPECT_EQ(source.states[0], 1);
  // The toggle selected row 0 as well. The refused steps below must leave the selection there,
  // which is checked after the loop.
  EXPECT_EQ(table.selectedRow(), 0);

  // Digits are read as an index, so 3 is out of range for three rows. -1 is not taken as an index
  // but looked for as a text, which is why its message is of the same form as the one for row9.
  struct Case {
    QVUserActionKind kind;
    const char* row;
    const char* column;
    const char* reason;
  } cases[] = {
      {QVUserActionKind::kSelectRow, "3", "", "Profiles has no row 3 (it has 3 rows, counted from 0)"},
      {QVUserActionKind::kSelectRow, "row9", "", "no row of Profiles shows row9 (it has 3 rows)"},
      {QVUserActionKind::kSelectRow, "-1", "", "no row of Profiles shows -1"},
      {QVUserActionKind::kToggleCell, "row1", "filename", "the column filename of Profiles has no check box"},
      {QVUserActionKind::kToggleCell, "1", "nothere", "Profiles has no column nothere"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    std::string reason;
    EXPECT_EQ(act(c.kind, c.row, c.column, &reason), -1);
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  }
  EXPECT_EQ(table.selectedRow(), 0);
  EXPECT_EQ(QVPerformUserAction(&table, QVUserActionKind::kSelectRow, "nothing", "0", &why), -1);
  NSButton button;
  button.setIdentifier(CFSTR("Button"));
  shown.addSubview(&button);
  EXPECT_EQ(QVPerformUserAction(&shown, QVUserActionKind::kSelectRow, "Button", "0", &why), -1);
  EXPECT_EQ(why, "Button is no table");
}

}  // namespace
