#pragma once
// The system calls of the POSIX file system that may fail in a checked way,
// as one table of pointers. The shipped program leaves it as it is (libc);
// duvor_faulty fills it with versions that pass a fault point first, and the
// adapter's own tests swap single entries to fail one call of the real
// adapter. Each call costs one indirect call, and no test of any setting.
//
// The adapter's other calls (lstat, readlink, unlink, mkdir and the like, and
// the unchecked probes: Exists, the lock's holder file) go to libc directly:
// a failure of theirs is no outcome the failure sweeps look at.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace duvor::posix {

struct SystemCalls {
  /// open(path, flags, mode), the mode always given.
  int (*open)(const char* path, int flags, mode_t mode);
  int (*fstat)(int fd, struct stat* status);
  /// fcntl(fd, F_SETLKW, lock): waits for the lock.
  int (*lock_wait)(int fd, struct flock* lock);
  ssize_t (*pread)(int fd, void* buffer, size_t count, off_t offset);
  ssize_t (*pwrite)(int fd, const void* data, size_t count, off_t offset);
  ssize_t (*write)(int fd, const void* data, size_t count);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*ftruncate)(int fd, off_t length);
  int (*fchmod)(int fd, mode_t mode);
  int (*rename)(const char* from, const char* to);
  /// renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE): swaps the two.
  int (*exchange)(const char* from, const char* to);
  /// renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE).
  int (*rename_noreplace)(const char* from, const char* to);
  int (*stat)(const char* path, struct stat* status);
  int (*lstat)(const char* path, struct stat* status);
  int (*mkdir)(const char* path, mode_t mode);
  int (*rmdir)(const char* path);
  int (*unlink)(const char* path);
};

/// The calls as libc makes them.
extern const SystemCalls kLibcCalls;

/// The table the adapter calls through; kLibcCalls until somebody fills it.
extern SystemCalls calls;

}  // namespace duvor::posix
