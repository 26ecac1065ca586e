// The property frame: tabs over the pages, OK/Cancel/Apply/Help, and the page site.
#include "zr_propframe.h"

#include <algorithm>
#include <iterator>
#include <new>

#include <commctrl.h>
#include <objbase.h>
#include <olectl.h>
#include <windows.h>

namespace zr::ui {

namespace {

// Matches a substring in three spellings only, so "About Chart" and "Roundabout" both count while
// "aBOUT" does not. A null title is never an About page.
bool IsAboutPageTitle(const LPOLESTR title) {
  if (!title) return false;
  std::u16string t(title);
  return t.find(u"About") != t.npos || t.find(u"about") != t.npos || t.find(u"ABOUT") != t.npos;
}

// The strings GetPageInfo hands out belong to the caller and come from the COM task allocator.
// Null members are fine to free, and the reset keeps a second call from freeing the same pointers
// again.
void FreeFramePageInfo(PROPPAGEINFO& info) {
  CoTaskMemFree(info.pszTitle);
  CoTaskMemFree(info.pszDocString);
  CoTaskMemFree(info.pszHelpFile);
  info = PROPPAGEINFO{};
}

}  // namespace

// Maps both corners from screen to the dialog's client coordinates, which is what SetWindowPos
// expects for a child window.
RECT DialogChildRect(HWND dialog, HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  POINT tl{r.left, r.top}, br{r.right, r.bottom};
  ScreenToClient(dialog, &tl);
  ScreenToClient(dialog, &br);
  return RECT{tl.x, tl.y, br.x, br.y};
}

// Grows or shrinks the tab control until its display area fits the pages, then applies the same
// change to the dialog and the buttons so that the margins stay as the template drew them. Returns
// the page rectangle in dialog client coordinates.
RECT LayoutPagesUnderTab(HWND dialog, HWND tab, SIZE area, const int* buttons, size_t count) {
  RECT tabRect = DialogChildRect(dialog, tab);
  RECT display = tabRect;
  SendMessageW(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
  // The deltas can be negative: a 190x120 display area and a 250x100 page area give dx = 60 and dy
  // = -20, so the frame gets wider and lower.
  int dx = area.cx - (display.right - display.left);
  int dy = area.cy - (display.bottom - display.top);
  // A narrow page never pulls the buttons past the frame's left margin.
  for (size_t i = 0; i < count; ++i) {
    // With the tab's left edge at 7 and a button's at 57, dx is held at -50 or more, so that
    // button stops at 7. Ids without a control are skipped.
    if (HWND b = GetDlgItem(dialog, buttons[i])) dx = std::max(dx, int(tabRect.left - DialogChildRect(dialog, b).left));
  }
  SetWindowPos(tab, nullptr, 0, 0, tabRect.right - tabRect.left + dx, tabRect.bottom - tabRect.top + dy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT frame;
  GetWindowRect(dialog, &frame);
  SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left + dx, frame.bottom - frame.top + dy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (size_t i = 0; i < count; ++i) {
    HWND b = GetDlgItem(dialog, buttons[i]);
    if (!b) continue;
    RECT r = DialogChildRect(dialog, b);
    SetWindowPos(b, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Measured again because the tab control has a new size by now.
  display = DialogChildRect(dialog, tab);
  SendMessageW(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
  return display;
}

PropertyFrame::PropertyFrame() = default;

PropertyFrame::~PropertyFrame() { ReleasePages(); }

STDMETHODIMP PropertyFrame::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPropertyPageSite)) {
    *ppv = static_cast<IPropertyPageSite*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) PropertyFrame::AddRef() { return ++refs_; }

STDMETHODIMP_(ULONG) PropertyFrame::Release() {
  // The count is kept in a local because the members are gone once the object deletes itself.
  ULONG n = --refs_;
  if (!n) delete this;
  return n;
}

STDMETHODIMP PropertyFrame::OnStatusChange(DWORD) {
  // Pages may report changes while they are being set up, before there is a dialog; hwnd_ is null
  // then and there is no button to update.
  if (hwnd_) UpdateApply();
  return S_OK;
}

STDMETHODIMP PropertyFrame::GetLocaleID(LCID* pLocaleID) {
  if (!pLocaleID) return E_POINTER;
  *pLocaleID = locale_;
  return S_OK;
}

STDMETHODIMP PropertyFrame::GetPageContainer(IUnknown** ppUnk) {
  if (ppUnk) *ppUnk = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP PropertyFrame::TranslateAccelerator(MSG*) { return E_NOTIMPL; }

void PropertyFrame::SetTitle(const char16_t* title) {
  // Before the dialog exists the title is only stored, and OnInitDialog puts it on the window.
  title_ = title ? title : u"Properties";
  if (hwnd_) SetWindowTextW(hwnd_, title_.c_str());
}

// Creates the page, gives it its site and then its objects. Each failure undoes the steps already
// taken, so a page is either in pages_ with one reference held or released completely.
HRESULT PropertyFrame::AddPage(ULONG count, IUnknown** objects, REFCLSID clsid) {
  IPropertyPage* page = nullptr;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_IPropertyPage,
                                reinterpret_cast<void**>(&page));
  if (FAILED(hr)) return hr;
  if (!page) return E_UNEXPECTED;
  hr = page->SetPageSite(this);
  if (FAILED(hr)) {
    page->Release();
    return hr;
  }
  // An exception thrown by the page is turned into a failure code, so it takes the same cleanup
  // path and does not cross the COM boundary.
  try {
    hr = page->SetObjects(count, objects);
  } catch (...) {
    hr = E_UNEXPECTED;
  }
  if (FAILED(hr)) {
    page->SetPageSite(nullptr);
    page->Release();
    return hr;
  }
  // Reserving first means the push_back below cannot throw, so the page reference cannot be lost
  // between creation and storage.
  try {
    pages_.reserve(pages_.size() + 1);
    shown_.reserve(pages_.size() + 1);
    active_.reserve(pages_.size() + 1);
  } catch (const std::bad_alloc&) {
    page->SetObjects(0, nullptr);
    page->SetPageSite(nullptr);
    page->Release();
    return E_OUTOFMEMORY;
  }
  pages_.push_back(page);
  return S_OK;
}

// Pages are deactivated while they still have their objects and site. Clearing the site matters
// because a page normally holds a reference to it: frame and page would keep each other alive, and
// the destructor would never get to run this.
void PropertyFrame::ReleasePages() {
  DeactivatePages();
  shown_.clear();
  std::vector<IPropertyPage*> pages;
  // The list is emptied before any page is called, so a call back into the frame finds no
  // half-released pages.
  pages.swap(pages_);
  for (IPropertyPage* p : pages) {
    p->SetObjects(0, nullptr);
    p->SetPageSite(nullptr);
    p->Release();
  }
}

INT_PTR PropertyFrame::DoModal(HINSTANCE module, LPCSTR templateName, HWND owner) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_TAB_CLASSES};
  // Registers the tab control's class, without which the dialog template could not create its tab
  // control.
  InitCommonControlsEx(&icc);
  AddRef();  // pages may drop the last other reference while the dialog runs
  INT_PTR r = DialogBoxParamA(module, templateName, owner, FrameProc, reinterpret_cast<LPARAM>(this));
  Release();
  return r;
}

INT_PTR PropertyFrame::DoModal(const DLGTEMPLATE* dialog, HWND owner) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_TAB_CLASSES};
  InitCommonControlsEx(&icc);
  AddRef();
  // A null template selects the built-in one. The result is the id given to EndDialog, or -1 when
  // the dialog could not be created.
  INT_PTR r = DialogBoxIndirectParamW(nullptr, dialog ? dialog : &kPropertyFrameTemplate, owner, FrameProc,
                                      reinterpret_cast<LPARAM>(this));
  Release();
  return r;
}

INT_PTR CALLBACK PropertyFrame::FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  PropertyFrame* self;
  if (msg == WM_INITDIALOG) {
    self = reinterpret_cast<PropertyFrame*>(lParam);
    // Later messages find the frame through this slot. Those sent before WM_INITDIALOG read 0
    // there and are left to default handling.
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    if (!self) return TRUE;
    self->hwnd_ = hwnd;
    return self->OnInitDialog();
  }
  self = reinterpret_cast<PropertyFrame*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (!self) return FALSE;
  switch (msg) {
    case WM_COMMAND:
      return self->OnCommand(LOWORD(wParam));
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lParam);
      if (hdr && hdr->idFrom == UINT_PTR(kTab)) self->OnTabNotify(hdr->code);
      return FALSE;
    }
    case WM_DESTROY:
      // Pages still active lose their windows with the dialog's.
      self->DeactivatePages();
      // With hwnd_ null, status changes, title changes and CurrentPage no longer touch the window;
      // clearing the slot does the same for messages that arrive after WM_DESTROY.
      self->hwnd_ = nullptr;
      SetWindowLongPtrW(hwnd, DWLP_USER, 0);
      return FALSE;
    default:
      return FALSE;
  }
}

BOOL PropertyFrame::OnInitDialog() {
  shown_.clear();
  SetWindowTextW(hwnd_, title_.c_str());
  if (placed_) SetWindowPos(hwnd_, nullptr, position_.x, position_.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  HWND tab = GetDlgItem(hwnd_, kTab);
  SendMessageW(tab, TCM_DELETEALLITEMS, 0, 0);

  // Tabs for the pages; About pages are left out among several when not wanted, unless that
  // would leave no tab at all.
  auto hidden = [&](const PROPPAGEINFO& info) {
    // A lone About page always keeps its tab. With "General" and "About" only the first is shown,
    // but with two About pages anyVisible stays false and both are.
    return pages_.size() >= 2 && !showAbout_ && IsAboutPageTitle(info.pszTitle);
  };
  bool anyVisible = false;
  // A separate first pass, since whether to hide any page depends on the titles of all of them.
  for (IPropertyPage* p : pages_) {
    PROPPAGEINFO info{};
    info.cb = sizeof info;
    if (SUCCEEDED(p->GetPageInfo(&info)) && !hidden(info)) anyVisible = true;
    FreeFramePageInfo(info);
  }
  SIZE area{kMinPageWidth, kMinPageHeight};
  for (IPropertyPage* p : pages_) {
    PROPPAGEINFO info{};
    info.cb = sizeof info;
    if (FAILED(p->GetPageInfo(&info))) continue;
    if (!anyVisible || !hidden(info)) {
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = info.pszTitle ? info.pszTitle : const_cast<LPWSTR>(u"");
      // The tab goes in at index shown_.size() just before the page is appended, so tab i always
      // stands for shown_[i]; CurrentPage relies on this.
      SendMessageW(tab, TCM_INSERTITEMW, shown_.size(), reinterpret_cast<LPARAM>(&item));
      shown_.push_back(p);
      area.cx = std::max(area.cx, info.size.cx);
      area.cy = std::max(area.cy, info.size.cy);
    }
    FreeFramePageInfo(info);
  }

  // The tab control's display area becomes the page area; the buttons move with the dialog.
  const int buttons[] = {IDOK, IDCANCEL, kApply, kHelp};
  RECT display = LayoutPagesUnderTab(hwnd_, tab, area, buttons, std::size(buttons));

  // Each page is made away from sight, hidden, then put in place.
  RECT away = display;
  away.left -= 32000;
  away.right -= 32000;
  away.top -= 32000;
  away.bottom -= 32000;
  for (IPropertyPage* p : shown_) {
    // A page that fails to activate keeps its tab but stays out of active_, so DeactivatePages
    // passes it over.
    if (FAILED(p->Activate(hwnd_, &away, TRUE))) continue;
    active_.push_back(p);
    p->Show(SW_HIDE);
    p->Move(&display);
  }

  // Keyboard navigation enters the page dialogs; the pages come first in the tab order, then the
  // buttons, then the tabs.
  for (HWND c = GetWindow(hwnd_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    WCHAR cls[16] = {};
    GetClassNameW(c, cls, 16);
    // "#32770" is the system's class name for dialogs, which picks out the page windows among the
    // frame's children.
    if (std::u16string(cls) == u"#32770")
      SetWindowLongPtrW(c, GWL_EXSTYLE, GetWindowLongPtrW(c, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
  }
  // Each control is sent to the bottom in turn, so the list order becomes the order behind the
  // pages, with the tab control last and beneath them.
  for (int id : {IDOK, IDCANCEL, kApply, kHelp, kTab}) {
    if (HWND c = GetDlgItem(hwnd_, id))
      SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }

  SendMessageW(tab, TCM_SETCURSEL, 0, 0);
  // TCM_SETCURSEL sends no selection notification, so the first page has to be shown here.
  if (IPropertyPage* p = CurrentPage()) p->Show(SW_SHOW);
  UpdateApply();
  UpdateHelp();
  SetFocus(tab);
  // FALSE tells the dialog manager to leave the focus where it was just set.
  return FALSE;
}

IPropertyPage* PropertyFrame::CurrentPage() const {
  if (!hwnd_) return nullptr;
  LRESULT i = SendMessageW(GetDlgItem(hwnd_, kTab), TCM_GETCURSEL, 0, 0);
  // No selection is reported as -1, which yields null like an index past the list.
  return i >= 0 && size_t(i) < shown_.size() ? shown_[size_t(i)] : nullptr;
}

bool PropertyFrame::AnyShownPageDirty() const {
  // Compared with S_OK exactly, because a clean page answers S_FALSE, which is a success code too.
  return std::any_of(shown_.begin(), shown_.end(), [](IPropertyPage* p) { return p->IsPageDirty() == S_OK; });
}

void PropertyFrame::ApplyDirtyPages() {
  for (IPropertyPage* p : shown_)
    if (p->IsPageDirty() == S_OK) p->Apply();  // one page's failure leaves the others to apply
}

// Swapping the list out first makes repeated calls harmless: OK and Cancel call this, and
// WM_DESTROY and ReleasePages call it again.
void PropertyFrame::DeactivatePages() {
  std::vector<IPropertyPage*> active;
  active.swap(active_);
  for (IPropertyPage* p : active) p->Deactivate();
}

void PropertyFrame::UpdateApply() {
  if (HWND b = GetDlgItem(hwnd_, kApply)) EnableWindow(b, AnyShownPageDirty());
}

void PropertyFrame::UpdateHelp() {
  bool help = false;
  if (IPropertyPage* p = CurrentPage()) {
    PROPPAGEINFO info{};
    info.cb = sizeof info;
    // The Help button is enabled only for a page that names a non-empty help file.
    if (SUCCEEDED(p->GetPageInfo(&info))) help = info.pszHelpFile && info.pszHelpFile[0];
    FreeFramePageInfo(info);
  }
  if (HWND b = GetDlgItem(hwnd_, kHelp)) EnableWindow(b, help);
}

BOOL PropertyFrame::OnCommand(int id) {
  switch (id) {
    case IDOK:
      ApplyDirtyPages();
      EndDialog(hwnd_, IDOK);
      DeactivatePages();
      return TRUE;
    case IDCANCEL:
      DeactivatePages();
      EndDialog(hwnd_, IDCANCEL);
      return TRUE;
    case kApply:
      ApplyDirtyPages();
      UpdateApply();
      return TRUE;
    case kHelp:
      if (IPropertyPage* p = CurrentPage()) p->Help(nullptr);
      return TRUE;
    default:
      return FALSE;
  }
}

void PropertyFrame::OnTabNotify(UINT code) {
  // The old tab is still selected during TCN_SELCHANGING and the new one by TCN_SELCHANGE, so the
  // same CurrentPage call finds first the page to hide, then the page to show.
  if (code == UINT(TCN_SELCHANGING)) {
    if (IPropertyPage* p = CurrentPage()) p->Show(SW_HIDE);
  } else if (code == UINT(TCN_SELCHANGE)) {
    if (IPropertyPage* p = CurrentPage()) p->Show(SW_SHOW);
    SetFocus(GetDlgItem(hwnd_, kTab));
    UpdateHelp();
  }
}

}  // namespace zr::ui

using zr::ui::PropertyFrame;

HRESULT OleCreatePropertyFrameIndirect(LPOCPFIPARAMS p) {
  if (!p || p->cbStructSize < sizeof(OCPFIPARAMS)) return E_INVALIDARG;
  if (p->cObjects && !p->lplpUnk) return E_POINTER;
  if (p->cPages && !p->lpPages) return E_POINTER;
  std::vector<CLSID> classes(p->lpPages, p->lpPages + p->cPages);
  // A page list from the caller takes precedence; the objects are asked only when it is empty.
  // Objects that are null or do not name pages are skipped.
  if (classes.empty()) {
    // The pages the objects name, each class once.
    for (ULONG i = 0; i < p->cObjects; ++i) {
      ISpecifyPropertyPages* spp = nullptr;
      if (!p->lplpUnk[i] || FAILED(p->lplpUnk[i]->QueryInterface(IID_ISpecifyPropertyPages,
                                                                   reinterpret_cast<void**>(&spp))) || !spp)
        continue;
      CAUUID ids{0, nullptr};
      if (SUCCEEDED(spp->GetPages(&ids))) {
        for (ULONG k = 0; k < ids.cElems && ids.pElems; ++k)
          if (std::find(classes.begin(), classes.end(), ids.pElems[k]) == classes.end())
            classes.push_back(ids.pElems[k]);
        CoTaskMemFree(ids.pElems);
      }
      spp->Release();
    }
  }
  auto* frame = new (std::nothrow) PropertyFrame();
  if (!frame) return E_OUTOFMEMORY;
  frame->SetTitle(p->lpszCaption);
  // A page that cannot be added is left out and the rest still appear; only when none remains does
  // the call fail.
  for (const CLSID& c : classes) frame->AddPage(p->cObjects, p->lplpUnk, c);
  HRESULT hr = S_OK;
  if (!frame->PageCount()) {
    hr = E_FAIL;
  } else {
    // The position is relative to the owner's client area: with that area at (100, 50) on screen,
    // (20, 30) becomes (120, 80). Without an owner it is taken as screen coordinates.
    POINT at{p->x, p->y};
    if (p->hWndOwner) ClientToScreen(p->hWndOwner, &at);
    frame->SetPosition(at);
    INT_PTR r = frame->DoModal(PropertyFrame::DefaultTemplate(), p->hWndOwner);
    // Closing with Cancel still counts as success; only a dialog that could not be created is an
    // error.
    if (r == -1) hr = E_FAIL;
  }
  // Must come before Release, since pages holding the site would otherwise keep the frame alive.
  frame->ReleasePages();
  frame->Release();
  return hr;
}

HRESULT OleCreatePropertyFrame(HWND hwndOwner, UINT x, UINT y, LPCOLESTR lpszCaption, ULONG cObjects,
                               LPUNKNOWN* ppUnk, ULONG cPages, CLSID* pPageClsID, LCID lcid, DWORD, LPVOID) {
  // The unsigned coordinates are cast back to int, so 0xFFFFFFFF becomes -1 and positions left of
  // or above the owner's origin work.
  OCPFIPARAMS params{sizeof(OCPFIPARAMS), hwndOwner, int(x), int(y), lpszCaption, cObjects, ppUnk,
                     cPages,             pPageClsID, lcid,   0};
  return OleCreatePropertyFrameIndirect(&params);
}
