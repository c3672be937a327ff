#include "console/main_menu.h"

#include <string_view>

#include "text/letter_case.h"

namespace duvor {
namespace {

constexpr std::string_view kTitle = "Zozodurezov - Revurididadizedudi v1.0";
constexpr std::string_view kCommands = "DKQRSV";

// Reads keys until one is a command letter (either case); scan codes of keys
// without a character never count.
char ReadChoice(Console& console) {
  for (;;) {
    const uint8_t key = console.ReadKey();
    if (console.LastKeyWasScanCode() || key == 0) continue;
    const char letter = UpperCaseLetter(key);
    if (kCommands.find(letter) != std::string_view::npos) return letter;
  }
}

}  // namespace

void RunMainMenu(Console& console, MenuActions& actions) {
  console.ClearWindow();  // the window is the whole screen here
  console.Write(kTitle);
  console.LineBreak();
  console.SetWindow(1, 3, 80, 25);
  for (;;) {
    console.ClearWindow();
    console.ColourPrintLine("`2<`0V`2>`0ery very very quick install");
    console.ColourPrintLine("`2<`0R`2>`0eset All Doors");
    console.ColourPrintLine("`2<`0K`2>`0ill a door");
    console.ColourPrintLine("`2<`0S`2>`0pecific reset");
    console.ColourPrintLine(actions.ConfigurationExists()
                                ? "`2<`0D`2>`0efine output file"
                                : "`2<`0D`2>`0efine output file `4<-- Do this now!");
    console.ColourPrintLine("`2<`0Q`2>`0uit");
    console.ColourPrint("`9Your choice`1:`7 ");
    const char choice = ReadChoice(console);
    console.Write(std::string_view(&choice, 1));
    console.LineBreak();
    if (choice == 'Q') return;
    actions.Run(choice);
  }
}

}  // namespace duvor
