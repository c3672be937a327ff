#pragma once
// Mirrors the screen model onto a terminal: keeps a shadow of what the
// terminal shows and produces the bytes that bring it up to date (cursor
// positioning, SGR colours, UTF-8 glyphs of code page 437, BEL). Cells that
// did not change are never sent again.

#include <array>
#include <string>

#include "console/screen.h"
#include "platform/terminal.h"

namespace duvor {

class Renderer {
 public:
  /// The bytes that make a terminal of `size` show `screen`, with the
  /// terminal's cursor left where the screen's cursor is. A terminal with
  /// fewer rows shows the rows around the cursor; one with fewer columns the
  /// left part. The first frame, and the first after Invalidate or a change
  /// of size or of the rows in view, repaints everything.
  std::string Frame(Screen& screen, TerminalSize size);

  /// Forgets what the terminal shows (after a resize, say).
  void Invalidate() { valid_ = false; }

  /// SGR parameters of an attribute, "37;40" for light grey on black.
  static std::string SgrOf(uint8_t attribute);

 private:
  void MoveTo(std::string& out, int row, int column);
  void SetAttribute(std::string& out, uint8_t attribute);

  std::array<Cell, kScreenColumns * kScreenRows> shown_{};
  bool valid_ = false;
  TerminalSize size_;
  int view_top_ = 0;
  uint8_t terminal_attribute_ = kLightGreyOnBlack;
  int terminal_row_ = -1, terminal_column_ = -1;  // -1: not known
};

}  // namespace duvor
