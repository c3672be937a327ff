#include "console/console.h"

#include <string>

#include "platform/process.h"
#include "text/letter_case.h"

namespace duvor {
namespace {

constexpr uint8_t kBreakStatus = 255;

void EndProcess(int status) { ExitProcess(status, ""); }

// The foreground a colour code sets; -1 when the byte is not a digit.
int ColourOfCode(char code) {
  if (code < '0' || code > '9') return -1;
  return code == '0' ? 10 : code - '0';
}

}  // namespace

Console::Console(Terminal& terminal, EndCall end_call)
    : terminal_(terminal), end_call_(end_call != nullptr ? end_call : EndProcess) {
  const ScreenOutput output = terminal.Output();
  if (auto* const* sink = std::get_if<EscapeSequenceSink*>(&output)) {
    device_ = &renderer_.emplace(**sink, mirror_);
  } else {
    device_ = *std::get_if<CellDevice*>(&output);
    screen_.set_attribute(device_->StartupAttribute());
  }
  pc_keys_ = terminal.ReadsPcKeys();
}

// A resize (or a terminal taken back after a stop) noticed meanwhile
// repaints everything with this update.
void Console::Show() {
  if (terminal_.TakeResize()) mirror_.Invalidate();
  mirror_.Update(screen_, terminal_.Size(), *device_);
}

// The break key: typed-ahead keys go, "^C" shows, the program ends.
void Console::CheckBreak() {
  if (!terminal_.TakeBreak()) return;
  terminal_.DiscardInput();
  decoder_.Clear();
  screen_.Write("^C\r\n");
  Show();
  end_call_(kBreakStatus);
}

void Console::PutColoured(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '`') {
      screen_.Put(static_cast<uint8_t>(text[i]));
      continue;
    }
    if (++i == text.size()) break;  // a backquote at the end is dropped
    if (const int colour = ColourOfCode(text[i]); colour >= 0) screen_.SetForeground(colour);
  }
}

void Console::ColourPrint(std::string_view text) {
  PutColoured(text);
  Show();
  CheckBreak();
}

// The line and its break reach the terminal in one update.
void Console::ColourPrintLine(std::string_view text) {
  PutColoured(text);
  Write("\r\n");
}

void Console::ColourPrint(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) text.append(part);
  ColourPrint(std::string_view(text));
}

void Console::ColourPrintLine(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) text.append(part);
  ColourPrintLine(std::string_view(text));
}

void Console::Write(std::string_view text) {
  screen_.Write(text);
  Show();
  CheckBreak();
}

uint8_t Console::ReadKey() {
  for (;;) {
    if (decoder_.HasKey()) {
      const Key key = decoder_.TakeKey();
      last_was_scan_code_ = key.scan_code;
      CheckBreak();
      return key.byte;
    }
    std::string bytes;
    const ReadStatus status =
        terminal_.Read(decoder_.Incomplete() ? kEscapeWaitMilliseconds : -1, &bytes);
    if (terminal_.TakeResize()) {
      mirror_.Invalidate();
      Show();
    }
    CheckBreak();
    switch (status) {
      case ReadStatus::kData:
        if (pc_keys_) {
          decoder_.FeedPcKeys(bytes);
        } else {
          decoder_.Feed(bytes);
        }
        break;
      case ReadStatus::kTimeout: decoder_.Timeout(); break;
      case ReadStatus::kEvent: break;
      case ReadStatus::kClosed:  // hung up: a break reported by the system
        end_call_(kBreakStatus);
    }
  }
}

char Console::AskYesNo() {
  for (;;) {
    const uint8_t key = ReadKey();
    if (LastKeyWasScanCode()) continue;
    const char upper = UpperCaseLetter(static_cast<char>(key));
    if (upper == 'Y' || upper == 'N') {
      Write(std::string_view(&upper, 1));
      return upper;
    }
  }
}

void Console::ClearWindow() {
  screen_.ClearWindow();
  Show();
}

void Console::SetWindow(int left, int top, int right, int bottom) {
  screen_.SetWindow(left, top, right, bottom);
  Show();
}

}  // namespace duvor
