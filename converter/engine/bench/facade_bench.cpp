// The cost of the converter facade: the same conversion (a 6 s clip to MPEG-4 + AAC in MP4, the
// iPod format) set up and run through a converter borrowed from the cache and through the same
// library calls on a reused conversion object, alternately, seven times each; the medians are
// printed and the facade may cost no more than 2 % over the direct road.
#include <gtest/gtest.h>

#include <atlbase.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "engine/converters_cache.h"
#include "engine_test_support.h"
#include "objects/convert_interfaces.h"

namespace {

using enginetest::ConverterWatcher;

// Direct hands this number to SetNotifyWindow and Client tests for it, so both must use the same
// constant. WM_APP starts the range Windows leaves to applications.
constexpr UINT kNotify = WM_APP + 3;
const char16_t kMpeg4[] = u"@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\Vorn MPEG4 Encoder (2.0)";
const char16_t kAac[] = u"@device:sw:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\{E2B7DD70-38C5-11D5-91F6-00104BDB8FF9}";
// Shared by Client, which stores the ending code, and Direct, which waits on it. A negative value
// means that no ending has arrived yet.
int g_end = -1;

// Runs inside Direct's DispatchMessageW. Only the three endings are stored; other kNotify messages
// are swallowed with 0 and leave the wait going.
LRESULT CALLBACK Client(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kNotify && (wParam == zrmmConvert_Notify_Complete || wParam == zrmmConvert_Notify_ErrorAbort ||
                         wParam == zrmmConvert_Notify_UserAbort))
    g_end = int(wParam);
  return msg == kNotify ? 0 : DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Takes the vector by value, so sorting leaves the caller's run order alone. With seven times it
// returns index 3, the fourth smallest, so one slow run cannot move it far. The vector must not be
// empty.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Runtime, temporary folder and clip are made once for the suite. Direct and Facade read the same
// clip but write different targets, so neither run touches the other's output.
class FacadeBench : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    runtime_.SetUp({ZRMM17_PATH, ZMMUX_PATH, ZMMP4ENC_PATH, ZMAACENC_PATH});
    dir_ = new zrtest::TempDir;
    // The shell reaches echo only when ffmpeg has succeeded, so a good run has text to compare
    // with the empty string.
    ASSERT_NE(fftest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=6 -f lavfi "
                          "-i sine=frequency=440:sample_rate=44100:duration=6 -c:v libx264 -preset ultrafast "
                          "-pix_fmt yuv420p -c:a aac -shortest '" + dir_->file("clip.mp4") + "' && echo ok"),
              "");
  }
  static void TearDownTestSuite() {
    // The cache and the shared notification window are let go while the runtime is still up; it is
    // torn down last.
    CQVCONVConvertersCache::ReleaseInstance();
    CZRNotificationTargetWnd::ReleaseShared();
    enginetest::Pump();
    delete dir_;
    runtime_.TearDown();
  }

  // The selection is set to -1 before the search, so a moniker that is not found does not leave
  // the previous choice standing. The index also starts at -1, and only a result of 0 or more is
  // applied.
  static void Select(IzrmmCompressors* list, const char16_t* moniker) {
    LONG index = -1;
    list->put_Selection(-1);
    list->Find(CComBSTR(moniker), &index);
    if (index >= 0) list->put_Selection(index);
  }

  // The library calls a borrowed converter makes (the reset to the defaults, then the set-up),
  // straight on one reused conversion object: seconds from the reset to the end.
  double Direct(IzrmmConvert13* convert, HWND window) {
    auto start = std::chrono::steady_clock::now();
    // Window handles carry only 32 significant bits even in 64-bit Windows, so the cast to LONG
    // loses nothing.
    convert->SetNotifyWindow(LONG(reinterpret_cast<INT_PTR>(window)), kNotify);
    convert->put_EnableStillCapture(VARIANT_FALSE);
    convert->put_PreviewVisible(VARIANT_FALSE);
    convert->put_VideoWindowFrame(0);
    convert->ResetSource();
    convert->ResetTarget();
    convert->put_AllowedStreams(31);
    CComPtr<IzrmmCompressors> video, audio;
    convert->get_VideoCompressors(&video);
    convert->get_AudioCompressors(&audio);
    Select(video, u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{1643E180-90F5-11CE-97D5-00AA0055595A}");
    Select(audio, u"@device:cm:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\1PCM");
    CComPtr<IzrmmProcessors> processors;
    convert->get_SelectedAudioProcessors(&processors);
    processors->RemoveAll();
    // The pointer must be empty before its address is passed out again: CComPtr asserts this in
    // debug builds, and overwriting a held interface would leak its reference.
    processors.Release();
    convert->get_SelectedVideoProcessors(&processors);
    processors->RemoveAll();
    convert->put_InterleaveMode(0);
    convert->put_TargetFormat(0);
    convert->put_TargetFile(CComBSTR(u"Dummy_direct"));
    convert->put_sourcefile(CComBSTR(dir_->file("clip.mp4").c_str()));
    convert->put_TargetFormat(20);
    Select(video, kMpeg4);
    Select(audio, kAac);
    convert->put_TargetFile(CComBSTR(dir_->file("direct.mp4").c_str()));
    // Must come before StartConvert: from the second run on, the code of the previous ending is
    // still here and would stop the loop below at once.
    g_end = -1;
    EXPECT_EQ(S_OK, convert->StartConvert());
    MSG msg;
    while (g_end < 0 && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    // GetMessageW returns 0 on WM_QUIT and -1 on an error. Either ends the loop with the code
    // still negative, and the run then fails here instead of passing as a short time.
    EXPECT_EQ(g_end, zrmmConvert_Notify_Complete);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  // Borrows the converter anew on each call, so the cache lookup is part of the measured time. The
  // smart pointers are destroyed only after the return value is computed, so their release is not.
  double Facade() {
    auto start = std::chrono::steady_clock::now();
    SmartPtr<CQVCONVCacheableConverterRef> entry = CQVCONVConvertersCache::GetInstance()->GetConverterRef();
    SmartPtr<CQVCONVConverter> converter = entry->GetConverter();
    SmartPtr<ConverterWatcher> watcher(new ConverterWatcher);
    // Attached before the start, so that the watcher is in place for whatever the conversion
    // reports.
    converter->Attach(watcher);
    converter->SetSourceFile(dir_->file("clip.mp4").c_str());
    converter->SetTargetFormat(1005);
    converter->SelectVideoCompressor(CString(kMpeg4));
    converter->SelectAudioCompressor(CString(kAac));
    converter->SetTargetFile(dir_->file("facade.mp4").c_str());
    converter->StartConvert();
    EXPECT_TRUE(watcher->WaitForEnd());
    // Reaching an end is not enough: exactly one completion must have been counted.
    EXPECT_EQ(watcher->Count(ZRMSG_CONVERTER_COMPLETE), 1);
    converter->Detach(watcher);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  static enginetest::Runtime runtime_;
  static zrtest::TempDir* dir_;
};

enginetest::Runtime FacadeBench::runtime_;
zrtest::TempDir* FacadeBench::dir_ = nullptr;

TEST_F(FacadeBench, FacadeCostsAtMostTwoPercent) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = Client;
  wc.lpszClassName = u"FacadeBenchClient";
  RegisterClassW(&wc);
  // Created on the test's own thread, because the message loop in Direct serves only windows of
  // the thread that runs it.
  HWND window = CreateWindowW(u"FacadeBenchClient", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  // Both objects are made once, as the cache makes its converter once.
  Facade();
  CComPtr<IzrmmConvert13> convert;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_zrmmConvert, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IzrmmConvert13),
                                   reinterpret_cast<void**>(&convert)));
  // Set once here, outside the timing, since Direct does not set these two properties again.
  convert->put_Preview(VARIANT_TRUE);
  convert->put_UseDVDSource(VARIANT_TRUE);
  std::vector<double> direct, facade;
  for (int i = 0; i < 7; ++i) {
    direct.push_back(Direct(convert, window));
    facade.push_back(Facade());
  }
  convert.Release();
  // Direct names this relative target on every run, so it would lie in the working directory,
  // outside the temporary folder.
  DeleteFile("Dummy_direct");
  DestroyWindow(window);
  double d = Median(direct), f = Median(facade);
  // With medians of 2.000 s and 2.030 s this prints +1.50 %, within the limit of 2.040 s. A faster
  // facade gives a negative figure and passes. Printing first keeps the numbers visible when the
  // check fails.
  std::printf("direct %.3f s, facade %.3f s, overhead %+.2f %%\n", d, f, (f / d - 1) * 100);
  EXPECT_LE(f, d * 1.02);
}

}  // namespace
