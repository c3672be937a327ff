#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process.h"

namespace duvor {
namespace {
void (*g_exit_hook)() = nullptr;
}  // namespace

void PrepareProcess() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is the one that is closed. Without a null
    // device, a directory holds the place: writes to it fail, harmlessly.
    if (open("/dev/null", O_RDWR | O_NOCTTY) < 0) open("/", O_RDONLY | O_DIRECTORY);
  }
  signal(SIGPIPE, SIG_IGN);  // a closed pipe: EPIPE, so a fatal stop keeps its code
  signal(SIGXFSZ, SIG_IGN);  // a file-size limit: EFBIG, code 101
}

void SetExitHook(void (*hook)()) { g_exit_hook = hook; }

void WriteStandardError(std::string_view message) {
  while (!message.empty()) {
    const ssize_t wrote = write(2, message.data(), message.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    message.remove_prefix(static_cast<size_t>(wrote));
  }
}

void ExitProcess(int status, std::string_view message) {
  if (auto hook = g_exit_hook) {
    g_exit_hook = nullptr;
    hook();
  }
  size_t done = 0;
  while (done < message.size()) {
    const ssize_t wrote = write(1, message.data() + done, message.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    done += static_cast<size_t>(wrote);
  }
  _exit(status);
}

}  // namespace duvor
