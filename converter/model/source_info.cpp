// The source of a conversion task: its kind and media facts, its file proxy and its streams.
#include "model/source_info.h"

#include <atlbase.h>

#include "core/exception.h"
#include "core/file_utility.h"
#include "engine/media_info.h"
#include "media/media_type.h"
#include "text/message_catalogue.h"

int CQVCONVStreamsInfo::StreamsInfoChanged = NextMessageId();

namespace {

// IsMP3Audio compares case-sensitively, so this text must keep the form in which a subtype is
// stored: braces and upper-case hex digits.
const char kMP3Subtype[] = "{00000055-0000-0010-8000-00AA00389B71}";
// HRESULT_FROM_WIN32(ERROR_INVALID_NAME), 0x7B being 123; ReadMediaInformation tries the short
// path for this code alone.
const HRESULT kBadNameSyntax = HRESULT(0x8007007B);

// The subtype text of a stream's media type; empty when it cannot be read.
CString ReadSubtype(IzrmmMediaTypeDisp* type) {
  // Attach adopts the getter's reference without adding one, so it is dropped on both returns.
  CComPtr<IzrmmMediaTypeDisp> hold;
  hold.Attach(type);
  CComBSTR subtype;
  if (!hold || FAILED(hold->get_SubType(&subtype))) return CString();
  return CString(subtype);
}

}  // namespace

CQVCONVSourceInfo::CQVCONVSourceInfo() { ResetRecord(); }

CQVCONVSourceInfo::CQVCONVSourceInfo(LPCSTR path) {
  if (!IsValidPathLength(path)) throw CZRException(GetMessageText(135));
  m_strPath = path;
  // Zeroes what the kind-specific fillers leave untouched, such as m_nDisplayWidth for a DVD, so
  // it has to run before DetectSourceKind.
  ResetRecord();
  DetectSourceKind();
}

CQVCONVSourceInfo::~CQVCONVSourceInfo() = default;

BOOL CQVCONVSourceInfo::IsMP3Audio() const { return m_strAudioSubtype == kMP3Subtype; }

void CQVCONVSourceInfo::ResetRecord() {
  m_dDuration = 0.0;
  m_bHasAudio = m_bHasVideo = 0;
  m_bCapability1 = m_bCapability2 = m_bCapability3 = 0;
  m_nWidth = m_nHeight = m_nDisplayWidth = 0;
  m_nReserved = 0;
  m_nFileSize = 0;
  m_bDVD = 0;
  m_strVideoSubtype.Empty();
  m_strAudioSubtype.Empty();
}

void CQVCONVSourceInfo::DetectSourceKind() {
  const CString name = ExtractFileName(m_strPath);
  const int dot = name.ReverseFind('.');
  // "clip.avi" has its dot at 4 and gives "avi"; "clip." has it in the last place and gives an
  // empty text, as does a name without a dot.
  const CString extension = (dot < 0 || dot == name.GetLength() - 1) ? CString() : name.Mid(dot + 1);
  // A disc image is the DVD it holds.
  if (name.CompareNoCase("VIDEO_TS.IFO") == 0 || extension.CompareNoCase("ISO") == 0)
    SetDVDDefaults();
  else if (extension.CompareNoCase("CDA") == 0)
    SetAudioCDDefaults();
  else
    ReadMediaInformation();
  m_bCapability1 = m_bCapability2 = m_bCapability3 = 1;
}

// The source is not opened: the frame is a nominal 720 x 576, and the zero duration makes
// HasDuration answer false.
void CQVCONVSourceInfo::SetDVDDefaults() {
  m_dDuration = 0.0;
  m_nFileSize = 0;
  m_bDVD = 1;
  m_bHasAudio = m_bHasVideo = 1;
  m_nWidth = 720;
  m_nHeight = 576;
  m_strVideoSubtype.Empty();
  m_strAudioSubtype.Empty();
}

void CQVCONVSourceInfo::SetAudioCDDefaults() {
  m_dDuration = 0.0;
  m_bDVD = 0;
  m_nFileSize = 0;
  m_bHasAudio = 1;
  m_bHasVideo = 0;
  m_nWidth = m_nHeight = 0;
  m_strVideoSubtype.Empty();
  m_strAudioSubtype.Empty();
}

// Works in two stages: a source that cannot be opened, or has neither audio nor video, is
// rejected, while the later facts are optional and keep their reset values when they cannot be
// read.
void CQVCONVSourceInfo::ReadMediaInformation() {
  m_bDVD = 0;
  ULONGLONG size = 0;
  if (GetFileSize64(m_strPath, size)) m_nFileSize = size;

  SmartPtr<CZRMediaInfo> info;
  try {
    info = new CZRMediaInfo(TRUE);
    try {
      info->SetSourceFile(m_strPath);
    } catch (const CZRHRFailedException& e) {
      if (e.GetHResult() != kBadNameSyntax) throw;
      const CString shortPath = GetFileUtility()->GetShortPath(m_strPath);
      if (shortPath.IsEmpty()) throw CZRHRFailedException(kBadNameSyntax);
      // The short path replaces the stored one for good, so the job, which copies m_strPath after
      // construction, works with the name that was tried last here.
      m_strPath = shortPath;
      info->SetSourceFile(m_strPath);
    }
    m_bHasAudio = info->HasAudio() ? 1 : 0;
    m_bHasVideo = info->HasVideo() ? 1 : 0;
    if (!m_bHasAudio && !m_bHasVideo) throw CZRException();
  } catch (...) {
    throw CZRException("Invalid source file specified.");
  }

  try {
    m_dDuration = info->GetSourceDuration();
  } catch (...) {
    m_dDuration = 0.0;
  }
  if (m_bHasVideo) {
    try {
      const CSize size = info->GetVideoSize();
      m_nWidth = size.cx;
      m_nHeight = size.cy;
      // Read last: should it throw, width and height are already kept and the display width stays
      // 0, which stands for m_nWidth.
      m_nDisplayWidth = info->GetVideoDisplaySize().cx;
    } catch (...) {
    }
    try {
      m_strVideoSubtype = ReadSubtype(info->GetVideoMediaType());
    } catch (...) {
    }
  }
  if (m_bHasAudio) {
    try {
      m_strAudioSubtype = ReadSubtype(info->GetAudioMediaType());
    } catch (...) {
    }
  }
}

void CQVCONVSourceInfo::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // The order and widths of these fields are the stored format; the reading half below must
    // change together with it.
    ar << m_strPath << INT32(m_bDVD) << m_dDuration << INT32(m_bHasAudio) << INT32(m_bHasVideo)
       << INT32(m_bCapability1) << INT32(m_bCapability2) << INT32(m_bCapability3) << INT32(m_nWidth)
       << INT32(m_nHeight) << INT32(m_nReserved) << m_strVideoSubtype << m_strAudioSubtype
       << static_cast<ULONGLONG>(m_nFileSize);
    return;
  }
  ar >> m_strPath;
  INT32 dvd = 0, audio = 0, video = 0, c1 = 0, c2 = 0, c3 = 0;
  ar >> dvd;
  m_bDVD = dvd;
  ar >> m_dDuration >> audio >> video >> c1 >> c2 >> c3;
  m_bHasAudio = audio;
  m_bHasVideo = video;
  m_bCapability1 = c1;
  m_bCapability2 = c2;
  m_bCapability3 = c3;
  ar >> m_nWidth >> m_nHeight >> m_nReserved >> m_strVideoSubtype >> m_strAudioSubtype;
  // A value left from an earlier reading must not be paired with the loaded width.
  m_nDisplayWidth = 0;
  ULONGLONG size = 0;
  ar >> size;
  m_nFileSize = size;
}

void CQVCONVLocalSourceFileProxy::Prepare() { throw CZRInternalException(); }

CString CQVCONVLocalSourceFileProxy::GetLocalPath() {
  if (GetState() != StateReady) throw CZRException(GetMessageText(158));
  return m_strPath;
}

void CQVCONVStreamsInfo::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<DWORD>(m_nSelected);
    return;
  }
  DWORD selected = 0;
  ar >> selected;
  // Bits that are not available are dropped: with 31 available, a stored 34 becomes 2. The notice
  // follows even when the selection is unchanged.
  m_nSelected = selected & m_nAvailable;
  CZRMessage message(StreamsInfoChanged);
  Notify(nullptr, &message);
}
