#include "platform/win32/win32_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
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
#include "platform/win32/win32_text.h"
#include "tests/platform/file_system_contract.h"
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

// The real Windows file system in a fresh directory that is the current one,
// for the contract every file system keeps. Read-only is the attribute.
class Win32Place {
 public:
  Win32Place()
      : old_(fs::current_path()),
        dir_(fs::temp_directory_path() /
             ("duvor-test-" + std::to_string(GetCurrentProcessId()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  ~Win32Place() {
    fs::current_path(old_);
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(dir_);
  }

  Win32FileSystem& file_system() { return files_; }
  const fs::path& directory() const { return dir_; }
  void MakeFile(const std::string& path, const std::string& content, bool read_only) {
    WriteAll(path, content);
    if (read_only) SetFileAttributesW(fs::path(path).c_str(), FILE_ATTRIBUTE_READONLY);
  }
  void MakeDirectory(const std::string& path) { fs::create_directory(path); }
  std::string Content(const std::string& path) { return ReadAll(path); }
  std::string Listing(const std::string& directory) { return testing::DiskListing(directory); }

 private:
  fs::path old_, dir_;
  Win32FileSystem files_;
};

}  // namespace

namespace testing {
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, FileSystemContract, Win32Place);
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

// The calls of the lock directory, in the order a lock is made, held while
// another node reads its line, taken over and removed; each refuses what
// another node made first.
TEST_F(Win32FileSystemTest, TheLockCallsRefuseWhatAnotherNodeMadeFirst) {
  WriteAll("PLAIN", "a file");
  HANDLE open = INVALID_HANDLE_VALUE;  // the holder's own handle, still writing
  Bytes read;
  Win32FileSystem& f = files_;
  const char *kLock = "DUVOR.LCK", *kHolder = "DUVOR.LCK\\HOLDER", *kOther = "DUVOR.LCK\\OTHER",
             *kClaimed = "DUVOR.LCK\\CLAIMED";
  const struct {
    const char* what;
    std::function<int()> call;
    std::vector<int> codes;  // any of them
    const char* content;     // what a read gave
  } steps[] = {
      {"make the lock", [&] { return f.MakeDirectory(kLock); }, {0}, nullptr},
      {"make it again", [&] { return f.MakeDirectory(kLock); }, {5}, nullptr},
      {"make it where a file is", [&] { return f.MakeDirectory("PLAIN"); }, {5}, nullptr},
      {"make it in no directory", [&] { return f.MakeDirectory("NONE\\DUVOR.LCK"); }, {3}, nullptr},
      {"write the line", [&] { return f.CreateNewFile(kHolder, "line one\r\n"); }, {0}, nullptr},
      {"write it again", [&] { return f.CreateNewFile(kHolder, "line two\r\n"); }, {5}, nullptr},
      {"create where the lock is", [&] { return f.CreateNewFile(kLock, "x"); }, {5}, nullptr},
      {"hold the line open for writing",
       [&] {
         open = CreateFileW(L"DUVOR.LCK\\HOLDER", GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
         return open == INVALID_HANDLE_VALUE ? -1 : 0;
       },
       {0},
       nullptr},
      {"read the line", [&] { return f.ReadSmallFile(kHolder, 100, &read); }, {0}, "line one\r\n"},
      {"read its start", [&] { return f.ReadSmallFile(kHolder, 4, &read); }, {0}, "line"},
      {"read the lock", [&] { return f.ReadSmallFile(kLock, 100, &read); }, {5}, nullptr},
      {"read no file", [&] { return f.ReadSmallFile(kClaimed, 100, &read); }, {2}, nullptr},
      {"create a second file", [&] { return f.CreateNewFile(kOther, "other\r\n"); }, {0}, nullptr},
      {"rename onto it", [&] { return f.RenameFile(kHolder, kOther); }, {5}, nullptr},
      {"read it unchanged", [&] { return f.ReadSmallFile(kOther, 100, &read); }, {0}, "other\r\n"},
      {"rename to a free name", [&] { return f.RenameFile(kHolder, kClaimed); }, {0}, nullptr},
      {"read what was renamed",
       [&] { return f.ReadSmallFile(kClaimed, 100, &read); },
       {0},
       "line one\r\n"},
      {"read the old name", [&] { return f.ReadSmallFile(kHolder, 100, &read); }, {2}, nullptr},
      {"rename it again", [&] { return f.RenameFile(kHolder, kClaimed); }, {2}, nullptr},
      {"let the line go", [&] { return CloseHandle(open) ? 0 : -1; }, {0}, nullptr},
      {"remove a lock with files in it", [&] { return f.RemoveDirectory(kLock); }, {162}, nullptr},
      {"delete the line", [&] { return f.DeleteFile(kClaimed); }, {0}, nullptr},
      {"delete it again", [&] { return f.DeleteFile(kClaimed); }, {2}, nullptr},
      {"delete the second file", [&] { return f.DeleteFile(kOther); }, {0}, nullptr},
      {"remove the empty lock", [&] { return f.RemoveDirectory(kLock); }, {0}, nullptr},
      {"remove it again", [&] { return f.RemoveDirectory(kLock); }, {2, 3}, nullptr},
      {"remove a file", [&] { return f.RemoveDirectory("PLAIN"); }, {3}, nullptr},
      {"make it anew", [&] { return f.MakeDirectory(kLock); }, {0}, nullptr},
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
  EXPECT_EQ(ReadAll("PLAIN"), "a file");

  fs::create_directory("FREE");
  const struct {
    const char* path;
    FileSystem::LockEntry entry;
  } entries[] = {
      {"DUVOR.LCK", FileSystem::LockEntry::kDirectory},
      {"duvor.lck", FileSystem::LockEntry::kDirectory},
      {"FREE\\", FileSystem::LockEntry::kDirectory},
      {"PLAIN", FileSystem::LockEntry::kRefused},
      {"NO.LCK", FileSystem::LockEntry::kMissing},
      {"NONE\\DUVOR.LCK", FileSystem::LockEntry::kMissing},
  };
  for (const auto& c : entries) EXPECT_EQ(files_.LookAtLock(c.path), c.entry) << c.path;
}

uint64_t CreationTime(HANDLE process) {
  FILETIME created, exited, kernel, user;
  EXPECT_TRUE(GetProcessTimes(process, &created, &exited, &kernel, &user));
  return (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

std::string Record(const std::string& machine, const std::string& pid, uint64_t created) {
  return "win32 " + machine + " " + pid + " " + std::to_string(created) + " 1\r\n";
}

// A holder is gone when its line names a process of this machine that has
// ended, though its id may have been given to another since; nothing else
// (a live process, another machine's, this process, a line that cannot be
// read) is, or a waiter would come in beside a live holder.
TEST_F(Win32FileSystemTest, AHolderIsGoneOnlyWhenItsProcessOfThisMachineHasEnded) {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 64] = {};
  DWORD length = MAX_COMPUTERNAME_LENGTH + 64;
  ASSERT_TRUE(GetComputerNameW(name, &length));
  const std::string machine = Cp437OfWide(std::wstring_view(name, length));
  const uint64_t started = CreationTime(GetCurrentProcess());
  const std::string own_pid = std::to_string(GetCurrentProcessId());

  const Bytes mine = files_.HolderRecord();
  std::istringstream words(mine);
  std::string kind, holder_machine, pid, created, number;
  words >> kind >> holder_machine >> pid >> created >> number;
  EXPECT_EQ(kind, "win32");
  EXPECT_EQ(holder_machine, machine);
  EXPECT_EQ(pid, own_pid);
  EXPECT_EQ(created, std::to_string(started));
  EXPECT_EQ(mine.substr(mine.size() - 2), "\r\n");
  EXPECT_NE(files_.HolderRecord(), mine) << "the next lock of this process has the same line";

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
  const std::string child_pid = std::to_string(child.dwProcessId);
  const uint64_t child_started = CreationTime(child.hProcess);
  const std::string child_record = Record(machine, child_pid, child_started);

  // A holder's line, and whether HolderGone must say its holder has ended.
  struct Holder {
    const char* what;
    std::string record;
    bool gone;
  };
  const Holder alive[] = {
      {"a live child", child_record, false},
      {"its id, now another process's", Record(machine, child_pid, child_started - 1), true},
      {"this process", mine, false},
      {"this process's id, of an earlier start", Record(machine, own_pid, started - 1), false},
  };
  for (const auto& c : alive)
    EXPECT_EQ(files_.HolderGone(c.record), c.gone) << c.what << ": " << c.record;

  ASSERT_TRUE(TerminateProcess(child.hProcess, 0));
  ASSERT_EQ(WaitForSingleObject(child.hProcess, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(files_.HolderGone(child_record)) << "an ended child still held open";
  CloseHandle(child.hProcess);

  const std::string line_end = " " + std::to_string(child_started) + " 1\r\n";
  const Holder ended[] = {
      {"the ended child", child_record, true},
      {"an id that no process has", Record(machine, "4294967292", child_started), true},
      {"the same on another machine", Record("X" + machine, child_pid, child_started), false},
      {"the same of another system", "posix " + child_record.substr(6), false},
      {"no machine", "win32 " + child_pid + line_end, false},
      {"the idle process", Record(machine, "0", child_started), false},
      {"an id that is no number", Record(machine, child_pid + "x", child_started), false},
      {"an id above 32 bits", Record(machine, "4294967296" + child_pid, child_started), false},
      {"a negative id", Record(machine, "-" + child_pid, child_started), false},
      {"no start time", "win32 " + machine + " " + child_pid + " \r\n", false},
      {"a start time above 64 bits",
       "win32 " + machine + " " + child_pid + " 18446744073709551616 1\r\n", false},
      {"a line cut short", child_record.substr(0, 6 + machine.size() + 1 + child_pid.size()),
       false},
      {"nothing", "", false},
  };
  for (const auto& c : ended)
    EXPECT_EQ(files_.HolderGone(c.record), c.gone) << c.what << ": " << c.record;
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
