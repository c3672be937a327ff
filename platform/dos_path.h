#pragma once
// DOS paths on a host file system: the pure part of the translation.

#include <string>
#include <string_view>

namespace duvor {

/// The host form of a DOS path: it ends at a zero byte, `\` becomes `/`, and
/// bytes 0x80-0xFF (code page 437) become UTF-8. A drive letter such as `C:`
/// stays an ordinary first component.
std::string TranslateDosPath(std::string_view dos_path);

}  // namespace duvor
