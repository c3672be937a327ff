#pragma once
// The program's own files in the current directory: the usage file (one
// 48-byte record per door, in the order doors were first counted) and the
// configuration file (its first line is the report path).

#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "files/files.h"
#include "lock/node_lock.h"
#include "usage/door_record.h"

namespace duvor {

inline constexpr char kUsageFileName[] = "duvor.dat";
inline constexpr char kConfigFileName[] = "duvor.cfg";

/// The most doors the usage file may hold: what one table of the program
/// takes. A larger file is refused, never read.
inline constexpr size_t kMostDoors = 500;

/// An allocator that leaves the bytes of a record made without a value as
/// they are: the table is sized for the file's records and then read over
/// at once, never cleared first. Records made from a value are made as
/// usual. DoorRecord, an aggregate, is an implicit-lifetime type, so the
/// storage that the allocation returns holds its records already.
template <typename T>
struct ReadOverAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = ReadOverAllocator<U>;
  };
  ReadOverAllocator() = default;
  template <typename U>
  ReadOverAllocator(const ReadOverAllocator<U>&) noexcept {}  // NOLINT: as std::allocator converts
  template <typename U>
  void construct(U*) noexcept {}
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

/// The records of the usage file in memory.
using RecordTable = std::vector<DoorRecord, ReadOverAllocator<DoorRecord>>;

/// The usage file, open and locked for as long as one operation needs it
/// (under the lock of the nodes, lock/node_lock.h, and the system's own): it
/// owns the records it read and writes them back, one at its place or all
/// as a new file. Nothing outside it knows the bytes of a record's place.
class UsageFile {
 public:
  /// Takes the lock of the nodes, opens the usage file for reading and
  /// writing and waits for its exclusive lock (creating it empty when it is missing and `create` is
  /// set), then reads its whole records. A file of more than 500 records is
  /// not read: too_many(). A partial record behind the whole ones is not
  /// read either: partial(), and StopAtPartialRecord stops where reading it
  /// would have failed.
  UsageFile(Files& files, bool create, const UsageFilePlaces& places);
  /// The same, but the records stay in the file and Scan reads them a few
  /// at a time: for a caller that already holds a list of the doors and has
  /// no room for a second table (DOS).
  enum class Loading { kWholeTable, kOnDemand };
  UsageFile(Files& files, bool create, const UsageFilePlaces& places, Loading loading);
  UsageFile(const UsageFile&) = delete;
  UsageFile& operator=(const UsageFile&) = delete;

  bool too_many() const { return too_many_; }
  bool partial() const { return partial_; }
  /// Stops with code 100 at the read place when a partial record follows.
  void StopAtPartialRecord() const;

  /// The whole records in file order (none when loaded on demand).
  RecordTable& records() { return records_; }
  /// How many whole records the file holds, loaded or not.
  size_t record_count() const { return record_count_; }

  /// Calls visit(index, record) for the whole records in file order, read
  /// from the file a few at a time, until visit returns false.
  template <typename Visit>
  void Scan(Visit&& visit) {
    using Callable = std::remove_reference_t<Visit>;
    ScanRecords(
        [](void* callable, size_t index, const DoorRecord& record) {
          return (*static_cast<Callable*>(callable))(index, record);
        },
        const_cast<void*>(static_cast<const void*>(&visit)));
  }
  /// Writes `record` at the place of record `index`: one write of 48 bytes.
  void Write(size_t index, const DoorRecord& record);

  /// Writes record `index` at its place: one write of 48 bytes.
  void Write(size_t index);
  /// Writes every record at its place, a few at a time, the lock looked at
  /// before each write.
  void WriteAll();
  /// Adds a record behind the others, in the file too. A write that fails
  /// leaves the file as long as it was.
  void Append(const DoorRecord& record);
  /// Replaces the file as a whole with `records` in their order, durably: a
  /// stop at any moment leaves the old file or the new one. The file is
  /// closed first (no system replaces an open file everywhere); the lock of
  /// the nodes is held on until Close.
  void Rewrite(std::span<const DoorRecord> records);
  /// Closes the file and releases its locks.
  void Close();
  /// True while the lock of the nodes is still this process's: false when
  /// another node took it over after the last write (this one stood still),
  /// and then what the last write was for is that node's to do.
  bool StillLocked() { return node_lock_.StillHeld(); }

 private:
  // Scan without a std::function: a 16-bit DOS code segment has little room.
  // Stops with kLockLost unless the lock of the nodes is still this
  // process's: right before each write.
  void CheckLock();
  void ScanRecords(bool (*visit)(void* callable, size_t index, const DoorRecord& record),
                   void* callable);

  Files& files_;
  NodeLock node_lock_;
  UsageFilePlaces places_;
  Files::Handle handle_ = -1;
  bool open_ = true;  // the handle, closed before a rewrite
  RecordTable records_;
  size_t record_count_ = 0;
  bool too_many_ = false;
  bool partial_ = false;
};

/// True when `path` names the usage file, the configuration file or the
/// running program itself, which the report must never overwrite: the next
/// door start would run the report, or find no counts.
bool NamesProgramFile(Files& files, const Bytes& path);

/// The report path: the configuration file's first line, cut to 255 bytes.
/// A missing configuration file stops with code 2.
Bytes ReadReportPath(Files& files, const ConfigPlaces& places);

/// The bytes before the first CR or 1A byte (or the end), cut to 255 bytes.
/// An LF alone does not end the line.
Bytes FirstLine(std::string_view content);

}  // namespace duvor
