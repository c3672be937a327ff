#include "console/screen.h"

#include <algorithm>

namespace duvor {

Screen::Screen() = default;

void Screen::Put(uint8_t byte) {
  switch (byte) {
    case 13: cursor_column_ = left_; return;
    case 10: LineFeed(); return;
    case 8:
      if (cursor_column_ > left_) --cursor_column_;
      return;
    case 7: ++bells_; return;
    default:
      Row(cursor_row_)[cursor_column_] = Cell{byte, attribute_};
      changes_.rows |= 1u << cursor_row_;
      if (++cursor_column_ > right_) {
        cursor_column_ = left_;
        LineFeed();
      }
  }
}

void Screen::Write(std::string_view bytes) {
  for (const char c : bytes) Put(static_cast<uint8_t>(c));
}

void Screen::LineFeed() {
  if (cursor_row_ < bottom_) {
    ++cursor_row_;
  } else {
    ScrollWindow();
  }
}

void Screen::MarkRows(int top, int bottom) {
  for (int row = top; row <= bottom; ++row) changes_.rows |= 1u << row;
}

void Screen::ScrollWindow() {
  Scroll& scroll = changes_.scroll;
  const bool same = scroll.left == left_ && scroll.top == top_ && scroll.right == right_ &&
                    scroll.bottom == bottom_ && scroll.attribute == attribute_;
  if (scroll.count < 0) {
    MarkRows(top_, bottom_);  // no scroll to say already: the rows it moves may differ
  } else if (scroll.count == 0 || same) {
    // One more row of the same scroll: a row that differed moves up with
    // its cells. The new bottom row is blank in the scroll's colour in the
    // copy too, once the copy has made the scroll; in a window narrower
    // than the screen the rest of the row is as it was.
    scroll = Scroll{left_, top_, right_, bottom_, scroll.count + 1, attribute_};
    for (int row = top_; row < bottom_; ++row) {
      if (changes_.rows & (1u << (row + 1))) changes_.rows |= 1u << row;
    }
    if (left_ == 0 && right_ == kScreenColumns - 1) changes_.rows &= ~(1u << bottom_);
  } else {
    // Scrolls of two windows are not one scroll: no scroll, and every row
    // either moved may differ.
    MarkRows(scroll.top, scroll.bottom);
    MarkRows(top_, bottom_);
    scroll.count = -1;
  }
  rows_.ScrollUp(top_, bottom_, left_, right_, 1, Cell{' ', attribute_});
}

void Screen::ClearWindow() {
  MarkRows(top_, bottom_);
  for (int row = top_; row <= bottom_; ++row) {
    std::fill_n(Row(row) + left_, right_ - left_ + 1, Cell{' ', attribute_});
  }
  cursor_column_ = left_;
  cursor_row_ = top_;
}

void Screen::SetWindow(int left, int top, int right, int bottom) {
  left_ = std::clamp(left, 1, kScreenColumns) - 1;
  top_ = std::clamp(top, 1, kScreenRows) - 1;
  right_ = std::clamp(right, left_ + 1, kScreenColumns) - 1;
  bottom_ = std::clamp(bottom, top_ + 1, kScreenRows) - 1;
  cursor_column_ = left_;
  cursor_row_ = top_;
}

void Screen::SetForeground(int colour) {
  attribute_ = static_cast<uint8_t>((attribute_ & 0x70) | (colour & 0x0F));
}

int Screen::TakeBells() {
  const int bells = bells_;
  bells_ = 0;
  return bells;
}

Screen::Changes Screen::TakeChanges() {
  Changes changes = changes_;
  if (changes.scroll.count < 0) changes.scroll.count = 0;  // the rows are marked instead
  changes_ = Changes{};
  return changes;
}

std::string_view Screen::RowText(int row) const {
  for (int column = 0; column < kScreenColumns; ++column) {
    row_text_[column] = static_cast<char>(At(row, column).glyph);
  }
  return std::string_view(row_text_.data(), row_text_.size());
}

}  // namespace duvor
