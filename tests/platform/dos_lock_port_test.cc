// The DOS lock port on a real DOS drive (DOSBox's C:): the contract every
// lock port keeps, and DOS's own ways: the lock made in two steps and what
// another node may do between them, a lock that cannot be removed, the
// holder's line, and twelve locks taken in turn through the lock's rule,
// each with a line of its own.

#include "platform/dos/dos_lock_port.h"

#include <gtest/gtest.h>

#include <string>

#include "lock/node_lock.h"
#include "platform/dos/dos_call.h"
#include "platform/error_codes.h"
#include "tests/platform/dos_place.h"
#include "tests/platform/lock_port_contract.h"
#include "tests/support/sorted_vector.h"

namespace duvor {
namespace testing {
INSTANTIATE_TYPED_TEST_SUITE_P(Dos, LockPortContract, DosPlace);
}  // namespace testing

namespace {

using dos::Registers;
using testing::DosPlace;
using Entry = LockPort::Entry;

constexpr char kLock[] = "LCK";
constexpr char kHolder[] = "LCK\\HOLDER";
constexpr char kClaimed[] = "LCK\\CLAIMED";

bool Missing(int code) {
  return code == error_code::kFileNotFound || code == error_code::kPathNotFound;
}

uint32_t Decimal(const std::string& digits) {
  uint32_t value = 0;
  for (const char c : digits) value = value * 10 + static_cast<uint32_t>(c - '0');
  return value;
}

// What another node does in the moment between MakeLock's two steps.
DosPlace* g_place = nullptr;
void RemoveTheEmptyLock() { testing::Call(0x3A00, kLock); }
void RemoveItAndMakeALockWithALine() {
  RemoveTheEmptyLock();
  g_place->MakeDirectory(kLock);
  g_place->MakeFile("LCK/HOLDER", "another node's\r\n");
}
void RemoveItAndMakeADirectoryOnly() {
  RemoveTheEmptyLock();
  g_place->MakeDirectory(kLock);
}

class DosLockPortTest : public ::testing::Test {
 protected:
  DosLockPortTest() { g_place = &place_; }
  ~DosLockPortTest() override {
    port_.SetBetweenHook(nullptr);
    g_place = nullptr;
  }
  DosPlace place_;
  DosLockPort& port_ = place_.lock_port();
};

// A waiter that saw the directory without its line for the waiting time
// removed it, and another node made its lock at once: that lock is the
// other node's, and nothing of it is touched.
TEST_F(DosLockPortTest, ALineThatAnotherNodeWroteBetweenTheStepsIsLeftAlone) {
  port_.SetBetweenHook(RemoveItAndMakeALockWithALine);
  EXPECT_EQ(port_.MakeLock(kLock, kHolder, "mine\r\n"), error_code::kAccessDenied);
  EXPECT_EQ(port_.LookAtLock(kLock), Entry::kDirectory);
  EXPECT_EQ(place_.Listing(kLock), "HOLDER ");
  EXPECT_EQ(place_.Content("LCK/HOLDER"), "another node's\r\n");
}

// The empty directory removed, and nothing made since: its code, for the
// caller to look again; nothing is left.
TEST_F(DosLockPortTest, ADirectoryRemovedBetweenTheStepsGivesItsCode) {
  port_.SetBetweenHook(RemoveTheEmptyLock);
  EXPECT_TRUE(Missing(port_.MakeLock(kLock, kHolder, "mine\r\n")));
  EXPECT_EQ(port_.LookAtLock(kLock), Entry::kMissing);
  EXPECT_EQ(place_.Listing(""), "");
}

// Another node's directory made in the moment, its line not yet: the line
// goes into it and the lock is this process's. The other node's own line
// then finds this one (5), and its MakeLock gives that.
TEST_F(DosLockPortTest, ADirectoryWithoutALineMadeBetweenTheStepsTakesTheLine) {
  port_.SetBetweenHook(RemoveItAndMakeADirectoryOnly);
  ASSERT_EQ(port_.MakeLock(kLock, kHolder, "mine\r\n"), 0);
  port_.SetBetweenHook(nullptr);
  EXPECT_EQ(place_.Content("LCK/HOLDER"), "mine\r\n");
  EXPECT_EQ(port_.CreateNewFile(kHolder, "another node's\r\n"), error_code::kAccessDenied);
  EXPECT_EQ(place_.Content("LCK/HOLDER"), "mine\r\n");
  EXPECT_EQ(port_.RemoveLock(kLock, kHolder, kClaimed), 0);
  EXPECT_EQ(place_.Listing(""), "");
}

// DOS refuses to remove a directory with something in it with its error 5
// (DOSBox as well): the lock stays without its line, and says so; a lock
// gone already, or one without its line, is removed without a word.
TEST_F(DosLockPortTest, ALockWithSomethingElseInItIsStuckAndOneGoneIsNoFailure) {
  ASSERT_EQ(port_.MakeLock(kLock, kHolder, "mine\r\n"), 0);
  place_.MakeFile("LCK/OTHER", "other");
  Registers r;
  r.ax = 0x3A00;
  r.dx = dos::Offset(kLock);
  EXPECT_FALSE(dos::Int21(r));
  EXPECT_EQ(r.ax, 5) << "DOS's error for a directory with a file in it";
  EXPECT_EQ(port_.RemoveLock(kLock, kHolder, kClaimed), error_code::kLockStuck);
  EXPECT_EQ(port_.LookAtLock(kLock), Entry::kDirectory);
  EXPECT_EQ(place_.Listing(kLock), "OTHER ");
  testing::Call(0x4100, "LCK\\OTHER");

  EXPECT_EQ(port_.RemoveLock(kLock, kHolder, kClaimed), 0) << "a lock without its line";
  EXPECT_EQ(port_.LookAtLock(kLock), Entry::kMissing);
  EXPECT_EQ(port_.RemoveLock(kLock, kHolder, kClaimed), 0) << "a lock gone";
  EXPECT_EQ(place_.Listing(""), "");
}

// "dos M/D/Y TICKS PIT N\r\n": today's date as DOS gives it, the timer's
// ticks and counter, and the number of the line within this process, one
// more each time. Only what the runtime's formatter knows.
TEST_F(DosLockPortTest, TheLineHoldsTheDateTheTimerAndItsNumber) {
  Registers r;
  r.ax = 0x2A00;
  dos::Int21(r);
  const std::string date = "dos " + std::to_string(r.dx >> 8) + "/" + std::to_string(r.dx & 0xFF) +
                           "/" + std::to_string(r.cx) + " ";
  uint32_t last_number = 0;
  for (int i = 0; i < 3; ++i) {
    const Bytes line = port_.HolderRecord();
    // The date could turn at midnight between the two reads: once more.
    if (line.rfind(date, 0) != 0 && i == 0) continue;
    ASSERT_EQ(line.rfind(date, 0), 0u) << line;
    ASSERT_GE(line.size(), date.size() + 2);
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n") << line;
    const std::string numbers = line.substr(date.size(), line.size() - 2 - date.size());
    std::string fields[3];
    int field = 0;
    for (const char c : numbers) {
      if (c == ' ') {
        ++field;
        ASSERT_LT(field, 3) << line;
      } else {
        ASSERT_TRUE(c >= '0' && c <= '9') << line;
        fields[field] += c;
      }
    }
    ASSERT_EQ(field, 2) << line;
    for (const std::string& f : fields) EXPECT_FALSE(f.empty()) << line;
    EXPECT_LT(Decimal(fields[0]), dos::kTicksPerDay) << line;
    EXPECT_LE(Decimal(fields[1]), 65535u) << line;
    const uint32_t number = Decimal(fields[2]);
    if (last_number != 0) {
      EXPECT_EQ(number, last_number + 1) << line;
    }
    last_number = number;
  }
  // No DOS node can tell whether another has ended, whatever its line says.
  EXPECT_FALSE(port_.HolderGone("dos 1/3/2027 1234 5678 1\r\n"));
  EXPECT_FALSE(port_.HolderGone("posix host/1700000000/4026531836 999999 1 0123456789abcdef\n"));
}

// Twelve locks taken in turn through the lock's rule, as twelve runs of
// the program on one node take theirs: each has its own line, written
// whole, and nothing stays behind.
TEST_F(DosLockPortTest, TwelveLocksTakenInTurnHaveTwelveLines) {
  testing::SortedSet<std::string> lines;
  for (int i = 0; i < 12; ++i) {
    NodeLock lock(port_);
    ASSERT_EQ(lock.Take(), 0) << i;
    EXPECT_TRUE(lock.StillHeld()) << i;
    const std::string line = place_.Content("DUVOR.LCK/HOLDER");
    EXPECT_EQ(line.rfind("dos ", 0), 0u) << line;
    EXPECT_EQ(line.find("lu"), std::string::npos) << line;
    lines.insert(line);
    EXPECT_EQ(lock.Release(), 0) << i;
    EXPECT_EQ(place_.Listing(""), "") << i;
  }
  EXPECT_EQ(lines.size(), 12u);
}

}  // namespace
}  // namespace duvor
