// The library's property frame service, its processor picker and the ASF multiplexer's page:
// pages made by class through the library's class objects, shown offscreen, edited, applied.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <commctrl.h>
#include <oleauto.h>
#include <windows.h>

#include "modal_driver.h"
#include "filters/asf_mux_page.h"
#include "filters/network_provider_page.h"
#include "graph/insert_processor.h"
#include "graph/property_frames.h"
#include "objects/property_frame.h"
#include "server/com_server.h"
#include "win32/module.h"
#include "win32/system.h"
#include "win32/text.h"
#include "zr_test.h"
#include "zr_ui.h"

namespace {

// ---- driving modal dialogs from inside their loop ----

std::function<void(HWND)>& g_drive = zrtest::ModalDrive();

// Sent rather than posted, so the dialog's handler has finished when this returns and the caller
// can read the result straight away. The control's own handle goes in LPARAM, as in a notification
// the control sends itself.
void Command(HWND dlg, int id, int code = BN_CLICKED) {
  SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, code), LPARAM(GetDlgItem(dlg, id)));
}

// Walks the frame's direct children in z-order and returns the first visible one whose window
// class is the standard dialog class, or nullptr if there is none. The tab control and the buttons
// are skipped by class, hidden pages by visibility.
HWND ShownPage(HWND frame) {
  for (HWND c = GetWindow(frame, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    WCHAR cls[16] = {};
    GetClassNameW(c, cls, 16);
    if (std::u16string(cls) == u"#32770" && IsWindowVisible(c)) return c;
  }
  return nullptr;
}

int TabCount(HWND frame) { return int(SendMessageW(GetDlgItem(frame, zr::ui::PropertyFrame::kTab), TCM_GETITEMCOUNT, 0, 0)); }

// ---- a multiplexer that records what the page sets ----

class FakeMux : public IzrmmAsfMux, public ISpecifyPropertyPages {
 public:
  // The manager is a real one from Windows Media Format, so the tests can compare the page's list
  // with the names and texts of the installed system profiles.
  FakeMux() { WMCreateProfileManager(&manager); }
  ~FakeMux() {
    if (manager) manager->Release();
    if (current) current->Release();
  }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // Both bases derive from IUnknown, so the class holds two IUnknown subobjects. Answering with
    // the IzrmmAsfMux one gives callers a single stable identity, which code that compares objects
    // by their IUnknown pointer relies on.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IzrmmAsfMux))
      *ppv = static_cast<IzrmmAsfMux*>(this);
    else if (IsEqualIID(riid, IID_ISpecifyPropertyPages))
      *ppv = static_cast<ISpecifyPropertyPages*>(this);
    else
      return *ppv = nullptr, E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  // Counts without ever deleting, because the tests keep the object on the stack. The count starts
  // at 1 for the test itself, so a final value of 1 means every reference taken meanwhile was
  // given back.
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP GetPages(CAUUID* pages) override {
    pages->cElems = 1;
    // COM convention: the caller of GetPages frees this array with CoTaskMemFree, so it has to
    // come from the COM allocator and not from new or a static.
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    pages->pElems[0] = CLSID_zrmmASFMuxPropertyPage;
    return S_OK;
  }
  STDMETHODIMP GetProfileManager(IWMProfileManager** pp) override {
    *pp = manager;
    manager->AddRef();
    return S_OK;
  }
  STDMETHODIMP ConfigureFilterUsingProfileId(DWORD id) override {
    // The log holds calls in the order they arrive, so a test checks arguments and order with one
    // vector comparison. Choosing profile 0 is logged as "id 0".
    calls.push_back("id " + std::to_string(id));
    return S_OK;
  }
  // Reports the fixed starting id and does not follow ConfigureFilterUsingProfileId, which just
  // logs. With the default of 1 the page opens on the list's second entry.
  STDMETHODIMP GetCurrentProfileId(DWORD* id) override {
    *id = profileId;
    return S_OK;
  }
  STDMETHODIMP ConfigureFilterUsingProfileGuid(REFGUID) override { return E_NOTIMPL; }
  STDMETHODIMP GetCurrentProfileGuid(GUID*) override { return E_NOTIMPL; }
  STDMETHODIMP ConfigureFilterUsingProfile(IWMProfile* p) override {
    // Tells profiles apart by pointer. No test here sets current, so it stays null and any real
    // profile object, such as an imported one, is logged as "profile other".
    calls.push_back(p == current ? "profile current" : "profile other");
    return S_OK;
  }
  // With no current profile the caller gets a null pointer and E_FAIL. Otherwise it receives its
  // own reference and must release it.
  STDMETHODIMP GetCurrentProfile(IWMProfile** pp) override {
    *pp = current;
    if (current) current->AddRef();
    return current ? S_OK : E_FAIL;
  }
  STDMETHODIMP SetIndexMode(BOOL on) override {
    calls.push_back(on ? "index on" : "index off");
    return S_OK;
  }
  STDMETHODIMP GetIndexMode(BOOL* on) override {
    *on = index;
    return S_OK;
  }
  STDMETHODIMP IsRaw(BOOL* r) override {
    *r = raw;
    return S_OK;
  }
  ULONG refs = 1;
  IWMProfileManager* manager = nullptr;
  IWMProfile* current = nullptr;
  DWORD profileId = 1;
  // Starts on, so the page's index box opens checked: one click then applies as "index off", and
  // an untouched box as "index on".
  BOOL index = TRUE;
  BOOL raw = FALSE;
  std::vector<std::string> calls;
};

// A page site that counts status changes.
class CountingSite : public IPropertyPageSite {
 public:
  // Hands out the pointer without AddRef, since the counts below are constants and the site's
  // lifetime is that of the test's local variable.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPropertyPageSite)) {
      *ppv = this;
      return S_OK;
    }
    return *ppv = nullptr, E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP OnStatusChange(DWORD flags) override {
    // The flags are a bit mask, so the dirty bit is tested on its own and still counts when other
    // bits come with it.
    if (flags & PROPPAGESTATUS_DIRTY) ++dirty;
    return S_OK;
  }
  STDMETHODIMP GetLocaleID(LCID* id) override { return *id = 0, S_OK; }
  STDMETHODIMP GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(MSG*) override { return E_NOTIMPL; }
  int dirty = 0;
};

// ---- a processors collection ----

class FakeProcessor : public IzrmmProcessor {
 public:
  // An empty friendly name makes get_FriendlyName fail, which is how a test gets a processor whose
  // display name cannot be read.
  FakeProcessor(std::u16string n, std::u16string f) : name(std::move(n)), friendly(std::move(f)) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IzrmmProcessor)) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    return *ppv = nullptr, E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP get_Name(BSTR* p) override { return *p = SysAllocString(name.c_str()), S_OK; }
  STDMETHODIMP get_FriendlyName(BSTR* p) override {
    if (friendly.empty()) return E_FAIL;
    return *p = SysAllocString(friendly.c_str()), S_OK;
  }
  STDMETHODIMP HasDialog(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP ShowDialog(LONG, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_Type(zrmmProcessorType*) override { return E_NOTIMPL; }
  std::u16string name, friendly;
  ULONG refs = 1;
};

// Stands in for the collection behind the picker. It holds plain pointers to processors owned by
// the test, and its QueryInterface refuses every interface, so it also serves as an object without
// property pages in the frame test.
class FakeProcessors : public IzrmmProcessors {
 public:
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP get_Count(LONG* n) override { return *n = LONG(items.size()), S_OK; }
  STDMETHODIMP Item(LONG i, IzrmmProcessor** pp) override {
    // The index is zero-based, and the sign is checked before the cast to size_t, which would turn
    // a negative index into a huge one. On success the caller owns the added reference.
    if (i < 0 || size_t(i) >= items.size()) return E_INVALIDARG;
    *pp = items[size_t(i)];
    (*pp)->AddRef();
    return S_OK;
  }
  STDMETHODIMP get__NewEnum(IUnknown**) override { return E_NOTIMPL; }
  // Matches on the name, not the friendly name, and returns the first hit. When nothing matches,
  // index is left unwritten and E_FAIL is the sole signal.
  STDMETHODIMP Find(BSTR name, LONG* index) override {
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i]->name == std::u16string(name)) return *index = LONG(i), S_OK;
    return E_FAIL;
  }
  STDMETHODIMP Refresh() override {
    // The hook lets a test change the items at the very moment the dialog asks for a refresh, as
    // if processors had come or gone on the system.
    if (onRefresh) onRefresh();
    return S_OK;
  }
  STDMETHODIMP Remove(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP Add(IzrmmProcessor*, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveAll() override { return E_NOTIMPL; }
  STDMETHODIMP RegisterExternalProcessor(BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
  std::vector<FakeProcessor*> items;
  std::function<void()> onRefresh;
};

// ---- a digital tuner ----

class FakeTuner : public IzrmmTVTuner, public ISpecifyPropertyPages {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // As in the multiplexer, IUnknown is answered through one fixed base so that the object keeps
    // one identity.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IzrmmTVTuner))
      *ppv = static_cast<IzrmmTVTuner*>(this);
    else if (IsEqualIID(riid, IID_ISpecifyPropertyPages))
      *ppv = static_cast<ISpecifyPropertyPages*>(this);
    else
      return *ppv = nullptr, E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP GetPages(CAUUID* pages) override {
    pages->cElems = 1;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    pages->pElems[0] = zrmm::CLSID_NetworkProviderPropertyPage;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP SetChannel(LONG c, LONG v, LONG a) override {
    // All three arguments are logged, but the channel alone is stored. A page that sets channel 12
    // and leaves both sub-channels at -1 gives "channel 12 -1 -1".
    calls.push_back("channel " + std::to_string(c) + " " + std::to_string(v) + " " + std::to_string(a));
    channel = c;
    return S_OK;
  }
  STDMETHODIMP get_Channel(LONG* v) override { return *v = channel, S_OK; }
  STDMETHODIMP get_VideoSubChannel(LONG* v) override { return *v = videoSub, S_OK; }
  STDMETHODIMP get_AudioSubChannel(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_ChannelMin(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_ChannelMax(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_CountryCode(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_CountryCode(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_TuningSpace(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_TuningSpace(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP Logon(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP Logout() override { return E_NOTIMPL; }
  STDMETHODIMP get_SignalPresent(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Mode(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Mode(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_AvailableModes(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_AvailableTVFormats(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_TVFormat(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP AutoTune(LONG, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP StoreAutoTune() override { return E_NOTIMPL; }
  STDMETHODIMP get_NumInputConnections(LONG*) override { return E_NOTIMPL; }
  // Logs the input index as well as the type, so "input 0 0" means input 0 set to type 0, the type
  // the cable button gives. GetInputType returns the stored type whatever index it is asked for.
  STDMETHODIMP SetInputType(LONG index, LONG type) override {
    calls.push_back("input " + std::to_string(index) + " " + std::to_string(type));
    inputType = type;
    return S_OK;
  }
  STDMETHODIMP GetInputType(LONG, LONG* type) override { return *type = inputType, S_OK; }
  STDMETHODIMP get_ConnectInput(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_ConnectInput(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_VideoFrequency(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_AudioFrequency(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_VideoSubChannelCount(LONG* n) override { return *n = LONG(values.size()), S_OK; }
  // at() throws on an index outside the list, so a page that reads beyond the reported count makes
  // the test fail rather than read stray memory.
  STDMETHODIMP VideoSubChannelValue(LONG i, LONG* v) override { return *v = values.at(size_t(i)), S_OK; }
  STDMETHODIMP get_AudioSubChannelCount(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP AudioSubChannelValue(LONG, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP ChannelInformation(LONG, LONG, BSTR*) override { return E_NOTIMPL; }
  ULONG refs = 1;
  // The starting state the page must show: channel 7 in the edit, sub-channel 5 selected in the
  // combo and, for type 1, the antenna button checked.
  LONG channel = 7, videoSub = 5, inputType = 1;
  // The 0 is there to be filtered out: the page's combo lists values above 0, so rows and indexes
  // here differ by one.
  std::vector<LONG> values{0, 3, 5};
  std::vector<std::string> calls;
};

// Sets up COM, the UI layer and the page classes once for the suite, and a fresh owner window for
// each test. A test calls Drive with what to do inside the dialog, then makes the modal call; the
// checks follow when that call returns.
class LibraryPages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Must run before the UI is initialized, since the platform is picked then. A value already in
    // the environment wins, which lets a developer watch the dialogs on a real display.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_TRUE(zr::ui::Initialize());
    // The pages come from the library's own class objects.
    HMODULE library = win32::ModuleFromAddress(reinterpret_cast<const void*>(&ShowPropertyFrame));
    // Fetching the export by name takes the same entrance COM itself uses for an in-process
    // server, so the class table of the library is tested along with the pages.
    auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(library, "DllGetClassObject"));
    ASSERT_NE(getClassObject, nullptr);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClassObject(CLSID_zrmmASFMuxPropertyPage, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    // Registering the factory for this process lets the pages be created by class id without any
    // registry entry. COM keeps its own reference until the cookie is revoked, so the local one
    // can be released right after.
    ASSERT_EQ(CoRegisterClassObject(CLSID_zrmmASFMuxPropertyPage, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                    &cookie_),
              S_OK);
    factory->Release();
    ASSERT_EQ(getClassObject(zrmm::CLSID_NetworkProviderPropertyPage, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
              S_OK);
    ASSERT_EQ(CoRegisterClassObject(zrmm::CLSID_NetworkProviderPropertyPage, factory, CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &tunerCookie_),
              S_OK);
    factory->Release();
    WNDCLASSW wc = {};
    // Windows of this class, the owners made in SetUp, pass their messages to the shared driver
    // procedure, which is what carries a posted message to the current drive.
    wc.lpfnWndProc = zrtest::ModalDriverProc;
    wc.lpszClassName = u"LibraryPagesDriver";
    ASSERT_NE(RegisterClassW(&wc), 0);
  }
  static void TearDownTestSuite() {
    // Revoking comes before CoUninitialize, because the registrations belong to the COM apartment
    // that call closes.
    CoRevokeClassObject(cookie_);
    CoRevokeClassObject(tunerCookie_);
    UnregisterClassW(u"LibraryPagesDriver", nullptr);
    zr::ui::Shutdown();
    CoUninitialize();
  }
  void SetUp() override {
    owner_ = CreateWindowExW(0, u"LibraryPagesDriver", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300,
                             200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner_, nullptr);
  }
  void TearDown() override {
    // The drives capture a test's local variables by reference. Clearing the function keeps one
    // from being run after those variables are gone.
    g_drive = nullptr;
    DestroyWindow(owner_);
  }
  // Call this before the modal call. The message is posted, not sent, so it waits in the queue
  // until the dialog's own loop dispatches it, and the drive then runs with the dialog open. The
  // drive has to end by closing the dialog, or the modal call would not return.
  void Drive(std::function<void(HWND)> drive) {
    g_drive = std::move(drive);
    PostMessageW(owner_, WM_USER, 0, 0);
  }
  // A system profile's saved text.
  static std::u16string ProfileText(IWMProfileManager* m, DWORD index) {
    IWMProfile* p = nullptr;
    EXPECT_EQ(m->LoadSystemProfile(index, &p), S_OK);
    DWORD n = 0;
    // Asked with a null buffer, SaveProfile reports the length needed in characters; the second
    // call fills a buffer of that size.
    m->SaveProfile(p, nullptr, &n);
    std::u16string text(n, u'\0');
    m->SaveProfile(p, text.data(), &n);
    p->Release();
    // The reported length includes the terminating zero. Cutting the string at that zero keeps it
    // out of the files written from this text.
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return text;
  }
  static std::u16string ProfileName(IWMProfileManager* m, DWORD index) {
    IWMProfile* p = nullptr;
    m->LoadSystemProfile(index, &p);
    WCHAR name[256] = {};
    DWORD n = 256;
    p->GetName(name, &n);
    p->Release();
    return name;
  }
  // Writes the text as UTF-16, low byte first and without a byte order mark: 'A' becomes 41 00.
  // The file therefore has an even size unless extraByte adds one more. Binary mode keeps line
  // ends from being translated, which would shift the byte pairs.
  std::string WriteFile(const std::string& name, const std::u16string& text, bool extraByte) {
    std::string path = dir_.file(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    for (char16_t c : text) {
      std::fputc(c & 0xFF, f);
      std::fputc(c >> 8, f);
    }
    if (extraByte) std::fputc('x', f);
    std::fclose(f);
    return path;
  }
  HWND owner_ = nullptr;
  zrtest::TempDir dir_;
  // Static because the registration made in SetUpTestSuite outlives the fixture object, which
  // googletest creates anew for every test.
  static inline DWORD cookie_ = 0;
  static inline DWORD tunerCookie_ = 0;
};

// The page in the library's frame: what the controls show, and what reaches the multiplexer on
// OK, Apply or Cancel.
TEST_F(LibraryPages, AsfMuxPageEditsTheMultiplexerOnlyAtApply) {
  struct Case {
    const char* name;
    BOOL raw;
    int endWith;  // IDOK, IDCANCEL
    std::vector<std::string> calls;
  };
  // The index starts on and the drive clicks the box once, hence "index off", which is expected
  // ahead of the profile. For a raw multiplexer the drive leaves the disabled list alone, and no
  // profile call may follow.
  const Case cases[] = {
      {"ok applies profile and index", FALSE, IDOK, {"index off", "id 0"}},
      {"cancel applies nothing", FALSE, IDCANCEL, {}},
      {"raw applies only the index", TRUE, IDOK, {"index off"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMux mux;
    mux.raw = c.raw;
    std::vector<std::u16string> entries;
    // -2 is neither a row nor CB_ERR (-1), so a drive that never ran cannot pass for an empty
    // selection.
    int selected = -2;
    bool listEnabled = false, importEnabled = false, indexChecked = false, applyAfterEdit = false;
    std::u16string description;
    Drive([&](HWND frame) {
      HWND page = ShownPage(frame);
      ASSERT_NE(page, nullptr);
      HWND list = GetDlgItem(page, zrmm::kAsfProfileList);
      entries = zrtest::ComboRows(list);
      selected = int(SendMessageW(list, CB_GETCURSEL, 0, 0));
      listEnabled = IsWindowEnabled(list);
      importEnabled = IsWindowEnabled(GetDlgItem(page, zrmm::kAsfImportProfile));
      indexChecked = IsDlgButtonChecked(page, zrmm::kAsfIndexCheck) == BST_CHECKED;
      WCHAR text[512] = {};
      GetDlgItemTextW(page, zrmm::kAsfProfileDescription, text, 512);
      description = text;
      if (!c.raw) {
        // CB_SETCURSEL changes the selection without notifying the parent, so the CBN_SELCHANGE a
        // user's choice would cause is sent by hand. Without it the page would not learn of the
        // edit.
        SendMessageW(list, CB_SETCURSEL, 0, 0);
        Command(page, zrmm::kAsfProfileList, CBN_SELCHANGE);
      }
      // Unlike the combo message, BM_CLICK acts as a real click: the box toggles and its parent is
      // notified, so no Command is needed.
      SendMessageW(GetDlgItem(page, zrmm::kAsfIndexCheck), BM_CLICK, 0, 0);
      applyAfterEdit = IsWindowEnabled(GetDlgItem(frame, zr::ui::PropertyFrame::kApply));
      Command(frame, c.endWith);
    });
    // The cast picks one of the two IUnknown bases; a direct conversion from FakeMux would be
    // ambiguous.
    IUnknown* object = static_cast<IzrmmAsfMux*>(&mux);
    ASSERT_EQ(ShowObjectPropertyPages(object, owner_, u"ASF"), S_OK);
    DWORD count = 0;
    mux.manager->GetSystemProfileCount(&count);
    // An ASSERT and not an EXPECT, because the next check reads entries[0].
    ASSERT_EQ(entries.size(), size_t(count)) << "every system profile and no custom entry";
    EXPECT_EQ(entries[0], ProfileName(mux.manager, 0));
    EXPECT_EQ(selected, 1) << "the current profile";
    EXPECT_EQ(listEnabled, !c.raw);
    EXPECT_EQ(importEnabled, !c.raw);
    EXPECT_TRUE(indexChecked);
    EXPECT_FALSE(description.empty());
    // Holds in the raw case too, where the index click is the sole edit.
    EXPECT_TRUE(applyAfterEdit);
    EXPECT_EQ(mux.calls, c.calls);
    EXPECT_EQ(mux.refs, 1u) << "the page lets go of the multiplexer";
  }
}

// Imports: a file of odd size loses its last byte; importing twice keeps one custom entry.
TEST_F(LibraryPages, AsfMuxPageImportsProfilesFromFiles) {
  FakeMux mux;
  CountingSite site;
  HRESULT hr = S_OK;
  // This test works on the page object directly, without a frame, because ImportProfileFile is a
  // method of the class and needs no file dialog this way.
  auto* page = static_cast<zrmm::CASFMuxProperties*>(zrmm::CASFMuxProperties::CreateInstance(nullptr, &hr));
  ASSERT_EQ(hr, S_OK);
  // The test's own reference, given back by NonDelegatingRelease at the end.
  page->NonDelegatingAddRef();
  // The order follows the property page protocol: site first, so changes can be reported, then the
  // objects, then Activate, which creates the window from their state.
  ASSERT_EQ(page->SetPageSite(&site), S_OK);
  IUnknown* object = static_cast<IzrmmAsfMux*>(&mux);
  ASSERT_EQ(page->SetObjects(1, &object), S_OK);
  RECT r{0, 0, 400, 240};
  ASSERT_EQ(page->Activate(owner_, &r, TRUE), S_OK);
  HWND dlg = nullptr;
  // The owner is created without children, so the child found here is the page's dialog.
  for (HWND c = GetWindow(owner_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) dlg = c;
  ASSERT_NE(dlg, nullptr);
  HWND list = GetDlgItem(dlg, zrmm::kAsfProfileList);

  std::string first = WriteFile("first.prx", ProfileText(mux.manager, 0), true);
  // Profile 2 rather than 0 again, so the name of the remaining custom entry shows which of the
  // two imports was kept.
  std::string second = WriteFile("second.prx", ProfileText(mux.manager, 2), false);
  std::string broken = WriteFile("broken.prx", u"not a profile", false);
  EXPECT_FALSE(page->ImportProfileFile(win32::Utf8ToUtf16(broken).c_str()));
  // A rejected file must leave no trace: were the page dirty here, the later check for S_OK would
  // prove nothing about the successful imports.
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  EXPECT_TRUE(page->ImportProfileFile(win32::Utf8ToUtf16(first).c_str())) << "the odd byte is dropped";
  EXPECT_TRUE(page->ImportProfileFile(win32::Utf8ToUtf16(second).c_str()));
  std::vector<std::u16string> entries = zrtest::ComboRows(list);
  int custom = 0;
  for (const auto& e : entries) custom += e.find(u" [custom]") != e.npos;
  EXPECT_EQ(custom, 1);
  EXPECT_EQ(entries.back(), ProfileName(mux.manager, 2) + u" [custom]");
  // The second import replaces the custom entry of the first, and the list ends with that entry
  // selected.
  EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), LRESULT(entries.size() - 1));
  EXPECT_EQ(page->IsPageDirty(), S_OK);
  EXPECT_GE(site.dirty, 1);
  EXPECT_EQ(page->Apply(), S_OK);
  // The index box was not touched, yet its state is applied as well. The imported profile has no
  // system id, so it arrives as an object and not as an "id" call.
  EXPECT_EQ(mux.calls, (std::vector<std::string>{"index on", "profile other"}));
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);

  EXPECT_EQ(page->Deactivate(), S_OK);
  // Passing no objects and no site makes the page drop both. They are locals of this test, so that
  // has to happen before they go out of scope.
  page->SetObjects(0, nullptr);
  page->SetPageSite(nullptr);
  page->NonDelegatingRelease();
  EXPECT_EQ(mux.refs, 1u);
}

// The service: each distinct object once, About pages only for one object, failures.
TEST_F(LibraryPages, ShowPropertyFrameTakesEachObjectOnce) {
  FakeMux mux, other;
  IUnknown* a = static_cast<IzrmmAsfMux*>(&mux);
  IUnknown* b = static_cast<IzrmmAsfMux*>(&other);
  struct Case {
    std::vector<IUnknown*> list;
    int tabs;
  };
  // The same pointer twice gives one tab, while two multiplexers with the same page class give
  // two. Repeats are thus recognized by object and not by page class.
  const Case cases[] = {{{a, a}, 1}, {{a, b}, 2}};
  for (const Case& c : cases) {
    int tabs = -1;
    Drive([&](HWND frame) {
      tabs = TabCount(frame);
      Command(frame, IDCANCEL);
    });
    std::vector<IUnknown*> list = c.list;
    // ShowPropertyFrame takes no count: the list ends at the first null pointer.
    list.push_back(nullptr);
    EXPECT_EQ(ShowPropertyFrame(list.data(), owner_, nullptr), S_OK);
    EXPECT_EQ(tabs, c.tabs);
  }
  // No drive is posted for this call or the next failing one, since both must return before any
  // dialog opens.
  EXPECT_EQ(ShowPropertyFrame(nullptr, owner_, nullptr), E_POINTER);
  FakeProcessors none;  // answers no ISpecifyPropertyPages
  IUnknown* noPages[] = {&none, nullptr};
  EXPECT_EQ(ShowPropertyFrame(noPages, owner_, nullptr), E_FAIL);
  EXPECT_EQ(mux.refs, 1u);
  EXPECT_EQ(other.refs, 1u);
}

// The processor picker: sorted lines, OK with and without a selection, Refresh keeping the selection.
TEST_F(LibraryPages, InsertProcessorPicksOneProcessor) {
  FakeProcessor p0(u"a", u"Alpha"), p1(u"b", u""), p2(u"c", u"Gamma");
  FakeProcessors processors;
  processors.items = {&p0, &p1, &p2};
  struct Case {
    const char* name;
    // Counts lines of the sorted list, not items of the collection. The lines are "[name
    // unavailable]" (p1), "Alpha" (p0) and "Gamma" (p2), so 1 picks p0 and 2 picks p2.
    int select;        // -1: none
    bool refresh;      // reorder the collection and press Refresh first
    int endWith;       // IDOK, IDCANCEL or the list's double click (0)
    INT_PTR result;
    FakeProcessor* chosen;
  };
  const Case cases[] = {
      {"ok without a selection cancels", -1, false, IDOK, IDCANCEL, nullptr},
      {"ok takes the selected", 2, false, IDOK, IDOK, &p2},
      {"double click takes the selected", 1, false, 0, IDOK, &p0},
      {"cancel takes nothing", 2, false, IDCANCEL, IDCANCEL, nullptr},
      {"refresh keeps the same name", 2, true, IDOK, IDOK, &p2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The refresh hook replaces the items, so each case starts from the full collection again.
    processors.items = {&p0, &p1, &p2};
    // Drops p1 and reverses the other two. A picker that kept the old line number 2 would point
    // past the new list of two, and one that skipped sorting would find Gamma at 0 instead of 1.
    processors.onRefresh = [&] { processors.items = {&p2, &p0}; };
    std::vector<std::u16string> lines;
    bool okAtStart = true, okAfterSelect = false;
    int selectedAfterRefresh = -2;
    zrmm::CInsertProcessor picker(&processors);
    Drive([&](HWND dlg) {
      HWND list = GetDlgItem(dlg, zrmm::kProcessorList);
      LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
      for (LRESULT i = 0; i < n; ++i) {
        WCHAR t[64] = {};
        SendMessageW(list, LB_GETTEXT, WPARAM(i), LPARAM(t));
        lines.push_back(t);
      }
      okAtStart = IsWindowEnabled(GetDlgItem(dlg, IDOK));
      if (c.select >= 0) {
        // As with the combo box, LB_SETCURSEL sends no notification; LBN_SELCHANGE is what lets
        // the dialog enable OK.
        SendMessageW(list, LB_SETCURSEL, WPARAM(c.select), 0);
        Command(dlg, zrmm::kProcessorList, LBN_SELCHANGE);
      }
      okAfterSelect = IsWindowEnabled(GetDlgItem(dlg, IDOK));
      if (c.refresh) {
        Command(dlg, zrmm::kRefreshProcessors);
        selectedAfterRefresh = int(SendMessageW(list, LB_GETCURSEL, 0, 0));
      }
      // IDOK and IDCANCEL are 1 and 2, which leaves 0 free to mean a double click on the list.
      if (c.endWith)
        Command(dlg, c.endWith);
      else
        Command(dlg, zrmm::kProcessorList, LBN_DBLCLK);
    });
    EXPECT_EQ(picker.DoModal(owner_), c.result);
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"[name unavailable]", u"Alpha", u"Gamma"}));
    EXPECT_FALSE(okAtStart);
    EXPECT_EQ(okAfterSelect, c.select >= 0);
    if (c.refresh) {
      EXPECT_EQ(selectedAfterRefresh, 1) << "Gamma, first in the collection after the refresh, still follows Alpha";
    }
    // Compared while the picker still exists, since the chosen processor is reached through it.
    // The picker is destroyed at the end of each pass, so the counts after the loop are back at 1.
    EXPECT_EQ(picker.Processor(), c.chosen);
  }
  EXPECT_EQ(p0.refs, 1u);
  EXPECT_EQ(p2.refs, 1u);
}

// The tuner's page: values shown, numbers read and clamped, and what Apply sets.
TEST_F(LibraryPages, NetworkProviderPageSetsTheTunerAtApply) {
  struct Case {
    const char* name;
    LONG inputType;              // the tuner's at the start
    std::vector<const char*> channelTexts;  // typed into the channel edit in turn
    int radio;                   // clicked before Apply; 0 for none
    std::vector<std::string> shown;  // the channel edit after each text
    LONG channel;                // the page's channel at Apply
    std::vector<std::string> calls;
    int boxes;
  };
  // 500 is cut to the upper limit of 300. "12a" is no number, so the edit returns to the 12 typed
  // before it. Type -1 is neither antenna nor cable: one message box appears, no input call is
  // made, and the channel is still set. Clicking cable sends the input type before the channel.
  const Case cases[] = {
      {"too high is clamped", 1, {"500"}, 0, {"300"}, 300, {"channel 300 -1 -1"}, 0},
      {"not a number restores", 1, {"12", "12a"}, 0, {"12", "12"}, 12, {"channel 12 -1 -1"}, 0},
      {"no input type still applies the channel", -1, {"12"}, 0, {"12"}, 12, {"channel 12 -1 -1"}, 1},
      {"cable then channel", 1, {"9"}, zrmm::kNetCable, {"9"}, 9, {"input 0 0", "channel 9 -1 -1"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTuner tuner;
    tuner.inputType = c.inputType;
    int beeps = 0, boxes = 0;
    // Answers the page's message box in code, because a real one would wait for a user. The
    // wording is checked here, at the moment the box is raised.
    auto oldBox = win32::SetMessageBoxHandler([&](HWND, const char* text, const char* caption, UINT) {
      EXPECT_STREQ(text, "Set Input Type to Antenna or Cable");
      EXPECT_STREQ(caption, "Digital Capture");
      ++boxes;
      return IDOK;
    });
    (void)beeps;
    std::vector<std::u16string> list;
    int selected = -1;
    std::string channelShown;
    bool antenna = false, uninitEnabled = true, uninitChecked = false;
    std::vector<std::string> shown;
    Drive([&](HWND frame) {
      HWND page = ShownPage(frame);
      ASSERT_NE(page, nullptr);
      HWND combo = GetDlgItem(page, zrmm::kNetVideoCombo);
      list = zrtest::ComboRows(combo);
      selected = int(SendMessageW(combo, CB_GETCURSEL, 0, 0));
      char text[64] = {};
      GetDlgItemTextA(page, zrmm::kNetChannelEdit, text, 64);
      channelShown = text;
      antenna = IsDlgButtonChecked(page, zrmm::kNetAntenna) == BST_CHECKED;
      uninitChecked = IsDlgButtonChecked(page, zrmm::kNetUninitialized) == BST_CHECKED;
      uninitEnabled = IsWindowEnabled(GetDlgItem(page, zrmm::kNetUninitialized));
      for (const char* t : c.channelTexts) {
        SetDlgItemTextA(page, zrmm::kNetChannelEdit, t);
        // The text is read back after the handler has run, so shown holds what the page made of
        // each entry: "12" stays and "12a" becomes "12" again.
        Command(page, zrmm::kNetChannelEdit, EN_CHANGE);
        GetDlgItemTextA(page, zrmm::kNetChannelEdit, text, 64);
        shown.push_back(text);
      }
      if (c.radio) SendMessageW(GetDlgItem(page, c.radio), BM_CLICK, 0, 0);
      Command(frame, IDOK);
    });
    IUnknown* object = static_cast<IzrmmTVTuner*>(&tuner);
    ASSERT_EQ(ShowObjectPropertyPages(object, owner_, nullptr), S_OK);
    // The handler refers to locals of this pass, so the previous one goes back in before they are
    // destroyed.
    win32::SetMessageBoxHandler(oldBox);
    EXPECT_EQ(list, (std::vector<std::u16string>{u"3", u"5"})) << "values above 0";
    // Sub-channel 5 is the third of the tuner's values but row 1 of the combo, because the 0 was
    // left out.
    EXPECT_EQ(selected, 1) << "the current sub-channel";
    // Read before anything is typed, so this is the tuner's own starting channel.
    EXPECT_EQ(channelShown, "7");
    EXPECT_EQ(antenna, c.inputType == 1);
    // Any type other than 0 and 1 shows as uninitialized; in the table that is the case with -1.
    EXPECT_EQ(uninitChecked, c.inputType != 0 && c.inputType != 1);
    EXPECT_EQ(uninitEnabled, c.inputType != 0 && c.inputType != 1 && !c.radio);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(tuner.calls, c.calls);
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(tuner.refs, 1u);
  }
}

}  // namespace
