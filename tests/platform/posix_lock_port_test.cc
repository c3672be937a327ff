#include "platform/posix/posix_lock_port.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/error_codes.h"
#include "platform/posix/system_calls.h"
#include "tests/platform/disk_place.h"
#include "tests/platform/lock_port_contract.h"
#include "tests/support/process.h"

namespace duvor {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

// The real lock calls in a temporary directory that is the current one.
class PosixLockPlace : public testing::CurrentTempDir {
 public:
  PosixLockPort& lock_port() { return port_; }
  void MakeFile(const std::string& path, const std::string& content) { WriteFile(path, content); }

 private:
  PosixLockPort port_;
};

}  // namespace

namespace testing {
INSTANTIATE_TYPED_TEST_SUITE_P(Posix, LockPortContract, PosixLockPlace);
}  // namespace testing

namespace {

class PosixLockPortTest : public ::testing::Test {
 protected:
  std::string Listing() { return testing::DiskListing(""); }
  PosixLockPlace place_;
  PosixLockPort& port_ = place_.lock_port();
};

// The lock comes whole from a directory of the process's own, which comes
// from a spare beside the lock when there is one of the caller's: renames
// cost ext4 a tenth of making and removing a directory. A spare that is not
// the caller's own directory (a link, another user's) is never used or
// touched.
TEST_F(PosixLockPortTest, TheLockComesWholeFromASpareOfTheCallersOwnOnly) {
  ASSERT_EQ(port_.MakeLock("DUVOR.LCK", "DUVOR.LCK\\HOLDER", "one\n"), 0);
  EXPECT_EQ(Listing(), "DUVOR.LCK ");
  EXPECT_EQ(ReadFile("DUVOR.LCK/HOLDER"), "one\n");
  ASSERT_EQ(port_.RemoveLock("DUVOR.LCK", "DUVOR.LCK\\HOLDER", "DUVOR.LCK\\CLAIMED"), 0);
  EXPECT_EQ(Listing(), ".DUVOR.LCK.spare ");
  // A line planted in the spare, a hard link to another file, is removed,
  // never written through: that file stays as it was.
  WriteFile("victim", "untouched\n");
  fs::create_hard_link("victim", ".DUVOR.LCK.spare/HOLDER");
  ASSERT_EQ(port_.MakeLock("DUVOR.LCK", "DUVOR.LCK\\HOLDER", "two\n"), 0);
  EXPECT_EQ(Listing(), "DUVOR.LCK victim ");
  EXPECT_EQ(ReadFile("DUVOR.LCK/HOLDER"), "two\n");
  EXPECT_EQ(ReadFile("victim"), "untouched\n");
  fs::remove("victim");
  // A try that fails keeps its directory ready, with its line, for the
  // next try of the same line; Tidy takes it away.
  EXPECT_EQ(port_.MakeLock("DUVOR.LCK", "DUVOR.LCK\\HOLDER", "three\n"), error_code::kAccessDenied);
  EXPECT_EQ(ReadFile("DUVOR.LCK/HOLDER"), "two\n");
  port_.Tidy();
  EXPECT_EQ(Listing(), ".DUVOR.LCK.spare DUVOR.LCK ");
  ASSERT_EQ(port_.RemoveLock("DUVOR.LCK", "DUVOR.LCK\\HOLDER", "DUVOR.LCK\\CLAIMED"), 0);
  EXPECT_EQ(Listing(), ".DUVOR.LCK.spare ");

  // Planted spares: a link to somebody's directory, another user's own.
  fs::remove(".DUVOR.LCK.spare");
  fs::create_directory("theirs");
  fs::create_symlink("theirs", ".DUVOR.LCK.spare");
  ASSERT_EQ(port_.MakeLock("DUVOR.LCK", "DUVOR.LCK\\HOLDER", "mine\n"), 0);
  EXPECT_FALSE(fs::is_symlink("DUVOR.LCK"));
  EXPECT_TRUE(fs::is_symlink(".DUVOR.LCK.spare"));
  EXPECT_TRUE(fs::is_empty("theirs"));
  ASSERT_EQ(port_.RemoveLock("DUVOR.LCK", "DUVOR.LCK\\HOLDER", "DUVOR.LCK\\CLAIMED"), 0);
  EXPECT_FALSE(fs::exists("DUVOR.LCK"));
  EXPECT_TRUE(fs::is_empty("theirs"));
  if (geteuid() == 0) {
    fs::remove(".DUVOR.LCK.spare");
    fs::create_directory(".DUVOR.LCK.spare");
    ASSERT_EQ(chown(".DUVOR.LCK.spare", 65534, 65534), 0);
    ASSERT_EQ(port_.MakeLock("DUVOR.LCK", "DUVOR.LCK\\HOLDER", "mine\n"), 0);
    struct stat spare;
    ASSERT_EQ(lstat(".DUVOR.LCK.spare", &spare), 0);
    EXPECT_EQ(spare.st_uid, 65534u);
    ASSERT_EQ(port_.RemoveLock("DUVOR.LCK", "DUVOR.LCK\\HOLDER", "DUVOR.LCK\\CLAIMED"), 0);
    EXPECT_FALSE(fs::exists("DUVOR.LCK"));
  }
}

// A waiter's claim that renames the line to CLAIMED after the holder's last
// look goes away with the lock: the waiter then finds nothing to put back,
// and nothing is left under the holder's own name, whether the lock becomes
// the spare or another release made one meanwhile. Anything else in the
// lock stays.
TEST_F(PosixLockPortTest, ALineClaimedJustBeforeTheRemovalGoesWithTheLock) {
  const struct {
    const char* what;
    bool spare;           // one made by another release while the lock was held
    const char* planted;  // a file beside the line, or null
  } cases[] = {
      {"the lock becomes the spare", false, nullptr},
      {"a spare made meanwhile", true, nullptr},
      {"something else in it", true, "OTHER"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
    ASSERT_EQ(port_.MakeLock("DUVOR.LCK", "DUVOR.LCK\\HOLDER", "mine\n"), 0);
    if (c.spare) fs::create_directory(".DUVOR.LCK.spare");
    if (c.planted != nullptr) WriteFile(std::string("DUVOR.LCK/") + c.planted, "theirs\n");
    fs::rename("DUVOR.LCK/HOLDER", "DUVOR.LCK/CLAIMED");
    ASSERT_EQ(port_.RemoveLock("DUVOR.LCK", "DUVOR.LCK\\HOLDER", "DUVOR.LCK\\CLAIMED"), 0);
    std::string listing = Listing();
    if (c.planted != nullptr) {
      // Kept under the process's own name, with only what was planted.
      bool kept = false;
      for (const auto& entry : fs::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".DUVOR.LCK.") && name != ".DUVOR.LCK.spare") {
          kept = true;
          EXPECT_EQ(testing::DiskListing(name), "OTHER ");
          listing.erase(listing.find(name + " "), name.size() + 1);
        }
      }
      EXPECT_TRUE(kept);
    }
    EXPECT_EQ(listing, ".DUVOR.LCK.spare ");
    EXPECT_TRUE(fs::is_empty(".DUVOR.LCK.spare"));
  }
  // A claimed line that stands in the spare (left there before) goes into
  // the next lock made from it, and no further.
  for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
  fs::create_directory(".DUVOR.LCK.spare");
  WriteFile(".DUVOR.LCK.spare/CLAIMED", "an old holder\n");
  ASSERT_EQ(port_.MakeLock("DUVOR.LCK", "DUVOR.LCK\\HOLDER", "mine\n"), 0);
  ASSERT_EQ(port_.RemoveLock("DUVOR.LCK", "DUVOR.LCK\\HOLDER", "DUVOR.LCK\\CLAIMED"), 0);
  EXPECT_EQ(Listing(), ".DUVOR.LCK.spare ");
  EXPECT_TRUE(fs::is_empty(".DUVOR.LCK.spare"));
}

// A process killed at any moment of making or removing the lock leaves no
// lock, or a lock with its whole line: never one without. What it prepared
// is taken over by the next process of its number, never by another.
TEST_F(PosixLockPortTest, AKillAtAnyMomentLeavesNoLockWithoutItsLine) {
  for (int stop_after = 0; stop_after < 12; ++stop_after) {
    SCOPED_TRACE("stopped after call " + std::to_string(stop_after));
    fs::remove_all("DUVOR.LCK");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child makes and removes the lock, and dies at the chosen call:
      // it counts its calls through the table.
      static int left;
      left = stop_after;
      static const posix::SystemCalls real = posix::calls;
      posix::calls.rename_noreplace = [](const char* from, const char* to) {
        if (left-- == 0) _exit(9);
        return real.rename_noreplace(from, to);
      };
      posix::calls.mkdir = [](const char* path, mode_t mode) {
        if (left-- == 0) _exit(9);
        return real.mkdir(path, mode);
      };
      posix::calls.open = [](const char* path, int flags, mode_t mode) {
        if (left-- == 0) _exit(9);
        return real.open(path, flags, mode);
      };
      posix::calls.unlink = [](const char* path) {
        if (left-- == 0) _exit(9);
        return real.unlink(path);
      };
      posix::calls.write = [](int fd, const void* data, size_t count) {
        if (left-- == 0) _exit(9);
        return real.write(fd, data, count);
      };
      PosixLockPort port;
      if (port.MakeLock("DUVOR.LCK", "DUVOR.LCK\\HOLDER", "whole line\n") != 0) _exit(2);
      if (port.RemoveLock("DUVOR.LCK", "DUVOR.LCK\\HOLDER", "DUVOR.LCK\\CLAIMED") != 0) _exit(3);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 2);
    ASSERT_NE(WEXITSTATUS(status), 3);
    if (fs::exists("DUVOR.LCK")) {
      EXPECT_EQ(ReadFile("DUVOR.LCK/HOLDER"), "whole line\n");
    }
    if (WEXITSTATUS(status) == 0) {
      EXPECT_FALSE(fs::exists("DUVOR.LCK"));
      break;
    }
  }
}

// A share's client without RENAME_NOREPLACE (sshfs): rename(2) would
// replace an empty directory, which is a DOS node's lock between its two
// steps. The lock is then made by mkdir and its line renamed into it: an
// empty lock and a live one stay as they were, a free name gets the lock
// with its whole line, and nothing is left beside it once it is removed.
TEST_F(PosixLockPortTest, AViewWithoutNoReplaceNeverReplacesAnEmptyLock) {
  const posix::SystemCalls real = posix::calls;
  posix::calls.rename_noreplace = [](const char*, const char*) {
    errno = EINVAL;
    return -1;
  };
  fs::create_directory("DUVOR.LCK");  // a DOS node's, its line not yet written
  EXPECT_EQ(port_.MakeLock("DUVOR.LCK", "DUVOR.LCK\\HOLDER", "mine\n"), error_code::kAccessDenied);
  EXPECT_TRUE(fs::is_empty("DUVOR.LCK"));
  WriteFile("DUVOR.LCK/HOLDER", "theirs\n");
  EXPECT_EQ(port_.MakeLock("DUVOR.LCK", "DUVOR.LCK\\HOLDER", "mine\n"), error_code::kAccessDenied);
  EXPECT_EQ(testing::DiskListing("DUVOR.LCK"), "HOLDER ");
  EXPECT_EQ(ReadFile("DUVOR.LCK/HOLDER"), "theirs\n");
  fs::remove_all("DUVOR.LCK");
  ASSERT_EQ(port_.MakeLock("DUVOR.LCK", "DUVOR.LCK\\HOLDER", "mine\n"), 0);
  EXPECT_EQ(Listing(), "DUVOR.LCK ");
  EXPECT_EQ(testing::DiskListing("DUVOR.LCK"), "HOLDER ");
  EXPECT_EQ(ReadFile("DUVOR.LCK/HOLDER"), "mine\n");
  ASSERT_EQ(port_.RemoveLock("DUVOR.LCK", "DUVOR.LCK\\HOLDER", "DUVOR.LCK\\CLAIMED"), 0);
  EXPECT_EQ(Listing(), "");
  // A DOS node's line that comes into the new directory before this one's
  // (a waiter removed that node's empty lock, and it goes on): the lock is
  // that node's, and stays so.
  posix::calls.mkdir = [](const char* path, mode_t mode) {
    const int made = posix::calls.mkdir.standard(path, mode);
    if (made == 0 && std::string_view(path) == "DUVOR.LCK")
      WriteFile("DUVOR.LCK/HOLDER", "dos\r\n");
    return made;
  };
  EXPECT_EQ(port_.MakeLock("DUVOR.LCK", "DUVOR.LCK\\HOLDER", "mine\n"), error_code::kAccessDenied);
  EXPECT_EQ(testing::DiskListing("DUVOR.LCK"), "HOLDER ");
  EXPECT_EQ(ReadFile("DUVOR.LCK/HOLDER"), "dos\r\n");
  port_.Tidy();
  posix::calls = real;
  fs::remove_all("DUVOR.LCK");
  EXPECT_EQ(Listing(), "");
}

// A share client's cached view (sshfs, for its cache time) still shows a
// lock that another node has removed: the kernel refuses RENAME_NOREPLACE
// over the cached name, though the server has nothing there. Once the
// removal of that lock finds it missing, the next lock goes into place by
// rename(2), which replaces at most an empty directory: a live lock with its
// line stays where it is.
TEST_F(PosixLockPortTest, AViewThatStillShowsARemovedLockLetsTheNextOneIn) {
  const posix::SystemCalls real = posix::calls;
  auto cached_lock = [] {
    posix::calls.rename_noreplace = [](const char* from, const char* to) {
      if (std::string_view(to).ends_with("DUVOR.LCK")) {
        errno = EEXIST;
        return -1;
      }
      return posix::calls.rename_noreplace.standard(from, to);
    };
  };
  for (const bool live : {false, true}) {
    SCOPED_TRACE(live ? "a live lock came meanwhile" : "nothing there");
    cached_lock();
    EXPECT_NE(port_.MakeLock("DUVOR.LCK", "DUVOR.LCK\\HOLDER", "mine\n"), 0);
    EXPECT_FALSE(fs::exists("DUVOR.LCK")) << "nothing made while the view shows a lock";
    EXPECT_EQ(port_.RemoveDirectory("DUVOR.LCK"), error_code::kFileNotFound);
    if (live) {
      fs::create_directory("DUVOR.LCK");
      WriteFile("DUVOR.LCK/HOLDER", "theirs\n");
    }
    EXPECT_EQ(port_.MakeLock("DUVOR.LCK", "DUVOR.LCK\\HOLDER", "mine\n") == 0, !live);
    EXPECT_EQ(ReadFile("DUVOR.LCK/HOLDER"), live ? "theirs\n" : "mine\n");
    posix::calls = real;
    if (live) {
      port_.Tidy();
      fs::remove_all("DUVOR.LCK");
    } else {
      ASSERT_EQ(port_.RemoveLock("DUVOR.LCK", "DUVOR.LCK\\HOLDER", "DUVOR.LCK\\CLAIMED"), 0);
    }
  }
  EXPECT_EQ(Listing(), ".DUVOR.LCK.spare ");
}

// The line a holder writes names this machine, its boot and process
// namespace, and this process; a waiter tells from it that the holder has
// ended only when all of them are its own.
TEST_F(PosixLockPortTest, AHolderLineTellsAnEndedProcessOfThisMachineAndNamespaceOnly) {
  const std::string mine = port_.HolderRecord();
  // The boot's second is the clock less the time since the boot, each in
  // whole seconds: taken at two moments it may differ by one.
  const std::string expected = testing::HolderMachine();
  ASSERT_EQ(mine.rfind("posix ", 0), 0u) << mine;
  const std::string here = mine.substr(6, mine.find(' ', 6) - 6);
  const auto boot_of = [](const std::string& m) {
    return std::stoll(m.substr(m.find('/') + 1, m.rfind('/') - m.find('/') - 1));
  };
  EXPECT_EQ(here.substr(0, here.find('/')), expected.substr(0, expected.find('/'))) << mine;
  EXPECT_EQ(here.substr(here.rfind('/')), expected.substr(expected.rfind('/'))) << mine;
  EXPECT_LE(std::llabs(boot_of(here) - boot_of(expected)), 1) << mine << " " << expected;
  const std::string machine = here.substr(0, here.rfind('/'));
  const std::string space = here.substr(here.rfind('/') + 1);
  ASSERT_EQ(mine.rfind("posix " + here + " " + std::to_string(getpid()) + " ", 0), 0u) << mine;
  const std::string ended = std::to_string(testing::EndedProcessId());
  const std::string host = machine.substr(0, machine.find('/'));
  const std::string boot = machine.substr(machine.find('/') + 1);
  const struct {
    std::string line;
    bool gone;
  } cases[] = {
      {mine, false},
      {"posix " + here + " " + ended + " 1 0123456789abcdef\n", true},
      {"posix " + here + " " + ended, true},
      {"posix " + here + " 1 1\n", false},  // init, alive
      {"posix another-host/" + boot + "/" + space + " " + ended + " 1\n", false},
      {"posix " + host + "/12345/" + space + " " + ended + " 1\n", false},  // a boot before
      {"posix " + machine + "/4026531999 " + ended + " 1\n", false},        // another namespace
      {"posix " + machine + "/- " + ended + " 1\n", false},
      {"posix " + machine + " " + ended + " 1\n", false},  // no namespace in it
      {"dos 12/24/2026 1234\r\n", false},
      {"posix " + here + " 0 1\n", false},
      {"posix " + here + " -5 1\n", false},
      {"posix " + here + " 99999999999999999999 1\n", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(port_.HolderGone(c.line), c.gone) << c.line;
}

}  // namespace
}  // namespace duvor
