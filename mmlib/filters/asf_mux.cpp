// The ASF multiplexers over the Windows Media writer. Each input holds back one sample so that its
// duration is known from the next start; samples wait in per-input queues, bounded (a producer
// whose queue is full waits), and a worker thread hands them to the writer in time order. An input
// that has ended no longer holds the others back.
#include "filters/asf_mux.h"
#include "filters/sync_filters.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <dvdmedia.h>

namespace {

// The two limits hold for each input on its own. WriteSample waits while either would be passed,
// and WriteQueued counts a queue as full from 64 samples or half the bytes, 8 MiB. A sample of up
// to 8 MiB that finds no room by bytes therefore meets a queue holding more than 8 MiB, which the
// worker will write from.
constexpr size_t kQueueSamples = 64;                 // samples an input may have waiting
constexpr size_t kQueueBytes = 16 * 1024 * 1024;     // and bytes
constexpr DWORD kIndexTimeout = 120000;              // ms to wait for the index of a file
// Requests passed with CallWorker, which returns when ThreadProc replies. A write request is
// answered as the job starts. An end request sent during a job is answered after the queues have
// been dealt with and EndWriting has been called, so its sender finds the job over on return.
enum { kRequestWrite = 1, kRequestEnd = 2, kRequestExit = 3 };

LONGLONG ImageBytes(const BITMAPINFOHEADER& bi) {
  if (bi.biSizeImage) return bi.biSizeImage;
  // Rows are padded to whole 32-bit words: 101 pixels of 24 bits are 2424 bits, which round up to
  // 76 words or 304 bytes. The height may be negative for a top-down picture, hence the absolute
  // value.
  return LONGLONG((DWORD(bi.biWidth) * bi.biBitCount + 31) / 32 * 4) * std::abs(bi.biHeight);
}

class CASFMuxBufferPool;

// INSSBuffer over a heap block. A block from the pool keeps the bytes of its last use (each user
// overwrites what it reads) and goes back to the pool when released.
class CASFMuxFilterBuffer : public INSSBuffer {
 public:
  // A zero-filled block of its own.
  explicit CASFMuxFilterBuffer(DWORD n) : data_(new (std::nothrow) BYTE[n]()), capacity_(n), length_(n) {}
  // Takes over a block that may be larger than n; capacity must be the block's true size, because
  // Release hands it back to the pool under that figure. The shared pointer keeps the pool alive
  // for as long as a buffer is out, even past the filter's end.
  CASFMuxFilterBuffer(std::unique_ptr<BYTE[]> block, DWORD capacity, DWORD n, std::shared_ptr<CASFMuxBufferPool> pool)
      : data_(std::move(block)), capacity_(capacity), length_(n), pool_(std::move(pool)) {}
  // To be asked after the allocating constructor, which cannot report that its block was not
  // obtained.
  bool Valid() const { return data_ != nullptr; }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_INSSBuffer) {
      *ppv = static_cast<INSSBuffer*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs_); }
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetLength(DWORD* p) override { return p ? (*p = length_, S_OK) : E_POINTER; }
  STDMETHODIMP SetLength(DWORD n) override {
    // The bound is the block's capacity, not the length first asked for, so a buffer on a reused
    // block can grow past its original size.
    if (n > capacity_) return E_INVALIDARG;
    length_ = n;
    return S_OK;
  }
  STDMETHODIMP GetMaxLength(DWORD* p) override { return p ? (*p = capacity_, S_OK) : E_POINTER; }
  // The pointer is lent: it holds while the caller has a reference, since the last Release gives
  // the block away.
  STDMETHODIMP GetBuffer(BYTE** pp) override { return pp ? (*pp = data_.get(), S_OK) : E_POINTER; }
  STDMETHODIMP GetBufferAndLength(BYTE** pp, DWORD* p) override {
    if (!pp || !p) return E_POINTER;
    *pp = data_.get();
    *p = length_;
    return S_OK;
  }

 private:
  // Private, so that a buffer can end through Release but not by a plain delete or on the stack.
  virtual ~CASFMuxFilterBuffer() = default;
  // A new buffer already counts one reference, the creator's.
  std::atomic<LONG> refs_{1};
  std::unique_ptr<BYTE[]> data_;
  DWORD capacity_;
  DWORD length_;
  // Null for a buffer with a block of its own, which is then freed with the object.
  std::shared_ptr<CASFMuxBufferPool> pool_;
};

// The blocks of the samples' copies, reused: a picture of megabytes is above the heap's mapping
// threshold, and a new block for each would be mapped, faulted in and unmapped every frame.
class CASFMuxBufferPool : public std::enable_shared_from_this<CASFMuxBufferPool> {
 public:
  // A buffer of n bytes (one reference), its bytes undefined; null without memory.
  CASFMuxFilterBuffer* Get(DWORD n) {
    std::unique_ptr<BYTE[]> block;
    DWORD capacity = n;
    {
      // Get runs on the producers' threads while Put runs wherever the last reference is dropped,
      // such as the worker. The lock covers the list alone; a new block is allocated after it is
      // let go.
      std::lock_guard<std::mutex> l(lock_);
      // The smallest free block that holds n.
      auto best = free_.end();
      // With free blocks of 4096, 900 and 1500 bytes and n = 1000, the search takes 4096 first,
      // passes over 900 as too small and settles on 1500. Large blocks are thus left for large
      // samples.
      for (auto it = free_.begin(); it != free_.end(); ++it)
        if (it->second >= n && (best == free_.end() || it->second < best->second)) best = it;
      if (best != free_.end()) {
        // The block and its size leave the list together before the entry is erased; the buffer
        // then owns both, and no second caller can be given the same block.
        block = std::move(best->first);
        capacity = best->second;
        free_.erase(best);
      }
    }
    // An empty sample still gets a block of one byte, so that a null pointer can only mean that
    // memory ran out. The recorded capacity stays 0.
    if (!block) block.reset(new (std::nothrow) BYTE[std::max<DWORD>(n, 1)]);
    if (!block) return nullptr;
    // shared_from_this needs the pool to be owned by a shared_ptr, as the filter's pool_ is. If
    // the buffer object cannot be allocated, the unique_ptr frees the block.
    return new (std::nothrow) CASFMuxFilterBuffer(std::move(block), capacity, n, shared_from_this());
  }
  void Put(std::unique_ptr<BYTE[]> block, DWORD capacity) {
    std::lock_guard<std::mutex> l(lock_);
    // When the list is full the block stays with the parameter and is freed as the call ends.
    if (free_.size() < kMostFree) free_.emplace_back(std::move(block), capacity);
  }

 private:
  // The queues' samples and the held ones come back; beyond these, blocks are freed.
  static constexpr size_t kMostFree = 16;
  std::mutex lock_;
  std::vector<std::pair<std::unique_ptr<BYTE[]>, DWORD>> free_;
};

// Defined here because it needs the complete pool class. The count is kept in a local, as the
// members are gone once the object is deleted.
STDMETHODIMP_(ULONG) CASFMuxFilterBuffer::Release() {
  LONG n = --refs_;
  if (n == 0) {
    // The block must be moved out before the delete, which would free it. Deleting then drops this
    // buffer's hold on the pool, and may end the pool too.
    if (pool_ && data_) pool_->Put(std::move(data_), capacity_);
    delete this;
  }
  return ULONG(n);
}

// One sample on its way from WriteSample to the worker. Copying a node does not touch the
// reference count: the one reference taken when it is queued passes along with it, and is released
// either after the write or by FlushQueues.
struct CSampleQueueNode {
  bool raw = false;
  int number = 0;  // writer input, or stream number for raw nodes
  // In units of 100 ns. The duration reaches the writer for raw nodes only; the ordinary
  // WriteSample call takes none.
  REFERENCE_TIME time = 0, duration = 0;
  DWORD flags = 0;
  INSSBuffer* buffer = nullptr;  // counted
};

class CASFMuxFilter;

// Holds the per-input streaming state and leaves the work to the filter: type checks, Receive and
// EndOfStream are forwarded with this pin or its index. The stream control base lets an
// application start and stop this input by time.
class CASFMuxInputPin : public CBaseInputPin, public CBaseStreamControl {
 public:
  CASFMuxInputPin(CASFMuxFilter* f, CCritSec* lock, HRESULT* phr, const std::u16string& name, int index);
  ~CASFMuxInputPin() override { DropHeld(); }
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT SetMediaType(const CMediaType* mt) override;
  HRESULT GetMediaType(int i, CMediaType* mt) override;
  HRESULT BreakConnect() override;
  HRESULT Active() override;
  HRESULT Inactive() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  // No demands are made on the upstream allocator, since ReceiveOn copies the data and keeps no
  // hold on the incoming sample.
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
  STDMETHODIMP Receive(IMediaSample* s) override;
  STDMETHODIMP EndOfStream() override;

  // May be called again or with nothing held. The times and flags are left as they are, because
  // heldStart still serves as the lower bound for the next start.
  void DropHeld() {
    if (heldBuffer) heldBuffer->Release();
    heldBuffer = nullptr;
  }

  // The connection name of the profile's input; PrepareWriter matches it against the streams of
  // the profile copy and the inputs of the writer.
  const std::u16string name;
  // Position in inputs_, fixed for the life of the pin.
  const int index;
  // The writer's number for this input, or -1 for none. It can differ from index during a run:
  // with inputs Audio (0) and Video (1) and only Video connected, the writer is given a profile
  // without Audio, and Video becomes its input 0.
  int writerInput = -1;
  std::deque<CSampleQueueNode> queue;  // under the queue lock
  // Sum of the lengths of the queued buffers; it must change together with queue, under the same
  // lock, or the byte limit drifts.
  size_t queuedBytes = 0;
  // Once eos is set, ReceiveOn accepts and ignores samples until Active clears it for the next
  // run.
  bool eos = false, discard = false;
  // heldStart is also the floor for later starts, which keeps times from running backwards.
  // heldStop matters only when the held sample turns out to be the last one.
  REFERENCE_TIME heldStart = 0, heldStop = 0;
  DWORD heldFlags = 0;
  INSSBuffer* heldBuffer = nullptr;

 private:
  // Not counted: the filter owns its pins through inputs_ and so outlives them.
  CASFMuxFilter* owner_;
};

class CASFMuxOutputPin : public CBaseOutputPin {
 public:
  CASFMuxOutputPin(CBaseFilter* f, CCritSec* lock, HRESULT* phr)
      : CBaseOutputPin(NAME("ASF output pin"), f, lock, phr, u"Output") {}
  HRESULT CheckMediaType(const CMediaType* mt) override {
    return *mt->Type() == MEDIATYPE_Stream && *mt->Subtype() == MEDIASUBTYPE_Asf ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetMediaType(int i, CMediaType* mt) override {
    if (i < 0) return E_INVALIDARG;
    if (i > 0) return VFW_S_NO_MORE_ITEMS;
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Stream);
    mt->SetSubtype(&MEDIASUBTYPE_Asf);
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* req) override {
    // One buffer is enough, as OnDataUnit fills and delivers one at a time. The size is at least
    // 16384 bytes, or more if the peer asked for it; longer data units are split, so no upper size
    // has to be known.
    req->cBuffers = 1;
    req->cbAlign = 1;
    req->cbBuffer = std::max<LONG>(req->cbBuffer, 16384);
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = alloc->SetProperties(req, &actual);
    if (FAILED(hr)) return hr;
    // An allocator may succeed and still grant less than was requested, so the granted figures are
    // compared as well.
    return actual.cBuffers < req->cBuffers || actual.cbBuffer < req->cbBuffer ? E_FAIL : S_OK;
  }
};

// Seeking through the filter: positions from the samples of the first writer input's pin.
class CASFMuxPosPassThru : public CRendererPosPassThru {
 public:
  CASFMuxPosPassThru(LPUNKNOWN owner, HRESULT* phr, IPin* pin)
      : CRendererPosPassThru(NAME("ASF seeking"), owner, phr, pin) {}
  // Redirects the pass-through without taking a reference. AttachSeeking calls this after the pins
  // or their writer numbers have changed.
  void Attach(IPin* pin) { m_pPin = pin; }
};

// Samples travel from an input pin through ReceiveOn, which holds one back, and WriteSample, which
// queues it, to the worker in WriteQueued, which calls the writer. The writer returns the finished
// bytes through IWMWriterSink, and OnDataUnit sends them out of the output pin. PrepareWriter must
// have run before streaming, and ResetWriterInputs undoes its changes after Stop. The raw flag
// selects writing of already compressed samples.
class CASFMuxFilter : public CBaseFilter,
                      public CAMThread,
                      public IConfigAsfWriter,
                      public IServiceProvider,
                      public ISpecifyPropertyPages,
                      public IzrmmAsfMux,
                      public IWMWriterSink {
 public:
  CASFMuxFilter(LPUNKNOWN outer, HRESULT* phr, bool raw);
  ~CASFMuxFilter() override;
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // The inputs come first and the output last, so the output's number moves when the inputs
  // change.
  int GetPinCount() override { return int(inputs_.size()) + 1; }
  CBasePin* GetPin(int n) override {
    if (n >= 0 && n < int(inputs_.size())) return inputs_[size_t(n)].get();
    return n == int(inputs_.size()) ? output_.get() : nullptr;
  }
  STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME start) override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;

  // IConfigAsfWriter / IzrmmAsfMux
  STDMETHODIMP GetProfileManager(IWMProfileManager** pp) override;
  STDMETHODIMP ConfigureFilterUsingProfileId(DWORD id) override;
  STDMETHODIMP GetCurrentProfileId(DWORD* p) override;
  STDMETHODIMP ConfigureFilterUsingProfileGuid(REFGUID id) override;
  STDMETHODIMP GetCurrentProfileGuid(GUID* p) override;
  STDMETHODIMP ConfigureFilterUsingProfile(IWMProfile* p) override;
  STDMETHODIMP GetCurrentProfile(IWMProfile** pp) override;
  STDMETHODIMP SetIndexMode(BOOL b) override;
  STDMETHODIMP GetIndexMode(BOOL* p) override;
  STDMETHODIMP IsRaw(BOOL* p) override;
  // IServiceProvider
  STDMETHODIMP QueryService(REFGUID service, REFIID riid, void** ppv) override;
  // ISpecifyPropertyPages
  STDMETHODIMP GetPages(CAUUID* pages) override;
  // IWMWriterSink (the writer's bytes go out of the output pin)
  STDMETHODIMP OnHeader(INSSBuffer* header) override;
  STDMETHODIMP IsRealTime(BOOL* p) override;
  STDMETHODIMP AllocateDataUnit(DWORD n, INSSBuffer** pp) override;
  STDMETHODIMP OnDataUnit(INSSBuffer* unit) override;
  // Nothing is sent here: Stop or EndOfStreamOn delivers the end of stream after the worker has
  // closed the writer.
  STDMETHODIMP OnEndWriting() override { return S_OK; }

  // Virtual operations the raw variant changes.
  virtual HRESULT GetInputMediaType(int pin, int i, CMediaType* mt);
  virtual HRESULT FindInputProps(int input, const GUID& major, const GUID& sub, IWMInputMediaProps** pp);
  virtual HRESULT CheckInputMediaType(int pin, const CMediaType* mt);
  virtual HRESULT SetInputMediaType(int pin, const CMediaType* mt);
  virtual HRESULT PrepareWriter();
  virtual HRESULT ResetWriterInputs();
  // Under the filter lock; fails while an input is connected.
  virtual HRESULT CreateInputPins();
  void DisconnectInputs();
  virtual HRESULT WriteSample(int pin, REFERENCE_TIME time, REFERENCE_TIME duration, DWORD flags, INSSBuffer* b);
  virtual HRESULT OnInputDisconnect(int pin);

  // Streaming, from the input pins.
  HRESULT ReceiveOn(CASFMuxInputPin* pin, IMediaSample* s);
  HRESULT EndOfStreamOn(CASFMuxInputPin* pin);
  void FlushQueues();
  CASFMuxPosPassThru* seeking() { return seeking_.get(); }
  bool IsFirstInput(const CASFMuxInputPin* p) const { return p->writerInput == 0; }

 protected:
  DWORD ThreadProc() override;
  HRESULT WriteQueued(bool final);
  HRESULT ApplyProfileToWriter(IWMProfile* p);
  void AttachSeeking();
  void RecordFailure(HRESULT hr) {
    {
      CAutoLock q(&queueLock_);
      // The first failure is kept. Flush and EndWriting are still called after a failed write, and
      // their errors must not hide the cause.
      if (SUCCEEDED(result_)) result_ = hr;
    }
    roomFreed_.Set();  // a producer waiting for room gives up
  }
  HRESULT Result() {
    CAutoLock q(&queueLock_);
    return result_;
  }
  HRESULT IndexFile();

  const bool raw_;
  // filterLock_ covers configuration and state, streamLock_ admits one input's Receive or
  // EndOfStream at a time, queueLock_ covers the queues, result_ and stopping_, and writerLock_
  // covers the worker's calls into the writer. Pause and Stop take streamLock_ while holding
  // filterLock_, and the producers take queueLock_ inside streamLock_; keep to that order.
  CCritSec filterLock_, writerLock_, streamLock_, queueLock_;
  // Auto-reset, so several signals may merge into one wake-up. WriteQueued therefore goes on until
  // nothing more can be written instead of handling one sample per signal.
  CAMEvent queued_{FALSE};
  // Auto-reset, and a wake-up is no promise of room: WriteSample tests its limits again after each
  // wait. A signal given before the wait begins is kept, so it is not missed.
  CAMEvent roomFreed_{FALSE};
  IWMProfileManager* mgr_ = nullptr;
  WMT_VERSION version_ = WMT_VER_8_0;
  IWMProfile* profile_ = nullptr;
  // Exists while the filter is in a graph: JoinFilterGraph creates it and releases it on leaving.
  IWMWriter* writer_ = nullptr;
  BOOL indexMode_ = TRUE;
  // True from the first sample of a run until the job has been asked to end. The last EndOfStream
  // and Stop both clear it before they send the end request, so the later of the two does not end
  // the job again.
  bool writingStarted_ = false;
  // Makes producers give up instead of queueing or waiting; Pause clears it when the filter leaves
  // the stopped state.
  bool stopping_ = false;
  // First failure of the current job, under queueLock_. The worker reports through it, and the
  // producers read it before they queue.
  HRESULT result_ = S_OK;
  std::vector<std::unique_ptr<CASFMuxInputPin>> inputs_;
  std::unique_ptr<CASFMuxOutputPin> output_;
  std::unique_ptr<CASFMuxPosPassThru> seeking_;
  // Offset in the output of the next byte to deliver; OnDataUnit stamps it on the samples as their
  // time.
  LONGLONG bytePos_ = 0;
  std::shared_ptr<CASFMuxBufferPool> pool_ = std::make_shared<CASFMuxBufferPool>();
};

// ---- input pin ----

CASFMuxInputPin::CASFMuxInputPin(CASFMuxFilter* f, CCritSec* lock, HRESULT* phr, const std::u16string& n, int i)
    : CBaseInputPin(NAME("ASF input pin"), f, lock, phr, reinterpret_cast<LPCWSTR>(n.c_str())),
      name(n),
      index(i),
      owner_(f) {}

STDMETHODIMP CASFMuxInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  // The stream control interface is offered on the pin itself, as each input is controlled
  // separately.
  if (riid == IID_IAMStreamControl) return GetInterface(static_cast<IAMStreamControl*>(this), ppv);
  return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CASFMuxInputPin::CheckMediaType(const CMediaType* mt) { return owner_->CheckInputMediaType(index, mt); }

HRESULT CASFMuxInputPin::SetMediaType(const CMediaType* mt) {
  // The writer has to agree first; a type it refuses is not stored as the pin's current one.
  HRESULT hr = owner_->SetInputMediaType(index, mt);
  if (FAILED(hr)) return hr;
  return CBaseInputPin::SetMediaType(mt);
}

HRESULT CASFMuxInputPin::GetMediaType(int i, CMediaType* mt) { return owner_->GetInputMediaType(index, i, mt); }

HRESULT CASFMuxInputPin::BreakConnect() {
  // Told before the base class, while the pin still counts as connected; OnInputDisconnect relies
  // on that to recognise a real disconnection.
  owner_->OnInputDisconnect(index);
  return CBaseInputPin::BreakConnect();
}

HRESULT CASFMuxInputPin::Active() {
  // Each run starts afresh: the ended state of the previous run would make ReceiveOn ignore its
  // samples, and an old heldStart would push the new times up to it.
  eos = discard = false;
  heldStart = heldStop = 0;
  heldFlags = 0;
  DropHeld();
  return CBaseInputPin::Active();
}

HRESULT CASFMuxInputPin::Inactive() {
  if (owner_->IsFirstInput(this) && owner_->seeking()) owner_->seeking()->ResetMediaTime();
  // A sample still held here had no successor and no end of stream, so its duration never became
  // known; it is dropped, not written.
  DropHeld();
  return CBaseInputPin::Inactive();
}

STDMETHODIMP CASFMuxInputPin::BeginFlush() {
  HRESULT hr = CBaseInputPin::BeginFlush();
  // Releases a Receive that is waiting in the stream control. The queues are emptied afterwards,
  // which also wakes a producer waiting for room. FlushQueues clears the queues of all inputs, not
  // just this one's.
  Flushing(TRUE);
  owner_->FlushQueues();
  return hr;
}

STDMETHODIMP CASFMuxInputPin::EndFlush() {
  HRESULT hr = CBaseInputPin::EndFlush();
  Flushing(FALSE);
  if (owner_->IsFirstInput(this) && owner_->seeking()) owner_->seeking()->ResetMediaTime();
  return hr;
}

STDMETHODIMP CASFMuxInputPin::Receive(IMediaSample* s) { return owner_->ReceiveOn(this, s); }
STDMETHODIMP CASFMuxInputPin::EndOfStream() { return owner_->EndOfStreamOn(this); }

// ---- filter ----

CASFMuxFilter::CASFMuxFilter(LPUNKNOWN outer, HRESULT* phr, bool raw)
    : CBaseFilter(NAME("ASF filter"), outer, &filterLock_, CLSID_zrmmASFMuxFilter), CAMThread(phr), raw_(raw) {
  HRESULT hr = WMCreateProfileManager(&mgr_);
  if (FAILED(hr)) {
    *phr = hr;
    return;
  }
  IWMProfileManager2* m2 = nullptr;
  if (SUCCEEDED(mgr_->QueryInterface(IID_IWMProfileManager2, reinterpret_cast<void**>(&m2)))) {
    // The newest version that has system profiles is wanted: 8.0 is tried, then 7.0, and 4.0
    // remains if neither has any.
    version_ = WMT_VER_4_0;
    for (WMT_VERSION v : {WMT_VER_8_0, WMT_VER_7_0}) {
      DWORD n = 0;
      if (SUCCEEDED(m2->SetSystemProfileVersion(v)) && SUCCEEDED(m2->GetSystemProfileCount(&n)) && n > 0) {
        version_ = v;
        break;
      }
    }
    // Set once more, since after two unsuccessful tries the manager would not be at the version
    // recorded here.
    m2->SetSystemProfileVersion(version_);
    m2->Release();
  }
  HRESULT ph = S_OK;
  output_ = std::make_unique<CASFMuxOutputPin>(this, &filterLock_, &ph);
  if (!raw_) {
    const GUID& def = version_ == WMT_VER_8_0   ? WMProfile_V80_256Video
                      : version_ == WMT_VER_7_0 ? WMProfile_V70_256Video
                                                : WMProfile_V40_250Video;
    // If the preferred profile cannot be loaded, the first system profile is tried. No writer
    // exists yet, so the profile is merely stored, and JoinFilterGraph applies it.
    if (FAILED(ConfigureFilterUsingProfileGuid(def))) ConfigureFilterUsingProfileId(0);
  }
  // The worker thread is started by the creators, once the object is whole (the thread calls its
  // virtual operations).
}

CASFMuxFilter::~CASFMuxFilter() {
  // The worker uses the pins, the queues and the writer, so it has to end before they go. An exit
  // request also ends a job in progress, which is closed before the reply; Close then waits for
  // the thread.
  if (ThreadExists()) {
    CallWorker(kRequestExit);
    Close();
  }
  inputs_.clear();
  output_.reset();
  if (writer_) writer_->Release();
  seeking_.reset();
  if (profile_) profile_->Release();
  if (mgr_) mgr_->Release();
}

STDMETHODIMP CASFMuxFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IMediaPosition || riid == IID_IMediaSeeking) {
    CAutoLock l(&filterLock_);
    // Created at the first request and kept as part of the filter's identity through GetOwner.
    // Later requests get the same object.
    if (!seeking_) {
      HRESULT hr = S_OK;
      CBasePin* first = nullptr;
      for (auto& p : inputs_)
        if (p->writerInput == 0) first = p.get();
      // The raw variant's inputs have no writer number until a run is prepared, so pin 0 stands in
      // for them; PrepareWriter calls AttachSeeking once the numbers are known.
      seeking_ = std::make_unique<CASFMuxPosPassThru>(GetOwner(), &hr, first ? first : GetPin(0));
      if (FAILED(hr)) {
        // A half-made object is dropped, so that the next request tries again.
        seeking_.reset();
        return hr;
      }
    }
    return seeking_->NonDelegatingQueryInterface(riid, ppv);
  }
  if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  if (riid == IID_IzrmmAsfMux || riid == IID_IzrmmAsfMux1) return GetInterface(static_cast<IzrmmAsfMux*>(this), ppv);
  if (riid == IID_IConfigAsfWriter) return GetInterface(static_cast<IConfigAsfWriter*>(this), ppv);
  if (riid == IID_IServiceProvider) return GetInterface(static_cast<IServiceProvider*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

void CASFMuxFilter::AttachSeeking() {
  // Nothing to do until seeking has been asked for; the object finds its pin itself when it is
  // created.
  if (!seeking_) return;
  for (auto& p : inputs_) {
    if (p->writerInput != 0) continue;
    // The pass-through forwards to whatever feeds the first input.
    seeking_->Attach(p.get());
  }
}

// -- configuration --

STDMETHODIMP CASFMuxFilter::GetProfileManager(IWMProfileManager** pp) {
  if (!pp) return E_POINTER;
  *pp = mgr_;
  if (mgr_) mgr_->AddRef();
  return S_OK;
}

STDMETHODIMP CASFMuxFilter::ConfigureFilterUsingProfileId(DWORD id) {
  // The raw variant takes no profile from outside, as PrepareWriter builds one from the connected
  // types.
  if (raw_) return E_NOTIMPL;
  IWMProfile* p = nullptr;
  HRESULT hr = mgr_->LoadSystemProfile(id, &p);
  if (FAILED(hr)) return hr;
  hr = ConfigureFilterUsingProfile(p);
  p->Release();
  return hr;
}

STDMETHODIMP CASFMuxFilter::GetCurrentProfileId(DWORD* p) {
  if (raw_) return E_NOTIMPL;
  if (!p) return E_POINTER;
  *p = DWORD(-1);
  GUID id = GUID_NULL;
  GetCurrentProfileGuid(&id);
  // With no profile, or one without an identifier, the call succeeds and the result stays
  // DWORD(-1). The same is returned when no system profile matches.
  if (id == GUID_NULL) return S_OK;
  DWORD n = 0;
  mgr_->GetSystemProfileCount(&n);
  for (DWORD i = 0; i < n; ++i) {
    IWMProfile* sp = nullptr;
    IWMProfile2* sp2 = nullptr;
    // Stays GUID_NULL when a profile cannot be loaded or identified. It then cannot match, because
    // id is known not to be GUID_NULL here.
    GUID sid = GUID_NULL;
    if (SUCCEEDED(mgr_->LoadSystemProfile(i, &sp)) &&
        SUCCEEDED(sp->QueryInterface(IID_IWMProfile2, reinterpret_cast<void**>(&sp2))))
      sp2->GetProfileID(&sid);
    if (sp2) sp2->Release();
    if (sp) sp->Release();
    if (sid == id) {
      *p = i;
      break;
    }
  }
  return S_OK;
}

STDMETHODIMP CASFMuxFilter::ConfigureFilterUsingProfileGuid(REFGUID id) {
  if (raw_) return E_NOTIMPL;
  if (id == GUID_NULL) return E_INVALIDARG;
  IWMProfile* p = nullptr;
  HRESULT hr = mgr_->LoadProfileByID(id, &p);
  if (FAILED(hr)) return hr;
  hr = ConfigureFilterUsingProfile(p);
  p->Release();
  return hr;
}

STDMETHODIMP CASFMuxFilter::GetCurrentProfileGuid(GUID* p) {
  if (raw_) return E_NOTIMPL;
  if (!p) return E_POINTER;
  *p = GUID_NULL;
  CAutoLock l(&filterLock_);
  IWMProfile2* p2 = nullptr;
  if (profile_ && SUCCEEDED(profile_->QueryInterface(IID_IWMProfile2, reinterpret_cast<void**>(&p2)))) {
    p2->GetProfileID(p);
    p2->Release();
  }
  return S_OK;
}

STDMETHODIMP CASFMuxFilter::ConfigureFilterUsingProfile(IWMProfile* p) {
  if (raw_) return E_NOTIMPL;
  if (!p) return E_POINTER;
  {
    // The lock is held for this block only; it must be free again before DisconnectInputs.
    CAutoLock l(&filterLock_);
    if (writer_) {
      // A profile the writer refuses is reported and changes nothing.
      HRESULT hr = writer_->SetProfile(p);
      if (FAILED(hr)) {
        // Puts the former profile back, so that the writer and profile_ agree after a refusal.
        if (profile_) writer_->SetProfile(profile_);
        return hr;
      }
    }
    // The new reference is taken before the old one is given up, which matters when the caller
    // passes the profile already in use.
    p->AddRef();
    if (profile_) profile_->Release();
    profile_ = p;
    // Outside a graph there is nothing to rebuild; the pins are made when the filter joins one.
    if (!writer_) return S_OK;
  }
  // The former profile's inputs go with their connections.
  DisconnectInputs();
  CAutoLock l(&filterLock_);
  // The writer is looked at again, since the filter may have left the graph while the lock was
  // free.
  return writer_ ? CreateInputPins() : S_OK;
}

void CASFMuxFilter::DisconnectInputs() {
  DisconnectOutsideLock<CBasePin>(this, &filterLock_, [this](std::vector<CBasePin*>* connected) {
    // Just the inputs are collected; the output's connection survives a change of profile.
    for (auto& p : inputs_)
      if (p->IsConnected()) connected->push_back(p.get());
    return S_OK;
  });
}

STDMETHODIMP CASFMuxFilter::GetCurrentProfile(IWMProfile** pp) {
  if (raw_) return E_NOTIMPL;
  if (!pp) return E_POINTER;
  CAutoLock l(&filterLock_);
  *pp = profile_;
  if (profile_) profile_->AddRef();
  return S_OK;
}

STDMETHODIMP CASFMuxFilter::SetIndexMode(BOOL b) {
  indexMode_ = b;
  return S_OK;
}

STDMETHODIMP CASFMuxFilter::GetIndexMode(BOOL* p) {
  if (!p) return E_POINTER;
  *p = indexMode_;
  return S_OK;
}

STDMETHODIMP CASFMuxFilter::IsRaw(BOOL* p) {
  if (!p) return E_POINTER;
  *p = raw_ ? TRUE : FALSE;
  return S_OK;
}

STDMETHODIMP CASFMuxFilter::QueryService(REFGUID service, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  CAutoLock l(&filterLock_);
  // The service only selects the writer, and riid decides which of its interfaces is returned.
  // Outside a graph there is no writer to give.
  if (writer_ && (service == IID_IWMWriter || service == IID_IWMWriterAdvanced || service == IID_IWMWriterAdvanced2))
    return writer_->QueryInterface(riid, ppv);
  return E_NOINTERFACE;
}

STDMETHODIMP CASFMuxFilter::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  // Allocated with the COM allocator because the caller frees the array with CoTaskMemFree.
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  if (!pages->pElems) {
    pages->cElems = 0;
    return E_OUTOFMEMORY;
  }
  pages->cElems = 1;
  pages->pElems[0] = CLSID_zrmmASFMuxPropertyPage;
  return S_OK;
}

// -- graph membership, pins --

STDMETHODIMP CASFMuxFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  CAutoLock l(&filterLock_);
  HRESULT hr = CBaseFilter::JoinFilterGraph(graph, name);
  if (FAILED(hr)) return hr;
  if (writer_) {
    writer_->Release();
    writer_ = nullptr;
  }
  // Leaving the graph ends here, with the writer released and the profile and input pins kept.
  if (!graph) return S_OK;
  hr = WMCreateWriter(nullptr, &writer_);
  // The profile must be set before the pins are made, because the writer's inputs and their names
  // come from it.
  if (SUCCEEDED(hr) && profile_) hr = writer_->SetProfile(profile_);
  if (SUCCEEDED(hr)) hr = CreateInputPins();
  if (SUCCEEDED(hr)) {
    IWMWriterAdvanced2* adv = nullptr;
    hr = writer_->QueryInterface(IID_IWMWriterAdvanced2, reinterpret_cast<void**>(&adv));
    if (SUCCEEDED(hr)) {
      // In milliseconds: the inputs may be up to 15 seconds apart.
      adv->SetSyncTolerance(15000);
      // From here on the writer hands its output to OnHeader and OnDataUnit; no file is opened by
      // this filter.
      hr = adv->AddSink(this);
      adv->Release();
    }
  }
  if (FAILED(hr)) {
    // Joining is all or nothing: on failure the writer goes and the base class is taken out of the
    // graph again.
    if (writer_) writer_->Release();
    writer_ = nullptr;
    CBaseFilter::JoinFilterGraph(nullptr, nullptr);
  }
  return hr;
}

HRESULT CASFMuxFilter::CreateInputPins() {
  // Inputs still connected (the graph would not break them, or they were connected again
  // meanwhile) are kept.
  for (auto& p : inputs_)
    if (p->IsConnected()) return VFW_E_ALREADY_CONNECTED;
  inputs_.clear();
  // The new pins are gathered aside and moved into inputs_ when complete. A failure on the way
  // leaves the filter without inputs, not with part of them.
  std::vector<std::unique_ptr<CASFMuxInputPin>> pins;
  if (raw_) {
    HRESULT hr = S_OK;
    // The order is fixed: index 0 is audio and 1 is video, and the type checks as well as the
    // stream numbers (index + 1) depend on it. Their writerInput stays -1 until a run is prepared.
    pins.push_back(std::make_unique<CASFMuxInputPin>(this, &filterLock_, &hr, u"Audio", 0));
    pins.push_back(std::make_unique<CASFMuxInputPin>(this, &filterLock_, &hr, u"Video", 1));
    if (FAILED(hr)) return hr;
  } else {
    DWORD n = 0;
    HRESULT hr = writer_ ? writer_->GetInputCount(&n) : E_UNEXPECTED;
    if (FAILED(hr)) return hr;
    for (DWORD i = 0; i < n; ++i) {
      IWMInputMediaProps* props = nullptr;
      hr = writer_->GetInputProps(i, &props);
      if (FAILED(hr)) return hr;
      WORD len = 0;
      // The first call gives the length including the terminator, the second the text. "Audio"
      // reports 6 and is cut back to 5 characters, so that names compare equal later.
      props->GetConnectionName(nullptr, &len);
      std::u16string name(len, u'\0');
      props->GetConnectionName(name.data(), &len);
      props->Release();
      name.resize(len ? len - 1 : 0);
      HRESULT ph = S_OK;
      pins.push_back(std::make_unique<CASFMuxInputPin>(this, &filterLock_, &ph, name, int(i)));
      if (FAILED(ph)) return ph;
      // With the whole profile in the writer, the pin's index and the writer's number are the
      // same.
      pins.back()->writerInput = int(i);
    }
  }
  for (auto& p : pins) {
    // The stream control of a new pin needs the clock and the event sink that the filter already
    // has.
    p->SetSyncSource(m_pClock);
    p->SetFilterGraph(m_pSink);
  }
  inputs_ = std::move(pins);
  AttachSeeking();
  // Tells pin enumerators that their list is out of date.
  IncrementPinVersion();
  return S_OK;
}

STDMETHODIMP CASFMuxFilter::SetSyncSource(IReferenceClock* clock) {
  CAutoLock l(&filterLock_);
  HRESULT hr = CBaseFilter::SetSyncSource(clock);
  for (auto& p : inputs_) p->SetSyncSource(clock);
  return hr;
}

// -- media types --

HRESULT CASFMuxFilter::FindInputProps(int input, const GUID& major, const GUID& sub, IWMInputMediaProps** pp) {
  *pp = nullptr;
  if (!writer_ || input < 0) return E_FAIL;
  DWORD n = 0;
  // Compares major type and subtype only; the format block is left to the writer when the type is
  // set. The size is asked for first, since the structure and its format block share one buffer.
  auto matches = [&](IWMInputMediaProps* props) {
    DWORD cb = 0;
    if (FAILED(props->GetMediaType(nullptr, &cb))) return false;
    std::vector<BYTE> buf(cb);
    auto* mt = reinterpret_cast<WM_MEDIA_TYPE*>(buf.data());
    return SUCCEEDED(props->GetMediaType(mt, &cb)) && mt->majortype == major && mt->subtype == sub;
  };
  if (SUCCEEDED(writer_->GetInputFormatCount(DWORD(input), &n))) {
    for (DWORD i = 0; i < n; ++i) {
      IWMInputMediaProps* props = nullptr;
      if (FAILED(writer_->GetInputFormat(DWORD(input), i, &props))) continue;
      if (matches(props)) {
        *pp = props;
        return S_OK;
      }
      props->Release();
    }
    // If the writer can list formats, that list decides. The input's current properties are
    // consulted only when the list cannot be had.
    return E_FAIL;
  }
  IWMInputMediaProps* props = nullptr;
  if (SUCCEEDED(writer_->GetInputProps(DWORD(input), &props))) {
    if (matches(props)) {
      *pp = props;
      return S_OK;
    }
    props->Release();
  }
  return E_FAIL;
}

HRESULT CASFMuxFilter::GetInputMediaType(int pin, int i, CMediaType* mt) {
  if (i < 0) return E_INVALIDARG;
  if (raw_) {
    if (i > 0) return VFW_S_NO_MORE_ITEMS;
    mt->InitMediaType();
    mt->SetType(pin == 0 ? &MEDIATYPE_Audio : &MEDIATYPE_Video);
    return S_OK;
  }
  if (i > 0) return VFW_S_NO_MORE_ITEMS;
  int input = inputs_[size_t(pin)]->writerInput;
  if (!writer_ || input < 0) return VFW_S_NO_MORE_ITEMS;
  IWMInputMediaProps* props = nullptr;
  // Offers one suggestion, the first listed format, or the input's current properties if the
  // formats cannot be read.
  HRESULT hr = writer_->GetInputFormat(DWORD(input), 0, &props);
  if (FAILED(hr)) hr = writer_->GetInputProps(DWORD(input), &props);
  if (FAILED(hr)) return hr;
  DWORD cb = 0;
  props->GetMediaType(nullptr, &cb);
  // Holds the type and the format block it points to, and ends with this call; the CMediaType
  // assignment below makes its own copy of both.
  std::vector<BYTE> buf(cb);
  auto* wmt = reinterpret_cast<WM_MEDIA_TYPE*>(buf.data());
  hr = props->GetMediaType(wmt, &cb);
  props->Release();
  if (FAILED(hr)) return hr;
  *mt = *wmt;
  return S_OK;
}

HRESULT CASFMuxFilter::CheckInputMediaType(int pin, const CMediaType* mt) {
  if (raw_) {
    if (pin == 0) {
      const GUID& s = *mt->Subtype();
      // Accepts subtypes of the form xxxxxxxx-0000-0010-..., which are built from a wave format
      // tag; PCM, 00000001-0000-0010-8000-00AA00389B71, is one.
      bool tagSubtype = s.Data2 == 0x0000 && s.Data3 == 0x0010;
      // Two bytes less than WAVEFORMATEX are enough, 16 instead of 18, so a format block without
      // the trailing cbSize field passes.
      if (*mt->Type() != MEDIATYPE_Audio || *mt->FormatType() != FORMAT_WaveFormatEx || !tagSubtype ||
          s == MEDIASUBTYPE_MPEG1AudioPayload || s == MEDIASUBTYPE_MPEG1Payload ||
          mt->FormatLength() < sizeof(WAVEFORMATEX) - 2)
        return VFW_E_TYPE_NOT_ACCEPTED;
      return S_OK;
    }
    static const GUID kY41P = ::zr::detail::ParseGuid("50313459-0000-0010-8000-00AA00389B71");
    static const GUID kOther = ::zr::detail::ParseGuid("31637661-5349-4D4F-4544-494154595045");
    // Needs a VIDEOINFOHEADER, as PrepareWriter reads the bit rate and frame time from it; two
    // subtypes are turned away by their exact value.
    if (*mt->Type() != MEDIATYPE_Video || *mt->FormatType() != FORMAT_VideoInfo ||
        mt->FormatLength() < sizeof(VIDEOINFOHEADER) || *mt->Subtype() == kY41P || *mt->Subtype() == kOther)
      return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
  }
  IWMInputMediaProps* props = nullptr;
  // The writer's formats decide, by major type and subtype. The details of the format are tried in
  // SetInputMediaType.
  if (FAILED(FindInputProps(inputs_[size_t(pin)]->writerInput, *mt->Type(), *mt->Subtype(), &props)))
    return VFW_E_TYPE_NOT_ACCEPTED;
  props->Release();
  return S_OK;
}

HRESULT CASFMuxFilter::SetInputMediaType(int pin, const CMediaType* mt) {
  // Nothing is passed to the writer at connection time, because the raw profile is built from the
  // pin's type in PrepareWriter.
  if (raw_) return CheckInputMediaType(pin, mt) == S_OK ? S_OK : E_FAIL;
  int input = inputs_[size_t(pin)]->writerInput;
  IWMInputMediaProps* props = nullptr;
  HRESULT hr = FindInputProps(input, *mt->Type(), *mt->Subtype(), &props);
  if (FAILED(hr)) return hr;
  // The rectangles are changed in a copy; the pin keeps the type its peer agreed to.
  CMediaType copy(*mt);
  // An odd width is written at the even width below it.
  if ((*copy.FormatType() == FORMAT_VideoInfo || *copy.FormatType() == FORMAT_MPEGVideo) &&
      copy.FormatLength() >= sizeof(VIDEOINFOHEADER)) {
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(copy.Format());
    LONG w = vih->bmiHeader.biWidth, h = std::abs(vih->bmiHeader.biHeight);
    // A picture of 353 x 288 keeps a source of 353 columns and gets a target of 352. The header's
    // own width stays 353, as it describes the incoming rows.
    if (w & 1) {
      vih->rcSource = {0, 0, w, h};
      vih->rcTarget = {0, 0, w & ~1, h};
    }
  }
  hr = props->SetMediaType(&copy);
  // Changing the properties object alone has no effect on the writer; it has to be set on the
  // input again.
  if (SUCCEEDED(hr)) hr = writer_->SetInputProps(DWORD(input), props);
  props->Release();
  return hr;
}

HRESULT CASFMuxFilter::OnInputDisconnect(int pin) {
  if (raw_ || !writer_ || !profile_) return S_OK;
  // BreakConnect also runs for an attempt that never became a connection; the writer is then left
  // as it is.
  if (!inputs_[size_t(pin)]->IsConnected()) return S_OK;
  for (auto& p : inputs_)
    if (p->index != pin && p->IsConnected()) return S_OK;
  // The last connected input is leaving, so setting the profile again clears what the connections
  // had set on the writer's inputs.
  return writer_->SetProfile(profile_);
}

// -- preparing the writer --

HRESULT CASFMuxFilter::PrepareWriter() {
  if (!writer_) return E_UNEXPECTED;
  if (raw_) {
    IWMProfile* p = nullptr;
    HRESULT hr = mgr_->CreateEmptyProfile(WMT_VER_7_0, &p);
    if (FAILED(hr)) return hr;
    // Numbers the writer inputs in the order of the connected pins. With only video connected, its
    // writerInput is 0 while its stream number is still 2.
    int next = 0;
    for (auto& pin : inputs_) {
      pin->writerInput = -1;
      if (!pin->IsConnected()) continue;
      CMediaType mt = pin->CurrentMediaType();
      IWMStreamConfig* sc = nullptr;
      hr = p->CreateNewStream(*mt.Type(), &sc);
      if (FAILED(hr)) break;
      // Must agree with WriteSample, which addresses raw streams as pin + 1: audio is 1 and video
      // 2.
      sc->SetStreamNumber(WORD(pin->index + 1));
      std::u16string conn = pin->name, stream = pin->name + u" Stream";
      sc->SetConnectionName(conn.data());
      sc->SetStreamName(stream.data());
      if (*mt.Type() == MEDIATYPE_Video && mt.FormatLength() >= sizeof(VIDEOINFOHEADER)) {
        auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.Format());
        // A missing bit rate is worked out from picture size and frame time; 80000000 is 8 bits
        // times the 10000000 time units of a second. For 320 x 240 at 24 bits, 230400 bytes each
        // 400000 units give 46080000 bits per second. The result is capped to fit a DWORD.
        if (vih->dwBitRate == 0 && vih->AvgTimePerFrame > 0)
          vih->dwBitRate = DWORD(std::min<LONGLONG>(ImageBytes(vih->bmiHeader) * 80000000 / vih->AvgTimePerFrame,
                                                    0xFFFFFFFF));
        // The stream and the format block must state the same rate. If none could be derived, the
        // stream's default is written into the format, which is handed over with SetMediaType
        // below.
        if (vih->dwBitRate) sc->SetBitrate(vih->dwBitRate);
        else sc->GetBitrate(&vih->dwBitRate);
      }
      sc->SetBufferWindow(0xFFFFFFFF);
      IWMPropertyVault* vault = nullptr;
      if (SUCCEEDED(sc->QueryInterface(IID_IWMPropertyVault, reinterpret_cast<void**>(&vault)))) {
        BOOL yes = TRUE;
        DWORD zero = 0;
        vault->SetProperty(g_wszVBREnabled, WMT_TYPE_BOOL, reinterpret_cast<BYTE*>(&yes), sizeof yes);
        vault->SetProperty(g_wszVBRBitrateMax, WMT_TYPE_DWORD, reinterpret_cast<BYTE*>(&zero), sizeof zero);
        vault->SetProperty(g_wszVBRBufferWindowMax, WMT_TYPE_DWORD, reinterpret_cast<BYTE*>(&zero), sizeof zero);
        vault->Release();
      }
      IWMMediaProps* props = nullptr;
      hr = sc->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(&props));
      if (SUCCEEDED(hr)) {
        hr = props->SetMediaType(&mt);
        props->Release();
      }
      if (SUCCEEDED(hr)) hr = p->AddStream(sc);
      sc->Release();
      if (FAILED(hr)) break;
      // The number is given once the stream is in the profile, so a pin whose stream failed keeps
      // -1.
      pin->writerInput = next++;
    }
    if (SUCCEEDED(hr)) hr = writer_->SetProfile(p);
    p->Release();
    if (FAILED(hr)) return hr;
    // Null properties tell the writer that the input needs no compression; the samples arrive
    // compressed and go in through WriteStreamSample.
    for (int i = 0; i < next; ++i) writer_->SetInputProps(DWORD(i), nullptr);
    AttachSeeking();
    return S_OK;
  }
  if (!profile_) return S_OK;
  // A copy of the profile through its text.
  DWORD len = 0;
  // The run gets an altered copy, so profile_ stays whole for GetCurrentProfile and for
  // ResetWriterInputs. The length is asked for first, then the text is saved and loaded as a new
  // profile.
  HRESULT hr = mgr_->SaveProfile(profile_, nullptr, &len);
  std::u16string text(len, u'\0');
  if (SUCCEEDED(hr)) hr = mgr_->SaveProfile(profile_, text.data(), &len);
  IWMProfile* copy = nullptr;
  if (SUCCEEDED(hr)) hr = mgr_->LoadProfileByData(reinterpret_cast<const WCHAR*>(text.c_str()), &copy);
  if (FAILED(hr)) return hr;
  // Returns stream i with a reference for the caller to release, or null. The connection name
  // comes without its terminator, ready to compare with a pin's name.
  auto streamAt = [&](DWORD i, std::u16string* conn, WORD* number) {
    IWMStreamConfig* sc = nullptr;
    if (FAILED(copy->GetStream(i, &sc))) return (IWMStreamConfig*)nullptr;
    WORD n = 0;
    sc->GetConnectionName(nullptr, &n);
    conn->assign(n, u'\0');
    sc->GetConnectionName(conn->data(), &n);
    conn->resize(n ? n - 1 : 0);
    sc->GetStreamNumber(number);
    return sc;
  };
  // Streams of a video input without a size of their own take the input's.
  for (auto& pin : inputs_) {
    if (!pin->IsConnected()) continue;
    CMediaType in = pin->CurrentMediaType();
    if (!(*in.FormatType() == FORMAT_VideoInfo || *in.FormatType() == FORMAT_MPEGVideo) ||
        in.FormatLength() < sizeof(VIDEOINFOHEADER))
      continue;
    const auto* ivih = reinterpret_cast<const VIDEOINFOHEADER*>(in.Format());
    DWORD count = 0;
    copy->GetStreamCount(&count);
    // Goes through all streams, because more than one may share the connection name of an input.
    for (DWORD i = 0; i < count; ++i) {
      std::u16string conn;
      WORD number = 0;
      IWMStreamConfig* sc = streamAt(i, &conn, &number);
      if (!sc) continue;
      IWMMediaProps* props = nullptr;
      if (conn == pin->name && SUCCEEDED(sc->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(&props)))) {
        DWORD cb = 0;
        props->GetMediaType(nullptr, &cb);
        std::vector<BYTE> buf(cb);
        auto* wmt = reinterpret_cast<WM_MEDIA_TYPE*>(buf.data());
        if (SUCCEEDED(props->GetMediaType(wmt, &cb)) && wmt->formattype == FORMAT_VideoInfo &&
            wmt->cbFormat >= sizeof(VIDEOINFOHEADER)) {
          auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(wmt->pbFormat);
          bool changed = false;
          // A width or height of 0 leaves the size to the input. From an input of 353 x -288 the
          // stream gets 352 x 288: the width is made even and the height positive, and the source
          // and target rectangles are extended to match.
          if (vih->bmiHeader.biWidth == 0) {
            vih->bmiHeader.biWidth = ivih->bmiHeader.biWidth & ~1;
            vih->rcSource.right = vih->rcSource.left + std::abs(vih->bmiHeader.biWidth);
            vih->rcTarget.right = vih->rcTarget.left + std::abs(vih->bmiHeader.biWidth);
            changed = true;
          }
          if (vih->bmiHeader.biHeight == 0) {
            vih->bmiHeader.biHeight = std::abs(ivih->bmiHeader.biHeight);
            vih->rcSource.bottom = vih->rcSource.top + std::abs(vih->bmiHeader.biHeight);
            vih->rcTarget.bottom = vih->rcTarget.top + std::abs(vih->bmiHeader.biHeight);
            changed = true;
          }
          // The profile takes up the altered stream through ReconfigStream; setting the type on
          // the stream object is not enough.
          if (changed && SUCCEEDED(props->SetMediaType(wmt))) copy->ReconfigStream(sc);
        }
        props->Release();
      }
      sc->Release();
    }
  }
  // Streams of unconnected inputs leave the copy, and their exclusions with them.
  for (auto& pin : inputs_) {
    if (pin->IsConnected()) continue;
    for (DWORD i = 0;;) {
      // Read again on each pass, because removing a stream shortens the list.
      DWORD count = 0;
      copy->GetStreamCount(&count);
      if (i >= count) break;
      std::u16string conn;
      WORD number = 0;
      IWMStreamConfig* sc = streamAt(i, &conn, &number);
      if (sc) sc->Release();
      if (!sc || conn != pin->name) {
        ++i;
        continue;
      }
      DWORD mes = 0;
      copy->GetMutualExclusionCount(&mes);
      // Counted downwards, as removing an exclusion shifts those after it. With three, the order
      // is 2, 1, 0, and removing 2 does not disturb the other two.
      for (DWORD m = mes; m-- > 0;) {
        IWMMutualExclusion* me = nullptr;
        if (FAILED(copy->GetMutualExclusion(m, &me))) continue;
        me->RemoveStream(number);
        WORD left = 0;
        me->GetStreams(nullptr, &left);
        // An exclusion that has lost its last stream means nothing any more and is removed as
        // well.
        if (left == 0) copy->RemoveMutualExclusion(me);
        me->Release();
      }
      copy->RemoveStreamByNumber(number);
      // The indexes have shifted, so the search starts over. It ends because each restart has
      // asked for one stream to be removed.
      i = 0;
    }
  }
  hr = writer_->SetProfile(copy);
  copy->Release();
  if (FAILED(hr)) return hr;
  DWORD n = 0;
  writer_->GetInputCount(&n);
  for (auto& pin : inputs_) {
    // The writer now knows only the inputs left in the copy and numbers them anew, so each pin
    // finds its number by name. A pin without a match keeps -1.
    pin->writerInput = -1;
    for (DWORD i = 0; i < n; ++i) {
      IWMInputMediaProps* props = nullptr;
      if (FAILED(writer_->GetInputProps(i, &props))) continue;
      WORD len2 = 0;
      props->GetConnectionName(nullptr, &len2);
      std::u16string name(len2, u'\0');
      props->GetConnectionName(name.data(), &len2);
      name.resize(len2 ? len2 - 1 : 0);
      props->Release();
      if (name == pin->name) pin->writerInput = int(i);
    }
  }
  for (auto& pin : inputs_) {
    if (!pin->IsConnected()) continue;
    CMediaType mt = pin->CurrentMediaType();
    // The copy is a new profile for the writer, so the connected types have to be set on its
    // inputs again.
    hr = SetInputMediaType(pin->index, &mt);
    if (FAILED(hr)) return hr;
  }
  AttachSeeking();
  return S_OK;
}

HRESULT CASFMuxFilter::ResetWriterInputs() {
  if (!writer_) return S_OK;
  if (raw_) {
    for (auto& pin : inputs_) pin->writerInput = -1;
    return S_OK;
  }
  // Returns the writer from the reduced copy to the whole profile, so that unconnected inputs can
  // be offered types again while stopped.
  if (profile_) writer_->SetProfile(profile_);
  // All numbers are restored before the types are set, because SetInputMediaType addresses the
  // writer through them.
  for (auto& pin : inputs_) pin->writerInput = pin->index;
  for (auto& pin : inputs_) {
    if (!pin->IsConnected()) continue;
    CMediaType mt = pin->CurrentMediaType();
    SetInputMediaType(pin->index, &mt);
  }
  AttachSeeking();
  return S_OK;
}

// -- state changes --

STDMETHODIMP CASFMuxFilter::Pause() {
  CAutoLock l(&filterLock_);
  if (m_State == State_Paused) return S_OK;
  if (m_State == State_Stopped) {
    CAutoLock s(&streamLock_);
    // The writer gets its profile before the base class activates the pins and before a first
    // sample can start the worker.
    HRESULT hr = PrepareWriter();
    if (FAILED(hr)) return hr;
    {
      CAutoLock q(&queueLock_);
      // Clears the previous run's failure and stop mark; either would make WriteSample refuse the
      // first sample.
      result_ = S_OK;
      stopping_ = false;
    }
    IWMWriterAdvanced* adv = nullptr;
    if (writer_ && SUCCEEDED(writer_->QueryInterface(IID_IWMWriterAdvanced, reinterpret_cast<void**>(&adv)))) {
      CAutoLock w(&writerLock_);
      IUnknown* syncClock = nullptr;
      // The source counts as live when the clock lacks the IID_IzrmmBaseSyncClock interface. With
      // no clock, or with one that has it, the writer is told that the source is not live.
      bool live = m_pClock && FAILED(m_pClock->QueryInterface(IID_IzrmmBaseSyncClock, reinterpret_cast<void**>(&syncClock)));
      if (syncClock) syncClock->Release();
      adv->SetLiveSource(live ? TRUE : FALSE);
      adv->Release();
    }
  }
  HRESULT hr = CBaseFilter::Pause();
  // The stream controls follow the state of the filter; without these notices they could not time
  // their start and stop.
  for (auto& p : inputs_) p->NotifyFilterState(State_Paused);
  return hr;
}

STDMETHODIMP CASFMuxFilter::Run(REFERENCE_TIME start) {
  CAutoLock l(&filterLock_);
  HRESULT hr = CBaseFilter::Run(start);
  for (auto& p : inputs_) p->NotifyFilterState(State_Running, start);
  return hr;
}

STDMETHODIMP CASFMuxFilter::Stop() {
  CAutoLock l(&filterLock_);
  if (m_State == State_Stopped) return S_OK;
  {
    CAutoLock q(&queueLock_);
    // A producer waiting in WriteSample holds streamLock_. The mark and the signal below make it
    // return, so that Stop can take that lock further down.
    stopping_ = true;
  }
  roomFreed_.Set();
  if (writingStarted_) {
    writingStarted_ = false;
    // Returns after the worker has written what was queued and closed the writer, so the end of
    // stream follows the last bytes. The pins must still be active for this, hence before the base
    // class's Stop.
    CallWorker(kRequestEnd);
    output_->DeliverEndOfStream();
  }
  HRESULT hr = CBaseFilter::Stop();
  CAutoLock s(&streamLock_);
  // Comes after the last bytes have been delivered. The outcome is ignored, since a failed index
  // does not make the stop fail.
  if (indexMode_) IndexFile();
  for (auto& p : inputs_) p->NotifyFilterState(State_Stopped);
  ResetWriterInputs();
  return hr;
}

// -- streaming --

HRESULT CASFMuxFilter::ReceiveOn(CASFMuxInputPin* pin, IMediaSample* s) {
  // Admits one input at a time, and a producer waiting for room keeps the lock. Other inputs
  // cannot bring samples meanwhile, which is why WriteQueued must write from a full queue without
  // waiting for them.
  CAutoLock st(&streamLock_);
  if (pin->eos) return S_OK;
  HRESULT hr = pin->CBaseInputPin::Receive(s);
  // Covers S_FALSE as well, which the base class returns while the pin is flushing.
  if (hr != S_OK) return hr;
  if (pin->writerInput == 0 && seeking_) seeking_->RegisterMediaTime(s);
  if (pin->CheckStreamState(s) == CBaseStreamControl::STREAM_DISCARDING) {
    pin->discard = true;
    return S_OK;
  }
  BYTE* data = nullptr;
  if (FAILED(s->GetPointer(&data))) return E_POINTER;
  long len = std::min<long>(s->GetActualDataLength(), s->GetSize());
  if (len < 0) len = 0;
  AM_MEDIA_TYPE* attached = nullptr;
  // The pin's type tells whether pictures depend on each other; a type attached to the sample
  // takes precedence over it.
  bool temporal = pin->CurrentMediaType().IsTemporalCompressed();
  if (s->GetMediaType(&attached) == S_OK && attached) {
    temporal = attached->bTemporalCompression != FALSE;
    DeleteMediaType(attached);
  }
  DWORD flags = 0;
  // Where samples do not depend on one another, each one is a clean point, whatever its sync flag
  // says.
  if (!temporal || s->IsSyncPoint() == S_OK) flags |= WM_SF_CLEANPOINT;
  if (pin->discard || s->IsDiscontinuity() == S_OK) flags |= WM_SF_DISCONTINUITY;
  REFERENCE_TIME start = pin->heldStart, stop = pin->heldStart;
  // A sample without times takes the start of the one before it. The two limits below keep starts
  // from going back and durations from being negative: after a held start of 400000, a start of
  // 390000 is raised to 400000, and the held sample gets duration 0.
  if (FAILED(s->GetTime(&start, &stop))) start = stop = pin->heldStart;
  if (start < pin->heldStart) start = pin->heldStart;
  if (stop < start) stop = start;

  if (!writingStarted_) {
    writingStarted_ = true;
    // The worker clears result_ before it replies, so the check below cannot see a failure of an
    // earlier job. BeginWriting may fail after the reply; that shows in a later check.
    CallWorker(kRequestWrite);
  }
  HRESULT result = Result();
  if (SUCCEEDED(result) && pin->heldBuffer) {
    // The new start completes the held sample: held at 400000 and followed by 800000, it is queued
    // with duration 400000.
    result = WriteSample(pin->index, pin->heldStart, start - pin->heldStart, pin->heldFlags, pin->heldBuffer);
    // Gives up the pin's reference only; a queued node has taken its own.
    pin->DropHeld();
    queued_.Set();
  }
  if (FAILED(result)) {
    // The error is reported once for this input, and its later samples are ignored.
    pin->eos = true;
    NotifyEvent(EC_ERRORABORT, result, 0);
    return result;
  }
  // The data is copied because upstream reuses its buffer once Receive returns, whereas this
  // sample waits here and then in the queue.
  CASFMuxFilterBuffer* buf = pool_->Get(DWORD(len));
  if (!buf) return E_OUTOFMEMORY;
  BYTE* dst = nullptr;
  buf->GetBuffer(&dst);
  if (len) std::memcpy(dst, data, size_t(len));
  // The pin takes over the buffer's first reference. Nothing is held at this point, as the former
  // buffer was dropped after it was queued.
  pin->heldBuffer = buf;
  pin->heldStart = start;
  pin->heldStop = stop;
  pin->heldFlags = flags;
  return S_OK;
}

HRESULT CASFMuxFilter::WriteSample(int pin, REFERENCE_TIME time, REFERENCE_TIME duration, DWORD flags, INSSBuffer* b) {
  CASFMuxInputPin* p = inputs_[size_t(pin)].get();
  DWORD len = 0;
  b->GetLength(&len);
  CSampleQueueNode node;
  node.raw = raw_;
  // Raw samples go to a stream number, which starts at 1; others go to a writer input, which
  // starts at 0.
  node.number = raw_ ? pin + 1 : p->writerInput;
  node.time = time;
  node.duration = duration;
  node.flags = flags;
  node.buffer = b;
  for (;;) {
    {
      CAutoLock q(&queueLock_);
      // Checked on each pass, so that a producer woken by Stop or by a failure leaves. A recorded
      // failure takes precedence over the stop.
      if (stopping_ || FAILED(result_)) return FAILED(result_) ? result_ : VFW_E_WRONG_STATE;
      if (p->queue.size() < kQueueSamples && p->queuedBytes + len <= kQueueBytes) {
        // The queue's reference is taken under the lock, together with the insertion; the worker
        // may take and release the node as soon as the lock is free.
        b->AddRef();
        p->queue.push_back(node);
        p->queuedBytes += len;
        break;
      }
    }
    // The queue is full: the writing job takes from it even while other inputs are empty.
    queued_.Set();
    // Waits without the queue lock, which the worker needs in order to make room.
    WaitForSingleObject(roomFreed_, INFINITE);
  }
  return S_OK;
}

HRESULT CASFMuxFilter::EndOfStreamOn(CASFMuxInputPin* pin) {
  CAutoLock st(&streamLock_);
  if (pin->eos) return S_OK;
  if (pin->writerInput == 0 && seeking_) seeking_->EOS();
  HRESULT result = Result();
  if (pin->heldBuffer && SUCCEEDED(result)) {
    // No later start will come, so the sample's own stop gives the duration: 800000 to 1200000 is
    // 400000. A sample that came without times gets 0.
    result = WriteSample(pin->index, pin->heldStart, pin->heldStop - pin->heldStart, pin->heldFlags, pin->heldBuffer);
    pin->DropHeld();
  }
  // Marked ended and then signalled, so that the worker stops waiting for this input and can write
  // what the others have queued.
  pin->eos = true;
  queued_.Set();
  // The job is closed by the last connected input to end; until then the others go on.
  for (auto& p : inputs_)
    if (p->IsConnected() && !p->eos) return S_OK;
  if (writingStarted_) {
    writingStarted_ = false;
    // Comes back after the rest has been written and the writer closed, so Result covers those
    // steps and the end of stream follows the last byte.
    CallWorker(kRequestEnd);
    result = Result();
    if (FAILED(result)) {
      // The end of writing failed (a full disk at the last flush): the run ends in error.
      NotifyEvent(EC_ERRORABORT, result, 0);
      return result;
    }
  } else if (FAILED(result)) {
    return result;
  }
  // Also reached when no sample ever came: no job was begun, and only the end of stream is passed
  // on.
  return output_->DeliverEndOfStream();
}

void CASFMuxFilter::FlushQueues() {
  CAutoLock q(&queueLock_);
  for (auto& p : inputs_) {
    // Gives back the reference that each queued node carries.
    for (CSampleQueueNode& n : p->queue) n.buffer->Release();
    p->queue.clear();
    p->queuedBytes = 0;
  }
  roomFreed_.Set();
}

// Writes queued samples, earliest first, for as long as the order is certain. With audio at 0 and
// 200 and video at 100, it writes 0 and 100 and then stops: video is empty, and its next sample
// may come before 200. A full queue lifts this restraint, as does final.
HRESULT CASFMuxFilter::WriteQueued(bool final) {
  for (;;) {
    CASFMuxInputPin* pick = nullptr;
    CSampleQueueNode node;
    {
      CAutoLock q(&queueLock_);
      bool allHave = true, full = false;
      for (auto& p : inputs_) {
        if (!p->IsConnected()) continue;
        if (p->queue.empty()) {
          // An input that has ended holds nobody back.
          if (!p->eos) allHave = false;
          continue;
        }
        full = full || p->queue.size() >= kQueueSamples || p->queuedBytes >= kQueueBytes / 2;
        // On equal times the earlier input in the list goes first.
        if (!pick || p->queue.front().time < pick->queue.front().time) pick = p.get();
      }
      if (!pick || !(final || allHave || full)) return S_OK;
      // The node leaves the queue under the lock and takes its reference along. The write itself
      // happens outside the lock, so producers can queue during a slow one.
      node = pick->queue.front();
      pick->queue.pop_front();
      DWORD len = 0;
      node.buffer->GetLength(&len);
      pick->queuedBytes -= len;
    }
    roomFreed_.Set();
    HRESULT hr;
    {
      CAutoLock w(&writerLock_);
      // The queued copy goes to the writer as it is (the writer reads it, or keeps a reference).
      INSSBuffer* sample = node.buffer;
      if (node.raw) {
        IWMWriterAdvanced* adv = nullptr;
        hr = writer_->QueryInterface(IID_IWMWriterAdvanced, reinterpret_cast<void**>(&adv));
        if (SUCCEEDED(hr)) {
          hr = adv->WriteStreamSample(WORD(node.number), QWORD(node.time), 0, QWORD(node.duration), node.flags, sample);
          adv->Release();
        }
      } else {
        hr = writer_->WriteSample(DWORD(node.number), QWORD(node.time), node.flags, sample);
      }
    }
    node.buffer->Release();
    if (FAILED(hr)) {
      // The remaining samples are of no use after a failed write; dropping them also wakes a
      // producer waiting for room.
      FlushQueues();
      return hr;
    }
  }
}

// Runs one writing job at a time. The request that interrupts a job is only noticed inside it; it
// is read and answered at the top of the loop, after the job has been closed.
DWORD CASFMuxFilter::ThreadProc() {
  for (;;) {
    DWORD req = GetRequest();
    if (req == kRequestExit) {
      Reply(S_OK);
      return 0;
    }
    if (req == kRequestEnd) {
      Reply(S_OK);
      continue;
    }
    if (req != kRequestWrite) {
      Reply(DWORD(E_NOTIMPL));
      continue;
    }
    {
      CAutoLock q(&queueLock_);
      // Must come before the reply, so that the sample that started the job does not meet an old
      // failure.
      result_ = S_OK;
    }
    // Answered before writing begins, so the producer is not kept for BeginWriting; a failure
    // there reaches it through result_.
    Reply(S_OK);
    HRESULT hr;
    {
      CAutoLock w(&writerLock_);
      bytePos_ = 0;
      hr = writer_->BeginWriting();
    }
    if (FAILED(hr)) {
      RecordFailure(hr);
      continue;
    }
    // The request comes first because the wait reports the lowest signalled index: a pending
    // request wins over queued samples, and the final pass writes those.
    HANDLE events[2] = {GetRequestHandle(), queued_};
    for (;;) {
      DWORD w = WaitForMultipleObjects(2, events, FALSE, INFINITE);
      if (w == WAIT_OBJECT_0) break;  // a new request ends the job
      hr = WriteQueued(false);
      if (FAILED(hr)) {
        RecordFailure(hr);
        break;
      }
    }
    if (SUCCEEDED(Result())) {
      // The final pass drains all queues, including those of inputs that never signalled their
      // end, as happens on Stop.
      hr = WriteQueued(true);
      if (FAILED(hr)) RecordFailure(hr);
    }
    {
      CAutoLock w(&writerLock_);
      // Closed even after a failed write; RecordFailure keeps the earlier cause.
      hr = writer_->Flush();
      if (FAILED(hr)) RecordFailure(hr);
      hr = writer_->EndWriting();
      if (FAILED(hr)) RecordFailure(hr);
    }
  }
}

// -- the writer's bytes --

STDMETHODIMP CASFMuxFilter::OnHeader(INSSBuffer* header) {
  // A header belongs at the start of the output whenever it comes, so the position goes back to 0
  // first.
  bytePos_ = 0;
  return OnDataUnit(header);
}

STDMETHODIMP CASFMuxFilter::IsRealTime(BOOL* p) {
  if (!p) return E_POINTER;
  *p = FALSE;
  return S_OK;
}

STDMETHODIMP CASFMuxFilter::AllocateDataUnit(DWORD n, INSSBuffer** pp) {
  if (!pp) return E_POINTER;
  // The buffer's first reference goes to the caller. One whose block could not be allocated is
  // released at once and reported as lack of memory.
  auto* b = new (std::nothrow) CASFMuxFilterBuffer(n);
  if (b && !b->Valid()) {
    b->Release();
    b = nullptr;
  }
  *pp = b;
  return b ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CASFMuxFilter::OnDataUnit(INSSBuffer* unit) {
  BYTE* p = nullptr;
  DWORD len = 0;
  if (!unit || FAILED(unit->GetBufferAndLength(&p, &len))) return E_POINTER;
  // Splits a unit over as many samples as it needs. At position 5000, with buffers of 16384 bytes,
  // 40000 bytes go out as 5000 to 21384, 21384 to 37768 and 37768 to 45000. An empty unit delivers
  // nothing and succeeds.
  while (len) {
    IMediaSample* s = nullptr;
    HRESULT hr = output_->GetDeliveryBuffer(&s, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* dst = nullptr;
    s->GetPointer(&dst);
    DWORD chunk = std::min<DWORD>(len, DWORD(s->GetSize()));
    std::memcpy(dst, p, chunk);
    s->SetActualDataLength(long(chunk));
    s->SetDiscontinuity(FALSE);
    // The times are byte offsets, not clock times: they tell the receiver where the bytes belong,
    // which lets a header be placed at the start.
    REFERENCE_TIME a = bytePos_, b = bytePos_ + chunk;
    s->SetTime(&a, &b);
    s->SetMediaTime(&a, &b);
    s->SetPreroll(FALSE);
    s->SetSyncPoint(FALSE);
    hr = output_->Deliver(s);
    s->Release();
    if (FAILED(hr)) return hr;
    // Moves on after a successful delivery only; a failure goes back to the writer instead.
    bytePos_ += chunk;
    p += chunk;
    len -= chunk;
  }
  return S_OK;
}

// -- index --

class CIndexCallback : public IWMStatusCallback {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IWMStatusCallback || riid == IID_IUnknown) {
      *ppv = static_cast<IWMStatusCallback*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are fixed because the object lives on the stack of IndexFile and is not deleted
  // through Release.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP OnStatus(WMT_STATUS status, HRESULT hr, WMT_ATTR_DATATYPE, BYTE*, void*) override {
    if (status == WMT_CLOSED) {
      // The result is stored before the event is set, as the waiting thread reads it right after
      // waking.
      result = hr;
      done.Set();
    }
    return S_OK;
  }
  CAMEvent done{TRUE};
  HRESULT result = E_FAIL;
};

HRESULT CASFMuxFilter::IndexFile() {
  // Applies only when the output feeds a filter that names a file; otherwise there is nothing to
  // index and S_FALSE is returned. GetConnected adds no reference, while the filter in PIN_INFO
  // carries one that must be released.
  IPin* peer = output_->GetConnected();
  if (!peer) return S_FALSE;
  PIN_INFO info{};
  if (FAILED(peer->QueryPinInfo(&info)) || !info.pFilter) return S_FALSE;
  IFileSinkFilter* sink = nullptr;
  HRESULT hr = info.pFilter->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink));
  info.pFilter->Release();
  if (FAILED(hr)) return S_FALSE;
  LPOLESTR name = nullptr;
  hr = sink->GetCurFile(&name, nullptr);
  sink->Release();
  if (FAILED(hr) || !name) return S_FALSE;
  CIndexCallback cb;
  IWMIndexer* indexer = nullptr;
  hr = WMCreateIndexer(&indexer);
  // Indexing goes on after this call returns; the callback reports when the indexer has closed.
  if (SUCCEEDED(hr)) hr = indexer->StartIndexing(reinterpret_cast<const WCHAR*>(name), &cb, nullptr);
  if (SUCCEEDED(hr)) {
    // Not forever: an indexer that does not answer leaves the file as written.
    hr = WaitForSingleObject(cb.done, kIndexTimeout) == WAIT_OBJECT_0 ? cb.result : HRESULT_FROM_WIN32(ERROR_TIMEOUT);
  }
  if (indexer) indexer->Release();
  CoTaskMemFree(name);
  return hr;
}

// The variant that stores compressed samples: two pins, "Audio" and "Video", and a profile built
// from their media types at each run.
class CRawASFMuxFilter : public CASFMuxFilter {
 public:
  CRawASFMuxFilter(LPUNKNOWN outer, HRESULT* phr) : CASFMuxFilter(outer, phr, true) {}
};

}  // namespace

namespace {

CUnknown* StartWorker(CASFMuxFilter* filter, HRESULT* phr) {
  // The object is returned even on failure, with *phr telling the caller; a null filter is passed
  // through untouched.
  if (filter && SUCCEEDED(*phr) && !filter->Create()) *phr = E_FAIL;
  // Answered once the worker runs its loop: the object is not left (or destroyed) while the new
  // thread still reads it to find its thread procedure.
  if (filter && SUCCEEDED(*phr)) filter->CallWorker(kRequestEnd);
  return filter;
}

}  // namespace

CUnknown* WINAPI CreateASFMuxFilter(LPUNKNOWN pUnk, HRESULT* phr) {
  return StartWorker(new (std::nothrow) CASFMuxFilter(pUnk, phr, false), phr);
}

CUnknown* WINAPI CreateRawASFMuxFilter(LPUNKNOWN pUnk, HRESULT* phr) {
  return StartWorker(new (std::nothrow) CRawASFMuxFilter(pUnk, phr), phr);
}
