#pragma once
// The Win32 console as the program's terminal. What the console layer sends
// (cursor positioning, SGR colours, clear, BEL, UTF-8 glyphs) is applied
// through the console API, so the console holds real cells with attributes;
// key events become the bytes a terminal would send for them. Ctrl-Break
// arrives as a console control event and is the break key; Ctrl-C is an
// ordinary key; closing the console ends the program with status 255.

#include <memory>
#include <string>

#include "platform/terminal.h"

namespace duvor {

class Win32Terminal : public Terminal {
 public:
  /// Takes the console; nullptr when the process has none.
  static std::unique_ptr<Win32Terminal> Open();
  ~Win32Terminal() override;

  /// Gives the console back as it was. Harmless when done already.
  static void Restore();

  void Write(std::string_view bytes) override;
  ReadStatus Read(int timeout_ms, std::string* bytes) override;
  TerminalSize Size() override;
  bool TakeBreak() override;
  bool TakeResize() override;
  void DiscardInput() override;

 private:
  Win32Terminal() = default;
  void Apply(char final, const std::string& parameters);
  void Flush();

  std::string pending_escape_;  // an escape sequence not yet complete
  std::string text_;            // UTF-8 text not yet written
};

/// The bytes a terminal sends for a key without a character (arrows,
/// function keys), by its virtual-key code; empty when there are none.
std::string SequenceOfVirtualKey(unsigned short virtual_key);

/// The PC attribute an SGR parameter list sets, starting from `attribute`.
unsigned short AttributeAfterSgr(unsigned short attribute, const std::string& parameters);

}  // namespace duvor
