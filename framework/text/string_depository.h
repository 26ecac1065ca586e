// String depositories: tables from a 32-bit identifier to a text, built once while the program
// starts and only read afterwards.
#pragma once

#include <afx.h>

#include <initializer_list>
#include <unordered_map>

// One entry of a construction list.
class CZRStringDepositoryEntry {
 public:
  // A null text gives an empty one.
  CZRStringDepositoryEntry(INT32 id, LPCSTR text);
  virtual ~CZRStringDepositoryEntry();

  INT32 GetId() const { return m_nId; }
  const CString& GetText() const { return m_strText; }
  // True when the entry was properly constructed (its signature is in place).
  BOOL IsValid() const;

 private:
  INT32 m_nId;
  CString m_strText;
  CString m_strSignature;
};

class CZRStringDepository {
 public:
  // Adds the entries in list order; a later entry replaces an earlier one of the same
  // identifier. Fewer than one entry throws CZRInvalidArgumentException.
  CZRStringDepository(std::initializer_list<CZRStringDepositoryEntry> entries);
  CZRStringDepository(int count, const CZRStringDepositoryEntry* entries);
  CZRStringDepository(const CZRStringDepository&) = delete;
  CZRStringDepository& operator=(const CZRStringDepository&) = delete;
  virtual ~CZRStringDepository();

  // A copy of the text; CZRInvalidArgumentException for an identifier not in the table.
  CString GetString(INT32 id) const;
  // True with a copy of the text; false, leaving the output untouched, when absent.
  bool Lookup(INT32 id, CString& text) const;
  // The identifier of an entry whose text equals the given one (case-sensitive), else the
  // default identifier.
  INT32 FindIdByText(LPCSTR text, INT32 defaultId) const;

 protected:
  // Only the constructor fills the table.
  void AddEntry(const CZRStringDepositoryEntry& entry);
  void SetString(INT32 id, CString text);
  void SetAt(INT32 id, LPCSTR text);

 private:
  void Build(int count, const CZRStringDepositoryEntry* entries);

  std::unordered_map<INT32, CString> m_map;
};
