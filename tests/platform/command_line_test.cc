/*
 * Checks two steps of command-line reading against tables of inputs and expected results: cutting
 * a tail into words, and dropping the program's name from a whole line. A mismatch prints its
 * input and the remaining rows still run.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace duvor {
namespace {

using Words = std::vector<std::string>;

// A door's name reaches the counting run in the same words on every node.
TEST(DosCommandWords, BlanksAndControlBytesPartWordsAndQuotesStay) {
  // The literal holding byte 01h is written in two pieces because a hex escape takes every hex
  // digit after it: joined, \x01b would be the single byte 1Bh.
  const struct {
    std::string tail;
    Words words;
  } cases[] = {
      {"", {}},
      {" \t ", {}},
      {" Arena", {"Arena"}},
      {"\"Space   Trader\"", {"\"Space", "Trader\""}},
      {"Space\tTrader\r", {"Space", "Trader"}},
      {std::string("a\x01"
                   "b",
                   3),
       {"a", "b"}},
      {"caf\x82 \xff", {"caf\x82", "\xff"}},
      {"100% \"x y\"\"", {"100%", "\"x", "y\"\""}},
  };
  for (const auto& c : cases) EXPECT_EQ(DosCommandWords(c.tail), c.words) << c.tail;
}

// The tail keeps its leading blank and its quotes: "duvor.exe Arena" gives " Arena". An opening
// quote that is never closed takes the whole line as the name, leaving an empty tail.
TEST(WindowsCommandTail, TheProgramsNameEndsAtItsQuoteOrBlank) {
  const struct {
    const char* line;
    const char* tail;
  } cases[] = {
      {"duvor.exe Arena", " Arena"},
      {"C:\\BBS\\duvor.exe\t\"Space   Trader\"", "\t\"Space   Trader\""},
      {"\"C:\\My BBS\\duvor.exe\" \"Space   Trader\"", " \"Space   Trader\""},
      {"\"C:\\My BBS\\duvor.exe\"Arena", "Arena"},
      {"\"unclosed name Arena", ""},
      {"duvor.exe", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WindowsCommandTail(c.line), c.tail) << c.line;
}

}  // namespace
}  // namespace duvor
