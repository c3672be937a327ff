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

}  // namespace duvor::sites
