// The display name answer of the internal filters and the two string helpers that sit with them.
#include "filters/internal_filter.h"

#include <oleauto.h>

#include <cstring>

HRESULT CopyToTaskMemory(LPCWSTR text, LPWSTR* ppCopy) {
  if (!ppCopy) return E_POINTER;
  *ppCopy = nullptr;
  size_t n = 0;
  if (text)
    while (text[n]) ++n;
  const size_t bytes = (n + 1) * sizeof(WCHAR);
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!copy) return E_OUTOFMEMORY;
  if (n) std::memcpy(copy, text, n * sizeof(WCHAR));
  copy[n] = 0;
  *ppCopy = copy;
  return S_OK;
}

STDMETHODIMP CFilterInfoImpl::GetName(LPWSTR* ppName) { return CopyToTaskMemory(displayName_, ppName); }

BSTR MakeBstrOrNull(LPCWSTR text) {
  BSTR copy = SysAllocString(text);
  if (copy && SysStringLen(copy) < 2) {
    SysFreeString(copy);
    copy = nullptr;
  }
  return copy;
}

namespace {

constexpr BYTE kSkip = 0xFF;
constexpr BYTE kEnd = 0xFE;

// Alphabet characters to their 6-bit value, '=' to the end mark, all else to the skip mark.
class CBase64Table {
 public:
  CBase64Table() {
    std::memset(table_, kSkip, sizeof table_);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (BYTE i = 0; i < 64; ++i) table_[BYTE(alphabet[i])] = i;
    table_[BYTE('=')] = kEnd;
  }
  BYTE operator()(WCHAR c) const { return c < 256 ? table_[c] : kSkip; }

 private:
  BYTE table_[256];
};

}  // namespace

HRESULT DecodeBase64(BYTE* buffer, ULONG* pcb, LPCWSTR text) {
  if (!pcb) return E_POINTER;
  static const CBase64Table table;
  const ULONG capacity = *pcb;
  ULONG produced = 0;
  HRESULT hr = S_OK;
  auto put = [&](BYTE b) {
    if (buffer) {
      if (produced >= capacity) return false;
      buffer[produced] = b;
    }
    ++produced;
    return true;
  };
  if (text) {
    unsigned group = 0;  // bits gathered so far
    int count = 0;       // characters in the group
    for (const WCHAR* p = text; *p; ++p) {
      const BYTE v = table(*p);
      if (v == kEnd) break;
      if (v == kSkip) continue;
      group = (group << 6) | v;
      if (++count < 4) continue;
      if (!put(BYTE(group >> 16)) || !put(BYTE(group >> 8)) || !put(BYTE(group))) {
        hr = E_INVALIDARG;
        break;
      }
      group = 0;
      count = 0;
    }
    if (SUCCEEDED(hr)) {
      // A trailing group of two characters gives one byte, of three two bytes.
      if (count == 2) {
        if (!put(BYTE(group >> 4))) hr = E_INVALIDARG;
      } else if (count == 3) {
        if (!put(BYTE(group >> 10)) || !put(BYTE(group >> 2))) hr = E_INVALIDARG;
      }
    }
  }
  *pcb = produced;
  return hr;
}
