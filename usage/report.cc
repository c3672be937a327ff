#include "usage/report.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/error_codes.h"
#include "usage/exchange_order.h"
#include "usage/text.h"
#include "usage/usage_file.h"

namespace duvor {
namespace {

constexpr Site kStandardOutput{0x0003, 0x0001};
constexpr ReplaceSites kReplace = ReplaceSitesFrom({0x0003, 0x0010});

constexpr FailurePlace kPlaces[] = {
    {kStandardOutput, kStandardOutput, "writing the report to standard output (an empty report path)"},
    {kReplace.prepare, kReplace.rename, "replacing the report file"},
};

// A host colour code: byte 0x03 and the colour's character.
std::string Colour(char c) { return std::string{'\x03', c}; }

std::string Repeat(char byte, size_t count) { return std::string(count, byte); }

constexpr char kVertical = '\xB3';
constexpr char kDownLeft = '\xBF';
constexpr char kUpRight = '\xC0';
constexpr char kUpHorizontal = '\xC1';
constexpr char kDownHorizontal = '\xC2';
constexpr char kVerticalRight = '\xC3';
constexpr char kHorizontal = '\xC4';
constexpr char kCross = '\xC5';
constexpr char kUpLeft = '\xD9';
constexpr char kDownRight = '\xDA';
constexpr char kLineEnd[] = "\r\n";

std::string Heading() {
  const std::string frame = Colour('5');
  const std::string label = Colour('A');
  std::string text;
  text += frame + kDownRight + Repeat(kHorizontal, 34) + kDownLeft + kLineEnd;
  text += frame + kVertical + " " + Colour('6') + "Zozodurezov " + label + "- " + Colour('1') +
          "Revurididadizedudi " + frame + kVertical + kLineEnd;
  text += frame + kVerticalRight + kHorizontal + label + "Door" + frame + kHorizontal + label +
          "Name" + frame + Repeat(kHorizontal, 24) + kCross + kHorizontal + label + "Total" +
          frame + kHorizontal + label + "Uses" + frame + kHorizontal + kDownHorizontal +
          kHorizontal + label + "Since" + frame + Repeat(kHorizontal, 6) + kDownHorizontal +
          kHorizontal + label + "Percent" + frame + kHorizontal + kDownLeft + kLineEnd;
  return text;
}

std::string Footer() {
  return Colour('5') + kUpRight + Repeat(kHorizontal, 34) + kUpHorizontal +
         Repeat(kHorizontal, 12) + kUpHorizontal + Repeat(kHorizontal, 12) + kUpHorizontal +
         Repeat(kHorizontal, 9) + kUpLeft + kLineEnd;
}

// A record line with blank fields, and where each field starts in it. Built
// once from the layout; every line is then a copy with its fields filled in.
struct RecordLayout {
  std::string line;
  size_t name = 0, uses = 0, since = 0, percent = 0;
};

constexpr size_t kUsesWidth = 10;
constexpr size_t kPercentWidth = 7;

RecordLayout MakeRecordLayout() {
  RecordLayout layout;
  std::string& line = layout.line;
  const std::string frame = Colour('5');
  auto field = [&line](size_t width) {
    const size_t at = line.size();
    line.append(width, ' ');
    return at;
  };
  line += frame + kVertical + " " + Colour('2');
  layout.name = field(kNameMax);
  line += " " + frame + kVertical + " " + Colour('7');
  layout.uses = field(kUsesWidth);
  line += " " + frame + kVertical + " " + Colour('9');
  layout.since = field(kSinceMax);
  line += " " + frame + kVertical + " " + Colour('3');
  layout.percent = field(kPercentWidth);
  line += " " + frame + kVertical + kLineEnd;
  return layout;
}

// Copies `text`, cut to `width`, into the blank field at `at`.
void Fill(char* line, size_t at, std::string_view text, size_t width) {
  text = CutTo(text, width);
  std::copy(text.begin(), text.end(), line + at);
}

// `value` in decimal, with a minus sign when it is negative, into `digits`;
// returns the text. 32-bit arithmetic: a 16-bit machine divides that in one
// instruction, a 64-bit quotient bit by bit.
std::string_view Decimal(int32_t value, char (&digits)[12]) {
  char* end = digits + sizeof digits;
  char* at = end;
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--at = '-';
  return std::string_view(at, static_cast<size_t>(end - at));
}

// Writes one record line at `line` (92 bytes): the blank line with its fields
// filled in, each cut to its width.
void PutRecordLine(char* line, const RecordLayout& layout, const DoorRecord& record, int percent) {
  std::memcpy(line, layout.line.data(), layout.line.size());
  char digits[12];
  Fill(line, layout.name, record.Name(), kNameMax);
  Fill(line, layout.uses, Decimal(record.uses, digits), kUsesWidth);
  Fill(line, layout.since, record.Since(), kSinceMax);
  const std::string_view share = Decimal(percent, digits);
  Fill(line, layout.percent, share, kPercentWidth);
  line[layout.percent + share.size()] = '%';  // at most "100%", well inside the field
}

}  // namespace

int64_t TotalUses(std::span<const DoorRecord> records) {
  int64_t total = 0;
  for (const DoorRecord& record : records) total += record.uses;
  return total;
}

int Percent(int64_t uses, int64_t total) {
  if (total <= 0 || uses <= 0) return 0;
  if (uses >= total) return 100;
  // The two ratios whose extended-precision quotient falls just short.
  if (uses * 100 == total * 53) return 52;
  if (uses * 100 == total * 59) return 58;
  // Totals of real boards fit 32 bits with room for the factor 100: the
  // quotient then takes one division instead of a 64-bit one.
  if (total <= static_cast<int64_t>(UINT32_MAX / 100)) {
    return static_cast<int>(static_cast<uint32_t>(uses) * 100u / static_cast<uint32_t>(total));
  }
  return static_cast<int>(uses * 100 / total);
}

size_t ReportSize(size_t records) { return 264 + 92 * records; }

ReportContent::ReportContent(std::span<const DoorRecord> records)
    : records_(records), total_(TotalUses(records)) {}

std::string_view ReportContent::Next(char* buffer, size_t room) {
  static const RecordLayout layout = MakeRecordLayout();
  static const std::string heading = Heading();
  static const std::string footer = Footer();
  if (!heading_sent_) {
    heading_sent_ = true;
    return heading;
  }
  if (next_ < records_.size()) {
    // As many whole record lines as the room holds.
    const size_t line = layout.line.size();
    const size_t count = std::min(records_.size() - next_, room / line);
    for (size_t i = 0; i < count; ++i) {
      const DoorRecord& record = records_[next_ + i];
      PutRecordLine(buffer + i * line, layout, record, Percent(record.uses, total_));
    }
    next_ += count;
    return std::string_view(buffer, count * line);
  }
  if (!footer_sent_) {
    footer_sent_ = true;
    return footer;
  }
  return {};
}

std::string BuildReport(std::span<const DoorRecord> records) {
  std::string report;
  report.reserve(ReportSize(records.size()));
  ReportContent content(records);
  char buffer[Content::kLeastRoom];
  for (std::string_view piece; !(piece = content.Next(buffer, sizeof buffer)).empty();) {
    report += piece;
  }
  return report;
}

std::string ReportFileName(const std::string& report_path) {
  const std::string_view name = CutTo(report_path, 79);
  return std::string(name.substr(0, name.find('\0')));
}

void WriteReport(Files& files, std::span<DoorRecord> records, const std::string& report_path) {
  SortByUses(records);
  // Made line by line as it is written: the whole report is never in memory.
  ReportContent report(records);
  const std::string name = ReportFileName(report_path);
  if (name.empty()) {
    char buffer[2048];
    for (std::string_view piece; !(piece = report.Next(buffer, sizeof buffer)).empty();) {
      files.WriteStandardOutput(piece, kStandardOutput);
    }
  } else if (NamesProgramFile(files, name)) {
    // Written there, the report would take the place of every count.
    FatalStop(error_code::kAccessDenied, kReplace.prepare);
  } else {
    // Derived data that the next run rewrites: no fsync, so a count stays cheap.
    files.Replace(name, report, /*durable=*/false, kReplace);
  }
}

std::span<const FailurePlace> ReportPlaces() { return kPlaces; }

}  // namespace duvor
