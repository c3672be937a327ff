// The DOS runtime's own arithmetic, heap and red-black tree steps, as the
// compiled program uses them: 64-bit division and shifts come from the
// runtime, not the CPU, and so do std::map's and std::set's insert and erase.

#include "platform/dos/runtime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace duvor {
namespace {

TEST(DosRuntime, SixtyFourBitDivisionAndShifts) {
  struct Case {
    int64_t a, b, quotient, remainder;
  };
  const Case cases[] = {
      {7, 2, 3, 1},
      {-7, 2, -3, -1},
      {7, -2, -3, 1},
      {100LL * 2147483647, 100, 2147483647, 0},
      {INT64_MAX, 3, 3074457345618258602LL, 1},
      {0x123456789ALL, 0x10000, 0x123456, 0x789A},
  };
  for (const Case& c : cases) {
    volatile int64_t a = c.a;
    volatile int64_t b = c.b;
    EXPECT_EQ(a / b, c.quotient);
    EXPECT_EQ(a % b, c.remainder);
  }
  volatile uint64_t big = 0xFEDCBA9876543210ULL;
  volatile int shift = 36;
  EXPECT_EQ(big >> shift, 0xFEDCBA9ULL);
  EXPECT_EQ(big << shift, 0x6543210000000000ULL);
  volatile int64_t negative = -0x100000000LL;
  EXPECT_EQ(negative >> shift, -1);
  shift = 4;
  EXPECT_EQ(big >> shift, 0x0FEDCBA987654321ULL);
  EXPECT_EQ(negative >> shift, -0x10000000LL);
}

TEST(DosRuntime, HeapGivesBackWhatIsFreedAsOneBlock) {
  const dos::HeapFigures before = dos::HeapUse();
  ASSERT_GT(before.size, 30000u);
  // A table of 500 records, freed, then two halves, freed, then the whole
  // again: freed neighbours join.
  for (int round = 0; round < 3; ++round) {
    std::vector<char> table(24000, 'x');
    EXPECT_EQ(table[23999], 'x');
  }
  {
    std::vector<char> first(12000);
    std::vector<char> second(12000);
    EXPECT_NE(first.data(), second.data());
  }
  {
    std::vector<char> again(24000);
    EXPECT_EQ(again.size(), 24000u);
    EXPECT_GE(dos::HeapUse().in_use, before.in_use + 24000);
    std::string text = "Runtime";
    text += std::string(100, '.');
    EXPECT_EQ(text.size(), 107u);
  }
  // All of it given back, and the free space is one piece again.
  const dos::HeapFigures after = dos::HeapUse();
  EXPECT_EQ(after.in_use, before.in_use);
  EXPECT_GE(after.largest_free, 24000u);
  EXPECT_LE(after.largest_free + after.in_use, after.size);
}

// Small blocks that outlive two tables do not split the room the tables
// leave: a first-fit heap would leave two 20,000-byte holes here, and a
// 40,000-byte table would not fit.
TEST(DosRuntime, SmallBlocksBetweenTablesLeaveTheirRoomWhole) {
  const dos::HeapFigures before = dos::HeapUse();
  ASSERT_GE(before.largest_free, 44000u);
  char* volatile first_table = new char[20000];
  char* volatile first_small = new char[64];
  char* volatile second_table = new char[20000];
  char* volatile second_small = new char[64];
  EXPECT_GE(dos::HeapUse().in_use, before.in_use + 40128);
  delete[] first_table;
  delete[] second_table;
  EXPECT_GE(dos::HeapUse().largest_free, 40000u);
  char* volatile large = new char[40000];
  large[39999] = 'x';
  EXPECT_EQ(large[39999], 'x');
  delete[] large;
  delete[] first_small;
  delete[] second_small;
  EXPECT_EQ(dos::HeapUse().in_use, before.in_use);
  EXPECT_GE(dos::HeapUse().peak, before.in_use + 40000);
}

// The tree under a std::set or std::map keeps the red-black rules: the root
// is black, no red node has a red child, every path down has as many black
// nodes, each child knows its parent, and the header holds the root, the
// leftmost and the rightmost nodes. Returns the black height, -1 when broken.
int BlackHeight(const std::_Rb_tree_node_base* node, const std::_Rb_tree_node_base* parent) {
  if (node == nullptr) return 1;
  if (node->_M_parent != parent) return -1;
  if (node->_M_color == std::_S_red && parent->_M_color == std::_S_red) return -1;
  const int left = BlackHeight(node->_M_left, node);
  const int right = BlackHeight(node->_M_right, node);
  if (left < 0 || left != right) return -1;
  return left + (node->_M_color == std::_S_black ? 1 : 0);
}

template <typename Tree>
bool KeepsTheRules(const Tree& tree) {
  const std::_Rb_tree_node_base* header = tree.end()._M_node;
  const std::_Rb_tree_node_base* root = header->_M_parent;
  if (root == nullptr) return tree.empty() && header->_M_left == header && header->_M_right == header;
  if (root->_M_color != std::_S_black || root->_M_parent != header) return false;
  const std::_Rb_tree_node_base* leftmost = root;
  while (leftmost->_M_left != nullptr) leftmost = leftmost->_M_left;
  const std::_Rb_tree_node_base* rightmost = root;
  while (rightmost->_M_right != nullptr) rightmost = rightmost->_M_right;
  if (header->_M_left != leftmost || header->_M_right != rightmost) return false;
  // The header is red, so the root's check against its parent passes.
  return BlackHeight(root, header) > 0;
}

// The keys 0..kKeys-1 in a scrambled order (37 and 601 have no common factor).
constexpr int kKeys = 601;
int Scrambled(int i) { return (i * 37 + 11) % kKeys; }

TEST(DosRuntime, SetInsertsAndErasesInOrder) {
  std::set<int> set;
  std::vector<bool> present(kKeys, false);
  for (int i = 0; i < kKeys; ++i) {
    set.insert(Scrambled(i));
    present[Scrambled(i)] = true;
  }
  ASSERT_EQ(set.size(), static_cast<size_t>(kKeys));
  ASSERT_TRUE(KeepsTheRules(set));
  // Erase two keys in three, in another order, checking the rules as it goes.
  size_t expected_size = kKeys;
  for (int i = 0; i < kKeys; ++i) {
    const int key = (i * 113 + 5) % kKeys;
    if (key % 3 == 0) continue;
    EXPECT_EQ(set.erase(key), 1u);
    EXPECT_EQ(set.erase(key), 0u);
    present[key] = false;
    --expected_size;
    if (i % 50 == 0) {
      EXPECT_TRUE(KeepsTheRules(set)) << "after erasing " << key;
    }
  }
  EXPECT_TRUE(KeepsTheRules(set));
  EXPECT_EQ(set.size(), expected_size);
  // In order, forwards and backwards, exactly the keys left.
  int previous = -1;
  size_t count = 0;
  for (const int key : set) {
    EXPECT_GT(key, previous);
    EXPECT_TRUE(present[key]) << key;
    previous = key;
    ++count;
  }
  EXPECT_EQ(count, expected_size);
  previous = kKeys;
  for (auto it = set.rbegin(); it != set.rend(); ++it) {
    EXPECT_LT(*it, previous);
    previous = *it;
  }
  for (int key = 0; key < kKeys; ++key) EXPECT_EQ(set.count(key), present[key] ? 1u : 0u) << key;
  // Erasing through iterators, from the front, the back and the middle, to empty.
  while (!set.empty()) {
    set.erase(set.begin());
    if (!set.empty()) set.erase(std::prev(set.end()));
    if (set.size() > 2) set.erase(set.find(*std::next(set.begin(), set.size() / 2)));
    ASSERT_TRUE(KeepsTheRules(set));
  }
  EXPECT_TRUE(set.begin() == set.end());
  // An emptied tree takes keys again.
  set.insert(7);
  set.insert(3);
  EXPECT_EQ(*set.begin(), 3);
  EXPECT_TRUE(KeepsTheRules(set));
}

TEST(DosRuntime, MapErasesAndKeepsTheOtherValues) {
  std::map<int, std::string> map;
  for (int i = 0; i < kKeys; ++i) map[Scrambled(i)] = std::to_string(Scrambled(i) * 2);
  for (int key = 0; key < kKeys; key += 2) EXPECT_EQ(map.erase(key), 1u);
  EXPECT_TRUE(KeepsTheRules(map));
  ASSERT_EQ(map.size(), static_cast<size_t>(kKeys / 2));
  int expected_key = 1;
  for (const auto& [key, value] : map) {
    EXPECT_EQ(key, expected_key);
    EXPECT_EQ(value, std::to_string(key * 2));
    expected_key += 2;
  }
  EXPECT_EQ(expected_key, kKeys);
  // A range erase and a clear.
  map.erase(map.find(101), map.find(201));
  EXPECT_EQ(map.size(), static_cast<size_t>(kKeys / 2 - 50));
  EXPECT_TRUE(map.find(151) == map.end());
  EXPECT_EQ(map.at(201), "402");
  EXPECT_TRUE(KeepsTheRules(map));
  map.clear();
  EXPECT_TRUE(map.empty());
  EXPECT_TRUE(KeepsTheRules(map));
}

}  // namespace
}  // namespace duvor
