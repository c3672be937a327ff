#pragma once
// The file system of a DOS host, through INT 21h handles: DOS's own paths
// and error numbers, the read-only attribute, SHARE's region locks (one node
// without SHARE), and a replacement that survives a stop at any step.
//
// DOS cannot rename over a file, so a replacement of T goes through two
// names beside it, both made from T's name (HHHHHHHH is a hash of it):
//   1. HHHHHHHH.DVW is created, written, committed (when durable), closed;
//   2. it is renamed HHHHHHHH.DVR: from now on it is complete;
//   3. T is deleted;
//   4. HHHHHHHH.DVR is renamed T.
// Recover(T) puts a stopped replacement right: a .DVW is deleted (the old T
// stands); a .DVR beside a missing T is renamed T (the stop fell between
// steps 3 and 4: the new content is complete); a .DVR beside T is deleted
// (the stop fell between steps 2 and 3: T still holds the old content, and
// counts may have gone into it since). Every replacement recovers first,
// and every open of a missing file recovers and tries again.

#include <cstdint>
#include <string_view>

#include "platform/file_system.h"

namespace duvor {

class DosFileSystem : public FileSystem {
 public:
  int Open(const Bytes& path, OpenMode mode, Handle* handle) override;
  int OpenLocked(const Bytes& path, bool create, Handle* handle) override;
  int Size(Handle handle, int64_t* size) override;
  int ReadAt(Handle handle, int64_t offset, char* buffer, size_t count, size_t* got) override;
  int WriteAt(Handle handle, int64_t offset, std::string_view data) override;
  /// A write of no bytes at `length`, which DOS takes as the file's end.
  int Truncate(Handle handle, int64_t length) override;
  int Close(Handle handle) override;
  bool Exists(const Bytes& path) override;
  ReplaceResult ReplaceWith(const Bytes& path, Content& content, bool durable) override;
  bool SameFile(const Bytes& a, const Bytes& b) override;
  Bytes CurrentDirectory() override;
  Bytes ProgramPath() override;
  bool IsDirectory(const Bytes& path) override;

  /// Finishes or undoes a stopped replacement of `path` (see above).
  int Recover(const Bytes& path);

  /// The names a replacement of `path` writes beside it: .DVW, then .DVR.
  static Bytes WorkName(const Bytes& path);
  static Bytes ReadyName(const Bytes& path);

  /// The points of a replacement where a test can stop it, after the step.
  enum class Stage { kWorkCreated, kWorkWritten, kWorkClosed, kReady, kOldDeleted, kRenamed };
  /// Called after each stage of a replacement; tests leave from it as a
  /// stopped process would. nullptr (the default) calls nothing.
  void SetStageHook(void (*hook)(Stage)) { stage_hook_ = hook; }

  /// False once a lock call said that SHARE is not loaded: one node.
  static bool SharingLoaded();

 private:
  void Reached(Stage stage) {
    if (stage_hook_ != nullptr) stage_hook_(stage);
  }
  void (*stage_hook_)(Stage) = nullptr;
};

namespace dos {

/// Writes all of `data` to a DOS handle; 0 or an error code.
int WriteHandle(uint16_t handle, std::string_view data);

/// The error code of a DOS error number; `critical` is the critical-error
/// number (0-12) that INT 24h saw during the call, or -1.
int ErrorCodeOfDos(uint16_t dos_error, int critical);

}  // namespace dos
}  // namespace duvor
