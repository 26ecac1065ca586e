// The moniker collections over the DirectShow runtime's device enumerator: what each kind of
// collection lists from devices registered in a registry of the test's own, the list and
// selection operations with an owner that records and refuses, the processor registration, and
// a collection driven through IDispatch by names as a script would.
#include <gtest/gtest.h>

#include <dshow.h>
#include <uuids.h>
#include <ksmedia.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "collections/moniker_classes.h"
#include "zr_test.h"

// The runtime's class objects (the filter mapper, the device enumerator).
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);

namespace {

std::string Narrow(const OLECHAR* s) {
  std::string out;
  for (; s && *s; ++s) out += char(*s < 128 ? *s : '?');
  return out;
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// ---- devices in the test's registry ----

struct Pin {
  DWORD flags;
  std::vector<GUID> majors;
};

struct Device {
  GUID category;
  const char16_t* instance;  // the enumerator lists instances in name order
  const char16_t* name;
  std::vector<Pin> pins = {{REG_PINFLAG_B_OUTPUT, {MEDIATYPE_Video}}};
  DWORD version = 2;
};

const CLSID kDeviceClass = zr::detail::ParseGuid("6A0B1C2D-3E4F-4A5B-8C6D-7E8F9A0B1C2D");
const GUID kFullFramesClass = zr::detail::ParseGuid("E2B7DB22-38C5-11D5-91F6-00104BDB8FF9");
const GUID kLayer3Class = zr::detail::ParseGuid("B8D27088-FF5F-4B7C-98DC-0E91A1696286");
const GUID kMajor84 = zr::detail::ParseGuid("00000084-524F-11CE-9F53-0020AF0BA770");

void Register(const Device& d) {
  CComPtr<IFilterMapper2> mapper;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                   reinterpret_cast<void**>(&mapper)));
  std::vector<std::vector<REGPINTYPES>> types;
  for (const Pin& p : d.pins) {
    std::vector<REGPINTYPES> t;
    for (const GUID& m : p.majors) t.push_back({&m, &GUID_NULL});
    types.push_back(std::move(t));
  }
  std::vector<REGFILTERPINS2> pins2;
  std::vector<REGFILTERPINS> pins1;
  for (size_t i = 0; i < d.pins.size(); ++i) {
    pins2.push_back({d.pins[i].flags, 1, UINT(types[i].size()), types[i].data(), 0, nullptr, nullptr});
    pins1.push_back({nullptr, FALSE, (d.pins[i].flags & REG_PINFLAG_B_OUTPUT) ? TRUE : FALSE, FALSE, FALSE, nullptr,
                     nullptr, UINT(types[i].size()), types[i].data()});
  }
  REGFILTER2 rf{};
  rf.dwVersion = d.version;
  rf.dwMerit = MERIT_DO_NOT_USE;
  if (d.version >= 2) {
    rf.cPins2 = ULONG(pins2.size());
    rf.rgPins2 = pins2.data();
  } else {
    rf.cPins = ULONG(pins1.size());
    rf.rgPins = pins1.data();
  }
  ASSERT_EQ(S_OK, mapper->RegisterFilter(kDeviceClass, d.name, nullptr, &d.category, d.instance, &rf));
}

void SetDefaultValue(const std::u16string& path, const char16_t* value) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                           &key, nullptr));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                          DWORD((std::char_traits<char16_t>::length(value) + 1) * 2)));
  RegCloseKey(key);
}

bool KeyExists(const std::u16string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

std::u16string ReadString(const std::u16string& path, const char16_t* value) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return u"<no key>";
  char16_t buffer[256] = {};
  DWORD size = sizeof(buffer) - 2, type = 0;
  LONG err = RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  return err == ERROR_SUCCESS ? std::u16string(buffer) : u"<no value>";
}

// ---- owners ----

// Records the callbacks as text and refuses what it is told to.
template <class Base, class TColl, class TItem>
class RecordingOwner : public Base {
 public:
  HRESULT OnItemAdded(TColl*, TItem* item) override { return Note("added " + NameOf(item), refuseAdd); }
  HRESULT OnItemRemoving(TColl*, TItem* item) override {
    return Note("removing " + NameOf(item), refuseRemove && (refuseOnly.empty() || NameOf(item) == refuseOnly));
  }
  HRESULT OnSelectionChanging(TColl*, TItem* item) override {
    return Note("changing " + NameOf(item), item ? refuseSelect : refuseClear);
  }
  HRESULT ShowItemDialog(TColl*, TItem* item, LONG dialog, LONG hwnd) override {
    Note("show " + NameOf(item) + " " + std::to_string(dialog) + " " + std::to_string(hwnd), false);
    return S_OK;
  }
  HRESULT ItemHasDialog(TColl*, TItem*, LONG dialog, VARIANT_BOOL* has) override {
    *has = dialog == 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  static std::string NameOf(TItem* item) { return item && item->m_bstrFriendlyName ? Narrow(item->m_bstrFriendlyName) : "none"; }
  HRESULT Note(const std::string& what, bool refuse) {
    calls.push_back(what);
    return refuse ? E_ACCESSDENIED : S_OK;
  }
  std::vector<std::string> calls;
  bool refuseAdd = false, refuseRemove = false, refuseSelect = false, refuseClear = false;
  std::string refuseOnly;
};

class DevicesOwner : public RecordingOwner<CzrmmDevicesContainer, CzrmmDevices, CzrmmDevice> {
 public:
  HRESULT OnSelectionChanged(CzrmmDevices*, CzrmmDevice* item) override { return Note("changed " + NameOf(item), false); }
};
class ProcessorsOwner : public RecordingOwner<CzrmmProcessorsContainer, CzrmmProcessors, CzrmmProcessor> {};
class CompressorsOwner : public RecordingOwner<CzrmmCompressorsContainer, CzrmmCompressors, CzrmmCompressor> {};

// ---- the fixture ----

class MonikerCollectionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    for (const CLSID* c : {&CLSID_FilterMapper2, &CLSID_SystemDeviceEnum}) {
      IClassFactory* factory = nullptr;
      ASSERT_EQ(S_OK, DllGetClassObject(*c, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
      DWORD cookie = 0;
      ASSERT_EQ(S_OK, CoRegisterClassObject(*c, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
      cookies_.push_back(cookie);
      factory->Release();
    }
  }
  static void TearDownTestSuite() {
    for (DWORD c : cookies_) CoRevokeClassObject(c);
    cookies_.clear();
    CoUninitialize();
  }

  template <class TColl, class Owner>
  CComPtr<TColl> Make(Owner* owner, std::vector<MonikerCategoryEntry> entries) {
    TColl* raw = nullptr;
    EXPECT_EQ(S_OK, CreateMonikerCollection(owner, &raw));
    CComPtr<TColl> c;
    c.Attach(raw);
    entries.push_back({GUID_NULL, 0, 0});
    EXPECT_EQ(S_OK, c->SetCategories(entries.data()));
    return c;
  }

  // "FriendlyName/type" of every item in list order.
  template <class TColl>
  static std::vector<std::string> List(TColl* c) {
    std::vector<std::string> out;
    LONG n = 0;
    EXPECT_EQ(S_OK, c->get_Count(&n));
    for (LONG i = 0; i < n; ++i) {
      CComPtr<std::remove_pointer_t<decltype(ItemItfOf(&TColl::Item))>> item;
      EXPECT_EQ(S_OK, c->Item(i, &item));
      CComQIPtr<IzrmmMonikerItem> inner(item);
      out.push_back(inner ? Narrow(inner->GetStoredName()) + "/" + std::to_string(inner->GetItemType()) : "?");
    }
    return out;
  }
  template <class C, class I>
  static I* ItemItfOf(HRESULT (STDMETHODCALLTYPE C::*)(LONG, I**));

  zrtest::RegistryScope registry_;
  static std::vector<DWORD> cookies_;
};

std::vector<DWORD> MonikerCollectionTest::cookies_;

}  // namespace

// Each collection kind with its owners' categories: what it lists of the registered devices.
TEST_F(MonikerCollectionTest, CategoriesListTheirDevices) {
  using P = Pin;
  const DWORD out = REG_PINFLAG_B_OUTPUT;
  struct Case {
    const char* label;
    int kind;  // 0 devices, 1 renderers, 2 target devices, 3 processors, 4 compressors
    std::vector<MonikerCategoryEntry> entries;
    std::vector<Device> devices;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"video devices: one device of two categories once, two of one name twice, media tests",
       0,
       {{CLSID_VideoInputDeviceCategory, 0, 0},
        {AM_KSCATEGORY_CAPTURE, 0, MONIKER_MEDIA_VIDEO},
        {KSCATEGORY_BDA_RECEIVER_COMPONENT, 0, MONIKER_MEDIA_STREAM}},
       {{CLSID_VideoInputDeviceCategory, u"1", u"Cam"},
        {CLSID_VideoInputDeviceCategory, u"2", u"Twin"},
        {CLSID_VideoInputDeviceCategory, u"3", u"Twin"},
        {AM_KSCATEGORY_CAPTURE, u"1", u"Cam"},
        {AM_KSCATEGORY_CAPTURE, u"2", u"KS Mic", {P{out, {MEDIATYPE_Audio}}}},
        {AM_KSCATEGORY_CAPTURE, u"3", u"KS Card", {P{out, {MEDIATYPE_Interleaved}}}},
        {KSCATEGORY_BDA_RECEIVER_COMPONENT, u"1", u"Receiver", {P{out, {MEDIATYPE_Stream}}}},
        {KSCATEGORY_BDA_RECEIVER_COMPONENT, u"2", u"Demux", {P{0, {MEDIATYPE_Stream}}, P{0, {MEDIATYPE_Stream}}}},
        {KSCATEGORY_BDA_RECEIVER_COMPONENT, u"3", u"Tuner", {P{0, {kMajor84}}, P{0, {kMajor84}}}},
        {KSCATEGORY_BDA_RECEIVER_COMPONENT, u"4", u"Mixed", {P{0, {kMajor84}}, P{0, {MEDIATYPE_Stream}}}},
        {KSCATEGORY_BDA_RECEIVER_COMPONENT, u"5", u"No types", {P{0, {}}, P{0, {}}}},
        {KSCATEGORY_BDA_RECEIVER_COMPONENT, u"6", u"Radio", {P{out, {MEDIATYPE_Audio}}}}},
       {"Cam/0", "Twin/0", "Twin/0", "KS Card/0", "Receiver/0", "Demux/0", "Tuner/0"}},
      {"audio devices: capture filters with audio-only output",
       0,
       {{CLSID_AudioInputDeviceCategory, 0, 0}, {AM_KSCATEGORY_CAPTURE, 0, MONIKER_MEDIA_AUDIO_ONLY}},
       {{CLSID_AudioInputDeviceCategory, u"1", u"Line In", {P{out, {MEDIATYPE_Audio}}}},
        {AM_KSCATEGORY_CAPTURE, u"1", u"AV Card", {P{out, {MEDIATYPE_Video, MEDIATYPE_Audio}}}},
        {AM_KSCATEGORY_CAPTURE, u"2", u"USB Mic", {P{out, {MEDIATYPE_Audio}}}},
        {AM_KSCATEGORY_CAPTURE, u"3", u"Old Mic", {P{out, {MEDIATYPE_Audio}}}, 1},
        {AM_KSCATEGORY_CAPTURE, u"4", u"Input only", {P{0, {MEDIATYPE_Audio}}}}},
       {"Line In/0", "USB Mic/0", "Old Mic/0"}},
      {"audio renderers",
       1,
       {{CLSID_AudioRendererCategory, 0, 0}},
       {{CLSID_AudioRendererCategory, u"1", u"Speakers", {P{0, {MEDIATYPE_Audio}}}},
        {CLSID_MidiRendererCategory, u"1", u"Synth", {P{0, {MEDIATYPE_Midi}}}}},
       {"Speakers/0"}},
      {"MIDI renderers",
       1,
       {{CLSID_MidiRendererCategory, 0, 0}},
       {{CLSID_MidiRendererCategory, u"1", u"Synth", {P{0, {MEDIATYPE_Midi}}}}},
       {"Synth/0"}},
      {"target devices",
       2,
       {{AM_KSCATEGORY_RENDER, 0, 0}},
       {{AM_KSCATEGORY_RENDER, u"1", u"Phone"}, {AM_KSCATEGORY_RENDER, u"2", u"Player"}},
       {"Phone/0", "Player/0"}},
      {"video processors: the makers' and external ones with their types",
       3,
       {{CLSID_VornVideoProcessorCategory, zrmmProcessorType_Vorn_Video, 0},
        {DMOCATEGORY_VIDEO_EFFECT, zrmmProcessorType_External_Video, 0}},
       {{CLSID_VornVideoProcessorCategory, u"1", u"Resize"},
        {CLSID_VornVideoProcessorCategory, u"2", u"Crop"},
        {DMOCATEGORY_VIDEO_EFFECT, u"1", u"Sharpen"},
        {DMOCATEGORY_AUDIO_EFFECT, u"1", u"Echo"}},
       {"Resize/4", "Crop/4", "Sharpen/3"}},
      {"audio processors",
       3,
       {{CLSID_VornAudioProcessorCategory, zrmmProcessorType_Vorn_Audio, 0},
        {DMOCATEGORY_AUDIO_EFFECT, zrmmProcessorType_External_Audio, 0}},
       {{CLSID_VornAudioProcessorCategory, u"1", u"Volume"}, {DMOCATEGORY_AUDIO_EFFECT, u"1", u"Echo"}},
       {"Volume/5", "Echo/2"}},
      {"video compressors: the full-frame entry first under its own name, media-object wrappers left out",
       4,
       {{CLSID_VideoCompressorCategory, 0, 0}},
       {{CLSID_LegacyAmFilterCategory, u"{E2B7DB22-38C5-11D5-91F6-00104BDB8FF9}", u"Uncompressed"},
        {CLSID_VideoCompressorCategory, u"1", u"Vorn H.264 Encoder (DMO)"},
        {CLSID_VideoCompressorCategory, u"2", u"vorn H.264 Encoder (DMO)"},
        {CLSID_VideoCompressorCategory, u"3", u"Vorn H.264 Encoder"},
        {CLSID_VideoCompressorCategory, u"4", u"Vorn (DMO)"}},
       {"Full Frames (Uncompressed)/0", "vorn H.264 Encoder (DMO)/0", "Vorn H.264 Encoder/0"}},
      {"video compressors without the full-frame filter",
       4,
       {{CLSID_VideoCompressorCategory, 0, 0}},
       {{CLSID_VideoCompressorCategory, u"1", u"MJPEG Compressor"}, {CLSID_VideoCompressorCategory, u"2", u"DV"}},
       {"MJPEG Compressor/0", "DV/0"}},
      {"audio compressors: the Layer-3 encoder first under its registered name",
       4,
       {{CLSID_AudioCompressorCategory, 0, 0}},
       {{CLSID_AudioCompressorCategory, u"1", u"PCM"},
        {CLSID_LegacyAmFilterCategory, u"{B8D27088-FF5F-4B7C-98DC-0E91A1696286}", u"Vorn MPEG Layer-3"}},
       {"Vorn MPEG Layer-3/0", "PCM/0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    zrtest::RegistryScope registry;
    for (const Device& d : c.devices) Register(d);
    std::vector<std::string> got;
    switch (c.kind) {
      case 0: got = List(Make<CzrmmDevices>(static_cast<CzrmmDevicesContainer*>(nullptr), c.entries).p); break;
      case 1: got = List(Make<CzrmmRenderers>(static_cast<CzrmmRenderersContainer*>(nullptr), c.entries).p); break;
      case 2:
        got = List(Make<CzrmmTargetDevices>(static_cast<CzrmmTargetDevicesContainer*>(nullptr), c.entries).p);
        break;
      case 3: got = List(Make<CzrmmProcessors>(static_cast<CzrmmProcessorsContainer*>(nullptr), c.entries).p); break;
      case 4:
        got = List(Make<CzrmmCompressors>(static_cast<CzrmmCompressorsContainer*>(nullptr), c.entries).p);
        break;
    }
    EXPECT_EQ(c.expected, got);
  }
}
