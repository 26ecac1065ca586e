#include "core/property_list.h"

#include "core/property.h"

namespace {

// Removed slots are compacted once they are this many and outnumber the properties.
constexpr size_t kCompactAfter = 64;

std::u32string NameFold(IZRProperty* property) { return ZRFoldText(property->GetName()); }

}  // namespace

CZRPropertyList::CZRPropertyList() : m_nRenamesSeen(CZRProperty::GetBagRenames()) {}

void CZRPropertyList::TreeAdd(size_t slot, int delta) {
  for (size_t i = slot + 1; i < m_tree.size(); i += i & (~i + 1)) m_tree[i] += delta;
}

int CZRPropertyList::CountBefore(size_t slot) const {
  int n = 0;
  for (size_t i = slot; i > 0; i -= i & (~i + 1)) n += m_tree[i];
  return n;
}

size_t CZRPropertyList::Select(int index) const {
  // The slot with `index` live slots before it: descend the tree.
  size_t pos = 0;
  size_t step = 1;
  while (step * 2 < m_tree.size()) step *= 2;
  int left = index;
  for (; step; step /= 2) {
    size_t next = pos + step;
    if (next < m_tree.size() && m_tree[next] <= left) {
      pos = next;
      left -= m_tree[next];
    }
  }
  return pos;  // slots before it are pos; it is slot pos (0-based)
}

void CZRPropertyList::Append(const SmartPtr<IZRProperty>& property) {
  if (auto* p = dynamic_cast<CZRProperty*>(property.Get())) p->MarkInBag();
  else m_bForeign = true;
  size_t slot = m_slots.size();
  m_slots.push_back(property);
  // The new tree node covers slots (i - lowbit(i), i] (1-based): itself plus what those hold.
  size_t i = slot + 1;
  if (m_tree.empty()) m_tree.push_back(0);
  size_t low = i & (~i + 1);
  m_tree.push_back(1 + CountBefore(i - 1) - CountBefore(i - low));
  ++m_nLive;
  if (!m_bForeign && IndexUsable()) {
    auto [it, added] = m_index.try_emplace(NameFold(property.Get()), slot);
    if (!added) m_bDuplicates = true;
  }
}

void CZRPropertyList::RemoveAt(int index) {
  if (index < 0 || index >= m_nLive) AfxThrowInvalidArgException();
  size_t slot = Select(index);
  if (!m_bForeign && IndexUsable()) {
    auto it = m_index.find(NameFold(m_slots[slot].Get()));
    if (it != m_index.end() && it->second == slot) {
      m_index.erase(it);
      // Another property of that name may follow: find it on the next rebuild.
      if (m_bDuplicates) m_bStale = true;
    }
  }
  m_slots[slot].Reset();
  TreeAdd(slot, -1);
  --m_nLive;
  size_t dead = m_slots.size() - size_t(m_nLive);
  if (dead >= kCompactAfter && dead > size_t(m_nLive)) Compact();
}

void CZRPropertyList::RemoveAll() {
  m_slots.clear();
  m_tree.clear();
  m_nLive = 0;
  m_bForeign = false;
  m_index.clear();
  m_bDuplicates = false;
  m_bStale = false;
  m_nRenamesSeen = CZRProperty::GetBagRenames();
}

void CZRPropertyList::Compact() {
  std::vector<SmartPtr<IZRProperty>> live;
  live.reserve(size_t(m_nLive));
  for (SmartPtr<IZRProperty>& p : m_slots)
    if (!p.IsNull()) live.push_back(p);
  m_slots.swap(live);
  // Every slot holds a property: node i covers lowbit(i) slots.
  m_tree.assign(m_slots.size() + 1, 0);
  for (size_t i = 1; i < m_tree.size(); ++i) m_tree[i] = int(i & (~i + 1));
  m_bStale = true;  // slots moved
}

bool CZRPropertyList::IndexUsable() const { return !m_bStale && m_nRenamesSeen == CZRProperty::GetBagRenames(); }

void CZRPropertyList::RebuildIndex() const {
  m_index.clear();
  m_bDuplicates = false;
  for (size_t slot = 0; slot < m_slots.size(); ++slot) {
    if (m_slots[slot].IsNull()) continue;
    auto [it, added] = m_index.try_emplace(NameFold(m_slots[slot].Get()), slot);
    if (!added) m_bDuplicates = true;
  }
  m_bStale = false;
  m_nRenamesSeen = CZRProperty::GetBagRenames();
}

int CZRPropertyList::Find(LPCSTR name) const {
  if (m_bForeign) {
    CString wanted(name);
    for (int i = 0; i < m_nLive; ++i)
      if (At(i)->GetName().CompareNoCase(wanted) == 0) return i;
    return -1;
  }
  if (!IndexUsable()) RebuildIndex();
  auto it = m_index.find(ZRFoldText(name));
  return it == m_index.end() ? -1 : CountBefore(it->second);
}
