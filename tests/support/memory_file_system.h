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
#include "platform/process.h"
#include "tests/support/sorted_vector.h"

namespace duvor::testing {

/// Orders paths as DOS compares them: a-z as A-Z, `/` as `\`.
struct DosPathLess {
  bool operator()(const Bytes& a, const Bytes& b) const;
};

/// Standard output too: what the program writes there is kept in
/// `standard_output`.
class MemoryFileSystem : public FileSystem, public StandardOutput {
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
  int Write(std::string_view data) override;
  Bytes CurrentDirectory() override { return current_directory; }
  Bytes ProgramPath() override { return program_path; }

  bool IsDirectory(const Bytes& path) override;

  Bytes current_directory = "C:\\BBS\\COUNTER";
  Bytes program_path = "C:\\BBS\\COUNTER\\DUVOR.EXE";

 private:
  bool DirectoryExists(const Bytes& path) const;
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
class FailingFileSystem : public FileSystem, public StandardOutput {
 public:
  /// `output` is standard output behind it, failed with the file calls.
  FailingFileSystem(FileSystem& inner, StandardOutput& output) : inner_(inner), output_(output) {}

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
  int Write(std::string_view data) override { return Failing() ? code : output_.Write(data); }
  Bytes CurrentDirectory() override { return inner_.CurrentDirectory(); }
  Bytes ProgramPath() override { return inner_.ProgramPath(); }
  bool IsDirectory(const Bytes& path) override { return inner_.IsDirectory(path); }

 private:
  bool Failing() {
    ++calls;
    return fail_at != 0 && (calls == fail_at || (for_good && calls > fail_at));
  }
  FileSystem& inner_;
  StandardOutput& output_;
};

}  // namespace duvor::testing
