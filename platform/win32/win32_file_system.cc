#include "platform/win32/win32_file_system.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/error_codes.h"
#include "platform/win32/win32_api.h"
#include "platform/win32/win32_text.h"
#include "text/code_page_437.h"

namespace duvor {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

int LastError() { return ErrorCodeOfWin32(GetLastError()); }

OVERLAPPED At(int64_t offset) {
  OVERLAPPED overlapped = {};
  overlapped.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
  overlapped.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  return overlapped;
}

// Writes all of `data` at `offset` (or at the end of what was written, for
// a handle without positions); a write that stores nothing is a full disk.
int WriteAll(HANDLE file, std::string_view data, int64_t offset) {
  size_t done = 0;
  while (done < data.size()) {
    DWORD wrote = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 30));
    OVERLAPPED overlapped = At(offset + static_cast<int64_t>(done));
    if (!WriteFile(file, data.data() + done, chunk, &wrote, offset < 0 ? nullptr : &overlapped)) {
      return LastError();
    }
    if (wrote == 0) return error_code::kDiskWrite;
    done += wrote;
  }
  return 0;
}

// Writes every piece of `content` from `offset` on (or, for a handle without
// positions, one after the other).
int WriteContent(HANDLE file, Content& content, int64_t offset) {
  char buffer[16384];
  int64_t done = 0;
  for (std::string_view piece; !(piece = content.Next(buffer, sizeof buffer)).empty();) {
    if (const int code = WriteAll(file, piece, offset < 0 ? -1 : offset + done); code != 0)
      return code;
    done += static_cast<int64_t>(piece.size());
  }
  return 0;
}

// The read-only attribute refuses writing, for every user, as on DOS (some
// hosts, wine run by root among them, would let it pass).
bool ReadOnly(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
         !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool SameFileHandle(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION first, second;
  return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

std::wstring DirectoryOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return L"";
  return path.substr(0, slash + 1);
}

// A bounded wait for another program to let a file go: pauses of 1, 2, 4
// ... up to 50 ms, until `most` milliseconds have passed.
class HeldWait {
 public:
  explicit HeldWait(uint32_t most) : until_(GetTickCount64() + most) {}

  // Pauses and returns true while time is left; false once it is up.
  bool Pause() {
    const ULONGLONG now = GetTickCount64();
    if (now >= until_) return false;
    Sleep(static_cast<DWORD>(std::min<ULONGLONG>(pause_, until_ - now)));
    pause_ = std::min<DWORD>(pause_ * 2, 50);
    return true;
  }

 private:
  ULONGLONG until_;
  DWORD pause_ = 1;
};

// Opens a file shared for all, waiting out a sharing violation: another
// program that has it open without sharing what we ask for (a backup program
// reading it) lets it go soon, as another node lets its lock go. On failure
// GetLastError() tells why.
HANDLE OpenWaitingOut(const std::wstring& path, DWORD access, DWORD disposition, uint32_t most) {
  HeldWait wait(most);
  for (;;) {
    HANDLE file = CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    const DWORD error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION || !wait.Pause()) {
      SetLastError(error);
      return INVALID_HANDLE_VALUE;
    }
  }
}

// What a rename onto a file that another program has open fails with.
bool HeldByAnother(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
}

// The report's fallback when a reader holds it open: the temporary file's
// bytes written over the file where it is, which is then cut to their
// length. A reader that shares writing (every viewer that lets the file be
// updated) lets this through; it may see a mix while it is written, as on
// DOS. A reader that does not share writing still refuses it: the rename's
// step fails.
ReplaceResult CopyInPlace(const std::wstring& from, const std::wstring& to) {
  HANDLE target = CreateFileW(to.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (target == INVALID_HANDLE_VALUE) return {LastError(), ReplaceStep::kRename};
  HANDLE source = CreateFileW(from.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (source == INVALID_HANDLE_VALUE) {
    const int code = LastError();
    CloseHandle(target);
    return {code, ReplaceStep::kWrite};
  }
  int code = 0;
  char buffer[16384];
  int64_t length = 0;
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(source, buffer, sizeof buffer, &read, nullptr)) {
      code = error_code::kDiskRead;
      break;
    }
    if (read == 0) break;
    if ((code = WriteAll(target, std::string_view(buffer, read), length)) != 0) break;
    length += read;
  }
  LARGE_INTEGER end;
  end.QuadPart = length;
  if (code == 0 && (!SetFilePointerEx(target, end, nullptr, FILE_BEGIN) || !SetEndOfFile(target))) {
    code = LastError();
  }
  CloseHandle(source);
  if (!CloseHandle(target) && code == 0) code = LastError();
  if (code != 0) return {code, ReplaceStep::kWrite};
  return {};
}

}  // namespace

int ErrorCodeOfWin32(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return error_code::kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_DRIVE: return error_code::kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES: return error_code::kTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_CURRENT_DIRECTORY: return error_code::kAccessDenied;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: return error_code::kDiskWrite;
    case ERROR_WRITE_PROTECT: return error_code::kWriteProtected;
    case ERROR_NOT_READY: return error_code::kDriveNotReady;
    default: return error_code::kGeneralFailure;
  }
}

Win32FileSystem::~Win32FileSystem() {
  for (const auto& [handle, native] : handles_) CloseHandle(native);
}

FileSystem::Handle Win32FileSystem::Keep(void* native) {
  const Handle handle = next_++;
  handles_[handle] = native;
  return handle;
}

void* Win32FileSystem::NativeOf(Handle handle) const {
  const auto it = handles_.find(handle);
  return it == handles_.end() ? INVALID_HANDLE_VALUE : it->second;
}

int Win32FileSystem::Open(const Bytes& path, OpenMode mode, Handle* handle) {
  // A read-only file opened for writing, or a directory, fails with access
  // denied, as on DOS.
  const std::wstring wide = WidePath(path);
  if (mode == OpenMode::kReadWrite && ReadOnly(wide)) return error_code::kAccessDenied;
  const DWORD access = GENERIC_READ | (mode == OpenMode::kReadWrite ? GENERIC_WRITE : 0);
  HANDLE file = OpenWaitingOut(wide, access, OPEN_EXISTING, waits_.open);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  *handle = Keep(file);
  return 0;
}

int Win32FileSystem::OpenLocked(const Bytes& path, bool create, Handle* handle) {
  const std::wstring wide = WidePath(path);
  if (ReadOnly(wide)) return error_code::kAccessDenied;
  for (;;) {
    HANDLE file = OpenWaitingOut(wide, GENERIC_READ | GENERIC_WRITE,
                                 create ? OPEN_ALWAYS : OPEN_EXISTING, waits_.open);
    if (file == INVALID_HANDLE_VALUE) return LastError();
    OVERLAPPED whole = {};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
      const int code = LastError();
      CloseHandle(file);
      return code;
    }
    // A file replaced while we waited is no longer the one at the path.
    HANDLE now = CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool same = now != INVALID_HANDLE_VALUE && SameFileHandle(file, now);
    if (now != INVALID_HANDLE_VALUE) CloseHandle(now);
    if (!same) {
      CloseHandle(file);
      continue;
    }
    *handle = Keep(file);
    return 0;
  }
}

int Win32FileSystem::Size(Handle handle, int64_t* size) {
  LARGE_INTEGER length;
  if (!GetFileSizeEx(NativeOf(handle), &length)) return LastError();
  *size = length.QuadPart;
  return 0;
}

int Win32FileSystem::ReadAt(Handle handle, int64_t offset, char* buffer, size_t count,
                            size_t* got) {
  size_t done = 0;
  while (done < count) {
    DWORD read = 0;
    OVERLAPPED overlapped = At(offset + static_cast<int64_t>(done));
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(count - done, 1u << 30));
    if (!ReadFile(NativeOf(handle), buffer + done, chunk, &read, &overlapped)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return error_code::kGeneralFailure;  // the device's: 100 is for a record read short
    }
    if (read == 0) break;
    done += read;
  }
  *got = done;
  return 0;
}

int Win32FileSystem::WriteAt(Handle handle, int64_t offset, std::string_view data) {
  return WriteAll(NativeOf(handle), data, offset);
}

int Win32FileSystem::Truncate(Handle handle, int64_t length) {
  LARGE_INTEGER at;
  at.QuadPart = length;
  HANDLE file = NativeOf(handle);
  if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) return LastError();
  return 0;
}

int Win32FileSystem::Close(Handle handle) {
  void* native = NativeOf(handle);
  handles_.erase(handle);
  if (native == INVALID_HANDLE_VALUE || !CloseHandle(native)) return error_code::kGeneralFailure;
  return 0;
}

bool Win32FileSystem::Exists(const Bytes& path) {
  HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

bool Win32FileSystem::SameFile(const Bytes& a, const Bytes& b) {
  const std::wstring first = WidePath(a);
  const std::wstring second = WidePath(b);
  auto open = [](const std::wstring& path) {
    return CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  };
  HANDLE one = open(first);
  HANDLE other = open(second);
  const bool both = one != INVALID_HANDLE_VALUE && other != INVALID_HANDLE_VALUE;
  const bool neither = one == INVALID_HANDLE_VALUE && other == INVALID_HANDLE_VALUE;
  const bool same = both && SameFileHandle(one, other);
  if (one != INVALID_HANDLE_VALUE) CloseHandle(one);
  if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  if (!neither) return same;
  // Neither is there yet: the same full name, case-blind, is the same file
  // once one of them is created.
  auto full = [](const std::wstring& path) {
    std::vector<wchar_t> buffer(32768);
    const DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    return std::wstring(buffer.data(), length < buffer.size() ? length : 0);
  };
  const std::wstring first_full = full(first);
  const std::wstring second_full = full(second);
  return !first_full.empty() &&
         CompareStringOrdinal(first_full.c_str(), -1, second_full.c_str(), -1, TRUE) == CSTR_EQUAL;
}

ReplaceResult Win32FileSystem::ReplaceWith(const Bytes& path, Content& content, bool durable) {
  const std::wstring target = WidePath(path);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (exists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
    return {error_code::kAccessDenied, ReplaceStep::kPrepare};
  }
  // A device (a printer port, NUL) is written directly.
  HANDLE existing = CreateFileW(target.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (existing != INVALID_HANDLE_VALUE) {
    if (GetFileType(existing) != FILE_TYPE_DISK) {
      const int code = WriteContent(existing, content, -1);
      CloseHandle(existing);
      return {code, code == 0 ? ReplaceStep::kPrepare : ReplaceStep::kWrite};
    }
    CloseHandle(existing);
  }

  const std::wstring directory = DirectoryOf(target);
  const std::wstring base = target.substr(directory.size()).substr(0, 200);
  std::wstring temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0;; ++attempt) {
    temp = directory + L"." + base + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(attempt) + L".tmp";
    file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
    if (file != INVALID_HANDLE_VALUE) break;
    if (GetLastError() != ERROR_FILE_EXISTS || attempt == 100) {
      return {LastError(), ReplaceStep::kCreate};
    }
  }
  auto fail = [&](int code, ReplaceStep step, bool open) -> ReplaceResult {
    if (open) CloseHandle(file);
    DeleteFileW(temp.c_str());
    return {code, step};
  };
  if (const int code = WriteContent(file, content, 0); code != 0) {
    return fail(code, ReplaceStep::kWrite, true);
  }
  if (durable && !FlushFileBuffers(file)) return fail(LastError(), ReplaceStep::kSync, true);
  if (!CloseHandle(file)) return fail(LastError(), ReplaceStep::kClose, false);
  // The new file keeps the old one's attributes (hidden, system, archive).
  if (exists) SetFileAttributesW(temp.c_str(), attributes);
  // A target that another program has open refuses the rename (on Windows
  // even one opened with FILE_SHARE_DELETE): tried again for a while, as it
  // may be let go soon.
  const DWORD flags = MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0);
  HeldWait wait(waits_.rename);
  DWORD error = ERROR_SUCCESS;
  while (!MoveFileExW(temp.c_str(), target.c_str(), flags)) {
    error = GetLastError();
    if (!HeldByAnother(error) || !wait.Pause()) break;
    error = ERROR_SUCCESS;
  }
  if (error == ERROR_SUCCESS) return {};
  // The report is derived data, and a reader must not make a door start
  // fail: it is written in place. The other files stay whole or unchanged.
  if (!durable && exists && HeldByAnother(error)) {
    const ReplaceResult result = CopyInPlace(temp, target);
    DeleteFileW(temp.c_str());
    return result;
  }
  return fail(ErrorCodeOfWin32(error), ReplaceStep::kRename, false);
}

Bytes Win32FileSystem::CurrentDirectory() {
  std::vector<wchar_t> buffer(GetCurrentDirectoryW(0, nullptr) + 1);
  const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
  return Cp437OfWide(std::wstring_view(buffer.data(), length));
}

Bytes Win32FileSystem::ProgramPath() {
  std::vector<wchar_t> buffer(32768);
  const DWORD length =
      GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  return Cp437OfWide(ShortPath(std::wstring(buffer.data(), length)));
}

bool Win32FileSystem::IsDirectory(const Bytes& path) {
  const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::wstring ShortPath(const std::wstring& path) {
  std::vector<wchar_t> buffer(32768);
  const DWORD length =
      GetShortPathNameW(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
  if (length == 0 || length >= buffer.size()) return path;
  return std::wstring(buffer.data(), length);
}

std::wstring WidePath(std::string_view cp437) {
  std::wstring wide;
  for (const char c : cp437) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0) break;
    wide += byte < 0x80 ? static_cast<wchar_t>(byte) : static_cast<wchar_t>(Cp437ToUnicode(byte));
  }
  return wide;
}

std::string Cp437OfWide(std::wstring_view wide) {
  std::string text;
  for (const wchar_t c : wide) {
    const int byte = UnicodeToCp437(static_cast<char32_t>(c));
    text += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return text;
}

}  // namespace duvor
