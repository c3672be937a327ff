// The table of failure places: the README's table for sysops is the
// program's own, row for row, and no two operations share a place.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/program.h"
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
                  static_cast<unsigned>(place.first.place), static_cast<unsigned>(place.last.place));
  }
  return text;
}

// The rows of the README's "| Place | Operation |" table.
std::vector<std::pair<std::string, std::string>> ReadmeRows() {
  std::istringstream readme(testing::ReadFile(DUVOR_SOURCE_DIR "/README.md"));
  std::vector<std::pair<std::string, std::string>> rows;
  bool inside = false;
  for (std::string line; std::getline(readme, line);) {
    if (line == "| Place | Operation |") {
      inside = true;
      continue;
    }
    if (!inside || line.rfind("|---", 0) == 0) continue;
    if (line.empty() || line[0] != '|') break;
    const size_t middle = line.find(" | ");
    rows.emplace_back(line.substr(2, middle - 2), line.substr(middle + 3, line.size() - middle - 5));
  }
  return rows;
}

TEST(FailurePlaces, TheReadmeListsEveryPlaceAsTheProgramHasIt) {
  std::vector<std::pair<std::string, std::string>> expected;
  for (const FailurePlace& place : FailurePlaces()) {
    expected.emplace_back(PlaceText(place), std::string(place.what));
  }
  EXPECT_EQ(ReadmeRows(), expected);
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
