// The standard and common controls: messages answered, notifications sent to a recording parent,
// input by posted mouse and keyboard messages, and what the controls draw.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <vector>

#include "zr_ui.h"
#include "zr_uipeer.h"

namespace {

// What the parent heard.
struct Heard {
  UINT msg;
  HWND from;
  UINT id;
  UINT code;  // WM_COMMAND's notification, WM_NOTIFY's code, WM_H/VSCROLL's request
};

std::vector<Heard> g_heard;
// Answers the parent gives to WM_CTLCOLOR* (null: default) and NM_CUSTOMDRAW per stage.
HBRUSH g_ctlBrush = nullptr;
COLORREF g_ctlText = RGB(0, 0, 0);
LRESULT (*g_onNotify)(NMHDR*) = nullptr;
void (*g_onDrawItem)(DRAWITEMSTRUCT*) = nullptr;

LRESULT CALLBACK parentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_COMMAND:
      g_heard.push_back(Heard{m, reinterpret_cast<HWND>(l), LOWORD(w), HIWORD(w)});
      return 0;
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(l);
      g_heard.push_back(Heard{m, hdr->hwndFrom, UINT(hdr->idFrom), hdr->code});
      return g_onNotify ? g_onNotify(hdr) : 0;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
      g_heard.push_back(Heard{m, reinterpret_cast<HWND>(l), 0, LOWORD(w)});
      return 0;
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(l);
      g_heard.push_back(Heard{m, dis->hwndItem, dis->CtlID, dis->itemID});
      if (g_onDrawItem) g_onDrawItem(dis);
      return TRUE;
    }
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
      if (!g_ctlBrush) break;
      SetTextColor(reinterpret_cast<HDC>(w), g_ctlText);
      return reinterpret_cast<LRESULT>(g_ctlBrush);
    default:
      break;
  }
  return DefWindowProcW(h, m, w, l);
}

void pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

QRgb pixelOf(HWND hwnd, int x, int y) {
  UpdateWindow(hwnd);
  QImage img = zr::ui::BackingStore(hwnd);
  if (img.isNull() || !img.rect().contains(x, y)) return 0;
  return img.pixel(x, y) & 0xFFFFFF;
}

class UiControls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(zr::ui::Initialize());
    InitCommonControls();
    WNDCLASSW wc = {};
    wc.lpfnWndProc = parentProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1));
    wc.lpszClassName = u"ZrCtlParent";
    ASSERT_NE(RegisterClassW(&wc), 0);
  }
  static void TearDownTestSuite() {
    UnregisterClassW(u"ZrCtlParent", nullptr);
    zr::ui::Shutdown();
  }
  void SetUp() override {
    g_heard.clear();
    g_ctlBrush = nullptr;
    g_onNotify = nullptr;
    g_onDrawItem = nullptr;
    parent = CreateWindowExW(0, u"ZrCtlParent", u"parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400, 300,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
  }
  void TearDown() override {
    DestroyWindow(parent);
    pump();
  }
  HWND make(LPCWSTR cls, LPCWSTR text, DWORD style, int x, int y, int w, int h, int id = 100) {
    HWND c = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                             reinterpret_cast<HMENU>(uintptr_t(id)), nullptr, nullptr);
    EXPECT_NE(c, nullptr);
    return c;
  }
  // Clicks with the left button at (x, y) of the control, by posted input.
  static void click(HWND c, int x, int y) {
    win32::PostInputMessage(c, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    win32::PostInputMessage(c, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    pump();
  }
  static void key(HWND c, UINT vk) {
    win32::PostInputMessage(c, WM_KEYDOWN, vk, 1);
    win32::PostInputMessage(c, WM_KEYUP, vk, LPARAM(0xC0000001u));
    pump();
  }
  static std::vector<Heard> heard(UINT msg) {
    std::vector<Heard> out;
    for (const Heard& h : g_heard)
      if (h.msg == msg) out.push_back(h);
    return out;
  }
  static int commands(HWND from, UINT code) {
    int n = 0;
    for (const Heard& h : g_heard) n += h.msg == WM_COMMAND && h.from == from && h.code == code;
    return n;
  }
  HWND parent = nullptr;
};

// ---- Button ----

struct CheckCase {
  DWORD style;
  std::vector<LRESULT> afterClicks;  // BM_GETCHECK after each click
};

TEST_F(UiControls, ClickingButtonsChangesTheirCheckAndNotifies) {
  const CheckCase cases[] = {
      {BS_PUSHBUTTON, {BST_UNCHECKED, BST_UNCHECKED}},
      {BS_CHECKBOX, {BST_UNCHECKED, BST_UNCHECKED}},
      {BS_AUTOCHECKBOX, {BST_CHECKED, BST_UNCHECKED, BST_CHECKED}},
      {BS_AUTO3STATE, {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}},
      {BS_AUTORADIOBUTTON, {BST_CHECKED, BST_CHECKED}},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.style);
    g_heard.clear();
    HWND b = make(u"Button", u"&Check", c.style, 10, 10, 120, 24);
    for (size_t i = 0; i < c.afterClicks.size(); ++i) {
      click(b, 5, 5);
      EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), c.afterClicks[i]) << "click " << i;
    }
    EXPECT_EQ(commands(b, BN_CLICKED), int(c.afterClicks.size()));
    EXPECT_EQ(GetFocus(), b);
    DestroyWindow(b);
  }
}

TEST_F(UiControls, ButtonMessagesTable) {
  HWND b = make(u"Button", u"x", BS_AUTOCHECKBOX, 10, 10, 80, 20);
  struct Row {
    UINT msg;
    WPARAM w;
    LPARAM l;
    LRESULT expected;
  } rows[] = {
      {BM_GETCHECK, 0, 0, BST_UNCHECKED},
      {BM_SETCHECK, BST_CHECKED, 0, 0},
      {BM_GETCHECK, 0, 0, BST_CHECKED},
      {BM_SETCHECK, BST_INDETERMINATE, 0, 0},  // a two-state box takes it as checked
      {BM_GETCHECK, 0, 0, BST_CHECKED},
      {BM_SETSTATE, TRUE, 0, 0},
      {BM_GETSTATE, 0, 0, BST_CHECKED | BST_PUSHED},
      {BM_SETSTATE, FALSE, 0, 0},
      {BM_GETSTATE, 0, 0, BST_CHECKED},
      {WM_GETDLGCODE, 0, 0, DLGC_BUTTON},
      {BM_SETSTYLE, BS_AUTO3STATE, TRUE, 0},
      {BM_SETCHECK, BST_INDETERMINATE, 0, 0},
      {BM_GETCHECK, 0, 0, BST_INDETERMINATE},
      {BM_CLICK, 0, 0, 0},
      {BM_GETCHECK, 0, 0, BST_UNCHECKED},
  };
  for (const Row& r : rows) EXPECT_EQ(SendMessageW(b, r.msg, r.w, r.l), r.expected) << std::hex << r.msg;
  EXPECT_EQ(commands(b, BN_CLICKED), 1);
}

TEST_F(UiControls, AutoRadioButtonsKeepOneCheckedPerGroup) {
  HWND r1 = make(u"Button", u"a", BS_AUTORADIOBUTTON | WS_GROUP, 10, 10, 80, 20, 1);
  HWND r2 = make(u"Button", u"b", BS_AUTORADIOBUTTON, 10, 30, 80, 20, 2);
  HWND r3 = make(u"Button", u"c", BS_AUTORADIOBUTTON, 10, 50, 80, 20, 3);
  HWND other = make(u"Button", u"d", BS_AUTORADIOBUTTON | WS_GROUP, 10, 70, 80, 20, 4);
  SendMessageW(other, BM_SETCHECK, BST_CHECKED, 0);
  click(r1, 3, 3);
  click(r3, 3, 3);
  EXPECT_EQ(SendMessageW(r1, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(r3, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(other, BM_GETCHECK, 0, 0), BST_CHECKED) << "another group";
  EXPECT_TRUE(GetWindowLongPtrW(r3, GWL_STYLE) & WS_TABSTOP);
  // The arrow keys move within the group, choosing the button they reach.
  key(r3, VK_UP);
  EXPECT_EQ(GetFocus(), r2);
  EXPECT_EQ(SendMessageW(r2, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(r3, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  key(r1, VK_UP);
  EXPECT_EQ(GetFocus(), r3) << "wraps around within the group";
}

TEST_F(UiControls, ButtonPressedOutsideIsNotClickedAndSpaceClicks) {
  HWND b = make(u"Button", u"Push", BS_PUSHBUTTON, 10, 10, 80, 24);
  win32::PostInputMessage(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  pump();
  EXPECT_EQ(SendMessageW(b, BM_GETSTATE, 0, 0) & BST_PUSHED, BST_PUSHED);
  win32::PostInputMessage(b, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 5));
  win32::PostInputMessage(b, WM_LBUTTONUP, 0, MAKELPARAM(200, 5));
  pump();
  EXPECT_EQ(commands(b, BN_CLICKED), 0);
  EXPECT_EQ(GetCapture(), nullptr);
  key(b, VK_SPACE);
  EXPECT_EQ(commands(b, BN_CLICKED), 1);
}

TEST_F(UiControls, OwnerDrawnButtonDrawsThroughTheParent) {
  g_onDrawItem = [](DRAWITEMSTRUCT* dis) {
    HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
    FillRect(dis->hDC, &dis->rcItem, green);
    DeleteObject(green);
  };
  HWND b = make(u"Button", u"", BS_OWNERDRAW, 10, 10, 40, 20, 7);
  EXPECT_EQ(pixelOf(b, 20, 10), qRgb(0, 200, 0) & 0xFFFFFF);
  auto drawn = heard(WM_DRAWITEM);
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.back().id, 7u);
  EXPECT_EQ(drawn.back().from, b);
}

TEST_F(UiControls, ParentColoursThroughCtlColor) {
  g_ctlBrush = CreateSolidBrush(RGB(10, 20, 200));
  HWND b = make(u"Button", u"", BS_AUTOCHECKBOX, 10, 10, 100, 20);
  EXPECT_EQ(pixelOf(b, 98, 18), qRgb(10, 20, 200) & 0xFFFFFF);
  DeleteObject(g_ctlBrush);
}

}  // namespace
