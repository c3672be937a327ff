#pragma once
// What every LockPort promises, as one typed suite. Each adapter's test file
// instantiates it with a place of its own:
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(Posix, LockPortContract, PosixLockPlace);
//
// A place is a lock port on a fresh, empty current directory, with the means
// to set things up and look at them behind the port's back. Paths given to
// these use `/` and the exact spelling on the host:
//
//   LockPort& lock_port();
//   void MakeFile(const std::string& path, const std::string& content);
//   void MakeDirectory(const std::string& path);
//   std::string Content(const std::string& path);  // the bytes of an existing file
//   std::string Listing(const std::string& directory);  // as in file_system_contract.h
//
// and, for a place that keeps names in capitals (DOS's FAT):
//
//   static constexpr bool kCapitalNames = true;

#include <gtest/gtest.h>

#include <string>

#include "platform/error_codes.h"
#include "platform/lock_port.h"
#include "tests/platform/file_system_contract.h"
#include "tests/support/sorted_vector.h"

namespace duvor::testing {

template <typename Place>
class LockPortContract : public ::testing::Test {
 protected:
  LockPort& port() { return place_.lock_port(); }
  // The names of the current directory but the hidden ones (".NAME"): a
  // spare directory that a port keeps for its next lock.
  std::string Listing() {
    const std::string all = place_.Listing("");
    std::string shown;
    for (size_t start = 0; start < all.size();) {
      const size_t end = all.find(' ', start);
      const std::string name = all.substr(start, end - start);
      if (!name.empty() && name[0] != '.') shown += name + " ";
      start = end == std::string::npos ? all.size() : end + 1;
    }
    return shown;
  }
  Place place_;
};

TYPED_TEST_SUITE_P(LockPortContract);

// A lock is made with its line, once: a second make fails on it, and the
// lock removed leaves nothing behind, neither at its name nor beside it.
TYPED_TEST_P(LockPortContract, ALockIsMadeWithItsLineOnceAndRemovedLeavingNothing) {
  LockPort& port = this->port();
  using Entry = LockPort::Entry;
  EXPECT_EQ(port.LookAtLock("LCK"), Entry::kMissing);
  ASSERT_EQ(port.MakeLock("LCK", "LCK\\HOLDER", "line one\r\n"), 0);
  EXPECT_EQ(port.LookAtLock("LCK"), Entry::kDirectory);
  EXPECT_EQ(this->place_.Content("LCK/HOLDER"), "line one\r\n");
  EXPECT_NE(port.MakeLock("LCK", "LCK\\HOLDER", "line two\r\n"), 0);
  EXPECT_EQ(this->place_.Content("LCK/HOLDER"), "line one\r\n");
  port.Tidy();  // what the failed try prepared
  EXPECT_EQ(this->Listing(), AsKept<TypeParam>("LCK "));
  ASSERT_EQ(port.RemoveLock("LCK", "LCK\\HOLDER", "LCK\\CLAIMED"), 0);
  EXPECT_EQ(port.LookAtLock("LCK"), Entry::kMissing);
  EXPECT_EQ(this->Listing(), "");

  // Something else in a lock stays there, and says so.
  ASSERT_EQ(port.MakeLock("LCK", "LCK\\HOLDER", "line three\r\n"), 0);
  this->place_.MakeFile("LCK/OTHER", "other");
  const int removed = port.RemoveLock("LCK", "LCK\\HOLDER", "LCK\\CLAIMED");
  if (removed != 0) {
    EXPECT_EQ(removed, error_code::kLockStuck);
    EXPECT_EQ(this->place_.Content("LCK/OTHER"), "other");
  } else {
    // Moved away whole, under a name of the process's own.
    EXPECT_EQ(port.LookAtLock("LCK"), Entry::kMissing);
  }
}

// The calls that waiters use on a lock: each makes, renames or removes only
// what it is asked to, and fails on what stands in its way.
TYPED_TEST_P(LockPortContract, TheWaitersCallsChangeOnlyWhatTheyAreAsked) {
  LockPort& port = this->port();
  using Entry = LockPort::Entry;
  const auto missing = [](int code) {
    return code == error_code::kFileNotFound || code == error_code::kPathNotFound;
  };
  this->place_.MakeDirectory("LCK");
  EXPECT_EQ(port.LookAtLock("LCK"), Entry::kDirectory);
  EXPECT_EQ(port.CreateNewFile("LCK\\HOLDER", "line one\r\n"), 0);
  EXPECT_EQ(port.CreateNewFile("LCK\\HOLDER", "line two\r\n"), error_code::kAccessDenied);
  Bytes read;
  EXPECT_EQ(port.ReadSmallFile("LCK\\HOLDER", 64, &read), 0);
  EXPECT_EQ(read, "line one\r\n");
  EXPECT_EQ(port.ReadSmallFile("LCK\\HOLDER", 4, &read), 0);
  EXPECT_EQ(read, "line");
  EXPECT_NE(port.RemoveDirectory("LCK"), 0) << "a directory with a file in it stays";

  // A rename never replaces, and of two renames of one file only the first
  // finds it.
  EXPECT_EQ(port.CreateNewFile("LCK\\OTHER", "other"), 0);
  EXPECT_EQ(port.RenameFile("LCK\\HOLDER", "LCK\\OTHER"), error_code::kAccessDenied);
  EXPECT_EQ(port.RenameFile("LCK\\HOLDER", "LCK\\CLAIMED"), 0);
  EXPECT_TRUE(missing(port.RenameFile("LCK\\HOLDER", "LCK\\CLAIMED2")));
  EXPECT_TRUE(missing(port.ReadSmallFile("LCK\\HOLDER", 64, &read)));
  EXPECT_EQ(port.ReadSmallFile("LCK\\CLAIMED", 64, &read), 0);
  EXPECT_EQ(read, "line one\r\n");

  EXPECT_EQ(port.DeleteFile("LCK\\CLAIMED"), 0);
  EXPECT_TRUE(missing(port.DeleteFile("LCK\\CLAIMED")));
  EXPECT_EQ(port.DeleteFile("LCK\\OTHER"), 0);
  EXPECT_EQ(port.RemoveDirectory("LCK"), 0);
  EXPECT_EQ(port.LookAtLock("LCK"), Entry::kMissing);
  EXPECT_TRUE(missing(port.RemoveDirectory("LCK")));

  // A file at the lock's name is no lock, and none is made there.
  this->place_.MakeFile("FILE.LCK", "a file");
  EXPECT_EQ(port.LookAtLock("FILE.LCK"), Entry::kRefused);
  EXPECT_NE(port.MakeLock("FILE.LCK", "FILE.LCK\\HOLDER", "mine\r\n"), 0);
  port.Tidy();
  EXPECT_EQ(this->place_.Content("FILE.LCK"), "a file");
}

// Every line differs from every other, of this process's locks too; this
// process's own line never names an ended process; a pause is a moment,
// and the clock does not go back over it.
TYPED_TEST_P(LockPortContract, LinesAreAllDifferentAndNeverNameALiveProcessAsEnded) {
  LockPort& port = this->port();
  SortedSet<Bytes> lines;  // no tree: the DOS images have no library code for one
  for (int i = 0; i < 12; ++i) {
    const Bytes line = port.HolderRecord();
    EXPECT_LE(line.size(), 100u) << line;
    EXPECT_FALSE(port.HolderGone(line)) << line;
    lines.insert(line);
  }
  EXPECT_EQ(lines.size(), 12u);
  EXPECT_FALSE(port.HolderGone("not a line of any holder"));
  EXPECT_FALSE(port.HolderGone(""));
  const uint32_t before = port.Milliseconds();
  port.Pause(0);
  EXPECT_LT(port.Milliseconds() - before, 10000u);
}

REGISTER_TYPED_TEST_SUITE_P(LockPortContract, ALockIsMadeWithItsLineOnceAndRemovedLeavingNothing,
                            TheWaitersCallsChangeOnlyWhatTheyAreAsked,
                            LinesAreAllDifferentAndNeverNameALiveProcessAsEnded);

}  // namespace duvor::testing
