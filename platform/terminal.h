#pragma once
// The terminal as the console sees it: bytes in, its size, the events that
// arrive while the program waits (the break key, a resize), and the way the
// screen reaches it. That way is one of two kinds, and the platform says
// which its terminal has:
// - a terminal that reads escape sequences (a POSIX terminal) takes bytes
//   through an EscapeSequenceSink; the console's renderer, a CellDevice over
//   that sink, makes them;
// - a device that holds cells (the Win32 console, PC text memory) is a
//   CellDevice itself: it is told which cells changed, where the cursor
//   stands and when to ring the bell, and never sees an escape sequence.
// Either way the console keeps one shadow of what the device shows and tells
// its one CellDevice only what changed.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace duvor {

/// Attribute bits: foreground 0-15 in the low nibble, background 0-7 above
/// it, blink in the top bit.
inline constexpr uint8_t kLightGreyOnBlack = 0x07;

/// One character cell: a code page 437 byte and a PC attribute, in the order
/// PC text memory holds them.
struct Cell {
  uint8_t glyph = ' ';
  uint8_t attribute = kLightGreyOnBlack;
  friend bool operator==(Cell, Cell) = default;
};

struct TerminalSize {
  int columns = 80;
  int rows = 25;
  friend bool operator==(TerminalSize, TerminalSize) = default;
};

/// Output to a terminal that reads escape sequences: cursor positioning, SGR
/// colours, UTF-8 glyphs, BEL.
class EscapeSequenceSink {
 public:
  virtual ~EscapeSequenceSink() = default;
  virtual void Write(std::string_view bytes) = 0;
};

/// Output to a device that holds cells. Rows and columns count from 0 at the
/// top-left corner of what the device shows; nothing outside its size is
/// sent. On DOS this is a few lines: Clear fills text memory with 0x0720,
/// WriteCells copies the cells to B800h:(row * 80 + column) * 2,
/// PlaceCursor is the BIOS's set-cursor call, Bell writes byte 7 through it.
class CellDevice {
 public:
  virtual ~CellDevice() = default;
  /// Blanks every cell (a space, light grey on black) before a full repaint.
  virtual void Clear() = 0;
  /// Shows `count` (at least 1) cells from `cells` in row `row`, from
  /// column `column` on; a run never goes past the end of its row.
  virtual void WriteCells(int row, int column, const Cell* cells, int count) = 0;
  /// Where the cursor stands; said at the end of every update.
  virtual void PlaceCursor(int row, int column) = 0;
  /// A short beep (the byte 7); the cursor stays.
  virtual void Bell() = 0;
  /// Moves the cells of rows top..bottom, columns left..right, up by `count`
  /// rows (fewer than the rows there are), and fills the rows it leaves with
  /// spaces in `attribute`, as a window scroll does. False, with nothing
  /// changed, on a device that cannot; then the cells are sent instead.
  virtual bool ScrollUp(int /*top*/, int /*bottom*/, int /*left*/, int /*right*/, int /*count*/,
                        uint8_t /*attribute*/) {
    return false;
  }
  /// The console's start-up colour: the attribute of the cell under the
  /// cursor when the device was taken, blink bit cleared. A device that
  /// cannot tell says light grey on black.
  virtual uint8_t StartupAttribute() { return kLightGreyOnBlack; }
};

/// How the screen reaches a terminal; the pointer lives as long as the
/// terminal.
using ScreenOutput = std::variant<EscapeSequenceSink*, CellDevice*>;

enum class ReadStatus {
  kData,     // bytes arrived
  kTimeout,  // none within the time given
  kEvent,    // woken by an event (break key, resize): look at the Take* calls
  kClosed,   // the terminal has gone (hung up)
};

class Terminal {
 public:
  virtual ~Terminal() = default;

  /// The terminal's kind of output, the same on every call.
  virtual ScreenOutput Output() = 0;

  /// Waits for input up to `timeout_ms` (-1: as long as it takes) and
  /// appends what arrived to *bytes. Blocks without using the processor.
  virtual ReadStatus Read(int timeout_ms, std::string* bytes) = 0;

  /// True when Read gives keys as a PC's BIOS does: code page 437 bytes, a
  /// key without a character as 0 and its scan code, both in one read. Else
  /// Read gives what a terminal sends (escape sequences, UTF-8), which the
  /// console decodes.
  virtual bool ReadsPcKeys() { return false; }

  virtual TerminalSize Size() = 0;

  /// True once after each press of the break key.
  virtual bool TakeBreak() = 0;
  /// True once after the terminal changed its size or must be repainted
  /// (taken back after a stop).
  virtual bool TakeResize() = 0;

  /// Drops keys typed ahead and not yet read.
  virtual void DiscardInput() = 0;
};

}  // namespace duvor
