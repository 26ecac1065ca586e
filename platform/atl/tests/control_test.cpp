// The control base: a small control activated in place in a window of a test container (or
// without one in a windowless site), driven by messages and IDispatch, drawn into its window, the
// container and a memory DC, saved and loaded.
#include <windows.h>

#include <atlbase.h>
#include <atlcom.h>
#include <atlctl.h>
#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "zr_test.h"
#include "zr_ui.h"

// Tests an ATL control base through a small control, CTestCtrl, hosted by fakes. The AtlControl
// fixture makes a container window, a TestSite and a control for each test; Activate hands the
// site to the control and runs a verb, after which tests send messages or call COM interfaces and
// compare pixels, properties and the calls the site recorded. Dispatch calls reach the control
// through TableTypeInfo, which serves type information from static tables. Globals let the
// container paint a windowless control or run a callback inside a modal loop. A separate test
// drives plain windows with message maps.
#define EXPECT_HRESULT_SUCCEEDED(x) EXPECT_TRUE(SUCCEEDED(x))
// Only success or failure of the HRESULT is tested, so S_FALSE passes as success. Tests that care
// about the difference compare with S_OK or S_FALSE directly.
#define ASSERT_HRESULT_SUCCEEDED(x) ASSERT_TRUE(SUCCEEDED(x))
#define EXPECT_HRESULT_FAILED(x) EXPECT_TRUE(FAILED(x))

namespace {

namespace ti = zr::typeinfo;

// ---- the test control ----

ZR_INTERFACE(ITestCtrl, "5C1F7A20-3B7E-4E8B-9A51-6D2C0E4B1A01") : public IDispatch {
  STDMETHOD(get_Color)(LONG * value) PURE;
  STDMETHOD(put_Color)(LONG value) PURE;
  STDMETHOD(get_Caption)(BSTR * value) PURE;
  STDMETHOD(put_Caption)(BSTR value) PURE;
  STDMETHOD(get_Clicks)(LONG * value) PURE;
  STDMETHOD(put_BackColor)(OLE_COLOR color) PURE;
  STDMETHOD(get_BackColor)(OLE_COLOR * color) PURE;
  STDMETHOD(put_Enabled)(VARIANT_BOOL enabled) PURE;
  STDMETHOD(get_Enabled)(VARIANT_BOOL * enabled) PURE;
  STDMETHOD(get_Window)(LONG_PTR * hwnd) PURE;
  STDMETHOD(put_MouseIcon)(IPictureDisp * picture) PURE;
  STDMETHOD(putref_MouseIcon)(IPictureDisp * picture) PURE;
  STDMETHOD(get_MouseIcon)(IPictureDisp * *picture) PURE;
};

// {5C1F7A20-3B7E-4E8B-9A51-6D2C0E4B1A02}
DEFINE_GUID(DIID__ITestCtrlEvents, 0x5C1F7A20, 0x3B7E, 0x4E8B, 0x9A, 0x51, 0x6D, 0x2C, 0x0E, 0x4B, 0x1A, 0x02);
// {5C1F7A20-3B7E-4E8B-9A51-6D2C0E4B1A03}
DEFINE_GUID(CLSID_TestCtrl, 0x5C1F7A20, 0x3B7E, 0x4E8B, 0x9A, 0x51, 0x6D, 0x2C, 0x0E, 0x4B, 0x1A, 0x03);
// {5C1F7A20-3B7E-4E8B-9A51-6D2C0E4B1A04}
DEFINE_GUID(LIBID_TestCtrlLib, 0x5C1F7A20, 0x3B7E, 0x4E8B, 0x9A, 0x51, 0x6D, 0x2C, 0x0E, 0x4B, 0x1A, 0x04);

// One DISPID serves the get and the put of a property. Ids 1 to 3 are the control's own, and the
// property map and the tests use the numbers directly; the others are the standard stock ids. The
// ids here and in the property map must agree, or a save or load would go through the wrong
// accessor.
const ti::TypeDesc kITestCtrl = ti::Dual<ITestCtrl>(u"ITestCtrl")
                                    .PropGet<&ITestCtrl::get_Color>(1, u"Color")
                                    .PropPut<&ITestCtrl::put_Color>(1, u"Color", {u"value"})
                                    .PropGet<&ITestCtrl::get_Caption>(2, u"Caption")
                                    .PropPut<&ITestCtrl::put_Caption>(2, u"Caption", {u"value"})
                                    .PropGet<&ITestCtrl::get_Clicks>(3, u"Clicks")
                                    .PropPut<&ITestCtrl::put_BackColor>(DISPID_BACKCOLOR, u"BackColor", {u"c"})
                                    .PropGet<&ITestCtrl::get_BackColor>(DISPID_BACKCOLOR, u"BackColor")
                                    .PropPut<&ITestCtrl::put_Enabled>(DISPID_ENABLED, u"Enabled", {u"b"})
                                    .PropGet<&ITestCtrl::get_Enabled>(DISPID_ENABLED, u"Enabled")
                                    .PropGet<&ITestCtrl::get_Window>(DISPID_HWND, u"Window")
                                    .PropPut<&ITestCtrl::put_MouseIcon>(DISPID_MOUSEICON, u"MouseIcon", {u"p"})
                                    .PropPutRef<&ITestCtrl::putref_MouseIcon>(DISPID_MOUSEICON, u"MouseIcon", {u"p"})
                                    .PropGet<&ITestCtrl::get_MouseIcon>(DISPID_MOUSEICON, u"MouseIcon");
const ti::TypeDesc kEvents =
    ti::DispInterface(u"_ITestCtrlEvents", DIID__ITestCtrlEvents).DispMethod<void(LONG)>(1, u"Clicked", {u"count"});
// Marks ITestCtrl as the default incoming interface and, by FSOURCE, the events interface as the
// default outgoing one.
const ti::TypeDesc kClass = ti::CoClass(u"TestCtrl", CLSID_TestCtrl)
                                .Implements(__uuidof(ITestCtrl), IMPLTYPEFLAG_FDEFAULT)
                                .Implements(DIID__ITestCtrlEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
// Holds only pointers to the tables, which therefore need static lifetime. The id and major
// version match the template arguments given to CStockPropImpl and IProvideClassInfo2Impl below.
const ti::LibraryDesc kLibrary = [] {
  ti::LibraryDesc l;
  l.libid = LIBID_TestCtrlLib;
  l.major = 1;
  l.name = u"TestCtrlLib";
  l.types = {&kITestCtrl, &kEvents, &kClass};
  return l;
}();

// Type information straight from the tables above (the test program is no COM module).
class TableTypeInfo {
 public:
  // Nothing in this class sets these members: they come from the templates that use it as their
  // type information holder. GetTI depends on m_pguid to choose the description.
  const GUID* m_pguid;
  const GUID* m_plibid;
  WORD m_wMajor, m_wMinor;
  // Creates the type library on the first call and keeps it for the rest of the run, shared by the
  // holders of this class. If it could not be built, lib stays null and the call gives E_FAIL.
  HRESULT GetTI(ITypeInfo** pp) {
    static ITypeLib* lib = [] {
      ITypeLib* l = nullptr;
      zr::typeinfo::CreateTypeLib(&kLibrary, &l);
      return l;
    }();
    if (!pp) return E_POINTER;
    return lib ? lib->GetTypeInfoOfGuid(*m_pguid, pp) : E_FAIL;
  }
  HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** pp) { return index ? DISP_E_BADINDEX : GetTI(pp); }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT n, LCID, DISPID* ids) {
    CComPtr<ITypeInfo> info;
    HRESULT hr = GetTI(&info);
    return FAILED(hr) ? hr : info->GetIDsOfNames(names, n, ids);
  }
  // Passes the call to the type information, which looks up id in the tables and calls the
  // matching accessor on self.
  HRESULT Invoke(IDispatch* self, DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* dp, VARIANT* result,
                 EXCEPINFO* excep, UINT* argErr) {
    CComPtr<ITypeInfo> info;
    HRESULT hr = GetTI(&info);
    return FAILED(hr) ? hr : info->Invoke(self, id, flags, dp, result, excep, argErr);
  }
};

template <class T>
class CProxy_ITestCtrlEvents : public IConnectionPointImpl<T, &DIID__ITestCtrlEvents> {
 public:
  // Sends event id 1 with one LONG to the connected sinks; TestSite::Invoke files it as the pair
  // {1, n}.
  void Fire_Clicked(LONG n) { this->FireDispatch(1, n); }
};

// The control under test: the ATL bases supply the COM interfaces, while this class adds drawing,
// message handlers and the properties Color, Caption and Clicks. BackColor, Enabled, Window and
// MouseIcon have no code here: CStockPropImpl implements them, the settable ones over
// m_clrBackColor, m_bEnabled and m_pMouseIcon, so those member names must stay.
class ATL_NO_VTABLE CTestCtrl
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CStockPropImpl<CTestCtrl, ITestCtrl, &__uuidof(ITestCtrl), &LIBID_TestCtrlLib, 1, 0, TableTypeInfo>,
      public CComControl<CTestCtrl>,
      public IPersistStreamInitImpl<CTestCtrl>,
      public IOleControlImpl<CTestCtrl>,
      public IOleObjectImpl<CTestCtrl>,
      public IOleInPlaceActiveObjectImpl<CTestCtrl>,
      public IViewObjectExImpl<CTestCtrl>,
      public IOleInPlaceObjectWindowlessImpl<CTestCtrl>,
      public IConnectionPointContainerImpl<CTestCtrl>,
      public IPersistStorageImpl<CTestCtrl>,
      public ISpecifyPropertyPagesImpl<CTestCtrl>,
      public IQuickActivateImpl<CTestCtrl>,
      public IDataObjectImpl<CTestCtrl>,
      public IProvideClassInfo2Impl<&CLSID_TestCtrl, &DIID__ITestCtrlEvents, &LIBID_TestCtrlLib, 1, 0,
                                    TableTypeInfo>,
      public IPropertyNotifySinkCP<CTestCtrl>,
      public CComCoClass<CTestCtrl, &CLSID_TestCtrl>,
      public IPersistPropertyBagImpl<CTestCtrl>,
      public CProxy_ITestCtrlEvents<CTestCtrl>,
      public IOleLinkImpl<CTestCtrl>,
      public IRunnableObjectImpl<CTestCtrl> {
 public:
  // The size starts at 64 x 48 pixels, the size of TestSite::pos, but is kept in HIMETRIC, so the
  // numbers depend on the screen's resolution: 1693 x 1270 at 96 dpi. The natural size gets the
  // same value, which is what SetExtent accepts once m_bAutoSize is set.
  CTestCtrl() {
    SIZEL pixels{64, 48};
    AtlPixelToHiMetric(&pixels, &m_sizeExtent);
    m_sizeNatural = m_sizeExtent;
  }
  DECLARE_NO_REGISTRY()
  DECLARE_WND_CLASS(u"ZrTestCtrl")

  BEGIN_COM_MAP(CTestCtrl)
  COM_INTERFACE_ENTRY(ITestCtrl)
  COM_INTERFACE_ENTRY2(IDispatch, ITestCtrl)
  COM_INTERFACE_ENTRY(IViewObjectEx)
  COM_INTERFACE_ENTRY2(IViewObject2, IViewObjectEx)
  COM_INTERFACE_ENTRY2(IViewObject, IViewObjectEx)
  COM_INTERFACE_ENTRY(IOleInPlaceObjectWindowless)
  COM_INTERFACE_ENTRY2(IOleInPlaceObject, IOleInPlaceObjectWindowless)
  COM_INTERFACE_ENTRY2(IOleWindow, IOleInPlaceObjectWindowless)
  COM_INTERFACE_ENTRY(IOleInPlaceActiveObject)
  COM_INTERFACE_ENTRY(IOleControl)
  COM_INTERFACE_ENTRY(IOleObject)
  COM_INTERFACE_ENTRY(IPersistStreamInit)
  COM_INTERFACE_ENTRY2(IPersist, IPersistStreamInit)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  COM_INTERFACE_ENTRY(ISpecifyPropertyPages)
  COM_INTERFACE_ENTRY(IQuickActivate)
  COM_INTERFACE_ENTRY(IPersistStorage)
  COM_INTERFACE_ENTRY(IDataObject)
  COM_INTERFACE_ENTRY(IProvideClassInfo)
  COM_INTERFACE_ENTRY(IProvideClassInfo2)
  COM_INTERFACE_ENTRY(IPersistPropertyBag)
  COM_INTERFACE_ENTRY(IOleLink)
  COM_INTERFACE_ENTRY(IRunnableObject)
  END_COM_MAP()

  BEGIN_PROP_MAP(CTestCtrl)
  PROP_DATA_ENTRY("_cx", m_sizeExtent.cx, VT_UI4)
  PROP_DATA_ENTRY("_cy", m_sizeExtent.cy, VT_UI4)
  PROP_ENTRY_TYPE("Color", 1, CLSID_StockColorPage, VT_I4)
  PROP_ENTRY_TYPE("Caption", 2, CLSID_NULL, VT_BSTR)
  END_PROP_MAP()

  BEGIN_CONNECTION_POINT_MAP(CTestCtrl)
  CONNECTION_POINT_ENTRY(IID_IPropertyNotifySink)
  CONNECTION_POINT_ENTRY(DIID__ITestCtrlEvents)
  END_CONNECTION_POINT_MAP()

  BEGIN_MSG_MAP(CTestCtrl)
  MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
  MESSAGE_HANDLER(WM_MOUSEMOVE, OnInput)
  MESSAGE_HANDLER(WM_KEYDOWN, OnInput)
  MESSAGE_HANDLER(WM_CHAR, OnInput)
  MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
  MESSAGE_HANDLER(WM_RBUTTONDOWN, OnCapture)
  MESSAGE_HANDLER(WM_RBUTTONUP, OnCapture)
  MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnDrawAtOnce)
  CHAIN_MSG_MAP(CComControl<CTestCtrl>)
  DEFAULT_REFLECTION_HANDLER()
  END_MSG_MAP()

  LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&) {
    // The count goes up even while events are frozen; only the event is left out, and it is not
    // sent later.
    ++m_clicks;
    if (m_nFreezeEvents == 0) Fire_Clicked(m_clicks);
    return 0;
  }

  // Writes message, wParam and the two signed halves of lParam, so WM_MOUSEMOVE with shift at
  // 40,30 becomes "512 4 40,30". The windowless test compares with this text, so the format must
  // not change alone.
  LRESULT OnInput(UINT m, WPARAM w, LPARAM l, BOOL&) {
    seen.push_back(std::to_string(m) + " " + std::to_string(w) + " " + std::to_string(GET_X_LPARAM(l)) + "," +
                   std::to_string(GET_Y_LPARAM(l)));
    return 0;
  }
  LRESULT OnSetCursor(UINT, WPARAM, LPARAM, BOOL&) { return TRUE; }  // the control's cursor is set
  // One handler serves both messages: the right button going down takes the capture, and going up
  // gives it back.
  LRESULT OnCapture(UINT m, WPARAM, LPARAM, BOOL&) {
    SetControlCapture(m == WM_RBUTTONDOWN);
    return 0;
  }
  // Draws a green bar over its top at once, through a DC of the window or of the site.
  LRESULT OnDrawAtOnce(UINT, WPARAM, LPARAM, BOOL&) {
    HDC dc = nullptr;
    if (GetControlDC(nullptr, 0, &dc) != S_OK) return 1;
    RECT bar{0, 0, m_rcPos.right - m_rcPos.left, 4};
    // Without a window the DC belongs to the container, so the control's origin is m_rcPos and not
    // 0,0: at 10,12 the bar covers 10,12 to 74,16.
    if (m_bWndLess) ::OffsetRect(&bar, m_rcPos.left, m_rcPos.top);
    HBRUSH green = ::CreateSolidBrush(RGB(0, 200, 0));
    ::FillRect(dc, &bar, green);
    ::DeleteObject(green);
    ReleaseControlDC(dc);
    return 0;
  }

  // The colour over the bounds, a black 8 x 8 square in the top-left corner.
  HRESULT OnDraw(ATL_DRAWINFO& di) override {
    // The bounds need not start at 0,0: a windowless control or a memory DC gets them at its
    // position, so everything is placed relative to b.left and b.top.
    const RECTL& b = *di.prcBounds;
    RECT r{b.left, b.top, b.right, b.bottom};
    HBRUSH fill = ::CreateSolidBrush(COLORREF(m_color));
    ::FillRect(di.hdcDraw, &r, fill);
    ::DeleteObject(fill);
    RECT corner{b.left, b.top, b.left + 8, b.top + 8};
    ::FillRect(di.hdcDraw, &corner, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    ::SetBkColor(di.hdcDraw, RGB(1, 2, 3));  // a state change the container must not see
    ++m_draws;
    return S_OK;
  }

  STDMETHODIMP get_Color(LONG* value) override {
    if (!value) return E_POINTER;
    *value = m_color;
    return S_OK;
  }
  // The change protocol: ask, change, mark dirty, tell, redraw.
  STDMETHODIMP put_Color(LONG value) override {
    // Nothing may change before this question: on a refusal the colour, the dirty flag and the
    // sinks stay untouched, and the caller sees S_FALSE, which is still a success code.
    if (FireOnRequestEdit(1) == S_FALSE) return S_FALSE;
    m_color = value;
    SetDirty(TRUE);
    // The value is stored before the notices go out, so a sink that reads the property back gets
    // the new colour.
    FireOnChanged(1);
    // How the redraw is asked for depends on the control's state, and the tests check three cases:
    // a window is repainted, a windowless site gets InvalidateRect, and an inactive control tells
    // the view's advise sink.
    FireViewChange();
    SendOnDataChange();
    return S_OK;
  }
  STDMETHODIMP get_Caption(BSTR* value) override { return m_caption.CopyTo(value); }
  // Unlike Color, Caption sends no notices: it only marks the control dirty, so that a container
  // knows there is something to save.
  STDMETHODIMP put_Caption(BSTR value) override {
    m_caption = value;
    SetDirty(TRUE);
    return S_OK;
  }
  STDMETHODIMP get_Clicks(LONG* value) override {
    if (!value) return E_POINTER;
    *value = m_clicks;
    return S_OK;
  }

  // A COLORREF holds red in the low byte, so this is 0x00FF8000.
  LONG m_color = RGB(0, 128, 255);
  OLE_COLOR m_clrBackColor = 0;
  BOOL m_bEnabled = TRUE;
  CComPtr<IPictureDisp> m_pMouseIcon;
  CComBSTR m_caption;
  LONG m_clicks = 0;
  int m_draws = 0;
  std::vector<std::string> seen;  // input messages: "message wParam x,y"
};

// ---- the test container ----

// Runs once when the container gets WM_USER (posted before a call that runs a modal loop).
std::function<void()> g_onContainerUser;

// A windowless control the container draws in its own painting, at its position.
IViewObject* g_paintedView = nullptr;
// In client coordinates of the container, and used only while g_paintedView is set. That one is a
// bare pointer, so the test that sets it must hold its own reference and clear it before the
// control goes.
RECT g_paintedAt{};

// Window procedure of the test container. With neither global set it leaves everything to
// DefWindowProcW.
LRESULT CALLBACK ContainerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER && g_onContainerUser) {
    // Moved out and cleared before the call, so a WM_USER that arrives while run is still going
    // does not start it a second time.
    auto run = std::move(g_onContainerUser);
    g_onContainerUser = nullptr;
    run();
    return 0;
  }
  if (m == WM_PAINT && g_paintedView) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    // Only the invalid part is filled with white; the control then paints its own rectangle over
    // it.
    FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECTL bounds{g_paintedAt.left, g_paintedAt.top, g_paintedAt.right, g_paintedAt.bottom};
    g_paintedView->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr, nullptr, 0);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

// One site object: client site, in-place site (windowless when offerWindowless), ambient
// properties, property-notify sink, event sink, advise sink. It records what the control tells it.
class TestSite : public IOleClientSite,
                 public IOleInPlaceSiteWindowless,
                 public IDispatch,
                 public IPropertyNotifySink,
                 public IAdviseSink {
 public:
  // window_ is borrowed: the site uses the window for DCs, invalidation and default processing but
  // does not destroy it.
  explicit TestSite(HWND window) : window_(window) {}
  virtual ~TestSite() = default;
  // Calls in the order they came, written as the method name and, for some, an argument. Tests
  // clear it before a step to see only what that step caused.
  std::vector<std::string> calls;
  std::vector<std::pair<DISPID, LONG>> events;
  BOOL userMode = TRUE;
  // False makes the UserMode property come back as a number instead of a Boolean.
  bool answerUserMode = true;
  bool refuseEdit = false;
  bool offerWindowless = false;  // answers IOleInPlaceSiteEx and IOleInPlaceSiteWindowless
  bool allowWindowless = true;   // CanWindowlessActivate
  // What SetCapture and SetFocus last said. GetCapture and GetFocus answer from here, so the
  // control sees a site that remembers its requests.
  bool capture = false, focus = false;
  // Position in the container's client area: 74 - 10 = 64 wide and 60 - 12 = 48 high, the
  // control's initial size in pixels.
  RECT pos{10, 12, 74, 60};

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Several bases bring their own IUnknown, so each answer is cast to one chosen base. IUnknown
    // has to come from the same base each time, because COM compares that pointer to identify an
    // object.
    if (riid == IID_IUnknown || riid == IID_IOleClientSite) *ppv = static_cast<IOleClientSite*>(this);
    else if (riid == IID_IOleInPlaceSite || riid == IID_IOleWindow) *ppv = static_cast<IOleInPlaceSite*>(this);
    else if (offerWindowless && (riid == IID_IOleInPlaceSiteEx || riid == IID_IOleInPlaceSiteWindowless))
      *ppv = static_cast<IOleInPlaceSiteWindowless*>(this);
    else if (riid == IID_IDispatch || riid == DIID__ITestCtrlEvents) *ppv = static_cast<IDispatch*>(this);
    else if (riid == IID_IPropertyNotifySink) *ppv = static_cast<IPropertyNotifySink*>(this);
    else if (riid == IID_IAdviseSink) *ppv = static_cast<IAdviseSink*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  // The count is kept but destroys nothing: whoever created the site ends its life, for the
  // fixture's site in TearDown. Holders must therefore drop their pointers before then.
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override { return --refs_; }  // lives on the test's stack

  // IOleClientSite
  STDMETHODIMP SaveObject() override { return Note("SaveObject"); }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  STDMETHODIMP GetContainer(IOleContainer**) override { return E_NOINTERFACE; }
  STDMETHODIMP ShowObject() override { return Note("ShowObject"); }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }
  // IOleInPlaceSite
  STDMETHODIMP GetWindow(HWND* h) override {
    *h = window_;
    return S_OK;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnInPlaceActivate() override { return Note("OnInPlaceActivate"); }
  STDMETHODIMP OnUIActivate() override { return Note("OnUIActivate"); }
  // No frame and no document window are offered; the control gets only its position, with the same
  // rectangle as its clip.
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT p, LPRECT clip,
                                LPOLEINPLACEFRAMEINFO) override {
    *frame = nullptr;
    *doc = nullptr;
    *p = pos;
    *clip = pos;
    return S_OK;
  }
  STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return Note("OnUIDeactivate"); }
  STDMETHODIMP OnInPlaceDeactivate() override { return Note("OnInPlaceDeactivate"); }
  STDMETHODIMP DiscardUndoState() override { return S_OK; }
  STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
  STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }
  // IOleInPlaceSiteEx
  STDMETHODIMP OnInPlaceActivateEx(BOOL* noRedraw, DWORD flags) override {
    // FALSE tells the control that it has to redraw on activation; the windowless test looks for
    // the InvalidateRect that follows.
    if (noRedraw) *noRedraw = FALSE;
    // The flags become part of the text: 1 for a windowless activation, 0 for one with a window.
    return Note("OnInPlaceActivateEx " + std::to_string(flags));
  }
  STDMETHODIMP OnInPlaceDeactivateEx(BOOL) override { return Note("OnInPlaceDeactivateEx"); }
  STDMETHODIMP RequestUIActivate() override { return S_OK; }
  // IOleInPlaceSiteWindowless: the container's window serves the control.
  STDMETHODIMP CanWindowlessActivate() override { return allowWindowless ? S_OK : S_FALSE; }
  STDMETHODIMP GetCapture() override { return capture ? S_OK : S_FALSE; }
  STDMETHODIMP SetCapture(BOOL on) override {
    capture = on;
    return Note("SetCapture " + std::to_string(on));
  }
  STDMETHODIMP GetFocus() override { return focus ? S_OK : S_FALSE; }
  STDMETHODIMP SetFocus(BOOL on) override {
    focus = on;
    return Note("SetFocus " + std::to_string(on));
  }
  // The DC covers the container's whole client area and not just the control, so a windowless
  // control must offset its own drawing. The rectangle and flags passed in are ignored.
  STDMETHODIMP GetDC(LPCRECT, DWORD, HDC* dc) override {
    *dc = ::GetDC(window_);
    return Note("GetDC");
  }
  STDMETHODIMP ReleaseDC(HDC dc) override {
    ::ReleaseDC(window_, dc);
    return Note("ReleaseDC");
  }
  // Besides noting the rectangle this really invalidates the container, which then repaints the
  // control if g_paintedView is set.
  STDMETHODIMP InvalidateRect(LPCRECT r, BOOL erase) override {
    ::InvalidateRect(window_, r, erase);
    return Note(r ? "InvalidateRect " + std::to_string(r->left) + "," + std::to_string(r->top) + "," +
                        std::to_string(r->right) + "," + std::to_string(r->bottom)
                  : "InvalidateRect all");
  }
  STDMETHODIMP InvalidateRgn(HRGN, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP ScrollRect(INT, INT, LPCRECT, LPCRECT) override { return E_NOTIMPL; }
  STDMETHODIMP AdjustRect(LPRECT) override { return S_OK; }
  STDMETHODIMP OnDefWindowMessage(UINT m, WPARAM w, LPARAM l, LRESULT* result) override {
    *result = DefWindowProcW(window_, m, w, l);
    return S_OK;
  }
  // IDispatch: ambient properties on property gets, events on method calls.
  STDMETHODIMP GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* dp, VARIANT* result, EXCEPINFO*,
                      UINT*) override {
    if (flags & DISPATCH_PROPERTYGET) {
      // UserMode is the one ambient property this site knows; other ids are answered as missing.
      if (id != DISPID_AMBIENT_USERMODE || !result) return DISP_E_MEMBERNOTFOUND;
      if (answerUserMode) {
        result->vt = VT_BOOL;
        result->boolVal = userMode ? VARIANT_TRUE : VARIANT_FALSE;
      } else {
        // A number where a Boolean belongs: GetAmbientUserMode is expected to fail on it and not
        // to convert it.
        result->vt = VT_I4;
        result->lVal = 1;
      }
      return S_OK;
    }
    // COM passes arguments last first, but Clicked has just one, so index 0 is its count. An event
    // without arguments is filed with 0.
    events.push_back({id, dp && dp->cArgs ? dp->rgvarg[0].lVal : 0});
    return S_OK;
  }
  // IPropertyNotifySink
  STDMETHODIMP OnChanged(DISPID id) override { return Note("OnChanged " + std::to_string(id)); }
  // Noted even when the change is refused, so a test can tell that the control asked.
  STDMETHODIMP OnRequestEdit(DISPID id) override {
    Note("OnRequestEdit " + std::to_string(id));
    return refuseEdit ? S_FALSE : S_OK;
  }
  // IAdviseSink
  STDMETHODIMP_(void) OnDataChange(FORMATETC*, STGMEDIUM*) override { Note("OnDataChange"); }
  STDMETHODIMP_(void) OnViewChange(DWORD, LONG) override { Note("OnViewChange"); }
  STDMETHODIMP_(void) OnRename(IMoniker*) override {}
  STDMETHODIMP_(void) OnSave() override {}
  STDMETHODIMP_(void) OnClose() override { Note("OnClose"); }

  // Compares whole strings, so "OnInPlaceActivate" does not match the record "OnInPlaceActivateEx
  // 1"; the tests rely on that to tell the two calls apart.
  bool Saw(const std::string& call) const {
    for (const auto& c : calls)
      if (c == call) return true;
    return false;
  }

 private:
  HRESULT Note(const std::string& call) {
    calls.push_back(call);
    return S_OK;
  }
  HWND window_;
  ULONG refs_ = 1;
};

// A property bag over a map.
class MapBag : public IPropertyBag {
 public:
  std::map<std::u16string, CComVariant> values;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IPropertyBag) {
      *ppv = this;
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed counts: the bag is a local of the test and Release does not destroy it. QueryInterface
  // can therefore leave out AddRef.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Read(LPCOLESTR name, VARIANT* v, IErrorLog*) override {
    auto it = values.find(name);
    // An absent name fails the read; the control's load is expected to go on and keep the
    // property's old value.
    if (it == values.end()) return E_INVALIDARG;
    // The caller's vt on entry says which type it wants. VT_EMPTY takes the value as stored;
    // otherwise it is converted, so the text "255" read as VT_I4 gives 255.
    VARTYPE want = v->vt;
    if (want == VT_EMPTY) return ::VariantCopy(v, &it->second);
    return ::VariantChangeType(v, &it->second, 0, want);
  }
  STDMETHODIMP Write(LPCOLESTR name, VARIANT* v) override {
    values[name] = *v;
    return S_OK;
  }
};

// Handles the messages already queued and returns without waiting. Posted messages reach their
// windows only here or in a modal loop, as the tests run no message loop of their own.
void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

// Goes through IDispatch, so the call takes the path a script would: type information first, then
// the accessor. The copy is there because PutProperty gets a pointer to a variant that is not
// const.
HRESULT PutProperty(IUnknown* control, DISPID id, const CComVariant& value) {
  CComDispatchDriver d(control);
  CComVariant v(value);
  return d.PutProperty(id, &v);
}
CComVariant GetProperty(IUnknown* control, DISPID id) {
  CComDispatchDriver d(control);
  CComVariant v;
  d.GetProperty(id, &v);
  return v;
}

// The colour page's stand-in: records the objects it gets and the frame it is shown in.
class RecordingPage : public IPropertyPage {
 public:
  // Static, because the property frame creates the page through the class factory and the test
  // does not hold the instance. The values outlive a page, so a test has to reset them before use.
  static inline std::vector<std::string> log;
  static inline HWND frame = nullptr;
  // Kept only for comparing identity: SetObjects releases it at once, so it must not be called
  // through.
  static inline IUnknown* object = nullptr;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IPropertyPage) return E_NOINTERFACE;
    *ppv = static_cast<IPropertyPage*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  // Unlike the other fakes, pages live on the heap and delete themselves at the last Release.
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = --refs_;
    if (!n) delete this;
    return n;
  }
  STDMETHODIMP SetPageSite(IPropertyPageSite*) override { return S_OK; }
  STDMETHODIMP Activate(HWND parent, LPCRECT r, BOOL) override {
    // The parent is the property frame's window; the test's callback uses it to examine and close
    // the frame.
    frame = parent;
    window_ = CreateWindowExW(0, u"Static", u"colour", WS_CHILD, r->left, r->top, r->right - r->left,
                              r->bottom - r->top, parent, nullptr, nullptr, nullptr);
    log.push_back("Activate");
    return S_OK;
  }
  STDMETHODIMP Deactivate() override {
    DestroyWindow(window_);
    window_ = nullptr;
    log.push_back("Deactivate");
    return S_OK;
  }
  STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) override {
    static const char16_t kTitle[] = u"Colour";
    // The title is handed over in task memory, which the caller of GetPageInfo frees. sizeof
    // counts the closing zero too.
    info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc(sizeof kTitle));
    std::memcpy(info->pszTitle, kTitle, sizeof kTitle);
    info->size = SIZE{200, 100};
    return S_OK;
  }
  STDMETHODIMP SetObjects(ULONG n, IUnknown** objects) override {
    // A count of 0 is the call by which the frame takes the objects away; object is left as it
    // was, so the test can still compare it afterwards.
    if (n == 1) {
      IUnknown* unk = nullptr;
      // Asking for IUnknown gives the pointer that identifies the object in COM, whichever
      // interface came in.
      objects[0]->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk));
      object = unk;
      unk->Release();
    }
    log.push_back("SetObjects " + std::to_string(n));
    return S_OK;
  }
  // The comma drops ShowWindow's result, which tells the former visibility and not success.
  STDMETHODIMP Show(UINT cmd) override { return ShowWindow(window_, int(cmd)), S_OK; }
  STDMETHODIMP Move(LPCRECT r) override {
    return MoveWindow(window_, r->left, r->top, r->right - r->left, r->bottom - r->top, TRUE), S_OK;
  }
  STDMETHODIMP IsPageDirty() override { return S_FALSE; }
  STDMETHODIMP Apply() override { return S_OK; }
  STDMETHODIMP Help(LPCOLESTR) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(MSG*) override { return S_FALSE; }

 private:
  virtual ~RecordingPage() = default;
  ULONG refs_ = 1;
  HWND window_ = nullptr;
};

// Hands out RecordingPage objects when the frame asks COM for the colour page. It lives on the
// test's stack, so its counts are fixed numbers and the test must revoke its registration before
// returning.
class RecordingPageFactory : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* page = new RecordingPage();
    // The page starts with one reference and a successful QueryInterface adds the caller's.
    // Release drops the first, so a page asked for an unknown interface is deleted here.
    HRESULT hr = page->QueryInterface(riid, ppv);
    page->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

// A site whose container shows the property frame itself.
class ControlSite : public TestSite, public IOleControlSite {
 public:
  using TestSite::TestSite;
  int framesShown = 0;
  // Only the extra interface is answered here; the rest goes to the base, so the object keeps a
  // single IUnknown identity.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IOleControlSite) {
      *ppv = static_cast<IOleControlSite*>(this);
      return S_OK;
    }
    return TestSite::QueryInterface(riid, ppv);
  }
  // TestSite and IOleControlSite each bring an IUnknown; these overrides send both to the one
  // count in TestSite.
  STDMETHODIMP_(ULONG) AddRef() override { return TestSite::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return TestSite::Release(); }
  STDMETHODIMP OnControlInfoChanged() override { return S_OK; }
  STDMETHODIMP LockInPlaceActive(BOOL) override { return S_OK; }
  STDMETHODIMP GetExtendedControl(IDispatch**) override { return E_NOTIMPL; }
  STDMETHODIMP TransformCoords(POINTL*, POINTF*, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(MSG*, DWORD) override { return S_FALSE; }
  STDMETHODIMP OnFocus(BOOL) override { return S_OK; }
  // S_OK means that the container has shown the frame, so the control must not open its own.
  STDMETHODIMP ShowPropertyFrame() override {
    ++framesShown;
    return S_OK;
  }
};

class AtlControl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Has to be set before Initialize. The offscreen platform lets the tests run without a
    // display; a value already in the environment is respected, so they can also run on a real
    // screen.
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_TRUE(zr::ui::Initialize());
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ContainerProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1));
    wc.lpszClassName = u"ZrTestContainer";
    ASSERT_NE(RegisterClassW(&wc), 0);
  }
  static void TearDownTestSuite() { zr::ui::Shutdown(); }

  void SetUp() override {
    container = CreateWindowExW(0, u"ZrTestContainer", u"container", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                                150, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(container, nullptr);
    site = new TestSite(container);
    ASSERT_HRESULT_SUCCEEDED(CComObject<CTestCtrl>::CreateInstance(&ctrl));
    // CreateInstance returns the object with a count of zero, so this reference is the one that
    // keeps it alive until TearDown releases it.
    ctrl->AddRef();
  }
  // The order matters: the site does not live by its count, so the control must close, give up its
  // client site and be released before the site is deleted. The container goes after the control,
  // whose window is its child, and Pump delivers what is left in the queue while the site still
  // exists.
  void TearDown() override {
    CComPtr<IOleObject> ole;
    ctrl->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole));
    ole->Close(OLECLOSE_NOSAVE);
    ole->SetClientSite(nullptr);
    ole.Release();
    ctrl->Release();
    DestroyWindow(container);
    Pump();
    delete site;
  }
  // Asks the control for interface I. If that fails the test is marked as failed but goes on, and
  // the caller gets a null pointer.
  template <class I>
  CComPtr<I> Q() {
    CComPtr<I> p;
    EXPECT_HRESULT_SUCCEEDED(ctrl->QueryInterface(__uuidof(I), reinterpret_cast<void**>(&p)));
    return p;
  }
  // Gives the control its site and runs the verb in the rectangle site->pos of the container.
  // Settings of the site such as offerWindowless have to be made before this call. A failed ASSERT
  // leaves only this helper, not the test that called it.
  void Activate(LONG verb = OLEIVERB_INPLACEACTIVATE) {
    auto ole = Q<IOleObject>();
    ASSERT_HRESULT_SUCCEEDED(ole->SetClientSite(site));
    ASSERT_HRESULT_SUCCEEDED(ole->DoVerb(verb, nullptr, site, 0, container, &site->pos));
    // Lets the first paint happen before the caller looks at pixels or clears the record of calls.
    Pump();
  }
  // Forces a waiting paint through first, so the pixel shows the current state. x and y count from
  // the corner of the control's window, so this needs a control that has one.
  COLORREF PixelOfControl(int x, int y) {
    UpdateWindow(ctrl->m_hWnd);
    HDC dc = GetDC(ctrl->m_hWnd);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(ctrl->m_hWnd, dc);
    return c;
  }

  // These are made anew for each test. The fixture owns the container and the site, and holds one
  // counted reference to the control.
  HWND container = nullptr;
  TestSite* site = nullptr;
  CComObject<CTestCtrl>* ctrl = nullptr;
};

// Plain activation makes a visible child window of the container at site->pos and paints it, but
// does not activate the user interface.
TEST_F(AtlControl, ActivatesInPlaceInTheContainerWindowAndPaints) {
  Activate();
  HWND h = ctrl->m_hWnd;
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetParent(h), container);
  EXPECT_TRUE(IsWindowVisible(h));
  // The upper half holds the general styles: 0x40000000 child, 0x10000000 visible, 0x04000000 clip
  // siblings and 0x02000000 clip children add up to 0x56000000. The lower half is masked out
  // because its meaning depends on the window class.
  EXPECT_EQ(DWORD(GetWindowLongW(h, GWL_STYLE)) & 0xFFFF0000u, 0x56000000u);
  RECT r;
  GetWindowRect(h, &r);
  // GetWindowRect answers in screen coordinates, so the container's client origin is subtracted to
  // compare with pos.
  POINT origin{0, 0};
  ClientToScreen(container, &origin);
  EXPECT_EQ(r.left - origin.x, 10);
  EXPECT_EQ(r.top - origin.y, 12);
  EXPECT_EQ(r.right - r.left, 64);
  EXPECT_EQ(r.bottom - r.top, 48);
  EXPECT_TRUE(site->Saw("OnInPlaceActivate"));
  EXPECT_TRUE(site->Saw("ShowObject"));
  EXPECT_FALSE(site->Saw("OnUIActivate"));
  HWND reported = nullptr;
  EXPECT_HRESULT_SUCCEEDED(Q<IOleInPlaceObject>()->GetWindow(&reported));
  EXPECT_EQ(reported, h);

  // 30,30 lies in the coloured area and 3,3 in the black 8 x 8 corner that OnDraw paints.
  EXPECT_EQ(PixelOfControl(30, 30), RGB(0, 128, 255));
  EXPECT_EQ(PixelOfControl(3, 3), RGB(0, 0, 0));
  // A picture of the container with its control, when asked for (ZR_SCREENS_DIR=folder).
  if (const char* folder = getenv("ZR_SCREENS_DIR")) {
    std::string png = std::string(folder) + "/atl_control.png";
    EXPECT_TRUE(zr::ui::SaveWindowImage(container, png.c_str()));
  }

  // A new position moves the window.
  RECT moved{20, 22, 60, 52};
  // The new rectangle is 60 - 20 = 40 wide and 52 - 22 = 30 high, which the client size must then
  // show.
  EXPECT_HRESULT_SUCCEEDED(Q<IOleInPlaceObject>()->SetObjectRects(&moved, &moved));
  GetClientRect(h, &r);
  EXPECT_EQ(r.right, 40);
  EXPECT_EQ(r.bottom, 30);
}

// UI activation comes on top of in-place activation and is undone separately: UIDeactivate ends
// the first, and InPlaceDeactivate then destroys the window.
TEST_F(AtlControl, UiActivationAndDeactivationTellTheSite) {
  Activate(OLEIVERB_UIACTIVATE);
  EXPECT_TRUE(site->Saw("OnUIActivate"));
  EXPECT_TRUE(ctrl->m_bUIActive);
  EXPECT_EQ(GetFocus(), ctrl->m_hWnd);
  EXPECT_HRESULT_SUCCEEDED(Q<IOleInPlaceObject>()->UIDeactivate());
  EXPECT_TRUE(site->Saw("OnUIDeactivate"));
  EXPECT_FALSE(ctrl->m_bUIActive);

  // Saved first, as the control forgets its handle when the window goes.
  HWND h = ctrl->m_hWnd;
  EXPECT_HRESULT_SUCCEEDED(Q<IOleInPlaceObject>()->InPlaceDeactivate());
  EXPECT_TRUE(site->Saw("OnInPlaceDeactivate"));
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(ctrl->m_hWnd, nullptr);
  HWND none = nullptr;
  EXPECT_EQ(Q<IOleInPlaceObject>()->GetWindow(&none), E_FAIL);

  // Activated again, it gets a new window.
  Activate();
  EXPECT_TRUE(IsWindow(ctrl->m_hWnd));
}

// Clicks sent to the window pass through the message map to OnLButtonDown, and their events come
// back to the site through a connection point.
TEST_F(AtlControl, MessagesReachTheMessageMapAndFireEvents) {
  Activate();
  DWORD cookie = 0;
  CComPtr<IConnectionPoint> cp;
  ASSERT_HRESULT_SUCCEEDED(Q<IConnectionPointContainer>()->FindConnectionPoint(DIID__ITestCtrlEvents, &cp));
  // The cast picks the base through which events arrive. TestSite::QueryInterface answers to the
  // id of the events interface with that same base.
  ASSERT_HRESULT_SUCCEEDED(cp->Advise(static_cast<IDispatch*>(site), &cookie));
  SendMessageW(ctrl->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageW(ctrl->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(6, 5));
  ASSERT_EQ(site->events.size(), 2u);
  EXPECT_EQ(site->events[1], (std::pair<DISPID, LONG>{1, 2}));
  EXPECT_EQ(GetProperty(ctrl->GetUnknown(), 3).lVal, 2);

  // Frozen events are not fired.
  Q<IOleControl>()->FreezeEvents(TRUE);
  // This click is counted as the third but not fired, so the click after it is the fourth while
  // the number of events only goes from 2 to 3.
  SendMessageW(ctrl->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  EXPECT_EQ(site->events.size(), 2u);
  Q<IOleControl>()->FreezeEvents(FALSE);
  SendMessageW(ctrl->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  EXPECT_EQ(site->events.size(), 3u);
  cp->Unadvise(cookie);

  // A reflected notification nobody handles goes to the default procedure.
  EXPECT_EQ(SendMessageW(ctrl->m_hWnd, OCM_COMMAND, 0, 0), 0);
}

// Sets Color through IDispatch and checks each step of the change: the question, the new value,
// the dirty flag, the notice and the repaint.
TEST_F(AtlControl, PropertiesThroughDispatchRunTheChangeProtocol) {
  Activate();
  DWORD cookie = 0;
  CComPtr<IConnectionPoint> cp;
  ASSERT_HRESULT_SUCCEEDED(Q<IConnectionPointContainer>()->FindConnectionPoint(IID_IPropertyNotifySink, &cp));
  ASSERT_HRESULT_SUCCEEDED(cp->Advise(static_cast<IPropertyNotifySink*>(site), &cookie));

  DISPID id = 0;
  LPOLESTR name = const_cast<LPOLESTR>(u"Color");
  ASSERT_HRESULT_SUCCEEDED(Q<IDispatch>()->GetIDsOfNames(IID_NULL, &name, 1, 0, &id));
  EXPECT_EQ(id, 1);
  // Shows that activation alone does not mark the control dirty, which gives the later check its
  // meaning. IsDirty answers S_OK for dirty and S_FALSE for not dirty.
  EXPECT_EQ(Q<IPersistStreamInit>()->IsDirty(), S_FALSE);
  EXPECT_EQ(PutProperty(ctrl->GetUnknown(), 1, CComVariant(LONG(RGB(200, 10, 20)))), S_OK);
  EXPECT_EQ(GetProperty(ctrl->GetUnknown(), 1).lVal, LONG(RGB(200, 10, 20)));
  EXPECT_TRUE(site->Saw("OnRequestEdit 1"));
  EXPECT_TRUE(site->Saw("OnChanged 1"));
  EXPECT_EQ(Q<IPersistStreamInit>()->IsDirty(), S_OK);
  EXPECT_EQ(PixelOfControl(30, 30), RGB(200, 10, 20)) << "the change repaints the window";

  // From here the site refuses. The record is cleared so that the earlier OnChanged cannot be
  // taken for a new one.
  site->refuseEdit = true;
  site->calls.clear();
  EXPECT_EQ(ctrl->put_Color(RGB(1, 2, 3)), S_FALSE);
  EXPECT_EQ(ctrl->m_color, LONG(RGB(200, 10, 20)));
  EXPECT_FALSE(site->Saw("OnChanged 1"));
  cp->Unadvise(cookie);

  // Ambient UserMode comes from the site; no Boolean answer is a failure.
  BOOL user = FALSE;
  EXPECT_HRESULT_SUCCEEDED(ctrl->GetAmbientUserMode(user));
  EXPECT_TRUE(user);
  site->userMode = FALSE;
  EXPECT_HRESULT_SUCCEEDED(ctrl->GetAmbientUserMode(user));
  EXPECT_FALSE(user);
  site->answerUserMode = false;
  EXPECT_HRESULT_FAILED(ctrl->GetAmbientUserMode(user));
}

// Draws a control that is not active into a memory DC, then checks the view's status, its hit
// tests and its advise sink.
TEST_F(AtlControl, DrawsThroughTheViewIntoAnyDc) {
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 40, 30);
  HGDIOBJ old = SelectObject(mem, bmp);
  // An offset rectangle: 20,20 is inside it and past the black corner, 5,7 is in the corner, which
  // spans 4,6 to 12,14, and 2,2 is outside.
  RECTL bounds{4, 6, 36, 28};
  auto view = Q<IViewObjectEx>();
  // OnDraw changes the background colour of the DC, so this value survives only if the view
  // restores the DC's state after drawing.
  SetBkColor(mem, RGB(40, 50, 60));
  ASSERT_HRESULT_SUCCEEDED(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, mem, &bounds, nullptr,
                                      nullptr, 0));
  EXPECT_EQ(GetBkColor(mem), RGB(40, 50, 60)) << "the drawing leaves the DC as it was";
  EXPECT_EQ(GetPixel(mem, 20, 20), RGB(0, 128, 255));
  EXPECT_EQ(GetPixel(mem, 5, 7), RGB(0, 0, 0));
  EXPECT_NE(GetPixel(mem, 2, 2), RGB(0, 128, 255)) << "nothing outside the bounds";
  EXPECT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, mem, nullptr, nullptr, nullptr, 0),
            E_INVALIDARG)
      << "no bounds and not active";
  // A bitmap should not be deleted while it is selected into a DC, so the old one goes back first.
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);

  DWORD status = 0;
  EXPECT_HRESULT_SUCCEEDED(view->GetViewStatus(&status));
  EXPECT_EQ(status, DWORD(VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND));
  RECT b{0, 0, 10, 10};
  DWORD hit = 0;
  // The rectangle is 10 wide, so x 5 is in it and x 15 is past its right edge.
  EXPECT_HRESULT_SUCCEEDED(view->QueryHitPoint(DVASPECT_CONTENT, &b, POINT{5, 5}, 0, &hit));
  EXPECT_EQ(hit, DWORD(HITRESULT_HIT));
  EXPECT_HRESULT_SUCCEEDED(view->QueryHitPoint(DVASPECT_CONTENT, &b, POINT{15, 5}, 0, &hit));
  EXPECT_EQ(hit, DWORD(HITRESULT_OUTSIDE));

  // The view's advise sink hears of changes while the control is not active in place.
  ASSERT_HRESULT_SUCCEEDED(view->SetAdvise(DVASPECT_CONTENT, 0, static_cast<IAdviseSink*>(site)));
  ctrl->put_Color(RGB(9, 9, 9));
  EXPECT_TRUE(site->Saw("OnViewChange"));
  view->SetAdvise(DVASPECT_CONTENT, 0, nullptr);
}

// Sizes cross the OLE interfaces in HIMETRIC, hundredths of a millimetre, 2540 to the inch.
TEST_F(AtlControl, ExtentsInHimetricAndAFixedSize) {
  HDC screen = GetDC(nullptr);
  int dpiX = GetDeviceCaps(screen, LOGPIXELSX), dpiY = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  auto ole = Q<IOleObject>();
  SIZEL size{};
  ASSERT_HRESULT_SUCCEEDED(ole->GetExtent(DVASPECT_CONTENT, &size));
  // Adding half the divisor rounds to the nearest: at 96 dpi (64 * 2540 + 48) / 96 gives 1693.
  EXPECT_EQ(size.cx, (64 * 2540 + dpiX / 2) / dpiX);
  EXPECT_EQ(size.cy, (48 * 2540 + dpiY / 2) / dpiY);
  SIZEL px{32, 32}, hm{};
  AtlPixelToHiMetric(&px, &hm);
  // The number is fixed only at a known resolution: (32 * 2540 + 48) / 96 gives 847.
  if (dpiX == 96) {
    EXPECT_EQ(hm.cx, 847);
  }

  SIZEL bigger{3000, 2000};
  EXPECT_EQ(ole->SetExtent(DVASPECT_CONTENT, &bigger), S_OK);
  EXPECT_EQ(ole->SetExtent(DVASPECT_ICON, &bigger), DV_E_DVASPECT);
  ole->GetExtent(DVASPECT_CONTENT, &size);
  EXPECT_EQ(size.cx, 3000);

  // With m_bAutoSize set the control insists on its own size: 100 x 100 is refused by SetExtent
  // and by the quick activation's SetContentExtent, and the natural size from the constructor is
  // accepted.
  ctrl->m_bAutoSize = TRUE;
  SIZEL other{100, 100};
  EXPECT_EQ(ole->SetExtent(DVASPECT_CONTENT, &other), E_FAIL);
  EXPECT_EQ(ole->SetExtent(DVASPECT_CONTENT, &ctrl->m_sizeNatural), S_OK);
  CComPtr<IQuickActivate> qa = Q<IQuickActivate>();
  EXPECT_EQ(qa->SetContentExtent(&other), E_FAIL);
}

// Saves one control and loads another from the result, through a stream, a property bag and a
// storage in turn. Damaged copies of the stream must fail to load.
TEST_F(AtlControl, SavesAndLoadsThroughStreamStorageAndPropertyBag) {
  ctrl->put_Color(RGB(11, 22, 33));
  ctrl->put_Caption(CComBSTR(u"hello"));
  // An unusual size, so that finding 1234 x 567 in the other control proves that it came from the
  // stream.
  SIZEL ext{1234, 567};
  Q<IOleObject>()->SetExtent(DVASPECT_CONTENT, &ext);

  CComPtr<IStream> stream;
  ASSERT_HRESULT_SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream));
  ASSERT_HRESULT_SUCCEEDED(Q<IPersistStreamInit>()->Save(stream, TRUE));
  EXPECT_EQ(Q<IPersistStreamInit>()->IsDirty(), S_FALSE);
  STATSTG st{};
  stream->Stat(&st, STATFLAG_NONAME);
  const ULONG full = ULONG(st.cbSize.QuadPart);

  CComObject<CTestCtrl>* other = nullptr;
  ASSERT_HRESULT_SUCCEEDED(CComObject<CTestCtrl>::CreateInstance(&other));
  // The second control also starts with a count of zero; keep holds it for the rest of the test.
  CComPtr<IUnknown> keep(other->GetUnknown());
  CComPtr<IPersistStreamInit> otherPersist;
  keep->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&otherPersist));
  LARGE_INTEGER zero{};
  // Saving left the position at the end, so it goes back to the start for reading.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  ASSERT_HRESULT_SUCCEEDED(otherPersist->Load(stream));
  EXPECT_EQ(other->m_color, LONG(RGB(11, 22, 33)));
  EXPECT_EQ(std::u16string(other->m_caption.m_str), u"hello");
  EXPECT_EQ(other->m_sizeExtent.cx, 1234);
  EXPECT_EQ(other->m_sizeExtent.cy, 567);

  // Every shortened copy of the stream fails without crashing; a wrong tag is refused.
  HGLOBAL block = nullptr;
  // The memory still belongs to the stream, so it is copied out and not freed.
  GetHGlobalFromStream(stream, &block);
  std::vector<BYTE> bytes(full);
  memcpy(bytes.data(), GlobalLock(block), full);
  GlobalUnlock(block);
  // Lengths 0 to full - 1: the load must notice the end of the data wherever the cut falls,
  // whether in the tag, in a number or in the text.
  for (ULONG n = 0; n < full; ++n) {
    CComPtr<IStream> cut;
    CreateStreamOnHGlobal(nullptr, TRUE, &cut);
    cut->Write(bytes.data(), n, nullptr);
    cut->Seek(zero, STREAM_SEEK_SET, nullptr);
    EXPECT_HRESULT_FAILED(otherPersist->Load(cut)) << n;
  }
  // Flips the bits of the first byte, which belongs to the tag at the head of the stream; doing
  // the same again further down restores the byte.
  bytes[0] ^= 0xFF;
  CComPtr<IStream> wrong;
  CreateStreamOnHGlobal(nullptr, TRUE, &wrong);
  wrong->Write(bytes.data(), full, nullptr);
  wrong->Seek(zero, STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(otherPersist->Load(wrong), E_UNEXPECTED);
  // A string claiming more than the stream holds.
  bytes[0] ^= 0xFF;
  // The parts add up to 20, the offset where Caption's length field starts. The two size entries
  // are stored as bare 4 byte values, while Color and Caption carry a 2 byte type first.
  const size_t textLength = 4 + 4 + 4 + 2 + 4 + 2;  // tag, _cx, _cy, Color (vt + value), Caption vt
  ASSERT_LT(textLength + 4, bytes.size());
  // Still positive as a signed number, so a check for negative lengths alone would not catch it.
  DWORD huge = 0x7FFFFFF0;
  memcpy(bytes.data() + textLength, &huge, 4);
  CComPtr<IStream> lying;
  CreateStreamOnHGlobal(nullptr, TRUE, &lying);
  lying->Write(bytes.data(), full, nullptr);
  lying->Seek(zero, STREAM_SEEK_SET, nullptr);
  EXPECT_HRESULT_FAILED(otherPersist->Load(lying));

  // Property bag: names as in the map.
  MapBag bag;
  ASSERT_HRESULT_SUCCEEDED(Q<IPersistPropertyBag>()->Save(&bag, TRUE, TRUE));
  EXPECT_EQ(bag.values[u"Color"].lVal, LONG(RGB(11, 22, 33)));
  EXPECT_EQ(bag.values[u"_cx"].ulVal, 1234u);
  bag.values[u"Color"] = CComVariant(u"255");  // text converts to the property's type
  bag.values.erase(u"Caption");
  CComPtr<IPersistPropertyBag> otherBag;
  keep->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&otherBag));
  ASSERT_HRESULT_SUCCEEDED(otherBag->Load(&bag, nullptr));
  EXPECT_EQ(other->m_color, 255);
  EXPECT_EQ(std::u16string(other->m_caption.m_str), u"hello") << "absent properties keep their value";

  // Storage: the stream form in "Contents".
  zrtest::TempDir dir;
  std::u16string path;
  for (char c : dir.file("control.stg")) path += char16_t(c);
  CComPtr<IStorage> storage;
  ASSERT_HRESULT_SUCCEEDED(StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                            &storage));
  ASSERT_HRESULT_SUCCEEDED(Q<IPersistStorage>()->Save(storage, TRUE));
  // Put to another value first, so that the colour found after the load must come from the
  // storage.
  other->m_color = 0;
  CComPtr<IPersistStorage> otherStorage;
  keep->QueryInterface(IID_IPersistStorage, reinterpret_cast<void**>(&otherStorage));
  ASSERT_HRESULT_SUCCEEDED(otherStorage->Load(storage));
  EXPECT_EQ(other->m_color, LONG(RGB(11, 22, 33)));
}

// One call does the work of several: it sets the client site, connects the property and event
// sinks, and returns their cookies and the view status.
TEST_F(AtlControl, QuickActivationConnectsTheContainer) {
  QACONTAINER qc{};
  qc.cbSize = sizeof(qc);
  qc.pClientSite = site;
  qc.pAdviseSink = nullptr;
  qc.pPropertyNotifySink = site;
  qc.pUnkEventSink = static_cast<IDispatch*>(site);
  QACONTROL out{};
  out.cbSize = sizeof(out);
  ASSERT_HRESULT_SUCCEEDED(Q<IQuickActivate>()->QuickActivate(&qc, &out));
  EXPECT_NE(out.dwEventCookie, 0u);
  EXPECT_NE(out.dwPropNotifyCookie, 0u);
  EXPECT_EQ(out.dwViewStatus, DWORD(VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND));
  CComPtr<IOleClientSite> got;
  Q<IOleObject>()->GetClientSite(&got);
  EXPECT_EQ(got.p, static_cast<IOleClientSite*>(site));
  ctrl->put_Color(RGB(1, 1, 1));
  EXPECT_TRUE(site->Saw("OnChanged 1"));
  // Called directly, so 7 can reach the site only through the event connection that QuickActivate
  // made.
  ctrl->Fire_Clicked(7);
  ASSERT_EQ(site->events.size(), 1u);
  EXPECT_EQ(site->events[0].second, 7);
  QACONTROL small{};
  // cbSize tells the control how large the caller's structure is; one too small for the results is
  // refused.
  small.cbSize = 4;
  EXPECT_EQ(Q<IQuickActivate>()->QuickActivate(&qc, &small), E_INVALIDARG);
}

// Checks what the class says about itself, first without registry entries and then with them, and
// ends with the closing of a dirty control.
TEST_F(AtlControl, ObjectMembersAndTheRegistry) {
  zrtest::RegistryScope registry;
  auto ole = Q<IOleObject>();
  CLSID clsid{};
  EXPECT_HRESULT_SUCCEEDED(ole->GetUserClassID(&clsid));
  EXPECT_EQ(clsid, CLSID_TestCtrl);
  // Starts at 1, so the 0 checked below must have been written by the call.
  DWORD misc = 1;
  EXPECT_HRESULT_SUCCEEDED(ole->GetMiscStatus(DVASPECT_CONTENT, &misc));
  EXPECT_EQ(misc, 0u);
  CComPtr<IEnumOLEVERB> verbs;
  EXPECT_EQ(ole->EnumVerbs(&verbs), OLEOBJ_E_NOVERBS);

  // What the class registers: status bits and verbs (a malformed verb is left out).
  HKEY key = nullptr;
  const std::u16string base = u"CLSID\\{5C1F7A20-3B7E-4E8B-9A51-6D2C0E4B1A03}";
  // Writes the default value of a key below the class's own. The length is in bytes and includes
  // the closing zero, so 6 characters take 14. A failed ASSERT leaves only the lambda.
  auto setText = [&](const std::u16string& sub, const std::u16string& text) {
    ASSERT_EQ(RegCreateKeyW(HKEY_CLASSES_ROOT, (base + sub).c_str(), &key), ERROR_SUCCESS);
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   DWORD((text.size() + 1) * 2));
    RegCloseKey(key);
  };
  // The registry holds this as decimal text: 132497 is 0x20591.
  setText(u"\\MiscStatus", u"132497");
  // The key's name is the verb number, and the text holds the name, the menu flags and the
  // attributes, so this is verb 0 with attributes 2.
  setText(u"\\Verb\\0", u"&Properties,0,2");
  setText(u"\\Verb\\-5", u"Activate,0,0");
  setText(u"\\Verb\\1", u"broken");
  EXPECT_HRESULT_SUCCEEDED(ole->GetMiscStatus(DVASPECT_CONTENT, &misc));
  EXPECT_EQ(misc, 0x20591u);
  ASSERT_HRESULT_SUCCEEDED(ole->EnumVerbs(&verbs));
  OLEVERB v[3]{};
  ULONG n = 0;
  // Three are asked for and two exist, so Next gives S_FALSE and puts 2 in n. They come in order
  // of number, -5 before 0, though they were written the other way round.
  EXPECT_EQ(verbs->Next(3, v, &n), S_FALSE);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(v[0].lVerb, -5);
  EXPECT_EQ(v[1].lVerb, 0);
  EXPECT_EQ(std::u16string(v[1].lpszVerbName), u"&Properties");
  EXPECT_EQ(v[1].grfAttribs, 2u);
  // The names returned by the enumerator are the caller's to free.
  for (ULONG i = 0; i < n; ++i) CoTaskMemFree(v[i].lpszVerbName);

  CAUUID pages{};
  ASSERT_HRESULT_SUCCEEDED(Q<ISpecifyPropertyPages>()->GetPages(&pages));
  // In the property map Color names the stock colour page and Caption names CLSID_NULL, so one
  // page is left.
  ASSERT_EQ(pages.cElems, 1u);
  EXPECT_EQ(pages.pElems[0], CLSID_StockColorPage);
  CoTaskMemFree(pages.pElems);

  GUID events{};
  EXPECT_HRESULT_SUCCEEDED(Q<IProvideClassInfo2>()->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events));
  EXPECT_EQ(events, DIID__ITestCtrlEvents);
  EXPECT_TRUE(Q<IRunnableObject>()->IsRunning());
  EXPECT_EQ(Q<IOleLink>()->BindToSource(0, nullptr), E_NOTIMPL);

  // Close: deactivates, saves a dirty control through the site, tells the advise sinks.
  Activate();
  DWORD cookie = 0;
  ASSERT_HRESULT_SUCCEEDED(ole->Advise(static_cast<IAdviseSink*>(site), &cookie));
  ctrl->put_Color(RGB(5, 5, 5));
  HWND h = ctrl->m_hWnd;
  EXPECT_HRESULT_SUCCEEDED(ole->Close(OLECLOSE_SAVEIFDIRTY));
  EXPECT_FALSE(IsWindow(h));
  EXPECT_TRUE(site->Saw("SaveObject"));
  EXPECT_TRUE(site->Saw("OnClose"));
}

// The properties verb shows the control's pages in the property frame, run modally over the
// container, unless the container's site shows its own frame.
TEST_F(AtlControl, ThePropertiesVerbShowsTheControlsPagesInAFrame) {
  // The result is kept because CoUninitialize must balance only a call that succeeded; S_FALSE,
  // for a thread already set up, counts as success.
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  RecordingPageFactory factory;
  DWORD cookie = 0;
  // From here COM uses the local factory for the colour page, so the frame gets a RecordingPage.
  ASSERT_HRESULT_SUCCEEDED(
      CoRegisterClassObject(CLSID_StockColorPage, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
  RecordingPage::log.clear();
  RecordingPage::frame = nullptr;
  Activate();
  std::u16string title;
  int tabs = -1;
  bool ownerDisabled = false;
  // Runs inside the modal loop of DoVerb: it takes its notes while the frame is up and then
  // cancels it, which lets DoVerb return. Capturing locals by reference works because the callback
  // runs before the test ends.
  g_onContainerUser = [&] {
    HWND frame = RecordingPage::frame;
    ASSERT_NE(frame, nullptr);
    WCHAR text[64] = {};
    GetWindowTextW(frame, text, 64);
    title = text;
    HWND tab = FindWindowExW(frame, nullptr, u"SysTabControl32", nullptr);
    tabs = int(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0));
    // A modal frame disables its owner while it is shown; a check after DoVerb makes sure that the
    // container is enabled again.
    ownerDisabled = !IsWindowEnabled(container);
    SendMessageW(frame, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  };
  // Posted only after Activate, whose Pump would otherwise take the message before there is a
  // frame. It waits in the queue until the modal loop dispatches it.
  PostMessageW(container, WM_USER, 0, 0);
  auto ole = Q<IOleObject>();
  EXPECT_EQ(ole->DoVerb(OLEIVERB_PROPERTIES, nullptr, site, 0, container, &site->pos), S_OK);
  EXPECT_EQ(title, u"Properties");
  EXPECT_EQ(tabs, 1);
  EXPECT_TRUE(ownerDisabled) << "modal over the container";
  EXPECT_TRUE(IsWindowEnabled(container));
  EXPECT_FALSE(IsWindow(RecordingPage::frame));
  EXPECT_EQ(RecordingPage::object, static_cast<IUnknown*>(ctrl->GetUnknown())) << "the control itself";
  // The page gets its object before it is activated, and loses it, by a count of 0, after it is
  // deactivated.
  const std::vector<std::string> expected = {"SetObjects 1", "Activate", "Deactivate", "SetObjects 0"};
  EXPECT_EQ(RecordingPage::log, expected);

  // A container that shows its own frame.
  RecordingPage::log.clear();
  // A local site, so the control has to be given the old one back before this goes out of scope.
  ControlSite own(container);
  ole->SetClientSite(&own);
  EXPECT_EQ(ole->DoVerb(OLEIVERB_PROPERTIES, nullptr, &own, 0, container, &own.pos), S_OK);
  EXPECT_EQ(own.framesShown, 1);
  EXPECT_TRUE(RecordingPage::log.empty());
  ole->Close(OLECLOSE_NOSAVE);
  ole->SetClientSite(site);
  // The factory is a local too, so COM must forget it before the test returns.
  CoRevokeClassObject(cookie);
  if (SUCCEEDED(com)) CoUninitialize();
}

// The last reference goes while the window is still up, without Close or a deactivation by the
// test. The control must take its window along, or later messages would reach an object that no
// longer exists.
TEST_F(AtlControl, AControlReleasedWhileActiveTakesItsWindowAlong) {
  CComObject<CTestCtrl>* other = nullptr;
  ASSERT_HRESULT_SUCCEEDED(CComObject<CTestCtrl>::CreateInstance(&other));
  other->AddRef();
  CComPtr<IOleObject> ole;
  other->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole));
  // No client site was set on this control; it gets the site only as an argument of the verb.
  ASSERT_HRESULT_SUCCEEDED(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, container, &site->pos));
  HWND h = other->m_hWnd;
  ASSERT_TRUE(IsWindow(h));
  ole->SetClientSite(nullptr);
  ole.Release();
  other->Release();
  EXPECT_FALSE(IsWindow(h));
  // A message to a destroyed window is not delivered, and the result is 0.
  EXPECT_EQ(SendMessageW(h, WM_LBUTTONDOWN, 0, 0), 0);
  Pump();
}

// Drives the properties that CStockPropImpl implements and checks that they follow the same change
// protocol as put_Color.
TEST_F(AtlControl, StockPropertiesThroughDispatch) {
  Activate();
  DWORD cookie = 0;
  CComPtr<IConnectionPoint> cp;
  ASSERT_HRESULT_SUCCEEDED(Q<IConnectionPointContainer>()->FindConnectionPoint(IID_IPropertyNotifySink, &cp));
  ASSERT_HRESULT_SUCCEEDED(cp->Advise(static_cast<IPropertyNotifySink*>(site), &cookie));
  IUnknown* unk = ctrl->GetUnknown();
  // The high byte 0x80 marks a system colour and the rest is its index: 5 is COLOR_WINDOW. The
  // property keeps the raw value, and OleTranslateColor turns it into an RGB colour.
  EXPECT_EQ(PutProperty(unk, DISPID_BACKCOLOR, CComVariant(ULONG(0x80000005))), S_OK);
  EXPECT_EQ(ctrl->m_clrBackColor, OLE_COLOR(0x80000005));
  // -501 is DISPID_BACKCOLOR, and the -522 further down is DISPID_MOUSEICON.
  EXPECT_TRUE(site->Saw("OnChanged -501"));
  EXPECT_EQ(Q<IPersistStreamInit>()->IsDirty(), S_OK);
  COLORREF translated = 0;
  EXPECT_HRESULT_SUCCEEDED(OleTranslateColor(ctrl->m_clrBackColor, nullptr, &translated));
  EXPECT_EQ(translated, COLORREF(GetSysColor(COLOR_WINDOW)));
  EXPECT_EQ(OleTranslateColor(0x7F000000, nullptr, &translated), E_INVALIDARG);

  EXPECT_EQ(PutProperty(unk, DISPID_ENABLED, CComVariant(false)), S_OK);
  EXPECT_FALSE(ctrl->m_bEnabled);
  EXPECT_EQ(GetProperty(unk, DISPID_ENABLED).boolVal, VARIANT_FALSE);
  EXPECT_EQ(GetProperty(unk, DISPID_HWND).llVal, reinterpret_cast<LONG_PTR>(ctrl->m_hWnd));

  // The container may refuse a change.
  site->refuseEdit = true;
  EXPECT_EQ(ctrl->put_Enabled(VARIANT_TRUE), S_FALSE);
  EXPECT_FALSE(ctrl->m_bEnabled);
  site->refuseEdit = false;

  PICTDESC desc{};
  desc.cbSizeofstruct = sizeof(desc);
  desc.picType = PICTYPE_BITMAP;
  HDC screen = GetDC(nullptr);
  // The TRUE given to OleCreatePictureIndirect makes the picture the bitmap's owner, so it is not
  // deleted here.
  desc.bmp.hbitmap = CreateCompatibleBitmap(screen, 16, 16);
  ReleaseDC(nullptr, screen);
  CComPtr<IPictureDisp> picture;
  ASSERT_HRESULT_SUCCEEDED(
      OleCreatePictureIndirect(&desc, IID_IPictureDisp, TRUE, reinterpret_cast<void**>(&picture)));
  EXPECT_EQ(ctrl->putref_MouseIcon(picture), S_OK);
  CComPtr<IPictureDisp> got;
  EXPECT_EQ(ctrl->get_MouseIcon(&got), S_OK);
  // The property keeps the object it was given and not a copy, so the pointers are equal.
  EXPECT_EQ(got.p, picture.p);
  EXPECT_TRUE(site->Saw("OnChanged -522"));
  cp->Unadvise(cookie);
}

// ---- windowless activation ----

COLORREF PixelOfWindow(HWND h, int x, int y) {
  // Works like PixelOfControl but for a given window; the windowless tests use it with the
  // container, where the control appears at site->pos.
  UpdateWindow(h);
  HDC dc = GetDC(h);
  COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(h, dc);
  return c;
}

TEST_F(AtlControl, AWindowlessSiteHostsTheControlWithoutAWindow) {
  site->offerWindowless = true;
  CComPtr<IViewObject> view = Q<IViewObject>();
  // Set before Activate, whose Pump delivers the first paint. The local view holds the reference
  // that this bare pointer needs.
  g_paintedView = view;
  g_paintedAt = site->pos;
  Activate();
  // Active in place but without a handle: for a windowless control m_bInPlaceActive, and not
  // m_hWnd, tells whether it is active.
  EXPECT_TRUE(ctrl->m_bInPlaceActive);
  EXPECT_TRUE(ctrl->m_bWndLess);
  EXPECT_EQ(ctrl->m_hWnd, nullptr);
  EXPECT_TRUE(site->Saw("OnInPlaceActivateEx 1")) << "ACTIVATE_WINDOWLESS";
  EXPECT_FALSE(site->Saw("OnInPlaceActivate"));
  EXPECT_TRUE(site->Saw("InvalidateRect 10,12,74,60")) << "a fresh activation asks for a redraw";
  HWND none = nullptr;
  EXPECT_EQ(Q<IOleInPlaceObject>()->GetWindow(&none), E_FAIL);

  // The container draws the control on its own DC through the view.
  EXPECT_EQ(PixelOfWindow(container, 10 + 30, 12 + 30), RGB(0, 128, 255));
  EXPECT_EQ(PixelOfWindow(container, 10 + 3, 12 + 3), RGB(0, 0, 0));
  EXPECT_EQ(PixelOfWindow(container, 5, 5), RGB(255, 255, 255));
  // A change asks the site to redraw the control's rectangle.
  site->calls.clear();
  ctrl->put_Color(RGB(200, 10, 20));
  EXPECT_TRUE(site->Saw("InvalidateRect 10,12,74,60"));
  EXPECT_FALSE(site->Saw("OnViewChange"));
  // Reading the pixel forces the paint that the invalidation asked for, so the new colour has come
  // by way of ContainerProc and the view's Draw.
  EXPECT_EQ(PixelOfWindow(container, 10 + 30, 12 + 30), RGB(200, 10, 20));
  if (const char* folder = getenv("ZR_SCREENS_DIR")) {
    std::string png = std::string(folder) + "/atl_control_windowless.png";
    EXPECT_TRUE(zr::ui::SaveWindowImage(container, png.c_str()));
  }

  // A new position is only remembered: the site moves and redraws.
  RECT moved{20, 22, 60, 52};
  EXPECT_HRESULT_SUCCEEDED(Q<IOleInPlaceObject>()->SetObjectRects(&moved, &moved));
  EXPECT_EQ(ctrl->m_rcPos.left, 20);
  EXPECT_EQ(ctrl->m_hWnd, nullptr);
  // Cleared so that later paints of the container do not call a view that is gone.
  g_paintedView = nullptr;
}

// Feeds messages to the control by OnWindowMessage, as a container does for a control without a
// window, and checks the answer, the control's own record and the calls made on the site.
TEST_F(AtlControl, AWindowlessSiteHandsItsMessagesToTheMessageMap) {
  site->offerWindowless = true;
  Activate();
  ASSERT_TRUE(ctrl->m_bWndLess);
  CComPtr<IOleInPlaceObjectWindowless> windowless = Q<IOleInPlaceObjectWindowless>();
  // One row per message. S_OK means that the control handled it, and S_FALSE that the container
  // should do its default processing. The numbers in controlSaw are decimal: WM_MOUSEMOVE is 512
  // and MK_SHIFT is 4.
  struct Row {
    UINT msg;
    WPARAM w;
    LPARAM l;
    HRESULT hr;
    LRESULT result;
    const char* controlSaw;  // the control's record of an input message, or ""
    const char* siteSaw;     // a call the control made on the site, or ""
  } rows[] = {
      {WM_MOUSEMOVE, MK_SHIFT, MAKELPARAM(40, 30), S_OK, 0, "512 4 40,30", ""},
      {WM_KEYDOWN, VK_RIGHT, 0, S_OK, 0, "256 39 0,0", ""},
      {WM_CHAR, 'a', 0, S_OK, 0, "258 97 0,0", ""},
      {WM_SETCURSOR, 0, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE), S_OK, TRUE, "", ""},
      {WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(20, 20), S_OK, 0, "", "SetCapture 1"},
      {WM_RBUTTONUP, 0, MAKELPARAM(20, 20), S_OK, 0, "", "SetCapture 0"},
      {WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(20, 20), S_OK, 0, "", "ReleaseDC"},
      {WM_USER + 5, 0, 0, S_FALSE, 0, "", ""},  // not handled: the site's default processing
      {WM_SETFOCUS, 0, 0, S_FALSE, 0, "", "OnUIActivate"},  // handled in part: UI activation
  };
  // The rows run in order and share state: the capture taken in one is given back in the next, and
  // the last leaves the control UI active, which is checked after the loop.
  for (const Row& r : rows) {
    site->calls.clear();
    ctrl->seen.clear();
    // No row expects 77, so the control must have set the result, even for messages it did not
    // handle.
    LRESULT result = 77;
    EXPECT_EQ(windowless->OnWindowMessage(r.msg, r.w, r.l, &result), r.hr) << r.msg;
    EXPECT_EQ(result, r.result) << r.msg;
    if (*r.controlSaw) {
      ASSERT_EQ(ctrl->seen.size(), 1u) << r.msg;
      EXPECT_EQ(ctrl->seen[0], r.controlSaw);
    } else {
      EXPECT_TRUE(ctrl->seen.empty()) << r.msg;
    }
    if (*r.siteSaw) {
      EXPECT_TRUE(site->Saw(r.siteSaw)) << r.msg << " " << r.siteSaw;
    }
  }
  EXPECT_TRUE(ctrl->m_bUIActive);
  EXPECT_TRUE(site->focus) << "UI activation takes the focus through the site";
  // The double click row drew the bar from 10,12 to 74,16, and 40,13 lies in it. g_paintedView is
  // not set in this test, so the container does not paint the control over it.
  EXPECT_EQ(PixelOfWindow(container, 10 + 30, 12 + 1), RGB(0, 200, 0)) << "drawn through the site's DC";
  EXPECT_EQ(windowless->OnWindowMessage(WM_CHAR, 'a', 0, nullptr), E_POINTER);

  // Clicks fire events as in a window.
  DWORD cookie = 0;
  CComPtr<IConnectionPoint> cp;
  ASSERT_HRESULT_SUCCEEDED(Q<IConnectionPointContainer>()->FindConnectionPoint(DIID__ITestCtrlEvents, &cp));
  ASSERT_HRESULT_SUCCEEDED(cp->Advise(static_cast<IDispatch*>(site), &cookie));
  LRESULT result = 0;
  EXPECT_EQ(windowless->OnWindowMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 30), &result), S_OK);
  ASSERT_EQ(site->events.size(), 1u);
  EXPECT_EQ(site->events[0], (std::pair<DISPID, LONG>{1, 1}));
  cp->Unadvise(cookie);

  // Deactivation gives back capture and focus and tells the site.
  windowless->OnWindowMessage(WM_RBUTTONDOWN, MK_RBUTTON, 0, &result);
  ASSERT_TRUE(site->capture);
  site->calls.clear();
  EXPECT_HRESULT_SUCCEEDED(windowless->InPlaceDeactivate());
  EXPECT_FALSE(site->capture);
  EXPECT_FALSE(site->focus);
  EXPECT_TRUE(site->Saw("OnUIDeactivate"));
  EXPECT_TRUE(site->Saw("OnInPlaceDeactivateEx"));
  EXPECT_FALSE(ctrl->m_bWndLess);
  EXPECT_FALSE(ctrl->m_bInPlaceActive);
  EXPECT_EQ(windowless->OnWindowMessage(WM_CHAR, 'a', 0, &result), S_FALSE) << "inactive: nothing routed";
  // The last row left seen empty, so the WM_CHAR just sent would show here if it had been routed.
  EXPECT_TRUE(ctrl->seen.empty());
}

// Two reasons lead to an ordinary window although the site offers the windowless interfaces: the
// site answers S_FALSE to CanWindowlessActivate, or the control sets m_bWindowOnly.
TEST_F(AtlControl, ARefusingSiteOrAWindowOnlyControlGetsAWindow) {
  struct Row {
    bool allowWindowless;
    BOOL windowOnly;
  } rows[] = {{false, FALSE}, {true, TRUE}};
  // Both rows use the same control, so each pass ends with a deactivation to let the next one
  // activate afresh.
  for (const Row& r : rows) {
    site->offerWindowless = true;
    site->allowWindowless = r.allowWindowless;
    ctrl->m_bWindowOnly = r.windowOnly;
    site->calls.clear();
    Activate();
    EXPECT_FALSE(ctrl->m_bWndLess);
    ASSERT_TRUE(IsWindow(ctrl->m_hWnd));
    EXPECT_EQ(GetParent(ctrl->m_hWnd), container);
    // The extended call is used for a windowed activation too, as this site has the interface;
    // only its flags differ.
    EXPECT_TRUE(site->Saw("OnInPlaceActivateEx 0"));
    EXPECT_EQ(PixelOfControl(30, 30), RGB(0, 128, 255));
    // Its helpers work on the window; the site's windowless members are left alone.
    site->calls.clear();
    SendMessageW(ctrl->m_hWnd, WM_RBUTTONDOWN, MK_RBUTTON, 0);
    EXPECT_EQ(GetCapture(), ctrl->m_hWnd);
    SendMessageW(ctrl->m_hWnd, WM_RBUTTONUP, 0, 0);
    EXPECT_EQ(GetCapture(), nullptr);
    SendMessageW(ctrl->m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
    // The DC is the window's own this time, so the bar starts at 0,0 and 30,1 lies in it.
    EXPECT_EQ(PixelOfControl(30, 1), RGB(0, 200, 0));
    // Capture and drawing went to the window itself, so SetCapture, GetDC and ReleaseDC of the
    // site were not called.
    EXPECT_TRUE(site->calls.empty());
    HWND h = ctrl->m_hWnd;
    EXPECT_HRESULT_SUCCEEDED(Q<IOleInPlaceObject>()->InPlaceDeactivate());
    EXPECT_FALSE(IsWindow(h));
    EXPECT_TRUE(site->Saw("OnInPlaceDeactivateEx"));
  }
}

// ---- plain windows with message maps ----

LRESULT CALLBACK StaleProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

// Supplies a message map for chaining only: CMapWindow holds one as a member, and the test creates
// no window for it.
class CMapBase : public CWindowImpl<CMapBase> {
 public:
  BEGIN_MSG_MAP(CMapBase)
  MESSAGE_HANDLER(WM_USER + 2, OnBase)
  END_MSG_MAP()
  LRESULT OnBase(UINT, WPARAM, LPARAM, BOOL&) { return 200; }
};

// A window whose map mixes the kinds of entry: single messages, a range, commands by id or by id
// and code, a notification, and a chain to another object's map. The handlers return numbers that
// tell which one ran.
class CMapWindow : public CWindowImpl<CMapWindow, CWindow, CFrameWinTraits> {
 public:
  DECLARE_WND_CLASS(u"ZrAtlMapWindow")
  std::vector<std::string> seen;
  int finals = 0;
  CMapBase base;

  BEGIN_MSG_MAP(CMapWindow)
  MESSAGE_HANDLER(WM_CREATE, OnCreate)
  MESSAGE_HANDLER(WM_USER, OnUser)
  MESSAGE_RANGE_HANDLER(WM_USER + 10, WM_USER + 12, OnRange)
  COMMAND_ID_HANDLER(7, OnCommandSeven)
  COMMAND_HANDLER(8, 3, OnCommandEightThree)
  NOTIFY_HANDLER(9, 44, OnNotifyNine)
  MESSAGE_HANDLER(WM_USER + 1, OnDeclined)
  CHAIN_MSG_MAP_MEMBER(base)
  END_MSG_MAP()

  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL& handled) {
    seen.push_back("create");
    handled = FALSE;  // default processing goes on
    return 0;
  }
  LRESULT OnUser(UINT, WPARAM w, LPARAM, BOOL&) { return LRESULT(w * 2); }
  LRESULT OnRange(UINT m, WPARAM, LPARAM, BOOL&) { return LRESULT(m - WM_USER); }
  // The notification code is part of the result: command 7 with code 2 gives 72.
  LRESULT OnCommandSeven(WORD code, WORD, HWND, BOOL&) { return 70 + code; }
  LRESULT OnCommandEightThree(WORD, WORD, HWND, BOOL&) { return 83; }
  LRESULT OnNotifyNine(int, LPNMHDR, BOOL&) { return 94; }
  // Clearing handled lets the message go on to default processing, so the 5 is dropped and the
  // sender gets 0.
  LRESULT OnDeclined(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = FALSE;
    return 5;
  }
  void OnFinalMessage(HWND) override { ++finals; }
};

// Sends messages that hit or miss the map's entries and compares the answers, then checks the end
// of the window's life. It is outside the AtlControl fixture, so it starts and stops the windowing
// layer itself.
TEST(AtlWindow, MessageMapsRouteEveryKindOfHandler) {
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ASSERT_TRUE(zr::ui::Initialize());
  // A class of the same name left by an earlier load of the module is replaced.
  WNDCLASSW stale = {};
  stale.lpfnWndProc = StaleProc;
  stale.lpszClassName = u"ZrAtlMapWindow";
  // The class now exists under the name that DECLARE_WND_CLASS uses. If Create took it as it is,
  // messages would go to StaleProc and the rows below would get default answers.
  ASSERT_NE(RegisterClassW(&stale), 0);

  CMapWindow w;
  HWND h = w.Create(nullptr, RECT{0, 0, 100, 80}, u"map");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(w.m_hWnd, h);
  EXPECT_EQ(w.seen, std::vector<std::string>{"create"});
  EXPECT_EQ(DWORD(GetWindowLongW(h, GWL_STYLE)) & WS_CAPTION, DWORD(WS_CAPTION)) << "the frame traits' style";
  // Same sender and id, but code 45 has no entry in the map, so only nine reaches OnNotifyNine.
  NMHDR nine{h, 9, 44}, other{h, 9, 45};
  // The wanted values follow from the handlers: 21 * 2 = 42, 11 from the range, 70 + 2 = 72.
  // Command 8 with code 4 gives 0, because COMMAND_HANDLER has to match both id and code.
  struct Row {
    UINT msg;
    WPARAM w;
    LPARAM l;
    LRESULT want;
  } rows[] = {
      {WM_USER, 21, 0, 42},
      {WM_USER + 11, 0, 0, 11},
      {WM_COMMAND, MAKEWPARAM(7, 2), 0, 72},
      {WM_COMMAND, MAKEWPARAM(8, 3), 0, 83},
      {WM_COMMAND, MAKEWPARAM(8, 4), 0, 0},
      {WM_NOTIFY, 9, reinterpret_cast<LPARAM>(&nine), 94},
      {WM_NOTIFY, 9, reinterpret_cast<LPARAM>(&other), 0},
      {WM_USER + 1, 0, 0, 0},  // declined: the default procedure answers
      {WM_USER + 2, 0, 0, 200},  // from the chained map
  };
  for (const Row& r : rows) EXPECT_EQ(SendMessageW(h, r.msg, r.w, r.l), r.want) << r.msg;
  EXPECT_TRUE(w.DestroyWindow());
  // By the time DestroyWindow returns, the object has let go of its handle and OnFinalMessage has
  // run once, so w can go out of scope.
  EXPECT_EQ(w.m_hWnd, nullptr);
  EXPECT_EQ(w.finals, 1);
  zr::ui::Shutdown();
}

}  // namespace
