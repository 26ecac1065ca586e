// The converter's client of the library's media-information object.
#include "engine/media_info.h"

#include <atlbase.h>
#include <dvdmedia.h>
#include <uuids.h>

#include <cstddef>
#include <cstring>

#include "core/exception.h"
#include "media/media_type.h"
#include "objects/media_info.h"
#include "text/message_catalogue.h"

namespace {

void MediaInfoCheck(HRESULT hr) {
  if (FAILED(hr)) throw CZRHRFailedException(hr);
}

}  // namespace

CZRMediaInfo::CZRMediaInfo(BOOL resetOnRelease) : m_bResetOnRelease(resetOnRelease) {
  HRESULT hr = CoCreateInstance(CLSID_zrmmMediaInfo, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IzrmmMediaInfo),
                                reinterpret_cast<void**>(&m_pInfo));
  // A success code with no object still has to throw, and E_NOINTERFACE stands in because a
  // success HRESULT would not describe a failure.
  if (FAILED(hr) || !m_pInfo) throw CZRHRFailedException(FAILED(hr) ? hr : E_NOINTERFACE);
}

CZRMediaInfo::~CZRMediaInfo() {
  if (m_pInfo) m_pInfo->Release();
}

// The count is tested before the base class lowers it, so 1 means that this call drops the last
// reference.
LONG CZRMediaInfo::Release() {
  // The other holders keep using the source: only the last release lets go of it, and a reset
  // that fails must neither keep the object alive nor escape.
  if (m_nRefCount == 1 && m_bResetOnRelease) {
    try {
      ResetSource();
    } catch (...) {
    }
  }
  return CRefCountImpl<IRefCount>::Release();
}

// The caller owns the added reference and must release it.
IzrmmMediaInfo* CZRMediaInfo::GetMediaInfoObject() {
  m_pInfo->AddRef();
  return m_pInfo;
}

void CZRMediaInfo::SetSourceFile(LPCSTR path) {
  CComPtr<IzrmmMediaInfo> info(m_pInfo);
  MediaInfoCheck(info->put_sourcefile(CComBSTR(path)));
}

void CZRMediaInfo::ResetSource() {
  CComPtr<IzrmmMediaInfo> info(m_pInfo);
  MediaInfoCheck(info->ResetSource());
}

double CZRMediaInfo::GetSourceDuration() {
  CComPtr<IzrmmMediaInfo> info(m_pInfo);
  double seconds = 0.0;
  MediaInfoCheck(info->get_SourceDuration(&seconds));
  return seconds;
}

// Leaves the found stream current, which the stream getters rely on. When no stream matches, the
// last one tried stays current, so a failed search still moves the selection.
void CZRMediaInfo::SelectStream(LPCSTR streamType) {
  CComPtr<IzrmmMediaInfo> info(m_pInfo);
  CComBSTR type;
  MediaInfoCheck(info->get_StreamType(&type));
  if (CString(type) == streamType) return;
  LONG count = 0;
  MediaInfoCheck(info->get_OutputStreams(&count));
  for (LONG i = 0; i < count; ++i) {
    MediaInfoCheck(info->put_CurrentStream(i));
    // CComBSTR's address may be handed out just when it is empty; otherwise the old string would
    // leak.
    type.Empty();
    MediaInfoCheck(info->get_StreamType(&type));
    if (CString(type) == streamType) return;
  }
  throw CZRException(GetMessageText(126));
}

// Selects the audio stream as a side effect. Any failure, a refused library call as well as a
// missing stream, reads as no audio.
bool CZRMediaInfo::HasAudio() {
  try {
    SelectStream(kZRStreamTypeAudio);
    return true;
  } catch (...) {
    return false;
  }
}

bool CZRMediaInfo::HasVideo() {
  try {
    SelectStream(kZRStreamTypeVideo);
    return true;
  } catch (...) {
    return false;
  }
}

// Bytes, not bits, per second; GetTotalBitRate multiplies by 8 for that reason.
INT32 CZRMediaInfo::GetAudioBytesPerSecond() {
  SelectStream(kZRStreamTypeAudio);
  LONG value = 0;
  MediaInfoCheck(m_pInfo->get_AudioAvgBytesPerSec(&value));
  return value;
}

INT32 CZRMediaInfo::GetVideoBitRate() {
  SelectStream(kZRStreamTypeVideo);
  LONG value = 0;
  MediaInfoCheck(m_pInfo->get_VideoBitRate(&value));
  return value;
}

CSize CZRMediaInfo::GetVideoSize() {
  SelectStream(kZRStreamTypeVideo);
  LONG width = 0, height = 0;
  MediaInfoCheck(m_pInfo->get_VideoHeight(&height));
  MediaInfoCheck(m_pInfo->get_VideoWidth(&width));
  return CSize(width, height);
}

// Falls back to the stored size when the format block is absent, of another kind, too short or
// without an aspect. A missing video stream still throws, from GetVideoSize.
CSize CZRMediaInfo::GetVideoDisplaySize() {
  const CSize size = GetVideoSize();
  CComPtr<IzrmmMediaTypeDisp> type;
  // Attach takes over the reference that GetVideoMediaType returns, without adding another.
  type.Attach(GetVideoMediaType());
  CComBSTR formatType;
  CComVariant format;
  GUID guid{};
  // The order matters: each test relies on the ones before it, such as guid being filled before it
  // is compared.
  if (!type || FAILED(type->get_formattype(&formatType)) || !formatType ||
      FAILED(CLSIDFromString(formatType, &guid)) || (guid != FORMAT_VideoInfo2 && guid != FORMAT_MPEG2Video) ||
      FAILED(type->get_Format(&format)) || format.vt != (VT_ARRAY | VT_UI1) || !format.parray)
    return size;
  // MPEG2VIDEOINFO starts with a VIDEOINFOHEADER2.
  LONG lo = 0, hi = -1;
  SafeArrayGetLBound(format.parray, 1, &lo);
  SafeArrayGetUBound(format.parray, 1, &hi);
  // Should the bound calls fail, lo 0 and hi -1 give a length of 0, which is refused here. The
  // aspect fields lie before bmiHeader, so this much is enough to read them.
  if (hi - lo + 1 < LONG(offsetof(VIDEOINFOHEADER2, bmiHeader))) return size;
  void* bytes = nullptr;
  if (FAILED(SafeArrayAccessData(format.parray, &bytes))) return size;
  DWORD aspect[2] = {};
  std::memcpy(aspect, static_cast<const BYTE*>(bytes) + offsetof(VIDEOINFOHEADER2, dwPictAspectRatioX), sizeof aspect);
  SafeArrayUnaccessData(format.parray);
  if (!aspect[0] || !aspect[1] || size.cy <= 0) return size;
  // Rounds to the nearest pixel in 64 bits, as height times aspect can exceed 32. A 720x480
  // picture at 16:9 gives (7680 + 4) / 9 = 853.
  const LONGLONG width = (LONGLONG(size.cy) * aspect[0] + aspect[1] / 2) / aspect[1];
  return width > 0 && width <= 65536 ? CSize(LONG(width), size.cy) : size;
}

IzrmmMediaTypeDisp* CZRMediaInfo::GetVideoMediaType() {
  SelectStream(kZRStreamTypeVideo);
  IzrmmMediaTypeDisp* type = nullptr;
  MediaInfoCheck(m_pInfo->get_StreamMediaType(&type));
  return type;
}

IzrmmMediaTypeDisp* CZRMediaInfo::GetAudioMediaType() {
  SelectStream(kZRStreamTypeAudio);
  IzrmmMediaTypeDisp* type = nullptr;
  MediaInfoCheck(m_pInfo->get_StreamMediaType(&type));
  return type;
}

// A missing stream counts as 0. Audio of 16000 bytes per second and video of 1000000 bits per
// second give 1128000.
INT32 CZRMediaInfo::GetTotalBitRate() {
  const INT32 audio = HasAudio() ? GetAudioBytesPerSecond() : 0;
  const INT32 video = HasVideo() ? GetVideoBitRate() : 0;
  return video + 8 * audio;
}
