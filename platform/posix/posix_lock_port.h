#pragma once
// The lock of the nodes on a POSIX host.
//
// A lock is made whole: a directory of this process's own beside the lock,
// .DUVOR.LCK.TTTTTTTTTTTTTTTT (T: a hash of the machine, its boot, the
// process namespace and the process), gets the holder's line and is then
// renamed to DUVOR.LCK, which no other directory may stand at (renameat2's
// RENAME_NOREPLACE; where the file system lacks it, rename(2), which
// replaces only an empty directory: a lock without a line). The lock is
// removed whole too: renamed back to the process's own name, then emptied.
// An empty directory of the caller's, .DUVOR.LCK.spare, is kept beside the
// lock and renamed to the process's name instead of making one: making and
// removing a directory costs a journalling file system (ext4) ten times a
// rename within one directory.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/lock_port.h"

namespace duvor {

class PosixLockPort : public LockPort {
 public:
  int MakeLock(const Bytes& directory, const Bytes& holder, std::string_view line) override;
  int RemoveLock(const Bytes& directory, const Bytes& holder, const Bytes& claimed) override;
  void Tidy() override;
  int RemoveDirectory(const Bytes& path) override;
  Entry LookAtLock(const Bytes& path) override;
  int CreateNewFile(const Bytes& path, std::string_view content) override;
  int ReadSmallFile(const Bytes& path, size_t most, Bytes* content) override;
  int DeleteFile(const Bytes& path) override;
  int RenameFile(const Bytes& from, const Bytes& to) override;
  /// "posix HOST/BOOT/PIDNS PID N RANDOM": the machine, its boot and the
  /// process namespace, this process, its Nth lock, and 64 random bits.
  Bytes HolderRecord() override;
  /// Only for a line of this machine, boot and process namespace: another
  /// namespace's process ids name other processes, or none.
  bool HolderGone(std::string_view record) override;
  uint32_t Milliseconds() override;
  void Pause(unsigned attempt) override;
};

/// Removes the lock this process holds, when its line is still there, and
/// the directory it prepared for one. Safe in a signal handler.
void RemoveHeldLock();

}  // namespace duvor
