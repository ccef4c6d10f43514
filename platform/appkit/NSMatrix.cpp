/*
 * Keeps a grid of cells in one row-by-row vector together with the selected place, and reads both
 * from a nib. Each place in the grid holds a cell, which lets a null from cellAtRow_column mean
 * "outside the matrix". The selected row and column decide which cell is on: selecting, replacing
 * and resizing all go through that pair. From a nib the size has to come first, then the cells,
 * then the selection.
 */
#include "NSMatrix.h"

#include "AppKitInternal.h"
#include "NSNibSettings.h"

namespace {

std::unique_ptr<NSCell> RadioCell() {
  auto cell = std::make_unique<NSButtonCell>();
  cell->setButtonType(NSButtonTypeRadio);
  return cell;
}

}  // namespace

void NSMatrix::renewRows_columns(NSInteger rows, NSInteger columns) {
  if (rows < 0) rows = 0;
  if (columns < 0) columns = 0;
  // A cell's index depends on the column count, so the grid is rebuilt in a new vector instead of
  // resized. Going from 2 to 3 columns moves the cell at row 1, column 0 from index 2 to index 3.
  std::vector<std::unique_ptr<NSCell>> cells(static_cast<size_t>(rows * columns));
  for (NSInteger r = 0; r < rows; ++r)
    for (NSInteger c = 0; c < columns; ++c) {
      auto& slot = cells[static_cast<size_t>(r * columns + c)];
      // This needs the old row and column counts, which is why the members are updated after the
      // loop. Cells that no longer fit stay in the old vector and are destroyed with it.
      if (r < rows_ && c < columns_) slot = std::move(cells_[static_cast<size_t>(r * columns_ + c)]);
      if (!slot) slot = RadioCell();
    }
  cells_ = std::move(cells);
  rows_ = rows;
  columns_ = columns;
  // Both go to -1 together, so that selectedCell finds nothing. An empty selection passes through
  // unchanged.
  if (selectedRow_ >= rows_ || selectedColumn_ >= columns_) selectedRow_ = selectedColumn_ = -1;
}

NSCell* NSMatrix::cellAtRow_column(NSInteger row, NSInteger column) const {
  if (row < 0 || column < 0 || row >= rows_ || column >= columns_) return nullptr;
  return cells_[static_cast<size_t>(row * columns_ + column)].get();
}

void NSMatrix::putCell_atRow_column(std::unique_ptr<NSCell> cell, NSInteger row, NSInteger column) {
  // The lookup serves as the bounds check. A cell that is refused is destroyed with the parameter.
  if (!cell || !cellAtRow_column(row, column)) return;
  // The state the cell arrives with is overwritten, because the selection decides which cell is
  // on.
  cell->setState(row == selectedRow_ && column == selectedColumn_ ? NSControlStateValueOn : NSControlStateValueOff);
  cells_[static_cast<size_t>(row * columns_ + column)] = std::move(cell);
}

void NSMatrix::selectCellAtRow_column(NSInteger row, NSInteger column) {
  if (row == -1 || column == -1) {
    if (!allowsEmpty_) return;
    if (NSCell* c = selectedCell()) c->setState(NSControlStateValueOff);
    selectedRow_ = selectedColumn_ = -1;
    return;
  }
  NSCell* cell = cellAtRow_column(row, column);
  if (!cell) return;
  // The old cell goes off before the new one goes on; in the other order, selecting the selected
  // cell again would leave it off.
  if (NSCell* c = selectedCell()) c->setState(NSControlStateValueOff);
  cell->setState(NSControlStateValueOn);
  selectedRow_ = row;
  selectedColumn_ = column;
}

int NSMatrix::intValue() const {
  NSCell* c = selectedCell();
  return c ? static_cast<int>(c->state()) : 0;
}

CFRef<CFStringRef> NSMatrix::stringValue() const {
  NSCell* c = selectedCell();
  CFRef<CFStringRef> t = c ? c->title() : CFRef<CFStringRef>();
  return t ? t : qvappkit::EmptyText();
}

bool NSMatrix::respondsToSelector(std::string_view s) const {
  return QVSelectorIn(s, {"renewRows:columns:", "numberOfRows", "numberOfColumns", "cellAtRow:column:",
                          "putCell:atRow:column:", "selectedRow", "selectedColumn", "selectedCell",
                          "selectCellAtRow:column:", "allowsEmptySelection", "setAllowsEmptySelection:"}) ||
         NSControl::respondsToSelector(s);
}

// ---- nib settings ----

namespace {

// rows and columns, together.
bool ApplyNibSize(NSMatrix& m, QVNibReader& r) {
  bool hasRows, hasColumns;
  long long rows = 0, columns = 0;
  if (!r.Integer("rows", &rows, &hasRows) || !r.Integer("columns", &columns, &hasColumns)) return false;
  if (hasRows != hasColumns) return r.Fail(r.name() + ": \"rows\" and \"columns\" go together");
  if (rows < 0 || columns < 0) return r.Fail(r.name() + ": a matrix cannot have fewer than 0 rows or columns");
  // Every cell is made at once: a nib asking for millions would exhaust memory (or
  // overflow the count) long before any pane could lay them out.
  constexpr long long kMaxMatrixCells = 4096;
  // Each factor is limited before they are multiplied, so the product is at most 4096 * 4096 and
  // cannot overflow. 64 by 64 is accepted, 64 by 65 (4160) is not.
  if (rows > kMaxMatrixCells || columns > kMaxMatrixCells || rows * columns > kMaxMatrixCells)
    return r.Fail(r.name() + ": a matrix cannot have more than " + std::to_string(kMaxMatrixCells) + " cells");
  if (hasRows) m.renewRows_columns(static_cast<NSInteger>(rows), static_cast<NSInteger>(columns));
  return true;
}

// cells [cells, row by row]: radio button cells when they name no class.
bool ApplyNibCells(NSMatrix& m, QVNibReader& r) {
  CFArrayRef cells = nullptr;
  bool found = false;
  if (!r.Array("cells", &cells, &found)) return false;
  if (!found) return true;
  // This check also guards the division below: with 0 columns the array must be empty, and the
  // loop never runs.
  if (CFArrayGetCount(cells) != m.numberOfRows() * m.numberOfColumns())
    return r.Fail(r.name() + ": \"cells\" must hold rows times columns cells");
  for (CFIndex k = 0; k < CFArrayGetCount(cells); ++k) {
    std::unique_ptr<NSCell> cell =
        r.MakeCell(CFArrayGetValueAtIndex(cells, k), r.name() + " cell " + std::to_string(k), "NSButtonCell");
    if (!cell) return false;
    // With 3 columns, cell 5 goes to row 1, column 2.
    NSInteger row = k / m.numberOfColumns(), column = k % m.numberOfColumns();
    m.putCell_atRow_column(std::move(cell), row, column);
  }
  return true;
}

// selectedRow and selectedColumn, together.
bool ApplyNibSelection(NSMatrix& m, QVNibReader& r) {
  bool hasRow, hasColumn;
  long long row, column;
  if (!r.Integer("selectedRow", &row, &hasRow) || !r.Integer("selectedColumn", &column, &hasColumn)) return false;
  if (hasRow != hasColumn) return r.Fail(r.name() + ": \"selectedRow\" and \"selectedColumn\" go together");
  // The numbers are set only when their keys were found, so they are not read otherwise. A place
  // outside the matrix is ignored, not reported.
  if (hasRow) m.selectCellAtRow_column(static_cast<NSInteger>(row), static_cast<NSInteger>(column));
  return true;
}

}  // namespace

void NSMatrix::nibSettings(QVNibSettingList& list) {
  // Built once and shared by all matrices. The cells need the grid that "rows" makes, and a
  // selection of -1 has to know whether an empty one is allowed, hence this order.
  static const auto* s = &(new QVNibSettings<NSMatrix>)
                              ->custom("rows", ApplyNibSize)
                              .custom("cells", ApplyNibCells)
                              .setting("allowsEmptySelection", &NSMatrix::setAllowsEmptySelection)
                              .custom("selectedRow", ApplyNibSelection);
  NSControl::nibSettings(list);
  s->addTo(*this, list);
}
