// The main view inside the real main frame, offscreen on the real model and library (clips made
// by ffmpeg): its children and their places, the two list styles, the enabling of the list's and
// the player's commands by queue state and selection, files dropped through the platform's drag
// and drop (one of them damaged), Play Target on the file the task wrote, removing a task, and
// the list as it was after a restart. Under a real X server with a window manager (the X11
// cases, run by xvfb-run): files dropped on the shown window convert after the real Ctrl+Shift+S
// and their outputs are checked with ffprobe. The model views and the version accessor as well.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>

#include "ui/tests/desktop_test_support.h"
#include "app/persistence.h"
#include "app/settings.h"
#include "app/tests/frame_test_support.h"
#include "child_process.h"
#include "core/verprobe.h"
#include "win32/menu.h"
#include "core/view.h"
#include "dvd_disc.h"
#include "engine_test_support.h"
#include "ui/drawing_items_list.h"
#include "model/standard_job.h"
#include "storage/rgb_bitmap.h"
#include "views/job_item_draw.h"
#include "views/main_view.h"
#include "views/info_pane.h"
#include "views/output_pane.h"
#include "views/player_ctrls.h"
#include "views/mainview_resource.h"
#include "zr_uipeer.h"

namespace {

using frametest::FrameFixture;

frametest::CFrameTestApp theApp;

class MainViewTest : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    if (HasFatalFailure()) return;
    view_ = dynamic_cast<CQVConvMainView*>(frame_->GetMainView());
    ASSERT_NE(nullptr, view_) << "the main view is the frame's client";
  }

  // Drags the files over the view's window as the platform's drag and drop hands them on (the
  // point in the view's client coordinates); true when the drop was taken as a copy.
  bool DropFiles(const std::vector<std::string>& files, CPoint point) {
    QWidget* w = zr::ui::PeerOf(view_->m_hWnd);
    if (w == nullptr) return false;
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string& f : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f)));
    mime.setUrls(urls);
    const QPoint at(point.x, point.y);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    QDropEvent dropped(QPointF(at), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &dropped);
    Pump();
    return dropped.isAccepted() && dropped.dropAction() == Qt::CopyAction;
  }
  // A point inside the task list, below its rows.
  CPoint BelowTheRows() {
    CRect list;
    view_->GetActiveList()->GetWindowRect(&list);
    view_->ScreenToClient(&list);
    return CPoint(list.CenterPoint().x, list.bottom - 4);
  }
  static std::string Damaged(const std::string& name) {
    const std::string path = Out(name);
    std::ofstream(path) << "not a video at all, only text posing as one";
    return path;
  }
  void AddClips(int count) {
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) files.push_back(SmallClip("clip" + std::to_string(i) + ".mp4"));
    ASSERT_TRUE(DropFiles(files, BelowTheRows()));
    ASSERT_EQ(count, QVGetJobs()->GetCount());
  }
  bool RunQueue() {
    Command(ID_QVCONV_CONVERT);
    SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
    return RunUntil([&] { return jobs->IsIdle() != 0; });
  }

  CQVConvMainView* view_ = nullptr;

  // Places by name: left, top, width, height ("dpi" has one value).
  using Layout = std::map<std::string, std::array<int, 4>>;

  // What the test of that name wrote (ZR_LAYOUT_OUT) when run in a program of its own with the
  // environment's additions (a screen of another DPI).
  static Layout MeasureOn(const std::vector<std::string>& env, const std::string& test) {
    const std::string file = Out(test + "_" + std::to_string(env.size()) + "_" + env.back());
    std::vector<std::string> args = {"env", "ZR_LAYOUT_OUT=" + file};
    args.insert(args.end(), env.begin(), env.end());
    args.insert(args.end(),
                {std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=MainViewTest." + test});
    std::string printed;
    EXPECT_EQ(0, zrtest::RunProgram(args, &printed)) << printed;
    Layout layout;
    std::ifstream in(file);
    std::string name;
    std::array<int, 4> v{};
    while (in >> name >> v[0]) {
      if (name != "dpi") in >> v[1] >> v[2] >> v[3];
      layout[name] = v;
    }
    return layout;
  }
};

// ---- the view and its children ----

TEST_F(MainViewTest, FillsTheFrameWithThePanelTheListsThePlayerAndThePanes) {
  CRect client;
  frame_->GetClientRect(&client);
  CRect own;
  view_->GetWindowRect(&own);
  EXPECT_GT(own.Width(), client.Width() / 2);
  EXPECT_TRUE(view_->IsPanelReady());
  ASSERT_NE(nullptr, view_->GetThumbnailsList());
  EXPECT_NE(nullptr, view_->GetSettingsPane());
  EXPECT_TRUE(static_cast<CWnd*>(view_->GetSettingsPane())->IsWindowVisible());
  EXPECT_FALSE(view_->GetInfoPane()->IsWindowVisible());
  // Task bar: select all, remove, up, down, top, bottom; Edit DVD only with one DVD task chosen.
  CMFCToolBar& bar = view_->GetTaskBar();
  EXPECT_GE(bar.CommandToIndex(ID_QV_SELECT_ALL), 0);
  EXPECT_GE(bar.CommandToIndex(ID_QV_MOVE_BOTTOM), 0);
  EXPECT_LT(bar.CommandToIndex(ID_QVCONV_EDIT_DVD_PLAYLIST), 0);
  // Player bar: the mute button shows one of two pictures; the muted one's button is gone.
  EXPECT_LT(view_->GetPlayerBar().CommandToIndex(ID_QV_PLAYER_MUTED_IMAGE), 0);
  EXPECT_GE(view_->GetPlayerBar().CommandToIndex(ID_QV_PLAYER_VOLUME), 0);
  EXPECT_GE(view_->GetSeekBar().CommandToIndex(ID_QV_PLAYER_SEEK), 0);
  // The panel: launchers centred 5 pixels apart from its top, its button 10 pixels above its bottom.
  const CRect panel = view_->GetPanelRect();
  int top = panel.top + 5;
  for (int i = 0; i < 3; ++i) {
    CRect r;
    view_->GetLauncher(i).GetWindowRect(&r);
    view_->ScreenToClient(&r);
    EXPECT_EQ(top, r.top) << "launcher " << i;
    EXPECT_LE(std::abs(r.CenterPoint().x - panel.CenterPoint().x), 1) << "launcher " << i;
    top = r.bottom + 5;
  }
  CZRPanelCtrl* button = view_->GetPanelElement(0);
  ASSERT_NE(nullptr, button);
  const POINT origin = button->GetOrigin();
  const SIZE size = button->GetSize();
  EXPECT_EQ(panel.bottom - size.cy - 10, origin.y);
  EXPECT_EQ(panel.left + (panel.Width() - size.cx) / 2, origin.x);
  // Ten default columns, five shown.
  EXPECT_EQ(10, view_->GetDetailsList().GetColumnCount());
  EXPECT_EQ(197, view_->GetColumnDefault(1, 0));
}

// ---- the window on screens of other DPIs ----


// In a run started by WholeWindowScalesWithTheScreen (ZR_LAYOUT_OUT names a file): the screen's
// DPI and the places of the frame's parts, relative to the frame's client area, one a line.
TEST_F(MainViewTest, LayoutOfThisScreen) {
  const char* file = getenv("ZR_LAYOUT_OUT");
  if (file == nullptr || *file == 0) GTEST_SKIP() << "run by WholeWindowScalesWithTheScreen";
  auto* settings = dynamic_cast<CQVConvSettingsView*>(view_->GetSettingsPane());
  ASSERT_NE(nullptr, settings);
  std::ofstream out(file);
  out << "dpi " << GetDpiForSystem() << "\n";
  CRect frame, client;
  frame_->GetWindowRect(&frame);
  frame_->GetClientRect(&client);
  out << "frame 0 0 " << frame.Width() << " " << frame.Height() << "\n";
  out << "client 0 0 " << client.Width() << " " << client.Height() << "\n";
  const std::pair<const char*, CWnd*> parts[] = {
      {"view", view_},
      {"launcher", &view_->GetLauncher(0)},
      {"list", view_->GetActiveList()},
      {"video", &view_->GetVideoWnd()},
      {"player", &view_->GetPlayerBar()},
      {"seek", &view_->GetSeekBar()},
      {"panes", settings},
      {"convert", &settings->GetConvertBar()},
  };
  for (const auto& [name, wnd] : parts) {
    CRect r;
    wnd->GetWindowRect(&r);
    frame_->ScreenToClient(&r);
    out << name << " " << r.left << " " << r.top << " " << r.Width() << " " << r.Height() << "\n";
  }
  // The player bar's volume slider (its window made on the bar).
  CRect volume(0, 0, 0, 0);
  CMFCToolBar& player = view_->GetPlayerBar();
  const int volumeAt = player.CommandToIndex(ID_QV_PLAYER_VOLUME);
  if (auto* button = volumeAt >= 0 ? dynamic_cast<CPlayerVolumeSliderButton*>(player.GetButton(volumeAt)) : nullptr;
      button != nullptr && button->GetSlider().m_hWnd != nullptr) {
    button->GetSlider().GetWindowRect(&volume);
    frame_->ScreenToClient(&volume);
  }
  out << "volume " << volume.left << " " << volume.top << " " << volume.Width() << " " << volume.Height() << "\n";
  // The conversion pane's Stop and Pause buttons where their bars show them (none when a bar cuts
  // its button off: it is then neither drawn nor clickable).
  auto* info = dynamic_cast<CQVConvConvertingInfoView*>(view_->GetInfoPane());
  ASSERT_NE(nullptr, info);
  for (auto [name, bar] : {std::pair<const char*, CMFCToolBar*>{"stop", &info->GetStopBar()},
                           std::pair<const char*, CMFCToolBar*>{"pause", &info->GetPauseBar()}}) {
    CRect shown(0, 0, 0, 0);
    CMFCToolBarButton* button = bar->GetCount() > 0 ? bar->GetButton(0) : nullptr;
    if (button != nullptr && !button->IsHidden()) {
      bar->GetItemRect(0, &shown);
      bar->ClientToScreen(&shown);
      frame_->ScreenToClient(&shown);
    }
    out << name << " " << shown.left << " " << shown.top << " " << shown.Width() << " " << shown.Height() << "\n";
  }
  CRect status;
  frame_->GetStatusBar().GetWindowRect(&status);
  frame_->ScreenToClient(&status);
  out << "status " << status.left << " " << status.top << " " << status.Width() << " " << status.Height() << "\n";
  // What the view's shown children leave empty at its bottom and right.
  CRect inside;
  view_->GetClientRect(&inside);
  CRect children(0, 0, 0, 0);
  for (HWND child = ::GetWindow(view_->m_hWnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (!::IsWindowVisible(child)) continue;
    CRect r;
    ::GetWindowRect(child, &r);
    view_->ScreenToClient(&r);
    children.UnionRect(children, r);
  }
  out << "empty " << inside.right - children.right << " " << inside.bottom - children.bottom << " 0 0\n";
  // The status bar's text and the menus' pictures.
  CClientDC dc(&frame_->GetStatusBar());
  CFont* old = dc.SelectObject(frame_->GetStatusBar().GetFont());
  TEXTMETRIC tm{};
  dc.GetTextMetrics(&tm);
  const CSize text = dc.GetTextExtent(CString("Ready"));
  dc.SelectObject(old);
  out << "statustext " << text.cx << " " << tm.tmHeight << " 0 0\n";
  const CSize menuImage = CMFCToolBar::GetMenuImageSize(), menuButton = CMFCToolBar::GetMenuButtonSize();
  out << "menuimage " << menuImage.cx << " " << menuImage.cy << " " << menuButton.cx << " " << menuButton.cy << "\n";
}

// The frame and everything in it at 100 %, at 200 % (QT_SCALE_FACTOR) and on a 192-dpi screen
// with Qt's own scaling off (QT_FONT_DPI): about twice the size and twice as far from the
// client's corner, and inside the frame.
TEST_F(MainViewTest, WholeWindowScalesWithTheScreen) {
  if (getenv("ZR_LAYOUT_OUT") != nullptr) GTEST_SKIP();
  auto measure = [&](const std::vector<std::string>& env) { return MeasureOn(env, "LayoutOfThisScreen"); };
  const Layout base = measure({"QT_SCALE_FACTOR=1"});
  ASSERT_EQ(18u, base.size());
  EXPECT_GT(base.at("stop")[2], 0) << "the Stop button is shown";
  EXPECT_GT(base.at("volume")[2], 0) << "the volume slider is on the player bar";
  // At 100 % the lowest of the view's children ends a few pixels above the view's bottom.
  EXPECT_LE(base.at("empty")[1], 8);
  EXPECT_EQ(96, base.at("dpi")[0]);
  const std::vector<std::vector<std::string>> screens = {{"QT_SCALE_FACTOR=2"},
                                                         {"QT_ENABLE_HIGHDPI_SCALING=0", "QT_FONT_DPI=192"}};
  for (const auto& env : screens) {
    SCOPED_TRACE(env.back());
    const Layout scaled = measure(env);
    ASSERT_EQ(base.size(), scaled.size());
    EXPECT_EQ(192, scaled.at("dpi")[0]);
    const auto& client = scaled.at("client");
    for (const auto& [name, v] : base) {
      if (name == "dpi") continue;
      const auto& w = scaled.at(name);
      for (int i = 0; i < 4; ++i)
        // The fonts' own metrics at 192 dpi are a pixel or two short of twice theirs at 96.
        EXPECT_NEAR(2 * v[i], w[i], std::max(4, v[i] / 20)) << name << " value " << i;
      if (name == "empty") {
        // No band grows at the view's bottom or right: the empty strips are twice as wide.
        EXPECT_NEAR(2 * v[0], w[0], 4) << "empty at the right";
        EXPECT_NEAR(2 * v[1], w[1], 4) << "empty at the bottom";
        continue;
      }
      if (name == "frame" || name == "client" || name == "statustext" || name == "menuimage") continue;
      // An odd number of device pixels at 200 % is rounded to whole pixels of Qt's: one over.
      EXPECT_TRUE(w[0] >= 0 && w[1] >= 0 && w[0] + w[2] <= client[2] + 1 && w[1] + w[3] <= client[3] + 1)
          << name << " outside the frame";
    }
  }
}

// In a run started by TaskRowsScaleWithTheScreen: a failed task's row in the thumbnails list as
// the list paints it, its parts relative to the row, and the height of the list's text.
TEST_F(MainViewTest, TaskRowOfThisScreen) {
  const char* file = getenv("ZR_LAYOUT_OUT");
  if (file == nullptr || *file == 0) GTEST_SKIP() << "run by TaskRowsScaleWithTheScreen";
  AddClips(1);
  SmartPtr<CQVCONVJob> job = QVGetJobs()->GetJob(0);
  SmartPtr<CQVCONVStandardJob> standard = GetStandardJob(job);
  standard->SetWorking(CZRJobStatus::WorkingRunning);
  standard->Fail("The target folder is full");
  auto* drawer = dynamic_cast<CZRConvJobItemDrawer*>(job->GetItemDrawImpl().Get());
  ASSERT_NE(nullptr, drawer);
  drawer->RequestThumbnail();
  CZRDrawingItemsListCtrl* list = view_->GetThumbnailsList();
  list->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  std::ofstream out(file);
  out << "dpi " << GetDpiForSystem() << "\n";
  auto put = [&](const char* name, const CRect& r) {
    out << name << " " << r.left << " " << r.top << " " << r.Width() << " " << r.Height() << "\n";
  };
  const CRect row = list->GetItemRect(0);
  put("row", CRect(0, 0, row.Width(), row.Height()));
  put("thumbnail", drawer->GetThumbnailBox());
  const SIZE picture = drawer->GetThumbnail()->GetSize();
  put("picture", CRect(0, 0, picture.cx, picture.cy));
  put("name", drawer->GetPropertyRect(CQVCONVJob::PropName));
  put("title", drawer->GetPropertyRect(CQVCONVJob::PropTarget));
  put("error", drawer->GetPropertyRect(CQVCONVJob::PropNotes));
  put("titletext", drawer->GetTitleArea());
  put("remove", drawer->GetButtons()[0]->GetRect(row));
  CClientDC dc(list);
  dc.SelectStockObject(DEFAULT_GUI_FONT);
  TEXTMETRIC tm{};
  dc.GetTextMetrics(&tm);
  put("text", CRect(0, 0, dc.GetTextExtent(CString("Title: ")).cx, tm.tmHeight));
  // The row painted: the pixels of the red cross of the failed status (20 pixels square at 53
  // from the right, 11 from the top at 100 %) and of the grey cross of the remove button.
  CDC memory;
  memory.CreateCompatibleDC(&dc);
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(&dc, row.Width(), row.Height());
  CBitmap* old = memory.SelectObject(&bitmap);
  memory.SelectStockObject(DEFAULT_GUI_FONT);
  const CRect at(0, 0, row.Width(), row.Height());
  drawer->Draw(memory.m_hDC, at);
  auto count = [&](const CRect& r, COLORREF colour) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        const COLORREF c = memory.GetPixel(x, y);
        n += std::abs(GetRValue(c) - GetRValue(colour)) + std::abs(GetGValue(c) - GetGValue(colour)) +
                         std::abs(GetBValue(c) - GetBValue(colour)) < 60;
      }
    return n;
  };
  const int dpi = static_cast<int>(GetDpiForSystem());
  const CRect status(at.right - MulDiv(53, dpi, 96), MulDiv(11, dpi, 96), at.right - MulDiv(33, dpi, 96),
                     MulDiv(31, dpi, 96));
  out << "icons " << count(status, RGB(200, 30, 30)) << " " << count(drawer->GetButtons()[0]->GetRect(at), RGB(96, 96, 96))
      << " 0 0\n";
  memory.SelectObject(old);
  // The details list's shown columns on a first start: their total width, the list's client width
  // and the Status column's width beside the width of its widest text.
  CZRStandardItemsListCtrl& details = view_->GetDetailsList();
  int total = 0;
  for (int i = 0; i < details.GetColumnCount(); ++i)
    if (details.GetColumn(i)->m_bVisible) total += details.GetColumn(i)->m_nWidth;
  CRect client;
  details.GetClientRect(&client);
  CClientDC detailsDc(&details);
  CFont* font = detailsDc.SelectObject(details.GetFont());
  const int succeeded = static_cast<int>(detailsDc.GetTextExtent(CString("Succeeded")).cx);
  detailsDc.SelectObject(font);
  out << "columns " << total << " " << client.Width() << " " << details.GetColumn(3)->m_nWidth << " " << succeeded
      << "\n";
}

// The task rows at 100 %, at 200 % (QT_SCALE_FACTOR) and on a 192-dpi screen: the row, its
// thumbnail, its three lines, its button and its icons twice the size and twice as far from the
// row's corner, the text twice as high and inside its line, and no part over another. The details
// list's default columns fit its width on each screen.
TEST_F(MainViewTest, TaskRowsScaleWithTheScreen) {
  if (getenv("ZR_LAYOUT_OUT") != nullptr) GTEST_SKIP();
  const Layout base = MeasureOn({"QT_SCALE_FACTOR=1"}, "TaskRowOfThisScreen");
  ASSERT_EQ(12u, base.size());
  EXPECT_EQ(96, base.at("dpi")[0]);
  EXPECT_EQ(50, base.at("row")[3]);
  EXPECT_GT(base.at("picture")[2], 0) << "the thumbnail was made";
  EXPECT_GT(base.at("icons")[0], 10) << "the failed task's red cross";
  EXPECT_GT(base.at("icons")[1], 8) << "the remove button's grey cross";
  const std::vector<std::vector<std::string>> screens = {{"QT_SCALE_FACTOR=2"},
                                                         {"QT_ENABLE_HIGHDPI_SCALING=0", "QT_FONT_DPI=192"}};
  for (const auto& env : screens) {
    SCOPED_TRACE(env.back());
    const Layout scaled = MeasureOn(env, "TaskRowOfThisScreen");
    ASSERT_EQ(base.size(), scaled.size());
    EXPECT_EQ(192, scaled.at("dpi")[0]);
    // The icons drawn at twice the size: about four times the pixels.
    for (int i = 0; i < 2; ++i) EXPECT_GT(scaled.at("icons")[i], 3 * base.at("icons")[i]) << "icon " << i;
    for (const Layout* layout : {&base, &scaled}) {
      const auto& columns = layout->at("columns");
      EXPECT_LE(columns[0], columns[1]) << "the details list's shown columns fit its width";
      EXPECT_GE(columns[2], columns[3]) << "Status shows \"Succeeded\" whole";
    }
    for (const auto& [name, v] : base) {
      if (name == "dpi" || name == "icons" || name == "columns") continue;
      const auto& w = scaled.at(name);
      for (int i = 0; i < 4; ++i) {
        // The row is as wide as the list; the widths of texts follow the font's own metrics, which
        // at 192 dpi are some pixels short of twice theirs at 96.
        if (name == "row" && i == 2) continue;
        const bool text = (name == "text" || name == "titletext") && i == 2;
        EXPECT_NEAR(2 * v[i], w[i], text ? v[i] / 5 + 2 : std::max(3, v[i] / 10)) << name << " value " << i;
      }
    }
    auto rect = [&](const std::string& name) {
      const auto& v = scaled.at(name);
      return CRect(v[0], v[1], v[0] + v[2], v[1] + v[3]);
    };
    const CRect row = rect("row");
    const std::vector<std::string> parts = {"thumbnail", "name", "title", "error", "remove"};
    for (size_t i = 0; i < parts.size(); ++i) {
      const CRect part = rect(parts[i]);
      CRect inside;
      EXPECT_TRUE(inside.IntersectRect(&part, &row) && inside == part) << parts[i] << " outside the row";
      for (size_t j = i + 1; j < parts.size(); ++j) {
        CRect meet;
        EXPECT_FALSE(meet.IntersectRect(&part, rect(parts[j]))) << parts[i] << " over " << parts[j];
      }
    }
    // The picture fits its box; a line of text fits its line.
    EXPECT_LE(scaled.at("picture")[2], scaled.at("thumbnail")[2]);
    EXPECT_LE(scaled.at("picture")[3], scaled.at("thumbnail")[3]);
    for (const char* line : {"name", "title", "error"}) EXPECT_LE(scaled.at("text")[3], scaled.at(line)[3]) << line;
    // "Title: " ends before the title itself begins.
    EXPECT_LE(scaled.at("title")[0] + scaled.at("text")[2], scaled.at("titletext")[0]);
  }
}

TEST_F(MainViewTest, ShowsThumbnailsOnAFreshStartAndSwitchesToDetailsAndBack) {
  CZRDrawingItemsListCtrl* thumbs = view_->GetThumbnailsList();
  EXPECT_EQ(1, GetAppSettings()->GetThumbnailsView());
  EXPECT_TRUE(thumbs->IsWindowVisible());
  EXPECT_TRUE(thumbs->HasModel());
  EXPECT_FALSE(view_->GetDetailsList().HasModel());
  Command(ID_QVCONV_LIST_DETAILS);
  EXPECT_EQ(0, GetAppSettings()->GetThumbnailsView());
  EXPECT_TRUE(view_->GetDetailsList().IsWindowVisible());
  EXPECT_TRUE(view_->GetDetailsList().HasModel());
  EXPECT_FALSE(thumbs->IsWindowVisible());
  EXPECT_FALSE(thumbs->HasModel());
  AddClips(2);
  EXPECT_EQ(2, view_->GetDetailsList().GetItemCount());
  Command(ID_QVCONV_LIST_THUMBNAILS);
  EXPECT_EQ(1, GetAppSettings()->GetThumbnailsView());
  EXPECT_TRUE(thumbs->IsWindowVisible());
  EXPECT_EQ(2, thumbs->GetItemCount());
}

// ---- the enabling table ----

struct EnablingCase {
  const char* name;
  std::vector<int> selected;  // of three tasks
  bool converting;
  // select all, invert, remove, up, down, top, bottom, rename, play source, play target, play
  std::vector<bool> enabled;
};

TEST_F(MainViewTest, EnablesTheListCommandsByQueueStateAndSelection) {
  AddClips(3);
  const UINT ids[] = {ID_QV_SELECT_ALL, ID_QV_INVERT_SELECTION, ID_QV_REMOVE,     ID_QV_MOVE_UP,
                      ID_QV_MOVE_DOWN,  ID_QV_MOVE_TOP,         ID_QV_MOVE_BOTTOM, ID_QV_RENAME,
                      ID_QVCONV_PLAY_SOURCE, ID_QVCONV_PLAY_TARGET, ID_QV_PLAYER_PLAY};
  const EnablingCase cases[] = {
      {"none", {}, false, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"first", {0}, false, {1, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1}},
      {"last", {2}, false, {1, 1, 1, 1, 0, 1, 0, 1, 1, 1, 1}},
      {"first two", {0, 1}, false, {1, 1, 1, 0, 1, 0, 1, 0, 0, 0, 0}},
      {"all", {0, 1, 2}, false, {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"middle while converting", {1}, true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  for (const EnablingCase& c : cases) {
    if (c.converting) {
      Select({0, 1, 2});
      Command(ID_QVCONV_CONVERT);
      ASSERT_TRUE(jobs->IsIdle() == 0) << "the queue started";
      EXPECT_FALSE(static_cast<CWnd*>(view_->GetSettingsPane())->IsWindowVisible());
      EXPECT_TRUE(view_->GetInfoPane()->IsWindowVisible());
      EXPECT_FALSE(view_->GetTaskBar().IsWindowEnabled());
      EXPECT_FALSE(view_->GetThumbnailsList()->AreItemCommandsEnabled());
      EXPECT_FALSE(view_->GetDetailsList().AreItemCommandsEnabled());
    }
    jobs->UnselectAll();
    if (!c.selected.empty()) {
      CZRIntArray chosen;
      for (int i : c.selected) chosen.Add(i);
      jobs->SetSelection(chosen, TRUE);
    }
    for (size_t k = 0; k < std::size(ids); ++k)
      EXPECT_EQ(c.enabled[k], Enabled(ids[k])) << c.name << ": command " << ids[k];
  }
  ASSERT_TRUE(RunUntil([&] { return jobs->IsIdle() != 0; }));
  EXPECT_TRUE(static_cast<CWnd*>(view_->GetSettingsPane())->IsWindowVisible()) << "the settings pane returns";
  EXPECT_FALSE(view_->GetInfoPane()->IsWindowVisible());
  EXPECT_TRUE(view_->GetTaskBar().IsWindowEnabled());
}

TEST_F(MainViewTest, MovesAndRemovesTheSelectedTasks) {
  AddClips(3);
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  const CString last = jobs->GetJob(2)->GetSourceInfo()->m_strPath;
  Select({2});
  Command(ID_QV_MOVE_TOP);
  EXPECT_EQ(last, jobs->GetJob(0)->GetSourceInfo()->m_strPath);
  Command(ID_QV_MOVE_DOWN);
  EXPECT_EQ(last, jobs->GetJob(1)->GetSourceInfo()->m_strPath);
  Select({0, 1});
  Command(ID_QV_REMOVE);
  ASSERT_EQ(1, jobs->GetCount());
  EXPECT_NE(last, jobs->GetJob(0)->GetSourceInfo()->m_strPath);
  Select({0});
  Command(ID_QVCONV_TASK_REMOVE);  // the thumbnails item's remove button
  EXPECT_EQ(0, jobs->GetCount());
}

// ---- drag and drop ----

TEST_F(MainViewTest, DroppedFilesBecomeTasksAndADamagedOneIsReported) {
  const std::string a = SmallClip("drop_a.mp4"), b = SmallClip("drop_b.mp4"), bad = Damaged("drop_bad.mp4");
  ASSERT_TRUE(DropFiles({a, bad, b}, BelowTheRows()));
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  ASSERT_EQ(2, jobs->GetCount());
  EXPECT_EQ(CString(a.c_str()), jobs->GetJob(0)->GetSourceInfo()->m_strPath);
  EXPECT_EQ(CString(b.c_str()), jobs->GetJob(1)->GetSourceInfo()->m_strPath);
  ASSERT_EQ(1u, boxes_.size());
  EXPECT_NE(std::string::npos, boxes_[0].find("drop_bad.mp4")) << boxes_[0];
  EXPECT_EQ(2, jobs->GetSelectedCount()) << "the new tasks are the selection";

  // Onto the first row: inserted before it.
  const std::string c = SmallClip("drop_c.mp4");
  CRect row = view_->GetThumbnailsList()->GetItemRect(0);
  view_->GetThumbnailsList()->ClientToScreen(&row);
  view_->ScreenToClient(&row);
  ASSERT_TRUE(DropFiles({c}, row.CenterPoint()));
  ASSERT_EQ(3, jobs->GetCount());
  EXPECT_EQ(CString(c.c_str()), jobs->GetJob(0)->GetSourceInfo()->m_strPath);
}

TEST_F(MainViewTest, DropsAreRefusedWhileTheQueueWorks) {
  AddClips(1);
  Command(ID_QVCONV_CONVERT);
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  ASSERT_FALSE(jobs->IsIdle());
  EXPECT_FALSE(DropFiles({SmallClip("late.mp4")}, BelowTheRows()));
  EXPECT_EQ(1, jobs->GetCount());
  ASSERT_TRUE(RunUntil([&] { return jobs->IsIdle() != 0; }));
}

// ---- the player ----

TEST_F(MainViewTest, PlayTargetPlaysTheFileTheTaskWroteAfterTheOutputFolderChanged) {
  AddClips(1);
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  Select({0});
  Command(ID_QVCONV_PLAY_TARGET);
  ASSERT_EQ(1u, boxes_.size());
  EXPECT_EQ("Target file not available", boxes_[0]);
  ASSERT_TRUE(RunQueue());
  SmartPtr<CQVCONVJob> job = jobs->GetJob(0);
  ASSERT_TRUE(job->IsSucceeded()) << job->GetErrorText();
  const CString written = GetStandardJob(job)->GetTargetInfo()->GetOutputPath();
  ASSERT_TRUE(FileExists(written));
  // Another output folder now: the task's file is still the one to play.
  GetAppSettings()->SetOutputFolder(Out("elsewhere").c_str());
  clock_.reset();  // the player waits for its first frame in real time
  Select({0});
  Command(ID_QVCONV_PLAY_TARGET);
  SmartPtr<CQVCONVPlayer> player = GetPreviewPlayer();
  EXPECT_EQ(written, player->GetSourceFile());
  // The graph is built off the window's thread: it plays once built.
  ASSERT_TRUE(RunUntil([&] { return !player->IsOpening(); }));
  EXPECT_TRUE(player->GetStates()->IsRunning() || player->GetStates()->IsPaused());
  EXPECT_EQ(1u, boxes_.size()) << boxes_.back();
  // Play Source loads the source; Play resumes what is loaded.
  Command(ID_QV_PLAYER_STOP);
  Command(ID_QVCONV_PLAY_SOURCE);
  EXPECT_EQ(job->GetSourceInfo()->m_strPath, player->GetSourceFile());
  ASSERT_TRUE(RunUntil([&] { return !player->IsOpening(); }));
  Command(ID_QV_PLAYER_PAUSE);
  EXPECT_TRUE(player->GetStates()->IsPaused());
  Command(ID_QV_PLAYER_PLAY);
  EXPECT_EQ(job->GetSourceInfo()->m_strPath, player->GetSourceFile());
  EXPECT_TRUE(player->GetStates()->IsRunning());
  // Two tasks chosen: the player is closed and the video window let go.
  player->GetCtrl()->Close();
}

// Play Source builds the graph off the window's thread: while the build is held the window
// answers its messages, the time display says the player is opening, Stop takes back the play
// and Play then plays what was opened.
TEST_F(MainViewTest, PlaySourceKeepsTheWindowAnsweringWhileTheGraphIsBuilt) {
  AddClips(1);
  auto hold = reinterpret_cast<void (*)(HANDLE)>(GetProcAddress(LoadLibraryA(ZRMM17_PATH), "zrmmHoldPlayBuilds"));
  ASSERT_NE(nullptr, hold);
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  hold(gate);
  clock_.reset();  // the player waits for its first frame in real time
  Select({0});
  Command(ID_QVCONV_PLAY_SOURCE);
  SmartPtr<CQVCONVPlayer> player = GetPreviewPlayer();
  EXPECT_TRUE(player->IsOpening());
  CString time;
  view_->GetTimeWnd().GetWindowText(time);
  EXPECT_EQ(CString("Opening..."), time);
  EXPECT_TRUE(player->GetStates()->CanStop());
  // A command posted to the window is handled while the build waits.
  ASSERT_EQ(1, GetAppSettings()->GetThumbnailsView());
  frame_->PostMessage(WM_COMMAND, ID_QVCONV_LIST_DETAILS, 0);
  EXPECT_TRUE(RunUntil([&] { return GetAppSettings()->GetThumbnailsView() == 0; }, 30));
  EXPECT_TRUE(player->IsOpening()) << "built without its gate";
  Command(ID_QV_PLAYER_STOP);
  SetEvent(gate);
  ASSERT_TRUE(RunUntil([&] { return !player->IsOpening(); }, 60));
  EXPECT_TRUE(player->GetStates()->IsStopped());
  EXPECT_FALSE(player->GetStates()->IsRunning());
  view_->GetTimeWnd().GetWindowText(time);
  EXPECT_EQ(CString("00:00:00"), time);
  Command(ID_QV_PLAYER_PLAY);
  EXPECT_TRUE(player->GetStates()->IsRunning());
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
  hold(nullptr);
  CloseHandle(gate);
  player->GetCtrl()->Close();
  Command(ID_QVCONV_LIST_THUMBNAILS);
}

TEST_F(MainViewTest, SelectingTwoTasksClosesThePreviewAndUnbindsTheVideo) {
  AddClips(2);
  Select({0});
  EXPECT_TRUE(view_->GetVideoWnd().HasModel());
  Select({0, 1});
  EXPECT_FALSE(view_->GetVideoWnd().HasModel());
  EXPECT_FALSE(GetPreviewPlayer()->HasSource());
  Select({1});
  EXPECT_TRUE(view_->GetVideoWnd().HasModel());
  EXPECT_FALSE(GetPreviewPlayer()->HasSource()) << "binds but opens nothing";
}

// ---- keys ----

TEST_F(MainViewTest, EnterInTheListPlaysTheSourceOnlyWhileListCommandsAreOn) {
  AddClips(1);
  Select({0});
  view_->GetThumbnailsList()->SetFocus();
  MSG msg{};
  msg.hwnd = view_->GetThumbnailsList()->m_hWnd;
  msg.message = WM_KEYDOWN;
  msg.wParam = VK_RETURN;
  clock_.reset();  // the player waits for its first frame in real time
  view_->EnableListCommands(FALSE);
  EXPECT_FALSE(view_->GetThumbnailsList()->AreItemCommandsEnabled());
  view_->PreTranslateMessage(&msg);
  Pump();
  EXPECT_FALSE(GetPreviewPlayer()->HasSource());
  view_->EnableListCommands(TRUE);
  EXPECT_TRUE(view_->PreTranslateMessage(&msg));
  Pump();
  EXPECT_EQ(QVGetJobs()->GetJob(0)->GetSourceInfo()->m_strPath, GetPreviewPlayer()->GetSourceFile());
  GetPreviewPlayer()->GetCtrl()->Close();
}

// ---- the task bar ----

TEST_F(MainViewTest, OneChosenDVDTaskAddsEditDVDToTheTaskBarAndAnotherChoiceTakesItAway) {
  const std::string folder = dvdtest::MakeDvdFolder(Out(""));
  ASSERT_FALSE(folder.empty()) << "ffmpeg or dvdauthor failed";
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  CStringArray paths;
  paths.Add(SmallClip("bar.mp4").c_str());
  paths.Add((folder + "/VIDEO_TS.IFO").c_str());
  jobs->Import(paths, -1, nullptr, FALSE);
  ASSERT_EQ(2, jobs->GetCount());
  CMFCToolBar& bar = view_->GetTaskBar();
  const int plain = bar.GetCount();
  Select({1});
  const int index = bar.CommandToIndex(ID_QVCONV_EDIT_DVD_PLAYLIST);
  ASSERT_GE(index, 0);
  EXPECT_EQ("Edit DVD...", std::string(bar.GetButtonText(index)));
  EXPECT_EQ(plain + 2, bar.GetCount()) << "a separator and the button";
  Select({0});
  EXPECT_LT(bar.CommandToIndex(ID_QVCONV_EDIT_DVD_PLAYLIST), 0);
  EXPECT_EQ(plain, bar.GetCount()) << "no separator left at the end";
  Select({0, 1});
  EXPECT_LT(bar.CommandToIndex(ID_QVCONV_EDIT_DVD_PLAYLIST), 0);
}

// ---- context menus ----

TEST_F(MainViewTest, TheContextMenuFollowsTheSelectionAndOpensAtTheListCornerFromTheKeyboard) {
  AddClips(2);
  std::vector<UINT> shown;
  POINT at{};
  win32::SetTrackPopupMenuHook([&](const win32::TrackPopupRequest& r) -> UINT {
    shown.clear();
    for (int i = 0; i < ::GetMenuItemCount(r.menu); ++i) shown.push_back(::GetMenuItemID(r.menu, i));
    at = POINT{r.x, r.y};
    return 0;
  });
  auto has = [&](UINT id) { return std::find(shown.begin(), shown.end(), id) != shown.end(); };
  CZRDrawingItemsListCtrl* thumbs = view_->GetThumbnailsList();
  QVGetJobs()->UnselectAll();
  view_->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(thumbs->m_hWnd), MAKELPARAM(-1, -1));
  Pump();
  ASSERT_FALSE(shown.empty()) << "a menu opened";
  EXPECT_EQ(static_cast<UINT>(ID_QVCONV_ADD_FILES), shown.front());
  EXPECT_TRUE(has(ID_QV_SELECT_ALL));
  EXPECT_FALSE(has(ID_QV_RENAME)) << "the general menu";
  CRect list;
  thumbs->GetClientRect(&list);
  thumbs->ClientToScreen(&list);
  EXPECT_EQ(list.left, at.x);
  EXPECT_EQ(list.bottom, at.y);
  Select({1});
  view_->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(thumbs->m_hWnd), MAKELPARAM(-1, -1));
  Pump();
  EXPECT_TRUE(has(ID_QV_RENAME)) << "the selection menu";
  EXPECT_FALSE(has(ID_QVCONV_INSERT_SELECTED_ITUNES)) << "iTunes integration is off";
  win32::SetTrackPopupMenuHook(nullptr);
}

// ---- restart ----

TEST_F(MainViewTest, AfterARestartTheListAndItsColumnsAreAsTheyWere) {
  Command(ID_QVCONV_LIST_DETAILS);
  AddClips(3);
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  Select({1});
  Command(ID_QV_REMOVE);
  ASSERT_EQ(2, jobs->GetCount());
  std::vector<CString> before;
  for (int i = 0; i < 2; ++i) before.push_back(jobs->GetJob(i)->GetSourceInfo()->m_strPath);
  view_->GetDetailsList().SetColumnWidth(3, 90);  // the fourth shown column: Time Left
  view_->GetDetailsList().SaveColumnWidths();
  jobs = nullptr;

  // The program ends: the frame goes (the view keeps the columns), the state is stored.
  frame_->DestroyWindow();
  frame_ = nullptr;
  AfxGetApp()->m_pMainWnd = nullptr;
  Pump();
  const std::string tasksFile = Out("tasks_restart.dat");
  SaveObjectToFile(tasksFile.c_str(), GetAppCtrl().Get(), nullptr);
  SaveObjectToFile(Out("settings_restart.dat").c_str(), GetAppSettings().Get(), nullptr);
  ReleaseAppCtrl();
  ReleaseAppSettings();
  // It starts again.
  LoadObjectFromFile(Out("settings_restart.dat").c_str(), GetAppSettings().Get(), nullptr);
  LoadObjectFromFile(tasksFile.c_str(), GetAppCtrl().Get(), nullptr);
  frame_ = static_cast<CQVConvMainFrame*>(CreateMainFrame());
  ASSERT_NE(nullptr, frame_);
  AfxGetApp()->m_pMainWnd = frame_;
  frame_->ShowWindow(SW_SHOW);
  Pump();
  view_ = dynamic_cast<CQVConvMainView*>(frame_->GetMainView());
  ASSERT_NE(nullptr, view_);
  jobs = QVGetJobs();
  ASSERT_EQ(2, jobs->GetCount());
  for (int i = 0; i < 2; ++i) EXPECT_EQ(before[i], jobs->GetJob(i)->GetSourceInfo()->m_strPath);
  EXPECT_EQ(0, GetAppSettings()->GetThumbnailsView());
  CZRStandardItemsListCtrl& list = view_->GetDetailsList();
  EXPECT_TRUE(list.IsWindowVisible());
  EXPECT_EQ(2, list.GetItemCount());
  ASSERT_EQ(10, list.GetColumnCount());
  EXPECT_EQ(90, list.GetColumn(7)->m_nWidth);
  EXPECT_FALSE(list.GetColumn(2)->m_bVisible);
}

// ---- pictures of the main window (ZR_SCREENS_DIR=folder) ----

TEST_F(MainViewTest, ScreensOfTheMainWindowInItsStates) {
  const char* folder = getenv("ZR_SCREENS_DIR");
  if (folder == nullptr || *folder == 0) GTEST_SKIP() << "pictures only when ZR_SCREENS_DIR names a folder";
  auto picture = [&](const char* name) {
    ::RedrawWindow(frame_->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump();
    EXPECT_TRUE(zr::ui::SaveWindowImage(frame_->m_hWnd, (std::string(folder) + "/" + name + ".png").c_str()));
  };
  Command(ID_QVCONV_LIST_DETAILS);
  picture("main_window_empty");
  const std::string gone = Out("screens_gone.mp4");
  std::filesystem::copy_file(SmallClip("screens_a.mp4"), gone, std::filesystem::copy_options::overwrite_existing);
  ASSERT_TRUE(DropFiles({SmallClip("screens_a.mp4"), SmallClip("screens_b.mp4"), gone}, BelowTheRows()));
  picture("main_window_tasks_waiting");
  Command(ID_QVCONV_LIST_THUMBNAILS);
  picture("main_window_thumbnails");
  Command(ID_QVCONV_LIST_DETAILS);
  std::filesystem::remove(gone);  // its conversion fails
  Command(ID_QVCONV_CONVERT);
  picture("main_window_converting");
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  ASSERT_TRUE(RunUntil([&] { return jobs->IsIdle() != 0; }));
  picture("main_window_done_with_errors");
  clock_.reset();  // the player runs in real time
  Select({0});
  Command(ID_QVCONV_PLAY_TARGET);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  while (std::chrono::steady_clock::now() < until) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  picture("main_window_player_playing");
  GetPreviewPlayer()->GetCtrl()->Close();
  // A DVD task chosen: the task bar offers Edit DVD.
  const std::string dvd = dvdtest::MakeDvdFolder(Out(""));
  ASSERT_FALSE(dvd.empty());
  CStringArray paths;
  paths.Add((dvd + "/VIDEO_TS.IFO").c_str());
  jobs->Import(paths, -1, nullptr, FALSE);
  Select({jobs->GetCount() - 1});
  picture("main_window_dvd_task");
}

// ---- model views and the version accessor ----

using CTestSubject = CRefCountImpl<CZRSafeSubject<ISubjectImpl>>;

class CCountingView : public CZRSmartModelView<CTestSubject> {
 public:
  void OnNotify(ISubject*, IMessage*) override { ++notices; }
  int notices = 0;
};

TEST(ModelViewTest, FollowsExactlyOneModelAndLetsGoOfIt) {
  SmartPtr<CTestSubject> model(new CTestSubject);
  SmartPtr<CZRMessage> message(new CZRMessage(1));
  {
    CCountingView view;
    view.SetModel(model.Get());
    view.SetModel(model.Get());
    EXPECT_TRUE(view.HasModel());
    model->Notify(nullptr, message.Get());
    EXPECT_EQ(1, view.notices) << "subscribed once";
    view.SetModel(nullptr);
    EXPECT_FALSE(view.HasModel());
    model->Notify(nullptr, message.Get());
    EXPECT_EQ(1, view.notices);
    try {
      view.GetModel();
      ADD_FAILURE() << "no model: an error";
    } catch (const CZRException& e) {
      EXPECT_STREQ("Internal Error (model not available)", e.GetMessage());
    }
    view.SetModel(model.Get());
  }
  model->Notify(nullptr, message.Get());  // the destroyed view left the model's observers
  EXPECT_EQ(0, model->GetObserverCount());
}

TEST(ModelViewTest, TheVersionObjectIsOneForTheProcess) {
  SmartPtr<CZRVerprobe> a = GetOSVersion();
  SmartPtr<CZRVerprobe> b = GetOSVersion();
  ASSERT_FALSE(a.IsNull());
  EXPECT_EQ(a.Get(), b.Get());
}

// ---- under a real X server ----

using desktoptest::Xdotool;
using desktoptest::Xid;

class MainViewDesktopTest : public MainViewTest {
 protected:
  static void SetUpTestSuite() {
    MainViewTest::SetUpTestSuite();
    // The suite runs on a manual clock: the manager is waited for in real time.
    wm_.Start([] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
  }
  static void TearDownTestSuite() {
    wm_.Stop();
    MainViewTest::TearDownTestSuite();
  }
  void SetUp() override {
    if (!wm_.Running()) GTEST_SKIP() << "needs a real X server, openbox and xdotool: runs under xvfb-run";
    MainViewTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(zr::ui::PeerOf(frame_->m_hWnd)->windowHandle(), 30000));
    Xdotool({"windowactivate", "--sync", std::to_string(Xid(frame_->m_hWnd))});
    WaitReal([&] { return ::GetActiveWindow() == frame_->m_hWnd; });
  }
  void TearDown() override {
    if (!wm_.Running()) return;
    MainViewTest::TearDown();
  }
  static bool WaitReal(const std::function<bool()>& done) { return desktoptest::WaitReal(done); }
  static inline desktoptest::WindowManager wm_;
};

TEST_F(MainViewDesktopTest, X11DroppedFilesConvertAfterCtrlShiftSAndTheListShowsThemComplete) {
  // A drag from another program cannot be made with xdotool: the drop comes through the
  // platform's drag-and-drop entry, the keys and clicks are real X input.
  const std::string a = SmallClip("x11_a.mp4"), b = SmallClip("x11_b.mp4"), bad = Damaged("x11_bad.mp4");
  ASSERT_TRUE(DropFiles({a, b, bad}, BelowTheRows()));
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  ASSERT_EQ(2, jobs->GetCount());
  ASSERT_EQ(1u, boxes_.size());
  Xdotool({"key", "--window", std::to_string(Xid(frame_->m_hWnd)), "ctrl+shift+s"});
  ASSERT_TRUE(WaitReal([&] { return jobs->HasActiveJob() != 0; })) << "the accelerator did not start the queue";
  EXPECT_TRUE(view_->GetInfoPane()->IsWindowVisible());
  ASSERT_TRUE(RunUntil([&] { return jobs->IsIdle() != 0; })) << "watchdog";
  EXPECT_TRUE(static_cast<CWnd*>(view_->GetSettingsPane())->IsWindowVisible());
  for (int i = 0; i < 2; ++i) {
    SmartPtr<CQVCONVJob> job = jobs->GetJob(i);
    ASSERT_TRUE(job->IsSucceeded()) << job->GetErrorText();
    const std::string target(GetStandardJob(job)->GetTargetInfo()->GetOutputPath());
    std::map<std::string, std::string> p = enginetest::Probe(target);
    EXPECT_FALSE(p["video.codec_name"].empty()) << target;
    EXPECT_NEAR(1.0, atof(p["format.duration"].c_str()), 0.3);
  }
  // A real click on the remove button of the task bar with the first task chosen.
  Select({0});
  CMFCToolBar& bar = view_->GetTaskBar();
  CRect item;
  bar.GetItemRect(bar.CommandToIndex(ID_QV_REMOVE), &item);
  bar.ClientToScreen(&item);
  Xdotool({"mousemove", "--sync", std::to_string(item.CenterPoint().x), std::to_string(item.CenterPoint().y), "click",
           "1"});
  EXPECT_TRUE(WaitReal([&] { return jobs->GetCount() == 1; })) << "the click removed the task";
}

// A user hovering a failed task's row in the thumbnails list with the real pointer, away from its
// cut-off error line: the frame's tooltip shows why the task failed, in full.
TEST_F(MainViewDesktopTest, X11HoveringAFailedTasksRowShowsItsWholeReason) {
  const std::string a = SmallClip("x11_tip_a.mp4"), gone = Out("x11_tip_gone.mp4");
  std::filesystem::copy_file(a, gone, std::filesystem::copy_options::overwrite_existing);
  ASSERT_TRUE(DropFiles({a, gone}, BelowTheRows()));
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  ASSERT_EQ(2, jobs->GetCount());
  std::filesystem::remove(gone);
  ASSERT_TRUE(RunQueue()) << "watchdog";
  SmartPtr<CQVCONVJob> failed = jobs->GetJob(1);
  ASSERT_TRUE(failed->IsUnsuccessful());
  const CString reason = failed->GetPropertyText(CQVCONVJob::PropErrorDesc);
  ASSERT_FALSE(reason.IsEmpty());
  CZRDrawingItemsListCtrl* list = view_->GetThumbnailsList();
  ASSERT_TRUE(list->IsWindowVisible());
  // Over the failed task's thumbnail.
  CRect row = list->GetItemRect(1);
  list->ClientToScreen(&row);
  const CPoint at(row.left + 30, row.CenterPoint().y);
  Xdotool({"mousemove", "--sync", std::to_string(at.x), std::to_string(at.y)});
  CZRThemedTooltip& tip = frame_->GetToolTip();
  EXPECT_TRUE(RunUntil([&] { return tip.IsWindowVisible() && tip.GetText() == reason; }, 30))
      << "shown " << tip.IsWindowVisible() << ": \"" << static_cast<LPCSTR>(tip.GetText()) << "\" for \""
      << static_cast<LPCSTR>(reason) << "\"";
}

}  // namespace
