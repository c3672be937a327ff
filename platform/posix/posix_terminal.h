#pragma once
// The controlling terminal (/dev/tty) in raw mode. Ctrl-\ (the terminal's
// quit key) is the break key; SIGINT, SIGTERM and SIGHUP end the program with
// status 255. The terminal's mode and colours are given back on every way
// out: Restore, the destructor, exit, the fatal stop and those signals.

#include <memory>

#include "platform/terminal.h"

namespace duvor {

class PosixTerminal : public Terminal {
 public:
  /// Takes the terminal; nullptr when the process has none.
  static std::unique_ptr<PosixTerminal> Open();
  ~PosixTerminal() override;

  /// Gives the terminal back as it was (colours reset, the cursor left where
  /// it stands). Harmless when done already.
  static void Restore();

  void Write(std::string_view bytes) override;
  ReadStatus Read(int timeout_ms, std::string* bytes) override;
  TerminalSize Size() override;
  bool TakeBreak() override;
  bool TakeResize() override;
  void DiscardInput() override;

 private:
  PosixTerminal() = default;
};

}  // namespace duvor
