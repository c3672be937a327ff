#pragma once
// Code page 437, the character set of every text the program handles, and its
// mapping to Unicode for the host file system and the terminal.

#include <string>
#include <string_view>

namespace duvor {

/// The Unicode code point of a code page 437 byte as the PC screen shows it:
/// 0x01-0x1F and 0x7F are their glyphs (smileys, arrows, house), 0x00 a space.
char32_t Cp437ToUnicode(unsigned char byte);

/// Appends the UTF-8 form of a code point.
void AppendUtf8(char32_t code_point, std::string& out);

/// The code page 437 byte of a code point, or -1 when it has none. Code points
/// below 0x80 map to themselves; the glyphs of the control bytes (smileys,
/// arrows) count as having no form, so that a name never gains a control byte.
int UnicodeToCp437(char32_t code_point);

/// A host file name from a code page 437 name: bytes 0x80-0xFF become UTF-8,
/// every other byte stays.
std::string Cp437NameToUtf8(std::string_view name);

/// A code page 437 name from a host (UTF-8) name; a character without a code
/// page 437 form, or a byte that is not valid UTF-8, becomes '?'.
std::string Utf8NameToCp437(std::string_view name);

}  // namespace duvor
