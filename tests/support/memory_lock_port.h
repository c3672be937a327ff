#pragma once
// A small in-memory fake of the lock's port: directories and the few files
// in them, a clock that moves only when asked, and a hook before every call
// where a test lets another node act. Names are compared exactly, as the
// port promises.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/lock_port.h"
#include "tests/support/sorted_vector.h"

namespace duvor::testing {

class MemoryLockPort : public LockPort {
 public:
  SortedSet<Bytes> directories;
  /// The files in the directories, by their whole names ("DUVOR.LCK\HOLDER").
  SortedMap<Bytes, Bytes> files;
  /// Names that are no plain file (a FIFO, a link): they cannot be read.
  SortedSet<Bytes> not_plain;
  /// Names LookAtLock refuses (a link, another user's directory).
  SortedSet<Bytes> refused;
  /// What MakeLock returns instead of making a lock (a read-only directory:
  /// 5, a full disk: 101); 0 for none.
  int make_error = 0;
  /// Makes the lock in two steps, the directory and then its line, as DOS
  /// does: a "line" call comes between them.
  bool two_steps = false;
  /// How many of the next two-step removals leave the line where it is and
  /// say nothing of it: a share refuses to delete a file another client is
  /// reading, and DOSBox reports the delete done.
  int undeleted_lines = 0;

  /// What this process writes into a lock it holds, and the lines that name
  /// processes that have ended.
  Bytes holder_record = "test holder";
  int records_made = 0;
  SortedSet<Bytes> gone_holders;
  uint32_t now_ms = 1000;
  uint32_t pause_ms = 50;
  int pauses = 0;
  int tidies = 0;
  std::function<void()> on_pause;
  /// Called before every call with its name ("make", "line", "remove",
  /// "rmdir", "look", "create", "read", "delete", "rename").
  std::function<void(const char*)> before_call;

  /// True when the directory holds no file.
  bool Empty(const Bytes& directory) const;

  int MakeLock(const Bytes& directory, const Bytes& holder, std::string_view line) override;
  int RemoveLock(const Bytes& directory, const Bytes& holder, const Bytes& claimed) override;
  void Tidy() override { ++tidies; }
  int RemoveDirectory(const Bytes& path) override;
  Entry LookAtLock(const Bytes& path) override;
  int CreateNewFile(const Bytes& path, std::string_view content) override;
  int ReadSmallFile(const Bytes& path, size_t most, Bytes* content) override;
  int DeleteFile(const Bytes& path) override;
  int RenameFile(const Bytes& from, const Bytes& to) override;
  /// holder_record and the number of the line made: each line is its own.
  Bytes HolderRecord() override { return holder_record + " " + std::to_string(++records_made); }
  bool HolderGone(std::string_view record) override {
    return gone_holders.count(Bytes(record)) != 0;
  }
  uint32_t Milliseconds() override { return now_ms; }
  /// Moves the clock on by pause_ms and runs on_pause.
  void Pause(unsigned) override {
    now_ms += pause_ms;
    ++pauses;
    if (on_pause) on_pause();
  }

 private:
  void Before(const char* call) {
    if (before_call) before_call(call);
  }
  bool InDirectory(const Bytes& path) const;
};

}  // namespace duvor::testing
