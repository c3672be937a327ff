#pragma once
// The lock of the nodes on a DOS host (lock/node_lock.h holds its rule),
// through INT 21h: DOS can make a directory atomically (39h) and create a
// file that must not exist yet (5Bh), on a local drive, under a network
// redirector and in every DOSBox on one host directory alike, but it
// cannot rename a directory into place. So a lock is made in two steps: the
// directory, then the holder's line in it; a node stopped in between leaves
// a lock without its line, which the waiters remove after
// kEmptyLockMilliseconds. It is removed in two as well: the line, then the
// directory.
//
// Every name is upper case, as DOS itself spells it: an emulator that maps
// the drive to a host directory then finds what another instance made,
// though its cache of that directory predates it.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/lock_port.h"

namespace duvor {

class DosLockPort : public LockPort {
 public:
  /// The directory (39h), then the line, created exclusively (5Bh),
  /// written, closed and its size checked. 5 when something stands at the
  /// name. Once the directory is made: when the line cannot be created
  /// because a HOLDER stands there already (a waiter removed the empty
  /// directory meanwhile, and another node made its lock), 5, and nothing
  /// is removed: that lock is the other node's; when the directory is gone,
  /// its code (2 or 3), for the caller to look again. Any other failure
  /// removes what this call made and gives its code.
  int MakeLock(const Bytes& directory, const Bytes& holder, std::string_view line) override;
  /// Deletes the line, then removes the directory: 0 (also when it is gone
  /// already); kLockStuck when DOS refuses to remove it (DOS and DOSBox
  /// answer 5 for a directory with something in it); or the code of the
  /// failure.
  int RemoveLock(const Bytes& directory, const Bytes& holder, const Bytes& claimed) override;
  /// Nothing: a DOS lock is never prepared apart.
  void Tidy() override {}
  int RemoveDirectory(const Bytes& path) override;
  Entry LookAtLock(const Bytes& path) override;
  int CreateNewFile(const Bytes& path, std::string_view content) override;
  int ReadSmallFile(const Bytes& path, size_t most, Bytes* content) override;
  int DeleteFile(const Bytes& path) override;
  int RenameFile(const Bytes& from, const Bytes& to) override;
  /// "dos M/D/Y TICKS PIT N\r\n": the date, the BIOS timer's ticks since
  /// midnight, the timer chip's channel 0 counter at that moment (it runs
  /// down through its 65,536 counts with every tick), and the number of
  /// this line among the process's own. DOS has no process to name: the line only tells one
  /// lock from the next, the count within one process, the timer's between
  /// nodes.
  Bytes HolderRecord() override;
  /// Never: no DOS node can tell whether another has ended. A dead DOS
  /// node's lock waits for the time rule.
  bool HolderGone(std::string_view) override { return false; }
  /// The BIOS timer's ticks in milliseconds, going on past midnight.
  uint32_t Milliseconds() override;
  /// Gives the time slice away (INT 2Fh 1680h) until the timer ticks.
  void Pause(unsigned attempt) override;

  /// Called by MakeLock between its two steps, once the directory is made;
  /// tests let another node act there. nullptr (the default) calls nothing.
  void SetBetweenHook(void (*hook)()) { between_hook_ = hook; }

 private:
  void (*between_hook_)() = nullptr;
};

namespace dos {

/// The timer chip's channel 0 counter, latched (ports 43h and 40h) with
/// interrupts off.
uint16_t TimerCounter();

}  // namespace dos
}  // namespace duvor
