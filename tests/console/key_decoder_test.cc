/*
 * Checks that raw terminal input turns into DOS-style keys: a plain byte or character gives one
 * key, and a special key gives a 0 followed by a scan code. Most tests pass byte chunks through
 * one helper that feeds a fresh decoder, lets a pending prefix time out and then drains the keys.
 * The last test drives the decoder by hand to look at its state between reads.
 */
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace duvor {
namespace {

// The keys as bytes, a scan code written as its value after a 0.
std::vector<Key> Decode(const std::vector<std::string>& chunks, bool time_out = true) {
  // Each chunk is one Feed, so a case can split a character or sequence between reads and rely on
  // the decoder keeping the first part.
  KeyDecoder decoder;
  for (const std::string& chunk : chunks) decoder.Feed(chunk);
  // Without this a lone Esc would stay pending as a possible start of a sequence, and its case
  // would yield no key instead of 27.
  if (time_out && decoder.Incomplete()) decoder.Timeout();
  std::vector<Key> keys;
  while (decoder.HasKey()) keys.push_back(decoder.TakeKey());
  return keys;
}

std::vector<Key> Bytes(std::initializer_list<int> bytes) {
  std::vector<Key> keys;
  for (const int b : bytes) keys.push_back(Key{static_cast<uint8_t>(b), false});
  return keys;
}

// The flag separates a scan code from a character of the same value: 0x48 gives {0, false}, {0x48,
// true}, while a typed H is {0x48, false}.
std::vector<Key> Extended(uint8_t scan) { return {Key{0, false}, Key{scan, true}}; }

TEST(KeyDecoder, BytesAndCharactersBecomeCodePage437Keys) {
  const struct {
    std::vector<std::string> chunks;
    std::vector<Key> keys;
  } cases[] = {
      {{"aZ9 "}, Bytes({'a', 'Z', '9', ' '})},
      {{"\r", "\n", "\x03", "\x1a", "\x13", "\x11"}, Bytes({13, 10, 3, 26, 19, 17})},
      {{"\x7f", "\b"}, Bytes({8, 8})},
      {{"é", "Ä", "─"}, Bytes({0x82, 0x8E, 0xC4})},
      {{"\xc3", "\xa9"}, Bytes({0x82})},  // a character split over two reads
      {{"日x"}, Bytes({'x'})},            // no code page 437 form: ignored
      {{"\xc3z"}, Bytes({'z'})},          // a broken character is dropped
      {{"\x80\xffq"}, Bytes({'q'})},
      {{"\x1b"}, Bytes({27})},  // Esc alone
      {{"\x1b\x1b[A"}, {Key{27, false}, Key{0, false}, Key{scan_code::kUp, true}}},
      {{std::string("\0x", 2)}, {Key{0, false}, Key{0x03, true}, Key{'x', false}}},  // Ctrl-@
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.chunks), c.keys) << c.chunks[0];
}

TEST(KeyDecoder, EscapeSequencesBecomeZeroAndAScanCode) {
  const struct {
    std::string sequence;
    // Modifiers do not change the expected code: "\x1b[1;5A" gives 0x48 just as "\x1b[A" does.
    uint8_t scan;
  } cases[] = {
      {"\x1b[A", 0x48},   {"\x1b[B", 0x50},    {"\x1b[C", 0x4D},    {"\x1b[D", 0x4B},
      {"\x1bOA", 0x48},   {"\x1b[H", 0x47},    {"\x1b[F", 0x4F},    {"\x1bOH", 0x47},
      {"\x1b[1~", 0x47},  {"\x1b[2~", 0x52},   {"\x1b[3~", 0x53},   {"\x1b[4~", 0x4F},
      {"\x1b[5~", 0x49},  {"\x1b[6~", 0x51},   {"\x1b[7~", 0x47},   {"\x1b[8~", 0x4F},
      {"\x1bOP", 0x3B},   {"\x1bOS", 0x3E},    {"\x1b[15~", 0x3F},  {"\x1b[17~", 0x40},
      {"\x1b[21~", 0x44}, {"\x1b[23~", 0x85},  {"\x1b[24~", 0x86},  {"\x1b[[A", 0x3B},
      {"\x1b[[E", 0x3F},  {"\x1b[1;5A", 0x48}, {"\x1b[3;2~", 0x53}, {"\x1b[1;2P", 0x3B},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Decode({c.sequence}), Extended(c.scan)) << c.sequence.substr(1);
}

TEST(KeyDecoder, UnknownSequencesAreDroppedWhole) {
  // The k added to each shows where the sequence ended: were "\x1b[99~" given up too early, its
  // digits or the ~ would come out before the k.
  for (const std::string sequence : {"\x1b[Z", "\x1b[99~", "\x1b[<0;3;4M", "\x1bOz", "\x1bx"}) {
    EXPECT_EQ(Decode({sequence + "k"}), Bytes({'k'})) << sequence.substr(1);
  }
  // Unfinished when the wait ended.
  for (const std::string sequence : {"\x1b[", "\x1b[12", "\x1bO", "\x1b[1;", "\xe2\x94"}) {
    // Unlike a lone Esc, these prefixes leave no key behind after the timeout, not even the 27.
    EXPECT_EQ(Decode({sequence}), Bytes({})) << sequence.substr(1);
  }
  // A byte that cannot continue a sequence ends it; what came so far goes.
  EXPECT_EQ(Decode({"\x1b[1\x03"}), Bytes({3}));
}

TEST(KeyDecoder, ASequenceSplitOverReadsWaitsForItsEnd) {
  KeyDecoder decoder;
  decoder.Feed("\x1b");
  // After Esc alone the decoder cannot tell a key from the start of a sequence, so it reports
  // neither a key nor completion.
  EXPECT_TRUE(decoder.Incomplete());
  EXPECT_FALSE(decoder.HasKey());
  decoder.Feed("[");
  decoder.Feed("3");
  EXPECT_FALSE(decoder.HasKey());
  decoder.Feed("~");
  // The ~ completes the sequence by itself, so both keys are ready without a Timeout.
  EXPECT_FALSE(decoder.Incomplete());
  EXPECT_EQ(decoder.TakeKey(), (Key{0, false}));
  EXPECT_EQ(decoder.TakeKey(), (Key{scan_code::kDelete, true}));
}

}  // namespace
}  // namespace duvor
