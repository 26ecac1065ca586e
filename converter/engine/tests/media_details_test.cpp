// What the converter learns of media files and discs, against the real library and the system's
// media detector: media information and the file-information sheet beside ffprobe's figures,
// thumbnails beside ffmpeg's own frame at the same size, damaged and audio-only files, and the
// drives list over a faked drive table with discs put in and taken out.
#include <gtest/gtest.h>
#include <windows.h>
#include <atlbase.h>
#include <qedit.h>
#include <uuids.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "core/exception.h"
#include "engine/drives_media.h"
#include "engine/file_info_sheet.h"
#include "engine/media_info.h"
#include "engine/thumbnails_factory.h"
#include "engine_test_support.h"
#include "fake_drives.h"
#include "media/media_type.h"
#include "objects/media_info.h"
#include "zr_ui.h"

// Qt's fonts come from fontconfig, which keeps its cache for the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

// A key that ffprobe did not give, or a value such as N/A, reads as 0, so a comparison that could
// meet a missing figure asks Has first.
double Num(const std::map<std::string, std::string>& m, const std::string& key) {
  auto it = m.find(key);
  return it == m.end() ? 0.0 : std::atof(it->second.c_str());
}

// ffprobe gave a figure ("N/A" when the file does not say).
bool Has(const std::map<std::string, std::string>& m, const std::string& key) {
  auto it = m.find(key);
  return it != m.end() && !it->second.empty() && it->second != "N/A";
}

struct Clip {
  const char* name;
  const char* args;  // ffmpeg's inputs and codec options
  bool video, audio;
  // In this table the landscape clips keep the asked width and take their height from the coded
  // aspect: 720x576 gives 160 * 576 / 720 = 128, even though only 120 was asked for. The portrait
  // clip keeps the asked height instead: 120 * 144 / 256 = 67.5, rounded to 68.
  SIZE asked, fitted;  // a thumbnail's size asked for and as fitted to the video
};

// One second each, small; the DVD clip is anamorphic (720x576 coded, shown 16:9).
const Clip kClips[] = {
    {"four_three.avi", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -f lavfi -i "
                       "sine=frequency=440:sample_rate=44100:duration=1 -c:v mpeg4 -q:v 2 -c:a pcm_s16le -ac 2",
     true, true, {160, 120}, {160, 120}},
    {"wide.mp4", "-f lavfi -i testsrc2=size=320x180:rate=30:duration=1 -f lavfi -i "
                 "sine=frequency=440:sample_rate=48000:duration=1 -c:v libx264 -preset ultrafast -crf 10 "
                 "-pix_fmt yuv420p -c:a aac -b:a 128k -ac 2",
     true, true, {160, 120}, {160, 90}},
    {"dvd.mpg", "-f lavfi -i testsrc2=size=720x576:rate=25:duration=1 -f lavfi -i "
                "sine=frequency=440:sample_rate=48000:duration=1 -c:v mpeg2video -q:v 2 -aspect 16:9 -c:a mp2 "
                "-b:a 192k -ac 2 -f dvd",
     true, true, {160, 120}, {160, 128}},  // the coded 720x576, not the shown 16:9
    {"portrait.mp4", "-f lavfi -i testsrc2=size=144x256:rate=30:duration=1 -f lavfi -i "
                     "sine=frequency=440:sample_rate=44100:duration=1 -c:v libx264 -preset ultrafast -crf 10 "
                     "-pix_fmt yuv420p -c:a aac -ac 1",
     true, true, {160, 120}, {68, 120}},
    {"silent.avi", "-f lavfi -i testsrc2=size=160x120:rate=10:duration=1 -c:v mpeg4 -q:v 2", true, false,
     {96, 96}, {96, 72}},
    {"tone.wav", "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=1 -ac 6 -c:a pcm_s16le", false, true,
     {}, {}},
};

// The clips, their probes and the COM registrations are made once for the suite and held in static
// members. Tests may add files of their own to the shared folder, but must not overwrite a clip
// that another test reads.
class MediaDetailsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(zr::ui::Initialize());  // the sheet's windows
    {
      // The block limits the changed TMPDIR to the registration; the clips below are made after
      // the scope object is gone.
      zrtest::EnvVarScope tmp("TMPDIR", "/dev/shm");
      dshowtest::RegisterForSuite(registry_, mapperCookie_);
    }
    // A fatal assertion in a called function returns from that function only, so the setup has to
    // look for it here before it goes on.
    if (HasFatalFailure()) return;
    // The runtime's media detector and the library's media-information class, served where an
    // installed system's registry would find them (the library's whole registration is slow and
    // not needed here).
    IClassFactory* factory = nullptr;
    ASSERT_EQ(S_OK, DllGetClassObject(CLSID_MediaDet, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_MediaDet, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &detCookie_));
    // The registration holds its own reference to the factory, so this one is given back at once
    // and the variable can be used again below.
    factory->Release();
    library_ = LoadLibraryA(ZRMM17_PATH);
    ASSERT_NE(nullptr, library_);
    auto libraryGet = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(library_, "DllGetClassObject"));
    ASSERT_NE(nullptr, libraryGet);
    // Each class keeps its cookie at the same index in libraryCookies_, which has room for two; a
    // further class here needs a larger array.
    const CLSID* classes[] = {&CLSID_zrmmMediaInfo, &CLSID_zrmmMediaType};
    for (size_t i = 0; i < std::size(classes); ++i) {
      ASSERT_EQ(S_OK, libraryGet(*classes[i], IID_IClassFactory, reinterpret_cast<void**>(&factory)));
      ASSERT_EQ(S_OK, CoRegisterClassObject(*classes[i], factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                            &libraryCookies_[i]));
      factory->Release();
    }
    // Path reads dir_, so the folder must exist before the first path is built.
    dir_ = new zrtest::TempDir;
    // All at once: each ffmpeg spends most of its time starting.
    // With ffmpeg's own first frame of each video at the thumbnail's size, scaled in RGB as the
    // detector scales it.
    std::string script;
    // Each clip gets a background subshell, in the form (make clip && extract frame) & and a final
    // wait. The && holds the frame back until its clip is completely written. The path is quoted
    // for the shell, and .frame after the closing quote joins the same word, so 'x/wide.mp4'.frame
    // names x/wide.mp4.frame.
    for (const Clip& c : kClips) {
      const std::string path = "'" + Path(c.name) + "'";
      script += std::string("(ffmpeg -nostdin -v error -y ") + c.args + " " + path;
      if (c.video)
        script += " && ffmpeg -nostdin -v error -y -i " + path + " -frames:v 1 -vf format=bgr24,scale=" +
                  std::to_string(c.fitted.cx) + ":" + std::to_string(c.fitted.cy) +
                  ":flags=bicubic -f rawvideo -pix_fmt bgr24 " + path + ".frame";
      script += ") & ";
    }
    fftest::Run(script + "wait");
    std::vector<std::future<std::map<std::string, std::string>>> probes;
    for (const Clip& c : kClips) {
      // A bare wait in the shell succeeds whatever became of the background jobs, so a clip that
      // was not made is noticed here, by name.
      ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(Path(c.name).c_str())) << c.name;
      // The probes run side by side as well. If an assertion above ends the setup early, the
      // futures' destructors wait for the probes already started.
      probes.push_back(std::async(std::launch::async, enginetest::Probe, Path(c.name)));
    }
    // Futures were pushed in the order of kClips, so index i pairs each result with its clip; get
    // waits for the result and passes on an exception from the probe.
    for (size_t i = 0; i < std::size(kClips); ++i) probes_[kClips[i].name] = probes[i].get();
  }
  static void TearDownTestSuite() {
    // Zero marks a class that was never registered, which lets this run after a setup that stopped
    // halfway. The library's factories are revoked before FreeLibrary below, because their code
    // lives in that module.
    for (DWORD& cookie : libraryCookies_)
      if (cookie) CoRevokeClassObject(std::exchange(cookie, 0));
    if (detCookie_) CoRevokeClassObject(std::exchange(detCookie_, 0));
    delete dir_;
    dir_ = nullptr;
    if (library_) FreeLibrary(std::exchange(library_, nullptr));
    dshowtest::UnregisterForSuite(registry_, mapperCookie_);
  }
  static std::string Path(const std::string& name) { return dir_->file(name); }
  // One clip's media information beside ffprobe's.
  static void CheckMediaInformation(const Clip& c);

  // ffprobe's view of each clip.
  static const std::map<std::string, std::string>& Probed(const char* name) { return probes_[name]; }

  // Keyed by clip name, then by figure, such as video.width. Probed looks names up with
  // operator[], so an unknown name gives an empty map, and Num then reads 0 from it.
  static inline std::map<std::string, std::map<std::string, std::string>> probes_;
  static inline zrtest::RegistryScope* registry_ = nullptr;
  static inline DWORD mapperCookie_ = 0, detCookie_ = 0, libraryCookies_[2] = {};
  static inline HMODULE library_ = nullptr;
  static inline zrtest::TempDir* dir_ = nullptr;
};

// ---- media information ----

TEST_F(MediaDetailsTest, MediaInformationAgreesWithFfprobe) {
  for (const Clip& c : kClips) ENGINE_ASSERT_NO_THROW(CheckMediaInformation(c));
}

// Fields present in both are compared with a tolerance that suits each: sizes exactly, duration
// within 0.1 second, bit rates within a share of the library's own figure. The rates start at 0 so
// that an absent stream adds nothing to the total checked at the end.
void MediaDetailsTest::CheckMediaInformation(const Clip& c) {
  {
    SCOPED_TRACE(c.name);
    const auto& probe = Probed(c.name);
    SmartPtr<CZRMediaInfo> info = new CZRMediaInfo(TRUE);
    ENGINE_ASSERT_NO_THROW(info->SetSourceFile(Path(c.name).c_str()));
    EXPECT_EQ(c.video, info->HasVideo());
    EXPECT_EQ(c.audio, info->HasAudio());
    EXPECT_NEAR(Num(probe, "format.duration"), info->GetSourceDuration(), 0.1);
    INT32 video = 0, audio = 0;
    if (c.video) {
      const CSize size = info->GetVideoSize();
      EXPECT_EQ(Num(probe, "video.width"), size.cx);
      EXPECT_EQ(Num(probe, "video.height"), size.cy);
      video = info->GetVideoBitRate();
      // The extra 1 keeps the margin above zero when the library reports no rate: a reported
      // 1,000,000 allows 50,001 either way, a reported 0 only 1.
      if (Has(probe, "video.bit_rate")) EXPECT_NEAR(Num(probe, "video.bit_rate"), video, 0.05 * video + 1);
      CComPtr<IzrmmMediaTypeDisp> type;
      // Writing to p takes over the returned pointer without another AddRef, and the destructor
      // releases it; a plain assignment to the smart pointer would add a reference.
      type.p = info->GetVideoMediaType();
      EXPECT_TRUE(type);
    } else {
      // Asking for the size without a video stream must throw rather than return an empty size.
      EXPECT_THROW(info->GetVideoSize(), CZRException);
    }
    if (c.audio) {
      audio = info->GetAudioBytesPerSecond();
      // ffprobe counts bits and the library counts bytes here, hence the division by 8: 128000
      // bits are 16000 bytes, with 321 allowed either way.
      if (Has(probe, "audio.bit_rate")) EXPECT_NEAR(Num(probe, "audio.bit_rate") / 8, audio, 0.02 * audio + 1);
      CComPtr<IzrmmMediaTypeDisp> type;
      type.p = info->GetAudioMediaType();
      EXPECT_TRUE(type);
    }
    // The total is in bits, so the audio bytes are multiplied by 8. For tone.wav, 22050 samples of
    // 6 channels at 2 bytes make 264600 bytes, or 2116800 bits, a second.
    EXPECT_EQ(video + 8 * audio, info->GetTotalBitRate());
  }
}

TEST_F(MediaDetailsTest, OnlyTheLastReleaseResetsTheSource) {
  SmartPtr<CZRMediaInfo> first = new CZRMediaInfo(TRUE);
  ENGINE_ASSERT_NO_THROW(first->SetSourceFile(Path("four_three.avi").c_str()));
  {
    SmartPtr<CZRMediaInfo> second = first;  // another holder lets go
  }
  // The source is still open for the first holder.
  EXPECT_TRUE(first->HasVideo());
  EXPECT_NEAR(1.0, first->GetSourceDuration(), 0.1);
  CComPtr<IzrmmMediaInfo> object;
  // This reference keeps the library object alive past the wrapper, so its state can still be
  // asked for after the wrapper is gone.
  object.p = first->GetMediaInfoObject();
  first = nullptr;  // the last release resets it: the library object holds no file any more
  // The value starts below zero, so a call that fails without writing it also counts as no streams
  // in the check below.
  LONG streams = -1;
  object->get_OutputStreams(&streams);
  EXPECT_LE(streams, 0);
}

// ---- thumbnails ----

struct Picture {
  // Pixels are three bytes each in blue, green, red order, the layout of ffmpeg's bgr24 frames, so
  // that both pictures can be compared byte by byte.
  int width = 0, height = 0;
  std::vector<unsigned char> bgr;  // top-down rows, no padding
};

// The detector's bottom-up DIB turned top-down.
Picture FromDib(const BYTE* dib) {
  Picture p;
  const auto* bih = reinterpret_cast<const BITMAPINFOHEADER*>(dib);
  p.width = bih->biWidth;
  p.height = bih->biHeight;
  // DIB rows are padded to a multiple of four bytes: 90 pixels take 270 bytes of colour but a row
  // of 272.
  const int stride = ((p.width * 3) + 3) & ~3;
  // The pixels are taken to start right after the header, which holds for a 24-bit picture without
  // a colour table.
  const BYTE* bits = dib + bih->biSize;
  // The last stored row is the top of the picture, so rows are copied from last to first, leaving
  // out the padding.
  for (int y = p.height - 1; y >= 0; --y) p.bgr.insert(p.bgr.end(), bits + y * stride, bits + y * stride + p.width * 3);
  return p;
}

// Pictures of different byte counts, or empty ones, score 0, so a missing or wrongly sized frame
// fails the threshold instead of being read past its end. Equal pictures score 99, which avoids a
// division by zero. The test's threshold of 35 dB stands for a mean squared error of about 20.6,
// or some 4.5 levels of 255.
double Psnr(const Picture& a, const Picture& b) {
  if (a.bgr.size() != b.bgr.size() || a.bgr.empty()) return 0;
  double sum = 0;
  for (size_t i = 0; i < a.bgr.size(); ++i) {
    const double d = double(a.bgr[i]) - double(b.bgr[i]);
    sum += d * d;
  }
  const double mse = sum / double(a.bgr.size());
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST_F(MediaDetailsTest, ThumbnailsEqualFfmpegsFrameFittedToTheCodedAspect) {
  // One factory serves the clips in turn, so each thumbnail also shows that the one before left
  // nothing behind.
  SmartPtr<CZRThumbnailsFactory2> factory = new CZRThumbnailsFactory2;
  for (const Clip& c : kClips) {
    if (!c.video) continue;
    SCOPED_TRACE(c.name);
    BYTE* bits = nullptr;
    ENGINE_ASSERT_NO_THROW(factory->MakeThumbnail(Path(c.name).c_str(), c.asked.cx, c.asked.cy, &bits));
    ASSERT_NE(nullptr, bits);
    const Picture ours = FromDib(bits);
    // The buffer belongs to the caller once the call succeeds; FromDib has copied the pixels by
    // now.
    delete[] bits;
    EXPECT_EQ(c.fitted.cx, ours.width);
    EXPECT_EQ(c.fitted.cy, ours.height);
    Picture theirs;
    theirs.width = c.fitted.cx;
    theirs.height = c.fitted.cy;
    // The frame file is raw pixels without a header, so its size is the only check on its shape:
    // 160x90 must give 43200 bytes to match.
    const std::string frame = fftest::ReadFile(Path(c.name) + ".frame");
    theirs.bgr.assign(frame.begin(), frame.end());
    EXPECT_GT(Psnr(ours, theirs), 35.0);
  }
}

TEST_F(MediaDetailsTest, AudioOnlyAndDamagedFilesGiveNoThumbnail) {
  const std::string good = fftest::ReadFile(Path("wide.mp4"));
  fftest::WriteFile(Path("empty.mp4"), "");
  fftest::WriteFile(Path("cut.mp4"), good.substr(0, good.size() / 3));
  fftest::WriteFile(Path("header.mpg"), fftest::ReadFile(Path("dvd.mpg")).substr(0, 2048));
  std::string noise(64 * 1024, '\0');
  // The noise is computed from the index and not drawn at random, so each run meets the same
  // bytes.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = char((i * 2654435761u) >> 13);
  fftest::WriteFile(Path("noise.avi"), noise);
  std::string scrambled = good;
  // The first 4096 bytes stay as they were; after them every seventh byte has some of its bits
  // flipped, so the damage is spread through the rest at an unchanged length.
  for (size_t i = 4096; i < scrambled.size(); i += 7) scrambled[i] = char(scrambled[i] ^ 0x5A);
  fftest::WriteFile(Path("scrambled.mp4"), scrambled);

  SmartPtr<CZRThumbnailsFactory2> factory = new CZRThumbnailsFactory2;
  // The pointer starts out as something other than null, so the check after the call proves that a
  // failure clears it.
  BYTE* bits = reinterpret_cast<BYTE*>(&bits);
  try {
    factory->MakeThumbnail(Path("tone.wav").c_str(), 160, 120, &bits);
    ADD_FAILURE() << "a thumbnail of an audio-only file";
  } catch (const CZRHRFailedException& e) {
    ADD_FAILURE() << e.GetMessage();
  } catch (const CZRException& e) {
    EXPECT_STREQ("No Video Stream", e.GetMessage());
  }
  EXPECT_EQ(nullptr, bits);

  // The name missing.avi is never written, so the list also covers a file that does not exist.
  for (const char* name : {"empty.mp4", "cut.mp4", "header.mpg", "noise.avi", "scrambled.mp4", "missing.avi"}) {
    SCOPED_TRACE(name);
    bits = nullptr;
    try {
      factory->MakeThumbnail(Path(name).c_str(), 160, 120, &bits);
      // A damaged file may still show its first frame: then it is a whole picture.
      ASSERT_NE(nullptr, bits);
      // Whichever clip the damaged file came from, a request for 160x120 keeps the full width:
      // wide.mp4 gives 160x90 and dvd.mpg 160x128.
      EXPECT_EQ(160, reinterpret_cast<BITMAPINFOHEADER*>(bits)->biWidth);
      delete[] bits;
    } catch (const CZRException&) {
      EXPECT_EQ(nullptr, bits);
    }
  }
  // Every failure closed the file: the factory goes on with the next one.
  bits = nullptr;
  ENGINE_ASSERT_NO_THROW(factory->MakeThumbnail(Path("four_three.avi").c_str(), 80, 60, &bits));
  delete[] bits;
}

// ---- the file-information sheet ----

// Runs the sheet modally and closes it once its loop waits for input; the tabs, the buttons and
// the shown General page's name and size fields are taken then.
class CProbeSheet : public CQVFileInfoPropertySheet {
 public:
  using CQVFileInfoPropertySheet::CQVFileInfoPropertySheet;
  // Filled by the first idle message and used as the sign that the handler has run. It stays empty
  // when the sheet never came up.
  std::vector<std::string> m_tabs;
  std::string m_picture;
  // Starts as true so that a sheet whose handler never ran fails the test's check that OK is
  // hidden.
  bool m_okShown = true;
  CString m_cancelText, m_shownName, m_shownSize;

 protected:
  afx_msg LRESULT OnKickIdle(WPARAM, LPARAM) {
    // The idle message can come again, also while messages are pumped for the picture below, and
    // the filled list turns it away.
    if (!m_tabs.empty()) return FALSE;
    for (int i = 0; i < GetPageCount(); ++i) m_tabs.push_back(std::string(GetPage(i)->GetCaption()));
    m_okShown = ::IsWindowVisible(::GetDlgItem(m_hWnd, IDOK));
    GetDlgItemText(IDCANCEL, m_cancelText);
    // The fields are read from the page's window, not its strings, to show that the values reached
    // the screen. General is the first page, so its controls exist by now.
    m_general.GetDlgItemText(1016, m_shownName);
    m_general.GetDlgItemText(1014, m_shownSize);
    if (!m_picture.empty()) {
      // The video page when there is one: it shows the most.
      if (GetPageCount() > 1) SetActivePage(1);
      enginetest::Pump();
      zr::ui::SaveWindowImage(m_hWnd, m_picture.c_str());
    }
    // Pressing Cancel ends the modal loop, which is why DoModal is expected to return IDCANCEL.
    PressButton(PSBTN_CANCEL);
    return FALSE;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CProbeSheet, CQVFileInfoPropertySheet)
  ON_MESSAGE(WM_KICKIDLE, OnKickIdle)
END_MESSAGE_MAP()

std::string Fmt(const char* format, double value) {
  // The %g format drops trailing zeros, so 320 prints as 320 and 44.1 as 44.1, the form in which
  // the sheet's texts are expected.
  CString s;
  s.Format(format, value);
  return std::string(s);
}

TEST_F(MediaDetailsTest, FileInformationSheetShowsFfprobesFigures) {
  for (const Clip& c : kClips) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.name);
    const auto& probe = Probed(c.name);
    CProbeSheet sheet(path.c_str(), nullptr);
    // The picture is saved only when the variable names a folder, and only for one clip; otherwise
    // m_picture stays empty and the handler skips that step.
    if (const char* folder = getenv("ZR_SCREENS_DIR"); folder && std::string(c.name) == "wide.mp4")
      sheet.m_picture = std::string(folder) + "/file_info_sheet.png";
    // DoModal reports its own failure as -1, so -2 means that it never returned a value.
    INT_PTR shown = -2;
    ENGINE_ASSERT_NO_THROW(shown = sheet.DoModal());
    EXPECT_EQ(IDCANCEL, shown);
    std::vector<std::string> tabs = {"General"};
    if (c.video) tabs.push_back("Video");
    if (c.audio) tabs.push_back("Audio");
    EXPECT_EQ(tabs, sheet.m_tabs);
    EXPECT_FALSE(sheet.m_okShown);
    EXPECT_STREQ("Close", sheet.m_cancelText);

    // The strings are members of the page objects, so they can still be read after the sheet's
    // window has closed.
    const CString* general = sheet.m_general.m_strValue;
    EXPECT_STREQ(c.name, general[0]);
    EXPECT_STREQ(c.name, sheet.m_shownName);
    EXPECT_STREQ(general[2], sheet.m_shownSize);
    EXPECT_STREQ(dir_->path().c_str(), general[1]);
    CString bytes = general[2];
    // Thousands separators are removed so that the exact byte count can be searched for:
    // (1,234,567) becomes (1234567). The brackets keep a longer number from matching by its tail.
    bytes.Remove(',');
    EXPECT_NE(std::string::npos, std::string(bytes).find("(" + std::to_string(fftest::ReadFile(path).size()) + ")"))
        << general[2];
    for (int i = 3; i < 6; ++i) EXPECT_STRNE("None", general[i]);

    const CString* video = sheet.m_video.m_strValue;
    if (c.video) {
      EXPECT_EQ(Fmt("%g Pixels", Num(probe, "video.width")), std::string(video[1]));
      EXPECT_EQ(Fmt("%g Pixels", Num(probe, "video.height")), std::string(video[2]));
      // Reading stops at the first character that is not part of a number, so the unit after the
      // figure does no harm here or in the checks below.
      const double seconds = std::atof(video[3]);
      EXPECT_NEAR(Num(probe, "format.duration"), seconds, 0.1);
      const std::string rate = probe.at("video.r_frame_rate");
      // ffprobe writes the rate as a fraction. For 25/1 the first atof stops at the slash with 25
      // and the second starts after it with 1, giving 25.
      const double fps = std::atof(rate.c_str()) / std::atof(rate.c_str() + rate.find('/') + 1);
      EXPECT_NEAR(fps, std::atof(video[5]), 0.01) << video[5];
      EXPECT_NE(std::string::npos, std::string(video[5]).find(" Frames/Second"));
      // The frame count is checked against the sheet's own duration, so only rounding and a frame
      // at either end need the margin of 1.5.
      EXPECT_NEAR(fps * seconds, std::atof(video[4]), 1.5);
      EXPECT_NE(std::string::npos, std::string(video[6]).find(" KB/Second")) << video[6];
      if (Has(probe, "video.bit_rate"))
        EXPECT_NEAR(Num(probe, "video.bit_rate") / 8192, std::atof(video[6]), 0.05 * std::atof(video[6])) << video[6];
    } else {
      // The page is not among the tabs, yet its strings must still hold the placeholder and not be
      // left empty.
      for (int i = 0; i < sheet.m_video.GetValueCount(); ++i) EXPECT_STREQ("None", video[i]);
    }
    const CString* audio = sheet.m_audio.m_strValue;
    if (c.audio) {
      EXPECT_EQ(Fmt("%g Khz", Num(probe, "audio.sample_rate") / 1000), std::string(audio[2]));
      const int channels = int(Num(probe, "audio.channels"));
      // Only one and two channels have a name; the six of tone.wav appear as the bare number.
      EXPECT_STREQ(channels == 1 ? "1 (Mono)" : channels == 2 ? "2 (Stereo)" : std::to_string(channels).c_str(),
                   audio[4]);
      if (Has(probe, "audio.bit_rate"))
        EXPECT_NEAR(Num(probe, "audio.bit_rate") / 8 / 1024, std::atof(audio[1]), 0.03 * std::atof(audio[1]));
      EXPECT_NE(std::string::npos, std::string(audio[1]).find(" KB/Second")) << audio[1];
    } else {
      for (int i = 0; i < sheet.m_audio.GetValueCount(); ++i) EXPECT_STREQ("None", audio[i]);
    }
  }
}

TEST_F(MediaDetailsTest, FileInformationOfAnUnreadableFileIsNotShown) {
  fftest::WriteFile(Path("text.avi"), "not a media file at all");
  for (const char* name : {"text.avi", "absent.avi"}) {
    CProbeSheet sheet(Path(name).c_str(), nullptr);
    try {
      // DoModal must throw before the sheet's loop runs, so the handler never fills m_tabs, and
      // the check below finds it empty.
      sheet.DoModal();
      ADD_FAILURE() << name;
    } catch (const CZRHRFailedException&) {
    }
    EXPECT_TRUE(sheet.m_tabs.empty()) << name;
  }
}

// ---- drives ----

using zrtest::DriveScope;
using zrtest::FakeDrives;

// The temporary stream is closed at the end of the statement, so the file is on disk, one byte
// long, when the function returns.
void Touch(const std::string& path) { std::ofstream(path).put('x'); }

// An empty root stands for a drive without a disc: it is marked as not mounted and its root is
// made from the device name, so /dev/sr4 gives /dev/sr4/. Roots end in a slash, as the expected
// entries do.
win32::Volume Optical(const std::string& device, const std::string& root) {
  win32::Volume v;
  v.device = device;
  v.driveType = DRIVE_CDROM;
  v.mounted = !root.empty();
  v.root = root.empty() ? device + "/" : root + "/";
  v.fsType = "udf";
  return v;
}

// A list entry reduced to what the steps compare. In the expected tables the kind is 1 for the
// disc with MPEGAV, 2 for those with VIDEO_TS and 3 for the one with a .cda track.
struct Seen {
  std::string root;
  int kind;
  std::string first;
};

std::vector<Seen> Entries(CQVCONVEnumDrivesMedia& list) {
  std::vector<Seen> out;
  for (int i = 0; i < list.GetCount(); ++i) {
    SmartPtr<CZRFileUtility::CDriveInfo> e = list.GetAt(i);
    // An entry without files gives an empty name, so the first element is never read from an empty
    // array.
    out.push_back({std::string(e->m_strRoot), e->m_nDiscKind,
                   e->m_files.GetSize() ? std::string(e->m_files[0]) : std::string()});
  }
  return out;
}

bool operator==(const Seen& a, const Seen& b) { return a.root == b.root && a.kind == b.kind && a.first == b.first; }

// googletest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Seen; a failed comparison then prints the entries readably.
void PrintTo(const Seen& s, std::ostream* os) { *os << "{" << s.root << ", " << s.kind << ", " << s.first << "}"; }

TEST(DrivesMediaTest, DiscsOfTheOpticalDrivesAsTheyComeAndGo) {
  zrtest::TempDir dir;
  auto folder = [&](const std::string& name) {
    // CreateDirectoryA makes one level only, so a parent such as movie has to be created before
    // movie/VIDEO_TS.
    CreateDirectoryA(dir.file(name).c_str(), nullptr);
    return dir.file(name);
  };
  const std::string movie = folder("movie");
  folder("movie/VIDEO_TS");
  Touch(movie + "/VIDEO_TS/VIDEO_TS.IFO");
  const std::string music = folder("music");
  Touch(music + "/track01.cda");
  const std::string vcd = folder("vcd");
  folder("vcd/MPEGAV");
  Touch(vcd + "/MPEGAV/AVSEQ01.DAT");
  // A disc of plain files is expected in neither list, although its drive is optical and mounted.
  const std::string data = folder("data");
  Touch(data + "/readme.txt");
  const std::string second = folder("second");
  folder("second/VIDEO_TS");
  Touch(second + "/VIDEO_TS/VIDEO_TS.IFO");
  // A DVD copied to a hard disk: not an optical drive.
  win32::Volume disk;
  disk.root = dir.path() + "/";
  disk.device = "/dev/sda1";
  disk.fsType = "ext4";

  // Declared before the scope that points to it, so it is destroyed after that scope has ended.
  FakeDrives drives;
  drives.volumes = {Optical("/dev/sr0", movie), Optical("/dev/sr1", music), Optical("/dev/sr2", vcd),
                    Optical("/dev/sr3", data), Optical("/dev/sr4", ""), disk};
  DriveScope scope(&drives);

  // Each step replaces the whole drive table and gives the entries expected of both lists. The
  // same two list objects go through the steps in order, so a refresh must drop discs that have
  // gone as well as add new ones.
  struct Step {
    const char* what;
    std::vector<win32::Volume> volumes;
    std::vector<Seen> all, dvd;
  } const steps[] = {
      {"start",
       drives.volumes,
       {{movie + "/", 2, movie + "/VIDEO_TS/VIDEO_TS.IFO"}, {music + "/", 3, music + "/track01.cda"},
        {vcd + "/", 1, vcd + "/MPEGAV/AVSEQ01.DAT"}},
       {{movie + "/", 2, movie + "/VIDEO_TS/VIDEO_TS.IFO"}}},
      {"a DVD put into the empty drive",
       {Optical("/dev/sr0", movie), Optical("/dev/sr1", music), Optical("/dev/sr2", vcd), Optical("/dev/sr3", data),
        Optical("/dev/sr4", second), disk},
       {{movie + "/", 2, movie + "/VIDEO_TS/VIDEO_TS.IFO"}, {music + "/", 3, music + "/track01.cda"},
        {vcd + "/", 1, vcd + "/MPEGAV/AVSEQ01.DAT"}, {second + "/", 2, second + "/VIDEO_TS/VIDEO_TS.IFO"}},
       {{movie + "/", 2, movie + "/VIDEO_TS/VIDEO_TS.IFO"}, {second + "/", 2, second + "/VIDEO_TS/VIDEO_TS.IFO"}}},
      {"the first DVD and the audio CD taken out",
       {Optical("/dev/sr0", ""), Optical("/dev/sr1", ""), Optical("/dev/sr2", vcd), Optical("/dev/sr3", data),
        Optical("/dev/sr4", second), disk},
       {{vcd + "/", 1, vcd + "/MPEGAV/AVSEQ01.DAT"}, {second + "/", 2, second + "/VIDEO_TS/VIDEO_TS.IFO"}},
       {{second + "/", 2, second + "/VIDEO_TS/VIDEO_TS.IFO"}}},
      {"no optical drives", {disk}, {}, {}},
  };
  SmartPtr<CQVCONVEnumDrivesMedia> all = new CQVCONVEnumDrivesMedia;
  SmartPtr<CQVCONVEnumDrivesMedia> dvd = new CQVCONVEnumDrivesMediaDVD;
  // Creating the list does not fill it; the entries come with Refresh.
  EXPECT_EQ(0, all->GetCount());
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // The scope was given the address of drives, so changing the table in place is enough and no
    // new scope is needed.
    drives.volumes = s.volumes;
    all->Refresh();
    dvd->Refresh();
    // In the order the system lists its drives.
    CStringArray roots;
    GetCdRomDrives(roots);
    auto inDriveOrder = [&](std::vector<Seen> v) {
      // The tables above are written in device order, while the lists follow GetCdRomDrives. The
      // rank is the position of an entry's root there; a root that is not listed gets -1 and sorts
      // to the front.
      auto rank = [&](const Seen& e) {
        for (INT_PTR i = 0; i < roots.GetSize(); ++i)
          if (e.root == std::string(roots[i])) return i;
        return INT_PTR(-1);
      };
      std::stable_sort(v.begin(), v.end(), [&](const Seen& a, const Seen& b) { return rank(a) < rank(b); });
      return v;
    };
    EXPECT_EQ(inDriveOrder(s.all), Entries(*all));
    EXPECT_EQ(inDriveOrder(s.dvd), Entries(*dvd));
  }

  // The dialog's folder in place of the drives: a folder holding VIDEO_TS.
  dvd->RemoveAll();
  // Entries can also be added by hand: the same disc detection is run on a plain folder, and its
  // result must look like that of a DVD in a drive.
  dvd->Add(GetFileUtility()->GetDriveInfo(second.c_str()));
  ASSERT_EQ(1, dvd->GetCount());
  EXPECT_EQ(2, dvd->GetAt(0)->m_nDiscKind);
  EXPECT_EQ(second + "/VIDEO_TS/VIDEO_TS.IFO", std::string(dvd->GetAt(0)->m_files[0]));

  // With one entry in the list, these are the nearest indexes on either side of the valid 0.
  for (int index : {-1, 1}) {
    try {
      dvd->GetAt(index);
      ADD_FAILURE() << index;
    } catch (CException* e) {
      // MFC exceptions are thrown as pointers, and the handler that ends one has to delete it.
      e->Delete();
    }
    try {
      dvd->RemoveAt(index);
      ADD_FAILURE() << index;
    } catch (CException* e) {
      e->Delete();
    }
  }
  // The refused removals must have left the single entry in place, so this valid one empties the
  // list.
  dvd->RemoveAt(0);
  EXPECT_EQ(0, dvd->GetCount());
}

}  // namespace
