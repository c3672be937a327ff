#pragma once
// The command interpreters that run the doors' batch files.

namespace duvor {

/// The command interpreter that runs the doors' batch files: what a batch
/// line may hold differs between them.
enum class BatchDialect {
  kDos,         // DOS's COMMAND.COM (also for a DOS host tree managed from Linux)
  kWindowsCmd,  // Windows' cmd.exe
};

}  // namespace duvor
