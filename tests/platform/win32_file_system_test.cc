#include "platform/win32/win32_file_system.h"

#include <gtest/gtest.h>
#include "platform/win32/win32_api.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos_path.h"
#include "platform/error_codes.h"
#include "platform/win32/win32_text.h"
#include "tests/platform/file_system_contract.h"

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
