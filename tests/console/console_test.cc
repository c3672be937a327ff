#include "console/console.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/fake_terminal.h"
#include "tests/support/fatal_stop_catcher.h"
#include "tests/support/recording_cell_device.h"

namespace duvor {
namespace {

using testing::FakeTerminal;

// The glyphs of row `row` and the foreground of each, as "text|fffff" with
// one hex digit per cell, up to the last non-blank cell.
std::string Shown(const Screen& screen, int row) {
  std::string text, colours;
  int end = kScreenColumns;
  while (end > 0 && screen.At(row, end - 1).glyph == ' ') --end;
  for (int column = 0; column < end; ++column) {
    text += static_cast<char>(screen.At(row, column).glyph);
    colours += "0123456789ABCDEF"[screen.At(row, column).attribute & 0x0F];
  }
  return text + "|" + colours;
}

class ConsoleTest : public ::testing::Test {
 protected:
  std::string Shown(int row) { return duvor::Shown(console_.screen(), row); }

  FakeTerminal terminal_;
  Console console_{terminal_, testing::LeaveAtProgramEnd};
};

TEST_F(ConsoleTest, ColourCodesSetTheForegroundAndOtherPairsVanish) {
  const struct {
    std::string text;
    std::string shown;
    int colour_after;
  } cases[] = {
      {"`2<`0V`2>`0ery very", "<V>ery very|2A2AAAAAAAA", 10},
      {"`xABC", "ABC|777", 7},
      {"``A", "A|7", 7},    // two backquotes vanish as a pair
      {"AB`", "AB|77", 7},  // a backquote at the end is dropped
      {"`9x`1y`5", "xy|91", 5},
      {"`4`", "|", 4},
  };
  for (const auto& c : cases) {
    console_.screen().set_attribute(kLightGreyOnBlack);
    console_.ClearWindow();
    console_.ColourPrint(c.text);
    EXPECT_EQ(Shown(0), c.shown) << c.text;
    EXPECT_EQ(console_.screen().attribute() & 0x0F, c.colour_after) << c.text;
  }
}

TEST_F(ConsoleTest, PlainWritesShowBackquotesAndColourPrintLineEndsTheLine) {
  console_.Write("a`1b");
  console_.LineBreak();
  console_.ColourPrintLine("`3c");
  console_.Write("d");
  EXPECT_EQ(Shown(0), "a`1b|7777");
  EXPECT_EQ(Shown(1), "c|3");
  EXPECT_EQ(Shown(2), "d|3");
  EXPECT_EQ(terminal_.output.find("\x1b[2J"), terminal_.output.rfind("\x1b[2J"));  // one clear
}

TEST_F(ConsoleTest, AskYesNoTakesYOrNInEitherCaseAndEchoesItUpperCase) {
  terminal_.Type("a");
  terminal_.Type("\x03");    // Ctrl-C is an ordinary, ignored key
  terminal_.Type("\x1b[D");  // a scan code (4Bh) is never an answer
  terminal_.Type("y");
  terminal_.Type("N");
  EXPECT_EQ(console_.AskYesNo(), 'Y');
  EXPECT_EQ(Shown(0), "Y|7");
  EXPECT_EQ(console_.AskYesNo(), 'N');
  EXPECT_EQ(Shown(0), "YN|77");
}

TEST_F(ConsoleTest, AKeyWithoutACharacterComesAsZeroThenItsScanCode) {
  terminal_.Type("\x1b[3~x");
  EXPECT_EQ(console_.ReadKey(), 0);
  EXPECT_FALSE(console_.LastKeyWasScanCode());
  EXPECT_EQ(console_.ReadKey(), 0x53);
  EXPECT_TRUE(console_.LastKeyWasScanCode());
  EXPECT_EQ(console_.ReadKey(), 'x');
  EXPECT_FALSE(console_.LastKeyWasScanCode());
  EXPECT_EQ(terminal_.reads, 1);  // all from one read
}

TEST_F(ConsoleTest, EscAloneIsKnownWhenNoMoreBytesComeInTime) {
  terminal_.Type("\x1b");
  terminal_.Pause();
  terminal_.Type("q");
  EXPECT_EQ(console_.ReadKey(), 27);
  EXPECT_EQ(console_.ReadKey(), 'q');
}

TEST_F(ConsoleTest, TheBreakKeyDiscardsKeysTypedAhead) {
  terminal_.Type("typed ahead");
  terminal_.BreakNow();
  EXPECT_EQ(testing::Outcome([&] { console_.ReadKey(); }), "status 255");
  EXPECT_EQ(terminal_.discards, 1);
  EXPECT_EQ(Shown(0), "^C|77");
}

TEST_F(ConsoleTest, ABreakWhileBusyEndsAfterTheNextWrite) {
  terminal_.BreakNow();
  EXPECT_EQ(testing::Outcome([&] { console_.ColourPrint("`2Resetting ARENA"); }), "status 255");
  EXPECT_EQ(Shown(0), "Resetting ARENA^C|22222222222222222");
}

TEST_F(ConsoleTest, AHangUpEndsWithStatus255) {
  terminal_.HangUp();
  EXPECT_EQ(testing::Outcome([&] { console_.ReadKey(); }), "status 255");
}

// A terminal whose output is a cell device gets cells and the cursor, never
// a byte.
class CellConsoleTest : public ::testing::Test {
 protected:
  using Calls = std::vector<std::string>;

  testing::CellTerminal terminal_;
  testing::RecordingCellDevice& device_ = terminal_.device;
  Console console_{terminal_, testing::LeaveAtProgramEnd};
};

TEST_F(CellConsoleTest, ColourTextReachesTheDeviceAsCellsWithTheirAttributes) {
  console_.ColourPrint("`2<`0V`2>\a");
  EXPECT_EQ(device_.TakeCalls(), (Calls{"clear", "cells 0,0 <V>", "bell", "cursor 0,3"}));
  EXPECT_EQ(device_.At(0, 0), (Cell{'<', 0x02}));
  EXPECT_EQ(device_.At(0, 1), (Cell{'V', 0x0A}));
  console_.LineBreak();
  console_.Write(std::string("\xc4\x01", 2));
  EXPECT_EQ(device_.TakeCalls(), (Calls{"cursor 1,0", "cells 1,0 \xc4\x01", "cursor 1,2"}));
  EXPECT_EQ(terminal_.output, "");
}

// The same rules on both kinds of terminal: one that takes escape sequences
// and one whose output is a cell device. Each kind says what its device was
// given since the last look, as text.
template <typename Base>
class Busy : public Base {
 public:
  // A resize (or a resume after a stop) reported while the program is busy
  // writing, not waiting for a key.
  bool TakeResize() override { return std::exchange(repaint_now, false) || Base::TakeResize(); }
  bool repaint_now = false;
};

struct EscapeTerminalKind {
  using Device = Busy<FakeTerminal>;
  static std::string Given(Device& terminal) { return std::exchange(terminal.output, {}); }
  static constexpr const char* kMenuRepainted = "\x1b[0;37;40m\x1b[H\x1b[2Jmenu";
  static constexpr const char* kMenuBRepainted = "\x1b[0;37;40m\x1b[H\x1b[2Jmenub";
  static constexpr const char* kC = "c";
  static constexpr const char* kBreak = "^C\x1b[2H";
};

struct CellTerminalKind {
  using Device = Busy<testing::CellTerminal>;
  static std::string Given(Device& terminal) {
    std::string given;
    for (const std::string& call : terminal.device.TakeCalls())
      given += (given.empty() ? "" : "|") + call;
    return given;
  }
  static constexpr const char* kMenuRepainted = "clear|cells 0,0 menu|cursor 0,4";
  static constexpr const char* kMenuBRepainted = "clear|cells 0,0 menub|cursor 0,5";
  static constexpr const char* kC = "cells 0,5 c|cursor 0,6";
  static constexpr const char* kBreak = "cells 0,13 ^C|cursor 1,0";
};

template <typename Kind>
class EachTerminalTest : public ::testing::Test {
 protected:
  typename Kind::Device terminal_;
  Console console_{terminal_, testing::LeaveAtProgramEnd};
};

TYPED_TEST_SUITE_P(EachTerminalTest);

TYPED_TEST_P(EachTerminalTest, AResizeWhileWaitingRepaintsTheWholeScreen) {
  this->console_.Write("menu");
  TypeParam::Given(this->terminal_);
  this->terminal_.Resize(TerminalSize{80, 25});  // the size it had: a repaint all the same
  this->terminal_.Type("k");
  EXPECT_EQ(this->console_.ReadKey(), 'k');
  EXPECT_EQ(TypeParam::Given(this->terminal_), TypeParam::kMenuRepainted);
}

TYPED_TEST_P(EachTerminalTest, AResizeSeenWhileWritingRepaintsWithThatWrite) {
  this->console_.Write("menu");
  TypeParam::Given(this->terminal_);
  this->terminal_.repaint_now = true;
  this->console_.Write("b");
  EXPECT_EQ(TypeParam::Given(this->terminal_), TypeParam::kMenuBRepainted);
  this->console_.Write("c");
  EXPECT_EQ(TypeParam::Given(this->terminal_), TypeParam::kC) << "only the change after it";
}

TYPED_TEST_P(EachTerminalTest, TheBreakKeyEndsAWaitingReadWithCaretCAndStatus255) {
  this->console_.Write("Your choice: ");
  TypeParam::Given(this->terminal_);
  this->terminal_.PressBreak();
  EXPECT_EQ(testing::Outcome([&] { this->console_.ReadKey(); }), "status 255");
  EXPECT_EQ(TypeParam::Given(this->terminal_), TypeParam::kBreak);
  EXPECT_EQ(this->terminal_.discards, 1);
  EXPECT_EQ(Shown(this->console_.screen(), 0), "Your choice: ^C|777777777777777");
  EXPECT_EQ(this->console_.screen().cursor_row(), 1);
}

REGISTER_TYPED_TEST_SUITE_P(EachTerminalTest, AResizeWhileWaitingRepaintsTheWholeScreen,
                            AResizeSeenWhileWritingRepaintsWithThatWrite,
                            TheBreakKeyEndsAWaitingReadWithCaretCAndStatus255);
INSTANTIATE_TYPED_TEST_SUITE_P(Escape, EachTerminalTest, EscapeTerminalKind);
INSTANTIATE_TYPED_TEST_SUITE_P(Cell, EachTerminalTest, CellTerminalKind);

}  // namespace
}  // namespace duvor
