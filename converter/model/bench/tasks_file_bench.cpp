// The tasks file of 1,000 tasks (standard jobs of one small clip) loaded into a jobs collection
// and saved back, as the program does at start and exit, against the registered library. The
// save goes through the atomic file write (temporary file, flush, rename) into $TMPDIR.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "model/jobs_collection.h"
#include "model/tests/registered_runtime.h"
#include "model/tests/tasks_file_bytes.h"
#include "storage/archive_file.h"

namespace {

constexpr int kTasks = 1000;

std::string Folder() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/qv-tasks-bench";
}

// The bytes of a tasks file holding kTasks copies of one job of the clip.
std::vector<BYTE> MakeTasksFile() { return modeltest::TasksFileBytes(Folder() + "/clip.mp4", kTasks); }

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
