#pragma once
// An in-memory file system that records its traffic, for tests of everything
// above the platform layer. Paths are looked up as FileSystem promises:
// case-blind, with `\` and `/` alike; a file created anew keeps the spelling
// given. A path whose directory part (before the last `\` or `/`) is not in
// `directories` is in a missing directory.

#include <functional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "tests/support/sorted_vector.h"

namespace duvor::testing {

/// Orders paths as DOS compares them: a-z as A-Z, `/` as `\`.
struct DosPathLess {
  bool operator()(const Bytes& a, const Bytes& b) const;
};

class MemoryFileSystem : public FileSystem {
 public:
  struct File {
    Bytes content;
    bool read_only = false;
  };

  SortedMap<Bytes, File, DosPathLess> files;
  /// The directories besides the current one; opened as a file, one fails
  /// with 5.
  SortedSet<Bytes, DosPathLess> directories;
  Bytes standard_output;
  /// One line per call that changes something, with the path as the caller
  /// spelled it: "write duvor.dat 48@0", "replace DOORFREQ.TXT", "create x"
  /// (a locked open that made the file), "stdout 12".
  std::vector<std::string> changes;

  int OpenHandles() const { return static_cast<int>(open_.size()); }

  int Open(const Bytes& path, OpenMode mode, Handle* handle) override;
  int OpenLocked(const Bytes& path, bool create, Handle* handle) override;
  int Size(Handle handle, int64_t* size) override;
  int ReadAt(Handle handle, int64_t offset, char* buffer, size_t count, size_t* got) override;
  int WriteAt(Handle handle, int64_t offset, std::string_view data) override;
  int Truncate(Handle handle, int64_t length) override;
  int Close(Handle handle) override;
  bool Exists(const Bytes& path) override;
  ReplaceResult ReplaceWith(const Bytes& path, Content& content, bool durable) override;
  /// The same path, letter case and separators aside.
  bool SameFile(const Bytes& a, const Bytes& b) override;
  int WriteStandardOutput(std::string_view data) override;
  Bytes CurrentDirectory() override { return current_directory; }
  Bytes ProgramPath() override { return program_path; }

  int MakeDirectory(const Bytes& path) override;
  int RemoveDirectory(const Bytes& path) override;
  LockEntry LookAtLock(const Bytes& path) override;
  bool IsDirectory(const Bytes& path) override;
  int CreateNewFile(const Bytes& path, std::string_view content) override;
  int ReadSmallFile(const Bytes& path, size_t most, Bytes* content) override;
  int DeleteFile(const Bytes& path) override;
  int RenameFile(const Bytes& from, const Bytes& to) override;
  /// holder_record and the number of the lock taken: each lock's line is
  /// its own, as a process's line tells one of its locks from the next.
  Bytes HolderRecord() override { return holder_record + " " + std::to_string(++records_made); }
  bool HolderGone(std::string_view record) override {
    return gone_holders.count(Bytes(record)) != 0;
  }
  uint32_t Milliseconds() override { return now_ms; }
  /// Moves the clock on by pause_ms and runs on_pause, where a test lets
  /// another node act.
  void Pause(unsigned) override {
    now_ms += pause_ms;
    ++pauses;
    if (on_pause) on_pause();
  }

  /// What this process writes into a lock it holds, and the lines that name
  /// processes of this machine that have ended.
  Bytes holder_record = "test holder";
  int records_made = 0;
  SortedSet<Bytes> gone_holders;
  uint32_t now_ms = 1000;
  uint32_t pause_ms = 50;
  int pauses = 0;
  std::function<void()> on_pause;
  /// Called before every call of the lock directory's, with the call's name:
  /// where a test lets another node act in the middle of a takeover.
  std::function<void(const char*)> before_lock_call;
  /// Names refused by LookAtLock (a link, another user's directory).
  SortedSet<Bytes, DosPathLess> refused;
  /// What MakeDirectory returns instead of making one (a read-only
  /// directory: 5, a full disk: 101); 0 for none.
  int make_directory_error = 0;

  Bytes current_directory = "C:\\BBS\\COUNTER";
  Bytes program_path = "C:\\BBS\\COUNTER\\DUVOR.EXE";

 private:
  bool DirectoryExists(const Bytes& path) const;
  void BeforeLockCall(const char* call) {
    if (before_lock_call) before_lock_call(call);
  }
  Handle Add(const Bytes& path, bool writable);

  struct OpenFile {
    Bytes path;
    bool writable;
  };
  SortedMap<Handle, OpenFile> open_;
  Handle next_handle_ = 3;
};

/// Wraps a file system and fails one call: the `fail_at`-th (counted from 1,
/// 0 for none) returns `code`, or every call from then on when `for_good`.
/// A failed Replace fails at `replace_step`; a failed WriteAt stores the
/// first half of its data first when `partial_write` (a full disk).
class FailingFileSystem : public FileSystem {
 public:
  explicit FailingFileSystem(FileSystem& inner) : inner_(inner) {}

  int fail_at = 0;
  int code = 162;
  bool for_good = false;
  ReplaceStep replace_step = ReplaceStep::kWrite;
  bool partial_write = false;
  int calls = 0;

  int Open(const Bytes& path, OpenMode mode, Handle* handle) override {
    return Failing() ? code : inner_.Open(path, mode, handle);
  }
  int OpenLocked(const Bytes& path, bool create, Handle* handle) override {
    return Failing() ? code : inner_.OpenLocked(path, create, handle);
  }
  int Size(Handle handle, int64_t* size) override {
    return Failing() ? code : inner_.Size(handle, size);
  }
  int ReadAt(Handle handle, int64_t offset, char* buffer, size_t count, size_t* got) override {
    return Failing() ? code : inner_.ReadAt(handle, offset, buffer, count, got);
  }
  int WriteAt(Handle handle, int64_t offset, std::string_view data) override {
    if (!Failing()) return inner_.WriteAt(handle, offset, data);
    if (partial_write && data.size() > 1)
      inner_.WriteAt(handle, offset, data.substr(0, data.size() / 2));
    return code;
  }
  int Truncate(Handle handle, int64_t length) override {
    return Failing() ? code : inner_.Truncate(handle, length);
  }
  int Close(Handle handle) override {
    // Like a failed close(2), the handle is gone all the same.
    const int result = inner_.Close(handle);
    return Failing() ? code : result;
  }
  bool Exists(const Bytes& path) override { return inner_.Exists(path); }
  ReplaceResult ReplaceWith(const Bytes& path, Content& content, bool durable) override {
    if (Failing()) return {code, replace_step};
    return inner_.ReplaceWith(path, content, durable);
  }
  bool SameFile(const Bytes& a, const Bytes& b) override { return inner_.SameFile(a, b); }
  int WriteStandardOutput(std::string_view data) override {
    return Failing() ? code : inner_.WriteStandardOutput(data);
  }
  Bytes CurrentDirectory() override { return inner_.CurrentDirectory(); }
  Bytes ProgramPath() override { return inner_.ProgramPath(); }
  // The lock's calls are not failed here: the lock checks its own results,
  // and its failures have tests of their own.
  int MakeDirectory(const Bytes& path) override { return inner_.MakeDirectory(path); }
  int RemoveDirectory(const Bytes& path) override { return inner_.RemoveDirectory(path); }
  LockEntry LookAtLock(const Bytes& path) override { return inner_.LookAtLock(path); }
  bool IsDirectory(const Bytes& path) override { return inner_.IsDirectory(path); }
  int CreateNewFile(const Bytes& path, std::string_view content) override {
    return inner_.CreateNewFile(path, content);
  }
  int ReadSmallFile(const Bytes& path, size_t most, Bytes* content) override {
    return inner_.ReadSmallFile(path, most, content);
  }
  int DeleteFile(const Bytes& path) override { return inner_.DeleteFile(path); }
  int RenameFile(const Bytes& from, const Bytes& to) override {
    return inner_.RenameFile(from, to);
  }
  Bytes HolderRecord() override { return inner_.HolderRecord(); }
  bool HolderGone(std::string_view record) override { return inner_.HolderGone(record); }
  uint32_t Milliseconds() override { return inner_.Milliseconds(); }
  void Pause(unsigned attempt) override { inner_.Pause(attempt); }

 private:
  bool Failing() {
    ++calls;
    return fail_at != 0 && (calls == fail_at || (for_good && calls > fail_at));
  }
  FileSystem& inner_;
};

}  // namespace duvor::testing
