/*
 * Helpers for menus, text lists, COM set-up and the running object table. The menu functions edit
 * by position, running backwards where a deletion would shift items still to be visited. The
 * running-object lookup walks the table's monikers, converts each display name to the ANSI code
 * page and queries the first match for the wanted interface. Failed COM calls there become
 * exceptions, and a scope holder releases the interfaces on each way out.
 */
#include "core/shell_utils.h"

#include <string>
#include <vector>

#include "core/exception.h"

CZRCoInitializer::CZRCoInitializer() : m_hrInit(CoInitialize(nullptr)) {}

CZRCoInitializer::~CZRCoInitializer() {
  // S_FALSE means COM was already initialized on this thread, yet it still adds a count that must
  // be given back. A failure such as RPC_E_CHANGED_MODE adds none, so uninitializing then would
  // undo someone else's.
  if (m_hrInit == S_OK || m_hrInit == S_FALSE) CoUninitialize();
}

int ShowErrorMessage(LPCSTR text) { return MessageBoxA(nullptr, text, nullptr, MB_ICONERROR); }

void RemoveAllMenuItems(HMENU menu) {
  for (int i = GetMenuItemCount(menu) - 1; i >= 0; --i) DeleteMenu(menu, UINT(i), MF_BYPOSITION);
}

namespace {

bool IsSeparator(HMENU menu, int position) {
  MENUITEMINFOA info = {};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_FTYPE;
  // A failed query counts as "no separator", so the deleting loops stop instead of spinning.
  return GetMenuItemInfoA(menu, UINT(position), TRUE, &info) && (info.fType & MFT_SEPARATOR);
}

}  // namespace

// Trims the start, then the end, then thins inner runs to one. With S for a separator, S A S S B S
// becomes A S S B S, then A S S B, then A S B.
void RemoveRedundantSeparators(HMENU menu) {
  while (GetMenuItemCount(menu) > 0 && IsSeparator(menu, 0)) DeleteMenu(menu, 0, MF_BYPOSITION);
  for (int last; (last = GetMenuItemCount(menu) - 1) >= 0 && IsSeparator(menu, last);)
    DeleteMenu(menu, UINT(last), MF_BYPOSITION);
  for (int i = GetMenuItemCount(menu) - 1; i > 0; --i)
    if (IsSeparator(menu, i) && IsSeparator(menu, i - 1)) DeleteMenu(menu, UINT(i), MF_BYPOSITION);
}

void CopyMenuItems(HMENU destination, HMENU source) {
  const int count = GetMenuItemCount(source);
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOA info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
    if (!GetMenuItemInfoA(source, UINT(i), TRUE, &info)) continue;
    // With no buffer given, the first query returns the text length without its terminator, hence
    // the extra character.
    std::vector<char> text(info.cch + 1, '\0');
    info.dwTypeData = text.data();
    info.cch = UINT(text.size());
    if (!GetMenuItemInfoA(source, UINT(i), TRUE, &info)) continue;
    if (info.hSubMenu) {
      HMENU popup = CreatePopupMenu();
      // The submenu is rebuilt, not shared: a menu destroys its popups with itself, so each menu
      // needs its own handle.
      CopyMenuItems(popup, info.hSubMenu);
      AppendMenuA(destination, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup), text.data());
    } else if (info.fType & MFT_SEPARATOR) {
      AppendMenuA(destination, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuA(destination, MF_STRING, info.wID, text.data());
    }
  }
}

INT_PTR FindStringNoCase(LPCSTR text, const CStringArray& texts) {
  // Searches from the end, so among equal entries the highest index wins.
  for (INT_PTR i = texts.GetSize() - 1; i >= 0; --i)
    if (texts[i].CompareNoCase(text ? text : "") == 0) return i;
  return -1;
}

INT_PTR FindEntryContainingNoCase(LPCSTR text, const CStringArray& texts) {
  CString needle(text);
  needle.MakeLower();
  for (INT_PTR i = texts.GetSize() - 1; i >= 0; --i) {
    CString entry = texts[i];
    entry.MakeLower();
    if (entry.Find(needle) >= 0) return i;
  }
  return -1;
}

const CZRStringDepository& GetGuidNameFormatTable() {
  static const CZRStringDepository table{{0, "%x%x%x-%x%x%x%x%x%x%x%x"}};
  return table;
}

CString MakeUniqueNameFromGuid(LPCSTR prefix, LPCSTR suffix) {
  CString name(prefix);
  GUID g;
  if (SUCCEEDED(CoCreateGuid(&g))) {
    CString text;
    // The fields are not zero-padded: a byte 0x0a prints as "a", so the length of the name varies.
    text.Format(GetGuidNameFormatTable().GetString(0), unsigned(g.Data1), unsigned(g.Data2), unsigned(g.Data3),
                unsigned(g.Data4[0]), unsigned(g.Data4[1]), unsigned(g.Data4[2]), unsigned(g.Data4[3]),
                unsigned(g.Data4[4]), unsigned(g.Data4[5]), unsigned(g.Data4[6]), unsigned(g.Data4[7]));
    name += text;
  }
  name += suffix;
  return name;
}

namespace {

// Releases the held interface when the scope ends, also on a throw.
template <class T>
class Held {
 public:
  Held() = default;
  explicit Held(T* p) : p_(p) {}
  ~Held() { Reset(); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  void Reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  // Releases the held interface before its slot is refilled, which lets a loop reuse one holder.
  T** Put() {
    Reset();
    return &p_;
  }
  T* operator->() const { return p_; }
  T* Get() const { return p_; }

 private:
  T* p_ = nullptr;
};

void ThrowIfFailed(HRESULT hr) {
  if (FAILED(hr)) throw CZRHRFailedException(hr);
}

std::string ToSingleByte(LPCWSTR text) {
  int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // The count includes the terminator: 0 is a failure, 1 an empty text. "abc" gives 4 and is cut
  // back to 3 below.
  if (n <= 1) return std::string();
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(size_t(n - 1));
  return out;
}

}  // namespace

// The caller owns the returned reference and must release it.
IRunningObjectTable* GetRunningObjectTableOrThrow() {
  IRunningObjectTable* rot = nullptr;
  ThrowIfFailed(GetRunningObjectTable(0, &rot));
  return rot;
}

// *ppv must be null on entry, and on success holds a reference the caller releases. The name
// comparison is case-sensitive. E_FAIL means no entry matched; a failing COM call, including the
// final QueryInterface, throws instead.
HRESULT GetRunningObjectByName(LPCSTR name, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (*ppv) return E_INVALIDARG;
  const std::string wanted = name ? name : "";
  Held<IRunningObjectTable> rot(GetRunningObjectTableOrThrow());
  Held<IEnumMoniker> monikers;
  ThrowIfFailed(rot->EnumRunning(monikers.Put()));
  Held<IMoniker> moniker;
  while (monikers->Next(1, moniker.Put(), nullptr) == S_OK) {
    Held<IBindCtx> context;
    ThrowIfFailed(CreateBindCtx(0, context.Put()));
    LPOLESTR display = nullptr;
    ThrowIfFailed(moniker->GetDisplayName(context.Get(), nullptr, &display));
    const std::string text = display ? ToSingleByte(display) : std::string();
    // The display name comes from the COM task allocator and is freed before the comparison, so
    // skipped entries don't leak it.
    CoTaskMemFree(display);
    if (text != wanted) continue;
    Held<IUnknown> object;
    ThrowIfFailed(rot->GetObject(moniker.Get(), object.Put()));
    ThrowIfFailed(object->QueryInterface(riid, ppv));
    return S_OK;
  }
  return E_FAIL;
}
