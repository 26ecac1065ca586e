// CGraphBuilder: lifecycle, the COM identity, graph control and the graph's site services.
#include "graph/graph_builder.h"
#include "graph/url_binding_host.h"

#include <oleauto.h>
#include <strmif_dvd.h>

#include <cstdio>

#include "graph/graph_walk.h"
#include "graph/trace.h"

using namespace graphwalk;

// Builds and tears down a DirectShow filter graph and fronts it with thin control calls.
// CreateGraph makes the graph, installs the builder as its site and routes its events to the
// hidden event window; through that site the graph reaches QueryService for the bind host, merit
// policy and log file. Interfaces such as media control, seeking and the capture builders are
// fetched on first use, cached in members and lent out uncounted, so those pointers are good only
// until ReleaseGraph. Calls that need the graph fail with E_NOINTERFACE before CreateGraph.
CGraphBuilder::CGraphBuilder() : m_eventWindow(this), m_frameWindow(this) {
  HRESULT hr = S_OK;
  m_logFile = new (std::nothrow) CLogFile(nullptr, &hr);
  if (m_logFile) m_logFile->NonDelegatingAddRef();
  m_eventWindow.Create();
  // The filter selection rules are kept inside the graph (the graph-builder callback, the
  // preferred-filter table and the graph merits): the builder writes no merit into the system's
  // registration.
}

CGraphBuilder::~CGraphBuilder() {
  // The full-screen window can outlive the builder, because WM_CLOSE is only posted. The member is
  // cleared and the target detached first, so that the late close has no builder to call back.
  if (CZRFullScreenWnd* w = m_fullScreenWindow) {
    m_fullScreenWindow = nullptr;
    w->DetachTarget();
    if (IsWindow(w->GetHwnd())) PostMessageW(w->GetHwnd(), WM_CLOSE, 0, 0);
  }
  // The graph goes before the event window and the log file: ReleaseGraph still has to clear the
  // notify window and the site through which the graph can ask for the log.
  ReleaseGraph();
  DropSpareVideoRenderer();
  if (m_audioRenderer) m_audioRenderer->Release();
  m_audioRenderer = nullptr;
  if (m_midiRenderer) m_midiRenderer->Release();
  m_midiRenderer = nullptr;
  if (!m_frameWindow.Detach())
    Trace("\nCGraphBuilder::~CGraphBuilder: UnsubclassWindow failed because I am not the default window proc anymore!");
  m_eventWindow.Destroy();
  if (m_logFile) m_logFile->NonDelegatingRelease();
  m_logFile = nullptr;
  // Unset slots are null, which SysFreeString accepts.
  for (BSTR& s : m_preferredFilters) {
    SysFreeString(s);
    s = nullptr;
  }
}

// ---- IUnknown ----

STDMETHODIMP CGraphBuilder::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // IUnknown must yield the same pointer on every query, so with several COM bases it is pinned to
  // the IServiceProvider one.
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IServiceProvider)) {
    *ppv = static_cast<IServiceProvider*>(this);
  } else if (IsEqualIID(riid, IID_IAMGraphBuilderCallback)) {
    *ppv = static_cast<IAMGraphBuilderCallback*>(this);
  } else if (IsEqualIID(riid, IID_IZrFilterMeritPolicy)) {
    *ppv = static_cast<IZrFilterMeritPolicy*>(this);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

// The count starts at 0, not 1: whoever creates the builder must call AddRef before anything does
// a paired AddRef and Release, or that Release deletes it.
STDMETHODIMP_(ULONG) CGraphBuilder::AddRef() { return ULONG(++m_refCount); }

STDMETHODIMP_(ULONG) CGraphBuilder::Release() {
  // The new count is kept in a local because the member is gone after the delete.
  LONG n = --m_refCount;
  if (n == 0) delete this;
  return ULONG(n);
}

// ---- IServiceProvider ----

STDMETHODIMP CGraphBuilder::QueryService(REFGUID service, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGUID(service, IID_IBindHost) && IsEqualIID(riid, IID_IBindHost)) {
    *ppv = static_cast<IBindHost*>(new (std::nothrow) CGraphBuilderBindHost);
    return *ppv ? S_OK : E_OUTOFMEMORY;
  }
  // The service GUID only picks the builder; riid may then name any interface that QueryInterface
  // answers.
  if (IsEqualGUID(service, IID_IZrFilterMeritPolicy)) return QueryInterface(riid, ppv);
  if (IsEqualGUID(service, IID_IzrmmLogFile)) {
    if (!m_logFile) return E_NOINTERFACE;
    return m_logFile->NonDelegatingQueryInterface(riid, ppv);
  }
  return E_NOINTERFACE;
}

// ---- Lifecycle and graph ----

HRESULT CGraphBuilder::CreateGraph() {
  // A second call keeps the existing graph; ReleaseGraph must come first to get a fresh one.
  if (m_graph) return S_OK;
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&m_graph));
  // Site support is optional: when IObjectWithSite is missing, hr keeps its success value and the
  // setup goes on. A failing SetSite, however, fails the whole creation.
  if (SUCCEEDED(hr) &&
      SUCCEEDED(m_graph->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&m_siteLink))))
    hr = m_siteLink->SetSite(static_cast<IServiceProvider*>(this));
  if (SUCCEEDED(hr)) hr = m_graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&m_mediaEvents));
  if (SUCCEEDED(hr)) hr = m_graph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&m_videoWindow));
  if (SUCCEEDED(hr))
    hr = m_mediaEvents->SetNotifyWindow(reinterpret_cast<OAHWND>(m_eventWindow.GetHwnd()), WM_GRAPHNOTIFY, 0);
  // ReleaseGraph checks each member for null, so it can undo a setup that stopped at any step.
  if (FAILED(hr)) {
    ReleaseGraph();
    return hr;
  }
  ShowVideoWindow(TRUE);
  return S_OK;
}

// Lends the cached interface without a reference, so callers must not release it. A failed query
// leaves the cache empty, and the next call tries again.
HRESULT CGraphBuilder::QueryMediaSeeking(IMediaSeeking** seeking) {
  *seeking = nullptr;
  if (!m_graph) return E_NOINTERFACE;
  if (!m_mediaSeeking) {
    HRESULT hr = m_graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&m_mediaSeeking));
    if (FAILED(hr) || !m_mediaSeeking) return E_NOINTERFACE;
  }
  *seeking = m_mediaSeeking;
  return S_OK;
}

template <class T>
static void ReleaseMember(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// Works on a full, partial or absent graph. The window is hidden, notification stopped and the
// site cleared while their interfaces are still held; the cached interfaces follow and the graph
// pointer goes last. The chosen audio and MIDI renderers, the spare video renderer and the
// preferred filters are kept for the next graph.
HRESULT CGraphBuilder::ReleaseGraph() {
  if (m_videoWindow) ShowVideoWindow(FALSE);
  if (m_mediaEvents) m_mediaEvents->SetNotifyWindow(0, 0, 0);
  if (m_siteLink) m_siteLink->SetSite(nullptr);
  ReleaseMember(m_mediaPosition);
  ReleaseMember(m_mediaSeeking);
  ReleaseMember(m_basicAudio);
  ReleaseMember(m_basicVideo);
  ReleaseMember(m_mediaControl);
  ReleaseMember(m_captureBuilder);
  ReleaseMember(m_captureBuilder2);
  ReleaseMember(m_videoWindow);
  ReleaseMember(m_mediaEvents);
  ReleaseMember(m_siteLink);
  ReleaseMember(m_graph);
  // Clearing the flags lets the next graph try again to create its capture builders.
  m_captureBuilderTried = FALSE;
  m_captureBuilder2Tried = FALSE;
  return S_OK;
}

// The sink is not counted, so its owner must pass null here before it goes away.
HRESULT CGraphBuilder::SetContainerEventSink(CGraphContainerEventSink* sink) {
  m_container = sink;
  return S_OK;
}

// Works in two passes, because removing a filter changes the graph and puts a running enumerator
// out of step. With keep {A, B, null} and a graph of A, C and B, only C is collected and removed;
// a null keep empties the graph.
HRESULT CGraphBuilder::Teardown(IBaseFilter** keep) {
  if (!m_graph) return E_NOINTERFACE;
  CGraphRef<IEnumFilters> e;
  HRESULT hr = m_graph->EnumFilters(e.put());
  if (FAILED(hr)) return hr;
  CFilterArray doomed;
  CGraphRef<IBaseFilter> f;
  while (e->Next(1, f.put(), nullptr) == S_OK) {
    bool kept = false;
    for (int i = 0; keep && keep[i] && !kept; ++i) kept = IsSameObject(keep[i], f.get());
    if (!kept) doomed.Add(f.get());
  }
  // Removal results are ignored, so S_OK does not prove that every filter left.
  for (int i = 0; i < doomed.GetCount(); ++i) m_graph->RemoveFilter(doomed[i]);
  return S_OK;
}

IzrmmLogFile* CGraphBuilder::GetLogFile() { return m_logFile; }

HRESULT CGraphBuilder::OpenLogFile(LPCWSTR fileName, LONG flags) {
  // There is no log object when its allocation in the constructor failed.
  if (!m_logFile) return E_NOTIMPL;
  return m_logFile->Open(fileName, flags);
}

HRESULT CGraphBuilder::CloseLogFile() {
  if (!m_logFile) return E_NOTIMPL;
  return m_logFile->Close();
}

// ---- capture graph builders ----

ICaptureGraphBuilder2* CGraphBuilder::GetCaptureGraphBuilder2() {
  // One attempt per graph: after a failure the flag makes later calls return null at once. A call
  // without a graph does not use up the attempt.
  if (m_captureBuilder2 || m_captureBuilder2Tried || !m_graph) return m_captureBuilder2;
  m_captureBuilder2Tried = TRUE;
  HRESULT hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                                reinterpret_cast<void**>(&m_captureBuilder2));
  // A capture builder that will not take this graph is useless here, so it counts as a failed
  // creation and is released below.
  if (SUCCEEDED(hr) && m_captureBuilder2 && FAILED(m_captureBuilder2->SetFiltergraph(m_graph))) hr = E_FAIL;
  if (FAILED(hr) && m_captureBuilder2) {
    m_captureBuilder2->Release();
    m_captureBuilder2 = nullptr;
  }
  return m_captureBuilder2;
}

// Follows the same steps as GetCaptureGraphBuilder2 for the older interface, with its own flag, so
// a failure of one does not block the other.
ICaptureGraphBuilder* CGraphBuilder::GetCaptureGraphBuilder() {
  if (m_captureBuilder || m_captureBuilderTried || !m_graph) return m_captureBuilder;
  m_captureBuilderTried = TRUE;
  HRESULT hr = CoCreateInstance(CLSID_CaptureGraphBuilder, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder,
                                reinterpret_cast<void**>(&m_captureBuilder));
  if (SUCCEEDED(hr) && m_captureBuilder && FAILED(m_captureBuilder->SetFiltergraph(m_graph))) hr = E_FAIL;
  if (FAILED(hr) && m_captureBuilder) {
    m_captureBuilder->Release();
    m_captureBuilder = nullptr;
  }
  return m_captureBuilder;
}

// ---- debugging aids ----

HRESULT CGraphBuilder::RegisterInROT(DWORD* cookie, IMoniker** moniker) {
  if (moniker) *moniker = nullptr;
  if (!m_graph) return E_NOINTERFACE;
  char16_t item[64];
  char text[64];
  // The name has the form by which GraphEdit recognises graphs in the table. Process 4660 gives
  // "pid 00001234"; the text takes 33 characters, well inside both 64-element buffers.
  std::snprintf(text, sizeof text, "FilterGraph %08x pid %08x", unsigned(reinterpret_cast<uintptr_t>(m_graph)),
                unsigned(GetCurrentProcessId()));
  size_t n = 0;
  // The text is plain ASCII, so widening it character by character is enough.
  for (; text[n]; ++n) item[n] = char16_t(text[n]);
  item[n] = 0;
  CGraphRef<IRunningObjectTable> rot;
  HRESULT hr = GetRunningObjectTable(0, rot.put());
  if (FAILED(hr)) return hr;
  CGraphRef<IMoniker> mk;
  hr = CreateItemMoniker(u"!", item, mk.put());
  if (FAILED(hr)) return hr;
  DWORD reg = 0;
  // The flag makes the table hold a strong reference: the graph stays alive until the registration
  // is revoked with the cookie, even after ReleaseGraph.
  hr = rot->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, m_graph, mk.get(), &reg);
  if (FAILED(hr)) return hr;
  if (cookie) *cookie = reg;
  GiveOut(mk, moniker);
  return hr;
}

HRESULT CGraphBuilder::EditGraph() {
  DWORD cookie = 0;
  HRESULT hr = RegisterInROT(&cookie, nullptr);
  if (FAILED(hr)) return hr;
  RunGraphEdit("");
  // The modal box holds the registration open while the graph is being inspected; the cookie is
  // revoked only after it closes.
  MessageBoxW(nullptr, u"FilterGraph has been registered. Click OK to unregister...", u"ZRMM", MB_TASKMODAL);
  CGraphRef<IRunningObjectTable> rot;
  hr = GetRunningObjectTable(0, rot.put());
  if (FAILED(hr)) return hr;
  return rot->Revoke(cookie);
}

// ---- Graph control ----

HRESULT CGraphBuilder::QueryMediaControl(IMediaControl** control) {
  *control = nullptr;
  if (!m_graph) return E_NOINTERFACE;
  if (!m_mediaControl) {
    HRESULT hr = m_graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_mediaControl));
    if (FAILED(hr) || !m_mediaControl) return E_NOINTERFACE;
  }
  *control = m_mediaControl;
  return S_OK;
}

HRESULT CGraphBuilder::Run() {
  IMediaControl* c;
  HRESULT hr = QueryMediaControl(&c);
  // Success codes other than S_OK pass through unchanged, such as S_FALSE while filters are still
  // changing state. Callers should not compare with S_OK alone.
  return FAILED(hr) ? hr : c->Run();
}

HRESULT CGraphBuilder::Pause() {
  IMediaControl* c;
  HRESULT hr = QueryMediaControl(&c);
  return FAILED(hr) ? hr : c->Pause();
}

HRESULT CGraphBuilder::Stop() {
  IMediaControl* c;
  HRESULT hr = QueryMediaControl(&c);
  return FAILED(hr) ? hr : c->Stop();
}

HRESULT CGraphBuilder::StopWhenReady() {
  IMediaControl* c;
  HRESULT hr = QueryMediaControl(&c);
  return FAILED(hr) ? hr : c->StopWhenReady();
}

HRESULT CGraphBuilder::GetState(LONG msTimeout, OAFilterState* state) {
  IMediaControl* c;
  HRESULT hr = QueryMediaControl(&c);
  return FAILED(hr) ? hr : c->GetState(msTimeout, state);
}

HRESULT CGraphBuilder::SetCurrentFrame(LONGLONG frame) {
  if (!m_graph) return E_NOINTERFACE;
  // A DVD graph is positioned through its navigator, so this test comes before any use of the
  // seeking interface.
  if (HasDvdNavigator() == S_OK) return DvdSeekToFrame(frame);
  LONGLONG target = frame;
  // SetPositions expects the graph's current time format. If that is already frames, the number is
  // used as it is; otherwise it is converted, the null target format meaning the current one. In
  // media time at 25 frames per second, frame 250 becomes 100000000 units, or 10 seconds.
  if (IsUsingTimeFormat(&TIME_FORMAT_FRAME) != S_OK) {
    HRESULT hr = ConvertTimeFormat(&target, nullptr, frame, &TIME_FORMAT_FRAME);
    if (FAILED(hr)) return hr;
  }
  return SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

// A null clock is allowed and makes the graph run without one, as fast as its filters deliver;
// SetDefaultSyncSource restores the graph's own choice.
HRESULT CGraphBuilder::SetSyncSource(IReferenceClock* clock) {
  if (!m_graph) return E_NOINTERFACE;
  CGraphRef<IMediaFilter> mf;
  HRESULT hr = m_graph->QueryInterface(IID_IMediaFilter, mf.put_void());
  if (FAILED(hr)) return hr;
  return mf->SetSyncSource(clock);
}

HRESULT CGraphBuilder::SetDefaultSyncSource() {
  if (!m_graph) return E_NOINTERFACE;
  return m_graph->SetDefaultSyncSource();
}

// ---- video window and default event handling ----

BOOL CGraphBuilder::MapVideoToFrame(POINT* pt) { return SUCCEEDED(VideoToFramePoints(pt, 1)); }

void CGraphBuilder::DefaultEventHandling(LONG code, LONG_PTR, LONG_PTR) {
  // The frame window is fitted to the new picture size first, since the layout then places the
  // video inside the resulting client area. Other events need nothing here.
  if (code == EC_VIDEO_SIZE_CHANGED) {
    ApplyAutoSize();
    LayoutVideoWindow();
  }
}
