#include "stop/fatal_stop.h"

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

char* PutText(char* out, std::string_view text) {
  for (const char c : text) *out++ = c;
  return out;
}

char* PutHex(char* out, unsigned value) {
  for (int i = 3; i >= 0; --i, value >>= 4) out[i] = "0123456789ABCDEF"[value & 15];
  return out + 4;
}

// The code as printf's "%03d" writes it: at least three characters, a minus
// sign among them.
char* PutCode(char* out, int code) {
  auto magnitude = static_cast<unsigned>(code);
  if (code < 0) {
    *out++ = '-';
    magnitude = 0u - magnitude;
  }
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  for (int width = count + (code < 0 ? 1 : 0); width < 3; ++width) *out++ = '0';
  while (count > 0) *out++ = digits[--count];
  return out;
}

// The stop itself: the cleanup, the message, the end.
[[noreturn]] void End(int code, Place place) {
  RunCleanup();
  const StopMessage message(code, place);
  ExitProcess(code, message.text());
}
}  // namespace

StopMessage::StopMessage(int code, Place place) {
  char* out = PutText(text_, "Runtime error ");
  out = PutCode(out, code);
  out = PutText(out, " at ");
  out = PutHex(out, place.module);
  *out++ = ':';
  out = PutHex(out, place.place);
  out = PutText(out, ".\r\n");
  size_ = static_cast<size_t>(out - text_);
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
