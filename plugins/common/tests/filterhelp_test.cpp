// The filters' help: topic file names, the help path search, the F1 hook on a property frame,
// and the About page of the AMR and Vorbis decoders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include <shellapi.h>
#include <streams.h>
#include <windows.h>

#include "win32/help.h"
#include "win32/system.h"
#include "win32/text.h"
#include "zr_aboutpage.h"
#include "zr_aboutpicture.h"
#include "zr_filterhelp.h"
#include "zr_test.h"
#include "zr_ui.h"

namespace {

// The page's dialog in this program (pages take the resources of the module holding their code).
const DLGITEMTEMPLATE kAboutItems[] = {
    {.style = WS_VISIBLE | SS_LEFT, .x = 62, .y = 7, .cx = 200, .cy = 10, .id = kAboutProductLine, .windowClass = "Static"},
    {.style = WS_VISIBLE | SS_LEFT, .x = 62, .y = 20, .cx = 200, .cy = 30, .id = kAboutNotice, .windowClass = "Static",
     .title = "(c) %d Vorn"},
    {.style = WS_VISIBLE | SS_LEFT | SS_NOTIFY, .x = 62, .y = 54, .cx = 200, .cy = 10, .id = kAboutWebLink,
     .windowClass = "Static", .title = "www"},
    {.style = WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, .x = 7, .y = 60, .cx = 40, .cy = 14, .id = 50, .windowClass = "Button",
     .title = "x"},
    {.style = WS_VISIBLE | SS_ICON, .x = 7, .y = 7, .cx = 20, .cy = 20, .id = kAboutIcon, .windowClass = "Static",
     .title = MAKEINTRESOURCEA(kAboutIcon)},
    {.style = WS_VISIBLE | SS_BITMAP, .x = 30, .y = 7, .cx = 20, .cy = 20, .id = kVorbisAboutBitmap,
     .windowClass = "Static", .title = MAKEINTRESOURCEA(kVorbisAboutBitmap)}};
// One template serves both the AMR and the Vorbis page, so it carries the controls of both. cdit
// must equal the number of entries in kAboutItems.
const DLGTEMPLATE kAboutDialog = {.style = DS_SETFONT | DS_CONTROL | WS_CHILD, .cdit = 6, .cx = 270, .cy = 80,
                                  .pointsize = 8, .typeface = "MS Sans Serif", .items = kAboutItems};
const win32::ResourceItem kResources[] = {win32::DialogResource(kAmrAboutDialog, kAboutDialog),
                                          win32::DialogResource(kVorbisAboutDialog, kAboutDialog),
                                          AboutIconResource(kAboutIcon),
                                          AboutBitmapResource(kVorbisAboutBitmap)};
// The page title that GetPageInfo is expected to return comes from this table.
const win32::StringItem kStrings[] = {{kAboutTitleString, "About"}};
ZR_DECLARE_RESOURCES(kResources, kStrings);

struct Opened {
  std::u16string verb, target;
};
// Filled by the handlers that SetUp installs. Those lambdas capture nothing, so their records live
// at namespace scope and must be cleared between cases.
std::vector<Opened> g_opened;
std::vector<std::string> g_boxes;  // caption + "|" + text

// F1 pressed on a window, through the message loop.
void PressF1(HWND hwnd) {
  // The key message goes straight to the given window, so the test does not depend on keyboard
  // focus. The loop then handles whatever the key press posted, so its effects are complete when
  // the function returns.
  MSG m{hwnd, WM_KEYDOWN, VK_F1, 0, 0, {0, 0}, 0};
  TranslateMessage(&m);
  DispatchMessageW(&m);
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

// Creates the missing folders too. The help search is tested on which files exist, so the content
// does not matter.
void Touch(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << "x";
}

// A filter with a name and, optionally, the makers' naming interface.
class NamedFilter : public CBaseFilter, public IZMAVBase {
 public:
  NamedFilter(bool avbase, const char16_t* name)
      : CBaseFilter(NAME("named"), nullptr, &lock_, CLSID_NULL), avbase_(avbase), name_(name) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // With avbase_ false the request falls through to CBaseFilter, which does not know this
    // interface. The page must then find the name another way.
    if (avbase_ && IsEqualIID(riid, IID_IZMAVBase)) return GetInterface(static_cast<IZMAVBase*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  // Passes a new BSTR to the caller, who has to free it.
  STDMETHODIMP GetName(BSTR* name) override {
    *name = SysAllocString(name_);
    return S_OK;
  }
  // No pins are needed: the page asks the filter only for its name.
  int GetPinCount() override { return 0; }
  CBasePin* GetPin(int) override { return nullptr; }

 private:
  CCritSec lock_;
  bool avbase_;
  const char16_t* name_;
};

class FilterHelp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Lets the windows exist without a display, while a platform already chosen in the environment
    // is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_TRUE(zr::ui::Initialize());
    WNDCLASSW wc = {};
    // The frame's class has no help handling of its own, so a topic opened by F1 on the frame must
    // come from the hook.
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"HelpTestFrame";
    ASSERT_NE(RegisterClassW(&wc), 0);
  }
  static void TearDownTestSuite() {
    // The class is removed while the UI layer is still up; Shutdown has to come last.
    UnregisterClassW(u"HelpTestFrame", nullptr);
    zr::ui::Shutdown();
  }
  void SetUp() override {
    g_opened.clear();
    g_boxes.clear();
    // Records the call instead of starting a program. ShellExecute reports success with values
    // above 32, so 42 reads as a successful open.
    oldOpen_ = win32::SetShellExecuteHandler([](HWND, const char* verb, const char* target, const char*, const char*,
                                                 int) -> INT_PTR {
      g_opened.push_back({win32::Utf8ToUtf16(verb), win32::Utf8ToUtf16(target)});
      return 42;
    });
    // A real message box would block the run until someone answered it. The caption may be null
    // and is then recorded as empty.
    oldBox_ = win32::SetMessageBoxHandler([](HWND, const char* text, const char* caption, UINT) {
      g_boxes.push_back(std::string(caption ? caption : "") + "|" + text);
      return IDOK;
    });
  }
  void TearDown() override {
    // Puts back the handlers that SetUp replaced, so nothing recorded here leaks into other tests
    // of the program.
    win32::SetShellExecuteHandler(oldOpen_);
    win32::SetMessageBoxHandler(oldBox_);
  }
  void SetHelpPath(const std::string& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vorn Technologies, Inc.\\DShow\\Help", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size of a REG_SZ value includes its terminating zero, hence the + 1.
    RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
    RegCloseKey(key);
  }
  zrtest::RegistryScope registry_;
  zrtest::TempDir dir_;
  win32::ShellExecuteHandler oldOpen_;
  win32::MessageBoxHandler oldBox_;
};

TEST_F(FilterHelp, TopicFileNamesLoseBlanksAndReservedCharacters) {
  EXPECT_EQ(MakeHelpTopicFile("Vorn AMR Decoder"), "VornAMRDecoder.htm");
  // The blanks and the nine characters that Windows forbids in file names are dropped, not
  // replaced, so only the outer letters remain.
  EXPECT_EQ(MakeHelpTopicFile("a \"*/:<>?\\|b"), "ab.htm");
  // A name of 261 characters yields no topic file at all rather than a shortened one, and
  // ShowFilterHelp reports that as -2.
  EXPECT_EQ(MakeHelpTopicFile(std::string(261, 'x').c_str()), "");
  EXPECT_EQ(ShowFilterHelp(std::string(261, 'x').c_str()), -2);
  PROPPAGEINFO info{};
  ASSERT_EQ(SetPageHelpFile(&info, "Vorn AMR Decoder"), S_OK);
  EXPECT_EQ(std::u16string(info.pszHelpFile), u"VornAMRDecoder.htm");
  EXPECT_EQ(info.pszDocString, nullptr);
  // The help file name is allocated for the caller, as COM requires for PROPPAGEINFO strings.
  CoTaskMemFree(info.pszHelpFile);
}

TEST_F(FilterHelp, TheHelpPathIsSearchedInOrder) {
  const std::string a = dir_.file("a"), b = dir_.file("b");
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::string path;  // the registry value; "-" for none
    int result;
    std::u16string verb;
    std::string target;  // of the open; empty for none
  };
  // Folder order comes before file kind: in the first case a page in a wins over the chm in b.
  // Within one folder the chm wins over the plain page and is opened with the verb "help" and a
  // topic inside it. The paths also end in ";" and "\\" to show that neither disturbs the search
  // or doubles a separator.
  const Case cases[] = {
      {"the _UI page of the first folder", {a + "/Filters/VornAMRDecoder_UI.htm", b + "/zrfilters.chm"},
       a + ";" + b + ";", 0, u"open", a + "\\Filters\\VornAMRDecoder_UI.htm"},
      {"the chm before the pages", {a + "/zrfilters.chm", a + "/Filters/VornAMRDecoder.htm"}, a + "\\", 0, u"help",
       a + "\\zrfilters.chm::/Filters/VornAMRDecoder.htm"},
      {"the second folder", {b + "/Filters/VornAMRDecoder.htm"}, a + ";" + b, 0, u"open",
       b + "\\Filters\\VornAMRDecoder.htm"},
      {"nothing anywhere", {}, "", -1, u"", ""},
      {"no help path", {}, "-", -3, u"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Folders, registry tree and records are all cleared first, or a file or path left by an
    // earlier case could satisfy this one.
    std::filesystem::remove_all(a);
    std::filesystem::remove_all(b);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vorn Technologies, Inc.");
    g_opened.clear();
    g_boxes.clear();
    for (const std::string& f : c.files) Touch(f);
    // For "-" the value stays deleted, which is the case that gives -3 instead of -1.
    if (c.path != "-") SetHelpPath(c.path);
    EXPECT_EQ(ShowFilterHelp("Vorn AMR Decoder"), c.result);
    if (c.target.empty()) {
      EXPECT_TRUE(g_opened.empty());
    } else {
      // Must be an ASSERT, because the next lines index the first entry.
      ASSERT_EQ(g_opened.size(), 1u);
      EXPECT_EQ(g_opened[0].verb, c.verb);
      EXPECT_EQ(win32::Utf16ToUtf8(g_opened[0].target), c.target);
    }
    if (c.result == -1) {
      ASSERT_EQ(g_boxes.size(), 1u);
      // The box shows the name as given, blanks included, in its caption, and lists every file
      // form that was tried with "..." in place of the folder.
      EXPECT_EQ(g_boxes[0],
                "Vorn AMR Decoder|The following help files were not found in the help path(s): \n\n"
                "- ...\\Filters\\VornAMRDecoder.htm\n- ...\\Filters\\VornAMRDecoder_UI.htm\n- ...\\zrfilters.chm\n");
    }
  }
}

TEST_F(FilterHelp, YearPlaceholders) {
  struct Case {
    const char* text;
    const char* want;
    int result;
  };
  // Only the first %d is replaced, so "%d and %d" keeps its second one. The result is 0 when a
  // year was put in and 1 when the text had no placeholder; the text is copied either way.
  const Case cases[] = {{"(c) %d Vorn", "(c) 2010 Vorn", 0}, {"no year", "no year", 1}, {"%d and %d", "2010 and %d", 0}};
  for (const Case& c : cases) {
    char out[512];
    EXPECT_EQ(ReplaceYearPlaceholder(out, c.text), c.result);
    EXPECT_STREQ(out, c.want);
  }
  std::string longText(600, 'y');
  char out[512];
  EXPECT_EQ(ReplaceYearPlaceholder(out, longText.c_str()), 1);
  // 600 characters are cut to 511, leaving the last of the 512 bytes for the terminating zero.
  EXPECT_EQ(std::strlen(out), 511u);
}

// F1 on a frame's own button reaches the hook; the frame's user data is its own business.
TEST_F(FilterHelp, TheF1HookServesTheFrameAndLeavesForeignUserDataAlone) {
  Touch(dir_.file("Filters/Topic.htm"));
  SetHelpPath(dir_.path());
  struct Case {
    const char* name;
    LONG_PTR userData;  // the frame's own before the hook
  };
  // The hook may not take the frame's user data for its own. 0x10 would fault if followed as a
  // pointer, while the address of g_boxes is readable memory of the wrong type.
  const Case cases[] = {{"no user data", 0}, {"a number", 0x10}, {"a pointer to other data", LONG_PTR(&g_boxes)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_opened.clear();
    HWND frame = CreateWindowExW(0, u"HelpTestFrame", u"frame", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
    HWND button = CreateWindowExW(0, u"Button", u"OK", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, frame, HMENU(1), nullptr, nullptr);
    HWND page = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE, 0, 30, 50, 20, frame, HMENU(2), nullptr, nullptr);
    SetWindowLongPtrW(frame, GWLP_USERDATA, c.userData);
    // Taken before the hook goes in, to compare with the window procedure after its removal.
    LONG_PTR proc = GetWindowLongPtrW(frame, GWLP_WNDPROC);
    // The caller passes its page, and the hook lands on the frame that holds the page, as
    // HasHelpHook shows.
    EXPECT_EQ(InstallHelpHook(page, "Topic"), 0);
    EXPECT_TRUE(HasHelpHook(frame));
    EXPECT_EQ(InstallHelpHook(page, "Other"), 0) << "a second page keeps the first hook";
    PressF1(button);
    // Exactly one open, and of Topic.htm: the second install neither stacked another hook nor
    // changed the topic.
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(win32::Utf16ToUtf8(g_opened[0].target), dir_.path() + "\\Filters\\Topic.htm");
    EXPECT_EQ(RemoveHelpHook(page), 0);
    EXPECT_FALSE(HasHelpHook(frame));
    EXPECT_EQ(GetWindowLongPtrW(frame, GWLP_USERDATA), c.userData);
    EXPECT_EQ(GetWindowLongPtrW(frame, GWLP_WNDPROC), proc);
    // Removing twice is allowed and must not touch the frame again.
    EXPECT_EQ(RemoveHelpHook(page), 0) << "nothing left to remove";
    EXPECT_EQ(GetWindowLongPtrW(frame, GWLP_USERDATA), c.userData);
    // A frame that goes away hooked takes its hook with it.
    InstallHelpHook(page, "Topic");
    // Destroyed with the hook still installed, so the hook has to clean up while the window goes
    // away.
    DestroyWindow(frame);
  }
}

// The About page: product line and topic from the filter, the year, the link, the help.
TEST_F(FilterHelp, AboutPagesShowTheFilterAndOpenItsHelpAndLink) {
  SetHelpPath(dir_.path());
  Touch(dir_.file("Filters/VornAMRDecoder.htm"));
  struct Case {
    const char* name;
    CAboutProperties::Kind kind;
    bool avbase;
    std::string product, topic;
    bool helpFile;
  };
  // The name comes from the naming interface if the filter has it, otherwise from its name in the
  // graph; the Vorbis page without the interface falls back to a fixed product line and has no
  // topic. The "&" in the graph name is there to test the escaping in the link. No help file
  // exists for that name, so F1 opens nothing in that case.
  const Case cases[] = {
      {"amr named by the interface", CAboutProperties::Kind::Amr, true, "Vorn AMR Decoder", "Vorn AMR Decoder", true},
      {"amr named by its filter info", CAboutProperties::Kind::Amr, false, "Graph Name & Co", "Graph Name & Co", true},
      {"vorbis without the interface", CAboutProperties::Kind::Vorbis, false, "Vorn Multimedia Processor", "", false},
  };
  HWND frame = CreateWindowExW(0, u"HelpTestFrame", u"frame", WS_POPUP, 0, 0, 500, 300, nullptr, nullptr, nullptr, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_opened.clear();
    auto* filter = new NamedFilter(c.avbase, u"Vorn AMR Decoder");
    // CUnknown objects start with a count of 0. This reference keeps the filter alive until the
    // matching release at the end of the case.
    filter->NonDelegatingAddRef();
    // No graph is needed here; the call just gives the filter its name.
    if (!c.avbase) filter->JoinFilterGraph(nullptr, u"Graph Name & Co");
    HRESULT hr = S_OK;
    CUnknown* made = c.kind == CAboutProperties::Kind::Amr ? CAboutProperties::CreateAmrPage(nullptr, &hr)
                                                           : CAboutProperties::CreateVorbisPage(nullptr, &hr);
    auto* page = static_cast<CAboutProperties*>(made);
    page->NonDelegatingAddRef();
    // The filter inherits IUnknown along more than one path, so the conversion must name one of
    // them.
    IUnknown* object = static_cast<IBaseFilter*>(filter);
    // The page has to get its filter before it is shown, since product line, topic and link all
    // come from it.
    ASSERT_EQ(page->SetObjects(1, &object), S_OK);
    EXPECT_EQ(page->ProductLine(), c.product);
    EXPECT_EQ(page->Topic(), c.topic);
    std::string link = page->WebLink();
    // The first "&" in the link must be the one that starts "&Dest="; an unescaped "&" from the
    // product line would be found earlier.
    EXPECT_EQ(link.find('&'), link.find("&Dest=")) << "the product line is escaped: " << link;
    PROPPAGEINFO info{};
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    EXPECT_EQ(std::u16string(info.pszTitle), u"About");
    EXPECT_EQ(info.pszHelpFile != nullptr, c.helpFile);
    // Both strings belong to the caller. CoTaskMemFree accepts null, which is what the Vorbis page
    // gives as its help file.
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszHelpFile);

    RECT r{0, 0, 400, 200};
    ASSERT_EQ(page->Activate(frame, &r, TRUE), S_OK);
    // The page's dialog is the frame's only child, because the Deactivate of the previous case has
    // removed the earlier one.
    HWND dlg = GetWindow(frame, GW_CHILD);
    ASSERT_NE(dlg, nullptr);
    char text[128] = {};
    GetDlgItemTextA(dlg, kAboutNotice, text, 128);
    EXPECT_STREQ(text, "(c) 2010 Vorn");
    GetDlgItemTextA(dlg, kAboutProductLine, text, 128);
    EXPECT_EQ(std::string(text), c.product) << "shown with the page";
    // Only the AMR page installs the frame hook, and does so while being activated.
    EXPECT_EQ(HasHelpHook(frame), c.kind == CAboutProperties::Kind::Amr);
    // The pictures of the template, drawn by the module, at their natural sizes.
    for (auto [id, type, size] : {std::tuple{kAboutIcon, UINT(IMAGE_ICON), kAboutIconSize},
                                  std::tuple{kVorbisAboutBitmap, UINT(IMAGE_BITMAP), kAboutBitmapSize}}) {
      HWND picture = GetDlgItem(dlg, id);
      HANDLE image = reinterpret_cast<HANDLE>(SendMessageW(picture, STM_GETIMAGE, type, 0));
      ASSERT_NE(image, nullptr) << id;
      BITMAP bm{};
      ICONINFO ii{};
      if (type == IMAGE_ICON) {
        // GetIconInfo makes new bitmaps that the caller must delete. The icon itself stays with
        // the control and is not destroyed here.
        ASSERT_TRUE(GetIconInfo(static_cast<HICON>(image), &ii));
        GetObjectW(ii.hbmColor, sizeof bm, &bm);
        DeleteObject(ii.hbmColor);
        DeleteObject(ii.hbmMask);
      } else {
        GetObjectW(image, sizeof bm, &bm);
      }
      EXPECT_EQ(bm.bmWidth, size) << id;
      EXPECT_EQ(bm.bmHeight, size) << id;
      RECT shown{};
      GetClientRect(picture, &shown);
      // The template asks for 20 by 20 dialog units, so the control must have been resized to
      // match the picture.
      EXPECT_EQ(shown.right, size) << "the control takes the picture's size";
    }

    // The link: pressed and released over it opens it.
    HWND linkWnd = GetDlgItem(dlg, kAboutWebLink);
    // WM_SETCURSOR carries the window under the pointer and, in the high word of lParam, the mouse
    // message that caused it. The dialog can follow a click on the static control from these
    // alone.
    SendMessageW(dlg, WM_SETCURSOR, WPARAM(linkWnd), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
    SendMessageW(dlg, WM_SETCURSOR, WPARAM(linkWnd), MAKELPARAM(HTCLIENT, WM_LBUTTONUP));
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(win32::Utf16ToUtf8(g_opened[0].target), link);
    // F1 on the page's button asks the page for help.
    g_opened.clear();
    g_boxes.clear();
    PressF1(GetDlgItem(dlg, 50));
    // Only the first case has both a topic and a file for it. The second has a topic without a
    // file, the third has no topic.
    EXPECT_EQ(g_opened.size(), c.kind == CAboutProperties::Kind::Amr && c.avbase ? 1u : 0u);
    // S_OK for AMR even when no help file was found; E_NOTIMPL tells the caller that the page has
    // no help of its own.
    EXPECT_EQ(page->Help(nullptr), c.kind == CAboutProperties::Kind::Amr ? S_OK : E_NOTIMPL);

    ASSERT_EQ(page->Deactivate(), S_OK);
    EXPECT_FALSE(HasHelpHook(frame));
    // Makes the page let go of the filter before both are released.
    page->SetObjects(0, nullptr);
    page->NonDelegatingRelease();
    filter->NonDelegatingRelease();
  }
  DestroyWindow(frame);
}

}  // namespace
