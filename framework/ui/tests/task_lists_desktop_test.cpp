// The task lists on a real desktop: a user renames a task in place by typing, and selects rows
// with a click and a Shift+click, through real X input (xdotool) under a window manager (openbox,
// started here). Run under xvfb-run; offscreen every case is skipped.
#include <afxwin.h>
#include <afxcmn.h>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <string>
#include <vector>

#include "desktop_test_support.h"
#include "task_list_support.h"
#include "ui/drawing_items_list.h"
#include "ui/items_list_ctrl.h"
#include "ui/task_lists.h"
#include "zr_ui.h"

using namespace tasklists;

namespace {

using desktoptest::Xdotool;

// The program's loop: keys pass the windows' PreTranslateMessage first.
void RunLoop() { desktoptest::PumpTranslating(); }

// Runs the loop until the condition holds, for ten seconds at most.
bool Until(const std::function<bool()>& done) {
  RunLoop();
  return desktoptest::WaitFor(done, desktoptest::WaitAndPumpTranslating);
}

class TaskListsDesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(zr::ui::Initialize());
    InitCommonControls();
    wm_.Start();
  }
  static void TearDownTestSuite() { wm_.Stop(); }
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs X: runs under xvfb-run";
    if (!wm_.Running()) GTEST_SKIP() << "needs xdotool and openbox";
    ASSERT_TRUE(frame_.CreateEx(0, AfxRegisterWndClass(0), "Tasks", WS_OVERLAPPEDWINDOW, CRect(60, 60, 660, 460),
                                nullptr, 0));
    theApp.m_pMainWnd = &frame_;
    model_ = new TestCollection;
    for (int i = 0; i < 6; ++i) model_->Add(MakeTask(i));
  }
  void TearDown() override {
    theApp.m_pMainWnd = nullptr;
    if (frame_.m_hWnd != nullptr) frame_.DestroyWindow();
    RunLoop();
  }
  void ShowFrame() {
    frame_.ShowWindow(SW_SHOWNORMAL);
    RunLoop();
    QWindow* window = zr::ui::PeerOf(frame_.m_hWnd)->windowHandle();
    ASSERT_TRUE(Until([&] { return window != nullptr && window->isExposed(); }));
    ASSERT_TRUE(desktoptest::Activate(frame_.m_hWnd));
    RunLoop();
  }
  // Moves the pointer to a client point of the window and clicks, with keys held down.
  static void ClickAt(CWnd& wnd, CPoint at, const std::string& keys = "") {
    ASSERT_TRUE(desktoptest::Click(wnd.m_hWnd, at.x, at.y, keys));
  }
  std::vector<int> ModelSelection() {
    std::vector<int> out;
    for (int i = 0; i < model_->GetCount(); ++i)
      if (model_->GetAt(i)->IsSelected()) out.push_back(i);
    return out;
  }

  CWnd frame_;
  SmartPtr<TestCollection> model_;
  static inline desktoptest::WindowManager wm_;
};

TEST_F(TaskListsDesktop, X11TypingARenameInTheDetailsList) {
  CZRStandardItemsListCtrl list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS,
                          CRect(0, 0, 580, 380), &frame_, 300));
  list.AddColumn("name", "Source", TRUE, TRUE, 200);
  list.AddColumn("target", "Target", TRUE, TRUE, 200);
  list.SetEditableColumn(1);
  list.SetModel(model_.Get());
  ShowFrame();
  CRect row;
  list.GetItemRect(2, &row, LVIR_BOUNDS);
  ClickAt(list, CPoint(row.left + 30, row.CenterPoint().y));
  ASSERT_TRUE(Until([&] { return ModelSelection() == std::vector<int>{2}; }));
  // F2, a new name over the selected old one, Enter.
  ASSERT_TRUE(Xdotool({"key", "F2"}));
  ASSERT_TRUE(Until([&] { return list.GetEditBox().m_hWnd != nullptr && ::GetFocus() == list.GetEditBox().m_hWnd; }));
  ASSERT_TRUE(Xdotool({"key", "ctrl+a", "type", "--delay", "20", "holiday (cut).mp4"}));
  ASSERT_TRUE(Xdotool({"key", "Return"}));
  ASSERT_TRUE(Until([&] { return std::string(Bag(model_->GetAt(2))->GetValueText("target")) == "holiday (cut).mp4"; }))
      << Bag(model_->GetAt(2))->GetValueText("target") << " editor " << (list.GetEditBox().m_hWnd != nullptr);
  ASSERT_TRUE(Until([&] { return list.GetEditBox().m_hWnd == nullptr; }));
  // Escape leaves the name.
  ASSERT_TRUE(Xdotool({"key", "F2"}));
  ASSERT_TRUE(Until([&] { return list.GetEditBox().m_hWnd != nullptr; }));
  ASSERT_TRUE(Xdotool({"type", "--delay", "20", "dropped"}));
  ASSERT_TRUE(Xdotool({"key", "Escape"}));
  ASSERT_TRUE(Until([&] { return list.GetEditBox().m_hWnd == nullptr; }));
  EXPECT_EQ(std::string(Bag(model_->GetAt(2))->GetValueText("target")), "holiday (cut).mp4");
  // A click and a Shift+click select the range in the model.
  list.GetItemRect(1, &row, LVIR_BOUNDS);
  ClickAt(list, CPoint(row.left + 30, row.CenterPoint().y));
  list.GetItemRect(4, &row, LVIR_BOUNDS);
  ClickAt(list, CPoint(row.left + 30, row.CenterPoint().y), "shift");
  EXPECT_TRUE(Until([&] { return ModelSelection() == std::vector<int>{1, 2, 3, 4}; }));
  list.DestroyWindow();
  list.SetModel(nullptr);
}

TEST_F(TaskListsDesktop, X11ClickAndShiftClickInTheThumbnailsList) {
  CZRDrawingItemsListCtrl list;
  ASSERT_TRUE(list.CreateList(&frame_, CRect(0, 0, 580, 380), 400));
  list.SetModel(model_.Get());
  ShowFrame();
  const auto centre = [&](int r) { return list.GetItemRect(r).CenterPoint(); };
  ClickAt(list, centre(1));
  ASSERT_TRUE(Until([&] { return ModelSelection() == std::vector<int>{1}; }));
  ClickAt(list, centre(4), "shift");
  ASSERT_TRUE(Until([&] { return ModelSelection() == std::vector<int>{1, 2, 3, 4}; }))
      << "pressing Shift anchored the range at the selected row";
  // Shift held down across the keys: the anchor is the lowest selected row.
  ClickAt(list, centre(2));
  ASSERT_TRUE(Until([&] { return ModelSelection() == std::vector<int>{2}; }));
  ASSERT_TRUE(Xdotool({"keydown", "shift", "key", "Down", "key", "Down", "keyup", "shift"}));
  EXPECT_TRUE(Until([&] { return ModelSelection() == std::vector<int>{2, 3, 4}; }));
  ClickAt(list, centre(0), "ctrl");
  EXPECT_TRUE(Until([&] { return ModelSelection() == std::vector<int>{0, 2, 3, 4}; }));
  list.DestroyWindow();
  list.SetModel(nullptr);
}

}  // namespace
