// Recording stand-ins of the outside filters' interfaces: every call is logged as "name=value"
// (or "name"), a put_ is remembered for the matching get_, and one named call can be made to
// fail. The objects live on the stack; their count starts at 1 so that a test can check that
// every reference taken was given back.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "zm_encoders.h"
#include "zm_muxes.h"
#include "zmmcommon.h"
#include "zmvproc.h"
#include "zrstlimgwrt.h"

namespace fakes {

// The record shared by a fake and its test: the fake appends to calls and fills values, the test
// presets values, texts and failOn. The fake holds a plain pointer to it, so a Log has to outlive
// the fakes made on it.
struct Log {
  std::vector<std::string> calls;
  // A double holds every LONG exactly, so one map serves LONG, float, double and VARIANT_BOOL
  // settings. VARIANT_TRUE is kept as -1.
  std::map<std::string, double> values;  // by setting name ("SettingA")
  std::map<std::string, std::string> texts;
  std::string failOn;  // a call ("put_SettingB") answered with failHr
  HRESULT failHr = E_INVALIDARG;

  // Joins the calls from index from onward with single spaces, so that a test compares a whole
  // sequence as one string. No calls, or a from past the end, gives an empty string.
  std::string Joined(size_t from = 0) const {
    std::string out;
    for (size_t i = from; i < calls.size(); ++i) out += (out.empty() ? "" : " ") + calls[i];
    return out;
  }
};

// Maps a setter and its getter to one entry: put_SettingA and get_SettingA both give "SettingA".
// rfind with position 0 is a prefix test; a name without either prefix, such as EndUpdate, is its
// own key.
inline std::string Key(const char* name) {
  std::string n = name;
  return n.rfind("put_", 0) == 0 || n.rfind("get_", 0) == 0 ? n.substr(4) : n;
}

// The part common to the fakes: IUnknown, and the helpers Put, Get and Do that log a call and then
// decide its answer. A derived class names the methods of its interface through the macros below,
// or writes by hand those that need more than a stored number.
template <class I>
class Fake : public I {
 public:
  explicit Fake(Log* log) : log_(log) {}
  // Knows IUnknown and the one interface it stands for, both at the same address. Other
  // identifiers are refused, which is how the attach test gets a wrapper to meet an object without
  // its interface.
  STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, __uuidof(I))) {
      *ppv = static_cast<I*>(this);
      // COM's rule: a pointer handed out carries a reference of its own, which the caller gives
      // back with Release.
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // A plain counter without interlocking, so a fake is for use from one thread.
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
  // Does not delete at zero, because the object belongs to its test. One Release too many goes
  // unnoticed here and shows when the test compares refs with 1.
  STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs); }
  LONG refs = 1;

 protected:
  // Logs first, then refuses or stores. A refused put_ therefore appears in calls but leaves the
  // earlier value in place, so a test can see both that the write was tried and where the sequence
  // stopped.
  template <class T>
  HRESULT Put(const char* name, T v) {
    char text[64];
    // The text depends on the parameter's type: %g drops trailing zeros, so a float of -1 is
    // logged as "-1" and 12.5 as "12.5". Integers go through long long, and VARIANT_TRUE comes out
    // as -1.
    if constexpr (std::is_floating_point_v<T>) std::snprintf(text, sizeof text, "%s=%g", name, double(v));
    else std::snprintf(text, sizeof text, "%s=%lld", name, static_cast<long long>(v));
    log_->calls.push_back(text);
    // failOn is compared with the bare method name, without "=value", so the refusal applies
    // whatever value is written.
    if (log_->failOn == name) return log_->failHr;
    log_->values[Key(name)] = double(v);
    return S_OK;
  }
  // Logs the bare name and reads what the matching put_ or the test itself stored. On a refusal
  // the output is left untouched.
  template <class T>
  HRESULT Get(const char* name, T* v) {
    log_->calls.push_back(name);
    if (log_->failOn == name) return log_->failHr;
    // A setting not yet stored reads as zero. Using find instead of operator[] keeps the read from
    // adding an entry to the map.
    auto it = log_->values.find(Key(name));
    *v = it == log_->values.end() ? T{} : static_cast<T>(it->second);
    return S_OK;
  }
  // For methods without arguments. The call is logged even when it is refused, as in Put and Get.
  HRESULT Do(const char* name) {
    log_->calls.push_back(name);
    return log_->failOn == name ? log_->failHr : S_OK;
  }
  Log* log_;
};

// The macros turn the method's name into the logged text with #n, so the log, failOn and the
// interface cannot drift apart in spelling. The type given has to match the interface's parameter,
// or override fails to compile.
#define FAKE_PUT(n, T) \
  STDMETHODIMP n(T v) override { return Put(#n, v); }
#define FAKE_GET(n, T) \
  STDMETHODIMP n(T* v) override { return Get(#n, v); }
#define FAKE_DO(n) \
  STDMETHODIMP n() override { return Do(#n); }

// The order of the lines in these classes is free: an override takes its place in the interface's
// table from the base class, not from where it is written here. A method left out keeps the class
// abstract, which stops the tests from building.
class H264 : public Fake<IZMH264Encoder> {
 public:
  using Fake::Fake;
  // SettingD is a float and is logged through %g; the other settings here are LONG.
  FAKE_PUT(put_QualityLevel, LONG) FAKE_PUT(put_SettingA, LONG) FAKE_PUT(put_SettingB, LONG)
  FAKE_PUT(put_SettingC, LONG) FAKE_PUT(put_SettingD, float) FAKE_PUT(put_SettingE, LONG)
  FAKE_PUT(put_BitRate, LONG) FAKE_PUT(put_SettingF, LONG) FAKE_PUT(put_SettingG, LONG)
  FAKE_PUT(put_SettingH, LONG) FAKE_PUT(put_SettingI, LONG)
  FAKE_GET(get_QualityLevel, LONG) FAKE_GET(get_SettingA, LONG) FAKE_GET(get_SettingB, LONG)
  FAKE_GET(get_SettingC, LONG) FAKE_GET(get_SettingD, float) FAKE_GET(get_SettingE, LONG)
  FAKE_GET(get_BitRate, LONG) FAKE_GET(get_SettingF, LONG) FAKE_GET(get_SettingG, LONG)
  FAKE_GET(get_SettingH, LONG) FAKE_GET(get_SettingI, LONG) FAKE_DO(Reset) FAKE_GET(get_SettingJ, LONG)
  FAKE_DO(Unused27) FAKE_DO(Unused28) FAKE_DO(Unused29) FAKE_DO(Unused30) FAKE_DO(Unused31) FAKE_DO(Unused32)
  FAKE_PUT(put_SettingJ, LONG)
};

// PrepareSettings takes no argument, so it is logged as a bare word between the "name=value"
// entries. SettingA is a double here, not a LONG.
class MP42 : public Fake<IZMMP42Encoder> {
 public:
  using Fake::Fake;
  FAKE_PUT(put_SettingA, double) FAKE_PUT(put_SettingB, LONG) FAKE_PUT(put_SettingC, LONG)
  FAKE_PUT(put_SettingD, LONG) FAKE_PUT(put_SettingE, LONG) FAKE_PUT(put_QualityLevel, LONG)
  FAKE_PUT(put_SettingF, LONG) FAKE_PUT(put_SettingG, LONG) FAKE_PUT(put_SettingH, LONG)
  FAKE_PUT(put_SettingI, LONG) FAKE_PUT(put_SettingJ, LONG) FAKE_PUT(put_SettingK, LONG)
  FAKE_DO(PrepareSettings) FAKE_PUT(put_UseBitRate, LONG) FAKE_PUT(put_BitRate, LONG)
  FAKE_PUT(put_SettingL, LONG) FAKE_PUT(put_SettingM, LONG)
  FAKE_GET(get_SettingA, double) FAKE_GET(get_SettingB, LONG) FAKE_GET(get_SettingC, LONG)
  FAKE_GET(get_SettingD, LONG) FAKE_GET(get_SettingE, LONG) FAKE_GET(get_QualityLevel, LONG)
  FAKE_GET(get_SettingF, LONG) FAKE_GET(get_SettingG, LONG) FAKE_GET(get_SettingH, LONG)
  FAKE_GET(get_SettingI, LONG) FAKE_GET(get_SettingJ, LONG) FAKE_GET(get_SettingK, LONG)
  FAKE_GET(get_UseBitRate, LONG) FAKE_GET(get_BitRate, LONG) FAKE_GET(get_SettingL, LONG)
  FAKE_GET(get_SettingM, LONG) FAKE_DO(Reset)
};

class H263 : public Fake<IZMH263Encoder> {
 public:
  using Fake::Fake;
  // The switches are VARIANT_BOOL, so a test expects -1 for on and 0 for off in the log.
  FAKE_PUT(put_SwitchA, VARIANT_BOOL) FAKE_PUT(put_SwitchB, VARIANT_BOOL) FAKE_PUT(put_BitRate, LONG)
  FAKE_PUT(put_SwitchC, VARIANT_BOOL) FAKE_PUT(put_SwitchD, VARIANT_BOOL) FAKE_PUT(put_SwitchE, VARIANT_BOOL)
  FAKE_PUT(put_SwitchF, VARIANT_BOOL) FAKE_PUT(put_SwitchG, VARIANT_BOOL) FAKE_PUT(put_SwitchH, VARIANT_BOOL)
  FAKE_PUT(put_SettingA, float) FAKE_PUT(put_SwitchI, VARIANT_BOOL) FAKE_PUT(put_SwitchJ, VARIANT_BOOL)
  FAKE_PUT(put_SettingB, LONG) FAKE_PUT(put_SettingC, LONG) FAKE_PUT(put_SettingD, LONG)
  FAKE_GET(get_SwitchA, VARIANT_BOOL) FAKE_GET(get_SwitchB, VARIANT_BOOL) FAKE_GET(get_BitRate, LONG)
  FAKE_GET(get_SwitchC, VARIANT_BOOL) FAKE_GET(get_SwitchD, VARIANT_BOOL) FAKE_GET(get_SwitchE, VARIANT_BOOL)
  FAKE_GET(get_SwitchF, VARIANT_BOOL) FAKE_GET(get_SwitchG, VARIANT_BOOL) FAKE_GET(get_SwitchH, VARIANT_BOOL)
  FAKE_GET(get_SettingA, float) FAKE_GET(get_SwitchI, VARIANT_BOOL) FAKE_GET(get_SwitchJ, VARIANT_BOOL)
  FAKE_GET(get_SettingB, LONG) FAKE_GET(get_SettingC, LONG) FAKE_GET(get_SettingD, LONG) FAKE_DO(Reset)
  FAKE_GET(get_SettingE, LONG)
  FAKE_DO(Unused35) FAKE_DO(Unused36) FAKE_DO(Unused37) FAKE_DO(Unused38) FAKE_DO(Unused39) FAKE_DO(Unused40)
  FAKE_DO(Unused41) FAKE_DO(Unused42) FAKE_DO(Unused43) FAKE_DO(Unused44) FAKE_DO(Unused45) FAKE_DO(Unused46)
  FAKE_DO(Unused47) FAKE_DO(Unused48) FAKE_DO(Unused49) FAKE_DO(Unused50) FAKE_DO(Unused51)
  FAKE_PUT(put_SettingE, LONG)
};

// The proxy reads settings back while it works, so the stored values matter here as much as the
// log. EstimatedBitRate has a getter but no setter: a test puts it into log->values itself, and
// until then it reads as 0.
class MPG2 : public Fake<IZMMPG2Encoder> {
 public:
  using Fake::Fake;
  FAKE_GET(get_VideoType, LONG) FAKE_PUT(put_VideoType, LONG) FAKE_PUT(put_Profile, LONG)
  FAKE_PUT(put_Level, LONG) FAKE_GET(get_FrameRate, LONG) FAKE_PUT(put_FrameRate, LONG)
  FAKE_GET(get_RateControl, LONG) FAKE_PUT(put_RateControl, LONG) FAKE_GET(get_BitRate, LONG)
  FAKE_PUT(put_BitRate, LONG) FAKE_GET(get_IFrames, LONG) FAKE_PUT(put_IFrames, LONG)
  FAKE_GET(get_PFrames, LONG) FAKE_PUT(put_PFrames, LONG) FAKE_GET(get_VBRQuality, LONG)
  FAKE_PUT(put_VBRQuality, LONG) FAKE_GET(get_VideoFormat, LONG) FAKE_PUT(put_VideoFormat, LONG)
  FAKE_GET(get_ShowWarnings, VARIANT_BOOL) FAKE_PUT(put_ShowWarnings, VARIANT_BOOL)
  FAKE_GET(get_EstimatedBitRate, LONG) FAKE_GET(get_DefaultMode, LONG) FAKE_PUT(put_DefaultMode, LONG)
  FAKE_GET(get_Profile, LONG) FAKE_GET(get_Level, LONG) FAKE_DO(Reset)
};

class AAC : public Fake<IZMAACEncoder> {
 public:
  using Fake::Fake;
  FAKE_PUT(put_BitRate, LONG) FAKE_PUT(put_Channels, LONG) FAKE_PUT(put_SwitchC, VARIANT_BOOL)
  FAKE_PUT(put_SettingE, LONG) FAKE_PUT(put_SettingC, LONG) FAKE_PUT(put_SettingB, LONG)
  FAKE_PUT(put_SettingD, LONG) FAKE_PUT(put_SwitchD, VARIANT_BOOL) FAKE_PUT(put_SettingA, LONG)
  FAKE_PUT(put_SampleRate, LONG) FAKE_PUT(put_SwitchA, VARIANT_BOOL) FAKE_PUT(put_SwitchB, VARIANT_BOOL)
  FAKE_GET(get_BitRate, LONG) FAKE_GET(get_Channels, LONG) FAKE_GET(get_SwitchC, VARIANT_BOOL)
  FAKE_GET(get_SettingE, LONG) FAKE_GET(get_SettingC, LONG) FAKE_GET(get_SettingB, LONG)
  FAKE_GET(get_SettingD, LONG) FAKE_GET(get_SwitchD, VARIANT_BOOL) FAKE_GET(get_SettingA, LONG)
  FAKE_GET(get_SampleRate, LONG) FAKE_GET(get_SwitchA, VARIANT_BOOL) FAKE_GET(get_SwitchB, VARIANT_BOOL)
  FAKE_DO(Reset)
};

class AMR : public Fake<IZMAMREncoder> {
 public:
  using Fake::Fake;
  FAKE_PUT(put_SettingA, LONG) FAKE_GET(get_SettingA, LONG) FAKE_DO(Reset)
};

// EndUpdate takes a LONG and is therefore declared through FAKE_PUT: it is logged as
// "EndUpdate=0", while BeginUpdate is a bare word.
class Resize : public Fake<IZMVResize> {
 public:
  using Fake::Fake;
  FAKE_GET(get_Enabled, VARIANT_BOOL) FAKE_PUT(put_Enabled, VARIANT_BOOL) FAKE_PUT(put_SettingA, LONG)
  FAKE_PUT(put_OutputWidth, LONG) FAKE_PUT(put_OutputHeight, LONG) FAKE_GET(get_ResizeMode, LONG)
  FAKE_PUT(put_ResizeMode, LONG) FAKE_GET(GetOutputWidth, LONG) FAKE_GET(GetOutputHeight, LONG)
  FAKE_PUT(put_SettingB, LONG) FAKE_DO(BeginUpdate) FAKE_PUT(EndUpdate, LONG) FAKE_DO(Reset)
  FAKE_PUT(put_SettingC, LONG) FAKE_PUT(put_SettingD, LONG) FAKE_PUT(put_FrameWidth, LONG)
  FAKE_PUT(put_FrameHeight, LONG) FAKE_PUT(put_SettingE, LONG) FAKE_PUT(put_SettingF, LONG)
  FAKE_PUT(put_SettingG, LONG) FAKE_GET(get_SettingA, LONG) FAKE_GET(get_OutputWidth, LONG)
  FAKE_GET(get_OutputHeight, LONG) FAKE_GET(get_SettingB, LONG) FAKE_GET(get_SettingC, LONG)
  FAKE_GET(get_SettingD, LONG) FAKE_GET(get_FrameWidth, LONG) FAKE_GET(get_FrameHeight, LONG)
  FAKE_GET(get_SettingE, LONG) FAKE_GET(get_SettingF, LONG) FAKE_GET(get_SettingG, LONG)
};

class Crop : public Fake<IZMVCrop> {
 public:
  using Fake::Fake;
  // The edges are stored as they come, with no check that right lies beyond left; the tests judge
  // the numbers from the log.
  FAKE_GET(get_Enabled, VARIANT_BOOL) FAKE_PUT(put_Enabled, VARIANT_BOOL) FAKE_PUT(put_Left, LONG)
  FAKE_PUT(put_Top, LONG) FAKE_PUT(put_Right, LONG) FAKE_PUT(put_Bottom, LONG) FAKE_GET(get_Left, LONG)
  FAKE_GET(get_Top, LONG) FAKE_GET(get_Right, LONG) FAKE_GET(get_Bottom, LONG) FAKE_DO(Reset)
};

class Deinterlace : public Fake<IZMVDeinterlace> {
 public:
  using Fake::Fake;
  FAKE_GET(get_Enabled, VARIANT_BOOL) FAKE_PUT(put_Enabled, VARIANT_BOOL) FAKE_PUT(put_SettingA, LONG)
  FAKE_DO(Reset) FAKE_PUT(put_SettingB, LONG) FAKE_GET(get_SettingA, LONG) FAKE_GET(get_SettingB, LONG)
};

class FrameRate : public Fake<IZMVFrameRateCtrl> {
 public:
  using Fake::Fake;
  FAKE_GET(get_Enabled, VARIANT_BOOL) FAKE_PUT(put_Enabled, VARIANT_BOOL) FAKE_PUT(put_FrameRate, double)
  FAKE_GET(get_FrameRate, double) FAKE_PUT(put_SettingA, VARIANT_BOOL) FAKE_DO(Reset)
  FAKE_GET(get_SettingA, VARIANT_BOOL)
};

// The still writer: formats 1 (no sub-formats, no quality, no multi-page) and 2 (three
// sub-formats, quality and multi-page); the extension is log->texts["extension"].
class Still : public Fake<IZRStlImgWrt> {
 public:
  using Fake::Fake;
  // Put is used here for its log entry "GetExtension=2", and its answer is dropped; the refusal is
  // tested on the next line so that no string is allocated for a failed call. The caller owns the
  // string returned and frees it with SysFreeString.
  STDMETHODIMP GetExtension(LONG format, BSTR* ext) override {
    Put("GetExtension", format);
    if (log_->failOn == "GetExtension") return log_->failHr;
    // Widens byte by byte, which is right for ASCII extensions. An extension the test has not set
    // comes out as an empty string.
    std::string t = log_->texts["extension"];
    *ext = SysAllocString(std::u16string(t.begin(), t.end()).c_str());
    return S_OK;
  }
  STDMETHODIMP GetSubFormatCount(LONG format, LONG* count) override {
    // The count is written even when the call is then refused, unlike in Get.
    Put("GetSubFormatCount", format);
    *count = format == 2 ? 3 : 0;
    return log_->failOn == "GetSubFormatCount" ? log_->failHr : S_OK;
  }
  FAKE_GET(get_Format, LONG) FAKE_PUT(put_Format, LONG) FAKE_PUT(put_SubFormat, LONG)
  FAKE_PUT(put_MultiPage, VARIANT_BOOL)
  STDMETHODIMP get_SupportsQualityFactor(VARIANT_BOOL* v) override {
    // The answer follows the format last stored by put_Format. Before one is stored, or when the
    // first put_Format was refused, Format reads as 0 and the answer is VARIANT_FALSE.
    HRESULT hr = Do("get_SupportsQualityFactor");
    *v = log_->values["Format"] == 2 ? VARIANT_TRUE : VARIANT_FALSE;
    return hr;
  }
  FAKE_PUT(put_QualityFactor, LONG)
  STDMETHODIMP get_SupportsMultiPage(VARIANT_BOOL* v) override {
    HRESULT hr = Do("get_SupportsMultiPage");
    *v = log_->values["Format"] == 2 ? VARIANT_TRUE : VARIANT_FALSE;
    return hr;
  }
  FAKE_PUT(put_NumberingDigits, LONG) FAKE_PUT(put_PromptOverwrite, VARIANT_BOOL)
  FAKE_GET(get_SubFormat, LONG) FAKE_GET(get_MultiPage, VARIANT_BOOL) FAKE_GET(get_QualityFactor, LONG)
  FAKE_GET(get_NumberingDigits, LONG) FAKE_GET(get_PromptOverwrite, VARIANT_BOOL) FAKE_DO(Reset)
};

class Iso : public Fake<IZMIsoMux> {
 public:
  using Fake::Fake;
  // A null title counts as empty. The text is narrowed character by character for the log, so
  // tests should use ASCII titles, and it is not kept in values or texts.
  STDMETHODIMP put_Title(BSTR title) override {
    std::u16string w = title ? std::u16string(title) : u"";
    log_->calls.push_back("put_Title=" + std::string(w.begin(), w.end()));
    return log_->failOn == "put_Title" ? log_->failHr : S_OK;
  }
  FAKE_PUT(put_SettingA, LONG)
};

// The common interface's memory image: a block of log->values["size"] bytes, each its index;
// "fill" (when set) is the size it claims to have written.
class Common : public Fake<IZMMCommon> {
 public:
  using Fake::Fake;
  // The block last accepted by LoadFromMemory. It stays empty when none was loaded, which is what
  // a test checks after a size mismatch.
  std::vector<signed char> loaded;
  // The interface passes no length, so the size is taken from values["size"]: the caller's memory
  // must hold at least that many bytes.
  STDMETHODIMP LoadFromMemory(signed char* mem) override {
    Do("LoadFromMemory");
    if (log_->failOn == "LoadFromMemory") return log_->failHr;
    loaded.assign(mem, mem + LONG(log_->values["size"]));
    return S_OK;
  }
  // Follows the two-step use of such calls: a null mem asks for the size, a second call with a
  // buffer fills it. The two are logged under different names so that failOn can refuse one and
  // let the other through.
  STDMETHODIMP WriteToMemory(signed char* mem, LONG* size) override {
    log_->calls.push_back(mem ? "WriteToMemory(buffer)" : "WriteToMemory");
    if (log_->failOn == (mem ? "WriteToMemory(buffer)" : "WriteToMemory")) return log_->failHr;
    LONG n = LONG(log_->values["size"]);
    if (mem) {
      // size is the buffer's capacity on entry, and a missing or too small one is refused before a
      // byte is written.
      if (!size || *size < n) return E_INVALIDARG;
      for (LONG i = 0; i < n; ++i) mem[i] = static_cast<signed char>(i);
      // Changes just the reported size: with size 16 and fill 64, 16 bytes are written and 64 are
      // claimed.
      if (log_->values.count("fill")) n = LONG(log_->values["fill"]);
    }
    if (size) *size = n;
    return S_OK;
  }
  // IDispatch and the rest: not used here.
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  // These stubs neither log nor touch their outputs, so a wrapper that began to use one would get
  // E_NOTIMPL without a trace in calls.
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP get_FilterName(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP ExportSettings(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP ImportSettings(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP LoadSettings() override { return E_NOTIMPL; }
  STDMETHODIMP CommitSettings() override { return E_NOTIMPL; }
  STDMETHODIMP get_FilterState(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_InputPinsCount(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_OutputPinsCount(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_InputPinName(LONG, BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_OutputPinName(LONG, BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_IsVornInputPinConnected(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP get_IsVornOutputPinConnected(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
#define FAKE_PIN_LONG(n) \
  STDMETHODIMP n(LONG, LONG*) override { return E_NOTIMPL; }
  FAKE_PIN_LONG(get_InputPinStreamType) FAKE_PIN_LONG(get_OutputPinStreamType) FAKE_PIN_LONG(get_InWidth)
  FAKE_PIN_LONG(get_InHeight) FAKE_PIN_LONG(get_OutWidth) FAKE_PIN_LONG(get_OutHeight) FAKE_PIN_LONG(get_InBits)
  FAKE_PIN_LONG(get_OutBits) FAKE_PIN_LONG(get_InChannels) FAKE_PIN_LONG(get_OutChannels)
  FAKE_PIN_LONG(get_InBitsPerSample) FAKE_PIN_LONG(get_OutBitsPerSample) FAKE_PIN_LONG(get_InSamplesPerSec)
  FAKE_PIN_LONG(get_OutSamplesPerSec) FAKE_PIN_LONG(get_InputAspectRatioX) FAKE_PIN_LONG(get_InputAspectRatioY)
#undef FAKE_PIN_LONG
  STDMETHODIMP get_InputPinStreamSubType(LONG, BSTR*) override { return E_NOTIMPL; }
};

#undef FAKE_PUT
#undef FAKE_GET
#undef FAKE_DO

}  // namespace fakes
