// Where a standard task writes its result.
#include "model/target_info.h"

#include <cstring>

#include "model/target_format.h"
#include "model/target_meta_options.h"
#include "text/message_catalogue.h"
#include "text/string_depository.h"

// Keeps the folder and file names of a conversion's result and derives from them the paths to
// write and the text to show. The folder and file name setters store a value, publish the text in
// the host's properties and notify the host; without a host those last two steps are skipped. The
// object also observes the host's target format, so a new format or video compressor refreshes the
// text, and a new format the extension too. For a PSP target the paths follow a fixed folder
// layout instead of the plain file name.
int CQVCONVTargetInfo::TargetInfoChanged = NextMessageId();

namespace {

// Text 0 marks the running number of still images. Texts 1 to 3 are the folder, number pattern and
// placeholder name used for MPEG-4, and 4 to 6 the same for H.264.
const CZRStringDepository& PSPLayout() {
  static const CZRStringDepository texts{{0, "###"},
                                         {1, "MP_ROOT\\100MNV01"},
                                         {2, "M4V%.5d.MP4"},
                                         {3, "M4V#####.MP4"},
                                         {4, "MP_ROOT\\101ANV01"},
                                         {5, "MAQ%.5d.MP4"},
                                         {6, "MAQ#####.MP4"}};
  return texts;
}

// Text 0 reports a name that IsValidFileName rejects, text 1 a path longer than 259 characters.
const CZRStringDepository& TargetNameMessages() {
  static const CZRStringDepository texts{
      {0,
       "Invalid target file name.\nFile name can't be blank, and can't contain any of the following "
       "characters:\n\\:?<>*|"},
      {1, "File name or extension is too long."}};
  return texts;
}

// The layout texts name folders in the Windows form; paths here use '/'.
CString NativeFolder(int id) {
  CString folder = PSPLayout().GetString(id);
  folder.Replace('\\', '/');
  return folder;
}

// Gives the part after the last dot: "a.b.avi" yields "avi", while "clip" and "clip." both yield
// an empty string.
CString ExtensionOf(const CString& name) {
  const int dot = name.ReverseFind('.');
  return (dot < 0 || dot == name.GetLength() - 1) ? CString() : name.Mid(dot + 1);
}

// Drops the folder and then the last extension, so "out/a.b.avi" becomes "a.b".
CString TitleOf(const CString& path) {
  CString name = ExtractFileName(path);
  const int dot = name.ReverseFind('.');
  return dot < 0 ? name : name.Left(dot);
}

}  // namespace

CString GetPSPLayoutText(int id) { return PSPLayout().GetString(id); }
CString GetTargetNameMessage(int id) { return TargetNameMessages().GetString(id); }

CQVCONVTargetInfo::CQVCONVTargetInfo() : m_fileUtility(GetFileUtility()) {}

CQVCONVTargetInfo::~CQVCONVTargetInfo() = default;

// These messages arrive only after InitFromSource has attached this object to the format.
BEGIN_ZRNOTIFY_MAP(CQVCONVTargetInfo)
  ZRNOTIFY_HANDLER(CQVCONVTargetFormat::FormatChanged, OnFormatChanged)
  ZRNOTIFY_HANDLER(CQVCONVTargetFormat::VideoCompressorChanged, OnVideoCompressorChanged)
END_ZRNOTIFY_MAP()

void CQVCONVTargetInfo::OnHostChanged() {
  if (m_pHost) InitFromSource();
}

void CQVCONVTargetInfo::OnHostChanging(IQVCONVTargetInfoHost*) {
  // The format holds this object as an observer; leaving it breaks that cycle.
  if (m_observedFormat) {
    // Detaches while the reference is still held, with the same IObserver pointer that Attach was
    // given.
    m_observedFormat->Detach(static_cast<IObserver*>(this));
    m_observedFormat = nullptr;
  }
}

SmartPtr<CQVCONVTargetFormat> CQVCONVTargetInfo::GetFormat() {
  if (!m_pHost) return nullptr;
  return m_pHost->GetTargetFormat();
}

CString CQVCONVTargetInfo::GetTargetExtension() {
  SmartPtr<CQVCONVTargetFormat> format = GetFormat();
  return format ? format->GetTargetExtension() : CString();
}

void CQVCONVTargetInfo::SendChanged() {
  if (!m_pHost) return;  // a record loaded before the task took it
  CZRMessage message(TargetInfoChanged);
  m_pHost->Notify(nullptr, &message);
}

void CQVCONVTargetInfo::InitFromSource() {
  CString path = GetHost()->GetSourceFilePath();
  // Replaces characters that a target name may not hold, in the folder part as well: "a<b>|c.avi"
  // becomes "a(b)_c.avi". This must precede SetFileName, which throws on an invalid name.
  path.Replace('"', '_');
  path.Replace('|', '_');
  path.Replace('<', '(');
  path.Replace('>', ')');
  path.Replace('\n', ' ');
  path.Replace('\r', ' ');
  if (!IsValidPathLength(path)) throw CZRException(GetMessageText(135));
  SetFileName(m_fileUtility->GetFileName(path), TRUE);
  SetFolder(m_fileUtility->GetPath(path));
  SmartPtr<CQVCONVTargetFormat> format = GetFormat();
  // Attaches once per format object: a second call with the same format skips this, and a
  // different format first releases the old one.
  if (format && format != m_observedFormat) {
    OnHostChanging(m_pHost);
    format->Attach(static_cast<IObserver*>(this));
    m_observedFormat = format;
  }
}

void CQVCONVTargetInfo::ResetFolderFromSource() {
  const CString path = GetHost()->GetSourceFilePath();
  if (!IsValidPathLength(path)) throw CZRException(GetMessageText(135));
  SetFolder(m_fileUtility->GetPath(path));
}

void CQVCONVTargetInfo::SetFolder(LPCSTR folder) {
  // An unchanged folder sends no message. The comparison is case-sensitive, unlike the one for
  // file names.
  if (m_strFolder == folder) return;
  m_strFolder = folder;
  UpdateTargetProperty();
  SendChanged();
}

void CQVCONVTargetInfo::SetFileName(LPCSTR name, BOOL resetAlternate) {
  // A name differing only in case counts as unchanged, and the return also skips the reset of the
  // alternate name.
  if (m_strFileName.CompareNoCase(name) == 0) return;
  if (resetAlternate) SetAlternateFileName("");
  // Taken from the name as given, before the target's extension replaces it; the test below needs
  // the original.
  const CString givenExtension = ExtensionOf(name);
  const CString newName = ReplaceFileExtension(name, GetTargetExtension());
  if (!IsValidFileName(newName)) throw CZRException(GetTargetNameMessage(0));
  // The alternate name follows the new name when there was no name yet or the given extension
  // differs from the current one. With "clip.mp4" stored and an mp4 target, "film.avi" sets both
  // names to "film.mp4", while "film.mp4" sets just the file name.
  if (m_strFileName.IsEmpty() || ExtensionOf(m_strFileName).CompareNoCase(givenExtension) != 0)
    SetAlternateFileName(newName);
  m_strFileName = newName;
  UpdateTargetProperty();
  SendChanged();
}

void CQVCONVTargetInfo::SetAlternateFileName(LPCSTR name) {
  if (m_strAlternateFileName.CompareNoCase(name) != 0) m_strAlternateFileName = name;
}

void CQVCONVTargetInfo::SetTargetPath(LPCSTR path, BOOL resetAlternate) {
  // Checked before anything is stored: 259 characters pass, 260 throw.
  if (std::strlen(path) > 259) throw CZRInvalidArgumentException(GetTargetNameMessage(1));
  SetFileName(m_fileUtility->GetFileName(path), resetAlternate);
  SetFolder(m_fileUtility->GetPath(path));
  // Needed again after SetFileName, which may have returned early or set the alternate itself.
  // With it empty, GetOutputPath uses the file name.
  if (resetAlternate) SetAlternateFileName("");
}

void CQVCONVTargetInfo::SetPSPFileName(LPCSTR name) {
  if (m_strPSPFileName == name) return;
  m_strPSPFileName = name;
  SendChanged();
  UpdateTargetProperty();
}

void CQVCONVTargetInfo::RefreshFileNameExtension() {
  // If the extension is already right, SetFileName sees an equal name and returns. Otherwise the
  // extensions differ, so the alternate name becomes the new name too.
  SetFileName(ReplaceFileExtension(m_strFileName, GetTargetExtension()), TRUE);
}

bool CQVCONVTargetInfo::IsStillTarget() {
  SmartPtr<CQVCONVTargetFormat> format = GetFormat();
  return format && format->IsStillImages();
}

bool CQVCONVTargetInfo::IsPSPTarget() {
  SmartPtr<CQVCONVTargetFormat> format = GetFormat();
  return format && format->IsPSP();
}

bool CQVCONVTargetInfo::IsPSPMPEG4() {
  SmartPtr<CQVCONVTargetFormat> format = GetFormat();
  return format && format->IsPSP() && format->IsVideoCompressorMPEG4();
}

bool CQVCONVTargetInfo::IsPSPH264() {
  SmartPtr<CQVCONVTargetFormat> format = GetFormat();
  return format && format->IsPSP() && format->IsVideoCompressorH264();
}

// Tells which set of layout texts applies: 0 for MPEG-4, 1 for H.264, 2 for another compressor or
// no format.
int CQVCONVTargetInfo::GetPSPKind() {
  SmartPtr<CQVCONVTargetFormat> format = GetFormat();
  if (format && format->IsVideoCompressorMPEG4()) return 0;
  if (format && format->IsVideoCompressorH264()) return 1;
  return 2;
}

CString CQVCONVTargetInfo::GetPSPTargetPath() {
  const int kind = GetPSPKind();
  const CString subfolder = NativeFolder(kind == 1 ? 4 : 1);
  CString name = ExtractFileName(m_strPSPFileName);
  // Until a PSP name is set, the placeholder stands in. For MPEG-4 the path then ends in
  // "MP_ROOT/100MNV01/M4V#####.MP4".
  if (name.IsEmpty()) name = GetPSPLayoutText(kind == 0 ? 3 : 6);
  return CombinePath(CombinePath(m_strFolder, subfolder), name);
}

CString CQVCONVTargetInfo::GetPSPNameFormatPath() {
  const int kind = GetPSPKind();
  // Only the number field may act as a format directive: a '%' of the folder is doubled.
  CString folder = CombinePath(m_strFolder, NativeFolder(kind == 1 ? 4 : 1));
  folder.Replace("%", "%%");
  return CombinePath(folder, GetPSPLayoutText(kind == 0 ? 2 : 5));
}

CString CQVCONVTargetInfo::FormatPSPName(int number) {
  CString path;
  // The pattern pads to five digits: number 7 with H.264 ends in "MP_ROOT/101ANV01/MAQ00007.MP4".
  // Doubled percent signs of the folder come out single again.
  path.Format(GetPSPNameFormatPath(), number);
  return path;
}

CString CQVCONVTargetInfo::GetTargetPath() {
  if (IsPSPTarget()) return GetPSPTargetPath();
  return CombinePath(m_strFolder, m_strFileName);
}

CString CQVCONVTargetInfo::GetOutputPath() {
  if (IsPSPTarget()) return GetPSPTargetPath();
  // The alternate name wins over the file name here, whereas GetTargetPath ignores it. A PSP
  // target uses neither.
  if (!m_strAlternateFileName.IsEmpty()) return CombinePath(m_strFolder, m_strAlternateFileName);
  return CombinePath(m_strFolder, m_strFileName);
}

void CQVCONVTargetInfo::UpdateTargetProperty() {
  if (!m_pHost) return;
  m_pHost->GetProperties().AddString("target", GetTargetText());
  m_pHost->GetPropertyFormats().AddInt("target", 1);
  m_pHost->SendPropertyChanged();
}

CString CQVCONVTargetInfo::GetTargetText() {
  CString text;
  if (IsPSPTarget()) {
    // IsPSPTarget is true only when there is a format, so GetFormat is not null here.
    text = GetFormat()->GetTags()->GetTag(QVTAG_MP4_TITLE);
  } else {
    CString path;
    if (IsStillTarget()) {
      // The number mark goes before the extension, which TitleOf cuts off below: "pic.jpg" is
      // shown as "pic###".
      const CString name = TitleOf(m_strFileName) + GetPSPLayoutText(0) + "." + ExtensionOf(m_strFileName);
      path = CombinePath(m_strFolder, name);
    } else {
      path = GetTargetPath();
    }
    text = TitleOf(path);
  }
  return text;
}

void CQVCONVTargetInfo::OnFormatChanged(ISubject*, IMessage*) {
  // Not covered by the next call, which does nothing when the extension stays the same, although
  // the text can still change, for example when the "###" of still images comes or goes.
  UpdateTargetProperty();
  RefreshFileNameExtension();
}

void CQVCONVTargetInfo::OnVideoCompressorChanged(ISubject*, IMessage*) { UpdateTargetProperty(); }

void CQVCONVTargetInfo::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // Loading reads the four strings in this same order, so both sides must change together.
    ar << m_strFolder << m_strFileName << m_strPSPFileName << m_strAlternateFileName;
    return;
  }
  // Reads into locals first, so an archive error leaves the members as they were.
  CString folder, file, psp, alternate;
  ar >> folder >> file >> psp >> alternate;
  m_strPSPFileName = psp;
  // Loading goes through the setters, so with a host the text is published and messages are sent,
  // and an invalid stored name throws.
  SetFolder(folder);
  SetFileName(file, TRUE);
  // After the name, which resets it: the stored alternate name is the one in force.
  m_strAlternateFileName = alternate;
}
