#include "usage/door_name.h"

#include <algorithm>

#include "platform/command_line.h"
#include "text/letter_case.h"
#include "usage/door_record.h"

namespace duvor {

std::vector<std::string> SplitWords(const std::vector<std::string>& arguments) {
  // Into one table: no table of each argument's words, no second copy.
  std::vector<std::string> words;
  words.reserve(arguments.size());
  for (const std::string& argument : arguments) AppendDosCommandWords(argument, words);
  return words;
}

std::string BuildDoorName(const std::vector<std::string>& words) {
  // Each word with the space before it, cut where the join reaches 255
  // bytes; joined in place, then made a string once.
  char joined[kTextMax];
  size_t size = 0;
  for (const std::string& word : words) {
    if (size == kTextMax) break;
    joined[size++] = ' ';
    const std::string_view part = CutTo(word, kTextMax - size);
    std::copy(part.begin(), part.end(), joined + size);
    size += part.size();
  }
  return size == 0 ? std::string() : std::string(joined + 1, size - 1);
}

bool NameMatches(std::string_view door_name, std::string_view stored_name) {
  return EqualIgnoringCase(CutTo(door_name, kNameMax), stored_name);
}

size_t FindDoor(std::span<const DoorRecord> records, std::string_view door_name) {
  const std::string_view name = CutTo(door_name, kNameMax);
  if (name.empty()) {
    for (size_t i = 0; i < records.size(); ++i) {
      if (records[i].Name().empty()) return i;
    }
    return records.size();
  }
  // The length and the last byte first: one board's names often share
  // their start ("DOOR 1", "DOOR 12"), seldom their end.
  const char last = UpperCaseLetter(name.back());
  for (size_t i = 0; i < records.size(); ++i) {
    const std::string_view stored = records[i].Name();
    if (stored.size() == name.size() && UpperCaseLetter(stored.back()) == last &&
        EqualIgnoringCase(name, stored)) {
      return i;
    }
  }
  return records.size();
}

}  // namespace duvor
