// The Qt file dialog run inside a Win32 message loop, shared by the OPENFILENAME functions, the
// common item dialog and the folder browser.
#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

#include "win32/types.h"

class QFileDialog;

namespace zr::ui {

struct FileDialogRequest {
  HWND owner = nullptr;
  bool save = false;
  bool multiSelect = false;
  bool pickFolders = false;
  bool includeFiles = false;  // with pickFolders: files are shown and may be chosen too
  bool mustExist = false;
  bool overwritePrompt = false;
  QString title;
  QString okLabel;
  QString fileNameLabel;
  QString folder;
  QString fileName;
  QString defaultExtension;
  std::vector<std::pair<QString, QString>> filters;  // description, masks separated by ';'
  int filterIndex = 0;                               // 0-based
};

// What the users of the dialog hear while it runs.
class FileDialogListener {
 public:
  virtual ~FileDialogListener() = default;
  virtual void OnShown(QFileDialog*) {}
  virtual void OnFolderChange() {}
  virtual void OnSelectionChange() {}
  virtual void OnTypeChange() {}
  // FDEOR_ values: default asks the user, refuse keeps the dialog open.
  virtual int OnOverwrite(const QString&) { return 0; }
  // false keeps the dialog open.
  virtual bool OnFileOk() { return true; }
};

struct FileDialogOutcome {
  bool accepted = false;
  bool quit = false;  // a WM_QUIT ended it (posted again)
  QStringList files;
  int filterIndex = 0;  // 0-based
  QString folder;
};

// Runs the dialog modally for the owner; the dialog lives only during the call. *live points to
// it meanwhile (null before and after).
FileDialogOutcome RunFileDialog(const FileDialogRequest& request, FileDialogListener* listener, QFileDialog** live);

// The file name typed in a running dialog, and setting it.
QString TypedFileName(QFileDialog* dialog);
void SetTypedFileName(QFileDialog* dialog, const QString& name);
// 0-based index of the selected filter of a running dialog.
int SelectedFilterIndex(QFileDialog* dialog);
void SelectFilterIndex(QFileDialog* dialog, int index);
// Finishes a running dialog as cancelled.
void CancelFileDialog(QFileDialog* dialog);

// CLSID_FileOpenDialog and CLSID_FileSaveDialog as class objects of the process (needs the
// calling thread in an apartment; later calls try again until it worked), and taking them back.
void RegisterFileDialogClasses();
void RevokeFileDialogClasses();

}  // namespace zr::ui
