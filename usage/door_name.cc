#include "usage/door_name.h"

#include "text/letter_case.h"
#include "usage/door_record.h"

namespace duvor {

std::vector<std::string> SplitWords(const std::vector<std::string>& arguments) {
  std::vector<std::string> words;
  for (const std::string& argument : arguments) {
    std::string word;
    for (const char c : argument) {
      if (static_cast<unsigned char>(c) <= 0x20) {
        if (!word.empty()) words.push_back(std::move(word));
        word.clear();
      } else {
        word += c;
      }
    }
    if (!word.empty()) words.push_back(std::move(word));
  }
  return words;
}

std::string BuildDoorName(const std::vector<std::string>& words) {
  // Each word with the space before it, cut where the join reaches 255 bytes.
  std::string joined;
  for (const std::string& word : words) {
    if (joined.size() == kTextMax) break;
    joined += ' ';
    joined.append(CutTo(word, kTextMax - joined.size()));
  }
  return joined.empty() ? std::string() : joined.substr(1);
}

bool NameMatches(std::string_view door_name, std::string_view stored_name) {
  return EqualIgnoringCase(CutTo(door_name, kNameMax), stored_name);
}

// A door started for the first time is compared with every record: the
// lengths first, then the bytes, with letter case set aside only where two
// bytes differ.
size_t FindDoor(std::span<const DoorRecord> records, std::string_view door_name) {
  const std::string_view name = CutTo(door_name, kNameMax);
  const size_t size = name.size();
  for (size_t i = 0; i < records.size(); ++i) {
    const std::string_view stored = records[i].Name();
    if (stored.size() != size) continue;
    size_t at = 0;
    while (at < size &&
           (name[at] == stored[at] || UpperCaseLetter(name[at]) == UpperCaseLetter(stored[at]))) {
      ++at;
    }
    if (at == size) return i;
  }
  return records.size();
}
}  // namespace duvor
