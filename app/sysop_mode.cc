#include "app/sysop_mode.h"

#include <memory>

#include "commands/batch_text.h"
#include "commands/output_file.h"
#include "commands/quick_install.h"
#include "commands/reset_commands.h"
#include "console/console.h"
#include "console/main_menu.h"
#include "stop/fatal_stop.h"
#include "stop/places.h"
#include "usage/usage_file.h"

namespace duvor {
namespace {

class SysopActions : public MenuActions {
 public:
  SysopActions(Console& console, Files& files, Clock& clock, BatchDialect dialect)
      : console_(console), files_(files), clock_(clock), dialect_(dialect) {}

  bool ConfigurationExists() override { return files_.Exists(kConfigFileName); }

  void Run(char command) override {
    switch (command) {
      case 'V': QuickInstall(console_, files_, dialect_); break;
      case 'R': ResetAllDoors(console_, files_, clock_); break;
      case 'K': KillDoors(console_, files_); break;
      case 'S': ResetDoorByDoor(console_, files_, clock_); break;
      case 'D': DefineOutputFile(console_, files_); break;
    }
  }

 private:
  Console& console_;
  Files& files_;
  Clock& clock_;
  BatchDialect dialect_;
};

}  // namespace

int RunSysopMode(Files& files, const Platform& platform) {
  int terminal_error = 0;
  const std::unique_ptr<Terminal> terminal = platform.open_terminal(&terminal_error);
  if (terminal == nullptr && terminal_error != 0) FatalStop(terminal_error, places::kTerminalOpen);
  if (terminal == nullptr) {
    platform.write_error("duvor: sysop mode needs a terminal, and this process has none.\n");
    return kNoTerminalStatus;
  }
  Console console(*terminal);
  SysopActions actions(console, files, platform.clock, platform.batch_dialect);
  RunMainMenu(console, actions);
  return 0;
}

}  // namespace duvor
