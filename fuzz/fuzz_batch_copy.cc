// A batch file's text carried over behind the two new lines: the result is
// the two lines and then the input with nothing lost; only line ends are
// completed (an LF behind a lone CR, a CR LF behind a last line).

#include <cstdint>
#include <cstdlib>
#include <string>

#include "commands/batch_text.h"

using namespace duvor;  // NOLINT: a fuzz target of one function

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string lines = InstallLines("C:\\BBS", "C:\\BBS\\DUVOR.EXE", "Door");
  const std::string output = lines + CopyTextLines(input);
  if (output.compare(0, lines.size(), lines) != 0) std::abort();
  // Walk input and output together: every input byte is there in order, and
  // every byte added is an LF after a CR or the final CR LF of the text.
  size_t in = 0, out = lines.size();
  const size_t text_end = input.find('\x1A');
  while (in < input.size()) {
    if (out >= output.size()) std::abort();
    if (output[out] == input[in]) {
      ++in;
      ++out;
      continue;
    }
    const bool added_lf = output[out] == '\n' && output[out - 1] == '\r';
    const bool added_end = in == text_end && output.compare(out, 2, "\r\n") == 0;
    if (!added_lf && !added_end) std::abort();
    out += added_end ? 2 : 1;
  }
  const std::string rest = output.substr(out);
  if (!rest.empty() && rest != "\n" && rest != "\r\n") std::abort();
  return 0;
}
