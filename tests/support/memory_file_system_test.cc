#include "tests/support/memory_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/platform/file_system_contract.h"

namespace duvor::testing {
namespace {

// The double keeps the contract of the real file systems, so that what the
// tests above the platform layer see of it holds for them too.
class MemoryPlace {
 public:
  MemoryFileSystem& file_system() { return memory_; }
  void MakeFile(const std::string& path, const std::string& content, bool read_only) {
    memory_.files[path] = {content, read_only};
  }
  void MakeDirectory(const std::string& path) { memory_.directories.insert(path); }
  std::string Content(const std::string& path) { return memory_.files.at(path).content; }
  std::string Listing(const std::string& directory) {
    // The directory as the double finds it: case-blind, either separator.
    const DosPathLess less;
    std::vector<std::string> names;
    auto add = [&](const std::string& path) {
      const size_t slash = path.find_last_of("\\/");
      const std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
      if (!less(parent, directory) && !less(directory, parent))
        names.push_back(path.substr(slash + 1));
    };
    for (const auto& [path, file] : memory_.files) add(path);
    for (const std::string& path : memory_.directories) add(path);
    std::sort(names.begin(), names.end());
    std::string listing;
    for (const std::string& name : names) listing += name + " ";
    return listing;
  }

 private:
  MemoryFileSystem memory_;
};

// The double's tables: paths in DOS's order, one entry for all spellings of
// a path, the first spelling kept, as std::map and std::set would.
TEST(SortedVector, KeepsOneEntryPerKeyInOrder) {
  SortedMap<Bytes, int, DosPathLess> map;
  for (const char* path : {"c:/b.txt", "A.TXT", "C:\\B.TXT", "a.txt", "B"}) ++map[path];
  std::vector<std::pair<Bytes, int>> seen(map.begin(), map.end());
  EXPECT_EQ(seen, (std::vector<std::pair<Bytes, int>>{{"A.TXT", 2}, {"B", 1}, {"c:/b.txt", 2}}));
  EXPECT_FALSE(map.insert({"b", 9}).second);
  EXPECT_EQ(map.at("b"), 1);
  EXPECT_EQ(map.count("C:/B.TXT"), 1u);
  EXPECT_EQ(map.erase("C:/B.txt"), 1u);
  EXPECT_EQ(map.erase("c:\\b.txt"), 0u);
  EXPECT_TRUE(map.find("c:/b.txt") == map.end());
  EXPECT_EQ(map.size(), 2u);

  SortedSet<Bytes, DosPathLess> set = {"D:\\X", "c:\\y", "d:/x"};
  EXPECT_EQ(set.size(), 2u);
  EXPECT_EQ(*set.begin(), "c:\\y");
  EXPECT_TRUE(set.insert("C:/Z").second);
  EXPECT_EQ(set.erase("C:\\Y"), 1u);
  EXPECT_TRUE(set == (SortedSet<Bytes, DosPathLess>{"C:/Z", "D:\\X"}));
}

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Memory, FileSystemContract, MemoryPlace);

}  // namespace duvor::testing
