/*
 * Checks the 48-byte form of a usage record, 4 bytes of count, then the since text and the name,
 * each a length byte and a fixed field of 10 or 32 bytes. Encoding and decoding must return every
 * byte, even those behind a text and lengths larger than their field. The date stamps stored in
 * the since field are checked here too.
 */
#include "usage/door_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace duvor {
namespace {

std::string Bytes48(const RecordBytes& bytes) { return std::string(bytes.data(), bytes.size()); }

TEST(DoorRecordCodec, LaysOutUsesSinceAndNameAtTheirOffsets) {
  DoorRecord record;
  // Four different bytes, so that a wrong byte order shows.
  record.uses = 0x01020304;
  record.SetSince("7/4/1996");
  record.SetName("ARENA");
  const std::string bytes = Bytes48(EncodeRecord(record));
  ASSERT_EQ(bytes.size(), 48u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x04\x03\x02\x01", 4));
  // The length byte stands in its own literal because the 7 behind it would be read as part of the
  // hex escape. The explicit 11 takes in the zero bytes, where a plain literal would end.
  EXPECT_EQ(bytes.substr(4, 11), std::string("\x08"
                                             "7/4/1996\0\0",
                                             11));
  EXPECT_EQ(bytes.substr(15, 33), std::string("\x05"
                                              "ARENA",
                                              6) +
                                      std::string(27, '\0'));
}

TEST(DoorRecordCodec, UsesIsSignedLittleEndian) {
  const struct {
    int32_t uses;
    const char* bytes;
  } cases[] = {
      {0, "\x00\x00\x00\x00"},
      {1, "\x01\x00\x00\x00"},
      {-1, "\xFF\xFF\xFF\xFF"},
      {std::numeric_limits<int32_t>::max(), "\xFF\xFF\xFF\x7F"},
      {std::numeric_limits<int32_t>::min(), "\x00\x00\x00\x80"},
  };
  for (const auto& c : cases) {
    DoorRecord record;
    record.uses = c.uses;
    const std::string bytes = Bytes48(EncodeRecord(record));
    // The length 4 is needed: most of these literals contain zero bytes, at which a plain
    // conversion to a string would stop.
    EXPECT_EQ(bytes.substr(0, 4), std::string(c.bytes, 4)) << c.uses;
    EXPECT_EQ(DecodeRecord(bytes.data()).uses, c.uses);
  }
}

TEST(DoorRecordCodec, CarriesBytesBehindTheTextsAndOutOfRangeLengths) {
  // A damaged record: name length 200, since length 11, junk everywhere.
  std::string disk(48, '\0');
  // The bytes run from 0xA0 to 0xCF without a repeat, so a byte put in the wrong place is noticed.
  for (size_t i = 0; i < disk.size(); ++i) disk[i] = static_cast<char>(0xA0 + i);
  disk[4] = 11;
  disk[15] = static_cast<char>(200);
  const DoorRecord record = DecodeRecord(disk.data());
  EXPECT_EQ(record.Name(), disk.substr(16, 32));  // read as the full field
  EXPECT_EQ(record.Since(), disk.substr(5, 10));
  EXPECT_EQ(Bytes48(EncodeRecord(record)), disk);  // written back unchanged
}

TEST(DoorRecordText, StoringCutsToTheFieldAndKeepsTheBytesBehind) {
  DoorRecord record;
  record.SetName("LONGER NAME");
  record.SetName("AB");
  EXPECT_EQ(record.Name(), "AB");
  // AB covers the first two characters of LONGER NAME; the other nine stay in the field behind the
  // new length.
  EXPECT_EQ(std::string(record.name.data(), 11), "ABNGER NAME");

  record.SetName(std::string(40, 'x'));
  EXPECT_EQ(record.Name(), std::string(32, 'x'));
  EXPECT_EQ(record.nameLength, 32);
}

TEST(SinceStamp, MonthDayYearWithoutLeadingZeros) {
  const struct {
    CalendarDate date;
    const char* stamp;
  } cases[] = {
      {{1996, 7, 4}, "7/4/1996"}, {{1999, 12, 31}, "12/31/1999"},
      {{2024, 3, 1}, "3/1/2024"}, {{10000, 12, 31}, "12/31/1000"},  // cut to 10 characters
      {{5, 1, 2}, "1/2/5"},
  };
  for (const auto& c : cases) EXPECT_EQ(SinceStamp(c.date), c.stamp);
}

TEST(SinceStamp, StampTodayKeepsBytesBehind) {
  DoorRecord record;
  record.SetSince("12/31/1999");
  StampToday(record, CalendarDate{2024, 3, 1});
  EXPECT_EQ(record.Since(), "3/1/2024");
  // The old date fills all 10 bytes and the new one takes 8, so the last two, 99, stay.
  EXPECT_EQ(std::string(record.since.data(), 10), "3/1/202499");
}

// Where the host says a record in memory is its bytes on disk, the usage
// file is read straight into records: that must give what decoding gives.
TEST(DoorRecord, InMemoryItIsItsBytesWhereTheHostSaysSo) {
  if (!kRecordIsItsBytes) GTEST_SKIP() << "records are converted on this host";
  std::string bytes(kRecordSize, '\0');
  // 37 is odd, so these 48 bytes all differ. Byte 4 becomes 153 and byte 15 becomes 48, so both
  // lengths are beyond their fields and the comparison covers a damaged record too.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 37 + 5);
  DoorRecord record;
  std::memcpy(&record, bytes.data(), kRecordSize);
  EXPECT_EQ(record, DecodeRecord(bytes.data()));
  // Encoding must give back the bytes copied in, so a record can also be written straight from
  // memory.
  const RecordBytes encoded = EncodeRecord(record);
  EXPECT_EQ(std::string(encoded.data(), encoded.size()), bytes);
}

}  // namespace
}  // namespace duvor
