#pragma once
// The program's main path, for the program's main and for test builds'
// mains that prepare something first.

namespace duvor {

/// Prepares the process and runs the program on its command line and the
/// host's platform; returns the exit status.
int RunMain(int argc, char** argv);

}  // namespace duvor
