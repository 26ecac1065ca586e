// The moniker collections over the DirectShow runtime's device enumerator: what each kind of
// collection lists from devices registered in a registry of the test's own, the list and
// selection operations with an owner that records and refuses, the processor registration, and
// a collection driven through IDispatch by names as a script would.
#include <gtest/gtest.h>

#include <dshow.h>
#include <uuids.h>
#include <ksmedia.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <zr_sysfilters.h>

#include "collections/moniker_classes.h"
#include "zr_test.h"

// The runtime's class objects (the filter mapper, the device enumerator).
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);

namespace {

// Accepts null and gives an empty string for it; characters outside ASCII become '?', so the
// expected lists can be written as plain char text.
std::string Narrow(const OLECHAR* s) {
  std::string out;
  for (; s && *s; ++s) out += char(*s < 128 ? *s : '?');
  return out;
}

// ---- devices in the test's registry ----

struct Pin {
  // 0 means an input pin, REG_PINFLAG_B_OUTPUT an output pin.
  DWORD flags;
  std::vector<GUID> majors;
};

// Describes one registration. A row that names only category, instance and name gets one video
// output pin and version 2 from the defaults, which suits the cases where pins do not matter.
struct Device {
  GUID category;
  const char16_t* instance;  // the enumerator lists instances in name order
  const char16_t* name;
  std::vector<Pin> pins = {{REG_PINFLAG_B_OUTPUT, {MEDIATYPE_Video}}};
  // With version 1 Register uses the older pin structures, so the media tests are also run against
  // that registration format ("Old Mic").
  DWORD version = 2;
};

// All devices share this class; what keeps them apart in the registry is the instance name within
// a category.
const CLSID kDeviceClass = zr::detail::ParseGuid("6A0B1C2D-3E4F-4A5B-8C6D-7E8F9A0B1C2D");
const GUID kMajor84 = zr::detail::ParseGuid("00000084-524F-11CE-9F53-0020AF0BA770");

// Turns a Device into the mapper's structures and registers it in whichever registry is current.
// The nested pointers lead into local vectors and into the Device itself, so all of them must live
// until RegisterFilter returns.
void Register(const Device& d) {
  CComPtr<IFilterMapper2> mapper;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                   reinterpret_cast<void**>(&mapper)));
  // Filled completely before the second loop takes the addresses of its inner arrays.
  std::vector<std::vector<REGPINTYPES>> types;
  for (const Pin& p : d.pins) {
    std::vector<REGPINTYPES> t;
    for (const GUID& m : p.majors) t.push_back({&m, &GUID_NULL});
    types.push_back(std::move(t));
  }
  std::vector<REGFILTERPINS2> pins2;
  std::vector<REGFILTERPINS> pins1;
  // Builds the pins in both formats and lets the version choose below; the older format states the
  // direction as a BOOL instead of a flag.
  for (size_t i = 0; i < d.pins.size(); ++i) {
    pins2.push_back({d.pins[i].flags, 1, UINT(types[i].size()), types[i].data(), 0, nullptr, nullptr});
    pins1.push_back({nullptr, FALSE, (d.pins[i].flags & REG_PINFLAG_B_OUTPUT) ? TRUE : FALSE, FALSE, FALSE, nullptr,
                     nullptr, UINT(types[i].size()), types[i].data()});
  }
  REGFILTER2 rf{};
  rf.dwVersion = d.version;
  // This merit keeps filters out of intelligent connection, yet the tests still expect the devices
  // to be listed, so collections do not sort out by merit.
  rf.dwMerit = MERIT_DO_NOT_USE;
  // The two pin lists share a union in REGFILTER2, so only the one that belongs to the version may
  // be set.
  if (d.version >= 2) {
    rf.cPins2 = ULONG(pins2.size());
    rf.rgPins2 = pins2.data();
  } else {
    rf.cPins = ULONG(pins1.size());
    rf.rgPins = pins1.data();
  }
  ASSERT_EQ(S_OK, mapper->RegisterFilter(kDeviceClass, d.name, nullptr, &d.category, d.instance, &rf));
}

// Writes the unnamed value of a key and creates the key if needed. The tests use it to give a
// class identifier its name.
void SetDefaultValue(const std::u16string& path, const char16_t* value) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                           &key, nullptr));
  // The size is in bytes and includes the terminator: "Filter A" has 8 characters, so (8 + 1) * 2
  // = 18.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                          DWORD((std::char_traits<char16_t>::length(value) + 1) * 2)));
  RegCloseKey(key);
}

// Opening for reading is the test, so the check never creates the key it asks about.
bool KeyExists(const std::u16string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

std::u16string ReadString(const std::u16string& path, const char16_t* value) {
  HKEY key = nullptr;
  // A missing key and a missing value give different texts, so a failed comparison shows which of
  // the two it was.
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return u"<no key>";
  char16_t buffer[256] = {};
  // Two bytes fewer than the zeroed buffer are offered, so the text is terminated even when the
  // stored value is not.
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
  // The call is noted before the refusal is returned, so refused calls appear in the list as well.
  HRESULT OnItemAdded(TColl*, TItem* item) override { return Note("added " + NameOf(item), refuseAdd); }
  HRESULT OnItemRemoving(TColl*, TItem* item) override {
    // With refuseOnly empty every removal is refused; otherwise only that of the named item, which
    // lets a RemoveAll be stopped halfway.
    return Note("removing " + NameOf(item), refuseRemove && (refuseOnly.empty() || NameOf(item) == refuseOnly));
  }
  HRESULT OnSelectionChanging(TColl*, TItem* item) override {
    // A null item means the selection is being cleared. Selecting and clearing have separate
    // switches because the collection treats a refusal differently in the two cases during a
    // removal.
    return Note("changing " + NameOf(item), item ? refuseSelect : refuseClear);
  }
  HRESULT ShowItemDialog(TColl*, TItem* item, LONG dialog, LONG hwnd) override {
    // Writes item, dialog number and window into one line, such as "show Alpha 0 77", to prove
    // that all three arrive.
    Note("show " + NameOf(item) + " " + std::to_string(dialog) + " " + std::to_string(hwnd), false);
    return S_OK;
  }
  // Only dialog 0 exists, and the query is not recorded, so it does not disturb the expected call
  // lists.
  HRESULT ItemHasDialog(TColl*, TItem*, LONG dialog, VARIANT_BOOL* has) override {
    *has = dialog == 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  // A null item, or one without a friendly name, is written as "none".
  static std::string NameOf(TItem* item) { return item && item->m_bstrFriendlyName ? Narrow(item->m_bstrFriendlyName) : "none"; }
  // E_ACCESSDENIED serves as a recognisable refusal: when a test gets it back, the collection has
  // passed on the owner's own result.
  HRESULT Note(const std::string& what, bool refuse) {
    calls.push_back(what);
    return refuse ? E_ACCESSDENIED : S_OK;
  }
  // The tests clear this list before an operation, so that it holds just the calls that operation
  // causes.
  std::vector<std::string> calls;
  bool refuseAdd = false, refuseRemove = false, refuseSelect = false, refuseClear = false;
  std::string refuseOnly;
};

class DevicesOwner : public RecordingOwner<CzrmmDevicesContainer, CzrmmDevices, CzrmmDevice> {
 public:
  // Reports a change that has already happened, so it has no refusal switch.
  HRESULT OnSelectionChanged(CzrmmDevices*, CzrmmDevice* item) override { return Note("changed " + NameOf(item), false); }
};
// Processor collections have no selection, so only the shared callbacks are needed.
class ProcessorsOwner : public RecordingOwner<CzrmmProcessorsContainer, CzrmmProcessors, CzrmmProcessor> {};
class CompressorsOwner : public RecordingOwner<CzrmmCompressorsContainer, CzrmmCompressors, CzrmmCompressor> {};

// ---- the fixture ----

// A registry of its own, in memory when the machine has a memory file system (the registry
// syncs its files on every write).
std::unique_ptr<zrtest::RegistryScope> FreshRegistry() {
  // Tests whether /dev/shm can be written to; if not, the present TMPDIR is passed on. The
  // override lasts until the function returns, after the registry has been made.
  bool shm = access("/dev/shm", W_OK) == 0;
  zrtest::EnvVarScope tmp("TMPDIR", shm ? "/dev/shm" : std::getenv("TMPDIR"));
  return std::make_unique<zrtest::RegistryScope>();
}

class MonikerCollectionTest : public ::testing::Test {
 protected:
  // Only COM and the two class objects are shared by the suite. They hold no registrations, so
  // each test can still have an empty registry.
  static void SetUpTestSuite() {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    for (const CLSID* c : {&CLSID_FilterMapper2, &CLSID_SystemDeviceEnum}) {
      IClassFactory* factory = nullptr;
      ASSERT_EQ(S_OK, DllGetClassObject(*c, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
      DWORD cookie = 0;
      ASSERT_EQ(S_OK, CoRegisterClassObject(*c, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
      cookies_.push_back(cookie);
      // COM keeps its own reference to the factory, so the one from DllGetClassObject is given
      // back here.
      factory->Release();
    }
  }
  // Revokes the class objects while COM is still initialised, since the cookies mean nothing
  // afterwards.
  static void TearDownTestSuite() {
    for (DWORD c : cookies_) CoRevokeClassObject(c);
    cookies_.clear();
    CoUninitialize();
  }

  template <class TColl, class Owner>
  CComPtr<TColl> Make(Owner* owner, std::vector<MonikerCategoryEntry> entries) {
    // CreateMonikerCollection hands over a reference; Attach below takes it without adding
    // another, so the last CComPtr to go destroys the collection.
    TColl* raw = nullptr;
    EXPECT_EQ(S_OK, CreateMonikerCollection(owner, &raw));
    CComPtr<TColl> c;
    c.Attach(raw);
    // The list is taken by value so that the GUID_NULL terminator can be appended without touching
    // the caller's.
    entries.push_back({GUID_NULL, 0, 0});
    // Sets the categories and fills the list in the same step: an owner has been told of every
    // item by the time Make returns.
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
      // Works out the item interface from the signature of the collection's Item, for example
      // IzrmmDevice for CzrmmDevices, so one function serves all five collections.
      CComPtr<std::remove_pointer_t<decltype(ItemItfOf(&TColl::Item))>> item;
      EXPECT_EQ(S_OK, c->Item(i, &item));
      // The private interface gives the stored name and type directly. The name stays the item's
      // property, so it is only read and not freed.
      CComQIPtr<IzrmmMonikerItem> inner(item);
      out.push_back(inner ? Narrow(inner->GetStoredName()) + "/" + std::to_string(inner->GetItemType()) : "?");
    }
    return out;
  }
  template <class C, class I>
  static I* ItemItfOf(HRESULT (STDMETHODCALLTYPE C::*)(LONG, I**));

  // Made anew with each fixture object, so every test starts without the devices of the one
  // before.
  std::unique_ptr<zrtest::RegistryScope> registry_ = FreshRegistry();
  static std::vector<DWORD> cookies_;
};

std::vector<DWORD> MonikerCollectionTest::cookies_;

}  // namespace

// Each collection kind with its owners' categories: what it lists of the registered devices.
TEST_F(MonikerCollectionTest, CategoriesListTheirDevices) {
  using P = Pin;
  // Short name for the output flag in the table; pins with 0 are inputs.
  const DWORD out = REG_PINFLAG_B_OUTPUT;
  struct Case {
    const char* label;
    // Selects the collection class in the switch below, as the collections are different types and
    // cannot share one table column.
    int kind;  // 0 devices, 1 renderers, 2 target devices, 3 processors, 4 compressors
    std::vector<MonikerCategoryEntry> entries;
    // May hold devices of categories that are not in the entries: "Echo" is registered as an audio
    // effect in the video processor case and must not appear.
    std::vector<Device> devices;
    // Name and type in list order. The type is the one from the category entry, so processors show
    // 4 and 3, while entries without a type give 0.
    std::vector<std::string> expected;
  };
  // In the first case "Cam" stands in two categories and is listed once, while the two "Twin"
  // entries within one category both stay. "KS Mic" fails the video test and "KS Card" passes by
  // its interleaved type. Of the receiver components, "Mixed", "No types" and "Radio" are dropped,
  // and "Demux" and "Tuner" stay though they have input pins only.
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
    // Hides the fixture's registry for one case; it ends with the loop body, so devices do not
    // leak into the next case.
    auto registry = FreshRegistry();
    // The devices must be there before the collection is made, since it reads them while it is
    // being created.
    for (const Device& d : c.devices) Register(d);
    std::vector<std::string> got;
    switch (c.kind) {
      // The cast gives the null owner a type: the owner's type cannot be deduced from a bare
      // nullptr.
      case 0: got = List(Make<CzrmmDevices>(static_cast<CzrmmDevicesContainer*>(nullptr), c.entries).p); break;
      case 1: got = List(Make<CzrmmRenderers>(static_cast<CzrmmRenderersContainer*>(nullptr), c.entries).p); break;
      case 2:
        got = List(Make<CzrmmTargetDevices>(static_cast<CzrmmTargetDevicesContainer*>(nullptr), c.entries).p);
        break;
      // Items come in the order of the category entries and then of the instances: Resize and Crop
      // with type 4, then Sharpen with 3.
      case 3: got = List(Make<CzrmmProcessors>(static_cast<CzrmmProcessorsContainer*>(nullptr), c.entries).p); break;
      // The leading entry depends on the registry: the full-frame filter is listed only if it is
      // registered, and then under a fixed name instead of "Uncompressed", while the Layer-3
      // encoder keeps its registered name although PCM comes from the category itself. Of the
      // "(DMO)" names, those beginning with "Vorn" are dropped; "vorn H.264 Encoder (DMO)" stays,
      // so that comparison heeds case.
      case 4:
        got = List(Make<CzrmmCompressors>(static_cast<CzrmmCompressorsContainer*>(nullptr), c.entries).p);
        break;
    }
    EXPECT_EQ(c.expected, got);
  }
}

namespace {

// Three capture devices in one category.
void RegisterThree() {
  Register({CLSID_VideoInputDeviceCategory, u"1", u"Alpha"});
  Register({CLSID_VideoInputDeviceCategory, u"2", u"Beta"});
  Register({CLSID_VideoInputDeviceCategory, u"3", u"Gamma"});
}

const std::vector<MonikerCategoryEntry> kVideoInput = {{CLSID_VideoInputDeviceCategory, 0, 0}};

// Returns the Name property, which is the moniker's display name that Find accepts, and not the
// friendly name; the owners' function of the same name gives the friendly one.
std::u16string NameOf(IzrmmDevice* item) {
  CComBSTR name;
  EXPECT_EQ(S_OK, item->get_Name(&name));
  return name ? std::u16string(name) : std::u16string();
}

}  // namespace

// List and selection operations in order, each with the owner's calls it causes.
TEST_F(MonikerCollectionTest, OperationsTellTheOwner) {
  // Runs a fixed sequence on one collection and checks, after each step, the result, the owner's
  // calls, the selection and the list.
  RegisterThree();
  // Declared before the collection, so that it is still alive if the collection is destroyed at
  // the end of the scope and calls it.
  DevicesOwner owner;
  CComPtr<CzrmmDevices> c = Make<CzrmmDevices>(&owner, kVideoInput);
  // The additions come from Make, in list order and before any operation of the test.
  ASSERT_EQ((std::vector<std::string>{"added Alpha", "added Beta", "added Gamma"}), owner.calls);
  // Fetches an item as a client would; the returned pointer releases it at the end of the
  // expression that uses it.
  auto item = [&](LONG i) {
    CComPtr<IzrmmDevice> p;
    EXPECT_EQ(S_OK, c->Item(i, &p));
    return p;
  };
  struct Step {
    // The steps build on one another: selection, list and the owner's switches carry over, so a
    // step cannot be moved or removed on its own.
    const char* what;
    std::function<HRESULT()> run;
    HRESULT result;
    std::vector<std::string> calls;
    LONG selection;
    std::vector<std::string> items;
  };
  using V = std::vector<std::string>;
  const V all = {"Alpha/0", "Beta/0", "Gamma/0"};
  // Receives nothing in the steps that use it, because the index is out of range in each of them.
  IzrmmDevice* out = nullptr;
  // With three items, index 3 clears the selection and 4 is refused. When the owner refuses to let
  // Beta go, RemoveAll has already removed Alpha and stops there, so Beta and Gamma remain. The
  // next Refresh stops at Beta too, then scans and adds only Alpha, which puts it last. A refused
  // addition of Alpha is taken back at once and ends the scan, so Beta and Gamma are not offered
  // and the list stays empty.
  const std::vector<Step> steps = {
      {"Item(Count)", [&] { return c->Item(3, &out); }, DISP_E_BADINDEX, {}, -1, all},
      {"Item(-1)", [&] { return c->Item(-1, &out); }, DISP_E_BADINDEX, {}, -1, all},
      {"Item without out", [&] { return c->Item(0, nullptr); }, E_POINTER, {}, -1, all},
      {"select 1", [&] { return c->put_Selection(1); }, S_OK, {"changing Beta", "changed Beta"}, 1, all},
      {"select 1 again", [&] { return c->put_Selection(1); }, S_OK, {}, 1, all},
      {"select Count: none", [&] { return c->put_Selection(3); }, S_OK, {"changing none", "changed none"}, -1, all},
      {"select Count + 1", [&] { return c->put_Selection(4); }, DISP_E_BADINDEX, {}, -1, all},
      {"select -2", [&] { return c->put_Selection(-2); }, DISP_E_BADINDEX, {}, -1, all},
      {"Selected = false selects", [&] { return item(2)->put_Selected(VARIANT_FALSE); }, S_OK,
       {"changing Gamma", "changed Gamma"}, 2, all},
      {"owner refuses a selection", [&] { owner.refuseSelect = true; return c->put_Selection(0); }, E_ACCESSDENIED,
       {"changing Alpha"}, 2, all},
      {"remove the selected item", [&] { owner.refuseSelect = false; return c->RemoveItemAt(2); }, S_OK,
       {"removing Gamma", "changing none", "changed none"}, -1, {"Alpha/0", "Beta/0"}},
      {"remove out of range", [&] { return c->RemoveItemAt(2); }, DISP_E_BADINDEX, {}, -1, {"Alpha/0", "Beta/0"}},
      {"Refresh removes all and clears the selection",
       [&] { c->put_Selection(0); owner.calls.clear(); return c->Refresh(); }, S_OK,
       {"removing Alpha", "changing none", "changed none", "removing Beta", "added Alpha", "added Beta", "added Gamma"},
       -1, all},
      {"RemoveAll stops at a refusal",
       [&] { owner.refuseRemove = true; owner.refuseOnly = "Beta"; return c->RemoveAllItems(); }, E_ACCESSDENIED,
       {"removing Alpha", "removing Beta"}, -1, {"Beta/0", "Gamma/0"}},
      {"Refresh keeps refused items and adds no duplicates", [&] { return c->Refresh(); }, S_OK,
       {"removing Beta", "added Alpha"}, -1, {"Beta/0", "Gamma/0", "Alpha/0"}},
      {"a refused clearing still removes the selected item",
       [&] {
         // refuseOnly still says "Beta", but it has no effect while refuseRemove is off.
         owner.refuseRemove = false;
         c->put_Selection(0);
         // Drops the calls of the selection made just before, so the step sees only those of the
         // removal.
         owner.calls.clear();
         // The owner objects to the clearing, yet the item is leaving anyway: it is removed, the
         // selection becomes -1, and no "changed" call follows.
         owner.refuseClear = true;
         return c->RemoveItemAt(0);
       },
       S_OK, {"removing Beta", "changing none"}, -1, {"Gamma/0", "Alpha/0"}},
      {"a refused addition is undone",
       [&] { owner.refuseClear = false; owner.refuseAdd = true; return c->Refresh(); }, E_ACCESSDENIED,
       {"removing Gamma", "removing Alpha", "added Alpha", "removing Alpha"}, -1, {}},
      {"Refresh after", [&] { owner.refuseAdd = false; return c->Refresh(); }, S_OK,
       {"added Alpha", "added Beta", "added Gamma"}, -1, all},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // Clears first, then runs; some steps clear once more in between to hide their own
    // preparation.
    owner.calls.clear();
    EXPECT_EQ(s.result, s.run());
    EXPECT_EQ(s.calls, owner.calls);
    // -9 is not a value the getter gives, while -1 is a valid answer for no selection.
    LONG selection = -9;
    EXPECT_EQ(S_OK, c->get_Selection(&selection));
    EXPECT_EQ(s.selection, selection);
    EXPECT_EQ(s.items, List(c.p));
  }
  // Destroying the collection removes the items through the owner.
  owner.calls.clear();
  // Gives up the last reference, so the destructor runs here and its calls can be checked while
  // the owner still exists.
  c.Release();
  EXPECT_EQ((V{"removing Alpha", "removing Beta", "removing Gamma"}), owner.calls);
}

// Find compares with the moniker's display name regardless of case. A friendly name, an empty
// text, null and an unknown name all give S_OK with -1, so callers must look at the index and not
// at the result.
TEST_F(MonikerCollectionTest, FindMatchesMonikersAndDisplayNames) {
  RegisterThree();
  CComPtr<CzrmmDevices> c = Make<CzrmmDevices>(static_cast<CzrmmDevicesContainer*>(nullptr), kVideoInput);
  CComPtr<IzrmmDevice> beta;
  ASSERT_EQ(S_OK, c->Item(1, &beta));
  std::u16string name = NameOf(beta);
  std::u16string upper = name;
  // Upper-cases the ASCII letters only, by subtracting 32, so the test does not depend on a
  // locale.
  for (char16_t& ch : upper)
    if (ch >= u'a' && ch <= u'z') ch = char16_t(ch - 32);
  // Differs from Beta's name in the last character only, which shows that the whole name is
  // compared.
  std::u16string other = name.substr(0, name.size() - 1) + u"9";
  // Without categories the list is empty, and Find must still succeed with -1.
  CComPtr<CzrmmDevices> empty = Make<CzrmmDevices>(static_cast<CzrmmDevicesContainer*>(nullptr), {});
  struct Case {
    CzrmmDevices* collection;
    std::u16string text;
    // Tells a null BSTR from an empty one, which are passed differently below.
    bool null;
    LONG index;
  };
  const Case cases[] = {
      {c, name, false, 1},    {c, upper, false, 1}, {c, other, false, -1}, {c, u"Beta", false, -1},
      {c, u"", false, -1},    {c, u"", true, -1},   {empty, name, false, -1}, {empty, u"", false, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(Narrow(k.text.c_str()));
    CComBSTR text(k.text.c_str());
    // A start value that is not expected anywhere, so an index left unwritten is noticed.
    LONG index = -9;
    EXPECT_EQ(S_OK, k.collection->Find(k.null ? nullptr : text.m_str, &index));
    EXPECT_EQ(k.index, index);
  }
  // The missing result pointer is an error even though the name would be found.
  EXPECT_EQ(E_POINTER, c->Find(CComBSTR(name.c_str()), nullptr));
}

// A client may keep an item after it has left its collection. The item must then still answer for
// its names, but refuse whatever needs the collection.
TEST_F(MonikerCollectionTest, ItemsOutsideTheirCollection) {
  RegisterThree();
  DevicesOwner owner;
  CComPtr<CzrmmDevices> c = Make<CzrmmDevices>(&owner, kVideoInput);
  CComPtr<IzrmmDevice> alpha;
  ASSERT_EQ(S_OK, c->Item(0, &alpha));
  // Goes from the interface to the implementing class to reach members that IzrmmDevice does not
  // have, such as ShowDialog and GetCollection.
  CzrmmDevice* inner = static_cast<CzrmmDevice*>(alpha.p);
  // Attached: dialogs go to the owner.
  owner.calls.clear();
  EXPECT_EQ(S_OK, inner->ShowDialog(zrmmProcessor_Dlg_Properties, 77));
  EXPECT_EQ((std::vector<std::string>{"show Alpha 0 77"}), owner.calls);
  VARIANT_BOOL has = VARIANT_FALSE;
  EXPECT_EQ(S_OK, inner->HasDialog(0, &has));
  EXPECT_EQ(VARIANT_TRUE, has);
  CComPtr<CzrmmDevices> back;
  // Returns a counted reference to the collection, which is released below so that the pointer can
  // be filled again later.
  EXPECT_EQ(S_OK, inner->GetCollection(&back));
  EXPECT_EQ(c.p, back.p);
  back.Release();

  // The list drops its reference, and alpha keeps the object alive.
  ASSERT_EQ(S_OK, c->RemoveItemAt(0));
  // The cleared pointer is what the item goes by from now on; left as it was, it could outlive the
  // collection it points to.
  EXPECT_EQ(nullptr, inner->m_pCollection);
  CComBSTR friendly;
  EXPECT_EQ(S_OK, alpha->get_FriendlyName(&friendly));
  EXPECT_EQ(u"Alpha", std::u16string(friendly));
  // The name still comes from the moniker, which the item keeps.
  EXPECT_NE(u"", NameOf(alpha));
  // Starts as true, so the false checked below must have been written by the getter.
  VARIANT_BOOL selected = VARIANT_TRUE;
  EXPECT_EQ(S_OK, alpha->get_Selected(&selected));
  EXPECT_EQ(VARIANT_FALSE, selected);
  // There is no collection left to select in, so the setter fails, while the getter above simply
  // answers false.
  EXPECT_EQ(E_FAIL, alpha->put_Selected(VARIANT_TRUE));
  EXPECT_EQ(E_FAIL, inner->ShowDialog(0, 0));
  has = VARIANT_TRUE;
  // A detached item answers the question with "no dialog" and S_OK; ShowDialog just above gives
  // E_FAIL.
  EXPECT_EQ(S_OK, inner->HasDialog(0, &has));
  EXPECT_EQ(VARIANT_FALSE, has);
  EXPECT_EQ(E_FAIL, inner->GetCollection(&back));
  // The wrapped object of a detached item is its moniker.
  CComQIPtr<IzrmmObjectWrapper> wrapper(alpha);
  ASSERT_TRUE(wrapper);
  CComPtr<IUnknown> wrapped;
  // Clients can get at the moniker this way even after the removal, for example to bind it;
  // replacing it is not offered.
  EXPECT_EQ(S_OK, wrapper->GetWrappedObject(&wrapped));
  CComQIPtr<IMoniker> moniker(wrapped);
  EXPECT_TRUE(moniker);
  EXPECT_EQ(E_NOTIMPL, wrapper->SetWrappedObject(nullptr));

  // Without an owner the dialogs are not implemented.
  CComPtr<CzrmmDevices> bare = Make<CzrmmDevices>(static_cast<CzrmmDevicesContainer*>(nullptr), kVideoInput);
  CComPtr<IzrmmDevice> first;
  ASSERT_EQ(S_OK, bare->Item(0, &first));
  // Attached, but to a collection without an owner: now both dialog functions give E_NOTIMPL,
  // which differs from the answers of a detached item.
  EXPECT_EQ(E_NOTIMPL, static_cast<CzrmmDevice*>(first.p)->ShowDialog(0, 0));
  EXPECT_EQ(E_NOTIMPL, static_cast<CzrmmDevice*>(first.p)->HasDialog(0, &has));
  IUnknown* e = nullptr;
  // The enumerator property exists in the interface but is not implemented, so clients have to
  // loop over Count and Item.
  EXPECT_EQ(E_NOTIMPL, bare->get__NewEnum(&e));
}

// Failures set the error information of the collection's dispinterface; each object answers
// ISupportErrorInfo and QueryInterface for its own versions only.
TEST_F(MonikerCollectionTest, ErrorInformationAndInterfaces) {
  RegisterThree();
  CComPtr<CzrmmDevices> c = Make<CzrmmDevices>(static_cast<CzrmmDevicesContainer*>(nullptr), kVideoInput);
  IzrmmDevice* out = nullptr;
  // The error object belongs to the thread, so an old one is cleared before the failing call.
  SetErrorInfo(0, nullptr);
  ASSERT_EQ(DISP_E_BADINDEX, c->Item(9, &out));
  CComPtr<IErrorInfo> info;
  ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
  GUID iid = GUID_NULL;
  info->GetGUID(&iid);
  // The error names the dual interface as its source, not the class.
  EXPECT_TRUE(IsEqualGUID(iid, IID_IzrmmDevices));
  CComBSTR description;
  info->GetDescription(&description);
  // A position of 0 means that the text begins with these words; a missing description would give
  // npos and fail.
  EXPECT_EQ(0u, std::u16string(description ? description.m_str : u"").find(u"ZRMM Error"));

  struct Q {
    // Given through one definite interface, because the classes reach IUnknown over several bases
    // and a direct conversion would be ambiguous.
    IUnknown* object;
    const IID* iid;
    HRESULT qi, errorInfo;
  };
  // Empty collections are enough here, since only their interfaces are asked for.
  CComPtr<CzrmmProcessors> processors = Make<CzrmmProcessors>(static_cast<CzrmmProcessorsContainer*>(nullptr), {});
  CComPtr<CzrmmCompressors> compressors =
      Make<CzrmmCompressors>(static_cast<CzrmmCompressorsContainer*>(nullptr), {});
  CComPtr<IzrmmDevice> item;
  ASSERT_EQ(S_OK, c->Item(0, &item));
  // The two kinds treat their first versions differently: compressors answer for
  // IzrmmCompressors1, whereas processors give E_NOINTERFACE for IzrmmProcessors1. The interfaces
  // that are not the library's dual ones can be queried but are not listed for error information.
  const Q cases[] = {
      {static_cast<IzrmmDevices*>(c), &IID_IzrmmDevices, S_OK, S_OK},
      {static_cast<IzrmmDevices*>(c), &IID_IDispatch, S_OK, S_FALSE},
      {static_cast<IzrmmProcessors*>(processors), &IID_IzrmmProcessors, S_OK, S_OK},
      {static_cast<IzrmmProcessors*>(processors), &IID_IzrmmProcessors1, E_NOINTERFACE, S_FALSE},
      {static_cast<IzrmmCompressors*>(compressors), &IID_IzrmmCompressors, S_OK, S_OK},
      {static_cast<IzrmmCompressors*>(compressors), &IID_IzrmmCompressors1, S_OK, S_OK},
      {item, &IID_IzrmmDevice, S_OK, S_OK},
      {item, &IID_IzrmmObjectWrapper, S_OK, S_FALSE},
      {item, &IID_IzrmmMonikerItem, S_OK, S_FALSE},
  };
  for (const Q& q : cases) {
    CComPtr<IUnknown> got;
    EXPECT_EQ(q.qi, q.object->QueryInterface(*q.iid, reinterpret_cast<void**>(&got)));
    CComQIPtr<ISupportErrorInfo> support(q.object);
    ASSERT_TRUE(support);
    // Asked even when QueryInterface failed, because an identifier the object does not support
    // must give S_FALSE and not an error.
    EXPECT_EQ(q.errorInfo, support->InterfaceSupportsErrorInfo(*q.iid));
  }
}

// A chain of selected processors: copies of available items, independent of them.
TEST_F(MonikerCollectionTest, ProcessorChains) {
  Register({CLSID_VornVideoProcessorCategory, u"1", u"Resize"});
  Register({CLSID_VornVideoProcessorCategory, u"2", u"Crop"});
  // The source list, filled from the registry; the chain further down has no categories and is
  // filled only by Add and InsertItemAt.
  CComPtr<CzrmmProcessors> available = Make<CzrmmProcessors>(
      static_cast<CzrmmProcessorsContainer*>(nullptr), {{CLSID_VornVideoProcessorCategory, zrmmProcessorType_Vorn_Video, 0}});
  ProcessorsOwner owner;
  CComPtr<CzrmmProcessors> chain = Make<CzrmmProcessors>(&owner, {});
  CComPtr<IzrmmProcessor> resize, crop;
  ASSERT_EQ(S_OK, available->Item(0, &resize));
  ASSERT_EQ(S_OK, available->Item(1, &crop));
  // An index of -1 appends, giving Crop. Adding Resize at 0 gives Resize, Crop, and adding Crop at
  // 2, equal to the count, appends it. With three items 4 is out of range, and so is -2. The same
  // item may be added twice.
  EXPECT_EQ(S_OK, chain->Add(crop, -1));
  EXPECT_EQ(S_OK, chain->Add(resize, 0));
  EXPECT_EQ(S_OK, chain->Add(crop, 2));
  EXPECT_EQ(DISP_E_BADINDEX, chain->Add(crop, 4));
  EXPECT_EQ(DISP_E_BADINDEX, chain->Add(crop, -2));
  EXPECT_EQ(E_POINTER, chain->Add(nullptr, 0));
  EXPECT_EQ((std::vector<std::string>{"Resize/4", "Crop/4", "Crop/4"}), List(chain.p));
  // Adding must copy the item and not move it: the source list is unchanged.
  EXPECT_EQ((std::vector<std::string>{"Resize/4", "Crop/4"}), List(available.p));
  EXPECT_EQ((std::vector<std::string>{"added Crop", "added Resize", "added Crop"}), owner.calls);
  CComPtr<IzrmmProcessor> copy;
  ASSERT_EQ(S_OK, chain->Item(1, &copy));
  // Different objects for the same moniker, so each place in the chain can have its own filter and
  // settings.
  EXPECT_NE(copy.p, crop.p);
  CComBSTR a, b;
  crop->get_Name(&a);
  copy->get_Name(&b);
  EXPECT_EQ(std::u16string(a), std::u16string(b));
  // Starts with a different type, so the value must come from the copied item.
  zrmmProcessorType type = zrmmProcessorType_Internal_Video;
  EXPECT_EQ(S_OK, copy->get_Type(&type));
  EXPECT_EQ(zrmmProcessorType_Vorn_Video, type);
  // A chain has no categories: Refresh keeps it.
  EXPECT_EQ(S_OK, chain->Refresh());
  EXPECT_EQ(3u, List(chain.p).size());
  // The filters the owner attached, in chain order.
  CFilterArray filters;
  // No filter is attached yet, so the count returned is 0.
  EXPECT_EQ(0, chain->GetSelectedFilters(&filters));
  CComPtr<IBaseFilter> filter;
  ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_NullRenderer, &filter));
  // Attaches a filter to the middle item only; the result holds this one filter and skips the
  // other two items.
  static_cast<CzrmmProcessor*>(copy.p)->SetFilter(filter);
  EXPECT_EQ(1, chain->GetSelectedFilters(&filters));
  ASSERT_EQ(1, filters.GetCount());
  EXPECT_EQ(filter.p, filters[0]);
  // Detaches the filter again and empties the array, so neither keeps it alive during the rest of
  // the test.
  static_cast<CzrmmProcessor*>(copy.p)->SetFilter(nullptr);
  filters.RemoveAll();
  // The settings readers' way: an item made for a moniker, linked at a position.
  CzrmmProcessor* made = nullptr;
  CComPtr<IMoniker> moniker;
  // GetMoniker returns a reference that the caller owns, hence Attach and not an assignment, which
  // would count it twice.
  moniker.Attach(static_cast<CzrmmProcessor*>(resize.p)->GetMoniker());
  // Makes an item with a reference for the caller but does not link it into the chain; type and
  // name are set before InsertItemAt tells the owner and shows it to clients.
  ASSERT_EQ(S_OK, chain->CreateItem(moniker, &made));
  made->m_lType = zrmmProcessorType_Vorn_Video;
  EXPECT_EQ(S_OK, made->SetStoredName(u"Restored"));
  EXPECT_EQ(S_OK, chain->InsertItemAt(made, 1));
  // The chain holds its own reference by now, so the creator's is given back.
  made->Release();
  EXPECT_EQ((std::vector<std::string>{"Resize/4", "Restored/4", "Crop/4", "Crop/4"}), List(chain.p));
  // Taking out index 1 removes "Restored" and index 0 then removes Resize. Two items are left, so
  // index 2 is refused.
  EXPECT_EQ(S_OK, chain->Remove(1));
  EXPECT_EQ(S_OK, chain->Remove(0));
  EXPECT_EQ(DISP_E_BADINDEX, chain->Remove(2));
  EXPECT_EQ(S_OK, chain->RemoveAll());
  EXPECT_EQ(0u, List(chain.p).size());
}

// Reliability is judged by the friendly name: the lower-case row must be recognised as well, and
// "IAC" must not match just because "IAC2" does.
TEST_F(MonikerCollectionTest, CompressorReliability) {
  struct Case {
    const char16_t* name;
    zrmmCompressor_Reliability reliability;
  };
  const Case cases[] = {
      {u"IAC2", zrmmCompressor_Reliability_Unstable},
      {u"wmvideo9 encoder dmo", zrmmCompressor_Reliability_Unstable},
      {u"ACELP.NET", zrmmCompressor_Reliability_Unstable},
      {u"Intel 4:2:0 Video V2.5", zrmmCompressor_Reliability_Unstable},
      {u"Vorn H.264 Encoder", zrmmCompressor_Reliability_Stable},
      {u"IAC", zrmmCompressor_Reliability_Stable},
  };
  // Holds the instance names while Register uses their characters. They run "ca", "cb", "cc" and
  // so on, so the enumerator's name order equals the order of the cases and item n belongs to case
  // n.
  std::vector<std::u16string> instances;
  for (size_t n = 0; n < std::size(cases); ++n) instances.push_back(u"c" + std::u16string(1, char16_t(u'a' + n)));
  for (size_t n = 0; n < std::size(cases); ++n)
    Register({CLSID_AudioCompressorCategory, instances[n].c_str(), cases[n].name, {{REG_PINFLAG_B_OUTPUT, {MEDIATYPE_Audio}}}});
  CComPtr<CzrmmCompressors> c = Make<CzrmmCompressors>(static_cast<CzrmmCompressorsContainer*>(nullptr),
                                                       {{CLSID_AudioCompressorCategory, 0, 0}});
  for (size_t n = 0; n < std::size(cases); ++n) {
    SCOPED_TRACE(Narrow(cases[n].name));
    CComPtr<IzrmmCompressor> item;
    // Relies on there being no leading Layer-3 entry: that encoder is not registered in this test,
    // so the list starts with the first case.
    ASSERT_EQ(S_OK, c->Item(LONG(n), &item));
    // None of the cases expects this value, so a getter that writes nothing is noticed.
    zrmmCompressor_Reliability r = zrmmCompressor_Reliability_Unusable;
    EXPECT_EQ(S_OK, item->get_Reliability(&r));
    EXPECT_EQ(cases[n].reliability, r);
  }
  // Compressors are found by moniker only.
  LONG index = -9;
  // A friendly name gives S_OK and -1, the same as for devices.
  EXPECT_EQ(S_OK, c->Find(CComBSTR(u"IAC2"), &index));
  EXPECT_EQ(-1, index);
  CComPtr<IzrmmCompressor> first;
  ASSERT_EQ(S_OK, c->Item(0, &first));
  CComBSTR name;
  first->get_Name(&name);
  EXPECT_EQ(S_OK, c->Find(name, &index));
  EXPECT_EQ(0, index);
}

// RegisterExternalProcessor writes an instance of the makers' processor category for a
// registered filter and removes it again, from the branch the filter's class is in; names other
// than a class identifier in braces never reach a key path.
TEST_F(MonikerCollectionTest, ExternalProcessorRegistration) {
  // Three class identifiers that differ in the last digit and in where the class is registered: A
  // in the normal branch, B only under Wow6432Node, C nowhere.
  const std::u16string kA = u"{0A1B2C3D-0000-4000-8000-00000000000A}";
  const std::u16string kB = u"{0A1B2C3D-0000-4000-8000-00000000000B}";  // in the 32-bit view only
  const std::u16string kC = u"{0A1B2C3D-0000-4000-8000-00000000000C}";  // not registered
  // The instances of the makers' video processor category, which is where a registration has to
  // appear for the video entries below.
  const std::u16string kInstances = u"CLSID\\{E526D606-22E7-494C-B81E-AC0A94BFE603}\\Instance\\";
  const std::u16string kWow = u"Wow6432Node\\";
  // Has the same digits in lower case; the key must nevertheless be written in the upper-case form
  // of kA.
  std::u16string lowerA = kA;
  for (char16_t& ch : lowerA)
    if (ch >= u'A' && ch <= u'F') ch = char16_t(ch + 32);
  struct Op {
    std::u16string name;
    VARIANT_BOOL reg;
    HRESULT result;
  };
  struct Case {
    const char* label;
    // True leaves the category list empty, so there is no processor category to register in, and
    // both directions give E_FAIL.
    bool chain;
    std::vector<Op> ops;
    // The collection's list after all operations, without a Refresh by the test.
    std::vector<std::string> listed;
    // Keys that must exist and keys that must not, each relative to HKEY_CLASSES_ROOT.
    std::vector<std::u16string> keys, noKeys;
  };
  // ERROR_FILE_NOT_FOUND as an HRESULT, given when the class or the instance has no key.
  const HRESULT kNotFound = HRESULT(0x80070002);
  // A flag of 1 unregisters, because only VARIANT_TRUE, which is -1, registers. Class B goes to
  // the 32-bit branch and so does not show up in this collection's list. The name "1" is the
  // instance of Resize itself: without the format check, unregistering it would delete that entry.
  // The refused registrations try path steps, a trailing part, an empty name, an overlong one and
  // a letter that is not hexadecimal.
  const std::vector<Case> cases = {
      {"register", false, {{kA, VARIANT_TRUE, S_OK}}, {"Resize/4", "Filter A/4", "Sharpen/3"}, {kInstances + kA}, {}},
      {"lower-case class identifier", false, {{lowerA, VARIANT_TRUE, S_OK}}, {"Resize/4", "Filter A/4", "Sharpen/3"},
       {kInstances + kA}, {}},
      {"register and unregister", false, {{kA, VARIANT_TRUE, S_OK}, {kA, VARIANT_FALSE, S_OK}},
       {"Resize/4", "Sharpen/3"}, {}, {kInstances + kA}},
      {"any flag but true unregisters", false, {{kA, VARIANT_TRUE, S_OK}, {kA, 1, S_OK}}, {"Resize/4", "Sharpen/3"}, {},
       {kInstances + kA}},
      {"unregister what was never registered", false, {{kA, VARIANT_FALSE, kNotFound}}, {"Resize/4", "Sharpen/3"}, {}, {}},
      {"class without a key", false, {{kC, VARIANT_TRUE, kNotFound}}, {"Resize/4", "Sharpen/3"}, {}, {kInstances + kC}},
      {"32-bit class: both ways in its branch", false, {{kB, VARIANT_TRUE, S_OK}},
       {"Resize/4", "Sharpen/3"}, {kWow + kInstances + kB}, {kInstances + kB}},
      {"32-bit class unregistered from its branch", false, {{kB, VARIANT_TRUE, S_OK}, {kB, VARIANT_FALSE, S_OK}},
       {"Resize/4", "Sharpen/3"}, {}, {kWow + kInstances + kB}},
      {"a name that is not a class identifier removes nothing", false, {{u"1", VARIANT_FALSE, E_INVALIDARG}},
       {"Resize/4", "Sharpen/3"}, {kInstances + u"1"}, {}},
      {"nor registers", false,
       {{u"..\\..\\" + kA, VARIANT_TRUE, E_INVALIDARG},
        {kA + u"\\x", VARIANT_TRUE, E_INVALIDARG},
        {u"", VARIANT_TRUE, E_INVALIDARG},
        {std::u16string(300, u'A'), VARIANT_TRUE, E_INVALIDARG},
        {u"{0A1B2C3D-0000-4000-8000-0000000000G}", VARIANT_TRUE, E_INVALIDARG}},
       {"Resize/4", "Sharpen/3"}, {}, {kInstances + u"..", kInstances + kA}},
      {"a chain has no processor category", true, {{kA, VARIANT_TRUE, E_FAIL}, {kA, VARIANT_FALSE, E_FAIL}}, {}, {},
       {kInstances + kA}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case starts from the same small registry, since registering changes it.
    auto registry = FreshRegistry();
    Register({CLSID_VornVideoProcessorCategory, u"1", u"Resize"});
    Register({DMOCATEGORY_VIDEO_EFFECT, u"1", u"Sharpen"});
    // The default value of the class key is the name a registered processor gets.
    SetDefaultValue(u"CLSID\\" + kA, u"Filter A");
    SetDefaultValue(kWow + u"CLSID\\" + kB, u"Filter B");
    std::vector<MonikerCategoryEntry> entries;
    if (!c.chain)
      entries = {{CLSID_VornVideoProcessorCategory, zrmmProcessorType_Vorn_Video, 0},
                 {DMOCATEGORY_VIDEO_EFFECT, zrmmProcessorType_External_Video, 0}};
    // Made before the operations, so the lists checked below also show that the collection picks
    // up a registration by itself.
    CComPtr<CzrmmProcessors> p = Make<CzrmmProcessors>(static_cast<CzrmmProcessorsContainer*>(nullptr), entries);
    for (const Op& op : c.ops) {
      CComBSTR name(op.name.c_str());
      EXPECT_EQ(op.result, p->RegisterExternalProcessor(name, op.reg)) << Narrow(op.name.c_str());
    }
    EXPECT_EQ(c.listed, List(p.p));
    for (const std::u16string& k : c.keys) EXPECT_TRUE(KeyExists(k)) << Narrow(k.c_str());
    for (const std::u16string& k : c.noKeys) EXPECT_FALSE(KeyExists(k)) << Narrow(k.c_str());
  }
  // The instance names the filter by class and carries its name.
  auto registry = FreshRegistry();
  SetDefaultValue(u"CLSID\\" + kA, u"Filter A");
  CComPtr<CzrmmProcessors> p = Make<CzrmmProcessors>(static_cast<CzrmmProcessorsContainer*>(nullptr),
                                                     {{CLSID_VornAudioProcessorCategory, zrmmProcessorType_Vorn_Audio, 0}});
  // The same call writes to the audio category here, because that is the processor category this
  // collection has.
  ASSERT_EQ(S_OK, p->RegisterExternalProcessor(CComBSTR(kA.c_str()), VARIANT_TRUE));
  const std::u16string instance = u"CLSID\\{5FFE757A-509A-477E-A1F1-68812010A6DD}\\Instance\\" + kA;
  // The instance needs both values: the class identifier leads to the filter and the friendly name
  // is what the list shows, with type 5 from the category entry.
  EXPECT_EQ(kA, ReadString(instance, u"CLSID"));
  EXPECT_EQ(u"Filter A", ReadString(instance, u"FriendlyName"));
  EXPECT_EQ((std::vector<std::string>{"Filter A/5"}), List(p.p));
}

namespace {

// A script's view of an object: members by name, arguments as VARIANTs.
class Script {
 public:
  // Keeps the pointer without a reference, so the object must be held elsewhere for as long as the
  // Script is used.
  explicit Script(IDispatch* object) : object_(object) {}

  // Looks the member up by name and invokes it the way a late-bound client does. A failed lookup
  // is returned before anything is invoked.
  HRESULT Call(const char16_t* member, WORD flags, std::vector<CComVariant> args, CComVariant* result = nullptr,
               EXCEPINFO* excep = nullptr) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(member)};
    HRESULT hr = object_->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(hr)) return hr;
    // Invoke expects the last argument first, so the order is turned round. The copies are plain
    // VARIANTs sharing the strings and objects of args, which stays their owner and clears them;
    // clearing these too would free them twice.
    std::vector<VARIANTARG> reversed(args.rbegin(), args.rend());
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), nullptr, UINT(reversed.size()), 0};
    // For an assignment the new value has to be marked as the named argument DISPID_PROPERTYPUT.
    if (flags == DISPATCH_PROPERTYPUT) {
      params.rgdispidNamedArgs = &put;
      params.cNamedArgs = 1;
    }
    CComVariant ignored;
    EXCEPINFO info{};
    hr = object_->Invoke(id, IID_NULL, 0, flags, &params, result ? result : &ignored, excep ? excep : &info, nullptr);
    // On an exception the strings belong to the caller of Invoke. They are freed here unless the
    // test asked for them, in which case it frees them itself.
    if (!excep) {
      SysFreeString(info.bstrSource);
      SysFreeString(info.bstrDescription);
      SysFreeString(info.bstrHelpFile);
    }
    return hr;
  }
  CComVariant Get(const char16_t* member, std::vector<CComVariant> args = {}) {
    CComVariant v;
    // Passes both flags, as script engines do when reading, so the same function serves properties
    // such as Count and methods such as Item.
    EXPECT_EQ(S_OK, Call(member, DISPATCH_PROPERTYGET | DISPATCH_METHOD, std::move(args), &v)) << Narrow(member);
    return v;
  }

 private:
  IDispatch* object_;
};

// Sets the VARIANT type by hand, so that the value is surely VT_BOOL with -1 for true and not an
// integer.
CComVariant Bool(bool b) {
  CComVariant v;
  v.vt = VT_BOOL;
  v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

}  // namespace

// A client that knows only IDispatch: items by index and by name, Count, Selection, the
// processors' Add and registration, errors as exceptions, and the type information behind it.
TEST_F(MonikerCollectionTest, ScriptDrivesCollectionsByName) {
  // Everything below goes through names and VARIANTs, so it also tests the DISPIDs and types
  // entered in moniker_typeinfo.cpp.
  RegisterThree();
  CComPtr<CzrmmDevices> devices = Make<CzrmmDevices>(static_cast<CzrmmDevicesContainer*>(nullptr), kVideoInput);
  CComQIPtr<IDispatch> dispatch(static_cast<IzrmmDevices*>(devices));
  ASSERT_TRUE(dispatch);
  Script collection(dispatch);
  EXPECT_EQ(3, collection.Get(u"Count").lVal);

  // By index.
  CComVariant item = collection.Get(u"Item", {CComVariant(LONG(1))});
  ASSERT_EQ(VT_DISPATCH, item.vt);
  Script beta(item.pdispVal);
  EXPECT_EQ(u"Beta", std::u16string(beta.Get(u"FriendlyName").bstrVal));
  CComVariant name = beta.Get(u"Name");
  ASSERT_EQ(VT_BSTR, name.vt);
  EXPECT_EQ(VARIANT_FALSE, beta.Get(u"Selected").boolVal);
  // Selecting through the item shows up in the collection's Selection, which proves that both work
  // on the same state.
  EXPECT_EQ(S_OK, beta.Call(u"Selected", DISPATCH_PROPERTYPUT, {Bool(true)}));
  EXPECT_EQ(1, collection.Get(u"Selection").lVal);
  // As an index, -1 clears the selection, just as the count does.
  EXPECT_EQ(S_OK, collection.Call(u"Selection", DISPATCH_PROPERTYPUT, {CComVariant(LONG(-1))}));
  EXPECT_EQ(-1, collection.Get(u"Selection").lVal);

  // By name: Find gives the index of the item whose Name it is.
  CComVariant index = collection.Get(u"Find", {name});
  ASSERT_EQ(VT_I4, index.vt);
  EXPECT_EQ(1, index.lVal);
  CComVariant found = collection.Get(u"Item", {index});
  EXPECT_EQ(u"Beta", std::u16string(Script(found.pdispVal).Get(u"FriendlyName").bstrVal));
  EXPECT_EQ(-1, collection.Get(u"Find", {CComVariant(u"Beta")}).lVal);
  EXPECT_EQ(S_OK, collection.Call(u"Refresh", DISPATCH_METHOD, {}));

  // Failures arrive as exceptions with the library's error text.
  EXCEPINFO excep{};
  // Invoke itself reports only DISP_E_EXCEPTION; the method's own result is in scode.
  EXPECT_EQ(DISP_E_EXCEPTION, collection.Call(u"Item", DISPATCH_METHOD, {CComVariant(LONG(7))}, nullptr, &excep));
  EXPECT_EQ(DISP_E_BADINDEX, excep.scode);
  EXPECT_EQ(0u, std::u16string(excep.bstrDescription ? excep.bstrDescription : u"").find(u"ZRMM Error"));
  // The exception's strings are the test's to free. The structure is then reset, so that the next
  // call cannot show leftovers.
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrHelpFile);
  excep = EXCEPINFO{};
  EXPECT_EQ(DISP_E_EXCEPTION, collection.Call(u"_NewEnum", DISPATCH_PROPERTYGET, {}, nullptr, &excep));
  EXPECT_EQ(E_NOTIMPL, excep.scode);
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrHelpFile);

  // Processors: an available item added to a chain, a filter registered as a processor.
  Register({CLSID_VornVideoProcessorCategory, u"1", u"Resize"});
  // Gives the class a key with a name, which RegisterExternalProcessor needs to find further down.
  SetDefaultValue(u"CLSID\\{0A1B2C3D-0000-4000-8000-00000000000A}", u"Filter A");
  CComPtr<CzrmmProcessors> available = Make<CzrmmProcessors>(
      static_cast<CzrmmProcessorsContainer*>(nullptr), {{CLSID_VornVideoProcessorCategory, zrmmProcessorType_Vorn_Video, 0}});
  CComPtr<CzrmmProcessors> chain = Make<CzrmmProcessors>(static_cast<CzrmmProcessorsContainer*>(nullptr), {});
  // The temporary smart pointer ends with this statement; the Script stays usable because
  // "available" keeps the object alive.
  Script processors(CComQIPtr<IDispatch>(static_cast<IzrmmProcessors*>(available)));
  Script selected(CComQIPtr<IDispatch>(static_cast<IzrmmProcessors*>(chain)));
  CComVariant resize = processors.Get(u"Item", {CComVariant(LONG(0))});
  EXPECT_EQ(zrmmProcessorType_Vorn_Video, Script(resize.pdispVal).Get(u"Type").lVal);
  // Dialogs are the owner's: without one they are not implemented.
  excep = EXCEPINFO{};
  EXPECT_EQ(DISP_E_EXCEPTION,
            Script(resize.pdispVal).Call(u"HasDialog", DISPATCH_METHOD, {CComVariant(LONG(0))}, nullptr, &excep));
  EXPECT_EQ(E_NOTIMPL, excep.scode);
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrHelpFile);
  // The item travels as an IDispatch in a VARIANT and has to be turned into an IzrmmProcessor for
  // Add; -1 appends it.
  EXPECT_EQ(S_OK, selected.Call(u"Add", DISPATCH_METHOD, {resize, CComVariant(LONG(-1))}));
  EXPECT_EQ(1, selected.Get(u"Count").lVal);
  EXPECT_EQ(S_OK, processors.Call(u"RegisterExternalProcessor", DISPATCH_METHOD,
                                  {CComVariant(u"{0A1B2C3D-0000-4000-8000-00000000000A}"), Bool(true)}));
  // Resize and the newly registered filter: the count rises without a Refresh.
  EXPECT_EQ(2, processors.Get(u"Count").lVal);
  EXPECT_EQ(S_OK, selected.Call(u"RemoveAll", DISPATCH_METHOD, {}));
  EXPECT_EQ(0, selected.Get(u"Count").lVal);

  // The type information: the interface, the enumerations' values, coclasses not creatable.
  CComPtr<ITypeInfo> info;
  // The interface's description leads to the type library that contains it, where the enumerations
  // and classes are looked up next.
  ASSERT_EQ(S_OK, dispatch->GetTypeInfo(0, 0, &info));
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(S_OK, info->GetTypeAttr(&attr));
  EXPECT_TRUE(IsEqualGUID(attr->guid, IID_IzrmmDevices));
  info->ReleaseTypeAttr(attr);
  CComPtr<ITypeLib> lib;
  UINT at = 0;
  ASSERT_EQ(S_OK, info->GetContainingTypeLib(&lib, &at));
  struct Constant {
    const char16_t* type;
    const char16_t* name;
    LONG value;
  };
  const Constant constants[] = {
      {u"zrmmProcessorType", u"zrmmProcessorType_Vorn_Audio", 5},
      {u"zrmmProcessorType", u"zrmmProcessorType_External_Video", 3},
      {u"zrmmCompressor_Reliability", u"zrmmCompressor_Reliability_Stable", 3},
      {u"zrmmProcessor_Dlg", u"zrmmProcessor_Dlg_Properties", 0},
  };
  for (const Constant& k : constants) {
    SCOPED_TRACE(Narrow(k.name));
    ITypeInfo* found[1] = {};
    MEMBERID ids[1] = {};
    // On input the number of matches there is room for, on output the number found; exactly one
    // type may have the name.
    USHORT n = 1;
    ASSERT_EQ(S_OK, lib->FindName(const_cast<LPOLESTR>(k.type), 0, found, ids, &n));
    ASSERT_EQ(1, n);
    CComPtr<ITypeInfo> e;
    // FindName returns a counted reference, which is taken over without adding another.
    e.Attach(found[0]);
    TYPEATTR* ea = nullptr;
    ASSERT_EQ(S_OK, e->GetTypeAttr(&ea));
    bool seen = false;
    // Searches all constants of the enumeration by name, so the test does not depend on their
    // order in the library.
    for (UINT v = 0; v < ea->cVars; ++v) {
      VARDESC* vd = nullptr;
      ASSERT_EQ(S_OK, e->GetVarDesc(v, &vd));
      CComBSTR varName;
      UINT got = 0;
      e->GetNames(vd->memid, &varName, 1, &got);
      if (varName && std::u16string(varName) == k.name) {
        seen = true;
        EXPECT_EQ(k.value, vd->lpvarValue->lVal);
      }
      // Each description is handed back before the next one is fetched, and the type attributes
      // after the loop, as type information requires.
      e->ReleaseVarDesc(vd);
    }
    e->ReleaseTypeAttr(ea);
    EXPECT_TRUE(seen);
  }
  // A collection of each style and one item stand for the ten classes.
  for (const CLSID* clsid : {&CLSID_zrmmDevices, &CLSID_zrmmProcessor, &CLSID_zrmmCompressors}) {
    CComPtr<ITypeInfo> coclass;
    ASSERT_EQ(S_OK, lib->GetTypeInfoOfGuid(*clsid, &coclass));
    TYPEATTR* ca = nullptr;
    ASSERT_EQ(S_OK, coclass->GetTypeAttr(&ca));
    EXPECT_EQ(TKIND_COCLASS, ca->typekind);
    // The class is described so that its identifier can be resolved, but tools must not offer to
    // create it.
    EXPECT_EQ(0, ca->wTypeFlags & TYPEFLAG_FCANCREATE);
    coclass->ReleaseTypeAttr(ca);
  }
}
