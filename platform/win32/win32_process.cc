#include <algorithm>

#include "platform/command_line.h"
#include "platform/error_codes.h"
#include "platform/process.h"
#include "platform/win32/win32_api.h"
#include "platform/win32/win32_file_system.h"

namespace duvor {
namespace {
void WriteTo(DWORD which, std::string_view text) {
  HANDLE handle = GetStdHandle(which);
  while (!text.empty()) {
    DWORD wrote = 0;
    if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) ||
        wrote == 0)
      return;
    text.remove_prefix(wrote);
  }
}

// Handle 1, whatever the batch file's redirection made it; a write that
// stores nothing is a full disk.
class Win32StandardOutput final : public StandardOutput {
 public:
  int Write(std::string_view data) override {
    HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    while (!data.empty()) {
      DWORD wrote = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 30));
      if (!WriteFile(handle, data.data(), chunk, &wrote, nullptr)) {
        return ErrorCodeOfWin32(GetLastError());
      }
      if (wrote == 0) return error_code::kDiskWrite;
      data.remove_prefix(wrote);
    }
    return 0;
  }
};

}  // namespace

StandardOutput& HostStandardOutput() {
  static Win32StandardOutput output;
  return output;
}

// Windows gives a new file a handle of its own, never a standard one, and
// has neither SIGPIPE nor file-size signals: nothing to prepare.
void PrepareProcess() {}

// The C runtime's words drop quotes and join what they enclose; a DOS node
// of the same board would count `"Space   Trader"` under another name. The
// raw line in the ANSI code page, as the C runtime's words were, split as
// DOS splits it.
std::vector<std::string> CommandWords(int, char**) {
  return DosCommandWords(WindowsCommandTail(GetCommandLineA()));
}

void WriteStandardError(std::string_view message) { WriteTo(STD_ERROR_HANDLE, message); }

void RawExit(int status, std::string_view message) {
  WriteTo(STD_OUTPUT_HANDLE, message);
  ::ExitProcess(static_cast<UINT>(status));
}

}  // namespace duvor
