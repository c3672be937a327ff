#include "usage/exchange_order.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace duvor {
namespace {

// How the exchange sort orders equal counts. Three facts make it cheap:
//
// 1. Pass i leaves at slot i the first record (in the order of that moment)
//    whose count is the largest of slots i..n-1, and shifts the records of
//    the chain of ever larger counts before it one step along that chain.
// 2. Restricted to the records whose count is at least v, every pass acts on
//    them as a pass of the same sort on that subsequence alone. So records
//    of count v end in the order that the sort gives them in the
//    subsequence of counts >= v, where v is the smallest count.
// 3. There, a record of count v moves only when it stands at the front of a
//    pass: it then jumps behind the run of records of count v that follows
//    it, and the first larger record behind the run leaves for the front.
//    The records of count v thus form a queue: each of the m larger records
//    turns it once (front to back), and a record of count v joins at its
//    back as soon as all the larger records before it in the file have left.
//
// So for each count v: the records of count v in file order, each with the
// number of larger records before it in the file, fed through the queue;
// m - (that number) turns after the last one joins. Groups of one need
// none of it. The larger records before the k-th member, at file position
// p, are the p records before it less the k members and the smaller
// records among them: OrderAllTies keeps the smaller ones as bits by file
// position.

// Record numbers and places in the work space: 16 bits, half the memory of
// a DOS run's report (a usage file holds 500 records). May alias the
// caller's 32-bit order, which holds two of them an entry meanwhile.
using Index [[gnu::may_alias]] = uint16_t;

// Up to this many records are sorted by insertion: fewer steps than the
// radix sort's passes over its 256 counts.
constexpr size_t kFewRecords = 32;

// The sort key of a count: unsigned and ascending where counts descend,
// negative counts after 0.
uint32_t KeyOf(int32_t uses) { return static_cast<uint32_t>(uses) ^ 0x7FFFFFFFu; }

// One pass of the radix sort, stable, by byte `byte` of the keys (0: the
// lowest): the record numbers in `from` (0 .. n-1 where it is null: the
// first pass) to `to`. The byte is read where it lies in the key, one load
// a digit with no shift. `counts` has room for 256, and holds the count of
// each digit already where `counted`.
void SortByByte(const uint32_t* keys, unsigned byte, size_t n, const Index* from, Index* to,
                Index* counts, bool counted) {
  static_assert(std::endian::native == std::endian::little ||
                std::endian::native == std::endian::big);
  const unsigned char* const digits =
      reinterpret_cast<const unsigned char*>(keys) +
      (std::endian::native == std::endian::little ? byte : 3 - byte);
  if (!counted) {
    std::memset(counts, 0, 256 * sizeof *counts);
    for (size_t i = 0; i < n; ++i) ++counts[digits[4 * i]];
  }
  Index start = 0;
  for (size_t digit = 0; digit < 256; ++digit) {
    const Index count = counts[digit];
    counts[digit] = start;
    start = static_cast<Index>(start + count);
  }
  if (from == nullptr) {
    for (size_t i = 0; i < n; ++i) to[counts[digits[4 * i]]++] = static_cast<Index>(i);
  } else {
    for (size_t i = 0; i < n; ++i) {
      const Index record = from[i];
      to[counts[digits[4 * record]]++] = record;
    }
  }
}

// Record numbers by count, largest first, equal counts in file order: a
// stable radix sort of the keys, a byte a pass, with no pass for a byte
// that all keys share (the high bytes of every board's counts). Each pass
// is linear and needs no 64-bit compare, which a 16-bit machine makes in
// several instructions. `keys` has room for n keys, `counts` for `room`
// (256 at least); the passes move record numbers between the two halves of
// `order`, which end as its entries.
void SortByCount(std::span<const DoorRecord> records, uint32_t* order, uint32_t* keys,
                 Index* counts, size_t room) {
  const size_t n = records.size();
  Index* const halves = reinterpret_cast<Index*>(order);
  uint32_t any = 0;
  uint32_t all = ~0u;
  const Index* from = nullptr;  // the numbers in file order
  if (n <= kFewRecords) {
    for (size_t i = 0; i < n; ++i) keys[i] = KeyOf(records[i].uses);
    // An insertion sort, as stable: the radix sort's tables cost more here.
    for (size_t i = 0; i < n; ++i) {
      size_t j = i;
      for (; j > 0 && keys[halves[j - 1]] > keys[i]; --j) halves[j] = halves[j - 1];
      halves[j] = static_cast<Index>(i);
    }
    from = halves;
  } else {
    // The low byte, and the next where `counts` has room for two tables
    // (the digits that most boards' counts differ in), are counted as the
    // keys are made.
    const bool both = room >= 512;
    std::memset(counts, 0, (both ? 512 : 256) * sizeof *counts);
    for (size_t i = 0; i < n; ++i) {
      const uint32_t key = KeyOf(records[i].uses);
      keys[i] = key;
      any |= key;
      all &= key;
      ++counts[key & 0xFF];
      if (both) ++counts[256 + ((key >> 8) & 0xFF)];
    }
    Index* to = halves;
    for (unsigned byte = 0; byte < 4; ++byte) {
      if ((((any ^ all) >> (8 * byte)) & 0xFF) == 0) continue;
      const bool second = byte == 1 && both;  // counted in the second table
      SortByByte(keys, byte, n, from, to, second ? counts + 256 : counts, byte == 0 || second);
      from = to;
      to = to == halves ? halves + n : halves;
    }
  }
  // Widened in place: entry k takes the place of halves 2k and 2k + 1, which
  // are read before they are written over, from the last entry down when
  // the numbers are in the first half, from the first up in the second.
  if (from == nullptr) {
    for (size_t k = 0; k < n; ++k) order[k] = static_cast<uint32_t>(k);
  } else if (from == halves) {
    for (size_t k = n; k-- > 0;) order[k] = from[k];
  } else {
    for (size_t k = 0; k < n; ++k) order[k] = from[k];
  }
}

// Bits by file position, four to a byte (its low half): the bits set in a
// byte are then read from a table of 16, not of 256, in the few kilobytes
// that a DOS run has.
constexpr size_t kBitsPerByte = 4;
constexpr uint8_t kBitsSet[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// Reorders one group of equal counts (given in file order) as the sort
// leaves it; `larger` records with a larger count are placed before it, and
// bit p of `smaller` is set for each record at file position p whose count
// is smaller. `queue` has room for the group and for `larger` turns.
void OrderTies(uint32_t* group, size_t size, size_t larger, const uint8_t* smaller, Index* queue) {
  // The larger records before each member, kept in the high half of its
  // entry: its place p less the k members and the smaller records before
  // it. Apart from the queue's loop, each loop keeps its values in the few
  // registers a 386 has.
  size_t byte = 0;          // the bytes of `smaller` counted so far
  size_t smaller_seen = 0;  // the bits set in them
  for (size_t k = 0; k < size; ++k) {
    const uint32_t position = group[k];
    for (; byte < position / kBitsPerByte; ++byte) smaller_seen += kBitsSet[smaller[byte]];
    const size_t smaller_before =
        smaller_seen + kBitsSet[smaller[byte] & ((1u << (position % kBitsPerByte)) - 1)];
    group[k] = position | static_cast<uint32_t>(position - k - smaller_before) << 16;
  }
  // Member k joins after the turns of the larger records before it; after
  // the last one, the rest of the larger records turn the queue. A turn
  // copies the front behind the back: fewer turns than its length, so the
  // two ends never overlap.
  size_t head = 0;
  size_t tail = 0;
  size_t turns = 0;
  for (size_t k = 0; k <= size; ++k) {
    const uint32_t entry = k < size ? group[k] : static_cast<uint32_t>(larger) << 16;
    const size_t due = entry >> 16;
    size_t count = due - turns;
    turns = due;
    const size_t length = tail - head;
    if (count > 0 && length >= 2) {
      if (count >= length) count %= length;  // whole turns leave it as it is
      std::memcpy(queue + tail, queue + head, count * sizeof *queue);
      head += count;
      tail += count;
    }
    if (k < size) queue[tail++] = static_cast<Index>(entry);
  }
  std::copy(queue + head, queue + tail, group);
}

// Sets the groups of equal counts in `order` (sorted by count, each group
// in file order; `keys` by file position) in the exchange sort's order,
// from the smallest count up: the records below a group are then those
// already passed, whose bits are set as they are. `space` has room for
// TieRoom(n) entries.
size_t TieRoom(size_t n) { return 2 * n + (n + 7) / 8; }
void OrderAllTies(const uint32_t* keys, size_t n, uint32_t* order, Index* space) {
  Index* const bounds = space;  // where each group of ties starts and ends in `order`
  size_t groups = 0;
  for (size_t k = 1; k < n; ++k) {
    // Past the records whose count differs from the one before.
    uint32_t previous = keys[order[k - 1]];
    for (; k < n; ++k) {
      const uint32_t key = keys[order[k]];
      if (key == previous) break;
      previous = key;
    }
    if (k == n) break;
    const size_t start = k - 1;
    for (++k; k < n && keys[order[k]] == previous; ++k) {
    }
    bounds[2 * groups] = static_cast<Index>(start);
    bounds[2 * groups + 1] = static_cast<Index>(k);
    ++groups;
  }
  if (groups == 0) return;  // all counts differ: every sort gives this order
  // At most n / 2 groups: the bits and the queue (n entries) fit behind.
  auto* const smaller = reinterpret_cast<uint8_t*>(bounds + 2 * groups);
  Index* const queue = bounds + 2 * groups + (n + 7) / 8;
  std::memset(smaller, 0, (n + 3) / 4);
  size_t passed = n;  // order[passed .. n) have their bits set
  for (size_t g = groups; g-- > 0;) {
    const size_t start = bounds[2 * g];
    const size_t end = bounds[2 * g + 1];
    for (; passed > end; --passed) {
      const uint32_t position = order[passed - 1];
      uint8_t& bits = smaller[position / kBitsPerByte];
      bits = static_cast<uint8_t>(bits | 1u << (position % kBitsPerByte));
    }
    OrderTies(order + start, end - start, start, smaller, queue);
  }
}

// Behind the keys: the counts of the radix sort's digits (256 entries),
// then the groups of ties.
size_t RoomBehindKeys(size_t n) { return std::max<size_t>(256, TieRoom(n)); }

}  // namespace

size_t ExchangeSortRoom(size_t n) { return (n + (RoomBehindKeys(n) + 1) / 2) * sizeof(uint32_t); }

// The work space is on the heap: on a 16-bit DOS stack of a few KB, 500
// records' keys and tables (4 KB) would not fit. It holds the keys, and
// behind them the radix sort's counts, then the groups of ties. Left unset:
// each part is written before it is read.
void ExchangeSortOrder(std::span<const DoorRecord> records, std::span<uint32_t> order) {
  const size_t n = records.size();
  if (n > kMostSorted) std::abort();
  const auto space =
      std::make_unique_for_overwrite<uint32_t[]>(ExchangeSortRoom(n) / sizeof(uint32_t));
  uint32_t* const keys = space.get();
  Index* const rest = reinterpret_cast<Index*>(keys + n);
  SortByCount(records, order.data(), keys, rest, RoomBehindKeys(n));
  OrderAllTies(keys, n, order.data(), rest);
}

}  // namespace duvor
