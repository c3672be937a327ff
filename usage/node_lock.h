#pragma once
// The lock that keeps the nodes of a board out of each other's way while one
// of them changes the usage file: a directory beside it, DUVOR.LCK. Making a
// directory is the one step that every host makes atomic by itself: DOS
// emulators, network redirectors and NFS turn INT 21h 39h or mkdir into one
// call that fails when the name exists, where many of them keep no file lock
// between nodes. Each system's own lock is taken as well, inside this one.
//
// The rule, which every build follows:
//  - A node takes the lock by making DUVOR.LCK, then writes a line naming
//    itself into DUVOR.LCK\HOLDER. It removes both after its last write.
//  - A waiter tries again after each pause. It reads HOLDER each time: what
//    it holds tells one lock from the next.
//  - A lock is a dead node's when a waiter has watched it unchanged for
//    kStaleLockMilliseconds on its own clock, looking at least every few
//    seconds (a waiter that stood still itself starts again), or at once when HOLDER names a
//    process of the waiter's own machine that has ended (POSIX, Win32).
//  - A waiter takes a dead node's lock over by renaming HOLDER to CLAIMED:
//    only one rename of that file can succeed. The winner reads CLAIMED: if
//    it is still the line it saw, the lock is the dead one, and it removes
//    CLAIMED and the directory, then competes for the lock as anyone does.
//    If it is not (the lock changed hands meanwhile), it leaves it so: the
//    live holder removes CLAIMED with its lock. The directory stands all
//    the while, so no other node can come in.
//  - A dead lock with no HOLDER (its node died right after making it) is
//    first given one by the waiter, exclusively, then claimed the same way.
//  - A holder removes HOLDER, or CLAIMED after a waiter's rename, before
//    the directory. It removes nothing when they hold another node's line:
//    it stood still so long that its lock was taken over, and the lock is
//    the next node's now.

#include <cstdint>

#include "platform/file_system.h"

namespace duvor {

inline constexpr char kLockDirectoryName[] = "DUVOR.LCK";
inline constexpr char kLockHolderName[] = "DUVOR.LCK\\HOLDER";
inline constexpr char kLockClaimedName[] = "DUVOR.LCK\\CLAIMED";

/// How long a waiter sees a lock unchanged before it takes it for a dead
/// node's: far above the longest hold (a rewrite of 500 doors on a slow
/// share takes a second or two).
inline constexpr uint32_t kStaleLockMilliseconds = 30000;

class NodeLock {
 public:
  explicit NodeLock(FileSystem& file_system);
  /// A lock still held is released, quietly (a test that left a part of
  /// the program).
  ~NodeLock();
  NodeLock(const NodeLock&) = delete;
  NodeLock& operator=(const NodeLock&) = delete;

  /// One try: 0 with *taken set when the lock is now held, 0 with *taken
  /// clear when another node holds it (pause, then try again), or the error
  /// code of a lock that cannot be had: 5 when DUVOR.LCK is a file or a link
  /// or another user's directory, or the code of a directory that cannot be
  /// made (a read-only directory: 5, a full disk: 101).
  int Attempt(bool* taken);
  /// Tries until the lock is held, pausing between tries: 0 or the code.
  int Take();
  /// Removes the lock: 0, or the code of the failure.
  int Release();
  bool held() const { return held_; }

 private:
  int Break(const Bytes& expected, bool no_holder);
  void Forget();

  FileSystem& fs_;
  // The names, made once: each call would otherwise make its own.
  const Bytes directory_;
  const Bytes holder_;
  const Bytes claimed_;
  bool held_ = false;
  Bytes mine_;  // the line written into the lock held
  uint32_t taken_at_ = 0;
  // The lock as last seen: its HOLDER line (empty: none), since when.
  bool seen_ = false;
  Bytes seen_record_;
  uint32_t seen_since_ = 0;
  uint32_t seen_last_ = 0;
  bool checked_holder_ = false;  // whether HolderGone was asked of it
  // Failed tries in a row that found nothing at the name: a directory that
  // cannot be made there.
  unsigned vanished_ = 0;
  // The code of the last takeover that failed, and how often in a row.
  int break_failure_ = 0;
  unsigned break_failures_ = 0;
};

}  // namespace duvor
