/*
 * Keeps texts in a hash map keyed by a 32-bit identifier. Both constructors pass through Build,
 * which rejects an empty list and then stores copies of the entries one by one. From then on the
 * const lookups only read the map, so they need no lock among themselves.
 */
#include "text/string_depository.h"

#include <cstring>

#include "core/exception.h"

namespace {
const char kEntrySignature[] = "czrstringdepositoryentrysignature";
constexpr size_t kBuckets = 257;
}  // namespace

CZRStringDepositoryEntry::CZRStringDepositoryEntry(INT32 id, LPCSTR text)
    : m_nId(id), m_strText(text ? text : ""), m_strSignature(kEntrySignature) {}

CZRStringDepositoryEntry::~CZRStringDepositoryEntry() = default;

BOOL CZRStringDepositoryEntry::IsValid() const { return m_strSignature == kEntrySignature; }

CZRStringDepository::CZRStringDepository(std::initializer_list<CZRStringDepositoryEntry> entries) {
  Build(static_cast<int>(entries.size()), entries.begin());
}

CZRStringDepository::CZRStringDepository(int count, const CZRStringDepositoryEntry* entries) {
  Build(count, entries);
}

CZRStringDepository::~CZRStringDepository() { m_map.clear(); }

void CZRStringDepository::Build(int count, const CZRStringDepositoryEntry* entries) {
  if (count < 1 || !entries) throw CZRInvalidArgumentException("");
  m_map.clear();
  // Reserves at least 257 buckets, so a table of up to that many entries fills without rehashing.
  m_map.rehash(kBuckets);
  for (int i = 0; i < count; ++i) AddEntry(entries[i]);
}

void CZRStringDepository::AddEntry(const CZRStringDepositoryEntry& entry) {
  SetString(entry.GetId(), entry.GetText());
}

void CZRStringDepository::SetString(INT32 id, CString text) { SetAt(id, text); }

void CZRStringDepository::SetAt(INT32 id, LPCSTR text) { m_map[id] = text ? text : ""; }

CString CZRStringDepository::GetString(INT32 id) const {
  CString text;
  if (!Lookup(id, text)) throw CZRInvalidArgumentException("");
  return text;
}

bool CZRStringDepository::Lookup(INT32 id, CString& text) const {
  auto it = m_map.find(id);
  if (it == m_map.end()) return false;
  text = it->second;
  return true;
}

INT32 CZRStringDepository::FindIdByText(LPCSTR text, INT32 defaultId) const {
  if (!text) return defaultId;
  // The map has no defined order. When two identifiers share a text, as 0x80040259 and 0x0004025A
  // do, either may be returned.
  for (const auto& [id, stored] : m_map)
    if (std::strcmp(stored, text) == 0) return id;
  return defaultId;
}
