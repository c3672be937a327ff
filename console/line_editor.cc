#include "console/line_editor.h"

namespace duvor {

std::string EditLine(Console& console, std::string_view initial, size_t min_length,
                     size_t max_length) {
  std::string pending(initial);  // the default and added spaces, not yet taken
  std::string result;
  for (;;) {
    char ch;
    if (!pending.empty()) {
      ch = pending.front();
      pending.erase(0, 1);
    } else {
      ch = static_cast<char>(console.ReadKey());
    }
    if (ch != 8 && ch != 10 && ch != 13 && result.size() < max_length) {
      console.Write(std::string_view(&ch, 1));
      result += ch;
    } else if (ch == 8 && !result.empty()) {
      console.Write("\b \b");
      result.pop_back();
    } else if (ch == 10) {
      pending.append(5, ' ');
    }
    if (ch == 13 && result.size() >= min_length) return result;
  }
}

}  // namespace duvor
