// Extensions of the target format: the device formats' frame size and quality choice (meta
// options) and the metadata tags written into the file (PSP's MP4 title).
#pragma once

#include <afx.h>
#include <atltypes.h>

#include <map>

#include "model/extension_observer.h"
#include "model/target_format.h"
#include "core/enumeration.h"
#include "core/property.h"
#include "core/serializable.h"

class CQVCONVConverter;

// Frame sizes a device format may offer; 0 is chosen from the source, 22 is the custom size.
enum ENUM_SIZE : INT32 {
  SIZE_AUTO = 0,
  SIZE_1280x720,
  SIZE_800x480,
  SIZE_640x480,
  SIZE_640x360,
  SIZE_480x480,
  SIZE_480x360,
  SIZE_480x272,
  SIZE_480x260,
  SIZE_400x240,
  SIZE_400x192,
  SIZE_368x208,
  SIZE_352x288,
  SIZE_320x240,
  SIZE_320x180,
  SIZE_176x220,
  SIZE_220x130,
  SIZE_176x144,
  SIZE_160x128,
  SIZE_160x120,
  SIZE_160x112,
  SIZE_128x96,
  SIZE_CUSTOM,
};

// The names of the sizes and of the quality levels.
CString GetMetaSizeName(INT32 size);
CString GetMetaQualityName(INT32 quality);

class CQVCONVTargetFormatMetaOptions : public CRefCountImpl<CZRExtensionObserverImpl<CQVCONVTargetFormat>>,
                                       public IZRSerializable {
 public:
  static int MetaOptionsChanged;

  CQVCONVTargetFormatMetaOptions();
  ~CQVCONVTargetFormatMetaOptions() override;

  INT32 GetQuality() const { return m_nQuality; }
  void SetQuality(INT32 level);
  INT32 GetSize() const { return m_nSize; }
  void SetSize(INT32 size);
  CSize GetCustomSize() const;
  void SetCustomSize(INT32 width, INT32 height);

  bool IsQualityAllowed(INT32 level);
  bool IsSizeAllowed(INT32 size);
  INT32 GetDefaultSize();

  void FillQualities(IZREnumeration<INT32>& enumeration);
  void FillSizes(IZREnumeration<INT32>& enumeration);

  // The frame size a conversion produces from a source of that size; the source's own size when
  // no preset size is allowed.
  CSize GetFrameSize(INT32 sourceWidth, INT32 sourceHeight);

  void Serialize(CArchive& ar) override;

  DECLARE_ZRNOTIFY_MAP()

 protected:
  void OnFormatChanged(ISubject* subject, IMessage* message);
  void OnVideoCompressorChanged(ISubject* subject, IMessage* message);

  // The size-permission map of the host's device group; null for a format without one.
  const std::map<INT32, DWORD>* GetGroupMap(LONG formatId) const;

  std::map<LONG, const std::map<INT32, DWORD>*> m_groupOfFormat;
  std::map<INT32, DWORD> m_permissions[13];
  std::map<INT32, CSize> m_frameSizes;
  INT32 m_nQuality = 1;
  INT32 m_nSize = SIZE_AUTO;
};

// Tag ids; the names are those the files carry.
enum : INT32 { QVTAG_MP4_TITLE = 0, QVTAG_LAST = QVTAG_MP4_TITLE };

// The tags are the properties of the bag part, one text per tag name.
class CQVCONVTargetFormatTags : public CRefCountImpl<CZRExtensionObserverImpl<CQVCONVTargetFormat>>,
                                public CZRPropertyBag {
 public:
  static int TagsChanged;

  CQVCONVTargetFormatTags();
  ~CQVCONVTargetFormatTags() override;

  // CZRInvalidArgumentException for an unknown id.
  void SetTag(INT32 id, LPCSTR text);
  bool HasTag(INT32 id);
  CString GetTag(INT32 id);
  void SetTitleFromSourcePath(LPCSTR path);
  void SetTitle(LPCSTR path, LPCSTR text);
  // Hands the title to the ISO multiplexer of a PSP conversion; failures are ignored.
  void ApplyTags(CQVCONVConverter* converter);

  void Serialize(CArchive& ar) override;
};
