// The folder browser: Qt's file dialog picking a folder, with the browser window's messages and
// callback, and item id lists holding a path.
#include <QFileDialog>
#include <QFileInfo>

#include <cstring>
#include <mutex>
#include <string>

#include <objbase.h>

#include "dialog_internal.h"
#include "filedialog_internal.h"
#include "win32/folderbrowse.h"
#include "win32/text.h"

namespace zr::ui {
namespace {

// Lets the user pick a folder, or also a file with BIF_BROWSEINCLUDEFILES, through RunFileDialog,
// and hands the choice back as an id list. Such a list is one item holding the path as UTF-8;
// PidlOfPath builds it and PathOfPidl reads it, also for the shell calls at the end. While the
// dialog runs, a BrowseRun on the stack ties it to a hidden window: dialog events go out through
// the caller's callback, and BFFM_ messages sent to that window act on the dialog.
constexpr char16_t kBrowseClass[] = u"ZrFolderBrowser";

// Layout: a USHORT size that counts itself, the path with its 0, then a USHORT 0 that ends the
// list. "/home" gives an item of 2 + 5 + 1 = 8 bytes in a block of 10. The caller owns the block
// and releases it with ILFree or CoTaskMemFree.
PIDLIST_ABSOLUTE PidlOfPath(const std::string& path) {
  // The limit keeps the item size within a USHORT.
  if (path.empty() || path.size() > 0xFFF0) return nullptr;
  size_t item = sizeof(USHORT) + path.size() + 1;
  auto* p = static_cast<BYTE*>(CoTaskMemAlloc(item + sizeof(USHORT)));
  if (!p) return nullptr;
  USHORT cb = USHORT(item), end = 0;
  std::memcpy(p, &cb, sizeof cb);
  std::memcpy(p + sizeof cb, path.c_str(), path.size() + 1);
  std::memcpy(p + item, &end, sizeof end);
  return reinterpret_cast<PIDLIST_ABSOLUTE>(p);
}

// The path an id list holds; empty when it is not one of ours.
std::string PathOfPidl(PCIDLIST_ABSOLUTE pidl) {
  if (!pidl) return {};
  const auto* p = reinterpret_cast<const BYTE*>(pidl);
  USHORT cb;
  // Copied out rather than read through a USHORT pointer, as the list may not be aligned.
  std::memcpy(&cb, p, sizeof cb);
  // An item of 3 bytes or less has no room for a path; this also catches the bare 0 of an empty
  // list.
  if (cb <= sizeof(USHORT) + 1) return {};
  const char* text = reinterpret_cast<const char*>(p + sizeof cb);
  size_t n = cb - sizeof(USHORT) - 1;
  // The text has to end exactly where the size says and hold no 0 before that. For a size of 8, n
  // is 5 and text[5] must be the 0.
  if (text[n] != 0 || std::memchr(text, 0, n)) return {};
  return std::string(text, n);
}

// Lives for one BrowseForFolderPath call. RunFileDialog sets live before it shows the dialog and
// clears it afterwards, so the callback can already move the selection during BFFM_INITIALIZED.
struct BrowseRun : FileDialogListener {
  HWND window = nullptr;
  BFFCALLBACK callback = nullptr;
  LPARAM data = 0;
  QFileDialog* live = nullptr;
  bool includeFiles = false;

  void Call(UINT msg, LPARAM l) {
    if (callback) callback(window, msg, l, data);
  }
  void OnShown(QFileDialog*) override { Call(BFFM_INITIALIZED, 0); }
  void OnFolderChange() override {
    if (!live || !callback) return;
    PIDLIST_ABSOLUTE pidl = PidlOfPath(live->directory().absolutePath().toStdString());
    Call(BFFM_SELCHANGED, reinterpret_cast<LPARAM>(pidl));
    // The list belongs to this method and is gone once the callback returns; a callback that wants
    // to keep it has to copy it.
    CoTaskMemFree(pidl);
  }
};

LRESULT CALLBACK BrowseWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // The pointer is still null for the messages sent while the window is being created, so run has
  // to be checked.
  auto* run = reinterpret_cast<BrowseRun*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  QFileDialog* live = run ? run->live : nullptr;
  switch (m) {
    case BFFM_SETSELECTIONA:
    case BFFM_SETSELECTIONW:
    case BFFM_SETEXPANDED: {
      std::string path;
      // A zero w means l is an id list; otherwise l is a string, narrow for BFFM_SETSELECTIONA and
      // UTF-16 for the other two.
      if (!w)
        path = PathOfPidl(reinterpret_cast<PCIDLIST_ABSOLUTE>(l));
      else if (m == BFFM_SETSELECTIONA)
        path = l ? reinterpret_cast<const char*>(l) : "";
      else
        path = l ? win32::Utf16ToUtf8(reinterpret_cast<LPCWSTR>(l)) : "";
      // A non-null live implies a non-null run, which the lines below rely on.
      if (live && !path.empty()) {
        // A file (shown with BIF_BROWSEINCLUDEFILES) is selected in its folder.
        const QFileInfo info(QString::fromStdString(path));
        if (run->includeFiles && info.isFile()) {
          live->setDirectory(info.absolutePath());
          live->selectFile(info.fileName());
        } else {
          live->setDirectory(QString::fromStdString(path));
        }
        // Setting the folder from code does not raise directoryEntered, so the callback is told
        // here, before the message returns.
        run->OnFolderChange();
      }
      return 0;
    }
    case BFFM_SETOKTEXT:
      if (live && l) live->setLabelText(QFileDialog::Accept, QString::fromUtf16(reinterpret_cast<LPCWSTR>(l)));
      return 0;
    case BFFM_ENABLEOK:
    case BFFM_SETSTATUSTEXTA:
    case BFFM_SETSTATUSTEXTW:
      return 0;
    default:
      return DefWindowProcW(h, m, w, l);
  }
}

void RegisterBrowseClass() {
  // The class needs registering only once per process; call_once also covers browsers started from
  // several threads.
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = BrowseWindowProc;
    wc.lpszClassName = kBrowseClass;
    RegisterClassW(&wc);
  });
}

// Runs the browser; the chosen folder's path, empty when cancelled.
std::string BrowseForFolderPath(HWND owner, const QString& title, const std::string& start, UINT flags,
                                BFFCALLBACK callback, LPARAM data) {
  RegisterBrowseClass();
  BrowseRun run;
  run.includeFiles = (flags & BIF_BROWSEINCLUDEFILES) != 0;
  run.callback = callback;
  run.data = data;
  // The window the callback addresses; it stands for the browser and is never shown.
  run.window = CreateWindowExW(0, kBrowseClass, u"", WS_POPUP, 0, 0, 0, 0, owner, nullptr, nullptr, nullptr);
  // Without the window the callback would have nothing to send to, so this ends like a cancel.
  if (!run.window) return {};
  // Must come before RunFileDialog, as the callback may send messages as soon as the dialog is
  // shown.
  SetWindowLongPtrW(run.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&run));
  FileDialogRequest request;
  request.owner = owner;
  request.pickFolders = true;
  request.includeFiles = run.includeFiles;
  request.title = title;
  request.folder = QString::fromStdString(start);
  FileDialogOutcome out = RunFileDialog(request, &run, &run.live);
  // Destroyed while run still exists, because the window holds a pointer to it.
  DestroyWindow(run.window);
  if (!out.accepted || out.files.isEmpty()) return {};
  return QFileInfo(out.files.first()).absoluteFilePath().toStdString();
}

}  // namespace
}  // namespace zr::ui

PIDLIST_ABSOLUTE SHBrowseForFolderA(LPBROWSEINFOA bi) {
  if (!bi) return nullptr;
  std::string path = zr::ui::BrowseForFolderPath(bi->hwndOwner, QString::fromUtf8(bi->lpszTitle ? bi->lpszTitle : ""),
                                    zr::ui::PathOfPidl(bi->pidlRoot), bi->ulFlags, bi->lpfn, bi->lParam);
  if (path.empty()) return nullptr;
  if (bi->pszDisplayName) {
    std::string name = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
    // A root such as "/" has no last part, so the whole path serves as the display name.
    if (name.empty()) name = path;
    // pszDisplayName has to hold MAX_PATH characters; longer names are cut to leave room for the
    // 0.
    size_t n = std::min<size_t>(name.size(), MAX_PATH - 1);
    std::memcpy(bi->pszDisplayName, name.data(), n);
    bi->pszDisplayName[n] = 0;
  }
  bi->iImage = 0;
  return zr::ui::PidlOfPath(path);
}

PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW bi) {
  if (!bi) return nullptr;
  std::string path = zr::ui::BrowseForFolderPath(bi->hwndOwner, bi->lpszTitle ? QString::fromUtf16(bi->lpszTitle) : QString(),
                                    zr::ui::PathOfPidl(bi->pidlRoot), bi->ulFlags, bi->lpfn, bi->lParam);
  if (path.empty()) return nullptr;
  if (bi->pszDisplayName) {
    std::u16string name = QFileInfo(QString::fromStdString(path)).fileName().toStdU16String();
    if (name.empty()) name = win32::Utf8ToUtf16(path);
    size_t n = std::min<size_t>(name.size(), MAX_PATH - 1);
    std::copy(name.begin(), name.begin() + ptrdiff_t(n), bi->pszDisplayName);
    bi->pszDisplayName[n] = 0;
  }
  bi->iImage = 0;
  return zr::ui::PidlOfPath(path);
}

BOOL SHGetPathFromIDListA(PCIDLIST_ABSOLUTE pidl, LPSTR pszPath) {
  if (!pszPath) return FALSE;
  std::string path = zr::ui::PathOfPidl(pidl);
  // The buffer is taken to hold MAX_PATH characters. A path that does not fit with its 0 is
  // refused, not cut, and the buffer is left as an empty string. A null or foreign list ends here
  // too.
  if (path.empty() || path.size() >= MAX_PATH) {
    pszPath[0] = 0;
    return FALSE;
  }
  std::memcpy(pszPath, path.c_str(), path.size() + 1);
  return TRUE;
}

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR pszPath) {
  if (!pszPath) return FALSE;
  std::u16string path = win32::Utf8ToUtf16(zr::ui::PathOfPidl(pidl));
  // The limit counts UTF-16 units here but UTF-8 bytes in the A form: 200 letters of two bytes
  // each fit here and fail there.
  if (path.empty() || path.size() >= MAX_PATH) {
    pszPath[0] = 0;
    return FALSE;
  }
  std::copy(path.begin(), path.end(), pszPath);
  pszPath[path.size()] = 0;
  return TRUE;
}

PIDLIST_ABSOLUTE ILCreateFromPathA(LPCSTR pszPath) { return pszPath ? zr::ui::PidlOfPath(pszPath) : nullptr; }
PIDLIST_ABSOLUTE ILCreateFromPathW(LPCWSTR pszPath) {
  // Converted to UTF-8 first, so both forms build the same list. The path is not checked for
  // existence.
  return pszPath ? zr::ui::PidlOfPath(win32::Utf16ToUtf8(pszPath)) : nullptr;
}
void ILFree(LPITEMIDLIST pidl) { CoTaskMemFree(pidl); }
