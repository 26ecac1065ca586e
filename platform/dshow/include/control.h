// The filter graph's automation interfaces: running (IMediaControl), events (IMediaEvent(Ex)),
// positions (IMediaPosition), audio (IBasicAudio), video (IBasicVideo(2)) and the video window
// (IVideoWindow). LONG arguments are the automation "long" (32 bits).
#pragma once

#include <oaidl.h>

#include "strmif.h"

// Declares the interfaces through which an application drives a filter graph, with no
// implementation behind them here. A typical caller builds the graph with RenderFile, starts it
// with Run, then reads events until completion and frees the parameters of each one. Position,
// audio, video and window settings are separate interfaces. Most derive from IDispatch and keep to
// automation types so that scripts can call them; the two for deferred commands derive from
// IUnknown. The order of methods fixes the vtable, so methods must not be moved or inserted.
typedef LONG OAFilterState;  // FILTER_STATE values
// Pointer-sized, since a window handle has to pass through an automation integer; a LONG would cut
// it to 32 bits on a 64-bit build.
typedef LONG_PTR OAHWND;
typedef LONG_PTR OAEVENT;

// All bits set, the same value as VARIANT_TRUE. The C constant TRUE is 1 and does not compare
// equal to it, so test results against OAFALSE.
#define OATRUE (-1)
#define OAFALSE (0)

// State changes may finish after the call returns: Run and Pause can give S_FALSE while filters
// are still moving, and GetState then waits up to msTimeout. Its VFW_S_STATE_INTERMEDIATE is a
// success code, so SUCCEEDED alone does not show that the state was reached. The IDispatch
// pointers handed out are references that the caller releases.
ZR_INTERFACE(IMediaControl, "56A868B1-0AD4-11CE-B03A-0020AF0BA770") : public IDispatch {
  STDMETHOD(Run)() PURE;
  STDMETHOD(Pause)() PURE;
  STDMETHOD(Stop)() PURE;
  // VFW_S_STATE_INTERMEDIATE while a transition is still under way after the time-out.
  STDMETHOD(GetState)(LONG msTimeout, OAFilterState* pfs) PURE;
  STDMETHOD(RenderFile)(BSTR strFilename) PURE;
  STDMETHOD(AddSourceFilter)(BSTR strFilename, IDispatch** ppUnk) PURE;
  STDMETHOD(get_FilterCollection)(IDispatch** ppUnk) PURE;
  STDMETHOD(get_RegFilterCollection)(IDispatch** ppUnk) PURE;
  STDMETHOD(StopWhenReady)() PURE;
};

// Each event taken with GetEvent needs a FreeEventParams call with the same code and parameters,
// because these may carry a BSTR or an interface reference that would otherwise leak. The handle
// from GetEventHandle tells only that the queue holds something, so after a wake-up call GetEvent
// with a zero time-out until it returns E_ABORT.
ZR_INTERFACE(IMediaEvent, "56A868B6-0AD4-11CE-B03A-0020AF0BA770") : public IDispatch {
  STDMETHOD(GetEventHandle)(OAEVENT* hEvent) PURE;
  // E_ABORT when no event came within msTimeout.
  STDMETHOD(GetEvent)(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, LONG msTimeout) PURE;
  STDMETHOD(WaitForCompletion)(LONG msTimeout, LONG* pEvCode) PURE;
  STDMETHOD(CancelDefaultHandling)(LONG lEvCode) PURE;
  STDMETHOD(RestoreDefaultHandling)(LONG lEvCode) PURE;
  STDMETHOD(FreeEventParams)(LONG lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) PURE;
};

#define AM_MEDIAEVENT_NONOTIFY 0x01

// The message posted to the window is only a hint that events are waiting: it carries
// lInstanceData, not the event. Its handler should loop on GetEvent and accept an empty queue,
// since an earlier message may already have drained it. Call SetNotifyWindow with a null window
// before the window is destroyed. The new methods follow those of IMediaEvent, so a pointer to
// this interface also serves as the base.
ZR_INTERFACE(IMediaEventEx, "56A868C0-0AD4-11CE-B03A-0020AF0BA770") : public IMediaEvent {
  STDMETHOD(SetNotifyWindow)(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData) PURE;
  STDMETHOD(SetNotifyFlags)(LONG lNoNotifyFlags) PURE;
  STDMETHOD(GetNotifyFlags)(LONG* lplNoNotifyFlags) PURE;
};

// REFTIME is a double in seconds, unlike the 100 ns integers of REFERENCE_TIME: 1.5 here is
// 15000000 there.
ZR_INTERFACE(IMediaPosition, "56A868B2-0AD4-11CE-B03A-0020AF0BA770") : public IDispatch {
  STDMETHOD(get_Duration)(REFTIME* plength) PURE;
  STDMETHOD(put_CurrentPosition)(REFTIME llTime) PURE;
  STDMETHOD(get_CurrentPosition)(REFTIME* pllTime) PURE;
  STDMETHOD(get_StopTime)(REFTIME* pllTime) PURE;
  STDMETHOD(put_StopTime)(REFTIME llTime) PURE;
  STDMETHOD(get_PrerollTime)(REFTIME* pllTime) PURE;
  STDMETHOD(put_PrerollTime)(REFTIME llTime) PURE;
  STDMETHOD(put_Rate)(double dRate) PURE;
  STDMETHOD(get_Rate)(double* pdRate) PURE;
  STDMETHOD(CanSeekForward)(LONG* pCanSeekForward) PURE;
  STDMETHOD(CanSeekBackward)(LONG* pCanSeekBackward) PURE;
};

// The volume scale is logarithmic, so a linear slider must be converted with 2000 * log10(x): a
// tenth of the amplitude is -2000, and half is about -602. Zero has no logarithm and has to be
// mapped to -10000 directly.
ZR_INTERFACE(IBasicAudio, "56A868B3-0AD4-11CE-B03A-0020AF0BA770") : public IDispatch {
  STDMETHOD(put_Volume)(LONG lVolume) PURE;  // -10000 (silence) to 0 (full), in 1/100 dB
  STDMETHOD(get_Volume)(LONG* plVolume) PURE;
  STDMETHOD(put_Balance)(LONG lBalance) PURE;  // -10000 (left) to 10000 (right)
  STDMETHOD(get_Balance)(LONG* plBalance) PURE;
};

// Properties come as put and get pairs with put first, except BorderColor and FullScreenMode,
// where get comes first; that order is part of the vtable and must stay. SetWindowPosition takes a
// width and a height, not a right and bottom edge: a RECT of 10, 20, 330, 260 is passed as 10, 20,
// 320, 240. A window given an owner should be hidden and have its owner reset to null before the
// owner is destroyed.
ZR_INTERFACE(IVideoWindow, "56A868B4-0AD4-11CE-B03A-0020AF0BA770") : public IDispatch {
  STDMETHOD(put_Caption)(BSTR strCaption) PURE;
  STDMETHOD(get_Caption)(BSTR* strCaption) PURE;
  STDMETHOD(put_WindowStyle)(LONG WindowStyle) PURE;
  STDMETHOD(get_WindowStyle)(LONG* WindowStyle) PURE;
  STDMETHOD(put_WindowStyleEx)(LONG WindowStyleEx) PURE;
  STDMETHOD(get_WindowStyleEx)(LONG* WindowStyleEx) PURE;
  STDMETHOD(put_AutoShow)(LONG AutoShow) PURE;
  STDMETHOD(get_AutoShow)(LONG* AutoShow) PURE;
  STDMETHOD(put_WindowState)(LONG WindowState) PURE;
  STDMETHOD(get_WindowState)(LONG* WindowState) PURE;
  STDMETHOD(put_BackgroundPalette)(LONG BackgroundPalette) PURE;
  STDMETHOD(get_BackgroundPalette)(LONG* pBackgroundPalette) PURE;
  STDMETHOD(put_Visible)(LONG Visible) PURE;
  STDMETHOD(get_Visible)(LONG* pVisible) PURE;
  STDMETHOD(put_Left)(LONG Left) PURE;
  STDMETHOD(get_Left)(LONG* pLeft) PURE;
  STDMETHOD(put_Width)(LONG Width) PURE;
  STDMETHOD(get_Width)(LONG* pWidth) PURE;
  STDMETHOD(put_Top)(LONG Top) PURE;
  STDMETHOD(get_Top)(LONG* pTop) PURE;
  STDMETHOD(put_Height)(LONG Height) PURE;
  STDMETHOD(get_Height)(LONG* pHeight) PURE;
  STDMETHOD(put_Owner)(OAHWND Owner) PURE;
  STDMETHOD(get_Owner)(OAHWND* Owner) PURE;
  STDMETHOD(put_MessageDrain)(OAHWND Drain) PURE;
  STDMETHOD(get_MessageDrain)(OAHWND* Drain) PURE;
  STDMETHOD(get_BorderColor)(LONG* Color) PURE;
  STDMETHOD(put_BorderColor)(LONG Color) PURE;
  STDMETHOD(get_FullScreenMode)(LONG* FullScreenMode) PURE;
  STDMETHOD(put_FullScreenMode)(LONG FullScreenMode) PURE;
  STDMETHOD(SetWindowForeground)(LONG Focus) PURE;
  STDMETHOD(NotifyOwnerMessage)(OAHWND hwnd, LONG uMsg, LONG_PTR wParam, LONG_PTR lParam) PURE;
  STDMETHOD(SetWindowPosition)(LONG Left, LONG Top, LONG Width, LONG Height) PURE;
  STDMETHOD(GetWindowPosition)(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) PURE;
  STDMETHOD(GetMinIdealImageSize)(LONG* pWidth, LONG* pHeight) PURE;
  STDMETHOD(GetMaxIdealImageSize)(LONG* pWidth, LONG* pHeight) PURE;
  STDMETHOD(GetRestorePosition)(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) PURE;
  STDMETHOD(HideCursor)(LONG HideCursor) PURE;
  STDMETHOD(IsCursorHidden)(LONG* CursorHidden) PURE;
};

// The source rectangle selects part of the video in its own pixels, and the destination rectangle
// places it in the window, so the two together crop and stretch. GetCurrentImage is called twice:
// with a null image to learn the size in bytes, then with a buffer of that size, which receives a
// bitmap header followed by the pixels. The IsUsingDefault methods answer S_OK or S_FALSE, both
// success codes, so compare with S_OK.
ZR_INTERFACE(IBasicVideo, "56A868B5-0AD4-11CE-B03A-0020AF0BA770") : public IDispatch {
  STDMETHOD(get_AvgTimePerFrame)(REFTIME* pAvgTimePerFrame) PURE;
  STDMETHOD(get_BitRate)(LONG* pBitRate) PURE;
  STDMETHOD(get_BitErrorRate)(LONG* pBitErrorRate) PURE;
  STDMETHOD(get_VideoWidth)(LONG* pVideoWidth) PURE;
  STDMETHOD(get_VideoHeight)(LONG* pVideoHeight) PURE;
  STDMETHOD(put_SourceLeft)(LONG SourceLeft) PURE;
  STDMETHOD(get_SourceLeft)(LONG* pSourceLeft) PURE;
  STDMETHOD(put_SourceWidth)(LONG SourceWidth) PURE;
  STDMETHOD(get_SourceWidth)(LONG* pSourceWidth) PURE;
  STDMETHOD(put_SourceTop)(LONG SourceTop) PURE;
  STDMETHOD(get_SourceTop)(LONG* pSourceTop) PURE;
  STDMETHOD(put_SourceHeight)(LONG SourceHeight) PURE;
  STDMETHOD(get_SourceHeight)(LONG* pSourceHeight) PURE;
  STDMETHOD(put_DestinationLeft)(LONG DestinationLeft) PURE;
  STDMETHOD(get_DestinationLeft)(LONG* pDestinationLeft) PURE;
  STDMETHOD(put_DestinationWidth)(LONG DestinationWidth) PURE;
  STDMETHOD(get_DestinationWidth)(LONG* pDestinationWidth) PURE;
  STDMETHOD(put_DestinationTop)(LONG DestinationTop) PURE;
  STDMETHOD(get_DestinationTop)(LONG* pDestinationTop) PURE;
  STDMETHOD(put_DestinationHeight)(LONG DestinationHeight) PURE;
  STDMETHOD(get_DestinationHeight)(LONG* pDestinationHeight) PURE;
  STDMETHOD(SetSourcePosition)(LONG Left, LONG Top, LONG Width, LONG Height) PURE;
  STDMETHOD(GetSourcePosition)(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) PURE;
  STDMETHOD(SetDefaultSourcePosition)() PURE;
  STDMETHOD(SetDestinationPosition)(LONG Left, LONG Top, LONG Width, LONG Height) PURE;
  STDMETHOD(GetDestinationPosition)(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) PURE;
  STDMETHOD(SetDefaultDestinationPosition)() PURE;
  STDMETHOD(GetVideoSize)(LONG* pWidth, LONG* pHeight) PURE;
  STDMETHOD(GetVideoPaletteEntries)(LONG StartIndex, LONG Entries, LONG* pRetrieved, LONG* pPalette) PURE;
  STDMETHOD(GetCurrentImage)(LONG* pBufferSize, LONG* pDIBImage) PURE;
  STDMETHOD(IsUsingDefaultSource)() PURE;
  STDMETHOD(IsUsingDefaultDestination)() PURE;
};

// The ratio is that of the picture as shown, which can differ from its pixel size: 720 by 576
// video with a ratio of 16 to 9 is 1024 wide at full height.
ZR_INTERFACE(IBasicVideo2, "329BB360-F6EA-11D1-9038-00A0C9697298") : public IBasicVideo {
  STDMETHOD(GetPreferredAspectRatio)(LONG* plAspectX, LONG* plAspectY) PURE;
};

// Commands queued for a stream or presentation time.
ZR_INTERFACE(IDeferredCommand, "56A868B8-0AD4-11CE-B03A-0020AF0BA770") : public IUnknown {
  STDMETHOD(Cancel)() PURE;
  STDMETHOD(Confidence)(LONG* pConfidence) PURE;
  STDMETHOD(Postpone)(REFTIME newtime) PURE;
  STDMETHOD(GetHResult)(HRESULT* phrResult) PURE;
};

// The call is described as for IDispatch::Invoke: an interface, a dispatch identifier, flags and
// cArgs arguments. The two methods differ in the time base that the time is measured against. The
// object returned through pCmd is the handle by which a queued command can be cancelled or
// postponed, and the caller releases it.
ZR_INTERFACE(IQueueCommand, "56A868B7-0AD4-11CE-B03A-0020AF0BA770") : public IUnknown {
  STDMETHOD(InvokeAtStreamTime)(IDeferredCommand** pCmd, REFTIME time, GUID* iid, LONG dispidMethod, short wFlags,
                                LONG cArgs, VARIANT* pDispParams, VARIANT* pvarResult, short* puArgErr) PURE;
  STDMETHOD(InvokeAtPresentationTime)(IDeferredCommand** pCmd, REFTIME time, GUID* iid, LONG dispidMethod,
                                      short wFlags, LONG cArgs, VARIANT* pDispParams, VARIANT* pvarResult,
                                      short* puArgErr) PURE;
};

// Statistics kept by the filters of a graph.
ZR_INTERFACE(IAMStats, "BC9BCF80-DCD2-11D2-ABF6-00A0C905F375") : public IDispatch {
  STDMETHOD(Reset)() PURE;
  STDMETHOD(get_Count)(LONG* plCount) PURE;
  STDMETHOD(GetValueByIndex)(LONG lIndex, BSTR* szName, LONG* lCount, double* dLast, double* dAverage,
                             double* dStdDev, double* dMin, double* dMax) PURE;
  STDMETHOD(GetValueByName)(BSTR szName, LONG* lIndex, LONG* lCount, double* dLast, double* dAverage,
                            double* dStdDev, double* dMin, double* dMax) PURE;
  STDMETHOD(GetIndex)(BSTR szName, LONG lCreate, LONG* plIndex) PURE;
  STDMETHOD(AddValue)(LONG lIndex, double dValue) PURE;
};
