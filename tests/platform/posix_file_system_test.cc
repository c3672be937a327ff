#include "platform/posix/posix_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/error_codes.h"
#include "tests/support/process.h"

namespace duvor {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The real file system, in a temporary directory that is the current one.
class PosixFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    fs::current_path(dir_.path());
  }
  void TearDown() override { fs::current_path(old_cwd_); }

  // Names left in the directory, to catch stray temporary files.
  std::string Listing() {
    std::string names;
    for (const auto& entry : fs::directory_iterator(".")) names += entry.path().filename().string() + " ";
    return names;
  }

  void MakeReadOnly(const std::string& path) { chmod(path.c_str(), 0444); }

  TempDir dir_;
  fs::path old_cwd_;
  PosixFileSystem files_;
};

TEST_F(PosixFileSystemTest, PathsAreFoundCaseBlindThroughBackslashesAndDriveLinks) {
  fs::create_directories("root/vadv");
  WriteFile("root/vadv/ARENA.BAT", "arena");
  fs::create_directory_symlink("root", "C:");
  FileSystem::Handle handle = -1;
  for (const char* path : {"C:\\VADV\\ARENA.BAT", "c:\\Vadv\\arena.bat", "C:/vadv/Arena.Bat"}) {
    ASSERT_EQ(files_.Open(path, OpenMode::kRead, &handle), 0) << path;
    char buffer[8];
    size_t got = 0;
    ASSERT_EQ(files_.ReadAt(handle, 0, buffer, sizeof buffer, &got), 0);
    EXPECT_EQ(std::string(buffer, got), "arena");
    EXPECT_EQ(files_.Close(handle), 0);
  }
  EXPECT_EQ(ResolveHostPath("c:\\vadv\\new.txt"), "C:/vadv/new.txt");  // a new name keeps its case
}

TEST_F(PosixFileSystemTest, CodePage437NamesAreUtf8OnTheHost) {
  FileSystem::Handle handle = -1;
  ASSERT_EQ(files_.Create("caf\x82.txt", &handle), 0);
  EXPECT_EQ(files_.Close(handle), 0);
  EXPECT_TRUE(fs::exists("café.txt"));
  EXPECT_TRUE(files_.Exists("CAF\x82.TXT"));
}

TEST_F(PosixFileSystemTest, OpenErrorsHaveTheirDosCodes) {
  fs::create_directory("dir");
  WriteFile("plain", "x");
  WriteFile("readonly", "x");
  MakeReadOnly("readonly");
  const struct {
    const char* path;
    OpenMode mode;
    int code;
  } cases[] = {
      {"missing", OpenMode::kRead, error_code::kFileNotFound},
      {"nodir\\missing", OpenMode::kRead, error_code::kPathNotFound},
      {"plain\\below", OpenMode::kRead, error_code::kPathNotFound},  // a file on the way
      {"dir", OpenMode::kRead, error_code::kAccessDenied},
      {"readonly", OpenMode::kReadWrite, error_code::kAccessDenied},  // root included
      {"readonly", OpenMode::kRead, 0},
  };
  for (const auto& c : cases) {
    FileSystem::Handle handle = -1;
    EXPECT_EQ(files_.Open(c.path, c.mode, &handle), c.code) << c.path;
    if (c.code == 0) files_.Close(handle);
  }
  EXPECT_FALSE(files_.Exists("dir"));
  EXPECT_FALSE(files_.Exists("missing"));
}

TEST_F(PosixFileSystemTest, ReadOnlyFilesAreNeitherEmptiedNorDeleted) {
  WriteFile("readonly", "keep");
  MakeReadOnly("readonly");
  FileSystem::Handle handle = -1;
  EXPECT_EQ(files_.Create("readonly", &handle), error_code::kAccessDenied);
  EXPECT_EQ(files_.Delete("readonly"), error_code::kAccessDenied);
  EXPECT_EQ(files_.Replace("readonly", "new", true).code, error_code::kAccessDenied);
  EXPECT_EQ(ReadFile("readonly"), "keep");
  EXPECT_EQ(files_.Delete("missing"), error_code::kFileNotFound);
}

TEST_F(PosixFileSystemTest, RecordsAreReadAndWrittenAtTheirPlace) {
  FileSystem::Handle handle = -1;
  ASSERT_EQ(files_.Create("data", &handle), 0);
  EXPECT_EQ(files_.WriteAt(handle, 0, "aaaa"), 0);
  EXPECT_EQ(files_.WriteAt(handle, 4, "bbbb"), 0);
  EXPECT_EQ(files_.WriteAt(handle, 2, "XX"), 0);
  int64_t size = 0;
  EXPECT_EQ(files_.Size(handle, &size), 0);
  EXPECT_EQ(size, 8);
  char buffer[16];
  size_t got = 0;
  EXPECT_EQ(files_.ReadAt(handle, 6, buffer, sizeof buffer, &got), 0);
  EXPECT_EQ(std::string(buffer, got), "bb");  // short at the end, no error
  EXPECT_EQ(files_.Close(handle), 0);
  EXPECT_EQ(ReadFile("data"), "aaXXbbbb");
  EXPECT_EQ(files_.Delete("DATA"), 0);
  EXPECT_FALSE(fs::exists("data"));
}

TEST_F(PosixFileSystemTest, ReplaceSwapsWholeContentKeepingModeAndLinks) {
  WriteFile("report", "old");
  chmod("report", 0640);
  // Durable (synced, renamed) and not (swapped in): the same outcome.
  for (const bool durable : {false, true}) {
    const std::string content = durable ? "durable content" : "new content";
    ASSERT_EQ(files_.Replace("REPORT", content, durable).code, 0);  // found case-blind
    EXPECT_EQ(ReadFile("report"), content);
    EXPECT_EQ(fs::status("report").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  }

  fs::create_directory("real");
  WriteFile("real/target", "old");
  fs::create_symlink("real/target", "link");
  ASSERT_EQ(files_.Replace("link", "through link", false).code, 0);
  EXPECT_TRUE(fs::is_symlink("link"));
  EXPECT_EQ(ReadFile("real/target"), "through link");

  ASSERT_EQ(files_.Replace("fresh", "made", false).code, 0);
  EXPECT_EQ(ReadFile("fresh"), "made");
  EXPECT_EQ(Listing().find(".tmp"), std::string::npos) << Listing();
}

TEST_F(PosixFileSystemTest, ReplaceFailuresNameTheirStepAndLeaveNoTemporaryFile) {
  fs::create_directory("dir");
  const struct {
    const char* path;
    int code;
    ReplaceStep step;
  } cases[] = {
      {"dir", error_code::kAccessDenied, ReplaceStep::kPrepare},
      {"nodir\\report", error_code::kPathNotFound, ReplaceStep::kCreate},
      {"/dev/full", error_code::kDiskWrite, ReplaceStep::kWrite},
  };
  for (const auto& c : cases) {
    const ReplaceResult result = files_.Replace(c.path, "content", false);
    EXPECT_EQ(result.code, c.code) << c.path;
    EXPECT_EQ(result.step, c.step) << c.path;
  }
  EXPECT_EQ(Listing(), "dir ");
  EXPECT_EQ(files_.Replace("/dev/null", "device", false).code, 0);
}

TEST_F(PosixFileSystemTest, LockedOpenCreatesAMissingFile) {
  FileSystem::Handle handle = -1;
  bool created = false;
  ASSERT_EQ(files_.OpenLocked("usage", true, &handle, &created), 0);
  EXPECT_TRUE(created);
  files_.Close(handle);
  ASSERT_EQ(files_.OpenLocked("USAGE", true, &handle, &created), 0);
  EXPECT_FALSE(created);
  files_.Close(handle);
  EXPECT_EQ(Listing(), "usage ");

  WriteFile("readonly", "x");
  MakeReadOnly("readonly");
  EXPECT_EQ(files_.OpenLocked("readonly", true, &handle, &created), error_code::kAccessDenied);
}

// A second process waits for the lock; when the holder replaces the file
// before letting go, the waiter must end up holding the new file.
TEST_F(PosixFileSystemTest, AWaiterForTheLockGetsTheFileThatReplacedTheLockedOne) {
  WriteFile("usage", "old");
  FileSystem::Handle holder = -1;
  bool created = false;
  ASSERT_EQ(files_.OpenLocked("usage", true, &holder, &created), 0);

  int result_pipe[2];
  ASSERT_EQ(pipe(result_pipe), 0);
  const pid_t child = fork();
  if (child == 0) {
    PosixFileSystem child_files;
    FileSystem::Handle handle = -1;
    bool child_created = false;
    std::string seen = "open failed";
    if (child_files.OpenLocked("usage", true, &handle, &child_created) == 0) {
      char buffer[16];
      size_t got = 0;
      child_files.ReadAt(handle, 0, buffer, sizeof buffer, &got);
      seen.assign(buffer, got);
    }
    if (write(result_pipe[1], seen.data(), seen.size()) < 0) _exit(2);
    _exit(0);
  }
  close(result_pipe[1]);
  usleep(200 * 1000);  // let the child block on the lock
  ASSERT_EQ(files_.Replace("usage", "new", true).code, 0);
  files_.Close(holder);

  char buffer[16];
  const ssize_t got = read(result_pipe[0], buffer, sizeof buffer);
  close(result_pipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<size_t>(got) : 0), "new");
}

}  // namespace
}  // namespace duvor
