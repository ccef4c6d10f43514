// A matrix of cells; in radio mode (the default) at most one cell is on, and that
// cell's row and column are the selected ones (-1 for none).
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "NSCell.h"
#include "NSView.h"

class NSMatrix : public NSControl {
 public:
  using NSControl::NSControl;

  // renewRows:columns: — keeps the cells that still fit, makes radio button cells for
  // the new places, and clears a selection that no longer fits.
  void renewRows_columns(NSInteger rows, NSInteger columns);
  NSInteger numberOfRows() const { return rows_; }
  NSInteger numberOfColumns() const { return columns_; }
  // Null outside the matrix.
  NSCell* cellAtRow_column(NSInteger row, NSInteger column) const;
  // Takes the cell in place of the one there (nothing outside the matrix).
  void putCell_atRow_column(std::unique_ptr<NSCell> cell, NSInteger row, NSInteger column);

  NSInteger selectedRow() const { return selectedRow_; }
  NSInteger selectedColumn() const { return selectedColumn_; }
  NSCell* selectedCell() const { return cellAtRow_column(selectedRow_, selectedColumn_); }
  // -1 in either place clears the selection; a place outside the matrix changes nothing.
  void selectCellAtRow_column(NSInteger row, NSInteger column);
  bool allowsEmptySelection() const { return allowsEmpty_; }
  void setAllowsEmptySelection(bool allows) { allowsEmpty_ = allows; }

  // The selected cell's value: 1 for a cell that is on, 0 without a selection.
  int intValue() const override;
  void setIntValue(int) override {}
  CFRef<CFStringRef> stringValue() const override;
  void setStringValue(CFStringRef) override {}

  bool respondsToSelector(std::string_view selector) const override;
  void nibSettings(QVNibSettingList& list) override;

 private:
  NSInteger rows_ = 0;
  NSInteger columns_ = 0;
  std::vector<std::unique_ptr<NSCell>> cells_;  // row by row
  NSInteger selectedRow_ = -1;
  NSInteger selectedColumn_ = -1;
  bool allowsEmpty_ = true;
};
