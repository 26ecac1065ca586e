// Costs of a task's stored records: the source info, streams, target format (with its codec
// settings, meta options, tags and still options), target info and the three processing options,
// read and written as the task list does, against the registered library.
#include <benchmark/benchmark.h>

#include <vector>

#include "model/processing_options.h"
#include "model/source_info.h"
#include "model/target_format.h"
#include "model/target_meta_options.h"
#include "model/target_info.h"
#include "model/tests/record_bytes.h"
#include "model/tests/registered_runtime.h"

namespace {

// The records are written back to back into one archive, so the order of the vector is the layout
// of the bytes.
std::vector<BYTE> StoreAll(const std::vector<IZRSerializable*>& records) {
  return modeltest::Store([&](CArchive& ar) {
    for (IZRSerializable* r : records) r->Serialize(ar);
  });
}

// Must get the records in the order StoreAll had. It reads into the existing objects and makes no
// new ones.
void LoadAll(const std::vector<BYTE>& bytes, const std::vector<IZRSerializable*>& records) {
  modeltest::Load(bytes, [&](CArchive& ar) {
    for (IZRSerializable* r : records) r->Serialize(ar);
  });
}

void BM_TaskRecordsReadAndWritten(benchmark::State& state) {
  // The benchmark library may call this function several times while it settles the iteration
  // count; the static makes the set-up run once.
  static const bool ready = qvruntime::SetUp();
  (void)ready;
  {
    SmartPtr<CQVCONVSourceInfo> source = new CQVCONVSourceInfo;
    SmartPtr<CQVCONVStreamsInfo> streams = new CQVCONVStreamsInfo(31);
    SmartPtr<CQVCONVTargetFormat> format = new CQVCONVTargetFormat(1, 1, 1, 0, 0);
    format->SetFormatId(1005);
    format->GetTags()->SetTag(QVTAG_MP4_TITLE, "title");
    SmartPtr<CQVCONVTargetInfo> target = new CQVCONVTargetInfo;
    SmartPtr<CQVCONVResizeInfo> resize = new CQVCONVResizeInfo(320, 240);
    SmartPtr<CQVCONVCropInfo> crop = new CQVCONVCropInfo;
    SmartPtr<CQVCONVDeInterlaceInfo> deinterlace = new CQVCONVDeInterlaceInfo;
    // The vector holds plain pointers; the smart pointers above own the records and must outlive
    // it.
    const std::vector<IZRSerializable*> records{source, streams, format, static_cast<CQVCONVVideoOptionsInfo*>(resize),
                                                static_cast<CQVCONVVideoOptionsInfo*>(crop),
                                                static_cast<CQVCONVVideoOptionsInfo*>(deinterlace), target};
    // The first store is not timed and only supplies input. Each iteration then loads the bytes
    // and replaces them with a fresh store, so one item is one read plus one write.
    std::vector<BYTE> bytes = StoreAll(records);
    for (auto _ : state) {
      LoadAll(bytes, records);
      bytes = StoreAll(records);
      benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations());
  }
  // Runs after the inner block has closed, when the records' smart pointers are already gone.
  qvruntime::ReleaseConverters();
}
BENCHMARK(BM_TaskRecordsReadAndWritten)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
