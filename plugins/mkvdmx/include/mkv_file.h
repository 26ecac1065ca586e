// The Matroska file model: CMkvFile opens a Matroska or WebM stream through the EBML reader and
// keeps the EBML header, the Segment's Info, SeekHeads, Tracks, Cues, Attachments and Chapters.
// Clusters are not kept: the output pins walk them with their own cursors and turn each block
// into a CMkvBlock with ReadBlock / ReadBlockGroup.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mkv_ebml.h"

typedef std::vector<uint8_t> CMkvBytes;
typedef std::u16string CMkvWString;

struct CMkvEbmlHeader {
  CMkvUInt EBMLVersion;
  CMkvUInt EBMLReadVersion;
  CMkvUInt EBMLMaxIDLength;
  CMkvUInt EBMLMaxSizeLength;
  std::string DocType;
  CMkvUInt DocTypeVersion;
  CMkvUInt DocTypeReadVersion;
};

struct CMkvSeek {
  CMkvID SeekID;
  CMkvUInt SeekPosition;  // relative to the Segment's payload position
};

struct CMkvInfo {
  CMkvBytes SegmentUID;
  CMkvBytes PrevUID;
  CMkvBytes NextUID;
  CMkvWString SegmentFilename;
  CMkvWString PrevFilename;
  CMkvWString NextFilename;
  CMkvUInt TimecodeScale{1000000};
  CMkvFloat Duration;  // in TimecodeScale units
  CMkvInt DateUTC;
  CMkvWString Title;
  CMkvWString MuxingApp;
  CMkvWString WritingApp;
};

struct CMkvVideo {
  CMkvUInt FlagInterlaced;
  CMkvUInt StereoMode;
  CMkvUInt PixelWidth;
  CMkvUInt PixelHeight;
  CMkvUInt DisplayWidth;
  CMkvUInt DisplayHeight;
  CMkvUInt DisplayUnit;
  CMkvUInt AspectRatioType;
  CMkvUInt ColourSpace;
  CMkvFloat GammaValue;
  CMkvFloat FrameRate;
};

struct CMkvAudio {
  CMkvFloat SamplingFrequency{8000.0};
  CMkvFloat OutputSamplingFrequency;
  CMkvUInt Channels{1};
  CMkvBytes ChannelPositions;
  CMkvUInt BitDepth;
};

struct CMkvContentEncoding {
  CMkvUInt ContentEncodingOrder{0};
  CMkvUInt ContentEncodingScope{1};
  CMkvUInt ContentEncodingType{0};
  // ContentCompression
  CMkvUInt ContentCompAlgo{0};
  CMkvBytes ContentCompSettings;
  // ContentEncryption
  CMkvUInt ContentEncAlgo{0};
  CMkvBytes ContentEncKeyID;
  CMkvBytes ContentSignature;
  CMkvBytes ContentSigKeyID;
  CMkvUInt ContentSigAlgo{0};
  CMkvUInt ContentSigHashAlgo{0};
};

enum : uint64_t { kMkvTrackVideo = 1, kMkvTrackAudio = 2, kMkvTrackSubtitle = 0x11 };

struct CMkvTrackEntry {
  CMkvUInt TrackNumber;
  CMkvUInt TrackUID;
  CMkvUInt TrackType;
  CMkvUInt FlagEnabled{1};
  CMkvUInt FlagDefault{1};
  CMkvUInt FlagLacing{1};
  CMkvUInt MinCache;
  CMkvUInt MaxCache;
  CMkvUInt DefaultDuration;  // nanoseconds
  CMkvFloat TrackTimecodeScale;
  CMkvWString Name;
  std::string Language;
  CMkvBytes CodecID;  // compared as text: CodecIdIs
  CMkvBytes CodecPrivate;
  CMkvWString CodecName;
  CMkvWString CodecSettings;
  std::string CodecInfoURL;
  std::string CodecDownloadURL;
  CMkvUInt CodecDecodeAll;
  CMkvUInt TrackOverlay;
  CMkvVideo Video;
  CMkvAudio Audio;
  std::vector<CMkvContentEncoding> ContentEncodings;

  // CodecID as text (up to its first NUL).
  std::string CodecIdText() const;
  bool CodecIdIs(const char* id) const { return CodecIdText() == id; }
};

struct CMkvCueReference {
  CMkvUInt CueRefTime;
  CMkvUInt CueRefCluster;
  CMkvUInt CueRefNumber;
  CMkvUInt CueRefCodecState;
};

struct CMkvCueTrackPositions {
  CMkvUInt CueTrack;
  CMkvUInt CueClusterPosition;  // relative to the Segment's payload position
  CMkvUInt CueBlockNumber;
  CMkvUInt CueCodecState;
  std::vector<CMkvCueReference> CueReferences;
};

struct CMkvCuePoint {
  CMkvUInt CueTime;
  std::vector<CMkvCueTrackPositions> CueTrackPositions;
};

struct CMkvAttachedFile {
  CMkvWString FileName;
  std::string FileMimeType;
  CMkvWString FileDescription;
  uint64_t FileDataPos = 0;   // payload position of FileData
  uint64_t FileDataSize = 0;  // its size; 0 without FileData
  CMkvUInt FileUID;
};

struct CMkvChapterDisplay {
  CMkvWString ChapString;
  std::string ChapLanguage = "eng";
  std::string ChapCountry;
};

struct CMkvChapterAtom {
  CMkvUInt ChapterUID;
  CMkvUInt ChapterTimeStart;
  CMkvUInt ChapterTimeEnd;
  CMkvUInt ChapterFlagHidden{0};
  CMkvUInt ChapterFlagEnabled{1};
  std::vector<CMkvChapterDisplay> ChapterDisplays;
  std::vector<CMkvChapterAtom> ChapterAtoms;
};

struct CMkvEditionEntry {
  std::vector<CMkvChapterAtom> ChapterAtoms;
};

struct CMkvSegment {
  uint64_t PayloadPos = 0;
  uint64_t Size = 0;
  CMkvInfo Info;
  std::vector<std::vector<CMkvSeek>> SeekHeads;
  std::vector<std::vector<CMkvTrackEntry>> Tracks;
  std::vector<std::vector<CMkvCuePoint>> Cues;
  std::vector<std::vector<CMkvAttachedFile>> Attachments;
  std::vector<std::vector<CMkvEditionEntry>> Chapters;
};

struct CMkvCluster {
  CMkvUInt Timecode;
};

struct CMkvTimeSlice {
  CMkvUInt LaceNumber;
  CMkvUInt FrameNumber;
  CMkvUInt Delay;
  CMkvUInt SliceDuration;
};

struct CMkvBlockMore {
  CMkvUInt BlockAddID{1};
  CMkvBytes BlockAdditional;
};

// One SimpleBlock, or one BlockGroup with its Block.
struct CMkvBlock {
  CMkvLength TrackNumber;
  int64_t Timecode = 0;  // relative to the Cluster's
  uint8_t Flags = 0;
  std::vector<CMkvBytes> Frames;
  // BlockGroup elements
  CMkvUInt BlockDuration;
  CMkvUInt ReferencePriority;
  CMkvInt ReferenceBlock;  // present: not a keyframe
  CMkvInt ReferenceVirtual;
  CMkvBytes CodecState;
  std::vector<CMkvTimeSlice> TimeSlices;
  std::vector<CMkvBlockMore> BlockMores;

  bool IsKeyframe() const { return !ReferenceBlock.IsPresent(); }
  int Lacing() const { return (Flags >> 1) & 3; }
};

// What undoing a track's content encodings gave.
enum MkvContent {
  kMkvContentPlain,     // no encoding in scope, or zlib compression undone
  kMkvContentStripped,  // header stripping applied (the last encoding undone)
  kMkvContentStored,    // left as stored: encryption, or a compression other than zlib
  kMkvContentDamaged,   // zlib data that does not inflate (or inflates past the limit)
};

class CMkvFile {
 public:
  // Takes a reference on the reader; the end is its total length.
  CMkvFile(IAsyncReader* pReader, bool followSeekHeads);
  virtual ~CMkvFile();
  CMkvFile(const CMkvFile&) = delete;
  CMkvFile& operator=(const CMkvFile&) = delete;

  HRESULT Open();
  HRESULT ReadEbmlHeader(CMkvElement* pTop);
  HRESULT ReadSegment(CMkvElement* pSegment);
  HRESULT ReadClusterTimecode(CMkvElement* pCluster, CMkvCluster* pRecord);
  HRESULT ReadBlockGroup(CMkvElement* pGroup, CMkvBlock* pBlock, bool readFrames);
  HRESULT ReadBlock(CMkvElement* pBlockElement, CMkvBlock* pBlock, bool readFrames);
  // Undoes the encodings of scope 1 (frames) or 2 (CodecPrivate) in decoding order: zlib is
  // inflated (at most maxSize bytes), header stripping puts its bytes back and ends the walk;
  // other compressions and encryption end it with the data as stored.
  static MkvContent DecodeContent(const CMkvTrackEntry& track, CMkvBytes& data, uint64_t scope, size_t maxSize);
  // True when every encoding of the scope can be undone.
  static bool CanDecodeContent(const CMkvTrackEntry& track, uint64_t scope);
  // DecodeContent with the payload limit; true for kMkvContentPlain only.
  static bool ApplyContentEncodings(const CMkvTrackEntry& track, CMkvBytes& data, uint64_t scope);
  static uint64_t GetCueTrack(const CMkvSegment& segment);
  // TimecodeScale units to 100-nanosecond units.
  int64_t TimecodeToTime(int64_t timecode) const;
  // Cue points from the Clusters when the file has no Cues; a file without Duration gets the
  // last Cluster's Timecode as Duration.
  HRESULT BuildClusterIndex();
  // The duration to report, 100-ns units from the first Cluster's time. The Duration element is
  // the span of the times (mkvmerge) or the end time counted from 0 (ffmpeg's muxer): of the two
  // readings the one nearer the media's own span, never less than the last Cluster's or cue
  // point's time and never more than the end of the last Cluster's blocks (a frame's length of
  // slack); without a Duration the media's span.
  REFERENCE_TIME MediaDuration();

  // Every TrackEntry of every Tracks list, in file order.
  std::vector<const CMkvTrackEntry*> AllTracks() const;
  // First TrackEntry with that TrackNumber, or nullptr.
  const CMkvTrackEntry* FindTrack(uint64_t number) const;
  // The Seek entry lookup of the element walk: absolute position of the first entry for the ID.
  bool LookupSeek(uint32_t id, uint64_t* pPos) const;

  // Byte source.
  HRESULT Read(void* pBuffer, uint64_t count);
  HRESULT ReadBigEndian(uint16_t* pValue);
  HRESULT ReadBigEndian(uint32_t* pValue);
  HRESULT ReadBigEndian(uint64_t* pValue);
  uint64_t GetPosition() const { return m_Pos; }
  void SetPosition(uint64_t pos) { m_Pos = pos; }
  uint64_t GetEnd() const { return m_End; }
  uint64_t Remaining() const { return m_Pos < m_End ? m_End - m_Pos : 0; }
  IAsyncReader* GetReader() const { return m_pReader; }

  CMkvEbmlHeader m_Header;
  CMkvSegment m_Segment;
  bool m_bFollowSeekHeads;
  int64_t m_ZeroPoint = 0;  // first Cluster's time, 100-ns units
  bool m_bHasCluster = false;  // Open found a Cluster: the file holds media
  bool m_bDurationMade = false;  // the index set Duration: the file had none
  // Where the element walk found damage and skipped to the next Segment-level element (the
  // position the skip started from), in the order found; each place once.
  std::vector<uint64_t> m_DamagedAt;
  void NoteDamage(uint64_t pos) {
    if (std::find(m_DamagedAt.begin(), m_DamagedAt.end(), pos) == m_DamagedAt.end()) m_DamagedAt.push_back(pos);
  }
  // What the scan from a damaged position found: the header position of the next Segment-level
  // element, or kMkvNotFound. Every cursor that meets the same damage reuses it.
  static constexpr uint64_t kMkvNotFound = ~uint64_t(0);
  std::map<uint64_t, uint64_t> m_ResyncFound;

 private:
  IAsyncReader* m_pReader;
  uint64_t m_Pos = 0;
  uint64_t m_End = 0;
};
