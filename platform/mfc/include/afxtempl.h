// The collection templates: CArray, CList and CMap, with their element helpers
// (SerializeElements, CompareElements, HashKey) that a program may specialise.
#pragma once

#include <new>
#include <vector>
#include <type_traits>
#include <utility>

#include <afxarchive.h>
#include <afxexcept.h>
#include <afxobject.h>
#include <afxstr.h>

// ---- element helpers ----
// Stores or loads count elements: class pointers of CObject kinds as archive objects,
// types with archive operators through them, other plain types as their bytes.
template <class TYPE>
void SerializeElements(CArchive& ar, TYPE* elements, INT_PTR count) {
  using T = std::remove_cv_t<TYPE>;
  // A count of 0 does nothing. The branch is picked at compile time, but a kind without a stored
  // form throws only when an element is reached, so collections of such types still compile
  // although their virtual Serialize is instantiated.
  for (INT_PTR i = 0; i < count; ++i) {
    if constexpr (std::is_pointer_v<T>) {
      using P = std::remove_cv_t<std::remove_pointer_t<T>>;
      if constexpr (std::is_base_of_v<CObject, P>) {
        if (ar.IsStoring()) ar.WriteObject(elements[i]);
        else elements[i] = static_cast<T>(ar.ReadObject(nullptr));
      } else {
        AfxThrowNotSupportedException();  // a plain pointer has no stored form
      }
    } else if constexpr (requires(CArchive& a, T& v) {
                           // Archive operators are tried before the byte copy, so a plain struct
                           // with its own operators keeps the stored form they define.
                           a << v;
                           a >> v;
                         }) {
      if (ar.IsStoring()) ar << elements[i];
      else ar >> elements[i];
    } else if constexpr (std::is_trivially_copyable_v<T>) {
      // The raw bytes include any padding, so a change to the layout of T changes the stored form.
      if (ar.IsStoring()) ar.Write(&elements[i], UINT(sizeof(T)));
      else if (ar.Read(&elements[i], UINT(sizeof(T))) != sizeof(T)) AfxThrowArchiveException(CArchiveException::endOfFile);
    } else {
      AfxThrowNotSupportedException();
    }
  }
}

template <class TYPE, class ARG_TYPE>
BOOL CompareElements(const TYPE* a, const ARG_TYPE* b) {
  // CMap searches a single bucket, so keys that compare equal here must also give the same
  // HashKey.
  return *a == *b;
}

// The hash of a key: integers, enumerations and pointers by value; texts by their characters.
template <class ARG_KEY>
inline UINT HashKey(ARG_KEY key) {
  using K = std::remove_cvref_t<ARG_KEY>;
  if constexpr (std::is_pointer_v<K>) {
    UINT_PTR v = reinterpret_cast<UINT_PTR>(key);
    // The low four bits, often zero through alignment, are dropped and the bits from 36 up are
    // folded in: 0x12345670 gives 0x1234567. Widening to ULONGLONG keeps the shift by 36 defined
    // where UINT_PTR has 32 bits.
    return UINT(v >> 4) ^ UINT(ULONGLONG(v) >> 36);
  } else if constexpr (std::is_integral_v<K> || std::is_enum_v<K>) {
    ULONGLONG v = ULONGLONG(key);
    // Folds the two halves together: 0x100000002 gives 2 ^ 1 = 3. Negative signed keys are
    // sign-extended first, so -1 gives 0.
    return UINT(v) ^ UINT(v >> 32);
  } else {
    // The condition depends on K, so it fails only when this branch is instantiated for an
    // unsupported key type.
    static_assert(sizeof(K) == 0, "HashKey needs a specialisation for this key type");
    return 0;
  }
}

namespace afx_detail {
template <class C>
inline UINT HashText(const C* s) {
  // Each step is h * 33 + character, wrapping as unsigned: "ab" gives 97, then 97 * 33 + 98 =
  // 3299. A null text gives 0, as an empty one does.
  UINT h = 0;
  if (s)
    for (; *s; ++s) h = (h << 5) + h + UINT(*s);
  return h;
}
}  // namespace afx_detail

// CMap names ARG_KEY explicitly when it calls HashKey, so a specialisation must match that type
// exactly. Without this one an LPCSTR would be hashed by its address.
template <>
inline UINT HashKey<LPCSTR>(LPCSTR key) {
  return afx_detail::HashText(key);
}
template <>
inline UINT HashKey<LPCWSTR>(LPCWSTR key) {
  return afx_detail::HashText(key);
}
template <>
inline UINT HashKey<const CStringA&>(const CStringA& key) {
  return afx_detail::HashText(key.GetString());
}
template <>
inline UINT HashKey<const CStringW&>(const CStringW& key) {
  return afx_detail::HashText(key.GetString());
}
// Serves maps whose ARG_KEY is the string by value; the const reference form is a different
// template argument and would not be chosen.
template <>
inline UINT HashKey<CStringA>(CStringA key) {
  return afx_detail::HashText(key.GetString());
}
template <>
inline UINT HashKey<CStringW>(CStringW key) {
  return afx_detail::HashText(key.GetString());
}

// ---- CArray ----
// A growable array. Bad indexes throw CInvalidArgException. Grows by the step given to
// SetSize, or by an eighth of its size (4 to 1024 elements) when none was given.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
 public:
  CArray() = default;
  ~CArray() override { RemoveAll(); }

  INT_PTR GetSize() const { return m_nSize; }
  INT_PTR GetCount() const { return m_nSize; }
  BOOL IsEmpty() const { return m_nSize == 0; }
  INT_PTR GetUpperBound() const { return m_nSize - 1; }

  void SetSize(INT_PTR newSize, INT_PTR growBy = -1) {
    if (newSize < 0) AfxThrowInvalidArgException();
    // A negative growBy keeps the earlier step, while 0 selects automatic growth, since only a
    // step above 0 is used as given.
    if (growBy >= 0) m_nGrowBy = growBy;
    if (newSize == 0) {
      RemoveAll();
      return;
    }
    if (newSize > m_nMaxSize) {
      INT_PTR step = m_nGrowBy;
      if (step <= 0) {
        // A full array of 100 gets a step of 12, so asking for 101 makes room for 112; an empty
        // one starts with room for 4. A request beyond the step is allocated exactly.
        step = m_nSize / 8;
        step = step < 4 ? 4 : step > 1024 ? 1024 : step;
      }
      Reallocate(newSize > m_nMaxSize + step ? newSize : m_nMaxSize + step);
    }
    // At most one of these loops runs. New elements are value-initialised, so numbers and pointers
    // start at zero; shrinking destroys the tail but keeps the capacity.
    for (INT_PTR i = m_nSize; i < newSize; ++i) new (m_pData + i) TYPE();
    for (INT_PTR i = newSize; i < m_nSize; ++i) m_pData[i].~TYPE();
    m_nSize = newSize;
  }
  void FreeExtra() {
    if (m_nSize != m_nMaxSize) Reallocate(m_nSize);
  }
  void RemoveAll() {
    // Only the first m_nSize slots hold live objects; the rest of the block is raw memory and must
    // not be destroyed. The growth step is kept for later use.
    for (INT_PTR i = 0; i < m_nSize; ++i) m_pData[i].~TYPE();
    ::operator delete(m_pData);
    m_pData = nullptr;
    m_nSize = m_nMaxSize = 0;
  }

  const TYPE& GetAt(INT_PTR i) const { return m_pData[Check(i)]; }
  void SetAt(INT_PTR i, ARG_TYPE v) { m_pData[Check(i)] = v; }
  TYPE& ElementAt(INT_PTR i) { return m_pData[Check(i)]; }
  const TYPE& ElementAt(INT_PTR i) const { return m_pData[Check(i)]; }
  const TYPE& operator[](INT_PTR i) const { return GetAt(i); }
  TYPE& operator[](INT_PTR i) { return ElementAt(i); }
  const TYPE* GetData() const { return m_pData; }
  TYPE* GetData() { return m_pData; }

  void SetAtGrow(INT_PTR i, ARG_TYPE v) {
    if (i < 0) AfxThrowInvalidArgException();
    TYPE copy(v);  // v may live in this array
    // Index 5 in an array of 2 makes the size 6, with elements 2 to 4 value-initialised. Growing
    // can free the block v refers to, so the copy has to come first.
    if (i >= m_nSize) SetSize(i + 1);
    m_pData[i] = std::move(copy);
  }
  INT_PTR Add(ARG_TYPE v) {
    INT_PTR i = m_nSize;
    SetAtGrow(i, v);
    return i;
  }
  INT_PTR Append(const CArray& src) {
    if (&src == this) AfxThrowInvalidArgException();
    INT_PTR old = m_nSize;
    // Since src is another array, growing this one cannot move the elements read below. The old
    // size is also the index of the first appended element.
    SetSize(m_nSize + src.m_nSize);
    for (INT_PTR i = 0; i < src.m_nSize; ++i) m_pData[old + i] = src.m_pData[i];
    return old;
  }
  void Copy(const CArray& src) {
    if (&src == this) return;
    SetSize(src.m_nSize);
    for (INT_PTR i = 0; i < src.m_nSize; ++i) m_pData[i] = src.m_pData[i];
  }
  void InsertAt(INT_PTR index, ARG_TYPE v, INT_PTR count = 1) {
    if (index < 0 || count <= 0) {
      if (index < 0 || count < 0) AfxThrowInvalidArgException();
      return;
    }
    // Both the growth and the shifting below could destroy or overwrite v if it refers to an
    // element of this array.
    TYPE copy(v);
    INT_PTR old = m_nSize;
    if (index >= old) {
      // An index past the end leaves a value-initialised gap: size 3, index 5 and count 2 give
      // size 7, with 3 and 4 as the gap.
      SetSize(index + count);
    } else {
      SetSize(old + count);
      // Runs from the back so that no element is overwritten before it has moved: with size 4,
      // index 1 and count 2, 3 goes to 5, 2 to 4, then 1 to 3.
      for (INT_PTR i = old - 1; i >= index; --i) m_pData[i + count] = std::move(m_pData[i]);
    }
    for (INT_PTR i = 0; i < count; ++i) m_pData[index + i] = copy;
  }
  void InsertAt(INT_PTR startIndex, const CArray* src) {
    if (!src || src == this || startIndex < 0) AfxThrowInvalidArgException();
    if (src->m_nSize == 0) return;
    INT_PTR n = src->m_nSize;
    // Opens all n slots at once, filled with the first element; the loop then overwrites the
    // others, so it can start at 1.
    InsertAt(startIndex, src->m_pData[0], n);
    for (INT_PTR i = 1; i < n; ++i) m_pData[startIndex + i] = src->m_pData[i];
  }
  void RemoveAt(INT_PTR index, INT_PTR count = 1) {
    // Comparing with m_nSize - count avoids the overflow that index + count could have for a huge
    // count.
    if (index < 0 || count < 0 || index > m_nSize - count) AfxThrowInvalidArgException();
    // With size 5, index 1 and count 2, elements 3 and 4 move to 1 and 2, then slots 3 and 4 are
    // destroyed. The capacity stays until FreeExtra or RemoveAll.
    for (INT_PTR i = index; i + count < m_nSize; ++i) m_pData[i] = std::move(m_pData[i + count]);
    for (INT_PTR i = m_nSize - count; i < m_nSize; ++i) m_pData[i].~TYPE();
    m_nSize -= count;
  }

  // Stored form: the element count (WriteCount), then the elements.
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar.WriteCount(DWORD_PTR(m_nSize));
      SerializeElements<TYPE>(ar, m_pData, m_nSize);
    } else {
      INT_PTR n = INT_PTR(ar.ReadCount());
      RemoveAll();
      // Grows in steps, so that a damaged count runs into the end of the data first.
      for (INT_PTR done = 0; done < n;) {
        INT_PTR step = n - done < 4096 ? n - done : 4096;
        // SerializeElements assigns to its elements, so they must be constructed first. A count of
        // 10000 is loaded as 4096, 4096 and 1808.
        SetSize(done + step);
        SerializeElements<TYPE>(ar, m_pData + done, step);
        done += step;
      }
    }
  }

 private:
  INT_PTR Check(INT_PTR i) const {
    if (i < 0 || i >= m_nSize) AfxThrowInvalidArgException();
    return i;
  }
  // Moves the live elements into a new block; capacity must be at least m_nSize. Allocating first
  // leaves the array untouched if that throws. Pointers and references to elements are invalid
  // afterwards.
  void Reallocate(INT_PTR capacity) {
    TYPE* fresh = static_cast<TYPE*>(::operator new(sizeof(TYPE) * size_t(capacity)));
    for (INT_PTR i = 0; i < m_nSize; ++i) {
      new (fresh + i) TYPE(std::move(m_pData[i]));
      m_pData[i].~TYPE();
    }
    ::operator delete(m_pData);
    m_pData = fresh;
    m_nMaxSize = capacity;
  }

  // Slots 0 to m_nSize - 1 are constructed; those up to m_nMaxSize are raw memory.
  TYPE* m_pData = nullptr;
  INT_PTR m_nSize = 0;
  INT_PTR m_nMaxSize = 0;
  INT_PTR m_nGrowBy = -1;
};

// ---- CList ----
// A doubly linked list walked with POSITION values. Operations on an empty list or a null
// position throw CInvalidArgException.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CList : public CObject {
  // A POSITION is the address of one of these nodes, so it stays usable while other elements come
  // and go, and dies with its own element.
  struct CNode {
    CNode* pNext;
    CNode* pPrev;
    TYPE data;
  };

 public:
  explicit CList(INT_PTR blockSize = 10) { (void)blockSize; }
  ~CList() override { RemoveAll(); }

  INT_PTR GetCount() const { return m_nCount; }
  INT_PTR GetSize() const { return m_nCount; }
  BOOL IsEmpty() const { return m_nCount == 0; }

  TYPE& GetHead() { return NonEmpty(m_pHead)->data; }
  const TYPE& GetHead() const { return NonEmpty(m_pHead)->data; }
  TYPE& GetTail() { return NonEmpty(m_pTail)->data; }
  const TYPE& GetTail() const { return NonEmpty(m_pTail)->data; }

  TYPE RemoveHead() {
    CNode* n = NonEmpty(m_pHead);
    // The value must be moved out before Unlink, which deletes the node.
    TYPE v(std::move(n->data));
    Unlink(n);
    return v;
  }
  TYPE RemoveTail() {
    CNode* n = NonEmpty(m_pTail);
    TYPE v(std::move(n->data));
    Unlink(n);
    return v;
  }
  POSITION AddHead(ARG_TYPE v) { return Link(new CNode{nullptr, nullptr, TYPE(v)}, nullptr, m_pHead); }
  POSITION AddTail(ARG_TYPE v) { return Link(new CNode{nullptr, nullptr, TYPE(v)}, m_pTail, nullptr); }
  void AddHead(const CList* other) {
    if (!other || other == this) AfxThrowInvalidArgException();
    // Walks the other list backwards because each AddHead goes in front of the last: A, B, C put
    // before X gives A, B, C, X.
    for (CNode* n = other->m_pTail; n; n = n->pPrev) AddHead(n->data);
  }
  void AddTail(const CList* other) {
    if (!other || other == this) AfxThrowInvalidArgException();
    for (CNode* n = other->m_pHead; n; n = n->pNext) AddTail(n->data);
  }
  void RemoveAll() {
    while (m_pHead) {
      CNode* next = m_pHead->pNext;
      delete m_pHead;
      m_pHead = next;
    }
    m_pTail = nullptr;
    m_nCount = 0;
  }

  POSITION GetHeadPosition() const { return Pos(m_pHead); }
  POSITION GetTailPosition() const { return Pos(m_pTail); }
  TYPE& GetNext(POSITION& pos) {
    CNode* n = Node(pos);
    // pos moves on before the element is returned, becoming null after the last one. A caller that
    // saved the old position can therefore remove that element and continue.
    pos = Pos(n->pNext);
    return n->data;
  }
  const TYPE& GetNext(POSITION& pos) const {
    CNode* n = Node(pos);
    pos = Pos(n->pNext);
    return n->data;
  }
  TYPE& GetPrev(POSITION& pos) {
    CNode* n = Node(pos);
    pos = Pos(n->pPrev);
    return n->data;
  }
  const TYPE& GetPrev(POSITION& pos) const {
    CNode* n = Node(pos);
    pos = Pos(n->pPrev);
    return n->data;
  }
  TYPE& GetAt(POSITION pos) { return Node(pos)->data; }
  const TYPE& GetAt(POSITION pos) const { return Node(pos)->data; }
  void SetAt(POSITION pos, ARG_TYPE v) { Node(pos)->data = v; }
  void RemoveAt(POSITION pos) { Unlink(Node(pos)); }
  POSITION InsertBefore(POSITION pos, ARG_TYPE v) {
    // A null position means the head here and the tail in InsertAfter, instead of throwing as
    // other uses of a position do.
    if (!pos) return AddHead(v);
    CNode* at = Node(pos);
    return Link(new CNode{nullptr, nullptr, TYPE(v)}, at->pPrev, at);
  }
  POSITION InsertAfter(POSITION pos, ARG_TYPE v) {
    if (!pos) return AddTail(v);
    CNode* at = Node(pos);
    return Link(new CNode{nullptr, nullptr, TYPE(v)}, at, at->pNext);
  }
  // The first element equal to v after startAfter (from the head when null), or null.
  POSITION Find(ARG_TYPE v, POSITION startAfter = nullptr) const {
    // The search excludes startAfter itself, so passing back each result visits every match once.
    CNode* n = startAfter ? Node(startAfter)->pNext : m_pHead;
    for (; n; n = n->pNext)
      if (CompareElements<TYPE>(&n->data, &v)) return Pos(n);
    return nullptr;
  }
  POSITION FindIndex(INT_PTR index) const {
    // A bad index gives null here rather than an exception; a good one costs a walk from the head.
    if (index < 0 || index >= m_nCount) return nullptr;
    CNode* n = m_pHead;
    while (index--) n = n->pNext;
    return Pos(n);
  }

  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar.WriteCount(DWORD_PTR(m_nCount));
      for (CNode* n = m_pHead; n; n = n->pNext) SerializeElements<TYPE>(ar, &n->data, 1);
    } else {
      DWORD_PTR count = ar.ReadCount();
      // Loaded elements are appended to what the list already holds, unlike CArray, which empties
      // itself first.
      for (DWORD_PTR i = 0; i < count; ++i) {
        TYPE v{};
        SerializeElements<TYPE>(ar, &v, 1);
        AddTail(v);
      }
    }
  }

 private:
  static POSITION Pos(CNode* n) { return reinterpret_cast<POSITION>(n); }
  static CNode* Node(POSITION p) {
    // Only these two values are refused, so a caller must pass a position of a live element of
    // this list.
    if (!p || p == BEFORE_START_POSITION) AfxThrowInvalidArgException();
    return reinterpret_cast<CNode*>(p);
  }
  static CNode* NonEmpty(CNode* n) {
    if (!n) AfxThrowInvalidArgException();
    return n;
  }
  // Joins n between two neighbours; a null prev makes it the head and a null next the tail, so in
  // an empty list it becomes both.
  POSITION Link(CNode* n, CNode* prev, CNode* next) {
    n->pPrev = prev;
    n->pNext = next;
    if (prev) prev->pNext = n;
    else m_pHead = n;
    if (next) next->pPrev = n;
    else m_pTail = n;
    ++m_nCount;
    return Pos(n);
  }
  void Unlink(CNode* n) {
    if (n->pPrev) n->pPrev->pNext = n->pNext;
    else m_pHead = n->pNext;
    if (n->pNext) n->pNext->pPrev = n->pPrev;
    else m_pTail = n->pPrev;
    --m_nCount;
    delete n;
  }

  CNode* m_pHead = nullptr;
  CNode* m_pTail = nullptr;
  INT_PTR m_nCount = 0;
};

// ---- CMap ----
// A hash map with chained buckets (17 unless InitHashTable says otherwise). Walk it with
// GetStartPosition and GetNextAssoc; the order is that of the buckets.
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap : public CObject {
 public:
  class CPair {
   public:
    // Const because the entry sits in the bucket of its key's hash; a changed key could no longer
    // be found.
    const KEY key;
    VALUE value;

   protected:
    explicit CPair(ARG_KEY k) : key(k), value() {}
  };

 private:
  // Keeps the full hash, so InitHashTable and GetNextAssoc can work out the bucket for any table
  // size without hashing the key again.
  class CAssoc : public CPair {
   public:
    CAssoc(ARG_KEY k, UINT h) : CPair(k), hash(h) {}
    CAssoc* pNext = nullptr;
    UINT hash;
  };

 public:
  explicit CMap(INT_PTR blockSize = 10) { (void)blockSize; }
  ~CMap() override { RemoveAll(); }

  INT_PTR GetCount() const { return m_nCount; }
  INT_PTR GetSize() const { return m_nCount; }
  BOOL IsEmpty() const { return m_nCount == 0; }
  UINT GetHashTableSize() const { return m_nHashTableSize; }

  // Sets the number of buckets (existing entries are redistributed).
  void InitHashTable(UINT hashSize, BOOL allocNow = TRUE) {
    (void)allocNow;
    if (hashSize == 0) AfxThrowInvalidArgException();
    // The entries are gathered first because relinking overwrites pNext, the link this walk
    // follows.
    std::vector<CAssoc*> all;
    for (CAssoc* head : m_table)
      for (CAssoc* a = head; a; a = a->pNext) all.push_back(a);
    m_nHashTableSize = hashSize;
    m_table.assign(hashSize, nullptr);
    // Each entry goes in at the front of its bucket, so going backwards keeps the gathered order
    // within a bucket.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      CAssoc* a = *it;
      UINT b = a->hash % m_nHashTableSize;
      a->pNext = m_table[b];
      m_table[b] = a;
    }
  }

  BOOL Lookup(ARG_KEY key, VALUE& value) const {
    const CAssoc* a = Find(key);
    if (!a) return FALSE;
    value = a->value;
    return TRUE;
  }
  const CPair* PLookup(ARG_KEY key) const { return Find(key); }
  CPair* PLookup(ARG_KEY key) { return const_cast<CAssoc*>(Find(key)); }

  VALUE& operator[](ARG_KEY key) {
    if (CAssoc* a = const_cast<CAssoc*>(Find(key))) return a->value;
    // The table is allocated on the first insertion and never grows by itself; more entries only
    // lengthen the chains. With 17 buckets, hashes 18 and 35 both land in bucket 1.
    if (m_table.empty()) m_table.assign(m_nHashTableSize, nullptr);
    UINT h = HashKey<ARG_KEY>(key);
    CAssoc* a = new CAssoc(key, h);
    UINT b = h % m_nHashTableSize;
    a->pNext = m_table[b];
    m_table[b] = a;
    ++m_nCount;
    // A missing key has been added with a value-initialised value. The reference survives later
    // insertions and InitHashTable, as entries are separate nodes, but not removal of the entry.
    return a->value;
  }
  void SetAt(ARG_KEY key, ARG_VALUE value) { (*this)[key] = value; }

  BOOL RemoveKey(ARG_KEY key) {
    if (m_table.empty()) return FALSE;
    UINT b = HashKey<ARG_KEY>(key) % m_nHashTableSize;
    // link points at whichever pointer leads to the entry, the bucket head or a previous pNext, so
    // both are unlinked the same way.
    for (CAssoc** link = &m_table[b]; *link; link = &(*link)->pNext) {
      if (CompareElements(&(*link)->key, &key)) {
        CAssoc* dead = *link;
        *link = dead->pNext;
        delete dead;
        --m_nCount;
        return TRUE;
      }
    }
    return FALSE;
  }
  void RemoveAll() {
    for (CAssoc*& head : m_table) {
      while (head) {
        CAssoc* next = head->pNext;
        delete head;
        head = next;
      }
    }
    // An empty table is what Find and RemoveKey test for; m_nHashTableSize stays, so the next
    // insertion allocates the same number of buckets.
    m_table.clear();
    m_nCount = 0;
  }

  POSITION GetStartPosition() const { return m_nCount == 0 ? nullptr : BEFORE_START_POSITION; }
  void GetNextAssoc(POSITION& pos, KEY& key, VALUE& value) const {
    const CAssoc* a = pos == BEFORE_START_POSITION ? Next(nullptr, 0) : reinterpret_cast<const CAssoc*>(pos);
    if (!a) AfxThrowInvalidArgException();
    key = a->key;
    value = a->value;
    // Continues along the chain, then from the following bucket: hash 35 with 17 buckets searches
    // from 2. Since pos already names the next entry, the one just returned may be removed; null
    // ends the walk.
    const CAssoc* n = a->pNext ? a->pNext : Next(nullptr, a->hash % m_nHashTableSize + 1);
    pos = reinterpret_cast<POSITION>(const_cast<CAssoc*>(n));
  }

  // Stored form: the count (WriteCount), then each key and its value.
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar.WriteCount(DWORD_PTR(m_nCount));
      for (CAssoc* head : m_table)
        for (CAssoc* a = head; a; a = a->pNext) {
          SerializeElements<KEY>(ar, const_cast<KEY*>(&a->key), 1);
          SerializeElements<VALUE>(ar, &a->value, 1);
        }
    } else {
      DWORD_PTR count = ar.ReadCount();
      for (DWORD_PTR i = 0; i < count; ++i) {
        KEY k{};
        VALUE v{};
        SerializeElements<KEY>(ar, &k, 1);
        SerializeElements<VALUE>(ar, &v, 1);
        // Entries already in the map stay, and a loaded key equal to one of them replaces its
        // value.
        SetAt(k, v);
      }
    }
  }

 private:
  const CAssoc* Find(ARG_KEY key) const {
    if (m_table.empty()) return nullptr;
    UINT b = HashKey<ARG_KEY>(key) % m_nHashTableSize;
    for (const CAssoc* a = m_table[b]; a; a = a->pNext)
      if (CompareElements(&a->key, &key)) return a;
    return nullptr;
  }
  // The first entry in bucket `from` or after.
  const CAssoc* Next(const CAssoc*, UINT from) const {
    for (UINT b = from; b < m_table.size(); ++b)
      if (m_table[b]) return m_table[b];
    return nullptr;
  }

  // Holds either no buckets or exactly m_nHashTableSize of them; the modulo indexing relies on
  // this. The map owns the chained entries.
  std::vector<CAssoc*> m_table;
  UINT m_nHashTableSize = 17;
  INT_PTR m_nCount = 0;
};
