#include "tests/support/memory_lock_port.h"

#include "platform/error_codes.h"

namespace duvor::testing {
namespace {

Bytes DirectoryOf(const Bytes& path) {
  const size_t slash = path.find_last_of('\\');
  return slash == Bytes::npos ? Bytes() : path.substr(0, slash);
}

}  // namespace

bool MemoryLockPort::Empty(const Bytes& directory) const {
  for (const auto& [name, content] : files) {
    if (DirectoryOf(name) == directory) return false;
  }
  for (const Bytes& name : not_plain) {
    if (DirectoryOf(name) == directory) return false;
  }
  return true;
}

bool MemoryLockPort::InDirectory(const Bytes& path) const {
  const Bytes directory = DirectoryOf(path);
  return directory.empty() || directories.count(directory) != 0;
}

int MemoryLockPort::MakeLock(const Bytes& directory, const Bytes& holder, std::string_view line) {
  Before("make");
  if (make_error != 0) return make_error;
  if (directories.count(directory) != 0 || files.count(directory) != 0 ||
      refused.count(directory) != 0) {
    return error_code::kAccessDenied;
  }
  directories.insert(directory);
  if (two_steps) {
    Before("line");
    // The directory may be gone, or another's line in it, by now.
    if (directories.count(directory) == 0) return error_code::kPathNotFound;
    if (files.count(holder) != 0 || not_plain.count(holder) != 0) return error_code::kAccessDenied;
  }
  files[holder] = Bytes(line);
  return 0;
}

int MemoryLockPort::RemoveLock(const Bytes& directory, const Bytes& holder, const Bytes&) {
  Before("remove");
  if (!two_steps) {
    // Whole: renamed away with all that is in it.
    for (auto it = files.begin(); it != files.end();) {
      it = DirectoryOf(it->first) == directory ? files.erase(it) : it + 1;
    }
    directories.erase(directory);
    return 0;
  }
  if (undeleted_lines > 0) {
    --undeleted_lines;
  } else {
    files.erase(holder);
  }
  if (!Empty(directory)) return error_code::kLockStuck;
  directories.erase(directory);
  return 0;
}

int MemoryLockPort::RemoveDirectory(const Bytes& path) {
  Before("rmdir");
  if (directories.count(path) == 0) return error_code::kFileNotFound;
  if (!Empty(path)) return error_code::kAccessDenied;
  directories.erase(path);
  return 0;
}

LockPort::Entry MemoryLockPort::LookAtLock(const Bytes& path) {
  Before("look");
  if (refused.count(path) != 0 || files.count(path) != 0) return Entry::kRefused;
  return directories.count(path) != 0 ? Entry::kDirectory : Entry::kMissing;
}

int MemoryLockPort::CreateNewFile(const Bytes& path, std::string_view content) {
  Before("create");
  if (!InDirectory(path)) return error_code::kPathNotFound;
  if (files.count(path) != 0 || not_plain.count(path) != 0 || directories.count(path) != 0) {
    return error_code::kAccessDenied;
  }
  files[path] = Bytes(content);
  return 0;
}

int MemoryLockPort::ReadSmallFile(const Bytes& path, size_t most, Bytes* content) {
  Before("read");
  if (not_plain.count(path) != 0) return error_code::kAccessDenied;
  const auto it = files.find(path);
  if (it == files.end()) {
    return InDirectory(path) ? error_code::kFileNotFound : error_code::kPathNotFound;
  }
  *content = it->second.substr(0, most);
  return 0;
}

int MemoryLockPort::DeleteFile(const Bytes& path) {
  Before("delete");
  const auto it = files.find(path);
  if (it == files.end()) {
    return InDirectory(path) ? error_code::kFileNotFound : error_code::kPathNotFound;
  }
  files.erase(it);
  return 0;
}

int MemoryLockPort::RenameFile(const Bytes& from, const Bytes& to) {
  Before("rename");
  const auto it = files.find(from);
  if (it == files.end()) {
    return InDirectory(from) ? error_code::kFileNotFound : error_code::kPathNotFound;
  }
  if (files.count(to) != 0 || not_plain.count(to) != 0) return error_code::kAccessDenied;
  Bytes content = std::move(it->second);
  files.erase(it);
  files[to] = std::move(content);
  return 0;
}

}  // namespace duvor::testing
