// The DOS test runner: runs every registered test, writes each failure and
// then the closing line "N passed, M failed" to standard output and to the
// file named by its first argument, and ends with status 1 when one failed.
// Standard output also gets each test's name before it runs and the heap's
// figures after it.

#include <cstdio>
#include <cstring>
#include <string>

#include "gtest/gtest.h"
#include "platform/dos/dos_call.h"
#include "platform/dos/dos_file_system.h"
#include "platform/dos/runtime.h"

namespace testing {
namespace internal {
namespace {
TestInfo* g_first = nullptr;
TestInfo* g_last = nullptr;
bool g_failed = false;
bool g_stack_failed = false;
bool g_skipped = false;
const TestInfo* g_running = nullptr;
ScopedTrace* g_trace = nullptr;  // the innermost
std::string g_log;

// Straight through DOS, not through the file system of the program: a test
// program that does not test that one then has no room taken by it.
void Say(std::string_view text) { duvor::dos::WriteHandle(1, text); }

void WriteResult(const char* path, std::string_view text) {
  duvor::dos::Registers r;
  r.ax = 0x3C00;
  r.dx = duvor::dos::Offset(path);
  if (!duvor::dos::Int21(r)) return;
  const uint16_t handle = r.ax;
  duvor::dos::WriteHandle(handle, text);
  r = {};
  r.ax = 0x3E00;
  r.bx = handle;
  duvor::dos::Int21(r);
}
}  // namespace

ScopedTrace::ScopedTrace(const char* file, int line, std::string_view message) : outer(g_trace) {
  char number[8];
  std::snprintf(number, sizeof number, "%d", line);
  place = std::string(file) + ":" + number + ": " + std::string(message);
  g_trace = this;
}

ScopedTrace::~ScopedTrace() { g_trace = outer; }

bool Register(TestInfo* info) {
  (g_last == nullptr ? g_first : g_last->next) = info;
  g_last = info;
  return true;
}

void Fail(const char* file, int line, const char* expression, const std::string& values) {
  g_failed = true;
  char number[8];
  std::snprintf(number, sizeof number, "%d", line);
  g_log += std::string("  ") + file + ":" + number + ": " + expression + " (" + values + ")\r\n";
  for (const ScopedTrace* trace = g_trace; trace != nullptr; trace = trace->outer) {
    g_log += "    in " + trace->place + "\r\n";
  }
}

void Note(const std::string& text) {
  if (!g_log.empty() && g_log.back() == '\n') g_log.resize(g_log.size() - 2);
  g_log += " " + text + "\r\n";
}

// The line goes in at once, so that the reason given with << follows it.
void Skip() {
  g_skipped = true;
  g_log += std::string("skipped ") + g_running->suite + "." + g_running->name + "\r\n";
}

}  // namespace internal

int RunAllTests(const char* result_path) {
  using namespace internal;
  int passed = 0;
  int failed = 0;
  int skipped = 0;
  for (TestInfo* info = g_first; info != nullptr; info = info->next) {
    g_failed = false;
    g_skipped = false;
    g_running = info;
    g_trace = nullptr;
    // The name goes out first: a test that stops the program is named.
    Say(std::string(info->suite) + "." + info->name + "\r\n");
    Test* test = info->make();
    test->SetUp();
    test->TestBody();
    test->TearDown();
    delete test;
    // The heap after the test, for a program that runs out of it later:
    // what a test leaves in use (a jump out of a part keeps what it held);
    // and the stack's depth so far, which must stay inside its reserve.
    const duvor::dos::HeapFigures heap = duvor::dos::HeapUse();
    char figures[100];
    std::snprintf(figures, sizeof figures,
                  "  heap: %u in use, %u at most, of %u; stack: %u at most, of %u\r\n",
                  static_cast<unsigned>(heap.in_use), static_cast<unsigned>(heap.peak),
                  static_cast<unsigned>(heap.size), static_cast<unsigned>(heap.stack_peak),
                  static_cast<unsigned>(heap.stack_reserve));
    Say(figures);
    // The depth is the most since the start: the test that first took it
    // too far fails.
    if (heap.stack_peak + 64 > heap.stack_reserve && !g_stack_failed) {
      g_stack_failed = true;
      Fail(__FILE__, __LINE__, "the stack stays 64 bytes inside its reserve",
           std::string(figures + 2, std::strlen(figures) - 4));
    }
    if (g_failed) {
      ++failed;
      g_log += std::string("FAILED ") + info->suite + "." + info->name + "\r\n";
    } else if (g_skipped) {
      ++skipped;
    } else {
      ++passed;
    }
  }
  char closing[60];
  if (skipped != 0) {
    std::snprintf(closing, sizeof closing, "%d skipped\r\n", skipped);
    g_log += closing;
  }
  std::snprintf(closing, sizeof closing, "%d passed, %d failed\r\n", passed, failed);
  g_log += closing;
  Say(g_log);
  if (result_path != nullptr) WriteResult(result_path, g_log);
  return failed == 0 ? 0 : 1;
}

}  // namespace testing

int main(int argc, char** argv) {
  // Each test's stack depth is read from the reserve's paint.
  duvor::dos::PaintStack();
  return testing::RunAllTests(argc > 1 ? argv[1] : nullptr);
}
