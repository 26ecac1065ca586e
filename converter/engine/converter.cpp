/*
 * Wraps the library's COM conversion object in a class that reports failures as framework
 * exceptions and events as observer messages. The constructor creates the object, opens the log if
 * logging is on and registers with a shared notification window; later calls go through
 * m_pConvert, mostly inside Guard and Check. Events come back through that window to the On...
 * handlers, which send them on under this converter's own message ids. Logging settings are
 * process-wide and are read whenever a log is opened or closed. The free functions at the end
 * search and change the library's processor and compressor collections, and the class builds on
 * them.
 */
#include "engine/converter.h"

#include <atlbase.h>

#include "core/exception.h"
#include "core/file_utility.h"
#include "core/shell_utils.h"
#include "objects/convert_interfaces.h"
#include "objects/dvd_control.h"
#include "objects/play_interfaces.h"
#include "text/message_catalogue.h"

// The ids are handed out while the program's static objects are initialised. They are variables
// and no compile-time constants, so they cannot serve as case labels.
int ZRMSG_CONVERTER_STARTED = NextMessageId();
int ZRMSG_CONVERTER_FINISHED = NextMessageId();
int ZRMSG_CONVERTER_COMPLETE = NextMessageId();
int ZRMSG_CONVERTER_USER_ABORT = NextMessageId();
int ZRMSG_CONVERTER_PROGRESS = NextMessageId();
int ZRMSG_CONVERTER_ERROR = NextMessageId();
int ZRMSG_CONVERTER_DVD_TITLE_CHANGED = NextMessageId();
int ZRMSG_CONVERTER_DVD_CHAPTER_CHANGED = NextMessageId();
int ZRMSG_CONVERTER_TARGET_FORMAT_CHANGED = NextMessageId();
int ZRMSG_CONVERTER_AUDIO_COMPRESSOR_CHANGED = NextMessageId();
int ZRMSG_CONVERTER_VIDEO_COMPRESSOR_CHANGED = NextMessageId();

// Reset selects these two monikers unless its caller asks for no compressor.
const char CQVCONVConverter::kDefaultVideoCompressor[] =
    "@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{1643E180-90F5-11CE-97D5-00AA0055595A}";
const char CQVCONVConverter::kDefaultAudioCompressor[] = "@device:cm:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\1PCM";

namespace {

// ---- process-wide settings ----

const char kDefaultLogFolder[] = "c:\\QevaDebugLog";
constexpr INT32 kDefaultLogFlags = 47;

// These settings are shared by all converters of the process. A converter reads the folder and the
// flags when it opens a log, so a later change does not touch a log that is already open.
BOOL g_bLoggingOn = FALSE;
CString g_strLogFolder = kDefaultLogFolder;
INT32 g_nLogFlags = kDefaultLogFlags;
BOOL g_bConversionInfoView = FALSE;

// DirectShow events of the DVD navigator that the converter passes on.
constexpr LONG kEcDvdTitleChange = 258;
// Both codes are compared with the event record's code in OnMediaEvent, where param1 then holds
// the title or chapter number.
constexpr LONG kEcDvdChapterStart = 259;

const char kStartFailed[] = "Converter: Error occurred while trying to start convert";
const char kOpenLogFailed[] = "Converter: Error occurred while opening log file";
const char kCloseLogFailed[] = "Converter: Error occurred while closing log file";
const char kPspThumbnailFailed[] = "Converter: Error occurred while trying to create PSP thumbnail";

// VARIANT_TRUE is -1, while a C++ true converts to 1, so a bool must not be passed to the COM
// properties directly.
VARIANT_BOOL VBool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

// Throws the failed HRESULT with the context (none: null).
void Check(HRESULT hr, LPCSTR context) {
  // FAILED looks at the sign only, so success codes other than S_OK, such as S_FALSE, pass as
  // success.
  if (FAILED(hr)) throw CZRHRFailedException(hr, context, TRUE);
}

// A catalogue text with one number or text put in.
CString CatalogueText(INT32 number, int value) {
  // The catalogue text is itself the format string, so the message behind `number` must hold one
  // placeholder that fits an int.
  CString text;
  text.Format(GetMessageText(number), value);
  return text;
}
CString CatalogueText(INT32 number, LPCSTR value) {
  CString text;
  // Here the message must hold a string placeholder. A null value is put in as empty text, since
  // callers build this text before they have checked the name.
  text.Format(GetMessageText(number), value ? value : "");
  return text;
}

// The facade's one failure pattern: framework exceptions pass unchanged, anything else becomes
// CZRException with the operation's text.
template <class F>
auto Guard(LPCSTR failure, F&& body) -> decltype(body()) {
  // The return type follows the body, so the same pattern serves void calls, values and interface
  // pointers. When guards are nested, the inner one's exception passes the outer one unchanged,
  // and the text nearest the failure survives.
  try {
    return body();
  } catch (const CZRException&) {
    throw;
  } catch (...) {
    throw CZRException(failure);
  }
}

// The CString is a copy, so the caller's CComBSTR can free its own string afterwards.
CString FromBstr(BSTR text) { return text ? CString(text) : CString(); }

// One property of the conversion object read under the facade's failure pattern; the check's
// context is catalogue message `message`, or the failure text when it is 0.
template <class I, class T>
T Read(IzrmmConvert13* convert, HRESULT (STDMETHODCALLTYPE I::*get)(T*), LPCSTR failure, INT32 message = 0,
       T initial = T()) {
  return Guard(failure, [&] {
    // When T is an interface pointer, the value carries the reference that the getter added, and
    // it goes to the caller, who must release it.
    T value = initial;
    // The temporary CComPtr keeps the conversion object referenced until the call has returned.
    Check((CComPtr<IzrmmConvert13>(convert)->*get)(&value), message ? LPCSTR(GetMessageText(message)) : failure);
    return value;
  });
}

// Nothing selected, then the moniker's compressor. The collection is enumerated anew only when
// the moniker is not in it yet (a compressor installed since): enumerating the system's
// compressors costs more than a conversion's whole set-up.
void SelectCompressorRefreshed(IzrmmCompressors* compressors, LPCSTR moniker, LPCSTR context) {
  Check(compressors->put_Selection(-1), context);
  // A null or empty moniker ends here with the selection at -1, which is how Reset switches a
  // compressor off.
  if (!moniker || !*moniker) return;
  LONG index = -1;
  Check(compressors->Find(CComBSTR(moniker), &index), context);
  if (index >= 0) {
    Check(compressors->put_Selection(index), context);
    return;
  }
  Check(compressors->Refresh(), context);
  // Searches the refreshed collection once more. A moniker that is still missing causes no
  // exception: the selection simply stays at -1.
  SelectCompressorByName(compressors, moniker);
}

}  // namespace

// ---- process-wide settings ----

void SetLoggingOn(BOOL on) { g_bLoggingOn = on; }
BOOL IsLoggingOn() { return g_bLoggingOn; }
void SetLogFolder(LPCSTR folder) { g_strLogFolder = folder ? folder : ""; }
CString GetLogFolder() { return g_strLogFolder; }
void SetLogFlags(INT32 flags) { g_nLogFlags = flags; }
INT32 GetLogFlags() { return g_nLogFlags; }
CString GetLogFileName() { return "log.txt"; }
void ResetLoggingSettings() {
  g_bLoggingOn = FALSE;
  g_strLogFolder = kDefaultLogFolder;
  g_nLogFlags = kDefaultLogFlags;
}
LONG GetDVDecoderResolutionSetting() { return 0; }
// SetPreviewWindow reads this flag: while it is set, a null window hides the preview instead of
// being passed on to the library.
void SetConversionInfoViewExists(BOOL exists) { g_bConversionInfoView = exists; }
BOOL ConversionInfoViewExists() { return g_bConversionInfoView; }

// Each call takes a name that no earlier log has: the candidate is made exclusively, so an
// existing log (of an earlier run or an earlier conversion) is never emptied.
CString MakeNumberedLogFileName(int count) {
  CString name = GetLogFileName();
  CString title = name, extension;
  int dot = name.ReverseFind('.');
  // "log.txt" is split into the title "log" and the extension "txt". A name without a dot is all
  // title and gets "txt" below.
  if (dot >= 0) {
    title = name.Left(dot);
    extension = name.Mid(dot + 1);
  }
  if (extension.IsEmpty()) extension = "txt";
  CString folder = GetLogFolder();
  for (int i = 0; i < count; ++i) {
    CString candidate;
    // The number is padded to four digits: i = 7 gives "log_0007" before the extension is put on.
    candidate.Format("%s_%.4d", static_cast<LPCSTR>(title), i);
    candidate = ReplaceFileExtension(candidate, extension);
    CString path = CombinePath(folder, candidate);
    // MAX_PATH is 260 and counts the terminating null, so the longest path let through has 259
    // characters.
    if (path.GetLength() >= MAX_PATH) throw CZRException(GetMessageText(121));
    // A folder that does not exist cannot hold an older log, so the first candidate is free.
    // Nothing is created here; OpenLogFile makes the folder afterwards.
    if (!folder.IsEmpty() && !IsDirectory(folder)) return path;
    // CREATE_NEW fails when the file exists, and the loop goes on to the next number. Any other
    // failure, such as a folder without write permission, also uses up a try. On success the empty
    // file stays behind and keeps the name taken.
    HANDLE file = CreateFile(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return path;
    }
  }
  // Reached when all `count` numbers were tried: with 100, that is 0000 to 0099.
  throw CZRException(GetMessageText(122));
}

// ---- construction ----

CQVCONVConverter::CQVCONVConverter() {
  // The name is made from a GUID, so two converters do not write to the same dummy file.
  m_strDummyTarget = MakeUniqueNameFromGuid("Dummy_", nullptr);
  try {
    CreateConvertObject();
  } catch (...) {
    // C++ does not run the destructor of an object whose constructor throws, so the references
    // taken so far must be released here.
    if (m_targetFormats) m_targetFormats->Release();
    m_targetFormats = nullptr;
    if (m_pConvert) m_pConvert->Release();
    m_pConvert = nullptr;
    throw;
  }
}

CQVCONVConverter::~CQVCONVConverter() {
  // An exception that leaves a destructor ends the program, so failures of the clean-up are
  // dropped. This step needs m_pConvert and therefore comes before the releases.
  try {
    DeleteDummyTarget();
  } catch (...) {
  }
  if (m_targetFormats) m_targetFormats->Release();
  m_targetFormats = nullptr;
  if (m_pConvert) m_pConvert->Release();
  m_pConvert = nullptr;
}

void CQVCONVConverter::CreateConvertObject() {
  IzrmmConvert13* convert = nullptr;
  HRESULT hr = E_FAIL;
  try {
    hr = CoCreateInstance(CLSID_zrmmConvert, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IzrmmConvert13),
                          reinterpret_cast<void**>(&convert));
  } catch (...) {
    hr = E_FAIL;
  }
  // A success code with a null pointer is treated like a failure, so m_pConvert is not null once
  // construction has succeeded.
  if (FAILED(hr) || !convert) throw CZRException(GetMessageText(118));
  // The member has to be set before the steps below, because they all reach the library through
  // m_pConvert.
  m_pConvert = convert;

  OpenLogFile();
  // 31 sets the five lowest bits of the stream mask. Reset goes back to the same value.
  SetAllowedStreams(31);
  SetPreviewSupport(true);
  Check(m_pConvert->put_UseDVDSource(VARIANT_TRUE), nullptr);
  RegisterNotifications();
  // Must follow RegisterNotifications, which supplies both the window and the message number that
  // are passed here.
  SetNotifyWindow(m_notifyWnd->GetSafeHwnd(), m_nNotifyMessage);
  CZRConverterTargetFormats* formats = new CZRConverterTargetFormats;
  // This is the converter's own reference; the destructor or the constructor's failure path gives
  // it back.
  formats->AddRef();
  m_targetFormats = formats;
}

void CQVCONVConverter::RegisterNotifications() {
  if (m_notifyWnd.IsNull()) m_notifyWnd = CZRNotificationTargetWnd::GetShared();
  // Without the window no notification could arrive: the converter is not usable.
  if (m_notifyWnd.IsNull()) throw CZRInternalException();
  // The returned message number is what the library is told to send, and the shared window uses it
  // to find this converter. The cast registers the dispatcher part of the object, which is the
  // type the window calls.
  m_nNotifyMessage = m_notifyWnd->RegisterTarget(static_cast<CZRObserverDispatcher*>(this), ZR_NTW_CONVERT_BASE);
}

void CQVCONVConverter::DeleteDummyTarget() {
  // The target is reset first, since a file the library still held open could block the deletion.
  // The results of both calls are ignored, so a dummy file that was never written is no error.
  if (m_pConvert) m_pConvert->ResetTarget();
  DeleteFile(m_strDummyTarget);
  CloseLogFile();
}

// ---- observers ----

void CQVCONVConverter::Notify(IObserver* except, IMessage* message) {
  zr_detail::SafeNotify(this, m_observers, except, message);
}

void CQVCONVConverter::NotifyObservers(int messageId) {
  // The message lives on the stack, so observers can use it only during the call; one that wants
  // to keep something has to copy it.
  CZRMessage message(messageId);
  message.AddRef();  // stays on the stack whatever an observer does with it
  Notify(nullptr, &message);
}

// ---- the conversion object ----

IzrmmConvert13* CQVCONVConverter::GetConvertObject() {
  // The caller gets a reference of its own and must release it.
  m_pConvert->AddRef();
  return m_pConvert;
}

void CQVCONVConverter::SetIndexMode(bool on) {
  const char failure[] = "Converter: Error occurred while trying to set index mode";
  Guard(failure, [&] { Check(CComPtr<IzrmmConvert13>(m_pConvert)->put_IndexMode(VBool(on)), failure); });
}

LONG CQVCONVConverter::GetTargetType() {
  return Read(m_pConvert, &IzrmmConvert13::get_TargetType,
              "Converter: Error occurred while trying to query for target type");
}

LONG CQVCONVConverter::GetRenderedStreams() {
  return Read(m_pConvert, &IzrmmConvert13::get_RenderedStreams,
              "Converter: Error occurred while trying to query for rendered streams");
}

LONG CQVCONVConverter::GetConvertError() {
  return Read(m_pConvert, &IzrmmConvert13::get_ConvertError, "Converter: Error occurred while trying to get the error");
}

LONG CQVCONVConverter::GetUnrenderedStreams() {
  return Read(m_pConvert, &IzrmmConvert13::get_UnrenderedStreams,
              "Converter: Error occurred while trying to query for un-rendered streams");
}

LONG CQVCONVConverter::GetState() {
  // The value starts at -1 instead of 0, so a getter that succeeds without writing anything does
  // not look like state 0.
  return Read(m_pConvert, &IzrmmConvert13::get_State,
              "Converter: Error occurred while trying to get state", 15, LONG(-1));
}

bool CQVCONVConverter::IsConverting() {
  // The state is read once for both comparisons. With two reads, a change from paused to running
  // in between could match neither test.
  LONG state = GetState();
  return state == zrmmConvert_State_Running || state == zrmmConvert_State_Paused;
}
bool CQVCONVConverter::IsRunning() { return GetState() == zrmmConvert_State_Running; }
bool CQVCONVConverter::IsPaused() { return GetState() == zrmmConvert_State_Paused; }

void CQVCONVConverter::RunConvert() {
  Guard("Converter: Error occurred while trying to run convert",
        [&] { Check(CComPtr<IzrmmConvert13>(m_pConvert)->RunConvert(), GetMessageText(17)); });
}

void CQVCONVConverter::StopConvert() {
  Guard("Converter: Error occurred while trying to stop convert", [&] {
    // An idle converter is left alone, so Reset can call this at any time. The HRESULT of
    // StopConvert is ignored, but a failure to read the state still throws.
    if (IsConverting()) CComPtr<IzrmmConvert13>(m_pConvert)->StopConvert();
  });
}

void CQVCONVConverter::PauseConvert() {
  Guard("Converter: Error occurred while trying to pause convert", [&] {
    // Does nothing unless the conversion is running, so a second call while paused has no effect.
    // As in StopConvert, the library's result is not checked.
    if (IsRunning()) CComPtr<IzrmmConvert13>(m_pConvert)->PauseConvert();
  });
}

void CQVCONVConverter::StartConvert() {
  // Stands outside the guard, so a log failure keeps its own text, and the conversion is then not
  // started. It returns at once if the constructor's log is still open.
  OpenLogFile();
  // Stamped before the start, so that idle time is counted from here until OnProgress or
  // OnMediaEvent renews the stamp.
  m_dwLastActivity = GetTickCount();
  Guard(kStartFailed, [&] { Check(CComPtr<IzrmmConvert13>(m_pConvert)->StartConvert(), GetMessageText(16)); });
}

void CQVCONVConverter::ResetSource() {
  Guard("Converter: Error occurred while trying to reset source",
        [&] { Check(CComPtr<IzrmmConvert13>(m_pConvert)->ResetSource(), GetMessageText(23)); });
}

void CQVCONVConverter::ResetTarget() {
  Guard("Converter: Error occurred while trying to reset target",
        [&] { Check(CComPtr<IzrmmConvert13>(m_pConvert)->ResetTarget(), GetMessageText(18)); });
}

void CQVCONVConverter::SetSourceFile(LPCSTR path) {
  Guard("Converter: Error occurred while trying to set source file", [&] {
    // The property takes a BSTR, so the path is converted into a wide copy that lives until the
    // end of the call. A null path is sent as empty text.
    CComBSTR text(path ? path : "");
    Check(CComPtr<IzrmmConvert13>(m_pConvert)->put_sourcefile(text), GetMessageText(24));
  });
}

void CQVCONVConverter::SetTargetFile(LPCSTR path) {
  Guard("Converter: Error occurred while trying to set target file", [&] {
    CComBSTR text(path ? path : "");
    Check(CComPtr<IzrmmConvert13>(m_pConvert)->put_TargetFile(text), GetMessageText(27));
  });
}

CString CQVCONVConverter::GetTargetFile() {
  return Guard("Converter: Error occurred while trying to get target file", [&] {
    // Asks for the type first: a target that is not a file gives an empty string, not an
    // exception.
    if (GetTargetType() != zrmmConvert_Target_File) return CString();
    CComBSTR text;
    Check(CComPtr<IzrmmConvert13>(m_pConvert)->get_TargetFile(&text), GetMessageText(28));
    return FromBstr(text);
  });
}

void CQVCONVConverter::ResetToDummyTarget() {
  // Clears the present target before the dummy file is set, the same order that Reset keeps.
  ResetTarget();
  SetTargetFile(m_strDummyTarget);
}

double CQVCONVConverter::GetDuration() {
  return Read(m_pConvert, &IzrmmConvert13::get_Duration, "Converter: Error occurred while trying to get duration", 36);
}

LONG CQVCONVConverter::GetTargetFormat() {
  return Read(m_pConvert, &IzrmmConvert13::get_TargetFormat,
              "Converter: Error occurred while trying to get target format", 20);
}

void CQVCONVConverter::SetTargetFormat(INT32 id) {
  Guard("Converter: Error occurred while trying to set target format", [&] {
    INT32 library = id;
    // The caller's id may stand for another id in the library. If the list knows a library id for
    // it, the comparison and the call below use that one.
    if (m_targetFormats && m_targetFormats->GetLibraryFormat(id, library)) id = library;
    // Setting the format that is already active neither calls the library nor tells the observers.
    if (GetTargetFormat() == id) return;
    Check(CComPtr<IzrmmConvert13>(m_pConvert)->put_TargetFormat(id), GetMessageText(20));
    NotifyObservers(ZRMSG_CONVERTER_TARGET_FORMAT_CHANGED);
  });
}

IzrmmTargetFormat* CQVCONVConverter::GetTargetFormatObject(INT32 id) {
  return Guard("Converter: Error occurred while trying to get target format interface", [&] {
    // Without a format list the id is used as it is. The error text names the mapped id, which can
    // differ from the one the caller asked for.
    INT32 mapped = m_targetFormats ? m_targetFormats->MapToLibraryFormat(id) : id;
    CString context = CatalogueText(44, mapped);
    CComPtr<IzrmmTargetFormats> formats;
    Check(CComPtr<IzrmmConvert13>(m_pConvert)->get_TargetFormats(&formats), context);
    // Stays a raw pointer because its reference is passed on to the caller, who must release it.
    // The collection is released by its CComPtr.
    IzrmmTargetFormat* format = nullptr;
    Check(formats->Item(mapped, &format), context);
    return format;
  });
}

void CQVCONVConverter::SetInterleaveMode(LONG mode) {
  Guard("Converter: Error occurred while trying to set interleave mode",
        [&] { Check(CComPtr<IzrmmConvert13>(m_pConvert)->put_InterleaveMode(mode), GetMessageText(21)); });
}

LONG CQVCONVConverter::GetAllowedStreams() {
  return Read(m_pConvert, &IzrmmConvert13::get_AllowedStreams,
              "Converter: Error occurred while trying to get allowed streams", 30);
}

void CQVCONVConverter::SetAllowedStreams(LONG mask) {
  Guard("Converter: Error occurred while trying to set allowed streams",
        [&] { Check(CComPtr<IzrmmConvert13>(m_pConvert)->put_AllowedStreams(mask), GetMessageText(31)); });
}

void CQVCONVConverter::SetNotifyWindow(HWND window, UINT message) {
  Guard("Converter: Error occurred while trying to get notification window", [&] {
    // The library takes window handles as LONG. Windows uses only the low 32 bits of a handle, so
    // nothing is lost in a 64-bit process.
    LONG handle = static_cast<LONG>(reinterpret_cast<INT_PTR>(window));
    Check(CComPtr<IzrmmConvert13>(m_pConvert)->SetNotifyWindow(handle, static_cast<LONG>(message)),
          GetMessageText(37));
  });
}

// ---- compressors and processors ----

IzrmmCompressors* CQVCONVConverter::GetVideoCompressors() {
  return Read(m_pConvert, &IzrmmConvert13::get_VideoCompressors,
              "Converter: Error occurred while trying to get video codecs");
}

IzrmmCompressors* CQVCONVConverter::GetAudioCompressors() {
  return Read(m_pConvert, &IzrmmConvert13::get_AudioCompressors,
              "Converter: Error occurred while trying to get audio codecs");
}

CString CQVCONVConverter::GetVideoCompressor() {
  const char failure[] = "Converter: Error occurred while trying to get video compressor";
  return Guard(failure, [&] {
    CComPtr<IzrmmCompressors> compressors;
    Check(CComPtr<IzrmmConvert13>(m_pConvert)->get_VideoCompressors(&compressors), failure);
    // Gives an empty string when nothing is selected or the collection has no entries.
    return GetSelectedCompressorName(compressors);
  });
}

CString CQVCONVConverter::GetAudioCompressor() {
  const char failure[] = "Converter: Error occurred while trying to get audio compressor";
  return Guard(failure, [&] {
    CComPtr<IzrmmCompressors> compressors;
    Check(CComPtr<IzrmmConvert13>(m_pConvert)->get_AudioCompressors(&compressors), failure);
    return GetSelectedCompressorName(compressors);
  });
}

void CQVCONVConverter::SelectVideoCompressor(LPCSTR moniker) {
  Guard("Converter: Error occurred while trying to select video codec", [&] {
    CString context = CatalogueText(12, moniker);
    CComPtr<IzrmmCompressors> compressors;
    Check(CComPtr<IzrmmConvert13>(m_pConvert)->get_VideoCompressors(&compressors), context);
    SelectCompressorRefreshed(compressors, moniker, context);
    // Sent after every call that did not throw, even if the same compressor was selected before or
    // the moniker was not found. Observers should therefore read the selection instead of assuming
    // the requested one. SelectAudioCompressor does the same.
    NotifyObservers(ZRMSG_CONVERTER_VIDEO_COMPRESSOR_CHANGED);
  });
}

void CQVCONVConverter::SelectAudioCompressor(LPCSTR moniker) {
  Guard("Converter: Error occurred while trying to select audio codec", [&] {
    CString context = CatalogueText(12, moniker);
    CComPtr<IzrmmCompressors> compressors;
    Check(CComPtr<IzrmmConvert13>(m_pConvert)->get_AudioCompressors(&compressors), context);
    SelectCompressorRefreshed(compressors, moniker, context);
    NotifyObservers(ZRMSG_CONVERTER_AUDIO_COMPRESSOR_CHANGED);
  });
}

IzrmmProcessors* CQVCONVConverter::GetSelectedVideoProcessors() {
  return Read(m_pConvert, &IzrmmConvert13::get_SelectedVideoProcessors,
              "Converter: Error occurred while trying to get selected video processors");
}

int CQVCONVConverter::GetVideoProcessorCount() {
  const char failure[] = "Converter: Error occurred while trying to get video filters count";
  return Guard(failure, [&] {
    CComPtr<IzrmmProcessors> processors;
    Check(CComPtr<IzrmmConvert13>(m_pConvert)->get_SelectedVideoProcessors(&processors), failure);
    LONG count = 0;
    Check(processors->get_Count(&count), failure);
    return static_cast<int>(count);
  });
}

IzrmmProcessor* CQVCONVConverter::GetSelectedVideoProcessorAt(int index) {
  return Guard("Converter: Error occurred while trying to query for a selected video processor", [&] {
    CString context = CatalogueText(42, index);
    CComPtr<IzrmmProcessors> processors;
    Check(CComPtr<IzrmmConvert13>(m_pConvert)->get_SelectedVideoProcessors(&processors), context);
    LONG count = 0;
    Check(processors->get_Count(&count), context);
    // Checked before Item, so a bad index gets its own exception type: with two processors, 0 and
    // 1 pass, while -1 and 2 are refused.
    if (index < 0 || index >= count) throw CZRInvalidArgumentException();
    IzrmmProcessor* processor = nullptr;
    Check(processors->Item(index, &processor), context);
    return processor;
  });
}

int CQVCONVConverter::InsertVideoProcessor(LPCSTR moniker, bool atEnd) {
  // -1 is the library's index for appending and 0 puts the processor first. The result is the
  // position that InsertProcessorByName reports.
  return InsertSelectedProcessor(m_pConvert, moniker, atEnd ? -1 : 0);
}

void CQVCONVConverter::RemoveVideoProcessor(LPCSTR moniker) {
  if (!moniker || !*moniker) throw CZRInvalidArgumentException(GetMessageText(135));
  try {
    // `false` removes the first match only, so a processor that was inserted twice stays in the
    // list once. A no-interface exception is swallowed below; other failures reach the caller.
    RemoveSelectedVideoProcessorByName(m_pConvert, moniker, false);
  } catch (const CZRNoInterfaceException&) {
  }
}

void CQVCONVConverter::RemoveAllVideoProcessors() { RemoveAllSelectedVideoProcessors(m_pConvert); }

void CQVCONVConverter::RemoveAllAudioProcessors() {
  Guard("Converter: Error occurred while trying to remove all audio filters",
        [&] { RemoveAllSelectedAudioProcessors(m_pConvert); });
}

void CQVCONVConverter::ShowVideoProcessorPropertyPage(int index, HWND parent) {
  Guard("Converter: Error occurred while trying to show video filter property page", [&] {
    CComPtr<IzrmmProcessor> processor;
    // Attach takes over the reference that the getter returned. A plain assignment would add a
    // second one, and the processor would never be freed.
    processor.Attach(GetSelectedVideoProcessorAt(index));
    CString context = GetMessageText(45);
    VARIANT_BOOL has = VARIANT_FALSE;
    Check(processor->HasDialog(zrmmProcessor_Dlg_Properties, &has), context);
    // A processor without a property dialog is no error; the call just shows nothing.
    if (has)
      Check(processor->ShowDialog(zrmmProcessor_Dlg_Properties, static_cast<LONG>(reinterpret_cast<INT_PTR>(parent))),
            context);
  });
}

// ---- sub-objects ----

IUnknown* CQVCONVConverter::GetSubObject(LONG type) {
  const char failure[] = "Converter: Error occurred while trying to get sub object";
  return Guard(failure, [&] {
    // A raw pointer, because the reference goes to the caller, who must release it.
    IUnknown* object = nullptr;
    Check(CComPtr<IzrmmConvert13>(m_pConvert)->GetSubObject(type, &object), failure);
    return object;
  });
}

namespace {

// A sub-object whose failed HRESULT is rethrown with the catalogue text; other exceptions pass
// unchanged, or become the failure text when there is one.
IUnknown* SubObject(IzrmmConvert13* convert, LONG type, INT32 catalogue, LPCSTR failure) {
  auto body = [&] {
    IUnknown* object = nullptr;
    Check(CComPtr<IzrmmConvert13>(convert)->GetSubObject(type, &object), GetMessageText(catalogue));
    return object;
  };
  // Without a failure text the body runs unguarded, so an exception from outside the framework
  // leaves with its own type.
  if (!failure) return body();
  return Guard(failure, body);
}

}  // namespace

IUnknown* CQVCONVConverter::GetSourceFilter() { return SubObject(m_pConvert, zrmmConvert_Object_SourceFilter, 47, nullptr); }
IUnknown* CQVCONVConverter::GetTargetFilter() {
  return SubObject(m_pConvert, zrmmConvert_Object_TargetFilter, 46, "Converter: Error occurred while trying to get target filter");
}
IUnknown* CQVCONVConverter::GetVideoCompressorFilter() {
  return SubObject(m_pConvert, zrmmConvert_Object_VideoCompressor, 50, nullptr);
}
IUnknown* CQVCONVConverter::GetAudioCompressorFilter() {
  return SubObject(m_pConvert, zrmmConvert_Object_AudioCompressor, 51, nullptr);
}
IUnknown* CQVCONVConverter::GetSelectedVideoProcessor(int index) {
  // Selected processors are numbered from 512 among the sub-objects, so index 3 asks for object
  // 515.
  return SubObject(m_pConvert, 512 + index, 48, nullptr);
}

bool CQVCONVConverter::IsDVDControlAvailable() {
  return Guard("Converter: Error occurred while trying to query for DVD control availability", [&] {
    CComPtr<IDispatch> control;
    // The result is not passed to Check, because a failure is an answer here: it means there is no
    // DVD control. The pointer is tested as well, since the getter can succeed and still return
    // null.
    HRESULT hr = CComPtr<IzrmmConvert13>(m_pConvert)->get_DVDControl(&control);
    return SUCCEEDED(hr) && control != nullptr;
  });
}

IzrmmDVDControl* CQVCONVConverter::GetDVDControl() {
  return Guard("Converter: Error occurred while trying to get DVD control", [&] {
    CString context = GetMessageText(53);
    CComPtr<IDispatch> control;
    Check(CComPtr<IzrmmConvert13>(m_pConvert)->get_DVDControl(&control), context);
    // Turns success with a null pointer into a failure, so the QueryInterface below does not run
    // on null.
    if (!control) Check(E_NOINTERFACE, context);
    IzrmmDVDControl* dvd = nullptr;
    // The caller gets the reference added here; the one from get_DVDControl is released with
    // `control`.
    Check(control->QueryInterface(__uuidof(IzrmmDVDControl), reinterpret_cast<void**>(&dvd)), context);
    return dvd;
  });
}

bool CQVCONVConverter::IsUsingDVDecoder() {
  const char failure[] = "Converter: Error occurred while trying to query if using a DV decoder";
  return Guard(failure, [&] {
    VARIANT_BOOL using_ = VARIANT_FALSE;
    Check(CComPtr<IzrmmConvert13>(m_pConvert)->get_UsingDVDecoder(&using_), failure);
    return using_ != VARIANT_FALSE;
  });
}

void CQVCONVConverter::SetDVDecoderResolution(LONG resolution) {
  Guard("Converter: Error occurred while trying to set DV decoding resolution", [&] {
    // Refused as an invalid argument when no DV decoder is in use. The exception passes the guard
    // unchanged.
    if (!IsUsingDVDecoder()) throw CZRInvalidArgumentException();
    Check(CComPtr<IzrmmConvert13>(m_pConvert)->put_DVDecoderResolution(static_cast<zrmmDVResolution>(resolution)),
          GetMessageText(54));
  });
}

void CQVCONVConverter::SetWMProfile(IDispatch* profile) {
  // Attach adds no reference but takes over the caller's, so a caller who still needs the profile
  // must call AddRef before passing it in. It happens before the guarded call, so the release also
  // follows an exception.
  CComPtr<IDispatch> held;
  held.Attach(profile);  // released after the call, whatever happens
  Guard("Converter: Error occurred while trying to set WM profile",
        [&] { Check(CComPtr<IzrmmConvert13>(m_pConvert)->put_WMProfile(held), GetMessageText(56)); });
}

LONG CQVCONVConverter::EstimateOutputBitRate() {
  try {
    // A still image gets no estimate; the library is not asked.
    if (GetTargetFormat() == zrmmConvert_TargetFormat_Still_Image) return 0;
    LONG rate = 0;
    Check(CComPtr<IzrmmConvert13>(m_pConvert)->EstimateOutputBitRate(&rate), nullptr);
    return rate;
  } catch (const CZRHRFailedException&) {
    // Only a failed HRESULT reaches the caller. Anything else becomes 0, so a result of 0 can also
    // mean that no estimate could be made.
    throw;
  } catch (...) {
    return 0;
  }
}

// ---- preview and stills ----

void CQVCONVConverter::ShowPreview() {
  Guard("Converter: Error occurred while trying to set preview visible",
        [&] { Check(CComPtr<IzrmmConvert13>(m_pConvert)->put_PreviewVisible(VARIANT_TRUE), GetMessageText(58)); });
}

void CQVCONVConverter::HidePreview() {
  Guard("Converter: Error occurred while trying to set preview invisible",
        [&] { Check(CComPtr<IzrmmConvert13>(m_pConvert)->put_PreviewVisible(VARIANT_FALSE), GetMessageText(59)); });
}

void CQVCONVConverter::SetPreviewSupport(bool on) {
  Guard("Converter: Error occurred while trying to set preview support",
        [&] { Check(m_pConvert->put_Preview(VBool(on)), GetMessageText(61)); });
}

void CQVCONVConverter::SetStillCaptureSupport(bool on) {
  Guard("Converter: Error occurred while trying to set still capture support",
        [&] { Check(CComPtr<IzrmmConvert13>(m_pConvert)->put_EnableStillCapture(VBool(on)), GetMessageText(62)); });
}

void CQVCONVConverter::SetPreviewWindow(HWND window) {
  const char failure[] = "Converter: Error occurred while trying to set preview window";
  Guard(failure, [&] {
    // While the conversion information view exists, a null window only hides the preview and the
    // library keeps its present frame. Without that view, the null handle is passed on.
    if (!window && ConversionInfoViewExists()) {
      HidePreview();
      return;
    }
    LONG handle = static_cast<LONG>(reinterpret_cast<INT_PTR>(window));
    Check(CComPtr<IzrmmConvert13>(m_pConvert)->put_VideoWindowFrame(handle), failure);
  });
}

void CQVCONVConverter::AttachPreview(HWND window, bool show) {
  // The preview is hidden while its window changes, and it stays hidden unless `show` asks for it.
  HidePreview();
  SetPreviewWindow(window);
  if (show) ShowPreview();
}

void CQVCONVConverter::CreatePSPThumbnail() {
  Guard(kPspThumbnailFailed, [&] {
    // The picture lies beside the target file with another extension: a target "movie.mp4" gives
    // "movie.THM".
    CString name = ReplaceFileExtension(GetTargetFile(), "THM");
    CComBSTR text(static_cast<LPCSTR>(name));
    Check(CComPtr<IzrmmConvert13>(m_pConvert)->SaveStillBitmap(text, zrmmConvert_StillFormat_PSPTHM, 5, 0, 1000),
          kPspThumbnailFailed);
  });
}

// ---- log and reset ----

void CQVCONVConverter::OpenLogFile() {
  // The constructor and StartConvert both come through here, and the flag keeps the second call
  // from opening another numbered log. If logging is switched on after construction, the log is
  // opened at the next start.
  if (m_bLogOpen) return;
  try {
    CloseLogFile();
    if (!IsLoggingOn()) return;
    // The name is chosen before the folder is made: for a missing folder it is the first number,
    // and MakePath then creates the folder for it.
    CString name = MakeNumberedLogFileName(100);
    GetFileUtility()->MakePath(ExtractFolderPath(name));
    CComBSTR text(static_cast<LPCSTR>(name));
    Check(CComPtr<IzrmmConvert13>(m_pConvert)->OpenLogFile(text, GetLogFlags()), GetMessageText(120));
    // Set only after the library has opened the file, so a failed attempt is repeated at the next
    // call.
    m_bLogOpen = TRUE;
  } catch (const CZRHRFailedException&) {
    // A failed HRESULT keeps its code and text. All other exceptions, also the one for having no
    // free log name, get the general text below.
    throw;
  } catch (...) {
    throw CZRException(kOpenLogFailed);
  }
}

void CQVCONVConverter::CloseLogFile() {
  if (IsLoggingOn()) {
    try {
      // The library's result is ignored. Only an exception is reported, and in that case
      // m_bLogOpen keeps its value.
      if (m_pConvert) CComPtr<IzrmmConvert13>(m_pConvert)->CloseLogFile();
    } catch (...) {
      throw CZRException(kCloseLogFailed);
    }
  }
  m_bLogOpen = FALSE;
}

// Goes back to the defaults in a fixed order: the preview is taken away and the conversion stopped
// before source and target are reset, and the log is closed last. There is no rollback, so a step
// that throws leaves the later ones undone.
void CQVCONVConverter::Reset(bool noVideoCompressor, bool noAudioCompressor) {
  SetStillCaptureSupport(false);
  HidePreview();
  SetPreviewWindow(nullptr);
  StopConvert();
  ResetSource();
  ResetTarget();
  SetAllowedStreams(31);
  // An empty moniker means no compressor, see SelectCompressorRefreshed.
  SelectVideoCompressor(noVideoCompressor ? "" : kDefaultVideoCompressor);
  SelectAudioCompressor(noAudioCompressor ? "" : kDefaultAudioCompressor);
  RemoveAllAudioProcessors();
  RemoveAllVideoProcessors();
  SetInterleaveMode(0);
  SetTargetFormat(0);
  // The target was cleared above, so this leaves the converter with its dummy file as the target.
  SetTargetFile(m_strDummyTarget);
  CloseLogFile();
}

// ---- notifications from the window ----

BEGIN_ZRNOTIFY_MAP(CQVCONVConverter)
ZRNOTIFY_HANDLER(ZRMSG_NTW_CONVERT_STARTED, OnStarted)
ZRNOTIFY_HANDLER(ZRMSG_NTW_CONVERT_COMPLETE, OnComplete)
ZRNOTIFY_HANDLER(ZRMSG_NTW_CONVERT_USER_ABORT, OnUserAbort)
ZRNOTIFY_HANDLER(ZRMSG_NTW_CONVERT_PROGRESS, OnProgress)
ZRNOTIFY_HANDLER(ZRMSG_NTW_CONVERT_MEDIA_EVENT, OnMediaEvent)
ZRNOTIFY_HANDLER(ZRMSG_NTW_CONVERT_ERROR, OnError)
END_ZRNOTIFY_MAP()

void CQVCONVConverter::OnStarted(ISubject*, IMessage*) {
  // The handlers are called from the notification window's dispatch, so an exception must not
  // leave them; each one drops it.
  try {
    NotifyObservers(ZRMSG_CONVERTER_STARTED);
  } catch (...) {
  }
}

void CQVCONVConverter::OnComplete(ISubject*, IMessage*) {
  try {
    // Observers get two messages, FINISHED and then COMPLETE. An exception out of the first would
    // skip the second. A user abort sends neither.
    NotifyObservers(ZRMSG_CONVERTER_FINISHED);
    NotifyObservers(ZRMSG_CONVERTER_COMPLETE);
  } catch (...) {
  }
}

void CQVCONVConverter::OnUserAbort(ISubject*, IMessage*) {
  try {
    NotifyObservers(ZRMSG_CONVERTER_USER_ABORT);
  } catch (...) {
  }
}

void CQVCONVConverter::OnProgress(ISubject*, IMessage* message) {
  if (!message) return;
  try {
    m_dwLastActivity = GetTickCount();
    // A new message under the converter's own id, with the value copied from the library's
    // message. The unchecked cast relies on the notification map, which sends only progress
    // messages to this handler.
    CZRProgressMessage progress(ZRMSG_CONVERTER_PROGRESS, static_cast<CZRProgressMessage*>(message)->Progress);
    progress.AddRef();
    Notify(nullptr, &progress);
  } catch (...) {
  }
}

void CQVCONVConverter::OnMediaEvent(ISubject*, IMessage* message) {
  if (!message) return;
  try {
    // Param2 carries the address of the library's event record. It is read only during this call,
    // and a null address sends nothing.
    const auto* record = reinterpret_cast<const ZRLibraryMediaEvent*>(static_cast<CZRGeneralMessage*>(message)->Param2);
    if (record && record->code == kEcDvdTitleChange) {
      CQVCONVConversionDVDTitleChangedMessage title(ZRMSG_CONVERTER_DVD_TITLE_CHANGED);
      title.AddRef();
      title.Number = record->param1;
      Notify(nullptr, &title);
    } else if (record && record->code == kEcDvdChapterStart) {
      CQVCONVConversionDVDChapterChangedMessage chapter(ZRMSG_CONVERTER_DVD_CHAPTER_CHANGED);
      chapter.AddRef();
      chapter.Number = record->param1;
      Notify(nullptr, &chapter);
    }
    // Any media event counts as a sign of life, also one whose code is not passed on to observers.
    m_dwLastActivity = GetTickCount();
  } catch (...) {
  }
}

void CQVCONVConverter::OnError(ISubject*, IMessage* message) {
  if (!message) return;
  try {
    auto* received = static_cast<CZRErrorMessage*>(message);
    // Code and text are copied into a message of the converter's own, so observers do not see the
    // library's message id.
    CZRErrorMessage error(ZRMSG_CONVERTER_ERROR, received->Code, received->Text);
    error.AddRef();
    Notify(nullptr, &error);
  } catch (...) {
  }
}

// ---- the library collection functions ----

int InsertProcessorByName(IzrmmProcessors* selected, IzrmmProcessors* available, LPCSTR name, int index) {
  if (!name || !*name) throw CZRInvalidArgumentException(GetMessageText(135));
  // The smart pointers add references for the length of the call; the caller keeps its own and
  // still has to release them.
  CComPtr<IzrmmProcessors> chosen(selected), offered(available);
  CString refused = CatalogueText(11, name);
  try {
    CComBSTR text(name);
    LONG availableAt = -1, selectedAt = -1;
    Check(offered->Find(text, &availableAt), nullptr);
    Check(chosen->Find(text, &selectedAt), nullptr);
    // Refuses a name the library does not offer, and a processor that already stands at the wanted
    // place. With index 0, one that is already first is refused, while one found at position 2 is
    // added again at the front. Appending with -1 does not look for duplicates.
    if (availableAt < 0 || (index != -1 && selectedAt == index)) throw CZRNoInterfaceException(refused);
    CComPtr<IzrmmProcessor> processor;
    Check(offered->Item(availableAt, &processor), nullptr);
    Check(chosen->Add(processor, index), nullptr);
    // A given index is returned as it came. After appending, the position comes from the new
    // count: three entries give 2.
    if (index != -1) return index;
    LONG count = 0;
    Check(chosen->get_Count(&count), nullptr);
    return static_cast<int>(count - 1);
  } catch (const CZRHRFailedException&) {
    // Every failed HRESULT from the collections becomes the same exception, so callers have one
    // type to catch, but the code itself is lost.
    throw CZRNoInterfaceException(refused);
  }
}

namespace {

// The conversion object and the playback object hold their processors alike.
template <class Owner>
int InsertSelectedInto(Owner* owner, LPCSTR name, int index) {
  CComPtr<Owner> object(owner);
  CComPtr<IzrmmProcessors> available, selected;
  CString refused = CatalogueText(11, name);
  if (!name || !*name) throw CZRInvalidArgumentException(GetMessageText(135));
  // Both collections are needed: the offered one to find the processor and the selected one to put
  // it in.
  if (FAILED(object->get_VideoProcessors(&available)) || FAILED(object->get_SelectedVideoProcessors(&selected)))
    throw CZRNoInterfaceException(refused);
  return InsertProcessorByName(selected, available, name, index);
}

}  // namespace

int InsertSelectedProcessor(IzrmmConvert13* convert, LPCSTR name, int index) {
  return InsertSelectedInto(convert, name, index);
}

int InsertSelectedPlayProcessor(IzrmmPlay* play, LPCSTR name, int index) { return InsertSelectedInto(play, name, index); }

void RemoveProcessorByName(IzrmmProcessors* processors, LPCSTR name, bool every) {
  if (!name || !*name) throw CZRInvalidArgumentException(GetMessageText(135));
  CComPtr<IzrmmProcessors> list(processors);
  CComBSTR text(name);
  LONG index = -1;
  // The first search also settles the case of a name that is not in the list: the loop does not
  // run and nothing is thrown.
  Check(list->Find(text, &index), nullptr);
  while (index >= 0) {
    Check(list->Remove(index), nullptr);
    if (!every) break;
    // The search starts anew because the entries behind a removed one move up. For A, B, A and the
    // name A, index 0 goes first, the next search finds 1, and the one after that finds nothing.
    Check(list->Find(text, &index), nullptr);
  }
}

void RemoveSelectedVideoProcessorByName(IzrmmConvert13* convert, LPCSTR name, bool every) {
  CComPtr<IzrmmConvert13> object(convert);
  CComPtr<IzrmmProcessors> selected;
  Check(object->get_SelectedVideoProcessors(&selected), nullptr);
  RemoveProcessorByName(selected, name, every);
}

// Failures leave here as the HRESULT exception without a context text. RemoveAllAudioProcessors
// calls its counterpart inside a guard, RemoveAllVideoProcessors calls this one directly.
void RemoveAllSelectedVideoProcessors(IzrmmConvert13* convert) {
  CComPtr<IzrmmConvert13> object(convert);
  CComPtr<IzrmmProcessors> selected;
  Check(object->get_SelectedVideoProcessors(&selected), nullptr);
  Check(selected->RemoveAll(), nullptr);
}

void RemoveAllSelectedAudioProcessors(IzrmmConvert13* convert) {
  CComPtr<IzrmmConvert13> object(convert);
  CComPtr<IzrmmProcessors> selected;
  Check(object->get_SelectedAudioProcessors(&selected), nullptr);
  Check(selected->RemoveAll(), nullptr);
}

void SelectCompressorByName(IzrmmCompressors* compressors, LPCSTR name) {
  CComPtr<IzrmmCompressors> list(compressors);
  CString context = CatalogueText(12, name);
  LONG count = 0;
  Check(list->get_Count(&count), context);
  // With no compressors at all the selection is not touched.
  if (count == 0) return;
  LONG index = -1;
  Check(list->Find(CComBSTR(name ? name : ""), &index), context);
  // A name that is not found clears the selection instead of failing, so a caller that must know
  // has to read the selection back.
  Check(list->put_Selection(index < 0 ? -1 : index), context);
}

CString GetSelectedCompressorName(IzrmmCompressors* compressors) {
  CComPtr<IzrmmCompressors> list(compressors);
  LONG count = 0;
  Check(list->get_Count(&count), GetMessageText(8));
  // No compressors and no selection both give an empty string; only a failing library call throws,
  // and its text tells which step failed.
  if (count == 0) return CString();
  LONG selection = -1;
  Check(list->get_Selection(&selection), GetMessageText(13));
  if (selection < 0) return CString();
  CComPtr<IzrmmCompressor> item;
  Check(list->Item(selection, &item), GetMessageText(9));
  CComBSTR name;
  Check(item->get_Name(&name), GetMessageText(14));
  return FromBstr(name);
}

// Fills two arrays in step: the same index in both belongs to the same compressor. Whatever they
// held before is removed.
int ReadCompressorNames(IzrmmCompressors* compressors, CStringArray& names, CStringArray& friendlyNames) {
  names.RemoveAll();
  friendlyNames.RemoveAll();
  CComPtr<IzrmmCompressors> list(compressors);
  LONG count = 0;
  Check(list->get_Count(&count), GetMessageText(8));
  int added = 0;
  for (LONG i = 0; i < count; ++i) {
    CComPtr<IzrmmCompressor> item;
    // An entry that cannot be fetched ends the whole reading with an exception, and the arrays
    // then hold the entries read so far.
    Check(list->Item(i, &item), GetMessageText(9));
    CComBSTR friendly, name;
    // A name that cannot be read is treated as empty, so one faulty compressor does not spoil the
    // list.
    if (FAILED(item->get_FriendlyName(&friendly))) friendly.Empty();
    if (FAILED(item->get_Name(&name))) name.Empty();
    CString nameText = FromBstr(name), friendlyText = FromBstr(friendly);
    // Entries without a name are left out, since the name is what the selecting functions search
    // for. Positions in the arrays can therefore differ from those in the collection: if the
    // second of three has no name, names[1] is collection item 2.
    if (nameText.IsEmpty()) continue;
    names.Add(nameText);
    friendlyNames.Add(friendlyText.IsEmpty() ? CString("Unknown") : friendlyText);
    ++added;
  }
  return added;
}
