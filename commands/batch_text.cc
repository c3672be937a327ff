#include "commands/batch_text.h"

#include <algorithm>

#include "platform/dos_path.h"
#include "usage/door_name.h"
#include "usage/text.h"

namespace duvor {
namespace {

bool OneOf(unsigned char byte, std::string_view set) {
  return set.find(static_cast<char>(byte)) != std::string_view::npos;
}

// What the interpreter reads: each % written twice.
std::string WithPercentDoubled(std::string_view text) {
  std::string doubled;
  for (const char c : text) {
    doubled += c;
    if (c == '%') doubled += '%';
  }
  return doubled;
}

// What the interpreter passes on: %% as one %.
std::string WithPercentPairsUndone(std::string_view text) {
  std::string passed;
  for (size_t i = 0; i < text.size(); ++i) {
    passed += text[i];
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
  }
  return passed;
}

}  // namespace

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

bool BatchLineRefuses(unsigned char byte, BatchPlace place, BatchDialect dialect) {
  // Either interpreter: the end of the line (CR, LF, and a zero byte, which
  // ends the text the program gets), the end of the file's text (Ctrl-Z),
  // a pipe and the redirections.
  if (OneOf(byte, std::string_view("\0\r\n\x1A|<>", 7))) return true;
  // The command's name ends at a blank (any byte up to 0x20) and at , ; =,
  // and a ? or * in it is a wildcard. A ? is also what the file system gives
  // for a character that has no code page 437 form.
  if (place == BatchPlace::kProgram && (byte <= 0x20 || OneOf(byte, ",;=?*"))) return true;
  if (dialect == BatchDialect::kDos) return false;
  // cmd: & starts a second command, ^ escapes the byte behind it, " quotes
  // (and the C runtime drops it when it splits the words), ! expands a
  // variable when delayed expansion is on.
  if (OneOf(byte, "&^\"!")) return true;
  // cmd decodes the file in the console's code page, which need not be 437,
  // and the C runtime hands the arguments over in the ANSI code page: only
  // ASCII arrives as written.
  if (byte >= 0x80) return true;
  // cmd also ends the command's name at (.
  return place == BatchPlace::kProgram && byte == '(';
}

bool FitsBatchLine(std::string_view text, BatchPlace place, BatchDialect dialect) {
  for (const char c : text) {
    if (BatchLineRefuses(static_cast<unsigned char>(c), place, dialect)) return false;
  }
  return true;
}

DoorNameFit DoorNameFitsBatchLine(std::string_view door_name, BatchDialect dialect) {
  if (SplitWords({std::string(door_name)}).empty()) return DoorNameFit::kNoWord;
  return FitsBatchLine(door_name, BatchPlace::kArguments, dialect) ? DoorNameFit::kFits
                                                                   : DoorNameFit::kRefusedByte;
}

std::string InstallLines(std::string_view program_directory, std::string_view program_path,
                         std::string_view door_name) {
  return "@CD " + WithPercentDoubled(program_directory) + "\r\n@" +
         WithPercentDoubled(program_path) + " " + WithPercentDoubled(door_name) + "\r\n";
}

std::optional<std::string> CountedDoor(std::string_view content,
                                       std::string_view program_directory,
                                       std::string_view program_path) {
  // The lines for an empty name are the two lines up to the name.
  const std::string lines = InstallLines(program_directory, program_path, "");
  const std::string_view start = std::string_view(lines).substr(0, lines.size() - 2);
  if (content.size() < start.size() || !EqualIgnoringCase(content.substr(0, start.size()), start)) {
    return std::nullopt;
  }
  // The name's line ends at a line end, the end of the text or the file.
  const size_t end = std::min(content.find_first_of("\r\n\x1A", start.size()), content.size());
  const std::string name =
      BuildDoorName(SplitWords({WithPercentPairsUndone(content.substr(start.size(), end - start.size()))}));
  if (name.empty()) return std::nullopt;
  return name;
}

std::string CopyTextLines(std::string_view content) {
  const std::string_view text = content.substr(0, content.find('\x1A'));
  std::string copy;
  copy.reserve(text.size() + 2);
  for (size_t i = 0; i < text.size(); ++i) {
    copy += text[i];
    if (text[i] == '\r') {
      copy += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
  if (!text.empty() && text.back() != '\r' && text.back() != '\n') copy += "\r\n";
  return copy;
}

}  // namespace duvor
