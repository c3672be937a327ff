#pragma once
// The file layer as the program uses it: every operation either succeeds or
// ends the program with a fatal stop naming its place.

#include <cstdint>
#include <string_view>

#include "platform/fatal_stop.h"
#include "platform/file_system.h"

namespace duvor {

class Files {
 public:
  using Handle = FileSystem::Handle;

  explicit Files(FileSystem& file_system) : fs_(file_system) {}

  Handle Open(const Bytes& path, OpenMode mode, Site site);
  Handle Create(const Bytes& path, Site site);
  /// Opens under an exclusive lock; creates a missing file when `create`.
  Handle OpenLocked(const Bytes& path, bool create, Site site);
  int64_t Size(Handle handle, Site site);
  /// Reads exactly `count` bytes at `offset`; fewer is code 100.
  void ReadRecord(Handle handle, int64_t offset, char* buffer, size_t count, Site site);
  /// Reads up to `count` bytes at `offset` and returns how many arrived.
  size_t ReadSome(Handle handle, int64_t offset, char* buffer, size_t count, Site site);
  void WriteAt(Handle handle, int64_t offset, std::string_view data, Site site);
  void Close(Handle handle, Site site);
  void Delete(const Bytes& path, Site site);
  /// Never stops the program.
  bool Exists(const Bytes& path) { return fs_.Exists(path); }
  /// Never stops the program.
  bool SameFile(const Bytes& a, const Bytes& b) { return fs_.SameFile(a, b); }
  /// A replacement fails at `first_site` plus the number of its step.
  void Replace(const Bytes& path, std::string_view content, bool durable, Site first_site);
  void WriteStandardOutput(std::string_view data, Site site);
  Bytes CurrentDirectory() { return fs_.CurrentDirectory(); }
  Bytes ProgramPath() { return fs_.ProgramPath(); }

 private:
  FileSystem& fs_;
};

}  // namespace duvor
