// The task rows of the thumbnails list on real tasks (clips made by ffmpeg, the real library):
// painting of states, progress, buttons and icons read back from a DC, the remove button's clicks
// and hover, the parts of the row marked for repainting, tooltips, renaming in place (also one
// that fails), thumbnails made on the list's timer under the manual clock and compared with
// ffmpeg's own frame; the details list's default and stored columns. The X11 cases click a row's
// remove button and rename a task by typing, with real X input under a window manager.
#include <afxwin.h>
#include <afxcmn.h>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/settings.h"
#include "core/file_utility.h"
#include "engine/dvd_struct.h"
#include "model/dvd_job.h"
#include "model/standard_job.h"
#include "model/source_info.h"
#include "model/target_format.h"
#include "model/target_info.h"
#include "model/target_meta_options.h"
#include "model/tests/model_runtime.h"
#include "model/tests/record_bytes.h"
#include "storage/rgb_bitmap.h"
#include "ui/drawing_items_list.h"
#include "ui/items_list_ctrl.h"
#include "ui_test_support.h"
#include "ui/tests/desktop_test_support.h"
#include "views/item_buttons.h"
#include "views/job_item_draw.h"
#include "views/jobs_thumbnails.h"
#include "views/list_columns.h"
#include "win32/clock.h"
#include "zr_ui.h"
#include "zr_uipeer.h"
#include "app/app.h"

namespace {

using uitest::BoxCapture;
using uitest::CountNear;
using uitest::Distance;
using uitest::MemoryCanvas;

class CItemsTestApp : public CWinApp {
 public:
  CItemsTestApp() : CWinApp("ItemsTest") {}
};
CItemsTestApp theApp;

constexpr COLORREF kBack = RGB(238, 241, 242);
constexpr COLORREF kSelected = RGB(202, 202, 206);
constexpr COLORREF kGold = RGB(255, 215, 0);

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// The main window: records the commands posted to it and hands them to the test.
class CommandSink : public CWnd {
 public:
  std::vector<UINT> commands;
  std::function<void(UINT)> handler;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM) override {
    commands.push_back(LOWORD(wParam));
    if (handler) handler(LOWORD(wParam));
    return TRUE;
  }
};

// The owner of a drawer: the repaint rectangle taken at each notice (empty: the whole row).
class DirtyRecorder : public IZRCustomListItemCB {
 public:
  void OnCustomItemChanged(SmartPtr<IZRCustomListItem> custom) override {
    RECT r{};
    BOOL dirty = FALSE;
    static_cast<CZRCustomListItem*>(custom.Get())->GetDirtyRect(r, dirty);
    rects.push_back(dirty ? CRect(r) : CRect());
  }
  bool Has(const CRect& r) const { return std::find(rects.begin(), rects.end(), r) != rects.end(); }
  std::vector<CRect> rects;
};

class Tasks : public CZREnumeratedItemsCollection {
 public:
  void Serialize(CArchive&) override {}
};

class ItemsTest : public modeltest::ModelRuntimeTest {
 protected:
  static void SetUpTestSuite() {
    modeltest::ModelRuntimeTest::SetUpTestSuite();
    ASSERT_TRUE(zr::ui::Initialize());
    InitCommonControls();
  }

  void SetUp() override {
    ASSERT_TRUE(sink_.CreateEx(0, AfxRegisterWndClass(0), "Tasks", WS_OVERLAPPEDWINDOW, CRect(0, 0, 600, 400), nullptr,
                               0));
    theApp.m_pMainWnd = &sink_;
    folder_ = Out(::testing::UnitTest::GetInstance()->current_test_info()->name());
    GetFileUtility()->MakePath(folder_.c_str());
  }

  void TearDown() override {
    jobs_.clear();
    theApp.m_pMainWnd = nullptr;
    if (sink_.m_hWnd != nullptr) sink_.DestroyWindow();
    ReleaseJobsThumbnailManager();
    Pump();
  }

  static std::string VideoClip() {
    return Clip("items_video.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
  }
  static std::string AudioClip() { return Clip("items_audio.wav", "-c:a pcm_s16le", false, true); }
  // A 16:9 picture of colour bars: 320 x 180.
  static std::string WideClip() {
    const std::string path = Out("items_wide.mp4");
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
      EXPECT_TRUE(Shell("ffmpeg -nostdin -v error -y -f lavfi -i smptebars=size=320x180:rate=10:duration=1 "
                        "-c:v libx264 -preset ultrafast -pix_fmt yuv444p -qp 0 '" + path + "'"));
    return path;
  }

  SmartPtr<CQVCONVStandardJob> MakeJob(const std::string& source, LONG format = 1005) {
    SmartPtr<CQVCONVSourceInfo> info = new CQVCONVSourceInfo(source.c_str());
    SmartPtr<CQVCONVStandardJob> job = new CQVCONVStandardJob(info, 3);
    job->GetTargetFormat()->SetFormatId(format);
    job->SetTargetFolder((folder_ + "/").c_str());
    job->SetPreviewEnabled(FALSE);
    jobs_.push_back(job);
    return job;
  }

  static CZRConvJobItemDrawer* DrawerOf(CQVCONVJob* job) {
    return dynamic_cast<CZRConvJobItemDrawer*>(job->GetItemDrawImpl().Get());
  }

  // The task named "clip.mp4", drawn in a row of 300 x 50, with the title editor opened over it.
  CZRConvJobItemDrawer* OpenTitleEditor(CQVCONVStandardJob* job) {
    CZRConvJobItemDrawer* drawer = DrawerOf(job);
    job->GetTargetInfo()->SetFileName("clip.mp4", TRUE);
    sink_.ShowWindow(SW_SHOW);
    MemoryCanvas canvas(300, 50, kBack);
    drawer->Draw(canvas.dc(), CRect(0, 0, 300, 50));
    drawer->BeginEditTitle(CRect(0, 0, 300, 50), &sink_);
    return drawer;
  }

  // The commands that reached the main window so far.
  std::vector<UINT> Posted() {
    Pump();
    return sink_.commands;
  }

  CommandSink sink_;
  std::string folder_;
  std::vector<SmartPtr<CQVCONVStandardJob>> jobs_;
};

const CRect kRow(0, 0, 400, 50);

// ---- painting ----

TEST_F(ItemsTest, EveryJobDrawsItsRowWithTheViewsDrawer) {
  SmartPtr<CQVCONVStandardJob> job = MakeJob(VideoClip());
  CZRConvJobItemDrawer* drawer = DrawerOf(job);
  ASSERT_NE(drawer, nullptr);
  SmartPtr<CQVCONVStandardJob> second = MakeJob(VideoClip());
  EXPECT_EQ(DrawerOf(second)->GetItemId(), drawer->GetItemId() + 1);
  EXPECT_EQ(drawer->GetThumbnailBox(), CRect(5, 2, 63, 48));
}

TEST_F(ItemsTest, IdleRowFrameBackgroundNameIconAndRemoveButton) {
  SmartPtr<CQVCONVStandardJob> job = MakeJob(VideoClip());
  CZRConvJobItemDrawer* drawer = DrawerOf(job);
  MemoryCanvas canvas(400, 50, RGB(255, 0, 255));
  SelectObject(canvas.dc(), GetStockObject(DEFAULT_GUI_FONT));
  drawer->Draw(canvas.dc(), kRow);

  EXPECT_EQ(canvas.at(0, 0), RGB(128, 128, 128));
  EXPECT_EQ(canvas.at(399, 49), RGB(128, 128, 128));
  EXPECT_EQ(canvas.at(200, 45), kBack);
  EXPECT_EQ(canvas.CountNear(CRect(0, 0, 400, 50), RGB(255, 0, 255), 1), 0) << "the whole row is painted";
  // The lines end at x = 330 for a row 400 wide; the name is drawn in bold in the first.
  EXPECT_EQ(drawer->GetPropertyRect(CQVCONVJob::PropName), CRect(70, 2, 330, 16));
  EXPECT_EQ(drawer->GetPropertyRect(CQVCONVJob::PropTarget), CRect(70, 18, 330, 32));
  EXPECT_EQ(drawer->GetPropertyRect(CQVCONVJob::PropNotes), CRect(70, 34, 330, 48));
  EXPECT_EQ(drawer->GetPropertyRect(CQVCONVJob::PropTimeLeft), CRect(140, 30, 260, 50));
  EXPECT_GT(canvas.CountNear(CRect(70, 2, 330, 16), RGB(0, 0, 0), 200), 20);
  EXPECT_GT(canvas.CountNear(CRect(70, 18, 100, 32), RGB(0, 0, 0), 200), 5) << "Title: ";
  // Not yet requested: the film frame with the question mark.
  EXPECT_GT(canvas.CountNear(CRect(10, 1, 58, 49), RGB(46, 48, 58), 20), 200);
  // The remove button at (382, 2, 398, 18) with the grey cross; no status icon for an idle task.
  ASSERT_EQ(drawer->GetButtons().GetSize(), 1);
  EXPECT_EQ(drawer->GetButtons()[0]->GetRect(kRow), CRect(382, 2, 398, 18));
  EXPECT_GT(canvas.CountNear(CRect(382, 2, 398, 18), RGB(96, 96, 96), 40), 8);
  EXPECT_EQ(canvas.CountNear(CRect(382, 2, 398, 18), RGB(210, 30, 30), 60), 0);
  EXPECT_EQ(canvas.CountNear(CRect(347, 11, 367, 31), RGB(222, 170, 50), 40), 0);
  // The duration in words at the right of the third line.
  EXPECT_GT(canvas.CountNear(CRect(331, 32, 397, 48), RGB(0, 0, 0), 200), 5);

  job->SetSelected(TRUE);
  drawer->Draw(canvas.dc(), kRow);
  EXPECT_EQ(canvas.at(200, 45), kSelected);
}

TEST_F(ItemsTest, StatusIconsProgressAndErrorTextByState) {
  SmartPtr<CQVCONVStandardJob> job = MakeJob(VideoClip());
  CZRConvJobItemDrawer* drawer = DrawerOf(job);
  const CRect status(347, 11, 367, 31), third(68, 34, 330, 48);
  MemoryCanvas canvas(400, 50, kBack);
  SelectObject(canvas.dc(), GetStockObject(DEFAULT_GUI_FONT));

  // Queued: the hourglass; no bar while the percentage shows as text.
  job->SetQueued(CZRJobStatus::QueuedReady);
  drawer->Draw(canvas.dc(), kRow);
  EXPECT_GT(canvas.CountNear(status, RGB(222, 170, 50), 40), 4);
  EXPECT_EQ(canvas.CountNear(third, kGold, 40), 0);

  // Working at 40 %: the gold bar over two fifths of the third line.
  job->UpdateProgress(40);
  job->SetWorking(CZRJobStatus::WorkingRunning);
  job->UpdateRunningProperties();
  ASSERT_TRUE(job->IsPropertyProgressFormat(CQVCONVJob::PropPercentage));
  drawer->Draw(canvas.dc(), kRow);
  EXPECT_EQ(canvas.CountNear(status, RGB(222, 170, 50), 40), 0);
  int gold = 0;
  for (int x = 68; x < 330; ++x) gold += Distance(canvas.at(x, 38), kGold) < 60 ? 1 : 0;
  EXPECT_NEAR(gold, 262 * 40 / 100, 16);
  // A working task's remove button does not react.
  EXPECT_FALSE(drawer->GetButtons()[0]->IsEnabled());

  // Failed: the red cross and "Error: " with the notes instead of the bar.
  job->Fail("The source has no video stream");
  ASSERT_TRUE(job->IsUnsuccessful());
  MemoryCanvas failed(400, 50, kBack);
  SelectObject(failed.dc(), GetStockObject(DEFAULT_GUI_FONT));
  drawer->Draw(failed.dc(), kRow);
  EXPECT_GT(failed.CountNear(status, RGB(200, 30, 30), 60), 10);
  EXPECT_EQ(failed.CountNear(third, kGold, 40), 0);
  EXPECT_GT(failed.CountNear(CRect(70, 34, 95, 48), RGB(0, 0, 0), 200), 5);
  EXPECT_GT(failed.CountNear(CRect(100, 34, 330, 48), RGB(0, 0, 0), 200), 20);
  EXPECT_TRUE(drawer->GetButtons()[0]->IsEnabled());

  // Succeeded with empty notes: the green tick and no error line.
  SmartPtr<CQVCONVStandardJob> done = MakeJob(VideoClip());
  done->SetCompleted(CZRJobStatus::ResultSucceeded, CZRJobStatus::DetailNone);
  MemoryCanvas ok(400, 50, kBack);
  SelectObject(ok.dc(), GetStockObject(DEFAULT_GUI_FONT));
  DrawerOf(done)->Draw(ok.dc(), kRow);
  EXPECT_GT(ok.CountNear(status, RGB(30, 150, 40), 60), 10);
  EXPECT_EQ(ok.CountNear(CRect(70, 34, 95, 48), RGB(0, 0, 0), 200), 0);
}

// ---- the remove button and the mouse ----

TEST_F(ItemsTest, RemoveButtonClicksAndHover) {
  SmartPtr<CQVCONVStandardJob> job = MakeJob(VideoClip());
  CZRConvJobItemDrawer* drawer = DrawerOf(job);
  DirtyRecorder owner;
  drawer->SetOwnerCallback(&owner);
  MemoryCanvas canvas(400, 50, kBack);
  drawer->Draw(canvas.dc(), kRow);
  const CRect button(382, 2, 398, 18);
  const CPoint on(390, 10), off(200, 25);

  // The first move into the row repaints every button; on the button it turns hot (red cross).
  drawer->OnMouseMove(kRow, on, 0);
  EXPECT_TRUE(drawer->IsMouseOver());
  EXPECT_TRUE(owner.Has(button));
  EXPECT_EQ(drawer->GetButtons()[0]->GetState(), CZRCustomButtonLogic::StateHot);
  drawer->Draw(canvas.dc(), kRow);
  EXPECT_GT(canvas.CountNear(button, RGB(210, 30, 30), 60), 8);

  // Press, release on it: one 16002.
  drawer->OnLButtonDown(kRow, on, MK_LBUTTON);
  EXPECT_EQ(drawer->GetButtons()[0]->GetState(), CZRCustomButtonLogic::StatePressed);
  drawer->OnMouseMove(kRow, on, MK_LBUTTON);
  EXPECT_EQ(drawer->GetButtons()[0]->GetState(), CZRCustomButtonLogic::StatePressed);
  drawer->OnLButtonUp(kRow, on, 0);
  EXPECT_EQ(Posted(), std::vector<UINT>{ID_QV_ITEM_REMOVE});
  EXPECT_EQ(drawer->GetButtons()[0]->GetState(), CZRCustomButtonLogic::StateHot);

  // Press on it, move off, release elsewhere: nothing.
  drawer->OnLButtonDown(kRow, on, MK_LBUTTON);
  drawer->OnMouseMove(kRow, off, MK_LBUTTON);
  EXPECT_EQ(drawer->GetButtons()[0]->GetState(), CZRCustomButtonLogic::StateNormal);
  drawer->OnLButtonUp(kRow, off, 0);
  EXPECT_EQ(Posted().size(), 1u);

  // Leaving the row returns the button to normal and repaints it.
  drawer->OnMouseMove(kRow, on, 0);
  owner.rects.clear();
  drawer->OnMouseLeave(kRow, 0);
  EXPECT_FALSE(drawer->IsMouseOver());
  EXPECT_EQ(drawer->GetButtons()[0]->GetState(), CZRCustomButtonLogic::StateNormal);
  EXPECT_TRUE(owner.Has(button));

  // While the task is queued the button is drawn but a click posts nothing.
  job->SetQueued(CZRJobStatus::QueuedReady);
  drawer->OnLButtonDown(kRow, on, MK_LBUTTON);
  drawer->OnLButtonUp(kRow, on, 0);
  EXPECT_EQ(Posted().size(), 1u);
  // A double click anywhere plays the source.
  drawer->OnLButtonDblClk(kRow, off, MK_LBUTTON);
  EXPECT_EQ(Posted().back(), ID_QV_ITEM_PLAY_SOURCE);
  drawer->SetOwnerCallback(nullptr);
}

TEST_F(ItemsTest, TitleClickCursorAndTooltips) {
  SmartPtr<CQVCONVStandardJob> job = MakeJob(VideoClip());
  CZRConvJobItemDrawer* drawer = DrawerOf(job);
  MemoryCanvas canvas(300, 50, kBack);
  SelectObject(canvas.dc(), GetStockObject(DEFAULT_GUI_FONT));
  const CRect row(0, 0, 300, 50);
  drawer->Draw(canvas.dc(), row);
  // A row 300 wide has its lines end at x = 230.
  EXPECT_EQ(drawer->GetPropertyRect(CQVCONVJob::PropTarget).right, 230);
  ASSERT_FALSE(drawer->IsTitleTruncated());
  const int width = drawer->GetTitleWidth();
  ASSERT_GT(width, 0);
  const CPoint onTitle(100 + width / 2, 25), pastTitle(100 + width + 5, 25);

  UINT id = 0;
  CString text;
  // The first item's ids: remove button 42002 (for item 0), title 26001.
  ASSERT_TRUE(drawer->GetToolTip(CPoint(290, 10), row, id, text));
  EXPECT_EQ(id, UINT((drawer->GetItemId() + 260) * 100 + 16002));
  EXPECT_EQ(std::string(text), "Remove file");
  ASSERT_TRUE(drawer->GetToolTip(onTitle, row, id, text));
  EXPECT_EQ(id, UINT(drawer->GetItemId() * 100 + 26001));
  EXPECT_EQ(std::string(text), "Click to edit title");
  EXPECT_FALSE(drawer->GetToolTip(pastTitle, row, id, text));
  EXPECT_EQ(id, 0u);

  // The hand cursor over the text only; a click on it asks for the rename.
  EXPECT_TRUE(drawer->OnSetCursor(row, onTitle));
  EXPECT_FALSE(drawer->OnSetCursor(row, pastTitle));
  drawer->OnLButtonUp(row, pastTitle, 0);
  EXPECT_TRUE(Posted().empty());
  drawer->OnLButtonUp(row, onTitle, 0);
  EXPECT_EQ(Posted(), std::vector<UINT>{ID_QV_ITEM_RENAME});

  // Hovering the title paints it on its hover colour.
  drawer->OnMouseMove(row, onTitle, 0);
  EXPECT_TRUE(drawer->IsTitleHovered());
  drawer->Draw(canvas.dc(), row);
  EXPECT_GT(canvas.CountNear(CRect(100, 18, 100 + width, 32), RGB(220, 220, 230), 4), 20);

  // A truncated title: the tooltip carries the full title; the cursor reaches the line's end.
  job->GetTargetInfo()->SetFileName("a very long title that cannot fit into the narrow row at all.mp4", TRUE);
  MemoryCanvas narrow(200, 50, kBack);
  SelectObject(narrow.dc(), GetStockObject(DEFAULT_GUI_FONT));
  const CRect small(0, 0, 200, 50);
  drawer->Draw(narrow.dc(), small);
  ASSERT_TRUE(drawer->IsTitleTruncated());
  ASSERT_TRUE(drawer->GetToolTip(CPoint(110, 25), small, id, text));
  EXPECT_EQ(std::string(text), "a very long title that cannot fit into the narrow row at all\nClick to edit title");
  EXPECT_TRUE(drawer->OnSetCursor(small, CPoint(128, 25)));
}

// ---- repainting ----

TEST_F(ItemsTest, PropertyChangesMarkTheirPartOfTheRow) {
  SmartPtr<CQVCONVStandardJob> job = MakeJob(VideoClip());
  CZRConvJobItemDrawer* drawer = DrawerOf(job);
  Tasks tasks;
  tasks.AddRef();
  tasks.Add(job.Get());
  EXPECT_EQ(drawer->GetOwnerCallback(), static_cast<IZRCustomListItemCB*>(&tasks)) << "the collection owns the row";
  DirtyRecorder owner;
  drawer->SetOwnerCallback(&owner);
  MemoryCanvas canvas(400, 50, kBack);
  drawer->Draw(canvas.dc(), kRow);
  job->NotifyChanged(nullptr);  // the first notice learns the shown texts
  owner.rects.clear();

  // A new target name repaints the title line; a working task's progress the whole row and its
  // time left its own place.
  job->GetTargetInfo()->SetFileName("renamed.mp4", TRUE);
  EXPECT_TRUE(owner.Has(CRect(70, 18, 330, 32)));
  owner.rects.clear();
  job->SetWorking(CZRJobStatus::WorkingRunning);
  owner.rects.clear();
  job->UpdateProgress(55);
  job->UpdateRunningProperties();
  EXPECT_TRUE(owner.Has(CRect(0, 0, 400, 50)));
  EXPECT_FALSE(owner.Has(CRect(70, 18, 330, 32))) << "only what changed";
  // After a notice the rectangle is given once, then empty.
  RECT r{};
  BOOL dirty = TRUE;
  drawer->GetDirtyRect(r, dirty);
  EXPECT_FALSE(dirty);
  drawer->SetOwnerCallback(nullptr);
  tasks.RemoveAll();
}

// ---- renaming in place ----

TEST_F(ItemsTest, RenameInPlaceKeepsTheExtensionAndSetsTheTitleTag) {
  SmartPtr<CQVCONVStandardJob> job = MakeJob(VideoClip());
  CZRConvJobItemDrawer* drawer = OpenTitleEditor(job);
  // The editor over the title: the text's width plus 10, at least 20 high.
  CZRListCtrlEditBox& edit = drawer->GetEditBox();
  ASSERT_NE(edit.m_hWnd, nullptr);
  EXPECT_EQ(edit.GetDlgCtrlID(), int(IDC_QV_ITEM_TITLE_EDIT));
  CString shown;
  edit.GetWindowText(shown);
  EXPECT_EQ(std::string(shown), "clip");
  CRect placed;
  edit.GetWindowRect(&placed);
  sink_.ScreenToClient(&placed);
  const SIZE extent = GetTextExtentInWnd(sink_.m_hWnd, "clip");
  EXPECT_EQ(placed.left, 100);
  EXPECT_EQ(placed.Width(), extent.cx + 10);
  EXPECT_GE(placed.Height(), 20);

  edit.SetWindowText("holiday");
  edit.SendMessage(WM_KEYDOWN, VK_RETURN, 0);
  Pump();
  EXPECT_EQ(std::string(job->GetTargetInfo()->GetFileName()), "holiday.mp4");
  EXPECT_EQ(std::string(job->GetTargetFormat()->GetTags()->GetTag(QVTAG_MP4_TITLE)), "holiday");
  EXPECT_EQ(edit.m_hWnd, nullptr);

  // A target name without extension is replaced by the text alone (the format adds its own).
  drawer->OnEditEnd("second take");
  EXPECT_EQ(std::string(job->GetTargetInfo()->GetFileName()), "second take.mp4");
  // An empty text changes nothing.
  drawer->OnEditEnd("");
  EXPECT_EQ(std::string(job->GetTargetInfo()->GetFileName()), "second take.mp4");
}

TEST_F(ItemsTest, PspTargetRenameChangesOnlyTheTitleTag) {
  SmartPtr<CQVCONVStandardJob> job = MakeJob(VideoClip(), 1011);
  ASSERT_TRUE(job->GetTargetFormat()->IsPSP());
  CZRConvJobItemDrawer* drawer = DrawerOf(job);
  const CString before = job->GetTargetInfo()->GetFileName();
  drawer->OnEditEnd("trip");
  EXPECT_EQ(job->GetTargetInfo()->GetFileName(), before);
  EXPECT_EQ(std::string(job->GetTargetFormat()->GetTags()->GetTag(QVTAG_MP4_TITLE)), "trip");
  EXPECT_EQ(std::string(drawer->GetTitleText()), "trip") << "the title shown is the tag";
}

TEST_F(ItemsTest, TruncatedNotesAndNameHaveTheirTooltips) {
  const std::string longName = folder_ + "/a source file name long enough to be cut in a narrow row.mp4";
  ASSERT_TRUE(Shell("cp '" + VideoClip() + "' '" + longName + "'"));
  SmartPtr<CQVCONVStandardJob> job = MakeJob(longName);
  CZRConvJobItemDrawer* drawer = DrawerOf(job);
  job->SetWorking(CZRJobStatus::WorkingRunning);
  job->Fail("The conversion stopped because the target disk is full and nothing more could be written");
  MemoryCanvas canvas(260, 50, kBack);
  SelectObject(canvas.dc(), GetStockObject(DEFAULT_GUI_FONT));
  const CRect row(0, 0, 260, 50);
  drawer->Draw(canvas.dc(), row);
  ASSERT_TRUE(drawer->IsNotesTruncated());
  ASSERT_TRUE(drawer->IsNameTruncated());
  UINT id = 0;
  CString text;
  ASSERT_TRUE(drawer->GetToolTip(CPoint(150, 40), row, id, text));
  EXPECT_EQ(id, UINT(drawer->GetItemId() * 100 + 26009));
  EXPECT_EQ(text, job->GetPropertyText(CQVCONVJob::PropNotes));
  EXPECT_EQ(text.Find("The conversion stopped because"), 0);
  ASSERT_TRUE(drawer->GetToolTip(CPoint(150, 8), row, id, text));
  EXPECT_EQ(id, UINT(drawer->GetItemId() * 100 + 26000));
  EXPECT_EQ(std::string(text), "a source file name long enough to be cut in a narrow row.mp4");
}

// A failed task's whole reason is the tooltip of its row wherever no part has a tip of its own,
// whether its error line cuts it off or not, as in the details list; other rows have none there.
TEST_F(ItemsTest, AFailedTasksRowHasItsWholeReasonAsTooltip) {
  const CString reasons[] = {"No video stream",
                             "The conversion stopped because the target disk is full and nothing more could be "
                             "written to the folder chosen for the converted files"};
  for (const CString& reason : reasons) {
    SCOPED_TRACE(static_cast<LPCSTR>(reason));
    SmartPtr<CQVCONVStandardJob> job = MakeJob(VideoClip());
    CZRConvJobItemDrawer* drawer = DrawerOf(job);
    job->SetWorking(CZRJobStatus::WorkingRunning);
    job->Fail(reason);
    MemoryCanvas canvas(400, 50, kBack);
    SelectObject(canvas.dc(), GetStockObject(DEFAULT_GUI_FONT));
    drawer->Draw(canvas.dc(), kRow);
    EXPECT_EQ(drawer->IsNotesTruncated(), reason.GetLength() > 20);
    UINT id = 0;
    CString text;
    // The thumbnail, the error line, past the title, the status icon, the frame's corner.
    for (const CPoint at : {CPoint(30, 25), CPoint(120, 40), CPoint(320, 25), CPoint(357, 20), CPoint(0, 49)}) {
      ASSERT_TRUE(drawer->GetToolTip(at, kRow, id, text)) << at.x << "," << at.y;
      EXPECT_EQ(id, UINT(drawer->GetItemId() * 100 + 26009));
      EXPECT_EQ(text, job->GetPropertyText(CQVCONVJob::PropNotes));
      EXPECT_EQ(0, text.Find(reason)) << "the whole reason: " << static_cast<LPCSTR>(text);
    }
    // The parts with their own tips keep them; outside the row nothing.
    ASSERT_TRUE(drawer->GetToolTip(CPoint(390, 10), kRow, id, text));
    EXPECT_EQ(std::string(text), "Remove file");
    ASSERT_TRUE(drawer->GetToolTip(CPoint(102, 25), kRow, id, text));
    EXPECT_EQ(std::string(text), "Click to edit title");
    EXPECT_FALSE(drawer->GetToolTip(CPoint(30, 60), kRow, id, text));
  }
  // A task that succeeded or has not run has no reason to show.
  SmartPtr<CQVCONVStandardJob> done = MakeJob(VideoClip());
  done->SetCompleted(CZRJobStatus::ResultSucceeded, CZRJobStatus::DetailNone);
  SmartPtr<CQVCONVStandardJob> idle = MakeJob(VideoClip());
  for (CQVCONVStandardJob* job : {done.Get(), idle.Get()}) {
    MemoryCanvas canvas(400, 50, kBack);
    DrawerOf(job)->Draw(canvas.dc(), kRow);
    UINT id = 0;
    CString text;
    EXPECT_FALSE(DrawerOf(job)->GetToolTip(CPoint(30, 25), kRow, id, text));
    EXPECT_EQ(id, 0u);
  }
}

TEST_F(ItemsTest, FailingRenameShowsTheMessageAndGoesOn) {
  SmartPtr<CQVCONVStandardJob> job = MakeJob(VideoClip());
  CZRConvJobItemDrawer* drawer = OpenTitleEditor(job);
  CZRListCtrlEditBox& edit = drawer->GetEditBox();
  ASSERT_NE(edit.m_hWnd, nullptr);
  BoxCapture boxes;
  edit.SetWindowText("bad?name");
  // Through the editor's own window procedure, as the user's Enter arrives.
  EXPECT_NO_THROW(edit.SendMessage(WM_KEYDOWN, VK_RETURN, 0));
  Pump();
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], std::string(GetTargetNameMessage(0)));
  EXPECT_EQ(std::string(job->GetTargetInfo()->GetFileName()), "clip.mp4");
  EXPECT_EQ(edit.m_hWnd, nullptr) << "the editor still closes";
  // The program goes on: the next rename works.
  drawer->OnEditEnd("fine");
  EXPECT_EQ(std::string(job->GetTargetInfo()->GetFileName()), "fine.mp4");
}

TEST_F(ItemsTest, TaskChangeOrScrollingEndsTheEditor) {
  SmartPtr<CQVCONVStandardJob> job = MakeJob(VideoClip());
  CZRConvJobItemDrawer* drawer = DrawerOf(job);
  job->GetTargetInfo()->SetFileName("clip.mp4", TRUE);
  sink_.ShowWindow(SW_SHOW);
  drawer->BeginEditTitle(CRect(0, 0, 300, 50), &sink_);
  ASSERT_NE(drawer->GetEditBox().m_hWnd, nullptr);
  // Scrolling accepts the text.
  drawer->GetEditBox().SetWindowText("scrolled");
  drawer->OnVScroll(SB_LINEDOWN, 0, nullptr);
  Pump();
  EXPECT_EQ(drawer->GetEditBox().m_hWnd, nullptr);
  EXPECT_EQ(std::string(job->GetTargetInfo()->GetFileName()), "scrolled.mp4");
  // A change of the task closes it without renaming.
  drawer->BeginEditTitle(CRect(0, 0, 300, 50), &sink_);
  ASSERT_NE(drawer->GetEditBox().m_hWnd, nullptr);
  drawer->GetEditBox().SetWindowText("dropped");
  job->SetQueued(CZRJobStatus::QueuedReady);
  Pump();
  EXPECT_EQ(drawer->GetEditBox().m_hWnd, nullptr);
}

// ---- thumbnails ----

// ffmpeg's own first frame scaled to the size, as rows of RGB.
std::vector<BYTE> FfmpegFrame(const std::string& path, int width, int height) {
  const std::string out = path + ".rgb";
  char cmd[1024];
  std::snprintf(cmd, sizeof cmd,
                "ffmpeg -nostdin -v error -y -i '%s' -frames:v 1 -vf scale=%d:%d:flags=area -f rawvideo "
                "-pix_fmt rgb24 '%s'",
                path.c_str(), width, height, out.c_str());
  EXPECT_TRUE(Shell(cmd));
  std::ifstream in(out, std::ios::binary);
  return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(ItemsTest, ThumbnailsComeOnTheListTimerAndMatchFfmpegsFrame) {
  zrtest::ManualClockScope clock;
  SmartPtr<CQVCONVStandardJob> wide = MakeJob(WideClip());
  SmartPtr<CQVCONVStandardJob> audio = MakeJob(AudioClip(), 22);
  SmartPtr<CQVCONVStandardJob> video = MakeJob(VideoClip());
  SmartPtr<Tasks> tasks = new Tasks;
  for (auto& job : {wide, audio, video}) tasks->Add(job.Get());
  CZRDrawingItemsListCtrl list;
  ASSERT_TRUE(list.CreateList(&sink_, CRect(0, 0, 500, 300), 400));
  list.SetModel(tasks.Get());
  sink_.ShowWindow(SW_SHOW);
  Pump();
  EXPECT_FALSE(IsJobsThumbnailManagerCreated());

  // One thumbnail per 500 ms tick, in row order.
  for (int tick = 0; tick < 3; ++tick) {
    clock.Advance(500);
    Pump();
  }
  for (auto& job : {wide, audio, video}) EXPECT_TRUE(DrawerOf(job)->IsThumbnailRequested());
  EXPECT_TRUE(IsJobsThumbnailManagerCreated());

  // 16:9 fitted into 58 x 46: 58 x 33, centred vertically in the box.
  CZRRGBBitmap* picture = DrawerOf(wide)->GetThumbnail();
  ASSERT_FALSE(picture->IsEmpty());
  EXPECT_EQ(picture->GetSize().cx, 58);
  EXPECT_EQ(picture->GetSize().cy, 33);
  EXPECT_EQ(DrawerOf(wide)->GetThumbnailBox(), CRect(5, 8, 63, 41));
  const std::vector<BYTE> reference = FfmpegFrame(WideClip(), 58, 33);
  ASSERT_EQ(reference.size(), size_t(58 * 33 * 3));
  const int stride = (58 * 24 + 31) / 32 * 4;
  long long diff = 0;
  for (int y = 0; y < 33; ++y)
    for (int x = 0; x < 58; ++x) {
      const BYTE* ours = picture->GetPixels() + size_t(32 - y) * size_t(stride) + size_t(x) * 3;
      const BYTE* theirs = reference.data() + size_t(y * 58 + x) * 3;
      diff += std::abs(ours[2] - theirs[0]) + std::abs(ours[1] - theirs[1]) + std::abs(ours[0] - theirs[2]);
    }
  EXPECT_LT(double(diff) / (58 * 33 * 3), 12.0) << "mean difference per channel";

  // Drawn in the row from the list's own paint.
  QImage shot = uitest::Shot(list.m_hWnd);
  uitest::SaveScreen(list.m_hWnd, "items_thumbnails");
  const COLORREF first = uitest::Pixel(shot, 5 + 29, 8 + 16);
  EXPECT_NE(first, kBack);

  // The audio file keeps its loudspeaker and is not asked again.
  EXPECT_TRUE(DrawerOf(audio)->GetThumbnail()->IsEmpty());
  EXPECT_FALSE(DrawerOf(audio)->RequestThumbnail());
  const CRect audioRow = list.GetItemRect(1);
  EXPECT_GT(CountNear(shot, CRect(audioRow.left + 10, audioRow.top, audioRow.left + 58, audioRow.bottom),
                      RGB(60, 64, 72), 20),
            30);

  // After the release the next request makes a new manager.
  ReleaseJobsThumbnailManager();
  EXPECT_FALSE(IsJobsThumbnailManagerCreated());
  SmartPtr<CQVCONVJobsThumbnailManager> again = GetJobsThumbnailManager();
  EXPECT_TRUE(IsJobsThumbnailManagerCreated());
  SmartPtr<CZRRGBBitmap> empty = new CZRRGBBitmap;
  EXPECT_THROW(again->MakeThumbnail(AudioClip().c_str(), empty, SIZE{58, 46}), CZRException);
  again.Reset();
  list.DestroyWindow();
  list.SetModel(nullptr);
}

TEST_F(ItemsTest, MissingSourceNeverGetsAThumbnail) {
  const std::string copy = folder_ + "/vanishing.mp4";
  ASSERT_TRUE(Shell("cp '" + VideoClip() + "' '" + copy + "'"));
  SmartPtr<CQVCONVStandardJob> job = MakeJob(copy);
  std::remove(copy.c_str());
  CZRConvJobItemDrawer* drawer = DrawerOf(job);
  DirtyRecorder owner;
  drawer->SetOwnerCallback(&owner);
  EXPECT_TRUE(drawer->RequestThumbnail());
  EXPECT_TRUE(drawer->GetThumbnail()->IsEmpty());
  EXPECT_FALSE(IsJobsThumbnailManagerCreated());
  EXPECT_TRUE(owner.Has(CRect(5, 2, 63, 48)));
  EXPECT_FALSE(drawer->RequestThumbnail());
  drawer->SetOwnerCallback(nullptr);
}

// ---- a DVD task ----

TEST_F(ItemsTest, DvdTaskShowsTheDiscIconItsSelectedDurationAndRenames) {
  const std::string dvd = Out("disc/VIDEO_TS");
  ASSERT_TRUE(Shell("mkdir -p '" + dvd + "' && touch '" + dvd + "/video_ts.ifo'"));
  SmartPtr<CQVCONVSourceInfo> info = new CQVCONVSourceInfo((dvd + "/video_ts.ifo").c_str());
  ASSERT_TRUE(info->IsDVD());
  // One title of two chapters (10 s selected, 12 s not).
  modeltest::Bytes record;
  record.u32(1).u32(0).str(dvd).str("HOLIDAY");
  record.u32(2).u32(0).u32(0).u32(1).f64(10.0).u32(0).f64(12.0).u32(0xFFFFFFFF).u32(0xFFFFFFFF);
  SmartPtr<CQVCONVDVDStructRoot> root = new CQVCONVDVDStructRootDummy;
  modeltest::Load(record.b, [&](CArchive& ar) { root->Serialize(ar); });
  SmartPtr<CQVCONVDVDConversionJob> job = new CQVCONVDVDConversionJob(info, root);
  job->GetTargetFormat()->SetFormatId(1005);
  job->SetTargetFolder((folder_ + "/").c_str());
  CZRConvJobItemDrawer* drawer = DrawerOf(job);
  ASSERT_NE(drawer, nullptr);
  EXPECT_TRUE(drawer->RequestThumbnail());
  EXPECT_TRUE(drawer->GetThumbnail()->IsEmpty());
  MemoryCanvas canvas(400, 50, kBack);
  SelectObject(canvas.dc(), GetStockObject(DEFAULT_GUI_FONT));
  drawer->Draw(canvas.dc(), kRow);
  EXPECT_GT(canvas.CountNear(CRect(10, 1, 58, 49), RGB(214, 218, 226), 8), 200) << "the disc";
  EXPECT_GT(canvas.CountNear(CRect(331, 32, 397, 48), RGB(0, 0, 0), 200), 5) << "the selected chapters' duration";
  drawer->OnEditEnd("movie");
  EXPECT_EQ(std::string(job->GetTargetInfo()->GetFileName()), "movie.mp4");
  EXPECT_EQ(std::string(job->GetTargetFormat()->GetTags()->GetTag(QVTAG_MP4_TITLE)), "movie");
}

// ---- the details list's columns ----

// The details list shows its columns once it has a task (an empty one shows its icon view).
SmartPtr<Tasks> OneTask(CQVCONVJob* job) {
  SmartPtr<Tasks> tasks = new Tasks;
  tasks->Add(job);
  return tasks;
}

TEST_F(ItemsTest, DefaultColumnsOnFirstStart) {
  SmartPtr<Tasks> tasks = OneTask(MakeJob(VideoClip()));
  CZRStandardItemsListCtrl list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, CRect(0, 0, 580, 300), &sink_, 300));
  SetUpTaskListColumns(list, CZRPropertiesDetailsArray());
  list.SetModel(tasks.Get());
  const char* keys[] = {"name", "target", "contents", "percentage", "src_size", "target_size", "bitrate", "timeleft",
                        "timeelapsed", "notes"};
  const char* titles[] = {"Source", "Target", "Contents", "Status", "Source Size", "Target Size", "Bit-Rate",
                          "Time Left", "Time Elapsed", "Notes"};
  const int widths[] = {197, 151, 69, 50, 72, 72, 106, 65, 79, 330};
  const int visible[] = {1, 1, 0, 1, 0, 0, 0, 1, 0, 1};
  ASSERT_EQ(list.GetColumnCount(), 10);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(keys[i]);
    EXPECT_EQ(std::string(list.GetColumn(i)->m_strKey), keys[i]);
    EXPECT_EQ(std::string(list.GetColumn(i)->m_strTitle), titles[i]);
    if (i == 3) {
      // Status fits its widest result text ("Succeeded") in the list's font, at least the 50 it had.
      CClientDC dc(&list);
      CFont* old = dc.SelectObject(list.GetFont());
      const int needed = static_cast<int>(dc.GetTextExtent("Succeeded").cx);
      dc.SelectObject(old);
      EXPECT_GE(list.GetColumn(i)->m_nWidth, std::max(widths[i], needed + 12));
    } else {
      EXPECT_EQ(list.GetColumn(i)->m_nWidth, widths[i]);
    }
    EXPECT_EQ(list.GetColumn(i)->m_bVisible, visible[i]);
  }
  EXPECT_EQ(list.GetHeaderCtrl()->GetItemCount(), 5);
  EXPECT_EQ(list.GetColumnWidth(4), 330);
  EXPECT_EQ(list.GetEditableColumn(), 1);
  EXPECT_EQ(std::string(GetTaskColumnTitle(13)), "type_index");
  EXPECT_EQ(std::string(GetTaskColumnTitle(14)), "status_index");
  list.DestroyWindow();
  list.SetModel(nullptr);
}

TEST_F(ItemsTest, StoredColumnLayoutSurvivesARestart) {
  SmartPtr<Tasks> tasks = OneTask(MakeJob(VideoClip()));
  CZRPropertiesDetailsArray stored;
  {
    CZRStandardItemsListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, CRect(0, 0, 580, 300), &sink_, 300));
    SetUpTaskListColumns(list, stored);
    list.SetModel(tasks.Get());
    list.SetColumnWidth(0, 240);
    list.ShowColumn(9, FALSE);  // Notes
    list.ShowColumn(6, TRUE);   // Bit-Rate
    SaveTaskListColumns(list, stored);
    // Emptied, the list keeps the widths it had.
    list.SetModel(nullptr);
    CZRPropertiesDetailsArray again;
    SaveTaskListColumns(list, again);
    ASSERT_EQ(again.GetSize(), 10);
    EXPECT_EQ(again[0]->m_nWidth, 240);
    list.DestroyWindow();
  }
  // Through the stored form: each record as the settings keep it.
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    for (INT_PTR i = 0; i < stored.GetSize(); ++i) stored[i]->Serialize(ar);
  }
  file.SeekToBegin();
  CZRPropertiesDetailsArray loaded;
  {
    CArchive ar(&file, CArchive::load);
    for (INT_PTR i = 0; i < stored.GetSize(); ++i) {
      SmartPtr<CZRPropertiesDetails> c = new CZRPropertiesDetails;
      c->Serialize(ar);
      loaded.Add(c);
    }
  }
  // Source and Target come back visible even from a record that says otherwise.
  loaded[1]->m_bVisible = 0;
  CZRStandardItemsListCtrl again;
  ASSERT_TRUE(again.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, CRect(0, 0, 580, 300), &sink_, 301));
  SetUpTaskListColumns(again, loaded);
  again.SetModel(tasks.Get());
  ASSERT_EQ(again.GetColumnCount(), 10);
  EXPECT_EQ(again.GetColumn(0)->m_nWidth, 240);
  EXPECT_EQ(again.GetColumn(9)->m_bVisible, 0);
  EXPECT_EQ(again.GetColumn(6)->m_bVisible, 1);
  EXPECT_EQ(again.GetColumn(1)->m_bVisible, 1);
  EXPECT_EQ(again.GetColumnWidth(0), 240);
  again.DestroyWindow();
  again.SetModel(nullptr);

  // One stored record gives one column; the defaults only for an empty layout.
  CZRPropertiesDetailsArray one;
  one.Add(new CZRPropertiesDetails("notes", "Notes", FALSE, TRUE, 90));
  CZRStandardItemsListCtrl single;
  ASSERT_TRUE(single.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, CRect(0, 0, 580, 300), &sink_, 302));
  SetUpTaskListColumns(single, one);
  EXPECT_EQ(single.GetColumnCount(), 1);
  single.DestroyWindow();
}

TEST_F(ItemsTest, ColumnsKeptInTheApplicationSettings) {
  SmartPtr<Tasks> tasks = OneTask(MakeJob(VideoClip()));
  GetAppSettings()->GetColumns().RemoveAll();
  {
    CZRStandardItemsListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, CRect(0, 0, 580, 300), &sink_, 300));
    SetUpTaskListColumns(list);
    list.SetModel(tasks.Get());
    EXPECT_EQ(list.GetColumnCount(), 10);
    list.SetColumnWidth(1, 123);
    SaveTaskListColumns(list);
    list.DestroyWindow();
    list.SetModel(nullptr);
  }
  ASSERT_EQ(GetAppSettings()->GetColumns().GetSize(), 10);
  // The settings record is stored and read back in a new run.
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    GetAppSettings()->Serialize(ar);
  }
  ReleaseAppSettings();
  file.SeekToBegin();
  {
    CArchive ar(&file, CArchive::load);
    GetAppSettings()->Serialize(ar);
  }
  CZRStandardItemsListCtrl again;
  ASSERT_TRUE(again.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, CRect(0, 0, 580, 300), &sink_, 301));
  SetUpTaskListColumns(again);
  again.SetModel(tasks.Get());
  EXPECT_EQ(again.GetColumn(1)->m_nWidth, 123);
  EXPECT_EQ(again.GetColumnWidth(1), 123);
  again.DestroyWindow();
  again.SetModel(nullptr);
  ReleaseAppSettings();
}

// ---- on a real desktop ----

using desktoptest::Xdotool;

// Runs the loop (keys through PreTranslateMessage first) until the condition holds, 10 s at most.
bool Until(const std::function<bool()>& done) {
  desktoptest::PumpTranslating();
  return desktoptest::WaitFor(done, desktoptest::WaitAndPumpTranslating);
}

class ItemsDesktop : public ItemsTest {
 protected:
  static void SetUpTestSuite() {
    ItemsTest::SetUpTestSuite();
    wm_.Start();
  }
  static void TearDownTestSuite() {
    wm_.Stop();
    ItemsTest::TearDownTestSuite();
  }
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs X: runs under xvfb-run";
    if (!wm_.Running()) GTEST_SKIP() << "needs xdotool and openbox";
    ItemsTest::SetUp();
    tasks_ = new Tasks;
    for (int i = 0; i < 3; ++i) tasks_->Add(MakeJob(VideoClip()).Get());
    ASSERT_TRUE(list_.CreateList(&sink_, CRect(0, 0, 560, 360), 400));
    list_.SetModel(tasks_.Get());
    // The main view's part: remove the selection, open the title editor.
    sink_.handler = [this](UINT command) {
      if (command == ID_QV_ITEM_REMOVE) tasks_->RemoveSelected();
      if (command == ID_QV_ITEM_RENAME) list_.BeginEditTitle(tasks_->GetFirstSelected());
    };
    sink_.ShowWindow(SW_SHOWNORMAL);
    QWindow* window = zr::ui::PeerOf(sink_.m_hWnd)->windowHandle();
    ASSERT_TRUE(Until([&] { return window != nullptr && window->isExposed(); }));
    ASSERT_TRUE(desktoptest::Activate(sink_.m_hWnd));
    Until([] { return true; });
  }
  void TearDown() override {
    if (list_.m_hWnd != nullptr) list_.DestroyWindow();
    list_.SetModel(nullptr);
    sink_.handler = nullptr;
    ItemsTest::TearDown();
  }
  void MoveTo(CPoint at) {
    ASSERT_TRUE(desktoptest::MoveTo(list_.m_hWnd, at.x, at.y));
  }

  SmartPtr<Tasks> tasks_;
  CZRDrawingItemsListCtrl list_;
  static inline desktoptest::WindowManager wm_;
};

TEST_F(ItemsDesktop, X11ClickingARowsRemoveButtonRemovesTheTask) {
  CQVCONVJob* second = static_cast<CQVCONVJob*>(tasks_->GetAt(1).Get());
  const CRect row = list_.GetItemRect(1);
  const CPoint button(row.right - 10, row.top + 10);
  MoveTo(CPoint(row.left + 200, row.top + 25));
  MoveTo(button);
  ASSERT_TRUE(Until([&] { return DrawerOf(second)->GetButtons()[0]->GetState() == CZRCustomButtonLogic::StateHot; }));
  // The hot button shows its red cross on the screen.
  ASSERT_TRUE(Until([&] {
    QImage shot = uitest::Shot(list_.m_hWnd);
    return CountNear(shot, CRect(row.right - 18, row.top + 2, row.right - 2, row.top + 18), RGB(210, 30, 30), 60) > 8;
  }));
  ASSERT_TRUE(Xdotool({"click", "1"}));
  ASSERT_TRUE(Until([&] { return tasks_->GetCount() == 2; }));
  EXPECT_EQ(std::count(sink_.commands.begin(), sink_.commands.end(), ID_QV_ITEM_REMOVE), 1);
  EXPECT_NE(tasks_->GetAt(1).Get(), static_cast<IZREnumeratedItem*>(second));
}

TEST_F(ItemsDesktop, X11RenamingATaskByTyping) {
  CQVCONVStandardJob* first = static_cast<CQVCONVStandardJob*>(static_cast<CQVCONVJob*>(tasks_->GetAt(0).Get()));
  first->GetTargetInfo()->SetFileName("clip.mp4", TRUE);
  Until([] { return true; });
  const CRect row = list_.GetItemRect(0);
  MoveTo(CPoint(row.left + 102, row.top + 25));
  ASSERT_TRUE(Xdotool({"click", "1"}));
  ASSERT_TRUE(Until([&] { return DrawerOf(first)->GetEditBox().m_hWnd != nullptr; }));
  ASSERT_TRUE(Until([&] { return ::GetFocus() == DrawerOf(first)->GetEditBox().m_hWnd; }));
  ASSERT_TRUE(Xdotool({"key", "ctrl+a", "type", "--delay", "20", "holiday"}));
  ASSERT_TRUE(Xdotool({"key", "Return"}));
  ASSERT_TRUE(Until([&] { return std::string(first->GetTargetInfo()->GetFileName()) == "holiday.mp4"; }))
      << first->GetTargetInfo()->GetFileName();
  EXPECT_EQ(std::string(first->GetTargetFormat()->GetTags()->GetTag(QVTAG_MP4_TITLE)), "holiday");
  EXPECT_TRUE(Until([&] { return DrawerOf(first)->GetEditBox().m_hWnd == nullptr; }));
}

}  // namespace
