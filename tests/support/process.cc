#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace duvor::testing {
namespace {

// In the child: go to `dir`, wire the descriptors and start the program.
[[noreturn]] void ExecDuvor(const std::filesystem::path& dir,
                            const std::vector<std::string>& arguments, int output_fd,
                            const RunOptions& options = {}) {
  if (chdir(dir.c_str()) != 0) _exit(126);
  setsid();  // no controlling terminal, as when the host starts a door
  const int null_fd = open("/dev/null", O_RDWR);
  dup2(null_fd, 0);
  dup2(output_fd < 0 ? null_fd : output_fd, 1);
  if (options.file_size_limit >= 0) {
    const struct rlimit limit = {static_cast<rlim_t>(options.file_size_limit),
                                 static_cast<rlim_t>(options.file_size_limit)};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (options.close_all_standard) {
    close(0);
    close(2);
  }
  if (options.close_standard_output || options.close_all_standard) close(1);
  if (null_fd > 2) close(null_fd);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(DUVOR_EXECUTABLE));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execv(DUVOR_EXECUTABLE, argv.data());
  _exit(127);
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "duvor-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests make files read-only; give the owner write access back so that
  // removal works for users other than root.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    if (!it->is_symlink()) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

ProcessResult RunDuvor(const std::filesystem::path& dir, const std::vector<std::string>& arguments,
                       const RunOptions& options) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    ExecDuvor(dir, arguments, pipe_fds[1], options);
  }
  close(pipe_fds[1]);
  if (options.broken_pipe) close(pipe_fds[0]);
  ProcessResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (bool open = !options.broken_pipe; open;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    struct pollfd wait = {pipe_fds[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) == 0) {
      kill(pid, SIGKILL);
      break;
    }
    char buffer[4096];
    const ssize_t got = read(pipe_fds[0], buffer, sizeof buffer);
    if (got > 0) {
      result.output.append(buffer, static_cast<size_t>(got));
    } else {
      open = false;
    }
  }
  if (!options.broken_pipe) close(pipe_fds[0]);
  result.status = WaitFor(pid);
  return result;
}

int StartDuvor(const std::filesystem::path& dir, const std::vector<std::string>& arguments) {
  const pid_t pid = fork();
  if (pid == 0) ExecDuvor(dir, arguments, -1);
  return pid;
}

int WaitFor(int pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::string HolderMachine() {
  // As the program names this machine in a lock it holds: the host's name,
  // the second of its boot and the process namespace.
  struct utsname names;
  uname(&names);
  struct timespec now = {};
  struct timespec since_boot = {};
  clock_gettime(CLOCK_REALTIME, &now);
  clock_gettime(CLOCK_BOOTTIME, &since_boot);
  struct stat space;
  const std::string ns =
      stat("/proc/self/ns/pid", &space) == 0 ? std::to_string(space.st_ino) : std::string("-");
  return std::string(names.nodename) + "/" + std::to_string(now.tv_sec - since_boot.tv_sec) + "/" +
         ns;
}

int EndedProcessId() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return static_cast<int>(child);
}

}  // namespace duvor::testing
