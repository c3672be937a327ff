#pragma once
// A place for the contracts (file_system_contract.h, lock_port_contract.h)
// on a real DOS drive (DOSBox's C:): the directory CONTRACT.TMP, made afresh
// and made the current one for the place's life, with the DOS adapters and
// the means to set things up and look at them straight through INT 21h.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/dos_call.h"
#include "platform/dos/dos_file_system.h"
#include "platform/dos/dos_lock_port.h"

namespace duvor::testing {

using dos::Registers;

// DOS's names: backslashes.
inline std::string DosName(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// What a directory search finds (INT 21h 4Eh/4Fh into our own DTA).
struct [[gnu::packed]] Found {
  uint8_t reserved[21];
  uint8_t attributes;
  uint16_t time, date;
  uint32_t size;
  char name[13];
};
static_assert(sizeof(Found) == 43);

constexpr uint16_t kReadOnly = 0x01, kDirectory = 0x10, kEverything = 0x17;

// The names in `directory` ("" is the current one) but . and .., as DOS
// spells them.
inline std::vector<std::string> Names(const std::string& directory) {
  Found found;
  Registers r;
  r.ax = 0x1A00;
  r.dx = dos::Offset(&found);
  dos::Int21(r);
  const std::string pattern = directory.empty() ? "*.*" : DosName(directory) + "\\*.*";
  std::vector<std::string> names;
  r = Registers();
  r.ax = 0x4E00;
  r.cx = kEverything;
  r.dx = dos::Offset(pattern.c_str());
  for (bool more = dos::Int21(r); more; more = dos::Int21(r)) {
    const std::string name = found.name;
    if (name != "." && name != "..") names.push_back(name);
    r = Registers();
    r.ax = 0x4F00;
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline uint16_t Attributes(const std::string& path) {
  Registers r;
  r.ax = 0x4300;
  r.dx = dos::Offset(path.c_str());
  return dos::Int21(r) ? r.cx : 0;
}

inline bool Call(uint16_t ax, const std::string& path, uint16_t cx = 0) {
  Registers r;
  r.ax = ax;
  r.cx = cx;
  r.dx = dos::Offset(path.c_str());
  return dos::Int21(r);
}

// Removes `path`, a file or a directory with all in it.
inline void RemoveAll(const std::string& path) {
  const uint16_t attributes = Attributes(path);
  if ((attributes & kDirectory) != 0) {
    for (const std::string& name : Names(path)) RemoveAll(path + "\\" + name);
    Call(0x3A00, path);
  } else {
    Call(0x4301, path, 0);
    Call(0x4100, path);
  }
}

// The directory CONTRACT.TMP, made afresh and made the current one for the
// place's life. Read-only is the attribute, where the drive keeps it; DOS
// keeps names in capitals. The file system's contract and the lock port's
// both take it.
class DosPlace {
 public:
  static constexpr bool kCapitalNames = true;
  static constexpr bool kSameFileByLastPart = true;

  DosPlace() {
    RemoveAll(kDirectoryName);
    EXPECT_TRUE(Call(0x3900, kDirectoryName)) << "mkdir";
    EXPECT_TRUE(Call(0x3B00, kDirectoryName)) << "chdir";
  }
  ~DosPlace() {
    Call(0x3B00, "..");
    RemoveAll(kDirectoryName);
  }
  DosPlace(const DosPlace&) = delete;
  DosPlace& operator=(const DosPlace&) = delete;

  DosFileSystem& file_system() { return files_; }
  DosLockPort& lock_port() { return lock_port_; }

  void MakeFile(const std::string& path, const std::string& content, bool read_only = false) {
    const std::string name = DosName(path);
    Registers r;
    r.ax = 0x3C00;
    r.dx = dos::Offset(name.c_str());
    ASSERT_TRUE(dos::Int21(r)) << "create " << path;
    const uint16_t handle = r.ax;
    r = Registers();
    r.ax = 0x4000;
    r.bx = handle;
    r.cx = static_cast<uint16_t>(content.size());
    r.dx = dos::Offset(content.data());
    EXPECT_TRUE(dos::Int21(r) && r.ax == content.size()) << "write " << path;
    r = Registers();
    r.ax = 0x3E00;
    r.bx = handle;
    dos::Int21(r);
    if (read_only) Call(0x4301, name, kReadOnly);
  }
  void MakeDirectory(const std::string& path) {
    EXPECT_TRUE(Call(0x3900, DosName(path))) << "mkdir " << path;
  }
  std::string Content(const std::string& path) {
    Registers r;
    r.ax = 0x3D00;
    const std::string name = DosName(path);
    r.dx = dos::Offset(name.c_str());
    if (!dos::Int21(r)) {
      ADD_FAILURE() << "no file " << path;
      return "";
    }
    const uint16_t handle = r.ax;
    std::string content;
    char buffer[128];
    for (;;) {
      r = Registers();
      r.ax = 0x3F00;
      r.bx = handle;
      r.cx = sizeof buffer;
      r.dx = dos::Offset(buffer);
      if (!dos::Int21(r) || r.ax == 0) break;
      content.append(buffer, r.ax);
    }
    r = Registers();
    r.ax = 0x3E00;
    r.bx = handle;
    dos::Int21(r);
    return content;
  }
  std::string Listing(const std::string& directory) {
    std::string listing;
    for (const std::string& name : Names(directory)) listing += name + " ";
    return listing;
  }
  bool ReadOnlyHeld(const std::string& path) {
    return (Attributes(DosName(path)) & kReadOnly) != 0;
  }

 private:
  static constexpr const char* kDirectoryName = "CONTRACT.TMP";
  DosFileSystem files_;
  DosLockPort lock_port_;
};

}  // namespace duvor::testing
