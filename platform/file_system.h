#pragma once
// The file system as the program sees it: DOS-style paths in code page 437 and
// DOS error codes. An interface so that everything above it can be tested
// against an in-memory double that records traffic and fails on request.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error_codes.h"

namespace duvor {

/// Byte strings in code page 437.
using Bytes = std::string;

enum class OpenMode { kRead, kReadWrite };

/// The steps of replacing a file as a whole; a failure names the step.
enum class ReplaceStep {
  kPrepare,  // looking at the target: links, kind, read-only
  kCreate,   // creating the temporary file (or opening a device)
  kWrite,
  kSync,
  kClose,
  kRename,
};

struct ReplaceResult {
  int code = 0;  // 0 or an error code
  ReplaceStep step = ReplaceStep::kPrepare;
};

/// What a replacement writes, piece by piece, so that a large file (the
/// report: 46 KB for 500 doors) never has to be in memory at once; on DOS,
/// data and stack share 64 KB.
class Content {
 public:
  /// The least room a piece is ever given.
  static constexpr size_t kLeastRoom = 256;

  virtual ~Content() = default;
  /// The next piece: bytes of the content's own, or bytes it wrote into
  /// `buffer` (`room` bytes, at least kLeastRoom). Empty at the end.
  virtual std::string_view Next(char* buffer, size_t room) = 0;
};

/// Content that is in memory already, as one piece.
class BytesContent final : public Content {
 public:
  explicit BytesContent(std::string_view bytes) : bytes_(bytes) {}
  std::string_view Next(char*, size_t) override {
    const std::string_view piece = bytes_;
    bytes_ = {};
    return piece;
  }

 private:
  std::string_view bytes_;
};

/// Every call returns 0 or a DOS error code (platform/error_codes.h).
/// Paths use `\` or `/` as separators and are looked up case-blind.
class FileSystem {
 public:
  using Handle = int;

  virtual ~FileSystem() = default;

  /// Opens an existing file. For kReadWrite a read-only file fails with 5.
  /// A directory fails with 5: opened for writing at once, opened for
  /// reading (where no look is spent on it) at its first read.
  virtual int Open(const Bytes& path, OpenMode mode, Handle* handle) = 0;

  /// Opens the file for reading and writing (creating it empty when it is
  /// missing and `create` is set) and waits for an exclusive lock that holds
  /// until Close. After locking it checks that the file is still the one at
  /// the path (another process may have replaced it) and starts again if not.
  /// A read-only file or a directory fails with 5.
  virtual int OpenLocked(const Bytes& path, bool create, Handle* handle) = 0;

  virtual int Size(Handle handle, int64_t* size) = 0;

  /// Reads up to `count` bytes at `offset`; *got tells how many arrived (fewer
  /// at the end of the file, which is no error here). A read the device
  /// fails is 162 (a critical error's own code on DOS); a directory is 5.
  virtual int ReadAt(Handle handle, int64_t offset, char* buffer, size_t count, size_t* got) = 0;

  /// Writes all `data` at `offset` in one call; a short write is code 101.
  /// A write that fails may have stored part of `data`.
  virtual int WriteAt(Handle handle, int64_t offset, std::string_view data) = 0;

  /// Cuts the file to `length` bytes (never longer than it is), as after a
  /// write that stored only part of a record.
  virtual int Truncate(Handle handle, int64_t length) = 0;

  /// Closes the handle, releasing its lock; the handle is gone even on failure.
  virtual int Close(Handle handle) = 0;

  /// True when the file can be opened for reading; never an error.
  virtual bool Exists(const Bytes& path) = 0;

  /// Replaces the file at `path` as a whole with `content`, taken piece by
  /// piece until it ends: written to a new
  /// temporary file beside it and renamed into place, so the path always
  /// holds the old content or the new. The new file keeps the old one's
  /// permission bits, and its owner and group where the process may set
  /// them. A failure leaves no temporary file behind, and a replacement that
  /// completes leaves none that earlier, stopped ones left beside the file.
  ///
  /// `durable` adds an fsync before the rename. A replacement that is not
  /// durable is derived data (the report), which every writer writes while
  /// holding the usage-file lock: its temporary file may have a fixed name,
  /// and when none can be created beside the file (a directory the caller may
  /// not write), or it cannot take the file's place for a moment (Windows: a
  /// viewer holds the file open), the file is written in place.
  ///
  /// A link is replaced at the file it points to, but a link in a sticky
  /// world-writable directory only when its owner is the caller or the
  /// directory's owner (5 otherwise). A character device or a FIFO is written
  /// directly, without waiting for a reader (152 when there is none); a
  /// directory or a block device is refused with 5.
  virtual ReplaceResult ReplaceWith(const Bytes& path, Content& content, bool durable) = 0;

  /// The same for content in memory.
  ReplaceResult Replace(const Bytes& path, std::string_view content, bool durable) {
    BytesContent bytes(content);
    return ReplaceWith(path, bytes, durable);
  }

  /// True when `path` names the file `kept` or `also_kept` names, or the
  /// running program's own, as SameFile tells.
  bool NamesOneOf(const Bytes& path, const char* kept, const char* also_kept) {
    return SameFile(path, kept) || SameFile(path, also_kept) || SameFile(path, ProgramPath());
  }

  /// ReplaceWith, not durable, for derived data that must never take the
  /// place of the file `kept` or `also_kept` names, nor of the running
  /// program's own: a path that NamesOneOf them is refused with 5 at
  /// kPrepare. A system whose look at the target tells it overrides this,
  /// so that the path is looked at once.
  virtual ReplaceResult ReplaceApart(const Bytes& path, Content& content, const char* kept,
                                     const char* also_kept) {
    if (NamesOneOf(path, kept, also_kept))
      return {error_code::kAccessDenied, ReplaceStep::kPrepare};
    return ReplaceWith(path, content, /*durable=*/false);
  }

  /// True when both paths name the same file, or would once the missing one
  /// is created (the same name, case-blind, in the same directory). DOS,
  /// which cannot see through two drive letters on one directory, compares
  /// the last parts of the names only.
  virtual bool SameFile(const Bytes& a, const Bytes& b) = 0;

  /// The current directory, in code page 437.
  virtual Bytes CurrentDirectory() = 0;

  /// The running program's own full path, in code page 437.
  virtual Bytes ProgramPath() = 0;

  /// True when `path` names a directory (a drive's root included), through
  /// links as the system follows them; never an error. For what the sysop
  /// is told, not for what is written.
  virtual bool IsDirectory(const Bytes& path) = 0;
};

}  // namespace duvor
