// The common item dialog: IFileOpenDialog and IFileSaveDialog over the Qt file dialog.
#include <QFileDialog>

#include <atomic>
#include <map>
#include <mutex>

#include "com_object.h"
#include "filedialog_internal.h"
#include "shellitem_internal.h"
#include "win32/errors.h"
#include "win32/text.h"

namespace zr::ui {
namespace {

// Implements the shell's common item dialog over a QFileDialog. Setters store their values in
// ItemFileDialog; Show copies them into a FileDialogRequest, runs RunFileDialog and keeps the
// chosen paths in results_ for GetResult and GetResults. While the dialog is open live_ points to
// it, and many setters and getters then work on it directly. Its events arrive through
// FileDialogListener and are passed on to the advised sinks. COM reaches all this through two
// registered FileDialogFactory objects, which call CreateFileDialog.
QString ItemQString(LPCWSTR s) { return s ? QString::fromUtf16(s) : QString(); }

// The caller frees the copy with CoTaskMemFree. Null means out of memory, which GetFileName
// reports as E_OUTOFMEMORY.
LPWSTR ItemTaskCopy(const QString& s) {
  auto* p = static_cast<LPWSTR>(CoTaskMemAlloc((size_t(s.size()) + 1) * sizeof(WCHAR)));
  if (!p) return nullptr;
  for (qsizetype i = 0; i < s.size(); ++i) p[i] = s[i].unicode();
  p[s.size()] = 0;
  return p;
}

// One class serves both kinds of dialog, and save_ decides which interface it admits to.
// IFileDialog is inherited twice, once through each interface, so every cast to it has to name its
// path.
class ItemFileDialog final : public IFileOpenDialog, public IFileSaveDialog, private FileDialogListener {
 public:
  explicit ItemFileDialog(bool save) : save_(save) {
    options_ = save ? (FOS_OVERWRITEPROMPT | FOS_NOREADONLYRETURN | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR)
                    : (FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST | FOS_NOCHANGEDIR);
  }
  ~ItemFileDialog() {
    for (auto& [cookie, sink] : sinks_) sink->Release();
  }

  // ---- IUnknown ----
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // IUnknown comes from the same base each time, as COM's identity rule demands. A save dialog
    // asked for IFileOpenDialog, or the reverse, answers E_NOINTERFACE.
    if (riid == IID_IUnknown || riid == IID_IModalWindow || riid == IID_IFileDialog)
      *ppv = save_ ? static_cast<IFileDialog*>(static_cast<IFileSaveDialog*>(this))
                   : static_cast<IFileDialog*>(static_cast<IFileOpenDialog*>(this));
    else if (riid == IID_IFileOpenDialog && !save_)
      *ppv = static_cast<IFileOpenDialog*>(this);
    else if (riid == IID_IFileSaveDialog && save_)
      *ppv = static_cast<IFileSaveDialog*>(this);
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    // Kept in a local because refs_ is gone after the delete.
    ULONG n = --refs_;
    if (!n) delete this;
    return n;
  }

  // ---- IModalWindow ----
  STDMETHODIMP Show(HWND owner) override {
    // Refuses a second Show while the dialog is open, for example from within an event sink.
    if (live_) return E_UNEXPECTED;
    FileDialogRequest request;
    request.owner = owner;
    request.save = save_;
    // Multiple selection is for open dialogs; the option has no effect on a save dialog.
    request.multiSelect = !save_ && (options_ & FOS_ALLOWMULTISELECT);
    request.pickFolders = (options_ & FOS_PICKFOLDERS) != 0;
    request.mustExist = (options_ & FOS_FILEMUSTEXIST) != 0;
    request.overwritePrompt = (options_ & FOS_OVERWRITEPROMPT) != 0;
    request.title = title_;
    request.okLabel = okLabel_;
    request.fileNameLabel = fileNameLabel_;
    // A folder that was set, or left by the last accepted Show, goes before the default one.
    request.folder = folder_.isEmpty() ? defaultFolder_ : folder_;
    request.fileName = fileName_;
    request.defaultExtension = defaultExtension_;
    request.filters = filters_;
    // typeIndex_ counts from 1, as the interface does, and the request from 0.
    request.filterIndex = int(typeIndex_) - 1;
    // Both are reset before the run, so that a cancelled Show neither leaves earlier results
    // behind nor returns the code of an earlier Close.
    results_.clear();
    closeResult_ = S_OK;
    AddRef();  // events may drop the caller's reference meanwhile
    FileDialogOutcome out = RunFileDialog(request, this, &live_);
    HRESULT hr;
    if (out.accepted) {
      for (const QString& f : out.files) results_.push_back(f.toStdString());
      // Without filters there is no selected one to record, so typeIndex_ keeps its value.
      if (!filters_.empty()) typeIndex_ = UINT(out.filterIndex + 1);
      folder_ = out.folder;
      hr = S_OK;
    } else {
      // A failure code given to Close is returned as it is; a plain cancel, or Close with a
      // success code, gives ERROR_CANCELLED.
      hr = FAILED(closeResult_) ? closeResult_ : HRESULT_FROM_WIN32(ERROR_CANCELLED);
    }
    // This may delete the object, so nothing after it touches a member.
    Release();
    return hr;
  }

  // ---- IFileDialog ----
  STDMETHODIMP SetFileTypes(UINT count, const COMDLG_FILTERSPEC* fileTypes) override {
    if (!fileTypes && count) return E_INVALIDARG;
    // Filters are accepted while there are none yet and the dialog is closed; a later list is
    // refused, not appended.
    if (!filters_.empty() || live_) return E_UNEXPECTED;
    for (UINT i = 0; i < count; ++i) filters_.push_back({ItemQString(fileTypes[i].pszName), ItemQString(fileTypes[i].pszSpec)});
    return S_OK;
  }
  STDMETHODIMP SetFileTypeIndex(UINT index) override {
    // 0 is raised to 1, so that the step to an index from 0 does not give -1.
    typeIndex_ = std::max(1u, index);
    if (live_) SelectFilterIndex(live_, int(typeIndex_) - 1);
    return S_OK;
  }
  STDMETHODIMP GetFileTypeIndex(UINT* index) override {
    if (!index) return E_POINTER;
    *index = live_ ? UINT(SelectedFilterIndex(live_) + 1) : typeIndex_;
    return S_OK;
  }
  STDMETHODIMP Advise(IFileDialogEvents* sink, DWORD* cookie) override {
    if (!sink || !cookie) return E_INVALIDARG;
    // The map owns this reference until Unadvise or the destructor releases it. Cookies count up
    // from 1.
    sink->AddRef();
    *cookie = ++nextCookie_;
    sinks_[*cookie] = sink;
    return S_OK;
  }
  STDMETHODIMP Unadvise(DWORD cookie) override {
    auto it = sinks_.find(cookie);
    if (it == sinks_.end()) return E_INVALIDARG;
    it->second->Release();
    sinks_.erase(it);
    return S_OK;
  }
  STDMETHODIMP SetOptions(FILEOPENDIALOGOPTIONS fos) override {
    // Replaces the whole set, the constructor's defaults included; to add one option a caller has
    // to start from GetOptions.
    options_ = fos;
    return S_OK;
  }
  STDMETHODIMP GetOptions(FILEOPENDIALOGOPTIONS* fos) override {
    if (!fos) return E_POINTER;
    *fos = options_;
    return S_OK;
  }
  STDMETHODIMP SetDefaultFolder(IShellItem* item) override {
    if (!item) return E_INVALIDARG;
    defaultFolder_ = QString::fromStdString(PathOfItem(item));
    return S_OK;
  }
  STDMETHODIMP SetFolder(IShellItem* item) override {
    if (!item) return E_INVALIDARG;
    folder_ = QString::fromStdString(PathOfItem(item));
    if (live_) live_->setDirectory(folder_);
    return S_OK;
  }
  STDMETHODIMP GetFolder(IShellItem** item) override {
    if (!item) return E_POINTER;
    // An open dialog answers with the directory it shows; otherwise the choice is the same as in
    // Show.
    QString folder = live_ ? live_->directory().absolutePath() : (folder_.isEmpty() ? defaultFolder_ : folder_);
    *item = folder.isEmpty() ? nullptr : NewShellItem(folder.toStdString());
    return *item ? S_OK : E_FAIL;
  }
  STDMETHODIMP GetCurrentSelection(IShellItem** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    if (!live_) return E_UNEXPECTED;
    QStringList files = live_->selectedFiles();
    if (files.isEmpty()) return E_FAIL;
    *item = NewShellItem(files.first().toStdString());
    return S_OK;
  }
  STDMETHODIMP SetFileName(LPCWSTR name) override {
    // Stored even while the dialog is open, so a later Show starts with the same name.
    fileName_ = ItemQString(name);
    if (live_) SetTypedFileName(live_, fileName_);
    return S_OK;
  }
  STDMETHODIMP GetFileName(LPWSTR* name) override {
    if (!name) return E_POINTER;
    *name = ItemTaskCopy(live_ ? TypedFileName(live_) : fileName_);
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  STDMETHODIMP SetTitle(LPCWSTR title) override {
    title_ = ItemQString(title);
    if (live_) live_->setWindowTitle(title_);
    return S_OK;
  }
  STDMETHODIMP SetOkButtonLabel(LPCWSTR text) override {
    okLabel_ = ItemQString(text);
    if (live_) live_->setLabelText(QFileDialog::Accept, okLabel_);
    return S_OK;
  }
  STDMETHODIMP SetFileNameLabel(LPCWSTR label) override {
    fileNameLabel_ = ItemQString(label);
    if (live_) live_->setLabelText(QFileDialog::FileName, fileNameLabel_);
    return S_OK;
  }
  STDMETHODIMP GetResult(IShellItem** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    // results_ is filled only after the dialog has ended, so a sink that asks during an event gets
    // the current selection instead.
    if (live_) return GetCurrentSelection(item);
    if (results_.empty()) return E_UNEXPECTED;
    *item = NewShellItem(results_.front());
    return S_OK;
  }
  // The place is accepted but not used.
  STDMETHODIMP AddPlace(IShellItem* item, FDAP) override { return item ? S_OK : E_INVALIDARG; }
  STDMETHODIMP SetDefaultExtension(LPCWSTR ext) override {
    defaultExtension_ = ItemQString(ext);
    // The extension is kept without its dot: ".txt" becomes "txt".
    if (defaultExtension_.startsWith(QLatin1Char('.'))) defaultExtension_.remove(0, 1);
    if (live_) live_->setDefaultSuffix(defaultExtension_);
    return S_OK;
  }
  STDMETHODIMP Close(HRESULT hr) override {
    if (!live_) return E_UNEXPECTED;
    // Set before the cancel, because Show reads it once the dialog has ended.
    closeResult_ = hr;
    CancelFileDialog(live_);
    return S_OK;
  }
  STDMETHODIMP SetClientGuid(REFGUID) override { return S_OK; }
  STDMETHODIMP ClearClientData() override { return S_OK; }
  STDMETHODIMP SetFilter(IShellItemFilter*) override { return E_NOTIMPL; }

  // ---- IFileOpenDialog ----
  STDMETHODIMP GetResults(IShellItemArray** items) override {
    if (!items) return E_POINTER;
    *items = nullptr;
    // Works from the finished result alone; for an open dialog there is GetSelectedItems.
    if (results_.empty()) return E_UNEXPECTED;
    *items = NewShellItemArray(results_);
    return S_OK;
  }
  STDMETHODIMP GetSelectedItems(IShellItemArray** items) override {
    if (!items) return E_POINTER;
    *items = nullptr;
    if (!live_) return E_UNEXPECTED;
    std::vector<std::string> paths;
    for (const QString& f : live_->selectedFiles()) paths.push_back(f.toStdString());
    *items = NewShellItemArray(std::move(paths));
    return S_OK;
  }

  // ---- IFileSaveDialog ----
  STDMETHODIMP SetSaveAsItem(IShellItem* item) override {
    std::string path = PathOfItem(item);
    if (path.empty()) return E_INVALIDARG;
    size_t slash = path.find_last_of('/');
    // For "/home/b.txt" the slash is at 5, giving "/home" and "b.txt". For "/b.txt" it is at 0,
    // and the length of 1 keeps the root "/" as the folder instead of an empty string.
    folder_ = QString::fromStdString(path.substr(0, slash == 0 ? 1 : slash));
    fileName_ = QString::fromStdString(path.substr(slash + 1));
    return S_OK;
  }
  STDMETHODIMP SetProperties(IPropertyStore*) override { return E_NOTIMPL; }
  STDMETHODIMP SetCollectedProperties(IPropertyDescriptionList*, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP GetProperties(IPropertyStore** store) override {
    if (store) *store = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP ApplyProperties(IShellItem*, IPropertyStore*, HWND, void*) override { return E_NOTIMPL; }

 private:
  // The sender shown to sinks, cast by the same path as in QueryInterface, so both give the same
  // pointer.
  IFileDialog* Self() {
    return save_ ? static_cast<IFileDialog*>(static_cast<IFileSaveDialog*>(this))
                 : static_cast<IFileDialog*>(static_cast<IFileOpenDialog*>(this));
  }
  // Calls every sink (a copy of the list: a sink may unadvise).
  template <class F>
  void Each(F f) {
    std::vector<IFileDialogEvents*> sinks;
    for (auto& [cookie, sink] : sinks_) {
      // The extra reference keeps a sink alive until its own call is over, even if an earlier one
      // unadvises it.
      sink->AddRef();
      sinks.push_back(sink);
    }
    for (IFileDialogEvents* s : sinks) {
      f(s);
      s->Release();
    }
  }

  void OnFolderChange() override {
    Each([this](IFileDialogEvents* s) { s->OnFolderChange(Self()); });
  }
  void OnSelectionChange() override {
    Each([this](IFileDialogEvents* s) { s->OnSelectionChange(Self()); });
  }
  void OnTypeChange() override {
    Each([this](IFileDialogEvents* s) { s->OnTypeChange(Self()); });
  }
  int OnOverwrite(const QString& path) override {
    FDE_OVERWRITE_RESPONSE answer = FDEOR_DEFAULT;
    IShellItem* item = NewShellItem(path.toStdString());
    Each([&](IFileDialogEvents* s) {
      // Starts afresh for each sink, so FDEOR_DEFAULT counts as no opinion. Where several sinks
      // have one, the last in cookie order decides.
      FDE_OVERWRITE_RESPONSE r = FDEOR_DEFAULT;
      if (SUCCEEDED(s->OnOverwrite(Self(), item, &r)) && r != FDEOR_DEFAULT) answer = r;
    });
    item->Release();
    return int(answer);
  }
  bool OnFileOk() override {
    bool ok = true;
    Each([&](IFileDialogEvents* s) {
      // Only S_OK agrees; S_FALSE refuses just as an error does. After the first refusal the
      // remaining sinks are not asked.
      if (ok && s->OnFileOk(Self()) != S_OK) ok = false;
    });
    return ok;
  }

  // Starts at 1 for the creator, a reference that CreateFileDialog gives up again.
  std::atomic<ULONG> refs_{1};
  bool save_;
  FILEOPENDIALOGOPTIONS options_ = 0;
  QString title_, okLabel_, fileNameLabel_, folder_, defaultFolder_, fileName_, defaultExtension_;
  // Pairs of the name shown and its pattern.
  std::vector<std::pair<QString, QString>> filters_;
  UINT typeIndex_ = 1;
  std::map<DWORD, IFileDialogEvents*> sinks_;
  DWORD nextCookie_ = 0;
  // Null while no dialog is open. Show hands its address to RunFileDialog, and this class never
  // deletes the dialog.
  QFileDialog* live_ = nullptr;
  HRESULT closeResult_ = S_OK;
  std::vector<std::string> results_;
};

class FileDialogFactory final : public OneInterfaceObject<FileDialogFactory, IClassFactory, IID_IClassFactory> {
 public:
  explicit FileDialogFactory(bool save) : save_(save) {}
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    return CreateFileDialog(save_ ? CLSID_FileSaveDialog : CLSID_FileOpenDialog, riid, ppv);
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }

 private:
  bool save_;
};

std::mutex& FileDialogFactoryLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::vector<DWORD>& FileDialogFactoryCookies() {
  static auto* c = new std::vector<DWORD>;
  return *c;
}

}  // namespace

HRESULT CreateFileDialog(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  bool save;
  if (clsid == CLSID_FileOpenDialog)
    save = false;
  else if (clsid == CLSID_FileSaveDialog)
    save = true;
  else
    return CLASS_E_CLASSNOTAVAILABLE;
  auto* d = new ItemFileDialog(save);
  // QueryInterface adds a reference on success and the Release below takes the creator's away. The
  // caller is left with the only one; for an interface that is not supported the object is deleted
  // and *ppv stays null.
  HRESULT hr = static_cast<IFileDialog*>(static_cast<IFileOpenDialog*>(d))->QueryInterface(riid, ppv);
  static_cast<IFileDialog*>(static_cast<IFileOpenDialog*>(d))->Release();
  return hr;
}

void RegisterFileDialogClasses() {
  std::lock_guard<std::mutex> g(FileDialogFactoryLock());
  // Stored cookies mean that the classes are registered, so a repeated call does nothing. If both
  // registrations failed the list is empty, and the next call tries again.
  if (!FileDialogFactoryCookies().empty()) return;
  for (bool save : {false, true}) {
    auto* f = new FileDialogFactory(save);
    DWORD cookie = 0;
    if (SUCCEEDED(CoRegisterClassObject(save ? CLSID_FileSaveDialog : CLSID_FileOpenDialog, f, CLSCTX_INPROC_SERVER,
                                        REGCLS_MULTIPLEUSE, &cookie)))
      FileDialogFactoryCookies().push_back(cookie);
    // Gives up the creator's reference; after a successful registration COM holds its own.
    f->Release();
  }
}

void RevokeFileDialogClasses() {
  std::lock_guard<std::mutex> g(FileDialogFactoryLock());
  for (DWORD c : FileDialogFactoryCookies()) CoRevokeClassObject(c);
  // Emptying the list is what allows RegisterFileDialogClasses to register again.
  FileDialogFactoryCookies().clear();
}

}  // namespace zr::ui
