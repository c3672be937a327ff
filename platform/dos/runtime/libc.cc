// The C library functions that the compiler and the C++ library call, and
// the formatting the program uses: DOS has no C library of its own here.

#include <cstdarg>
#include <cstddef>
#include <cstdint>

extern "C" {

// Four bytes a step, then the rest: a string instruction costs per step.
void* memcpy(void* to, const void* from, size_t count) {
  // The string instructions advance `to`, so the value to return is kept first.
  void* result = to;
  size_t rest = count & 3;
  count >>= 2;
  // Both pointers come out just past the last whole word, where the byte copy goes on: 11 bytes
  // are 2 words, then 3 bytes. The direction flag must be clear.
  asm volatile("rep movsl" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
  asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(rest) : : "memory");
  return result;
}

void* memmove(void* to, const void* from, size_t count) {
  // An ascending copy is right when the target starts lower or the ranges don't overlap. This
  // relies on memcpy above working strictly upward. A count of zero always leaves here, so the
  // code below has at least one byte.
  if (to <= from || static_cast<const char*>(from) + count <= to) return memcpy(to, from, count);
  void* result = to;
  char* last_to = static_cast<char*>(to) + count - 1;
  const char* last_from = static_cast<const char*>(from) + count - 1;
  // Copying from the last byte down reads each source byte before it is overwritten. The cld is
  // essential: the other string instructions here expect to run upward.
  asm volatile("std\n\trep movsb\n\tcld"
               : "+D"(last_to), "+S"(last_from), "+c"(count)
               :
               : "memory");
  return result;
}

void* memset(void* to, int byte, size_t count) {
  void* result = to;
  // The multiplication repeats the byte in all four places: 0xA5 becomes 0xA5A5A5A5. The cast
  // first drops all but the low eight bits.
  const uint32_t bytes = static_cast<uint8_t>(byte) * 0x01010101u;
  size_t rest = count & 3;
  count >>= 2;
  asm volatile("rep stosl" : "+D"(to), "+c"(count) : "a"(bytes) : "memory");
  asm volatile("rep stosb" : "+D"(to), "+c"(rest) : "a"(bytes) : "memory");
  return result;
}

// String instructions, which DOSBox and a 386 take for a step each, not a
// loop of several instructions a byte. Never inlined: the code segment is
// short of room, and the call costs little beside the steps.
[[gnu::noinline]] int memcmp(const void* a, const void* b, size_t count) {
  if (count == 0) return 0;
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  bool equal;
  asm volatile("repe cmpsb" : "+S"(x), "+D"(y), "+c"(count), "=@cce"(equal) : : "memory");
  if (equal) return 0;
  return x[-1] < y[-1] ? -1 : 1;
}

[[gnu::noinline]] void* memchr(const void* text, int byte, size_t count) {
  if (count == 0) return nullptr;
  const auto* p = static_cast<const unsigned char*>(text);
  bool found;
  asm volatile("repne scasb"
               : "+D"(p), "+c"(count), "=@cce"(found)
               : "a"(static_cast<unsigned char>(byte))
               : "memory");
  return found ? const_cast<unsigned char*>(p - 1) : nullptr;
}

[[gnu::noinline]] size_t strlen(const char* text) {
  const char* end = text;
  size_t count = ~size_t{0};
  asm volatile("repne scasb" : "+D"(end), "+c"(count) : "a"(0) : "memory");
  return static_cast<size_t>(end - text - 1);
}

long strtol(const char* text, char** end, int base) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  // Base 0 chooses 16 after a 0x prefix and 10 otherwise; a leading zero alone does not mean
  // octal, so "010" reads as 10.
  if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    base = 16;
  }
  if (base == 0) base = 10;
  unsigned long value = 0;
  const char* digits = p;
  for (;; ++p) {
    // 99 is above any base up to 36, so a character that is no digit, the ending zero included,
    // stops the loop just as a digit too big for the base does.
    int digit = *p >= '0' && *p <= '9'   ? *p - '0'
                : *p >= 'a' && *p <= 'z' ? *p - 'a' + 10
                : *p >= 'A' && *p <= 'Z' ? *p - 'A' + 10
                                         : 99;
    if (digit >= base) break;
    value = value * static_cast<unsigned long>(base) + static_cast<unsigned long>(digit);
  }
  // Without a single digit, `end` gets the start of the text, before any blanks or sign, so a
  // caller can tell "nothing read" from a real 0.
  if (end != nullptr) *end = const_cast<char*>(p == digits ? text : p);
  return negative ? -static_cast<long>(value) : static_cast<long>(value);
}

int atoi(const char* text) { return static_cast<int>(strtol(text, nullptr, 10)); }
// Formatting for the few numbers the program prints: %d %u %x %X %s %c with
// a width and the 0 flag.
int vsnprintf(char* out, size_t room, const char* format, va_list arguments) {
  size_t length = 0;
  // Counts each character even when it no longer fits, so the result is the full length; the last
  // byte of `out` stays free for the ending zero.
  auto put = [&](char c) {
    if (length + 1 < room) out[length] = c;
    ++length;
  };
  for (const char* f = format; *f != 0; ++f) {
    if (*f != '%') {
      put(*f);
      continue;
    }
    ++f;
    const bool zeros = *f == '0';
    if (zeros) ++f;
    size_t width = 0;
    while (*f >= '0' && *f <= '9') width = width * 10 + static_cast<size_t>(*f++ - '0');
    // Enough for a 32-bit value: at most 10 decimal digits and a sign.
    char digits[12];
    size_t count = 0;
    bool negative = false;
    switch (*f) {
      case 'd':
      case 'u':
      case 'x':
      case 'X': {
        unsigned long value;
        if (*f == 'd') {
          const long signed_value = va_arg(arguments, int);
          negative = signed_value < 0;
          // Subtracting in unsigned arithmetic gives the lowest int its magnitude without
          // overflow.
          value = negative ? 0ul - static_cast<unsigned long>(signed_value)
                           : static_cast<unsigned long>(signed_value);
        } else {
          value = va_arg(arguments, unsigned);
        }
        const unsigned base = (*f == 'x' || *f == 'X') ? 16 : 10;
        const char* glyphs = *f == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
        // Digits come out lowest first and are printed from the end of the array. Testing after
        // the step lets 0 print as one digit.
        do {
          digits[count++] = glyphs[value % base];
          value /= base;
        } while (value != 0);
        if (negative) digits[count++] = '-';
        // Pads only up to the width, and longer numbers are never cut: %04x of 0x1F has 2 digits,
        // so two zeros go first, giving 001f.
        for (; width > count; --width) put(zeros ? '0' : ' ');
        while (count != 0) put(digits[--count]);
        break;
      }
      case 's':
        for (const char* s = va_arg(arguments, const char*); *s != 0; ++s) put(*s);
        break;
      case 'c': put(static_cast<char>(va_arg(arguments, int))); break;
      // The format ended right after a '%': stepping back lets the loop's ++f land on the ending
      // zero instead of passing it.
      case 0: --f; break;
      // An unknown letter prints itself and takes no argument, which is also how %% prints one
      // '%'.
      default: put(*f);
    }
  }
  // With room 4, "abcdef" leaves "abc" and a zero, and returns 6; with room 0 nothing is written,
  // so `out` is not touched.
  if (room != 0) out[length < room ? length : room - 1] = 0;
  return static_cast<int>(length);
}

int snprintf(char* out, size_t room, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int length = vsnprintf(out, room, format, arguments);
  va_end(arguments);
  return length;
}

}  // extern "C"
