#include "platform/posix/system_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace duvor::posix {
namespace {

int Open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int LockWait(int fd, struct flock* lock) { return ::fcntl(fd, F_SETLKW, lock); }
int Exchange(const char* from, const char* to) {
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE);
}
int RenameNoReplace(const char* from, const char* to) {
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

}  // namespace

constexpr SystemCalls kLibcCalls = {
    .open = Open,
    .fstat = ::fstat,
    .lock_wait = LockWait,
    .pread = ::pread,
    .pwrite = ::pwrite,
    .write = ::write,
    .fsync = ::fsync,
    .close = ::close,
    .ftruncate = ::ftruncate,
    .fchmod = ::fchmod,
    .rename = ::rename,
    .exchange = Exchange,
    .rename_noreplace = RenameNoReplace,
    .stat = ::stat,
    .lstat = ::lstat,
    .mkdir = ::mkdir,
    .rmdir = ::rmdir,
    .unlink = ::unlink,
};

constinit SystemCalls calls = kLibcCalls;

}  // namespace duvor::posix
