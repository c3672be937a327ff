// The DOS program's own runtime, in place of a C library: the start-up code
// (segments, stack, static data, the command line as words), the end through
// INT 21h 4Ch, the memory functions the compiler and the C++ library call, a
// heap inside the data segment, and the C++ library's error paths as fatal
// stops. The image is a small-model .EXE: code in one segment, data, heap
// and stack in another (DS = ES = SS), as platform/dos/dos.ld lays it out.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>

#include "platform/dos/dos_call.h"
#include "platform/dos/runtime.h"
#include "platform/process.h"

int main(int argc, char** argv);
extern "C" void* memset(void* to, int byte, size_t count);  // below

// The entry: DOS left DS = ES = the PSP and SS:SP at the top of the data
// segment (the .EXE header says so). The data segment's word is kept in the
// code segment too, for the interrupt handlers, which start with any DS.
asm(R"(
  .section .text.start,"ax",@progbits
  .globl _start
_start:
  movw %ds, %bx
  movw %ss, %ax
  movw %ax, %ds
  movw %ax, %es
  movw %ax, %cs:duvor_data_segment
  movzwl %sp, %esp
  xorl %ebp, %ebp
  cld
  movw $__bss_start, %di
  movw $__bss_end, %cx
  subw %di, %cx
  xorb %al, %al
  rep stosb
  movw %bx, duvor_psp_segment
  calll duvor_dos_start
  .globl duvor_data_segment
duvor_data_segment:
  .word 0
  .text
)");

extern "C" {
uint16_t duvor_psp_segment;
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
extern char __bss_end[];
}

namespace duvor::dos {
namespace {

constexpr size_t kMostWords = 64;
char g_command_line[128];
char* g_words[kMostWords + 2];
char g_program_path[128];

// argv[0]: the program's full path, behind the environment's strings (a
// zero byte ends each, an empty one ends them all, then a count word).
void ReadProgramPath() {
  const uint16_t environment = static_cast<uint16_t>(
      FarByte(duvor_psp_segment, 0x2C) | FarByte(duvor_psp_segment, 0x2D) << 8);
  uint16_t at = 0;
  while (at < 0x7FF0 && (FarByte(environment, at) != 0 || FarByte(environment, at + 1) != 0)) ++at;
  at += 4;  // the two zero bytes and the count word
  size_t length = 0;
  while (length + 1 < sizeof g_program_path) {
    const char c = static_cast<char>(FarByte(environment, static_cast<uint16_t>(at + length)));
    if (c == 0) break;
    g_program_path[length++] = c;
  }
  g_program_path[length] = 0;
}

// The command line's words: runs of bytes above 0x20, as DOS gives them at
// PSP:80h (a length byte, then the bytes).
int SplitCommandLine() {
  CopyFromFar(duvor_psp_segment, 0x80, g_command_line, sizeof g_command_line);
  size_t length = static_cast<uint8_t>(g_command_line[0]);
  if (length > 126) length = 126;
  char* text = g_command_line + 1;
  text[length] = 0;
  int count = 0;
  g_words[count++] = g_program_path;
  for (size_t i = 0; i < length && count <= static_cast<int>(kMostWords);) {
    while (i < length && static_cast<uint8_t>(text[i]) <= 0x20) text[i++] = 0;
    if (i == length) break;
    g_words[count++] = text + i;
    while (i < length && static_cast<uint8_t>(text[i]) > 0x20) ++i;
  }
  g_words[count] = nullptr;
  return count;
}

// The heap: blocks from the end of the static data up to the stack's
// reserve, each with a header of its size (header included) and whether it
// is in use; free neighbours join as a walk meets them. Small blocks are
// taken first fit from the bottom, large ones (a table of records, a
// buffer) last fit from the top: strings that outlive a table then never
// sit in the middle of the room that the next table needs.
struct BlockHeader {
  uint16_t size;
  uint16_t used;
};
char* g_heap_start = nullptr;
char* g_heap_end = nullptr;
constexpr uint16_t kLargeBlock = 1024;
size_t g_heap_in_use = 0;
size_t g_heap_peak = 0;

// The stack's reserve is painted at start: the deepest byte no longer
// painted tells how deep the stack went, and a reserve whose lowest bytes
// were written means the stack has run into the heap.
constexpr size_t kStackGuard = 16;

void InitHeap() {
  auto start = (reinterpret_cast<uintptr_t>(__bss_end) + 3) & ~uintptr_t{3};
  g_heap_start = reinterpret_cast<char*>(start);
  g_heap_end = reinterpret_cast<char*>(uintptr_t{kStackTop - kStackReserve});
  auto* first = reinterpret_cast<BlockHeader*>(g_heap_start);
  first->size = static_cast<uint16_t>(g_heap_end - g_heap_start);
  first->used = 0;
  // Up to a little below this frame (two string instructions: a run's start is short).
  char here = 0;
  asm volatile("" : : "r"(&here) : "memory");
  memset(g_heap_end, kStackPaint, static_cast<size_t>(&here - 64 - g_heap_end));
}

void CheckStack() {
  for (size_t i = 0; i < kStackGuard; ++i) {
    if (static_cast<uint8_t>(g_heap_end[i]) != kStackPaint) {
      RuntimeStop(kStackOverflowCode, 4);
    }
  }
}

BlockHeader* Next(BlockHeader* block) {
  return reinterpret_cast<BlockHeader*>(reinterpret_cast<char*>(block) + block->size);
}

void* Allocate(size_t bytes) {
  CheckStack();
  if (bytes > 0xF000) return nullptr;
  const auto want = static_cast<uint16_t>((bytes + sizeof(BlockHeader) + 3) & ~size_t{3});
  const bool large = want >= kLargeBlock;
  auto* end = reinterpret_cast<BlockHeader*>(g_heap_end);
  BlockHeader* chosen = nullptr;
  for (auto* block = reinterpret_cast<BlockHeader*>(g_heap_start); block < end; block = Next(block)) {
    if (block->used) continue;
    while (Next(block) < end && !Next(block)->used) block->size += Next(block)->size;
    if (block->size < want) continue;
    chosen = block;
    if (!large) break;
  }
  if (chosen == nullptr) return nullptr;
  if (chosen->size - want >= 2 * sizeof(BlockHeader)) {
    auto* low = chosen;
    auto* high = reinterpret_cast<BlockHeader*>(reinterpret_cast<char*>(chosen) + chosen->size - want);
    if (large) {
      // The top of the free block; its bottom stays free.
      high->size = want;
      low->size = static_cast<uint16_t>(low->size - want);
      low->used = 0;
      chosen = high;
    } else {
      auto* rest = reinterpret_cast<BlockHeader*>(reinterpret_cast<char*>(chosen) + want);
      rest->size = static_cast<uint16_t>(chosen->size - want);
      rest->used = 0;
      chosen->size = want;
    }
  }
  chosen->used = 1;
  g_heap_in_use += chosen->size;
  if (g_heap_in_use > g_heap_peak) g_heap_peak = g_heap_in_use;
  return chosen + 1;
}

void Release(void* p) {
  if (p == nullptr) return;
  BlockHeader* block = static_cast<BlockHeader*>(p) - 1;
  block->used = 0;
  g_heap_in_use -= block->size;
}

}  // namespace

uint16_t ProgramSegmentPrefix() { return duvor_psp_segment; }

const char* ProgramPath() { return g_program_path; }

HeapFigures HeapUse() {
  size_t largest_free = 0;
  size_t free_run = 0;  // free neighbours are one piece to Allocate
  auto* end = reinterpret_cast<BlockHeader*>(g_heap_end);
  for (auto* block = reinterpret_cast<BlockHeader*>(g_heap_start); block < end; block = Next(block)) {
    if (block->used) {
      free_run = 0;
    } else {
      free_run += block->size;
      if (free_run - sizeof(BlockHeader) > largest_free) largest_free = free_run - sizeof(BlockHeader);
    }
  }
  const char* deepest = g_heap_end;
  while (deepest < reinterpret_cast<const char*>(uintptr_t{kStackTop}) &&
         static_cast<uint8_t>(*deepest) == kStackPaint) {
    ++deepest;
  }
  return HeapFigures{static_cast<size_t>(g_heap_end - g_heap_start), g_heap_in_use, largest_free,
                     g_heap_peak, reinterpret_cast<uintptr_t>(__bss_end), kStackReserve,
                     static_cast<size_t>(kStackTop - reinterpret_cast<uintptr_t>(deepest))};
}

// The program's own stop: the lock of the nodes first, then the message
// (made without the heap, which may be what failed) and the end.
void RuntimeStop(int code, uint16_t place) { StopProgram(code, kRuntimeModule, place); }

}  // namespace duvor::dos

using duvor::dos::RuntimeStop;

extern "C" {

[[noreturn]] void duvor_dos_start() {
  duvor::dos::InitHeap();
  for (auto** constructor = __init_array_start; constructor != __init_array_end; ++constructor) {
    (*constructor)();
  }
  duvor::dos::InstallInterruptHandlers();
  duvor::dos::ReadProgramPath();
  const int argc = duvor::dos::SplitCommandLine();
  const int status = main(argc, duvor::dos::g_words);
  // A stack that ran into the heap is not a clean end, even when nothing
  // was allocated after it.
  duvor::dos::CheckStack();
  duvor::dos::EndProgram(status);
}

// Four bytes a step, then the rest: a string instruction costs per step.
void* memcpy(void* to, const void* from, size_t count) {
  void* result = to;
  size_t rest = count & 3;
  count >>= 2;
  asm volatile("rep movsl" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
  asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(rest) : : "memory");
  return result;
}

void* memmove(void* to, const void* from, size_t count) {
  if (to <= from || static_cast<const char*>(from) + count <= to) return memcpy(to, from, count);
  void* result = to;
  char* last_to = static_cast<char*>(to) + count - 1;
  const char* last_from = static_cast<const char*>(from) + count - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(last_to), "+S"(last_from), "+c"(count) : : "memory");
  return result;
}

void* memset(void* to, int byte, size_t count) {
  void* result = to;
  const uint32_t bytes = static_cast<uint8_t>(byte) * 0x01010101u;
  size_t rest = count & 3;
  count >>= 2;
  asm volatile("rep stosl" : "+D"(to), "+c"(count) : "a"(bytes) : "memory");
  asm volatile("rep stosb" : "+D"(to), "+c"(rest) : "a"(bytes) : "memory");
  return result;
}

int memcmp(const void* a, const void* b, size_t count) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (; count != 0; --count, ++x, ++y) {
    if (*x != *y) return *x < *y ? -1 : 1;
  }
  return 0;
}

void* memchr(const void* text, int byte, size_t count) {
  const auto* p = static_cast<const unsigned char*>(text);
  for (; count != 0; --count, ++p) {
    if (*p == static_cast<unsigned char>(byte)) return const_cast<unsigned char*>(p);
  }
  return nullptr;
}

size_t strlen(const char* text) {
  const char* end = text;
  while (*end != 0) ++end;
  return static_cast<size_t>(end - text);
}

long strtol(const char* text, char** end, int base) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    base = 16;
  }
  if (base == 0) base = 10;
  unsigned long value = 0;
  const char* digits = p;
  for (;; ++p) {
    int digit = *p >= '0' && *p <= '9'   ? *p - '0'
                : *p >= 'a' && *p <= 'z' ? *p - 'a' + 10
                : *p >= 'A' && *p <= 'Z' ? *p - 'A' + 10
                                         : 99;
    if (digit >= base) break;
    value = value * static_cast<unsigned long>(base) + static_cast<unsigned long>(digit);
  }
  if (end != nullptr) *end = const_cast<char*>(p == digits ? text : p);
  return negative ? -static_cast<long>(value) : static_cast<long>(value);
}

int atoi(const char* text) { return static_cast<int>(strtol(text, nullptr, 10)); }

// 64-bit shifts and division for the compiler's calls, from 32-bit halves.
namespace {
struct Halves {
  uint32_t low, high;
};
uint64_t Join(Halves h) {
  uint64_t value;
  memcpy(&value, &h, sizeof value);
  return value;
}
Halves Split(uint64_t value) {
  Halves h;
  memcpy(&h, &value, sizeof h);
  return h;
}
}  // namespace

uint64_t __ashldi3(uint64_t value, int shift) {
  const Halves h = Split(value);
  if (shift == 0) return value;
  if (shift >= 32) return Join({0, h.low << (shift - 32)});
  return Join({h.low << shift, h.high << shift | h.low >> (32 - shift)});
}

uint64_t __lshrdi3(uint64_t value, int shift) {
  const Halves h = Split(value);
  if (shift == 0) return value;
  if (shift >= 32) return Join({h.high >> (shift - 32), 0});
  return Join({h.low >> shift | h.high << (32 - shift), h.high >> shift});
}

int64_t __ashrdi3(int64_t value, int shift) {
  const Halves h = Split(static_cast<uint64_t>(value));
  const auto high = static_cast<int32_t>(h.high);
  if (shift == 0) return value;
  if (shift >= 32) {
    return static_cast<int64_t>(
        Join({static_cast<uint32_t>(high >> (shift - 32)), static_cast<uint32_t>(high >> 31)}));
  }
  return static_cast<int64_t>(
      Join({h.low >> shift | h.high << (32 - shift), static_cast<uint32_t>(high >> shift)}));
}

// Shift and subtract, a bit at a time.
uint64_t duvor_divide(uint64_t dividend, uint64_t divisor, uint64_t* remainder) {
  if (divisor == 0) RuntimeStop(duvor::dos::kDivisionByZeroCode, 3);
  uint64_t quotient = 0;
  uint64_t rest = 0;
  for (int bit = 63; bit >= 0; --bit) {
    rest = rest << 1 | (dividend >> bit & 1);
    if (rest >= divisor) {
      rest -= divisor;
      quotient |= uint64_t{1} << bit;
    }
  }
  if (remainder != nullptr) *remainder = rest;
  return quotient;
}

uint64_t __udivdi3(uint64_t a, uint64_t b) { return duvor_divide(a, b, nullptr); }

uint64_t __umoddi3(uint64_t a, uint64_t b) {
  uint64_t rest;
  duvor_divide(a, b, &rest);
  return rest;
}

int64_t __divdi3(int64_t a, int64_t b) {
  const uint64_t q = duvor_divide(a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a),
                                  b < 0 ? 0 - static_cast<uint64_t>(b) : static_cast<uint64_t>(b),
                                  nullptr);
  return static_cast<int64_t>((a < 0) != (b < 0) ? 0 - q : q);
}

int64_t __moddi3(int64_t a, int64_t b) {
  uint64_t rest;
  duvor_divide(a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a),
               b < 0 ? 0 - static_cast<uint64_t>(b) : static_cast<uint64_t>(b), &rest);
  return static_cast<int64_t>(a < 0 ? 0 - rest : rest);
}

// Formatting for the few numbers the program prints: %d %u %x %X %s %c with
// a width and the 0 flag.
int vsnprintf(char* out, size_t room, const char* format, va_list arguments) {
  size_t length = 0;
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
          value = negative ? 0ul - static_cast<unsigned long>(signed_value)
                           : static_cast<unsigned long>(signed_value);
        } else {
          value = va_arg(arguments, unsigned);
        }
        const unsigned base = (*f == 'x' || *f == 'X') ? 16 : 10;
        const char* glyphs = *f == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
        do {
          digits[count++] = glyphs[value % base];
          value /= base;
        } while (value != 0);
        if (negative) digits[count++] = '-';
        for (; width > count; --width) put(zeros ? '0' : ' ');
        while (count != 0) put(digits[--count]);
        break;
      }
      case 's':
        for (const char* s = va_arg(arguments, const char*); *s != 0; ++s) put(*s);
        break;
      case 'c':
        put(static_cast<char>(va_arg(arguments, int)));
        break;
      case 0:
        --f;
        break;
      default:
        put(*f);
    }
  }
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

// Static objects live until the process ends; DOS needs nothing torn down.
void* __dso_handle = nullptr;
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }
void __cxa_pure_virtual() { RuntimeStop(duvor::dos::kLibraryCheckCode, 2); }
void abort() { RuntimeStop(duvor::dos::kLibraryCheckCode, 2); }

}  // extern "C"

void* operator new(size_t bytes) {
  void* p = duvor::dos::Allocate(bytes);
  if (p == nullptr) RuntimeStop(duvor::dos::kOutOfMemoryCode, 1);
  return p;
}
void* operator new[](size_t bytes) { return operator new(bytes); }
// For what can do with less: a null pointer when the heap has no room.
void* operator new(size_t bytes, const std::nothrow_t&) noexcept { return duvor::dos::Allocate(bytes); }
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept { return duvor::dos::Allocate(bytes); }
void operator delete(void* p) noexcept { duvor::dos::Release(p); }
void operator delete[](void* p) noexcept { duvor::dos::Release(p); }
void operator delete(void* p, size_t) noexcept { duvor::dos::Release(p); }
void operator delete[](void* p, size_t) noexcept { duvor::dos::Release(p); }

// What the C++ library would throw is a fatal stop: the program never catches.
namespace std {
void __throw_bad_alloc() { RuntimeStop(duvor::dos::kOutOfMemoryCode, 1); }
void __throw_bad_array_new_length() { RuntimeStop(duvor::dos::kOutOfMemoryCode, 1); }
void __throw_length_error(const char*) { RuntimeStop(duvor::dos::kLibraryCheckCode, 2); }
void __throw_logic_error(const char*) { RuntimeStop(duvor::dos::kLibraryCheckCode, 2); }
void __throw_out_of_range(const char*) { RuntimeStop(duvor::dos::kLibraryCheckCode, 2); }
void __throw_out_of_range_fmt(const char*, ...) { RuntimeStop(duvor::dos::kLibraryCheckCode, 2); }
void __throw_invalid_argument(const char*) { RuntimeStop(duvor::dos::kLibraryCheckCode, 2); }
void __throw_bad_function_call() { RuntimeStop(duvor::dos::kLibraryCheckCode, 2); }
void __throw_bad_optional_access() { RuntimeStop(duvor::dos::kLibraryCheckCode, 2); }
}  // namespace std
