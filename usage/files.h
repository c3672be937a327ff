#pragma once
// The file layer as the program uses it: every operation either succeeds or
// ends the program with a fatal stop naming its place.

#include <cstdint>
#include <string_view>

#include "platform/fatal_stop.h"
#include "platform/file_system.h"

namespace duvor {

/// The places of a whole-file replacement, one per step.
struct ReplaceSites {
  Site prepare;  // looking at the target
  Site create;   // the temporary file (or the device, or the file in place)
  Site write;
  Site sync;
  Site close;
  Site rename;
};

/// Six places in a row from `first`: how the places of a replacement are
/// numbered.
constexpr ReplaceSites ReplaceSitesFrom(Site first) {
  return {first, first.Plus(1), first.Plus(2), first.Plus(3), first.Plus(4), first.Plus(5)};
}

/// A row of the table of failure places: the places `first` to `last` of
/// one operation, and what a sysop reads about it.
struct FailurePlace {
  Site first;
  Site last;
  std::string_view what;
};

class Files {
 public:
  using Handle = FileSystem::Handle;

  explicit Files(FileSystem& file_system) : fs_(file_system) {}

  Handle Open(const Bytes& path, OpenMode mode, Site site);
  /// Opens under an exclusive lock; creates a missing file when `create`.
  Handle OpenLocked(const Bytes& path, bool create, Site site);
  int64_t Size(Handle handle, Site site);
  /// Reads exactly `count` bytes at `offset`; fewer is code 100.
  void ReadRecord(Handle handle, int64_t offset, char* buffer, size_t count, Site site);
  /// Reads up to `count` bytes at `offset` and returns how many arrived.
  size_t ReadSome(Handle handle, int64_t offset, char* buffer, size_t count, Site site);
  void WriteAt(Handle handle, int64_t offset, std::string_view data, Site site);
  void Close(Handle handle, Site site);
  /// Never stops the program.
  bool Exists(const Bytes& path) { return fs_.Exists(path); }
  /// Never stops the program.
  bool SameFile(const Bytes& a, const Bytes& b) { return fs_.SameFile(a, b); }
  /// A failed replacement stops at the place of its step.
  void Replace(const Bytes& path, Content& content, bool durable, const ReplaceSites& sites);
  void Replace(const Bytes& path, std::string_view content, bool durable, const ReplaceSites& sites) {
    BytesContent bytes(content);
    Replace(path, bytes, durable, sites);
  }
  void WriteStandardOutput(std::string_view data, Site site);
  Bytes CurrentDirectory() { return fs_.CurrentDirectory(); }
  Bytes ProgramPath() { return fs_.ProgramPath(); }
  /// Never stops the program.
  bool IsDirectory(const Bytes& path) { return fs_.IsDirectory(path); }
  /// The file system itself, for what checks its own results (the lock).
  FileSystem& file_system() { return fs_; }

 private:
  FileSystem& fs_;
};

}  // namespace duvor
