// CBasePropertyPage.
#include <cstring>

#include <streams.h>
#include <streams/cprop.h>

#include "win32/module.h"

namespace {

// The page's dialog template as a child of the frame (no caption, frame or popup style).
bool PageTemplateOf(HINSTANCE module, int dialogId, DLGTEMPLATE* out) {
  HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(dialogId), MAKEINTRESOURCEW(5));
  if (!res) return false;
  auto* t = static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(module, res)));
  if (!t) return false;
  *out = *t;
  // WS_POPUP and WS_CHILD exclude each other, so the popup bit goes before the child bit is set.
  // Without WS_VISIBLE the page stays hidden until Show.
  out->style &= ~DWORD(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_VISIBLE);
  out->style |= WS_CHILD | DS_CONTROL;
  out->dwExtendedStyle &= ~DWORD(WS_EX_DLGMODALFRAME);
  return true;
}

INT_PTR CALLBACK PageSizingProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

}  // namespace

CBasePropertyPage::CBasePropertyPage(const TCHAR* pName, LPUNKNOWN pUnk, int DialogId, int TitleId)
    : CUnknown(pName, pUnk), m_TitleId(TitleId), m_DialogId(DialogId) {}

CBasePropertyPage::~CBasePropertyPage() {
  // The window may already be gone, destroyed along with its parent, hence the IsWindow test.
  if (m_hwnd && IsWindow(m_hwnd)) DestroyWindow(m_hwnd);
  if (m_pPageSite) m_pPageSite->Release();
}

HINSTANCE CBasePropertyPage::ResourceModule() const {
  if (m_hResources) return m_hResources;
  // The derived page's table of virtual functions lives in the module that defines the page.
  const void* vtable = *reinterpret_cast<const void* const*>(static_cast<const IPropertyPage*>(this));
  return win32::ModuleFromAddress(vtable);
}

STDMETHODIMP CBasePropertyPage::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (IsEqualIID(riid, IID_IPropertyPage)) return GetInterface(static_cast<IPropertyPage*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// Routes window messages to the page object. The pointer travels in the creation parameter,
// arrives with WM_INITDIALOG and is kept in DWLP_USER for the messages that follow.
INT_PTR CALLBACK CBasePropertyPage::DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  CBasePropertyPage* page;
  if (uMsg == WM_INITDIALOG) {
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    page = reinterpret_cast<CBasePropertyPage*>(lParam);
    if (!page) return TRUE;
    // Set here as well as in Activate, because this message arrives while the dialog is still
    // being created and OnReceiveMessage may need the handle already.
    page->m_Dlg = hwnd;
  } else {
    page = reinterpret_cast<CBasePropertyPage*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    // Messages such as WM_SETFONT come before WM_INITDIALOG, when no page is stored yet; they get
    // the default handling.
    if (!page) return FALSE;
  }
  return page->OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}

HWND CBasePropertyPage::CreatePageWindow(HWND hwndParent) {
  DLGTEMPLATE t;
  HINSTANCE module = ResourceModule();
  if (!m_DialogId || !PageTemplateOf(module, m_DialogId, &t)) return nullptr;
  return CreateDialogIndirectParamW(module, &t, hwndParent, DialogProc, reinterpret_cast<LPARAM>(this));
}

// The site can be set only when there is none and cleared only when there is one, so a change of
// site needs a call with null in between.
STDMETHODIMP CBasePropertyPage::SetPageSite(LPPROPERTYPAGESITE pPageSite) {
  if (pPageSite) {
    if (m_pPageSite) return E_UNEXPECTED;
    m_pPageSite = pPageSite;
    m_pPageSite->AddRef();
  } else {
    if (!m_pPageSite) return E_UNEXPECTED;
    m_pPageSite->Release();
    m_pPageSite = nullptr;
  }
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::Activate(HWND hwndParent, LPCRECT prect, BOOL) {
  CheckPointer(prect, E_POINTER);
  if (m_hwnd) return E_UNEXPECTED;
  HWND hwnd = CreatePageWindow(hwndParent);
  if (!hwnd) return E_OUTOFMEMORY;
  // The handle is stored before OnActivate so that the derived page can reach its controls there.
  // Position and visibility follow only once it succeeds, so a failing page never appears.
  m_hwnd = m_Dlg = hwnd;
  HRESULT hr = OnActivate();
  if (FAILED(hr)) {
    DestroyWindow(m_hwnd);
    m_hwnd = m_Dlg = nullptr;
    return hr;
  }
  Move(prect);
  return Show(SW_SHOWNORMAL);
}

STDMETHODIMP CBasePropertyPage::Deactivate() {
  if (!m_hwnd) return E_UNEXPECTED;
  HRESULT hr = OnDeactivate();
  // A page that refuses to deactivate keeps its window and stays active.
  if (FAILED(hr)) return hr;
  if (IsWindow(m_hwnd)) DestroyWindow(m_hwnd);
  m_hwnd = m_Dlg = nullptr;
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::GetPageInfo(LPPROPPAGEINFO pPageInfo) {
  CheckPointer(pPageInfo, E_POINTER);
  HINSTANCE module = ResourceModule();
  std::u16string title = m_Title;
  // A title held in m_Title wins over the string resource; if neither gives text, the title is
  // empty.
  if (title.empty() && m_TitleId) {
    WCHAR text[256] = {};
    if (LoadStringW(module, UINT(m_TitleId), text, 256) > 0) title = text;
  }
  SIZE size = m_Size;
  DLGTEMPLATE t;
  if ((size.cx == 0 || size.cy == 0) && m_DialogId && PageTemplateOf(module, m_DialogId, &t)) {
    // The template's size in pixels of its own font: made once, hidden, without the page's handling.
    t.style &= ~DWORD(WS_CHILD | DS_CONTROL);
    t.style |= WS_POPUP;
    HWND probe = CreateDialogIndirectParamW(module, &t, nullptr, PageSizingProc, 0);
    if (probe) {
      RECT rc;
      GetClientRect(probe, &rc);
      size = SIZE{rc.right - rc.left, rc.bottom - rc.top};
      DestroyWindow(probe);
    }
  }
  // The title is returned in COM task memory, which the caller frees. The extra element holds the
  // terminator: a title of 5 characters takes 6 elements, and an empty one still takes 1.
  LPOLESTR copy = static_cast<LPOLESTR>(CoTaskMemAlloc((title.size() + 1) * sizeof(OLECHAR)));
  if (!copy) return E_OUTOFMEMORY;
  std::memcpy(copy, title.c_str(), (title.size() + 1) * sizeof(OLECHAR));
  pPageInfo->cb = sizeof(PROPPAGEINFO);
  pPageInfo->pszTitle = copy;
  pPageInfo->size = size;
  pPageInfo->pszDocString = nullptr;
  pPageInfo->pszHelpFile = nullptr;
  pPageInfo->dwHelpContext = 0;
  return S_OK;
}

// One object connects the page and zero disconnects it; a larger selection is refused, since
// OnConnect takes a single object.
STDMETHODIMP CBasePropertyPage::SetObjects(ULONG cObjects, LPUNKNOWN* ppUnk) {
  if (cObjects == 1) {
    if (!ppUnk || !*ppUnk) return E_POINTER;
    m_bObjectSet = TRUE;
    return OnConnect(*ppUnk);
  }
  if (cObjects == 0) {
    m_bObjectSet = FALSE;
    return OnDisconnect();
  }
  return E_UNEXPECTED;
}

STDMETHODIMP CBasePropertyPage::Show(UINT nCmdShow) {
  if (!m_hwnd) return E_UNEXPECTED;
  if (nCmdShow != SW_SHOW && nCmdShow != SW_SHOWNORMAL && nCmdShow != SW_HIDE) return E_INVALIDARG;
  ShowWindow(m_hwnd, int(nCmdShow));
  InvalidateRect(m_hwnd, nullptr, TRUE);
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::Move(LPCRECT prect) {
  CheckPointer(prect, E_POINTER);
  if (!m_hwnd) return E_UNEXPECTED;
  MoveWindow(m_hwnd, prect->left, prect->top, prect->right - prect->left, prect->bottom - prect->top, TRUE);
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::Apply() {
  if (!m_bObjectSet || !m_pPageSite) return E_UNEXPECTED;
  if (!m_bDirty) return S_OK;
  HRESULT hr = OnApplyChanges();
  // After a failure the page stays dirty, so a later Apply tries again instead of returning early.
  if (SUCCEEDED(hr)) m_bDirty = FALSE;
  return hr;
}

void CBasePropertyPage::SetDirty() {
  m_bDirty = TRUE;
  // Tells the frame that there are changes to apply. Without a site only the flag is kept, and
  // Apply refuses to run until one is set.
  if (m_pPageSite) m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
}
