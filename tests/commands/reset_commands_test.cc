#include "commands/reset_commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/command_fixture.h"
#include "tests/support/heap_room.h"
#include "tests/support/records.h"
#include "tests/support/sweep_console.h"
#include "usage/report.h"
#include "usage/usage_file.h"

namespace duvor {
namespace {

using testing::Lines;
using testing::Outcome;
using testing::Record;

constexpr char kTooManyLine[] = "duvor.dat holds more than 500 doors; nothing was changed.";
// Where duvor.cfg sends the report in these tests.
constexpr char kReportPath[] = "C:\\VA\\TXT\\R.TXT";

// The memory file system noting the calls on the usage file and duvor.cfg,
// and the replacements, each with how many bytes the terminal had been sent
// by then, so that a test sees whether anything reached the screen while the
// file was open (and locked). It can also make the file claim a size of its
// own, as a sparse file of millions of records would.
class WatchedFileSystem : public testing::MemoryFileSystem {
 public:
  explicit WatchedFileSystem(const testing::FakeTerminal& terminal) : terminal_(terminal) {}

  struct Call {
    // The usage file's "open", "size", "read 144@0", "write 48@0",
    // "replace", "close"; duvor.cfg's "cfg open", "cfg read 255@0",
    // "cfg close"; another file's "replace C:\VA\TXT\R.TXT".
    std::string what;
    size_t terminal_bytes;
  };
  std::vector<Call> calls;
  int64_t claimed_size = -1;  // what Size says, when not -1
  /// When set, a replacement of another file than the usage file keeps only
  /// the size of what it was given (a 46 KB report would not fit beside
  /// 500 records on DOS).
  bool drain_reports = false;
  std::vector<size_t> drained;

  Lines CallNames() const {
    Lines names;
    for (const Call& call : calls) names.push_back(call.what);
    return names;
  }
  /// Whether the terminal was sent anything between an open and its close,
  /// or after an open that no close followed (a stop while the file was open).
  bool ShownWhileOpen() const {
    for (size_t i = 0; i < calls.size(); ++i) {
      if (calls[i].what != "open") continue;
      size_t closed = terminal_.output.size();
      for (size_t j = i + 1; j < calls.size(); ++j) {
        if (calls[j].what == "close") {
          closed = calls[j].terminal_bytes;
          break;
        }
      }
      if (closed != calls[i].terminal_bytes) return true;
    }
    return false;
  }

  int OpenLocked(const Bytes& path, bool create, Handle* handle) override {
    Note("open");
    locking_ = true;  // the memory file system's own Open follows
    const int code = MemoryFileSystem::OpenLocked(path, create, handle);
    locking_ = false;
    return code;
  }
  // Only duvor.cfg is opened without the lock: its calls are noted apart
  // from the usage file's.
  int Open(const Bytes& path, OpenMode mode, Handle* handle) override {
    if (locking_) return MemoryFileSystem::Open(path, mode, handle);
    Note("cfg open");
    const int code = MemoryFileSystem::Open(path, mode, handle);
    if (code == 0) config_ = *handle;
    return code;
  }
  int Size(Handle handle, int64_t* size) override {
    Note("size");
    const int code = MemoryFileSystem::Size(handle, size);
    if (claimed_size >= 0) *size = claimed_size;
    return code;
  }
  int ReadAt(Handle handle, int64_t offset, char* buffer, size_t count, size_t* got) override {
    Note((handle == config_ ? "cfg read " : "read ") + Span(count, offset));
    return MemoryFileSystem::ReadAt(handle, offset, buffer, count, got);
  }
  int WriteAt(Handle handle, int64_t offset, std::string_view data) override {
    Note("write " + Span(data.size(), offset));
    return MemoryFileSystem::WriteAt(handle, offset, data);
  }
  int Close(Handle handle) override {
    Note(handle == config_ ? "cfg close" : "close");
    if (handle == config_) config_ = -1;
    return MemoryFileSystem::Close(handle);
  }
  ReplaceResult ReplaceWith(const Bytes& path, Content& content, bool durable) override {
    const bool usage = path == kUsageFileName;  // as the program spells it
    Note(usage ? "replace" : "replace " + path);
    if (usage || !drain_reports) return MemoryFileSystem::ReplaceWith(path, content, durable);
    char buffer[Content::kLeastRoom];
    size_t size = 0;
    for (std::string_view piece; !(piece = content.Next(buffer, sizeof buffer)).empty();) {
      size += piece.size();
    }
    drained.push_back(size);
    return {};
  }

 private:
  static std::string Span(size_t count, int64_t offset) {
    return std::to_string(count) + "@" + std::to_string(offset);
  }
  void Note(std::string what) { calls.push_back({std::move(what), terminal_.output.size()}); }
  const testing::FakeTerminal& terminal_;
  Handle config_ = -1;  // duvor.cfg's handle while it is open
  bool locking_ = false;
};

class ResetCommandsTest : public testing::CommandTest {
 protected:
  // duvor.cfg names the report, in a directory that is there.
  void SetUp() override {
    for (testing::MemoryFileSystem* memory :
         {&fs_, static_cast<testing::MemoryFileSystem*>(&watched_)}) {
      memory->directories.insert("C:\\VA\\TXT");
      memory->files[kConfigFileName].content = std::string(kReportPath) + "\r\n";
    }
  }

  std::string& Usage() { return fs_.files[kUsageFileName].content; }
  std::string& Report() { return fs_.files[kReportPath].content; }

  /// The report that a counting run writes for the records of `usage`: the
  /// report writer it ends with, on a file system of its own.
  static std::string CountedReport(const std::string& usage) {
    testing::MemoryFileSystem memory;
    testing::MemoryLockPort lock;
    Files files(memory, lock, memory);
    std::vector<DoorRecord> records;
    for (size_t at = 0; at + kRecordSize <= usage.size(); at += kRecordSize) {
      records.push_back(DecodeRecord(usage.data() + at));
    }
    EXPECT_EQ(Outcome([&] { WriteReport(files, records, "R.TXT"); }), "");
    return memory.files["R.TXT"].content;
  }

  /// The report of no doors: a counted report's heading (its first three
  /// lines) and footer (its last line) with no record line between them.
  static std::string NoDoorsReport() {
    const std::string one = CountedReport(Record("ARENA", 1));
    size_t heading = 0;
    for (int line = 0; line < 3; ++line) heading = one.find("\r\n", heading) + 2;
    const size_t footer = one.rfind("\r\n", one.size() - 3) + 2;
    return one.substr(0, heading) + one.substr(footer);
  }

  void ThreeDoors() {
    Usage() = Record("ARENA", 5) + Record("MOTH  ", 3) + Record("Space Trader", 9);
  }

  /// `count` records "DOOR 1", "DOOR 2", ... with uses 1, 2, ...
  static std::string Doors(int count) {
    std::string usage;
    usage.reserve(count * kRecordSize);
    for (int i = 1; i <= count; ++i) usage += Record("DOOR " + std::to_string(i), i);
    return usage;
  }
  /// Whether `usage` is Doors(count), record by record: a second copy of a
  /// 500-door file would not fit beside the first in a DOS test program.
  static bool IsDoors(const std::string& usage, int count) {
    if (usage.size() != count * kRecordSize) return false;
    for (int i = 1; i <= count; ++i) {
      if (usage.compare((i - 1) * kRecordSize, kRecordSize,
                        Record("DOOR " + std::to_string(i), i)) != 0) {
        return false;
      }
    }
    return true;
  }

  /// The usage file of the watched file system.
  std::string& Watched() { return watched_.files[kUsageFileName].content; }

  /// Runs command R, S or K on the watched file system.
  std::string Run(char command) {
    return Outcome([&] {
      if (command == 'R') ResetAllDoors(console_, watched_files_, clock_);
      if (command == 'S') ResetDoorByDoor(console_, watched_files_, clock_);
      if (command == 'K') KillDoors(console_, watched_files_);
    });
  }

  WatchedFileSystem watched_{terminal_};
  Files watched_files_{watched_, lock_, watched_};
};

TEST_F(ResetCommandsTest, WithoutAUsageFileROnlyWaitsAndSAndKShowNothing) {
  terminal_.Type("x");
  EXPECT_EQ(Outcome([&] { ResetAllDoors(console_, files_, clock_); }), "");
  EXPECT_EQ(Rows(), Lines{"Done..."});
  EXPECT_EQ(Outcome([&] { ResetDoorByDoor(console_, files_, clock_); }), "");
  EXPECT_EQ(Outcome([&] { KillDoors(console_, files_); }), "");
  EXPECT_EQ(Rows(), Lines{"Done..."});
  EXPECT_TRUE(fs_.changes.empty());
  EXPECT_EQ(fs_.files.count(kUsageFileName), 0u);
}

TEST_F(ResetCommandsTest, RResetsEveryDoorInPlaceAndWaitsForAKey) {
  ThreeDoors();
  std::string before = Usage();
  before[47] = 'Z';  // a byte behind the name stays
  Usage() = before;
  terminal_.Type("\x1b[D");  // any key ends the wait, an arrow too
  EXPECT_EQ(Outcome([&] { ResetAllDoors(console_, files_, clock_); }), "");
  EXPECT_EQ(Rows(),
            (Lines{"Resetting ARENA", "Resetting MOTH", "Resetting Space Trader", "Done..."}));
  std::string expected = Record("ARENA", 0, "3/1/2024") + Record("MOTH  ", 0, "3/1/2024") +
                         Record("Space Trader", 0, "3/1/2024");
  expected[47] = 'Z';
  EXPECT_EQ(Usage(), expected);
  // Three records written in place in one write, then the report.
  EXPECT_EQ(fs_.changes, (Lines{"write duvor.dat 144@0", "replace C:\\VA\\TXT\\R.TXT"}));

  // A larger board goes in writes of 16 records, every record reset.
  std::string twenty, reset;
  for (int i = 0; i < 20; ++i) {
    twenty += Record("DOOR" + std::to_string(i), i + 1);
    reset += Record("DOOR" + std::to_string(i), 0, "3/1/2024");
  }
  Usage() = twenty;
  fs_.changes.clear();
  terminal_.Type("x");
  EXPECT_EQ(Outcome([&] { ResetAllDoors(console_, files_, clock_); }), "");
  EXPECT_EQ(Usage(), reset);
  EXPECT_EQ(fs_.changes, (Lines{"write duvor.dat 768@0", "write duvor.dat 192@768",
                                "replace C:\\VA\\TXT\\R.TXT"}));
}

TEST_F(ResetCommandsTest, SResetsOnlyTheDoorsAnsweredY) {
  ThreeDoors();
  terminal_.TypeKeys("nYn");
  EXPECT_EQ(Outcome([&] { ResetDoorByDoor(console_, files_, clock_); }), "");
  EXPECT_EQ(Rows(), (Lines{"Reset ARENA [Y/N]: N", "Reset MOTH [Y/N]: Y", "Resetting MOTH",
                           "Reset Space Trader [Y/N]: N"}));
  EXPECT_EQ(Usage(),
            Record("ARENA", 5) + Record("MOTH  ", 0, "3/1/2024") + Record("Space Trader", 9));
}

TEST_F(ResetCommandsTest, KRemovesTheDoorsAnsweredYInOneReplacement) {
  const struct {
    std::string answers;
    std::string after;
  } cases[] = {
      {"yny", Record("MOTH  ", 3)},
      {"yyy", ""},
      {"nnn", Record("ARENA", 5) + Record("MOTH  ", 3) + Record("Space Trader", 9)},
  };
  for (const auto& c : cases) {
    ThreeDoors();
    fs_.changes.clear();
    terminal_.TypeKeys(c.answers);
    EXPECT_EQ(Outcome([&] { KillDoors(console_, files_); }), "");
    EXPECT_EQ(Usage(), c.after) << c.answers;
    EXPECT_EQ(fs_.changes, (Lines{"replace duvor.dat", "replace C:\\VA\\TXT\\R.TXT"}));
  }
  EXPECT_EQ(Rows().back(), "Remove Space Trader [Y/N]: N");
}

TEST_F(ResetCommandsTest, KAndSApplyTheAnswersToTheFileAsItIsThen) {
  ThreeDoors();
  // While the sysop answers, other nodes count ARENA and MOTH and add a door.
  terminal_.Then([&] {
    Usage() =
        Record("ARENA", 6) + Record("MOTH  ", 4) + Record("Space Trader", 9) + Record("NEW", 1);
  });
  terminal_.TypeKeys("nyn");
  EXPECT_EQ(Outcome([&] { KillDoors(console_, files_); }), "");
  EXPECT_EQ(Usage(), Record("ARENA", 6) + Record("Space Trader", 9) + Record("NEW", 1));
  // The report too is of the file as it is then, not of the list asked from.
  EXPECT_EQ(Report(), CountedReport(Usage()));

  // S: the sysop resets ARENA; meanwhile Space Trader is removed elsewhere
  // and NEW is counted again; then the sysop answers Y for both.
  terminal_.Type("y");
  terminal_.Then([&] { Usage() = Record("ARENA", 0, "3/1/2024") + Record("NEW", 2); });
  terminal_.TypeKeys("yy");
  EXPECT_EQ(Outcome([&] { ResetDoorByDoor(console_, files_, clock_); }), "");
  EXPECT_EQ(Usage(), Record("ARENA", 0, "3/1/2024") + Record("NEW", 0, "3/1/2024"));
  EXPECT_EQ(Report(), CountedReport(Usage()));
  const Lines rows = Rows();
  EXPECT_EQ(rows[rows.size() - 4], "Reset Space Trader [Y/N]: Y");
  EXPECT_EQ(rows[rows.size() - 3], "Gone from the usage file meanwhile; nothing reset.");
}

TEST_F(ResetCommandsTest, KAndSTellCopiesOfOneNameApart) {
  // A file can hold copies of one name (a damaged file, or one put together
  // by hand): each copy is a door of its own, told by its order.
  const std::string a = "LONG NAME";
  const struct {
    char command;
    std::string usage;
    std::string keys;
    std::string after;
  } cases[] = {
      {'K', Record(a, 1) + Record(a, 2) + Record(a, 3), "nyn", Record(a, 1) + Record(a, 3)},
      {'K', Record(a, 1) + Record("B", 2) + Record(a, 3) + Record(a, 4), "nnyn",
       Record(a, 1) + Record("B", 2) + Record(a, 4)},
      {'K', Record(a, 1) + Record("B", 2) + Record(a, 3), "yyy", ""},
      {'S', Record(a, 1) + Record("B", 2) + Record(a, 3), "nny",
       Record(a, 1) + Record("B", 2) + Record(a, 0, "3/1/2024")},
  };
  for (const auto& c : cases) {
    Usage() = c.usage;
    terminal_.TypeKeys(c.keys);
    EXPECT_EQ(Outcome([&] {
                if (c.command == 'K') KillDoors(console_, files_);
                if (c.command == 'S') ResetDoorByDoor(console_, files_, clock_);
              }),
              "")
        << c.command << " " << c.keys;
    EXPECT_EQ(Usage(), c.after) << c.command << " " << c.keys;
  }
}

TEST_F(ResetCommandsTest, ABreakDuringKChangesNothingAndDuringSKeepsWhatWasReset) {
  ThreeDoors();
  const std::string before = Usage();
  terminal_.TypeKeys("yy");
  terminal_.PressBreak();
  EXPECT_EQ(Outcome([&] { KillDoors(console_, files_); }), "status 255");
  EXPECT_EQ(Usage(), before);
  EXPECT_EQ(Rows().back(), "Remove Space Trader [Y/N]: ^C");

  terminal_.TypeKeys("y");
  terminal_.PressBreak();
  EXPECT_EQ(Outcome([&] { ResetDoorByDoor(console_, files_, clock_); }), "status 255");
  EXPECT_EQ(Usage(),
            Record("ARENA", 0, "3/1/2024") + Record("MOTH  ", 3) + Record("Space Trader", 9));
}

TEST_F(ResetCommandsTest, BadUsageFilesStopAtTheirPlace) {
  const std::string partial = Record("ARENA", 5) + "xyz";
  const struct {
    char command;
    std::string keys;
    std::string content;
    bool read_only;
    std::string outcome;
    std::string after;
  } cases[] = {
      {'R', "", partial, false, "Runtime error 100 at 0004:0003.\r\n",
       Record("ARENA", 0, "3/1/2024") + "xyz"},
      {'S', "y", partial, false, "Runtime error 100 at 0004:0013.\r\n",
       Record("ARENA", 0, "3/1/2024") + "xyz"},
      {'K', "y", partial, false, "Runtime error 100 at 0004:0023.\r\n", partial},
      {'R', "", Record("ARENA", 5), true, "Runtime error 005 at 0004:0001.\r\n",
       Record("ARENA", 5)},
      {'S', "", Record("ARENA", 5), true, "Runtime error 005 at 0004:0011.\r\n",
       Record("ARENA", 5)},
      {'K', "", Record("ARENA", 5), true, "Runtime error 005 at 0004:0021.\r\n",
       Record("ARENA", 5)},
  };
  for (const auto& c : cases) {
    Usage() = c.content;
    fs_.files[kUsageFileName].read_only = c.read_only;
    terminal_.TypeKeys(c.keys);
    const std::string outcome = Outcome([&] {
      if (c.command == 'R') ResetAllDoors(console_, files_, clock_);
      if (c.command == 'S') ResetDoorByDoor(console_, files_, clock_);
      if (c.command == 'K') KillDoors(console_, files_);
    });
    EXPECT_EQ(outcome, c.outcome) << c.command;
    EXPECT_EQ(Usage(), c.after) << c.command;
    // A counting run writes no report of a damaged file either.
    EXPECT_EQ(fs_.files.count(kReportPath), 0u) << c.command;
  }
}

// The checks below run one command each: a DOS test program that names one
// command holds that command's code only, and the three with the report
// writer do not fit one program beside a large test.
class OneCommandTest : public ResetCommandsTest {
 protected:
  static constexpr char kOldReport[] = "an old report\r\n";

  /// Runs command R, S or K on the watched file system.
  template <char kCommand>
  std::string RunOne() {
    return Outcome([&] { Command<kCommand>(console_, watched_files_); });
  }
  template <char kCommand>
  void Command(Console& console, Files& files) {
    if constexpr (kCommand == 'R') ResetAllDoors(console, files, clock_);
    if constexpr (kCommand == 'S') ResetDoorByDoor(console, files, clock_);
    if constexpr (kCommand == 'K') KillDoors(console, files);
  }

  static std::string Three() {
    return Record("ARENA", 5) + Record("MOTH  ", 3) + Record("Space Trader", 9);
  }

  // A sysop's terminal that stops reading (a frozen remote link) blocks the
  // console's writes; while the usage file is open that would hold up every
  // counting run on the other nodes. The red line of a report not written
  // waits for the lock's release too.
  struct ShownCase {
    std::string keys;
    std::string content;
    std::string outcome;
    Lines rows;
    Lines calls;
    std::string report_path = kReportPath;
  };
  template <char kCommand>
  void ExpectNothingShownWhileOpen(const std::vector<ShownCase>& cases) {
    // What the terminal had been sent when the lock was last released.
    size_t released_at = 0;
    lock_.before_call = [&](const char* call) {
      if (std::string_view(call) == "remove") released_at = terminal_.output.size();
    };
    for (const ShownCase& c : cases) {
      SCOPED_TRACE(c.keys);
      Watched() = c.content;
      watched_.files[kConfigFileName].content = c.report_path + "\r\n";
      console_.ClearWindow();
      watched_.calls.clear();
      const size_t start = terminal_.output.size();
      terminal_.TypeKeys(c.keys);
      EXPECT_EQ(RunOne<kCommand>(), c.outcome);
      EXPECT_EQ(Rows(), c.rows);
      EXPECT_EQ(watched_.CallNames(), c.calls);
      EXPECT_FALSE(watched_.ShownWhileOpen());
      EXPECT_EQ(terminal_.output.substr(start, released_at - start).find("not written"),
                std::string::npos);
      EXPECT_EQ(lock_.directories.count(kLockDirectoryName), 0u);
    }
    lock_.before_call = nullptr;
  }
  /// The calls on duvor.cfg and the report after the usage file's change,
  /// and the usage file's close after them when `closed`.
  static Lines WithReport(Lines calls, const std::string& path, bool closed) {
    for (const char* call : {"cfg open", "cfg read 255@0", "cfg close"}) calls.push_back(call);
    calls.push_back("replace " + path);
    if (closed) calls.push_back("close");
    return calls;
  }

  // The same limit as a counting run's: more than 500 records are refused
  // before any question, nothing is read past the size and nothing changes.
  // A huge sparse file is the same case; reading it whole would take
  // gigabytes.
  template <char kCommand>
  void ExpectTooManyRefused() {
    const struct {
      int doors;  // the content is Doors(doors), or a record of ARENA when 0
      int64_t claimed_size;
      const char* what;
    } files[] = {
        {501, -1, "501 records"},
        {0, int64_t{1} << 40, "a terabyte"},
    };
    for (const auto& file : files) {
      SCOPED_TRACE(file.what);
      std::string().swap(Watched());  // freed first: two such files would not fit on DOS
      Watched() = file.doors != 0 ? Doors(file.doors) : Record("ARENA", 5);
      watched_.claimed_size = file.claimed_size;
      watched_.calls.clear();
      watched_.changes.clear();
      console_.ClearWindow();
      // It waits for a key, so that the sysop reads the line before the menu
      // clears the window.
      EXPECT_EQ(RunOne<kCommand>(), "out of keys");
      EXPECT_EQ(Rows(), Lines{kTooManyLine});
      EXPECT_EQ(console_.screen().At(0, 0).attribute & 0x0F, 4);  // red
      EXPECT_EQ(watched_.CallNames(), (Lines{"open", "size", "close"}));
      EXPECT_EQ(watched_.OpenHandles(), 0);
      // Any key goes back to the menu.
      terminal_.Type("x");
      EXPECT_EQ(RunOne<kCommand>(), "");
      EXPECT_TRUE(file.doors != 0 ? IsDoors(Watched(), file.doors)
                                  : Watched() == Record("ARENA", 5));
      EXPECT_TRUE(watched_.changes.empty());
    }
  }

  // After R, S and K the report is what a counting run writes for the usage
  // file as the command leaves it; an S that resets nothing leaves it alone.
  // An empty report path sends a counting run's report to standard output;
  // the sysop's commands, on the screen, write none.
  struct LeftCase {
    std::string keys;
    std::string after;  // empty: no record left
    bool reported;
  };
  template <char kCommand>
  void ExpectTheReportOfTheFileLeft(const std::vector<LeftCase>& cases) {
    for (const LeftCase& c : cases) {
      SCOPED_TRACE(c.keys);
      Watched() = Three();
      watched_.files[kReportPath].content = kOldReport;
      console_.ClearWindow();
      terminal_.TypeKeys(c.keys);
      EXPECT_EQ(RunOne<kCommand>(), "");
      EXPECT_EQ(Watched(), c.after);
      const std::string& report = watched_.files[kReportPath].content;
      if (!c.reported) {
        EXPECT_EQ(report, kOldReport);
      } else if (c.after.empty()) {
        EXPECT_EQ(report, NoDoorsReport());
        EXPECT_EQ(report.size(), ReportSize(0));
      } else {
        EXPECT_EQ(report, CountedReport(c.after));
      }
      EXPECT_EQ(Rows().back().find("not written"), std::string::npos);
    }
    Watched() = Three();
    watched_.files[kConfigFileName].content = "\r\n";
    watched_.changes.clear();
    terminal_.TypeKeys(cases.front().keys);
    EXPECT_EQ(RunOne<kCommand>(), "");
    EXPECT_EQ(watched_.standard_output, "");
    EXPECT_EQ(watched_.changes.back().find("replace C:"), std::string::npos);
  }

  // A report that cannot be written is said in red after the command, and a
  // key goes back to the menu; the change of the usage file stands and the
  // old report stays.
  template <char kCommand>
  void ExpectReportFailuresSaid(const std::string& keys, const Lines& rows_before,
                                const std::string& after, const char* wait) {
    const struct {
      const char* what;
      void (*setup)(testing::MemoryFileSystem&);
      const char* line;
    } boards[] = {
        {"no duvor.cfg",
         [](testing::MemoryFileSystem& memory) { memory.files.erase(kConfigFileName); },
         "The report was not written: duvor.cfg (error 2)."},
        {"duvor.cfg is a directory",
         [](testing::MemoryFileSystem& memory) {
           memory.files.erase(kConfigFileName);
           memory.directories.insert(kConfigFileName);
         },
         "The report was not written: duvor.cfg (error 5)."},
        {"the report's directory is gone",
         [](testing::MemoryFileSystem& memory) {
           memory.files[kConfigFileName].content = "C:\\GONE\\R.TXT\r\n";
         },
         "The report was not written: C:\\GONE\\R.TXT (error 3)."},
        {"the report path names a directory",
         [](testing::MemoryFileSystem& memory) {
           memory.directories.insert("C:\\VA");
           memory.files[kConfigFileName].content = "C:\\VA\\TXT\r\n";
         },
         "The report was not written: C:\\VA\\TXT (error 5)."},
        {"the report path names the usage file",
         [](testing::MemoryFileSystem& memory) {
           memory.files[kConfigFileName].content = "DUVOR.DAT\r\n";
         },
         "The report was not written: DUVOR.DAT (error 5)."},
        {"the report is read-only",
         [](testing::MemoryFileSystem& memory) { memory.files[kReportPath].read_only = true; },
         "The report was not written: C:\\VA\\TXT\\R.TXT (error 5)."},
    };
    // Outside the loop: a script step that a faulty run leaves behind runs
    // in the next case.
    Lines shown_while_waiting;
    for (const auto& board : boards) {
      SCOPED_TRACE(board.what);
      shown_while_waiting.clear();
      Watched() = Three();
      watched_.files[kReportPath] = {kOldReport, false};
      watched_.directories.erase(kConfigFileName);
      watched_.files[kConfigFileName].content = std::string(kReportPath) + "\r\n";
      board.setup(watched_);
      console_.ClearWindow();
      terminal_.TypeKeys(keys);
      terminal_.Then([&] { shown_while_waiting = Rows(); });
      terminal_.TypeKeys(" ");
      EXPECT_EQ(RunOne<kCommand>(), "");  // back to the menu after the one key
      Lines rows = rows_before;
      rows.push_back(board.line);
      rows.push_back(wait);
      EXPECT_EQ(shown_while_waiting, rows);
      EXPECT_EQ(console_.screen().At(static_cast<int>(rows_before.size()), 0).attribute & 0x0F, 4);
      EXPECT_EQ(Watched(), after);
      EXPECT_EQ(watched_.files[kReportPath].content, kOldReport);
      EXPECT_EQ(watched_.OpenHandles(), 0);
      EXPECT_EQ(lock_.directories.count(kLockDirectoryName), 0u);
    }
  }

  // A command that stood still after its change until another node took the
  // lock over leaves the report to that node, whose records are newer, as a
  // counting run does; the change stands and the other node's lock stays.
  // The other node's line is found at the first look at the lock after the
  // usage file's last change (`change`) once the file's last call is
  // `last_call`.
  template <char kCommand>
  void ExpectTheReportLeftToTheLocksHolder(const std::string& keys, const std::string& change,
                                           const std::string& last_call, const std::string& after) {
    Watched() = Three();
    watched_.files[kReportPath].content = kOldReport;
    watched_.changes.clear();
    watched_.calls.clear();
    bool taken_over = false;
    lock_.before_call = [&](const char* call) {
      if (!taken_over && std::string_view(call) == "read" &&
          lock_.files.count(kLockHolderName) != 0 && !watched_.changes.empty() &&
          watched_.changes.back() == change && watched_.calls.back().what == last_call) {
        lock_.files[kLockHolderName] = "another node 1";
        taken_over = true;
      }
    };
    terminal_.TypeKeys(keys);
    EXPECT_EQ(RunOne<kCommand>(), "");
    lock_.before_call = nullptr;
    EXPECT_TRUE(taken_over);
    EXPECT_EQ(Watched(), after);
    EXPECT_EQ(watched_.files[kReportPath].content, kOldReport);
    EXPECT_EQ(lock_.files[kLockHolderName], "another node 1");
    EXPECT_EQ(Rows().back().find("not written"), std::string::npos);
  }

  // Every file operation of the command made to fail in turn. Up to the
  // change of the usage file a failure stops the program, and the file holds
  // the old records or the new ones (R and S: each record old or new), never
  // a shortened file. In reading duvor.cfg and writing the report it stops
  // nothing: the change stands, the report is the old one, and a red line
  // is said before the menu. (The failure sweep of tests/support wants every
  // failure to stop the program, so this one counts its calls itself.)
  template <char kCommand>
  void SweepEveryCall(const std::string& keys, const std::string& after) {
    const std::string before = Three();
    const std::string report = CountedReport(after);
    testing::SweepConsole sweep;
    int stops = 0;
    int went_on = 0;
    for (int k = 1;; ++k) {
      SCOPED_TRACE("failing call " + std::to_string(k));
      testing::MemoryFileSystem memory;
      memory.directories.insert("C:\\VA\\TXT");
      memory.files[kConfigFileName].content = std::string(kReportPath) + "\r\n";
      memory.files[kUsageFileName].content = before;
      memory.files[kReportPath].content = kOldReport;
      testing::MemoryLockPort lock;
      testing::FailingFileSystem failing(memory, memory);
      failing.fail_at = k;
      failing.replace_step = ReplaceStep::kRename;  // code 162
      Files files(failing, lock, failing);
      // Then one key for a wait after a red line.
      Console& console = sweep.Start(keys + " ");
      const std::string outcome = Outcome([&] { Command<kCommand>(console, files); });
      const std::string& usage = memory.files[kUsageFileName].content;
      const std::string& written = memory.files[kReportPath].content;
      EXPECT_EQ(lock.directories.count(kLockDirectoryName), 0u) << "the lock goes with the run";
      if (failing.calls < k) {  // no call failed: the whole command
        EXPECT_EQ(outcome, "");
        EXPECT_EQ(usage, after);
        EXPECT_EQ(written, report);
        EXPECT_EQ(memory.OpenHandles(), 0);
        break;
      }
      if (outcome.rfind("Runtime error 162 at ", 0) == 0) {
        ++stops;
        ASSERT_EQ(usage.size() % kRecordSize, 0u);
        if (kCommand == 'K') {
          EXPECT_TRUE(usage == before || usage == after);
        } else {
          for (size_t at = 0; at < usage.size(); at += kRecordSize) {
            EXPECT_TRUE(usage.compare(at, kRecordSize, before, at, kRecordSize) == 0 ||
                        usage.compare(at, kRecordSize, after, at, kRecordSize) == 0);
          }
        }
        // Only the close after it follows the report, whose write stands.
        EXPECT_TRUE(written == kOldReport || written == report);
        continue;
      }
      ++went_on;
      EXPECT_EQ(outcome, "");
      EXPECT_EQ(usage, after);
      EXPECT_EQ(written, kOldReport);
      EXPECT_EQ(memory.OpenHandles(), 0);
      bool said = false;
      for (int row = 0; row < kScreenRows; ++row) {
        if (console.screen().RowText(row).find("(error 162)") != std::string_view::npos) {
          said = (console.screen().At(row, 0).attribute & 0x0F) == 4;
        }
      }
      EXPECT_TRUE(said) << "a red line";
    }
    // duvor.cfg's open, read and close, and the report's replacement.
    EXPECT_EQ(went_on, 4);
    EXPECT_GE(stops, 4);
  }

  static std::string AllReset() {
    return Record("ARENA", 0, "3/1/2024") + Record("MOTH  ", 0, "3/1/2024") +
           Record("Space Trader", 0, "3/1/2024");
  }
  static std::string MothReset() {
    return Record("ARENA", 5) + Record("MOTH  ", 0, "3/1/2024") + Record("Space Trader", 9);
  }
};

TEST_F(OneCommandTest, RShowsNothingWhileTheUsageFileIsOpen) {
  ExpectNothingShownWhileOpen<'R'>({
      // The report is written before the file is closed, under its lock.
      {"x",
       Three(),
       "",
       {"Resetting ARENA", "Resetting MOTH", "Resetting Space Trader", "Done..."},
       WithReport({"open", "size", "read 144@0", "write 144@0"}, kReportPath, true),
       kReportPath},
      // A partial record after the whole ones: those are reset and shown,
      // no report is written, and the read of the partial one stops the
      // program.
      {"",
       Record("ARENA", 5) + Record("MOTH  ", 3) + "xyz",
       "Runtime error 100 at 0004:0003.\r\n",
       {"Resetting ARENA", "Resetting MOTH"},
       {"open", "size", "read 96@0", "write 96@0", "close"},
       kReportPath},
      // A report that cannot be written is said once the file is closed.
      {"x",
       Three(),
       "",
       {"Resetting ARENA", "Resetting MOTH", "Resetting Space Trader",
        "The report was not written: C:\\GONE\\R.TXT (error 3).", "Done..."},
       WithReport({"open", "size", "read 144@0", "write 144@0"}, "C:\\GONE\\R.TXT", true),
       "C:\\GONE\\R.TXT"},
  });
}

TEST_F(OneCommandTest, SShowsNothingWhileTheUsageFileIsOpen) {
  // The report once, after the last answer, from the file read again.
  ExpectNothingShownWhileOpen<'S'>({
      {"yny",
       Three(),
       "",
       {"Reset ARENA [Y/N]: Y", "Resetting ARENA", "Reset MOTH [Y/N]: N",
        "Reset Space Trader [Y/N]: Y", "Resetting Space Trader"},
       WithReport({"open", "size", "read 144@0", "close", "open", "size", "read 144@0",
                   "write 48@0", "close", "open", "size", "read 144@0", "write 48@96", "close",
                   "open", "size", "read 144@0"},
                  kReportPath, true),
       kReportPath},
  });
}

TEST_F(OneCommandTest, KShowsNothingWhileTheUsageFileIsOpen) {
  // The answers are applied in two reads: a count of the records kept, then
  // the records; the file is closed before it is replaced, and its lock held
  // on for the report.
  const Lines applied = {"open", "size",       "read 144@0", "close", "open",
                         "size", "read 144@0", "read 144@0", "close", "replace"};
  ExpectNothingShownWhileOpen<'K'>({
      {"yny",
       Three(),
       "",
       {"Remove ARENA [Y/N]: Y", "Remove MOTH [Y/N]: N", "Remove Space Trader [Y/N]: Y"},
       WithReport(applied, kReportPath, false),
       kReportPath},
      {"ynyx",
       Three(),
       "",
       {"Remove ARENA [Y/N]: Y", "Remove MOTH [Y/N]: N", "Remove Space Trader [Y/N]: Y",
        "The report was not written: C:\\GONE\\R.TXT (error 3).", "Press a key..."},
       WithReport(applied, "C:\\GONE\\R.TXT", false),
       "C:\\GONE\\R.TXT"},
  });
}

TEST_F(OneCommandTest, RRefusesAUsageFileOfMoreThan500Doors) { ExpectTooManyRefused<'R'>(); }
TEST_F(OneCommandTest, SRefusesAUsageFileOfMoreThan500DoorsBeforeAnyQuestion) {
  ExpectTooManyRefused<'S'>();
}
TEST_F(OneCommandTest, KRefusesAUsageFileOfMoreThan500DoorsBeforeAnyQuestion) {
  ExpectTooManyRefused<'K'>();
}

// Counting runs add no 501st door, but the file may be copied over meanwhile:
// the answers are then refused as a whole file of too many doors is.
TEST_F(ResetCommandsTest, AFileGrownPast500DuringTheQuestionsIsLeftAlone) {
  const struct {
    char command;
    std::string keys;
    Lines rows;
  } cases[] = {
      {'S', "y", {"Reset ARENA [Y/N]: Y", kTooManyLine}},
      {'K',
       "yny",
       {"Remove ARENA [Y/N]: Y", "Remove MOTH [Y/N]: N", "Remove Space Trader [Y/N]: Y",
        kTooManyLine}},
  };
  for (const auto& c : cases) {
    Watched() = Record("ARENA", 5) + Record("MOTH  ", 3) + Record("Space Trader", 9);
    console_.ClearWindow();
    watched_.changes.clear();
    terminal_.Then([&] { Watched() = Doors(501); });
    terminal_.TypeKeys(c.keys);
    EXPECT_EQ(Run(c.command), "out of keys") << c.command;  // waiting after the red line
    EXPECT_EQ(Rows(), c.rows) << c.command;
    EXPECT_TRUE(IsDoors(Watched(), 501)) << c.command;
    EXPECT_TRUE(watched_.changes.empty()) << c.command;
    EXPECT_EQ(watched_.OpenHandles(), 0) << c.command;
  }
}

TEST_F(OneCommandTest, RWritesTheReportOfTheFileItLeaves) {
  ExpectTheReportOfTheFileLeft<'R'>({{"x", AllReset(), true}});
}
TEST_F(OneCommandTest, SWritesTheReportOfTheFileItLeaves) {
  ExpectTheReportOfTheFileLeft<'S'>({{"nyn", MothReset(), true}, {"nnn", Three(), false}});
}
TEST_F(OneCommandTest, KWritesTheReportOfTheFileItLeaves) {
  ExpectTheReportOfTheFileLeft<'K'>({{"yny", Record("MOTH  ", 3), true},
                                     {"nnn", Three(), true},
                                     // No door left: the report of no doors.
                                     {"yyy", "", true}});
}

TEST_F(OneCommandTest, RSaysAReportThatCannotBeWrittenAndItsChangeStands) {
  ExpectReportFailuresSaid<'R'>("", {"Resetting ARENA", "Resetting MOTH", "Resetting Space Trader"},
                                AllReset(), "Done...");
}
TEST_F(OneCommandTest, SSaysAReportThatCannotBeWrittenAndItsChangeStands) {
  ExpectReportFailuresSaid<'S'>("nyn",
                                {"Reset ARENA [Y/N]: N", "Reset MOTH [Y/N]: Y", "Resetting MOTH",
                                 "Reset Space Trader [Y/N]: N"},
                                MothReset(), "Press a key...");
}
TEST_F(OneCommandTest, KSaysAReportThatCannotBeWrittenAndItsChangeStands) {
  ExpectReportFailuresSaid<'K'>(
      "yny", {"Remove ARENA [Y/N]: Y", "Remove MOTH [Y/N]: N", "Remove Space Trader [Y/N]: Y"},
      Record("MOTH  ", 3), "Press a key...");
}

TEST_F(OneCommandTest, RLeavesTheReportToANodeThatTookTheLockOver) {
  ExpectTheReportLeftToTheLocksHolder<'R'>("x", "write duvor.dat 144@0", "write 144@0", AllReset());
}
TEST_F(OneCommandTest, SLeavesTheReportToANodeThatTookTheLockOver) {
  // The lock taken again for the report, once its records are read.
  ExpectTheReportLeftToTheLocksHolder<'S'>("nyn", "write duvor.dat 48@48", "read 144@0",
                                           MothReset());
}
TEST_F(OneCommandTest, KLeavesTheReportToANodeThatTookTheLockOver) {
  ExpectTheReportLeftToTheLocksHolder<'K'>("yny", "replace duvor.dat", "replace",
                                           Record("MOTH  ", 3));
}

TEST_F(OneCommandTest, AFailureAtAnyStepOfRLeavesOldOrNewFilesAndOnlyTheReportsGoOn) {
  SweepEveryCall<'R'>("", AllReset());
}
TEST_F(OneCommandTest, AFailureAtAnyStepOfSLeavesOldOrNewFilesAndOnlyTheReportsGoOn) {
  SweepEveryCall<'S'>("yny", Record("ARENA", 0, "3/1/2024") + Record("MOTH  ", 3) +
                                 Record("Space Trader", 0, "3/1/2024"));
}
TEST_F(OneCommandTest, AFailureAtAnyStepOfKLeavesOldOrNewFilesAndOnlyTheReportsGoOn) {
  SweepEveryCall<'K'>("yny", Record("MOTH  ", 3));
}

// Last in the file: on DOS it skips itself, and it shares its test program
// with the first test (tests/dos/dos_tests.cmake gives each of the others a
// program of its own).
TEST_F(ResetCommandsTest, FiveHundredDoorsAreStillTaken) {
  // The file, the records read from it and the file as it should become.
  if (!testing::HeapHolds(3 * 500 * kRecordSize)) {
    GTEST_SKIP() << "no room for three copies of 500 records";
  }
  std::string all_reset;
  for (int i = 1; i <= 500; ++i) all_reset += Record("DOOR " + std::to_string(i), 0, "3/1/2024");
  const std::string last_answered_y = std::string(499, 'n') + "y";
  const struct {
    char command;
    std::string keys;
    std::string content;
    std::string outcome;
    std::string after;
    std::vector<size_t> reports;  // the sizes of the reports written
  } cases[] = {
      {'R', "x", Doors(500), "", all_reset, {ReportSize(500)}},
      {'S',
       last_answered_y,
       Doors(500),
       "",
       Doors(499) + Record("DOOR 500", 0, "3/1/2024"),
       {ReportSize(500)}},
      {'K', last_answered_y, Doors(500), "", Doors(499), {ReportSize(499)}},
      // 500 whole records and a partial one: a damaged file, not too many.
      {'R', "", Doors(500) + "xyz", "Runtime error 100 at 0004:0003.\r\n", all_reset + "xyz", {}},
  };
  watched_.drain_reports = true;
  for (const auto& c : cases) {
    Watched() = c.content;
    watched_.drained.clear();
    terminal_.TypeKeys(c.keys);
    EXPECT_EQ(Run(c.command), c.outcome) << c.command;
    EXPECT_EQ(Watched(), c.after) << c.command;
    EXPECT_EQ(watched_.drained, c.reports) << c.command;
  }
}

}  // namespace
}  // namespace duvor
