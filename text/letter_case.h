#pragma once
// The letter case of code page 437 text: a-z and A-Z are the only letters
// with two cases; every other byte (accented letters included) has one.

#include <string>
#include <string_view>

namespace duvor {

/// a-z become A-Z; every other byte stays as it is.
constexpr char UpperCaseLetter(char byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
}

/// The text with a-z mapped to A-Z and every other byte as it is.
inline std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperCaseLetter(c);
  return upper;
}

/// True when two texts differ at most in the letter case of a-z / A-Z.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace duvor
