// The list view, its header and image lists: messages answered, notifications heard by a
// recording parent, selection by mouse and keys, custom draw in pixels, owner data, sorting and
// hit tests.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "zr_ui.h"
#include "zr_uipeer.h"

namespace {

// One message the parent window heard. Notification codes and the window messages WM_COMMAND and
// WM_DRAWITEM share the `code` field; they cannot collide, because common-control codes count down
// from zero as unsigned values and so are very large, while the two message numbers are small.
struct Heard {
  HWND from;
  UINT code;
  int item;     // iItem of list-view records, -2 when the record has none
  int subItem;  // iSubItem of list-view records
  UINT newState, oldState;
};

// Filled by parentProc, oldest first, and read through count() and last(). It grows across a whole
// test, so a step that expects an exact count clears it first; otherwise notices from earlier
// steps would be counted too.
std::vector<Heard> g_heard;
// The current test's answer to WM_NOTIFY; its result becomes the parent's reply to the control.
// Tests store lambdas here that hold references to their own locals, so it must be emptied before
// a window can notify again after the test body has returned.
std::function<LRESULT(NMHDR*)> g_onNotify;

// Tells whether a notification from a list view carries a record that starts with the fields of
// NMLISTVIEW. The click codes send NMITEMACTIVATE, whose leading fields are laid out the same way.
// A list-view code left out here, such as LVN_HOTTRACK, is still recorded, but with item -2.
bool isListRecord(UINT code) {
  switch (code) {
    case LVN_ITEMCHANGING: case LVN_ITEMCHANGED: case LVN_INSERTITEM: case LVN_DELETEITEM: case LVN_COLUMNCLICK:
    case LVN_BEGINDRAG: case NM_CLICK: case NM_DBLCLK: case NM_RCLICK: case LVN_ITEMACTIVATE:
      return true;
    default:
      return false;
  }
}

// Window procedure of the parent. It turns commands, owner-draw requests and notifications into
// Heard records, and lets g_onNotify decide the reply to notifications. Everything else gets the
// default handling.
LRESULT CALLBACK parentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_COMMAND) {
    // Recorded as code WM_COMMAND with the command id as the item.
    g_heard.push_back(Heard{reinterpret_cast<HWND>(l), WM_COMMAND, int(LOWORD(w)), 0, 0, 0});
    return 0;
  }
  if (m == WM_DRAWITEM) {
    // Recorded as code WM_DRAWITEM: the item drawn, the control type as the sub-item.
    auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(l);
    g_heard.push_back(Heard{dis->hwndItem, WM_DRAWITEM, int(dis->itemID), int(dis->CtlType), 0, 0});
    return TRUE;
  }
  if (m == WM_NOTIFY) {
    auto* hdr = reinterpret_cast<NMHDR*>(l);
    // Starts with -2 because -1 is a real value of iItem: a list view uses it for a click that met
    // no item.
    Heard rec{hdr->hwndFrom, hdr->code, -2, 0, 0, 0};
    WCHAR cls[32] = {};
    GetClassNameW(hdr->hwndFrom, cls, 32);
    // The code alone is not enough: NM_CLICK and its kin are shared by other controls, and a tree
    // view sends them with a bare NMHDR. Reading item fields there would run past the end of its
    // record.
    if (isListRecord(hdr->code) && std::u16string(cls) == u"SysListView32") {
      auto* nm = reinterpret_cast<NMLISTVIEW*>(l);
      rec.item = nm->iItem;
      rec.subItem = nm->iSubItem;
      rec.newState = nm->uNewState;
      rec.oldState = nm->uOldState;
    }
    // Custom draw arrives several times per paint and would bury the other records, so it is left
    // out here. It still reaches g_onNotify, which is where the custom-draw test collects its
    // stages.
    if (hdr->code != NM_CUSTOMDRAW) g_heard.push_back(rec);
    // The record is stored before the handler runs, so a refused change is also heard. Without a
    // handler the answer is 0, which lets an LVN_ITEMCHANGING or TCN_SELCHANGING go ahead.
    return g_onNotify ? g_onNotify(hdr) : 0;
  }
  return DefWindowProcW(h, m, w, l);
}

// Handles the messages waiting for this thread until none is left. Posted input has no effect
// before this runs, so a test must pump between posting and checking. Messages posted while
// dispatching, such as the WM_CHAR that TranslateMessage makes from a key, are handled in the same
// loop.
void pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

// Returns the pixels of a window after bringing them up to date. UpdateWindow paints at once if
// something is invalid, so custom-draw and display-info callbacks run inside this call; an area
// that is already valid is not painted again.
QImage shot(HWND hwnd) {
  UpdateWindow(hwnd);
  return zr::ui::BackingStore(hwnd);
}

// Matches one exact code. The ANSI and Unicode forms of a notice have different codes, so tests
// that accept either form add two counts.
int count(UINT code) {
  return int(std::count_if(g_heard.begin(), g_heard.end(), [&](const Heard& h) { return h.code == code; }));
}

// Searches backwards for the newest record with this code and gives nullptr if there is none. The
// pointer leads into g_heard, so the next recorded message or a clear() can leave it dangling; use
// it at once and don't keep it.
const Heard* last(UINT code) {
  for (auto it = g_heard.rbegin(); it != g_heard.rend(); ++it)
    if (it->code == code) return &*it;
  return nullptr;
}

// Gives each test a fresh visible parent, and the suite one registered window class. Controls are
// made as children of `parent`, so destroying it in TearDown takes along those a test did not
// destroy itself.
class UiListView : public ::testing::Test {
 protected:
  // The order matters: the UI layer starts first, then the control classes are registered, then
  // the parent's own class. A failed ASSERT leaves this function early, so later steps don't run
  // on a missing base.
  static void SetUpTestSuite() {
    ASSERT_TRUE(zr::ui::Initialize());
    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
    ASSERT_TRUE(InitCommonControlsEx(&icc));
    WNDCLASSW wc = {};
    wc.lpfnWndProc = parentProc;
    // A system colour is passed as a brush by adding one to its index, because index 0 would
    // otherwise look like a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1));
    wc.lpszClassName = u"ZrLvParent";
    ASSERT_NE(RegisterClassW(&wc), 0);
  }
  static void TearDownTestSuite() {
    // A window class can only be unregistered once its windows are gone, which TearDown has seen
    // to, and this has to happen while the UI layer is still up.
    UnregisterClassW(u"ZrLvParent", nullptr);
    zr::ui::Shutdown();
  }
  void SetUp() override {
    // Both globals outlive a test, so they are reset before the new parent can receive anything.
    g_heard.clear();
    g_onNotify = nullptr;
    parent = CreateWindowExW(0, u"ZrLvParent", u"parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 420, 300, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
  }
  void TearDown() override {
    // The handler goes first: destroying the parent also destroys its controls, which may still
    // notify, and the locals the handler refers to died with the test body.
    g_onNotify = nullptr;
    DestroyWindow(parent);
    // Drains what is still queued, so that the next test doesn't handle leftovers in its first
    // pump().
    pump();
  }
  // Makes a list view at the parent's top left corner. For a child window the menu argument
  // carries the control id, here 7. A second list made by the same test lies at the same place;
  // that does no harm, because the input helpers name their target window.
  HWND makeList(DWORD style, int w = 300, int h = 200) {
    HWND lv = CreateWindowExW(0, WC_LISTVIEWW, nullptr, WS_CHILD | WS_VISIBLE | style, 0, 0, w, h, parent,
                              reinterpret_cast<HMENU>(uintptr_t(7)), nullptr, nullptr);
    // EXPECT rather than ASSERT, since the ASSERT macros can only be used in functions that return
    // void.
    EXPECT_NE(lv, nullptr);
    return lv;
  }
  // A report list with three columns and `rows` items "row N" / "a N" / "b N".
  HWND makeReport(int rows, DWORD style = LVS_REPORT | LVS_SHOWSELALWAYS) {
    HWND lv = makeList(style);
    const char16_t* titles[] = {u"Name", u"Size", u"Kind"};
    for (int c = 0; c < 3; ++c) {
      LVCOLUMNW col{};
      col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
      col.pszText = const_cast<LPWSTR>(titles[c]);
      col.cx = 80;
      col.iSubItem = c;
      // Inserting returns the index the column got, so this also checks that columns are appended
      // in order.
      EXPECT_EQ(SendMessageW(lv, LVM_INSERTCOLUMNW, c, LPARAM(&col)), c);
    }
    for (int i = 0; i < rows; ++i) {
      std::string name = "row " + std::to_string(i);
      LVITEMA it{};
      it.mask = LVIF_TEXT | LVIF_PARAM;
      it.iItem = i;
      it.pszText = name.data();
      // Item data that names the row regardless of its place: row 4 carries 1004 even after
      // sorting. The find and sort tests depend on these values.
      it.lParam = 1000 + i;
      // The returned index equals i only while the list keeps insertion order. With a sorting
      // style, eleven rows would break this, since "row 10" sorts before "row 2".
      EXPECT_EQ(SendMessageA(lv, LVM_INSERTITEMA, 0, LPARAM(&it)), i);
      for (int s = 1; s < 3; ++s) {
        std::string t = std::string(s == 1 ? "a " : "b ") + std::to_string(i);
        LVITEMA sub{};
        sub.iSubItem = s;
        sub.pszText = t.data();
        EXPECT_TRUE(SendMessageA(lv, LVM_SETITEMTEXTA, i, LPARAM(&sub)));
      }
    }
    // Inserting items sends notices of its own. Dropping them lets a test count from zero right
    // after it gets the list.
    g_heard.clear();
    return lv;
  }
  // Reads one cell through the ANSI message, up to 63 characters. The buffer starts zeroed, so a
  // request that writes nothing gives an empty string. It is static so that a comparison lambda
  // without captures can call it.
  static std::string text(HWND lv, int item, int sub) {
    char buf[64] = {};
    LVITEMA it{};
    it.iSubItem = sub;
    it.pszText = buf;
    it.cchTextMax = sizeof buf;
    SendMessageA(lv, LVM_GETITEMTEXTA, item, LPARAM(&it));
    return buf;
  }
  // Asks for one of the LVIR_ rectangles; the message takes the wanted code in the `left` field
  // and overwrites it with the answer. A refused request gives a null QRect.
  static QRect itemRect(HWND lv, int item, int code) {
    RECT r{code, 0, 0, 0};
    if (!SendMessageW(lv, LVM_GETITEMRECT, item, LPARAM(&r))) return QRect();
    // RECT excludes its right and bottom edges, whereas QRect counts by size: a RECT from 0 to 80
    // becomes a width of 80 with right() at 79. Tests that step past an edge must allow for that.
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
  }
  // Posts a button press and release at the same client point, then handles both. The release is
  // already queued when the press is handled, so a control that tracks the mouse in a loop of its
  // own finds it and doesn't wait forever.
  static void press(HWND c, UINT down, UINT up, QPoint at, WPARAM keys = 0) {
    // The press carries the flag of its own button as well as `keys`; the release below carries
    // only `keys`, because by then the button is up.
    win32::PostInputMessage(c, down, keys | (down == WM_RBUTTONDOWN ? MK_RBUTTON : MK_LBUTTON), MAKELPARAM(at.x(), at.y()));
    win32::PostInputMessage(c, up, keys, MAKELPARAM(at.x(), at.y()));
    pump();
  }
  // Presses and releases one key. The release's lParam has a repeat count of 1 in its low bits,
  // plus bit 30 (key was down) and bit 31 (key is going up), which together make 0xC0000001.
  static void key(HWND c, UINT vk) {
    win32::PostInputMessage(c, WM_KEYDOWN, vk, 1);
    win32::PostInputMessage(c, WM_KEYUP, vk, LPARAM(0xC0000001u));
    pump();
  }
  // Collects the selected indices in rising order. LVM_GETNEXTITEM searches after the index it is
  // given, so starting from -1 includes item 0; each answer becomes the next start, and the final
  // -1 ends the loop.
  static std::vector<int> selected(HWND lv) {
    std::vector<int> out;
    for (int i = -1; (i = int(SendMessageW(lv, LVM_GETNEXTITEM, WPARAM(i), LVNI_SELECTED))) >= 0;) out.push_back(i);
    return out;
  }
  HWND parent = nullptr;
};

TEST_F(UiListView, MessagesAnswerFromTheStore) {
  HWND lv = makeReport(5);
  EXPECT_EQ(SendMessageW(lv, LVM_GETITEMCOUNT, 0, 0), 5);
  EXPECT_EQ(text(lv, 3, 0), "row 3");
  EXPECT_EQ(text(lv, 3, 2), "b 3");
  // The wide record reads the same texts.
  WCHAR wide[32] = {};
  LVITEMW w{};
  w.mask = LVIF_TEXT | LVIF_PARAM;
  w.iItem = 2;
  w.iSubItem = 1;
  w.pszText = wide;
  w.cchTextMax = 32;
  ASSERT_TRUE(SendMessageW(lv, LVM_GETITEMW, 0, LPARAM(&w)));
  EXPECT_EQ(std::u16string(wide), u"a 2");
  // Item data belongs to the item and not to the cell: asking with sub-item 1 still returns 1000 +
  // 2.
  EXPECT_EQ(w.lParam, 1002);
  // A short buffer is cut and terminated.
  char small[4] = {'x', 'x', 'x', 'x'};
  LVITEMA a{};
  a.pszText = small;
  // The limit counts the terminator, so only three characters of "row 4" fit. The array was filled
  // with 'x' so that a missing terminator would show.
  a.cchTextMax = 4;
  SendMessageA(lv, LVM_GETITEMTEXTA, 4, LPARAM(&a));
  EXPECT_STREQ(small, "row");

  // One message and the answer expected from it. The cases change nothing in the list, so their
  // order is free. Several lParams point at the find records below, which must therefore live
  // until the loop is done.
  struct Case {
    const char* what;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;
  };
  LVFINDINFOA byText{LVFI_STRING, "ROW 2", 0, {}, 0};
  // "row" is a prefix of every text, so only the starting point decides the result: the search
  // begins after item 1 and stops at 2.
  LVFINDINFOA byPart{LVFI_PARTIAL, "row", 0, {}, 0};
  LVFINDINFOA byParam{LVFI_PARAM, nullptr, 1004, {}, 0};
  LVFINDINFOA missing{LVFI_STRING, "none", 0, {}, 0};
  const Case cases[] = {
      {"find text, any case", LVM_FINDITEMA, WPARAM(-1), LPARAM(&byText), 2},
      {"find partial after 1", LVM_FINDITEMA, 1, LPARAM(&byPart), 2},
      {"find param", LVM_FINDITEMA, WPARAM(-1), LPARAM(&byParam), 4},
      {"find nothing", LVM_FINDITEMA, WPARAM(-1), LPARAM(&missing), -1},
      {"column width", LVM_GETCOLUMNWIDTH, 1, 0, 80},
      {"no selection", LVM_GETSELECTEDCOUNT, 0, 0, 0},
      {"next of none", LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED, -1},
      {"next of all", LVM_GETNEXTITEM, 1, LVNI_ALL, 2},
      {"next below", LVM_GETNEXTITEM, 1, LVNI_BELOW, 2},
      {"next above first", LVM_GETNEXTITEM, 0, LVNI_ABOVE, -1},
      {"view", LVM_GETVIEW, 0, 0, LV_VIEW_DETAILS},
      {"top", LVM_GETTOPINDEX, 0, 0, 0},
      {"bad item rect", LVM_DELETEITEM, 9, 0, FALSE},
  };
  // The last case asks to delete item 9 of five and must get FALSE; the list has to keep its five
  // rows for the steps that follow.
  for (const Case& c : cases) EXPECT_EQ(SendMessageA(lv, c.msg, c.wParam, c.lParam), c.result) << c.what;

  // State: selection and focus through LVM_SETITEMSTATE, with both notices.
  LVITEMA st{};
  // The mask names the bits to change, and `state` gives their new values. A bit set in `state`
  // but absent from the mask is left alone.
  st.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  st.state = LVIS_SELECTED | LVIS_FOCUSED;
  ASSERT_TRUE(SendMessageA(lv, LVM_SETITEMSTATE, 1, LPARAM(&st)));
  EXPECT_EQ(SendMessageA(lv, LVM_GETITEMSTATE, 1, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED | LVIS_FOCUSED);
  EXPECT_EQ(SendMessageA(lv, LVM_GETSELECTEDCOUNT, 0, 0), 1);
  EXPECT_EQ(SendMessageA(lv, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED), 1);
  ASSERT_NE(last(LVN_ITEMCHANGED), nullptr);
  EXPECT_EQ(last(LVN_ITEMCHANGED)->item, 1);
  EXPECT_EQ(last(LVN_ITEMCHANGED)->newState & LVIS_SELECTED, UINT(LVIS_SELECTED));
  // Selection and focus were set in one message, so the ask-first notice comes once for both bits
  // and not once per bit.
  EXPECT_EQ(count(LVN_ITEMCHANGING), 1);
  // Focus moves: one item holds it.
  st.stateMask = LVIS_FOCUSED;
  st.state = LVIS_FOCUSED;
  SendMessageA(lv, LVM_SETITEMSTATE, 3, LPARAM(&st));
  // Setting the focus on item 3 took it from item 1, although no message named item 1.
  EXPECT_EQ(SendMessageA(lv, LVM_GETITEMSTATE, 1, LVIS_FOCUSED), 0);

  // Deleting shifts the rest; LVN_DELETEITEM names the item.
  ASSERT_TRUE(SendMessageA(lv, LVM_DELETEITEM, 0, 0));
  // The index in the notice is the one the item had when it was deleted, before the remaining rows
  // moved up.
  EXPECT_EQ(last(LVN_DELETEITEM)->item, 0);
  EXPECT_EQ(text(lv, 0, 0), "row 1");
  EXPECT_EQ(SendMessageA(lv, LVM_GETITEMCOUNT, 0, 0), 4);
  ASSERT_TRUE(SendMessageA(lv, LVM_DELETEALLITEMS, 0, 0));
  EXPECT_EQ(SendMessageA(lv, LVM_GETITEMCOUNT, 0, 0), 0);
  // Emptying the list sends this single notice for the list as a whole.
  EXPECT_EQ(count(LVN_DELETEALLITEMS), 1);
}

TEST_F(UiListView, ColumnsLiveInTheHeader) {
  HWND lv = makeReport(3);
  HWND header = reinterpret_cast<HWND>(SendMessageW(lv, LVM_GETHEADER, 0, 0));
  ASSERT_TRUE(IsWindow(header));
  EXPECT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 3);
  char title[16] = {};
  LVCOLUMNA col{};
  col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_ORDER;
  col.pszText = title;
  col.cchTextMax = 16;
  ASSERT_TRUE(SendMessageA(lv, LVM_GETCOLUMNA, 2, LPARAM(&col)));
  EXPECT_STREQ(title, "Kind");
  EXPECT_EQ(col.cx, 80);
  // The order field is the place from the left; while no column has been dragged it equals the
  // column's index.
  EXPECT_EQ(col.iOrder, 2);
  // Autosize fits the widest cell; the header rectangle follows.
  ASSERT_TRUE(SendMessageW(lv, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(LVSCW_AUTOSIZE, 0)));
  // The exact width depends on the font, so the check is a range: wider than 20 pixels, but
  // narrower than the 80 the column started with, as the "row N" texts are short.
  int fitted = int(SendMessageW(lv, LVM_GETCOLUMNWIDTH, 0, 0));
  EXPECT_GT(fitted, 20);
  EXPECT_LT(fitted, 80);
  RECT hr{};
  ASSERT_TRUE(SendMessageW(header, HDM_GETITEMRECT, 1, LPARAM(&hr)));
  // Column 0 starts at x 0, so the left edge of column 1 is exactly the new width of column 0.
  EXPECT_EQ(hr.left, fitted);
  // A sort arrow set on the header stays when the column text changes.
  HDITEMW hd{};
  hd.mask = HDI_FORMAT;
  hd.fmt = HDF_STRING | HDF_SORTUP;
  ASSERT_TRUE(SendMessageW(header, HDM_SETITEMW, 1, LPARAM(&hd)));
  LVCOLUMNA rename{};
  // The format is named in the mask while `fmt` stays zero, which means left-aligned. This is the
  // harder case: the column's format really is written, and the header's sort flag must still
  // survive.
  rename.mask = LVCF_TEXT | LVCF_FMT;
  rename.pszText = const_cast<char*>("Bytes");
  ASSERT_TRUE(SendMessageA(lv, LVM_SETCOLUMNA, 1, LPARAM(&rename)));
  hd.mask = HDI_FORMAT;
  SendMessageW(header, HDM_GETITEMW, 1, LPARAM(&hd));
  EXPECT_TRUE(hd.fmt & HDF_SORTUP);
  // Clicking a header item: HDN_ITEMCLICK reaches the list's parent and LVN_COLUMNCLICK follows.
  g_heard.clear();
  RECT r2{};
  SendMessageW(header, HDM_GETITEMRECT, 2, LPARAM(&r2));
  // Ten pixels inside the item keeps the press off the divider, where it would start a resize
  // rather than a click.
  press(header, WM_LBUTTONDOWN, WM_LBUTTONUP, QPoint(r2.left + 10, 5));
  EXPECT_EQ(count(HDN_ITEMCLICKW) + count(HDN_ITEMCLICKA), 1);
  ASSERT_NE(last(LVN_COLUMNCLICK), nullptr);
  // For a column click the column's index travels in iSubItem.
  EXPECT_EQ(last(LVN_COLUMNCLICK)->subItem, 2);
  // Dragging a divider resizes the column, with the tracking notices.
  g_heard.clear();
  RECT r0{};
  SendMessageW(header, HDM_GETITEMRECT, 0, LPARAM(&r0));
  // The edge between columns 0 and 1 is the divider. The press, a move of 30 pixels and the
  // release are posted together, so the column must grow by exactly 30.
  win32::PostInputMessage(header, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r0.right, 5));
  win32::PostInputMessage(header, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(r0.right + 30, 5));
  win32::PostInputMessage(header, WM_LBUTTONUP, 0, MAKELPARAM(r0.right + 30, 5));
  pump();
  EXPECT_EQ(SendMessageW(lv, LVM_GETCOLUMNWIDTH, 0, 0), fitted + 30);
  EXPECT_EQ(count(HDN_BEGINTRACKW) + count(HDN_BEGINTRACKA), 1);
  EXPECT_EQ(count(HDN_ENDTRACKW) + count(HDN_ENDTRACKA), 1);
  // A press that resized a column must not also count as a click on it, or resizing would sort the
  // list.
  EXPECT_EQ(count(HDN_ITEMCLICKW) + count(HDN_ITEMCLICKA), 0);
}

TEST_F(UiListView, SelectionFollowsClicksAndKeys) {
  HWND lv = makeReport(8);
  auto center = [&](int i) { return itemRect(lv, i, LVIR_LABEL).center(); };
  press(lv, WM_LBUTTONDOWN, WM_LBUTTONUP, center(2));
  EXPECT_EQ(selected(lv), (std::vector<int>{2}));
  ASSERT_NE(last(NM_CLICK), nullptr);
  EXPECT_EQ(last(NM_CLICK)->item, 2);
  EXPECT_EQ(GetFocus(), lv);
  // Ctrl adds, Shift makes a range from the mark.
  press(lv, WM_LBUTTONDOWN, WM_LBUTTONUP, center(5), MK_CONTROL);
  EXPECT_EQ(selected(lv), (std::vector<int>{2, 5}));
  // The Ctrl click has moved the mark to item 5, so this range runs from 5 to 7. It replaces the
  // old selection, which is why item 2 drops out.
  press(lv, WM_LBUTTONDOWN, WM_LBUTTONUP, center(7), MK_SHIFT);
  EXPECT_EQ(selected(lv), (std::vector<int>{5, 6, 7}));
  // Keys move the focus and the selection.
  key(lv, VK_UP);
  // The Shift click left the focus on item 7, so Up goes to 6, and a plain arrow key selects only
  // the row it reaches.
  EXPECT_EQ(selected(lv), (std::vector<int>{6}));
  key(lv, VK_HOME);
  EXPECT_EQ(selected(lv), (std::vector<int>{0}));
  // Shift is posted on its own because key() would release it straight away. It has to stay down
  // over both Down presses, and its release further on must be handled before End, or End would
  // extend the range.
  win32::PostInputMessage(lv, WM_KEYDOWN, VK_SHIFT, 1);
  pump();
  key(lv, VK_DOWN);
  key(lv, VK_DOWN);
  win32::PostInputMessage(lv, WM_KEYUP, VK_SHIFT, LPARAM(0xC0000001u));
  pump();
  // Home put the mark on item 0; two steps down with Shift held stretch the range to 0, 1, 2.
  EXPECT_EQ(selected(lv), (std::vector<int>{0, 1, 2}));
  key(lv, VK_END);
  EXPECT_EQ(selected(lv), (std::vector<int>{7}));
  EXPECT_EQ(SendMessageW(lv, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED), 7);
  // A click on empty space clears the selection; a double click is NM_DBLCLK.
  press(lv, WM_LBUTTONDOWN, WM_LBUTTONUP, QPoint(10, 190));
  // The point at y 190 in a 200-pixel-high list lies below the eighth row, so it meets no item.
  EXPECT_TRUE(selected(lv).empty());
  g_heard.clear();
  // The double-click message is posted directly, so the test doesn't depend on the system's
  // double-click time.
  press(lv, WM_LBUTTONDBLCLK, WM_LBUTTONUP, center(4));
  ASSERT_NE(last(NM_DBLCLK), nullptr);
  EXPECT_EQ(last(NM_DBLCLK)->item, 4);
  // A right click selects the item and sends NM_RCLICK.
  press(lv, WM_RBUTTONDOWN, WM_RBUTTONUP, center(3));
  EXPECT_EQ(selected(lv), (std::vector<int>{3}));
  EXPECT_EQ(last(NM_RCLICK)->item, 3);
  // A single-selection list keeps one.
  HWND single = makeReport(4, LVS_REPORT | LVS_SINGLESEL);
  press(single, WM_LBUTTONDOWN, WM_LBUTTONUP, itemRect(single, 1, LVIR_LABEL).center());
  // Ctrl would add to the selection in an ordinary list; here item 3 must replace item 1.
  press(single, WM_LBUTTONDOWN, WM_LBUTTONUP, itemRect(single, 3, LVIR_LABEL).center(), MK_CONTROL);
  EXPECT_EQ(selected(single), (std::vector<int>{3}));
}

TEST_F(UiListView, DraggingASelectedItemStartsADrag) {
  HWND lv = makeReport(4);
  QPoint at = itemRect(lv, 1, LVIR_LABEL).center();
  win32::PostInputMessage(lv, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x(), at.y()));
  // Ten pixels each way is past the usual drag threshold of a few pixels. The release is held back
  // until after the checks, so that the drag is judged while the button is still down.
  win32::PostInputMessage(lv, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(at.x() + 10, at.y() + 10));
  pump();
  ASSERT_NE(last(LVN_BEGINDRAG), nullptr);
  EXPECT_EQ(last(LVN_BEGINDRAG)->item, 1);
  EXPECT_NE(GetCapture(), lv) << "the owner takes the mouse for its drag";
  win32::PostInputMessage(lv, WM_LBUTTONUP, 0, MAKELPARAM(at.x() + 10, at.y() + 10));
  pump();
  // The release that ends a drag is not a click; otherwise every drop would also report one.
  EXPECT_EQ(count(NM_CLICK), 0);
}

TEST_F(UiListView, HitTestsMatchItemRects) {
  HWND lv = makeReport(6, LVS_REPORT);
  for (int i = 0; i < 6; ++i) {
    QRect label = itemRect(lv, i, LVIR_LABEL);
    QRect bounds = itemRect(lv, i, LVIR_BOUNDS);
    ASSERT_TRUE(bounds.contains(label)) << i;
    LVHITTESTINFO hit{};
    hit.pt = POINT{label.center().x(), label.center().y()};
    EXPECT_EQ(SendMessageW(lv, LVM_HITTEST, 0, LPARAM(&hit)), i);
    EXPECT_EQ(hit.flags, UINT(LVHT_ONITEMLABEL));
    // Sub-items: the third column's cell.
    RECT sr{LVIR_BOUNDS, 2, 0, 0};
    // The request travels in the rectangle itself: `left` holds the LVIR_ code and `top` the
    // sub-item, and both are overwritten by the answer.
    ASSERT_TRUE(SendMessageW(lv, LVM_GETSUBITEMRECT, i, LPARAM(&sr)));
    LVHITTESTINFO sub{};
    sub.pt = POINT{(sr.left + sr.right) / 2, (sr.top + sr.bottom) / 2};
    EXPECT_EQ(SendMessageW(lv, LVM_SUBITEMHITTEST, 0, LPARAM(&sub)), i);
    EXPECT_EQ(sub.iSubItem, 2);
    // Without full-row select, LVM_HITTEST finds nothing beside the first column.
    EXPECT_EQ(SendMessageW(lv, LVM_HITTEST, 0, LPARAM(&sub)), -1);
  }
  QRect lastRow = itemRect(lv, 5, LVIR_BOUNDS);
  LVHITTESTINFO below{};
  // bottom() is the last pixel row that belongs to the item, so adding 3 lands safely below it
  // while x 5 stays inside the first column.
  below.pt = POINT{5, lastRow.bottom() + 3};
  EXPECT_EQ(SendMessageW(lv, LVM_HITTEST, 0, LPARAM(&below)), -1);
  EXPECT_EQ(below.flags, UINT(LVHT_NOWHERE));
  // With full-row select, the whole row hits.
  SendMessageW(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  LVHITTESTINFO beside{};
  // The columns are 80 pixels wide, so x 200 falls in the third one, which spans 160 to 240 and
  // missed in the loop above.
  beside.pt = POINT{200, itemRect(lv, 2, LVIR_BOUNDS).center().y()};
  EXPECT_EQ(SendMessageW(lv, LVM_HITTEST, 0, LPARAM(&beside)), 2);
  RECT client{};
  GetClientRect(lv, &client);
  beside.pt.x = client.right - 2;  // right of the last column
  EXPECT_EQ(SendMessageW(lv, LVM_HITTEST, 0, LPARAM(&beside)), 2);
  // Hot tracking follows the mouse and tells the parent.
  SendMessageW(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_TRACKSELECT, LVS_EX_TRACKSELECT);
  // Setting styles and the earlier clicks may have left records, and the check below wants exactly
  // one hot-track notice.
  g_heard.clear();
  QPoint over = itemRect(lv, 4, LVIR_LABEL).center();
  win32::PostInputMessage(lv, WM_MOUSEMOVE, 0, MAKELPARAM(over.x(), over.y()));
  pump();
  EXPECT_EQ(SendMessageW(lv, LVM_GETHOTITEM, 0, 0), 4);
  EXPECT_EQ(count(LVN_HOTTRACK), 1);
}

TEST_F(UiListView, SortingReordersItems) {
  HWND lv = makeReport(5);
  // By item data, descending.
  auto byParam = [](LPARAM a, LPARAM b, LPARAM dir) -> int { return int(dir * (a < b ? -1 : a > b ? 1 : 0)); };
  // wParam is handed to the comparison as its third argument. With -1 the result is reversed: for
  // 1000 and 1004 the inner value is -1, times -1 gives 1, so 1004 goes first.
  ASSERT_TRUE(SendMessageW(lv, LVM_SORTITEMS, WPARAM(-1), LPARAM(static_cast<PFNLVCOMPARE>(byParam))));
  EXPECT_EQ(text(lv, 0, 0), "row 4");
  EXPECT_EQ(text(lv, 4, 0), "row 0");
  EXPECT_EQ(text(lv, 4, 1), "a 0") << "sub-items move with their item";
  // By index: the comparison reads the list itself.
  static HWND s_list;
  // A lambda must have no captures to become a plain function pointer, so the list handle is
  // passed through a static variable.
  s_list = lv;
  auto byText = [](LPARAM a, LPARAM b, LPARAM) -> int {
    std::string ta = text(s_list, int(a), 0), tb = text(s_list, int(b), 0);
    return ta.compare(tb);
  };
  // This form hands the comparison item indices instead of item data. The callback sends messages
  // back to the list, so the indices have to go on naming the same items until the sort is over.
  ASSERT_TRUE(SendMessageW(lv, LVM_SORTITEMSEX, 0, LPARAM(static_cast<PFNLVCOMPARE>(byText))));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(text(lv, i, 0), "row " + std::to_string(i));
  // A sorted list puts new items in place.
  HWND sorted = makeList(LVS_REPORT | LVS_SORTASCENDING);
  for (const char* t : {"pear", "apple", "Fig"}) {
    LVITEMA it{};
    it.mask = LVIF_TEXT;
    // The index is far beyond the end on purpose: in a sorted list the text decides the place.
    it.iItem = 99;
    it.pszText = const_cast<char*>(t);
    SendMessageA(sorted, LVM_INSERTITEMA, 0, LPARAM(&it));
  }
  // The order ignores case. By character codes "Fig" would come first, since 'F' is 70 and 'a' is
  // 97.
  EXPECT_EQ(text(sorted, 0, 0), "apple");
  EXPECT_EQ(text(sorted, 1, 0), "Fig");
  EXPECT_EQ(text(sorted, 2, 0), "pear");
}

TEST_F(UiListView, OwnerDataAsksOnlyForVisibleRows) {
  HWND lv = makeList(LVS_REPORT | LVS_OWNERDATA, 300, 120);
  LVCOLUMNW col{};
  col.mask = LVCF_WIDTH;
  col.cx = 120;
  SendMessageW(lv, LVM_INSERTCOLUMNW, 0, LPARAM(&col));
  std::vector<int> asked;
  int hintFrom = -1, hintTo = -1;
  // Plays the program that owns the data. It notes each row asked for, supplies the text "v" plus
  // the index, records the range announced by the cache hint, and answers searches. It captures by
  // reference, so the vectors above must outlive each paint of the list.
  g_onNotify = [&](NMHDR* hdr) -> LRESULT {
    if (hdr->code == LVN_GETDISPINFOW) {
      auto* di = reinterpret_cast<NMLVDISPINFOW*>(hdr);
      asked.push_back(di->item.iItem);
      if (di->item.mask & LVIF_TEXT) {
        std::u16string t = u"v" + QString::number(di->item.iItem).toStdU16String();
        // The control supplies the buffer. Even "v9999" needs only six characters with its
        // terminator.
        std::copy(t.begin(), t.end(), di->item.pszText);
        di->item.pszText[t.size()] = 0;
      }
    } else if (hdr->code == LVN_GETDISPINFOA) {
      ADD_FAILURE() << "a Unicode parent gets Unicode records";
    } else if (hdr->code == LVN_ODCACHEHINT) {
      auto* h = reinterpret_cast<NMLVCACHEHINT*>(hdr);
      hintFrom = h->iFrom;
      hintTo = h->iTo;
    } else if (hdr->code == LVN_ODFINDITEMW) {
      auto* f = reinterpret_cast<NMLVFINDITEMW*>(hdr);
      // The search result is an index, with -1 for not found. Returning the usual 0 here would
      // mean a match at row 0.
      return std::u16string(f->lvfi.psz) == u"v77" ? 77 : -1;
    }
    return 0;
  };
  SendMessageW(lv, LVM_SETITEMCOUNT, 10000, 0);
  EXPECT_EQ(SendMessageW(lv, LVM_GETITEMCOUNT, 0, 0), 10000);
  EXPECT_TRUE(GetWindowLongPtrW(lv, GWL_STYLE) & WS_VSCROLL) << "a long list shows its vertical bar";
  EXPECT_FALSE(GetWindowLongPtrW(lv, GWL_STYLE) & WS_HSCROLL) << "the columns fit";
  // A click on the bar's lower arrow scrolls a row.
  RECT lc{};
  GetClientRect(lv, &lc);
  // The bar is drawn inside the list's client area, so an ordinary click close to the bottom right
  // corner lands on its lower arrow.
  press(lv, WM_LBUTTONDOWN, WM_LBUTTONUP, QPoint(lc.right - 8, lc.bottom - 6));
  EXPECT_EQ(SendMessageW(lv, LVM_GETTOPINDEX, 0, 0), 1);
  SendMessageW(lv, WM_VSCROLL, SB_TOP, 0);
  EXPECT_TRUE(selected(lv).empty()) << "the click was the bar's";
  // The steps before this may have fetched rows; the checks below concern only what the next paint
  // asks for.
  asked.clear();
  int perPage = int(SendMessageW(lv, LVM_GETCOUNTPERPAGE, 0, 0));
  // Both bounds guard the arithmetic that follows: the range test further down needs several whole
  // rows, and a page of ten or more would mean the height is wrong.
  ASSERT_GT(perPage, 2);
  ASSERT_LT(perPage, 10);
  shot(lv);
  ASSERT_FALSE(asked.empty());
  // The page counts whole rows, 0 to perPage - 1. Index perPage is allowed as well, because it is
  // the row cut off at the bottom edge.
  for (int i : asked) EXPECT_LE(i, perPage) << "only the rows shown are asked for";
  EXPECT_EQ(hintFrom, 0);
  EXPECT_EQ(hintTo, perPage);
  // Scrolled far down, only those rows.
  asked.clear();
  ASSERT_TRUE(SendMessageW(lv, LVM_ENSUREVISIBLE, 5000, FALSE));
  int top = int(SendMessageW(lv, LVM_GETTOPINDEX, 0, 0));
  // Scrolling stops as soon as row 5000 is the last whole one. With five rows to a page, top is
  // 5000 - 5 + 1 = 4996.
  EXPECT_EQ(top, 5000 - perPage + 1);
  shot(lv);
  ASSERT_FALSE(asked.empty());
  for (int i : asked) {
    EXPECT_GE(i, top);
    EXPECT_LE(i, top + perPage);
  }
  // A direct question about a row that is not on screen is passed on to the parent too; the limit
  // to visible rows holds for painting.
  EXPECT_EQ(text(lv, 1234, 0), "v1234");
  // The control keeps the selection of a virtual list; a range comes as one notice.
  g_heard.clear();
  LVITEMW st{};
  st.stateMask = st.state = LVIS_SELECTED | LVIS_FOCUSED;
  // Row 4997 gets the focus and becomes the start of the range that the Shift click closes at
  // 4999. Both are on screen, since 5000 is the last whole row.
  SendMessageW(lv, LVM_SETITEMSTATE, 4997, LPARAM(&st));
  press(lv, WM_LBUTTONDOWN, WM_LBUTTONUP, itemRect(lv, 4999, LVIR_LABEL).center(), MK_SHIFT);
  EXPECT_EQ(selected(lv), (std::vector<int>{4997, 4998, 4999}));
  EXPECT_EQ(count(LVN_ODSTATECHANGED), 1);
  // Finding in a virtual list asks the parent.
  LVFINDINFOW fi{LVFI_STRING, u"v77", 0, {}, 0};
  EXPECT_EQ(SendMessageW(lv, LVM_FINDITEMW, WPARAM(-1), LPARAM(&fi)), 77);
  // The wheel scrolls three rows a notch.
  SendMessageW(lv, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  // A positive wheel delta turns away from the user and scrolls up. From here the position is
  // followed step by step: top - 3, one line down gives top - 2, and two rows up give top - 4.
  EXPECT_EQ(SendMessageW(lv, LVM_GETTOPINDEX, 0, 0), top - 3);
  SendMessageW(lv, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(SendMessageW(lv, LVM_GETTOPINDEX, 0, 0), top - 2);
  // In report view the vertical distance is given in pixels, so two rows are two row heights.
  SendMessageW(lv, LVM_SCROLL, 0, -2 * itemRect(lv, 0, LVIR_BOUNDS).height());
  EXPECT_EQ(SendMessageW(lv, LVM_GETTOPINDEX, 0, 0), top - 4);
}

// Cell texts drawn from words shaped once look exactly as the painter draws them whole.
TEST_F(UiListView, CellTextFromShapedWordsMatchesThePaintersPixels) {
  // Chosen for places where drawing word by word could differ from drawing whole: double, leading
  // and trailing spaces, pairs that kern, letters that may join, accents, a text too long for its
  // column, and an empty one.
  const char16_t* texts[] = {u"row 1234 cell 5",
                             u"clip_01.mp4",
                             u"hello, world!  two  spaces",
                             u" leading and trailing ",
                             u"AVA To WAY: Tj fi ffl",
                             u"1:42:10 (Title 2)",
                             u"naïve café",
                             u"A long line that surely does not fit in its column at all",
                             u"42%",
                             u""};
  const int kCols = 4, kRows = 12;
  HWND lv = makeList(LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS, 400, 260);
  const int formats[kCols] = {LVCFMT_LEFT, LVCFMT_LEFT, LVCFMT_RIGHT, LVCFMT_CENTER};
  for (int c = 0; c < kCols; ++c) {
    LVCOLUMNW col{};
    col.mask = LVCF_WIDTH | LVCF_FMT;
    col.fmt = formats[c];
    // Column 1 is wider, so the same kinds of text are seen both cut short and in full. The widths
    // add up to 430, more than the 400 of the list.
    col.cx = c == 1 ? 160 : 90;
    SendMessageW(lv, LVM_INSERTCOLUMNW, c, LPARAM(&col));
  }
  g_onNotify = [&](NMHDR* hdr) -> LRESULT {
    if (hdr->code != LVN_GETDISPINFOW) return 0;
    auto* di = reinterpret_cast<NMLVDISPINFOW*>(hdr);
    if (di->item.mask & LVIF_TEXT) {
      // Texts are dealt out by cell number. Row 3, column 2 is cell 3 * 4 + 2 = 14, and 14 % 10
      // picks text 4. Each text therefore turns up in two of the columns, under two different
      // formats.
      std::u16string t = texts[size_t(di->item.iItem * kCols + di->item.iSubItem) % std::size(texts)];
      // Cuts the text to leave one place for the terminator written below.
      t.resize(std::min<size_t>(t.size(), size_t(di->item.cchTextMax - 1)));
      std::copy(t.begin(), t.end(), di->item.pszText);
      di->item.pszText[t.size()] = 0;
    }
    return 0;
  };
  // A mask of 0 applies the whole value, so these two styles replace whatever was set before.
  SendMessageW(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  SendMessageW(lv, LVM_SETITEMCOUNT, kRows, 0);
  LVITEMW st{};
  st.stateMask = st.state = LVIS_SELECTED;
  // One selected row adds the highlight colours to the comparison. The list doesn't have the
  // focus, so LVS_SHOWSELALWAYS is what keeps the highlight visible.
  SendMessageW(lv, LVM_SETITEMSTATE, 2, LPARAM(&st));
  // Paints the entire list with the switch set to "0" (texts drawn whole) or "1" (from shaped
  // words) and returns the picture. The variable has to be set before the paint that shot()
  // forces, and it is removed afterwards so that other tests don't inherit it.
  auto page = [&](const char* shaped) {
    setenv("ZR_UI_SHAPED_WORDS", shaped, 1);
    InvalidateRect(lv, nullptr, TRUE);
    // copy() makes a picture of its own, so a later paint cannot change the one being compared
    // against.
    QImage got = shot(lv).copy();
    unsetenv("ZR_UI_SHAPED_WORDS");
    return got;
  };
  HFONT bold = CreateFontW(-15, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0,
                           u"DejaVu Serif");
  // The null font stands for the control's default. For each font the first "1" paint meets words
  // it has not shaped in that font, and the second finds them already stored; both must equal the
  // whole-text picture bit for bit.
  for (HFONT font : {HFONT(nullptr), bold}) {
    SendMessageW(lv, WM_SETFONT, WPARAM(font), TRUE);
    const QImage whole = page("0");
    ASSERT_FALSE(whole.isNull());
    EXPECT_TRUE(page("1") == whole) << "words shaped afresh";
    EXPECT_TRUE(page("1") == whole) << "words from the store";
  }
  // The control only borrows the font, so it must let go of it before the font is deleted.
  SendMessageW(lv, WM_SETFONT, 0, FALSE);
  DeleteObject(bold);
}

TEST_F(UiListView, CustomDrawStagesAndAnswersShowInPixels) {
  HWND lv = makeReport(4, LVS_REPORT);
  std::vector<DWORD> stages;
  g_onNotify = [&](NMHDR* hdr) -> LRESULT {
    // Custom draw comes from other controls as well, such as a header; their stages must not mix
    // with those of the list.
    if (hdr->code != NM_CUSTOMDRAW || hdr->hwndFrom != lv) return 0;
    auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(hdr);
    stages.push_back(cd->nmcd.dwDrawStage);
    switch (cd->nmcd.dwDrawStage) {
      // Each stage has to be asked for: without these flags the list would send no item stages and
      // no final CDDS_POSTPAINT.
      case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
      case CDDS_ITEMPREPAINT:
        if (cd->nmcd.dwItemSpec == 1) {
          cd->clrTextBk = RGB(255, 0, 0);  // the whole row red
          // Asks for a stage per cell, which only this row gets. The colour set above carries over
          // to cells that don't set their own.
          return CDRF_NOTIFYSUBITEMDRAW;
        }
        // Row 2 is left undrawn, so the pixel checks have a row of plain background to compare
        // with.
        if (cd->nmcd.dwItemSpec == 2) return CDRF_SKIPDEFAULT;
        // Rows 0 and 3 are drawn normally, followed by one more stage in which the green square is
        // painted over the result.
        return CDRF_NOTIFYPOSTPAINT;
      case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
        if (cd->iSubItem == 2) cd->clrTextBk = RGB(0, 0, 255);  // but its last cell blue
        return CDRF_DODEFAULT;
      case CDDS_ITEMPOSTPAINT: {
        // Drawing through the DC shows: a green square at the row's left.
        HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
        RECT r{cd->nmcd.rc.left, cd->nmcd.rc.top, cd->nmcd.rc.left + 4, cd->nmcd.rc.top + 4};
        FillRect(cd->nmcd.hdc, &r, green);
        DeleteObject(green);
        return CDRF_DODEFAULT;
      }
      default: return CDRF_DODEFAULT;
    }
  };
  QImage img = shot(lv);
  ASSERT_FALSE(img.isNull());
  auto has = [&](DWORD stage) { return std::find(stages.begin(), stages.end(), stage) != stages.end(); };
  EXPECT_TRUE(has(CDDS_PREPAINT));
  EXPECT_TRUE(has(CDDS_ITEMPREPAINT));
  EXPECT_TRUE(has(CDDS_ITEMPREPAINT | CDDS_SUBITEM));
  EXPECT_TRUE(has(CDDS_ITEMPOSTPAINT));
  EXPECT_TRUE(has(CDDS_POSTPAINT));
  auto at = [&](int item, int sub) {
    RECT r{LVIR_BOUNDS, sub, 0, 0};
    SendMessageW(lv, LVM_GETSUBITEMRECT, item, LPARAM(&r));
    return QPoint(r.right - 3, r.bottom - 2);  // a corner the text does not reach
  };
  // The mask drops the alpha byte. Image pixels keep red in the high byte, whereas RGB() keeps it
  // in the low one, so RGB(255, 0, 0) in the handler is 0xFF0000 here.
  EXPECT_EQ(img.pixel(at(1, 1)) & 0xFFFFFF, 0xFF0000u) << "item colour on a sub-item";
  EXPECT_EQ(img.pixel(at(1, 2)) & 0xFFFFFF, 0x0000FFu) << "sub-item colour";
  QRect row0 = itemRect(lv, 0, LVIR_BOUNDS);
  EXPECT_EQ(img.pixel(row0.topLeft() + QPoint(1, 1)) & 0xFFFFFF, 0x00FF00u) << "post-paint drawing";
  // The skipped row has no text: only the background colour.
  QRect row2 = itemRect(lv, 2, LVIR_BOUNDS);
  // The background colour is sampled near the right end of the skipped row; the loop below demands
  // it for the row's first 60 columns, and the check on row 3 uses it as the value that ink must
  // differ from.
  QRgb bk = img.pixel(row2.right() - 1, row2.top() + 1);
  for (int x = row2.left(); x < row2.left() + 60; ++x)
    for (int y = row2.top(); y <= row2.bottom(); ++y) ASSERT_EQ(img.pixel(x, y), bk) << x << "," << y;
  // Row 3 drew its text: some pixel differs from the background.
  QRect row3 = itemRect(lv, 3, LVIR_LABEL);
  bool inked = false;
  for (int x = row3.left(); x < row3.left() + 40 && !inked; ++x)
    for (int y = row3.top(); y <= row3.bottom() && !inked; ++y) inked = img.pixel(x, y) != bk;
  EXPECT_TRUE(inked);
}

TEST_F(UiListView, CheckBoxesToggleUnlessRefused) {
  HWND lv = makeReport(3, LVS_REPORT);
  SendMessageW(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
  EXPECT_EQ(ListView_GetCheckState(lv, 0), 0u);
  ListView_SetCheckState(lv, 1, TRUE);
  // The check state is the state image index minus one: image 1 is the empty box and gives 0,
  // image 2 is the ticked box and gives 1.
  EXPECT_EQ(ListView_GetCheckState(lv, 1), 1u);
  // A click on the box toggles it.
  QRect icon = itemRect(lv, 0, LVIR_ICON);
  QRect bounds = itemRect(lv, 0, LVIR_BOUNDS);
  // The state image sits directly left of the icon's rectangle, so eight pixels to the left is
  // inside the box.
  QPoint box(icon.left() - 8, bounds.center().y());
  LVHITTESTINFO hit{};
  hit.pt = POINT{box.x(), box.y()};
  EXPECT_EQ(SendMessageW(lv, LVM_HITTEST, 0, LPARAM(&hit)), 0);
  EXPECT_EQ(hit.flags, UINT(LVHT_ONITEMSTATEICON));
  press(lv, WM_LBUTTONDOWN, WM_LBUTTONUP, box);
  EXPECT_EQ(ListView_GetCheckState(lv, 0), 1u);
  // The space bar toggles the focused item.
  ListView_SetItemState(lv, 2, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
  key(lv, VK_SPACE);
  EXPECT_EQ(ListView_GetCheckState(lv, 2), 1u);
  // A parent that refuses state-image changes keeps the mark.
  g_onNotify = [&](NMHDR* hdr) -> LRESULT {
    if (hdr->code != LVN_ITEMCHANGING) return 0;
    auto* nm = reinterpret_cast<NMLISTVIEW*>(hdr);
    // The XOR leaves the bits that change. Going from image 2 to image 1 changes 0x2000 to 0x1000,
    // and the difference 0x3000 lies in the state-image mask, so TRUE refuses it. Other items and
    // other state bits pass.
    return nm->iItem == 1 && ((nm->uNewState ^ nm->uOldState) & LVIS_STATEIMAGEMASK) ? TRUE : FALSE;
  };
  ListView_SetCheckState(lv, 1, FALSE);
  EXPECT_EQ(ListView_GetCheckState(lv, 1), 1u);
  ListView_SetCheckState(lv, 0, FALSE);
  EXPECT_EQ(ListView_GetCheckState(lv, 0), 0u);
}

// A 24-bit DIB section strip of n images of w x h, each filled by colourOf(image, x, y).
HBITMAP makeStrip(int n, int w, int h, std::function<COLORREF(int, int, int)> colourOf) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = n * w;
  // A negative height stores the rows from the top down, so y 0 is the first row in memory and
  // needs no flipping.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  // The pixel memory belongs to the bitmap and goes when the caller deletes it.
  HBITMAP bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bm) return nullptr;
  // DIB rows are padded to a multiple of four bytes. A row of 5 pixels takes 15 bytes, and (15 +
  // 3) & ~3 makes that 16.
  int stride = ((n * w * 3) + 3) & ~3;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < n * w; ++x) {
      // Splits the strip's column into image and column within it: with images 8 wide, x 10 is
      // image 1, column 2.
      COLORREF c = colourOf(x / w, x % w, y);
      BYTE* p = static_cast<BYTE*>(bits) + y * stride + x * 3;
      // A 24-bit DIB stores blue first, then green, then red.
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
    }
  return bm;
}

TEST_F(UiListView, ImageListsKeepMasksAndDrawThroughDcs) {
  // Three 8x8 images: red, green, blue squares on a magenta mask colour border.
  const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
  HBITMAP strip = makeStrip(3, 8, 8, [&](int i, int x, int y) {
    return x < 2 || y < 2 ? RGB(255, 0, 255) : colours[i];
  });
  ASSERT_NE(strip, nullptr);
  HIMAGELIST il = ImageList_Create(8, 8, ILC_COLOR24 | ILC_MASK, 3, 0);
  ASSERT_NE(il, nullptr);
  // Adding returns the index of the first new image. The strip is 24 pixels wide, so one call
  // yields three images.
  EXPECT_EQ(ImageList_AddMasked(il, strip, RGB(255, 0, 255)), 0);
  EXPECT_EQ(ImageList_GetImageCount(il), 3);
  int cx = 0, cy = 0;
  ASSERT_TRUE(ImageList_GetIconSize(il, &cx, &cy));
  EXPECT_EQ(cx, 8);
  EXPECT_EQ(cy, 8);
  // Drawn on white: masked pixels keep the white, the rest is the image.
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateCompatibleBitmap(mem, 30, 10);
  // The bitmap the DC started with is kept and put back at the end, because a bitmap must not be
  // deleted while it is selected.
  HGDIOBJ old = SelectObject(mem, target);
  RECT all{0, 0, 30, 10};
  FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(ImageList_Draw(il, i, mem, i * 10, 0, ILD_TRANSPARENT));
  for (int i = 0; i < 3; ++i) {
    // Images are drawn 10 pixels apart. Their pixel (1, 1) lies in the two-pixel border that the
    // mask colour made transparent, and (5, 5) lies in the coloured square.
    EXPECT_EQ(GetPixel(mem, i * 10 + 1, 1), RGB(255, 255, 255)) << i;
    EXPECT_EQ(GetPixel(mem, i * 10 + 5, 5), colours[i]) << i;
  }
  // ILD_NORMAL with a background colour fills the masked pixels.
  ImageList_SetBkColor(il, RGB(10, 20, 30));
  ASSERT_TRUE(ImageList_Draw(il, 0, mem, 0, 0, ILD_NORMAL));
  EXPECT_EQ(GetPixel(mem, 1, 1), RGB(10, 20, 30));
  // An image taken out as an icon, and put back from it, draws the same.
  HICON icon = ImageList_GetIcon(il, 0, ILD_NORMAL);
  ASSERT_NE(icon, nullptr);
  FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ASSERT_TRUE(DrawIconEx(mem, 20, 0, icon, 8, 8, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(GetPixel(mem, 21, 1), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(mem, 25, 5), colours[0]);
  // Index -1 appends, and the new image gets index 3. An index that is neither -1 nor an existing
  // image is refused with -1, as the next line checks.
  EXPECT_EQ(ImageList_ReplaceIcon(il, -1, icon), 3);
  EXPECT_EQ(ImageList_ReplaceIcon(il, 7, icon), -1);
  FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ASSERT_TRUE(ImageList_Draw(il, 3, mem, 20, 0, ILD_TRANSPARENT));
  EXPECT_EQ(GetPixel(mem, 21, 1), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(mem, 25, 5), colours[0]);
  EXPECT_TRUE(ImageList_Remove(il, 3));
  EXPECT_TRUE(DestroyIcon(icon));
  // Remove and replace.
  EXPECT_TRUE(ImageList_Remove(il, 1));
  EXPECT_EQ(ImageList_GetImageCount(il), 2);
  // Removing image 1, the green one, moved blue down from index 2 to 1.
  ASSERT_TRUE(ImageList_Draw(il, 1, mem, 10, 0, ILD_TRANSPARENT));
  EXPECT_EQ(GetPixel(mem, 15, 5), colours[2]);
  EXPECT_FALSE(ImageList_Draw(il, 5, mem, 0, 0, ILD_NORMAL));
  HIMAGELIST copy = ImageList_Duplicate(il);
  EXPECT_EQ(ImageList_GetImageCount(copy), 2);
  // Index -1 removes all images. The duplicate keeps its two, which shows that it shares nothing
  // with the source.
  EXPECT_TRUE(ImageList_Remove(il, -1));
  EXPECT_EQ(ImageList_GetImageCount(il), 0);
  EXPECT_EQ(ImageList_GetImageCount(copy), 2);
  SelectObject(mem, old);
  DeleteObject(target);
  DeleteDC(mem);
  DeleteObject(strip);
  EXPECT_TRUE(ImageList_Destroy(il));
  EXPECT_TRUE(ImageList_Destroy(copy));
  // The handle is no longer valid after the first call, and a second destroy reports that by
  // returning FALSE. The image-list ownership checks elsewhere rely on this.
  EXPECT_FALSE(ImageList_Destroy(il));
  // 32-bit images keep their alpha.
  BITMAPINFO bi{};
  // A strip of two pixels in one top-down row, 32 bits each.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, -1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP argb = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(argb, nullptr);
  // The bytes run blue, green, red, alpha. Both pixels are red and differ only in alpha, 255
  // against 0, so any difference in the drawing comes from alpha alone.
  const BYTE px[8] = {0, 0, 255, 255, 0, 0, 255, 0};  // opaque red, transparent red
  std::memcpy(bits, px, 8);
  HIMAGELIST il32 = ImageList_Create(1, 1, ILC_COLOR32, 2, 0);
  EXPECT_EQ(ImageList_Add(il32, argb, nullptr), 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP t2 = CreateCompatibleBitmap(dc, 2, 1);
  HGDIOBJ o2 = SelectObject(dc, t2);
  RECT r2{0, 0, 2, 1};
  FillRect(dc, &r2, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ImageList_Draw(il32, 0, dc, 0, 0, ILD_NORMAL);
  ImageList_Draw(il32, 1, dc, 1, 0, ILD_NORMAL);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 255, 255));
  SelectObject(dc, o2);
  DeleteObject(t2);
  DeleteDC(dc);
  DeleteObject(argb);
  ImageList_Destroy(il32);
}

TEST_F(UiListView, SmallIconsAndStateImagesTakeTheirPlaces) {
  HWND lv = makeReport(2, LVS_REPORT);
  // Measured before there is an image list, to show later how far the icon pushes the label.
  QRect plain = itemRect(lv, 0, LVIR_LABEL);
  HBITMAP strip = makeStrip(2, 16, 16, [](int i, int, int) { return i ? RGB(0, 0, 200) : RGB(200, 0, 0); });
  HIMAGELIST small = ImageList_Create(16, 16, ILC_COLOR24, 2, 0);
  ImageList_Add(small, strip, nullptr);
  ListView_SetImageList(lv, small, LVSIL_SMALL);
  LVITEMA it{};
  it.mask = LVIF_IMAGE;
  it.iItem = 1;
  it.iImage = 1;
  ASSERT_TRUE(SendMessageA(lv, LVM_SETITEMA, 0, LPARAM(&it)));
  QRect icon = itemRect(lv, 1, LVIR_ICON);
  EXPECT_EQ(icon.width(), 16);
  // The label moves right by exactly the icon's width. Comparing row 1 with row 0 is fine, since
  // the left edge doesn't depend on the row.
  EXPECT_EQ(itemRect(lv, 1, LVIR_LABEL).left(), plain.left() + 16);
  QImage img = shot(lv);
  // RGB(0, 0, 200) is 0x0000C8 as an image pixel, so image 1 was drawn and not image 0.
  EXPECT_EQ(img.pixel(icon.center()) & 0xFFFFFF, 0x0000C8u);
  DeleteObject(strip);
  // The list destroys the lists it was given unless they are shared.
  DestroyWindow(lv);
  // FALSE means that the handle is already dead, so the list view did destroy it. The TRUE for the
  // shared list further down shows the opposite.
  EXPECT_FALSE(ImageList_Destroy(small));
  HWND shared = makeList(LVS_REPORT | LVS_SHAREIMAGELISTS);
  HIMAGELIST kept = ImageList_Create(16, 16, ILC_COLOR24, 1, 0);
  ListView_SetImageList(shared, kept, LVSIL_SMALL);
  DestroyWindow(shared);
  EXPECT_TRUE(ImageList_Destroy(kept));
}

TEST_F(UiListView, IconViewsLayItemsOutInCells) {
  HWND lv = makeReport(6, LVS_REPORT);
  HWND header = ListView_GetHeader(lv);
  EXPECT_TRUE(IsWindowVisible(header));
  // Switching the view through the style hides the header and lays items out in a grid.
  SetWindowLongPtrW(lv, GWL_STYLE, (GetWindowLongPtrW(lv, GWL_STYLE) & ~LVS_TYPEMASK) | LVS_ICON);
  EXPECT_EQ(SendMessageW(lv, LVM_GETVIEW, 0, 0), LV_VIEW_ICON);
  EXPECT_FALSE(IsWindowVisible(header));
  QRect a = itemRect(lv, 0, LVIR_BOUNDS), b = itemRect(lv, 1, LVIR_BOUNDS);
  EXPECT_EQ(a.top(), b.top()) << "icons go across first";
  EXPECT_GT(b.left(), a.left());
  // The low word is the horizontal distance from one cell to the next; the high word would be the
  // vertical one.
  int spacing = LOWORD(SendMessageW(lv, LVM_GETITEMSPACING, 0, 0));
  EXPECT_EQ(b.left() - a.left(), spacing);
  for (int i = 0; i < 6; ++i) {
    QRect label = itemRect(lv, i, LVIR_LABEL);
    LVHITTESTINFO hit{};
    hit.pt = POINT{label.center().x(), label.center().y()};
    EXPECT_EQ(SendMessageW(lv, LVM_HITTEST, 0, LPARAM(&hit)), i);
    EXPECT_EQ(hit.flags, UINT(LVHT_ONITEMLABEL));
  }
  // A list goes down first.
  SendMessageW(lv, LVM_SETVIEW, LV_VIEW_LIST, 0);
  a = itemRect(lv, 0, LVIR_BOUNDS);
  b = itemRect(lv, 1, LVIR_BOUNDS);
  EXPECT_EQ(a.left(), b.left());
  // bottom() is inclusive, so the next item starts one pixel further: rows in this view touch
  // without a gap.
  EXPECT_EQ(b.top(), a.bottom() + 1);
  EXPECT_EQ(SendMessageW(lv, LVM_GETNEXTITEM, 0, LVNI_BELOW), 1);
  QImage img = shot(lv);
  EXPECT_FALSE(img.isNull());
  SendMessageW(lv, LVM_SETVIEW, LV_VIEW_DETAILS, 0);
  EXPECT_TRUE(IsWindowVisible(header));
}

TEST_F(UiListView, InfoTipsAskTheParentForTheCellUnderTheMouse) {
  HWND lv = makeReport(4, LVS_REPORT);
  SendMessageW(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_INFOTIP, LVS_EX_INFOTIP);
  HWND tips = reinterpret_cast<HWND>(SendMessageW(lv, LVM_GETTOOLTIPS, 0, 0));
  ASSERT_TRUE(IsWindow(tips));
  int asked = -1, askedSub = -1;
  g_onNotify = [&](NMHDR* hdr) -> LRESULT {
    if (hdr->code != LVN_GETINFOTIPW) return 0;
    auto* nm = reinterpret_cast<NMLVGETINFOTIPW*>(hdr);
    asked = nm->iItem;
    askedSub = nm->iSubItem;
    std::u16string t = u"tip of the row";
    // Writes the tip into the buffer that the list supplied, terminator included.
    std::copy(t.begin(), t.end(), nm->pszText);
    nm->pszText[t.size()] = 0;
    return 0;
  };
  RECT cell{LVIR_BOUNDS, 1, 0, 0};
  SendMessageW(lv, LVM_GETSUBITEMRECT, 2, LPARAM(&cell));
  // The list has to see the mouse first: the question sent below names no cell, so row 2 and
  // sub-item 1 can only come from this position.
  win32::PostInputMessage(lv, WM_MOUSEMOVE, 0, MAKELPARAM(cell.left + 5, cell.top + 3));
  pump();
  // Plays the tooltip asking for its text. Sending the question straight to the list avoids
  // waiting for the hover delay.
  NMTTDISPINFOW di{};
  di.hdr.hwndFrom = tips;
  di.hdr.code = TTN_GETDISPINFOW;
  SendMessageW(lv, WM_NOTIFY, 0, LPARAM(&di));
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(askedSub, 1);
  ASSERT_NE(di.lpszText, nullptr);
  EXPECT_EQ(std::u16string(di.lpszText), u"tip of the row");
}

TEST_F(UiListView, HeaderItemsMoveAndDrawThemselves) {
  HWND lv = makeReport(2);
  HWND header = ListView_GetHeader(lv);
  auto headerRect = [&](int i) {
    RECT r{};
    SendMessageW(header, HDM_GETITEMRECT, i, LPARAM(&r));
    return r;
  };
  // Drags a header item by its middle, away from the dividers, so that it can't turn into a
  // resize. The target 235 is near the right end of the third 80-pixel column, which places the
  // dragged item last.
  auto drag = [&](int from, int toX) {
    RECT r = headerRect(from);
    int y = (r.top + r.bottom) / 2;
    win32::PostInputMessage(header, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((r.left + r.right) / 2, y));
    win32::PostInputMessage(header, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(toX, y));
    win32::PostInputMessage(header, WM_LBUTTONUP, 0, MAKELPARAM(toX, y));
    pump();
  };
  // Without LVS_EX_HEADERDRAGDROP the order stays.
  drag(0, 235);
  int order[3] = {};
  ASSERT_TRUE(SendMessageW(lv, LVM_GETCOLUMNORDERARRAY, 3, LPARAM(order)));
  EXPECT_EQ(order[0], 0);
  SendMessageW(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_HEADERDRAGDROP, LVS_EX_HEADERDRAGDROP);
  g_heard.clear();
  drag(0, 235);
  EXPECT_EQ(count(HDN_BEGINDRAG), 1);
  EXPECT_EQ(count(HDN_ENDDRAG), 1);
  ASSERT_TRUE(SendMessageW(lv, LVM_GETCOLUMNORDERARRAY, 3, LPARAM(order)));
  // Entry p of the array is the column shown at place p, so {1, 2, 0} puts column 0 last.
  EXPECT_EQ(std::vector<int>(order, order + 3), (std::vector<int>{1, 2, 0}));
  // The first column's cells now come last.
  RECT c0{LVIR_LABEL, 0, 0, 0}, c2{LVIR_BOUNDS, 2, 0, 0};  // sub-item 0 with LVIR_BOUNDS is the whole row
  SendMessageW(lv, LVM_GETSUBITEMRECT, 0, LPARAM(&c0));
  SendMessageW(lv, LVM_GETSUBITEMRECT, 0, LPARAM(&c2));
  // Columns 1 and 2 now stand first, so the cells of column 0 start at 160 and those of column 2
  // at 80.
  EXPECT_GT(c0.left, c2.left);
  // An owner-drawn item: WM_DRAWITEM reaches the list's parent with the header's type.
  HDITEMW hd{};
  hd.mask = HDI_FORMAT;
  hd.fmt = HDF_OWNERDRAW;
  ASSERT_TRUE(SendMessageW(header, HDM_SETITEMW, 1, LPARAM(&hd)));
  g_heard.clear();
  // The owner-draw request is sent during painting, so the header has to be painted before the
  // records are examined.
  shot(header);
  ASSERT_NE(last(WM_DRAWITEM), nullptr);
  EXPECT_EQ(last(WM_DRAWITEM)->item, 1);
  EXPECT_EQ(last(WM_DRAWITEM)->subItem, ODT_HEADER);
  EXPECT_EQ(last(WM_DRAWITEM)->from, header);
}

// ---- tree view ----

HTREEITEM insertTree(HWND tv, HTREEITEM parent, const char* text, LPARAM data) {
  // Appends an item as the last child of `parent`. The returned handle is what later calls use to
  // name the item, and it is null if the insertion failed.
  TVINSERTSTRUCTA ins{};
  ins.hParent = parent;
  ins.hInsertAfter = TVI_LAST;
  ins.item.mask = TVIF_TEXT | TVIF_PARAM;
  ins.item.pszText = const_cast<char*>(text);
  ins.item.lParam = data;
  return reinterpret_cast<HTREEITEM>(SendMessageA(tv, TVM_INSERTITEMA, 0, LPARAM(&ins)));
}

TEST_F(UiListView, TreeKeepsItemsAndTheirChecks) {
  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_TREEVIEW_CLASSES};
  ASSERT_TRUE(InitCommonControlsEx(&icc));
  HWND tv = CreateWindowExW(0, WC_TREEVIEWW, nullptr,
                            WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_CHECKBOXES |
                                TVS_SHOWSELALWAYS,
                            0, 0, 250, 250, parent, reinterpret_cast<HMENU>(uintptr_t(9)), nullptr, nullptr);
  ASSERT_NE(tv, nullptr);
  HTREEITEM root = insertTree(tv, TVI_ROOT, "Disc", 1);
  HTREEITEM titles[2];
  for (int t = 0; t < 2; ++t) {
    titles[t] = insertTree(tv, root, t ? "Title 2" : "Title 1", 10 + t);
    // Chapter data encodes the title: 100 to 102 under the first, 200 to 202 under the second. The
    // same names appear under both, so the data tells them apart.
    for (int c = 0; c < 3; ++c) insertTree(tv, titles[t], ("Chapter " + std::to_string(c + 1)).c_str(), 100 * (t + 1) + c);
  }
  // One root, two titles and six chapters. Items under collapsed parents count as well.
  EXPECT_EQ(SendMessageW(tv, TVM_GETCOUNT, 0, 0), 9);
  EXPECT_EQ(TreeView_GetRoot(tv), root);
  EXPECT_EQ(TreeView_GetChild(tv, root), titles[0]);
  EXPECT_EQ(TreeView_GetNextSibling(tv, titles[0]), titles[1]);
  EXPECT_EQ(TreeView_GetNextSibling(tv, titles[1]), nullptr);
  EXPECT_EQ(TreeView_GetParent(tv, titles[1]), root);
  char buf[32] = {};
  TVITEMA it{};
  it.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
  it.hItem = TreeView_GetChild(tv, titles[1]);
  it.pszText = buf;
  it.cchTextMax = 32;
  ASSERT_TRUE(SendMessageA(tv, TVM_GETITEMA, 0, LPARAM(&it)));
  EXPECT_STREQ(buf, "Chapter 1");
  EXPECT_EQ(it.lParam, 200);
  EXPECT_EQ(TreeView_GetCheckState(tv, root), 0u) << "check boxes start cleared";
  // Collapsed: one row; expanded: the titles show.
  EXPECT_EQ(TreeView_GetNextItem(tv, root, TVGN_NEXTVISIBLE), nullptr);
  ASSERT_TRUE(TreeView_Expand(tv, root, TVE_EXPAND));
  EXPECT_EQ(TreeView_GetNextItem(tv, root, TVGN_NEXTVISIBLE), titles[0]);
  // Selecting notifies before and after.
  g_heard.clear();
  ASSERT_TRUE(TreeView_SelectItem(tv, titles[0]));
  EXPECT_EQ(TreeView_GetSelection(tv), titles[0]);
  EXPECT_EQ(count(TVN_SELCHANGINGW) + count(TVN_SELCHANGINGA), 1);
  EXPECT_EQ(count(TVN_SELCHANGEDW) + count(TVN_SELCHANGEDA), 1);
  // A click on a state icon: NM_CLICK, then the box is ticked.
  RECT rr{};
  ASSERT_TRUE(TreeView_GetItemRect(tv, titles[1], &rr, TRUE));
  TVHITTESTINFO hit{};
  // Works back from the text: 3 pixels of gap and a box 16 wide, then 8 forward to the middle of
  // the box, which is 11 pixels left of the text.
  hit.pt = POINT{rr.left - 3 - 16 + 8, (rr.top + rr.bottom) / 2};
  EXPECT_EQ(TreeView_HitTest(tv, &hit), titles[1]);
  EXPECT_EQ(hit.flags, UINT(TVHT_ONITEMSTATEICON));
  g_heard.clear();
  press(tv, WM_LBUTTONDOWN, WM_LBUTTONUP, QPoint(hit.pt.x, hit.pt.y));
  EXPECT_EQ(count(NM_CLICK), 1);
  EXPECT_EQ(TreeView_GetCheckState(tv, titles[1]), 1u);
  EXPECT_EQ(TreeView_GetSelection(tv), titles[0]) << "the box does not select";
  // Keys: TVN_KEYDOWN first; Down selects the next row; Space ticks it.
  g_heard.clear();
  key(tv, VK_DOWN);
  EXPECT_EQ(count(TVN_KEYDOWN), 1);
  EXPECT_EQ(TreeView_GetSelection(tv), titles[1]);
  key(tv, VK_SPACE);
  // The click had already ticked this box, so Space clears it.
  EXPECT_EQ(TreeView_GetCheckState(tv, titles[1]), 0u);
  // The button opens a title.
  ASSERT_TRUE(TreeView_GetItemRect(tv, titles[0], &rr, FALSE));
  // Each level is indented by 19 pixels. A title is at level 1, so its button is centred at 19 + 9
  // = 28.
  hit.pt = POINT{19 + 19 / 2, (rr.top + rr.bottom) / 2};
  ASSERT_EQ(TreeView_HitTest(tv, &hit), titles[0]);
  EXPECT_EQ(hit.flags, UINT(TVHT_ONITEMBUTTON));
  g_heard.clear();
  press(tv, WM_LBUTTONDOWN, WM_LBUTTONUP, QPoint(hit.pt.x, hit.pt.y));
  EXPECT_EQ(count(TVN_ITEMEXPANDEDW) + count(TVN_ITEMEXPANDEDA), 1);
  EXPECT_TRUE(TreeView_GetItemState(tv, titles[0], TVIS_EXPANDED));
  // An owner's four state images: the box goes between cleared and checked; others stay.
  HBITMAP strip = makeStrip(4, 13, 13, [](int i, int, int) { return RGB(i * 60, 0, 0); });
  HIMAGELIST states = ImageList_Create(13, 13, ILC_COLOR24 | ILC_MASK, 4, 4);
  ImageList_AddMasked(states, strip, RGB(255, 255, 255));
  TreeView_SetImageList(tv, states, TVSIL_STATE);
  // The state image index is kept in bits 12 to 15 of the state, so 0x2000 gives 2.
  auto index = [&](HTREEITEM h) { return TreeView_GetItemState(tv, h, TVIS_STATEIMAGEMASK) >> 12; };
  TreeView_SetCheckState(tv, root, TRUE);
  EXPECT_EQ(index(root), 2u);
  SendMessageW(tv, TVM_SELECTITEM, TVGN_CARET, LPARAM(root));
  key(tv, VK_SPACE);
  EXPECT_EQ(index(root), 1u);
  key(tv, VK_SPACE);
  EXPECT_EQ(index(root), 2u);
  TVITEMA grey{};
  grey.mask = TVIF_HANDLE | TVIF_STATE;
  grey.hItem = root;
  grey.stateMask = TVIS_STATEIMAGEMASK;
  // Image 3 is neither the cleared nor the ticked box, so Space must leave it as it is.
  grey.state = 3u << 12;
  SendMessageA(tv, TVM_SETITEMA, 0, LPARAM(&grey));
  key(tv, VK_SPACE);
  EXPECT_EQ(index(root), 3u);
  // Rows that do not fit bring the vertical bar.
  EXPECT_FALSE(GetWindowLongPtrW(tv, GWL_STYLE) & WS_VSCROLL);
  for (int k = 0; k < 30; ++k) insertTree(tv, TVI_ROOT, "more", k);
  EXPECT_TRUE(GetWindowLongPtrW(tv, GWL_STYLE) & WS_VSCROLL);
  // Deleting everything tells of each item.
  g_heard.clear();
  ASSERT_TRUE(TreeView_DeleteAllItems(tv));
  EXPECT_EQ(SendMessageW(tv, TVM_GETCOUNT, 0, 0), 0);
  // The nine items of the disc plus the thirty added above, with those hidden under collapsed
  // titles included.
  EXPECT_EQ(count(TVN_DELETEITEMW) + count(TVN_DELETEITEMA), 39);
  EXPECT_FALSE(GetWindowLongPtrW(tv, GWL_STYLE) & WS_VSCROLL);
  DestroyWindow(tv);
  // The tree drew its boxes from this list, so the list goes only after the window.
  ImageList_Destroy(states);
  DeleteObject(strip);
}

// ---- tab control and status bar ----

TEST_F(UiListView, TabsSelectWithNotices) {
  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_TAB_CLASSES | ICC_BAR_CLASSES};
  ASSERT_TRUE(InitCommonControlsEx(&icc));
  HWND tab = CreateWindowExW(0, WC_TABCONTROLW, nullptr, WS_CHILD | WS_VISIBLE, 5, 5, 300, 150, parent,
                             reinterpret_cast<HMENU>(uintptr_t(12)), nullptr, nullptr);
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(TabCtrl_GetCurSel(tab), -1);
  const char* names[] = {"DVD Contents", "DVD Features", "More"};
  for (int i = 0; i < 3; ++i) {
    TCITEMA it{};
    it.mask = TCIF_TEXT | TCIF_PARAM;
    it.pszText = const_cast<char*>(names[i]);
    it.lParam = 50 + i;
    EXPECT_EQ(SendMessageA(tab, TCM_INSERTITEMA, i, LPARAM(&it)), i);
  }
  EXPECT_EQ(TabCtrl_GetItemCount(tab), 3);
  // Inserting the first tab into an empty control selected it without a call to do so.
  EXPECT_EQ(TabCtrl_GetCurSel(tab), 0) << "the first tab is selected";
  WCHAR buf[32] = {};
  TCITEMW got{};
  got.mask = TCIF_TEXT | TCIF_PARAM;
  got.pszText = buf;
  got.cchTextMax = 32;
  ASSERT_TRUE(SendMessageW(tab, TCM_GETITEMW, 1, LPARAM(&got)));
  EXPECT_EQ(std::u16string(buf), u"DVD Features");
  EXPECT_EQ(got.lParam, 51);
  // Tabs sit side by side; a click on one selects it with both notices.
  RECT r0{}, r2{};
  ASSERT_TRUE(TabCtrl_GetItemRect(tab, 0, &r0));
  ASSERT_TRUE(TabCtrl_GetItemRect(tab, 2, &r2));
  EXPECT_GT(r2.left, r0.right - 1);
  g_heard.clear();
  press(tab, WM_LBUTTONDOWN, WM_LBUTTONUP, QPoint((r2.left + r2.right) / 2, (r2.top + r2.bottom) / 2));
  EXPECT_EQ(TabCtrl_GetCurSel(tab), 2);
  ASSERT_GE(g_heard.size(), 2u);
  // The records are checked by position because the order matters: the parent is asked before the
  // change and told after it.
  EXPECT_EQ(g_heard[0].code, UINT(TCN_SELCHANGING));
  EXPECT_EQ(g_heard[1].code, UINT(TCN_SELCHANGE));
  // A refused change keeps the tab; keys move it.
  g_onNotify = [](NMHDR* hdr) -> LRESULT { return hdr->code == TCN_SELCHANGING; };
  // The handler answers TRUE to TCN_SELCHANGING, which refuses the change, so tab 2 stays selected
  // although tab 0 was clicked.
  press(tab, WM_LBUTTONDOWN, WM_LBUTTONUP, QPoint((r0.left + r0.right) / 2, (r0.top + r0.bottom) / 2));
  EXPECT_EQ(TabCtrl_GetCurSel(tab), 2);
  g_onNotify = nullptr;
  key(tab, VK_LEFT);
  EXPECT_EQ(TabCtrl_GetCurSel(tab), 1);
  // The program's selection sends nothing.
  g_heard.clear();
  // Returns the tab selected before, which was 1 after the Left key.
  EXPECT_EQ(TabCtrl_SetCurSel(tab, 0), 1);
  EXPECT_TRUE(g_heard.empty());
  // The display area lies below the tabs, and converts back.
  RECT area{0, 0, 300, 150};
  TabCtrl_AdjustRect(tab, FALSE, &area);
  EXPECT_GT(area.top, r0.bottom - 1);
  EXPECT_GT(area.left, 0);
  // TRUE turns a display area back into the window rectangle around it, so the two calls must
  // cancel out to the exact starting values.
  TabCtrl_AdjustRect(tab, TRUE, &area);
  EXPECT_EQ(area.left, 0);
  EXPECT_EQ(area.top, 0);
  EXPECT_EQ(area.right, 300);
  EXPECT_EQ(area.bottom, 150);
  EXPECT_TRUE(SendMessageW(tab, TCM_DELETEITEM, 0, 0));
  EXPECT_EQ(TabCtrl_GetItemCount(tab), 2);
}

TEST_F(UiListView, StatusBarKeepsPartsAtTheBottom) {
  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
  ASSERT_TRUE(InitCommonControlsEx(&icc));
  HWND sb = CreateWindowExW(0, STATUSCLASSNAMEW, u"Ready", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0, parent,
                            reinterpret_cast<HMENU>(uintptr_t(0xE801)), nullptr, nullptr);
  ASSERT_NE(sb, nullptr);
  RECT pc{}, wr{};
  GetClientRect(parent, &pc);
  GetWindowRect(sb, &wr);
  POINT tl{wr.left, wr.top};
  // GetWindowRect answers in screen coordinates, while the bar's place is judged within the
  // parent's client area.
  ScreenToClient(parent, &tl);
  EXPECT_EQ(tl.x, 0);
  // The bar was created with no size at all; it took its width and its place at the bottom from
  // the parent.
  EXPECT_EQ(tl.y + (wr.bottom - wr.top), pc.bottom);
  EXPECT_EQ(wr.right - wr.left, pc.right);
  char text[32] = {};
  LRESULT r = SendMessageA(sb, SB_GETTEXTA, 0, LPARAM(text));
  EXPECT_STREQ(text, "Ready");
  EXPECT_EQ(LOWORD(r), 5);
  // Each number is the right edge of a part, not its width, and -1 lets the last part run to the
  // end of the bar.
  int rights[] = {100, 250, -1};
  ASSERT_TRUE(SendMessageW(sb, SB_SETPARTS, 3, LPARAM(rights)));
  int back[3] = {};
  EXPECT_EQ(SendMessageW(sb, SB_GETPARTS, 3, LPARAM(back)), 3);
  EXPECT_EQ(back[1], 250);
  // The low byte of wParam is the part and the bits above it are the drawing style. SB_GETTEXT
  // returns them the other way round: the length in the low word and the style in the high word.
  ASSERT_TRUE(SendMessageA(sb, SB_SETTEXTA, 1 | SBT_POPOUT, LPARAM("42%")));
  r = SendMessageA(sb, SB_GETTEXTA, 1, LPARAM(text));
  EXPECT_STREQ(text, "42%");
  EXPECT_EQ(LOWORD(r), 3);
  EXPECT_EQ(HIWORD(r), SBT_POPOUT);
  EXPECT_EQ(LOWORD(SendMessageW(sb, SB_GETTEXTLENGTHW, 1, 0)), 3);
  RECT part{};
  ASSERT_TRUE(SendMessageW(sb, SB_GETRECT, 1, LPARAM(&part)));
  EXPECT_EQ(part.right, 250);
  EXPECT_GT(part.left, 100);
  g_heard.clear();
  SendMessageW(sb, SB_SIMPLE, TRUE, 0);
  EXPECT_TRUE(SendMessageW(sb, SB_ISSIMPLE, 0, 0));
  EXPECT_EQ(count(SBN_SIMPLEMODECHANGE), 1);
  // The parent grows; its WM_SIZE passed on puts the bar back along the bottom.
  MoveWindow(parent, 10, 10, 500, 350, TRUE);
  // The zero sizes don't matter: the bar measures its parent again when it gets this message.
  SendMessageW(sb, WM_SIZE, 0, 0);
  GetClientRect(parent, &pc);
  GetWindowRect(sb, &wr);
  EXPECT_EQ(wr.right - wr.left, pc.right);
  EXPECT_FALSE(shot(sb).isNull());
}

// ---- toolbar ----

TEST_F(UiListView, ToolbarButtonsClickCheckAndDropDown) {
  HWND tb = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                            WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NODIVIDER, 0, 0,
                            0, 0, parent, reinterpret_cast<HMENU>(uintptr_t(0xE904)), nullptr, nullptr);
  ASSERT_NE(tb, nullptr);
  // The toolbar has to know the size of TBBUTTON before buttons are added, because the size tells
  // it which version of the structure the caller uses.
  SendMessageW(tb, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessageW(tb, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
  // Three images with a light grey first column; the rest is black in image 0 and greener in the
  // next two. The last check of the test looks for that black.
  HBITMAP strip = makeStrip(3, 16, 16, [](int i, int x, int) { return x == 0 ? RGB(192, 192, 192) : RGB(0, 80 * i, 0); });
  // With a null instance the second field is a bitmap handle and not a resource id.
  TBADDBITMAP add{nullptr, reinterpret_cast<UINT_PTR>(strip)};
  SendMessageW(tb, TB_SETBITMAPSIZE, 0, MAKELPARAM(16, 16));
  EXPECT_EQ(SendMessageW(tb, TB_ADDBITMAP, 3, LPARAM(&add)), 0);
  // The tests use both the position and the command id. The separator takes up position 1, so
  // 40005 is at 2 and 40006 at 3. The last button starts disabled, as its state lacks
  // TBSTATE_ENABLED.
  TBBUTTON buttons[] = {
      {0, 40001, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, -1},
      {0, 0, 0, BTNS_SEP, {}, 0, -1},
      {1, 40005, TBSTATE_ENABLED, BTNS_CHECKGROUP, {}, 0, -1},
      {2, 40006, TBSTATE_ENABLED, BTNS_CHECKGROUP, {}, 0, -1},
      {0, 40007, TBSTATE_ENABLED, BTNS_DROPDOWN, {}, 0, -1},
      {1, 40008, 0, BTNS_BUTTON, {}, 0, -1},
  };
  ASSERT_TRUE(SendMessageW(tb, TB_ADDBUTTONSW, 6, LPARAM(buttons)));
  SendMessageW(tb, TB_AUTOSIZE, 0, 0);
  EXPECT_EQ(SendMessageW(tb, TB_BUTTONCOUNT, 0, 0), 6);
  EXPECT_EQ(SendMessageW(tb, TB_COMMANDTOINDEX, 40006, 0), 3);
  // A tool per button; the tooltip's questions reach the parent.
  HWND tips = reinterpret_cast<HWND>(SendMessageW(tb, TB_GETTOOLTIPS, 0, 0));
  ASSERT_TRUE(IsWindow(tips));
  // Six entries minus the separator, which gets no tooltip.
  EXPECT_EQ(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0), 5);
  NMTTDISPINFOW di{};
  di.hdr.hwndFrom = tips;
  di.hdr.idFrom = 40005;
  di.hdr.code = TTN_GETDISPINFOW;
  SendMessageW(tb, WM_NOTIFY, 40005, LPARAM(&di));
  ASSERT_NE(last(TTN_GETDISPINFOW), nullptr);
  EXPECT_EQ(last(TTN_GETDISPINFOW)->from, tips);
  auto centre = [&](int index) {
    RECT r{};
    EXPECT_TRUE(SendMessageW(tb, TB_GETITEMRECT, index, LPARAM(&r)));
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  };
  RECT r0{}, r2{};
  SendMessageW(tb, TB_GETITEMRECT, 0, LPARAM(&r0));
  SendMessageW(tb, TB_GETITEMRECT, 2, LPARAM(&r2));
  // The button adds 7 pixels to the image width.
  EXPECT_EQ(r0.right - r0.left, 23) << "16-pixel images in 23-pixel buttons";
  EXPECT_EQ(r2.left, r0.right + 8) << "a separator between";
  // A click is WM_COMMAND with the button's id.
  press(tb, WM_LBUTTONDOWN, WM_LBUTTONUP, centre(0));
  ASSERT_NE(last(WM_COMMAND), nullptr);
  EXPECT_EQ(last(WM_COMMAND)->item, 40001);
  // Check groups keep one checked.
  press(tb, WM_LBUTTONDOWN, WM_LBUTTONUP, centre(2));
  EXPECT_TRUE(SendMessageW(tb, TB_ISBUTTONCHECKED, 40005, 0));
  // Checking 40006 must release 40005, because the two adjacent buttons form one group.
  press(tb, WM_LBUTTONDOWN, WM_LBUTTONUP, centre(3));
  EXPECT_FALSE(SendMessageW(tb, TB_ISBUTTONCHECKED, 40005, 0));
  EXPECT_TRUE(SendMessageW(tb, TB_ISBUTTONCHECKED, 40006, 0));
  // The arrow of a drop-down button: TBN_DROPDOWN, no command.
  g_heard.clear();
  int dropped = 0;
  g_onNotify = [&](NMHDR* hdr) -> LRESULT {
    if (hdr->code == TBN_DROPDOWN) dropped = reinterpret_cast<NMTOOLBARW*>(hdr)->iItem;
    return TBDDRET_DEFAULT;
  };
  RECT r4{};
  SendMessageW(tb, TB_GETITEMRECT, 4, LPARAM(&r4));
  // Four pixels from the right edge lies in the separate arrow part that TBSTYLE_EX_DRAWDDARROWS
  // gives the button; five from the left, further down, lies on its face.
  press(tb, WM_LBUTTONDOWN, WM_LBUTTONUP, QPoint(r4.right - 4, (r4.top + r4.bottom) / 2));
  EXPECT_EQ(dropped, 40007);
  EXPECT_EQ(count(WM_COMMAND), 0);
  press(tb, WM_LBUTTONDOWN, WM_LBUTTONUP, QPoint(r4.left + 5, (r4.top + r4.bottom) / 2));
  EXPECT_EQ(count(WM_COMMAND), 1) << "the face of the button is a command";
  // A disabled button does nothing until enabled.
  g_heard.clear();
  press(tb, WM_LBUTTONDOWN, WM_LBUTTONUP, centre(5));
  EXPECT_EQ(count(WM_COMMAND), 0);
  ASSERT_TRUE(SendMessageW(tb, TB_ENABLEBUTTON, 40008, TRUE));
  press(tb, WM_LBUTTONDOWN, WM_LBUTTONUP, centre(5));
  EXPECT_EQ(count(WM_COMMAND), 1);
  // Images and removal.
  EXPECT_EQ(SendMessageW(tb, TB_GETBITMAP, 40006, 0), 2);
  ASSERT_TRUE(SendMessageW(tb, TB_CHANGEBITMAP, 40006, 1));
  EXPECT_EQ(SendMessageW(tb, TB_GETBITMAP, 40006, 0), 1);
  ASSERT_TRUE(SendMessageW(tb, TB_DELETEBUTTON, 1, 0));
  // Deleting the separator moved the later buttons down by one place, from 3 to 2.
  EXPECT_EQ(SendMessageW(tb, TB_COMMANDTOINDEX, 40006, 0), 2);
  QImage img = shot(tb);
  ASSERT_FALSE(img.isNull());
  QPoint c = centre(0);
  EXPECT_EQ(img.pixel(c) & 0xFFFFFF, 0x000000u) << "image 0 (black) drawn in the first button";
  // The toolbar was given this bitmap by handle, so it is kept until the last paint is done.
  DeleteObject(strip);
}

}  // namespace
