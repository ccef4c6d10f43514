/*
 * Shows rows from a data source through one reusable cell per column and tracks the selected rows
 * as a set. The row count is asked for once and cached in rows_, so reloadData has to run when the
 * data source's rows change. Clicks, program calls and reloads all change the selection through
 * SetSelection, which tells the delegate; only clickRow asks it first. A click on a check-box
 * column goes on to prepare the cell, take its next state and hand that to the data source.
 */
#include "NSTableView.h"

#include "AppKitInternal.h"
#include "NSNibSettings.h"

using qvappkit::SameText;

NSTableViewDataSource::~NSTableViewDataSource() = default;
NSTableViewDelegate::~NSTableViewDelegate() = default;

NSTableColumn::NSTableColumn(CFStringRef identifier)
    : identifier_(CFRef<CFStringRef>::Retain(identifier)), cell_(new NSTextFieldCell) {}

void NSTableColumn::setDataCell(std::unique_ptr<NSCell> cell) {
  // Null is ignored, so cell_ keeps the cell it has and preparedCellAtColumn_row can use it
  // untested.
  if (cell) cell_ = std::move(cell);
}

bool NSTableColumn::respondsToSelector(std::string_view s) const {
  return QVSelectorIn(s, {"identifier", "title", "setTitle:", "width", "setWidth:", "isEditable", "setEditable:",
                          "dataCell", "setDataCell:", "tableView"});
}

void NSTableView::addTableColumn(std::unique_ptr<NSTableColumn> column) {
  if (!column || column->table_) return;
  column->table_ = this;
  columns_.push_back(std::move(column));
}

NSTableColumn* NSTableView::tableColumnWithIdentifier(CFStringRef identifier) const {
  NSInteger i = columnWithIdentifier(identifier);
  return i < 0 ? nullptr : columns_[static_cast<size_t>(i)].get();
}

NSInteger NSTableView::columnWithIdentifier(CFStringRef identifier) const {
  // SameText calls two nulls equal, so without this a null would match a column made without an
  // identifier.
  if (!identifier) return -1;
  for (size_t i = 0; i < columns_.size(); ++i)
    if (SameText(columns_[i]->identifier_.get(), identifier)) return static_cast<NSInteger>(i);
  return -1;
}

NSInteger NSTableView::numberOfRows() const {
  if (rows_ < 0) {
    NSInteger n = dataSource_ ? dataSource_->numberOfRowsInTableView(const_cast<NSTableView*>(this)) : 0;
    // A negative answer is stored as 0, since -1 would read as not asked yet and put the question
    // again on every call.
    rows_ = n < 0 ? 0 : n;
  }
  return rows_;
}

void NSTableView::reloadData() {
  rows_ = -1;
  NSInteger n = numberOfRows();
  // With rows 1 and 4 selected and a new count of 3, kept is {1} and the delegate hears of the
  // change.
  std::set<NSInteger> kept;
  for (NSInteger r : selection_)
    if (r < n) kept.insert(r);
  if (kept != selection_) SetSelection(std::move(kept));
}

NSCell* NSTableView::preparedCellAtColumn_row(NSInteger column, NSInteger row) {
  if (column < 0 || column >= static_cast<NSInteger>(columns_.size()) || row < 0 || row >= numberOfRows())
    return nullptr;
  NSTableColumn* c = columns_[static_cast<size_t>(column)].get();
  NSObjectValue v = dataSource_ ? dataSource_->tableView_objectValueForTableColumn_row(this, c, row) : NSObjectValue();
  // The column's one cell serves all its rows, so the result shows this row only until the next
  // call for the same column.
  c->cell_->setObjectValue(v);
  return c->cell_.get();
}

void NSTableView::SetSelection(std::set<NSInteger> rows) {
  if (rows == selection_) return;
  // Stored before the delegate is told, so a delegate that reads the selection sees the new one.
  // The note lives on the stack and is gone after the call.
  selection_ = std::move(rows);
  if (delegate_) {
    NSNotification note{NSTableViewSelectionDidChangeNotification, this};
    delegate_->tableViewSelectionDidChange(&note);
  }
}

void NSTableView::selectRowIndexes_byExtendingSelection(const std::set<NSInteger>& rows, bool extend) {
  // In a table of 5 rows with row 1 selected, rows {3, 7} give {1, 3} when extending and {3}
  // otherwise.
  std::set<NSInteger> next = extend ? selection_ : std::set<NSInteger>();
  NSInteger n = numberOfRows();
  for (NSInteger r : rows)
    if (r >= 0 && r < n) next.insert(r);
  SetSelection(std::move(next));
}

void NSTableView::deselectRow(NSInteger row) {
  std::set<NSInteger> next = selection_;
  next.erase(row);
  SetSelection(std::move(next));
}

void NSTableView::deselectAll(NSObject*) { SetSelection(std::set<NSInteger>()); }

bool NSTableView::clickRow(NSInteger row, NSTableColumn* column) {
  if (!isEnabled() || isHiddenOrHasHiddenAncestor()) return false;
  bool inside = row >= 0 && row < numberOfRows();
  bool selectionMayChange = !delegate_ || delegate_->selectionShouldChangeInTableView(this);
  if (selectionMayChange) {
    if (!inside) {
      // The flag is consulted for this click only; deselectAll, deselectRow and reloadData can
      // empty the selection regardless.
      if (allowsEmpty_) SetSelection(std::set<NSInteger>());
    } else if (!isRowSelected(row) || selection_.size() != 1) {
      // A click on row 2 with {1, 2} selected narrows the selection to {2}; a click on the only
      // selected row does not get as far as this question.
      if (!delegate_ || delegate_->tableView_shouldSelectRow(this, row)) SetSelection(std::set<NSInteger>{row});
    }
  }
  // A check box in the row follows the click whether or not the row became selected.
  if (inside && column && column->table_ == this && column->isEditable()) {
    auto* cell = dynamic_cast<NSButtonCell*>(column->dataCell());
    if (cell && cell->buttonType() == NSButtonTypeSwitch && cell->isEnabled() && dataSource_) {
      NSInteger index = columnWithIdentifier(column->identifier_.get());
      // Loads this row's value into the shared cell first; nextState would otherwise follow
      // whichever row the cell showed last.
      preparedCellAtColumn_row(index, row);
      NSObjectValue next = NSObjectValue::Integer(static_cast<int>(cell->nextState()));
      dataSource_->tableView_setObjectValue_forTableColumn_row(this, next, column, row);
    }
  }
  // Sent even when the delegate refused the selection or the click fell outside the rows.
  sendAction();
  return true;
}

bool NSTableView::setValueForKey(std::string_view key, NSObject* value) {
  if (key == "dataSource" || key == "delegate") {
    bool source = key == "dataSource";
    if (!value) {
      if (source)
        dataSource_ = nullptr;
      else
        delegate_ = nullptr;
      return true;
    }
    if (source) {
      // The object has to derive from this interface besides NSObject; if not, the old data source
      // stays and the caller gets false.
      auto* s = dynamic_cast<NSTableViewDataSource*>(value);
      if (!s) return false;
      dataSource_ = s;
    } else {
      auto* d = dynamic_cast<NSTableViewDelegate*>(value);
      if (!d) return false;
      delegate_ = d;
    }
    return true;
  }
  return NSControl::setValueForKey(key, value);
}

bool NSTableView::respondsToSelector(std::string_view s) const {
  return QVSelectorIn(s, {"dataSource", "setDataSource:", "delegate", "setDelegate:", "addTableColumn:", "tableColumns",
                          "tableColumnWithIdentifier:", "columnWithIdentifier:", "numberOfRows", "reloadData",
                          "preparedCellAtColumn:row:", "selectedRow", "selectedRowIndexes", "isRowSelected:",
                          "numberOfSelectedRows", "selectRowIndexes:byExtendingSelection:", "deselectRow:",
                          "deselectAll:"}) ||
         NSControl::respondsToSelector(s);
}

// ---- nib settings ----

namespace {

// columns [{identifier, title, width, editable, dataCell: cell}]: a text cell when the
// data cell names no class.
bool ApplyNibColumns(NSTableView& t, QVNibReader& r) {
  CFArrayRef columns = nullptr;
  bool found = false;
  if (!r.Array("columns", &columns, &found)) return false;
  for (CFIndex k = 0; found && k < CFArrayGetCount(columns); ++k) {
    CFTypeRef v = CFArrayGetValueAtIndex(columns, k);
    std::string where = r.name() + " column " + std::to_string(k);
    if (!v || CFGetTypeID(v) != CFDictionaryGetTypeID()) return r.Fail(where + ": must be a dictionary");
    QVNibReader col = r.Nested(static_cast<CFDictionaryRef>(v), where);
    CFStringRef identifier = nullptr, title = nullptr;
    bool hasIdentifier, hasTitle, hasWidth, hasEditable, editable;
    long long width;
    CFTypeRef cell = col.Take("dataCell");
    if (!col.Text("identifier", &identifier, &hasIdentifier) || !col.Text("title", &title, &hasTitle) ||
        !col.Integer("width", &width, &hasWidth) || !col.Bool("editable", &editable, &hasEditable) ||
        !col.AllUsed("a column"))
      return false;
    // Columns are looked up by identifier, also when a check box is clicked, so a nib column
    // without one is refused.
    if (!hasIdentifier) return r.Fail(where + ": a column needs an \"identifier\"");
    auto column = std::make_unique<NSTableColumn>(identifier);
    if (hasTitle) column->setTitle(title);
    if (hasWidth) column->setWidth(static_cast<CGFloat>(width));
    if (hasEditable) column->setEditable(editable);
    // Without a dataCell entry the column keeps the text cell from its constructor.
    if (cell) {
      std::unique_ptr<NSCell> c = r.MakeCell(cell, where + " data cell", "NSTextFieldCell");
      if (!c) return false;
      column->setDataCell(std::move(c));
    }
    t.addTableColumn(std::move(column));
  }
  return true;
}

}  // namespace

// columns, allowsEmptySelection.
void NSTableView::nibSettings(QVNibSettingList& list) {
  static const auto* s = &(new QVNibSettings<NSTableView>)
                              ->custom("columns", ApplyNibColumns)
                              .setting("allowsEmptySelection", &NSTableView::setAllowsEmptySelection);
  NSControl::nibSettings(list);
  s->addTo(*this, list);
}
