// OLE drop targets of windows and the data objects they are handed.
#include <afxole.h>

#include <cstring>

// Links the system's drag and drop to a window through a registered IDropTarget. An incoming
// IDataObject is wrapped in m_dataObject, the screen point becomes a client point, and the
// target's virtual handlers pick an effect, which is then cut down to what the source allows. The
// default handlers pass the work on to a CView and refuse for other windows. The wrapped object
// stays attached from DragEnter until DragLeave, Drop or Revoke, so DragOver can use it without
// being given one.
IMPLEMENT_DYNAMIC(COleDropTarget, CCmdTarget)

// ---- COleDataObject ----

void COleDataObject::Attach(LPDATAOBJECT lpDataObject, BOOL bAutoRelease) {
  // Takes no reference of its own: with bAutoRelease TRUE it takes over one that the caller has
  // already counted. The object held before is let go first.
  Release();
  m_lpDataObject = lpDataObject;
  m_bAutoRelease = bAutoRelease;
}

// The caller takes over the pointer and whatever reference came with it. m_bAutoRelease is left
// alone because Release still reads it after calling this.
LPDATAOBJECT COleDataObject::Detach() {
  LPDATAOBJECT p = m_lpDataObject;
  m_lpDataObject = nullptr;
  return p;
}

void COleDataObject::Release() {
  // The member is cleared before the COM call, so anything that comes back here during
  // p->Release() finds no object and cannot release it twice.
  LPDATAOBJECT p = Detach();
  if (p != nullptr && m_bAutoRelease) p->Release();
}

// The caller owes a Release only when bAddRef is TRUE; otherwise the pointer is borrowed and good
// for as long as this object holds it.
LPDATAOBJECT COleDataObject::GetIDataObject(BOOL bAddRef) {
  if (m_lpDataObject != nullptr && bAddRef) m_lpDataObject->AddRef();
  return m_lpDataObject;
}

namespace {

// Builds the request for the query and data calls. A caller's FORMATETC is copied, not changed,
// and cfFormat replaces the format stored in it.
FORMATETC OleFormatOf(CLIPFORMAT cfFormat, LPFORMATETC given) {
  if (given != nullptr) {
    FORMATETC f = *given;
    f.cfFormat = cfFormat;
    return f;
  }
  FORMATETC f{};
  f.cfFormat = cfFormat;
  f.ptd = nullptr;
  f.dwAspect = DVASPECT_CONTENT;
  // For DVASPECT_CONTENT, -1 asks for the whole content rather than one page or piece.
  f.lindex = -1;
  // The media are bits that may be combined; the source answers with one of them and names it in
  // the returned tymed.
  f.tymed = TYMED_HGLOBAL | TYMED_ISTREAM | TYMED_ISTORAGE;
  return f;
}

}  // namespace

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc) {
  if (m_lpDataObject == nullptr) return FALSE;
  FORMATETC f = OleFormatOf(cfFormat, lpFormatEtc);
  // Compared with S_OK rather than tested with SUCCEEDED, because S_FALSE also counts as success
  // there.
  return m_lpDataObject->QueryGetData(&f) == S_OK;
}

// On TRUE the caller owns the medium and must release it with ReleaseStgMedium. The medium is
// emptied before the request, so old contents passed in are overwritten, not freed.
BOOL COleDataObject::GetData(CLIPFORMAT cfFormat, LPSTGMEDIUM lpStgMedium, LPFORMATETC lpFormatEtc) {
  if (m_lpDataObject == nullptr || lpStgMedium == nullptr) return FALSE;
  FORMATETC f = OleFormatOf(cfFormat, lpFormatEtc);
  *lpStgMedium = STGMEDIUM{};
  return SUCCEEDED(m_lpDataObject->GetData(&f, lpStgMedium));
}

namespace {

CView* OleDropViewOf(CWnd* pWnd) {
  return pWnd != nullptr && pWnd->IsKindOf(RUNTIME_CLASS(CView)) ? static_cast<CView*>(pWnd) : nullptr;
}

}  // namespace

// Returns memory that the caller must free, or null. If the source keeps ownership the bytes are
// copied, so both outcomes leave the caller with the same duty.
HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc) {
  FORMATETC f = OleFormatOf(cfFormat, lpFormatEtc);
  // Narrows the request even if the caller's FORMATETC allowed streams or storages, since only a
  // global handle can be returned.
  f.tymed = TYMED_HGLOBAL;
  STGMEDIUM medium{};
  if (!GetData(cfFormat, &medium, &f)) return nullptr;
  if (medium.tymed != TYMED_HGLOBAL || medium.hGlobal == nullptr) {
    ReleaseStgMedium(&medium);
    return nullptr;
  }
  // A null pUnkForRelease means the receiver frees the medium, so the handle itself can be passed
  // on and ReleaseStgMedium must not run on it.
  if (medium.pUnkForRelease == nullptr) return medium.hGlobal;
  // The memory belongs to the source: hand out a copy.
  HGLOBAL copy = nullptr;
  const SIZE_T size = ::GlobalSize(medium.hGlobal);
  const void* from = ::GlobalLock(medium.hGlobal);
  if (from != nullptr) {
    copy = ::GlobalAlloc(GMEM_MOVEABLE, size);
    void* to = copy ? ::GlobalLock(copy) : nullptr;
    if (to != nullptr) {
      std::memcpy(to, from, size);
      ::GlobalUnlock(copy);
    } else if (copy != nullptr) {
      ::GlobalFree(copy);
      // Without this the handle just freed would be returned.
      copy = nullptr;
    }
    ::GlobalUnlock(medium.hGlobal);
  }
  // Comes after the copy and the unlock, because it may end the life of the source's memory.
  ReleaseStgMedium(&medium);
  return copy;
}

// ---- COleDropTarget ----

// The interface the system calls: forwards to the object's overridables. Counted for the
// registration only; it lives with its COleDropTarget.
class COleDropTarget::XDropTarget final : public IDropTarget {
 public:
  explicit XDropTarget(COleDropTarget* owner) : owner_(owner) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
      *ppv = static_cast<IDropTarget*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  // Reaching zero deletes nothing; the owner's destructor does that. The test keeps the unsigned
  // count from wrapping below zero.
  STDMETHODIMP_(ULONG) Release() override { return refs_ > 0 ? --refs_ : 0; }

  STDMETHODIMP DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override {
    if (effect == nullptr) return E_INVALIDARG;
    CWnd* wnd = Window();
    if (wnd == nullptr || data == nullptr) {
      *effect = DROPEFFECT_NONE;
      return S_OK;
    }
    // Supplies the reference that Attach with TRUE will later give back. Counting first also keeps
    // the object alive if Attach drops the same one.
    data->AddRef();
    owner_->m_dataObject.Attach(data, TRUE);
    // effect carries the source's permitted effects in and the answer out, so it is read before
    // being overwritten.
    const DWORD allowed = *effect;
    owner_->m_dropEffect = Filter(owner_->OnDragEnter(wnd, &owner_->m_dataObject, keys, ClientPoint(pt)), allowed);
    *effect = owner_->m_dropEffect;
    return S_OK;
  }
  STDMETHODIMP DragOver(DWORD keys, POINTL pt, DWORD* effect) override {
    if (effect == nullptr) return E_INVALIDARG;
    CWnd* wnd = Window();
    // The system passes no data object here, so the one kept by DragEnter is needed; without it
    // the answer is no drop.
    if (wnd == nullptr || owner_->m_dataObject.GetIDataObject(FALSE) == nullptr) {
      *effect = DROPEFFECT_NONE;
      return S_OK;
    }
    const DWORD allowed = *effect;
    owner_->m_dropEffect = Filter(owner_->OnDragOver(wnd, &owner_->m_dataObject, keys, ClientPoint(pt)), allowed);
    *effect = owner_->m_dropEffect;
    return S_OK;
  }
  STDMETHODIMP DragLeave() override {
    // Even if the window is gone, the data object below must still be released.
    if (CWnd* wnd = Window()) owner_->OnDragLeave(wnd);
    owner_->m_dataObject.Release();
    owner_->m_dropEffect = DROPEFFECT_NONE;
    return S_OK;
  }
  STDMETHODIMP Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override {
    if (effect == nullptr) return E_INVALIDARG;
    CWnd* wnd = Window();
    // If this is the object already held from DragEnter, it is kept without a second reference; a
    // different one replaces it.
    if (data != nullptr && data != owner_->m_dataObject.GetIDataObject(FALSE)) {
      data->AddRef();
      owner_->m_dataObject.Attach(data, TRUE);
    }
    DWORD chosen = DROPEFFECT_NONE;
    if (wnd != nullptr && owner_->m_dataObject.GetIDataObject(FALSE) != nullptr) {
      // The window's answer for the drop point decides the effect.
      chosen = Filter(owner_->OnDragOver(wnd, &owner_->m_dataObject, keys, ClientPoint(pt)), *effect);
      // Scrolling is feedback during the drag, not a result. Move plus scroll (0x80000002) becomes
      // plain move (2) before OnDrop sees it.
      chosen &= ~DROPEFFECT_SCROLL;
      // A refused drop is reported as no effect, so a source offering a move is not told that the
      // move took place.
      if (chosen == DROPEFFECT_NONE || !owner_->OnDrop(wnd, &owner_->m_dataObject, chosen, ClientPoint(pt)))
        chosen = DROPEFFECT_NONE;
    }
    *effect = chosen;
    // The COleDataObject given to OnDrop is empty after this, so a handler that needs the data
    // later must take its own reference or copy.
    owner_->m_dataObject.Release();
    owner_->m_dropEffect = DROPEFFECT_NONE;
    return S_OK;
  }

 private:
  CWnd* Window() const { return owner_->m_hWnd != nullptr ? CWnd::FromHandle(owner_->m_hWnd) : nullptr; }
  // OLE reports the pointer in screen coordinates, while the handlers expect them relative to the
  // window's client area.
  CPoint ClientPoint(POINTL pt) const {
    POINT p{pt.x, pt.y};
    ::ScreenToClient(owner_->m_hWnd, &p);
    return CPoint(p);
  }
  // What the window chose, kept to what the source allows.
  static DWORD Filter(DROPEFFECT chosen, DWORD allowed) {
    // The scroll bit passes even if the source did not list it. With copy and link chosen (5) and
    // move and link allowed (6), link (4) remains.
    return (chosen & (allowed | DROPEFFECT_SCROLL)) & (DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK | DROPEFFECT_SCROLL);
  }

  COleDropTarget* owner_;
  ULONG refs_ = 0;
};

COleDropTarget::COleDropTarget() : m_pDropTarget(new XDropTarget(this)) {}

COleDropTarget::~COleDropTarget() {
  // Must come before the delete, as the registration still points to the interface object.
  Revoke();
  delete m_pDropTarget;
}

IDropTarget* COleDropTarget::GetDropTargetInterface() { return m_pDropTarget; }

BOOL COleDropTarget::Register(CWnd* pWnd) {
  // One object serves one window at a time: a second Register fails until Revoke has cleared
  // m_hWnd.
  if (pWnd == nullptr || !::IsWindow(pWnd->m_hWnd) || m_hWnd != nullptr) return FALSE;
  if (FAILED(::RegisterDragDrop(pWnd->m_hWnd, m_pDropTarget))) return FALSE;
  // Stored after success only, so Revoke does not touch a registration that this object did not
  // make.
  m_hWnd = pWnd->m_hWnd;
  return TRUE;
}

void COleDropTarget::Revoke() {
  if (m_hWnd == nullptr) return;
  // A window already destroyed has let its registration go.
  if (::IsWindow(m_hWnd)) ::RevokeDragDrop(m_hWnd);
  m_hWnd = nullptr;
  // A drag may still be in progress with its data object attached, so it is let go here as well.
  m_dataObject.Release();
}

// Windows that are not a CView get DROPEFFECT_NONE; a derived target can override this to accept
// drops elsewhere.
DROPEFFECT COleDropTarget::OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) {
  CView* view = OleDropViewOf(pWnd);
  return view != nullptr ? view->OnDragEnter(pDataObject, dwKeyState, point) : DROPEFFECT_NONE;
}

DROPEFFECT COleDropTarget::OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) {
  CView* view = OleDropViewOf(pWnd);
  return view != nullptr ? view->OnDragOver(pDataObject, dwKeyState, point) : DROPEFFECT_NONE;
}

void COleDropTarget::OnDragLeave(CWnd* pWnd) {
  if (CView* view = OleDropViewOf(pWnd)) view->OnDragLeave();
}

BOOL COleDropTarget::OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropEffect, CPoint point) {
  CView* view = OleDropViewOf(pWnd);
  return view != nullptr ? view->OnDrop(pDataObject, dropEffect, point) : FALSE;
}
