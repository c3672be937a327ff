#pragma once
// The 80 x 25 text screen as the program draws on it: cells of a code page
// 437 byte and an attribute, a window that text is written and scrolled in,
// and a cursor. It is the single truth of what is shown; a ScreenMirror
// copies it to the terminal's device.

#include <array>
#include <cstdint>
#include <string_view>

#include "console/cell_rows.h"
#include "platform/terminal.h"

namespace duvor {

class Screen {
 public:
  Screen();

  /// Writes one byte at the cursor in the current attribute. 13 goes to the
  /// window's first column, 10 one row down, 8 one column left (never past the
  /// window's first column), 7 rings the bell; every other byte is shown as
  /// its glyph and moves the cursor right, to the next row after the window's
  /// last column. Below the window's last row the window scrolls up one row.
  void Put(uint8_t byte);
  void Write(std::string_view bytes);

  /// Fills the window with spaces in the current attribute; cursor to its
  /// top-left corner.
  void ClearWindow();

  /// Sets the window to columns left..right, rows top..bottom (counted from
  /// 1, inclusive) and puts the cursor in its top-left corner.
  void SetWindow(int left, int top, int right, int bottom);

  uint8_t attribute() const { return attribute_; }
  void set_attribute(uint8_t attribute) { attribute_ = attribute; }
  /// Sets the foreground (0-15), keeps the background, clears the blink bit.
  void SetForeground(int colour);

  /// Cursor position on the whole screen, counted from 0.
  int cursor_column() const { return cursor_column_; }
  int cursor_row() const { return cursor_row_; }

  const Cell& At(int row, int column) const { return rows_.Row(row)[column]; }

  /// The bells rung since the last call.
  int TakeBells();

  /// A scroll of one window, `count` rows up, with new rows blank in
  /// `attribute`.
  struct Scroll {
    int left = 0, top = 0, right = 0, bottom = 0;
    int count = 0;  // 0: none
    uint8_t attribute = 0;
  };
  /// What changed since the last call, for the one copy of the screen that
  /// keeps up with it: the scroll of one window first, if the screen was
  /// scrolled (the rows it moved then differ from that copy only where
  /// they differed before they moved), and bit r of `rows` for each row r
  /// whose cells may differ after it. Both are cleared.
  struct Changes {
    Scroll scroll;
    uint32_t rows = 0;
  };
  Changes TakeChanges();

  /// Row `row` (from 0) as its glyph bytes, for tests and diagnostics.
  std::string_view RowText(int row) const;

 private:
  void LineFeed();
  void ScrollWindow();
  void MarkRows(int top, int bottom);

  Cell* Row(int row) { return rows_.Row(row); }

  CellRows rows_;
  mutable std::array<char, kScreenColumns> row_text_;
  uint8_t attribute_ = kLightGreyOnBlack;
  int left_ = 0, top_ = 0, right_ = kScreenColumns - 1, bottom_ = kScreenRows - 1;
  int cursor_column_ = 0, cursor_row_ = 0;
  int bells_ = 0;
  Changes changes_{{}, (1u << kScreenRows) - 1};
};

}  // namespace duvor
