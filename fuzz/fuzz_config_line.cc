// The configuration file's first line, and the report file name and host path
// made from it.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/dos_path.h"
#include "usage/report.h"
#include "usage/usage_file.h"

using namespace duvor;  // NOLINT: a fuzz target of one function

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  const std::string line = FirstLine(content);
  if (line.size() > 255 || content.compare(0, line.size(), line) != 0) std::abort();
  if (line.find_first_of("\r\x1A") != std::string::npos) std::abort();
  if (line.size() < 255 && line.size() < content.size() && content[line.size()] != '\r' &&
      content[line.size()] != '\x1A') {
    std::abort();  // the line ended early
  }
  const std::string name = ReportFileName(line);
  if (name.size() > 79 || name.find('\0') != std::string::npos) std::abort();
  const std::string host = TranslateDosPath(name);
  if (host.find('\\') != std::string::npos || host.find('\0') != std::string::npos) std::abort();
  return 0;
}
