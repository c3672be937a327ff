/*
 * Table-driven checks of the text that passes between a host's door records, its batch files and
 * this program's command line. One group settles which bytes, paths and door names a batch line
 * can carry, separately for DOS and for the Windows cmd interpreter. Another covers the lines
 * InstallLines writes and the paths those lines are built from. CountedDoor is then fed such
 * lines, some made by InstallLines itself, and has to read the door's name back out of them, so
 * the writer and the reader are held to one format.
 */
#include "commands/batch_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/records.h"
#include "usage/door_name.h"

namespace duvor {
namespace {

using testing::HostRecord;

// The name loses its trailing blanks but keeps its leading ones. The batch path is the command in
// capitals, cut right after the first ".BAT": "x.bat.bat" gives "X.BAT", and the switches behind
// "C:\MOTH.BAT" fall away. A command without a batch file gives nullopt, not an empty string. Zero
// bytes are ordinary characters in both fields.
TEST(HostDoorList, NameAndBatchPathComeFromTheirFields) {
  const struct {
    std::string name, command;
    std::string door_name;
    std::optional<std::string> batch;
  } cases[] = {
      {"Arena", "c:\\vadv\\doors\\arena.bat", "Arena", "C:\\VADV\\DOORS\\ARENA.BAT"},
      {"  Lead Spaces   ", "C:\\MOTH.BAT /N /P", "  Lead Spaces", "C:\\MOTH.BAT"},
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

// Every byte at every place of the lines, for both interpreters.
TEST(BatchLine, EachInterpreterRefusesItsOwnBytes) {
  // The length has to be given: the text starts with a zero byte, so without it the string would
  // be empty.
  const std::string ends("\0\r\n\x1A|<>", 7);  // end the line or the text, pipe, redirect
  // `blanks` repeats four bytes of `ends` (zero, CR, LF and Ctrl-Z). That does no harm, as the
  // sets are only searched for membership.
  std::string blanks, high;
  for (int byte = 0; byte <= 0x20; ++byte) blanks += static_cast<char>(byte);
  for (int byte = 0x80; byte <= 0xFF; ++byte) high += static_cast<char>(byte);
  const std::string command_ends = blanks + ",;=?*";  // a command's name ends, or is a wildcard
  // cmd refuses these at all three places, on top of `ends`. The quote is added for a directory
  // and a program but not for arguments, and "(" for a program alone. The percent sign is in no
  // set, because it can be written doubled.
  const std::string cmd = "&^!" + high;
  const struct {
    BatchDialect dialect;
    BatchPlace place;
    std::string refused;
  } cases[] = {
      {BatchDialect::kDos, BatchPlace::kArguments, ends},
      {BatchDialect::kDos, BatchPlace::kDirectory, ends},
      {BatchDialect::kDos, BatchPlace::kProgram, ends + command_ends},
      {BatchDialect::kWindowsCmd, BatchPlace::kArguments, ends + cmd},
      {BatchDialect::kWindowsCmd, BatchPlace::kDirectory, ends + cmd + "\""},
      {BatchDialect::kWindowsCmd, BatchPlace::kProgram, ends + cmd + command_ends + "(\""},
  };
  for (const auto& c : cases) {
    // The counter is an int because an unsigned char would wrap from 0xFF to 0 and the loop would
    // never end.
    for (int byte = 0; byte <= 0xFF; ++byte) {
      const bool refused = c.refused.find(static_cast<char>(byte)) != std::string::npos;
      EXPECT_EQ(BatchLineRefuses(static_cast<unsigned char>(byte), c.place, c.dialect), refused)
          << "byte " << byte << " at place " << static_cast<int>(c.place) << " for dialect "
          << static_cast<int>(c.dialect);
    }
  }
}

// The place decides as much as the byte does. A blank ends a command's name, so "C:\My
// BBS\DUVOR.EXE" fits neither interpreter, while "C:\My BBS" fits both as a directory. "C:\B(1)"
// is likewise fine as a directory under cmd, but not as the start of a program's path. An empty
// text holds no refused byte and so fits.
TEST(BatchLine, PathsFitWhenNoByteIsRefused) {
  const struct {
    std::string text;
    BatchPlace place;
    bool dos, cmd;
  } cases[] = {
      {"C:\\BBS\\COUNTER\\DUVOR.EXE", BatchPlace::kProgram, true, true},
      {"C:\\PROGRA~1\\DUVOR\\DUVOR.EXE", BatchPlace::kProgram, true, true},
      {"C:\\100%\\DUVOR.EXE", BatchPlace::kProgram, true, true},  // written %%
      {"C:\\My BBS\\DUVOR.EXE", BatchPlace::kProgram, false, false},
      {"C:\\BBS\\DUV?R.EXE", BatchPlace::kProgram, false, false},  // no code page 437 form
      {"C:\\TOM&JERRY\\DUVOR.EXE", BatchPlace::kProgram, true, false},
      {"C:\\B(1)\\DUVOR.EXE", BatchPlace::kProgram, true, false},
      {"C:\\My BBS", BatchPlace::kDirectory, true, true},
      {"C:\\B(1)", BatchPlace::kDirectory, true, true},
      {"C:\\TOM&JERRY", BatchPlace::kDirectory, true, false},
      {"C:\\CAF\x90", BatchPlace::kDirectory, true, false},
      {"", BatchPlace::kProgram, true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FitsBatchLine(c.text, c.place, BatchDialect::kDos), c.dos) << c.text;
    EXPECT_EQ(FitsBatchLine(c.text, c.place, BatchDialect::kWindowsCmd), c.cmd) << c.text;
  }
}

// The words as the command line splits them; the entry prints the help text
// for exactly these, and V refuses a door of such a name.
TEST(HelpRequest, OneHelpWordAloneAsWritten) {
  // What counts is the words after splitting, not the arguments: "--help me" is one argument but
  // two words, so it is no request, while "", "--help", " " are three arguments with one word
  // between them.
  const struct {
    std::vector<std::string> arguments;
    bool help;
  } cases[] = {
      {{"/?"}, true},
      {{"--help"}, true},
      {{"--version"}, true},
      {{" --help "}, true},
      {{"\t/?\r\n"}, true},  // any byte up to 0x20 parts words
      {{std::string("\0--version\x01", 11)}, true},
      {{"", "--help", " "}, true},  // empty arguments hold no word
      {{"--HELP"}, false},          // letter case counts
      {{"--Version"}, false},
      {{"/H"}, false},
      {{"-?"}, false},
      {{"-h"}, false},
      {{"/?x"}, false},
      {{"--helpme"}, false},
      {{"\"/?\""}, false},  // quotes stay part of the word
      {{"--help me"}, false},
      {{"/?", "/?"}, false},
      {{"--version", "--help"}, false},
      {{""}, false},  // no word: the sysop menu
      {{}, false},
  };
  for (const auto& c : cases) {
    // The brackets keep argument borders visible in a failure: one empty argument shows as [], no
    // argument at all as nothing.
    std::string shown;
    for (const std::string& argument : c.arguments) shown += "[" + argument + "]";
    EXPECT_EQ(IsHelpRequest(SplitWords(c.arguments)), c.help) << shown;
  }
}

// The order of the answers matters. A lone zero byte is a refused byte, yet the result is kNoWord,
// so the lack of a word is reported first. "/?|" is a refused byte and not a help request, since
// the whole word has to match. Parentheses, "?", "*" and "=" fit here although a program's path
// may not hold some of them.
TEST(BatchLine, DoorNamesFitOrSayWhyNot) {
  constexpr DoorNameFit kFits = DoorNameFit::kFits;
  constexpr DoorNameFit kNoWord = DoorNameFit::kNoWord;
  constexpr DoorNameFit kByte = DoorNameFit::kRefusedByte;
  constexpr DoorNameFit kHelp = DoorNameFit::kHelpRequest;
  // The Ctrl-Z row is written as two literals because a hex escape takes in all hex digits that
  // follow, and "b" is one.
  const struct {
    std::string name;
    DoorNameFit dos, cmd;
  } cases[] = {
      {"Arena", kFits, kFits},
      {"Space Trader", kFits, kFits},
      {"100% Fun", kFits, kFits},
      {"Star Wharf (2002)", kFits, kFits},
      {"Who? *Me*, Sir; =", kFits, kFits},
      {"caf\x82", kFits, kByte},
      {"Tom & Jerry", kFits, kByte},
      {"A^B", kFits, kByte},
      {"\"Quoted\"", kFits, kFits},  // quotes reach the program on both
      {"Hi!", kFits, kByte},
      {"a|b", kByte, kByte},
      {"a<b", kByte, kByte},
      {"a>b", kByte, kByte},
      {"a\rb", kByte, kByte},
      {"a\nb", kByte, kByte},
      {"a\x1a"
       "b",
       kByte, kByte},
      {std::string("a\0b", 3), kByte, kByte},
      {"", kNoWord, kNoWord},
      {"    ", kNoWord, kNoWord},
      {" \t\x01 ", kNoWord, kNoWord},
      {std::string("\0", 1), kNoWord, kNoWord},
      {"/?", kHelp, kHelp},
      {" --help ", kHelp, kHelp},
      {"\t--version", kHelp, kHelp},
      {"--HELP", kFits, kFits},
      {"--help me", kFits, kFits},
      {"/?|", kByte, kByte},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DoorNameFitsBatchLine(c.name, BatchDialect::kDos), c.dos) << c.name;
    EXPECT_EQ(DoorNameFitsBatchLine(c.name, BatchDialect::kWindowsCmd), c.cmd) << c.name;
  }
}

// CD alone does not change the current drive, hence the separate drive line in front of it.
TEST(InstallLines, ChangeDriveAndDirectoryThenCountTheDoorWithPercentDoubled) {
  EXPECT_EQ(InstallLines("C:\\BBS\\COUNTER", "C:\\BBS\\COUNTER\\DUVOR.EXE", "Space Trader"),
            "@C:\r\n@CD C:\\BBS\\COUNTER\r\n@C:\\BBS\\COUNTER\\DUVOR.EXE Space Trader\r\n");
  // The drive line copies the letter as the directory has it, "d:", even though the program's path
  // says "D:".
  EXPECT_EQ(InstallLines("d:\\", "D:\\DUVOR.EXE", "x"), "@d:\r\n@CD d:\\\r\n@D:\\DUVOR.EXE x\r\n");
  // No drive: no drive line.
  EXPECT_EQ(InstallLines("/bbs", "/bin/duvor", "100% %x%"),
            "@CD /bbs\r\n@/bin/duvor 100%% %%x%%\r\n");
  // Paths need the doubling as much as names do: the interpreter would otherwise take a percent
  // sign as the start of a parameter or variable.
  EXPECT_EQ(InstallLines("C:\\5%", "C:\\5%\\D.EXE", "x"),
            "@C:\r\n@CD C:\\5%%\r\n@C:\\5%%\\D.EXE x\r\n");
}

// Trailing separators go, except the one that makes a root. A path without a drive takes the
// letter of the current directory: "\BBS\COUNTER" typed in D:\WORK becomes "D:\BBS\COUNTER".
// "COUNTER", "D:COUNTER" and "D:" are not full paths and give nullopt.
TEST(LineDirectory, AFullPathOnTheDriveItNames) {
  const struct {
    const char* typed;
    const char* current;
    std::optional<std::string> line;
  } cases[] = {
      {"C:\\BBS\\COUNTER", "C:\\BBS", "C:\\BBS\\COUNTER"},
      {"C:\\BBS\\COUNTER\\", "C:\\BBS", "C:\\BBS\\COUNTER"},
      {"\\BBS\\COUNTER", "D:\\WORK", "D:\\BBS\\COUNTER"},  // the drive it runs on
      {"c:\\", "D:\\", "c:\\"},
      {"C:\\\\", "D:\\", "C:\\"},  // a root keeps its backslash
      {"/srv/bbs/", "/srv", "/srv/bbs"},
      {"\\BBS", "/srv", "\\BBS"},  // no drive to give it
      {"COUNTER", "C:\\BBS", std::nullopt},
      {"D:COUNTER", "C:\\BBS", std::nullopt},
      {"D:", "C:\\BBS", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(LineDirectory(c.typed, c.current), c.line) << c.typed;
}

// The host's directory may end in a backslash or not; exactly one separator joins the two. A
// command that starts with a backslash takes only the host's drive, and one with its own drive
// stays as it is.
TEST(HostBatchFile, ARelativeCommandIsFoundInTheHostsDirectory) {
  const struct {
    const char* batch;
    const char* host;
    const char* file;
  } cases[] = {
      {"DOORS\\GALAXY.BAT", "C:\\VADV\\", "C:\\VADV\\DOORS\\GALAXY.BAT"},
      {"GALAXY.BAT", "C:\\VADV", "C:\\VADV\\GALAXY.BAT"},
      {"\\DOORS\\GALAXY.BAT", "D:\\VADV", "D:\\DOORS\\GALAXY.BAT"},
      {"E:\\DOORS\\GALAXY.BAT", "D:\\VADV", "E:\\DOORS\\GALAXY.BAT"},
      {"DOORS\\G.BAT", "/srv/vadv", "/srv/vadv\\DOORS\\G.BAT"},
  };
  for (const auto& c : cases) EXPECT_EQ(HostBatchFile(c.batch, c.host), c.file) << c.batch;
}

// Any line that runs this program counts, in any spelling of its path and
// in the lines of any earlier form: a second V never adds a second set.
TEST(CountedDoor, ANameBehindALineThatRunsThisProgramIsTheDoorCounted) {
  const std::string dir = "C:\\BBS\\COUNTER", program = "C:\\BBS\\COUNTER\\DUVOR.EXE";
  // The form without a drive line. It ends in a blank so that a case can append the door's name
  // directly.
  const std::string head = "@CD C:\\BBS\\COUNTER\r\n@C:\\BBS\\COUNTER\\DUVOR.EXE ";
  const struct {
    const char* what;
    std::string content;
    std::optional<std::string> door;
  } cases[] = {
      {"its own lines", InstallLines(dir, program, "Arena") + "go.exe\r\n", "Arena"},
      {"the two-line form", head + "Arena\r\ngo.exe\r\n", "Arena"},
      {"another directory typed", InstallLines("\\BBS\\COUNTER", program, "Arena"), "Arena"},
      {"letter case aside", "@cd c:\\bbs\\counter\r\n@c:\\bbs\\counter\\duvor.exe Arena\r\n",
       "Arena"},
      {"no drive", "@\\BBS\\COUNTER\\DUVOR.EXE Arena\r\n", "Arena"},
      {". and .. and doubled backslashes", "@C:\\BBS\\.\\X\\..\\\\COUNTER\\DUVOR.EXE Arena\r\n",
       "Arena"},
      {"slashes", "@C:/BBS/COUNTER/DUVOR.EXE Arena\r\n", "Arena"},
      {"no extension", "@C:\\BBS\\COUNTER\\DUVOR Arena\r\n", "Arena"},
      {"the name alone", "cd \\bbs\\counter\r\nduvor.exe Arena\r\n", "Arena"},
      {"further down",
       "@echo off\r\ncd \\doors\r\n  @C:\\BBS\\COUNTER\\DUVOR.EXE Arena\r\ngo.exe\r\n", "Arena"},
      {"percent as the interpreter passes it", InstallLines(dir, program, "100% Fun"), "100% Fun"},
      {"words joined by one space", head + "Space   Trader\r\n", "Space Trader"},
      {"the name's line ends the file", head + "Arena", "Arena"},
      {"the name's line ends at Ctrl-Z", head + "Arena\x1a", "Arena"},
      {"behind Ctrl-Z", "go.exe\r\n\x1a" + head + "Arena\r\n", std::nullopt},
      {"no word", head + "  \r\ngo.exe\r\n", std::nullopt},
      {"another program", InstallLines(dir, "C:\\OTHER.EXE", "Arena"), std::nullopt},
      {"another directory's program", "@C:\\BBS\\DUVOR.EXE Arena\r\n", std::nullopt},
      {"a longer name", "@C:\\BBS\\COUNTER\\DUVOR.EXE2 Arena\r\n", std::nullopt},
      {"the first line only", "@CD C:\\BBS\\COUNTER\r\ngo.exe\r\n", std::nullopt},
      {"a door's own lines", "cd \\doors\r\ngo.exe\r\n", std::nullopt},
      {"empty", "", std::nullopt},
  };
  // Only the program's path is passed, not the directory, so a bare "duvor.exe" matches by its
  // name, whereas a path that leads to another directory does not.
  for (const auto& c : cases) EXPECT_EQ(CountedDoor(c.content, program), c.door) << c.what;
}

// A CR ends a line and is given an LF if it has none; an LF alone is left as it is and also counts
// as an end, so nothing is added behind it. Ctrl-Z and what follows it are not copied, but a line
// it cuts short still gets its CR LF.
TEST(CopyTextLines, CarriesTheTextOverWithDosLineEnds) {
  // 300 is more than a one-byte length can count, so a copy that cut or split lines at 255 would
  // fail here.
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
      {"long lines stay whole", long_line + "\r\n" + long_line,
       long_line + "\r\n" + long_line + "\r\n"},
      {"the text ends at Ctrl-Z", "one\r\n\x1a junk\r\n", "one\r\n"},
      {"a line cut by Ctrl-Z",
       "one\x1a"
       "two\r\n",
       "one\r\n"},
      {"a CR alone before Ctrl-Z", "one\r\x1a", "one\r\n"},
      {"only Ctrl-Z", "\x1a\r\n", ""},
      {"empty lines", "\r\n\r\n", "\r\n\r\n"},
      {"zero bytes", std::string("a\0b\r\n", 5), std::string("a\0b\r\n", 5)},
  };
  for (const auto& c : cases) EXPECT_EQ(CopyTextLines(c.in), c.out) << c.what;
}

}  // namespace
}  // namespace duvor
