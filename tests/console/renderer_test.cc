#include "console/renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

namespace duvor {
namespace {

constexpr char kFirstFrameStart[] = "\x1b[0;37;40m\x1b[H\x1b[2J";

// A renderer as the console drives it, through a mirror; Frame returns the
// bytes one update sent.
class Frames : private EscapeSequenceSink {
 public:
  std::string Frame(Screen& screen, TerminalSize size) {
    mirror_.Update(screen, size, renderer_);
    return std::exchange(sent_, std::string());
  }
  void Invalidate() { mirror_.Invalidate(); }

 private:
  void Write(std::string_view bytes) override { sent_.append(bytes); }

  ScreenMirror mirror_;
  Renderer renderer_{*this, mirror_};
  std::string sent_;
};

TEST(Renderer, TheFirstFrameClearsAndDrawsOnlyWhatDiffersFromBlank) {
  Screen screen;
  screen.Write("ab");
  Frames renderer;
  EXPECT_EQ(renderer.Frame(screen, {}), std::string(kFirstFrameStart) + "ab");
  EXPECT_EQ(renderer.Frame(screen, {}), "");  // nothing changed, nothing sent
}

TEST(Renderer, ATypedCharacterIsItsGlyphAlone) {
  Screen screen;
  Frames renderer;
  renderer.Frame(screen, {});
  screen.Put('x');
  EXPECT_EQ(renderer.Frame(screen, {}), "x");
  screen.Put(0xC4);
  EXPECT_EQ(renderer.Frame(screen, {}), "─");
  screen.Write("\b \b");  // Backspace's erase: back, blank, back
  EXPECT_EQ(renderer.Frame(screen, {}), "\x1b[1;2H \x1b[1;2H");
}

TEST(Renderer, ColoursAreSentOnChangeAndOnlyTheHalfThatChanged) {
  Screen screen;
  Frames renderer;
  renderer.Frame(screen, {});
  screen.SetForeground(10);
  screen.Put('a');
  screen.SetForeground(2);
  screen.Put('b');
  screen.Put('c');
  screen.set_attribute(0x12);  // green on blue
  screen.Put('d');
  EXPECT_EQ(renderer.Frame(screen, {}), "\x1b[92ma\x1b[32mbc\x1b[44md");
  EXPECT_EQ(Renderer::SgrOf(0x4E), "93;41");  // yellow on red
  EXPECT_EQ(Renderer::SgrOf(0x71), "34;47");
}

TEST(Renderer, CellsArePlacedAndTheCursorLeftWhereTheScreensIs) {
  Screen screen;
  Frames renderer;
  renderer.Frame(screen, {});
  screen.SetWindow(1, 3, 80, 25);
  screen.Write(std::string("\x01\0z", 3));
  screen.Put(7);
  EXPECT_EQ(renderer.Frame(screen, {}), "\x1b[3H☺ z\a");  // byte 0 shows as a blank
}

TEST(Renderer, AShortGapIsSentAgainRatherThanJumpedOver) {
  Screen screen;
  screen.Write("ab   c" + std::string(6, ' ') + "d");
  Frames renderer;
  EXPECT_EQ(renderer.Frame(screen, {}), "\x1b[0;37;40m\x1b[H\x1b[2Jab   c\x1b[1;13Hd");
  // A gap in another colour than the terminal's current one is jumped over.
  screen.SetWindow(1, 2, 80, 25);
  screen.SetForeground(2);
  screen.Write("x");
  screen.SetForeground(7);
  screen.Write("  ");
  screen.SetForeground(2);
  screen.Write("y");
  EXPECT_EQ(renderer.Frame(screen, {}), "\x1b[2H\x1b[32mx\x1b[2;4Hy");
}

TEST(Renderer, ASmallTerminalShowsTheCursorsRowAndTheLeftColumns) {
  Screen screen;
  screen.Write("top");
  screen.SetWindow(1, 25, 80, 25);
  screen.Write(std::string(59, 'b') + "X");
  Frames renderer;
  const std::string frame = renderer.Frame(screen, TerminalSize{40, 24});
  // Rows 2-25 in view: "top" out of sight, the last row on terminal row 24.
  EXPECT_EQ(frame.find("top"), std::string::npos);
  EXPECT_NE(frame.find("\x1b[24H" + std::string(40, 'b')), std::string::npos);
  EXPECT_EQ(frame.find('X'), std::string::npos);  // column 80 is beyond 40
  EXPECT_EQ(frame.substr(frame.size() - 8), "\x1b[24;40H");
}

TEST(Renderer, InvalidateOrANewSizeRepaintsEverything) {
  Screen screen;
  screen.Write("abc");
  Frames renderer;
  renderer.Frame(screen, {});
  renderer.Invalidate();
  EXPECT_EQ(renderer.Frame(screen, {}), std::string(kFirstFrameStart) + "abc");
  EXPECT_EQ(renderer.Frame(screen, TerminalSize{100, 50}), std::string(kFirstFrameStart) + "abc");
}

// A window as wide as the terminal scrolls by line feeds, within a scroll
// region unless it is the whole terminal; a narrower window, or one with a
// background that a terminal might not blank its new rows in, is sent as
// cells.
TEST(Renderer, AWindowAsWideAsTheTerminalScrollsAsItsLines) {
  const struct {
    const char* what;
    int top;  // the window's first row, from 1
    int right;
    uint8_t attribute;
    TerminalSize size;
    const char* scroll;  // the bytes of the scroll, or "" for none
  } cases[] = {
      // The cursor is on the last row already: the line feed alone.
      {"the whole screen", 1, 80, kLightGreyOnBlack, {80, 25}, "\n\x1b[24Hnew"},
      {"rows 3-25", 3, 80, kLightGreyOnBlack, {80, 25}, "\x1b[3;25r\x1b[25H\n\x1b[r"},
      {"a taller terminal", 1, 80, kLightGreyOnBlack, {80, 30}, "\x1b[1;25r\x1b[25H\n\x1b[r"},
      {"a narrower window", 1, 60, kLightGreyOnBlack, {80, 25}, ""},
      {"a blue background", 1, 80, 0x17, {80, 25}, ""},
  };
  for (const auto& c : cases) {
    Screen screen;
    screen.set_attribute(c.attribute);
    screen.SetWindow(1, c.top, c.right, 25);
    for (int row = c.top; row <= 25; ++row) screen.Write("line " + std::to_string(row) + "\r\n");
    Frames renderer;
    renderer.Frame(screen, c.size);
    screen.Write("new\r\n");
    const std::string frame = renderer.Frame(screen, c.size);
    if (*c.scroll != '\0') {
      EXPECT_NE(frame.find(c.scroll), std::string::npos) << c.what << ": " << frame;
      EXPECT_NE(frame.find("new"), std::string::npos) << c.what;
      EXPECT_LT(frame.size(), 40u) << c.what << ": only the scroll and the new line";
    } else {
      EXPECT_EQ(frame.find('\n'), std::string::npos) << c.what;
      EXPECT_GT(frame.size(), 100u) << c.what << ": every row sent again";
    }
  }
}

}  // namespace
}  // namespace duvor
