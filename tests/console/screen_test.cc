/*
 * Pins down how the in-memory text screen treats its window, cursor, control bytes and colours.
 * Each test writes to a fresh screen and reads back cells, rows or the cursor. SetWindow takes
 * left, top, right and bottom counted from 1, while rows, cells and cursor positions are read from
 * 0 and relative to the whole screen, not the window.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <string>

namespace duvor {
namespace {

std::string Row(const Screen& screen, int row) { return std::string(screen.RowText(row)); }
std::string Trimmed(const Screen& screen, int row) {
  std::string text = Row(screen, row);
  // A blank row gives npos, which wraps to 0 when 1 is added, so it trims to an empty string.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(Screen, WritesAtTheCursorAndWrapsAfterTheWindowsLastColumn) {
  Screen screen;
  // Ten columns wide, indexes 10 to 19: of the 12 characters two wrap to the next row, leaving the
  // cursor at 10 + 2 = 12.
  screen.SetWindow(11, 3, 20, 25);
  screen.Write("0123456789AB");
  EXPECT_EQ(Row(screen, 2).substr(10, 10), "0123456789");
  EXPECT_EQ(Row(screen, 3).substr(10, 2), "AB");
  EXPECT_EQ(screen.cursor_row(), 3);
  EXPECT_EQ(screen.cursor_column(), 12);
}

TEST(Screen, AFullWidthLineAndALineBreakLeaveAnEmptyRow) {
  Screen screen;
  // The 80th x already moves the cursor to row 1, so the line break after it goes on to row 2.
  screen.Write(std::string(80, 'x') + "\r\n" + "next");
  EXPECT_EQ(Trimmed(screen, 0), std::string(80, 'x'));
  EXPECT_EQ(Trimmed(screen, 1), "");
  EXPECT_EQ(Trimmed(screen, 2), "next");
}

TEST(Screen, ScrollsOnlyTheWindowWithABlankRowInTheCurrentColour) {
  Screen screen;
  screen.Write("title");
  screen.SetWindow(1, 3, 80, 25);
  for (int line = 0; line < 23; ++line) screen.Write("line " + std::to_string(line) + "\r\n");
  // 23 line breaks in a 23-row window: one scroll.
  EXPECT_EQ(Trimmed(screen, 0), "title");
  EXPECT_EQ(Trimmed(screen, 2), "line 1");
  EXPECT_EQ(Trimmed(screen, 23), "line 22");
  // Set before the scroll, so that the new bottom row can be told from one blanked in the default
  // colour.
  screen.set_attribute(0x1E);
  screen.Write(std::string(80, '.'));  // fills the last row and scrolls again
  EXPECT_EQ(Trimmed(screen, 2), "line 2");
  EXPECT_EQ(screen.At(24, 0), (Cell{' ', 0x1E}));
  EXPECT_EQ(screen.cursor_row(), 24);
  EXPECT_EQ(screen.cursor_column(), 0);
}

TEST(Screen, BackspaceStopsAtTheWindowsFirstColumnAndNeverGoesUp) {
  Screen screen;
  screen.SetWindow(5, 3, 80, 25);
  // From column 6 two Backspaces reach the window's edge at 4 and the other two do nothing, so X
  // replaces the c.
  screen.Write("ab\r\ncd\b\b\b\bX");
  EXPECT_EQ(Row(screen, 3).substr(4, 2), "Xd");
  EXPECT_EQ(screen.cursor_row(), 3);
  EXPECT_EQ(Row(screen, 2).substr(4, 2), "ab");  // 8 writes nothing
}

TEST(Screen, ControlBytesShowAsGlyphsButBellAndLineControlsDoNot) {
  Screen screen;
  // The explicit length keeps the 0 byte in the string. Four bytes fill cells; the bell takes
  // none, so the fifth cell stays blank.
  screen.Write(std::string("a\0\x1b\x01\a", 5));
  EXPECT_EQ(Row(screen, 0).substr(0, 5), std::string("a\0\x1b\x01 ", 5));
  EXPECT_EQ(screen.cursor_column(), 4);
  EXPECT_EQ(screen.TakeBells(), 1);
  // Taking the bells resets their count, so a second call finds none.
  EXPECT_EQ(screen.TakeBells(), 0);
  screen.Write("\rb\nc");
  EXPECT_EQ(Row(screen, 0)[0], 'b');
  EXPECT_EQ(Row(screen, 1).substr(0, 2), " c");  // LF keeps the column
}

TEST(Screen, ColoursChangeTheForegroundOnlyAndClearingUsesTheCurrentColour) {
  Screen screen;
  screen.set_attribute(0x9C);  // blink, blue background, light red
  screen.SetForeground(2);
  // The low four bits become 2 and the blue background stays, but the blink bit is cleared too:
  // 0x9C becomes 0x12, not 0x92.
  EXPECT_EQ(screen.attribute(), 0x12);
  screen.Write("x");
  screen.ClearWindow();
  EXPECT_EQ(screen.At(0, 0), (Cell{' ', 0x12}));
  EXPECT_EQ(screen.At(24, 79), (Cell{' ', 0x12}));
  EXPECT_EQ(screen.cursor_row(), 0);
}

}  // namespace
}  // namespace duvor
