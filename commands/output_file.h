#pragma once
// Menu command D: the sysop types the report file's path, which becomes the
// configuration file's only line.

#include "console/console.h"
#include "files/files.h"

namespace duvor {

inline constexpr char kDefaultReportPath[] = "C:\\VA\\TXT\\DOORFREQ.TXT";

/// Offers the stored path (or the default when there is no configuration
/// file) for editing and stores the result, 4 to 68 bytes and CR LF. The file
/// is written only when the input ends, as a whole, so a break or a failure
/// leaves the stored path as it was. A path that names a directory (or ends
/// in a separator), the usage file, the configuration file or the program is
/// refused in red and asked for again. A path in a directory that does not
/// exist is stored, and said in red with a wait for a key.
void DefineOutputFile(Console& console, Files& files);

}  // namespace duvor
