/*
 * Runs the line editor against a fake terminal and compares three things: the string returned, the
 * text left on the first screen row and the cursor column. Keys are queued before the editor
 * starts, so each script has to end in an Enter that the editor accepts. Result and screen are
 * checked apart because trailing blanks and bells make them differ.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_terminal.h"

namespace duvor {
namespace {

struct EditCase {
  const char* what;
  std::string initial;
  // Bounds on the result's length in bytes. With a minimum of 4, Enter after "ab" is ignored and
  // editing goes on until "abcd"; a longer initial text is cut to the maximum.
  size_t min, max;
  std::vector<std::string> keys;
  std::string result;
  std::string shown;  // row 1 up to its last non-blank cell
};

std::string ShownRow(const Screen& screen) {
  std::string row(screen.RowText(0));
  // On a blank row find_last_not_of returns npos, and adding 1 wraps it to 0, so the result is an
  // empty string.
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

TEST(EditLine, EditsFromTheEndWithinTheBounds) {
  // One more than the eight characters of the default it erases, so the last Backspace meets an
  // empty line.
  const std::string bs9(9, '\b');
  const EditCase cases[] = {
      {"default and Enter", "C:\\VADV\\", 4, 60, {"\r"}, "C:\\VADV\\", "C:\\VADV\\"},
      {"Backspace beyond empty, short Enter ignored",
       "C:\\VADV\\",
       4,
       60,
       {bs9, "ab", "\r", "cd", "\r"},
       "abcd",
       "abcd"},
      {"DEL erases too", "xy", 1, 10, {"\x7f", "\r"}, "x", "x"},
      {"typing stops at the maximum", "", 4, 4, {"abcde", "\r"}, "abcd", "abcd"},
      {"a default longer than the maximum",
       "C:\\VA\\TXT\\DOORFREQ.TXT",
       4,
       8,
       {"\r"},
       "C:\\VA\\TX",
       "C:\\VA\\TX"},
      {"Ctrl+Enter adds five spaces", "ab", 1, 10, {"\n", "c", "\r"}, "ab     c", "ab     c"},
      {"Ctrl+Enter cut at the maximum", "abcdef", 1, 8, {"\n", "z", "\r"}, "abcdef  ", "abcdef"},
      {"a key without a character adds two bytes",
       "",
       1,
       10,
       {"a\x1b[D", "\r"},
       std::string("a\0\x4B", 3),
       std::string("a\0K", 3)},
      {"Ctrl-C and Esc are bytes too",
       "",
       1,
       10,
       {"\x03", "\x1b", "PAUSE", "\r"},
       "\x03\x1b",
       "\x03\x1b"},
  };
  for (const EditCase& c : cases) {
    testing::FakeTerminal terminal;
    for (const std::string& keys : c.keys) {
      // This entry is a marker, not text to type. It separates Esc from the Enter after it, so
      // that Esc counts as a key of its own.
      if (keys == "PAUSE") {
        terminal.Pause();
      } else {
        terminal.Type(keys);
      }
    }
    Console console(terminal, testing::LeaveAtProgramEnd);
    EXPECT_EQ(EditLine(console, c.initial, c.min, c.max), c.result) << c.what;
    EXPECT_EQ(ShownRow(console.screen()), c.shown) << c.what;
    // The cursor shows what the trimmed row hides: "abcdef" with two added blanks leaves it in
    // column 8.
    EXPECT_EQ(console.screen().cursor_column(), static_cast<int>(c.result.size())) << c.what;
  }
}

TEST(EditLine, ABellStaysInTheResultButTakesNoColumn) {
  testing::FakeTerminal terminal;
  terminal.Type("a\a\b\r");
  Console console(terminal, testing::LeaveAtProgramEnd);
  // The Backspace removes the 7 from the result but blanks the a on screen.
  EXPECT_EQ(EditLine(console, "", 1, 10), "a");
  EXPECT_EQ(ShownRow(console.screen()), "");
  // The bell leaves no cell behind, so the terminal's output is where it can be seen.
  EXPECT_NE(terminal.output.find('\a'), std::string::npos);
}

}  // namespace
}  // namespace duvor
