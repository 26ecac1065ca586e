// OLE embedding and control interfaces: the object and its sites, in-place activation, views,
// advise sinks and holders, controls, quick activation, property notification, links and
// running objects. Declarations only; the control base (atlctl.h) implements the object side.
#pragma once

#include <ocidl.h>
#include <objidl.h>

#include "win32/dragdrop.h"
#include "win32/gdi.h"
#include "win32/types.h"
#include "win32/window.h"

// Gives containers and embedded objects the shared binary contract for activation, drawing,
// notification and linking, plus one inline colour conversion. A container hands its site to the
// object and sends it a verb; the object answers through the site, frame and document-window
// interfaces to negotiate placement, menus and border space. Changes travel back through advise
// sinks and property sinks, whose connection cookies must be kept for the later Unadvise. Vtable
// slots follow declaration order, so reordering or inserting a method breaks binary callers.
struct tagLOGPALETTE;
typedef struct tagLOGPALETTE LOGPALETTE;

typedef DWORD OLE_COLOR;
typedef RECTL* LPRECTL;
typedef const RECTL* LPCRECTL;
typedef SIZEL* LPSIZEL;
// An alias of HMENU, not a distinct type, so the compiler accepts the shared menu and its
// descriptor swapped in IOleInPlaceFrame::SetMenu.
typedef HMENU HOLEMENU;
// The four RECT members hold thicknesses here, not coordinates: {0, 30, 0, 20} asks for 30 pixels
// at the top and 20 at the bottom.
typedef RECT BORDERWIDTHS;
typedef LPRECT LPBORDERWIDTHS;
typedef const RECT* LPCBORDERWIDTHS;

// Variable-length block: the offsets count bytes from the start of the structure, and the strings
// and device mode live in the tail that begins at tdData. The fixed header takes 4 + 4 * 2 = 12
// bytes, so a name placed first has offset 12. Copy tdSize bytes, since plain assignment loses the
// tail.
typedef struct tagDVTARGETDEVICE {
  DWORD tdSize;
  WORD tdDriverNameOffset;
  WORD tdDeviceNameOffset;
  WORD tdPortNameOffset;
  WORD tdExtDevmodeOffset;
  BYTE tdData[1];
} DVTARGETDEVICE;

typedef struct tagOLEVERB {
  LONG lVerb;
  LPOLESTR lpszVerbName;
  DWORD fuFlags;
  DWORD grfAttribs;
} OLEVERB, *LPOLEVERB;

// The object sets cb before passing this to GetWindowContext and the container fills the rest. The
// accelerator table stays the container's, so the object must not destroy it.
typedef struct tagOIFI {
  UINT cb;
  BOOL fMDIApp;
  HWND hwndFrame;
  HACCEL haccel;
  UINT cAccelEntries;
} OLEINPLACEFRAMEINFO, *LPOLEINPLACEFRAMEINFO;

// Menu counts for six alternating groups: the container fills 0, 2 and 4, the object 1, 3 and 5. A
// group starts at the sum of the widths before it, so with {1, 2, 1, 0, 1, 0} group 2 starts at
// position 3.
typedef struct tagOleMenuGroupWidths {
  LONG width[6];
} OLEMENUGROUPWIDTHS, *LPOLEMENUGROUPWIDTHS;

typedef struct tagCONTROLINFO {
  ULONG cb;
  HACCEL hAccel;
  USHORT cAccel;
  DWORD dwFlags;
} CONTROLINFO, *LPCONTROLINFO;

typedef struct tagExtentInfo {
  ULONG cb;
  DWORD dwExtentMode;
  SIZEL sizelProposed;
} DVEXTENTINFO;

// Floating point because a container may measure in units other than whole pixels; TransformCoords
// converts between these and HIMETRIC.
typedef struct tagPOINTF {
  float x;
  float y;
} POINTF, *LPPOINTF;

// Verbs, misc status bits, close options, user types, moniker kinds.
#define OLEIVERB_PRIMARY 0L
// Negative numbers are the predefined verbs; an object numbers its own verbs from zero up, so the
// two sets do not collide.
#define OLEIVERB_SHOW (-1L)
#define OLEIVERB_OPEN (-2L)
#define OLEIVERB_HIDE (-3L)
#define OLEIVERB_UIACTIVATE (-4L)
#define OLEIVERB_INPLACEACTIVATE (-5L)
#define OLEIVERB_DISCARDUNDOSTATE (-6L)
#define OLEIVERB_PROPERTIES (-7L)

// Independent bits, combined in the status from GetMiscStatus and in QACONTROL::dwMiscStatus.
#define OLEMISC_RECOMPOSEONRESIZE 0x1
#define OLEMISC_ONLYICONIC 0x2
#define OLEMISC_INSERTNOTREPLACE 0x4
#define OLEMISC_STATIC 0x8
#define OLEMISC_CANTLINKINSIDE 0x10
#define OLEMISC_CANLINKBYOLE1 0x20
#define OLEMISC_ISLINKOBJECT 0x40
#define OLEMISC_INSIDEOUT 0x80
#define OLEMISC_ACTIVATEWHENVISIBLE 0x100
#define OLEMISC_RENDERINGISDEVICEINDEPENDENT 0x200
#define OLEMISC_INVISIBLEATRUNTIME 0x400
#define OLEMISC_ALWAYSRUN 0x800
#define OLEMISC_ACTSLIKEBUTTON 0x1000
#define OLEMISC_ACTSLIKELABEL 0x2000
#define OLEMISC_NOUIACTIVATE 0x4000
#define OLEMISC_ALIGNABLE 0x8000
#define OLEMISC_SIMPLEFRAME 0x10000
// Asks the container to call SetClientSite before loading the object's state, so ambient
// properties can be read during the load.
#define OLEMISC_SETCLIENTSITEFIRST 0x20000

#define OLECLOSE_SAVEIFDIRTY 0
#define OLECLOSE_NOSAVE 1
#define OLECLOSE_PROMPTSAVE 2
#define USERCLASSTYPE_FULL 1
#define USERCLASSTYPE_SHORT 2
#define USERCLASSTYPE_APPNAME 3
#define OLEWHICHMK_CONTAINER 1
#define OLEWHICHMK_OBJREL 2
#define OLEWHICHMK_OBJFULL 3

// View status values are bits to be combined, whereas the hit results below are plain alternatives
// to be compared for equality.
#define VIEWSTATUS_OPAQUE 1
#define VIEWSTATUS_SOLIDBKGND 2
#define VIEWSTATUS_DVASPECTOPAQUE 4
#define VIEWSTATUS_DVASPECTTRANSPARENT 8
#define HITRESULT_OUTSIDE 0
#define HITRESULT_TRANSPARENT 1
#define HITRESULT_CLOSE 2
#define HITRESULT_HIT 3
#define DVEXTENT_CONTENT 0
#define DVEXTENT_INTEGRAL 1

// Boolean ambients packed into QACONTAINER::dwAmbientFlags, which saves the control a separate
// property query for each bit.
#define QACONTAINER_SHOWHATCHING 0x1
#define QACONTAINER_SHOWGRABHANDLES 0x2
#define QACONTAINER_USERMODE 0x4
#define QACONTAINER_DISPLAYASDEFAULT 0x8
#define QACONTAINER_UIDEAD 0x10
#define QACONTAINER_AUTOCLIP 0x20
#define QACONTAINER_MESSAGEREFLECT 0x40
#define QACONTAINER_SUPPORTSMNEMONICS 0x80

#define ADVF_NODATA 1
// Sends a first notification at once instead of waiting for a change. Together with ADVF_ONLYONCE
// (2 | 4 = 6) the sink gets that single notice and the connection then ends.
#define ADVF_PRIMEFIRST 2
#define ADVF_ONLYONCE 4

// Ambient and stock property identifiers.
#define DISPID_AMBIENT_BACKCOLOR (-701)
#define DISPID_AMBIENT_DISPLAYNAME (-702)
#define DISPID_AMBIENT_FONT (-703)
#define DISPID_AMBIENT_FORECOLOR (-704)
#define DISPID_AMBIENT_LOCALEID (-705)
#define DISPID_AMBIENT_MESSAGEREFLECT (-706)
#define DISPID_AMBIENT_SCALEUNITS (-707)
#define DISPID_AMBIENT_TEXTALIGN (-708)
#define DISPID_AMBIENT_USERMODE (-709)
#define DISPID_AMBIENT_UIDEAD (-710)
#define DISPID_AMBIENT_SHOWGRABHANDLES (-711)
#define DISPID_AMBIENT_SHOWHATCHING (-712)
#define DISPID_AMBIENT_DISPLAYASDEFAULT (-713)
#define DISPID_AMBIENT_SUPPORTSMNEMONICS (-714)
#define DISPID_AMBIENT_AUTOCLIP (-715)
#define DISPID_AMBIENT_APPEARANCE (-716)
// From here on the ids name stock properties, which the control implements; the ambient ids above
// are read from the container's site.
#define DISPID_BACKCOLOR (-501)
#define DISPID_BACKSTYLE (-502)
#define DISPID_BORDERCOLOR (-503)
#define DISPID_BORDERSTYLE (-504)
#define DISPID_ENABLED (-514)
#define DISPID_HWND (-515)
#define DISPID_APPEARANCE (-520)
#define DISPID_MOUSEPOINTER (-521)
#define DISPID_MOUSEICON (-522)

// Result codes.
#ifndef OLE_E_ADVF
#define OLE_E_ADVF ((HRESULT)0x80040001L)
#endif
#ifndef OLE_E_ADVISENOTSUPPORTED
#define OLE_E_ADVISENOTSUPPORTED ((HRESULT)0x80040003L)
#endif
#ifndef OLE_E_NOCONNECTION
#define OLE_E_NOCONNECTION ((HRESULT)0x80040004L)
#endif
#ifndef OLE_E_BLANK
#define OLE_E_BLANK ((HRESULT)0x80040007L)
#endif
#ifndef OLE_E_INVALIDRECT
#define OLE_E_INVALIDRECT ((HRESULT)0x8004000DL)
#endif
#ifndef OLE_E_NOT_INPLACEACTIVE
#define OLE_E_NOT_INPLACEACTIVE ((HRESULT)0x80040010L)
#endif
#ifndef OLE_S_USEREG
// A success code despite its place among the errors: the severity bit is clear, so SUCCEEDED
// accepts it. Callers must compare for it explicitly to fall back on the registry.
#define OLE_S_USEREG ((HRESULT)0x00040000L)
#endif
#ifndef DV_E_FORMATETC
#define DV_E_FORMATETC ((HRESULT)0x80040064L)
#endif
#ifndef DV_E_LINDEX
#define DV_E_LINDEX ((HRESULT)0x80040068L)
#endif
#ifndef DV_E_DVASPECT
#define DV_E_DVASPECT ((HRESULT)0x8004006BL)
#endif
#ifndef VIEW_E_DRAW
#define VIEW_E_DRAW ((HRESULT)0x80040140L)
#endif
#ifndef OLEOBJ_E_NOVERBS
#define OLEOBJ_E_NOVERBS ((HRESULT)0x80040180L)
#endif
#ifndef OLEOBJ_S_INVALIDVERB
// Shares its low bits with OLEOBJ_E_NOVERBS: 0x00040180 and 0x80040180 differ only in the severity
// bit, so testing the code part alone confuses them.
#define OLEOBJ_S_INVALIDVERB ((HRESULT)0x00040180L)
#endif
#ifndef OLEOBJ_S_CANNOT_DOVERB_NOW
#define OLEOBJ_S_CANNOT_DOVERB_NOW ((HRESULT)0x00040181L)
#endif
#ifndef CTL_E_GETNOTSUPPORTED
// Facility 0x0A is the control facility, and the low word 0x18A is error number 394.
#define CTL_E_GETNOTSUPPORTED ((HRESULT)0x800A018AL)
#endif

#ifndef E_ABORT
#define E_ABORT ((HRESULT)0x80004004L)
#endif

// Forward declarations suffice because these types appear below only behind pointers.
struct IOleContainer;
struct IOleInPlaceActiveObject;
struct IFont;
struct IOleUndoManager;
struct IBindHost;

// The methods return void, so a sink cannot report failure to the sender. The medium passed to
// OnDataChange stays the sender's; a sink that needs the data later must copy it.
ZR_INTERFACE(IAdviseSink, "0000010F-0000-0000-C000-000000000046") : public IUnknown {
  STDMETHOD_(void, OnDataChange)(FORMATETC* format, STGMEDIUM* medium) PURE;
  STDMETHOD_(void, OnViewChange)(DWORD aspect, LONG index) PURE;
  STDMETHOD_(void, OnRename)(IMoniker* moniker) PURE;
  STDMETHOD_(void, OnSave)() PURE;
  STDMETHOD_(void, OnClose)() PURE;
};

ZR_INTERFACE(IAdviseSinkEx, "3AF24290-0C96-11CE-A0CF-00AA00600AB8") : public IAdviseSink {
  STDMETHOD_(void, OnViewStatusChange)(DWORD viewStatus) PURE;
};

// An object can forward its own Advise, Unadvise and EnumAdvise here, then use the SendOn methods
// to reach the registered sinks.
ZR_INTERFACE(IOleAdviseHolder, "00000111-0000-0000-C000-000000000046") : public IUnknown {
  STDMETHOD(Advise)(IAdviseSink* sink, DWORD* connection) PURE;
  STDMETHOD(Unadvise)(DWORD connection) PURE;
  STDMETHOD(EnumAdvise)(IEnumSTATDATA** advises) PURE;
  STDMETHOD(SendOnRename)(IMoniker* moniker) PURE;
  STDMETHOD(SendOnSave)() PURE;
  STDMETHOD(SendOnClose)() PURE;
};

// The data object is passed in because the holder fetches the data from it for sinks that did not
// ask for ADVF_NODATA.
ZR_INTERFACE(IDataAdviseHolder, "00000110-0000-0000-C000-000000000046") : public IUnknown {
  STDMETHOD(Advise)(IDataObject* data, FORMATETC* format, DWORD advf, IAdviseSink* sink, DWORD* connection) PURE;
  STDMETHOD(Unadvise)(DWORD connection) PURE;
  STDMETHOD(EnumAdvise)(IEnumSTATDATA** advises) PURE;
  STDMETHOD(SendOnDataChange)(IDataObject* data, DWORD reserved, DWORD advf) PURE;
};

// Next returns S_FALSE when it delivers fewer verbs than requested. The caller frees the returned
// verb names with the task allocator.
ZR_INTERFACE(IEnumOLEVERB, "00000104-0000-0000-C000-000000000046") : public IUnknown {
  STDMETHOD(Next)(ULONG count, LPOLEVERB verbs, ULONG* fetched) PURE;
  STDMETHOD(Skip)(ULONG count) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumOLEVERB** copy) PURE;
};

ZR_INTERFACE(IOleClientSite, "00000118-0000-0000-C000-000000000046") : public IUnknown {
  STDMETHOD(SaveObject)() PURE;
  STDMETHOD(GetMoniker)(DWORD assign, DWORD which, IMoniker** moniker) PURE;
  STDMETHOD(GetContainer)(IOleContainer** container) PURE;
  STDMETHOD(ShowObject)() PURE;
  STDMETHOD(OnShowWindow)(BOOL show) PURE;
  STDMETHOD(RequestNewObjectLayout)() PURE;
};

// Object and site hold references to each other, so the container breaks the cycle with Close and
// SetClientSite(null). Extents are in HIMETRIC, 2540 to the inch: 96 pixels at 96 dpi become 2540.
// The DoVerb rectangle is in pixels of the parent window instead.
ZR_INTERFACE(IOleObject, "00000112-0000-0000-C000-000000000046") : public IUnknown {
  STDMETHOD(SetClientSite)(IOleClientSite* site) PURE;
  STDMETHOD(GetClientSite)(IOleClientSite** site) PURE;
  STDMETHOD(SetHostNames)(LPCOLESTR containerApp, LPCOLESTR containerObject) PURE;
  STDMETHOD(Close)(DWORD saveOption) PURE;
  STDMETHOD(SetMoniker)(DWORD which, IMoniker* moniker) PURE;
  STDMETHOD(GetMoniker)(DWORD assign, DWORD which, IMoniker** moniker) PURE;
  STDMETHOD(InitFromData)(IDataObject* data, BOOL creation, DWORD reserved) PURE;
  STDMETHOD(GetClipboardData)(DWORD reserved, IDataObject** data) PURE;
  STDMETHOD(DoVerb)(LONG verb, LPMSG msg, IOleClientSite* site, LONG index, HWND parent, LPCRECT pos) PURE;
  STDMETHOD(EnumVerbs)(IEnumOLEVERB** verbs) PURE;
  STDMETHOD(Update)() PURE;
  STDMETHOD(IsUpToDate)() PURE;
  STDMETHOD(GetUserClassID)(CLSID* clsid) PURE;
  STDMETHOD(GetUserType)(DWORD form, LPOLESTR* name) PURE;
  STDMETHOD(SetExtent)(DWORD aspect, SIZEL* size) PURE;
  STDMETHOD(GetExtent)(DWORD aspect, SIZEL* size) PURE;
  STDMETHOD(Advise)(IAdviseSink* sink, DWORD* connection) PURE;
  STDMETHOD(Unadvise)(DWORD connection) PURE;
  STDMETHOD(EnumAdvise)(IEnumSTATDATA** advises) PURE;
  STDMETHOD(GetMiscStatus)(DWORD aspect, DWORD* status) PURE;
  STDMETHOD(SetColorScheme)(LOGPALETTE* palette) PURE;
};

ZR_INTERFACE(IOleWindow, "00000114-0000-0000-C000-000000000046") : public IUnknown {
  STDMETHOD(GetWindow)(HWND* hwnd) PURE;
  STDMETHOD(ContextSensitiveHelp)(BOOL enter) PURE;
};

// Border space is negotiated in order: GetBorder, RequestBorderSpace, then SetBorderSpace once the
// request is granted. Null widths to SetBorderSpace mean the object needs no space and the
// container may keep its own tools.
ZR_INTERFACE(IOleInPlaceUIWindow, "00000115-0000-0000-C000-000000000046") : public IOleWindow {
  STDMETHOD(GetBorder)(LPRECT border) PURE;
  STDMETHOD(RequestBorderSpace)(LPCBORDERWIDTHS widths) PURE;
  STDMETHOD(SetBorderSpace)(LPCBORDERWIDTHS widths) PURE;
  STDMETHOD(SetActiveObject)(IOleInPlaceActiveObject* object, LPCOLESTR name) PURE;
};

// The object calls InsertMenus, adds its groups, then SetMenu. On deactivation it takes its own
// items out before RemoveMenus, and destroys the shared menu afterwards.
ZR_INTERFACE(IOleInPlaceFrame, "00000116-0000-0000-C000-000000000046") : public IOleInPlaceUIWindow {
  STDMETHOD(InsertMenus)(HMENU shared, LPOLEMENUGROUPWIDTHS widths) PURE;
  STDMETHOD(SetMenu)(HMENU shared, HOLEMENU descriptor, HWND activeObject) PURE;
  STDMETHOD(RemoveMenus)(HMENU shared) PURE;
  STDMETHOD(SetStatusText)(LPCOLESTR text) PURE;
  STDMETHOD(EnableModeless)(BOOL enable) PURE;
  STDMETHOD(TranslateAccelerator)(LPMSG msg, WORD id) PURE;
};

// TranslateAccelerator returns S_OK when the message was consumed and S_FALSE when the caller
// should continue processing it.
ZR_INTERFACE(IOleInPlaceActiveObject, "00000117-0000-0000-C000-000000000046") : public IOleWindow {
  STDMETHOD(TranslateAccelerator)(LPMSG msg) PURE;
  STDMETHOD(OnFrameWindowActivate)(BOOL activate) PURE;
  STDMETHOD(OnDocWindowActivate)(BOOL activate) PURE;
  STDMETHOD(ResizeBorder)(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frameWindow) PURE;
  STDMETHOD(EnableModeless)(BOOL enable) PURE;
};

// Activation runs CanInPlaceActivate, OnInPlaceActivate, GetWindowContext, then OnUIActivate;
// deactivation reports the UI level first. The object releases the frame and document pointers it
// receives. After OnPosRectChange the container replies through SetObjectRects, which is what
// actually moves the object.
ZR_INTERFACE(IOleInPlaceSite, "00000119-0000-0000-C000-000000000046") : public IOleWindow {
  STDMETHOD(CanInPlaceActivate)() PURE;
  STDMETHOD(OnInPlaceActivate)() PURE;
  STDMETHOD(OnUIActivate)() PURE;
  STDMETHOD(GetWindowContext)(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT pos, LPRECT clip,
                              LPOLEINPLACEFRAMEINFO info) PURE;
  STDMETHOD(Scroll)(SIZE extent) PURE;
  STDMETHOD(OnUIDeactivate)(BOOL undoable) PURE;
  STDMETHOD(OnInPlaceDeactivate)() PURE;
  STDMETHOD(DiscardUndoState)() PURE;
  STDMETHOD(DeactivateAndUndo)() PURE;
  STDMETHOD(OnPosRectChange)(LPCRECT pos) PURE;
};

ZR_INTERFACE(IOleInPlaceSiteEx, "9C2CAD80-3424-11CF-B670-00AA004CD6D8") : public IOleInPlaceSite {
  STDMETHOD(OnInPlaceActivateEx)(BOOL* noRedraw, DWORD flags) PURE;
  STDMETHOD(OnInPlaceDeactivateEx)(BOOL noRedraw) PURE;
  STDMETHOD(RequestUIActivate)() PURE;
};

// A site that hosts objects without windows of their own: it draws them, hands them its
// messages, and holds capture, focus and DCs for them.
#define ACTIVATE_WINDOWLESS 1
#define OLEDC_NODRAW 0x01
#define OLEDC_PAINTBKGND 0x02
#define OLEDC_OFFSCREEN 0x04

// GetCapture and GetFocus answer by result code, S_OK or S_FALSE, since there is no window handle
// to return. Each successful GetDC needs its ReleaseDC before the next one.
ZR_INTERFACE(IOleInPlaceSiteWindowless, "922EADA0-3424-11CF-B670-00AA004CD6D8") : public IOleInPlaceSiteEx {
  STDMETHOD(CanWindowlessActivate)() PURE;
  STDMETHOD(GetCapture)() PURE;
  STDMETHOD(SetCapture)(BOOL capture) PURE;
  STDMETHOD(GetFocus)() PURE;
  STDMETHOD(SetFocus)(BOOL focus) PURE;
  STDMETHOD(GetDC)(LPCRECT rect, DWORD flags, HDC* hdc) PURE;
  STDMETHOD(ReleaseDC)(HDC hdc) PURE;
  STDMETHOD(InvalidateRect)(LPCRECT rect, BOOL erase) PURE;
  STDMETHOD(InvalidateRgn)(HRGN region, BOOL erase) PURE;
  STDMETHOD(ScrollRect)(INT dx, INT dy, LPCRECT scroll, LPCRECT clip) PURE;
  STDMETHOD(AdjustRect)(LPRECT rect) PURE;
  STDMETHOD(OnDefWindowMessage)(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) PURE;
};

ZR_INTERFACE(IOleInPlaceObject, "00000113-0000-0000-C000-000000000046") : public IOleWindow {
  STDMETHOD(InPlaceDeactivate)() PURE;
  STDMETHOD(UIDeactivate)() PURE;
  STDMETHOD(SetObjectRects)(LPCRECT pos, LPCRECT clip) PURE;
  STDMETHOD(ReactivateAndUndo)() PURE;
};

// The site delivers window messages through OnWindowMessage; S_FALSE means unhandled, so the
// container applies its default processing.
ZR_INTERFACE(IOleInPlaceObjectWindowless, "1C2056CC-5EF4-101B-8BC8-00AA003E3B29") : public IOleInPlaceObject {
  STDMETHOD(OnWindowMessage)(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) PURE;
  STDMETHOD(GetDropTarget)(IDropTarget** target) PURE;
};

// Called periodically during a long Draw with the caller's contArg; returning FALSE abandons the
// drawing and Draw reports E_ABORT.
typedef BOOL(STDMETHODCALLTYPE* ZR_DRAW_CONTINUE)(ULONG_PTR);

// Holds one advise connection, not a list: SetAdvise replaces the previous sink and a null sink
// removes it. The cookie from Freeze must go back to Unfreeze, or that view stays fixed.
ZR_INTERFACE(IViewObject, "0000010D-0000-0000-C000-000000000046") : public IUnknown {
  STDMETHOD(Draw)(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* target, HDC targetDev, HDC hdcDraw,
                  LPCRECTL bounds, LPCRECTL wbounds, ZR_DRAW_CONTINUE cont, ULONG_PTR contArg) PURE;
  STDMETHOD(GetColorSet)(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* target, HDC targetDev,
                         LOGPALETTE** colors) PURE;
  STDMETHOD(Freeze)(DWORD aspect, LONG index, void* aspectInfo, DWORD* freeze) PURE;
  STDMETHOD(Unfreeze)(DWORD freeze) PURE;
  STDMETHOD(SetAdvise)(DWORD aspects, DWORD advf, IAdviseSink* sink) PURE;
  STDMETHOD(GetAdvise)(DWORD* aspects, DWORD* advf, IAdviseSink** sink) PURE;
};

ZR_INTERFACE(IViewObject2, "00000127-0000-0000-C000-000000000046") : public IViewObject {
  STDMETHOD(GetExtent)(DWORD aspect, LONG index, DVTARGETDEVICE* target, LPSIZEL size) PURE;
};

ZR_INTERFACE(IViewObjectEx, "3AF24292-0C96-11CE-A0CF-00AA00600AB8") : public IViewObject2 {
  STDMETHOD(GetRect)(DWORD aspect, LPRECTL rect) PURE;
  STDMETHOD(GetViewStatus)(DWORD* status) PURE;
  STDMETHOD(QueryHitPoint)(DWORD aspect, LPCRECT bounds, POINT point, LONG closeHint, DWORD* result) PURE;
  STDMETHOD(QueryHitRect)(DWORD aspect, LPCRECT bounds, LPCRECT rect, LONG closeHint, DWORD* result) PURE;
  STDMETHOD(GetNaturalExtent)(DWORD aspect, LONG index, DVTARGETDEVICE* target, HDC targetDev,
                              DVEXTENTINFO* info, LPSIZEL size) PURE;
};

// FreezeEvents calls nest, so each TRUE needs a matching FALSE. OnAmbientPropertyChange may
// receive DISPID_UNKNOWN, meaning several ambients changed and should be read again.
ZR_INTERFACE(IOleControl, "B196B288-BAB4-101A-B69C-00AA00341D07") : public IUnknown {
  STDMETHOD(GetControlInfo)(CONTROLINFO* info) PURE;
  STDMETHOD(OnMnemonic)(MSG* msg) PURE;
  STDMETHOD(OnAmbientPropertyChange)(DISPID id) PURE;
  STDMETHOD(FreezeEvents)(BOOL freeze) PURE;
};

ZR_INTERFACE(IOleControlSite, "B196B289-BAB4-101A-B69C-00AA00341D07") : public IUnknown {
  STDMETHOD(OnControlInfoChanged)() PURE;
  STDMETHOD(LockInPlaceActive)(BOOL lock) PURE;
  STDMETHOD(GetExtendedControl)(IDispatch** control) PURE;
  STDMETHOD(TransformCoords)(POINTL* himetric, POINTF* container, DWORD flags) PURE;
  STDMETHOD(TranslateAccelerator)(MSG* msg, DWORD modifiers) PURE;
  STDMETHOD(OnFocus)(BOOL gotFocus) PURE;
  STDMETHOD(ShowPropertyFrame)() PURE;
};

// Ask OnRequestEdit before changing a property, as S_FALSE vetoes the change; call OnChanged after
// the new value is in place, because sinks may read it back at once.
ZR_INTERFACE(IPropertyNotifySink, "9BFBBC02-EFF1-101A-84ED-00AA00341D07") : public IUnknown {
  STDMETHOD(OnChanged)(DISPID id) PURE;
  STDMETHOD(OnRequestEdit)(DISPID id) PURE;
};

// The container sets cbSize and leaves unsupported interfaces null. The pointers are lent for the
// QuickActivate call, so the control takes its own reference to what it keeps.
typedef struct tagQACONTAINER {
  ULONG cbSize;
  IOleClientSite* pClientSite;
  IAdviseSinkEx* pAdviseSink;
  IPropertyNotifySink* pPropertyNotifySink;
  IUnknown* pUnkEventSink;
  DWORD dwAmbientFlags;
  OLE_COLOR colorFore;
  OLE_COLOR colorBack;
  IFont* pFont;
  IOleUndoManager* pUndoMgr;
  DWORD dwAppearance;
  LONG lcid;
  HPALETTE hpal;
  IBindHost* pBindHost;
  IOleControlSite* pOleControlSite;
  IServiceProvider* pServiceProvider;
} QACONTAINER;

// Filled in by the control. The container keeps the two cookies to disconnect its event and
// property sinks later.
typedef struct tagQACONTROL {
  ULONG cbSize;
  DWORD dwMiscStatus;
  DWORD dwViewStatus;
  DWORD dwEventCookie;
  DWORD dwPropNotifyCookie;
  DWORD dwPointerActivationPolicy;
} QACONTROL;

// QuickActivate replaces the separate round of site, advise and status calls, and belongs before
// the control's state is loaded.
ZR_INTERFACE(IQuickActivate, "CF51ED10-62FE-11CF-BF86-00A0C9034836") : public IUnknown {
  STDMETHOD(QuickActivate)(QACONTAINER* container, QACONTROL* control) PURE;
  STDMETHOD(SetContentExtent)(LPSIZEL size) PURE;
  STDMETHOD(GetContentExtent)(LPSIZEL size) PURE;
};

ZR_INTERFACE(IOleLink, "0000011D-0000-0000-C000-000000000046") : public IUnknown {
  STDMETHOD(SetUpdateOptions)(DWORD options) PURE;
  STDMETHOD(GetUpdateOptions)(DWORD* options) PURE;
  STDMETHOD(SetSourceMoniker)(IMoniker* moniker, REFCLSID clsid) PURE;
  STDMETHOD(GetSourceMoniker)(IMoniker** moniker) PURE;
  STDMETHOD(SetSourceDisplayName)(LPCOLESTR name) PURE;
  STDMETHOD(GetSourceDisplayName)(LPOLESTR* name) PURE;
  STDMETHOD(BindToSource)(DWORD flags, IBindCtx* context) PURE;
  STDMETHOD(BindIfRunning)() PURE;
  STDMETHOD(GetBoundSource)(IUnknown** source) PURE;
  STDMETHOD(UnbindSource)() PURE;
  STDMETHOD(Update)(IBindCtx* context) PURE;
};

// IsRunning returns a BOOL, not an HRESULT: its FALSE is 0, the same value as S_OK, so testing it
// with SUCCEEDED reads a stopped object as running.
ZR_INTERFACE(IRunnableObject, "00000126-0000-0000-C000-000000000046") : public IUnknown {
  STDMETHOD(GetRunningClass)(LPCLSID clsid) PURE;
  STDMETHOD(Run)(IBindCtx* context) PURE;
  STDMETHOD_(BOOL, IsRunning)() PURE;
  STDMETHOD(LockRunning)(BOOL lock, BOOL lastUnlockCloses) PURE;
  STDMETHOD(SetContainedObject)(BOOL contained) PURE;
};

// {7EBDAAE0-8120-11CF-899F-00AA00688B10} and the two pages after it.
DEFINE_GUID(CLSID_StockFontPage, 0x7EBDAAE0, 0x8120, 0x11CF, 0x89, 0x9F, 0x00, 0xAA, 0x00, 0x68, 0x8B, 0x10);
// The page ids differ only in the last digit of the first group: E0 font, E1 colour, E2 picture.
DEFINE_GUID(CLSID_StockColorPage, 0x7EBDAAE1, 0x8120, 0x11CF, 0x89, 0x9F, 0x00, 0xAA, 0x00, 0x68, 0x8B, 0x10);
DEFINE_GUID(CLSID_StockPicturePage, 0x7EBDAAE2, 0x8120, 0x11CF, 0x89, 0x9F, 0x00, 0xAA, 0x00, 0x68, 0x8B, 0x10);

// An OLE colour as a colour reference: system colours (high byte 0x80) through GetSysColor,
// plain references as they are. E_INVALIDARG for any other high byte.
inline HRESULT OleTranslateColor(OLE_COLOR color, HPALETTE, COLORREF* out) {
  COLORREF c;
  // OLE_COLOR is unsigned, so the shift brings in zeros and 0x8000000F yields exactly 0x80; a
  // signed type could yield a negative number that matches no case.
  switch (color >> 24) {
    case 0x80:
      // The low 16 bits are the system colour index, so 0x8000000F asks for index 15, the button
      // face. Bits 16 to 23 are ignored.
      c = ::GetSysColor(int(color & 0xFFFF));
      break;
    case 0x00:
    case 0x01:
    case 0x02:
      // Drops the tag byte and keeps blue, green and red: 0x02FF0000 becomes 0x00FF0000, pure
      // blue.
      c = color & 0xFFFFFF;
      break;
    default:
      // Leaves before the store, so the caller's colour keeps its old value on failure.
      return E_INVALIDARG;
  }
  // A null out is accepted, which lets a caller merely check whether a colour is valid.
  if (out) *out = c;
  return S_OK;
}
