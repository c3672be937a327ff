#include "console/screen_mirror.h"

#include <algorithm>

namespace duvor {

void ScreenMirror::Update(Screen& screen, TerminalSize size, CellDevice& device) {
  const int rows = std::clamp(size.rows, 1, kScreenRows);
  const int columns = std::clamp(size.columns, 1, kScreenColumns);

  // Keep the cursor's row in view.
  int view_top = view_top_;
  const int cursor_row = screen.cursor_row();
  if (cursor_row < view_top) view_top = cursor_row;
  if (cursor_row >= view_top + rows) view_top = cursor_row - rows + 1;
  view_top = std::clamp(view_top, 0, kScreenRows - rows);

  if (!valid_ || size != size_ || view_top != view_top_) {
    device.Clear();
    std::fill(shown_.begin(), shown_.end(), Cell{});
    valid_ = true;
    size_ = size;
    view_top_ = view_top;
  }

  for (int row = 0; row < rows; ++row) {
    const Cell* cells = &screen.At(view_top + row, 0);
    Cell* shown = &shown_[(view_top + row) * kScreenColumns];
    for (int column = 0; column < columns;) {
      if (cells[column] == shown[column]) {
        ++column;
        continue;
      }
      int end = column + 1;
      while (end < columns && cells[end] != shown[end]) ++end;
      device.WriteCells(row, column, cells + column, end - column);
      std::copy(cells + column, cells + end, shown + column);
      column = end;
    }
  }
  for (int bells = screen.TakeBells(); bells > 0; --bells) device.Bell();
  device.PlaceCursor(cursor_row - view_top, std::min(screen.cursor_column(), columns - 1));
}

}  // namespace duvor
