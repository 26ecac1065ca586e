// Thumbnails of every file of a folder and the media information of one file, through the
// converter's factory and media-information wrapper, beside ffmpeg and ffprobe doing the same for
// the same files in the same run; medians of several runs. Run by run.sh:
//   ZR_BENCH_DIR=<folder> ZR_BENCH_FILE=<file> ZR_BENCH_RUNS=<n> qv_engine_media_bench
#include <gtest/gtest.h>

#include <qedit.h>
#include <uuids.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/exception.h"
#include "core/file_utility.h"
#include "engine/media_info.h"
#include "engine/thumbnails_factory.h"
#include "engine_test_support.h"
#include "objects/media_info.h"
#include "media/media_type.h"

namespace {

// Works on its own copy, so the caller's samples keep their run order. The element at size / 2 is
// the upper middle for an even count: 20 samples give index 10, the eleventh smallest. The vector
// must not be empty.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Measures with steady_clock, which a change of the system time during a run cannot move.
template <class F>
double Seconds(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A variable that is set but empty counts as unset and gives the fallback.
std::string Env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

TEST(MediaBench, ThumbnailsAndMediaInformation) {
  const std::string folder = Env("ZR_BENCH_DIR", "");
  const std::string one = Env("ZR_BENCH_FILE", "");
  // Text that is not a number becomes 0 in atoi and is raised to 1 here, so each sample vector
  // gets at least one entry before Median reads it.
  const int runs = std::max(1, std::atoi(Env("ZR_BENCH_RUNS", "5").c_str()));
  ASSERT_FALSE(folder.empty());
  ASSERT_FALSE(one.empty());

  zrtest::RegistryScope* registry = nullptr;
  DWORD mapper = 0;
  dshowtest::RegisterForSuite(registry, mapper);
  std::vector<DWORD> cookies;
  IClassFactory* factory = nullptr;
  // Registering the factory in this process lets COM create the class without a registry entry for
  // it.
  ASSERT_EQ(S_OK, DllGetClassObject(CLSID_MediaDet, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
  // The slot is added first, so that &cookies.back() points at an element of this registration.
  cookies.push_back(0);
  ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_MediaDet, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                        &cookies.back()));
  // The registration holds its own reference, so the local one can go at once.
  factory->Release();
  HMODULE library = LoadLibraryA(ZRMM17_PATH);
  ASSERT_NE(nullptr, library);
  auto libraryGet = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(library, "DllGetClassObject"));
  for (const CLSID* clsid : {&CLSID_zrmmMediaInfo, &CLSID_zrmmMediaType}) {
    ASSERT_EQ(S_OK, libraryGet(*clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    cookies.push_back(0);
    ASSERT_EQ(S_OK, CoRegisterClassObject(*clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &cookies.back()));
    factory->Release();
  }

  CStringArray files;
  FindFiles(files, folder.c_str(), false, "*.*", false);
  ASSERT_GT(files.GetSize(), 0);

  // Thumbnails: our factory for every file, then ffmpeg's first frame of each at the same size.
  std::vector<double> ours, ffmpeg;
  int made = 0;
  for (int run = 0; run < runs; ++run) {
    ours.push_back(Seconds([&] {
      SmartPtr<CZRThumbnailsFactory2> thumbnails = new CZRThumbnailsFactory2;
      // Set back in every run, so the printed number is that of the last run and not a sum.
      made = 0;
      for (INT_PTR i = 0; i < files.GetSize(); ++i) {
        // Stays null when MakeThumbnail throws before handing out a buffer, and delete[] accepts
        // null. A failed file still counts in the time, but not in `made`.
        BYTE* bits = nullptr;
        try {
          thumbnails->MakeThumbnail(files[i], 160, 120, &bits);
          ++made;
        } catch (const CZRException&) {
        }
        delete[] bits;
      }
    }));
    ffmpeg.push_back(Seconds([&] {
      for (INT_PTR i = 0; i < files.GetSize(); ++i)
        fftest::Run("ffmpeg -nostdin -v error -threads 1 -i '" + std::string(files[i]) +
                    "' -frames:v 1 -vf scale=160:-2 -f rawvideo -pix_fmt bgr24 - >/dev/null");
    }));
  }
  std::printf("thumbnails of %d files (%d made): ours %.3f s, ffmpeg %.3f s, ours/ffmpeg %.2f (medians of %d)\n",
              int(files.GetSize()), made, Median(ours), Median(ffmpeg), Median(ours) / Median(ffmpeg), runs);

  // Media information of one file: what the converter asks of a source.
  std::vector<double> info, ffprobe;
  // Four rounds for each configured run: the default of 5 gives 20 samples.
  for (int run = 0; run < runs * 4; ++run) {
    info.push_back(Seconds([&] {
      SmartPtr<CZRMediaInfo> media = new CZRMediaInfo(TRUE);
      media->SetSourceFile(one.c_str());
      // The stream flags decide which questions follow, so a file without video is not asked for
      // its picture size.
      const bool audio = media->HasAudio(), video = media->HasVideo();
      media->GetSourceDuration();
      if (video) media->GetVideoSize();
      if (audio || video) media->GetTotalBitRate();
    }));
    ffprobe.push_back(Seconds([&] {
      fftest::Run("ffprobe -v error -show_format -show_streams '" + one + "' >/dev/null");
    }));
  }
  std::printf("media information of %s: ours %.1f ms, ffprobe %.1f ms, ours/ffprobe %.2f (medians of %d)\n",
              one.c_str(), Median(info) * 1000, Median(ffprobe) * 1000, Median(info) / Median(ffprobe), runs * 4);

  // The class objects are revoked before FreeLibrary, because COM would otherwise hold factories
  // whose code is no longer loaded.
  for (DWORD cookie : cookies) CoRevokeClassObject(cookie);
  FreeLibrary(library);
  dshowtest::UnregisterForSuite(registry, mapper);
}

}  // namespace
