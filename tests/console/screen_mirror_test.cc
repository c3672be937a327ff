#include "console/screen_mirror.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/recording_cell_device.h"

namespace duvor {
namespace {

using testing::RecordingCellDevice;
using Calls = std::vector<std::string>;

class ScreenMirrorTest : public ::testing::Test {
 protected:
  Calls Update(TerminalSize size = {}) {
    mirror_.Update(screen_, size, device_);
    return device_.TakeCalls();
  }

  Screen screen_;
  ScreenMirror mirror_;
  RecordingCellDevice device_;
};

TEST_F(ScreenMirrorTest, TheFirstUpdateClearsAndSendsOnlyCellsThatAreNotBlank) {
  screen_.Write("ab");
  screen_.SetWindow(1, 3, 80, 25);
  screen_.Write("c  d");
  EXPECT_EQ(Update(), (Calls{"clear", "cells 0,0 ab", "cells 2,0 c", "cells 2,3 d", "cursor 2,4"}));
  EXPECT_EQ(Update(), (Calls{"cursor 2,4"}));  // nothing changed: only where the cursor is
}

TEST_F(ScreenMirrorTest, OnlyChangedCellsAreSentAsRunsWithinTheirRow) {
  screen_.Write("hello world");
  Update();
  const struct {
    const char* what;
    std::function<void(Screen&)> change;
    Calls calls;
  } steps[] = {
      {"the same text again",
       [](Screen& s) {
         s.SetWindow(1, 1, 80, 25);
         s.Write("hello world");
       },
       {"cursor 0,11"}},
      {"two letters apart",
       [](Screen& s) {
         s.SetWindow(1, 1, 80, 25);
         s.Write("jello wOrld");
       },
       {"cells 0,0 j", "cells 0,7 O", "cursor 0,11"}},
      {"neighbours in one run",
       [](Screen& s) {
         s.SetWindow(1, 1, 80, 25);
         s.Write("JELLO");
       },
       {"cells 0,0 JELLO", "cursor 0,5"}},
      {"only the colour",
       [](Screen& s) {
         s.SetWindow(1, 1, 80, 25);
         s.Write("JE");
         s.SetForeground(2);
         s.Write("LL");
         s.SetForeground(7);
       },
       {"cells 0,2 LL", "cursor 0,4"}},
      {"across a row's end",
       [](Screen& s) {
         s.SetWindow(1, 2, 80, 25);
         s.Write(std::string(78, ' ') + "wxyz");
       },
       {"cells 1,78 wx", "cells 2,0 yz", "cursor 2,2"}},
      {"a cursor move alone", [](Screen& s) { s.SetWindow(1, 20, 80, 25); }, {"cursor 19,0"}},
  };
  for (const auto& step : steps) {
    step.change(screen_);
    EXPECT_EQ(Update(), step.calls) << step.what;
  }
  EXPECT_EQ(device_.At(0, 2), (Cell{'L', 0x02}));
  EXPECT_EQ(device_.At(0, 4), (Cell{'O', 0x07}));
}

TEST_F(ScreenMirrorTest, BellsRingAfterTheCellsAndBeforeTheCursor) {
  Update();
  screen_.Write("a\a\ab");
  EXPECT_EQ(Update(), (Calls{"cells 0,0 ab", "bell", "bell", "cursor 0,2"}));
  EXPECT_EQ(Update(), (Calls{"cursor 0,2"}));  // a bell rings once
}

TEST_F(ScreenMirrorTest, InvalidateOrANewSizeRepaintsEverything) {
  screen_.Write("top");
  screen_.SetWindow(1, 25, 80, 25);
  screen_.Write(std::string(59, 'b') + "X");
  const Calls full = {"clear", "cells 0,0 top", "cells 24,0 " + std::string(59, 'b') + "X",
                      "cursor 24,60"};
  EXPECT_EQ(Update(), full);
  mirror_.Invalidate();
  EXPECT_EQ(Update(), full);
  EXPECT_EQ(Update(TerminalSize{100, 50}), full);  // larger than the screen: all of it
  // Fewer rows and columns: rows 2-25 in view, their left 40 columns, the
  // cursor kept inside.
  EXPECT_EQ(Update(TerminalSize{40, 24}),
            (Calls{"clear", "cells 23,0 " + std::string(40, 'b'), "cursor 23,39"}));
  // The cursor's row leaving the view moves the view: a repaint.
  screen_.SetWindow(1, 1, 80, 25);
  EXPECT_EQ(Update(TerminalSize{40, 24}), (Calls{"clear", "cells 0,0 top", "cursor 0,0"}));
}

// Whatever is written, scrolled or resized, each update writes exactly the
// cells in view that differ from what the device shows (after its scroll,
// on a device that scrolls), and afterwards it shows the screen.
void CheckEveryUpdateAgainstTheScreen(bool scrolls) {
  Screen screen;
  ScreenMirror mirror;
  RecordingCellDevice device;
  device.scrolls = scrolls;
  constexpr char kBytes[] = "abcd  \r\n\n\n\b\a\x01\xdb";
  const TerminalSize sizes[] = {{80, 25},  {80, 25}, {40, 10}, {40, 10},
                                {100, 50}, {1, 1},   {79, 24}, {80, 25}};
  std::mt19937 random(2024);
  int scrolled = 0;
  for (const TerminalSize size : sizes) {
    for (int round = 0; round < 60; ++round) {
      switch (random() % 5) {
        case 0:
          // Half of them as wide as the screen, which scroll by whole rows.
          screen.SetWindow(random() % 2 ? 1 : 1 + random() % 80, 1 + random() % 25, 80, 25);
          break;
        case 1: screen.SetForeground(static_cast<int>(random() % 16)); break;
        case 2:
          if (random() % 4 == 0) screen.ClearWindow();
          break;
        default:
          for (int n = random() % 200; n > 0; --n)
            screen.Put(static_cast<uint8_t>(kBytes[random() % (sizeof kBytes - 1)]));
      }
      const int rows = std::min(size.rows, kScreenRows);
      const int columns = std::min(size.columns, kScreenColumns);
      // The device's picture before the update, scrolled as the update
      // scrolled the device.
      RecordingCellDevice before = device;
      mirror.Update(screen, size, device);
      const Calls calls = device.TakeCalls();
      ASSERT_FALSE(calls.empty());
      const bool repainted = calls.front() == "clear";
      before.scrolls = true;
      for (const std::string& call : calls) {
        if (call.rfind("scroll ", 0) == 0) {
          // "scroll T-B,L-R N colour A": six numbers, each after one byte
          // that is not a digit.
          int numbers[6] = {};
          const char* at = call.c_str() + 6;
          for (int& number : numbers) {
            while (*at != '\0' && (*at < '0' || *at > '9')) ++at;
            char* end = nullptr;
            number = static_cast<int>(std::strtol(at, &end, 10));
            at = end;
          }
          ASSERT_TRUE(scrolls) << call;
          before.ScrollUp(numbers[0], numbers[1], numbers[2], numbers[3], numbers[4],
                          static_cast<uint8_t>(numbers[5]));
          ++scrolled;
        }
      }
      const int top = mirror.view_top();
      int differing = 0, written = 0;
      for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
          const Cell& cell = screen.At(top + row, column);
          differing += cell != (repainted ? Cell{} : before.At(row, column));
          ASSERT_EQ(device.At(row, column), cell) << "row " << row << " column " << column;
        }
      }
      for (const std::string& call : calls) {
        if (call.rfind("cells ", 0) == 0)
          written += static_cast<int>(call.size() - call.find(' ', 6) - 1);
      }
      EXPECT_EQ(written, differing) << size.columns << "x" << size.rows << " round " << round;
      EXPECT_EQ(calls.back(), "cursor " + std::to_string(screen.cursor_row() - top) + "," +
                                  std::to_string(std::min(screen.cursor_column(), columns - 1)));
    }
  }
  if (scrolls) {
    EXPECT_GT(scrolled, 10);  // the device was asked to scroll, and did
  } else {
    EXPECT_EQ(scrolled, 0);
  }
}

TEST(ScreenMirror, TheDeviceAlwaysShowsTheScreenInViewAfterChangedCellsOnly) {
  CheckEveryUpdateAgainstTheScreen(/*scrolls=*/false);
}

TEST(ScreenMirror, ADeviceThatScrollsShowsTheScreenToo) {
  CheckEveryUpdateAgainstTheScreen(/*scrolls=*/true);
}

}  // namespace
}  // namespace duvor
