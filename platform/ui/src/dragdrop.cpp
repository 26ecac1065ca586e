// Files dragged onto windows: Qt's drag events with file URLs become IDropTarget calls for a
// window registered with RegisterDragDrop, or WM_DROPFILES for one that accepts files (the
// window itself or its nearest ancestor, as the system looks them up).
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <objidl.h>
#include <zr_storage.h>

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "com_object.h"
#include "peer.h"
#include "ui_internal.h"
#include "win32/dragdrop.h"
#include "win32/errors.h"
#include "win32/memory.h"

namespace zr::ui {

namespace {

// The registered drop targets, counted.
std::mutex g_dropLock;
// Read and changed only under g_dropLock. Each entry owns one reference to its target. The map is
// allocated once and never freed, so it still exists while other statics are destroyed.
std::map<HWND, IDropTarget*>& DropTargets() {
  static auto* m = new std::map<HWND, IDropTarget*>;
  return *m;
}

// The reference is added under the lock, so that a RevokeDragDrop on another thread cannot release
// the target between the lookup and AddRef. The caller has to release it; for a drag, EndFileDrag
// does so.
IDropTarget* DropTargetOf(HWND hwnd) {
  std::lock_guard<std::mutex> g(g_dropLock);
  auto it = DropTargets().find(hwnd);
  if (it == DropTargets().end()) return nullptr;
  it->second->AddRef();
  return it->second;
}

// A data object offering the dropped files as CF_HDROP.
class FileDataObject final : public OneInterfaceObject<FileDataObject, IDataObject, IID_IDataObject> {
 public:
  FileDataObject(std::vector<std::u16string> names, POINT point) : names_(std::move(names)), point_(point) {}
  STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (!format || !medium) return E_POINTER;
    HRESULT hr = QueryGetData(format);
    if (FAILED(hr)) return hr;
    medium->tymed = TYMED_HGLOBAL;
    // Every call builds a new block. With pUnkForRelease null it belongs to the caller, whose
    // ReleaseStgMedium ends in GlobalFree.
    medium->hGlobal = MakeDropFiles(names_.data(), names_.size(), point_);
    medium->pUnkForRelease = nullptr;
    return medium->hGlobal ? S_OK : E_OUTOFMEMORY;
  }
  STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryGetData(FORMATETC* format) override {
    if (!format) return E_POINTER;
    // dwAspect and tymed are bit masks, so a request that lists further media beside TYMED_HGLOBAL
    // is still served. lindex must be -1, meaning the whole of the data.
    if (format->cfFormat != CF_HDROP || format->lindex != -1 || (format->dwAspect & DVASPECT_CONTENT) == 0)
      return DV_E_FORMATETC;
    if ((format->tymed & TYMED_HGLOBAL) == 0) return DV_E_TYMED;
    return S_OK;
  }
  STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    if (out) out->ptd = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  // A target cannot list the formats; it has to ask for CF_HDROP by QueryGetData or GetData.
  STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

 private:
  friend class OneInterfaceObject<FileDataObject, IDataObject, IID_IDataObject>;
  ~FileDataObject() = default;
  std::vector<std::u16string> names_;
  POINT point_;
};

// The drag in progress (one at a time, on the user-interface thread).
struct DragState {
  HWND target = nullptr;       // the window that takes the drop
  IDropTarget* ole = nullptr;  // its drop target, counted; null: WM_DROPFILES
  // Counted too, and created only when ole is set.
  IDataObject* data = nullptr;
  std::vector<std::u16string> names;
};
DragState g_drag;

// Does nothing harmful without a drag, since both pointers are then null. The reset keeps a second
// call from releasing them again.
void EndFileDrag() {
  if (g_drag.ole) g_drag.ole->Release();
  if (g_drag.data) g_drag.data->Release();
  g_drag = DragState();
}

// Keeps just the URLs that name local files; a drag of web links alone gives an empty list, which
// PeerDragEnter declines.
std::vector<std::u16string> DraggedLocalFiles(const QMimeData* mime) {
  std::vector<std::u16string> out;
  if (!mime || !mime->hasUrls()) return out;
  for (const QUrl& u : mime->urls())
    if (u.isLocalFile()) out.push_back(u.toLocalFile().toStdU16String());
  return out;
}

DWORD KeysOf(Qt::MouseButtons b, Qt::KeyboardModifiers m) {
  DWORD k = 0;
  if (b & Qt::LeftButton) k |= MK_LBUTTON;
  if (b & Qt::RightButton) k |= MK_RBUTTON;
  if (b & Qt::MiddleButton) k |= MK_MBUTTON;
  if (m & Qt::ShiftModifier) k |= MK_SHIFT;
  if (m & Qt::ControlModifier) k |= MK_CONTROL;
  return k;
}

DWORD EffectsOf(Qt::DropActions a) {
  DWORD e = 0;
  if (a & Qt::CopyAction) e |= DROPEFFECT_COPY;
  if (a & Qt::MoveAction) e |= DROPEFFECT_MOVE;
  if (a & Qt::LinkAction) e |= DROPEFFECT_LINK;
  return e;
}

// Qt wants a single action, so of several bits copy goes before move and move before link:
// DROPEFFECT_COPY | DROPEFFECT_MOVE gives CopyAction.
Qt::DropAction ActionOf(DWORD effect) {
  if (effect & DROPEFFECT_COPY) return Qt::CopyAction;
  if (effect & DROPEFFECT_MOVE) return Qt::MoveAction;
  if (effect & DROPEFFECT_LINK) return Qt::LinkAction;
  return Qt::IgnoreAction;
}

POINTL ScreenPoint(WindowPeer* peer, QPointF at) {
  POINT p = peer->ScreenPointOf(at);
  return POINTL{p.x, p.y};
}

// Answers the OLE target's choice (or the files' copy) on the event.
void DropAnswer(QDropEvent* e, DWORD effect) {
  Qt::DropAction a = ActionOf(effect);
  if (a == Qt::IgnoreAction) {
    e->ignore();
    return;
  }
  e->setDropAction(a);
  e->accept();
}

}  // namespace

HDROP MakeDropFiles(const std::u16string* names, size_t count, POINT point) {
  // One unit ends each name and one more ends the list: names of 5 and 3 units need 1 + 6 + 4 = 11
  // units, or 22 bytes after the header.
  size_t chars = 1;
  for (size_t i = 0; i < count; ++i) chars += names[i].size() + 1;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + chars * sizeof(WCHAR));
  auto* block = static_cast<BYTE*>(GlobalLock(h));
  if (!block) {
    // The lock can fail although the allocation worked, and the handle must then be freed here.
    if (h) GlobalFree(h);
    return nullptr;
  }
  auto* header = reinterpret_cast<DROPFILES*>(block);
  header->pFiles = sizeof(DROPFILES);
  header->pt = point;
  header->fNC = FALSE;
  header->fWide = TRUE;
  auto* at = reinterpret_cast<WCHAR*>(block + sizeof(DROPFILES));
  for (size_t i = 0; i < count; ++i) {
    std::memcpy(at, names[i].data(), names[i].size() * sizeof(WCHAR));
    // The block was allocated zero-filled, so stepping over one unit leaves the name's terminator
    // in place; the list's own end is there in the same way.
    at += names[i].size() + 1;
  }
  GlobalUnlock(h);
  return reinterpret_cast<HDROP>(h);
}

// Decides once which window takes the drag and keeps it in g_drag, on which PeerDragMove,
// PeerDragLeave and PeerDrop rely. False means that no window takes it: g_drag is then empty and
// the event unanswered.
bool PeerDragEnter(WindowPeer* peer, QDragEnterEvent* e) {
  // Drops whatever an earlier drag left behind if it ended without a leave or a drop.
  EndFileDrag();
  std::vector<std::u16string> names = DraggedLocalFiles(e->mimeData());
  if (names.empty()) return false;
  // The window, or its nearest ancestor, that takes dropped files.
  for (HWND w = peer->hwnd(); w; w = (GetWindowLongPtrW(w, GWL_STYLE) & WS_CHILD) ? GetParent(w) : nullptr) {
    // A registered target wins over WS_EX_ACCEPTFILES on the same window, and a nearer window wins
    // over its ancestors. The walk goes up from WS_CHILD windows only, because GetParent would
    // answer a popup's owner.
    if (IDropTarget* t = DropTargetOf(w)) {
      g_drag.target = w;
      g_drag.ole = t;
      break;
    }
    if (GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) {
      g_drag.target = w;
      break;
    }
  }
  if (!g_drag.target) return false;
  g_drag.names = std::move(names);
  if (!g_drag.ole) {
    DropAnswer(e, DROPEFFECT_COPY);
    return true;
  }
  // The block's point stays 0, 0: an OLE target gets the position as an argument of each call.
  g_drag.data = new FileDataObject(g_drag.names, POINT{0, 0});
  // Goes in as the effects the source allows and comes back as the target's choice; a failed call
  // counts as a refusal.
  DWORD effect = EffectsOf(e->possibleActions());
  if (FAILED(g_drag.ole->DragEnter(g_drag.data, KeysOf(e->buttons(), e->modifiers()),
                                   ScreenPoint(peer, e->position()), &effect)))
    effect = DROPEFFECT_NONE;
  // The enter is taken in any case, so that the target sees the moves and the leave.
  e->setDropAction(ActionOf(effect));
  e->accept();
  return true;
}

void PeerDragMove(WindowPeer* peer, QDragMoveEvent* e) {
  if (!g_drag.target) {
    e->ignore();
    return;
  }
  if (!g_drag.ole) {
    DropAnswer(e, DROPEFFECT_COPY);
    return;
  }
  DWORD effect = EffectsOf(e->possibleActions());
  if (FAILED(g_drag.ole->DragOver(KeysOf(e->buttons(), e->modifiers()), ScreenPoint(peer, e->position()), &effect)))
    effect = DROPEFFECT_NONE;
  DropAnswer(e, effect);
}

void PeerDragLeave() {
  // Only an OLE target hears of the leave; a window that takes WM_DROPFILES was not told of the
  // drag at all.
  if (g_drag.ole) g_drag.ole->DragLeave();
  EndFileDrag();
}

void PeerDrop(WindowPeer* peer, QDropEvent* e) {
  // The target window may have been destroyed since the enter.
  if (!g_drag.target || !IsWindow(g_drag.target)) {
    EndFileDrag();
    e->ignore();
    return;
  }
  POINTL screen = ScreenPoint(peer, e->position());
  if (g_drag.ole) {
    DWORD effect = EffectsOf(e->possibleActions());
    if (FAILED(g_drag.ole->Drop(g_drag.data, KeysOf(e->buttons(), e->modifiers()), screen, &effect)))
      effect = DROPEFFECT_NONE;
    DropAnswer(e, effect);
  } else {
    // WM_DROPFILES carries client coordinates of the target, which can be an ancestor of the
    // window under the pointer, so the conversion uses g_drag.target and not the peer.
    POINT client{screen.x, screen.y};
    ScreenToClient(g_drag.target, &client);
    HDROP drop = MakeDropFiles(g_drag.names.data(), g_drag.names.size(), client);
    // Once posted, the block belongs to the receiver, which frees it with DragFinish. If the post
    // fails it is still ours and is freed below.
    if (drop && PostMessageW(g_drag.target, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0)) {
      DropAnswer(e, DROPEFFECT_COPY);
    } else {
      if (drop) DragFinish(drop);
      e->ignore();
    }
  }
  // For an OLE target Drop takes the place of DragLeave, so only the references remain to be given
  // up.
  EndFileDrag();
}

// The result is ignored, so a window that has no registration may be passed as well.
void ForgetDropTarget(HWND hwnd) { RevokeDragDrop(hwnd); }

}  // namespace zr::ui

namespace {

// The header of an HDROP's block and where its names are, or null for a block that is not one.
const DROPFILES* DropHeader(HDROP drop, SIZE_T* size) {
  auto h = reinterpret_cast<HGLOBAL>(drop);
  *size = h ? GlobalSize(h) : 0;
  if (*size < sizeof(DROPFILES)) return nullptr;
  auto* header = static_cast<const DROPFILES*>(GlobalLock(h));
  if (!header) return nullptr;
  // pFiles comes from the block itself, so it is checked before it serves as an offset. A value
  // equal to the size passes and simply yields no names. On success the block stays locked and the
  // caller must unlock it.
  if (header->pFiles < sizeof(DROPFILES) || header->pFiles > *size) {
    GlobalUnlock(h);
    return nullptr;
  }
  return header;
}

// Walks the names of a block (bounded by its size): calls f(index, start, length) for each
// (wide or narrow units), and answers the count. A name not ended within the block ends it.
template <class F>
UINT ForEachDropName(const DROPFILES* header, SIZE_T size, F&& f) {
  const BYTE* base = reinterpret_cast<const BYTE*>(header);
  const size_t unit = header->fWide ? sizeof(WCHAR) : 1;
  size_t at = header->pFiles;
  UINT count = 0;
  auto unitAt = [&](size_t off) -> unsigned {
    if (unit == 1) return base[off];
    // Copied bytewise, because pFiles may be odd and the unit then not aligned for a WCHAR.
    WCHAR c;
    std::memcpy(&c, base + off, sizeof c);
    return c;
  };
  // A narrow block with a 20-byte header followed by a, 0, b, c, 0, 0 has size 26: at goes 20, 22,
  // 25, the names have lengths 1 and 2, and the 0 at 25 ends the walk with a count of 2.
  while (at + unit <= size && unitAt(at) != 0) {
    size_t end = at;
    while (end + unit <= size && unitAt(end) != 0) end += unit;
    if (end + unit > size) break;  // not ended within the block
    // When f stops the walk, the answer is just the number of names seen so far, not the total.
    if (!f(count, base + at, (end - at) / unit)) return count + 1;
    ++count;
    at = end + unit;
  }
  return count;
}

// length leaves out the terminator. Narrow names are taken as UTF-8.
std::u16string DropName(const DROPFILES* header, const BYTE* start, size_t length) {
  if (header->fWide) {
    std::u16string s(length, u'\0');
    std::memcpy(s.data(), start, length * sizeof(WCHAR));
    return s;
  }
  return win32::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(start), length));
}

// The name at index, or false.
bool DropNameAt(HDROP drop, UINT index, std::u16string* name, UINT* count) {
  SIZE_T size;
  const DROPFILES* header = DropHeader(drop, &size);
  // count is not written on this path, so callers set it to 0 beforehand.
  if (!header) return false;
  bool found = false;
  *count = ForEachDropName(header, size, [&](UINT i, const BYTE* start, size_t length) {
    if (i != index) return true;
    *name = DropName(header, start, length);
    found = true;
    return false;
  });
  GlobalUnlock(reinterpret_cast<HGLOBAL>(drop));
  return found;
}

}  // namespace

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT size) {
  std::u16string name;
  UINT count = 0;
  if (index == 0xFFFFFFFF) {
    // Asks for an index that no real list reaches, so the walk visits every name and count becomes
    // the total.
    DropNameAt(drop, 0xFFFFFFFE, &name, &count);
    return count;
  }
  if (!DropNameAt(drop, index, &name, &count)) return 0;
  // The length leaves out the terminator, so the caller's buffer needs one unit more.
  if (!file) return UINT(name.size());
  if (size == 0) return 0;
  // size includes the terminator: a name of 10 units in a buffer of 4 is cut to 3 units plus the
  // 0, and 3 is returned.
  UINT n = std::min<UINT>(UINT(name.size()), size - 1);
  std::memcpy(file, name.data(), n * sizeof(WCHAR));
  file[n] = 0;
  return n;
}

UINT DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT size) {
  std::u16string name;
  UINT count = 0;
  if (index == 0xFFFFFFFF) {
    DropNameAt(drop, 0xFFFFFFFE, &name, &count);
    return count;
  }
  if (!DropNameAt(drop, index, &name, &count)) return 0;
  // Converted before measuring, so that the lengths and size here count UTF-8 bytes and not UTF-16
  // units.
  std::string narrow = win32::Utf16ToUtf8(name);
  if (!file) return UINT(narrow.size());
  if (size == 0) return 0;
  UINT n = std::min<UINT>(UINT(narrow.size()), size - 1);
  std::memcpy(file, narrow.data(), n);
  file[n] = 0;
  return n;
}

BOOL DragQueryPoint(HDROP drop, LPPOINT point) {
  SIZE_T size;
  const DROPFILES* header = DropHeader(drop, &size);
  if (!header || !point) {
    if (header) GlobalUnlock(reinterpret_cast<HGLOBAL>(drop));
    return FALSE;
  }
  *point = header->pt;
  // FALSE does not always mean failure: for a point outside the client area the point is filled in
  // all the same.
  BOOL client = !header->fNC;
  GlobalUnlock(reinterpret_cast<HGLOBAL>(drop));
  return client;
}

void DragFinish(HDROP drop) {
  if (drop) GlobalFree(reinterpret_cast<HGLOBAL>(drop));
}

// Changes the style bit alone. PeerDragEnter reads it when a drag enters, so a drag already under
// way keeps its target.
void DragAcceptFiles(HWND hwnd, BOOL accept) {
  LONG_PTR ex = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
  SetWindowLongPtrW(hwnd, GWL_EXSTYLE, accept ? (ex | WS_EX_ACCEPTFILES) : (ex & ~LONG_PTR(WS_EX_ACCEPTFILES)));
}

HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target) {
  if (!target) return E_INVALIDARG;
  if (!IsWindow(hwnd)) return DRAGDROP_E_INVALIDHWND;
  std::lock_guard<std::mutex> g(zr::ui::g_dropLock);
  auto& targets = zr::ui::DropTargets();
  // A window has one target at most; a second registration fails and leaves the first in place.
  // Test and insertion share one lock, so two threads cannot both succeed.
  if (targets.count(hwnd)) return DRAGDROP_E_ALREADYREGISTERED;
  target->AddRef();
  targets[hwnd] = target;
  return S_OK;
}

HRESULT RevokeDragDrop(HWND hwnd) {
  IDropTarget* target = nullptr;
  {
    std::lock_guard<std::mutex> g(zr::ui::g_dropLock);
    auto& targets = zr::ui::DropTargets();
    auto it = targets.find(hwnd);
    if (it == targets.end()) return IsWindow(hwnd) ? DRAGDROP_E_NOTREGISTERED : DRAGDROP_E_INVALIDHWND;
    target = it->second;
    targets.erase(it);
  }
  // Released after the lock is dropped: this may destroy the target, and if its code registered or
  // revoked a window it would block on the mutex, which is not recursive.
  target->Release();
  return S_OK;
}

void ReleaseStgMedium(STGMEDIUM* medium) {
  if (!medium) return;
  if (medium->pUnkForRelease) {
    medium->pUnkForRelease->Release();
  } else if (medium->tymed == TYMED_HGLOBAL && medium->hGlobal) {
    GlobalFree(medium->hGlobal);
  } else if (medium->tymed == TYMED_ISTREAM && medium->pstm) {
    medium->pstm->Release();
  } else if (medium->tymed == TYMED_ISTORAGE && medium->pstg) {
    medium->pstg->Release();
  }
  // With both fields reset, a second call on the same medium finds nothing to free.
  medium->tymed = TYMED_NULL;
  medium->pUnkForRelease = nullptr;
}
