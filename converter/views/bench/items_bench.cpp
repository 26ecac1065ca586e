// Scrolling the thumbnails task list of 1,000 real tasks (standard jobs of one clip, each with its
// thumbnail made, loaded as from the tasks file), a page at a time, with the converter's row drawer, in a shown window on the
// offscreen platform against the registered library. Prints each frame's time, then the median
// and the 90th percentile (goal: under 16 ms a page).
//   items_bench [frames] [window width] [window height]
#include <afxwin.h>
#include <dshow.h>
#include <qedit.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/exception.h"
#include "core/items_collection.h"
#include "model/source_info.h"
#include "model/standard_job.h"
#include "model/target_format.h"
#include "model/tests/record_bytes.h"
#include "model/tests/registered_runtime.h"
#include "ui/drawing_items_list.h"
#include "ui/theme_support.h"
#include "views/job_item_draw.h"
#include "views/jobs_thumbnails.h"
#include "storage/rgb_bitmap.h"
#include "ui/bench/frame_timing.h"
#include "app/app.h"
#include "zr_ui.h"

namespace {

using benchui::Pump;
using benchui::Since;

class CBenchApp : public CWinApp {
 public:
  CBenchApp() : CWinApp("ItemsBench") {}
};
CBenchApp theApp;

class Tasks : public CZREnumeratedItemsCollection {
 public:
  void Serialize(CArchive&) override {}
};

// ffmpeg's first frame of the clip at 58 x 33 as bottom-up BGR rows padded to 4 bytes.
std::vector<BYTE> FfmpegFrame(const std::string& clip) {
  const std::string raw = clip + ".bgr";
  const std::string cmd = "ffmpeg -nostdin -v error -y -i '" + clip +
                          "' -frames:v 1 -vf scale=58:33,vflip -f rawvideo -pix_fmt bgr24 '" + raw + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  std::vector<BYTE> rows(size_t((58 * 3 + 3) / 4 * 4) * 33);
  FILE* f = std::fopen(raw.c_str(), "rb");
  if (f == nullptr) return {};
  for (int y = 0; y < 33; ++y)
    if (std::fread(rows.data() + size_t(y) * ((58 * 3 + 3) / 4 * 4), 1, 58 * 3, f) != 58 * 3) rows.clear();
  std::fclose(f);
  return rows;
}

}  // namespace

int Run(int argc, char** argv);

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const CZRException& e) {
    std::fprintf(stderr, "failed: %s\n", static_cast<LPCSTR>(e.GetMessage()));
    return 1;
  }
}

int Run(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const int width = argc > 2 ? std::atoi(argv[2]) : 1280;
  const int height = argc > 3 ? std::atoi(argv[3]) : 800;
  constexpr int kTasks = 1000;
  qvruntime::SetUp();
  // The media detector behind media information and thumbnails, as the runtime serves it.
  IClassFactory* factory = nullptr;
  DWORD cookie = 0;
  if (DllGetClassObject(CLSID_MediaDet, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK) return 1;
  CoRegisterClassObject(CLSID_MediaDet, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  factory->Release();
  if (!zr::ui::Initialize()) return 1;
  InitCommonControls();
  DetectCommonControls6();
  BindThemeLibrary();

  const char* tmp = std::getenv("TMPDIR");
  const std::string clip = std::string(tmp && *tmp ? tmp : "/tmp") + "/qv-items-bench.mp4";
  const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x180:rate=10:duration=2 -c:v "
                           "libx264 -preset ultrafast -pix_fmt yuv420p '" + clip + "'";
  if (std::system(make.c_str()) != 0) return 1;

  CWnd frame;
  frame.CreateEx(0, AfxRegisterWndClass(0), "Tasks", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, width, height),
                 nullptr, 0);
  theApp.m_pMainWnd = &frame;
  CRect client;
  frame.GetClientRect(&client);
  {
    auto t0 = std::chrono::steady_clock::now();
    SmartPtr<Tasks> tasks = new Tasks;
    // The source as the tasks file stores it: tasks loaded at start-up never examine it again.
    SmartPtr<CQVCONVSourceInfo> source = new CQVCONVSourceInfo;
    modeltest::Load(modeltest::Bytes()
                        .str(clip)
                        .u32(0).f64(2.0).u32(1).u32(1).u32(1).u32(0).u32(1).u32(320).u32(180).u32(0)
                        .str("").str("").u64(20000)
                        .b,
                    [&](CArchive& ar) { source->Serialize(ar); });
    for (int i = 0; i < kTasks; ++i) {
      SmartPtr<CQVCONVStandardJob> job = new CQVCONVStandardJob(source, 3);
      job->GetTargetFormat()->SetFormatId(1005);
      if (i % 7 == 3) job->SetQueued(CZRJobStatus::QueuedReady);
      if (i % 5 == 1) job->SetSelected(TRUE);
      tasks->Add(job.Get());
    }
    std::printf("%d tasks made in %.0f ms\n", kTasks, Since(t0));
    t0 = std::chrono::steady_clock::now();
    // Each row asks for its thumbnail; where the media detector cannot serve the clip in this
    // process, the row gets ffmpeg's frame of the same size instead (what is timed is the paint).
    const std::vector<BYTE> picturePixels = FfmpegFrame(clip);
    int made = 0;
    for (int i = 0; i < kTasks; ++i) {
      SmartPtr<CZRConvJobItemDrawImpl> drawer = static_cast<CQVCONVJob*>(tasks->GetAt(i).Get())->GetItemDrawImpl();
      drawer->RequestThumbnail();
      CZRRGBBitmap* picture = static_cast<CZRConvJobItemDrawer*>(drawer.Get())->GetThumbnail();
      if (!picture->IsEmpty()) ++made;
      else if (!picturePixels.empty()) picture->SetPixels(58, 33, picturePixels.data(), 0);
    }
    std::printf("%d of %d thumbnails made by the detector in %.0f ms\n", made, kTasks, Since(t0));

    CZRDrawingItemsListCtrl thumbs;
    thumbs.CreateList(&frame, client, 400);
    thumbs.SetModel(tasks.Get());
    thumbs.UpdateWindow();
    Pump();
    std::printf("thumbnails list: %d tasks, %d rows a page\n", thumbs.GetItemCount(),
                client.Height() / thumbs.GetRowHeight() + 1);
    benchui::Frames("thumbnails list page scroll", frames, [&](int) {
      // A page down, or back to the top from the last page.
      const bool last = thumbs.GetScrollPos(SB_VERT) >= thumbs.GetScrollLimit(SB_VERT);
      thumbs.SendMessage(WM_VSCROLL, last ? SB_TOP : SB_PAGEDOWN, 0);
      thumbs.UpdateWindow();
    }, 16, "page", "page");
    thumbs.DestroyWindow();
    thumbs.SetModel(nullptr);
  }
  ReleaseJobsThumbnailManager();
  qvruntime::ReleaseConverters();
  CoRevokeClassObject(cookie);
  theApp.m_pMainWnd = nullptr;
  frame.DestroyWindow();
  zr::ui::Shutdown();
  return 0;
}
