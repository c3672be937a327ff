#include "text/letter_case.h"

namespace duvor {

// The lengths first, then the bytes, with letter case looked at only where
// two bytes differ: a door's name is compared with every record.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && UpperCaseLetter(a[i]) != UpperCaseLetter(b[i])) return false;
  }
  return true;
}

}  // namespace duvor
