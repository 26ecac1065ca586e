// The overwrite decision for an existing target and the renaming template of Rename.
#include "model/overwrite_settings.h"

#include "core/exception.h"
#include "text/message_catalogue.h"
#include "text/string_depository.h"

namespace qv_overwrite {

// Function-local statics are built on first use, so these texts do not depend on the order in
// which globals are initialised.
const CZRStringDepository& RenamingTemplateText() {
  static const CZRStringDepository texts{{0, "<SRC>_<NUM>"}};
  return texts;
}

const CZRStringDepository& RenamingMessages() {
  static const CZRStringDepository texts{
      {0,
       "Couldn't rename file, please change your rename options, or rename the file(s) on your file system to "
       "remove the naming conflict."},
      {1,
       "The file name or extension is too long. Please modify the resulting file name or the renaming options to "
       "get smaller file name."}};
  return texts;
}

// The process-wide settings record and processor of the renaming template.
// The flags kept in the record beside each counter start at 1.
CZRNamingSettings& NamingSettings() {
  static CZRNamingSettings settings = [] {
    CZRNamingSettings s;
    s.numReserved = s.alphaReserved = s.alphaNumReserved = 1;
    return s;
  }();
  return settings;
}

CZRNamingTemplateProcessor& NamingProcessor() {
  static CZRNamingTemplateProcessor processor;
  return processor;
}

CQVCONVJobOverwriteSettings::AskFunction g_ask = nullptr;
SmartPtr<CQVCONVJobOverwriteSettings> g_settings;

}  // namespace qv_overwrite

using namespace qv_overwrite;

CString GetRenamingMessageText(int index) { return RenamingMessages().GetString(index); }

// ---- renaming template ----

CQVCONVRenamingTemplateModel::CQVCONVRenamingTemplateModel() {
  NamingProcessor().ApplySettings(NamingSettings());
  // 63 is binary 111111, one bit for each of the tags 0 to 5.
  NamingProcessor().SetTagMask(63);
}

CQVCONVRenamingTemplateModel::~CQVCONVRenamingTemplateModel() = default;

void CQVCONVRenamingTemplateModel::ApplySettings() { NamingProcessor().ApplySettings(NamingSettings()); }

CString CQVCONVRenamingTemplateModel::BuildName(LPCSTR sourceName) {
  return NamingProcessor().Expand(RenamingTemplateText().GetString(0), sourceName);
}

// Gives out the shared record itself, so an edit is seen by every template model; MakeUniqueName
// hands it to the processor before it builds names.
CZRNamingSettings& CQVCONVRenamingTemplateModel::GetSettings() { return NamingSettings(); }

void CQVCONVRenamingTemplateModel::Serialize(CArchive& ar) {
  CZRNamingSettings& s = NamingSettings();
  if (ar.IsStoring()) {
    // The order of the fields is the file format; the reading half below must follow it exactly.
    ar << s.numPadding << s.numReserved << s.numPaddingTemplate << s.numStep << s.numStart;
    ar << s.alphaPadding << s.alphaReserved << s.alphaPaddingTemplate << s.alphaStep << s.alphaStart
       << s.alphaUpperCase << s.alphaFirstLetter << s.alphaLastLetter;
    ar << s.alphaNumPadding << s.alphaNumReserved << s.alphaNumPaddingTemplate << s.alphaNumStep << s.alphaNumStart
       << s.alphaNumUpperCase << s.alphaNumFirstLetter << s.alphaNumLastLetter << s.alphaNumFirstDigit
       << s.alphaNumLastDigit;
    ar << s.dateFormat << s.timeFormat << s.caseOption;
    return;
  }
  // Read whole before anything changes: a damaged record leaves the settings as they were.
  CZRNamingSettings r = s;
  ar >> r.numPadding >> r.numReserved >> r.numPaddingTemplate >> r.numStep >> r.numStart;
  ar >> r.alphaPadding >> r.alphaReserved >> r.alphaPaddingTemplate >> r.alphaStep >> r.alphaStart >>
      r.alphaUpperCase >> r.alphaFirstLetter >> r.alphaLastLetter;
  ar >> r.alphaNumPadding >> r.alphaNumReserved >> r.alphaNumPaddingTemplate >> r.alphaNumStep >> r.alphaNumStart >>
      r.alphaNumUpperCase >> r.alphaNumFirstLetter >> r.alphaNumLastLetter >> r.alphaNumFirstDigit >>
      r.alphaNumLastDigit;
  ar >> r.dateFormat >> r.timeFormat >> r.caseOption;
  // Settings the processor refuses are not taken: the earlier ones stay in force.
  try {
    NamingProcessor().ApplySettings(r);
  } catch (...) {
    // Puts the processor back on the old settings, which s still holds, and rethrows so that the
    // loader learns of the failure.
    NamingProcessor().ApplySettings(s);
    throw;
  }
  // The shared record changes last, so it never holds settings that the processor has refused.
  s = r;
}

// ---- overwrite settings ----

CQVCONVJobOverwriteSettings::CQVCONVJobOverwriteSettings()
    : m_template(new CQVCONVRenamingTemplateModel), m_fileUtility(new CZRFileUtility) {}

CQVCONVJobOverwriteSettings::~CQVCONVJobOverwriteSettings() = default;

void CQVCONVJobOverwriteSettings::SetAskFunction(AskFunction ask) { g_ask = ask; }

void CQVCONVJobOverwriteSettings::ResetAnswer() {
  m_nAnswer = -1;
  m_bAborted = 0;
}

int CQVCONVJobOverwriteSettings::Ask(LPCSTR fileName, BOOL allowSkip) {
  CString question;
  question.Format("File \"%s\" already exists.", fileName);
  const UINT result = g_ask ? g_ask("Overwrite", question, allowSkip ? 0 : 1) : 0;
  int answer = -1;
  // The highest bit wins when several are set. A result of 0x102 gives answer 1 and, through
  // 0x100, remembers it, so later existing targets are skipped without a question.
  if (result & 8)
    answer = 3;
  else if (result & 4)
    answer = 2;
  else if (result & 2)
    answer = 1;
  else if (result & 1)
    answer = 0;
  if (result & 0x100) m_nAnswer = answer;
  return answer;
}

int CQVCONVJobOverwriteSettings::CheckTarget(CString& path) {
  // After an abort every further target is refused, even one that does not exist yet, until
  // ResetAnswer clears the flag.
  if (m_bAborted) return 0;
  if (!FileExists(path)) return 1;
  int answer;
  // A remembered answer outranks the mode. Modes 0 to 3 have the same numbers as the answers and
  // serve directly; only ModeAsk needs the dialog.
  if (m_nAnswer >= 0)
    answer = m_nAnswer;
  else if (m_nMode == ModeAsk)
    answer = Ask(path, TRUE);
  else
    answer = m_nMode;
  switch (answer) {
    case 0:
      return 1;
    case 1:
      return 0;
    case 2: {
      const CString extension = m_fileUtility->GetExtension(path);
      CString pattern;
      if (extension.IsEmpty())
        pattern = "*.*";
      else
        pattern.Format("*.%s", static_cast<LPCSTR>(extension));
      CStringArray matches;
      ListFilesMatching(matches, CombinePath(m_fileUtility->GetPath(path), pattern));
      // One more try than there are files with this extension: with 3 matches, 4 different
      // candidates cannot all be taken.
      MakeUniqueName(path, static_cast<int>(matches.GetSize()) + 1);
      return 1;
    }
    case 3:
      m_bAborted = 1;
      return 0;
    default:
      // A question left without an answer (-1) ends here, as does a mode outside the enum; the
      // path is unchanged.
      throw CZRException(GetMessageText(123));
  }
}

// Walks through the template's names until one is free in the target's own folder. The caller's
// path is written only on success, so it keeps its old value when either exception leaves.
void CQVCONVJobOverwriteSettings::MakeUniqueName(CString& path, int tries) {
  const CString folder = m_fileUtility->GetPath(path);
  const CString name = m_fileUtility->GetFileName(path);
  const CString extension = m_fileUtility->GetExtension(path);
  const int dot = name.ReverseFind('.');
  // Only the last extension goes: "a.b.mp4" gives "a.b", and a name without a dot is used whole.
  const CString title = dot < 0 ? name : name.Left(dot);
  // Starts the counters over for each target; inside the loop they must run on, or every try would
  // build the same name.
  m_template->ApplySettings();
  for (int i = 0; i < tries; ++i) {
    // The added dot gives ReplaceFileExtension an empty extension to replace; without it, the text
    // after a dot within the title would be taken for one.
    const CString candidate = ReplaceFileExtension(m_template->BuildName(title) + ".", extension);
    const CString full = CombinePath(folder, candidate);
    // The Windows limit MAX_PATH, 260, includes the terminating null, so 259 characters is the
    // longest path accepted.
    if (full.GetLength() >= 260) throw CZRException(GetRenamingMessageText(1));
    if (!FileExists(full)) {
      path = full;
      return;
    }
  }
  throw CZRException(GetRenamingMessageText(0));
}

// The remembered answer and the abort flag are not stored, since they belong to one run of the
// queue.
void CQVCONVJobOverwriteSettings::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_nMode;
  } else {
    INT32 mode = 0;
    ar >> mode;
    m_nMode = mode;
  }
  m_template->Serialize(ar);
}

SmartPtr<CQVCONVJobOverwriteSettings> GetJobOverwriteSettings() {
  // The global keeps its own reference, so the instance and its remembered answer outlive the
  // callers' pointers.
  if (g_settings.IsNull()) g_settings = new CQVCONVJobOverwriteSettings;
  return g_settings;
}
