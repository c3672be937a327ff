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
/// replaced as a whole (the old content behind the two lines), keeping its
/// permission bits; one that already begins with the two lines stays as it
/// is, as does one whose door name cannot stand in a batch line.
void QuickInstall(Console& console, Files& files, BatchDialect dialect);

/// The places of V, for the table of places.
std::span<const FailurePlace> QuickInstallPlaces();

}  // namespace duvor
