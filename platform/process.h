#pragma once
// The process: its end, and what must happen on every way out.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace duvor {

/// Prepares the process before anything else is opened: standard input,
/// output and error that are closed are opened on the null device, so that
/// no data file can become standard output; a closed pipe or a file-size
/// limit makes a call fail instead of ending the process.
void PrepareProcess();

/// The words the program was started with, its name not among them, split
/// as DOS splits them (platform/command_line.h) on every system: quotes are
/// kept, not read. POSIX has no command line of its own; its words are
/// taken as given.
std::vector<std::string> CommandWords(int argc, char** argv);

/// Runs the exit hook, writes `message` straight to file descriptor 1 and ends
/// the process with `status`, without flushing or closing anything else.
/// The common part of every system (platform/process.cc).
[[noreturn]] void ExitProcess(int status, std::string_view message);

/// The system's own end, which ExitProcess calls after the hook: writes
/// `message` to standard output (file descriptor or handle 1) and ends the
/// process with `status`, running nothing else. Each system's adapter
/// defines it.
[[noreturn]] void RawExit(int status, std::string_view message);

/// Defined by the program's fatal stop (stop/fatal_stop.cc); a runtime ends
/// through it on a failure of its own: the stop's cleanup, the message
/// "Runtime error `code` at `module`:`place`." and the end with `code`.
[[noreturn]] void StopProgram(int code, uint16_t module, uint16_t place);

/// Standard output as the program writes its data to it (the report when
/// no path is given, a refusal, the help): an interface so that tests
/// capture it. The fatal-stop message goes through RawExit instead.
class StandardOutput {
 public:
  virtual ~StandardOutput() = default;
  /// Writes all of `data`: 0 or an error code.
  virtual int Write(std::string_view data) = 0;
};

/// The process's own standard output (file descriptor or handle 1).
StandardOutput& HostStandardOutput();

/// Writes a message to standard error (standard output is kept for the
/// fatal-stop message and the report).
void WriteStandardError(std::string_view message);

/// A function run once before the process ends by ExitProcess (the console
/// uses it to give the terminal back). Replaces an earlier hook.
void SetExitHook(void (*hook)());

}  // namespace duvor
