/*
 * Checks the glyph that code page 437 gives a byte, and the conversions of file names between that
 * code page and UTF-8, including names the code page cannot hold.
 */
#include "text/code_page_437.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace duvor {
namespace {

TEST(CodePage437, GlyphsOfTheLineDrawingAndControlBytes) {
  const struct {
    unsigned char byte;
    char32_t glyph;
  } cases[] = {
      {0x00, U' '}, {0x01, U'☺'}, {0x07, U'•'}, {0x1A, U'→'}, {0x41, U'A'},
      {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x84, U'ä'}, {0xB3, U'│'}, {0xC4, U'─'},
      {0xDA, U'┌'}, {0xD9, U'┘'}, {0xE1, U'ß'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437ToUnicode(c.byte), c.glyph) << int(c.byte);
}

TEST(CodePage437, HighBytesAreDistinctAndRoundTripThroughUtf8Names) {
  std::vector<char32_t> seen;
  std::string all_high;
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    seen.push_back(Cp437ToUnicode(static_cast<unsigned char>(byte)));
    all_high += static_cast<char>(byte);
  }
  // Sorted and stripped of repeats, 128 glyphs must remain for the 128 bytes from 0x80 up: two
  // bytes with one glyph could not both convert back.
  std::sort(seen.begin(), seen.end());
  seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
  EXPECT_EQ(seen.size(), 128u);
  EXPECT_EQ(Utf8NameToCp437(Cp437NameToUtf8(all_high)), all_high);
  EXPECT_EQ(Cp437NameToUtf8("caf\x82.bat"), "café.bat");
}

TEST(CodePage437, HostNamesWithoutAFormBecomeQuestionMarks) {
  EXPECT_EQ(Utf8NameToCp437("日本.txt"), "??.txt");
  // Two literals, because b is a hex digit and would be read as part of the escape.
  EXPECT_EQ(Utf8NameToCp437("a\xFF"
                            "b"),
            "a?b");                              // not UTF-8
  // One question mark for each byte here, but one for a whole character above.
  EXPECT_EQ(Utf8NameToCp437("\xC0\x80"), "??");  // overlong zero
  EXPECT_EQ(Utf8NameToCp437("☺"), "?");          // no control bytes in names
}

}  // namespace
}  // namespace duvor
