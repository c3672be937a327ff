#include "stop/fatal_stop.h"

#include <algorithm>
#include <string_view>

#include "platform/process.h"
#include "text/text.h"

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

// "Runtime error %03d at %04X:%04X.\r\n", made in the buffer: nothing from
// the heap, and on DOS no formatter's code.
StopMessage::StopMessage(int code, Place place) {
  constexpr std::string_view kStart = "Runtime error ";
  char* at = std::copy(kStart.begin(), kStart.end(), text_);
  at = PutSignedDecimal(at, code, 3);
  at = std::copy_n(" at ", 4, at);
  at = PutHex4(at, place.module);
  *at++ = ':';
  at = PutHex4(at, place.place);
  at = std::copy_n(".\r\n", 3, at);
  size_ = static_cast<size_t>(at - text_);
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
