// The standard job: its option objects, construction, commands, converter booking and locks,
// the converter-facing steps of the conversion routine, the converter's notices and the record.
#include "model/standard_job.h"

#include <atlbase.h>

#include <algorithm>
#include <cstdio>

#include "core/exception.h"
#include "core/file_utility.h"
#include "core/verprobe.h"
#include "engine/converters_cache.h"
#include "objects/convert_interfaces.h"
#include "model/dvd_job.h"
#include "model/overwrite_settings.h"
#include "model/processing_options.h"
#include "model/source_info.h"
#include "model/target_meta_options.h"
#include "text/hresult_text.h"
#include "text/message_catalogue.h"
#include "win32/drives.h"
#include "win32/files.h"
#include "win32/system.h"

namespace {

// 1 is the normal quality, 2 the ultra-high one. The job's constructor hands the current value to
// the resize options it makes.
INT32 g_resizeQuality = 1;
// Told the path of a file that TouchTargetFile has just made; null when nobody wants to know.
void (*g_writeFileNotice)(LPCSTR) = nullptr;

// The standard job's own process-wide hook for the file-information sheet (installed by the
// views; nothing is shown without one).
void (*g_showFileInfo)(LPCSTR path, HWND parent) = nullptr;

}  // namespace

void SetFileInformationSheetFunction(void (*show)(LPCSTR path, HWND parent)) { g_showFileInfo = show; }

// The converter's notices arrive between AcquireConverter and ReleaseConverter, which attach and
// detach the job; the ticks arrive from RegisterTicks(TRUE) in the constructor until ReleaseAll.
BEGIN_ZRNOTIFY_MAP(CQVCONVStandardJob)
  ZRNOTIFY_HANDLER(ZRMSG_CONVERTER_PROGRESS, OnConversionProgress)
  ZRNOTIFY_HANDLER(ZRMSG_CONVERTER_ERROR, OnConversionError)
  ZRNOTIFY_HANDLER(ZRMSG_CONVERTER_STARTED, OnConversionStarted)
  ZRNOTIFY_HANDLER(ZRMSG_CONVERTER_COMPLETE, OnConversionComplete)
  ZRNOTIFY_HANDLER(ZRMSG_CONVERTER_USER_ABORT, OnConversionUserAbort)
  ZRNOTIFY_HANDLER(ZRMSG_TICK_5000MS, OnFiveSecondTick)
  ZRNOTIFY_HANDLER(ZRMSG_TICK_100MS, OnTenthSecondTick)
END_ZRNOTIFY_MAP()

// ---- construction ----

CQVCONVStandardJob::CQVCONVStandardJob(CQVCONVSourceInfo* sourceInfo, int jobType) : m_nJobType(jobType) {
  if (!sourceInfo) throw CZRInvalidArgumentException("");
  m_sourceInfo = sourceInfo;
  // The destructor does not run for an object whose constructor throws, so the handler below has
  // to undo by hand whatever was built so far.
  try {
    m_strSourcePath = m_sourceInfo->m_strPath;
    SetSourceProxy(new CQVCONVLocalSourceFileProxy(m_strSourcePath));
    m_propertiesFormats = new CQVCONVJobPropertiesFormats;
    m_formats = m_propertiesFormats.Get();
    const BOOL audio = m_sourceInfo->HasAudio(), video = m_sourceInfo->HasVideo();
    m_targetFormat = new CQVCONVTargetFormat(audio && video, audio, video, 0, m_sourceInfo->IsMP3Audio());
    m_targetFormat->GetTags()->SetTitleFromSourcePath(m_strSourcePath);
    if (video) {
      const CSize size = m_sourceInfo->GetVideoSize();
      // These three option objects exist for a source with video and stay null otherwise;
      // HasVideoOptions relies on that.
      m_resizeInfo = new CQVCONVResizeInfo(size.cx, size.cy);
      m_resizeInfo->SetResizeQuality(GetResizeQuality());
      m_resizeInfo->SetResizeParam(0);
      m_cropInfo = new CQVCONVCropInfo;
      m_deInterlaceInfo = new CQVCONVDeInterlaceInfo;
    }
    // 31 is 1 + 2 + 4 + 8 + 16, so every stream bit starts out available and selected.
    m_streamsInfo = new CQVCONVStreamsInfo(31);
    m_targetInfo = new CQVCONVTargetInfo;
    // A pointer back to this job; ReleaseAll clears it, because others may hold the target info
    // longer than the job lives.
    m_targetInfo->SetHost(this);
    InitProperties();
    RegisterTicks(TRUE);
    // Attached last, so that the set-up above does not come back through the listener as changes
    // made to the job.
    AttachListener();
  } catch (...) {
    DetachListener();
    ReleaseAll();
    throw;
  }
}

CQVCONVStandardJob::~CQVCONVStandardJob() {
  // Must come first: ReleaseAll empties the pointers through which the listener is detached.
  DetachListener();
  ReleaseAll();
}

// Does not attach the events listener to the new proxy; for the one made in the constructor,
// AttachListener does so afterwards.
void CQVCONVStandardJob::SetSourceProxy(CQVCONVSourceFileProxy* proxy) {
  m_sourceProxy.Reset();
  m_sourceProxy = proxy;
}

void CQVCONVStandardJob::AttachListener() {
  IObserver* listener = static_cast<IObserver*>(&m_eventsListener);
  if (m_sourceInfo) m_sourceInfo->Attach(listener);
  if (m_targetInfo) m_targetInfo->Attach(listener);
  if (m_resizeInfo) m_resizeInfo->Attach(listener);
  if (m_cropInfo) m_cropInfo->Attach(listener);
  if (m_deInterlaceInfo) m_deInterlaceInfo->Attach(listener);
  if (m_streamsInfo) m_streamsInfo->Attach(listener);
  if (m_targetFormat) m_targetFormat->Attach(listener);
  if (m_sourceProxy) m_sourceProxy->Attach(listener);
}

// Mirrors AttachListener, and the two lists must stay in step: the listener is a member of the
// job, so a subject left out here could notify it after the job is gone. The null tests let it run
// on a half-built job.
void CQVCONVStandardJob::DetachListener() {
  IObserver* listener = static_cast<IObserver*>(&m_eventsListener);
  if (m_sourceInfo) m_sourceInfo->Detach(listener);
  if (m_targetInfo) m_targetInfo->Detach(listener);
  if (m_resizeInfo) m_resizeInfo->Detach(listener);
  if (m_cropInfo) m_cropInfo->Detach(listener);
  if (m_deInterlaceInfo) m_deInterlaceInfo->Detach(listener);
  if (m_streamsInfo) m_streamsInfo->Detach(listener);
  if (m_targetFormat) m_targetFormat->Detach(listener);
  if (m_sourceProxy) m_sourceProxy->Detach(listener);
}

// Also runs on a half-built job after a failed construction, hence the null tests. The ticks stop
// first so that none reaches a job being taken apart.
void CQVCONVStandardJob::ReleaseAll() {
  RegisterTicks(FALSE);
  try {
    // Needs m_targetInfo still in place, as that is detached from the converter too. Errors are
    // swallowed because this runs in the destructor and in the constructor's handler, which has
    // its own exception to pass on.
    ReleaseConverter();
  } catch (...) {
  }
  RemoveAll();
  if (m_targetInfo) m_targetInfo->SetHost(nullptr);
  m_formats.Reset();
  m_propertiesFormats.Reset();
  m_sourceInfo.Reset();
  m_targetInfo.Reset();
  m_resizeInfo.Reset();
  m_cropInfo.Reset();
  m_deInterlaceInfo.Reset();
  m_streamsInfo.Reset();
  m_converterRef.Reset();
  m_targetFormat.Reset();
  m_sourceProxy.Reset();
}

void CQVCONVStandardJob::RegisterTicks(BOOL on) {
  if (on) {
    // The window pointer tells whether the job is subscribed, so repeated calls in either
    // direction do nothing.
    if (m_notifyWnd.IsNull()) SubscribeNotifications();
  } else if (!m_notifyWnd.IsNull()) {
    UnsubscribeNotifications();
  }
}

bool CQVCONVStandardJob::QueryJobType(REFGUID typeId, void** job) {
  if (!IsEqualGUID(typeId, IID_CQVCONVStandardJob) || !job) return false;
  // The caller receives a reference of its own and has to release it; on a false return the out
  // pointer is left untouched.
  AddRef();
  *job = static_cast<CQVCONVStandardJob*>(this);
  return true;
}

SmartPtr<CQVCONVStandardJob> GetStandardJob(CQVCONVJob* job) {
  void* p = nullptr;
  if (!job || !job->QueryJobType(IID_CQVCONVStandardJob, &p)) throw CZRNoInterfaceException("standard job");
  SmartPtr<CQVCONVStandardJob> result = static_cast<CQVCONVStandardJob*>(p);
  // Drops the reference QueryJobType added, now that the smart pointer holds its own. A count of 1
  // goes to 2 in the query, to 3 in the smart pointer and back to 2 here.
  result->Release();
  return result;
}

SmartPtr<CQVCONVDVDConversionJob> GetDVDConversionJob(CQVCONVJob* job) {
  void* p = nullptr;
  // A null job and a job of another type end in the same exception.
  if (!job || !job->QueryJobType(IID_CQVCONVDVDConversionJob, &p)) throw CZRNoInterfaceException("standard job");
  SmartPtr<CQVCONVDVDConversionJob> result = static_cast<CQVCONVDVDConversionJob*>(p);
  result->Release();
  return result;
}

// ---- accessors ----

#define QV_JOB_ACCESSOR(Type, Name, member, text) \
  SmartPtr<Type> CQVCONVStandardJob::Name() {     \
    if (member.IsNull()) throw CZRNoInterfaceException(text); \
    return member;                                \
  }

// The accessors throw instead of returning null, so callers need no test of their own. For a
// source without video the resize, crop and de-interlace ones do throw: ask HasVideoOptions first.
QV_JOB_ACCESSOR(CQVCONVSourceInfo, GetSourceInfo, m_sourceInfo, "standard job - source info")
QV_JOB_ACCESSOR(CQVCONVTargetInfo, GetTargetInfo, m_targetInfo, "standard job - target info")
QV_JOB_ACCESSOR(CQVCONVResizeInfo, GetResizeInfo, m_resizeInfo, "standard job - resize info")
QV_JOB_ACCESSOR(CQVCONVCropInfo, GetCropInfo, m_cropInfo, "standard job - crop info")
QV_JOB_ACCESSOR(CQVCONVDeInterlaceInfo, GetDeInterlaceInfo, m_deInterlaceInfo, "standard job - de-interlace info")
QV_JOB_ACCESSOR(CQVCONVStreamsInfo, GetStreamsInfo, m_streamsInfo, "standard job - streams info")
QV_JOB_ACCESSOR(CQVCONVTargetFormat, GetTargetFormat, m_targetFormat, "standard job - target format")
QV_JOB_ACCESSOR(CQVCONVSourceFileProxy, GetSourceProxy, m_sourceProxy, "standard job - source proxy")

#undef QV_JOB_ACCESSOR

BOOL CQVCONVStandardJob::HasVideoOptions() const {
  return !m_resizeInfo.IsNull() && !m_cropInfo.IsNull() && !m_deInterlaceInfo.IsNull();
}

CZRPropertyBag& CQVCONVStandardJob::GetPropertyFormats() { return *m_propertiesFormats; }

void CQVCONVStandardJob::SendPropertyChanged() {
  CZRMessage message(JobPropertiesChanged);
  Notify(nullptr, &message);
}

void CQVCONVStandardJob::SetTargetFolder(LPCSTR folder) {
  // A null or empty folder means that the target goes by the source's folder again.
  if (folder && *folder)
    GetTargetInfo()->SetFolder(folder);
  else
    GetTargetInfo()->ResetFolderFromSource();
}

CString CQVCONVStandardJob::GetTargetFolder() { return GetTargetInfo()->GetFolder(); }

// ---- errors ----

void CQVCONVStandardJob::SetError(LPCSTR text, HRESULT code) {
  m_strErrorText = text ? text : "";
  // Ends the text as a sentence: "Disk full" becomes "Disk full.". An empty text stays empty,
  // since OnConversionUserAbort reads emptiness as no error.
  if (!m_strErrorText.IsEmpty() && m_strErrorText[m_strErrorText.GetLength() - 1] != '.') m_strErrorText += ".";
  m_hrError = code;
}

void CQVCONVStandardJob::ClearError() {
  m_strErrorText.Empty();
  // The code rests at E_FAIL, not at S_OK, so it is the empty text that tells there is no error.
  m_hrError = E_FAIL;
  GetPropertyFormats().AddInt("notes", 1);
  AddString("notes", m_strErrorText);
  AddString("error_desc", m_strErrorText);
  AddInt("error_code", m_hrError);
}

BOOL CQVCONVStandardJob::IsUltraHighQualityResize() { return g_resizeQuality == 2; }
void CQVCONVStandardJob::SetUltraHighQualityResize(BOOL on) { g_resizeQuality = on ? 2 : 1; }
int CQVCONVStandardJob::GetResizeQuality() { return g_resizeQuality; }
void CQVCONVStandardJob::SetWriteFileNotice(void (*notice)(LPCSTR path)) { g_writeFileNotice = notice; }

// ---- preview ----

BOOL CQVCONVStandardJob::CanPreview() {
  if (!IsActive() || !m_sourceInfo || !m_sourceInfo->HasVideo()) return FALSE;
  // Bit 2 is video: a selection of 1, audio alone, gives 0 here and no preview.
  if (!m_streamsInfo || !(m_streamsInfo->m_nSelected & 2)) return FALSE;
  if (!m_targetFormat) return FALSE;
  // A format that needs a video compressor has no preview until one is chosen.
  if (m_targetFormat->IsVideoCompressorEmpty() && m_targetFormat->UsesVideoCompressor()) return FALSE;
  return TRUE;
}

void CQVCONVStandardJob::SetPreviewEnabled(BOOL enabled) {
  // The base class must have the new value first, because ApplyPreview reads it back through
  // IsPreviewEnabled.
  CQVCONVJob::SetPreviewEnabled(enabled);
  ApplyPreview();
}

void CQVCONVStandardJob::SetPreviewWindow(HWND window) {
  CQVCONVJob::SetPreviewWindow(window);
  ApplyPreview();
}

void CQVCONVStandardJob::ApplyPreview() {
  // Without a booked converter there is nothing to show or hide, and GetConverter would throw.
  if (!HasConverter()) return;
  SmartPtr<CQVCONVConverter> converter = GetConverter();
  if (IsPreviewEnabled())
    converter->AttachPreview(GetPreviewWindow(), true);
  else
    converter->HidePreview();
}

BOOL CQVCONVStandardJob::IsSourceOnRemovableDrive() {
  if (!FileExists(m_strSourcePath)) return FALSE;
  const CString folder = ExtractFolderPath(m_strSourcePath);
  const UINT type = GetDriveTypeA(folder);
  // Network drives count as well as removable ones; a source that does not exist has already been
  // answered with FALSE.
  return type == DRIVE_REMOTE || type == DRIVE_REMOVABLE;
}

// ---- commands ----

BOOL CQVCONVStandardJob::CheckReady() {
  // A lock held elsewhere leaves the job's state as it is, so it can be asked again later. An
  // aborted overwrite question, by contrast, completes the job as skipped below.
  if (IsLockedOut()) return FALSE;
  BOOL aborted = FALSE;
  if (!m_targetFormat || !m_targetFormat->IsPSP()) {
    try {
      aborted = GetJobOverwriteSettings()->IsAborted() != 0;
    } catch (...) {
      // Settings that cannot be read do not hold the job back.
      aborted = FALSE;
    }
  }
  if (!aborted) return TRUE;
  SetCompleted(ResultStopped, DetailSkipped);
  return FALSE;
}

void CQVCONVStandardJob::Pause() {
  if (!HasConverter()) return;
  PauseConverter();
  // The job follows what the converter reports rather than the request: it shows as paused only if
  // the converter has reached state 3. Resume does the same with state 2.
  if (GetConverter()->GetState() == 3) SetWorking(WorkingPaused);
}

void CQVCONVStandardJob::PauseConverter() { GetConverter()->PauseConvert(); }

void CQVCONVStandardJob::Resume() {
  if (!HasConverter()) return;
  GetConverter()->RunConvert();
  if (GetConverter()->GetState() == 2) SetWorking(WorkingRunning);
}

void CQVCONVStandardJob::Stop() {
  // Has to precede the stop: OnConversionUserAbort takes an empty error text for a stop by the
  // user and any other for a failure.
  ClearError();
  if (HasConverter())
    ReleaseConverter();
  else if (IsActive())
    SetCompleted(ResultStopped, DetailNone);
}

// ---- converter and locks ----

BOOL CQVCONVStandardJob::AcquireConverter() {
  // A reference still held from an earlier call is used again, so a repeated call does not book a
  // second converter.
  if (m_converterRef.IsNull()) m_converterRef = CQVCONVConvertersCache::GetInstance()->GetConverterRef();
  SmartPtr<CQVCONVConverter> converter = m_converterRef->GetConverter();
  IObserver* job = static_cast<IObserver*>(this);
  IObserver* target = static_cast<IObserver*>(m_targetInfo.Get());
  // Detaching before attaching keeps a repeated call from registering the same observer twice.
  converter->Detach(job);
  if (target) converter->Detach(target);
  converter->Attach(job);
  if (target) converter->Attach(target);
  converter->StopConvert();
  // The converter comes from a cache and may carry the settings of an earlier run; they go before
  // this job applies its own.
  converter->Reset(false, false);
  // If anything above or in here throws, m_converterRef stays set, and ReleaseConverter is still
  // needed to give the converter and the locks back.
  return BookLocks();
}

SmartPtr<CQVCONVConverter> CQVCONVStandardJob::GetConverter() {
  // Callers that may run without a booked converter test HasConverter first.
  if (m_converterRef.IsNull()) throw CZRException(GetMessageText(154));
  return m_converterRef->GetConverter();
}

void CQVCONVStandardJob::ReleaseConverter() {
  if (m_converterRef.IsNull()) return;
  SmartPtr<CQVCONVCacheableConverterRef> ref = m_converterRef;
  // The member is emptied before the converter is stopped. A notice sent during the stop can
  // complete the job, and OnStatusChanged then calls this method again; that nested call finds no
  // reference and returns at once. The local copy keeps the converter booked until the end.
  m_converterRef.Reset();
  SmartPtr<CQVCONVConverter> converter = ref->GetConverter();
  // Whatever fails here, the locks and the entry go back.
  try {
    // Stopped while the job and the target info are still attached, so a notice sent by the stop
    // still reaches them.
    converter->StopConvert();
    converter->Detach(static_cast<IObserver*>(this));
    if (m_targetInfo) converter->Detach(static_cast<IObserver*>(m_targetInfo.Get()));
    converter->Reset(false, false);
    converter->HidePreview();
  } catch (...) {
    ReleaseLocks();
    throw;
  }
  ReleaseLocks();
}

BOOL CQVCONVStandardJob::UsesMP3Lock() {
  // Writing MP3 files and using an MP3 compressor inside another format share one lock.
  return m_targetFormat && (m_targetFormat->IsMP3() || m_targetFormat->IsAudioCompressorMP3());
}

// Takes the locks without testing them; IsLockedOut does the testing, so the two must name the
// same locks for the same job. A job of type 0 that writes MP3, for instance, takes both locks.
BOOL CQVCONVStandardJob::BookLocks() {
  SmartPtr<CZRJobLocks> locks = GetJobLocks();
  if (UsesMP3Lock()) locks->Take(g_szMP3FormatCodecLock);
  if (m_nJobType == 0) locks->Take(g_szAudioCDTracksLock);
  if (m_nJobType == 1) locks->Take(g_szMP3FormatCodecLock);
  return TRUE;
}

BOOL CQVCONVStandardJob::IsLockedOut() {
  SmartPtr<CZRJobLocks> locks = GetJobLocks();
  // Asked before the job type, so a job of any type that writes MP3 waits for this lock.
  if (UsesMP3Lock() && locks->Test(g_szMP3FormatCodecLock)) return TRUE;
  if (m_nJobType == 3) return FALSE;
  if (m_nJobType == 0) return locks->Test(g_szAudioCDTracksLock) != 0;
  if (m_nJobType == 1) return locks->Test(g_szMP3FormatCodecLock) != 0;
  return FALSE;
}

void CQVCONVStandardJob::ReleaseLocks() { GetJobLocks()->ReleaseAll(); }

// ---- converter-facing steps ----

void CQVCONVStandardJob::ApplyAllowedStreams(CQVCONVConverter* converter) {
  // A stream takes part if each side agrees. With 7 rendered, 31 allowed and 3 selected the result
  // is 3; a format that carries just stream 1 then brings it down to 1.
  LONG allowed = converter->GetRenderedStreams() & m_nAllowedStreams & static_cast<LONG>(m_streamsInfo->m_nSelected);
  // -1 has all bits set, so a format whose streams cannot be read restricts nothing.
  LONG formatStreams = -1;
  try {
    CComPtr<IzrmmTargetFormat> format;
    // Attach takes over the reference the getter returned, without adding another.
    format.Attach(converter->GetTargetFormatObject(m_targetFormat->GetFormatId()));
    LONG streams = 0;
    if (format && SUCCEEDED(format->get_Streams(&streams))) formatStreams = streams;
  } catch (...) {
    formatStreams = -1;
  }
  allowed &= formatStreams;
  converter->SetAllowedStreams(allowed);
}

void CQVCONVStandardJob::ApplyCrop(CQVCONVConverter* converter) {
  // Does nothing for a job without video options, and so do the two methods below.
  if (HasVideoOptions()) m_cropInfo->ApplyToConverter(converter);
}

void CQVCONVStandardJob::ApplyDeInterlace(CQVCONVConverter* converter) {
  if (HasVideoOptions()) m_deInterlaceInfo->ApplyToConverter(converter);
}

void CQVCONVStandardJob::ApplyResize(CQVCONVConverter* converter) {
  if (HasVideoOptions()) m_resizeInfo->ApplyToConverter(converter);
}

void CQVCONVStandardJob::ApplyTargetFormat(CQVCONVConverter* converter) {
  // The format is chosen before its options are applied to the converter.
  converter->SetTargetFormat(m_targetFormat->GetFormatId());
  CSize frame(0, 0);
  if (m_targetFormat->HasMetaOptions() && m_sourceInfo->HasVideo()) {
    // The size as shown, not as stored, so that the frame keeps the picture's proportions: a 720 x
    // 576 source shown 1024 wide is fitted as 1024 x 576.
    const CSize source = m_sourceInfo->GetVideoDisplaySize();
    frame = m_targetFormat->GetMetaOptions()->GetFrameSize(source.cx, source.cy);
  }
  // Stays 0 unless the format is one of the two below, which bring a frame rate of the job's own.
  double rate = 0.0;
  if (m_targetFormat->IsZune()) rate = m_dZuneFrameRate;
  if (m_targetFormat->IsWindowsPhone7WM()) rate = m_dWP7FrameRate;
  m_targetFormat->ApplyToConverter(converter, frame.cx, frame.cy, rate);
}

void CQVCONVStandardJob::CheckZenAviDuration(CQVCONVConverter* converter) {
  // An unreadable duration counts as 15 seconds, which passes the test below: 14.9 is refused,
  // 15.0 is not.
  double duration = 15.0;
  try {
    duration = converter->GetDuration();
  } catch (...) {
    duration = 15.0;
  }
  if (duration < 15.0)
    throw CZRException(
        "The file duration is less than 15 seconds. This is incompatible with the ZEN (AVI) format. Please select "
        "ZEN (WMV) to convert this file.");
}

void CQVCONVStandardJob::CheckRendered(CQVCONVConverter* converter) {
  // Failures count for audio (1) and video (2) alone, and only if the stream takes part.
  // Unrendered 6 with 3 allowed gives 2, the video message; unrendered 2 with 1 allowed gives 0
  // and passes. The allowed mask is the one ApplyAllowedStreams set.
  const LONG n = converter->GetUnrenderedStreams() & converter->GetAllowedStreams() & 3;
  if (n == 1) throw CZRException("the audio stream could not be rendered");
  if (n == 2) throw CZRException("the video stream could not be rendered");
  if (n == 3) throw CZRException("the audio and video streams could not be rendered");
}

void CQVCONVStandardJob::EnsureTargetFolder(LPCSTR path) {
  const CString folder = ExtractFolderPath(path);
  // An empty folder part leaves nothing to make.
  if (folder.IsEmpty() || GetFileUtility()->DirectoryExists(folder)) return;
  if (!GetFileUtility()->MakePath(folder)) throw CZRException(GetJobMessageText(0));
}

// Names the file the converter writes beside the target: "C:\Out\Clip.avi" gives
// "C:\Out\~Clip.partial.avi" for attempt 0 and "C:\Out\~Clip.partial2.avi" for attempt 2. Staying
// in the target's folder lets CommitWrittenTarget rename it, since MoveFileExA is not allowed
// there to copy to another volume.
CString CQVCONVStandardJob::GetWritePath(LPCSTR path, int attempt) {
  const CString target(path);
  const CString folder = ExtractFolderPath(target);
  const CString name = ExtractFileName(target);
  const int dot = name.ReverseFind('.');
  // The extension stays last: the library may read the container from it.
  const CString title = dot < 0 ? name : name.Left(dot);
  const CString extension = dot < 0 ? CString() : name.Mid(dot);
  CString number;
  if (attempt > 0) number.Format("%d", attempt);
  return folder + "~" + title + ".partial" + number + extension;
}

// Reserves the name to write to by making an empty file. The three members are cleared first, so
// any way out without a file leaves m_strCreatedPath empty, which CommitWrittenTarget takes as
// nothing to move. The folder must exist by now; EnsureTargetFolder makes it.
void CQVCONVStandardJob::TouchTargetFile(LPCSTR path) {
  m_strCreatedPath.Empty();
  m_strFinalPath.Empty();
  m_bReplacesExisting = 0;
  const CString folder = ExtractFolderPath(path);
  if (folder.IsEmpty() || !GetFileUtility()->DirectoryExists(folder)) return;
  // Only a new file is made: whatever exists (the target, a file of the user's) stays as it is.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const CString created = GetWritePath(path, attempt);
    // CREATE_NEW tests and creates in one step, so a file that turns up in between is not
    // overwritten.
    HANDLE file = CreateFileA(created, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      // Read at once, before another call can replace it.
      const DWORD error = GetLastError();
      // A folder that takes no new file takes no target either: the user is told which and why.
      if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) {
        CString shown = folder;
        // For display "C:\Out\" loses its last separator; a lone "\" is kept, as nothing would
        // remain of it.
        if (shown.GetLength() > 1) SetTrailingSeparator(shown, false);
        // Where the system marks the folder (or its medium) read-only, the reason says so.
        const DWORD attributes = GetFileAttributesA(folder);
        const bool readOnly = error == ERROR_WRITE_PROTECT ||
                              (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0);
        CString text;
        // The casts are needed because Format takes variable arguments; the temporary error text
        // lives until the call returns.
        text.Format("The output folder \"%s\" cannot be written to%s %s", static_cast<LPCSTR>(shown),
                    readOnly ? ": it is read-only." : ".",
                    static_cast<LPCSTR>(FormatErrorText(HRESULT_FROM_WIN32(error))));
        throw CZRException(text);
      }
      // Other errors, such as a name already taken, move on to the next number, up to 99.
      continue;
    }
    CloseHandle(file);
    if (g_writeFileNotice != nullptr) g_writeFileNotice(created);
    m_strCreatedPath = created;
    m_strFinalPath = path;
    // Decided before the run: a file that appears at the target while the job is converting was
    // not agreed to be replaced, so the final move then fails instead of overwriting it.
    m_bReplacesExisting = FileExists(path) ? 1 : 0;
    return;
  }
}

void CQVCONVStandardJob::CommitWrittenTarget() {
  // Nothing was reserved, or it has been moved already; the path is cleared at the end, so a
  // second call does nothing.
  if (m_strCreatedPath.IsEmpty()) return;
  if (!MoveFileExA(m_strCreatedPath, m_strFinalPath, m_bReplacesExisting ? MOVEFILE_REPLACE_EXISTING : 0))
    throw CZRException(FormatErrorText(HRESULT_FROM_WIN32(GetLastError())));
  // The PSP thumbnail was named after the file the converter wrote.
  const CString thumbnail = ReplaceFileExtension(m_strCreatedPath, "THM");
  // The result is not checked: a thumbnail that cannot be moved does not fail the conversion.
  if (FileExists(thumbnail)) MoveFileExA(thumbnail, ReplaceFileExtension(m_strFinalPath, "THM"), MOVEFILE_REPLACE_EXISTING);
  m_strCreatedPath.Empty();
}

// The pattern is a printf format with one integer conversion, so any other percent sign in it must
// be doubled. "Clip (%d).avi" gives "Clip (1).avi", or "Clip (2).avi" if the first exists. The
// name is returned without being reserved.
CString CQVCONVStandardJob::MakeNumberedName(LPCSTR pattern) {
  for (int i = 1; i <= 99999; ++i) {
    char name[1024];
    std::snprintf(name, sizeof(name), pattern, i);
    // MAX_PATH counts the closing null, so 259 characters is the longest name. One cut off by the
    // buffer has 1023 and is refused here too.
    if (std::strlen(name) >= 260) throw CZRException(GetJobMessageText(8));
    if (!FileExists(name)) return name;
  }
  throw CZRException(GetJobMessageText(7));
}

BOOL CQVCONVStandardJob::GetTargetFileSize(ULONGLONG& size) {
  // Whatever fails in here is answered with FALSE, so FormatErrorText can ask while it is already
  // reporting an error.
  try {
    SmartPtr<CZRVerprobe> version = GetOSVersion();
    if (version && version->IsWin98()) return FALSE;
    if (m_targetFormat && m_targetFormat->IsStillImages()) return FALSE;
    // While this run writes, the file growing is the one beside the target.
    CString path = m_nState == StateWorking && !m_strCreatedPath.IsEmpty() ? m_strCreatedPath
                                                                          : GetTargetInfo()->GetTargetPath();
    if (path.IsEmpty()) return FALSE;
    return ::GetFileSize64(path, size) ? TRUE : FALSE;
  } catch (...) {
    return FALSE;
  }
}

CString CQVCONVStandardJob::FormatErrorText(HRESULT hr) {
  CString text = GetHResultText(hr);
  // 0x70 is 112, ERROR_DISK_FULL. It can also come from a file reaching the file system's size
  // limit, hence the look at the target's size.
  if (hr == static_cast<HRESULT>(0x80070070)) {
    ULONGLONG size = 0;
    // Within 10 MB of 4 GB counts as reaching it, since the write that failed is not in the size.
    // 4,290,000,000 bytes plus 10,485,760 exceeds 4,294,967,296 and goes on to the volume test;
    // 4,280,000,000 does not.
    if (GetTargetFileSize(size) && size + 10485760ULL >= 0x100000000ULL) {
      const CString root = GetFileUtility()->GetRoot(GetTargetFolder());
      if (!IsNtfsVolume(root))
        text += " This might be because the file system doesn't support files sizes larger than 4GB.";
    }
  }
  return text;
}

int CQVCONVStandardJob::SecondsToTimeout() {
  // -1 means that no time is running, as in a paused job; 0 means that it has run out.
  if (!IsWatchdogEnabled() || m_nState != StateWorking || m_nWorkingState != WorkingRunning || !HasConverter())
    return -1;
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 gives
  // 0x200, or 512 ms.
  const DWORD silent = GetTickCount() - GetConverter()->GetLastActivity();
  // The limit is 900 seconds, 15 minutes: after 300,500 ms of silence 300 whole seconds are taken
  // off and 600 are left.
  const LONGLONG left = 900LL - static_cast<LONGLONG>(silent / 1000);
  return left < 0 ? 0 : static_cast<int>(left);
}

void CQVCONVStandardJob::CheckNoResponse() {
  if (!IsWatchdogEnabled() || m_nState != StateWorking || m_nWorkingState != WorkingRunning || !HasConverter())
    return;
  // Tests for 0 exactly, because -1 stands for a job that is not being timed.
  if (SecondsToTimeout() == 0) Fail(GetJobMessageText(5));
}

CString CQVCONVStandardJob::GetConverterTargetFile() {
  if (!HasConverter()) return CString();
  return GetConverter()->GetTargetFile();
}

// ---- file information ----

void CQVCONVStandardJob::ShowSourceFileInfo(HWND parent) {
  const CString path = GetSourceFilePath();
  if (!FileExists(path)) throw CZRItemNotFoundException(GetJobMessageText(6));
  if (g_showFileInfo) g_showFileInfo(path, parent);
}

void CQVCONVStandardJob::ShowTargetFileInfo(HWND parent) {
  if (IsActive())
    throw CZRException("Target file is booked by the conversion process, please wait until the conversion is completed.");
  const CString path = GetTargetInfo()->GetTargetPath();
  if (!FileExists(path)) throw CZRItemNotFoundException(GetJobMessageText(6));
  if (g_showFileInfo) g_showFileInfo(path, parent);
}

// ---- notices ----

void CQVCONVStandardJob::OnConversionProgress(ISubject*, IMessage* message) {
  // The handlers for the converter's notices keep their exceptions to themselves, so that none
  // travels back into the code that sent the notice.
  try {
    auto* progress = static_cast<CZRProgressMessage*>(message);
    // Values outside the range are cut: 104 becomes 100.
    SetProgress(std::clamp<int>(progress->Progress, 0, 100));
  } catch (...) {
  }
}

void CQVCONVStandardJob::OnConversionComplete(ISubject*, IMessage*) {
  // The steps depend on their order. The thumbnail and the damage code need the converter, the
  // final move needs the written file, and SetCompleted comes last because OnStatusChanged gives
  // the converter back once the job is no longer working.
  try {
    if (m_targetFormat && m_targetFormat->IsPSP() && HasConverter()) {
      try {
        GetConverter()->CreatePSPThumbnail();
      } catch (...) {
        // A failed thumbnail leaves a note on the job, which can still succeed.
        SetError(GetJobMessageText(3), E_FAIL);
      }
    }
    try {
      CommitWrittenTarget();
    } catch (const CZRException& e) {
      SetError(e.GetMessage(), E_FAIL);
      // Without the final move there is no target, so the job fails although the converter
      // finished.
      SetCompleted(ResultFailed, DetailNone);
      return;
    }
    // Converted on through damage of the source: the target is kept and the notes say so.
    try {
      const HRESULT damage = HasConverter() ? static_cast<HRESULT>(GetConverter()->GetConvertError()) : S_OK;
      if (FAILED(damage)) SetError(ComposeErrorText(GetJobMessageText(9), FormatErrorText(damage)), damage);
    } catch (...) {
    }
    SetCompleted(ResultSucceeded, DetailNone);
  } catch (...) {
  }
}

void CQVCONVStandardJob::OnConversionUserAbort(ISubject*, IMessage*) {
  try {
    // An error text set before the abort shows that the run was broken off by a failure, not by
    // the user.
    if (!m_strErrorText.IsEmpty())
      SetCompleted(ResultFailed, DetailNone);
    else
      SetCompleted(ResultStopped, DetailNone);
  } catch (...) {
  }
}

void CQVCONVStandardJob::OnJobEvent(ISubject*, IMessage* message) {
  // While a record is loaded, the parts announce their values as changes; these must not reset the
  // state being read.
  if (m_bLoading || !message) return;
  const int id = message->GetId();
  const int resets[] = {CQVCONVTargetInfo::TargetInfoChanged,
                        CQVCONVTargetFormat::FormatChanged,
                        CQVCONVTargetFormat::AudioCompressorChanged,
                        CQVCONVTargetFormat::VideoCompressorChanged,
                        CQVCONVTargetFormat::InterleaveModeChanged,
                        CQVCONVTargetFormatMetaOptions::MetaOptionsChanged,
                        CQVCONVTargetFormatTags::TagsChanged,
                        CQVCONVResizeInfo::ResizeInfoEnabledChanged,
                        CQVCONVResizeInfo::ResizeInfoModeChanged,
                        CQVCONVResizeInfo::ResizeInfoMethodChanged,
                        CQVCONVCropInfo::CropInfoEnabledChanged,
                        CQVCONVDeInterlaceInfo::DeInterlaceInfoEnabledChanged};
  // A change to one of these makes an earlier result out of date, so the job starts over; other
  // notices pass without effect.
  if (std::find(std::begin(resets), std::end(resets), id) != std::end(resets)) Reset();
}

// ---- status hook ----

void CQVCONVStandardJob::OnStatusChanged() {
  // First of all, so the converter is stopped before a partial target is deleted below.
  if (m_nState != StateWorking) ReleaseConverter();
  UpdateStatusProperties();
  if (m_nState == StateCompleted) {
    UpdateCompletedProperties();
    AppendConversionLogRecord();
    if (m_nResult != ResultSucceeded) DeletePartialTarget();
  } else if (m_nState == StateIdle) {
    ClearRunProperties();
  }
  // The base class comes last, when the properties already match the new state.
  CQVCONVJob::OnStatusChanged();
}

// ---- record ----

void CQVCONVStandardJob::Serialize(CArchive& ar) {
  // Keeps OnJobEvent quiet while the parts are read.
  m_bLoading = 1;
  try {
    if (ar.IsStoring()) {
      ar << m_strErrorText << static_cast<INT32>(m_hrError);
    } else {
      INT32 code = 0;
      ar >> m_strErrorText >> code;
      m_hrError = code;
    }
    // The order is the stored format. The three video parts are present only if the job has video
    // options, so a record must be loaded into a job whose source has video just as it had when
    // stored. The source's own record is not written here, as the constructor needs it beforehand.
    m_targetFormat->Serialize(ar);
    if (HasVideoOptions()) {
      m_resizeInfo->Serialize(ar);
      m_cropInfo->Serialize(ar);
      m_deInterlaceInfo->Serialize(ar);
    }
    m_targetInfo->Serialize(ar);
    CQVCONVJob::Serialize(ar);
  } catch (...) {
    // Left set, it would make the job ignore later changes to its options.
    m_bLoading = 0;
    throw;
  }
  m_bLoading = 0;
  if (!ar.IsStoring()) {
    // The properties are not stored but filled again from the loaded members.
    InitProperties();
    // The status texts of the loaded state, which the filling has just emptied.
    UpdateStatusProperties();
    if (m_nState == StateCompleted) UpdateCompletedProperties();
  }
}
