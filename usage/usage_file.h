#pragma once
// The program's own files in the current directory: the usage file (one
// 48-byte record per door, in the order doors were first counted) and the
// configuration file (its first line is the report path).

#include <span>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "usage/door_record.h"

namespace duvor {

inline constexpr char kUsageFileName[] = "duvor.dat";
inline constexpr char kConfigFileName[] = "duvor.cfg";

enum class LoadResult { kLoaded, kTooManyRecords };

/// Opens the usage file for reading and writing under an exclusive lock,
/// creating it empty when it is missing, and reads its records into slots
/// 1..count. A file of more than 500 records is not read (kTooManyRecords,
/// count 0); a length that is not a multiple of 48 stops with code 100. The
/// file stays open and locked in *handle until CloseUsageFile, so that no
/// other node changes it in between.
LoadResult LoadTable(Files& files, DoorTable& table, Files::Handle* handle);

/// Writes slot `slot` at its place in the open usage file (one write of 48
/// bytes); slot count + 1 appends.
void WriteRecordAt(Files& files, Files::Handle handle, const DoorTable& table, int slot);

/// Closes the usage file and so releases its lock.
void CloseUsageFile(Files& files, Files::Handle handle);

/// Replaces the usage file as a whole with `records` in their order, durably:
/// a stop at any moment leaves the old file or the new one.
void RewriteTable(Files& files, std::span<const DoorRecord> records);

/// The whole records of an open usage file, in file order. *partial tells
/// whether a partial record follows them (the caller stops with code 100 when
/// it comes to read it).
std::vector<DoorRecord> ReadRecords(Files& files, Files::Handle handle, Site size_site,
                                    Site read_site, bool* partial);

/// True when `path` names the usage file or the configuration file, which
/// the report must never overwrite.
bool NamesProgramFile(Files& files, const Bytes& path);

/// The report path: the configuration file's first line, cut to 255 bytes.
/// A missing configuration file stops with code 2. The open, the read and the
/// close fail at `first_site` + 0, 1 and 2.
Bytes ReadReportPath(Files& files, Site first_site);

/// The bytes before the first CR or 1A byte (or the end), cut to 255 bytes.
/// An LF alone does not end the line.
Bytes FirstLine(std::string_view content);

}  // namespace duvor
