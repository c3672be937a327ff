#pragma once
// The terminal as the console sees it: bytes out, bytes in, its size, and
// the events that arrive while the program waits (the break key, a resize).

#include <string>
#include <string_view>

namespace duvor {

struct TerminalSize {
  int columns = 80;
  int rows = 25;
  friend bool operator==(TerminalSize, TerminalSize) = default;
};

enum class ReadStatus {
  kData,     // bytes arrived
  kTimeout,  // none within the time given
  kEvent,    // woken by an event (break key, resize): look at the Take* calls
  kClosed,   // the terminal has gone (hung up)
};

class Terminal {
 public:
  virtual ~Terminal() = default;

  virtual void Write(std::string_view bytes) = 0;

  /// Waits for input up to `timeout_ms` (-1: as long as it takes) and
  /// appends what arrived to *bytes. Blocks without using the processor.
  virtual ReadStatus Read(int timeout_ms, std::string* bytes) = 0;

  virtual TerminalSize Size() = 0;

  /// True once after each press of the break key.
  virtual bool TakeBreak() = 0;
  /// True once after the terminal changed its size or must be repainted
  /// (taken back after a stop).
  virtual bool TakeResize() = 0;

  /// Drops keys typed ahead and not yet read.
  virtual void DiscardInput() = 0;
};

}  // namespace duvor
