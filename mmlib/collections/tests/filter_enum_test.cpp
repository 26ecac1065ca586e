// The filter enumerator on the DirectShow runtime's registration: the system filters registered
// into a registry of the program's own, and filters each test registers for itself.
#include <gtest/gtest.h>

#include <unistd.h>
#include <zr_sysfilters.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "collections/filter_enum.h"
#include "graph/graph_builder.h"
#include "zr_test.h"

namespace {

// Display name prefix of a filter in the legacy category; appending an instance name, by default
// the class identifier in braces, gives the complete name.
const std::u16string kLegacy = u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\";
// A category of the test's own (its entry in the category of categories comes after the
// legacy one only by chance, so tests never rely on the order of the two).
const GUID kTestCategory = {0x6A1C2F10, 0x3B4D, 0x4E5F, {0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0xF7}};

// A plain pointer, so that TearDownTestSuite decides when the registry goes: after COM has been
// shut down.
zrtest::RegistryScope* g_registry = nullptr;
std::vector<DWORD> g_cookies;

// Takes the class factory from the DllGetClassObject linked into the program and registers it with
// COM, so that CoCreateInstance finds the class without a server entry in the registry. The cookie
// is kept for the revocation at the end. A failed ASSERT leaves only this helper; the caller
// carries on.
void ServeRuntimeClass(REFCLSID clsid) {
  CComPtr<IClassFactory> factory;
  ASSERT_EQ(S_OK, DllGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
  g_cookies.push_back(cookie);
}

std::u16string GuidText(const GUID& g) {
  // The text form has 38 characters plus the terminator, so 40 is enough.
  OLECHAR text[40];
  StringFromGUID2(g, text, 40);
  return text;
}

// Cuts each UTF-16 unit down to one char, which is good enough for failure messages with ASCII
// names.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// The registry, COM and the category registrations are shared by the whole suite, so filters of
// earlier tests are still there in later ones. That is why each test uses class numbers and names
// of its own.
class FilterEnumTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    {
      // A memory file system is preferred when it can be written to.
      bool shm = access("/dev/shm", W_OK) == 0;
      // The inner block ends this override as soon as the registry scope has been constructed.
      zrtest::EnvVarScope tmp("TMPDIR", shm ? "/dev/shm" : std::getenv("TMPDIR"));
      g_registry = new zrtest::RegistryScope;
    }
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    // Must come after the registry scope exists, or the system filters would be registered
    // somewhere else.
    ASSERT_EQ(S_OK, RegisterSystemFilters(TRUE));
    // Both classes have to be served before the mapper below, and the device enumerator in the
    // tests, can be created by CoCreateInstance.
    ServeRuntimeClass(CLSID_FilterMapper2);
    ServeRuntimeClass(CLSID_SystemDeviceEnum);
    CComPtr<IFilterMapper2> mapper;
    ASSERT_EQ(S_OK, mapper.CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER));
    // The categories must be registered themselves, because the walk in NamesResolve starts from
    // the category of categories and finds only what is listed there.
    ASSERT_EQ(S_OK, mapper->CreateCategory(CLSID_LegacyAmFilterCategory, MERIT_NORMAL, u"DirectShow Filters"));
    ASSERT_EQ(S_OK, mapper->CreateCategory(kTestCategory, MERIT_NORMAL, u"Filter Enum Test Filters"));
  }
  static void TearDownTestSuite() {
    // Undoes the setup in reverse: class objects and filters go while COM is still up, and the
    // registry they live in goes last.
    for (DWORD c : g_cookies) CoRevokeClassObject(c);
    g_cookies.clear();
    RegisterSystemFilters(FALSE);
    CoUninitialize();
    delete g_registry;
    g_registry = nullptr;
  }

  // Each test gets a new mapper and a new enumerator over the shared registrations.
  void SetUp() override {
    ASSERT_EQ(S_OK, mapper_.CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER));
    ASSERT_EQ(S_OK, CzrmmFilterEnum::CreateObject(IID_IzrmmFilterEnum, reinterpret_cast<void**>(&enumerator_)));
  }

  // A filter with one input and one output pin of a video type, registered under its class (or
  // an instance name) in a category; its display name.
  std::u16string Register(const GUID& clsid, const char16_t* name, DWORD merit,
                          const GUID& category = CLSID_LegacyAmFilterCategory, const char16_t* instance = nullptr) {
    // One major and subtype pair shared by both pins; the structures only point at it, so it has
    // to live until RegisterFilter returns.
    REGPINTYPES type = {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24};
    REGFILTERPINS2 pins[2] = {};
    pins[0].cInstances = 1;
    pins[0].nMediaTypes = 1;
    pins[0].lpMediaType = &type;
    // The second pin starts as a copy of the input pin, whose flags are 0, and becomes the output
    // pin by its flag alone.
    pins[1] = pins[0];
    pins[1].dwFlags = REG_PINFLAG_B_OUTPUT;
    REGFILTER2 rf = {};
    // The version selects the member of the union that is read: 2 means cPins2 and rgPins2.
    rf.dwVersion = 2;
    rf.dwMerit = merit;
    rf.cPins2 = 2;
    rf.rgPins2 = pins;
    CComPtr<IMoniker> moniker;
    // EXPECT is used here because ASSERT cannot return from a function with a result; the null
    // check that follows covers the failure.
    EXPECT_EQ(S_OK, mapper_->RegisterFilter(clsid, name, &moniker, &category, instance, &rf));
    if (!moniker) return std::u16string();
    LPOLESTR text = nullptr;
    moniker->GetDisplayName(nullptr, nullptr, &text);
    std::u16string out = text ? text : u"";
    // GetDisplayName allocates the text, so it is copied first and then freed.
    CoTaskMemFree(text);
    return out;
  }

  // Whether intelligent connect would consider the filter (merit above MERIT_DO_NOT_USE).
  bool Offered(const GUID& clsid) {
    // One pair of major type and subtype, which is why the call below passes a type count of 1 for
    // an array of two GUIDs.
    GUID types[2] = {MEDIATYPE_Video, MEDIASUBTYPE_RGB24};
    CComPtr<IEnumMoniker> found;
    // The lowest merit asked for is 0x200001, one above MERIT_DO_NOT_USE, so a filter switched off
    // at 0x200000 drops out while one at 0x200001 is still found.
    EXPECT_EQ(S_OK, mapper_->EnumMatchingFilters(&found, 0, FALSE, MERIT_DO_NOT_USE + 1, TRUE, 1, types, nullptr,
                                                 nullptr, FALSE, FALSE, 0, nullptr, nullptr, nullptr));
    CComPtr<IMoniker> m;
    while (found && found->Next(1, &m, nullptr) == S_OK) {
      CComPtr<IPropertyBag> bag;
      m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag));
      CComVariant v;
      // The pointer must be empty before the next Next writes into it; the property bag holds a
      // reference of its own.
      m.Release();
      if (bag && SUCCEEDED(bag->Read(u"CLSID", &v, nullptr)) && v.vt == VT_BSTR && GuidText(clsid) == v.bstrVal)
        return true;
    }
    return false;
  }

  // Starts at -1 so that a call that fails without writing cannot pass for a real merit.
  LONG Merit(const std::u16string& name) {
    LONG merit = -1;
    EXPECT_EQ(S_OK, enumerator_->get_Merit(CComBSTR(name), &merit)) << Narrow(name);
    return merit;
  }
  VARIANT_BOOL Enabled(const std::u16string& name) {
    // 1 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that leaves the value
    // alone fails either comparison.
    VARIANT_BOOL on = 1;
    EXPECT_EQ(S_OK, enumerator_->get_Enable(CComBSTR(name), &on)) << Narrow(name);
    return on;
  }
  // Hands the result back unchecked because the tests tell S_OK, a change, from S_FALSE, nothing
  // to do.
  HRESULT Enable(const std::u16string& name, VARIANT_BOOL flag) {
    return enumerator_->put_Enable(CComBSTR(name), flag);
  }

  CComPtr<IFilterMapper2> mapper_;
  CComPtr<IzrmmFilterEnum> enumerator_;
};

// Varies only the first field: TestClass(12) starts with 5F3E000C. Different numbers therefore
// give different classes.
GUID TestClass(DWORD n) { return {0x5F3E0000u + n, 0x1A2B, 0x4C3D, {0x9E, 0x8F, 0x70, 0x61, 0x52, 0x43, 0x34, 0x25}}; }

// Registers two filters of one name in two categories, works out independently which comes first,
// and then compares the resolver with that. Letter case must not matter for friendly names but
// does for the "@device:" prefix.
TEST_F(FilterEnumTest, NamesResolve) {
  std::u16string first = Register(TestClass(1), u"Twin Filter", 0x600000, CLSID_LegacyAmFilterCategory);
  std::u16string second = Register(TestClass(2), u"Twin Filter", 0x600000, kTestCategory);
  std::u16string decoder;
  // The first filter of the name in walk order (categories in order, then their filters), read
  // straight from the device enumerator.
  {
    CComPtr<ICreateDevEnum> devenum;
    ASSERT_EQ(S_OK, devenum.CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER));
    CComPtr<IEnumMoniker> categories;
    ASSERT_EQ(S_OK, devenum->CreateClassEnumerator(CLSID_ActiveMovieCategories, &categories, 0));
    CComPtr<IMoniker> category;
    std::u16string twin;
    while (categories->Next(1, &category, nullptr) == S_OK) {
      CComPtr<IPropertyBag> bag;
      category->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag));
      category.Release();
      CComVariant id;
      CLSID clsid;
      // A category without a readable class identifier cannot be enumerated, so it is skipped.
      if (!bag || FAILED(bag->Read(u"CLSID", &id, nullptr)) || FAILED(CLSIDFromString(id.bstrVal, &clsid))) continue;
      CComPtr<IEnumMoniker> filters;
      // An empty category gives S_FALSE and no enumerator, so the test is for S_OK and not merely
      // for success.
      if (devenum->CreateClassEnumerator(clsid, &filters, 0) != S_OK) continue;
      CComPtr<IMoniker> filter;
      while (filters->Next(1, &filter, nullptr) == S_OK) {
        CComPtr<IPropertyBag> fb;
        filter->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&fb));
        CComVariant name;
        LPOLESTR display = nullptr;
        filter->GetDisplayName(nullptr, nullptr, &display);
        if (fb && SUCCEEDED(fb->Read(u"FriendlyName", &name, nullptr)) && name.vt == VT_BSTR) {
          // Takes the first match and keeps it, which makes the order of the walk count. The
          // decoder below is matched without regard to case.
          if (twin.empty() && std::u16string(name.bstrVal) == u"Twin Filter") twin = display;
          if (decoder.empty() && lstrcmpiW(name.bstrVal, u"zr ffmpeg video decoder") == 0) decoder = display;
        }
        CoTaskMemFree(display);
        filter.Release();
      }
    }
    // Either twin may come first, depending on the order of the categories; from here on "first"
    // holds the one the walk met.
    ASSERT_TRUE(twin == first || twin == second);
    first = twin;
  }
  ASSERT_FALSE(decoder.empty());

  struct Case {
    std::u16string name;
    HRESULT hr;
    std::u16string result;
  } cases[] = {
      {u"zr ffmpeg video decoder", S_OK, decoder},
      {u"ZR FFMPEG Video Decoder", S_OK, decoder},  // any letter case
      {u"twin filter", S_OK, first},                // the first in walk order
      {kLegacy + u"{00000000-0000-0000-0000-00000000ABCD}", S_OK, kLegacy + u"{00000000-0000-0000-0000-00000000ABCD}"},
      {u"@Device:x", E_INVALIDARG, u""},  // the prefix is compared with its case
      {u"ab", E_INVALIDARG, u""},
      {u"", E_INVALIDARG, u""},
      {u"No Such Filter", E_INVALIDARG, u""},
  };
  for (const Case& c : cases) {
    CComBSTR result;
    EXPECT_EQ(c.hr, ResolveFilterDisplayName(c.name.c_str(), result)) << Narrow(c.name);
    // A result that was left null is compared as empty text, which is what the failing cases
    // expect.
    EXPECT_EQ(c.result, std::u16string(result ? result.m_str : u"")) << Narrow(c.name);
  }
  CComBSTR none;
  EXPECT_EQ(E_INVALIDARG, ResolveFilterDisplayName(nullptr, none));

  // The graph builder's preferred filters resolve friendly names through it.
  CGraphBuilder* builder = new CGraphBuilder;
  // The test holds one reference of its own, given back by the Release at the end of the test.
  builder->AddRef();
  EXPECT_EQ(S_OK, builder->SetPreferredFilter(5, u"TWIN FILTER"));
  BSTR slot = nullptr;
  EXPECT_EQ(S_OK, builder->GetPreferredFilter(5, &slot));
  // The slot returns the display name and not the friendly name that was set, so the name was
  // resolved when it was stored.
  EXPECT_EQ(first, std::u16string(slot ? slot : u""));
  SysFreeString(slot);
  EXPECT_EQ(E_INVALIDARG, builder->SetPreferredFilter(6, u"No Such Filter"));
  builder->Release();
}

// Pins down the border between off and on: 0x200000 counts as off and 0x200001 as on. The second
// half shows that put_Merit leaves nothing for put_Enable to restore.
TEST_F(FilterEnumTest, MeritAndEnable) {
  std::u16string off = Register(TestClass(10), u"Merit Exactly Off", 0x200000);
  std::u16string on = Register(TestClass(11), u"Merit Just On", 0x200001);
  EXPECT_EQ(0x200000, Merit(off));
  EXPECT_EQ(VARIANT_FALSE, Enabled(off));
  EXPECT_EQ(0x200001, Merit(u"merit just on"));
  EXPECT_EQ(VARIANT_TRUE, Enabled(on));

  // A display name of no filter is used as it is and fails later.
  LONG merit = 0;
  // The name has the right prefix, so it passes the resolver unchecked and the failure comes only
  // from reading a registration that does not exist.
  EXPECT_TRUE(FAILED(enumerator_->get_Merit(CComBSTR((kLegacy + u"{00000000-0000-0000-0000-00000000ABCD}").c_str()),
                                            &merit)));
  EXPECT_EQ(E_INVALIDARG, enumerator_->get_Merit(CComBSTR(u"x"), &merit));
  EXPECT_EQ(E_INVALIDARG, enumerator_->put_Merit(CComBSTR(u"Nobody Has This Name"), 1));

  // Setting the merit it has changes nothing; another merit is registered.
  std::u16string filter = Register(TestClass(12), u"Merit Changer", 0x600000);
  EXPECT_EQ(S_OK, enumerator_->put_Merit(CComBSTR(filter.c_str()), 0x600000));
  EXPECT_EQ(S_OK, enumerator_->put_Merit(CComBSTR(u"Merit Changer"), 0x800000));
  EXPECT_EQ(0x800000, Merit(filter));
  EXPECT_TRUE(Offered(TestClass(12)));
  // Merit never saves the earlier registration: switching on has nothing to restore.
  EXPECT_EQ(S_OK, enumerator_->put_Merit(CComBSTR(filter.c_str()), 0x200000));
  EXPECT_FALSE(Offered(TestClass(12)));
  // The merit was lowered to 0x200000 by put_Merit, so no saved registration exists; switching on
  // reports S_FALSE and the filter stays off.
  EXPECT_EQ(S_FALSE, Enable(filter, VARIANT_TRUE));
  EXPECT_EQ(VARIANT_FALSE, Enabled(filter));
}

// Follows one filter through a full cycle: 0x600000, off at 0x200000, and back to 0x600000, with
// the mapper asked each time whether it would still offer the filter.
TEST_F(FilterEnumTest, SwitchOffAndOn) {
  std::u16string filter = Register(TestClass(20), u"Switched Filter", 0x600000);
  ASSERT_TRUE(Offered(TestClass(20)));
  EXPECT_EQ(S_FALSE, Enable(filter, VARIANT_TRUE));  // already on

  EXPECT_EQ(S_OK, Enable(u"switched filter", VARIANT_FALSE));
  EXPECT_EQ(0x200000, Merit(filter));
  EXPECT_FALSE(Offered(TestClass(20)));
  EXPECT_EQ(S_FALSE, Enable(filter, VARIANT_FALSE));  // already off

  EXPECT_EQ(S_OK, Enable(filter, VARIANT_TRUE));
  EXPECT_EQ(0x600000, Merit(filter));
  EXPECT_TRUE(Offered(TestClass(20)));

  // Every non-zero flag means on: after a switch the saved registration is the switched-off
  // one, and a flag of 1 on a filter that is on must not restore it.
  for (VARIANT_BOOL flag : {VARIANT_BOOL(1), VARIANT_BOOL(2), VARIANT_BOOL(0x100)}) {
    // Were 1 or 2 treated as a change to on, the saved switched-off registration would come back
    // and the merit would read 0x200000.
    EXPECT_EQ(S_FALSE, Enable(filter, flag)) << flag;
    EXPECT_EQ(0x600000, Merit(filter)) << flag;
  }
  EXPECT_EQ(S_OK, Enable(filter, VARIANT_FALSE));
  // Here a flag of 1 does have work to do, and restores 0x600000 as VARIANT_TRUE would.
  EXPECT_EQ(S_OK, Enable(filter, 1));
  EXPECT_EQ(0x600000, Merit(filter));
  EXPECT_EQ(VARIANT_TRUE, Enabled(filter));
}

// A filter can be registered under an instance name other than its class. Switching it has to
// rewrite that entry and must not add another one named by the class.
TEST_F(FilterEnumTest, FilterUnderItsOwnInstanceName) {
  std::u16string filter =
      Register(TestClass(30), u"Instance Filter", 0x600000, kTestCategory, u"Instance Filter Entry");
  ASSERT_EQ(u"Instance Filter Entry", filter.substr(filter.rfind(u'\\') + 1));
  EXPECT_EQ(S_OK, Enable(filter, VARIANT_FALSE));
  EXPECT_EQ(0x200000, Merit(filter));
  // No second registration appeared under the class.
  CComBSTR result;
  // The same category prefix with the class identifier in place of the instance name; reading a
  // merit there has to fail.
  std::u16string byClass = filter.substr(0, filter.rfind(u'\\') + 1) + GuidText(TestClass(30));
  LONG merit = 0;
  EXPECT_TRUE(FAILED(enumerator_->get_Merit(CComBSTR(byClass.c_str()), &merit)));
  EXPECT_EQ(S_OK, Enable(filter, VARIANT_TRUE));
  EXPECT_EQ(0x600000, Merit(filter));
}

// A script's view: names through GetIDsOfNames, calls through Invoke.
TEST_F(FilterEnumTest, ThroughDispatch) {
  std::u16string filter = Register(TestClass(40), u"Scripted Filter", 0x600000);
  CComQIPtr<IDispatch> disp(enumerator_.p);
  ASSERT_TRUE(disp);
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"Merit"), const_cast<LPOLESTR>(u"Enable")};
  DISPID ids[2] = {};
  // The names are asked for one at a time, because further names in a single call would be taken
  // as parameter names of the first.
  ASSERT_EQ(S_OK, disp->GetIDsOfNames(IID_NULL, &names[0], 1, 0, &ids[0]));
  ASSERT_EQ(S_OK, disp->GetIDsOfNames(IID_NULL, &names[1], 1, 0, &ids[1]));
  EXPECT_EQ(1, ids[0]);
  EXPECT_EQ(2, ids[1]);

  CComVariant name(u"scripted filter");
  CComVariant result;
  // The same one-argument pack serves both property reads, of Merit and later of Enable.
  DISPPARAMS get = {&name, nullptr, 1, 0};
  ASSERT_EQ(S_OK, disp->Invoke(ids[0], IID_NULL, 0, DISPATCH_PROPERTYGET, &get, &result, nullptr, nullptr));
  ASSERT_EQ(VT_I4, result.vt);
  EXPECT_EQ(0x600000, result.lVal);

  // Enable("scripted filter") = 0, with the value first as automation passes it.
  VARIANT args[2];
  VariantInit(&args[0]);
  args[0].vt = VT_I4;
  args[0].lVal = 0;
  // Copies only the VARIANT's bits, so the string still belongs to "name"; for that reason args is
  // not cleared.
  args[1] = name;
  DISPID named = DISPID_PROPERTYPUT;
  // Two arguments, the first of them named DISPID_PROPERTYPUT, as a property assignment requires.
  // The value is an integer 0, so Invoke has to convert it to a boolean.
  DISPPARAMS put = {args, &named, 2, 1};
  ASSERT_EQ(S_OK, disp->Invoke(ids[1], IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr));
  EXPECT_EQ(0x200000, Merit(filter));
  // Empties the variant before it is used for a second result.
  result.Clear();
  ASSERT_EQ(S_OK, disp->Invoke(ids[1], IID_NULL, 0, DISPATCH_PROPERTYGET, &get, &result, nullptr, nullptr));
  ASSERT_EQ(VT_BOOL, result.vt);
  EXPECT_EQ(VARIANT_FALSE, result.boolVal);

  CComQIPtr<ISupportErrorInfo> support(enumerator_.p);
  ASSERT_TRUE(support);
  EXPECT_EQ(S_OK, support->InterfaceSupportsErrorInfo(IID_IzrmmFilterEnum));
  // Only the enumerator's own interface is reported as giving error information, not the IDispatch
  // beneath it.
  EXPECT_EQ(S_FALSE, support->InterfaceSupportsErrorInfo(IID_IDispatch));
}

}  // namespace
