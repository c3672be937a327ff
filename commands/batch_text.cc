#include "commands/batch_text.h"

#include <algorithm>

#include "text/letter_case.h"
#include "usage/door_name.h"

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

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z');
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A path as DOS resolves it, for comparing: upper case, \\ between its parts,
// no empty or . parts, each .. taking the part before it away.
std::string ResolvedPath(std::string_view path) {
  std::string resolved;
  size_t floor = 0;  // what a .. never takes away: the drive, the root, leading ..
  if (HasDrive(path)) {
    resolved = UpperCase(path.substr(0, 2));
    path.remove_prefix(2);
  }
  if (!path.empty() && IsSeparator(path.front())) resolved += '\\';
  floor = resolved.size();
  const bool rooted = floor != 0 && resolved.back() == '\\';
  while (!path.empty()) {
    size_t end = 0;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::string_view part = path.substr(0, end);
    path.remove_prefix(end == path.size() ? end : end + 1);
    if (part.empty() || part == ".") continue;
    if (part == ".." && resolved.size() > floor) {
      const size_t slash = resolved.find_last_of('\\');
      resolved.resize(slash == std::string::npos || slash < floor ? floor : slash);
      continue;
    }
    if (part == ".." && rooted) continue;
    if (resolved.size() > floor) resolved += '\\';
    resolved += UpperCase(part);
    if (part == "..") floor = resolved.size();
  }
  return resolved;
}

std::string WithoutDrive(std::string_view path) {
  return std::string(path.substr(HasDrive(path) ? 2 : 0));
}

std::string WithoutExtension(std::string_view path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('\\');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return std::string(path);
  return std::string(path.substr(0, dot));
}

// True when the command of a batch line starts this program.
bool RunsProgram(std::string_view command, std::string_view program_path) {
  std::string line = ResolvedPath(command);
  std::string program = ResolvedPath(program_path);
  if (line.empty()) return false;
  if (line.find_first_of("\\:") == std::string::npos) {
    // A name alone: the program run from its own directory.
    program.erase(0, program.find_last_of("\\:") + 1);
  } else if (!HasDrive(line) || !HasDrive(program)) {
    line = WithoutDrive(line);
    program = WithoutDrive(program);
  }
  return line == program || line == WithoutExtension(program);
}

}  // namespace

std::optional<std::string> LineDirectory(std::string_view typed,
                                         std::string_view current_directory) {
  std::string directory(typed);
  while (directory.size() > 1 && IsSeparator(directory.back()) &&
         !(directory.size() == 3 && HasDrive(directory))) {
    directory.pop_back();
  }
  if (HasDrive(directory)) {
    if (directory.size() < 3 || !IsSeparator(directory[2])) return std::nullopt;
    return directory;
  }
  if (directory.empty() || !IsSeparator(directory.front())) return std::nullopt;
  if (directory.front() == '\\' && HasDrive(current_directory)) {
    directory.insert(0, current_directory.substr(0, 2));
  }
  return directory;
}

std::string HostBatchFile(std::string_view batch_path, std::string_view host_directory) {
  if (HasDrive(batch_path)) return std::string(batch_path);
  if (!batch_path.empty() && IsSeparator(batch_path.front())) {
    std::string path(HasDrive(host_directory) ? host_directory.substr(0, 2) : std::string_view());
    path += batch_path;
    return path;
  }
  std::string path(host_directory);
  if (!path.empty() && !IsSeparator(path.back())) path += '\\';
  path += batch_path;
  return path;
}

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
  // cmd: & starts a second command, ^ escapes the byte behind it, ! expands
  // a variable when delayed expansion is on. A " quotes a path; behind the
  // command it reaches the program as written, which keeps it as DOS does.
  if (OneOf(byte, "&^!")) return true;
  if (byte == '"' && place != BatchPlace::kArguments) return true;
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

bool IsHelpRequest(const std::vector<std::string>& words) {
  if (words.size() != 1) return false;
  for (const std::string_view help : {"/?", "--help", "--version"}) {
    if (words[0] == help) return true;
  }
  return false;
}

DoorNameFit DoorNameFitsBatchLine(std::string_view door_name, BatchDialect dialect) {
  const std::vector<std::string> words = SplitWords({std::string(door_name)});
  if (words.empty()) return DoorNameFit::kNoWord;
  if (IsHelpRequest(words)) return DoorNameFit::kHelpRequest;
  return FitsBatchLine(door_name, BatchPlace::kArguments, dialect) ? DoorNameFit::kFits
                                                                   : DoorNameFit::kRefusedByte;
}

std::string InstallLines(std::string_view program_directory, std::string_view program_path,
                         std::string_view door_name) {
  std::string lines;
  if (HasDrive(program_directory)) {
    lines += '@';
    lines += program_directory.substr(0, 2);
    lines += "\r\n";
  }
  lines += "@CD ";
  lines += WithPercentDoubled(program_directory);
  lines += "\r\n@";
  lines += WithPercentDoubled(program_path);
  lines += ' ';
  lines += WithPercentDoubled(door_name);
  lines += "\r\n";
  return lines;
}

std::optional<std::string> CountedDoor(std::string_view content, std::string_view program_path) {
  const std::string_view text = content.substr(0, content.find('\x1A'));
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find_first_of("\r\n", at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    // The interpreter's own: blanks, and the @ that keeps the line from
    // being shown.
    size_t start = 0;
    while (start < line.size() &&
           (static_cast<unsigned char>(line[start]) <= 0x20 || line[start] == '@'))
      ++start;
    line.remove_prefix(start);
    size_t command_end = 0;
    while (command_end < line.size() && static_cast<unsigned char>(line[command_end]) > 0x20 &&
           std::string_view(",;=").find(line[command_end]) == std::string_view::npos) {
      ++command_end;
    }
    if (!RunsProgram(WithPercentPairsUndone(line.substr(0, command_end)), program_path)) continue;
    const std::string name =
        BuildDoorName(SplitWords({WithPercentPairsUndone(line.substr(command_end))}));
    if (!name.empty()) return name;
  }
  return std::nullopt;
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
