#include "platform/posix/fault_points.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace duvor::fault {
namespace {

struct Settings {
  long at = 0;
  int error = EIO;
  bool stop = false;
  int signal_number = 0;
  int trace = -1;
};

const Settings& TheSettings() {
  static const Settings settings = [] {
    Settings s;
    if (const char* at = std::getenv("DUVOR_FAULT_AT")) s.at = std::strtol(at, nullptr, 10);
    if (const char* error = std::getenv("DUVOR_FAULT_ERRNO")) s.error = std::atoi(error);
    if (const char* stop = std::getenv("DUVOR_FAULT_STOP")) s.stop = std::strcmp(stop, "1") == 0;
    if (const char* signal = std::getenv("DUVOR_FAULT_SIGNAL")) s.signal_number = std::atoi(signal);
    if (const char* trace = std::getenv("DUVOR_FAULT_TRACE")) {
      s.trace = open(trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    return s;
  }();
  return settings;
}

long g_passed = 0;

}  // namespace

int Point(const char* name) {
  const int saved = errno;
  const Settings& settings = TheSettings();
  ++g_passed;
  if (settings.trace >= 0) {
    char line[96];
    const int length = std::snprintf(line, sizeof line, "%ld %s\n", g_passed, name);
    if (write(settings.trace, line, static_cast<size_t>(length)) < 0) {
      // A trace that cannot be written changes nothing.
    }
  }
  errno = saved;
  if (g_passed != settings.at) return 0;
  if (settings.stop) kill(getpid(), SIGKILL);
  if (settings.signal_number != 0) {
    // As if the signal arrived just before the call; the call goes on if
    // the process survives it.
    kill(getpid(), settings.signal_number);
    return 0;
  }
  return settings.error;
}

}  // namespace duvor::fault
