// The control interfaces' implementations over CComControlBase: IOleObject,
// IOleInPlaceObjectWindowless, IOleInPlaceActiveObject, IViewObjectEx, IOleControl,
// IQuickActivate, IDataObject (advise only), IOleLink (stubs) and IRunnableObject. Included by
// atlctl.h.
#pragma once

namespace ATL {

// ---- IOleObject ----

template <class T>
class ATL_NO_VTABLE IOleObjectImpl : public IOleObject {
 public:
  // Switches the control to a new site, or to none when site is null. The ambient dispatch belongs
  // to the old site, so it is dropped before the new one is asked for its own. A site without
  // IDispatch is still accepted: the query's result is ignored and the ambient pointer then stays
  // empty.
  STDMETHOD(SetClientSite)(IOleClientSite* site) override {
    T* pT = static_cast<T*>(this);
    pT->m_spClientSite = site;
    pT->m_spAmbientDispatch.Release();
    // The query writes straight into the smart pointer's raw member, which takes over the
    // reference without another AddRef. That is why the Release above must come first: overwriting
    // a held pointer here would leak its reference.
    if (site) site->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&pT->m_spAmbientDispatch.p));
    return S_OK;
  }
  STDMETHOD(GetClientSite)(IOleClientSite** site) override {
    if (!site) return E_POINTER;
    *site = static_cast<T*>(this)->m_spClientSite;
    // The pointer was copied raw out of the smart pointer, so the caller's reference has to be
    // added by hand. With no site set the caller gets null and S_OK.
    if (*site) (*site)->AddRef();
    return S_OK;
  }
  STDMETHOD(SetHostNames)(LPCOLESTR, LPCOLESTR) override { return S_OK; }
  // Shuts the control down in a fixed order: leave the in-place state, let the site save, tell the
  // advise sinks, then drop them. The client site itself is kept; it goes when SetClientSite is
  // called with null or another site.
  STDMETHOD(Close)(DWORD saveOption) override {
    T* pT = static_cast<T*>(this);
    pT->InPlaceDeactivateControl();
    // Both saving modes take the same path and no prompt is shown. OLECLOSE_NOSAVE skips the block
    // and leaves the dirty flag as it is.
    if ((saveOption == OLECLOSE_SAVEIFDIRTY || saveOption == OLECLOSE_PROMPTSAVE) && pT->m_bRequiresSave) {
      if (pT->m_spClientSite) pT->m_spClientSite->SaveObject();
      pT->m_bRequiresSave = FALSE;
    }
    // OnClose has to be sent while the holder still exists. After the release, Unadvise answers
    // OLE_E_NOCONNECTION for old cookies, and a later Advise builds a new holder.
    if (pT->m_spOleAdviseHolder) {
      pT->m_spOleAdviseHolder->SendOnClose();
      pT->m_spOleAdviseHolder.Release();
    }
    // Dropping the data and view sinks gives back the references the control holds on its
    // container's objects, which could otherwise keep both sides alive in a cycle.
    pT->m_spDataAdviseHolder.Release();
    pT->m_spAdviseSink.Release();
    return S_OK;
  }
  STDMETHOD(SetMoniker)(DWORD, IMoniker*) override { return E_NOTIMPL; }
  STDMETHOD(GetMoniker)(DWORD, DWORD, IMoniker** moniker) override {
    // Out pointers are cleared even though the call fails, so a caller that releases whatever it
    // got does not touch a stray value. The other unimplemented getters with an interface or
    // string result do the same.
    if (moniker) *moniker = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(InitFromData)(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
  STDMETHOD(GetClipboardData)(DWORD, IDataObject** data) override {
    if (data) *data = nullptr;
    return E_NOTIMPL;
  }
  // Maps the container's verb to an activation state. OLEIVERB_PRIMARY is 0, the standard verbs
  // are negative, and positive numbers are left for verbs of the object's own, of which none are
  // handled here.
  STDMETHOD(DoVerb)(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND hwndParent, LPCRECT pos) override {
    T* pT = static_cast<T*>(this);
    // The site passed with the verb serves only as a fallback: one set earlier through
    // SetClientSite is not replaced. It must be in place before the switch, since activation needs
    // a site to negotiate with.
    if (site && !pT->m_spClientSite) SetClientSite(site);
    switch (verb) {
      case OLEIVERB_PRIMARY:
      case OLEIVERB_SHOW:
      case OLEIVERB_UIACTIVATE:
        // A window-only control that gets the primary verb is activated in place without going on
        // to UI activation. In the other combinations the verb is passed through unchanged.
        return pT->InPlaceActivate(pT->m_bWindowOnly && verb == OLEIVERB_PRIMARY ? OLEIVERB_INPLACEACTIVATE : verb,
                                   pos);
      case OLEIVERB_INPLACEACTIVATE:
        return pT->InPlaceActivate(OLEIVERB_INPLACEACTIVATE, pos);
      // Hiding takes away the UI-active state but does not deactivate the control in place, so the
      // window is kept and can be shown again. A control without a window has nothing to hide,
      // hence the test.
      case OLEIVERB_HIDE:
        pT->UIDeactivateControl();
        if (pT->m_hWndCD) ::ShowWindow(pT->m_hWndCD, SW_HIDE);
        return S_OK;
      case OLEIVERB_DISCARDUNDOSTATE:
        return S_OK;
      case OLEIVERB_PROPERTIES:
        return pT->DoVerbProperties(pos, hwndParent);
      case OLEIVERB_OPEN:
        return E_NOTIMPL;
      default:
        // For example, verb 7 returns OLEOBJ_S_INVALIDVERB, which is a success code saying that
        // the number was not recognised, while an unhandled negative verb returns the failure
        // E_NOTIMPL.
        return verb > 0 ? OLEOBJ_S_INVALIDVERB : E_NOTIMPL;
    }
  }
  STDMETHOD(EnumVerbs)(IEnumOLEVERB** verbs) override {
    return AtlRegEnumVerbs(static_cast<T*>(this)->ControlClsid(), verbs);
  }
  STDMETHOD(Update)() override { return S_OK; }
  STDMETHOD(IsUpToDate)() override { return S_OK; }
  STDMETHOD(GetUserClassID)(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = static_cast<T*>(this)->ControlClsid();
    return S_OK;
  }
  STDMETHOD(GetUserType)(DWORD, LPOLESTR* name) override {
    if (name) *name = nullptr;
    // OLE_S_USEREG tells the caller to look the type name up in the registry itself, which is why
    // the name is returned as null.
    return OLE_S_USEREG;
  }
  // A fixed-size control (m_bAutoSize) takes only its natural extent.
  STDMETHOD(SetExtent)(DWORD aspect, SIZEL* size) override {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!size) return E_POINTER;
    T* pT = static_cast<T*>(this);
    // With a natural size of 2540 x 1270, a request for 2540 x 1271 fails here before anything is
    // stored; an exact match goes on and succeeds.
    if (pT->m_bAutoSize && (size->cx != pT->m_sizeNatural.cx || size->cy != pT->m_sizeNatural.cy)) return E_FAIL;
    // The comparison has to be made before the new size is stored, or it would find no difference.
    // Setting the same extent twice thus neither marks the control dirty nor notifies anyone.
    bool changed = size->cx != pT->m_sizeExtent.cx || size->cy != pT->m_sizeExtent.cy;
    pT->m_sizeExtent = *size;
    // Controls with this flag let the natural size follow the extent, so GetNaturalExtent reports
    // the last size set.
    if (pT->m_bResizeNatural) pT->m_sizeNatural = *size;
    if (changed) {
      pT->SetDirty(TRUE);
      // The notifications come after the new sizes are stored, so a sink that calls back for the
      // extent gets the new one. Without the flag the control still becomes dirty but sends
      // neither notification.
      if (pT->m_bRecomposeOnResize) {
        pT->SendOnDataChange();
        pT->FireViewChange();
      }
    }
    return S_OK;
  }
  STDMETHOD(GetExtent)(DWORD aspect, SIZEL* size) override {
    if (aspect != DVASPECT_CONTENT) return E_FAIL;
    if (!size) return E_POINTER;
    *size = static_cast<T*>(this)->m_sizeExtent;
    return S_OK;
  }
  // The holder is made on the first Advise, so a control that nobody watches does not pay for one.
  // It keeps the list of sinks and hands out the cookies.
  STDMETHOD(Advise)(IAdviseSink* sink, DWORD* connection) override {
    T* pT = static_cast<T*>(this);
    if (!pT->m_spOleAdviseHolder) {
      HRESULT hr = AtlCreateOleAdviseHolder(&pT->m_spOleAdviseHolder);
      if (FAILED(hr)) return hr;
    }
    return pT->m_spOleAdviseHolder->Advise(sink, connection);
  }
  STDMETHOD(Unadvise)(DWORD connection) override {
    T* pT = static_cast<T*>(this);
    // No holder means that no Advise has succeeded since the start or since the last Close, so no
    // cookie can be valid.
    return pT->m_spOleAdviseHolder ? pT->m_spOleAdviseHolder->Unadvise(connection) : OLE_E_NOCONNECTION;
  }
  STDMETHOD(EnumAdvise)(IEnumSTATDATA** advises) override {
    if (advises) *advises = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(GetMiscStatus)(DWORD aspect, DWORD* status) override {
    if (!status) return E_POINTER;
    return AtlRegGetMiscStatus(static_cast<T*>(this)->ControlClsid(), aspect, status);
  }
  STDMETHOD(SetColorScheme)(LOGPALETTE*) override { return E_NOTIMPL; }
};

// ---- in-place object and active object ----

template <class T>
class ATL_NO_VTABLE IOleInPlaceObjectWindowlessImpl : public IOleInPlaceObjectWindowless {
 public:
  STDMETHOD(GetWindow)(HWND* hwnd) override {
    if (!hwnd) return E_POINTER;
    *hwnd = static_cast<T*>(this)->m_hWndCD;
    // A control active without a window has a null handle and reports E_FAIL; that is how a caller
    // of GetWindow learns there is no window to work with.
    return *hwnd ? S_OK : E_FAIL;
  }
  STDMETHOD(ContextSensitiveHelp)(BOOL) override { return E_NOTIMPL; }
  // Both deactivation calls forward to routines on the control class that IOleObject's Close and
  // hide verb also use, so the state changes are made in one place whichever interface the
  // container calls.
  STDMETHOD(InPlaceDeactivate)() override { return static_cast<T*>(this)->InPlaceDeactivateControl(); }
  STDMETHOD(UIDeactivate)() override { return static_cast<T*>(this)->UIDeactivateControl(); }
  STDMETHOD(SetObjectRects)(LPCRECT pos, LPCRECT clip) override {
    return static_cast<T*>(this)->SetObjectRectsControl(pos, clip);
  }
  STDMETHOD(ReactivateAndUndo)() override { return E_NOTIMPL; }
  // A windowless site's messages (mouse positions in its window's coordinates) go through the
  // control's message map: S_OK with the handler's answer when handled, S_FALSE (the site's
  // default processing) when not, or when the control is not active without a window.
  STDMETHOD(OnWindowMessage)(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    if (!result) return E_POINTER;
    *result = 0;
    T* pT = static_cast<T*>(this);
    if (!pT->m_bWndLess || !pT->m_bInPlaceActive) return S_FALSE;
    CComPtr<IUnknown> keepAlive(pT->ControlUnknown());  // a handler may make the site drop the control
    // The handler writes to a local, so the caller's result stays 0 when the message turns out to
    // be unhandled and S_FALSE is returned.
    LRESULT answer = 0;
    // The window handle is null because there is none; handlers reached this way must not rely on
    // it. The final 0 selects the message map's main section.
    if (!pT->ProcessWindowMessage(nullptr, msg, wParam, lParam, answer, 0)) return S_FALSE;
    *result = answer;
    return S_OK;
  }
  STDMETHOD(GetDropTarget)(IDropTarget** target) override {
    if (target) *target = nullptr;
    return E_NOTIMPL;
  }
};

// The frame and document talk to the active control through this interface. Its notifications are
// accepted without any work, so a control that wants keys or border space must override the method
// concerned.
template <class T>
class ATL_NO_VTABLE IOleInPlaceActiveObjectImpl : public IOleInPlaceActiveObject {
 public:
  STDMETHOD(GetWindow)(HWND* hwnd) override {
    if (!hwnd) return E_POINTER;
    *hwnd = static_cast<T*>(this)->m_hWndCD;
    return *hwnd ? S_OK : E_FAIL;
  }
  STDMETHOD(ContextSensitiveHelp)(BOOL) override { return E_NOTIMPL; }
  // S_FALSE says that the key was not used, so the container goes on to treat it as its own
  // accelerator or as an ordinary message.
  STDMETHOD(TranslateAccelerator)(LPMSG) override { return S_FALSE; }
  STDMETHOD(OnFrameWindowActivate)(BOOL) override { return S_OK; }
  STDMETHOD(OnDocWindowActivate)(BOOL) override { return S_OK; }
  STDMETHOD(ResizeBorder)(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
  STDMETHOD(EnableModeless)(BOOL) override { return S_OK; }
};

// ---- the view ----

template <class T>
class ATL_NO_VTABLE IViewObjectExImpl : public IViewObjectEx {
 public:
  // Passes the request to the control's drawing routine. The continue callback and its argument
  // are not forwarded, so the container cannot interrupt a drawing through them.
  STDMETHOD(Draw)(DWORD aspect, LONG index, void*, DVTARGETDEVICE* target, HDC targetDev, HDC hdc,
                  LPCRECTL bounds, LPCRECTL wbounds, ZR_DRAW_CONTINUE, ULONG_PTR) override {
    return static_cast<T*>(this)->DrawControl(aspect, index, target, targetDev, hdc, bounds, wbounds);
  }
  STDMETHOD(GetColorSet)(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** colors) override {
    if (colors) *colors = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(Freeze)(DWORD, LONG, void*, DWORD*) override { return E_NOTIMPL; }
  STDMETHOD(Unfreeze)(DWORD) override { return E_NOTIMPL; }
  // There is one view sink: a new one replaces the old, and null ends the connection.
  // QuickActivate stores its sink in the same member. The aspect is not kept, so GetAdvise reports
  // DVASPECT_CONTENT whatever was asked for.
  STDMETHOD(SetAdvise)(DWORD, DWORD advf, IAdviseSink* sink) override {
    T* pT = static_cast<T*>(this);
    pT->m_spAdviseSink = sink;
    pT->m_dwViewAdviseFlags = advf;
    return S_OK;
  }
  STDMETHOD(GetAdvise)(DWORD* aspects, DWORD* advf, IAdviseSink** sink) override {
    T* pT = static_cast<T*>(this);
    // Each of the three results is optional, so a caller may pass null for what it does not need.
    // The sink, if there is one, is returned with a reference the caller must release.
    if (aspects) *aspects = DVASPECT_CONTENT;
    if (advf) *advf = pT->m_dwViewAdviseFlags;
    if (sink) {
      *sink = pT->m_spAdviseSink;
      if (*sink) (*sink)->AddRef();
    }
    return S_OK;
  }
  STDMETHOD(GetExtent)(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) override {
    if (aspect != DVASPECT_CONTENT) return E_FAIL;
    if (!size) return E_POINTER;
    *size = static_cast<T*>(this)->m_sizeExtent;
    return S_OK;
  }
  STDMETHOD(GetRect)(DWORD, LPRECTL) override { return E_NOTIMPL; }
  STDMETHOD(GetViewStatus)(DWORD* status) override {
    if (!status) return E_POINTER;
    *status = T::_GetViewStatus();
    return S_OK;
  }
  STDMETHOD(QueryHitPoint)(DWORD aspect, LPCRECT bounds, POINT p, LONG, DWORD* result) override {
    if (!bounds || !result) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return E_FAIL;
    // The right and bottom edges lie outside, as usual for a RECT. With bounds (0, 0, 100, 50) the
    // point (99, 49) is a hit and (100, 10) is not. The control's whole rectangle counts, whatever
    // shape it draws.
    bool in = p.x >= bounds->left && p.x < bounds->right && p.y >= bounds->top && p.y < bounds->bottom;
    *result = in ? HITRESULT_HIT : HITRESULT_OUTSIDE;
    return S_OK;
  }
  STDMETHOD(QueryHitRect)(DWORD aspect, LPCRECT bounds, LPCRECT rect, LONG, DWORD* result) override {
    if (!bounds || !rect || !result) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return E_FAIL;
    // Two rectangles meet when they overlap on both axes. The strict comparisons leave out mere
    // contact: with bounds from 0 to 100 across, a rectangle starting at 100 is outside, and one
    // starting at 99 hits if the vertical ranges overlap too.
    bool meet = rect->left < bounds->right && bounds->left < rect->right && rect->top < bounds->bottom &&
                bounds->top < rect->bottom;
    *result = meet ? HITRESULT_HIT : HITRESULT_OUTSIDE;
    return S_OK;
  }
  STDMETHOD(GetNaturalExtent)(DWORD aspect, LONG, DVTARGETDEVICE*, HDC, DVEXTENTINFO* info, LPSIZEL size) override {
    if (!info || !size) return E_POINTER;
    // Only content sizing is answered. The integral mode, where the container proposes a size to
    // be adjusted, gets E_NOTIMPL and leaves the choice to the container.
    if (aspect != DVASPECT_CONTENT || info->dwExtentMode != DVEXTENT_CONTENT) return E_NOTIMPL;
    *size = static_cast<T*>(this)->m_sizeNatural;
    return S_OK;
  }
};

// ---- IOleControl ----

template <class T>
class ATL_NO_VTABLE IOleControlImpl : public IOleControl {
 public:
  STDMETHOD(GetControlInfo)(CONTROLINFO*) override { return E_NOTIMPL; }
  STDMETHOD(OnMnemonic)(MSG*) override { return E_NOTIMPL; }
  STDMETHOD(OnAmbientPropertyChange)(DISPID id) override {
    // The comma operator drops whatever the control's handler returns, so the container gets S_OK
    // in every case.
    return static_cast<T*>(this)->AmbientPropertyChanged(id), S_OK;
  }
  // Nested: events fire again when every freeze has been undone.
  STDMETHOD(FreezeEvents)(BOOL freeze) override {
    T* pT = static_cast<T*>(this);
    // Two TRUE calls and one FALSE leave the count at 1, still frozen. A surplus FALSE at 0 is
    // ignored; a negative count would let a later TRUE bring it to 0 and freeze nothing.
    if (freeze) ++pT->m_nFreezeEvents;
    else if (pT->m_nFreezeEvents > 0) --pT->m_nFreezeEvents;
    return S_OK;
  }
};

// ---- quick activation ----

template <class T>
class ATL_NO_VTABLE IQuickActivateImpl : public IQuickActivate {
 public:
  // Does in one call what a container otherwise does in several: set the site, connect the sinks,
  // and read the misc and view status. A sink that cannot be connected does not fail the call; its
  // cookie is simply left at 0.
  STDMETHOD(QuickActivate)(QACONTAINER* container, QACONTROL* control) override {
    if (!container || !control) return E_POINTER;
    if (container->cbSize < sizeof(QACONTAINER) || control->cbSize < sizeof(QACONTROL)) return E_INVALIDARG;
    T* pT = static_cast<T*>(this);
    // The caller's size has to survive the clearing below, which zeroes the structure so that the
    // fields not filled in here read as 0. Larger structures pass the check above, but just the
    // known part is cleared.
    ULONG cb = control->cbSize;
    *control = QACONTROL{};
    control->cbSize = cb;
    HRESULT hr = static_cast<IOleObject*>(pT)->SetClientSite(container->pClientSite);
    if (FAILED(hr)) return hr;
    // Unlike SetAdvise, a null sink here leaves an earlier one connected, and the advise flags are
    // not changed.
    if (container->pAdviseSink) pT->m_spAdviseSink = container->pAdviseSink;
    CComPtr<IConnectionPointContainer> cpc;
    // The result is judged by the pointer: a control without connection points leaves it null, and
    // both connection steps below are skipped.
    pT->ControlQueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc));
    if (cpc && container->pPropertyNotifySink) {
      CComPtr<IConnectionPoint> cp;
      if (SUCCEEDED(cpc->FindConnectionPoint(IID_IPropertyNotifySink, &cp)))
        cp->Advise(container->pPropertyNotifySink, &control->dwPropNotifyCookie);
    }
    if (cpc && container->pUnkEventSink) {
      // The container does not say which event interface its sink implements, so the control's
      // class information is asked for the default source dispinterface, and the sink is connected
      // to the connection point of that interface.
      IID events = GUID_NULL;
      CComPtr<IProvideClassInfo2> pci;
      pT->ControlQueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&pci));
      CComPtr<IConnectionPoint> cp;
      if (pci && SUCCEEDED(pci->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events)) &&
          SUCCEEDED(cpc->FindConnectionPoint(events, &cp)))
        cp->Advise(container->pUnkEventSink, &control->dwEventCookie);
    }
    AtlRegGetMiscStatus(pT->ControlClsid(), DVASPECT_CONTENT, &control->dwMiscStatus);
    control->dwViewStatus = T::_GetViewStatus();
    return S_OK;
  }
  STDMETHOD(SetContentExtent)(LPSIZEL size) override {
    // Going through SetExtent gives this call the same null check, fixed-size rule, dirty mark and
    // notifications as an ordinary resize.
    return static_cast<IOleObject*>(static_cast<T*>(this))->SetExtent(DVASPECT_CONTENT, size);
  }
  STDMETHOD(GetContentExtent)(LPSIZEL size) override {
    if (!size) return E_POINTER;
    *size = static_cast<T*>(this)->m_sizeExtent;
    return S_OK;
  }
};

// ---- data object: advise only (the control renders no clipboard formats) ----

template <class T>
class ATL_NO_VTABLE IDataObjectImpl : public IDataObject {
 public:
  STDMETHOD(GetData)(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
  STDMETHOD(GetDataHere)(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  STDMETHOD(QueryGetData)(FORMATETC*) override { return DV_E_FORMATETC; }
  STDMETHOD(GetCanonicalFormatEtc)(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  STDMETHOD(SetData)(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  STDMETHOD(EnumFormatEtc)(DWORD, IEnumFORMATETC** formats) override {
    if (formats) *formats = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(DAdvise)(FORMATETC* format, DWORD advf, IAdviseSink* sink, DWORD* connection) override {
    T* pT = static_cast<T*>(this);
    if (!pT->m_spDataAdviseHolder) {
      HRESULT hr = AtlCreateDataAdviseHolder(&pT->m_spDataAdviseHolder);
      if (FAILED(hr)) return hr;
    }
    // The holder is given this object as the data source, since it may ask the source for data
    // when it notifies a sink. GetData here refuses all formats, so sinks should expect the notice
    // rather than contents.
    return pT->m_spDataAdviseHolder->Advise(this, format, advf, sink, connection);
  }
  STDMETHOD(DUnadvise)(DWORD connection) override {
    T* pT = static_cast<T*>(this);
    return pT->m_spDataAdviseHolder ? pT->m_spDataAdviseHolder->Unadvise(connection) : OLE_E_NOCONNECTION;
  }
  STDMETHOD(EnumDAdvise)(IEnumSTATDATA** advises) override {
    if (advises) *advises = nullptr;
    return E_NOTIMPL;
  }
};

// ---- links and running objects ----

// A control is never a link: every member is a stub.
template <class T>
class ATL_NO_VTABLE IOleLinkImpl : public IOleLink {
 public:
  STDMETHOD(SetUpdateOptions)(DWORD) override { return E_NOTIMPL; }
  STDMETHOD(GetUpdateOptions)(DWORD*) override { return E_NOTIMPL; }
  STDMETHOD(SetSourceMoniker)(IMoniker*, REFCLSID) override { return E_NOTIMPL; }
  STDMETHOD(GetSourceMoniker)(IMoniker** moniker) override {
    if (moniker) *moniker = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(SetSourceDisplayName)(LPCOLESTR) override { return E_NOTIMPL; }
  STDMETHOD(GetSourceDisplayName)(LPOLESTR* name) override {
    if (name) *name = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(BindToSource)(DWORD, IBindCtx*) override { return E_NOTIMPL; }
  // The calls that bind if running, unbind or update report success because there is no source to
  // reach; those that would need to name or open one fail.
  STDMETHOD(BindIfRunning)() override { return S_OK; }
  STDMETHOD(GetBoundSource)(IUnknown** source) override {
    if (source) *source = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(UnbindSource)() override { return S_OK; }
  STDMETHOD(Update)(IBindCtx*) override { return S_OK; }
};

// An in-process control is always running.
template <class T>
class ATL_NO_VTABLE IRunnableObjectImpl : public IRunnableObject {
 public:
  STDMETHOD(GetRunningClass)(LPCLSID clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = GUID_NULL;
    return E_UNEXPECTED;
  }
  STDMETHOD(Run)(IBindCtx*) override { return S_OK; }
  STDMETHOD_(BOOL, IsRunning)() override { return TRUE; }
  // Locking changes nothing, so it does not keep the control alive: its lifetime rests on its
  // reference count alone.
  STDMETHOD(LockRunning)(BOOL, BOOL) override { return S_OK; }
  STDMETHOD(SetContainedObject)(BOOL) override { return S_OK; }
};

}  // namespace ATL
