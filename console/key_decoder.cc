#include "console/key_decoder.h"

#include <cstdlib>

#include "text/code_page_437.h"

namespace duvor {
namespace {

constexpr char kEscape = 0x1B;

// The scan code of an arrow, Home, End or F1-F4 by its final byte; 0 if none.
uint8_t ScanOfFinal(char final) {
  switch (final) {
    case 'A': return scan_code::kUp;
    case 'B': return scan_code::kDown;
    case 'C': return scan_code::kRight;
    case 'D': return scan_code::kLeft;
    case 'H': return scan_code::kHome;
    case 'F': return scan_code::kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return static_cast<uint8_t>(scan_code::kF1 + (final - 'P'));
    default: return 0;
  }
}

// The scan code of ESC [ n ~; 0 if none.
uint8_t ScanOfTilde(int number) {
  switch (number) {
    case 1:
    case 7: return scan_code::kHome;
    case 2: return scan_code::kInsert;
    case 3: return scan_code::kDelete;
    case 4:
    case 8: return scan_code::kEnd;
    case 5: return scan_code::kPageUp;
    case 6: return scan_code::kPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return static_cast<uint8_t>(scan_code::kF1 + (number - 11));  // F1-F5
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return static_cast<uint8_t>(scan_code::kF1 + 5 + (number - 17));  // F6-F10
    case 23: return scan_code::kF11;
    case 24: return scan_code::kF12;
    default: return 0;
  }
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes) {
  pending_.append(bytes);
  Decode();
}

void KeyDecoder::FeedPcKeys(std::string_view bytes) {
  for (const char byte : bytes) {
    keys_.push_back(Key{static_cast<uint8_t>(byte), scan_code_next_});
    scan_code_next_ = !scan_code_next_ && byte == 0;
  }
}

void KeyDecoder::Timeout() {
  if (pending_.size() == 1 && pending_[0] == kEscape) keys_.push_back(Key{27, false});
  pending_.clear();
}

Key KeyDecoder::TakeKey() {
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::Clear() {
  pending_.clear();
  keys_.clear();
  scan_code_next_ = false;
}

void KeyDecoder::Extended(uint8_t scan) {
  keys_.push_back(Key{0, false});
  keys_.push_back(Key{scan, true});
}

void KeyDecoder::Decode() {
  while (!pending_.empty()) {
    const auto byte = static_cast<unsigned char>(pending_[0]);
    size_t used = 1;
    if (byte == kEscape) {
      used = DecodeEscape();
    } else if (byte >= 0x80) {
      used = DecodeUtf8();
    } else if (byte == 0) {
      // Ctrl-@ (Ctrl-2 on a PC) has no character: 0 and scan code 03h, so
      // that a 0 is always followed by a scan code.
      Extended(scan_code::kCtrl2);
    } else {
      keys_.push_back(Key{static_cast<uint8_t>(byte == 0x7F ? 8 : byte), false});
    }
    if (used == 0) return;  // wait for more
    pending_.erase(0, used);
  }
}

size_t KeyDecoder::DecodeEscape() {
  if (pending_.size() < 2) return 0;
  const char kind = pending_[1];
  if (kind == kEscape) {  // Esc pressed twice: the first stands alone
    keys_.push_back(Key{27, false});
    return 1;
  }
  if (kind == 'O') {
    if (pending_.size() < 3) return 0;
    if (const uint8_t scan = ScanOfFinal(pending_[2])) Extended(scan);
    return 3;
  }
  if (kind != '[') return 2;  // Alt and a key: not a PC key, dropped
  if (pending_.size() < 3) return 0;
  if (pending_[2] == '[') {  // the Linux console's F1-F5
    if (pending_.size() < 4) return 0;
    const char final = pending_[3];
    if (final >= 'A' && final <= 'E')
      Extended(static_cast<uint8_t>(scan_code::kF1 + (final - 'A')));
    return 4;
  }
  // Parameters 0x30-0x3F, intermediates 0x20-0x2F, then a final 0x40-0x7E.
  size_t end = 2;
  while (end < pending_.size()) {
    const auto c = static_cast<unsigned char>(pending_[end]);
    if (c >= 0x40 && c <= 0x7E) break;
    if (c < 0x20 || c > 0x3F) return end;  // not a sequence: drop what came so far
    ++end;
  }
  if (end == pending_.size()) return 0;
  const std::string params = pending_.substr(2, end - 2);
  const char final = pending_[end];
  uint8_t scan = 0;
  if (final == '~') {
    scan = ScanOfTilde(std::atoi(params.c_str()));
  } else if (params.empty() || params.rfind("1;", 0) == 0) {
    scan = ScanOfFinal(final);
  }
  if (scan != 0) Extended(scan);
  return end + 1;
}

size_t KeyDecoder::DecodeUtf8() {
  const auto lead = static_cast<unsigned char>(pending_[0]);
  if (lead < 0xC0 || lead >= 0xF8) return 1;  // a stray continuation or no lead byte
  const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  for (size_t i = 1; i < length; ++i) {
    if (i == pending_.size()) return 0;  // wait for the rest
    // A broken character is dropped; the byte that broke it is read anew.
    if ((static_cast<unsigned char>(pending_[i]) & 0xC0) != 0x80) return i;
  }
  const std::string cp437 = Utf8NameToCp437(std::string_view(pending_).substr(0, length));
  // A character without a code page 437 form is ignored.
  if (cp437.size() == 1 && cp437 != "?")
    keys_.push_back(Key{static_cast<uint8_t>(cp437[0]), false});
  return length;
}

}  // namespace duvor
