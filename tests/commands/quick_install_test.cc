/*
 * Runs QuickInstall against a file system in memory and a terminal whose keys are queued
 * beforehand, then compares screen rows, colours, batch file text and the list of changes. Board
 * lays out a host with three doors, and Run queues the keys in the order V asks for them: host
 * path, program path, the answers, and one more key where a summary waits. A run that wants a
 * further key ends as "out of keys", so a key string has to fit the doors and warnings of its
 * case. Tests that loop over cases put a new file system into fs_ and call SetUp again, because
 * the fixture's objects live on from one case to the next.
 */
#include "commands/quick_install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "commands/batch_text.h"
#include "tests/support/command_fixture.h"
#include "tests/support/failure_sweep.h"
#include "tests/support/records.h"
#include "tests/support/sweep_console.h"

namespace duvor {
namespace {

using testing::HostRecord;
using testing::Outcome;

using testing::Lines;

// Lies in the directory that V offers for the host, so a plain Enter at the first question leads
// here. A test that types another host path needs a list of its own there, or V stops at the
// missing list.
constexpr char kHostList[] = "C:\\VADV\\doors.cfg";
constexpr char kInstalled[] =
    "@C:\r\n@CD C:\\BBS\\COUNTER\r\n@C:\\BBS\\COUNTER\\DUVOR.EXE ";  // then the name and CR LF

// What V did is read back from two sides: fs_ holds the file contents and the ordered list of
// changes, and Rows and the console's screen hold what the sysop saw. Most tests check both, since
// a refusal has to be said and must also leave the file alone.
class QuickInstallTest : public testing::CommandTest {
 protected:
  // Also called by hand inside the tests' loops, after fs_ has been replaced by an empty file
  // system.
  void SetUp() override { Board(fs_); }

  // The host's directories, its door list and three batch files.
  static void Board(testing::MemoryFileSystem& fs) {
    // Board takes the file system as an argument and is static so that the failure sweep at the
    // end of the file can fill its own with the same host.
    fs.directories = {"C:\\VADV", "C:\\VADV\\DOORS"};
    // The records vary on purpose: lower and upper case paths, spaces behind a name and an
    // argument behind a command. The questions then show the path in upper case and without the
    // argument, so "C:\VADV\DOORS\MOTH.BAT /N" is asked about as C:\VADV\DOORS\MOTH.BAT.
    fs.files[kHostList].content = HostRecord("Arena", "c:\\vadv\\doors\\arena.bat") +
                                  HostRecord("MOTH   ", "C:\\VADV\\DOORS\\MOTH.BAT /N") +
                                  HostRecord("Space Trader", "c:\\vadv\\doors\\st.bat");
    for (const char* batch : {"ARENA.BAT", "MOTH.BAT", "ST.BAT"}) {
      fs.files[std::string("C:\\VADV\\DOORS\\") + batch].content =
          "cd \\doors\r\ngo.exe\r\nexit\r\n";
    }
  }

  // The rows before the first question, with both paths as offered, then
  // `rest`.
  static Lines Introduced(std::initializer_list<std::string> rest) {
    // Eight rows, numbered 0 to 7, so the first question stands in row 8. Tests below that index
    // rows directly count on this; a row added here shifts their numbers too.
    Lines rows = {
        "Main VADV path: C:\\VADV\\",
        "Path to this program: C:\\BBS\\COUNTER",
        "This will find out what doors you have installed and place the following",
        "three lines at the top of each batch file.",
        "@C:",
        "@CD C:\\BBS\\COUNTER",
        "@C:\\BBS\\COUNTER\\DUVOR.EXE <Name of the door here>",
        "The rest of each batch file then runs in this program's drive and directory.",
    };
    rows.insert(rows.end(), rest);
    return rows;
  }

  // Gives a reference into the file system, so tests both read and set a batch file through it.
  // Looking up a name that is not there adds an empty file, which is why a test for a missing file
  // has to count the name instead.
  std::string& Batch(const std::string& name) {
    return fs_.files["C:\\VADV\\DOORS\\" + name].content;
  }

  // Runs V: host path typed as `host_keys`, the program path taken as
  // offered, then `answers`.
  std::string Run(const std::string& host_keys, const std::string& answers,
                  BatchDialect dialect = BatchDialect::kDos) {
    // The keys are queued before V starts. Where a door is refused or has no batch file, `answers`
    // needs one key more than there are questions, for the wait after the summary.
    terminal_.TypeKeys(host_keys);
    terminal_.Type("\r");
    terminal_.TypeKeys(answers);
    // The result is "" when V returns by itself; otherwise it tells how V stopped, for example
    // "out of keys", "status 255" after a break or a runtime error's text.
    return Outcome([&] { QuickInstall(console_, files_, dialect); });
  }

  // Looks at the row's first column only. The low four bits of a text attribute are the foreground
  // colour, so the background does not matter, while bright red (12) does not pass as red (4).
  bool Red(size_t row) {
    return (console_.screen().At(static_cast<int>(row), 0).attribute & 0x0F) == 4;
  }
};

// With doors only installed or declined there is no summary and no last wait, so three keys are
// enough and the screen ends with the third question.
TEST_F(QuickInstallTest, PutsTheTwoLinesAtTheTopOfEachConfirmedBatchFile) {
  // The answers mix lower and upper case: both are taken, and the rows below show them in upper
  // case.
  EXPECT_EQ(Run("\r", "yNy"), "");
  EXPECT_EQ(Batch("ARENA.BAT"),
            std::string(kInstalled) + "Arena\r\ncd \\doors\r\ngo.exe\r\nexit\r\n");
  EXPECT_EQ(Batch("MOTH.BAT"), "cd \\doors\r\ngo.exe\r\nexit\r\n");
  EXPECT_EQ(Batch("ST.BAT"),
            std::string(kInstalled) + "Space Trader\r\ncd \\doors\r\ngo.exe\r\nexit\r\n");
  EXPECT_EQ(Rows(), Introduced({
                        "Add to C:\\VADV\\DOORS\\ARENA.BAT  [Y/N]: Y",
                        "Add to C:\\VADV\\DOORS\\MOTH.BAT  [Y/N]: N",
                        "Add to C:\\VADV\\DOORS\\ST.BAT  [Y/N]: Y",
                    }));
  // No work file, nothing but the three batch files changed.
  EXPECT_EQ(fs_.changes,
            (Lines{"replace C:\\VADV\\DOORS\\ARENA.BAT", "replace C:\\VADV\\DOORS\\ST.BAT"}));
}

// V has to supply the separator itself when the typed path lacks it; otherwise it would look for
// C:\VADVdoors.cfg and stop at a missing list.
TEST_F(QuickInstallTest, TheHostPathMayEndWithABackslashOrNot) {
  EXPECT_EQ(Run("\b\r", "yyy"), "");  // "C:\VADV" without its backslash
  // The name's trailing spaces are gone.
  EXPECT_EQ(Batch("MOTH.BAT"),
            std::string(kInstalled) + "MOTH\r\ncd \\doors\r\ngo.exe\r\nexit\r\n");
}

// The list is looked for as soon as the host path is known, so the program path is never asked.
// Run would not fit here: its second Enter would be taken as the awaited key.
TEST_F(QuickInstallTest, AMissingDoorListIsSaidAndAKeyAwaited) {
  fs_.files.erase(kHostList);
  terminal_.Type("\r");
  // An arrow key, three bytes that count as one key press, ends the wait as well as a plain
  // character.
  terminal_.Type("\x1b[D");
  EXPECT_EQ(Outcome([&] { QuickInstall(console_, files_, BatchDialect::kDos); }), "");
  EXPECT_EQ(Rows(), (Lines{"Main VADV path: C:\\VADV\\", "Can't find doors.cfg!"}));
  EXPECT_TRUE(fs_.changes.empty());
}

TEST_F(QuickInstallTest, ARootDirectoryDefaultNeedsMoreThanEnter) {
  fs_.current_directory = "C:\\";
  // The directory typed below has to exist. If it did not, V would warn and wait, the first "n"
  // would end that wait, and the third door would find no key.
  fs_.directories.insert("C:\\BBS");
  terminal_.Type("\r");
  terminal_.Type("\r");  // 3 bytes: fewer than 4, ignored
  terminal_.TypeKeys("BBS\\\r");
  terminal_.TypeKeys("nnn");
  EXPECT_EQ(Outcome([&] { QuickInstall(console_, files_, BatchDialect::kDos); }), "");
  EXPECT_EQ(Rows()[1], "Path to this program: C:\\BBS\\");
  EXPECT_EQ(Rows()[5], "@CD C:\\BBS");  // the final backslash removed
}

// Five doors, each ending in a different way, with the summary adding them up: one installed, one
// installed already, one without its batch file, one refused and one whose command names no .BAT.
TEST_F(QuickInstallTest, DoorsThatCannotBeInstalledAreLeftAsTheyAre) {
  fs_.files[kHostList].content =
      HostRecord("Arena", "c:\\vadv\\doors\\arena.bat") +  // installed already
      HostRecord("a|b", "C:\\VADV\\DOORS\\MOTH.BAT") +     // would redirect the line
      HostRecord("Gone", "C:\\VADV\\DOORS\\GONE.BAT") +    // no such batch file
      HostRecord("Exe", "C:\\GAME.EXE") +                  // names no batch file
      HostRecord("100% Fun", "C:\\VADV\\DOORS\\ST.BAT");
  // The file starts with the very lines V would write, so a yes changes nothing and no reason is
  // shown; the door only appears in the counts.
  Batch("ARENA.BAT") = std::string(kInstalled) + "Arena\r\nrest\r\n";
  // An empty batch file is a valid target. It ends up with the installed lines and nothing behind
  // them.
  Batch("ST.BAT") = "";
  // Four answers for five doors: the one started through GAME.EXE is skipped without a question.
  EXPECT_EQ(Run("\r", "yyyy "), "");  // the last key ends the summary
  EXPECT_EQ(Batch("ARENA.BAT"), std::string(kInstalled) + "Arena\r\nrest\r\n");
  EXPECT_EQ(Batch("MOTH.BAT"), "cd \\doors\r\ngo.exe\r\nexit\r\n");
  // The interpreter reads a percent sign in a batch file as the start of a parameter or variable,
  // so it is doubled: "100% Fun" is written as "100%% Fun" and reaches the program with one sign.
  EXPECT_EQ(Batch("ST.BAT"), std::string(kInstalled) + "100%% Fun\r\n");  // only the two lines
  // Counted rather than read through Batch, which would itself create the entry. V must not make a
  // batch file that the host's list merely names.
  EXPECT_EQ(fs_.files.count("C:\\VADV\\DOORS\\GONE.BAT"), 0u);
  EXPECT_EQ(Rows(),
            Introduced({
                "Add to C:\\VADV\\DOORS\\ARENA.BAT  [Y/N]: Y",
                "Add to C:\\VADV\\DOORS\\MOTH.BAT  [Y/N]: Y",
                "Not installed: the door's name holds a byte that would change the batch line.",
                "Add to C:\\VADV\\DOORS\\GONE.BAT  [Y/N]: Y",
                "Not installed: there is no C:\\VADV\\DOORS\\GONE.BAT.",
                "Exe: no .BAT in its command; skipped.",
                "Add to C:\\VADV\\DOORS\\ST.BAT  [Y/N]: Y",
                "",
                "a|b: the door's name holds a byte that would change the batch line.",
                "Gone: there is no C:\\VADV\\DOORS\\GONE.BAT.",
                "Exe: no .BAT in its command; skipped.",
                "Installed: 1; already installed: 1; no batch file: 1; refused: 1; no .BAT: 1.",
                "Done...",
            }));
  // Rows 10, 12 and 13 are the reasons given at the doors, and rows 16 to 18 the same three
  // repeated in the summary. The questions start at row 8, behind the eight rows of Introduced.
  for (const size_t red : {10, 12, 13, 16, 17, 18}) EXPECT_TRUE(Red(red)) << red;
  EXPECT_EQ(fs_.changes, Lines{"replace C:\\VADV\\DOORS\\ST.BAT"});
}

// The same door list under each interpreter: a name goes in only where its
// interpreter reads it as written.
TEST_F(QuickInstallTest, EachInterpreterGetsOnlyTheNamesItReadsAsWritten) {
  const std::string old_batch = "cd \\doors\r\ngo.exe\r\nexit\r\n";
  // The ampersand separates commands and the exclamation mark can stand for delayed expansion in
  // the Windows interpreter, while DOS gives neither a meaning. Parentheses within the name are
  // accepted under both, so "Trade (2002)" needs no field here.
  const struct {
    BatchDialect dialect;
    bool tom_and_jerry, hi;
  } cases[] = {{BatchDialect::kDos, true, true}, {BatchDialect::kWindowsCmd, false, false}};
  for (const auto& c : cases) {
    // Assigning to fs_ keeps the object that files_ works on and drops the contents and changes of
    // the case before. SetUp then refills it, and the window is cleared so that Rows shows this
    // case alone.
    fs_ = testing::MemoryFileSystem();
    SetUp();
    console_.ClearWindow();
    fs_.files[kHostList].content = HostRecord("Tom & Jerry", "c:\\vadv\\doors\\arena.bat") +
                                   HostRecord("Trade (2002)", "C:\\VADV\\DOORS\\MOTH.BAT") +
                                   HostRecord("Hi!", "c:\\vadv\\doors\\st.bat");
    // Under the Windows dialect two names are refused, which brings up the summary and its wait,
    // hence the extra space. Under DOS V ends right after the third answer.
    EXPECT_EQ(Run("\r", c.tom_and_jerry ? "yyy" : "yyy ", c.dialect), "");
    // Compares the whole file, so a refused door must keep its old text to the byte and an
    // installed one must keep it behind the new lines.
    const auto installed = [&](const char* batch, const std::string& name, bool yes) {
      EXPECT_EQ(Batch(batch), yes ? kInstalled + name + "\r\n" + old_batch : old_batch)
          << batch << " dialect " << static_cast<int>(c.dialect);
    };
    installed("ARENA.BAT", "Tom & Jerry", c.tom_and_jerry);
    installed("MOTH.BAT", "Trade (2002)", true);
    installed("ST.BAT", "Hi!", c.hi);
    // Counts the rows that begin with the reason. The summary repeats each reason behind the
    // door's name, so those rows do not match and a refusal is counted once.
    size_t refusals = 0;
    for (const std::string& row : Rows())
      refusals += row.rfind("Not installed: the door's name holds a byte", 0) == 0;
    EXPECT_EQ(refusals, c.tom_and_jerry ? 0u : 2u);
    EXPECT_EQ(Rows().back(),
              c.tom_and_jerry ? "Add to C:\\VADV\\DOORS\\ST.BAT  [Y/N]: Y" : "Done...");
  }
}

// A program path or directory that would change the line is said once in
// red, before any door is asked; a key is awaited and nothing changes.
TEST_F(QuickInstallTest, APathTheLineCannotHoldIsSaidBeforeAnyDoor) {
  // The first three cases fail on the program's own path, before the directory is asked for. In
  // the fourth that path is fine and the directory taken as offered is what the line cannot hold.
  const struct {
    const char* program_path;
    const char* current_directory;
    BatchDialect dialect;
    std::vector<std::string> rows;  // the last one red
  } cases[] = {
      {"C:\\My BBS\\DUVOR.EXE",
       "C:\\BBS\\COUNTER",
       BatchDialect::kDos,
       {"Main VADV path: C:\\VADV\\",
        "This program's path would change the batch line: C:\\My BBS\\DUVOR.EXE"}},
      {"/srv/bbs/caf?/duvor",
       "C:\\BBS\\COUNTER",
       BatchDialect::kDos,
       {"Main VADV path: C:\\VADV\\",
        "This program's path would change the batch line: /srv/bbs/caf?/duvor"}},
      {"C:\\TOM&JERRY\\DUVOR.EXE",
       "C:\\BBS\\COUNTER",
       BatchDialect::kWindowsCmd,
       {"Main VADV path: C:\\VADV\\",
        "This program's path would change the batch line: C:\\TOM&JERRY\\DUVOR.EXE"}},
      {"C:\\BBS\\DUVOR.EXE",
       "C:\\TOM&JERRY",
       BatchDialect::kWindowsCmd,
       {"Main VADV path: C:\\VADV\\", "Path to this program: C:\\TOM&JERRY",
        "This directory would change the batch line: C:\\TOM&JERRY"}},
  };
  for (const auto& c : cases) {
    fs_ = testing::MemoryFileSystem();
    SetUp();
    console_.ClearWindow();
    fs_.program_path = c.program_path;
    fs_.current_directory = c.current_directory;
    terminal_.Type("\r");
    // Three expected rows mean that V gets as far as the second path question, which needs an
    // Enter of its own; with two rows this Enter would end the wait too early.
    if (c.rows.size() == 3) terminal_.Type("\r");
    std::vector<std::string> shown_while_waiting;
    // A queued step that runs when V has used up the keys before it, so it captures the screen at
    // the moment V waits for the next key. This proves that the warning is shown before the wait
    // and not after it.
    terminal_.Then([&] { shown_while_waiting = Rows(); });
    terminal_.Type("y");  // a key, not an answer
    EXPECT_EQ(Outcome([&] { QuickInstall(console_, files_, c.dialect); }), "") << c.program_path;
    EXPECT_EQ(shown_while_waiting, c.rows) << c.program_path;
    // Equal to the rows seen during the wait, so the "y" brought up no question and no further
    // text.
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_TRUE(Red(c.rows.size() - 1)) << c.program_path;
    EXPECT_TRUE(fs_.changes.empty()) << c.program_path;
  }
  // The same paths where the interpreter reads them as written.
  for (const auto& [program_path, directory] :
       {std::pair{"C:\\TOM&JERRY\\DUVOR.EXE", "C:\\BBS\\COUNTER"},
        std::pair{"C:\\BBS\\DUVOR.EXE", "C:\\TOM&JERRY"}}) {
    // The window is not cleared in this loop, since only the batch file's text is looked at.
    fs_ = testing::MemoryFileSystem();
    SetUp();
    fs_.program_path = program_path;
    fs_.current_directory = directory;
    EXPECT_EQ(Run("\r", "ynn"), "");
    // The expected start comes from InstallLines rather than a literal, so this shows that the
    // paths were accepted and used; the spelling of the lines is pinned by the literals in other
    // tests.
    EXPECT_EQ(Batch("ARENA.BAT").rfind(InstallLines(directory, program_path, "Arena"), 0), 0u)
        << program_path;
  }
}

// Each door that is not installed says why in red, and its batch file stays.
TEST_F(QuickInstallTest, EachDoorNotInstalledSaysWhy) {
  const std::string old_batch = "cd \\doors\r\ngo.exe\r\nexit\r\n";
  const std::string kHelpReason =
      "Not installed: the name asks for the help text, so no start would be counted.";
  // The cases come in three groups: names that would not start the program for a door, a name that
  // would break the line, and files that hold installed lines already. In the last group names are
  // compared without regard to case ("arena" and "ARENA" are one door), runs of blanks are shown
  // as one, and an older pair of lines without the drive is recognised too.
  const struct {
    const char* what;
    std::string name;
    std::string batch;   // ARENA.BAT before
    std::string row;     // "" for none
    std::string counts;  // the summary's
  } cases[] = {
      {"all spaces", "    ", old_batch,
       "Not installed: the name holds no word, so the line would start the sysop menu.",
       "Installed: 0; already installed: 0; no batch file: 0; refused: 1."},
      {"no word", " \t\x01", old_batch,
       "Not installed: the name holds no word, so the line would start the sysop menu.",
       "Installed: 0; already installed: 0; no batch file: 0; refused: 1."},
      {"help word", "/?", old_batch, kHelpReason,
       "Installed: 0; already installed: 0; no batch file: 0; refused: 1."},
      {"help word between blanks", " --help\t", old_batch, kHelpReason,
       "Installed: 0; already installed: 0; no batch file: 0; refused: 1."},
      {"version word", "--version", old_batch, kHelpReason,
       "Installed: 0; already installed: 0; no batch file: 0; refused: 1."},
      {"a pipe", "a|b", old_batch,
       "Not installed: the door's name holds a byte that would change the batch line.",
       "Installed: 0; already installed: 0; no batch file: 0; refused: 1."},
      {"counts another door", "Second", kInstalled + std::string("Space   Trader\r\n") + old_batch,
       "Not installed: this batch file counts Space Trader already.",
       "Installed: 0; already installed: 0; no batch file: 0; refused: 1."},
      {"counts this door already", "arena", kInstalled + std::string("ARENA\r\n") + old_batch, "",
       "Installed: 0; already installed: 1; no batch file: 0; refused: 0."},
      {"counts this door in the old two lines", "arena",
       "@CD \\BBS\\COUNTER\r\n@C:\\BBS\\COUNTER\\DUVOR.EXE ARENA\r\n" + old_batch, "",
       "Installed: 0; already installed: 1; no batch file: 0; refused: 0."},
  };
  for (const auto& c : cases) {
    fs_ = testing::MemoryFileSystem();
    SetUp();
    console_.ClearWindow();
    fs_.files[kHostList].content = HostRecord(c.name, "c:\\vadv\\doors\\arena.bat");
    Batch("ARENA.BAT") = c.batch;
    std::vector<std::string> shown_while_waiting;
    // Two Enters take both paths as offered and the "y" answers the one door. The step queued next
    // then sees the screen as it stands at the summary's wait.
    terminal_.TypeKeys("\r\ry");
    terminal_.Then([&] { shown_while_waiting = Rows(); });
    terminal_.TypeKeys(" ");  // ends the summary
    EXPECT_EQ(Outcome([&] { QuickInstall(console_, files_, BatchDialect::kDos); }), "") << c.what;
    EXPECT_EQ(Batch("ARENA.BAT"), c.batch) << c.what;
    EXPECT_TRUE(fs_.changes.empty()) << c.what;
    const std::vector<std::string> rows = Rows();
    EXPECT_EQ(shown_while_waiting, rows) << c.what;
    // Twelve is the least there can be: eight introduction rows, the question, an empty row, the
    // counts and "Done...".
    ASSERT_GE(rows.size(), 12u) << c.what;
    EXPECT_EQ(rows[8], "Add to C:\\VADV\\DOORS\\ARENA.BAT  [Y/N]: Y") << c.what;
    EXPECT_EQ(rows[rows.size() - 2], c.counts) << c.what;
    EXPECT_EQ(rows.back(), "Done...") << c.what;
    // A door installed already gets no reason, neither at its question nor in the summary, so the
    // twelve rows are all there are.
    if (c.row.empty()) {
      EXPECT_EQ(rows.size(), 12u) << c.what;
    } else {
      // A refusal adds its reason in row 9 and at least one row in the summary. The exact number
      // is left open because the summary's line may wrap.
      ASSERT_GE(rows.size(), 14u) << c.what;
      EXPECT_EQ(rows[9], c.row) << c.what;
      EXPECT_TRUE(Red(9)) << c.what;
      // Said again in the summary, with the door's name (a long line wraps).
      std::string said;
      // The summary's reason starts in row 11, behind the empty row, and ends before the last two
      // rows, the counts and "Done...". Joining the rows undoes the wrap: with the batch file's
      // path in front, the "no word" reason takes 88 characters, more than an 80-column row.
      for (size_t row = 11; row + 2 < rows.size(); ++row) said += rows[row];
      // A name made of blanks and control bytes would show nothing readable, so the summary names
      // such a door by its batch file.
      const std::string door = c.name.find_first_not_of(" \t\x01") == std::string::npos
                                   ? "C:\\VADV\\DOORS\\ARENA.BAT"
                                   : c.name;
      EXPECT_EQ(said, door + ": " + c.row.substr(std::string("Not installed: ").size())) << c.what;
    }
  }
}

// A door whose line would start the program with the help's word alone is
// refused; every other name is a door's, the help's words among others too.
TEST_F(QuickInstallTest, OnlyANameTheProgramTakesForHelpIsRefused) {
  // The help words count only in exactly this spelling and as the whole name, apart from blanks
  // around them. Capitals, a second word or quotation marks make it an ordinary door name.
  const struct {
    const char* name;
    bool installed;
  } cases[] = {
      {"/?", false},       {"  --help", false}, {"--version\t", false}, {"--HELP", true},
      {"--Version", true}, {"--help me", true}, {"/? /?", true},        {"\"/?\"", true},
  };
  const std::string old_batch = "go.exe\r\n";
  // D0.BAT, D1.BAT, ...: each door its own batch file.
  const auto batch_of = [](size_t i) {
    // One digit is enough for up to ten cases; an eleventh would get ':' in its file name.
    return std::string("D") + static_cast<char>('0' + i) + ".BAT";
  };
  std::string list;
  for (size_t i = 0; i < std::size(cases); ++i) {
    list += HostRecord(cases[i].name, std::string("C:\\VADV\\DOORS\\").append(batch_of(i)));
    Batch(batch_of(i)) = old_batch;
  }
  fs_.files[kHostList].content = list;
  // One "y" for each of the eight doors, then a key for the summary that the three refusals bring
  // up.
  EXPECT_EQ(Run("\r", std::string(std::size(cases), 'y') + " "), "");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string& batch = Batch(batch_of(i));
    EXPECT_EQ(batch, cases[i].installed
                         ? kInstalled + std::string(cases[i].name) + "\r\n" + old_batch
                         : old_batch)
        << cases[i].name;
  }
  const Lines rows = Rows();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[rows.size() - 2],
            "Installed: 5; already installed: 0; no batch file: 0; refused: 3.");
}

// Before the first question: the lines, and that the rest of each batch file
// runs where they leave it, in light green; the drive is said where they
// change it.
TEST_F(QuickInstallTest, SaysWhereTheBatchFilesGoOnBeforeTheFirstQuestion) {
  // The second case has paths without a drive: the "@C:" line drops out, the text says two lines
  // instead of three, and the closing sentence speaks of the directory only.
  const struct {
    const char* directory;
    const char* program_path;
    Lines rows;  // from row 2 to the first question
  } cases[] = {
      {"C:\\BBS\\COUNTER",
       "C:\\BBS\\COUNTER\\DUVOR.EXE",
       {"This will find out what doors you have installed and place the following",
        "three lines at the top of each batch file.", "@C:", "@CD C:\\BBS\\COUNTER",
        "@C:\\BBS\\COUNTER\\DUVOR.EXE <Name of the door here>",
        "The rest of each batch file then runs in this program's drive and directory.",
        "Add to C:\\VADV\\DOORS\\ARENA.BAT  [Y/N]: N"}},
      {"/srv/bbs",
       "/usr/bin/duvor",
       {"This will find out what doors you have installed and place the following",
        "two lines at the top of each batch file.", "@CD /srv/bbs",
        "@/usr/bin/duvor <Name of the door here>",
        "The rest of each batch file then runs in this program's directory.",
        "Add to C:\\VADV\\DOORS\\ARENA.BAT  [Y/N]: N"}},
  };
  for (const auto& c : cases) {
    fs_ = testing::MemoryFileSystem();
    SetUp();
    console_.ClearWindow();
    fs_.current_directory = c.directory;
    fs_.program_path = c.program_path;
    fs_.directories.insert(c.directory);
    // One answer for three doors, so V stops at the second question with "out of keys". That is
    // intended: what the test compares is on the screen by then.
    terminal_.TypeKeys("\r\rn");
    EXPECT_EQ(Outcome([&] { QuickInstall(console_, files_, BatchDialect::kDos); }), "out of keys")
        << c.directory;
    const Lines rows = Rows();  // the next question follows
    ASSERT_GT(rows.size(), 2 + c.rows.size()) << c.directory;
    EXPECT_EQ(Lines(rows.begin() + 2, rows.begin() + 2 + c.rows.size()), c.rows) << c.directory;
    // The expected rows start at row 2 and end with the question, so the row before the question
    // has the number c.rows.size(). With seven rows they fill 2 to 8, the question is row 8 and
    // the sentence row 7.
    const int said = static_cast<int>(c.rows.size());  // the row before the first question
    for (int column = 0; column < static_cast<int>(rows[said].size()); ++column) {
      // Compares the whole attribute, light green on black, at each column of the sentence, so a
      // colour change partway through it would show.
      EXPECT_EQ(console_.screen().At(said, column).attribute, 0x0A) << c.directory << column;
    }
    EXPECT_TRUE(fs_.changes.empty()) << c.directory;
  }
}

// A break at each key wait of V shows ^C in the colour the text before it
// left: red behind a red warning, light grey behind the light grey prompts.
TEST_F(QuickInstallTest, ABreakAtEachKeyWaitShowsItsCaretCInTheCurrentColour) {
  constexpr uint8_t kRed = 0x04, kLightGrey = 0x07;
  // The cases follow V from its first wait to its last. The break is pressed once `keys` are used
  // up, so those keys decide which wait it meets.
  const struct {
    const char* what;
    const char* program_path;
    const char* current_directory;
    BatchDialect dialect;
    std::string keys;  // before the break
    std::string row;   // the row the ^C ends
    uint8_t attribute;
  } cases[] = {
      {"host path", "C:\\BBS\\COUNTER\\DUVOR.EXE", "C:\\BBS\\COUNTER", BatchDialect::kDos, "",
       "Main VADV path: C:\\VADV\\", kLightGrey},
      {"no door list", "C:\\BBS\\COUNTER\\DUVOR.EXE", "C:\\BBS\\COUNTER", BatchDialect::kDos,
       "\b\b\b\bHOST\r", "Can't find doors.cfg!", kRed},
      {"program path", "C:\\My BBS\\DUVOR.EXE", "C:\\BBS\\COUNTER", BatchDialect::kDos, "\r",
       "This program's path would change the batch line: C:\\My BBS\\DUVOR.EXE", kRed},
      {"relative directory", "C:\\BBS\\COUNTER\\DUVOR.EXE", "C:\\BBS\\COUNTER", BatchDialect::kDos,
       "\r" + std::string(20, '\b') + "COUNTER\r",
       "Not a full path: the batch file starts in the host's directory.", kRed},
      {"directory", "C:\\BBS\\DUVOR.EXE", "C:\\TOM&JERRY", BatchDialect::kWindowsCmd, "\r\r",
       "This directory would change the batch line: C:\\TOM&JERRY", kRed},
      {"no directory yet", "C:\\BBS\\COUNTER\\DUVOR.EXE", "C:\\BBS\\COUNTER", BatchDialect::kDos,
       "\r" + std::string(20, '\b') + "C:\\NEW\r", "Press a key...", kLightGrey},
      {"question", "C:\\BBS\\COUNTER\\DUVOR.EXE", "C:\\BBS\\COUNTER", BatchDialect::kDos, "\r\r",
       "Add to C:\\VADV\\DOORS\\ARENA.BAT  [Y/N]: ", kLightGrey},
      {"summary", "C:\\BBS\\COUNTER\\DUVOR.EXE", "C:\\BBS\\COUNTER", BatchDialect::kDos, "\r\rnny",
       "Done...", kLightGrey},
  };
  for (const auto& c : cases) {
    fs_ = testing::MemoryFileSystem();
    SetUp();
    console_.ClearWindow();
    fs_.program_path = c.program_path;
    fs_.current_directory = c.current_directory;
    fs_.files.erase("C:\\VADV\\DOORS\\ST.BAT");  // the summary's reason
    terminal_.TypeKeys(c.keys);
    terminal_.PressBreak();
    EXPECT_EQ(Outcome([&] { QuickInstall(console_, files_, c.dialect); }), "status 255") << c.what;
    const Lines rows = Rows();
    ASSERT_FALSE(rows.empty()) << c.what;
    EXPECT_EQ(rows.back(), c.row + "^C") << c.what;
    const int row = static_cast<int>(rows.size()) - 1;
    const int column = static_cast<int>(c.row.size());
    // The three columns are the last character before the caret, the caret and the C. The same
    // colour in all of them shows that the break switched no colour.
    for (const int at : {column - 1, column, column + 1}) {
      EXPECT_EQ(console_.screen().At(row, at).attribute, c.attribute) << c.what << " column " << at;
    }
    EXPECT_EQ(console_.screen().At(row, column).glyph, '^') << c.what;
    EXPECT_TRUE(fs_.changes.empty()) << c.what;
  }
}

// The host finds a relative command in its own directory, whatever
// directory this program runs in.
TEST_F(QuickInstallTest, ARelativeBatchFileIsTheOneInTheHostsDirectory) {
  // The second DOORS directory has no drive and holds a batch file of the same name. If V opened
  // the command as it is written in the list, it would change that one.
  fs_.directories = {"D:\\HOST", "D:\\HOST\\DOORS", "DOORS"};
  fs_.files["D:\\HOST\\doors.cfg"].content = HostRecord("Galaxy", "DOORS\\GALAXY.BAT 1");
  const std::string old_batch = "go.exe\r\n";
  fs_.files["D:\\HOST\\DOORS\\GALAXY.BAT"].content = old_batch;
  fs_.files["DOORS\\GALAXY.BAT"].content = old_batch;  // beside the program: not the host's
  // Ten backspaces are more than the eight characters of the offered C:\VADV\, so D:\HOST starts
  // from an empty field. The second Enter takes the program path as offered.
  terminal_.TypeKeys(std::string(10, '\b') + "D:\\HOST\r\ry");
  EXPECT_EQ(Outcome([&] { QuickInstall(console_, files_, BatchDialect::kDos); }), "");
  EXPECT_EQ(Rows().back(), "Add to D:\\HOST\\DOORS\\GALAXY.BAT  [Y/N]: Y");
  EXPECT_EQ(fs_.files["D:\\HOST\\DOORS\\GALAXY.BAT"].content,
            kInstalled + std::string("Galaxy\r\n") + old_batch);
  EXPECT_EQ(fs_.changes, Lines{"replace D:\\HOST\\DOORS\\GALAXY.BAT"});
}

// The program's directory as the lines will name it: a relative one is
// refused, one on no named drive gets this one's, and one that does not
// exist yet is said in red while a key is awaited; then the lines name it.
TEST_F(QuickInstallTest, TheProgramsDirectoryIsAFullPathThatIsSaidWhenMissing) {
  constexpr char kRelative[] = "Not a full path: the batch file starts in the host's directory.";
  // "D:COUNTER" is refused although it names a drive, because without a backslash it depends on
  // that drive's current directory. "\BBS\COUNTER" is full but for the drive and is completed to
  // C:\BBS\COUNTER.
  const struct {
    const char* typed;
    Lines waiting;       // rows 3 on while the key is awaited; none: no wait
    const char* cd_row;  // the lines' directory change; "" when refused
  } cases[] = {
      {"COUNTER", {kRelative}, ""},
      {"D:COUNTER", {kRelative}, ""},
      {"C:\\NEW\\", {"There is no directory C:\\NEW yet.", "Press a key..."}, "@CD C:\\NEW"},
      {"\\BBS\\COUNTER", {}, "@CD C:\\BBS\\COUNTER"},
  };
  for (const auto& c : cases) {
    fs_ = testing::MemoryFileSystem();
    SetUp();
    console_.ClearWindow();
    terminal_.TypeKeys("\r" + std::string(20, '\b') + c.typed + "\r");
    Lines waiting;
    if (!c.waiting.empty()) {
      terminal_.Then([&] { waiting = Rows(); });
      terminal_.TypeKeys(" ");
    }
    // A refused directory ends V after the key, so no answers are queued for it. The other cases
    // go on to the three doors.
    if (*c.cd_row != '\0') terminal_.TypeKeys("nnn");
    EXPECT_EQ(Outcome([&] { QuickInstall(console_, files_, BatchDialect::kDos); }), "") << c.typed;
    EXPECT_TRUE(fs_.changes.empty()) << c.typed;
    const Lines rows = Rows();
    if (!c.waiting.empty()) {
      // The two path rows come first, so the warning begins in row 2. Only that row is checked for
      // red: "Press a key..." is shown in the prompts' light grey.
      ASSERT_EQ(waiting.size(), 2 + c.waiting.size()) << c.typed;
      EXPECT_EQ(Lines(waiting.begin() + 2, waiting.end()), c.waiting) << c.typed;
      EXPECT_TRUE(Red(2)) << c.typed;
    }
    if (*c.cd_row == '\0') {
      EXPECT_EQ(rows, waiting) << c.typed;  // nothing after the key
    } else {
      // Searched for rather than indexed, since the warning about a missing directory moves the
      // rows behind it down by two.
      EXPECT_NE(std::find(rows.begin(), rows.end(), c.cd_row), rows.end()) << c.typed;
      EXPECT_EQ(rows.back(), "Add to C:\\VADV\\DOORS\\ST.BAT  [Y/N]: N") << c.typed;
    }
  }
}

// Two doors whose commands name one batch file: only the first gets the
// lines, and the second names the door the file counts.
TEST_F(QuickInstallTest, ABatchFileNamedByTwoDoorsCountsTheFirst) {
  // The three commands differ in case and arguments but name the same file. Each door is judged by
  // the file as the doors before it left it: the second finds "Arena" there, and the third,
  // "ARENA", finds its own name in other letters.
  fs_.files[kHostList].content = HostRecord("Arena", "c:\\vadv\\doors\\arena.bat") +
                                 HostRecord("Arena Again", "C:\\VADV\\DOORS\\ARENA.BAT /X") +
                                 HostRecord("ARENA", "c:\\vadv\\doors\\Arena.Bat");
  EXPECT_EQ(Run("\r", "yyy "), "");
  EXPECT_EQ(Batch("ARENA.BAT"),
            std::string(kInstalled) + "Arena\r\ncd \\doors\r\ngo.exe\r\nexit\r\n");
  const std::vector<std::string> rows = Rows();
  // Eight introduction rows, three questions and one reason, then an empty row, the reason again,
  // the counts and "Done..." make 16.
  ASSERT_EQ(rows.size(), 16u);
  EXPECT_EQ(rows[9], "Add to C:\\VADV\\DOORS\\ARENA.BAT  [Y/N]: Y");
  EXPECT_EQ(rows[10], "Not installed: this batch file counts Arena already.");
  EXPECT_TRUE(Red(10));
  EXPECT_EQ(rows[11],
            "Add to C:\\VADV\\DOORS\\ARENA.BAT  [Y/N]: Y");  // the same door: nothing to say now
  EXPECT_EQ(rows[13], "Arena Again: this batch file counts Arena already.");
  EXPECT_EQ(rows[14], "Installed: 1; already installed: 1; no batch file: 0; refused: 1.");
  EXPECT_EQ(fs_.changes, Lines{"replace C:\\VADV\\DOORS\\ARENA.BAT"});
}

// The old text ends at its Ctrl-Z, as the interpreter reads it.
TEST_F(QuickInstallTest, WhatFollowsCtrlZIsNotWrittenBack) {
  // The length is given because the text holds a zero byte, at which a plain literal would end. It
  // has to be counted again when the text changes: 8 for the first line, 4 for "exit", 1 for
  // Ctrl-Z, 4 for "junk", 1 for the zero and 2 for the line end.
  Batch("ARENA.BAT") = std::string(
      "go.exe\r\nexit\x1a"
      "junk\0\r\n",
      20);
  EXPECT_EQ(Run("\r", "ynn"), "");
  // The text kept ends in "exit" without a line end, and one is added, so the last command stays a
  // complete line.
  EXPECT_EQ(Batch("ARENA.BAT"), std::string(kInstalled) + "Arena\r\ngo.exe\r\nexit\r\n");
}

// Doors are handled one at a time as the list is read: with a partial second record the first door
// is still asked about and installed, and its change stands when the read then stops the program.
TEST_F(QuickInstallTest, BadHostFilesStopAtTheirPlace) {
  const struct {
    const char* what;
    std::string list;
    bool list_read_only, batch_read_only;
    std::string answers;
    std::string outcome;
    size_t questions;
    bool arena_installed;
  } cases[] = {
      {"read-only door list", "", true, false, "", "Runtime error 005 at 0006:0001.\r\n", 0, false},
      {"partial record", HostRecord("Arena", "c:\\vadv\\doors\\arena.bat") + "part", false, false,
       "y", "Runtime error 100 at 0006:0003.\r\n", 1, true},
      {"read-only batch file", "", false, true, "y", "Runtime error 005 at 0006:0010.\r\n", 1,
       false},
  };
  for (const auto& c : cases) {
    fs_ = testing::MemoryFileSystem();
    SetUp();
    console_.ClearWindow();
    // An empty `list` keeps the one from Board; the read-only marks go on after SetUp, which has
    // just made the files anew.
    if (!c.list.empty()) fs_.files[kHostList].content = c.list;
    fs_.files[kHostList].read_only = c.list_read_only;
    fs_.files["C:\\VADV\\DOORS\\ARENA.BAT"].read_only = c.batch_read_only;
    EXPECT_EQ(Run("\r", c.answers), c.outcome) << c.what;
    size_t questions = 0;
    for (const std::string& row : Rows()) questions += row.rfind("Add to", 0) == 0;
    EXPECT_EQ(questions, c.questions) << c.what;
    // The old text starts with "cd", so a leading "@C:" is enough to tell an installed file from
    // an untouched one.
    EXPECT_EQ(Batch("ARENA.BAT").rfind("@C:", 0) == 0, c.arena_installed) << c.what;
  }
}

// Every file operation of V made to fail in turn: each batch file holds its
// old content or its new one.
TEST_F(QuickInstallTest, AFailureAtAnyStepLeavesEachBatchFileOldOrNew) {
  const std::string old_batch = "cd \\doors\r\ngo.exe\r\nexit\r\n";
  testing::SweepConsole sweep;
  // Board prepares the file system of the sweep, and the keys answer yes, no, yes. The check
  // therefore looks at the first and third batch file, the two that V replaces.
  testing::FailEachCallInTurn(
      Board, [&](Files& files) { QuickInstall(sweep.Start("\r\ryny"), files, BatchDialect::kDos); },
      [&](testing::MemoryFileSystem& memory, const testing::SweepRun& run) {
        for (const auto& [batch, name] :
             {std::pair{"ARENA.BAT", "Arena"}, std::pair{"ST.BAT", "Space Trader"}}) {
          // The old and the new text are the two results allowed, whichever call fails: an empty
          // or partly written batch file would leave the door unable to start.
          const std::string& content =
              memory.files[std::string("C:\\VADV\\DOORS\\") + batch].content;
          EXPECT_TRUE(content == old_batch ||
                      content == kInstalled + std::string(name) + "\r\n" + old_batch)
              << batch;
        }
        if (run.failed) {
          // The first 25 characters reach up to "0006"; the place behind the colon depends on
          // which call failed and is left out.
          EXPECT_EQ(run.outcome.substr(0, 25), "Runtime error 162 at 0006");
        }
      },
      {.code = 162, .replace_step = ReplaceStep::kSync});
}

}  // namespace
}  // namespace duvor
