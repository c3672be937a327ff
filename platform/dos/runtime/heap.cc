// The DOS program's heap, inside the data segment between the static data
// and the stack's reserve, and the figures of its use and the stack's.

#include "platform/dos/runtime/heap.h"

#include <cstddef>
#include <cstdint>

#include "platform/dos/runtime.h"

extern "C" void* memset(void* to, int byte, size_t count);  // libc.cc
extern "C" char __bss_end[];

namespace duvor::dos {
namespace {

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
// No free block lies below this one: a walk starts here, not at the bottom,
// past the blocks that stay in use from the start of a run.
char* g_first_free = nullptr;
constexpr uint16_t kLargeBlock = 1024;
size_t g_heap_in_use = 0;
size_t g_heap_peak = 0;
// Kept from the start for the way out of a full heap.
constexpr size_t kReserve = 512;
void* g_reserve = nullptr;

// The lowest bytes of the stack's reserve are painted at start, and the
// rest by PaintStack: the deepest byte no longer painted tells how deep the
// stack went, and a guard that was written means the stack has run into the
// heap.
constexpr size_t kStackGuard = 16;
static_assert(kStackGuard == 4 * sizeof(uint32_t), "CheckStack reads the guard as four words");

BlockHeader* Next(BlockHeader* block) {
  return reinterpret_cast<BlockHeader*>(reinterpret_cast<char*>(block) + block->size);
}

}  // namespace

void InitHeap() {
  auto start = (reinterpret_cast<uintptr_t>(__bss_end) + 3) & ~uintptr_t{3};
  g_heap_start = reinterpret_cast<char*>(start);
  g_heap_end = reinterpret_cast<char*>(uintptr_t{StackTop()} - kStackReserve);
  auto* first = reinterpret_cast<BlockHeader*>(g_heap_start);
  first->size = static_cast<uint16_t>(g_heap_end - g_heap_start);
  first->used = 0;
  g_first_free = g_heap_start;
  // The guard alone: a counting run needs no more, and 6 KB painted cost it
  // a twentieth of its time. PaintStack paints the rest where the depth is
  // wanted.
  memset(g_heap_end, kStackPaint, kStackGuard);
  g_reserve = Allocate(kReserve);
}

// Never inlined: what it paints ends a little below its own stack pointer,
// under which only memset's short frame goes, not a caller's locals.
[[gnu::noinline]] void PaintStack() {
  uint32_t sp;
  asm volatile("movl %%esp, %0" : "=r"(sp));
  memset(g_heap_end, kStackPaint,
         static_cast<size_t>(sp - 64 - reinterpret_cast<uintptr_t>(g_heap_end)));
}

void ReleaseReserve() {
  Release(g_reserve);
  g_reserve = nullptr;
}

void CheckStack() {
  // Four words, not sixteen bytes: this runs at every allocation.
  using Word [[gnu::may_alias]] = uint32_t;
  const auto* guard = reinterpret_cast<const Word*>(g_heap_end);
  constexpr uint32_t kPaintWord = kStackPaint * 0x01010101u;
  if ((guard[0] ^ kPaintWord) | (guard[1] ^ kPaintWord) | (guard[2] ^ kPaintWord) |
      (guard[3] ^ kPaintWord)) {
    RuntimeStop(kStackOverflowCode, 4);
  }
}

void* Allocate(size_t bytes) {
  CheckStack();
  if (bytes > 0xF000) return nullptr;
  const auto want = static_cast<uint16_t>((bytes + sizeof(BlockHeader) + 3) & ~size_t{3});
  const bool large = want >= kLargeBlock;
  auto* end = reinterpret_cast<BlockHeader*>(g_heap_end);
  BlockHeader* chosen = nullptr;
  auto* const first_free = reinterpret_cast<BlockHeader*>(g_first_free);
  for (auto* block = first_free; block < end; block = Next(block)) {
    if (block->used) continue;
    while (Next(block) < end && !Next(block)->used) block->size += Next(block)->size;
    if (block->size < want) continue;
    chosen = block;
    if (!large) break;
  }
  if (chosen == nullptr) return nullptr;
  if (chosen->size - want >= 2 * sizeof(BlockHeader)) {
    auto* low = chosen;
    auto* high =
        reinterpret_cast<BlockHeader*>(reinterpret_cast<char*>(chosen) + chosen->size - want);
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
  // The lowest free block taken whole or from its bottom leaves the next
  // one lowest: the rest of a split, or whatever follows.
  if (chosen == first_free) g_first_free = reinterpret_cast<char*>(Next(chosen));
  g_heap_in_use += chosen->size;
  if (g_heap_in_use > g_heap_peak) g_heap_peak = g_heap_in_use;
  return chosen + 1;
}

void Release(void* p) {
  if (p == nullptr) return;
  BlockHeader* block = static_cast<BlockHeader*>(p) - 1;
  block->used = 0;
  if (reinterpret_cast<char*>(block) < g_first_free) g_first_free = reinterpret_cast<char*>(block);
  g_heap_in_use -= block->size;
}

HeapFigures HeapUse() {
  size_t largest_free = 0;
  size_t free_run = 0;  // free neighbours are one piece to Allocate
  auto* end = reinterpret_cast<BlockHeader*>(g_heap_end);
  for (auto* block = reinterpret_cast<BlockHeader*>(g_heap_start); block < end;
       block = Next(block)) {
    if (block->used) {
      free_run = 0;
    } else {
      free_run += block->size;
      if (free_run - sizeof(BlockHeader) > largest_free)
        largest_free = free_run - sizeof(BlockHeader);
    }
  }
  const char* deepest = g_heap_end;
  while (deepest < reinterpret_cast<const char*>(uintptr_t{StackTop()}) &&
         static_cast<uint8_t>(*deepest) == kStackPaint) {
    ++deepest;
  }
  return HeapFigures{static_cast<size_t>(g_heap_end - g_heap_start),
                     g_heap_in_use,
                     largest_free,
                     g_heap_peak,
                     reinterpret_cast<uintptr_t>(__bss_end),
                     kStackReserve,
                     static_cast<size_t>(StackTop() - reinterpret_cast<uintptr_t>(deepest))};
}

}  // namespace duvor::dos
