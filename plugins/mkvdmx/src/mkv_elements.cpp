// The Matroska element table.
#include "mkv_elements.h"

#include "mkv_ebml.h"

namespace {

using K = MkvKind;
using namespace mkvid;

// Each row gives an element's ID, its parent's ID, its value kind and its name; parent 0 marks a
// top-level element. A parent needs a row of its own, since levels are counted by climbing from
// row to row, and an ID should stand only once, because the lookup returns the first match. Void
// and CRC-32 have no row: their level is -1, so they never end an open-ended element.
const MkvElementInfo kElements[] = {
    {EBML, 0, K::Master, "EBML"},
    {EBMLVersion, EBML, K::UInt, "EBMLVersion"},
    {EBMLReadVersion, EBML, K::UInt, "EBMLReadVersion"},
    {EBMLMaxIDLength, EBML, K::UInt, "EBMLMaxIDLength"},
    {EBMLMaxSizeLength, EBML, K::UInt, "EBMLMaxSizeLength"},
    {DocType, EBML, K::String, "DocType"},
    {DocTypeVersion, EBML, K::UInt, "DocTypeVersion"},
    {DocTypeReadVersion, EBML, K::UInt, "DocTypeReadVersion"},
    {Segment, 0, K::Master, "Segment"},
    {SeekHead, Segment, K::Master, "SeekHead"},
    {Seek, SeekHead, K::Master, "Seek"},
    {SeekID, Seek, K::Id, "SeekID"},
    {SeekPosition, Seek, K::UInt, "SeekPosition"},
    {Info, Segment, K::Master, "Info"},
    {SegmentUID, Info, K::Bytes, "SegmentUID"},
    {PrevUID, Info, K::Bytes, "PrevUID"},
    {NextUID, Info, K::Bytes, "NextUID"},
    {SegmentFilename, Info, K::Utf8, "SegmentFilename"},
    {PrevFilename, Info, K::Utf8, "PrevFilename"},
    {NextFilename, Info, K::Utf8, "NextFilename"},
    {TimecodeScale, Info, K::UInt, "TimecodeScale"},
    {Duration, Info, K::Float, "Duration"},
    {DateUTC, Info, K::Int, "DateUTC"},
    {Title, Info, K::Utf8, "Title"},
    {MuxingApp, Info, K::Utf8, "MuxingApp"},
    {WritingApp, Info, K::Utf8, "WritingApp"},
    {Tracks, Segment, K::Master, "Tracks"},
    {TrackEntry, Tracks, K::Master, "TrackEntry"},
    {TrackNumber, TrackEntry, K::UInt, "TrackNumber"},
    {TrackUID, TrackEntry, K::UInt, "TrackUID"},
    {TrackType, TrackEntry, K::UInt, "TrackType"},
    {FlagEnabled, TrackEntry, K::UInt, "FlagEnabled"},
    {FlagDefault, TrackEntry, K::UInt, "FlagDefault"},
    {FlagLacing, TrackEntry, K::UInt, "FlagLacing"},
    {MinCache, TrackEntry, K::UInt, "MinCache"},
    {MaxCache, TrackEntry, K::UInt, "MaxCache"},
    {DefaultDuration, TrackEntry, K::UInt, "DefaultDuration"},
    {TrackTimecodeScale, TrackEntry, K::Float, "TrackTimecodeScale"},
    {Name, TrackEntry, K::Utf8, "Name"},
    {Language, TrackEntry, K::String, "Language"},
    {CodecID, TrackEntry, K::Bytes, "CodecID"},
    {CodecPrivate, TrackEntry, K::Bytes, "CodecPrivate"},
    {CodecName, TrackEntry, K::Utf8, "CodecName"},
    {CodecSettings, TrackEntry, K::Utf8, "CodecSettings"},
    {CodecInfoURL, TrackEntry, K::String, "CodecInfoURL"},
    {CodecDownloadURL, TrackEntry, K::String, "CodecDownloadURL"},
    {CodecDecodeAll, TrackEntry, K::UInt, "CodecDecodeAll"},
    {TrackOverlay, TrackEntry, K::UInt, "TrackOverlay"},
    {Video, TrackEntry, K::Master, "Video"},
    {FlagInterlaced, Video, K::UInt, "FlagInterlaced"},
    {StereoMode, Video, K::UInt, "StereoMode"},
    {PixelWidth, Video, K::UInt, "PixelWidth"},
    {PixelHeight, Video, K::UInt, "PixelHeight"},
    {DisplayWidth, Video, K::UInt, "DisplayWidth"},
    {DisplayHeight, Video, K::UInt, "DisplayHeight"},
    {DisplayUnit, Video, K::UInt, "DisplayUnit"},
    {AspectRatioType, Video, K::UInt, "AspectRatioType"},
    {ColourSpace, Video, K::UInt, "ColourSpace"},
    {GammaValue, Video, K::Float, "GammaValue"},
    {FrameRate, Video, K::Float, "FrameRate"},
    {Audio, TrackEntry, K::Master, "Audio"},
    {SamplingFrequency, Audio, K::Float, "SamplingFrequency"},
    {OutputSamplingFrequency, Audio, K::Float, "OutputSamplingFrequency"},
    {Channels, Audio, K::UInt, "Channels"},
    {ChannelPositions, Audio, K::Bytes, "ChannelPositions"},
    {BitDepth, Audio, K::UInt, "BitDepth"},
    {ContentEncodings, TrackEntry, K::Master, "ContentEncodings"},
    {ContentEncoding, ContentEncodings, K::Master, "ContentEncoding"},
    {ContentEncodingOrder, ContentEncoding, K::UInt, "ContentEncodingOrder"},
    {ContentEncodingScope, ContentEncoding, K::UInt, "ContentEncodingScope"},
    {ContentEncodingType, ContentEncoding, K::UInt, "ContentEncodingType"},
    {ContentCompression, ContentEncoding, K::Master, "ContentCompression"},
    {ContentCompAlgo, ContentCompression, K::UInt, "ContentCompAlgo"},
    {ContentCompSettings, ContentCompression, K::Bytes, "ContentCompSettings"},
    {ContentEncryption, ContentEncoding, K::Master, "ContentEncryption"},
    {ContentEncAlgo, ContentEncryption, K::UInt, "ContentEncAlgo"},
    {ContentEncKeyID, ContentEncryption, K::Bytes, "ContentEncKeyID"},
    {ContentSignature, ContentEncryption, K::Bytes, "ContentSignature"},
    {ContentSigKeyID, ContentEncryption, K::Bytes, "ContentSigKeyID"},
    {ContentSigAlgo, ContentEncryption, K::UInt, "ContentSigAlgo"},
    {ContentSigHashAlgo, ContentEncryption, K::UInt, "ContentSigHashAlgo"},
    {Cues, Segment, K::Master, "Cues"},
    {CuePoint, Cues, K::Master, "CuePoint"},
    {CueTime, CuePoint, K::UInt, "CueTime"},
    {CueTrackPositions, CuePoint, K::Master, "CueTrackPositions"},
    {CueTrack, CueTrackPositions, K::UInt, "CueTrack"},
    {CueClusterPosition, CueTrackPositions, K::UInt, "CueClusterPosition"},
    {CueBlockNumber, CueTrackPositions, K::UInt, "CueBlockNumber"},
    {CueCodecState, CueTrackPositions, K::UInt, "CueCodecState"},
    {CueReference, CueTrackPositions, K::Master, "CueReference"},
    {CueRefTime, CueReference, K::UInt, "CueRefTime"},
    {CueRefCluster, CueReference, K::UInt, "CueRefCluster"},
    {CueRefNumber, CueReference, K::UInt, "CueRefNumber"},
    {CueRefCodecState, CueReference, K::UInt, "CueRefCodecState"},
    {Attachments, Segment, K::Master, "Attachments"},
    {AttachedFile, Attachments, K::Master, "AttachedFile"},
    {FileName, AttachedFile, K::Utf8, "FileName"},
    {FileMimeType, AttachedFile, K::String, "FileMimeType"},
    {FileDescription, AttachedFile, K::Utf8, "FileDescription"},
    {FileData, AttachedFile, K::Position, "FileData"},
    {FileUID, AttachedFile, K::UInt, "FileUID"},
    {Chapters, Segment, K::Master, "Chapters"},
    {EditionEntry, Chapters, K::Master, "EditionEntry"},
    {ChapterAtom, EditionEntry, K::Master, "ChapterAtom"},
    {ChapterUID, ChapterAtom, K::UInt, "ChapterUID"},
    {ChapterTimeStart, ChapterAtom, K::UInt, "ChapterTimeStart"},
    {ChapterTimeEnd, ChapterAtom, K::UInt, "ChapterTimeEnd"},
    {ChapterFlagHidden, ChapterAtom, K::UInt, "ChapterFlagHidden"},
    {ChapterFlagEnabled, ChapterAtom, K::UInt, "ChapterFlagEnabled"},
    {ChapterDisplay, ChapterAtom, K::Master, "ChapterDisplay"},
    {ChapString, ChapterDisplay, K::Utf8, "ChapString"},
    {ChapLanguage, ChapterDisplay, K::String, "ChapLanguage"},
    {ChapCountry, ChapterDisplay, K::String, "ChapCountry"},
    {Cluster, Segment, K::Master, "Cluster"},
    {Timecode, Cluster, K::UInt, "Timecode"},
    {SimpleBlock, Cluster, K::Block, "SimpleBlock"},
    {BlockGroup, Cluster, K::Master, "BlockGroup"},
    {Block, BlockGroup, K::Block, "Block"},
    {BlockDuration, BlockGroup, K::UInt, "BlockDuration"},
    {ReferencePriority, BlockGroup, K::UInt, "ReferencePriority"},
    {ReferenceBlock, BlockGroup, K::Int, "ReferenceBlock"},
    {ReferenceVirtual, BlockGroup, K::Int, "ReferenceVirtual"},
    {CodecState, BlockGroup, K::Bytes, "CodecState"},
    {TimeSlice, BlockGroup, K::Master, "TimeSlice"},
    {LaceNumber, TimeSlice, K::UInt, "LaceNumber"},
    {FrameNumber, TimeSlice, K::UInt, "FrameNumber"},
    {Delay, TimeSlice, K::UInt, "Delay"},
    {SliceDuration, TimeSlice, K::UInt, "SliceDuration"},
    {BlockAdditions, BlockGroup, K::Master, "BlockAdditions"},
    {BlockMore, BlockAdditions, K::Master, "BlockMore"},
    {BlockAddID, BlockMore, K::UInt, "BlockAddID"},
    {BlockAdditional, BlockMore, K::Bytes, "BlockAdditional"},
    {Tags, Segment, K::Master, "Tags"},
};

// Taken from the array itself, so a new row needs no change here.
constexpr size_t kCount = sizeof kElements / sizeof kElements[0];

}  // namespace

// Gives the whole table for walking by index. pCount is written without a test and must not be
// null.
const MkvElementInfo* MkvElementTable(size_t* pCount) {
  *pCount = kCount;
  // The array is static and constant: the pointer stays valid for the life of the module and is
  // not to be freed.
  return kElements;
}

// Finds the row of an ID, or null when the table does not know it. The caller must test for null,
// as unknown IDs do occur in real and in damaged files.
const MkvElementInfo* MkvFindElement(uint32_t id) {
  // A plain scan from the top, so the rows may stand in any order and can be grouped by parent for
  // reading.
  for (const auto& e : kElements)
    if (e.id == id) return &e;
  return nullptr;
}

// Depth of an element below the file's top, counted through the parent column: Segment is 0,
// Cluster 1, BlockGroup 2, Block 3. CMkvElement::EndsAt compares it with the depth of the cursor,
// which is counted on the same scale. An open-ended Cluster at 1 thus ends at Cues or the next
// Cluster, both 1, but not at a Timecode, which is 2.
int MkvElementLevel(uint32_t id) {
  // Starting at -1 makes a top-level row come out as 0 and leaves -1 for an ID without a row.
  // EndsAt relies on that negative value to let unknown elements pass as children.
  int level = -1;
  // The table is a tree; the depth bound guards against a cycle written into it by mistake.
  for (const MkvElementInfo* e = MkvFindElement(id); e && level < 16; e = e->parent ? MkvFindElement(e->parent) : nullptr)
    ++level;
  // The deepest rows, such as ContentCompAlgo, reach 6, well under the bound of 16. A table that
  // grows deeper than the bound would have its levels cut off there.
  return level;
}

// True for an element that may contain its own kind. By level alone, a ChapterAtom found inside an
// open-ended ChapterAtom would look like the next sibling and end it; with this, EndsAt takes it
// as a child. The table can't express this, since its row names just one parent, EditionEntry.
bool MkvElementNests(uint32_t id) { return id == mkvid::ChapterAtom; }

// Tells whether an ID is one of the Segment's direct children, which serve as landmarks in damaged
// data: CMkvElement::Resync scans for them, and one found inside a Segment child with a damaged
// size ends that child.
bool MkvIsSegmentLevelId(uint32_t id) {
  // These cases must match the rows above whose parent is Segment. The scan also counts on their
  // form: it reads four bytes and passes over positions whose first byte is not 0x10 to 0x1F, so
  // an ID of another shape added here would not be found by it.
  switch (id) {
    case mkvid::SeekHead:
    case mkvid::Info:
    case mkvid::Tracks:
    case mkvid::Chapters:
    case mkvid::Cluster:
    case mkvid::Cues:
    case mkvid::Attachments:
    case mkvid::Tags:
      return true;
    // Void and CRC-32 land here because they may stand at other depths too and so prove nothing
    // about the level; the cursor accepts them separately when stepping between Segment children.
    // EBML and Segment give false as well, being one level higher, so a scan does not stop at
    // them.
    default:
      return false;
  }
}
