/*
 * Compares lengths first, then bytes through UpperCaseLetter, stopping at the first pair that
 * differs.
 */
#include "text/letter_case.h"

namespace duvor {

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperCaseLetter(a[i]) != UpperCaseLetter(b[i])) return false;
  }
  return true;
}

}  // namespace duvor
