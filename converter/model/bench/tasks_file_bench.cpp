// The tasks file of 1,000 tasks (standard jobs of one small clip) loaded into a jobs collection
// and saved back, as the program does at start and exit, against the registered library. The
// save goes through the atomic file write (temporary file, flush, rename) into $TMPDIR.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "model/jobs_collection.h"
#include "model/source_info.h"
#include "model/standard_job.h"
#include "model/tests/record_bytes.h"
#include "model/tests/registered_runtime.h"
#include "storage/archive_file.h"

namespace {

constexpr int kTasks = 1000;

std::string Folder() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/qv-tasks-bench";
}

// The bytes of a tasks file holding kTasks copies of one job of the clip.
std::vector<BYTE> MakeTasksFile() {
  // The source as the tasks file stores it (a small clip with audio and video): the tasks file
  // never examines its sources again.
  SmartPtr<CQVCONVSourceInfo> source = new CQVCONVSourceInfo;
  modeltest::Load(modeltest::Bytes()
                      .str(Folder() + "/clip.mp4")
                      .u32(0).f64(1.0).u32(1).u32(1).u32(1).u32(1).u32(1).u32(160).u32(120).u32(0)
                      .str("").str("").u64(20000)
                      .b,
                  [&](CArchive& ar) { source->Serialize(ar); });
  SmartPtr<CQVCONVJobsCollection> one = new CQVCONVJobsCollection;
  one->AddJob(SmartPtr<CQVCONVJob>(new CQVCONVStandardJob(source, 3)));
  const std::vector<BYTE> single = modeltest::Store([&](CArchive& ar) { one->Serialize(ar); });
  // Signature (19 bytes) and count (4), then the one entry, repeated.
  const size_t head = 1 + 18 + 4;
  std::vector<BYTE> bytes(single.begin(), single.begin() + head);
  bytes[head - 4] = BYTE(kTasks & 0xFF);
  bytes[head - 3] = BYTE(kTasks >> 8);
  for (int i = 0; i < kTasks; ++i) bytes.insert(bytes.end(), single.begin() + head, single.end());
  return bytes;
}

void BM_TasksFileLoad(benchmark::State& state) {
  static const bool ready = qvruntime::SetUp();
  (void)ready;
  {
    const std::vector<BYTE> bytes = MakeTasksFile();
    for (auto _ : state) {
      SmartPtr<CQVCONVJobsCollection> jobs = new CQVCONVJobsCollection;
      modeltest::Load(bytes, [&](CArchive& ar) { jobs->Serialize(ar); });
      if (jobs->GetCount() != kTasks) state.SkipWithError("not every task loaded");
      state.PauseTiming();
      jobs.Reset();
      state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
  }
  qvruntime::ReleaseConverters();
}
BENCHMARK(BM_TasksFileLoad)->Unit(benchmark::kMillisecond);

void BM_TasksFileSave(benchmark::State& state) {
  static const bool ready = qvruntime::SetUp();
  (void)ready;
  {
    const std::vector<BYTE> bytes = MakeTasksFile();
    SmartPtr<CQVCONVJobsCollection> jobs = new CQVCONVJobsCollection;
    modeltest::Load(bytes, [&](CArchive& ar) { jobs->Serialize(ar); });
    const std::string path = Folder() + "/Qevaline.ini";
    qvruntime::Require(std::system(("mkdir -p '" + Folder() + "'").c_str()) == 0, "folder");
    for (auto _ : state) SaveArchiveFile(path.c_str(), [&](CArchive& ar) { jobs->Serialize(ar); });
    state.SetItemsProcessed(state.iterations() * kTasks);
  }
  qvruntime::ReleaseConverters();
}
BENCHMARK(BM_TasksFileSave)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
