#include "usage/report.h"

#include <algorithm>
#include <utility>

#include "platform/fail_sites.h"
#include "usage/text.h"

namespace duvor {
namespace {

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

// `text` padded with spaces and cut to exactly `width` bytes.
std::string Field(std::string_view text, size_t width) {
  std::string field(CutTo(text, width));
  field.resize(width, ' ');
  return field;
}

std::string RecordLine(const DoorRecord& record, int percent) {
  const std::string frame = Colour('5');
  const std::string bar = frame + kVertical + " ";
  return frame + kVertical + " " + Colour('2') + Field(record.Name(), kNameMax) + " " + bar +
         Colour('7') + Field(std::to_string(record.uses), 10) + " " + bar + Colour('9') +
         Field(record.Since(), kSinceMax) + " " + bar + Colour('3') +
         Field(std::to_string(percent) + "%", 7) + " " + frame + kVertical + kLineEnd;
}

}  // namespace

int64_t TotalUses(const DoorTable& table, int n) {
  int64_t total = 0;
  for (int slot = 1; slot <= n; ++slot) total += table.Slot(slot).uses;
  return total;
}

int Percent(int64_t uses, int64_t total) {
  if (total <= 0 || uses <= 0) return 0;
  if (uses >= total) return 100;
  // The two ratios whose extended-precision quotient falls just short.
  if (uses * 100 == total * 53) return 52;
  if (uses * 100 == total * 59) return 58;
  return static_cast<int>(uses * 100 / total);
}

void SortByUses(DoorTable& table, int n) {
  for (int i = 1; i < n; ++i) {
    for (int j = i + 1; j <= n; ++j) {
      if (table.Slot(j).uses > table.Slot(i).uses) std::swap(table.Slot(i), table.Slot(j));
    }
  }
}

std::string BuildReport(const DoorTable& table, int n) {
  const int64_t total = TotalUses(table, n);
  std::string report = Heading();
  report.reserve(264 + 92 * static_cast<size_t>(n));
  for (int slot = 1; slot <= n; ++slot) {
    const DoorRecord& record = table.Slot(slot);
    report += RecordLine(record, Percent(record.uses, total));
  }
  report += Footer();
  return report;
}

std::string ReportFileName(const std::string& report_path) {
  const std::string_view name = CutTo(report_path, 79);
  return std::string(name.substr(0, name.find('\0')));
}

void WriteReport(Files& files, DoorTable& table, int n, const std::string& report_path) {
  SortByUses(table, n);
  const std::string report = BuildReport(table, n);
  const std::string name = ReportFileName(report_path);
  if (name.empty()) {
    files.WriteStandardOutput(report, sites::kReportStandardOutput);
  } else {
    // Derived data that the next run rewrites: no fsync, so a count stays cheap.
    files.Replace(name, report, /*durable=*/false, sites::kReportReplace);
  }
}

}  // namespace duvor
