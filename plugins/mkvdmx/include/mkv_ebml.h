// The EBML element reader of the Matroska demultiplexer: typed values decoded from one element's
// payload and the element cursor that walks the element tree. The bytes come from the file
// object's byte source (CMkvFile, mkv_file.h) at its current position; nothing is buffered here.
#pragma once

#include <strmif.h>

#include <cstdint>

class CMkvFile;
class CMkvElement;

// Element IDs with their length-marker bits, as the Matroska element table writes them.
namespace mkvid {
constexpr uint32_t EBML = 0x1A45DFA3;
constexpr uint32_t EBMLVersion = 0x4286;
constexpr uint32_t EBMLReadVersion = 0x42F7;
constexpr uint32_t EBMLMaxIDLength = 0x42F2;
constexpr uint32_t EBMLMaxSizeLength = 0x42F3;
constexpr uint32_t DocType = 0x4282;
constexpr uint32_t DocTypeVersion = 0x4287;
constexpr uint32_t DocTypeReadVersion = 0x4285;
constexpr uint32_t Void = 0xEC;
constexpr uint32_t Segment = 0x18538067;
constexpr uint32_t SeekHead = 0x114D9B74;
constexpr uint32_t Seek = 0x4DBB;
constexpr uint32_t SeekID = 0x53AB;
constexpr uint32_t SeekPosition = 0x53AC;
constexpr uint32_t Info = 0x1549A966;
constexpr uint32_t SegmentUID = 0x73A4;
constexpr uint32_t PrevUID = 0x3CB923;
constexpr uint32_t NextUID = 0x3EB923;
constexpr uint32_t SegmentFilename = 0x7384;
constexpr uint32_t PrevFilename = 0x3C83AB;
constexpr uint32_t NextFilename = 0x3E83BB;
constexpr uint32_t TimecodeScale = 0x2AD7B1;
constexpr uint32_t Duration = 0x4489;
constexpr uint32_t DateUTC = 0x4461;
constexpr uint32_t Title = 0x7BA9;
constexpr uint32_t MuxingApp = 0x4D80;
constexpr uint32_t WritingApp = 0x5741;
constexpr uint32_t Tracks = 0x1654AE6B;
constexpr uint32_t TrackEntry = 0xAE;
constexpr uint32_t TrackNumber = 0xD7;
constexpr uint32_t TrackUID = 0x73C5;
constexpr uint32_t TrackType = 0x83;
constexpr uint32_t FlagEnabled = 0xB9;
constexpr uint32_t FlagDefault = 0x88;
constexpr uint32_t FlagLacing = 0x9C;
constexpr uint32_t MinCache = 0x6DE7;
constexpr uint32_t MaxCache = 0x6DF8;
constexpr uint32_t DefaultDuration = 0x23E383;
constexpr uint32_t TrackTimecodeScale = 0x23314F;
constexpr uint32_t Name = 0x536E;
constexpr uint32_t Language = 0x22B59C;
constexpr uint32_t CodecID = 0x86;
constexpr uint32_t CodecPrivate = 0x63A2;
constexpr uint32_t CodecName = 0x258688;
constexpr uint32_t CodecSettings = 0x3A9697;
constexpr uint32_t CodecInfoURL = 0x3B4040;
constexpr uint32_t CodecDownloadURL = 0x26B240;
constexpr uint32_t CodecDecodeAll = 0xAA;
constexpr uint32_t TrackOverlay = 0x6FAB;
constexpr uint32_t Video = 0xE0;
constexpr uint32_t FlagInterlaced = 0x9A;
constexpr uint32_t StereoMode = 0x53B8;
constexpr uint32_t PixelWidth = 0xB0;
constexpr uint32_t PixelHeight = 0xBA;
constexpr uint32_t DisplayWidth = 0x54B0;
constexpr uint32_t DisplayHeight = 0x54BA;
constexpr uint32_t DisplayUnit = 0x54B2;
constexpr uint32_t AspectRatioType = 0x54B3;
constexpr uint32_t ColourSpace = 0x2EB524;
constexpr uint32_t GammaValue = 0x2FB523;
constexpr uint32_t FrameRate = 0x2383E3;
constexpr uint32_t Audio = 0xE1;
constexpr uint32_t SamplingFrequency = 0xB5;
constexpr uint32_t OutputSamplingFrequency = 0x78B5;
constexpr uint32_t Channels = 0x9F;
constexpr uint32_t ChannelPositions = 0x7D7B;
constexpr uint32_t BitDepth = 0x6264;
constexpr uint32_t ContentEncodings = 0x6D80;
constexpr uint32_t ContentEncoding = 0x6240;
constexpr uint32_t ContentEncodingOrder = 0x5031;
constexpr uint32_t ContentEncodingScope = 0x5032;
constexpr uint32_t ContentEncodingType = 0x5033;
constexpr uint32_t ContentCompression = 0x5034;
constexpr uint32_t ContentCompAlgo = 0x4254;
constexpr uint32_t ContentCompSettings = 0x4255;
constexpr uint32_t ContentEncryption = 0x5035;
constexpr uint32_t ContentEncAlgo = 0x47E1;
constexpr uint32_t ContentEncKeyID = 0x47E2;
constexpr uint32_t ContentSignature = 0x47E3;
constexpr uint32_t ContentSigKeyID = 0x47E4;
constexpr uint32_t ContentSigAlgo = 0x47E5;
constexpr uint32_t ContentSigHashAlgo = 0x47E6;
constexpr uint32_t Cues = 0x1C53BB6B;
constexpr uint32_t CuePoint = 0xBB;
constexpr uint32_t CueTime = 0xB3;
constexpr uint32_t CueTrackPositions = 0xB7;
constexpr uint32_t CueTrack = 0xF7;
constexpr uint32_t CueClusterPosition = 0xF1;
constexpr uint32_t CueBlockNumber = 0x5378;
constexpr uint32_t CueCodecState = 0xEA;
constexpr uint32_t CueReference = 0xDB;
constexpr uint32_t CueRefTime = 0x96;
constexpr uint32_t CueRefCluster = 0x97;
constexpr uint32_t CueRefNumber = 0x535F;
constexpr uint32_t CueRefCodecState = 0xEB;
constexpr uint32_t Attachments = 0x1941A469;
constexpr uint32_t AttachedFile = 0x61A7;
constexpr uint32_t FileName = 0x466E;
constexpr uint32_t FileMimeType = 0x4660;
constexpr uint32_t FileDescription = 0x467E;
constexpr uint32_t FileData = 0x465C;
constexpr uint32_t FileUID = 0x46AE;
constexpr uint32_t Chapters = 0x1043A770;
constexpr uint32_t EditionEntry = 0x45B9;
constexpr uint32_t ChapterAtom = 0xB6;
constexpr uint32_t ChapterUID = 0x73C4;
constexpr uint32_t ChapterTimeStart = 0x91;
constexpr uint32_t ChapterTimeEnd = 0x92;
constexpr uint32_t ChapterFlagHidden = 0x98;
constexpr uint32_t ChapterFlagEnabled = 0x4598;
constexpr uint32_t ChapterDisplay = 0x80;
constexpr uint32_t ChapString = 0x85;
constexpr uint32_t ChapLanguage = 0x437C;
constexpr uint32_t ChapCountry = 0x437E;
constexpr uint32_t Cluster = 0x1F43B675;
constexpr uint32_t Timecode = 0xE7;
constexpr uint32_t SimpleBlock = 0xA3;
constexpr uint32_t BlockGroup = 0xA0;
constexpr uint32_t Block = 0xA1;
constexpr uint32_t BlockDuration = 0x9B;
constexpr uint32_t ReferencePriority = 0xFA;
constexpr uint32_t ReferenceBlock = 0xFB;
constexpr uint32_t ReferenceVirtual = 0xFD;
constexpr uint32_t CodecState = 0xA4;
constexpr uint32_t TimeSlice = 0xE8;
constexpr uint32_t LaceNumber = 0xCC;
constexpr uint32_t FrameNumber = 0xCD;
constexpr uint32_t Delay = 0xCE;
constexpr uint32_t SliceDuration = 0xCF;
constexpr uint32_t BlockAdditions = 0x75A1;
constexpr uint32_t BlockMore = 0xA6;
constexpr uint32_t BlockAddID = 0xEE;
constexpr uint32_t BlockAdditional = 0xA5;
constexpr uint32_t Tags = 0x1254C367;
}  // namespace mkvid

// Largest payload that a byte array, a string or a frame may have; larger sizes are refused as
// damage (the bytes left in the stream bound them further).
constexpr uint64_t kMkvMaxPayload = 256u << 20;

// One decoded element value of type T with its presence flag. D is the concrete class.
template <class T, class D>
class CMkvVar {
 public:
  typedef T value_type;
  CMkvVar() = default;
  explicit CMkvVar(T def) : m_Value(def) {}
  virtual ~CMkvVar() = default;

  T Value() const { return m_Value; }
  operator T() const { return m_Value; }
  bool IsPresent() const { return m_bPresent; }
  // Sets the value and marks it present (values made by the model rather than read).
  void Set(T v) {
    m_Value = v;
    m_bPresent = true;
  }
  // Back to the given value, not present.
  void Reset(T def = T()) {
    m_Value = def;
    m_bPresent = false;
  }

 protected:
  T m_Value{};
  bool m_bPresent = false;
};

// Each Read starts at the byte source's current position, on the element's payload (an ID and a
// size are read where the position stands); the payload size is the cursor's.
class CMkvUInt : public CMkvVar<uint64_t, CMkvUInt> {
 public:
  using CMkvVar::CMkvVar;
  virtual HRESULT Read(CMkvElement* pElement);
};

class CMkvInt : public CMkvVar<int64_t, CMkvInt> {
 public:
  using CMkvVar::CMkvVar;
  virtual HRESULT Read(CMkvElement* pElement);
};

class CMkvFloat : public CMkvVar<double, CMkvFloat> {
 public:
  using CMkvVar::CMkvVar;
  virtual HRESULT Read(CMkvElement* pElement);
};

class CMkvByte : public CMkvVar<uint8_t, CMkvByte> {
 public:
  using CMkvVar::CMkvVar;
  virtual HRESULT Read(CMkvElement* pElement);
};

class CMkvShort : public CMkvVar<int16_t, CMkvShort> {
 public:
  using CMkvVar::CMkvVar;
  virtual HRESULT Read(CMkvElement* pElement);
};

class CMkvID : public CMkvVar<uint32_t, CMkvID> {
 public:
  using CMkvVar::CMkvVar;
  virtual HRESULT Read(CMkvElement* pElement);
};

// A variable-length size. The reserved all-ones value (open-ended) becomes the bytes from just
// after the size field to the end of the stream; IsOpenEnded tells that it was so.
class CMkvLength : public CMkvVar<uint64_t, CMkvLength> {
 public:
  using CMkvVar::CMkvVar;
  virtual HRESULT Read(CMkvElement* pElement);
  bool IsOpenEnded() const { return m_bOpenEnded; }
  void SetOpenEnded(bool b) { m_bOpenEnded = b; }

 protected:
  // The raw read: value, the count of further bytes and the open-ended mark.
  HRESULT ReadRaw(CMkvElement* pElement, uint64_t* pValue, int* pExtra);
  bool m_bOpenEnded = false;
};

// A variable-length size made signed (EBML lacing differences): for an n-byte field
// 2^(7n-1) - 1 is subtracted after the open-ended rule.
class CMkvSignedLength : public CMkvLength {
 public:
  HRESULT Read(CMkvElement* pElement) override;
  int64_t Signed() const { return m_Signed; }

 private:
  int64_t m_Signed = 0;
};

// One element of the tree. Cursors are made and deleted by their users and own nothing but
// themselves. The top-level cursor (CMkvElement(file)) has no parent, ID 0, the whole stream as
// size and payload position 0.
class CMkvElement {
 public:
  explicit CMkvElement(CMkvFile* pFile);
  CMkvElement(CMkvElement* pParent, CMkvFile* pFile);

  CMkvElement* m_pParent = nullptr;
  CMkvFile* m_pFile = nullptr;
  CMkvID m_ID;
  CMkvLength m_Size;
  uint64_t m_HeaderPos = 0;
  uint64_t m_PayloadPos = 0;

  // Payload position plus size. An open-ended element ends at the first element that belongs to
  // its parent's level (or higher); until that is found its end is the stream's.
  uint64_t End() const { return m_PayloadPos + m_Size.Value(); }

  // Reads ID and size at the byte source's current position.
  HRESULT ReadHeader();
  // A new cursor on the first child (with the wanted ID unless 0), or nullptr.
  CMkvElement* FirstChild(uint32_t wantedId, bool scan);
  // On a child cursor: stands on an element with the wanted ID (seek index first below the
  // Segment, then scanning when asked).
  bool FindChild(uint32_t wantedId, bool scan);
  bool NextSibling(bool sameId);
  bool NextBlock();
  CMkvElement* FirstBlock();
  CMkvElement* Clone() const;
  // Skips damage at the Segment level to the next Segment-level element.
  bool Resync();

  // Fixes the end of an open-ended element by walking its children's headers; also done by the
  // walk itself when a child turns out to belong to the parent's level.
  void ResolveOpenEnd();
  // True when an element with this ID, met inside this element, ends it (open-ended only).
  bool EndsAt(uint32_t childId) const;

 private:
  bool StepToNext();
};
