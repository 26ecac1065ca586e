/*
 * Turns a static list of output formats into reference-counted records, files them by id and
 * translates device ids into the ids of the formats behind them. The constructor of
 * CZRConverterTargetFormats builds the full table and the device map. SelectFormat then puts a
 * table record into the inherited map of offered formats, so both maps refer to the same object.
 * Both are CZRTargetFormatMap, whose buckets and insertion order decide what a walk returns. A
 * walk's POSITION is a packed bucket and index, not a pointer, and holds good only while the map
 * is unchanged.
 */
#include "engine/target_formats.h"

#include "core/exception.h"
#include "text/message_catalogue.h"

namespace {

// The prefix and the name are joined as adjacent string literals, so the argument has to be a
// literal itself.
#define ZR_VCODEC(name) "@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\" name
#define ZR_ACODEC(name) "@device:sw:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\" name

const char kMpeg2Encoder[] = ZR_VCODEC("Vorn MPEG2 Encoder (3.0)");
const char kMpegAudioEncoder[] = ZR_ACODEC("Vorn MPEG Audio Encoder (2.0)");
const char kMpeg4Encoder[] = ZR_VCODEC("Vorn MPEG4 Encoder (2.0)");
const char kH263Encoder[] = ZR_VCODEC("Vorn H263 Encoder (2.0)");
const char kH264Encoder[] = ZR_VCODEC("Vorn H264 Encoder (4.0)");
const char kAacEncoder[] = ZR_ACODEC("{E2B7DD70-38C5-11D5-91F6-00104BDB8FF9}");
const char kAmrEncoder[] = ZR_ACODEC("{E2B7DBBF-38C5-11D5-91F6-00104BDB8FF9}");
// Spelled out in full because its moniker starts with "@device:cm:", while the two macros can only
// produce "@device:sw:".
const char kMp3Codec[] = "@device:cm:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\85MPEG Layer-3";

#undef ZR_VCODEC
#undef ZR_ACODEC

// One row of the table; shortForm rows use the short constructor.
struct FormatRow {
  INT32 id;
  const char* name;
  const char* videoExt;
  const char* audioExt;
  const char* mixedExt;
  // Null here becomes an empty string in the record, which callers read as "no default
  // compressor".
  const char* videoCompressor;
  const char* audioCompressor;
  INT32 value;
  // A sum of ZRTF_ bits: 0x06E is 0x40 + 0x20 + 0x08 + 0x04 + 0x02, so such a format takes
  // audio-only, video-only and combined sources.
  INT32 capabilities;
  // For such a row the value and both compressor columns are not passed on. Id 22 is the one row
  // that sets it, and it holds 0 and nulls there.
  bool shortForm;
};

// In the order of insertion.
const FormatRow kFormats[] = {
    {0, "AVI", "avi", "avi", "avi", nullptr, nullptr, 1, 0x03E, false},
    {7, "DVSD-AVI", "avi", "avi", "avi", nullptr, nullptr, 1, 0x00C, false},
    {12, "OGG", "ogg", "ogg", "ogg", nullptr, nullptr, 1, 0x03E, false},
    {13, "DVSD-OGG", "ogg", "ogg", "ogg", nullptr, nullptr, 1, 0x00C, false},
    {9, "WMV (Custom Codecs - Vorn Mux)", "asf", "asf", "asf", nullptr, nullptr, 1, 0x12E, false},
    {8, "WMV (Windows Media Codecs - Vorn Mux)", "wmv", "wma", "wmv", nullptr, nullptr, 1, 0x10E, false},
    {1, "WMV (Windows Media Codecs)", "wmv", "wma", "wmv", nullptr, nullptr, 1, 0x10C, false},
    {2, "WAVE", "", "wav", "", nullptr, nullptr, 0, 0x022, false},
    {6, "MP3", "", "mp3", "", nullptr, nullptr, 0, 0x002, false},
    {22, "MP3", "", "mp3", "", nullptr, nullptr, 0, 0x002, true},
    {16, "Vorn MP3", "", "mp3", "", nullptr, nullptr, 0, 0x002, false},
    {4, "DICOM", "dic", "", "", nullptr, nullptr, 0, 0x004, false},
    {14, "MPEG1 System", "mpg", "mpg", "mpg", kMpeg2Encoder, kMpegAudioEncoder, 0, 0x06C, false},
    {15, "MPEG2 Program", "mpg", "mpg", "mpg", kMpeg2Encoder, kMpegAudioEncoder, 0, 0x06C, false},
    {23, "MPEG2 Transport", "mpg", "mpg", "mpg", kMpeg2Encoder, kMpegAudioEncoder, 1, 0x06C, false},
    {10, "Still Images", "", "", "", nullptr, nullptr, 1, 0x204, false},
    {20, "MP4 (H264\\MPEG4)", "m4v", "m4a", "mp4", kMpeg4Encoder, kAacEncoder, 0, 0x0AE, false},
    {24, "FLV", "flv", "flv", "flv", nullptr, nullptr, 0, 0x86E, false},
    {25, "Flash (FLV)", "flv", "flv", "flv", nullptr, nullptr, 1, 0x80E, false},
    {26, "Flash HD (MP4)", "f4v", "f4v", "f4v", nullptr, nullptr, 1, 0x80E, false},
    {11, "Using Source's Encoding", "mpg", "mpg", "mpg", nullptr, nullptr, 0, 0x00E, false},
    {1001, "SmartPhones (WMV)", "wmv", "wma", "wmv", nullptr, nullptr, 0, 0x10E, false},
    {1002, "SmartPhones (MPEG4 - Large Display)", "mp4", "mp4", "mp4", kMpeg4Encoder, kAacEncoder, 0, 0x06E, false},
    {1003, "SmartPhones (MPEG4 - Small Display)", "mp4", "mp4", "mp4", kMpeg4Encoder, kAacEncoder, 0, 0x06E, false},
    {1004, "SmartPhones (3GP)", "3gp", "3gp", "3gp", kH263Encoder, kAmrEncoder, 0, 0x06E, false},
    {1011, "PSP", "m4v", "m4a", "mp4", kMpeg4Encoder, kAacEncoder, 0, 0x068, false},
    {1005, "iPod", "m4v", "m4a", "mp4", kMpeg4Encoder, kAacEncoder, 0, 0x06E, false},
    {1006, "iPad", "m4v", "m4a", "mp4", kMpeg4Encoder, kAacEncoder, 0, 0x06E, false},
    {1007, "Android", "m4v", "m4a", "mp4", kMpeg4Encoder, kAacEncoder, 0, 0x06E, false},
    {1017, "myVU", "m4v", "m4a", "mp4", kMpeg4Encoder, kAacEncoder, 0, 0x06E, false},
    {1008, "iPhone", "m4v", "m4a", "mp4", kMpeg4Encoder, kAacEncoder, 0, 0x06E, false},
    {1009, "iPhone 4", "m4v", "m4a", "mp4", kMpeg4Encoder, kAacEncoder, 0, 0x06E, false},
    {1010, "BlackBerry", "m4v", "m4a", "mp4", kMpeg4Encoder, kAacEncoder, 0, 0x06E, false},
    {1012, "ZEN (AVI)", "avi", "avi", "avi", kMpeg4Encoder, kMp3Codec, 0, 0x07C, false},
    {1013, "ZEN (WMV)", "wmv", "wma", "wmv", nullptr, nullptr, 0, 0x10E, false},
    {1014, "Zune", "wmv", "wma", "wmv", nullptr, nullptr, 0, 0x10E, false},
    {1015, "Windows Phone 7 (Windows Media)", "wmv", "wma", "wmv", nullptr, nullptr, 0, 0x10E, false},
    {1016, "Windows Phone 7 (H264/AAC)", "m4v", "m4a", "mp4", kH264Encoder, kAacEncoder, 0, 0x06E, false},
    {30, "MXF", "mxf", "mxf", "mxf", kMpeg2Encoder, kMpegAudioEncoder, 0, 0x0AE, false},
    {31, "DVSD-MXF", "mxf", "mxf", "mxf", nullptr, nullptr, 1, 0x00C, false},
};

// Covers every id from 1001 to 1017 without a gap. A new device needs a row here and, beyond 1017,
// a wider range in IsDeviceFormat, or MapToLibraryFormat hands its id back unmapped.
const std::pair<INT32, INT32> kDeviceMap[] = {
    {1001, 8},  {1002, 20}, {1003, 20}, {1004, 20}, {1005, 20}, {1006, 20}, {1007, 20}, {1008, 20}, {1009, 20},
    {1010, 20}, {1011, 20}, {1012, 0},  {1013, 8},  {1014, 8},  {1015, 8},  {1016, 20}, {1017, 20},
};

}  // namespace

// ---- CZRTargetFormat ----

CZRTargetFormat::CZRTargetFormat(LPCSTR name, LPCSTR videoExt, LPCSTR audioExt, LPCSTR mixedExt, INT32 capabilities)
    : CZRTargetFormat(name, videoExt, audioExt, mixedExt, nullptr, nullptr, 0, capabilities) {
  // A delegating constructor cannot initialise members as well, so the marker is set in the body,
  // after the full constructor has left it FALSE.
  m_bShortForm = TRUE;
}

CZRTargetFormat::CZRTargetFormat(LPCSTR name, LPCSTR videoExt, LPCSTR audioExt, LPCSTR mixedExt, INT32 value,
                                 INT32 capabilities)
    : CZRTargetFormat(name, videoExt, audioExt, mixedExt, nullptr, nullptr, value, capabilities) {}

// The other two constructors end here. Null texts become empty strings. The value comes before the
// capabilities in the parameters but after them in the members; both are INT32, so a mix-up would
// compile silently.
CZRTargetFormat::CZRTargetFormat(LPCSTR name, LPCSTR videoExt, LPCSTR audioExt, LPCSTR mixedExt,
                                 LPCSTR videoCompressor, LPCSTR audioCompressor, INT32 value, INT32 capabilities)
    : m_strName(name ? name : ""),
      m_strVideoExt(videoExt ? videoExt : ""),
      m_strAudioExt(audioExt ? audioExt : ""),
      m_strMixedExt(mixedExt ? mixedExt : ""),
      m_strVideoCompressor(videoCompressor ? videoCompressor : ""),
      m_strAudioCompressor(audioCompressor ? audioCompressor : ""),
      m_nCapabilities(capabilities),
      m_nValue(value) {}

// For the iPod record this gives "mp4" for both, "m4v" for video and "m4a" for audio. A stream
// kind the format has no extension for gives an empty string, as WAVE does for video, not
// "unknown".
CString CZRTargetFormat::GetExtension(bool hasVideo, bool hasAudio) const {
  if (hasVideo && hasAudio) return m_strMixedExt;
  if (hasVideo) return m_strVideoExt;
  if (hasAudio) return m_strAudioExt;
  return "unknown";
}

// ---- CZRTargetFormatMap ----

CZRTargetFormatMap::CZRTargetFormatMap() : m_buckets(kBuckets) {}

// A replaced entry keeps its place in the walk and the count stays. A new one goes to the head and
// shifts its bucket, so inserting during a walk can make a held position name an entry that was
// already visited.
void CZRTargetFormatMap::SetAt(INT32 id, CZRTargetFormat* format) {
  auto& bucket = m_buckets[BucketOf(id)];
  for (auto& entry : bucket) {
    if (entry.first == id) {
      entry.second = format;
      return;
    }
  }
  bucket.insert(bucket.begin(), {id, SmartPtr<CZRTargetFormat>(format)});
  ++m_nCount;
}

// On a miss the caller's pointer is left as it was, so the result has to be checked first.
bool CZRTargetFormatMap::Lookup(INT32 id, SmartPtr<CZRTargetFormat>& format) const {
  for (const auto& entry : m_buckets[BucketOf(id)]) {
    if (entry.first == id) {
      format = entry.second;
      return true;
    }
  }
  return false;
}

void CZRTargetFormatMap::RemoveAll() {
  // Empties the buckets but keeps all 257 of them, since BucketOf indexes the outer vector without
  // a check.
  for (auto& bucket : m_buckets) bucket.clear();
  m_nCount = 0;
}

// A position is 1 + bucket * 65536 + index in the bucket (buckets hold far fewer than 65536).
POSITION CZRTargetFormatMap::GetStartPosition() const {
  // The added 1 keeps bucket 0, index 0 apart from the null that means the end. Ids 1001 to 1007
  // share bucket 62, whose first position is 1 + 62 * 65536 = 4063233.
  for (UINT b = 0; b < kBuckets; ++b)
    if (!m_buckets[b].empty()) return reinterpret_cast<POSITION>(static_cast<UINT_PTR>(1 + b * 65536));
  return nullptr;
}

void CZRTargetFormatMap::GetNextAssoc(POSITION& pos, INT32& id, SmartPtr<CZRTargetFormat>& format) const {
  UINT_PTR p = reinterpret_cast<UINT_PTR>(pos);
  if (p == 0) AfxThrowInvalidArgException();
  // Undoes the packing: 4063234 less 1 is 4063233, which gives bucket 62 and index 1.
  UINT b = static_cast<UINT>((p - 1) / 65536), i = static_cast<UINT>((p - 1) % 65536);
  // The bucket is tested first because the size test already indexes with it. A position that
  // names no entry throws instead of reading past the end.
  if (b >= kBuckets || i >= m_buckets[b].size()) AfxThrowInvalidArgException();
  id = m_buckets[b][i].first;
  format = m_buckets[b][i].second;
  if (i + 1 < m_buckets[b].size()) {
    pos = reinterpret_cast<POSITION>(p + 1);
    return;
  }
  // Null is set before the search, so the walk ends by itself when no later bucket holds an entry.
  pos = nullptr;
  for (UINT n = b + 1; n < kBuckets; ++n) {
    if (!m_buckets[n].empty()) {
      pos = reinterpret_cast<POSITION>(static_cast<UINT_PTR>(1 + n * 65536));
      return;
    }
  }
}

// ---- CZRConverterTargetFormats ----

CZRConverterTargetFormats::CZRConverterTargetFormats() {
  FillTable();
  FillDeviceMap();
}

// The row order matters: new entries go to the head, so within a bucket a walk meets the rows in
// reverse, for example 1007 before 1006. A repeated id would silently replace the earlier record.
void CZRConverterTargetFormats::FillTable() {
  m_table.RemoveAll();
  for (const FormatRow& r : kFormats) {
    SmartPtr<CZRTargetFormat> format(
        r.shortForm ? new CZRTargetFormat(r.name, r.videoExt, r.audioExt, r.mixedExt, r.capabilities)
                    : new CZRTargetFormat(r.name, r.videoExt, r.audioExt, r.mixedExt, r.videoCompressor,
                                          r.audioCompressor, r.value, r.capabilities));
    m_table.SetAt(r.id, format.Get());
  }
}

void CZRConverterTargetFormats::FillDeviceMap() {
  m_deviceMap.assign(std::begin(kDeviceMap), std::end(kDeviceMap));
}

// The lookup comes first, so an unknown id throws before the offered map is touched. Selecting an
// id twice leaves one entry.
void CZRConverterTargetFormats::SelectFormat(INT32 id) {
  SmartPtr<CZRTargetFormat> format;
  if (!m_table.Lookup(id, format)) throw CZRInvalidArgumentException(GetMessageText(134));
  m_offered.SetAt(id, format.Get());
}

// Leaves libraryFormat untouched when the id has no row.
bool CZRConverterTargetFormats::GetLibraryFormat(INT32 id, INT32& libraryFormat) const {
  for (const auto& [device, library] : m_deviceMap) {
    if (device == id) {
      libraryFormat = library;
      return true;
    }
  }
  return false;
}

// 1014 gives 8 and 1012 gives 0, while 20 is outside the device range and comes back as 20 without
// a scan of the map.
INT32 CZRConverterTargetFormats::MapToLibraryFormat(INT32 id) const {
  INT32 library = id;
  if (IsDeviceFormat(id) && GetLibraryFormat(id, library)) return library;
  return id;
}
