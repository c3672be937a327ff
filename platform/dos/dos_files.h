#pragma once
// The INT 21h file calls that the file system (dos_file_system.cc, which
// defines them) and the lock of the nodes (dos_lock_port.cc) both make.
// Within platform/dos only. Every call returns 0 or the error code of its
// failure (platform/error_codes.h), critical errors as 150 + N.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos/dos_call.h"
#include "platform/file_system.h"

namespace duvor::dos {

inline constexpr uint16_t kDirectoryAttribute = 0x10;

/// One DOS call: 0, or the error code of its failure (r.ax keeps DOS's own
/// error number then).
int Call(Registers& r);

/// A path as DOS takes it: the bytes up to a zero byte, `/` as `\`. The
/// path's own bytes where they need no change (they must outlive it), else
/// a copy in a buffer of its own, not on the heap: a counting run makes a
/// dozen. The rare path longer than that, which DOS refuses, goes to the heap.
class NativeName {
 public:
  explicit NativeName(const Bytes& path);
  explicit NativeName(Bytes&&) = delete;  // it may keep the path's own bytes
  NativeName(const NativeName&) = delete;
  NativeName& operator=(const NativeName&) = delete;
  const char* c_str() const { return text_; }
  size_t size() const { return size_; }
  std::string_view view() const { return {text_, size_}; }

 private:
  char room_[128];
  const char* text_ = room_;
  size_t size_ = 0;
  std::unique_ptr<char[]> heap_;
};

/// Where the last part of a native name starts: after its last `\` or `:`.
size_t NameStart(std::string_view native);

/// Opens an existing file, shared with other nodes (access 0 read, 1 write,
/// 2 both). `dos_error`, when given, gets DOS's error number (0 on success).
int OpenNative(const char* native, uint16_t access, uint16_t* handle, uint16_t* dos_error);
int CloseHandle(uint16_t handle);
/// INT 21h 4300h; *attributes is only meaningful on success.
int Attributes(const char* native, uint16_t* attributes);
int Delete(const char* native);
int Rename(const char* from, const char* to);
/// Creates a file with no attribute bits: `function` 3Ch (emptied when it
/// exists) or 5Bh (fails when it exists).
int Create(const char* native, uint16_t function, uint16_t* handle);
/// Writes all of `data` at the handle's position; a short write is 101.
int WriteAll(uint16_t handle, std::string_view data);
/// True when the handle is a character device (NUL, CON, PRN).
bool IsDevice(uint16_t handle);

}  // namespace duvor::dos
