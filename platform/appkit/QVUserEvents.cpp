/*
 * Plays the user's part on controls: clicking, choosing, typing and selecting rows, with the
 * checks a real user would meet. Most acts first ask Reachable, then change the control and send
 * its action, so that the program's handlers run as after a real event. Acts by title or label
 * find an index and hand it to the act by index, which checks again. Text goes through the field
 * editor: editing must begin before text is inserted, and QVUserLeaveField ends it. Acts return 0
 * when done and -1 when refused, with the cause in why if the caller gave one.
 */
#include "QVUserEvents.h"

#include <typeinfo>

#include "AppKitInternal.h"

using qvappkit::MakeString;
using qvappkit::SameText;
using qvappkit::Utf8;

namespace {

// Always -1, so an act can return it directly. The functions that return bool compare it with 0,
// which gives false.
int Refuse(std::string* why, const std::string& reason) {
  if (why) *why = reason;
  return -1;
}

std::string NameOf(const NSView* v) {
  CFRef<CFStringRef> id = v->identifier();
  return id ? Utf8(id.get()) : std::string("the control");
}

// What stands between the user and the view: it must be on the screen, enabled, and in
// the window of a running modal session when there is one.
bool Reachable(const NSView* v, std::string* why) {
  // Tested first because the messages below read the view's identifier through NameOf.
  if (!v) return Refuse(why, "there is no such control") == 0;
  if (v->isHiddenOrHasHiddenAncestor()) return Refuse(why, NameOf(v) + " is hidden") == 0;
  if (auto* c = dynamic_cast<const NSControl*>(v); c && !c->isEnabled())
    return Refuse(why, NameOf(v) + " is disabled") == 0;
  NSWindow* modal = NSApplication::sharedApplication()->modalWindow();
  if (modal && v->window() != modal)
    return Refuse(why, NameOf(v) + " lies outside the modal window in front") == 0;
  return true;
}

// "a, b, c": what the user sees to choose from, for a message.
std::string List(const std::vector<std::string>& items) {
  std::string list;
  for (const std::string& i : items) list += (list.empty() ? "" : ", ") + i;
  return list.empty() ? "none" : list;
}

// The field editor on the field, the caret at the end when editing begins here.
bool Editing(NSTextField* field, std::string* why) {
  if (!Reachable(field, why)) return false;
  // Editing already under way keeps its selection and caret, so the next key goes where the last
  // act left them.
  if (field->currentEditor()) return true;
  if (!field->isEditable()) return Refuse(why, NameOf(field) + " is not editable") == 0;
  if (!field->beginEditing()) return Refuse(why, NameOf(field) + " cannot be edited now") == 0;
  NSText* editor = field->currentEditor();
  // Uses the length of the selection that editing began with as the caret's place. With a
  // five-unit text wholly selected, the range 0, 5 becomes 5, 0: a caret at the end, so typing
  // adds to the text and does not replace it.
  editor->setSelectedRange(NSMakeRange(editor->selectedRange().length, 0));
  return true;
}

}  // namespace

int QVUserClick(NSButton* button, std::string* why) {
  if (!Reachable(button, why)) return -1;
  button->performClick();
  return 0;
}

int QVUserChooseItem(NSPopUpButton* popUp, NSInteger index, std::string* why) {
  if (!Reachable(popUp, why)) return -1;
  // Brings the items' enabled state up to date before it is read below, as opening the menu would.
  popUp->menu()->update();
  NSMenuItem* item = popUp->itemAtIndex(index);
  if (!item) return Refuse(why, NameOf(popUp) + " has no item " + std::to_string(index));
  if (!item->isEnabled()) return Refuse(why, "the item " + Utf8(item->title().get()) + " of " + NameOf(popUp) + " is disabled");
  popUp->selectItemAtIndex(index);
  // An item with an action of its own sends that to its own target, with the item as sender; only
  // otherwise does the pop-up send its action. The selection is already changed, so either handler
  // sees the new item.
  if (!item->action().empty())
    NSApplication::sharedApplication()->sendAction_to_from(item->action(), item->target(), item);
  else
    popUp->sendAction();
  return 0;
}

int QVUserChooseItemTitled(NSPopUpButton* popUp, CFStringRef title, std::string* why) {
  if (!Reachable(popUp, why)) return -1;
  popUp->menu()->update();
  // Titles may repeat in a menu. An enabled match wins: with the title disabled at 1 and enabled
  // at 3, item 3 is chosen. If only disabled ones match, the first is passed on so that the
  // refusal says "is disabled" and not "has no item".
  NSInteger first = -1;
  for (NSInteger i = 0; i < popUp->numberOfItems(); ++i) {
    NSMenuItem* item = popUp->itemAtIndex(i);
    if (!SameText(item->title().get(), title)) continue;
    if (item->isEnabled()) return QVUserChooseItem(popUp, i, why);
    if (first < 0) first = i;
  }
  if (first >= 0) return QVUserChooseItem(popUp, first, why);
  std::vector<std::string> items;
  for (NSInteger i = 0; i < popUp->numberOfItems(); ++i) items.push_back(Utf8(popUp->itemAtIndex(i)->title().get()));
  return Refuse(why, NameOf(popUp) + " has no item " + Utf8(title) + "; its items: " + List(items));
}

int QVUserSelectTab(NSTabView* tabView, NSInteger index, std::string* why) {
  if (!Reachable(tabView, why)) return -1;
  if (!tabView->tabViewItemAtIndex(index)) return Refuse(why, NameOf(tabView) + " has no tab " + std::to_string(index));
  tabView->selectTabViewItemAtIndex(index);
  return 0;
}

int QVUserSelectTabLabeled(NSTabView* tabView, CFStringRef label, std::string* why) {
  if (!Reachable(tabView, why)) return -1;
  for (NSInteger i = 0; i < tabView->numberOfTabViewItems(); ++i)
    if (SameText(tabView->tabViewItemAtIndex(i)->label().get(), label)) return QVUserSelectTab(tabView, i, why);
  std::vector<std::string> tabs;
  for (NSInteger i = 0; i < tabView->numberOfTabViewItems(); ++i)
    tabs.push_back(Utf8(tabView->tabViewItemAtIndex(i)->label().get()));
  return Refuse(why, NameOf(tabView) + " has no tab " + Utf8(label) + "; its tabs: " + List(tabs));
}

int QVUserSelectCell(NSMatrix* matrix, NSInteger row, NSInteger column, std::string* why) {
  if (!Reachable(matrix, why)) return -1;
  NSCell* cell = matrix->cellAtRow_column(row, column);
  if (!cell)
    return Refuse(why, NameOf(matrix) + " has no cell " + std::to_string(row) + ", " + std::to_string(column));
  if (!cell->isEnabled()) return Refuse(why, "the cell " + Utf8(cell->title().get()) + " of " + NameOf(matrix) + " is disabled");
  // Select before sending, so that the action's handler reads the new row and column.
  matrix->selectCellAtRow_column(row, column);
  matrix->sendAction();
  return 0;
}

int QVUserSelectCellTitled(NSMatrix* matrix, CFStringRef title, std::string* why) {
  if (!Reachable(matrix, why)) return -1;
  // Searches row by row, and the first cell with the title decides, even when QVUserSelectCell
  // then refuses it as disabled.
  for (NSInteger r = 0; r < matrix->numberOfRows(); ++r)
    for (NSInteger c = 0; c < matrix->numberOfColumns(); ++c)
      if (SameText(matrix->cellAtRow_column(r, c)->title().get(), title)) return QVUserSelectCell(matrix, r, c, why);
  std::vector<std::string> cells;
  for (NSInteger r = 0; r < matrix->numberOfRows(); ++r)
    for (NSInteger c = 0; c < matrix->numberOfColumns(); ++c)
      cells.push_back(Utf8(matrix->cellAtRow_column(r, c)->title().get()));
  return Refuse(why, NameOf(matrix) + " has no cell " + Utf8(title) + "; its cells: " + List(cells));
}

int QVUserClickIntoField(NSTextField* field, std::string* why) {
  if (!Reachable(field, why)) return -1;
  if (!field->isEditable()) return Refuse(why, NameOf(field) + " is not editable");
  if (!field->beginEditing()) return Refuse(why, NameOf(field) + " cannot be edited now");
  // With the whole text selected, the next insertion replaces it and a deletion empties the field;
  // QVUserReplaceText relies on this.
  field->currentEditor()->selectAll();
  return 0;
}

// When the act begins the editing, Editing first puts the caret at the end, and the range then
// replaces it.
int QVUserSelectInField(NSTextField* field, NSRange range, std::string* why) {
  if (!Editing(field, why)) return -1;
  field->currentEditor()->setSelectedRange(range);
  return 0;
}

int QVUserTypeText(NSTextField* field, CFStringRef text, std::string* why) {
  if (!text) return Refuse(why, "no text to type");
  if (!Editing(field, why)) return -1;
  CFIndex n = CFStringGetLength(text);
  for (CFIndex i = 0; i < n;) {
    UniChar u = CFStringGetCharacterAtIndex(text, i);
    // A character outside the basic plane takes two UTF-16 units and must go in as one key, or the
    // field would briefly hold half of it. For "a" followed by U+1F600, n is 3: i goes 0, 1, 3,
    // with lengths 1 and 2.
    CFIndex len = (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) ? 2 : 1;
    CFRef<CFStringRef> key(CFStringCreateWithSubstring(kCFAllocatorDefault, text, CFRangeMake(i, len)));
    // The key's change may have ended the editing (a field that gives up its editor).
    NSText* editor = field->currentEditor();
    // On refusal the loop stops, and the keys already accepted are not taken back.
    if (!editor || !editor->insertText(key.get())) return Refuse(why, NameOf(field) + " refused the typing");
    i += len;
  }
  return 0;
}

int QVUserPaste(NSTextField* field, CFStringRef text, std::string* why) {
  if (!text) return Refuse(why, "no text to paste");
  if (!Editing(field, why)) return -1;
  // The whole text goes in as one change, where QVUserTypeText makes one per character; a handler
  // that reacts to each change sees the difference.
  if (!field->currentEditor()->insertText(text)) return Refuse(why, NameOf(field) + " refused the paste");
  return 0;
}

int QVUserPressDelete(NSTextField* field, std::string* why) {
  if (!Editing(field, why)) return -1;
  field->currentEditor()->deleteBackward();
  return 0;
}

int QVUserLeaveField(NSTextField* field, std::string* why) {
  if (!field) return Refuse(why, "there is no such control");
  // Asks for a running editor and not for Reachable, so a field hidden or disabled during its
  // editing can still be left.
  if (!field->currentEditor()) return Refuse(why, NameOf(field) + " is not being edited");
  if (!field->endEditing()) return Refuse(why, NameOf(field) + " keeps its editing");
  return 0;
}

int QVUserReplaceText(NSTextField* field, CFStringRef text, std::string* why) {
  if (!text) return Refuse(why, "no text to type");
  if (QVUserClickIntoField(field, why) != 0) return -1;
  // Empty text has no key to type over the selection, so the selection is deleted instead. A field
  // that was already empty has nothing selected and skips the deletion, which could otherwise
  // count as refused.
  if (CFStringGetLength(text) == 0) {
    if (field->currentEditor()->selectedRange().length > 0 && !field->currentEditor()->deleteBackward())
      return Refuse(why, NameOf(field) + " refused the deletion");
  } else if (QVUserTypeText(field, text, why) != 0) {
    return -1;
  }
  return QVUserLeaveField(field, why);
}

int QVUserClickTableRow(NSTableView* table, NSInteger row, std::string* why) {
  if (!Reachable(table, why)) return -1;
  // The row is passed on as given; QVPerformUserAction and QVTableRowShowing supply rows within
  // the table.
  table->clickRow(row);
  return 0;
}

NSInteger QVTableRowShowing(NSTableView* table, CFStringRef text) {
  const NSInteger columns = static_cast<NSInteger>(table->tableColumns().size());
  // Rows outside, columns inside: the topmost row with a match in any column wins, and -1 means
  // none. The cells are prepared for each row, so the text compared is what the table would show
  // there.
  for (NSInteger row = 0; row < table->numberOfRows(); ++row)
    for (NSInteger c = 0; c < columns; ++c) {
      // A check box's value reads as "0" or "1", which is no text the row shows.
      NSCell* cell = table->preparedCellAtColumn_row(c, row);
      if (cell && !dynamic_cast<NSButtonCell*>(cell) && SameText(cell->stringValue().get(), text)) return row;
    }
  return -1;
}

int QVUserClickTableRowShowing(NSTableView* table, CFStringRef text, std::string* why) {
  if (!Reachable(table, why)) return -1;
  NSInteger row = QVTableRowShowing(table, text);
  if (row < 0)
    return Refuse(why, "no row of " + NameOf(table) + " shows " + Utf8(text) + " (it has " +
                           std::to_string(table->numberOfRows()) + " rows)");
  return QVUserClickTableRow(table, row, why);
}

int QVUserClickTableCell(NSTableView* table, CFStringRef column, NSInteger row, std::string* why) {
  if (!Reachable(table, why)) return -1;
  NSTableColumn* c = table->tableColumnWithIdentifier(column);
  if (!c) return Refuse(why, NameOf(table) + " has no column " + Utf8(column));
  // The column's own data cell tells whether it holds check boxes; this is settled before the row
  // is looked at.
  auto* cell = dynamic_cast<NSButtonCell*>(c->dataCell());
  if (!cell || cell->buttonType() != NSButtonTypeSwitch)
    return Refuse(why, "the column " + Utf8(column) + " of " + NameOf(table) + " has no check box");
  if (row < 0 || row >= table->numberOfRows()) return Refuse(why, NameOf(table) + " has no row " + std::to_string(row));
  // The column goes along with the row, so the click lands on that cell and not just on the row.
  table->clickRow(row, c);
  return 0;
}

NSView* QVFindViewWithIdentifier(NSView* root, std::string_view name) {
  if (!root) return nullptr;
  CFRef<CFStringRef> id = root->identifier();
  // The view itself is tested before its subviews, which are then searched in order, each to its
  // full depth. With a name used twice, the first in that order is found and the other is never
  // reached.
  if (id && Utf8(id.get()) == name) return root;
  for (NSView* v : root->subviews())
    if (NSView* found = QVFindViewWithIdentifier(v, name)) return found;
  return nullptr;
}
