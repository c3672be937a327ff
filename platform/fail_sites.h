#pragma once
// Every place where a file operation can fail, each with its own number. The
// fatal-stop message shows it as MMMM:PPPP; README.md lists them for sysops.
// A whole-file replacement takes six places in a row, one per ReplaceStep:
// prepare, create, write, sync, close, rename.

#include "platform/fatal_stop.h"

namespace duvor::sites {

// Module 0001: the usage file.
inline constexpr Site kUsageOpen{0x0001, 0x0001};        // open and lock (created when missing)
inline constexpr Site kUsageSize{0x0001, 0x0002};        // length of the file
inline constexpr Site kUsageRead{0x0001, 0x0003};        // reading the records
inline constexpr Site kUsageWriteRecord{0x0001, 0x0004}; // the counted record written back
inline constexpr Site kUsageClose{0x0001, 0x0005};       // closing (and unlocking) it
inline constexpr Site kRefusalMessage{0x0001, 0x0006};   // "holds 500 doors" on standard output
inline constexpr Site kUsageRewrite{0x0001, 0x0010};     // 0010-0015: the file replaced as a whole

// Module 0002: the configuration file.
inline constexpr Site kConfigOpen{0x0002, 0x0001};
inline constexpr Site kConfigRead{0x0002, 0x0002};
inline constexpr Site kConfigClose{0x0002, 0x0003};

// Module 0003: the usage report.
inline constexpr Site kReportStandardOutput{0x0003, 0x0001};  // an empty report path
inline constexpr Site kReportReplace{0x0003, 0x0010};         // 0010-0015: the report file replaced

// Module 0004: resetting and removing doors (menu commands R, S and K).
inline constexpr Site kResetAllOpen{0x0004, 0x0001};   // R: open and lock the usage file
inline constexpr Site kResetAllSize{0x0004, 0x0002};
inline constexpr Site kResetAllRead{0x0004, 0x0003};   // R: read a record
inline constexpr Site kResetAllWrite{0x0004, 0x0004};  // R: write it back reset
inline constexpr Site kResetAllClose{0x0004, 0x0005};
inline constexpr Site kSpecificListOpen{0x0004, 0x0011};  // S: reading the doors to ask about
inline constexpr Site kSpecificListSize{0x0004, 0x0012};
inline constexpr Site kSpecificListRead{0x0004, 0x0013};
inline constexpr Site kSpecificListClose{0x0004, 0x0014};
inline constexpr Site kSpecificOpen{0x0004, 0x0015};   // S: one door reset under the lock
inline constexpr Site kSpecificSize{0x0004, 0x0016};
inline constexpr Site kSpecificRead{0x0004, 0x0017};
inline constexpr Site kSpecificWrite{0x0004, 0x0018};
inline constexpr Site kSpecificClose{0x0004, 0x0019};
inline constexpr Site kKillListOpen{0x0004, 0x0021};   // K: reading the doors to ask about
inline constexpr Site kKillListSize{0x0004, 0x0022};
inline constexpr Site kKillListRead{0x0004, 0x0023};
inline constexpr Site kKillListClose{0x0004, 0x0024};
inline constexpr Site kKillOpen{0x0004, 0x0025};       // K: the answers applied under the lock
inline constexpr Site kKillSize{0x0004, 0x0026};
inline constexpr Site kKillRead{0x0004, 0x0027};
inline constexpr Site kKillClose{0x0004, 0x0028};      // (the rewrite itself is 0001:0010-0015)

// Module 0005: defining the report file (menu command D).
inline constexpr Site kDefineRead{0x0005, 0x0001};     // 0001-0003: reading the current path
inline constexpr Site kDefineReplace{0x0005, 0x0010};  // 0010-0015: the configuration file replaced

// Module 0006: the quick install (menu command V).
inline constexpr Site kInstallListOpen{0x0006, 0x0001};   // doors.cfg, opened for reading and writing
inline constexpr Site kInstallListSize{0x0006, 0x0002};
inline constexpr Site kInstallListRead{0x0006, 0x0003};   // a 74-byte record
inline constexpr Site kInstallListClose{0x0006, 0x0004};
inline constexpr Site kInstallBatchOpen{0x0006, 0x0005};  // reading a door's batch file
inline constexpr Site kInstallBatchSize{0x0006, 0x0006};
inline constexpr Site kInstallBatchRead{0x0006, 0x0007};
inline constexpr Site kInstallBatchClose{0x0006, 0x0008};
inline constexpr Site kInstallBatchReplace{0x0006, 0x0010};  // 0010-0015: the batch file replaced

// Module 0007: the console.
inline constexpr Site kConsoleOpen{0x0007, 0x0001};  // taking the terminal for sysop mode

}  // namespace duvor::sites
