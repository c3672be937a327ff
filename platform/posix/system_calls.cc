#include "platform/posix/system_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/auxv.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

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
int ForgetCached(int fd) {
  const int error = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  if (error == 0) return 0;
  errno = error;
  return -1;
}

// The effective user as the kernel gave it at the start, in the auxiliary
// vector: the program never changes it, so no call needs to ask again.
// Read where it lies each time: a variable of its own would cost a page.
uid_t EffectiveUser() {
  const int saved = errno;
  errno = 0;
  const unsigned long given = getauxval(AT_EUID);
  const bool known = errno == 0;
  errno = saved;
  return known ? static_cast<uid_t>(given) : ::geteuid();
}

// Calls `visit` with each entry of `table`.
template <typename Visit>
void ForEachEntry(SystemCalls& table, Visit visit) {
  std::apply([&](auto... members) { (visit(table.*members), ...); }, kEntries);
}

}  // namespace

constexpr SystemCalls kLibcCalls = {
    .open = {"open", Open},
    .fstat = {"fstat", ::fstat},
    .lock_wait = {"lock_wait", LockWait},
    .read = {"read", ::read},
    .pread = {"pread", ::pread},
    .write = {"write", ::write},
    .pwrite = {"pwrite", ::pwrite},
    .fsync = {"fsync", ::fsync},
    .close = {"close", ::close},
    .ftruncate = {"ftruncate", ::ftruncate},
    .fchmod = {"fchmod", ::fchmod},
    .fchown = {"fchown", ::fchown},
    .rename = {"rename", ::rename},
    .exchange = {"exchange", Exchange},
    .rename_noreplace = {"rename_noreplace", RenameNoReplace},
    .stat = {"stat", ::stat},
    .lstat = {"lstat", ::lstat},
    .readlink = {"readlink", ::readlink},
    .mkdir = {"mkdir", ::mkdir},
    .rmdir = {"rmdir", ::rmdir},
    .unlink = {"unlink", ::unlink},
    .opendir = {"opendir", ::opendir},
    .readdir = {"readdir", ::readdir},
    .closedir = {"closedir", ::closedir},
    .getcwd = {"getcwd", ::getcwd},
    .poll = {"poll", ::poll},
    .sigprocmask = {"sigprocmask", ::sigprocmask},
    .kill = {"kill", ::kill},
    .uname = {"uname", ::uname},
    .getrandom = {"getrandom", ::getrandom},
    .nanosleep = {"nanosleep", ::nanosleep},
    .clock_gettime = {"clock_gettime", ::clock_gettime},
    .getpid = {"getpid", ::getpid},
    .geteuid = {"geteuid", EffectiveUser},
    .fstatfs = {"fstatfs", ::fstatfs},
    .forget_cached = {"posix_fadvise", ForgetCached},
};

constinit SystemCalls calls = kLibcCalls;

SystemCall* FindCall(std::string_view name) {
  SystemCall* found = nullptr;
  ForEachEntry(calls, [&](SystemCall& entry) {
    if (found == nullptr && name == entry.name) found = &entry;
  });
  return found;
}

bool RestoreCall(std::string_view name) {
  bool restored = false;
  ForEachEntry(calls, [&](auto& entry) {
    if (!restored && name == entry.name) {
      entry.current = entry.standard;
      restored = true;
    }
  });
  return restored;
}

}  // namespace duvor::posix
