// The file-to-file conversion task: one source converted into one target file with one target
// format and its options. It borrows a converter from the converters cache while it works, takes
// the named locks, follows the converter's notices, shows itself through named properties and
// appends its record to the conversion log when it completes.
#pragma once

#include <afx.h>

#include "core/serializable.h"
#include "core/utility.h"
#include "engine/notification_target_wnd.h"
#include "model/job.h"
#include "model/target_format.h"
#include "model/target_info.h"

class CQVCONVSourceInfo;
class CQVCONVSourceFileProxy;
class CQVCONVStreamsInfo;
class CQVCONVResizeInfo;
class CQVCONVCropInfo;
class CQVCONVDeInterlaceInfo;
class CQVCONVConverter;
class CQVCONVCacheableConverterRef;

// The file-information sheet of a path (the views install it; without one nothing is shown).
void SetFileInformationSheetFunction(void (*show)(LPCSTR path, HWND parent));

class CQVCONVStandardJob : public CZRGenericNotificationsImpl<CQVCONVJob>,
                           public IQVCONVTargetInfoHost,
                           public IZRStaticallySerializable {
 public:
  // jobType: 0 audio CD tracks lock, 1 MP3 lock, 3 no lock of its own (every job the system
  // makes). CZRInvalidArgumentException for no source info.
  CQVCONVStandardJob(CQVCONVSourceInfo* sourceInfo, int jobType);
  ~CQVCONVStandardJob() override;

  // ---- typing ----
  bool QueryJobType(REFGUID typeId, void** job) override;
  GUID GetJobTypeId() override { return IID_CQVCONVStandardJob; }

  // ---- option objects (new references; CZRNoInterfaceException when missing) ----
  SmartPtr<CQVCONVSourceInfo> GetSourceInfo() override;
  SmartPtr<CQVCONVTargetInfo> GetTargetInfo();
  SmartPtr<CQVCONVResizeInfo> GetResizeInfo();
  SmartPtr<CQVCONVCropInfo> GetCropInfo();
  SmartPtr<CQVCONVDeInterlaceInfo> GetDeInterlaceInfo();
  SmartPtr<CQVCONVStreamsInfo> GetStreamsInfo();
  SmartPtr<CQVCONVTargetFormat> GetTargetFormat() override;
  SmartPtr<CQVCONVSourceFileProxy> GetSourceProxy();
  BOOL HasVideoOptions() const;

  // ---- IZRJobExec ----
  BOOL CheckReady() override;
  void Start() override;
  void Pause() override;
  void Stop() override;
  void Fail(LPCSTR text) override;
  CString GetErrorText() override { return m_strErrorText; }
  BOOL HasConverter() override { return !m_converterRef.IsNull(); }
  BOOL SetProgress(int percent) override;

  // ---- the job table ----
  BOOL CanPreview() override;
  void SetPreviewEnabled(BOOL enabled) override;
  void SetPreviewWindow(HWND window) override;

  // ---- the standard job's table ----
  virtual void SetTargetFolder(LPCSTR folder);
  virtual CString GetTargetFolder();
  virtual HRESULT GetErrorCode() { return m_hrError; }
  virtual CString GetProgressText() { return m_strProgressText; }
  virtual CString GetDisplayName() { return GetSourceFilePath(); }
  virtual BOOL BookLocks();
  virtual void ReleaseLocks();
  virtual BOOL IsLockedOut();
  virtual int GetResizeQuality();
  // The conversion routine: returns once the library conversion has started.
  virtual void Convert();
  virtual void Resume();
  virtual void PauseConverter();
  virtual void OnConverterReady(CQVCONVConverter* converter);
  virtual BOOL IsSourceOnRemovableDrive();
  // The streams the job may convert (a stream mask; -1 all), combined with the converter's and the
  // target format's masks when the converter is configured.
  LONG GetAllowedStreams() const { return m_nAllowedStreams; }
  void SetAllowedStreams(LONG mask) { m_nAllowedStreams = mask; }

  // ---- IQVCONVTargetInfoHost (and the job's subject) ----
  CString GetSourceFilePath() override { return m_strSourcePath; }
  CZRPropertyBag& GetProperties() override { return *this; }
  CZRPropertyBag& GetPropertyFormats() override;
  void SendPropertyChanged() override;
  bool QueryGuid(REFGUID guid, void** ppv) override { return ZRQueryGuidNone(guid, ppv); }
  void Attach(IObserver* observer) override { CQVCONVJob::Attach(observer); }
  void Detach(IObserver* observer) override { CQVCONVJob::Detach(observer); }
  void Notify(IObserver* except, IMessage* message) override { CQVCONVJob::Notify(except, message); }
  LONG AddRef() override { return CQVCONVJob::AddRef(); }
  LONG Release() override { return CQVCONVJob::Release(); }

  // ---- errors and texts ----
  // The text gets a final "." when it lacks one (an empty text stays empty).
  void SetError(LPCSTR text, HRESULT code);
  // Empty text, E_FAIL; the error properties follow.
  void ClearError();
  void SetProgressText(LPCSTR text) { m_strProgressText = text; }
  void ClearProgressText() { m_strProgressText.Empty(); }

  // The process-wide resize quality: 2 ultra high, 1 standard (the default).
  static BOOL IsUltraHighQualityResize();
  static void SetUltraHighQualityResize(BOOL on);
  // Told the path of every file a conversion makes beside its target (the application notes
  // them, so that what a killed run left is removed later); null: none.
  static void SetWriteFileNotice(void (*notice)(LPCSTR path));

  void ApplyPreview();

  // ---- converter and locks ----
  // Takes a cache entry when none is held, attaches the job and its target info, resets the
  // converter; the result of BookLocks.
  BOOL AcquireConverter();
  // CZRException "Converter not booked" without one.
  SmartPtr<CQVCONVConverter> GetConverter();
  void ReleaseConverter();

  // ---- steps of the conversion routine ----
  CString MakeTargetPath();
  void SelectCompressors(CQVCONVConverter* converter);
  void ApplyAllowedStreams(CQVCONVConverter* converter);
  void ApplyCrop(CQVCONVConverter* converter);
  void ApplyDeInterlace(CQVCONVConverter* converter);
  void ApplyResize(CQVCONVConverter* converter);
  void ApplyTargetFormat(CQVCONVConverter* converter);
  void CheckZenAviDuration(CQVCONVConverter* converter);
  void CheckRendered(CQVCONVConverter* converter);
  void EnsureTargetFolder(LPCSTR path);
  // Makes this run's file empty beside the target (GetWritePath): the conversion writes there and
  // the file takes the target's name only once it is complete, so an existing target is never
  // truncated and a crash leaves no half-written file under the target's name. Failures are
  // ignored (the conversion then writes to the target itself).
  void TouchTargetFile(LPCSTR path);
  // "~<title>.partial<n>.<ext>" in the target's folder (n empty for attempt 0).
  CString GetWritePath(LPCSTR path, int attempt = 0);
  // The printf pattern filled with 1 .. 99999; the first name not taken.
  CString MakeNumberedName(LPCSTR pattern);
  BOOL GetTargetFileSize(ULONGLONG& size);
  CString FormatErrorText(HRESULT hr);
  int SecondsToTimeout();
  void CheckNoResponse();
  CString GetConverterTargetFile();

  // ---- device set-up ----
  void SetUpIPodFormat(CQVCONVConverter* converter);
  void SetUpIPadFormat(CQVCONVConverter* converter);
  void SetUpIPhoneFormat(CQVCONVConverter* converter);
  void SetUpPSPFormat(CQVCONVConverter* converter);
  void SetUpZENFormat(CQVCONVConverter* converter);
  void SetUpSmartPhoneFormat(CQVCONVConverter* converter);
  void SetUp3GPFormat(CQVCONVConverter* converter);
  void SetUpIPodFrameRate(CQVCONVConverter* converter);
  void SetUpIPadFrameRate(CQVCONVConverter* converter);
  void SetUpIPhoneFrameRate(CQVCONVConverter* converter);
  void SetUpPSPFrameRate(CQVCONVConverter* converter);
  void SetUpZENFrameRate(CQVCONVConverter* converter);
  void SetUpZuneFrameRate(CQVCONVConverter* converter);
  void SetUpWP7FrameRate(CQVCONVConverter* converter);
  void SetUpSmartPhoneFrameRate(CQVCONVConverter* converter);
  void SetUpSmartPhoneLargeFrameRate(CQVCONVConverter* converter);
  void SetUp3GPFrameRate(CQVCONVConverter* converter);
  void SetUpIPodDeInterlace(CQVCONVConverter* converter);
  void SetUpIPadDeInterlace(CQVCONVConverter* converter);
  void SetUpIPhoneDeInterlace(CQVCONVConverter* converter);
  void SetUpPSPDeInterlace(CQVCONVConverter* converter);
  void SetUpZENDeInterlace(CQVCONVConverter* converter);
  void SetUpZuneDeInterlace(CQVCONVConverter* converter);
  void SetUpWP7DeInterlace(CQVCONVConverter* converter);
  void SetUpDeInterlace(CQVCONVConverter* converter);
  void SetUpResize(CQVCONVConverter* converter);
  double GetZuneFrameRate() const { return m_dZuneFrameRate; }
  double GetWP7FrameRate() const { return m_dWP7FrameRate; }

  // ---- commands of the task list ----
  void ShowSourceFileInfo(HWND parent);
  void ShowTargetFileInfo(HWND parent);

  // ---- notices ----
  void OnJobEvent(ISubject* subject, IMessage* message) override;
  void RegisterTicks(BOOL on);
  void OnConversionProgress(ISubject* subject, IMessage* message);
  void OnConversionError(ISubject* subject, IMessage* message);
  void OnConversionStarted(ISubject* subject, IMessage* message);
  void OnConversionComplete(ISubject* subject, IMessage* message);
  void OnConversionUserAbort(ISubject* subject, IMessage* message);
  void OnFiveSecondTick(ISubject* subject, IMessage* message);
  void OnTenthSecondTick(ISubject* subject, IMessage* message);
  DECLARE_ZRNOTIFY_MAP()

  // ---- properties ----
  void InitProperties();
  void UpdateRunningProperties();
  void UpdateStatusProperties();
  void UpdateCompletedProperties();
  void AppendConversionLogRecord();
  void DeletePartialTarget();
  void ClearRunProperties();
  CString GetResultText();
  CString GetContentsText();
  int GetTypeIndex();
  int GetStatusIndex();
  // The item's change notice: a new "target" text renames the target file.
  void NotifyChanged(SmartPtr<IZRProperty> property) override;
  BOOL NotifyChanged() override { return CQVCONVJob::NotifyChanged(); }
  void OnPropertyChanged(IZRProperty* property);

  // The job record (after the source info in the tasks file).
  void Serialize(CArchive& ar) override;

  // ---- status hook ----
  void OnStatusChanged() override;

  __time64_t GetConversionStartTime() const { return m_tConversionStart; }
  const CZRSimpleTimeEst& GetTimeEstimator() const { return m_timeEst; }
  BOOL IsLoading() const { return m_bLoading; }
  int GetJobType() const { return m_nJobType; }
  // The file this run made and writes; empty when none (or once it became the target).
  CString GetCreatedTargetPath() const { return m_strCreatedPath; }

 protected:
  void ReleaseAll();
  void AttachListener();
  void DetachListener();
  void SetSourceProxy(CQVCONVSourceFileProxy* proxy);
  // MP3 format or the MP3 audio compressor.
  BOOL UsesMP3Lock();
  // Puts a finished temporary file in place of the target; CZRException when it cannot.
  void CommitWrittenTarget();
  void SetOption(CZRSubjectObserver* option);

  SmartPtr<CQVCONVJobPropertiesFormats> m_propertiesFormats;
  SmartPtr<CQVCONVSourceInfo> m_sourceInfo;
  SmartPtr<CQVCONVTargetInfo> m_targetInfo;
  SmartPtr<CQVCONVResizeInfo> m_resizeInfo;
  SmartPtr<CQVCONVCropInfo> m_cropInfo;
  SmartPtr<CQVCONVDeInterlaceInfo> m_deInterlaceInfo;
  SmartPtr<CQVCONVStreamsInfo> m_streamsInfo;
  SmartPtr<CQVCONVTargetFormat> m_targetFormat;
  SmartPtr<CQVCONVSourceFileProxy> m_sourceProxy;
  SmartPtr<CQVCONVCacheableConverterRef> m_converterRef;
  CString m_strSourcePath;
  HRESULT m_hrError = E_FAIL;
  CString m_strErrorText;
  CString m_strProgressText;
  CZRSimpleTimeEst m_timeEst;
  LONG m_nAllowedStreams = -1;
  double m_dZuneFrameRate = 0.0;
  double m_dWP7FrameRate = 0.0;
  INT32 m_bLoading = 0;
  int m_nJobType = 3;
  __time64_t m_tConversionStart = 0;
  // This run's file (empty once it has become the target) and the target it becomes; whether a
  // file stood at the target's name when the run began.
  CString m_strCreatedPath;
  CString m_strFinalPath;
  INT32 m_bReplacesExisting = 0;
};
