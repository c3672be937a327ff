/*
 * Cuts, converts and then re-slashes a DOS path.
 */
#include "platform/dos_path.h"

#include "text/code_page_437.h"

namespace duvor {

std::string TranslateDosPath(std::string_view dos_path) {
  const size_t zero = dos_path.find('\0');
  if (zero != std::string_view::npos) dos_path = dos_path.substr(0, zero);
  std::string path = Cp437NameToUtf8(dos_path);
  // Bytewise replacement works after the conversion because multi-byte UTF-8 sequences never
  // contain 0x5C.
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

}  // namespace duvor
