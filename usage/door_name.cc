#include "usage/door_name.h"

#include "platform/dos_path.h"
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
  Text<> joined;
  for (const std::string& word : words) joined.Append(" ").Append(word);
  return joined.empty() ? std::string() : joined.bytes().substr(1);
}

bool NameMatches(std::string_view door_name, std::string_view stored_name) {
  return EqualIgnoringCase(CutTo(door_name, kNameMax), stored_name);
}

}  // namespace duvor
