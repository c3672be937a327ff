#pragma once
// The program's entry: chooses the mode by the words of the command line.

#include <memory>
#include <string>
#include <vector>

#include "files/files.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/host.h"
#include "platform/lock_port.h"
#include "platform/process.h"
#include "platform/terminal.h"

namespace duvor {

/// Exit status when sysop mode finds no terminal to run on.
inline constexpr int kNoTerminalStatus = 1;

/// What the program runs on.
struct Platform {
  FileSystem& file_system;
  LockPort& lock_port;
  StandardOutput& standard_output;
  Clock& clock;
  /// Takes the terminal for sysop mode; nullptr when that fails, with
  /// *error_code 0 when there is no terminal, else the failure's code.
  std::unique_ptr<Terminal> (*open_terminal)(int* error_code);
  /// Writes a message for the user that must not go to standard output.
  void (*write_error)(std::string_view message);
  /// The command interpreter of the doors' batch files.
  BatchDialect batch_dialect;
};

/// Runs the program on the arguments behind the program's name and returns
/// the exit status. "/?", "--help" or "--version" alone writes the usage
/// text and the version to standard output and touches no file. Other words
/// are a door's name and start a counting run, which never touches the
/// terminal; no words (no arguments, or only blanks) start sysop mode.
int RunProgram(const std::vector<std::string>& arguments, const Platform& platform);

}  // namespace duvor
