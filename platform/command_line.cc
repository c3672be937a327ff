#include "platform/command_line.h"

namespace duvor {
namespace {
bool Parts(char c) { return static_cast<unsigned char>(c) <= 0x20; }
}  // namespace

void AppendDosCommandWords(std::string_view tail, std::vector<std::string>& words) {
  size_t at = 0;
  while (at < tail.size()) {
    while (at < tail.size() && Parts(tail[at])) ++at;
    const size_t start = at;
    while (at < tail.size() && !Parts(tail[at])) ++at;
    if (at > start) words.emplace_back(tail.substr(start, at - start));
  }
}

std::vector<std::string> DosCommandWords(std::string_view tail) {
  std::vector<std::string> words;
  AppendDosCommandWords(tail, words);
  return words;
}

std::string_view WindowsCommandTail(std::string_view command_line) {
  size_t end = 0;
  if (!command_line.empty() && command_line.front() == '"') {
    end = command_line.find('"', 1);
    end = end == std::string_view::npos ? command_line.size() : end + 1;
  } else {
    while (end < command_line.size() && command_line[end] != ' ' && command_line[end] != '\t')
      ++end;
  }
  return command_line.substr(end);
}

}  // namespace duvor
