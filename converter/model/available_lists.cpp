// The installed compressors as offered lists, and the target formats the converter offers.
#include "model/available_lists.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include <atlbase.h>

#include "engine/converters_cache.h"
#include "engine/target_formats.h"
#include "objects/convert_interfaces.h"

namespace {

// Friendly names of the outside compressors the filtered lists leave out, matched exactly.
const CZRStringDepository& ExcludedVideoCompressors() {
  // Built once, on the first call. The ids carry no meaning for the filter: IsNotExcludedA only
  // asks whether a name was found, so an id may be any value but -1, the "not found" default it
  // passes in.
  static const CZRStringDepository names{
      {0, "Microsoft H.263 Video Codec"}, {1, "Microsoft H.261 Video Codec"}, {2, "WMVideo Encoder DMO"},
      {3, "WMVideo8 Encoder DMO"},        {4, "MSScreen encoder DMO"},        {5, "VDOnet VDOWave"},
      {6, "Intel 4 :2:0 Video V2.5"},     {7, "MSScreen 9 encoder DMO"},      {8, "Intel 4:2:0 Video V2.50"},
      {9, "WMVideo9 Encoder DMO"}};
  return names;
}

// The audio counterpart, read by IsNotExcludedB. A new entry needs the whole friendly name, since
// a longer or shorter variant of a listed name stays on offer.
const CZRStringDepository& ExcludedAudioCompressors() {
  static const CZRStringDepository names{{0, "IAC2"},
                                         {1, "Lernout & Hauspie SBC 8kbit/s"},
                                         {2, "Lernout & Hauspie SBC 12kbit/s"},
                                         {3, "Lernout & Hauspie SBC 16kbit/s"},
                                         {4, "Windows Media Audio V1"},
                                         {5, "WMAudio Encoder DMO"},
                                         {6, "ACELP.net"},
                                         {7, "WM Speech Encoder DMO"},
                                         {8, "Microsoft G.723.1"}};
  return names;
}

// Highest first.
const char* const kVideoPriorityPrefixes[] = {"Vorn MCMP/MJPEG", "Vorn MCMW", "Vorn MJ2K", "Vorn H263"};
// Also the beginning of every priority prefix above, so the priority passes in SortList only
// rearrange entries that this prefix has already brought to the front.
const char kMakersPrefix[] = "Vorn";

// Offered formats, in the order they are selected.
const INT32 kOfferedFormats[] = {0,    7,    12,   13,   2,    22,   4,    14,   15,   10,
                                 20,   1005, 1006, 1017, 1008, 1009, 1011, 1012, 1002, 1003,
                                 1004, 1016, 24,   9,    8,    1,    1001, 1013, 1014, 1015};

// Case counts here, unlike in the alphabetical sort: "vorn MJ2K" would not match "Vorn". A text
// shorter than the prefix is simply no match, because the comparison stops at its end.
bool StartsWith(const CString& text, LPCSTR prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Moves the entries whose label starts with the prefix to the front, keeping both groups' order.
void MoveToFront(std::vector<INT32>& order, const std::vector<CString>& labels, LPCSTR prefix) {
  // The order holds indices into labels, so only the indices move and labels must stay unchanged
  // between passes.
  std::stable_partition(order.begin(), order.end(), [&](INT32 i) { return StartsWith(labels[i], prefix); });
}

// These references keep the two objects alive for the whole process until ReleaseAvailableLists
// clears them.
SmartPtr<CQVCONVAvailableCodecs> g_codecs;
SmartPtr<CQVCONVAvailableFormats> g_formats;

}  // namespace

// Unlike the two lists above, these are device monikers rather than friendly names. Ids 8 and 9
// are the audio encoders and sit under a class id ending its first group in 761 instead of 760.
const CZRStringDepository& ExcludedEncoders() {
  static const CZRStringDepository encoders{
      {0, "@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\Vorn MCMP/MJPEG Codec"},
      {1, "@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\Vorn MCMW Encoder 2.0"},
      {2, "@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\Vorn MJ2K Encoder"},
      {3, "@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\Vorn H.263 Encoder"},
      {4, "@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\Vorn H264 Encoder"},
      {5, "@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\Vorn H264 Professional Encoder"},
      {6, "@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\Vorn MPEG2 Encoder"},
      {7, "@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\Vorn MPEG2 Professional Encoder"},
      {8, "@device:sw:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\Vorn MPEG Audio Encoder"},
      {9, "@device:sw:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\Vorn CMA (2.0) Speech Encoder"},
      {10, "@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\Vorn H264 Professional Encoder (2.0)"},
      {11, "@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\Vorn MPEG2 Professional Encoder (2.0)"},
  };
  return encoders;
}

SmartPtr<CQVCONVAvailableCodecs> GetAvailableCodecs() {
  // Making the object is cheap: the compressors are not asked for until the first GetVideoCodecs
  // or GetAudioCodecs. After ReleaseAvailableLists a new object starts without lists and asks
  // again.
  if (!g_codecs) g_codecs = new CQVCONVAvailableCodecs;
  return g_codecs;
}

SmartPtr<CQVCONVAvailableFormats> GetAvailableFormats() {
  if (!g_formats) g_formats = new CQVCONVAvailableFormats;
  return g_formats;
}

void ReleaseAvailableLists() {
  g_codecs = nullptr;
  g_formats = nullptr;
}

// ---- codecs ----

CQVCONVAvailableCodecs::CQVCONVAvailableCodecs() = default;
CQVCONVAvailableCodecs::~CQVCONVAvailableCodecs() = default;

bool CQVCONVAvailableCodecs::IsNotExcludedA(LPCSTR friendlyName) {
  return ExcludedVideoCompressors().FindIdByText(friendlyName, -1) == -1;
}

bool CQVCONVAvailableCodecs::IsNotExcludedB(LPCSTR friendlyName) {
  return ExcludedAudioCompressors().FindIdByText(friendlyName, -1) == -1;
}

// Sorts a list of indices and applies it to the list in one go at the end. For the video labels
// "ZCodec", "Vorn H263 X", "alpha", "Vorn MJ2K" the alphabetical order is 2, 1, 3, 0; the makers'
// pass gives 1, 3, 2, 0 and the priority passes 3, 1, 2, 0, so "Vorn MJ2K" comes first and
// "ZCodec" last.
void CQVCONVAvailableCodecs::SortList(CZREnumeration<CString>& list, bool video) {
  const INT32 count = list.GetCount();
  std::vector<CString> labels;
  for (INT32 i = 0; i < count; ++i) labels.push_back(list.GetLabel(i));
  std::vector<INT32> order(count);
  std::iota(order.begin(), order.end(), 0);
  // The sort is stable, so entries whose labels differ only in case keep the order in which they
  // were added.
  std::stable_sort(order.begin(), order.end(),
                   [&](INT32 a, INT32 b) { return labels[a].CompareNoCase(labels[b]) < 0; });
  MoveToFront(order, labels, kMakersPrefix);
  // The prefixes are walked from last to first because each pass puts its group ahead of the
  // earlier ones; the group moved last, "Vorn MCMP/MJPEG", ends up on top.
  if (video)
    for (size_t p = std::size(kVideoPriorityPrefixes); p-- > 0;) MoveToFront(order, labels, kVideoPriorityPrefixes[p]);
  CArray<INT32, INT32> reorder;
  for (INT32 i : order) reorder.Add(i);
  list.Reorder(reorder);
}

void CQVCONVAvailableCodecs::BuildLists(bool video) {
  // References to the members, so the assignments below replace the stored lists of the chosen
  // kind and leave the other kind alone.
  SmartPtr<CZREnumeration<CString>>& all = video ? m_allVideo : m_allAudio;
  SmartPtr<CZREnumeration<CString>>& screened = video ? m_screenedVideo : m_screenedAudio;
  all = new CZREnumeration<CString>;
  screened = new CZREnumeration<CString>;

  // The declaration order matters on return: the compressors are released first, then the
  // converter, and the cache reference last.
  SmartPtr<CQVCONVCacheableConverterRef> ref = CQVCONVConvertersCache::GetInstance()->GetConverterRef();
  SmartPtr<CQVCONVConverter> converter = ref->GetConverter();
  CComPtr<IzrmmCompressors> compressors;
  // Attach takes over the reference the getter returns without adding one, so it is released
  // exactly once.
  compressors.Attach(video ? converter->GetVideoCompressors() : converter->GetAudioCompressors());
  CStringArray names, friendlyNames;
  const int count = ReadCompressorNames(compressors, names, friendlyNames);
  for (int i = 0; i < count; ++i) {
    all->Add(names[i], friendlyNames[i]);
    // The full list gets every compressor, the screened one only those whose friendly name passes
    // the filter for this kind.
    const bool offered = video ? IsNotExcludedA(friendlyNames[i]) : IsNotExcludedB(friendlyNames[i]);
    if (offered) screened->Add(names[i], friendlyNames[i]);
  }
  SortList(*all, video);
  SortList(*screened, video);
  // Added after the sort so that it stays last; sorted along with the others, its leading "<"
  // would place it ahead of labels that start with a letter.
  all->Add(CString(), "<No Recompression>");
  screened->Add(CString(), "<No Recompression>");
}

void CQVCONVAvailableCodecs::GetVideoCodecs(IZREnumeration<CString>& target) {
  // Both lists of a kind are built together and kept, so later calls only copy.
  if (!m_allVideo || !m_screenedVideo) BuildLists(true);
  target.CopyFrom(m_bShowAll ? m_allVideo.Get() : m_screenedVideo.Get());
}

void CQVCONVAvailableCodecs::GetAudioCodecs(IZREnumeration<CString>& target) {
  if (!m_allAudio || !m_screenedAudio) BuildLists(false);
  target.CopyFrom(m_bShowAll ? m_allAudio.Get() : m_screenedAudio.Get());
}

// ---- formats ----

CQVCONVAvailableFormats::CQVCONVAvailableFormats() : m_table(new CZRConverterTargetFormats) {
  for (INT32 id : kOfferedFormats) m_table->SelectFormat(id);
}

CQVCONVAvailableFormats::~CQVCONVAvailableFormats() = default;

// The four flags are joined by "or" in a single test, so a format that fits several of them is
// still added once. With all flags 0 the target ends up empty.
void CQVCONVAvailableFormats::AddCompatibleFormats(IZREnumeration<LONG>& target, BOOL audioAndVideo, BOOL audio,
                                                   BOOL video, BOOL exclusive) {
  target.RemoveAll();
  POSITION pos = m_table->GetStartPosition();
  while (pos) {
    INT32 id = 0;
    SmartPtr<CZRTargetFormat> entry;
    m_table->GetNextFormat(pos, id, entry);
    const INT32 bits = entry->GetCapabilities();
    if ((audioAndVideo && (bits & ZRTF_AUDIO_VIDEO_SOURCE)) || (audio && (bits & ZRTF_AUDIO_ONLY_SOURCE)) ||
        (video && (bits & ZRTF_VIDEO_ONLY_SOURCE)) || (exclusive && (bits & ZRTF_FLAG_0x10)))
      target.Add(id, entry->GetName());
  }
}

CString CQVCONVAvailableFormats::GetStillExtension(int index) {
  if (index < 0 || index >= m_stillExtensions.GetSize()) return "unknown";
  return m_stillExtensions[index];
}
