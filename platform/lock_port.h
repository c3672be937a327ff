#pragma once
// What the lock of the nodes (lock/node_lock.h holds its rule) needs of the
// system: a lock directory beside the usage file, the holder's line in it,
// a look at the holder's process, a clock and a pause. An interface of its
// own, so that the rule is tested over a small fake and every system gives
// the few calls it can make atomic. Every call returns 0 or a DOS error
// code (platform/error_codes.h). Names are used exactly as given: never
// looked up case-blind, never through a link.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace duvor {

/// Byte strings in code page 437.
using Bytes = std::string;

class LockPort {
 public:
  /// What stands at a name of the lock.
  enum class Entry {
    kMissing,
    kDirectory,  // a directory the program may take for a lock
    kRefused,    // a file, a link, or a directory planted by another user
  };

  virtual ~LockPort() = default;

  /// Makes the lock `directory` with the file `holder` (a name in it)
  /// holding `line`. Where the system can, in one step: a directory of this
  /// process's own gets the line and is then renamed to `directory`, where
  /// nothing may stand, so that a stop at any moment leaves no lock or a
  /// lock with its whole line (POSIX with RENAME_NOREPLACE, Win32).
  /// Elsewhere (DOS; POSIX views of shares without RENAME_NOREPLACE, whose
  /// rename would replace an empty lock) the directory is made and then the
  /// line put in; a process stopped in between leaves a lock without its
  /// line.
  /// 0 when the lock is this process's now. Otherwise a code; what stands
  /// at the name tells whether the lock is held (LookAtLock).
  virtual int MakeLock(const Bytes& directory, const Bytes& holder, std::string_view line) = 0;
  /// Removes the lock `directory` with its line `holder`, which this
  /// process holds. Where the system can, the lock goes whole first (POSIX
  /// and Win32: renamed to a name of this process's own), so that a stop at
  /// any moment leaves the lock with its line or no lock. A waiter's claim
  /// may have moved the line to `claimed` after the holder's last look:
  /// where the lock goes whole, that name goes with it and is removed.
  /// 0; kLockStuck when something else is in it (the lock is left without
  /// its line); or the code of the failure.
  virtual int RemoveLock(const Bytes& directory, const Bytes& holder, const Bytes& claimed) = 0;
  /// Removes what this process prepared for a lock it did not take. Never
  /// fails; harmless when there is nothing.
  virtual void Tidy() = 0;
  /// Removes the empty directory `path`.
  virtual int RemoveDirectory(const Bytes& path) = 0;
  virtual Entry LookAtLock(const Bytes& path) = 0;
  /// Creates the file `path`, which must not exist yet (5 when it does), and
  /// writes `content` into it. A failed write keeps the file, short.
  virtual int CreateNewFile(const Bytes& path, std::string_view content) = 0;
  /// Reads up to `most` bytes of the plain file `path`, afresh: what a
  /// network client may still hold of it is not taken for it.
  virtual int ReadSmallFile(const Bytes& path, size_t most, Bytes* content) = 0;
  virtual int DeleteFile(const Bytes& path) = 0;
  /// Renames a file within its directory; fails when `to` exists.
  virtual int RenameFile(const Bytes& from, const Bytes& to) = 0;

  /// A line naming this process and this lock, different from the line of
  /// every other lock, of this process or of any other node.
  virtual Bytes HolderRecord() = 0;
  /// True when `record`, written by a holder of the lock, names a process
  /// that this process can see and that has ended: the same machine, boot
  /// and process namespace (POSIX), the same session of the same system
  /// (Win32). False wherever that cannot be told.
  virtual bool HolderGone(std::string_view record) = 0;
  /// A clock for waiting: milliseconds that never go back within one run.
  virtual uint32_t Milliseconds() = 0;
  /// Waits a moment and gives the processor away; `attempt` counts the
  /// waits so far, for a wait that grows.
  virtual void Pause(unsigned attempt) = 0;
};

}  // namespace duvor
