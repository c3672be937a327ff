#pragma once
// The one write loop of the POSIX adapters.

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace duvor {

/// Writes all of `data` through `write_some(bytes, size, done)`, a call like
/// write(2) that is told how much went out before it: it returns the bytes
/// stored, or -1 with errno. Goes on after a partial write and after EINTR.
/// Returns 0, the errno of a failed call, or -1 when a call stored nothing.
/// Safe in a signal handler when `write_some` is.
template <typename WriteSome>
int WriteAll(std::string_view data, WriteSome write_some) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t wrote = write_some(data.data() + done, data.size() - done, done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (wrote == 0) return -1;
    done += static_cast<size_t>(wrote);
  }
  return 0;
}

/// All of `data` to the descriptor, as far as it goes.
inline void WriteAllTo(int fd, std::string_view data) {
  WriteAll(data, [fd](const char* bytes, size_t size, size_t) { return ::write(fd, bytes, size); });
}

}  // namespace duvor
