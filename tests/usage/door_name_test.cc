#include "usage/door_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace duvor {
namespace {

TEST(DoorName, ArgumentsAreSplitAgainAndJoinedBySingleSpaces) {
  using Args = std::vector<std::string>;
  const struct {
    Args arguments;
    std::string name;
  } cases[] = {
      {{"ARENA"}, "ARENA"},
      {{"Space", "Trader"}, "Space Trader"},
      {{"Space   Trader"}, "Space Trader"},
      {{"Space\tTrader"}, "Space Trader"},
      {{" lead", "trail ", "\x01mid\x1f"}, "lead trail mid"},
      {{"\"Quoted", "Name\""}, "\"Quoted Name\""},
      {{"caf\x82", "\x7f"}, "caf\x82 \x7f"},  // bytes above 0x20 stay as they are
      {{"", " \t "}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BuildDoorName(SplitWords(c.arguments)), c.name) << c.name;
  }
}

TEST(DoorName, BlankArgumentsAreNoWords) { EXPECT_TRUE(SplitWords({"", " ", "\t\n"}).empty()); }

TEST(DoorName, CutsTo255WithTheLeadingSpaceSoAtMost254) {
  const std::string word(300, 'w');
  EXPECT_EQ(BuildDoorName({word}), std::string(254, 'w'));
  EXPECT_EQ(BuildDoorName({std::string(250, 'a'), "bcdefgh"}), std::string(250, 'a') + " bcd");
}

TEST(DoorName, MatchesTheStoredNameCaseBlindOnItsFirst32Bytes) {
  const std::string forty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
  const struct {
    std::string door;
    std::string stored;
    bool matches;
  } cases[] = {
      {"arena", "ARENA", true},
      {"ArEnA", "aReNa", true},
      {"ARENA", "ARENA ", false},
      {"ARENA", "AREN", false},
      {forty, forty.substr(0, 32), true},  // a long name finds its cut record
      {"abcdefghijklmnopqrstuvwxyz012345x", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", true},
      {"[", "{", false},  // differ by 0x20 but are not letters
      {"@", "`", false},
      {"\x84", "\x8E", false},  // code page 437 letters are not folded
      {"\x84", "\x84", true},
      {"", "", true},
      // Four bytes at a time, then byte by byte: case and differences in
      // every part of the name.
      {"Space Trader Two", "SPACE TRADER TWO", true},
      {"ABCDEFGH", "ABCDEFGX", false},
      {"ABCDEFGHI", "ABCDEFGHi", true},
      {"AB[D", "AB{D", false},
      {"abcd", "ABCD", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NameMatches(c.door, c.stored), c.matches) << c.door << " / " << c.stored;
    // The search agrees, behind a record of the same length that differs
    // but in its last byte (which the search looks at first).
    std::vector<DoorRecord> records(2);
    std::string decoy(c.stored.size(), '#');
    if (decoy.size() >= 2) decoy.back() = c.stored.back();
    records[0].SetName(decoy);
    records[1].SetName(c.stored);
    const size_t first = c.stored.empty() ? 0 : 1;
    EXPECT_EQ(FindDoor(records, c.door), c.matches ? first : records.size())
        << c.door << " / " << c.stored;
  }
  EXPECT_EQ(FindDoor({}, "ARENA"), 0u);
}

}  // namespace
}  // namespace duvor
