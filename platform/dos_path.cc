#include "platform/dos_path.h"

#include "platform/code_page_437.h"

namespace duvor {

std::string TranslateDosPath(std::string_view dos_path) {
  const size_t zero = dos_path.find('\0');
  if (zero != std::string_view::npos) dos_path = dos_path.substr(0, zero);
  std::string path = Cp437NameToUtf8(dos_path);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperCaseLetter(a[i]) != UpperCaseLetter(b[i])) return false;
  }
  return true;
}

}  // namespace duvor
