// The MPEG-2 Demultiplexer: transport packets in, per-pin PID maps out.
#include "mpeg2_demux.h"

#include <dvdmedia.h>
#include <ksmedia.h>
#include <mmreg.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "dshow_server.h"
#include "mpeg2_ts.h"
#include "queued_output_pin.h"

namespace zrdemux {
namespace {

class Demux;

// The time base of a run: the first PTS seen and the stream time it stands for.
struct TimeBase {
  bool set = false;
  int64_t pts0 = 0;
  REFERENCE_TIME ref0 = 0;
  REFERENCE_TIME inputTime = 0;  // start time of the input sample being read (0 without one)
};

// A unit of output: its bytes and, for elementary streams, its time.
struct Unit {
  std::vector<BYTE> bytes;
  bool timed = false;
  REFERENCE_TIME time = 0;
};

// ---- the PID map enumerator ----

class PidMapEnum final : public IEnumPIDMap {
 public:
  PidMapEnum(std::vector<PID_MAP> maps, size_t at) : maps_(std::move(maps)), at_(at) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IEnumPIDMap)) {
      *ppv = static_cast<IEnumPIDMap*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs_); }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = ULONG(--refs_);
    if (!n) delete this;
    return n;
  }
  STDMETHODIMP Next(ULONG count, PID_MAP* out, ULONG* got) override {
    if (!out || (count > 1 && !got)) return E_POINTER;
    ULONG k = 0;
    for (; k < count && at_ < maps_.size(); ++k) out[k] = maps_[at_++];
    if (got) *got = k;
    return k == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    size_t left = maps_.size() - at_;
    at_ += std::min<size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    at_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumPIDMap** out) override {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) PidMapEnum(maps_, at_);
    if (!*out) return E_OUTOFMEMORY;
    (*out)->AddRef();
    return S_OK;
  }

 private:
  std::atomic<LONG> refs_{0};
  std::vector<PID_MAP> maps_;
  size_t at_;
};

// ---- output ----

class DemuxOutput final : public CQueuedOutputPin, public IMPEG2PIDMap {
 public:
  DemuxOutput(Demux* demux, CCritSec* lock, LPCWSTR name, const CMediaType& type, HRESULT* phr);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IMPEG2PIDMap)) return GetInterface(static_cast<IMPEG2PIDMap*>(this), ppv);
    return CQueuedOutputPin::NonDelegatingQueryInterface(riid, ppv);
  }

  HRESULT CheckMediaType(const CMediaType* pmt) override {
    CAutoLock lock(&typeLock_);
    return IsEqualGUID(*pmt->Type(), *type_.Type()) && IsEqualGUID(*pmt->Subtype(), *type_.Subtype())
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetMediaType(int position, CMediaType* pmt) override {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    CAutoLock lock(&typeLock_);
    *pmt = type_;
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override;
  HRESULT Active() override {
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr)) return hr;
    return StartQueue();
  }
  HRESULT Inactive() override {
    HRESULT hr = CBaseOutputPin::Inactive();
    EndQueue();
    return hr;
  }

  // IMPEG2PIDMap
  STDMETHODIMP MapPID(ULONG count, ULONG* pids, MEDIA_SAMPLE_CONTENT content) override;
  STDMETHODIMP UnmapPID(ULONG count, ULONG* pids) override;
  STDMETHODIMP EnumPIDMap(IEnumPIDMap** out) override;

  void SetType(const CMediaType& type) {
    CAutoLock lock(&typeLock_);
    type_ = type;
  }
  std::u16string name() const { return m_pName ? std::u16string(m_pName) : std::u16string(); }

  // Streaming (the input's thread): one packet routed by its PID, then its output delivered.
  void Route(const zrts::Packet& p, TimeBase* tb);
  HRESULT DeliverPending();
  // End of the stream: the PES packets in progress are handed out.
  void FlushStreams(TimeBase* tb);
  // Forgets the partial packets and sections (a new run, a flush).
  void ResetStreams();

 private:
  struct Stream {
    MEDIA_SAMPLE_CONTENT content;
    zrts::PesAssembler pes;
    zrts::SectionAssembler sections;
  };
  void AddUnit(const uint8_t* data, size_t size, bool timed, REFERENCE_TIME time);
  REFERENCE_TIME TimeOf(const zrts::PesHeader& h, TimeBase* tb, bool* timed);
  HRESULT DeliverBytes(const BYTE* data, size_t size, const REFERENCE_TIME* time);

  CCritSec typeLock_;
  CMediaType type_;
  CCritSec routeLock_;  // streams_, units_, pending_
  std::map<ULONG, std::unique_ptr<Stream>> streams_;
  std::vector<Unit> units_;
  std::vector<BYTE> pending_;  // whole packets or payloads, delivered per input sample
  bool discontinuity_ = true;
};

// ---- input ----

class DemuxInput final : public CBaseInputPin {
 public:
  DemuxInput(Demux* demux, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* pmt) override {
    if (!IsEqualGUID(*pmt->Type(), MEDIATYPE_Stream)) return VFW_E_TYPE_NOT_ACCEPTED;
    const GUID& s = *pmt->Subtype();
    return IsEqualGUID(s, MEDIASUBTYPE_MPEG2_TRANSPORT) || IsEqualGUID(s, KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT)
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT CompleteConnect(IPin* receivePin) override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

 private:
  Demux* demux_;
};

// ---- filter ----

class Demux final : public CBaseFilter, public IMpeg2Demultiplexer {
 public:
  explicit Demux(LPUNKNOWN outer, HRESULT* phr)
      : CBaseFilter(NAME("MPEG-2 Demultiplexer"), outer, &lock_, CLSID_MPEG2Demultiplexer) {
    input_ = new (std::nothrow) DemuxInput(this, &lock_, phr);
    if (!input_ && phr) *phr = E_OUTOFMEMORY;
  }
  ~Demux() override {
    delete input_;
    for (DemuxOutput* o : outputs_) delete o;
    for (DemuxOutput* o : removed_) delete o;
  }

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IMpeg2Demultiplexer))
      return GetInterface(static_cast<IMpeg2Demultiplexer*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }

  int GetPinCount() override {
    CAutoLock lock(&pinsLock_);
    return 1 + int(outputs_.size());
  }
  CBasePin* GetPin(int n) override {
    CAutoLock lock(&pinsLock_);
    if (n == 0) return input_;
    if (n < 0 || size_t(n) > outputs_.size()) return nullptr;
    return outputs_[size_t(n - 1)];
  }

  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override {
    CAutoLock lock(&lock_);
    if (m_State == State_Stopped) {
      CAutoLock receive(&receiveLock_);
      ResetStreaming();
    }
    return CBaseFilter::Pause();
  }

  // IMpeg2Demultiplexer
  STDMETHODIMP CreateOutputPin(AM_MEDIA_TYPE* type, LPWSTR name, IPin** ppPin) override;
  STDMETHODIMP SetOutputPinMediaType(LPWSTR name, AM_MEDIA_TYPE* type) override;
  STDMETHODIMP DeleteOutputPin(LPWSTR name) override;

  // Streaming, called by the input under the receive lock.
  CCritSec* receiveLock() { return &receiveLock_; }
  bool stopping() const { return stopping_; }
  HRESULT Process(const BYTE* data, size_t size, const REFERENCE_TIME* time);
  void EndStreams();
  void ResetStreaming();
  std::vector<DemuxOutput*> Outputs() {
    CAutoLock lock(&pinsLock_);
    return outputs_;
  }
  void MakeDefaultPins();

 private:
  DemuxOutput* Find(LPCWSTR name);

  CCritSec lock_;         // the filter
  CCritSec receiveLock_;  // streaming
  CCritSec pinsLock_;     // the pin list
  DemuxInput* input_ = nullptr;
  std::vector<DemuxOutput*> outputs_;
  // Deleted pins stay alive until the filter goes: a client may still hold one (their
  // references count on the filter).
  std::vector<DemuxOutput*> removed_;
  std::atomic<bool> stopping_{false};
  zrts::PacketSplitter splitter_;
  TimeBase time_;
};

// ---- output pin ----

DemuxOutput::DemuxOutput(Demux* demux, CCritSec* lock, LPCWSTR name, const CMediaType& type, HRESULT* phr)
    : CQueuedOutputPin(NAME("Demux output"), demux, lock, phr, name), type_(type) {}

HRESULT DemuxOutput::DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) {
  ALLOCATOR_PROPERTIES want = *props, actual{};
  bool video = IsEqualGUID(*type_.Type(), MEDIATYPE_Video);
  bool sections = IsEqualGUID(*type_.Type(), MEDIATYPE_MPEG2_SECTIONS);
  LONG size = video ? (2 << 20) : sections ? LONG(zrts::kMaxSection) : (256 << 10);
  LONG count = video ? 4 : sections ? 32 : 8;
  want.cbBuffer = std::max(props->cbBuffer, size);
  want.cBuffers = std::max(props->cBuffers, count);
  want.cbAlign = std::max<LONG>(props->cbAlign, 1);
  HRESULT hr = alloc->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer >= LONG(zrts::kMaxSection) ? S_OK : E_FAIL;
}

STDMETHODIMP DemuxOutput::MapPID(ULONG count, ULONG* pids, MEDIA_SAMPLE_CONTENT content) {
  if (!count) return E_INVALIDARG;
  if (!pids) return E_POINTER;
  if (content < MEDIA_TRANSPORT_PACKET || content > MEDIA_TRANSPORT_PAYLOAD) return E_INVALIDARG;
  for (ULONG i = 0; i < count; ++i)
    if (pids[i] > zrts::kMaxPid) return E_INVALIDARG;
  CAutoLock lock(&routeLock_);
  for (ULONG i = 0; i < count; ++i) {
    auto stream = std::make_unique<Stream>();
    stream->content = content;
    streams_[pids[i]] = std::move(stream);
  }
  discontinuity_ = true;
  return S_OK;
}

STDMETHODIMP DemuxOutput::UnmapPID(ULONG count, ULONG* pids) {
  if (!count) return E_INVALIDARG;
  if (!pids) return E_POINTER;
  for (ULONG i = 0; i < count; ++i)
    if (pids[i] > zrts::kMaxPid) return E_INVALIDARG;
  CAutoLock lock(&routeLock_);
  for (ULONG i = 0; i < count; ++i) streams_.erase(pids[i]);  // one not mapped: nothing to do
  return S_OK;
}

STDMETHODIMP DemuxOutput::EnumPIDMap(IEnumPIDMap** out) {
  if (!out) return E_POINTER;
  std::vector<PID_MAP> maps;
  {
    CAutoLock lock(&routeLock_);
    for (auto& [pid, s] : streams_) maps.push_back({pid, s->content});
  }
  *out = new (std::nothrow) PidMapEnum(std::move(maps), 0);
  if (!*out) return E_OUTOFMEMORY;
  (*out)->AddRef();
  return S_OK;
}

REFERENCE_TIME DemuxOutput::TimeOf(const zrts::PesHeader& h, TimeBase* tb, bool* timed) {
  *timed = h.hasPts;
  if (!h.hasPts) return 0;
  if (!tb->set) {
    tb->set = true;
    tb->pts0 = h.pts;
    tb->ref0 = tb->inputTime;
  }
  return tb->ref0 + zrts::PtsDelta(tb->pts0, h.pts) * 1000 / 9;
}

void DemuxOutput::AddUnit(const uint8_t* data, size_t size, bool timed, REFERENCE_TIME time) {
  Unit u;
  u.bytes.assign(data, data + size);
  u.timed = timed;
  u.time = time;
  units_.push_back(std::move(u));
}

void DemuxOutput::Route(const zrts::Packet& p, TimeBase* tb) {
  CAutoLock lock(&routeLock_);
  auto it = streams_.find(p.pid);
  if (it == streams_.end()) return;
  Stream& s = *it->second;
  switch (s.content) {
    case MEDIA_TRANSPORT_PACKET: pending_.insert(pending_.end(), p.bytes, p.bytes + zrts::kPacketSize); break;
    case MEDIA_TRANSPORT_PAYLOAD:
      if (p.payload && !p.transportError) pending_.insert(pending_.end(), p.payload, p.payload + p.payloadSize);
      break;
    case MEDIA_MPEG2_PSI:
      s.sections.Push(p, [this](const uint8_t* d, size_t n) { AddUnit(d, n, false, 0); });
      break;
    case MEDIA_ELEMENTARY_STREAM:
      s.pes.Push(p, [this, tb](const uint8_t* d, size_t n, const zrts::PesHeader& h) {
        bool timed = false;
        REFERENCE_TIME t = TimeOf(h, tb, &timed);
        AddUnit(d, n, timed, t);
      });
      break;
  }
}

void DemuxOutput::FlushStreams(TimeBase* tb) {
  CAutoLock lock(&routeLock_);
  for (auto& [pid, s] : streams_)
    if (s->content == MEDIA_ELEMENTARY_STREAM)
      s->pes.Flush([this, tb](const uint8_t* d, size_t n, const zrts::PesHeader& h) {
        bool timed = false;
        REFERENCE_TIME t = TimeOf(h, tb, &timed);
        AddUnit(d, n, timed, t);
      });
}

void DemuxOutput::ResetStreams() {
  CAutoLock lock(&routeLock_);
  for (auto& [pid, s] : streams_) {
    s->pes.Reset();
    s->sections.Reset();
  }
  units_.clear();
  pending_.clear();
  discontinuity_ = true;
}

HRESULT DemuxOutput::DeliverBytes(const BYTE* data, size_t size, const REFERENCE_TIME* time) {
  // A unit larger than a buffer goes in several samples; the first carries the time.
  bool first = true;
  while (size > 0 || first) {
    IMediaSample* sample = nullptr;
    HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* buffer = nullptr;
    sample->GetPointer(&buffer);
    size_t n = std::min<size_t>(size, size_t(std::max<LONG>(sample->GetSize(), 0)));
    if (n) std::memcpy(buffer, data, n);
    sample->SetActualDataLength(LONG(n));
    REFERENCE_TIME start = time ? *time : 0, stop = start + 1;
    sample->SetTime(first && time ? &start : nullptr, first && time ? &stop : nullptr);
    sample->SetSyncPoint(first ? TRUE : FALSE);
    bool discontinuity;
    {
      CAutoLock lock(&routeLock_);
      discontinuity = discontinuity_;
      discontinuity_ = false;
    }
    sample->SetDiscontinuity(discontinuity ? TRUE : FALSE);
    hr = Deliver(sample);
    sample->Release();
    if (hr != S_OK) return hr;
    data += n;
    size -= n;
    first = false;
    if (!n) break;
  }
  return S_OK;
}

HRESULT DemuxOutput::DeliverPending() {
  std::vector<Unit> units;
  std::vector<BYTE> pending;
  {
    CAutoLock lock(&routeLock_);
    units.swap(units_);
    pending.swap(pending_);
  }
  if (!IsConnected()) return S_OK;
  HRESULT hr = S_OK;
  for (const Unit& u : units) {
    if (u.bytes.empty()) continue;
    hr = DeliverBytes(u.bytes.data(), u.bytes.size(), u.timed ? &u.time : nullptr);
    if (hr != S_OK) return hr;
  }
  if (!pending.empty()) hr = DeliverBytes(pending.data(), pending.size(), nullptr);
  return hr;
}

// ---- input pin ----

DemuxInput::DemuxInput(Demux* demux, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin(NAME("Demux input"), demux, lock, phr, u"MPEG-2 Stream"), demux_(demux) {}

HRESULT DemuxInput::CompleteConnect(IPin* receivePin) {
  HRESULT hr = CBaseInputPin::CompleteConnect(receivePin);
  if (FAILED(hr)) return hr;
  if (IsEqualGUID(*m_mt.Subtype(), KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT)) demux_->MakeDefaultPins();
  return S_OK;
}

STDMETHODIMP DemuxInput::Receive(IMediaSample* sample) {
  CAutoLock lock(demux_->receiveLock());
  if (demux_->stopping()) return VFW_E_WRONG_STATE;
  HRESULT hr = CBaseInputPin::Receive(sample);
  if (hr != S_OK) return hr;
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data)) || !data) return S_OK;
  LONG length = sample->GetActualDataLength();
  if (length <= 0) return S_OK;
  REFERENCE_TIME start = 0, stop = 0;
  bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
  return demux_->Process(data, size_t(length), timed ? &start : nullptr);
}

STDMETHODIMP DemuxInput::EndOfStream() {
  CAutoLock lock(demux_->receiveLock());
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  demux_->EndStreams();
  return S_OK;
}

STDMETHODIMP DemuxInput::BeginFlush() {
  HRESULT hr = CBaseInputPin::BeginFlush();
  if (FAILED(hr)) return hr;
  for (DemuxOutput* o : demux_->Outputs())
    if (o->IsConnected()) o->DeliverBeginFlush();
  return S_OK;
}

STDMETHODIMP DemuxInput::EndFlush() {
  {
    CAutoLock lock(demux_->receiveLock());  // a Receive in progress leaves first
    demux_->ResetStreaming();
  }
  for (DemuxOutput* o : demux_->Outputs())
    if (o->IsConnected()) o->DeliverEndFlush();
  return CBaseInputPin::EndFlush();
}

STDMETHODIMP DemuxInput::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  CBasePin::NewSegment(start, stop, rate);
  for (DemuxOutput* o : demux_->Outputs())
    if (o->IsConnected()) o->DeliverNewSegment(start, stop, rate);
  return S_OK;
}

// ---- filter ----

HRESULT Demux::Process(const BYTE* data, size_t size, const REFERENCE_TIME* time) {
  std::vector<DemuxOutput*> outputs = Outputs();
  time_.inputTime = time ? *time : 0;
  splitter_.Push(data, size, [&](const uint8_t* bytes) {
    zrts::Packet p;
    if (!zrts::ParsePacket(bytes, &p)) return;  // damaged header: skipped
    for (DemuxOutput* o : outputs)
      if (o->IsConnected()) o->Route(p, &time_);
  });
  for (DemuxOutput* o : outputs) {
    HRESULT hr = o->DeliverPending();
    (void)hr;  // a pin that refuses does not stop the others
  }
  return S_OK;
}

void Demux::EndStreams() {
  std::vector<DemuxOutput*> outputs = Outputs();
  for (DemuxOutput* o : outputs) {
    if (!o->IsConnected()) continue;
    o->FlushStreams(&time_);
    o->DeliverPending();
    o->DeliverEndOfStream();
  }
}

void Demux::ResetStreaming() {
  splitter_.Reset();
  time_ = TimeBase();
  for (DemuxOutput* o : Outputs()) o->ResetStreams();
}

STDMETHODIMP Demux::Stop() {
  CAutoLock lock(&lock_);
  if (m_State == State_Stopped) return CBaseFilter::Stop();
  stopping_ = true;
  // Decommitted allocators release a Receive waiting for a buffer; then the queues can end.
  for (DemuxOutput* o : Outputs())
    if (o->IsConnected()) o->CBaseOutputPin::Inactive();
  {
    CAutoLock receive(&receiveLock_);
    for (DemuxOutput* o : Outputs()) o->EndQueue();
  }
  HRESULT hr = CBaseFilter::Stop();
  {
    CAutoLock receive(&receiveLock_);
    ResetStreaming();
  }
  stopping_ = false;
  return hr;
}

DemuxOutput* Demux::Find(LPCWSTR name) {
  if (!name) return nullptr;
  std::u16string wanted(name);
  CAutoLock lock(&pinsLock_);
  for (DemuxOutput* o : outputs_)
    if (o->name() == wanted) return o;
  return nullptr;
}

STDMETHODIMP Demux::CreateOutputPin(AM_MEDIA_TYPE* type, LPWSTR name, IPin** ppPin) {
  if (!type || !name || !ppPin) return E_POINTER;
  *ppPin = nullptr;
  if (!*name) return E_INVALIDARG;
  CAutoLock lock(&lock_);
  if (Find(name)) return E_INVALIDARG;  // names are unique
  HRESULT hr = S_OK;
  CMediaType mt(*type);
  auto* pin = new (std::nothrow) DemuxOutput(this, &lock_, name, mt, &hr);
  if (!pin) return E_OUTOFMEMORY;
  if (FAILED(hr)) {
    delete pin;
    return hr;
  }
  {
    CAutoLock pins(&pinsLock_);
    outputs_.push_back(pin);
  }
  IncrementPinVersion();
  pin->AddRef();
  *ppPin = pin;
  return S_OK;
}

STDMETHODIMP Demux::SetOutputPinMediaType(LPWSTR name, AM_MEDIA_TYPE* type) {
  if (!name || !type) return E_POINTER;
  CMediaType mt(*type);
  DemuxOutput* pin;
  IFilterGraph2* graph = nullptr;
  {
    CAutoLock lock(&lock_);
    pin = Find(name);
    if (!pin) return VFW_E_NOT_FOUND;
    IPin* peer = pin->GetConnected();
    if (!peer) {
      pin->SetType(mt);
      return S_OK;
    }
    if (m_State != State_Stopped) return VFW_E_NOT_STOPPED;
    if (peer->QueryAccept(&mt) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    pin->SetType(mt);
    // Connected: connected again with the new type, by the graph and outside the filter lock (the
    // graph takes its own lock before the filter's).
    if (!m_pGraph || FAILED(m_pGraph->QueryInterface(IID_IFilterGraph2, reinterpret_cast<void**>(&graph)))) return S_OK;
  }
  HRESULT hr = graph->ReconnectEx(pin, &mt);
  graph->Release();
  return hr;
}

STDMETHODIMP Demux::DeleteOutputPin(LPWSTR name) {
  if (!name) return E_POINTER;
  DemuxOutput* pin;
  {
    CAutoLock lock(&lock_);
    pin = Find(name);
    if (!pin) return VFW_E_NOT_FOUND;
    if (m_State != State_Stopped) return VFW_E_NOT_STOPPED;
  }
  // Outside the filter lock, which the graph takes after its own.
  DisconnectPin(pin);
  CAutoLock lock(&lock_);
  if (Find(name) != pin) return VFW_E_NOT_FOUND;
  if (pin->IsConnected()) return VFW_E_ALREADY_CONNECTED;  // connected again meanwhile
  {
    CAutoLock pins(&pinsLock_);
    outputs_.erase(std::find(outputs_.begin(), outputs_.end(), pin));
    removed_.push_back(pin);
  }
  IncrementPinVersion();
  return S_OK;
}

void Demux::MakeDefaultPins() {
  {
    CAutoLock pins(&pinsLock_);
    if (!outputs_.empty()) return;
  }
  CMediaType video;
  video.SetType(&MEDIATYPE_Video);
  video.SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
  video.SetFormatType(&FORMAT_MPEG2Video);
  if (auto* v = reinterpret_cast<MPEG2VIDEOINFO*>(video.AllocFormatBuffer(sizeof(MPEG2VIDEOINFO)))) {
    std::memset(v, 0, sizeof *v);
    v->hdr.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    v->hdr.bmiHeader.biWidth = 720;
    v->hdr.bmiHeader.biHeight = 480;
    v->hdr.AvgTimePerFrame = 333667;
    v->hdr.dwPictAspectRatioX = 4;
    v->hdr.dwPictAspectRatioY = 3;
  }
  CMediaType audio;
  audio.SetType(&MEDIATYPE_Audio);
  audio.SetSubtype(&MEDIASUBTYPE_MPEG2_AUDIO);
  audio.SetFormatType(&FORMAT_WaveFormatEx);
  if (auto* w = reinterpret_cast<WAVEFORMATEX*>(audio.AllocFormatBuffer(sizeof(WAVEFORMATEX)))) {
    std::memset(w, 0, sizeof *w);
    w->wFormatTag = WAVE_FORMAT_MPEG;
    w->nChannels = 2;
    w->nSamplesPerSec = 48000;
    w->nAvgBytesPerSec = 192000 / 8;
    w->nBlockAlign = 1;
  }
  CMediaType sections;
  sections.SetType(&MEDIATYPE_MPEG2_SECTIONS);
  sections.SetSubtype(&MEDIASUBTYPE_None);
  sections.SetFormatType(&GUID_NULL);

  struct Default {
    const char16_t* name;
    CMediaType* type;
    std::vector<ULONG> pids;
  };
  const Default defaults[] = {{u"Video", &video, {}},
                              {u"Audio", &audio, {}},
                              {u"PSI", &sections, {0x0000, 0x0001}},
                              {u"PSIP", &sections, {0x1FFB, 0x0010, 0x0011, 0x0012, 0x0014}}};
  for (const Default& d : defaults) {
    IPin* pin = nullptr;
    std::u16string name(d.name);
    if (FAILED(CreateOutputPin(d.type, name.data(), &pin))) continue;
    if (!d.pids.empty()) {
      std::vector<ULONG> pids = d.pids;
      static_cast<DemuxOutput*>(pin)->MapPID(ULONG(pids.size()), pids.data(), MEDIA_MPEG2_PSI);
    }
    pin->Release();
  }
}

const REGPINTYPES kInputTypes[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_TRANSPORT},
                                   {&MEDIATYPE_Stream, &KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT}};
const REGPINTYPES kOutputTypes[] = {{&GUID_NULL, &GUID_NULL}};

zrdshow::SystemFilterPins DemuxPins() {
  static const REGFILTERPINS2 kPins[] = {
      {0, 1, 2, kInputTypes, 0, nullptr, &GUID_NULL},
      {REG_PINFLAG_B_OUTPUT | REG_PINFLAG_B_ZERO | REG_PINFLAG_B_MANY, 1, 1, kOutputTypes, 0, nullptr, &GUID_NULL}};
  return {kPins, 2};
}

// Made by class: intelligent connect leaves transport files to the splitter.
const zrdshow::SystemClass g_demux(CLSID_MPEG2Demultiplexer, u"MPEG-2 Demultiplexer", CreateMpeg2Demultiplexer,
                                   MERIT_DO_NOT_USE, DemuxPins);

}  // namespace

HRESULT CreateMpeg2Demultiplexer(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  HRESULT hr = S_OK;
  auto* demux = new (std::nothrow) Demux(outer, &hr);
  if (!demux) return E_OUTOFMEMORY;
  if (FAILED(hr)) {
    delete demux;
    return hr;
  }
  demux->NonDelegatingAddRef();
  hr = demux->NonDelegatingQueryInterface(riid, ppv);
  demux->NonDelegatingRelease();
  return hr;
}

}  // namespace zrdemux
