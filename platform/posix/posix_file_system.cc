#include "platform/posix/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/code_page_437.h"
#include "platform/dos_path.h"
#include "platform/error_codes.h"
#include "platform/posix/fault_points.h"

namespace duvor {
namespace {

// The system calls of this file, each behind a fault point (which only test
// builds have): an injected failure looks like the call's own.
#define DUVOR_FAULTABLE(name, call)          \
  do {                                       \
    if (const int injected = fault::Point(name)) { \
      errno = injected;                      \
      return -1;                             \
    }                                        \
    return call;                             \
  } while (false)

int SysOpen(const char* path, int flags, mode_t mode = 0) { DUVOR_FAULTABLE("open", open(path, flags, mode)); }
int SysFstat(int fd, struct stat* st) { DUVOR_FAULTABLE("fstat", fstat(fd, st)); }
int SysLockWait(int fd, struct flock* lock) { DUVOR_FAULTABLE("fcntl", fcntl(fd, F_SETLKW, lock)); }
ssize_t SysPread(int fd, void* buffer, size_t count, off_t offset) {
  DUVOR_FAULTABLE("pread", pread(fd, buffer, count, offset));
}
ssize_t SysPwrite(int fd, const void* data, size_t count, off_t offset) {
  DUVOR_FAULTABLE("pwrite", pwrite(fd, data, count, offset));
}
ssize_t SysWrite(int fd, const void* data, size_t count) { DUVOR_FAULTABLE("write", write(fd, data, count)); }
int SysFsync(int fd) { DUVOR_FAULTABLE("fsync", fsync(fd)); }
int SysClose(int fd) {
  if (const int injected = fault::Point("close")) {
    close(fd);  // like a failed close(2): the descriptor is gone all the same
    errno = injected;
    return -1;
  }
  return close(fd);
}
int SysFtruncate(int fd, off_t length) { DUVOR_FAULTABLE("ftruncate", ftruncate(fd, length)); }
int SysFchmod(int fd, mode_t mode) { DUVOR_FAULTABLE("fchmod", fchmod(fd, mode)); }
int SysUnlink(const char* path) { DUVOR_FAULTABLE("unlink", unlink(path)); }
int SysRename(const char* from, const char* to) { DUVOR_FAULTABLE("rename", rename(from, to)); }
int SysExchange(const char* from, const char* to) {
  DUVOR_FAULTABLE("renameat2", renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE));
}
#undef DUVOR_FAULTABLE

std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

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
  DIR* stream = opendir(dir.empty() ? "." : dir.c_str());
  if (stream == nullptr) return false;
  bool any = false;
  while (const dirent* entry = readdir(stream)) {
    const std::string candidate = entry->d_name;
    if (EqualIgnoringCase(candidate, name) && (!any || candidate < *found)) {
      *found = candidate;
      any = true;
    }
  }
  closedir(stream);
  return any;
}

// Opens a DOS path, trying the case-blind spelling when the exact one is
// missing. *used receives the host path that was tried last.
int OpenHost(const Bytes& dos_path, int flags, std::string* used) {
  std::string native = TranslateDosPath(dos_path);
  int fd = SysOpen(native.c_str(), flags | O_CLOEXEC | O_NOCTTY);
  if (fd < 0 && errno == ENOENT) {
    std::string resolved = ResolveHostPath(dos_path);
    if (resolved != native) {
      native = std::move(resolved);
      fd = SysOpen(native.c_str(), flags | O_CLOEXEC | O_NOCTTY);
    } else {
      errno = ENOENT;
    }
  }
  *used = std::move(native);
  return fd;
}

int CloseWith(int fd, int code) {
  close(fd);
  return code;
}

// Writes all of `data`, at `offset` or (when it is negative) at the current
// position, going on after a partial write; a write that stores nothing is
// a full disk.
int WriteAll(int fd, std::string_view data, int64_t offset = -1) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t wrote =
        offset < 0 ? SysWrite(fd, data.data() + done, data.size() - done)
                   : SysPwrite(fd, data.data() + done, data.size() - done,
                            static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return ErrorCodeOf(errno, "");
    }
    if (wrote == 0) return error_code::kDiskWrite;
    done += static_cast<size_t>(wrote);
  }
  return 0;
}

}  // namespace

std::string ResolveHostPath(const Bytes& dos_path) {
  const std::string native = TranslateDosPath(dos_path);
  struct stat st;
  if (native.empty() || lstat(native.c_str(), &st) == 0) return native;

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
        lstat(exact.c_str(), &st) == 0) {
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
  return result;
}

int ErrorCodeOf(int errno_value, const std::string& path) {
  switch (errno_value) {
    case ENOENT: {
      struct stat st;
      const std::string parent = ParentOf(path);
      return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? error_code::kFileNotFound
                                                                   : error_code::kPathNotFound;
    }
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return error_code::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return error_code::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return error_code::kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return error_code::kDiskWrite;
    case EROFS:
      return error_code::kWriteProtected;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return error_code::kDriveNotReady;
    default:
      return error_code::kGeneralFailure;
  }
}

int PosixFileSystem::Open(const Bytes& path, OpenMode mode, Handle* handle) {
  std::string used;
  const int fd = OpenHost(path, mode == OpenMode::kRead ? O_RDONLY : O_RDWR, &used);
  if (fd < 0) return ErrorCodeOf(errno, used);
  struct stat st;
  if (SysFstat(fd, &st) != 0) return CloseWith(fd, ErrorCodeOf(errno, used));
  if (S_ISDIR(st.st_mode)) return CloseWith(fd, error_code::kAccessDenied);
  if (mode == OpenMode::kReadWrite && IsReadOnly(st)) {
    return CloseWith(fd, error_code::kAccessDenied);
  }
  *handle = fd;
  return 0;
}

int PosixFileSystem::Create(const Bytes& path, Handle* handle) {
  const std::string native = ResolveHostPath(path);
  // No O_TRUNC: a read-only file must be refused before anything changes.
  const int fd = SysOpen(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return ErrorCodeOf(errno, native);
  struct stat st;
  if (SysFstat(fd, &st) != 0) return CloseWith(fd, ErrorCodeOf(errno, native));
  if (S_ISDIR(st.st_mode) || IsReadOnly(st)) return CloseWith(fd, error_code::kAccessDenied);
  if (S_ISREG(st.st_mode) && SysFtruncate(fd, 0) != 0) {
    return CloseWith(fd, ErrorCodeOf(errno, native));
  }
  *handle = fd;
  return 0;
}

int PosixFileSystem::OpenLocked(const Bytes& path, bool create, Handle* handle, bool* created) {
  for (;;) {
    std::string used;
    bool made = false;
    int fd = OpenHost(path, O_RDWR, &used);
    if (fd < 0 && errno == ENOENT && create) {
      fd = SysOpen(used.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
      if (fd < 0 && errno == EEXIST) {
        struct stat entry;
        if (lstat(used.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) continue;  // another process was quicker
        // A link to a file that is not there yet: create the file it names.
        fd = SysOpen(used.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
      }
      made = true;
    }
    if (fd < 0) return ErrorCodeOf(errno, used);
    struct stat opened;
    if (SysFstat(fd, &opened) != 0) return CloseWith(fd, ErrorCodeOf(errno, used));
    if (S_ISDIR(opened.st_mode) || IsReadOnly(opened)) {
      return CloseWith(fd, error_code::kAccessDenied);
    }
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    while (SysLockWait(fd, &lock) != 0) {
      if (errno != EINTR) return CloseWith(fd, ErrorCodeOf(errno, used));
    }
    // A file replaced by a rename while we waited is no longer the usage
    // file; its lock protects nothing, so take the new one.
    struct stat current;
    if (stat(used.c_str(), &current) != 0 || current.st_ino != opened.st_ino ||
        current.st_dev != opened.st_dev) {
      close(fd);
      continue;
    }
    *handle = fd;
    *created = made;
    return 0;
  }
}

int PosixFileSystem::Size(Handle handle, int64_t* size) {
  struct stat st;
  if (SysFstat(handle, &st) != 0) return ErrorCodeOf(errno, "");
  *size = st.st_size;
  return 0;
}

int PosixFileSystem::ReadAt(Handle handle, int64_t offset, char* buffer, size_t count,
                            size_t* got) {
  size_t done = 0;
  while (done < count) {
    const ssize_t read = SysPread(handle, buffer + done, count - done,
                               static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (read < 0) {
      if (errno == EINTR) continue;
      return error_code::kDiskRead;
    }
    if (read == 0) break;
    done += static_cast<size_t>(read);
  }
  *got = done;
  return 0;
}

int PosixFileSystem::WriteAt(Handle handle, int64_t offset, std::string_view data) {
  return WriteAll(handle, data, offset);
}

int PosixFileSystem::Close(Handle handle) {
  if (SysClose(handle) != 0 && errno != EINTR) return ErrorCodeOf(errno, "");
  return 0;
}

int PosixFileSystem::Delete(const Bytes& path) {
  const std::string native = ResolveHostPath(path);
  struct stat st;
  if (lstat(native.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || IsReadOnly(st))) {
    return error_code::kAccessDenied;
  }
  if (SysUnlink(native.c_str()) != 0) return ErrorCodeOf(errno, native);
  return 0;
}

// The probe is no checked file operation: it passes no fault points.
bool PosixFileSystem::Exists(const Bytes& path) {
  const std::string native = ResolveHostPath(path);
  const int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  const bool file = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  close(fd);
  return file;
}

ReplaceResult PosixFileSystem::Replace(const Bytes& path, std::string_view content,
                                       bool durable) {
  std::string target = ResolveHostPath(path);
  struct stat st;
  // Devices and FIFOs, also behind links, are written directly.
  if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) return {error_code::kAccessDenied, ReplaceStep::kPrepare};
    const int fd = SysOpen(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return {ErrorCodeOf(errno, target), ReplaceStep::kCreate};
    if (const int code = WriteAll(fd, content); code != 0) {
      return {CloseWith(fd, code), ReplaceStep::kWrite};
    }
    if (SysClose(fd) != 0 && errno != EINTR) {
      return {ErrorCodeOf(errno, target), ReplaceStep::kClose};
    }
    return {};
  }

  // Follow links by hand to the file they name, so that a link stays a link.
  bool exists = lstat(target.c_str(), &st) == 0;
  for (int hops = 0; exists && S_ISLNK(st.st_mode); ++hops) {
    if (hops == 40) return {error_code::kPathNotFound, ReplaceStep::kPrepare};
    std::vector<char> link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t length = readlink(target.c_str(), link.data(), link.size());
    if (length < 0) return {ErrorCodeOf(errno, target), ReplaceStep::kPrepare};
    std::string next(link.data(), static_cast<size_t>(length));
    target = next[0] == '/' ? next : Join(ParentOf(target), next);
    exists = lstat(target.c_str(), &st) == 0;
  }
  if (exists && IsReadOnly(st)) return {error_code::kAccessDenied, ReplaceStep::kPrepare};

  const std::string dir = ParentOf(target);
  const std::string base = BaseOf(target).substr(0, 200);
  std::string temp;
  int fd = -1;
  for (int attempt = 0;; ++attempt) {
    temp = Join(dir, "." + base + "." + std::to_string(getpid()) + "-" +
                         std::to_string(attempt) + ".tmp");
    fd = SysOpen(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
              exists ? 0600 : 0666);
    if (fd >= 0) break;
    if (errno != EEXIST || attempt == 100) {
      return {ErrorCodeOf(errno, temp), ReplaceStep::kCreate};
    }
  }
  auto fail = [&](int code, ReplaceStep step, bool open) -> ReplaceResult {
    if (open) close(fd);
    unlink(temp.c_str());
    return {code, step};
  };
  // The new file keeps the old one's permission bits (not set-id bits).
  if (exists && SysFchmod(fd, st.st_mode & 0777) != 0) {
    return fail(ErrorCodeOf(errno, temp), ReplaceStep::kCreate, true);
  }
  if (const int code = WriteAll(fd, content); code != 0) {
    return fail(code, ReplaceStep::kWrite, true);
  }
  if (durable && SysFsync(fd) != 0) return fail(ErrorCodeOf(errno, temp), ReplaceStep::kSync, true);
  if (SysClose(fd) != 0 && errno != EINTR) {
    return fail(ErrorCodeOf(errno, temp), ReplaceStep::kClose, false);
  }
  // Renaming over an existing file makes ext4 write the new file's data out
  // first (auto_da_alloc), which would cost a counting run more than the rest
  // of its work. A file that is not synced anyway is swapped in atomically
  // instead, and the old one deleted; file systems without the exchange get
  // the plain rename.
  if (!durable && exists &&
      SysExchange(temp.c_str(), target.c_str()) == 0) {
    unlink(temp.c_str());
    return {};
  }
  if (SysRename(temp.c_str(), target.c_str()) != 0) {
    return fail(ErrorCodeOf(errno, target), ReplaceStep::kRename, false);
  }
  return {};
}

int PosixFileSystem::WriteStandardOutput(std::string_view data) { return WriteAll(1, data); }

Bytes PosixFileSystem::CurrentDirectory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return ".";
    buffer.resize(buffer.size() * 2);
  }
  return Utf8NameToCp437(buffer.data());
}

Bytes PosixFileSystem::ProgramPath() {
  std::vector<char> buffer(4096);
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0 || static_cast<size_t>(length) == buffer.size()) return "duvor";
  return Utf8NameToCp437(std::string_view(buffer.data(), static_cast<size_t>(length)));
}

}  // namespace duvor
