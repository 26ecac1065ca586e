// The tuner models: an analog TV tuner, a digital (ATSC) receiver that broadcasts transport
// stream files, and the tuning model the receiver is driven through (the system tuning spaces,
// ATSC tuning spaces, channel tune requests and locators).
#include <dshow.h>
#include <ksmedia.h>
#include <streams.h>
#include <streams/source.h>
#include <tuner.h>
#include <zr_virtualcapture.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dshow_server.h"
#include "live_source.h"

namespace zrff {
namespace {

// A counted interface pointer.
template <class T>
class Ref {
 public:
  Ref() = default;
  // Takes a reference of its own, so the caller keeps the one it had.
  Ref(T* p) : p_(p) {  // NOLINT: converts like a raw pointer
    if (p_) p_->AddRef();
  }
  Ref(const Ref& o) : Ref(o.p_) {}
  Ref& operator=(T* p) {
    // Adding before releasing matters when p is the pointer already held: released first, the
    // object could be destroyed before it is taken again.
    if (p) p->AddRef();
    if (p_) p_->Release();
    p_ = p;
    return *this;
  }
  Ref& operator=(const Ref& o) { return *this = o.p_; }
  ~Ref() {
    if (p_) p_->Release();
  }
  // Converts without adding a reference. Methods that hand the pointer to a caller therefore call
  // AddRef themselves.
  operator T*() const { return p_; }
  T* operator->() const { return p_; }
  // For out parameters: the callee writes a pointer whose reference this object then owns. Nothing
  // held before is released, so use it on an empty Ref only, as the callers here do.
  T** operator&() { return &p_; }

 private:
  T* p_ = nullptr;
};

// ---- tuning model ----

class Locator final : public CUnknown, public IATSCLocator {
 public:
  // A new CUnknown starts with a count of zero. Whoever creates one directly must query it for an
  // interface to get the first reference, as Clone does.
  Locator() : CUnknown(NAME("ATSC locator"), nullptr) {}
  // The outer object is ignored, so a locator is not aggregated.
  static CUnknown* CALLBACK Create(LPUNKNOWN, HRESULT* phr) {
    auto* l = new (std::nothrow) Locator();
    if (!l && phr) *phr = E_OUTOFMEMORY;
    return l;
  }
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // IATSCLocator derives from ILocator, so one pointer serves both ids.
    if (IsEqualIID(riid, IID_ILocator) || IsEqualIID(riid, IID_IATSCLocator))
      return GetInterface(static_cast<IATSCLocator*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP get_CarrierFrequency(LONG* v) override { return Get(frequency_, v); }
  STDMETHODIMP put_CarrierFrequency(LONG v) override { return Put(&frequency_, v); }
  STDMETHODIMP get_Modulation(ModulationType* v) override {
    if (!v) return E_POINTER;
    CAutoLock lock(&lock_);
    *v = modulation_;
    return S_OK;
  }
  STDMETHODIMP put_Modulation(ModulationType v) override {
    CAutoLock lock(&lock_);
    modulation_ = v;
    return S_OK;
  }
  STDMETHODIMP Clone(ILocator** out) override {
    if (!out) return E_POINTER;
    auto* l = new (std::nothrow) Locator();
    if (!l) return E_OUTOFMEMORY;
    {
      CAutoLock lock(&lock_);
      // Only the source needs the lock, because no one else can reach the new locator yet. A field
      // added to this class must be copied here too.
      l->frequency_ = frequency_, l->modulation_ = modulation_, l->physical_ = physical_, l->tsid_ = tsid_;
    }
    // Raises the count of the new object from zero to one, and that reference goes to the caller.
    return l->NonDelegatingQueryInterface(IID_ILocator, reinterpret_cast<void**>(out));
  }
  STDMETHODIMP get_PhysicalChannel(LONG* v) override { return Get(physical_, v); }
  STDMETHODIMP put_PhysicalChannel(LONG v) override { return Put(&physical_, v); }
  STDMETHODIMP get_TSID(LONG* v) override { return Get(tsid_, v); }
  STDMETHODIMP put_TSID(LONG v) override { return Put(&tsid_, v); }

 private:
  HRESULT Get(LONG value, LONG* out) {
    if (!out) return E_POINTER;
    CAutoLock lock(&lock_);
    *out = value;
    return S_OK;
  }
  HRESULT Put(LONG* field, LONG value) {
    CAutoLock lock(&lock_);
    *field = value;
    return S_OK;
  }
  CCritSec lock_;
  // A value of -1 means not set. The receiver looks up the physical channel as it stands, so a
  // locator left at -1 normally finds no file and tunes to silence.
  LONG frequency_ = -1, physical_ = -1, tsid_ = -1;
  ModulationType modulation_ = BDA_MOD_NOT_SET;
};

// Carries a tuning choice from the application to the receiver. VirtualDigitalTuner reads only the
// locator's physical channel from it; the channel and minor channel are stored and given back
// without affecting what is played.
class TuneRequest final : public CUnknown, public IATSCChannelTuneRequest {
 public:
  explicit TuneRequest(ITuningSpace* space) : CUnknown(NAME("ATSC tune request"), nullptr), space_(space) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_ITuneRequest) || IsEqualIID(riid, IID_IChannelTuneRequest) ||
        IsEqualIID(riid, IID_IATSCChannelTuneRequest))
      return GetInterface(static_cast<IATSCChannelTuneRequest*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP get_TuningSpace(ITuningSpace** out) override {
    if (!out) return E_POINTER;
    *out = space_;
    // The assignment from Ref added no reference, so the caller's is added here. A request without
    // a space still succeeds, with a null result.
    if (*out) (*out)->AddRef();
    return S_OK;
  }
  // The copy shares the tuning space but gets its own locator, so changing the physical channel on
  // one request's locator leaves the other request alone.
  STDMETHODIMP Clone(ITuneRequest** out) override {
    if (!out) return E_POINTER;
    auto* r = new (std::nothrow) TuneRequest(space_);
    if (!r) return E_OUTOFMEMORY;
    r->channel_ = channel_, r->minor_ = minor_;
    // The new request's locator_ is still empty, so its address can take the cloned pointer
    // together with its reference.
    if (locator_) locator_->Clone(&r->locator_);
    return r->NonDelegatingQueryInterface(IID_ITuneRequest, reinterpret_cast<void**>(out));
  }
  STDMETHODIMP get_Locator(ILocator** out) override {
    if (!out) return E_POINTER;
    *out = locator_;
    if (*out) (*out)->AddRef();
    return S_OK;
  }
  STDMETHODIMP put_Locator(ILocator* locator) override {
    // Keeps the caller's object and not a copy, so later changes to that locator show through the
    // request. Null removes the locator.
    locator_ = locator;
    return S_OK;
  }
  STDMETHODIMP get_Channel(LONG* v) override {
    if (!v) return E_POINTER;
    *v = channel_;
    return S_OK;
  }
  STDMETHODIMP put_Channel(LONG v) override {
    channel_ = v;
    return S_OK;
  }
  STDMETHODIMP get_MinorChannel(LONG* v) override {
    if (!v) return E_POINTER;
    *v = minor_;
    return S_OK;
  }
  STDMETHODIMP put_MinorChannel(LONG v) override {
    minor_ = v;
    return S_OK;
  }

 private:
  Ref<ITuningSpace> space_;
  Ref<ILocator> locator_;
  LONG channel_ = -1, minor_ = -1;
};

// One class models both kinds of system tuning space. The flag atsc_ decides whether
// IATSCTuningSpace can be queried; the other spaces offer just the general interface, although the
// object has the ATSC methods in either case.
class TuningSpace final : public CUnknown, public IATSCTuningSpace {
 public:
  // The name is kept as a pointer and must outlive the space; the names in kSpaceNames last for
  // the whole process.
  TuningSpace(const char16_t* name, bool atsc) : CUnknown(NAME("Tuning space"), nullptr), name_(name), atsc_(atsc) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_ITuningSpace) || (atsc_ && IsEqualIID(riid, IID_IATSCTuningSpace)))
      return GetInterface(static_cast<IATSCTuningSpace*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  // Allocates a new string at each call, which the caller frees with SysFreeString.
  STDMETHODIMP get_UniqueName(BSTR* out) override {
    if (!out) return E_POINTER;
    *out = SysAllocString(name_);
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  STDMETHODIMP get_FriendlyName(BSTR* out) override { return get_UniqueName(out); }
  STDMETHODIMP CreateTuneRequest(ITuneRequest** out) override {
    if (!out) return E_POINTER;
    // The request holds a reference to this space, and so keeps it alive. It starts without a
    // locator: the space's default locator is not filled in, so the application has to put one
    // before tuning.
    auto* r = new (std::nothrow) TuneRequest(this);
    if (!r) return E_OUTOFMEMORY;
    return r->NonDelegatingQueryInterface(IID_ITuneRequest, reinterpret_cast<void**>(out));
  }
  STDMETHODIMP get_DefaultLocator(ILocator** out) override {
    if (!out) return E_POINTER;
    CAutoLock lock(&lock_);
    *out = locator_;
    // A space without a default locator returns S_OK and null, so callers must check the pointer
    // as well as the result.
    if (*out) (*out)->AddRef();
    return S_OK;
  }
  STDMETHODIMP put_DefaultLocator(ILocator* locator) override {
    CAutoLock lock(&lock_);
    locator_ = locator;
    return S_OK;
  }
  STDMETHODIMP Clone(ITuningSpace** out) override {
    if (!out) return E_POINTER;
    auto* s = new (std::nothrow) TuningSpace(name_, atsc_);
    if (!s) return E_OUTOFMEMORY;
    // The clone shares the default locator object, unlike TuneRequest::Clone, which copies its
    // locator.
    s->locator_ = locator_;
    return s->NonDelegatingQueryInterface(IID_ITuningSpace, reinterpret_cast<void**>(out));
  }
  // These four limits are for callers to read. Neither Locator::put_PhysicalChannel nor the
  // receiver checks a channel against them.
  STDMETHODIMP get_MinMinorChannel(LONG* v) override { return Value(0, v); }
  STDMETHODIMP get_MaxMinorChannel(LONG* v) override { return Value(999, v); }
  STDMETHODIMP get_MinPhysicalChannel(LONG* v) override { return Value(2, v); }
  STDMETHODIMP get_MaxPhysicalChannel(LONG* v) override { return Value(158, v); }

 private:
  static HRESULT Value(LONG value, LONG* out) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
  }
  const char16_t* name_;
  bool atsc_;
  CCritSec lock_;
  Ref<ILocator> locator_;
};

// The order is part of the behaviour: a space's id is its place here plus one, and SystemSpaces
// makes the entries at index 1 and 2 ATSC spaces. A changed list needs the loop count of 12 and
// those two indexes changed with it.
const char16_t* const kSpaceNames[] = {u"Local_Analog_Antenna",
                                       u"Local_ATSC_Digital_Antenna",
                                       u"Local_ATSC_Digital_Cable",
                                       u"Analog_Auxiliary_Input_NO1",
                                       u"Local_Analog_Cable",
                                       u"Local_Digital_Cable",
                                       u"Default_Digital_DVB_S_Tuning_Space",
                                       u"Local_DVB_T_Digital_Antenna",
                                       u"Local_Analog_FM_Radio",
                                       u"Default_Digital_ISDB_S_Tuning_Space",
                                       u"Local_ISDB_T_Digital_Antenna",
                                       u"Freestyle_Generic_Tuning_Space_For_STB"};

// The process's system tuning spaces (made on first use, kept for the process).
std::vector<Ref<ITuningSpace>>& SystemSpaces() {
  // The language runs this initialiser once, even when several threads arrive together. The vector
  // is never deleted, so the spaces are not torn down while the process exits.
  static auto* spaces = [] {
    auto* v = new std::vector<Ref<ITuningSpace>>();
    for (int i = 0; i < 12; ++i) {
      auto* s = new TuningSpace(kSpaceNames[i], i == 1 || i == 2);
      Ref<ITuningSpace> p;
      // Takes the first reference into p. The vector then adds its own and p drops its one at the
      // end of the pass, leaving a count of one.
      s->NonDelegatingQueryInterface(IID_ITuningSpace, reinterpret_cast<void**>(&p));
      v->push_back(p);
    }
    return v;
  }();
  return *spaces;
}

// Copies the name out and frees the string it came in, so callers have nothing to release. A null
// space or a failing call gives an empty result and not an error.
std::u16string UniqueName(ITuningSpace* space) {
  BSTR name = nullptr;
  if (!space || FAILED(space->get_UniqueName(&name)) || !name) return {};
  std::u16string s(name, SysStringLen(name));
  SysFreeString(name);
  return s;
}

// A view without state of its own: its instances hand out the same objects from SystemSpaces, so a
// default locator put on a space through one instance is seen through the others.
class SystemTuningSpaces final : public CUnknown, public ITuningSpaceContainer {
 public:
  SystemTuningSpaces() : CUnknown(NAME("System tuning spaces"), nullptr) {}
  static CUnknown* CALLBACK Create(LPUNKNOWN, HRESULT* phr) {
    auto* c = new (std::nothrow) SystemTuningSpaces();
    if (!c && phr) *phr = E_OUTOFMEMORY;
    return c;
  }
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_ITuningSpaceContainer))
      return GetInterface(static_cast<ITuningSpaceContainer*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP get_Count(LONG* count) override {
    if (!count) return E_POINTER;
    *count = LONG(SystemSpaces().size());
    return S_OK;
  }
  STDMETHODIMP get_Item(VARIANT index, ITuningSpace** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    auto& spaces = SystemSpaces();
    // An index is either a VT_I4 id counted from 1 or a VT_BSTR unique name; other variant types
    // are refused. Id 2 and the name Local_ATSC_Digital_Antenna give the same space.
    if (index.vt == VT_I4) {
      if (index.lVal < 1 || index.lVal > LONG(spaces.size())) return E_INVALIDARG;
      *out = spaces[size_t(index.lVal - 1)];
    } else if (index.vt == VT_BSTR && index.bstrVal) {
      std::u16string name(index.bstrVal, SysStringLen(index.bstrVal));
      // The listed names are all different, so at most one space matches even though the loop runs
      // to the end.
      for (auto& s : spaces)
        if (UniqueName(s) == name) *out = s;
      if (!*out) return E_INVALIDARG;
    } else {
      return E_INVALIDARG;
    }
    (*out)->AddRef();
    return S_OK;
  }
  // Compares names and not pointers, so a clone of a system space is found under the id of its
  // original. The id can be passed back to get_Item.
  STDMETHODIMP FindID(ITuningSpace* space, LONG* id) override {
    if (!space || !id) return E_POINTER;
    std::u16string name = UniqueName(space);
    auto& spaces = SystemSpaces();
    for (size_t i = 0; i < spaces.size(); ++i)
      if (UniqueName(spaces[i]) == name) {
        *id = LONG(i + 1);
        return S_OK;
      }
    return E_FAIL;
  }
};

// ---- analog tuner ----

class VirtualTVTuner final : public CBaseFilter, public IAMTVTuner, public IZrVirtualTuner {
 public:
  static CUnknown* CALLBACK Create(LPUNKNOWN outer, HRESULT* phr) {
    auto* t = new (std::nothrow) VirtualTVTuner(outer);
    if (!t && phr) *phr = E_OUTOFMEMORY;
    return t;
  }
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // IAMTVTuner derives from IAMTuner, so one pointer serves both ids.
    if (IsEqualIID(riid, IID_IAMTuner) || IsEqualIID(riid, IID_IAMTVTuner))
      return GetInterface(static_cast<IAMTVTuner*>(this), ppv);
    if (IsEqualIID(riid, IID_IZrVirtualTuner)) return GetInterface(static_cast<IZrVirtualTuner*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  // The analog tuner models control only and delivers no picture or sound.
  int GetPinCount() override { return 0; }
  CBasePin* GetPin(int) override { return nullptr; }

  STDMETHODIMP SetSignal(LONG channel, BOOL present) override {
    CAutoLock lock(&lock_);
    // Signals are remembered by channel number, so they can be set up before or after tuning. The
    // number is not checked against the tuner's range.
    signal_[channel] = present != FALSE;
    return S_OK;
  }
  // This and the next two settings concern transport stream files, which VirtualDigitalTuner
  // plays.
  STDMETHODIMP SetChannelFile(LONG, LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP SetSamplePackets(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP SetPlayCount(LONG) override { return E_NOTIMPL; }

  STDMETHODIMP put_Channel(LONG channel, LONG video, LONG audio) override {
    // A refused channel leaves the previous tuning in place. The video and audio subchannels are
    // stored unchecked.
    if (channel < kMin || channel > kMax) return E_INVALIDARG;
    CAutoLock lock(&lock_);
    channel_ = channel, video_ = video, audio_ = audio;
    return S_OK;
  }
  STDMETHODIMP get_Channel(LONG* channel, LONG* video, LONG* audio) override {
    if (!channel || !video || !audio) return E_POINTER;
    CAutoLock lock(&lock_);
    *channel = channel_, *video = video_, *audio = audio_;
    return S_OK;
  }
  STDMETHODIMP ChannelMinMax(LONG* min, LONG* max) override {
    if (!min || !max) return E_POINTER;
    *min = kMin, *max = kMax;
    return S_OK;
  }
  // The country code and the tuning space number are remembered only; the channel range and the
  // frequencies stay those of the US broadcast table.
  STDMETHODIMP put_CountryCode(LONG v) override { return Put(&country_, v); }
  STDMETHODIMP get_CountryCode(LONG* v) override { return Get(country_, v); }
  STDMETHODIMP put_TuningSpace(LONG v) override { return Put(&space_, v); }
  STDMETHODIMP get_TuningSpace(LONG* v) override { return Get(space_, v); }
  STDMETHODIMP Logon(HANDLE) override { return S_OK; }
  STDMETHODIMP Logout() override { return S_OK; }
  STDMETHODIMP SignalPresent(LONG* strength) override {
    if (!strength) return E_POINTER;
    CAutoLock lock(&lock_);
    // Looks up the channel tuned at this moment. A channel without an entry counts as having no
    // signal, and find, unlike operator[], does not add one.
    auto it = signal_.find(channel_);
    *strength = it != signal_.end() && it->second ? AMTUNER_SIGNALPRESENT : AMTUNER_NOSIGNAL;
    return S_OK;
  }
  STDMETHODIMP put_Mode(AMTunerModeType mode) override {
    if (mode != AMTUNER_MODE_TV) return E_INVALIDARG;
    return S_OK;
  }
  STDMETHODIMP get_Mode(AMTunerModeType* mode) override {
    if (!mode) return E_POINTER;
    *mode = AMTUNER_MODE_TV;
    return S_OK;
  }
  STDMETHODIMP GetAvailableModes(LONG* modes) override { return Value(AMTUNER_MODE_TV, modes); }
  STDMETHODIMP RegisterNotificationCallBack(IAMTunerNotification*, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP UnRegisterNotificationCallBack(IAMTunerNotification*) override { return E_NOTIMPL; }
  STDMETHODIMP get_AvailableTVFormats(LONG* v) override { return Value(0x1 /* NTSC_M */, v); }
  STDMETHODIMP get_TVFormat(LONG* v) override { return Value(0x1, v); }
  STDMETHODIMP AutoTune(LONG, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP StoreAutoTune() override { return S_OK; }
  STDMETHODIMP get_NumInputConnections(LONG* v) override { return Value(1, v); }
  STDMETHODIMP put_InputType(LONG index, TunerInputType type) override {
    // There is a single input, so index 0 is the only one accepted, here and in the other input
    // methods.
    if (index != 0) return E_INVALIDARG;
    CAutoLock lock(&lock_);
    input_ = type;
    return S_OK;
  }
  STDMETHODIMP get_InputType(LONG index, TunerInputType* type) override {
    if (!type) return E_POINTER;
    if (index != 0) return E_INVALIDARG;
    CAutoLock lock(&lock_);
    *type = input_;
    return S_OK;
  }
  STDMETHODIMP put_ConnectInput(LONG index) override { return index == 0 ? S_OK : E_INVALIDARG; }
  STDMETHODIMP get_ConnectInput(LONG* v) override { return Value(0, v); }
  // US broadcast channels: 2..6 from 55.25 MHz, 7..13 from 175.25 MHz, 14.. from 471.25 MHz.
  STDMETHODIMP get_VideoFrequency(LONG* v) override {
    if (!v) return E_POINTER;
    CAutoLock lock(&lock_);
    // Channels 5 and 6 have a branch of their own because the spacing breaks after 4: channel 4 is
    // at 67.25 MHz and 5 at 77.25 MHz, not 73.25. No lower check is needed, as put_Channel keeps
    // the channel within 2 to 69. The highest result, 801.25 MHz for channel 69, fits a LONG.
    LONG c = channel_;
    *v = c <= 4    ? 55250000 + (c - 2) * 6000000
         : c <= 6  ? 77250000 + (c - 5) * 6000000
         : c <= 13 ? 175250000 + (c - 7) * 6000000
                   : 471250000 + (c - 14) * 6000000;
    return S_OK;
  }
  STDMETHODIMP get_AudioFrequency(LONG* v) override {
    HRESULT hr = get_VideoFrequency(v);
    // The sound carrier lies 4.5 MHz above the picture carrier: 59.75 MHz for channel 2. The null
    // check and the lock are those of get_VideoFrequency.
    if (SUCCEEDED(hr)) *v += 4500000;
    return hr;
  }

 private:
  static constexpr LONG kMin = 2, kMax = 69;
  explicit VirtualTVTuner(LPUNKNOWN outer)
      : CBaseFilter(NAME("Virtual TV tuner"), outer, &lock_, CLSID_ZrVirtualTVTuner) {}
  static HRESULT Value(LONG value, LONG* out) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
  }
  HRESULT Get(LONG value, LONG* out) {
    if (!out) return E_POINTER;
    CAutoLock lock(&lock_);
    *out = value;
    return S_OK;
  }
  HRESULT Put(LONG* field, LONG value) {
    CAutoLock lock(&lock_);
    *field = value;
    return S_OK;
  }
  CCritSec lock_;
  LONG channel_ = 2, video_ = -1, audio_ = -1, country_ = 1, space_ = 0;
  TunerInputType input_ = TunerInputCable;
  std::map<LONG, bool> signal_;
};

// ---- digital receiver ----

class VirtualDigitalTuner;

// The receiver's buffers: up to 4096 packets each.
constexpr LONG kMaxSampleBytes = 4096 * 188;

// The receiver's output pin. Its streaming thread calls FillBuffer, which asks the tuner for the
// current broadcast, copies packets from it in a loop and times them by the broadcast's byte rate.
// The counters below belong to that thread and need no lock; what other threads change lives in
// the tuner and is fetched through Now.
class TransportStream final : public LiveStream {
 public:
  TransportStream(HRESULT* phr, VirtualDigitalTuner* tuner);

 protected:
  using CSourceStream::GetMediaType;
  // The using line above keeps the base class's overload with a position visible, which this
  // override would otherwise hide.
  HRESULT GetMediaType(CMediaType* pmt) override {
    pmt->InitMediaType();
    pmt->SetType(&MEDIATYPE_Stream);
    pmt->SetSubtype(&KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT);
    pmt->SetFormatType(&GUID_NULL);
    pmt->SetTemporalCompression(FALSE);
    // This is the largest sample, 770048 bytes. FillBuffer sets the actual length, which is
    // usually smaller.
    pmt->SetSampleSize(kMaxSampleBytes);
    return S_OK;
  }
  // Compares the major type and subtype only; sample size and format are not looked at.
  HRESULT CheckMediaType(const CMediaType* mt) override {
    return IsEqualGUID(*mt->Type(), MEDIATYPE_Stream) &&
                   IsEqualGUID(*mt->Subtype(), KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT)
               ? S_OK
               : E_INVALIDARG;
  }
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) override;
  HRESULT FillBuffer(IMediaSample* sample) override;
  HRESULT OnThreadStartPlay() override {
    // Times start again from zero when the thread starts. The place in the file and the finished
    // plays are kept, so a restart without a new tune goes on where the stream stopped.
    sent_ = 0;
    return S_OK;
  }

 private:
  VirtualDigitalTuner* tuner_;
  LONGLONG sent_ = 0;  // bytes since the run began
  // The tuner counts from 0, so -1 makes the first FillBuffer set its position as after a tune.
  LONGLONG tuned_ = -1;
  LONGLONG position_ = 0;
  LONG playsDone_ = 0;
};

// The file of a channel, read whole when the channel is tuned, and its bytes per second (from
// its first and last program clock reference).
struct Broadcast {
  // Holds whole 188-byte packets. Empty means no signal: get_SignalStrength reports 0 and the
  // stream waits.
  std::vector<BYTE> bytes;
  // Used as it stands when the file does not give two clock values that increase.
  double bytesPerSecond = 1000000;
};

bool ReadPcr(const BYTE* p, double* seconds) {
  // A clock is present if the packet has the sync byte, an adaptation field of at least 7 bytes
  // (the flags and six clock bytes) and the clock flag set. The test order does not matter, but p
  // must point to at least 11 readable bytes.
  if (p[0] != 0x47 || !(p[3] & 0x20) || p[4] < 7 || !(p[5] & 0x10)) return false;
  // Puts together the 33-bit base, which counts at 90 kHz; the finer extension is ignored. Bytes
  // 00 00 AF C8 00 give 89600 + 400 = 90000, which is one second.
  uint64_t base =
      (uint64_t(p[6]) << 25) | (uint64_t(p[7]) << 17) | (uint64_t(p[8]) << 9) | (uint64_t(p[9]) << 1) | (p[10] >> 7);
  *seconds = double(base) / 90000.0;
  return true;
}

Broadcast LoadBroadcast(const std::u16string& path) {
  Broadcast b;
  std::string narrow(path.begin(), path.end());
  FILE* f = std::fopen(narrow.c_str(), "rb");
  // A file that cannot be opened becomes a channel without signal, and tuning to it still
  // succeeds.
  if (!f) return b;
  BYTE buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) b.bytes.insert(b.bytes.end(), buf, buf + n);
  std::fclose(f);
  // Drops an incomplete packet at the end, so that when the file repeats, its first packet follows
  // directly on a packet boundary.
  b.bytes.resize(b.bytes.size() / 188 * 188);
  double first = -1, last = -1, t;
  for (size_t i = 0; i + 188 <= b.bytes.size(); i += 188)
    if (ReadPcr(&b.bytes[i], &t)) {
      if (first < 0) first = t;
      last = t;
    }
  // A file of 1880000 bytes whose clocks run from 10 to 12 seconds plays at 940000 bytes per
  // second. With a single clock, or one that wrapped to a lower value, the condition fails and the
  // default rate stays, which also avoids a division by zero.
  if (last > first && first >= 0) b.bytesPerSecond = double(b.bytes.size()) / (last - first);
  return b;
}

// SetChannelFile maps physical channels to files, and put_TuneRequest loads the file of the
// requested channel and raises the tune count. The pin's thread fetches both through Now and
// restarts when the count has changed. The event switched_ tells the tuning thread that the pin
// has seen the change; tuneLock_ guards what the two threads share.
class VirtualDigitalTuner final : public LiveSource, public IScanningTuner, public IZrVirtualTuner {
 public:
  static CUnknown* CALLBACK Create(LPUNKNOWN outer, HRESULT* phr) {
    auto* t = new (std::nothrow) VirtualDigitalTuner(outer, phr);
    if (!t) {
      if (phr) *phr = E_OUTOFMEMORY;
      return nullptr;
    }
    new (std::nothrow) TransportStream(phr, t);  // the pin adds itself to the filter
    // The pointer to the pin is not kept, so the pin count is how a failed allocation is noticed.
    // An error the constructors already reported is left as it is.
    if (t->GetPinCount() != 1 && phr && SUCCEEDED(*phr)) *phr = E_OUTOFMEMORY;
    return t;
  }
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_ITuner) || IsEqualIID(riid, IID_IScanningTuner))
      return GetInterface(static_cast<IScanningTuner*>(this), ppv);
    if (IsEqualIID(riid, IID_IZrVirtualTuner)) return GetInterface(static_cast<IZrVirtualTuner*>(this), ppv);
    return LiveSource::NonDelegatingQueryInterface(riid, ppv);
  }

  // IZrVirtualTuner
  STDMETHODIMP SetSignal(LONG, BOOL) override { return E_NOTIMPL; }
  // Takes effect at the next tune, because the file is read there; a channel already playing goes
  // on with the bytes it has. A null or empty path removes the entry.
  STDMETHODIMP SetChannelFile(LONG physical, LPCWSTR path) override {
    CAutoLock lock(&tuneLock_);
    if (path && *path)
      files_[physical] = path;
    else
      files_.erase(physical);
    return S_OK;
  }
  STDMETHODIMP SetSamplePackets(LONG packets) override {
    // The upper limit matches kMaxSampleBytes, the buffer size that DecideBufferSize asks for. A
    // new value applies from the next sample on.
    if (packets < 1 || packets > 4096) return E_INVALIDARG;
    CAutoLock lock(&tuneLock_);
    samplePackets_ = packets;
    return S_OK;
  }
  STDMETHODIMP SetPlayCount(LONG count) override {
    // Zero means that the file repeats without end.
    if (count < 0) return E_INVALIDARG;
    CAutoLock lock(&tuneLock_);
    playCount_ = count;
    return S_OK;
  }

  // ITuner
  STDMETHODIMP get_TuningSpace(ITuningSpace** out) override {
    if (!out) return E_POINTER;
    CAutoLock lock(&tuneLock_);
    *out = space_;
    // No space set yet is S_FALSE with a null pointer, while a missing tune request below is
    // E_FAIL.
    if (!*out) return S_FALSE;
    (*out)->AddRef();
    return S_OK;
  }
  STDMETHODIMP put_TuningSpace(ITuningSpace* space) override {
    CAutoLock lock(&tuneLock_);
    // Only remembered: what is received depends on the tune request alone.
    space_ = space;
    return S_OK;
  }
  STDMETHODIMP get_TuneRequest(ITuneRequest** out) override {
    if (!out) return E_POINTER;
    CAutoLock lock(&tuneLock_);
    *out = request_;
    if (!*out) return E_FAIL;
    (*out)->AddRef();
    return S_OK;
  }
  // Tunes the request's physical channel: the stream goes on with that channel's file.
  STDMETHODIMP put_TuneRequest(ITuneRequest* request) override {
    if (!request) return E_POINTER;
    // Stays -1 when the request has no locator or one without the ATSC interface, and the lookup
    // below then normally finds no file.
    LONG physical = -1;
    Ref<ILocator> locator;
    request->get_Locator(&locator);
    Ref<IATSCLocator> atsc;
    if (locator && SUCCEEDED(locator->QueryInterface(IID_IATSCLocator, reinterpret_cast<void**>(&atsc))))
      atsc->get_PhysicalChannel(&physical);
    {
      CAutoLock lock(&tuneLock_);
      request_ = request;
      auto it = files_.find(physical);
      // The file is read with the lock held, so the pin waits in Now until the new broadcast is
      // complete. The old one stays alive while FillBuffer still holds its shared pointer. An
      // unknown channel gets an empty broadcast, which ends the signal of the previous one.
      broadcast_ = std::make_shared<Broadcast>(it != files_.end() ? LoadBroadcast(it->second) : Broadcast{});
      ++tuned_;
      // Reset under the same lock as the count. Now sets the event under that lock too, so once
      // this block is left, a set event means that the pin has fetched the new count.
      ResetEvent(switched_);
    }
    // Like a receiver that returns once it has locked: while the stream runs, what comes after
    // this call is the new channel's.
    FILTER_STATE state = State_Stopped;
    GetState(0, &state);
    // The wait must come after the lock is released, since Now needs that lock to set the event. A
    // stopped filter has no thread to answer and is not waited for. The limit of two seconds
    // covers a thread that is not asking for data, for example while paused; the call succeeds
    // then as well.
    if (state != State_Stopped) WaitForSingleObject(switched_, 2000);
    return S_OK;
  }
  STDMETHODIMP Validate(ITuneRequest* request) override { return request ? S_OK : E_POINTER; }
  STDMETHODIMP get_SignalStrength(LONG* strength) override {
    if (!strength) return E_POINTER;
    CAutoLock lock(&tuneLock_);
    *strength = broadcast_ && !broadcast_->bytes.empty() ? 100 : 0;
    return S_OK;
  }
  STDMETHODIMP SeekUp() override { return E_NOTIMPL; }
  STDMETHODIMP SeekDown() override { return E_NOTIMPL; }
  STDMETHODIMP ScanUp(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP ScanDown(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP AutoProgram() override { return E_NOTIMPL; }

  // What the stream plays now: the broadcast, the tune count (changes with every tune), the
  // sample size in packets and the play count; the stream has taken up the latest tune.
  std::shared_ptr<Broadcast> Now(LONGLONG* tuned, LONG* packets, LONG* plays) {
    CAutoLock lock(&tuneLock_);
    *tuned = tuned_, *packets = samplePackets_, *plays = playCount_;
    // Set at every call, which does no harm: the event stays set until the next tune resets it.
    SetEvent(switched_);
    // The caller shares ownership, so a tune during its copying cannot free the bytes.
    return broadcast_;
  }
  ~VirtualDigitalTuner() override { CloseHandle(switched_); }

 private:
  // The event is created with manual reset and already set, as no tune is outstanding at the
  // start.
  VirtualDigitalTuner(LPUNKNOWN outer, HRESULT* phr)
      : LiveSource(NAME("Virtual digital tuner"), outer, CLSID_ZrVirtualDigitalTuner, phr),
        switched_(CreateEventW(nullptr, TRUE, TRUE, nullptr)) {}

  CCritSec tuneLock_;
  std::map<LONG, std::u16string> files_;
  Ref<ITuningSpace> space_;
  Ref<ITuneRequest> request_;
  std::shared_ptr<Broadcast> broadcast_;
  LONGLONG tuned_ = 0;
  // 348 packets make samples of 65424 bytes, just under 64 KiB.
  LONG samplePackets_ = 348, playCount_ = 0;
  HANDLE switched_;
};

TransportStream::TransportStream(HRESULT* phr, VirtualDigitalTuner* tuner)
    : LiveStream(NAME("Virtual transport pin"), phr, tuner, u"MPEG2 Transport"), tuner_(tuner) {}

HRESULT TransportStream::DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) {
  // Raises a smaller request from downstream and keeps a larger one.
  request->cBuffers = std::max<LONG>(request->cBuffers, 4);
  request->cbBuffer = std::max<LONG>(request->cbBuffer, kMaxSampleBytes);
  ALLOCATOR_PROPERTIES actual;
  HRESULT hr = alloc->SetProperties(request, &actual);
  if (FAILED(hr)) return hr;
  // An allocator may grant less than it was asked for. Smaller buffers are refused, while the
  // number granted is not checked.
  return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

HRESULT TransportStream::FillBuffer(IMediaSample* sample) {
  LONGLONG tuned = 0;
  LONG packets = 0, plays = 0;
  std::shared_ptr<Broadcast> b = tuner_->Now(&tuned, &packets, &plays);
  // Without a signal nothing comes until a channel with one is tuned.
  while (!b || b->bytes.empty()) {
    // A stop or another command can only be handled by the thread's own loop, so the wait has to
    // end with an empty sample to get back there.
    if (CheckRequest(nullptr)) {
      sample->SetActualDataLength(0);
      return S_OK;
    }
    Sleep(5);
    // Asking again also sets the tuner's event, so a tune made during this wait is acknowledged.
    b = tuner_->Now(&tuned, &packets, &plays);
  }
  // A new tune plays its file from the start and counts plays afresh, even when it is the same
  // channel again. The bytes sent stay as they are, since sample times run on across tunes.
  if (tuned != tuned_) {
    tuned_ = tuned;
    position_ = 0;
    playsDone_ = 0;
  }
  // S_FALSE ends the stream, after the last play has been delivered by an earlier call.
  if (plays && playsDone_ >= plays) return S_FALSE;
  // Both sides are whole packets, so a sample never ends inside one.
  LONGLONG bytes = std::min<LONGLONG>(LONGLONG(packets) * 188, sample->GetSize() / 188 * 188);
  // Holds the sample back until the bytes before it would have been broadcast. After 500000 bytes
  // at 1000000 bytes per second that is 5000000 units of 100 ns, half a second.
  WaitForSampleTime(REFERENCE_TIME(double(sent_) * UNITS / b->bytesPerSecond));
  BYTE* p = nullptr;
  HRESULT hr = sample->GetPointer(&p);
  if (FAILED(hr)) return hr;
  LONGLONG filled = 0;
  while (filled < bytes) {
    // A piece ends at the end of the sample or of the file, whichever comes first. A file of 100
    // packets fills a sample of 348 with pieces of 100, 100, 100 and 48 and leaves the position at
    // byte 9024. Since the position wraps at once and the file is not empty, a piece always has
    // bytes.
    LONGLONG take = std::min<LONGLONG>(bytes - filled, LONGLONG(b->bytes.size()) - position_);
    std::memcpy(p + filled, b->bytes.data() + position_, size_t(take));
    filled += take;
    position_ += take;
    if (position_ == LONGLONG(b->bytes.size())) {
      position_ = 0;
      // Plays are counted only while a limit is set. Reaching it ends the sample early: two plays
      // of a 100-packet file give one sample of 37600 bytes, and the next call returns S_FALSE.
      if (plays && ++playsDone_ >= plays) break;
    }
  }
  sample->SetActualDataLength(LONG(filled));
  REFERENCE_TIME start = REFERENCE_TIME(double(sent_) * UNITS / b->bytesPerSecond);
  // Adding up bytes and not times keeps rounding errors from growing: at one rate, the next start
  // is computed from the same total as this stop and equals it.
  sent_ += filled;
  REFERENCE_TIME stop = REFERENCE_TIME(double(sent_) * UNITS / b->bytesPerSecond);
  sample->SetTime(&start, &stop);
  sample->SetSyncPoint(TRUE);
  return S_OK;
}

zrdshow::SystemFilterPins DigitalTunerPins() {
  // Both tables are static because the returned structure points into them after the function has
  // ended.
  static const REGPINTYPES kTransport = {&MEDIATYPE_Stream, &KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT};
  static const REGFILTERPINS2 kPins[] = {{REG_PINFLAG_B_OUTPUT, 1, 1, &kTransport, 0, nullptr, nullptr}};
  return {kPins, 1};
}

// Registered without merit or pins, as the tuning spaces and the locator are plain objects and not
// filters.
const zrdshow::SystemClass g_systemSpaces(CLSID_SystemTuningSpaces, u"System Tuning Spaces",
                                          zrdshow::CreateObject<SystemTuningSpaces::Create>);
const zrdshow::SystemClass g_atscLocator(CLSID_ATSCLocator, u"ATSC Locator", zrdshow::CreateObject<Locator::Create>);
zrdshow::SystemFilterPins NoTunerPins() { return {nullptr, 0}; }

const zrdshow::SystemClass g_tvTuner(CLSID_ZrVirtualTVTuner, u"ZR Virtual TV Tuner",
                                     zrdshow::CreateObject<VirtualTVTuner::Create>, MERIT_DO_NOT_USE, NoTunerPins);
const zrdshow::SystemClass g_digitalTuner(CLSID_ZrVirtualDigitalTuner, u"ZR Virtual Digital Tuner",
                                          zrdshow::CreateObject<VirtualDigitalTuner::Create>, MERIT_DO_NOT_USE,
                                          DigitalTunerPins);

}  // namespace
}  // namespace zrff
