/*
 * Converts door records to and from their disk bytes field by field at fixed offsets, so the
 * result does not depend on the host's byte order or padding. Text access goes through two helpers
 * that keep lengths inside the field, while encoding and decoding copy length bytes and whole
 * fields raw.
 */
#include "usage/door_record.h"

#include <algorithm>
#include <cstring>

#include "text/text.h"

namespace duvor {
namespace {
constexpr size_t kUsesOffset = 0;
constexpr size_t kSinceOffset = 4;
// Each text takes a length byte and its field: 4 + 1 + 10 = 15, and 15 + 1 + 32 = 48.
constexpr size_t kNameOffset = 15;

template <size_t N>
std::string_view FieldText(const std::array<char, N>& field, uint8_t length) {
  // A stored length of 200 in a 32-byte name gives 32, so the view never leaves the array.
  return std::string_view(field.data(), std::min<size_t>(length, N));
}

template <size_t N>
void StoreText(std::array<char, N>& field, uint8_t& length, std::string_view value) {
  value = CutTo(value, N);
  std::copy(value.begin(), value.end(), field.begin());
  length = static_cast<uint8_t>(value.size());
}
}  // namespace

std::string_view DoorRecord::Name() const { return FieldText(name, nameLength); }
std::string_view DoorRecord::Since() const { return FieldText(since, sinceLength); }
void DoorRecord::SetName(std::string_view value) { StoreText(name, nameLength, value); }
void DoorRecord::SetSince(std::string_view value) { StoreText(since, sinceLength, value); }

RecordBytes EncodeRecord(const DoorRecord& record) {
  RecordBytes bytes{};
  const auto uses = static_cast<uint32_t>(record.uses);
  for (size_t i = 0; i < 4; ++i) {
    bytes[kUsesOffset + i] = static_cast<char>((uses >> (8 * i)) & 0xFF);
  }
  bytes[kSinceOffset] = static_cast<char>(record.sinceLength);
  std::memcpy(&bytes[kSinceOffset + 1], record.since.data(), kSinceMax);
  bytes[kNameOffset] = static_cast<char>(record.nameLength);
  std::memcpy(&bytes[kNameOffset + 1], record.name.data(), kNameMax);
  return bytes;
}

DoorRecord DecodeRecord(const char* bytes) {
  DoorRecord record;
  uint32_t uses = 0;
  for (size_t i = 0; i < 4; ++i) {
    // Going through unsigned char keeps a byte such as 0xFF from being sign-extended over the
    // higher bytes.
    uses |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[kUsesOffset + i])) << (8 * i);
  }
  record.uses = static_cast<int32_t>(uses);
  record.sinceLength = static_cast<uint8_t>(bytes[kSinceOffset]);
  std::memcpy(record.since.data(), &bytes[kSinceOffset + 1], kSinceMax);
  record.nameLength = static_cast<uint8_t>(bytes[kNameOffset]);
  std::memcpy(record.name.data(), &bytes[kNameOffset + 1], kNameMax);
  return record;
}

std::string SinceStamp(CalendarDate date) {
  std::string stamp(CutTo(std::to_string(date.month) + "/", kSinceMax));
  stamp = CutTo(stamp + std::to_string(date.day) + "/", kSinceMax);
  // 12/31/1999 fills the ten characters exactly; a longer year would lose its last digits.
  return std::string(CutTo(stamp + std::to_string(date.year), kSinceMax));
}

void StampToday(DoorRecord& record, CalendarDate today) { record.SetSince(SinceStamp(today)); }

}  // namespace duvor
