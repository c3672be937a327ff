#include "platform/dos/dos_terminal.h"

#include <cstddef>

#include "platform/dos/dos_call.h"
#include "platform/dos/interrupts.h"
#include "platform/dos/runtime.h"

namespace duvor::dos {
namespace {

// The BIOS data area: the video mode's layout and the timer's ticks.
constexpr uint16_t kBiosData = 0x40;
constexpr uint16_t kVideoMode = 0x49, kColumns = 0x4A, kPageStart = 0x4E, kActivePage = 0x62;
constexpr uint16_t kRowsLessOne = 0x84;
constexpr uint8_t kMonochromeText = 7;

uint16_t FarWord(uint16_t segment, uint16_t offset) {
  return static_cast<uint16_t>(FarByte(segment, offset) | FarByte(segment, offset + 1) << 8);
}

uint32_t Ticks() { return BiosTicks(); }

// A BIOS video call (INT 10h); some BIOSes do not keep BP.
void Video(Registers& r) {
  asm volatile(
      "pushl %%ebp\n\t"
      "int $0x10\n\t"
      "popl %%ebp"
      : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx)
      :
      : "memory", "cc");
}

// INT 16h 11h: true when a key waits. 10h takes it: AL its character, AH its
// scan code.
bool KeyWaiting() {
  uint16_t ax = 0x1100;
  bool none;
  asm volatile("int $0x16" : "+a"(ax), "=@ccz"(none) : : "cc");
  return !none;
}

uint16_t TakeKeyWord() {
  uint16_t ax = 0x1000;
  asm volatile("int $0x16" : "+a"(ax) : : "cc");
  return ax;
}

// Lets the processor rest until the next interrupt (the timer's, at most
// 55 ms away, or the keyboard's).
void Idle() { asm volatile("sti\n\thlt"); }

bool IsTextMode(uint8_t mode) { return mode <= 3 || mode == kMonochromeText; }

}  // namespace

void EnsureTextMode() {
  Registers r;
  r.ax = 0x0F00;
  Video(r);
  if (IsTextMode(static_cast<uint8_t>(r.ax & 0x7F))) return;
  r = Registers{};
  r.ax = 0x0003;
  Video(r);
}

DosTerminal::DosTerminal() {
  // A sysop session's stack depth is read from the reserve's paint.
  PaintStack();
  EnsureTextMode();
  const uint8_t mode = FarByte(kBiosData, kVideoMode);
  segment_ = mode == kMonochromeText ? 0xB000 : 0xB800;
  page_start_ = FarWord(kBiosData, kPageStart);
  page_ = FarByte(kBiosData, kActivePage);
  const int columns = FarWord(kBiosData, kColumns);
  const int rows = FarByte(kBiosData, kRowsLessOne) + 1;  // 0 before the EGA: 25 rows
  size_ = TerminalSize{columns > 0 ? columns : 80, rows > 1 ? rows : 25};
  // INT 10h 08h: the character and attribute under the cursor.
  Registers r;
  r.ax = 0x0800;
  r.bx = static_cast<uint16_t>(page_ << 8);
  Video(r);
  startup_attribute_ = static_cast<uint8_t>((r.ax >> 8) & 0x7F);
  TakeConsoleKeys();
}

namespace {

// Moves `words` cells within text memory towards its start: two cells a
// step, then the one left over.
void MoveCells(uint16_t segment, uint16_t from, uint16_t to, uint16_t words) {
  uint16_t pairs = words / 2;
  uint16_t rest = words % 2;
  asm volatile(
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "movw %w[seg], %%ds\n\t"
      "movw %w[seg], %%es\n\t"
      "cld\n\t"
      "rep movsl\n\t"
      "movw %w[rest], %%cx\n\t"
      "rep movsw\n\t"
      "popw %%es\n\t"
      "popw %%ds"
      : "+S"(from), "+D"(to), "+c"(pairs)
      : [seg] "r"(segment), [rest] "r"(rest)
      : "memory");
}

void FillCells(uint16_t segment, uint16_t to, uint16_t words, uint16_t cell) {
  asm volatile(
      "pushw %%es\n\t"
      "movw %w[seg], %%es\n\t"
      "cld\n\t"
      "rep stosw\n\t"
      "popw %%es"
      : "+D"(to), "+c"(words)
      : [seg] "r"(segment), "a"(cell)
      : "memory");
}

}  // namespace

void DosTerminal::Clear() {
  FillCells(segment_, page_start_, static_cast<uint16_t>(size_.columns * size_.rows), 0x0720);
}

// Cell is a byte and its attribute, as text memory holds each cell.
static_assert(sizeof(Cell) == 2 && offsetof(Cell, attribute) == 1);

void DosTerminal::WriteCells(int row, int column, const Cell* cells, int count) {
  if (row < 0 || row >= size_.rows || column < 0 || column >= size_.columns) return;
  if (count > size_.columns - column) count = size_.columns - column;
  if (count <= 0) return;
  const auto at = static_cast<uint16_t>(page_start_ + (row * size_.columns + column) * 2);
  CopyToFar(cells, segment_, at, static_cast<uint16_t>(count * 2));
}

// Within text memory: one move for a window as wide as the screen, a move
// per row for a narrower one, then the new rows blank.
bool DosTerminal::ScrollUp(int top, int bottom, int left, int right, int count, uint8_t attribute) {
  if (top < 0 || bottom >= size_.rows || top > bottom || left < 0 || right >= size_.columns ||
      left > right || count < 1 || count > bottom - top) {
    return false;
  }
  const auto width = static_cast<uint16_t>(right - left + 1);
  const auto stride = static_cast<uint16_t>(size_.columns * 2);
  auto at = [&](int row) { return static_cast<uint16_t>(page_start_ + row * stride + left * 2); };
  const int kept = bottom - top + 1 - count;
  if (width == size_.columns) {
    MoveCells(segment_, at(top + count), at(top), static_cast<uint16_t>(kept * width));
  } else {
    for (int row = top; row < top + kept; ++row)
      MoveCells(segment_, at(row + count), at(row), width);
  }
  const auto blank = static_cast<uint16_t>(attribute << 8 | ' ');
  for (int row = top + kept; row <= bottom; ++row) FillCells(segment_, at(row), width, blank);
  return true;
}

void DosTerminal::PlaceCursor(int row, int column) {
  Registers r;
  r.ax = 0x0200;
  r.bx = static_cast<uint16_t>(page_ << 8);
  r.dx = static_cast<uint16_t>(row << 8 | column);
  Video(r);
}

// INT 10h 0Eh with byte 7 sounds the beep and leaves the cursor.
void DosTerminal::Bell() {
  Registers r;
  r.ax = 0x0E07;
  r.bx = static_cast<uint16_t>(page_ << 8);
  Video(r);
}

ReadStatus DosTerminal::Read(int timeout_ms, std::string* bytes) {
  const uint32_t start = Ticks();
  // 18.2 ticks a second, rounded up.
  const uint32_t wait = timeout_ms < 0 ? 0 : (static_cast<uint32_t>(timeout_ms) * 91 + 4999) / 5000;
  for (;;) {
    if (BreakPending()) return ReadStatus::kEvent;
    while (KeyWaiting()) {
      const uint16_t key = TakeKeyWord();
      const auto character = static_cast<uint8_t>(key);
      const auto scan = static_cast<uint8_t>(key >> 8);
      if (key == 0) {  // what the BIOS puts in the buffer for Ctrl-Break
        SetBreakPending();
        return ReadStatus::kEvent;
      }
      // The grey keys of an enhanced keyboard come with E0h for character.
      if (character == 0 || (character == 0xE0 && scan != 0)) {
        bytes->push_back(0);
        bytes->push_back(static_cast<char>(scan));
      } else {
        bytes->push_back(static_cast<char>(character));
      }
      return ReadStatus::kData;
    }
    if (timeout_ms >= 0) {
      uint32_t now = Ticks();
      if (now < start) now += kTicksPerDay;  // midnight passed
      if (now - start >= wait) return ReadStatus::kTimeout;
    }
    Idle();
  }
}

bool DosTerminal::TakeBreak() { return TakeBreakPending(); }

void DosTerminal::DiscardInput() {
  while (KeyWaiting()) TakeKeyWord();
}

}  // namespace duvor::dos
