#pragma once
// Sysop mode: the menu on the terminal, and the commands behind its keys.

#include "app/program.h"
#include "files/files.h"

namespace duvor {

/// Runs the sysop's menu until Q and returns the exit status: 0, or
/// kNoTerminalStatus when the process has no terminal. On DOS the counting
/// image has none of this code: its RunSysopMode loads the image that has
/// it from the program's own file and gives it the process.
int RunSysopMode(Files& files, const Platform& platform);

}  // namespace duvor
