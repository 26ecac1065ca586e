// A doubly linked list of counted entries that the entries maintain themselves (the list holds
// one reference per entry), as the capture format collections keep their entries. The list
// answers the entries' selection questions through two hooks.
#pragma once

#include <streams.h>

template <class E>
struct CCaptureEntryList {
  E* first = nullptr;
  E* last = nullptr;
  LONG count = 0;

  virtual ~CCaptureEntryList() = default;
  // Whether the entry is the one the device is set to now.
  virtual bool IsCurrentEntry(const E*) { return false; }
  // Makes the entry the device's format (through the list's owner).
  virtual HRESULT SelectEntry(E*) { return E_FAIL; }
};

// The links of one entry; E derives from CCaptureListEntry<E> and has AddRef and Release.
template <class E>
class CCaptureListEntry {
 public:
  E* GetNext() const { return m_next; }
  E* GetPrev() const { return m_prev; }
  CCaptureEntryList<E>* GetOwner() const { return m_owner; }

  // Links the entry into the owner's list before `before` (null: at the end); an entry in a
  // list moves. The list takes one reference.
  HRESULT Attach(CCaptureEntryList<E>* owner, E* before) {
    if (!owner) return E_POINTER;
    // An entry of another list, or the entry itself, cannot be the place to insert at.
    if (before && (before == Self() || before->m_owner != owner)) return E_INVALIDARG;
    // The reference of the list it leaves becomes the new list's: a move never releases.
    if (m_owner)
      Detach();
    else
      Self()->AddRef();
    m_owner = owner;
    m_next = before;
    m_prev = before ? before->m_prev : owner->last;
    if (owner->last == m_prev) owner->last = Self();
    if (owner->first == m_next) owner->first = Self();
    if (m_prev) m_prev->m_next = Self();
    if (m_next) m_next->m_prev = Self();
    ++owner->count;
    return S_OK;
  }

  // Leaves the list, giving up the list's reference (which may destroy the entry).
  HRESULT Unlink() {
    if (!m_owner) return S_OK;
    Detach();
    Self()->Release();
    return S_OK;
  }

 protected:
  CCaptureListEntry() = default;
  CCaptureListEntry(const CCaptureListEntry&) = delete;
  CCaptureListEntry& operator=(const CCaptureListEntry&) = delete;
  ~CCaptureListEntry() {
    // Only reached through a release that left the list's reference unaccounted for.
    Detach();
  }

 private:
  E* Self() { return static_cast<E*>(this); }
  void Detach() {
    if (!m_owner) return;
    if (m_prev) m_prev->m_next = m_next;
    if (m_next) m_next->m_prev = m_prev;
    if (m_owner->first == Self()) m_owner->first = m_next;
    if (m_owner->last == Self()) m_owner->last = m_prev;
    --m_owner->count;
    m_owner = nullptr;
    m_prev = m_next = nullptr;
  }

  CCaptureEntryList<E>* m_owner = nullptr;
  E* m_prev = nullptr;
  E* m_next = nullptr;
};
