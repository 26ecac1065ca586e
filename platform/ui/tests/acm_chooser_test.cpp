// The audio format chooser: the PCM formats it lists, what the enumeration flags and the hook
// keep, the first selection, and what OK and Cancel leave in the caller's structure. The dialog
// is worked from inside its modal loop.
#include <gtest/gtest.h>

#include <msacm.h>

#include <functional>
#include <string>
#include <vector>

#include "modal_driver.h"
#include "zr_ui.h"

namespace {

using Texts = std::vector<std::u16string>;

// Works for both combo boxes of the dialog, the formats and the format tags; id picks which one is
// read.
Texts Rows(HWND dlg, int id) { return zrtest::ComboRows(GetDlgItem(dlg, id)); }

// CB_GETCURSEL answers CB_ERR, which is -1, when no row is selected, so a caller checks the sign
// or knows that a row is selected before it indexes the row list with the result.
int Selection(HWND dlg) {
  return int(SendMessageW(GetDlgItem(dlg, IDD_ACMFORMATCHOOSE_CMB_FORMAT), CB_GETCURSEL, 0, 0));
}

// CB_SETCURSEL changes the combo box without sending a notification, so the CBN_SELCHANGE that a
// user's choice would cause is sent to the dialog by hand. Without it the dialog would not hear of
// the new row. The ASSERT returns from this helper alone; the calling test goes on.
void Select(HWND dlg, const char16_t* text) {
  HWND combo = GetDlgItem(dlg, IDD_ACMFORMATCHOOSE_CMB_FORMAT);
  // Starting at -1 searches from the first row, and the whole text has to match, so "8.000 kHz"
  // does not stop at the front of a longer row.
  const LRESULT row = SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text));
  ASSERT_GE(row, 0);
  SendMessageW(combo, CB_SETCURSEL, WPARAM(row), 0);
  SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDD_ACMFORMATCHOOSE_CMB_FORMAT, CBN_SELCHANGE), LPARAM(combo));
}

// Sends the click's WM_COMMAND straight to the dialog, so it arrives even when the button is
// disabled. The hook test uses that to show that the dialog itself refuses an empty choice.
void Press(HWND dlg, int id) { SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dlg, id))); }

// Fills in the derived fields that a PCM format must have consistent. For 22050 Hz, 16 bits and 2
// channels the block is 16 / 8 * 2 = 4 bytes and the rate 22050 * 4 = 88200 bytes a second. cbSize
// stays 0 from the value initialisation.
WAVEFORMATEX Pcm(DWORD rate, WORD bits, WORD channels) {
  WAVEFORMATEX w{};
  w.wFormatTag = WAVE_FORMAT_PCM;
  w.nSamplesPerSec = rate;
  w.wBitsPerSample = bits;
  w.nChannels = channels;
  w.nBlockAlign = WORD(bits / 8 * channels);
  w.nAvgBytesPerSec = rate * w.nBlockAlign;
  return w;
}

// What the hook was told.
struct HookLog {
  // The lParam seen with WM_INITDIALOG; the test compares it with the lCustData it passed in.
  LPARAM initData = 0;
  // Counts the verify messages, both those answered yes and those answered no.
  int verified = 0;
  // Set by the test before the dialog runs and read by the hook to decide its answer.
  bool stereoOnly = false;
};

// A hook has no context parameter, so the log's address travels as lCustData, arrives as the
// lParam of WM_INITDIALOG and is kept in a static for the later messages. A verify message before
// WM_INITDIALOG would find no log and be answered FALSE. For verify messages a nonzero answer
// keeps the format and zero drops it from the list.
UINT CALLBACK StereoHook(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  static HookLog* log = nullptr;
  if (msg == WM_INITDIALOG) {
    log = reinterpret_cast<HookLog*>(lParam);
    log->initData = lParam;
    return FALSE;
  }
  if (msg == MM_ACM_FORMATCHOOSE && wParam == FORMATCHOOSE_FORMAT_VERIFY && log) {
    ++log->verified;
    EXPECT_NE(nullptr, hwnd);
    return !log->stereoOnly || reinterpret_cast<const WAVEFORMATEX*>(lParam)->nChannels == 2;
  }
  return FALSE;
}

class AcmChooser : public ::testing::Test {
 protected:
  // The owner's window procedure is the modal driver, because the owner is the window that still
  // receives posted messages while the chooser blocks its caller.
  static void SetUpTestSuite() {
    ASSERT_TRUE(zr::ui::Initialize());
    WNDCLASSW wc{};
    wc.lpfnWndProc = zrtest::ModalDriverProc;
    wc.lpszClassName = u"AcmChooserOwner";
    RegisterClassW(&wc);
  }
  static void TearDownTestSuite() {
    UnregisterClassW(u"AcmChooserOwner", nullptr);
    zr::ui::Shutdown();
  }
  // Gives each test a valid structure to start from; Refusals then breaks one field at a time in a
  // copy.
  void SetUp() override {
    owner_ = CreateWindowExW(0, u"AcmChooserOwner", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 200,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, owner_);
    choose_.cbStruct = sizeof choose_;
    choose_.hwndOwner = owner_;
    choose_.pwfx = &format_;
    choose_.cbwfx = sizeof format_;
  }
  // The drive function captures locals of Run by reference, so it must not stay set once a test is
  // over.
  void TearDown() override {
    zrtest::ModalDrive() = nullptr;
    DestroyWindow(owner_);
  }
  // acmFormatChooseW with the dialog worked by work.
  MMRESULT Run(std::function<void(HWND)> work) {
    int shown = 0;
    zrtest::ModalDrive() = [&](HWND dlg) {
      ++shown;
      work(dlg);
    };
    // Posted before the call because acmFormatChooseW does not return until the dialog ends. The
    // message waits in the queue and the dialog's own loop hands it to the owner. The work must
    // therefore finish with OK or Cancel, or this function would not return.
    PostMessageW(owner_, WM_USER, 0, 0);
    const MMRESULT r = acmFormatChooseW(&choose_);
    zrtest::ModalDrive() = nullptr;
    // Catches both a dialog that did not appear, where the work and its checks would be skipped
    // unnoticed, and work that ran twice.
    EXPECT_EQ(1, shown);
    return r;
  }

  HWND owner_ = nullptr;
  // Both input and output: the first selection can come from it and OK writes the chosen format
  // into it.
  WAVEFORMATEX format_ = Pcm(22050, 16, 2);
  ACMFORMATCHOOSEW choose_{};
};

TEST_F(AcmChooser, ListsThePcmFormatsAndHandsBackTheChosenOne) {
  choose_.fdwStyle = ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT;
  choose_.pszTitle = u"Audio Format";
  Texts rows, tags;
  std::u16string selected;
  const MMRESULT r = Run([&](HWND dlg) {
    WCHAR caption[32] = {};
    GetWindowTextW(dlg, caption, 32);
    EXPECT_EQ(u"Audio Format", std::u16string(caption));
    rows = Rows(dlg, IDD_ACMFORMATCHOOSE_CMB_FORMAT);
    tags = Rows(dlg, IDD_ACMFORMATCHOOSE_CMB_FORMATTAG);
    if (Selection(dlg) >= 0) selected = rows[size_t(Selection(dlg))];
    // Differs from the initial 22.050 kHz, 16 Bit, Stereo in rate, bits and channels, so each
    // field read back below proves that it was written.
    Select(dlg, u"48.000 kHz, 8 Bit, Mono");
    Press(dlg, IDOK);
  });
  ASSERT_EQ(MMRESULT(MMSYSERR_NOERROR), r);
  // Nine rates, 8 and 16 bits, mono and stereo, in that order.
  ASSERT_EQ(36u, rows.size());
  // A row's index is 4 * rate + 2 for 16 bits + 1 for stereo. The second rate starts at row 4, and
  // the ninth rate's 16-bit stereo row is 4 * 8 + 2 + 1 = 35.
  EXPECT_EQ(u"8.000 kHz, 8 Bit, Mono", rows[0]);
  EXPECT_EQ(u"8.000 kHz, 8 Bit, Stereo", rows[1]);
  EXPECT_EQ(u"8.000 kHz, 16 Bit, Mono", rows[2]);
  EXPECT_EQ(u"11.025 kHz, 8 Bit, Mono", rows[4]);
  EXPECT_EQ(u"48.000 kHz, 16 Bit, Stereo", rows[35]);
  EXPECT_EQ((Texts{u"PCM"}), tags);
  EXPECT_EQ(u"22.050 kHz, 16 Bit, Stereo", selected);
  EXPECT_EQ(WAVE_FORMAT_PCM, format_.wFormatTag);
  EXPECT_EQ(48000u, format_.nSamplesPerSec);
  EXPECT_EQ(8, format_.wBitsPerSample);
  EXPECT_EQ(1, format_.nChannels);
  EXPECT_EQ(1, format_.nBlockAlign);
  EXPECT_EQ(48000u, format_.nAvgBytesPerSec);
  EXPECT_EQ(0, format_.cbSize);
  EXPECT_EQ(u"PCM", std::u16string(choose_.szFormatTag));
  EXPECT_EQ(u"48.000 kHz, 8 Bit, Mono", std::u16string(choose_.szFormat));
}

// 33075 Hz is none of the nine standard rates, so a row with it can have come from the caller's
// structure alone.
TEST_F(AcmChooser, TheCallersOwnRateJoinsTheListAndTheFlagsNarrowIt) {
  format_ = Pcm(33075, 16, 1);
  struct Row {
    DWORD flags;
    // The format to compare with; the flags say which of its fields a listed format must share. In
    // the first case the caller's 33.075 kHz row is filtered out and the selection falls back to
    // row 0, in the second it stays as row 7.
    WAVEFORMATEX only;
    Texts rows;
    int selection;
  } cases[] = {
      {ACM_FORMATENUMF_NSAMPLESPERSEC, Pcm(22050, 8, 1),
       {u"22.050 kHz, 8 Bit, Mono", u"22.050 kHz, 8 Bit, Stereo", u"22.050 kHz, 16 Bit, Mono",
        u"22.050 kHz, 16 Bit, Stereo"},
       0},
      {ACM_FORMATENUMF_WBITSPERSAMPLE | ACM_FORMATENUMF_NCHANNELS, Pcm(8000, 16, 1),
       {u"8.000 kHz, 16 Bit, Mono", u"11.025 kHz, 16 Bit, Mono", u"12.000 kHz, 16 Bit, Mono",
        u"16.000 kHz, 16 Bit, Mono", u"22.050 kHz, 16 Bit, Mono", u"24.000 kHz, 16 Bit, Mono",
        u"32.000 kHz, 16 Bit, Mono", u"33.075 kHz, 16 Bit, Mono", u"44.100 kHz, 16 Bit, Mono",
        u"48.000 kHz, 16 Bit, Mono"},
       7},
  };
  for (const Row& c : cases) {
    choose_.fdwStyle = ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT;
    choose_.fdwEnum = c.flags | ACM_FORMATENUMF_INPUT | ACM_FORMATENUMF_HARDWARE;
    choose_.pwfxEnum = const_cast<WAVEFORMATEX*>(&c.only);
    Texts rows;
    int selection = -1;
    EXPECT_EQ(MMRESULT(ACMERR_CANCELED), Run([&](HWND dlg) {
                rows = Rows(dlg, IDD_ACMFORMATCHOOSE_CMB_FORMAT);
                selection = Selection(dlg);
                Press(dlg, IDCANCEL);
              }));
    EXPECT_EQ(c.rows, rows) << c.flags;
    EXPECT_EQ(c.selection, selection) << c.flags;
  }
  // Without flags it sits between 32 and 44.1 kHz.
  choose_.fdwEnum = 0;
  Texts rows;
  Run([&](HWND dlg) {
    rows = Rows(dlg, IDD_ACMFORMATCHOOSE_CMB_FORMAT);
    EXPECT_EQ(u"33.075 kHz, 16 Bit, Mono", rows[size_t(Selection(dlg))]);
    Press(dlg, IDCANCEL);
  });
  // The 36 standard rows and one more: the caller's rate joins with its own bits and channels, not
  // with four combinations. 32 kHz is the seventh rate and ends at row 4 * 6 + 3 = 27, so the new
  // row is 28.
  ASSERT_EQ(37u, rows.size());
  EXPECT_EQ(u"32.000 kHz, 16 Bit, Stereo", rows[27]);
  EXPECT_EQ(u"33.075 kHz, 16 Bit, Mono", rows[28]);
  EXPECT_EQ(u"44.100 kHz, 8 Bit, Mono", rows[29]);
  EXPECT_EQ(33075u, format_.nSamplesPerSec);  // Cancel leaves the format alone
}

TEST_F(AcmChooser, TheHookVerifiesEachFormat) {
  HookLog log;
  log.stereoOnly = true;
  choose_.fdwStyle = ACMFORMATCHOOSE_STYLEF_ENABLEHOOK;
  choose_.pfnHook = StereoHook;
  choose_.lCustData = reinterpret_cast<LPARAM>(&log);
  Texts rows;
  ASSERT_EQ(MMRESULT(MMSYSERR_NOERROR), Run([&](HWND dlg) {
              rows = Rows(dlg, IDD_ACMFORMATCHOOSE_CMB_FORMAT);
              EXPECT_EQ(0, Selection(dlg));  // without INITTOWFXSTRUCT the first row
              Press(dlg, IDOK);
            }));
  EXPECT_EQ(reinterpret_cast<LPARAM>(&log), log.initData);
  // One question for each of the 36 standard formats; half of them are stereo, which leaves 18
  // rows.
  EXPECT_EQ(36, log.verified);
  ASSERT_EQ(18u, rows.size());
  for (const std::u16string& row : rows) EXPECT_NE(std::u16string::npos, row.find(u"Stereo"));
  EXPECT_EQ(8000u, format_.nSamplesPerSec);
  EXPECT_EQ(2, format_.nChannels);

  // A hook that keeps nothing leaves an empty list and no OK.
  choose_.pfnHook = [](HWND, UINT, WPARAM, LPARAM) -> UINT { return FALSE; };
  ASSERT_EQ(MMRESULT(ACMERR_CANCELED), Run([&](HWND dlg) {
              EXPECT_TRUE(Rows(dlg, IDD_ACMFORMATCHOOSE_CMB_FORMAT).empty());
              EXPECT_TRUE(Rows(dlg, IDD_ACMFORMATCHOOSE_CMB_FORMATTAG).empty());
              EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDOK)));
              Press(dlg, IDOK);  // nothing to choose: the dialog stays
              EXPECT_TRUE(IsWindowVisible(dlg));
              // The refused OK left the modal loop running, so Cancel has to end it.
              Press(dlg, IDCANCEL);
            }));
}

// No drive function is set here, so each bad structure has to be refused before a dialog opens; an
// open one would wait for input that does not come.
TEST_F(AcmChooser, Refusals) {
  EXPECT_EQ(MMRESULT(MMSYSERR_INVALPARAM), acmFormatChooseW(nullptr));
  ACMFORMATCHOOSEW bad = choose_;
  bad.cbStruct = 8;
  EXPECT_EQ(MMRESULT(MMSYSERR_INVALPARAM), acmFormatChooseW(&bad));
  bad = choose_;
  bad.cbwfx = 16;
  EXPECT_EQ(MMRESULT(ACMERR_NOTPOSSIBLE), acmFormatChooseW(&bad));
  bad = choose_;
  bad.fdwStyle = ACMFORMATCHOOSE_STYLEF_ENABLETEMPLATE;
  EXPECT_EQ(MMRESULT(MMSYSERR_NOTSUPPORTED), acmFormatChooseW(&bad));
  DWORD size = 0;
  EXPECT_EQ(MMRESULT(MMSYSERR_NOERROR), acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &size));
  EXPECT_EQ(sizeof(WAVEFORMATEX), size);
  EXPECT_EQ(MMRESULT(MMSYSERR_INVALPARAM), acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, nullptr));
  EXPECT_EQ(MMRESULT(MMSYSERR_NOTSUPPORTED), acmMetrics(nullptr, 1, &size));
}

}  // namespace
