#include "usage/exchange_order.h"

#include <algorithm>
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
// number of larger records before it in the file (a Fenwick tree over file
// positions answers that), fed through the queue; m - (that number) turns
// after the last one joins. Groups of one need none of it.

// The sort key of a count: unsigned and ascending where counts descend,
// negative counts after 0.
uint32_t KeyOf(int32_t uses) { return static_cast<uint32_t>(uses) ^ 0x7FFFFFFFu; }

// Record numbers in the order of their keys, equal keys in file order: a
// stable radix sort, a byte of the key a pass, with no pass for a byte
// that all keys share (the high bytes of every board's counts). Each pass
// is linear and needs no 64-bit compare, which a 16-bit machine makes in
// several instructions. `keys` holds n keys, `other` room for n record
// numbers, `counts` room for 256.
void SortByKey(const uint32_t* keys, size_t n, uint32_t* order, uint32_t* other, uint32_t* counts) {
  uint32_t any = 0;
  uint32_t all = ~0u;
  for (size_t i = 0; i < n; ++i) {
    order[i] = static_cast<uint32_t>(i);
    any |= keys[i];
    all &= keys[i];
  }
  uint32_t* from = order;
  uint32_t* to = other;
  for (unsigned shift = 0; shift < 32; shift += 8) {
    if ((((any ^ all) >> shift) & 0xFF) == 0) continue;
    std::fill(counts, counts + 256, 0u);
    for (size_t i = 0; i < n; ++i) ++counts[(keys[i] >> shift) & 0xFF];
    uint32_t start = 0;
    for (size_t digit = 0; digit < 256; ++digit) {
      const uint32_t count = counts[digit];
      counts[digit] = start;
      start += count;
    }
    for (size_t i = 0; i < n; ++i) {
      const uint32_t record = from[i];
      to[counts[(keys[record] >> shift) & 0xFF]++] = record;
    }
    std::swap(from, to);
  }
  if (from != order) std::copy(from, from + n, order);
}

// Positions of the records already placed (all with larger counts), as a
// Fenwick tree over file positions 1..n.
class PlacedPositions {
 public:
  PlacedPositions(uint32_t* tree, size_t n) : tree_(tree), n_(n) { std::fill(tree, tree + n + 1, 0u); }
  void Add(uint32_t position) {
    for (size_t i = position + 1; i <= n_; i += i & (~i + 1)) ++tree_[i];
  }
  /// How many placed records stand before `position` in the file.
  uint32_t Before(uint32_t position) const {
    uint32_t count = 0;
    for (size_t i = position; i > 0; i -= i & (~i + 1)) count += tree_[i];
    return count;
  }

 private:
  uint32_t* tree_;
  size_t n_;
};

// Reorders one group of equal counts (given in file order) as the sort
// leaves it; `larger` records with a larger count are placed before it. The
// queue turns by copying its front behind its back, so each turn costs one
// move: `queue` has room for the group and for `larger` turns.
void OrderTies(uint32_t* group, size_t size, size_t larger, const PlacedPositions& placed,
               uint32_t* queue) {
  size_t head = 0;
  size_t tail = 0;
  size_t turns = 0;
  auto turn = [&](size_t count) {
    if (tail - head < 2) return;
    for (count %= tail - head; count > 0; --count) queue[tail++] = queue[head++];
  };
  for (size_t k = 0; k < size; ++k) {
    const size_t before = placed.Before(group[k]);
    turn(before - turns);
    turns = before;
    queue[tail++] = group[k];
  }
  turn(larger - turns);
  std::copy(queue + head, queue + tail, group);
}

// Sets the groups of equal counts (in `order`, sorted by count) in the
// exchange sort's order. `tree` has room for n + 1 entries, `queue` for 2 n.
void OrderAllTies(std::span<const DoorRecord> records, uint32_t* order, uint32_t* tree,
                  uint32_t* queue) {
  const size_t n = records.size();
  auto count_at = [&](size_t k) { return records[order[k]].uses; };
  // Records below the last group of ties need not be placed.
  size_t last_tie = 0;
  for (size_t k = 1; k < n; ++k) {
    if (count_at(k) == count_at(k - 1)) last_tie = k;
  }
  PlacedPositions placed(tree, n);
  for (size_t start = 0; start < last_tie;) {
    size_t end = start + 1;
    while (end < n && count_at(end) == count_at(start)) ++end;
    if (end - start > 1) OrderTies(order + start, end - start, start, placed, queue);
    for (size_t k = start; k < end; ++k) placed.Add(order[k]);
    start = end;
  }
}

}  // namespace

// The work space is on the heap: on a 16-bit DOS stack of a few KB, 500
// records' keys and tables (6 KB) would not fit. Left unset: each part is
// written before it is read.
void ExchangeSortOrder(std::span<const DoorRecord> records, std::span<uint32_t> order) {
  const size_t n = records.size();
  bool ties = false;
  {
    const auto space = std::make_unique_for_overwrite<uint32_t[]>(2 * n + 256);
    uint32_t* keys = space.get();
    for (size_t i = 0; i < n; ++i) keys[i] = KeyOf(records[i].uses);
    SortByKey(keys, n, order.data(), keys + n, keys + 2 * n);
    for (size_t k = 1; k < n && !ties; ++k) ties = keys[order[k]] == keys[order[k - 1]];
  }
  if (!ties) return;  // all counts differ: every sort gives this order
  const auto space = std::make_unique_for_overwrite<uint32_t[]>(3 * n + 1);
  OrderAllTies(records, order.data(), space.get(), space.get() + n + 1);
}

void SortByUses(std::span<DoorRecord> records) {
  const size_t n = records.size();
  const auto order_space = std::make_unique_for_overwrite<uint32_t[]>(n);
  uint32_t* order = order_space.get();
  ExchangeSortOrder(records, std::span<uint32_t>(order, n));
  // Move each record once, cycle by cycle: place k takes record order[k].
  // A place whose record has arrived is marked by order[k] == k.
  for (size_t start = 0; start < n; ++start) {
    if (order[start] == start) continue;
    const DoorRecord first = records[start];
    size_t place = start;
    while (order[place] != start) {
      const size_t from = order[place];
      records[place] = records[from];
      order[place] = static_cast<uint32_t>(place);
      place = from;
    }
    records[place] = first;
    order[place] = static_cast<uint32_t>(place);
  }
}

}  // namespace duvor
