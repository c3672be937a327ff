#pragma once
// The parts of a host path, as the POSIX adapters split it.

#include <string>

namespace duvor::posix {

/// The directory of `path`: "." when it has none, "/" for one at the root.
inline std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

/// The last part of `path`.
inline std::string BaseOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace duvor::posix
