#pragma once
// The program's entry: chooses the mode by the words of the command line.

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/file_system.h"

namespace duvor {

/// Runs the program on the arguments behind the program's name and returns
/// the exit status. Words of a door's name start a counting run; no words
/// (no arguments, or only blanks) start sysop mode.
int RunProgram(const std::vector<std::string>& arguments, FileSystem& file_system, Clock& clock);

}  // namespace duvor
