#include "platform/win32/win32_api.h"

#include "platform/win32/win32_terminal.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/process.h"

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

// ANSI colour order (red first) to PC order (blue first).
constexpr int kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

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
    case CTRL_C_EVENT:
      return TRUE;  // a key, read as such
    default:  // the console closes, or the session ends: a break by the system
      RestoreConsole();
      ::ExitProcess(255);
  }
}

// Decodes UTF-8 into UTF-16; a broken sequence becomes U+FFFD.
std::wstring Wide(std::string_view text) {
  std::wstring wide;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : 4;
    char32_t cp = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (size_t k = 1; k < length && i + k < text.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += length;
    if (cp < 0x10000) {
      wide += static_cast<wchar_t>(cp);
    } else {
      cp -= 0x10000;
      wide += static_cast<wchar_t>(0xD800 + (cp >> 10));
      wide += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
    }
  }
  return wide;
}

void AppendUtf8Of(wchar_t c, std::string& out) {
  const auto cp = static_cast<char32_t>(c);
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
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

unsigned short AttributeAfterSgr(unsigned short attribute, const std::string& parameters) {
  size_t at = 0;
  do {
    const size_t end = parameters.find(';', at);
    const int value = std::atoi(parameters.substr(at, end - at).c_str());
    if (value == 0) {
      attribute = 0x07;
    } else if (value >= 30 && value <= 37) {
      attribute = static_cast<unsigned short>((attribute & 0xF0) | kPcOfAnsi[value - 30]);
    } else if (value >= 90 && value <= 97) {
      attribute = static_cast<unsigned short>((attribute & 0xF0) | 8 | kPcOfAnsi[value - 90]);
    } else if (value >= 40 && value <= 47) {
      attribute = static_cast<unsigned short>((attribute & 0x0F) | (kPcOfAnsi[value - 40] << 4));
    }
    at = end == std::string::npos ? end : end + 1;
  } while (at != std::string::npos);
  return attribute;
}

std::unique_ptr<Win32Terminal> Win32Terminal::Open() {
  g_input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr);
  g_output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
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

void Win32Terminal::Flush() {
  if (text_.empty()) return;
  const std::wstring wide = Wide(text_);
  DWORD wrote = 0;
  WriteConsoleW(g_output, wide.data(), static_cast<DWORD>(wide.size()), &wrote, nullptr);
  text_.clear();
}

void Win32Terminal::Apply(char final, const std::string& parameters) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  GetConsoleScreenBufferInfo(g_output, &info);
  const SHORT top = info.srWindow.Top;
  if (final == 'H') {
    const int row = parameters.empty() ? 1 : std::atoi(parameters.c_str());
    const size_t semicolon = parameters.find(';');
    const int column = semicolon == std::string::npos ? 1 : std::atoi(parameters.c_str() + semicolon + 1);
    SetConsoleCursorPosition(g_output, COORD{static_cast<SHORT>(column - 1), static_cast<SHORT>(top + row - 1)});
  } else if (final == 'J') {
    const SHORT width = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
    const SHORT height = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1);
    const DWORD cells = static_cast<DWORD>(width) * static_cast<DWORD>(height);
    DWORD done = 0;
    FillConsoleOutputCharacterW(g_output, L' ', cells, COORD{0, top}, &done);
    FillConsoleOutputAttribute(g_output, info.wAttributes, cells, COORD{0, top}, &done);
  } else if (final == 'm') {
    SetConsoleTextAttribute(g_output, AttributeAfterSgr(info.wAttributes, parameters));
  }
}

void Win32Terminal::Write(std::string_view bytes) {
  for (const char c : bytes) {
    if (!pending_escape_.empty()) {
      pending_escape_ += c;
      if (pending_escape_.size() > 2 && c >= 0x40 && c <= 0x7E) {
        Apply(c, pending_escape_.substr(2, pending_escape_.size() - 3));
        pending_escape_.clear();
      }
      continue;
    }
    if (c == '\x1b') {
      Flush();
      pending_escape_.assign(1, '\x1b');
    } else if (c == '\a') {
      Flush();
      MessageBeep(MB_OK);
    } else {
      text_ += c;
    }
  }
  Flush();
}

ReadStatus Win32Terminal::Read(int timeout_ms, std::string* bytes) {
  HANDLE waits[2] = {g_input, g_wake};
  const DWORD ready = WaitForMultipleObjects(2, waits, FALSE, timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms));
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
      AppendUtf8Of(key.uChar.UnicodeChar, sequence);
    } else {
      sequence = SequenceOfVirtualKey(key.wVirtualKeyCode);
    }
    for (WORD repeat = 0; repeat < std::max<WORD>(key.wRepeatCount, 1); ++repeat) bytes->append(sequence);
  }
  return bytes->empty() ? ReadStatus::kEvent : ReadStatus::kData;
}

TerminalSize Win32Terminal::Size() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(g_output, &info)) return TerminalSize{};
  return TerminalSize{info.srWindow.Right - info.srWindow.Left + 1, info.srWindow.Bottom - info.srWindow.Top + 1};
}

bool Win32Terminal::TakeBreak() { return InterlockedExchange(&g_break, 0) != 0; }

bool Win32Terminal::TakeResize() { return InterlockedExchange(&g_resize, 0) != 0; }

void Win32Terminal::DiscardInput() { FlushConsoleInputBuffer(g_input); }

}  // namespace duvor
