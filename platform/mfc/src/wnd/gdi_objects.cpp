// Device contexts, GDI objects and menus as objects, with the thread's temporary objects for
// handles that no object owns.
#include <afxwin.h>
#include <afxcmn.h>

#include <map>
#include <memory>
#include <unordered_map>
#include <utility>

#include "wnd_internal.h"

// Wraps device contexts, GDI objects, image lists and menus in C++ objects. For a handle that no
// object owns, FromHandle gives a temporary wrapper held in thread-local maps; asking again on the
// same thread finds the same one. AfxDeleteTempObjects drops these wrappers, so a pointer from
// FromHandle must not be kept past that call. Objects that do own a handle detach it as they free
// it, so that it is not freed twice.
IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CMenu, CObject)

namespace {

// Temporary objects of this thread: they own no handle and live until the next idle time.
struct GdiTempObjects {
  // Keyed by handle and kind, so one handle can have a separate wrapper for each class it is asked
  // for as.
  std::map<std::pair<HGDIOBJ, const void*>, std::unique_ptr<CGdiObject>> gdi;
  std::unordered_map<HDC, std::unique_ptr<CDC>> dcs;
  std::unordered_map<HMENU, std::unique_ptr<CMenu>> menus;
  std::unordered_map<HIMAGELIST, std::unique_ptr<CImageList>> imageLists;

  // Each wrapper lets go of its handle before the maps delete it. Otherwise a destructor such as
  // CDC's would delete a handle that belongs to someone else.
  void Clear() {
    for (auto& [k, o] : gdi) o->m_hObject = nullptr;
    for (auto& [k, d] : dcs) d->Detach();
    for (auto& [k, m] : menus) m->Detach();
    for (auto& [k, l] : imageLists) l->Detach();
    imageLists.clear();
    gdi.clear();
    dcs.clear();
    menus.clear();
  }
  ~GdiTempObjects() { Clear(); }
};
thread_local GdiTempObjects t_gdiTemps;

}  // namespace

CGdiObject* AfxFindTempGdiObject(HGDIOBJ h, const void* kind) {
  auto it = t_gdiTemps.gdi.find({h, kind});
  return it == t_gdiTemps.gdi.end() ? nullptr : it->second.get();
}

void AfxAddTempGdiObject(CGdiObject* object, const void* kind) {
  // The map takes ownership of object; a different wrapper already stored under the same handle
  // and kind is deleted.
  t_gdiTemps.gdi[{object->m_hObject, kind}].reset(object);
}

void AfxDeleteTempObjects() {
  CWnd::DeleteTempMap();
  t_gdiTemps.Clear();
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ h) { return AfxTempGdiObject<CGdiObject>(h); }

BOOL CGdiObject::DeleteObject() {
  if (m_hObject == nullptr) return FALSE;
  // Detach empties the object first, so it holds no handle afterwards even when the system call
  // fails.
  return ::DeleteObject(Detach());
}

CImageList* PASCAL CImageList::FromHandle(HIMAGELIST h) {
  if (h == nullptr) return nullptr;
  auto& slot = t_gdiTemps.imageLists[h];
  if (!slot) {
    slot = std::make_unique<CImageList>();
    slot->Attach(h);
  }
  return slot.get();
}

BOOL CBitmap::LoadBitmap(LPCTSTR lpszResourceName) {
  HBITMAP h = ::LoadBitmap(AfxGetResourceHandle(), lpszResourceName);
  // A name that the resource module lacks is tried once more among the system's own bitmaps, which
  // a null module selects.
  if (h == nullptr && AfxGetResourceHandle() != nullptr) h = ::LoadBitmap(nullptr, lpszResourceName);
  if (!Attach(h)) {
    if (h != nullptr) ::DeleteObject(h);
    return FALSE;
  }
  return TRUE;
}

int CDC::GetTextFace(CString& rString) const {
  char face[LF_FACESIZE] = {};
  const int n = ::GetTextFaceA(m_hAttribDC, LF_FACESIZE, face);
  rString = face;
  return n;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight) {
  return Attach(::CreateCompatibleBitmap(pDC ? pDC->m_hDC : nullptr, nWidth, nHeight));
}

CDC::~CDC() {
  if (m_hDC != nullptr) ::DeleteDC(Detach());
}

CDC* CDC::FromHandle(HDC hDC) {
  if (hDC == nullptr) return nullptr;
  auto& slot = t_gdiTemps.dcs[hDC];
  if (!slot) {
    slot = std::make_unique<CDC>();
    slot->Attach(hDC);
  }
  return slot.get();
}

BOOL CDC::DeleteDC() {
  if (m_hDC == nullptr) return FALSE;
  return ::DeleteDC(Detach());
}

void CDC::FillSolidRect(LPCRECT r, COLORREF c) {
  HBRUSH brush = ::CreateSolidBrush(c);
  ::FillRect(m_hDC, r, brush);
  ::DeleteObject(brush);
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd->m_hWnd) { Attach(::BeginPaint(m_hWnd, &m_ps)); }

CPaintDC::~CPaintDC() {
  ::EndPaint(m_hWnd, &m_ps);
  // Keeps the base destructor from calling DeleteDC on a handle that came from BeginPaint and was
  // given back by EndPaint.
  Detach();
}

CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) { Attach(::GetDC(m_hWnd)); }

CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }

CMenu* CMenu::FromHandle(HMENU hMenu) {
  if (hMenu == nullptr) return nullptr;
  auto& slot = t_gdiTemps.menus[hMenu];
  if (!slot) {
    slot = std::make_unique<CMenu>();
    slot->Attach(hMenu);
  }
  return slot.get();
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const {
  // This call only measures. The next one is told n + 1 because the API counts the closing null: 5
  // characters need room for 6.
  const int n = ::GetMenuString(m_hMenu, nIDItem, nullptr, 0, nFlags);
  if (n <= 0) {
    rString.Empty();
    return 0;
  }
  ::GetMenuString(m_hMenu, nIDItem, rString.GetBufferSetLength(n), n + 1, nFlags);
  rString.ReleaseBuffer();
  return rString.GetLength();
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect) {
  return ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, pWnd ? pWnd->m_hWnd : nullptr, lpRect);
}

CMemDC::CMemDC(CDC& dc, const CRect& rect) : m_dc(dc), m_rect(rect) { Init(); }

CMemDC::CMemDC(CDC& dc, CWnd* pWnd) : m_dc(dc) {
  if (pWnd != nullptr) pWnd->GetClientRect(&m_rect);
  Init();
}

void CMemDC::Init() {
  // On each early return m_bMemDC is not set, and the destructor then copies nothing.
  if (m_rect.IsRectEmpty() || m_rect.left < 0 || m_rect.top < 0) return;
  // The bitmap below is made compatible with m_dc, since a new memory DC holds a monochrome one. A
  // rectangle from (10, 20) to (110, 70) gets a bitmap of 110 by 70.
  if (!m_dcMem.CreateCompatibleDC(&m_dc)) return;
  // From the origin, so that the memory DC takes the target's coordinates as they are.
  if (!m_bmp.CreateCompatibleBitmap(&m_dc, m_rect.right, m_rect.bottom)) {
    m_dcMem.DeleteDC();
    return;
  }
  m_hOldBmp = ::SelectObject(m_dcMem.m_hDC, m_bmp.m_hObject);
  m_bMemDC = TRUE;
}

// The finished drawing reaches the target only here. The old bitmap is then selected back, because
// a bitmap still selected into a DC cannot be deleted.
CMemDC::~CMemDC() {
  if (!m_bMemDC) return;
  m_dc.BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), &m_dcMem, m_rect.left, m_rect.top, SRCCOPY);
  ::SelectObject(m_dcMem.m_hDC, m_hOldBmp);
}
