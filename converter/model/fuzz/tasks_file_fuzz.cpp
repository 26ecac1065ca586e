// libFuzzer target of the tasks file's collection record, read by a jobs collection against the
// real library (registered once, in a registry folder of the run's own). A record that loads
// stores to bytes that load and store again unchanged; a refused one leaves the list empty.
#include <cstddef>
#include <cstdint>

#include "core/fuzz/fuzz_archive.h"
#include "model/jobs_collection.h"
#include "model/tests/registered_runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = qvruntime::SetUp();
  (void)ready;
  {
    SmartPtr<CQVCONVJobsCollection> jobs = new CQVCONVJobsCollection;
    if (zrfuzz::Load(*jobs, data, size)) {
      const std::vector<BYTE> once = zrfuzz::Store(*jobs);
      SmartPtr<CQVCONVJobsCollection> again = new CQVCONVJobsCollection;
      zrfuzz::Check(zrfuzz::Load(*again, once), "stored record loads");
      zrfuzz::Check(zrfuzz::Store(*again) == once, "stores unchanged");
    } else {
      zrfuzz::Check(jobs->GetCount() == 0, "a refused file leaves no task");
    }
  }
  qvruntime::ReleaseConverters();
  return 0;
}
