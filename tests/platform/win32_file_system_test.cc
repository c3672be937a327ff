#include "platform/win32/win32_file_system.h"

#include <gtest/gtest.h>
#include "platform/win32/win32_api.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos_path.h"
#include "platform/error_codes.h"
#include "platform/win32/win32_text.h"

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

void MakeReadOnly(const fs::path& path) { SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY); }

// The real Windows file system, in a fresh directory that is the current one.
class Win32FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("duvor-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_);
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(dir_);
  }
  std::string Listing() {
    std::string names;
    for (const auto& entry : fs::directory_iterator(".")) names += entry.path().filename().string() + " ";
    return names;
  }

  fs::path old_, dir_;
  Win32FileSystem files_;
};

TEST_F(Win32FileSystemTest, OpenErrorsHaveTheirDosCodes) {
  fs::create_directory("dir");
  WriteAll("readonly", "x");
  MakeReadOnly("readonly");
  const struct {
    const char* path;
    OpenMode mode;
    int code;
  } cases[] = {
      {"missing", OpenMode::kRead, error_code::kFileNotFound},
      {"nodir\\missing", OpenMode::kRead, error_code::kPathNotFound},
      {"dir", OpenMode::kRead, error_code::kAccessDenied},
      {"readonly", OpenMode::kReadWrite, error_code::kAccessDenied},
      {"readonly", OpenMode::kRead, 0},
  };
  for (const auto& c : cases) {
    FileSystem::Handle handle = -1;
    EXPECT_EQ(files_.Open(c.path, c.mode, &handle), c.code) << c.path;
    if (c.code == 0) files_.Close(handle);
  }
  EXPECT_FALSE(files_.Exists("missing"));
  EXPECT_TRUE(files_.Exists("READONLY"));  // names are case-blind here
}

TEST_F(Win32FileSystemTest, RecordsAreReadAndWrittenAtTheirPlace) {
  FileSystem::Handle handle = -1;
  ASSERT_EQ(files_.Create("data", &handle), 0);
  EXPECT_EQ(files_.WriteAt(handle, 0, "aaaa"), 0);
  EXPECT_EQ(files_.WriteAt(handle, 4, "bbbb"), 0);
  EXPECT_EQ(files_.WriteAt(handle, 2, "XX"), 0);
  int64_t size = 0;
  EXPECT_EQ(files_.Size(handle, &size), 0);
  EXPECT_EQ(size, 8);
  char buffer[16];
  size_t got = 0;
  EXPECT_EQ(files_.ReadAt(handle, 6, buffer, sizeof buffer, &got), 0);
  EXPECT_EQ(std::string(buffer, got), "bb");
  EXPECT_EQ(files_.Close(handle), 0);
  EXPECT_EQ(ReadAll("data"), "aaXXbbbb");
  EXPECT_EQ(files_.Delete("DATA"), 0);
  EXPECT_FALSE(fs::exists("data"));
}

TEST_F(Win32FileSystemTest, ReadOnlyFilesAreNeitherEmptiedNorReplacedNorDeleted) {
  WriteAll("readonly", "keep");
  MakeReadOnly("readonly");
  FileSystem::Handle handle = -1;
  EXPECT_EQ(files_.Create("readonly", &handle), error_code::kAccessDenied);
  EXPECT_EQ(files_.Delete("readonly"), error_code::kAccessDenied);
  const ReplaceResult result = files_.Replace("readonly", "new", true);
  EXPECT_EQ(result.code, error_code::kAccessDenied);
  EXPECT_EQ(result.step, ReplaceStep::kPrepare);
  EXPECT_EQ(ReadAll("readonly"), "keep");
}

TEST_F(Win32FileSystemTest, ReplaceSwapsWholeContentAndLeavesNoTemporaryFile) {
  WriteAll("report", "old");
  for (const bool durable : {false, true}) {
    ASSERT_EQ(files_.Replace("REPORT", durable ? "synced" : "new", durable).code, 0);
    EXPECT_EQ(ReadAll("report"), durable ? "synced" : "new");
  }
  ASSERT_EQ(files_.Replace("caf\x82.txt", "made", false).code, 0);  // code page 437 name
  EXPECT_EQ(ReadAll(fs::path(L"caf\u00e9.txt")), "made");
  fs::create_directory("dir");
  EXPECT_EQ(files_.Replace("dir", "x", false).code, error_code::kAccessDenied);
  const ReplaceResult missing = files_.Replace("nodir\\report", "x", false);
  EXPECT_EQ(missing.code, error_code::kPathNotFound);
  EXPECT_EQ(missing.step, ReplaceStep::kCreate);
  EXPECT_EQ(Listing().find(".tmp"), std::string::npos) << Listing();
}

TEST_F(Win32FileSystemTest, LockedOpenCreatesAMissingFileOnlyWhenAsked) {
  FileSystem::Handle handle = -1;
  bool created = false;
  EXPECT_EQ(files_.OpenLocked("usage", false, &handle, &created), error_code::kFileNotFound);
  ASSERT_EQ(files_.OpenLocked("usage", true, &handle, &created), 0);
  EXPECT_TRUE(created);
  files_.Close(handle);
  ASSERT_EQ(files_.OpenLocked("USAGE", true, &handle, &created), 0);
  EXPECT_FALSE(created);
  files_.Close(handle);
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
  const std::wstring long_path = (dir_ / L"My Door Counter \u0100" / L"counting program.exe").wstring();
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

TEST(Win32Errors, MapToTheDosCodes) {
  const struct {
    unsigned long error;
    int code;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, 2}, {ERROR_PATH_NOT_FOUND, 3}, {ERROR_INVALID_NAME, 3},
      {ERROR_TOO_MANY_OPEN_FILES, 4}, {ERROR_ACCESS_DENIED, 5}, {ERROR_SHARING_VIOLATION, 5},
      {ERROR_DISK_FULL, 101}, {ERROR_HANDLE_DISK_FULL, 101}, {ERROR_WRITE_PROTECT, 150},
      {ERROR_NOT_READY, 152}, {ERROR_CRC, 162},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorCodeOfWin32(c.error), c.code) << c.error;
}

}  // namespace
}  // namespace duvor
