#include "usage/usage_file.h"

#include <array>

#include "platform/error_codes.h"
#include "platform/fail_sites.h"
#include "usage/text.h"

namespace duvor {

LoadResult LoadTable(Files& files, DoorTable& table, Files::Handle* handle) {
  table.count = 0;
  *handle = files.OpenLocked(kUsageFileName, /*create=*/true, sites::kUsageOpen);
  const int64_t size = files.Size(*handle, sites::kUsageSize);
  const int64_t records = size / static_cast<int64_t>(kRecordSize);
  if (records > kTableSlots) return LoadResult::kTooManyRecords;

  std::array<char, kRecordSize * kTableSlots> buffer;
  const size_t whole = static_cast<size_t>(records) * kRecordSize;
  files.ReadRecord(*handle, 0, buffer.data(), whole, sites::kUsageRead);
  // A partial last record: the read of it comes up short.
  if (static_cast<int64_t>(whole) != size) FatalStop(error_code::kDiskRead, sites::kUsageRead);
  for (int64_t i = 0; i < records; ++i) {
    table.Slot(static_cast<int>(i) + 1) =
        DecodeRecord(buffer.data() + static_cast<size_t>(i) * kRecordSize);
  }
  table.count = static_cast<int>(records);
  return LoadResult::kLoaded;
}

void WriteRecordAt(Files& files, Files::Handle handle, const DoorTable& table, int slot) {
  const RecordBytes bytes = EncodeRecord(table.Slot(slot));
  files.WriteAt(handle, static_cast<int64_t>(slot - 1) * static_cast<int64_t>(kRecordSize),
                std::string_view(bytes.data(), bytes.size()), sites::kUsageWriteRecord);
}

void CloseUsageFile(Files& files, Files::Handle handle) {
  files.Close(handle, sites::kUsageClose);
}

void RewriteTable(Files& files, std::span<const DoorRecord> records) {
  std::string content;
  content.reserve(records.size() * kRecordSize);
  for (const DoorRecord& record : records) {
    const RecordBytes bytes = EncodeRecord(record);
    content.append(bytes.data(), bytes.size());
  }
  files.Replace(kUsageFileName, content, /*durable=*/true, sites::kUsageRewrite);
}

std::vector<DoorRecord> ReadRecords(Files& files, Files::Handle handle, Site size_site,
                                    Site read_site, bool* partial) {
  const auto size = static_cast<size_t>(files.Size(handle, size_site));
  std::string bytes(size - size % kRecordSize, '\0');
  files.ReadRecord(handle, 0, bytes.data(), bytes.size(), read_site);
  std::vector<DoorRecord> records;
  records.reserve(bytes.size() / kRecordSize);
  for (size_t at = 0; at < bytes.size(); at += kRecordSize) {
    records.push_back(DecodeRecord(bytes.data() + at));
  }
  *partial = size % kRecordSize != 0;
  return records;
}

bool NamesProgramFile(Files& files, const Bytes& path) {
  return files.SameFile(path, kUsageFileName) || files.SameFile(path, kConfigFileName);
}

Bytes ReadReportPath(Files& files, Site first_site) {
  const Files::Handle handle = files.Open(kConfigFileName, OpenMode::kRead, first_site);
  // The path is at most 255 bytes, so the first 255 bytes hold all of it.
  std::array<char, kTextMax> buffer;
  const size_t got = files.ReadSome(handle, 0, buffer.data(), buffer.size(), first_site.Plus(1));
  files.Close(handle, first_site.Plus(2));
  return FirstLine(std::string_view(buffer.data(), got));
}

Bytes FirstLine(std::string_view content) {
  const size_t end = content.find_first_of("\r\x1A");
  return Bytes(CutTo(content.substr(0, end), kTextMax));
}

}  // namespace duvor
