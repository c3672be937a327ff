#include "lock/node_lock.h"

#include "platform/error_codes.h"
#include "stop/fatal_stop.h"

namespace duvor {
namespace {

// A holder's line is short; more than this is not one of ours.
constexpr size_t kMostRecord = 128;
// The longest time between two looks that still counts as watching a lock.
constexpr uint32_t kLongestLook = 5000;
// How long a name at which nothing stands may refuse a lock before its code
// is given: a share refuses the name of a directory being removed.
constexpr uint32_t kMostVanishedMilliseconds = 5000;
// Pauses a holder waits, at most, for a waiter that has its line under
// CLAIMED to decide.
constexpr unsigned kClaimPauses = 40;
// How long a holder tries to remove a lock that will not go.
constexpr uint32_t kMostReleaseMilliseconds = 5000;
// How long a holder looks for its line, when its lock stands but shows
// neither HOLDER nor CLAIMED: a waiter's claim being put back, seen through
// a share's cached view that misses CLAIMED.
constexpr uint32_t kMostUnseenMilliseconds = 5000;
constexpr unsigned kMostUnseenLooks = 1000;
// How often, at most, a waiter reads a lock's line: a share refuses to
// delete a file while any client has it open, and waiters that read it at
// every look would keep a DOS holder from ever removing it.
constexpr uint32_t kLineLookMilliseconds = 100;
// How long a dead lock may resist being taken over, once the waiting time
// is up, before the wait ends with kLockStuck: the whole wait stays below
// twice the waiting time.
constexpr uint32_t kStuckMilliseconds = kStaleLockMilliseconds - kLongestLook;

// The lock this process holds, for a fatal stop on the way.
NodeLock* g_held = nullptr;

void ReleaseHeldLock() {
  if (NodeLock* lock = g_held) lock->Release();
}

bool Missing(int code) {
  return code == error_code::kFileNotFound || code == error_code::kPathNotFound;
}

}  // namespace

NodeLock::NodeLock(LockPort& port)
    : port_(port),
      directory_(kLockDirectoryName),
      holder_(kLockHolderName),
      claimed_(kLockClaimedName) {}

NodeLock::~NodeLock() {
  if (held_) Release();
  port_.Tidy();
}

void NodeLock::Forget() { seen_ = false; }

void NodeLock::Removed() {
  trouble_ = false;
  Forget();
  // A fresh line for the lock this node takes next: the dead node's own may
  // have been made at the same moment as ours (DOSBox instances started
  // together run alike), and it must not take ours for its own.
  mine_.clear();
}

void NodeLock::GiveUp() {
  held_ = false;
  if (g_held == this) {
    g_held = nullptr;
    SetFatalStopCleanup(nullptr);
  }
}

int NodeLock::Attempt(bool* taken) {
  *taken = false;
  // One line for all the tries of one take: every lock taken has its own.
  if (mine_.empty()) mine_ = port_.HolderRecord();
  const int made = port_.MakeLock(directory_, holder_, mine_);
  if (made == 0) {
    held_ = true;
    g_held = this;
    SetFatalStopCleanup(ReleaseHeldLock);
    vanished_ = false;
    refused_ = false;
    trouble_ = false;
    Forget();
    *taken = true;
    return 0;
  }
  const uint32_t now = port_.Milliseconds();
  switch (port_.LookAtLock(directory_)) {
    case LockPort::Entry::kRefused:
      // What is no lock stays so: a share shows, for a moment, a name that
      // another client is renaming as something else.
      vanished_ = false;
      if (!refused_) {
        refused_ = true;
        refused_since_ = now;
      }
      return now - refused_since_ >= kEmptyLockMilliseconds ? error_code::kAccessDenied : 0;
    case LockPort::Entry::kMissing:
      // Released between the two looks, a name being removed on a share,
      // or a directory where no lock can be made.
      trouble_ = false;
      refused_ = false;
      if (!vanished_) {
        vanished_ = true;
        vanished_since_ = now;
      }
      return now - vanished_since_ >= kMostVanishedMilliseconds ? made : 0;
    case LockPort::Entry::kDirectory: break;
  }
  vanished_ = false;
  refused_ = false;
  if (seen_ && now - seen_last_ < kLineLookMilliseconds) return 0;
  Bytes record;
  const int read = port_.ReadSmallFile(holder_, kMostRecord, &record);
  // A line that a share cannot show for a moment tells nothing: looked at
  // again next time.
  if (read != 0 && !Missing(read) && read != error_code::kAccessDenied) return 0;
  const bool no_holder = read != 0;
  // Without a line, what a takeover that died half way left under CLAIMED
  // names the dead holder: judged as its line would be.
  Bytes claimed;
  if (no_holder) {
    record = Bytes(1, '\0');  // no line can be that
    if (port_.ReadSmallFile(claimed_, kMostRecord, &claimed) == 0) record += claimed;
  }
  // Only time that was watched counts: a waiter that stood still itself
  // may have missed the lock changing hands.
  if (!seen_ || record != seen_record_ || now - seen_last_ > kLongestLook) {
    seen_ = true;
    seen_record_ = record;
    seen_since_ = now;
  }
  seen_last_ = now;
  // Another line, under HOLDER or under a claim: whatever failed before was
  // the dead lock's. A claim under way on a live lock shows no HOLDER and
  // the live line under CLAIMED, and a failure before must not make that
  // lock look dead. A lock with no line at all is still the one that failed.
  if (trouble_) {
    const Bytes& line = no_holder ? claimed : record;
    const std::string_view failed_line = trouble_record_.empty() || trouble_record_[0] != '\0'
                                             ? std::string_view(trouble_record_)
                                             : std::string_view(trouble_record_).substr(1);
    if (!line.empty() && line != failed_line) trouble_ = false;
  }
  if (no_holder && now - seen_since_ >= kEmptyLockMilliseconds &&
      port_.RemoveDirectory(directory_) == 0) {
    Removed();
    return 0;
  }
  // A lock that resisted its takeover once is tried again at every look.
  bool dead = trouble_ || now - seen_since_ >= kStaleLockMilliseconds;
  if (!dead && port_.HolderGone(no_holder ? claimed : record)) {
    // The line may have been read just before its holder released the lock
    // and ended, and the next node have taken the lock since: only a line
    // still there is a dead node's. A claim of the next one would be put
    // back, but it keeps that holder waiting meanwhile.
    Bytes again;
    dead = no_holder || (port_.ReadSmallFile(holder_, kMostRecord, &again) == 0 && again == record);
  }
  return dead ? Break(record, no_holder, now) : 0;
}

int NodeLock::Break(const Bytes& seen, bool no_holder, uint32_t now) {
  // Another waiter is taking it over right now, or the lock cannot be
  // removed: the second ends the wait once it has lasted the waiting time.
  auto failed = [&] {
    if (!trouble_) {
      trouble_ = true;
      trouble_since_ = now;
      trouble_record_ = seen;
    }
    return now - trouble_since_ >= kStuckMilliseconds ? error_code::kLockStuck : 0;
  };
  if (no_holder) {
    // A takeover that died half way left CLAIMED; anything else in it keeps
    // the directory, and the lock, where they are.
    port_.DeleteFile(claimed_);
    if (const int code = port_.RemoveDirectory(directory_); code != 0 && !Missing(code)) {
      return failed();
    }
    Removed();
    return 0;
  }
  const Bytes& expected = seen;
  // Another waiter's claim is under way, or the line cannot be moved.
  if (port_.RenameFile(holder_, claimed_) != 0) return failed();
  Bytes claimed;
  const int read = port_.ReadSmallFile(claimed_, kMostRecord, &claimed);
  if (read != 0 || claimed != expected) {
    // Not the lock that was seen: it changed hands, and its holder is alive.
    // Its line goes back; no other claim could be made meanwhile. Its holder
    // may be reading it right then, which a share refuses a rename for. A
    // line that is gone went with its lock: the holder removed it whole.
    for (unsigned look = 0; read == 0 && look < kClaimPauses; ++look) {
      const int renamed = port_.RenameFile(claimed_, holder_);
      if (renamed == 0 || Missing(renamed)) break;
      port_.Pause(look);
    }
    Forget();
    return 0;
  }
  port_.DeleteFile(claimed_);
  if (const int code = port_.RemoveDirectory(directory_); code != 0 && !Missing(code)) {
    // Something else is in it: tried again at the next look.
    return failed();
  }
  Removed();
  return 0;
}

int NodeLock::Take() {
  for (unsigned attempt = 0;; ++attempt) {
    bool taken = false;
    if (const int code = Attempt(&taken); code != 0) {
      port_.Tidy();
      mine_.clear();
      return code;
    }
    if (taken) return 0;
    port_.Pause(attempt);
  }
}

bool NodeLock::OwnLine() {
  // Looks while the line is under a claim or unreadable, and looks while
  // neither file shows: each kind is bounded. Read into a line kept from
  // look to look: a holder looks at each write.
  unsigned waited = 0;
  unsigned unseen = 0;
  uint32_t unseen_since = 0;
  Bytes& line = line_;
  for (unsigned look = 0;; ++look) {
    const int read = port_.ReadSmallFile(holder_, kMostRecord, &line);
    if (read == 0) return line == mine_;
    // A share that cannot show the line for a moment: looked at again.
    if (!Missing(read) && read != error_code::kAccessDenied) {
      if (++waited > kClaimPauses) return false;
      port_.Pause(look);
      continue;
    }
    // No line: a waiter that took this lock for a dead one may be deciding
    // on its claim. It puts the line back, or removes the lock.
    if (port_.ReadSmallFile(claimed_, kMostRecord, &line) == 0) {
      if (line != mine_ || ++waited > kClaimPauses) return false;
      port_.Pause(look);
      continue;
    }
    // Neither: the line went back between the two reads, or the lock is
    // gone. While the lock still stands, a share's cached view may miss
    // the claim being put back: it is looked at again for a while.
    const uint32_t now = port_.Milliseconds();
    if (unseen++ == 0) {
      unseen_since = now;
      continue;
    }
    if (port_.LookAtLock(directory_) != LockPort::Entry::kDirectory ||
        now - unseen_since >= kMostUnseenMilliseconds || unseen > kMostUnseenLooks) {
      return false;
    }
    port_.Pause(look);
  }
}

bool NodeLock::StillHeld() {
  if (!held_) return false;
  if (OwnLine()) return true;
  GiveUp();
  mine_.clear();
  return false;
}

int NodeLock::Release() {
  if (!held_) return 0;
  // Held until the end: a stop on the way (a DOS heap that ran out) releases
  // it from the stop's cleanup, which calls this again.
  // Only while the line is its own: a lock taken over while this process
  // stood still is the next node's. A lock that will not go is tried again
  // a while: its line may be under a waiter's claim, which that waiter is
  // about to put back; a share may refuse to delete the line while another
  // client reads it (DOSBox then reports the delete done), or keep a removed
  // line's name for a moment. Another node's lock that took its place once
  // it was empty is no failure of ours.
  int code = 0;
  const uint32_t start = port_.Milliseconds();
  for (unsigned look = 0; look == 0 || port_.Milliseconds() - start < kMostReleaseMilliseconds;
       ++look) {
    if (look > 0) port_.Pause(look);
    if (OwnLine()) {
      code = port_.RemoveLock(directory_, holder_, claimed_);
      if (code != error_code::kLockStuck) break;
      continue;
    }
    if (code != error_code::kLockStuck) break;  // not ours from the start
    Bytes line;
    if (port_.ReadSmallFile(holder_, kMostRecord, &line) == 0) {
      code = 0;
      break;
    }
    const int removed = port_.RemoveDirectory(directory_);
    if (removed == 0 || Missing(removed)) {
      code = 0;
      break;
    }
  }
  GiveUp();
  mine_.clear();
  return code;
}

}  // namespace duvor
