#pragma once
// Usage file records as bytes, for fixtures.

#include <cstdint>
#include <map>
#include <string>

#include "usage/door_record.h"

namespace duvor::testing {

/// The 48 bytes of a record built from nothing (zero bytes behind the texts).
inline std::string Record(const std::string& name, int32_t uses,
                          const std::string& since = "1/1/2000") {
  DoorRecord record;
  record.SetName(name);
  record.uses = uses;
  record.SetSince(since);
  const RecordBytes bytes = EncodeRecord(record);
  return std::string(bytes.data(), bytes.size());
}

/// The counts of a usage file by name.
inline std::map<std::string, int32_t> Counts(const std::string& usage) {
  std::map<std::string, int32_t> counts;
  for (size_t at = 0; at + kRecordSize <= usage.size(); at += kRecordSize) {
    const DoorRecord record = DecodeRecord(usage.data() + at);
    counts[std::string(record.Name())] = record.uses;
  }
  return counts;
}

/// A 74-byte record of the host's door list: the name and the command, each
/// padded with spaces to 32 bytes, then ten bytes the program ignores.
inline std::string HostRecord(const std::string& name, const std::string& command) {
  std::string record = name;
  record.resize(32, ' ');
  std::string field = command;
  field.resize(32, ' ');
  return record + field + std::string(10, '\x7f');
}

}  // namespace duvor::testing
