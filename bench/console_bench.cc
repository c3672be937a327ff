// Bytes the console sends to the terminal: the first full menu, and each
// character typed into the line editor. Prints figures; asserts nothing.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "console/line_editor.h"
#include "console/main_menu.h"
#include "tests/support/fake_terminal.h"

namespace {

class NoActions : public duvor::MenuActions {
 public:
  bool ConfigurationExists() override { return false; }
  void Run(char) override {}
};

// Notes how much had been written each time the console asked for a key.
class MeteredTerminal : public duvor::testing::FakeTerminal {
 public:
  duvor::ReadStatus Read(int timeout_ms, std::string* bytes) override {
    written_at_read.push_back(output.size());
    return FakeTerminal::Read(timeout_ms, bytes);
  }
  std::vector<size_t> written_at_read;
};

}  // namespace

int main() {
  {
    duvor::testing::FakeTerminal terminal;
    duvor::Console console(terminal, duvor::testing::LeaveAtProgramEnd);
    NoActions actions;
    try {
      duvor::RunMainMenu(console, actions);
    } catch (const duvor::testing::ScriptEnded&) {
      // The menu waits for its first key: all written so far is the menu.
    }
    std::printf("first full menu: %zu bytes (aim: at most 1500)\n", terminal.output.size());
  }
  {
    MeteredTerminal terminal;
    const std::string typed = "C:\\VA\\TXT\\DOORFREQ.TXT";
    for (const char c : typed) terminal.Type(std::string(1, c));
    terminal.Type("\b");
    terminal.Type("\r");
    duvor::Console console(terminal, duvor::testing::LeaveAtProgramEnd);
    console.ColourPrint("`0Filename:`7 ");
    duvor::EditLine(console, "", 4, 68);
    terminal.written_at_read.push_back(terminal.output.size());
    // Read k happens before key k; key k's bytes lie between reads k and k+1.
    const auto& at = terminal.written_at_read;
    size_t most = 0;
    for (size_t key = 0; key < typed.size(); ++key) most = std::max(most, at[key + 1] - at[key]);
    const size_t all = at[typed.size()] - at[0];
    std::printf(
        "one typed character in the line editor: at most %zu bytes, %.2f on average "
        "over %zu characters (aim: at most 16)\n",
        most, static_cast<double>(all) / static_cast<double>(typed.size()), typed.size());
    std::printf("one Backspace: %zu bytes\n", at[typed.size() + 1] - at[typed.size()]);
  }
  return 0;
}
