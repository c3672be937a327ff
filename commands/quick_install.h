#pragma once
// Menu command V, the quick install: reads the host's door list and puts the
// two counting lines at the top of each confirmed door's batch file.

#include <span>

#include "console/console.h"
#include "platform/host.h"
#include "usage/files.h"

namespace duvor {

/// Asks for the host's main directory and the program's directory, then
/// offers each door of "doors.cfg" in turn. A confirmed door's batch file is
/// replaced as a whole (the old text behind the two lines), keeping its
/// permission bits. What a line may hold is what `dialect`'s interpreter
/// reads as written: a program path or directory that it would read
/// otherwise is said once and nothing is installed; a door whose name it
/// would read otherwise, or that holds no word, is not installed, nor is one
/// whose batch file begins with the two lines already (for any door).
void QuickInstall(Console& console, Files& files, BatchDialect dialect);

/// The places of V, for the table of places.
std::span<const FailurePlace> QuickInstallPlaces();

}  // namespace duvor
