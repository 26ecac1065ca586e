// Target filter creation of a target format (file, stream, byte array, filter object and render
// device targets) and the collection's filter cache.
#include <new>

#include "collections/moniker_collection.h"
#include "graph/graph_builder.h"
#include "filters/dest_filters.h"
#include "graph/internal_filter_interfaces.h"
#include "graph/property_frames.h"
#include "media/mem_stream.h"
#include "objects/target_formats.h"


namespace {

// The 44100 Hz audio filter: the sample rate it converts to.
ZR_INTERFACE(IAudioRateFilter, "E2B7DF3D-38C5-11D5-91F6-00104BDB8FF9") : public IUnknown {
  STDMETHOD(Reserved0)() PURE;
  STDMETHOD(Reserved1)() PURE;
  STDMETHOD(Reserved2)() PURE;
  STDMETHOD(Reserved3)() PURE;
  STDMETHOD(put_SampleRate)(LONG rate) PURE;
};

// Flash H.263: the H.263 encoder's interface takes 1 through slot 52 (Sorenson H.263 for FLV);
// Flash H.264: the H.264 encoder's interface takes 1 through slot 33 (a stream for Flash players).
// Slots counted from QueryInterface as 0.
const IID kH263EncoderInterface = {0xE2B7DE3A, 0x38C5, 0x11D5, {0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9}};
const IID kH264EncoderInterface = {0xE2B7DF7C, 0x38C5, 0x11D5, {0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9}};

// Calls one setter of an interface that is known here just by its IID and a slot number. The
// method at that slot must take a single LONG. An encoder that is null or lacks the interface is
// passed over silently, and the setter's result is ignored, so the setting is a best effort.
void PutEncoderSlot(IBaseFilter* encoder, REFIID iid, int slot, LONG value) {
  IUnknown* p = nullptr;
  if (!encoder || FAILED(encoder->QueryInterface(iid, reinterpret_cast<void**>(&p))) || !p) return;
  using Put = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, LONG);
  // A COM interface pointer points to its vtable pointer, so one dereference yields the method
  // table. QueryInterface is entry 0, which makes slot 33 the 34th entry. The object itself goes
  // in as the explicit first argument.
  Put put = (*reinterpret_cast<Put**>(p))[slot];
  put(p, value);
  p->Release();
}

// The prefix of a software device moniker: the category's GUID and a backslash. The filter's own
// CLSID follows by literal concatenation and completes a display name.
#define FILTERS_ u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\"
const char16_t kStillWriter[] = FILTERS_ u"{E2B7DD85-38C5-11D5-91F6-00104BDB8FF9}";
const char16_t kStillWriterAlt[] = FILTERS_ u"{E2B7DBD1-38C5-11D5-91F6-00104BDB8FF9}";
const char16_t kFileWriter[] = FILTERS_ u"{8596E5F0-0DA5-11d0-BD21-00A0C911CE86}";
const char16_t kStreamFormatSink[] = FILTERS_ u"{E2B7DE05-38C5-11D5-91F6-00104BDB8FF9}";
const char16_t kNetworkSink[] = FILTERS_ u"{E2B7DF30-38C5-11D5-91F6-00104BDB8FF9}";
const char16_t kAudioRateFilter[] = FILTERS_ u"{E2B7DF3B-38C5-11D5-91F6-00104BDB8FF9}";
// AddDevice looks for this text inside device paths and changes the character at index 8, the last
// digit of the first group, so the braces must stay part of it.
const char16_t kRenderCategory[] = u"{65e8773e-8f56-11d0-a3b9-00a0c9223196}";

// Null and empty strings alike count as a setting that was not made.
bool HasText(LPCWSTR text) { return text && *text; }

// Taking the pointer by reference lets it be nulled, so a second call on the same variable does
// nothing.
void ReleaseFilter(IBaseFilter*& filter) {
  if (filter) filter->Release();
  filter = nullptr;
}

// The filter leaves the graph while this reference still keeps it alive. A null filter is skipped,
// so error paths can pass variables that were not filled yet.
void RemoveAndRelease(CGraphBuilder* builder, IBaseFilter*& filter) {
  if (filter) builder->RemoveFilter(filter);
  ReleaseFilter(filter);
}

// Moves the local reference to the caller, or drops it when the caller did not ask for that
// filter. Either way the local variable ends up null and no longer owns anything.
void HandOut(IBaseFilter*& filter, IBaseFilter** out) {
  if (out) *out = filter;
  else if (filter) filter->Release();
  filter = nullptr;
}

}  // namespace

// ---- cache entries ----

CTargetCacheEntry::~CTargetCacheEntry() {
  // The lookup functions delete half-built entries, so the filter can be null here. Entries made
  // from a factory have no name, and SysFreeString accepts null.
  if (filter) filter->Release();
  SysFreeString(name);
}

// Puts the shared filter into a graph and gives the caller a reference of its own; the entry keeps
// the one it holds. On failure the output stays null.
HRESULT CTargetCacheEntry::AddToGraph(CGraphBuilder* builder, IBaseFilter** ppFilter) {
  if (!ppFilter) return E_POINTER;
  *ppFilter = nullptr;
  if (!builder || !filter) return E_UNEXPECTED;
  HRESULT hr = builder->AddFilter(filter, nullptr);
  if (FAILED(hr)) return hr;
  *ppFilter = filter;
  // Pairs with the caller's later Release. Without it that Release would use up the entry's own
  // reference.
  filter->AddRef();
  return S_OK;
}

namespace {

// Links a new entry at the head of the collection's list (no list: the entry stands alone).
void LinkEntry(CzrmmTargetFormats* list, CTargetCacheEntry* entry, CTargetCacheEntry*& head) {
  // The head is passed by reference and must be the list's own m_cacheHead, because ReleaseUse
  // later unlinks through list->m_cacheHead.
  entry->list = list;
  if (!list) return;
  entry->prev = nullptr;
  entry->next = head;
  if (head) head->prev = entry;
  head = entry;
}

}  // namespace

void CTargetCacheEntry::ReleaseUse() {
  // Each format slot that holds the entry accounts for one use. With two formats sharing it, the
  // first call lowers the count from 2 to 1 and returns; the second unlinks and deletes the entry.
  // Callers must drop their pointer after the call.
  if (--useCount > 0) return;
  if (list) {
    // An entry without a predecessor is the first of the list, so the head itself has to move on.
    if (prev) prev->next = next;
    else list->m_cacheHead = next;
    if (next) next->prev = prev;
  }
  delete this;
}

HRESULT CzrmmTargetFormat::GetCacheEntryByFactory(LPFNNewCOMObject creator, CTargetCacheEntry** ppEntry) {
  // Looks for an entry with the same factory in the owning collection and adds a use to it;
  // otherwise creates the filter and links a new entry with one use. The caller gives the use back
  // through ReleaseUse.
  if (!ppEntry) return E_POINTER;
  *ppEntry = nullptr;
  CTargetCacheEntry* dummy = nullptr;
  // A format without a collection searches an empty dummy list, so it gets a fresh entry that is
  // shared with no other format.
  CTargetCacheEntry*& head = m_owner ? m_owner->m_cacheHead : dummy;
  for (CTargetCacheEntry* e = head; e; e = e->next) {
    // Entries with a name came from a moniker and are left to GetCacheEntryByName.
    if (!e->name && e->creator == creator) {
      ++e->useCount;
      *ppEntry = e;
      return S_OK;
    }
  }
  auto* entry = new (std::nothrow) CTargetCacheEntry();
  if (!entry) return E_OUTOFMEMORY;
  HRESULT hr = CreateInternalFilter(creator, IID_IBaseFilter, reinterpret_cast<void**>(&entry->filter));
  if (FAILED(hr)) {
    // The entry is not linked yet and has no use count, so it is deleted directly rather than
    // through ReleaseUse.
    delete entry;
    return hr;
  }
  entry->creator = creator;
  LinkEntry(m_owner, entry, head);
  entry->useCount = 1;
  *ppEntry = entry;
  return S_OK;
}

HRESULT CzrmmTargetFormat::GetCacheEntryByName(LPCWSTR moniker, CTargetCacheEntry** ppEntry) {
  // The counterpart of GetCacheEntryByFactory for filters given by display name: the name is the
  // key, and a miss parses the moniker and binds it to a filter.
  if (!ppEntry) return E_POINTER;
  *ppEntry = nullptr;
  if (!moniker) return E_POINTER;
  CTargetCacheEntry* dummy = nullptr;
  CTargetCacheEntry*& head = m_owner ? m_owner->m_cacheHead : dummy;
  for (CTargetCacheEntry* e = head; e; e = e->next) {
    // Names are compared without regard to case, so two spellings of one CLSID share an entry.
    // Factory entries have no name and are skipped.
    if (e->name && lstrcmpiW(e->name, moniker) == 0) {
      ++e->useCount;
      *ppEntry = e;
      return S_OK;
    }
  }
  auto* entry = new (std::nothrow) CTargetCacheEntry();
  if (!entry) return E_OUTOFMEMORY;
  // The entry keeps its own copy of the name, since other formats may go on using it after the
  // caller's string is gone.
  entry->name = SysAllocString(moniker);
  if (!entry->name) {
    delete entry;
    return E_OUTOFMEMORY;
  }
  CComPtr<IBindCtx> ctx;
  HRESULT hr = CreateBindCtx(0, &ctx);
  CComPtr<IMoniker> parsed;
  if (SUCCEEDED(hr)) {
    ULONG eaten = 0;
    hr = MkParseDisplayName(ctx, moniker, &eaten, &parsed);
    // Success without an object is turned into a failure here and again after the bind, so a
    // linked entry has a filter in every case.
    if (SUCCEEDED(hr) && !parsed) hr = E_FAIL;
  }
  if (SUCCEEDED(hr)) hr = parsed->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&entry->filter));
  if (SUCCEEDED(hr) && !entry->filter) hr = E_NOINTERFACE;
  if (FAILED(hr)) {
    delete entry;
    return hr;
  }
  // Linking waits until the filter exists; a failed bind therefore leaves the collection's list
  // untouched.
  LinkEntry(m_owner, entry, head);
  entry->useCount = 1;
  *ppEntry = entry;
  return S_OK;
}

HRESULT CzrmmTargetFormat::ReleaseFilterCache() {
  // Gives back the one use that each filled slot holds and nulls the slot, so repeated calls are
  // harmless to the counts. Another format's use keeps a shared entry alive.
  for (CTargetCacheEntry** slot :
       {&m_cacheMux, &m_cacheSink, &m_cacheAVMux, &m_cacheAudioCompressor, &m_cacheVideoCompressor}) {
    if (*slot) (*slot)->ReleaseUse();
    *slot = nullptr;
  }
  return S_OK;
}

HRESULT CzrmmTargetFormat::FillFilterCache() {
  // The old uses are given back first; overwriting the slots would leave their entries counted
  // forever.
  ReleaseFilterCache();
  HRESULT hr = S_OK;
  // A factory takes precedence over a mux moniker, the same order that MakeMux follows.
  if (m_muxCreator) hr = GetCacheEntryByFactory(m_muxCreator, &m_cacheMux);
  else if (HasText(m_mux)) hr = GetCacheEntryByName(m_mux, &m_cacheMux);
  if (SUCCEEDED(hr) && HasText(m_sink)) hr = GetCacheEntryByName(m_sink, &m_cacheSink);
  if (SUCCEEDED(hr) && HasText(m_avMux)) hr = GetCacheEntryByName(m_avMux, &m_cacheAVMux);
  if (SUCCEEDED(hr) && HasText(m_audioCompressor)) hr = GetCacheEntryByName(m_audioCompressor, &m_cacheAudioCompressor);
  if (SUCCEEDED(hr) && HasText(m_videoCompressor)) hr = GetCacheEntryByName(m_videoCompressor, &m_cacheVideoCompressor);
  // The cache is filled completely or not at all: if, say, the video compressor fails, the mux and
  // sink entries already taken are given back.
  if (FAILED(hr)) ReleaseFilterCache();
  return hr;
}

CTargetCacheEntry** CzrmmTargetFormat::CacheSlot(LONG objType) {
  // Returns the address of the slot rather than its content. Callers therefore test twice: a null
  // address means an unknown object type, a null content means that nothing is cached.
  switch (objType) {
    case zrmmTargetFormat_Object_Mux: return &m_cacheMux;
    case zrmmTargetFormat_Object_Sink: return &m_cacheSink;
    case zrmmTargetFormat_Object_VideoCompressor: return &m_cacheVideoCompressor;
    case zrmmTargetFormat_Object_AudioCompressor: return &m_cacheAudioCompressor;
    case zrmmTargetFormat_Object_AVMux: return &m_cacheAVMux;
    default: return nullptr;
  }
}

STDMETHODIMP CzrmmTargetFormat::get_UseFilterCache(VARIANT_BOOL* pValue) {
  if (!pValue) return Error(E_POINTER);
  *pValue = m_useFilterCache ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CzrmmTargetFormat::put_UseFilterCache(VARIANT_BOOL value) {
  HRESULT hr = value && !m_useFilterCache ? FillFilterCache() : ReleaseFilterCache();
  // A failed fill returns before the flag is changed, so the property still reads as off and the
  // slots are empty.
  if (FAILED(hr)) return Error(hr);
  m_useFilterCache = value ? TRUE : FALSE;
  return S_OK;
}

STDMETHODIMP CzrmmTargetFormat::GetCacheObject(LONG objType, IUnknown** ppObject) {
  if (!ppObject) return Error(E_POINTER);
  *ppObject = nullptr;
  CTargetCacheEntry** slot = CacheSlot(objType);
  // An unknown type or an empty slot is no error: the caller gets S_OK and a null object, and has
  // to test the pointer.
  if (!slot || !*slot || !(*slot)->filter) return S_OK;
  HRESULT hr = (*slot)->filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppObject));
  return FAILED(hr) ? Error(hr) : S_OK;
}

STDMETHODIMP CzrmmTargetFormat::GetCacheObjectDispatch(LONG objType, IDispatch** ppObject) {
  if (!ppObject) return Error(E_POINTER);
  *ppObject = nullptr;
  CTargetCacheEntry** slot = CacheSlot(objType);
  if (!slot || !*slot || !(*slot)->filter) return S_OK;
  // Unlike the IUnknown variant, this fails for a cached filter that does not offer IDispatch.
  HRESULT hr = (*slot)->filter->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(ppObject));
  return FAILED(hr) ? Error(hr) : S_OK;
}

STDMETHODIMP CzrmmTargetFormat::HasCacheDialog(LONG dialog, VARIANT_BOOL* pHas) {
  if (!pHas) return Error(E_POINTER);
  // The dialog number is read as an object type, so the same constants select a cached filter and
  // its dialog.
  CTargetCacheEntry** slot = CacheSlot(dialog);
  *pHas = slot && *slot && (*slot)->filter && HasFilterPropertyPages((*slot)->filter) == S_OK ? VARIANT_TRUE
                                                                                              : VARIANT_FALSE;
  return S_OK;
}

// A compressor without pages shows its own configuration dialog.
STDMETHODIMP CzrmmTargetFormat::ShowCacheDialog(LONG dialog, LONG hWnd) {
  CTargetCacheEntry** slot = CacheSlot(dialog);
  // With nothing cached there is nothing to show, and the call succeeds without opening a window.
  if (!slot || !*slot || !(*slot)->filter) return S_OK;
  IBaseFilter* filter = (*slot)->filter;
  HWND parent = reinterpret_cast<HWND>(LONG_PTR(hWnd));
  const char16_t* fallback = nullptr;
  switch (dialog) {
    case zrmmTargetFormat_Object_Mux: fallback = u"Mux"; break;
    case zrmmTargetFormat_Object_Sink: fallback = u"Sink"; break;
    case zrmmTargetFormat_Object_AVMux: fallback = u"A/V Mux"; break;
    case zrmmTargetFormat_Object_VideoCompressor: fallback = u"Video Compressor"; break;
    // CacheSlot has already turned away unknown numbers, so the audio compressor is the one type
    // left for this branch.
    default: fallback = u"Audio Compressor"; break;
  }
  bool compressor =
      dialog == zrmmTargetFormat_Object_VideoCompressor || dialog == zrmmTargetFormat_Object_AudioCompressor;
  HRESULT hr;
  if (!compressor) {
    hr = ShowFilterPropertyPages(filter, parent, PropertyFrameTitle(filter, fallback).c_str());
  } else if (HasFilterPropertyPages(filter) == S_OK) {
    hr = ShowObjectPropertyPages(filter, parent, PropertyFrameTitle(filter, fallback).c_str());
  } else {
    // The last resort is the Video for Windows configuration dialog; a compressor without that
    // interface makes the call fail with E_NOINTERFACE.
    CComQIPtr<IAMVfwCompressDialogs> dialogs(filter);
    if (!dialogs) return Error(E_NOINTERFACE);
    hr = dialogs->ShowDialog(VfwCompressDialog_Config, parent);
  }
  return FAILED(hr) ? Error(hr) : hr;
}

// ---- filter creation ----

HRESULT CzrmmTargetFormat::AddFilterByMoniker(CGraphBuilder* builder, LPCWSTR moniker, IBaseFilter** ppFilter) {
  // The still writer is known under two CLSIDs. When the given moniker is the first of them and
  // fails, the second is tried and its result replaces the first error. Other monikers keep their
  // original error.
  HRESULT hr = builder->AddFilterByDisplayName(moniker, nullptr, ppFilter, nullptr);
  if (FAILED(hr) && moniker && lstrcmpiW(moniker, kStillWriter) == 0)
    hr = builder->AddFilterByDisplayName(kStillWriterAlt, nullptr, ppFilter, nullptr);
  return hr;
}

HRESULT CzrmmTargetFormat::CreateFilterByMoniker(CGraphBuilder* builder, LPCWSTR moniker, IBaseFilter** ppFilter) {
  // The same still writer fallback as in AddFilterByMoniker, here for CreateFilterByDisplayName.
  HRESULT hr = builder->CreateFilterByDisplayName(moniker, ppFilter);
  if (FAILED(hr) && moniker && lstrcmpiW(moniker, kStillWriter) == 0)
    hr = builder->CreateFilterByDisplayName(kStillWriterAlt, ppFilter);
  return hr;
}

// A cached filter counts as a setting even without its string, because the creation code takes the
// cache first.
bool CzrmmTargetFormat::HasSinkSetting() const { return HasText(m_sink) || m_cacheSink; }
// MakeMux falls back to a raw destination filter when this is false, so callers that must tell the
// two cases apart ask here first.
bool CzrmmTargetFormat::HasMuxSetting() const { return m_muxCreator || HasText(m_mux) || m_cacheMux; }

HRESULT CzrmmTargetFormat::SinkMediaType(CMediaType* type) const {
  type->InitMediaType();
  type->SetType(&MEDIATYPE_Stream);
  GUID subtype = GUID_NULL;
  // A subtype text that is missing or does not parse is passed over, and the type then names just
  // the stream major type. The function reports S_OK in either case.
  if (HasText(m_sinkSubType) && SUCCEEDED(CLSIDFromString(m_sinkSubType, &subtype))) type->SetSubtype(&subtype);
  return S_OK;
}

HRESULT CzrmmTargetFormat::MakeMux(CGraphBuilder* builder, IBaseFilter** ppMux) {
  *ppMux = nullptr;
  // The sources are tried in a fixed order: cached filter, internal factory, moniker, and finally
  // the raw destination filter. The first one that is set decides, and its failure is returned
  // without trying the next.
  if (m_cacheMux) return m_cacheMux->AddToGraph(builder, ppMux);
  if (m_muxCreator) return builder->AddInternalFilter(m_muxCreator, nullptr, ppMux);
  if (HasText(m_mux)) return AddFilterByMoniker(builder, m_mux, ppMux);
  HRESULT hr = builder->AddInternalFilter(CreateRawDestFilter, nullptr, ppMux);
  if (FAILED(hr)) return hr;
  GUID subtype;
  if (HasText(m_sinkSubType) && SUCCEEDED(CLSIDFromString(m_sinkSubType, &subtype))) {
    // The raw destination learns the format's subtype here, the same text that SinkMediaType reads
    // for the file or stream writer.
    CComQIPtr<IzrmmRawDest> raw(*ppMux);
    if (raw) raw->SetSubtype(&subtype);
  }
  return S_OK;
}

void CzrmmTargetFormat::PrepareVideoCompressor(LONG formatKind, IBaseFilter* video, bool undo) {
  // Switches the encoder to the Flash variant by writing 1 into the slot for its format kind, or 0
  // when undo is set. Format kinds other than 8 to 11 leave the encoder as it is.
  if (!video) return;
  // Both Flash FLV rows hold H.263 only as Sorenson's.
  if (formatKind == 8 || formatKind == 9) PutEncoderSlot(video, kH263EncoderInterface, 52, undo ? 0 : 1);
  if (formatKind == 10 || formatKind == 11) PutEncoderSlot(video, kH264EncoderInterface, 33, undo ? 0 : 1);
}

HRESULT CzrmmTargetFormat::FinishTarget(CGraphBuilder* builder, IBaseFilter* mux, IBaseFilter* sink,
                                        IBaseFilter** ppExtraAudio, IBaseFilter** ppAudioCompressor,
                                        IBaseFilter** ppVideoCompressor, IBaseFilter** ppAVMux, IBaseFilter** ppMux,
                                        IBaseFilter** ppSink, LONG* pStreams, LONG streams) {
  // Adds the parts around the mux and hands everything out. It takes over the caller's references
  // to mux and sink: on success they go to the outputs, on failure both filters are removed and
  // released here. Callers must not touch them afterwards.
  IBaseFilter* avMux = nullptr;
  IBaseFilter* audio = nullptr;
  IBaseFilter* extra = nullptr;
  IBaseFilter* video = nullptr;
  HRESULT hr = S_OK;
  if (m_cacheAVMux) hr = m_cacheAVMux->AddToGraph(builder, &avMux);
  else if (HasText(m_avMux)) hr = CreateFilterByMoniker(builder, m_avMux, &avMux);

  // A null output pointer means that the caller wants no audio compressor, so none is made even if
  // the format names one. The video compressor below follows the same rule.
  if (SUCCEEDED(hr) && ppAudioCompressor) {
    if (m_cacheAudioCompressor) hr = m_cacheAudioCompressor->AddToGraph(builder, &audio);
    else if (HasText(m_audioCompressor)) hr = CreateFilterByMoniker(builder, m_audioCompressor, &audio);
  }
  // The 44100 Hz filter is an optional extra of format kind 9: if it cannot be created or does not
  // accept a rate, the target goes on without it and hr stays a success.
  if (SUCCEEDED(hr) && m_formatKind == 9 && ppExtraAudio) {
    if (SUCCEEDED(CreateFilterByMoniker(builder, kAudioRateFilter, &extra)) && extra) {
      CComQIPtr<IAudioRateFilter> rate(extra);
      if (rate) rate->put_SampleRate(44100);
      else ReleaseFilter(extra);
    }
  }
  if (SUCCEEDED(hr) && ppVideoCompressor) {
    if (m_cacheVideoCompressor) hr = m_cacheVideoCompressor->AddToGraph(builder, &video);
    else if (HasText(m_videoCompressor)) hr = CreateFilterByMoniker(builder, m_videoCompressor, &video);
    if (SUCCEEDED(hr)) PrepareVideoCompressor(m_formatKind, video);
  }

  if (FAILED(hr)) {
    // Nothing has been handed out yet, so the locals still own whatever was created; null ones are
    // skipped.
    for (IBaseFilter** f : {&avMux, &audio, &extra, &video}) RemoveAndRelease(builder, *f);
    if (mux) builder->RemoveFilter(mux);
    if (sink) builder->RemoveFilter(sink);
    if (mux) mux->Release();
    if (sink) sink->Release();
    // The outputs are still null, because the callers cleared them before anything was created.
    return hr;
  }
  // From here on nothing can fail, so the caller receives either the whole set or none of it.
  HandOut(extra, ppExtraAudio);
  HandOut(audio, ppAudioCompressor);
  HandOut(video, ppVideoCompressor);
  HandOut(avMux, ppAVMux);
  HandOut(mux, ppMux);
  HandOut(sink, ppSink);
  if (pStreams) *pStreams = streams;
  return S_OK;
}

namespace {

void ClearOutputs(std::initializer_list<IBaseFilter**> outs, LONG* pStreams) {
  // The creation functions run this before their first check, so early returns leave null outputs
  // and a stream count of 0. Output pointers may themselves be null.
  for (IBaseFilter** p : outs)
    if (p) *p = nullptr;
  if (pStreams) *pStreams = 0;
}

}  // namespace

HRESULT CzrmmTargetFormat::CreateSink(CGraphBuilder* builder, LPCWSTR fileName, IBaseFilter** ppExtraAudio,
                                      IBaseFilter** ppAudioCompressor, IBaseFilter** ppVideoCompressor,
                                      IBaseFilter** ppAVMux, IBaseFilter** ppMux, IBaseFilter** ppSink,
                                      LONG* pStreams) {
  ClearOutputs({ppExtraAudio, ppAudioCompressor, ppVideoCompressor, ppAVMux, ppMux, ppSink}, pStreams);
  if (!builder) return E_POINTER;
  IBaseFilter* mux = nullptr;
  HRESULT hr = MakeMux(builder, &mux);
  // Nothing needs undoing at this point, since the mux is the first filter created.
  if (FAILED(hr)) return hr;
  CMediaType type;
  SinkMediaType(&type);
  LPCWSTR name = fileName ? fileName : u"";

  IBaseFilter* sink = nullptr;
  // The mux decides the layout. A free output pin means that a separate sink must follow it;
  // without one the mux has to offer IFileSinkFilter itself and the sink stays null.
  if (builder->HasUnconnectedOutputPin(mux) != S_OK) {
    // The mux writes the file itself.
    CComQIPtr<IFileSinkFilter> fileSink(mux);
    hr = fileSink ? fileSink->SetFileName(name, &type) : E_NOINTERFACE;
    if (FAILED(hr)) {
      RemoveAndRelease(builder, mux);
      return hr;
    }
  } else {
    // A cached or configured sink wins over anything the file name suggests.
    if (m_cacheSink) {
      hr = m_cacheSink->AddToGraph(builder, &sink);
    } else if (HasText(m_sink)) {
      hr = AddFilterByMoniker(builder, m_sink, &sink);
    } else if (!fileName) {
      // A null name must be caught before the prefix comparisons below, which read the string.
      hr = AddFilterByMoniker(builder, kFileWriter, &sink);
    } else if (_wcsnicmp(fileName, u"zrsf:", 5) == 0) {
      // The prefix is matched without regard to case and picks the sink: a name starting with UDP:
      // goes to the network sink, a plain path such as C:\a.avi to the file writer.
      hr = AddFilterByMoniker(builder, kStreamFormatSink, &sink);
    } else if (_wcsnicmp(fileName, u"udp:", 4) == 0 || _wcsnicmp(fileName, u"tcp:", 4) == 0 ||
               _wcsnicmp(fileName, u"rtp:", 4) == 0) {
      hr = builder->AddFilterByDisplayName(kNetworkSink, nullptr, &sink, nullptr);
    } else {
      hr = AddFilterByMoniker(builder, kFileWriter, &sink);
    }
    if (SUCCEEDED(hr)) {
      CComQIPtr<IFileSinkFilter> fileSink(sink);
      // The sink gets the name with its prefix intact, and a sink that cannot take a file name
      // fails the whole target.
      hr = fileSink ? fileSink->SetFileName(name, &type) : E_NOINTERFACE;
    }
    if (SUCCEEDED(hr)) hr = builder->ConnectFilters(mux, nullptr, nullptr, sink, FALSE);
    if (FAILED(hr)) {
      // The mux and whatever sink exists are taken out again, so a failed call does not leave
      // these two in the graph.
      RemoveAndRelease(builder, mux);
      RemoveAndRelease(builder, sink);
      return hr;
    }
  }
  return FinishTarget(builder, mux, sink, ppExtraAudio, ppAudioCompressor, ppVideoCompressor, ppAVMux, ppMux, ppSink,
                      pStreams, m_streams);
}

HRESULT CzrmmTargetFormat::CreateStreamTarget(CGraphBuilder* builder, IStream* stream, IBaseFilter** ppExtraAudio,
                                              IBaseFilter** ppAudioCompressor, IBaseFilter** ppVideoCompressor,
                                              IBaseFilter** ppAVMux, IBaseFilter** ppMux, IBaseFilter** ppSink,
                                              LONG* pStreams) {
  ClearOutputs({ppExtraAudio, ppAudioCompressor, ppVideoCompressor, ppAVMux, ppMux, ppSink}, pStreams);
  if (!builder) return E_POINTER;
  IBaseFilter* mux = nullptr;
  HRESULT hr = MakeMux(builder, &mux);
  if (FAILED(hr)) return hr;
  // The stream writer takes the sink's place, so the mux needs a free output pin. A format that
  // insists on a sink of its own is refused, since that sink could not write to the caller's
  // stream.
  if (builder->HasUnconnectedOutputPin(mux) != S_OK || HasSinkSetting()) {
    RemoveAndRelease(builder, mux);
    return E_FAIL;
  }
  IBaseFilter* writer = nullptr;
  hr = builder->AddInternalFilter(CreateStreamWriterFilter, nullptr, &writer);
  if (SUCCEEDED(hr)) {
    CComQIPtr<IzrmmStreamWriter> control(writer);
    CMediaType type;
    SinkMediaType(&type);
    // The stream and its media type are handed over before the mux is connected. A writer without
    // the control interface counts as a failure and is cleaned up below.
    hr = control ? control->SetStream(stream, &type) : E_NOINTERFACE;
  }
  if (SUCCEEDED(hr)) hr = builder->ConnectFilters(mux, nullptr, nullptr, writer, FALSE);
  if (FAILED(hr)) {
    RemoveAndRelease(builder, mux);
    RemoveAndRelease(builder, writer);
    return hr;
  }
  return FinishTarget(builder, mux, writer, ppExtraAudio, ppAudioCompressor, ppVideoCompressor, ppAVMux, ppMux,
                      ppSink, pStreams, m_streams);
}

HRESULT CzrmmTargetFormat::CreateArrayTarget(CGraphBuilder* builder, SAFEARRAY* array, IBaseFilter** ppExtraAudio,
                                             IBaseFilter** ppAudioCompressor, IBaseFilter** ppVideoCompressor,
                                             IBaseFilter** ppAVMux, IBaseFilter** ppMux, IBaseFilter** ppSink,
                                             LONG* pStreams) {
  // Cleared here as well, because a failure in preparing the array returns before
  // CreateStreamTarget gets to clear the outputs.
  ClearOutputs({ppExtraAudio, ppAudioCompressor, ppVideoCompressor, ppAVMux, ppMux, ppSink}, pStreams);
  CComPtr<IzrmmArrayStream> arrayStream;
  HRESULT hr = CArrayStream::Create(&arrayStream);
  if (SUCCEEDED(hr)) hr = arrayStream->SetArray(array, FALSE);
  // The array is dressed up as an IStream, so the rest of the work, including the check for a null
  // builder, is left to CreateStreamTarget.
  CComQIPtr<IStream> stream(arrayStream);
  if (SUCCEEDED(hr) && !stream) hr = E_NOINTERFACE;
  if (FAILED(hr)) return hr;
  return CreateStreamTarget(builder, stream, ppExtraAudio, ppAudioCompressor, ppVideoCompressor, ppAVMux, ppMux,
                            ppSink, pStreams);
}

HRESULT CzrmmTargetFormat::CreateObjectTarget(CGraphBuilder* builder, IUnknown* object, IBaseFilter** ppExtraAudio,
                                              IBaseFilter** ppAudioCompressor, IBaseFilter** ppVideoCompressor,
                                              IBaseFilter** ppAVMux, IBaseFilter** ppMux, IBaseFilter** ppSink,
                                              LONG* pStreams) {
  ClearOutputs({ppExtraAudio, ppAudioCompressor, ppVideoCompressor, ppAVMux, ppMux, ppSink}, pStreams);
  if (!builder) return E_POINTER;
  IBaseFilter* mux = nullptr;
  // The caller's object takes the place of the mux, and there is no sink. The format's own mux and
  // sink settings are not consulted.
  HRESULT hr = builder->AddWrappedFilter(object, nullptr, &mux);
  if (FAILED(hr)) return hr;
  // The stream count is reported as -1 instead of m_streams, since the format's own mux is not in
  // use here.
  return FinishTarget(builder, mux, nullptr, ppExtraAudio, ppAudioCompressor, ppVideoCompressor, ppAVMux, ppMux,
                      ppSink, pStreams, -1);
}

// The device by its moniker; a render-category moniker that fails is tried again in the capture
// category.
HRESULT CzrmmTargetFormat::AddDevice(CGraphBuilder* builder, LPCWSTR device, IBaseFilter** ppFilter) {
  HRESULT hr = AddFilterByMoniker(builder, device, ppFilter);
  // A null device cannot be searched for a category, so its error is returned as it is.
  if (SUCCEEDED(hr) || !device) return hr;
  std::u16string copy(device);
  // The terminator is subtracted, which leaves 38 characters, the length of a GUID in braces.
  const size_t len = sizeof(kRenderCategory) / sizeof(kRenderCategory[0]) - 1;
  for (size_t at = copy.find(u'#'); at != std::u16string::npos; at = copy.find(u'#', at + 1)) {
    // The category can follow any # of the path, so each one is tried. The length test makes sure
    // that enough text is left for a full match.
    if (copy.size() - (at + 1) >= len && _wcsnicmp(copy.c_str() + at + 1, kRenderCategory, len) == 0) {
      // Index at + 1 is the opening brace, and 8 further is the last digit of the first group:
      // {65e8773e- becomes {65e8773d-. The letter keeps its case.
      copy[at + 1 + 8] = copy[at + 1 + 8] == u'E' ? u'D' : u'd';
      return AddFilterByMoniker(builder, copy.c_str(), ppFilter);
    }
  }
  return hr;
}

HRESULT CzrmmTargetFormat::CreateDeviceTarget(CGraphBuilder* builder, LPCWSTR device, IBaseFilter** ppExtraAudio,
                                              IBaseFilter** ppAudioCompressor, IBaseFilter** ppVideoCompressor,
                                              IBaseFilter** ppAVMux, IBaseFilter** ppMux, IBaseFilter** ppSink,
                                              LONG* pStreams) {
  ClearOutputs({ppExtraAudio, ppAudioCompressor, ppVideoCompressor, ppAVMux, ppMux, ppSink}, pStreams);
  if (!builder) return E_POINTER;
  IBaseFilter* mux = nullptr;
  IBaseFilter* sink = nullptr;
  HRESULT hr = S_OK;
  // With a mux setting the device becomes the sink behind that mux; without one the device itself
  // stands in the mux position and the sink stays null. MakeMux cannot make this choice, as it
  // would supply a raw destination filter.
  if (HasMuxSetting()) {
    hr = MakeMux(builder, &mux);
    if (FAILED(hr)) return hr;
    // The device must be the mux's one receiver, so a mux without a free output pin or a format
    // with its own sink is refused.
    if (builder->HasUnconnectedOutputPin(mux) != S_OK || HasSinkSetting()) {
      RemoveAndRelease(builder, mux);
      return E_FAIL;
    }
    hr = AddDevice(builder, device, &sink);
    if (FAILED(hr)) {
      RemoveAndRelease(builder, mux);
      return hr;
    }
    hr = builder->ConnectFilters(mux, nullptr, nullptr, sink, FALSE);
    if (FAILED(hr)) {
      RemoveAndRelease(builder, mux);
      RemoveAndRelease(builder, sink);
      return hr;
    }
  } else {
    // Without a mux the device ends the chain itself, which leaves no place for a configured sink.
    if (HasSinkSetting()) return E_FAIL;
    hr = AddDevice(builder, device, &mux);
    if (FAILED(hr)) return hr;
  }
  return FinishTarget(builder, mux, sink, ppExtraAudio, ppAudioCompressor, ppVideoCompressor, ppAVMux, ppMux, ppSink,
                      pStreams, m_streams);
}

// ---- the collection forwards to its selected format ----

#define ZRMM_FORWARD_TARGET(method, argType)                                                                       \
  HRESULT CzrmmTargetFormats::method(CGraphBuilder* builder, argType arg, IBaseFilter** ppExtraAudio,               \
                                     IBaseFilter** ppAudioCompressor, IBaseFilter** ppVideoCompressor,              \
                                     IBaseFilter** ppAVMux, IBaseFilter** ppMux, IBaseFilter** ppSink,              \
                                     LONG* pStreams) {                                                              \
    if (!m_selected) {                                                                                              \
      ClearOutputs({ppExtraAudio, ppAudioCompressor, ppVideoCompressor, ppAVMux, ppMux, ppSink}, pStreams);          \
      return E_FAIL;                                                                                                \
    }                                                                                                               \
    return m_selected->method(builder, arg, ppExtraAudio, ppAudioCompressor, ppVideoCompressor, ppAVMux, ppMux,     \
                              ppSink, pStreams);                                                                    \
  }

// Each line defines one collection method that passes its arguments on to the selected format.
// Without a selection the outputs are cleared and E_FAIL is returned; otherwise the format's
// method clears them itself.
ZRMM_FORWARD_TARGET(CreateSink, LPCWSTR)
ZRMM_FORWARD_TARGET(CreateStreamTarget, IStream*)
ZRMM_FORWARD_TARGET(CreateArrayTarget, SAFEARRAY*)
ZRMM_FORWARD_TARGET(CreateObjectTarget, IUnknown*)
ZRMM_FORWARD_TARGET(CreateDeviceTarget, LPCWSTR)
