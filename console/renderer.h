#pragma once
// The screen on a terminal that reads escape sequences: the changes a
// ScreenMirror finds become the bytes that bring the terminal up to date
// (cursor positioning, SGR colours, UTF-8 glyphs of code page 437, BEL,
// and a window as wide as the terminal scrolled as the terminal scrolls
// its lines). Cells that did not change are never sent again.

#include <string>

#include "console/screen.h"
#include "console/screen_mirror.h"
#include "platform/terminal.h"

namespace duvor {

class Renderer : private CellDevice {
 public:
  /// The bytes that make a terminal of `size` show `screen`, with the
  /// terminal's cursor left where the screen's cursor is. A terminal with
  /// fewer rows shows the rows around the cursor; one with fewer columns the
  /// left part. The first frame, and the first after Invalidate or a change
  /// of size or of the rows in view, repaints everything.
  std::string Frame(Screen& screen, TerminalSize size);

  /// Forgets what the terminal shows (after a resize, say).
  void Invalidate() { mirror_.Invalidate(); }

  /// SGR parameters of an attribute, "37;40" for light grey on black.
  static std::string SgrOf(uint8_t attribute);

 private:
  // The mirror's changes, as bytes appended to out_.
  void Clear() override;
  void WriteCells(int row, int column, const Cell* cells, int count) override;
  void PlaceCursor(int row, int column) override;
  void Bell() override;
  bool ScrollUp(int top, int bottom, int left, int right, int count, uint8_t attribute) override;

  void MoveTo(int row, int column);
  void SetAttribute(uint8_t attribute);

  ScreenMirror mirror_;
  std::string out_;
  int columns_ = kScreenColumns;  // of the frame being made
  int rows_ = kScreenRows;
  uint8_t terminal_attribute_ = kLightGreyOnBlack;
  int terminal_row_ = -1, terminal_column_ = -1;  // -1: not known
};

}  // namespace duvor
