#include "platform/win32/win32_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/error_codes.h"
#include "platform/win32/win32_api.h"
#include "platform/win32/win32_lock_port.h"
#include "platform/win32/win32_text.h"
#include "tests/platform/file_system_contract.h"
#include "tests/platform/lock_port_contract.h"
#include "text/letter_case.h"

namespace duvor {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// A fresh directory in the temporary one, the current directory while it
// lives; removed with all that is in it, read-only files too.
class FreshDirectory {
 public:
  FreshDirectory()
      : old_(fs::current_path()),
        dir_(fs::temp_directory_path() /
             ("duvor-test-" + std::to_string(GetCurrentProcessId()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  ~FreshDirectory() {
    fs::current_path(old_);
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(dir_);
  }
  const fs::path& path() const { return dir_; }

 private:
  fs::path old_, dir_;
};

// The real Windows file system in a fresh directory that is the current one,
// for the contract every file system keeps. Read-only is the attribute.
class Win32Place {
 public:
  Win32FileSystem& file_system() { return files_; }
  const fs::path& directory() const { return dir_.path(); }
  void MakeFile(const std::string& path, const std::string& content, bool read_only) {
    WriteAll(path, content);
    if (read_only) SetFileAttributesW(fs::path(path).c_str(), FILE_ATTRIBUTE_READONLY);
  }
  void MakeDirectory(const std::string& path) { fs::create_directory(path); }
  std::string Content(const std::string& path) { return ReadAll(path); }
  std::string Listing(const std::string& directory) { return testing::DiskListing(directory); }

 private:
  FreshDirectory dir_;
  Win32FileSystem files_;
};

// The real lock calls in a fresh directory that is the current one. The
// port goes first: what it prepared is tidied inside the directory.
class Win32LockPlace {
 public:
  Win32LockPort& lock_port() { return port_; }
  void MakeFile(const std::string& path, const std::string& content) { WriteAll(path, content); }
  void MakeDirectory(const std::string& path) { fs::create_directory(path); }
  std::string Content(const std::string& path) { return ReadAll(path); }
  std::string Listing(const std::string& directory) { return testing::DiskListing(directory); }

 private:
  FreshDirectory dir_;
  Win32LockPort port_;
};

}  // namespace

namespace testing {
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, FileSystemContract, Win32Place);
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, LockPortContract, Win32LockPlace);
}  // namespace testing

namespace {

// What is particular to a Windows host: code page 437 names as Unicode, the
// program's short path.
class Win32FileSystemTest : public ::testing::Test {
 protected:
  Win32Place place_;
  const fs::path& dir_ = place_.directory();
  Win32FileSystem& files_ = place_.file_system();
};

TEST_F(Win32FileSystemTest, CodePage437NamesAreUnicodeOnTheHost) {
  ASSERT_EQ(files_.Replace("caf\x82.txt", "made", false).code, 0);
  EXPECT_EQ(ReadAll(fs::path(L"caf\u00e9.txt")), "made");
  FileSystem::Handle handle = -1;
  ASSERT_EQ(files_.OpenLocked("CAF\x82.TXT", false, &handle), 0);
  EXPECT_EQ(files_.Close(handle), 0);
}

TEST_F(Win32FileSystemTest, ProgramAndDirectoryComeFromTheSystem) {
  const std::string program = files_.ProgramPath();
  ASSERT_GT(program.size(), 4u);
  EXPECT_TRUE(EqualIgnoringCase(program.substr(program.size() - 4), ".exe")) << program;
  EXPECT_EQ(program[1], ':');
  EXPECT_EQ(program.find(' '), std::string::npos) << program;
  EXPECT_TRUE(files_.Exists(program)) << program;
  EXPECT_EQ(files_.CurrentDirectory().substr(1, 2), ":\\");
}

// A path that a batch line could not hold (blanks, long names, a character
// outside code page 437) has a short form that names the same file.
TEST_F(Win32FileSystemTest, TheShortFormOfAPathHasNoBlanks) {
  fs::create_directory(L"My Door Counter \u0100");
  WriteAll(fs::path(L"My Door Counter \u0100") / L"counting program.exe", "program");
  const std::wstring long_path =
      (dir_ / L"My Door Counter \u0100" / L"counting program.exe").wstring();
  const std::wstring short_path = ShortPath(long_path);
  EXPECT_EQ(short_path.find(L' '), std::wstring::npos);
  EXPECT_EQ(Cp437OfWide(short_path).find('?'), std::string::npos);
  EXPECT_EQ(ReadAll(fs::path(short_path)), "program");
  // A name that is short already, and a missing file, stay as they are.
  WriteAll("DUVOR.EXE", "x");
  const std::wstring plain = (dir_ / L"DUVOR.EXE").wstring();
  EXPECT_EQ(ShortPath(plain).substr(ShortPath(plain).size() - 10), L"\\DUVOR.EXE");
  EXPECT_EQ(ShortPath(L"C:\\no such dir\\x y.exe"), L"C:\\no such dir\\x y.exe");
}

// Another program's handle on a file, for the sharing rules: one of this
// process counts as much as another's. Closed at the end, or after `after`
// from a thread of its own.
class Holder {
 public:
  Holder(const fs::path& path, DWORD access, DWORD share)
      : file_(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr)) {
    EXPECT_NE(file_, INVALID_HANDLE_VALUE) << path << ": " << GetLastError();
  }
  ~Holder() {
    if (letting_go_.joinable()) letting_go_.join();
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }

  void LetGoAfter(std::chrono::milliseconds after) {
    letting_go_ = std::thread([this, after] {
      std::this_thread::sleep_for(after);
      CloseHandle(file_);
      file_ = INVALID_HANDLE_VALUE;
    });
  }
  // What the held handle reads from the start of the file.
  std::string Read() const {
    std::string content(100000, '\0');
    DWORD read = 0;
    OVERLAPPED start = {};
    if (!ReadFile(file_, content.data(), static_cast<DWORD>(content.size()), &read, &start))
      read = 0;
    content.resize(read);
    return content;
  }

 private:
  HANDLE file_;
  std::thread letting_go_;
};

constexpr DWORD kViewerShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
// Waits that a holder outlasts without making the tests slow.
constexpr Win32FileSystem::HeldWaits kShortWaits{.open = 500, .rename = 300};

// The volume and index that tell one file from another under one name.
std::pair<uint64_t, DWORD> FileId(const fs::path& path) {
  HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  BY_HANDLE_FILE_INFORMATION information = {};
  EXPECT_TRUE(GetFileInformationByHandle(file, &information)) << path;
  CloseHandle(file);
  return {(static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow,
          information.dwVolumeSerialNumber};
}

int64_t MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

// Some bytes that a piece of 16 KB does not hold, and that tell their place.
std::string Numbered(size_t size) {
  std::string text;
  for (int line = 0; text.size() < size; ++line) text += "line " + std::to_string(line) + "\r\n";
  text.resize(size);
  return text;
}

// Equal bytes; else the sizes and the first difference, not all of them.
::testing::AssertionResult SameBytes(const std::string& got, const std::string& expected) {
  if (got == expected) return ::testing::AssertionSuccess();
  const size_t at = static_cast<size_t>(
      std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first - got.begin());
  return ::testing::AssertionFailure()
         << got.size() << " bytes for " << expected.size() << ", first differing at " << at
         << ": \"" << got.substr(at, 20) << "\" for \"" << expected.substr(at, 20) << "\"";
}

// A host that shows the report to a caller holds it open for reading, sharing
// reading and writing. The rename cannot replace a file that is open, so the
// report is written in place, longer or shorter than it was; the viewer's
// own handle then reads the new report. Nothing is left beside it.
TEST_F(Win32FileSystemTest, AReportThatAViewerHoldsOpenIsWrittenInPlace) {
  const struct {
    const char* what;
    std::string old_content, new_content;
  } cases[] = {
      {"a shorter report", Numbered(50000), "the new report\r\n"},
      {"a longer report", "old\r\n", Numbered(40000)},
  };
  for (const auto& c : cases) {
    WriteAll("REPORT.TXT", c.old_content);
    const auto before = FileId("REPORT.TXT");
    Holder viewer("REPORT.TXT", GENERIC_READ, kViewerShare);
    Win32FileSystem files(kShortWaits);
    const auto start = std::chrono::steady_clock::now();
    const ReplaceResult result = files.Replace("REPORT.TXT", c.new_content, false);
    const int64_t took = MillisecondsSince(start);
    EXPECT_EQ(result.code, 0) << c.what;
    EXPECT_TRUE(SameBytes(ReadAll("REPORT.TXT"), c.new_content)) << c.what;
    EXPECT_TRUE(SameBytes(viewer.Read(), c.new_content))
        << c.what << ", through the viewer's handle";
    EXPECT_EQ(FileId("REPORT.TXT"), before) << c.what << ": not written in place";
    EXPECT_EQ(place_.Listing(""), "REPORT.TXT ") << c.what;
    EXPECT_LT(took, kShortWaits.rename + 3000) << c.what;
  }
}

// A holder that lets the file go while the rename is tried again: the file
// is swapped in whole, the report as any other.
TEST_F(Win32FileSystemTest, AFileLetGoSoonIsStillSwappedInWhole) {
  for (const bool durable : {false, true}) {
    WriteAll("REPORT.TXT", "the old one");
    const auto before = FileId("REPORT.TXT");
    {
      Holder viewer("REPORT.TXT", GENERIC_READ, kViewerShare);
      viewer.LetGoAfter(std::chrono::milliseconds(300));
      EXPECT_EQ(files_.Replace("REPORT.TXT", "the new one", durable).code, 0) << durable;
    }
    EXPECT_EQ(ReadAll("REPORT.TXT"), "the new one") << durable;
    EXPECT_NE(FileId("REPORT.TXT"), before) << durable << ": written in place";
    EXPECT_EQ(place_.Listing(""), "REPORT.TXT ") << durable;
  }
}

// What may not be written in place (the usage file, the configuration, a
// batch file), and a report whose reader does not share writing, fail after
// the bounded wait, unchanged and with no temporary file left.
TEST_F(Win32FileSystemTest, AHeldFileThatCannotBeWrittenInPlaceFailsAfterABoundedWait) {
  const struct {
    const char* what;
    bool durable;
    DWORD share;
  } cases[] = {
      {"a durable file held by a viewer", true, kViewerShare},
      {"a durable file held sharing deletion too", true, kViewerShare | FILE_SHARE_DELETE},
      {"a report held by a reader that refuses writers", false, FILE_SHARE_READ},
  };
  for (const auto& c : cases) {
    WriteAll("HELD.DAT", "the old content");
    Holder holder("HELD.DAT", GENERIC_READ, c.share);
    Win32FileSystem files(kShortWaits);
    const auto start = std::chrono::steady_clock::now();
    const ReplaceResult result = files.Replace("HELD.DAT", "new", c.durable);
    const int64_t took = MillisecondsSince(start);
    EXPECT_EQ(result.code, error_code::kAccessDenied) << c.what;
    EXPECT_EQ(result.step, ReplaceStep::kRename) << c.what;
    EXPECT_GE(took, kShortWaits.rename - 50) << c.what << ": not tried again";
    EXPECT_LT(took, kShortWaits.rename + 3000) << c.what;
    EXPECT_EQ(ReadAll("HELD.DAT"), "the old content") << c.what;
    EXPECT_EQ(place_.Listing(""), "HELD.DAT ") << c.what;
  }
}

// A program that holds a file open without sharing what the opening asks for
// (a backup program reading the usage file) is waited out like another
// node's lock: the opening succeeds once it lets go.
TEST_F(Win32FileSystemTest, ASharingViolationOnOpeningIsWaitedOut) {
  const struct {
    const char* what;
    DWORD holder_share;
    std::function<int(FileSystem::Handle*)> open;
  } cases[] = {
      {"open for reading a file held unshared", 0,
       [&](FileSystem::Handle* handle) {
         return files_.Open("USAGE.DAT", OpenMode::kRead, handle);
       }},
      {"open for writing a file held shared for reading", FILE_SHARE_READ,
       [&](FileSystem::Handle* handle) {
         return files_.Open("USAGE.DAT", OpenMode::kReadWrite, handle);
       }},
      {"lock a file held shared for reading", FILE_SHARE_READ,
       [&](FileSystem::Handle* handle) { return files_.OpenLocked("USAGE.DAT", false, handle); }},
      {"lock or create a file held shared for reading", FILE_SHARE_READ,
       [&](FileSystem::Handle* handle) { return files_.OpenLocked("USAGE.DAT", true, handle); }},
  };
  for (const auto& c : cases) {
    WriteAll("USAGE.DAT", "count");
    FileSystem::Handle handle = -1;
    {
      Holder backup("USAGE.DAT", GENERIC_READ, c.holder_share);
      backup.LetGoAfter(std::chrono::milliseconds(300));
      const int code = c.open(&handle);
      if (code != 0) {
        ADD_FAILURE() << c.what << ": " << code;
        continue;
      }
    }
    char buffer[8] = {};
    size_t got = 0;
    EXPECT_EQ(files_.ReadAt(handle, 0, buffer, sizeof buffer, &got), 0) << c.what;
    EXPECT_EQ(std::string(buffer, got), "count") << c.what;
    EXPECT_EQ(files_.Close(handle), 0) << c.what;
  }
}

// A holder that never lets go makes the opening fail, within the bound.
TEST_F(Win32FileSystemTest, ASharingViolationThatLastsFailsWithinTheBound) {
  WriteAll("USAGE.DAT", "count");
  Holder backup("USAGE.DAT", GENERIC_READ, FILE_SHARE_READ);
  Win32FileSystem files(kShortWaits);
  FileSystem::Handle handle = -1;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(files.OpenLocked("USAGE.DAT", false, &handle), error_code::kAccessDenied);
  const int64_t took = MillisecondsSince(start);
  EXPECT_GE(took, kShortWaits.open - 50) << "not waited out";
  EXPECT_LT(took, kShortWaits.open + 3000);
}

// The lock of the nodes on a Windows host.
class Win32LockPortTest : public ::testing::Test {
 protected:
  // Every name in the current directory, the hidden ones too.
  static std::string Listing() { return testing::DiskListing(""); }

  Win32LockPlace place_;
  Win32LockPort& port_ = place_.lock_port();
  // This process's own directory beside DUVOR.LCK.
  const fs::path own_ = OwnLockDirectory("DUVOR.LCK");
  const std::string own_name_ = own_.string();
};

constexpr char kLock[] = "DUVOR.LCK";
constexpr char kHolder[] = "DUVOR.LCK\\HOLDER";
constexpr char kClaimed[] = "DUVOR.LCK\\CLAIMED";

// A lock comes whole from a directory of the process's own beside it. A try
// that fails keeps that directory, with its line, for the next try of the
// same line; Tidy takes it away; a lock removed leaves nothing, beside it
// either.
TEST_F(Win32LockPortTest, ALockComesWholeFromADirectoryOfItsOwnAndLeavesNothing) {
  ASSERT_EQ(own_name_.rfind(".DUVOR.LCK.", 0), 0u) << own_name_;
  EXPECT_EQ(own_name_.size(), 11u + 16u) << own_name_;
  EXPECT_EQ(own_name_.find_first_not_of("0123456789abcdef", 11), std::string::npos) << own_name_;

  ASSERT_EQ(port_.MakeLock(kLock, kHolder, "one\r\n"), 0);
  EXPECT_EQ(Listing(), "DUVOR.LCK ");
  EXPECT_EQ(testing::DiskListing("DUVOR.LCK"), "HOLDER ");
  EXPECT_EQ(ReadAll("DUVOR.LCK/HOLDER"), "one\r\n");
  for (const char* line : {"two\r\n", "two\r\n", "three\r\n"}) {
    EXPECT_EQ(port_.MakeLock(kLock, kHolder, line), error_code::kAccessDenied) << line;
    EXPECT_EQ(Listing(), own_name_ + " DUVOR.LCK ") << line;
    EXPECT_EQ(testing::DiskListing(own_name_), "HOLDER ") << line;
    EXPECT_EQ(ReadAll(own_ / "HOLDER"), line);
    EXPECT_EQ(ReadAll("DUVOR.LCK/HOLDER"), "one\r\n") << line;
  }
  port_.Tidy();
  EXPECT_EQ(Listing(), "DUVOR.LCK ");
  port_.Tidy();
  EXPECT_EQ(Listing(), "DUVOR.LCK ");

  ASSERT_EQ(port_.RemoveLock(kLock, kHolder, kClaimed), 0);
  EXPECT_EQ(Listing(), "");

  // Removed while another node reads its line: gone from its name at once.
  // What a system keeps of a file deleted while open stays under the
  // process's own name until let go, and goes with its next lock.
  ASSERT_EQ(port_.MakeLock(kLock, kHolder, "four\r\n"), 0);
  HANDLE reader = CreateFileW(L"DUVOR.LCK\\HOLDER", GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_EQ(port_.RemoveLock(kLock, kHolder, kClaimed), 0);
  EXPECT_EQ(port_.LookAtLock(kLock), LockPort::Entry::kMissing);
  const std::string left = Listing();
  EXPECT_TRUE(left.empty() || left == own_name_ + " ") << left;
  CloseHandle(reader);
  ASSERT_EQ(port_.MakeLock(kLock, kHolder, "five\r\n"), 0);
  EXPECT_EQ(testing::DiskListing("DUVOR.LCK"), "HOLDER ");
  EXPECT_EQ(ReadAll("DUVOR.LCK/HOLDER"), "five\r\n");
  ASSERT_EQ(port_.RemoveLock(kLock, kHolder, kClaimed), 0);
  EXPECT_EQ(Listing(), "");
}

// Whatever stands at the lock's name stays as it was, and the try keeps its
// directory; once that is gone, the next try of the line takes the lock
// with it. A try tidied away leaves only what stood there.
TEST_F(Win32LockPortTest, WhatStandsAtTheNameStaysAndTheNextTryTakesTheLock) {
  const struct {
    const char* what;
    std::function<void()> plant;
    std::function<std::string()> look;  // what stands there, to be unchanged
  } cases[] = {
      {"another node's lock",
       [] {
         fs::create_directory("DUVOR.LCK");
         WriteAll("DUVOR.LCK/HOLDER", "theirs\r\n");
       },
       [] { return testing::DiskListing("DUVOR.LCK") + ReadAll("DUVOR.LCK/HOLDER"); }},
      {"a lock without its line", [] { fs::create_directory("DUVOR.LCK"); },
       [] { return "dir " + testing::DiskListing("DUVOR.LCK"); }},
      {"a file", [] { WriteAll("DUVOR.LCK", "a file"); }, [] { return ReadAll("DUVOR.LCK"); }},
  };
  for (const auto& c : cases) {
    c.plant();
    const std::string before = c.look();
    for (int attempt = 0; attempt < 2; ++attempt) {
      EXPECT_EQ(port_.MakeLock(kLock, kHolder, "mine\r\n"), error_code::kAccessDenied) << c.what;
      EXPECT_EQ(c.look(), before) << c.what;
    }
    EXPECT_EQ(Listing(), own_name_ + " DUVOR.LCK ") << c.what;
    port_.Tidy();
    EXPECT_EQ(Listing(), "DUVOR.LCK ") << c.what << ": tidied";
    EXPECT_EQ(port_.MakeLock(kLock, kHolder, "mine\r\n"), error_code::kAccessDenied) << c.what;
    fs::remove_all("DUVOR.LCK");
    ASSERT_EQ(port_.MakeLock(kLock, kHolder, "mine\r\n"), 0) << c.what;
    EXPECT_EQ(Listing(), "DUVOR.LCK ") << c.what;
    EXPECT_EQ(ReadAll("DUVOR.LCK/HOLDER"), "mine\r\n") << c.what;
    ASSERT_EQ(port_.RemoveLock(kLock, kHolder, kClaimed), 0) << c.what;
    EXPECT_EQ(Listing(), "") << c.what;
  }
}

// What stands at the process's own name: left by an ended process of the
// same id on this system (killed before its rename, or in its removal), it
// is taken over, emptied, and gone with the lock; a file there is no
// directory to use; one removed between two tries is made again.
TEST_F(Win32LockPortTest, WhatStandsAtTheOwnNameIsTakenOverOrRefused) {
  const auto leave = [this] {
    fs::create_directory(own_);
    WriteAll(own_ / "HOLDER", "an ended process's line\r\n");
    WriteAll(own_ / "CLAIMED", "a claim of it\r\n");
  };
  leave();
  ASSERT_EQ(port_.MakeLock(kLock, kHolder, "fresh\r\n"), 0);
  EXPECT_EQ(Listing(), "DUVOR.LCK ");
  EXPECT_EQ(testing::DiskListing("DUVOR.LCK"), "HOLDER ");
  EXPECT_EQ(ReadAll("DUVOR.LCK/HOLDER"), "fresh\r\n");
  leave();
  ASSERT_EQ(port_.RemoveLock(kLock, kHolder, kClaimed), 0);
  EXPECT_EQ(Listing(), "");

  WriteAll(own_, "a file");
  EXPECT_EQ(port_.MakeLock(kLock, kHolder, "fresh\r\n"), error_code::kAccessDenied);
  EXPECT_EQ(ReadAll(own_), "a file");
  port_.Tidy();
  EXPECT_EQ(Listing(), own_name_ + " ");
  fs::remove(own_);

  // Prepared, then removed by someone else while another node held the lock.
  fs::create_directory("DUVOR.LCK");
  EXPECT_EQ(port_.MakeLock(kLock, kHolder, "again\r\n"), error_code::kAccessDenied);
  fs::remove_all(own_);
  fs::remove("DUVOR.LCK");
  ASSERT_EQ(port_.MakeLock(kLock, kHolder, "again\r\n"), 0);
  EXPECT_EQ(ReadAll("DUVOR.LCK/HOLDER"), "again\r\n");
  ASSERT_EQ(port_.RemoveLock(kLock, kHolder, kClaimed), 0);
  EXPECT_EQ(Listing(), "");
}

// The waiters' calls on a lock, in the order a lock is held while another
// node reads its line, taken over and removed; each refuses what another
// node made first, and a file the holder still has open is read, renamed
// and deleted all the same.
TEST_F(Win32LockPortTest, TheWaitersCallsRefuseWhatAnotherNodeMadeFirst) {
  WriteAll("PLAIN", "a file");
  HANDLE open = INVALID_HANDLE_VALUE;  // the holder's own handle, still writing
  Bytes read;
  Win32LockPort& p = port_;
  const char *kOther = "DUVOR.LCK\\OTHER", *kClaimed = "DUVOR.LCK\\CLAIMED";
  const struct {
    const char* what;
    std::function<int()> call;
    std::vector<int> codes;  // any of them
    const char* content;     // what a read gave
  } steps[] = {
      {"make the lock", [&] { return p.MakeLock(kLock, kHolder, "line one\r\n"); }, {0}, nullptr},
      {"make it in no directory",
       [&] { return p.MakeLock("NONE\\DUVOR.LCK", "NONE\\DUVOR.LCK\\HOLDER", "x\r\n"); },
       {3},
       nullptr},
      {"write the line again",
       [&] { return p.CreateNewFile(kHolder, "line two\r\n"); },
       {5},
       nullptr},
      {"create where the lock is", [&] { return p.CreateNewFile(kLock, "x"); }, {5}, nullptr},
      {"hold the line open for writing",
       [&] {
         open = CreateFileW(L"DUVOR.LCK\\HOLDER", GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
         return open == INVALID_HANDLE_VALUE ? -1 : 0;
       },
       {0},
       nullptr},
      {"read the line", [&] { return p.ReadSmallFile(kHolder, 100, &read); }, {0}, "line one\r\n"},
      {"read its start", [&] { return p.ReadSmallFile(kHolder, 4, &read); }, {0}, "line"},
      {"read the lock", [&] { return p.ReadSmallFile(kLock, 100, &read); }, {5}, nullptr},
      {"read no file", [&] { return p.ReadSmallFile(kClaimed, 100, &read); }, {2}, nullptr},
      {"create a second file", [&] { return p.CreateNewFile(kOther, "other\r\n"); }, {0}, nullptr},
      {"rename onto it", [&] { return p.RenameFile(kHolder, kOther); }, {5}, nullptr},
      {"read it unchanged", [&] { return p.ReadSmallFile(kOther, 100, &read); }, {0}, "other\r\n"},
      {"rename to a free name", [&] { return p.RenameFile(kHolder, kClaimed); }, {0}, nullptr},
      {"read what was renamed",
       [&] { return p.ReadSmallFile(kClaimed, 100, &read); },
       {0},
       "line one\r\n"},
      {"read the old name", [&] { return p.ReadSmallFile(kHolder, 100, &read); }, {2}, nullptr},
      {"rename it again", [&] { return p.RenameFile(kHolder, kClaimed); }, {2}, nullptr},
      {"let the line go", [&] { return CloseHandle(open) ? 0 : -1; }, {0}, nullptr},
      {"remove a lock with files in it", [&] { return p.RemoveDirectory(kLock); }, {162}, nullptr},
      {"delete the line", [&] { return p.DeleteFile(kClaimed); }, {0}, nullptr},
      {"delete it again", [&] { return p.DeleteFile(kClaimed); }, {2}, nullptr},
      {"delete the second file", [&] { return p.DeleteFile(kOther); }, {0}, nullptr},
      {"remove the empty lock", [&] { return p.RemoveDirectory(kLock); }, {0}, nullptr},
      {"remove it again", [&] { return p.RemoveDirectory(kLock); }, {2, 3}, nullptr},
      {"remove a file", [&] { return p.RemoveDirectory("PLAIN"); }, {3}, nullptr},
      {"make it anew", [&] { return p.MakeLock(kLock, kHolder, "line three\r\n"); }, {0}, nullptr},
  };
  for (const auto& step : steps) {
    read = "unread";
    const int code = step.call();
    EXPECT_NE(std::find(step.codes.begin(), step.codes.end(), code), step.codes.end())
        << step.what << ": " << code;
    if (step.content != nullptr) {
      EXPECT_EQ(read, step.content) << step.what;
    }
  }
  port_.Tidy();
  EXPECT_EQ(ReadAll("PLAIN"), "a file");
  EXPECT_EQ(Listing(), "DUVOR.LCK PLAIN ");

  fs::create_directory("FREE");
  const struct {
    const char* path;
    LockPort::Entry entry;
  } entries[] = {
      {"DUVOR.LCK", LockPort::Entry::kDirectory}, {"duvor.lck", LockPort::Entry::kDirectory},
      {"FREE\\", LockPort::Entry::kDirectory},    {"PLAIN", LockPort::Entry::kRefused},
      {"NO.LCK", LockPort::Entry::kMissing},      {"NONE\\DUVOR.LCK", LockPort::Entry::kMissing},
  };
  for (const auto& c : entries) EXPECT_EQ(port_.LookAtLock(c.path), c.entry) << c.path;
}

uint64_t CreationTime(HANDLE process) {
  FILETIME created, exited, kernel, user;
  EXPECT_TRUE(GetProcessTimes(process, &created, &exited, &kernel, &user));
  return (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

std::string Hex(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// A holder's line: its words, in the order the port writes them.
struct Line {
  std::string machine, boot, session, pid, created;
  std::string Text() const {
    return "win32 " + machine + " " + boot + " " + session + " " + pid + " " + created +
           " 1 0123456789abcdef\r\n";
  }
};

// A holder is gone when its line names a process of this machine, this
// running system and this session that has ended, though its id may have
// been given to another since. Nothing else is: not a live process, nor
// this one, nor a process of another machine, another boot (under wine:
// another wineserver, whose process ids are its own), another session, nor
// a line that cannot be read; or a waiter would come in beside a live
// holder.
TEST_F(Win32LockPortTest, AHolderIsGoneOnlyWhenItsProcessOfThisSystemAndSessionHasEnded) {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
  ASSERT_TRUE(GetComputerNameW(name, &length));
  const std::string machine = Cp437OfWide(std::wstring_view(name, length));
  DWORD session = 0;
  ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session));
  const uint64_t started = CreationTime(GetCurrentProcess());

  // "win32 MACHINE BOOT SESSION PID CREATED N RANDOM\r\n".
  const Bytes mine = port_.HolderRecord();
  ASSERT_EQ(mine.substr(mine.size() - 2), "\r\n");
  std::istringstream words(mine);
  std::string kind, holder_machine, boot, holder_session, pid, created, number, random;
  words >> kind >> holder_machine >> boot >> holder_session >> pid >> created >> number >> random;
  EXPECT_EQ(kind, "win32");
  EXPECT_EQ(holder_machine, machine);
  EXPECT_EQ(holder_session, std::to_string(session));
  EXPECT_EQ(pid, std::to_string(GetCurrentProcessId()));
  EXPECT_EQ(created, Hex(started));
  EXPECT_EQ(random.size(), 16u);
  EXPECT_EQ(random.find_first_not_of("0123456789abcdef"), std::string::npos) << random;
  // The system started before this process, and not long before the clock
  // less the time since the machine started.
  ASSERT_EQ(boot.size(), 16u) << mine;
  const uint64_t boot_time = std::stoull(boot, nullptr, 16);
  FILETIME now_time;
  GetSystemTimeAsFileTime(&now_time);
  const uint64_t now =
      (static_cast<uint64_t>(now_time.dwHighDateTime) << 32) | now_time.dwLowDateTime;
  EXPECT_LE(boot_time, started);
  EXPECT_GE(boot_time + 600000000ull, now - GetTickCount64() * 10000);
  const std::string words_of_process =
      "win32 " + machine + " " + boot + " " + holder_session + " " + pid + " " + created + " ";
  const Bytes next = port_.HolderRecord();
  EXPECT_NE(next, mine);
  EXPECT_EQ(next.rfind(words_of_process, 0), 0u) << next;

  // A child that never runs, then ended.
  std::vector<wchar_t> program(32768);
  GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
  std::wstring command = L"\"" + std::wstring(program.data()) + L"\" --gtest_list_tests";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child = {};
  ASSERT_TRUE(CreateProcessW(program.data(), command.data(), nullptr, nullptr, FALSE,
                             CREATE_SUSPENDED, nullptr, nullptr, &startup, &child))
      << GetLastError();
  CloseHandle(child.hThread);
  const uint64_t child_started = CreationTime(child.hProcess);
  const Line child_line{machine, boot, std::to_string(session), std::to_string(child.dwProcessId),
                        Hex(child_started)};
  const auto with = [&child_line](std::string Line::*word, std::string value) {
    Line line = child_line;
    line.*word = std::move(value);
    return line.Text();
  };

  struct Case {
    const char* what;
    std::string record;
    bool gone;
  };
  const Case alive[] = {
      {"a live child", child_line.Text(), false},
      {"its id, now another process's", with(&Line::created, Hex(child_started - 1)), true},
      {"this process", mine, false},
      {"this process's id, of an earlier start",
       Line{machine, boot, std::to_string(session), pid, Hex(started - 1)}.Text(), false},
  };
  for (const auto& c : alive)
    EXPECT_EQ(port_.HolderGone(c.record), c.gone) << c.what << ": " << c.record;

  ASSERT_TRUE(TerminateProcess(child.hProcess, 0));
  ASSERT_EQ(WaitForSingleObject(child.hProcess, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(port_.HolderGone(child_line.Text())) << "an ended child still held open";
  CloseHandle(child.hProcess);

  const std::string ended = child_line.Text();
  const Case cases[] = {
      {"the ended child", ended, true},
      {"an id that no process has", with(&Line::pid, "4294967292"), true},
      {"the same on another machine", with(&Line::machine, "X" + machine), false},
      {"the same of a system started later", with(&Line::boot, Hex(boot_time + 1)), false},
      {"the same of a system started earlier", with(&Line::boot, Hex(boot_time - 10000000)), false},
      {"the same in another session", with(&Line::session, std::to_string(session + 1)), false},
      {"the same of a system unknown", with(&Line::boot, "-"), false},
      {"the same of a session unknown", with(&Line::session, "-"), false},
      {"a boot of 15 digits", with(&Line::boot, boot.substr(1)), false},
      {"a session above 32 bits", with(&Line::session, "4294967296"), false},
      {"the same of another system", "posix " + ended.substr(6), false},
      {"a DOS node's line", "dos 12/24/2026 1234 5678 1\r\n", false},
      {"the idle process", with(&Line::pid, "0"), false},
      {"an id that is no number", with(&Line::pid, child_line.pid + "x"), false},
      {"an id above 32 bits", with(&Line::pid, "4294967296"), false},
      {"a negative id", with(&Line::pid, "-" + child_line.pid), false},
      {"no start time", with(&Line::created, ""), false},
      {"a start time of 0", with(&Line::created, Hex(0)), false},
      {"a start time in decimal", with(&Line::created, std::to_string(child_started)), false},
      {"a line cut short",
       "win32 " + machine + " " + boot + " " + std::to_string(session) + " " + child_line.pid,
       false},
      {"nothing", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(port_.HolderGone(c.record), c.gone) << c.what << ": " << c.record;
}

TEST(Win32Errors, MapToTheDosCodes) {
  const struct {
    unsigned long error;
    int code;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, 2},  {ERROR_PATH_NOT_FOUND, 3},
      {ERROR_INVALID_NAME, 3},    {ERROR_TOO_MANY_OPEN_FILES, 4},
      {ERROR_ACCESS_DENIED, 5},   {ERROR_SHARING_VIOLATION, 5},
      {ERROR_DISK_FULL, 101},     {ERROR_HANDLE_DISK_FULL, 101},
      {ERROR_WRITE_PROTECT, 150}, {ERROR_NOT_READY, 152},
      {ERROR_CRC, 162},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorCodeOfWin32(c.error), c.code) << c.error;
}

}  // namespace
}  // namespace duvor
