// The processor chain dialog over a conversion object's real processor collections: the outside
// video processors and the VP8 decoder (which has a property page) registered in the makers'
// video processor category. The dialog runs offscreen and is worked from inside its modal loop;
// the insert dialog and the property frame it opens are worked from inside theirs.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <commctrl.h>
#include <oleauto.h>

#include "graph/insert_processor.h"
#include "graph_test_support.h"
#include "modal_driver.h"
#include "object_test_modules.h"
#include "objects/convert_interfaces.h"
#include "objects/processor_dlg.h"
#include "zr_propframe.h"
#include "zr_ui.h"

namespace {

// The VP8 decoder stands in for a processor with a property page.
constexpr CLSID kPagedProcessor = {0xD2660AC1, 0xC95D, 0x4CCB, {0x84, 0xD7, 0x26, 0x90, 0x89, 0x47, 0xF7, 0x1E}};
// Registered in the category but served by no module: the chain refuses it.
constexpr CLSID kBrokenProcessor = {0x6B0A11E2, 0x3C1D, 0x4E55, {0x9A, 0x41, 0x5D, 0x20, 0x7E, 0x61, 0x0C, 0x93}};

const char16_t kResize[] = u"Vorn Video Resize";
const char16_t kCrop[] = u"Vorn Video Crop";
const char16_t kDeinterlace[] = u"Vorn Video Deinterlace";
const char16_t kPaged[] = u"Paged Processor";
const char16_t kBroken[] = u"Broken Processor";

using Texts = std::vector<std::u16string>;

void Command(HWND dlg, int id, int code = BN_CLICKED) {
  SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, code), LPARAM(GetDlgItem(dlg, id)));
}

std::u16string WindowText(HWND hwnd) {
  WCHAR text[256] = {};
  GetWindowTextW(hwnd, text, 256);
  return text;
}

Texts Rows(HWND dlg) {
  HWND list = GetDlgItem(dlg, zrmm::kChainList);
  Texts out;
  LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    std::u16string t(size_t(SendMessageW(list, LB_GETTEXTLEN, WPARAM(i), 0)) + 1, u'\0');
    SendMessageW(list, LB_GETTEXT, WPARAM(i), LPARAM(t.data()));
    t.resize(t.size() - 1);
    out.push_back(t);
  }
  return out;
}

int Selection(HWND dlg) { return int(SendMessageW(GetDlgItem(dlg, zrmm::kChainList), LB_GETCURSEL, 0, 0)); }

// Selects a row as a click would, with the list's notification.
void SelectRow(HWND dlg, int row) {
  SendMessageW(GetDlgItem(dlg, zrmm::kChainList), LB_SETCURSEL, WPARAM(row), 0);
  Command(dlg, zrmm::kChainList, LBN_SELCHANGE);
}

// The enabled buttons of the column, OK left out.
std::set<int> EnabledButtons(HWND dlg) {
  std::set<int> out;
  for (int id : {zrmm::kInsertBefore, zrmm::kInsertAfter, zrmm::kMoveUp, zrmm::kMoveDown, zrmm::kRemoveProcessor,
                 zrmm::kRemoveAllProcessors, zrmm::kProcessorProperties})
    if (IsWindowEnabled(GetDlgItem(dlg, id))) out.insert(id);
  return out;
}

// ---- a modal window opened from inside the dialog ----

std::function<void(HWND)> g_nested;
WNDPROC g_dialogProc = nullptr;

LRESULT CALLBACK NestedDriverProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER) {
    HWND popup = GetWindow(hwnd, GW_ENABLEDPOPUP);
    if (g_nested && popup) g_nested(popup);
    return 0;
  }
  return CallWindowProcW(g_dialogProc, hwnd, msg, wParam, lParam);
}

// Clicks the button of the dialog and works the modal window it opens with nested; false when
// none was shown.
bool ClickAndWork(HWND dlg, int button, std::function<void(HWND)> nested, int code = BN_CLICKED) {
  bool shown = false;
  g_nested = [&](HWND popup) {
    shown = true;
    nested(popup);
  };
  g_dialogProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(dlg, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&NestedDriverProc)));
  PostMessageW(dlg, WM_USER, 0, 0);
  Command(dlg, button, code);
  // A message no modal loop took is handled here, with nothing shown.
  MSG msg;
  while (PeekMessageW(&msg, dlg, WM_USER, WM_USER, PM_REMOVE)) DispatchMessageW(&msg);
  SetWindowLongPtrW(dlg, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_dialogProc));
  g_nested = nullptr;
  return shown;
}

// Inserts the processor of that name through the insert dialog opened by the button.
void InsertThrough(HWND dlg, int button, const char16_t* name) {
  bool found = false;
  EXPECT_TRUE(ClickAndWork(dlg, button, [&](HWND picker) {
    EXPECT_EQ(u"Insert Processor", WindowText(picker));
    HWND list = GetDlgItem(picker, zrmm::kProcessorList);
    LRESULT row = SendMessageW(list, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(name));
    found = row >= 0;
    SendMessageW(list, LB_SETCURSEL, WPARAM(row), 0);
    Command(picker, zrmm::kProcessorList, LBN_SELCHANGE);
    Command(picker, found ? IDOK : IDCANCEL);
  }));
  EXPECT_TRUE(found) << "no " << std::string(name, name + std::char_traits<char16_t>::length(name));
}

// ---- the suite ----

class ProcessorDlgTest : public graphtest::GraphTest {
 protected:
  static void SetUpTestSuite() {
    GraphTest::SetUpTestSuite();
    std::vector<HMODULE> modules;
    objtest::RegisterModules({ZRMM17_PATH, ZMVPROC_PATH, ZDECVP8_PATH}, &modules);
    if (HasFatalFailure()) return;
    IFilterMapper2* mapper = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                     reinterpret_cast<void**>(&mapper)));
    REGFILTER2 rf{};
    rf.dwVersion = 1;
    rf.dwMerit = MERIT_DO_NOT_USE;
    for (auto [clsid, name] : {std::pair{&kPagedProcessor, kPaged}, {&kBrokenProcessor, kBroken}})
      EXPECT_EQ(S_OK, mapper->RegisterFilter(*clsid, name, nullptr, &CLSID_VornVideoProcessorCategory, nullptr, &rf));
    mapper->Release();
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_TRUE(zr::ui::Initialize());
    WNDCLASSW wc{};
    wc.lpfnWndProc = zrtest::ModalDriverProc;
    wc.lpszClassName = u"ProcessorDlgOwner";
    RegisterClassW(&wc);
  }
  static void TearDownTestSuite() {
    UnregisterClassW(u"ProcessorDlgOwner", nullptr);
    zr::ui::Shutdown();
    GraphTest::TearDownTestSuite();
  }
  void SetUp() override {
    GraphTest::SetUp();
    CLSID clsid{};
    ASSERT_EQ(S_OK, CLSIDFromProgID(u"ZRMM.zrmmConvert", &clsid));
    ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IzrmmConvert),
                                     reinterpret_cast<void**>(&convert_)));
    ASSERT_EQ(S_OK, convert_->get_VideoProcessors(&all_));
    ASSERT_EQ(S_OK, convert_->get_SelectedVideoProcessors(&chain_));
    owner_ = CreateWindowExW(0, u"ProcessorDlgOwner", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 200,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, owner_);
  }
  void TearDown() override {
    zrtest::ModalDrive() = nullptr;
    if (owner_) DestroyWindow(owner_);
    if (chain_) chain_->Release();
    if (all_) all_->Release();
    if (convert_) convert_->Release();
    GraphTest::TearDown();
  }

  // The friendly names of the chain's processors, in order.
  Texts Chain() {
    Texts out;
    LONG n = 0;
    chain_->get_Count(&n);
    for (LONG i = 0; i < n; ++i) {
      IzrmmProcessor* item = nullptr;
      if (FAILED(chain_->Item(i, &item))) continue;
      out.push_back(zrmm::ProcessorListText(item));
      item->Release();
    }
    return out;
  }
  // The rows a chain of those processors is shown with.
  static Texts RowsOf(Texts chain) {
    chain.push_back(u"");
    return chain;
  }
  void Append(const char16_t* name) {
    LONG index = -1;
    ASSERT_EQ(S_OK, FindByName(name, &index));
    IzrmmProcessor* item = nullptr;
    ASSERT_EQ(S_OK, all_->Item(index, &item));
    EXPECT_EQ(S_OK, chain_->Add(item, -1));
    item->Release();
  }
  HRESULT FindByName(const char16_t* name, LONG* index) {
    LONG n = 0;
    all_->get_Count(&n);
    for (LONG i = 0; i < n; ++i) {
      IzrmmProcessor* item = nullptr;
      if (FAILED(all_->Item(i, &item))) continue;
      bool same = zrmm::ProcessorListText(item) == name;
      item->Release();
      if (same) return *index = i, S_OK;
    }
    return E_FAIL;
  }
  // Runs the video processor dialog of the conversion object, worked by work; the HRESULT.
  HRESULT RunDialog(std::function<void(HWND)> work, int* shown = nullptr) {
    zrtest::ModalDrive() = [work, shown](HWND dlg) {
      if (shown) ++*shown;
      work(dlg);
    };
    PostMessageW(owner_, WM_USER, 0, 0);
    HRESULT hr = convert_->ShowDialog(zrmmConvert_Dlg_VideoProcessors, Owner());
    zrtest::ModalDrive() = nullptr;
    return hr;
  }
  LONG Owner() const { return LONG(reinterpret_cast<intptr_t>(owner_)); }

  IzrmmConvert* convert_ = nullptr;
  IzrmmProcessors* all_ = nullptr;
  IzrmmProcessors* chain_ = nullptr;
  HWND owner_ = nullptr;
};

// The three ways in: the conversion object's audio and video dialogs and a caption of the
// caller's. An empty chain shows the end row alone, selected; only inserting before it is offered.
TEST_F(ProcessorDlgTest, CaptionsAndTheEmptyChain) {
  struct Row {
    const char* label;
    LONG dialog;  // -1: ShowProcessorDialog directly
    const char16_t* caption;
  };
  const Row rows[] = {
      {"conversion audio", zrmmConvert_Dlg_AudioProcessors, u"Audio Processors"},
      {"conversion video", zrmmConvert_Dlg_VideoProcessors, u"Video Processors"},
      {"caller's caption", -1, u"Preview Video Processors"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    VARIANT_BOOL has = VARIANT_FALSE;
    if (row.dialog >= 0) {
      EXPECT_EQ(S_OK, convert_->HasDialog(row.dialog, &has));
      EXPECT_EQ(VARIANT_TRUE, has);
    }
    int shown = 0;
    zrtest::ModalDrive() = [&](HWND dlg) {
      ++shown;
      EXPECT_EQ(std::u16string(row.caption), WindowText(dlg));
      EXPECT_EQ(u"Selected &Processors:", WindowText(GetWindow(dlg, GW_CHILD)));
      EXPECT_EQ(RowsOf({}), Rows(dlg));
      EXPECT_EQ(0, Selection(dlg));
      EXPECT_EQ(std::set<int>{zrmm::kInsertBefore}, EnabledButtons(dlg));
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDOK)));
      Command(dlg, IDOK);
    };
    PostMessageW(owner_, WM_USER, 0, 0);
    if (row.dialog >= 0) {
      EXPECT_EQ(S_OK, convert_->ShowDialog(row.dialog, Owner()));
    } else {
      EXPECT_EQ(S_OK, zrmm::ShowProcessorDialog(owner_, chain_, all_, row.caption));
    }
    zrtest::ModalDrive() = nullptr;
    EXPECT_EQ(1, shown);
  }
  EXPECT_EQ(E_POINTER, zrmm::ShowProcessorDialog(owner_, nullptr, all_, u"x"));
}

// Inserting, moving and removing change the chain at once, the list always one row per processor
// plus the end row; Esc keeps every change.
TEST_F(ProcessorDlgTest, InsertMoveRemoveChangeTheChainAtOnce) {
  struct Step {
    const char* label;
    std::function<void()> act;
    Texts chain;
    int selected;
    std::set<int> enabled;
  };
  HWND dlg = nullptr;
  const int before = zrmm::kInsertBefore, after = zrmm::kInsertAfter, up = zrmm::kMoveUp, down = zrmm::kMoveDown,
            remove = zrmm::kRemoveProcessor, all = zrmm::kRemoveAllProcessors;
  const Step steps[] = {
      // With the end row selected, Insert Before appends.
      {"insert before the end", [&] { InsertThrough(dlg, before, kResize); }, {kResize}, 0,
       {before, after, remove, all}},
      {"insert after", [&] { InsertThrough(dlg, after, kCrop); }, {kResize, kCrop}, 1,
       {before, after, up, remove, all}},
      {"select the first", [&] { SelectRow(dlg, 0); }, {kResize, kCrop}, 0, {before, after, down, remove, all}},
      {"insert before the first", [&] { InsertThrough(dlg, before, kDeinterlace); }, {kDeinterlace, kResize, kCrop}, 0,
       {before, after, down, remove, all}},
      {"move down", [&] { Command(dlg, down); }, {kResize, kDeinterlace, kCrop}, 1,
       {before, after, up, down, remove, all}},
      {"move up", [&] { Command(dlg, up); }, {kDeinterlace, kResize, kCrop}, 0, {before, after, down, remove, all}},
      {"move up the first: nothing", [&] { Command(dlg, up); }, {kDeinterlace, kResize, kCrop}, 0,
       {before, after, down, remove, all}},
      {"select the last processor", [&] { SelectRow(dlg, 2); }, {kDeinterlace, kResize, kCrop}, 2,
       {before, after, up, remove, all}},
      {"move down the last: nothing", [&] { Command(dlg, down); }, {kDeinterlace, kResize, kCrop}, 2,
       {before, after, up, remove, all}},
      {"remove the last selects the end row", [&] { Command(dlg, remove); }, {kDeinterlace, kResize}, 2,
       {before, all}},
      {"remove on the end row: nothing", [&] { Command(dlg, remove); }, {kDeinterlace, kResize}, 2, {before, all}},
      {"remove the first selects the next",
       [&] {
         SelectRow(dlg, 0);
         Command(dlg, remove);
       },
       {kResize}, 0, {before, after, remove, all}},
  };
  int shown = 0;
  HRESULT hr = RunDialog(
      [&](HWND shownDialog) {
        dlg = shownDialog;
        for (const Step& step : steps) {
          SCOPED_TRACE(step.label);
          step.act();
          EXPECT_EQ(step.chain, Chain());
          EXPECT_EQ(RowsOf(step.chain), Rows(dlg));
          EXPECT_EQ(step.selected, Selection(dlg));
          EXPECT_EQ(step.enabled, EnabledButtons(dlg));
        }
        // Esc, as the dialog's loop takes it from the keyboard.
        PostMessageW(GetDlgItem(dlg, zrmm::kChainList), WM_KEYDOWN, VK_ESCAPE, 0);
      },
      &shown);
  EXPECT_EQ(S_OK, hr);
  EXPECT_EQ(1, shown);
  EXPECT_EQ(Texts{kResize}, Chain()) << "Esc undoes nothing";
  // The chain was built into the object: its processor holds its filter.
  CComPtr<IUnknown> filter;
  EXPECT_EQ(S_OK, convert_->GetSubObject(zrmmConvert_Object_SelVideoProcessor, &filter));
  EXPECT_TRUE(CComQIPtr<IBaseFilter>(filter));
}

// A processor chain the dialog opens with is shown as it is; a cancelled insert changes nothing;
// Remove All empties the chain.
TEST_F(ProcessorDlgTest, CancelledInsertAndRemoveAll) {
  Append(kCrop);
  Append(kResize);
  EXPECT_EQ(S_OK, RunDialog([&](HWND dlg) {
              EXPECT_EQ(RowsOf({kCrop, kResize}), Rows(dlg));
              EXPECT_EQ(2, Selection(dlg));
              SelectRow(dlg, 0);
              const std::set<int> enabled = EnabledButtons(dlg);
              EXPECT_TRUE(ClickAndWork(dlg, zrmm::kInsertAfter, [](HWND picker) { Command(picker, IDCANCEL); }));
              EXPECT_EQ((Texts{kCrop, kResize}), Chain());
              EXPECT_EQ(RowsOf({kCrop, kResize}), Rows(dlg));
              EXPECT_EQ(0, Selection(dlg));
              EXPECT_EQ(enabled, EnabledButtons(dlg));
              Command(dlg, zrmm::kRemoveAllProcessors);
              EXPECT_EQ(Texts{}, Chain());
              EXPECT_EQ(RowsOf({}), Rows(dlg));
              EXPECT_EQ(0, Selection(dlg));
              EXPECT_EQ(std::set<int>{zrmm::kInsertBefore}, EnabledButtons(dlg));
              Command(dlg, IDOK);
            }));
  EXPECT_EQ(Texts{}, Chain());
}

// Properties opens the selected processor's property frame over the dialog, offered only for a
// processor that has pages; a double click opens it too, on the end row nothing.
TEST_F(ProcessorDlgTest, PropertiesOpenTheProcessorsFrame) {
  Append(kResize);
  Append(kPaged);
  EXPECT_EQ(S_OK, RunDialog([&](HWND dlg) {
              SelectRow(dlg, 0);
              EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, zrmm::kProcessorProperties))) << "resize has no pages";
              SelectRow(dlg, 1);
              EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, zrmm::kProcessorProperties)));
              int tabs = -1;
              HWND frameOwner = nullptr;
              EXPECT_TRUE(ClickAndWork(dlg, zrmm::kProcessorProperties, [&](HWND frame) {
                tabs = int(SendMessageW(GetDlgItem(frame, zr::ui::PropertyFrame::kTab), TCM_GETITEMCOUNT, 0, 0));
                frameOwner = GetWindow(frame, GW_OWNER);
                Command(frame, IDCANCEL);
              }));
              EXPECT_EQ(1, tabs);
              EXPECT_EQ(dlg, frameOwner);
              EXPECT_TRUE(ClickAndWork(dlg, zrmm::kChainList, [](HWND frame) { Command(frame, IDOK); }, LBN_DBLCLK));
              SelectRow(dlg, 2);
              EXPECT_FALSE(ClickAndWork(dlg, zrmm::kChainList, [](HWND frame) { Command(frame, IDOK); }, LBN_DBLCLK));
              EXPECT_EQ((Texts{kResize, kPaged}), Chain());
              Command(dlg, IDOK);
            }));
}

// A processor the chain refuses (its filter cannot be made) is not shown as inserted: the rows
// keep naming the chain's processors, so a later removal takes the one it shows.
TEST_F(ProcessorDlgTest, RefusedInsertLeavesTheListAsTheChain) {
  Append(kResize);
  EXPECT_EQ(S_OK, RunDialog([&](HWND dlg) {
              SelectRow(dlg, 0);
              InsertThrough(dlg, zrmm::kInsertBefore, kBroken);
              EXPECT_EQ(Texts{kResize}, Chain());
              EXPECT_EQ(RowsOf({kResize}), Rows(dlg));
              EXPECT_EQ(0, Selection(dlg));
              Command(dlg, zrmm::kRemoveProcessor);
              EXPECT_EQ(Texts{}, Chain());
              EXPECT_EQ(RowsOf({}), Rows(dlg));
              Command(dlg, IDOK);
            }));
}

}  // namespace
