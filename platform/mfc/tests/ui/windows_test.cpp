// The window classes: message maps crack each kind of entry, commands route from the view to the
// application, update handlers set menus and controls, notifications reflect to their controls,
// data exchange moves and checks values, the pump pre-translates and idles.
#include <afxwin.h>
#include <afxcmn.h>
#include <afxdlgs.h>
#include <afxeditbrowsectrl.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "zr_test.h"
#include "zr_ui.h"

namespace {

// Handlers of the windows, the document, the view, the frame and the application write here. Most
// tests compare the whole vector, so an extra call fails them just as a missing one does.
std::vector<std::string> g_log;

// The parameters are long long to match %lld, so callers can pass UINT, int or LONG values without
// a cast. Arguments that the format does not use are ignored, and text beyond 127 characters is
// cut.
std::string Fmt(const char* fmt, long long a = 0, long long b = 0, long long c = 0, long long d = 0) {
  char buf[128];
  snprintf(buf, sizeof buf, fmt, a, b, c, d);
  return buf;
}

// Notification codes are unsigned, so -2 wraps to a large value here. The handlers cast the code
// back to int, which is why the logs read -2.
const UINT kNmClick = static_cast<UINT>(-2);
// The number is given out at run time, so it cannot be a case constant. The map has an entry kind
// of its own for such messages.
const UINT kRegistered = RegisterWindowMessageA("ZrMfcWindowsTestMessage");

// ---- a window with one handler per entry kind ----
class CProbeWnd : public CWnd {
 public:
  HBRUSH m_hbrReflect = nullptr;

 protected:
  // The base call decides whether creation goes on; the log entry is made before it, from the size
  // asked for.
  afx_msg int OnCreate(LPCREATESTRUCT cs) {
    g_log.push_back(Fmt("create %lld", cs->cx));
    return CWnd::OnCreate(cs);
  }
  afx_msg void OnDestroy() {
    g_log.push_back("destroy");
    CWnd::OnDestroy();
  }
  afx_msg void OnSize(UINT type, int cx, int cy) { g_log.push_back(Fmt("size %lld %lld %lld", type, cx, cy)); }
  afx_msg void OnMouseMove(UINT flags, CPoint p) { g_log.push_back(Fmt("move %lld %lld %lld", flags, p.x, p.y)); }
  afx_msg void OnKeyDown(UINT ch, UINT rep, UINT flags) { g_log.push_back(Fmt("key %lld %lld %lld", ch, rep, flags)); }
  afx_msg void OnTimer(UINT_PTR id) { g_log.push_back(Fmt("timer %lld", static_cast<long long>(id))); }
  // TRUE says that the background is done, so the default handling does not erase it.
  afx_msg BOOL OnEraseBkgnd(CDC* dc) {
    g_log.push_back(dc == nullptr ? "erase null" : "erase dc");
    return TRUE;
  }
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint p) {
    g_log.push_back(Fmt("wheel %lld %lld %lld %lld", flags, delta, p.x, p.y));
    return TRUE;
  }
  // The last number is 1 when no control sent the message, that is, when lParam was 0 and the
  // scroll came from the window's own bar.
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    g_log.push_back(Fmt("hscroll %lld %lld %lld", code, pos, bar == nullptr));
  }
  // Logs whether the handle in wParam came back as this very object, not as some other wrapper of
  // the same window.
  afx_msg void OnContextMenu(CWnd* w, CPoint p) {
    g_log.push_back(Fmt("context %lld %lld %lld", w == this, p.x, p.y));
  }
  afx_msg void OnShowWindow(BOOL show, UINT status) { g_log.push_back(Fmt("show %lld %lld", show, status)); }
  // The value returned must come out of SendMessage unchanged. 42 could not be mistaken for a
  // default answer of 0 or 1.
  afx_msg LRESULT OnUser5(WPARAM w, LPARAM l) {
    g_log.push_back(Fmt("user5 %lld %lld", static_cast<long long>(w), static_cast<long long>(l)));
    return 42;
  }
  afx_msg LRESULT OnRegistered(WPARAM w, LPARAM) {
    g_log.push_back(Fmt("registered %lld", static_cast<long long>(w)));
    return 7;
  }
  afx_msg void OnCmd100() { g_log.push_back("cmd 100"); }
  // The id is passed in, so one handler can serve the whole range and still tell the commands
  // apart.
  afx_msg void OnCmdRange(UINT id) { g_log.push_back(Fmt("range %lld", id)); }
  afx_msg void OnClicked301() { g_log.push_back("clicked 301"); }
  // A notify handler returns nothing; its answer goes through the result pointer and becomes the
  // return value of the WM_NOTIFY message.
  afx_msg void OnClick300(NMHDR* nm, LRESULT* result) {
    g_log.push_back(Fmt("notify %lld %lld", static_cast<long long>(nm->idFrom), static_cast<int>(nm->code)));
    *result = 99;
  }
  // The base call is what offers the message to the control that sent it. Without it a control's
  // own colour handler would never run, and its brush would not come back to the sender.
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* w, UINT kind) {
    g_log.push_back(Fmt("ctlcolor %lld", kind));
    return CWnd::OnCtlColor(dc, w, kind);
  }
  DECLARE_MESSAGE_MAP()
};

// Both ends of the command range belong to it: 200 and 210 are handled, 211 is not. The click
// entry and the notify entry have different ids, so the tests can send each one to an id that only
// the other handles.
BEGIN_MESSAGE_MAP(CProbeWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_SIZE()
  ON_WM_MOUSEMOVE()
  ON_WM_KEYDOWN()
  ON_WM_TIMER()
  ON_WM_ERASEBKGND()
  ON_WM_MOUSEWHEEL()
  ON_WM_HSCROLL()
  ON_WM_CONTEXTMENU()
  ON_WM_SHOWWINDOW()
  ON_WM_CTLCOLOR()
  ON_MESSAGE(WM_USER + 5, OnUser5)
  ON_REGISTERED_MESSAGE(kRegistered, OnRegistered)
  ON_COMMAND(100, OnCmd100)
  ON_COMMAND_RANGE(200, 210, OnCmdRange)
  ON_BN_CLICKED(301, OnClicked301)
  ON_NOTIFY(kNmClick, 300, OnClick300)
END_MESSAGE_MAP()

// ---- a control that handles its own notifications ----
class CReflectingCtrl : public CWnd {
 public:
  // When TRUE, the control reports its click as not handled, and the parent gets it next.
  BOOL m_bPassClickOn = FALSE;
  HBRUSH m_hbr = nullptr;

 protected:
  // The _EX form returns whether the control keeps the notification. TRUE ends it here, FALSE lets
  // the parent's map see it as well.
  afx_msg BOOL OnReflectedClick() {
    g_log.push_back("control clicked");
    return !m_bPassClickOn;
  }
  // Answers 5 where the parent's handler would answer 99, so the result shows who handled the
  // notification.
  afx_msg void OnReflectedNotify(NMHDR* nm, LRESULT* result) {
    g_log.push_back(Fmt("control notify %lld", static_cast<int>(nm->code)));
    *result = 5;
  }
  // Logs the kind of control and whether a device context came with the message, then answers with
  // the brush the test put in m_hbr.
  afx_msg HBRUSH CtlColor(CDC* dc, UINT kind) {
    g_log.push_back(Fmt("control color %lld %lld", kind, dc != nullptr));
    return m_hbr;
  }
  DECLARE_MESSAGE_MAP()
};

// The code 0 in the first entry is BN_CLICKED, so a plain button click reflects to it.
BEGIN_MESSAGE_MAP(CReflectingCtrl, CWnd)
  ON_CONTROL_REFLECT_EX(0, OnReflectedClick)
  ON_NOTIFY_REFLECT(kNmClick, OnReflectedNotify)
  ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

// ---- document, view, frame and application with the same command ids ----
enum : UINT {
  // The ids run on from 1000, so kIdFrame is 1003. kIdFrameCommand lies above 0x8000 because a
  // dialog passes commands from there up on to its owner but keeps lower ones, which it takes for
  // the ids of its controls.
  kIdAll = 1000,
  kIdView,
  kIdDoc,
  kIdFrame,
  kIdApp,
  kIdNoHandler,
  kIdText,
  kIdPassOn,
  kIdFrameCommand = 0x8100,
};

class CTestDoc : public CDocument {
 public:
  // Starts FALSE, so the document's command is disabled until a test enables it.
  BOOL m_bDocEnabled = FALSE;

 protected:
  // The view, the document, the frame and the application each have a handler for kIdAll. The log
  // then shows which one the routing reached first.
  afx_msg void OnAll() { g_log.push_back("doc all"); }
  afx_msg void OnDoc() { g_log.push_back("doc doc"); }
  afx_msg void OnUpdateDoc(CCmdUI* ui) { ui->Enable(m_bDocEnabled); }
  // Reached only because the view's handler for the same id lets the routing go on. The check mark
  // in the menu is the proof.
  afx_msg void OnUpdatePassOn(CCmdUI* ui) { ui->SetCheck(1); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestDoc, CDocument)
  ON_COMMAND(kIdAll, OnAll)
  ON_COMMAND(kIdDoc, OnDoc)
  ON_UPDATE_COMMAND_UI(kIdDoc, OnUpdateDoc)
  ON_UPDATE_COMMAND_UI(kIdPassOn, OnUpdatePassOn)
END_MESSAGE_MAP()

class CTestView : public CView {
  // Lets the frame make the view from the runtime class in the creation context; the tests never
  // construct this view themselves.
  DECLARE_DYNCREATE(CTestView)

 public:
  int m_nDraws = 0;
  int m_nInitialUpdates = 0;
  // The answer given for a key message: TRUE stops the key before it is dispatched.
  BOOL m_bEatKeys = FALSE;
  void OnDraw(CDC* dc) override {
    ++m_nDraws;
    dc->FillSolidRect(0, 0, 4, 4, RGB(255, 0, 0));
  }
  void OnInitialUpdate() override { ++m_nInitialUpdates; }
  // A return of TRUE means that the message is used up, so the pump does not dispatch it. Key
  // messages do not reach the base class here; other messages do.
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_KEYDOWN) {
      g_log.push_back(Fmt("view pretranslate %lld", static_cast<long long>(msg->wParam)));
      return m_bEatKeys;
    }
    return CView::PreTranslateMessage(msg);
  }

 protected:
  afx_msg void OnAll() { g_log.push_back("view all"); }
  afx_msg void OnView() { g_log.push_back("view view"); }
  afx_msg void OnUpdateView(CCmdUI* ui) { ui->SetCheck(1); }
  // Changes only the text and says nothing about enabling. Whether the item is enabled then
  // depends on some target having a handler for the command.
  afx_msg void OnUpdateRange(CCmdUI* ui) { ui->SetText("Renamed"); }
  // Marks the update as not handled, so the routing goes on past the view to the document.
  afx_msg void OnUpdatePassOn(CCmdUI* ui) { ui->ContinueRouting(); }
  afx_msg void OnKeyDown(UINT ch, UINT, UINT) { g_log.push_back(Fmt("view key %lld", ch)); }
  DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(CTestView, CView)

BEGIN_MESSAGE_MAP(CTestView, CView)
  ON_COMMAND(kIdAll, OnAll)
  ON_COMMAND(kIdView, OnView)
  ON_UPDATE_COMMAND_UI(kIdView, OnUpdateView)
  ON_UPDATE_COMMAND_UI_RANGE(kIdText, kIdText, OnUpdateRange)
  ON_UPDATE_COMMAND_UI(kIdPassOn, OnUpdatePassOn)
  ON_WM_KEYDOWN()
END_MESSAGE_MAP()

class CTestFrame : public CFrameWnd {
 public:
  // Read each time the update handler runs, so a change shows at the next menu or the next idle
  // pass, not at once.
  BOOL m_bFrameEnabled = TRUE;

 protected:
  afx_msg void OnAll() { g_log.push_back("frame all"); }
  afx_msg void OnFrame() { g_log.push_back("frame frame"); }
  afx_msg void OnText() { g_log.push_back("frame text"); }
  afx_msg void OnUpdateFrame(CCmdUI* ui) { ui->Enable(m_bFrameEnabled); }
  DECLARE_MESSAGE_MAP()
};

// OnFrame serves two ids with the same log text: one in the range of control ids and one in the
// range that dialogs pass on. kIdText has a command handler here while its update handler is in
// the view.
BEGIN_MESSAGE_MAP(CTestFrame, CFrameWnd)
  ON_COMMAND(kIdAll, OnAll)
  ON_COMMAND(kIdFrame, OnFrame)
  ON_COMMAND(kIdFrameCommand, OnFrame)
  ON_COMMAND(kIdText, OnText)
  ON_UPDATE_COMMAND_UI(kIdFrame, OnUpdateFrame)
END_MESSAGE_MAP()

class CTestApp : public CWinApp {
 public:
  CTestApp() : CWinApp("MfcWindowsTest") {}
  // The counts passed to OnIdle, in order, so a test can see that the loop starts at 0 and goes on
  // while more work is asked for.
  std::vector<LONG> m_idleCounts;
  // With a window to watch: its enabled state after the idle work, then the main window closes.
  HWND m_hWatched = nullptr;
  BOOL m_watchedEnabled = TRUE;
  // The watched window is looked at only when the base class has no more idle work, so the update
  // handlers have run by then. Clearing the handle first makes this happen once. The close is
  // posted, not sent, so OnIdle returns before the main window goes. With no window to watch this
  // only records the count.
  BOOL OnIdle(LONG lCount) override {
    m_idleCounts.push_back(lCount);
    const BOOL more = CWinApp::OnIdle(lCount);
    if (!more && m_hWatched != nullptr) {
      m_watchedEnabled = ::IsWindowEnabled(m_hWatched);
      m_hWatched = nullptr;
      ::PostMessage(m_pMainWnd->m_hWnd, WM_CLOSE, 0, 0);
    }
    return more;
  }

 protected:
  afx_msg void OnApp() { g_log.push_back("app app"); }
  afx_msg void OnAll() { g_log.push_back("app all"); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
  ON_COMMAND(kIdApp, OnApp)
  ON_COMMAND(kIdAll, OnAll)
  ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CTestApp theApp;

// A bar that runs the frame's update handlers on its controls at idle time.
class CTestBar : public CWnd {
 protected:
  // The frame is the target, so the routing goes through its active view and document too. TRUE
  // disables buttons for which no handler is found.
  afx_msg LRESULT OnIdleUpdate(WPARAM, LPARAM) {
    UpdateDialogControls(GetParentFrame(), TRUE);
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestBar, CWnd)
  ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdate)
END_MESSAGE_MAP()

// A window with values exchanged with its child windows.
class CExchangeWnd : public CWnd {
 public:
  // These starting values are what the child windows must show after the first exchange: "first",
  // "12", "7" and "2.5".
  CString m_name = "first";
  int m_count = 12;
  UINT m_size = 7;
  double m_rate = 2.5;

 protected:
  // Each check must directly follow the exchange of its own field, since a failure puts the focus
  // on the field exchanged last. A failure also leaves the function at once, so the fields after
  // it are not read while those before it have already changed.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, 11, m_name);
    DDV_MaxChars(pDX, m_name, 8);
    DDX_Text(pDX, 12, m_count);
    DDV_MinMaxInt(pDX, m_count, 0, 100);
    // Exchanged as unsigned and without a range check: "4000000000" is taken, although it is too
    // large for an int, and "-1" is refused.
    DDX_Text(pDX, 13, m_size);
    DDX_Text(pDX, 14, m_rate);
    DDV_MinMaxDouble(pDX, m_rate, 0.5, 4.0);
  }
};

// Empties the queue and returns without waiting. Messages are dispatched directly, so
// PreTranslateMessage does not run; a test that needs it calls PumpMessage on the application.
void Pump() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

class MfcWindows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Keeps a platform the environment already names, because the last argument is 0. It comes
    // before Initialize since Qt reads the variable when its application object is made.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_TRUE(zr::ui::Initialize());
  }
  static void TearDownTestSuite() { zr::ui::Shutdown(); }
  // The handler keeps the text of each message box and answers OK, so that no box waits for a
  // user. It refers to this fixture, so the handler from before must be put back when the test
  // ends.
  void SetUp() override {
    g_log.clear();
    previousBox_ = win32::SetMessageBoxHandler([this](HWND, const char* text, const char*, UINT) {
      boxes_.push_back(text);
      return IDOK;
    });
  }
  // Messages left over are delivered while this test's fixture still stands. The idle call with
  // count 1 lets MFC drop the temporary window objects that FromHandle made, so that none lasts
  // into the next test.
  void TearDown() override {
    win32::SetMessageBoxHandler(previousBox_);
    Pump();
    theApp.OnIdle(1);
  }
  std::vector<std::string> boxes_;
  win32::MessageBoxHandler previousBox_;
};

// One message to send, the single log entry it must cause and the value SendMessage must return.
struct CrackCase {
  const char* name;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  const char* logged;
  LRESULT result;
};

TEST_F(MfcWindows, EachEntryKindCracksItsParameters) {
  CProbeWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(0, nullptr, "probe", WS_POPUP, 0, 0, 120, 80, nullptr, nullptr));
  // The 120 is the width passed to CreateEx, so the creation data reached the handler intact.
  EXPECT_EQ(g_log, std::vector<std::string>{"create 120"});
  EXPECT_EQ(CWnd::FromHandlePermanent(wnd.m_hWnd), &wnd);
  EXPECT_EQ(CWnd::FromHandle(wnd.m_hWnd), &wnd);
  // A real window to name as the sender. No CWnd object is attached to it, so there is nothing to
  // reflect a notification to and the parent's own entries are tested.
  HWND child = CreateWindowExA(0, AfxRegisterWndClass(0), "c", WS_CHILD, 0, 0, 5, 5, wnd.m_hWnd,
                               reinterpret_cast<HMENU>(300), nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  NMHDR nm{child, 300, kNmClick};
  // Id 301 has a click entry but no notify entry, so this notification must find no handler.
  NMHDR nmOther{child, 301, kNmClick};

  // The words of the parameters are split and keep their signs: the mouse position (-3, 7) comes
  // back negative, and the wheel's high word gives -120. The key's lParam 0x001E0001 splits into
  // repeat count 1 and flags 0x1E, which is 30. A handled command returns 1. The 6 of the colour
  // case is the distance of WM_CTLCOLORSTATIC from WM_CTLCOLORMSGBOX, the first message of that
  // family.
  const CrackCase cases[] = {
      {"size", WM_SIZE, SIZE_RESTORED, MAKELPARAM(30, 40), "size 0 30 40", 0},
      {"mouse", WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-3, 7), "move 1 -3 7", 0},
      {"key", WM_KEYDOWN, 0x41, 0x001E0001, "key 65 1 30", 0},
      {"timer", WM_TIMER, 7, 0, "timer 7", 0},
      {"wheel", WM_MOUSEWHEEL, MAKEWPARAM(0, -120), MAKELPARAM(5, 6), "wheel 0 -120 5 6", 1},
      {"hscroll", WM_HSCROLL, MAKEWPARAM(5, 33), 0, "hscroll 5 33 1", 0},
      {"context", WM_CONTEXTMENU, reinterpret_cast<WPARAM>(wnd.m_hWnd), MAKELPARAM(10, 20), "context 1 10 20", 0},
      {"show", WM_SHOWWINDOW, TRUE, 0, "show 1 0", 0},
      {"message", WM_USER + 5, 3, 4, "user5 3 4", 42},
      {"registered", kRegistered, 9, 0, "registered 9", 7},
      {"menu command", WM_COMMAND, MAKEWPARAM(100, 0), 0, "cmd 100", 1},
      {"command range", WM_COMMAND, MAKEWPARAM(205, 0), 0, "range 205", 1},
      {"button click", WM_COMMAND, MAKEWPARAM(301, 0), reinterpret_cast<LPARAM>(child), "clicked 301", 1},
      {"notify", WM_NOTIFY, 300, reinterpret_cast<LPARAM>(&nm), "notify 300 -2", 99},
      {"colour", WM_CTLCOLORSTATIC, 0, reinterpret_cast<LPARAM>(child), "ctlcolor 6", 0},
  };
  for (const CrackCase& c : cases) {
    g_log.clear();
    LRESULT r = ::SendMessage(wnd.m_hWnd, c.message, c.wParam, c.lParam);
    EXPECT_EQ(g_log, std::vector<std::string>{c.logged}) << c.name;
    EXPECT_EQ(r, c.result) << c.name;
  }
  // Not in the map: default handling, no handler runs.
  g_log.clear();
  // 211 is the first id past the range 200 to 210.
  EXPECT_EQ(::SendMessage(wnd.m_hWnd, WM_COMMAND, MAKEWPARAM(211, 0), 0), 0);
  EXPECT_EQ(::SendMessage(wnd.m_hWnd, WM_NOTIFY, 301, reinterpret_cast<LPARAM>(&nmOther)), 0);
  EXPECT_TRUE(g_log.empty());

  // The text of the window goes through the former procedure.
  wnd.SetWindowText("probe text");
  CString text;
  wnd.GetWindowText(text);
  EXPECT_EQ(text, "probe text");

  g_log.clear();
  // DestroyWindow clears m_hWnd, so the handle is kept aside to ask afterwards whether the map
  // still knows it.
  HWND h = wnd.m_hWnd;
  EXPECT_TRUE(wnd.DestroyWindow());
  EXPECT_EQ(g_log, std::vector<std::string>{"destroy"});
  EXPECT_EQ(wnd.m_hWnd, nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
}

// Clicks and notifications go to the control first, and the parent sees them only if the control
// lets them on. Colour messages go the other way: the parent's handler runs first, and its base
// call asks the control.
TEST_F(MfcWindows, NotificationsReflectToTheControlThatSentThem) {
  CProbeWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
  CReflectingCtrl ctrl;
  // Created with id 301, for which the parent has a click entry. That the entry stays silent shows
  // that the control took the click.
  ASSERT_TRUE(ctrl.Create(nullptr, "ctrl", WS_VISIBLE, CRect(0, 0, 20, 20), &parent, 301));
  // A made-up handle that is only passed back and compared; nothing draws with it.
  ctrl.m_hbr = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(0x1234));
  HWND hCtrl = ctrl.m_hWnd;

  g_log.clear();
  ::SendMessage(parent.m_hWnd, WM_COMMAND, MAKEWPARAM(301, 0), reinterpret_cast<LPARAM>(hCtrl));
  EXPECT_EQ(g_log, std::vector<std::string>{"control clicked"}) << "the control kept its click";
  ctrl.m_bPassClickOn = TRUE;
  g_log.clear();
  ::SendMessage(parent.m_hWnd, WM_COMMAND, MAKEWPARAM(301, 0), reinterpret_cast<LPARAM>(hCtrl));
  EXPECT_EQ(g_log, (std::vector<std::string>{"control clicked", "clicked 301"})) << "the _EX handler passed it on";

  // The id is 300 although the control's own id is 301: the sender is found by its handle, not by
  // its id. The parent has an entry for 300 that answers 99, so the 5 below can only come from the
  // control.
  NMHDR nm{hCtrl, 300, kNmClick};
  g_log.clear();
  EXPECT_EQ(::SendMessage(parent.m_hWnd, WM_NOTIFY, 300, reinterpret_cast<LPARAM>(&nm)), 5);
  EXPECT_EQ(g_log, std::vector<std::string>{"control notify -2"});

  g_log.clear();
  const LRESULT brush = ::SendMessage(parent.m_hWnd, WM_CTLCOLORBTN, 0, reinterpret_cast<LPARAM>(hCtrl));
  EXPECT_EQ(brush, 0x1234);
  // The 3 is the distance of WM_CTLCOLORBTN from WM_CTLCOLORMSGBOX. The 0 says there was no device
  // context, because wParam was 0.
  EXPECT_EQ(g_log, (std::vector<std::string>{"ctlcolor 3", "control color 3 0"}));
  parent.DestroyWindow();
  EXPECT_EQ(ctrl.m_hWnd, nullptr) << "destroyed with its parent";
}

TEST_F(MfcWindows, SubclassingAnExistingWindowAndLettingItGo) {
  HWND h = CreateWindowExA(0, AfxRegisterWndClass(0), "plain", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                           nullptr);
  ASSERT_NE(h, nullptr);
  // Kept to show later that letting the window go puts back exactly this procedure.
  const LONG_PTR before = GetWindowLongPtrA(h, GWLP_WNDPROC);
  {
    CProbeWnd wnd;
    ASSERT_TRUE(wnd.SubclassWindow(h));
    // The temporary object must fail to attach without disturbing the first one, which still
    // receives the timer message below.
    EXPECT_FALSE(CProbeWnd().SubclassWindow(h)) << "one object per window";
    g_log.clear();
    ::SendMessage(h, WM_TIMER, 3, 0);
    EXPECT_EQ(g_log, std::vector<std::string>{"timer 3"});
    // Done before the object's scope ends, so its destructor has no window to destroy.
    EXPECT_EQ(wnd.UnsubclassWindow(), h);
  }
  EXPECT_TRUE(IsWindow(h)) << "a window let go is not destroyed with the object";
  EXPECT_EQ(GetWindowLongPtrA(h, GWLP_WNDPROC), before);
  g_log.clear();
  ::SendMessage(h, WM_TIMER, 3, 0);
  // The same timer message that was logged above now reaches no handler of the object.
  EXPECT_TRUE(g_log.empty());
  // A UTF-16 control let go keeps its procedure's character set: text still converts.
  HWND edit = CreateWindowExA(0, "Edit", "", WS_POPUP | ES_AUTOHSCROLL, 0, 0, 80, 20, nullptr, nullptr, nullptr,
                              nullptr);
  ASSERT_NE(edit, nullptr);
  {
    CEdit wrapper;
    ASSERT_TRUE(wrapper.SubclassWindow(edit));
    wrapper.SetWindowText("through the object");
    // "through the object" has 18 characters. A wrong character set in the conversion would change
    // the count or the text.
    EXPECT_EQ(wrapper.GetWindowTextLength(), 18);
    wrapper.UnsubclassWindow();
  }
  HWND other = CreateWindowExA(0, "Edit", "", WS_POPUP | ES_AUTOHSCROLL, 0, 0, 80, 20, nullptr, nullptr, nullptr,
                               nullptr);
  // A second control of the same class, made after the first was let go, checks that its text
  // converts too: "twelve chars" has 12 characters.
  SetWindowTextA(other, "twelve chars");
  EXPECT_EQ(GetWindowTextLengthA(other), 12);
  char back[32] = {};
  GetWindowTextA(edit, back, sizeof back);
  EXPECT_STREQ(back, "through the object");
  DestroyWindow(other);
  DestroyWindow(edit);
  // A window that no object owns gets a temporary object until idle time.
  CWnd* temp = CWnd::FromHandle(h);
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(temp->m_hWnd, h);
  // The temporary object is not in the permanent map, which holds only objects that were attached
  // to their window or created it.
  EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
  DestroyWindow(h);
}

// A command id and the one log entry that shows which target handled it.
struct Routed {
  UINT id;
  const char* handler;
};

// Adds a document, a frame and a view to the plain fixture. The frame and the view delete
// themselves when their windows go; the document belongs to the test.
class MfcFrameView : public MfcWindows {
 protected:
  void SetUp() override {
    MfcWindows::SetUp();
    doc_ = new CTestDoc;
    frame_ = new CTestFrame;
    // The context tells the frame which view class to make and which document to connect it to.
    // The frame reads it while it is being created, so the document has to exist before that.
    CCreateContext ctx;
    ctx.m_pNewViewClass = RUNTIME_CLASS(CTestView);
    ctx.m_pCurrentDoc = doc_;
    ASSERT_TRUE(frame_->Create(nullptr, "frame", WS_OVERLAPPEDWINDOW, CRect(0, 0, 200, 150), nullptr, nullptr, 0, &ctx));
    // Idle work and the end of the program depend on the main window, so the application must know
    // the frame. Destroying the frame sets this pointer back to null.
    theApp.m_pMainWnd = frame_;
    // Sends the first update, which is the one counted in m_nInitialUpdates, and makes the view
    // active so that commands reach it.
    frame_->InitialUpdateFrame(doc_, TRUE);
    view_ = static_cast<CTestView*>(frame_->GetActiveView());
    ASSERT_NE(view_, nullptr);
    ASSERT_EQ(view_->GetDocument(), doc_);
  }
  void TearDown() override {
    // A test may have closed the frame already, and then the pointer is null and frame_ must not
    // be used. The windows go before the document, so the view never refers to a deleted document.
    if (theApp.m_pMainWnd != nullptr) theApp.m_pMainWnd->DestroyWindow();
    delete doc_;
    MfcWindows::TearDown();
    // The main window's end asked the loop to end.
    MSG m;
    // Takes out a quit message that may remain, since otherwise the loop of the next test would
    // end at once.
    PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  }
  CTestDoc* doc_ = nullptr;
  CTestFrame* frame_ = nullptr;
  CTestView* view_ = nullptr;
};

TEST_F(MfcFrameView, CommandsGoToTheViewThenTheDocumentThenTheFrameThenTheApplication) {
  EXPECT_EQ(view_->m_nInitialUpdates, 1);
  CRect r;
  view_->GetWindowRect(&r);
  CRect fr;
  frame_->GetClientRect(&fr);
  EXPECT_EQ(r.Size(), fr.Size()) << "the view (its border included) fills the frame";
  // Needed for the kIdDoc row: a command is checked with its update handler before it runs, and
  // the document's command starts out disabled.
  doc_->m_bDocEnabled = TRUE;
  // kIdAll has a handler at each of the four levels and must stop at the view. The other ids have
  // a command handler at one level only, so each row shows that the routing gets that far.
  const Routed cases[] = {
      {kIdAll, "view all"}, {kIdView, "view view"}, {kIdDoc, "doc doc"}, {kIdFrame, "frame frame"}, {kIdApp, "app app"},
  };
  for (const Routed& c : cases) {
    g_log.clear();
    ::SendMessage(frame_->m_hWnd, WM_COMMAND, MAKEWPARAM(c.id, 0), 0);
    EXPECT_EQ(g_log, std::vector<std::string>{c.handler}) << c.id;
  }
  // A command that its update handler disables does not run from a menu or a key.
  doc_->m_bDocEnabled = FALSE;
  g_log.clear();
  ::SendMessage(frame_->m_hWnd, WM_COMMAND, MAKEWPARAM(kIdDoc, 0), 0);
  EXPECT_TRUE(g_log.empty());
}

TEST_F(MfcFrameView, UpdateHandlersSetThePopupMenu) {
  CMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  // One item for each outcome: checked, disabled by its handler, without a handler, enabled by its
  // handler, renamed, and passed on from one update handler to the next.
  const UINT ids[] = {kIdView, kIdDoc, kIdNoHandler, kIdFrame, kIdText, kIdPassOn};
  for (UINT id : ids) menu.AppendMenu(MF_STRING, id, "item");
  menu.AppendMenu(MF_SEPARATOR);
  frame_->m_bFrameEnabled = TRUE;
  ::SendMessage(frame_->m_hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu.m_hMenu), 0);
  auto state = [&](UINT id) { return menu.GetMenuState(id, MF_BYCOMMAND); };
  // Both bits are masked, so this asks for a check mark and also for the item not being grayed.
  EXPECT_EQ(state(kIdView) & (MF_CHECKED | MF_GRAYED), static_cast<UINT>(MF_CHECKED));
  EXPECT_NE(state(kIdDoc) & MF_GRAYED, 0u) << "disabled by the document";
  EXPECT_NE(state(kIdNoHandler) & MF_GRAYED, 0u) << "no handler: disabled";
  EXPECT_EQ(state(kIdFrame) & MF_GRAYED, 0u);
  EXPECT_EQ(state(kIdText) & MF_GRAYED, 0u) << "the frame handles the command";
  CString text;
  // The new text has to be in the menu itself, so it is read back by command id.
  menu.GetMenuString(kIdText, text, MF_BYCOMMAND);
  EXPECT_EQ(text, "Renamed");
  EXPECT_NE(state(kIdPassOn) & MF_CHECKED, 0u) << "the view let the routing go on to the document";

  // The states are worked out again each time the popup opens. The same menu, sent through once
  // more, must follow the changed flag.
  frame_->m_bFrameEnabled = FALSE;
  ::SendMessage(frame_->m_hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu.m_hMenu), 0);
  EXPECT_NE(state(kIdFrame) & MF_GRAYED, 0u);
}

TEST_F(MfcFrameView, IdleTimeRunsTheUpdateHandlersOfTheBars) {
  CTestBar* bar = new CTestBar;
  ASSERT_TRUE(bar->Create(nullptr, "bar", WS_VISIBLE, CRect(0, 0, 50, 10), frame_, 0xE800));
  CWnd item;
  // The children of the bar carry command ids as their control ids; that is how the update pass
  // knows which handler to ask about each of them.
  ASSERT_TRUE(item.Create(nullptr, "item", WS_VISIBLE, CRect(0, 0, 10, 10), bar, kIdFrame));
  CButton check;
  ASSERT_TRUE(check.Create("check", WS_VISIBLE | BS_AUTOCHECKBOX, CRect(10, 0, 40, 10), bar, kIdView));
  CButton orphan;
  ASSERT_TRUE(orphan.Create("none", WS_VISIBLE | BS_PUSHBUTTON, CRect(40, 0, 50, 10), bar, kIdNoHandler));
  frame_->m_bFrameEnabled = FALSE;
  EXPECT_TRUE(item.IsWindowEnabled());
  // Count 0 is the pass that sends WM_IDLEUPDATECMDUI, which the bar answers by updating its
  // controls.
  EXPECT_TRUE(theApp.OnIdle(0)) << "more idle work to come";
  EXPECT_FALSE(item.IsWindowEnabled());
  EXPECT_EQ(check.GetCheck(), BST_CHECKED) << "the view's update handler, through the frame";
  EXPECT_FALSE(orphan.IsWindowEnabled()) << "a button without a handler is disabled";
  frame_->m_bFrameEnabled = TRUE;
  // The same control must come back, so the update works in both directions.
  theApp.OnIdle(0);
  EXPECT_TRUE(item.IsWindowEnabled());
  EXPECT_FALSE(theApp.OnIdle(1));
  // The bar's window goes before the other two local objects end; their windows go with it as its
  // children.
  item.DestroyWindow();
  bar->DestroyWindow();
  // A plain CWnd does not delete itself with its window, so the object still has to be deleted.
  delete bar;
}

TEST_F(MfcFrameView, TheApplicationLoopIdlesUntilTheMainWindowCloses) {
  CTestBar* bar = new CTestBar;
  ASSERT_TRUE(bar->Create(nullptr, "bar", WS_VISIBLE, CRect(0, 0, 50, 10), frame_, 0xE800));
  CWnd item;
  ASSERT_TRUE(item.Create(nullptr, "item", WS_VISIBLE, CRect(0, 0, 10, 10), bar, kIdFrame));
  frame_->m_bFrameEnabled = FALSE;
  // Clears out the messages left from creation before the counts are reset and the loop starts.
  Pump();
  theApp.m_idleCounts.clear();
  // From here on the application's OnIdle looks at this window after the idle work and then asks
  // the main window to close. Without that the loop below would not end.
  theApp.m_hWatched = item.m_hWnd;
  // Idle work first, then the close: the frame goes, the loop ends with the quit code.
  EXPECT_EQ(theApp.Run(), 0);
  EXPECT_FALSE(theApp.m_watchedEnabled) << "the frame's update handler ran at idle time";
  EXPECT_EQ(theApp.m_pMainWnd, nullptr);
  ASSERT_GE(theApp.m_idleCounts.size(), 2u);
  EXPECT_EQ(theApp.m_idleCounts[0], 0);
  EXPECT_EQ(theApp.m_idleCounts[1], 1) << "idle work goes on while asked for";
  EXPECT_EQ(item.m_hWnd, nullptr) << "destroyed with the frame";
  // Its window went with the frame, but the object is still the test's to delete.
  delete bar;
}

TEST_F(MfcFrameView, ThePumpOffersKeysToTheWindowsFirst) {
  view_->m_bEatKeys = TRUE;
  ::PostMessage(view_->m_hWnd, WM_KEYDOWN, 0x42, 0);
  // Handles one message the way the application's loop does, with PreTranslateMessage before the
  // dispatch. Here the view takes key 0x42 (66) at that stage, so no "view key 66" follows.
  ASSERT_TRUE(theApp.PumpMessage());
  EXPECT_EQ(g_log, std::vector<std::string>{"view pretranslate 66"});
  view_->m_bEatKeys = FALSE;
  g_log.clear();
  ::PostMessage(view_->m_hWnd, WM_KEYDOWN, 0x43, 0);
  ASSERT_TRUE(theApp.PumpMessage());
  // With the key refused at the first stage, both stages see it, and in this order. 0x43 is 67.
  EXPECT_EQ(g_log, (std::vector<std::string>{"view pretranslate 67", "view key 67"}));
}

// A dialog with a field and a Help button.
const DLGITEMTEMPLATE kHelpItems[] = {
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP, .x = 5, .y = 5, .cx = 80, .cy = 12, .id = 101,
     .windowClass = "Edit", .title = ""},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP, .x = 5, .y = 20, .cx = 50, .cy = 14, .id = ID_HELP,
     .windowClass = "Button", .title = "&Help"},
};
// Two controls are enough: the field receives F1 and the button has ID_HELP as its own id.
const DLGTEMPLATE kHelpDialog = {.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME, .cdit = 2, .cx = 100, .cy = 40,
                                 .title = "Question", .items = kHelpItems};

TEST_F(MfcFrameView, HelpRequestsOpenTheHelpFileOrSayItIsMissing) {
  // Nothing starts: the opener's command lines are kept; without the opener none starts.
  std::vector<std::vector<std::string>> started;
  // The starter below refers to this variable, so changing it later in the loop changes how the
  // installed starter answers.
  bool openerInstalled = true;
  win32::ProgramStarter previous = win32::SetProgramStarter([&](const std::vector<std::string>& argv) {
    started.push_back(argv);
    return openerInstalled;
  });
  zrtest::TempDir dir;
  // The name holds a space, a semicolon, a dollar sign and brackets. A shell would split or expand
  // these, so the path arrives whole only if it is handed over as a single argument.
  const std::string path = dir.file("Program Help; $(x).chm");
  CDialog dlg;
  // Owned by the frame, so a help command that the dialog does not handle has a way on to the
  // frame and the application.
  ASSERT_TRUE(dlg.CreateIndirect(&kHelpDialog, frame_));
  dlg.ShowWindow(SW_SHOW);
  // One way to ask for help, together with a name for the failure messages. All of them must end
  // in the same behaviour.
  struct Request {
    const char* what;
    std::function<void()> ask;
  };
  const Request requests[] = {
      {"CWinApp::HtmlHelp", [] { theApp.HtmlHelp(0, HH_DISPLAY_TOC); }},
      {"CWinApp::WinHelp", [] { theApp.WinHelp(HID_BASE_RESOURCE + 7, HELP_CONTEXT); }},
      {"ID_HELP of the main window", [&] { frame_->SendMessage(WM_COMMAND, ID_HELP); }},
      {"the dialog's Help button",
       [&] {
         ::SendMessage(dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(ID_HELP, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(dlg.m_hWnd, ID_HELP)));
       }},
      {"F1 in the dialog's field",
       [&] {
         ::PostMessage(::GetDlgItem(dlg.m_hWnd, 101), WM_KEYDOWN, VK_F1, 0x003B0001);
         // The key was posted to the field, so it takes effect only when the queue is pumped.
         Pump();
       }},
  };
  enum State { kOpens, kNoFile, kNoOpener };
  // The file is written, then removed, then written again, so in the last round the missing opener
  // is the only thing wrong.
  for (State state : {kOpens, kNoFile, kNoOpener}) {
    if (state != kNoFile) std::ofstream(path) << "help";
    else std::remove(path.c_str());
    openerInstalled = state != kNoOpener;
    // Points into the local string, so it is set back to null before this test ends.
    theApp.m_pszHelpFilePath = path.c_str();
    for (const Request& r : requests) {
      SCOPED_TRACE(std::string(r.what) + (state == kNoFile ? ", no help file" : state == kNoOpener ? ", no opener" : ""));
      started.clear();
      boxes_.clear();
      r.ask();
      if (state == kOpens) {
        EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{"xdg-open", path}})) << "the path is one argument";
        EXPECT_TRUE(boxes_.empty());
      } else {
        // With no opener the start is tried once and refused. With no file it must not be tried at
        // all.
        EXPECT_EQ(started.size(), state == kNoOpener ? 1u : 0u) << "no viewer for a missing file";
        ASSERT_EQ(boxes_.size(), 1u);
        // A search backwards from position 0 can only match at the start, so this asks whether the
        // text begins with that sentence. The rest of the message may differ between the two
        // failures.
        EXPECT_EQ(boxes_[0].rfind("The help file " + path + " could not be opened.", 0), 0u) << boxes_[0];
        // Only a missing opener is told, with what to install.
        EXPECT_EQ(boxes_[0].find("xdg-utils") != std::string::npos, state == kNoOpener) << boxes_[0];
      }
    }
  }
  // HELP_QUIT closes nothing and says nothing.
  started.clear();
  boxes_.clear();
  theApp.WinHelp(0, HELP_QUIT);
  EXPECT_TRUE(started.empty() && boxes_.empty());
  // The string it points into goes away with this test, while the application object lives on.
  theApp.m_pszHelpFilePath = nullptr;
  dlg.DestroyWindow();
  // The starter in use refers to local variables, so it must not stay installed after they are
  // gone.
  win32::SetProgramStarter(previous);
}

TEST_F(MfcFrameView, ADialogsCommandGoesOnToItsOwnerFrameAndExitClosesTheMainWindow) {
  CDialog dlg;
  ASSERT_TRUE(dlg.CreateIndirect(&kHelpDialog, frame_));
  g_log.clear();
  ::SendMessage(dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(kIdFrameCommand, BN_CLICKED), 0);
  // 0x8100 is in the range that a dialog passes on, so the frame handles it. kIdFrame, sent next,
  // is 1003, below that range; the frame has a handler for it but does not see it.
  EXPECT_EQ(g_log, std::vector<std::string>{"frame frame"});
  g_log.clear();
  ::SendMessage(dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(kIdFrame, BN_CLICKED), 0);
  EXPECT_TRUE(g_log.empty()) << "a control's id stays with the dialog";
  dlg.DestroyWindow();
  // Exit: the application closes the main window, which ends the program.
  const HWND main = frame_->m_hWnd;
  ::SendMessage(main, WM_COMMAND, MAKEWPARAM(ID_APP_EXIT, 0), 0);
  EXPECT_FALSE(::IsWindow(main));
  EXPECT_EQ(theApp.m_pMainWnd, nullptr);
}

TEST_F(MfcFrameView, TheViewDrawsItsDocumentAndTheMainWindowEndsTheLoop) {
  view_->Invalidate();
  view_->UpdateWindow();
  EXPECT_GE(view_->m_nDraws, 1);
  // The handle is copied because the view object is deleted together with the frame and must not
  // be touched afterwards.
  HWND hView = view_->m_hWnd;
  frame_->DestroyWindow();  // deletes frame and view
  EXPECT_FALSE(IsWindow(hView));
  EXPECT_EQ(theApp.m_pMainWnd, nullptr);
  MSG m;
  // The quit message is removed here, which also proves that it was there. The fixture's own
  // removal afterwards then finds none.
  ASSERT_TRUE(PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
}

TEST_F(MfcWindows, DataExchangeMovesAndChecksValues) {
  CExchangeWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(0, nullptr, "exchange", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
  // The children are plain windows, not edit controls: the exchange needs only the window text, so
  // no control class is involved.
  LPCTSTR cls = AfxRegisterWndClass(0);
  for (int id = 11; id <= 14; ++id)
    ASSERT_NE(CreateWindowExA(0, cls, "", WS_CHILD, 0, 0, 5, 5, wnd.m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                              nullptr, nullptr),
              nullptr);
  // FALSE moves the values from the members to the windows; TRUE, used below, reads them back and
  // checks them.
  ASSERT_TRUE(wnd.UpdateData(FALSE));
  CString s;
  const char* shown[] = {"first", "12", "7", "2.5"};
  for (int id = 11; id <= 14; ++id) {
    wnd.GetDlgItemText(id, s);
    EXPECT_EQ(s, shown[id - 11]) << id;
  }
  // The rows fail one by one at each field. Spaces around " 42 " are allowed, but the letter in
  // "12x" is not. 101 is above the limit of 100, -1 does not fit an unsigned member, 4.5 is above
  // 4.0, and "much too long" has 13 characters where 8 are allowed. focusId names the field that
  // must be complained about.
  struct Entry {
    const char* name;
    const char* count;
    const char* size;
    const char* rate;
    BOOL ok;
    int focusId;
  } entries[] = {
      {"second", " 42 ", "4000000000", "0.75", TRUE, 0},
      {"second", "12x", "1", "1", FALSE, 12},
      {"second", "101", "1", "1", FALSE, 12},
      {"second", "5", "-1", "1", FALSE, 13},
      {"second", "5", "1", "4.5", FALSE, 14},
      {"much too long", "5", "1", "1", FALSE, 11},
  };
  // The boxes and the focus are cleared before each row, so the box counted and the field focused
  // must come from this row's UpdateData.
  for (const Entry& e : entries) {
    boxes_.clear();
    ::SetFocus(nullptr);
    wnd.SetDlgItemText(11, e.name);
    wnd.SetDlgItemText(12, e.count);
    wnd.SetDlgItemText(13, e.size);
    wnd.SetDlgItemText(14, e.rate);
    EXPECT_EQ(wnd.UpdateData(TRUE), e.ok) << e.count;
    if (e.ok) {
      EXPECT_EQ(wnd.m_name, "second");
      EXPECT_EQ(wnd.m_count, 42);
      EXPECT_EQ(wnd.m_size, 4000000000u);
      EXPECT_DOUBLE_EQ(wnd.m_rate, 0.75);
      EXPECT_TRUE(boxes_.empty());
    } else {
      EXPECT_EQ(boxes_.size(), 1u) << "the user is told";
      EXPECT_EQ(::GetDlgCtrlID(::GetFocus()), e.focusId) << "the bad field has the focus";
    }
  }
  wnd.DestroyWindow();
}

// ---- a dialog from a template of the program's resources ----
const UINT kIddExchange = 500;
// The WS_GROUP style on 104 starts the radio group, and the one on the OK button ends it;
// DDX_Radio finds 104 to 106 as one set that way. A later test copies the entries at index 2 and
// 3, so their order matters. The class ZrMfcTestField must be registered before a dialog is made
// from this table.
const DLGITEMTEMPLATE kExchangeItems[] = {
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP, .x = 5, .y = 5, .cx = 80, .cy = 12, .id = 101,
     .windowClass = "ZrMfcTestField", .title = ""},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP, .x = 5, .y = 20, .cx = 80, .cy = 12, .id = 102,
     .windowClass = "ZrMfcTestField", .title = ""},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, .x = 5, .y = 35, .cx = 80, .cy = 12, .id = 103,
     .windowClass = "Button", .title = "Check"},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, .x = 5, .y = 50, .cx = 80, .cy = 12,
     .id = 104, .windowClass = "Button", .title = "One"},
    {.style = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, .x = 5, .y = 62, .cx = 80, .cy = 12, .id = 105,
     .windowClass = "Button", .title = "Two"},
    {.style = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, .x = 5, .y = 74, .cx = 80, .cy = 12, .id = 106,
     .windowClass = "Button", .title = "Three"},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, .x = 5, .y = 90, .cx = 40, .cy = 14,
     .id = IDOK, .windowClass = "Button", .title = "OK"},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP, .x = 50, .y = 90, .cx = 40, .cy = 14, .id = IDCANCEL,
     .windowClass = "Button", .title = "Cancel"},
};
// cdit must equal the number of entries in the item table, which is eight.
const DLGTEMPLATE kExchange = {.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT,
                               .cdit = 8, .cx = 100, .cy = 110, .title = "Exchange", .pointsize = 8,
                               .typeface = "MS Shell Dlg", .items = kExchangeItems};
const win32::ResourceItem kResources[] = {win32::DialogResource(kIddExchange, kExchange)};
const win32::StringItem kStrings[] = {{1, "unused"}};
ZR_DECLARE_RESOURCES(kResources, kStrings);

// Field values typed in by the "user" once the dialog is up, then the buttons pressed.
struct DialogScript {
  const char* name;
  const char* count;
  WPARAM checkRadio;  // the radio button to check
  // Button ids posted in this order. When the first press is refused, the dialog is still there
  // for the second.
  std::vector<UINT> presses;
};

class CExchangeDlg : public CDialog {
 public:
  explicit CExchangeDlg(CWnd* parent) : CDialog(kIddExchange, parent) {}
  // The values shown when the dialog opens, and the ones it must still have after a Cancel.
  // m_radio is an index into the group from 0, so 2 means the third button, 106.
  CString m_name = "start";
  int m_count = 3;
  int m_check = 1;
  int m_radio = 2;
  DialogScript m_script;
  std::string m_shownAtStart;
  BOOL m_parentEnabledInside = TRUE;
  int m_kicks = 0;

 protected:
  // The order decides what a bad value leaves behind. With "99" the name is read, the count
  // becomes 99 and then fails its range check, and the check box and the radio group are never
  // read. They keep 1 and 2.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, 101, m_name);
    DDX_Text(pDX, 102, m_count);
    DDV_MinMaxInt(pDX, m_count, 1, 10);
    DDX_Check(pDX, 103, m_check);
    DDX_Radio(pDX, 104, m_radio);
  }
  BOOL OnInitDialog() override {
    // The base call fills the controls from the members, so it must come before they are read for
    // m_shownAtStart and before the script overwrites them.
    CDialog::OnInitDialog();
    CString a, b;
    GetDlgItemText(101, a);
    GetDlgItemText(102, b);
    // Joins the name, the count, the check box and the third radio button: "start|3|1|1" for the
    // starting values.
    m_shownAtStart = std::string(a) + "|" + std::string(b) + "|" +
                     std::to_string(::IsDlgButtonChecked(m_hWnd, 103)) + "|" +
                     std::to_string(::IsDlgButtonChecked(m_hWnd, 106));
    m_parentEnabledInside = m_pParentWnd->IsWindowEnabled();
    SetDlgItemText(101, m_script.name);
    SetDlgItemText(102, m_script.count);
    ::CheckDlgButton(m_hWnd, 103, BST_UNCHECKED);
    ::CheckRadioButton(m_hWnd, 104, 106, static_cast<int>(m_script.checkRadio));
    return TRUE;
  }
  void OnCancel() override {
    // Read before the base call ends the dialog, because afterwards the field that had the focus
    // is gone.
    m_focusAtCancel = ::GetDlgCtrlID(::GetFocus());
    CDialog::OnCancel();
  }
  // The buttons are pressed once the dialog waits for input.
  afx_msg LRESULT OnKickIdle(WPARAM, LPARAM count) {
    // By the first idle message the dialog is placed and visible, so the rectangle is its final
    // one. This reads the counter before the next line raises it.
    if (m_kicks == 0) GetWindowRect(&m_rectShown);
    // Posted, not sent, so the modal loop handles the presses one after another as it would a
    // user's. If they were sent, the dialog could be ended while it is still inside this handler.
    if (m_kicks++ == 0)
      for (UINT id : m_script.presses) PostMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    // Asks for more idle messages at counts 0 and 1 and stops at 2, so the loop goes back to
    // waiting.
    return count < 2;
  }

 public:
  int m_focusAtCancel = -1;
  CRect m_rectShown;

 protected:
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CExchangeDlg, CDialog)
  ON_MESSAGE(WM_KICKIDLE, OnKickIdle)
END_MESSAGE_MAP()

class MfcDialogs : public MfcWindows {
 protected:
  static void SetUpTestSuite() {
    // This function hides the one of the base fixture, so the base one has to be called by name.
    // The field class is registered after it and keeps its text through the default procedure.
    MfcWindows::SetUpTestSuite();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ZrMfcTestField";
    RegisterClassA(&wc);
  }
};

TEST_F(MfcDialogs, AModalDialogExchangesItsValuesAndEndsWithTheButtonPressed) {
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr));
  // In the first row, button 105 is the second of its group, so the radio index becomes 1. In the
  // second row, button 104 is checked but never read, so the index stays 2. In the third row,
  // nothing is read at all, since Cancel does not exchange values.
  struct Case {
    DialogScript script;
    INT_PTR result;
    const char* name;
    int count;
    int radio;
    size_t boxes;
  } cases[] = {
      {{"typed", "7", 105, {IDOK}}, IDOK, "typed", 7, 1, 0},
      // Out of range: the dialog stays open with the bad field focused; what was read before
      // the bad field stays read.
      {{"typed", "99", 104, {IDOK, IDCANCEL}}, IDCANCEL, "typed", 99, 2, 1},
      {{"typed", "4", 104, {IDCANCEL}}, IDCANCEL, "start", 3, 2, 0},
  };
  for (const Case& c : cases) {
    boxes_.clear();
    CExchangeDlg dlg(&owner);
    dlg.m_script = c.script;
    EXPECT_EQ(dlg.DoModal(), c.result) << c.script.count;
    EXPECT_EQ(dlg.m_shownAtStart, "start|3|1|1") << "the members were shown";
    EXPECT_FALSE(dlg.m_parentEnabledInside) << "the owner is disabled while the dialog runs";
    EXPECT_TRUE(owner.IsWindowEnabled());
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(dlg.m_name, c.name);
    EXPECT_EQ(dlg.m_count, c.count);
    EXPECT_EQ(dlg.m_radio, c.radio);
    // The script unchecks the box, so 0 shows that the exchange got as far as this field; that
    // happens only when the dialog ends with OK.
    EXPECT_EQ(dlg.m_check, c.result == IDOK ? 0 : 1);
    EXPECT_EQ(boxes_.size(), c.boxes);
    if (c.boxes > 0) {
      EXPECT_EQ(dlg.m_focusAtCancel, 102) << "the bad field has the focus";
    }
    EXPECT_GE(dlg.m_kicks, 1) << "the loop idles";
  }
  owner.DestroyWindow();
}

// A modal dialog over the frame: when it ends the frame is active again and the window inside it
// that had the focus has it back, however the dialog ended; with nothing kept, the focus that
// comes to the frame goes on to its active view.
TEST_F(MfcFrameView, AfterAModalDialogTheFocusGoesBackToTheWindowThatHadIt) {
  // The exchange dialog needs this class, and this fixture does not register it as the dialog
  // fixture does. If the name is already registered, the call fails and the earlier class stays in
  // use.
  WNDCLASSA field{};
  field.lpfnWndProc = DefWindowProcA;
  field.lpszClassName = "ZrMfcTestField";  // the exchange dialog's custom control
  RegisterClassA(&field);
  HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 60, 20, view_->m_hWnd,
                              nullptr, nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  ::SetFocus(edit);
  ASSERT_EQ(::GetActiveWindow(), frame_->m_hWnd);
  // OK and Cancel end the dialog through different handlers, so both are tried.
  for (UINT press : {UINT(IDOK), UINT(IDCANCEL)}) {
    CExchangeDlg dlg(frame_);
    dlg.m_script = {"typed", "5", 104, {press}};
    EXPECT_EQ(dlg.DoModal(), INT_PTR(press));
    EXPECT_EQ(::GetActiveWindow(), frame_->m_hWnd) << press;
    EXPECT_EQ(::GetFocus(), edit) << press;
  }
  // Hidden, so that no toolkit gives the focus back: the frame passes the focus it gets on.
  frame_->ShowWindow(SW_HIDE);
  CWnd other;
  ASSERT_TRUE(other.CreateEx(0, nullptr, "other", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  ::SetFocus(edit);
  ::SetActiveWindow(other.m_hWnd);
  EXPECT_EQ(::GetFocus(), other.m_hWnd);
  ::SetActiveWindow(frame_->m_hWnd);
  // The frame was given the activation, not the edit. It has to remember which of its windows had
  // the focus when it lost the activation.
  EXPECT_EQ(::GetFocus(), edit);
  other.DestroyWindow();
  ::SetFocus(nullptr);
  ::SetFocus(frame_->m_hWnd);
  EXPECT_EQ(::GetFocus(), view_->m_hWnd) << "nothing kept: the active view";
  ::DestroyWindow(edit);
}

// A dialog whose template puts it at the owner's corner opens centred over the owner.
TEST_F(MfcDialogs, AModalDialogOpensCentredOverItsOwner) {
  CWnd owner;
  // Given as position and size: 600 x 500 at (100, 80) puts the centre at (400, 330).
  ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, 100, 80, 600, 500, nullptr, nullptr));
  CExchangeDlg dlg(&owner);
  dlg.m_script = {"typed", "5", 104, {IDCANCEL}};
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // Taken at the first idle message inside DoModal; the window itself is gone by now. The
  // comparisons allow one pixel, because halving an odd width or height rounds.
  const CRect& r = dlg.m_rectShown;
  ASSERT_FALSE(r.IsRectEmpty());
  EXPECT_NEAR(r.left + r.Width() / 2, 100 + 300, 1) << r.left << " " << r.Width();
  EXPECT_NEAR(r.top + r.Height() / 2, 80 + 250, 1) << r.top << " " << r.Height();
  owner.DestroyWindow();
}

TEST_F(MfcDialogs, AModelessDialogFromATable) {
  CDialog dlg;
  ASSERT_TRUE(dlg.CreateIndirect(&kExchange, nullptr));
  EXPECT_EQ(CWnd::FromHandlePermanent(dlg.m_hWnd), &dlg);
  EXPECT_NE(dlg.GetDlgItem(103), nullptr);
  // The template's buttons reach the object's map: IDCANCEL hides the modeless dialog.
  dlg.ShowWindow(SW_SHOW);
  ::SendMessage(dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  // The base class ends a modeless dialog only by hiding it. The window still exists, which is why
  // DestroyWindow succeeds on the next line.
  EXPECT_FALSE(dlg.IsWindowVisible());
  EXPECT_TRUE(dlg.DestroyWindow());
  EXPECT_EQ(dlg.m_hWnd, nullptr);
  CDialog missing(9999u);
  EXPECT_EQ(missing.DoModal(), -1) << "no such template";
}

// An owner-drawn button that also takes its own clicks.
class COwnerButton : public CButton {
 public:
  int m_draws = 0;
  int m_clicks = 0;
  UINT m_drawnId = 0;
  // The parent receives the draw message and hands it back to the button, which is how it arrives
  // here. The id is kept to show that the right item was drawn.
  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    ++m_draws;
    m_drawnId = dis->CtlID;
    CDC::FromHandle(dis->hDC)->FillSolidRect(&dis->rcItem, RGB(0, 0, 255));
  }

 protected:
  afx_msg void OnClicked() { ++m_clicks; }
  DECLARE_MESSAGE_MAP()
};

// The plain reflecting entry, without _EX, keeps the click: the parent's entry for the same button
// does not run.
BEGIN_MESSAGE_MAP(COwnerButton, CButton)
  ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
END_MESSAGE_MAP()

class CButtonsDlg : public CDialog {
 public:
  COwnerButton m_owner;
  CButton m_check;
  int m_parentClicks = 0;

 protected:
  // The first exchange attaches the two objects to the windows the template made, which happens
  // while the dialog is being initialised. Later exchanges find them attached already.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Control(pDX, 104, m_owner);
    DDX_Control(pDX, 103, m_check);
  }
  // Must stay uncalled. It is here so that a click getting past the button would be counted.
  afx_msg void OnOwnerClicked() { ++m_parentClicks; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CButtonsDlg, CDialog)
  ON_BN_CLICKED(104, OnOwnerClicked)
END_MESSAGE_MAP()

TEST_F(MfcDialogs, ControlsSubclassedByDataExchangeGetTheirOwnNotifications) {
  // Copies, so the shared table stays as it is. The first is the check box 103, the second the
  // radio button 104, whose style is replaced as a whole below to make it owner-drawn.
  DLGITEMTEMPLATE items[2] = {kExchangeItems[2], kExchangeItems[3]};
  items[1].style = WS_CHILD | WS_VISIBLE | BS_OWNERDRAW;
  DLGTEMPLATE tmpl = kExchange;
  tmpl.cdit = 2;
  // The template points at the local array, so the array has to last until CreateIndirect is done.
  tmpl.items = items;
  CButtonsDlg dlg;
  ASSERT_TRUE(dlg.CreateIndirect(&tmpl, nullptr));
  ASSERT_EQ(dlg.m_owner.m_hWnd, ::GetDlgItem(dlg.m_hWnd, 104)) << "bound at WM_INITDIALOG";
  EXPECT_EQ(CWnd::FromHandlePermanent(dlg.m_owner.m_hWnd), &dlg.m_owner);
  dlg.ShowWindow(SW_SHOW);
  dlg.m_owner.Invalidate();
  dlg.m_owner.UpdateWindow();
  EXPECT_GE(dlg.m_owner.m_draws, 1) << "WM_DRAWITEM came back to the button";
  EXPECT_EQ(dlg.m_owner.m_drawnId, 104u);
  dlg.m_owner.SendMessage(BM_CLICK);
  Pump();
  EXPECT_EQ(dlg.m_owner.m_clicks, 1);
  EXPECT_EQ(dlg.m_parentClicks, 0) << "the reflected click stays with the button";
  dlg.m_check.SetCheck(BST_CHECKED);
  EXPECT_EQ(dlg.m_check.GetCheck(), BST_CHECKED);
  EXPECT_EQ(::IsDlgButtonChecked(dlg.m_hWnd, 103), static_cast<UINT>(BST_CHECKED));
  // Destroyed while the button members still exist, so that they detach from their windows in
  // order.
  dlg.DestroyWindow();
  EXPECT_EQ(dlg.m_owner.m_hWnd, nullptr);
}

// A scrolling view whose vertical bar is a control of its own.
class CBarScrollView : public CScrollView {
  DECLARE_DYNCREATE(CBarScrollView)

 public:
  CScrollBar m_bar;
  // The control counts only for the vertical direction and only once its window exists. A null
  // answer means that the view uses its own bar. The cast is needed because the function is const
  // but returns a pointer through which the bar is changed.
  CScrollBar* GetScrollBarCtrl(int nBar) const override {
    return nBar == SB_VERT && m_bar.m_hWnd != nullptr ? const_cast<CScrollBar*>(&m_bar) : nullptr;
  }
  void OnDraw(CDC*) override {}
};

IMPLEMENT_DYNCREATE(CBarScrollView, CScrollView)

// A slider that acts on its own end-of-track message.
class CSeekSlider : public CSliderCtrl {
 public:
  std::vector<int> m_seeks;
  // The parent gets the scroll message and offers it to the slider here. TRUE keeps the end of a
  // drag from going further; the other messages take the normal way, so moving the thumb records
  // nothing.
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
    if (message == WM_HSCROLL && wParam == TB_ENDTRACK) {
      m_seeks.push_back(GetPos());
      return TRUE;
    }
    return CSliderCtrl::OnChildNotify(message, wParam, lParam, pResult);
  }
};

TEST_F(MfcFrameView, AScrollViewKeepsItsPositionsInItsBarControl) {
  // Allocated with new because a view deletes itself when its window is destroyed.
  CBarScrollView* view = new CBarScrollView;
  ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 150), frame_, 7));
  ASSERT_TRUE(view->m_bar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(0, 0, 0, 0), view, 50008));
  view->SetScrollSizes(MM_TEXT, CSize(100, 500), CSize(0, 100), CSize(0, 50));
  // The content is 500 high and the window shows 150 of it, which leaves 350 to scroll.
  EXPECT_EQ(view->GetScrollLimit(SB_VERT), 350);
  // A line is 50 and a page is 100. From 0 the steps give 50, then 150, then the bottom at 350,
  // where another line down changes nothing; a page up gives 250, and at the top a line up stays
  // at 0.
  struct Step {
    UINT code;
    int expected;
  } steps[] = {{SB_LINEDOWN, 50}, {SB_PAGEDOWN, 150}, {SB_BOTTOM, 350}, {SB_LINEDOWN, 350}, {SB_PAGEUP, 250},
               {SB_TOP, 0},       {SB_LINEUP, 0}};
  for (const Step& s : steps) {
    ::SendMessage(view->m_hWnd, WM_VSCROLL, MAKEWPARAM(s.code, 0), reinterpret_cast<LPARAM>(view->m_bar.m_hWnd));
    EXPECT_EQ(view->GetScrollPosition().y, s.expected) << s.code;
    EXPECT_EQ(view->m_bar.GetScrollPos(), s.expected) << "the control holds the position";
  }
  view->ScrollToPosition(CPoint(0, 1000));
  EXPECT_EQ(view->GetScrollPosition().y, 350);
  ::SendMessage(view->m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  // One notch of the wheel scrolls three lines of 50, so 350 becomes 200.
  EXPECT_EQ(view->GetScrollPosition().y, 200) << "three lines up";
  view->DestroyWindow();  // deletes itself
}

TEST_F(MfcWindows, ASliderHandlesItsOwnScrollMessages) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP, 0, 0, 200, 60, nullptr, nullptr));
  CSeekSlider slider;
  ASSERT_TRUE(slider.Create(WS_CHILD | WS_VISIBLE | TBS_NOTICKS, CRect(0, 0, 180, 30), &parent, 40));
  slider.SetRange(0, 100, TRUE);
  slider.SetPos(40);
  EXPECT_EQ(slider.GetRangeMax(), 100);
  EXPECT_EQ(slider.GetPos(), 40);
  ::SendMessage(parent.m_hWnd, WM_HSCROLL, TB_THUMBTRACK, reinterpret_cast<LPARAM>(slider.m_hWnd));
  EXPECT_TRUE(slider.m_seeks.empty()) << "dragging does not seek";
  ::SendMessage(parent.m_hWnd, WM_HSCROLL, TB_ENDTRACK, reinterpret_cast<LPARAM>(slider.m_hWnd));
  // The position set above, read when the drag ended. The message itself carries no position.
  EXPECT_EQ(slider.m_seeks, std::vector<int>{40});
  parent.DestroyWindow();
}

TEST_F(MfcWindows, ATooltipKeepsItsTools) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP, 0, 0, 200, 60, nullptr, nullptr));
  CToolTipCtrl tip;
  ASSERT_TRUE(tip.Create(&parent));
  CRect area(0, 0, 50, 20);
  // A tool is known by its window together with its id, here 7. Changing the text and deleting the
  // tool below must use the same pair.
  ASSERT_TRUE(tip.AddTool(&parent, "first", &area, 7));
  EXPECT_EQ(tip.SendMessage(TTM_GETTOOLCOUNT), 1);
  tip.UpdateTipText("second", &parent, 7);
  char text[80] = {};
  // The window and the id choose the tool. lpszText points at the buffer that receives the answer.
  TTTOOLINFOA ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = parent.m_hWnd;
  ti.uId = 7;
  ti.lpszText = text;
  tip.SendMessage(TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&ti));
  EXPECT_STREQ(text, "second");
  tip.DelTool(&parent, 7);
  EXPECT_EQ(tip.SendMessage(TTM_GETTOOLCOUNT), 0);
  tip.DestroyWindow();
  parent.DestroyWindow();
}

TEST_F(MfcWindows, AMemoryDcShowsItsDrawingWhenItGoes) {
  CDC target;
  ASSERT_TRUE(target.CreateCompatibleDC(nullptr));
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&target, 40, 30));
  CBitmap* old = target.SelectObject(&bitmap);
  target.FillSolidRect(0, 0, 40, 30, RGB(255, 255, 255));
  {
    // Drawing goes to a bitmap in memory and is copied to the target when this object is
    // destroyed, so the scope around it decides when the red appears.
    CMemDC mem(target, CRect(10, 5, 30, 25));
    ASSERT_TRUE(mem.IsMemDC());
    // Larger than the object's rectangle, in the target's own coordinates. Only the part inside
    // the rectangle may arrive.
    mem.GetDC().FillSolidRect(0, 0, 40, 30, RGB(255, 0, 0));
    EXPECT_EQ(target.GetPixel(15, 10), RGB(255, 255, 255)) << "nothing shows before the copy";
  }
  EXPECT_EQ(target.GetPixel(15, 10), RGB(255, 0, 0));
  // (29, 24) is the last pixel inside the rectangle, as its right and bottom edges at 30 and 25 do
  // not belong to it. (30, 10), checked below, is the first one outside.
  EXPECT_EQ(target.GetPixel(29, 24), RGB(255, 0, 0));
  EXPECT_EQ(target.GetPixel(5, 10), RGB(255, 255, 255)) << "only the rectangle is copied";
  EXPECT_EQ(target.GetPixel(30, 10), RGB(255, 255, 255));
  // A bitmap cannot be deleted while it is selected into a device context, and this one is
  // destroyed before the context is.
  target.SelectObject(old);
}

// Runs the test's hand inside a modal loop when WM_USER comes.
class CDriverWnd : public CWnd {
 public:
  std::function<void()> m_drive;

 protected:
  afx_msg LRESULT OnDrive(WPARAM, LPARAM) {
    // Taken out before it runs, so another WM_USER that arrives during the call does not start it
    // again, and the function may set a new one for the next round.
    auto f = std::move(m_drive);
    m_drive = nullptr;
    if (f) f();
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDriverWnd, CWnd)
  ON_MESSAGE(WM_USER, OnDrive)
END_MESSAGE_MAP()

QFileDialog* ShownFileDialog() {
  // Takes the first visible file dialog among the top-level widgets, or null if there is none.
  // Dialogs that exist but are hidden do not count.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QFileDialog*>(w); d != nullptr && d->isVisible()) return d;
  return nullptr;
}

void TypeFileName(QFileDialog* d, const char* text) {
  // The name Qt gives to the field inside its own dialog; a native dialog would have no such
  // child. If the check fails, only this helper returns, not the test that called it.
  QLineEdit* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(edit, nullptr);
  edit->clear();
  // Real key presses, so the dialog reacts as it does to typing.
  QTest::keyClicks(edit, QString::fromUtf8(text));
}

// The slot is protected in QFileDialog, so it is called by name. The direct connection runs it
// before this function returns, which lets the caller look at once whether the dialog stayed open.
void AcceptFileDialog(QFileDialog* d) { QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection); }

class CPickingEdit : public CMFCEditBrowseCtrl {
 public:
  int m_browses = 0;
  // Takes the place of the folder chooser, so the button can be tested without a dialog opening.
  void OnBrowse() override {
    ++m_browses;
    SetWindowText("/chosen/folder");
  }
};

TEST_F(MfcDialogs, AnEditWithABrowseButton) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE, 0, 0, 200, 60, nullptr, nullptr));
  CPickingEdit edit;
  ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(5, 5, 185, 25), &parent, 1039));
  edit.EnableFolderBrowseButton("Select an output folder", BIF_USENEWUI);
  EXPECT_EQ(edit.GetMode(), CMFCEditBrowseCtrl::BrowseMode_Folder);
  CWnd* button = edit.GetBrowseButton();
  ASSERT_NE(button->m_hWnd, nullptr);
  CRect r;
  button->GetWindowRect(&r);
  CRect box;
  edit.GetWindowRect(&box);
  // The button is placed inside the control's outer rectangle, so the two right edges meet.
  EXPECT_EQ(r.right, box.right) << "at the right end of the box";
  button->SendMessage(BM_CLICK);
  Pump();
  EXPECT_EQ(edit.m_browses, 1);
  CString text;
  edit.GetWindowText(text);
  EXPECT_EQ(text, "/chosen/folder");
  edit.EnableBrowseButton(FALSE);
  // Turning the button off destroys its window. The object is still there, so the pointer may be
  // asked for its handle.
  EXPECT_EQ(button->m_hWnd, nullptr);
  parent.DestroyWindow();
}

TEST_F(MfcDialogs, TheBrowseButtonChoosesAFolderStartingAtTheOneInTheBox) {
  zrtest::TempDir dir;
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.file("sub"))));
  CDriverWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 60, nullptr, nullptr));
  CMFCEditBrowseCtrl edit;
  ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, CRect(5, 5, 185, 25), &owner, 1039));
  edit.EnableFolderBrowseButton("Select an output folder", BIF_USENEWUI);
  edit.SetWindowText(dir.file("sub").c_str());
  // Runs while the click below is still being handled, inside the loop of the folder chooser.
  owner.m_drive = [&] {
    QFileDialog* q = ShownFileDialog();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(q->directory().absolutePath(), QString::fromStdString(dir.file("sub")));
    AcceptFileDialog(q);
  };
  // Must be posted before the click. The click does not return until the chooser closes, and the
  // chooser's own loop is what delivers this message.
  owner.PostMessage(WM_USER);
  edit.GetBrowseButton()->SendMessage(BM_CLICK);
  CString text;
  edit.GetWindowText(text);
  EXPECT_EQ(text, dir.file("sub").c_str());
  // The folder accepted is the one that was there before, yet the text counts as modified, as it
  // does when a user edits it.
  EXPECT_TRUE(edit.GetModify());
  owner.DestroyWindow();
}

// ---- the file dialog ----


class CRecordingFileDialog : public CFileDialog {
 public:
  using CFileDialog::CFileDialog;
  std::vector<std::string> m_seen;
  // How many times OnFileNameOK still refuses the choice.
  int m_refuse = 0;
  void OnInitDone() override {
    m_seen.push_back("init");
    // The button's text is changed here because the dialog's controls exist from this event on.
    SetControlText(IDOK, "Insert");
  }
  // Filter indexes count from 1, so the first filter is logged as "type 1".
  void OnTypeChange() override { m_seen.push_back("type " + std::to_string(m_ofn.nFilterIndex)); }
  BOOL OnFileNameOK() override {
    m_seen.push_back("ok " + std::string(GetFileName()));
    // A return other than zero keeps the dialog open. With m_refuse at 1 the first call refuses
    // and the second accepts.
    return m_refuse-- > 0;
  }
};

TEST_F(MfcDialogs, TheFileDialogGivesItsEventsAndEveryChosenPath) {
  zrtest::TempDir dir;
  for (const char* name : {"a.mp4", "b.mp4", "c.txt"}) std::ofstream(dir.file(name)) << name;
  CDriverWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr));
  CRecordingFileDialog dlg(TRUE, nullptr, nullptr, OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT |
                                                      OFN_NOCHANGEDIR | OFN_HIDEREADONLY,
                           "Video|*.mp4;*.avi|Text|*.txt||", &owner);
  dlg.m_ofn.lpstrInitialDir = dir.path().c_str();
  dlg.m_ofn.lpstrTitle = "Insert File(s)";
  // Has to outlast DoModal, since the dialog writes the chosen names into it. The zero at its
  // start means that no name is suggested.
  std::vector<char> names(4096, '\0');
  dlg.m_ofn.lpstrFile = names.data();
  dlg.m_ofn.nMaxFile = static_cast<DWORD>(names.size());
  // Starts on the second filter, so choosing the first one in the script is a real change and
  // raises OnTypeChange.
  dlg.m_ofn.nFilterIndex = 2;
  dlg.m_refuse = 1;
  bool stayed = false;
  owner.m_drive = [&] {
    QFileDialog* q = ShownFileDialog();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->windowTitle(), QStringLiteral("Insert File(s)"));
    EXPECT_EQ(q->labelText(QFileDialog::Accept), QStringLiteral("Insert")) << "set at the dialog's start";
    // The filter string comes in pairs of text and patterns, parted by "|". The semicolons between
    // patterns become spaces in Qt's form.
    EXPECT_EQ(q->nameFilters(), (QStringList{"Video (*.mp4 *.avi)", "Text (*.txt)"}));
    EXPECT_EQ(q->fileMode(), QFileDialog::ExistingFiles);
    QComboBox* types = q->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    // The combo box counts from 0, so this is filter 1 of the dialog structure.
    types->setCurrentIndex(0);
    // Several names are typed at once, each in quotes.
    TypeFileName(q, "\"a.mp4\" \"b.mp4\"");
    // The first accept is refused by OnFileNameOK and the dialog must still be visible after it;
    // the second one ends it.
    AcceptFileDialog(q);
    stayed = q->isVisible();
    AcceptFileDialog(q);
  };
  owner.PostMessage(WM_USER);
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_TRUE(stayed) << "OnFileNameOK kept the dialog open";
  ASSERT_GE(dlg.m_seen.size(), 3u);
  EXPECT_EQ(dlg.m_seen.front(), "init");
  EXPECT_NE(std::find(dlg.m_seen.begin(), dlg.m_seen.end(), "type 1"), dlg.m_seen.end());
  EXPECT_EQ(dlg.m_ofn.nFilterIndex, 1u);
  std::vector<std::string> paths;
  // GetNextPathName moves the position on, and it becomes null after the last name.
  for (POSITION pos = dlg.GetStartPosition(); pos != nullptr;) paths.push_back(std::string(dlg.GetNextPathName(pos)));
  EXPECT_EQ(paths, (std::vector<std::string>{dir.file("a.mp4"), dir.file("b.mp4")}));
  // Building a string from the buffer stops at the first zero, so it yields only the first part.
  // The file names follow behind that zero.
  EXPECT_EQ(std::string(names.data()), dir.path()) << "several names: the folder comes first";

  // Cancel leaves the names as they were.
  CRecordingFileDialog cancelled(FALSE, "mp4", "out.mp4", OFN_OVERWRITEPROMPT, "Video|*.mp4||", &owner);
  // The first script was used up when it ran, so the second dialog needs a new one.
  owner.m_drive = [&] {
    QFileDialog* q = ShownFileDialog();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->acceptMode(), QFileDialog::AcceptSave);
    QMetaObject::invokeMethod(q, "reject", Qt::DirectConnection);
  };
  owner.PostMessage(WM_USER);
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  // The name given to the constructor must come back as it was, without a folder added.
  EXPECT_EQ(cancelled.GetPathName(), "out.mp4");
  owner.DestroyWindow();
}

TEST_F(MfcDialogs, AChoiceTooLargeForTheCallersBufferIsNotTaken) {
  zrtest::TempDir dir;
  for (const char* name : {"first-file-with-a-long-name.mp4", "second-file-with-a-long-name.mp4"})
    std::ofstream(dir.file(name)) << name;
  CDriverWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr));
  CRecordingFileDialog dlg(TRUE, nullptr, nullptr, OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT, nullptr,
                           &owner);
  dlg.m_ofn.lpstrInitialDir = dir.path().c_str();
  // 40 bytes cannot hold the two names, which take 65 bytes with their ending zeros, even before
  // the folder is added.
  std::vector<char> names(40, '\0');
  dlg.m_ofn.lpstrFile = names.data();
  dlg.m_ofn.nMaxFile = static_cast<DWORD>(names.size());
  owner.m_drive = [&] {
    QFileDialog* q = ShownFileDialog();
    ASSERT_NE(q, nullptr);
    TypeFileName(q, "\"first-file-with-a-long-name.mp4\" \"second-file-with-a-long-name.mp4\"");
    AcceptFileDialog(q);
  };
  owner.PostMessage(WM_USER);
  // The user accepted, but the choice could not be delivered, so the result is that of a cancel
  // and IsBufferTooSmall tells the two apart.
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_TRUE(dlg.IsBufferTooSmall());
  // The folder with its zero, the two names of 31 and 32 characters with theirs, and one more zero
  // that ends the list.
  const size_t needed = dir.path().size() + 1 + 32 + 33 + 1;
  // The size is left in the first two bytes of the buffer, the low byte first.
  EXPECT_EQ(static_cast<BYTE>(names[0]) | (static_cast<BYTE>(names[1]) << 8), needed) << "the size needed";
  owner.DestroyWindow();
}

// ---- wait cursor, scroll bars, redrawing ----

TEST_F(MfcWindows, TheWaitCursorStaysUntilTheLastEndAndComesBackAfterChanges) {
  CWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0, ::LoadCursor(nullptr, IDC_ARROW)), "wait", WS_OVERLAPPEDWINDOW,
                           CRect(0, 0, 100, 80), nullptr, 0));
  const HCURSOR arrow = ::LoadCursor(nullptr, IDC_ARROW);
  const HCURSOR wait = ::LoadCursor(nullptr, IDC_WAIT);
  const HCURSOR hand = ::LoadCursor(nullptr, IDC_HAND);
  // WM_SETCURSOR carries the hit-test code in the low word and the mouse message in the high word.
  const LPARAM overClient = MAKELPARAM(HTCLIENT, WM_MOUSEMOVE);
  ::SetCursor(hand);
  // The hand is the cursor from before; it differs from the window's arrow and from the hourglass,
  // so each later check can tell which one came back.
  EXPECT_FALSE(AfxIsWaitCursorShown());
  {
    // Waits are counted: one here, two inside the inner block and one again after it. Only when
    // the count reaches zero does the earlier cursor return.
    CWaitCursor outer;
    EXPECT_EQ(::GetCursor(), wait);
    {
      CWaitCursor inner;
      EXPECT_EQ(::GetCursor(), wait);
    }
    EXPECT_EQ(::GetCursor(), wait) << "the outer one still counts";
    // The window keeps the hourglass when the mouse moves over it.
    EXPECT_EQ(TRUE, wnd.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(wnd.m_hWnd), overClient));
    EXPECT_EQ(::GetCursor(), wait);
    ::SetCursor(arrow);  // a message box, say
    // Shows the hourglass again after something else changed the cursor, without adding to the
    // count.
    outer.Restore();
    EXPECT_EQ(::GetCursor(), wait);
    // The application's pair uses the same count as the objects: it goes to two and back to one,
    // so the hourglass stays.
    theApp.BeginWaitCursor();
    theApp.EndWaitCursor();
    EXPECT_EQ(::GetCursor(), wait);
  }
  EXPECT_EQ(::GetCursor(), hand) << "the cursor from before comes back";
  EXPECT_FALSE(AfxIsWaitCursorShown());
  theApp.EndWaitCursor();  // unbalanced: nothing happens
  EXPECT_EQ(::GetCursor(), hand);
  EXPECT_EQ(0, wnd.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(wnd.m_hWnd), overClient))
      << "the default handling again once no wait is counted";
  EXPECT_EQ(::GetCursor(), hand);
  wnd.DestroyWindow();
}

// A window whose vertical bar is a scroll-bar control of its own.
class CStandInBarWnd : public CWnd {
 public:
  CScrollBar m_bar;
  // Null until the control is created, and null for the horizontal bar. The first half of the test
  // relies on this to work on the window's own bars.
  CScrollBar* GetScrollBarCtrl(int nBar) const override {
    return nBar == SB_VERT && m_bar.m_hWnd != nullptr ? const_cast<CScrollBar*>(&m_bar) : nullptr;
  }
};

TEST_F(MfcWindows, ScrollBarsOfTheWindowOrTheControlStandingInForIt) {
  CStandInBarWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), "bars", WS_OVERLAPPEDWINDOW, CRect(0, 0, 200, 150), nullptr, 0));
  wnd.ShowScrollBar(SB_BOTH);
  EXPECT_EQ(wnd.GetStyle() & (WS_HSCROLL | WS_VSCROLL), DWORD(WS_HSCROLL | WS_VSCROLL));
  wnd.ShowScrollBar(SB_VERT, FALSE);
  EXPECT_EQ(wnd.GetStyle() & (WS_HSCROLL | WS_VSCROLL), DWORD(WS_HSCROLL));
  // There is no control for this bar, so disabling it hides the window's own one.
  wnd.EnableScrollBarCtrl(SB_HORZ, FALSE);
  EXPECT_EQ(wnd.GetStyle() & (WS_HSCROLL | WS_VSCROLL), 0u);

  // The window's own horizontal bar.
  wnd.SetScrollRange(SB_HORZ, 0, 100, FALSE);
  SCROLLINFO si{};
  si.fMask = SIF_PAGE;
  // A page of 21 in the range 0 to 100 leaves 100 - (21 - 1) = 80 as the last position, and a
  // request for 95 is held there.
  si.nPage = 21;
  wnd.SetScrollInfo(SB_HORZ, &si, FALSE);
  EXPECT_EQ(wnd.GetScrollLimit(SB_HORZ), 80);
  wnd.SetScrollPos(SB_HORZ, 95, FALSE);
  EXPECT_EQ(wnd.GetScrollPos(SB_HORZ), 80) << "kept within the limit";
  int lo = -1, hi = -1;
  wnd.GetScrollRange(SB_HORZ, &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 100);

  // The vertical one is the control's: the window's own state stays untouched.
  ASSERT_TRUE(wnd.m_bar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(180, 0, 197, 150), &wnd, 50008));
  // From here on GetScrollBarCtrl returns the control, so the same calls go to it and no longer to
  // the window.
  wnd.SetScrollRange(SB_VERT, 0, 500, FALSE);
  wnd.SetScrollPos(SB_VERT, 120, FALSE);
  EXPECT_EQ(wnd.m_bar.GetScrollPos(), 120);
  EXPECT_EQ(wnd.GetScrollPos(SB_VERT), 120);
  // Asks the system directly, without the object. The 0 shows that the 120 was stored in the
  // control alone.
  EXPECT_EQ(::GetScrollPos(wnd.m_hWnd, SB_VERT), 0);
  // No page size was set for the control, so the limit is the whole range.
  EXPECT_EQ(wnd.GetScrollLimit(SB_VERT), 500);
  wnd.EnableScrollBarCtrl(SB_VERT, FALSE);
  EXPECT_FALSE(wnd.m_bar.IsWindowEnabled()) << "the stand-in control is disabled, not hidden";
  EXPECT_EQ(wnd.GetStyle() & WS_VSCROLL, 0u);
  wnd.DestroyWindow();
}

// Counts its paints and those of its child.
class CPaintCountWnd : public CWnd {
 public:
  int m_nPaints = 0;
  int m_nErases = 0;

 protected:
  afx_msg void OnPaint() {
    // Must be made even though nothing is drawn: it marks the area as painted, and without it the
    // paint message would keep coming. Its start is also when a pending erase is sent.
    CPaintDC dc(this);
    ++m_nPaints;
  }
  // Counted apart from the paints, since an area can be painted without being erased first.
  afx_msg BOOL OnEraseBkgnd(CDC*) {
    ++m_nErases;
    return TRUE;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPaintCountWnd, CWnd)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

TEST_F(MfcWindows, RedrawWindowInvalidatesValidatesAndPaintsAsItsFlagsSay) {
  CPaintCountWnd top, child;
  ASSERT_TRUE(top.CreateEx(0, AfxRegisterWndClass(0), "redraw", WS_OVERLAPPEDWINDOW, CRect(0, 0, 200, 150), nullptr, 0));
  ASSERT_TRUE(child.Create(nullptr, "child", WS_CHILD | WS_VISIBLE, CRect(10, 10, 60, 60), &top, 7));
  top.ShowWindow(SW_SHOW);
  // The paints caused by showing the windows are finished here, so the counts below start from a
  // window with nothing left to paint.
  top.UpdateWindow();
  child.UpdateWindow();
  Pump();
  const auto reset = [&] {
    top.m_nPaints = top.m_nErases = child.m_nPaints = child.m_nErases = 0;
  };
  struct Case {
    const char* name;
    DWORD topStyle;  // added to the parent
    UINT flags;
    const RECT* area;
    int topPaints, topErases, childPaints;
  };
  // The child covers 10 to 60 both ways. This area overlaps it, and the next one, from 100 to 120,
  // does not.
  const RECT overChild{0, 0, 30, 30};
  const RECT besideChild{100, 100, 120, 120};
  // The parent paints once in each row but the last, where the area was validated first. The child
  // follows unless the parent clips its children, the flags leave children out, or the area misses
  // it. RDW_ALLCHILDREN brings it back in spite of the clipping. Only the row with RDW_ERASE
  // erases.
  const Case cases[] = {
      {"default: invalidate, erase, paint now", 0, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE, nullptr, 1, 1, 1},
      {"no erase", 0, RDW_INVALIDATE | RDW_UPDATENOW, nullptr, 1, 0, 1},
      {"clip children leaves the child", WS_CLIPCHILDREN, RDW_INVALIDATE | RDW_UPDATENOW, nullptr, 1, 0, 0},
      {"all children even so", WS_CLIPCHILDREN, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN, nullptr, 1, 0, 1},
      {"no children", 0, RDW_INVALIDATE | RDW_UPDATENOW | RDW_NOCHILDREN, nullptr, 1, 0, 0},
      {"an area over the child", 0, RDW_INVALIDATE | RDW_UPDATENOW, &overChild, 1, 0, 1},
      {"an area beside the child", 0, RDW_INVALIDATE | RDW_UPDATENOW, &besideChild, 1, 0, 0},
      {"validate after invalidating", 0, RDW_VALIDATE | RDW_UPDATENOW, nullptr, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The clipping style is removed and then added only if the row asks for it, so no row inherits
    // it from the one before.
    top.ModifyStyle(WS_CLIPCHILDREN, c.topStyle);
    // Gives the validating row something to cancel. Without this, no paint would come in any case
    // and the row would prove nothing.
    if (c.flags & RDW_VALIDATE) top.Invalidate();
    reset();
    EXPECT_TRUE(top.RedrawWindow(c.area, nullptr, c.flags)) << c.name;
    EXPECT_EQ(top.m_nPaints, c.topPaints) << c.name;
    EXPECT_EQ(top.m_nErases, c.topErases) << c.name;
    EXPECT_EQ(child.m_nPaints, c.childPaints) << c.name;
    // Lets paints still waiting happen now, so they are not counted in the next row.
    Pump();
  }
  // Without RDW_UPDATENOW the paint comes later, from the queue.
  reset();
  top.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_NOCHILDREN);
  EXPECT_EQ(top.m_nPaints, 0);
  Pump();
  EXPECT_EQ(top.m_nPaints, 1);
  // A region gives the area by its box.
  CRgn rgn;
  // The object owns the region from here and deletes it. Its box lies outside the child, so the
  // child must not paint.
  rgn.Attach(::CreateRectRgn(100, 100, 110, 110));
  reset();
  top.RedrawWindow(nullptr, &rgn, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_EQ(top.m_nPaints, 1);
  EXPECT_EQ(child.m_nPaints, 0);
  // A handle that names no window must be refused.
  EXPECT_FALSE(::RedrawWindow(reinterpret_cast<HWND>(0x7777), nullptr, nullptr, RDW_INVALIDATE));
  top.DestroyWindow();
}

TEST(MfcGeometry, RectangleHelpersAndMappedPoints) {
  struct Case {
    RECT a, b, common;
    BOOL meets;
    RECT both;
  };
  // The first pair overlaps. The second only touches at x = 10, which is no overlap, since right
  // edges lie outside; the union still covers both. In the third, b has no width and counts as
  // empty, so the union is a alone.
  const Case cases[] = {
      {{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}, TRUE, {0, 0, 20, 20}},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 0, 0}, FALSE, {0, 0, 20, 10}},
      {{0, 0, 10, 10}, {3, 3, 3, 8}, {0, 0, 0, 0}, FALSE, {0, 0, 10, 10}},
  };
  for (const Case& c : cases) {
    // Filled with other numbers, so an empty result must really be written and not just left over.
    RECT r{1, 2, 3, 4};
    EXPECT_EQ(::IntersectRect(&r, &c.a, &c.b), c.meets);
    EXPECT_TRUE(::EqualRect(&r, &c.common));
    ::UnionRect(&r, &c.a, &c.b);
    EXPECT_TRUE(::EqualRect(&r, &c.both));
  }
  RECT r;
  ::SetRect(&r, 0, 0, 10, 10);
  EXPECT_TRUE(::PtInRect(&r, POINT{0, 0}));
  EXPECT_FALSE(::PtInRect(&r, POINT{10, 5})) << "the right edge is outside";
  ::InflateRect(&r, 2, 3);
  ::OffsetRect(&r, 1, 1);
  // Growing by 2 and 3 gives (-2, -3, 12, 13), and the move by 1 and 1 then gives (-1, -2, 13,
  // 14).
  EXPECT_TRUE(::EqualRect(&r, CRect(-1, -2, 13, 14)));
  // Subtracting works only if what remains is still one rectangle. The strip at the top spans the
  // full width, so the part from 4 to 10 remains. The middle piece would leave a frame, which no
  // rectangle can describe.
  const RECT whole{0, 0, 10, 10}, top{0, 0, 10, 4}, middle{3, 3, 6, 6};
  EXPECT_TRUE(::SubtractRect(&r, &whole, &top));
  EXPECT_TRUE(::EqualRect(&r, CRect(0, 4, 10, 10)));
  EXPECT_TRUE(::SubtractRect(&r, &whole, &middle));
  EXPECT_TRUE(::EqualRect(&r, &whole)) << "a hole leaves the rectangle as it is";
  // The small strip lies wholly inside the large one, so nothing remains and the answer is FALSE.
  EXPECT_FALSE(::SubtractRect(&r, &top, &whole));
  ::SetRectEmpty(&r);
  EXPECT_TRUE(::IsRectEmpty(&r));
}

TEST_F(MfcWindows, PointsMapBetweenWindowsAndTheScreen) {
  CWnd top, child;
  ASSERT_TRUE(top.CreateEx(0, AfxRegisterWndClass(0), "map", WS_POPUP, CRect(100, 50, 300, 250), nullptr, 0));
  ASSERT_TRUE(child.Create(nullptr, "c", WS_CHILD, CRect(20, 30, 60, 70), &top, 1));
  POINT pts[2] = {{0, 0}, {5, 6}};
  // A null window stands for the screen. The child's origin is (100 + 20, 50 + 30) = (120, 80),
  // and both points move by that much. The low word of the result is the horizontal shift.
  const int moved = ::MapWindowPoints(child.m_hWnd, nullptr, pts, 2);
  EXPECT_EQ(pts[0].x, 120);
  EXPECT_EQ(pts[0].y, 80);
  EXPECT_EQ(pts[1].x, 125);
  EXPECT_EQ(LOWORD(moved), 120);
  ::MapWindowPoints(nullptr, top.m_hWnd, pts, 2);
  // Taking off the parent's origin (100, 50) gives the child's place inside the parent again.
  EXPECT_EQ(pts[0].x, 20);
  EXPECT_EQ(pts[0].y, 30);
  EXPECT_EQ(0, ::MapWindowPoints(reinterpret_cast<HWND>(0x7777), nullptr, pts, 2));
  top.DestroyWindow();
}

// ---- command line ----

// Records what the walk hands over.
class CRecordingCmdLineInfo : public CCommandLineInfo {
 public:
  std::vector<std::string> m_calls;
  void ParseParam(const TCHAR* pszParam, BOOL bFlag, BOOL bLast) override {
    // The text arrives without its leading "-" or "/", and bFlag tells that there was one. A lone
    // "-" therefore logs as "flag " and an empty text, which gives the two spaces in "flag  last".
    m_calls.push_back(std::string(bFlag ? "flag " : "arg ") + pszParam + (bLast ? " last" : ""));
    // The base class does the real interpretation, so the fields checked below come from it.
    CCommandLineInfo::ParseParam(pszParam, bFlag, bLast);
  }
};

TEST_F(MfcWindows, TheCommandLineWalkMarksFlagsAndTheLastArgument) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> calls;
    int command;
    const char* file;
    BOOL splash;
  };
  // The program's name is not handed over, so the first row has no calls. Flags the base class
  // does not know, such as "Logging", change nothing. After "/pt" the plain arguments are the
  // file, the printer, the driver and the port in turn. The rows for DDE, printing and embedding
  // also turn the splash screen off.
  const Case cases[] = {
      {{"prog"}, {}, CCommandLineInfo::FileNew, "", TRUE},
      {{"prog", "a b.mp4"}, {"arg a b.mp4 last"}, CCommandLineInfo::FileOpen, "a b.mp4", TRUE},
      {{"prog", "-Logging", "/logfolder", "x"},
       {"flag Logging", "flag logfolder", "arg x last"},
       CCommandLineInfo::FileOpen,
       "x",
       TRUE},
      {{"prog", "/DDE"}, {"flag DDE last"}, CCommandLineInfo::FileDDE, "", FALSE},
      {{"prog", "/pt", "f.txt", "printer", "driver", "port"},
       {"flag pt", "arg f.txt", "arg printer", "arg driver", "arg port last"},
       CCommandLineInfo::FilePrintTo,
       "f.txt",
       FALSE},
      {{"prog", "-Embedding", "-"}, {"flag Embedding", "flag  last"}, CCommandLineInfo::FileNew, "", FALSE},
  };
  for (const Case& c : cases) {
    // Replaces the arguments the process was started with, so each row can set its own command
    // line.
    win32::SetProcessArguments(c.args);
    CRecordingCmdLineInfo info;
    theApp.ParseCommandLine(info);
    EXPECT_EQ(info.m_calls, c.calls) << c.args.size();
    EXPECT_EQ(info.m_nShellCommand, c.command) << c.args.size();
    EXPECT_STREQ(info.m_strFileName, c.file);
    EXPECT_EQ(info.m_bShowSplash, c.splash) << c.args.size();
  }
  win32::SetProcessArguments({"prog", "/pt", "f.txt", "printer", "driver", "port"});
  CCommandLineInfo printTo;
  theApp.ParseCommandLine(printTo);
  EXPECT_STREQ(printTo.m_strPrinterName, "printer");
  EXPECT_STREQ(printTo.m_strPortName, "port");
  EXPECT_STREQ(::GetCommandLineA(), "prog /pt f.txt printer driver port");
  // An empty list ends the replacement.
  win32::SetProcessArguments({});
  EXPECT_FALSE(win32::ProcessArguments().empty()) << "the system's arguments again";
}

// ---- tree, tab, animation and rich edit wrappers ----

// Records the notices of its children.
class CNoticeParent : public CWnd {
 public:
  std::vector<UINT> m_codes;
  SIZE m_requested{0, 0};
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
    // The structure for each kind of notice begins with this header, so the code can be read first
    // and the pointer cast to the full type once the code is known.
    const NMHDR* nm = reinterpret_cast<NMHDR*>(lParam);
    m_codes.push_back(nm->code);
    // The size asked for is kept here, because the structure belongs to the sender and is not used
    // after the call.
    if (nm->code == EN_REQUESTRESIZE) {
      const RECT& rc = reinterpret_cast<const REQRESIZE*>(lParam)->rc;
      m_requested = SIZE{rc.right - rc.left, rc.bottom - rc.top};
    }
    return CWnd::OnNotify(wParam, lParam, pResult);
  }
};

TEST_F(MfcWindows, TreeTabAnimationAndRichEditWrappersDriveTheirControls) {
  CNoticeParent parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "wrappers", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300), nullptr, 0));

  CTreeCtrl tree;
  ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_CHECKBOXES | TVS_HASBUTTONS, CRect(0, 0, 200, 200), &parent, 1017));
  HTREEITEM disc = tree.InsertItem("Disc");
  HTREEITEM title = tree.InsertItem("Title 1", disc);
  // Three levels deep, so deleting the title later has to take the chapter along: the count falls
  // from three to one.
  HTREEITEM chapter = tree.InsertItem("Chapter 1", title);
  EXPECT_EQ(tree.GetCount(), 3u);
  EXPECT_EQ(tree.GetRootItem(), disc);
  EXPECT_EQ(tree.GetChildItem(disc), title);
  EXPECT_EQ(tree.GetParentItem(chapter), title);
  EXPECT_TRUE(tree.ItemHasChildren(title));
  EXPECT_FALSE(tree.ItemHasChildren(chapter));
  EXPECT_STREQ(tree.GetItemText(title), "Title 1");
  EXPECT_TRUE(tree.SetItemText(title, "Title one"));
  EXPECT_STREQ(tree.GetItemText(title), "Title one");
  EXPECT_TRUE(tree.SetItemData(chapter, 77));
  EXPECT_EQ(tree.GetItemData(chapter), 77u);
  EXPECT_TRUE(tree.SetCheck(chapter, TRUE));
  EXPECT_TRUE(tree.GetCheck(chapter));
  tree.SetCheck(chapter, FALSE);
  EXPECT_FALSE(tree.GetCheck(chapter));
  // The title has to be visible before GetItemRect can find a rectangle for it.
  tree.Expand(disc, TVE_EXPAND);
  EXPECT_TRUE(tree.SelectItem(title));
  EXPECT_EQ(tree.GetSelectedItem(), title);
  CRect r;
  ASSERT_TRUE(tree.GetItemRect(title, &r, TRUE));
  UINT flags = 0;
  // The middle of the label's own rectangle, so the hit must name this item and its label.
  EXPECT_EQ(tree.HitTest(r.CenterPoint(), &flags), title);
  EXPECT_NE(flags & TVHT_ONITEMLABEL, 0u);
  EXPECT_TRUE(tree.DeleteItem(title));
  EXPECT_EQ(tree.GetCount(), 1u) << "the title goes with its chapter";

  CTabCtrl tab;
  ASSERT_TRUE(tab.Create(WS_CHILD | WS_VISIBLE, CRect(200, 0, 400, 200), &parent, 1021));
  EXPECT_EQ(tab.InsertItem(0, "DVD Contents"), 0);
  EXPECT_EQ(tab.InsertItem(1, "DVD Features"), 1);
  EXPECT_EQ(tab.GetItemCount(), 2);
  // The return value is the tab selected before, not the new one. The first tab inserted had
  // become the selected one.
  EXPECT_EQ(tab.SetCurSel(1), 0);
  EXPECT_EQ(tab.GetCurSel(), 1);
  CRect area(0, 0, 200, 200);
  // FALSE turns the rectangle of the whole control into that of its display area.
  tab.AdjustRect(FALSE, &area);
  EXPECT_GT(area.top, 0) << "the display area lies below the tab row";
  EXPECT_LT(area.Height(), 200);
  CRect first;
  ASSERT_TRUE(tab.GetItemRect(0, &first));
  TCHITTESTINFO hit{first.CenterPoint(), 0};
  EXPECT_EQ(tab.HitTest(&hit), 0);

  CAnimateCtrl anim;
  ASSERT_TRUE(anim.Create(WS_CHILD | ACS_CENTER, CRect(0, 200, 100, 250), &parent, 1015));
  EXPECT_FALSE(anim.Open("/nonexistent/clip.avi"));
  EXPECT_FALSE(anim.IsPlaying());

  CRichEditCtrl rich;
  ASSERT_TRUE(rich.Create(WS_CHILD | WS_VISIBLE | ES_READONLY | ES_MULTILINE, CRect(0, 250, 150, 290), &parent, 30));
  rich.SetBackgroundColor(FALSE, ::GetSysColor(COLOR_BTNFACE));
  rich.SetWindowText("A question that needs a few words");
  // The new bit is added to the mask already set. Without it the control would send no resize
  // request to its parent.
  rich.SetEventMask(rich.GetEventMask() | ENM_REQUESTRESIZE);
  EXPECT_NE(rich.GetEventMask() & ENM_REQUESTRESIZE, 0u);
  rich.RequestResize();
  // Checked first, because back() on an empty vector is undefined.
  ASSERT_FALSE(parent.m_codes.empty());
  EXPECT_EQ(parent.m_codes.back(), UINT(EN_REQUESTRESIZE));
  EXPECT_GT(parent.m_requested.cy, 0);
  parent.DestroyWindow();
}

TEST_F(MfcWindows, ListTreeAndTabTakeImageListObjectsAndSystemIconsLoad) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "lists", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200), nullptr, 0));
  // Two lists, so that a returned handle shows which of them was replaced.
  CImageList small, other;
  ASSERT_TRUE(small.Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 2));
  ASSERT_TRUE(other.Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 2));
  CListCtrl list;
  ASSERT_TRUE(list.Create(WS_CHILD | LVS_REPORT, CRect(0, 0, 100, 100), &parent, 1));
  EXPECT_EQ(list.SetImageList(&small, LVSIL_SMALL), nullptr);
  EXPECT_EQ(list.GetImageList(LVSIL_SMALL), small.GetSafeHandle());
  // The returned object is only a wrapper around the old handle and need not be the same object as
  // small, so the handles are compared.
  CImageList* before = list.SetImageList(&other, LVSIL_SMALL);
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->GetSafeHandle(), small.GetSafeHandle()) << "the list it replaced";
  // A null list takes the current one away and returns it, which leaves the control without an
  // image list.
  EXPECT_EQ(list.SetImageList(nullptr, LVSIL_SMALL)->GetSafeHandle(), other.GetSafeHandle());
  CTreeCtrl tree;
  ASSERT_TRUE(tree.Create(WS_CHILD, CRect(0, 0, 100, 100), &parent, 2));
  EXPECT_EQ(tree.SetImageList(&small, TVSIL_STATE), nullptr);
  EXPECT_EQ(tree.GetImageListHandle(TVSIL_STATE), small.GetSafeHandle());
  CTabCtrl tab;
  ASSERT_TRUE(tab.Create(WS_CHILD, CRect(0, 0, 100, 100), &parent, 3));
  EXPECT_EQ(tab.SetImageList(&small), nullptr);
  EXPECT_EQ(tab.SetImageList(nullptr)->GetSafeHandle(), small.GetSafeHandle());
  parent.DestroyWindow();

  // The system's icons: 32 x 32, shared, for the names the message boxes use.
  for (LPCSTR id : {IDI_QUESTION, IDI_EXCLAMATION, IDI_ERROR, IDI_INFORMATION, IDI_APPLICATION}) {
    HICON icon = ::LoadIcon(nullptr, id);
    ASSERT_NE(icon, nullptr);
    // Loading the same name again must give the same handle, since system icons are shared. The
    // icon is therefore not destroyed here.
    EXPECT_EQ(::LoadIcon(nullptr, id), icon) << "one shared handle";
    ICONINFO info{};
    // Returns new bitmaps that belong to the caller, unlike the icon itself, so both are deleted
    // at the end of each round.
    ASSERT_TRUE(::GetIconInfo(icon, &info));
    BITMAP bm{};
    ASSERT_TRUE(::GetObject(info.hbmColor, sizeof bm, &bm));
    EXPECT_EQ(bm.bmWidth, 32);
    EXPECT_EQ(bm.bmHeight, 32);
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
  }
  // The names must lead to different icons; one common picture for all of them would pass the
  // checks in the loop.
  EXPECT_NE(::LoadIcon(nullptr, IDI_QUESTION), ::LoadIcon(nullptr, IDI_EXCLAMATION));
  // With no module given, a number that names no system icon must give null and not a substitute.
  EXPECT_EQ(::LoadIcon(nullptr, MAKEINTRESOURCE(32000)), nullptr);
}

}  // namespace
