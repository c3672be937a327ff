#include "usage/node_lock.h"

#include "platform/error_codes.h"
#include "stop/fatal_stop.h"

namespace duvor {
namespace {

// A holder's line is short; more than this is not one of ours.
constexpr size_t kMostRecord = 128;
// The longest time between two looks that still counts as watching a lock.
constexpr uint32_t kLongestLook = 5000;
// Tries in a row whose directory could not be made, though nothing stood at
// its name when looked at: no directory can be made there.
constexpr unsigned kMostVanished = 8;
// Takeovers of one dead lock that failed in a row with the same code: this
// node may not remove it.
constexpr unsigned kMostBreakFailures = 64;

// The lock this process holds, for a fatal stop on the way.
NodeLock* g_held = nullptr;

void ReleaseHeldLock() {
  if (NodeLock* lock = g_held) lock->Release();
}

bool Missing(int code) {
  return code == error_code::kFileNotFound || code == error_code::kPathNotFound;
}

}  // namespace

NodeLock::NodeLock(FileSystem& file_system)
    : fs_(file_system),
      directory_(kLockDirectoryName),
      holder_(kLockHolderName),
      claimed_(kLockClaimedName) {}

NodeLock::~NodeLock() {
  if (held_) Release();
}

void NodeLock::Forget() {
  seen_ = false;
  seen_record_.clear();
  checked_holder_ = false;
  break_failures_ = 0;
}

int NodeLock::Attempt(bool* taken) {
  *taken = false;
  const int made = fs_.MakeDirectory(directory_);
  if (made == 0) {
    mine_ = fs_.HolderRecord();
    const int wrote = fs_.CreateNewFile(holder_, mine_);
    // A line cut short by a full disk still marks the lock as held.
    if (wrote == 0 || wrote == error_code::kDiskWrite) {
      held_ = true;
      taken_at_ = fs_.Milliseconds();
      g_held = this;
      SetFatalStopCleanup(ReleaseHeldLock);
      vanished_ = 0;
      Forget();
      *taken = true;
      return 0;
    }
    // A HOLDER already there: this process stood still so long after making
    // the directory that a waiter took it for a dead node's. It is theirs now.
    if (wrote == error_code::kAccessDenied || Missing(wrote)) return 0;
    fs_.DeleteFile(holder_);
    fs_.RemoveDirectory(directory_);
    return wrote;
  }
  switch (fs_.LookAtLock(directory_)) {
    case FileSystem::LockEntry::kRefused: return error_code::kAccessDenied;
    case FileSystem::LockEntry::kMissing:
      // Released between the two looks, or no directory can be made here.
      return ++vanished_ > kMostVanished ? made : 0;
    case FileSystem::LockEntry::kDirectory: break;
  }
  vanished_ = 0;
  Bytes record;
  const bool no_holder = fs_.ReadSmallFile(holder_, kMostRecord, &record) != 0;
  if (no_holder) record = Bytes(1, '\0');  // no line can be that
  const uint32_t now = fs_.Milliseconds();
  // Only time that was watched counts: a waiter that stood still itself
  // may have missed the lock changing hands.
  if (!seen_ || record != seen_record_ || now - seen_last_ > kLongestLook) {
    Forget();
    seen_ = true;
    seen_record_ = record;
    seen_since_ = now;
  }
  seen_last_ = now;
  bool dead = now - seen_since_ >= kStaleLockMilliseconds;
  if (!dead && !no_holder && !checked_holder_) {
    checked_holder_ = true;
    dead = fs_.HolderGone(record);
  }
  return dead ? Break(record, no_holder) : 0;
}

int NodeLock::Break(const Bytes& seen, bool no_holder) {
  auto failed = [&](int code) {
    // Another waiter is taking it over right now, or this node may not.
    if (code == break_failure_) {
      ++break_failures_;
    } else {
      break_failure_ = code;
      break_failures_ = 1;
    }
    return break_failures_ >= kMostBreakFailures && !Missing(code) ? code : 0;
  };
  Bytes expected = seen;
  if (no_holder) {
    // Its node died before writing its line: give it one of ours, which
    // only one waiter can create, and claim that. A takeover that died half
    // way leaves CLAIMED behind.
    fs_.DeleteFile(claimed_);
    expected = fs_.HolderRecord();
    if (const int code = fs_.CreateNewFile(holder_, expected); code != 0) return failed(code);
  }
  if (const int code = fs_.RenameFile(holder_, claimed_); code != 0) {
    // Another waiter's claim is under way. The line given above goes again,
    // or the lock would look alive for another waiting time.
    Bytes left;
    if (no_holder && fs_.ReadSmallFile(holder_, kMostRecord, &left) == 0 && left == expected) {
      fs_.DeleteFile(holder_);
    }
    return failed(code);
  }
  Bytes claimed;
  const int read = fs_.ReadSmallFile(claimed_, kMostRecord, &claimed);
  if (read != 0 || claimed != expected) {
    // Not the lock that was seen: it changed hands, and its holder is alive.
    // Its line stays CLAIMED (a rename back could undo another waiter's
    // claim): the holder removes it with its lock.
    Forget();
    return 0;
  }
  fs_.DeleteFile(claimed_);
  if (const int code = fs_.RemoveDirectory(directory_); code != 0 && !Missing(code)) {
    // Something else is in it: its holder came back to life, or it is not
    // only a lock.
    Forget();
    return failed(code);
  }
  Forget();
  return 0;
}

int NodeLock::Take() {
  for (unsigned attempt = 0;; ++attempt) {
    bool taken = false;
    if (const int code = Attempt(&taken); code != 0) return code;
    if (taken) return 0;
    fs_.Pause(attempt);
  }
}

int NodeLock::Release() {
  if (!held_) return 0;
  held_ = false;
  if (g_held == this) {
    g_held = nullptr;
    SetFatalStopCleanup(nullptr);
  }
  // A lock can be taken over only after a waiter watched it for the waiting
  // time: one held for less is this process's own still, with no look.
  Bytes record;
  if (fs_.Milliseconds() - taken_at_ >= kStaleLockMilliseconds / 2 &&
      fs_.ReadSmallFile(holder_, kMostRecord, &record) == 0 && record != mine_) {
    return 0;
  }
  int code = 0;
  for (int round = 0; round < 8; ++round) {
    fs_.DeleteFile(holder_);
    code = fs_.RemoveDirectory(directory_);
    // Missing: a waiter took this lock for a dead node's; nothing is left.
    if (code == 0 || Missing(code)) return 0;
    // A waiter's rename or line came in between.
    fs_.DeleteFile(claimed_);
  }
  return code;
}

}  // namespace duvor
