#pragma once
// The controlling terminal (/dev/tty) in raw mode. Ctrl-\ (the terminal's
// quit key) is the break key; SIGINT, SIGTERM and SIGHUP end the program with
// status 255. The terminal's mode and colours are given back on every way
// out: Restore, the destructor, exit, the fatal stop and every signal that
// ends the process (which then ends as that signal would have ended it). A
// stop (SIGTSTP, SIGTTIN, SIGTTOU) gives the terminal back as well; on
// SIGCONT raw mode is taken again and the screen is repainted, reported as a
// resize. The screen reaches it as escape sequences, written as they come.

#include <memory>

#include "platform/terminal.h"

namespace duvor {

class PosixTerminal : public Terminal, public EscapeSequenceSink {
 public:
  /// Takes the terminal. nullptr when that fails; *error_code is then 0 when
  /// the process has no terminal, otherwise the DOS code of the failure (4
  /// when no file handle is left).
  static std::unique_ptr<PosixTerminal> Open(int* error_code);
  ~PosixTerminal() override;

  /// Gives the terminal back as it was (colours reset, the cursor left where
  /// it stands). Harmless when done already.
  static void Restore();

  ScreenOutput Output() override { return static_cast<EscapeSequenceSink*>(this); }
  void Write(std::string_view bytes) override;
  ReadStatus Read(int timeout_ms, std::string* bytes) override;
  TerminalSize Size() override;
  bool TakeBreak() override;
  /// True once after the terminal changed its size or was taken back after a
  /// stop: either way the whole screen must be drawn again.
  bool TakeResize() override;
  void DiscardInput() override;

 private:
  PosixTerminal() = default;
};

}  // namespace duvor
