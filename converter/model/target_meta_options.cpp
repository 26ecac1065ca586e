// The device formats' frame size and quality choice, and the tags written into the file.
#include "model/target_meta_options.h"

#include <algorithm>
#include <vector>

#include "core/file_utility.h"
#include "core/utility.h"
#include "core/video_size.h"
#include "text/string_depository.h"

// Decides which frame sizes and quality levels a device format may use, and keeps the title tag
// for the output. The constructor turns the static tables into one map per device group, from size
// to permission word; the checks then find the host's format id there and test the bits for its
// encoder and quality. When the host reports a new format or compressor, a choice that no longer
// fits is replaced by a default. Quality has to be settled before size, because the size check
// reads the current quality.
int CQVCONVTargetFormatMetaOptions::MetaOptionsChanged = NextMessageId();
int CQVCONVTargetFormatTags::TagsChanged = NextMessageId();

namespace {

// Bits of the permission words below. The first four say which encoder or format kind may use a
// size, the last two tie it to quality level 0. So 0x13 means H.264, MPEG-4 and level 0, while the
// 0x20 in 0x3C refuses the size at levels 1 to 3.
enum : DWORD {
  PERM_H264 = 0x01,
  PERM_MPEG4 = 0x02,
  PERM_WM = 0x04,
  PERM_ZENAVI = 0x08,
  PERM_Q0 = 0x10,
  PERM_ONLY_Q0 = 0x20,
};

// Device groups of the size permissions.
enum Group {
  GROUP_PSP,
  GROUP_IPOD,
  GROUP_IPAD,
  GROUP_IPHONE,
  GROUP_IPHONE4,
  GROUP_BLACKBERRY,
  GROUP_ZEN,
  GROUP_SP_WMV,
  GROUP_SP_LARGE,
  GROUP_SP_SMALL,
  GROUP_SP_3GP,
  GROUP_ZUNE,
  GROUP_WP7,
  // The header gives m_permissions a fixed 13 elements indexed by group, so a new group needs that
  // array enlarged too.
  GROUP_COUNT,
};

struct SizeRow {
  INT32 size;
  LPCSTR name;
  INT32 width, height;
};

// The ids must match ENUM_SIZE, because the constructor files these pixels under the same id. Row
// 22 makes the custom size 1 x 1 until SetCustomSize changes it.
const SizeRow kSizes[] = {
    {0, "Auto Size", 0, 0},        {1, "1280 x 720", 1280, 720}, {2, "800 x 480", 800, 480},
    {3, "640 x 480", 640, 480},    {4, "640 x 360", 640, 360},   {5, "480 x 480", 480, 480},
    {6, "480 x 360", 480, 360},    {7, "480 x 272", 480, 272},   {8, "480 x 260", 480, 260},
    {9, "400 x 240", 400, 240},    {10, "400 x 192", 400, 192},  {11, "368 x 208", 368, 208},
    {12, "352 x 288", 352, 288},   {13, "320 x 240", 320, 240},  {14, "320 x 180", 320, 180},
    {15, "176 x 220", 176, 220},   {16, "220 x 130", 220, 130},  {17, "176 x 144", 176, 144},
    {18, "160 x 128", 160, 128},   {19, "160 x 120", 160, 120},  {20, "160 x 112", 160, 112},
    {21, "128 x 96", 128, 96},     {22, "Custom Size", 1, 1},
};

struct PermissionRow {
  Group group;
  std::vector<INT32> sizes;
  DWORD word;
};

// Rows of the same group add up; a size repeated within a group would take the word of the later
// row. GROUP_IPHONE4, for instance, gets seven sizes with 0x13 and then 1280 x 720 with 0x11,
// which leaves out MPEG-4.
const PermissionRow kPermissions[] = {
    {GROUP_PSP, {0, 13, 20}, 0x03},
    {GROUP_PSP, {11, 10}, 0x02},
    {GROUP_IPOD, {0, 3, 4, 5, 6, 13, 14}, 0x13},
    {GROUP_IPAD, {0, 4}, 0x03},
    {GROUP_IPAD, {1}, 0x01},
    {GROUP_IPHONE, {0, 3, 4, 6, 8, 13, 14}, 0x13},
    {GROUP_IPHONE4, {0, 3, 4, 6, 8, 13, 14}, 0x13},
    {GROUP_IPHONE4, {1}, 0x11},
    {GROUP_BLACKBERRY, {0, 6, 13}, 0x03},
    {GROUP_ZEN, {0, 13, 16, 19}, 0x0C},
    {GROUP_ZEN, {3, 4, 7}, 0x08},
    {GROUP_SP_WMV, {0, 13, 16, 19}, 0x04},
    {GROUP_SP_LARGE, {0, 12, 13, 15, 17, 18, 21}, 0x02},
    {GROUP_SP_SMALL, {0, 17, 18, 21}, 0x02},
    {GROUP_SP_3GP, {0, 17, 21}, 0x02},
    {GROUP_ZUNE, {0, 13, 14}, 0x04},
    {GROUP_WP7, {0, 9}, 0x1C},
    {GROUP_WP7, {2}, 0x3C},
};

// Formats can share a map and still offer different sizes, since IsSizeAllowed picks the bit by
// format. In GROUP_ZEN, 1012 tests 0x08 and accepts seven sizes, while 1013 tests 0x04 and accepts
// four.
const struct {
  LONG formatId;
  Group group;
} kGroupOfFormat[] = {
    {1011, GROUP_PSP},       {1005, GROUP_IPOD},       {1017, GROUP_IPOD},   {1006, GROUP_IPAD},
    {1008, GROUP_IPHONE},    {1009, GROUP_IPHONE4},    {1010, GROUP_BLACKBERRY}, {1012, GROUP_ZEN},
    {1013, GROUP_ZEN},       {1001, GROUP_SP_WMV},     {1002, GROUP_SP_LARGE}, {1003, GROUP_SP_SMALL},
    {1004, GROUP_SP_3GP},    {1014, GROUP_ZUNE},       {1015, GROUP_WP7},    {1016, GROUP_WP7},
};

// The names of sizes, qualities and tags: text tables built at start-up.
std::vector<CZRStringDepositoryEntry> SizeEntries() {
  std::vector<CZRStringDepositoryEntry> entries;
  for (const SizeRow& row : kSizes) entries.emplace_back(row.size, row.name);
  return entries;
}

const CZRStringDepository& SizeNames() {
  // Declared before the depository that is built from its data, and static so that the array
  // outlives this call.
  static const std::vector<CZRStringDepositoryEntry> entries = SizeEntries();
  static const CZRStringDepository names(int(entries.size()), entries.data());
  return names;
}

const CZRStringDepository& QualityNames() {
  static const CZRStringDepository names{{0, "Ultra High - TV"},
                                         {1, "High (Low Compression)"},
                                         {2, "Medium (Medium Compression)"},
                                         {3, "Low (High Compression)"}};
  return names;
}

const CZRStringDepository& TagNames() {
  static const CZRStringDepository names{{QVTAG_MP4_TITLE, "mp4_title"}};
  return names;
}

bool IsEncoderQuality(CQVCONVTargetFormat* host) {
  return host->IsVideoCompressorMPEG4() || host->IsVideoCompressorH264();
}

// The MPEG-4 encoder needs 0x02, the H.264 encoder 0x01; other compressors are refused.
bool EncoderAllows(CQVCONVTargetFormat* host, DWORD word) {
  if (host->IsVideoCompressorMPEG4()) return (word & PERM_MPEG4) != 0;
  if (host->IsVideoCompressorH264()) return (word & PERM_H264) != 0;
  return false;
}

}  // namespace

CString GetMetaSizeName(INT32 size) { return SizeNames().GetString(size); }
CString GetMetaQualityName(INT32 quality) { return QualityNames().GetString(quality); }

// ---- meta options ----

CQVCONVTargetFormatMetaOptions::CQVCONVTargetFormatMetaOptions() {
  for (const PermissionRow& row : kPermissions)
    for (INT32 size : row.sizes) m_permissions[row.group][size] = row.word;
  // These pointers lead into this object's own m_permissions, so they hold only as long as the
  // object does.
  for (const auto& entry : kGroupOfFormat) m_groupOfFormat[entry.formatId] = &m_permissions[entry.group];
  // Auto has no pixels and gets no entry. The custom size does get one here, which keeps at() in
  // GetCustomSize from throwing.
  for (const SizeRow& row : kSizes)
    if (row.size != SIZE_AUTO) m_frameSizes[row.size] = CSize(row.width, row.height);
}

CQVCONVTargetFormatMetaOptions::~CQVCONVTargetFormatMetaOptions() = default;

BEGIN_ZRNOTIFY_MAP(CQVCONVTargetFormatMetaOptions)
  ZRNOTIFY_HANDLER(CQVCONVTargetFormat::FormatChanged, OnFormatChanged)
  ZRNOTIFY_HANDLER(CQVCONVTargetFormat::VideoCompressorChanged, OnVideoCompressorChanged)
END_ZRNOTIFY_MAP()

const std::map<INT32, DWORD>* CQVCONVTargetFormatMetaOptions::GetGroupMap(LONG formatId) const {
  auto it = m_groupOfFormat.find(formatId);
  return it == m_groupOfFormat.end() ? nullptr : it->second;
}

void CQVCONVTargetFormatMetaOptions::SetQuality(INT32 level) {
  if (level == m_nQuality) return;
  m_nQuality = level;
  // The new level must already be stored, because IsSizeAllowed reads it. With format 1015 at
  // level 0 and 800 x 480 (0x3C), a change to level 1 meets the 0x20 bit and the size falls back
  // to auto. SetSize then sends its own notice ahead of the one below.
  if (!IsSizeAllowed(m_nSize)) SetSize(GetDefaultSize());
  NotifyThroughHost(MetaOptionsChanged);
}

void CQVCONVTargetFormatMetaOptions::SetSize(INT32 size) {
  if (size == m_nSize) return;
  m_nSize = size;
  NotifyThroughHost(MetaOptionsChanged);
}

CSize CQVCONVTargetFormatMetaOptions::GetCustomSize() const { return m_frameSizes.at(SIZE_CUSTOM); }

void CQVCONVTargetFormatMetaOptions::SetCustomSize(INT32 width, INT32 height) {
  // Changes the stored pixels in place without selecting the custom size, so the notice goes out
  // even while a preset is chosen.
  CSize& custom = m_frameSizes[SIZE_CUSTOM];
  if (custom.cx == width && custom.cy == height) return;
  custom = CSize(width, height);
  NotifyThroughHost(MetaOptionsChanged);
}

bool CQVCONVTargetFormatMetaOptions::IsQualityAllowed(INT32 level) {
  CQVCONVTargetFormat* host = GetHost();
  const bool all = level >= 0 && level <= 3;
  const bool notTop = level >= 1 && level <= 3;
  // Level 0 depends on the device and sometimes on the encoder: 1012 takes 0 to 3 with MPEG-4 but
  // 1 to 3 otherwise. The first two cases refuse every level when the encoder is neither MPEG-4
  // nor H.264.
  switch (host->GetFormatId()) {
    case 1005: case 1017: case 1006: case 1008: case 1009:
      return all && IsEncoderQuality(host);
    case 1010: case 1011:
      return notTop && IsEncoderQuality(host);
    case 1012:
      return host->IsVideoCompressorMPEG4() ? all : notTop;
    case 1013: case 1001: case 1002: case 1003: case 1004: case 1014:
      return notTop;
    case 1015: case 1016:
      return all;
    default:
      return false;
  }
}

bool CQVCONVTargetFormatMetaOptions::IsSizeAllowed(INT32 size) {
  // Answered before the host is consulted, so a custom size fits even a format without a device
  // group.
  if (size == SIZE_CUSTOM) return true;
  CQVCONVTargetFormat* host = GetHost();
  const LONG id = host->GetFormatId();
  const std::map<INT32, DWORD>* map = GetGroupMap(id);
  if (!map) return false;
  auto it = map->find(size);
  if (it == map->end()) return false;
  const DWORD w = it->second;
  switch (id) {
    case 1005: case 1017: case 1008: case 1009: case 1010:
      if (m_nQuality == 0 && !(w & PERM_Q0)) return false;
      return EncoderAllows(host, w);
    case 1006: case 1011:
      return EncoderAllows(host, w);
    case 1012:
      return (w & PERM_ZENAVI) != 0;
    case 1013: case 1001: case 1014:
      return (w & PERM_WM) != 0;
    case 1002: case 1003: case 1004:
      return (w & PERM_MPEG4) != 0;
    case 1015: case 1016:
      // At level 0 this accepts auto, 400 x 240 and 800 x 480; at the other levels the 0x20 bit
      // removes 800 x 480.
      if (m_nQuality == 0) return (w & PERM_Q0) && (w & PERM_WM);
      if (w & PERM_ONLY_Q0) return false;
      return (w & PERM_WM) != 0;
    default:
      return false;
  }
}

INT32 CQVCONVTargetFormatMetaOptions::GetDefaultSize() {
  return GetHost()->GetFormatId() == 1001 ? SIZE_160x120 : SIZE_AUTO;
}

void CQVCONVTargetFormatMetaOptions::FillQualities(IZREnumeration<INT32>& enumeration) {
  enumeration.RemoveAll();
  for (INT32 level = 0; level <= 3; ++level)
    if (IsQualityAllowed(level)) enumeration.Add(level, GetMetaQualityName(level));
}

void CQVCONVTargetFormatMetaOptions::FillSizes(IZREnumeration<INT32>& enumeration) {
  enumeration.RemoveAll();
  // Stops short of the custom size, which IsSizeAllowed would accept for every format.
  for (INT32 size = SIZE_AUTO; size < SIZE_CUSTOM; ++size)
    if (IsSizeAllowed(size)) enumeration.Add(size, GetMetaSizeName(size));
}

CSize CQVCONVTargetFormatMetaOptions::GetFrameSize(INT32 sourceWidth, INT32 sourceHeight) {
  if (m_nSize != SIZE_AUTO) {
    auto it = m_frameSizes.find(m_nSize);
    return it == m_frameSizes.end() ? CSize(0, 0) : it->second;
  }
  std::vector<SmartPtr<CZRGeneral::CZRVideoSize>> candidates;
  // The bounds leave out auto and custom, so the candidates are real presets. For format 1011 with
  // H.264 they are 320 x 240 and 160 x 112; MPEG-4 adds 400 x 192 and 368 x 208.
  for (INT32 size = SIZE_1280x720; size <= SIZE_128x96; ++size)
    if (IsSizeAllowed(size)) {
      const CSize& s = m_frameSizes[size];
      candidates.emplace_back(new CZRGeneral::CZRVideoSize(s.cx, s.cy));
    }
  // No preset fits the device and encoder: keep the source's size rather than ask for 0 x 0.
  if (candidates.empty()) return CSize(std::max(sourceWidth, 0), std::max(sourceHeight, 0));
  // A negative dimension converted to UINT would become a huge number, so it counts as 0.
  const UINT w = sourceWidth > 0 ? UINT(sourceWidth) : 0;
  const UINT h = sourceHeight > 0 ? UINT(sourceHeight) : 0;
  const int best = FindBestAspectSize(candidates, w, h);
  return CSize(candidates[best]->m_nWidth, candidates[best]->m_nHeight);
}

void CQVCONVTargetFormatMetaOptions::OnFormatChanged(ISubject*, IMessage*) {
  CQVCONVTargetFormat* host = GetHost();
  if (!host->HasMetaOptions()) return;
  if (!IsQualityAllowed(m_nQuality)) SetQuality(1);
  // Checked after the quality, on which the answer depends. Format 1001 resets the size to 160 x
  // 120 even when the old one, custom included, would be allowed.
  if (!IsSizeAllowed(m_nSize) || host->GetFormatId() == 1001) SetSize(GetDefaultSize());
}

void CQVCONVTargetFormatMetaOptions::OnVideoCompressorChanged(ISubject*, IMessage*) {
  if (!GetHost()->HasMetaOptions()) return;
  if (!IsQualityAllowed(m_nQuality)) SetQuality(1);
  // Format 1009 at 1280 x 720 (0x11) loses that size on a switch to MPEG-4, because bit 0x02 is
  // missing.
  if (!IsSizeAllowed(m_nSize)) SetSize(GetDefaultSize());
}

void CQVCONVTargetFormatMetaOptions::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    const CSize custom = GetCustomSize();
    ar << INT32(m_nQuality) << INT32(m_nSize) << INT32(custom.cx) << INT32(custom.cy);
    return;
  }
  // Reading into locals first means that an archive ending early throws before a member changes.
  // The members are then set directly, since SetQuality could replace the size according to the
  // host's present format.
  INT32 quality = 0, size = 0, width = 0, height = 0;
  ar >> quality >> size >> width >> height;
  m_nQuality = quality;
  m_nSize = size;
  SetCustomSize(width, height);
  NotifyThroughHost(MetaOptionsChanged);
}

// ---- tags ----

CQVCONVTargetFormatTags::CQVCONVTargetFormatTags() = default;
CQVCONVTargetFormatTags::~CQVCONVTargetFormatTags() = default;

void CQVCONVTargetFormatTags::SetTag(INT32 id, LPCSTR text) {
  AddString(TagNames().GetString(id), text);
  NotifyThroughHost(TagsChanged);
}

bool CQVCONVTargetFormatTags::HasTag(INT32 id) { return Find(TagNames().GetString(id)) >= 0; }

CString CQVCONVTargetFormatTags::GetTag(INT32 id) { return GetValueText(TagNames().GetString(id)); }

void CQVCONVTargetFormatTags::SetTitleFromSourcePath(LPCSTR path) {
  if (!path || !*path) return;
  CString name = ExtractFileName(path);
  int dot = name.ReverseFind('.');
  // Cuts at the last dot, so "my.trip.avi" gives "my.trip"; a name without a dot is kept whole.
  if (dot >= 0) name = name.Left(dot);
  SetTag(QVTAG_MP4_TITLE, name);
}

void CQVCONVTargetFormatTags::SetTitle(LPCSTR path, LPCSTR text) {
  if (text && *text)
    SetTag(QVTAG_MP4_TITLE, text);
  else
    SetTitleFromSourcePath(path);
}

void CQVCONVTargetFormatTags::Serialize(CArchive& ar) {
  // For each id the record holds a flag, followed by the text when the flag is set. No count is
  // stored, so raising QVTAG_LAST changes the record's layout.
  for (INT32 id = 0; id <= QVTAG_LAST; ++id) {
    if (ar.IsStoring()) {
      const BOOL present = HasTag(id) ? 1 : 0;
      ar << present;
      if (present) ar << GetTag(id);
    } else {
      BOOL present = 0;
      ar >> present;
      // A cleared flag leaves a tag that is already set as it was.
      if (present) {
        CString text;
        ar >> text;
        SetTag(id, text);
      }
    }
  }
}
