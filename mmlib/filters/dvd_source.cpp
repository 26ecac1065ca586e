// The DVD source filter: folder loading, selection, state changes, flushing and positioning.
#include "filters/dvd_source.h"

#include <dvdmedia.h>

#include <cstdarg>
#include <cstdio>
#include <system_error>
#include <thread>

#include "filters/dvd_image.h"
#include "filters/dvd_playlist.h"
#include "graph/trace.h"
#include "media/settings_backends.h"
#include "win32/clock.h"
#include "win32/files.h"
#include "win32/sync.h"

namespace {

// Commands for the worker thread, sent with CallWorker and answered in ThreadProc.
constexpr DWORD kCmdStart = 0, kCmdExit = 1, kCmdStop = 2, kCmdPause = 3, kCmdRun = 4;
constexpr DWORD kSeekingCaps = 0x3F;
// How far a positioning looks for a cell's first picture and back for a unit's start (a unit of
// pictures spans about half a second).
constexpr DWORD kUnitSearchSectors = 2048;

}  // namespace

CUnknown* WINAPI CzrmmDVDSourceFilter::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  return CreateFilterObject<CzrmmDVDSourceFilter>(outer, phr);
}

CzrmmDVDSourceFilter::CzrmmDVDSourceFilter(LPUNKNOWN outer, HRESULT* phr)
    : CzrmmDVDSourceFilter(TEXT("zrmmDVDSource"), u"zrmmDVDSource", CLSID_zrmmDVDSource, outer, phr) {}

// The link must point at the filter before the titles are loaded, because loading hands it on to
// them. ResetPlayback then sets the positions for that list; the filter is still stopped, so it
// sends no command to a worker.
CzrmmDVDSourceFilter::CzrmmDVDSourceFilter(LPCTSTR name, LPCWSTR displayName, REFCLSID clsid, LPUNKNOWN outer,
                                           HRESULT* phr)
    : CBaseFilter(name, outer, &m_filterLock, clsid, phr),
      CAMThread(phr),
      CFilterInfoImpl(displayName),
      m_link(std::make_shared<CzrmmDVDModelLink>()) {
  m_link->filter = this;
  LoadVideoManager();
  ResetPlayback();
}

// The order matters: the worker ends before the pins it delivers through are destroyed. The link
// is cleared under the state lock before the list lets go of its titles, because a client that got
// a title from GetTitle can hold it longer than the filter lives.
CzrmmDVDSourceFilter::~CzrmmDVDSourceFilter() {
  Stop();
  for (auto& pin : m_pins) pin.reset();
  {
    CAutoLock state(&StateLock());
    m_link->filter = nullptr;
  }
  DropTitles();
  if (m_log) m_log->Release();
}

STDMETHODIMP CzrmmDVDSourceFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (IsEqualIID(riid, IID_IFileSourceFilter)) return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
  if (IsEqualIID(riid, IID_IMediaSeeking)) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  if (IsEqualIID(riid, IID_IzrmmDVDSource)) return GetInterface(static_cast<IzrmmDVDSource*>(this), ppv);
  // The cast goes through IzrmmDVDSource to name which IDispatch is meant.
  if (IsEqualIID(riid, IID_IDispatch)) return GetInterface(static_cast<IDispatch*>(static_cast<IzrmmDVDSource*>(this)), ppv);
  if (IsEqualIID(riid, IID_IzrmmFilterInfo)) return GetInterface(static_cast<IzrmmFilterInfo*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

// Makes the three output pins together on the first call. If one fails, those already made are
// dropped as well, so a non-null first pin means that the other two exist, and a later call tries
// again.
CBasePin* CzrmmDVDSourceFilter::GetPin(int n) {
  CAutoLock lock(&m_filterLock);
  if (!m_pins[0]) {
    HRESULT hr = S_OK;
    for (int i = 0; i < 3; ++i) {
      m_pins[i].reset(new (std::nothrow) CDVDOutputPin(this, &m_filterLock, &hr, i));
      if (!m_pins[i] || FAILED(hr)) {
        for (auto& pin : m_pins) pin.reset();
        return nullptr;
      }
    }
  }
  return n >= 0 && n < 3 ? m_pins[n].get() : nullptr;
}

// The graph's name for the filter is not returned: a filter that has a name reports the fixed
// text, one without reports an empty string. The graph pointer carries a reference that the caller
// must release.
STDMETHODIMP CzrmmDVDSourceFilter::QueryFilterInfo(FILTER_INFO* info) {
  CheckPointer(info, E_POINTER);
  CAutoLock lock(&m_filterLock);
  const char16_t* name = m_pName ? u"DVD Navigator" : u"";
  size_t i = 0;
  for (; name[i] && i + 1 < MAX_FILTER_NAME; ++i) info->achName[i] = name[i];
  info->achName[i] = 0;
  info->pGraph = m_pGraph;
  if (m_pGraph) m_pGraph->AddRef();
  return S_OK;
}

// The log comes from the site of the graph, so the old one is released before the graph changes,
// and leaving the graph (null) ends logging. A graph that offers no log is no error: the result is
// that of the base class.
STDMETHODIMP CzrmmDVDSourceFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  CAutoLock lock(&m_filterLock);
  if (m_log) {
    m_log->Release();
    m_log = nullptr;
  }
  HRESULT hr = CBaseFilter::JoinFilterGraph(graph, name);
  if (FAILED(hr) || !graph) return hr;
  IObjectWithSite* withSite = nullptr;
  if (SUCCEEDED(graph->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&withSite)))) {
    IServiceProvider* provider = nullptr;
    if (SUCCEEDED(withSite->GetSite(IID_IServiceProvider, reinterpret_cast<void**>(&provider))) && provider) {
      // A failed query may leave the pointer in any state, and LogLine tests it for null.
      if (FAILED(provider->QueryService(IID_IzrmmLogFile, IID_IzrmmLogFile, reinterpret_cast<void**>(&m_log))))
        m_log = nullptr;
      provider->Release();
    }
    withSite->Release();
  }
  return hr;
}

// Writes a line if the log's flags include `flag`. Once Lock has succeeded, Unlock is reached
// whether or not anything is written. Text beyond 511 characters is cut by vsnprintf.
void CzrmmDVDSourceFilter::LogLine(LONG flag, const char* format, ...) {
  IzrmmLogFile* log = m_log;
  if (!log) return;
  LONG flags = 0;
  if (FAILED(log->Lock(&flags))) return;
  if (flags & flag) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::u16string wide;
    // The bytes widen one to one. Without the unsigned step a byte such as 0xE9 could be
    // sign-extended to 0xFFE9 instead of 0x00E9.
    for (const char* p = text; *p; ++p) wide += char16_t(static_cast<unsigned char>(*p));
    log->WriteText(wide.c_str());
  }
  log->Unlock();
}

// ---- state ----

STDMETHODIMP CzrmmDVDSourceFilter::Pause() {
  // From Stopped, the connected pins become active before the worker exists, because it delivers
  // through them. From Running, only the state changes here and the worker gets no command.
  CAutoLock lock(&m_filterLock);
  if (m_State == State_Stopped) {
    for (auto& pin : m_pins) {
      if (!pin || !pin->IsConnected()) continue;
      HRESULT hr = pin->Active();
      if (FAILED(hr)) return hr;
    }
    if (!Create()) return E_FAIL;
    HRESULT hr = HRESULT(CallWorker(kCmdStart));
    if (SUCCEEDED(hr)) hr = HRESULT(CallWorker(kCmdPause));
    // The thread exists by now, so it has to be told to exit and be waited for before the error is
    // returned; the state stays Stopped.
    if (FAILED(hr)) {
      CallWorker(kCmdExit);
      Close();
      return hr;
    }
  }
  m_State = State_Paused;
  return S_OK;
}

STDMETHODIMP CzrmmDVDSourceFilter::Run(REFERENCE_TIME start) {
  CAutoLock lock(&m_filterLock);
  // Taken before the base class changes m_State. A second Run while running sends no command, so
  // the worker does not begin its loop again.
  bool wasRunning = m_State == State_Running;
  HRESULT hr = CBaseFilter::Run(start);  // pauses first from Stopped, tells the pins to run
  if (FAILED(hr)) return hr;
  if (!wasRunning) hr = HRESULT(CallWorker(kCmdRun));
  return hr;
}

// Ends the worker first, then makes the pins inactive, so nothing is being delivered while they
// shut down. A pin's error does not keep the others from stopping: the first one is returned and
// the state still becomes Stopped.
STDMETHODIMP CzrmmDVDSourceFilter::Stop() {
  CAutoLock lock(&m_filterLock);
  if (m_State == State_Stopped) return S_OK;
  CallWorker(kCmdStop);
  CallWorker(kCmdExit);
  // Waits for the thread to end, so from here on the worker touches neither the pins nor the
  // positions.
  Close();
  HRESULT result = S_OK;
  for (auto& pin : m_pins) {
    if (!pin || !pin->IsConnected()) continue;
    HRESULT hr = pin->Inactive();
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  {
    // What was read while cueing or playing is gone: the next run starts where the positions say.
    CAutoLock state(&StateLock());
    ReturnToRunStart();
  }
  m_cued.Reset();
  m_State = State_Stopped;
  return result;
}

// Takes no filter lock, so a caller that waits here for up to `ms` does not hold up Stop or Run.
// States other than Paused are reported without a wait.
STDMETHODIMP CzrmmDVDSourceFilter::GetState(DWORD ms, FILTER_STATE* state) {
  CheckPointer(state, E_POINTER);
  *state = m_State;
  if (*state != State_Paused) return S_OK;
  // A run that has ended (end of stream, an error, every pin refusing) will never cue: waiting
  // for it would not end.
  HANDLE events[2] = {m_cued, m_runEnded};
  DWORD waited = WaitForMultipleObjects(2, events, FALSE, ms);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_OBJECT_0 + 1) return VFW_S_CANT_CUE;
  DWORD tick = m_lastDeliveryTick;
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x70 is
  // 0x80, or 128 ms, which is over the limit. A tick of 0 skips the test.
  if (tick && GetTickCount() - tick > 100) return VFW_S_CANT_CUE;
  return VFW_S_STATE_INTERMEDIATE;
}

// The worker's command loop. Start and stop are merely answered; pause and run are answered first
// and then enter RunLoop, so the sender does not wait for the run to end. m_runEnded is set as
// soon as the loop returns, which frees a waiting GetState.
DWORD CzrmmDVDSourceFilter::ThreadProc() {
  for (;;) {
    DWORD command = GetRequest();
    bool stream = command == kCmdPause || command == kCmdRun;
    if (stream) m_runEnded.Reset();  // before the answer: the caller may ask for the state at once
    Reply(0);
    if (command == kCmdExit) return 0;
    if (stream) {
      RunLoop();
      m_runEnded.Set();
    }
  }
}

// Halts the worker so that positions and titles can be changed; RestartStreaming is its
// counterpart. With `flush`, the downstream filters are flushed before the stop command, since a
// worker blocked in a delivery could not take the command. Does nothing when stopped, as there is
// no worker then.
void CzrmmDVDSourceFilter::PauseStreaming(bool flush) {
  CAutoLock lock(&m_filterLock);
  if (m_State == State_Stopped) return;
  if (flush) {
    // The pins' downstream filters may each block in BeginFlush until the others flush too.
    std::thread threads[3];
    for (int i = 0; i < 3; ++i) {
      CDVDOutputPin* pin = m_pins[i].get();
      if (!pin) continue;
      try {
        threads[i] = std::thread([pin] {
          Trace("\n+ CallBeginFlushProc(%c)", pin->Letter());
          pin->DeliverBeginFlush();
          Trace("\n- CallBeginFlushProc(%c)", pin->Letter());
        });
      } catch (const std::system_error&) {
        // A thread that cannot be started is not waited for.
      }
    }
    Trace("\nPauseStreaming: + Wait for all flushes to finish");
    // The threads use the pins and must be joined before the array is destroyed: destroying a
    // joinable std::thread ends the process.
    for (auto& t : threads)
      if (t.joinable()) t.join();
    Trace("\nPauseStreaming: - All flushes finished!");
  }
  CallWorker(kCmdStop);
}

// Ends the flush before the worker gets its command, so that new samples do not reach filters that
// are still flushing. The command follows the filter's state, so a paused filter cues again
// instead of running.
void CzrmmDVDSourceFilter::RestartStreaming(bool endFlush) {
  CAutoLock lock(&m_filterLock);
  if (m_State == State_Stopped) return;
  if (endFlush) {
    for (int i : {2, 0, 1})
      if (m_pins[i]) m_pins[i]->DeliverEndFlush();
  }
  CallWorker(m_State == State_Running ? kCmdRun : kCmdPause);
}

// ---- folder and selection ----

void CzrmmDVDSourceFilter::DropTitles() {
  DvdReleaseTitles(&m_titles);
}

// An empty folder is passed on as null, which is also how the constructor calls it.
HRESULT CzrmmDVDSourceFilter::LoadVideoManager() {
  return DvdLoadVideoManager(m_folder.empty() ? nullptr : m_folder.c_str(), m_link, &m_titles);
}

// Replaces the titles with those of `path`; the caller holds the state lock. The old titles go
// first, so a null path or a failed load leaves the filter without a folder. The positions and the
// duration are not touched here: callers follow up with ResetPlayback.
HRESULT CzrmmDVDSourceFilter::SetDirectory(LPCWSTR path) {
  DropTitles();
  m_folder.clear();
  if (!path) return E_POINTER;
  WCHAR full[4096];
  LPWSTR filePart = nullptr;
  DWORD n = GetFullPathNameW(path, DWORD(sizeof full / sizeof full[0]), full, &filePart);
  // A return value of the buffer size or more means that the path did not fit and `full` cannot be
  // used.
  if (n == 0 || n >= sizeof full / sizeof full[0]) {
    DWORD error = GetLastError();
    return error ? HRESULT_FROM_WIN32(error) : HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  }
  // A disc image is read as the folder it holds.
  const bool image = DvdIsImagePath(full);
  // Cuts the last component: "D:\VIDEO_TS\VIDEO_TS.IFO" becomes "D:\VIDEO_TS\". A folder must
  // therefore be given with a separator at its end, or its own name is cut off.
  if (filePart && !image) *filePart = 0;
  m_folder = full;
  if (!image && (m_folder.empty() || (m_folder.back() != u'/' && m_folder.back() != u'\\'))) m_folder += u'/';
  HRESULT hr = LoadVideoManager();
  if (FAILED(hr)) {
    DropTitles();
    m_folder.clear();
  }
  return hr;
}

// The main title is the longest one by total duration, selected or not. The first of several
// equally long titles wins; without titles the result is -1. Needs the state lock.
int CzrmmDVDSourceFilter::GetMainTitle() const {
  int main = -1;
  LONGLONG longest = -1;
  for (size_t i = 0; i < m_titles.size(); ++i) {
    LONGLONG d = m_titles[i]->TotalDurationLocked();
    if (d > longest) {
      longest = d;
      main = int(i);
    }
  }
  return main;
}

// Mode 0 selects no chapter, mode 2 those of the main title, and other modes every chapter. The
// caller holds the state lock and calls ResetPlayback after releasing it, because the duration
// depends on the selection.
void CzrmmDVDSourceFilter::ApplySelection(int mode) {
  int main = mode == 2 ? GetMainTitle() : -1;
  for (size_t i = 0; i < m_titles.size(); ++i) {
    bool on = mode == 0 ? false : mode == 2 ? int(i) == main : true;
    for (auto& c : m_titles[i]->m_chapters) c->m_selected = on;
  }
}

REFERENCE_TIME CzrmmDVDSourceFilter::SelectedDuration() const {
  REFERENCE_TIME sum = 0;
  for (const auto& t : m_titles) sum += t->SelectedDurationLocked();
  return sum;
}

// Puts playback at the start of the current selection and recomputes the duration. Needed after
// each change of titles or selection, since the old positions refer to the old timeline. Takes the
// filter lock before the state lock, so callers must not hold just the state lock when they call
// it.
void CzrmmDVDSourceFilter::ResetPlayback() {
  CAutoLock lock(&m_filterLock);
  PauseStreaming(true);
  {
    CAutoLock state(&StateLock());
    m_seekingPin = -1;
    m_position = m_clock = 0;
    m_shownFrom = -1;
    m_positionLag = 0;
    m_title = m_chapter = m_cell = m_relative = 0;
    m_duration = m_stop = SelectedDuration();
    MarkRunStart();
  }
  // Sent after the state lock is released, so that a handler can ask for the new duration.
  NotifyEvent(EC_LENGTH_CHANGED, 0, 0);
  RestartStreaming(true);
}

STDMETHODIMP CzrmmDVDSourceFilter::Load(LPCOLESTR name, const AM_MEDIA_TYPE*) {
  HRESULT hr;
  {
    CAutoLock state(&StateLock());
    hr = SetDirectory(name);
    // A newly loaded folder starts with its main title selected. After a failed load the list is
    // empty and this does nothing, but playback is still reset, because the old titles are gone.
    ApplySelection(2);
  }
  ResetPlayback();
  return hr;
}

STDMETHODIMP CzrmmDVDSourceFilter::GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* type) {
  std::u16string path;
  {
    CAutoLock state(&StateLock());
    if (m_folder.empty()) return E_FAIL;
    // A folder ends with a separator, an image does not.
    const bool folder = m_folder.back() == u'/' || m_folder.back() == u'\\';
    // Load cuts the last component again, so the name returned for a folder can be passed back to
    // it: "D:/dvd/" gives "D:/dvd/video_ts.ifo", which loads "D:/dvd/".
    path = folder ? m_folder + u"video_ts.ifo" : m_folder;
  }
  if (name) {
    HRESULT hr = CopyToTaskMemory(path.c_str(), name);
    if (FAILED(hr)) return hr;
  }
  if (type) {
    CMediaType video;
    HRESULT hr = GetPinMediaType(0, 0, &video);
    if (FAILED(hr)) return hr;
    CopyMediaType(type, &video);
  }
  return S_OK;
}

STDMETHODIMP CzrmmDVDSourceFilter::get_TitleCount(LONG* count) {
  CheckPointer(count, E_POINTER);
  CAutoLock state(&StateLock());
  *count = LONG(m_titles.size());
  return S_OK;
}

STDMETHODIMP CzrmmDVDSourceFilter::GetTitle(LONG index, IzrmmDVDTitle** title) {
  CheckPointer(title, E_POINTER);
  *title = nullptr;
  CAutoLock state(&StateLock());
  if (index < 0 || size_t(index) >= m_titles.size()) return DISP_E_BADINDEX;
  // QueryInterface adds the reference that the caller must release.
  return m_titles[size_t(index)]->QueryInterface(IID_IzrmmDVDTitle, reinterpret_cast<void**>(title));
}

STDMETHODIMP CzrmmDVDSourceFilter::GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) {
  CheckPointer(info, E_POINTER);
  *info = nullptr;
  if (index != 0) return TYPE_E_ELEMENTNOTFOUND;
  return ATL::IDispatchImpl<IzrmmDVDSource>::GetTypeInfo(index, lcid, info);
}

STDMETHODIMP CzrmmDVDSourceFilter::get_TotalDuration(double* seconds) {
  CheckPointer(seconds, E_POINTER);
  CAutoLock state(&StateLock());
  LONGLONG sum = 0;
  for (const auto& t : m_titles) sum += t->TotalDurationLocked();
  *seconds = double(sum) / 10000000.0;
  return S_OK;
}

STDMETHODIMP CzrmmDVDSourceFilter::get_SelectedDuration(double* seconds) {
  CheckPointer(seconds, E_POINTER);
  CAutoLock state(&StateLock());
  *seconds = double(SelectedDuration()) / 10000000.0;
  return S_OK;
}

// Derives the state from counts of fully and partly selected titles. With three titles, the main
// one full and the others empty gives Main_Selected; one chapter more in another title gives
// Partially_Selected.
STDMETHODIMP CzrmmDVDSourceFilter::get_Selected(zrmmDVDSourceSelectedState* result) {
  CheckPointer(result, E_POINTER);
  CAutoLock state(&StateLock());
  int full = 0, partial = 0, fullIndex = -1;
  for (size_t i = 0; i < m_titles.size(); ++i) {
    size_t on = 0, all = m_titles[i]->m_chapters.size();
    for (auto& c : m_titles[i]->m_chapters) on += c->m_selected ? 1 : 0;
    // A title without chapters has 0 of 0 selected and counts as full.
    if (on == all) {
      ++full;
      fullIndex = int(i);
    } else if (on) {
      ++partial;
    }
  }
  // Tested first, so a disc whose single title is fully selected reports Selected, not
  // Main_Selected. An empty list reports Selected as well.
  if (size_t(full) == m_titles.size())
    *result = zrmmDVDSource_Selected;
  else if (full == 1)
    *result = partial || fullIndex != GetMainTitle() ? zrmmDVDSource_Partially_Selected : zrmmDVDSource_Main_Selected;
  else
    *result = full || partial ? zrmmDVDSource_Partially_Selected : zrmmDVDSource_Unselected;
  return S_OK;
}

STDMETHODIMP CzrmmDVDSourceFilter::put_Selected(zrmmDVDSourceSelectedState value) {
  {
    CAutoLock state(&StateLock());
    // Values other than Unselected and Main_Selected select everything, Partially_Selected
    // included.
    ApplySelection(value == zrmmDVDSource_Unselected ? 0 : value == zrmmDVDSource_Main_Selected ? 2 : 1);
  }
  ResetPlayback();
  return S_OK;
}

STDMETHODIMP CzrmmDVDSourceFilter::get_PlayList(BSTR* text) {
  CheckPointer(text, E_POINTER);
  *text = nullptr;
  CSerializeBSTR out;
  HRESULT hr = out.SetTextA(nullptr);
  if (FAILED(hr)) return hr;
  {
    // One lock covers the folder and the selection, so the text describes a single state of the
    // two.
    CAutoLock state(&StateLock());
    hr = DvdWritePlaylist(out, m_folder, m_titles);
  }
  return FAILED(hr) ? hr : out.GetBSTR(text);
}

STDMETHODIMP CzrmmDVDSourceFilter::put_PlayList(BSTR text) {
  CSerializeBSTR in;
  HRESULT hr = in.SetBSTR(text);
  if (FAILED(hr)) return hr;
  {
    // What the text selects, or names that cannot be found, is the playlist's own business.
    CAutoLock state(&StateLock());
    ReadPlaylist(in);
  }
  ResetPlayback();
  return S_OK;
}

// The caller holds the state lock. SetDirectory refills the same m_titles that the reader has by
// reference: the list stays valid across the call, but title pointers taken before it do not.
HRESULT CzrmmDVDSourceFilter::ReadPlaylist(CSerialize& s) {
  return DvdReadPlaylist(s, m_titles, [this](LPCWSTR folder) { return SetDirectory(folder); });
}

// ---- media types the pins ask for ----

HRESULT CzrmmDVDSourceFilter::GetPinMediaType(int pin, int position, CMediaType* mt) {
  CheckPointer(mt, E_POINTER);
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  // With a folder loaded the format tells the picture size and the audio stream of the first
  // title played, so that a decoder's output is right from the start; the subtypes stay (a
  // stream of another format says so on its first sample).
  LONG width = 720, height = 480, channels = 6, rate = 48000, aspectX = 4, aspectY = 3;
  REFERENCE_TIME frameTime = 0;
  {
    CAutoLock state(&StateLock());
    CzrmmDVDTitle* first = nullptr;
    // The first title played is the first in list order with a selected chapter.
    for (const auto& t : m_titles) {
      for (const auto& c : t->m_chapters) {
        if (c->m_selected) {
          first = t;
          break;
        }
      }
      if (first) break;
    }
    if (first) {
      first->get_SourceResolutionX(&width);
      first->get_SourceResolutionY(&height);
      first->get_AspectX(&aspectX);
      first->get_AspectY(&aspectY);
      LONG fields = 0;
      first->get_FrameRate(&fields);
      // Frame durations in units of 100 ns, two fields to a frame: 50 fields a second make 25
      // frames of 400000 units (40 ms), and 60 stand for 29.97 frames of 333667. Other rates leave
      // the duration at 0, meaning unknown.
      frameTime = fields == 50 ? 400000 : fields == 60 ? 333667 : 0;
      LONG audio = -1;
      first->get_SelectedAudioStream(&audio);
      // The selected stream number may be negative or beyond the list; the default channels and
      // rate then stay.
      if (audio >= 0 && size_t(audio) < first->m_audio.size()) {
        first->m_audio[size_t(audio)]->get_Channels(&channels);
        first->m_audio[size_t(audio)]->get_Frequency(&rate);
      }
    }
  }
  switch (pin) {
    case 0: {
      HRESULT hr = dvdpack::MakeVideoPackType(mt, MEDIASUBTYPE_MPEG2_VIDEO, width, height);
      // The format block can be read as an MPEG2VIDEOINFO only once it has been made.
      if (SUCCEEDED(hr)) {
        // The title's display aspect, for the decoders and the targets behind them.
        VIDEOINFOHEADER2& v = reinterpret_cast<MPEG2VIDEOINFO*>(mt->Format())->hdr;
        v.AvgTimePerFrame = frameTime;
        v.dwPictAspectRatioX = DWORD(aspectX);
        v.dwPictAspectRatioY = DWORD(aspectY);
      }
      return hr;
    }
    case 1:
      return dvdpack::MakeAudioPackType(mt, MEDIASUBTYPE_DOLBY_AC3, WORD(channels), DWORD(rate), 0);
    default:
      return dvdpack::MakeVideoPackType(mt, MEDIASUBTYPE_DVD_SUBPICTURE, width, height);
  }
}

// Compares the kinds of type, not the format blocks, so a type with another picture size or
// channel count is still accepted. A refusal is S_FALSE, which SUCCEEDED lets through: callers
// must compare with S_OK.
HRESULT CzrmmDVDSourceFilter::CheckPinMediaType(int pin, const CMediaType* mt) {
  CheckPointer(mt, E_POINTER);
  CMediaType own;
  GetPinMediaType(pin, 0, &own);
  return mt->majortype == own.majortype && mt->subtype == own.subtype && mt->formattype == own.formattype ? S_OK
                                                                                                        : S_FALSE;
}

// ---- positioning ----

STDMETHODIMP CzrmmDVDSourceFilter::GetCapabilities(DWORD* caps) {
  CheckPointer(caps, E_POINTER);
  *caps = kSeekingCaps;
  return S_OK;
}

// Leaves the supported bits in `caps`. Asking for 0x43 leaves 0x03 and returns S_FALSE; asking for
// 0x40 leaves nothing and returns E_FAIL.
STDMETHODIMP CzrmmDVDSourceFilter::CheckCapabilities(DWORD* caps) {
  CheckPointer(caps, E_POINTER);
  DWORD asked = *caps;
  *caps &= kSeekingCaps;
  if (*caps == asked) return S_OK;
  return *caps ? S_FALSE : E_FAIL;
}

STDMETHODIMP CzrmmDVDSourceFilter::IsFormatSupported(const GUID* format) {
  CheckPointer(format, E_POINTER);
  return IsEqualGUID(*format, TIME_FORMAT_MEDIA_TIME) ? S_OK : S_FALSE;
}

STDMETHODIMP CzrmmDVDSourceFilter::QueryPreferredFormat(GUID* format) { return GetTimeFormat(format); }

STDMETHODIMP CzrmmDVDSourceFilter::GetTimeFormat(GUID* format) {
  CheckPointer(format, E_POINTER);
  *format = TIME_FORMAT_MEDIA_TIME;
  return S_OK;
}

STDMETHODIMP CzrmmDVDSourceFilter::IsUsingTimeFormat(const GUID* format) { return IsFormatSupported(format); }

STDMETHODIMP CzrmmDVDSourceFilter::SetTimeFormat(const GUID* format) {
  CheckPointer(format, E_POINTER);
  return IsEqualGUID(*format, TIME_FORMAT_MEDIA_TIME) ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CzrmmDVDSourceFilter::GetDuration(LONGLONG* duration) {
  CheckPointer(duration, E_POINTER);
  CAutoLock state(&StateLock());
  *duration = m_duration;
  return S_OK;
}

STDMETHODIMP CzrmmDVDSourceFilter::GetStopPosition(LONGLONG* stop) {
  CheckPointer(stop, E_POINTER);
  CAutoLock state(&StateLock());
  *stop = m_stop;
  return S_OK;
}

STDMETHODIMP CzrmmDVDSourceFilter::GetCurrentPosition(LONGLONG* current) {
  CheckPointer(current, E_POINTER);
  CAutoLock state(&StateLock());
  *current = m_position;
  return S_OK;
}

STDMETHODIMP CzrmmDVDSourceFilter::GetPositions(LONGLONG* current, LONGLONG* stop) {
  CAutoLock state(&StateLock());
  if (current) *current = m_position;
  if (stop) *stop = m_stop;
  return S_OK;
}

// Media time is the one format supported, so a conversion is a plain copy between equal formats.
// Unlike in some other filters, a null format does not mean the current one.
STDMETHODIMP CzrmmDVDSourceFilter::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                                     const GUID* sourceFormat) {
  if (!target || !targetFormat || !sourceFormat) return E_POINTER;
  if (!IsEqualGUID(*targetFormat, *sourceFormat)) return E_INVALIDARG;
  *target = source;
  return S_OK;
}

STDMETHODIMP CzrmmDVDSourceFilter::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                                DWORD stopFlags) {
  // Pin -1 marks a request made to the filter itself, which is not taken for one forwarded by a
  // second pin.
  return SetPositions(-1, current, currentFlags, stop, stopFlags);
}

STDMETHODIMP CzrmmDVDSourceFilter::GetAvailable(LONGLONG*, LONGLONG*) { return E_NOTIMPL; }
STDMETHODIMP CzrmmDVDSourceFilter::GetPreroll(LONGLONG*) { return E_NOTIMPL; }

// Forward rates, as the file sources take them; a new rate applies from the next positioning.
STDMETHODIMP CzrmmDVDSourceFilter::SetRate(double rate) {
  // Written as a negation so that NaN is refused along with zero and negative rates.
  if (!(rate > 0)) return E_INVALIDARG;
  CAutoLock state(&StateLock());
  m_rate = rate;
  return S_OK;
}

STDMETHODIMP CzrmmDVDSourceFilter::GetRate(double* rate) {
  CheckPointer(rate, E_POINTER);
  CAutoLock state(&StateLock());
  *rate = m_rate;
  return S_OK;
}

// Lets the next request through even if it equals the last one and comes from another pin.
void CzrmmDVDSourceFilter::ForgetSeekingPin() {
  CAutoLock state(&StateLock());
  m_seekingPin = -1;
}

// Turns the flags into absolute times, then positions. The filter lock is held throughout, while
// the state lock is released before SetPositionsInternal, which has to pause the worker. A bad
// flag returns before anything has changed.
HRESULT CzrmmDVDSourceFilter::SetPositions(int pin, LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                           DWORD stopFlags) {
  CAutoLock lock(&m_filterLock);
  REFERENCE_TIME start, end;
  {
    CAutoLock state(&StateLock());
    start = m_position;
    end = m_stop;
    for (int i = 0; i < 2; ++i) {
      DWORD flags = i ? stopFlags : currentFlags;
      LONGLONG* value = i ? stop : current;
      if ((flags & AM_SEEKING_ReturnTime) && !value) return E_POINTER;
      if (flags & AM_SEEKING_Segment) return E_INVALIDARG;
      DWORD how = flags & AM_SEEKING_PositioningBitsMask;
      if (how == AM_SEEKING_NoPositioning) continue;
      if (!value) return E_POINTER;
      if (i == 0) {
        if (how == AM_SEEKING_IncrementalPositioning) return E_INVALIDARG;
        start = how == AM_SEEKING_AbsolutePositioning ? *value : m_position + *value;
      } else {
        // An incremental stop counts from the new start, which is why the start is worked out
        // first. At position 50 s, a relative start of +10 s gives 60 s, and an incremental stop
        // of 20 s then gives 80 s.
        end = how == AM_SEEKING_AbsolutePositioning ? *value
              : how == AM_SEEKING_RelativePositioning ? m_stop + *value
                                                      : start + *value;
      }
    }
  }
  HRESULT hr = SetPositionsInternal(pin, start, end);
  if (FAILED(hr)) return hr;
  CAutoLock state(&StateLock());
  // Returns the position actually reached: the clock of the pack that was found, which can differ
  // slightly from the time asked for.
  if ((currentFlags & AM_SEEKING_ReturnTime) && current) *current = m_position;
  if ((stopFlags & AM_SEEKING_ReturnTime) && stop) *stop = m_stop;
  return S_OK;
}

HRESULT CzrmmDVDSourceFilter::SetPositionsInternal(int pin, REFERENCE_TIME start, REFERENCE_TIME stop) {
  {
    CAutoLock state(&StateLock());
    // A graph passes one seek to several renderers, and it then arrives through several output
    // pins. The times are compared as they were asked for, before clamping, which is also how they
    // are stored below.
    if (pin != -1 && m_seekingPin != -1 && pin != m_seekingPin && start == m_lastSeekStart && stop == m_lastSeekStop)
      return S_OK;  // the same request forwarded by another pin
    m_seekingPin = pin;
    m_lastSeekStart = start;
    m_lastSeekStop = stop;
    start = std::clamp<REFERENCE_TIME>(start, 0, m_duration);
    stop = std::clamp<REFERENCE_TIME>(stop, 0, m_duration);
    // Nothing would change, so the flush and the restart are spared.
    if (start == m_position && stop == m_stop) return S_OK;
  }
  PauseStreaming(true);
  HRESULT hr;
  {
    CAutoLock state(&StateLock());
    // The state lock was released during the flush, so the limits are applied again to the current
    // duration.
    start = std::clamp<REFERENCE_TIME>(start, 0, m_duration);
    stop = std::clamp<REFERENCE_TIME>(stop, 0, m_duration);
    hr = Seek(start);
    if (SUCCEEDED(hr))
      m_stop = stop;
    else
      m_seekingPin = -1;
  }
  // Runs after a failed seek as well: the flush has begun and the worker is halted, and both must
  // be undone.
  RestartStreaming(true);
  return hr;
}

// Under the state lock: the read position of `start` on the timeline, found by a binary search
// over the clock references of the cell that holds it.
HRESULT CzrmmDVDSourceFilter::Seek(REFERENCE_TIME start) {
  m_shownFrom = -1;
  m_positionLag = 0;
  if (start == 0) {
    m_title = m_chapter = m_cell = m_relative = 0;
    m_clock = m_position = 0;
    MarkRunStart();
    return S_OK;
  }
  if (start >= m_duration) {
    // An index past the last title stands for the end of the timeline.
    m_title = DWORD(m_titles.size());
    m_clock = 0;
    m_position = m_duration;
    MarkRunStart();
    return S_OK;
  }
  CzrmmDVDTitle* title = nullptr;
  CzrmmDVDChapter* chapter = nullptr;
  CzrmmDVDCell* cell = nullptr;
  REFERENCE_TIME cellStart = 0, at = 0;
  // The timeline is made of the selected chapters that have cells, end to end; `at` is where the
  // current one begins. With selected chapters of 10 and 5 minutes, minute 12 falls in the second;
  // if its cells last 1 and 3 minutes, the second cell is taken, with cellStart at minute 11 and a
  // target of 1 minute.
  for (auto& t : m_titles) {
    for (auto& c : t->m_chapters) {
      if (!c->m_selected || c->m_cells.empty()) continue;
      if (start >= at + c->m_duration) {
        at += c->m_duration;
        continue;
      }
      title = t;
      chapter = c;
      for (auto& k : c->m_cells) {
        // Set before the test, so the chapter's last cell is taken when the cells add up to less
        // than the chapter's duration.
        cell = &k;
        cellStart = at;
        if (start < at + k.m_duration) break;
        at += k.m_duration;
      }
      break;
    }
    if (chapter) break;
  }
  if (!cell) return E_UNEXPECTED;
  CVOBFile vob;
  HRESULT hr = vob.OpenTitleSet(m_folder.c_str(), int(title->m_titleSet));
  if (SUCCEEDED(hr)) hr = cell->BuildIlvus(&vob);
  if (FAILED(hr)) return hr;
  BYTE pack[kDVDPackBytes];
  REFERENCE_TIME base = 0, clock = 0, end = 0;
  if (FAILED(hr = vob.ReadSector(cell->ToAbsoluteSector(0), pack))) return hr;
  // ParsePackHeader returns nonzero on failure. The clock of the cell's first pack is the zero
  // point for the times in the cell, as clock references need not start at 0.
  if (dvdpack::ParsePackHeader(pack, &base, nullptr)) return E_UNEXPECTED;
  REFERENCE_TIME target = start - cellStart;
  // The numbers are signed because `high` can become -1 when the target lies before the first
  // pack. The search works on sectors relative to the cell, and each one is translated before it
  // is read, so the cell need not be contiguous on the disc.
  LONGLONG low = 0, high = cell->LastRelativeSector(), middle = 0;
  while (low <= high) {
    middle = (low + high) / 2;
    if (FAILED(hr = vob.ReadSector(cell->ToAbsoluteSector(DWORD(middle)), pack))) return hr;
    if (dvdpack::ParsePackHeader(pack, &clock, &end)) return E_UNEXPECTED;
    // A pack covers the time from its own clock to `end`. For a target of 100, a pack from 120
    // moves the search down, one from 90 to 95 moves it up, and one from 98 to 101 ends it. If
    // none covers the target, the last pack read is used; `middle`, `clock` and `pack` belong
    // together either way.
    if (clock - base > target)
      high = middle - 1;
    else if (end - base > target)
      break;
    else
      low = middle + 1;
  }
  // Decoding starts at the unit of pictures that holds the time (its navigation pack); its
  // pictures before the time lead up to the one asked for, which comes first. The cell's first
  // picture time against its first clock reference places that picture among the samples.
  REFERENCE_TIME firstPts = -1;
  // A second buffer, because `pack` must keep the pack that was found for the walk back below.
  BYTE head[kDVDPackBytes];
  for (DWORD i = 0; i < kUnitSearchSectors && LONGLONG(i) <= cell->LastRelativeSector() && firstPts < 0; ++i) {
    if (FAILED(vob.ReadSector(cell->ToAbsoluteSector(i), head))) break;
    REFERENCE_TIME pts = 0;
    if (dvdpack::PinForPack(head, -1, -1) == dvdpack::PackPin::Video && dvdpack::ParsePts(head, &pts) == 0)
      firstPts = pts;
  }
  LONGLONG unit = middle;
  REFERENCE_TIME unitClock = clock;
  // Walks back sector by sector to the navigation pack, keeping that pack's clock in unitClock.
  // Reaching the cell's start without one, or a read error, sets `unit` to -1; reading then begins
  // at the pack found by the search and m_shownFrom stays -1.
  for (DWORD i = 0; firstPts >= 0 && i < kUnitSearchSectors && !dvdpack::IsNavigationPack(pack); ++i) {
    if (unit == 0 || FAILED(vob.ReadSector(cell->ToAbsoluteSector(DWORD(unit - 1)), pack)) ||
        dvdpack::ParsePackHeader(pack, &unitClock, nullptr)) {
      unit = -1;
      break;
    }
    --unit;
  }
  m_position = cellStart + (clock - base);
  // Example in seconds: with cellStart 600, base 5, a found clock of 17.2 and a unit clock of
  // 16.9, a start of 612.2 gives position 612.2, lag 0.3 and m_clock 611.9. A first picture time
  // of 5.28 puts m_shownFrom at 612.48.
  if (firstPts >= 0 && unit >= 0 && dvdpack::IsNavigationPack(pack)) {
    middle = unit;
    m_positionLag = std::max<REFERENCE_TIME>(0, clock - unitClock);  // a damaged clock runs back
    clock = unitClock;
    m_shownFrom = start + (firstPts - base);
  }
  // Titles and chapters are numbered from 1, while the read position counts from 0.
  m_title = title->m_number - 1;
  m_chapter = chapter->m_number - 1;
  m_cell = cell->m_index;
  m_relative = DWORD(middle);
  m_clock = cellStart + (clock - base);
  MarkRunStart();
  return S_OK;
}

// Saves the read position as the point to which Stop returns. The values follow the order of the
// fields in m_runStart, so a new field has to be added here and in ReturnToRunStart alike. Needs
// the state lock.
void CzrmmDVDSourceFilter::MarkRunStart() {
  m_runStart = {m_title, m_chapter, m_cell, m_relative, m_clock, m_position, m_shownFrom, m_positionLag};
}

// Restores what MarkRunStart saved; the caller holds the state lock and the worker must have
// ended, or it would move the position on. The stop position and the duration are not part of it
// and stay as they are.
void CzrmmDVDSourceFilter::ReturnToRunStart() {
  m_title = m_runStart.title;
  m_chapter = m_runStart.chapter;
  m_cell = m_runStart.cell;
  m_relative = m_runStart.relative;
  m_clock = m_runStart.clock;
  m_position = m_runStart.position;
  m_shownFrom = m_runStart.shownFrom;
  m_positionLag = m_runStart.positionLag;
}
