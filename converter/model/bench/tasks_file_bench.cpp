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
  const std::string clip = Folder() + "/clip.mp4";
  const std::string make = "mkdir -p '" + Folder() + "' && ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=10:duration=1 "
                           "-f lavfi -i sine=duration=1 -c:v libx264 -c:a aac -shortest '" + clip + "'";
  qvruntime::Require(std::system(make.c_str()) == 0, "ffmpeg clip");
  SmartPtr<CQVCONVJobsCollection> one = new CQVCONVJobsCollection;
  SmartPtr<CQVCONVSourceInfo> source = new CQVCONVSourceInfo(clip.c_str());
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
    for (auto _ : state) SaveArchiveFile(path.c_str(), [&](CArchive& ar) { jobs->Serialize(ar); });
    state.SetItemsProcessed(state.iterations() * kTasks);
  }
  qvruntime::ReleaseConverters();
}
BENCHMARK(BM_TasksFileSave)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
