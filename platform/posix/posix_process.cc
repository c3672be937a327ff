#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error_codes.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/system_calls.h"
#include "platform/posix/write_all.h"
#include "platform/process.h"

namespace duvor {
std::vector<std::string> CommandWords(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void PrepareProcess() {
  // One look at all three: a closed descriptor answers POLLNVAL.
  struct pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  if (posix::calls.poll(standard, 3, 0) > 0) {
    for (const struct pollfd& descriptor : standard) {
      if ((descriptor.revents & POLLNVAL) == 0) continue;
      // The lowest free descriptor is the one that is closed. Without a null
      // device, a directory holds the place: writes to it fail, harmlessly.
      if (posix::calls.open("/dev/null", O_RDWR | O_NOCTTY, 0) < 0) {
        posix::calls.open("/", O_RDONLY | O_DIRECTORY, 0);
      }
    }
  }
  // A closed pipe and a file-size limit make the call fail (EPIPE: the fatal
  // stop keeps its code; EFBIG: 101) instead of ending the process. Blocked,
  // not ignored: one call for both, and the signals stay pending, unseen.
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGPIPE);
  sigaddset(&blocked, SIGXFSZ);
  posix::calls.sigprocmask(SIG_BLOCK, &blocked, nullptr);
}

namespace {

// Descriptor 1, through the table of checked calls: the failure sweeps fail
// it as they fail a file's writes.
class PosixStandardOutput final : public StandardOutput {
 public:
  int Write(std::string_view data) override {
    const int failure = WriteAll(data, [](const char* bytes, size_t size, size_t) {
      return posix::calls.write(1, bytes, size);
    });
    if (failure == 0) return 0;
    return failure < 0 ? error_code::kDiskWrite : ErrorCodeOf(failure, "");
  }
};

}  // namespace

StandardOutput& HostStandardOutput() {
  static PosixStandardOutput output;
  return output;
}

// The last words of a process go to libc directly, past the table: a failure
// sweep that failed them would only find them missing.
void WriteStandardError(std::string_view message) { WriteAllTo(2, message); }

void RawExit(int status, std::string_view message) {
  WriteAllTo(1, message);
  _exit(status);
}

}  // namespace duvor
