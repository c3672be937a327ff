#include "usage/door_name.h"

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
