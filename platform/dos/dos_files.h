#pragma once
// The INT 21h file calls that the file system (dos_file_system.cc, which
// defines them) and the lock of the nodes (dos_lock_port.cc) both make.
// Within platform/dos only. Every call returns 0 or the error code of its
// failure (platform/error_codes.h), critical errors as 150 + N.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos_call.h"
#include "platform/file_system.h"

namespace duvor::dos {

inline constexpr uint16_t kDirectoryAttribute = 0x10;

/// One DOS call: 0, or the error code of its failure (r.ax keeps DOS's own
/// error number then).
int Call(Registers& r);

/// A path as DOS takes it: the bytes up to a zero byte, `/` as `\`.
std::string Native(const Bytes& path);

/// Where the last part of a native name starts: after its last `\` or `:`.
size_t NameStart(const std::string& native);

/// Opens an existing file, shared with other nodes (access 0 read, 1 write,
/// 2 both). `dos_error`, when given, gets DOS's error number (0 on success).
int OpenNative(const std::string& native, uint16_t access, uint16_t* handle, uint16_t* dos_error);
int CloseHandle(uint16_t handle);
/// INT 21h 4300h; *attributes is only meaningful on success.
int Attributes(const std::string& native, uint16_t* attributes);
int Delete(const std::string& native);
int Rename(const std::string& from, const std::string& to);
/// Creates a file with no attribute bits: `function` 3Ch (emptied when it
/// exists) or 5Bh (fails when it exists).
int Create(const std::string& native, uint16_t function, uint16_t* handle);
/// Writes all of `data` at the handle's position; a short write is 101.
int WriteAll(uint16_t handle, std::string_view data);
/// True when the handle is a character device (NUL, CON, PRN).
bool IsDevice(uint16_t handle);

}  // namespace duvor::dos
