// The property frame and base property pages: pages made by class, shown in tabs, edited,
// applied or cancelled, sized, and the page site's status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <commctrl.h>
#include <olectl.h>
#include <streams.h>
#include <windows.h>

#include "modal_driver.h"
#include "zr_propframe.h"
#include "zr_ui.h"

namespace {

// The tests open real modal property frames and operate them from inside their own message loops.
// Test pages come from class factories registered with COM; each connects to one Settings object,
// loads its values into two controls, marks itself dirty on edits and writes back when applied. A
// test hands a callback to g_drive and posts WM_USER to the owner window before the frame opens,
// so the callback runs once the frame is up and must end it with OK or Cancel. Results are then
// read from the Settings object, from g_events and from locals the callback filled.
constexpr int kPageDialog = 300;
constexpr int kPageTitle = 301;
constexpr int kValueEdit = 1000;
constexpr int kFlagCheck = 1001;

// The cdit of kPage must equal the number of entries here, and the array must outlive the
// template, which only points to it.
const DLGITEMTEMPLATE kPageItems[] = {
    {.style = WS_VISIBLE | ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER, .x = 7, .y = 7, .cx = 80, .cy = 12, .id = kValueEdit,
     .windowClass = "Edit"},
    {.style = WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP, .x = 7, .y = 24, .cx = 80, .cy = 10, .id = kFlagCheck,
     .windowClass = "Button", .title = "&Flag"}};
const DLGTEMPLATE kPage = {.style = DS_SETFONT | WS_CHILD, .cdit = 2, .cx = 120, .cy = 60, .pointsize = 8,
                           .typeface = "MS Shell Dlg", .items = kPageItems};
const win32::ResourceItem kResources[] = {win32::DialogResource(kPageDialog, kPage)};
// Serves as the title of a page whose PageKind has no title; TestPage::Name spells out the same
// text, so change both together.
const win32::StringItem kStrings[] = {{kPageTitle, "Settings"}};
ZR_DECLARE_RESOURCES(kResources, kStrings);

// The object the pages edit.
ZR_INTERFACE(ITestSettings, "6E0D3C51-2B7A-4D0E-9B61-1F3A7C2D9E01") : public IUnknown {
  STDMETHOD(Get)(int* value, BOOL* flag) PURE;
  STDMETHOD(Set)(int value, BOOL flag) PURE;
};

// Lives as a fixture member, so Release only counts and does not delete. The count starts at 1 for
// the fixture, and a test that finds 1 again after the frame closed knows that every reference
// taken was given back.
class Settings : public ITestSettings, public ISpecifyPropertyPages {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // Both bases derive from IUnknown, so a direct cast to it would be ambiguous; IUnknown is
    // answered through ITestSettings, which also keeps the object's COM identity the same on each
    // query. ISpecifyPropertyPages is offered only while pages has entries.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ITestSettings))
      *ppv = static_cast<ITestSettings*>(this);
    else if (IsEqualIID(riid, IID_ISpecifyPropertyPages) && !pages.empty())
      *ppv = static_cast<ISpecifyPropertyPages*>(this);
    else
      return *ppv = nullptr, E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP Get(int* v, BOOL* f) override {
    *v = value;
    *f = flag;
    return S_OK;
  }
  STDMETHODIMP Set(int v, BOOL f) override {
    value = v;
    flag = f;
    // Counts writes, so a test can tell "applied once" from "applied twice with the same value" or
    // "not applied at all".
    ++sets;
    return S_OK;
  }
  STDMETHODIMP GetPages(CAUUID* out) override {
    out->cElems = ULONG(pages.size());
    // The caller owns the array and frees it with CoTaskMemFree, so it has to come from the COM
    // allocator.
    out->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID) * pages.size()));
    for (size_t i = 0; i < pages.size(); ++i) out->pElems[i] = pages[i];
    return S_OK;
  }
  ULONG refs = 1;
  int value = 7;
  BOOL flag = FALSE;
  int sets = 0;
  std::vector<CLSID> pages;
};

// How a class of test page behaves.
struct PageKind {
  const char16_t* title;  // null: the string resource
  SIZE size;              // {0,0}: the dialog's
  const char16_t* helpFile;
  // Defaults to false, so the factories initialised with three values make pages that connect
  // normally.
  bool throwOnConnect = false;
};

// Shared by all pages and emptied in SetUp, so the order of entries is the order of calls within
// one test.
std::vector<std::string> g_events;  // applies and helps, by page title

// Between OnConnect and OnDisconnect the page holds one reference to the object. OnActivate copies
// the object's values into the controls, OnReceiveMessage turns later edits into the dirty state,
// and OnApplyChanges copies the controls back.
class TestPage : public CBasePropertyPage {
 public:
  explicit TestPage(const PageKind& kind) : CBasePropertyPage("test page", nullptr, kPageDialog, kPageTitle), kind_(kind) {
    // Without a title the call is skipped, and the page keeps the title of string kPageTitle and
    // the size of its dialog template.
    if (kind.title) SetPageInfo(kind.title, kind.size);
  }
  HRESULT OnConnect(IUnknown* object) override {
    // Thrown before the query, so no reference to the object has been stored when the exception
    // leaves.
    if (kind_.throwOnConnect) throw std::runtime_error("page failure");
    // The query adds the reference that OnDisconnect releases; an object without ITestSettings
    // makes the connection fail with the query's own result.
    return object->QueryInterface(IID_ITestSettings, reinterpret_cast<void**>(&settings_));
  }
  HRESULT OnDisconnect() override {
    // The pointer is null if OnConnect failed or threw. Clearing it after the release keeps a
    // second disconnect from releasing twice.
    if (settings_) settings_->Release();
    settings_ = nullptr;
    return S_OK;
  }
  HRESULT OnActivate() override {
    int v = 0;
    BOOL f = FALSE;
    settings_->Get(&v, &f);
    // Setting the edit's text sends EN_CHANGE to the page before the call returns. Without this
    // flag, loading the values would count as an edit and the Apply button would be enabled from
    // the start.
    loading_ = true;
    SetDlgItemInt(m_Dlg, kValueEdit, UINT(v), TRUE);
    CheckDlgButton(m_Dlg, kFlagCheck, f ? BST_CHECKED : BST_UNCHECKED);
    loading_ = false;
    return S_OK;
  }
  INT_PTR OnReceiveMessage(HWND, UINT msg, WPARAM w, LPARAM) override {
    // The high word of wParam is the notification code: EN_CHANGE comes from the edit, BN_CLICKED
    // from the check box. Other notifications, such as focus changes, leave the page clean.
    if (msg == WM_COMMAND && !loading_ && (HIWORD(w) == EN_CHANGE || HIWORD(w) == BN_CLICKED)) {
      SetDirty();
      return TRUE;
    }
    return FALSE;
  }
  HRESULT OnApplyChanges() override {
    g_events.push_back("apply " + Name());
    BOOL ok = FALSE;
    // Read as signed, matching the signed write in OnActivate, so a negative value survives the
    // round trip.
    int v = int(GetDlgItemInt(m_Dlg, kValueEdit, &ok, TRUE));
    return settings_->Set(v, IsDlgButtonChecked(m_Dlg, kFlagCheck) == BST_CHECKED);
  }
  STDMETHODIMP GetPageInfo(LPPROPPAGEINFO info) override {
    HRESULT hr = CBasePropertyPage::GetPageInfo(info);
    if (SUCCEEDED(hr) && kind_.helpFile) {
      // The length includes the terminator: "advanced.htm" has 12 characters, so n is 13 and 26
      // bytes are allocated. The caller frees the string with CoTaskMemFree, hence the COM
      // allocator.
      size_t n = std::char_traits<char16_t>::length(kind_.helpFile) + 1;
      info->pszHelpFile = static_cast<LPOLESTR>(CoTaskMemAlloc(n * sizeof(OLECHAR)));
      std::copy(kind_.helpFile, kind_.helpFile + n, info->pszHelpFile);
    }
    return hr;
  }
  STDMETHODIMP Help(LPCOLESTR) override {
    // Only records the call, which lets a test see which page the frame asked for help.
    g_events.push_back("help " + Name());
    return S_OK;
  }

 private:
  std::string Name() const {
    std::u16string t = kind_.title ? kind_.title : u"Settings";
    // Narrows character by character, which is correct only for ASCII; the titles used here are
    // all ASCII.
    return std::string(t.begin(), t.end());
  }
  PageKind kind_;
  ITestSettings* settings_ = nullptr;
  bool loading_ = false;
};

// The factories are static objects that outlive their registration, so the reference counts are
// constants and nothing is ever deleted. That is also why QueryInterface hands out the pointer
// without AddRef.
class PageFactory : public IClassFactory {
 public:
  explicit PageFactory(PageKind kind) : kind_(kind) {}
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
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* page = new TestPage(kind_);
    // This temporary reference keeps the page alive during the query. After the release below, the
    // caller's reference is the only one left, or, if the query failed, the page deletes itself.
    page->NonDelegatingAddRef();
    HRESULT hr = page->NonDelegatingQueryInterface(riid, ppv);
    page->NonDelegatingRelease();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }

 private:
  PageKind kind_;
};

constexpr CLSID kSettingsPage = {0x6e0d3c52, 0x2b7a, 0x4d0e, {0x9b, 0x61, 0x1f, 0x3a, 0x7c, 0x2d, 0x9e, 0x02}};
constexpr CLSID kAboutPage = {0x6e0d3c53, 0x2b7a, 0x4d0e, {0x9b, 0x61, 0x1f, 0x3a, 0x7c, 0x2d, 0x9e, 0x03}};
constexpr CLSID kHelpPage = {0x6e0d3c54, 0x2b7a, 0x4d0e, {0x9b, 0x61, 0x1f, 0x3a, 0x7c, 0x2d, 0x9e, 0x04}};
constexpr CLSID kBigPage = {0x6e0d3c55, 0x2b7a, 0x4d0e, {0x9b, 0x61, 0x1f, 0x3a, 0x7c, 0x2d, 0x9e, 0x05}};
constexpr CLSID kThrowingPage = {0x6e0d3c56, 0x2b7a, 0x4d0e, {0x9b, 0x61, 0x1f, 0x3a, 0x7c, 0x2d, 0x9e, 0x06}};
// Deliberately has no factory in SetUpTestSuite, so creating this page fails.
constexpr CLSID kMissingPage = {0x6e0d3c57, 0x2b7a, 0x4d0e, {0x9b, 0x61, 0x1f, 0x3a, 0x7c, 0x2d, 0x9e, 0x07}};

PageFactory g_settingsFactory({nullptr, {0, 0}, nullptr});
PageFactory g_aboutFactory({u"About", {0, 0}, nullptr});
PageFactory g_helpFactory({u"Advanced", {0, 0}, u"advanced.htm"});
// Larger than the frame's minimum display area of 354 x 207 in both directions, so this page alone
// decides the size.
PageFactory g_bigFactory({u"Big", {500, 300}, nullptr});
PageFactory g_throwingFactory({u"Broken", {0, 0}, nullptr, true});

// Runs g_drive on the frame window from inside its modal loop.
std::function<void(HWND)>& g_drive = zrtest::ModalDrive();

// Sends what a click on the button would send, but straight to the frame, so it works even if the
// button is disabled. The frame has handled the command when this returns, and its state can be
// checked at once.
void Command(HWND frame, int id) { SendMessageW(frame, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(frame, id))); }

// The page window on the current tab.
HWND ShownPage(HWND frame) {
  for (HWND c = GetWindow(frame, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    WCHAR cls[16] = {};
    GetClassNameW(c, cls, 16);
    // "#32770" is the window class of dialogs. Pages are child dialogs of the frame, while the
    // buttons and the tab control have other classes; the visibility test skips the pages of the
    // other tabs.
    if (std::u16string(cls) == u"#32770" && IsWindowVisible(c)) return c;
  }
  return nullptr;
}

std::vector<std::u16string> TabTexts(HWND frame) {
  HWND tab = GetDlgItem(frame, zr::ui::PropertyFrame::kTab);
  std::vector<std::u16string> out;
  LRESULT n = SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    WCHAR text[64] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    // The control copies the text into this buffer, so text must be set up anew for each item;
    // titles beyond 63 characters would be cut.
    item.pszText = text;
    item.cchTextMax = 64;
    SendMessageW(tab, TCM_GETITEMW, WPARAM(i), LPARAM(&item));
    out.push_back(text);
  }
  return out;
}

class UiPropertyFrames : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Lets the tests run without a display, while a platform chosen in the environment still wins.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_TRUE(zr::ui::Initialize());
    const std::pair<const CLSID*, PageFactory*> classes[] = {{&kSettingsPage, &g_settingsFactory},
                                                             {&kAboutPage, &g_aboutFactory},
                                                             {&kHelpPage, &g_helpFactory},
                                                             {&kBigPage, &g_bigFactory},
                                                             {&kThrowingPage, &g_throwingFactory}};
    for (auto [clsid, factory] : classes) {
      DWORD cookie = 0;
      ASSERT_EQ(CoRegisterClassObject(*clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
      // The cookie is the only handle by which TearDownTestSuite can revoke the registration.
      cookies_.push_back(cookie);
    }
    WNDCLASSW wc = {};
    wc.lpfnWndProc = zrtest::ModalDriverProc;
    wc.lpszClassName = u"PropFrameDriver";
    ASSERT_NE(RegisterClassW(&wc), 0);
  }
  static void TearDownTestSuite() {
    // Registrations have to be revoked while COM is still initialised, so this comes before
    // CoUninitialize.
    for (DWORD c : cookies_) CoRevokeClassObject(c);
    UnregisterClassW(u"PropFrameDriver", nullptr);
    zr::ui::Shutdown();
    CoUninitialize();
  }
  void SetUp() override {
    g_events.clear();
    owner_ = CreateWindowExW(0, u"PropFrameDriver", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 200,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner_, nullptr);
  }
  void TearDown() override {
    // The callback captures locals of the test by reference, and these are gone once the test body
    // has returned.
    g_drive = nullptr;
    DestroyWindow(owner_);
  }
  // A frame with the pages of classes on the object, run with drive.
  INT_PTR Run(const std::vector<CLSID>& classes, bool showAbout, std::function<void(HWND)> drive,
              std::vector<HRESULT>* added = nullptr) {
    // The frame starts with one reference owned by this function. Pages are added before DoModal,
    // and ReleasePages comes before the final Release so that the object's count can be checked as
    // soon as Run returns.
    auto* frame = new zr::ui::PropertyFrame();
    frame->SetShowAboutPages(showAbout);
    IUnknown* object = static_cast<ITestSettings*>(&settings_);
    for (const CLSID& c : classes) {
      HRESULT hr = frame->AddPage(object, c);
      // A failing page does not stop the loop; the results stay in the order of classes, one for
      // each.
      if (added) added->push_back(hr);
    }
    g_drive = std::move(drive);
    // DoModal blocks, so the message has to be queued first; the frame's modal loop then
    // dispatches it to the owner. Sending it instead would run the callback before there is a
    // frame.
    PostMessageW(owner_, WM_USER, 0, 0);
    INT_PTR r = frame->DoModal(zr::ui::PropertyFrame::DefaultTemplate(), owner_);
    frame->ReleasePages();
    frame->Release();
    return r;
  }
  HWND owner_ = nullptr;
  Settings settings_;
  // Static because the suite's setup and teardown are static and run once, whereas owner_ and
  // settings_ are new for each test.
  static inline std::vector<DWORD> cookies_;
};

// Editing, then Apply, OK or Cancel: what reaches the object, and the Apply button on the way.
TEST_F(UiPropertyFrames, EditsReachTheObjectOnlyThroughApplyOrOk) {
  struct Case {
    const char* name;
    const char16_t* edit;  // null: no edit
    bool check;
    std::vector<int> commands;  // after the edit; the last one ends the frame
    INT_PTR result;
    int value;
    BOOL flag;
    int sets;
  };
  const Case cases[] = {
      {"ok applies", u"42", true, {IDOK}, IDOK, 42, TRUE, 1},
      {"cancel applies nothing", u"42", true, {IDCANCEL}, IDCANCEL, 7, FALSE, 0},
      {"apply then cancel keeps the applied", u"13", false, {zr::ui::PropertyFrame::kApply, IDCANCEL}, IDCANCEL, 13,
       FALSE, 1},
      {"ok without edits applies nothing", nullptr, false, {IDOK}, IDOK, 7, FALSE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so the value, the flag, the write count and the reference count
    // all go back to their defaults.
    settings_ = Settings();
    std::vector<bool> applyEnabled;
    std::string shownValue;
    INT_PTR r = Run({kSettingsPage}, true, [&](HWND frame) {
      HWND page = ShownPage(frame);
      ASSERT_NE(page, nullptr);
      // Read before the edit below, so it holds what OnActivate loaded.
      char text[16] = {};
      GetDlgItemTextA(page, kValueEdit, text, 16);
      shownValue = text;
      HWND apply = GetDlgItem(frame, zr::ui::PropertyFrame::kApply);
      applyEnabled.push_back(IsWindowEnabled(apply));
      if (c.edit) SetDlgItemTextW(page, kValueEdit, c.edit);
      // BM_CLICK toggles the automatic check box and notifies the page, as a user's click does;
      // the flag goes from FALSE to TRUE.
      if (c.check) SendMessageW(GetDlgItem(page, kFlagCheck), BM_CLICK, 0, 0);
      applyEnabled.push_back(IsWindowEnabled(apply));
      for (int id : c.commands) {
        Command(frame, id);
        // The button is looked at only after Apply, which leaves the frame open; after OK or
        // Cancel the window may already be gone.
        if (id == zr::ui::PropertyFrame::kApply) applyEnabled.push_back(IsWindowEnabled(apply));
      }
    });
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(shownValue, "7") << "the page shows the object's value";
    EXPECT_EQ(settings_.value, c.value);
    EXPECT_EQ(settings_.flag, c.flag);
    EXPECT_EQ(settings_.sets, c.sets);
    ASSERT_GE(applyEnabled.size(), 2u);
    EXPECT_FALSE(applyEnabled[0]) << "clean at the start";
    EXPECT_EQ(bool(applyEnabled[1]), c.edit != nullptr || c.check) << "dirty after an edit";
    // Only the case with kApply has a third entry. There 13 is written by Apply, and the Cancel
    // that follows neither undoes it nor writes again, so sets stays 1.
    if (applyEnabled.size() > 2) {
      EXPECT_FALSE(applyEnabled[2]) << "clean after a successful apply";
    }
    EXPECT_EQ(settings_.refs, 1u) << "the pages let go of the object";
  }
}

// Which pages get tabs: About pages among several only with the flag.
TEST_F(UiPropertyFrames, AboutPagesHideAmongOthersWhenAsked) {
  struct Case {
    std::vector<CLSID> pages;
    // With false, an About page loses its tab only next to a page of another kind. Alone, or with
    // only other About pages, it keeps its tab, so the frame is not left empty.
    bool showAbout;
    std::vector<std::u16string> tabs;
  };
  const Case cases[] = {
      {{kAboutPage}, false, {u"About"}},
      {{kSettingsPage, kAboutPage}, true, {u"Settings", u"About"}},
      {{kSettingsPage, kAboutPage}, false, {u"Settings"}},
      {{kAboutPage, kAboutPage}, false, {u"About", u"About"}},
  };
  for (const Case& c : cases) {
    std::vector<std::u16string> tabs;
    Run(c.pages, c.showAbout, [&](HWND frame) {
      tabs = TabTexts(frame);
      Command(frame, IDCANCEL);
    });
    EXPECT_EQ(tabs, c.tabs);
  }
}

// The display area is the largest page, at least 354 x 207; the frame grows as much as the tabs and
// keeps the buttons inside.
TEST_F(UiPropertyFrames, TheDisplayAreaFitsTheLargestPage) {
  struct Case {
    std::vector<CLSID> pages;
    SIZE area;
  };
  // The settings page is smaller than the minimum, so the first case expects 354 x 207; in the
  // second the 500 x 300 page sets the area even though the smaller page is on the first tab.
  const Case cases[] = {{{kSettingsPage}, {354, 207}}, {{kSettingsPage, kBigPage}, {500, 300}}};
  std::vector<int> order;  // of the frame's children, top first
  RECT plainTab{}, plainFrame{};
  // A bare dialog from the frame's template, with no pages and a procedure that does nothing,
  // gives the sizes before any growth.
  HWND probe = CreateDialogIndirectParamW(nullptr, zr::ui::PropertyFrame::DefaultTemplate(), nullptr,
                                          [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
  ASSERT_NE(probe, nullptr);
  GetWindowRect(GetDlgItem(probe, zr::ui::PropertyFrame::kTab), &plainTab);
  GetWindowRect(probe, &plainFrame);
  DestroyWindow(probe);
  for (const Case& c : cases) {
    RECT display{}, page{}, tab{}, frameRect{}, client{};
    std::vector<RECT> buttons;
    Run(c.pages, true, [&](HWND frame) {
      HWND t = GetDlgItem(frame, zr::ui::PropertyFrame::kTab);
      GetClientRect(t, &display);
      // With FALSE the message turns the control's rectangle into its display area, leaving out
      // the row of tabs.
      SendMessageW(t, TCM_ADJUSTRECT, FALSE, LPARAM(&display));
      GetWindowRect(ShownPage(frame), &page);
      GetWindowRect(t, &tab);
      GetWindowRect(frame, &frameRect);
      GetClientRect(frame, &client);
      // Converts both corners to screen coordinates, which the button rectangles from
      // GetWindowRect already use.
      MapWindowPoints(frame, nullptr, reinterpret_cast<POINT*>(&client), 2);
      buttons.clear();
      for (int id : {IDOK, IDCANCEL, zr::ui::PropertyFrame::kApply, zr::ui::PropertyFrame::kHelp}) {
        RECT b{};
        GetWindowRect(GetDlgItem(frame, id), &b);
        buttons.push_back(b);
      }
      order.clear();
      // GW_CHILD yields the topmost child and GW_HWNDNEXT goes down from there, so the list is the
      // Z order.
      for (HWND ch = GetWindow(frame, GW_CHILD); ch; ch = GetWindow(ch, GW_HWNDNEXT)) order.push_back(GetDlgCtrlID(ch));
      Command(frame, IDCANCEL);
    });
    EXPECT_GE(display.right - display.left, c.area.cx) << "wider only when the buttons need it";
    for (const RECT& b : buttons) {
      EXPECT_GE(b.left, tab.left) << "each button lies within the frame, under the tabs";
      EXPECT_LE(b.right, client.right);
      EXPECT_LE(b.bottom, client.bottom);
    }
    EXPECT_EQ(display.bottom - display.top, c.area.cy);
    // Page windows are expected to have control ID 0, one for each page, including those on tabs
    // not shown.
    std::vector<int> pagesFirst(c.pages.size(), 0);
    for (int id : {IDOK, IDCANCEL, zr::ui::PropertyFrame::kApply, zr::ui::PropertyFrame::kHelp, zr::ui::PropertyFrame::kTab})
      pagesFirst.push_back(id);
    EXPECT_EQ(order, pagesFirst) << "pages, buttons, then the tabs";
    EXPECT_EQ(page.right - page.left, display.right - display.left) << "the page fills the display area";
    EXPECT_EQ(page.bottom - page.top, c.area.cy);
    // Compares growth rather than sizes: whatever width the tab control gained over the template,
    // the frame must have gained too, which keeps the margins as designed.
    EXPECT_EQ((frameRect.right - frameRect.left) - (plainFrame.right - plainFrame.left),
              (tab.right - tab.left) - (plainTab.right - plainTab.left));
    EXPECT_EQ((frameRect.bottom - frameRect.top) - (plainFrame.bottom - plainFrame.top),
              (tab.bottom - tab.top) - (plainTab.bottom - plainTab.top));
  }
}

// Help follows the current page; switching tabs shows the other page; OK applies only dirty pages.
TEST_F(UiPropertyFrames, HelpFollowsTheTabAndOkAppliesOnlyDirtyPages) {
  std::vector<bool> helpEnabled;
  HWND firstShown = nullptr, secondShown = nullptr;
  INT_PTR r = Run({kSettingsPage, kHelpPage}, true, [&](HWND frame) {
    HWND help = GetDlgItem(frame, zr::ui::PropertyFrame::kHelp);
    HWND tab = GetDlgItem(frame, zr::ui::PropertyFrame::kTab);
    EXPECT_EQ(GetFocus(), tab);
    helpEnabled.push_back(IsWindowEnabled(help));
    firstShown = ShownPage(frame);
    SetDlgItemTextW(firstShown, kValueEdit, u"5");
    // Unlike TCM_SETCURSEL, this message makes the control notify its parent of the change, which
    // the frame needs to switch pages.
    SendMessageW(tab, TCM_SETCURFOCUS, 1, 0);  // as a click on the second tab
    secondShown = ShownPage(frame);
    helpEnabled.push_back(IsWindowEnabled(help));
    Command(frame, zr::ui::PropertyFrame::kHelp);
    Command(frame, IDOK);
  });
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(helpEnabled, (std::vector<bool>{false, true}));
  EXPECT_NE(firstShown, secondShown);
  // The second page was loaded while the object still held 7. Had OK applied it as well, there
  // would be a second apply entry and 7 could have been written over the 5.
  EXPECT_EQ(g_events, (std::vector<std::string>{"help Advanced", "apply Settings"}));
  EXPECT_EQ(settings_.value, 5);
}

// Pages that cannot be made or refuse the object are left out with their failure.
TEST_F(UiPropertyFrames, FailingPagesAreLeftOut) {
  std::vector<HRESULT> added;
  std::vector<std::u16string> tabs;
  Run({kMissingPage, kThrowingPage, kSettingsPage}, true,
      [&](HWND frame) {
        tabs = TabTexts(frame);
        Command(frame, IDCANCEL);
      },
      &added);
  ASSERT_EQ(added.size(), 3u);
  // Only failure is checked, since the exact code for an unregistered class is up to COM; the
  // throwing page has a fixed code.
  EXPECT_TRUE(FAILED(added[0]));
  EXPECT_EQ(added[1], E_UNEXPECTED) << "a page that throws";
  EXPECT_EQ(added[2], S_OK);
  EXPECT_EQ(tabs, (std::vector<std::u16string>{u"Settings"}));
  // Also covers the pages that failed: neither may keep a reference to the object.
  EXPECT_EQ(settings_.refs, 1u);
}

// The system entry: the pages the objects name, or the classes given.
TEST_F(UiPropertyFrames, OleCreatePropertyFrameShowsThePagesOfTheObjects) {
  // A non-empty list makes the object answer for ISpecifyPropertyPages, through which the frame
  // learns the pages.
  settings_.pages = {kSettingsPage, kAboutPage};
  IUnknown* objects[] = {static_cast<ITestSettings*>(&settings_)};
  std::vector<std::u16string> tabs;
  std::u16string caption;
  // Run is not used because OleCreatePropertyFrame builds its own frame, so the callback and the
  // message are set up by hand.
  g_drive = [&](HWND frame) {
    tabs = TabTexts(frame);
    WCHAR text[64] = {};
    GetWindowTextW(frame, text, 64);
    caption = text;
    SetDlgItemTextW(ShownPage(frame), kValueEdit, u"99");
    Command(frame, IDOK);
  };
  PostMessageW(owner_, WM_USER, 0, 0);
  // No classes are passed, so the pages have to come from the object's GetPages.
  EXPECT_EQ(OleCreatePropertyFrame(owner_, 10, 10, u"Filter", 1, objects, 0, nullptr, 0, 0, nullptr), S_OK);
  EXPECT_EQ(tabs, (std::vector<std::u16string>{u"Settings", u"About"}));
  EXPECT_EQ(caption, u"Filter");
  EXPECT_EQ(settings_.value, 99);

  CLSID missing = kMissingPage;
  // The class given is used instead of the object's own list, and as it cannot be created there is
  // no page to show. No message is posted because the call must fail without opening a frame.
  EXPECT_EQ(OleCreatePropertyFrame(owner_, 0, 0, nullptr, 1, objects, 1, &missing, 0, 0, nullptr), E_FAIL);
  // All fields are zero, including the structure size, which must be rejected before anything is
  // shown.
  OCPFIPARAMS bad{};
  EXPECT_EQ(OleCreatePropertyFrameIndirect(&bad), E_INVALIDARG);
  EXPECT_EQ(settings_.refs, 1u);
}

}  // namespace
