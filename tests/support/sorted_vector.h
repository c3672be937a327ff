#pragma once
// A map and a set kept as sorted vectors, for the test doubles: the same
// calls as std::map and std::set where the tests use them, without a tree,
// which the DOS images have no library code for. An insert or an erase
// moves the entries behind it, so it invalidates iterators and references.

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>
#if defined(__cpp_exceptions)
#include <stdexcept>
#endif

namespace duvor::testing {

template <typename Entry, typename Key, typename KeyOf, typename Less>
class SortedVector {
 public:
  using value_type = Entry;
  using iterator = typename std::vector<Entry>::iterator;
  using const_iterator = typename std::vector<Entry>::const_iterator;

  SortedVector() = default;
  SortedVector(std::initializer_list<Entry> entries) { *this = entries; }
  SortedVector& operator=(std::initializer_list<Entry> entries) {
    entries_.clear();
    for (const Entry& entry : entries) insert(entry);
    return *this;
  }

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() { entries_.clear(); }

  iterator find(const Key& key) {
    const auto at = LowerBound(key);
    return at != entries_.end() && !less_(key, KeyOf()(*at)) ? at : entries_.end();
  }
  const_iterator find(const Key& key) const { return const_cast<SortedVector*>(this)->find(key); }
  size_t count(const Key& key) const { return find(key) != end() ? 1 : 0; }

  /// As std::map's and std::set's: an entry whose key is there already is
  /// not put in.
  std::pair<iterator, bool> insert(const Entry& entry) {
    const auto at = LowerBound(KeyOf()(entry));
    if (at != entries_.end() && !less_(KeyOf()(entry), KeyOf()(*at))) return {at, false};
    return {entries_.insert(at, entry), true};
  }

  iterator erase(const_iterator at) { return entries_.erase(at); }
  size_t erase(const Key& key) {
    const auto at = find(key);
    if (at == entries_.end()) return 0;
    entries_.erase(at);
    return 1;
  }

  friend bool operator==(const SortedVector& a, const SortedVector& b) {
    return a.entries_ == b.entries_;
  }

 protected:
  iterator LowerBound(const Key& key) {
    return std::lower_bound(
        entries_.begin(), entries_.end(), key,
        [this](const Entry& entry, const Key& k) { return less_(KeyOf()(entry), k); });
  }

  std::vector<Entry> entries_;
  Less less_;
};

template <typename Key>
struct KeyOfItself {
  const Key& operator()(const Key& key) const { return key; }
};
template <typename Key, typename Value>
struct KeyOfPair {
  const Key& operator()(const std::pair<Key, Value>& entry) const { return entry.first; }
};

template <typename Key, typename Less = std::less<Key>>
using SortedSet = SortedVector<Key, Key, KeyOfItself<Key>, Less>;

template <typename Key, typename Value, typename Less = std::less<Key>>
class SortedMap : public SortedVector<std::pair<Key, Value>, Key, KeyOfPair<Key, Value>, Less> {
  using Base = SortedVector<std::pair<Key, Value>, Key, KeyOfPair<Key, Value>, Less>;

 public:
  using Base::Base;
  using Base::operator=;

  Value& operator[](const Key& key) {
    auto at = this->LowerBound(key);
    if (at == this->entries_.end() || this->less_(key, at->first)) {
      at = this->entries_.insert(at, {key, Value{}});
    }
    return at->second;
  }

  /// The value of `key`, which must be there: else std::out_of_range, as
  /// std::map's, or on a build without exceptions the end of the program.
  Value& at(const Key& key) {
    const auto it = this->find(key);
    if (it == this->end()) {
#if defined(__cpp_exceptions)
      throw std::out_of_range("SortedMap::at");
#else
      std::abort();
#endif
    }
    return it->second;
  }
  const Value& at(const Key& key) const { return const_cast<SortedMap*>(this)->at(key); }
};

}  // namespace duvor::testing
