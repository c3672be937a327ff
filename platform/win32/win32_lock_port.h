#pragma once
// The lock of the nodes on a Windows host (lock/node_lock.h holds its rule).
//
// A lock is made whole: a directory of this process's own beside the lock,
// .DUVOR.LCK.TTTTTTTTTTTTTTTT (T: a hash of the machine, its running system,
// the session and the process, so that a later process of the same id on the
// same system takes over what a killed one left), gets the holder's line and
// is then renamed to DUVOR.LCK with MoveFileEx, which fails when anything
// stands there. It is removed whole as well: renamed back to the process's
// own name, then emptied and removed. Names are the host's own: Windows
// looks every name up case-blind by itself.
//
// The running system is told by its boot time as the system keeps it
// (NtQuerySystemInformation's time of day, to the 100 ns): on Windows the
// moment the machine started, under wine the moment its wineserver started.
// That tells apart two wineservers of one machine (two prefixes, or one
// prefix started again), each with process ids of its own, as it tells two
// machines of one name. The clock less the time since the start
// (GetTickCount64) would not: wine counts those ticks from the start of the
// machine that it runs on, the same for every wineserver.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/lock_port.h"

namespace duvor {

class Win32LockPort : public LockPort {
 public:
  Win32LockPort() = default;
  Win32LockPort(const Win32LockPort&) = delete;
  Win32LockPort& operator=(const Win32LockPort&) = delete;
  ~Win32LockPort() override { Tidy(); }

  /// The directory of this process's own (kept from an earlier try of the
  /// same line), the line in it, then the rename: 5 when something stands
  /// at the name, the directory and its line kept for the next try.
  int MakeLock(const Bytes& directory, const Bytes& holder, std::string_view line) override;
  /// Renamed to the process's own name, then emptied and removed: 0. Where
  /// it cannot be renamed, the line is deleted and the directory removed:
  /// kLockStuck when something else is in it.
  int RemoveLock(const Bytes& directory, const Bytes& holder, const Bytes& claimed) override;
  void Tidy() override;
  int RemoveDirectory(const Bytes& path) override;
  Entry LookAtLock(const Bytes& path) override;
  int CreateNewFile(const Bytes& path, std::string_view content) override;
  int ReadSmallFile(const Bytes& path, size_t most, Bytes* content) override;
  int DeleteFile(const Bytes& path) override;
  int RenameFile(const Bytes& from, const Bytes& to) override;
  /// "win32 COMPUTER BOOT SESSION PID CREATED N RANDOM\r\n": the machine,
  /// its running system (16 hex digits of a FILETIME, "-" when unknown),
  /// the Windows session, the process and when it started (16 hex digits,
  /// which tell it from a later process given the same id), the number of
  /// the lock among the process's own, and 64 random bits (16 hex digits).
  Bytes HolderRecord() override;
  /// Only for a line of this machine, running system and session: another
  /// system's process ids name other processes, or none.
  bool HolderGone(std::string_view record) override;
  uint32_t Milliseconds() override;
  void Pause(unsigned attempt) override;

 private:
  // Makes the directory of this process's own and writes the line into it,
  // unless they are ready from the last try.
  int Prepare(const std::wstring& directory, const std::wstring& line_path, std::string_view line);

  // The directory prepared for a lock not taken yet, and its line.
  bool prepared_ = false;
  bool has_line_ = false;
  std::wstring prepared_directory_;
  std::wstring prepared_line_path_;
  std::string prepared_line_;
};

/// The directory of this process's own beside the lock `directory`, where
/// it makes and removes its locks: for the tests.
std::wstring OwnLockDirectory(const Bytes& directory);

}  // namespace duvor
