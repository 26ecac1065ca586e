// CGraphBuilder: the DirectShow graph builder under the library's conversion, playback and
// capture objects. It owns the filter graph and the interfaces cached from it, a hidden event
// window through which graph events and timer ticks reach the owner's thread, the
// preferred-filter table and the graph log.
//
// Single-threaded: every operation runs on the thread that created the builder; the event
// window belongs to that thread, so container callbacks never run beside the owner's calls.
#pragma once

#include <dshow.h>
#include <ocidl.h>
#include <windows.h>
#include <zr_filtermerit.h>

#include <string>


#include "graph/filter_interfaces.h"
#include "graph/graph_position_info.h"
#include "graph/graph_ref.h"
#include "graph/interface_array.h"
#include "server/full_screen_window.h"
#include "server/log_file.h"
#include "server/utility.h"

class CParamBag;
class CGraphBuilder;

// The message the graph posts to the event window when events wait in its queue.
#define WM_GRAPHNOTIFY 2024
#define WM_GRAPHBUILT 2025

// Number of preferred-filter slots.
#define GRAPH_PREFERRED_SLOTS 23

// The container contract: the conversion, playback and capture objects register themselves
// with SetContainerEventSink and receive graph events and timer ticks through it.
class CGraphContainerEventSink {
 public:
  // A failure skips the batch's events (OnEventsEnd still follows).
  virtual HRESULT OnEventsBegin(LONG* pState) = 0;
  // 1: let the builder apply its default handling; other non-negative: handled; negative: stop
  // draining after this event.
  virtual HRESULT OnMediaEvent(LONG code, LONG_PTR param1, LONG_PTR param2, LONG* pState) = 0;
  virtual HRESULT OnEventsEnd(LONG* pState) = 0;
  virtual HRESULT OnTimer(UINT_PTR id) = 0;
  // A build on another thread has ended (WM_GRAPHBUILT, posted by that thread to the event window).
  virtual void OnGraphBuilt() {}

 protected:
  virtual ~CGraphContainerEventSink() = default;
};

// The builder's hidden window for graph events, timers and reposted input.
class CGraphBuilderEventSink {
 public:
  explicit CGraphBuilderEventSink(CGraphBuilder* builder) : m_builder(builder) {}
  ~CGraphBuilderEventSink() { Destroy(); }
  CGraphBuilderEventSink(const CGraphBuilderEventSink&) = delete;
  CGraphBuilderEventSink& operator=(const CGraphBuilderEventSink&) = delete;

  BOOL Create();
  void Destroy();
  HWND GetHwnd() const { return m_hwnd; }

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL* handled);

  CGraphBuilder* m_builder;
  HWND m_hwnd = nullptr;
};

// The client window that hosts the video: the builder subclasses it to keep the video laid
// out, to pass on the system messages the renderer needs and to turn mouse input into DVD menu
// selection.
class CGraphBuilderWindowFrame {
 public:
  explicit CGraphBuilderWindowFrame(CGraphBuilder* builder) : m_builder(builder) {}
  ~CGraphBuilderWindowFrame() { Detach(); }
  CGraphBuilderWindowFrame(const CGraphBuilderWindowFrame&) = delete;
  CGraphBuilderWindowFrame& operator=(const CGraphBuilderWindowFrame&) = delete;
  HWND GetHwnd() const;
  // Subclasses the window and adds WS_CLIPCHILDREN to its style.
  void Attach(HWND hwnd);
  // Gives the window back its own procedure (when it still exists) and holds no window; false
  // when another procedure was installed over the subclass meanwhile (the subclass then stays,
  // passing every message on).
  bool Detach();

 private:
  struct Hook;
  static LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  CGraphBuilder* m_builder;
  Hook* m_hook = nullptr;
};

// A predicate over a filter: S_OK for a filter that the caller should pass over, S_FALSE for one
// it may use.
struct IFilterTest {
  virtual HRESULT Test(IBaseFilter* filter) = 0;

 protected:
  virtual ~IFilterTest() = default;
};

// Passes over the digital tuners that must not be taken as upstream devices.
class CFilterTest : public IFilterTest {
 public:
  HRESULT Test(IBaseFilter* filter) override;
};

// Free functions of filter creation.
// The filter's display name in task memory (CoTaskMemFree).
HRESULT GetFilterName(IUnknown* object, LPWSTR* ppName);
// Binds a moniker (or, with a bag that names a class, creates that class) to a filter.
HRESULT BindMonikerToFilter(IMoniker* moniker, IBaseFilter** ppFilter, CParamBag* bag);
// Media subtype families: S_OK when the subtype belongs to the family, S_FALSE otherwise.
HRESULT IsMpegFamilySubtype(const GUID* subtype);
HRESULT IsIsoFamilySubtype(const GUID* subtype);
// Property pages: S_OK when an object of a none-terminated list (each distinct object once), the
// object, or the filter or one of its pins offers at least one page.
HRESULT HasAnyPropertyPages(IUnknown** objects);
HRESULT HasPropertyPages(IUnknown* object);
HRESULT HasFilterPropertyPages(IBaseFilter* filter);
// The sink's current target name in task memory (CoTaskMemFree).
HRESULT GetSinkFileName(IUnknown* sink, LPWSTR* ppName);
// The multiplexer's byte count.
HRESULT GetMuxOutputSize(IBaseFilter* filter, LONGLONG* bytes);
// The first input pin of the filter that offers IStream.
HRESULT FindInputStreamPin(IBaseFilter* filter, IStream** ppStream);

class CGraphBuilder : public IServiceProvider,
                      public IAMGraphBuilderCallback,
                      public IZrFilterMeritPolicy,
                      public IFullScreenWndNotifications {
 public:
  CGraphBuilder();
  CGraphBuilder(const CGraphBuilder&) = delete;
  CGraphBuilder& operator=(const CGraphBuilder&) = delete;

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IServiceProvider: the graph's site services (bind host, log file, the merits of filters in
  // the builder's graphs).
  STDMETHODIMP QueryService(REFGUID service, REFIID riid, void** ppv) override;

 protected:
  virtual ~CGraphBuilder();

 public:
  // Drains the graph's event queue (message WM_GRAPHNOTIFY on the event window).
  virtual void OnGraphNotify();
  // A timer tick of the event window, passed to the container.
  virtual void OnTimer(UINT_PTR id);

  // ---- Lifecycle and graph ----
  HRESULT CreateGraph();
  HRESULT ReleaseGraph();
  // Removes every filter that is not in the none-terminated keep list.
  HRESULT Teardown(IBaseFilter** keep);
  HRESULT SetContainerEventSink(CGraphContainerEventSink* sink);
  void SetBuildFlags(DWORD bits) { m_buildFlags = bits; }
  DWORD GetBuildFlags() const { return m_buildFlags; }
  void SetUseDVDSource(BOOL use) { m_useDVDSource = use; }
  BOOL GetUseDVDSource() const { return m_useDVDSource; }
  // Shows or hides the video window inside the frame window, draining its input to the event
  // window; E_NOINTERFACE without a video window.
  HRESULT ShowVideoWindow(BOOL show);
  // The client window that hosts the video (none: no frame); always S_OK.
  HRESULT SetVideoWindowFrame(HWND frame);
  HRESULT GetVideoWindowFrame(HWND* frame) const;
  HWND GetVideoWindowFrame() const { return m_frameWindow.GetHwnd(); }
  // The window that owns the video window now (the first filter answering IVideoWindow, else
  // the graph's own), or none.
  HWND GetVideoOwner();
  BOOL HasVideoMixingRenderer();
  // Full-screen playback: with the Video Mixing Renderer in the library's own full-screen
  // window, else in the renderer's own mode. A value counts as on when its low 16 bits are not 0.
  HRESULT SetFullScreenMode(LONG on);
  // OATRUE or OAFALSE.
  HRESULT GetFullScreenMode(LONG* on);
  HRESULT EnterOwnFullScreen();
  // Detaches and attaches the frame again (Windows 7 and later workstations only).
  void ReattachVideoWindowFrame();
  // IFullScreenWndNotifications
  void OnFullScreenClosed() override;
  void OnDisplayChange() override {}
  // Messages of the frame window (every one is passed on to the window's own procedure after).
  void OnFrameMessage(HWND frame, UINT msg, WPARAM wParam, LPARAM lParam);
  IzrmmLogFile* GetLogFile();
  HRESULT OpenLogFile(LPCWSTR fileName, LONG flags);
  HRESULT CloseLogFile();
  IGraphBuilder* GetGraph() const { return m_graph; }
  HWND GetEventWindow() const { return m_eventWindow.GetHwnd(); }
  // Makes a video renderer now, on the calling thread (which owns its window), for the next
  // playback render to take instead of making one: a render on another thread then shows its
  // video in a window of this thread. The builder holds it until taken or replaced (null drops it).
  HRESULT PrepareVideoRenderer();
  void DropSpareVideoRenderer();

  // ---- Graph control ----
  HRESULT Run();
  HRESULT Pause();
  HRESULT Stop();
  HRESULT StopWhenReady();
  HRESULT GetState(LONG msTimeout, OAFilterState* state);
  HRESULT SetCurrentFrame(LONGLONG frame);
  HRESULT SetSyncSource(IReferenceClock* clock);
  HRESULT SetDefaultSyncSource();

  // ---- Events and timers ----
  HRESULT SetTimer(UINT_PTR id, UINT periodMs);
  HRESULT KillTimer(UINT_PTR id);
  HRESULT CancelDefaultHandling(LONG code);
  HRESULT RestoreDefaultHandling(LONG code);
  // Waits for the end of playback of the graph, or of one filter.
  HRESULT WaitForGraphEvent(LONG msTimeout, LONG* code, IBaseFilter* filter);

  // ---- Filters and services ----
  HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name);
  HRESULT RemoveFilter(IBaseFilter* filter);
  // The system capture graph builders, created once per graph on first use; none after a
  // failed creation until ReleaseGraph. Not counted for the caller.
  ICaptureGraphBuilder* GetCaptureGraphBuilder();
  ICaptureGraphBuilder2* GetCaptureGraphBuilder2();
  HRESULT RegisterInROT(DWORD* cookie, IMoniker** moniker);
  HRESULT EditGraph();

  // ---- Filter creation and lookup ----
  HRESULT GetMonikerFriendlyName(IMoniker* moniker, BSTR* text);
  HRESULT AddFilterFromMoniker(IMoniker* moniker, LPCWSTR name, IBaseFilter** ppFilter, CParamBag* bag);
  HRESULT AddFilterByDisplayName(LPCWSTR displayName, LPCWSTR name, IBaseFilter** ppFilter, CParamBag* bag);
  HRESULT CreateFilterByDisplayName(LPCWSTR displayName, IBaseFilter** ppFilter);
  HRESULT AddWrappedFilter(IUnknown* object, LPCWSTR name, IBaseFilter** ppFilter);
  HRESULT AddInternalFilter(LPFNNewCOMObject creator, LPCWSTR name, IBaseFilter** ppFilter);
  HRESULT AddNullRenderer(LPCWSTR name, IBaseFilter** ppFilter);
  HRESULT AllocCaptureFile(LPCWSTR fileName, DWORDLONG size);
  // Adds the first device of the category (of that friendly name, when one is given) that the
  // upstream pin or filter connects to directly; S_FALSE for an empty category, E_FAIL for none.
  HRESULT FindCategoryFilter(IUnknown* upstream, REFCLSID category, LPCWSTR friendlyName, IBaseFilter** ppFilter);
  HRESULT AddUpstreamDeviceForPin(IPin* input, const GUID* categories, IFilterTest* test, int classMode);
  HRESULT InsertStreamConverter(IBaseFilter* filter);
  HRESULT IsPinConnected(IPin* pin);
  HRESULT HasUnconnectedOutputPin(IBaseFilter* filter);
  HRESULT HasOutputPin(IBaseFilter* filter, const GUID* category, const GUID* type);
  HRESULT IsFilterUpstreamOfPin(IBaseFilter* filter, IPin* pin);
  HRESULT IsFilterUpstreamOf(IBaseFilter* filter, IBaseFilter* other);
  HRESULT FindPreviewPin(IBaseFilter* filter, const GUID* majorType, BOOL unconnectedOnly, IPin** ppPin);
  HRESULT FindInterfaceDownstreamOfFilter(IBaseFilter* filter, REFIID riid, void** ppv);
  HRESULT PinHasMpegType(const GUID* majorType, IPin* pin, GUID* subtype);
  HRESULT PinHasIsoType(const GUID* majorType, IPin* pin, GUID* subtype);
  HRESULT IsMpegFamilyDecoder(const GUID* majorType, IBaseFilter* filter, GUID* subtype);
  HRESULT IsIsoFamilyDecoder(const GUID* majorType, IBaseFilter* filter, GUID* subtype);

  // ---- Graph inspection ----
  HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID riid, void** ppv);
  HRESULT FindVideoInterface(const GUID* category, IBaseFilter* filter, REFIID riid, void** ppv);
  HRESULT FindInterfaceInGraph(REFIID riid, void** ppv);
  HRESULT FindPinInterfaceOnFilter(IBaseFilter* filter, PIN_DIRECTION dir, REFIID riid, void** ppv);
  HRESULT FindPinInterfaceInGraph(PIN_DIRECTION dir, REFIID riid, void** ppv);
  HRESULT FindInterfaceUpstream(IPin* pin, REFIID riid, void** ppv);
  HRESULT FindInterfaceUpstreamOfFilter(IBaseFilter* filter, REFIID riid, void** ppv);
  HRESULT FindInterfaceDownstream(IPin* pin, REFIID riid, void** ppv);
  HRESULT PinMatches(IPin* pin, PIN_DIRECTION dir, const GUID* category, const GUID* majorType, BOOL unconnectedOnly);
  // `object` is a pin or a filter.
  HRESULT FindPin(IUnknown* object, PIN_DIRECTION dir, const GUID* category, const GUID* majorType,
                  BOOL unconnectedOnly, int index, IPin** ppPin);
  HRESULT FindPinOnFilter(IBaseFilter* filter, PIN_DIRECTION dir, const GUID* category, const GUID* majorType,
                          BOOL unconnectedOnly, int index, IPin** ppPin);
  HRESULT GetPinFilter(IPin* pin, IBaseFilter** ppFilter);
  HRESULT GetConnectedFilter(IPin* pin, IBaseFilter** ppFilter);
  HRESULT FindFreeDownstreamPin(IUnknown* object, const GUID* category, const GUID* majorType, IPin** ppPin);
  HRESULT FindPinByName(IBaseFilter* filter, LPCWSTR name, IPin** ppPin);
  HRESULT FindPinByNamePart(IBaseFilter* filter, LPCWSTR text, IPin** ppPin);
  HRESULT HasPinNamed(IBaseFilter* filter, LPCWSTR name);
  HRESULT PinAcceptsMediaType(const GUID* majorType, IPin* pin);
  HRESULT IsFilterConnected(IBaseFilter* filter);
  // Fills the array with the graph's filters (counted) and one none element.
  HRESULT GetFilters(CFilterArray& filters);
  HRESULT IsSplitterFilter(IBaseFilter* filter);
  HRESULT FindSplitterFilter(IBaseFilter** ppFilter);
  HRESULT IsDvdNavigator(IBaseFilter* filter);
  HRESULT HasDvdNavigator();
  HRESULT IsDmoWrapper(IBaseFilter* filter);
  HRESULT FindFilter(const GUID* majorType, IBaseFilter** ppFilter, GUID* subtype);
  HRESULT IsCompressedStreamDecoder(const GUID* majorType, IBaseFilter* filter, GUID* subtype);
  HRESULT PinCarriesCompressedSubtype(const GUID* majorType, IPin* pin, GUID* subtype);
  BOOL IsPreferredFilter(int slot, const VARIANT& value);
  BOOL IsPreferredMPEG2Splitter(const VARIANT& value);
  static HRESULT IsUncompressedVideoSubtype(const GUID* subtype);
  static HRESULT IsFourCCSubtype(const GUID* subtype);
  static HRESULT IsCompressedFourCCSubtype(const GUID* subtype);
  static HRESULT IsMp4aSubtype(const GUID* subtype);
  static HRESULT IsAacWaveSubtype(const GUID* subtype);
  static HRESULT IsH264Subtype(const GUID* subtype);
  static HRESULT IsAvc1Subtype(const GUID* subtype);
  HRESULT Disconnect(IPin* pin);
  HRESULT Connect(IPin* output, IPin* input);
  HRESULT ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type);
  // `dir` is a PIN_DIRECTION or -1 for both.
  HRESULT DisconnectFilterPins(IBaseFilter* filter, int dir);
  HRESULT DisconnectOutputPins(IBaseFilter* filter);
  HRESULT CollectConnections(CPinArray& pins, IPin* start);
  HRESULT DetachNullRenderer(IBaseFilter* renderer, IPin** ppPin);
  HRESULT DisconnectPinPairs(CPinArray& pins);
  HRESULT ReconnectPinPairs(CPinArray& pins);
  HRESULT SetRendererFilter(IBaseFilter* filter);
  HRESULT GetRendererFilter(IBaseFilter** ppFilter);
  HRESULT SetMidiRendererFilter(IBaseFilter* filter);
  HRESULT GetMidiRendererFilter(IBaseFilter** ppFilter);
  HRESULT IsAviDivXSource();

 private:
  friend class CGraphBuilderEventSink;
  // Messages of the event window: TRUE when consumed.
  BOOL HandleEventWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  // Maps a point from video-window to frame-window coordinates; FALSE when it cannot.
  BOOL MapVideoToFrame(POINT* pt);
  // Default handling of one graph event.
  void DefaultEventHandling(LONG code, LONG_PTR param1, LONG_PTR param2);
  HRESULT QueryMediaControl(IMediaControl** control);
  HRESULT QueryMediaSeeking(IMediaSeeking** seeking);
  HRESULT FindFamilyDecoder(HRESULT (*family)(const GUID*), const GUID* majorType, IBaseFilter* filter, GUID* subtype);
  HRESULT PinHasFamilyType(HRESULT (*family)(const GUID*), const GUID* majorType, IPin* pin, GUID* subtype);
  HRESULT UpstreamSearch(IBaseFilter* filter, IBaseFilter* other, int depth);
  HRESULT FindFreeDownstreamPinFrom(IUnknown* object, const GUID* category, const GUID* majorType, IPin** ppPin,
                                    int depth);

  // Graph builder core: the data model.
  LONG m_refCount = 0;
  IBaseFilter* m_audioRenderer = nullptr;
  IBaseFilter* m_midiRenderer = nullptr;
  LONG m_currentVideoSlot = -1;
  int m_sourceVideoWidth = 0, m_sourceVideoHeight = 0;
  LONG m_currentAudioSlot = -1;
  BOOL m_captureBuilderTried = FALSE;
  ICaptureGraphBuilder* m_captureBuilder = nullptr;
  BOOL m_captureBuilder2Tried = FALSE;
  ICaptureGraphBuilder2* m_captureBuilder2 = nullptr;
  IGraphBuilder* m_graph = nullptr;
  IObjectWithSite* m_siteLink = nullptr;
  IMediaControl* m_mediaControl = nullptr;
  IMediaEventEx* m_mediaEvents = nullptr;
  IVideoWindow* m_videoWindow = nullptr;
  IMediaPosition* m_mediaPosition = nullptr;
  IMediaSeeking* m_mediaSeeking = nullptr;
  IBasicAudio* m_basicAudio = nullptr;
  IBasicVideo* m_basicVideo = nullptr;
  CGraphContainerEventSink* m_container = nullptr;  // not counted
  DWORD m_videoSizeBits = 319;
  double m_zoom = 1.0;
  SHORT m_autoSize = 0;
  DWORD m_buildFlags = 0;
  CGraphBuilderEventSink m_eventWindow;
  CGraphBuilderWindowFrame m_frameWindow;
  CLogFile* m_logFile = nullptr;
  BOOL m_useDVDSource = FALSE;
  std::u16string m_sourceCause;
  DWORD m_dvdMenuChains = 0;
  BSTR m_preferredFilters[GRAPH_PREFERRED_SLOTS] = {};
  DWORD m_fullScreenSavedSizeBits = 0;
  HWND m_fullScreenSavedFrame = nullptr;
  CZRFullScreenWnd* m_fullScreenWindow = nullptr;  // own full-screen mode: the window (deletes itself)
  IBaseFilter* m_spareVideoRenderer = nullptr;  // made by PrepareVideoRenderer, counted

 public:

  // Source selection (graph_source.cpp)
  // Turns a source name into a source filter: DVD folders, audio-CD tracks, URLs and the
  // stream schemes go to dedicated sources, any other name to the graph's own selection.
  HRESULT AddSourceFilter(LPCWSTR name, LPCWSTR filterName, IBaseFilter** ppFilter);
  // A DVD folder's navigation files are checked before the navigator opens them; a damaged
  // disc is refused with what is wrong in SourceCause().
  HRESULT AddDVDSource(LPCWSTR path, LPCWSTR filterName, IBaseFilter** ppFilter);
  // What was wrong with the source the last AddSourceFilter refused, in words; empty when the
  // code says all there is.
  const std::u16string& SourceCause() const { return m_sourceCause; }
  // The program chains of the menus of the disc the navigator was last given.
  DWORD DvdMenuChains() const { return m_dvdMenuChains; }
  HRESULT CreateDvdNavigatorForDecoders(REFCLSID navigator, LPCWSTR firstDecoder, LPCWSTR secondDecoder,
                                        IBaseFilter** ppFilter);
  HRESULT AddCDAudioSource(LPCWSTR path, LPCWSTR filterName, IBaseFilter** ppFilter);
  HRESULT AddUrlSource(LPCWSTR url, LPCWSTR filterName, IBaseFilter** ppFilter);
  HRESULT AddSourceByClsid(REFCLSID clsid, LPCWSTR name, LPCWSTR filterName, IBaseFilter** ppFilter);
  HRESULT AddZrsfSource(LPCWSTR name, LPCWSTR filterName, IBaseFilter** ppFilter);
  HRESULT AddSourceFromMoniker(IBindCtx* ctx, IMoniker* moniker, LPCWSTR filterName, IBaseFilter** ppFilter);
  // Media held in memory, read through a stream moniker. With own set, the handle or array is
  // the call's from then on (freed with the memory stream, or at once when the call fails before
  // the stream holds it); otherwise the caller keeps it alive while the source exists.
  HRESULT AddStreamSource(IStream* stream, LPCWSTR filterName, IBaseFilter** ppFilter);
  HRESULT AddHGlobalSource(HGLOBAL hGlobal, BOOL own, LPCWSTR filterName, IBaseFilter** ppFilter);
  HRESULT AddArraySource(SAFEARRAY* array, BOOL own, LPCWSTR filterName, IBaseFilter** ppFilter);
  // S_OK when the filter is of the kind, S_FALSE otherwise.
  HRESULT IsNetworkSourceFilter(IBaseFilter* filter);
  HRESULT IsRtspSourceFilter(IBaseFilter* filter);
  HRESULT IsUnseekableSource(IBaseFilter* filter);
  HRESULT IsAsfSourceFilter(IBaseFilter* filter);

  // Preferred filters and selection (graph_preferred.cpp)
  // Slot 0..22: S_OK, E_INVALIDARG, E_OUTOFMEMORY or the failure of the name's resolution; a
  // null value means none passed.
  HRESULT SetPreferredFilter(int slot, LPCWSTR value);
  HRESULT GetPreferredFilter(int slot, BSTR* value);
  HRESULT SetPreferredMPEG2Splitter(LPCWSTR value);
  HRESULT GetPreferredMPEG2Splitter(BSTR* value);
  BOOL HasPreferredFilters();
  // IAMGraphBuilderCallback: refuses the candidates that must give way to a preferred filter.
  STDMETHODIMP SelectedFilter(IMoniker* moniker) override;
  STDMETHODIMP CreatedFilter(IBaseFilter* filter) override;
  // IZrFilterMeritPolicy: the system MPEG-2 Splitter has at least MERIT_NORMAL + 1 in the
  // builder's graphs, whatever its registration says.
  STDMETHODIMP GetGraphMerit(IMoniker* filter, DWORD registered, DWORD* merit) override;

 private:
  void ClearPreferredSlot(int slot);
  HRESULT PutPreferredSlot(int slot, const char16_t* value);
  // The slot's value when it has at least 2 characters, else null.
  const char16_t* PreferredSlotValue(int slot) const;
  bool RefusedByDecoderSlot(int slot, int first, int last, IMoniker* moniker, const char16_t* name);

 public:

  // Stream rendering (graph_render.cpp, graph_render_chains.cpp)
  // The creator function of an internal filter.
  typedef LPFNNewCOMObject FilterCreator;
  // Discovers the source's streams and renders each allowed one: with a sink through its
  // synchronisation chain to the multiplexer or sink (conversion), else to renderers (playback).
  // The chains are none-terminated arrays (may be absent). S_OK, E_POINTER, VFW_E_CANNOT_RENDER
  // when nothing could be rendered, or the failure that aborted the work; the graph is then
  // back to what it was.
  HRESULT RenderStreams(IBaseFilter* source, IBaseFilter** audioChain, IBaseFilter** videoChain, IBaseFilter* sink,
                        DWORD* renderedMask, DWORD* availableMask, IBaseFilter* mux, DWORD options, DWORD allowedMask,
                        GUID* videoSubtype, GUID* audioSubtype, LONG formatKind);
  // The picture size of the video stream the last RenderStreams found (0 when none or unknown).
  void GetSourceVideoSize(int* width, int* height) const {
    *width = m_sourceVideoWidth;
    *height = m_sourceVideoHeight;
  }
  // pin (or a filter's pin of the category and type) -> chain[0] -> ... -> target, each chain
  // filter added under its display name.
  HRESULT RenderThroughFilterChain(const GUID* category, const GUID* type, IUnknown* pin, IBaseFilter** chain,
                                   IBaseFilter* target);
  // [first filter], processors, gate, [last filter] as the chain.
  HRESULT RenderThroughSyncChain(const GUID* category, const GUID* type, IPin* pin, FilterCreator first,
                                 IBaseFilter** processors, FilterCreator last, IBaseFilter* target, DWORD options);
  HRESULT RenderThroughProcessorChain(const GUID* category, const GUID* type, IPin* pin, FilterCreator first,
                                      IBaseFilter** processors, IBaseFilter* target);
  // upstream (filter or pin) -> [created filter] -> gate -> downstream, all direct.
  HRESULT InsertGateChain(IUnknown* upstream, FilterCreator creator, IBaseFilter* downstream);
  // A free output pin of the upstream filter (or the upstream pin) to a free input pin of the
  // downstream filter; direct connections accept S_OK only.
  HRESULT ConnectFilters(IUnknown* upstream, const GUID* category, const GUID* type, IBaseFilter* downstream,
                         BOOL direct);
  // The capture graph builder's RenderStream (version 2, else 1), else the builder's own.
  HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source, IBaseFilter* intermediate,
                       IBaseFilter* sink);
  HRESULT AddVideoRenderer(LPCWSTR name, IBaseFilter** ppRenderer, BOOL wantMixer, IBaseFilter** ppMixer);
  HRESULT AddAudioRenderer(LPCWSTR name, IBaseFilter** ppRenderer);
  HRESULT AddMidiRenderer(LPCWSTR name, IBaseFilter** ppRenderer);
  // Adds the filter of the display name and connects the upstream pin or filter to it directly;
  // removed again when that fails.
  HRESULT AddFilterAndConnect(IUnknown* upstream, LPCWSTR displayName, IBaseFilter** ppFilter);
  HRESULT NewColorSpaceConverter(IBaseFilter** ppFilter);
  HRESULT CreateColorSpaceConverter(CFilterArray& filters);
  HRESULT AddNullDestFilter(LPCWSTR name, IBaseFilter** ppFilter, const GUID* majorTypes, int count,
                            const GUID* subtypes);
  HRESULT RenderToNullRenderer(IPin* pin, const GUID* majorTypes, int count, const GUID* subtypes,
                               IBaseFilter** ppFilter);
  HRESULT RenderAndDetachNullRenderer(IPin* pin, const GUID* majorTypes, int count, const GUID* subtypes,
                                      IPin** ppPin);
  HRESULT FindPinOnPinFilter(IPin* pin, PIN_DIRECTION dir, const GUID* category, const GUID* type,
                             BOOL unconnected, int index, IPin** ppPin);
  HRESULT ConnectSubpictureOut(IBaseFilter* filter, IBaseFilter* target);
  HRESULT RenderSubpictureOfPinFilter(IPin* pin, IBaseFilter* target);

 private:
  struct RenderJob;
  HRESULT CreateDvdStreamPins(IBaseFilter* source, RenderJob* job);
  HRESULT RenderForConversion(RenderJob* job, int position);
  HRESULT RenderForPlayback(RenderJob* job, int position);
  bool RenderVideoForPlayback(RenderJob* job, IPin* pin, FilterCreator first, IBaseFilter* renderer,
                              IBaseFilter* mixer);
  HRESULT RenderAfterStreams(RenderJob* job);
  HRESULT FindInterleavedPart(IPin* interleaved, REFGUID major, IPin** ppPin);
  HRESULT AddChosenRenderer(IBaseFilter* chosen, const CLSID* const* classes, LPCWSTR name, IBaseFilter** ppRenderer);

 public:

  // Position, rate, audio and video window (graph_position.cpp)
  // Each wrapper takes its interface from the graph at its first use; E_NOINTERFACE without a
  // graph or when the graph does not offer it, else the interface's own result. Seconds for
  // IMediaPosition, the graph's time format for IMediaSeeking.
  HRESULT GetCurrentPosition(GraphPositionInfo* info);  // fills info->position
  HRESULT SetCurrentPosition(double seconds);
  HRESULT GetDuration(double* seconds);
  HRESULT GetStopTime(double* seconds);
  HRESULT SetStopTime(double seconds);
  HRESULT GetRate(double* rate);
  HRESULT SetRate(double rate);
  // S_OK when the graph can seek that way, S_FALSE when not, or the call's error.
  HRESULT CanSeekForward();
  HRESULT CanSeekBackward();
  HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags);
  HRESULT CheckCapabilities(DWORD* capabilities);
  HRESULT GetTimeFormat(GUID* format);
  HRESULT SetTimeFormat(const GUID* format);
  HRESULT IsUsingTimeFormat(const GUID* format);
  HRESULT GetSeekingPosition(LONGLONG* position);
  HRESULT GetSeekingDuration(LONGLONG* duration);
  HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source, const GUID* sourceFormat);
  HRESULT SetVolume(LONG volume);    // -10000 to 0
  HRESULT SetBalance(LONG balance);  // -10000 to 10000
  HRESULT GetVideoSize(LONG* width, LONG* height);
  HRESULT GetVideoWidth(LONG* width);
  HRESULT GetVideoHeight(LONG* height);
  // The seeking duration in 100-ns units, switching the graph to media time first.
  HRESULT GetMediaTimeDuration(LONGLONG* duration);
  // The seeking position in the current format (E_NOTIMPL when it cannot be read).
  HRESULT GetCurrentFrame(LONGLONG* frame);
  // The duration in frames; the graph's time format is left as it was. E_NOTIMPL when the graph
  // does not count frames.
  HRESULT GetFrameDuration(LONGLONG* frames);
  // Dispatch between DVD navigator, DVR graph and ordinary graph.
  HRESULT GetMediaPosition(GraphPositionInfo* info);
  HRESULT SetMediaPosition(double seconds, BOOL flag);
  HRESULT GetMediaDuration(GraphPositionInfo* info);  // an ordinary graph fills info->duration only
  // Video window layout (size bits: see ComputeVideoRect).
  HRESULT SetVideoSizeFlags(DWORD bits, BOOL relayout);
  HRESULT SetVideoScale(double zoom, BOOL relayout);  // E_INVALIDARG for a negative zoom
  HRESULT GetAutoSize(SHORT* autoSize);
  HRESULT SetAutoSize(SHORT autoSize);
  // The video's place in a client rectangle: 0x001/0x002 shrink the width/height to the client,
  // 0x004/0x008 stretch them, 0x010/0x020 centre, 0x040/0x080 apply the zoom first, 0x100 keeps
  // the aspect ratio. Without a native size: the empty rectangle at the client's corner.
  HRESULT ComputeVideoRect(RECT* rect, const RECT& client, DWORD bits);
  HRESULT LayoutVideoWindow();
  // Resizes the frame window to fit the (zoomed) video, when auto size is on.
  HRESULT ApplyAutoSize();
  HRESULT SetVideoWindowPos(LONG left, LONG top, LONG width, LONG height);
  // The first child window of the video window's owner.
  HRESULT GetVideoWindowHandle(HWND* window);
  HRESULT GetVideoWindowWidth(LONG* width);
  HRESULT GetVideoWindowHeight(LONG* height);
  // The video window's edge in the frame window's client coordinates.
  HRESULT GetVideoWindowLeft(LONG* left);
  HRESULT GetVideoWindowTop(LONG* top);
  // Points between video-window and frame-window client coordinates (unchanged in full screen).
  HRESULT VideoToFramePoints(POINT* points, int count);
  HRESULT FrameToVideoPoints(POINT* points, int count);

 private:
  template <class I>
  HRESULT CachedGraphInterface(I** slot, I** out);
  // Not counted for the caller.
  HRESULT MediaPosition(IMediaPosition** out);
  HRESULT BasicAudio(IBasicAudio** out);
  HRESULT BasicVideo(IBasicVideo** out);
  // The video window's top-left corner in frame-client coordinates.
  HRESULT VideoWindowOffset(POINT* offset);

 public:

  // Sync filters and DVR positions (graph_sync.cpp)
  // Every filter answering IzrmmBaseSync (IzrmmSampleGate) is told; without a graph nothing
  // is, and the result is still S_OK. A negative time is none (-1).
  HRESULT SetSyncStartTime(double seconds);
  HRESULT SetSyncStopTime(double seconds);
  // The smallest stop time the sync filters report, -1 when none reports one.
  HRESULT GetSyncStopTime(double* seconds);
  HRESULT CloseSyncFilters();
  HRESULT ReleaseSampleGates();
  // S_OK when the graph holds a DVR sink and a DVR source.
  HRESULT IsDvrGraph();
  HRESULT GetDvrPosition(GraphPositionInfo* info);
  HRESULT GetDvrDuration(GraphPositionInfo* info);
  // With the flag: the graph's position in seconds; else a seek of the DVR source.
  HRESULT SetDvrCurrentPosition(double value, BOOL flag);
  // A DVR byte position in seconds; outside a DVR graph the value unchanged.
  double ConvertDvrPosition(double value);
  HRESULT ResetDvrSource();
  // S_OK while some source's reader has fewer bytes available than its total.
  HRESULT IsSourceStillLoading();

 private:
  template <class I, class F>
  void ForEachFilterWith(F call);

 public:

  // Source stream pins (graph_pins.cpp)
  // Renders the source into temporary null renderers and hands out the free output pin where
  // each stream leaves its decoding chain, sorted into positions: below `count` the kinds asked
  // for (majorTypes, and subtypes when given; GUID_NULL for any), from `count` to `capacity`
  // the further streams found (their types written back). everyStream: every stream in turn,
  // byte streams refused with refuseValue; else only the kinds still wanted. The pins are
  // counted; on failure every filter added is removed again.
  HRESULT CollectSourceStreamPins(IBaseFilter* source, GUID* majorTypes, int count, IPin** outputPins,
                                  GUID* subtypes, int capacity, BOOL everyStream, LONG refuseValue);
  struct StreamProbe;

 private:
  HRESULT AddStreamProbe(StreamProbe* probe);
  HRESULT RenderIntoProbe(IBaseFilter* source, StreamProbe* probe);
  HRESULT ProbeStreamType(StreamProbe* probe, GUID* major, GUID* subtype);

 public:

  // Capture graph rendering (graph_capture.cpp)
  // Renders one stream of a capture device through up to two processor lists into temporary
  // null renderers and hands out the free output pins at their ends: the main pin, the preview
  // pin and the pins after each list (each out place optional; a pin after an empty or missing
  // list stays empty). The source is a filter or one of its output pins. On failure the graph is as
  // before the call.
  HRESULT RenderCaptureStream(const GUID* category, const GUID* sourceType, const GUID* terminalType,
                              IUnknown* source, IBaseFilter** firstList, IBaseFilter** secondList, IPin** ppMain,
                              IPin** ppPreview, IPin** ppAfterFirst, IPin** ppAfterSecond);
  // The device's Line 21 stream (CC pin, else VBI pin) through the intermediate filter; the
  // filter that owns the Line 21 output, when asked for.
  HRESULT RenderClosedCaptions(IBaseFilter* capture, IBaseFilter** ppFilter, IBaseFilter* intermediate);
  // Connects an unconnected input pin to the first free output of a filter not downstream of it.
  HRESULT ConnectInputToFreeOutput(IPin* input);
  // Feeds the filter's inputs, recursively upstream: free outputs first, then new devices of the
  // GUID_NULL-terminated categories (classMode as AddUpstreamDeviceForPin). Keeps what it made.
  HRESULT ConnectUpstreamDevices(IBaseFilter* filter, const GUID* categories, IFilterTest* test, int classMode);
  // Crossbar, tuner and TV audio filters upstream of an analogue capture device.
  HRESULT AddUpstreamDeviceFilters(IBaseFilter* capture);
  // The network provider and the network tuner upstream of a digital capture filter.
  HRESULT AddBdaNetworkProvider(IBaseFilter* filter);
  HRESULT ReserveDeviceResources(IBaseFilter* filter, DWORD flags);
  // Sets the tuner's current channel again.
  void RetuneTvTuner(IBaseFilter* filter);

  // Multiplexer, sink and decoder settings (graph_sink_settings.cpp)
  // S_OK for one of the two network sinks, S_FALSE for anything else.
  HRESULT IsNetworkSinkFilter(IUnknown* filter);
  // The sink's target; a network name needs the matching network sink and a plain one neither.
  HRESULT SetSinkFileName(IUnknown* sink, LPCWSTR name);
  HRESULT SetFileSinkMode(IUnknown* sink, DWORD mode);
  // Gives the stream writer's current output stream a borrowed byte array.
  HRESULT SetStreamWriterArray(IUnknown* writer, SAFEARRAY* array);
  // S_OK with at least one connected input, S_FALSE with none.
  HRESULT CountAviMuxStreams(IBaseFilter* mux, LONG* count);
  // S_OK with the input's position, S_FALSE with -1 when no connected input has the type.
  HRESULT FindMuxInputIndex(IBaseFilter* mux, REFGUID majorType, LONG* index);
  // 0: the video input is the master stream, 1: the audio input; anything else none.
  HRESULT SetAviMasterStream(IBaseFilter* mux, LONG which);
  HRESULT SetInterleaveMode(IBaseFilter* mux, LONG mode);
  HRESULT GetInterleaveMode(IBaseFilter* mux, LONG* mode);
  HRESULT SetAsfIndexMode(IBaseFilter* writer, BOOL on);
  HRESULT GetAsfIndexMode(IBaseFilter* writer, BOOL* on);
  // The writer's profile as a zrmmWMProfile object (none when it has none).
  HRESULT GetAsfWriterProfile(IBaseFilter* writer, IUnknown** ppProfile);
  // A zrmmWMProfile object, or none for the fallback system profiles.
  HRESULT SetAsfWriterProfile(IBaseFilter* writer, IUnknown* profile);
  // The DV decoder's display resolution: 0 when it is the user's default and not the one asked
  // about, else the value.
  HRESULT GetDVDecoderResolution(LONG* value);
  // Sets the DV decoder's display resolution (0: the user's default), adding a decoder when the
  // graph has none; the added decoder is handed out when asked for.
  HRESULT SetDVDecoderResolution(LPCWSTR name, IBaseFilter** ppDecoder, LONG value);

  // Stream bit rates and output sizes (graph_bitrates.cpp)
  // Bits per second that leave an output pin (or enter the input pin), from the encoder
  // upstream or from the connection's media type.
  HRESULT GetPinBitRate(IPin* pin, LONGLONG* bitsPerSecond);
  // Bits per second entering a filter (the multiplexer or sink).
  HRESULT EstimateBitRate(IBaseFilter* filter, LONGLONG* bitsPerSecond);
  // Bytes written by the sink: the multiplexer's count, its input stream's size or its file's.
  HRESULT GetSinkOutputSize(IBaseFilter* sink, LONGLONG* bytes);
  HRESULT GetInputStreamSize(IBaseFilter* filter, LONGLONG* bytes);
  HRESULT GetSinkFileSize(IBaseFilter* filter, LONGLONG* bytes);

  // DVD graphs and the navigator (graph_dvd.cpp)
  // Decoders for a DVD source and their free output pins (video from the subpicture mixer when
  // a mixer is wanted and the first pair's video decoder decodes; the closed-caption pin only
  // when asked for). The link-creator slot is cleared when the link filter went in.
  HRESULT CreateDVDStreams(IBaseFilter* source, IPin** ppVideo, IPin** ppCaption, IPin** ppAudio, BOOL wantMixer,
                           FilterCreator* linkSlot);
  // Adds the two decoders by moniker and connects video, audio and subpicture; on failure
  // neither stays in the graph.
  HRESULT AddDvdDecoderPair(IBaseFilter* source, LPCWSTR videoMoniker, LPCWSTR audioMoniker, IBaseFilter** ppVideo,
                            IBaseFilter** ppAudio);
  // The decoders intelligent connect finds for the source's video (to YUY2) and audio (to PCM).
  HRESULT CreateGenericDecoders(IBaseFilter* source, IBaseFilter** ppVideo, IBaseFilter** ppAudio);
  HRESULT IsOwnDvdSource(IBaseFilter* filter);
  // The navigator's interfaces; E_NOINTERFACE without a navigator in the graph.
  HRESULT DvdActivateButton();
  HRESULT DvdPlayTitle(ULONG title);
  HRESULT DvdStillOff();
  // For a conversion: the navigator delivers its titles only and ends the streams at a title
  // entered again (DVD_ZrTitlesOnly).
  HRESULT DvdDeliverTitlesOnly();
  // IDvdControl2::Stop: the navigator goes to the stop domain, which ends its streams.
  HRESULT DvdStopNavigation();
  HRESULT DvdGetCurrentDomain(DVD_DOMAIN* domain);
  HRESULT DvdGetCurrentLocation(ULONG* title, ULONG* chapter);
  HRESULT DvdGetCurrentButton(ULONG* button);
  HRESULT DvdGetCurrentUOPS(ULONG* uops);
  // S_OK when the navigator's folder exists, else the Win32 error as an HRESULT.
  HRESULT CheckDvdDirectory();
  HRESULT DvdGetCurrentPosition(GraphPositionInfo* info);  // fills info->position
  HRESULT DvdGetDuration(GraphPositionInfo* info);         // fills info->duration
  HRESULT DvdGetCurrentFrame(LONGLONG* frame);
  HRESULT SetCloseCaptioning(BOOL on);
  HRESULT DvdPause();
  HRESULT DvdPlay();
  HRESULT DvdStop();
  // The navigator's pause, play and stop with a navigator in the graph, else the graph's.
  HRESULT PauseGraph();
  HRESULT PlayGraph();
  HRESULT StopGraph();
  HRESULT DvdSeekToFrame(LONGLONG frame);
  // Plays from the position (seconds in the title) and returns the graph to its state.
  HRESULT SetDvdPosition(double seconds);

};
