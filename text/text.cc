#include "text/text.h"

namespace duvor {

std::string Join(std::initializer_list<std::string_view> parts) {
  size_t size = 0;
  for (const std::string_view part : parts) size += part.size();
  std::string joined;
  joined.reserve(size);
  for (const std::string_view part : parts) joined.append(part);
  return joined;
}

char* PutDecimal(char* at, uint32_t value, size_t digits) {
  char reversed[10];
  size_t count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (; digits > count; --digits) *at++ = '0';
  while (count != 0) *at++ = reversed[--count];
  return at;
}

char* PutSignedDecimal(char* at, int32_t value, size_t width) {
  if (value >= 0) return PutDecimal(at, static_cast<uint32_t>(value), width);
  *at++ = '-';
  return PutDecimal(at, 0u - static_cast<uint32_t>(value), width > 1 ? width - 1 : 1);
}

char* PutHex4(char* at, uint16_t value) {
  for (int shift = 12; shift >= 0; shift -= 4) *at++ = "0123456789ABCDEF"[value >> shift & 15];
  return at;
}

}  // namespace duvor
