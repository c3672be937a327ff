#include "platform/win32/win32_terminal.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/process.h"
#include "platform/win32/win32_api.h"
#include "text/code_page_437.h"

namespace duvor {
namespace {

HANDLE g_input = INVALID_HANDLE_VALUE;
HANDLE g_output = INVALID_HANDLE_VALUE;
HANDLE g_wake = nullptr;
DWORD g_input_mode = 0;
DWORD g_output_mode = 0;
WORD g_attribute = 0x07;
volatile LONG g_taken = 0;
volatile LONG g_break = 0;
volatile LONG g_resize = 0;

// The widest run of cells the console layer sends.
constexpr int kMostColumns = 80;

void RestoreConsole() {
  if (InterlockedExchange(&g_taken, 0) == 0) return;
  SetConsoleMode(g_input, g_input_mode);
  SetConsoleMode(g_output, g_output_mode);
  SetConsoleTextAttribute(g_output, g_attribute);
}

BOOL WINAPI OnControl(DWORD event) {
  switch (event) {
    case CTRL_BREAK_EVENT:
      InterlockedExchange(&g_break, 1);
      SetEvent(g_wake);
      return TRUE;
    case CTRL_C_EVENT: return TRUE;  // a key, read as such
    default:  // the console closes, or the session ends: a break by the system
      RestoreConsole();
      ::ExitProcess(255);
  }
}

// The device's rows and columns count from the console window's corner.
COORD WindowOrigin() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(g_output, &info)) return COORD{0, 0};
  return COORD{info.srWindow.Left, info.srWindow.Top};
}

}  // namespace

std::string SequenceOfVirtualKey(unsigned short virtual_key) {
  switch (virtual_key) {
    case VK_UP: return "\x1b[A";
    case VK_DOWN: return "\x1b[B";
    case VK_RIGHT: return "\x1b[C";
    case VK_LEFT: return "\x1b[D";
    case VK_HOME: return "\x1b[H";
    case VK_END: return "\x1b[F";
    case VK_PRIOR: return "\x1b[5~";
    case VK_NEXT: return "\x1b[6~";
    case VK_INSERT: return "\x1b[2~";
    case VK_DELETE: return "\x1b[3~";
    case VK_F1: return "\x1bOP";
    case VK_F2: return "\x1bOQ";
    case VK_F3: return "\x1bOR";
    case VK_F4: return "\x1bOS";
    case VK_F5: return "\x1b[15~";
    case VK_F6: return "\x1b[17~";
    case VK_F7: return "\x1b[18~";
    case VK_F8: return "\x1b[19~";
    case VK_F9: return "\x1b[20~";
    case VK_F10: return "\x1b[21~";
    case VK_F11: return "\x1b[23~";
    case VK_F12: return "\x1b[24~";
    default: return "";
  }
}

ConsoleCell ConsoleCellOf(Cell cell) {
  return ConsoleCell{static_cast<wchar_t>(Cp437ToUnicode(cell.glyph)),
                     static_cast<unsigned short>(cell.attribute & 0x7F)};
}

std::unique_ptr<Win32Terminal> Win32Terminal::Open() {
  g_input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
  g_output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (g_input == INVALID_HANDLE_VALUE || g_output == INVALID_HANDLE_VALUE ||
      !GetConsoleMode(g_input, &g_input_mode) || !GetConsoleMode(g_output, &g_output_mode) ||
      !GetConsoleScreenBufferInfo(g_output, &info)) {
    return nullptr;
  }
  g_attribute = info.wAttributes;
  g_wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Armed before the first change, so that every way out gives it back.
  std::atexit(RestoreConsole);
  SetExitHook(RestoreConsole);
  SetConsoleCtrlHandler(OnControl, TRUE);
  InterlockedExchange(&g_taken, 1);
  // Keys one at a time without echo; Ctrl-C as a key; size changes reported.
  SetConsoleMode(g_input, ENABLE_WINDOW_INPUT);
  return std::unique_ptr<Win32Terminal>(new Win32Terminal());
}

Win32Terminal::~Win32Terminal() { Restore(); }

void Win32Terminal::Restore() { RestoreConsole(); }

// Spaces in light grey on black over the window's rows.
void Win32Terminal::Clear() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(g_output, &info)) return;
  const COORD from{0, info.srWindow.Top};
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) *
                      static_cast<DWORD>(info.srWindow.Bottom - info.srWindow.Top + 1);
  DWORD done = 0;
  FillConsoleOutputCharacterW(g_output, L' ', cells, from, &done);
  FillConsoleOutputAttribute(g_output, kLightGreyOnBlack, cells, from, &done);
}

void Win32Terminal::WriteCells(int row, int column, const Cell* cells, int count) {
  CHAR_INFO line[kMostColumns];
  count = std::min(count, kMostColumns);
  for (int i = 0; i < count; ++i) {
    const ConsoleCell cell = ConsoleCellOf(cells[i]);
    line[i].Char.UnicodeChar = cell.glyph;
    line[i].Attributes = cell.attribute;
  }
  const COORD origin = WindowOrigin();
  const auto left = static_cast<SHORT>(origin.X + column);
  const auto top = static_cast<SHORT>(origin.Y + row);
  SMALL_RECT region{left, top, static_cast<SHORT>(left + count - 1), top};
  WriteConsoleOutputW(g_output, line, COORD{static_cast<SHORT>(count), 1}, COORD{0, 0}, &region);
}

void Win32Terminal::PlaceCursor(int row, int column) {
  const COORD origin = WindowOrigin();
  SetConsoleCursorPosition(
      g_output, COORD{static_cast<SHORT>(origin.X + column), static_cast<SHORT>(origin.Y + row)});
}

void Win32Terminal::Bell() { MessageBeep(MB_OK); }

ReadStatus Win32Terminal::Read(int timeout_ms, std::string* bytes) {
  HANDLE waits[2] = {g_input, g_wake};
  const DWORD ready = WaitForMultipleObjects(
      2, waits, FALSE, timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms));
  if (ready == WAIT_TIMEOUT) return ReadStatus::kTimeout;
  if (ready == WAIT_OBJECT_0 + 1) {
    ResetEvent(g_wake);
    return ReadStatus::kEvent;
  }
  if (ready != WAIT_OBJECT_0) return ReadStatus::kClosed;
  INPUT_RECORD records[32];
  DWORD count = 0;
  if (!ReadConsoleInputW(g_input, records, 32, &count)) return ReadStatus::kClosed;
  for (DWORD i = 0; i < count; ++i) {
    if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) {
      InterlockedExchange(&g_resize, 1);
      continue;
    }
    if (records[i].EventType != KEY_EVENT || !records[i].Event.KeyEvent.bKeyDown) continue;
    const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
    std::string sequence;
    if (key.uChar.UnicodeChar != 0) {
      AppendUtf8(key.uChar.UnicodeChar, sequence);
    } else {
      sequence = SequenceOfVirtualKey(key.wVirtualKeyCode);
    }
    for (WORD repeat = 0; repeat < std::max<WORD>(key.wRepeatCount, 1); ++repeat)
      bytes->append(sequence);
  }
  return bytes->empty() ? ReadStatus::kEvent : ReadStatus::kData;
}

TerminalSize Win32Terminal::Size() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(g_output, &info)) return TerminalSize{};
  return TerminalSize{info.srWindow.Right - info.srWindow.Left + 1,
                      info.srWindow.Bottom - info.srWindow.Top + 1};
}

bool Win32Terminal::TakeBreak() { return InterlockedExchange(&g_break, 0) != 0; }

bool Win32Terminal::TakeResize() { return InterlockedExchange(&g_resize, 0) != 0; }

void Win32Terminal::DiscardInput() { FlushConsoleInputBuffer(g_input); }

}  // namespace duvor
