// The standard and common controls: messages answered, notifications sent to a recording parent,
// input by posted mouse and keyboard messages, and what the controls draw.
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>
#include <uxtheme.h>
#include <vsstyle.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zr_test.h"
#include "zr_ui.h"
#include "zr_uipeer.h"

namespace {

// What the parent heard.
struct Heard {
  // The message that brought the record; heard() filters by it.
  UINT msg;
  // The control that sent the message, taken from lParam or from the notification header. It is
  // null for a scroll message from a window's own bar.
  HWND from;
  // The control's identifier as the message carries it. Scroll messages carry none and are
  // recorded with 0.
  UINT id;
  // For WM_DRAWITEM this holds the item's index instead.
  UINT code;  // WM_COMMAND's notification, WM_NOTIFY's code, WM_H/VSCROLL's request
};

// Filled by parentProc in order of arrival and emptied by SetUp. A test that checks an exact
// sequence after some preparation clears it again first, so that the list holds the messages of
// one step.
std::vector<Heard> g_heard;
// Answers the parent gives to WM_CTLCOLOR* (null: default) and NM_CUSTOMDRAW per stage.
HBRUSH g_ctlBrush = nullptr;
// Takes effect together with g_ctlBrush; while that is null the parent leaves the colours to the
// default procedure.
COLORREF g_ctlText = RGB(0, 0, 0);
// A plain function pointer, so handlers are lambdas without captures, and whatever they collect
// has to live in a static or a global. The returned value goes back to the control as the answer
// to WM_NOTIFY.
LRESULT (*g_onNotify)(NMHDR*) = nullptr;
// Called after the request was recorded, with the control's device context and item rectangle to
// paint into.
void (*g_onDrawItem)(DRAWITEMSTRUCT*) = nullptr;
bool g_destroyOnCommand = false;  // the parent destroys a control from inside its notification

// The window procedure of the parent that the controls report to. It records a message before it
// reacts to it, so a notification stays in the list even when the reaction destroys the control
// that sent it.
LRESULT CALLBACK parentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_COMMAND:
      g_heard.push_back(Heard{m, reinterpret_cast<HWND>(l), LOWORD(w), HIWORD(w)});
      // Runs inside the control's own SendMessage: when this returns, the control's procedure
      // continues for a window that is already gone. A WM_COMMAND from a menu has no window in
      // lParam and is left alone.
      if (g_destroyOnCommand && l) DestroyWindow(reinterpret_cast<HWND>(l));
      return 0;
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(l);
      g_heard.push_back(Heard{m, hdr->hwndFrom, UINT(hdr->idFrom), hdr->code});
      // The answer matters to some controls: custom draw takes the CDRF_ flags from it, and an
      // up-down control takes a nonzero value for UDN_DELTAPOS as a refusal.
      return g_onNotify ? g_onNotify(hdr) : 0;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
      // The low word is the request, such as SB_LINEDOWN. The thumb position in the high word is
      // not recorded.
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
      // Leaves the switch for DefWindowProcW, which supplies the system's colours and brush.
      if (!g_ctlBrush) break;
      SetTextColor(reinterpret_cast<HDC>(w), g_ctlText);
      // The control fills its background with the returned brush. The test that created the brush
      // keeps owning it and deletes it at its end.
      return reinterpret_cast<LRESULT>(g_ctlBrush);
    default:
      break;
  }
  return DefWindowProcW(h, m, w, l);
}

// Empties the queue and returns instead of waiting for more. Messages posted while it runs are
// handled too, among them the WM_CHAR that TranslateMessage makes from a key press, so after it
// the effects of posted input can be checked.
void pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

// A COLORREF keeps red in its lowest byte and a QRgb keeps blue there, so the channels are taken
// apart and put together again. RGB(0, 0, 230) is 0xE60000 as a COLORREF and 0x0000E6 here. The
// alpha byte is masked off to match pixelOf.
QRgb ToColor(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)) & 0xFFFFFF; }

// Paints what is still invalid first, so the picture shows the control's present state. A missing
// picture or a point outside it gives 0, which equals black; the expected colours in these tests
// are therefore other than black.
QRgb pixelOf(HWND hwnd, int x, int y) {
  UpdateWindow(hwnd);
  QImage img = zr::ui::BackingStore(hwnd);
  if (img.isNull() || !img.rect().contains(x, y)) return 0;
  return img.pixel(x, y) & 0xFFFFFF;
}

// A bitmap of one colour.
HBITMAP solidBitmap(int w, int h, COLORREF c) {
  // The bitmap is made compatible with the screen, not with the memory context: a new memory
  // context holds a one-pixel monochrome bitmap, and a bitmap made from it would have no colour.
  HDC screen = GetDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, bmp);
  RECT all{0, 0, w, h};
  HBRUSH brush = CreateSolidBrush(c);
  FillRect(mem, &all, brush);
  DeleteObject(brush);
  // The bitmap has to be out of the context before the context is deleted, since it is handed to
  // the caller, who must delete it.
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return bmp;
}

// The fixture of the control tests. The toolkit and the parent's class are set up once for the
// suite, the parent window anew for each test. Tests create children with make, work them with
// click, key or plain messages, and read the outcome from the control itself, from g_heard or from
// the pixels it painted.
class UiControls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(zr::ui::Initialize());
    InitCommonControls();
    WNDCLASSW wc = {};
    wc.lpfnWndProc = parentProc;
    // A class may name a system colour instead of a brush, as its index plus one; the one keeps
    // index 0 apart from a null brush. Parts of the parent that no child covers thus show
    // COLOR_BTNFACE.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1));
    wc.lpszClassName = u"ZrCtlParent";
    ASSERT_NE(RegisterClassW(&wc), 0);
  }
  static void TearDownTestSuite() {
    UnregisterClassW(u"ZrCtlParent", nullptr);
    zr::ui::Shutdown();
  }
  // The globals outlive a test, so they are reset before the parent exists; a handler left from an
  // earlier test would otherwise answer the new parent's first messages.
  void SetUp() override {
    g_heard.clear();
    g_ctlBrush = nullptr;
    g_onNotify = nullptr;
    g_onDrawItem = nullptr;
    g_destroyOnCommand = false;
    parent = CreateWindowExW(0, u"ZrCtlParent", u"parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400, 300,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
  }
  // Destroying the parent destroys its child controls with it. The pump afterwards clears what is
  // still queued, so nothing of it reaches the next test.
  void TearDown() override {
    DestroyWindow(parent);
    pump();
  }
  // For a child window the menu parameter carries the control's identifier, which comes back in
  // WM_COMMAND and WM_NOTIFY. A failed creation is reported but does not stop the test, because
  // ASSERT cannot be used in a function that returns a value.
  HWND make(LPCWSTR cls, LPCWSTR text, DWORD style, int x, int y, int w, int h, int id = 100) {
    HWND c = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                             reinterpret_cast<HMENU>(uintptr_t(id)), nullptr, nullptr);
    EXPECT_NE(c, nullptr);
    return c;
  }
  // Clicks with the left button at (x, y) of the control, by posted input.
  static void click(HWND c, int x, int y) {
    // Press and release are both queued before the pump runs, so a control that takes the mouse
    // capture on the press finds the release already waiting.
    win32::PostInputMessage(c, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    win32::PostInputMessage(c, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    pump();
  }
  static void key(HWND c, UINT vk) {
    win32::PostInputMessage(c, WM_KEYDOWN, vk, 1);
    // A real key release has the two top bits of lParam set, for the key having been down and now
    // going up, and a repeat count of 1 in the low word.
    win32::PostInputMessage(c, WM_KEYUP, vk, LPARAM(0xC0000001u));
    pump();
  }
  // Returns copies in order of arrival and leaves g_heard as it is, so it can be called repeatedly
  // and for several messages.
  static std::vector<Heard> heard(UINT msg) {
    std::vector<Heard> out;
    for (const Heard& h : g_heard)
      if (h.msg == msg) out.push_back(h);
    return out;
  }
  // Adds up comparisons as 0 or 1. It compares the sender as well as the code, so several controls
  // under one parent can be told apart.
  static int commands(HWND from, UINT code) {
    int n = 0;
    for (const Heard& h : g_heard) n += h.msg == WM_COMMAND && h.from == from && h.code == code;
    return n;
  }
  HWND parent = nullptr;
};

// ---- Button ----

struct CheckCase {
  // The button style under test; the button is created with it and destroyed again within one pass
  // of the loop.
  DWORD style;
  std::vector<LRESULT> afterClicks;  // BM_GETCHECK after each click
};

TEST_F(UiControls, ClickingButtonsChangesTheirCheckAndNotifies) {
  // The automatic styles change their own check: two states alternate, three states go round, and
  // a radio button stays checked on a second click. A plain BS_CHECKBOX leaves its check to the
  // parent, so it stays unchecked however often it is clicked, yet it still notifies.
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
    // One notification for each click, also for the styles whose check did not change.
    EXPECT_EQ(commands(b, BN_CLICKED), int(c.afterClicks.size()));
    EXPECT_EQ(GetFocus(), b);
    DestroyWindow(b);
  }
}

TEST_F(UiControls, ButtonMessagesTable) {
  // The rows run in order on this one button, and each builds on the state the earlier ones left,
  // so they cannot be reordered. BM_SETSTATE changes the pushed look without touching the check.
  // After BM_SETSTYLE turns the box into a three-state one, the indeterminate check is accepted,
  // and BM_CLICK moves it on to unchecked.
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
  // Of the whole table BM_CLICK alone counts as a click; setting the check or the state by message
  // does not notify.
  EXPECT_EQ(commands(b, BN_CLICKED), 1);
}

// WS_GROUP starts a new group, so r1, r2 and r3 form the first, while other and tabbed each start
// their own. The order of creation makes the groups, as it sets the order of the siblings.
TEST_F(UiControls, AutoRadioButtonsKeepOneCheckedPerGroup) {
  HWND r1 = make(u"Button", u"a", BS_AUTORADIOBUTTON | WS_GROUP, 10, 10, 80, 20, 1);
  HWND r2 = make(u"Button", u"b", BS_AUTORADIOBUTTON, 10, 30, 80, 20, 2);
  HWND r3 = make(u"Button", u"c", BS_AUTORADIOBUTTON, 10, 50, 80, 20, 3);
  HWND other = make(u"Button", u"d", BS_AUTORADIOBUTTON | WS_GROUP, 10, 70, 80, 20, 4);
  HWND tabbed = make(u"Button", u"e", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 10, 90, 80, 20, 5);
  EXPECT_TRUE(GetWindowLongPtrW(tabbed, GWL_STYLE) & WS_TABSTOP) << "made unchecked, it keeps its tab stop";
  // Checked before the clicks in the first group, so that a button clearing checks beyond its own
  // group would show up below.
  SendMessageW(other, BM_SETCHECK, BST_CHECKED, 0);
  click(r1, 3, 3);
  click(r3, 3, 3);
  EXPECT_EQ(SendMessageW(r1, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(r3, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(other, BM_GETCHECK, 0, 0), BST_CHECKED) << "another group";
  // The tab stop moves along with the check, so that Tab enters the group at the chosen button.
  EXPECT_TRUE(GetWindowLongPtrW(r3, GWL_STYLE) & WS_TABSTOP);
  // The arrow keys move within the group, choosing the button they reach.
  key(r3, VK_UP);
  EXPECT_EQ(GetFocus(), r2);
  EXPECT_EQ(SendMessageW(r2, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(r3, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  // Up from the first button of the group goes round to its last one and does not cross into the
  // group before or after.
  key(r1, VK_UP);
  EXPECT_EQ(GetFocus(), r3) << "wraps around within the group";
}

// A press that is dragged away and released elsewhere is how a user takes a click back. The button
// is 80 wide, so the move and the release at x = 200 lie outside it.
TEST_F(UiControls, ButtonPressedOutsideIsNotClickedAndSpaceClicks) {
  HWND b = make(u"Button", u"Push", BS_PUSHBUTTON, 10, 10, 80, 24);
  win32::PostInputMessage(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  pump();
  // Read between press and release, while the button is held down. The mask leaves out other state
  // bits, such as the focus.
  EXPECT_EQ(SendMessageW(b, BM_GETSTATE, 0, 0) & BST_PUSHED, BST_PUSHED);
  win32::PostInputMessage(b, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 5));
  win32::PostInputMessage(b, WM_LBUTTONUP, 0, MAKELPARAM(200, 5));
  pump();
  EXPECT_EQ(commands(b, BN_CLICKED), 0);
  // The capture taken by the press must be given back on release also when no click results, or
  // the button would go on receiving the mouse.
  EXPECT_EQ(GetCapture(), nullptr);
  key(b, VK_SPACE);
  EXPECT_EQ(commands(b, BN_CLICKED), 1);
}

TEST_F(UiControls, OwnerDrawnButtonDrawsThroughTheParent) {
  // Paints the whole item rectangle in one colour, so a single pixel is enough to show that the
  // parent's drawing reached the control's picture.
  g_onDrawItem = [](DRAWITEMSTRUCT* dis) {
    HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
    FillRect(dis->hDC, &dis->rcItem, green);
    DeleteObject(green);
  };
  HWND b = make(u"Button", u"", BS_OWNERDRAW, 10, 10, 40, 20, 7);
  EXPECT_EQ(pixelOf(b, 20, 10), qRgb(0, 200, 0) & 0xFFFFFF);
  auto drawn = heard(WM_DRAWITEM);
  // pixelOf made the button paint, which is what sent WM_DRAWITEM. The last record is used because
  // the button may have been drawn more than once.
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.back().id, 7u);
  EXPECT_EQ(drawn.back().from, b);
}

TEST_F(UiControls, BitmapButtonShowsItsImage) {
  HWND b = make(u"Button", u"", BS_PUSHBUTTON | BS_BITMAP, 10, 10, 60, 40);
  HBITMAP bmp = solidBitmap(10, 8, RGB(0, 0, 230));
  // Setting an image returns the one it replaces, here none. Asking for an icon below gives 0,
  // since the image held is a bitmap.
  EXPECT_EQ(SendMessageW(b, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bmp)), 0);
  EXPECT_EQ(SendMessageW(b, BM_GETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(bmp));
  EXPECT_EQ(SendMessageW(b, BM_GETIMAGE, IMAGE_ICON, 0), 0);
  // The 10 by 8 bitmap centred in 60 by 40 covers x from 25 to 34 and y from 16 to 23, so the
  // point (30, 20) lies on it and (5, 20) on the button's own face.
  EXPECT_EQ(pixelOf(b, 30, 20), qRgb(0, 0, 230) & 0xFFFFFF) << "centred";
  EXPECT_NE(pixelOf(b, 5, 20), qRgb(0, 0, 230) & 0xFFFFFF);
  DeleteObject(bmp);
}

TEST_F(UiControls, ParentColoursThroughCtlColor) {
  g_ctlBrush = CreateSolidBrush(RGB(10, 20, 200));
  HWND b = make(u"Button", u"", BS_AUTOCHECKBOX, 10, 10, 100, 20);
  // Close to the lower right corner, away from the check mark, and the caption is empty, so the
  // pixel can show nothing but the background.
  EXPECT_EQ(pixelOf(b, 98, 18), qRgb(10, 20, 200) & 0xFFFFFF);
  DeleteObject(g_ctlBrush);
}

// Check boxes and radio buttons in a group box show the group box and the parent beneath them.
TEST_F(UiControls, CheckBoxesInAGroupBoxShowWhatLiesBeneath) {
  const DWORD styles[] = {BS_AUTOCHECKBOX, BS_AUTORADIOBUTTON, BS_AUTO3STATE};
  // The group box is made first and is a sibling of the boxes, not their parent, though they lie
  // inside its rectangle.
  make(u"Button", u"Options", BS_GROUPBOX, 10, 10, 300, 200, 1);
  std::vector<HWND> boxes;
  for (size_t i = 0; i < std::size(styles); ++i)
    boxes.push_back(make(u"Button", u"Box", styles[i], 20, 40 + 40 * int(i), 200, 24, 2 + int(i)));
  UpdateWindow(parent);
  pump();
  // The picture of the whole parent is needed here, since the test compares pixels within a child
  // with pixels beside it. It goes through a file in the test's temporary directory, which is
  // removed as soon as it is loaded.
  std::string file = ::testing::TempDir() + "zr_groupbox.png";
  ASSERT_TRUE(zr::ui::SaveWindowImage(parent, file.c_str()));
  QImage shot(QString::fromStdString(file));
  std::remove(file.c_str());
  ASSERT_FALSE(shot.isNull());
  // The saved picture starts at the window's outer corner, so client coordinates are shifted by
  // the width of the border and the height of the caption, found as the distance between the two
  // screen positions.
  POINT client{0, 0};
  ClientToScreen(parent, &client);
  RECT frame;
  GetWindowRect(parent, &frame);
  auto at = [&](int x, int y) { return shot.pixel(x + client.x - frame.left, y + client.y - frame.top) & 0xFFFFFF; };
  for (size_t i = 0; i < boxes.size(); ++i) {
    // The vertical middle of box i, which starts at 40 + 40 * i and is 24 high: 52, 92 and 132.
    // The boxes reach from x = 20 to 219 and the group box to 309, so 210 lies in the box past its
    // text and 260 beside it.
    int y = 40 + 40 * int(i) + 12;
    // Right of the text inside the box, and the group box's own inside right of the box.
    EXPECT_EQ(at(210, y), at(260, y)) << "style " << styles[i];
    // The same comparison one pixel below the box's upper edge, where a background filled by the
    // box itself would show as well.
    EXPECT_EQ(at(210, y - 11), at(260, y - 11)) << "style " << styles[i];
  }
}

}  // namespace

namespace {

// ---- Static ----

TEST_F(UiControls, StaticNotifiesOnlyWithSsNotifyAndShowsBitmaps) {
  // Two statics that differ in SS_NOTIFY alone get the same click, so the style must be what
  // decides about the notification.
  HWND quiet = make(u"Static", u"text", SS_LEFT, 10, 10, 80, 20, 1);
  HWND loud = make(u"Static", u"text", SS_LEFT | SS_NOTIFY, 10, 40, 80, 20, 2);
  click(quiet, 3, 3);
  click(loud, 3, 3);
  EXPECT_EQ(commands(quiet, STN_CLICKED), 0);
  EXPECT_EQ(commands(loud, STN_CLICKED), 1);
  EXPECT_EQ(SendMessageW(quiet, WM_GETDLGCODE, 0, 0), DLGC_STATIC);

  // Created with 100 by 100, far larger than the picture, so that the size read below can have
  // come from the bitmap alone.
  HWND pic = make(u"Static", u"", SS_BITMAP, 10, 70, 100, 100, 3);
  HBITMAP bmp = solidBitmap(8, 6, RGB(255, 0, 0));
  EXPECT_EQ(SendMessageW(pic, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bmp)), 0);
  EXPECT_EQ(SendMessageW(pic, STM_GETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(bmp));
  RECT r;
  GetClientRect(pic, &r);
  EXPECT_EQ(r.right, 8) << "a picture static takes the picture's size";
  EXPECT_EQ(r.bottom, 6);
  // The middle of the 8 by 6 picture, which now fills the whole control.
  EXPECT_EQ(pixelOf(pic, 4, 3), qRgb(255, 0, 0) & 0xFFFFFF);
  DeleteObject(bmp);
}

TEST_F(UiControls, StaticTextIsDrawnWithTheParentsColours) {
  g_ctlBrush = CreateSolidBrush(RGB(255, 255, 0));
  g_ctlText = RGB(0, 0, 255);
  HWND s = make(u"Static", u"WWWWWW", SS_CENTER, 10, 10, 100, 30);
  UpdateWindow(s);
  QImage img = zr::ui::BackingStore(s);
  // Counts exact matches over the whole picture, because the position of the letters depends on
  // the font. Smoothed edge pixels match neither colour. Of the 100 * 30 = 3000 pixels, more than
  // 2000 must be background and more than 20 must be text.
  int text = 0, fill = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      QRgb p = img.pixel(x, y) & 0xFFFFFF;
      text += p == (qRgb(0, 0, 255) & 0xFFFFFF);
      fill += p == (qRgb(255, 255, 0) & 0xFFFFFF);
    }
  EXPECT_GT(text, 20);
  EXPECT_GT(fill, 2000);
  DeleteObject(g_ctlBrush);
}

// ---- ListBox ----

TEST_F(UiControls, ListBoxMessagesTable) {
  // The rows build on each other. The sort puts "apple" before "pear" and "Banana" between them,
  // and the insertion at -1 adds "zz" behind, which gives apple, Banana, pear, zz. Index 2 is then
  // "pear", with a text length of 4. Deleting row 0, which is selected at that point, leaves three
  // rows and no selection.
  HWND lb = make(u"ListBox", u"", LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER, 10, 10, 120, 80);
  struct Row {
    UINT msg;
    WPARAM w;
    const char16_t* text;  // lParam as text when set
    LPARAM l;
    LRESULT expected;
  } rows[] = {
      {LB_ADDSTRING, 0, u"pear", 0, 0},
      {LB_ADDSTRING, 0, u"apple", 0, 0},   // sorted in front
      {LB_ADDSTRING, 0, u"Banana", 0, 1},  // without regard to case
      {LB_INSERTSTRING, 5, u"x", 0, LB_ERR},
      {LB_INSERTSTRING, UINT(-1), u"zz", 0, 3},  // -1: at the end, unsorted
      {LB_GETCOUNT, 0, nullptr, 0, 4},
      {LB_FINDSTRING, WPARAM(-1), u"BAN", 0, 1},
      {LB_FINDSTRINGEXACT, WPARAM(-1), u"banana", 0, 1},
      {LB_FINDSTRINGEXACT, WPARAM(-1), u"ban", 0, LB_ERR},
      {LB_SETITEMDATA, 2, nullptr, 77, TRUE},
      {LB_GETITEMDATA, 2, nullptr, 0, 77},
      {LB_GETTEXTLEN, 2, nullptr, 0, 4},
      {LB_GETCURSEL, 0, nullptr, 0, LB_ERR},
      {LB_SETCURSEL, 2, nullptr, 0, 2},
      {LB_GETCURSEL, 0, nullptr, 0, 2},
      {LB_GETSEL, 2, nullptr, 0, 1},
      {LB_SELECTSTRING, WPARAM(-1), u"app", 0, 0},
      {LB_GETCURSEL, 0, nullptr, 0, 0},
      {LB_DELETESTRING, 0, nullptr, 0, 3},
      {LB_GETCURSEL, 0, nullptr, 0, LB_ERR},
      {LB_GETSELCOUNT, 0, nullptr, 0, LB_ERR},  // single selection
      {LB_RESETCONTENT, 0, nullptr, 0, 0},
      {LB_GETCOUNT, 0, nullptr, 0, 0},
  };
  // A row gives its lParam either as text or as a number, and the text wins when it is set. Where
  // WPARAM has 64 bits, UINT(-1) arrives as 0xFFFFFFFF and not as all ones, and the list has to
  // take that as -1 too.
  for (const Row& r : rows) {
    LPARAM l = r.text ? reinterpret_cast<LPARAM>(r.text) : r.l;
    EXPECT_EQ(SendMessageW(lb, r.msg, r.w, l), r.expected) << std::hex << r.msg << " " << std::dec << r.w;
  }
  EXPECT_TRUE(heard(WM_COMMAND).empty()) << "messages do not notify";
}

TEST_F(UiControls, ListBoxInputSelectsAndNotifies) {
  HWND lb = make(u"ListBox", u"", LBS_NOTIFY, 10, 10, 120, 200);
  for (const char16_t* s : {u"one", u"two", u"three", u"four"}) SendMessageW(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  RECT r;
  // The item's position is asked from the list and not calculated, since the row height depends on
  // the font.
  ASSERT_EQ(SendMessageW(lb, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r)), 1);
  click(lb, r.left + 5, r.top + 2);
  EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(commands(lb, LBN_SELCHANGE), 1);
  key(lb, VK_DOWN);
  EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), 3);
  key(lb, VK_HOME);
  EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), 0);
  // One change for the click, one for Down and one for Home: moving the selection by key notifies
  // just as the mouse does.
  EXPECT_EQ(commands(lb, LBN_SELCHANGE), 3);
  // The double click is posted alone, without a press before it, on row 2. It reports LBN_DBLCLK
  // but does not move the selection, so the colours checked below still show row 0, chosen by
  // Home, as the highlighted one.
  win32::PostInputMessage(lb, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(r.left + 5, r.top + 2));
  pump();
  EXPECT_EQ(commands(lb, LBN_DBLCLK), 1);
  // The selected item is drawn highlighted.
  EXPECT_EQ(pixelOf(lb, 100, r.top + 2), ToColor(GetSysColor(COLOR_WINDOW)));
  ASSERT_EQ(SendMessageW(lb, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r)), 1);
  // Read at x = 100, right of the short text, so a letter cannot cover the point and the highlight
  // must reach across the row.
  EXPECT_EQ(pixelOf(lb, 100, r.top + 2), ToColor(GetSysColor(COLOR_HIGHLIGHT)));
}

// A plain click selects item 1 and sets the anchor, Shift extends from the anchor to item 3, and
// Control adds item 5 without dropping the rest: 1, 2, 3, 5. The items share one text because the
// test deals in indexes.
TEST_F(UiControls, ExtendedSelectionWithShiftAndControl) {
  HWND lb = make(u"ListBox", u"", LBS_EXTENDEDSEL | LBS_NOTIFY, 10, 10, 120, 200);
  for (int i = 0; i < 6; ++i) SendMessageW(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"item"));
  // Gives a point within item i as a mouse message's lParam. The list is tall enough not to
  // scroll, so the positions stay the same between the posted messages.
  auto at = [&](int i) {
    RECT r;
    SendMessageW(lb, LB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
    return MAKELPARAM(r.left + 3, r.top + 2);
  };
  // Posted one by one instead of through click, which sends no Shift or Control in wParam.
  win32::PostInputMessage(lb, WM_LBUTTONDOWN, MK_LBUTTON, at(1));
  win32::PostInputMessage(lb, WM_LBUTTONUP, 0, at(1));
  win32::PostInputMessage(lb, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, at(3));
  win32::PostInputMessage(lb, WM_LBUTTONUP, MK_SHIFT, at(3));
  win32::PostInputMessage(lb, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, at(5));
  win32::PostInputMessage(lb, WM_LBUTTONUP, MK_CONTROL, at(5));
  pump();
  int sel[8] = {};
  // The buffer has room for 8 indexes; the answer is how many were written, and just those are
  // compared.
  ASSERT_EQ(SendMessageW(lb, LB_GETSELITEMS, 8, reinterpret_cast<LPARAM>(sel)), 4);
  EXPECT_EQ(std::vector<int>(sel, sel + 4), (std::vector<int>{1, 2, 3, 5}));
  EXPECT_EQ(SendMessageW(lb, LB_GETCARETINDEX, 0, 0), 5);
}

TEST_F(UiControls, OwnerDrawnListBoxMeasuresAndDrawsItems) {
  // The handler tells the items apart by their data, not by index: 1 is painted blue, anything
  // else green.
  g_onDrawItem = [](DRAWITEMSTRUCT* dis) {
    HBRUSH b = CreateSolidBrush(dis->itemData == 1 ? RGB(0, 0, 250) : RGB(0, 250, 0));
    FillRect(dis->hDC, &dis->rcItem, b);
    DeleteObject(b);
  };
  HWND lb = make(u"ListBox", u"", LBS_OWNERDRAWFIXED, 10, 10, 100, 100);
  SendMessageW(lb, LB_ADDSTRING, 0, 1);
  SendMessageW(lb, LB_ADDSTRING, 0, 2);
  EXPECT_EQ(SendMessageW(lb, LB_GETITEMDATA, 1, 0), 2) << "without LBS_HASSTRINGS the item is its data";
  // The first row spans 0 to h and the second h to 2 * h, so h / 2 and h + h / 2 are their
  // middles.
  int h = int(SendMessageW(lb, LB_GETITEMHEIGHT, 0, 0));
  EXPECT_EQ(pixelOf(lb, 50, h / 2), qRgb(0, 0, 250) & 0xFFFFFF);
  EXPECT_EQ(pixelOf(lb, 50, h + h / 2), qRgb(0, 250, 0) & 0xFFFFFF);
  // A lower bound, because a repaint may draw an item again.
  EXPECT_GE(heard(WM_DRAWITEM).size(), 2u);
}

// The list is 60 high and gets 30 rows, far more than fit, so its bar has something to scroll.
TEST_F(UiControls, ListBoxScrollsWithItsBar) {
  HWND lb = make(u"ListBox", u"", WS_VSCROLL, 10, 10, 120, 60);
  for (int i = 0; i < 30; ++i) SendMessageW(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"row"));
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(lb, SB_VERT, &si));
  // The range counts rows from 0, so 30 rows end at 29, and the page is the number of rows in
  // view.
  EXPECT_EQ(si.nMax, 29);
  EXPECT_GT(si.nPage, 0u);
  SendMessageW(lb, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(SendMessageW(lb, LB_GETTOPINDEX, 0, 0), 1);
  // The bar's position follows the list's top row; the two must not drift apart, whichever of them
  // started the scrolling.
  EXPECT_EQ(GetScrollPos(lb, SB_VERT), 1);
  // A click on the bar's lower arrow scrolls a line.
  click(lb, 120 - 5, 60 - 5);
  EXPECT_EQ(SendMessageW(lb, LB_GETTOPINDEX, 0, 0), 2);
  // End moves the selection, not just the view, and the list scrolls so that the selected row can
  // be seen.
  key(lb, VK_END);
  EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), 29);
  EXPECT_GT(SendMessageW(lb, LB_GETTOPINDEX, 0, 0), 20) << "the caret item is scrolled into view";
}

// ---- ScrollBar ----

TEST_F(UiControls, ScrollBarControlTellsItsParent) {
  HWND sb = make(u"ScrollBar", u"", SBS_VERT, 10, 10, 17, 150);
  // The values after the flags are minimum 0, maximum 100, page 10 and position 95. The last
  // position still showing a full page is 100 - 10 + 1 = 91, so 95 is cut to that.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 10, 95, 0};
  EXPECT_EQ(SetScrollInfo(sb, SB_CTL, &si, TRUE), 91) << "the position stops at max - page + 1";
  EXPECT_EQ(GetScrollPos(sb, SB_CTL), 91);
  // Setting a position returns the one before. The new position of 5 also keeps the thumb near the
  // top, which leaves room for the click on the page below it.
  EXPECT_EQ(SendMessageW(sb, SBM_SETPOS, 5, TRUE), 91);
  int lo = -1, hi = -1;
  EXPECT_TRUE(GetScrollRange(sb, SB_CTL, &lo, &hi));
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 100);
  click(sb, 8, 3);     // the upper arrow
  click(sb, 8, 146);   // the lower arrow
  click(sb, 8, 120);   // the page below the thumb
  std::vector<UINT> codes;
  for (const Heard& h : heard(WM_VSCROLL)) codes.push_back(h.code);
  // Each click sends its request and then SB_ENDSCROLL on release. The bar does not move its own
  // position for arrows and pages; that is left to the parent, and this one just records.
  EXPECT_EQ(codes, (std::vector<UINT>{SB_LINEUP, SB_ENDSCROLL, SB_LINEDOWN, SB_ENDSCROLL, SB_PAGEDOWN, SB_ENDSCROLL}));
  EXPECT_EQ(heard(WM_VSCROLL)[0].from, sb);
}

TEST_F(UiControls, WindowScrollBarStateAndStyle) {
  // A plain static stands in for an ordinary window: it has no bar of its own, so the style bits
  // and positions seen here come from the calls alone.
  HWND w = make(u"Static", u"", 0, 10, 10, 50, 50);
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_POS, 10, 20, 0, 30, 0};
  // Without a page the position may go up to the maximum itself, so 30 is held at 20.
  EXPECT_EQ(SetScrollInfo(w, SB_HORZ, &si, FALSE), 20);
  EXPECT_EQ(SetScrollPos(w, SB_HORZ, 12, FALSE), 20);
  EXPECT_EQ(GetScrollPos(w, SB_HORZ), 12);
  EXPECT_EQ(GetScrollPos(w, SB_VERT), 0) << "each bar has its own state";
  EXPECT_TRUE(ShowScrollBar(w, SB_BOTH, TRUE));
  EXPECT_EQ(GetWindowLongPtrW(w, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), WS_HSCROLL | WS_VSCROLL);
  EXPECT_TRUE(ShowScrollBar(w, SB_VERT, FALSE));
  // Hiding one bar must leave the other's style bit as it is.
  EXPECT_EQ(GetWindowLongPtrW(w, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), WS_HSCROLL);
  // A range with nothing to scroll hides the bar, unless it is to stay disabled.
  EXPECT_TRUE(SetScrollRange(w, SB_HORZ, 0, 0, TRUE));
  EXPECT_EQ(GetWindowLongPtrW(w, GWL_STYLE) & WS_HSCROLL, 0);
  // 100 positions with a page of 10 need scrolling, so setting them brings back the vertical bar
  // that was hidden above.
  SCROLLINFO grow{sizeof grow, SIF_RANGE | SIF_PAGE, 0, 99, 10, 0, 0};
  SetScrollInfo(w, SB_VERT, &grow, TRUE);
  EXPECT_EQ(GetWindowLongPtrW(w, GWL_STYLE) & WS_VSCROLL, WS_VSCROLL);
  // A page of 10 covers the whole range 0 to 9, so nothing is left to scroll. SIF_DISABLENOSCROLL
  // keeps the bar in view for that case; the same values without the flag take it away.
  SCROLLINFO fits{sizeof fits, SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL, 0, 9, 10, 0, 0};
  SetScrollInfo(w, SB_VERT, &fits, TRUE);
  EXPECT_EQ(GetWindowLongPtrW(w, GWL_STYLE) & WS_VSCROLL, WS_VSCROLL);
  fits.fMask = SIF_RANGE | SIF_PAGE;
  SetScrollInfo(w, SB_VERT, &fits, TRUE);
  EXPECT_EQ(GetWindowLongPtrW(w, GWL_STYLE) & WS_VSCROLL, 0);
}

// ---- Edit ----

std::u16string textOf(HWND h) {
  // Takes the length from the call instead of looking for the terminator. The buffer holds up to
  // 511 characters, enough for the short texts used here.
  char16_t buf[512] = {};
  int n = GetWindowTextW(h, buf, 512);
  return std::u16string(buf, size_t(n));
}

TEST_F(UiControls, TypingInAnEditChangesItAndNotifies) {
  HWND e = make(u"Edit", u"ab", WS_BORDER | ES_AUTOHSCROLL, 10, 10, 150, 24);
  // The text given at creation does not count as a change, so the counts below start from zero.
  EXPECT_EQ(commands(e, EN_CHANGE), 0);
  SetFocus(e);
  // Puts the insertion point behind "ab", so the typed characters are appended.
  SendMessageW(e, EM_SETSEL, 2, 2);
  for (char16_t c : std::u16string(u"cd")) {
    win32::PostInputMessage(e, WM_CHAR, c, 1);
  }
  pump();
  EXPECT_EQ(textOf(e), u"abcd");
  // One EN_UPDATE and one EN_CHANGE for each of the two characters.
  EXPECT_EQ(commands(e, EN_CHANGE), 2);
  EXPECT_EQ(commands(e, EN_UPDATE), 2);
  EXPECT_EQ(commands(e, EN_SETFOCUS), 1);
  EXPECT_TRUE(SendMessageW(e, EM_GETMODIFY, 0, 0));
  // The caret steps back between "c" and "d", so the backspace takes out the "c". Undo then puts
  // it back.
  key(e, VK_LEFT);
  win32::PostInputMessage(e, WM_CHAR, 0x08, 1);  // backspace
  pump();
  EXPECT_EQ(textOf(e), u"abd");
  EXPECT_TRUE(SendMessageW(e, EM_CANUNDO, 0, 0));
  SendMessageW(e, EM_UNDO, 0, 0);
  EXPECT_EQ(textOf(e), u"abcd");
  SetFocus(parent);
  EXPECT_EQ(commands(e, EN_KILLFOCUS), 1);
}

// A focused edit's caret blinks at the caret blink time, starts over shown when it moves and
// stays away without the focus.
TEST_F(UiControls, TheCaretBlinksWhileFocused) {
  struct Case {
    LPCWSTR cls;
    DWORD style;
  };
  // Single-line edit, multi-line edit and rich edit must behave the same here.
  const Case cases[] = {{u"Edit", ES_AUTOHSCROLL}, {u"Edit", ES_MULTILINE}, {MSFTEDIT_CLASS, ES_MULTILINE}};
  // With the clock under the test's control, timers fall due when Advance says so; the test
  // neither waits nor depends on the speed of the machine.
  zrtest::ManualClockScope clock;
  // The blink time is a setting shared beyond this test, so it is remembered here and put back at
  // the end.
  UINT was = GetCaretBlinkTime();
  ASSERT_TRUE(SetCaretBlinkTime(400));
  EXPECT_EQ(GetCaretBlinkTime(), 400u);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cls == std::u16string(u"Edit") ? "edit " : "rich edit ") + std::to_string(c.style));
    HWND other = make(u"Button", u"o", 0, 10, 100, 50, 20, 2);
    HWND e = make(c.cls, u"", c.style | WS_BORDER, 10, 10, 200, 40, 1);
    SetFocus(other);
    pump();
    // Forces the outstanding paint and takes a copy of the whole control, so pictures from
    // different moments can be compared for equality.
    auto picture = [&] {
      UpdateWindow(e);
      return zr::ui::BackingStore(e);
    };
    // Taken while another control has the focus: this is the reference without a caret. The edits
    // are empty, so the caret is the one difference expected later.
    QImage without = picture();
    SetFocus(e);
    pump();
    QImage shown = picture();
    EXPECT_NE(shown, without) << "the caret shows at once";
    // 399 ms is one short of the blink time and must change nothing; the single millisecond after
    // it must hide the caret. Together they pin the moment exactly.
    clock.Advance(399);
    pump();
    EXPECT_EQ(picture(), shown);
    clock.Advance(1);
    pump();
    EXPECT_EQ(picture(), without) << "hidden after the blink time";
    clock.Advance(400);
    pump();
    EXPECT_EQ(picture(), shown) << "and back";
    clock.Advance(400);
    pump();
    EXPECT_EQ(picture(), without);
    // The selection is already at 0, so the picture changes because the caret starts over and not
    // because it has moved elsewhere. It was hidden just before, which makes the restart visible.
    SendMessageW(e, EM_SETSEL, 0, 0);
    pump();
    EXPECT_EQ(picture(), shown) << "moving the caret shows it again";
    SetFocus(other);
    pump();
    // A full blink time passes after the focus has left, so a timer still running would bring the
    // caret back and be noticed.
    clock.Advance(400);
    pump();
    EXPECT_EQ(picture(), without) << "no caret without the focus";
    DestroyWindow(e);
    DestroyWindow(other);
  }
  SetCaretBlinkTime(was);
}

TEST_F(UiControls, EditMessagesTable) {
  HWND e = make(u"Edit", u"", ES_MULTILINE | ES_AUTOVSCROLL, 10, 10, 200, 100);
  SetWindowTextW(e, u"first line\r\nsecond\r\nthird");
  struct Row {
    UINT msg;
    WPARAM w;
    LPARAM l;
    LRESULT expected;
  } rows[] = {
      {WM_GETTEXTLENGTH, 0, 0, 25},
      {EM_GETLINECOUNT, 0, 0, 3},
      {EM_LINEINDEX, 1, 0, 12},
      {EM_LINEINDEX, 2, 0, 20},
      {EM_LINEINDEX, 3, 0, -1},
      {EM_LINELENGTH, 13, 0, 6},
      {EM_LINEFROMCHAR, 21, 0, 2},
      {EM_SETSEL, 0, 5, 0},
      {EM_GETSEL, 0, 0, MAKELONG(0, 5)},
      {EM_SETSEL, 3, 1, 0},
      {EM_GETSEL, 0, 0, MAKELONG(1, 3)},
      {EM_SETSEL, 0, -1, 0},
      {EM_GETSEL, 0, 0, MAKELONG(0, 25)},
      {EM_GETMODIFY, 0, 0, FALSE},
      {EM_SETMODIFY, TRUE, 0, 0},
      {EM_GETMODIFY, 0, 0, TRUE},
      {EM_GETLIMITTEXT, 0, 0, 30000},
      {EM_SETREADONLY, TRUE, 0, TRUE},
      {EM_CANUNDO, 0, 0, FALSE},
  };
  for (const Row& r : rows) EXPECT_EQ(SendMessageW(e, r.msg, r.w, r.l), r.expected) << std::hex << r.msg;
  EXPECT_TRUE(GetWindowLongPtrW(e, GWL_STYLE) & ES_READONLY);
  EXPECT_EQ(commands(e, EN_CHANGE), 0) << "a multi-line edit's WM_SETTEXT does not notify";
  // EM_GETLINE has no parameter for the buffer's size; the caller writes it into the first word of
  // the buffer, here 15 of the 16 characters. The copied line is not terminated, so the string is
  // built from the returned length.
  char16_t line[16] = {};
  *reinterpret_cast<WORD*>(line) = 15;
  EXPECT_EQ(SendMessageW(e, EM_GETLINE, 1, reinterpret_cast<LPARAM>(line)), 6);
  EXPECT_EQ(std::u16string(line, 6), u"second");
}

TEST_F(UiControls, EditStylesFilterInput) {
  struct Case {
    DWORD style;
    // The largest number of characters the edit accepts; 0 leaves the edit's own limit in place.
    int limit;
    // Sent one character at a time as WM_CHAR, because the styles act on typed input. The letters
    // among digits are dropped, case is converted, and Enter adds a line break in the multi-line
    // edit but nothing in the single-line one.
    const char16_t* typed;
    const char16_t* expected;
  } cases[] = {
      {ES_NUMBER, 0, u"1a2b3", u"123"},
      {ES_UPPERCASE, 0, u"abC", u"ABC"},
      {ES_LOWERCASE, 0, u"AbC", u"abc"},
      {0, 3, u"abcdef", u"abc"},
      {0, 0, u"a\rb", u"ab"},
      {ES_MULTILINE, 0, u"a\rb", u"a\r\nb"},
      {ES_READONLY, 0, u"abc", u""},
  };
  for (const Case& c : cases) {
    // Copies the typed text into a narrow string for the trace, which works since the cases hold
    // ASCII characters.
    SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
    g_heard.clear();
    HWND e = make(u"Edit", u"", c.style, 10, 10, 150, 40);
    if (c.limit) SendMessageW(e, EM_LIMITTEXT, c.limit, 0);
    for (const char16_t* p = c.typed; *p; ++p) SendMessageW(e, WM_CHAR, *p, 1);
    EXPECT_EQ(textOf(e), c.expected);
    if (c.limit) {
      // The characters typed beyond the limit are refused and reported, here "d", "e" and "f"
      // behind "abc".
      EXPECT_GE(commands(e, EN_MAXTEXT), 1);
    }
    DestroyWindow(e);
  }
}

// Without ES_AUTOHSCROLL the width of the control is the limit: a character that no longer fits is
// refused and reported with EN_MAXTEXT. The second edit differs in that style alone and takes all
// 20.
TEST_F(UiControls, WithoutAutoScrollALineTakesWhatFits) {
  HWND narrow = make(u"Edit", u"", 0, 10, 10, 40, 20);
  HWND scrolls = make(u"Edit", u"", ES_AUTOHSCROLL, 10, 40, 40, 20);
  for (int i = 0; i < 20; ++i) {
    SendMessageW(narrow, WM_CHAR, u'W', 1);
    SendMessageW(scrolls, WM_CHAR, u'W', 1);
  }
  EXPECT_LT(textOf(narrow).size(), 6u);
  EXPECT_GT(textOf(narrow).size(), 0u);
  EXPECT_GE(commands(narrow, EN_MAXTEXT), 1);
  EXPECT_EQ(textOf(scrolls).size(), 20u);
}

// One clipboard serves the whole test. Cutting puts "hello" on it, and pasting at the end of "
// world" gives " worldhello".
TEST_F(UiControls, EditClipboardAndPassword) {
  HWND e = make(u"Edit", u"hello world", 0, 10, 10, 150, 24);
  SendMessageW(e, EM_SETSEL, 0, 5);
  SendMessageW(e, WM_CUT, 0, 0);
  EXPECT_EQ(textOf(e), u" world");
  SendMessageW(e, EM_SETSEL, 6, 6);
  SendMessageW(e, WM_PASTE, 0, 0);
  EXPECT_EQ(textOf(e), u" worldhello");
  HWND pw = make(u"Edit", u"secret", ES_PASSWORD, 10, 40, 150, 24);
  EXPECT_EQ(SendMessageW(pw, EM_GETPASSWORDCHAR, 0, 0), u'*');
  // The copy from the password edit must leave the clipboard as it was. Pasting over the fully
  // selected text of the first edit therefore gives "hello" again and not "secret".
  SendMessageW(pw, EM_SETSEL, 0, -1);
  SendMessageW(pw, WM_COPY, 0, 0);
  SendMessageW(e, EM_SETSEL, 0, -1);
  SendMessageW(e, WM_PASTE, 0, 0);
  EXPECT_EQ(textOf(e), u"hello") << "a password is never copied";
}

TEST_F(UiControls, EditMouseSelectsAndDrawsTheSelection) {
  HWND e = make(u"Edit", u"WWWW WWWW", 0, 10, 10, 150, 24);
  // The answer packs the position of character 4 with x in the low word. Dragging from the left
  // edge to that x covers the first four letters, whatever the font's width.
  LRESULT p4 = SendMessageW(e, EM_POSFROMCHAR, 4, 0);
  win32::PostInputMessage(e, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 5));
  win32::PostInputMessage(e, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(LOWORD(p4), 5));
  win32::PostInputMessage(e, WM_LBUTTONUP, 0, MAKELPARAM(LOWORD(p4), 5));
  pump();
  // Start values that cannot be the result, so the check would fail if the control wrote nothing.
  DWORD from = 9, to = 9;
  SendMessageW(e, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(from, 0u);
  EXPECT_EQ(to, 4u);
  EXPECT_EQ(GetFocus(), e);
  UpdateWindow(e);
  QImage img = zr::ui::BackingStore(e);
  // Counts highlighted pixels on both sides of the selection's end. Some must be on the left and
  // none on the right, which holds the drawn selection to the same place as the reported one.
  int inside = 0, outside = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      ((x < LOWORD(p4)) ? inside : outside) += (img.pixel(x, y) & 0xFFFFFF) == ToColor(GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_GT(inside, 40);
  EXPECT_EQ(outside, 0);
}

}  // namespace

namespace {

// ---- Trackbar ----

TEST_F(UiControls, TrackbarMessagesTable) {
  // The rows follow each other on one trackbar. Raising the minimum to 10 takes the position from
  // 0 along, and a position of 70 stops at the maximum of 50. The page size of 8 is a fifth of the
  // range of 40. With a tick each 10 units the marks between 10 and 50 are 20, 30 and 40.
  HWND tb = make(TRACKBAR_CLASSW, u"", TBS_AUTOTICKS, 10, 10, 200, 30);
  struct Row {
    UINT msg;
    WPARAM w;
    LPARAM l;
    LRESULT expected;
  } rows[] = {
      {TBM_GETRANGEMIN, 0, 0, 0},
      {TBM_GETRANGEMAX, 0, 0, 100},
      {TBM_SETRANGE, TRUE, MAKELPARAM(10, 50), 0},
      {TBM_GETRANGEMAX, 0, 0, 50},
      {TBM_GETPOS, 0, 0, 10},
      {TBM_SETPOS, TRUE, 70, 0},
      {TBM_GETPOS, 0, 0, 50},
      {TBM_SETPOS, TRUE, 20, 0},
      {TBM_GETPOS, 0, 0, 20},
      {TBM_GETPAGESIZE, 0, 0, 8},
      {TBM_SETLINESIZE, 0, 3, 1},
      {TBM_GETLINESIZE, 0, 0, 3},
      {TBM_SETTICFREQ, 10, 0, 0},
      {TBM_GETNUMTICS, 0, 0, 5},  // 20, 30, 40 and the two ends
      {TBM_SETSEL, FALSE, MAKELPARAM(15, 25), 0},
      {TBM_GETSELSTART, 0, 0, 15},
      {TBM_GETSELEND, 0, 0, 25},
      {WM_GETDLGCODE, 0, 0, DLGC_WANTARROWS},
  };
  for (const Row& r : rows) EXPECT_EQ(SendMessageW(tb, r.msg, r.w, r.l), r.expected) << std::hex << r.msg;
  EXPECT_TRUE(heard(WM_HSCROLL).empty()) << "messages do not notify";
  // The thumb sits on the channel where the position says.
  RECT ch, th;
  SendMessageW(tb, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&ch));
  SendMessageW(tb, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&th));
  EXPECT_GT(ch.right - ch.left, 150);
  // The thumb is compared by its middle. Position 20 in a range from 10 to 50 is 10 of 40 units, a
  // quarter of the channel's width; the multiplication comes first so that the integer division
  // does not give 0. Two pixels are allowed for rounding.
  int centre = (th.left + th.right) / 2;
  EXPECT_NEAR(centre, ch.left + (ch.right - ch.left) * (20 - 10) / 40, 2);
  EXPECT_LE(th.top, ch.top);
  EXPECT_GE(th.bottom, ch.bottom);
}

TEST_F(UiControls, TrackbarKeysAndMouseMoveTheThumbAndTellTheParent) {
  HWND tb = make(TRACKBAR_CLASSW, u"", 0, 10, 10, 200, 30);
  // Key messages are then sent to the control that has the focus, as a user's would be.
  SetFocus(tb);
  key(tb, VK_RIGHT);
  key(tb, VK_RIGHT);
  key(tb, VK_LEFT);
  key(tb, VK_NEXT);
  key(tb, VK_END);
  // End goes to the maximum, whatever the smaller steps before it added up to.
  EXPECT_EQ(SendMessageW(tb, TBM_GETPOS, 0, 0), 100);
  std::vector<UINT> codes;
  for (const Heard& h : heard(WM_HSCROLL)) codes.push_back(h.code);
  // Every key press reports its own request and the release reports TB_ENDTRACK. Page Down counts
  // as forward on a horizontal trackbar.
  EXPECT_EQ(codes, (std::vector<UINT>{TB_LINEDOWN, TB_ENDTRACK, TB_LINEDOWN, TB_ENDTRACK, TB_LINEUP, TB_ENDTRACK,
                                      TB_PAGEDOWN, TB_ENDTRACK, TB_BOTTOM, TB_ENDTRACK}));
  // Dragging the thumb to the middle of the channel.
  g_heard.clear();
  RECT ch, th;
  SendMessageW(tb, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&ch));
  SendMessageW(tb, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&th));
  int y = (th.top + th.bottom) / 2;
  // The press has to hit the thumb itself, which End has left at the right end; a press beside it
  // would page instead of dragging.
  win32::PostInputMessage(tb, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((th.left + th.right) / 2, y));
  win32::PostInputMessage(tb, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((ch.left + ch.right) / 2, y));
  win32::PostInputMessage(tb, WM_LBUTTONUP, 0, MAKELPARAM((ch.left + ch.right) / 2, y));
  pump();
  EXPECT_NEAR(SendMessageW(tb, TBM_GETPOS, 0, 0), 50, 2);
  codes.clear();
  for (const Heard& h : heard(WM_HSCROLL)) codes.push_back(h.code);
  // The move gives TB_THUMBTRACK, the release the final TB_THUMBPOSITION, and TB_ENDTRACK closes
  // the sequence.
  EXPECT_EQ(codes, (std::vector<UINT>{TB_THUMBTRACK, TB_THUMBPOSITION, TB_ENDTRACK}));
  // A click on the channel left of the thumb pages down the position.
  g_heard.clear();
  click(tb, ch.left + 2, y);
  // The page size is a fifth of the range 0 to 100, so one page back from about 50 gives about 30.
  // The allowance carries over from the drag.
  EXPECT_NEAR(SendMessageW(tb, TBM_GETPOS, 0, 0), 30, 2);
  ASSERT_FALSE(heard(WM_HSCROLL).empty());
  EXPECT_EQ(heard(WM_HSCROLL)[0].code, UINT(TB_PAGEUP));
}

// Down raises the position on a vertical trackbar too, as the minimum is at the top; the direction
// of the bar decides which scroll message the parent gets.
TEST_F(UiControls, VerticalTrackbarUsesWmVscroll) {
  HWND tb = make(TRACKBAR_CLASSW, u"", TBS_VERT | TBS_NOTICKS, 10, 10, 30, 150);
  key(tb, VK_DOWN);
  EXPECT_EQ(SendMessageW(tb, TBM_GETPOS, 0, 0), 1);
  EXPECT_FALSE(heard(WM_VSCROLL).empty());
  EXPECT_TRUE(heard(WM_HSCROLL).empty());
  RECT th;
  SendMessageW(tb, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&th));
  EXPECT_GT(th.right - th.left, th.bottom - th.top) << "a vertical thumb lies across";
}

TEST_F(UiControls, TrackbarCustomDrawGetsEachPartAndItsDrawingShows) {
  // Static because g_onNotify is a plain function pointer and its lambda cannot capture. It keeps
  // its contents from one run of the test to the next and is therefore cleared first.
  static std::vector<std::pair<DWORD, DWORD_PTR>> stages;
  stages.clear();
  g_onNotify = [](NMHDR* hdr) -> LRESULT {
    if (hdr->code != NM_CUSTOMDRAW) return 0;
    auto* cd = reinterpret_cast<NMCUSTOMDRAW*>(hdr);
    stages.emplace_back(cd->dwDrawStage, cd->dwItemSpec);
    // The parts are announced one by one when this flag is returned for the first stage; without
    // it the handler would hear of no item at all.
    if (cd->dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (cd->dwDrawStage == CDDS_ITEMPREPAINT && cd->dwItemSpec == TBCD_THUMB) {
      HBRUSH red = CreateSolidBrush(RGB(250, 0, 0));
      FillRect(cd->hdc, &cd->rc, red);
      DeleteObject(red);
      // Keeps the trackbar from drawing its own thumb over the red rectangle.
      return CDRF_SKIPDEFAULT;
    }
    return CDRF_DODEFAULT;
  };
  HWND tb = make(TRACKBAR_CLASSW, u"", 0, 10, 10, 200, 30);
  SendMessageW(tb, TBM_SETPOS, TRUE, 50);
  RECT th;
  SendMessageW(tb, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&th));
  EXPECT_EQ(pixelOf(tb, (th.left + th.right) / 2, (th.top + th.bottom) / 2), qRgb(250, 0, 0) & 0xFFFFFF);
  // The opening stage and three parts make four.
  ASSERT_GE(stages.size(), 4u);
  EXPECT_EQ(stages[0].first, DWORD(CDDS_PREPAINT));
  std::vector<DWORD_PTR> parts;
  for (auto& s : stages)
    if (s.first == CDDS_ITEMPREPAINT) parts.push_back(s.second);
  // The thumb comes last since it lies on top of the channel. The exact list also requires that
  // the trackbar was painted once up to here.
  EXPECT_EQ(parts, (std::vector<DWORD_PTR>{TBCD_TICS, TBCD_CHANNEL, TBCD_THUMB}));
}

// ---- Progress bar ----

TEST_F(UiControls, ProgressBarMessagesTableAndDrawing) {
  // The rows run in order, and a setter answers with the value it replaces. 300 is held at the
  // maximum of 200. From 120 a step of 90 would reach 210, which is 10 past the end, and the bar
  // continues from 10. The unknown state 7 is refused with 0 and leaves the error state.
  HWND pb = make(PROGRESS_CLASSW, u"", 0, 10, 10, 102, 20);
  // Filled by the PBM_GETRANGE row while the table runs, and checked after it.
  PBRANGE range{};
  struct Row {
    UINT msg;
    WPARAM w;
    LPARAM l;
    LRESULT expected;
  } rows[] = {
      {PBM_SETRANGE32, 0, 200, MAKELONG(0, 100)},
      {PBM_GETRANGE, TRUE, 0, 0},
      {PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range), 200},
      {PBM_SETPOS, 50, 0, 0},
      {PBM_SETPOS, 300, 0, 50},
      {PBM_GETPOS, 0, 0, 200},
      {PBM_SETPOS, 100, 0, 200},
      {PBM_DELTAPOS, 20, 0, 100},
      {PBM_SETSTEP, 90, 0, 10},
      {PBM_STEPIT, 0, 0, 120},
      {PBM_GETPOS, 0, 0, 10},  // past the end it starts over
      {PBM_SETSTATE, PBST_ERROR, 0, PBST_NORMAL},
      {PBM_GETSTATE, 0, 0, PBST_ERROR},
      {PBM_SETSTATE, 7, 0, 0},
      {PBM_SETBARCOLOR, 0, RGB(0, 0, 255), LRESULT(CLR_DEFAULT)},
      {PBM_SETMARQUEE, TRUE, 0, 0},  // only with PBS_MARQUEE
  };
  for (const Row& r : rows) EXPECT_EQ(SendMessageW(pb, r.msg, r.w, r.l), r.expected) << std::hex << r.msg;
  EXPECT_EQ(range.iHigh, 200);
  // The table has left the error state behind; the normal state is set so that the bar shows its
  // own blue. Position 100 of 200 fills half, so x = 25 lies in the filled part and x = 75 beyond
  // it.
  SendMessageW(pb, PBM_SETSTATE, PBST_NORMAL, 0);
  SendMessageW(pb, PBM_SETPOS, 100, 0);
  EXPECT_EQ(pixelOf(pb, 25, 10), qRgb(0, 0, 255) & 0xFFFFFF);
  EXPECT_EQ(pixelOf(pb, 75, 10), ToColor(GetSysColor(COLOR_BTNFACE)));
  HWND mq = make(PROGRESS_CLASSW, u"", PBS_MARQUEE, 10, 40, 100, 20);
  EXPECT_EQ(SendMessageW(mq, PBM_SETMARQUEE, TRUE, 20), TRUE);
}

// Without colours of its own a progress bar looks as the theme's bar that programs draw themselves.
TEST_F(UiControls, ProgressBarHasTheThemesLook) {
  // Pairs each state of the control with the theme's fill state for it; the control and the
  // reference picture are switched together.
  const std::pair<UINT, int> states[] = {{PBST_NORMAL, PBFS_NORMAL}, {PBST_ERROR, PBFS_ERROR}, {PBST_PAUSED, PBFS_PAUSED}};
  HWND pb = make(PROGRESS_CLASSW, u"", 0, 10, 10, 102, 20);
  SendMessageW(pb, PBM_SETPOS, 50, 0);
  HTHEME theme = OpenThemeData(pb, u"PROGRESS");
  ASSERT_NE(theme, nullptr);
  HDC screen = GetDC(nullptr);
  // The reference is drawn into a bitmap of the control's size with the same theme calls a program
  // would use, so the test compares with the theme and not with fixed colours.
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 102, 20);
  HGDIOBJ old = SelectObject(mem, bmp);
  for (auto [state, fillState] : states) {
    SCOPED_TRACE(state);
    SendMessageW(pb, PBM_SETSTATE, state, 0);
    // The fill lies one pixel inside the frame. Half of the inner width of 100 is 50, so it runs
    // from 1 to 51.
    RECT bar{0, 0, 102, 20}, fill{1, 1, 51, 19};
    // The background goes down first, so parts of the theme that do not cover it completely blend
    // with the same colour as in the control.
    FillRect(mem, &bar, GetSysColorBrush(COLOR_BTNFACE));
    DrawThemeBackground(theme, mem, PP_BAR, 0, &bar, nullptr);
    DrawThemeBackground(theme, mem, PP_FILL, fillState, &fill, nullptr);
    // Two outer corners, a point within the fill, one close to its right and upper edges, and one
    // in the empty part of the bar.
    for (POINT at : {POINT{0, 0}, POINT{10, 10}, POINT{49, 3}, POINT{75, 10}, POINT{101, 19}}) {
      COLORREF want = GetPixel(mem, at.x, at.y);
      EXPECT_EQ(pixelOf(pb, at.x, at.y), ToColor(want)) << at.x << "," << at.y;
    }
  }
  // The bitmap must be out of the context before it can be deleted, so the old one is put back
  // first.
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  CloseThemeData(theme);
}

}  // namespace

namespace {

// ---- ComboBox ----

std::vector<UINT> comboCodes(HWND from) {
  // Returns the WM_COMMAND codes of one control in order, for comparing whole sequences. Nothing
  // in it is particular to combo boxes, and the animation test uses it too.
  std::vector<UINT> out;
  for (const Heard& h : g_heard)
    if (h.msg == WM_COMMAND && h.from == from) out.push_back(h.code);
  return out;
}

TEST_F(UiControls, ComboBoxMessagesTable) {
  // The rows build on each other. Sorted in, "25 fps" goes before "30 fps" and "50 fps" behind
  // both at 2. Texts are found without regard to case. An index past the end is an error and also
  // clears the selection, as the row after it shows.
  HWND cb = make(u"ComboBox", u"", CBS_DROPDOWNLIST | CBS_SORT, 10, 10, 150, 120);
  RECT r;
  GetClientRect(cb, &r);
  EXPECT_LT(r.bottom, 40) << "the window is the field; the height asked for is the dropped list's";
  struct Row {
    UINT msg;
    WPARAM w;
    const char16_t* text;
    LPARAM l;
    LRESULT expected;
  } rows[] = {
      {CB_ADDSTRING, 0, u"30 fps", 0, 0},
      {CB_ADDSTRING, 0, u"25 fps", 0, 0},
      {CB_ADDSTRING, 0, u"50 fps", 0, 2},
      {CB_GETCOUNT, 0, nullptr, 0, 3},
      {CB_GETCURSEL, 0, nullptr, 0, CB_ERR},
      {CB_SETCURSEL, 1, nullptr, 0, 1},
      {CB_GETLBTEXTLEN, 1, nullptr, 0, 6},
      {CB_SETITEMDATA, 2, nullptr, 50, TRUE},
      {CB_GETITEMDATA, 2, nullptr, 0, 50},
      {CB_FINDSTRINGEXACT, WPARAM(-1), u"50 FPS", 0, 2},
      {CB_SELECTSTRING, WPARAM(-1), u"25", 0, 0},
      {CB_GETCURSEL, 0, nullptr, 0, 0},
      {WM_GETTEXTLENGTH, 0, nullptr, 0, 6},
      {CB_SETCURSEL, 9, nullptr, 0, CB_ERR},
      {CB_GETCURSEL, 0, nullptr, 0, CB_ERR},
      {CB_DELETESTRING, 0, nullptr, 0, 2},
      {CB_GETDROPPEDSTATE, 0, nullptr, 0, FALSE},
      {CB_LIMITTEXT, 5, nullptr, 0, CB_ERR},  // no edit in a drop-down list
      {CB_RESETCONTENT, 0, nullptr, 0, CB_OKAY},
      {CB_GETCOUNT, 0, nullptr, 0, 0},
  };
  for (const Row& row : rows) {
    LPARAM l = row.text ? reinterpret_cast<LPARAM>(row.text) : row.l;
    EXPECT_EQ(SendMessageW(cb, row.msg, row.w, l), row.expected) << std::hex << row.msg << " " << std::dec << row.w;
  }
  EXPECT_TRUE(comboCodes(cb).empty()) << "messages do not notify";
}

// A long list drops with a scroll bar; the wheel and the bar stop at its last row.
TEST_F(UiControls, ALongDroppedListScrollsToItsEndAndNoFurther) {
  HWND cb = make(u"ComboBox", u"", CBS_DROPDOWNLIST | WS_VSCROLL, 10, 10, 150, 150);
  for (int i = 0; i < 40; ++i) {
    // Makes 40 different short texts: item 0 is "size A0", item 25 "size Z0", item 26 "size A1"
    // and the last one "size N1".
    std::u16string text = u"size " + std::u16string(1, char16_t(u'A' + i % 26)) + std::u16string(1, char16_t(u'0' + i / 26));
    SendMessageW(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  // The dropped list is a window of its own, and this structure is how its handle is found.
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetComboBoxInfo(cb, &info));
  HWND list = info.hwndList;
  SendMessageW(cb, CB_SHOWDROPDOWN, TRUE, 0);
  ASSERT_TRUE(IsWindowVisible(list));
  EXPECT_TRUE(GetWindowLongPtrW(list, GWL_STYLE) & WS_VSCROLL) << "more items than rows: a scroll bar";
  RECT lc;
  GetClientRect(list, &lc);
  const int h = int(SendMessageW(cb, CB_GETITEMHEIGHT, 0, 0));
  // The list has a border line of one pixel above and below its rows, which is taken off before
  // dividing by the row height.
  const int rows = (lc.bottom - 2) / h;
  ASSERT_LT(rows, 40);
  // The negative delta in the high word turns the wheel towards the user, which scrolls down.
  // Thirty notches ask for more than the list has left, so the position must stop by itself.
  for (int i = 0; i < 30; ++i) SendMessageW(list, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA)), 0);
  EXPECT_EQ(SendMessageW(cb, CB_GETTOPINDEX, 0, 0), 40 - rows) << "the last item stays on the bottom row";
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &si));
  EXPECT_EQ(si.nPos, 40 - rows);
  EXPECT_EQ(si.nMax, 39);
  // With a maximum of 39 and a page of rows the furthest position is 39 - rows + 1, the same 40 -
  // rows at which the list stopped. The bar and the list agree on where the end is.
  EXPECT_EQ(si.nPage, UINT(rows));
  SendMessageW(list, WM_VSCROLL, SB_PAGEUP, 0);
  // One page up from 40 - rows. When two pages cover the whole list the result would be negative,
  // so the expected value stops at 0.
  EXPECT_EQ(SendMessageW(cb, CB_GETTOPINDEX, 0, 0), std::max(0, 40 - 2 * rows));
  SendMessageW(list, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(SendMessageW(cb, CB_GETTOPINDEX, 0, 0), 0);
  EXPECT_EQ(SendMessageW(cb, CB_GETDROPPEDSTATE, 0, 0), TRUE) << "scrolling keeps the list open";
  SendMessageW(cb, CB_SHOWDROPDOWN, FALSE, 0);
}

TEST_F(UiControls, DropDownListChoosesWithTheMouseAndKeys) {
  HWND cb = make(u"ComboBox", u"", CBS_DROPDOWNLIST, 10, 10, 150, 150);
  for (const char16_t* s : {u"low", u"medium", u"high"}) SendMessageW(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  click(cb, 20, 5);
  EXPECT_EQ(SendMessageW(cb, CB_GETDROPPEDSTATE, 0, 0), TRUE);
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetComboBoxInfo(cb, &info));
  HWND list = info.hwndList;
  // A drop-down list has no edit; the combo box itself is reported as the field.
  EXPECT_EQ(info.hwndItem, cb);
  ASSERT_TRUE(IsWindowVisible(list));
  RECT lr, cr;
  GetWindowRect(list, &lr);
  GetWindowRect(cb, &cr);
  EXPECT_EQ(lr.top, cr.bottom) << "the list drops below the field";
  int h = int(SendMessageW(cb, CB_GETITEMHEIGHT, 0, 0));
  // Below the one-pixel border and the first row, at half the height of the second: item 1. The
  // move marks the item under the pointer and the release chooses it.
  win32::PostInputMessage(list, WM_MOUSEMOVE, 0, MAKELPARAM(10, 1 + h + h / 2));
  win32::PostInputMessage(list, WM_LBUTTONUP, 0, MAKELPARAM(10, 1 + h + h / 2));
  pump();
  EXPECT_EQ(SendMessageW(cb, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendMessageW(cb, CB_GETDROPPEDSTATE, 0, 0), FALSE);
  EXPECT_FALSE(IsWindowVisible(list));
  // The complete order for a choice made with the mouse. The selection is reported before the list
  // closes, so a parent can read it in either notification.
  EXPECT_EQ(comboCodes(cb), (std::vector<UINT>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
  g_heard.clear();
  // With the list closed the arrow key changes the selection at once and reports it without
  // dropping the list.
  key(cb, VK_DOWN);
  EXPECT_EQ(SendMessageW(cb, CB_GETCURSEL, 0, 0), 2);
  key(cb, VK_F4);
  key(cb, VK_ESCAPE);
  // F4 opens the list and Escape closes it. The cancelled list reports CBN_SELENDCANCEL and no
  // second CBN_SELCHANGE.
  EXPECT_EQ(comboCodes(cb), (std::vector<UINT>{CBN_SELCHANGE, CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
}

TEST_F(UiControls, DropDownComboHasAnEditThatNotifiesThroughTheCombo) {
  HWND cb = make(u"ComboBox", u"", CBS_DROPDOWN | CBS_AUTOHSCROLL, 10, 10, 150, 150);
  SendMessageW(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"alpha"));
  // 1001 is the identifier of the edit that the combo box creates as its child.
  HWND edit = GetDlgItem(cb, 1001);
  ASSERT_NE(edit, nullptr);
  SendMessageW(cb, CB_SETCURSEL, 0, 0);
  EXPECT_EQ(textOf(edit), u"alpha");
  SetFocus(cb);
  // The combo box does not keep the focus but passes it on to its edit, where the typing goes.
  EXPECT_EQ(GetFocus(), edit);
  SendMessageW(edit, WM_CHAR, u'x', 1);
  EXPECT_EQ(textOf(cb), u"x") << "the selected text was replaced";
  std::vector<UINT> codes = comboCodes(cb);
  // The edit's own notifications go to the combo box, which turns them into CBN codes and sends
  // these to the parent. They are looked up singly, since the test does not fix their order.
  EXPECT_NE(std::find(codes.begin(), codes.end(), UINT(CBN_EDITCHANGE)), codes.end());
  EXPECT_NE(std::find(codes.begin(), codes.end(), UINT(CBN_EDITUPDATE)), codes.end());
  EXPECT_NE(std::find(codes.begin(), codes.end(), UINT(CBN_SETFOCUS)), codes.end());
  // Accepted here because there is an edit to limit; the drop-down list in the table above answers
  // CB_ERR.
  EXPECT_EQ(SendMessageW(cb, CB_LIMITTEXT, 3, 0), TRUE);
  SendMessageW(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"beta"));
  // Input through the shown windows: the focus passed on to the edit stays there (no ping-pong
  // between the toolkit's focus and the windows'), and the edit's arrow keys choose in the list.
  key(edit, VK_DOWN);
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_EQ(SendMessageW(cb, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(textOf(cb), u"beta");
}

TEST_F(UiControls, OwnerDrawnComboDrawsItsFieldThroughTheParent) {
  g_onDrawItem = [](DRAWITEMSTRUCT* dis) {
    // CtlType tells which kind of control asks, so requests from other kinds are left unpainted.
    if (dis->CtlType != ODT_COMBOBOX) return;
    HBRUSH b = CreateSolidBrush(RGB(200, 0, 200));
    FillRect(dis->hDC, &dis->rcItem, b);
    DeleteObject(b);
  };
  HWND cb = make(u"ComboBox", u"", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 10, 10, 150, 150, 9);
  // Without CBS_HASSTRINGS the lParam is not a text but the item's value, so a plain number can be
  // passed.
  SendMessageW(cb, CB_ADDSTRING, 0, 42);
  SendMessageW(cb, CB_SETCURSEL, 0, 0);
  EXPECT_EQ(pixelOf(cb, 30, 10), qRgb(200, 0, 200) & 0xFFFFFF);
  auto drawn = heard(WM_DRAWITEM);
  ASSERT_FALSE(drawn.empty());
  // The request names the combo box and its identifier, which is how a parent knows which control
  // to paint.
  EXPECT_EQ(drawn.back().from, cb);
  EXPECT_EQ(drawn.back().id, 9u);
}

}  // namespace

namespace {

// ---- Tooltip ----

std::vector<UINT> notices(UINT from, UINT first, UINT last) {
  // Notification codes are negative numbers kept in a UINT and count downwards, so the first code
  // of a range is the larger number. That is why the test reads code <= first and code >= last.
  std::vector<UINT> out;
  for (const Heard& h : g_heard)
    if (h.msg == WM_NOTIFY && h.id == from && h.code <= first && h.code >= last) out.push_back(h.code);
  return out;
}

TEST_F(UiControls, TooltipShowsAfterTheDelayOverARelayedToolAndAsksForText) {
  // The delay before the tip shows is measured with this clock, so the test can look just before
  // and after it.
  zrtest::ManualClockScope clock;
  HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, parent,
                             nullptr, nullptr, nullptr);
  ASSERT_NE(tip, nullptr);
  TTTOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  // This tool is a rectangle in the parent and not a window: uId is a number of the caller's
  // choice, which returns as the sender's identifier in the notifications.
  ti.hwnd = parent;
  ti.uId = 5;
  ti.rect = RECT{10, 10, 60, 40};
  // No text is stored; the tip asks the parent with TTN_GETDISPINFO when it is about to show.
  ti.lpszText = LPSTR_TEXTCALLBACKW;
  ASSERT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
  EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
  g_onNotify = [](NMHDR* hdr) -> LRESULT {
    if (hdr->code == TTN_GETDISPINFOW) {
      auto* di = reinterpret_cast<NMTTDISPINFOW*>(hdr);
      // The answer is a string literal, so it stays valid after the handler has returned.
      di->lpszText = const_cast<LPWSTR>(u"Play the source");
    }
    return 0;
  };
  // The tool was added without subclassing, so the program has to relay the mouse messages itself.
  // The point (20, 20) is within the tool's rectangle.
  MSG m{parent, WM_MOUSEMOVE, 0, MAKELPARAM(20, 20), 0, {}, 0};
  SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
  pump();
  EXPECT_FALSE(IsWindowVisible(tip)) << "not before the initial delay";
  clock.Advance(600);
  pump();
  EXPECT_TRUE(IsWindowVisible(tip));
  // The text is fetched before the tip is shown, since its size depends on it.
  EXPECT_EQ(notices(5, TTN_FIRST, TTN_LAST), (std::vector<UINT>{TTN_GETDISPINFOW, TTN_SHOW}));
  RECT r;
  GetWindowRect(tip, &r);
  POINT at{20, 20};
  ClientToScreen(parent, &at);
  EXPECT_GT(r.top, at.y) << "below the pointer";
  EXPECT_GT(r.right - r.left, 40);
  // Leaving the tool pops the tip.
  m.lParam = MAKELPARAM(200, 200);
  SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
  // Checked without pumping: the relayed move itself hides the tip.
  EXPECT_FALSE(IsWindowVisible(tip));
  EXPECT_EQ(notices(5, TTN_FIRST, TTN_LAST).back(), UINT(TTN_POP));
  DestroyWindow(tip);
}

TEST_F(UiControls, TooltipToolsTableAndTracking) {
  HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0, parent, nullptr, nullptr,
                             nullptr);
  HWND button = make(u"Button", u"b", 0, 100, 100, 50, 20, 3);
  TTTOOLINFOA ti{};
  ti.cbSize = sizeof ti;
  // TTF_IDISHWND says that uId is a window, the button, whose whole area is the tool. TTF_SUBCLASS
  // lets the tip watch that window's messages, so nothing has to be relayed.
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti.hwnd = parent;
  ti.uId = reinterpret_cast<UINT_PTR>(button);
  // The 8-bit forms of the structure and messages are used here, so the text is converted on the
  // way in and on the way out.
  ti.lpszText = const_cast<char*>("Start");
  ASSERT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
  char buf[80] = {};
  // For TTM_GETTEXT the same field points to the buffer that receives the text; the answer of 5 is
  // the length of "Start" without its terminator.
  ti.lpszText = buf;
  EXPECT_EQ(SendMessageA(tip, TTM_GETTEXTA, 80, reinterpret_cast<LPARAM>(&ti)), 5);
  EXPECT_STREQ(buf, "Start");
  ti.lpszText = const_cast<char*>("Stop");
  SendMessageA(tip, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
  ti.lpszText = buf;
  SendMessageA(tip, TTM_GETTEXTA, 80, reinterpret_cast<LPARAM>(&ti));
  EXPECT_STREQ(buf, "Stop");
  TTHITTESTINFOW hit{};
  hit.hwnd = button;
  // In client coordinates of the window named in hwnd, here the button itself.
  hit.pt = POINT{3, 3};
  hit.ti.cbSize = sizeof hit.ti;
  EXPECT_TRUE(SendMessageW(tip, TTM_HITTESTW, 0, reinterpret_cast<LPARAM>(&hit)));
  EXPECT_EQ(hit.ti.uId, reinterpret_cast<UINT_PTR>(button));
  struct Row {
    UINT msg;
    WPARAM w;
    LPARAM l;
    LRESULT expected;
  } rows[] = {
      {TTM_SETDELAYTIME, TTDT_INITIAL, 250, 0},
      {TTM_GETDELAYTIME, TTDT_INITIAL, 0, 250},
      {TTM_SETDELAYTIME, TTDT_AUTOMATIC, 100, 0},
      {TTM_GETDELAYTIME, TTDT_AUTOPOP, 0, 1000},
      {TTM_SETMAXTIPWIDTH, 0, 300, -1},
      {TTM_GETMAXTIPWIDTH, 0, 0, 300},
      {TTM_SETTIPBKCOLOR, RGB(235, 238, 243), 0, 0},
      {TTM_GETTIPBKCOLOR, 0, 0, LRESULT(RGB(235, 238, 243))},
  };
  // The automatic delay of 100 sets the other times from one number, and the time a tip stays is
  // ten times that: 1000. The earlier maximum width of -1 means that no width was set.
  for (const Row& r : rows) EXPECT_EQ(SendMessageW(tip, r.msg, r.w, r.l), r.expected) << std::hex << r.msg;
  EXPECT_NE(SendMessageW(tip, WM_GETFONT, 0, 0), 0) << "a tooltip always has a font to copy";
  // The subclassed button relays its own mouse moves.
  SendMessageW(button, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
  // Shows the tip for the tool under the pointer at once, without waiting for the delay. That is
  // why the mouse move on the button has to come first.
  SendMessageW(tip, TTM_POPUP, 0, 0);
  EXPECT_TRUE(IsWindowVisible(tip));
  EXPECT_EQ(pixelOf(tip, 2, 2), qRgb(235, 238, 243) & 0xFFFFFF);
  // The toolkit's own flags are checked as well: a tip that took the activation would deactivate
  // the window the user is working in.
  QWidget* tipWidget = zr::ui::PeerOf(tip);
  ASSERT_NE(tipWidget, nullptr);
  EXPECT_TRUE(tipWidget->testAttribute(Qt::WA_ShowWithoutActivating)) << "a tip does not take activation";
  EXPECT_TRUE(tipWidget->windowFlags() & Qt::WindowStaysOnTopHint);
  SendMessageW(tip, TTM_POP, 0, 0);
  EXPECT_FALSE(IsWindowVisible(tip));
  // A tracking tool shows where it is told.
  TTTOOLINFOW track{};
  track.cbSize = sizeof track;
  track.uFlags = TTF_TRACK | TTF_ABSOLUTE;
  track.hwnd = parent;
  track.uId = 9;
  track.lpszText = const_cast<LPWSTR>(u"00:01:02");
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&track));
  // The position is set before the tip is activated, so it appears there. TTF_ABSOLUTE makes the
  // tip use exactly these screen coordinates.
  SendMessageW(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(300, 200));
  SendMessageW(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&track));
  RECT r;
  GetWindowRect(tip, &r);
  EXPECT_EQ(r.left, 300);
  EXPECT_EQ(r.top, 200);
  EXPECT_TRUE(IsWindowVisible(tip));
  SendMessageW(tip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&track));
  EXPECT_FALSE(IsWindowVisible(tip));
  DestroyWindow(tip);
  // The tip leaves a property on the button it subclasses. The button outlives the tip here, so
  // the property must be gone or later messages would refer to a destroyed window.
  EXPECT_EQ(GetPropW(button, u"zr.tooltip.owner"), nullptr) << "the subclass is undone";
}

// TTM_TRACKACTIVATE's record names the tool only; whatever its text field holds is not read.
// A titled tip keeps a margin of background inside its border and shows the title's icon left of
// the title, the text below both.
TEST_F(UiControls, TitledTooltipHasMarginsAndItsIcon) {
  struct Case {
    WPARAM icon;
    // The side of the square icon in pixels; 0 stands for no icon and skips the icon checks.
    int iconSize;
  };
  const Case cases[] = {{TTI_NONE, 0}, {TTI_WARNING, 16}, {TTI_ERROR_LARGE, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.icon);
    HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0, parent, nullptr,
                               nullptr, nullptr);
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    ti.hwnd = parent;
    ti.uId = 1;
    ti.lpszText = const_cast<LPWSTR>(u"Resize videos with ultra high quality");
    ASSERT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
    ASSERT_TRUE(SendMessageW(tip, TTM_SETTITLEW, c.icon, reinterpret_cast<LPARAM>(u"Quality")));
    // A tracking tool shows when it is activated, without a pointer or a delay, so the title's
    // layout can be examined directly.
    SendMessageW(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
    pump();
    ASSERT_TRUE(IsWindowVisible(tip));
    UpdateWindow(tip);
    QImage img = zr::ui::BackingStore(tip);
    ASSERT_FALSE(img.isNull());
    // The background is sampled at the left edge, halfway down, inside the border. It is read from
    // the picture, so the test does not depend on a certain colour.
    QRgb back = img.pixel(2, img.height() / 2) & 0xFFFFFF;
    // True when the rectangle holds nothing but background. A QRect's right and bottom are its
    // last pixels, so the loops include them.
    auto plain = [&](QRect r) {
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
          if ((img.pixel(x, y) & 0xFFFFFF) != back) return false;
      return true;
    };
    QRect inside = img.rect().adjusted(1, 1, -2, -2);
    const int margin = 5;
    // Four strips, 5 pixels wide, along the inner edges. Title, text or icon reaching into one of
    // them would bring in another colour.
    EXPECT_TRUE(plain(QRect(inside.left(), inside.top(), inside.width(), margin))) << "top margin";
    EXPECT_TRUE(plain(QRect(inside.left(), inside.bottom() - margin + 1, inside.width(), margin))) << "bottom margin";
    EXPECT_TRUE(plain(QRect(inside.left(), inside.top(), margin, inside.height()))) << "left margin";
    EXPECT_TRUE(plain(QRect(inside.right() - margin + 1, inside.top(), margin, inside.height()))) << "right margin";
    if (c.iconSize) {
      QRect icon(inside.left() + margin + 1, inside.top() + margin + 1, c.iconSize, c.iconSize);
      EXPECT_FALSE(plain(icon)) << "the icon shows";
      // Two margins, the icon and at least 12 pixels for the text under it: 38 for the small icon
      // and 54 for the large one.
      EXPECT_GE(img.height(), 2 * margin + c.iconSize + 12) << "room for the icon and the text";
    }
    DestroyWindow(tip);
  }
}

TEST_F(UiControls, TooltipTrackActivateNamesTheToolOnly) {
  HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0, parent, nullptr, nullptr,
                             nullptr);
  TTTOOLINFOW track{};
  track.cbSize = sizeof track;
  track.uFlags = TTF_TRACK | TTF_ABSOLUTE;
  track.hwnd = parent;
  track.uId = 4;
  track.lpszText = const_cast<LPWSTR>(u"stored");
  ASSERT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&track)));
  // TTM_TRACKACTIVATE has no separate 8-bit and wide forms, so the control cannot tell which kind
  // of record it gets. It may use the window and the identifier to find the tool and has to leave
  // the text pointer alone.
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "W record" : "A record");
    // Short unterminated buffers: reading them as text overruns the heap block.
    auto narrow = std::make_unique<char[]>(3);
    // Three bytes in all, which read as 16-bit characters contain no complete terminator.
    std::memcpy(narrow.get(), "ab", 3);
    auto unterminated = std::make_unique<char16_t[]>(2);
    unterminated[0] = u'x';
    unterminated[1] = u'y';
    TTTOOLINFOA a{};
    a.cbSize = sizeof a;
    a.hwnd = parent;
    a.uId = 4;
    a.lpszText = narrow.get();
    TTTOOLINFOW w{};
    w.cbSize = sizeof w;
    w.hwnd = parent;
    w.uId = 4;
    w.lpszText = reinterpret_cast<LPWSTR>(unterminated.get());
    LPARAM which = wide ? reinterpret_cast<LPARAM>(&w) : reinterpret_cast<LPARAM>(&a);
    SendMessageW(tip, TTM_TRACKACTIVATE, TRUE, which);
    EXPECT_TRUE(IsWindowVisible(tip));
    WCHAR buf[80] = {};
    TTTOOLINFOW current{};
    current.cbSize = sizeof current;
    current.lpszText = reinterpret_cast<LPWSTR>(buf);
    ASSERT_TRUE(SendMessageW(tip, TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(&current)));
    EXPECT_EQ(current.uId, 4u);
    // The text comes from the tool as it was added, not from the record that activated it.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buf)), u"stored");
    SendMessageW(tip, TTM_TRACKACTIVATE, FALSE, which);
    EXPECT_FALSE(IsWindowVisible(tip));
  }
  DestroyWindow(tip);
}

}  // namespace

namespace {

// ---- Rich edit ----

TEST_F(UiControls, ReadOnlyRichEditAsksForTheSizeItsTextNeeds) {
  // Static because the notification handler cannot capture; it holds the rectangle of the latest
  // EN_REQUESTRESIZE.
  static RECT asked;
  asked = RECT{};
  g_onNotify = [](NMHDR* hdr) -> LRESULT {
    if (hdr->code == EN_REQUESTRESIZE) asked = reinterpret_cast<REQRESIZE*>(hdr)->rc;
    return 0;
  };
  HWND re = make(MSFTEDIT_CLASS, u"", ES_READONLY | ES_MULTILINE, 10, 10, 300, 40);
  SendMessageW(re, EM_SETBKGNDCOLOR, 0, LPARAM(GetSysColor(COLOR_BTNFACE)));
  // A rich edit sends the notifications named in its event mask. ENM_CHANGE is left out, so
  // setting the text must stay silent.
  SendMessageW(re, EM_SETEVENTMASK, 0, ENM_REQUESTRESIZE);
  SetWindowTextW(re, u"The file C:\\Videos\\holiday.mp4 already exists in the target folder. Replace it?");
  EXPECT_TRUE(heard(WM_COMMAND).empty()) << "no EN_CHANGE without ENM_CHANGE";
  // The narrowest width that keeps the line count of a wide layout.
  auto heightAt = [&](int width) {
    // The control and its text rectangle are made one pixel high, so the text does not fit and the
    // answer is the height it needs at this width. The handler runs inside EM_REQUESTRESIZE, so
    // asked is up to date when it returns.
    MoveWindow(re, 10, 10, width, 1, FALSE);
    RECT fr{0, 0, width, 1};
    SendMessageW(re, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&fr));
    SendMessageW(re, EM_REQUESTRESIZE, 0, 0);
    return asked.bottom - asked.top;
  };
  // At 2000 pixels the text stays on one line; that height is the measure for the search below.
  int wide = heightAt(2000);
  int narrow = heightAt(100);
  EXPECT_GT(wide, 5);
  EXPECT_GT(narrow, 2 * wide) << "a narrow control needs more lines";
  // Halves the interval of widths: a height above the one-line height means too narrow and raises
  // lo, otherwise hi goes below the width tried. Since hi may pass below the narrowest fitting
  // width, lo ends on that width or one pixel short of it, which is why lo + 2 is used afterwards.
  int lo = 0, hi = 2000;
  while (hi > lo) {
    int mid = (lo + hi) / 2;
    if (heightAt(mid) > wide) lo = mid + 1;
    else hi = mid - 1;
  }
  EXPECT_GT(lo, 200);
  EXPECT_LE(heightAt(lo + 2), wide);
  // The request keeps the width it was given and changes the height.
  EXPECT_EQ(asked.right - asked.left, lo + 2);
  EXPECT_EQ(heard(WM_NOTIFY).back().code, UINT(EN_REQUESTRESIZE));
}

TEST_F(UiControls, RichEditDetectsLinksAndReportsClicks) {
  static CHARRANGE clicked;
  clicked = CHARRANGE{-1, -1};
  g_onNotify = [](NMHDR* hdr) -> LRESULT {
    auto* link = reinterpret_cast<ENLINK*>(hdr);
    // The notification is taken as an ENLINK after its code has been compared; the order of the
    // two conditions matters, because other notifications are smaller structures.
    if (hdr->code == EN_LINK && link->msg == WM_LBUTTONUP) clicked = link->chrg;
    return 0;
  };
  HWND re = make(RICHEDIT_CLASSW, u"", ES_READONLY | ES_MULTILINE, 10, 10, 300, 40);
  SendMessageW(re, EM_AUTOURLDETECT, AURL_ENABLEURL, 0);
  SendMessageW(re, EM_SETEVENTMASK, 0, ENM_LINK | ENM_CHANGE);
  SetWindowTextW(re, u"Visit https://example.com/help. Thanks");
  // Character 10 lies in the link, which starts after the 6 characters of "Visit ". The small
  // offsets put the click on the letter instead of its corner.
  LRESULT at = SendMessageW(re, EM_POSFROMCHAR, 10, 0);
  click(re, LOWORD(at) + 1, HIWORD(at) + 3);
  EXPECT_EQ(clicked.cpMin, 6);
  // The link is 24 characters long, so it runs from 6 to 30, with the end position not included.
  EXPECT_EQ(clicked.cpMax, 30) << "the closing full stop is not part of the link";
  char16_t part[32] = {};
  // The range 6 to 11 covers five characters, and the buffer has room for them and the terminator.
  TEXTRANGEW tr{{6, 11}, part};
  EXPECT_EQ(SendMessageW(re, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&tr)), 5);
  EXPECT_EQ(std::u16string(part), u"https");
  // The link is drawn in the link colour.
  UpdateWindow(re);
  QImage img = zr::ui::BackingStore(re);
  // Counted over the whole control, as the position of the letters depends on the font; exact
  // matches leave out smoothed edges.
  int linkPixels = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) linkPixels += (img.pixel(x, y) & 0xFFFFFF) == ToColor(GetSysColor(COLOR_HOTLIGHT));
  EXPECT_GT(linkPixels, 30);
}

}  // namespace

namespace {

// ---- Up-down ----

TEST_F(UiControls, UpDownStepsItsBuddyAndAsksFirst) {
  // Created directly before the up-down control because UDS_AUTOBUDDY takes the preceding sibling
  // as the buddy.
  HWND edit = make(u"Edit", u"", WS_BORDER, 10, 10, 80, 22, 20);
  HWND ud = make(UPDOWN_CLASSW, u"", UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 0, 0, 16, 22, 21);
  EXPECT_EQ(SendMessageW(ud, UDM_GETBUDDY, 0, 0), reinterpret_cast<LRESULT>(edit));
  RECT e, u;
  GetWindowRect(edit, &e);
  GetWindowRect(ud, &u);
  // The up-down control is attached over the edit's right border, which makes the two overlap by 2
  // pixels.
  EXPECT_EQ(e.right - 2, u.left) << "aligned at the buddy's right edge";
  struct Row {
    UINT msg;
    WPARAM w;
    LPARAM l;
    LRESULT expected;
  } rows[] = {
      {UDM_GETRANGE, 0, 0, MAKELONG(0, 100)},  // from 100 down to 0 until set
      {UDM_SETRANGE32, 0, 1500, 0},
      {UDM_SETPOS32, 0, 999, 0},
      {UDM_GETPOS32, 0, 0, 999},
      {UDM_SETBASE, 16, 0, 10},
      {UDM_SETBASE, 10, 0, 16},
      {UDM_SETBASE, 7, 0, 0},
  };
  // The new range runs from 0 up to 1500, so the upper arrow counts upwards from here on.
  // UDM_SETBASE answers with the former base and refuses 7 with 0, which leaves base 10 in place.
  for (const Row& r : rows) EXPECT_EQ(SendMessageW(ud, r.msg, r.w, r.l), r.expected) << std::hex << r.msg;
  click(ud, 8, 3);  // the upper arrow
  // UDS_SETBUDDYINT writes the new position into the edit, with a separator between the thousands.
  EXPECT_EQ(textOf(edit), u"1,000");
  EXPECT_EQ(SendMessageW(ud, UDM_GETPOS32, 0, 0), 1000);
  auto deltas = heard(WM_NOTIFY);
  ASSERT_FALSE(deltas.empty());
  // The parent is asked with UDN_DELTAPOS before the position changes, and the scroll messages
  // follow afterwards.
  EXPECT_EQ(deltas[0].code, UINT(UDN_DELTAPOS));
  std::vector<UINT> codes;
  for (const Heard& h : heard(WM_VSCROLL)) codes.push_back(h.code);
  EXPECT_EQ(codes, (std::vector<UINT>{SB_THUMBPOSITION, SB_ENDSCROLL}));
  // The buddy's arrow keys step too; typed text is read back.
  SendMessageW(edit, WM_KEYDOWN, VK_DOWN, 1);
  // The key went to the edit, not to the up-down control; UDS_ARROWKEYS lets the control step from
  // there, 1000 back to 999.
  EXPECT_EQ(SendMessageW(ud, UDM_GETPOS32, 0, 0), 999);
  SetWindowTextW(edit, u"1,200");
  BOOL error = TRUE;
  // The position is read from the buddy's text at this moment, with the separator understood. The
  // flag starts as TRUE, so FALSE must have been written by the control.
  EXPECT_EQ(SendMessageW(ud, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)), 1200);
  EXPECT_FALSE(error);
  // A parent that refuses the change keeps the position.
  g_onNotify = [](NMHDR* hdr) -> LRESULT { return hdr->code == UDN_DELTAPOS; };
  // The handler set above answers the question with a nonzero value, so the click leaves the
  // position at 1200.
  click(ud, 8, 3);
  EXPECT_EQ(SendMessageW(ud, UDM_GETPOS32, 0, 0), 1200);
}

// ---- Date and time picker ----

std::u16string dtText(HWND h) { return textOf(h); }

TEST_F(UiControls, DateTimePickerFormatsAndEditsFields) {
  HWND date = make(DATETIMEPICK_CLASSW, u"", DTS_LONGDATEFORMAT, 10, 10, 200, 24, 30);
  HWND time = make(DATETIMEPICK_CLASSW, u"", DTS_TIMEFORMAT, 10, 40, 120, 24, 31);
  // The third value is the day of the week and is left at 0. The picker works it out from the
  // date, as "Saturday" below shows.
  SYSTEMTIME st{2026, 2, 0, 28, 21, 5, 9, 0};
  EXPECT_EQ(SendMessageW(date, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st)), TRUE);
  EXPECT_EQ(SendMessageW(time, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st)), TRUE);
  EXPECT_EQ(dtText(date), u"Saturday, February 28, 2026");
  EXPECT_EQ(dtText(time), u"9:05:09 PM");
  // February has no 30th, so the time is refused and the date shown stays as it was.
  SYSTEMTIME bad{2026, 2, 0, 30, 0, 0, 0, 0};
  EXPECT_EQ(SendMessageW(date, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&bad)), FALSE);
  EXPECT_EQ(SendMessageW(date, DTM_SETSYSTEMTIME, GDT_NONE, 0), FALSE) << "only with DTS_SHOWNONE";
  EXPECT_TRUE(heard(WM_NOTIFY).empty()) << "messages do not notify";

  // Keys: the first field (month) gets the focus; up moves it, right goes to the day.
  SetFocus(date);
  // The weekday follows along: four weeks after Saturday, February 28 is Saturday, March 28.
  key(date, VK_UP);
  EXPECT_EQ(dtText(date), u"Saturday, March 28, 2026");
  key(date, VK_RIGHT);
  SendMessageW(date, WM_CHAR, u'3', 1);
  SendMessageW(date, WM_CHAR, u'1', 1);
  SYSTEMTIME got{};
  EXPECT_EQ(SendMessageW(date, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&got)), GDT_VALID);
  EXPECT_EQ(got.wMonth, 3);
  EXPECT_EQ(got.wDay, 31);
  EXPECT_EQ(got.wDayOfWeek, 2);  // a Tuesday
  int changes = 0;
  for (const Heard& h : heard(WM_NOTIFY)) changes += h.code == UINT(DTN_DATETIMECHANGE) && h.from == date;
  // One for the month and one for each typed digit: the "3" already makes it the 3rd and the "1"
  // after it the 31st. DTM_SETSYSTEMTIME does not count.
  EXPECT_EQ(changes, 3);
  // A full day moved on to the year; back to the month, one up: the day is cut to April's 30.
  key(date, VK_LEFT);
  key(date, VK_LEFT);
  key(date, VK_UP);
  SendMessageW(date, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&got));
  EXPECT_EQ(got.wMonth, 4);
  // April 31 does not exist, and the day is cut back instead of moving the date on into May.
  EXPECT_EQ(got.wDay, 30);

  // The time picker's arrows step the hour; the range holds it.
  SYSTEMTIME range[2] = {{2026, 2, 0, 28, 8, 0, 0, 0}, {2026, 2, 0, 28, 21, 30, 0, 0}};
  EXPECT_EQ(SendMessageW(time, DTM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(range)), TRUE);
  SetFocus(time);
  RECT c;
  GetClientRect(time, &c);
  // The upper arrow of the time picker, at its right edge. An hour after 9:05:09 PM would be
  // 10:05:09 PM, past the limit, so the time becomes the limit itself, 21:30, minutes included.
  click(time, c.right - 8, 4);
  SendMessageW(time, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&got));
  EXPECT_EQ(got.wHour, 21) << "held at the end of the range";
  EXPECT_EQ(got.wMinute, 30);
}

TEST_F(UiControls, DateTimePickerWithShowNone) {
  HWND dt = make(DATETIMEPICK_CLASSW, u"", DTS_SHOWNONE, 10, 10, 150, 24);
  // The style allows the state without a date, which the picker in the test before refused.
  EXPECT_EQ(SendMessageW(dt, DTM_SETSYSTEMTIME, GDT_NONE, 0), TRUE);
  SYSTEMTIME got{};
  EXPECT_EQ(SendMessageW(dt, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&got)), GDT_NONE);
  // Checking the box makes the date valid again without one having been set.
  click(dt, 8, 12);  // the check box
  EXPECT_EQ(SendMessageW(dt, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&got)), GDT_VALID);
  // Text between single quotes is copied as it stands, so the hyphens are not taken for parts of
  // the format.
  SendMessageW(dt, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(u"yyyy'-'MM'-'dd"));
  SYSTEMTIME st{2025, 7, 0, 4, 0, 0, 0, 0};
  SendMessageW(dt, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
  EXPECT_EQ(dtText(dt), u"2025-07-04");
}

}  // namespace

namespace {

// ---- Animation ----

// Reads a whole file.
std::vector<uint8_t> fileBytes(const std::string& path) {
  std::vector<uint8_t> out;
  // A file that cannot be opened gives an empty vector; the caller notices by the size it expects.
  if (FILE* f = fopen(path.c_str(), "rb")) {
    uint8_t buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.insert(out.end(), buf, buf + n);
    fclose(f);
  }
  return out;
}

TEST_F(UiControls, AnimationPlaysClipsMadeByFfmpeg) {
  zrtest::TempDir dir;
  // The clip's frame timer runs on this clock, so playing three frames takes no real time.
  zrtest::ManualClockScope clock;
  const char* formats[] = {"bgr24", "pal8"};
  // One run makes both clips, one more decodes their first frames as the reference (BGRA).
  std::string makeClips = "ffmpeg -v error -y -f lavfi -i testsrc=size=32x24:rate=10 -filter_complex "
                     "\"[0]split[a][b];[b]format=pal8[p]\" -map [a] -frames:v 3 -c:v rawvideo -pix_fmt bgr24 '" +
                     dir.file("bgr24.avi") + "' -map [p] -frames:v 3 -c:v rawvideo -pix_fmt pal8 '" +
                     dir.file("pal8.avi") + "'";
  // Needs the ffmpeg program on the machine that runs the tests; without it the test fails here.
  // The paths are quoted for the shell.
  ASSERT_EQ(std::system(makeClips.c_str()), 0);
  std::string decode = "ffmpeg -v error -y -i '" + dir.file("bgr24.avi") + "' -i '" + dir.file("pal8.avi") +
                       "' -map 0:v -frames:v 1 -f rawvideo -pix_fmt bgra '" + dir.file("bgr24.raw") +
                       "' -map 1:v -frames:v 1 -f rawvideo -pix_fmt bgra '" + dir.file("pal8.raw") + "'";
  ASSERT_EQ(std::system(decode.c_str()), 0);
  for (const char* format : formats) {
    SCOPED_TRACE(format);
    g_heard.clear();
    std::string avi = dir.file(std::string(format) + ".avi");
    std::vector<uint8_t> ref = fileBytes(dir.file(std::string(format) + ".raw"));
    // 32 by 24 pixels of 4 bytes: 3072 for exactly one frame.
    ASSERT_EQ(ref.size(), size_t(32 * 24 * 4));
    HWND an = make(ANIMATE_CLASSW, u"", 0, 10, 10, 100, 100, 40);
    // Widens byte by byte, which is enough for a path of ASCII characters.
    std::u16string path(avi.begin(), avi.end());
    ASSERT_EQ(SendMessageW(an, ACM_OPENW, 0, reinterpret_cast<LPARAM>(path.c_str())), TRUE);
    RECT r;
    GetClientRect(an, &r);
    EXPECT_EQ(r.right, 32) << "the control takes the clip's size";
    for (auto [x, y] : {std::pair{2, 2}, std::pair{20, 5}, std::pair{30, 22}, std::pair{10, 15}}) {
      // The first byte of pixel (x, y) in the reference, row by row with 4 bytes each: (20, 5)
      // starts at (5 * 32 + 20) * 4 = 720. The bytes are in the order blue, green, red, so red is
      // b[2].
      const uint8_t* b = &ref[size_t((y * 32 + x) * 4)];
      QRgb want = qRgb(b[2], b[1], b[0]) & 0xFFFFFF;
      QRgb got = pixelOf(an, x, y);
      // Two steps of difference per channel are allowed between the two ways of decoding.
      EXPECT_NEAR(qRed(got), qRed(want), 2) << x << "," << y;
      EXPECT_NEAR(qGreen(got), qGreen(want), 2) << x << "," << y;
      EXPECT_NEAR(qBlue(got), qBlue(want), 2) << x << "," << y;
    }
    // Plays once, from frame 0 to 0xFFFF, which stands for the clip's last frame.
    EXPECT_EQ(SendMessageW(an, ACM_PLAY, 1, MAKELPARAM(0, 0xFFFF)), TRUE);
    EXPECT_EQ(SendMessageW(an, ACM_ISPLAYING, 0, 0), TRUE);
    // At ten frames a second a frame lasts 100 ms, so four steps go past the end of the three
    // frames. The pump after each step lets the timer message arrive before the next one is due.
    for (int i = 0; i < 4; ++i) {
      clock.Advance(100);
      pump();
    }
    EXPECT_EQ(SendMessageW(an, ACM_ISPLAYING, 0, 0), FALSE) << "one pass of three frames";
    EXPECT_EQ(comboCodes(an), (std::vector<UINT>{ACN_START, ACN_STOP}));
    DestroyWindow(an);
  }
}

TEST_F(UiControls, AnimationRefusesWhatItCannotShow) {
  zrtest::TempDir dir;
  std::string bad = dir.file("bad.avi");
  FILE* f = fopen(bad.c_str(), "wb");
  fputs("RIFF\x10\x00\x00\x00" "AVI junk", f);
  fclose(f);
  // The same control gets one refused file after the other. Playing then fails as well, because no
  // clip is open.
  HWND an = make(ANIMATE_CLASSW, u"", ACS_CENTER, 10, 10, 100, 100);
  std::u16string path(bad.begin(), bad.end());
  EXPECT_EQ(SendMessageW(an, ACM_OPENW, 0, reinterpret_cast<LPARAM>(path.c_str())), FALSE);
  EXPECT_EQ(SendMessageW(an, ACM_OPENW, 0, reinterpret_cast<LPARAM>(u"/no/such/clip.avi")), FALSE);
  EXPECT_EQ(SendMessageW(an, ACM_PLAY, 1, MAKELPARAM(0, 0xFFFF)), FALSE);
}

}  // namespace

namespace {

// ---- Strings in the caller's character set ----

TEST_F(UiControls, EightBitCallersGetTheirStringsConverted) {
  HWND lb = make(u"ListBox", u"", LBS_SORT, 10, 10, 100, 100);
  // The 8-bit messages take and give UTF-8. The sort acts on the converted text, so "Audio", added
  // with the wide message, goes in front and "Vidéo" moves to index 1.
  EXPECT_EQ(SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Vidéo")), 0);
  EXPECT_EQ(SendMessageW(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Audio")), 0);
  char a[32] = {};
  EXPECT_EQ(SendMessageA(lb, LB_GETTEXTLEN, 1, 0), 6) << "UTF-8 bytes";
  EXPECT_EQ(SendMessageA(lb, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(a)), 6);
  EXPECT_STREQ(a, "Vidéo");
  char16_t w[32] = {};
  // The same item has 5 characters for a wide caller and 6 bytes for an 8-bit one, as the é takes
  // two bytes. Lengths are counted in the caller's units.
  EXPECT_EQ(SendMessageW(lb, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(w)), 5);
  EXPECT_EQ(std::u16string(w), u"Vidéo");
  EXPECT_EQ(SendMessageA(lb, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>("audio")), 0);

  HWND cb = make(u"ComboBox", u"", CBS_DROPDOWNLIST, 10, 120, 100, 100);
  SendMessageA(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("25 fps"));
  EXPECT_EQ(SendMessageA(cb, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(a)), 6);
  EXPECT_STREQ(a, "25 fps");

  HWND e = make(u"Edit", u"", 0, 10, 200, 100, 20);
  SendMessageA(e, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("naïve"));
  EXPECT_EQ(textOf(e), u"naïve");
  // As with the wide form, the first word of the buffer carries its size, here counted in bytes.
  // The line is not terminated, so it is compared by the returned length of 6, where the ï takes
  // two bytes.
  char line[16] = {};
  *reinterpret_cast<WORD*>(line) = 15;
  EXPECT_EQ(SendMessageA(e, EM_GETLINE, 0, reinterpret_cast<LPARAM>(line)), 6);
  EXPECT_EQ(std::string(line, 6), "naïve");
}

}  // namespace

namespace {

TEST_F(UiControls, DatePickerDropsACalendarAndTakesTheDayClicked) {
  HWND dt = make(DATETIMEPICK_CLASSW, u"", DTS_SHORTDATEFORMAT, 10, 10, 150, 24, 50);
  // The hour is set although the format shows the date alone, so that the check below can tell
  // whether a choice in the calendar keeps it.
  SYSTEMTIME st{2026, 12, 0, 15, 10, 0, 0, 0};
  SendMessageW(dt, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
  RECT c;
  GetClientRect(dt, &c);
  // The button that drops the calendar, 8 pixels in from the right edge and halfway down.
  click(dt, c.right - 8, c.bottom / 2);
  // The calendar exists while it is dropped, so its handle is fetched anew after each opening.
  HWND cal = reinterpret_cast<HWND>(SendMessageW(dt, DTM_GETMONTHCAL, 0, 0));
  ASSERT_NE(cal, nullptr);
  EXPECT_TRUE(IsWindowVisible(cal));
  // December 2026 starts on a Tuesday: the 24th is in the fourth week row, Thursday column.
  int cell = 22, header = 24;
  // Counted from 0 at the upper left day, a Sunday, so the index is 25: column 25 % 7 = 4 and row
  // 25 / 7 = 3. The click then lands in the middle of that cell, at x = 4 + 88 + 11 = 103 and y =
  // 24 + 22 + 66 + 11 = 123.
  int index = 2 + 23;  // two days of November, then the 24th
  click(cal, 4 + (index % 7) * cell + cell / 2, header + cell + (index / 7) * cell + cell / 2);
  EXPECT_FALSE(IsWindow(cal));
  SYSTEMTIME got{};
  SendMessageW(dt, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&got));
  EXPECT_EQ(got.wDay, 24);
  EXPECT_EQ(got.wHour, 10) << "the time of day stays";
  std::vector<UINT> codes;
  for (const Heard& h : heard(WM_NOTIFY))
    if (h.from == dt && h.code != UINT(NM_SETFOCUS)) codes.push_back(h.code);
  // The change is reported while the calendar is still open, and the closing after it. The focus
  // notification is left out of the comparison.
  EXPECT_EQ(codes, (std::vector<UINT>{DTN_DROPDOWN, DTN_DATETIMECHANGE, DTN_CLOSEUP}));
  // Escape closes it without a change; destroying the picker takes an open calendar along.
  key(dt, VK_F4);
  cal = reinterpret_cast<HWND>(SendMessageW(dt, DTM_GETMONTHCAL, 0, 0));
  ASSERT_NE(cal, nullptr);
  key(cal, VK_ESCAPE);
  EXPECT_FALSE(IsWindow(cal));
  key(dt, VK_F4);
  cal = reinterpret_cast<HWND>(SendMessageW(dt, DTM_GETMONTHCAL, 0, 0));
  // The calendar is open at this moment and has to go together with the picker that dropped it.
  DestroyWindow(dt);
  EXPECT_FALSE(IsWindow(cal));
}

}  // namespace

namespace {

TEST_F(UiControls, OrdinaryWindowsGetWorkingScrollBars) {
  // A second top-level window of the parent's class, so its scroll messages reach parentProc and
  // are recorded like those of the controls.
  HWND w = CreateWindowExW(0, u"ZrCtlParent", u"scrolled", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_VISIBLE, 50, 50, 200, 150,
                           nullptr, nullptr, nullptr, nullptr);
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 999, 100, 0, 0};
  SetScrollInfo(w, SB_VERT, &si, TRUE);
  pump();
  UpdateWindow(w);
  // The bar lies in the frame, beside the client area, and is drawn there.
  RECT wr, c;
  GetWindowRect(w, &wr);
  GetClientRect(w, &c);
  // The expected places of the frame's parts for this style and size, relative to the window's
  // corner. The style is read back from the window, so the layout is that of the window as it is
  // now.
  win32::FrameLayout f = win32::FrameLayoutOf(DWORD(GetWindowLongW(w, GWL_STYLE)), 0, 200, 150);
  EXPECT_EQ(c.right, f.client.right - f.client.left);
  EXPECT_EQ(f.vscroll.right - f.vscroll.left, GetSystemMetrics(SM_CXVSCROLL));
  HDC wdc = GetWindowDC(w);
  // A window context covers the frame as well as the client area. A pixel in the middle of the bar
  // must differ from the plain face colour, which shows that something was drawn there.
  EXPECT_NE(GetPixel(wdc, (f.vscroll.left + f.vscroll.right) / 2, 75) & 0xFFFFFF, GetSysColor(COLOR_BTNFACE) & 0xFFFFFF);
  ReleaseDC(w, wdc);
  QWidget* peer = zr::ui::PeerOf(w);
  ASSERT_NE(peer, nullptr);
  // Qt draws the caption and border: the widget starts inside them.
  QPoint arrow(f.vscroll.left + 8 - f.inner.left, f.vscroll.bottom - 5 - f.inner.top);
  // Two thirds of the way down the bar. The position is 0, so the thumb is at the top and this
  // point lies on the page below it.
  QPoint page(arrow.x(), f.vscroll.top + (f.vscroll.bottom - f.vscroll.top) * 2 / 3 - f.inner.top);
  g_heard.clear();
  // The input goes to the toolkit's widget instead of being posted as a message, so the way from
  // the widget's mouse events to the bar in the frame is tested too.
  QTest::mousePress(peer, Qt::LeftButton, Qt::NoModifier, arrow);   // the lower arrow
  QTest::mouseRelease(peer, Qt::LeftButton, Qt::NoModifier, arrow);
  QTest::mousePress(peer, Qt::LeftButton, Qt::NoModifier, page);   // the page below the thumb
  QTest::mouseRelease(peer, Qt::LeftButton, Qt::NoModifier, page);
  pump();
  std::vector<UINT> codes;
  for (const Heard& h : heard(WM_VSCROLL)) codes.push_back(h.code);
  EXPECT_EQ(codes, (std::vector<UINT>{SB_LINEDOWN, SB_ENDSCROLL, SB_PAGEDOWN, SB_ENDSCROLL}));
  EXPECT_EQ(heard(WM_VSCROLL)[0].from, nullptr) << "a window's own bar, not a control";
  // This window has no owner among the fixture's windows, so TearDown would not remove it.
  DestroyWindow(w);
}

}  // namespace

namespace {

TEST_F(UiControls, MoreListStyles) {
  // Owner-drawn items of their own heights.
  static const UINT kHeights[] = {10, 30, 20};
  g_onNotify = nullptr;
  HWND var = make(u"ListBox", u"", LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS, 10, 10, 100, 100, 60);
  // WM_MEASUREITEM is answered by a parent procedure; set the heights afterwards as a parent would.
  for (const char16_t* s : {u"a", u"b", u"c"}) SendMessageW(var, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  // The heights 10, 30 and 20 put item 2 at 10 + 30 = 40 to 60, and a point at y = 25 falls into
  // item 1, which lies between 10 and 40.
  for (int i = 0; i < 3; ++i) SendMessageW(var, LB_SETITEMHEIGHT, i, kHeights[i]);
  RECT r;
  SendMessageW(var, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.top, 40);
  EXPECT_EQ(r.bottom, 60);
  EXPECT_EQ(SendMessageW(var, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 25)), 1);
  // Multiple selection: each click toggles.
  HWND multi = make(u"ListBox", u"", LBS_MULTIPLESEL | LBS_NOTIFY, 120, 10, 100, 100, 61);
  for (const char16_t* s : {u"a", u"b", u"c"}) SendMessageW(multi, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessageW(multi, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
  click(multi, 3, r.top + 2);
  EXPECT_EQ(SendMessageW(multi, LB_GETSEL, 1, 0), 1);
  click(multi, 3, r.top + 2);
  EXPECT_EQ(SendMessageW(multi, LB_GETSEL, 1, 0), 0);
  EXPECT_EQ(SendMessageW(multi, LB_SETCURSEL, 0, 0), LB_ERR) << "not for multiple selection";
  // The index -1 stands for all items at once, here three.
  EXPECT_EQ(SendMessageW(multi, LB_SETSEL, TRUE, -1), 0);
  EXPECT_EQ(SendMessageW(multi, LB_GETSELCOUNT, 0, 0), 3);
  // A simple combo box: an edit above a list that is always there.
  HWND simple = make(u"ComboBox", u"", CBS_SIMPLE, 230, 10, 120, 120, 62);
  for (const char16_t* s : {u"one", u"two"}) SendMessageW(simple, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetComboBoxInfo(simple, &info));
  // Unlike the drop-down list, this style has an edit, which is reported as the field.
  EXPECT_NE(info.hwndItem, simple);
  EXPECT_TRUE(IsWindowVisible(info.hwndList));
  EXPECT_EQ(GetParent(info.hwndList), simple);
  int h = int(SendMessageW(simple, CB_GETITEMHEIGHT, 0, 0));
  g_heard.clear();
  // One pixel of border, one row and half of the next: the second item, "two".
  click(info.hwndList, 5, 1 + h + h / 2);
  EXPECT_EQ(SendMessageW(simple, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(textOf(info.hwndItem), u"two");
  // The list does not open or close, so there is no CBN_DROPDOWN and no CBN_CLOSEUP around the
  // choice.
  EXPECT_EQ(comboCodes(simple), (std::vector<UINT>{CBN_SELCHANGE, CBN_SELENDOK}));
}

}  // namespace

namespace {

TEST_F(UiControls, AControlDestroyedByItsParentInsideANotificationIsSafe) {
  // Dialogs end from BN_CLICKED, in-place editors go on EN_KILLFOCUS: the control's state must
  // outlive the message that is still running.
  struct Case {
    const char16_t* cls;
    DWORD style;
    // The message whose handling makes the control notify its parent, which then destroys it.
    UINT input;  // WM_LBUTTONUP after a press, WM_CHAR, or WM_KEYDOWN
    WPARAM w;
  } cases[] = {
      {u"Button", BS_AUTOCHECKBOX, WM_LBUTTONUP, 0},
      {u"Edit", 0, WM_CHAR, u'a'},
      {u"ListBox", LBS_NOTIFY, WM_KEYDOWN, VK_DOWN},
      {u"ComboBox", CBS_DROPDOWNLIST, WM_KEYDOWN, VK_DOWN},
  };
  for (const Case& c : cases) {
    HWND h = make(c.cls, u"x", c.style, 10, 10, 100, 60);
    // Both messages go to each control, which keeps the loop free of special cases: the list takes
    // the first, the combo box the second. One item is enough for Down to change the selection.
    SendMessageW(h, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"a"));
    SendMessageW(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"a"));
    // The press comes before the destroying is switched on, so it is the release, where the button
    // reports its click, that ends the control.
    if (c.input == WM_LBUTTONUP) SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    g_destroyOnCommand = true;
    // Sent and not posted, so the destruction happens while this call is still inside the
    // control's procedure. For the mouse the lParam is the point of the press, for the keys a
    // repeat count of 1.
    SendMessageW(h, c.input, c.w, c.input == WM_LBUTTONUP ? MAKELPARAM(3, 3) : 1);
    g_destroyOnCommand = false;
    EXPECT_FALSE(IsWindow(h));
    // Delivers what was still queued for the window that no longer exists.
    pump();
  }
}

}  // namespace
