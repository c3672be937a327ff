#pragma once
// Texts: byte strings in code page 437 with a maximum length; a longer value
// keeps its first bytes up to the maximum.

#include <cstddef>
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

}  // namespace duvor
