#pragma once
// Turns the bytes a terminal sends into the keys of a PC keyboard: code page
// 437 bytes, with keys that have no character as 0 followed by their scan
// code. Pure: it is fed bytes and never reads.
//
// Grammar of what it understands:
//   printable and control bytes        the byte (DEL and Ctrl-H both 8)
//   0 (Ctrl-@, Ctrl-Space)             0 and scan code 03h, as Ctrl-2 on a PC
//   UTF-8 character                    its code page 437 byte, or nothing
//   ESC alone (no more bytes in time)  27
//   ESC [ params final                 arrows A-D, Home H, End F, F1-F4 P-S,
//                                      n~ for Home/Ins/Del/End/PgUp/PgDn/F5-F12
//   ESC [ [ A-E                        F1-F5 (the Linux console)
//   ESC O final                        arrows, Home, End, F1-F4
// Modifier parameters (ESC [ 1;5 A) are ignored; anything else beginning
// with ESC is dropped whole.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace duvor {

namespace scan_code {
inline constexpr uint8_t kUp = 0x48, kDown = 0x50, kLeft = 0x4B, kRight = 0x4D;
inline constexpr uint8_t kHome = 0x47, kEnd = 0x4F, kPageUp = 0x49, kPageDown = 0x51;
inline constexpr uint8_t kInsert = 0x52, kDelete = 0x53;
inline constexpr uint8_t kF1 = 0x3B, kF11 = 0x85, kF12 = 0x86;  // F1-F10: 3B-44
inline constexpr uint8_t kCtrl2 = 0x03;  // Ctrl-@, which a terminal sends as byte 0
}  // namespace scan_code

struct Key {
  uint8_t byte = 0;
  bool scan_code = false;  // the second value of a key without a character
  friend bool operator==(Key, Key) = default;
};

class KeyDecoder {
 public:
  void Feed(std::string_view bytes);
  /// Takes keys as a PC's BIOS gives them: each byte is a key, and the byte
  /// after a 0 is its scan code.
  void FeedPcKeys(std::string_view bytes);

  /// True while the bytes so far could begin a longer sequence (ESC, part of
  /// an escape sequence or of a UTF-8 character): wait a moment for more,
  /// then call Timeout if none came.
  bool Incomplete() const { return !pending_.empty(); }

  /// No more bytes came in time: a lone ESC is the Esc key, anything else
  /// unfinished is dropped.
  void Timeout();

  bool HasKey() const { return !keys_.empty(); }
  Key TakeKey();

  /// Drops every key and byte not yet taken.
  void Clear();

 private:
  void Decode();
  // Each returns the bytes of pending_ it used, or 0 when it needs more.
  size_t DecodeEscape();
  size_t DecodeUtf8();
  void Extended(uint8_t scan);

  std::string pending_;
  std::deque<Key> keys_;
  bool scan_code_next_ = false;  // FeedPcKeys' last byte was a 0
};

}  // namespace duvor
