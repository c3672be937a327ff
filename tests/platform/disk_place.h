#pragma once
// A temporary directory that is the current one while it lives, and what the
// contracts' places do on the disk there: the ground of the POSIX places.

#include <filesystem>
#include <string>

#include "tests/platform/file_system_contract.h"
#include "tests/support/process.h"

namespace duvor::testing {

class CurrentTempDir {
 public:
  CurrentTempDir() : old_cwd_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_.path());
  }
  ~CurrentTempDir() { std::filesystem::current_path(old_cwd_); }
  CurrentTempDir(const CurrentTempDir&) = delete;
  CurrentTempDir& operator=(const CurrentTempDir&) = delete;

  void MakeDirectory(const std::string& path) { std::filesystem::create_directory(path); }
  std::string Content(const std::string& path) { return ReadFile(path); }
  std::string Listing(const std::string& directory) { return DiskListing(directory); }

 private:
  TempDir dir_;
  std::filesystem::path old_cwd_;
};

}  // namespace duvor::testing
