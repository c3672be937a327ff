#pragma once
// A scripted terminal for console tests: each read takes the next step of the
// script (bytes as typed, a pause, the break key, a resize), and everything
// written is kept. It reads escape sequences; CellTerminal (in
// recording_cell_device.h) is the same script with cells out. When the script
// runs out the test's program part ends (EndScript, program_end.h).

#include <deque>
#include <functional>
#include <string>
#include <utility>

#include "platform/terminal.h"
#include "tests/support/program_end.h"

namespace duvor::testing {

class FakeTerminal : public Terminal, public EscapeSequenceSink {
 public:
  /// Bytes that arrive together in one read.
  void Type(std::string bytes) { script_.push_back({Step::kBytes, std::move(bytes), {}, {}}); }
  /// Nothing arrives for a while (an escape sequence's wait times out).
  void Pause() { script_.push_back({Step::kPause, {}, {}, {}}); }
  void PressBreak() { script_.push_back({Step::kBreak, {}, {}, {}}); }
  void Resize(TerminalSize size) { script_.push_back({Step::kResize, {}, size, {}}); }
  void HangUp() { script_.push_back({Step::kHangUp, {}, {}, {}}); }
  /// Runs `action` when the program next waits for a key (another node at
  /// work while the sysop thinks), then goes on with the script.
  void Then(std::function<void()> action) {
    script_.push_back({Step::kAction, {}, {}, std::move(action)});
  }
  /// Types each byte of `keys` as a key of its own.
  void TypeKeys(std::string_view keys) {
    for (const char key : keys) Type(std::string(1, key));
  }

  std::string output;
  TerminalSize size;
  int discards = 0;
  int reads = 0;

  ScreenOutput Output() override { return static_cast<EscapeSequenceSink*>(this); }
  void Write(std::string_view bytes) override { output.append(bytes); }

  ReadStatus Read(int timeout_ms, std::string* bytes) override {
    ++reads;
    if (script_.empty()) EndScript();
    const Step step = script_.front();
    if (step.kind == Step::kAction) {
      script_.pop_front();
      step.action();
      return Read(timeout_ms, bytes);
    }
    if (step.kind == Step::kPause) {
      script_.pop_front();
      // Without a time limit a pause is simply no key yet.
      return timeout_ms >= 0 ? ReadStatus::kTimeout : Read(timeout_ms, bytes);
    }
    script_.pop_front();
    switch (step.kind) {
      case Step::kBytes: bytes->append(step.bytes); return ReadStatus::kData;
      case Step::kBreak: break_ = true; return ReadStatus::kEvent;
      case Step::kResize:
        size = step.size;
        resize_ = true;
        return ReadStatus::kEvent;
      default: return ReadStatus::kClosed;
    }
  }

  TerminalSize Size() override { return size; }
  bool TakeBreak() override { return std::exchange(break_, false); }
  bool TakeResize() override { return std::exchange(resize_, false); }
  void DiscardInput() override { ++discards; }

  /// A break pressed while the program is busy, seen at its next check.
  void BreakNow() { break_ = true; }

 private:
  struct Step {
    enum Kind { kBytes, kPause, kBreak, kResize, kHangUp, kAction } kind;
    std::string bytes;
    TerminalSize size;
    std::function<void()> action;
  };
  std::deque<Step> script_;
  bool break_ = false;
  bool resize_ = false;
};

}  // namespace duvor::testing
