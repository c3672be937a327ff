#pragma once
// Code page 437 names to UTF-16 and back, for the Win32 adapters.

#include <string>
#include <string_view>

namespace duvor {

/// A code page 437 path as a wide string; it ends at a zero byte.
std::wstring WidePath(std::string_view cp437);

/// A wide string in code page 437; '?' for what has no form there.
std::string Cp437OfWide(std::wstring_view wide);

}  // namespace duvor
