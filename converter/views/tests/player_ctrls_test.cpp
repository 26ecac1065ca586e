// The player's controls on the real library's player, reached through COM as the program reaches
// it, on a clip made by ffmpeg and the manual clock (it moves only while the test's thread
// waits): the seek slider following play, pause and stop and seeking when its thumb is released;
// the volume slider setting the volume while its thumb moves; the time display; the video
// window's idle picture and its hand-over between players; the sliders hosted on toolbars; a
// seek or volume change the player refuses shown in a box, the program going on. The X11 cases
// drag the seek slider with real input.
#include <afxarchive.h>
#include <afxtoolbar.h>
#include <commctrl.h>

#include "playerdvd_test_support.h"
#include "text/value_format.h"
#include "views/player_ctrls.h"
#include "win32/resource.h"

namespace {

using pdtest::BoxCapture;
using pdtest::CHostWnd;
using pdtest::Pump;
using pdtest::TextOf;

CWinApp theApp("Qevaline Mobile");

constexpr UINT kIdleIcon = 29901;
constexpr UINT kSliderId = 40008;
constexpr UINT kVolumeId = 40007;
constexpr UINT kBarPlay = 40001;

// A 48 x 48 icon: a white square with a one-pixel transparent border.
std::vector<BYTE> MakeIcon() {
  const int n = 48;
  const DWORD colourBytes = n * n * 4, maskBytes = n * 8;
  std::vector<BYTE> ico;
  auto put = [&ico](DWORD v, int bytes) {
    for (int i = 0; i < bytes; ++i) ico.push_back(BYTE(v >> (8 * i)));
  };
  put(0, 2), put(1, 2), put(1, 2);
  put(n, 1), put(n, 1), put(0, 2), put(1, 2), put(32, 2), put(40 + colourBytes + maskBytes, 4), put(22, 4);
  put(40, 4), put(n, 4), put(2 * n, 4), put(1, 2), put(32, 2);
  put(0, 4), put(colourBytes + maskBytes, 4), put(0, 4), put(0, 4), put(0, 4), put(0, 4);
  for (int row = 0; row < n; ++row)
    for (int x = 0; x < n; ++x) {
      const bool edge = row == 0 || x == 0 || row == n - 1 || x == n - 1;
      const BYTE v = edge ? 0 : 255;
      ico.push_back(v), ico.push_back(v), ico.push_back(v), ico.push_back(edge ? 0 : 255);
    }
  ico.insert(ico.end(), maskBytes, 0);
  return ico;
}
const std::vector<BYTE> g_icon = MakeIcon();

// A toolbar of one button for the sliders to replace.
const WORD kBar[] = {1, 16, 16, 3, kBarPlay, kSliderId, kVolumeId};
std::vector<BYTE> BarImages() {
  const int w = 48, h = 16, stride = w * 3;
  std::vector<BYTE> dib(sizeof(BITMAPINFOHEADER) + size_t(stride * h), 192);
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
  *header = BITMAPINFOHEADER{};
  header->biSize = sizeof(BITMAPINFOHEADER);
  header->biWidth = w;
  header->biHeight = h;
  header->biPlanes = 1;
  header->biBitCount = 24;
  return dib;
}
const std::vector<BYTE> g_barImages = BarImages();
const win32::ResourceItem kTestResources[] = {
    win32::IconResource(kIdleIcon, g_icon.data(), DWORD(g_icon.size())),
    {RT_TOOLBAR, MAKEINTRESOURCEA(kBarPlay), kBar, sizeof kBar},
    win32::BitmapResource(kBarPlay, g_barImages.data(), DWORD(g_barImages.size())),
};
const char kAnchor = 0;

class PlayerCtrlsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_TRUE(zr::ui::Initialize());
    InitCommonControls();
    resources_ = new win32::ResourceRegistration(&kAnchor, kTestResources, std::size(kTestResources), nullptr, 0);
    runtime_.SetUp();
    if (HasFatalFailure()) return;
    dir_ = new zrtest::TempDir;
    ASSERT_TRUE(fftest::MakeClip(dir_->file("clip.mp4"),
                                 "-s 320x240 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 5 -c:a aac -shortest",
                                 true, true, 4));
    CQVCONVPlayerVideoWnd::SetIdleIcon(kIdleIcon, 48, 48);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
    runtime_.TearDown();
    delete resources_;
    resources_ = nullptr;
  }
  void SetUp() override {
    ticker_ = std::make_unique<objtest::Ticker>(clock_, GetCurrentThreadId());
    ASSERT_TRUE(host_.Make(CRect(40, 40, 440, 340)));
    player_ = new CQVCONVPlayer;
  }
  void TearDown() override {
    if (!player_.IsNull()) {
      try {
        player_->GetCtrl()->Close();
      } catch (...) {
      }
    }
    if (host_.m_hWnd != nullptr) host_.DestroyWindow();
    player_.Reset();
    Pump();
    ticker_.reset();
  }

  static std::string Clip(const char* name) { return dir_->file(name); }

  // Opens the clip and runs it; false when the player does not run.
  bool PlayClip(const char* name = "clip.mp4") {
    player_->GetCtrl()->OpenFile(Clip(name).c_str());
    player_->GetCtrl()->Play();
    Pump();
    return player_->GetStates()->IsRunning();
  }

  // The slider's parent gets the thumb's scroll message with this code, as the trackbar sends it
  // (the position in the high word only while the thumb is held).
  template <class Slider>
  void Scroll(Slider& slider, WORD code, int pos) {
    slider.SetPos(pos);
    const WORD high = code == TB_THUMBTRACK || code == TB_THUMBPOSITION ? WORD(pos) : 0;
    host_.SendMessage(WM_HSCROLL, MAKEWPARAM(code, high), reinterpret_cast<LPARAM>(slider.m_hWnd));
  }

  static pdtest::PlayerRuntime runtime_;
  static zrtest::TempDir* dir_;
  static win32::ResourceRegistration* resources_;
  zrtest::ManualClockScope clock_;
  std::unique_ptr<objtest::Ticker> ticker_;
  CHostWnd host_;
  SmartPtr<CQVCONVPlayer> player_;
};

pdtest::PlayerRuntime PlayerCtrlsTest::runtime_;
zrtest::TempDir* PlayerCtrlsTest::dir_ = nullptr;
win32::ResourceRegistration* PlayerCtrlsTest::resources_ = nullptr;

// ---- seek slider ----

TEST_F(PlayerCtrlsTest, SeekSliderFollowsPlayPauseAndStop) {
  CQVCONVPlayerSliderEx slider;
  ASSERT_TRUE(slider.Create(WS_CHILD | WS_VISIBLE | TBS_NOTICKS, CRect(10, 10, 210, 33), &host_, kSliderId));
  // Without a model: disabled at 0.
  EXPECT_FALSE(slider.IsWindowEnabled());
  slider.SetModel(player_.Get());
  EXPECT_EQ(0, slider.GetRangeMin());
  EXPECT_EQ(100, slider.GetRangeMax());
  // Not playing: idle.
  EXPECT_FALSE(slider.IsWindowEnabled());
  EXPECT_EQ(0, slider.GetPos());

  ASSERT_TRUE(PlayClip());
  player_->SetCurrentPosition(1.3);
  ASSERT_TRUE(pdtest::WaitFor([&] { return slider.IsWindowEnabled(); }));
  slider.UpdatePosition();
  const int expected = static_cast<int>(player_->GetCurrentPosition() / player_->GetDuration() * 100);
  EXPECT_EQ(expected, slider.GetPos());
  EXPECT_GE(slider.GetPos(), 30);

  // Paused: still enabled at its position.
  player_->GetCtrl()->TogglePause();
  ASSERT_TRUE(pdtest::WaitFor([&] { return player_->GetStates()->IsPaused(); }));
  Pump();
  EXPECT_TRUE(slider.IsWindowEnabled());
  EXPECT_EQ(static_cast<int>(player_->GetCurrentPosition() / player_->GetDuration() * 100), slider.GetPos());

  // Stopped: 0 and disabled, from the player's own state message.
  player_->GetCtrl()->Stop();
  ASSERT_TRUE(pdtest::WaitFor([&] { return !slider.IsWindowEnabled(); }));
  EXPECT_EQ(0, slider.GetPos());

  // Another model and none: the slider leaves the old one.
  slider.SetModel(nullptr);
  EXPECT_FALSE(slider.IsWindowEnabled());
}

TEST_F(PlayerCtrlsTest, ReleasingTheThumbSeeksAndDraggingDoesNot) {
  CQVCONVPlayerSliderEx slider;
  ASSERT_TRUE(slider.Create(WS_CHILD | WS_VISIBLE | TBS_NOTICKS, CRect(10, 10, 210, 33), &host_, kSliderId));
  slider.SetModel(player_.Get());
  ASSERT_TRUE(PlayClip());
  player_->GetCtrl()->TogglePause();
  ASSERT_TRUE(pdtest::WaitFor([&] { return player_->GetStates()->IsPaused(); }));
  const double duration = player_->GetDuration();
  ASSERT_GT(duration, 3.5);
  // Dragging (thumb-track and position messages) seeks nothing.
  const double before = player_->GetCurrentPosition();
  Scroll(slider, TB_THUMBTRACK, 80);
  Scroll(slider, TB_THUMBPOSITION, 80);
  EXPECT_NEAR(before, player_->GetCurrentPosition(), 0.05);
  // Released at 50: half the duration.
  Scroll(slider, TB_ENDTRACK, 50);
  EXPECT_NEAR(duration * 0.5, player_->GetCurrentPosition(), 0.05);
  EXPECT_EQ(50, slider.GetPos());
  // Released at 25, then the player's own messages: the thumb stays where the player is.
  Scroll(slider, TB_ENDTRACK, 25);
  Pump();
  EXPECT_NEAR(duration * 0.25, player_->GetCurrentPosition(), 0.05);
  EXPECT_EQ(25, slider.GetPos());
}

// A refused seek and a refused volume change end in a box with the player's text; the window
// procedure returns, the sliders follow the player again and keep working.
TEST_F(PlayerCtrlsTest, RefusedSeekAndVolumeAreShownAndTheProgramGoesOn) {
  CQVCONVPlayerSliderEx slider;
  CQVCONVPlayerVolumeSlider volume;
  ASSERT_TRUE(slider.Create(WS_CHILD | WS_VISIBLE | TBS_NOTICKS, CRect(10, 10, 210, 33), &host_, kSliderId));
  ASSERT_TRUE(volume.Create(WS_CHILD | WS_VISIBLE | TBS_NOTICKS, CRect(10, 40, 110, 66), &host_, kVolumeId));
  slider.SetModel(player_.Get());
  volume.SetModel(player_.Get());
  // A player without a source refuses to seek: its own text in the box.
  std::string refusal;
  try {
    player_->SetCurrentPosition(player_->GetDuration() * 0.4);
  } catch (const CZRException& e) {
    refusal = e.GetMessage();
  }
  ASSERT_FALSE(refusal.empty());
  {
    BoxCapture boxes;
    Scroll(slider, TB_ENDTRACK, 40);
    EXPECT_EQ(std::vector<std::string>{refusal}, boxes.texts);
    EXPECT_EQ(0, slider.GetPos());
    EXPECT_FALSE(slider.IsWindowEnabled());
  }
  // A volume above full is refused (the slider's range made wider than its own).
  ASSERT_TRUE(PlayClip());
  {
    BoxCapture boxes;
    volume.SetRange(-4000, 500);
    Scroll(volume, TB_THUMBTRACK, 300);
    ASSERT_EQ(1u, boxes.texts.size());
    EXPECT_FALSE(boxes.texts[0].empty());
    EXPECT_EQ(player_->GetVolume(), volume.GetPos());
    volume.SetRange(-4000, 0);
  }
  // The program goes on: the same sliders work on a clip that takes both.
  BoxCapture boxes;
  Scroll(volume, TB_THUMBTRACK, -1500);
  EXPECT_EQ(-1500, player_->GetVolume());
  Scroll(slider, TB_ENDTRACK, 50);
  EXPECT_NEAR(player_->GetDuration() / 2, player_->GetCurrentPosition(), 0.05);
  EXPECT_TRUE(boxes.texts.empty());
}

// ---- volume slider ----

TEST_F(PlayerCtrlsTest, VolumeSliderSetsTheVolumeWhileMovingAndFollowsThePlayer) {
  CQVCONVPlayerVolumeSlider volume;
  ASSERT_TRUE(volume.Create(WS_CHILD | WS_VISIBLE | TBS_NOTICKS, CRect(10, 40, 110, 66), &host_, kVolumeId));
  EXPECT_FALSE(volume.IsWindowEnabled());
  EXPECT_EQ(-4000, volume.GetRangeMin());
  EXPECT_EQ(0, volume.GetRangeMax());
  player_->GetCtrl()->OpenFile(Clip("clip.mp4").c_str());
  volume.SetModel(player_.Get());
  EXPECT_TRUE(volume.IsWindowEnabled());
  EXPECT_EQ(player_->GetVolume(), volume.GetPos());
  // While dragging, and at the end.
  Scroll(volume, TB_THUMBTRACK, -2000);
  EXPECT_EQ(-2000, player_->GetVolume());
  Scroll(volume, TB_ENDTRACK, -2500);
  EXPECT_EQ(-2500, player_->GetVolume());
  // Other codes change nothing.
  Scroll(volume, TB_PAGEUP, -100);
  EXPECT_EQ(-2500, player_->GetVolume());
  // The player's audio message moves the thumb.
  player_->SetVolume(-700);
  EXPECT_EQ(-700, volume.GetPos());
}

// ---- time display ----

TEST_F(PlayerCtrlsTest, TimeDisplayShowsThePositionInHoursMinutesAndSeconds) {
  CQVCONVPlayerStatusWnd status;
  ASSERT_TRUE(status.SubclassWindow(::CreateWindowA("STATIC", "", WS_CHILD | WS_VISIBLE | SS_RIGHT, 10, 80, 80, 16,
                                                    host_.m_hWnd, nullptr, nullptr, nullptr)));
  status.UpdateTime();
  EXPECT_EQ("00:00:00", TextOf(status.m_hWnd));
  status.SetModel(player_.Get());
  ASSERT_TRUE(PlayClip());
  player_->GetCtrl()->TogglePause();
  ASSERT_TRUE(pdtest::WaitFor([&] { return player_->GetStates()->IsPaused(); }));
  player_->SetCurrentPosition(2.9);
  Pump();
  status.UpdateTime();
  EXPECT_EQ("00:00:02", TextOf(status.m_hWnd));
  // White text on black.
  HDC dc = ::GetDC(status.m_hWnd);
  const LRESULT brush =
      host_.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(status.m_hWnd));
  EXPECT_EQ(reinterpret_cast<LRESULT>(::GetStockObject(BLACK_BRUSH)), brush);
  EXPECT_EQ(RGB(255, 255, 255), ::GetTextColor(dc));
  ::ReleaseDC(status.m_hWnd, dc);
  status.SetModel(nullptr);
  EXPECT_EQ("00:00:00", TextOf(status.m_hWnd));
  // Hours take as many digits as they need.
  EXPECT_EQ("100:00:00", std::string(FormatTimeHMS(100 * 3600)));
}

// ---- video window ----

int CountNear(const QImage& image, const CRect& r, COLORREF c) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      if (!image.rect().contains(x, y)) continue;
      const QRgb p = image.pixel(x, y);
      n += std::abs(qRed(p) - GetRValue(c)) + std::abs(qGreen(p) - GetGValue(c)) + std::abs(qBlue(p) - GetBValue(c)) <
           60;
    }
  return n;
}

TEST_F(PlayerCtrlsTest, VideoWindowPaintsItsIdlePictureAndPassesBetweenPlayers) {
  CQVCONVPlayerVideoWnd video;
  ASSERT_NE(nullptr, video.GetIdleIcon());
  ASSERT_TRUE(video.SubclassWindow(::CreateWindowA("STATIC", "", WS_CHILD | WS_VISIBLE, 100, 20, 200, 150,
                                                   host_.m_hWnd, nullptr, nullptr, nullptr)));
  ::RedrawWindow(video.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  QImage shot = zr::ui::BackingStore(video.m_hWnd);
  // Black around, the white icon centred at its set size.
  EXPECT_EQ(0, CountNear(shot, CRect(0, 0, 200, 150), RGB(255, 255, 255)) - 46 * 46);
  EXPECT_EQ(46 * 46, CountNear(shot, CRect(77, 52, 123, 98), RGB(255, 255, 255)));
  EXPECT_GT(CountNear(shot, CRect(0, 0, 70, 150), RGB(0, 0, 0)), 70 * 150 - 10);

  const int self = static_cast<int>(reinterpret_cast<INT_PTR>(video.m_hWnd));
  video.SetModel(player_.Get());
  EXPECT_EQ(self, player_->GetVideoWindowFrame());
  SmartPtr<CQVCONVPlayer> other(new CQVCONVPlayer);
  video.SetModel(other.Get());
  EXPECT_EQ(0, player_->GetVideoWindowFrame());
  EXPECT_EQ(self, other->GetVideoWindowFrame());
  video.SetModel(nullptr);
  EXPECT_EQ(0, other->GetVideoWindowFrame());

  // Stopping repaints the idle picture over the last frame.
  video.SetModel(player_.Get());
  ASSERT_TRUE(PlayClip());
  player_->GetCtrl()->Stop();
  ASSERT_TRUE(pdtest::WaitFor([&] { return player_->GetStates()->IsStopped(); }));
  Pump();
  shot = zr::ui::BackingStore(video.m_hWnd);
  EXPECT_EQ(46 * 46, CountNear(shot, CRect(77, 52, 123, 98), RGB(255, 255, 255)));
  video.SetModel(nullptr);
}

// ---- toolbar buttons ----

TEST_F(PlayerCtrlsTest, SlidersOnAToolBarFollowTheirButtons) {
  CMFCToolBar bar;
  ASSERT_TRUE(bar.CreateEx(&host_, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP));
  ASSERT_TRUE(bar.LoadToolBar(kBarPlay, 0, 0, TRUE));
  {
    CPlayerSliderButton seek(kSliderId, -1, 0, 150);
    seek.SetModel(player_.Get());
    EXPECT_EQ(1, bar.ReplaceButton(kSliderId, seek));
    CPlayerVolumeSliderButton volume(kVolumeId, -1, 0, 0);
    volume.SetModel(player_.Get());
    EXPECT_EQ(1, bar.ReplaceButton(kVolumeId, volume));
  }
  bar.SetWindowPos(nullptr, 0, 0, 400, 30, SWP_NOZORDER);
  auto* seek = dynamic_cast<CPlayerSliderButton*>(bar.GetButton(1));
  auto* volume = dynamic_cast<CPlayerVolumeSliderButton*>(bar.GetButton(2));
  ASSERT_NE(nullptr, seek);
  ASSERT_NE(nullptr, volume);
  EXPECT_EQ(137, volume->GetWidth());
  EXPECT_EQ(DWORD(WS_CHILD | WS_VISIBLE | TBS_NOTICKS), seek->GetSliderStyle());
  // The copies on the bar took the player over, and so did their sliders.
  ASSERT_NE(nullptr, seek->GetHwnd());
  EXPECT_EQ(bar.m_hWnd, ::GetParent(seek->GetHwnd()));
  EXPECT_EQ(player_.Get(), seek->GetModel().Get());
  EXPECT_EQ(player_.Get(), seek->GetSlider().GetModel().Get());
  EXPECT_EQ(player_.Get(), volume->GetSlider().GetModel().Get());
  EXPECT_EQ(kSliderId, UINT(::GetDlgCtrlID(seek->GetHwnd())));
  // Placed: the seek slider one pixel inside its button, the volume slider at the right.
  CRect button, window;
  bar.GetItemRect(1, &button);
  EXPECT_EQ(150, button.Width());
  EXPECT_EQ(23, button.Height());
  ::GetWindowRect(seek->GetHwnd(), &window);
  bar.ScreenToClient(&window);
  EXPECT_EQ(CRect(button.left + 1, button.top + 1, button.right - 1, button.bottom - 1), window);
  bar.GetItemRect(2, &button);
  EXPECT_EQ(26, button.Height());
  ::GetWindowRect(volume->GetHwnd(), &window);
  bar.ScreenToClient(&window);
  EXPECT_EQ(CRect(button.right - 99, button.top + 1, button.right - 1, button.bottom - 1), window);
  // A vertical bar: turned round, the slider too.
  CClientDC dc(&bar);
  EXPECT_EQ(CSize(23, 150), CSize(seek->OnCalculateSize(&dc, CSize(23, 22), FALSE)));
  EXPECT_TRUE(::GetWindowLong(seek->GetHwnd(), GWL_STYLE) & TBS_VERT);
  EXPECT_EQ(CSize(26, 137), CSize(volume->OnCalculateSize(&dc, CSize(23, 22), FALSE)));
  EXPECT_EQ(CSize(150, 23), CSize(seek->OnCalculateSize(&dc, CSize(23, 22), TRUE)));
  EXPECT_FALSE(::GetWindowLong(seek->GetHwnd(), GWL_STYLE) & TBS_VERT);
  // Stretched: the new width.
  seek->OnSize(180);
  EXPECT_EQ(180, seek->GetWidth());
  // The sliders blend into the bar: their background is the bar's, at the same place.
  for (HWND hosted : {seek->GetHwnd(), volume->GetHwnd()}) {
    ::RedrawWindow(bar.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    const QImage barShot = zr::ui::BackingStore(bar.m_hWnd);
    const QImage sliderShot = zr::ui::BackingStore(hosted);
    CRect placed;
    ::GetWindowRect(hosted, &placed);
    bar.ScreenToClient(&placed);
    // (A gradient filled in parts may round a shade apart.)
    for (CPoint at : {CPoint(1, 1), CPoint(2, placed.Height() - 2)}) {
      const QRgb a = barShot.pixel(placed.left + at.x, placed.top + at.y), b = sliderShot.pixel(at.x, at.y);
      EXPECT_LE(std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)), 6)
          << at.x << "," << at.y;
    }
  }
  // The slider's messages reach it on the bar: the volume while moving.
  seek->GetSlider().SetPos(0);
  volume->GetSlider().SetPos(-1200);
  bar.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 0), reinterpret_cast<LPARAM>(volume->GetHwnd()));
  EXPECT_EQ(-1200, player_->GetVolume());
  // Taken off the bar, the window goes and the button leaves the player.
  HWND hosted = seek->GetHwnd();
  bar.RemoveButton(1);
  EXPECT_FALSE(::IsWindow(hosted));
}

TEST_F(PlayerCtrlsTest, ButtonsStoreTheirWidthAndStyleAndCopyTheirPlayer) {
  CPlayerSliderButton seek(kSliderId, -1, TBS_TOOLTIPS, 0);
  EXPECT_EQ(100, seek.GetWidth());
  EXPECT_EQ(DWORD(WS_CHILD | WS_VISIBLE | TBS_NOTICKS | TBS_TOOLTIPS), seek.GetSliderStyle());
  seek.SetModel(player_.Get());
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    seek.Serialize(ar);
  }
  // The base data, then width and style.
  const ULONGLONG size = file.GetLength();
  ASSERT_GE(size, 8u);
  std::vector<BYTE> bytes(static_cast<size_t>(size));
  file.SeekToBegin();
  file.Read(bytes.data(), UINT(size));
  INT32 width = 0;
  UINT32 style = 0;
  memcpy(&width, bytes.data() + size - 8, 4);
  memcpy(&style, bytes.data() + size - 4, 4);
  EXPECT_EQ(100, width);
  EXPECT_EQ(seek.GetSliderStyle(), style);
  file.SeekToBegin();
  CPlayerSliderButton loaded;
  {
    CArchive ar(&file, CArchive::load);
    loaded.Serialize(ar);
  }
  EXPECT_EQ(kSliderId, loaded.m_nID);
  EXPECT_EQ(seek.GetSliderStyle(), loaded.GetSliderStyle());
  EXPECT_FALSE(loaded.HasModel());
  // A copy made through the run-time class, as the bar makes it, has the player.
  CObject* made = RUNTIME_CLASS(CPlayerVolumeSliderButton)->CreateObject();
  auto* copy = dynamic_cast<CPlayerVolumeSliderButton*>(made);
  ASSERT_NE(nullptr, copy);
  CPlayerVolumeSliderButton volume(kVolumeId, -1, 0, 90);
  volume.SetModel(player_.Get());
  copy->CopyFrom(volume);
  EXPECT_EQ(90, copy->GetWidth());
  EXPECT_EQ(player_.Get(), copy->GetModel().Get());
  delete made;
}

// ---- real input ----

class PlayerCtrlsDesktop : public PlayerCtrlsTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(zr::ui::Initialize());
    if (desktop_.Start()) PlayerCtrlsTest::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    if (!desktop_.Running()) return;
    desktop_.Stop();
    PlayerCtrlsTest::TearDownTestSuite();
  }
  void SetUp() override {
    if (!desktop_.Running()) GTEST_SKIP() << "needs a real X server, openbox and xdotool: runs under xvfb-run";
    PlayerCtrlsTest::SetUp();
  }
  static pdtest::Desktop desktop_;
};
pdtest::Desktop PlayerCtrlsDesktop::desktop_;

// The thumb dragged with the mouse seeks once, where it is let go.
TEST_F(PlayerCtrlsDesktop, X11DraggingTheSeekThumbSeeksWhereItIsReleased) {
  CQVCONVPlayerSliderEx slider;
  ASSERT_TRUE(slider.Create(WS_CHILD | WS_VISIBLE | TBS_NOTICKS, CRect(10, 10, 310, 40), &host_, kSliderId));
  slider.SetModel(player_.Get());
  ASSERT_TRUE(pdtest::Exposed(host_.m_hWnd));
  ASSERT_TRUE(PlayClip());
  player_->GetCtrl()->TogglePause();
  ASSERT_TRUE(pdtest::WaitFor([&] { return player_->GetStates()->IsPaused(); }));
  player_->SetCurrentPosition(0);
  slider.UpdatePosition();
  CRect thumb;
  slider.GetThumbRect(&thumb);
  CRect channel;
  slider.GetChannelRect(&channel);
  const CPoint from = thumb.CenterPoint();
  const CPoint to(channel.left + channel.Width() * 3 / 4, from.y);
  ASSERT_TRUE(pdtest::Drag(slider.m_hWnd, from, to));
  ASSERT_TRUE(pdtest::WaitFor([&] { return ::GetCapture() != slider.m_hWnd && slider.GetPos() > 50; }));
  Pump();
  const int pos = slider.GetPos();
  EXPECT_NEAR(player_->GetDuration() * pos / 100, player_->GetCurrentPosition(), 0.05);
  EXPECT_GT(pos, 60);
  EXPECT_LT(pos, 90);
}

}  // namespace
