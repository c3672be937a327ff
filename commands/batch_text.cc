#include "commands/batch_text.h"

#include "usage/door_name.h"
#include "usage/text.h"

namespace duvor {

std::string HostDoorName(std::string_view record) {
  const std::string_view field = record.substr(0, 32);
  const size_t last = field.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string() : std::string(field.substr(0, last + 1));
}

std::optional<std::string> HostBatchPath(std::string_view record) {
  const std::string command = UpperCase(record.substr(32, 32));
  const size_t extension = command.find(".BAT");
  if (extension == std::string::npos) return std::nullopt;
  return command.substr(0, extension + 4);
}

bool DoorNameFitsBatchLine(std::string_view door_name) {
  if (door_name.find_first_of(std::string_view("\r\n\x1A\0|<>", 7)) != std::string_view::npos) {
    return false;
  }
  return !SplitWords({std::string(door_name)}).empty();
}

std::string InstallLines(std::string_view program_directory, std::string_view program_path,
                         std::string_view door_name) {
  std::string name;
  for (const char c : door_name) {
    name += c;
    if (c == '%') name += '%';
  }
  return "@CD " + std::string(program_directory) + "\r\n@" + std::string(program_path) + " " +
         name + "\r\n";
}

std::string CopyTextLines(std::string_view content) {
  const size_t end = content.find('\x1A');
  const std::string_view text = content.substr(0, end);
  std::string copy;
  copy.reserve(content.size() + 2);
  for (size_t i = 0; i < text.size(); ++i) {
    copy += text[i];
    if (text[i] == '\r') {
      copy += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
  if (!text.empty() && text.back() != '\r' && text.back() != '\n') copy += "\r\n";
  if (end != std::string_view::npos) copy += content.substr(end);
  return copy;
}

}  // namespace duvor
