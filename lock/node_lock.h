#pragma once
// The lock that keeps the nodes of a board out of each other's way while one
// of them changes the usage file: a directory beside it, DUVOR.LCK, with the
// holder's line in DUVOR.LCK\HOLDER. Making a directory or renaming one into
// a free name is what every host makes atomic by itself: DOS emulators,
// network redirectors, SMB and NFS, where many keep no file lock between
// nodes. Each system's own lock is taken as well, inside this one.
//
// May include: platform/ (the lock's port and the error codes), stop/.
//
// The rule, which every build follows:
//  - A node takes the lock by making DUVOR.LCK with its line
//    (LockPort::MakeLock: in one step where the system can rename a
//    directory into a free name only, in two on DOS and share views).
//    Every line differs from every other lock's line.
//  - Right before each write of the usage file the holder reads the line
//    again: a holder whose line is gone stood still so long that the lock
//    was taken over; it writes nothing, releases nothing, and stops.
//  - It removes the lock after its last write, only while the line is its
//    own.
//  - A waiter tries again after each pause, and reads HOLDER at most ten
//    times a second (a share refuses to delete a file that a client has
//    open, and a DOS holder could not remove its line).
//    A lock is a dead node's when the waiter has watched its line unchanged
//    for kStaleLockMilliseconds on its own clock, looking at least every few
//    seconds (a waiter that stood still itself starts again), or at once
//    when the line names a process that the waiter can see and that has
//    ended (LockPort::HolderGone), asked at every look.
//  - A lock with no line at all, watched for kEmptyLockMilliseconds, is
//    removed when it is empty: its node died as it made or removed it (or
//    a DOS node is about to write its line, and then finds the lock gone or
//    another's). One with something else in it waits for the time rule.
//  - A waiter takes a dead node's lock over by renaming HOLDER to CLAIMED:
//    only one rename of that file can succeed, and while CLAIMED stands no
//    other claim can be made. The winner reads CLAIMED: if it is still the
//    line it saw, the lock is the dead one, and it removes CLAIMED and the
//    directory, then competes for the lock as anyone does. If not (the lock
//    changed hands meanwhile), it renames the line back to HOLDER; a holder
//    that finds its line under CLAIMED waits a moment for that, and one
//    whose lock stands with neither file in it looks for a few seconds (a
//    share's cached view may miss CLAIMED).
//  - A dead lock with no HOLDER but other things in it (a takeover that died
//    half way leaves CLAIMED) loses CLAIMED, then its directory.
//  - A dead lock that cannot be removed (something else in it, a line that
//    is no file) ends each waiter that tries for kStaleLockMilliseconds more
//    with kLockStuck: at most twice the waiting time in all.
//  - A name that no lock can be made at, though nothing stands there, is
//    tried for a while before its code is given: SMB refuses, for a moment,
//    to make a name whose directory is being removed. Something at the name
//    that is no lock (a file, a link) is refused once it has stood there
//    for kEmptyLockMilliseconds: a share shows a directory that another
//    client renames as a file for a moment.

#include <cstdint>

#include "platform/lock_port.h"

namespace duvor {

inline constexpr char kLockDirectoryName[] = "DUVOR.LCK";
inline constexpr char kLockHolderName[] = "DUVOR.LCK\\HOLDER";
inline constexpr char kLockClaimedName[] = "DUVOR.LCK\\CLAIMED";

/// How long a waiter sees a lock unchanged before it takes it for a dead
/// node's: far above the longest hold (a rewrite of 500 doors on a slow
/// share takes a second or two).
inline constexpr uint32_t kStaleLockMilliseconds = 30000;

/// How long a waiter sees a lock without any line before it removes it,
/// when it is empty. A live node leaves its lock without a line for the
/// moment between two calls only (DOS), or never.
inline constexpr uint32_t kEmptyLockMilliseconds = 1000;

class NodeLock {
 public:
  explicit NodeLock(LockPort& port);
  /// A lock still held is released, quietly (a test that left a part of
  /// the program).
  ~NodeLock();
  NodeLock(const NodeLock&) = delete;
  NodeLock& operator=(const NodeLock&) = delete;

  /// One try: 0 with *taken set when the lock is now held, 0 with *taken
  /// clear when another node holds it (pause, then try again), or the error
  /// code of a lock that cannot be had: 5 when DUVOR.LCK is a file or a link
  /// or another user's directory, the code of a lock that cannot be made
  /// (a read-only directory: 5, a full disk: 101), or kLockStuck.
  int Attempt(bool* taken);
  /// Tries until the lock is held, pausing between tries: 0 or the code.
  int Take();
  /// True while the lock holds this process's line. Asked right before each
  /// write of what the lock guards; false means another node took it over
  /// (this one stood still past the waiting time): the lock is then given
  /// up without removing anything, and nothing may be written.
  bool StillHeld();
  /// Removes the lock, when it is still this process's own: 0, or the code
  /// of the failure (kLockStuck when something else is in it).
  int Release();
  bool held() const { return held_; }

 private:
  int Break(const Bytes& expected, bool no_holder, uint32_t now);
  bool OwnLine();
  void Forget();
  void Removed();
  void GiveUp();

  LockPort& port_;
  // The names, made once: each call would otherwise make its own.
  const Bytes directory_;
  const Bytes holder_;
  const Bytes claimed_;
  bool held_ = false;
  Bytes mine_;  // the line of the lock taken or being taken
  Bytes line_;  // the line OwnLine last read
  // The lock as last seen: its HOLDER line (a NUL: none), since when.
  bool seen_ = false;
  Bytes seen_record_;
  uint32_t seen_since_ = 0;
  uint32_t seen_last_ = 0;
  // Since when nothing stood at the name, though no lock could be made.
  bool vanished_ = false;
  uint32_t vanished_since_ = 0;
  // Since when something that is no lock stood there.
  bool refused_ = false;
  uint32_t refused_since_ = 0;
  // Since when a dead lock has resisted being taken over, and its line.
  bool trouble_ = false;
  uint32_t trouble_since_ = 0;
  Bytes trouble_record_;
};

}  // namespace duvor
