// GetOpenFileName and GetSaveFileName over the Qt file dialog.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <string>

#include "filedialog_internal.h"
#include "win32/filedialog.h"
#include "win32/text.h"

namespace zr::ui {
namespace {

// Answers the open and save file name calls by turning the caller's structure into a
// FileDialogRequest, running the dialog and writing the choice back into the caller's buffers. The
// A and W forms share one template, with a small text converter per character type. The error code
// is kept per thread and cleared at the start of each call, so FALSE with code 0 means the dialog
// gave no choice, and CommDlgExtendedError has to be asked on the thread that made the call.
thread_local DWORD t_commDlgError = 0;

// The character-set forms of the structure behind one implementation.
template <class Ch>
struct OfnText;
// Narrow text is UTF-8 both ways, so sizes and offsets in the A form count bytes.
template <>
struct OfnText<char> {
  static QString From(const char* s, size_t n) { return QString::fromUtf8(s, qsizetype(n)); }
  static std::basic_string<char> To(const QString& s) { return s.toStdString(); }
};
template <>
struct OfnText<char16_t> {
  static QString From(const char16_t* s, size_t n) { return QString::fromUtf16(s, qsizetype(n)); }
  static std::basic_string<char16_t> To(const QString& s) { return s.toStdU16String(); }
};

template <class Ch>
size_t OfnLength(const Ch* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

template <class Ch>
QString OfnString(const Ch* s) {
  return s ? OfnText<Ch>::From(s, OfnLength(s)) : QString();
}

// Description/pattern pairs of a double-0-terminated list.
template <class Ch>
std::vector<std::pair<QString, QString>> OfnFilters(const Ch* list) {
  std::vector<std::pair<QString, QString>> out;
  if (!list) return out;
  // An empty description ends the list: "Text\0*.txt\0\0" gives one pair, then the second 0 in a
  // row stops the loop.
  while (*list) {
    QString name = OfnString(list);
    list += OfnLength(list) + 1;
    // A description with no pattern after it is dropped and ends the list.
    if (!*list) break;
    QString masks = OfnString(list);
    list += OfnLength(list) + 1;
    out.push_back({name, masks});
  }
  return out;
}

template <class Ch, class Ofn>
BOOL RunOfnDialog(Ofn* ofn, bool save) {
  t_commDlgError = 0;
  // Nothing from pvReserved on is read here, so a shorter structure that stops before it is
  // accepted.
  if (!ofn || ofn->lStructSize < offsetof(Ofn, pvReserved)) {
    t_commDlgError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
    t_commDlgError = CDERR_INITIALIZATION;
    return FALSE;
  }
  FileDialogRequest request;
  request.owner = ofn->hwndOwner;
  request.save = save;
  request.multiSelect = !save && (ofn->Flags & OFN_ALLOWMULTISELECT);
  request.mustExist = (ofn->Flags & OFN_FILEMUSTEXIST) != 0;
  request.overwritePrompt = save && (ofn->Flags & OFN_OVERWRITEPROMPT);
  request.title = OfnString(ofn->lpstrTitle);
  request.defaultExtension = OfnString(ofn->lpstrDefExt);
  request.filters = OfnFilters(ofn->lpstrFilter);
  // nFilterIndex counts from 1 and the request from 0: 3 becomes 2, and 0 falls back to the first
  // filter.
  request.filterIndex = ofn->nFilterIndex ? int(ofn->nFilterIndex) - 1 : 0;
  // The buffer's text is the initial name; a path in it also gives the folder.
  size_t initialLength = 0;
  while (initialLength < ofn->nMaxFile && ofn->lpstrFile[initialLength]) ++initialLength;
  // The scan above stops at nMaxFile, so a buffer without a terminator is not read past its end.
  QString initial = OfnText<Ch>::From(ofn->lpstrFile, initialLength);
  request.folder = OfnString(ofn->lpstrInitialDir);
  if (initial.contains(QLatin1Char('/'))) {
    QFileInfo info(initial);
    // lpstrInitialDir wins over the path's folder. Without it, "/a/b.txt" opens "/a" with "b.txt"
    // as the name.
    if (request.folder.isEmpty()) request.folder = info.absolutePath();
    request.fileName = info.fileName();
  } else {
    request.fileName = initial;
  }

  QFileDialog* live = nullptr;
  FileDialogOutcome out = RunFileDialog(request, nullptr, &live);
  if (!out.accepted || out.files.isEmpty()) return FALSE;

  // One file: its path. Several: the folder, then the names; a second 0 ends the list.
  std::basic_string<Ch> result;
  WORD fileOffset = 0, extensionOffset = 0;
  if (out.files.size() == 1) {
    QFileInfo info(out.files.first());
    result = OfnText<Ch>::To(QDir::cleanPath(info.absoluteFilePath()));
    // Offsets are taken from the end, before the terminators are added: "/home/a.txt" has 11
    // characters, so the name starts at 11 - 5 = 6 and the extension at 11 - 3 = 8.
    fileOffset = WORD(result.size() - OfnText<Ch>::To(info.fileName()).size());
    QString suffix = info.suffix();
    extensionOffset = suffix.isEmpty() ? 0 : WORD(result.size() - OfnText<Ch>::To(suffix).size());
    result.push_back(0);
  } else {
    result = OfnText<Ch>::To(QFileInfo(out.files.first()).absolutePath());
    result.push_back(0);
    // "a" and "b" chosen in "/d" give "/d\0a\0b\0\0", with the first name at offset 3.
    fileOffset = WORD(result.size());
    for (const QString& f : out.files) {
      result += OfnText<Ch>::To(QFileInfo(f).fileName());
      result.push_back(0);
    }
  }
  result.push_back(0);
  // The size already counts both terminators, so "/home/a.txt" needs room for 13.
  if (result.size() > ofn->nMaxFile) {
    t_commDlgError = FNERR_BUFFERTOOSMALL;
    size_t need = result.size();
    if constexpr (sizeof(Ch) == 1) {
      if (ofn->nMaxFile >= 2) {
        // The needed size goes into the first two bytes, low byte first: 300 is stored as 0x2C,
        // 0x01.
        ofn->lpstrFile[0] = Ch(need & 0xFF);
        ofn->lpstrFile[1] = Ch((need >> 8) & 0xFF);
      }
    } else {
      ofn->lpstrFile[0] = Ch(need > 0xFFFF ? 0xFFFF : need);
    }
    return FALSE;
  }
  std::copy(result.begin(), result.end(), ofn->lpstrFile);
  ofn->nFileOffset = fileOffset;
  ofn->nFileExtension = extensionOffset;
  // Without filters the caller's index stays as it was.
  if (!request.filters.empty()) ofn->nFilterIndex = DWORD(out.filterIndex + 1);
  if (ofn->lpstrFileTitle && ofn->nMaxFileTitle && out.files.size() == 1) {
    std::basic_string<Ch> title = OfnText<Ch>::To(QFileInfo(out.files.first()).fileName());
    size_t n = std::min<size_t>(title.size(), ofn->nMaxFileTitle - 1);
    std::copy(title.begin(), title.begin() + ptrdiff_t(n), ofn->lpstrFileTitle);
    ofn->lpstrFileTitle[n] = 0;
  }
  // Cleared first, so a flag left from an earlier call with the same structure does not survive.
  ofn->Flags &= ~DWORD(OFN_EXTENSIONDIFFERENT);
  if (ofn->lpstrDefExt && out.files.size() == 1 &&
      QFileInfo(out.files.first()).suffix().compare(OfnString(ofn->lpstrDefExt), Qt::CaseInsensitive) != 0)
    ofn->Flags |= OFN_EXTENSIONDIFFERENT;
  return TRUE;
}

}  // namespace
}  // namespace zr::ui

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) { return zr::ui::RunOfnDialog<char>(ofn, false); }
BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) { return zr::ui::RunOfnDialog<char16_t>(ofn, false); }
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) { return zr::ui::RunOfnDialog<char>(ofn, true); }
BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn) { return zr::ui::RunOfnDialog<char16_t>(ofn, true); }
DWORD CommDlgExtendedError() { return zr::ui::t_commDlgError; }
