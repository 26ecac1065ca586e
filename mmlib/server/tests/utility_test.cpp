// The library's utility functions: internal filter creation, identity tests, GUID texts,
// wrapping, control-window helpers, the graph editor and the registry search for source filters.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "server/guid_name.h"
#include "server/utility.h"
#include "win32/keyboard.h"
#include "zr_test.h"

namespace {

// Calls the library's helpers on small COM objects defined here and compares HRESULTs, output
// pointers and reference counts with expected values. Probe objects bump this live counter, so a
// test can tell whether a helper leaked an object or destroyed it; such a test must drop its own
// references before expecting zero. Wrapper and ProfileStandIn merely count references and never
// delete themselves, so they can live on the stack. The window fixture gives its tests a real
// window and an emptied message queue, while the registry tests write their keys first and then
// search them. Many tests loop over a table of cases.
std::atomic<int> g_live{0};

DEFINE_GUID(CLSID_ProbeA, 0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55);
DEFINE_GUID(CLSID_ProbeB, 0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x66);

// A small object of the base classes: IPersist with a class, or none.
class Probe : public CUnknown, public IPersist {
 public:
  // The class id is kept as a pointer, not copied, so it must outlive the probe. As with other
  // CUnknown objects the reference count starts at zero, and whoever creates a probe has to add
  // the first reference.
  explicit Probe(const CLSID* clsid) : CUnknown(TEXT("probe"), nullptr), clsid_(clsid) { ++g_live; }
  ~Probe() override { --g_live; }
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // A probe without a class refuses IPersist here. That keeps GetClassID, which dereferences
    // clsid_ unchecked, out of reach of callers that go through QueryInterface.
    if (riid == IID_IPersist && clsid_) return GetInterface(static_cast<IPersist*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP GetClassID(CLSID* pClsid) override {
    *pClsid = *clsid_;
    return S_OK;
  }
  // Callers treat the result as borrowed: the tests pass it straight to the helpers and never
  // release it.
  IUnknown* Unknown() { return GetNonDelegatingUnknown(); }

 private:
  const CLSID* clsid_;
};

// The creator callback has a fixed signature, so a test steers CreateProbe through these two
// globals and must set both before each call.
HRESULT g_createResult = S_OK;
bool g_createObject = true;
CUnknown* CALLBACK CreateProbe(LPUNKNOWN, HRESULT* phr) {
  *phr = g_createResult;
  // The object and the result code are independent, so the creator can report a failure and still
  // hand back a live object.
  return g_createObject ? new Probe(&CLSID_ProbeA) : nullptr;
}

TEST(Utility, CreateInternalFilter) {
  struct Case {
    bool object;
    HRESULT creatorResult;
    const IID* iid;
    HRESULT expected;
  };
  // When the creator fails, its own code is passed on, with or without an object. A null object
  // with S_OK becomes E_OUTOFMEMORY, and a missing interface gives E_NOINTERFACE.
  const Case cases[] = {
      {true, S_OK, &IID_IPersist, S_OK},
      {true, S_OK, &IID_IBaseFilter, E_NOINTERFACE},
      {true, E_ACCESSDENIED, &IID_IPersist, E_ACCESSDENIED},
      {false, S_OK, &IID_IPersist, E_OUTOFMEMORY},
      {false, E_FAIL, &IID_IPersist, E_FAIL},
  };
  for (const Case& c : cases) {
    g_createObject = c.object;
    g_createResult = c.creatorResult;
    // A non-null dummy value, so that a null afterwards proves the function cleared the output
    // itself.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(c.expected, CreateInternalFilter(CreateProbe, *c.iid, &out));
    if (SUCCEEDED(c.expected)) {
      ASSERT_NE(nullptr, out);
      EXPECT_EQ(1, g_live.load());
      EXPECT_EQ(0u, static_cast<IUnknown*>(out)->Release());  // the only reference
    } else {
      EXPECT_EQ(nullptr, out);
    }
    // This holds for the failing rows too: a probe that was created but then rejected, as with
    // E_ACCESSDENIED or E_NOINTERFACE, must have been destroyed.
    EXPECT_EQ(0, g_live.load());
  }
  EXPECT_EQ(E_POINTER, CreateInternalFilter(CreateProbe, IID_IPersist, nullptr));
}

TEST(Utility, IdentityTests) {
  Probe* a = new Probe(&CLSID_ProbeA);
  Probe* a2 = new Probe(&CLSID_ProbeA);
  Probe* b = new Probe(&CLSID_ProbeB);
  Probe* none = new Probe(nullptr);
  // Probes start with no references. Without this one, a helper that queries an interface and
  // releases it would take the count from 1 back to 0 and delete the probe in the middle of the
  // test.
  for (Probe* p : {a, a2, b, none}) p->NonDelegatingAddRef();
  IPersist* aPersist = static_cast<IPersist*>(a);

  // Two different interface pointers of one object count as the same object, while two objects of
  // the same class do not.
  EXPECT_TRUE(IsSameObject(aPersist, a->Unknown()));
  EXPECT_FALSE(IsSameObject(a->Unknown(), a2->Unknown()));
  EXPECT_TRUE(IsSameObject(nullptr, nullptr));
  EXPECT_FALSE(IsSameObject(nullptr, a->Unknown()));

  EXPECT_TRUE(IsSameFilterClass(a->Unknown(), a2->Unknown()));
  EXPECT_FALSE(IsSameFilterClass(a->Unknown(), b->Unknown()));
  // An object without a class still matches itself, but not an object that has one.
  EXPECT_TRUE(IsSameFilterClass(none->Unknown(), none->Unknown()));
  EXPECT_FALSE(IsSameFilterClass(none->Unknown(), a->Unknown()));

  // The list carries no length, so the closing null marks its end. The second entry is the
  // IPersist pointer of a, which makes the search below succeed by object identity and not by
  // equal pointer values.
  IUnknown* list[] = {b->Unknown(), aPersist, nullptr};
  EXPECT_TRUE(IsFilterInList(a->Unknown(), list));
  EXPECT_FALSE(IsFilterInList(a2->Unknown(), list));
  EXPECT_FALSE(IsFilterInList(a->Unknown(), nullptr));

  // Drops the references added above, which deletes the probes. A live count of zero then shows
  // that the helpers left no reference behind.
  for (Probe* p : {a, a2, b, none}) p->NonDelegatingRelease();
  EXPECT_EQ(0, g_live.load());
}

TEST(Utility, GuidTexts) {
  BSTR text = nullptr;
  // The string is allocated for the caller, who frees it with SysFreeString.
  ASSERT_EQ(S_OK, GuidToBstr(MEDIATYPE_Video, &text));
  EXPECT_EQ(std::u16string(u"{73646976-0000-0010-8000-00AA00389B71}"), std::u16string(text));
  GUID back = GUID_NULL;
  EXPECT_EQ(S_OK, BstrToGuid(text, &back));
  EXPECT_EQ(MEDIATYPE_Video, back);
  SysFreeString(text);
  EXPECT_EQ(E_POINTER, GuidToBstr(MEDIATYPE_Video, nullptr));
  EXPECT_EQ(E_POINTER, BstrToGuid(u"{73646976-0000-0010-8000-00AA00389B71}", nullptr));
  EXPECT_TRUE(FAILED(BstrToGuid(u"{not a guid}", &back)));
}

TEST(Utility, GuidNames) {
  struct Case {
    GUID guid;
    const char16_t* name;
  };
  // After the known names come GUIDs with the tail 0000-0010-8000-00AA00389B71, where the first
  // field decides. 0x1234 gives a wave format number, and 0x44434241 read from its lowest byte up
  // is 41 42 43 44, or "ABCD". The last row has 0x9ABC in the second field, so it does not fit the
  // pattern and stays unknown.
  const Case cases[] = {
      {MEDIATYPE_Video, u"MEDIATYPE_Video"},
      {FORMAT_WaveFormatEx, u"FORMAT_WaveFormatEx"},
      {{0x00001234, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}}, u"WAVE_FORMAT 0x1234"},
      {{0x44434241, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}}, u"ABCD"},
      {{0x12345678, 0x9ABC, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}}, u"Unknown"},
  };
  for (const Case& c : cases) {
    BSTR name = nullptr;
    ASSERT_EQ(S_OK, GuidToName(c.guid, &name));
    EXPECT_EQ(std::u16string(c.name), std::u16string(name));
    SysFreeString(name);
  }
  EXPECT_EQ(E_POINTER, GuidToName(GUID_NULL, nullptr));
}

// A wrapper object of the library's kind around any inner object.
class Wrapper : public IzrmmObjectWrapper {
 public:
  // The inner object is held without a reference, so it must outlive the wrapper.
  explicit Wrapper(IUnknown* inner) : inner_(inner) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IzrmmObjectWrapper) {
      *ppv = static_cast<IzrmmObjectWrapper*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  // Reaching zero deletes nothing, so tests can keep the object on the stack and read refs_ after
  // the calls.
  STDMETHODIMP_(ULONG) Release() override { return --refs_; }
  // The output is written even when there is no inner object, so the caller sees null along with
  // E_NOINTERFACE. On success the caller owns one new reference.
  STDMETHODIMP GetWrappedObject(IUnknown** pp) override {
    if (!pp) return E_POINTER;
    *pp = inner_;
    if (!inner_) return E_NOINTERFACE;
    inner_->AddRef();
    return S_OK;
  }
  STDMETHODIMP SetWrappedObject(IUnknown* p) override {
    inner_ = p;
    return S_OK;
  }
  ULONG refs_ = 1;

 private:
  IUnknown* inner_;
};

TEST(Utility, Unwrapping) {
  HRESULT hr = S_OK;
  BYTE buffer[8];
  CMediaSample* sample = new CMediaSample(TEXT("sample"), nullptr, &hr, buffer, 8);
  // The test's own reference keeps the sample's count above zero when the unwrapped pointer is
  // released below.
  sample->AddRef();
  Wrapper wrapped(static_cast<IMediaSample*>(sample));
  IMediaSample* out = nullptr;
  ASSERT_EQ(S_OK, UnwrapMediaSample(&wrapped, &out));
  EXPECT_EQ(static_cast<IMediaSample*>(sample), out);
  out->Release();
  // The count is back at its starting value, so unwrapping released whatever it took on the
  // wrapper.
  EXPECT_EQ(1u, wrapped.refs_);

  Wrapper empty(nullptr);
  out = reinterpret_cast<IMediaSample*>(1);
  EXPECT_EQ(E_NOINTERFACE, UnwrapMediaSample(&empty, &out));
  EXPECT_EQ(nullptr, out);
  // The inner object lacks the interface asked for.
  IBaseFilter* filter = nullptr;
  EXPECT_EQ(E_NOINTERFACE, UnwrapObject(&wrapped, IID_IBaseFilter, reinterpret_cast<void**>(&filter)));
  // A null input is no error: it yields S_OK and a null output. The media type and creation
  // helpers below follow the same rule.
  EXPECT_EQ(S_OK, UnwrapMediaSample(nullptr, &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(E_POINTER, UnwrapMediaSample(&wrapped, nullptr));

  AM_MEDIA_TYPE* pmt = reinterpret_cast<AM_MEDIA_TYPE*>(1);
  EXPECT_EQ(S_OK, UnwrapMediaType(nullptr, &pmt));
  EXPECT_EQ(nullptr, pmt);
  EXPECT_EQ(E_NOINTERFACE, UnwrapMediaType(&wrapped, &pmt));
  // A missing output pointer is reported even when the input is null, so it takes precedence over
  // the rule for null inputs.
  EXPECT_EQ(E_POINTER, UnwrapMediaType(nullptr, nullptr));

  IUnknown* object = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(S_OK, CreateMediaTypeObject(nullptr, &object));
  EXPECT_EQ(nullptr, object);
  EXPECT_EQ(S_OK, CreateMediaSampleObject(nullptr, &object));
  EXPECT_EQ(E_POINTER, CreateMediaSampleObject(sample, nullptr));
  // Deleted directly and not through Release: in the DirectShow base classes the last Release
  // hands a sample back to its allocator, and this one was built without any.
  delete sample;
}

// An inner object that answers only the Windows Media profile interface.
class ProfileStandIn : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    static const IID profile = {0x96406BDB, 0x2B2B, 0x11D3, {0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF}};
    // The pointer handed out has only the three IUnknown methods behind it, whichever interface
    // was asked for. Tests must not call profile methods on it.
    if (riid == IID_IUnknown || riid == profile) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  ULONG refs = 1;
};

TEST(Utility, WindowsMediaWrappers) {
  ProfileStandIn profile;
  Wrapper wrapped(&profile);
  IWMProfile* out = nullptr;
  ASSERT_EQ(S_OK, UnwrapWMProfile(&wrapped, &out));
  EXPECT_EQ(static_cast<void*>(&profile), static_cast<void*>(out));
  // Goes through IUnknown because the object behind the pointer implements nothing more. Release
  // is in the same vtable slot for both types.
  reinterpret_cast<IUnknown*>(out)->Release();
  EXPECT_EQ(1u, profile.refs);
  IWMStreamConfig* config = nullptr;
  EXPECT_EQ(E_NOINTERFACE, UnwrapWMStreamConfig(&wrapped, &config));
  EXPECT_EQ(nullptr, config);
  IWMMutualExclusion* exclusion = reinterpret_cast<IWMMutualExclusion*>(1);
  EXPECT_EQ(S_OK, UnwrapWMMutualExclusion(nullptr, &exclusion));
  EXPECT_EQ(nullptr, exclusion);

  IUnknown* object = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(S_OK, CreateWMProfileObject(nullptr, &object));
  EXPECT_EQ(nullptr, object);
  EXPECT_EQ(E_POINTER, CreateWMStreamConfigObject(nullptr, nullptr));
}

LRESULT CALLBACK PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class UtilityWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = u"UtilityTestWindow";
    // The fixture runs once per test and the class stays registered, so later calls fail because
    // it already exists. The result is ignored for that reason, and the window check below catches
    // a real failure.
    RegisterClassW(&wc);
    hwnd_ = CreateWindowExW(0, u"UtilityTestWindow", u"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                            nullptr);
    ASSERT_NE(nullptr, hwnd_);
    MSG msg;
    // Discards whatever window creation left in the queue, since the message order test expects
    // its own messages first and nothing after them.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  void TearDown() override { DestroyWindow(hwnd_); }
  HWND hwnd_ = nullptr;
};

TEST_F(UtilityWindow, PostCharAheadGoesBeforeWaitingMessages) {
  PostMessageW(hwnd_, WM_USER + 1, 1, 0);
  PostThreadMessageW(GetCurrentThreadId(), WM_USER + 2, 2, 0);
  // Posted last but expected first. The value 0x141 must arrive as 0x41, so bit 8 does not reach
  // the WM_CHAR message.
  PostCharAhead(hwnd_, 0x141);
  // The two messages already waiting keep their order, including the thread message that belongs
  // to no window.
  const UINT expected[] = {WM_CHAR, WM_USER + 1, WM_USER + 2};
  for (UINT m : expected) {
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m, msg.message);
    if (m == WM_CHAR) {
      EXPECT_EQ(hwnd_, msg.hwnd);
      EXPECT_EQ(WPARAM(0x41), msg.wParam);
    }
  }
  MSG msg;
  // An empty queue shows that reordering duplicated nothing.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(UtilityWindow, TogglesFlipTheFrameStyles) {
  const LONG ex = GetWindowLongW(hwnd_, GWL_EXSTYLE), style = GetWindowLongW(hwnd_, GWL_STYLE);
  ToggleClientEdge(hwnd_);
  // The toggle flips just this one bit, so a second call restores the original style.
  EXPECT_EQ(ex ^ WS_EX_CLIENTEDGE, GetWindowLongW(hwnd_, GWL_EXSTYLE));
  ToggleClientEdge(hwnd_);
  EXPECT_EQ(ex, GetWindowLongW(hwnd_, GWL_EXSTYLE));
  ToggleBorder(hwnd_);
  EXPECT_EQ(style ^ WS_BORDER, GetWindowLongW(hwnd_, GWL_STYLE));
  // A null window must be tolerated by both toggles.
  ToggleBorder(nullptr);
  ToggleClientEdge(nullptr);
}

TEST(Utility, KeyModifiers) {
  // Key state set by one test would carry over to the next, so it is reset both before and after.
  win32::ResetKeyboardState();
  EXPECT_EQ(0u, GetKeyModifiers());
  win32::SetKeyDown(VK_SHIFT, true);
  win32::SetKeyDown(VK_MENU, true);
  EXPECT_EQ(DWORD(ZRMM_KEY_SHIFT | ZRMM_KEY_ALT), GetKeyModifiers());
  win32::SetKeyDown(VK_CONTROL, true);
  // Shift and Alt are still held from above, so the flags add up.
  EXPECT_EQ(DWORD(ZRMM_KEY_SHIFT | ZRMM_KEY_CTRL | ZRMM_KEY_ALT), GetKeyModifiers());
  win32::ResetKeyboardState();
}

// ---- registry ----

void SetString(HKEY root, const std::u16string& key, LPCWSTR name, const std::u16string& value) {
  HKEY k = nullptr;
  // Opens the key if it exists and creates it with its missing parents otherwise, so repeated
  // calls can add several values to one key. A failed assertion here leaves only this helper, and
  // the calling test goes on.
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
  // The size is in bytes and includes the terminator: "Probe" is stored as (5 + 1) * 2 = 12 bytes.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                          DWORD((value.size() + 1) * sizeof(WCHAR))));
  RegCloseKey(k);
}

class UtilityRegistry : public ::testing::Test {
 protected:
  // The test framework builds a new fixture for each test, so each has its own scope. The tests
  // rely on their keys being absent until they write them.
  zrtest::RegistryScope registry_;
};

TEST_F(UtilityRegistry, GraphEditPath) {
  // No length is passed along, so the buffer has to provide MAX_PATH characters.
  char path[MAX_PATH] = "x";
  EXPECT_FALSE(GetGraphEditPath(path));
  EXPECT_FALSE(RunGraphEdit("-x"));  // no graph editor on this machine
  SetString(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Shared Tools\\Graphedit", u"Path", u"/bin/true");
  ASSERT_TRUE(GetGraphEditPath(path));
  EXPECT_STREQ("/bin/true", path);
  EXPECT_TRUE(RunGraphEdit("\"a b\" c"));
}

TEST_F(UtilityRegistry, FriendlyNameOfADisplayName) {
  EXPECT_EQ(S_FALSE, GetFriendlyNameFromDisplayName(nullptr));
  EXPECT_EQ(S_FALSE, GetFriendlyNameFromDisplayName(u"not a moniker"));
  const std::u16string category = u"{083863F1-70DE-11D0-BD40-00A0C911CE86}";
  const std::u16string instance = u"{11111111-2222-3333-4444-555555555555}";
  const std::u16string display = u"@device:sw:" + category + u"\\" + instance;
  // The name is well formed, but nothing is registered under it yet, which gives the same S_FALSE
  // as a malformed one.
  EXPECT_EQ(S_FALSE, GetFriendlyNameFromDisplayName(display.c_str()));
  // The two GUIDs of the display name become the key path: the category under CLSID, then the
  // instance below its Instance key.
  SetString(HKEY_CLASSES_ROOT, u"CLSID\\" + category + u"\\Instance\\" + instance, u"FriendlyName", u"Probe");
  EXPECT_EQ(S_OK, GetFriendlyNameFromDisplayName(display.c_str()));
}

TEST(Utility, CheckBytesEntries) {
  const BYTE riff[] = {'R', 'I', 'F', 'F', 0x24, 0x00, 0x00, 0x00, 'A', 'V', 'I', ' '};
  struct Case {
    const char16_t* entry;
    LONG size;
    bool match;
  };
  // An entry is a run of offset, length, mask and value, and each quadruple must match. An empty
  // mask compares all bits. With FFFFFF00 the bytes 41 56 49 20 become 41 56 49 00 and match; with
  // F0F0 the bytes 52 49 become 50 40. A value of 24 for two bytes is filled up to 24FF, which
  // differs from 24 00. The size counts as well: four bytes cannot be read from three.
  const Case cases[] = {
      {u"0, 4, , 52494646", 12, true},
      {u"0, 4, , 52494646", 3, false},
      {u"0,4,,52494646,8,4,,41564920", 12, true},        // both quadruples
      {u"0,4,,52494646,8,4,,41564921", 12, false},       // the second fails
      {u"8, 4, FFFFFF00, 41564900", 12, true},           // mask drops the last byte
      {u"0, 2, F0F0, 5040", 12, true},                   // nibble masks
      {u"0, 4, , 5249 4646", 12, true},                  // blanks before digits
      {u"4, 2, , 24", 12, false},                        // missing value digits count as F
      {u"4, 1, , 2", 12, false},                         // 0x2F against 0x24
      {u"0, 0, , ", 12, true},                           // nothing to compare
      {u"-4, 4, , 41564920", 12, false},                 // from the end: never
      {u"0, 4, ,", 12, false},                           // value missing: FFFFFFFF
      {u"0, 4", 12, false},                              // cut short
      {u"x, 4, , 52494646", 12, false},
      {u"0, 4, , 52494646,", 12, false},                 // a trailing comma starts a quadruple
      {u"12, 1, , 00", 12, false},                       // beyond the bytes
      {u"99999999999999999999, 1, , 00", 12, false},     // overflowing offset
      {u"0, 99999999999999999999, , 00", 12, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.match, CheckBytesMatch(c.entry, riff, c.size)) << std::string(c.entry, c.entry + 20);
  EXPECT_FALSE(CheckBytesMatch(nullptr, riff, 12));
}

TEST_F(UtilityRegistry, SourceByCheckBytes) {
  const std::u16string stream = u"Media Type\\{E436EB83-524F-11CE-9F53-0020AF0BA770}";
  const std::u16string avi = stream + u"\\{E436EB88-524F-11CE-9F53-0020AF0BA770}";
  const std::u16string wav = stream + u"\\{E436EB8B-524F-11CE-9F53-0020AF0BA770}";
  // The first quadruple is the same for both formats registered here; the four bytes at offset 8
  // tell them apart.
  SetString(HKEY_CLASSES_ROOT, avi, u"0", u"0,4,,52494646,8,4,,41564920");
  SetString(HKEY_CLASSES_ROOT, avi, u"Source Filter", u"{E436EBB5-524F-11CE-9F53-0020AF0BA770}");
  SetString(HKEY_CLASSES_ROOT, avi, u"animation", u"anim");
  SetString(HKEY_CLASSES_ROOT, wav, u"0", u"0,4,,52494646,8,4,,57415645");  // no source filter value
  // The entry "0,0,," compares nothing and would match any data. The unknown bytes below still
  // have to give S_FALSE, so a key whose major type is not a GUID must be skipped.
  SetString(HKEY_CLASSES_ROOT, u"Media Type\\not a guid\\{E436EB8B-524F-11CE-9F53-0020AF0BA770}", u"0", u"0,0,,");

  const BYTE aviBytes[] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '};
  const BYTE wavBytes[] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  const BYTE other[] = {'O', 'g', 'g', 'S', 0, 0, 0, 0, 0, 0, 0, 0};
  AM_MEDIA_TYPE mt;
  CLSID source;
  WCHAR text[16];
  ASSERT_EQ(S_OK, FindSourceFilterByCheckBytes(aviBytes, 12, &mt, &source, text, 16));
  EXPECT_EQ(MEDIATYPE_Stream, mt.majortype);
  EXPECT_EQ(MEDIASUBTYPE_Avi, mt.subtype);
  EXPECT_EQ(GUID_NULL, mt.formattype);
  EXPECT_EQ(CLSID_AsyncReader, source);
  EXPECT_EQ(std::u16string(u"anim"), std::u16string(text));

  ASSERT_EQ(S_OK, FindSourceFilterByCheckBytes(wavBytes, 12, &mt, &source, text, 16));
  EXPECT_EQ(MEDIASUBTYPE_WAVE, mt.subtype);
  // A matching type without a source filter is still a success. The outputs are reset, so neither
  // the reader's class nor "anim" survives from the previous call.
  EXPECT_EQ(GUID_NULL, source);
  EXPECT_EQ(std::u16string(), std::u16string(text));

  // Without a match the media type is cleared too; it still held the WAVE subtype from the call
  // before.
  EXPECT_EQ(S_FALSE, FindSourceFilterByCheckBytes(other, 12, &mt, &source, text, 16));
  EXPECT_EQ(GUID_NULL, mt.subtype);
  EXPECT_EQ(S_FALSE, FindSourceFilterByCheckBytes(aviBytes, 0, nullptr, nullptr, nullptr, 0));
  // Each output may be null when the caller only wants to know whether something matches.
  EXPECT_EQ(S_OK, FindSourceFilterByCheckBytes(aviBytes, 12, nullptr, nullptr, nullptr, 0));
}

TEST(Utility, UrlExtensions) {
  struct Case {
    const char16_t* url;
    HRESULT result;
    const char16_t* extension;
  };
  // Just the last path segment counts, so the dot in "a.b/clip" is ignored. Query and fragment are
  // cut off first, which hides ".b" and ".c" in the second row. Escapes are decoded, so
  // "clip%2Ewmv" gives ".wmv", and the case of the extension is kept.
  const Case cases[] = {
      {u"http://host/media/clip.asf", S_OK, u".asf"},
      {u"http://host/media/clip.asf?x=1.b#y.c", S_OK, u".asf"},
      {u"mms://host:1755/a%2Eb/clip%2Ewmv", S_OK, u".wmv"},
      {u"http://host/a.b/clip", S_FALSE, u""},
      {u"/home/user/a.b/clip", S_FALSE, u""},
      {u"/home/user/movie.MKV", S_OK, u".MKV"},
      {u"relative\\name.avi", S_OK, u".avi"},
      {u"c:clip", S_FALSE, u""},
      {u"http://host", S_FALSE, u""},
      {u"", S_FALSE, u""},
  };
  for (const Case& c : cases) {
    // Prefilled so that the S_FALSE rows prove the string is emptied.
    std::u16string ext = u"junk";
    EXPECT_EQ(c.result, GetUrlExtension(c.url, &ext)) << std::string(c.url, c.url + 10);
    EXPECT_EQ(std::u16string(c.extension), ext);
  }
  EXPECT_EQ(E_POINTER, GetUrlExtension(nullptr, nullptr));
}

TEST_F(UtilityRegistry, SourceByExtension) {
  const std::u16string key = u"Media Type\\Extensions\\.asf";
  // Here the types come from named values, unlike the byte patterns, where the key names
  // themselves hold the GUIDs.
  SetString(HKEY_CLASSES_ROOT, key, u"Media Type", u"{E436EB83-524F-11CE-9F53-0020AF0BA770}");
  SetString(HKEY_CLASSES_ROOT, key, u"Subtype", u"{E436EB88-524F-11CE-9F53-0020AF0BA770}");
  SetString(HKEY_CLASSES_ROOT, key, u"Source Filter", u"{E436EBB5-524F-11CE-9F53-0020AF0BA770}");
  AM_MEDIA_TYPE mt;
  CLSID source;
  WCHAR text[8] = u"x";
  EXPECT_EQ(E_POINTER, FindSourceFilterByExtension(nullptr, &mt, &source, text, 8));
  ASSERT_EQ(S_OK, FindSourceFilterByExtension(u"http://host/dir/clip.asf", &mt, &source, text, 8));
  EXPECT_EQ(MEDIATYPE_Stream, mt.majortype);
  EXPECT_EQ(MEDIASUBTYPE_Avi, mt.subtype);
  EXPECT_EQ(CLSID_AsyncReader, source);
  // The key has no animation value, so the prefilled text must come back empty.
  EXPECT_EQ(u'\0', text[0]);
  // The extension .asf is registered, but it belongs to the directory here, so nothing is found
  // and the media type is cleared.
  EXPECT_EQ(S_FALSE, FindSourceFilterByExtension(u"http://host/dir.asf/clip", &mt, &source, text, 8));
  EXPECT_EQ(GUID_NULL, mt.majortype);
  // This path does have an extension, but no key exists for it.
  EXPECT_EQ(S_FALSE, FindSourceFilterByExtension(u"/tmp/clip.mkv", &mt, &source, text, 8));
}

}  // namespace
