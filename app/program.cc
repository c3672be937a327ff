#include "app/program.h"

#include "console/console.h"
#include "console/main_menu.h"
#include "platform/files.h"
#include "usage/counting_run.h"
#include "usage/door_name.h"
#include "usage/usage_file.h"

namespace duvor {
namespace {

class SysopActions : public MenuActions {
 public:
  explicit SysopActions(Files& files) : files_(files) {}
  bool ConfigurationExists() override { return files_.Exists(kConfigFileName); }
  void Run(char) override {}  // the maintenance commands are not built yet

 private:
  Files& files_;
};

}  // namespace

int RunProgram(const std::vector<std::string>& arguments, const Platform& platform) {
  const std::vector<std::string> words = SplitWords(arguments);
  Files files(platform.file_system);
  if (!words.empty()) return CountingRun(files, platform.clock, words);

  const std::unique_ptr<Terminal> terminal = platform.open_terminal();
  if (terminal == nullptr) {
    platform.write_error("duvor: sysop mode needs a terminal, and this process has none.\n");
    return kNoTerminalStatus;
  }
  Console console(*terminal);
  SysopActions actions(files);
  RunMainMenu(console, actions);
  return 0;
}

}  // namespace duvor
