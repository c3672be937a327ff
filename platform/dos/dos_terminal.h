#pragma once
// The PC's own console as the program's terminal: a cell device on text
// memory (a code page 437 byte, then its attribute, for each cell, row after
// row), the cursor and the bell through the BIOS (INT 10h), keys from the
// BIOS keyboard (INT 16h) as 0 and the scan code for a key without a
// character, and Ctrl-Break through INT 1Bh as the break key.

#include <cstdint>
#include <string>

#include "platform/terminal.h"

namespace duvor::dos {

/// Switches a display that is not in a text mode to 80 x 25 colour text
/// (mode 3); a text mode stays as it is.
void EnsureTextMode();

class DosTerminal : public Terminal, public CellDevice {
 public:
  /// Takes the console: the text mode's layout and the cell under the
  /// cursor are read, the break key (INT 1Bh) and DOS's Ctrl-C check
  /// (INT 23h) come to the console until the program ends.
  DosTerminal();

  ScreenOutput Output() override { return static_cast<CellDevice*>(this); }
  void Clear() override;
  void WriteCells(int row, int column, const Cell* cells, int count) override;
  void PlaceCursor(int row, int column) override;
  void Bell() override;
  bool ScrollUp(int top, int bottom, int left, int right, int count, uint8_t attribute) override;
  uint8_t StartupAttribute() override { return startup_attribute_; }

  ReadStatus Read(int timeout_ms, std::string* bytes) override;
  bool ReadsPcKeys() override { return true; }
  TerminalSize Size() override { return size_; }
  bool TakeBreak() override;
  bool TakeResize() override { return false; }
  void DiscardInput() override;

 private:
  uint16_t segment_ = 0xB800;  // text memory of the page shown
  uint16_t page_start_ = 0;
  uint8_t page_ = 0;
  TerminalSize size_;
  uint8_t startup_attribute_ = kLightGreyOnBlack;
};

}  // namespace duvor::dos
