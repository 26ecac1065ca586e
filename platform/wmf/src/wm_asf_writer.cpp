// The system "WM ASF Writer": one input pin per input of its profile (named after the input's
// connection name), writing an ASF file through our Windows Media writer. Inputs left unconnected
// drop their streams from the profile used for writing. Files come out indexed (the writer indexes
// a file it can seek in), so the index mode is kept for callers only.
#include <dshowasf.h>
#include <streams.h>

#include <memory>
#include <string>
#include <vector>

#include "dshow_server.h"
#include "wm_buffer.h"
#include "wm_profile.h"

namespace zrwmf {

namespace {

// Turns media samples arriving on DirectShow input pins into calls on one Windows Media writer.
// Setting a profile builds the pins; leaving the stopped state builds a reduced copy of that
// profile, gives it to the writer and begins the file. Samples then pass from a pin's Receive to
// the filter's Write, which puts them on the writer input found for that pin. The file is ended by
// the last connected pin to reach end of stream, or by Stop. A pin and the filter share the pin's
// run state, and the streaming lock keeps writing and ending apart.
class CWMAsfWriterFilter;

class CWMAsfInputPin : public CBaseInputPin {
 public:
  CWMAsfInputPin(CWMAsfWriterFilter* f, CCritSec* lock, HRESULT* phr, const std::u16string& name, const GUID& type);
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT GetMediaType(int i, CMediaType* mt) override;
  STDMETHODIMP Receive(IMediaSample* s) override;
  STDMETHODIMP EndOfStream() override;
  HRESULT Active() override;

  std::u16string name;
  GUID type;
  int input = -1;        // writer input while writing
  bool ended = false;
  // Start time given to the writer for the previous sample of this run, in 100 ns units. Write
  // keeps it from going down.
  REFERENCE_TIME last = 0;

 private:
  // A plain pointer without a reference: the filter owns its pins through pins_, so a counted one
  // would be a cycle.
  CWMAsfWriterFilter* owner_;
};

class CWMAsfWriterFilter : public CBaseFilter, public IConfigAsfWriter, public IFileSinkFilter, public IServiceProvider {
 public:
  // On failure the half-built filter is deleted here, which works because the destructor checks
  // each interface pointer for null before releasing it.
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
    auto* f = new CWMAsfWriterFilter(outer, phr);
    if (FAILED(*phr)) {
      delete f;
      return nullptr;
    }
    return f;
  }

  CWMAsfWriterFilter(LPUNKNOWN outer, HRESULT* phr)
      : CBaseFilter(NAME("WM ASF Writer"), outer, &lock_, CLSID_WMAsfWriter) {
    HRESULT hr = WMCreateProfileManager(&mgr_);
    if (SUCCEEDED(hr)) hr = WMCreateWriter(nullptr, &writer_);
    // This needs both the manager and the writer, since it loads the profile from one and sets it
    // on the other, so it comes last. A new filter therefore already has pins.
    if (SUCCEEDED(hr)) hr = ConfigureFilterUsingProfileGuid(WMProfile_V80_256Video);
    *phr = hr;
  }

  ~CWMAsfWriterFilter() override {
    if (writing_) writer_->EndWriting();
    if (profile_) profile_->Release();
    if (writer_) writer_->Release();
    if (mgr_) mgr_->Release();
  }

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IConfigAsfWriter) return GetInterface(static_cast<IConfigAsfWriter*>(this), ppv);
    if (riid == IID_IFileSinkFilter) return GetInterface(static_cast<IFileSinkFilter*>(this), ppv);
    if (riid == IID_IServiceProvider) return GetInterface(static_cast<IServiceProvider*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }

  int GetPinCount() override { return int(pins_.size()); }
  CBasePin* GetPin(int n) override { return n >= 0 && n < int(pins_.size()) ? pins_[size_t(n)].get() : nullptr; }

  // IConfigAsfWriter
  STDMETHODIMP ConfigureFilterUsingProfileId(DWORD id) override {
    IWMProfileManager2* m2 = nullptr;
    IWMProfile* p = nullptr;
    HRESULT hr = mgr_->QueryInterface(IID_IWMProfileManager2, reinterpret_cast<void**>(&m2));
    // The index of a system profile means something only within one version's list.
    // GetCurrentProfileId selects the same version, so an id it returns can be passed back here.
    if (SUCCEEDED(hr)) hr = m2->SetSystemProfileVersion(WMT_VER_8_0);
    if (SUCCEEDED(hr)) hr = mgr_->LoadSystemProfile(id, &p);
    if (m2) m2->Release();
    if (SUCCEEDED(hr)) hr = ConfigureFilterUsingProfile(p);
    if (p) p->Release();
    return hr;
  }

  STDMETHODIMP GetCurrentProfileId(DWORD* p) override {
    if (!p) return E_POINTER;
    *p = DWORD(-1);
    GUID id = GUID_NULL;
    GetCurrentProfileGuid(&id);
    // With no profile, or one that reports no id, the answer stays DWORD(-1) and the call still
    // succeeds.
    if (id == GUID_NULL) return S_OK;
    IWMProfileManager2* m2 = nullptr;
    if (FAILED(mgr_->QueryInterface(IID_IWMProfileManager2, reinterpret_cast<void**>(&m2)))) return S_OK;
    m2->SetSystemProfileVersion(WMT_VER_8_0);
    DWORD n = 0;
    m2->GetSystemProfileCount(&n);
    // There is no direct way here from a GUID to an index, so each system profile is loaded and
    // its id compared. If the match is at position 3, the caller gets 3; if nothing matches,
    // DWORD(-1) remains.
    for (DWORD i = 0; i < n; ++i) {
      IWMProfile* sp = nullptr;
      IWMProfile2* sp2 = nullptr;
      GUID sid = GUID_NULL;
      if (SUCCEEDED(m2->LoadSystemProfile(i, &sp)) &&
          SUCCEEDED(sp->QueryInterface(IID_IWMProfile2, reinterpret_cast<void**>(&sp2))))
        sp2->GetProfileID(&sid);
      if (sp2) sp2->Release();
      if (sp) sp->Release();
      if (sid == id) {
        *p = i;
        break;
      }
    }
    m2->Release();
    return S_OK;
  }

  STDMETHODIMP ConfigureFilterUsingProfileGuid(REFGUID id) override {
    if (id == GUID_NULL) return E_INVALIDARG;
    IWMProfile* p = nullptr;
    HRESULT hr = mgr_->LoadProfileByID(id, &p);
    if (SUCCEEDED(hr)) {
      hr = ConfigureFilterUsingProfile(p);
      p->Release();
    }
    return hr;
  }

  STDMETHODIMP GetCurrentProfileGuid(GUID* p) override {
    if (!p) return E_POINTER;
    *p = GUID_NULL;
    CAutoLock l(&lock_);
    IWMProfile2* p2 = nullptr;
    if (profile_ && SUCCEEDED(profile_->QueryInterface(IID_IWMProfile2, reinterpret_cast<void**>(&p2)))) {
      p2->GetProfileID(p);
      p2->Release();
    }
    return S_OK;
  }

  STDMETHODIMP ConfigureFilterUsingProfile(IWMProfile* p) override {
    if (!p) return E_POINTER;
    CAutoLock l(&lock_);
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    // The writer judges the profile first; if it refuses, profile_ and the pins stay as they were.
    HRESULT hr = writer_->SetProfile(p);
    if (FAILED(hr)) return hr;
    // The new reference is taken before the old one is dropped, so passing the profile that is
    // already set cannot free it in between.
    p->AddRef();
    if (profile_) profile_->Release();
    profile_ = p;
    return CreatePins();
  }

  STDMETHODIMP GetCurrentProfile(IWMProfile** pp) override {
    if (!pp) return E_POINTER;
    CAutoLock l(&lock_);
    *pp = profile_;
    // The caller gets its own reference and must release it. Without a profile the result is null
    // with S_OK.
    if (profile_) profile_->AddRef();
    return S_OK;
  }

  STDMETHODIMP SetIndexMode(BOOL b) override {
    indexMode_ = b;
    return S_OK;
  }
  STDMETHODIMP GetIndexMode(BOOL* p) override {
    if (!p) return E_POINTER;
    *p = indexMode_;
    return S_OK;
  }

  // IFileSinkFilter
  STDMETHODIMP SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE*) override {
    if (!name || !*name) return E_INVALIDARG;
    CAutoLock l(&lock_);
    file_ = reinterpret_cast<const char16_t*>(name);
    return S_OK;
  }

  STDMETHODIMP GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* mt) override {
    if (!name) return E_POINTER;
    CAutoLock l(&lock_);
    *name = nullptr;
    if (mt) {
      ZeroMemory(mt, sizeof *mt);
      mt->majortype = MEDIATYPE_Stream;
      mt->subtype = MEDIASUBTYPE_Asf;
    }
    if (file_.empty()) return S_OK;
    // The size includes the terminator: a five-character name takes (5 + 1) * 2 = 12 bytes. The
    // caller frees the block with CoTaskMemFree. If no name was set, it gets a null pointer and
    // S_OK.
    size_t bytes = (file_.size() + 1) * sizeof(char16_t);
    *name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!*name) return E_OUTOFMEMORY;
    std::memcpy(*name, file_.c_str(), bytes);
    return S_OK;
  }

  // IServiceProvider: the writer's interfaces.
  STDMETHODIMP QueryService(REFGUID service, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The service id only decides whether the writer is reachable; riid then picks the interface,
    // so it need not equal the service id.
    if (service == IID_IWMWriter || service == IID_IWMWriterAdvanced || service == IID_IWMWriterAdvanced2 ||
        service == IID_IWMHeaderInfo)
      return writer_->QueryInterface(riid, ppv);
    return E_NOINTERFACE;
  }

  STDMETHODIMP Pause() override {
    CAutoLock l(&lock_);
    // Only the step out of the stopped state opens the file. Pausing a running graph leaves the
    // writer as it is, so the same file continues after the next Run.
    if (m_State == State_Stopped) {
      HRESULT hr = PrepareWriter();
      if (FAILED(hr)) return hr;
    }
    return CBaseFilter::Pause();
  }

  STDMETHODIMP Stop() override {
    CAutoLock l(&lock_);
    // The base class goes to the stopped state first, so new samples are refused in Receive.
    // Taking the streaming lock next waits for a Write already under way, and only then is the
    // file ended.
    HRESULT hr = CBaseFilter::Stop();
    CAutoLock s(&streamLock_);
    if (writing_) {
      // Cleared so that neither InputEnded nor the destructor ends the same file again.
      writing_ = false;
      writer_->EndWriting();
    }
    return hr;
  }

  // ---- streaming ----
  HRESULT Write(CWMAsfInputPin* pin, IMediaSample* sample) {
    CAutoLock s(&streamLock_);
    // After a failure S_FALSE tells the upstream filter to send no more, as the error has already
    // been reported by an event. Without a failure, a sample outside of writing is a wrong-state
    // error.
    if (!writing_ || failed_) return failed_ ? S_FALSE : VFW_E_WRONG_STATE;
    // Start begins as the pin's last time, so a sample without a time is written at that time.
    // Times that step back are raised: with last at 400000, a sample at 333333 is written at
    // 400000. As last begins at 0, the cast to QWORD never sees a negative value.
    REFERENCE_TIME start = pin->last, stop = 0;
    if (SUCCEEDED(sample->GetTime(&start, &stop)) && start < pin->last) start = pin->last;
    if (start < 0) start = 0;
    pin->last = start;
    // The sample's bytes as they are: the writer encodes or stores them before it returns, or
    // holds the sample.
    INSSBuffer* b = nullptr;
    HRESULT hr = CSampleNSSBuffer::Create(sample, &b);
    if (SUCCEEDED(hr)) {
      DWORD flags = sample->IsSyncPoint() == S_OK ? WM_SF_CLEANPOINT : 0;
      if (sample->IsDiscontinuity() == S_OK) flags |= WM_SF_DISCONTINUITY;
      hr = writer_->WriteSample(DWORD(pin->input), QWORD(start), flags, b);
      // Drops only this method's reference; a writer that still needs the buffer holds its own.
      b->Release();
    }
    if (FAILED(hr)) Abort(hr);
    return hr;
  }

  void InputEnded(CWMAsfInputPin* pin) {
    CAutoLock s(&streamLock_);
    if (pin->ended || !writing_) return;
    pin->ended = true;
    // Unconnected pins are not waited for. With audio and video connected, the end of audio
    // returns here because video is still open; the end of video gets through and finishes the
    // file.
    for (auto& p : pins_)
      if (p->IsConnected() && !p->ended) return;
    writing_ = false;
    HRESULT hr = writer_->EndWriting();
    if (FAILED(hr)) {
      // At most one outcome is reported per run: an earlier failure has already sent its abort
      // event, so neither a second abort nor a completion follows it.
      if (!failed_) NotifyEvent(EC_ERRORABORT, hr, 0);
      failed_ = true;
      return;
    }
    if (!failed_) NotifyEvent(EC_COMPLETE, S_OK, 0);
  }

  IWMWriter* writer() { return writer_; }
  const GUID& StreamTypeOf(const std::u16string& name) const {
    for (auto& p : pins_)
      if (p->name == name) return p->type;
    return GUID_NULL;
  }
  // The writer input of a name in the profile as configured (for connection).
  int ConfiguredInput(const std::u16string& name) const {
    // The position in pins_ serves as the input number because CreatePins adds one pin per writer
    // input, in order. It is not the same as the pin's input field, which counts in the reduced
    // profile of a run.
    for (size_t i = 0; i < pins_.size(); ++i)
      if (pins_[i]->name == name) return int(i);
    return -1;
  }

 private:
  void Abort(HRESULT hr) {
    if (failed_) return;
    failed_ = true;
    NotifyEvent(EC_ERRORABORT, hr, 0);
  }

  HRESULT CreatePins() {
    // Replacing pins_ destroys the old pins, which must not happen while another filter is
    // connected to one.
    for (auto& p : pins_)
      if (p->IsConnected()) return VFW_E_ALREADY_CONNECTED;
    DWORD n = 0;
    HRESULT hr = writer_->GetInputCount(&n);
    if (FAILED(hr)) return hr;
    // The new pins are gathered in a local list, so an error halfway leaves the existing pins in
    // place.
    std::vector<std::unique_ptr<CWMAsfInputPin>> pins;
    for (DWORD i = 0; i < n; ++i) {
      IWMInputMediaProps* props = nullptr;
      hr = writer_->GetInputProps(i, &props);
      if (FAILED(hr)) return hr;
      // The first call asks for the length, the second fills the buffer. The length counts the
      // terminator, which the resize removes: for "Video" it is 6 and the name keeps 5 characters.
      WORD len = 0;
      props->GetConnectionName(nullptr, &len);
      std::u16string name(len, u'\0');
      props->GetConnectionName(name.data(), &len);
      name.resize(len ? len - 1 : 0);
      GUID type = GUID_NULL;
      props->GetType(&type);
      props->Release();
      HRESULT phr = S_OK;
      pins.push_back(std::make_unique<CWMAsfInputPin>(this, &lock_, &phr, name, type));
      if (FAILED(phr)) return phr;
    }
    pins_ = std::move(pins);
    // Tells pin enumerators already handed out that their view is out of date.
    IncrementPinVersion();
    return S_OK;
  }

  // The profile for this run: streams of unconnected inputs dropped, then each connected input's
  // media type on its writer input.
  HRESULT PrepareWriter() {
    if (file_.empty()) return E_FAIL;
    bool any = false;
    for (auto& p : pins_) any = any || p->IsConnected();
    if (!any || !profile_) return VFW_E_NOT_CONNECTED;
    // Saving the profile as text and loading it again gives an independent copy. Streams can then
    // be removed for this run while profile_ keeps them all for the next one.
    DWORD len = 0;
    HRESULT hr = mgr_->SaveProfile(profile_, nullptr, &len);
    std::u16string text(len, u'\0');
    if (SUCCEEDED(hr)) hr = mgr_->SaveProfile(profile_, text.data(), &len);
    IWMProfile* copy = nullptr;
    if (SUCCEEDED(hr)) hr = mgr_->LoadProfileByData(text.c_str(), &copy);
    if (FAILED(hr)) return hr;
    for (auto& p : pins_) {
      if (p->IsConnected()) continue;
      // The index moves on only when a stream is kept. If stream 1 of 0, 1, 2 is removed, the old
      // 2 becomes 1 and is looked at next; the count is read again each time for the same reason.
      for (DWORD i = 0;;) {
        DWORD count = 0;
        copy->GetStreamCount(&count);
        if (i >= count) break;
        IWMStreamConfig* sc = nullptr;
        copy->GetStream(i, &sc);
        const StreamData* d = CWMStreamConfig::DataOf(sc);
        bool drop = d && d->connection == p->name;
        WORD number = d ? d->number : 0;
        sc->Release();
        if (!drop) {
          ++i;
          continue;
        }
        DWORD mes = 0;
        copy->GetMutualExclusionCount(&mes);
        // The stream leaves the mutual exclusions before it leaves the profile, so none goes on
        // naming a missing stream, and an exclusion left empty is removed too. Counting down keeps
        // the remaining indexes valid after a removal.
        for (DWORD m = mes; m-- > 0;) {
          IWMMutualExclusion* me = nullptr;
          copy->GetMutualExclusion(m, &me);
          me->RemoveStream(number);
          WORD left = 0;
          me->GetStreams(nullptr, &left);
          if (left == 0) copy->RemoveMutualExclusion(me);
          me->Release();
        }
        copy->RemoveStreamByNumber(number);
      }
    }
    hr = writer_->SetProfile(copy);
    copy->Release();
    if (FAILED(hr)) return hr;
    DWORD inputs = 0;
    writer_->GetInputCount(&inputs);
    for (auto& p : pins_) {
      p->input = -1;
      p->ended = false;
      p->last = 0;
      if (!p->IsConnected()) continue;
      // Inputs are matched by name because dropping streams can renumber them: with inputs 0 audio
      // and 1 video and audio unconnected, video may now be input 0.
      for (DWORD i = 0; i < inputs; ++i) {
        IWMInputMediaProps* props = nullptr;
        if (FAILED(writer_->GetInputProps(i, &props))) continue;
        WORD n = 0;
        props->GetConnectionName(nullptr, &n);
        std::u16string name(n, u'\0');
        props->GetConnectionName(name.data(), &n);
        name.resize(n ? n - 1 : 0);
        if (name == p->name) {
          // The type agreed at connection replaces the input's default, so the writer knows the
          // format of the samples it will get. This must be done before BeginWriting.
          CMediaType mt = p->CurrentMediaType();
          hr = props->SetMediaType(&mt);
          if (SUCCEEDED(hr)) hr = writer_->SetInputProps(i, props);
          p->input = int(i);
        }
        props->Release();
        if (FAILED(hr)) return hr;
      }
    }
    hr = writer_->SetOutputFilename(reinterpret_cast<const WCHAR*>(file_.c_str()));
    if (SUCCEEDED(hr)) hr = writer_->BeginWriting();
    if (FAILED(hr)) {
      // The configured profile again, so that the pins keep their inputs.
      writer_->SetProfile(profile_);
      return hr;
    }
    // Samples are let through only once BeginWriting has succeeded. The flags are set under the
    // streaming lock because Write and InputEnded read them on streaming threads.
    CAutoLock s(&streamLock_);
    writing_ = true;
    failed_ = false;
    return S_OK;
  }

  // Where both are held, lock_ is taken first and streamLock_ second, as in Stop and
  // PrepareWriter. Code holding streamLock_ must not take lock_, or the two threads could wait for
  // each other.
  CCritSec lock_, streamLock_;
  IWMProfileManager* mgr_ = nullptr;
  IWMWriter* writer_ = nullptr;
  // The profile as configured, with all its streams and a reference of its own; the reduced copy
  // of a run is never stored here.
  IWMProfile* profile_ = nullptr;
  std::vector<std::unique_ptr<CWMAsfInputPin>> pins_;
  std::u16string file_;
  BOOL indexMode_ = TRUE;
  // writing_ holds from a successful BeginWriting until EndWriting is called. failed_ is set by
  // the first error and stays set, even after Stop, until the next run is prepared.
  bool writing_ = false, failed_ = false;
};

CWMAsfInputPin::CWMAsfInputPin(CWMAsfWriterFilter* f, CCritSec* lock, HRESULT* phr, const std::u16string& n,
                               const GUID& t)
    : CBaseInputPin(NAME("WM ASF Writer input"), f, lock, phr, reinterpret_cast<LPCWSTR>(n.c_str())),
      name(n),
      type(t),
      owner_(f) {}

HRESULT CWMAsfInputPin::CheckMediaType(const CMediaType* mt) {
  if (*mt->Type() != type) return VFW_E_TYPE_NOT_ACCEPTED;
  // The writer's own check, on the configured profile's input of this name.
  int input = owner_->ConfiguredInput(name);
  IWMInputMediaProps* props = nullptr;
  if (input < 0 || FAILED(owner_->writer()->GetInputProps(DWORD(input), &props))) return VFW_E_TYPE_NOT_ACCEPTED;
  // A full copy of the input's data is taken and only its media type replaced, so the trial keeps
  // the connection name and the other settings.
  StreamData d = *CWMStreamConfig::DataOf(props);
  props->Release();
  d.mt = *mt;
  IWMInputMediaProps* trial = nullptr;
  HRESULT hr = CWMStreamConfig::CreateInput(d, &trial);
  if (FAILED(hr)) return hr;
  // The result is kept in hr until the end; restoring the format below does not change the
  // verdict.
  hr = owner_->writer()->SetInputProps(DWORD(input), trial);
  // Back to the input's own format until the run.
  IWMInputMediaProps* first = nullptr;
  if (SUCCEEDED(owner_->writer()->GetInputFormat(DWORD(input), 0, &first))) {
    owner_->writer()->SetInputProps(DWORD(input), first);
    first->Release();
  }
  trial->Release();
  return SUCCEEDED(hr) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CWMAsfInputPin::GetMediaType(int i, CMediaType* mt) {
  int input = owner_->ConfiguredInput(name);
  DWORD n = 0;
  // A negative index is an error, while one past the end is the success code that ends an
  // enumeration. With three formats, 0 to 2 give a type and 3 ends the list.
  if (i < 0) return E_INVALIDARG;
  if (input < 0 || FAILED(owner_->writer()->GetInputFormatCount(DWORD(input), &n)) || DWORD(i) >= n)
    return VFW_S_NO_MORE_ITEMS;
  IWMInputMediaProps* props = nullptr;
  HRESULT hr = owner_->writer()->GetInputFormat(DWORD(input), DWORD(i), &props);
  if (FAILED(hr)) return hr;
  *mt = CWMStreamConfig::DataOf(props)->mt;
  props->Release();
  return S_OK;
}

STDMETHODIMP CWMAsfInputPin::Receive(IMediaSample* s) {
  HRESULT hr = CBaseInputPin::Receive(s);
  // The test is against S_OK and not for failure, because the base class returns S_FALSE during a
  // flush and such a sample must not be written.
  if (hr != S_OK) return hr;
  return owner_->Write(this, s);
}

STDMETHODIMP CWMAsfInputPin::EndOfStream() {
  {
    CAutoLock l(m_pLock);
    // An end of stream during a flush belongs to data being thrown away, so it does not mark the
    // pin as ended. The filter lock is released before InputEnded, which may finish the file.
    if (IsFlushing()) return S_OK;
  }
  owner_->InputEnded(this);
  return S_OK;
}

HRESULT CWMAsfInputPin::Active() {
  ended = false;
  return CBaseInputPin::Active();
}

zrdshow::SystemFilterPins AsfWriterPins() {
  // The tables are static because the returned structure points into them. They describe one kind
  // of pin that takes audio or video with any subtype; the real pins come from the profile.
  static const REGPINTYPES kIn[] = {{&MEDIATYPE_Audio, &GUID_NULL}, {&MEDIATYPE_Video, &GUID_NULL}};
  static const REGFILTERPINS2 kPins[] = {{REG_PINFLAG_B_RENDERER | REG_PINFLAG_B_MANY, 1, 2, kIn, 0, nullptr, &GUID_NULL}};
  return {kPins, 1};
}

const zrdshow::SystemClass g_asfWriter(CLSID_WMAsfWriter, u"WM ASF Writer",
                                        zrdshow::CreateObject<CWMAsfWriterFilter::CreateInstance>, MERIT_UNLIKELY,
                                        AsfWriterPins);

}  // namespace

}  // namespace zrwmf
