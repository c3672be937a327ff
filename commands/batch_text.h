#pragma once
// The pieces of the quick install that work on bytes alone: the host's door
// list records, the two lines put at the top of a batch file, and how a batch
// file's text is carried over behind them.

#include <optional>
#include <string>
#include <string_view>

namespace duvor {

inline constexpr size_t kHostRecordSize = 74;

/// The door's name from a door list record: its first 32 bytes without
/// trailing spaces (zero bytes and leading spaces stay).
std::string HostDoorName(std::string_view record);

/// The batch file from a door list record: the command field (bytes 32-63),
/// upper-cased and cut behind its first ".BAT". Nothing when it holds none.
std::optional<std::string> HostBatchPath(std::string_view record);

/// True when the name can stand in a batch line as the counting run's
/// arguments: no byte that would end the line or the command (CR, LF,
/// Ctrl-Z, 0) or redirect it (|, <, >), and at least one word.
bool DoorNameFitsBatchLine(std::string_view door_name);

/// The two lines put at the top of a batch file, each ending CR LF: the
/// change to the program's directory and the counting run. A % in the name is
/// doubled, so that the batch processor passes it on as one.
std::string InstallLines(std::string_view program_directory, std::string_view program_path,
                         std::string_view door_name);

/// A batch file's text as it is written back behind the new lines: lines
/// ending CR LF stay as they are, a CR alone gains its LF, an LF alone stays,
/// a last line without an end gains CR LF, and what follows a Ctrl-Z (the end
/// of the text) stays as it is. No byte is lost, however long the lines.
std::string CopyTextLines(std::string_view content);

}  // namespace duvor
