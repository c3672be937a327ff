#include "platform/posix/posix_lock_port.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/dos_path.h"
#include "platform/error_codes.h"
#include "platform/posix/host_path.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/system_calls.h"

namespace duvor {
namespace {

using posix::calls;

using posix::BaseOf;
using posix::ParentOf;

// Beside `path`, in its directory.
std::string Beside(const std::string& path, const std::string& name) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

int RenameNoReplace(const char* from, const char* to) { return calls.rename_noreplace(from, to); }

// What a share answers for a moment while another client has the name open
// or is removing it ("delete pending", a sharing violation): tried again.
bool Transient(int errno_value) {
  return errno_value == EBUSY || errno_value == EACCES || errno_value == EIO ||
         errno_value == ESTALE || errno_value == EAGAIN || errno_value == ETXTBSY;
}

// Runs `call` until it succeeds or fails for good, for about a second at
// most where the failure is a share's passing one.
template <typename Call>
int Retried(Call call) {
  for (int attempt = 0;; ++attempt) {
    if (call() == 0) return 0;
    if (!Transient(errno) || attempt == 200) return -1;
    const int saved = errno;
    struct timespec delay = {0, 5 * 1000 * 1000};
    calls.nanosleep(&delay, nullptr);
    errno = saved;
  }
}

// Renames the directory `from` to `to`, where nothing may stand: true when
// done. RENAME_NOREPLACE, so that a DOS node's lock, which stands empty for
// the moment between its two steps, is never replaced. A file system
// without it (FUSE clients of shares: errno EINVAL or ENOSYS) is left to
// the caller.
bool RenamedNoReplace(const char* from, const char* to) {
  return Retried([&] { return RenameNoReplace(from, to); }) == 0;
}

bool NoReplaceUnknown() { return errno == EINVAL || errno == ENOSYS; }

// From the lock to a name of this process's own, where nothing stands, or
// at most an empty directory that an ended process of the same number
// left: rename(2) where RENAME_NOREPLACE is unknown.
int RenameDirectoryOut(const char* from, const char* to) {
  if (RenamedNoReplace(from, to)) return 0;
  if (!NoReplaceUnknown()) return -1;
  return Retried([&] { return calls.rename(from, to); });
}

// Set when the lock's directory, which a look had shown, was missing when it
// was to be removed: a share client's cached view (sshfs keeps one for its
// cache time) shows a lock that the server no longer has, and the kernel
// refuses RENAME_NOREPLACE and mkdir over the cached name. The next lock is
// then renamed into place by rename(2), which the server does at a free
// name and which replaces at most an empty directory.
bool g_lock_missing_at_removal = false;

// This boot of this machine and this process namespace, which tell a process
// that this one can look at from one of another machine, boot or container
// that shares the directory: the host's name, the second the machine
// started (the clock less the time since the boot; holder and waiter take
// it within moments of each other, so that a clock set in between only
// makes the two differ, and the waiter then waits as for a node it cannot
// look at), and the namespace's inode.
std::string HostName() {
  struct utsname names;
  std::string host = calls.uname(&names) == 0 ? names.nodename : "";
  for (char& c : host) {
    if (static_cast<unsigned char>(c) <= ' ' || c == '/') c = '_';
  }
  return host.empty() ? std::string("-") : host;
}

long long BootSecond() {
  struct timespec now = {};
  struct timespec since_boot = {};
  calls.clock_gettime(CLOCK_REALTIME, &now);
  calls.clock_gettime(CLOCK_BOOTTIME, &since_boot);
  return static_cast<long long>(now.tv_sec) - static_cast<long long>(since_boot.tv_sec);
}

std::string PidNamespace() {
  // The link's text, "pid:[INODE]", names the inode that a stat through it
  // would show, at half the cost: the kernel need not make the inode.
  char text[64];
  const ssize_t length = calls.readlink("/proc/self/ns/pid", text, sizeof text);
  constexpr std::string_view kStart = "pid:[";
  if (length <= 0) return "-";
  const std::string_view link(text, static_cast<size_t>(length));
  if (!link.starts_with(kStart) || !link.ends_with(']')) return "-";
  const std::string_view digits = link.substr(kStart.size(), link.size() - kStart.size() - 1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return "-";
  return std::string(digits);
}

// "HOST/BOOT/PIDNS PID", once per process.
const std::string& Identity() {
  static const std::string identity = HostName() + "/" + std::to_string(BootSecond()) + "/" +
                                      PidNamespace() + " " + std::to_string(calls.getpid());
  return identity;
}

// The process's own name beside the lock: a hash of its identity, so that
// a later process of the same number finds and reuses what a killed one
// left.
std::string Token() {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const char c : Identity()) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// What a signal that ends the process must remove, where it can read it:
// the lock held (its path, its line's path and the line), or the directory
// prepared for one. The names lie one after the other in one buffer, those
// of a preparation first, then those of the lock it became, so that short
// names share a page: each page touched costs the run a fault.
char g_names[5 * (PATH_MAX + 1)];
size_t g_names_used = 0;
const char* g_lock = "";
const char* g_lock_line_path = "";
const char* g_own = "";
const char* g_own_line_path = "";
const char* g_spare = "";
char g_line[160];
size_t g_line_size = 0;
volatile sig_atomic_t g_holding = 0;
volatile sig_atomic_t g_prepared = 0;
// Set while a lock made in two steps may stand without its line.
volatile sig_atomic_t g_making = 0;
// Whether g_lock and g_lock_line_path hold the lock's names (they are
// remembered with the preparation).
bool g_lock_known = false;

// Puts `path` after the names in g_names; false when it is too long.
bool Remember(const char** slot, const std::string& path) {
  if (path.size() > PATH_MAX || g_names_used + path.size() >= sizeof g_names) return false;
  char* at = g_names + g_names_used;
  std::memcpy(at, path.c_str(), path.size() + 1);
  g_names_used += path.size() + 1;
  *slot = at;
  return true;
}

// The directory of this process's own beside the lock at `lock`: its path,
// and that of the line in it.
struct Own {
  std::string directory;
  std::string line;
};

// ".NAME" then `suffix`: appended, where operator+ on a literal trips
// GCC 12's -Wrestrict.
std::string Hidden(const std::string& lock, const std::string& suffix) {
  std::string name(1, '.');
  name += BaseOf(lock);
  name += suffix;
  return Beside(lock, name);
}

Own OwnBeside(const std::string& lock, const std::string& holder) {
  Own own;
  std::string suffix(1, '.');
  suffix += Token();
  own.directory = Hidden(lock, suffix);
  own.line = own.directory + "/" + BaseOf(holder);
  return own;
}

std::string SpareBeside(const std::string& lock) { return Hidden(lock, ".spare"); }

// Removes `path`; a share refuses, for a moment, to remove a file another
// client has open: tried again a while. False when it was not there.
bool Unlinked(const char* path) {
  for (int attempt = 0; calls.unlink(path) != 0; ++attempt) {
    if (!Transient(errno) || attempt == 50) return errno != ENOENT;
    struct timespec delay = {0, 10 * 1000 * 1000};
    calls.nanosleep(&delay, nullptr);
  }
  return true;
}

// Empties and removes the directory of this process's own, or keeps it as
// the spare. `own_claimed`, when given, is where the line stands when a
// waiter's claim moved it after the holder's last look: the claim then
// finds nothing to put back, and the line goes too. A directory kept as
// the spare loses that name in any case: a claimed line in it (one that an
// earlier build left) would stand in every lock made from the spare, where
// a waiter may take it for a takeover that died half way. Safe in a signal
// handler when `spare` is null.
void Dispose(const char* own, const char* own_line, const char* own_claimed, const char* spare) {
  const bool line_there = Unlinked(own_line);
  if (own_claimed != nullptr && (!line_there || spare != nullptr)) Unlinked(own_claimed);
  if (spare != nullptr && RenameNoReplace(own, spare) == 0) return;
  // A share keeps a removed file's name while another client has it open
  // ("delete pending"): the directory is tried again for a moment.
  for (int attempt = 0; calls.rmdir(own) != 0 && attempt < 50; ++attempt) {
    if (errno != ENOTEMPTY && errno != EEXIST && !Transient(errno)) return;
    struct timespec delay = {0, 10 * 1000 * 1000};
    nanosleep(&delay, nullptr);
  }
}

// True when the file at `path` holds exactly g_line. Safe in a signal
// handler.
bool HoldsOurLine(const char* path) {
  const int fd = calls.open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
  if (fd < 0) return false;
  char buffer[sizeof g_line + 1];
  const ssize_t got = calls.read(fd, buffer, sizeof buffer);
  calls.close(fd);
  return got == static_cast<ssize_t>(g_line_size) && std::memcmp(buffer, g_line, g_line_size) == 0;
}

int CodeOf(int errno_value, const std::string& path) {
  // Something stands at the name: the caller looks at what.
  if (errno_value == EEXIST || errno_value == ENOTEMPTY) return error_code::kAccessDenied;
  return ErrorCodeOf(errno_value, path);
}

// Creates `path`, which must not exist, with `content` in it: 0, or the
// code (5 for a name that is taken). *made tells whether the file was
// created, whole or not.
int CreateNew(const std::string& path, std::string_view content, bool* made) {
  const int fd = calls.open(path.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
  *made = fd >= 0;
  if (fd < 0) {
    const int error = errno;  // kept for the caller
    const int code = CodeOf(error, path);
    errno = error;
    return code;
  }
  int code = 0;
  const ssize_t wrote = calls.write(fd, content.data(), content.size());
  if (wrote < 0)
    code = ErrorCodeOf(errno, path);
  else if (static_cast<size_t>(wrote) != content.size())
    code = error_code::kDiskWrite;
  if (calls.close(fd) != 0 && errno != EINTR && code == 0) code = ErrorCodeOf(errno, path);
  return code;
}

}  // namespace

int PosixLockPort::MakeLock(const Bytes& directory, const Bytes& holder, std::string_view line) {
  const std::string lock = TranslateDosPath(directory);
  const std::string holder_path = TranslateDosPath(holder);
  const Own own = OwnBeside(lock, holder_path);
  const bool same_line =
      g_prepared && std::string_view(g_line, g_line_size) == line && own.directory == g_own;
  if (!same_line) {
    if (line.size() > sizeof g_line) return error_code::kGeneralFailure;
    if (!g_prepared) {
      const std::string spare = SpareBeside(lock);
      struct stat st;
      // Only a spare of the caller's own, never one that somebody planted.
      const bool from_spare = calls.lstat(spare.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                              st.st_uid == calls.geteuid() &&
                              RenameNoReplace(spare.c_str(), own.directory.c_str()) == 0;
      if (!from_spare && calls.mkdir(own.directory.c_str(), 0777) != 0) {
        if (errno != EEXIST) return ErrorCodeOf(errno, own.directory);
        // Left by an ended process of the same number: ours to use, when it
        // is a directory of the caller's.
        if (calls.lstat(own.directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != calls.geteuid()) {
          return error_code::kAccessDenied;
        }
      }
      // A new preparation: the names of an earlier lock are no longer needed.
      g_names_used = 0;
      if (!Remember(&g_own, own.directory) || !Remember(&g_own_line_path, own.line) ||
          !Remember(&g_spare, spare)) {
        calls.rmdir(own.directory.c_str());
        return error_code::kPathNotFound;
      }
      g_lock_known = Remember(&g_lock, lock) && Remember(&g_lock_line_path, holder_path);
      g_prepared = 1;
    }
    std::memcpy(g_line, line.data(), line.size());
    g_line_size = line.size();
    int code = CreateNewFile(own.line, line);
    if (code == error_code::kAccessDenied) {
      // A line left by an earlier try, or by an ended process: it goes.
      calls.unlink(own.line.c_str());
      code = CreateNewFile(own.line, line);
    }
    if (code != 0) {
      Tidy();
      return code;
    }
  }
  const bool seen_missing = g_lock_missing_at_removal;
  g_lock_missing_at_removal = false;
  if (RenamedNoReplace(own.directory.c_str(), lock.c_str())) {
    g_prepared = 0;
    g_holding = g_lock_known;
    return 0;
  }
  // A view that still shows a lock the server no longer has refuses the
  // name: rename(2), which the server does at a free name and which
  // replaces at most an empty directory.
  const auto whole = [&] {
    if (!seen_missing || errno != EEXIST || calls.rename(own.directory.c_str(), lock.c_str()) != 0)
      return false;
    g_prepared = 0;
    g_holding = g_lock_known;
    return true;
  };
  if (!NoReplaceUnknown()) return whole() ? 0 : CodeOf(errno, lock);
  // Without RENAME_NOREPLACE, rename(2) would replace an empty directory: a
  // DOS node's lock between its two steps. The lock is made as a DOS node
  // makes its own: mkdir, which fails on any entry, then the line in a file
  // that must not exist yet (a rename would replace a DOS node's line that
  // came into the directory meanwhile: that node holds the lock). It stands
  // without its whole line for the moment between the calls.
  g_making = g_lock_known;
  if (calls.mkdir(lock.c_str(), 0777) != 0) {
    g_making = 0;
    return whole() ? 0 : CodeOf(errno, lock);
  }
  bool made = false;
  if (const int code = CreateNew(holder_path, line, &made); code != 0) {
    g_making = 0;
    // Another node's line: the directory is its lock now.
    if (!made && errno == EEXIST) return code;
    // A line not whole would make a lock that never looks like this
    // process's: none is left.
    if (made) calls.unlink(holder_path.c_str());
    calls.rmdir(lock.c_str());
    return code;
  }
  g_holding = g_lock_known;
  g_making = 0;
  g_prepared = 0;
  Dispose(own.directory.c_str(), own.line.c_str(), nullptr, nullptr);
  return 0;
}

int PosixLockPort::RemoveLock(const Bytes& directory, const Bytes& holder, const Bytes& claimed) {
  const std::string lock = TranslateDosPath(directory);
  const std::string holder_path = TranslateDosPath(holder);
  const Own own = OwnBeside(lock, holder_path);
  const std::string own_claimed = own.directory + "/" + BaseOf(TranslateDosPath(claimed));
  g_holding = 0;
  // Whole, to the process's own name: from here on nobody waits for it.
  int renamed = RenameDirectoryOut(lock.c_str(), own.directory.c_str());
  if (renamed != 0 && (errno == EEXIST || errno == ENOTEMPTY)) {
    // Left by an ended process of the same number.
    Dispose(own.directory.c_str(), own.line.c_str(), own_claimed.c_str(), nullptr);
    renamed = RenameDirectoryOut(lock.c_str(), own.directory.c_str());
  }
  if (renamed == 0) {
    // What else a hostile user put into it stays there, under our name.
    Dispose(own.directory.c_str(), own.line.c_str(), own_claimed.c_str(),
            SpareBeside(lock).c_str());
    return 0;
  }
  // A file system that renames no directory this way: the line, then the
  // directory. A network client may keep a removed file's name for a
  // moment (FUSE's hidden name of a file still open): the directory is
  // tried again for a while before something else is taken to be in it.
  if (Retried([&] { return calls.unlink(holder_path.c_str()); }) != 0 && errno != ENOENT &&
      errno != ENOTDIR) {
    return ErrorCodeOf(errno, lock);
  }
  for (int attempt = 0;; ++attempt) {
    if (Retried([&] { return calls.rmdir(lock.c_str()); }) == 0 || errno == ENOENT ||
        errno == ENOTDIR) {
      return 0;
    }
    if ((errno != EEXIST && errno != ENOTEMPTY) || attempt == 50) break;
    struct timespec delay = {0, 20 * 1000 * 1000};
    calls.nanosleep(&delay, nullptr);
  }
  return errno == EEXIST || errno == ENOTEMPTY ? error_code::kLockStuck : ErrorCodeOf(errno, lock);
}

void PosixLockPort::Tidy() {
  if (!g_prepared) return;
  g_prepared = 0;
  Dispose(g_own, g_own_line_path, nullptr, g_spare);
}

void RemoveHeldLock() {
  if (g_holding || g_making) {
    // Only while the line is ours: a lock taken over is the next node's. One
    // being made is ours, with our line or none.
    if (HoldsOurLine(g_lock_line_path)) {
      calls.unlink(g_lock_line_path);
      calls.rmdir(g_lock);
    } else if (g_making) {
      calls.rmdir(g_lock);
    }
    g_holding = 0;
    g_making = 0;
  }
  if (g_prepared) {
    g_prepared = 0;
    Dispose(g_own, g_own_line_path, nullptr, nullptr);
  }
}

int PosixLockPort::RemoveDirectory(const Bytes& path) {
  const std::string native = TranslateDosPath(path);
  if (calls.rmdir(native.c_str()) != 0) {
    g_lock_missing_at_removal = errno == ENOENT;
    return CodeOf(errno, native);
  }
  return 0;
}

LockPort::Entry PosixLockPort::LookAtLock(const Bytes& path) {
  const std::string native = TranslateDosPath(path);
  struct stat st;
  // A name that a share cannot show for a moment (being removed, open
  // elsewhere) is looked at again: missing for now.
  if (calls.lstat(native.c_str(), &st) != 0) {
    return errno == ENOENT || Transient(errno) ? Entry::kMissing : Entry::kRefused;
  }
  if (!S_ISDIR(st.st_mode)) return Entry::kRefused;
  // In a directory that everybody may write to and that is sticky, a lock
  // is only one that the caller or the directory's owner made: nobody else
  // can make the program wait for theirs, or remove it.
  struct stat parent;
  if (calls.stat(ParentOf(native).c_str(), &parent) != 0) return Entry::kRefused;
  constexpr mode_t kShared = S_ISVTX | S_IWOTH;
  if ((parent.st_mode & kShared) == kShared && st.st_uid != calls.geteuid() &&
      st.st_uid != parent.st_uid) {
    return Entry::kRefused;
  }
  return Entry::kDirectory;
}

int PosixLockPort::CreateNewFile(const Bytes& path, std::string_view content) {
  bool made = false;
  return CreateNew(TranslateDosPath(path), content, &made);
}

int PosixLockPort::ReadSmallFile(const Bytes& path, size_t most, Bytes* content) {
  const std::string native = TranslateDosPath(path);
  const int fd =
      calls.open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
  if (fd < 0) return ErrorCodeOf(errno, native);
  struct stat st;
  if (calls.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    calls.close(fd);
    return error_code::kAccessDenied;
  }
  // A network client may keep an earlier line of the same length (every
  // line has one): what it keeps goes before the read.
  if (OnSharedFileSystem(fd, st.st_dev)) calls.forget_cached(fd);
  // One read of all that may be there, not of the length the client last
  // knew of the file: a plain file reads short only at its end.
  content->resize(most);
  ssize_t got = 0;
  do {
    got = calls.pread(fd, content->data(), most, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    calls.close(fd);
    return error_code::kDiskRead;
  }
  content->resize(static_cast<size_t>(got));
  calls.close(fd);
  return 0;
}

int PosixLockPort::DeleteFile(const Bytes& path) {
  const std::string native = TranslateDosPath(path);
  if (calls.unlink(native.c_str()) != 0) return ErrorCodeOf(errno, native);
  return 0;
}

int PosixLockPort::RenameFile(const Bytes& from, const Bytes& to) {
  const std::string source = TranslateDosPath(from);
  const std::string target = TranslateDosPath(to);
  // A file system without RENAME_NOREPLACE: the plain rename, which only
  // one caller can win for one source all the same. A share refuses, for a
  // moment, to rename a file that another client has open.
  const int done = Retried([&] {
    const int renamed = RenameNoReplace(source.c_str(), target.c_str());
    if (renamed != 0 && (errno == EINVAL || errno == ENOSYS)) {
      return calls.rename(source.c_str(), target.c_str());
    }
    return renamed;
  });
  if (done != 0) return CodeOf(errno, source);
  return 0;
}

Bytes PosixLockPort::HolderRecord() {
  // The number of the lock tells one lock of this process from its next;
  // the random bits, one process from another of the same number and name.
  static unsigned taken = 0;
  uint64_t random = 0;
  if (calls.getrandom(&random, sizeof random, GRND_NONBLOCK) !=
      static_cast<ssize_t>(sizeof random)) {
    struct timespec now = {};
    calls.clock_gettime(CLOCK_MONOTONIC, &now);
    random ^= static_cast<uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^
              static_cast<uint64_t>(now.tv_sec);
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(random));
  return "posix " + Identity() + " " + std::to_string(++taken) + " " + hex + "\n";
}

bool PosixLockPort::HolderGone(std::string_view record) {
  // "posix HOST/BOOT/PIDNS PID N ..." of this machine, boot and namespace,
  // and no such process.
  const auto field = [&record] {
    const size_t blank = record.find_first_of(" \n");
    const std::string_view word = record.substr(0, blank);
    record.remove_prefix(blank == std::string_view::npos ? record.size() : blank + 1);
    return word;
  };
  if (field() != "posix") return false;
  const std::string_view machine = field();
  const std::string_view number = field();
  const std::string& identity = Identity();
  const size_t first = identity.find('/');
  const size_t second = identity.find('/', first + 1);
  const size_t blank = identity.find(' ');
  const std::string_view host = std::string_view(identity).substr(0, first + 1);
  const std::string_view space = std::string_view(identity).substr(second, blank - second);
  if (space == "/-" || machine.substr(0, host.size()) != host || machine.size() < space.size() ||
      machine.substr(machine.size() - space.size()) != space) {
    return false;
  }
  const auto decimal = [](std::string_view digits, long long* value) {
    if (digits.empty() || digits.size() > 15 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
      return false;
    }
    *value = std::stoll(std::string(digits));
    return true;
  };
  long long boot = 0;
  long long pid = 0;
  const std::string_view boot_digits =
      machine.substr(host.size(), machine.size() - host.size() - space.size());
  if (!decimal(boot_digits, &boot) || !decimal(number, &pid)) return false;
  const long long now_boot = BootSecond();
  if (boot < now_boot - 2 || boot > now_boot + 2) return false;
  return pid > 0 && pid <= 0x3FFFFFFF && pid != calls.getpid() &&
         calls.kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

uint32_t PosixLockPort::Milliseconds() {
  struct timespec now = {};
  calls.clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                               static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

void PosixLockPort::Pause(unsigned attempt) {
  // From a fifth of a millisecond up to 10 ms: a lock is held for about a
  // millisecond, and a waiter that stays long polls less often. A little of
  // the process id keeps waiters out of step.
  const long micros = std::min(200L << std::min(attempt, 6u), 10000L) + (calls.getpid() % 7) * 20;
  struct timespec delay = {0, micros * 1000};
  calls.nanosleep(&delay, nullptr);
}

}  // namespace duvor
