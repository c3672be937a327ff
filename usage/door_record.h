#pragma once
// The door record and the date stamp: the program's persistent state and
// the operations on it that every mode shares.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace duvor {

inline constexpr size_t kRecordSize = 48;
inline constexpr size_t kNameMax = 32;
inline constexpr size_t kSinceMax = 10;

/// One door: its count, the date the count began and its name. On disk it is
/// 48 bytes: uses (int32, little-endian) at 0, since (length byte and 10
/// bytes) at 4, name (length byte and 32 bytes) at 15. The length bytes are
/// kept as read, and so are the bytes behind the texts, so a record read and
/// written back changes only what the program changed.
struct DoorRecord {
  int32_t uses = 0;
  uint8_t sinceLength = 0;
  std::array<char, kSinceMax> since{};
  uint8_t nameLength = 0;
  std::array<char, kNameMax> name{};

  /// The name's meaningful bytes; a length byte beyond the field reads as the
  /// whole field.
  std::string_view Name() const;
  std::string_view Since() const;
  /// Stores `value` cut to the field; the bytes behind it stay.
  void SetName(std::string_view value);
  void SetSince(std::string_view value);
  friend bool operator==(const DoorRecord&, const DoorRecord&) = default;
};

using RecordBytes = std::array<char, kRecordSize>;

/// True where a DoorRecord in memory is byte for byte its 48 bytes on disk
/// (little-endian hosts with the usual layout: x86, DOS), so that records
/// are read and written without converting them.
inline constexpr bool kRecordIsItsBytes =
    std::endian::native == std::endian::little && sizeof(DoorRecord) == kRecordSize &&
    offsetof(DoorRecord, sinceLength) == 4 && offsetof(DoorRecord, since) == 5 &&
    offsetof(DoorRecord, nameLength) == 15 && offsetof(DoorRecord, name) == 16;

RecordBytes EncodeRecord(const DoorRecord& record);
DoorRecord DecodeRecord(const char* bytes);

/// The date as month/day/year without leading zeros, each step cut to 10
/// characters: 7/4/1996, 12/31/1999.
std::string SinceStamp(CalendarDate date);

/// Sets the record's `since` to the stamp of `today`.
void StampToday(DoorRecord& record, CalendarDate today);

}  // namespace duvor
