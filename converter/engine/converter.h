// The application's facade over one library conversion object (IzrmmConvert13): it creates and
// configures the object with a dummy target file, wraps each library call it needs (strings
// turned into BSTRs, every failure into a framework exception with a fixed text), keeps the
// numbered library log open while logging is on, resets itself to fixed defaults for the next
// borrower, and turns the library's convert notifications into messages for its observers.
// Converters are made by the converters cache only.
#pragma once

#include <afx.h>
#include <afxcoll.h>
#include <oaidl.h>

#include <vector>

#include "core/message.h"
#include "core/subject.h"
#include "engine/notification_target_wnd.h"
#include "engine/target_formats.h"

struct IzrmmConvert13;
struct IzrmmCompressors;
struct IzrmmProcessors;
struct IzrmmProcessor;
struct IzrmmPlay;
struct IzrmmTargetFormat;
struct IzrmmDVDControl;

// Messages the converter sends to its observers.
extern int ZRMSG_CONVERTER_STARTED;
extern int ZRMSG_CONVERTER_FINISHED;                  // sent before ..._COMPLETE
extern int ZRMSG_CONVERTER_COMPLETE;
extern int ZRMSG_CONVERTER_USER_ABORT;
extern int ZRMSG_CONVERTER_PROGRESS;                  // CZRProgressMessage
extern int ZRMSG_CONVERTER_ERROR;                     // CZRErrorMessage
extern int ZRMSG_CONVERTER_DVD_TITLE_CHANGED;         // CQVCONVConversionDVDTitleChangedMessage
extern int ZRMSG_CONVERTER_DVD_CHAPTER_CHANGED;       // CQVCONVConversionDVDChapterChangedMessage
extern int ZRMSG_CONVERTER_TARGET_FORMAT_CHANGED;
extern int ZRMSG_CONVERTER_AUDIO_COMPRESSOR_CHANGED;
extern int ZRMSG_CONVERTER_VIDEO_COMPRESSOR_CHANGED;

class CQVCONVConversionDVDTitleChangedMessage : public CZRMessage {
 public:
  explicit CQVCONVConversionDVDTitleChangedMessage(int id) : CZRMessage(id) {}
  INT32 Number = -1;
  INT32 Flag = 1;
};

class CQVCONVConversionDVDChapterChangedMessage : public CZRMessage {
 public:
  explicit CQVCONVConversionDVDChapterChangedMessage(int id) : CZRMessage(id) {}
  INT32 Number = -1;
};

// Process-wide logging settings, set once by the shell from the command line.
void SetLoggingOn(BOOL on = TRUE);
BOOL IsLoggingOn();
void SetLogFolder(LPCSTR folder);
CString GetLogFolder();
void SetLogFlags(INT32 flags);
INT32 GetLogFlags();
// "log.txt".
CString GetLogFileName();
// Puts the defaults back (off, "c:\QevaDebugLog", 47); tests use it.
void ResetLoggingSettings();

// The DV decoding resolution handed to the library (always 0, the default).
LONG GetDVDecoderResolutionSetting();

// Set by the conversion-information view while it exists: a converter then hides its preview
// instead of taking a null preview window.
void SetConversionInfoViewExists(BOOL exists);
BOOL ConversionInfoViewExists();

// The first numbered log name in the log folder ("log_0000.txt" ...) that does not exist yet and
// can be made; CZRException with catalogue text 121 or 122 as they apply.
CString MakeNumberedLogFileName(int count);

// A second list of observers, told before the ordinary ones.
template <class Base>
class CZRHighPriorityObservers : public Base {
 public:
  CZRHighPriorityObservers() = default;
  ~CZRHighPriorityObservers() override {
    while (!m_highPriority.empty()) {
      IObserver* last = m_highPriority.back();
      m_highPriority.pop_back();
      last->Release();
    }
  }

  virtual void AttachHighPriority(IObserver* observer) {
    if (!observer) return;
    observer->AddRef();
    m_highPriority.push_back(observer);
  }
  void Notify(IObserver* except, IMessage* message) override {
    for (IObserver* o : m_highPriority)
      if (o != except) o->OnNotify(this, message);
    Base::Notify(except, message);
  }

 protected:
  std::vector<IObserver*> m_highPriority;  // counted
};

class CQVCONVConverter
    : public CZRHighPriorityObservers<CZRNotificationsSubscribeImpl<CRefCountImpl<CZRSubjectObserver>>> {
 public:
  // Creates the conversion object (CZRException with catalogue text 118 when it cannot), opens
  // the log, registers with the notification window and builds the target-format table.
  CQVCONVConverter();
  ~CQVCONVConverter() override;

  // Over a copy of the observer list, so that observers may detach while told.
  void Notify(IObserver* except, IMessage* message) override;

  // ---- the conversion object ----
  // A new counted reference.
  IzrmmConvert13* GetConvertObject();
  void SetIndexMode(bool on);
  LONG GetTargetType();
  LONG GetRenderedStreams();
  // The library's ConvertError: after Complete, the damage of the source that it went on after.
  LONG GetConvertError();
  LONG GetUnrenderedStreams();
  // -1 when the call leaves it unset.
  LONG GetState();
  bool IsConverting();
  bool IsRunning();
  bool IsPaused();
  void RunConvert();
  void StopConvert();
  void PauseConvert();
  void StartConvert();
  void ResetSource();
  virtual void ResetTarget();
  void SetSourceFile(LPCSTR path);
  void SetTargetFile(LPCSTR path);
  // Empty when the target is not a file.
  CString GetTargetFile();
  virtual void ResetToDummyTarget();
  virtual double GetDuration();
  LONG GetTargetFormat();
  // Device ids are mapped first; sends ZRMSG_CONVERTER_TARGET_FORMAT_CHANGED when it changed.
  void SetTargetFormat(INT32 id);
  // A new reference to the library's format object of an application id.
  IzrmmTargetFormat* GetTargetFormatObject(INT32 id);
  void SetInterleaveMode(LONG mode);
  LONG GetAllowedStreams();
  void SetAllowedStreams(LONG mask);
  void SetNotifyWindow(HWND window, UINT message);

  // ---- compressors and processors (results are new references) ----
  IzrmmCompressors* GetVideoCompressors();
  IzrmmCompressors* GetAudioCompressors();
  CString GetVideoCompressor();
  CString GetAudioCompressor();
  void SelectVideoCompressor(LPCSTR moniker);
  void SelectAudioCompressor(LPCSTR moniker);
  IzrmmProcessors* GetSelectedVideoProcessors();
  int GetVideoProcessorCount();
  IzrmmProcessor* GetSelectedVideoProcessorAt(int index);
  int InsertVideoProcessor(LPCSTR moniker, bool atEnd);
  void RemoveVideoProcessor(LPCSTR moniker);
  void RemoveAllVideoProcessors();
  void ClearSelectedVideoProcessors() { RemoveAllVideoProcessors(); }
  void RemoveAllAudioProcessors();
  void ShowVideoProcessorPropertyPage(int index, HWND parent);

  // ---- sub-objects (new references) ----
  IUnknown* GetSubObject(LONG type);
  IUnknown* GetSourceFilter();
  IUnknown* GetTargetFilter();
  IUnknown* GetVideoCompressorFilter();
  IUnknown* GetAudioCompressorFilter();
  IUnknown* GetSelectedVideoProcessor(int index);
  bool IsDVDControlAvailable();
  IzrmmDVDControl* GetDVDControl();
  bool IsUsingDVDecoder();
  void SetDVDecoderResolution(LONG resolution);
  // Consumes the caller's reference of the profile (IzrmmWMProfile or null).
  void SetWMProfile(IDispatch* profile);
  LONG EstimateOutputBitRate();

  // ---- preview and stills ----
  void ShowPreview();
  void HidePreview();
  void SetPreviewSupport(bool on);
  void SetStillCaptureSupport(bool on);
  void SetPreviewWindow(HWND window);
  void AttachPreview(HWND window, bool show);
  void CreatePSPThumbnail();

  // ---- log, reset, notifications ----
  void OpenLogFile();
  void CloseLogFile();
  BOOL IsLogOpen() const { return m_bLogOpen; }
  // Back to the defaults a borrower expects; an exception leaves at once.
  void Reset(bool noVideoCompressor, bool noAudioCompressor);
  void NotifyObservers(int messageId);
  void RegisterNotifications();

  const CString& GetDummyTargetFile() const { return m_strDummyTarget; }
  CZRConverterTargetFormats* GetTargetFormats() const { return m_targetFormats; }
  // Tick count of the last sign of life of the conversion.
  DWORD GetLastActivity() const { return m_dwLastActivity; }

  // The notification handlers (each swallows every exception).
  void OnStarted(ISubject* subject, IMessage* message);
  void OnComplete(ISubject* subject, IMessage* message);
  void OnUserAbort(ISubject* subject, IMessage* message);
  void OnProgress(ISubject* subject, IMessage* message);
  void OnMediaEvent(ISubject* subject, IMessage* message);
  void OnError(ISubject* subject, IMessage* message);

  DECLARE_ZRNOTIFY_MAP()

  static const char kDefaultVideoCompressor[];
  static const char kDefaultAudioCompressor[];

 protected:
  void CreateConvertObject();
  void DeleteDummyTarget();

  CString m_strDummyTarget;
  BOOL m_bLogOpen = FALSE;
  IzrmmConvert13* m_pConvert = nullptr;
  CZRConverterTargetFormats* m_targetFormats = nullptr;  // owned, counted once
  DWORD m_dwLastActivity = 0;
};

// ---- the library collection functions ----
// The index at which the processor now stands in the selected list (-1 appends).
int InsertProcessorByName(IzrmmProcessors* selected, IzrmmProcessors* available, LPCSTR name, int index);
int InsertSelectedProcessor(IzrmmConvert13* convert, LPCSTR name, int index);
int InsertSelectedPlayProcessor(IzrmmPlay* play, LPCSTR name, int index);
void RemoveProcessorByName(IzrmmProcessors* processors, LPCSTR name, bool every);
void RemoveSelectedVideoProcessorByName(IzrmmConvert13* convert, LPCSTR name, bool every);
void RemoveAllSelectedVideoProcessors(IzrmmConvert13* convert);
void RemoveAllSelectedAudioProcessors(IzrmmConvert13* convert);
void SelectCompressorByName(IzrmmCompressors* compressors, LPCSTR name);
CString GetSelectedCompressorName(IzrmmCompressors* compressors);
int ReadCompressorNames(IzrmmCompressors* compressors, CStringArray& names, CStringArray& friendlyNames);
