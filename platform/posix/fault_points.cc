#include "platform/posix/fault_points.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/posix/system_calls.h"

namespace duvor::fault {
namespace {

// Read once, before the first fault point: a point may be passed in a signal
// handler, which must not read the environment.
struct Settings {
  long at = 0;
  int error = EIO;
  bool stop = false;
  int signal_number = 0;
  int trace = -1;
  long clock_scale = 1;
  long clock_slow = 1;
};

Settings g_settings;
long g_passed = 0;

void ReadSettings() {
  Settings& s = g_settings;
  if (const char* at = std::getenv("DUVOR_FAULT_AT")) s.at = std::strtol(at, nullptr, 10);
  if (const char* error = std::getenv("DUVOR_FAULT_ERRNO")) s.error = std::atoi(error);
  if (const char* stop = std::getenv("DUVOR_FAULT_STOP")) s.stop = std::strcmp(stop, "1") == 0;
  if (const char* signal = std::getenv("DUVOR_FAULT_SIGNAL")) s.signal_number = std::atoi(signal);
  if (const char* trace = std::getenv("DUVOR_FAULT_TRACE")) {
    s.trace = open(trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }
  if (const char* scale = std::getenv("DUVOR_FAULT_CLOCK_SCALE")) {
    s.clock_scale = std::strtol(scale, nullptr, 10);
    if (s.clock_scale < 1 || s.clock_scale > 1000000) s.clock_scale = 1;
  }
  if (const char* slow = std::getenv("DUVOR_FAULT_CLOCK_SLOW")) {
    s.clock_slow = std::strtol(slow, nullptr, 10);
    if (s.clock_slow < 1 || s.clock_slow > 1000000) s.clock_slow = 1;
  }
}

// "k name\n" to the trace, without stdio: safe in a signal handler.
void Trace(long k, const char* name) {
  char line[96];
  char digits[24];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + k % 10);
    k /= 10;
  } while (k > 0 && count < sizeof digits);
  size_t length = 0;
  while (count > 0) line[length++] = digits[--count];
  line[length++] = ' ';
  for (const char* c = name; *c != '\0' && length < sizeof line - 1; ++c) line[length++] = *c;
  line[length++] = '\n';
  if (write(g_settings.trace, line, length) < 0) {
    // A trace that cannot be written changes nothing.
  }
}

// Called before the system call `name`: 0 to go on, or the errno value to
// fail it with. Does not return when the process is to stop. Safe in a
// signal handler.
int Point(const char* name) {
  const int saved = errno;
  const Settings& settings = g_settings;
  ++g_passed;
  if (settings.trace >= 0) Trace(g_passed, name);
  errno = saved;
  if (g_passed != settings.at) return 0;
  if (settings.stop) kill(getpid(), SIGKILL);
  if (settings.signal_number != 0) {
    // As if the signal arrived just before the call; the call goes on if
    // the process survives it.
    kill(getpid(), settings.signal_number);
    errno = saved;
    return 0;
  }
  return settings.error;
}

// The calls that were in the table before the fault points went in.
posix::SystemCalls g_next = posix::kLibcCalls;

// A failed call as the call itself would fail: -1 or null, and errno.
template <typename Result>
Result Failed(int error) {
  errno = error;
  if constexpr (std::is_pointer_v<Result>) {
    return nullptr;
  } else {
    return static_cast<Result>(-1);
  }
}

template <auto a, auto b>
constexpr bool kSame = false;
template <auto a>
constexpr bool kSame<a, a> = true;

// A descriptor or a directory stream is gone after a failed close too.
template <auto member>
constexpr bool kLetsGoWhenFailing =
    kSame<member, &posix::SystemCalls::close> || kSame<member, &posix::SystemCalls::closedir>;

// The fault point of the entry `member`, for every entry alike.
template <auto member, typename = std::remove_cvref_t<decltype(posix::calls.*member)>>
struct FaultPoint;

template <auto member, typename Result, typename... Arguments>
struct FaultPoint<member, posix::Entry<Result(Arguments...)>> {
  static Result Call(Arguments... arguments) {
    const auto& next = g_next.*member;
    if (const int error = Point(next.name)) {
      if constexpr (kLetsGoWhenFailing<member>) next(arguments...);
      return Failed<Result>(error);
    }
    return next(arguments...);
  }
};

// Calls that cannot fail: no point (see fault_points.h).
bool HasPoint(std::string_view name) {
  return name != "getpid" && name != "geteuid" && name != "clock_gettime";
}

// The monotonic clock, running g_settings.clock_scale times faster (or
// clock_slow times slower) than real time from the moment the fault points
// went in.
int64_t g_clock_start = 0;

int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

int ScaledClock(clockid_t clock, struct timespec* now) {
  const int done = g_next.clock_gettime(clock, now);
  if (done != 0 || clock != CLOCK_MONOTONIC) return done;
  const int64_t scaled = g_clock_start + (Nanoseconds(*now) - g_clock_start) *
                                             g_settings.clock_scale / g_settings.clock_slow;
  now->tv_sec = static_cast<time_t>(scaled / 1000000000);
  now->tv_nsec = static_cast<long>(scaled % 1000000000);
  return 0;
}

[[noreturn]] void Refuse(const char* what, const char* name) {
  std::fprintf(stderr, "fault points: %s: %s\n", what, name);
  std::abort();
}

// Replaced by name, as any test may: a name that two entries share, or one
// that finds an entry of another type, stops the program here.
template <auto member>
void Install() {
  const char* name = (posix::calls.*member).name;
  if (!HasPoint(name)) return;
  if (posix::ReplaceCall(name, &FaultPoint<member>::Call) == nullptr) Refuse("no such call", name);
}

template <auto member>
void CheckInstalled() {
  const auto& entry = posix::calls.*member;
  if (HasPoint(entry.name) && entry.current != &FaultPoint<member>::Call) {
    Refuse("name given twice", entry.name);
  }
}

template <size_t... i>
void InstallAll(std::index_sequence<i...>) {
  (Install<std::get<i>(posix::kEntries)>(), ...);
  (CheckInstalled<std::get<i>(posix::kEntries)>(), ...);
}

}  // namespace

void InstallFaultPoints() {
  ReadSettings();
  g_next = posix::calls;
  InstallAll(std::make_index_sequence<posix::kEntryCount>());
  if (g_settings.clock_scale > 1 || g_settings.clock_slow > 1) {
    struct timespec start = {};
    g_next.clock_gettime(CLOCK_MONOTONIC, &start);
    g_clock_start = Nanoseconds(start);
    if (posix::ReplaceCall("clock_gettime", ScaledClock) == nullptr) {
      Refuse("no such call", "clock_gettime");
    }
  }
}

}  // namespace duvor::fault
