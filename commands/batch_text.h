#pragma once
// The pieces of the quick install that work on bytes alone: the host's door
// list records, the two lines put at the top of a batch file, what those
// lines may hold for each command interpreter, and how a batch file's text is
// carried over behind them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/batch_dialect.h"

namespace duvor {

inline constexpr size_t kHostRecordSize = 74;

/// The door's name from a door list record: its first 32 bytes without
/// trailing spaces (zero bytes and leading spaces stay).
std::string HostDoorName(std::string_view record);

/// The batch file from a door list record: the command field (bytes 32-63),
/// upper-cased and cut behind its first ".BAT". Nothing when it holds none.
std::optional<std::string> HostBatchPath(std::string_view record);

/// Where a text stands in the two counting lines; the interpreter reads each
/// place by its own rules.
enum class BatchPlace {
  kDirectory,  // behind "@CD "
  kProgram,    // the command of the second line: the program's path
  kArguments,  // behind the command: the door's name
};

/// True when the interpreter of `dialect` would read `byte`, standing at
/// `place`, as anything but itself, or the program would not get it back as
/// written. A % is not refused: the lines write it doubled.
bool BatchLineRefuses(unsigned char byte, BatchPlace place, BatchDialect dialect);

/// True when no byte of `text` is refused at `place`.
bool FitsBatchLine(std::string_view text, BatchPlace place, BatchDialect dialect);

/// True when the words of a command line (as SplitWords gives them) ask for
/// the help text: one word, exactly "/?", "--help" or "--version" (letter
/// case counts). The entry then prints the help and counts nothing, so the
/// quick install puts no door of such a name into a batch line.
bool IsHelpRequest(const std::vector<std::string>& words);

enum class DoorNameFit {
  kFits,
  kNoWord,       // no word at all: the line would start the sysop menu
  kHelpRequest,  // the line would print the help text and count nothing
  kRefusedByte,  // a byte that the interpreter reads otherwise
};

/// Whether the name can stand in a batch line as the counting run's
/// arguments.
DoorNameFit DoorNameFitsBatchLine(std::string_view door_name, BatchDialect dialect);

/// The directory typed for the lines as they will name it: without a final
/// backslash (a drive's root keeps its own), and a directory from the root
/// of no named drive ("\BBS") on the drive of `current_directory`. Nothing
/// when it is no full path ("BBS", "D:BBS"): the batch file starts in the
/// host's directory, not in this program's.
std::optional<std::string> LineDirectory(std::string_view typed,
                                         std::string_view current_directory);

/// A batch file named by a door's command as the host finds it: a relative
/// path is taken in the host's directory, and a path from the root of no
/// named drive on the host directory's drive.
std::string HostBatchFile(std::string_view batch_path, std::string_view host_directory);

/// The lines put at the top of a batch file, each ending CR LF. With a drive
/// in the directory, the change to that drive comes first: the batch file
/// may start on any drive, and CD alone does not change it. Then the change
/// to the program's directory, and the counting run. A % in any of the
/// three texts is doubled, so that the interpreter passes it on as one.
std::string InstallLines(std::string_view program_directory, std::string_view program_path,
                         std::string_view door_name);

/// The door a batch file counts already: the name behind the first line of
/// its text that runs this program, as the counting run will know it (its
/// words joined by single spaces). The line's command is compared with
/// `program_path` as DOS resolves both: letter case, / for \, . and ..
/// aside, with or without the drive, the extension or (alone) the
/// directory. Lines of any earlier form count so. Nothing when no line runs
/// the program with a word behind it.
std::optional<std::string> CountedDoor(std::string_view content, std::string_view program_path);

/// A batch file's text as it is written back behind the new lines. The text
/// ends at its first Ctrl-Z, as the interpreter reads it: the Ctrl-Z and what
/// follows are not kept. Lines ending CR LF stay as they are, a CR alone
/// gains its LF, an LF alone stays, a last line without an end gains CR LF.
/// No byte of the text is lost, however long the lines.
std::string CopyTextLines(std::string_view content);

}  // namespace duvor
