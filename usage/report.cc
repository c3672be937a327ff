#include "usage/report.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/error_codes.h"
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

void AppendRecordLine(std::string& report, const RecordLayout& layout, const DoorRecord& record,
                      int percent) {
  const size_t start = report.size();
  report += layout.line;
  char* line = report.data() + start;
  Fill(line, layout.name, record.Name(), kNameMax);
  const std::string uses = std::to_string(record.uses);
  Fill(line, layout.uses, uses, kUsesWidth);
  Fill(line, layout.since, record.Since(), kSinceMax);
  const std::string share = std::to_string(percent) + "%";
  Fill(line, layout.percent, share, kPercentWidth);
}

// True when one of the eight counts at `counts` exceeds `held`.
bool AnyGreater(const int32_t* counts, int32_t held) {
  using Lanes = int32_t __attribute__((vector_size(16)));
  Lanes low, high;
  std::memcpy(&low, counts, sizeof low);
  std::memcpy(&high, counts + 4, sizeof high);
  const Lanes limit = {held, held, held, held};
  const Lanes greater = (low > limit) | (high > limit);  // -1 in each lane that exceeds
  uint64_t halves[2];
  std::memcpy(halves, &greater, sizeof halves);
  return (halves[0] | halves[1]) != 0;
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
  return static_cast<int>(uses * 100 / total);
}

void SortByUses(std::span<DoorRecord> records) {
  // The exchange sort runs on the counts and record numbers alone, packed
  // together, and the records move once at the end: the same order, without
  // swapping 48-byte records through the quadratic loop.
  const size_t count = records.size();
  std::vector<int32_t> uses(count);
  std::vector<uint32_t> from(count);
  for (size_t i = 0; i < count; ++i) {
    uses[i] = records[i].uses;
    from[i] = static_cast<uint32_t>(i);
  }
  for (size_t i = 0; i + 1 < count; ++i) {
    // The count standing at slot i while j moves on; a greater count at j
    // takes its place and leaves it at j, as the swap does.
    int32_t held = uses[i];
    size_t j = i + 1;
    while (j < count) {
      // Skip blocks of eight in which no count exceeds the one held, eight
      // comparisons at a time; most of each pass is just that.
      if (j + 8 <= count && !AnyGreater(&uses[j], held)) {
        j += 8;
        continue;
      }
      if (uses[j] > held) {
        std::swap(held, uses[j]);
        std::swap(from[i], from[j]);
      }
      ++j;
    }
    uses[i] = held;
  }
  const std::vector<DoorRecord> before(records.begin(), records.end());
  for (size_t i = 0; i < count; ++i) records[i] = before[from[i]];
}

std::string BuildReport(std::span<const DoorRecord> records) {
  static const RecordLayout layout = MakeRecordLayout();
  const int64_t total = TotalUses(records);
  std::string report;
  report.reserve(264 + 92 * records.size());
  report += Heading();
  for (const DoorRecord& record : records) {
    AppendRecordLine(report, layout, record, Percent(record.uses, total));
  }
  report += Footer();
  return report;
}

std::string ReportFileName(const std::string& report_path) {
  const std::string_view name = CutTo(report_path, 79);
  return std::string(name.substr(0, name.find('\0')));
}

void WriteReport(Files& files, std::span<DoorRecord> records, const std::string& report_path) {
  SortByUses(records);
  const std::string report = BuildReport(records);
  const std::string name = ReportFileName(report_path);
  if (name.empty()) {
    files.WriteStandardOutput(report, kStandardOutput);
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
