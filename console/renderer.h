#pragma once
// The cell device of a terminal that reads escape sequences: the changes a
// ScreenMirror finds become the bytes that bring the terminal up to date
// (cursor positioning, SGR colours, UTF-8 glyphs of code page 437, BEL,
// and a window as wide as the terminal scrolled as the terminal scrolls
// its lines). Cells that did not change are never sent again.

#include <string>

#include "console/screen.h"
#include "console/screen_mirror.h"
#include "platform/terminal.h"

namespace duvor {

class Renderer : public CellDevice {
 public:
  /// Sends to `out` what `mirror`, the one mirror that drives this renderer,
  /// finds changed; what the mirror says the terminal shows and its size
  /// choose the shortest bytes. An update's bytes go out in one write, with
  /// its closing cursor placement; an update with nothing to change sends
  /// nothing.
  Renderer(EscapeSequenceSink& out, const ScreenMirror& mirror) : sink_(out), mirror_(mirror) {}
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  /// SGR parameters of an attribute, "37;40" for light grey on black.
  static std::string SgrOf(uint8_t attribute);

 private:
  // The mirror's changes, as bytes appended to out_.
  void Clear() override;
  void WriteCells(int row, int column, const Cell* cells, int count) override;
  void PlaceCursor(int row, int column) override;
  void Bell() override;
  bool ScrollUp(int top, int bottom, int left, int right, int count, uint8_t attribute) override;

  // The terminal's columns that show the screen.
  int Columns() const;
  void MoveTo(int row, int column);
  void SetAttribute(uint8_t attribute);

  EscapeSequenceSink& sink_;
  const ScreenMirror& mirror_;
  std::string out_;
  uint8_t terminal_attribute_ = kLightGreyOnBlack;
  int terminal_row_ = -1, terminal_column_ = -1;  // -1: not known
};

}  // namespace duvor
