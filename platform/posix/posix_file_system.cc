#include "platform/posix/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_path.h"
#include "platform/error_codes.h"
#include "platform/posix/host_path.h"
#include "platform/posix/system_calls.h"
#include "platform/posix/write_all.h"
#include "text/code_page_437.h"
#include "text/letter_case.h"

namespace duvor {
namespace {

// Every call to the system goes through the table, which test builds fill
// with failing versions: an injected failure looks like the call's own.
using posix::calls;

using posix::BaseOf;
using posix::ParentOf;

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// DOS has no write permission for anybody: a file without any write bit is
// read-only, for root too.
bool IsReadOnly(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// The entry of `dir` whose name equals `name` but for letter case; the
// smallest such name when there are several, so the choice is stable.
bool FindIgnoringCase(const std::string& dir, const std::string& name, std::string* found) {
  DIR* stream = calls.opendir(dir.empty() ? "." : dir.c_str());
  if (stream == nullptr) return false;
  bool any = false;
  while (const dirent* entry = calls.readdir(stream)) {
    const std::string candidate = entry->d_name;
    if (EqualIgnoringCase(candidate, name) && (!any || candidate < *found)) {
      *found = candidate;
      any = true;
    }
  }
  calls.closedir(stream);
  return any;
}

// Opens a DOS path, trying the case-blind spelling when the exact one is
// missing. *used receives the host path that was tried last.
int OpenHost(const Bytes& dos_path, int flags, std::string* used) {
  std::string native = TranslateDosPath(dos_path);
  int fd = calls.open(native.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0);
  if (fd < 0 && errno == ENOENT) {
    std::string resolved = ResolveHostPath(dos_path);
    if (resolved != native) {
      native = std::move(resolved);
      fd = calls.open(native.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0);
    } else {
      errno = ENOENT;
    }
  }
  *used = std::move(native);
  return fd;
}

int CloseWith(int fd, int code) {
  calls.close(fd);
  return code;
}

// Writes all of `data`, at `offset` or (when it is negative) at the current
// position, going on after a partial write; a write that stores nothing is
// a full disk.
int WriteAll(int fd, std::string_view data, int64_t offset = -1) {
  const int failure = duvor::WriteAll(data, [&](const char* bytes, size_t size, size_t done) {
    return offset < 0 ? calls.write(fd, bytes, size)
                      : calls.pwrite(fd, bytes, size,
                                     static_cast<off_t>(offset + static_cast<int64_t>(done)));
  });
  if (failure == 0) return 0;
  return failure < 0 ? error_code::kDiskWrite : ErrorCodeOf(failure, "");
}

// Writes every piece of `content`, from `offset` on (or at the current
// position when it is negative); *written tells how many bytes went out.
int WriteContent(int fd, Content& content, int64_t offset = -1, int64_t* written = nullptr) {
  char buffer[16384];  // 46 KB of report in three pieces, four pages of stack
  int64_t done = 0;
  for (std::string_view piece; !(piece = content.Next(buffer, sizeof buffer)).empty();) {
    if (const int code = WriteAll(fd, piece, offset < 0 ? -1 : offset + done); code != 0)
      return code;
    done += static_cast<int64_t>(piece.size());
  }
  if (written != nullptr) *written = done;
  return 0;
}

// The kernel's rule for links in sticky world-writable directories (such as
// /tmp or a shared upload directory): a link there is followed only when its
// owner is the caller or the directory's owner, so that nobody can point a
// file of root's at a file of their choosing. Applied here whatever the
// system's own setting.
bool MayFollow(const std::string& link, const struct stat& link_status) {
  struct stat dir;
  if (calls.stat(ParentOf(link).c_str(), &dir) != 0) return false;
  constexpr mode_t kShared = S_ISVTX | S_IWOTH;
  return (dir.st_mode & kShared) != kShared || link_status.st_uid == calls.geteuid() ||
         link_status.st_uid == dir.st_uid;
}

// The entry of `dir` to take for `name`: the exact spelling when it is
// there and the link rule lets it be followed, else the smallest name equal
// to it but for letter case that the rule lets be followed. False when there
// is none; *refused then tells whether one was there that the rule refuses.
bool ChooseEntry(const std::string& dir, const std::string& name, std::string* chosen,
                 struct stat* status, bool* refused) {
  *refused = false;
  // A look that fails (other than at a missing name) is no answer: taken
  // for a refusal, never for a name that is not there, which would be
  // created anew beside the one that could not be seen.
  const auto unseen = [] { return errno != ENOENT && errno != ENOTDIR; };
  const std::string exact = Join(dir, name);
  if (calls.lstat(exact.c_str(), status) == 0) {
    if (!S_ISLNK(status->st_mode) || MayFollow(exact, *status)) {
      *chosen = name;
      return true;
    }
    *refused = true;
  } else if (unseen()) {
    *refused = true;
    return false;
  }
  DIR* stream = calls.opendir(dir.empty() ? "." : dir.c_str());
  if (stream == nullptr) {
    if (unseen()) *refused = true;
    return false;
  }
  bool any = false;
  for (;;) {
    errno = 0;
    const dirent* entry = calls.readdir(stream);
    if (entry == nullptr) {
      if (errno != 0) {
        *refused = true;
        any = false;
      }
      break;
    }
    const std::string candidate = entry->d_name;
    if (candidate == name || !EqualIgnoringCase(candidate, name) || (any && candidate >= *chosen))
      continue;
    struct stat st;
    const std::string at = Join(dir, candidate);
    if (calls.lstat(at.c_str(), &st) != 0) {
      if (!unseen()) continue;  // gone meanwhile
      *refused = true;
      any = false;
      break;
    }
    if (S_ISLNK(st.st_mode) && !MayFollow(at, st)) {
      *refused = true;
      continue;
    }
    *chosen = candidate;
    *status = st;
    any = true;
  }
  calls.closedir(stream);
  return any;
}

// The parts of a path between its slashes, empty ones included: "/a//b"
// gives "", "a", "", "b".
std::vector<std::string> SplitAtSlashes(const std::string& path) {
  std::vector<std::string> parts;
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// A host path to write through, with every directory on the way reached
// under the link rule: each part is the entry ChooseEntry takes, and each
// link before the last part is followed by hand, its target checked the
// same way, so that the result names real directories only. The last part
// is chosen but not followed (FollowLinks does that). Missing parts are kept
// as spelled. *code is 5 for a part that only a refused link could be, 3 for
// links in a loop. `last_part`, when given, receives what the look at the
// last part found, so that nobody looks at it again.
struct LastPart {
  bool known = false;  // false: the path ends in "." or ".."
  bool exists = false;
  struct stat status;
};

std::string ExpandDirectories(const std::string& native, int* code, LastPart* last_part = nullptr) {
  *code = 0;
  std::vector<std::string> pending = SplitAtSlashes(native);
  std::reverse(pending.begin(), pending.end());  // the next part at the back
  std::string result = !native.empty() && native[0] == '/' ? "/" : "";
  for (int hops = 0; !pending.empty();) {
    const std::string part = pending.back();
    pending.pop_back();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // The parts so far are real directories: their parent is textual.
      const size_t slash = result.find_last_of('/');
      if (result.empty() || result == ".." || result.ends_with("/..")) {
        result = Join(result, "..");
      } else if (result != "/") {
        result = slash == std::string::npos ? "" : slash == 0 ? "/" : result.substr(0, slash);
      }
      continue;
    }
    std::string chosen;
    struct stat st;
    bool refused = false;
    if (!ChooseEntry(result, part, &chosen, &st, &refused)) {
      if (refused) {
        *code = error_code::kAccessDenied;
        return native;
      }
      // Missing: this part and those behind it as spelled.
      if (last_part != nullptr) last_part->known = true;
      result = Join(result, part);
      while (!pending.empty()) {
        result = Join(result, pending.back());
        pending.pop_back();
      }
      return result;
    }
    const bool last = std::none_of(pending.begin(), pending.end(),
                                   [](const std::string& p) { return !p.empty() && p != "."; });
    const std::string at = Join(result, chosen);
    if (last && last_part != nullptr) *last_part = {true, true, st};
    if (last || !S_ISLNK(st.st_mode)) {
      result = at;
      continue;
    }
    if (++hops > 40) {
      *code = error_code::kPathNotFound;
      return native;
    }
    std::vector<char> link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t length = calls.readlink(at.c_str(), link.data(), link.size());
    if (length <= 0) {
      *code = error_code::kPathNotFound;
      return native;
    }
    const std::string target(link.data(), static_cast<size_t>(length));
    if (target[0] == '/') result.assign(1, '/');
    const std::vector<std::string> parts = SplitAtSlashes(target);
    pending.insert(pending.end(), parts.rbegin(), parts.rend());
  }
  return result.empty() ? "." : result;
}

// Follows the links that `*path` names, one by one, to the file they point
// at, so that a link stays a link when its file is replaced. *status and
// *exists describe what is there at the end; when `known` is set they
// describe `*path` already.
int FollowLinks(std::string* path, struct stat* status, bool* exists, bool known = false) {
  for (int hops = 0;; ++hops, known = false) {
    if (!known && calls.lstat(path->c_str(), status) != 0) {
      *exists = false;
      return errno == ENOENT ? 0 : ErrorCodeOf(errno, *path);
    }
    if (!*exists && known) return 0;
    *exists = true;
    if (!S_ISLNK(status->st_mode)) return 0;
    if (hops == 40) return error_code::kPathNotFound;
    if (!MayFollow(*path, *status)) return error_code::kAccessDenied;
    std::vector<char> link(static_cast<size_t>(status->st_size > 0 ? status->st_size : 255) + 1);
    const ssize_t length = calls.readlink(path->c_str(), link.data(), link.size());
    if (length <= 0) return ErrorCodeOf(errno, *path);
    const std::string next(link.data(), static_cast<size_t>(length));
    int code = 0;
    *path = ExpandDirectories(next[0] == '/' ? next : Join(ParentOf(*path), next), &code);
    if (code != 0) return code;
  }
}

// Opens a file for reading and writing without following a link by itself:
// a link is followed by hand, under the rule above. Never blocks on a FIFO.
int OpenForWriting(const Bytes& dos_path, int flags, std::string* used) {
  // A name with no directory on the way (the usage file's) is opened as
  // spelled first: O_NOFOLLOW refuses a link, so a look before the open
  // would tell nothing more. Anything else that fails (a missing name, to
  // be looked up case-blind; a link, to follow under the rule) goes the
  // careful way below, which decides as before.
  const std::string native = TranslateDosPath(dos_path);
  if (!native.empty() && native.find('/') == std::string::npos) {
    const int fd = calls.open(native.c_str(),
                              O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | flags, 0);
    if (fd >= 0) {
      *used = native;
      return fd;
    }
  }
  int code = 0;
  *used = ExpandDirectories(native, &code);
  if (code != 0) {
    errno = code == error_code::kAccessDenied ? EACCES : ELOOP;
    return -1;
  }
  int fd =
      calls.open(used->c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | flags, 0);
  if (fd >= 0 || errno != ELOOP) return fd;
  struct stat st;
  bool exists = false;
  if (const int code = FollowLinks(used, &st, &exists); code != 0) {
    errno = code == error_code::kAccessDenied ? EACCES : ELOOP;
    return -1;
  }
  if (!exists) {
    errno = ENOENT;
    return -1;
  }
  return calls.open(used->c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | flags,
                    0);
}

// The temporary file that is being written, for the signal handlers: a
// process ended by a signal removes it on the way out.
char g_pending_path[PATH_MAX + 1];
volatile sig_atomic_t g_pending = 0;

// A temporary file beside the file it replaces.
struct TemporaryFile {
  std::string path;
  int fd = -1;

  // Known to the signal handlers from before it exists until it is renamed.
  void Announce(const std::string& name) {
    path = name;
    g_pending = 0;
    if (name.size() < sizeof g_pending_path) {
      std::memcpy(g_pending_path, name.c_str(), name.size() + 1);
      g_pending = 1;
    }
  }
  void Forget() { g_pending = 0; }
  void Remove() {
    calls.unlink(path.c_str());
    Forget();
  }
};

constexpr char kTemporarySuffix[] = ".tmp";

// The start of a temporary file's name: ".NAME" for the file NAME.
std::string TemporaryPrefix(const std::string& target) {
  std::string prefix(1, '.');
  prefix.append(BaseOf(target), 0, 200);
  return prefix;
}

// Removes the temporary files that processes which no longer exist left
// beside `target` when they were stopped hard: ".NAME.PID.RANDOM.tmp", and
// ".NAME.PID-N.tmp", the form this program gave them until now. Quiet: a file
// that cannot be removed stays.
void RemoveStaleTemporaries(const std::string& target) {
  const std::string dir = ParentOf(target);
  const std::string prefix = TemporaryPrefix(target) + '.';
  DIR* stream = calls.opendir(dir.c_str());
  if (stream == nullptr) return;
  while (const dirent* entry = calls.readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (name.size() <= prefix.size() + 4 || name.substr(0, prefix.size()) != prefix ||
        name.substr(name.size() - 4) != kTemporarySuffix) {
      continue;
    }
    const std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    const size_t digits = middle.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string_view::npos || digits > 9) continue;
    const std::string_view rest = middle.substr(digits + 1);
    const bool random = middle[digits] == '.' && rest.size() == 16 &&
                        rest.find_first_not_of("0123456789abcdef") == std::string_view::npos;
    const bool numbered = middle[digits] == '-' && !rest.empty() &&
                          rest.find_first_not_of("0123456789") == std::string_view::npos;
    if (!random && !numbered) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(std::string(middle.substr(0, digits))));
    if (pid == calls.getpid() || calls.kill(pid, 0) == 0 || errno != ESRCH) continue;
    calls.unlink(Join(dir, std::string(name)).c_str());
  }
  calls.closedir(stream);
}

// Sixteen hexadecimal digits nobody can predict.
std::string RandomHex() {
  uint64_t value = 0;
  if (calls.getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
    struct timespec now = {};
    calls.clock_gettime(CLOCK_REALTIME, &now);
    static uint64_t counter = 0;
    value ^= (static_cast<uint64_t>(now.tv_nsec) << 20) ^ static_cast<uint64_t>(now.tv_sec) ^
             (static_cast<uint64_t>(calls.getpid()) << 40) ^ ++counter * 0x9E3779B97F4A7C15ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

constexpr int kTemporaryFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;

// ".NAME.PID.RANDOM.tmp": created exclusively, never through a link, after
// clearing what stopped processes left there.
int CreateUnguessable(const std::string& target, mode_t mode, TemporaryFile* temp) {
  RemoveStaleTemporaries(target);
  const std::string stem =
      Join(ParentOf(target), TemporaryPrefix(target) + '.' + std::to_string(calls.getpid()) + '.');
  for (int attempt = 0;; ++attempt) {
    temp->Announce(stem + RandomHex() + kTemporarySuffix);
    temp->fd = calls.open(temp->path.c_str(), kTemporaryFlags, mode);
    if (temp->fd >= 0) return 0;
    temp->Forget();
    if (errno != EEXIST || attempt == 10) return ErrorCodeOf(errno, temp->path);
  }
}

// ".NAME.tmp", for a file whose every writer holds the usage-file lock:
// whatever is found under that name (left by a run stopped hard, or a link
// planted by somebody) is removed first. When it cannot be removed, an
// unguessable name is used instead.
int CreateFixed(const std::string& target, mode_t mode, TemporaryFile* temp) {
  temp->Announce(Join(ParentOf(target), TemporaryPrefix(target) + kTemporarySuffix));
  temp->fd = calls.open(temp->path.c_str(), kTemporaryFlags, mode);
  if (temp->fd >= 0) return 0;
  if (errno != EEXIST) {
    temp->Forget();
    return ErrorCodeOf(errno, temp->path);
  }
  // A leftover: earlier runs may have left others too.
  RemoveStaleTemporaries(target);
  if (calls.unlink(temp->path.c_str()) == 0) {
    temp->fd = calls.open(temp->path.c_str(), kTemporaryFlags, mode);
    if (temp->fd >= 0) return 0;
  }
  temp->Forget();
  return CreateUnguessable(target, mode, temp);
}

// A character device or a FIFO: written directly. The open does not wait for
// a reader (none is 152, not ready); the writes then may.
// How long a device or a FIFO may keep a write waiting: the lock of the
// nodes is held meanwhile, so a reader that stopped reading (a printer
// offline, a pipe nobody empties) must not hold up every node.
constexpr int kDeviceWaitMilliseconds = 3000;

ReplaceResult WriteDevice(const std::string& target, Content& content) {
  const int fd = calls.open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
  if (fd < 0) return {ErrorCodeOf(errno, target), ReplaceStep::kCreate};
  // Written without blocking: a full device is waited for with poll, for
  // kDeviceWaitMilliseconds in all, then it is not ready (152).
  struct timespec start = {};
  calls.clock_gettime(CLOCK_MONOTONIC, &start);
  const auto write_some = [&](const char* bytes, size_t size, size_t) -> ssize_t {
    for (;;) {
      const ssize_t wrote = calls.write(fd, bytes, size);
      if (wrote >= 0 || errno != EAGAIN) return wrote;
      struct timespec now = {};
      calls.clock_gettime(CLOCK_MONOTONIC, &now);
      const long waited =
          (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
      struct pollfd ready = {fd, POLLOUT, 0};
      if (waited >= kDeviceWaitMilliseconds ||
          calls.poll(&ready, 1, static_cast<int>(kDeviceWaitMilliseconds - waited)) == 0) {
        errno = ENXIO;  // not ready
        return -1;
      }
    }
  };
  char buffer[16384];
  for (std::string_view piece; !(piece = content.Next(buffer, sizeof buffer)).empty();) {
    if (const int failure = duvor::WriteAll(piece, write_some); failure != 0) {
      return {CloseWith(fd, failure < 0 ? error_code::kDiskWrite : ErrorCodeOf(failure, target)),
              ReplaceStep::kWrite};
    }
  }
  if (calls.close(fd) != 0 && errno != EINTR)
    return {ErrorCodeOf(errno, target), ReplaceStep::kClose};
  return {};
}

// The fallback for derived data: the file overwritten where it is, then cut
// to the new length. A reader may see a mix while it is written.
ReplaceResult WriteInPlace(const std::string& target, Content& content) {
  const int fd =
      calls.open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
  if (fd < 0) return {ErrorCodeOf(errno, target), ReplaceStep::kCreate};
  int64_t length = 0;
  if (int code = WriteContent(fd, content, 0, &length); code != 0) {
    return {CloseWith(fd, code), ReplaceStep::kWrite};
  }
  if (calls.ftruncate(fd, static_cast<off_t>(length)) != 0) {
    return {CloseWith(fd, ErrorCodeOf(errno, target)), ReplaceStep::kWrite};
  }
  if (calls.close(fd) != 0 && errno != EINTR)
    return {ErrorCodeOf(errno, target), ReplaceStep::kClose};
  return {};
}

}  // namespace

void RemovePendingTemporary() {
  if (g_pending) {
    g_pending = 0;
    calls.unlink(g_pending_path);
  }
}

std::string ResolveHostPath(const Bytes& dos_path) {
  struct stat st;
  bool exists = false;
  return ResolveHostPath(dos_path, &st, &exists);
}

std::string ResolveHostPath(const Bytes& dos_path, struct stat* status, bool* exists) {
  const std::string native = TranslateDosPath(dos_path);
  *exists = !native.empty() && calls.lstat(native.c_str(), status) == 0;
  if (native.empty() || *exists) return native;
  struct stat st;

  std::string result = native[0] == '/' ? "/" : "";
  bool rest_missing = false;
  size_t start = 0;
  while (start <= native.size()) {
    size_t end = native.find('/', start);
    if (end == std::string::npos) end = native.size();
    const std::string component = native.substr(start, end - start);
    start = end + 1;
    if (component.empty()) continue;
    const std::string exact = Join(result, component);
    if (rest_missing || component == "." || component == ".." ||
        calls.lstat(exact.c_str(), &st) == 0) {
      result = exact;
      continue;
    }
    std::string found;
    if (FindIgnoringCase(result, component, &found)) {
      result = Join(result, found);
    } else {
      result = exact;
      rest_missing = true;
    }
  }
  if (native.back() == '/' && (result.empty() || result.back() != '/')) result += '/';
  *exists = !rest_missing && result != native && calls.lstat(result.c_str(), status) == 0;
  return result;
}

bool OnSharedFileSystem(int fd, dev_t device) {
  static dev_t known_device = 0;
  static bool known = false;
  static bool shared = false;
  if (known && device == known_device) return shared;
  struct statfs fs;
  if (calls.fstatfs(fd, &fs) != 0) return false;
  // FUSE (sshfs, smbnetfs), NFS, SMB/CIFS (three magics), Ceph, AFS, 9P,
  // Coda, OCFS2, GFS2.
  constexpr unsigned long kShared[] = {0x65735546, 0x6969,     0x517B,     0xFF534D42,
                                       0xFE534D42, 0x00C36400, 0x5346414F, 0x01021997,
                                       0x73757245, 0x7461636F, 0x01161970};
  shared = std::find(std::begin(kShared), std::end(kShared),
                     static_cast<unsigned long>(fs.f_type)) != std::end(kShared);
  known = true;
  known_device = device;
  return shared;
}

int ErrorCodeOf(int errno_value, const std::string& path) {
  switch (errno_value) {
    case ENOENT: {
      struct stat st;
      const std::string parent = ParentOf(path);
      return calls.stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)
                 ? error_code::kFileNotFound
                 : error_code::kPathNotFound;
    }
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return error_code::kPathNotFound;
    case EMFILE:
    case ENFILE: return error_code::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY: return error_code::kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return error_code::kDiskWrite;
    case EROFS: return error_code::kWriteProtected;
    case ENXIO:  // also a FIFO that nobody reads
    case EAGAIN:
    case ENODEV:
    case ENOMEDIUM: return error_code::kDriveNotReady;
    default: return error_code::kGeneralFailure;
  }
}

int PosixFileSystem::Open(const Bytes& path, OpenMode mode, Handle* handle) {
  std::string used;
  if (mode == OpenMode::kRead) {
    // O_NONBLOCK: a FIFO with no writer must not stall the run. No look at
    // what was opened: a directory fails its first read with 5.
    const int fd = OpenHost(path, O_RDONLY | O_NONBLOCK, &used);
    if (fd < 0) return ErrorCodeOf(errno, used);
    *handle = fd;
    return 0;
  }
  const int fd = OpenForWriting(path, 0, &used);
  if (fd < 0) return ErrorCodeOf(errno, used);
  struct stat st;
  if (calls.fstat(fd, &st) != 0) return CloseWith(fd, ErrorCodeOf(errno, used));
  if (S_ISDIR(st.st_mode) || IsReadOnly(st)) return CloseWith(fd, error_code::kAccessDenied);
  *handle = fd;
  return 0;
}

int PosixFileSystem::OpenLocked(const Bytes& path, bool create, Handle* handle) {
  for (;;) {
    std::string used;
    int fd = OpenForWriting(path, 0, &used);
    if (fd < 0 && errno == ENOENT && create) {
      // Exclusively and never through a link: a link to a missing file was
      // followed above, and `used` is the file it names.
      fd = calls.open(used.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                      0666);
      if (fd < 0 && errno == EEXIST) continue;  // another process was quicker
    }
    if (fd < 0) return ErrorCodeOf(errno, used);
    struct stat opened;
    if (calls.fstat(fd, &opened) != 0) return CloseWith(fd, ErrorCodeOf(errno, used));
    // Records live in a regular file; a directory, device or FIFO holds none.
    if (!S_ISREG(opened.st_mode) || IsReadOnly(opened)) {
      return CloseWith(fd, error_code::kAccessDenied);
    }
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    while (calls.lock_wait(fd, &lock) != 0) {
      if (errno != EINTR) return CloseWith(fd, ErrorCodeOf(errno, used));
    }
    // A file replaced by a rename while we waited is no longer the usage
    // file; its lock protects nothing, so take the new one.
    struct stat current;
    if (calls.lstat(used.c_str(), &current) != 0 || current.st_ino != opened.st_ino ||
        current.st_dev != opened.st_dev) {
      calls.close(fd);
      continue;
    }
    // A network client's copy of the records may predate another node's
    // write: what it keeps goes, so that the records are read afresh.
    if (OnSharedFileSystem(fd, current.st_dev)) calls.forget_cached(fd);
    // The length as the lock holds it: Size needs no second look.
    locked_fd_ = fd;
    locked_size_ = current.st_size;
    held_fd_ = fd;
    held_name_ = path;
    held_device_ = current.st_dev;
    held_inode_ = current.st_ino;
    *handle = fd;
    return 0;
  }
}

int PosixFileSystem::Size(Handle handle, int64_t* size) {
  if (handle == locked_fd_) {
    *size = locked_size_;
    return 0;
  }
  struct stat st;
  if (calls.fstat(handle, &st) != 0) return ErrorCodeOf(errno, "");
  *size = st.st_size;
  return 0;
}

int PosixFileSystem::ReadAt(Handle handle, int64_t offset, char* buffer, size_t count,
                            size_t* got) {
  size_t done = 0;
  while (done < count) {
    const ssize_t read = calls.pread(handle, buffer + done, count - done,
                                     static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (read < 0) {
      if (errno == EINTR) continue;
      // A directory opened for reading says so only now. Any other failure
      // is the device's: 100 is for a record read short.
      return errno == EISDIR ? error_code::kAccessDenied : error_code::kGeneralFailure;
    }
    done += static_cast<size_t>(read);
    // A file reads short only at its end: no second read to confirm it.
    if (read == 0 || done < count) break;
  }
  // Short of the length seen when it was locked: the next Size looks again.
  if (done < count && handle == locked_fd_) locked_fd_ = -1;
  *got = done;
  return 0;
}

int PosixFileSystem::WriteAt(Handle handle, int64_t offset, std::string_view data) {
  if (handle == locked_fd_) locked_fd_ = -1;  // the length may change
  return WriteAll(handle, data, offset);
}

int PosixFileSystem::Truncate(Handle handle, int64_t length) {
  if (handle == locked_fd_) locked_fd_ = -1;
  if (calls.ftruncate(handle, static_cast<off_t>(length)) != 0) return ErrorCodeOf(errno, "");
  return 0;
}

int PosixFileSystem::Close(Handle handle) {
  if (handle == locked_fd_) locked_fd_ = -1;
  if (handle == held_fd_) held_fd_ = -1;
  if (calls.close(handle) != 0 && errno != EINTR) return ErrorCodeOf(errno, "");
  return 0;
}

// A probe: whatever fails, the answer is no.
bool PosixFileSystem::Exists(const Bytes& path) {
  const std::string native = ResolveHostPath(path);
  const int fd = calls.open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
  if (fd < 0) return false;
  struct stat st;
  const bool file = calls.fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  calls.close(fd);
  return file;
}

namespace {

// What a replacement found at the path: the file the links lead to.
struct Target {
  std::string path;
  struct stat status;
  bool exists = false;
};

// Step one: the target, following links under the rule above, and whether it
// may be replaced at all.
int FindTarget(const Bytes& dos_path, Target* target) {
  int expanded = 0;
  LastPart last;
  target->path = ExpandDirectories(TranslateDosPath(dos_path), &expanded, &last);
  if (expanded != 0) return expanded;
  // Whatever keeps the name from being looked at is the create step's to say.
  target->exists =
      last.known ? last.exists : calls.lstat(target->path.c_str(), &target->status) == 0;
  if (last.exists) target->status = last.status;
  if (const int code = FollowLinks(&target->path, &target->status, &target->exists, /*known=*/true);
      code != 0) {
    return code;
  }
  const struct stat& st = target->status;
  // A printer or a pipe is written directly (below); a directory, a block
  // device or a socket is nothing to write a text into.
  if (target->exists && !S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) {
    return error_code::kAccessDenied;
  }
  if (target->exists && IsReadOnly(st)) return error_code::kAccessDenied;
  return 0;
}

// Step three: the content into the temporary file, which takes the old
// file's owner, group and permission bits, flushed to disk when durable, and
// closed. On failure the temporary file is gone.
ReplaceResult WriteTemporary(TemporaryFile& temp, Content& content, const Target& target,
                             bool durable) {
  auto fail = [&](int failure, ReplaceStep step, bool open) -> ReplaceResult {
    if (open) calls.close(temp.fd);
    temp.Remove();
    return {failure, step};
  };
  if (target.exists) {
    // The owner and group where the process may set them (root may; others
    // only their own groups), and the permission bits (not set-id bits).
    const struct stat& st = target.status;
    if (calls.fchown(temp.fd, st.st_uid, st.st_gid) != 0 &&
        calls.fchown(temp.fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
      // Not permitted: the new file stays the caller's, as any new file would.
    }
    if (calls.fchmod(temp.fd, st.st_mode & 0777) != 0) {
      return fail(ErrorCodeOf(errno, temp.path), ReplaceStep::kCreate, true);
    }
  }
  if (const int code = WriteContent(temp.fd, content); code != 0) {
    return fail(code, ReplaceStep::kWrite, true);
  }
  if (durable && calls.fsync(temp.fd) != 0) {
    return fail(ErrorCodeOf(errno, temp.path), ReplaceStep::kSync, true);
  }
  if (calls.close(temp.fd) != 0 && errno != EINTR) {
    return fail(ErrorCodeOf(errno, temp.path), ReplaceStep::kClose, false);
  }
  return {};
}

// Step four: the temporary file takes the target's place, atomically.
ReplaceResult SwapIn(TemporaryFile& temp, const Target& target, bool durable) {
  // Renaming over an existing file makes ext4 write the new file's data out
  // first (auto_da_alloc), which would cost a counting run more than the rest
  // of its work. A file that is not synced anyway is swapped in atomically
  // instead, and the old one deleted; file systems without the exchange get
  // the plain rename.
  if (!durable && target.exists && calls.exchange(temp.path.c_str(), target.path.c_str()) == 0) {
    temp.Remove();
    return {};
  }
  if (calls.rename(temp.path.c_str(), target.path.c_str()) != 0) {
    const int code = ErrorCodeOf(errno, target.path);
    temp.Remove();
    return {code, ReplaceStep::kRename};
  }
  temp.Forget();
  // The new name is an entry of the directory: a durable replacement syncs
  // the directory too, or a power cut could bring the old file back. A
  // file system that syncs no directory has nothing more to do.
  if (durable) {
    const int directory =
        calls.open(ParentOf(target.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY, 0);
    if (directory >= 0) {
      const int synced = calls.fsync(directory);
      const int error = errno;
      calls.close(directory);
      if (synced != 0 && error != EINVAL && error != ENOTSUP && error != EROFS) {
        return {ErrorCodeOf(error, target.path), ReplaceStep::kSync};
      }
    }
  }
  return {};
}

// Steps two to four, for the target found.
ReplaceResult ReplaceTarget(const Target& target, Content& content, bool durable) {
  if (target.exists && !S_ISREG(target.status.st_mode)) return WriteDevice(target.path, content);

  // Step two: the temporary file. The report (not durable) is written only
  // under the usage-file lock, so its temporary file can have a fixed name;
  // the other files get a name nobody can guess.
  const mode_t mode = target.exists ? 0600 : 0666;
  TemporaryFile temp;
  const int code =
      durable ? CreateUnguessable(target.path, mode, &temp) : CreateFixed(target.path, mode, &temp);
  if (code != 0) {
    // Derived data in a directory that may not be written: in place, as DOS
    // would write it, when the file itself may be written.
    if (!durable && target.exists && code == error_code::kAccessDenied) {
      return WriteInPlace(target.path, content);
    }
    return {code, ReplaceStep::kCreate};
  }
  if (const ReplaceResult written = WriteTemporary(temp, content, target, durable);
      written.code != 0) {
    return written;
  }
  return SwapIn(temp, target, durable);
}

// What a name of one of the program's files names now: the exact spelling
// first, as the program's own names are spelled, the case-blind look only
// for a name that is not there as written.
bool LookAt(const Bytes& path, struct stat* status) {
  if (calls.stat(TranslateDosPath(path).c_str(), status) == 0) return true;
  return errno == ENOENT && calls.stat(ResolveHostPath(path).c_str(), status) == 0;
}

bool SameInode(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

}  // namespace

ReplaceResult PosixFileSystem::ReplaceWith(const Bytes& path, Content& content, bool durable) {
  Target target;
  if (const int code = FindTarget(path, &target); code != 0) return {code, ReplaceStep::kPrepare};
  return ReplaceTarget(target, content, durable);
}

bool PosixFileSystem::Names(const struct stat& status, const Bytes& name) {
  // The locked file was looked at after locking, and no node replaces it
  // while the lock is held.
  if (held_fd_ >= 0 && name == held_name_) {
    return status.st_dev == held_device_ && status.st_ino == held_inode_;
  }
  struct stat named;
  return LookAt(name, &named) && SameInode(status, named);
}

ReplaceResult PosixFileSystem::ReplaceApart(const Bytes& path, Content& content, const char* kept,
                                            const char* also_kept) {
  Target target;
  if (const int code = FindTarget(path, &target); code != 0) return {code, ReplaceStep::kPrepare};
  bool apart = true;
  if (target.exists) {
    // The file the replacement would take the place of, as found above. The
    // program's own is the one /proc/self/exe leads to; a file that nobody
    // may execute cannot be it (execve asks for an execute bit, root's
    // too), and is spared that costly look.
    const bool executable = (target.status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
    struct stat program;
    apart = !Names(target.status, kept) && !Names(target.status, also_kept) &&
            (!executable ||
             (calls.stat("/proc/self/exe", &program) == 0 ? !SameInode(target.status, program)
                                                          : !SameFile(path, ProgramPath())));
  } else {
    // A name not there yet is one of them only as SameFile tells: the same
    // name, letter case aside, in the same directory as another missing one.
    apart = !NamesOneOf(path, kept, also_kept);
  }
  if (!apart) return {error_code::kAccessDenied, ReplaceStep::kPrepare};
  return ReplaceTarget(target, content, /*durable=*/false);
}

bool PosixFileSystem::SameFile(const Bytes& a, const Bytes& b) {
  // The exact spelling first, as the program's own names are spelled; the
  // case-blind look only for a name that is not there as written.
  auto look = [](const Bytes& path, struct stat* status) {
    std::string native = TranslateDosPath(path);
    if (calls.stat(native.c_str(), status) == 0) return std::make_pair(native, true);
    if (errno != ENOENT) return std::make_pair(native, false);
    native = ResolveHostPath(path);
    return std::make_pair(native, calls.stat(native.c_str(), status) == 0);
  };
  struct stat one;
  struct stat other;
  const auto [first, first_exists] = look(a, &one);
  const auto [second, second_exists] = look(b, &other);
  if (first_exists && second_exists)
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
  if (first_exists != second_exists) return false;
  // Neither is there yet: the same name, letter case aside, in the same
  // directory is the same file once one of them is created.
  struct stat first_dir;
  struct stat second_dir;
  return calls.stat(ParentOf(first).c_str(), &first_dir) == 0 &&
         calls.stat(ParentOf(second).c_str(), &second_dir) == 0 &&
         first_dir.st_dev == second_dir.st_dev && first_dir.st_ino == second_dir.st_ino &&
         EqualIgnoringCase(BaseOf(first), BaseOf(second));
}

Bytes PosixFileSystem::CurrentDirectory() {
  std::vector<char> buffer(4096);
  while (calls.getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return ".";
    buffer.resize(buffer.size() * 2);
  }
  return Utf8NameToCp437(buffer.data());
}

Bytes PosixFileSystem::ProgramPath() {
  std::vector<char> buffer(4096);
  const ssize_t length = calls.readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0 || static_cast<size_t>(length) == buffer.size()) return "duvor";
  return Utf8NameToCp437(std::string_view(buffer.data(), static_cast<size_t>(length)));
}

bool PosixFileSystem::IsDirectory(const Bytes& path) {
  struct stat st;
  // Found as an open finds a file: case-blind where the exact name is missing.
  return calls.stat(ResolveHostPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace duvor
