// CGraphBuilder: source selection. A source name (file, DVD folder, audio-CD track, URL) becomes a
// source filter in the graph; names DirectShow cannot open by itself go to dedicated sources.
#include "graph/graph_builder.h"
#include "filters/dvd_check.h"
#include "graph/internal_filters.h"
#include "graph/source_route.h"
#include "graph/trace.h"
#include "media/mem_stream.h"
#include "media/stream_moniker.h"

#include <string>

#include <win32/text.h>

namespace {

using zr::detail::ParseGuid;

// Classes of the dedicated sources, created by class id in AddSourceByClsid or recognised by
// HasClass. ParseGuid runs at compile time here, since the constants are constexpr.
constexpr CLSID kStreamSource = ParseGuid("BD82555C-2745-4BCE-9453-0D12312CDA6C");
constexpr CLSID kNetworkSource = ParseGuid("E2B7DF17-38C5-11D5-91F6-00104BDB8FF9");
constexpr CLSID kRtspSource = ParseGuid("E2B7DE48-38C5-11D5-91F6-00104BDB8FF9");
constexpr CLSID kZrsfSource = ParseGuid("E2B7DE03-38C5-11D5-91F6-00104BDB8FF9");
constexpr CLSID kMakersAsfReader = ParseGuid("E2B7DE3D-38C5-11D5-91F6-00104BDB8FF9");
constexpr CLSID kWindowsMediaSource = ParseGuid("6B6D0800-9ADA-11D0-A520-00A0D10129C0");
constexpr CLSID kWMAsfReader = ParseGuid("187463A0-5BB7-11D3-ACBE-0080C75E246E");
constexpr CLSID kZgrySource = ParseGuid("E2B7DDB8-38C5-11D5-91F6-00104BDB8FF9");
constexpr CLSID kUnseekableSource = ParseGuid("8A5192B5-2C9A-41C0-B408-AD553C861B08");
constexpr GUID kSubtypeAsf = ParseGuid("3DB80F90-9412-11D1-ADED-0000F8754B99");
constexpr GUID kSubtypeAsf2 = ParseGuid("6B6D0801-9ADA-11D0-A520-00A0D10129C0");
constexpr GUID kSubtypeZgry = ParseGuid("5952475A-0000-0010-8000-00AA00389B71");  // `ZGRY`

// Start of the display name of a registered software filter. The compiler joins it to the class id
// literal that follows, so each table entry is one complete string.
#define SW u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\"
constexpr CLSID kDvdNavigator = ParseGuid("9B8C4620-2C1A-11D0-8493-00A02438AD48");
// A DVD navigator together with the display names of two decoders that must both be creatable
// before the navigator is used.
struct NavigatorRow {
  CLSID navigator;
  const char16_t* first;
  const char16_t* second;
};
// Tried from top to bottom by AddDVDSource, and the first row that works wins, so moving a row
// changes which navigator is chosen on a machine with several decoder sets. A navigator may appear
// in more than one row with different decoders.
const NavigatorRow kNavigatorRows[] = {
    {kDvdNavigator, SW u"{212690FB-83E5-4526-8FD7-74478B7939CD}", SW u"{E1F1A0B8-BEEE-490D-BA7C-066C40B5E2B9}"},
    {ParseGuid("9BEEF243-8140-429E-AE6D-13953D1E3BE6"), SW u"{8ACD52ED-9C2D-4008-9129-DCE955D86065}",
     SW u"{284DC28A-4A7D-442C-BC2E-D7480556E4D8}"},
    {ParseGuid("EC6EFC0D-D2B1-45C0-A105-188782F88C32"), SW u"{05C00632-3625-41D8-A41A-17FF9DE49ED5}",
     SW u"{28C8B8C1-12CF-4C25-8A8E-C1599884D59D}"},
    {ParseGuid("10D5F9E1-0360-11D5-8F2A-0080C84E9C39"), SW u"{9BC1B781-85E3-11D2-98D0-0080C84E9C39}",
     SW u"{9BC1B780-85E3-11D2-98D0-0080C84E9C39}"},
    {ParseGuid("10D5F9E1-0360-11D5-8F2A-0080C84E9C39"), SW u"{CA0F0A87-7547-4F09-8D7B-BA40AD2FFE5B}",
     SW u"{5C75174C-B31E-46BA-A7BD-82455C15C232}"},
    {ParseGuid("DE11A3D0-2858-4F2D-904F-25992F433925"), SW u"{DE111E5E-7134-4DF8-9371-BEC7582A60D2}",
     SW u"{DE11F7D8-A61B-460F-954D-3E7BA82AC296}"},
    {ParseGuid("DE11F9E1-0360-11D5-8F2A-0080C84E9C39"), SW u"{DE11B781-85E3-11D2-98D0-0080C84E9C39}",
     SW u"{DE11B780-85E3-11D2-98D0-0080C84E9C39}"},
    {kDvdNavigator, SW u"{3484F78F-F8CE-4CF3-914F-10F1A76BF0D5}", SW u"{49C53741-6362-47C9-90BE-CCB767141222}"},
};
#undef SW

// A null filter, or one that does not tell its class, matches nothing, so the Is...Filter methods
// below answer S_FALSE for it.
bool HasClass(IBaseFilter* filter, std::initializer_list<CLSID> classes) {
  CLSID clsid;
  if (!filter || FAILED(filter->GetClassID(&clsid))) return false;
  for (const CLSID& c : classes)
    if (IsEqualCLSID(clsid, c)) return true;
  return false;
}

}  // namespace

// Chooses the way to open a name by its route. The dedicated sources receive the name exactly as
// passed in; start is used only for the graph's own selection.
HRESULT CGraphBuilder::AddSourceFilter(LPCWSTR name, LPCWSTR filterName, IBaseFilter** ppFilter) {
  if (ppFilter) *ppFilter = nullptr;
  if (!m_graph) return E_NOINTERFACE;
  if (!name) return E_INVALIDARG;
  // Cleared before the routing so that a cause left by an earlier DVD name is not taken for the
  // reason why this name failed.
  m_sourceCause.clear();
  size_t start = 0;
  switch (RouteSourceName(name, &start)) {
    case SourceRoute::Dvd:
      return AddDVDSource(name, filterName, ppFilter);
    case SourceRoute::CdAudio:
      return AddCDAudioSource(name, filterName, ppFilter);
    case SourceRoute::Url:
      return AddUrlSource(name, filterName, ppFilter);
    case SourceRoute::StreamSource:
      return AddSourceByClsid(kStreamSource, name, filterName, ppFilter);
    case SourceRoute::Network:
      return AddSourceByClsid(kNetworkSource, name, filterName, ppFilter);
    case SourceRoute::Rtsp:
      return AddSourceByClsid(kRtspSource, name, filterName, ppFilter);
    case SourceRoute::Zrsf:
      return AddZrsfSource(name, filterName, ppFilter);
    case SourceRoute::Graph:
      break;
  }
  // The graph's own selection gets the name without the white space at its start.
  CGraphRef<IBaseFilter> filter;
  HRESULT hr = m_graph->AddSourceFilter(name + start, filterName, filter.put());
  if (FAILED(hr)) return hr;
  GiveOut(filter, ppFilter);
  return hr;
}

// Creates the navigator only if both decoders can be created. A null decoder name is skipped, so
// passing two nulls sets no condition.
HRESULT CGraphBuilder::CreateDvdNavigatorForDecoders(REFCLSID navigator, LPCWSTR firstDecoder,
                                                     LPCWSTR secondDecoder, IBaseFilter** ppFilter) {
  if (!ppFilter) return E_POINTER;
  *ppFilter = nullptr;
  for (LPCWSTR decoder : {firstDecoder, secondDecoder}) {
    if (!decoder) continue;
    // The decoder is made only to see that it can be. The reference ends with this pass of the
    // loop, and the filter is never added to the graph here.
    CGraphRef<IBaseFilter> probe;
    HRESULT hr = CreateFilterByDisplayName(decoder, probe.put());
    if (FAILED(hr)) return hr;
  }
  return CoCreateInstance(navigator, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          reinterpret_cast<void**>(ppFilter));
}

// Runs in a fixed order: the path must exist, the disc is checked, a source is created and added,
// and only then is the disc opened in it. A failure in that last step takes the filter out of the
// graph again.
HRESULT CGraphBuilder::AddDVDSource(LPCWSTR path, LPCWSTR filterName, IBaseFilter** ppFilter) {
  if (ppFilter) *ppFilter = nullptr;
  if (!m_graph) return E_NOINTERFACE;
  if (!path) return E_INVALIDARG;
  if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) {
    // Read at once, before another call can change it. An error of 0 is replaced because
    // HRESULT_FROM_WIN32(0) is S_OK, which would report success for a path that was not found.
    DWORD error = GetLastError();
    return HRESULT_FROM_WIN32(error ? error : ERROR_FILE_NOT_FOUND);
  }
  CGraphRef<IBaseFilter> filter;
  HRESULT hr;
  // The library's own source reads folders and disc images alike.
  const bool own = m_useDVDSource;
  // The navigation library trusts the tables it reads: a damaged disc must not reach it. The own
  // source plays the titles the check passes: what it would drop or cut short (a cell whose
  // sectors run backwards, a chain without cells) is refused with its cause. A disc whose control
  // files are damaged and whose backups are sound is read from its backups.
  DvdDiscFacts facts;
  // Runs for both kinds of source. It gets m_sourceCause to hold the reason for a refusal, and
  // facts for the path to play, the menu chains and a possible note.
  hr = DvdCheckDisc(path, &m_sourceCause, &facts);
  if (FAILED(hr)) return hr;
  m_dvdMenuChains = facts.menuChains;
  // A note comes with a disc that passed the check, so it is only traced and logged and playback
  // goes on. The trace takes it as UTF-8, the log file as UTF-16.
  if (!facts.note.empty()) {
    const std::string note = win32::Utf16ToUtf8(facts.note);
    Trace("\nCGraphBuilder::AddDVDSource: %hs", note.c_str());
    if (IzrmmLogFile* log = GetLogFile()) log->WriteText((facts.note + u"\n").c_str());
  }
  // Points into facts, so facts has to stay alive and unchanged until the disc is opened below.
  // This path, not the caller's, is the one to open, as it may lead to the backups.
  const LPCWSTR playPath = facts.playPath.c_str();
  if (own) {
    hr = CreateInternalGraphFilter(GetInternalFilterCreators().dvdSource, filter.put());
  } else {
    // Start value for the search; each row overwrites it with its own result.
    hr = E_FAIL;
    for (const NavigatorRow& row : kNavigatorRows) {
      hr = CreateDvdNavigatorForDecoders(row.navigator, row.first, row.second, filter.put());
      if (SUCCEEDED(hr)) break;
    }
    // No row had both of its decoders, so the plain navigator is created without asking for
    // particular ones.
    if (FAILED(hr))
      hr = CoCreateInstance(kDvdNavigator, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.put_void());
  }
  if (FAILED(hr)) return hr;
  // If adding fails, nothing has to be removed; the local reference simply lets the filter go.
  hr = AddFilter(filter.get(), filterName);
  if (FAILED(hr)) return hr;
  if (own) {
    CGraphRef<IFileSourceFilter> load = filter.query<IFileSourceFilter>();
    hr = load ? load->Load(playPath, nullptr) : E_NOINTERFACE;
    // The library's own reader refused the disc: the check says why.
    if (FAILED(hr) && hr != E_NOINTERFACE) {
      // Checks the caller's path a second time, now for the cause. If the check names an error,
      // that replaces the reader's; if it finds none, the reader's own error is returned.
      // E_NOINTERFACE is left out because then no disc was ever opened.
      HRESULT named = DvdCheckDisc(path, &m_sourceCause);
      if (FAILED(named)) hr = named;
    }
  } else {
    // The navigators do not take the disc through IFileSourceFilter as the library's source does,
    // but through SetDVDDirectory on IDvdControl2.
    CGraphRef<IDvdControl2> control = filter.query<IDvdControl2>();
    hr = control ? control->SetDVDDirectory(playPath) : E_NOINTERFACE;
  }
  if (FAILED(hr)) {
    RemoveFilter(filter.get());
    return hr;
  }
  GiveOut(filter, ppFilter);
  return S_OK;
}

namespace {

// Adds an internal source filter under the name and loads the name into it; on failure the
// filter leaves the graph again.
HRESULT AddLoadedInternalSource(CGraphBuilder* builder, LPFNNewCOMObject creator, LPCWSTR name, LPCWSTR filterName,
                                IBaseFilter** ppFilter) {
  // ppFilter must not be null here, unlike in the public methods, because it is written without a
  // test on success. Both callers pass a local reference of their own.
  CGraphRef<IBaseFilter> filter;
  HRESULT hr = CreateInternalGraphFilter(creator, filter.put());
  if (FAILED(hr)) return hr;
  hr = builder->AddFilter(filter.get(), filterName);
  if (FAILED(hr)) return hr;
  CGraphRef<IFileSourceFilter> load = filter.query<IFileSourceFilter>();
  // A filter without IFileSourceFilter cannot be given the name, so it counts as a failure and
  // takes the same way out as a refused Load.
  hr = load ? load->Load(name, nullptr) : E_NOINTERFACE;
  if (FAILED(hr)) {
    builder->RemoveFilter(filter.get());
    return hr;
  }
  *ppFilter = filter.detach();
  return S_OK;
}

}  // namespace

// Collects the filter in a local reference first, since the helper needs a place to write to while
// ppFilter may be null.
HRESULT CGraphBuilder::AddCDAudioSource(LPCWSTR path, LPCWSTR filterName, IBaseFilter** ppFilter) {
  if (ppFilter) *ppFilter = nullptr;
  if (!m_graph) return E_NOINTERFACE;
  CGraphRef<IBaseFilter> filter;
  HRESULT hr = AddLoadedInternalSource(this, GetInternalFilterCreators().cddaReader, path, filterName, filter.put());
  if (SUCCEEDED(hr)) GiveOut(filter, ppFilter);
  return hr;
}

// Opens the URL with the live source first and asks it what the stream is. For ASF, unknown and
// ZGRY content that source is then exchanged for one made for the type; for other subtypes it
// stays.
HRESULT CGraphBuilder::AddUrlSource(LPCWSTR url, LPCWSTR filterName, IBaseFilter** ppFilter) {
  if (ppFilter) *ppFilter = nullptr;
  if (!m_graph) return E_NOINTERFACE;
  CGraphRef<IBaseFilter> filter;
  HRESULT hr = AddLoadedInternalSource(this, GetInternalFilterCreators().liveSource, url, filterName, filter.put());
  if (FAILED(hr)) return hr;
  // Not tested for null: the helper succeeds only if the filter offered this interface.
  CGraphRef<IFileSourceFilter> load = filter.query<IFileSourceFilter>();
  LPOLESTR file = nullptr;
  AM_MEDIA_TYPE mt{};
  hr = load->GetCurFile(&file, &mt);
  if (FAILED(hr)) return hr;  // the live source stays in the graph
  // Unused places stay null and end the loop below early. For ZGRY only the first is filled, so
  // one class is tried; for ASF all three are, in this order.
  const CLSID* replacements[3] = {};
  // GUID_NULL means the live source did not name a subtype. Such a stream is treated as ASF.
  if (IsEqualGUID(mt.subtype, kSubtypeAsf) || IsEqualGUID(mt.subtype, kSubtypeAsf2) ||
      IsEqualGUID(mt.subtype, GUID_NULL)) {
    replacements[0] = &kMakersAsfReader;
    replacements[1] = &kWindowsMediaSource;
    replacements[2] = &kWMAsfReader;
  } else if (IsEqualGUID(mt.subtype, kSubtypeZgry)) {
    replacements[0] = &kZgrySource;
  }
  if (replacements[0]) {
    // The live source leaves the graph before a replacement opens the same address. If every
    // replacement fails, the graph is left without a source for this URL and the last error is
    // returned.
    RemoveFilter(filter.get());
    filter.reset();
    for (const CLSID* clsid : replacements) {
      if (!clsid) break;
      // Prefers the name the live source reports over the one passed in, and uses url if it
      // reported none.
      hr = AddSourceByClsid(*clsid, file ? file : url, filterName, filter.put());
      if (SUCCEEDED(hr)) break;
    }
  }
  // Freed only now because file is still used by the replacements above. Both calls also accept
  // the empty values that a successful GetCurFile may leave.
  FreeMediaType(mt);
  CoTaskMemFree(file);
  if (SUCCEEDED(hr)) GiveOut(filter, ppFilter);
  return hr;
}

// The filter is added to the graph before it loads the name. If it lacks IFileSourceFilter or
// refuses the name it is removed again, so a failed attempt leaves the graph free for the next
// class, as the loop in AddUrlSource needs.
HRESULT CGraphBuilder::AddSourceByClsid(REFCLSID clsid, LPCWSTR name, LPCWSTR filterName, IBaseFilter** ppFilter) {
  if (ppFilter) *ppFilter = nullptr;
  if (!m_graph) return E_NOINTERFACE;
  CGraphRef<IBaseFilter> filter;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.put_void());
  if (FAILED(hr)) return hr;
  if (!filter) return E_NOINTERFACE;
  hr = AddFilter(filter.get(), filterName);
  if (FAILED(hr)) return hr;
  CGraphRef<IFileSourceFilter> load = filter.query<IFileSourceFilter>();
  hr = load ? load->Load(name, nullptr) : E_NOINTERFACE;
  if (FAILED(hr)) {
    RemoveFilter(filter.get());
    return hr;
  }
  GiveOut(filter, ppFilter);
  return S_OK;
}

HRESULT CGraphBuilder::AddZrsfSource(LPCWSTR name, LPCWSTR filterName, IBaseFilter** ppFilter) {
  return AddSourceByClsid(kZrsfSource, name, filterName, ppFilter);
}

// Needs a graph with IFilterGraph2, the interface that has AddSourceFilterForMoniker; otherwise
// the result is E_NOINTERFACE. The graph picks and adds the source filter itself.
HRESULT CGraphBuilder::AddSourceFromMoniker(IBindCtx* ctx, IMoniker* moniker, LPCWSTR filterName,
                                            IBaseFilter** ppFilter) {
  if (ppFilter) *ppFilter = nullptr;
  if (!ctx || !moniker) return E_POINTER;
  if (!m_graph) return E_NOINTERFACE;
  CGraphRef<IFilterGraph2> graph2 = CGraphRef<IGraphBuilder>(m_graph).query<IFilterGraph2>();
  if (!graph2) return E_NOINTERFACE;
  CGraphRef<IBaseFilter> filter;
  HRESULT hr = graph2->AddSourceFilterForMoniker(moniker, ctx, filterName, filter.put());
  if (SUCCEEDED(hr)) GiveOut(filter, ppFilter);
  return hr;
}

// Wraps the stream in a moniker, because the graph takes monikers but not bare streams. The bind
// context is a fresh one, used for this call alone. A missing graph is noticed only in
// AddSourceFromMoniker.
HRESULT CGraphBuilder::AddStreamSource(IStream* stream, LPCWSTR filterName, IBaseFilter** ppFilter) {
  if (ppFilter) *ppFilter = nullptr;
  if (!stream) return E_POINTER;
  CGraphRef<IBindCtx> ctx;
  HRESULT hr = CreateBindCtx(0, ctx.put());
  if (FAILED(hr)) return hr;
  CGraphRef<IMoniker> moniker;
  hr = CzrmmStreamMoniker::Create(stream, moniker.put());
  if (FAILED(hr)) return hr;
  return AddSourceFromMoniker(ctx.get(), moniker.get(), filterName, ppFilter);
}

// With own set, the caller gives up the memory block as soon as it calls, whatever the outcome,
// and must not free it afterwards.
HRESULT CGraphBuilder::AddHGlobalSource(HGLOBAL hGlobal, BOOL own, LPCWSTR filterName, IBaseFilter** ppFilter) {
  if (ppFilter) *ppFilter = nullptr;
  CGraphRef<IzrmmHGlobalStream> memory;
  HRESULT hr = CHGlobalStream::Create(memory.put());
  if (SUCCEEDED(hr)) hr = memory->SetHGlobal(hGlobal, own);
  if (FAILED(hr)) {
    // Reached when the stream could not be made or did not take the block. As the caller counts on
    // the block being taken over, it is freed here; with own FALSE it stays the caller's.
    if (own && hGlobal) GlobalFree(hGlobal);
    return hr;
  }
  // The temporary from query lives until the end of the whole return statement, so the bare
  // pointer stays valid during the call.
  return AddStreamSource(memory.query<IStream>().get(), filterName, ppFilter);
}

// The same scheme as AddHGlobalSource, for a SAFEARRAY: with own set the array passes to this call
// even if it fails, and SafeArrayDestroy takes the place of GlobalFree.
HRESULT CGraphBuilder::AddArraySource(SAFEARRAY* array, BOOL own, LPCWSTR filterName, IBaseFilter** ppFilter) {
  if (ppFilter) *ppFilter = nullptr;
  CGraphRef<IzrmmArrayStream> memory;
  HRESULT hr = CArrayStream::Create(memory.put());
  if (SUCCEEDED(hr)) hr = memory->SetArray(array, own);
  if (FAILED(hr)) {
    if (own && array) SafeArrayDestroy(array);
    return hr;
  }
  return AddStreamSource(memory.query<IStream>().get(), filterName, ppFilter);
}

// Like the three tests after it, answers S_OK for yes and S_FALSE for no. Both pass SUCCEEDED, so
// compare with S_OK.
HRESULT CGraphBuilder::IsNetworkSourceFilter(IBaseFilter* filter) {
  return HasClass(filter, {kNetworkSource}) ? S_OK : S_FALSE;
}

HRESULT CGraphBuilder::IsRtspSourceFilter(IBaseFilter* filter) {
  return HasClass(filter, {kRtspSource}) ? S_OK : S_FALSE;
}

HRESULT CGraphBuilder::IsUnseekableSource(IBaseFilter* filter) {
  // kWindowsMediaSource is in this list and in that of IsAsfSourceFilter, so one filter can answer
  // S_OK to both questions.
  return HasClass(filter, {kUnseekableSource, kWindowsMediaSource}) ? S_OK : S_FALSE;
}

HRESULT CGraphBuilder::IsAsfSourceFilter(IBaseFilter* filter) {
  return HasClass(filter, {kWindowsMediaSource, kMakersAsfReader}) ? S_OK : S_FALSE;
}
