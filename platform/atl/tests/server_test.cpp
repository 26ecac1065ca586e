// An ATL server end to end: registration by script through regsvr (a registry snapshot before,
// after registering and after unregistering), creation by CLSID and ProgID, a script-like client
// that reaches the object only through IDispatch by names, events through a connection point,
// class information and the type library a client reads.
#include <spawn.h>
#include <sys/wait.h>

#include <atlcom.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "atlcalc.h"
#include "zr_test.h"
#include "child_process.h"

extern char** environ;

namespace {


std::string Narrow(const std::u16string& s) { return win32::Utf16ToUtf8(s); }

// Every key and value under HKEY_CLASSES_ROOT as lines "path" and "path|name=value".
void Walk(HKEY key, const std::string& path, std::vector<std::string>* out) {
  out->push_back(path);
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    // Reset on each turn, since the call replaces both lengths with the actual ones.
    DWORD n = 256, type = 0;
    BYTE data[2048];
    DWORD size = sizeof data;
    if (RegEnumValueW(key, i, name, &n, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    std::string value;
    // Strings are cut at their terminator. Other types leave only their number in the line, so the
    // snapshots compare text values exactly and the rest by type.
    if (type == REG_SZ) value = Narrow(std::u16string(reinterpret_cast<const char16_t*>(data), size / 2).c_str());
    else value = "type " + std::to_string(type);
    out->push_back(path + "|" + Narrow(std::u16string(name, n)) + "=" + value);
  }
  // The names are gathered first and the subkeys opened afterwards, so the enumeration by index is
  // finished before the recursion starts.
  std::vector<std::u16string> subs;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    DWORD n = 256;
    if (RegEnumKeyExW(key, i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    subs.emplace_back(name, n);
  }
  for (const std::u16string& s : subs) {
    HKEY sub = nullptr;
    if (RegOpenKeyExW(key, s.c_str(), 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
    Walk(sub, path + "\\" + Narrow(s), out);
    RegCloseKey(sub);
  }
}

std::vector<std::string> Snapshot() {
  std::vector<std::string> out;
  Walk(HKEY_CLASSES_ROOT, "HKCR", &out);
  return out;
}

// The whole line must match, including case. A line without "|" asks for the key itself, as with
// Programmable.
bool Has(const std::vector<std::string>& snap, const std::string& line) {
  for (const std::string& s : snap)
    if (s == line) return true;
  return false;
}

// The text form of CLSID_ZRCalc as it appears in key names and values; it must stay equal to the
// GUID the module registers.
const std::string kCalc = "{6E1B0A14-52C4-4D6B-9F0A-3C1D2E4F5A61}";

// An event sink: records Pinged and answers KeyDown by changing the key code.
class Sink final : public IDispatch {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // An event interface of this kind has no vtable of its own: its calls go through Invoke. That
    // is why its IID is answered with the IDispatch pointer.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID__IZRCalcEvents) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // Release never deletes, because the sinks live on the test's stack. The count starts at zero
  // and is there to be checked: it must be back at zero once every connection is gone.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // The proxy calls by DISPID, so the sink can do without names and type information.
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* dp, VARIANT*, EXCEPINFO*,
                      UINT*) override {
    EXPECT_EQ(LOCALE_USER_DEFAULT, lcid);
    EXPECT_EQ(DISPATCH_METHOD, flags);
    // Anything but a single LONG is ignored here, and the test then notices the missing entry in
    // the list.
    if (id == DISPID_ZRCALC_PINGED && dp->cArgs == 1 && dp->rgvarg[0].vt == VT_I4) pinged.push_back(dp->rgvarg[0].lVal);
    // Arguments arrive last first, so the key code, declared first, is at index 1 and the shift
    // state at index 0. Writing through piVal changes the variable of whoever fired the event, and
    // the next sink sees the changed value.
    if (id == DISPID_ZRCALC_KEYDOWN && dp->cArgs == 2 && dp->rgvarg[1].vt == (VT_I2 | VT_BYREF))
      *dp->rgvarg[1].piVal = SHORT(*dp->rgvarg[1].piVal + 100);
    return S_OK;
  }
  ULONG refs = 0;
  std::vector<LONG> pinged;
};

class ServerTest : public ::testing::Test {
 protected:
  // The registry scope is a member and so exists before this runs; everything written here goes
  // into the test's own registry.
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // What every system has, which registration must leave as it is.
    for (const char16_t* k : {u"CLSID\\{00000000-1111-2222-3333-444444444444}\\InprocServer32",
                              u"TypeLib\\{00000000-1111-2222-3333-555555555555}\\1.0",
                              u"Interface\\{00000000-1111-2222-3333-666666666666}"}) {
      HKEY hk = nullptr;
      ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CLASSES_ROOT, k, &hk));
      // The 12 bytes are the five characters of "other" and the terminator, two bytes each.
      RegSetValueExW(hk, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(u"other"), 12);
      RegCloseKey(hk);
    }
    // Taken after the foreign keys and before registration, so that unregistering must lead back
    // to exactly this state.
    before_ = Snapshot();
    // The registration runs in a child process. The tests then read in this process what the child
    // wrote.
    ASSERT_EQ(0, zrtest::RunProgram({ZR_REGSVR_PATH, "/s", ZR_ATLCALC_MODULE_PATH}));
  }
  void TearDown() override {
    // Unused modules are let go while COM is still initialized; the uninitialize call balances the
    // one in SetUp.
    CoFreeUnusedLibraries();
    CoUninitialize();
  }

  // A failed creation is recorded but does not stop the test, and the driver comes back empty, so
  // callers check it before use. The local pointer drops its reference on return while the driver
  // keeps its own.
  CComDispatchDriver NewCalc() {
    CComPtr<IDispatch> d;
    EXPECT_EQ(S_OK, d.CoCreateInstance(u"ZRTest.Calc"));
    return CComDispatchDriver(d.p);
  }

  zrtest::RegistryScope registry_;
  std::vector<std::string> before_;
};

TEST_F(ServerTest, RegistrationWritesTheScriptsAndUnregistrationLeavesNothing) {
  std::vector<std::string> after = Snapshot();
  std::string module = win32::Utf16ToUtf8(win32::Utf8ToUtf16(ZR_ATLCALC_MODULE_PATH));
  char real[4096];
  // The module is expected to register its resolved path, so symbolic links in the build path are
  // followed here too. If that fails, the path as given is compared.
  if (realpath(ZR_ATLCALC_MODULE_PATH, real)) module = real;
  for (const std::string& line : std::vector<std::string>{
           "HKCR\\ZRTest.Calc.1|=ZRCalc Class",
           "HKCR\\ZRTest.Calc.1\\CLSID|=" + kCalc,
           "HKCR\\ZRTest.Calc|=ZRCalc Class",
           "HKCR\\ZRTest.Calc\\CurVer|=ZRTest.Calc.1",
           "HKCR\\CLSID\\" + kCalc + "|=ZRCalc Class",
           "HKCR\\CLSID\\" + kCalc + "\\ProgID|=ZRTest.Calc.1",
           "HKCR\\CLSID\\" + kCalc + "\\VersionIndependentProgID|=ZRTest.Calc",
           "HKCR\\CLSID\\" + kCalc + "\\Programmable",
           "HKCR\\CLSID\\" + kCalc + "\\InprocServer32|=" + module,
           "HKCR\\CLSID\\" + kCalc + "\\InprocServer32|ThreadingModel=Both",
           "HKCR\\CLSID\\" + kCalc + "\\TypeLib|={6E1B0A10-52C4-4D6B-9F0A-3C1D2E4F5A61}",
           std::string("HKCR\\ZRTest.Counter\\CLSID|={6E1B0A15-52C4-4D6B-9F0A-3C1D2E4F5A61}"),
           std::string("HKCR\\TypeLib\\{6E1B0A10-52C4-4D6B-9F0A-3C1D2E4F5A61}\\1.0|=ZR Test Calculator Library"),
           "HKCR\\TypeLib\\{6E1B0A10-52C4-4D6B-9F0A-3C1D2E4F5A61}\\1.0\\409\\win32|=" + module,
           std::string("HKCR\\Interface\\{6E1B0A12-52C4-4D6B-9F0A-3C1D2E4F5A61}|=IZRCalc2"),
           std::string("HKCR\\Interface\\{6E1B0A13-52C4-4D6B-9F0A-3C1D2E4F5A61}|=_IZRCalcEvents"),
       })
    EXPECT_TRUE(Has(after, line)) << line;

  // Registering twice changes nothing.
  ASSERT_EQ(0, zrtest::RunProgram({ZR_REGSVR_PATH, "/s", ZR_ATLCALC_MODULE_PATH}));
  // Whole snapshots are compared, so the second run may neither add a line nor lose one.
  EXPECT_EQ(after, Snapshot());

  ASSERT_EQ(0, zrtest::RunProgram({ZR_REGSVR_PATH, "/u", "/s", ZR_ATLCALC_MODULE_PATH}));
  // Equality works both ways: nothing of the server is left, and the foreign entries under CLSID,
  // TypeLib and Interface are still there.
  EXPECT_EQ(before_, Snapshot());
}

TEST_F(ServerTest, ClassesAreCreatedByClsidAndProgId) {
  // Both the versioned and the version-independent name carry a CLSID subkey, so each resolves
  // without the other.
  for (const char16_t* progId : {u"ZRTest.Calc", u"ZRTest.Calc.1"}) {
    CLSID clsid{};
    ASSERT_EQ(S_OK, CLSIDFromProgID(progId, &clsid));
    EXPECT_EQ(CLSID_ZRCalc, clsid);
  }
  CComPtr<IZRCalc2> calc;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ZRCalc, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IZRCalc2),
                                   reinterpret_cast<void**>(&calc)));
  CComQIPtr<IZRCalc> base(calc.p);
  ASSERT_TRUE(base);
  // Two interface pointers belong to one object exactly when their IUnknown pointers are equal;
  // the raw pointers may differ.
  EXPECT_TRUE(calc.IsEqualObject(base));
  CComQIPtr<ISupportErrorInfo> sei(calc.p);
  ASSERT_TRUE(sei);
  EXPECT_EQ(S_OK, sei->InterfaceSupportsErrorInfo(__uuidof(IZRCalc2)));
  // Only the interface named in the class's ISupportErrorInfoImpl is confirmed; any other gets
  // S_FALSE, even one the object implements.
  EXPECT_EQ(S_FALSE, sei->InterfaceSupportsErrorInfo(IID_IDispatch));

  CComPtr<IUnknown> counter;
  EXPECT_EQ(S_OK, counter.CoCreateInstance(u"ZRTest.Counter"));
  // The counter refuses aggregation, the calculator accepts it.
  IUnknown* inner = nullptr;
  // With an outer object, COM allows only IUnknown to be asked for. Asking for it here means that
  // the refusal comes from the class and not from the IID.
  EXPECT_EQ(CLASS_E_NOAGGREGATION, CoCreateInstance(CLSID_ZRCounter, calc, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                                    reinterpret_cast<void**>(&inner)));
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_ZRCalc, counter, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&inner)));
  if (inner) {
    // The inner object's interfaces delegate their identity to the outer object.
    IZRCalc* viaInner = nullptr;
    // The inner IUnknown is the one pointer that does not delegate. The interface it hands out
    // does, so a query through that interface ends at the counter.
    ASSERT_EQ(S_OK, inner->QueryInterface(__uuidof(IZRCalc), reinterpret_cast<void**>(&viaInner)));
    IUnknown* identity = nullptr;
    viaInner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    EXPECT_EQ(counter.p, identity);
    identity->Release();
    viaInner->Release();
    // The inner pointer goes last: the reference behind viaInner is counted by the outer object,
    // so this pointer alone keeps the inner one alive.
    inner->Release();
  }

  // One class object per class, cached by the module.
  CComPtr<IClassFactory> a, b;
  ASSERT_EQ(S_OK, CoGetClassObject(CLSID_ZRCalc, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                   reinterpret_cast<void**>(&a)));
  ASSERT_EQ(S_OK, CoGetClassObject(CLSID_ZRCalc, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                   reinterpret_cast<void**>(&b)));
  EXPECT_EQ(a.p, b.p);

  // The module stays while objects or class objects are held.
  HMODULE module = GetModuleHandleA(ZR_ATLCALC_MODULE_PATH);
  ASSERT_TRUE(module);
  auto canUnload = reinterpret_cast<LPFNCANUNLOADNOW>(GetProcAddress(module, "DllCanUnloadNow"));
  ASSERT_TRUE(canUnload);
  EXPECT_EQ(S_FALSE, canUnload());
  // Every pointer into the module has to go before it may unload, including the counter, which
  // lives in the same module. One left out would keep the answer at S_FALSE.
  a.Release();
  b.Release();
  calc.Release();
  base.Release();
  sei.Release();
  counter.Release();
  EXPECT_EQ(S_OK, canUnload());
}

// A script's view: names, variants, nothing else.
TEST_F(ServerTest, ScriptLikeClientDrivesTheObjectByName) {
  CComDispatchDriver calc = NewCalc();
  ASSERT_TRUE(calc);
  // Arguments stand in declared order. Scale with 1.5 and "4" shows it: 1.5 * 4 is 6, while
  // swapped they would give 4 * 2 = 8.
  struct Case {
    const char16_t* method;
    std::vector<CComVariant> args;
    CComVariant want;
  } cases[] = {
      {u"Add", {CComVariant(u"40"), CComVariant(SHORT(2))}, CComVariant(42)},
      {u"add", {CComVariant(1.75), CComVariant(true)}, CComVariant(1)},  // 2 + (-1)
      {u"Scale", {CComVariant(1.5)}, CComVariant(3.0)},                  // the default factor
      {u"Scale", {CComVariant(1.5), CComVariant(u"4")}, CComVariant(6.0)},
      {u"Describe", {}, CComVariant(u"missing")},
      {u"Describe", {CComVariant(7)}, CComVariant(u"7")},
      {u"Negate", {CComVariant(u"5")}, CComVariant(-5)},  // a member of the extending interface
  };
  for (Case& c : cases) {
    CComVariant r;
    EXPECT_EQ(S_OK, calc.InvokeN(c.method, c.args.data(), int(c.args.size()), &r)) << Narrow(c.method);
    // The comparison covers the type as well as the value, so a 42 returned as a double would
    // fail; hence the type in the message.
    EXPECT_TRUE(r == c.want) << Narrow(c.method) << " gave type " << r.vt;
  }

  // Properties, the default (indexed) property, an enumeration-typed one.
  CComVariant name(u"adder");
  EXPECT_EQ(S_OK, calc.PutPropertyByName(u"Name", &name));
  CComVariant got;
  // Stored as "Name" and read as "name": member names are matched without regard to case.
  EXPECT_EQ(S_OK, calc.GetPropertyByName(u"name", &got));
  EXPECT_TRUE(got == CComVariant(u"adder"));
  // The integer 1 is converted to a boolean on the way in, and the property comes back as a real
  // VT_BOOL, not as a number.
  CComVariant on(1);
  EXPECT_EQ(S_OK, calc.PutPropertyByName(u"Enabled", &on));
  EXPECT_EQ(S_OK, calc.GetPropertyByName(u"Enabled", &got));
  EXPECT_TRUE(got == CComVariant(true));
  CComVariant mode(u"2");
  EXPECT_EQ(S_OK, calc.PutPropertyByName(u"Mode", &mode));
  EXPECT_EQ(S_OK, calc.GetPropertyByName(u"Mode", &got));
  EXPECT_TRUE(got == CComVariant(2));
  CComVariant itemArgs[2] = {CComVariant(2), CComVariant(77)};  // index, value (reversed below)
  // A raw Invoke wants the arguments last first. These are plain copies that own nothing, which is
  // fine for integers and means they must not be cleared.
  VARIANT rev[2] = {itemArgs[1], itemArgs[0]};
  // For a property put the new value is a named argument with this special DISPID. It stands first
  // in the array, and the index follows unnamed.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS dp = {rev, &put, 2, 1};
  EXPECT_EQ(S_OK, calc->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYPUT, &dp, nullptr, nullptr, nullptr));
  CComVariant index(2);
  EXPECT_EQ(S_OK, calc.InvokeN(DISPID_VALUE, &index, 1, &got));
  EXPECT_TRUE(got == CComVariant(77));

  // By reference: the caller's variables change.
  LONG x = 1, y = 2;
  // These variants only point at x and y, so the two variables must outlive the call and nothing
  // has to be freed.
  VARIANT refs[2];
  refs[0].vt = VT_I4 | VT_BYREF;
  refs[0].plVal = &x;
  refs[1].vt = VT_I4 | VT_BYREF;
  refs[1].plVal = &y;
  EXPECT_EQ(S_OK, calc.InvokeN(u"Swap", refs, 2));
  EXPECT_EQ(2, x);
  EXPECT_EQ(1, y);

  // An object argument arrives as the interface the member takes.
  CComDispatchDriver other = NewCalc();
  CComVariant cell0(0), ten(10);
  // Sets cell 0 of the second calculator to 10. Cell 0 of the first is still 0, since only its
  // cell 2 was written, so Combine gives 10 + 0.
  VARIANT rev0[2] = {ten, cell0};
  DISPPARAMS dp0 = {rev0, &put, 2, 1};
  ASSERT_EQ(S_OK, other->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYPUT, &dp0, nullptr, nullptr, nullptr));
  // The argument is passed as a bare IDispatch although Combine takes an IZRCalc, so the call has
  // to query for the right interface.
  CComVariant otherArg(static_cast<IDispatch*>(other.p));
  EXPECT_EQ(S_OK, calc.InvokeN(u"Combine", &otherArg, 1, &got));
  EXPECT_TRUE(got == CComVariant(10));

  // Errors as a script sees them.
  DISPID id = 0;
  EXPECT_EQ(DISP_E_UNKNOWNNAME, calc.GetIDOfName(u"Subtract", &id));
  CComVariant bad[2] = {CComVariant(u"forty"), CComVariant(2)};
  EXPECT_EQ(DISP_E_TYPEMISMATCH, calc.InvokeN(u"Add", bad, 2, &got));
  // Only the valid second entry is passed, so the missing argument is the only possible cause of
  // the error.
  EXPECT_EQ(DISP_E_PARAMNOTOPTIONAL, calc.InvokeN(u"Add", bad + 1, 1, &got));
  CComVariant wrongMode(5);
  // The setter returns this code without error information, and it reaches the caller unchanged.
  // Compare the overflow below, which supplies a description and arrives as DISP_E_EXCEPTION.
  EXPECT_EQ(E_INVALIDARG, calc.PutPropertyByName(u"Mode", &wrongMode));

  // 2147483647 + 1 does not fit a LONG. The call is made directly because the details come back in
  // the EXCEPINFO, which the helper calls above do not pass.
  CComVariant big[2] = {CComVariant(0x7FFFFFFF), CComVariant(1)};
  VARIANT bigRev[2] = {big[1], big[0]};
  DISPPARAMS bigDp = {bigRev, nullptr, 2, 0};
  EXCEPINFO ex{};
  ASSERT_EQ(S_OK, calc.GetIDOfName(u"Add", &id));
  EXPECT_EQ(DISP_E_EXCEPTION, calc->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &bigDp, &got, &ex, nullptr));
  EXPECT_EQ(E_INVALIDARG, ex.scode);
  EXPECT_EQ(std::u16string(u"ZRTest.Calc.1"), ex.bstrSource ? ex.bstrSource : u"");
  EXPECT_EQ(std::u16string(u"The sum does not fit in 32 bits."), ex.bstrDescription ? ex.bstrDescription : u"");
  // The strings now belong to the caller. Freeing a null one does nothing, so the unset ones need
  // no test.
  SysFreeString(ex.bstrSource);
  SysFreeString(ex.bstrDescription);
  SysFreeString(ex.bstrHelpFile);
}

TEST_F(ServerTest, EventsReachEverySinkThroughTheConnectionPoint) {
  CComDispatchDriver calc = NewCalc();
  CComQIPtr<IConnectionPointContainer> container(calc.p);
  ASSERT_TRUE(container);
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(S_OK, container->FindConnectionPoint(DIID__IZRCalcEvents, &point));
  IID iid{};
  EXPECT_EQ(S_OK, point->GetConnectionInterface(&iid));
  EXPECT_EQ(DIID__IZRCalcEvents, iid);
  CComPtr<IConnectionPoint> none;
  EXPECT_EQ(CONNECT_E_NOCONNECTION, container->FindConnectionPoint(IID_IPropertyBag, &none));

  Sink first, second;
  DWORD c1 = 0, c2 = 0;
  ASSERT_EQ(S_OK, point->Advise(&first, &c1));
  ASSERT_EQ(S_OK, point->Advise(&second, &c2));
  // The cookie is the only handle for ending a connection, so two sinks must not share one.
  EXPECT_NE(c1, c2);
  CComPtr<IEnumConnections> connections;
  ASSERT_EQ(S_OK, point->EnumConnections(&connections));
  CONNECTDATA cd[3];
  ULONG fetched = 0;
  // Three are asked for and two exist, hence S_FALSE with a count of 2. Each entry comes with a
  // reference that the caller gives back; otherwise the counts checked at the end would not reach
  // zero.
  EXPECT_EQ(S_FALSE, connections->Next(3, cd, &fetched));
  EXPECT_EQ(2u, fetched);
  for (ULONG i = 0; i < fetched; ++i) cd[i].pUnk->Release();
  // Whatever the enumerator still holds on the sinks has to go as well before their counts are
  // checked.
  connections.Release();

  CComVariant args[2] = {CComVariant(9), CComVariant(SHORT(5))};
  CComVariant r;
  ASSERT_EQ(S_OK, calc.InvokeN(u"Ping", args, 2, &r));
  EXPECT_EQ(std::vector<LONG>{9}, first.pinged);
  EXPECT_EQ(std::vector<LONG>{9}, second.pinged);
  EXPECT_TRUE(r == CComVariant(SHORT(205)));  // each sink added 100 to the key code

  EXPECT_EQ(S_OK, point->Unadvise(c1));
  // A cookie is good for one disconnect; using it again must fail and not hit the remaining sink.
  EXPECT_EQ(CONNECT_E_NOCONNECTION, point->Unadvise(c1));
  ASSERT_EQ(S_OK, calc.InvokeN(u"Ping", args, 2, &r));
  // The second Ping reached only the sink still connected, so the lists now hold one and two
  // entries.
  EXPECT_EQ(1u, first.pinged.size());
  EXPECT_EQ(2u, second.pinged.size());
  EXPECT_EQ(S_OK, point->Unadvise(c2));
  EXPECT_EQ(0u, first.refs);
  EXPECT_EQ(0u, second.refs);

  // A sink without the event interface cannot connect.
  CComPtr<IUnknown> counter;
  ASSERT_EQ(S_OK, counter.CoCreateInstance(CLSID_ZRCounter));
  DWORD c3 = 0;
  // The counter offers no interface besides its own, so the query for the event interface fails.
  EXPECT_EQ(CONNECT_E_CANNOTCONNECT, point->Advise(counter, &c3));
}

TEST_F(ServerTest, TypeInformationAnswersAClient) {
  CComDispatchDriver calc = NewCalc();
  UINT count = 0;
  EXPECT_EQ(S_OK, calc->GetTypeInfoCount(&count));
  EXPECT_EQ(1u, count);
  CComPtr<ITypeInfo> info;
  ASSERT_EQ(S_OK, calc->GetTypeInfo(0, 0, &info));
  TYPEATTR* a = nullptr;
  ASSERT_EQ(S_OK, info->GetTypeAttr(&a));
  // The description is that of the extending interface, given in its dispatch form with the dual
  // flag set.
  EXPECT_EQ(__uuidof(IZRCalc2), a->guid);
  EXPECT_EQ(TKIND_DISPATCH, a->typekind);
  EXPECT_TRUE(a->wTypeFlags & TYPEFLAG_FDUAL);
  // Every member with its DISPID and name, the extended interface's first.
  std::map<std::u16string, DISPID> members;
  // Getter and putter of a property are separate functions with the same name and DISPID, so the
  // map folds them into one entry: both functions of Name end up as "Name" with 2.
  for (UINT i = 0; i < a->cFuncs; ++i) {
    FUNCDESC* f = nullptr;
    ASSERT_EQ(S_OK, info->GetFuncDesc(i, &f));
    BSTR name = nullptr;
    UINT n = 0;
    // Room for one name fetches the member's own name and leaves out its parameters. The string is
    // the caller's to free.
    info->GetNames(f->memid, &name, 1, &n);
    members[name] = f->memid;
    SysFreeString(name);
    info->ReleaseFuncDesc(f);
  }
  // Released only after the loop, which reads the function count from it.
  info->ReleaseTypeAttr(a);
  std::map<std::u16string, DISPID> want = {{u"Add", 1},   {u"Name", 2},    {u"Enabled", 3}, {u"Scale", 4},
                                           {u"Describe", 5}, {u"Swap", 6}, {u"Item", 0},    {u"Ping", 7},
                                           {u"Mode", 8},  {u"Combine", 9}, {u"Negate", 20}};
  EXPECT_EQ(want, members);

  // Class information, and the enumeration's constants through the containing library.
  CComQIPtr<IProvideClassInfo2> pci(calc.p);
  ASSERT_TRUE(pci);
  GUID source{};
  EXPECT_EQ(S_OK, pci->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source));
  EXPECT_EQ(DIID__IZRCalcEvents, source);
  CComPtr<ITypeInfo> coclass;
  ASSERT_EQ(S_OK, pci->GetClassInfo(&coclass));
  CComBSTR className;
  EXPECT_EQ(S_OK, coclass->GetDocumentation(MEMBERID_NIL, &className, nullptr, nullptr, nullptr));
  EXPECT_TRUE(className == u"ZRCalc");
  HREFTYPE ref = 0;
  // Index 1 is the second interface listed for the class, the event source; index 0 is IZRCalc2.
  ASSERT_EQ(S_OK, coclass->GetRefTypeOfImplType(1, &ref));
  INT flags = 0;
  EXPECT_EQ(S_OK, coclass->GetImplTypeFlags(1, &flags));
  EXPECT_EQ(IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE, flags);
  CComPtr<ITypeInfo> events;
  ASSERT_EQ(S_OK, coclass->GetRefTypeInfo(ref, &events));
  LPOLESTR keyDown = const_cast<LPOLESTR>(u"KeyDown");
  MEMBERID kid = 0;
  EXPECT_EQ(S_OK, events->GetIDsOfNames(&keyDown, 1, &kid));
  EXPECT_EQ(DISPID_ZRCALC_KEYDOWN, kid);

  // The registered library, as a client that knows only the LIBID loads it.
  CComPtr<ITypeLib> lib;
  // This goes through the TypeLib keys that registration wrote, so it tests them along with the
  // library itself.
  ASSERT_EQ(S_OK, LoadRegTypeLib(LIBID_ZRCalcLib, 1, 0, 0, &lib));
  ITypeInfo* found[2] = {};
  MEMBERID ids[2] = {};
  // In: the room in the two arrays. Out: the number of matches, which must be exactly one.
  USHORT n = 2;
  ASSERT_EQ(S_OK, lib->FindName(const_cast<LPOLESTR>(u"zrModeExact"), 0, found, ids, &n));
  ASSERT_EQ(1, n);
  VARDESC* v = nullptr;
  ASSERT_EQ(S_OK, found[0]->GetVarDesc(UINT(ids[0]), &v));
  EXPECT_EQ(2, v->lpvarValue->lVal);
  found[0]->ReleaseVarDesc(v);
  found[0]->Release();
  CComBSTR libName;
  // Index -1 asks for the name of the library and not of one of its types.
  EXPECT_EQ(S_OK, lib->GetDocumentation(-1, &libName, nullptr, nullptr, nullptr));
  EXPECT_TRUE(libName == u"ZRCalcLib");
}

}  // namespace
