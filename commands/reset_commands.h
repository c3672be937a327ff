#pragma once
// Menu commands that change the usage file: R resets every door's count, S
// resets door by door as the sysop answers, K removes the doors the sysop
// names. None of them does anything when the usage file does not exist.
// Each holds the usage file's lock only while it reads, changes and writes
// it, never while it writes to the console or waits for a key. A usage file
// of more than 500 records is refused as a counting run refuses it: a red
// line, a wait for a key, and no file changed.
//
// After its change each writes the report again, the bytes a counting run
// writes for the records that the usage file holds then, under the usage
// file's lock (S: once, after the last answer). A report that cannot be
// written (no duvor.cfg, its directory gone, a device that refuses it) is
// said in red once the lock is released, and the change stands.

#include "console/console.h"
#include "files/files.h"
#include "platform/clock.h"

namespace duvor {

/// R: every count back to 0 and its date to today, the report, then a line
/// per door (shown once the file is closed), "Done..." and a wait for any
/// key.
void ResetAllDoors(Console& console, Files& files, Clock& clock);

/// S: asks about each door in file order; each Y resets that door at once.
/// The report is written once, after the last answer, when a door was
/// reset.
void ResetDoorByDoor(Console& console, Files& files, Clock& clock);

/// K: asks about each door in file order; after the last answer the doors
/// answered Y are removed in one replacement of the file, and the report
/// written for the doors kept (with none, the report of no doors: its
/// frame and heading). Doors that other nodes counted or added meanwhile
/// are kept as they are then.
void KillDoors(Console& console, Files& files);

}  // namespace duvor
