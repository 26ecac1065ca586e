// The converter's target format: format id, compressors and their offers, stored record.
#include "model/target_format.h"

#include <atlbase.h>

#include <map>
#include <string>
#include <utility>

#include "engine/converters_cache.h"
#include "model/available_lists.h"
#include "model/target_meta_options.h"
#include "objects/target_formats.h"

// Holds the chosen target format and its audio and video compressors, and keeps the three
// consistent with each other and with the streams of the source. SetFormatId is the centre: it
// checks the id against the source flags, picks default compressors, refreshes the offers and then
// notifies observers. The offers come from FillCompressors, which narrows the installed codecs by
// the library's answers, the device lists and the excluded encoders. Changing a compressor clears
// its settings, so code that restores settings must set the compressor first. Serialize follows
// that order when it loads a record.
int CQVCONVTargetFormat::FormatChanged = NextMessageId();
int CQVCONVTargetFormat::AudioCompressorChanged = NextMessageId();
int CQVCONVTargetFormat::VideoCompressorChanged = NextMessageId();
int CQVCONVTargetFormat::AudioCompressorsChanged = NextMessageId();
int CQVCONVTargetFormat::VideoCompressorsChanged = NextMessageId();
int CQVCONVTargetFormat::InterleaveModeChanged = NextMessageId();

// These monikers are compared as whole strings with the installed codecs, the stored records and
// the device lists, so a difference in letter case or in the version suffix makes a different
// compressor.
const CString g_strH264EncoderMoniker("@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\Vorn H264 Encoder (4.0)");
const CString g_strMPEG4EncoderMoniker("@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\Vorn MPEG4 Encoder (2.0)");
const CString g_strMPEG2EncoderMoniker("@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\Vorn MPEG2 Encoder (3.0)");
const char g_szH263EncoderMoniker[] = "@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\Vorn H263 Encoder (2.0)";
const char g_szAACEncoderMoniker[] = "@device:sw:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\{E2B7DD70-38C5-11D5-91F6-00104BDB8FF9}";
const char g_szAMREncoderMoniker[] = "@device:sw:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\{E2B7DBBF-38C5-11D5-91F6-00104BDB8FF9}";
const CString g_strMP3AudioMoniker("@device:cm:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\85MPEG Layer-3");

namespace {

const char* const kH263Encoder = g_szH263EncoderMoniker;
const char* const kAACEncoder = g_szAACEncoderMoniker;
const char* const kAMREncoder = g_szAMREncoderMoniker;

// The compressors a device format keeps (an empty list removes all); null: no filter.
const std::vector<CString>* DeviceFilter(LONG id) {
  // The lists are static because the caller gets a pointer to them. The empty list and null mean
  // opposite things: 1014 returns the empty list and loses every entry, while an id without a case
  // returns null and is not filtered.
  static const std::vector<CString> mp4{g_strH264EncoderMoniker, g_strMPEG4EncoderMoniker, CString(kAACEncoder)};
  static const std::vector<CString> wp7{g_strH264EncoderMoniker, CString(kAACEncoder)};
  static const std::vector<CString> none;
  static const std::vector<CString> zenAvi{g_strMPEG4EncoderMoniker, g_strMP3AudioMoniker};
  static const std::vector<CString> smartPhones{g_strMPEG4EncoderMoniker, CString(kAACEncoder)};
  static const std::vector<CString> phone3gp{CString(kH263Encoder), CString(kAMREncoder)};
  switch (id) {
    case 1005: case 1017: case 1006: case 1009: case 1010: case 1008: case 1011:
      return &mp4;
    case 1016:
      return &wp7;
    case 1013: case 1014: case 1015:
      return &none;
    case 1012:
      return &zenAvi;
    case 1002: case 1003:
      return &smartPhones;
    case 1004:
      return &phone3gp;
    default:
      return nullptr;
  }
}

// The reference is stored in the caller's variable so that the cache entry stays held while the
// converter is in use. Kept as a local here, it would be released on return. Callers declare it
// before the objects they take from the converter, so those are released first.
SmartPtr<CQVCONVConverter> BorrowConverter(SmartPtr<CQVCONVCacheableConverterRef>& ref) {
  ref = CQVCONVConvertersCache::GetInstance()->GetConverterRef();
  return ref->GetConverter();
}

}  // namespace

CQVCONVTargetFormat::CQVCONVTargetFormat(BOOL audioAndVideo, BOOL audio, BOOL video, BOOL exclusive, BOOL mp3Audio)
    : m_bSourceAV(audioAndVideo), m_bSourceAudio(audio), m_bSourceVideo(video), m_bExclusive(exclusive),
      m_bSourceMP3(mp3Audio) {
  // An exclusive source gives up its plain audio flag, which is why FillCompressors and
  // GetTargetExtension test m_bExclusive beside m_bSourceAudio.
  if (m_bExclusive) m_bSourceAudio = 0;
  m_audioSettings = new CZRMemoryState;
  m_videoSettings = new CZRMemoryState;
  m_metaOptions = new CQVCONVTargetFormatMetaOptions;
  m_metaOptions->SetHost(this);
  m_tags = new CQVCONVTargetFormatTags;
  m_tags->SetHost(this);

  m_nFormatId = GetDefaultFormatId();
  SmartPtr<CZRTargetFormat> entry;
  SmartPtr<CZRConverterTargetFormats> table = GetAvailableFormats()->GetFormatTable();
  // When the default id is not in the table, the first entry found takes its place; with an empty
  // table the default id stays.
  if (!table->LookupTable(m_nFormatId, entry)) {
    POSITION pos = table->GetStartPosition();
    if (pos) {
      INT32 id = 0;
      table->GetNextFormat(pos, id, entry);
      m_nFormatId = id;
    }
  }

  m_nInterleaveMode = 0;
  m_bIndexMode = 1;
  SmartPtr<CZREnumeration<CString>> offer = new CZREnumeration<CString>;
  // The members are assigned directly, not through the setters, so construction sends no
  // compressor messages. One list serves both calls because filling starts by emptying it.
  FillAudioCompressors(*offer);
  if (offer->GetCount() > 0) m_strAudioCompressor = offer->GetValue(0);
  FillVideoCompressors(*offer);
  if (offer->GetCount() > 0) m_strVideoCompressor = offer->GetValue(0);

  // The containers are made last, once the source flags, format id and compressors that their
  // hooks and fill methods work from have been set.
  m_formats = new CFormatsContainer(this, &CQVCONVTargetFormat::SetFormatHook, &CQVCONVTargetFormat::GetFormatHook,
                                    &CQVCONVTargetFormat::FillFormats, TRUE);
  m_audioCompressors = new CCompressorsContainer(this, &CQVCONVTargetFormat::SetAudioHook,
                                                 &CQVCONVTargetFormat::GetAudioHook,
                                                 &CQVCONVTargetFormat::FillAudioCompressors, TRUE);
  m_videoCompressors = new CCompressorsContainer(this, &CQVCONVTargetFormat::SetVideoHook,
                                                 &CQVCONVTargetFormat::GetVideoHook,
                                                 &CQVCONVTargetFormat::FillVideoCompressors, TRUE);
}

CQVCONVTargetFormat::~CQVCONVTargetFormat() {
  // The extensions observe this object; they leave before it goes.
  if (m_metaOptions) m_metaOptions->SetHost(nullptr);
  if (m_tags) m_tags->SetHost(nullptr);
}

void CQVCONVTargetFormat::Send(int messageId) {
  // The message is a local object, so an observer must not keep its address after Notify returns.
  CZRMessage message(messageId);
  Notify(nullptr, &message);
}

SmartPtr<CZRTargetFormat> CQVCONVTargetFormat::GetEntry(LONG id) {
  SmartPtr<CZRTargetFormat> entry;
  // An unlisted id raises an exception instead of giving null, so callers use the entry without a
  // test of their own.
  if (!GetAvailableFormats()->GetFormatTable()->LookupTable(id, entry)) throw CZRInvalidArgumentException();
  return entry;
}

DWORD CQVCONVTargetFormat::GetEntryFlags(LONG id) { return DWORD(GetEntry(id)->GetCapabilities()); }

// ---- format ----

LONG CQVCONVTargetFormat::GetDefaultFormatId() const { return (m_bSourceAV || m_bSourceVideo) ? 0 : 22; }

bool CQVCONVTargetFormat::IsWMVFormat() const {
  switch (m_nFormatId) {
    case 1: case 8: case 9: case 1001: case 1013:
      return true;
    default:
      return false;
  }
}

bool CQVCONVTargetFormat::HasMetaOptions() const {
  // The range has a gap: 1006 and 1008 have meta options, 1007 has none.
  return m_nFormatId >= 1001 && m_nFormatId <= 1017 && m_nFormatId != 1007;
}

void CQVCONVTargetFormat::SetFormatId(LONG id) {
  // Dropped on every call, even for an unchanged id, so a profile has to be set after the format.
  m_wmProfile = nullptr;
  const DWORD bits = GetEntryFlags(id);
  // One stream kind shared by source and format is enough. An audio-only source passes with a
  // format that has ZRTF_AUDIO_ONLY_SOURCE and fails with one that has only the video bit. An
  // exclusive source also refuses formats with ZRTF_FLAG_0x10.
  const bool compatible = ((m_bSourceAV && (bits & ZRTF_AUDIO_VIDEO_SOURCE)) ||
                           (m_bSourceAudio && (bits & ZRTF_AUDIO_ONLY_SOURCE)) ||
                           (m_bSourceVideo && (bits & ZRTF_VIDEO_ONLY_SOURCE))) &&
                          !(m_bExclusive && (bits & ZRTF_FLAG_0x10));
  if (!compatible) throw CZRInvalidArgumentException("Format is not compatible with the source file");
  // Format 10 goes through the whole change even when it is already selected, so its compressors
  // return to their defaults and the messages are sent again. For other ids, choosing the current
  // format keeps the compressors and their settings.
  if (id == m_nFormatId && id != 10) return;
  const LONG oldId = m_nFormatId;
  // The new id has to be in place before the defaults are chosen, because the entry, the
  // recommendations and the offers are all looked up by m_nFormatId. The old id is kept to compare
  // the offers. FormatChanged goes out last, when the compressors already fit the format.
  m_nFormatId = id;
  SelectDefaultCompressors();
  UpdateCompressorOffers(oldId, id);
  Send(FormatChanged);
}

void CQVCONVTargetFormat::SetSourceCapabilities(BOOL audioAndVideo, BOOL audio, BOOL video) {
  // Negating both sides compares truth, not value, so a flag of 1 and a flag of -1 count as equal
  // and cause no refresh.
  if (!audioAndVideo == !m_bSourceAV && !audio == !m_bSourceAudio && !video == !m_bSourceVideo) return;
  m_bSourceAV = audioAndVideo;
  m_bSourceAudio = audio;
  m_bSourceVideo = video;
  m_formats->Invalidate();
  m_audioCompressors->Invalidate();
  m_videoCompressors->Invalidate();
  try {
    // Setting the current id again serves as a check: if the new flags still allow it, the call
    // normally returns early and keeps the compressors. If not, the exception leads to the default
    // for the new flags.
    SetFormatId(m_nFormatId);
  } catch (const CZRException&) {
    SetFormatId(GetDefaultFormatId());
  }
  // Sent whatever happened above, because an unchanged format returns without a message although
  // the offers depend on the flags that have just changed.
  Send(VideoCompressorsChanged);
  Send(VideoCompressorChanged);
  Send(AudioCompressorsChanged);
  Send(AudioCompressorChanged);
}

// ---- compressors ----

void CQVCONVTargetFormat::SetAudioCompressor(CString moniker) {
  // Returning early protects the settings: choosing the same compressor again must not clear them.
  // A real change does, since they were made for the previous compressor.
  if (moniker == m_strAudioCompressor) return;
  m_strAudioCompressor = moniker;
  m_audioSettings->Clear();
  Send(AudioCompressorChanged);
}

void CQVCONVTargetFormat::SetVideoCompressor(CString moniker) {
  if (moniker == m_strVideoCompressor) return;
  m_strVideoCompressor = moniker;
  m_videoSettings->Clear();
  Send(VideoCompressorChanged);
}

bool CQVCONVTargetFormat::IsAudioCompressorMP3() const { return m_strAudioCompressor == g_strMP3AudioMoniker; }
bool CQVCONVTargetFormat::IsVideoCompressorH264() const { return m_strVideoCompressor == g_strH264EncoderMoniker; }
bool CQVCONVTargetFormat::IsVideoCompressorMPEG4() const { return m_strVideoCompressor == g_strMPEG4EncoderMoniker; }

void CQVCONVTargetFormat::SelectDefaultCompressors() {
  SmartPtr<CZRTargetFormat> entry = GetEntry(m_nFormatId);
  // An entry without either flag gets no compressors, and the setters also clear the settings left
  // from the previous format.
  if (!entry->HasFlag0x40Or0x80()) {
    SetVideoCompressor(CString());
    SetAudioCompressor(CString());
    return;
  }
  CString video = entry->GetDefaultVideoCompressor();
  // The entry's own default wins; the library is asked only when there is none. An empty answer is
  // left as it is, since validation with FALSE skips an empty compressor.
  if (video.IsEmpty()) video = GetRecommendedVideoCompressor();
  SetVideoCompressor(video);
  ValidateVideoCompressor(FALSE);
  CString audio = entry->GetDefaultAudioCompressor();
  if (audio.IsEmpty()) audio = GetRecommendedAudioCompressor();
  SetAudioCompressor(audio);
  ValidateAudioCompressor(FALSE);
}

CString CQVCONVTargetFormat::GetRecommendedCompressor(bool video) {
  // Any failure, including a missing format object, gives an empty string, so a missing
  // recommendation does not stop a change of format.
  try {
    SmartPtr<CQVCONVCacheableConverterRef> ref;
    CComPtr<IzrmmTargetFormat> format;
    format.Attach(BorrowConverter(ref)->GetTargetFormatObject(m_nFormatId));
    CComBSTR value;
    if (!format) return CString();
    const HRESULT hr =
        video ? format->get_RecommendedVideoCompressor(&value) : format->get_RecommendedAudioCompressor(&value);
    return FAILED(hr) ? CString() : CString(value);
  } catch (...) {
    return CString();
  }
}

CString CQVCONVTargetFormat::GetRecommendedAudioCompressor() { return GetRecommendedCompressor(false); }
CString CQVCONVTargetFormat::GetRecommendedVideoCompressor() { return GetRecommendedCompressor(true); }

void CQVCONVTargetFormat::ValidateAudioCompressor(BOOL force) {
  // With force, an empty compressor is looked up like any other value and replaced by the first
  // offer if the list has no empty entry. Without force, empty stays empty.
  if (m_strAudioCompressor.IsEmpty() && !force) return;
  SmartPtr<CZREnumeration<CString>> offer = new CZREnumeration<CString>;
  FillAudioCompressors(*offer);
  if (offer->Find(m_strAudioCompressor) >= 0) return;
  // Going through the setter clears the settings of the rejected compressor as well. With nothing
  // on offer the compressor becomes empty.
  SetAudioCompressor(offer->GetCount() > 0 ? offer->GetValue(0) : CString());
}

void CQVCONVTargetFormat::ValidateVideoCompressor(BOOL force) {
  if (m_strVideoCompressor.IsEmpty() && !force) return;
  SmartPtr<CZREnumeration<CString>> offer = new CZREnumeration<CString>;
  FillVideoCompressors(*offer);
  if (offer->Find(m_strVideoCompressor) >= 0) return;
  SetVideoCompressor(offer->GetCount() > 0 ? offer->GetValue(0) : CString());
}

bool CQVCONVTargetFormat::UsesAudioCompressor() const {
  const DWORD bits = GetEntryFlags(m_nFormatId);
  // Two conditions: the format must let its compressors be chosen, and it must accept audio, alone
  // or with video. UsesVideoCompressor applies the same pair to video.
  return (bits & ZRTF_SELECTABLE_COMPRESSORS) && (bits & (ZRTF_AUDIO_VIDEO_SOURCE | ZRTF_AUDIO_ONLY_SOURCE));
}

bool CQVCONVTargetFormat::UsesVideoCompressor() const {
  const DWORD bits = GetEntryFlags(m_nFormatId);
  return (bits & ZRTF_SELECTABLE_COMPRESSORS) && (bits & (ZRTF_AUDIO_VIDEO_SOURCE | ZRTF_VIDEO_ONLY_SOURCE));
}

void CQVCONVTargetFormat::FillAudioCompressors(IZREnumeration<CString>& enumeration) {
  FillCompressors(enumeration, false);
}

void CQVCONVTargetFormat::FillVideoCompressors(IZREnumeration<CString>& enumeration) {
  FillCompressors(enumeration, true);
}

void CQVCONVTargetFormat::FillCompressors(IZREnumeration<CString>& enumeration, bool video) {
  enumeration.RemoveAll();
  const bool source = video ? (m_bSourceAV || m_bSourceVideo) : (m_bSourceAV || m_bSourceAudio || m_bExclusive);
  // The list has already been emptied, so a source or format without this kind of stream gives an
  // empty offer, not the previous one.
  if (!source || !(video ? UsesVideoCompressor() : UsesAudioCompressor())) return;
  if (video)
    GetAvailableCodecs()->GetVideoCodecs(enumeration);
  else
    GetAvailableCodecs()->GetAudioCodecs(enumeration);

  const DWORD bits = GetEntryFlags(m_nFormatId);
  // Worked through: neither default flag set allows the empty entry, 0x40 alone does not, 0x80
  // does with or without 0x40, and a Flash format never does. An empty entry that is not allowed
  // is put to the library like the rest.
  const bool emptyAllowed =
      !(bits & ZRTF_FLASH) && (!(bits & (ZRTF_DEFAULT_COMPRESSORS_0x40 | ZRTF_DEFAULT_COMPRESSORS_0x80)) ||
                               (bits & ZRTF_DEFAULT_COMPRESSORS_0x80));
  // The library's word on each entry; an unanswered question removes the entry.
  for (int i = enumeration.GetCount() - 1; i >= 0; --i) {
    const CString value = enumeration.GetValue(i);
    if (value.IsEmpty() && emptyAllowed) continue;
    if (AskCompressorValidity(value) == 0) enumeration.RemoveAt(i);
  }
  for (int i = enumeration.GetCount() - 1; i >= 0; --i)
    if (enumeration.GetValue(i).Left(11) == "@device:dmo") enumeration.RemoveAt(i);
  // For a device format, everything outside its list goes, including an empty entry let through
  // above.
  if (const std::vector<CString>* keep = DeviceFilter(m_nFormatId)) {
    for (int i = enumeration.GetCount() - 1; i >= 0; --i) {
      const CString value = enumeration.GetValue(i);
      bool kept = false;
      for (const CString& k : *keep) kept = kept || k == value;
      if (!kept) enumeration.RemoveAt(i);
    }
  }
  const CZRStringDepository& excluded = ExcludedEncoders();
  for (int i = enumeration.GetCount() - 1; i >= 0; --i)
    if (excluded.FindIdByText(enumeration.GetValue(i), -1) >= 0) enumeration.RemoveAt(i);
}

LONG CQVCONVTargetFormat::AskCompressorValidity(const CString& moniker) {
  // The installed compressors and the library's table do not change while the program runs, so
  // each answer is asked once; unanswered questions are asked again next time.
  static std::map<std::pair<LONG, std::string>, LONG> answers;
  // The format is part of the key because the same compressor can suit one format and not another.
  const auto key = std::make_pair(m_nFormatId, std::string(moniker));
  auto it = answers.find(key);
  if (it != answers.end()) return it->second;
  try {
    SmartPtr<CQVCONVCacheableConverterRef> ref;
    CComPtr<IzrmmTargetFormat> format;
    format.Attach(BorrowConverter(ref)->GetTargetFormatObject(m_nFormatId));
    LONG validity = 0;
    // This zero is not stored, unlike a zero the library itself returned, which is kept as a
    // refusal. FillCompressors treats both alike and removes the entry.
    if (!format || FAILED(format->IsValidCompressor(CComBSTR(moniker), &validity))) return 0;
    answers[key] = validity;
    return validity;
  } catch (const CZRException&) {
    return 0;
  }
}

void CQVCONVTargetFormat::FillFormats(IZREnumeration<LONG>& enumeration) {
  enumeration.RemoveAll();
  GetAvailableFormats()->AddCompatibleFormats(enumeration, m_bSourceAV, m_bSourceAudio, m_bSourceVideo, m_bExclusive);
}

void CQVCONVTargetFormat::UpdateCompressorOffers(LONG oldId, LONG newId) {
  const DWORD oldBits = GetEntryFlags(oldId);
  const DWORD newBits = GetEntryFlags(newId);
  auto audioPossible = [](DWORD b) {
    return (b & ZRTF_SELECTABLE_COMPRESSORS) && (b & (ZRTF_AUDIO_ONLY_SOURCE | ZRTF_AUDIO_VIDEO_SOURCE));
  };
  auto videoPossible = [](DWORD b) {
    return (b & ZRTF_SELECTABLE_COMPRESSORS) && (b & (ZRTF_VIDEO_ONLY_SOURCE | ZRTF_AUDIO_VIDEO_SOURCE));
  };
  // The mask joins 0x40 and 0x80, so going from a format with one to a format with the other is no
  // difference; going from either to neither is.
  auto defaults = [](DWORD b) { return (b & 0xC0) != 0; };
  const bool defaultsDiffer = defaults(oldBits) != defaults(newBits);
  // The old format counts too: when the new one has no selectable audio compressor, the list
  // offered before must still be refreshed to become empty.
  if (audioPossible(newBits) || audioPossible(oldBits) || defaultsDiffer) {
    m_audioCompressors->Invalidate();
    Send(AudioCompressorsChanged);
  }
  if (videoPossible(newBits) || videoPossible(oldBits) || defaultsDiffer) {
    m_videoCompressors->Invalidate();
    Send(VideoCompressorsChanged);
  }
}

// ---- extensions and options ----

SmartPtr<CQVCONVTargetFormatMetaOptions> CQVCONVTargetFormat::GetMetaOptions() {
  // The object exists for every format, and Serialize stores it for every format, but callers get
  // it only where HasMetaOptions holds.
  if (!HasMetaOptions()) throw CZRNoInterfaceException("meta format settings");
  return m_metaOptions;
}

SmartPtr<CQVCONVTargetFormatTags> CQVCONVTargetFormat::GetTags() { return m_tags; }

void CQVCONVTargetFormat::SetInterleaveMode(INT32 mode) {
  if (mode == m_nInterleaveMode) return;
  m_nInterleaveMode = mode;
  Send(InterleaveModeChanged);
}

void CQVCONVTargetFormat::SetWMProfile(CZRWMProfile* profile) { m_wmProfile = profile; }

CString CQVCONVTargetFormat::GetTargetExtension() {
  SmartPtr<CZRTargetFormat> entry = GetEntry(m_nFormatId);
  const DWORD bits = DWORD(entry->GetCapabilities());
  // Still images are settled first, since their extension depends on the still options and not on
  // the streams.
  if (bits & ZRTF_STILL_IMAGE) {
    if (m_stillOptions.useDefaults) return GetLibraryStillExtension();
    return GetStillFormatExtension(m_stillOptions.format);
  }
  // A stream counts only if the source has it and the format accepts it. A source with both
  // streams and an audio-only format gives video false and audio true, so the entry is asked for
  // its audio extension.
  const bool video = (m_bSourceAV || m_bSourceVideo) && (bits & (ZRTF_AUDIO_VIDEO_SOURCE | ZRTF_VIDEO_ONLY_SOURCE));
  const bool audio = (m_bSourceAV || m_bSourceAudio || m_bExclusive) &&
                     (bits & (ZRTF_AUDIO_VIDEO_SOURCE | ZRTF_AUDIO_ONLY_SOURCE | ZRTF_FLAG_0x10));
  return entry->GetExtension(video, audio);
}

// ---- stored record ----

namespace {

// Reads what is left of a record after a refused format id, so that the next record of the
// list starts where it should.
void SkipRecordTail(CArchive& ar) {
  // The steps mirror what Serialize stores after the profile text: audio and video settings, meta
  // options, tags, still options. A field added to any of them must be added here too, or the next
  // record is read from the wrong place.
  for (int block = 0; block < 2; ++block) {
    SmartPtr<CZRMemoryState> scratch = new CZRMemoryState;
    scratch->Serialize(ar);
  }
  INT32 value = 0;
  for (int i = 0; i < 4; ++i) ar >> value;  // meta options
  // Each tag has a flag, and a text follows only when the flag is not zero; reading a text
  // regardless would swallow the next flag.
  for (INT32 id = 0; id <= QVTAG_LAST; ++id) {
    ar >> value;
    if (value) {
      CString text;
      ar >> text;
    }
  }
  for (int i = 0; i < 7; ++i) ar >> value;  // still options
}

}  // namespace

void CQVCONVTargetFormat::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << INT32(m_bSourceAV) << INT32(m_bSourceAudio) << INT32(m_bSourceVideo) << INT32(m_bExclusive)
       << INT32(m_bSourceMP3) << INT32(m_nFormatId);
    ar << m_strAudioCompressor << m_strVideoCompressor;
    ar << INT32(m_nInterleaveMode) << INT32(m_bIndexMode);
    // The profile text is written as a count and then one WORD for each character, so a text of 3
    // characters takes 4 + 6 = 10 bytes.
    const INT32 length = m_strWMProfileText.GetLength();
    ar << length;
    for (INT32 i = 0; i < length; ++i) ar << static_cast<WORD>(m_strWMProfileText[i]);
    m_audioSettings->Serialize(ar);
    m_videoSettings->Serialize(ar);
    m_metaOptions->Serialize(ar);
    m_tags->Serialize(ar);
    const CQVCONVStillOptions& s = m_stillOptions;
    ar << s.useDefaults << s.format << s.subFormat << s.qualityFactor << s.multiPage << s.numberingDigits
       << s.promptOverwrite;
    return;
  }

  INT32 ignored = 0;
  // The five stored source flags are read only to move past them. The object keeps the flags of
  // its present source, and the stored format id is checked against those.
  for (int i = 0; i < 5; ++i) ar >> ignored;
  INT32 id = 0, interleave = 0, index = 0, length = 0;
  CString audio, video;
  ar >> id >> audio >> video >> interleave >> index >> length;
  // A negative count cannot come from the storing branch, so it marks a damaged record and ends
  // the load.
  if (length < 0) AfxThrowArchiveException(CArchiveException::badIndex);
  CStringW text;
  for (INT32 i = 0; i < length; ++i) {
    WORD ch = 0;
    ar >> ch;
    text += static_cast<WCHAR>(ch);
  }
  m_strWMProfileText = text;
  try {
    SetFormatId(id);
  } catch (const CZRException&) {
    // At this point the archive stands just behind the profile text, exactly where SkipRecordTail
    // expects it. The exception still goes on, so the caller learns that the format was refused.
    SkipRecordTail(ar);
    throw;
  }
  // The format comes before the compressors because SetFormatId selects defaults that would
  // overwrite the stored ones. Validation with TRUE then replaces a compressor that is no longer
  // offered, even an empty one.
  SetAudioCompressor(audio);
  ValidateAudioCompressor(TRUE);
  SetVideoCompressor(video);
  ValidateVideoCompressor(TRUE);
  SetInterleaveMode(interleave);
  SetIndexMode(index);
  // The settings are read after both compressors are final, since a later change of compressor
  // would clear them.
  m_audioSettings->Serialize(ar);
  m_videoSettings->Serialize(ar);
  m_metaOptions->Serialize(ar);
  m_tags->Serialize(ar);
  CQVCONVStillOptions& s = m_stillOptions;
  // The order must match the storing branch field by field, and the count of seven must match the
  // last loop of SkipRecordTail.
  ar >> s.useDefaults >> s.format >> s.subFormat >> s.qualityFactor >> s.multiPage >> s.numberingDigits >>
      s.promptOverwrite;
}
