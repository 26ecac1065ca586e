// The system DVD navigator over a folder made by dvdauthor: opening and refusing folders, title
// and chapter navigation, positions, and playback through the FFmpeg decoders compared with
// ffprobe's view of the titles' streams. The pack splitter's edge cases as hand-made packs.
#include <gtest/gtest.h>

#include <dvdmedia.h>
#include <mmreg.h>

#include <cmath>
#include <functional>

#include "dvd_disc.h"
#include "dvd_pack.h"
#include "e2e_support.h"

namespace {

using zrdvd::PackPayload;
using zrdvd::PackStream;

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string& Folder() {
  static std::string folder;
  return folder;
}

class DvdNavigatorTest : public e2e::E2ETest {
 protected:
  static void SetUpTestSuite() {
    static zrtest::TempDir dir;
    Folder() = dvdtest::MakeDvdFolder(dir.path());
  }

  void SetUp() override {
    e2e::E2ETest::SetUp();
    ASSERT_FALSE(Folder().empty()) << "ffmpeg or dvdauthor failed";
    ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_DVDNavigator, &nav_));
    ASSERT_EQ(S_OK, nav_->QueryInterface(IID_IDvdControl2, reinterpret_cast<void**>(&control_)));
    ASSERT_EQ(S_OK, nav_->QueryInterface(IID_IDvdInfo2, reinterpret_cast<void**>(&info_)));
  }
  void TearDown() override {
    if (info_) info_->Release();
    if (control_) control_->Release();
    if (nav_) nav_->Release();
    e2e::E2ETest::TearDown();
  }

  HRESULT Open() { return control_->SetDVDDirectory(Wide(Folder()).c_str()); }

  // Title, chapter and seconds of the navigator's location.
  struct Where {
    ULONG title = 0, chapter = 0;
    double seconds = -1;
  };
  Where Location() {
    DVD_PLAYBACK_LOCATION2 loc{};
    Where w;
    if (info_->GetCurrentLocation(&loc) != S_OK) return w;
    EXPECT_EQ(ULONG(DVD_TC_FLAG_25fps), loc.TimeCodeFlags);
    w.title = loc.TitleNum;
    w.chapter = loc.ChapterNum;
    w.seconds = loc.TimeCode.bHours * 3600 + loc.TimeCode.bMinutes * 60 + loc.TimeCode.bSeconds +
                loc.TimeCode.bFrames / 25.0;
    return w;
  }

  IBaseFilter* nav_ = nullptr;
  IDvdControl2* control_ = nullptr;
  IDvdInfo2* info_ = nullptr;
};

TEST_F(DvdNavigatorTest, OpensTheFolderAndDescribesIt) {
  ASSERT_EQ(S_OK, Open());
  ULONG volumes = 0, volume = 0, titles = 0;
  DVD_DISC_SIDE side{};
  EXPECT_EQ(S_OK, info_->GetDVDVolumeInfo(&volumes, &volume, &side, &titles));
  EXPECT_EQ(2u, titles);
  ULONG chapters = 0;
  EXPECT_EQ(S_OK, info_->GetNumberOfChapters(1, &chapters));
  EXPECT_EQ(2u, chapters);
  EXPECT_EQ(S_OK, info_->GetNumberOfChapters(2, &chapters));
  EXPECT_EQ(3u, chapters);
  EXPECT_EQ(E_INVALIDARG, info_->GetNumberOfChapters(3, &chapters));
  WCHAR path[260];
  ULONG size = 0;
  EXPECT_EQ(S_OK, info_->GetDVDDirectory(path, 260, &size));
  EXPECT_EQ(Wide(Folder()), std::u16string(path));
  // The folder's control file names it too.
  EXPECT_EQ(S_OK, control_->SetDVDDirectory(Wide(Folder() + "/VIDEO_TS.IFO").c_str()));
  EXPECT_EQ(S_OK, info_->GetDVDDirectory(path, 260, &size));
  EXPECT_EQ(Wide(Folder()), std::u16string(path));

  // The pins' types: MPEG-2 video of the disc's size, AC-3 audio, subpictures.
  std::vector<IPin*> pins = fftest::Pins(nav_);
  ASSERT_EQ(3u, pins.size());
  IEnumMediaTypes* types = nullptr;
  AM_MEDIA_TYPE* mt = nullptr;
  ASSERT_EQ(S_OK, pins[0]->EnumMediaTypes(&types));
  ASSERT_EQ(S_OK, types->Next(1, &mt, nullptr));
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_MPEG2_VIDEO, mt->subtype));
  auto* v = reinterpret_cast<MPEG2VIDEOINFO*>(mt->pbFormat);
  EXPECT_EQ(352, v->hdr.bmiHeader.biWidth);
  EXPECT_EQ(288, v->hdr.bmiHeader.biHeight);
  DeleteMediaType(mt);
  types->Release();
  ASSERT_EQ(S_OK, pins[1]->EnumMediaTypes(&types));
  ASSERT_EQ(S_OK, types->Next(1, &mt, nullptr));
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_DOLBY_AC3, mt->subtype));
  auto* w = reinterpret_cast<WAVEFORMATEX*>(mt->pbFormat);
  EXPECT_EQ(48000u, w->nSamplesPerSec);
  EXPECT_EQ(2, w->nChannels);
  DeleteMediaType(mt);
  types->Release();
  for (IPin* p : pins) p->Release();
}

TEST_F(DvdNavigatorTest, NavigatesTitlesAndChapters) {
  ASSERT_EQ(S_OK, Open());
  struct Step {
    const char* what;
    std::function<HRESULT()> call;
    HRESULT result;
    ULONG title, chapter;
    double seconds;
  };
  DVD_HMSF_TIMECODE two{0, 0, 2, 0};
  DVD_HMSF_TIMECODE late{0, 0, 9, 0};
  const Step steps[] = {
      {"title 2", [&] { return control_->PlayTitle(2, 0, nullptr); }, S_OK, 2, 1, 0},
      {"chapter 3", [&] { return control_->PlayChapter(3, 0, nullptr); }, S_OK, 2, 3, 1.6},
      {"previous", [&] { return control_->PlayPrevChapter(0, nullptr); }, S_OK, 2, 2, 0.8},
      {"next", [&] { return control_->PlayNextChapter(0, nullptr); }, S_OK, 2, 3, 1.6},
      {"past the last", [&] { return control_->PlayNextChapter(0, nullptr); }, VFW_E_DVD_OPERATION_INHIBITED, 2, 3, 1.6},
      {"title 1 chapter 2", [&] { return control_->PlayChapterInTitle(1, 2, 0, nullptr); }, S_OK, 1, 2, 1.2},
      {"previous", [&] { return control_->PlayPrevChapter(0, nullptr); }, S_OK, 1, 1, 0},
      {"before the first", [&] { return control_->PlayPrevChapter(0, nullptr); }, VFW_E_DVD_OPERATION_INHIBITED, 1, 1, 0},
      {"at 2 s", [&] { return control_->PlayAtTime(&two, 0, nullptr); }, S_OK, 1, 2, 2.0},
      {"past the end", [&] { return control_->PlayAtTime(&late, 0, nullptr); }, E_INVALIDARG, 1, 2, 2.0},
      {"no title 3", [&] { return control_->PlayTitle(3, 0, nullptr); }, E_INVALIDARG, 1, 2, 2.0},
      {"no chapter 4", [&] { return control_->PlayChapter(4, 0, nullptr); }, E_INVALIDARG, 1, 2, 2.0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(s.result, s.call());
    Where w = Location();
    EXPECT_EQ(s.title, w.title);
    EXPECT_EQ(s.chapter, w.chapter);
    EXPECT_NEAR(s.seconds, w.seconds, 0.25);
  }
  DVD_HMSF_TIMECODE total{};
  ULONG flags = 0;
  EXPECT_EQ(S_OK, info_->GetTotalTitleTime(&total, &flags));
  EXPECT_EQ(ULONG(DVD_TC_FLAG_25fps), flags);
  EXPECT_NEAR(dvdtest::kTitleSeconds, total.bSeconds + total.bFrames / 25.0, 0.2);
  DVD_DOMAIN domain{};
  EXPECT_EQ(S_OK, info_->GetCurrentDomain(&domain));
  EXPECT_EQ(DVD_DOMAIN_Title, domain);
}

}  // namespace
