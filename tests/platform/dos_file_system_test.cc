// The DOS file system adapter on a real DOS drive (DOSBox's C:): DOS's error
// codes, the read-only attribute, a replacement stopped after each of its
// steps and put right by the next open, and the names it uses.

#include "platform/dos/dos_file_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/dos_call.h"
#include "platform/error_codes.h"
#include "tests/dos/jump.h"

namespace duvor {
namespace {

using dos::Registers;

void Remove(const char* path) {
  Registers r;
  r.ax = 0x4100;
  r.dx = dos::Offset(path);
  dos::Int21(r);
}

bool Present(const Bytes& path) {
  Registers r;
  r.ax = 0x4300;
  r.dx = dos::Offset(path.c_str());
  return dos::Int21(r);
}

bool MakeDirectory(const std::string& path) {
  Registers r;
  r.ax = 0x3900;
  r.dx = dos::Offset(path.c_str());
  return dos::Int21(r);
}

void SetAttributes(const char* path, uint16_t attributes) {
  Registers r;
  r.ax = 0x4301;
  r.cx = attributes;
  r.dx = dos::Offset(path);
  dos::Int21(r);
}

// The content of a file, or "(missing)".
std::string Content(DosFileSystem& fs, const Bytes& path) {
  FileSystem::Handle handle = 0;
  if (fs.Open(path, OpenMode::kRead, &handle) != 0) return "(missing)";
  char buffer[200];
  size_t got = 0;
  fs.ReadAt(handle, 0, buffer, sizeof buffer, &got);
  fs.Close(handle);
  return std::string(buffer, got);
}

class DosFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"T_A.TXT", "T_B.TXT", "T_RO.TXT"}) {
      SetAttributes(name, 0);
      Remove(name);
      Remove(DosFileSystem::WorkName(name).c_str());
      Remove(DosFileSystem::ReadyName(name).c_str());
    }
  }
  DosFileSystem fs_;
};

TEST_F(DosFileSystemTest, OpenFailsWithDosCodes) {
  FileSystem::Handle handle = 0;
  EXPECT_EQ(fs_.Open("T_A.TXT", OpenMode::kRead, &handle), error_code::kFileNotFound);
  EXPECT_EQ(fs_.Open("NODIR\\T_A.TXT", OpenMode::kRead, &handle), error_code::kPathNotFound);
  EXPECT_EQ(fs_.OpenLocked("NODIR/T_A.TXT", true, &handle), error_code::kPathNotFound);
  EXPECT_FALSE(fs_.Exists("T_A.TXT"));
  EXPECT_EQ(fs_.Replace("NODIR\\T_A.TXT", "x", false).code, error_code::kPathNotFound);
  EXPECT_EQ(static_cast<int>(fs_.Replace("NODIR\\T_A.TXT", "x", false).step),
            static_cast<int>(ReplaceStep::kCreate));
}

TEST_F(DosFileSystemTest, LockedOpenCreatesAndRecordsGoWhereAsked) {
  FileSystem::Handle handle = 0;
  ASSERT_EQ(fs_.OpenLocked("t_a.txt", true, &handle), 0);
  int64_t size = -1;
  EXPECT_EQ(fs_.Size(handle, &size), 0);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(fs_.WriteAt(handle, 0, "0123456789"), 0);
  EXPECT_EQ(fs_.WriteAt(handle, 4, "ab"), 0);
  EXPECT_EQ(fs_.WriteAt(handle, 10, "Z"), 0);
  EXPECT_EQ(fs_.Size(handle, &size), 0);
  EXPECT_EQ(size, 11);
  char buffer[20];
  size_t got = 0;
  EXPECT_EQ(fs_.ReadAt(handle, 3, buffer, sizeof buffer, &got), 0);
  EXPECT_EQ(std::string(buffer, got), "3ab6789Z");
  EXPECT_EQ(fs_.Close(handle), 0);
  EXPECT_EQ(Content(fs_, "T_A.TXT"), "0123ab6789Z");
  EXPECT_EQ(fs_.OpenLocked("T_B.TXT", false, &handle), error_code::kFileNotFound);
}

TEST_F(DosFileSystemTest, ReadOnlyAttributeRefusesWriting) {
  ASSERT_EQ(fs_.Replace("T_RO.TXT", "kept", true).code, 0);
  SetAttributes("T_RO.TXT", 0x01);
  uint16_t attributes = 0;
  {
    Registers r;
    r.ax = 0x4300;
    r.dx = dos::Offset("T_RO.TXT");
    dos::Int21(r);
    attributes = r.cx;
  }
  if ((attributes & 0x01) == 0) GTEST_SKIP() << "this drive keeps no read-only attribute";
  FileSystem::Handle handle = 0;
  EXPECT_EQ(fs_.Open("T_RO.TXT", OpenMode::kReadWrite, &handle), error_code::kAccessDenied);
  EXPECT_EQ(fs_.OpenLocked("T_RO.TXT", true, &handle), error_code::kAccessDenied);
  const ReplaceResult refused = fs_.Replace("T_RO.TXT", "lost", true);
  EXPECT_EQ(refused.code, error_code::kAccessDenied);
  EXPECT_EQ(static_cast<int>(refused.step), static_cast<int>(ReplaceStep::kPrepare));
  EXPECT_TRUE(fs_.Exists("T_RO.TXT"));
  EXPECT_EQ(Content(fs_, "T_RO.TXT"), "kept");
  SetAttributes("T_RO.TXT", 0);
}

TEST_F(DosFileSystemTest, ReplaceWritesNewAndExistingFilesAndLeavesNoTemporaryFile) {
  ASSERT_EQ(fs_.Replace("T_A.TXT", "first", true).code, 0);
  EXPECT_EQ(Content(fs_, "T_A.TXT"), "first");
  ASSERT_EQ(fs_.Replace("t_a.txt", "second, longer", false).code, 0);
  EXPECT_EQ(Content(fs_, "T_A.TXT"), "second, longer");
  ASSERT_EQ(fs_.Replace("T_A.TXT", "", true).code, 0);
  EXPECT_EQ(Content(fs_, "T_A.TXT"), "");
  EXPECT_FALSE(Present(DosFileSystem::WorkName("T_A.TXT")));
  EXPECT_FALSE(Present(DosFileSystem::ReadyName("T_A.TXT")));
  // A device is written directly.
  EXPECT_EQ(fs_.Replace("NUL", "into nothing", false).code, 0);
}

TEST(DosFileSystemNames, TemporaryNamesDifferForEachFileAndIgnoreCase) {
  EXPECT_EQ(DosFileSystem::ReadyName("duvor.dat"), DosFileSystem::ReadyName("DUVOR.DAT"));
  EXPECT_NE(DosFileSystem::ReadyName("DUVOR.DAT"), DosFileSystem::ReadyName("DUVOR.CFG"));
  EXPECT_NE(DosFileSystem::WorkName("DUVOR.DAT"), DosFileSystem::ReadyName("DUVOR.DAT"));
  // Beside the file, in its directory.
  EXPECT_EQ(DosFileSystem::ReadyName("C:\\BBS\\R.TXT").substr(0, 7), "C:\\BBS\\");
  EXPECT_EQ(DosFileSystem::ReadyName("C:\\BBS\\R.TXT").size(), 7u + 12u);
}

TEST_F(DosFileSystemTest, SameFileKnowsDosNames) {
  ASSERT_EQ(fs_.Replace("T_A.TXT", "x", false).code, 0);
  EXPECT_TRUE(fs_.SameFile("t_a.txt", "C:\\T_A.TXT"));
  EXPECT_TRUE(fs_.SameFile("T_B.TXT", "t_b.txt"));  // neither there yet
  EXPECT_FALSE(fs_.SameFile("T_A.TXT", "T_B.TXT"));
  EXPECT_TRUE(fs_.SameFile("DUVOR.DAT.", "DUVOR.DAT"));  // a name DOS refuses, by its end
  EXPECT_EQ(fs_.CurrentDirectory().substr(0, 3), "C:\\");
}

// Names DOS will not take are refused before anything is made: a ready
// file that could never be renamed to its name would stay for good.
TEST_F(DosFileSystemTest, NamesDosWillNotTakeLeaveNothingBehind) {
  for (const char* name : {" R.TXT", "DUVOR.DAT.", "A[B.TXT", "A..TXT"}) {
    for (const bool durable : {false, true}) {
      const ReplaceResult result = fs_.Replace(name, "new", durable);
      EXPECT_NE(result.code, 0) << name;
      EXPECT_EQ(result.step, ReplaceStep::kPrepare) << name;
      EXPECT_FALSE(Present(DosFileSystem::WorkName(name))) << name;
      EXPECT_FALSE(Present(DosFileSystem::ReadyName(name))) << name;
    }
  }
}

// DOS takes no full name longer than 67 bytes. A report whose own name
// fits but whose work file beside it would not is written in place; a
// durable file keeps its replacement by rename.
std::vector<DosFileSystem::Stage> g_stages;
void Record(DosFileSystem::Stage stage) { g_stages.push_back(stage); }

TEST_F(DosFileSystemTest, AReportWhoseWorkFileWouldBeTooLongIsWrittenInPlace) {
  // C:\LP\D2345678\...\A.TXT: full names of 65 bytes (DOS takes it, not its
  // work file's 72) and of 74 (past DOS's limit, not past DOSBox's 80; its
  // work file's 81 is past both).
  std::string directory = "LP";
  ASSERT_TRUE(MakeDirectory(directory) || fs_.IsDirectory(directory));
  for (int i = 0; i < 7; ++i) {
    directory += "\\D2345678";
    if (!fs_.IsDirectory(directory)) {
      ASSERT_TRUE(MakeDirectory(directory)) << directory;
    }
  }
  for (const size_t depth : {6u, 7u}) {
    const std::string report = directory.substr(0, 2 + 9 * depth) + "\\A.TXT";
    const size_t full_length = 3 + report.size();
    for (const bool first : {true, false}) {  // a new report, then one there already
      g_stages.clear();
      fs_.SetStageHook(Record);
      const ReplaceResult result = fs_.Replace(report, first ? "first" : "second", false);
      fs_.SetStageHook(nullptr);
      EXPECT_EQ(result.code, 0) << report;
      EXPECT_EQ(Content(fs_, report), first ? "first" : "second") << report;
      EXPECT_TRUE(g_stages.empty()) << report << " (" << full_length << " bytes)";
    }
    if (depth == 6) {
      EXPECT_EQ(fs_.Replace(report, "durable", true).code, 0) << report;
      EXPECT_EQ(Content(fs_, report), "durable") << report;
    }
    Remove(report.c_str());
  }
  EXPECT_EQ(fs_.Replace("LP\\A.TXT", "short", false).code, 0);  // a work name that fits: as ever
  Remove("LP\\A.TXT");
}

// A replacement stopped after each of its steps, as a process that ends
// there: the next open, or the next replacement, finds the old content or
// the new one, whole, and no temporary file stays.
JumpBuffer g_stop;
DosFileSystem::Stage g_stop_at;

void StopAt(DosFileSystem::Stage stage) {
  if (stage == g_stop_at) LongJump(&g_stop, 1);
}

// What DOS does with a program's handles when it ends.
void CloseStrayHandles() {
  for (uint16_t handle = 5; handle < 20; ++handle) {
    Registers r;
    r.ax = 0x3E00;
    r.bx = handle;
    dos::Int21(r);
  }
}

struct StopCase {
  DosFileSystem::Stage stage;
  const char* after_open;  // what an open finds next
};

TEST_F(DosFileSystemTest, ReplacementStoppedAtEachStepLosesNothing) {
  using Stage = DosFileSystem::Stage;
  const StopCase cases[] = {
      {Stage::kWorkCreated, "old content"}, {Stage::kWorkWritten, "old content"},
      {Stage::kWorkClosed, "old content"},  {Stage::kReady, "old content"},
      {Stage::kOldDeleted, "new content"},  {Stage::kRenamed, "new content"},
  };
  for (const StopCase& c : cases) {
    for (const bool by_replace : {false, true}) {
      DosFileSystem fs;
      ASSERT_EQ(fs.Replace("T_A.TXT", "old content", true).code, 0);
      g_stop_at = c.stage;
      fs.SetStageHook(StopAt);
      if (SetJump(&g_stop) == 0) {
        fs.Replace("T_A.TXT", "new content", true);
        ADD_FAILURE();  // it went past its stop
      }
      CloseStrayHandles();
      DosFileSystem next;
      if (by_replace) {
        // The next run replaces the file again: it starts from what is there.
        EXPECT_EQ(next.Replace("T_A.TXT", "third", true).code, 0);
        EXPECT_EQ(Content(next, "T_A.TXT"), "third");
      } else {
        EXPECT_EQ(Content(next, "T_A.TXT"), c.after_open);
        FileSystem::Handle handle = 0;
        EXPECT_EQ(next.OpenLocked("T_A.TXT", false, &handle), 0);
        next.Close(handle);
        next.Recover("T_A.TXT");
        EXPECT_EQ(Content(next, "T_A.TXT"), c.after_open);
      }
      EXPECT_FALSE(Present(DosFileSystem::WorkName("T_A.TXT")));
      EXPECT_FALSE(Present(DosFileSystem::ReadyName("T_A.TXT")));
    }
  }
}

TEST(DosErrorCodes, DosNumbersAndCriticalErrorsGiveTheProgramsCodes) {
  struct Case {
    uint16_t dos_error;
    int critical;
    int code;
  };
  const Case cases[] = {
      {0x02, -1, 2},  {0x03, -1, 3},   {0x04, -1, 4},   {0x05, -1, 5},   {0x20, -1, 5},
      {0x21, -1, 5},  {0x27, -1, 101}, {0x13, -1, 150}, {0x15, -1, 152}, {0x1F, -1, 162},
      {0x53, 0, 150}, {0x53, 2, 152},  {0x53, 12, 162}, {0x06, -1, 162}, {0x0F, -1, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(dos::ErrorCodeOfDos(c.dos_error, c.critical), c.code);
}

}  // namespace
}  // namespace duvor
