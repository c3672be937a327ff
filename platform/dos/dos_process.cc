// The process on DOS: standard output is handle 1, standard error handle 2,
// and the end is INT 21h 4Ch through the runtime, which gives back the
// interrupt vectors the program took.

#include "platform/dos/dos_call.h"
#include "platform/dos/dos_file_system.h"
#include "platform/dos/dos_terminal.h"
#include "platform/dos/interrupts.h"
#include "platform/process.h"

namespace duvor {
// DOS opens handles 0 to 4 for every program. In both modes a display in a
// graphics mode goes to colour text first.
void PrepareProcess() { dos::EnsureTextMode(); }

// The runtime split the tail at PSP:80h already, by the same rule.
std::vector<std::string> CommandWords(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

namespace {

// Handle 1, whatever DOS or the batch file's redirection made it.
class DosStandardOutput final : public StandardOutput {
 public:
  int Write(std::string_view data) override { return dos::WriteHandle(1, data); }
};

}  // namespace

StandardOutput& HostStandardOutput() {
  static DosStandardOutput output;
  return output;
}

void WriteStandardError(std::string_view message) { dos::WriteHandle(2, message); }

void RawExit(int status, std::string_view message) {
  dos::WriteHandle(1, message);
  dos::ReturnToDos(status);
}

}  // namespace duvor
