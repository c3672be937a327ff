#pragma once
// The sysop's console: colour-coded output, key reading without echo, the
// yes/no question and the break key, on the screen model and a terminal.
// The screen reaches the terminal through one screen mirror and one cell
// device: the terminal's own, or a renderer of escape sequences over its
// output. Keys are decoded from what a terminal sends, or taken as a PC
// gives them.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "console/key_decoder.h"
#include "console/renderer.h"
#include "console/screen.h"
#include "console/screen_mirror.h"
#include "platform/terminal.h"

namespace duvor {

/// How long the rest of an escape sequence may take to arrive after ESC.
inline constexpr int kEscapeWaitMilliseconds = 50;

/// What the console calls to end the program (the break key, a terminal
/// hung up) with a status; must not return.
using EndCall = void (*)(int status);

class Console {
 public:
  /// `end_call` defaults to ending the process (giving the terminal back).
  explicit Console(Terminal& terminal, EndCall end_call = nullptr);
  // The renderer refers to the console's own mirror.
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  Screen& screen() { return screen_; }

  /// Writes `text`, acting on colour codes: a backquote and a digit set the
  /// foreground ("`0" light green 10, "`1"-"`9" colours 1-9); a backquote and
  /// any other byte vanish, as does a backquote at the end.
  void ColourPrint(std::string_view text);
  /// ColourPrint and a line break.
  void ColourPrintLine(std::string_view text);
  /// The same for a text in parts, joined.
  void ColourPrint(std::initializer_list<std::string_view> parts);
  void ColourPrintLine(std::initializer_list<std::string_view> parts);
  /// Writes bytes as they are, in the current colour.
  void Write(std::string_view text);
  void LineBreak() { Write("\r\n"); }

  /// The next key without echo; a key without a character comes as 0 and
  /// then its scan code.
  uint8_t ReadKey();
  /// True when the key ReadKey returned last was a scan code.
  bool LastKeyWasScanCode() const { return last_was_scan_code_; }

  /// Waits for Y or N (either case; other keys and scan codes are ignored),
  /// echoes the upper-case letter and returns it.
  char AskYesNo();

  void ClearWindow();
  void SetWindow(int left, int top, int right, int bottom);

 private:
  void PutColoured(std::string_view text);
  void Show();
  void CheckBreak();

  Terminal& terminal_;
  EndCall end_call_;
  Screen screen_;
  ScreenMirror mirror_;
  // Made only for a terminal that reads escape sequences.
  std::optional<Renderer> renderer_;
  CellDevice* device_ = nullptr;  // the terminal's own, or renderer_
  bool pc_keys_ = false;
  KeyDecoder decoder_;
  bool last_was_scan_code_ = false;
};

}  // namespace duvor
