#pragma once
// Texts: byte strings in code page 437 with a maximum length; a longer value
// keeps its first bytes up to the maximum.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace duvor {

inline constexpr size_t kTextMax = 255;

/// `text` cut to at most `max` bytes.
inline std::string_view CutTo(std::string_view text, size_t max) { return text.substr(0, max); }

/// The parts one after the other. Out of line: on DOS, where all code shares
/// one 64 KB segment, a chain of + costs a temporary string per part.
std::string Join(std::initializer_list<std::string_view> parts);

/// The decimal digits of `value` at `at`, at least `digits` of them (zeros
/// before), as printf's %0Nu writes them; returns their end.
char* PutDecimal(char* at, uint32_t value, size_t digits = 1);
/// `value` as printf's %0Nd writes it: a minus sign first when negative, in
/// `width` bytes at least.
char* PutSignedDecimal(char* at, int32_t value, size_t width = 1);
/// `value` as four upper-case hexadecimal digits (printf's %04X); returns
/// their end.
char* PutHex4(char* at, uint16_t value);

}  // namespace duvor
