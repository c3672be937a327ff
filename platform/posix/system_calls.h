#pragma once
// Every call that the POSIX adapters (file system, lock, process) make to the
// system, as one table of named entries: each has its name, the call in use
// and libc's call. Call sites read `calls.open(path, flags, mode)`, one
// indirect call; the shipped program leaves the table as it is. duvor_faulty
// puts a fault point in front of every entry (fault_points.h), and tests swap
// single entries, by member (`calls.rmdir = Failing;`) or by name
// (`ReplaceCall("rmdir", Failing)`), to fail one call of the real adapter.
//
// getpid, geteuid and clock_gettime are here too, though they cannot fail:
// so that every question the adapters ask of the system is in one place, and
// so that duvor_faulty can make the monotonic clock run faster. The terminal
// (posix_terminal.cc) and the last words of a process (standard error, the
// fatal stop's message and _exit) keep to libc.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <time.h>

#include <cstddef>
#include <string_view>
#include <tuple>

namespace duvor::posix {

/// One address per type of call, so that a replacement by name can be
/// checked against the entry's type.
template <typename Pointer>
inline constexpr char kCallType = 0;

/// What every entry has, whatever the type of its call.
struct SystemCall {
  const char* name;
  const void* type;  // &kCallType<the entry's pointer type>
};

template <typename Function>
struct Entry;

/// An entry of the table: called like the call itself, assigned a
/// replacement like a pointer.
template <typename Result, typename... Arguments>
struct Entry<Result(Arguments...)> : SystemCall {
  using Pointer = Result (*)(Arguments...);

  constexpr Entry(const char* name, Pointer libc)
      : SystemCall{name, &kCallType<Pointer>}, current(libc), standard(libc) {}
  Entry(const Entry&) = default;
  Entry& operator=(const Entry&) = default;
  Entry& operator=(Pointer replacement) {
    current = replacement;
    return *this;
  }

  Result operator()(Arguments... arguments) const { return current(arguments...); }

  Pointer current;   // the call in use
  Pointer standard;  // libc's
};

struct SystemCalls {
  /// open(path, flags, mode), the mode always given.
  Entry<int(const char* path, int flags, mode_t mode)> open;
  Entry<int(int fd, struct stat* status)> fstat;
  /// fcntl(fd, F_SETLKW, lock): waits for the lock.
  Entry<int(int fd, struct flock* lock)> lock_wait;
  Entry<ssize_t(int fd, void* buffer, size_t count)> read;
  Entry<ssize_t(int fd, void* buffer, size_t count, off_t offset)> pread;
  Entry<ssize_t(int fd, const void* data, size_t count)> write;
  Entry<ssize_t(int fd, const void* data, size_t count, off_t offset)> pwrite;
  Entry<int(int fd)> fsync;
  Entry<int(int fd)> close;
  Entry<int(int fd, off_t length)> ftruncate;
  Entry<int(int fd, mode_t mode)> fchmod;
  Entry<int(int fd, uid_t owner, gid_t group)> fchown;
  Entry<int(const char* from, const char* to)> rename;
  /// renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE): swaps the two.
  Entry<int(const char* from, const char* to)> exchange;
  /// renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE).
  Entry<int(const char* from, const char* to)> rename_noreplace;
  Entry<int(const char* path, struct stat* status)> stat;
  Entry<int(const char* path, struct stat* status)> lstat;
  Entry<ssize_t(const char* path, char* buffer, size_t size)> readlink;
  Entry<int(const char* path, mode_t mode)> mkdir;
  Entry<int(const char* path)> rmdir;
  Entry<int(const char* path)> unlink;
  Entry<DIR*(const char* path)> opendir;
  Entry<struct dirent*(DIR* stream)> readdir;
  Entry<int(DIR* stream)> closedir;
  Entry<char*(char* buffer, size_t size)> getcwd;
  Entry<int(struct pollfd* descriptors, nfds_t count, int milliseconds)> poll;
  Entry<int(int how, const sigset_t* set, sigset_t* old)> sigprocmask;
  Entry<int(pid_t pid, int signal_number)> kill;
  Entry<int(struct utsname* names)> uname;
  Entry<ssize_t(void* buffer, size_t size, unsigned flags)> getrandom;
  Entry<int(const struct timespec* delay, struct timespec* left)> nanosleep;
  /// Also the monotonic clock that the lock waits by.
  Entry<int(clockid_t clock, struct timespec* now)> clock_gettime;
  Entry<pid_t()> getpid;
  Entry<uid_t()> geteuid;
  Entry<int(int fd, struct statfs* status)> fstatfs;
  /// posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED): drops what the client
  /// keeps of the file's content; 0 or -1 with errno.
  Entry<int(int fd)> forget_cached;
};

/// Every entry of the table, in order: for the look-up by name and for code
/// that treats every entry alike (the fault points).
inline constexpr auto kEntries = std::tuple{
    &SystemCalls::open,      &SystemCalls::fstat,         &SystemCalls::lock_wait,
    &SystemCalls::read,      &SystemCalls::pread,         &SystemCalls::write,
    &SystemCalls::pwrite,    &SystemCalls::fsync,         &SystemCalls::close,
    &SystemCalls::ftruncate, &SystemCalls::fchmod,        &SystemCalls::fchown,
    &SystemCalls::rename,    &SystemCalls::exchange,      &SystemCalls::rename_noreplace,
    &SystemCalls::stat,      &SystemCalls::lstat,         &SystemCalls::readlink,
    &SystemCalls::mkdir,     &SystemCalls::rmdir,         &SystemCalls::unlink,
    &SystemCalls::opendir,   &SystemCalls::readdir,       &SystemCalls::closedir,
    &SystemCalls::getcwd,    &SystemCalls::poll,          &SystemCalls::sigprocmask,
    &SystemCalls::kill,      &SystemCalls::uname,         &SystemCalls::getrandom,
    &SystemCalls::nanosleep, &SystemCalls::clock_gettime, &SystemCalls::getpid,
    &SystemCalls::geteuid,   &SystemCalls::fstatfs,       &SystemCalls::forget_cached,
};
inline constexpr size_t kEntryCount = std::tuple_size_v<decltype(kEntries)>;
// Every entry has the same size: a member left out of kEntries shows here.
static_assert(sizeof(SystemCalls) == kEntryCount * sizeof(Entry<void()>));

/// The calls as libc makes them.
extern const SystemCalls kLibcCalls;

/// The table the adapters call through; kLibcCalls until somebody fills it.
extern SystemCalls calls;

/// The entry of `calls` named `name`, or null.
SystemCall* FindCall(std::string_view name);

/// Puts `replacement` in the place of the call named `name`. Returns the
/// call that was there; null when no call of that name has that type.
template <typename Result, typename... Arguments>
auto ReplaceCall(std::string_view name, Result (*replacement)(Arguments...))
    -> Result (*)(Arguments...) {
  using Typed = Entry<Result(Arguments...)>;
  SystemCall* found = FindCall(name);
  if (found == nullptr || found->type != &kCallType<typename Typed::Pointer>) return nullptr;
  Typed& entry = static_cast<Typed&>(*found);
  const typename Typed::Pointer before = entry.current;
  entry.current = replacement;
  return before;
}

/// Gives the call named `name` libc's call back: false when there is none.
bool RestoreCall(std::string_view name);

}  // namespace duvor::posix
