// A cell-based table view: columns by identifier with a data cell each, rows from a data
// source, and a delegate that is asked before the selection changes and told after.
#pragma once

#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "NSCell.h"
#include "NSTextField.h"
#include "NSView.h"

class NSTableView;

class NSTableColumn : public NSObject, public NSObjectProtocol {
 public:
  explicit NSTableColumn(CFStringRef identifier);
  CFRef<CFStringRef> identifier() const { return identifier_; }
  CFRef<CFStringRef> title() const { return title_; }
  void setTitle(CFStringRef title) { title_ = CFRef<CFStringRef>::Retain(title); }
  CGFloat width() const { return width_; }
  void setWidth(CGFloat width) { width_ = width; }
  bool isEditable() const { return editable_; }
  void setEditable(bool editable) { editable_ = editable; }
  // The cell the column shows its rows with; owned.  A text cell by default.
  NSCell* dataCell() const { return cell_.get(); }
  void setDataCell(std::unique_ptr<NSCell> cell);
  NSTableView* tableView() const { return table_; }

  bool respondsToSelector(std::string_view selector) const override;

 private:
  friend class NSTableView;
  CFRef<CFStringRef> identifier_;
  CFRef<CFStringRef> title_;
  CGFloat width_ = 100;
  bool editable_ = true;
  std::unique_ptr<NSCell> cell_;
  NSTableView* table_ = nullptr;
};

// The data source's messages; the defaults answer no rows and take no values.
class NSTableViewDataSource {
 public:
  virtual ~NSTableViewDataSource();
  virtual NSInteger numberOfRowsInTableView(NSTableView*) { return 0; }
  virtual NSObjectValue tableView_objectValueForTableColumn_row(NSTableView*, NSTableColumn*, NSInteger) {
    return NSObjectValue();
  }
  virtual void tableView_setObjectValue_forTableColumn_row(NSTableView*, const NSObjectValue&, NSTableColumn*,
                                                           NSInteger) {}
};

// The delegate's messages; the defaults let every selection happen.
class NSTableViewDelegate {
 public:
  virtual ~NSTableViewDelegate();
  virtual bool selectionShouldChangeInTableView(NSTableView*) { return true; }
  virtual bool tableView_shouldSelectRow(NSTableView*, NSInteger) { return true; }
  // The notification's object is the table view.
  virtual void tableViewSelectionDidChange(NSNotification*) {}
};
#define NSTableViewSelectionDidChangeNotification CFSTR("NSTableViewSelectionDidChangeNotification")

class NSTableView : public NSControl {
 public:
  using NSControl::NSControl;
  bool isFlipped() const override { return true; }

  // Not owned; the nib's outlets "dataSource" and "delegate" set them.
  NSTableViewDataSource* dataSource() const { return dataSource_; }
  void setDataSource(NSTableViewDataSource* source) { dataSource_ = source; }
  NSTableViewDelegate* delegate() const { return delegate_; }
  void setDelegate(NSTableViewDelegate* delegate) { delegate_ = delegate; }

  void addTableColumn(std::unique_ptr<NSTableColumn> column);
  const std::vector<std::unique_ptr<NSTableColumn>>& tableColumns() const { return columns_; }
  NSTableColumn* tableColumnWithIdentifier(CFStringRef identifier) const;
  // -1 when no column has it.
  NSInteger columnWithIdentifier(CFStringRef identifier) const;

  // The row count the data source gave at the last reload (asked on first use).
  NSInteger numberOfRows() const;
  // Asks the data source for its rows again; selected rows beyond the new count leave
  // the selection.
  void reloadData();
  // The cell of the column as it shows the row: its object value is the data source's.
  NSCell* preparedCellAtColumn_row(NSInteger column, NSInteger row);

  // The first selected row, -1 for none.
  NSInteger selectedRow() const { return selection_.empty() ? -1 : *selection_.begin(); }
  const std::set<NSInteger>& selectedRowIndexes() const { return selection_; }
  bool isRowSelected(NSInteger row) const { return selection_.count(row) != 0; }
  NSInteger numberOfSelectedRows() const { return static_cast<NSInteger>(selection_.size()); }
  // The selection as the program sets it: the delegate is not asked, only told of a
  // change.  Rows outside the table are left out.
  void selectRowIndexes_byExtendingSelection(const std::set<NSInteger>& rows, bool extend);
  void deselectRow(NSInteger row);
  void deselectAll(NSObject* sender);
  bool allowsEmptySelection() const { return allowsEmpty_; }
  void setAllowsEmptySelection(bool allows) { allowsEmpty_ = allows; }

  // The user clicks a row (-1, or below the last row: the empty part): the delegate is
  // asked whether the selection may change and whether the row may be selected.  With a
  // column, a click on that column's check-box cell then gives the data source the
  // cell's next state.  false when the table does not take clicks (disabled, hidden).
  bool clickRow(NSInteger row, NSTableColumn* column = nullptr);

  bool setValueForKey(std::string_view key, NSObject* value) override;
  bool respondsToSelector(std::string_view selector) const override;
  void nibSettings(QVNibSettingList& list) override;

 private:
  void SetSelection(std::set<NSInteger> rows);
  std::vector<std::unique_ptr<NSTableColumn>> columns_;
  NSTableViewDataSource* dataSource_ = nullptr;
  NSTableViewDelegate* delegate_ = nullptr;
  mutable NSInteger rows_ = -1;  // -1: not asked yet
  std::set<NSInteger> selection_;
  bool allowsEmpty_ = true;
};
