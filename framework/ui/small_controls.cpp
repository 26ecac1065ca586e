/*
 * Adds custom painting and behaviour to four small controls: a tip that uses the visual style when
 * one is active, a static text with its own fonts and colours, an edit whose button opens a folder
 * or file browser, and a menu button that tracks the pointer. They share no state with each other.
 * The tip and the menu button both query the theme at the moment they need it, so switching themes
 * requires no stored flag to be updated.
 */
#include "ui/small_controls.h"

#include <vssym32.h>

#include <string>
#include <vector>

#include "core/refcount.h"
#include "core/verprobe.h"
#include "ui/guarded_wnd.h"
#include "ui/theme_support.h"

namespace {

bool NewerThanXP() {
  CZRVerprobe* raw = nullptr;
  CreateOSVersionObject(&raw);
  // Without a version object the system counts as old, and the tip is painted by DrawTip.
  if (raw == nullptr) return false;
  const bool newer = !raw->IsWinXPOrEarlier();
  raw->Release();
  return newer;
}

}  // namespace

// ---- themed tip ----

BEGIN_MESSAGE_MAP(CZRThemedTooltip, CXTTipWindow)
  ON_WM_PAINT()
END_MESSAGE_MAP()

void CZRThemedTooltip::OnPaint() {
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  HTHEME theme = nullptr;
  if (NewerThanXP() && IsAppThemedSafe() && IsThemeActiveSafe()) {
    CWnd* main = AfxGetMainWnd();
    theme = OpenThemeDataSafe(main != nullptr ? main->m_hWnd : m_hWnd, u"tooltip");
  }
  // Covers an old system, inactive themes and a failed open alike.
  if (theme == nullptr) {
    DrawTip(&dc, rc);
    return;
  }
  dc.SetBkMode(TRANSPARENT);
  DrawThemeBackgroundSafe(theme, dc.m_hDC, TTP_STANDARD, TSS_NORMAL, &rc, nullptr);
  CFont* old = dc.SelectObject(&m_fontBold);
  TEXTMETRIC tm{};
  int y = m_sizeMargin.cy;
  // A zero tab stop passes no array, and TabbedTextOut then uses its default stops.
  const int tab = m_nTabStop;
  if (!m_strTitle.IsEmpty()) {
    // Measured with the bold font selected, as the title's height sets where the text starts: a
    // margin of 4 and a height of 13 put it at 17. The metrics are read again for the normal font.
    dc.GetTextMetrics(&tm);
    ::TabbedTextOut(dc.m_hDC, m_sizeMargin.cx + 1, y, m_strTitle, m_strTitle.GetLength(), tab != 0 ? 1 : 0,
                     tab != 0 ? const_cast<int*>(&tab) : nullptr, 0);
    y += tm.tmHeight;
  }
  dc.SelectObject(&m_fontNormal);
  dc.GetTextMetrics(&tm);
  if (m_arStrings.empty()) {
    ::TabbedTextOut(dc.m_hDC, m_sizeMargin.cx + 1, y, m_strTipText, m_strTipText.GetLength(), tab != 0 ? 1 : 0,
                     tab != 0 ? const_cast<int*>(&tab) : nullptr, 0);
  } else {
    for (const CString& line : m_arStrings) {
      ::TabbedTextOut(dc.m_hDC, m_sizeMargin.cx + 1, y, line, line.GetLength(), tab != 0 ? 1 : 0,
                       tab != 0 ? const_cast<int*>(&tab) : nullptr, 0);
      y += tm.tmHeight;
    }
  }
  dc.SelectObject(old);
  CloseThemeDataSafe(theme);
}

// ---- static text ----

BEGIN_MESSAGE_MAP(CZRStaticEx, CStatic)
  ON_WM_CREATE()
  ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

int CZRStaticEx::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  const int result = CStatic::OnCreate(lpCreateStruct);
  if (result == -1) return -1;
  LOGFONT lf{};
  CWnd* parent = GetParent();
  CFont* font = parent != nullptr ? parent->GetFont() : nullptr;
  HFONT handle = font != nullptr ? static_cast<HFONT>(font->m_hObject) : nullptr;
  // A parent that was never given a font returns none, so the stock GUI font stands in.
  if (handle == nullptr) handle = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  if (::GetObject(handle, sizeof lf, &lf) != 0) {
    m_fontNormal.CreateFontIndirect(&lf);
    lf.lfWeight = FW_BOLD;
    m_fontBold.CreateFontIndirect(&lf);
    // The control stores just the handle, so m_fontNormal must live as long as the window uses it.
    SetFont(&m_fontNormal, FALSE);
  }
  return result;
}

HBRUSH CZRStaticEx::CtlColor(CDC* pDC, UINT) {
  pDC->SetTextColor(m_clrText);
  pDC->SetBkMode(TRANSPARENT);
  // In MFC's reflection a null brush passes the message on to the parent, whose colours then
  // apply.
  return m_hBackground;
}

// ---- edit with a browse button ----

namespace {

// Selects the folder of the edit's text once the browser shows.
int CALLBACK BrowseStartAt(HWND hwnd, UINT message, LPARAM, LPARAM data) {
  // TRUE says that data is a path string and not an item list.
  if (message == BFFM_INITIALIZED && data != 0) ::SendMessage(hwnd, BFFM_SETSELECTION, TRUE, data);
  return 0;
}

}  // namespace

void CZRMFCBrowseEditCtrl::OnBrowse() {
  CString current;
  GetWindowText(current);
  CString chosen;
  if (m_Mode == BrowseMode_Folder) {
    char display[MAX_PATH] = {};
    BROWSEINFOA bi{};
    bi.hwndOwner = m_hWnd;
    bi.pszDisplayName = display;
    bi.lpszTitle = m_strBrowseTitle;
    bi.ulFlags = m_nBrowseFlags;
    bi.lpfn = &BrowseStartAt;
    // The dialog's callback reads this buffer, so current must stay unchanged until
    // SHBrowseForFolder returns.
    bi.lParam = reinterpret_cast<LPARAM>(static_cast<LPCSTR>(current));
    if (PIDLIST_ABSOLUTE list = ::SHBrowseForFolder(&bi)) {
      std::vector<char> path(MAX_PATH * 4, '\0');
      // Fails for items that have no file system path; chosen then stays empty and the edit keeps
      // its text. The list belongs to the caller and is freed either way.
      if (::SHGetPathFromIDList(list, path.data())) chosen = path.data();
      ::CoTaskMemFree(list);
    }
  } else if (m_Mode == BrowseMode_File) {
    char expanded[256] = {};
    const DWORD n = ::ExpandEnvironmentStrings(current, expanded, sizeof expanded);
    // The returned count includes the terminator and is the needed size when the buffer is too
    // small: 300 against 256 means the unexpanded text is used.
    CString start = n > 0 && n <= sizeof expanded ? CString(expanded) : current;
    start.Trim();
    CFileDialog dialog(TRUE, m_strDefFileExt.IsEmpty() ? nullptr : static_cast<LPCSTR>(m_strDefFileExt),
                       start.IsEmpty() ? nullptr : static_cast<LPCSTR>(start), m_dwFileDialogFlags,
                       m_strFileFilter.IsEmpty() ? nullptr : static_cast<LPCSTR>(m_strFileFilter), GetParent(), 0,
                       TRUE);
    if (dialog.DoModal() == IDOK) chosen = dialog.GetPathName();
  }
  // Cancelling leaves chosen empty, and picking the same path again is no change, so neither
  // triggers OnAfterUpdate.
  if (!chosen.IsEmpty() && chosen != current) {
    SetWindowText(chosen);
    // Setting the text clears an edit's modified flag, so it is raised again by hand.
    SendMessage(EM_SETMODIFY, TRUE);
    OnAfterUpdate();
  }
  if (m_Mode == BrowseMode_File) {
    if (CWnd* parent = GetParent())
      parent->RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
  }
  SetFocus();
}

// ---- menu button ----

BEGIN_MESSAGE_MAP(CZRMenuButton, SECMenuButton)
  ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

namespace {

// A one-pixel frame: top and left in one colour, bottom and right in the other.
void FrameRect3d(CDC& dc, const CRect& r, COLORREF topLeft, COLORREF bottomRight) {
  // The top and left lines stop one pixel short, leaving the upper right and lower left corners to
  // the second colour. A 10 by 6 frame at the origin has its top line at x 0-8 and its right
  // column at x 9.
  dc.FillSolidRect(r.left, r.top, r.Width() - 1, 1, topLeft);
  dc.FillSolidRect(r.left, r.top, 1, r.Height() - 1, topLeft);
  dc.FillSolidRect(r.right - 1, r.top, 1, r.Height(), bottomRight);
  dc.FillSolidRect(r.left, r.bottom - 1, r.Width(), 1, bottomRight);
}

}  // namespace

bool CZRMenuButton::Themed() { return IsAppThemedSafe() && IsThemeActiveSafe(); }

void CZRMenuButton::SetState(bool drawEnabled) {
  if (drawEnabled == m_bDrawEnabled) return;
  m_bDrawEnabled = drawEnabled;
  // Before the window exists the flag is just stored; afterwards the button repaints at once.
  if (m_hWnd != nullptr) {
    Invalidate(FALSE);
    UpdateWindow();
  }
}

void CZRMenuButton::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
  if (m_bDrawEnabled) SECMenuButton::DrawItem(lpDIS);
}

void CZRMenuButton::OnMouseMove(UINT nFlags, CPoint point) {
  CRect client;
  GetClientRect(&client);
  const bool inside = client.PtInRect(point) != FALSE;
  const bool pushed = IsPushed() != FALSE;
  if (inside && !m_bHot) {
    m_bHot = true;
    if (Themed()) Invalidate(FALSE);
  } else if (!inside && m_bHot && !pushed) {
    m_bHot = false;
    if (Themed()) Invalidate(FALSE);
  }
  if (IsFlat()) {
    if (inside && !pushed) {
      // Capture keeps the moves coming after the pointer leaves the button, which is how the
      // branch below gets to remove the frame and release the capture.
      if (::GetCapture() != m_hWnd) SetCapture();
      if (!Themed()) {
        CClientDC dc(this);
        FrameRect3d(dc, client, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
      }
    } else if (!inside && !pushed) {
      if (!Themed()) {
        CClientDC dc(this);
        // Painting both edges in the face colour wipes out the raised frame.
        FrameRect3d(dc, client, ::GetSysColor(COLOR_BTNFACE), ::GetSysColor(COLOR_BTNFACE));
      }
      if (::GetCapture() == m_hWnd) ReleaseCapture();
    }
  } else if ((nFlags & MK_LBUTTON) == 0) {
    if (inside) {
      if (::GetCapture() != m_hWnd) SetCapture();
    } else if (::GetCapture() == m_hWnd) {
      ReleaseCapture();
    }
  }
  SECMenuButton::OnMouseMove(nFlags, point);
}
