#include "tests/support/memory_file_system.h"

#include <algorithm>

#include "platform/error_codes.h"
#include "text/letter_case.h"

namespace duvor::testing {
namespace {
char DosKey(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  return c == '/' ? '\\' : c;
}
}  // namespace

bool DosPathLess::operator()(const Bytes& a, const Bytes& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(DosKey(x)) < static_cast<unsigned char>(DosKey(y));
  });
}

bool MemoryFileSystem::DirectoryExists(const Bytes& path) const {
  const size_t slash = path.find_last_of("\\/");
  return slash == Bytes::npos || directories.count(path.substr(0, slash)) != 0;
}

FileSystem::Handle MemoryFileSystem::Add(const Bytes& path, bool writable) {
  const Handle handle = next_handle_++;
  open_[handle] = OpenFile{path, writable};
  return handle;
}

int MemoryFileSystem::Open(const Bytes& path, OpenMode mode, Handle* handle) {
  if (directories.count(path) != 0) return error_code::kAccessDenied;
  const auto it = files.find(path);
  if (it == files.end()) {
    return DirectoryExists(path) ? error_code::kFileNotFound : error_code::kPathNotFound;
  }
  if (mode == OpenMode::kReadWrite && it->second.read_only) return error_code::kAccessDenied;
  *handle = Add(path, mode == OpenMode::kReadWrite);
  return 0;
}

int MemoryFileSystem::OpenLocked(const Bytes& path, bool create, Handle* handle) {
  if (create && files.count(path) == 0 && directories.count(path) == 0) {
    if (!DirectoryExists(path)) return error_code::kPathNotFound;
    files[path];
    changes.push_back("create " + path);
  }
  return Open(path, OpenMode::kReadWrite, handle);
}

int MemoryFileSystem::Size(Handle handle, int64_t* size) {
  *size = static_cast<int64_t>(files.at(open_.at(handle).path).content.size());
  return 0;
}

int MemoryFileSystem::ReadAt(Handle handle, int64_t offset, char* buffer, size_t count,
                             size_t* got) {
  const Bytes& content = files.at(open_.at(handle).path).content;
  const size_t start = std::min(content.size(), static_cast<size_t>(offset));
  *got = content.copy(buffer, count, start);
  return 0;
}

int MemoryFileSystem::WriteAt(Handle handle, int64_t offset, std::string_view data) {
  const OpenFile& file = open_.at(handle);
  if (!file.writable) return error_code::kAccessDenied;
  Bytes& content = files.at(file.path).content;
  const auto start = static_cast<size_t>(offset);
  if (content.size() < start + data.size()) content.resize(start + data.size(), '\0');
  content.replace(start, data.size(), data);
  changes.push_back("write " + file.path + " " + std::to_string(data.size()) + "@" +
                    std::to_string(offset));
  return 0;
}

int MemoryFileSystem::Truncate(Handle handle, int64_t length) {
  const OpenFile& file = open_.at(handle);
  if (!file.writable) return error_code::kAccessDenied;
  Bytes& content = files.at(file.path).content;
  if (static_cast<size_t>(length) < content.size()) content.resize(static_cast<size_t>(length));
  changes.push_back("truncate " + file.path + " " + std::to_string(length));
  return 0;
}

int MemoryFileSystem::Close(Handle handle) {
  open_.erase(handle);
  return 0;
}

bool MemoryFileSystem::Exists(const Bytes& path) { return files.count(path) != 0; }

ReplaceResult MemoryFileSystem::ReplaceWith(const Bytes& path, Content& content, bool) {
  if (!DirectoryExists(path)) return {error_code::kPathNotFound, ReplaceStep::kCreate};
  // Windows and DOS under SHARE refuse to replace a file that is open, the
  // caller's own handle included.
  const DosPathLess less;
  for (const auto& [handle, file] : open_) {
    if (!less(file.path, path) && !less(path, file.path))
      return {error_code::kAccessDenied, ReplaceStep::kRename};
  }
  const auto it = files.find(path);
  if (directories.count(path) != 0 || (it != files.end() && it->second.read_only)) {
    return {error_code::kAccessDenied, ReplaceStep::kPrepare};
  }
  // Pieces in a room no larger than the least a content is promised, so
  // that every content is seen in many pieces.
  Bytes whole;
  char buffer[Content::kLeastRoom];
  for (std::string_view piece; !(piece = content.Next(buffer, sizeof buffer)).empty();) {
    whole += piece;
  }
  files[path].content = std::move(whole);
  changes.push_back("replace " + path);
  return {};
}

bool MemoryFileSystem::SameFile(const Bytes& a, const Bytes& b) {
  const DosPathLess less;
  return !less(a, b) && !less(b, a);
}

int MemoryFileSystem::Write(std::string_view data) {
  standard_output += data;
  changes.push_back("stdout " + std::to_string(data.size()));
  return 0;
}

bool MemoryFileSystem::IsDirectory(const Bytes& path) {
  return directories.count(path) != 0 || EqualIgnoringCase(path, current_directory);
}

}  // namespace duvor::testing
