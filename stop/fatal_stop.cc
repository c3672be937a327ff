#include "stop/fatal_stop.h"

#include <algorithm>
#include <cstdio>

#include "platform/process.h"

namespace duvor {
namespace {
FatalStopHandler g_handler = nullptr;
void (*g_cleanup)() = nullptr;

void RunCleanup() {
  if (auto cleanup = g_cleanup) {
    g_cleanup = nullptr;
    cleanup();
  }
}

// The stop itself: the cleanup, the message, the end.
[[noreturn]] void End(int code, Place place) {
  RunCleanup();
  const StopMessage message(code, place);
  ExitProcess(code, message.text());
}
}  // namespace

// snprintf writes into the buffer and takes nothing from the heap, on DOS
// too (the runtime's own).
StopMessage::StopMessage(int code, Place place) {
  const int length =
      std::snprintf(text_, sizeof text_, "Runtime error %03d at %04X:%04X.\r\n", code,
                    static_cast<unsigned>(place.module), static_cast<unsigned>(place.place));
  size_ = length < 0 ? 0 : std::min(static_cast<size_t>(length), sizeof text_ - 1);
}

void FatalStop(int code, Place place) {
  // The lock of the nodes goes first, also when a test takes the stop over.
  RunCleanup();
  if (g_handler != nullptr) g_handler(code, place);
  End(code, place);
}

// The contract of platform/process.h: a runtime's failure of its own. A
// failure in the cleanup comes back here with the cleanup gone.
void StopProgram(int code, uint16_t module, uint16_t place) { End(code, Place{module, place}); }

void SetFatalStopCleanup(void (*cleanup)()) { g_cleanup = cleanup; }

void SetFatalStopHandler(FatalStopHandler handler) { g_handler = handler; }

}  // namespace duvor
