// Qt's file dialog (not the desktop's own) run modally inside the Win32 message loop.
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>

#include "dialog_internal.h"
#include "filedialog_internal.h"
#include "win32/system.h"

namespace zr::ui {
namespace {

// "Videos" + "*.mp4;*.avi" -> "Videos (*.mp4 *.avi)": Qt reads the masks in the last parentheses.
QString QtFilterOf(const std::pair<QString, QString>& f) {
  QStringList masks;
  for (const QString& m : f.second.split(QLatin1Char(';'), Qt::SkipEmptyParts)) masks << m.trimmed();
  return f.first + QStringLiteral(" (") + masks.join(QLatin1Char(' ')) + QLatin1Char(')');
}

class ZrFileDialog final : public QFileDialog {
 public:
  ZrFileDialog(QWidget* parent, const FileDialogRequest& request, FileDialogListener* listener)
      : QFileDialog(parent), request_(request), listener_(listener) {}

  // The name box's completion list comes up late, once the model has read the folder typed, even
  // over a dialog that has gone: a popup then, it would take the next click or key from the
  // window beneath, and its activation with them. The finished dialog's name box completes no more.
  void done(int result) override {
    if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->setCompleter(nullptr);
    QFileDialog::done(result);
  }

  void accept() override {
    QStringList files = selectedFiles();
    // A folder browser that shows files takes an existing folder or file as it is: the name in the
    // name box (the list may not hold it yet while the folder is still being read), else the one
    // selected.
    if (request_.pickFolders && request_.includeFiles) {
      const QString typed = TypedFileName(this);
      const QString path = typed.isEmpty() ? QString() : directory().absoluteFilePath(typed);
      if (!path.isEmpty() && QFileInfo::exists(path)) files = QStringList{path};
      if (!files.isEmpty() && QFileInfo::exists(files.first())) {
        chosen_ = files;
        QDialog::accept();
        return;
      }
    }
    bool pickingFiles = fileMode() != QFileDialog::Directory;
    // A folder typed or chosen in a files dialog is entered by the base class.
    if (files.isEmpty() || (pickingFiles && QFileInfo(files.first()).isDir())) {
      QFileDialog::accept();
      return;
    }
    if (request_.save && request_.overwritePrompt && files.size() == 1 && QFileInfo::exists(files.first())) {
      int answer = listener_ ? listener_->OnOverwrite(files.first()) : 0;
      if (answer == 2) return;  // FDEOR_REFUSE
      if (answer == 0) {
        std::string text = (QFileInfo(files.first()).fileName() +
                            QStringLiteral(" already exists.\nDo you want to replace it?"))
                               .toStdString();
        std::string caption = (request_.title.isEmpty() ? QStringLiteral("Confirm Save As") : request_.title).toStdString();
        if (MessageBoxA(request_.owner, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
          return;
      }
    }
    if (listener_ && !listener_->OnFileOk()) return;
    QFileDialog::accept();
  }

  // What was chosen: the files the dialog selects, or the folder or file a folder browser took.
  QStringList Chosen() const { return chosen_.isEmpty() ? selectedFiles() : chosen_; }

 private:
  const FileDialogRequest& request_;
  FileDialogListener* listener_;
  QStringList chosen_;
};

}  // namespace

QString TypedFileName(QFileDialog* dialog) {
  auto* edit = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
  return edit ? edit->text() : QString();
}

void SetTypedFileName(QFileDialog* dialog, const QString& name) {
  if (auto* edit = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr)
    edit->setText(name);
}

int SelectedFilterIndex(QFileDialog* dialog) {
  if (!dialog) return 0;
  int i = int(dialog->nameFilters().indexOf(dialog->selectedNameFilter()));
  return i < 0 ? 0 : i;
}

void SelectFilterIndex(QFileDialog* dialog, int index) {
  if (!dialog) return;
  QStringList filters = dialog->nameFilters();
  if (index >= 0 && index < filters.size()) dialog->selectNameFilter(filters[index]);
}

void CancelFileDialog(QFileDialog* dialog) {
  if (dialog) dialog->reject();
}

FileDialogOutcome RunFileDialog(const FileDialogRequest& request, FileDialogListener* listener, QFileDialog** live) {
  FileDialogOutcome out;
  if (!OnUserInterfaceThread()) return out;
  DisabledOwner disabled(request.owner);
  ZrFileDialog dialog(TopWidgetOf(request.owner), request, listener);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  if (request.pickFolders && request.includeFiles) {
    // Files are shown and selectable; accept() takes a folder too.
    dialog.setFileMode(QFileDialog::ExistingFile);
  } else if (request.pickFolders) {
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
  } else if (request.multiSelect) {
    dialog.setFileMode(QFileDialog::ExistingFiles);
  } else if (!request.save && request.mustExist) {
    dialog.setFileMode(QFileDialog::ExistingFile);
  } else {
    dialog.setFileMode(QFileDialog::AnyFile);
  }
  if (!request.title.isEmpty()) dialog.setWindowTitle(request.title);
  if (!request.okLabel.isEmpty()) dialog.setLabelText(QFileDialog::Accept, request.okLabel);
  if (!request.fileNameLabel.isEmpty()) dialog.setLabelText(QFileDialog::FileName, request.fileNameLabel);
  if (!request.folder.isEmpty()) dialog.setDirectory(request.folder);
  if (!request.defaultExtension.isEmpty()) dialog.setDefaultSuffix(request.defaultExtension);
  QStringList filters;
  for (const auto& f : request.filters) filters << QtFilterOf(f);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    if (request.filterIndex >= 0 && request.filterIndex < filters.size()) dialog.selectNameFilter(filters[request.filterIndex]);
  }
  if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
  dialog.setWindowModality(Qt::ApplicationModal);

  bool finished = false;
  QObject::connect(&dialog, &QDialog::finished, &dialog, [&finished] {
    finished = true;
    WakePump();
  });
  if (listener) {
    QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog, [listener] { listener->OnFolderChange(); });
    QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog, [listener] { listener->OnSelectionChange(); });
    if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
      QObject::connect(edit, &QLineEdit::textEdited, &dialog, [listener] { listener->OnSelectionChange(); });
    if (auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
      QObject::connect(types, &QComboBox::currentIndexChanged, &dialog, [listener] { listener->OnTypeChange(); });
  }
  *live = &dialog;
  dialog.show();
  if (listener) {
    listener->OnShown(&dialog);
    listener->OnFolderChange();
    listener->OnTypeChange();
  }
  if (!PumpUntil([&] { return finished; })) {
    out.quit = true;
    dialog.reject();
  }
  *live = nullptr;
  out.accepted = !out.quit && dialog.result() == QDialog::Accepted;
  if (out.accepted) {
    out.files = dialog.Chosen();
    out.filterIndex = filters.isEmpty() ? 0 : std::max(0, int(filters.indexOf(dialog.selectedNameFilter())));
    out.folder = dialog.directory().absolutePath();
  }
  return out;
}

}  // namespace zr::ui
