#include "platform/posix/posix_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/error_codes.h"
#include "platform/posix/system_calls.h"
#include "tests/platform/disk_place.h"
#include "tests/platform/file_system_contract.h"
#include "tests/support/process.h"

namespace duvor {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

// The real file system in a temporary directory that is the current one,
// for the contract every file system keeps. Read-only is no write bit.
class PosixPlace : public testing::CurrentTempDir {
 public:
  PosixFileSystem& file_system() { return files_; }
  void MakeFile(const std::string& path, const std::string& content, bool read_only) {
    WriteFile(path, content);
    if (read_only) chmod(path.c_str(), 0444);
  }

 private:
  PosixFileSystem files_;
};

}  // namespace

namespace testing {
INSTANTIATE_TYPED_TEST_SUITE_P(Posix, FileSystemContract, PosixPlace);
}  // namespace testing

namespace {

// What is particular to a POSIX host: links, devices, owners, modes.
class PosixFileSystemTest : public ::testing::Test {
 protected:
  // Names left in the directory, to catch stray temporary files.
  std::string Listing() { return place_.Listing(""); }

  PosixPlace place_;
  PosixFileSystem& files_ = place_.file_system();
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
  ASSERT_EQ(files_.OpenLocked("caf\x82.txt", true, &handle), 0);
  EXPECT_EQ(files_.Close(handle), 0);
  EXPECT_TRUE(fs::exists("café.txt"));
  EXPECT_TRUE(files_.Exists("CAF\x82.TXT"));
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

TEST_F(PosixFileSystemTest, ADeviceIsWrittenDirectlyAndAFullOneFailsAtTheWrite) {
  for (const bool durable : {false, true}) {
    const ReplaceResult full = files_.Replace("/dev/full", "content", durable);
    EXPECT_EQ(full.code, error_code::kDiskWrite) << durable;
    EXPECT_EQ(full.step, ReplaceStep::kWrite) << durable;
    EXPECT_EQ(files_.Replace("/dev/null", "device", durable).code, 0) << durable;
  }
  EXPECT_EQ(Listing(), "");
}

// Targets that are not a plain file of the caller's: each is refused, or
// written as it should be, and the file another user cares about is intact.
TEST_F(PosixFileSystemTest, ReplaceRefusesTargetsThatAreNotTheCallersToReplace) {
  const bool root = geteuid() == 0;
  const bool block_devices = mknod("probe", S_IFBLK | 0600, makedev(7, 250)) == 0;
  unlink("probe");
  WriteFile("victim", "another user's file");
  fs::create_directory("pub");
  chmod("pub", 01777);  // shared: sticky and world-writable, as /tmp
  auto planted = [](const char* link, const char* target, uid_t owner) {
    symlink(target, link);
    if (lchown(link, owner, owner) != 0) ADD_FAILURE() << "lchown " << link;
  };
  const struct {
    const char* what;
    bool needs_root;
    bool needs_block_devices;
    std::function<void()> setup;
    const char* path;
    int code;
    ReplaceStep step;
    bool victim_written;
  } cases[] = {
      {"a block device", false, true, [] { mknod("disk", S_IFBLK | 0600, makedev(7, 250)); },
       "disk", error_code::kAccessDenied, ReplaceStep::kPrepare, false},
      {"a link to a block device", false, true,
       [] {
         mknod("disk2", S_IFBLK | 0600, makedev(7, 251));
         symlink("disk2", "to_disk");
       },
       "to_disk", error_code::kAccessDenied, ReplaceStep::kPrepare, false},
      {"another user's link in a shared directory", true, false,
       [&] { planted("pub/report", "../victim", 65534); }, "pub\\report", error_code::kAccessDenied,
       ReplaceStep::kPrepare, false},
      {"another user's link to a link of the caller's", true, false,
       [&] {
         symlink("../victim", "pub/mine");
         planted("pub/theirs", "mine", 65534);
       },
       "pub/theirs", error_code::kAccessDenied, ReplaceStep::kPrepare, false},
      {"the caller's own link in a shared directory", false, false,
       [] { symlink("../victim", "pub/own"); }, "pub/own", 0, ReplaceStep::kPrepare, true},
      {"a link of the shared directory's owner", true, false,
       [&] {
         fs::create_directory("theirs");
         chmod("theirs", 01777);
         chown("theirs", 65534, 65534);
         planted("theirs/report", "../victim", 65534);
       },
       "theirs/report", 0, ReplaceStep::kPrepare, true},
      {"a FIFO that nobody reads", false, false, [] { mkfifo("fifo", 0600); }, "fifo",
       error_code::kDriveNotReady, ReplaceStep::kCreate, false},
  };
  for (const bool durable : {false, true}) {
    for (const auto& c : cases) {
      if ((c.needs_root && !root) || (c.needs_block_devices && !block_devices)) continue;
      WriteFile("victim", "another user's file");
      c.setup();
      const ReplaceResult result = files_.Replace(c.path, "new content", durable);
      EXPECT_EQ(result.code, c.code) << c.what << (durable ? ", durable" : "");
      EXPECT_EQ(result.step, c.step) << c.what;
      EXPECT_EQ(ReadFile("victim"), c.victim_written ? "new content" : "another user's file")
          << c.what;
      EXPECT_EQ(Listing().find(".tmp"), std::string::npos) << c.what << ": " << Listing();
      for (const char* made : {"disk", "disk2", "to_disk", "pub/report", "pub/mine", "pub/theirs",
                               "pub/own", "theirs/report", "fifo"}) {
        unlink(made);
      }
    }
  }
}

TEST_F(PosixFileSystemTest, AReplacedFileKeepsItsOwnerGroupAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  WriteFile("report", "old");
  ASSERT_EQ(chown("report", 65534, 65534), 0);
  chmod("report", 0600);
  for (const bool durable : {false, true}) {
    ASSERT_EQ(files_.Replace("report", durable ? "durable" : "swapped", durable).code, 0);
    struct stat st;
    ASSERT_EQ(stat("report", &st), 0);
    EXPECT_EQ(st.st_uid, 65534u) << durable;
    EXPECT_EQ(st.st_gid, 65534u) << durable;
    EXPECT_EQ(st.st_mode & 07777, 0600u) << durable;
  }
  EXPECT_EQ(ReadFile("report"), "durable");
}

// Temporary names: a planted link under the report's fixed name is cleared,
// not followed; what stopped processes left beside a file is removed by the
// next replacement of that file; a living process's file stays.
TEST_F(PosixFileSystemTest, TemporaryFilesOfStoppedRunsAndPlantedLinksAreCleared) {
  WriteFile("victim", "another user's file");
  WriteFile("report", "old");
  symlink("victim", ".report.tmp");
  ASSERT_EQ(files_.Replace("report", "new", false).code, 0);
  EXPECT_EQ(ReadFile("report"), "new");
  EXPECT_EQ(ReadFile("victim"), "another user's file");
  EXPECT_EQ(Listing().find(".tmp"), std::string::npos) << Listing();

  const std::string dead = "999999999";  // beyond any pid the kernel gives
  const std::string living = std::to_string(getppid());
  for (const std::string& name :
       {".config." + dead + ".0123456789abcdef.tmp", ".config." + dead + "-3.tmp",
        ".config." + living + ".0123456789abcdef.tmp", ".other." + dead + "-0.tmp"}) {
    WriteFile(name, "half");
  }
  ASSERT_EQ(files_.Replace("config", "path\r\n", true).code, 0);
  EXPECT_FALSE(fs::exists(".config." + dead + ".0123456789abcdef.tmp"));
  EXPECT_FALSE(fs::exists(".config." + dead + "-3.tmp"));
  EXPECT_TRUE(fs::exists(".config." + living + ".0123456789abcdef.tmp"))
      << "its process may be writing it";
  EXPECT_TRUE(fs::exists(".other." + dead + "-0.tmp")) << "beside another file";
}

// A report the caller may write, in a directory the caller may not: written
// in place. The other files keep the all-or-nothing replacement and refuse.
TEST_F(PosixFileSystemTest, ADerivedFileInADirectoryTheCallerMayNotWriteIsWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs a second user";
  chmod(".", 0755);  // the second user must reach the directory
  fs::create_directory("locked");
  chmod("locked", 0755);
  WriteFile("locked/report", "an old report that is longer");
  ASSERT_EQ(chown("locked/report", 65534, 65534), 0);
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(90);
    PosixFileSystem files;
    const ReplaceResult report = files.Replace("locked/report", "new report", false);
    if (report.code != 0) _exit(91);
    const ReplaceResult durable = files.Replace("locked/report", "durable", true);
    _exit(durable.code == error_code::kAccessDenied && durable.step == ReplaceStep::kCreate ? 0
                                                                                            : 92);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile("locked/report"), "new report");
  EXPECT_EQ(Listing(), "locked ");
}

TEST_F(PosixFileSystemTest, SameFileSeesThroughDotDotAndLinks) {
  fs::create_directory("sub");
  WriteFile("usage.dat", "records");
  symlink("../usage.dat", "sub/link");
  const struct {
    const char* a;
    const char* b;
  } cases[] = {
      {"sub\\..\\Usage.Dat", "usage.dat"},
      {"sub/link", "usage.dat"},
      {"SUB\\LINK", "USAGE.DAT"},
  };
  for (const auto& c : cases) EXPECT_TRUE(files_.SameFile(c.a, c.b)) << c.a << " " << c.b;
}

TEST_F(PosixFileSystemTest, TheLockedOpenRefusesWhatHoldsNoRecords) {
  const bool root = geteuid() == 0;
  fs::create_directory("pub");
  chmod("pub", 01777);
  WriteFile("victim", "another user's file");
  mkfifo("fifo", 0600);
  symlink("gone/usage", "dangling");
  symlink("../victim", "pub/usage");
  if (root) lchown("pub/usage", 65534, 65534);
  const struct {
    const char* path;
    int code;
  } cases[] = {
      {"fifo", error_code::kAccessDenied},  // and at once: no writer is waited for
      {"dangling", error_code::kPathNotFound},
      {"pub/usage", root ? error_code::kAccessDenied : 0},
  };
  for (const auto& c : cases) {
    FileSystem::Handle handle = -1;
    EXPECT_EQ(files_.OpenLocked(c.path, true, &handle), c.code) << c.path;
    if (c.code == 0) files_.Close(handle);
  }
  EXPECT_TRUE(files_.Exists("fifo")) << "it opens for reading, without waiting for a writer";
  EXPECT_EQ(ReadFile("victim"), "another user's file");
}

// A second process waits for the lock; when the holder replaces the file
// before letting go, the waiter must end up holding the new file.
TEST_F(PosixFileSystemTest, AWaiterForTheLockGetsTheFileThatReplacedTheLockedOne) {
  WriteFile("usage", "old");
  FileSystem::Handle holder = -1;
  ASSERT_EQ(files_.OpenLocked("usage", true, &holder), 0);

  int result_pipe[2];
  ASSERT_EQ(pipe(result_pipe), 0);
  const pid_t child = fork();
  if (child == 0) {
    PosixFileSystem child_files;
    FileSystem::Handle handle = -1;
    std::string seen = "open failed";
    if (child_files.OpenLocked("usage", true, &handle) == 0) {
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

// The swapped table for one case, and the whole table as it was afterwards.
class SwappedCalls {
 public:
  explicit SwappedCalls(void (*swap)(posix::SystemCalls&)) : saved_(posix::calls) {
    swap(posix::calls);
  }
  ~SwappedCalls() { posix::calls = saved_; }
  SwappedCalls(const SwappedCalls&) = delete;
  SwappedCalls& operator=(const SwappedCalls&) = delete;

 private:
  const posix::SystemCalls saved_;
};

// Failures of the real adapter's system calls, one entry of the table of
// calls swapped at a time: each must come back as the program expects, with
// the old file whole, no temporary file left and no descriptor leaked.
class SwappedCallTest : public PosixFileSystemTest {
 protected:
  // How often the swapped call was made, so that a case cannot pass by
  // never reaching it.
  static inline int made = 0;

  // One call's failure as the call itself would fail.
  template <typename Result = int>
  static Result Fail(int error) {
    errno = error;
    return static_cast<Result>(-1);
  }

  static size_t OpenDescriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
  }

  using Calls = posix::SystemCalls;
  // A replacement under a swapped table: what the case is, whether it is
  // durable, the swap, and the failure it ends with (none where it goes on).
  struct ReplaceCase {
    const char* what;
    bool durable;
    void (*swap)(Calls&);
    int code = 0;
    ReplaceStep step = ReplaceStep::kPrepare;
  };

  // Replaces "report", which holds "old content", with `content` while
  // `swap` has changed the table; checks that the swapped call was made, that
  // no temporary file and no descriptor is left, and gives the result.
  ReplaceResult ReplaceWhileSwapped(void (*swap)(Calls&), bool durable, std::string_view content,
                                    const char* what) {
    WriteFile("report", "old content");
    made = 0;
    const size_t descriptors = OpenDescriptors();
    ReplaceResult result;
    {
      SwappedCalls swapped(swap);
      result = files_.Replace("report", content, durable);
    }
    EXPECT_GT(made, 0) << what << ": the swapped call was not made";
    EXPECT_EQ(Listing(), "report ") << what;
    EXPECT_EQ(OpenDescriptors(), descriptors) << what;
    return result;
  }
};

TEST_F(SwappedCallTest, AFailedCallDuringAReplacementLeavesTheOldFileWhole) {
  const ReplaceCase cases[] = {
      {"the temporary file cannot be made", true,
       [](Calls& c) { c.open = [](const char*, int, mode_t) { return ++made, Fail(EMFILE); }; },
       error_code::kTooManyOpenFiles, ReplaceStep::kCreate},
      {"the old mode cannot be given to it", false,
       [](Calls& c) { c.fchmod = [](int, mode_t) { return ++made, Fail(EPERM); }; },
       error_code::kAccessDenied, ReplaceStep::kCreate},
      {"a write fails", false,
       [](Calls& c) {
         c.write = [](int, const void*, size_t) { return ++made, Fail<ssize_t>(ENOSPC); };
       },
       error_code::kDiskWrite, ReplaceStep::kWrite},
      {"a write stores nothing", true,
       [](Calls& c) { c.write = [](int, const void*, size_t) { return ++made, ssize_t{0}; }; },
       error_code::kDiskWrite, ReplaceStep::kWrite},
      {"the flush to disk fails", true,
       [](Calls& c) { c.fsync = [](int) { return ++made, Fail(EIO); }; },
       error_code::kGeneralFailure, ReplaceStep::kSync},
      {"the close fails", false,
       [](Calls& c) {
         c.close = [](int fd) {
           posix::kLibcCalls.close(fd);  // the descriptor is gone all the same
           return ++made, Fail(EIO);
         };
       },
       error_code::kGeneralFailure, ReplaceStep::kClose},
      {"the rename fails", true,
       [](Calls& c) { c.rename = [](const char*, const char*) { return ++made, Fail(EXDEV); }; },
       error_code::kGeneralFailure, ReplaceStep::kRename},
      {"the exchange and then the rename fail", false,
       [](Calls& c) {
         c.exchange = [](const char*, const char*) { return Fail(EINVAL); };
         c.rename = [](const char*, const char*) { return ++made, Fail(EACCES); };
       },
       error_code::kAccessDenied, ReplaceStep::kRename},
  };
  for (const auto& c : cases) {
    const ReplaceResult result = ReplaceWhileSwapped(c.swap, c.durable, "new content", c.what);
    EXPECT_EQ(result.code, c.code) << c.what;
    EXPECT_EQ(result.step, c.step) << c.what;
    EXPECT_EQ(ReadFile("report"), "old content") << c.what;
  }
}

// What the adapter goes on after: an interrupted call is made again, a
// partial write is followed by the rest, a file system without the exchange
// gets the plain rename.
TEST_F(SwappedCallTest, AReplacementGoesOnAfterWhatTheCallsMayDoShortOfFailing) {
  const ReplaceCase cases[] = {
      {"writes that store a byte each", true,
       [](Calls& c) {
         c.write = [](int fd, const void* data, size_t count) {
           ++made;
           return posix::kLibcCalls.write(fd, data, count < 1 ? count : 1);
         };
       }},
      {"an interrupted write", false,
       [](Calls& c) {
         c.write = [](int fd, const void* data, size_t count) {
           return ++made == 1 ? Fail<ssize_t>(EINTR) : posix::kLibcCalls.write(fd, data, count);
         };
       }},
      {"an interrupted close, which closed the file", true,
       [](Calls& c) {
         c.close = [](int fd) {
           posix::kLibcCalls.close(fd);
           return ++made, Fail(EINTR);
         };
       }},
      {"no exchange on this file system", false,
       [](Calls& c) {
         c.exchange = [](const char*, const char*) { return ++made, Fail(EINVAL); };
       }},
  };
  for (const auto& c : cases) {
    const std::string_view content = "new content, longer than the old";
    EXPECT_EQ(ReplaceWhileSwapped(c.swap, c.durable, content, c.what).code, 0) << c.what;
    EXPECT_EQ(ReadFile("report"), content) << c.what;
  }
}

// The usage file's own calls: reads and writes at an offset, the lock, the
// cut. `after` is what a read returned, else the file's content afterwards.
TEST_F(SwappedCallTest, TheUsageFilesCallsReportFailuresAndRetryInterruptions) {
  using Calls = posix::SystemCalls;
  enum class Operation { kRead, kWrite, kLock, kTruncate };
  const struct {
    const char* what;
    Operation operation;
    void (*swap)(Calls&);
    int code;
    const char* after;
  } cases[] = {
      {"an interrupted read", Operation::kRead,
       [](Calls& c) {
         c.pread = [](int fd, void* buffer, size_t count, off_t offset) {
           return ++made == 1 ? Fail<ssize_t>(EINTR)
                              : posix::kLibcCalls.pread(fd, buffer, count, offset);
         };
       },
       0, "0123456789"},
      {"a failed read", Operation::kRead,
       [](Calls& c) {
         c.pread = [](int, void*, size_t, off_t) { return ++made, Fail<ssize_t>(EIO); };
       },
       error_code::kGeneralFailure, ""},
      {"writes at an offset that store a byte each", Operation::kWrite,
       [](Calls& c) {
         c.pwrite = [](int fd, const void* data, size_t count, off_t offset) {
           ++made;
           return posix::kLibcCalls.pwrite(fd, data, count < 1 ? count : 1, offset);
         };
       },
       0, "01abcdef89"},
      {"a write at an offset on a full disk", Operation::kWrite,
       [](Calls& c) {
         c.pwrite = [](int, const void*, size_t, off_t) { return ++made, Fail<ssize_t>(ENOSPC); };
       },
       error_code::kDiskWrite, "0123456789"},
      {"an interrupted wait for the lock", Operation::kLock,
       [](Calls& c) {
         c.lock_wait = [](int fd, struct flock* lock) {
           return ++made <= 2 ? Fail(EINTR) : posix::kLibcCalls.lock_wait(fd, lock);
         };
       },
       0, "0123456789"},
      {"no locks on this file system", Operation::kLock,
       [](Calls& c) { c.lock_wait = [](int, struct flock*) { return ++made, Fail(ENOLCK); }; },
       error_code::kGeneralFailure, "0123456789"},
      {"the opened file cannot be looked at", Operation::kLock,
       [](Calls& c) { c.fstat = [](int, struct stat*) { return ++made, Fail(EIO); }; },
       error_code::kGeneralFailure, "0123456789"},
      {"a cut beyond what the file system takes", Operation::kTruncate,
       [](Calls& c) { c.ftruncate = [](int, off_t) { return ++made, Fail(EFBIG); }; },
       error_code::kDiskWrite, "0123456789"},
  };
  for (const auto& c : cases) {
    WriteFile("usage", "0123456789");
    made = 0;
    const size_t descriptors = OpenDescriptors();
    FileSystem::Handle handle = -1;
    int code = -1;
    std::string read;
    {
      if (c.operation == Operation::kRead || c.operation == Operation::kTruncate) {
        ASSERT_EQ(
            files_.Open("usage",
                        c.operation == Operation::kRead ? OpenMode::kRead : OpenMode::kReadWrite,
                        &handle),
            0);
      } else if (c.operation == Operation::kWrite) {
        ASSERT_EQ(files_.OpenLocked("usage", false, &handle), 0);
      }
      SwappedCalls swapped(c.swap);
      switch (c.operation) {
        case Operation::kRead: {
          char buffer[16];
          size_t got = 0;
          code = files_.ReadAt(handle, 0, buffer, sizeof buffer, &got);
          if (code == 0) read.assign(buffer, got);
          break;
        }
        case Operation::kWrite: code = files_.WriteAt(handle, 2, "abcdef"); break;
        case Operation::kLock:
          code = files_.OpenLocked("usage", false, &handle);
          if (code != 0) handle = -1;
          break;
        case Operation::kTruncate: code = files_.Truncate(handle, 4); break;
      }
    }
    if (handle >= 0) {
      EXPECT_EQ(files_.Close(handle), 0) << c.what;
    }
    EXPECT_GT(made, 0) << c.what << ": the swapped call was not made";
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_EQ(c.operation == Operation::kRead ? read : ReadFile("usage"), c.after) << c.what;
    EXPECT_EQ(OpenDescriptors(), descriptors) << c.what;
  }
}

}  // namespace
}  // namespace duvor
