// STALL.EXE, the holder of the DOS stall test (tests/dos/stall_dos_test.py):
// one counting run as DUVOR.EXE makes it (CountingRun on the host's file
// system and lock port), which stands still at one of its steps while it
// holds the lock of the nodes. There it creates NAME.AT in the current
// directory and waits, a timer tick at a time, until NAME.GO appears beside
// it; then it goes on. Its status is the run's: 0, or a fatal stop's, 206
// when another node took the lock over meanwhile.
//   STALL.EXE STEP NAME DOOR...
// STEP is one of
//   TAKEN    right after the lock is made
//   READ     right after the usage file's records are read (a file that
//            holds none is never read, and no stall comes)
//   CHECK    right before the look at the lock that precedes the write
//   WRITTEN  right after the write of the record
// ERRORLEVEL 2 for a command line it does not take.

#include <string>
#include <vector>

#include "files/files.h"
#include "lock/node_lock.h"
#include "platform/host.h"
#include "platform/process.h"
#include "usage/counting_run.h"

namespace {

using namespace duvor;

enum class Step { kTaken, kRead, kCheck, kWritten };

// The step chosen, and what the run has reached so far.
class Stall {
 public:
  Stall(LockPort& port, Step step, const Bytes& name)
      : port_(port), step_(step), marker_(name + ".AT"), go_(name + ".GO") {}

  // At the chosen step, once: the marker, then the wait for the go.
  void At(Step step) {
    if (step != step_ || done_) return;
    done_ = true;
    port_.CreateNewFile(marker_, "stalled\r\n");
    Bytes content;
    for (unsigned look = 0; port_.ReadSmallFile(go_, 16, &content) != 0; ++look) port_.Pause(look);
  }

  // While the usage file is open, the first look at the lock's line is the
  // one before the write: nothing else of the lock is asked before it.
  bool usage_open = false;

 private:
  LockPort& port_;
  const Step step_;
  const Bytes marker_;
  const Bytes go_;
  bool done_ = false;
};

// The host's lock port, every call passed on.
class StallingLockPort final : public LockPort {
 public:
  StallingLockPort(LockPort& port, Stall& stall) : port_(port), stall_(stall) {}

  int MakeLock(const Bytes& directory, const Bytes& holder, std::string_view line) override {
    const int code = port_.MakeLock(directory, holder, line);
    if (code == 0) stall_.At(Step::kTaken);
    return code;
  }
  int RemoveLock(const Bytes& directory, const Bytes& holder, const Bytes& claimed) override {
    return port_.RemoveLock(directory, holder, claimed);
  }
  void Tidy() override { port_.Tidy(); }
  int RemoveDirectory(const Bytes& path) override { return port_.RemoveDirectory(path); }
  Entry LookAtLock(const Bytes& path) override { return port_.LookAtLock(path); }
  int CreateNewFile(const Bytes& path, std::string_view content) override {
    return port_.CreateNewFile(path, content);
  }
  int ReadSmallFile(const Bytes& path, size_t most, Bytes* content) override {
    if (stall_.usage_open && path == kLockHolderName) stall_.At(Step::kCheck);
    return port_.ReadSmallFile(path, most, content);
  }
  int DeleteFile(const Bytes& path) override { return port_.DeleteFile(path); }
  int RenameFile(const Bytes& from, const Bytes& to) override { return port_.RenameFile(from, to); }
  Bytes HolderRecord() override { return port_.HolderRecord(); }
  bool HolderGone(std::string_view record) override { return port_.HolderGone(record); }
  uint32_t Milliseconds() override { return port_.Milliseconds(); }
  void Pause(unsigned attempt) override { port_.Pause(attempt); }

 private:
  LockPort& port_;
  Stall& stall_;
};

// The host's file system, every call passed on; the usage file is the one
// opened under a lock.
class StallingFileSystem final : public FileSystem {
 public:
  StallingFileSystem(FileSystem& fs, Stall& stall) : fs_(fs), stall_(stall) {}

  int Open(const Bytes& path, OpenMode mode, Handle* handle) override {
    return fs_.Open(path, mode, handle);
  }
  int OpenLocked(const Bytes& path, bool create, Handle* handle) override {
    const int code = fs_.OpenLocked(path, create, handle);
    if (code == 0) {
      usage_ = *handle;
      stall_.usage_open = true;
    }
    return code;
  }
  int Size(Handle handle, int64_t* size) override { return fs_.Size(handle, size); }
  int ReadAt(Handle handle, int64_t offset, char* buffer, size_t count, size_t* got) override {
    const int code = fs_.ReadAt(handle, offset, buffer, count, got);
    if (stall_.usage_open && handle == usage_) stall_.At(Step::kRead);
    return code;
  }
  int WriteAt(Handle handle, int64_t offset, std::string_view data) override {
    const int code = fs_.WriteAt(handle, offset, data);
    if (stall_.usage_open && handle == usage_) stall_.At(Step::kWritten);
    return code;
  }
  int Truncate(Handle handle, int64_t length) override { return fs_.Truncate(handle, length); }
  int Close(Handle handle) override {
    if (handle == usage_) stall_.usage_open = false;
    return fs_.Close(handle);
  }
  bool Exists(const Bytes& path) override { return fs_.Exists(path); }
  ReplaceResult ReplaceWith(const Bytes& path, Content& content, bool durable) override {
    return fs_.ReplaceWith(path, content, durable);
  }
  bool SameFile(const Bytes& a, const Bytes& b) override { return fs_.SameFile(a, b); }
  Bytes CurrentDirectory() override { return fs_.CurrentDirectory(); }
  Bytes ProgramPath() override { return fs_.ProgramPath(); }
  bool IsDirectory(const Bytes& path) override { return fs_.IsDirectory(path); }

 private:
  FileSystem& fs_;
  Stall& stall_;
  Handle usage_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  PrepareProcess();
  std::vector<std::string> words = CommandWords(argc, argv);
  if (words.size() < 3) return 2;
  const std::string step_word = words[0];
  Step step;
  if (step_word == "TAKEN") {
    step = Step::kTaken;
  } else if (step_word == "READ") {
    step = Step::kRead;
  } else if (step_word == "CHECK") {
    step = Step::kCheck;
  } else if (step_word == "WRITTEN") {
    step = Step::kWritten;
  } else {
    return 2;
  }
  Stall stall(HostLockPort(), step, words[1]);
  StallingLockPort lock_port(HostLockPort(), stall);
  StallingFileSystem file_system(HostFileSystem(), stall);
  Files files(file_system, lock_port, HostStandardOutput());
  words.erase(words.begin(), words.begin() + 2);
  return CountingRun(files, HostClock(), words);
}
