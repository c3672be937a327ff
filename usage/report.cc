#include "usage/report.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "platform/error_codes.h"
#include "text/text.h"
#include "usage/exchange_order.h"
#include "usage/usage_file.h"

namespace duvor {
namespace {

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

constexpr size_t kUsesWidth = 10;
constexpr size_t kPercentWidth = 7;

// The report's fixed bytes are made at compile time by one writer run
// twice: once to count them, once to store them. They cost no code, and
// every run copies them as they are.
struct ByteCounter {
  size_t size = 0;
  constexpr void Put(char) { ++size; }
};
template <size_t N>
struct ByteArray {
  std::array<char, N> bytes{};
  size_t size = 0;
  constexpr void Put(char c) { bytes[size++] = c; }
};

template <typename Out>
constexpr void Put(Out& out, std::string_view text) {
  for (const char c : text) out.Put(c);
}
template <typename Out>
constexpr void Repeat(Out& out, char c, size_t count) {
  for (size_t i = 0; i < count; ++i) out.Put(c);
}
// A host colour code: byte 0x03 and the colour's character.
template <typename Out>
constexpr void Colour(Out& out, char c) {
  out.Put('\x03');
  out.Put(c);
}
template <typename Out>
constexpr void LineEnd(Out& out) {
  out.Put('\r');
  out.Put('\n');
}

// A line of the frame: `left`, runs of `widths` horizontal bars with `joint`
// between them, `right`.
template <typename Out>
constexpr void WriteFrameLine(Out& out, char left, std::initializer_list<size_t> widths, char joint,
                              char right) {
  Colour(out, '5');
  out.Put(left);
  for (const size_t* width = widths.begin(); width != widths.end(); ++width) {
    if (width != widths.begin()) out.Put(joint);
    Repeat(out, kHorizontal, *width);
  }
  out.Put(right);
  LineEnd(out);
}

template <typename Out>
constexpr void WriteHeading(Out& out) {
  WriteFrameLine(out, kDownRight, {34}, kHorizontal, kDownLeft);
  Colour(out, '5');
  Put(out, "\xB3 ");
  Colour(out, '6');
  Put(out, "Zozodurezov ");
  Colour(out, 'A');
  Put(out, "- ");
  Colour(out, '1');
  Put(out, "Revurididadizedudi ");
  Colour(out, '5');
  out.Put(kVertical);
  LineEnd(out);
  Colour(out, '5');
  out.Put(kVerticalRight);
  out.Put(kHorizontal);
  Colour(out, 'A');
  Put(out, "Door");
  Colour(out, '5');
  out.Put(kHorizontal);
  Colour(out, 'A');
  Put(out, "Name");
  Colour(out, '5');
  Repeat(out, kHorizontal, 24);
  out.Put(kCross);
  out.Put(kHorizontal);
  Colour(out, 'A');
  Put(out, "Total");
  Colour(out, '5');
  out.Put(kHorizontal);
  Colour(out, 'A');
  Put(out, "Uses");
  Colour(out, '5');
  out.Put(kHorizontal);
  out.Put(kDownHorizontal);
  out.Put(kHorizontal);
  Colour(out, 'A');
  Put(out, "Since");
  Colour(out, '5');
  Repeat(out, kHorizontal, 6);
  out.Put(kDownHorizontal);
  out.Put(kHorizontal);
  Colour(out, 'A');
  Put(out, "Percent");
  Colour(out, '5');
  out.Put(kHorizontal);
  out.Put(kDownLeft);
  LineEnd(out);
}

template <typename Out>
constexpr void WriteFooter(Out& out) {
  WriteFrameLine(out, kUpRight, {34, 12, 12, 9}, kUpHorizontal, kUpLeft);
}

// A record line with blank fields; where each field starts in it.
struct FieldStarts {
  size_t name = 0, uses = 0, since = 0, percent = 0;
};
// One field of a record line: the frame's bar, then `width` blanks in
// `colour`; where the blanks start.
template <typename Out>
constexpr size_t WriteBlankField(Out& out, char colour, size_t width) {
  Colour(out, '5');
  Put(out, "\xB3 ");
  Colour(out, colour);
  const size_t start = out.size;
  Repeat(out, ' ', width);
  Put(out, " ");
  return start;
}
template <typename Out>
constexpr FieldStarts WriteBlankLine(Out& out) {
  FieldStarts at;
  at.name = WriteBlankField(out, '2', kNameMax);
  at.uses = WriteBlankField(out, '7', kUsesWidth);
  at.since = WriteBlankField(out, '9', kSinceMax);
  at.percent = WriteBlankField(out, '3', kPercentWidth);
  Colour(out, '5');
  out.Put(kVertical);
  LineEnd(out);
  return at;
}

template <typename Write>
constexpr size_t SizeOf(Write write) {
  ByteCounter counter;
  write(counter);
  return counter.size;
}

constexpr auto kWriteHeading = [](auto& out) { WriteHeading(out); };
constexpr auto kWriteFooter = [](auto& out) { WriteFooter(out); };
constexpr auto kWriteBlankLine = [](auto& out) { WriteBlankLine(out); };

template <size_t N, typename Write>
constexpr ByteArray<N> Made(Write write) {
  ByteArray<N> made;
  write(made);
  return made;
}

constexpr auto kHeading = Made<SizeOf(kWriteHeading)>(kWriteHeading);
constexpr auto kFooter = Made<SizeOf(kWriteFooter)>(kWriteFooter);
constexpr auto kBlankLine = Made<SizeOf(kWriteBlankLine)>(kWriteBlankLine);
constexpr FieldStarts kField = [] {
  ByteArray<kBlankLine.size> line;
  return WriteBlankLine(line);
}();
constexpr size_t kLineSize = kBlankLine.size;
static_assert(kHeading.size + kFooter.size == 264 && kLineSize == 92, "the report's layout");
static_assert(kPercentWidth >= 4, "100% fits its field");

// A copy of a few bytes whose number is known here: two moves. (DOS's
// freestanding build knows memcpy only as a call, or as a string
// instruction, which costs a step more than a move.)
template <size_t kCount>
void CopySmall(char* to, const char* from) {
  __builtin_memcpy(to, from, kCount);
}

// "00" to "99": two digits per division.
constexpr auto kTwoDigits = [] {
  std::array<char, 200> pairs{};
  for (size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The decimal digits of `magnitude` written back from `end`, two a
// division; returns where they begin. 32-bit arithmetic: a 16-bit machine
// divides that in one instruction, a 64-bit quotient bit by bit.
char* PutDigitsBefore(char* end, uint32_t magnitude) {
  while (magnitude >= 100) {
    const uint32_t pair = magnitude % 100;
    magnitude /= 100;
    end -= 2;
    CopySmall<2>(end, &kTwoDigits[2 * pair]);
  }
  if (magnitude >= 10) {
    end -= 2;
    CopySmall<2>(end, &kTwoDigits[2 * magnitude]);
  } else {
    *--end = static_cast<char>('0' + magnitude);
  }
  return end;
}

// Writes a count in decimal at `to`, cut to its field; the field is blank
// behind it already. Only a negative count (a minus sign and ten digits)
// can be longer than the field.
void PutCount(char* to, int32_t value) {
  static_assert(kUsesWidth >= 10, "every count that is not negative fits the field");
  if (value >= 0 && value < 10000) {
    // Most boards' counts: one division.
    const auto high = static_cast<uint32_t>(value) / 100;
    const auto low = static_cast<uint32_t>(value) % 100;
    const char* const low_digits = &kTwoDigits[2 * low];
    if (high >= 10) {
      CopySmall<2>(to, &kTwoDigits[2 * high]);
      CopySmall<2>(to + 2, low_digits);
      return;
    }
    if (high > 0) {
      to[0] = static_cast<char>('0' + high);
      CopySmall<2>(to + 1, low_digits);
      return;
    }
    if (low >= 10) {
      CopySmall<2>(to, low_digits);
      return;
    }
    to[0] = low_digits[1];
    return;
  }
  if (value >= 0) {
    const auto magnitude = static_cast<uint32_t>(value);
    size_t size = 1;
    for (uint32_t power = 10; size < 10 && magnitude >= power; power *= 10) ++size;
    PutDigitsBefore(to + size, magnitude);
    return;
  }
  char digits[12];
  char* const end = digits + sizeof digits;
  char* at = PutDigitsBefore(end, 0u - static_cast<uint32_t>(value));
  *--at = '-';
  std::memcpy(to, at, std::min(static_cast<size_t>(end - at), kUsesWidth));
}

// "0%  " to "100%": each percent as its field begins, four bytes a percent.
// The field is blank behind them already.
constexpr auto kPercentTexts = [] {
  std::array<char, 4 * 101> texts{};
  for (size_t p = 0; p <= 100; ++p) {
    char* text = &texts[4 * p];
    size_t at = 0;
    if (p == 100) text[at++] = '1';
    if (p >= 10) text[at++] = static_cast<char>('0' + p / 10 % 10);
    text[at++] = static_cast<char>('0' + p % 10);
    text[at++] = '%';
    while (at < 4) text[at++] = ' ';
  }
  return texts;
}();

// Writes one record line at `line` (92 bytes): the blank line with its fields
// filled in, each cut to its width.
void PutRecordLine(char* line, const DoorRecord& record, const PercentOfTotal& shares) {
  std::memcpy(line, kBlankLine.bytes.data(), kLineSize);
  const std::string_view name = record.Name();
  std::memcpy(line + kField.name, name.data(), name.size());
  PutCount(line + kField.uses, record.uses);
  const std::string_view since = record.Since();
  std::memcpy(line + kField.since, since.data(), since.size());
  CopySmall<4>(line + kField.percent,
               &kPercentTexts[4 * static_cast<size_t>(shares.Of(record.uses))]);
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
  // quotient then takes one division.
  if (total <= static_cast<int64_t>(UINT32_MAX / 100)) {
    return static_cast<int>(static_cast<uint32_t>(uses) * 100u / static_cast<uint32_t>(total));
  }
  // Larger ones: the quotient is below 100, so seven steps of long
  // division find it, with no 64-bit division.
  const int64_t scaled = uses * 100;
  int64_t rest = scaled;
  int quotient = 0;
  for (int bit = 6; bit >= 0; --bit) {
    if (rest >= total << bit) {
      rest -= total << bit;
      quotient |= 1 << bit;
    }
  }
  return quotient;
}

PercentOfTotal::PercentOfTotal(int64_t total) : total_(total) {
  small_ = total > 0 && total <= static_cast<int64_t>(UINT32_MAX / 100);
  if (small_) {
    total32_ = static_cast<uint32_t>(total);
    // The two ratios that fall short need a total divisible by 100 (53 and
    // 59 are prime to 100): then they are these two counts.
    if (total32_ % 100 == 0) {
      at53_ = total32_ / 100 * 53;
      at59_ = total32_ / 100 * 59;
    }
  }
}

size_t ReportSize(size_t records) { return kHeading.size + kFooter.size + kLineSize * records; }

ReportContent::ReportContent(std::span<const DoorRecord> records, std::span<const uint32_t> order)
    : records_(records), order_(order), total_(TotalUses(records)) {}

std::string_view ReportContent::Next(char* buffer, size_t room) {
  // As much as the room holds, in order: the heading, whole record lines,
  // the footer. The least room holds the heading or a line.
  size_t used = 0;
  if (!heading_sent_) {
    std::memcpy(buffer, kHeading.bytes.data(), kHeading.size);
    used = kHeading.size;
    heading_sent_ = true;
  }
  if (next_ < records_.size()) {
    const PercentOfTotal shares(total_);
    const size_t count = std::min(records_.size() - next_, (room - used) / kLineSize);
    // In locals: the lines' bytes may alias the members, which would be read
    // again at every line.
    const DoorRecord* const records = records_.data();
    const uint32_t* const order = order_.data();
    char* line = buffer + used;
    for (size_t k = next_, end = next_ + count; k < end; ++k, line += kLineSize) {
      PutRecordLine(line, records[order[k]], shares);
    }
    used += count * kLineSize;
    next_ += count;
  }
  if (next_ == records_.size() && !footer_sent_ && room - used >= kFooter.size) {
    std::memcpy(buffer + used, kFooter.bytes.data(), kFooter.size);
    used += kFooter.size;
    footer_sent_ = true;
  }
  return std::string_view(buffer, used);
}

size_t ReportRoom(size_t records) {
  // The order (n words) beside the sort's work space, a header each; 512
  // bytes for the report's name and the program's path.
  return records * sizeof(uint32_t) + ExchangeSortRoom(records) + 512;
}

std::string ReportFileName(const std::string& report_path) {
  const std::string_view name = CutTo(report_path, 79);
  return std::string(name.substr(0, name.find('\0')));
}

namespace {

// The report to standard output, a piece at a time. Never inlined: its
// buffer is on the stack only while it runs, not under every report's
// replacement of a file (DOS has 6 KB of stack).
[[gnu::noinline]] void WriteToStandardOutput(Files& files, Content& report) {
  char buffer[2048];
  for (std::string_view piece; !(piece = report.Next(buffer, sizeof buffer)).empty();) {
    files.WriteStandardOutput(piece, places::kReportOutput);
  }
}

// Writes the report of the records, in the order of the report's sort, to
// the file `name` or, when it is empty, to standard output. A failure stops
// the program when `stop`; otherwise a failed replacement of the file
// returns its code.
int PutReport(Files& files, std::span<const DoorRecord> records, const std::string& name,
              bool stop) {
  // The records are read in the sort's order where they are: none moves.
  const auto order = std::make_unique_for_overwrite<uint32_t[]>(records.size());
  ExchangeSortOrder(records, std::span<uint32_t>(order.get(), records.size()));
  // Made line by line as it is written: the whole report is never in memory.
  ReportContent report(records, std::span<const uint32_t>(order.get(), records.size()));
  if (name.empty()) {
    WriteToStandardOutput(files, report);
    return 0;
  }
  // Derived data that the next run rewrites: no fsync, so a count stays
  // cheap. Never over the usage file (it would take the place of every
  // count), the configuration or the program.
  const ReplaceResult result =
      files.file_system().ReplaceApart(name, report, kUsageFileName, kConfigFileName);
  if (stop) files.CheckReplaced(result, places::kReportReplace);
  return result.code;
}

}  // namespace

void WriteReport(Files& files, std::span<const DoorRecord> records,
                 const std::string& report_path) {
  PutReport(files, records, ReportFileName(report_path), /*stop=*/true);
}

int TryWriteReport(Files& files, std::span<const DoorRecord> records,
                   const std::string& report_path) {
  const std::string name = ReportFileName(report_path);
  return name.empty() ? 0 : PutReport(files, records, name, /*stop=*/false);
}

}  // namespace duvor
