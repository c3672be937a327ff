#pragma once
// The file system of a Windows host: native paths (case-blind already), the
// read-only attribute, Win32 error codes mapped to the DOS codes, and the
// program's own path in its short form.

#include <cstdint>
#include <map>
#include <string>

#include "platform/file_system.h"
#include "platform/win32/win32_api.h"

namespace duvor {

class Win32FileSystem : public FileSystem {
 public:
  /// How long a file that another program holds open is waited out, in
  /// milliseconds.
  struct HeldWaits {
    /// Opening a file held without sharing what we ask for (a backup program
    /// reading the usage file), before the sharing violation is an error.
    uint32_t open = 10000;
    /// Renaming a replacement onto a file held open (a viewer showing the
    /// report). After that the report is written in place; any other file
    /// fails. Short: a caller may read the bulletin for minutes, and every
    /// door start meanwhile pays it, under the lock of the nodes.
    uint32_t rename = 500;
  };

  Win32FileSystem() = default;
  explicit Win32FileSystem(HeldWaits waits) : waits_(waits) {}
  ~Win32FileSystem() override;

  int Open(const Bytes& path, OpenMode mode, Handle* handle) override;
  int OpenLocked(const Bytes& path, bool create, Handle* handle) override;
  int Size(Handle handle, int64_t* size) override;
  int ReadAt(Handle handle, int64_t offset, char* buffer, size_t count, size_t* got) override;
  int WriteAt(Handle handle, int64_t offset, std::string_view data) override;
  int Truncate(Handle handle, int64_t length) override;
  int Close(Handle handle) override;
  bool Exists(const Bytes& path) override;
  ReplaceResult ReplaceWith(const Bytes& path, Content& content, bool durable) override;
  bool SameFile(const Bytes& a, const Bytes& b) override;
  Bytes CurrentDirectory() override;
  Bytes ProgramPath() override;
  bool IsDirectory(const Bytes& path) override;

 private:
  Handle Keep(void* native);
  void* NativeOf(Handle handle) const;

  HeldWaits waits_;
  std::map<Handle, void*> handles_;
  Handle next_ = 3;
};

/// The short (8.3) form of an existing path, where the file system keeps one:
/// no blanks and no long names, so that a batch line can start it. The path
/// as it is when there is none.
std::wstring ShortPath(const std::wstring& path);

/// The DOS error code of a Win32 error code.
int ErrorCodeOfWin32(unsigned long error);

}  // namespace duvor
