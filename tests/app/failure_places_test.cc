// The table of failure places: the README's table for sysops and the manual
// page's list are the program's own, row for row, and no two operations
// share a place.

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

// The rows of the README's "| Place | Operation |" table.
Rows ReadmeRows() {
  std::istringstream readme(testing::ReadFile(DUVOR_SOURCE_DIR "/README.md"));
  Rows rows;
  bool inside = false;
  for (std::string line; std::getline(readme, line);) {
    if (line == "| Place | Operation |") {
      inside = true;
      continue;
    }
    if (!inside || line.rfind("|---", 0) == 0) continue;
    if (line.empty() || line[0] != '|') break;
    const size_t middle = line.find(" | ");
    rows.emplace_back(line.substr(2, middle - 2),
                      line.substr(middle + 3, line.size() - middle - 5));
  }
  return rows;
}

// The manual page's list of places under FATAL STOPS: ".TP", ".B place", the
// operation on the next line.
Rows ManualRows() {
  std::istringstream manual(testing::ReadFile(DUVOR_SOURCE_DIR "/doc/duvor.1"));
  Rows rows;
  bool inside = false;
  for (std::string line; std::getline(manual, line);) {
    if (line.rfind(".SH", 0) == 0) inside = line == ".SH FATAL STOPS";
    if (!inside || line.rfind(".TP", 0) != 0) continue;
    std::string tag;
    std::string text;
    std::getline(manual, tag);
    std::getline(manual, text);
    EXPECT_EQ(tag.rfind(".B ", 0), 0u) << "a place of the manual page is not bold: " << tag;
    rows.emplace_back(tag.substr(tag.find(' ') + 1), text);
  }
  return rows;
}

// The README's text as the manual page writes it: a range's dash is a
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

TEST(FailurePlaces, TheReadmeListsEveryPlaceAsTheProgramHasIt) {
  Rows expected;
  for (const FailurePlace& place : FailurePlaces()) {
    expected.emplace_back(PlaceText(place), std::string(place.what));
  }
  ExpectRows("README.md", ReadmeRows(), expected);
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
