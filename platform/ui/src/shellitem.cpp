// File-system shell items and item arrays.
#include <sys/stat.h>

#include <atomic>
#include <string>
#include <vector>

#include "com_object.h"
#include "shellitem_internal.h"
#include "win32/errors.h"
#include "win32/text.h"

namespace zr::ui {
namespace {

// Shell items here are thin COM wrappers around a UTF-8 path. SHCreateItemFromParsingName checks
// and normalizes a path before wrapping it, while NewShellItem and NewShellItemArray wrap what
// they are given. PathOfItem goes the other way, asking an item for its path through the public
// interface. Strings cross that interface as UTF-16 in CoTaskMemAlloc memory, built by this
// helper, and the receiver frees them.
LPWSTR ShellTaskString(const std::string& utf8) {
  std::u16string w = win32::Utf8ToUtf16(utf8);
  auto* p = static_cast<LPWSTR>(CoTaskMemAlloc((w.size() + 1) * sizeof(WCHAR)));
  if (!p) return nullptr;
  std::copy(w.begin(), w.end(), p);
  p[w.size()] = 0;
  return p;
}

// "/a/b" gives "/a" and "/a" gives "/"; the root itself and a name without a slash give an empty
// string, meaning no parent.
std::string ShellParentPath(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return path.size() > 1 ? "/" : std::string();
  return path.substr(0, slash);
}

// "/a/b" gives "b"; the root stays "/", since cutting after its slash would leave nothing.
std::string ShellLeafName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

// Holds only the path, which does not change after construction; attributes are read from the disk
// on each request.
class ShellItem final : public OneInterfaceObject<ShellItem, IShellItem, IID_IShellItem> {
 public:
  explicit ShellItem(std::string path) : path_(std::move(path)) {}
  STDMETHODIMP BindToHandler(IBindCtx*, REFGUID, REFIID, void** ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetParent(IShellItem** ppsi) override {
    if (!ppsi) return E_POINTER;
    std::string parent = ShellParentPath(path_);
    *ppsi = parent.empty() ? nullptr : new ShellItem(parent);
    // An empty parent path sets the out pointer to null and reports MK_E_NOOBJECT, so a walk up
    // the tree ends at the root.
    return parent.empty() ? MK_E_NOOBJECT : S_OK;
  }
  STDMETHODIMP GetDisplayName(SIGDN sigdn, LPWSTR* name) override {
    if (!name) return E_POINTER;
    switch (sigdn) {
      case SIGDN_FILESYSPATH:
      case SIGDN_DESKTOPABSOLUTEPARSING:
      case SIGDN_DESKTOPABSOLUTEEDITING:
        *name = ShellTaskString(path_);
        break;
      case SIGDN_URL:
        *name = ShellTaskString("file://" + path_);
        break;
      // Every other form, the normal display name among them, gets the last path component.
      default:
        *name = ShellTaskString(ShellLeafName(path_));
        break;
    }
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  STDMETHODIMP GetAttributes(SFGAOF mask, SFGAOF* attributes) override {
    if (!attributes) return E_POINTER;
    struct stat st {};
    SFGAOF a = SFGAO_FILESYSTEM | SFGAO_CANCOPY | SFGAO_CANMOVE | SFGAO_CANRENAME | SFGAO_CANDELETE;
    // A path that cannot be read by stat counts as a stream, the same as a plain file.
    if (::stat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      a |= SFGAO_FOLDER | SFGAO_FILESYSANCESTOR;
    else
      a |= SFGAO_STREAM;
    *attributes = a & mask;
    // S_OK means that every requested bit is set. Asking for SFGAO_FOLDER | SFGAO_STREAM on a
    // directory returns only SFGAO_FOLDER, with S_FALSE.
    return *attributes == mask ? S_OK : S_FALSE;
  }
  STDMETHODIMP Compare(IShellItem* other, SICHINTF, int* order) override {
    if (!other || !order) return E_INVALIDARG;
    LPWSTR theirs = nullptr;
    // The other item is asked through its interface, not cast, so it may be any implementation of
    // IShellItem.
    if (FAILED(other->GetDisplayName(SIGDN_FILESYSPATH, &theirs))) return E_FAIL;
    std::string path = win32::Utf16ToUtf8(theirs);
    CoTaskMemFree(theirs);
    *order = path_ == path ? 0 : (path_ < path ? -1 : 1);
    // The order is by bytes and case-sensitive; unequal paths give S_FALSE, which still passes
    // SUCCEEDED, so callers must look at the exact code or the order.
    return *order == 0 ? S_OK : S_FALSE;
  }

 private:
  std::string path_;
};

// Keeps paths rather than items; GetItemAt makes a fresh ShellItem for each call, which the caller
// must release.
class ShellItemArray final : public OneInterfaceObject<ShellItemArray, IShellItemArray, IID_IShellItemArray> {
 public:
  explicit ShellItemArray(std::vector<std::string> paths) : paths_(std::move(paths)) {}
  STDMETHODIMP BindToHandler(IBindCtx*, REFGUID, REFIID, void** ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetPropertyStore(DWORD, REFIID, void** ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetPropertyDescriptionList(const void*, REFIID, void** ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetAttributes(SIATTRIBFLAGS, SFGAOF, SFGAOF* attributes) override {
    if (attributes) *attributes = 0;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetCount(DWORD* count) override {
    if (!count) return E_POINTER;
    *count = DWORD(paths_.size());
    return S_OK;
  }
  STDMETHODIMP GetItemAt(DWORD index, IShellItem** item) override {
    if (!item) return E_POINTER;
    *item = index < paths_.size() ? new ShellItem(paths_[index]) : nullptr;
    return *item ? S_OK : E_INVALIDARG;
  }
  STDMETHODIMP EnumItems(IEnumShellItems** e) override {
    if (e) *e = nullptr;
    return E_NOTIMPL;
  }

 private:
  std::vector<std::string> paths_;
};

}  // namespace

IShellItem* NewShellItem(const std::string& path) { return new ShellItem(path); }

IShellItemArray* NewShellItemArray(std::vector<std::string> paths) { return new ShellItemArray(std::move(paths)); }

std::string PathOfItem(IShellItem* item) {
  LPWSTR name = nullptr;
  // Anything without a file-system path, a null item included, yields an empty string.
  if (!item || FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &name)) || !name) return {};
  std::string path = win32::Utf16ToUtf8(name);
  CoTaskMemFree(name);
  return path;
}

}  // namespace zr::ui

HRESULT SHCreateItemFromParsingName(PCWSTR pszPath, IBindCtx*, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!pszPath || !*pszPath) return E_INVALIDARG;
  // Trailing slashes are dropped so that "/tmp/" and "/tmp" compare equal and have the same leaf
  // name; a lone "/" is kept.
  std::string path = win32::Utf16ToUtf8(pszPath);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat st {};
  // Only absolute paths that exist at this moment are accepted.
  if (path[0] != '/' || ::stat(path.c_str(), &st) != 0) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  IShellItem* item = zr::ui::NewShellItem(path);
  // QueryInterface takes the caller's reference and Release drops the one from creation, so a
  // refused riid also destroys the item.
  HRESULT hr = item->QueryInterface(riid, ppv);
  item->Release();
  return hr;
}
