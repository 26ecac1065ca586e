// The EBML reader and the Matroska file model on outside bytes: open, the cue index, the duration
// from the last Cluster, every block of every Cluster with its frames, content encodings and the
// attached fonts' data.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "../tests/mkv_memreader.h"
#include "mkv_file.h"
#include "mkv_fonts.h"

namespace {

void WalkClusters(CMkvFile& f) {
  CMkvElement top(&f);
  std::unique_ptr<CMkvElement> seg(top.FirstChild(mkvid::Segment, true));
  if (!seg) return;
  std::unique_ptr<CMkvElement> c(seg->FirstChild(mkvid::Cluster, true));
  if (!c) return;
  do {
    CMkvCluster rec;
    f.ReadClusterTimecode(c.get(), &rec);
    std::unique_ptr<CMkvElement> b(c->FirstBlock());
    if (!b) continue;
    do {
      CMkvBlock blk;
      HRESULT hr = b->m_ID.Value() == mkvid::SimpleBlock ? f.ReadBlock(b.get(), &blk, true) : f.ReadBlockGroup(b.get(), &blk, true);
      if (FAILED(hr)) continue;
      f.TimecodeToTime(int64_t(rec.Timecode.Value()) + blk.Timecode);
      if (const CMkvTrackEntry* t = f.FindTrack(blk.TrackNumber.Value()))
        for (auto& frame : blk.Frames) CMkvFile::ApplyContentEncodings(*t, frame, 1);
    } while (b->NextBlock());
  } while (c->NextSibling(true));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto* reader = new CMkvMemoryReader(std::vector<uint8_t>(data, data + size));
  {
    CMkvFile file(reader, true);
    if (SUCCEEDED(file.Open())) {
      file.BuildClusterIndex();
      file.MediaDuration();
      for (const CMkvTrackEntry* t : file.AllTracks()) {
        CMkvBytes priv = t->CodecPrivate;
        CMkvFile::ApplyContentEncodings(*t, priv, 2);
      }
      WalkClusters(file);
      CFontInstaller fonts{CFontInstaller::EntryPoints()};
      fonts.InstallAttachedFonts(&file);
    }
  }
  reader->Release();
  return 0;
}
