// Times two commands in turn, run by run (A B A B ...), each as a whole
// process from fork to exit, and prints the median of A and B and of the
// per-pair ratios A/B. Pairs keep a comparison fair on a machine whose speed
// drifts. Prints figures; judges nothing.
//   paired_runs PAIRS -- COMMAND_A ARGS... -- COMMAND_B ARGS...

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

double RunOnce(char** argv) {
  const double start = Seconds();
  const pid_t pid = fork();
  if (pid == 0) {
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
  if (argc < 6 || std::strcmp(argv[2], "--") != 0) {
    std::fprintf(stderr, "usage: paired_runs PAIRS -- A ARGS... -- B ARGS...\n");
    return 2;
  }
  const int pairs = std::atoi(argv[1]);
  std::vector<char*> a, b;
  int i = 3;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) a.push_back(argv[i]);
  for (++i; i < argc; ++i) b.push_back(argv[i]);
  a.push_back(nullptr);
  b.push_back(nullptr);
  for (int warm = 0; warm < 20; ++warm) RunOnce(warm % 2 ? b.data() : a.data());
  std::vector<double> as, bs, ratios;
  for (int k = 0; k < pairs; ++k) {
    const double ta = RunOnce(a.data());
    const double tb = RunOnce(b.data());
    as.push_back(ta);
    bs.push_back(tb);
    ratios.push_back(ta / tb);
  }
  std::printf("%.0f %.0f %.3f\n", Median(as) * 1e6, Median(bs) * 1e6, Median(ratios));
  return 0;
}
