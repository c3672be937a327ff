#pragma once
// The file layer as the program uses it: every operation either succeeds or
// ends the program with a fatal stop naming its place.

#include <cstdint>
#include <string_view>

#include "platform/file_system.h"
#include "platform/lock_port.h"
#include "platform/process.h"
#include "stop/fatal_stop.h"
#include "stop/places.h"

namespace duvor {

class Files {
 public:
  using Handle = FileSystem::Handle;

  Files(FileSystem& file_system, LockPort& lock_port, StandardOutput& standard_output)
      : fs_(file_system), lock_port_(lock_port), standard_output_(standard_output) {}

  Handle Open(const Bytes& path, OpenMode mode, Place place);
  /// Opens under an exclusive lock; creates a missing file when `create`.
  Handle OpenLocked(const Bytes& path, bool create, Place place);
  int64_t Size(Handle handle, Place place);
  /// Reads exactly `count` bytes at `offset`; fewer is code 100.
  void ReadRecord(Handle handle, int64_t offset, char* buffer, size_t count, Place place);
  /// Reads up to `count` bytes at `offset` and returns how many arrived.
  size_t ReadSome(Handle handle, int64_t offset, char* buffer, size_t count, Place place);
  void WriteAt(Handle handle, int64_t offset, std::string_view data, Place place);
  void Close(Handle handle, Place place);
  /// Never stops the program.
  bool Exists(const Bytes& path) { return fs_.Exists(path); }
  /// Never stops the program.
  bool SameFile(const Bytes& a, const Bytes& b) { return fs_.SameFile(a, b); }
  /// A failed replacement stops at the place of its step.
  void Replace(const Bytes& path, Content& content, bool durable, const ReplacePlaces& places);
  void Replace(const Bytes& path, std::string_view content, bool durable,
               const ReplacePlaces& places) {
    BytesContent bytes(content);
    Replace(path, bytes, durable, places);
  }
  /// A replacement's result: a failure stops at the place of its step.
  void CheckReplaced(ReplaceResult result, const ReplacePlaces& places);
  void WriteStandardOutput(std::string_view data, Place place);
  Bytes CurrentDirectory() { return fs_.CurrentDirectory(); }
  Bytes ProgramPath() { return fs_.ProgramPath(); }
  /// Never stops the program.
  bool IsDirectory(const Bytes& path) { return fs_.IsDirectory(path); }
  /// The file system itself, for what checks its own results.
  FileSystem& file_system() { return fs_; }
  /// The lock of the nodes' calls (lock/node_lock.h).
  LockPort& lock_port() { return lock_port_; }

 private:
  FileSystem& fs_;
  LockPort& lock_port_;
  StandardOutput& standard_output_;
};

}  // namespace duvor
