// The converter's target format: what one conversion task (or one device profile) produces, with
// the chosen compressors, their saved settings, container options, still-image options, and two
// extensions (meta options and tags). Stored as one record of the task list and the profile
// database.
#pragma once

#include <afx.h>

#include "core/enumeration.h"
#include "core/serializable.h"
#include "core/subject.h"
#include "engine/memory_state.h"
#include "engine/target_formats.h"
#include "engine/target_writers.h"
#include "engine/wm_device_profiles.h"

class CQVCONVTargetFormatMetaOptions;
class CQVCONVTargetFormatTags;
class CQVCONVConverter;

// The static-serialisation contract of stored objects (a marker; nothing calls through it).
struct IZRStaticallySerializable {
  virtual ~IZRStaticallySerializable() = default;
};

// Monikers the converter compares against (exact, case-sensitive).
extern const CString g_strH264EncoderMoniker;
extern const CString g_strMPEG4EncoderMoniker;
extern const CString g_strMPEG2EncoderMoniker;
extern const CString g_strMP3AudioMoniker;
extern const char g_szH263EncoderMoniker[];
extern const char g_szAACEncoderMoniker[];
extern const char g_szAMREncoderMoniker[];

class CQVCONVTargetFormat : public CRefCountImpl<CZRSubjectObserver>,
                            public IZRSerializable,
                            public IZRStaticallySerializable {
 public:
  // Messages of the target format, sent with no sender.
  static int FormatChanged;
  static int AudioCompressorChanged;
  static int VideoCompressorChanged;
  static int AudioCompressorsChanged;
  static int VideoCompressorsChanged;
  static int InterleaveModeChanged;

  typedef CZREnumContainer<CQVCONVTargetFormat, LONG> CFormatsContainer;
  typedef CZREnumContainer<CQVCONVTargetFormat, CString> CCompressorsContainer;

  CQVCONVTargetFormat(BOOL audioAndVideo, BOOL audio, BOOL video, BOOL exclusive, BOOL mp3Audio);
  ~CQVCONVTargetFormat() override;

  // ---- format ----
  LONG GetFormatId() const { return m_nFormatId; }
  // CZRInvalidArgumentException for an unknown id (catalogue 139) or one the source cannot give
  // ("Format is not compatible with the source file").
  void SetFormatId(LONG id);
  LONG GetDefaultFormatId() const;
  void SetSourceCapabilities(BOOL audioAndVideo, BOOL audio, BOOL video);
  BOOL HasAudioAndVideo() const { return m_bSourceAV; }
  BOOL HasAudio() const { return m_bSourceAudio; }
  BOOL HasVideo() const { return m_bSourceVideo; }
  BOOL IsExclusive() const { return m_bExclusive; }
  BOOL IsSourceMP3Audio() const { return m_bSourceMP3; }

  bool IsStillImages() const { return m_nFormatId == 10; }
  bool IsMP3() const { return m_nFormatId == 6; }
  bool IsWMVFormat() const;
  bool IsSmartPhonesWMV() const { return m_nFormatId == 1001; }
  bool IsSmartPhonesMPEG4Large() const { return m_nFormatId == 1002; }
  bool IsSmartPhonesMPEG4Small() const { return m_nFormatId == 1003; }
  bool IsSmartPhonesMPEG4() const { return m_nFormatId == 1002 || m_nFormatId == 1003; }
  bool IsSmartPhones3GP() const { return m_nFormatId == 1004; }
  bool IsIPodOrMyVU() const { return m_nFormatId == 1005 || m_nFormatId == 1017; }
  bool IsIPad() const { return m_nFormatId == 1006; }
  bool IsIPhone() const { return m_nFormatId == 1008; }
  bool IsIPhone4() const { return m_nFormatId == 1009; }
  bool IsBlackBerry() const { return m_nFormatId == 1010; }
  bool IsPSP() const { return m_nFormatId == 1011; }
  bool IsZENAVI() const { return m_nFormatId == 1012; }
  bool IsZENWMV() const { return m_nFormatId == 1013; }
  bool IsZune() const { return m_nFormatId == 1014; }
  bool IsWindowsPhone7WM() const { return m_nFormatId == 1015; }
  bool IsWindowsPhone7H264() const { return m_nFormatId == 1016; }
  bool HasMetaOptions() const;
  bool SupportsTags() const { return m_nFormatId == 1011; }

  // ---- compressors ----
  CString GetAudioCompressor() const { return m_strAudioCompressor; }
  void SetAudioCompressor(CString moniker);
  CString GetVideoCompressor() const { return m_strVideoCompressor; }
  void SetVideoCompressor(CString moniker);
  void ValidateAudioCompressor(BOOL force);
  void ValidateVideoCompressor(BOOL force);
  void SelectDefaultCompressors();
  CString GetRecommendedAudioCompressor();
  CString GetRecommendedVideoCompressor();
  bool UsesAudioCompressor() const;
  bool UsesVideoCompressor() const;
  bool IsAudioCompressorEmpty() const { return m_strAudioCompressor.IsEmpty(); }
  bool IsVideoCompressorEmpty() const { return m_strVideoCompressor.IsEmpty(); }
  bool IsAudioCompressorMP3() const;
  bool IsVideoCompressorH264() const;
  bool IsVideoCompressorMPEG4() const;
  void FillAudioCompressors(IZREnumeration<CString>& enumeration);
  void FillVideoCompressors(IZREnumeration<CString>& enumeration);
  void FillFormats(IZREnumeration<LONG>& enumeration);

  // ---- containers (new references) ----
  SmartPtr<CFormatsContainer> GetFormatsContainer() { return m_formats; }
  SmartPtr<CCompressorsContainer> GetAudioCompressors() { return m_audioCompressors; }
  SmartPtr<CCompressorsContainer> GetVideoCompressors() { return m_videoCompressors; }

  // ---- extensions ----
  // CZRNoInterfaceException "meta format settings" when the format has none.
  SmartPtr<CQVCONVTargetFormatMetaOptions> GetMetaOptions();
  SmartPtr<CQVCONVTargetFormatTags> GetTags();

  // ---- options ----
  INT32 GetInterleaveMode() const { return m_nInterleaveMode; }
  void SetInterleaveMode(INT32 mode);
  BOOL GetIndexMode() const { return m_bIndexMode; }
  void SetIndexMode(BOOL mode) { m_bIndexMode = mode; }
  CStringW GetWMProfileText() const { return m_strWMProfileText; }
  void SetWMProfileText(LPCWSTR text) { m_strWMProfileText = text; }
  CQVCONVStillOptions GetStillOptions() const { return m_stillOptions; }
  void SetStillOptions(const CQVCONVStillOptions& options) { m_stillOptions = options; }
  // The held Windows Media profile, passed to the conversion object as is; dropped by SetFormatId.
  void SetWMProfile(CZRWMProfile* profile);
  SmartPtr<CZRMemoryState> GetAudioCodecSettings() { return m_audioSettings; }
  SmartPtr<CZRMemoryState> GetVideoCodecSettings() { return m_videoSettings; }

  // ---- output ----
  // The extension (without dot) of the file a conversion writes.
  CString GetTargetExtension();

  // ---- conversion set-up ----
  // Configures the conversion object, whose library target format is already set. A failure is
  // thrown after whatever was configured so far stays configured.
  void ApplyToConverter(CQVCONVConverter* converter, INT32 width, INT32 height, double frameRate);
  void ApplyAudioCodecSettings(CQVCONVConverter* converter);
  void ApplyVideoCodecSettings(CQVCONVConverter* converter);
  // The extension the library's still-image writer uses with its own settings.
  CString GetLibraryStillExtension();
  // The extension of the still-image writer's format at that index.
  CString GetStillFormatExtension(INT32 format);
  static BOOL GetMPEG2EncoderWarnings();
  static void SetMPEG2EncoderWarnings(BOOL on);

  // ---- storage ----
  void Serialize(CArchive& ar) override;

  LONG AddRef() override { return CRefCountImpl<CZRSubjectObserver>::AddRef(); }
  LONG Release() override { return CRefCountImpl<CZRSubjectObserver>::Release(); }

 protected:
  // The entry of an id in the application table; CZRInvalidArgumentException for an unknown id.
  static SmartPtr<CZRTargetFormat> GetEntry(LONG id);
  static DWORD GetEntryFlags(LONG id);
  void UpdateCompressorOffers(LONG oldId, LONG newId);
  // The library's recommendation for the current format; empty when it gives none.
  CString GetRecommendedCompressor(bool video);
  void FillCompressors(IZREnumeration<CString>& enumeration, bool video);
  // The library's IsValidCompressor for the current format; 0 (invalid) when unanswered.
  LONG AskCompressorValidity(const CString& moniker);
  void Send(int messageId);

  // Hooks of the containers.
  void SetFormatHook(LONG id) { SetFormatId(id); }
  void GetFormatHook(LONG& id) { id = m_nFormatId; }
  void SetAudioHook(CString moniker) { SetAudioCompressor(moniker); }
  void GetAudioHook(CString& moniker) { moniker = m_strAudioCompressor; }
  void SetVideoHook(CString moniker) { SetVideoCompressor(moniker); }
  void GetVideoHook(CString& moniker) { moniker = m_strVideoCompressor; }

  LONG m_nFormatId = 0;
  SmartPtr<CZRWMProfile> m_wmProfile;
  CQVCONVStillOptions m_stillOptions;
  CString m_strAudioCompressor;
  SmartPtr<CZRMemoryState> m_audioSettings;
  CString m_strVideoCompressor;
  SmartPtr<CZRMemoryState> m_videoSettings;
  INT32 m_nInterleaveMode = 0;
  BOOL m_bIndexMode = 1;
  CStringW m_strWMProfileText;
  SmartPtr<CFormatsContainer> m_formats;
  SmartPtr<CCompressorsContainer> m_audioCompressors;
  SmartPtr<CCompressorsContainer> m_videoCompressors;
  SmartPtr<CQVCONVTargetFormatMetaOptions> m_metaOptions;
  SmartPtr<CQVCONVTargetFormatTags> m_tags;
  BOOL m_bSourceAV = 0;
  BOOL m_bSourceAudio = 0;
  BOOL m_bSourceVideo = 0;
  BOOL m_bExclusive = 0;
  BOOL m_bSourceMP3 = 0;
};
