// The bytes of a tasks file of many tasks: count copies of one standard job of a small clip (with
// audio and video). The source is stored as the tasks file stores it, so loading the file never
// examines the clip again.
#pragma once

#include <string>
#include <vector>

#include "model/jobs_collection.h"
#include "model/source_info.h"
#include "model/standard_job.h"
#include "model/tests/record_bytes.h"

namespace modeltest {

inline std::vector<BYTE> TasksFileBytes(const std::string& clip, int count) {
  SmartPtr<CQVCONVSourceInfo> source = new CQVCONVSourceInfo;
  Load(Bytes()
           .str(clip)
           .u32(0).f64(1.0).u32(1).u32(1).u32(1).u32(1).u32(1).u32(160).u32(120).u32(0)
           .str("").str("").u64(20000)
           .b,
       [&](CArchive& ar) { source->Serialize(ar); });
  SmartPtr<CQVCONVJobsCollection> one = new CQVCONVJobsCollection;
  one->AddJob(SmartPtr<CQVCONVJob>(new CQVCONVStandardJob(source, 3)));
  const std::vector<BYTE> single = Store([&](CArchive& ar) { one->Serialize(ar); });
  // Signature (19 bytes) and count (4), then the one entry, repeated.
  const size_t head = 1 + 18 + 4;
  std::vector<BYTE> bytes(single.begin(), single.begin() + head);
  bytes[head - 4] = BYTE(count & 0xFF);
  bytes[head - 3] = BYTE(count >> 8);
  for (int i = 0; i < count; ++i) bytes.insert(bytes.end(), single.begin() + head, single.end());
  return bytes;
}

}  // namespace modeltest
