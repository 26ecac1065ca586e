/*
 * Builds a modal message box without a dialog resource. The caller sets text, icon, buttons and
 * check box first, since DoModal leads to OnInitDialog, which creates the controls, measures them
 * and sizes the window around them. The text size arrives by a side path: fitting the rich edit
 * makes it send EN_REQUESTRESIZE, and OnNotify stores the rectangle the layout then reads. A
 * click, Enter, Escape or the close box ends the dialog with a button id, and the check box state
 * is kept in a member so that it can be read after the windows are gone.
 */
#include "ui/message_box_ex.h"

#include <richedit.h>

#include <algorithm>

#include "ui/dialog_support.h"
#include "ui/guarded_wnd.h"
#include "ui/ui_resource.h"

namespace {

// No controls: the box makes them in OnInitDialog.
const DLGTEMPLATE kMessageBoxTemplate = {
    .style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    .dwExtendedStyle = WS_EX_APPWINDOW, .cdit = 0, .x = 0, .y = 0, .cx = 185, .cy = 92, .title = ".",
    .pointsize = 8, .weight = 0, .italic = 0, .charset = 1, .typeface = "MS Sans Serif"};

CString AppName() {
  CWinApp* app = AfxGetApp();
  return app != nullptr && app->m_pszAppName != nullptr ? CString(app->m_pszAppName) : CString();
}

}  // namespace

BEGIN_MESSAGE_MAP(CZRMessageBoxEx, CDialog)
  ON_WM_CLOSE()
END_MESSAGE_MAP()

CZRMessageBoxEx::CZRMessageBoxEx(CWnd* pParent) : m_pParent(pParent), m_strCaption(AppName()) {
  // The base class was built by its default constructor, which knows no parent, so its own parent
  // member is set here for CDialog::DoModal.
  m_pParentWnd = pParent;
}

// The box owns the button objects made with new in OnInitDialog; their windows go with the dialog,
// the C++ objects go here.
CZRMessageBoxEx::~CZRMessageBoxEx() {
  for (CButton* b : m_buttonWnds) delete b;
}

// An id of -1 stands for "none" in the default and cancel members, so it cannot serve as a button
// id. One button may take both roles, and a later button with the same role replaces the earlier
// one.
void CZRMessageBoxEx::AddButton(int id, BOOL isDefault, BOOL isCancel, LPCSTR text) {
  m_buttons.push_back({id, text});
  if (isDefault) m_nDefaultId = id;
  if (isCancel) m_nCancelId = id;
}

void CZRMessageBoxEx::SetIcon(UINT iconId) {
  // With a null instance LoadIcon gives a shared system icon, which must not be destroyed; hence
  // there is no DestroyIcon.
  m_hIcon = ::LoadIcon(nullptr, MAKEINTRESOURCE(iconId));
  m_nIconWidth = m_nIconHeight = 0;
  ICONINFO info{};
  // GetIconInfo hands out new bitmaps that belong to the caller, so both are deleted below. An
  // icon without a colour bitmap keeps the size 0 x 0.
  if (m_hIcon != nullptr && ::GetIconInfo(m_hIcon, &info)) {
    BITMAP bm{};
    if (info.hbmColor != nullptr && ::GetObject(info.hbmColor, sizeof bm, &bm) != 0) {
      m_nIconWidth = bm.bmWidth;
      m_nIconHeight = bm.bmHeight;
    }
    if (info.hbmColor != nullptr) ::DeleteObject(info.hbmColor);
    if (info.hbmMask != nullptr) ::DeleteObject(info.hbmMask);
  }
}

INT_PTR CZRMessageBoxEx::DoModal() {
  // MFC keeps the pointer and not a copy, so the template has to live until the dialog is created;
  // a namespace constant does.
  InitModalIndirect(&kMessageBoxTemplate, m_pParent);
  return CDialog::DoModal();
}

LRESULT CZRMessageBoxEx::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  ZR_GUARDED_WINDOWPROC(CDialog, message, wParam, lParam)
}

BOOL CZRMessageBoxEx::OnInitDialog() {
  ModifyStyleEx(WS_EX_APPWINDOW, 0);
  CDialog::OnInitDialog();
  SetWindowText(m_strCaption);
  m_scale = ZRGetDialogScale(*this);

  // The text, at the narrowest width that keeps its line count.
  ZRCreateMessageText(m_text, this, m_strText);
  ZRFitMessageText(m_text, m_nTextHeight);  // OnNotify stores each answer

  if (m_hIcon != nullptr) {
    m_icon.Create(nullptr, WS_CHILD | WS_VISIBLE | WS_DISABLED | SS_ICON, CRect(0, 0, m_nIconWidth, m_nIconHeight),
                  this);
    m_icon.SetIcon(m_hIcon);
  }

  // Buttons: equal size, as wide as the widest caption.
  {
    CClientDC dc(this);
    // A fresh device context holds the system font. Without the dialog's font the captions would
    // be measured in the wrong size.
    CFont* old = dc.SelectObject(GetFont());
    m_nButtonWidth = ZRScaleX(m_nMinButtonWidth, m_scale);
    m_nButtonHeight = 0;
    for (const BTNDATA& b : m_buttons) {
      const CSize size = dc.GetTextExtent(b.text, b.text.GetLength());
      m_nButtonWidth = std::max<int>(m_nButtonWidth, size.cx);
      m_nButtonHeight = std::max<int>(m_nButtonHeight, size.cy);
      auto* button = new CButton;
      // Created with an empty rectangle, because the common size is known only after the last
      // caption has been measured. The order of creation is also the tab order.
      button->Create(b.text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, CRect(0, 0, 0, 0), this, b.id);
      button->SetFont(GetFont());
      m_buttonWnds.push_back(button);
    }
    // Padding is added after the maximum is taken, so the minimum of 40 units grows to 40 + 2 * 7
    // = 54 units for short captions.
    m_nButtonWidth += 2 * ZRScaleX(m_nButtonInnerX, m_scale);
    m_nButtonHeight += 2 * ZRScaleY(m_nButtonInnerY, m_scale);
    if (m_bShowCheckBox) {
      static const char kDontShow[] = "&Don't show this dialog again";
      // The array size counts the closing zero, hence the - 1.
      m_nCheckBoxHeight =
          dc.GetTextExtent(kDontShow, int(sizeof kDontShow) - 1).cy + 2 * ZRScaleY(m_nButtonInnerY, m_scale);
      m_checkBox.Create(kDontShow, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, CRect(0, 0, 0, 0), this,
                        IDC_ZR_MSGBOX_DONT_SHOW);
      m_checkBox.SetFont(GetFont());
    }
    dc.SelectObject(old);
  }

  // Layout, in pixels.
  const int left = ZRScaleX(m_nLeftMargin, m_scale), right = ZRScaleX(m_nRightMargin, m_scale);
  const int top = ZRScaleY(m_nTopMargin, m_scale), bottom = ZRScaleY(m_nBottomMargin, m_scale);
  const int iconGap = m_hIcon != nullptr ? ZRScaleX(m_nIconGap, m_scale) : 0;
  const int buttonGap = ZRScaleX(m_nButtonGap, m_scale);
  const int textX = left + (m_hIcon != nullptr ? m_nIconWidth + iconGap : 0);
  int contentWidth = m_nTextWidth + (m_hIcon != nullptr ? m_nIconWidth + iconGap : 0);
  const int contentHeight = std::max(m_nTextHeight, m_nIconHeight);
  const int n = static_cast<int>(m_buttons.size());
  // The max keeps a box without buttons from getting a negative gap. Three buttons of 80 pixels
  // with gaps of 10 need 3 * 80 + 2 * 10 = 260.
  const int rowWidth = n * m_nButtonWidth + std::max(n - 1, 0) * buttonGap;
  contentWidth = std::max(contentWidth, rowWidth);
  const int W = contentWidth + left + right;
  const int H = contentHeight + ZRScaleY(m_nTextButtonsGap, m_scale) + m_nButtonHeight + bottom + top +
                (m_bShowCheckBox ? m_nCheckBoxHeight : 0);
  // W and H are client sizes. The adjusted rectangle adds caption and borders and may start at
  // negative coordinates, so just its width and height are used.
  CRect frame(0, 0, W, H);
  ::AdjustWindowRectEx(&frame, GetStyle(), FALSE, GetExStyle());
  SetWindowPos(nullptr, 0, 0, frame.Width(), frame.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  CenterWindow();
  if (m_hIcon != nullptr) m_icon.SetWindowPos(nullptr, left, top, m_nIconWidth, m_nIconHeight, SWP_NOZORDER);
  const int textWidth = m_nTextWidth + 2;
  // Centres the text between textX and the right margin. With W 300, textX 60, right 20 and
  // textWidth 100 it starts at 120, leaving 60 pixels free on either side.
  m_text.SetWindowPos(nullptr, (W + textX - textWidth - right) / 2, top, textWidth, m_nTextHeight, SWP_NOZORDER);
  CRect format(0, 0, textWidth, m_nTextHeight);
  m_text.SendMessage(EM_SETRECT, 0, reinterpret_cast<LPARAM>(&format));
  int x = (W - rowWidth) / 2;
  // The check box strip lies at the very bottom, with the bottom margin and then the button row
  // above it: H 200, strip 25, margin 14 and buttons 30 give y = 131.
  const int y = H - m_nButtonHeight - (m_bShowCheckBox ? m_nCheckBoxHeight : 0) - bottom;
  for (CButton* b : m_buttonWnds) {
    b->SetWindowPos(nullptr, x, y, m_nButtonWidth, m_nButtonHeight, SWP_NOZORDER);
    x += m_nButtonWidth + buttonGap;
  }
  if (m_bShowCheckBox)
    m_checkBox.SetWindowPos(nullptr, left, H - m_nCheckBoxHeight, W, m_nCheckBoxHeight, SWP_NOZORDER);

  // Without a cancel button there is no close box.
  if (m_nCancelId == -1) ModifyStyle(WS_SYSMENU, 0, SWP_FRAMECHANGED);
  if (m_nDefaultId != -1) {
    if (CWnd* def = GetDlgItem(m_nDefaultId)) {
      def->SetFocus();
      SendMessage(DM_SETDEFID, static_cast<WPARAM>(m_nDefaultId));
      // FALSE tells the dialog manager that the focus is already set; TRUE would move it to the
      // first tab stop.
      return FALSE;
    }
  }
  return TRUE;
}

bool CZRMessageBoxEx::IsOurButton(HWND hWnd) const {
  return std::any_of(m_buttonWnds.begin(), m_buttonWnds.end(), [hWnd](CButton* b) { return b->m_hWnd == hWnd; });
}

BOOL CZRMessageBoxEx::OnCommand(WPARAM wParam, LPARAM lParam) {
  const HWND from = reinterpret_cast<HWND>(lParam);
  // The null test matters: menu and accelerator commands have no control handle, and m_checkBox
  // has none either when it was not created, so the two would match.
  if (from != nullptr && from == m_checkBox.m_hWnd) {
    m_nCheckBoxResult = m_checkBox.GetCheck() == BST_CHECKED ? 1 : 0;
    return TRUE;
  }
  if (from != nullptr && IsOurButton(from) && HIWORD(wParam) == BN_CLICKED) {
    EndDialog(LOWORD(wParam));
    return TRUE;
  }
  // IDOK and IDCANCEL from the dialog manager end up in the empty OnOK and OnCancel, so they do
  // not close the box with an id that no button has.
  return CDialog::OnCommand(wParam, lParam);
}

BOOL CZRMessageBoxEx::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
  if (hdr != nullptr && hdr->hwndFrom == m_text.m_hWnd && hdr->code == EN_REQUESTRESIZE) {
    const REQRESIZE* rr = reinterpret_cast<const REQRESIZE*>(lParam);
    m_nTextWidth = rr->rc.right - rr->rc.left;
    m_nTextHeight = rr->rc.bottom - rr->rc.top;
    *pResult = 0;
    return TRUE;
  }
  return CDialog::OnNotify(wParam, lParam, pResult);
}

void CZRMessageBoxEx::OnClose() {
  // Without a cancel button the close request is dropped and the box stays open.
  if (m_nCancelId != -1) EndDialog(m_nCancelId);
}

BOOL CZRMessageBoxEx::PreTranslateMessage(MSG* pMsg) {
  // Keys are taken here, before the dialog manager turns them into IDOK or IDCANCEL. Keys for
  // windows outside the box pass on untouched.
  if (pMsg->message == WM_KEYDOWN && (pMsg->hwnd == m_hWnd || ::IsChild(m_hWnd, pMsg->hwnd))) {
    if (pMsg->wParam == VK_ESCAPE || pMsg->wParam == VK_CANCEL) {
      if (m_nCancelId != -1) EndDialog(m_nCancelId);
      return TRUE;
    }
    if (pMsg->wParam == VK_RETURN) {
      // A focused button wins over the default one: after Tab from Yes to No, Enter answers No.
      // With the focus elsewhere the default button answers, and without one the key is swallowed.
      const HWND focus = ::GetFocus();
      if (focus != nullptr && IsOurButton(focus)) EndDialog(::GetDlgCtrlID(focus));
      else if (m_nDefaultId != -1) EndDialog(m_nDefaultId);
      return TRUE;
    }
  }
  return CDialog::PreTranslateMessage(pMsg);
}

int ShowMessageBoxEx(LPCSTR text, BOOL* dontShowAgain, BOOL question, CWnd* parent, UINT iconId, BOOL withCancel) {
  if (parent == nullptr) parent = AfxGetMainWnd();
  CZRMessageBoxEx box(parent);
  UINT icon;
  if (question) {
    box.AddButton(IDS_ZR_MSGBOX_YES, TRUE, FALSE, ZRLoadUIString(IDS_ZR_MSGBOX_YES));
    box.AddButton(IDS_ZR_MSGBOX_NO, FALSE, TRUE, ZRLoadUIString(IDS_ZR_MSGBOX_NO));
    // Cancel gets neither role, so Escape still answers No when this button is shown.
    if (withCancel) box.AddButton(IDS_ZR_MSGBOX_CANCEL, FALSE, FALSE, ZRLoadUIString(IDS_ZR_MSGBOX_CANCEL));
    icon = 32514;  // IDI_QUESTION
  } else {
    box.AddButton(IDS_ZR_MSGBOX_OK, TRUE, TRUE, ZRLoadUIString(IDS_ZR_MSGBOX_OK));
    icon = 32515;  // IDI_EXCLAMATION
  }
  if (iconId != 0) icon = iconId;
  box.SetIcon(icon);
  box.SetCaption(AppName());
  box.SetText(text);
  box.SetShowCheckBox(TRUE);
  const int result = static_cast<int>(box.DoModal());
  // Safe to read only from the member: the check box window no longer exists once DoModal has
  // returned.
  if (dontShowAgain != nullptr) *dontShowAgain = box.GetCheckBoxResult();
  return result;
}
