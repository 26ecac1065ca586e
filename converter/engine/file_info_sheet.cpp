// The "File Information" sheet.
#include "engine/file_info_sheet.h"

#include <atlbase.h>

#include "core/exception.h"
#include "core/file_utility.h"
#include "engine/media_info.h"
#include "objects/media_info.h"
#include "text/value_format.h"

namespace {

// Shows what is known about a media file in a modal sheet whose read-only pages come from dialog
// templates built here. The sheet starts with all three pages and every text at "None"; when its
// window opens, it reads the file and overwrites the texts it can obtain. Only then does the base
// class go on, and each page copies its texts into its controls by way of the id arrays. Pages for
// stream kinds that the file lacks are removed afterwards. A failed read is kept in the sheet
// across the modal loop and thrown again to the caller.
const UINT kGeneralControls[] = {1016, 1015, 1014, 1013, 1018, 1017};
// The position in an id array is the index into m_strValue: the frame width, text 1, goes to
// control 1001. A new value needs the same index here and in the reading code, and a template row
// with its id. This page already uses all 8 places of kMaxValues.
const UINT kVideoControls[] = {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007};
const UINT kAudioControls[] = {1008, 1009, 1010, 1011, 1012};

// One row of a page: its label and the control of its value.
constexpr DLGITEMTEMPLATE Label(int row, LPCSTR text) {
  return {.style = DWORD(WS_VISIBLE | SS_LEFT), .x = 10, .y = short(14 + 16 * row), .cx = 82, .cy = 8,
          .id = WORD(-1), .windowClass = "Static", .title = text};
}
constexpr DLGITEMTEMPLATE Value(int row, UINT id) {
  // Without word wrap a long text is cut off at the right edge instead of running into the next
  // row.
  return {.style = DWORD(WS_VISIBLE | SS_LEFTNOWORDWRAP), .x = 96, .y = short(14 + 16 * row), .cx = 150, .cy = 8,
          .id = WORD(id), .windowClass = "Static", .title = ""};
}
// An edit box, so that a long path can be scrolled and selected. It starts one unit above its
// label and is two units taller: in row 2 the label is at 46 and the box at 45.
constexpr DLGITEMTEMPLATE Field(int row, UINT id) {
  return {.style = DWORD(WS_VISIBLE | WS_TABSTOP | ES_READONLY | ES_AUTOHSCROLL), .x = 96, .y = short(13 + 16 * row),
          .cx = 150, .cy = 10, .id = WORD(id), .windowClass = "Edit", .title = ""};
}

const DLGITEMTEMPLATE kGeneralItems[] = {
    Label(0, "File Name:"), Field(0, 1016), Label(1, "Location:"), Field(1, 1015), Label(2, "Size:"),
    Field(2, 1014),         Label(3, "Modified:"), Field(3, 1013), Label(4, "Accessed:"), Field(4, 1018),
    Label(5, "Created:"),   Field(5, 1017)};
const DLGITEMTEMPLATE kVideoItems[] = {
    Label(0, "Video Compression:"), Value(0, 1000), Label(1, "Frame Width:"), Value(1, 1001),
    Label(2, "Frame Height:"),      Value(2, 1002), Label(3, "Play Length:"), Value(3, 1003),
    Label(4, "Frame Count:"),       Value(4, 1004), Label(5, "Frame Rate:"),  Value(5, 1005),
    Label(6, "Data Rate:"),         Value(6, 1006), Label(7, "Sample Size:"), Value(7, 1007)};
const DLGITEMTEMPLATE kAudioItems[] = {
    Label(0, "Audio Format:"),      Value(0, 1008), Label(1, "Average Data Rate:"), Value(1, 1009),
    Label(2, "Sample Rate:"),       Value(2, 1010), Label(3, "Audio Sample Size:"), Value(3, 1011),
    Label(4, "Channels:"),          Value(4, 1012)};

// The template keeps the pointer to the items, not a copy, so they must outlive it; the arrays
// passed in are static.
constexpr DLGTEMPLATE Page(LPCSTR title, const DLGITEMTEMPLATE* items, size_t count) {
  return {.style = DS_SETFONT | DS_CONTROL | WS_CHILD, .cdit = WORD(count), .cx = 256, .cy = 150, .title = title,
          .pointsize = 8, .typeface = "MS Shell Dlg", .items = items};
}
const DLGTEMPLATE kGeneralPage = Page("General", kGeneralItems, std::size(kGeneralItems));
const DLGTEMPLATE kVideoPage = Page("Video", kVideoItems, std::size(kVideoItems));
const DLGTEMPLATE kAudioPage = Page("Audio", kAudioItems, std::size(kAudioItems));

// Each IDD must be the one that the page's constructor hands to CPropertyPage, as it ties the page
// to its template.
const win32::ResourceItem kSheetResources[] = {
    win32::DialogResource(CQVFileInfoGeneralPropertyPage::IDD, kGeneralPage),
    win32::DialogResource(CQVFileInfoVideoPropertyPage::IDD, kVideoPage),
    win32::DialogResource(CQVFileInfoAudioPropertyPage::IDD, kAudioPage)};
ZR_DECLARE_RESOURCE_ITEMS(kSheetResources);

// Only failure codes throw; S_FALSE and other success codes pass.
void InfoCheck(HRESULT hr) {
  if (FAILED(hr)) throw CZRHRFailedException(hr);
}

// The value texts of one property; an unreadable property leaves the text as it was.
template <class T>
bool Read(IzrmmMediaInfo* info, HRESULT (STDMETHODCALLTYPE IzrmmMediaInfo1::*get)(T*), T& value) {
  return SUCCEEDED((info->*get)(&value));
}

void ReadVideo(IzrmmMediaInfo* info, CString* text) {
  CComBSTR name;
  // Shared by the reads below. A number is formatted only right after its own successful read, so
  // a leftover from another property is never shown.
  LONG n = 0;
  double d = 0;
  if (SUCCEEDED(info->get_StreamSubtypeName(&name))) text[0] = CString(name);
  if (Read(info, &IzrmmMediaInfo1::get_VideoWidth, n)) text[1].Format("%d Pixels", int(n));
  if (Read(info, &IzrmmMediaInfo1::get_VideoHeight, n)) text[2].Format("%d Pixels", int(n));
  if (Read(info, &IzrmmMediaInfo1::get_StreamDuration, d)) text[3].Format("%g Seconds", d);
  if (Read(info, &IzrmmMediaInfo1::get_VideoFrames, n)) text[4].Format("%d", int(n));
  // %g keeps six significant digits and drops trailing zeros: 29.97003 becomes "29.97" and 25
  // stays "25".
  if (Read(info, &IzrmmMediaInfo1::get_VideoFrameRate, d)) text[5].Format("%g Frames/Second", d);
  // Bits per second shown as kilobytes per second.
  if (Read(info, &IzrmmMediaInfo1::get_VideoBitRate, n)) text[6].Format("%g KB/Second", double(n) / 8192.0);
  if (Read(info, &IzrmmMediaInfo1::get_VideoBitCount, n)) text[7].Format("%d Bit", int(n));
}

void ReadAudio(IzrmmMediaInfo* info, CString* text) {
  CComBSTR name;
  LONG n = 0;
  if (SUCCEEDED(info->get_StreamSubtypeName(&name))) text[0] = CString(name);
  // This rate is in bytes, so it is divided by 1024 and not by 8192 as the video's bit rate is:
  // 16000 gives "15.625 KB/Second".
  if (Read(info, &IzrmmMediaInfo1::get_AudioAvgBytesPerSec, n)) text[1].Format("%g KB/Second", double(n) / 1024.0);
  if (Read(info, &IzrmmMediaInfo1::get_AudioSamplesPerSec, n)) text[2].Format("%g Khz", double(n) / 1000.0);
  if (Read(info, &IzrmmMediaInfo1::get_AudioBitsPerSample, n)) text[3].Format("%d Bit", int(n));
  if (Read(info, &IzrmmMediaInfo1::get_AudioChannels, n)) {
    if (n == 1)
      text[4] = "1 (Mono)";
    else if (n == 2)
      text[4] = "2 (Stereo)";
    else
      text[4].Format("%d", int(n));
  }
}

}  // namespace

CQVFileInfoPropertyPage::CQVFileInfoPropertyPage(UINT idd, const UINT* controls, int count)
    : CPropertyPage(idd), m_pControls(controls), m_nValues(count) {
  for (int i = 0; i < count; ++i) m_strValue[i] = "None";
}

void CQVFileInfoPropertyPage::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  // DDX_Text works in both directions: it fills the controls when the page opens and reads them
  // back when the page's data is saved.
  for (int i = 0; i < m_nValues; ++i) DDX_Text(pDX, int(m_pControls[i]), m_strValue[i]);
}

CQVFileInfoGeneralPropertyPage::CQVFileInfoGeneralPropertyPage()
    : CQVFileInfoPropertyPage(IDD, kGeneralControls, int(std::size(kGeneralControls))) {}

CQVFileInfoVideoPropertyPage::CQVFileInfoVideoPropertyPage()
    : CQVFileInfoPropertyPage(IDD, kVideoControls, int(std::size(kVideoControls))) {}

CQVFileInfoAudioPropertyPage::CQVFileInfoAudioPropertyPage()
    : CQVFileInfoPropertyPage(IDD, kAudioControls, int(std::size(kAudioControls))) {}

BEGIN_MESSAGE_MAP(CQVFileInfoPropertySheet, CPropertySheet)
  ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

CQVFileInfoPropertySheet::CQVFileInfoPropertySheet(LPCSTR fileName, CWnd* pParentWnd)
    : CPropertySheet("File Information", pParentWnd), m_strFileName(fileName) {
  m_psh.dwFlags |= PSH_NOAPPLYNOW | PSH_HASHELP;
  // The streams are not known yet, so every page is added here and OnInitDialog takes out those
  // without a stream.
  AddPage(&m_general);
  AddPage(&m_video);
  AddPage(&m_audio);
}

INT_PTR CQVFileInfoPropertySheet::DoModal() {
  m_failure = nullptr;
  INT_PTR result = CPropertySheet::DoModal();
  if (m_failure) std::rethrow_exception(std::exchange(m_failure, nullptr));
  return result;
}

// The empty handler ends WM_CONTEXTMENU here, so the base class does not get to act on it.
void CQVFileInfoPropertySheet::OnContextMenu(CWnd*, CPoint) {}

void CQVFileInfoPropertySheet::ReadFile(bool& hasVideo, bool& hasAudio) {
  CComPtr<IzrmmMediaInfo> info;
  InfoCheck(CoCreateInstance(CLSID_zrmmMediaInfo, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IzrmmMediaInfo),
                             reinterpret_cast<void**>(&info)));
  InfoCheck(info->put_sourcefile(CComBSTR(m_strFileName)));
  LONG count = 0;
  InfoCheck(info->get_OutputStreams(&count));
  for (LONG i = 0; i < count; ++i) {
    // The getters that follow answer for the stream selected here, so this must come before them.
    InfoCheck(info->put_CurrentStream(i));
    CComBSTR type;
    // A stream whose type can't be read is skipped, while a failure to select one ends the whole
    // reading.
    if (FAILED(info->get_StreamType(&type))) continue;
    const CString text(type);
    // With several streams of one kind, each later one overwrites the texts it can supply.
    if (text.CompareNoCase(kZRStreamTypeAudio) == 0) {
      hasAudio = true;
      ReadAudio(info, m_audio.m_strValue);
    } else if (text.CompareNoCase(kZRStreamTypeVideo) == 0) {
      hasVideo = true;
      ReadVideo(info, m_video.m_strValue);
    }
  }
  info->ResetSource();

  SmartPtr<CZRFileUtility> files = GetFileUtility();
  m_general.m_strValue[0] = files->GetFileName(m_strFileName);
  CString folder = files->GetPath(m_strFileName);
  // Drops one trailing separator, so "C:\Clips\" is shown as "C:\Clips".
  if (!folder.IsEmpty() && (folder.Right(1) == "\\" || folder.Right(1) == "/")) folder.Delete(folder.GetLength() - 1);
  m_general.m_strValue[1] = folder;
  ULONGLONG size = 0;
  if (GetFileSize64(m_strFileName, size)) m_general.m_strValue[2] = FormatByteSizeDetailed(size);
  CTime time;
  if (files->GetFileLastWriteTime(m_strFileName, time)) m_general.m_strValue[3] = time.Format("%#c");
  if (files->GetFileLastAccessTime(m_strFileName, time)) m_general.m_strValue[4] = time.Format("%A, %B %d, %Y");
  if (files->GetFileCreationTime(m_strFileName, time)) m_general.m_strValue[5] = time.Format("%#c");
}

BOOL CQVFileInfoPropertySheet::OnInitDialog() {
  bool hasVideo = false, hasAudio = false;
  try {
    CWaitCursor wait;
    // Must run before the base class's OnInitDialog, because a page copies its texts into its
    // controls when its own window is created.
    ReadFile(hasVideo, hasAudio);
  } catch (...) {
    // Passed on by DoModal once the loop is left: the sheet is not shown.
    m_failure = std::current_exception();
    EndDialog(IDCANCEL);
    return FALSE;
  }
  const BOOL result = CPropertySheet::OnInitDialog();
  if (!hasVideo) RemovePage(&m_video);
  if (!hasAudio) RemovePage(&m_audio);
  // With OK hidden, the cancel button, renamed below, is the one that closes the sheet.
  if (CWnd* ok = GetDlgItem(IDOK)) ok->ShowWindow(SW_HIDE);
  SetDlgItemText(IDCANCEL, "Close");
  return result;
}
