// The system device enumerator and device monikers: categories of every kind, display names
// that survive a round trip through MkParseDisplayName, property bags and binding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <streams.h>

#include "system_objects.h"
#include "zr_test.h"

namespace {

// Drives the system device enumerator and device monikers against registrations the tests write
// themselves. The fixture opens COM, creates the enumerator and the filter mapper, and registers a
// class factory, so a test can go from a registration to a moniker and on to its property bag or a
// bound object. RegisterThreeDevices fills one category with a device of each kind. Tests that
// look up those devices call it first, since each starts with its own fixture and registry scope.
// Display names, built by the enumerator or written out by hand, are what tie registrations,
// parsing and binding together.
const CLSID kCategory = {0x1A2B3C4D, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44}};
// Differs from the category in one digit (4E against 4D). Registry strings and display names
// further down spell both out as text, so a change here must be repeated there.
const CLSID kDeviceClass = {0x1A2B3C4E, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44}};

// Creates the key with any missing parents, then writes one string value. An ASSERT that fails
// here returns from this helper but does not stop the calling test.
void SetString(HKEY root, const std::u16string& path, const char16_t* name, const std::u16string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
  // The size is in bytes and counts the terminator: "Codec One" has 9 characters, so (9 + 1) * 2 =
  // 20.
  ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           DWORD((value.size() + 1) * 2)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// The moniker hands over a string from the task allocator, so it is copied before being freed. A
// null name becomes an empty string.
std::u16string DisplayName(IMoniker* m) {
  LPOLESTR name = nullptr;
  EXPECT_EQ(m->GetDisplayName(nullptr, nullptr, &name), S_OK);
  std::u16string s = name ? name : u"";
  CoTaskMemFree(name);
  return s;
}

// Returns a marker text instead of failing, so a comparison shows which step went wrong: no bag at
// all, or a bag without the value.
std::u16string ReadText(IMoniker* m, const char16_t* value) {
  IPropertyBag* bag = nullptr;
  if (FAILED(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) return u"<no bag>";
  VARIANT v;
  VariantInit(&v);
  // Presetting the type asks the bag to deliver text, which makes reading bstrVal valid after a
  // successful Read.
  v.vt = VT_BSTR;
  std::u16string s = SUCCEEDED(bag->Read(value, &v, nullptr)) ? std::u16string(v.bstrVal) : u"<none>";
  VariantClear(&v);
  bag->Release();
  return s;
}

// An object of the device class: it remembers the friendly name its bag gave it.
class Device final : public IPersistPropertyBag {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // The three interfaces form a single inheritance chain, so one pointer serves them all.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPersistPropertyBag) || IsEqualIID(riid, IID_IPersist)) {
      *ppv = static_cast<IPersistPropertyBag*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The count starts at 0, so whoever creates a Device must call AddRef before anything can
  // release it.
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is kept in a local because the member no longer exists after the delete.
    ULONG n = --refs;
    if (n == 0) delete this;
    return n;
  }
  STDMETHODIMP GetClassID(CLSID* c) override {
    *c = kDeviceClass;
    return S_OK;
  }
  STDMETHODIMP InitNew() override { return S_OK; }
  // Called with the device's bag while a moniker is bound. The variant starts empty, so the value
  // arrives in its stored type, a string for the devices here. A missing name leaves loadedName
  // empty and makes Load fail.
  STDMETHODIMP Load(IPropertyBag* bag, IErrorLog*) override {
    VARIANT v;
    VariantInit(&v);
    HRESULT hr = bag->Read(u"FriendlyName", &v, nullptr);
    if (SUCCEEDED(hr)) loadedName = v.bstrVal;
    VariantClear(&v);
    return hr;
  }
  STDMETHODIMP Save(IPropertyBag*, BOOL, BOOL) override { return E_NOTIMPL; }
  ULONG refs = 0;
  std::u16string loadedName;
};

// Lives inside the fixture rather than on the heap, so its reference counts are constants and
// QueryInterface takes no reference. It must stay registered no longer than the fixture exists.
class DeviceFactory : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown*, REFIID riid, void** ppv) override {
    Device* d = new Device;
    // A temporary reference guards the object during QueryInterface. On success the count goes 1,
    // 2, then back to 1 for the caller; for an unsupported interface it goes 1, then 0, and the
    // object deletes itself.
    d->AddRef();
    HRESULT hr = d->QueryInterface(riid, ppv);
    d->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

class DevEnumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ASSERT_EQ(dshowtest::CreateSystemObject(CLSID_SystemDeviceEnum, IID_ICreateDevEnum,
                                            reinterpret_cast<void**>(&devenum)),
              S_OK);
    ASSERT_EQ(dshowtest::CreateSystemObject(CLSID_FilterMapper2, IID_IFilterMapper2, reinterpret_cast<void**>(&mapper)),
              S_OK);
    // Lets binding by kDeviceClass reach the factory in this process. Multiple use matters because
    // one test binds two devices in a row.
    ASSERT_EQ(CoRegisterClassObject(kDeviceClass, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  }
  // Undoes SetUp in reverse: the class is revoked while the factory still exists, and the
  // interfaces are released before COM is closed.
  void TearDown() override {
    CoRevokeClassObject(cookie);
    mapper->Release();
    devenum->Release();
    CoUninitialize();
  }

  // A software device (through the mapper), a codec-manager device and a hardware device.
  void RegisterThreeDevices() {
    REGFILTER2 rf{};
    rf.dwVersion = 2;
    // One above the threshold, so this device also counts as usable when low merits are filtered
    // out.
    rf.dwMerit = MERIT_DO_NOT_USE + 1;
    // "Soft Device" is the friendly name read from the bag, while "Soft" is the instance that ends
    // the display name.
    ASSERT_EQ(mapper->RegisterFilter(kDeviceClass, u"Soft Device", nullptr, &kCategory, u"Soft", &rf), S_OK);
    std::u16string cat = u"{1A2B3C4D-1111-2222-3333-444444444444}";
    // Codec-manager devices are per user: a key for the category, then a key for the instance,
    // whose name ends the display name.
    std::u16string cm = u"Software\\Microsoft\\ActiveMovie\\devenum\\" + cat + u"\\Codec One";
    SetString(HKEY_CURRENT_USER, cm, u"FriendlyName", u"Codec One");
    SetString(HKEY_CURRENT_USER, cm, u"CLSID", u"{1A2B3C4E-1111-2222-3333-444444444444}");
    std::u16string pnp = u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\" + cat + u"\\##?#zr#cam#0";
    // The symbolic link, not the key name, is what follows "@device:pnp:" in the display name.
    SetString(HKEY_LOCAL_MACHINE, pnp, u"SymbolicLink", u"\\\\?\\zr#cam#0#" + cat + u"\\global");
    // For a hardware device the bag values come from this subkey, not from the key holding the
    // link.
    SetString(HKEY_LOCAL_MACHINE, pnp + u"\\Device Parameters", u"FriendlyName", u"Camera Zero");
    SetString(HKEY_LOCAL_MACHINE, pnp + u"\\Device Parameters", u"CLSID", u"{1A2B3C4E-1111-2222-3333-444444444444}");
  }

  // Collects display names in enumeration order, which the tests compare exactly.
  std::vector<std::u16string> Names(DWORD flags) {
    std::vector<std::u16string> names;
    IEnumMoniker* e = nullptr;
    HRESULT hr = devenum->CreateClassEnumerator(kCategory, &e, flags);
    // An empty category answers S_FALSE, a success code with a null enumerator, so a FAILED check
    // would let the loop run on null.
    if (hr != S_OK) return names;
    IMoniker* m = nullptr;
    while (e->Next(1, &m, nullptr) == S_OK) {
      names.push_back(DisplayName(m));
      m->Release();
    }
    e->Release();
    return names;
  }

  // Being the first member, it is set up before SetUp runs and is destroyed after the other
  // members.
  zrtest::RegistryScope registry;
  ICreateDevEnum* devenum = nullptr;
  IFilterMapper2* mapper = nullptr;
  DeviceFactory factory;
  DWORD cookie = 0;
};

TEST_F(DevEnumTest, EmptyCategoryHasNoEnumerator) {
  // A non-null start value proves that the call itself clears the pointer.
  IEnumMoniker* e = reinterpret_cast<IEnumMoniker*>(1);
  EXPECT_EQ(devenum->CreateClassEnumerator(kCategory, &e, 0), S_FALSE);
  EXPECT_EQ(e, nullptr);
}

// Fixes the order of the kinds as hardware, codec manager, software, whichever was registered
// first.
TEST_F(DevEnumTest, CategoryListsHardwareCodecAndSoftwareDevices) {
  RegisterThreeDevices();
  const std::u16string cat = u"{1A2B3C4D-1111-2222-3333-444444444444}";
  const std::vector<std::u16string> all = {u"@device:pnp:\\\\?\\zr#cam#0#" + cat + u"\\global",
                                           u"@device:cm:" + cat + u"\\Codec One", u"@device:sw:" + cat + u"\\Soft"};
  EXPECT_EQ(Names(0), all);
  EXPECT_EQ(Names(CDEF_DEVMON_FILTER), std::vector<std::u16string>{all[2]});
  // Flags add up, and the chosen kinds keep the order they have in the full list.
  EXPECT_EQ(Names(CDEF_DEVMON_PNP_DEVICE | CDEF_DEVMON_CMGR_DEVICE), (std::vector<std::u16string>{all[0], all[1]}));
}

TEST_F(DevEnumTest, DisplayNamesRoundTrip) {
  RegisterThreeDevices();
  IEnumMoniker* e = nullptr;
  ASSERT_EQ(devenum->CreateClassEnumerator(kCategory, &e, 0), S_OK);
  IMoniker* m = nullptr;
  int count = 0;
  while (e->Next(1, &m, nullptr) == S_OK) {
    ++count;
    std::u16string name = DisplayName(m);
    IBindCtx* bc = nullptr;
    ASSERT_EQ(CreateBindCtx(0, &bc), S_OK);
    IMoniker* parsed = nullptr;
    ULONG eaten = 0;
    ASSERT_EQ(MkParseDisplayName(bc, name.c_str(), &eaten, &parsed), S_OK) << win32::Utf16ToUtf8(name);
    // The parser must consume the whole name, counted in UTF-16 units.
    EXPECT_EQ(eaten, ULONG(name.size()));
    EXPECT_EQ(DisplayName(parsed), name);
    // Equality has to hold from both sides, and equal monikers must also give equal hashes, or
    // hash-based lookups would miss them.
    EXPECT_EQ(m->IsEqual(parsed), S_OK);
    EXPECT_EQ(parsed->IsEqual(m), S_OK);
    DWORD h1 = 0, h2 = 0;
    m->Hash(&h1);
    parsed->Hash(&h2);
    EXPECT_EQ(h1, h2);
    // The parsed moniker reaches the same registration.
    EXPECT_EQ(ReadText(parsed, u"FriendlyName"), ReadText(m, u"FriendlyName"));
    EXPECT_EQ(ReadText(parsed, u"CLSID"), u"{1A2B3C4E-1111-2222-3333-444444444444}");
    // Case does not matter.
    std::u16string upper = win32::ToUpper(name);
    IMoniker* parsedUpper = nullptr;
    ASSERT_EQ(MkParseDisplayName(bc, upper.c_str(), &eaten, &parsedUpper), S_OK);
    EXPECT_EQ(m->IsEqual(parsedUpper), S_OK);
    parsedUpper->Release();
    parsed->Release();
    bc->Release();
    m->Release();
  }
  e->Release();
  // Without this count the test would pass on an enumerator that yields nothing.
  EXPECT_EQ(count, 3);
}

TEST_F(DevEnumTest, MonikersSurviveAStreamRoundTrip) {
  RegisterThreeDevices();
  IBindCtx* bc = nullptr;
  ASSERT_EQ(CreateBindCtx(0, &bc), S_OK);
  IMoniker* m = nullptr;
  ULONG eaten = 0;
  ASSERT_EQ(MkParseDisplayName(bc, u"@device:cm:{1A2B3C4D-1111-2222-3333-444444444444}\\Codec One", &eaten, &m), S_OK);
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  ASSERT_EQ(m->Save(stream, TRUE), S_OK);
  LARGE_INTEGER zero{};
  // Saving leaves the position behind the written data, so Load would otherwise start at the end.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  IMoniker* loaded = nullptr;
  IClassFactory* cls = nullptr;
  ASSERT_EQ(DllGetClassObject(CLSID_CDeviceMoniker, IID_IClassFactory, reinterpret_cast<void**>(&cls)), S_OK);
  // Starts with a blank moniker from the library's own class object; Load then gives it its
  // identity.
  ASSERT_EQ(cls->CreateInstance(nullptr, IID_IMoniker, reinterpret_cast<void**>(&loaded)), S_OK);
  ASSERT_EQ(loaded->Load(stream), S_OK);
  EXPECT_EQ(loaded->IsEqual(m), S_OK);
  EXPECT_EQ(ReadText(loaded, u"FriendlyName"), u"Codec One");
  cls->Release();
  loaded->Release();
  stream->Release();
  m->Release();
  bc->Release();
}

TEST_F(DevEnumTest, BindToObjectCreatesTheDeviceAndLoadsItsBag) {
  RegisterThreeDevices();
  IBindCtx* bc = nullptr;
  ASSERT_EQ(CreateBindCtx(0, &bc), S_OK);
  // The second name swaps the case of the category and of the last part compared with the
  // registered link, so lookup must ignore case too.
  const char16_t* names[] = {u"@device:sw:{1A2B3C4D-1111-2222-3333-444444444444}\\Soft",
                             u"@device:pnp:\\\\?\\zr#cam#0#{1a2b3c4d-1111-2222-3333-444444444444}\\GLOBAL"};
  const char16_t* expected[] = {u"Soft Device", u"Camera Zero"};
  for (int i = 0; i < 2; ++i) {
    IMoniker* m = nullptr;
    ULONG eaten = 0;
    ASSERT_EQ(MkParseDisplayName(bc, names[i], &eaten, &m), S_OK);
    IPersistPropertyBag* object = nullptr;
    ASSERT_EQ(m->BindToObject(bc, nullptr, IID_IPersistPropertyBag, reinterpret_cast<void**>(&object)), S_OK);
    // The downcast holds because the fixture's factory, in this process, created the object. The
    // name shows that Load ran with the right bag.
    EXPECT_EQ(static_cast<Device*>(object)->loadedName, expected[i]);
    object->Release();
    m->Release();
  }
  bc->Release();
}

// Parsing checks the form of a name alone; a missing registration shows up when the moniker is
// bound.
TEST_F(DevEnumTest, UnregisteredDevicesHaveNoBag) {
  IBindCtx* bc = nullptr;
  ASSERT_EQ(CreateBindCtx(0, &bc), S_OK);
  IMoniker* m = nullptr;
  ULONG eaten = 0;
  ASSERT_EQ(MkParseDisplayName(bc, u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{00000000-1111-2222-3333-444444444444}",
                               &eaten, &m),
            S_OK);
  IPropertyBag* bag = nullptr;
  EXPECT_EQ(m->BindToStorage(bc, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  IUnknown* object = nullptr;
  EXPECT_TRUE(FAILED(m->BindToObject(bc, nullptr, IID_IUnknown, reinterpret_cast<void**>(&object))));
  m->Release();
  bc->Release();
}

TEST_F(DevEnumTest, MalformedDisplayNamesDoNotParse) {
  IBindCtx* bc = nullptr;
  ASSERT_EQ(CreateBindCtx(0, &bc), S_OK);
  // Covers a missing "@", an unknown kind, a GUID one digit short, a missing or empty instance, an
  // empty link, an unknown ProgID and a plain name.
  const char16_t* bad[] = {
      u"",
      u"device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\x",
      u"@device:xx:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\x",
      u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE8}\\x",
      u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}",
      u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\",
      u"@device:pnp:",
      u"@unknownprogid:thing",
      u"Friendly Name Of A Filter",
  };
  for (const char16_t* name : bad) {
    IMoniker* m = reinterpret_cast<IMoniker*>(1);
    // Like the pointer above, this starts at a wrong value, so the zero checked below must come
    // from the parser.
    ULONG eaten = 99;
    EXPECT_EQ(MkParseDisplayName(bc, name, &eaten, &m), MK_E_SYNTAX) << win32::Utf16ToUtf8(name);
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(eaten, 0u);
  }
  bc->Release();
}

TEST_F(DevEnumTest, PropertyBagReadsAndWritesTypedValues) {
  RegisterThreeDevices();
  IBindCtx* bc = nullptr;
  ASSERT_EQ(CreateBindCtx(0, &bc), S_OK);
  IMoniker* m = nullptr;
  ULONG eaten = 0;
  ASSERT_EQ(MkParseDisplayName(bc, u"@device:sw:{1A2B3C4D-1111-2222-3333-444444444444}\\Soft", &eaten, &m), S_OK);
  IPropertyBag* bag = nullptr;
  ASSERT_EQ(m->BindToStorage(bc, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)), S_OK);

  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = 0x200000;
  ASSERT_EQ(bag->Write(u"Merit", &v), S_OK);
  VARIANT bytes;
  VariantInit(&bytes);
  bytes.vt = VT_ARRAY | VT_UI1;
  bytes.parray = SafeArrayCreateVector(VT_UI1, 0, 3);
  BYTE* p = nullptr;
  SafeArrayAccessData(bytes.parray, reinterpret_cast<void**>(&p));
  p[0] = 1, p[1] = 2, p[2] = 3;
  SafeArrayUnaccessData(bytes.parray);
  ASSERT_EQ(bag->Write(u"FilterDataOld", &bytes), S_OK);
  // The caller still owns the array after Write and has to free it.
  VariantClear(&bytes);

  VARIANT out;
  VariantInit(&out);
  ASSERT_EQ(bag->Read(u"Merit", &out, nullptr), S_OK);
  EXPECT_EQ(out.vt, VT_I4);
  EXPECT_EQ(out.lVal, 0x200000);
  // Clearing also resets the type to empty, so a later Read without a preset type returns the
  // stored one.
  VariantClear(&out);
  // A type asked for is converted to.
  out.vt = VT_BSTR;
  ASSERT_EQ(bag->Read(u"Merit", &out, nullptr), S_OK);
  // 0x200000 is 2 * 1048576 = 2097152, written in decimal.
  EXPECT_EQ(std::u16string(out.bstrVal), u"2097152");
  VariantClear(&out);
  ASSERT_EQ(bag->Read(u"FilterDataOld", &out, nullptr), S_OK);
  ASSERT_EQ(out.vt, VT_ARRAY | VT_UI1);
  LONG lower = 0, upper = 0;
  SafeArrayGetLBound(out.parray, 1, &lower);
  SafeArrayGetUBound(out.parray, 1, &upper);
  // Bounds are inclusive: 2 - 0 + 1 = 3 bytes.
  EXPECT_EQ(upper - lower + 1, 3);
  VariantClear(&out);
  EXPECT_EQ(bag->Read(u"NoSuchValue", &out, nullptr), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  bag->Release();
  m->Release();
  bc->Release();
}

// Pins the edge of the filter: a merit equal to the threshold is left out, and one above it stays.
TEST_F(DevEnumTest, MeritFlagLeavesOutDevicesAtDoNotUse) {
  REGFILTER2 rf{};
  rf.dwVersion = 2;
  rf.dwMerit = MERIT_DO_NOT_USE;
  ASSERT_EQ(mapper->RegisterFilter(kDeviceClass, u"Off", nullptr, &kCategory, u"Off", &rf), S_OK);
  rf.dwMerit = MERIT_DO_NOT_USE + 1;
  ASSERT_EQ(mapper->RegisterFilter(kDeviceClass, u"On", nullptr, &kCategory, u"On", &rf), S_OK);
  EXPECT_EQ(Names(0).size(), 2u);
  std::vector<std::u16string> above = Names(CDEF_MERIT_ABOVE_DO_NOT_USE);
  ASSERT_EQ(above.size(), 1u);
  EXPECT_EQ(above[0], u"@device:sw:{1A2B3C4D-1111-2222-3333-444444444444}\\On");
}

TEST_F(DevEnumTest, BindContextKeepsObjectParameters) {
  IBindCtx* bc = nullptr;
  ASSERT_EQ(CreateBindCtx(0, &bc), S_OK);
  Device* d = new Device;
  d->AddRef();
  EXPECT_EQ(bc->RegisterObjectParam(const_cast<LPOLESTR>(u"URL Context"), d), S_OK);
  IUnknown* got = nullptr;
  EXPECT_EQ(bc->GetObjectParam(const_cast<LPOLESTR>(u"URL Context"), &got), S_OK);
  EXPECT_EQ(got, static_cast<IUnknown*>(d));
  got->Release();
  EXPECT_EQ(bc->GetObjectParam(const_cast<LPOLESTR>(u"Other"), &got), E_FAIL);
  EXPECT_EQ(bc->RevokeObjectParam(const_cast<LPOLESTR>(u"URL Context")), S_OK);
  // Back to the test's own reference, so the context has dropped the one it held.
  EXPECT_EQ(d->refs, 1u);
  // The size field must be filled in before the call, as it tells the context how much to write.
  BIND_OPTS opts{sizeof(BIND_OPTS), 0, 0, 0};
  EXPECT_EQ(bc->GetBindOptions(&opts), S_OK);
  EXPECT_EQ(opts.grfMode, DWORD(STGM_READWRITE));
  d->Release();
  bc->Release();
}

}  // namespace
