#include "platform/dos/dos_file_system.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "platform/dos/dos_call.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/interrupts.h"
#include "platform/dos/runtime.h"
#include "platform/error_codes.h"

namespace duvor {
namespace {

using dos::Attributes;
using dos::Call;
using dos::CloseHandle;
using dos::Create;
using dos::Delete;
using dos::Int21;
using dos::IsDevice;
using dos::kDirectoryAttribute;
using dos::NameStart;
using dos::NativeName;
using dos::Offset;
using dos::OpenNative;
using dos::Registers;
using dos::Rename;
using dos::WriteAll;

constexpr uint16_t kDenyNone = 0x40;  // share the file with other nodes
constexpr uint16_t kReadOnlyAttribute = 0x01;
constexpr uint16_t kLargestTransfer = 0xFE00;

// DOS error numbers the code looks at.
constexpr uint16_t kInvalidFunction = 0x01;
constexpr uint16_t kFileNotFoundError = 0x02;
constexpr uint16_t kPathNotFoundError = 0x03;
constexpr uint16_t kSharingViolation = 0x20;
constexpr uint16_t kLockViolation = 0x21;

// Handles this process holds a lock on, released on every way out.
constexpr int kMostLocks = 4;
// DOS 4 and later take no full name longer than this: a drive, a colon and
// 64 bytes of path.
constexpr size_t kLongestFullName = 67;
uint16_t g_locked[kMostLocks];
int g_lock_count = 0;
bool g_sharing = true;

bool Present(const char* native) {
  uint16_t attributes;
  return Attributes(native, &attributes) == 0;
}

int Seek(uint16_t handle, uint16_t how, int64_t offset, uint32_t* position) {
  if (offset < 0 || offset > 0x7FFFFFFF) return error_code::kDiskRead;
  const auto at = static_cast<uint32_t>(offset);
  Registers r;
  r.ax = static_cast<uint16_t>(0x4200 | how);
  r.bx = handle;
  r.cx = static_cast<uint16_t>(at >> 16);
  r.dx = static_cast<uint16_t>(at);
  const int code = Call(r);
  if (code == 0 && position != nullptr) *position = uint32_t{r.dx} << 16 | r.ax;
  return code;
}

// The content piece by piece, in as few writes as the heap's room allows:
// each write costs far more than the bytes it moves. The buffer is the
// largest of 48, 24, 12, 6 or 3 KB that the heap holds (12 KB beside a
// counting run's 500 records: four writes for their report), else 1 KB on
// the stack.
int WriteContent(uint16_t handle, Content& content) {
  size_t room = 48 * 1024;
  std::unique_ptr<char[]> heap(new (std::nothrow) char[room]);
  while (heap == nullptr && room > 3 * 1024) {
    room /= 2;
    heap.reset(new (std::nothrow) char[room]);
  }
  char small[1024];
  char* buffer = heap != nullptr ? heap.get() : small;
  if (heap == nullptr) room = sizeof small;
  for (;;) {
    const std::string_view piece = content.Next(buffer, room);
    if (piece.empty()) return 0;
    if (const int code = WriteAll(handle, piece); code != 0) return code;
  }
}

// The lock on the whole file, waiting while another node holds it. Without
// SHARE the call is an invalid function: one node, no lock.
int LockWhole(uint16_t handle, bool lock) {
  for (;;) {
    if (!g_sharing) return 0;
    Registers r;
    r.ax = lock ? 0x5C00 : 0x5C01;
    r.bx = handle;
    r.si = 0xFFFF;
    r.di = 0xFFFF;
    dos::ClearCriticalError();
    if (dos::Int21(r)) return 0;
    if (r.ax == kInvalidFunction) {
      g_sharing = false;
      return 0;
    }
    if (!lock) return 0;
    if (r.ax != kLockViolation && r.ax != kSharingViolation) {
      return dos::ErrorCodeOfDos(r.ax, dos::TakeCriticalError());
    }
    // Another node holds it: give the time slice away (multitaskers take
    // INT 2Fh 1680h; plain DOS ignores it) and try again.
    uint16_t ax = 0x1680;
    asm volatile("int $0x2F" : "+a"(ax) : : "memory");
  }
}

void ReleaseLocks() {
  for (int i = 0; i < g_lock_count; ++i) LockWhole(g_locked[i], false);
  g_lock_count = 0;
}

void Forget(uint16_t handle) {
  for (int i = 0; i < g_lock_count; ++i) {
    if (g_locked[i] == handle) {
      g_locked[i] = g_locked[--g_lock_count];
      return;
    }
  }
}

// HHHHHHHH.DVW and HHHHHHHH.DVR beside a file: a hash of its upper-cased
// name, so that the names of two files in one directory differ (DUVOR.DAT
// and DUVOR.CFG too). Both made at once, one behind the other. Beside a
// file whose directory is longer than DOS takes there are none: DOS refuses
// the file itself, and nothing beside it is looked for.
class BesideNames {
 public:
  explicit BesideNames(std::string_view native) {
    const size_t start = NameStart(native);
    if (start + kNameSize >= kRoom) {
      work_[0] = ready_[0] = 0;
      return;
    }
    uint32_t hash = 2166136261u;
    for (size_t i = start; i < native.size(); ++i) {
      char c = native[i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    }
    size_ = start + kNameSize;
    std::memcpy(work_, native.data(), start);
    for (size_t digit = 0; digit < 8; ++digit)
      work_[start + digit] = "0123456789ABCDEF"[hash >> (28 - 4 * digit) & 15];
    std::memcpy(work_ + start + 8, ".DVW", 5);
    std::memcpy(ready_, work_, size_ + 1);
    ready_[size_ - 1] = 'R';
  }
  BesideNames(const BesideNames&) = delete;
  BesideNames& operator=(const BesideNames&) = delete;
  const char* work() const { return work_; }
  const char* ready() const { return ready_; }
  // Whether either may stand there: one search for HHHHHHHH.DV? (which
  // also matches names that are neither, to be looked at one by one), any
  // kind of entry; a search that fails but for finding nothing (a share
  // that lets no one list the directory) says maybe. DOS writes what it
  // found to the transfer area, set here each time: whoever moved it last
  // may have left it on a stack since gone.
  bool AnyThere() {
    if (size_ == 0) return false;
    static char entry[43];
    Registers r;
    r.ax = 0x1A00;
    r.dx = Offset(entry);
    Int21(r);
    work_[size_ - 1] = '?';
    r = Registers{};
    r.ax = 0x4E00;
    r.cx = 0x16;  // hidden, system and directories too, as 4300h sees them
    r.dx = Offset(work_);
    const int code = Call(r);
    work_[size_ - 1] = 'W';
    return code != error_code::kFileNotFound && code != error_code::kPathNotFound;
  }

 private:
  static constexpr size_t kRoom = 128;
  static constexpr size_t kNameSize = 12;  // HHHHHHHH.DVW
  char work_[kRoom];
  char ready_[kRoom];
  size_t size_ = 0;
};

// DOS's full name of a path (INT 21h 60h).
int CanonicalName(const char* native, char (&out)[128]) {
  Registers r;
  r.ax = 0x6000;
  r.si = Offset(native);
  r.di = Offset(out);
  return Call(r);
}

// The last full name made by FullNameOf, kept by the path as it was asked:
// the report's path is asked for against each of the program's own files,
// then for its replacement, and the program never changes its drive or
// directory, so a full name stays what it was. Its last part is kept too.
Bytes g_kept_path;
char g_kept_full[128];
std::string_view g_kept_last;
bool g_kept = false;

std::string_view LastPart(std::string_view name);

// The full name of `path`, whose native name is `native` when the caller has
// made it: 0 and the name in g_kept_full, or the code.
int FullNameOf(const Bytes& path, const NativeName* native) {
  if (g_kept && path == g_kept_path) return 0;
  g_kept = false;
  const int code = native != nullptr ? CanonicalName(native->c_str(), g_kept_full)
                                     : CanonicalName(NativeName(path).c_str(), g_kept_full);
  if (code != 0) return code;
  g_kept_path = path;
  g_kept_last = LastPart(g_kept_full);
  g_kept = true;
  return 0;
}

// A replacement keeps the old file's hidden, system and archive bits.
void RestoreAttributes(const char* target, bool existed, uint16_t attributes) {
  if (!existed || (attributes & ~0x20) == 0) return;
  Registers r;
  r.ax = 0x4301;
  r.cx = static_cast<uint16_t>(attributes & ~(kReadOnlyAttribute | kDirectoryAttribute));
  r.dx = Offset(target);
  Call(r);
}

// Finishes or undoes a stopped replacement of `target` (DosFileSystem::Recover).
int RecoverBeside(const char* target, BesideNames& names) {
  if (!names.AnyThere()) return 0;
  if (Present(names.ready())) {
    if (const int code = Present(target) ? Delete(names.ready()) : Rename(names.ready(), target);
        code != 0)
      return code;
  }
  if (Present(names.work())) return Delete(names.work());
  return 0;
}

}  // namespace

namespace dos {

int Call(Registers& r) {
  dos::ClearCriticalError();
  if (dos::Int21(r)) return 0;
  return dos::ErrorCodeOfDos(r.ax, dos::TakeCriticalError());
}

NativeName::NativeName(const Bytes& path) {
  const char* const bytes = path.c_str();
  size_t size = 0;
  bool slash = false;
  for (char c; (c = bytes[size]) != 0; ++size) slash = slash || c == '/';
  size_ = size;
  if (!slash) {
    text_ = bytes;  // as it is, up to its first zero byte
    return;
  }
  char* text = room_;
  if (size >= sizeof room_) {
    heap_.reset(new char[size + 1]);
    text = heap_.get();
  }
  for (size_t i = 0; i < size; ++i) text[i] = bytes[i] == '/' ? '\\' : bytes[i];
  text[size] = 0;
  text_ = text;
}

int OpenNative(const char* native, uint16_t access, uint16_t* handle, uint16_t* dos_error) {
  Registers r;
  r.ax = static_cast<uint16_t>(0x3D00 | kDenyNone | access);
  r.dx = Offset(native);
  const int code = Call(r);
  if (code == 0) *handle = r.ax;
  if (dos_error != nullptr) *dos_error = code == 0 ? 0 : r.ax;
  return code;
}

int CloseHandle(uint16_t handle) {
  Registers r;
  r.ax = 0x3E00;
  r.bx = handle;
  return Call(r);
}

int Attributes(const char* native, uint16_t* attributes) {
  Registers r;
  r.ax = 0x4300;
  r.dx = Offset(native);
  const int code = Call(r);
  *attributes = r.cx;
  return code;
}

int Delete(const char* native) {
  Registers r;
  r.ax = 0x4100;
  r.dx = Offset(native);
  return Call(r);
}

int Rename(const char* from, const char* to) {
  Registers r;
  r.ax = 0x5600;
  r.dx = Offset(from);
  r.di = Offset(to);  // ES:DI, and ES is our data segment
  return Call(r);
}

int Create(const char* native, uint16_t function, uint16_t* handle) {
  Registers r;
  r.ax = static_cast<uint16_t>(function << 8);
  r.cx = 0;  // no attribute bits
  r.dx = Offset(native);
  const int code = Call(r);
  if (code == 0) *handle = r.ax;
  return code;
}

int WriteAll(uint16_t handle, std::string_view data) {
  // A write of 0 bytes would cut the file at the position: never asked.
  while (!data.empty()) {
    const auto chunk = static_cast<uint16_t>(std::min<size_t>(data.size(), kLargestTransfer));
    Registers r;
    r.ax = 0x4000;
    r.bx = handle;
    r.cx = chunk;
    r.dx = Offset(data.data());
    if (const int code = Call(r); code != 0) return code;
    if (r.ax != chunk) return error_code::kDiskWrite;
    data.remove_prefix(chunk);
  }
  return 0;
}

bool IsDevice(uint16_t handle) {
  Registers r;
  r.ax = 0x4400;
  r.bx = handle;
  return Call(r) == 0 && (r.dx & 0x80) != 0;
}

size_t NameStart(std::string_view native) {
  size_t start = native.size();
  while (start > 0 && native[start - 1] != '\\' && native[start - 1] != ':') --start;
  return start;
}

int ErrorCodeOfDos(uint16_t dos_error, int critical) {
  if (critical >= 0) return error_code::kWriteProtected + std::min(critical, 12);
  switch (dos_error) {
    case 0x02:
    case 0x12:  // no more files
      return error_code::kFileNotFound;
    case 0x03:
    case 0x0F:  // invalid drive
      return error_code::kPathNotFound;
    case 0x04: return error_code::kTooManyOpenFiles;
    case 0x05:
    case 0x10:  // the current directory
    case 0x11:  // not the same device
    case kSharingViolation:
    case kLockViolation:
    case 0x50:  // file exists
    case 0x52:  // cannot make the directory entry
      return error_code::kAccessDenied;
    case 0x27:  // disk full
      return error_code::kDiskWrite;
    default:
      // 13h-1Fh are the critical errors 0-12 when INT 24h was not asked.
      if (dos_error >= 0x13 && dos_error <= 0x1F)
        return error_code::kWriteProtected + dos_error - 0x13;
      return error_code::kGeneralFailure;
  }
}

int WriteHandle(uint16_t handle, std::string_view data) { return WriteAll(handle, data); }

}  // namespace dos

Bytes DosFileSystem::WorkName(const Bytes& path) {
  return BesideNames(NativeName(path).view()).work();
}
Bytes DosFileSystem::ReadyName(const Bytes& path) {
  return BesideNames(NativeName(path).view()).ready();
}
bool DosFileSystem::SharingLoaded() { return g_sharing; }

int DosFileSystem::Recover(const Bytes& path) {
  const NativeName target(path);
  BesideNames names(target.view());
  return RecoverBeside(target.c_str(), names);
}

int DosFileSystem::Open(const Bytes& path, OpenMode mode, Handle* handle) {
  const NativeName native(path);
  const uint16_t access = mode == OpenMode::kReadWrite ? 2 : 0;
  uint16_t opened = 0;
  uint16_t dos_error = 0;
  int code = OpenNative(native.c_str(), access, &opened, &dos_error);
  if (dos_error == kFileNotFoundError) {
    BesideNames names(native.view());
    if (Present(names.ready())) {
      if (const int recovered = RecoverBeside(native.c_str(), names); recovered != 0)
        return recovered;
      code = OpenNative(native.c_str(), access, &opened, nullptr);
    }
  }
  if (code == 0) *handle = opened;
  return code;
}

int DosFileSystem::OpenLocked(const Bytes& path, bool create, Handle* handle) {
  const NativeName native(path);
  uint16_t opened = 0;
  for (;;) {
    uint16_t dos_error = 0;
    const int code = OpenNative(native.c_str(), 2, &opened, &dos_error);
    if (code == 0) break;
    if (dos_error != kFileNotFoundError) return code;
    BesideNames names(native.view());
    if (Present(names.ready())) {
      if (const int recovered = RecoverBeside(native.c_str(), names); recovered != 0)
        return recovered;
      continue;
    }
    if (!create) return code;
    // Created anew, unless another node was quicker; then opened shared.
    uint16_t created = 0;
    const int made = Create(native.c_str(), 0x5B, &created);
    if (made == 0) {
      CloseHandle(created);
    } else if (made != error_code::kAccessDenied) {
      return made;
    }
  }
  if (const int code = LockWhole(opened, true); code != 0) {
    CloseHandle(opened);
    return code;
  }
  if (g_sharing && g_lock_count < kMostLocks) {
    g_locked[g_lock_count++] = opened;
    dos::SetReturnCleanup(ReleaseLocks);
  }
  *handle = opened;
  return 0;
}

int DosFileSystem::Size(Handle handle, int64_t* size) {
  uint32_t end = 0;
  if (const int code = Seek(static_cast<uint16_t>(handle), 2, 0, &end); code != 0) return code;
  *size = end;
  return 0;
}

int DosFileSystem::ReadAt(Handle handle, int64_t offset, char* buffer, size_t count, size_t* got) {
  *got = 0;
  if (const int code = Seek(static_cast<uint16_t>(handle), 0, offset, nullptr); code != 0)
    return code;
  while (*got < count) {
    const auto chunk = static_cast<uint16_t>(std::min<size_t>(count - *got, kLargestTransfer));
    Registers r;
    r.ax = 0x3F00;
    r.bx = static_cast<uint16_t>(handle);
    r.cx = chunk;
    r.dx = Offset(buffer + *got);
    if (const int code = Call(r); code != 0) {
      // A directory opened for reading fails here, as the interface says; a
      // critical error keeps its code. Any other failure is the device's:
      // 100 is for a record read short.
      return code == error_code::kAccessDenied || code >= error_code::kWriteProtected
                 ? code
                 : error_code::kGeneralFailure;
    }
    *got += r.ax;
    if (r.ax < chunk) break;
  }
  return 0;
}

int DosFileSystem::WriteAt(Handle handle, int64_t offset, std::string_view data) {
  const auto native = static_cast<uint16_t>(handle);
  if (const int code = Seek(native, 0, offset, nullptr); code != 0) return code;
  if (const int code = WriteAll(native, data); code != 0) return code;
  // A drive that a DOS emulator maps to a full host disk can report the
  // whole count and store part of it: the file's end tells.
  uint32_t end = 0;
  if (const int code = Seek(native, 2, 0, &end); code != 0) return code;
  return end < offset + static_cast<int64_t>(data.size()) ? error_code::kDiskWrite : 0;
}

int DosFileSystem::Truncate(Handle handle, int64_t length) {
  if (const int code = Seek(static_cast<uint16_t>(handle), 0, length, nullptr); code != 0)
    return code;
  Registers r;
  r.ax = 0x4000;
  r.bx = static_cast<uint16_t>(handle);
  r.cx = 0;
  return Call(r);
}

int DosFileSystem::Close(Handle handle) {
  const auto native = static_cast<uint16_t>(handle);
  for (int i = 0; i < g_lock_count; ++i) {
    if (g_locked[i] == native) {
      LockWhole(native, false);
      Forget(native);
      break;
    }
  }
  return CloseHandle(native);
}

bool DosFileSystem::Exists(const Bytes& path) {
  Handle handle = 0;
  if (Open(path, OpenMode::kRead, &handle) != 0) return false;
  CloseHandle(static_cast<uint16_t>(handle));
  return true;
}

ReplaceResult DosFileSystem::ReplaceWith(const Bytes& path, Content& content, bool durable) {
  const NativeName native(path);
  const char* const target = native.c_str();
  BesideNames names(native.view());
  if (const int code = RecoverBeside(target, names); code != 0)
    return {code, ReplaceStep::kPrepare};

  // The target as it stands: a device (NUL, PRN) is written directly; a
  // read-only file or a directory refuses the open with 5.
  bool exists = false;
  uint16_t attributes = 0;
  {
    uint16_t handle = 0;
    uint16_t dos_error = 0;
    const int code = OpenNative(target, 1, &handle, &dos_error);
    if (code == 0) {
      if (IsDevice(handle)) {
        const int wrote = WriteContent(handle, content);
        CloseHandle(handle);
        return {wrote, wrote == 0 ? ReplaceStep::kPrepare : ReplaceStep::kWrite};
      }
      CloseHandle(handle);
      exists = true;
      Attributes(target, &attributes);
    } else if (dos_error != kFileNotFoundError && dos_error != kPathNotFoundError) {
      return {code, ReplaceStep::kPrepare};
    }
  }

  // A name DOS will not make a full name of (a leading blank, a second dot,
  // a bracket) is refused before anything is made: no ready file could ever
  // be renamed to it.
  if (const int code = FullNameOf(path, &native); code != 0) return {code, ReplaceStep::kPrepare};

  const char* const work = names.work();
  const char* const ready = names.ready();
  uint16_t file = 0;
  // A work file whose full name is longer than DOS takes, beside a report
  // whose own name fits, leaves the report to be written in place: it is
  // derived data, as a device is. The work file's full name is the
  // target's directory and its 12 bytes.
  if (!durable && NameStart(g_kept_full) + 12 > kLongestFullName) {
    if (const int code = Create(target, 0x3C, &file); code != 0)
      return {code, ReplaceStep::kCreate};
    const int wrote = WriteContent(file, content);
    const int closed = CloseHandle(file);
    if (wrote != 0 || closed != 0)
      return {wrote != 0 ? wrote : closed, wrote != 0 ? ReplaceStep::kWrite : ReplaceStep::kClose};
    RestoreAttributes(target, exists, attributes);
    return {};
  }
  if (const int code = Create(work, 0x3C, &file); code != 0) return {code, ReplaceStep::kCreate};
  Reached(Stage::kWorkCreated);
  auto fail = [&](int code, ReplaceStep step, bool open) -> ReplaceResult {
    if (open) CloseHandle(file);
    Delete(work);
    return {code, step};
  };
  if (const int code = WriteContent(file, content); code != 0)
    return fail(code, ReplaceStep::kWrite, true);
  Reached(Stage::kWorkWritten);
  if (durable) {
    Registers r;
    r.ax = 0x6800;  // commit: DOS 3.3 and later
    r.bx = file;
    if (const int code = Call(r); code != 0 && r.ax != kInvalidFunction) {
      return fail(code, ReplaceStep::kSync, true);
    }
  }
  if (const int code = CloseHandle(file); code != 0) return fail(code, ReplaceStep::kClose, false);
  Reached(Stage::kWorkClosed);
  if (const int code = Rename(work, ready); code != 0)
    return fail(code, ReplaceStep::kRename, false);
  Reached(Stage::kReady);
  if (exists) {
    if (const int code = Delete(target); code != 0 && code != error_code::kFileNotFound) {
      Delete(ready);
      return {code, ReplaceStep::kRename};
    }
  }
  Reached(Stage::kOldDeleted);
  // From here on the new content is complete under the ready name: a
  // failure leaves it for Recover, never deletes it, but for a file that
  // was not there before: then nothing is lost, and nothing is left.
  if (const int code = Rename(ready, target); code != 0) {
    if (!exists) Delete(ready);
    return {code, ReplaceStep::kRename};
  }
  Reached(Stage::kRenamed);
  RestoreAttributes(target, exists, attributes);
  return {};
}

namespace {

// The last part of a name, blanks and dots at its end dropped (DOS drops or
// refuses them: they tell no names apart).
std::string_view LastPart(std::string_view name) {
  name.remove_prefix(NameStart(name));
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.remove_suffix(1);
  return name;
}

// Two last parts that differ at most in the case of a-z.
bool SameLastPart(std::string_view one, std::string_view other) {
  if (one.size() != other.size()) return false;
  for (size_t i = 0; i < one.size(); ++i) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (upper(one[i]) != upper(other[i])) return false;
  }
  return true;
}

}  // namespace

bool DosFileSystem::SameFile(const Bytes& a, const Bytes& b) {
  // DOS's own full names (INT 21h 60h), upper case; the names as given
  // where it cannot make one. Two drive letters mounted on one directory
  // (SUBST, an emulator's mounts, a network drive) give one file two full
  // names that nothing tells apart, so the last parts alone decide: the
  // program asks this of its own files only, whose names no other file has.
  // The full name of `a`, the name checked against them, is kept.
  const NativeName other_name(b);
  char second[128];
  if (FullNameOf(a, nullptr) == 0 && CanonicalName(other_name.c_str(), second) == 0)
    return SameLastPart(g_kept_last, LastPart(second));
  return SameLastPart(LastPart(NativeName(a).view()), LastPart(other_name.view()));
}

Bytes DosFileSystem::CurrentDirectory() {
  Registers r;
  r.ax = 0x1900;
  dos::Int21(r);
  Bytes directory{static_cast<char>('A' + (r.ax & 0xFF)), ':', '\\'};
  char path[64] = {};
  r = {};
  r.ax = 0x4700;
  r.dx = 0;  // the current drive
  r.si = Offset(path);
  dos::Int21(r);
  path[63] = 0;
  return directory + path;
}

Bytes DosFileSystem::ProgramPath() { return dos::ProgramPath(); }

bool DosFileSystem::IsDirectory(const Bytes& path) {
  const NativeName name(path);
  const std::string_view native = name.view();
  // A drive's root has no attributes to read: the drive's free space tells
  // whether it is there.
  const bool has_drive = native.size() >= 2 && native[1] == ':';
  const std::string_view rest = std::string_view(native).substr(has_drive ? 2 : 0);
  if (rest.empty() || rest == "\\" || rest == "/") {
    Registers r;
    r.ax = 0x3600;
    r.dx = has_drive ? static_cast<uint16_t>((native[0] | 0x20) - 'a' + 1) : 0;
    dos::Int21(r);
    return r.ax != 0xFFFF;
  }
  uint16_t attributes = 0;
  return Attributes(name.c_str(), &attributes) == 0 && (attributes & kDirectoryAttribute) != 0;
}

}  // namespace duvor
