#include "usage/usage_file.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/error_codes.h"
#include "text/text.h"

namespace duvor {
namespace {

int64_t PlaceOf(size_t index) { return static_cast<int64_t>(index * kRecordSize); }

}  // namespace

UsageFile::UsageFile(Files& files, bool create, const UsageFilePlaces& places)
    : UsageFile(files, create, places, Loading::kWholeTable) {}

UsageFile::UsageFile(Files& files, bool create, const UsageFilePlaces& places, Loading loading)
    : files_(files), node_lock_(files.lock_port()), places_(places) {
  if (const int code = node_lock_.Take(); code != 0) FatalStop(code, places::kTakeLock);
  handle_ = files_.OpenLocked(kUsageFileName, create, places_.open);
  // A network client may still hold an old length of the file, longer than
  // what it reads: a read that comes short is tried once more with the
  // length looked at afresh before it is taken for damage.
  for (int attempt = 0;; ++attempt) {
    const int64_t size = files_.Size(handle_, places_.size);
    const auto record_size = static_cast<int64_t>(kRecordSize);
    if (size / record_size > static_cast<int64_t>(kMostDoors)) {
      too_many_ = true;
      return;
    }
    const auto whole = static_cast<size_t>(size / record_size);
    record_count_ = whole;
    partial_ = size % record_size != 0;
    if (loading == Loading::kOnDemand) return;
    records_.reserve(whole + 1);  // room for a door counted for the first time
    records_.resize(whole);       // left as allocated: read over next
    size_t got = 0;
    if constexpr (kRecordIsItsBytes) {
      // Straight into the records: no second copy of the file in memory.
      got = files_.ReadSome(handle_, 0, reinterpret_cast<char*>(records_.data()),
                            whole * kRecordSize, places_.read);
    } else {
      std::vector<char> bytes(whole * kRecordSize);
      got = files_.ReadSome(handle_, 0, bytes.data(), bytes.size(), places_.read);
      for (size_t i = 0; i < got / kRecordSize; ++i) {
        records_[i] = DecodeRecord(bytes.data() + i * kRecordSize);
      }
    }
    if (got == whole * kRecordSize) return;
    if (attempt == 1) FatalStop(error_code::kDiskRead, places_.read);
  }
}

void UsageFile::StopAtPartialRecord() const {
  if (partial_) FatalStop(error_code::kDiskRead, places_.read);
}

void UsageFile::CheckLock() {
  if (!node_lock_.StillHeld()) FatalStop(error_code::kLockLost, places::kLockLost);
}

namespace {
// Records read from or written to the usage file this many at a time.
constexpr size_t kRecordsPerRead = 16;

// The records as they are stored, as many as each room holds: no second
// copy of the file in memory.
class Records final : public Content {
 public:
  explicit Records(std::span<const DoorRecord> records) : records_(records) {}
  std::string_view Next(char* buffer, size_t room) override {
    const size_t count = std::min(records_.size() - next_, room / kRecordSize);
    for (size_t i = 0; i < count; ++i) {
      const RecordBytes bytes = EncodeRecord(records_[next_ + i]);
      std::copy(bytes.begin(), bytes.end(), buffer + i * kRecordSize);
    }
    next_ += count;
    return std::string_view(buffer, count * kRecordSize);
  }

 private:
  std::span<const DoorRecord> records_;
  size_t next_ = 0;
};
}  // namespace

void UsageFile::Write(size_t index) { Write(index, records_.at(index)); }

void UsageFile::Append(const DoorRecord& record) {
  records_.push_back(record);
  ++record_count_;
  const size_t index = records_.size() - 1;
  const RecordBytes bytes = EncodeRecord(record);
  CheckLock();
  FileSystem& fs = files_.file_system();
  if (const int code =
          fs.WriteAt(handle_, PlaceOf(index), std::string_view(bytes.data(), bytes.size()));
      code != 0) {
    // A full disk or a size limit may have stored part of the record: cut
    // back to the whole ones, or no run could read the file again.
    fs.Truncate(handle_, PlaceOf(index));
    FatalStop(code, places_.write);
  }
}

void UsageFile::Write(size_t index, const DoorRecord& record) {
  const RecordBytes bytes = EncodeRecord(record);
  CheckLock();
  files_.WriteAt(handle_, PlaceOf(index), std::string_view(bytes.data(), bytes.size()),
                 places_.write);
}

// Not inlined into its one caller, the sysop's R: that costs the DOS build
// more code.
[[gnu::noinline]] void UsageFile::WriteAll() {
  std::vector<char> buffer(kRecordsPerRead * kRecordSize);
  Records content(records_);
  size_t at = 0;
  for (std::string_view piece; !(piece = content.Next(buffer.data(), buffer.size())).empty();) {
    CheckLock();
    files_.WriteAt(handle_, at, piece, places_.write);
    at += piece.size();
  }
}

void UsageFile::ScanRecords(bool (*visit)(void* callable, size_t index, const DoorRecord& record),
                            void* callable) {
  std::vector<char> bytes(kRecordsPerRead * kRecordSize);
  for (size_t first = 0; first < record_count_; first += kRecordsPerRead) {
    const size_t count = std::min(kRecordsPerRead, record_count_ - first);
    files_.ReadRecord(handle_, PlaceOf(first), bytes.data(), count * kRecordSize, places_.read);
    for (size_t i = 0; i < count; ++i) {
      if (!visit(callable, first + i, DecodeRecord(bytes.data() + i * kRecordSize))) return;
    }
  }
}

void UsageFile::Rewrite(std::span<const DoorRecord> records) {
  // No handle of the file stays open while it is replaced: Windows, and DOS
  // under SHARE, refuse to replace an open file, this process's own handle
  // included. The lock of the nodes keeps every other writer out meanwhile.
  files_.Close(handle_, places_.close);
  open_ = false;
  Records content(records);
  CheckLock();
  files_.Replace(kUsageFileName, content, /*durable=*/true, places::kUsageRewrite);
}

void UsageFile::Close() {
  if (open_) files_.Close(handle_, places_.close);
  open_ = false;
  if (const int code = node_lock_.Release(); code != 0) FatalStop(code, places::kRemoveLock);
}

bool NamesProgramFile(Files& files, const Bytes& path) {
  return files.file_system().NamesOneOf(path, kUsageFileName, kConfigFileName);
}

Bytes ReadReportPath(Files& files, const ConfigPlaces& places) {
  const Files::Handle handle = files.Open(kConfigFileName, OpenMode::kRead, places.open);
  // The path is at most 255 bytes, so the first 255 bytes hold all of it.
  std::array<char, kTextMax> buffer;
  const size_t got = files.ReadSome(handle, 0, buffer.data(), buffer.size(), places.read);
  files.Close(handle, places.close);
  return FirstLine(std::string_view(buffer.data(), got));
}

Bytes FirstLine(std::string_view content) {
  // A byte at a time against the two ends: find_first_of asks a search of
  // its set for every byte.
  size_t end = 0;
  while (end < content.size() && content[end] != '\r' && content[end] != '\x1A') ++end;
  return Bytes(CutTo(content.substr(0, end), kTextMax));
}

}  // namespace duvor
