#define _CRT_RAND_S  // rand_s, from the C runtime already linked
#include "platform/win32/win32_lock_port.h"

#include <stdlib.h>
#include <winternl.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <string>

#include "platform/error_codes.h"
#include "platform/win32/win32_api.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_text.h"

namespace duvor {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// How long a removal waits for another node that has a file of the lock
// open for a moment (reading its line).
constexpr ULONGLONG kLetGoMilliseconds = 200;

int LastError() { return ErrorCodeOfWin32(GetLastError()); }

bool AlreadyThere(DWORD error) {
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

bool Missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// What stands at the name is for the caller to look at: 5.
int CreatingError() {
  const DWORD error = GetLastError();
  return AlreadyThere(error) ? error_code::kAccessDenied : ErrorCodeOfWin32(error);
}

// This machine's name in code page 437, as a holder's line gives it; "-"
// when it has none that one blank-separated word can hold, and no process
// is then told to have ended.
std::string MachineName() {
  wchar_t buffer[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD length = static_cast<DWORD>(std::size(buffer));
  if (!GetComputerNameW(buffer, &length) || length == 0 || length >= std::size(buffer)) {
    return "-";
  }
  const std::string text = Cp437OfWide(std::wstring_view(buffer, length));
  const bool word = std::none_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) <= ' ' || c == '?' || c == 0x7F;
  });
  return word && text != "-" ? text : std::string("-");
}

uint64_t Ticks(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// When the process started, as a FILETIME; 0 when that cannot be told.
uint64_t CreationTime(HANDLE process) {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return Ticks(created);
}

// When the running system started, as the system keeps it; 0 when it
// cannot be told. Looked up in ntdll, which every process has loaded,
// rather than imported from it.
uint64_t BootTime() {
  using Query = NTSTATUS(NTAPI*)(SYSTEM_INFORMATION_CLASS, PVOID, ULONG, PULONG);
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return 0;
  const auto found =
      reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "NtQuerySystemInformation"));
  if (found == nullptr) return 0;
  SYSTEM_TIMEOFDAY_INFORMATION information = {};
  ULONG length = 0;
  const NTSTATUS status = reinterpret_cast<Query>(found)(SystemTimeOfDayInformation, &information,
                                                         sizeof information, &length);
  if (status < 0 || length < sizeof information.BootTime) return 0;
  return information.BootTime.QuadPart > 0 ? static_cast<uint64_t>(information.BootTime.QuadPart)
                                           : 0;
}

uint64_t Random64() {
  unsigned int high = 0, low = 0;
  if (rand_s(&high) == 0 && rand_s(&low) == 0) {
    return (static_cast<uint64_t>(high) << 32) | low;
  }
  // No generator: the moment and the process, mixed (splitmix64).
  LARGE_INTEGER counter = {};
  QueryPerformanceCounter(&counter);
  uint64_t mixed = static_cast<uint64_t>(counter.QuadPart) ^
                   (static_cast<uint64_t>(GetCurrentProcessId()) << 40) ^ GetTickCount64();
  mixed += 0x9E3779B97F4A7C15ull;
  mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9ull;
  mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBull;
  return mixed ^ (mixed >> 31);
}

std::string Hex16(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// What names this process among all those that may share the directory.
struct Identity {
  std::string machine;  // "-": unknown
  uint64_t boot = 0;    // 0: unknown
  bool has_session = false;
  DWORD session = 0;
  DWORD pid = 0;
  uint64_t created = 0;
  std::string words;  // "COMPUTER BOOT SESSION PID CREATED" for the line
  std::string token;  // 16 hex digits for the directory of its own
};

const Identity& Own() {
  static const Identity identity = [] {
    Identity id;
    id.machine = MachineName();
    id.boot = BootTime();
    id.pid = GetCurrentProcessId();
    id.has_session = ProcessIdToSessionId(id.pid, &id.session) != 0;
    id.created = CreationTime(GetCurrentProcess());
    const std::string session = id.has_session ? std::to_string(id.session) : "-";
    const std::string system =
        id.machine + " " + (id.boot != 0 ? Hex16(id.boot) : "-") + " " + session;
    id.words = system + " " + std::to_string(id.pid) + " " + Hex16(id.created);
    // Where the system cannot be told, random bits keep the name of its
    // own apart from every other process's.
    std::string hashed = system + " " + std::to_string(id.pid);
    if (id.machine == "-" || id.boot == 0 || !id.has_session) hashed += " " + Hex16(Random64());
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const char c : hashed) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 1099511628211ull;
    }
    id.token = Hex16(hash);
    return id;
  }();
  return identity;
}

// The directory of this process's own beside the lock at `lock`, and the
// line's path in it.
struct OwnPaths {
  std::wstring directory;
  std::wstring line;
};

OwnPaths OwnBeside(const std::wstring& lock, const std::wstring& holder) {
  const size_t slash = lock.find_last_of(L"\\/");
  const size_t base = slash == std::wstring::npos ? 0 : slash + 1;
  const size_t holder_slash = holder.find_last_of(L"\\/");
  OwnPaths own;
  own.directory = lock.substr(0, base) + L"." + lock.substr(base) + L"." + WidePath(Own().token);
  own.line = own.directory + L"\\" +
             holder.substr(holder_slash == std::wstring::npos ? 0 : holder_slash + 1);
  return own;
}

// Removes the directory `path` once it is empty: a file deleted while another
// node has it open (reading the line) stays in it until let go, a moment
// later. The Win32 error, or ERROR_SUCCESS.
DWORD RemoveWhenLetGo(const std::wstring& path) {
  const ULONGLONG until = GetTickCount64() + kLetGoMilliseconds;
  while (!RemoveDirectoryW(path.c_str())) {
    const DWORD error = GetLastError();
    if (error != ERROR_DIR_NOT_EMPTY || GetTickCount64() >= until) return error;
    Sleep(1);
  }
  return ERROR_SUCCESS;
}

// Deletes the files in `directory` (never a directory in it, nor what a link
// points to), then removes it. True when it is gone.
bool Dispose(const std::wstring& directory) {
  bool emptied = true;
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW((directory + L"\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        const std::wstring_view name = entry.cFileName;
        if (name != L"." && name != L"..") emptied = false;
      } else if (!DeleteFileW((directory + L"\\" + entry.cFileName).c_str())) {
        emptied = false;
      }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
  }
  // What stays in it is not waited for.
  if (!emptied) return RemoveDirectoryW(directory.c_str()) != 0;
  return RemoveWhenLetGo(directory) == ERROR_SUCCESS;
}

// Creates `path`, which must not exist, with `content` in it.
int CreateNew(const std::wstring& path, std::string_view content) {
  // Shared for all: the other nodes read the line, and rename or delete the
  // file, while it may still be open here.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return CreatingError();
  int code = 0;
  DWORD wrote = 0;
  if (!WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &wrote, nullptr)) {
    code = LastError();
  } else if (wrote != content.size()) {
    code = error_code::kDiskWrite;
  }
  if (!CloseHandle(file) && code == 0) code = LastError();
  return code;
}

// The next blank-separated word of `rest`, taken off it; the line's end
// ends a word as a blank does.
std::string_view NextWord(std::string_view* rest) {
  const size_t blank = rest->find_first_of(" \r\n");
  const std::string_view word = rest->substr(0, blank);
  rest->remove_prefix(blank == std::string_view::npos ? rest->size() : blank + 1);
  return word;
}

// A decimal number of digits only, up to `most`.
bool ParseDecimal(std::string_view text, uint64_t most, uint64_t* value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size() && *value <= most;
}

// Exactly 16 hex digits, as Hex16 writes them.
bool ParseHex16(std::string_view text, uint64_t* value) {
  if (text.size() != 16 || text.find_first_not_of("0123456789abcdef") != std::string_view::npos) {
    return false;
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value, 16);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::wstring OwnLockDirectory(const Bytes& directory) {
  return OwnBeside(WidePath(directory), L"HOLDER").directory;
}

int Win32LockPort::MakeLock(const Bytes& directory, const Bytes& holder, std::string_view line) {
  const std::wstring lock = WidePath(directory);
  const OwnPaths own = OwnBeside(lock, WidePath(holder));
  if (prepared_ && own.directory != prepared_directory_) Tidy();
  for (int round = 0;; ++round) {
    if (const int code = Prepare(own.directory, own.line, line); code != 0) return code;
    // No MOVEFILE_REPLACE_EXISTING: whatever stands at the name stays.
    if (MoveFileExW(prepared_directory_.c_str(), lock.c_str(), 0)) break;
    const int code = CreatingError();
    // Kept for the next try; made again at once when it went meanwhile.
    if (round > 0 || GetFileAttributesW(prepared_directory_.c_str()) != INVALID_FILE_ATTRIBUTES) {
      return code;
    }
    prepared_ = false;
  }
  prepared_ = false;
  has_line_ = false;
  return 0;
}

int Win32LockPort::Prepare(const std::wstring& directory, const std::wstring& line_path,
                           std::string_view line) {
  if (!prepared_) {
    if (!CreateDirectoryW(directory.c_str(), nullptr)) {
      const DWORD error = GetLastError();
      if (!AlreadyThere(error)) return ErrorCodeOfWin32(error);
      // Left by an ended process of the same id on this system, killed
      // between its making and its rename: ours to use, emptied first. A
      // file or a link there is not.
      const DWORD attributes = GetFileAttributesW(directory.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
          (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return error_code::kAccessDenied;
      }
      if (Dispose(directory) && !CreateDirectoryW(directory.c_str(), nullptr)) {
        return CreatingError();
      }
    }
    prepared_ = true;
    has_line_ = false;
    prepared_directory_ = directory;
    prepared_line_path_ = line_path;
  }
  if (has_line_ && prepared_line_ == line) return 0;
  // The line of an earlier try of another line.
  if (has_line_) DeleteFileW(prepared_line_path_.c_str());
  has_line_ = false;
  if (const int code = CreateNew(prepared_line_path_, line); code != 0) {
    Tidy();
    return code;
  }
  prepared_line_.assign(line);
  has_line_ = true;
  return 0;
}

int Win32LockPort::RemoveLock(const Bytes& directory, const Bytes& holder, const Bytes&) {
  const std::wstring lock = WidePath(directory);
  const std::wstring holder_path = WidePath(holder);
  const OwnPaths own = OwnBeside(lock, holder_path);
  // Whole, to the process's own name: from here on nobody waits for it.
  const ULONGLONG until = GetTickCount64() + kLetGoMilliseconds;
  bool cleared = false;
  for (;;) {
    if (MoveFileExW(lock.c_str(), own.directory.c_str(), 0)) {
      // A directory that a hostile user put into it stays there, under this
      // process's name.
      Dispose(own.directory);
      return 0;
    }
    const DWORD error = GetLastError();
    if (AlreadyThere(error) && !cleared) {
      // Prepared by this process and not tidied, or left by an ended one of
      // the same id.
      cleared = true;
      if (prepared_ && prepared_directory_ == own.directory) prepared_ = has_line_ = false;
      Dispose(own.directory);
      continue;
    }
    // A file in it that another node has open for a moment.
    if ((error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) &&
        GetTickCount64() < until) {
      Sleep(1);
      continue;
    }
    break;
  }
  // A file system that renames no directory: the line, then the directory.
  if (!DeleteFileW(holder_path.c_str()) && !Missing(GetLastError())) return LastError();
  const DWORD error = RemoveWhenLetGo(lock);
  if (error == ERROR_SUCCESS || Missing(error)) return 0;
  return error == ERROR_DIR_NOT_EMPTY ? error_code::kLockStuck : ErrorCodeOfWin32(error);
}

void Win32LockPort::Tidy() {
  if (!prepared_) return;
  prepared_ = false;
  has_line_ = false;
  Dispose(prepared_directory_);
}

int Win32LockPort::RemoveDirectory(const Bytes& path) {
  return RemoveDirectoryW(WidePath(path).c_str()) ? 0 : LastError();
}

LockPort::Entry Win32LockPort::LookAtLock(const Bytes& path) {
  const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return Missing(GetLastError()) ? Entry::kMissing : Entry::kRefused;
  }
  // A junction or a link to a directory is no lock: removing it would leave
  // what it points to.
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return Entry::kRefused;
  }
  return Entry::kDirectory;
}

int Win32LockPort::CreateNewFile(const Bytes& path, std::string_view content) {
  return CreateNew(WidePath(path), content);
}

int Win32LockPort::ReadSmallFile(const Bytes& path, size_t most, Bytes* content) {
  // A directory fails to open (access denied); a link is opened as itself
  // and refused below, as is a device.
  HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  auto close_with = [file](int code) {
    CloseHandle(file);
    return code;
  };
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information) ||
      (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    return close_with(error_code::kAccessDenied);
  }
  content->resize(most);
  size_t got = 0;
  while (got < most) {
    DWORD read = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(most - got, 1u << 30));
    if (!ReadFile(file, content->data() + got, chunk, &read, nullptr)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return close_with(error_code::kDiskRead);
    }
    if (read == 0) break;
    got += read;
  }
  content->resize(got);
  return close_with(0);
}

int Win32LockPort::DeleteFile(const Bytes& path) {
  return DeleteFileW(WidePath(path).c_str()) ? 0 : LastError();
}

int Win32LockPort::RenameFile(const Bytes& from, const Bytes& to) {
  // No MOVEFILE_REPLACE_EXISTING: of two renames onto one name, one fails.
  return MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), 0) ? 0 : CreatingError();
}

Bytes Win32LockPort::HolderRecord() {
  // The number tells one lock of this process from its next; the random
  // bits, this process's from that of a process on another system that
  // has the same name, id and start.
  static unsigned taken = 0;
  return "win32 " + Own().words + " " + std::to_string(++taken) + " " + Hex16(Random64()) + "\r\n";
}

bool Win32LockPort::HolderGone(std::string_view record) {
  // "win32 COMPUTER BOOT SESSION PID CREATED ..." of this machine, running
  // system and session, whose process is no more: no process has that id,
  // or a later one has it, or it has exited.
  const Identity& own = Own();
  if (own.machine == "-" || own.boot == 0 || !own.has_session) return false;
  uint64_t boot = 0, session = 0, pid = 0, created = 0;
  if (NextWord(&record) != "win32" || NextWord(&record) != own.machine ||
      !ParseHex16(NextWord(&record), &boot) || boot != own.boot ||
      !ParseDecimal(NextWord(&record), 0xFFFFFFFFu, &session) || session != own.session ||
      !ParseDecimal(NextWord(&record), 0xFFFFFFFFu, &pid) ||
      !ParseHex16(NextWord(&record), &created)) {
    return false;
  }
  // Id 0 is the system's idle process, which OpenProcess refuses as no id.
  if (pid == 0 || created == 0 || pid == own.pid) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  // Any other failure (access denied: another user's process) says it lives.
  if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
  bool gone = false;
  const uint64_t started = CreationTime(process);
  DWORD exit_code = 0;
  if (started != 0 && started != created) {
    gone = true;
  } else if (started == created && GetExitCodeProcess(process, &exit_code)) {
    // An ended process still held open by someone; one that ended with
    // STILL_ACTIVE as its code is taken for alive, the safe side.
    gone = exit_code != STILL_ACTIVE;
  }
  CloseHandle(process);
  return gone;
}

uint32_t Win32LockPort::Milliseconds() { return static_cast<uint32_t>(GetTickCount64()); }

void Win32LockPort::Pause(unsigned attempt) {
  // 1, 2, 4, 8, then 10 ms: a lock is held for about a millisecond.
  Sleep(std::min<DWORD>(DWORD{1} << std::min(attempt, 4u), 10));
}

}  // namespace duvor
