#pragma once
// The file system of a POSIX host.

#include <sys/stat.h>

#include <string>

#include "platform/file_system.h"

namespace duvor {

class PosixFileSystem : public FileSystem {
 public:
  int Open(const Bytes& path, OpenMode mode, Handle* handle) override;
  int OpenLocked(const Bytes& path, bool create, Handle* handle) override;
  int Size(Handle handle, int64_t* size) override;
  int ReadAt(Handle handle, int64_t offset, char* buffer, size_t count, size_t* got) override;
  int WriteAt(Handle handle, int64_t offset, std::string_view data) override;
  int Truncate(Handle handle, int64_t length) override;
  int Close(Handle handle) override;
  bool Exists(const Bytes& path) override;
  ReplaceResult ReplaceWith(const Bytes& path, Content& content, bool durable) override;
  ReplaceResult ReplaceApart(const Bytes& path, Content& content, const char* kept,
                             const char* also_kept) override;
  bool SameFile(const Bytes& a, const Bytes& b) override;
  Bytes CurrentDirectory() override;
  Bytes ProgramPath() override;
  bool IsDirectory(const Bytes& path) override;

 private:
  // The usage file's length as seen right after locking it, until it is
  // written or closed.
  Handle locked_fd_ = -1;
  int64_t locked_size_ = 0;
  // The file locked by OpenLocked, until it is closed: its name as given
  // and what it is, looked at after locking.
  Handle held_fd_ = -1;
  Bytes held_name_;
  dev_t held_device_ = 0;
  ino_t held_inode_ = 0;

  // True when the file `status` describes is the one `name` names.
  bool Names(const struct stat& status, const Bytes& name);
};

/// The host path of a DOS path with each missing component looked up
/// case-blind; a component that matches nothing keeps its spelling.
std::string ResolveHostPath(const Bytes& dos_path);

/// The same, with what lstat says of the result: *exists, and *status then.
std::string ResolveHostPath(const Bytes& dos_path, struct stat* status, bool* exists);

/// Removes the temporary file of a replacement that is under way, if any.
/// Safe in a signal handler: for a process ended by a signal.
void RemovePendingTemporary();

/// True when `fd` is a file of a network or FUSE file system, whose client
/// may keep a file's content from before another node changed it: its
/// reads under the lock of the nodes then drop what the client keeps first.
/// `device` is the file's st_dev: the system is asked once per device.
bool OnSharedFileSystem(int fd, dev_t device);

/// The DOS error code of an errno value; `path` tells a missing file (2)
/// from a missing directory on the way (3).
int ErrorCodeOf(int errno_value, const std::string& path);

}  // namespace duvor
