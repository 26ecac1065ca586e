// The converter's client of the library's media-information object: which streams a source file
// holds, its duration, picture size, bit rates and stream media types.
#pragma once

#include <afx.h>
#include <atltypes.h>

#include "core/refcount.h"
#include "core/shell_utils.h"

struct IzrmmMediaInfo;

// The major types of the library's streams as its StreamType texts give them.
inline constexpr char kZRStreamTypeVideo[] = "{73646976-0000-0010-8000-00AA00389B71}";
inline constexpr char kZRStreamTypeAudio[] = "{73647561-0000-0010-8000-00AA00389B71}";
struct IzrmmMediaTypeDisp;

class CZRMediaInfo : public CRefCountImpl<IRefCount>, public CZRCoInitializer {
 public:
  // Creates the library object; CZRHRFailedException with the creation's HRESULT.
  explicit CZRMediaInfo(BOOL resetOnRelease);
  ~CZRMediaInfo() override;

  // A new reference.
  IzrmmMediaInfo* GetMediaInfoObject();
  void SetSourceFile(LPCSTR path);
  void ResetSource();
  double GetSourceDuration();
  // Makes the first stream of the type current, unless the current one has it already;
  // CZRException "Requested stream not found".
  void SelectStream(LPCSTR streamType);
  bool HasAudio();
  bool HasVideo();
  INT32 GetAudioBytesPerSecond();
  INT32 GetVideoBitRate();
  CSize GetVideoSize();
  // The picture's size as shown: GetVideoSize's with the width that the stream's display aspect
  // (a VIDEOINFOHEADER2's picture aspect) gives for its height; GetVideoSize's when it states none.
  CSize GetVideoDisplaySize();
  // New references.
  IzrmmMediaTypeDisp* GetVideoMediaType();
  IzrmmMediaTypeDisp* GetAudioMediaType();
  INT32 GetTotalBitRate();

  // The last release resets the source first when asked to (a failing reset is ignored).
  LONG Release() override;

 private:
  IzrmmMediaInfo* m_pInfo = nullptr;
  BOOL m_bResetOnRelease;
};
