// The Matroska file model: byte source, Segment records, blocks, content encodings, cue index.
#include "mkv_file.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "mkv_read.h"

using mkvread::Walk;

// Reads a Matroska stream through an IAsyncReader into records and answers questions about them.
// Open checks the EBML header through ReadEbmlHeader, which hands the Segment to ReadSegment to
// fill m_Segment. Cursors and readers share one position, m_Pos, so walking the tree also moves
// the point of the next read. BuildClusterIndex and MediaDuration work on the records Open left
// and count from m_ZeroPoint, the first Cluster's time. Positions in seek and cue entries are
// relative to m_Segment.PayloadPos and are checked against m_End before the code here seeks to
// them.
CMkvFile::CMkvFile(IAsyncReader* pReader, bool followSeekHeads)
    : m_bFollowSeekHeads(followSeekHeads), m_pReader(pReader) {
  if (m_pReader) {
    m_pReader->AddRef();
    LONGLONG total = 0, available = 0;
    if (SUCCEEDED(m_pReader->Length(&total, &available)) && total > 0) m_End = uint64_t(total);
  }
}

CMkvFile::~CMkvFile() {
  if (m_pReader) m_pReader->Release();
}

// Reads exactly count bytes or fails. Each piece that arrives moves m_Pos on, so a failure part
// way leaves the position and the buffer partly advanced. S_FALSE from SyncRead also ends the loop
// and is passed on, so callers must compare with S_OK; SUCCEEDED would take it for a full read.
HRESULT CMkvFile::Read(void* pBuffer, uint64_t count) {
  if (m_Pos >= m_End || !m_pReader) return E_FAIL;
  auto* p = static_cast<BYTE*>(pBuffer);
  while (count > 0) {
    uint64_t n = count;
    if (n > m_End - m_Pos) n = m_Pos < m_End ? m_End - m_Pos : 0;
    if (n > 0x7FFFFFFF) n = 0x7FFFFFFF;
    if (n == 0) return E_FAIL;
    HRESULT hr = m_pReader->SyncRead(LONGLONG(m_Pos), LONG(n), p);
    if (hr != S_OK) return hr;
    m_Pos += n;
    p += n;
    count -= n;
  }
  return S_OK;
}

// *pValue is written only after a whole read and keeps its old content on failure, here and in the
// wider overloads.
HRESULT CMkvFile::ReadBigEndian(uint16_t* pValue) {
  uint8_t b[2];
  HRESULT hr = Read(b, 2);
  if (hr == S_OK) *pValue = uint16_t((b[0] << 8) | b[1]);
  return hr;
}

HRESULT CMkvFile::ReadBigEndian(uint32_t* pValue) {
  uint8_t b[4];
  HRESULT hr = Read(b, 4);
  if (hr == S_OK) *pValue = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
  return hr;
}

HRESULT CMkvFile::ReadBigEndian(uint64_t* pValue) {
  uint8_t b[8];
  HRESULT hr = Read(b, 8);
  if (hr == S_OK) {
    uint64_t v = 0;
    for (uint8_t x : b) v = (v << 8) | x;
    *pValue = v;
  }
  return hr;
}

// Cuts the ID at its first NUL: Matroska strings may be padded with zero bytes, and a padded ID
// would not compare equal to a plain codec name.
std::string CMkvTrackEntry::CodecIdText() const {
  std::string s(CodecID.begin(), CodecID.end());
  size_t nul = s.find('\0');
  if (nul != std::string::npos) s.resize(nul);
  return s;
}


std::vector<const CMkvTrackEntry*> CMkvFile::AllTracks() const {
  std::vector<const CMkvTrackEntry*> all;
  for (const auto& list : m_Segment.Tracks)
    for (const auto& t : list) all.push_back(&t);
  return all;
}

const CMkvTrackEntry* CMkvFile::FindTrack(uint64_t number) const {
  for (const auto& list : m_Segment.Tracks)
    for (const auto& t : list)
      if (t.TrackNumber.Value() == number) return &t;
  return nullptr;
}

// The first entry for the ID decides: if it points outside the stream the answer is false and
// later entries are not tried. With PayloadPos 52 and a SeekPosition of 4000 the result is 4052.
bool CMkvFile::LookupSeek(uint32_t id, uint64_t* pPos) const {
  for (const auto& list : m_Segment.SeekHeads)
    for (const auto& s : list) {
      if (!s.SeekID.IsPresent() || s.SeekID.Value() != id) continue;
      // A position outside the stream is no entry (and cannot wrap around).
      uint64_t rel = s.SeekPosition.Value();
      if (m_Segment.PayloadPos > m_End || rel >= m_End - m_Segment.PayloadPos) return false;
      *pPos = m_Segment.PayloadPos + rel;
      return true;
    }
  return false;
}

// The scale is in nanoseconds per tick and the result in 100-ns units, hence the 100: timecode
// 1500 at scale 1000000 gives 15000000, or 1.5 seconds. The 128-bit product cannot overflow before
// the range tests.
int64_t CMkvFile::TimecodeToTime(int64_t timecode) const {
  // Saturates where the product leaves the 64-bit range (damaged scales or timecodes).
  __int128 t = __int128(timecode) * __int128(m_Segment.Info.TimecodeScale.Value()) / 100;
  if (t > INT64_MAX) return INT64_MAX;
  if (t < INT64_MIN) return INT64_MIN;
  return int64_t(t);
}

// A file without a Segment or a Cluster still opens with S_OK; only a wrong first ID or a refused
// header fails.
HRESULT CMkvFile::Open() {
  m_Pos = 0;
  uint32_t magic = 0;
  if (ReadBigEndian(&magic) != S_OK || magic != mkvid::EBML) return E_FAIL;
  CMkvElement top(this);
  if (FAILED(ReadEbmlHeader(&top))) return E_FAIL;
  std::unique_ptr<CMkvElement> seg(top.FirstChild(mkvid::Segment, true));
  if (!seg) return S_OK;
  std::unique_ptr<CMkvElement> cluster(seg->FirstChild(mkvid::Cluster, true));
  if (!cluster) return S_OK;
  m_bHasCluster = true;
  CMkvCluster rec;
  if (ReadClusterTimecode(cluster.get(), &rec) == S_OK) m_ZeroPoint = TimecodeToTime(int64_t(rec.Timecode.Value()));
  return S_OK;
}

HRESULT CMkvFile::ReadEbmlHeader(CMkvElement* pTop) {
  HRESULT result = S_OK;
  Walk(pTop, [&](CMkvElement* c) {
    switch (c->m_ID.Value()) {
      case mkvid::EBML: {
        CMkvEbmlHeader& h = m_Header;
        Walk(c, [&](CMkvElement* d) {
          switch (d->m_ID.Value()) {
            case mkvid::EBMLVersion: mkvread::Value(d, h.EBMLVersion); break;
            case mkvid::EBMLReadVersion: mkvread::Value(d, h.EBMLReadVersion); break;
            case mkvid::EBMLMaxIDLength: mkvread::Value(d, h.EBMLMaxIDLength); break;
            case mkvid::EBMLMaxSizeLength: mkvread::Value(d, h.EBMLMaxSizeLength); break;
            case mkvid::DocType: mkvread::Value(d, h.DocType); break;
            case mkvid::DocTypeVersion: mkvread::Value(d, h.DocTypeVersion); break;
            case mkvid::DocTypeReadVersion: mkvread::Value(d, h.DocTypeReadVersion); break;
          }
          return true;
        });
        // Judged after the inner walk, because DocType and DocTypeReadVersion may come in either
        // order. Returning false ends the outer walk before the Segment is read.
        if ((h.DocType != "matroska" && h.DocType != "webm") || h.DocTypeReadVersion.Value() > 2) {
          result = E_FAIL;
          return false;
        }
        break;
      }
      case mkvid::Segment:
        if (m_Segment.Info.SegmentUID.empty()) ReadSegment(c);
        break;
    }
    return true;
  });
  return result;
}

namespace {

// A cursor under the Segment on the element that the seek index lists for the ID; no scan.
std::unique_ptr<CMkvElement> FindBySeek(CMkvFile* f, CMkvElement* seg, uint32_t id) {
  // The indexed position is only the file's claim, so the header found there must carry the wanted
  // ID. Otherwise the result is nullptr, with m_Pos already moved.
  uint64_t pos;
  if (!f->LookupSeek(id, &pos)) return nullptr;
  auto c = std::make_unique<CMkvElement>(seg, f);
  f->SetPosition(pos);
  if (FAILED(c->ReadHeader()) || c->m_ID.Value() != id) return nullptr;
  return c;
}

}  // namespace

// Works in two stages. The walk takes children in file order until three SeekHead, Info or Tracks
// elements are counted, so that it need not run through the Clusters. Then, if m_bFollowSeekHeads
// is set, the seek index leads to further SeekHeads and to Cues, Chapters and Attachments not yet
// read.
HRESULT CMkvFile::ReadSegment(CMkvElement* pSegment) {
  m_Segment.PayloadPos = pSegment->m_PayloadPos;
  m_Segment.Size = pSegment->m_Size.Value();
  int counted = 0;
  Walk(pSegment, [&](CMkvElement* c) {
    switch (c->m_ID.Value()) {
      case mkvid::SeekHead:
        m_Segment.SeekHeads.emplace_back();
        mkvread::ReadSeekHead(c, m_Segment.SeekHeads.back());
        ++counted;
        break;
      case mkvid::Info:
        mkvread::ReadInfo(c, m_Segment.Info);
        ++counted;
        break;
      case mkvid::Tracks:
        m_Segment.Tracks.emplace_back();
        mkvread::ReadTracks(c, m_Segment.Tracks.back());
        ++counted;
        break;
      case mkvid::Cues:
        m_Segment.Cues.emplace_back();
        mkvread::ReadCues(c, m_Segment.Cues.back());
        break;
    }
    return counted < 3;
  });
  if (!m_bFollowSeekHeads) return S_OK;

  // Further SeekHeads that the ones read so far list at or after the current position.
  for (;;) {
    // A pass accepts only entries at or after this position and ends with m_Pos beyond it, so a
    // SeekHead that lists itself or an earlier one cannot keep the loop running.
    uint64_t here = m_Pos, next = 0;
    bool found = false;
    for (const auto& list : m_Segment.SeekHeads) {
      for (const auto& s : list) {
        if (!s.SeekID.IsPresent() || s.SeekID.Value() != mkvid::SeekHead) continue;
        uint64_t rel = s.SeekPosition.Value();
        if (m_Segment.PayloadPos > m_End || rel >= m_End - m_Segment.PayloadPos) continue;
        if (m_Segment.PayloadPos + rel >= here) {
          next = m_Segment.PayloadPos + rel;
          found = true;
          break;
        }
      }
      if (found) break;
    }
    if (!found) break;
    CMkvElement c(pSegment, this);
    m_Pos = next;
    if (FAILED(c.ReadHeader()) || c.m_ID.Value() != mkvid::SeekHead) break;
    m_Segment.SeekHeads.emplace_back();
    mkvread::ReadSeekHead(&c, m_Segment.SeekHeads.back());
    if (m_Pos <= here) m_Pos = c.m_PayloadPos > here ? c.m_PayloadPos : here + 1;
  }

  if (counted < 3) return S_OK;
  if (m_Segment.Cues.empty()) {
    if (auto c = FindBySeek(this, pSegment, mkvid::Cues)) {
      do {
        m_Segment.Cues.emplace_back();
        mkvread::ReadCues(c.get(), m_Segment.Cues.back());
      } while (c->NextSibling(true));
    }
  }
  if (m_Segment.Chapters.empty()) {
    if (auto c = FindBySeek(this, pSegment, mkvid::Chapters)) {
      m_Segment.Chapters.emplace_back();
      mkvread::ReadChapters(c.get(), m_Segment.Chapters.back());
    }
  }
  if (m_Segment.Attachments.empty()) {
    if (auto c = FindBySeek(this, pSegment, mkvid::Attachments)) {
      m_Segment.Attachments.emplace_back();
      mkvread::ReadAttachments(c.get(), m_Segment.Attachments.back());
    }
  }
  return S_OK;
}

// Stops at the first Timecode, so the blocks after it are not visited. S_FALSE means that none
// could be read.
HRESULT CMkvFile::ReadClusterTimecode(CMkvElement* pCluster, CMkvCluster* pRecord) {
  HRESULT hr = S_FALSE;
  Walk(pCluster, [&](CMkvElement* c) {
    if (c->m_ID.Value() != mkvid::Timecode) return true;
    if (SUCCEEDED(mkvread::Value(c, pRecord->Timecode))) hr = S_OK;
    return false;
  });
  return hr;
}

uint64_t CMkvFile::GetCueTrack(const CMkvSegment& segment) {
  for (uint64_t type : {uint64_t(kMkvTrackVideo), uint64_t(kMkvTrackAudio)})
    for (const auto& list : segment.Tracks)
      for (const auto& t : list)
        if (t.TrackType.Value() == type) return t.TrackNumber.Value();
  return 1;
}

// Makes one cue point for each Cluster with a Timecode, by stepping from Cluster to Cluster.
// S_FALSE means nothing was made: following the index is off, Cues exist already, or there is no
// Segment or Cluster.
HRESULT CMkvFile::BuildClusterIndex() {
  if (!m_bFollowSeekHeads || !m_Segment.Cues.empty()) return S_FALSE;
  CMkvElement top(this);
  std::unique_ptr<CMkvElement> seg(top.FirstChild(mkvid::Segment, true));
  if (!seg) return S_FALSE;
  std::unique_ptr<CMkvElement> cluster(seg->FirstChild(mkvid::Cluster, true));
  if (!cluster) return S_FALSE;
  // A Duration of the file's own stays; without one the last Cluster's start, counted from the
  // first Cluster's as the pins' times are, stands for it.
  CMkvInfo& info = m_Segment.Info;
  // Must be asked before Set(0) below makes the Duration present.
  bool keepDuration = info.Duration.IsPresent();
  m_bDurationMade = !keepDuration;
  if (!keepDuration) info.Duration.Set(0);
  uint64_t scale = info.TimecodeScale.Value();
  // Takes m_ZeroPoint from 100-ns units back to ticks: 20000000 at scale 1000000 is 2000.
  double zero = scale ? double(__int128(m_ZeroPoint) * 100 / __int128(scale)) : 0.0;
  uint64_t cueTrack = GetCueTrack(m_Segment);
  std::vector<CMkvCuePoint> cues;
  do {
    CMkvCluster rec;
    // In a do loop, continue goes to the condition, so a Cluster without a Timecode is skipped and
    // the cursor still moves on.
    if (ReadClusterTimecode(cluster.get(), &rec) != S_OK) continue;
    uint64_t t = rec.Timecode.Value();
    if (!keepDuration) info.Duration.Set(double(t) - zero);
    CMkvCuePoint p;
    p.CueTime.Set(t);
    CMkvCueTrackPositions pos;
    pos.CueTrack.Set(cueTrack);
    // Relative to the Segment's payload, as in a file's own Cues, so MediaDuration can add
    // PayloadPos to either kind.
    pos.CueClusterPosition.Set(cluster->m_HeaderPos - m_Segment.PayloadPos);
    p.CueTrackPositions.push_back(std::move(pos));
    cues.push_back(std::move(p));
  } while (cluster->NextSibling(true));
  m_Segment.Cues.push_back(std::move(cues));
  return S_OK;
}

// Finds the end of the last Cluster's blocks and weighs the file's Duration against it. The
// figures are in ticks until the last lines turn them into 100-ns units. The walk leaves m_Pos
// elsewhere in the stream.
REFERENCE_TIME CMkvFile::MediaDuration() {
  const CMkvInfo& info = m_Segment.Info;
  uint64_t scale = info.TimecodeScale.Value();
  if (!scale) return 0;
  double zero = double(__int128(m_ZeroPoint) * 100 / __int128(scale));
  // The last Cluster: from the last cue point's Cluster (the first Cluster without Cues) on.
  double lastMark = zero;
  uint64_t from = 0;
  for (const auto& list : m_Segment.Cues)
    for (const auto& p : list) {
      lastMark = std::max(lastMark, double(p.CueTime.Value()));
      for (const auto& t : p.CueTrackPositions) from = std::max(from, t.CueClusterPosition.Value());
    }
  CMkvElement top(this);
  std::unique_ptr<CMkvElement> seg(top.FirstChild(mkvid::Segment, true));
  std::unique_ptr<CMkvElement> cluster;
  // Starting at the highest cue position saves a walk over the whole file. An offset that is 0,
  // outside the stream or not on a Cluster header falls back to the first Cluster.
  if (seg && from && m_Segment.PayloadPos <= m_End && from < m_End - m_Segment.PayloadPos) {
    cluster.reset(new CMkvElement(seg.get(), this));
    m_Pos = m_Segment.PayloadPos + from;
    if (FAILED(cluster->ReadHeader()) || cluster->m_ID.Value() != mkvid::Cluster) cluster.reset();
  }
  if (seg && !cluster) cluster.reset(seg->FirstChild(mkvid::Cluster, true));
  std::unique_ptr<CMkvElement> last;
  uint64_t lastTimecode = 0;
  if (cluster) {
    do {
      CMkvCluster rec;
      if (ReadClusterTimecode(cluster.get(), &rec) != S_OK) continue;
      last.reset(cluster->Clone());
      lastTimecode = rec.Timecode.Value();
    } while (cluster->NextSibling(true));
  }
  double d = info.Duration.Value();
  // A Duration made by BuildClusterIndex marks the last Cluster's start, not its end, so it does
  // not count as the file's own.
  bool haveDuration = info.Duration.IsPresent() && !m_bDurationMade && std::isfinite(d) && d > 0;
  double result = haveDuration ? d : 0;
  if (last) {
    lastMark = std::max(lastMark, double(lastTimecode));
    // The end of the last Cluster's blocks: each block's start plus its duration where the block
    // or its track tells one; for blocks without, the longest step between two blocks of their
    // track is how far the last one may run on.
    double end = double(lastTimecode), slack = 0;
    std::map<uint64_t, double> previous;
    std::unique_ptr<CMkvElement> block(last->FirstBlock());
    while (block) {
      CMkvBlock b;
      bool group = block->m_ID.Value() == mkvid::BlockGroup;
      if (SUCCEEDED(group ? ReadBlockGroup(block.get(), &b, false) : ReadBlock(block.get(), &b, false))) {
        double start = double(lastTimecode) + double(b.Timecode);
        double length = 0;
        if (b.BlockDuration.IsPresent()) {
          length = double(b.BlockDuration.Value());
        } else if (const CMkvTrackEntry* t = FindTrack(b.TrackNumber.Value())) {
          // DefaultDuration is in nanoseconds: 40000000 at scale 1000000 is 40 ticks.
          length = double(t->DefaultDuration.Value()) / double(scale);
        }
        if (!std::isfinite(length) || length < 0) length = 0;
        end = std::max(end, start + length);
        // Only blocks without a length take part: starts at 0, 20 and 45 on one track give a slack
        // of 25.
        if (length == 0) {
          auto p = previous.find(b.TrackNumber.Value());
          if (p != previous.end() && start > p->second) slack = std::max(slack, start - p->second);
          previous[b.TrackNumber.Value()] = start;
        }
      }
      if (!block->NextBlock()) break;
    }
    // Taking the maximum keeps low from exceeding high, which std::clamp requires.
    double low = lastMark - zero, high = std::max(low, end - zero + slack);
    if (!haveDuration) {
      result = std::max(low, end - zero);
    } else {
      // The end-time reading, when the first Cluster starts late and it lies nearer the span.
      if (zero > 0 && std::fabs(d - zero - (end - zero)) < std::fabs(d - (end - zero))) result = d - zero;
      result = std::clamp(result, low, high);
    }
  }
  double t = result * double(scale) / 100.0;
  // 9.2e18 lies just below INT64_MAX, so the cast stays in range.
  return std::isfinite(t) && t > 0 ? (t < 9.2e18 ? REFERENCE_TIME(t) : INT64_MAX) : 0;
}
