// The media detector: see mediadet.h.
#include "mediadet.h"

#include <dvdmedia.h>
#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <zr_sysfilters.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

#include "dshow_server.h"

using zrgraph::Ref;

namespace zrmediadet {

namespace {

// Longest wait for one frame (ms): a decoder that hangs must not hang the caller.
constexpr DWORD kGrabTimeoutMs = 60000;
// Largest picture side GetBitmapBits makes.
constexpr LONG kMaxSide = 16384;
// Stream times are clamped to [0, 10^9 s] before they become 100-ns units.
REFERENCE_TIME ToRefTime(double seconds) {
  // Written as a negation so that NaN, which fails any comparison, ends at 0 together with
  // negative times.
  if (!(seconds > 0)) return 0;
  if (seconds > 1e9) seconds = 1e9;
  // UNITS is 10,000,000 per second, so 1.5 s becomes 15,000,000; the cap above gives 10^16, which
  // fits in 64 bits.
  return REFERENCE_TIME(std::llround(seconds * UNITS));
}

}  // namespace

// ---- the "MediaDet" renderer: one input pin per stream, any type but a byte stream ----

class DetPin final : public CBaseInputPin {
 public:
  DetPin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name)
      : CBaseInputPin(TEXT("MediaDet input"), filter, lock, phr, name) {}
  HRESULT CheckMediaType(const CMediaType* mt) override {
    // Refusing the byte stream makes a direct connection from a raw file output fail, so that Load
    // falls back to Connect, which can bring in a parser.
    if (!mt || IsEqualGUID(*mt->Type(), MEDIATYPE_Stream) || IsEqualGUID(*mt->Type(), GUID_NULL))
      return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
  }
  // S_FALSE tells the sender to stop delivering. The filter exists to be connected and asked for
  // types; EnterGrabLocked takes it out before GrabLocked runs the graph.
  STDMETHODIMP Receive(IMediaSample*) override { return S_FALSE; }
};

// Owns its pins. A reference on a base class pin counts on its filter, so pin pointers handed out
// stay valid as long as the filter does.
class DetFilter final : public CBaseFilter {
 public:
  DetFilter() : CBaseFilter(TEXT("MediaDet"), nullptr, &lock_, GUID_NULL) {}
  int GetPinCount() override {
    CAutoLock l(&lock_);
    return int(pins_.size());
  }
  CBasePin* GetPin(int n) override {
    CAutoLock l(&lock_);
    // The pointer is not counted, as the base classes expect of GetPin; an index out of range
    // gives null.
    return n >= 0 && size_t(n) < pins_.size() ? pins_[size_t(n)].get() : nullptr;
  }
  IPin* AddPin() {
    CAutoLock l(&lock_);
    HRESULT hr = S_OK;
    // The digit is the pin's index modulo 10, so the eleventh pin is "Input 0" again. Load works
    // with pin pointers and indexes, so repeated names do not matter to it.
    std::u16string name = u"Input " + std::u16string(1, char16_t(u'0' + pins_.size() % 10));
    auto pin = std::make_unique<DetPin>(this, &lock_, &hr, name.c_str());
    pins_.push_back(std::move(pin));
    // Pin enumerators opened earlier now report that they are out of sync instead of walking a
    // changed list.
    IncrementPinVersion();
    // Uncounted. Growth of the vector moves the owning pointers, not the pins, so the address
    // stays good.
    return pins_.back().get();
  }
  // Takes the last pin off the list; it lives on while the filter does (others may hold it).
  void DropLastPin() {
    // Undoes the AddPin just before it when the connection failed; as the last pin goes, the
    // indexes of the others do not shift.
    CAutoLock l(&lock_);
    if (pins_.empty()) return;
    retired_.push_back(std::move(pins_.back()));
    pins_.pop_back();
    IncrementPinVersion();
  }

 private:
  CCritSec lock_;
  std::vector<std::unique_ptr<DetPin>> pins_;
  std::vector<std::unique_ptr<DetPin>> retired_;
};

// Receives the decoded RGB frames while grabbing and keeps the one showing at the target time.
class GrabCallback final : public ISampleGrabberCB {
 public:
  // Manual reset: once Finish sets the event it stays set until Arm, so a frame that arrives
  // before GrabLocked starts to wait is not missed.
  GrabCallback() { event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISampleGrabberCB)) {
      *ppv = static_cast<ISampleGrabberCB*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&refs_)); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG r = InterlockedDecrement(&refs_);
    if (r == 0) delete this;
    return ULONG(r);
  }
  STDMETHODIMP SampleCB(double time, IMediaSample* sample) override {
    // Samples arrive on a streaming thread while Arm and Take are called from the detector's
    // thread; the lock covers the flags and the buffer they share.
    std::lock_guard<std::mutex> g(lock_);
    // After Finish or Take, further samples are ignored until the next Arm, so the chosen frame is
    // not overwritten while the graph runs on.
    if (done_ || !sample) return S_OK;
    REFERENCE_TIME start = REFERENCE_TIME(std::llround(time * UNITS)), a = 0, b = 0;
    // A sample without a usable end time counts as one unit long. It is kept as the latest
    // candidate, and normally the next frame past the target ends the search.
    REFERENCE_TIME length = SUCCEEDED(sample->GetTime(&a, &b)) && b > a ? b - a : 1;
    REFERENCE_TIME stop = start + length;
    constexpr REFERENCE_TIME kSlack = 10;  // rounding of container time bases
    // With frames of 400,000 units and a target of 1,000,000, the frame at 400,000 ends at 800,000
    // and is just kept; the one at 800,000 ends at 1,200,000, replaces it and finishes. A frame
    // that ends within the slack of the target does not finish, so the frame that starts there is
    // chosen.
    if (start <= target_ + kSlack) {
      Keep(sample);
      if (stop > target_ + kSlack) Finish();
    } else {
      // Past the target: a target before the first frame gets the first one.
      if (!have_) {
        Keep(sample);
        late_ = true;
      }
      Finish();
    }
    return S_OK;
  }
  STDMETHODIMP BufferCB(double, BYTE*, LONG) override { return S_OK; }

  // Has to come before each Run: it sets the target and clears the flags and the event left by the
  // previous pass. The old bytes may stay, since have_ says whether they count.
  void Arm(REFERENCE_TIME target) {
    std::lock_guard<std::mutex> g(lock_);
    target_ = target;
    done_ = have_ = late_ = false;
    ResetEvent(event_);
  }
  HANDLE event() const { return event_; }
  // Hands the kept frame over (swaps buffers, so capacity is reused). `late`: the first frame
  // that came was already past the target.
  bool Take(std::vector<BYTE>* out, bool* late) {
    std::lock_guard<std::mutex> g(lock_);
    // Samples still on their way after this are dropped, also when the wait ended without a
    // finished frame.
    done_ = true;
    *late = late_;
    if (!have_) return false;
    out->swap(bytes_);
    // After the swap bytes_ holds the caller's old buffer, which must not pass for a frame.
    have_ = false;
    return true;
  }

 private:
  // Private, so that the object can be destroyed through Release but not by a plain delete or on
  // the stack.
  ~GrabCallback() {
    if (event_) CloseHandle(event_);
  }
  void Keep(IMediaSample* sample) {
    BYTE* p = nullptr;
    LONG n = sample->GetActualDataLength();
    // An empty or unreadable sample leaves the previously kept frame in place. If there was none,
    // the event may still be set, and Take then returns false.
    if (FAILED(sample->GetPointer(&p)) || !p || n <= 0) return;
    bytes_.assign(p, p + n);
    have_ = true;
  }
  void Finish() {
    done_ = true;
    SetEvent(event_);
  }

  // Starts at one for the creator: MediaDet holds that reference in callback_ and gives it back in
  // Close.
  volatile LONG refs_ = 1;
  std::mutex lock_;
  HANDLE event_ = nullptr;
  REFERENCE_TIME target_ = 0;
  bool done_ = false, have_ = false, late_ = false;
  std::vector<BYTE> bytes_;
};

namespace {

// The stream type as IMediaDet reports it: video with a VIDEOINFOHEADER, audio as it is.
HRESULT ReportedType(const CMediaType& in, AM_MEDIA_TYPE* out) {
  // Copies the whole type first; below, only the format block and its GUID are replaced. Formats
  // that need no conversion are returned as this copy, which the caller must free.
  HRESULT hr = CopyMediaType(out, &in);
  if (FAILED(hr)) return hr;
  const BYTE* f = in.Format();
  ULONG cb = in.FormatLength();
  VIDEOINFOHEADER vih{};
  std::vector<BYTE> extra;
  bool convert = false;
  if (IsEqualGUID(*in.FormatType(), FORMAT_VideoInfo2) && f && cb >= sizeof(VIDEOINFOHEADER2)) {
    auto* v2 = reinterpret_cast<const VIDEOINFOHEADER2*>(f);
    vih.rcSource = v2->rcSource;
    vih.rcTarget = v2->rcTarget;
    vih.dwBitRate = v2->dwBitRate;
    vih.dwBitErrorRate = v2->dwBitErrorRate;
    vih.AvgTimePerFrame = v2->AvgTimePerFrame;
    vih.bmiHeader = v2->bmiHeader;
    // What follows the larger header, such as a palette or codec data, moves up behind the smaller
    // one: a block of 112 + 8 bytes becomes 88 + 8. The interlace and aspect ratio fields have no
    // place in VIDEOINFOHEADER and are dropped.
    extra.assign(f + sizeof(VIDEOINFOHEADER2), f + cb);
    convert = true;
  } else if (IsEqualGUID(*in.FormatType(), FORMAT_MPEG2Video) && f && cb >= sizeof(VIDEOINFOHEADER2)) {
    // MPEG2VIDEOINFO begins with a VIDEOINFOHEADER2, so the same cast works. The sequence header
    // behind it is not carried over: extra stays empty.
    auto* v2 = reinterpret_cast<const VIDEOINFOHEADER2*>(f);
    vih.rcSource = v2->rcSource;
    vih.rcTarget = v2->rcTarget;
    vih.dwBitRate = v2->dwBitRate;
    vih.dwBitErrorRate = v2->dwBitErrorRate;
    vih.AvgTimePerFrame = v2->AvgTimePerFrame;
    vih.bmiHeader = v2->bmiHeader;
    convert = true;
  } else if (IsEqualGUID(*in.FormatType(), FORMAT_MPEGVideo) && f && cb >= sizeof(VIDEOINFOHEADER)) {
    // MPEG1VIDEOINFO begins with a VIDEOINFOHEADER, so copying the front of the block is enough.
    std::memcpy(&vih, f, sizeof vih);
    convert = true;
  }
  if (!convert) return S_OK;
  ULONG size = ULONG(sizeof vih + extra.size());
  // The block must come from the COM task allocator, because FreeMediaType releases it with
  // CoTaskMemFree.
  BYTE* block = static_cast<BYTE*>(CoTaskMemAlloc(size));
  if (!block) {
    // The copy made at the top is freed here, so a failed call leaves the caller nothing to
    // release.
    FreeMediaType(*out);
    return E_OUTOFMEMORY;
  }
  std::memcpy(block, &vih, sizeof vih);
  if (!extra.empty()) std::memcpy(block + sizeof vih, extra.data(), extra.size());
  if (out->pbFormat) CoTaskMemFree(out->pbFormat);
  out->pbFormat = block;
  out->cbFormat = size;
  out->formattype = FORMAT_VideoInfo;
  return S_OK;
}

// Frame time of a video type in 100-ns units; 0 when the format does not say.
REFERENCE_TIME FrameTimeOf(const CMediaType& mt) {
  const BYTE* f = mt.Format();
  ULONG cb = mt.FormatLength();
  if (!f) return 0;
  // The MPEG formats start with the matching plain header, so each pair shares one cast; the
  // length is checked before the block is read.
  if ((IsEqualGUID(*mt.FormatType(), FORMAT_VideoInfo) || IsEqualGUID(*mt.FormatType(), FORMAT_MPEGVideo)) &&
      cb >= sizeof(VIDEOINFOHEADER))
    return reinterpret_cast<const VIDEOINFOHEADER*>(f)->AvgTimePerFrame;
  if ((IsEqualGUID(*mt.FormatType(), FORMAT_VideoInfo2) || IsEqualGUID(*mt.FormatType(), FORMAT_MPEG2Video)) &&
      cb >= sizeof(VIDEOINFOHEADER2))
    return reinterpret_cast<const VIDEOINFOHEADER2*>(f)->AvgTimePerFrame;
  return 0;
}

void PutLE(std::string* s, uint32_t v, int bytes) {
  // Lowest byte first whatever the host's byte order: 54 in four bytes is written as 36 00 00 00
  // (hex).
  for (int i = 0; i < bytes; ++i) s->push_back(char((v >> (8 * i)) & 0xFF));
}

}  // namespace

// ---- the detector ----

CUnknown* CALLBACK MediaDet::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  MediaDet* d = new (std::nothrow) MediaDet(outer, phr);
  if (!d && phr) *phr = E_OUTOFMEMORY;
  return d;
}

MediaDet::MediaDet(LPUNKNOWN outer, HRESULT* phr) : CUnknown(TEXT("MediaDet"), outer, phr) {}

MediaDet::~MediaDet() { Close(); }

STDMETHODIMP MediaDet::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (IsEqualIID(riid, IID_IMediaDet)) return GetInterface(static_cast<IMediaDet*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

void MediaDet::Close() {
  // The lock is recursive because put_Filename and put_Filter call Close while they hold it.
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (graph_) {
    // Stopping comes first, so that no streaming thread is delivering samples while the filters
    // are taken out.
    if (auto control = graph_.query<IMediaControl>()) control->Stop();
    // Break every connection and empty the graph, so no filter keeps another alive.
    Ref<IEnumFilters> e;
    std::vector<Ref<IBaseFilter>> filters;
    if (SUCCEEDED(graph_->EnumFilters(e.put()))) {
      IBaseFilter* f = nullptr;
      while (e->Next(1, &f, nullptr) == S_OK) {
        // The filters are gathered before any is removed, as a removal during the enumeration
        // would put the enumerator out of sync. The Ref takes its own count, so the one from Next
        // is released.
        filters.emplace_back(f);
        f->Release();
      }
    }
    for (auto& f : filters) graph_->RemoveFilter(f.get());
  }
  // The grabber lets go of the callback before the detector drops its own reference.
  if (sampleGrabber_) sampleGrabber_->SetCallback(nullptr, 0);
  if (callback_) {
    callback_->Release();
    callback_ = nullptr;
  }
  sampleGrabber_.reset();
  grabber_.reset();
  nullRenderer_.reset();
  upstream_.clear();
  types_.clear();
  det_.reset();
  source_.reset();
  graph_.reset();
  filename_.clear();
  current_ = 0;
  grab_ = false;
  // Neither -1 here nor the one for frameTime_ can match a real value: stream indexes and the
  // times from ToRefTime start at 0.
  grabStream_ = -1;
  haveFrame_ = false;
  frameTime_ = -1;
  frameWidth_ = frameHeight_ = 0;
}

// Builds the stream list: gives each output of the source, and of a parser that was put in
// between, a pin on the "MediaDet" filter, then reads the connected types from those pins. The
// caller holds the lock, has set graph_ and source_, and calls Close if this fails.
HRESULT MediaDet::Load() {
  DetFilter* det = new DetFilter;
  // A base class filter starts with a count of zero, so this Ref takes the first reference and
  // keeps the filter alive through the calls below.
  det_ = Ref<IBaseFilter>(det);
  HRESULT hr = graph_->AddFilter(det_.get(), u"MediaDet");
  if (FAILED(hr)) return hr;
  HRESULT firstError = S_OK;
  for (auto& out : zrgraph::FilterPins(source_.get(), PINDIR_OUTPUT, true)) {
    IPin* in = det->AddPin();
    // Direct first, so that an output that already carries a stream is reported with its own type;
    // Connect may insert other filters.
    hr = graph_->ConnectDirect(out.get(), in, nullptr);
    if (FAILED(hr)) hr = graph_->Connect(out.get(), in);
    if (FAILED(hr)) {
      det->DropLastPin();
      // One output that cannot be connected does not fail the load. The first error is remembered
      // for the case that no stream is found at all.
      if (SUCCEEDED(firstError)) firstError = hr;
      continue;
    }
    // A parser came in between: its other outputs are streams too, in its pin order.
    Ref<IPin> peer = zrgraph::ConnectedPeer(in);
    Ref<IBaseFilter> parser = peer ? zrgraph::PinFilter(peer.get()) : Ref<IBaseFilter>();
    // When the peer belongs to the source itself, the connection was direct and there are no
    // further outputs to collect here.
    if (parser && !zrgraph::SameObject(parser.get(), source_.get())) {
      for (auto& more : zrgraph::FilterPins(parser.get(), PINDIR_OUTPUT, true)) {
        IPin* in2 = det->AddPin();
        if (FAILED(graph_->ConnectDirect(more.get(), in2, nullptr))) det->DropLastPin();
      }
    }
  }
  for (int i = 0; i < det->GetPinCount(); ++i) {
    IPin* in = det->GetPin(i);
    AM_MEDIA_TYPE mt{};
    // Pins without a connection are skipped in both lists together, so types_ and upstream_ stay
    // parallel: the same index gives a stream's type and the output pin that feeds it. That index
    // is the stream number callers use.
    if (FAILED(in->ConnectionMediaType(&mt))) continue;
    CMediaType cmt(mt);
    // CMediaType made its own copy of the format block, so the one ConnectionMediaType allocated
    // is freed here.
    FreeMediaType(mt);
    types_.push_back(cmt);
    upstream_.push_back(zrgraph::ConnectedPeer(in));
  }
  if (types_.empty()) return FAILED(firstError) ? firstError : VFW_E_CANNOT_RENDER;
  return S_OK;
}

STDMETHODIMP MediaDet::put_Filename(BSTR newVal) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  // The old media goes first, whatever follows: after a failed load the detector is empty, not
  // back on the previous file. This is also what ends bitmap grab mode.
  Close();
  std::u16string name = newVal ? std::u16string(newVal) : std::u16string();
  if (name.empty()) return S_OK;  // lets go of the file
  auto* graph = new (std::nothrow) zrgraph::FilterGraph;
  if (!graph) return E_OUTOFMEMORY;
  graph->QueryInterface(IID_IGraphBuilder, reinterpret_cast<void**>(graph_.put()));
  // graph_ holds its own reference from QueryInterface; this gives back the one from creation.
  graph->Release();
  HRESULT hr = graph_->AddSourceFilter(name.c_str(), name.c_str(), source_.put());
  if (SUCCEEDED(hr)) hr = Load();
  if (FAILED(hr)) {
    Close();
    return hr;
  }
  // Set after a successful load only, so get_Filename does not report a file that failed to open.
  // After put_Filter it stays empty and get_Filename returns a null string with S_OK.
  filename_ = name;
  return S_OK;
}

STDMETHODIMP MediaDet::get_Filename(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  std::lock_guard<std::recursive_mutex> g(lock_);
  *pVal = nullptr;
  if (filename_.empty()) return S_OK;
  *pVal = SysAllocString(filename_.c_str());
  return *pVal ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP MediaDet::put_Filter(IUnknown* newVal) {
  if (!newVal) return E_POINTER;
  Ref<IBaseFilter> filter;
  // Asked before Close, so an object that is not a filter is refused without losing the media
  // already loaded.
  if (FAILED(newVal->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(filter.put())))) return E_NOINTERFACE;
  std::lock_guard<std::recursive_mutex> g(lock_);
  Ref<IBaseFilter> keep = filter;  // the old graph may hold the only other reference
  Close();
  auto* graph = new (std::nothrow) zrgraph::FilterGraph;
  if (!graph) return E_OUTOFMEMORY;
  graph->QueryInterface(IID_IGraphBuilder, reinterpret_cast<void**>(graph_.put()));
  graph->Release();
  source_ = keep;
  HRESULT hr = graph_->AddFilter(source_.get(), u"Source");
  if (SUCCEEDED(hr)) hr = Load();
  if (FAILED(hr)) {
    Close();
    return hr;
  }
  return S_OK;
}

STDMETHODIMP MediaDet::get_Filter(IUnknown** pVal) {
  if (!pVal) return E_POINTER;
  std::lock_guard<std::recursive_mutex> g(lock_);
  *pVal = nullptr;
  // The caller receives a counted reference, or null with S_OK when nothing is loaded.
  if (source_) source_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(pVal));
  return S_OK;
}

STDMETHODIMP MediaDet::get_OutputStreams(LONG* pVal) {
  if (!pVal) return E_POINTER;
  std::lock_guard<std::recursive_mutex> g(lock_);
  *pVal = LONG(types_.size());
  // Without a source the count has still been written, as 0, although the call returns an error.
  return source_ ? S_OK : E_INVALIDARG;
}

STDMETHODIMP MediaDet::get_CurrentStream(LONG* pVal) {
  if (!pVal) return E_POINTER;
  std::lock_guard<std::recursive_mutex> g(lock_);
  *pVal = current_;
  return S_OK;
}

STDMETHODIMP MediaDet::put_CurrentStream(LONG newVal) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  // With nothing loaded the list is empty, so even stream 0 is refused.
  if (newVal < 0 || size_t(newVal) >= types_.size()) return E_INVALIDARG;
  current_ = newVal;
  return S_OK;
}

HRESULT MediaDet::CurrentType(const CMediaType** mt) {
  // Stream queries are refused once grab mode is on, until new media is set. The pointer returned
  // leads into types_, so callers use it while they hold the lock.
  if (grab_ || current_ < 0 || size_t(current_) >= types_.size()) return E_INVALIDARG;
  *mt = &types_[size_t(current_)];
  return S_OK;
}

STDMETHODIMP MediaDet::get_StreamType(GUID* pVal) {
  if (!pVal) return E_POINTER;
  std::lock_guard<std::recursive_mutex> g(lock_);
  const CMediaType* mt = nullptr;
  HRESULT hr = CurrentType(&mt);
  if (FAILED(hr)) return hr;
  *pVal = *mt->Type();
  return S_OK;
}

STDMETHODIMP MediaDet::get_StreamTypeB(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  GUID type;
  // Takes the lock inside and returns the GUID by value, so the text can be made without holding
  // it.
  HRESULT hr = get_StreamType(&type);
  if (FAILED(hr)) return hr;
  OLECHAR text[40];
  // The text form has 38 characters with its braces, plus the terminator, which fits in 40.
  if (!StringFromGUID2(type, text, 40)) return E_UNEXPECTED;
  *pVal = SysAllocString(text);
  return *pVal ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP MediaDet::get_StreamMediaType(AM_MEDIA_TYPE* pVal) {
  if (!pVal) return E_POINTER;
  std::lock_guard<std::recursive_mutex> g(lock_);
  const CMediaType* mt = nullptr;
  HRESULT hr = CurrentType(&mt);
  if (FAILED(hr)) return hr;
  // The format block belongs to the caller, who frees it with the media type.
  return ReportedType(*mt, pVal);
}

STDMETHODIMP MediaDet::get_StreamLength(double* pVal) {
  if (!pVal) return E_POINTER;
  std::lock_guard<std::recursive_mutex> g(lock_);
  *pVal = 0;
  const CMediaType* mt = nullptr;
  HRESULT hr = CurrentType(&mt);
  if (FAILED(hr)) return hr;
  // The stream's own output pin is asked first, since streams of one file can differ in length;
  // the graph is the fallback. If neither can tell, the length stays 0 with S_OK.
  Ref<IMediaSeeking> seeking = upstream_[size_t(current_)].query<IMediaSeeking>();
  if (!seeking) seeking = graph_.query<IMediaSeeking>();
  if (!seeking) return S_OK;
  LONGLONG duration = 0;
  GUID format = TIME_FORMAT_MEDIA_TIME;
  // When the source counts in another format, such as frames, the duration is converted to 100-ns
  // units before it is divided into seconds.
  if (seeking->IsUsingTimeFormat(&format) != S_OK) {
    GUID current{};
    seeking->GetTimeFormat(&current);
    if (SUCCEEDED(seeking->GetDuration(&duration)) &&
        SUCCEEDED(seeking->ConvertTimeFormat(&duration, &TIME_FORMAT_MEDIA_TIME, duration, &current)))
      *pVal = double(duration) / UNITS;
    return S_OK;
  }
  if (SUCCEEDED(seeking->GetDuration(&duration)) && duration > 0) *pVal = double(duration) / UNITS;
  return S_OK;
}

STDMETHODIMP MediaDet::get_FrameRate(double* pVal) {
  if (!pVal) return E_POINTER;
  std::lock_guard<std::recursive_mutex> g(lock_);
  *pVal = 0;
  const CMediaType* mt = nullptr;
  HRESULT hr = CurrentType(&mt);
  if (FAILED(hr)) return hr;
  if (!IsEqualGUID(*mt->Type(), MEDIATYPE_Video)) return VFW_E_INVALIDMEDIATYPE;
  REFERENCE_TIME t = FrameTimeOf(*mt);
  // No frame time in the format: the rate stays 0 and S_FALSE marks it as unknown, which also
  // avoids a division by zero. Otherwise 400,000 units give 25 frames per second.
  if (t <= 0) return S_FALSE;
  *pVal = double(UNITS) / double(t);
  return S_OK;
}

// Rebuilds the graph from listing streams to decoding one: upstream pin, any decoder, sample
// grabber, null renderer. It happens once per loaded media, and later calls return at once; Close
// clears the mode. The caller holds the lock.
HRESULT MediaDet::EnterGrabLocked() {
  if (grab_) return S_OK;
  if (!graph_ || types_.empty()) return E_INVALIDARG;
  int stream = -1;
  // The current stream wins if it is video, otherwise the first video stream. With audio at 0,
  // video at 1 and current_ 0, stream 1 is used.
  if (size_t(current_) < types_.size() && IsEqualGUID(*types_[size_t(current_)].Type(), MEDIATYPE_Video))
    stream = current_;
  for (size_t i = 0; stream < 0 && i < types_.size(); ++i)
    if (IsEqualGUID(*types_[i].Type(), MEDIATYPE_Video)) stream = int(i);
  if (stream < 0) return VFW_E_INVALIDMEDIATYPE;

  // The information renderer leaves; the chosen stream goes to the grabber instead.
  for (auto& in : zrgraph::FilterPins(det_.get())) {
    // Disconnect breaks one end of a connection, so it is called for the peer and for the pin.
    // upstream_ still holds the output pins, ready to be connected again.
    if (Ref<IPin> peer = zrgraph::ConnectedPeer(in.get())) graph_->Disconnect(peer.get());
    graph_->Disconnect(in.get());
  }
  graph_->RemoveFilter(det_.get());
  det_.reset();

  HRESULT hr = CreateSystemFilter(CLSID_SampleGrabber, grabber_.put());
  if (FAILED(hr)) return E_NOINTERFACE;
  sampleGrabber_ = grabber_.query<ISampleGrabber>();
  if (!sampleGrabber_) return E_NOINTERFACE;
  hr = graph_->AddFilter(grabber_.get(), u"Sample Grabber");
  if (FAILED(hr)) return E_NOINTERFACE;
  AM_MEDIA_TYPE want{};
  want.majortype = MEDIATYPE_Video;
  // RGB24 is stored as blue, green, red, which is the BGR24 layout that ImageLocked hands to the
  // scaler.
  want.subtype = MEDIASUBTYPE_RGB24;
  want.formattype = FORMAT_VideoInfo;  // as the frames are read; decoders offer it after VIDEOINFOHEADER2
  sampleGrabber_->SetMediaType(&want);
  sampleGrabber_->SetBufferSamples(TRUE);
  callback_ = new GrabCallback;
  // 0 selects SampleCB, which passes the sample itself; its start and end times are needed to
  // choose the frame.
  sampleGrabber_->SetCallback(callback_, 0);

  std::vector<Ref<IPin>> grabIn = zrgraph::FilterPins(grabber_.get(), PINDIR_INPUT, false);
  std::vector<Ref<IPin>> grabOut = zrgraph::FilterPins(grabber_.get(), PINDIR_OUTPUT, false);
  if (grabIn.empty() || grabOut.empty()) return E_UNEXPECTED;
  // Connect rather than ConnectDirect, because a compressed stream needs a decoder in between.
  hr = graph_->Connect(upstream_[size_t(stream)].get(), grabIn[0].get());
  if (FAILED(hr)) return VFW_E_INVALIDMEDIATYPE;

  // The renderer closes the chain behind the grabber. The graph reports EC_COMPLETE when its
  // renderers reach the end, and GrabLocked waits for that.
  hr = CreateSystemFilter(CLSID_NullRenderer, nullRenderer_.put());
  if (SUCCEEDED(hr)) hr = graph_->AddFilter(nullRenderer_.get(), u"Null Renderer");
  if (FAILED(hr)) return hr;
  std::vector<Ref<IPin>> nullIn = zrgraph::FilterPins(nullRenderer_.get(), PINDIR_INPUT, false);
  if (nullIn.empty()) return E_UNEXPECTED;
  hr = graph_->ConnectDirect(grabOut[0].get(), nullIn[0].get(), nullptr);
  if (FAILED(hr)) return hr;
  // Frames come as fast as they decode.
  if (auto mf = graph_.query<IMediaFilter>()) mf->SetSyncSource(nullptr);

  AM_MEDIA_TYPE mt{};
  // The picture size is known only now that the grabber is connected; ImageLocked needs it to read
  // the raw frames.
  hr = sampleGrabber_->GetConnectedMediaType(&mt);
  if (FAILED(hr)) return hr;
  bool ok = IsEqualGUID(mt.subtype, MEDIASUBTYPE_RGB24) && IsEqualGUID(mt.formattype, FORMAT_VideoInfo) &&
            mt.pbFormat && mt.cbFormat >= sizeof(VIDEOINFOHEADER);
  if (ok) {
    const BITMAPINFOHEADER& b = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
    frameWidth_ = b.biWidth;
    // A negative height marks rows stored top-down: -480 gives a height of 480 with frameTopDown_
    // set.
    frameHeight_ = b.biHeight < 0 ? -b.biHeight : b.biHeight;
    frameTopDown_ = b.biHeight < 0;
    // The limit also keeps the sizes within a LONG: 16384 * 3 * 16384 is 805,306,368 bytes.
    ok = frameWidth_ > 0 && frameHeight_ > 0 && frameWidth_ <= kMaxSide && frameHeight_ <= kMaxSide;
  }
  FreeMediaType(mt);
  if (!ok) return VFW_E_INVALIDMEDIATYPE;
  grab_ = true;
  grabStream_ = stream;
  return S_OK;
}

HRESULT MediaDet::GrabLocked(REFERENCE_TIME time) {
  // The same time asked for again, say in another size or after EnterBitmapGrabMode, reuses the
  // decoded frame without running the graph.
  if (haveFrame_ && frameTime_ == time) return S_OK;
  haveFrame_ = false;
  Ref<IMediaControl> control = graph_.query<IMediaControl>();
  Ref<IMediaEvent> events = graph_.query<IMediaEvent>();
  if (!control || !events) return E_UNEXPECTED;
  control->Stop();
  // Events of an earlier run must not end this one.
  LONG code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) events->FreeEventParams(code, p1, p2);

  Ref<IMediaSeeking> seeking = upstream_[size_t(grabStream_)].query<IMediaSeeking>();
  if (!seeking) seeking = graph_.query<IMediaSeeking>();
  OAEVENT graphEvent = 0;
  // The handle belongs to the graph and is not closed here. If there is none, the wait below
  // watches the callback's event alone.
  events->GetEventHandle(&graphEvent);
  // A parser may land on a key frame just after the seek point; then it starts earlier.
  const REFERENCE_TIME seekPoints[] = {time, std::max<REFERENCE_TIME>(time - UNITS, 0), 0};
  bool got = false, any = false;
  HRESULT hr = S_OK;
  REFERENCE_TIME tried = -1;
  for (REFERENCE_TIME seekTo : seekPoints) {
    // Skips repeated starting points: a time of 0 makes one pass, 0.5 s makes two (5,000,000 and
    // 0), 3 s up to three.
    if (seekTo == tried) continue;
    tried = seekTo;
    LONGLONG start = seekTo;
    if (seeking) seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    // Armed while the graph is stopped and with the time asked for, not the seek point: a pass
    // that starts earlier decodes forward to the same target.
    callback_->Arm(time);
    hr = control->Run();
    if (FAILED(hr)) {
      control->Stop();
      return hr;
    }
    HANDLE waits[2] = {callback_->event(), reinterpret_cast<HANDLE>(graphEvent)};
    for (;;) {
      // If both events are set, the lower index is returned, so a finished frame wins over the end
      // of the stream. The timeout starts anew after each graph event.
      DWORD w = WaitForMultipleObjects(graphEvent ? 2 : 1, waits, FALSE, kGrabTimeoutMs);
      if (w == WAIT_OBJECT_0) break;
      if (w != WAIT_OBJECT_0 + 1) {
        hr = VFW_E_TIME_EXPIRED;
        break;
      }
      bool ended = false;
      // Emptying the queue also resets the graph's event; otherwise the next wait would return at
      // once. Codes other than the four below just lead back to the wait.
      while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
        if (code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT || code == EC_STREAM_ERROR_STOPPED)
          ended = true;
        events->FreeEventParams(code, p1, p2);
      }
      // The stream ended before the target was covered. The last frame kept, if any, is then the
      // result, so a time past the end gives the final picture.
      if (ended) break;
    }
    control->Stop();
    while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) events->FreeEventParams(code, p1, p2);
    bool late = false;
    got = callback_->Take(&frame_, &late);  // frame_ keeps an earlier attempt's frame otherwise
    // A later pass may bring nothing; the late frame an earlier pass left in frame_ is then still
    // used.
    any = any || got;
    // Done unless nothing came, or only frames after the target: then start earlier.
    if (FAILED(hr) || (got && !late) || seekTo == 0) break;
  }
  if (!any) return FAILED(hr) ? hr : E_FAIL;  // the stream has no frame at all
  // Without this check, a buffer shorter than the connected type promises would be read past its
  // end by the scaler.
  LONG need = DibStride(frameWidth_) * frameHeight_;
  if (LONG(frame_.size()) < need) return VFW_E_INVALIDMEDIATYPE;
  haveFrame_ = true;
  frameTime_ = time;
  return S_OK;
}

// Writes a BITMAPINFOHEADER followed by bottom-up 24-bit rows, scaled to the size asked for. The
// result goes to `into` when that is given, otherwise to `out`, which is resized. The caller holds
// the lock.
HRESULT MediaDet::ImageLocked(double time, LONG width, LONG height, std::vector<BYTE>* out, char* into) {
  if (!std::isfinite(time)) return E_INVALIDARG;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return E_INVALIDARG;
  HRESULT hr = EnterGrabLocked();
  if (FAILED(hr)) return hr;
  hr = GrabLocked(ToRefTime(time));
  if (FAILED(hr)) return hr;

  // Rows of a DIB are padded to multiples of 4 bytes: a width of 101 takes 303 bytes of pixels in
  // a row of 304.
  LONG stride = DibStride(width);
  size_t total = sizeof(BITMAPINFOHEADER) + size_t(stride) * size_t(height);
  BYTE* dst = reinterpret_cast<BYTE*>(into);
  // A caller's buffer must hold `total` bytes, the size GetBitmapBits reports when it is called
  // without a buffer.
  if (!dst) {
    out->assign(total, 0);
    dst = out->data();
  }
  BITMAPINFOHEADER bih{};
  bih.biSize = sizeof bih;
  bih.biWidth = width;
  // A positive height declares the rows bottom-up.
  bih.biHeight = height;
  bih.biPlanes = 1;
  bih.biBitCount = 24;
  bih.biCompression = BI_RGB;
  bih.biSizeImage = DWORD(stride) * DWORD(height);
  std::memcpy(dst, &bih, sizeof bih);
  BYTE* bits = dst + sizeof bih;

  // Source rows bottom-up like the result; a top-down source is read backwards.
  LONG srcStride = DibStride(frameWidth_);
  const uint8_t* src = frame_.data();
  int srcLine = srcStride;
  if (frameTopDown_) {
    // Starts at the last row and steps back by a negative stride: with 480 rows of 1920 bytes,
    // reading begins at offset 919,680.
    src += size_t(srcStride) * size_t(frameHeight_ - 1);
    srcLine = -srcStride;
  }
  SwsContext* sws = sws_getContext(frameWidth_, frameHeight_, AV_PIX_FMT_BGR24, width, height, AV_PIX_FMT_BGR24,
                                   SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!sws) return E_OUTOFMEMORY;
  const uint8_t* srcPlanes[4] = {src, nullptr, nullptr, nullptr};
  int srcStrides[4] = {srcLine, 0, 0, 0};
  uint8_t* dstPlanes[4] = {bits, nullptr, nullptr, nullptr};
  int dstStrides[4] = {stride, 0, 0, 0};
  sws_scale(sws, srcPlanes, srcStrides, 0, frameHeight_, dstPlanes, dstStrides);
  sws_freeContext(sws);
  // Row padding is zero.
  if (stride > width * 3)
    for (LONG y = 0; y < height; ++y) std::memset(bits + size_t(y) * stride + size_t(width) * 3, 0, size_t(stride - width * 3));
  return S_OK;
}

STDMETHODIMP MediaDet::EnterBitmapGrabMode(double SeekTime) {
  // Checked before the graph is touched, so a bad time does not switch the detector into grab
  // mode.
  if (!std::isfinite(SeekTime)) return E_INVALIDARG;
  std::lock_guard<std::recursive_mutex> g(lock_);
  HRESULT hr = EnterGrabLocked();
  if (FAILED(hr)) return hr;
  return GrabLocked(ToRefTime(SeekTime));
}

STDMETHODIMP MediaDet::GetBitmapBits(double StreamTime, LONG* pBufferSize, char* pBuffer, LONG Width, LONG Height) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  // The size query. It decodes nothing and does not enter grab mode, so the stream queries keep
  // working after it. For 320 x 240 it gives 40 + 960 * 240 = 230,440 bytes.
  if (!pBuffer) {
    if (!pBufferSize) return E_POINTER;
    if (Width <= 0 || Height <= 0 || Width > kMaxSide || Height > kMaxSide) return E_INVALIDARG;
    if (!graph_) return E_INVALIDARG;
    bool video = grab_;
    for (auto& t : types_) video = video || IsEqualGUID(*t.Type(), MEDIATYPE_Video);
    if (!video) return VFW_E_INVALIDMEDIATYPE;
    *pBufferSize = LONG(sizeof(BITMAPINFOHEADER)) + DibStride(Width) * Height;
    return S_OK;
  }
  // Stays empty, because ImageLocked writes straight into pBuffer.
  std::vector<BYTE> unused;
  return ImageLocked(StreamTime, Width, Height, &unused, pBuffer);
}

STDMETHODIMP MediaDet::WriteBitmapBits(double StreamTime, LONG Width, LONG Height, BSTR Filename) {
  if (!Filename || !*Filename) return E_INVALIDARG;
  std::lock_guard<std::recursive_mutex> g(lock_);
  std::vector<BYTE> image;
  HRESULT hr = ImageLocked(StreamTime, Width, Height, &image, nullptr);
  if (FAILED(hr)) return hr;
  // BITMAPFILEHEADER, then the info header field by field, then the rows.
  const uint32_t headers = 14 + 40;
  const uint32_t bitsSize = uint32_t(image.size() - sizeof(BITMAPINFOHEADER));
  std::string file;
  file.reserve(headers + bitsSize);
  file += "BM";
  // The size of the whole file: 54 + 230,400 = 230,454 for 320 x 240.
  PutLE(&file, headers + bitsSize, 4);
  PutLE(&file, 0, 4);
  PutLE(&file, headers, 4);
  PutLE(&file, 40, 4);
  PutLE(&file, uint32_t(Width), 4);
  PutLE(&file, uint32_t(Height), 4);
  PutLE(&file, 1, 2);
  PutLE(&file, 24, 2);
  PutLE(&file, BI_RGB, 4);
  PutLE(&file, bitsSize, 4);
  PutLE(&file, 0, 4);
  PutLE(&file, 0, 4);
  PutLE(&file, 0, 4);
  PutLE(&file, 0, 4);
  file.append(reinterpret_cast<const char*>(image.data()) + sizeof(BITMAPINFOHEADER), bitsSize);
  std::string path = zrgraph::Utf8(std::u16string(Filename));
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  // fclose comes first in the expression so that the file is closed even after a short write; its
  // result counts because buffered data may fail to reach the disk only then.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    // Removes the partial file, so a failed call does not leave a damaged bitmap behind.
    std::remove(path.c_str());
    return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
  }
  return S_OK;
}

STDMETHODIMP MediaDet::GetSampleGrabber(ISampleGrabber** ppVal) {
  if (!ppVal) return E_POINTER;
  std::lock_guard<std::recursive_mutex> g(lock_);
  *ppVal = nullptr;
  // The grabber is handed out in grab mode only; the caller gets a counted reference and must
  // release it.
  if (!grab_ || !sampleGrabber_) return E_NOINTERFACE;
  *ppVal = sampleGrabber_.get();
  (*ppVal)->AddRef();
  return S_OK;
}

namespace {
// Nothing else here refers to this object: constructing it during static initialisation pairs
// CLSID_MediaDet with CreateInstance.
const zrdshow::SystemClass g_mediaDet(CLSID_MediaDet, u"MediaDet", zrdshow::CreateObject<MediaDet::CreateInstance>);
}  // namespace

}  // namespace zrmediadet
