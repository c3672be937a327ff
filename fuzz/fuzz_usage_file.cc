// A usage file loaded, counted and reported. The input is a door name (its
// length in the first byte) and then the usage file's bytes.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/files.h"
#include "platform/error_codes.h"
#include "tests/support/fake_terminal.h"
#include "tests/support/fatal_stop_catcher.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/memory_lock_port.h"
#include "usage/counting_run.h"
#include "usage/door_name.h"
#include "usage/usage_file.h"

using namespace duvor;  // NOLINT: a fuzz target of one function
namespace testing = duvor::testing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t name_length = std::min<size_t>(static_cast<uint8_t>(input[0]), size - 1);
  const std::string name = input.substr(1, name_length);
  const std::string usage = input.substr(1 + name_length);

  testing::MemoryFileSystem fs;

  testing::MemoryLockPort lock;
  fs.files[kConfigFileName].content = "R\r\n";
  fs.files[kUsageFileName].content = usage;
  Files files(fs, lock, fs);
  testing::FixedClock clock;
  const std::vector<std::string> words = SplitWords({name});
  if (words.empty()) return 0;

  testing::FatalStopCatcher catcher;
  int status = -1;
  try {
    status = CountingRun(files, clock, words);
  } catch (const testing::FatalStopped& stop) {
    // Only a partial record may stop a counting run here, and nothing changed.
    if (stop.code != error_code::kDiskRead || usage.size() % kRecordSize == 0) std::abort();
    if (fs.files[kUsageFileName].content != usage) std::abort();
    return 0;
  }
  const std::string& after = fs.files[kUsageFileName].content;
  const size_t records = after.size() / kRecordSize;
  if (status == kTableFullStatus) {
    if (after != usage || usage.size() < kMostDoors * kRecordSize) std::abort();
    return 0;
  }
  if (status != 0) std::abort();
  // One record changed or one appended, nothing else.
  if (after.size() != usage.size() && after.size() != usage.size() + kRecordSize) std::abort();
  size_t changed = 0;
  for (size_t at = 0; at < usage.size(); at += kRecordSize)
    changed += after.compare(at, kRecordSize, usage, at, kRecordSize) != 0;
  if (changed + (after.size() - usage.size()) / kRecordSize > 1) std::abort();
  if (fs.files["R"].content.size() != 264 + 92 * records) std::abort();
  return 0;
}
