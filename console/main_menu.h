#pragma once
// Sysop mode's main menu: the title, six one-letter commands, and a loop that
// runs the chosen command until Quit.

#include "console/console.h"

namespace duvor {

/// What the menu calls on. The commands write in the window of rows 3-25.
class MenuActions {
 public:
  virtual ~MenuActions() = default;
  /// True when the configuration file exists (asked anew on every pass).
  virtual bool ConfigurationExists() = 0;
  /// Runs command V, R, K, S or D.
  virtual void Run(char command) = 0;
};

/// Shows the title on row 1 and runs the menu until the sysop chooses Q.
void RunMainMenu(Console& console, MenuActions& actions);

}  // namespace duvor
