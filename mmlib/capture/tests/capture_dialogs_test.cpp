// The capture object's audio format dialog over the virtual tone microphone: the chooser lists
// the formats of the microphone's pin, the one chosen is set on the pin, Cancel leaves the pin as
// it was. The dialog runs offscreen and is worked from inside its modal loop.
#include <gtest/gtest.h>

#include <dshow.h>
#include <msacm.h>
#include <streams.h>

#include <functional>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture_test_support.h"
#include "graph_test_support.h"
#include "modal_driver.h"
#include "zr_ui.h"

namespace {

using capturetest::SelectDevice;
using graphtest::GraphTest;
using zrtest::ComboRows;
using Texts = std::vector<std::u16string>;

std::u16string ComboSelection(HWND combo) {
  const LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (sel < 0) return u"";
  return ComboRows(combo)[size_t(sel)];
}

// Selects a row as the user would, with the box's notification to the dialog.
void SelectRow(HWND dlg, int id, const char16_t* text) {
  HWND combo = GetDlgItem(dlg, id);
  const LRESULT row = SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text));
  ASSERT_GE(row, 0) << "no row";
  SendMessageW(combo, CB_SETCURSEL, WPARAM(row), 0);
  SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(combo));
}

void Press(HWND dlg, int id) { SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dlg, id))); }

struct PinFormat {
  DWORD rate = 0;
  WORD bits = 0, channels = 0;
  bool operator==(const PinFormat&) const = default;
};

class CaptureDialogsTest : public GraphTest {
 protected:
  static void SetUpTestSuite() {
    GraphTest::SetUpTestSuite();
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_TRUE(zr::ui::Initialize());
    WNDCLASSW wc{};
    wc.lpfnWndProc = zrtest::ModalDriverProc;
    wc.lpszClassName = u"CaptureDialogOwner";
    RegisterClassW(&wc);
  }
  static void TearDownTestSuite() {
    UnregisterClassW(u"CaptureDialogOwner", nullptr);
    zr::ui::Shutdown();
    GraphTest::TearDownTestSuite();
  }
  void SetUp() override {
    GraphTest::SetUp();
    CComObject<CzrmmCapture>* raw = nullptr;
    ASSERT_EQ(S_OK, CComObject<CzrmmCapture>::CreateInstance(&raw));
    capture_ = raw;
    CComPtr<IzrmmDevices> video, audio;
    ASSERT_EQ(S_OK, capture_->get_VideoDevices(&video));
    ASSERT_EQ(S_OK, capture_->get_AudioDevices(&audio));
    SelectDevice(video, u"ZR Virtual Video Capture");
    SelectDevice(audio, u"ZR Virtual Audio Capture");
    CComPtr<IUnknown> pin;
    ASSERT_EQ(S_OK, capture_->GetSubObject(zrmmCapture_Object_AudioCapturePin, &pin));
    ASSERT_NE(nullptr, pin.p);
    ASSERT_EQ(S_OK, pin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&config_)));
    owner_ = CreateWindowExW(0, u"CaptureDialogOwner", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 200,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, owner_);
  }
  void TearDown() override {
    zrtest::ModalDrive() = nullptr;
    if (owner_) DestroyWindow(owner_);
    config_.Release();
    capture_.Release();
    GraphTest::TearDown();
  }

  // The format the microphone's pin has now.
  PinFormat Current() {
    AM_MEDIA_TYPE* mt = nullptr;
    EXPECT_EQ(S_OK, config_->GetFormat(&mt));
    PinFormat f;
    if (mt && mt->cbFormat >= sizeof(WAVEFORMATEX)) {
      const auto* w = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
      f = {w->nSamplesPerSec, w->wBitsPerSample, w->nChannels};
    }
    if (mt) DeleteMediaType(mt);
    return f;
  }

  // ShowDialog(number) with its dialog worked by work; how many dialogs opened.
  int Show(LONG number, std::function<void(HWND)> work, HRESULT* hr) {
    int shown = 0;
    zrtest::ModalDrive() = [&](HWND dlg) {
      ++shown;
      work(dlg);
    };
    PostMessageW(owner_, WM_USER, 0, 0);
    *hr = capture_->ShowDialog(number, LONG(reinterpret_cast<intptr_t>(owner_)));
    zrtest::ModalDrive() = nullptr;
    // A message no modal loop took is handled here, with nothing shown.
    MSG msg;
    while (PeekMessageW(&msg, owner_, WM_USER, WM_USER, PM_REMOVE)) DispatchMessageW(&msg);
    return shown;
  }

  CComPtr<IzrmmCapture> capture_;
  CComPtr<IAMStreamConfig> config_;
  HWND owner_ = nullptr;
};

TEST_F(CaptureDialogsTest, AudioFormatChooserListsThePinsFormatsAndSetsTheChosenOne) {
  VARIANT_BOOL has = VARIANT_FALSE;
  ASSERT_EQ(S_OK, capture_->HasDialog(zrmmCapture_Dlg_AudioFormat, &has));
  EXPECT_EQ(VARIANT_TRUE, has);
  ASSERT_EQ((PinFormat{44100, 16, 2}), Current());

  // The microphone offers 16-bit PCM at 11025 to 44100 Hz in steps of 11025, mono or stereo; the
  // chooser shows those of its rates, the pin's own format selected.
  Texts rows, tags;
  std::u16string selected, caption;
  bool okEnabled = false;
  HRESULT hr = E_FAIL;
  ASSERT_EQ(1, Show(
                   zrmmCapture_Dlg_AudioFormat,
                   [&](HWND dlg) {
                     WCHAR text[64] = {};
                     GetWindowTextW(dlg, text, 64);
                     caption = text;
                     rows = ComboRows(GetDlgItem(dlg, IDD_ACMFORMATCHOOSE_CMB_FORMAT));
                     tags = ComboRows(GetDlgItem(dlg, IDD_ACMFORMATCHOOSE_CMB_FORMATTAG));
                     selected = ComboSelection(GetDlgItem(dlg, IDD_ACMFORMATCHOOSE_CMB_FORMAT));
                     okEnabled = IsWindowEnabled(GetDlgItem(dlg, IDOK));
                     SelectRow(dlg, IDD_ACMFORMATCHOOSE_CMB_FORMAT, u"22.050 kHz, 16 Bit, Mono");
                     Press(dlg, IDOK);
                   },
                   &hr));
  EXPECT_EQ(S_OK, hr);
  EXPECT_EQ(u"Sound Selection", caption);
  EXPECT_EQ((Texts{u"PCM"}), tags);
  EXPECT_EQ((Texts{u"11.025 kHz, 16 Bit, Mono", u"11.025 kHz, 16 Bit, Stereo", u"22.050 kHz, 16 Bit, Mono",
                   u"22.050 kHz, 16 Bit, Stereo", u"44.100 kHz, 16 Bit, Mono", u"44.100 kHz, 16 Bit, Stereo"}),
            rows);
  EXPECT_EQ(u"44.100 kHz, 16 Bit, Stereo", selected);
  EXPECT_TRUE(okEnabled);
  EXPECT_EQ((PinFormat{22050, 16, 1}), Current());

  // The next time the chooser opens on the new format; Cancel leaves the pin alone.
  ASSERT_EQ(1, Show(
                   zrmmCapture_Dlg_AudioFormat,
                   [&](HWND dlg) {
                     selected = ComboSelection(GetDlgItem(dlg, IDD_ACMFORMATCHOOSE_CMB_FORMAT));
                     SelectRow(dlg, IDD_ACMFORMATCHOOSE_CMB_FORMAT, u"11.025 kHz, 16 Bit, Stereo");
                     Press(dlg, IDCANCEL);
                   },
                   &hr));
  EXPECT_EQ(S_OK, hr);
  EXPECT_EQ(u"22.050 kHz, 16 Bit, Mono", selected);
  EXPECT_EQ((PinFormat{22050, 16, 1}), Current());
}

TEST_F(CaptureDialogsTest, AudioFormatChosenWhileThePreviewRunsReachesThePin) {
  // With the preview on, the graph is built over the microphone's pin; the choice takes the
  // graph down to set it and builds it again.
  ASSERT_EQ(S_OK, capture_->put_Preview(VARIANT_TRUE));
  HRESULT hr = E_FAIL;
  ASSERT_EQ(1, Show(
                   zrmmCapture_Dlg_AudioFormat,
                   [&](HWND dlg) {
                     SelectRow(dlg, IDD_ACMFORMATCHOOSE_CMB_FORMAT, u"11.025 kHz, 16 Bit, Stereo");
                     Press(dlg, IDOK);
                   },
                   &hr));
  EXPECT_EQ(S_OK, hr);
  EXPECT_EQ((PinFormat{11025, 16, 2}), Current());
  VARIANT_BOOL preview = VARIANT_FALSE;
  EXPECT_EQ(S_OK, capture_->get_Preview(&preview));
  EXPECT_EQ(VARIANT_TRUE, preview);
  EXPECT_EQ(S_OK, capture_->put_Preview(VARIANT_FALSE));
}

TEST_F(CaptureDialogsTest, NoAudioDeviceNoChooser) {
  CComPtr<IzrmmDevices> audio;
  ASSERT_EQ(S_OK, capture_->get_AudioDevices(&audio));
  ASSERT_EQ(S_OK, audio->put_Selection(-1));
  VARIANT_BOOL has = VARIANT_TRUE;
  ASSERT_EQ(S_OK, capture_->HasDialog(zrmmCapture_Dlg_AudioFormat, &has));
  EXPECT_EQ(VARIANT_FALSE, has);
  HRESULT hr = E_FAIL;
  EXPECT_EQ(0, Show(zrmmCapture_Dlg_AudioFormat, [](HWND dlg) { Press(dlg, IDCANCEL); }, &hr));
  EXPECT_EQ(S_OK, hr);
}

}  // namespace
