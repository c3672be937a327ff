/*
 * Stops the process: the registered cleanup runs first, then any handler, and last the exit with
 * the message.
 */
#include "platform/fatal_stop.h"

#include <cstdio>

#include "platform/process.h"

namespace duvor {
namespace {
FatalStopHandler g_handler = nullptr;
void (*g_cleanup)() = nullptr;
}  // namespace

std::string FatalStopMessage(int code, Site site) {
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\r\n", code,
                static_cast<unsigned>(site.module), static_cast<unsigned>(site.place));
  return text;
}

void RunFatalStopCleanup() {
  if (auto cleanup = g_cleanup) {
    // Cleared before the call, so a fatal stop inside the cleanup does not run it again.
    g_cleanup = nullptr;
    cleanup();
  }
}

void FatalStop(int code, Site site) {
  RunFatalStopCleanup();
  // A handler that throws leaves here, with the cleanup already done.
  if (g_handler != nullptr) g_handler(code, site);
  ExitProcess(code, FatalStopMessage(code, site));
}

void SetFatalStopCleanup(void (*cleanup)()) { g_cleanup = cleanup; }

void SetFatalStopHandler(FatalStopHandler handler) { g_handler = handler; }

}  // namespace duvor
