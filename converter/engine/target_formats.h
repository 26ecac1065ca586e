// The application's target-format vocabulary: the record of one output format, the collection of
// offered formats, and the application's table with every format and the device-id map. Plain ids
// below 1000 are the library's target formats; device ids 1001 to 1017 stand for a player or
// phone and map onto one library format.
#pragma once

#include <afx.h>

#include <utility>
#include <vector>

#include "core/refcount.h"

// Capability bits of a target format.
enum : INT32 {
  ZRTF_AUDIO_ONLY_SOURCE = 0x002,
  ZRTF_VIDEO_ONLY_SOURCE = 0x004,
  ZRTF_AUDIO_VIDEO_SOURCE = 0x008,
  ZRTF_FLAG_0x10 = 0x010,
  ZRTF_SELECTABLE_COMPRESSORS = 0x020,
  ZRTF_DEFAULT_COMPRESSORS_0x40 = 0x040,
  ZRTF_DEFAULT_COMPRESSORS_0x80 = 0x080,
  ZRTF_WINDOWS_MEDIA = 0x100,
  ZRTF_STILL_IMAGE = 0x200,
  ZRTF_FLASH = 0x800,
};

class CZRTargetFormat : public CRefCountImpl<IRefCount> {
 public:
  // Short form: value 0, short-form marker 1.
  CZRTargetFormat(LPCSTR name, LPCSTR videoExt, LPCSTR audioExt, LPCSTR mixedExt, INT32 capabilities);
  // Common form: no default compressors.
  CZRTargetFormat(LPCSTR name, LPCSTR videoExt, LPCSTR audioExt, LPCSTR mixedExt, INT32 value, INT32 capabilities);
  // Full form.
  CZRTargetFormat(LPCSTR name, LPCSTR videoExt, LPCSTR audioExt, LPCSTR mixedExt, LPCSTR videoCompressor,
                  LPCSTR audioCompressor, INT32 value, INT32 capabilities);

  const CString& GetName() const { return m_strName; }
  // Both: the mixed extension; video only: the video one; audio only: the audio one; neither:
  // "unknown".
  CString GetExtension(bool hasVideo, bool hasAudio) const;
  const CString& GetVideoExtension() const { return m_strVideoExt; }
  const CString& GetAudioExtension() const { return m_strAudioExt; }
  const CString& GetMixedExtension() const { return m_strMixedExt; }
  // Device-moniker display names; empty when the format brings none.
  const CString& GetDefaultVideoCompressor() const { return m_strVideoCompressor; }
  const CString& GetDefaultAudioCompressor() const { return m_strAudioCompressor; }
  INT32 GetCapabilities() const { return m_nCapabilities; }
  INT32 GetValue() const { return m_nValue; }
  BOOL IsShortForm() const { return m_bShortForm; }

  bool AcceptsAudioOnlySource() const { return (m_nCapabilities & ZRTF_AUDIO_ONLY_SOURCE) != 0; }
  bool AcceptsVideoOnlySource() const { return (m_nCapabilities & ZRTF_VIDEO_ONLY_SOURCE) != 0; }
  bool AcceptsAudioVideoSource() const { return (m_nCapabilities & ZRTF_AUDIO_VIDEO_SOURCE) != 0; }
  bool HasFlag0x10() const { return (m_nCapabilities & ZRTF_FLAG_0x10) != 0; }
  bool HasFlag0x20() const { return (m_nCapabilities & ZRTF_SELECTABLE_COMPRESSORS) != 0; }
  bool HasFlag0x40Or0x80() const { return (m_nCapabilities & 0xC0) != 0; }
  bool HasFlag0x80() const { return (m_nCapabilities & ZRTF_DEFAULT_COMPRESSORS_0x80) != 0; }
  bool IsStillImageFormat() const { return (m_nCapabilities & ZRTF_STILL_IMAGE) != 0; }
  bool IsFlashFormat() const { return (m_nCapabilities & ZRTF_FLASH) != 0; }

 private:
  CString m_strName;
  CString m_strVideoExt;
  CString m_strAudioExt;
  CString m_strMixedExt;
  CString m_strVideoCompressor;
  CString m_strAudioCompressor;
  INT32 m_nCapabilities = 0;
  INT32 m_nValue = 0;
  BOOL m_bShortForm = FALSE;
};

// A map from format id to format as the class library's map keeps it: 257 buckets, bucket
// (id / 16) mod 257, a new entry at the head of its bucket, walked bucket by bucket in ascending
// order, head first.
class CZRTargetFormatMap {
 public:
  CZRTargetFormatMap();

  // Replaces the entry of the same id in place.
  void SetAt(INT32 id, CZRTargetFormat* format);
  bool Lookup(INT32 id, SmartPtr<CZRTargetFormat>& format) const;
  void RemoveAll();
  int GetCount() const { return m_nCount; }
  // Walking: a start position (null when empty), then each call gives one entry and moves on
  // (null after the last).
  POSITION GetStartPosition() const;
  void GetNextAssoc(POSITION& pos, INT32& id, SmartPtr<CZRTargetFormat>& format) const;

 private:
  static constexpr UINT kBuckets = 257;
  static UINT BucketOf(INT32 id) { return (static_cast<UINT>(id) >> 4) % kBuckets; }
  // Each bucket from head to tail.
  std::vector<std::vector<std::pair<INT32, SmartPtr<CZRTargetFormat>>>> m_buckets;
  int m_nCount = 0;
};

// The formats currently offered.
class CZRTargetFormats : public CRefCountImpl<IRefCount> {
 public:
  // The offered format of an id (a new reference) and true, or false.
  bool Lookup(INT32 id, SmartPtr<CZRTargetFormat>& format) const { return m_offered.Lookup(id, format); }
  POSITION GetStartPosition() const { return m_offered.GetStartPosition(); }
  void GetNextFormat(POSITION& pos, INT32& id, SmartPtr<CZRTargetFormat>& format) const {
    m_offered.GetNextAssoc(pos, id, format);
  }
  int GetCount() const { return m_offered.GetCount(); }

  virtual void SelectFormat(INT32 id) = 0;
  virtual bool GetLibraryFormat(INT32 id, INT32& libraryFormat) const = 0;
  virtual bool IsDeviceFormat(INT32 id) const = 0;

 protected:
  CZRTargetFormatMap m_offered;
};

class CZRConverterTargetFormats : public CZRTargetFormats {
 public:
  // Fills the table and the device map; nothing is offered yet.
  CZRConverterTargetFormats();

  // Offers the table's record of an id; an id the table lacks throws
  // CZRInvalidArgumentException (catalogue text 134).
  void SelectFormat(INT32 id) override;
  bool GetLibraryFormat(INT32 id, INT32& libraryFormat) const override;
  bool IsDeviceFormat(INT32 id) const override { return id >= 1001 && id <= 1017; }

  // The library format for an application id: device ids mapped, every other id as it is.
  INT32 MapToLibraryFormat(INT32 id) const;

  // The table's record of an id (offered or not).
  bool LookupTable(INT32 id, SmartPtr<CZRTargetFormat>& format) const { return m_table.Lookup(id, format); }
  const CZRTargetFormatMap& GetTable() const { return m_table; }

 protected:
  void FillTable();
  void FillDeviceMap();

  CZRTargetFormatMap m_table;
  std::vector<std::pair<INT32, INT32>> m_deviceMap;  // device id, library format
};
