// A batch file's text carried over behind the two new lines: the result is
// the two lines and then the input up to its first Ctrl-Z with nothing of it
// lost; only line ends are completed (an LF behind a lone CR, a CR LF behind
// a last line), and nothing from the Ctrl-Z on is kept.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "commands/batch_text.h"

using namespace duvor;  // NOLINT: a fuzz target of one function

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string text = input.substr(0, input.find('\x1A'));
  const std::string lines = InstallLines("C:\\BBS", "C:\\BBS\\DUVOR.EXE", "Door");
  const std::string copy = CopyTextLines(input);
  const std::string output = lines + copy;
  if (output.compare(0, lines.size(), lines) != 0) std::abort();
  // Every line of the copy ends as DOS ends it, and its text has no end mark.
  if (copy.find('\x1A') != std::string::npos) std::abort();
  for (size_t i = 0; i < copy.size(); ++i) {
    if (copy[i] == '\r' && (i + 1 == copy.size() || copy[i + 1] != '\n')) std::abort();
  }
  // Walk text and output together: every byte of the text is there in
  // order, and every byte added is an LF after a CR.
  size_t in = 0, out = lines.size();
  while (in < text.size()) {
    if (out >= output.size()) std::abort();
    if (output[out] == text[in]) {
      ++in;
      ++out;
      continue;
    }
    if (output[out] != '\n' || output[out - 1] != '\r') std::abort();
    ++out;
  }
  // Behind the text only the end of its last line.
  const std::string rest = output.substr(out);
  const char last = text.empty() ? '\n' : text.back();
  if (rest != (last == '\n' ? "" : last == '\r' ? "\n" : "\r\n")) std::abort();
  return 0;
}
