// ColourPrint on the screen model and the renderer: any text keeps the cursor
// inside the window, never shows a backquote, and becomes valid UTF-8 on the
// terminal.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "tests/support/fake_terminal.h"

using namespace duvor;  // NOLINT: a fuzz target of one function

namespace {

bool ValidUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80         ? 1
                          : (lead >> 5) == 6  ? 2
                          : (lead >> 4) == 14 ? 3
                          : (lead >> 3) == 30 ? 4
                                              : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 2000));
  testing::FakeTerminal terminal;
  terminal.size =
      TerminalSize{80, text.empty() ? 25 : 10 + static_cast<unsigned char>(text[0]) % 16};
  Console console(terminal, testing::LeaveAtProgramEnd);
  console.SetWindow(1, 3, 80, 25);
  for (size_t at = 0; at < text.size(); at += 255) console.ColourPrint(text.substr(at, 255));
  const Screen& screen = console.screen();
  if (screen.cursor_row() < 2 || screen.cursor_row() > 24 || screen.cursor_column() > 79)
    std::abort();
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      if (screen.At(row, column).glyph == '`') std::abort();
    }
  }
  if (!ValidUtf8(terminal.output)) std::abort();
  return 0;
}
