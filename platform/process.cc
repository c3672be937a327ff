// The part of the process that is the same on every system: the exit hook,
// run once on the way out.

#include "platform/process.h"

namespace duvor {
namespace {
void (*g_exit_hook)() = nullptr;
}  // namespace

void SetExitHook(void (*hook)()) { g_exit_hook = hook; }

void ExitProcess(int status, std::string_view message) {
  if (auto hook = g_exit_hook) {
    g_exit_hook = nullptr;
    hook();
  }
  RawExit(status, message);
}

}  // namespace duvor
