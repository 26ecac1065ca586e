// The EBML reader and the file model on hand-made byte inputs: values, the element walk, the
// Segment's reading order, blocks and lacing, content encodings, the cue index and damage.
#include <gtest/gtest.h>

#include <cstring>
#include <zlib.h>

#include <cmath>
#include <memory>
#include <set>

#include "ebml_writer.h"
#include "mkv_elements.h"

using namespace mkvtest;

namespace {

// A cursor standing on a payload of the given bytes (the whole stream).
struct Payload {
  explicit Payload(const Bytes& b) : m(b), e(nullptr, &m.file) {
    e.m_Size.Set(b.size());
    m.file.SetPosition(0);
  }
  MemFile m;
  CMkvElement e;
};

struct ValueCase {
  const char* label;
  Bytes bytes;
  bool ok;
  int64_t value;
};

TEST(EbmlValues, IdsAndSizes) {
  const ValueCase ids[] = {
      {"one byte", {0x80}, true, 0x80},
      {"two bytes", {0x42, 0x86}, true, 0x4286},
      {"four bytes", {0x1A, 0x45, 0xDF, 0xA3}, true, 0x1A45DFA3},
      {"bad marker", {0x0F}, false, 0},
      {"cut short", {0x42}, false, 0},
  };
  for (const auto& c : ids) {
    Payload p(c.bytes);
    CMkvID id;
    HRESULT hr = id.Read(&p.e);
    EXPECT_EQ(SUCCEEDED(hr), c.ok) << c.label;
    if (c.ok) {
      EXPECT_EQ(id.Value(), uint64_t(c.value)) << c.label;
    }
    EXPECT_EQ(id.IsPresent(), c.ok) << c.label;
  }
  const ValueCase sizes[] = {
      {"0x81", {0x81}, true, 1},
      {"0x40 0x02", {0x40, 0x02}, true, 2},
      {"open-ended: bytes after the field", {0xFF, 1, 2, 3}, true, 3},
      {"eight bytes", {0x01, 0, 0, 0, 0, 0, 0x01, 0x00}, true, 256},
      {"zero", {0x00}, false, 0},
  };
  for (const auto& c : sizes) {
    Payload p(c.bytes);
    CMkvLength len;
    HRESULT hr = len.Read(&p.e);
    EXPECT_EQ(SUCCEEDED(hr), c.ok) << c.label;
    if (c.ok) {
      EXPECT_EQ(len.Value(), uint64_t(c.value)) << c.label;
    }
  }
  const ValueCase signedSizes[] = {
      {"0xBF", {0xBF}, true, 0},
      {"0x80", {0x80}, true, -63},
      {"0x5F 0xFF", {0x5F, 0xFF}, true, 0},
      // All value bits set: the largest difference, not an open-ended size.
      {"0xFF", {0xFF, 9, 9, 9}, true, 64},
  };
  for (const auto& c : signedSizes) {
    Payload p(c.bytes);
    CMkvSignedLength len;
    ASSERT_TRUE(SUCCEEDED(len.Read(&p.e))) << c.label;
    EXPECT_EQ(len.Signed(), c.value) << c.label;
  }
}

TEST(EbmlValues, Numbers) {
  {
    Payload p({0x3F, 0x80, 0x00, 0x00});
    CMkvFloat f;
    ASSERT_EQ(f.Read(&p.e), S_OK);
    EXPECT_EQ(f.Value(), 1.0);
  }
  {
    Payload p({0x3F, 0x80, 0x00});
    CMkvFloat f;
    EXPECT_EQ(f.Read(&p.e), E_FAIL);
    EXPECT_FALSE(f.IsPresent());
  }
  const ValueCase ints[] = {
      {"0xFF", {0xFF}, true, -1},
      {"0x00 0xFF", {0x00, 0xFF}, true, 255},
      {"empty", {}, true, 0},
      {"nine bytes", {1, 2, 3, 4, 5, 6, 7, 8, 9}, false, 0},
  };
  for (const auto& c : ints) {
    Payload p(c.bytes);
    CMkvInt v;
    EXPECT_EQ(SUCCEEDED(v.Read(&p.e)), c.ok) << c.label;
    if (c.ok) {
      EXPECT_EQ(v.Value(), c.value) << c.label;
    }
  }
  {
    // Longer than 8 bytes keeps the last 8.
    Payload p({0xAA, 0, 0, 0, 0, 0, 0, 0, 0x12});
    CMkvUInt v;
    ASSERT_EQ(v.Read(&p.e), S_OK);
    EXPECT_EQ(v.Value(), 0x12u);
  }
}

TEST(EbmlValues, ByteSourceReadsAtTheEnd) {
  MemFile m({1, 2, 3, 4});
  uint8_t buf[8] = {};
  m.file.SetPosition(2);
  EXPECT_EQ(m.file.Read(buf, 4), E_FAIL);
  EXPECT_EQ(buf[0], 3);
  EXPECT_EQ(buf[1], 4);
  EXPECT_EQ(m.file.Read(buf, 1), E_FAIL);  // starts at the end
}

TEST(EbmlElements, TableIsATree) {
  size_t n;
  const MkvElementInfo* t = MkvElementTable(&n);
  std::set<uint32_t> ids;
  for (size_t i = 0; i < n; ++i) {
    EXPECT_TRUE(ids.insert(t[i].id).second) << t[i].name;
    if (t[i].parent) {
      EXPECT_NE(MkvFindElement(t[i].parent), nullptr) << t[i].name;
    }
    EXPECT_GE(MkvElementLevel(t[i].id), 0) << t[i].name;
    // The ID's length marker agrees with its byte count.
    CMkvID id;
    MemFile m(Id(t[i].id));
    CMkvElement e(nullptr, &m.file);
    ASSERT_EQ(id.Read(&e), S_OK) << t[i].name;
    EXPECT_EQ(id.Value(), t[i].id) << t[i].name;
  }
  EXPECT_EQ(MkvElementLevel(mkvid::Segment), 0);
  EXPECT_EQ(MkvElementLevel(mkvid::Cluster), 1);
  EXPECT_EQ(MkvElementLevel(mkvid::SimpleBlock), 2);
}

Bytes Segment(std::initializer_list<Bytes> children) { return El(mkvid::Segment, children); }

struct OpenCase {
  const char* label;
  Bytes file;
  HRESULT hr;
};

TEST(MkvOpen, HeaderChecks) {
  Bytes seg = Segment({El(mkvid::Tracks, {Track(1, 1, "V_VP8")})});
  Bytes noReadVersion = El(mkvid::EBML, {Str(mkvid::DocType, "matroska")});
  const OpenCase cases[] = {
      {"webm", Cat({Header("webm"), seg}), S_OK},
      {"matroska", Cat({Header("matroska"), seg}), S_OK},
      {"capital letter", Cat({Header("Matroska"), seg}), E_FAIL},
      {"read version 3", Cat({Header("webm", 3), seg}), E_FAIL},
      {"no read version", Cat({noReadVersion, seg}), S_OK},
      {"no magic", Cat({Bytes{0x1A, 0x45, 0xDF, 0xA2}, seg}), E_FAIL},
      {"empty", {}, E_FAIL},
  };
  for (const auto& c : cases) {
    MemFile m(c.file);
    EXPECT_EQ(m.file.Open(), c.hr) << c.label;
  }
}

struct Tail {
  uint32_t id;
  Bytes bytes;
};

// A Segment that begins SeekHead, Info, Tracks, followed by the tail elements; the SeekHead lists
// every tail element but Clusters (positions relative to the Segment's payload). Without the
// SeekHead a Void of the same size stands in its place.
Bytes SeekedFile(const std::vector<Tail>& tail, bool withSeekHead = true) {
  Bytes info = El(mkvid::Info, {UInt(mkvid::TimecodeScale, 1000000)});
  Bytes tracks = El(mkvid::Tracks, {Track(1, 2, "A_VORBIS"), Track(2, 1, "V_VP8")});
  auto seek = [](uint32_t id, uint64_t pos) {
    return El(mkvid::Seek, {El(mkvid::SeekID, Id(id)),
                            El(mkvid::SeekPosition, Bytes{uint8_t(pos >> 24), uint8_t(pos >> 16), uint8_t(pos >> 8), uint8_t(pos)})});
  };
  auto makeHead = [&](uint64_t start) {
    Bytes entries;
    uint64_t pos = start;
    for (const auto& t : tail) {
      if (t.id != mkvid::Cluster) entries = Cat({entries, seek(t.id, pos)});
      pos += t.bytes.size();
    }
    return El(mkvid::SeekHead, entries);
  };
  // The entries have fixed sizes, so the head's length does not depend on the positions.
  size_t headLen = makeHead(0).size();
  Bytes head = makeHead(headLen + info.size() + tracks.size());
  if (!withSeekHead) head = El(mkvid::Void, Bytes(head.size() - 2, 0));
  Bytes body = Cat({head, info, tracks});
  for (const auto& t : tail) body = Cat({body, t.bytes});
  return Cat({Header(), El(mkvid::Segment, body)});
}

std::vector<Tail> OrderTail() {
  return {{mkvid::Cluster, El(mkvid::Cluster, {UInt(mkvid::Timecode, 0), SimpleBlock(0, 0x80, {1, 2, 3})})},
          {mkvid::Cues, El(mkvid::Cues, {El(mkvid::CuePoint, {UInt(mkvid::CueTime, 0),
                                                              El(mkvid::CueTrackPositions, {UInt(mkvid::CueTrack, 2)})})})},
          {mkvid::Chapters, El(mkvid::Chapters, {El(mkvid::EditionEntry, {El(mkvid::ChapterAtom, {UInt(mkvid::ChapterTimeStart, 5)})})})},
          {mkvid::Attachments, El(mkvid::Attachments, {El(mkvid::AttachedFile, {Str(mkvid::FileMimeType, "font/ttf")})})},
          {mkvid::Tracks, El(mkvid::Tracks, {Track(3, 0x11, "S_TEXT/UTF8")})}};
}

TEST(MkvOpen, SegmentReadingOrder) {
  {
    MemFile m(SeekedFile(OrderTail()));
    ASSERT_EQ(m.file.Open(), S_OK);
    const CMkvSegment& s = m.file.m_Segment;
    // The walk stopped after the first Tracks; the last one is not read.
    ASSERT_EQ(s.Tracks.size(), 1u);
    EXPECT_EQ(s.Tracks[0].size(), 2u);
    EXPECT_TRUE(s.Tracks[0][1].CodecIdIs("V_VP8"));
    ASSERT_EQ(s.Cues.size(), 1u);
    EXPECT_EQ(s.Cues[0][0].CueTrackPositions[0].CueTrack.Value(), 2u);
    ASSERT_EQ(s.Chapters.size(), 1u);
    EXPECT_EQ(s.Chapters[0][0].ChapterAtoms[0].ChapterTimeStart.Value(), 5u);
    EXPECT_EQ(s.Chapters[0][0].ChapterAtoms[0].ChapterDisplays.size(), 0u);
    ASSERT_EQ(s.Attachments.size(), 1u);
    EXPECT_EQ(s.Attachments[0][0].FileMimeType, "font/ttf");
    EXPECT_EQ(CMkvFile::GetCueTrack(s), 2u);
  }
  {
    // Without SeekHead the walk goes to the Segment's end: Cues are met, Chapters and
    // Attachments are not read.
    MemFile m(SeekedFile(OrderTail(), false));
    ASSERT_EQ(m.file.Open(), S_OK);
    const CMkvSegment& s = m.file.m_Segment;
    EXPECT_EQ(s.Cues.size(), 1u);
    EXPECT_EQ(s.Tracks.size(), 2u);
    EXPECT_EQ(s.Chapters.size(), 0u);
    EXPECT_EQ(s.Attachments.size(), 0u);
  }
}

struct BlockCase {
  const char* label;
  uint8_t flags;
  Bytes rest;  // after the flags byte
  bool ok;
  std::vector<size_t> sizes;
};

TEST(MkvBlocks, Lacing) {
  Bytes big(1001, 7);
  const BlockCase cases[] = {
      {"none", 0x80, {1, 2, 3}, true, {3}},
      {"xiph 2", 0x82, Cat({Bytes{2, 0xFF, 0x05, 0x20}, Bytes(400, 1)}), true, {260, 32, 108}},
      {"xiph count 0", 0x82, Cat({Bytes{0}, Bytes(5, 1)}), true, {5}},
      {"xiph sizes past the block", 0x82, Cat({Bytes{1, 0xFF, 0xFF, 0x05}, Bytes(20, 1)}), false, {}},
      {"xiph size bytes past the block", 0x82, Bytes{3, 0xFF, 0xFF}, false, {}},
      {"fixed 255", 0x84, Cat({Bytes{255}, Bytes(512, 1)}), true, std::vector<size_t>(256, 2)},
      {"fixed 3", 0x84, Cat({Bytes{3}, big}), true, {250, 250, 250, 250}},
      {"ebml 2", 0x86, Cat({Bytes{2, 0x81, 0xBF}, Bytes(10, 1)}), true, {1, 1, 8}},
      {"ebml largest difference", 0x86, Cat({Bytes{2, 0x81, 0xFF}, Bytes(100, 1)}), true, {1, 65, 34}},
      {"ebml count 0", 0x86, Cat({Bytes{0}, Bytes(6, 1)}), true, {6}},
      {"ebml negative size", 0x86, Cat({Bytes{2, 0x81, 0x80}, Bytes(10, 1)}), false, {}},
      {"ebml sizes past the block", 0x86, Cat({Bytes{1, 0x40, 0xFF}, Bytes(10, 1)}), false, {}},
      {"ebml huge first size", 0x86, Cat({Bytes{1, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0}, Bytes(10, 1)}), false, {}},
      {"no count byte", 0x82, {}, false, {}},
  };
  for (const auto& c : cases) {
    Bytes block = SimpleBlock(3, c.flags, c.rest);
    MemFile m(block);
    CMkvElement e(nullptr, &m.file);
    ASSERT_EQ(e.ReadHeader(), S_OK) << c.label;
    CMkvBlock rec;
    HRESULT hr = m.file.ReadBlock(&e, &rec, true);
    EXPECT_EQ(SUCCEEDED(hr), c.ok) << c.label;
    EXPECT_EQ(rec.Timecode, 3) << c.label;
    std::vector<size_t> got;
    for (const auto& f : rec.Frames) got.push_back(f.size());
    EXPECT_EQ(got, c.sizes) << c.label;
  }
}

TEST(MkvBlocks, BlockCutByTheStreamIsDropped) {
  Bytes block = SimpleBlock(0, 0x80, Bytes(50, 1));
  block.erase(block.end() - 10, block.end());
  MemFile m(block);
  CMkvElement e(nullptr, &m.file);
  ASSERT_EQ(e.ReadHeader(), S_OK);
  CMkvBlock rec;
  EXPECT_EQ(m.file.ReadBlock(&e, &rec, true), E_FAIL);
  EXPECT_TRUE(rec.Frames.empty());
}

TEST(MkvBlocks, Keyframes) {
  Bytes cluster = El(mkvid::Cluster,
                     {UInt(mkvid::Timecode, 7), SimpleBlock(0, 0x80, {1}), SimpleBlock(1, 0x00, {2}),
                      El(mkvid::BlockGroup, {El(mkvid::Block, Bytes{0x81, 0, 2, 0x80, 3}), El(mkvid::ReferenceBlock, Bytes{0xFF}),
                                             UInt(mkvid::BlockDuration, 40)}),
                      El(mkvid::Void, Bytes{0}),
                      El(mkvid::BlockGroup, {El(mkvid::Block, Bytes{0x81, 0, 3, 0x00, 4})})});
  MemFile m(cluster);
  CMkvElement top(&m.file);
  std::unique_ptr<CMkvElement> c(top.FirstChild(mkvid::Cluster, true));
  ASSERT_TRUE(c);
  CMkvCluster rec;
  ASSERT_EQ(m.file.ReadClusterTimecode(c.get(), &rec), S_OK);
  EXPECT_EQ(rec.Timecode.Value(), 7u);
  std::unique_ptr<CMkvElement> b(c->FirstBlock());
  ASSERT_TRUE(b);
  std::vector<bool> keys;
  std::vector<uint8_t> data;
  do {
    CMkvBlock blk;
    HRESULT hr = b->m_ID.Value() == mkvid::SimpleBlock ? m.file.ReadBlock(b.get(), &blk, true)
                                                        : m.file.ReadBlockGroup(b.get(), &blk, true);
    ASSERT_EQ(hr, S_OK);
    keys.push_back(blk.IsKeyframe());
    data.push_back(blk.Frames.at(0).at(0));
    if (data.back() == 3) {
      EXPECT_EQ(blk.BlockDuration.Value(), 40u);
      EXPECT_EQ(blk.ReferenceBlock.Value(), -1);
    }
  } while (b->NextBlock());
  EXPECT_EQ(keys, (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(data, (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(MkvBlocks, HeaderStripping) {
  CMkvTrackEntry t;
  CMkvBytes frame{9, 9};
  EXPECT_TRUE(CMkvFile::ApplyContentEncodings(t, frame, 1));
  CMkvContentEncoding e;
  e.ContentCompAlgo.Set(3);
  e.ContentCompSettings = {0, 0};
  t.ContentEncodings.push_back(e);
  EXPECT_FALSE(CMkvFile::ApplyContentEncodings(t, frame, 1));
  EXPECT_EQ(frame, (CMkvBytes{0, 0, 9, 9}));
  CMkvBytes priv{5};
  EXPECT_TRUE(CMkvFile::ApplyContentEncodings(t, priv, 2));
  EXPECT_EQ(priv, CMkvBytes{5});
  // Data that is no zlib stream stays as stored.
  t.ContentEncodings[0].ContentCompAlgo.Set(0);
  CMkvBytes z{1};
  EXPECT_FALSE(CMkvFile::ApplyContentEncodings(t, z, 1));
  EXPECT_EQ(z, CMkvBytes{1});
}

// zlib (algorithm 0) is inflated, for frames and CodecPrivate as the scope says; damaged or
// oversized data is refused; encryption and other compressions are left as stored.
TEST(MkvBlocks, ContentCompression) {
  CMkvBytes plain(5000);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t(i * 7 / 13);
  uLongf packedSize = compressBound(uLong(plain.size()));
  CMkvBytes packed(packedSize);
  ASSERT_EQ(Z_OK, compress(packed.data(), &packedSize, plain.data(), uLong(plain.size())));
  packed.resize(packedSize);
  CMkvBytes cut(packed.begin(), packed.begin() + long(packed.size() / 2));
  CMkvBytes flipped = packed;
  flipped[flipped.size() / 2] ^= 0x55;
  struct Case {
    const char* label;
    uint64_t type, algo, scope;
    CMkvBytes data;
    uint64_t askedScope;
    size_t limit;
    MkvContent result;
    bool decodable;
  };
  const Case cases[] = {
      {"zlib frame", 0, 0, 1, packed, 1, kMkvMaxPayload, kMkvContentPlain, true},
      {"zlib out of scope", 0, 0, 1, packed, 2, kMkvMaxPayload, kMkvContentPlain, true},
      {"zlib cut", 0, 0, 1, cut, 1, kMkvMaxPayload, kMkvContentDamaged, true},
      {"zlib flipped", 0, 0, 3, flipped, 2, kMkvMaxPayload, kMkvContentDamaged, true},
      {"zlib past the limit", 0, 0, 1, packed, 1, 4999, kMkvContentDamaged, true},
      {"bzlib", 0, 1, 1, packed, 1, kMkvMaxPayload, kMkvContentStored, false},
      {"lzo", 0, 2, 1, packed, 1, kMkvMaxPayload, kMkvContentStored, false},
      {"encryption", 1, 0, 1, packed, 1, kMkvMaxPayload, kMkvContentStored, false},
  };
  for (const Case& c : cases) {
    CMkvTrackEntry t;
    CMkvContentEncoding e;
    e.ContentEncodingType.Set(c.type);
    e.ContentCompAlgo.Set(c.algo);
    e.ContentEncodingScope.Set(c.scope);
    t.ContentEncodings.push_back(e);
    CMkvBytes data = c.data;
    EXPECT_EQ(c.result, CMkvFile::DecodeContent(t, data, c.askedScope, c.limit)) << c.label;
    bool inScope = (c.scope & c.askedScope) != 0;
    if (c.result == kMkvContentPlain && inScope)
      EXPECT_EQ(plain, data) << c.label;
    else
      EXPECT_EQ(c.data, data) << c.label;
    EXPECT_EQ(c.decodable, CMkvFile::CanDecodeContent(t, c.scope)) << c.label;
  }
}

TEST(MkvCues, IndexFromClusters) {
  Bytes seg = Segment({El(mkvid::Info, {UInt(mkvid::TimecodeScale, 1000000)}),
                       El(mkvid::Tracks, {Track(1, 2, "A_VORBIS")}),
                       El(mkvid::Cluster, {UInt(mkvid::Timecode, 0), SimpleBlock(0, 0x80, {1})}),
                       El(mkvid::Cluster, {UInt(mkvid::Timecode, 5000), SimpleBlock(0, 0x80, {1})}),
                       El(mkvid::Cluster, {UInt(mkvid::Timecode, 10000), SimpleBlock(0, 0x80, {1})})});
  MemFile m(Cat({Header(), seg}));
  ASSERT_EQ(m.file.Open(), S_OK);
  ASSERT_EQ(m.file.BuildClusterIndex(), S_OK);
  const CMkvSegment& s = m.file.m_Segment;
  ASSERT_EQ(s.Cues.size(), 1u);
  ASSERT_EQ(s.Cues[0].size(), 3u);
  EXPECT_EQ(s.Cues[0][1].CueTime.Value(), 5000u);
  EXPECT_EQ(s.Cues[0][2].CueTrackPositions[0].CueTrack.Value(), 1u);
  EXPECT_EQ(s.Info.Duration.Value(), 10000.0);
  // The positions lead to the Clusters.
  for (const auto& p : s.Cues[0]) {
    m.file.SetPosition(s.PayloadPos + p.CueTrackPositions[0].CueClusterPosition.Value());
    CMkvElement e(nullptr, &m.file);
    ASSERT_EQ(e.ReadHeader(), S_OK);
    EXPECT_EQ(e.m_ID.Value(), mkvid::Cluster);
  }
  EXPECT_EQ(m.file.BuildClusterIndex(), S_FALSE);  // Cues exist now
}

// Counts the blocks of every Cluster of the file, walking as the output pins do.
std::vector<int> BlocksPerCluster(CMkvFile& f) {
  std::vector<int> counts;
  CMkvElement top(&f);
  std::unique_ptr<CMkvElement> seg(top.FirstChild(mkvid::Segment, true));
  if (!seg) return counts;
  std::unique_ptr<CMkvElement> c(seg->FirstChild(mkvid::Cluster, true));
  if (!c) return counts;
  do {
    int n = 0;
    std::unique_ptr<CMkvElement> b(c->FirstBlock());
    if (b) {
      do ++n;
      while (b->NextBlock());
    }
    counts.push_back(n);
  } while (c->NextSibling(true));
  return counts;
}

TEST(MkvDamage, OpenEndedClustersEndAtTheNextCluster) {
  Bytes seg = OpenEl(mkvid::Segment, {El(mkvid::Tracks, {Track(1, 1, "V_VP8")}),
                                      OpenEl(mkvid::Cluster, {UInt(mkvid::Timecode, 0), SimpleBlock(0, 0x80, {1}), SimpleBlock(1, 0, {2})}),
                                      OpenEl(mkvid::Cluster, {UInt(mkvid::Timecode, 100), SimpleBlock(0, 0x80, {3})}),
                                      OpenEl(mkvid::Cluster, {UInt(mkvid::Timecode, 200), SimpleBlock(0, 0x80, {4}), SimpleBlock(0, 0, {5}), SimpleBlock(0, 0, {6})})});
  MemFile m(Cat({Header(), seg}));
  ASSERT_EQ(m.file.Open(), S_OK);
  EXPECT_EQ(BlocksPerCluster(m.file), (std::vector<int>{2, 1, 3}));
  ASSERT_EQ(m.file.BuildClusterIndex(), S_OK);
  ASSERT_EQ(m.file.m_Segment.Cues.at(0).size(), 3u);
  EXPECT_EQ(m.file.m_Segment.Info.Duration.Value(), 200.0);
}

// A Cluster size damaged by one byte loses that Cluster's tail at most: a size past the end of
// the stream, past the next Clusters, or short of the Cluster's blocks all resynchronise on the
// next Cluster.
TEST(MkvDamage, DamagedClusterSizeResyncsOnTheNextCluster) {
  auto cluster = [](uint64_t tc, std::initializer_list<uint8_t> data) {
    Bytes c = Cat({UInt(mkvid::Timecode, tc)});
    for (uint8_t d : data) c = Cat({c, SimpleBlock(0, 0x80, Bytes(20, d))});
    return Cat({Id(mkvid::Cluster), Size(c.size(), 4), c});
  };
  Bytes c1 = cluster(0, {1, 2}), c2 = cluster(100, {3, 4, 5}), c3 = cluster(200, {6}), c4 = cluster(300, {7, 8});
  struct Case {
    const char* label;
    uint32_t size;  // the second Cluster's size field (4 bytes)
    std::vector<int> blocks;
  };
  const uint32_t real = uint32_t(c2.size() - 8);
  const Case cases[] = {
      {"intact", real, {2, 3, 1, 2}},
      {"past the stream", 0x0FFFFFFF, {2, 3, 1, 2}},
      {"past two Clusters", real + uint32_t(c3.size()) + 10, {2, 3, 1, 2}},
      {"short", real - 30, {2, 2, 1, 2}},
  };
  for (const Case& c : cases) {
    Bytes damaged = c2;
    damaged[4] = uint8_t(0x10 | (c.size >> 24 & 0x0F));
    damaged[5] = uint8_t(c.size >> 16), damaged[6] = uint8_t(c.size >> 8), damaged[7] = uint8_t(c.size);
    Bytes seg = Segment({El(mkvid::Tracks, {Track(1, 1, "V_VP8")}), c1, damaged, c3, c4});
    MemFile m(Cat({Header(), seg}));
    ASSERT_EQ(m.file.Open(), S_OK) << c.label;
    EXPECT_EQ(BlocksPerCluster(m.file), c.blocks) << c.label;
    ASSERT_EQ(m.file.BuildClusterIndex(), S_OK) << c.label;
    EXPECT_EQ(m.file.m_Segment.Info.Duration.Value(), 300.0) << c.label;
  }
}

// A file without Cues keeps its own Duration; without one, the last Cluster's start counted from
// the first Cluster's stands in.
TEST(MkvCues, IndexKeepsTheFilesDuration) {
  for (bool withDuration : {true, false}) {
    Bytes info = withDuration ? El(mkvid::Info, {UInt(mkvid::TimecodeScale, 1000000), El(mkvid::Duration, Bytes{0x45, 0x7A, 0, 0})})
                              : El(mkvid::Info, {UInt(mkvid::TimecodeScale, 1000000)});
    Bytes seg = Segment({info, El(mkvid::Tracks, {Track(1, 1, "V_VP8")}),
                         El(mkvid::Cluster, {UInt(mkvid::Timecode, 1000), SimpleBlock(0, 0x80, {1})}),
                         El(mkvid::Cluster, {UInt(mkvid::Timecode, 2000), SimpleBlock(0, 0x80, {1})})});
    MemFile m(Cat({Header(), seg}));
    ASSERT_EQ(m.file.Open(), S_OK);
    ASSERT_EQ(m.file.BuildClusterIndex(), S_OK);
    EXPECT_EQ(m.file.m_Segment.Cues.at(0).size(), 2u);
    EXPECT_EQ(m.file.m_Segment.Info.Duration.Value(), withDuration ? 4000.0 : 1000.0);
    EXPECT_EQ(m.file.m_ZeroPoint, 10000000);
  }
}

// The duration reported: the Duration element read as the span or as the end time counted from 0
// (whichever lies nearer the media's span when the first Cluster starts late), never less than
// the last Cluster's time and never more than the end of the last Cluster's blocks, counted from
// the first Cluster. Media from 5.0 s to 9.0 s: four Clusters of 25 frames of 40 ms.
TEST(MkvCues, MediaDurationKeepsToTheMedia) {
  auto f64 = [](double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    Bytes b(8);
    for (int i = 0; i < 8; ++i) b[size_t(i)] = uint8_t(u >> (56 - 8 * i));
    return b;
  };
  struct Case {
    const char* label;
    bool hasDuration;
    double duration;  // ms
    LONGLONG want;    // 100 ns
  };
  const Case cases[] = {
      {"end time", true, 9004, 40000000},  {"span", true, 4000, 40000000},  {"too short", true, 1000, 30000000},
      {"too long", true, 1e6, 40000000},   {"none", false, 0, 40000000},
  };
  for (bool cues : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (cues ? " with cues" : ""));
      Bytes info = c.hasDuration ? El(mkvid::Info, {UInt(mkvid::TimecodeScale, 1000000), El(mkvid::Duration, f64(c.duration))})
                                 : El(mkvid::Info, {UInt(mkvid::TimecodeScale, 1000000)});
      Bytes track = El(mkvid::TrackEntry, {UInt(mkvid::TrackNumber, 1), UInt(mkvid::TrackType, 1), Str(mkvid::CodecID, "V_VP8"),
                                           UInt(mkvid::DefaultDuration, 40000000)});
      std::vector<Bytes> clusters;
      for (int k = 0; k < 4; ++k) {
        Bytes blocks = UInt(mkvid::Timecode, uint64_t(5000 + 1000 * k));
        for (int i = 0; i < 25; ++i) blocks = Cat({blocks, SimpleBlock(int16_t(40 * i), i == 0 ? 0x80 : 0, {uint8_t(i)})});
        clusters.push_back(El(mkvid::Cluster, blocks));
      }
      Bytes head = Cat({info, El(mkvid::Tracks, {track})});
      Bytes body = Cat({clusters[0], clusters[1], clusters[2], clusters[3]});
      Bytes cueEl;
      if (cues) {
        // One cue point, on the second Cluster: the last Cluster is found by walking on from it.
        Bytes point = El(mkvid::CuePoint, {UInt(mkvid::CueTime, 6000),
                                           El(mkvid::CueTrackPositions, {UInt(mkvid::CueTrack, 1),
                                                                         UInt(mkvid::CueClusterPosition, head.size() + clusters[0].size())})});
        cueEl = El(mkvid::Cues, {point});
      }
      MemFile m(Cat({Header(), Segment({head, body, cueEl})}));
      ASSERT_EQ(m.file.Open(), S_OK);
      m.file.BuildClusterIndex();
      EXPECT_EQ(50000000, m.file.m_ZeroPoint);
      EXPECT_EQ(c.want, m.file.MediaDuration());
    }
  }
}

TEST(MkvDamage, SegmentLevelResync) {
  // A damaged header between two Clusters (an ID byte below 0x10) is skipped to the next Cluster.
  Bytes c1 = El(mkvid::Cluster, {UInt(mkvid::Timecode, 0), SimpleBlock(0, 0x80, {1})});
  Bytes c2 = El(mkvid::Cluster, {UInt(mkvid::Timecode, 50), SimpleBlock(0, 0x80, {2}), SimpleBlock(1, 0, {3})});
  Bytes seg = Segment({El(mkvid::Tracks, {Track(1, 1, "V_VP8")}), c1, Bytes{0x05, 0x33, 0x44, 0x00}, c2});
  MemFile m(Cat({Header(), seg}));
  ASSERT_EQ(m.file.Open(), S_OK);
  EXPECT_EQ(BlocksPerCluster(m.file), (std::vector<int>{1, 2}));
}

// An invalid size in front of a large element (a Cluster of 3 MB, Attachments of 10 MB) is
// skipped by a scan that reads the stretch in blocks, not byte by byte, and once per file: the
// walks after the first reuse what it found.
TEST(MkvDamage, ResyncOverALargeElementReadsInBlocks) {
  struct Case {
    const char* label;
    uint32_t id;
    size_t size;
  };
  for (const Case& c : {Case{"cluster", mkvid::Cluster, 3u << 20}, Case{"attachments", mkvid::Attachments, 10u << 20}}) {
    SCOPED_TRACE(c.label);
    // Payload bytes that never start a Segment-level ID, then the damaged element whose size
    // byte is invalid (0x00).
    Bytes payload(c.size, 0xA5);
    Bytes damaged = Cat({Id(c.id), Bytes{0x00}, payload});
    Bytes c1 = El(mkvid::Cluster, {UInt(mkvid::Timecode, 0), SimpleBlock(0, 0x80, {1})});
    Bytes c2 = El(mkvid::Cluster, {UInt(mkvid::Timecode, 50), SimpleBlock(0, 0x80, {2}), SimpleBlock(1, 0, {3})});
    MemFile m(Cat({Header(), Segment({El(mkvid::Tracks, {Track(1, 1, "V_VP8")}), c1, damaged, c2})}));
    ASSERT_EQ(m.file.Open(), S_OK);
    uint64_t before = m.reader->Calls();
    EXPECT_EQ(BlocksPerCluster(m.file), (std::vector<int>{1, 2}));
    uint64_t first = m.reader->Calls() - before;
    EXPECT_LT(first, 400u);
    EXPECT_EQ(BlocksPerCluster(m.file), (std::vector<int>{1, 2}));
    EXPECT_LT(m.reader->Calls() - before - first, 100u);
    ASSERT_EQ(m.file.BuildClusterIndex(), S_OK);
    EXPECT_EQ(m.file.m_Segment.Cues.at(0).size(), 2u);
    EXPECT_EQ(m.file.m_DamagedAt.size(), 1u);
  }
}

// A candidate ID across the boundary of two scan blocks is found; one whose size is invalid is
// passed over.
TEST(MkvDamage, ResyncFindsAnIdAcrossBlocks) {
  // The scan starts at the first Cluster's payload (10 bytes before the damaged header): the
  // false ID lands on each of the last bytes of the first block and the first of the next.
  for (size_t pad = 256 * 1024 - 21; pad <= 256 * 1024 - 13; ++pad) {
    SCOPED_TRACE(pad);
    Bytes c1 = El(mkvid::Cluster, {UInt(mkvid::Timecode, 0), SimpleBlock(0, 0x80, {1})});
    Bytes fake = Cat({Id(mkvid::Cluster), Bytes{0x00}});
    Bytes c2 = El(mkvid::Cluster, {UInt(mkvid::Timecode, 50), SimpleBlock(0, 0x80, {2})});
    Bytes damaged = Cat({Id(mkvid::Cluster), Bytes{0x00}, Bytes(pad, 0x11), fake});
    MemFile m(Cat({Header(), Segment({El(mkvid::Tracks, {Track(1, 1, "V_VP8")}), c1, damaged, c2})}));
    ASSERT_EQ(m.file.Open(), S_OK);
    EXPECT_EQ(BlocksPerCluster(m.file), (std::vector<int>{1, 1}));
  }
}

TEST(MkvDamage, DamageInsideARecordEndsOnlyThatRecord) {
  Bytes broken = El(mkvid::TrackEntry, {UInt(mkvid::TrackNumber, 1), Bytes{0x00, 0x00}, UInt(mkvid::TrackType, 1)});
  Bytes seg = Segment({El(mkvid::Tracks, {broken, Track(2, 2, "A_VORBIS")})});
  MemFile m(Cat({Header(), seg}));
  ASSERT_EQ(m.file.Open(), S_OK);
  auto tracks = m.file.AllTracks();
  ASSERT_EQ(tracks.size(), 2u);
  EXPECT_EQ(tracks[0]->TrackNumber.Value(), 1u);
  EXPECT_FALSE(tracks[0]->TrackType.IsPresent());
  EXPECT_TRUE(tracks[1]->CodecIdIs("A_VORBIS"));
}

TEST(MkvDamage, SizesFromTheFileAreBounded) {
  // A CodecPrivate claiming 2^56-2 bytes and one claiming 0xFFFFFFFF: refused, nothing allocated.
  Bytes huge = Cat({Id(mkvid::CodecPrivate), Bytes{0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, Bytes{1, 2}});
  Bytes wraps = Cat({Id(mkvid::CodecPrivate), Bytes{0x10, 0xFF, 0xFF, 0xFF, 0xFF}, Bytes{1, 2}});
  for (const Bytes& bad : {huge, wraps}) {
    Bytes entry = El(mkvid::TrackEntry, {UInt(mkvid::TrackNumber, 1), UInt(mkvid::TrackType, 1), bad});
    MemFile m(Cat({Header(), Segment({El(mkvid::Tracks, {entry})})}));
    ASSERT_EQ(m.file.Open(), S_OK);
    ASSERT_EQ(m.file.AllTracks().size(), 1u);
    EXPECT_TRUE(m.file.AllTracks()[0]->CodecPrivate.empty());
  }
  // A FileData of 0xFFFFFFFF bytes in a small file is not kept.
  Bytes data = Cat({Id(mkvid::FileData), Bytes{0x10, 0xFF, 0xFF, 0xFF, 0xFF}, Bytes{1}});
  Bytes att = El(mkvid::Attachments, {El(mkvid::AttachedFile, {Str(mkvid::FileMimeType, "application/x-truetype-font"), data})});
  MemFile m(SeekedFile({{mkvid::Attachments, att}}));
  ASSERT_EQ(m.file.Open(), S_OK);
  ASSERT_EQ(m.file.m_Segment.Attachments.size(), 1u);
  EXPECT_EQ(m.file.m_Segment.Attachments[0].at(0).FileDataSize, 0u);
}

TEST(MkvDamage, NextSiblingStaysInsideItsParent) {
  // Two children in a Tracks element, followed by bytes that look like a third.
  Bytes tracks = El(mkvid::Tracks, {Track(1, 1, "V_VP8"), Track(2, 2, "A_VORBIS")});
  Bytes file = Cat({tracks, Track(3, 2, "A_AAC")});
  MemFile m(file);
  CMkvElement top(&m.file);
  std::unique_ptr<CMkvElement> t(top.FirstChild(mkvid::Tracks, true));
  ASSERT_TRUE(t);
  std::unique_ptr<CMkvElement> e(t->FirstChild(0, true));
  ASSERT_TRUE(e);
  ASSERT_TRUE(e->NextSibling(false));
  uint64_t calls = m.reader->Calls();
  EXPECT_FALSE(e->NextSibling(false));
  EXPECT_EQ(m.reader->Calls(), calls);
}

}  // namespace
