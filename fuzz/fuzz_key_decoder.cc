// The key decoder fed terminal bytes in chunks (each chunk's length in a
// byte before it), with the escape wait running out between some of them.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/key_decoder.h"

using namespace duvor;  // NOLINT: a fuzz target of one function

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KeyDecoder decoder;
  size_t keys = 0;
  bool after_zero = false;
  auto drain = [&] {
    while (decoder.HasKey()) {
      const Key key = decoder.TakeKey();
      // A scan code comes only right behind a 0 that begins a key.
      if (key.scan_code != after_zero) std::abort();
      after_zero = !key.scan_code && key.byte == 0;
      ++keys;
    }
  };
  size_t at = 0;
  while (at < size) {
    const size_t length = std::min<size_t>(data[at] & 0x3F, size - at - 1);
    const bool time_out = data[at] & 0x40;
    decoder.Feed(std::string_view(reinterpret_cast<const char*>(data) + at + 1, length));
    if (time_out && decoder.Incomplete()) decoder.Timeout();
    drain();
    at += 1 + length;
  }
  decoder.Timeout();
  drain();
  if (after_zero) std::abort();  // a 0 left without its scan code
  if (keys > 2 * size) std::abort();
  return 0;
}
