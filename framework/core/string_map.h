// The framework's string-keyed map: keys are CZRStringMapKey (texts equal ignoring case), and the
// entries are walked in exactly the order of CMap<CZRStringMapKey, ...> with its 17 buckets,
// the order in which such maps are stored (by the key's hash, length / 16, then newest first
// within a bucket). Unlike CMap, which walks a bucket for every lookup (and every key shorter
// than 16 characters shares one bucket), each lookup, insertion and removal costs O(1) on
// average: an index keyed by the bucket and the key's fold finds the entry.
#pragma once

#include <afx.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "core/property.h"

template <class VALUE>
class CZRStringMap {
 public:
  struct Entry {
    CZRStringMapKey key;
    VALUE value;
  };

  CZRStringMap() : m_heads(kBuckets, nullptr) {}
  ~CZRStringMap() { RemoveAll(); }
  CZRStringMap(const CZRStringMap&) = delete;
  CZRStringMap& operator=(const CZRStringMap&) = delete;

  INT_PTR GetCount() const { return static_cast<INT_PTR>(m_index.size()); }

  // The entry whose key equals the given one; null when none.
  const Entry* PLookup(const CZRStringMapKey& key) const {
    auto it = m_index.find(IndexKey(key));
    return it == m_index.end() ? nullptr : &it->second->entry;
  }
  bool Lookup(const CZRStringMapKey& key, VALUE& value) const {
    const Entry* e = PLookup(key);
    if (!e) return false;
    value = e->value;
    return true;
  }

  // As CMap::SetAt: an existing entry takes the value and keeps its key's spelling and its place;
  // a new one goes first in its bucket. Returns the entry.
  const Entry& SetAt(const CZRStringMapKey& key, const VALUE& value) {
    auto [it, added] = m_index.try_emplace(IndexKey(key), nullptr);
    if (!added) {
      it->second->entry.value = value;
      return it->second->entry;
    }
    Node* n;
    try {
      n = new Node{{key, value}, Bucket(key), nullptr, nullptr};
    } catch (...) {
      m_index.erase(it);
      throw;
    }
    n->next = m_heads[n->bucket];
    if (n->next) n->next->prev = n;
    m_heads[n->bucket] = n;
    it->second = n;
    return n->entry;
  }

  bool RemoveKey(const CZRStringMapKey& key) {
    auto it = m_index.find(IndexKey(key));
    if (it == m_index.end()) return false;
    Node* n = it->second;
    m_index.erase(it);
    if (n->prev) n->prev->next = n->next;
    else m_heads[n->bucket] = n->next;
    if (n->next) n->next->prev = n->prev;
    delete n;
    return true;
  }

  void RemoveAll() {
    for (Node*& head : m_heads) {
      while (head) {
        Node* next = head->next;
        delete head;
        head = next;
      }
    }
    m_index.clear();
  }

  // f(const Entry&) for every entry, in stored order.
  template <class F>
  void ForEach(F&& f) const {
    for (const Node* head : m_heads)
      for (const Node* n = head; n; n = n->next) f(n->entry);
  }

 private:
  // CMap's default number of buckets.
  static constexpr UINT kBuckets = 17;

  struct Node {
    Entry entry;
    UINT bucket;
    Node* prev;
    Node* next;
  };

  static UINT Bucket(const CZRStringMapKey& key) { return ZRStringMapKeyHash(key) % kBuckets; }
  // CMap compares a key only with those of its bucket: keys equal ignoring case but of lengths in
  // different buckets are different keys there, and here.
  static std::u32string IndexKey(const CZRStringMapKey& key) {
    std::u32string k = ZRFoldText(key.m_strKey);
    k.insert(k.begin(), static_cast<char32_t>(Bucket(key)));
    return k;
  }

  std::vector<Node*> m_heads;
  std::unordered_map<std::u32string, Node*> m_index;
};
