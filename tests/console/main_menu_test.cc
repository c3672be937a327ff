#include "console/main_menu.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fake_terminal.h"
#include "tests/support/fatal_stop_catcher.h"

namespace duvor {
namespace {

using testing::FakeTerminal;

class RecordingActions : public MenuActions {
 public:
  bool ConfigurationExists() override { return configured; }
  void Run(char command) override {
    ran += command;
    if (command == 'D') configured = true;  // as defining the report file does
  }
  bool configured = false;
  std::string ran;
};

std::string Row(const Screen& screen, int row) {
  std::string text(screen.RowText(row));
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

class MainMenuTest : public ::testing::Test {
 protected:
  // Runs the menu on the keys typed; true when it ended by Q.
  bool Run(const std::string& keys) {
    for (const char key : keys) terminal_.Type(std::string(1, key));
    const std::string outcome = testing::Outcome([&] { RunMainMenu(console_, actions_); });
    EXPECT_TRUE(outcome.empty() || outcome == "out of keys") << outcome;
    return outcome.empty();
  }

  FakeTerminal terminal_;
  Console console_{terminal_, testing::LeaveAtProgramEnd};
  RecordingActions actions_;
};

TEST_F(MainMenuTest, ShowsTheTitleAndTheMenuInItsColours) {
  EXPECT_FALSE(Run(""));
  const Screen& screen = console_.screen();
  EXPECT_EQ(Row(screen, 0), "Zozodurezov - Revurididadizedudi v1.0");
  EXPECT_EQ(Row(screen, 1), "");
  const char* lines[] = {"<V>ery very very quick install",
                         "<R>eset All Doors",
                         "<K>ill a door",
                         "<S>pecific reset",
                         "<D>efine output file <-- Do this now!",
                         "<Q>uit",
                         "Your choice:"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Row(screen, 2 + i), lines[i]);
  const struct {
    int row, column;
    uint8_t attribute;
  } cells[] = {
      {0, 0, 0x07}, {2, 0, 0x02},  {2, 1, 0x0A},
      {2, 2, 0x02}, {2, 3, 0x0A},  {6, 21, 0x04},  // the red reminder
      {8, 0, 0x09}, {8, 11, 0x01},
  };
  for (const auto& cell : cells) {
    EXPECT_EQ(screen.At(cell.row, cell.column).attribute, cell.attribute)
        << cell.row << "," << cell.column;
  }
  EXPECT_EQ(screen.cursor_row(), 8);
  EXPECT_EQ(screen.cursor_column(), 13);
  EXPECT_EQ(screen.attribute(), 0x07);
}

TEST_F(MainMenuTest, LettersInEitherCaseChooseAndOtherKeysAreIgnored) {
  // Digits, Enter, Esc, Ctrl-C, other letters, then Left (4Bh, K), Del (53h,
  // S), Ins (52h, R) and PgDn (51h, Q): none chooses anything.
  for (const std::string keys :
       {"1", "\r", "\x1b", "\x03", "x", "\x1b[D", "\x1b[3~", "\x1b[2~", "\x1b[6~"}) {
    terminal_.Type(keys);
  }
  EXPECT_TRUE(Run("rvksdq"));
  EXPECT_EQ(actions_.ran, "RVKSD");
  EXPECT_EQ(Row(console_.screen(), 8), "Your choice: Q");
  EXPECT_EQ(Row(console_.screen(), 0), "Zozodurezov - Revurididadizedudi v1.0");
}

TEST_F(MainMenuTest, TheReminderGoesOnceTheReportFileIsDefined) {
  EXPECT_FALSE(Run("d"));
  EXPECT_EQ(Row(console_.screen(), 6), "<D>efine output file");
  EXPECT_EQ(Row(console_.screen(), 8), "Your choice:");  // the window was cleared
}

TEST_F(MainMenuTest, AScanCodeLeftByACommandsKeyWaitChoosesNothing) {
  // A command that waits for any key takes the 0 of an arrow key and leaves
  // its scan code (Left, 4Bh, K) for the menu.
  class WaitingActions : public RecordingActions {
   public:
    explicit WaitingActions(Console& console) : console_(console) {}
    void Run(char command) override {
      RecordingActions::Run(command);
      console_.ReadKey();
    }
    Console& console_;
  } actions(console_);
  terminal_.Type("r");
  terminal_.Type("\x1b[D");
  terminal_.Type("q");
  RunMainMenu(console_, actions);
  EXPECT_EQ(actions.ran, "R");
}

}  // namespace
}  // namespace duvor
