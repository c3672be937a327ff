#pragma once
// What every FileSystem promises, as one typed suite. Each adapter's test file
// instantiates it with a place of its own:
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(Posix, FileSystemContract, PosixPlace);
//
// A place is a file system on a fresh, empty current directory, with the
// means to set things up and look at them behind the file system's back.
// Paths given to these use `/` and the exact spelling on the host:
//
//   FileSystem& file_system();
//   void MakeFile(const std::string& path, const std::string& content, bool read_only);
//   void MakeDirectory(const std::string& path);
//   std::string Content(const std::string& path);  // the bytes of an existing file
//   std::string Listing(const std::string& directory);  // names in it, sorted, each
//                                                       // followed by a blank; "" is
//                                                       // the current directory
//
// and, for a place on a drive that keeps less than names' spelling and the
// read-only mark (DOS's FAT keeps names in capitals; DOSBox's drives forget
// the read-only attribute):
//
//   static constexpr bool kCapitalNames = true;  // names are kept in capitals
//   static constexpr bool kSameFileByLastPart = true;  // SameFile compares the
//                                                      // names' last parts
//   bool ReadOnlyHeld(const std::string& path);  // false: the mark did not stick

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/error_codes.h"
#include "platform/file_system.h"
#include "text/letter_case.h"

namespace duvor::testing {

/// Listing for a place on a real disk: the names in `directory` ("" for the
/// current one) as the host spells them.
inline std::string DiskListing(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry :
       std::filesystem::directory_iterator(directory.empty() ? "." : directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::string listing;
  for (const std::string& name : names) listing += name + " ";
  return listing;
}

/// `listing` as a place's drive keeps the names: in capitals where
/// the place says its drive keeps no small letters.
template <typename Place>
std::string AsKept(std::string listing) {
  if constexpr (requires { Place::kCapitalNames; }) {
    for (char& c : listing) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return listing;
}

/// Whether the read-only mark that MakeFile put on `path` held.
template <typename Place>
bool ReadOnlyHeld(Place& place, const std::string& path) {
  if constexpr (requires { place.ReadOnlyHeld(path); }) {
    return place.ReadOnlyHeld(path);
  } else {
    return true;
  }
}

template <typename Place>
class FileSystemContract : public ::testing::Test {
 protected:
  FileSystem& fs() { return place_.file_system(); }

  // The content of a file (up to 64 bytes) read through the file system, or
  // the code of the open or the read that failed, as "error N".
  std::string ReadThrough(const Bytes& path) {
    FileSystem::Handle handle = -1;
    if (const int code = fs().Open(path, OpenMode::kRead, &handle); code != 0) {
      return "error " + std::to_string(code);
    }
    char buffer[64];
    size_t got = 0;
    const int code = fs().ReadAt(handle, 0, buffer, sizeof buffer, &got);
    EXPECT_EQ(fs().Close(handle), 0) << path;
    return code == 0 ? std::string(buffer, got) : "error " + std::to_string(code);
  }

  Place place_;
};

TYPED_TEST_SUITE_P(FileSystemContract);

TYPED_TEST_P(FileSystemContract, OpensGiveTheCodeOfWhatIsThere) {
  TypeParam& place = this->place_;
  FileSystem& fs = this->fs();
  place.MakeDirectory("dir");
  place.MakeFile("plain", "x", false);
  place.MakeFile("readonly", "x", true);
  const bool read_only_held = ReadOnlyHeld(place, "readonly");
  const struct {
    const char* path;
    OpenMode mode;
    int code;
  } opens[] = {
      {"missing", OpenMode::kRead, error_code::kFileNotFound},
      {"missing", OpenMode::kReadWrite, error_code::kFileNotFound},
      {"nodir\\missing", OpenMode::kRead, error_code::kPathNotFound},
      {"nodir/missing", OpenMode::kReadWrite, error_code::kPathNotFound},
      {"plain\\below", OpenMode::kRead, error_code::kPathNotFound},  // a file on the way
      {"dir", OpenMode::kReadWrite, error_code::kAccessDenied},
      {"readonly", OpenMode::kReadWrite, error_code::kAccessDenied},
      {"readonly", OpenMode::kRead, 0},
      {"plain", OpenMode::kReadWrite, 0},
  };
  for (const auto& c : opens) {
    if (!read_only_held && c.code == error_code::kAccessDenied &&
        std::string(c.path) == "readonly") {
      continue;  // the file is writable here; the skip below says so
    }
    FileSystem::Handle handle = -1;
    const int code = fs.Open(c.path, c.mode, &handle);
    EXPECT_EQ(code, c.code) << c.path;
    if (code == 0) fs.Close(handle);
  }
  // A directory opened for reading fails with 5: at the open, or (where the
  // open spends no look on what it opened) at the first read.
  EXPECT_EQ(this->ReadThrough("dir"), "error 5");

  const struct {
    const char* path;
    bool create;
    int code;
  } locked[] = {
      {"missing", false, error_code::kFileNotFound},
      {"nodir\\usage", true, error_code::kPathNotFound},
      {"dir", true, error_code::kAccessDenied},
      {"plain", false, 0},
  };
  for (const auto& c : locked) {
    FileSystem::Handle handle = -1;
    const int code = fs.OpenLocked(c.path, c.create, &handle);
    EXPECT_EQ(code, c.code) << c.path;
    if (code == 0) fs.Close(handle);
  }

  EXPECT_FALSE(fs.Exists("missing"));
  EXPECT_FALSE(fs.Exists("nodir\\missing"));
  EXPECT_FALSE(fs.Exists("dir"));
  EXPECT_TRUE(fs.Exists("readonly"));
  EXPECT_EQ(place.Listing(""), AsKept<TypeParam>("dir plain readonly "))
      << "nothing made by a failed open";
  if (!read_only_held) GTEST_SKIP() << "the read-only open: this drive keeps no read-only mark";
}

TYPED_TEST_P(FileSystemContract, RecordsAreReadAndWrittenAtTheirPlace) {
  TypeParam& place = this->place_;
  FileSystem& fs = this->fs();
  FileSystem::Handle handle = -1;
  ASSERT_EQ(fs.OpenLocked("data", true, &handle), 0);  // made empty
  int64_t size = -1;
  EXPECT_EQ(fs.Size(handle, &size), 0);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(fs.WriteAt(handle, 0, "aaaa"), 0);
  EXPECT_EQ(fs.WriteAt(handle, 4, "bbbb"), 0);  // at the end: the file grows
  EXPECT_EQ(fs.WriteAt(handle, 2, "XX"), 0);    // inside: overwritten in place
  EXPECT_EQ(fs.Size(handle, &size), 0);
  EXPECT_EQ(size, 8);
  const struct {
    int64_t offset;
    size_t count;
    std::string read;
  } reads[] = {
      {0, 4, "aaXX"}, {3, 2, "Xb"}, {6, 16, "bb"},  // short at the end, which is no error
      {8, 16, ""},    {100, 4, ""},
  };
  for (const auto& r : reads) {
    char buffer[16];
    size_t got = 99;
    EXPECT_EQ(fs.ReadAt(handle, r.offset, buffer, r.count, &got), 0) << r.offset;
    EXPECT_EQ(std::string(buffer, got), r.read) << r.offset;
  }
  EXPECT_EQ(fs.Close(handle), 0);
  EXPECT_EQ(place.Content("data"), "aaXXbbbb");

  // Opened again, locked or for reading and writing: the same bytes, and
  // writes land where they are asked to.
  ASSERT_EQ(fs.OpenLocked("data", true, &handle), 0);
  EXPECT_EQ(fs.Size(handle, &size), 0);
  EXPECT_EQ(size, 8) << "an existing file is not emptied";
  EXPECT_EQ(fs.Close(handle), 0);
  ASSERT_EQ(fs.Open("data", OpenMode::kReadWrite, &handle), 0);
  EXPECT_EQ(fs.WriteAt(handle, 8, "cc"), 0);
  EXPECT_EQ(fs.Close(handle), 0);
  EXPECT_EQ(this->ReadThrough("data"), "aaXXbbbbcc");
  EXPECT_EQ(place.Listing(""), AsKept<TypeParam>("data "));
}

TYPED_TEST_P(FileSystemContract, AReadOnlyFileIsReadButNeverChanged) {
  TypeParam& place = this->place_;
  FileSystem& fs = this->fs();
  place.MakeFile("readonly", "keep", true);
  if (!ReadOnlyHeld(place, "readonly")) GTEST_SKIP() << "this drive keeps no read-only mark";
  FileSystem::Handle handle = -1;
  EXPECT_EQ(fs.Open("readonly", OpenMode::kReadWrite, &handle), error_code::kAccessDenied);
  for (const bool create : {false, true}) {
    EXPECT_EQ(fs.OpenLocked("readonly", create, &handle), error_code::kAccessDenied) << create;
  }
  for (const bool durable : {false, true}) {
    const ReplaceResult result = fs.Replace("readonly", "new", durable);
    EXPECT_EQ(result.code, error_code::kAccessDenied) << durable;
    EXPECT_EQ(result.step, ReplaceStep::kPrepare) << durable;
  }
  EXPECT_EQ(this->ReadThrough("readonly"), "keep");
  EXPECT_EQ(place.Content("readonly"), "keep");
  EXPECT_EQ(place.Listing(""), AsKept<TypeParam>("readonly ")) << "no temporary file left";
}

// A replacement looks at the target, writes a temporary file beside it and
// puts that in its place: whole, with nothing left beside it, or not at all.
TYPED_TEST_P(FileSystemContract, AReplacementPutsTheWholeNewContentInPlaceOrNothing) {
  TypeParam& place = this->place_;
  FileSystem& fs = this->fs();
  place.MakeFile("report", "an old report that is longer than the new ones", false);
  for (const bool durable : {false, true}) {
    const std::string content = durable ? "synced" : "swapped";
    const ReplaceResult result = fs.Replace("report", content, durable);
    EXPECT_EQ(result.code, 0) << durable;
    EXPECT_EQ(place.Content("report"), content);
    EXPECT_EQ(this->ReadThrough("report"), content);
  }
  // Content in many pieces, some its own bytes and some written into the
  // buffer it is given (each smaller than the least room), lands whole and
  // in order.
  class Pieces final : public Content {
   public:
    std::string_view Next(char* buffer, size_t) override {
      if (piece_ == 40) return {};
      const int piece = piece_++;
      if (piece % 2 == 1) return "<own piece>";
      const size_t size = 1 + static_cast<size_t>(piece) * 37 % 200;
      std::fill(buffer, buffer + size, static_cast<char>('a' + piece % 26));
      return std::string_view(buffer, size);
    }

   private:
    int piece_ = 0;
  };
  std::string expected;
  for (int piece = 0; piece < 40; ++piece) {
    expected += piece % 2 == 1 ? std::string("<own piece>")
                               : std::string(1 + static_cast<size_t>(piece) * 37 % 200,
                                             static_cast<char>('a' + piece % 26));
  }
  for (const bool durable : {false, true}) {
    Pieces pieces;
    ASSERT_EQ(fs.ReplaceWith("report", pieces, durable).code, 0) << durable;
    EXPECT_EQ(place.Content("report"), expected) << durable;
  }

  ASSERT_EQ(fs.Replace("report", "", true).code, 0);
  EXPECT_EQ(place.Content("report"), "");
  ASSERT_EQ(fs.Replace("fresh", "made", false).code, 0);  // a missing file is made
  EXPECT_EQ(place.Content("fresh"), "made");

  place.MakeDirectory("dir");
  const struct {
    const char* path;
    int code;
    ReplaceStep step;
  } failures[] = {
      {"dir", error_code::kAccessDenied, ReplaceStep::kPrepare},
      {"nodir\\report", error_code::kPathNotFound, ReplaceStep::kCreate},
      {"report\\below", error_code::kPathNotFound, ReplaceStep::kCreate},
  };
  for (const auto& c : failures) {
    for (const bool durable : {false, true}) {
      const ReplaceResult result = fs.Replace(c.path, "content", durable);
      EXPECT_EQ(result.code, c.code) << c.path << " " << durable;
      EXPECT_EQ(result.step, c.step) << c.path << " " << durable;
    }
  }
  EXPECT_EQ(place.Content("report"), "");
  EXPECT_EQ(place.Listing(""), AsKept<TypeParam>("dir fresh report "));
  EXPECT_EQ(place.Listing("dir"), "");
}

TYPED_TEST_P(FileSystemContract, PathsAreFoundCaseBlindWithEitherSeparator) {
  TypeParam& place = this->place_;
  FileSystem& fs = this->fs();
  place.MakeDirectory("Doors");
  place.MakeFile("Doors/Arena.Bat", "arena", false);
  for (const char* path : {"Doors/Arena.Bat", "Doors\\Arena.Bat", "DOORS\\ARENA.BAT",
                           "doors/arena.bat", "dOORS/aRENA.bAT"}) {
    EXPECT_TRUE(fs.Exists(path)) << path;
    EXPECT_EQ(this->ReadThrough(path), "arena") << path;
    EXPECT_TRUE(fs.SameFile(path, "Doors/Arena.Bat")) << path;
  }
  // A directory is found as its files are (D tells a report path that names
  // one from a file's).
  for (const char* path : {"Doors", "DOORS", "dOORS"}) EXPECT_TRUE(fs.IsDirectory(path)) << path;
  EXPECT_FALSE(fs.IsDirectory("DOORS\\ARENA.BAT"));
  FileSystem::Handle handle = -1;
  ASSERT_EQ(fs.OpenLocked("DOORS\\ARENA.BAT", true, &handle), 0);
  EXPECT_EQ(fs.WriteAt(handle, 5, "!"), 0);
  EXPECT_EQ(fs.Close(handle), 0);
  EXPECT_EQ(place.Content("Doors/Arena.Bat"), "arena!");
  ASSERT_EQ(fs.Replace("doors\\ARENA.bat", "replaced", true).code, 0);
  EXPECT_EQ(place.Content("Doors/Arena.Bat"), "replaced");
  const std::string listing = place.Listing("Doors");
  EXPECT_TRUE(EqualIgnoringCase(listing, "Arena.Bat ")) << "still one file: " << listing;

  // A name made anew keeps the spelling given (as far as the drive keeps
  // spelling), in the directory found.
  ASSERT_EQ(fs.Replace("DOORS\\New.Txt", "new", false).code, 0);
  ASSERT_EQ(fs.OpenLocked("doors/Usage.Dat", true, &handle), 0);
  EXPECT_EQ(fs.Close(handle), 0);
  EXPECT_EQ(place.Content("Doors/New.Txt"), "new");
  EXPECT_EQ(place.Listing("Doors").substr(listing.size()), AsKept<TypeParam>("New.Txt Usage.Dat "));

  const struct {
    const char* a;
    const char* b;
    bool same;
  } pairs[] = {
      {"Doors\\Arena.Bat", "doors/new.txt", false},
      {"MISSING.TXT", "missing.txt", true},  // the same file once it is made
      {"Doors\\Missing.Txt", "DOORS/MISSING.TXT", true},
      {"Doors\\missing.txt", "missing.txt", false},
      {"Doors/Arena.Bat", "missing.txt", false},
  };
  // DOS cannot see through two drive letters on one directory and takes
  // the last parts of the names alone.
  constexpr bool kByLastPart = requires { TypeParam::kSameFileByLastPart; };
  for (const auto& c : pairs) {
    const std::string_view a = c.a;
    const std::string_view b = c.b;
    const bool last_parts_equal =
        EqualIgnoringCase(a.substr(a.find_last_of("\\/") + 1), b.substr(b.find_last_of("\\/") + 1));
    EXPECT_EQ(fs.SameFile(c.a, c.b), c.same || (kByLastPart && last_parts_equal))
        << c.a << " " << c.b;
  }
}

// A file cut back after a write that stored part of a record: its whole
// records stay, and the next record goes where the cut was.
TYPED_TEST_P(FileSystemContract, AFileIsCutBackToItsWholeRecords) {
  FileSystem& fs = this->fs();
  this->place_.MakeFile("USAGE.DAT", "0123456789abcdefXYZ", false);
  FileSystem::Handle handle = -1;
  ASSERT_EQ(fs.OpenLocked("USAGE.DAT", false, &handle), 0);
  ASSERT_EQ(fs.Truncate(handle, 16), 0);
  int64_t size = 0;
  ASSERT_EQ(fs.Size(handle, &size), 0);
  EXPECT_EQ(size, 16);
  ASSERT_EQ(fs.WriteAt(handle, 16, "next"), 0);
  ASSERT_EQ(fs.Close(handle), 0);
  EXPECT_EQ(this->place_.Content("USAGE.DAT"), "0123456789abcdefnext");
}

REGISTER_TYPED_TEST_SUITE_P(FileSystemContract, OpensGiveTheCodeOfWhatIsThere,
                            RecordsAreReadAndWrittenAtTheirPlace,
                            AReadOnlyFileIsReadButNeverChanged,
                            AReplacementPutsTheWholeNewContentInPlaceOrNothing,
                            PathsAreFoundCaseBlindWithEitherSeparator,
                            AFileIsCutBackToItsWholeRecords);

}  // namespace duvor::testing
