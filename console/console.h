#pragma once
// The sysop's console: colour-coded output, key reading without echo, the
// yes/no question and the break key, on the screen model and a terminal.
// The screen reaches the terminal as its kind of output asks: as escape
// sequences through the renderer, or as cells through a screen mirror.
// Keys are decoded from what a terminal sends, or taken as a PC gives them.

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

/// Ends the program with a status; must not return.
using EndProgram = void (*)(int status);

class Console {
 public:
  /// `end_program` defaults to ending the process (giving the terminal back).
  explicit Console(Terminal& terminal, EndProgram end_program = nullptr);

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
  void Invalidate();
  void CheckBreak();

  Terminal& terminal_;
  EndProgram end_program_;
  Screen screen_;
  // One of the two ways to the terminal, as Terminal::Output says.
  EscapeSequenceSink* escape_sequences_ = nullptr;
  std::optional<Renderer> renderer_;
  CellDevice* cell_device_ = nullptr;
  bool pc_keys_ = false;
  std::optional<ScreenMirror> mirror_;
  KeyDecoder decoder_;
  bool last_was_scan_code_ = false;
};

}  // namespace duvor
