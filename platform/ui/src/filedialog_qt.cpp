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
  ZrFileDialog(QWidget* parent, const FileDialogSpec& spec, FileDialogListener* listener)
      : QFileDialog(parent), spec_(spec), listener_(listener) {}

  void accept() override {
    QStringList files = selectedFiles();
    bool pickingFiles = fileMode() != QFileDialog::Directory;
    // A folder typed or chosen in a files dialog is entered by the base class.
    if (files.isEmpty() || (pickingFiles && QFileInfo(files.first()).isDir())) {
      QFileDialog::accept();
      return;
    }
    if (spec_.save && spec_.overwritePrompt && files.size() == 1 && QFileInfo::exists(files.first())) {
      int answer = listener_ ? listener_->OnOverwrite(files.first()) : 0;
      if (answer == 2) return;  // FDEOR_REFUSE
      if (answer == 0) {
        std::string text = (QFileInfo(files.first()).fileName() +
                            QStringLiteral(" already exists.\nDo you want to replace it?"))
                               .toStdString();
        std::string caption = (spec_.title.isEmpty() ? QStringLiteral("Confirm Save As") : spec_.title).toStdString();
        if (MessageBoxA(spec_.owner, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
          return;
      }
    }
    if (listener_ && !listener_->OnFileOk()) return;
    QFileDialog::accept();
  }

 private:
  const FileDialogSpec& spec_;
  FileDialogListener* listener_;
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

FileDialogOutcome RunFileDialog(const FileDialogSpec& spec, FileDialogListener* listener, QFileDialog** live) {
  FileDialogOutcome out;
  if (!OnUserInterfaceThread()) return out;
  DisabledOwner disabled(spec.owner);
  ZrFileDialog dialog(TopWidgetOf(spec.owner), spec, listener);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setAcceptMode(spec.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  if (spec.pickFolders) {
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
  } else if (spec.multiSelect) {
    dialog.setFileMode(QFileDialog::ExistingFiles);
  } else if (!spec.save && spec.mustExist) {
    dialog.setFileMode(QFileDialog::ExistingFile);
  } else {
    dialog.setFileMode(QFileDialog::AnyFile);
  }
  if (!spec.title.isEmpty()) dialog.setWindowTitle(spec.title);
  if (!spec.okLabel.isEmpty()) dialog.setLabelText(QFileDialog::Accept, spec.okLabel);
  if (!spec.fileNameLabel.isEmpty()) dialog.setLabelText(QFileDialog::FileName, spec.fileNameLabel);
  if (!spec.folder.isEmpty()) dialog.setDirectory(spec.folder);
  if (!spec.defaultExtension.isEmpty()) dialog.setDefaultSuffix(spec.defaultExtension);
  QStringList filters;
  for (const auto& f : spec.filters) filters << QtFilterOf(f);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    if (spec.filterIndex >= 0 && spec.filterIndex < filters.size()) dialog.selectNameFilter(filters[spec.filterIndex]);
  }
  if (!spec.fileName.isEmpty()) dialog.selectFile(spec.fileName);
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
    out.files = dialog.selectedFiles();
    out.filterIndex = filters.isEmpty() ? 0 : std::max(0, int(filters.indexOf(dialog.selectedNameFilter())));
    out.folder = dialog.directory().absolutePath();
  }
  return out;
}

}  // namespace zr::ui
