#pragma once
// Texts: byte strings in code page 437 with a maximum length. Storing a longer
// value keeps its first bytes up to the maximum.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace duvor {

inline constexpr size_t kTextMax = 255;

/// `text` cut to at most `max` bytes.
inline std::string_view CutTo(std::string_view text, size_t max) {
  return text.substr(0, max);
}

/// A text of at most Max bytes that cuts on every store.
template <size_t Max = kTextMax>
class Text {
 public:
  Text() = default;
  Text(std::string_view value) : bytes_(CutTo(value, Max)) {}  // NOLINT: a text converts

  Text& Append(std::string_view more) {
    bytes_.append(CutTo(more, Max - bytes_.size()));
    return *this;
  }
  const std::string& bytes() const { return bytes_; }
  std::string_view view() const { return bytes_; }
  size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  friend bool operator==(const Text&, const Text&) = default;

 private:
  std::string bytes_;
};

/// The parts one after the other. Out of line: on DOS, where all code shares
/// one 64 KB segment, a chain of + costs a temporary string per part.
std::string Join(std::initializer_list<std::string_view> parts);

}  // namespace duvor
