#pragma once
// The Win32 console as the program's terminal. The console holds cells with
// attributes, so it is a cell device: changed cells are written with
// WriteConsoleOutputW and the cursor placed with SetConsoleCursorPosition,
// relative to the console's window. Key events become the bytes a terminal
// would send for them. Ctrl-Break arrives as a console control event and is
// the break key; Ctrl-C is an ordinary key; closing the console ends the
// program with status 255.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/terminal.h"

namespace duvor {

class Win32Terminal : public Terminal, public CellDevice {
 public:
  /// Takes the console; nullptr when the process has none.
  static std::unique_ptr<Win32Terminal> Open();
  ~Win32Terminal() override;

  /// Gives the console back as it was. Harmless when done already.
  static void Restore();

  ScreenOutput Output() override { return static_cast<CellDevice*>(this); }
  void Clear() override;
  void WriteCells(int row, int column, const Cell* cells, int count) override;
  void PlaceCursor(int row, int column) override;
  void Bell() override;

  ReadStatus Read(int timeout_ms, std::string* bytes) override;
  TerminalSize Size() override;
  bool TakeBreak() override;
  bool TakeResize() override;
  void DiscardInput() override;

 private:
  Win32Terminal() = default;
};

/// The bytes a terminal sends for a key without a character (arrows,
/// function keys), by its virtual-key code; empty when there are none.
std::string SequenceOfVirtualKey(unsigned short virtual_key);

/// A screen cell as the console holds it: the Unicode glyph of the code page
/// 437 byte, and the PC attribute, which is the console's own. Only the blink
/// bit is dropped (in the console it makes the background bright), as a
/// terminal drops it.
struct ConsoleCell {
  wchar_t glyph;
  unsigned short attribute;
};
ConsoleCell ConsoleCellOf(Cell cell);

}  // namespace duvor
