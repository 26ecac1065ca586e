// A stand-in DVD navigator for the graph builder's tests: a filter without pins, of a class the
// test chooses, whose IDvdControl2 and IDvdInfo2 answer from settings and record the commands.
#pragma once

#include <streams.h>

#include <string>
#include <utility>
#include <vector>

namespace graphtest {

// Answers both DVD interfaces from public fields that a test sets beforehand, and appends a line
// to calls for each command it supports, so a test can compare the exact sequence. Commands do not
// feed back into the settings, except that SetSubpictureState changes subpictureDisabled. Methods
// that return E_NOTIMPL leave no record and do not touch their outputs.
class FakeDvd final : public IDvdControl2, public IDvdInfo2 {
 public:
  explicit FakeDvd(IUnknown* owner) : owner_(owner) {}
  // All three IUnknown methods go to the owner, so a reference to either DVD interface keeps the
  // whole filter alive and a query from it can reach the filter's other interfaces. One override
  // here serves both base interfaces.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return owner_->QueryInterface(riid, ppv); }
  STDMETHODIMP_(ULONG) AddRef() override { return owner_->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return owner_->Release(); }

  // Settings.
  DVD_PLAYBACK_LOCATION2 location{};
  // Returned by GetCurrentLocation after it has filled in the location; a failure code here lets a
  // test exercise the caller's error path.
  HRESULT locationResult = S_OK;
  DVD_HMSF_TIMECODE total{};
  ULONG totalFlags = DVD_TC_FLAG_25fps;
  std::u16string directory = u"/";
  RECT buttonRect{10, 20, 110, 70};
  // Returned by GetButtonAtPosition, which writes the button number whatever this result is.
  HRESULT buttonAtResult = S_OK;
  ULONGLONG discId = 0;
  ULONG parentalLevel = 8;
  BYTE country[2] = {};
  BOOL subpictureDisabled = FALSE;
  std::u16string text = u"Main feature";
  // Record: "PlayTitle 2", "PlayAtTime 0:1:23:12 5", "Pause 1", ...
  std::vector<std::string> calls;

  // No command object is ever handed out: a caller that asks for one gets null with S_OK, and must
  // cope with having nothing to wait on. The flags are not recorded.
  STDMETHODIMP PlayTitle(ULONG title, DWORD, IDvdCmd** cmd) override {
    if (cmd) *cmd = nullptr;
    calls.push_back("PlayTitle " + std::to_string(title));
    return S_OK;
  }
  STDMETHODIMP PlayAtTime(DVD_HMSF_TIMECODE* t, DWORD flags, IDvdCmd** cmd) override {
    if (cmd) *cmd = nullptr;
    // The time fields are bytes, which std::to_string takes as integers, so they appear as decimal
    // numbers without leading zeros.
    calls.push_back("PlayAtTime " + std::to_string(t->bHours) + ":" + std::to_string(t->bMinutes) + ":" +
                    std::to_string(t->bSeconds) + ":" + std::to_string(t->bFrames) + " " + std::to_string(flags));
    return S_OK;
  }
  STDMETHODIMP Pause(BOOL state) override {
    // Any nonzero state is recorded as 1, so a caller that passes -1 for true gives the same line
    // as one that passes TRUE.
    calls.push_back("Pause " + std::to_string(state ? 1 : 0));
    return S_OK;
  }
  STDMETHODIMP StillOff() override {
    calls.push_back("StillOff");
    return S_OK;
  }
  STDMETHODIMP ActivateButton() override {
    calls.push_back("ActivateButton");
    return S_OK;
  }
  STDMETHODIMP GetCurrentLocation(DVD_PLAYBACK_LOCATION2* loc) override {
    *loc = location;
    return locationResult;
  }
  STDMETHODIMP GetTotalTitleTime(DVD_HMSF_TIMECODE* t, ULONG* flags) override {
    *t = total;
    if (flags) *flags = totalFlags;
    return S_OK;
  }
  STDMETHODIMP GetCurrentDomain(DVD_DOMAIN* d) override {
    *d = DVD_DOMAIN_Title;
    return S_OK;
  }
  STDMETHODIMP GetCurrentButton(ULONG* available, ULONG* current) override {
    *available = 3;
    *current = 2;
    return S_OK;
  }
  STDMETHODIMP GetCurrentUOPS(ULONG* uops) override {
    *uops = UOP_FLAG_Play_Backwards;
    return S_OK;
  }
  // The needed size counts characters including the terminating zero: "/" needs 2. A size of 1
  // fails with nothing copied, but actual already says 2, so the caller can retry with a larger
  // buffer.
  STDMETHODIMP GetDVDDirectory(LPWSTR path, ULONG size, ULONG* actual) override {
    ULONG need = ULONG(directory.size() + 1);
    if (actual) *actual = need;
    if (size < need) return E_OUTOFMEMORY;
    memcpy(path, directory.c_str(), need * sizeof(char16_t));
    return S_OK;
  }
  STDMETHODIMP PlayChapterInTitle(ULONG, ULONG, DWORD, IDvdCmd**) override { return E_NOTIMPL; }
  // Records the title before the time: title 2 at 0:1:23:12 with flags 5 gives "PlayAtTimeInTitle
  // 2 0:1:23:12 5".
  STDMETHODIMP PlayAtTimeInTitle(ULONG title, DVD_HMSF_TIMECODE* t, DWORD flags, IDvdCmd** cmd) override {
    if (cmd) *cmd = nullptr;
    calls.push_back("PlayAtTimeInTitle " + std::to_string(title) + " " + std::to_string(t->bHours) + ":" +
                    std::to_string(t->bMinutes) + ":" + std::to_string(t->bSeconds) + ":" +
                    std::to_string(t->bFrames) + " " + std::to_string(flags));
    return S_OK;
  }
  STDMETHODIMP Stop() override { return E_NOTIMPL; }
  STDMETHODIMP ReturnFromSubmenu(DWORD, IDvdCmd**) override { return E_NOTIMPL; }
  STDMETHODIMP PlayChapter(ULONG, DWORD, IDvdCmd**) override { return E_NOTIMPL; }
  STDMETHODIMP PlayPrevChapter(DWORD, IDvdCmd**) override { return E_NOTIMPL; }
  STDMETHODIMP ReplayChapter(DWORD, IDvdCmd**) override { return E_NOTIMPL; }
  STDMETHODIMP PlayNextChapter(DWORD, IDvdCmd**) override { return E_NOTIMPL; }
  STDMETHODIMP PlayForwards(double, DWORD, IDvdCmd**) override { return E_NOTIMPL; }
  STDMETHODIMP PlayBackwards(double, DWORD, IDvdCmd**) override { return E_NOTIMPL; }
  STDMETHODIMP ShowMenu(DVD_MENU_ID, DWORD, IDvdCmd**) override { return E_NOTIMPL; }
  STDMETHODIMP Resume(DWORD, IDvdCmd**) override { return E_NOTIMPL; }
  STDMETHODIMP SelectRelativeButton(DVD_RELATIVE_BUTTON) override { return E_NOTIMPL; }
  STDMETHODIMP SelectButton(ULONG) override { return E_NOTIMPL; }
  STDMETHODIMP SelectAndActivateButton(ULONG) override { return E_NOTIMPL; }
  STDMETHODIMP SelectAudioStream(ULONG, DWORD, IDvdCmd**) override { return E_NOTIMPL; }
  STDMETHODIMP SelectSubpictureStream(ULONG, DWORD, IDvdCmd**) override { return E_NOTIMPL; }
  STDMETHODIMP SetSubpictureState(BOOL on, DWORD, IDvdCmd**) override {
    // Stored inverted, because GetCurrentSubpicture reports whether the stream is disabled:
    // switching it on makes that query answer FALSE.
    subpictureDisabled = !on;
    calls.push_back("SetSubpictureState " + std::to_string(on));
    return S_OK;
  }
  STDMETHODIMP SelectAngle(ULONG, DWORD, IDvdCmd**) override { return E_NOTIMPL; }
  // Only recorded; parentalLevel keeps its value, so GetPlayerParentalLevel goes on reporting the
  // setting and not the level selected here.
  STDMETHODIMP SelectParentalLevel(ULONG level) override {
    calls.push_back("SelectParentalLevel " + std::to_string(level));
    return S_OK;
  }
  STDMETHODIMP SelectParentalCountry(BYTE* code) override {
    // Reads exactly two bytes as characters, so the code needs no terminating zero.
    calls.push_back(std::string("SelectParentalCountry ") + char(code[0]) + char(code[1]));
    return S_OK;
  }
  STDMETHODIMP SelectKaraokeAudioPresentationMode(ULONG) override { return E_NOTIMPL; }
  STDMETHODIMP SelectVideoModePreference(ULONG) override { return E_NOTIMPL; }
  STDMETHODIMP SetDVDDirectory(LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP ActivateAtPosition(POINT) override { return E_NOTIMPL; }
  STDMETHODIMP SelectAtPosition(POINT) override { return E_NOTIMPL; }
  STDMETHODIMP PlayChaptersAutoStop(ULONG, ULONG, ULONG, DWORD, IDvdCmd**) override { return E_NOTIMPL; }
  STDMETHODIMP AcceptParentalLevelChange(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP SetOption(DVD_OPTION_FLAG flag, BOOL on) override {
    // The option is recorded by its numeric value, and the switch as passed, not reduced to 0 or 1
    // as in Pause.
    calls.push_back("SetOption " + std::to_string(int(flag)) + " " + std::to_string(on));
    return S_OK;
  }
  STDMETHODIMP SetState(IDvdState*, DWORD, IDvdCmd**) override { return E_NOTIMPL; }
  STDMETHODIMP PlayPeriodInTitleAutoStop(ULONG, DVD_HMSF_TIMECODE*, DVD_HMSF_TIMECODE*, DWORD, IDvdCmd**) override { return E_NOTIMPL; }
  STDMETHODIMP SetGPRM(ULONG, WORD, DWORD, IDvdCmd**) override { return E_NOTIMPL; }
  STDMETHODIMP SelectDefaultMenuLanguage(LCID) override { return E_NOTIMPL; }
  STDMETHODIMP SelectDefaultAudioLanguage(LCID, DVD_AUDIO_LANG_EXT) override { return E_NOTIMPL; }
  STDMETHODIMP SelectDefaultSubpictureLanguage(LCID, DVD_SUBPICTURE_LANG_EXT) override { return E_NOTIMPL; }
  STDMETHODIMP GetCurrentAngle(ULONG*, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetCurrentAudio(ULONG*, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetCurrentSubpicture(ULONG* available, ULONG* current, BOOL* disabled) override {
    *available = 1;
    *current = 0;
    *disabled = subpictureDisabled;
    return S_OK;
  }
  STDMETHODIMP GetAllSPRMs(SPRMARRAY*) override { return E_NOTIMPL; }
  STDMETHODIMP GetAllGPRMs(GPRMARRAY*) override { return E_NOTIMPL; }
  STDMETHODIMP GetAudioLanguage(ULONG, LCID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetSubpictureLanguage(ULONG, LCID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTitleAttributes(ULONG, DVD_MenuAttributes*, DVD_TitleAttributes*) override { return E_NOTIMPL; }
  STDMETHODIMP GetVMGAttributes(DVD_MenuAttributes*) override { return E_NOTIMPL; }
  STDMETHODIMP GetCurrentVideoAttributes(DVD_VideoAttributes*) override { return E_NOTIMPL; }
  STDMETHODIMP GetAudioAttributes(ULONG, DVD_AudioAttributes*) override { return E_NOTIMPL; }
  STDMETHODIMP GetKaraokeAttributes(ULONG, DVD_KaraokeAttributes*) override { return E_NOTIMPL; }
  STDMETHODIMP GetSubpictureAttributes(ULONG, DVD_SubpictureAttributes*) override { return E_NOTIMPL; }
  STDMETHODIMP GetDVDVolumeInfo(ULONG*, ULONG*, DVD_DISC_SIDE*, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetDVDTextNumberOfLanguages(ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetDVDTextLanguageInfo(ULONG, ULONG*, LCID*, DVD_TextCharSet*) override { return E_NOTIMPL; }
  STDMETHODIMP GetDVDTextStringAsNative(ULONG, ULONG, BYTE*, ULONG, ULONG*, DVD_TextStringType*) override { return E_NOTIMPL; }
  // Language and string index are ignored, so every index yields the same title text. Both actual
  // and type are written unconditionally and must not be null.
  STDMETHODIMP GetDVDTextStringAsUnicode(ULONG, ULONG, WCHAR* buffer, ULONG size, ULONG* actual,
                                         DVD_TextStringType* type) override {
    ULONG need = ULONG(text.size() + 1);
    *actual = need;
    *type = DVD_Title_Movie;
    // A null buffer asks for the size only: the default text has 12 characters, so actual is 13. A
    // buffer that is given but too short fails instead.
    if (!buffer) return S_OK;
    if (size < need) return E_OUTOFMEMORY;
    memcpy(buffer, text.c_str(), need * sizeof(char16_t));
    return S_OK;
  }
  STDMETHODIMP GetPlayerParentalLevel(ULONG* level, BYTE* code) override {
    *level = parentalLevel;
    // The caller's buffer must hold two bytes; the default country is two zero bytes.
    code[0] = country[0];
    code[1] = country[1];
    return S_OK;
  }
  STDMETHODIMP GetNumberOfChapters(ULONG, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTitleParentalLevels(ULONG, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP IsAudioStreamEnabled(ULONG, BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP GetDiscID(LPCWSTR path, ULONGLONG* id) override {
    // Only the disc now in use has an id here, which the caller asks for with a null path.
    if (path) return E_INVALIDARG;
    *id = discId;
    return S_OK;
  }
  STDMETHODIMP GetState(IDvdState**) override { return E_NOTIMPL; }
  STDMETHODIMP GetMenuLanguages(LCID*, ULONG, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetButtonAtPosition(POINT p, ULONG* button) override {
    *button = ULONG(p.x + p.y);
    return buttonAtResult;
  }
  STDMETHODIMP GetCmdFromEvent(LONG_PTR, IDvdCmd**) override { return E_NOTIMPL; }
  STDMETHODIMP GetDefaultMenuLanguage(LCID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetDefaultAudioLanguage(LCID*, DVD_AUDIO_LANG_EXT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetDefaultSubpictureLanguage(LCID*, DVD_SUBPICTURE_LANG_EXT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetDecoderCaps(DVD_DECODER_CAPS*) override { return E_NOTIMPL; }
  STDMETHODIMP GetButtonRect(ULONG, RECT* rect) override {
    *rect = buttonRect;
    return S_OK;
  }
  STDMETHODIMP IsSubpictureStreamEnabled(ULONG, BOOL*) override { return E_NOTIMPL; }

 private:
  // Not counted: this object is a member of its owner, and a counted reference would keep the
  // filter alive for ever.
  IUnknown* owner_;
};

// The filter a test puts in a graph as the navigator. It holds the FakeDvd as a member and exposes
// its two interfaces as its own; the test reaches dvd directly to set answers and read the
// recorded calls.
class FakeNavigator final : public CBaseFilter {
 public:
  // The base class is constructed before the members, so GetOwner already returns the filter's own
  // unknown when dvd is built. Of lock_ the base receives only the address at that point.
  FakeNavigator(REFCLSID clsid)
      : CBaseFilter(TEXT("Fake DVD navigator"), nullptr, &lock_, clsid), dvd(GetOwner()) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // The cast picks one of FakeDvd's two interface bases, since a plain conversion to IUnknown
    // would be ambiguous. GetInterface adds the reference through FakeDvd, which passes it on to
    // this filter.
    if (IsEqualIID(riid, IID_IDvdControl2)) return GetInterface(static_cast<IDvdControl2*>(&dvd), ppv);
    if (IsEqualIID(riid, IID_IDvdInfo2)) return GetInterface(static_cast<IDvdInfo2*>(&dvd), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  int GetPinCount() override { return 0; }
  CBasePin* GetPin(int) override { return nullptr; }

  CCritSec lock_;
  FakeDvd dvd;
};

// A filter of pins only: each input takes the one type its description names (GUID_NULL for any
// subtype; nothing at all when `refuse`), each output offers its type; samples are dropped.
struct FakePinDesc {
  // Only the pointer is kept, also in the copies a factory holds, so the text must outlive them;
  // string literals do.
  const char16_t* name;
  GUID major, subtype;
};

class FakeFilter;

// The receiving end of a fake connection. Its CheckMediaType alone decides which types connect,
// which lets a test steer the graph's choice of filters.
class FakeInputPin final : public CBaseInputPin {
 public:
  // FakeFilter is only declared at this point, so the compiler cannot convert it to its base by
  // itself. The reinterpret_cast relies on CBaseFilter being the sole base, at the same address as
  // the filter.
  FakeInputPin(FakeFilter* f, CCritSec* lock, HRESULT* phr, const FakePinDesc& desc, bool refuse)
      : CBaseInputPin(TEXT("fake in"), reinterpret_cast<CBaseFilter*>(f), lock, phr, desc.name),
        desc_(desc), refuse_(refuse) {}
  HRESULT CheckMediaType(const CMediaType* mt) override {
    if (refuse_ || !IsEqualGUID(*mt->Type(), desc_.major)) return VFW_E_TYPE_NOT_ACCEPTED;
    // A description of video with GUID_NULL takes every video subtype, while one with YUY2 takes
    // that alone. The format block is not looked at.
    return IsEqualGUID(desc_.subtype, GUID_NULL) || IsEqualGUID(*mt->Subtype(), desc_.subtype) ? S_OK
                                                                                              : VFW_E_TYPE_NOT_ACCEPTED;
  }
  STDMETHODIMP Receive(IMediaSample*) override { return S_OK; }

 private:
  FakePinDesc desc_;
  bool refuse_;
};

// The offering end of a fake connection: it proposes exactly one type, built once in the
// constructor. It delivers no samples of its own.
class FakeOutputPin final : public CBaseOutputPin {
 public:
  FakeOutputPin(FakeFilter* f, CCritSec* lock, HRESULT* phr, const FakePinDesc& desc)
      : CBaseOutputPin(TEXT("fake out"), reinterpret_cast<CBaseFilter*>(f), lock, phr, desc.name) {
    type_.SetType(&desc.major);
    type_.SetSubtype(&desc.subtype);
    // Only YUY2 video gets a format block, since a consumer of decoded pictures may read the size
    // from it; other types are offered with major type and subtype alone.
    if (IsEqualGUID(desc.major, MEDIATYPE_Video) && IsEqualGUID(desc.subtype, MEDIASUBTYPE_YUY2)) {
      // A small decoded picture.
      auto* v = reinterpret_cast<VIDEOINFOHEADER*>(type_.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
      // The new buffer's contents are undefined, and the fields not set below, such as the
      // rectangles, must read as zero.
      memset(v, 0, sizeof *v);
      v->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      v->bmiHeader.biWidth = 64;
      v->bmiHeader.biHeight = 48;
      v->bmiHeader.biBitCount = 16;
      v->bmiHeader.biCompression = MAKEFOURCC('Y', 'U', 'Y', '2');
      // YUY2 takes two bytes per pixel, so 64 x 48 x 2 = 6144 bytes, which matches the sample size
      // below and the buffer size in DecideBufferSize.
      v->bmiHeader.biSizeImage = 64 * 48 * 2;
      type_.SetFormatType(&FORMAT_VideoInfo);
      type_.SetSampleSize(64 * 48 * 2);
    }
  }
  HRESULT CheckMediaType(const CMediaType* mt) override {
    // Both types must match exactly; GUID_NULL is no wildcard on this side, unlike on the input
    // pin.
    return IsEqualGUID(*mt->Type(), *type_.Type()) && IsEqualGUID(*mt->Subtype(), *type_.Subtype())
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetMediaType(int i, CMediaType* mt) override {
    if (i < 0) return E_INVALIDARG;
    // Position 0 is the only type; this success code is what ends the enumeration for the base
    // classes.
    if (i > 0) return VFW_S_NO_MORE_ITEMS;
    return mt->Set(type_);
  }
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES*) override {
    // Two buffers of 6144 bytes, alignment 1 and no prefix, whatever the type and whatever the
    // other pin asked for.
    ALLOCATOR_PROPERTIES want{2, 64 * 48 * 2, 1, 0}, got{};
    return alloc->SetProperties(&want, &got);
  }

 private:
  CMediaType type_;
};

// Owns the pins it builds from the descriptions and has no processing of its own. Tests normally
// get it through FakeFactory, which passes the same class id and descriptions to each instance.
class FakeFilter final : public CBaseFilter {
 public:
  FakeFilter(REFCLSID clsid, std::vector<FakePinDesc> inputs, std::vector<FakePinDesc> outputs, bool refuse)
      : CBaseFilter(TEXT("fake filter"), nullptr, &lock_, clsid) {
    HRESULT hr = S_OK;
    // Inputs come first, so with two inputs and one output the output is pin 2. The refuse flag
    // reaches the inputs only.
    for (const FakePinDesc& p : inputs) pins_.emplace_back(new FakeInputPin(this, &lock_, &hr, p, refuse));
    for (const FakePinDesc& p : outputs) pins_.emplace_back(new FakeOutputPin(this, &lock_, &hr, p));
  }
  ~FakeFilter() override {
    // Pins count their references on the filter, so they never delete themselves; this runs while
    // lock_, which they point to, still exists.
    for (CBasePin* p : pins_) delete p;
  }
  int GetPinCount() override { return int(pins_.size()); }
  // An index outside the range yields null, and the returned pin is borrowed without a new
  // reference.
  CBasePin* GetPin(int n) override { return n >= 0 && n < int(pins_.size()) ? pins_[size_t(n)] : nullptr; }

 private:
  CCritSec lock_;
  std::vector<CBasePin*> pins_;
};

// Makes fake filters of one class and notes each creation.
class FakeFactory final : public IClassFactory {
 public:
  // The list behind created is not owned and must outlive the factory, because each successful
  // creation writes to it.
  FakeFactory(REFCLSID clsid, std::vector<FakePinDesc> in, std::vector<FakePinDesc> out, bool refuse,
              std::vector<CLSID>* created)
      : clsid_(clsid), in_(std::move(in)), out_(std::move(out)), refuse_(refuse), created_(created) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    *ppv = nullptr;
    // The filters are built without an outer object, so aggregation is refused before anything is
    // made.
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* f = new FakeFilter(clsid_, in_, out_, refuse_);
    // A new filter starts with a count of zero. This temporary reference holds it through the
    // query, and the Release below destroys it if the query failed.
    f->AddRef();
    HRESULT hr = f->QueryInterface(riid, ppv);
    f->Release();
    // Only creations that gave the caller an interface are noted, in order, with one entry per
    // instance.
    if (SUCCEEDED(hr)) created_->push_back(clsid_);
    return hr;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }

 private:
  // Starts at 1: whoever creates the factory owns that reference and must release it.
  ULONG refs_ = 1;
  CLSID clsid_;
  std::vector<FakePinDesc> in_, out_;
  bool refuse_;
  std::vector<CLSID>* created_;
};

}  // namespace graphtest
