#pragma once
// The DOS program's runtime, as the rest of platform/dos uses it: its fatal
// stops, the stack and the heap's figures, the program's path.

#include <cstddef>
#include <cstdint>

namespace duvor::dos {

/// Fatal-stop codes of the runtime itself, shown at place 0008:000N.
inline constexpr uint16_t kRuntimeModule = 0x0008;
inline constexpr int kDivisionByZeroCode = 200;  // place 3
inline constexpr int kLibraryCheckCode = 201;    // place 2: a C++ library check failed
inline constexpr int kOutOfMemoryCode = 203;     // place 1: the heap is full
inline constexpr int kStackOverflowCode = 202;   // place 4: the stack ran into the heap

/// The stack: from its top down to its reserve's end, where the heap stops.
/// The top is kStackTop, the data segment's 64 KB, or lower where DOS gave
/// less memory (StackTop()). At start every byte of the reserve below the
/// stack's lowest 16 bytes, its guard, hold kStackPaint; PaintStack paints
/// the rest of the reserve below the caller, after which the deepest byte
/// changed tells how deep the stack went (a program that ran this one can
/// read that after its end). The sysop's console and the test programs
/// paint it; a counting run, which goes nowhere near the reserve's end, does
/// not pay for it.
inline constexpr uint16_t kStackTop = 0xFFF0;
uint16_t StackTop();
inline constexpr uint16_t kStackReserve = 6 * 1024;
inline constexpr uint8_t kStackPaint = 0xA5;
void PaintStack();

/// The heap's size, the bytes in use now (block headers included), the
/// largest free piece, the most ever in use at once, where static data ends;
/// the stack's reserve above the heap, and the most of it ever used (the
/// reserve itself when the stack went further).
struct HeapFigures {
  size_t size = 0;
  size_t in_use = 0;
  size_t largest_free = 0;
  size_t peak = 0;
  uintptr_t static_end = 0;
  size_t stack_reserve = 0;
  size_t stack_peak = 0;
};
HeapFigures HeapUse();

/// The program's full path, from behind its environment block.
const char* ProgramPath();

/// A fatal stop of the runtime: the message at place 0008:`place`, then the
/// end with `code`. Uses no heap.
[[noreturn]] void RuntimeStop(int code, uint16_t place);

}  // namespace duvor::dos
