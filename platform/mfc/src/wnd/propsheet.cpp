// Property sheets and pages: the sheet is a dialog of our own template (tab control and buttons)
// laid out like the COM property frame; pages are child dialogs made when first shown.
#include <afxdlgs.h>

#include <algorithm>
#include <iterator>

#include "zr_propframe.h"

// Runs property sheets and wizards as a dialog with a tab control, a row of buttons and child
// dialogs as pages. OnInitDialog makes the tabs, sizes the page area and enters the start page;
// EnterPage creates a page's window on its first visit. A change of page goes through
// LeaveActivePage, where the page can refuse, and then EnterPage. m_nActive indexes m_pages, whose
// order must match the tabs. Pages report changes by message, and OK and Apply go through
// ApplyPages, which stops at the first refusal.
IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CDialog)

BEGIN_MESSAGE_MAP(CPropertySheet, CDialog)
  ON_MESSAGE(PSM_CHANGED, OnPageChanged)
  ON_MESSAGE(PSM_UNCHANGED, OnPageUnchanged)
  ON_MESSAGE(PSM_CANCELTOCLOSE, OnCancelToClose)
  ON_MESSAGE(PSM_SETCURSEL, OnSetCurSel)
  ON_MESSAGE(PSM_SETWIZBUTTONS, OnSetWizButtons)
  ON_MESSAGE(PSM_PRESSBUTTON, OnPressButton)
  ON_MESSAGE(PSM_GETTABCONTROL, OnGetTabControl)
  ON_MESSAGE(PSM_GETCURRENTPAGEHWND, OnGetCurrentPage)
END_MESSAGE_MAP()

namespace {

// Buttons in the order they stand from left to right.
const int kSheetButtons[] = {IDOK, IDCANCEL, ID_APPLY_NOW, IDHELP};
// PlaceButtons walks this from the end, so the order here decides the order on screen.
const int kWizardButtons[] = {ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, IDCANCEL, IDHELP};
// Covers both modes, because the template holds all the buttons and the unused ones are merely
// hidden.
const int kAllSheetButtons[] = {IDOK, IDCANCEL, ID_APPLY_NOW, IDHELP, ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH};

// The pages come first in the tab order, then the buttons, then the tabs.
const DLGITEMTEMPLATE kPropertySheetItems[] = {
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, .x = 4, .y = 120, .cx = 50, .cy = 14,
     .id = IDOK, .windowClass = "Button", .title = "OK"},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP, .x = 58, .y = 120, .cx = 50, .cy = 14, .id = IDCANCEL,
     .windowClass = "Button", .title = "Cancel"},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_DISABLED, .x = 112, .y = 120, .cx = 50, .cy = 14,
     .id = ID_APPLY_NOW, .windowClass = "Button", .title = "&Apply"},
    {.style = WS_CHILD | WS_TABSTOP, .x = 166, .y = 120, .cx = 50, .cy = 14, .id = IDHELP,
     .windowClass = "Button", .title = "Help"},
    {.style = WS_CHILD | WS_TABSTOP, .x = 4, .y = 120, .cx = 50, .cy = 14, .id = ID_WIZBACK,
     .windowClass = "Button", .title = "< &Back"},
    {.style = WS_CHILD | WS_TABSTOP | BS_DEFPUSHBUTTON, .x = 54, .y = 120, .cx = 50, .cy = 14, .id = ID_WIZNEXT,
     .windowClass = "Button", .title = "&Next >"},
    {.style = WS_CHILD | WS_TABSTOP, .x = 108, .y = 120, .cx = 50, .cy = 14, .id = ID_WIZFINISH,
     .windowClass = "Button", .title = "Finish"},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, .x = 4, .y = 4, .cx = 218, .cy = 110,
     .id = AFX_IDC_TAB_CONTROL, .windowClass = "SysTabControl32", .title = ""},
};
// Create copies this structure to change the style, but the copy still points to the same item
// array.
const DLGTEMPLATE kPropertySheetTemplate = {
    .style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, .cdit = std::size(kPropertySheetItems),
    .x = 20, .y = 20, .cx = 226, .cy = 138, .pointsize = 8, .typeface = "MS Shell Dlg",
    .items = kPropertySheetItems};

// The smallest page area in dialog units.
const SIZE kSheetMinPage = {212, 114};

// Looks in the resource module first, then in the program itself. Text is cut at 511 characters,
// and an ID found in neither gives an empty string.
CString SheetStringResource(UINT id) {
  char buffer[512] = {};
  if (::LoadString(AfxGetResourceHandle(), id, buffer, sizeof buffer) <= 0)
    ::LoadString(nullptr, id, buffer, sizeof buffer);
  return CString(buffer);
}

}  // namespace

// ---- pages ----

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption) { Construct(nIDTemplate, nIDCaption); }

CPropertyPage::CPropertyPage(LPCTSTR lpszTemplateName, UINT nIDCaption) { Construct(lpszTemplateName, nIDCaption); }

void CPropertyPage::Construct(UINT nIDTemplate, UINT nIDCaption) {
  // The ID becomes a pointer value in m_lpszTemplateName, which the wizard code later compares
  // with an ID returned by a page.
  Construct(MAKEINTRESOURCE(nIDTemplate), nIDCaption);
}

void CPropertyPage::Construct(LPCTSTR lpszTemplateName, UINT nIDCaption) {
  SetTemplateName(lpszTemplateName);
  m_nIDCaption = nIDCaption;
  // With 0 the caption stays as it was; if that is empty, GetCaption uses the title of the dialog
  // template.
  if (nIDCaption != 0) m_strCaption = SheetStringResource(nIDCaption);
}

CString CPropertyPage::GetCaption() const {
  if (!m_strCaption.IsEmpty()) return m_strCaption;
  LPCDLGTEMPLATE t = FindDialogTemplate();
  return CString(t != nullptr && t->title != nullptr ? t->title : "");
}

// Converts the template's dialog units with the sheet's font, as the page area is measured in the
// sheet. A missing template gives 0 by 0 and so does not enlarge the area.
SIZE CPropertyPage::TemplateSize(HWND sheet) const {
  LPCDLGTEMPLATE t = FindDialogTemplate();
  RECT r{0, 0, t != nullptr ? t->cx : 0, t != nullptr ? t->cy : 0};
  ::MapDialogRect(sheet, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

BOOL CPropertyPage::CreatePage(HWND sheet) {
  LPCDLGTEMPLATE t = FindDialogTemplate();
  if (t == nullptr) return FALSE;
  // A child of the sheet taking part in its keyboard navigation, whatever the template says.
  DLGTEMPLATE child = *t;
  // Frame and caption styles would make the page a window of its own. WS_VISIBLE is removed so
  // that nothing appears before EnterPage has placed and filled the page, and DS_CONTROL lets the
  // Tab key move between page and sheet.
  child.style = (t->style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_VISIBLE |
                              WS_DISABLED)) |
                WS_CHILD | DS_CONTROL;
  m_bModal = FALSE;
  // A new window will load its controls in OnInitDialog, so the first OnSetActive must not load
  // them again.
  m_bFirstSetActive = TRUE;
  return CreateDlgIndirect(&child, sheet);
}

// The flag is kept even without a window. With one, the sheet is told at once by a sent message
// and refreshes its Apply button before this returns.
void CPropertyPage::SetModified(BOOL bChanged) {
  m_bModified = bChanged;
  HWND sheet = m_hWnd != nullptr ? ::GetParent(m_hWnd) : nullptr;
  if (sheet != nullptr)
    ::SendMessage(sheet, bChanged ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CPropertyPage::CancelToClose() {
  HWND sheet = m_hWnd != nullptr ? ::GetParent(m_hWnd) : nullptr;
  if (sheet != nullptr) ::SendMessage(sheet, PSM_CANCELTOCLOSE, 0, 0);
}

// On later visits the controls are refilled from the members, so changes made by other pages in
// the meantime show up.
BOOL CPropertyPage::OnSetActive() {
  // The first time, OnInitDialog has just loaded the controls.
  if (m_bFirstSetActive)
    m_bFirstSetActive = FALSE;
  else
    UpdateData(FALSE);
  return TRUE;
}

// Moves the controls into the members. FALSE, as when validation fails, keeps the user on this
// page and also stops OK and Apply.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

// An override that returns FALSE makes ApplyPages stop and bring this page to the front.
BOOL CPropertyPage::OnApply() {
  OnOK();
  return TRUE;
}

void CPropertyPage::OnReset() { OnCancel(); }

// Asked of the current page only; FALSE from an override keeps the sheet open.
BOOL CPropertyPage::OnQueryCancel() { return TRUE; }

// The result steers the wizard: 0 goes to the neighbouring page, -1 stays, and another value is
// the template ID of the page to show.
LRESULT CPropertyPage::OnWizardBack() { return 0; }

// Uses the same result values as OnWizardBack. It runs before OnKillActive, so the members do not
// yet hold what the user typed unless an override calls UpdateData itself.
LRESULT CPropertyPage::OnWizardNext() { return 0; }

BOOL CPropertyPage::OnWizardFinish() { return TRUE; }

// ---- the sheet ----

CPropertySheet::CPropertySheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage) {
  Construct(nIDCaption, pParentWnd, iSelectPage);
}

CPropertySheet::CPropertySheet(LPCTSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage) {
  Construct(pszCaption, pParentWnd, iSelectPage);
}

CPropertySheet::~CPropertySheet() {
  // Done here while m_pages and m_tab still exist, since closing the window can still reach them.
  // The page objects are not deleted; they belong to whoever added them.
  if (m_hWnd != nullptr) DestroyWindow();
}

void CPropertySheet::Construct(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage) {
  Construct(static_cast<LPCTSTR>(nullptr), pParentWnd, iSelectPage);
  m_strCaption = SheetStringResource(nIDCaption);
  // Set again because assigning the loaded text can move the string's buffer, leaving the earlier
  // pointer stale.
  m_psh.pszCaption = m_strCaption;
}

void CPropertySheet::Construct(LPCTSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage) {
  m_strCaption = pszCaption != nullptr ? pszCaption : "";
  m_psh.dwFlags = PSH_DEFAULT;
  m_psh.pszCaption = m_strCaption;
  // Not checked against the page count, as pages are added later; OnInitDialog limits it.
  m_psh.nStartPage = iSelectPage;
  m_pParentWnd = pParentWnd;
}

INT_PTR CPropertySheet::DoModal() {
  AfxInitCommonControl(ICC_TAB_CLASSES);
  m_bModeless = FALSE;
  m_lpDialogTemplate = &kPropertySheetTemplate;
  INT_PTR r = CDialog::DoModal();
  // The window is gone, so no page is current; GetActiveIndex then falls back to nStartPage.
  m_nActive = -1;
  return r;
}

BOOL CPropertySheet::Create(CWnd* pParentWnd, DWORD dwStyle, DWORD dwExStyle) {
  AfxInitCommonControl(ICC_TAB_CLASSES);
  // Kept in a member because the shared template is constant and the style is changed below.
  m_modelessTemplate = kPropertySheetTemplate;
  // -1 stands for the default style, plus WS_VISIBLE since a modeless sheet is not shown by a
  // modal loop.
  if (dwStyle == static_cast<DWORD>(-1)) dwStyle = kPropertySheetTemplate.style | WS_VISIBLE;
  // DS_SETFONT is forced in because the template carries a font, which a caller's style might not
  // mention.
  m_modelessTemplate.style = dwStyle | DS_SETFONT;
  m_modelessTemplate.dwExtendedStyle = dwExStyle;
  m_bModeless = TRUE;
  m_pParentWnd = pParentWnd;
  return CreateIndirect(&m_modelessTemplate, pParentWnd);
}

void CPropertySheet::InsertTab(int nIndex, CPropertyPage* pPage) {
  // Must live until InsertItem returns, because pszText points into it.
  CString caption = pPage->GetCaption();
  TCITEM item{};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<LPTSTR>(static_cast<LPCTSTR>(caption));
  m_tab.InsertItem(nIndex, &item);
}

// The order matters: the tab control is attached before it is used, the page area is known before
// a page is entered, and buttons are shown or hidden before they are placed.
BOOL CPropertySheet::OnInitDialog() {
  CDialog::OnInitDialog();
  m_tab.SubclassWindow(::GetDlgItem(m_hWnd, AFX_IDC_TAB_CONTROL));
  SetTitle(m_strCaption, m_psh.dwFlags & PSH_PROPTITLE);

  // Tabs, and the page area that the largest page asks for.
  RECT least{0, 0, kSheetMinPage.cx, kSheetMinPage.cy};
  ::MapDialogRect(m_hWnd, &least);
  SIZE area{least.right, least.bottom};
  for (size_t i = 0; i < m_pages.size(); i++) {
    CPropertyPage* page = m_pages[i];
    // The sheet may be opened again with the same page objects, so traces of the last run are
    // cleared.
    page->m_bFirstSetActive = TRUE;
    page->m_bModified = FALSE;
    InsertTab(static_cast<int>(i), page);
    SIZE s = page->TemplateSize(m_hWnd);
    // Width and height grow separately: pages of 300 by 200 and 250 by 260 give an area of 300 by
    // 260, if the minimum is smaller.
    area.cx = std::max(area.cx, s.cx);
    area.cy = std::max(area.cy, s.cy);
  }
  // EnterPage later fits pages into this rectangle. Hidden buttons are included in the layout so
  // that they are in place if shown later.
  m_rectPage = zr::ui::LayoutPagesUnderTab(m_hWnd, m_tab.m_hWnd, area, kAllSheetButtons, std::size(kAllSheetButtons));

  // Which buttons stand: none for a modeless sheet, whose button row goes.
  auto show = [&](int id, bool visible) { ::ShowWindow(::GetDlgItem(m_hWnd, id), visible ? SW_SHOW : SW_HIDE); };
  // Starts from nothing, so each mode below has to name just the buttons it wants.
  for (int id : kAllSheetButtons) show(id, false);
  if (m_bModeless) {
    RECT tab = zr::ui::DialogChildRect(m_hWnd, m_tab.m_hWnd);
    RECT ok = zr::ui::DialogChildRect(m_hWnd, ::GetDlgItem(m_hWnd, IDOK));
    RECT frame;
    GetWindowRect(&frame);
    // Removes the strip below the tabs: with the tab bottom at 300 and the OK bottom at 340, the
    // window becomes 40 pixels shorter.
    SetWindowPos(nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top - (ok.bottom - tab.bottom),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else if (IsWizard()) {
    m_tab.ShowWindow(SW_HIDE);
    show(IDCANCEL, true);
    show(IDHELP, (m_psh.dwFlags & PSH_HASHELP) != 0);
    SetWizardButtons(m_dwWizButtons);  // places the buttons
  } else {
    show(IDOK, true);
    show(IDCANCEL, true);
    show(ID_APPLY_NOW, (m_psh.dwFlags & PSH_NOAPPLYNOW) == 0);
    show(IDHELP, (m_psh.dwFlags & PSH_HASHELP) != 0);
    // Needs the visibility settled first, since hidden buttons take up no room.
    PlaceButtons();
  }
  UpdateApplyButton();

  m_nActive = -1;
  if (!m_pages.empty()) {
    // A start page past the end becomes the last one: 7 with 3 pages gives 2. The check for an
    // empty list matters because size() - 1 would wrap around.
    int start = static_cast<int>(std::min<size_t>(m_psh.nStartPage, m_pages.size() - 1));
    EnterPage(start);
  }
  return TRUE;
}

// Has to run again whenever a button is shown or hidden; only the horizontal positions change.
void CPropertySheet::PlaceButtons() {
  // The standing buttons close up from the right edge of the tabs; Back and Next touch.
  RECT tab = zr::ui::DialogChildRect(m_hWnd, m_tab.m_hWnd);
  RECT gapRect{0, 0, 4, 0};
  ::MapDialogRect(m_hWnd, &gapRect);
  const int* order = IsWizard() ? kWizardButtons : kSheetButtons;
  const size_t count = IsWizard() ? std::size(kWizardButtons) : std::size(kSheetButtons);
  int right = tab.right;
  // Counts down without letting the unsigned index wrap: for 4 buttons it visits 3, 2, 1, 0.
  for (size_t i = count; i-- > 0;) {
    HWND b = ::GetDlgItem(m_hWnd, order[i]);
    // Tests the button's own style bit. IsWindowVisible would also ask about the sheet, which may
    // not be visible yet during OnInitDialog.
    if (b == nullptr || !(::GetWindowLong(b, GWL_STYLE) & WS_VISIBLE)) continue;
    RECT r = zr::ui::DialogChildRect(m_hWnd, b);
    const int x = right - (r.right - r.left);
    ::SetWindowPos(b, nullptr, x, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // With the tab edge at 400, buttons 75 wide, a gap of 6 and Finish and Help hidden: Cancel
    // goes to 325 and the edge moves to 319, Next goes to 244 with no gap added, and Back goes to
    // 169.
    right = order[i] == ID_WIZNEXT ? x : x - gapRect.right;
  }
}

// Does not leave or hide the page shown before; callers must have done that. An index out of range
// is ignored, which RemovePage relies on when no page is left.
void CPropertySheet::EnterPage(int nPage) {
  if (nPage < 0 || nPage >= GetPageCount()) return;
  CPropertyPage* page = m_pages[static_cast<size_t>(nPage)];
  // Set before the window is made, so messages sent during creation already see this page as
  // current. If creation fails the page stays current without a window, which is why other methods
  // test page->m_hWnd.
  m_nActive = nPage;
  m_tab.SetCurSel(nPage);
  // Pages that are not visited get no window, and so take no part in apply, reset or the Apply
  // button.
  if (page->m_hWnd == nullptr) {
    if (!page->CreatePage(m_hWnd)) return;
    // Pages stand above the buttons and the tabs, and come first in the tab order.
    for (int id : kAllSheetButtons)
      ::SetWindowPos(::GetDlgItem(m_hWnd, id), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ::SetWindowPos(m_tab.m_hWnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  ::SetWindowPos(page->m_hWnd, nullptr, m_rectPage.left, m_rectPage.top, m_rectPage.right - m_rectPage.left,
                 m_rectPage.bottom - m_rectPage.top, SWP_NOZORDER | SWP_NOACTIVATE);
  // Runs before the page is shown so that the controls are already filled when it appears.
  page->OnSetActive();
  page->ShowWindow(SW_SHOW);
}

// TRUE means the caller may go on, also when there is nothing to leave. m_nActive is not changed;
// EnterPage does that.
BOOL CPropertySheet::LeaveActivePage() {
  CPropertyPage* page = GetActivePage();
  if (m_hWnd == nullptr || m_nActive < 0 || page == nullptr || page->m_hWnd == nullptr) return TRUE;
  if (!page->OnKillActive()) return FALSE;
  page->ShowWindow(SW_HIDE);
  return TRUE;
}

// The current page is saved first through OnKillActive; other visited pages were saved when they
// were left. A refusal comes after earlier pages have been applied, and their changed marks then
// remain.
BOOL CPropertySheet::ApplyPages() {
  CPropertyPage* active = GetActivePage();
  if (active != nullptr && active->m_hWnd != nullptr && !active->OnKillActive()) return FALSE;
  for (size_t i = 0; i < m_pages.size(); i++) {
    CPropertyPage* page = m_pages[i];
    // A page without a window has not been shown, so it counts as accepted.
    if (page->m_hWnd == nullptr || page->OnApply()) continue;
    // The page that refuses is shown.
    if (static_cast<int>(i) != m_nActive) {
      // Just hidden, without asking OnKillActive a second time, since it has agreed above.
      if (active != nullptr && active->m_hWnd != nullptr) active->ShowWindow(SW_HIDE);
      EnterPage(static_cast<int>(i));
    }
    return FALSE;
  }
  // Cleared once all pages have agreed, so a refusal leaves Apply enabled for another try.
  for (CPropertyPage* page : m_pages) page->m_bModified = FALSE;
  UpdateApplyButton();
  return TRUE;
}

// Called on Cancel once the current page has allowed it, and skips pages that were not created.
void CPropertySheet::ResetPages() {
  for (CPropertyPage* page : m_pages)
    if (page->m_hWnd != nullptr) page->OnReset();
}

// Must be called after a change to the marks or to the list of pages, as the button's state is
// worked out afresh from them.
void CPropertySheet::UpdateApplyButton() {
  if (m_hWnd == nullptr) return;
  const bool modified =
      std::any_of(m_pages.begin(), m_pages.end(), [](CPropertyPage* p) { return p->m_hWnd != nullptr && p->m_bModified; });
  ::EnableWindow(::GetDlgItem(m_hWnd, ID_APPLY_NOW), modified);
}

BOOL CPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam) {
  // BN_CLICKED is 0, so commands from the Enter and Esc keys pass this test as well as real
  // clicks.
  if (HIWORD(wParam) != BN_CLICKED) return CDialog::OnCommand(wParam, lParam);
  CPropertyPage* active = GetActivePage();
  switch (LOWORD(wParam)) {
    case IDOK:
      // Swallowed so that Enter does not close a wizard or a modeless sheet.
      if (IsWizard() || m_bModeless) return TRUE;
      if (ApplyPages()) EndDialog(IDOK);
      return TRUE;
    case IDCANCEL:
      if (m_bModeless) return TRUE;
      // The current page can veto before any page is reset, so a refusal leaves them all
      // untouched.
      if (active != nullptr && active->m_hWnd != nullptr && !active->OnQueryCancel()) return TRUE;
      ResetPages();
      EndDialog(IDCANCEL);
      return TRUE;
    case ID_APPLY_NOW:
      ApplyPages();
      return TRUE;
    case IDHELP:
      // The sheet shows no help itself; the current page receives the command.
      if (active != nullptr && active->m_hWnd != nullptr) active->SendMessage(WM_COMMAND, IDHELP, 0);
      return TRUE;
    case ID_WIZBACK:
    case ID_WIZNEXT: {
      if (active == nullptr || active->m_hWnd == nullptr) return TRUE;
      const bool back = LOWORD(wParam) == ID_WIZBACK;
      const LRESULT r = back ? active->OnWizardBack() : active->OnWizardNext();
      // The page wants to stay, for instance because its input is incomplete.
      if (r == -1) return TRUE;
      // From page 1, a result of 0 leads to page 2 on Next or page 0 on Back. A result of 130
      // leads to the page built from template 130, wherever it stands in the list.
      int target = back ? m_nActive - 1 : m_nActive + 1;
      if (r != 0) {
        // An ID that matches no page leaves -1, and the range test below then ignores the button.
        // If several pages share the template, the last one wins.
        target = -1;
        for (size_t i = 0; i < m_pages.size(); i++)
          if (m_pages[i]->m_lpszTemplateName == MAKEINTRESOURCE(r)) target = static_cast<int>(i);
      }
      // Also stops Back on the first page and Next on the last. SetActivePage still asks the
      // current page's OnKillActive, which can refuse the move.
      if (target >= 0 && target < GetPageCount()) SetActivePage(target);
      return TRUE;
    }
    case ID_WIZFINISH:
      // Finish asks just the current page; ApplyPages is not run, so a wizard stores its results
      // in OnWizardFinish.
      if (active != nullptr && active->m_hWnd != nullptr && !active->OnWizardFinish()) return TRUE;
      EndDialog(ID_WIZFINISH);
      return TRUE;
    default:
      return CDialog::OnCommand(wParam, lParam);
  }
}

BOOL CPropertySheet::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  auto* nm = reinterpret_cast<NMHDR*>(lParam);
  if (nm != nullptr && m_tab.m_hWnd != nullptr && nm->hwndFrom == m_tab.m_hWnd) {
    // Arrives before the tab changes, while m_nActive still names the old page, so a refusal can
    // stop the change.
    if (nm->code == static_cast<UINT>(TCN_SELCHANGING)) {
      *pResult = LeaveActivePage() ? FALSE : TRUE;  // nonzero keeps the tab
      return TRUE;
    }
    if (nm->code == static_cast<UINT>(TCN_SELCHANGE)) {
      // EnterPage sets the selection again, but TCM_SETCURSEL sends no change notifications, so
      // this does not call itself.
      EnterPage(m_tab.GetCurSel());
      *pResult = 0;
      return TRUE;
    }
  }
  return CDialog::OnNotify(wParam, lParam, pResult);
}

// Keeps the bare pointer: the page object must outlive its place in the sheet. Before the window
// exists it is just listed, and OnInitDialog makes its tab.
void CPropertySheet::AddPage(CPropertyPage* pPage) {
  if (pPage == nullptr) return;
  m_pages.push_back(pPage);
  if (m_hWnd == nullptr) return;
  InsertTab(GetPageCount() - 1, pPage);
  // The first page added to an empty open sheet becomes the current one.
  if (m_nActive < 0) EnterPage(0);
}

// A page that is not in the sheet gives index -1, which the other overload ignores.
void CPropertySheet::RemovePage(CPropertyPage* pPage) { RemovePage(GetPageIndex(pPage)); }

void CPropertySheet::RemovePage(int nPage) {
  if (nPage < 0 || nPage >= GetPageCount()) return;
  CPropertyPage* page = m_pages[static_cast<size_t>(nPage)];
  // List and tabs must lose the same index, or later tab clicks would open the wrong page.
  m_pages.erase(m_pages.begin() + nPage);
  if (m_hWnd == nullptr) return;
  m_tab.DeleteItem(nPage);
  if (page->m_hWnd != nullptr) page->DestroyWindow();
  if (nPage < m_nActive) {
    // The same page stays current under a lower number: with page 2 current, removing page 0 makes
    // it page 1.
    m_nActive--;
    m_tab.SetCurSel(m_nActive);
  } else if (nPage == m_nActive) {
    m_nActive = -1;
    // The following page moves into the gap, or the new last one is taken: removing page 2 of 3
    // enters page 1. With none left the index is -1 and EnterPage does nothing.
    EnterPage(std::min(nPage, GetPageCount() - 1));
  }
  UpdateApplyButton();
}

CPropertyPage* CPropertySheet::GetPage(int nPage) const {
  return nPage >= 0 && nPage < GetPageCount() ? m_pages[static_cast<size_t>(nPage)] : nullptr;
}

int CPropertySheet::GetPageIndex(CPropertyPage* pPage) const {
  auto it = std::find(m_pages.begin(), m_pages.end(), pPage);
  return it == m_pages.end() ? -1 : static_cast<int>(it - m_pages.begin());
}

// Before the window exists, the page it will start with counts as active.
int CPropertySheet::GetActiveIndex() const {
  return m_hWnd != nullptr ? m_nActive : static_cast<int>(m_psh.nStartPage);
}

CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(GetActiveIndex()); }

// Without a window this just chooses the start page. Otherwise FALSE means a bad index or that the
// current page refused to be left.
BOOL CPropertySheet::SetActivePage(int nPage) {
  if (nPage < 0 || nPage >= GetPageCount()) return FALSE;
  if (m_hWnd == nullptr) {
    m_psh.nStartPage = static_cast<UINT>(nPage);
    return TRUE;
  }
  // Returns early so that choosing the current page again does not run its OnKillActive and
  // OnSetActive.
  if (nPage == m_nActive) return TRUE;
  if (!LeaveActivePage()) return FALSE;
  EnterPage(nPage);
  return TRUE;
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* pPage) { return SetActivePage(GetPageIndex(pPage)); }

void CPropertySheet::SetTitle(LPCTSTR lpszText, UINT nStyle) {
  m_strCaption = lpszText != nullptr ? lpszText : "";
  m_psh.pszCaption = m_strCaption;
  // Takes over just the PSH_PROPTITLE bit from nStyle and leaves the other sheet flags alone.
  m_psh.dwFlags = (m_psh.dwFlags & ~PSH_PROPTITLE) | (nStyle & PSH_PROPTITLE);
  if (m_hWnd == nullptr) return;
  CString title = m_strCaption;
  // The prefix goes into the window text and not into m_strCaption, so setting the title
  // repeatedly does not pile it up.
  if (m_psh.dwFlags & PSH_PROPTITLE) title = CString("Properties for ") + m_strCaption;
  SetWindowText(title);
}

CTabCtrl* CPropertySheet::GetTabControl() const {
  return m_tab.m_hWnd != nullptr ? const_cast<CTabCtrl*>(&m_tab) : nullptr;
}

// nButton is an index in the order of the PSBTN_ constants, so this table must keep it: 0 is Back,
// 3 is OK, 4 is Apply.
BOOL CPropertySheet::PressButton(int nButton) {
  static const int kIds[] = {ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, IDOK, ID_APPLY_NOW, IDCANCEL, IDHELP};
  if (m_hWnd == nullptr || nButton < 0 || nButton >= static_cast<int>(std::size(kIds))) return FALSE;
  HWND b = ::GetDlgItem(m_hWnd, kIds[nButton]);
  if (b == nullptr || !::IsWindowEnabled(b)) return FALSE;
  // Posted, so a page calling this from its own handler gets to finish before the sheet acts or
  // closes.
  PostMessage(WM_COMMAND, MAKEWPARAM(kIds[nButton], BN_CLICKED), reinterpret_cast<LPARAM>(b));
  return TRUE;
}

void CPropertySheet::EndDialog(int nEndID) { CDialog::EndDialog(nEndID); }

// The flags are remembered even before the window exists, and OnInitDialog applies them then.
void CPropertySheet::SetWizardButtons(DWORD dwFlags) {
  m_dwWizButtons = dwFlags;
  if (m_hWnd == nullptr || !IsWizard()) return;
  auto set = [&](int id, bool visible, bool enabled) {
    HWND b = ::GetDlgItem(m_hWnd, id);
    ::ShowWindow(b, visible ? SW_SHOW : SW_HIDE);
    ::EnableWindow(b, enabled);
  };
  // Either finish flag replaces Next with Finish, unless PSH_WIZARDHASFINISH keeps both. Back plus
  // Finish hides Next and enables Finish; with that sheet flag Next stays visible but disabled.
  // PSWIZB_DISABLEDFINISH shows Finish greyed.
  const bool finish = (dwFlags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
  const bool hasFinish = (m_psh.dwFlags & PSH_WIZARDHASFINISH) != 0;
  set(ID_WIZBACK, true, (dwFlags & PSWIZB_BACK) != 0);
  set(ID_WIZNEXT, hasFinish || !finish, (dwFlags & PSWIZB_NEXT) != 0);
  set(ID_WIZFINISH, hasFinish || finish, (dwFlags & PSWIZB_DISABLEDFINISH) == 0 && (hasFinish || finish));
  if (!m_strFinishText.IsEmpty()) ::SetDlgItemText(m_hWnd, ID_WIZFINISH, m_strFinishText);
  // Showing or hiding a button leaves gaps or overlaps until the row is closed up again.
  PlaceButtons();
}

void CPropertySheet::SetFinishText(LPCTSTR lpszText) {
  m_strFinishText = lpszText != nullptr ? lpszText : "";
  // Adds the finish flag to the remembered ones, so Finish appears, and it stays set until
  // SetWizardButtons is called with other flags.
  if (m_hWnd != nullptr && IsWizard()) SetWizardButtons(m_dwWizButtons | PSWIZB_FINISH);
}

// Finds the page by its window handle, so a page that sends PSM_CHANGED directly is marked just
// like one that uses SetModified. An unknown handle changes nothing.
LRESULT CPropertySheet::OnPageChanged(WPARAM wParam, LPARAM) {
  for (CPropertyPage* page : m_pages)
    if (page->m_hWnd != nullptr && page->m_hWnd == reinterpret_cast<HWND>(wParam)) page->m_bModified = TRUE;
  UpdateApplyButton();
  return 0;
}

LRESULT CPropertySheet::OnPageUnchanged(WPARAM wParam, LPARAM) {
  for (CPropertyPage* page : m_pages)
    if (page->m_hWnd != nullptr && page->m_hWnd == reinterpret_cast<HWND>(wParam)) page->m_bModified = FALSE;
  UpdateApplyButton();
  return 0;
}

// Changes the label and nothing else: the button keeps IDCANCEL, so pressing it still asks
// OnQueryCancel and resets the pages.
LRESULT CPropertySheet::OnCancelToClose(WPARAM, LPARAM) {
  ::SetDlgItemText(m_hWnd, IDCANCEL, "Close");
  return 0;
}

// Selects by the index in wParam; the page handle that the message can carry in lParam is not
// used.
LRESULT CPropertySheet::OnSetCurSel(WPARAM wParam, LPARAM) { return SetActivePage(static_cast<int>(wParam)); }

// This message carries its flags in lParam, unlike its neighbours here that use wParam.
LRESULT CPropertySheet::OnSetWizButtons(WPARAM, LPARAM lParam) {
  SetWizardButtons(static_cast<DWORD>(lParam));
  return 0;
}

LRESULT CPropertySheet::OnPressButton(WPARAM wParam, LPARAM) { return PressButton(static_cast<int>(wParam)); }

LRESULT CPropertySheet::OnGetTabControl(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(m_tab.m_hWnd); }

LRESULT CPropertySheet::OnGetCurrentPage(WPARAM, LPARAM) {
  // Checks the window first because GetActivePage would otherwise answer with the start page. The
  // result is null if the current page has no window.
  CPropertyPage* page = m_hWnd != nullptr ? GetActivePage() : nullptr;
  return reinterpret_cast<LRESULT>(page != nullptr ? page->m_hWnd : nullptr);
}
