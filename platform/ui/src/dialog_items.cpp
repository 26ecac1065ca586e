// Dialog controls addressed by id: numbers as text and button check states.
#include <climits>
#include <cstdio>
#include <string>

#include "win32/dialog.h"
#include "win32/errors.h"

namespace {

// Reads and writes dialog controls found by their id: numbers go through the control's text, check
// states through button messages. SetDlgItemInt formats a number and GetDlgItemInt parses it back
// with ParseDlgInt, both treating the value as signed or unsigned as the caller says. No state is
// kept here; the controls hold it all.
constexpr UINT kItemsBmGetCheck = 0x00F0;
constexpr UINT kItemsBmSetCheck = 0x00F1;

bool IsDlgIntBlank(char c) { return c == ' ' || c == '\t'; }

// Leading and trailing blanks, an optional '-' when signed, then digits in range.
bool ParseDlgInt(const std::string& text, bool isSigned, UINT* out) {
  size_t i = 0, n = text.size();
  while (i < n && IsDlgIntBlank(text[i])) ++i;
  while (n > i && IsDlgIntBlank(text[n - 1])) --n;
  bool negative = false;
  if (isSigned && i < n && text[i] == '-') {
    negative = true;
    ++i;
  }
  if (i == n) return false;
  unsigned long long v = 0;
  for (; i < n; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + unsigned(text[i] - '0');
    // Checked after each digit, so v never grows far enough to wrap its 64 bits however long the
    // text is.
    if (v > 0xFFFFFFFFull) return false;
  }
  if (isSigned) {
    // The negative range is one larger: "-2147483648" passes and "2147483648" does not. "-5" comes
    // out as 0xFFFFFFFB.
    if (negative ? v > 0x80000000ull : v > 0x7FFFFFFFull) return false;
    *out = UINT(negative ? -(long long)v : (long long)v);
  } else {
    *out = UINT(v);
  }
  return true;
}

}  // namespace

BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned) {
  char text[16];
  if (bSigned)
    std::snprintf(text, sizeof text, "%d", int(uValue));
  else
    std::snprintf(text, sizeof text, "%u", uValue);
  return SetDlgItemTextA(hDlg, nIDDlgItem, text);
}

UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned) {
  // Set first so that each early return reports failure; a returned 0 alone could also be a real
  // value.
  if (lpTranslated) *lpTranslated = FALSE;
  HWND item = GetDlgItem(hDlg, nIDDlgItem);
  if (!item) return 0;
  int n = GetWindowTextLengthA(item);
  std::string text(size_t(std::max(n, 0)) + 1, '\0');
  int got = GetWindowTextA(item, text.data(), n + 1);
  text.resize(size_t(std::max(got, 0)));
  UINT value = 0;
  if (!ParseDlgInt(text, bSigned != 0, &value)) return 0;
  if (lpTranslated) *lpTranslated = TRUE;
  return value;
}

BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
  HWND item = GetDlgItem(hDlg, nIDButton);
  if (!item) return FALSE;
  SendMessageW(item, kItemsBmSetCheck, uCheck, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND hDlg, int nIDButton) {
  HWND item = GetDlgItem(hDlg, nIDButton);
  return item ? UINT(SendMessageW(item, kItemsBmGetCheck, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
  if (!IsWindow(hDlg)) return FALSE;
  for (int id = nIDFirstButton; id <= nIDLastButton; ++id) {
    HWND item = GetDlgItem(hDlg, id);
    // Ids without a control are skipped, so the range may have gaps.
    if (item) SendMessageW(item, kItemsBmSetCheck, id == nIDCheckButton ? 1 : 0, 0);
  }
  return TRUE;
}
