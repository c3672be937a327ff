#include "commands/batch_text.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/records.h"

namespace duvor {
namespace {

using testing::HostRecord;

TEST(HostDoorList, NameAndBatchPathComeFromTheirFields) {
  const struct {
    std::string name, command;
    std::string door_name;
    std::optional<std::string> batch;
  } cases[] = {
      {"Arena", "c:\\vadv\\doors\\arena.bat", "Arena", "C:\\VADV\\DOORS\\ARENA.BAT"},
      {"  Lead Spaces   ", "C:\\LORD.BAT /N /P", "  Lead Spaces", "C:\\LORD.BAT"},
      {"Tw", "x.bat.bat", "Tw", "X.BAT"},
      {"Dos", "C:\\DOS\\GAME.EXE", "Dos", std::nullopt},
      {std::string("Zero\0Byte", 9), std::string("a\0b.bat", 7), std::string("Zero\0Byte", 9),
       std::string("A\0B.BAT", 7)},
      {"", "", "", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string record = HostRecord(c.name, c.command);
    EXPECT_EQ(HostDoorName(record), c.door_name);
    EXPECT_EQ(HostBatchPath(record), c.batch) << c.command;
  }
}

TEST(HostDoorList, NamesThatWouldChangeTheBatchLineAreRefused) {
  const struct {
    std::string name;
    bool fits;
  } cases[] = {
      {"Arena", true}, {"Space Trader", true}, {"100% Fun", true}, {"caf\x82", true},
      {"a|b", false}, {"a<b", false}, {"a>b", false}, {"a\rb", false}, {"a\nb", false},
      {"a\x1a" "b", false}, {std::string("a\0b", 3), false}, {"", false}, {" \t ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(DoorNameFitsBatchLine(c.name), c.fits) << c.name;
}

TEST(InstallLines, ChangeDirectoryThenCountTheDoorWithPercentDoubled) {
  EXPECT_EQ(InstallLines("C:\\BBS\\COUNTER", "C:\\BBS\\COUNTER\\DUVOR.EXE", "Space Trader"),
            "@CD C:\\BBS\\COUNTER\r\n@C:\\BBS\\COUNTER\\DUVOR.EXE Space Trader\r\n");
  EXPECT_EQ(InstallLines("/bbs", "/bin/duvor", "100% %x%"), "@CD /bbs\r\n@/bin/duvor 100%% %%x%%\r\n");
}

TEST(CopyTextLines, CarriesEveryByteOverWithDosLineEnds) {
  const std::string long_line(300, 'L');
  const struct {
    const char* what;
    std::string in, out;
  } cases[] = {
      {"CR LF lines stay", "one\r\ntwo\r\nthree\r\n", "one\r\ntwo\r\nthree\r\n"},
      {"empty", "", ""},
      {"a last line without an end", "one\r\ntwo", "one\r\ntwo\r\n"},
      {"a CR alone gains its LF", "one\rtwo\r", "one\r\ntwo\r\n"},
      {"LF alone stays", "one\ntwo\n", "one\ntwo\n"},
      {"long lines stay whole", long_line + "\r\n" + long_line, long_line + "\r\n" + long_line + "\r\n"},
      {"what follows Ctrl-Z stays", "one\r\n\x1a junk", "one\r\n\x1a junk"},
      {"a line cut by Ctrl-Z", "one\x1a", "one\r\n\x1a"},
      {"empty lines", "\r\n\r\n", "\r\n\r\n"},
      {"zero bytes", std::string("a\0b\r\n", 5), std::string("a\0b\r\n", 5)},
  };
  for (const auto& c : cases) EXPECT_EQ(CopyTextLines(c.in), c.out) << c.what;
}

}  // namespace
}  // namespace duvor
