// How a target format configures a conversion object before a conversion runs: interleaving, the
// Windows Media profile, still-image options, the ISO multiplexer, tags and the compressors'
// saved settings.
#include <atlbase.h>

#include "engine/converters_cache.h"
#include "engine/local_persistence.h"
#include "engine/mpeg2_proxy.h"
#include "engine/target_writers.h"
#include "model/available_lists.h"
#include "model/target_format.h"
#include "model/target_meta_options.h"
#include "media/memory_object.h"
#include "objects/wm_profiles.h"

namespace {

// Copies the choices stored in a target format into a conversion object before it runs.
// ApplyToConverter switches first on the library's format number, which must already be set on the
// object, and then on the stored format id, so one conversion can take settings from both
// switches. Saved compressor settings go in through two separate calls that use a persistence
// helper. The two still-image queries borrow a converter from the shared cache, bind a writer to
// it to learn an extension, and reset it afterwards.
BOOL g_bMPEG2EncoderWarnings = 1;

// The one smartphone profile of the process.
SmartPtr<CZRWMProfile> GetSmartPhoneProfile() {
  // Built on first use and kept until the process ends, so later conversions share the same
  // object.
  static SmartPtr<CZRWMProfile> profile;
  if (!profile) profile = new CZRWMProfile_SmartPhone;
  return profile;
}

// Turns the meta options' quality into the profile's m_nQuality, which runs the other way: 3 gives
// 0 and 2 gives 1. Qualities 0 and 1, and unknown values, all give 2.
INT32 ZenLevel(INT32 quality) {
  switch (quality) {
    case 2: return 1;
    case 3: return 0;
    default: return 2;
  }
}

// Differs from ZenLevel in one case: quality 0 has a level of its own, 3, instead of sharing 2
// with quality 1.
INT32 WP7Level(INT32 quality) {
  switch (quality) {
    case 0: return 3;
    case 2: return 1;
    case 3: return 0;
    default: return 2;
  }
}

// Makes a fresh profile per call. The fields must be filled before HandProfile, because GetProfile
// builds the library profile there.
template <class Profile>
SmartPtr<CZRWMProfile> MakeProfile(INT32 level, INT32 width, INT32 height, double frameRate) {
  SmartPtr<CZRWMProfile> profile = new Profile;
  profile->m_nQuality = level;
  profile->m_nWidth = width;
  profile->m_nHeight = height;
  profile->m_dFrameRate = frameRate;
  return profile;
}

// The library profile of a device profile, built now; a device conversion without its profile
// would silently write something else, so a failed build is reported.
void HandProfile(CQVCONVConverter* converter, CZRWMProfile* profile) {
  IzrmmWMProfile* built = profile->GetProfile();
  if (!built) throw CZRException("Could not build the Windows Media profile of the device");
  converter->SetWMProfile(built);
}

}  // namespace

BOOL CQVCONVTargetFormat::GetMPEG2EncoderWarnings() { return g_bMPEG2EncoderWarnings; }
void CQVCONVTargetFormat::SetMPEG2EncoderWarnings(BOOL on) { g_bMPEG2EncoderWarnings = on; }

void CQVCONVTargetFormat::ApplyToConverter(CQVCONVConverter* converter, INT32 width, INT32 height, double frameRate) {
  // Holds a reference for the whole call, while the helpers below take the same converter as their
  // host.
  SmartPtr<CQVCONVConverter> hold(converter);
  // This is the library's numbering, not m_nFormatId: the ids from 1001 up are tested separately
  // below.
  const LONG library = converter->GetTargetFormat();
  switch (library) {
    case 0: case 7: case 12: case 13:
      // Format 1012 takes mode 3 whatever interleave mode is stored.
      converter->SetInterleaveMode(m_nFormatId == 1012 ? 3 : m_nInterleaveMode);
      break;
    case 1: case 8: case 9: {
      const INT32 quality = m_metaOptions->GetQuality();
      switch (m_nFormatId) {
        case 1001:
          // The shared profile serves exactly quality 1 at 160 by 120. Quality 1 at 320 by 240
          // gets a new ZEN profile with level 2 and that size.
          if (quality == 1 && width == 160 && height == 120)
            HandProfile(converter, GetSmartPhoneProfile());
          else
            HandProfile(converter, MakeProfile<CZRWMProfile_ZEN>(ZenLevel(quality), width, height, frameRate));
          break;
        case 1013:
          HandProfile(converter, MakeProfile<CZRWMProfile_ZEN>(ZenLevel(quality), width, height, frameRate));
          break;
        case 1015:
          HandProfile(converter, MakeProfile<CZRWMProfile_WP7>(WP7Level(quality), width, height, frameRate));
          break;
        case 1014:
          HandProfile(converter, MakeProfile<CZRWMProfile_Zune>(ZenLevel(quality), width, height, frameRate));
          break;
        default:
          // A held profile wins over the stored text. This break leaves the inner switch, so the
          // index mode is not passed on either.
          if (m_wmProfile) {
            HandProfile(converter, m_wmProfile);
            break;
          }
          converter->SetIndexMode(m_bIndexMode != 0);
          // Library format 9 does not use the text; it ends in the branch that clears the profile.
          if ((library == 8 || library == 1) && !m_strWMProfileText.IsEmpty()) {
            IzrmmWMProfile* profile = nullptr;
            try {
              profile = LoadWMProfileFromText(CString(m_strWMProfileText));
            } catch (const CZRException& e) {
              // Clears the profile before the error goes up, so one set earlier does not stay on
              // the converter.
              converter->SetWMProfile(nullptr);
              throw CZRException(FormatErrorDetails("The Windows Media profile could not be loaded", e.GetMessage()));
            }
            converter->SetWMProfile(profile);
          } else {
            converter->SetWMProfile(nullptr);
          }
          break;
      }
      break;
    }
    case 10:
      // With useDefaults the library's writer keeps its own settings, and none is bound here.
      if (!m_stillOptions.useDefaults) {
        SmartPtr<CQVCONVConverterStillWriter> writer = new CQVCONVConverterStillWriter;
        writer->SetHost(converter);
        writer->Rebind();
        writer->ApplyStillOptions(m_stillOptions);
      }
      break;
    default:
      break;
  }

  // Reached only if the first switch did not throw. These formats also need the ISO multiplexer
  // set up, but a failure there is swallowed and the conversion goes on, unlike a failed device
  // profile above.
  switch (m_nFormatId) {
    case 1005: case 1017: case 1008: case 1006: case 1009: case 1010: case 1016:
      try {
        SmartPtr<CQVCONVConverterISOWriter> mux = new CQVCONVConverterISOWriter;
        mux->SetHost(converter);
        mux->Rebind();
        mux->ConfigureMultiplexer();
      } catch (const CZRException&) {
      }
      break;
    default:
      break;
  }
  // Comes last and applies to format 1011 alone, the one id for which SupportsTags is true.
  if (SupportsTags()) m_tags->ApplyTags(converter);
}

void CQVCONVTargetFormat::ApplyAudioCodecSettings(CQVCONVConverter* converter) {
  SmartPtr<CQVCONVConverter> hold(converter);
  if (m_audioSettings->IsEmpty()) return;
  SmartPtr<CQVCONVConverterLocalPersistence> persistence = new CQVCONVConverterLocalPersistence;
  persistence->SetHost(converter);
  // When the converter cannot load settings, the saved ones are skipped without an error.
  if (persistence->CanLoadAudioCodecSettings()) persistence->LoadAudioCodecSettings(m_audioSettings->GetMemory());
}

void CQVCONVTargetFormat::ApplyVideoCodecSettings(CQVCONVConverter* converter) {
  SmartPtr<CQVCONVConverter> hold(converter);
  // No early return on empty settings here, unlike the audio method: the MPEG-2 step below must
  // run even when nothing was saved.
  if (!m_videoSettings->IsEmpty()) {
    SmartPtr<CQVCONVConverterLocalPersistence> persistence = new CQVCONVConverterLocalPersistence;
    persistence->SetHost(converter);
    if (persistence->CanLoadVideoCodecSettings()) persistence->LoadVideoCodecSettings(m_videoSettings->GetMemory());
  }
  if (m_strVideoCompressor != g_strMPEG2EncoderMoniker) return;
  try {
    SmartPtr<CQVCONVConverterCompressorMPEG2OnlineProxy> proxy = new CQVCONVConverterCompressorMPEG2OnlineProxy;
    proxy->Attach(converter->GetVideoCompressorFilter());
    // The flag is read at this moment, so a later SetMPEG2EncoderWarnings counts from the next
    // call on.
    proxy->SetShowWarnings(g_bMPEG2EncoderWarnings != 0);
  } catch (const CZRException&) {
  }
}

CString CQVCONVTargetFormat::GetLibraryStillExtension() {
  SmartPtr<CQVCONVCacheableConverterRef> ref = CQVCONVConvertersCache::GetInstance()->GetConverterRef();
  SmartPtr<CQVCONVConverter> converter = ref->GetConverter();
  converter->SetTargetFormat(10);
  // Brings in the stored still options, which can change the format the writer reports below. The
  // still-image case reads neither size nor frame rate, so zeros will do.
  ApplyToConverter(converter, 0, 0, 0.0);
  SmartPtr<CQVCONVConverterStillWriter> writer = new CQVCONVConverterStillWriter;
  writer->SetHost(converter);
  writer->Rebind();
  CString extension = writer->GetExtension(writer->GetFormat());
  // Lets go of the writer bound to this converter before the converter is reset.
  writer = nullptr;
  converter->Reset(false, false);
  return extension;
}

CString CQVCONVTargetFormat::GetStillFormatExtension(INT32 format) {
  // The writer knows the extension of each of its formats; the list of the available formats is
  // the answer when the writer cannot be asked.
  try {
    SmartPtr<CQVCONVCacheableConverterRef> ref = CQVCONVConvertersCache::GetInstance()->GetConverterRef();
    SmartPtr<CQVCONVConverter> converter = ref->GetConverter();
    // The stored options are not applied here, because the caller names the format by index.
    converter->SetTargetFormat(10);
    SmartPtr<CQVCONVConverterStillWriter> writer = new CQVCONVConverterStillWriter;
    writer->SetHost(converter);
    writer->Rebind();
    CString extension = writer->GetExtension(format);
    writer = nullptr;
    converter->Reset(false, false);
    // An empty answer is treated like an exception: both fall through to the list of available
    // formats.
    if (!extension.IsEmpty()) return extension;
  } catch (const CZRException&) {
  }
  return GetAvailableFormats()->GetStillExtension(format);
}

void CQVCONVTargetFormatTags::ApplyTags(CQVCONVConverter* converter) {
  try {
    // Repeats the caller's test, so a direct call for another format does nothing.
    if (!GetHost()->SupportsTags()) return;
    SmartPtr<CQVCONVConverterISOWriter> mux = new CQVCONVConverterISOWriter;
    mux->SetHost(converter);
    mux->Rebind();
    // The title is written only when the tag is present. An exception from the multiplexer ends in
    // the empty handler, so a missing title does not stop the conversion.
    if (HasTag(QVTAG_MP4_TITLE)) mux->SetTitle(GetTag(QVTAG_MP4_TITLE));
  } catch (const CZRException&) {
  }
}
