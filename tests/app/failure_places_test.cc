// The table of failure places: the manual's source, the manual page's list
// and DUVOR.DOC's table are the program's own, row for row, and no two
// operations share a place.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stop/places.h"
#include "tests/support/process.h"

namespace duvor {
namespace {

std::string PlaceText(const FailurePlace& place) {
  char text[32];
  if (place.first == place.last) {
    std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(place.first.module),
                  static_cast<unsigned>(place.first.place));
  } else {
    std::snprintf(text, sizeof text, "%04X:%04X-%04X", static_cast<unsigned>(place.first.module),
                  static_cast<unsigned>(place.first.place),
                  static_cast<unsigned>(place.last.place));
  }
  return text;
}

using Rows = std::vector<std::pair<std::string, std::string>>;

// The lines of `text` after the first one equal to `marker`.
std::vector<std::string> LinesAfter(const std::string& text, const std::string& marker) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (inside) lines.push_back(line);
    inside = inside || line == marker;
  }
  return lines;
}

// The rows of a "| Place | Operation |" table, as the manual's source
// doc/manual.txt writes it.
Rows MarkdownRows(const std::string& path) {
  Rows rows;
  for (const std::string& line : LinesAfter(testing::ReadFile(path), "| Place | Operation |")) {
    if (line.rfind("|---", 0) == 0) continue;
    if (line.empty() || line[0] != '|') break;
    const size_t middle = line.find(" | ");
    rows.emplace_back(line.substr(2, middle - 2),
                      line.substr(middle + 3, line.size() - middle - 5));
  }
  return rows;
}

// The manual page's list of places: after the table's comment, ".TP", ".B
// place", the operation on the next line, up to the ".PD" that ends the list.
Rows ManualRows() {
  const std::vector<std::string> lines = LinesAfter(
      testing::ReadFile(DUVOR_SOURCE_DIR "/doc/duvor.1"), ".\\\" table: Place | Operation");
  Rows rows;
  for (size_t i = 0; i < lines.size() && lines[i] != ".PD"; ++i) {
    if (lines[i].rfind(".TP", 0) != 0) continue;
    const std::string tag = i + 1 < lines.size() ? lines[i + 1] : "";
    const std::string text = i + 2 < lines.size() ? lines[i + 2] : "";
    i += 2;
    EXPECT_EQ(tag.rfind(".B ", 0), 0u) << "a place of the manual page is not bold: " << tag;
    rows.emplace_back(tag.substr(tag.find(' ') + 1), text);
  }
  return rows;
}

// DUVOR.DOC's table: a "Place ... Operation" heading, a line of dashes, then
// each place at the left and its operation in the column under "Operation",
// wrapped onto indented lines; CR LF line ends. A blank line ends it.
Rows DosGuideRows() {
  std::istringstream guide(testing::ReadFile(DUVOR_DOS_GUIDE));
  Rows rows;
  size_t column = std::string::npos;
  for (std::string line; std::getline(guide, line);) {
    EXPECT_TRUE(!line.empty() && line.back() == '\r') << "a line without CR: " << line;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (column == std::string::npos) {
      const size_t place = line.find("Place");
      const size_t operation = line.find("Operation");
      if (place != std::string::npos && operation != std::string::npos &&
          line.find_first_not_of(' ', place + 5) == operation) {
        column = operation;
        std::getline(guide, line);  // the dashes
      }
      continue;
    }
    if (line.empty()) break;
    const std::string lead = line.substr(0, std::min(column, line.size()));
    const std::string text = line.size() > column ? line.substr(column) : "";
    const size_t start = lead.find_first_not_of(' ');
    if (start != std::string::npos) {
      rows.emplace_back(lead.substr(start, lead.find_last_not_of(' ') + 1 - start), text);
    } else if (!rows.empty()) {
      rows.back().second += " " + text;
    }
  }
  return rows;
}

// The source's text as the manual page writes it: a range's dash is a
// minus sign, a `name` is bold.
std::string ManualText(std::string_view text, bool is_place) {
  std::string out;
  bool bold = false;
  for (const char c : text) {
    if (c == '`') {
      out += (bold = !bold) ? "\\fB" : "\\fR";
    } else if (c == '-' && is_place) {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

// The source's text as DUVOR.DOC writes it: no markup, so a `name` is plain.
std::string DosGuideText(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != '`') out += c;
  }
  return out;
}

// Every row as the program has it, with the first row that differs named.
void ExpectRows(const char* document, const Rows& rows, const Rows& expected) {
  for (size_t i = 0; i < std::max(rows.size(), expected.size()); ++i) {
    const std::string has = i < rows.size() ? rows[i].first + " | " + rows[i].second : "(none)";
    const std::string wants =
        i < expected.size() ? expected[i].first + " | " + expected[i].second : "(none)";
    if (has != wants) {
      ADD_FAILURE() << document << ", row " << i + 1 << ":\n  has       " << has << "\n  should be "
                    << wants;
      return;
    }
  }
}

TEST(FailurePlaces, TheManualsSourceListsEveryPlaceAsTheProgramHasIt) {
  Rows expected;
  for (const FailurePlace& place : FailurePlaces()) {
    expected.emplace_back(PlaceText(place), std::string(place.what));
  }
  ExpectRows("doc/manual.txt", MarkdownRows(DUVOR_SOURCE_DIR "/doc/manual.txt"), expected);
}

TEST(FailurePlaces, TheDosGuideListsEveryPlaceAsTheProgramHasIt) {
  Rows expected;
  for (const FailurePlace& place : FailurePlaces()) {
    expected.emplace_back(PlaceText(place), DosGuideText(place.what));
  }
  ExpectRows("DUVOR.DOC", DosGuideRows(), expected);
}

TEST(FailurePlaces, TheManualPageListsEveryPlaceAsTheProgramHasIt) {
  Rows expected;
  for (const FailurePlace& place : FailurePlaces()) {
    expected.emplace_back(ManualText(PlaceText(place), true), ManualText(place.what, false));
  }
  ExpectRows("doc/duvor.1", ManualRows(), expected);
}

TEST(FailurePlaces, EachPlaceBelongsToOneOperation) {
  std::set<std::pair<int, int>> seen;
  for (const FailurePlace& place : FailurePlaces()) {
    ASSERT_EQ(place.first.module, place.last.module) << place.what;
    ASSERT_LE(place.first.place, place.last.place) << place.what;
    EXPECT_NE(place.first.module, 0) << place.what;
    for (int p = place.first.place; p <= place.last.place; ++p) {
      EXPECT_TRUE(seen.insert({place.first.module, p}).second) << place.what << " at " << p;
    }
  }
}

}  // namespace
}  // namespace duvor
