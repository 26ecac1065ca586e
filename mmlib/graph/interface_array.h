// A growable array of counted interface pointers: filter chains, keep lists and snapshots of a
// graph's filters. Arrays passed as chains or keep lists end with a none element.
#pragma once

#include <strmif.h>

#include <cstdlib>
#include <cstring>

template <class T>
class CInterfaceArray {
 public:
  CInterfaceArray() = default;
  CInterfaceArray(const CInterfaceArray&) = delete;
  CInterfaceArray& operator=(const CInterfaceArray&) = delete;
  virtual ~CInterfaceArray() { RemoveAll(); }

  // Appends n elements (none allowed), each counted. False, with nothing added, when the
  // storage cannot grow.
  bool Add(T* const* elements, int n) {
    if (n < 0) return false;
    if (n == 0) return true;
    if (m_count + n > m_capacity) {
      int capacity = m_capacity ? m_capacity : 1;
      while (capacity < m_count + n) {
        if (capacity > (1 << 28)) return false;
        capacity *= 2;
      }
      T** grown = static_cast<T**>(std::calloc(size_t(capacity), sizeof(T*)));
      if (!grown) return false;
      if (m_count) std::memcpy(grown, m_data, size_t(m_count) * sizeof(T*));
      std::free(m_data);
      m_data = grown;
      m_capacity = capacity;
    }
    for (int i = 0; i < n; ++i) {
      T* e = elements ? elements[i] : nullptr;
      if (e) e->AddRef();
      m_data[m_count++] = e;
    }
    return true;
  }
  bool Add(T* element) { return Add(&element, 1); }

  // Releases every element and frees the storage.
  void RemoveAll() {
    for (int i = 0; i < m_count; ++i)
      if (m_data[i]) m_data[i]->Release();
    std::free(m_data);
    m_data = nullptr;
    m_count = 0;
    m_capacity = 0;
  }

  int GetCount() const { return m_count; }
  T* operator[](int i) const { return m_data[i]; }
  // The elements as a none-terminated list (when the array ends with a none element).
  T** GetData() const { return m_data; }
  T** begin() const { return m_data; }
  T** end() const { return m_data + m_count; }

 private:
  T** m_data = nullptr;
  int m_count = 0;
  int m_capacity = 0;
};

typedef CInterfaceArray<IBaseFilter> CFilterArray;
typedef CInterfaceArray<IUnknown> CUnknownArray;
typedef CInterfaceArray<IPin> CPinArray;
