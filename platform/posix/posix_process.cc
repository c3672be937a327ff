#include <unistd.h>

#include <cerrno>

#include "platform/process.h"

namespace duvor {
namespace {
void (*g_exit_hook)() = nullptr;
}  // namespace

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
