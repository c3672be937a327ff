// Times two commands in turn, run by run (A B B A A B ...), each as a whole
// process from fork to exit, and prints the median of A and B and of the
// per-pair ratios A/B. Pairs keep a comparison fair on a machine whose speed
// drifts. With -C, each command runs in a directory of its own (a copy of
// the same files), so that what one leaves does not change what the other
// finds. Prints figures; judges nothing.
//   paired_runs PAIRS [-C DIR_A DIR_B] -- COMMAND_A ARGS... -- COMMAND_B ARGS...

#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

double Seconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double RunOnce(char** argv, const char* directory) {
  const double start = Seconds();
  const pid_t pid = fork();
  if (pid == 0) {
    if (directory != nullptr && chdir(directory) != 0) _exit(126);
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 1);
    execv(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double took = Seconds() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "paired_runs: %s ended with status %d\n", argv[0], status);
    std::exit(1);
  }
  return took;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* directory_a = nullptr;
  const char* directory_b = nullptr;
  int i = 2;
  if (argc > 4 && std::strcmp(argv[2], "-C") == 0) {
    directory_a = argv[3];
    directory_b = argv[4];
    i = 5;
  }
  if (argc < i + 4 || std::strcmp(argv[i], "--") != 0) {
    std::fprintf(stderr, "usage: paired_runs PAIRS [-C DIR_A DIR_B] -- A ARGS... -- B ARGS...\n");
    return 2;
  }
  const int pairs = std::atoi(argv[1]);
  std::vector<char*> a, b;
  ++i;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) a.push_back(argv[i]);
  for (++i; i < argc; ++i) b.push_back(argv[i]);
  a.push_back(nullptr);
  b.push_back(nullptr);
  for (int warm = 0; warm < 20; ++warm) {
    if (warm % 2)
      RunOnce(b.data(), directory_b);
    else
      RunOnce(a.data(), directory_a);
  }
  std::vector<double> as, bs, ratios;
  for (int k = 0; k < pairs; ++k) {
    // A B, then B A: neither command always runs first.
    double ta, tb;
    if (k % 2 == 0) {
      ta = RunOnce(a.data(), directory_a);
      tb = RunOnce(b.data(), directory_b);
    } else {
      tb = RunOnce(b.data(), directory_b);
      ta = RunOnce(a.data(), directory_a);
    }
    as.push_back(ta);
    bs.push_back(tb);
    ratios.push_back(ta / tb);
  }
  std::printf("%.0f %.0f %.3f\n", Median(as) * 1e6, Median(bs) * 1e6, Median(ratios));
  return 0;
}
