#include "platform/dos/dos_lock_port.h"

#include <iterator>
#include <string>

#include "platform/dos/dos_call.h"
#include "platform/dos/dos_files.h"
#include "platform/error_codes.h"
#include "text/text.h"

namespace duvor {
namespace {

using dos::NativeName;
using dos::Offset;
using dos::Registers;

static_assert(sizeof(unsigned) == 4, "clang -m16: int is 32 bits");

bool Missing(int code) {
  return code == error_code::kFileNotFound || code == error_code::kPathNotFound;
}

int MakeDirectory(const NativeName& native) {
  Registers r;
  r.ax = 0x3900;
  r.dx = Offset(native.c_str());
  const int code = dos::Call(r);
  // A name in the current directory, which exists: a directory that cannot
  // be made there is refused access, as DOS itself says. An emulator answers
  // "path not found" for a host directory it may not write.
  if (code == error_code::kPathNotFound && dos::NameStart(native.view()) == 0)
    return error_code::kAccessDenied;
  return code;
}

int RemoveNativeDirectory(const char* native) {
  Registers r;
  r.ax = 0x3A00;
  r.dx = Offset(native);
  return dos::Call(r);
}

// The line into the handle, whole: a drive that an emulator maps to a full
// host disk can report the whole count and store none of it, and the
// file's end tells.
int WriteLine(uint16_t handle, std::string_view line) {
  if (const int code = dos::WriteAll(handle, line); code != 0) return code;
  Registers r;
  r.ax = 0x4202;  // to the end: CX:DX = 0
  r.bx = handle;
  if (const int code = dos::Call(r); code != 0) return code;
  return (uint32_t{r.dx} << 16 | r.ax) < line.size() ? error_code::kDiskWrite : 0;
}

}  // namespace

namespace dos {

uint16_t TimerCounter() {
  // AL = 0: latch channel 0. Its low byte comes first, then its high byte.
  uint16_t ax = 0;
  asm volatile(
      "pushfw\n\t"
      "cli\n\t"
      "outb %%al, $0x43\n\t"
      "inb $0x40, %%al\n\t"
      "movb %%al, %%ah\n\t"
      "inb $0x40, %%al\n\t"
      "popfw\n\t"
      "xchgb %%al, %%ah"
      : "+a"(ax)
      :
      : "memory");
  return ax;
}

}  // namespace dos

int DosLockPort::MakeLock(const Bytes& directory, const Bytes& holder, std::string_view line) {
  const NativeName lock(directory);
  if (const int code = MakeDirectory(lock); code != 0) return code;
  // The lock stands without its line until the line is closed: a waiter
  // that sees it so for kEmptyLockMilliseconds removes it.
  if (between_hook_ != nullptr) between_hook_();
  const NativeName line_path(holder);
  uint16_t handle = 0;
  if (const int code = dos::Create(line_path.c_str(), 0x5B, &handle); code != 0) {
    // Another node's line (5): this process stood still long enough for a
    // waiter to remove the empty directory, and another node made its lock
    // since; nothing here is this process's. The directory gone (2, 3):
    // the caller looks again.
    if (code == error_code::kAccessDenied || Missing(code)) return code;
    RemoveNativeDirectory(lock.c_str());  // only while it is empty: ours
    return code;
  }
  int code = WriteLine(handle, line);
  if (const int closed = dos::CloseHandle(handle); code == 0) code = closed;
  if (code == 0) return 0;
  // A line not whole would make a lock that never looks like this
  // process's: none is left.
  dos::Delete(line_path.c_str());
  RemoveNativeDirectory(lock.c_str());
  return code;
}

int DosLockPort::RemoveLock(const Bytes& directory, const Bytes& holder, const Bytes&) {
  if (const int code = dos::Delete(NativeName(holder).c_str()); code != 0 && !Missing(code))
    return code;
  const int code = RemoveNativeDirectory(NativeName(directory).c_str());
  if (code == 0 || Missing(code)) return 0;
  // DOS's 5 (access denied) or 10h (the current directory), both 5 here:
  // something else is in it.
  return code == error_code::kAccessDenied ? error_code::kLockStuck : code;
}

int DosLockPort::RemoveDirectory(const Bytes& path) {
  return RemoveNativeDirectory(NativeName(path).c_str());
}

LockPort::Entry DosLockPort::LookAtLock(const Bytes& path) {
  uint16_t attributes = 0;
  const int code = dos::Attributes(NativeName(path).c_str(), &attributes);
  if (Missing(code)) return Entry::kMissing;
  if (code != 0 || (attributes & dos::kDirectoryAttribute) == 0) return Entry::kRefused;
  return Entry::kDirectory;
}

int DosLockPort::CreateNewFile(const Bytes& path, std::string_view content) {
  uint16_t handle = 0;
  if (const int code = dos::Create(NativeName(path).c_str(), 0x5B, &handle); code != 0) return code;
  const int wrote = dos::WriteAll(handle, content);
  const int closed = dos::CloseHandle(handle);
  return wrote != 0 ? wrote : closed;
}

int DosLockPort::ReadSmallFile(const Bytes& path, size_t most, Bytes* content) {
  uint16_t handle = 0;
  if (const int code = dos::OpenNative(NativeName(path).c_str(), 0, &handle, nullptr); code != 0)
    return code;
  if (dos::IsDevice(handle)) {
    dos::CloseHandle(handle);
    return error_code::kAccessDenied;
  }
  // A holder's line is read on the stack and kept at its length, not read
  // into 128 bytes cleared first: a holder reads its line at each write.
  char buffer[128];
  char* into = buffer;
  if (most > sizeof buffer) {
    content->resize(most);
    into = content->data();
  }
  Registers r;
  r.ax = 0x3F00;
  r.bx = handle;
  r.cx = static_cast<uint16_t>(most);
  r.dx = Offset(into);
  const int code = dos::Call(r);
  const size_t got = code == 0 ? r.ax : 0;
  if (into == buffer) {
    content->assign(buffer, got);
  } else {
    content->resize(got);
  }
  dos::CloseHandle(handle);
  return code == 0 ? 0 : error_code::kDiskRead;
}

int DosLockPort::DeleteFile(const Bytes& path) { return dos::Delete(NativeName(path).c_str()); }

int DosLockPort::RenameFile(const Bytes& from, const Bytes& to) {
  return dos::Rename(NativeName(from).c_str(), NativeName(to).c_str());
}

Bytes DosLockPort::HolderRecord() {
  static unsigned made = 0;
  Registers r;
  r.ax = 0x2A00;
  dos::Int21(r);
  // The tick count and the counter are read one right after the other: the
  // pair goes on growing through the day.
  const uint32_t ticks = dos::BiosTicks();
  const unsigned counter = dos::TimerCounter();
  // "dos M/D/Y TICKS PIT N", written here: the formatter took a twentieth
  // of a counting run.
  char line[64] = "dos ";
  char* at = line + 4;
  const uint32_t fields[] = {
      uint32_t{r.dx} >> 8, uint32_t{r.dx} & 0xFF, r.cx, ticks, counter, ++made};
  for (size_t i = 0; i < std::size(fields); ++i) {
    at = PutDecimal(at, fields[i]);
    *at++ = i < 2 ? '/' : i < 5 ? ' ' : '\r';
  }
  *at++ = '\n';
  return Bytes(line, static_cast<size_t>(at - line));
}

uint32_t DosLockPort::Milliseconds() {
  // The count starts again at midnight: a day is added then, so that a wait
  // never looks longer than it was.
  static uint32_t last = 0;
  static uint32_t days = 0;
  const uint32_t ticks = dos::BiosTicks();
  if (ticks < last) ++days;
  last = ticks;
  return (days * dos::kTicksPerDay + ticks) * 55u;
}

void DosLockPort::Pause(unsigned) {
  const uint32_t start = dos::BiosTicks();
  do {
    uint16_t ax = 0x1680;
    asm volatile("int $0x2F" : "+a"(ax) : : "memory");
  } while (dos::BiosTicks() == start);
}

}  // namespace duvor
