// The system's stock property pages for colours and pictures (CLSID_StockColorPage,
// CLSID_StockPicturePage), made in process while the layer runs. A page lists the properties of
// its kind that the first object's type information names and that can be read and written
// (OLE_COLOR ones, 32-bit unsigned, on the colour page; picture ones, IDispatch, on the picture
// page); the user picks a value for the selected property, and Apply writes every picked value to
// every object through IDispatch.
#include <commctrl.h>
#include <objbase.h>
#include <olectl.h>
#include <oleauto.h>
#include <windows.h>
#include <zr_picture.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "com_object.h"
#include "ui_internal.h"
#include "win32/filedialog.h"
#include "win32/olecontrol.h"

namespace zr::ui {

namespace {

// RegisterStockPageClasses publishes one factory for each kind of page, and the factory makes a
// StockPage told whether it handles pictures. The host calls SetObjects, which gathers the
// properties, before Activate, which fills the list boxes from them. Picks made in the dialog
// collect in a map of pending values keyed by DISPID; nothing reaches the objects until Apply. Row
// numbers in the list boxes double as indexes into the property list and the colour table, so the
// orders must match.
enum : WORD { kProperties = 200, kValues = 201, kBrowse = 202, kLabel = 0xFFFF };

struct NamedColor {
  const char16_t* name;
  COLORREF color;
};
// Row i of the value list stands for entry i here. The list box has no LBS_SORT style, and adding
// one would break that match.
const NamedColor kColors[] = {
    {u"Black", RGB(0, 0, 0)},        {u"Maroon", RGB(128, 0, 0)},     {u"Green", RGB(0, 128, 0)},
    {u"Olive", RGB(128, 128, 0)},    {u"Navy", RGB(0, 0, 128)},       {u"Purple", RGB(128, 0, 128)},
    {u"Teal", RGB(0, 128, 128)},     {u"Gray", RGB(128, 128, 128)},   {u"Silver", RGB(192, 192, 192)},
    {u"Red", RGB(255, 0, 0)},        {u"Lime", RGB(0, 255, 0)},       {u"Yellow", RGB(255, 255, 0)},
    {u"Blue", RGB(0, 0, 255)},       {u"Fuchsia", RGB(255, 0, 255)},  {u"Aqua", RGB(0, 255, 255)},
    {u"White", RGB(255, 255, 255)},
};

// Both labels share kLabel as id, since no code looks them up; the list ids are the ones the
// dialog procedure tests.
const DLGITEMTEMPLATE kColorItems[] = {
    {.style = WS_VISIBLE, .x = 7, .y = 7, .cx = 100, .cy = 8, .id = kLabel, .windowClass = "Static",
     .title = "&Property Name:"},
    {.style = WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | WS_TABSTOP, .x = 7, .y = 17, .cx = 100, .cy = 100,
     .id = kProperties, .windowClass = "ListBox"},
    {.style = WS_VISIBLE, .x = 115, .y = 7, .cx = 100, .cy = 8, .id = kLabel, .windowClass = "Static",
     .title = "&Color Palette:"},
    {.style = WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | WS_TABSTOP, .x = 115, .y = 17, .cx = 100, .cy = 100,
     .id = kValues, .windowClass = "ListBox"}};
// The item count must equal the number of entries in the array above.
const DLGTEMPLATE kColorPage = {.style = DS_SETFONT | DS_CONTROL | WS_CHILD, .cdit = 4, .cx = 222, .cy = 124,
                                .pointsize = 8, .typeface = "MS Shell Dlg", .items = kColorItems};

// The value list is short, as it holds only "(None)"; actual pictures come from the Browse button.
const DLGITEMTEMPLATE kPictureItems[] = {
    {.style = WS_VISIBLE, .x = 7, .y = 7, .cx = 100, .cy = 8, .id = kLabel, .windowClass = "Static",
     .title = "&Property Name:"},
    {.style = WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | WS_TABSTOP, .x = 7, .y = 17, .cx = 100, .cy = 100,
     .id = kProperties, .windowClass = "ListBox"},
    {.style = WS_VISIBLE, .x = 115, .y = 7, .cx = 100, .cy = 8, .id = kLabel, .windowClass = "Static",
     .title = "P&icture:"},
    {.style = WS_VISIBLE | WS_BORDER | LBS_NOTIFY | WS_TABSTOP, .x = 115, .y = 17, .cx = 100, .cy = 30,
     .id = kValues, .windowClass = "ListBox"},
    {.style = WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, .x = 115, .y = 52, .cx = 50, .cy = 14, .id = kBrowse,
     .windowClass = "Button", .title = "&Browse..."}};
// Five items here: the button comes on top of the two labels and two lists.
const DLGTEMPLATE kPicturePage = {.style = DS_SETFONT | DS_CONTROL | WS_CHILD, .cdit = 5, .cx = 222, .cy = 124,
                                  .pointsize = 8, .typeface = "MS Shell Dlg", .items = kPictureItems};

// The id goes to Invoke; the name is only shown in the list.
struct PageProperty {
  DISPID id;
  std::u16string name;
};

// The property's value type of a property get as the type information describes it.
VARTYPE GetterType(const FUNCDESC& f) {
  // A getter may return HRESULT and deliver its value through a last [out, retval] parameter. That
  // parameter is a pointer, so the type wanted lies one level down: VT_PTR to VT_UI4 gives VT_UI4.
  if (f.cParams > 0 && (f.lprgelemdescParam[f.cParams - 1].paramdesc.wParamFlags & PARAMFLAG_FRETVAL)) {
    const TYPEDESC& t = f.lprgelemdescParam[f.cParams - 1].tdesc;
    return t.vt == VT_PTR && t.lptdesc ? t.lptdesc->vt : t.vt;
  }
  // Without such a parameter the function returns the value directly.
  return f.elemdescFunc.tdesc.vt;
}

// The readable and writable properties of the type vt that the object's type information names.
std::vector<PageProperty> PropertiesOfType(IDispatch* object, VARTYPE vt) {
  std::vector<PageProperty> out;
  ITypeInfo* info = nullptr;
  // No object or no type information means an empty list, not an error.
  if (!object || FAILED(object->GetTypeInfo(0, 0, &info)) || !info) return out;
  TYPEATTR* attr = nullptr;
  if (SUCCEEDED(info->GetTypeAttr(&attr)) && attr) {
    // Getters and setters are separate functions sharing a member id, in any order, so both sets
    // are gathered before they are matched.
    std::vector<DISPID> gets, puts;
    std::map<DISPID, std::u16string> names;
    for (UINT i = 0; i < attr->cFuncs; ++i) {
      FUNCDESC* f = nullptr;
      if (FAILED(info->GetFuncDesc(i, &f)) || !f) continue;
      if (f->invkind == INVOKE_PROPERTYGET && GetterType(*f) == vt) {
        gets.push_back(f->memid);
        BSTR name = nullptr;
        if (SUCCEEDED(info->GetDocumentation(f->memid, &name, nullptr, nullptr, nullptr)) && name)
          names[f->memid] = name;
        // Freed on every path; SysFreeString accepts null.
        SysFreeString(name);
      } else if (f->invkind == INVOKE_PROPERTYPUT || f->invkind == INVOKE_PROPERTYPUTREF) {
        puts.push_back(f->memid);
      }
      // Each description obtained must be handed back to the type information, whichever branch it
      // took.
      info->ReleaseFuncDesc(f);
    }
    // The result follows the order of the getters. A getter without a setter is read-only and is
    // left out.
    for (DISPID id : gets)
      if (std::find(puts.begin(), puts.end(), id) != puts.end()) out.push_back({id, names[id]});
    info->ReleaseTypeAttr(attr);
  }
  info->Release();
  return out;
}

// One property page, for colours or pictures depending on the flag given at construction. It owns
// a reference to the site and to each object, and owns the contents of the pending values.
class StockPage final : public OneInterfaceObject<StockPage, IPropertyPage, IID_IPropertyPage> {
 public:
  explicit StockPage(bool pictures) : pictures_(pictures) {}
  ~StockPage() {
    ReleaseObjects();
    if (site_) site_->Release();
  }

  STDMETHODIMP SetPageSite(IPropertyPageSite* site) override {
    // The new site is referenced before the old one is released, so passing the same site again
    // cannot destroy it in between.
    if (site) site->AddRef();
    if (site_) site_->Release();
    site_ = site;
    return S_OK;
  }
  STDMETHODIMP Activate(HWND parent, LPCRECT rect, BOOL) override {
    // Only one window at a time; the host must call Deactivate before activating again.
    if (window_) return E_UNEXPECTED;
    // The page's own address travels as the init parameter, which the dialog procedure stores for
    // later messages.
    window_ = CreateDialogIndirectParamW(nullptr, pictures_ ? &kPicturePage : &kColorPage, parent, Proc,
                                         reinterpret_cast<LPARAM>(this));
    if (!window_) return E_OUTOFMEMORY;
    if (rect) Move(rect);
    HWND list = GetDlgItem(window_, kProperties);
    // Added in the order of properties_, which Current relies on to turn a row back into a
    // property.
    for (const PageProperty& p : properties_)
      SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.name.c_str()));
    HWND values = GetDlgItem(window_, kValues);
    if (pictures_) {
      SendMessageW(values, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"(None)"));
    } else {
      for (const NamedColor& c : kColors) SendMessageW(values, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.name));
    }
    if (!properties_.empty()) {
      // LB_SETCURSEL sends no LBN_SELCHANGE, so the value list has to be brought up to date by a
      // direct call.
      SendMessageW(list, LB_SETCURSEL, 0, 0);
      ShowCurrent();
    }
    return S_OK;
  }
  // Destroys only the window. Objects and pending picks stay, so a page shown again still has them
  // to apply.
  STDMETHODIMP Deactivate() override {
    if (window_) DestroyWindow(window_);
    window_ = nullptr;
    return S_OK;
  }
  STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) override {
    if (!info) return E_POINTER;
    const char16_t* title = pictures_ ? u"Picture" : u"Color";
    // Includes the terminator. The title is task memory that the caller frees.
    size_t bytes = (std::char_traits<char16_t>::length(title) + 1) * sizeof(char16_t);
    info->cb = sizeof(PROPPAGEINFO);
    info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (info->pszTitle) memcpy(info->pszTitle, title, bytes);
    info->size = SIZE{340, 200};
    info->pszDocString = nullptr;
    info->pszHelpFile = nullptr;
    info->dwHelpContext = 0;
    return info->pszTitle ? S_OK : E_OUTOFMEMORY;
  }
  // Replaces the previous objects and throws away picks not yet applied. A count of zero just lets
  // everything go.
  STDMETHODIMP SetObjects(ULONG count, IUnknown** objects) override {
    ReleaseObjects();
    if (count && !objects) return E_POINTER;
    for (ULONG i = 0; i < count; ++i) {
      IDispatch* d = nullptr;
      // QueryInterface's reference is kept until ReleaseObjects. Objects without IDispatch are
      // skipped, so objects_ can be shorter than the input.
      if (objects[i] && SUCCEEDED(objects[i]->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d))) && d)
        objects_.push_back(d);
    }
    // Only the first object's type is examined; Apply later uses the same member ids on all the
    // others.
    if (!objects_.empty()) properties_ = PropertiesOfType(objects_[0], pictures_ ? VT_DISPATCH : VT_UI4);
    return S_OK;
  }
  STDMETHODIMP Show(UINT cmd) override {
    if (window_) ShowWindow(window_, int(cmd));
    return S_OK;
  }
  STDMETHODIMP Move(LPCRECT rect) override {
    if (!rect) return E_POINTER;
    if (window_) MoveWindow(window_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
    return S_OK;
  }
  STDMETHODIMP IsPageDirty() override { return pending_.empty() ? S_FALSE : S_OK; }
  STDMETHODIMP Apply() override {
    HRESULT result = S_OK;
    for (auto& [id, value] : pending_) {
      for (IDispatch* object : objects_) {
        // Automation requires the new value of a property put to be a named argument with this id.
        DISPID named = DISPID_PROPERTYPUT;
        // A plain copy that borrows what the pending value holds; it must not be cleared here, as
        // the map still owns it.
        VARIANT arg = value;
        DISPPARAMS params{&arg, &named, 1, 1};
        WORD flags = value.vt == VT_DISPATCH ? WORD(DISPATCH_PROPERTYPUTREF) : WORD(DISPATCH_PROPERTYPUT);
        HRESULT hr = object->Invoke(id, IID_NULL, 0, flags, &params, nullptr, nullptr, nullptr);
        // Objects are offered by reference first; a property that has only an ordinary put is
        // reached by this second attempt.
        if (FAILED(hr) && flags == DISPATCH_PROPERTYPUTREF)
          hr = object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
        // One failure does not stop the rest; the last failing code is the one returned.
        if (FAILED(hr)) result = hr;
      }
    }
    // The map does not clear its VARIANTs by itself, so their references are given up before it is
    // emptied. IsPageDirty answers S_FALSE from here on.
    for (auto& [id, value] : pending_) VariantClear(&value);
    pending_.clear();
    return result;
  }
  STDMETHODIMP Help(LPCOLESTR) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(MSG*) override { return S_FALSE; }

 private:
  static INT_PTR CALLBACK Proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
      SetWindowLongPtrW(h, DWLP_USER, lParam);
      return TRUE;
    }
    auto* self = reinterpret_cast<StockPage*>(GetWindowLongPtrW(h, DWLP_USER));
    // Messages that arrive before WM_INITDIALOG find no page stored and are left to the dialog
    // manager.
    if (!self || msg != WM_COMMAND) return FALSE;
    if (LOWORD(wParam) == kProperties && HIWORD(wParam) == LBN_SELCHANGE) self->ShowCurrent();
    if (LOWORD(wParam) == kValues && HIWORD(wParam) == LBN_SELCHANGE) self->PickFromList();
    if (LOWORD(wParam) == kBrowse && HIWORD(wParam) == BN_CLICKED) self->Browse();
    return TRUE;
  }

  // Null when there is no window, no selection or no such row. The pointer is valid until the
  // property list is next replaced.
  const PageProperty* Current() const {
    LRESULT i = window_ ? SendDlgItemMessageW(window_, kProperties, LB_GETCURSEL, 0, 0) : LB_ERR;
    return i >= 0 && size_t(i) < properties_.size() ? &properties_[size_t(i)] : nullptr;
  }
  // Selects the value the current property has (pending or the first object's).
  void ShowCurrent() {
    const PageProperty* p = Current();
    // For pictures there is nothing to select, since the list cannot show which one is set.
    if (!p || pictures_ || objects_.empty()) return;
    VARIANT v{};
    auto it = pending_.find(p->id);
    if (it != pending_.end()) {
      // A real copy, so that clearing v at the end leaves the pending value intact.
      VariantCopy(&v, &it->second);
    } else {
      DISPPARAMS none{nullptr, nullptr, 0, 0};
      objects_[0]->Invoke(p->id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr);
    }
    // -1 removes the selection, which is the outcome for a value that equals no table entry.
    // RGB(255, 0, 0) selects row 9, Red.
    LRESULT select = -1;
    if (v.vt == VT_UI4 || v.vt == VT_I4)
      for (size_t i = 0; i < std::size(kColors); ++i)
        if (kColors[i].color == COLORREF(v.ulVal)) select = LRESULT(i);
    SendDlgItemMessageW(window_, kValues, LB_SETCURSEL, WPARAM(select), 0);
    VariantClear(&v);
  }
  // Takes ownership of the value: it is either stored in the map or cleared here, and the caller
  // must not touch it afterwards.
  void Pick(VARIANT value) {
    const PageProperty* p = Current();
    if (!p) {
      VariantClear(&value);
      return;
    }
    // Frees an earlier pick for the same property. A new key starts as a zeroed VARIANT, that is
    // VT_EMPTY, for which this does nothing.
    VariantClear(&pending_[p->id]);
    pending_[p->id] = value;
    // Tells the host that there is something to apply.
    if (site_) site_->OnStatusChange(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
  }
  void PickFromList() {
    LRESULT i = SendDlgItemMessageW(window_, kValues, LB_GETCURSEL, 0, 0);
    if (i < 0) return;
    VARIANT v{};
    // The only row is "(None)", so any selection means a null object, which removes the picture.
    if (pictures_) {
      v.vt = VT_DISPATCH;
      v.pdispVal = nullptr;
    } else if (size_t(i) < std::size(kColors)) {
      v.vt = VT_UI4;
      v.ulVal = kColors[size_t(i)].color;
    } else {
      return;
    }
    Pick(v);
  }
  // A bitmap file as the picture of the current property.
  void Browse() {
    // Checked first, so the file dialog does not open when there is no property to receive the
    // result.
    if (!Current()) return;
    char16_t file[MAX_PATH] = {};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = window_;
    // The filter list must end with two nulls: one is written out, the other is the literal's own
    // terminator.
    ofn.lpstrFilter = u"Bitmaps (*.bmp)\0*.bmp\0All Files (*.*)\0*.*\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    if (!GetOpenFileNameW(&ofn)) return;
    HBITMAP bitmap = static_cast<HBITMAP>(LoadImageW(nullptr, file, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    if (!bitmap) return;
    PICTDESC desc{};
    desc.cbSizeofstruct = sizeof(desc);
    desc.picType = PICTYPE_BITMAP;
    desc.bmp.hbitmap = bitmap;
    IPictureDisp* picture = nullptr;
    // TRUE gives the bitmap to the picture object, which deletes it when it goes. If creation
    // fails the bitmap still belongs to this method, hence the DeleteObject.
    if (FAILED(OleCreatePictureIndirect(&desc, IID_IPictureDisp, TRUE, reinterpret_cast<void**>(&picture)))) {
      DeleteObject(bitmap);
      return;
    }
    VARIANT v{};
    v.vt = VT_DISPATCH;
    v.pdispVal = picture;
    // The picture's creation reference passes to the pending value, so there is no Release here.
    Pick(v);
  }
  // Pending values go along with the objects, because their ids have meaning only for the
  // properties of those objects.
  void ReleaseObjects() {
    for (IDispatch* d : objects_) d->Release();
    objects_.clear();
    properties_.clear();
    for (auto& [id, value] : pending_) VariantClear(&value);
    pending_.clear();
  }

  bool pictures_;
  IPropertyPageSite* site_ = nullptr;
  HWND window_ = nullptr;
  std::vector<IDispatch*> objects_;
  std::vector<PageProperty> properties_;
  // Latest pick for each property; a second pick replaces the first, and an empty map means a
  // clean page.
  std::map<DISPID, VARIANT> pending_;
};

class StockPageFactory final : public OneInterfaceObject<StockPageFactory, IClassFactory, IID_IClassFactory> {
 public:
  explicit StockPageFactory(bool pictures) : pictures_(pictures) {}
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* page = new StockPage(pictures_);
    HRESULT hr = page->QueryInterface(riid, ppv);
    // Drops the creation reference. If the requested interface was refused, this destroys the
    // page.
    page->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }

 private:
  bool pictures_;
};

// Allocated once and not destroyed, so the lock stays usable while static objects are torn down at
// exit.
std::mutex& StockPageLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
// Use only with StockPageLock held. Kept on the heap for the same reason as the lock.
std::vector<DWORD>& StockPageCookies() {
  static auto* c = new std::vector<DWORD>;
  return *c;
}

}  // namespace

void RegisterStockPageClasses() {
  std::lock_guard<std::mutex> g(StockPageLock());
  // Remaining cookies mean the classes are registered already, so repeated calls do nothing until
  // a revoke.
  if (!StockPageCookies().empty()) return;
  for (bool pictures : {false, true}) {
    auto* f = new StockPageFactory(pictures);
    DWORD cookie = 0;
    if (SUCCEEDED(CoRegisterClassObject(pictures ? CLSID_StockPicturePage : CLSID_StockColorPage, f,
                                        CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie)))
      StockPageCookies().push_back(cookie);
    // COM holds its own reference to a registered factory; after a failed registration this frees
    // it.
    f->Release();
  }
}

void RevokeStockPageClasses() {
  std::lock_guard<std::mutex> g(StockPageLock());
  for (DWORD c : StockPageCookies()) CoRevokeClassObject(c);
  // Emptying the list is what allows a later registration to run again.
  StockPageCookies().clear();
}

}  // namespace zr::ui
