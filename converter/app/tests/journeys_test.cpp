// Whole tasks of a user, on a real X server with a window manager, real X input and the real
// library: the program started as it starts (a fresh home, the shipped profile database and
// manual beside the program), files added by the launcher buttons through the file and folder
// dialogs driven by keys and clicks, a profile chosen from "Other Profiles", a rename by F2 and
// Enter, conversions started by the big Convert button and by Ctrl+Shift+S with the focus in the
// task list, paused, resumed and stopped by the conversion pane's buttons, the context menu by
// the mouse and the keys, File Information, the manual from F1, Shift+F1 and the Preferences'
// Help button, and File > Exit. Buttons are found where the window layer put them and clicked
// there, so a dead button fails. Each output is checked with ffprobe. The journeys run on the real
// clock: they wait for what they need, up to a deadline.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/tests/app_runtime.h"
#include "app/command_handler.h"
#include "app/dialogs_resource.h"
#include "app/frame_resource.h"
#include "app/help_update.h"
#include "app/main_frame.h"
#include "app/settings.h"
#include "engine/converters_cache.h"
#include "dvd_disc.h"
#include "engine/player.h"
#include "engine/tests/engine_test_support.h"
#include "model/available_lists.h"
#include "model/dvd_job.h"
#include "model/source_info.h"
#include "model/jobs_collection.h"
#include "model/standard_job.h"
#include "model/target_info.h"
#include "storage/registry_blob.h"
#include "ui/drawing_items_list.h"
#include "ui/message_box_ex.h"
#include "ui/tests/desktop_test_support.h"
#include "ui/ui_resource.h"
#include "views/info_pane.h"
#include "views/main_view.h"
#include "views/output_pane.h"
#include "views/player_ctrls.h"
#include "views/profile_pane.h"
#include "win32/shellexec.h"
#include "win32/system.h"
#include "zr_test.h"
#include "zr_ui.h"

// Fontconfig keeps its caches of the splash's and the frame's fonts for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

namespace fs = std::filesystem;
using desktoptest::Xdotool;

std::string Str(int v) { return std::to_string(v); }

// What is in front on the user-interface thread, looked at by a timer that runs inside every
// modal loop (menus, dialogs) and read by the thread that types and clicks.
class Front {
 public:
  void Look() {
    std::lock_guard<std::mutex> lock(m_);
    popup_ = QApplication::activePopupWidget() != nullptr;
    menus_ = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QMenu*>(w) != nullptr && w->isVisible()) ++menus_;
    if (popup_ && !wasPopup_) {
      ++popups_;
      // The popups lately, for a journey that waited in vain.
      QWidget* p = QApplication::activePopupWidget();
      popupsSeen_.push_back(std::string(p->metaObject()->className()) + " over \"" +
                            (fileDialog_ ? "file dialog" : title_) + "\"");
      if (popupsSeen_.size() > 4) popupsSeen_.erase(popupsSeen_.begin());
    }
    wasPopup_ = popup_;
    fileDialog_ = false;
    nameFocused_ = false;
    accept_ = QPoint(-1, -1);
    folder_.clear();
    nameText_.clear();
    // Where the keyboard goes, for a journey that waited in vain.
    focus_.clear();
    if (QWidget* w = QApplication::focusWidget())
      focus_ = std::string(w->metaObject()->className()) + " \"" + w->objectName().toStdString() + "\"";
    if (QWidget* w = QApplication::activeWindow())
      focus_ += std::string(" in ") + w->metaObject()->className() + " \"" + w->windowTitle().toStdString() + "\"";
    focusWindow_ = "focus window \"" +
                   (QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()->title().toStdString() : "") + "\"";
    if (QWidget* m = QApplication::activeModalWidget())
      focusWindow_ += std::string("; modal widget ") + m->metaObject()->className() + " \"" +
                      m->windowTitle().toStdString() + "\"" + (m->isVisible() ? "" : " hidden");
    if (QWindow* m = QGuiApplication::modalWindow())
      focusWindow_ += "; modal window \"" + m->title().toStdString() + "\"" + (m->isVisible() ? "" : " hidden");
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowType() == Qt::Popup)
        focusWindow_ += std::string("; popup ") + w->metaObject()->className();
    if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      fileDialog_ = dialog->isVisible();
      folder_ = dialog->directory().absolutePath().toStdString();
      // The name box: typing goes there once it has the keyboard.
      if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        nameFocused_ = name->hasFocus();
        nameText_ = name->text().toStdString();
      }
      // The last few states of the box and the folder, for a journey that waited in vain.
      const std::string state = "\"" + nameText_ + "\"" + (nameFocused_ ? "" : " (unfocused)") + " in " + folder_;
      if (history_.empty() || history_.back() != state) history_.push_back(state);
      if (history_.size() > 8) history_.erase(history_.begin());
      // Where the dialog's list shows each name of its folder.
      names_.clear();
      if (auto* view = dialog->findChild<QListView*>(QStringLiteral("listView")); view != nullptr && view->isVisible()) {
        QAbstractItemModel* model = view->model();
        const QModelIndex root = view->rootIndex();
        for (int row = 0; model != nullptr && row < model->rowCount(root); ++row) {
          const QModelIndex index = model->index(row, 0, root);
          const QRect r = view->visualRect(index);
          if (r.isValid()) names_[index.data().toString().toStdString()] = view->viewport()->mapToGlobal(r.center());
        }
      }
      if (auto* box = dialog->findChild<QDialogButtonBox*>())
        for (QAbstractButton* b : box->buttons())
          if (box->buttonRole(b) == QDialogButtonBox::AcceptRole && b->isVisible())
            accept_ = b->mapToGlobal(b->rect().center());
    }
    // A dialog of the program's own: its caption and the places of its Help and Replace buttons.
    title_.clear();
    windows_.clear();
    help_ = replace_ = fromDisk_ = browse_ = QPoint(-1, -1);
    if (HWND active = ::GetActiveWindow(); active != nullptr && active != main_) {
      char text[256] = {};
      ::GetWindowTextA(active, text, sizeof text);
      title_ = text;
      seen_.insert(title_);
      help_ = Centre(::GetDlgItem(active, ID_HELP));
      replace_ = Centre(::GetDlgItem(active, IDC_ZR_OVERWRITE_REPLACE));
      // The DVD choice's "From Hard disk:" and the Browse button inside its folder box.
      fromDisk_ = Centre(::GetDlgItem(active, IDC_DVDSEL_FROM_FOLDER));
      const HWND folder = ::GetDlgItem(active, IDC_DVDSEL_FOLDER);
      browse_ = Centre(folder != nullptr ? ::GetWindow(folder, GW_CHILD) : nullptr);
      // The window's state, for a journey that waited in vain.
      const HWND button = folder != nullptr ? ::GetWindow(folder, GW_CHILD) : nullptr;
      const HWND focus = ::GetFocus();
      char focusClass[64] = {};
      if (focus != nullptr) ::GetClassNameA(focus, focusClass, sizeof focusClass);
      windows_ = std::string(::IsWindowEnabled(active) ? "enabled" : "disabled") + ", folder box " +
                 (folder == nullptr ? "none" : ::IsWindowVisible(folder) ? "shown" : "hidden") + ", its button " +
                 (button == nullptr ? "none" : ::IsWindowVisible(button) ? "shown" : "hidden") + " " +
                 (folder == nullptr ? "" : WindowText(folder) + (::IsWindowEnabled(folder) ? "" : " (disabled)")) +
                 ", From Hard disk " + (::IsDlgButtonChecked(active, IDC_DVDSEL_FROM_FOLDER) ? "on" : "off") + ", OK " +
                 (::IsWindowEnabled(::GetDlgItem(active, IDOK)) ? "enabled" : "disabled") + ", Win32 focus on " +
                 (focus == nullptr ? std::string("nothing") : std::string(focusClass) + " " + Str(::GetDlgCtrlID(focus)));
    }
  }
  void SetMain(HWND main) {
    std::lock_guard<std::mutex> lock(m_);
    main_ = main;
  }
  bool Popup() {
    std::lock_guard<std::mutex> lock(m_);
    return popup_;
  }
  int Popups() {
    std::lock_guard<std::mutex> lock(m_);
    return popups_;
  }
  bool FileDialog() {
    std::lock_guard<std::mutex> lock(m_);
    return fileDialog_;
  }
  std::string Folder() {
    std::lock_guard<std::mutex> lock(m_);
    return folder_;
  }
  bool NameFocused() {
    std::lock_guard<std::mutex> lock(m_);
    return fileDialog_ && nameFocused_;
  }
  std::string NameText() {
    std::lock_guard<std::mutex> lock(m_);
    return nameText_;
  }
  QPoint Name(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_);
    auto it = names_.find(name);
    return it != names_.end() ? it->second : QPoint(-1, -1);
  }
  QPoint Accept() {
    std::lock_guard<std::mutex> lock(m_);
    return accept_;
  }
  std::string Title() {
    std::lock_guard<std::mutex> lock(m_);
    return title_;
  }
  QPoint Help() {
    std::lock_guard<std::mutex> lock(m_);
    return help_;
  }
  QPoint Replace() {
    std::lock_guard<std::mutex> lock(m_);
    return replace_;
  }
  QPoint FromDisk() {
    std::lock_guard<std::mutex> lock(m_);
    return fromDisk_;
  }
  QPoint Browse() {
    std::lock_guard<std::mutex> lock(m_);
    return browse_;
  }
  std::string SeenList() {
    std::lock_guard<std::mutex> lock(m_);
    std::string all;
    for (const std::string& t : seen_) all += "\"" + t + "\" ";
    return all;
  }
  int Menus() {
    std::lock_guard<std::mutex> lock(m_);
    return menus_;
  }
  // What is in front, for a failure's message.
  std::string Describe() {
    std::lock_guard<std::mutex> lock(m_);
    return std::string("file dialog ") + (fileDialog_ ? "up" : "not up") + ", name box " +
           (nameFocused_ ? "focused" : "not focused") + " showing \"" + nameText_ + "\", caption \"" + title_ +
           "\", keyboard on " + (focus_.empty() ? "nothing" : focus_) + " (" + focusWindow_ + "), popup " +
           (popup_ ? "up" : "not up") + ", the dialog " + windows_ +
           ", folder \"" + folder_ + "\"; the box lately: " + Joined(history_) + "; popups lately: " +
           Joined(popupsSeen_);
  }
  static std::string Joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) out += (out.empty() ? "" : "; ") + item;
    return out;
  }
  // Whether a window of that caption was ever in front.
  bool Seen(const std::string& title) {
    std::lock_guard<std::mutex> lock(m_);
    return seen_.count(title) != 0;
  }

 private:
  static std::string WindowText(HWND h) {
    char text[512] = {};
    ::GetWindowTextA(h, text, sizeof text);
    return std::string("\"") + text + "\"";
  }
  // The screen point at the centre of a shown window, else (-1, -1).
  static QPoint Centre(HWND h) {
    if (h == nullptr || !::IsWindowVisible(h)) return QPoint(-1, -1);
    RECT r{};
    ::GetWindowRect(h, &r);
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }

  std::mutex m_;
  HWND main_ = nullptr;
  bool popup_ = false, wasPopup_ = false, fileDialog_ = false, nameFocused_ = false;
  std::string nameText_, focus_, focusWindow_, windows_;
  std::vector<std::string> history_, popupsSeen_;
  int popups_ = 0, menus_ = 0;
  std::string folder_, title_;
  std::set<std::string> seen_;
  std::map<std::string, QPoint> names_;
  QPoint accept_{-1, -1}, help_{-1, -1}, replace_{-1, -1}, fromDisk_{-1, -1}, browse_{-1, -1};
};

// The user's hands while the program's loop runs inside a menu or a dialog: steps on a thread of
// their own, each waiting for what it needs before it types or clicks.
class Hands {
 public:
  ~Hands() { Join(); }
  // The steps, then Escape for whatever they left open (menus, dialogs), so that a failed journey
  // ends instead of waiting in a modal loop.
  void Start(std::function<void()> steps, std::function<bool()> leftOpen) {
    Join();
    done_ = false;
    thread_ = std::thread([this, steps = std::move(steps), leftOpen = std::move(leftOpen)] {
      steps();
      for (int i = 0; i < 4 && !Until([&] { return !leftOpen(); }, 5); ++i) Keys({"Escape"});
      done_ = true;
    });
  }
  bool Done() const { return done_; }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  // Waits for done; the first wait that runs out is kept, with where it was and what was in front.
  // Whether it comes within the time, looked at every 20 ms; nothing reported.
  static bool Soon(const std::function<bool()>& done, int seconds) {
    return desktoptest::WaitFor(done, [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }, seconds);
  }
  static bool Until(const std::function<bool()>& done, int seconds = static_cast<int>(zrtest::kHangGuard.count()),
                    int line = __builtin_LINE()) {
    if (Soon(done, seconds)) return true;
    std::lock_guard<std::mutex> lock(stuckLock_);
    if (stuck_.empty())
      stuck_ = "the hands waited in vain at line " + std::to_string(line) + ": " + (describe_ ? describe_() : "") +
               "; " + XFocus();
    return false;
  }
  static void Watch(std::function<std::string()> describe) {
    std::lock_guard<std::mutex> lock(stuckLock_);
    describe_ = std::move(describe);
    stuck_.clear();
  }
  static std::string Stuck() {
    std::lock_guard<std::mutex> lock(stuckLock_);
    return stuck_;
  }
  // Where the X server sends the keys and what the window manager has active.
  static std::string XFocus() {
    std::string focus, active;
    zrtest::RunProgram({"sh", "-c", "xdotool getwindowfocus getwindowname 2>&1; xdotool getwindowfocus 2>&1"}, &focus);
    zrtest::RunProgram({"xprop", "-root", "_NET_ACTIVE_WINDOW"}, &active);
    for (std::string* t : {&focus, &active})
      for (char& c : *t)
        if (c == '\n') c = ' ';
    return "X focus on " + focus + "; " + active;
  }
  static void Keys(std::vector<std::string> keys) {
    keys.insert(keys.begin(), {"key", "--delay", "60"});
    Xdotool(keys);
  }
  static void Type(const std::string& text) { Xdotool({"type", "--delay", "15", text}); }
  static void ClickAt(QPoint p) { Xdotool({"mousemove", "--sync", Str(p.x()), Str(p.y()), "click", "1"}); }

 private:
  std::thread thread_;
  std::atomic<bool> done_{true};
  static inline std::mutex stuckLock_;
  static inline std::string stuck_;
  static inline std::function<std::string()> describe_;
};

class JourneysTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(zr::ui::Initialize());
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    runtime_.Start();
    ASSERT_FALSE(HasFatalFailure());
    clips_ = new zrtest::TempDir;
    wm_.Start(desktoptest::SleepAndPumpTranslating);
  }

  static void TearDownTestSuite() {
    wm_.Stop();
    runtime_.Stop();
    delete clips_;
    clips_ = nullptr;
    zr::ui::Shutdown();
  }

  void SetUp() override {
    if (!wm_.Running()) GTEST_SKIP() << "needs a real X server, openbox and xdotool: runs under xvfb-run";
    home_ = std::make_unique<zrtest::HomeScope>();
    fs::create_directories(home_->home() + "/Documents");
    CZRRegistryManager::SetAppRegistryNames("Qeva Solutions, Inc.", "Qevaline Mobile (3.0)");
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Qeva Solutions, Inc.");
    previousBox_ = win32::SetMessageBoxHandler([this](HWND, const char* text, const char*, UINT) {
      boxes_.push_back(text);
      return IDOK;
    });
    previousStarter_ = win32::SetProgramStarter([this](const std::vector<std::string>& argv) {
      std::lock_guard<std::mutex> lock(startedLock_);
      started_.push_back(argv);
      return true;
    });
    timer_ = std::make_unique<QTimer>();
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { front_.Look(); });
    timer_->start(30);
    Hands::Watch([this] { return front_.Describe(); });
  }

  void TearDown() override {
    if (!wm_.Running()) return;
    hands_.Join();
    if (HasFailure() && !Hands::Stuck().empty()) ADD_FAILURE() << Hands::Stuck();
    Hands::Watch(nullptr);
    if (app_) Exit();
    timer_.reset();
    win32::SetProgramStarter(previousStarter_);
    win32::SetMessageBoxHandler(previousBox_);
    ResetCommandUI();
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Qeva Solutions, Inc.");
    zrtest::PumpMessages();
    home_.reset();
  }

  // The program's start: its application object's InitInstance, its file beside the shipped
  // profile database and manual; the main window shown, exposed and active.
  void Start() {
    app_ = std::make_unique<CQVConvApp>();
    const std::string bin = fs::path(QV_PROFILES_DB).parent_path().string();
    app_->SetProgramFileName((bin + "/Qevaline Mobile").c_str());
    ASSERT_TRUE(app_->InitInstance());
    frame_ = dynamic_cast<CQVConvMainFrame*>(app_->m_pMainWnd);
    ASSERT_NE(nullptr, frame_);
    view_ = dynamic_cast<CQVConvMainView*>(frame_->GetMainView());
    ASSERT_NE(nullptr, view_);
    front_.SetMain(frame_->m_hWnd);
    // The stop question's answer: Yes (the box itself is the framework's dialog tests').
    GetCommandUI().askWithCheckBox = [this](LPCSTR text, BOOL* dontShow, CWnd*) {
      boxes_.push_back(text);
      *dontShow = FALSE;
      return 100;
    };
    ASSERT_TRUE(desktoptest::Exposed(frame_->m_hWnd));
    desktoptest::Activate(frame_->m_hWnd);
    ASSERT_TRUE(Wait([&] { return ::GetActiveWindow() == frame_->m_hWnd; }));
  }

  // The program's end, unless the user ended it: the main window goes, then ExitInstance.
  void Exit() {
    if (app_->m_pMainWnd != nullptr && ::IsWindow(app_->m_pMainWnd->m_hWnd)) app_->m_pMainWnd->DestroyWindow();
    app_->m_pMainWnd = nullptr;
    app_->ExitInstance();
    zrtest::PumpMessages();
    app_.reset();
    frame_ = nullptr;
    view_ = nullptr;
  }

  // The program's loop: messages through PreTranslateMessage, then its idle work (the buttons'
  // enabling).
  void Step() {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    desktoptest::PumpTranslating();
    if (app_) {
      app_->OnIdle(0);
      app_->OnIdle(1);
    }
  }
  bool Wait(const std::function<bool()>& done, int seconds = static_cast<int>(zrtest::kHangGuard.count())) {
    return desktoptest::WaitFor(done, [this] { Step(); }, seconds);
  }

  // Types into the file dialog's name box, then waits until the box shows all of it. Qt's dialog
  // puts the name of a file it selects in its list in place of the path typed to it when the box
  // is without the focus for a moment (seen on a busy machine): the hands then clear the box and
  // type again, as a user would.
  bool TypeName(const std::string& text, int line = __builtin_LINE()) {
    auto shown = [&] { return front_.NameText() == text; };
    for (int again = 0; again < 2; ++again) {
      Hands::Type(text);
      if (Hands::Soon(shown, 10))
        return true;
      Hands::Keys({"ctrl+a", "BackSpace"});
    }
    Hands::Type(text);
    return Hands::Until(shown, static_cast<int>(zrtest::kHangGuard.count()), line);
  }
  // Types a folder's path into the file dialog and Enter, then waits until the dialog is in that
  // folder. The dialog was seen, on a busy machine, to empty the box and stay where it was: the
  // hands then type the path again, as a user would.
  bool GoToFolder(const std::string& folder, int line = __builtin_LINE()) {
    auto there = [&] { return front_.Folder() == folder; };
    for (int tries = 1;; ++tries) {
      if (!TypeName(folder, line)) return false;
      Hands::Keys({"Return"});
      if (tries == 3 || !front_.FileDialog())
        return Hands::Until(there, static_cast<int>(zrtest::kHangGuard.count()), line);
      if (Hands::Soon(there, 10))
        return true;
      Hands::Keys({"ctrl+a", "BackSpace"});
    }
  }
  // Waits, with the loop running, for the hands to be done.
  void Finish() {
    Wait([&] { return hands_.Done(); });
    hands_.Join();
  }
  // The user's hands on their own thread (see Hands).
  void Drive(std::function<void()> steps) {
    hands_.Start(std::move(steps), [this] { return front_.Popup() || front_.FileDialog() || !front_.Title().empty(); });
  }

  SmartPtr<CQVCONVJobsCollection> Jobs() { return GetAppCtrl()->GetJobsCollection(); }
  CQVConvSettingsView* SettingsPane() { return dynamic_cast<CQVConvSettingsView*>(view_->GetSettingsPane()); }
  CQVConvConvertingInfoView* InfoPane() { return dynamic_cast<CQVConvConvertingInfoView*>(view_->GetInfoPane()); }

  // A real click at the centre of a window's client point.
  static bool ClickAt(CWnd& wnd, CPoint at, const char* button = "1") {
    wnd.ClientToScreen(&at);
    return Xdotool({"mousemove", "--sync", Str(at.x), Str(at.y), "click", button});
  }
  // A real click on a toolbar button, where the bar shows it.
  static bool ClickButton(CMFCToolBar& bar, int index) {
    if (!bar.IsWindowVisible() || index < 0) return false;
    CRect item;
    bar.GetItemRect(index, &item);
    return item.Width() > 0 && ClickAt(bar, item.CenterPoint());
  }
  bool ClickRow(int row) {
    CZRDrawingItemsListCtrl* list = view_->GetThumbnailsList();
    const CRect r = list->GetItemRect(row);
    return ClickAt(*list, CPoint(r.left + 20, r.top + 10));
  }

  // Clips made by ffmpeg once per suite: by default 10 frames a second of 160 x 120, and a tone.
  static std::string Clip(const std::string& name, int seconds = 1, const std::string& size = "160x120", int rate = 10) {
    const std::string path = clips_->file(name);
    if (!fs::exists(path)) {
      const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=" + size + ":rate=" + Str(rate) +
                              ":duration=" + Str(seconds) + " -f lavfi -i sine=frequency=440:duration=" + Str(seconds) +
                              " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest '" + path +
                              "' 2>&1 && echo ok";
      EXPECT_NE(std::string::npos, fftest::Run(cmd).find("ok")) << name;
    }
    return path;
  }
  // A folder of its own holding the named clips.
  static std::string Folder(const std::string& name, const std::vector<std::pair<std::string, int>>& clips) {
    const std::string folder = clips_->file(name);
    fs::create_directories(folder);
    for (const auto& [clip, seconds] : clips) {
      const std::string path = folder + "/" + clip;
      if (!fs::exists(path)) fs::copy_file(Clip(clip, seconds), path);
    }
    return folder;
  }

  // The output of a task, checked with ffprobe: H.264 video, AAC sound, the source's length.
  static void ExpectConverted(const SmartPtr<CQVCONVJob>& job, double seconds) {
    ASSERT_TRUE(job->IsSucceeded()) << job->GetErrorText();
    const std::string target(GetStandardJob(job)->GetTargetInfo()->GetTargetPath());
    std::map<std::string, std::string> p = enginetest::Probe(target);
    EXPECT_EQ("h264", p["video.codec_name"]) << target;
    EXPECT_EQ("aac", p["audio.codec_name"]) << target;
    EXPECT_NEAR(seconds, atof(p["format.duration"].c_str()), 0.3) << target;
  }

  std::vector<std::vector<std::string>> Started() {
    std::lock_guard<std::mutex> lock(startedLock_);
    return started_;
  }

  static inline apptest::AppRuntime runtime_;
  static inline zrtest::TempDir* clips_ = nullptr;
  static inline desktoptest::WindowManager wm_;

  std::unique_ptr<zrtest::HomeScope> home_;
  std::unique_ptr<CQVConvApp> app_;
  CQVConvMainFrame* frame_ = nullptr;
  CQVConvMainView* view_ = nullptr;
  std::unique_ptr<QTimer> timer_;
  Front front_;
  Hands hands_;
  std::vector<std::string> boxes_;
  std::mutex startedLock_;
  std::vector<std::vector<std::string>> started_;
  win32::MessageBoxHandler previousBox_;
  win32::ProgramStarter previousStarter_;
};

// A new user adds two files with Add File(s) (typing their folder, then their names, then the
// dialog's Open button), renames one by F2 and Enter, picks a profile from "Other Profiles",
// converts with the big Convert button and leaves by File > Exit.
TEST_F(JourneysTest, X11AddFilesRenameChooseAProfileConvertByTheButtonAndExit) {
  const std::string folder = Folder("pair", {{"first.mp4", 1}, {"second.mp4", 1}});
  Start();
  ASSERT_FALSE(HasFatalFailure());
  SmartPtr<CQVCONVJobsCollection> jobs = Jobs();
  ASSERT_EQ(0, jobs->GetCount()) << "a first start has no tasks";

  // Add File(s): the folder typed and Enter, then the two names and a click on Open.
  Drive([&] {
    if (!Hands::Until([&] { return front_.NameFocused(); })) return;
    if (!GoToFolder(folder)) return;
    if (!TypeName("\"first.mp4\" \"second.mp4\"")) return;
    Hands::Until([&] { return front_.Accept().x() >= 0; });
    Hands::ClickAt(front_.Accept());
  });
  ASSERT_TRUE(ClickButton(view_->GetLauncher(0), 0));
  ASSERT_TRUE(Wait([&] { return jobs->GetCount() == 2; })) << "Add File(s) added " << jobs->GetCount();
  Finish();
  EXPECT_FALSE(front_.FileDialog());

  // F2 on the first task, a new name and Enter.
  ASSERT_TRUE(ClickRow(0));
  ASSERT_TRUE(Wait([&] { return jobs->GetSelectedCount() == 1 && jobs->GetFirstSelected() == 0; }));
  ASSERT_TRUE(Xdotool({"key", "F2"}));
  CZRDrawingItemsListCtrl* list = view_->GetThumbnailsList();
  ASSERT_TRUE(Wait([&] { return ::GetParent(::GetFocus()) == list->m_hWnd; })) << "no title editor";
  const HWND editor = ::GetFocus();
  ASSERT_TRUE(Xdotool({"key", "ctrl+a", "BackSpace"}));
  ASSERT_TRUE(Xdotool({"type", "--delay", "15", "holiday"}));
  ASSERT_TRUE(Xdotool({"key", "Return"}));
  EXPECT_TRUE(Wait([&] { return !::IsWindow(editor) || !::IsWindowVisible(editor); })) << "Enter did not end the rename";
  EXPECT_TRUE(Wait([&] {
    return std::string(GetStandardJob(jobs->GetJob(0))->GetTargetInfo()->GetFileName()).rfind("holiday", 0) == 0;
  })) << GetStandardJob(jobs->GetJob(0))->GetTargetInfo()->GetFileName();

  // "Other Profiles": into the first family, its first profile.
  CQVCONVProfileView* profiles = SettingsPane()->GetProfileView();
  ASSERT_NE(nullptr, profiles);
  const std::string expected(profiles->GetProfileNameOfCommand(13003));
  ASSERT_FALSE(expected.empty());
  ASSERT_NE(expected, std::string(GetAppCtrl()->GetCurrentProfileName())) << "the first start's profile is another";
  Drive([&] {
    if (!Hands::Until([&] { return front_.Popup(); })) return;
    Hands::Keys({"Down", "Right"});
    Hands::Keys({"Return"});
  });
  CZRMenuButton& menuButton = profiles->GetMenuButton();
  CRect r;
  menuButton.GetClientRect(&r);
  ASSERT_TRUE(ClickAt(menuButton, r.CenterPoint()));
  ASSERT_TRUE(Wait([&] { return std::string(GetAppCtrl()->GetCurrentProfileName()) == expected; }))
      << GetAppCtrl()->GetCurrentProfileName();
  Finish();
  ASSERT_TRUE(Wait([&] { return !front_.Popup(); }));
  const int menus = front_.Popups();

  // The big Convert button: the click converts and opens no menu.
  CMFCToolBar& convert = SettingsPane()->GetConvertBar();
  ASSERT_TRUE(ClickButton(convert, convert.CommandToIndex(ID_QVCONV_CONVERT)));
  ASSERT_TRUE(Wait([&] { return jobs->HasActiveJob() != 0 || jobs->GetJob(1)->IsSucceeded(); }))
      << "the Convert button did not start the queue";
  EXPECT_EQ(menus, front_.Popups()) << "the click after a profile choice opened the profile menu again";
  ASSERT_TRUE(Wait([&] { return jobs->IsIdle() != 0; })) << "watchdog";
  for (int i = 0; i < 2; ++i) ExpectConverted(jobs->GetJob(i), 1.0);
  EXPECT_EQ(0u, std::string(GetStandardJob(jobs->GetJob(0))->GetTargetInfo()->GetTargetPath())
                    .find(home_->home() + "/Documents/Qevaline Mobile/holiday"));

  // File > Exit: the File menu from a click on the menu bar, Exit by its key.
  Drive([&] {
    if (!Hands::Until([&] { return front_.Popup(); })) return;
    Hands::Keys({"x"});
  });
  CMFCMenuBar& bar = frame_->GetMenuBar();
  CRect file;
  bar.GetItemRect(0, &file);
  ASSERT_TRUE(ClickAt(bar, file.CenterPoint()));
  const HWND main = frame_->m_hWnd;
  EXPECT_TRUE(Wait([&] { return !::IsWindow(main); })) << "File > Exit did not close the program";
  Finish();
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

// The target is already there: the Overwrite dialog asks (the first start's mode) and the user
// clicks Replace; the conversion runs over the old file. Also run with QT_SCALE_FACTOR=2
// (qv_app_journeys_x11_scaled): the screen's DPI follows the scale and the frame holds the panel,
// the player and the panes whole.
TEST_F(JourneysTest, X11ReplaceAnExistingTargetFromTheOverwriteDialog) {
  const std::string clip = Clip("again.mp4");
  Start();
  ASSERT_FALSE(HasFatalFailure());
  SmartPtr<CQVCONVJobsCollection> jobs = Jobs();

  const char* scale = getenv("QT_SCALE_FACTOR");
  const int dpi = scale != nullptr && atof(scale) > 0 ? static_cast<int>(96 * atof(scale) + 0.5) : 96;
  EXPECT_EQ(static_cast<UINT>(dpi), GetDpiForSystem());
  CRect client;
  frame_->GetClientRect(&client);
  frame_->ClientToScreen(&client);
  CMFCToolBar& convert = SettingsPane()->GetConvertBar();
  CWnd* parts[] = {&view_->GetLauncher(0), &view_->GetVideoWnd(), &view_->GetPlayerBar(), &view_->GetSeekBar(),
                   SettingsPane(), &convert};
  for (CWnd* part : parts) {
    CRect r;
    part->GetWindowRect(&r);
    EXPECT_EQ(client, r | client) << "a part of the window outside its frame: " << r.left << "," << r.top << " "
                                  << r.right << "," << r.bottom;
  }
  // The view's lowest child ends a few (96-dpi) pixels above the view's bottom, the status bar
  // and its text grow with the screen and so do the menus' pictures.
  CRect inside;
  view_->GetClientRect(&inside);
  LONG lowest = 0;
  for (HWND child = ::GetWindow(view_->m_hWnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    CRect r;
    if (!::IsWindowVisible(child) || !::GetWindowRect(child, &r)) continue;
    view_->ScreenToClient(&r);
    lowest = std::max(lowest, r.bottom);
  }
  EXPECT_LE(inside.bottom - lowest, MulDiv(10, dpi, 96)) << "an empty band at the view's bottom";
  CRect status;
  frame_->GetStatusBar().GetWindowRect(&status);
  EXPECT_GE(status.Height(), MulDiv(18, dpi, 96));
  CClientDC statusDC(&frame_->GetStatusBar());
  CFont* oldFont = statusDC.SelectObject(frame_->GetStatusBar().GetFont());
  TEXTMETRIC tm{};
  statusDC.GetTextMetrics(&tm);
  statusDC.SelectObject(oldFont);
  EXPECT_GE(tm.tmHeight, MulDiv(12, dpi, 96)) << "the status bar's text";
  EXPECT_EQ(CSize(MulDiv(16, dpi, 96), MulDiv(16, dpi, 96)), CMFCToolBar::GetMenuImageSize());

  // Add File(s): the clip's path typed and Enter.
  Drive([&] {
    if (!Hands::Until([&] { return front_.NameFocused(); })) return;
    if (!TypeName(clip)) return;
    Hands::Keys({"Return"});
  });
  ASSERT_TRUE(ClickButton(view_->GetLauncher(0), 0));
  ASSERT_TRUE(Wait([&] { return jobs->GetCount() == 1; })) << "Add File(s) added " << jobs->GetCount();
  Finish();

  // An older, longer file where the output goes: the output folder, the first start's profile
  // writes MP4.
  const std::string target = std::string(GetAppSettings()->GetOutputFolder()) + "/again.mp4";
  fs::create_directories(fs::path(target).parent_path());
  fs::copy_file(Clip("older.mp4", 3), target, fs::copy_options::overwrite_existing);

  // Convert; the question comes, Replace is clicked.
  Drive([&] {
    if (!Hands::Until([&] { return front_.Title() == "Overwrite" && front_.Replace().x() >= 0; })) return;
    Hands::ClickAt(front_.Replace());
    // The conversion may hold the loop a while before the dialog is seen gone.
    Hands::Until([&] { return front_.Title() != "Overwrite"; });
  });
  ASSERT_TRUE(ClickButton(convert, convert.CommandToIndex(ID_QVCONV_CONVERT)));
  ASSERT_TRUE(Wait([&] { return front_.Seen("Overwrite"); }))
      << "no question for " << target << ": " << front_.SeenList();
  Finish();
  ASSERT_TRUE(Wait([&] { return jobs->IsIdle() != 0; })) << "watchdog";
  EXPECT_EQ(target, std::string(GetStandardJob(jobs->GetJob(0))->GetTargetInfo()->GetTargetPath()));
  ExpectConverted(jobs->GetJob(0), 1.0);
  int files = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(target).parent_path())) files += entry.is_regular_file();
  EXPECT_EQ(1, files) << "replaced, not written beside";
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

// Add a Folder by typing its path; the task list's context menu by a right click, Shift+F10 and
// the menu key; Ctrl+Shift+S with the focus in the list converts; the conversion pane's Pause,
// Resume and Stop buttons do what they say; Ctrl+Shift+T in the list stops a running conversion;
// the key converts again.
TEST_F(JourneysTest, X11AddAFolderConvertByTheKeysPauseResumeAndStopByThePanesButtons) {
  // The long clip converts for a while, so that the queue is still on it when the user clicks.
  Clip("long.mp4", 20, "640x360", 25);
  const std::string folder = Folder("folder", {{"long.mp4", 20}, {"short.mp4", 1}});
  Start();
  ASSERT_FALSE(HasFatalFailure());
  SmartPtr<CQVCONVJobsCollection> jobs = Jobs();

  Drive([&] {
    if (!Hands::Until([&] { return front_.NameFocused(); })) return;
    if (!TypeName(folder)) return;
    Hands::Keys({"Return"});
  });
  ASSERT_TRUE(ClickButton(view_->GetLauncher(1), 0));
  ASSERT_TRUE(Wait([&] { return jobs->GetCount() == 2; })) << "Add a Folder added " << jobs->GetCount();
  Finish();
  const int longOne = std::string(GetStandardJob(jobs->GetJob(0))->GetSourceFilePath()).find("long") != std::string::npos ? 0 : 1;

  // The context menu: each way opens it, Escape closes it.
  CZRDrawingItemsListCtrl* list = view_->GetThumbnailsList();
  CRect client;
  list->GetClientRect(&client);
  const CPoint empty(client.CenterPoint().x, client.bottom - 10);
  ASSERT_TRUE(ClickAt(*list, empty));
  ASSERT_TRUE(Wait([&] { return ::GetFocus() == list->m_hWnd; }));
  for (const std::string how : {"right click", "shift+F10", "Menu"}) {
    SCOPED_TRACE(how);
    const int before = front_.Popups();
    Drive([&] {
      if (Hands::Until([&] { return front_.Popup(); })) Hands::Keys({"Escape"});
    });
    if (how == "right click")
      ASSERT_TRUE(ClickAt(*list, empty, "3"));
    else
      ASSERT_TRUE(Xdotool({"key", how}));
    EXPECT_TRUE(Wait([&] { return front_.Popups() > before; })) << "no context menu";
    Finish();
    ASSERT_TRUE(Wait([&] { return !front_.Popup(); }));
  }

  // Ctrl+Shift+S with the focus in the list.
  ASSERT_TRUE(Wait([&] { return ::GetFocus() == list->m_hWnd; }));
  ASSERT_TRUE(Xdotool({"key", "ctrl+shift+s"}));
  ASSERT_TRUE(Wait([&] { return jobs->HasActiveJob() != 0; })) << "Ctrl+Shift+S did not start the queue";
  CQVConvConvertingInfoView* info = InfoPane();
  ASSERT_NE(nullptr, info);
  ASSERT_TRUE(Wait([&] { return info->IsWindowVisible() && info->GetPauseBar().IsWindowVisible(); }));

  // Pause, Resume, Stop, once the long clip's conversion runs (the queue's first tick may still be
  // building it), so that each click finds it in the state it changes.
  const auto longIs = [&](int state) {
    SmartPtr<CQVCONVJob> job = jobs->GetJob(longOne);
    return job->GetState() == CZRJobStatus::StateWorking && job->GetWorkingState() == state;
  };
  ASSERT_TRUE(Wait([&] { return longIs(CZRJobStatus::WorkingRunning); })) << "the long clip did not start";
  ASSERT_TRUE(ClickButton(info->GetPauseBar(), 0));
  ASSERT_TRUE(Wait([&] { return longIs(CZRJobStatus::WorkingPaused); })) << "the Pause button did not pause";
  ASSERT_TRUE(Wait([&] { return info->GetResumeBar().IsWindowVisible(); }));
  ASSERT_TRUE(ClickButton(info->GetResumeBar(), 0));
  ASSERT_TRUE(Wait([&] { return longIs(CZRJobStatus::WorkingRunning); })) << "the Resume button did not resume";
  ASSERT_TRUE(Wait([&] { return info->GetStopBar().IsWindowVisible(); }));
  ASSERT_TRUE(ClickButton(info->GetStopBar(), 0));
  ASSERT_TRUE(Wait([&] { return jobs->IsIdle() != 0; })) << "the Stop button did not stop";
  EXPECT_EQ(1u, boxes_.size()) << "Stop asks first";
  // Had it ended, converting again would ask to overwrite it, with nobody to answer.
  ASSERT_FALSE(jobs->GetJob(longOne)->IsSucceeded()) << "stopped before its end";

  // Ctrl+Shift+T with the focus in the list while the conversion runs asks in the program's own
  // box, which takes the keys' releases from the main window: No (Escape) goes on converting, and
  // the same keys once more, answered Yes (Enter), stop it.
  GetCommandUI().askWithCheckBox = [this](LPCSTR text, BOOL* dontShow, CWnd* parent) {
    boxes_.push_back(text);
    return ShowMessageBoxEx(text, dontShow, TRUE, parent);
  };
  ASSERT_TRUE(ClickAt(*list, empty));
  ASSERT_TRUE(Wait([&] { return ::GetFocus() == list->m_hWnd; }));
  ASSERT_TRUE(Xdotool({"key", "ctrl+shift+s"}));
  ASSERT_TRUE(Wait([&] { return longIs(CZRJobStatus::WorkingRunning); })) << "Ctrl+Shift+S did not start the queue";
  for (const std::string answer : {"Escape", "Return"}) {
    SCOPED_TRACE(answer);
    ASSERT_TRUE(Wait([&] { return ::GetFocus() == list->m_hWnd; })) << "the list lost the keyboard";
    const size_t asked = boxes_.size();
    Drive([&] {
      if (!Hands::Until([&] { return !front_.Title().empty(); })) return;
      Hands::Keys({answer});
    });
    ASSERT_TRUE(Xdotool({"key", "ctrl+shift+t"}));
    ASSERT_TRUE(Wait([&] { return boxes_.size() > asked; })) << "Ctrl+Shift+T did not ask";
    Finish();
    ASSERT_TRUE(Wait([&] { return front_.Title().empty(); }));
    if (answer == "Escape") EXPECT_TRUE(jobs->HasActiveJob()) << "No stopped the conversion";
  }
  ASSERT_TRUE(Wait([&] { return jobs->IsIdle() != 0; })) << "Ctrl+Shift+T did not stop";
  EXPECT_EQ(3u, boxes_.size());
  ASSERT_FALSE(jobs->GetJob(longOne)->IsSucceeded()) << "stopped before its end";

  // The key converts everything again.
  ASSERT_TRUE(ClickAt(*list, empty));
  ASSERT_TRUE(Wait([&] { return ::GetFocus() == list->m_hWnd; }));
  ASSERT_TRUE(Xdotool({"key", "ctrl+shift+s"}));
  ASSERT_TRUE(Wait([&] { return jobs->HasActiveJob() != 0; }));
  ASSERT_TRUE(Wait([&] { return jobs->IsIdle() != 0; })) << "watchdog";
  ExpectConverted(jobs->GetJob(longOne), 20.0);
  ExpectConverted(jobs->GetJob(1 - longOne), 1.0);
}

// The Add a DVD launcher; a file added by the context menu's Add File(s); its File Information by
// Shift+F10 and the menu's keys; the manual from F1, from Shift+F1 and a click on the task list and
// from the Preferences' Help button, each at its section, opened by the desktop's opener.
TEST_F(JourneysTest, X11AddByTheMenuFileInformationAndTheManual) {
  const std::string clip = Clip("menu.mp4");
  Start();
  ASSERT_FALSE(HasFatalFailure());
  SmartPtr<CQVCONVJobsCollection> jobs = Jobs();
  const std::string manual = fs::path(QV_PROFILES_DB).parent_path().string() + "/Help/QevalineMobile.html";
  const std::string text = zrtest::ReadFileBytes(manual);
  EXPECT_NE(std::string::npos, text.find("Keyboard shortcuts")) << manual;

  // F1: the help of the window with the keyboard, the manual at its section (or its contents).
  const std::string url = FileUrl(manual);
  ASSERT_TRUE(Xdotool({"key", "F1"}));
  ASSERT_TRUE(Wait([&] { return Started().size() == 1; })) << (boxes_.empty() ? "" : boxes_.front());
  EXPECT_TRUE(Started()[0] == (std::vector<std::string>{"xdg-open", manual}) ||
              Started()[0] == (std::vector<std::string>{"xdg-open", url + "#window"}))
      << Started()[0].back();

  // Add a DVD: its launcher opens the drive choice (no disc here: closed again).
  Drive([&] {
    if (Hands::Until([&] { return front_.Title() == "Select DVD Disc(s)"; })) Hands::Keys({"Escape"});
  });
  ASSERT_TRUE(ClickButton(view_->GetLauncher(2), 0));
  EXPECT_TRUE(Wait([&] { return front_.Seen("Select DVD Disc(s)"); })) << "Add a DVD opened nothing";
  Finish();
  ASSERT_TRUE(Wait([&] { return frame_->IsWindowEnabled(); }));

  // Add File(s) from the context menu of the empty list.
  CZRDrawingItemsListCtrl* list = view_->GetThumbnailsList();
  CRect client;
  list->GetClientRect(&client);
  Drive([&] {
    if (!Hands::Until([&] { return front_.Popup(); })) return;
    Hands::Keys({"f"});
    if (!Hands::Until([&] { return front_.NameFocused(); })) return;
    if (!TypeName(clip)) return;
    Hands::Keys({"Return"});
  });
  ASSERT_TRUE(ClickAt(*list, client.CenterPoint(), "3"));
  ASSERT_TRUE(Wait([&] { return jobs->GetCount() == 1; })) << "the menu's Add File(s) added " << jobs->GetCount();
  Finish();

  // Shift+F1 with the focus in the list, then a click on the list: the main window's section.
  ASSERT_TRUE(ClickRow(0));
  ASSERT_TRUE(Wait([&] { return ::GetFocus() == list->m_hWnd && jobs->GetSelectedCount() == 1; }));
  CPoint inList = client.CenterPoint();
  list->ClientToScreen(&inList);
  Drive([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Hands::ClickAt(QPoint(inList.x, inList.y));
  });
  ASSERT_TRUE(Xdotool({"key", "shift+F1"}));
  ASSERT_TRUE(Wait([&] { return Started().size() == 2; })) << "Shift+F1 and a click opened nothing";
  Finish();
  EXPECT_EQ((std::vector<std::string>{"xdg-open", url + "#window"}), Started()[1]);

  // File Information > Source from the keys.
  Drive([&] {
    if (!Hands::Until([&] { return front_.Popup(); })) return;
    Hands::Keys({"n"});
    if (!Hands::Until([&] { return front_.Menus() == 2; })) return;
    Hands::Keys({"s"});
    if (Hands::Until([&] { return front_.Title() == "File Information"; })) Hands::Keys({"Escape"});
  });
  ASSERT_TRUE(Xdotool({"key", "shift+F10"}));
  EXPECT_TRUE(Wait([&] { return front_.Seen("File Information"); }))
      << "no File Information: " << front_.SeenList() << (boxes_.empty() ? "" : boxes_.back());
  Finish();
  ASSERT_TRUE(Wait([&] { return frame_->IsWindowEnabled(); })) << "the sheet did not close";

  // File > Preferences..., its Help button.
  Drive([&] {
    if (!Hands::Until([&] { return front_.Popup(); })) return;
    Hands::Keys({"p"});
    if (!Hands::Until([&] { return front_.Title() == "Preferences" && front_.Help().x() >= 0; })) return;
    Hands::ClickAt(front_.Help());
    if (Hands::Until([&] { return Started().size() == 3; })) Hands::Keys({"Escape"});
  });
  CMFCMenuBar& bar = frame_->GetMenuBar();
  CRect file;
  bar.GetItemRect(0, &file);
  ASSERT_TRUE(ClickAt(bar, file.CenterPoint()));
  EXPECT_TRUE(Wait([&] { return Started().size() == 3 && frame_->IsWindowEnabled(); }))
      << "the Preferences' Help button opened nothing: " << Started().size() << " " << front_.SeenList()
      << (boxes_.empty() ? "" : boxes_.back());
  Finish();
  ASSERT_EQ(3u, Started().size());
  EXPECT_EQ((std::vector<std::string>{"xdg-open", url + "#preferences"}), Started()[2]);
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

// A disc image is added as the DVD it holds: by Add File(s), its path typed into the file dialog
// and Enter; and by Add a DVD, "From Hard disk:" clicked (the empty box opens the browser, where a
// folder is chosen), then the box's Browse button, the image's path typed and Enter, and OK by
// Enter. The task list shows two DVD tasks named by the image's label.
TEST_F(JourneysTest, X11AddADiscImageByAddFilesAndByAddADvdsBrowse) {
  const std::string videoTs = dvdtest::MakeOneAudioDvdFolder(clips_->path(), "journey", "-c:a ac3 -b:a 128k");
  ASSERT_FALSE(videoTs.empty()) << "ffmpeg or dvdauthor failed";
  const std::string iso = clips_->file("journey.iso");
  ASSERT_TRUE(dvdtest::MakeDvdImage(videoTs, iso, "JOURNEY")) << "genisoimage failed";
  Start();
  ASSERT_FALSE(HasFatalFailure());
  SmartPtr<CQVCONVJobsCollection> jobs = Jobs();

  Drive([&] {
    if (!Hands::Until([&] { return front_.NameFocused(); })) return;
    if (!TypeName(iso)) return;
    Hands::Keys({"Return"});
  });
  ASSERT_TRUE(ClickButton(view_->GetLauncher(0), 0));
  ASSERT_TRUE(Wait([&] { return jobs->GetCount() == 1; })) << "Add File(s) added " << jobs->GetCount();
  Finish();

  std::string folderChosen;
  Drive([&] {
    if (!Hands::Until([&] { return front_.FromDisk().x() >= 0; })) return;
    Hands::ClickAt(front_.FromDisk());
    if (!Hands::Until([&] { return front_.NameFocused(); })) return;
    if (!TypeName(videoTs)) return;
    Hands::Keys({"Return"});
    if (!Hands::Until([&] { return !front_.FileDialog() && front_.Browse().x() >= 0; })) return;
    Hands::ClickAt(front_.Browse());
    if (!Hands::Until([&] { return front_.NameFocused(); })) return;
    folderChosen = front_.Folder();
    Hands::Keys({"ctrl+a"});
    if (!TypeName(iso)) return;
    Hands::Keys({"Return"});
    if (!Hands::Until([&] { return !front_.FileDialog() && front_.Title() == "Select DVD Disc(s)"; })) return;
    Hands::Keys({"Return"});
  });
  ASSERT_TRUE(ClickButton(view_->GetLauncher(2), 0));
  ASSERT_TRUE(Wait([&] { return jobs->GetCount() == 2; }))
      << "Add a DVD added " << jobs->GetCount() << " " << front_.SeenList() << (boxes_.empty() ? "" : boxes_.back());
  Finish();
  EXPECT_EQ(videoTs, folderChosen) << "Browse did not start at the chosen folder";
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(IsDVDConversionJob(jobs->GetJob(i)));
    EXPECT_EQ(iso, std::string(jobs->GetJob(i)->GetSourceInfo()->m_strPath));
    EXPECT_EQ("JOURNEY", std::string(GetDVDConversionJob(jobs->GetJob(i))->GetDisplayName()));
    EXPECT_EQ(1, GetDVDConversionJob(jobs->GetJob(i))->GetSourceDVD()->GetTitleCount());
  }
  EXPECT_EQ(2, view_->GetThumbnailsList()->GetItemCount());
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

// Play > Source on a task of a large source: the graph is built off the window's thread, so the
// time display says "Opening..." while the build is held (by the library's gate for tests), then
// the first picture shows on the screen.
TEST_F(JourneysTest, X11PlaySourceOfALargeFileSaysOpeningThenShowsThePicture) {
  const std::string clip = clips_->file("large.mp4");
  ASSERT_NE(std::string::npos,
            fftest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=2 -c:v libx264 "
                        "-preset ultrafast -pix_fmt yuv420p '" + clip + "' 2>&1 && echo ok")
                .find("ok"));
  auto hold = reinterpret_cast<void (*)(HANDLE)>(GetProcAddress(LoadLibraryA(ZRMM17_PATH), "zrmmHoldPlayBuilds"));
  ASSERT_NE(nullptr, hold);
  Start();
  ASSERT_FALSE(HasFatalFailure());
  SmartPtr<CQVCONVJobsCollection> jobs = Jobs();
  CStringArray paths;
  paths.Add(clip.c_str());
  jobs->Import(paths, -1, nullptr, FALSE);
  ASSERT_TRUE(Wait([&] { return jobs->GetCount() == 1; }));
  CZRDrawingItemsListCtrl* list = view_->GetThumbnailsList();
  ASSERT_TRUE(ClickRow(0));
  ASSERT_TRUE(Wait([&] { return ::GetFocus() == list->m_hWnd && jobs->GetSelectedCount() == 1; }));

  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  hold(gate);
  // Builds are let go however the journey ends.
  std::shared_ptr<void> release(gate, [hold](HANDLE h) {
    SetEvent(h);
    hold(nullptr);
    CloseHandle(h);
  });
  // Play > Source from the context menu's keys.
  Drive([&] {
    if (!Hands::Until([&] { return front_.Popup(); })) return;
    Hands::Keys({"y"});
    if (!Hands::Until([&] { return front_.Menus() == 2; })) return;
    Hands::Keys({"s"});
  });
  ASSERT_TRUE(Xdotool({"key", "shift+F10"}));
  Finish();
  SmartPtr<CQVCONVPlayer> player = GetPreviewPlayer();
  CString time;
  EXPECT_TRUE(Wait([&] {
    view_->GetTimeWnd().GetWindowText(time);
    return time == "Opening...";
  })) << "the time display says \"" << time.GetString() << "\"";
  EXPECT_TRUE(player->IsOpening()) << "built without its gate";
  EXPECT_EQ(std::string(clip), std::string(player->GetSourceFile()));
  // The window answers the keys meanwhile: F1 opens the manual.
  ASSERT_TRUE(Xdotool({"key", "F1"}));
  EXPECT_TRUE(Wait([&] { return Started().size() == 1; })) << "F1 unanswered while opening";
  EXPECT_TRUE(player->IsOpening());

  // No picture yet; let go, and the picture comes in the video's place on the screen (the test
  // source's colours, not the window's black).
  CWnd& video = view_->GetVideoWnd();
  auto colours = [&] {
    CRect r;
    video.GetWindowRect(&r);
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, r.left, r.top, r.Width(), r.Height()).toImage();
    std::set<QRgb> seen;
    for (int y = 0; y < shot.height(); y += 4)
      for (int x = 0; x < shot.width() && seen.size() < 64; x += 4) seen.insert(shot.pixel(x, y));
    return seen.size();
  };
  EXPECT_LT(colours(), 16u) << "a picture before the build";
  SetEvent(gate);
  EXPECT_TRUE(Wait([&] { return !player->IsOpening(); }));
  EXPECT_TRUE(Wait([&] { return colours() >= 16; })) << "no picture: " << colours() << " colours";
  view_->GetTimeWnd().GetWindowText(time);
  EXPECT_NE(CString("Opening..."), time);
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
  player->GetCtrl()->Close();
}

}  // namespace
