#include "usage/exchange_order.h"

#include <algorithm>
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
// number of larger records before it in the file (OrderAllTies counts them),
// fed through the queue; m - (that number) turns after the last one joins.
// Groups of one need none of it.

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

// Record numbers by count, largest first, equal counts in file order: a
// stable radix sort of the keys, a byte a pass, with no pass for a byte
// that all keys share (the high bytes of every board's counts). Each pass
// is linear and needs no 64-bit compare, which a 16-bit machine makes in
// several instructions. `keys` has room for n keys, `counts` for 256; the
// passes move record numbers between the two halves of `order`, which end
// as its entries.
void SortByCount(std::span<const DoorRecord> records, uint32_t* order, uint32_t* keys,
                 Index* counts) {
  const size_t n = records.size();
  Index* const halves = reinterpret_cast<Index*>(order);
  uint32_t any = 0;
  uint32_t all = ~0u;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t key = KeyOf(records[i].uses);
    keys[i] = key;
    halves[i] = static_cast<Index>(i);
    any |= key;
    all &= key;
  }
  if (n <= kFewRecords) {
    // An insertion sort, as stable: the radix sort's tables cost more here.
    for (size_t i = 1; i < n; ++i) {
      const Index record = halves[i];
      size_t j = i;
      for (; j > 0 && keys[halves[j - 1]] > keys[record]; --j) halves[j] = halves[j - 1];
      halves[j] = record;
    }
    for (size_t k = n; k-- > 0;) order[k] = halves[k];
    return;
  }
  Index* from = halves;
  Index* to = halves + n;
  for (unsigned shift = 0; shift < 32; shift += 8) {
    if ((((any ^ all) >> shift) & 0xFF) == 0) continue;
    std::memset(counts, 0, 256 * sizeof *counts);
    for (size_t i = 0; i < n; ++i) ++counts[(keys[i] >> shift) & 0xFF];
    Index start = 0;
    for (size_t digit = 0; digit < 256; ++digit) {
      const Index count = counts[digit];
      counts[digit] = start;
      start = static_cast<Index>(start + count);
    }
    for (size_t i = 0; i < n; ++i) {
      const Index record = from[i];
      to[counts[(keys[record] >> shift) & 0xFF]++] = record;
    }
    std::swap(from, to);
  }
  // Widened in place: entry k takes the place of halves 2k and 2k + 1, which
  // are read before they are written over, from the last entry down when
  // the numbers are in the first half, from the first up in the second.
  if (from == halves) {
    for (size_t k = n; k-- > 0;) order[k] = from[k];
  } else {
    for (size_t k = 0; k < n; ++k) order[k] = from[k];
  }
}

// Reorders one group of equal counts (given in file order) as the sort
// leaves it; `larger` records with a larger count are placed before it, and
// before[r] is how many of them stand before record r in the file. The
// queue turns by copying its front behind its back: fewer turns than its
// length, so the two ends never overlap and are copied in one piece.
// `queue` has room for the group and for `larger` turns.
void OrderTies(uint32_t* group, size_t size, size_t larger, const Index* before, Index* queue) {
  size_t head = 0;
  size_t tail = 0;
  size_t turns = 0;
  // Member k joins after the turns of the larger records before it; after
  // the last one, the rest of the larger records turn the queue.
  for (size_t k = 0; k <= size; ++k) {
    const size_t due = k < size ? before[group[k]] : larger;
    size_t count = due - turns;
    turns = due;
    const size_t length = tail - head;
    if (length >= 2) {
      if (count >= length) count %= length;  // whole turns leave it as it is
      if (count > 0) {
        std::memcpy(queue + tail, queue + head, count * sizeof *queue);
        head += count;
        tail += count;
      }
    }
    if (k < size) queue[tail++] = static_cast<Index>(group[k]);
  }
  std::copy(queue + head, queue + tail, group);
}

// Sets the groups of equal counts (in `order`, sorted by count, each group
// in file order) in the exchange sort's order. `space` has room for 4 n + 2
// entries.
//
// The larger records before a member in the file are all the records
// before it less those whose count is not larger: the members of its own
// group before it, and the smaller records before it. One sweep of the file
// counts the smaller ones for every member at once. A record's rank is the
// number of groups of ties above its count; those before a member of group
// g that are smaller than it are the ones of rank above g, which a Fenwick
// tree over the ranks counts. Records of rank 0, above every group of ties
// (most boards' distinct large counts), never count and cost nothing.
void OrderAllTies(std::span<const DoorRecord> records, uint32_t* order, Index* space) {
  constexpr Index kMember = 0x8000;  // in `rank`: a member of a group of ties
  const size_t n = records.size();
  Index* const rank = space;        // by file position; then `before` of each member
  Index* const bounds = space + n;  // where each group of ties starts and ends in `order`
  size_t groups = 0;
  for (size_t start = 0; start < n;) {
    const int32_t count = records[order[start]].uses;
    size_t end = start + 1;
    while (end < n && records[order[end]].uses == count) ++end;
    const auto mark = static_cast<Index>(groups | (end - start > 1 ? kMember : 0));
    for (size_t k = start; k < end; ++k) rank[order[k]] = mark;
    if (end - start > 1) {
      bounds[2 * groups] = static_cast<Index>(start);
      bounds[2 * groups + 1] = static_cast<Index>(end);
      ++groups;
    }
    start = end;
  }
  Index* const tree = bounds + 2 * groups;  // ranks 1..groups
  Index* const seen = tree + groups + 1;    // members of each group seen so far
  std::memset(tree, 0, (2 * groups + 1) * sizeof *tree);
  size_t ranked = 0;  // records of rank 1 or more seen so far
  for (size_t position = 0; position < n; ++position) {
    const size_t r = rank[position] & ~kMember;
    if (rank[position] & kMember) {
      size_t up_to_r = 0;  // of them, those of rank r or less
      for (size_t i = r; i > 0; i -= i & (~i + 1)) up_to_r += tree[i];
      rank[position] = static_cast<Index>(position - seen[r]++ - (ranked - up_to_r));
    }
    if (r > 0) {
      ++ranked;
      for (size_t i = r; i <= groups; i += i & (~i + 1)) ++tree[i];
    }
  }
  Index* const queue = seen + groups;
  for (size_t g = 0; g < groups; ++g) {
    const size_t start = bounds[2 * g];
    OrderTies(order + start, bounds[2 * g + 1] - start, start, rank, queue);
  }
}

}  // namespace

// The work space is on the heap: on a 16-bit DOS stack of a few KB, 500
// records' keys and tables (3 KB) would not fit. Left unset: each part is
// written before it is read.
void ExchangeSortOrder(std::span<const DoorRecord> records, std::span<uint32_t> order) {
  const size_t n = records.size();
  if (n > kMostSorted) std::abort();
  bool ties = false;
  {
    const auto keys = std::make_unique_for_overwrite<uint32_t[]>(n + 128);
    SortByCount(records, order.data(), keys.get(), reinterpret_cast<Index*>(keys.get() + n));
    for (size_t k = 1; k < n && !ties; ++k) ties = keys[order[k]] == keys[order[k - 1]];
  }
  if (!ties) return;  // all counts differ: every sort gives this order
  const auto space = std::make_unique_for_overwrite<Index[]>(4 * n + 2);
  OrderAllTies(records, order.data(), space.get());
}

}  // namespace duvor
