#pragma once
// The usage report: a display file for the host, every door ranked by its
// count, framed with line-drawing bytes and coloured with the host's colour
// codes (0x03 and a character).

#include <cstdint>
#include <span>
#include <string>

#include "files/files.h"
#include "usage/door_record.h"
#include "usage/exchange_order.h"

namespace duvor {

/// The sum of uses, in 64 bits so that it cannot overflow.
int64_t TotalUses(std::span<const DoorRecord> records);

/// The share of `uses` in `total` in whole percent, truncated: exactly
/// floor(100 * uses / total), except that a ratio of exactly 53/100 gives 52
/// and one of 59/100 gives 58, as the 80-bit extended-precision quotient
/// gives them (it lies just below). 0 when total is 0 or less; kept within
/// 0-100 for files that hold negative counts. For totals of a table's
/// counts: |total| below 2^41.
int Percent(int64_t uses, int64_t total);

/// Percent(uses, total) for the counts of one total, with what depends on
/// the total alone worked out once: where the total leaves room for the
/// factor 100 in 32 bits, one 32-bit division a count and no 64-bit
/// product.
class PercentOfTotal {
 public:
  explicit PercentOfTotal(int64_t total);
  int Of(int32_t uses) const {
    if (!small_) return Percent(uses, total_);
    if (uses <= 0) return 0;
    const auto count = static_cast<uint32_t>(uses);
    if (count >= total32_) return 100;
    if (count == at53_) return 52;
    if (count == at59_) return 58;
    return static_cast<int>(count * 100u / total32_);
  }

 private:
  int64_t total_;
  bool small_ = false;
  uint32_t total32_ = 0;
  uint32_t at53_ = 0;  // 0: no count gives exactly 53 or 59 percent
  uint32_t at59_ = 0;
};

/// The report's size for `records` records: 264 + 92 n bytes.
size_t ReportSize(size_t records);

/// The report's bytes for the records in `order` (order[k] is the record of
/// line k), made piece by piece: as much of the heading, the whole record
/// lines and the footer as each room holds.
class ReportContent final : public Content {
 public:
  ReportContent(std::span<const DoorRecord> records, std::span<const uint32_t> order);
  std::string_view Next(char* buffer, size_t room) override;

 private:
  std::span<const DoorRecord> records_;
  std::span<const uint32_t> order_;
  int64_t total_;
  size_t next_ = 0;
  bool heading_sent_ = false;
  bool footer_sent_ = false;
};

/// The most heap that writing the report of `records` records takes at once:
/// its order, the sort's work space, and a little for names and paths.
size_t ReportRoom(size_t records);

/// The name of the report file: the report path's first 79 bytes, up to a
/// zero byte. Empty means standard output.
std::string ReportFileName(const std::string& report_path);

/// Writes the report of the records, in the order of the report's sort, to
/// `report_path` (replacing the file as a whole) or, when the name is
/// empty, to standard output. The records stay where they are. A path that
/// names the usage or configuration file stops with code 5.
void WriteReport(Files& files, std::span<const DoorRecord> records, const std::string& report_path);

/// WriteReport for a caller that goes on when the report cannot be written
/// (the sysop's R, S and K, whose change of the usage file stands): the
/// same bytes replace the file, and a failure returns its code (5 for a
/// path that names the usage or configuration file) instead of stopping.
/// An empty name writes nothing: sysop mode draws on the terminal, which
/// standard output may be too.
int TryWriteReport(Files& files, std::span<const DoorRecord> records,
                   const std::string& report_path);

}  // namespace duvor
