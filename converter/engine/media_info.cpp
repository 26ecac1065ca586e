// The converter's client of the library's media-information object.
#include "engine/media_info.h"

#include <atlbase.h>

#include "core/exception.h"
#include "media/media_type.h"
#include "objects/media_info.h"
#include "text/message_catalogue.h"

namespace {

const char kVideoType[] = "{73646976-0000-0010-8000-00AA00389B71}";
const char kAudioType[] = "{73647561-0000-0010-8000-00AA00389B71}";

void MediaInfoCheck(HRESULT hr) {
  if (FAILED(hr)) throw CZRHRFailedException(hr);
}

}  // namespace

CZRMediaInfo::CZRMediaInfo(BOOL resetOnRelease) : m_bResetOnRelease(resetOnRelease) {
  HRESULT hr = CoCreateInstance(CLSID_zrmmMediaInfo, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IzrmmMediaInfo),
                                reinterpret_cast<void**>(&m_pInfo));
  if (FAILED(hr) || !m_pInfo) throw CZRHRFailedException(FAILED(hr) ? hr : E_NOINTERFACE);
}

CZRMediaInfo::~CZRMediaInfo() {
  if (m_pInfo) m_pInfo->Release();
}

LONG CZRMediaInfo::Release() {
  // A source that could not be reset must not keep the object alive for ever.
  if (m_bResetOnRelease) {
    try {
      ResetSource();
    } catch (const CZRException&) {
    }
  }
  return CRefCountImpl<IRefCount>::Release();
}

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

void CZRMediaInfo::SelectStream(LPCSTR streamType) {
  CComPtr<IzrmmMediaInfo> info(m_pInfo);
  CComBSTR type;
  MediaInfoCheck(info->get_StreamType(&type));
  if (CString(type) == streamType) return;
  LONG count = 0;
  MediaInfoCheck(info->get_OutputStreams(&count));
  for (LONG i = 0; i < count; ++i) {
    MediaInfoCheck(info->put_CurrentStream(i));
    type.Empty();
    MediaInfoCheck(info->get_StreamType(&type));
    if (CString(type) == streamType) return;
  }
  throw CZRException(GetMessageText(126));
}

bool CZRMediaInfo::HasAudio() {
  try {
    SelectStream(kAudioType);
    return true;
  } catch (...) {
    return false;
  }
}

bool CZRMediaInfo::HasVideo() {
  try {
    SelectStream(kVideoType);
    return true;
  } catch (...) {
    return false;
  }
}

INT32 CZRMediaInfo::GetAudioBytesPerSecond() {
  SelectStream(kAudioType);
  LONG value = 0;
  MediaInfoCheck(m_pInfo->get_AudioAvgBytesPerSec(&value));
  return value;
}

INT32 CZRMediaInfo::GetVideoBitRate() {
  SelectStream(kVideoType);
  LONG value = 0;
  MediaInfoCheck(m_pInfo->get_VideoBitRate(&value));
  return value;
}

CSize CZRMediaInfo::GetVideoSize() {
  SelectStream(kVideoType);
  LONG width = 0, height = 0;
  MediaInfoCheck(m_pInfo->get_VideoHeight(&height));
  MediaInfoCheck(m_pInfo->get_VideoWidth(&width));
  return CSize(width, height);
}

IzrmmMediaTypeDisp* CZRMediaInfo::GetVideoMediaType() {
  SelectStream(kVideoType);
  IzrmmMediaTypeDisp* type = nullptr;
  MediaInfoCheck(m_pInfo->get_StreamMediaType(&type));
  return type;
}

IzrmmMediaTypeDisp* CZRMediaInfo::GetAudioMediaType() {
  SelectStream(kAudioType);
  IzrmmMediaTypeDisp* type = nullptr;
  MediaInfoCheck(m_pInfo->get_StreamMediaType(&type));
  return type;
}

INT32 CZRMediaInfo::GetTotalBitRate() {
  const INT32 audio = HasAudio() ? GetAudioBytesPerSecond() : 0;
  const INT32 video = HasVideo() ? GetVideoBitRate() : 0;
  return video + 8 * audio;
}
