#include "app/program.h"

#include "platform/files.h"
#include "usage/counting_run.h"
#include "usage/door_name.h"

namespace duvor {

int RunProgram(const std::vector<std::string>& arguments, FileSystem& file_system, Clock& clock) {
  const std::vector<std::string> words = SplitWords(arguments);
  Files files(file_system);
  if (!words.empty()) return CountingRun(files, clock, words);
  // Sysop mode: the menu is not built yet.
  return 0;
}

}  // namespace duvor
