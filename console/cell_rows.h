#pragma once
// A text screen's cells, row by row, with a table of where each row's cells
// are: a scroll of rows as wide as the screen turns the table instead of
// moving the cells. The screen keeps one, and its mirror another of what a
// device shows.

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "platform/terminal.h"

namespace duvor {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

class CellRows {
 public:
  CellRows() {
    for (int row = 0; row < kScreenRows; ++row) row_at_[row] = static_cast<uint8_t>(row);
  }

  Cell* Row(int row) { return &cells_[row_at_[row] * kScreenColumns]; }
  const Cell* Row(int row) const { return &cells_[row_at_[row] * kScreenColumns]; }
  void Fill(Cell cell) { std::fill(cells_.begin(), cells_.end(), cell); }

  /// Moves columns left..right of rows top..bottom up by `count` rows; the
  /// rows that come in at the bottom are `blank`.
  void ScrollUp(int top, int bottom, int left, int right, int count, Cell blank) {
    const int width = right - left + 1;
    if (width == kScreenColumns) {
      std::rotate(&row_at_[top], &row_at_[top + count], &row_at_[bottom + 1]);
    } else {
      for (int row = top; row + count <= bottom; ++row) {
        std::copy_n(Row(row + count) + left, width, Row(row) + left);
      }
    }
    for (int row = bottom - count + 1; row <= bottom; ++row)
      std::fill_n(Row(row) + left, width, blank);
  }

 private:
  // On the heap: 4,000 bytes would take most of a DOS program's stack.
  std::vector<Cell> cells_ = std::vector<Cell>(kScreenColumns * kScreenRows);
  std::array<uint8_t, kScreenRows> row_at_;
};

}  // namespace duvor
