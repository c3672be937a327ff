#pragma once
// Menu command V, the quick install: reads the host's door list and puts the
// counting lines at the top of each confirmed door's batch file.

#include "console/console.h"
#include "files/files.h"
#include "text/batch_dialect.h"

namespace duvor {

/// Asks for the host's main directory and the program's directory (a full
/// path; one that does not exist yet is said), then offers each door of
/// "doors.cfg" in turn, its batch file found as the host finds it. A
/// confirmed door's batch file is replaced as a whole (the old text behind
/// the counting lines), keeping its permission bits. What a line may hold is
/// what `dialect`'s interpreter reads as written: a program path or
/// directory that it would read otherwise is said once and nothing is
/// installed; a door whose name it would read otherwise, that holds no word
/// or that this program takes for a help request (IsHelpRequest), is not
/// installed, nor is one whose batch file runs this program already (for any
/// door). Before the first door it says that the rest of each batch file
/// then runs in this program's directory. When not every door went as asked,
/// a summary is shown and a key awaited.
void QuickInstall(Console& console, Files& files, BatchDialect dialect);

}  // namespace duvor
