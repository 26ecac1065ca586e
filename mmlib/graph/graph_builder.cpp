// CGraphBuilder: lifecycle, the COM identity, graph control and the graph's site services.
#include "graph/graph_builder.h"

#include <oleauto.h>

#include <cstdio>

CGraphBuilder::CGraphBuilder() : m_eventWindow(this), m_frameWindow(this) {
  m_eventWindow.Create();
}

CGraphBuilder::~CGraphBuilder() {
  ReleaseGraph();
  if (m_audioRenderer) m_audioRenderer->Release();
  m_audioRenderer = nullptr;
  if (m_midiRenderer) m_midiRenderer->Release();
  m_midiRenderer = nullptr;
  m_frameWindow.Detach();
  m_eventWindow.Destroy();
  for (BSTR& s : m_preferredFilters) {
    SysFreeString(s);
    s = nullptr;
  }
}

// ---- IUnknown ----

STDMETHODIMP CGraphBuilder::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IServiceProvider)) {
    *ppv = static_cast<IServiceProvider*>(this);
  } else if (IsEqualIID(riid, IID_IAMGraphBuilderCallback)) {
    *ppv = static_cast<IAMGraphBuilderCallback*>(this);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) CGraphBuilder::AddRef() { return ULONG(++m_refCount); }

STDMETHODIMP_(ULONG) CGraphBuilder::Release() {
  LONG n = --m_refCount;
  if (n == 0) delete this;
  return ULONG(n);
}

// ---- IServiceProvider ----

STDMETHODIMP CGraphBuilder::QueryService(REFGUID, REFIID, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// ---- Lifecycle and graph ----

HRESULT CGraphBuilder::CreateGraph() {
  if (m_graph) return S_OK;
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&m_graph));
  if (SUCCEEDED(hr) &&
      SUCCEEDED(m_graph->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&m_siteLink))))
    hr = m_siteLink->SetSite(static_cast<IServiceProvider*>(this));
  if (SUCCEEDED(hr)) hr = m_graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&m_mediaEvents));
  if (SUCCEEDED(hr)) hr = m_graph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&m_videoWindow));
  if (SUCCEEDED(hr))
    hr = m_mediaEvents->SetNotifyWindow(reinterpret_cast<OAHWND>(m_eventWindow.GetHwnd()), WM_GRAPHNOTIFY, 0);
  if (FAILED(hr)) {
    ReleaseGraph();
    return hr;
  }
  ShowVideoWindow(TRUE);
  return S_OK;
}

template <class T>
static void ReleaseMember(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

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
  m_captureBuilderTried = FALSE;
  m_captureBuilder2Tried = FALSE;
  return S_OK;
}

HRESULT CGraphBuilder::SetContainerEventSink(CGraphContainerEventSink* sink) {
  m_container = sink;
  return S_OK;
}

IzrmmLogFile* CGraphBuilder::GetLogFile() { return nullptr; }

HRESULT CGraphBuilder::OpenLogFile(LPCWSTR, DWORD) { return E_NOTIMPL; }

HRESULT CGraphBuilder::CloseLogFile() { return E_NOTIMPL; }

HRESULT CGraphBuilder::ShowVideoWindow(BOOL) { return S_OK; }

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

BOOL CGraphBuilder::MapVideoToFrame(POINT*) { return FALSE; }

void CGraphBuilder::ReattachFrameAfterFullScreenLost() {}

void CGraphBuilder::DefaultEventHandling(LONG, LONG_PTR, LONG_PTR) {}
