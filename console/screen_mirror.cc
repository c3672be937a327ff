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

  Screen::Changes changes = screen.TakeChanges();
  if (!valid_ || size != size_ || view_top != view_top_) {
    // The size and view first: a device may ask for them (the renderer does).
    size_ = size;
    view_top_ = view_top;
    device.Clear();
    shown_.Fill(Cell{});
    valid_ = true;
    changes.rows = ~0u;
  } else if (changes.scroll.count > 0) {
    Scroll(changes, rows, columns, device);
  }

  for (int row = 0; row < rows; ++row) {
    if ((changes.rows & (1u << (view_top + row))) == 0) continue;  // as the device shows it
    const Cell* cells = &screen.At(view_top + row, 0);
    Cell* shown = shown_.Row(view_top + row);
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

// The screen's scroll, made on the device and on what it shows, when the
// device shows every row of the window and can scroll; else the rows it
// moved are compared cell by cell.
void ScreenMirror::Scroll(Screen::Changes& changes, int rows, int columns, CellDevice& device) {
  const Screen::Scroll& scroll = changes.scroll;
  const int height = scroll.bottom - scroll.top + 1;
  const int count = std::min(scroll.count, height);
  const int right = std::min(scroll.right, columns - 1);
  const bool in_view =
      scroll.top >= view_top_ && scroll.bottom < view_top_ + rows && scroll.left <= right;
  const bool whole = count == height;  // every row of the window is new: nothing to move
  if (!in_view || whole ||
      !device.ScrollUp(scroll.top - view_top_, scroll.bottom - view_top_, scroll.left, right, count,
                       scroll.attribute)) {
    for (int row = scroll.top; row <= scroll.bottom; ++row) changes.rows |= 1u << row;
    return;
  }
  shown_.ScrollUp(scroll.top, scroll.bottom, scroll.left, right, count,
                  Cell{' ', scroll.attribute});
}

}  // namespace duvor
