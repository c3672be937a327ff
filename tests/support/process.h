#pragma once
// Runs the built program as a whole process in a temporary directory.

#include <filesystem>
#include <string>
#include <vector>

namespace duvor::testing {

/// A fresh directory under the system's temporary directory, removed with
/// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& content);

struct ProcessResult {
  int status = -1;     // exit status, or 128 + signal number
  std::string output;  // standard output
};

/// How the host starts the program, for the runs that need something odd.
struct RunOptions {
  bool close_standard_output = false;  // started with `>&-`
  bool close_all_standard = false;     // started with `<&- >&- 2>&-`
  bool broken_pipe = false;            // standard output a pipe nobody reads
  long file_size_limit = -1;           // `ulimit -f`, in bytes
};

/// Runs the duvor executable in `dir` with `arguments`, standard input from
/// /dev/null, and waits for it. A run that takes longer than 20 seconds (a
/// stalled node) is killed: status 137.
ProcessResult RunDuvor(const std::filesystem::path& dir, const std::vector<std::string>& arguments,
                       const RunOptions& options = {});

/// Starts it without waiting; returns the process id. Its output is discarded.
int StartDuvor(const std::filesystem::path& dir, const std::vector<std::string>& arguments);

/// Waits for a process started by StartDuvor; returns its status as above.
int WaitFor(int pid);

/// This machine and its boot, as the program names them in a lock it holds.
std::string HolderMachine();

/// The id of a process that has ended (a child started and waited for).
int EndedProcessId();

}  // namespace duvor::testing
