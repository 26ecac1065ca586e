// What the task-list tests share besides the controls' helpers: plain items of a collection, a
// row drawer that records what the list asks of it, a parent window that records notices and the
// main view's part of dropping files onto a list.
#pragma once

#include <afxwin.h>
#include <afxcmn.h>

#include <oleidl.h>
#include <shellapi.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/exception.h"
#include "core/items_collection.h"
#include "core/property.h"
#include "ui/list_ctrl.h"
#include "ui_test_support.h"
#include "zr_uipeer.h"

#include <gtest/gtest.h>

namespace tasklists {

// The application object of each task-list test program (the header is in one file of each).
class CTaskListsTestApp : public CWinApp {
 public:
  CTaskListsTestApp() : CWinApp("TaskListsTest") {}
};
inline CTaskListsTestApp theApp;

using uitest::BoxCapture;
using uitest::CountNear;
using uitest::MemoryCanvas;
using uitest::Pump;
using uitest::Shot;

inline COLORREF PixelOf(const QImage& img, int x, int y) { return uitest::Pixel(img, x, y); }

inline bool Near(COLORREF a, COLORREF b, int tolerance = 24) { return uitest::Distance(a, b) <= tolerance; }

// One call the list made on a row drawer.
struct Call {
  std::string what;
  int row;
  POINT pt;
};

// Draws its row in a flat colour (blue when selected, a light hover colour, else white) and
// records every call; its buttons are the right 40 pixels of the row.
class RecordingDrawer : public CZRCustomListItem {
 public:
  RecordingDrawer(std::vector<Call>* log, int id) : m_log(log), m_id(id) {}

  void Draw(HDC dc, const RECT& row) override {
    const COLORREF c = m_selected ? RGB(40, 90, 200) : m_hover ? RGB(200, 230, 255) : RGB(255, 255, 255);
    CDC::FromHandle(dc)->FillSolidRect(&row, c);
    Log("Draw", POINT{row.left, row.top});
  }
  void OnLButtonDown(const RECT&, POINT pt, UINT) override {
    if (m_throwOnPress) throw CZRException("The task cannot be pressed");
    Log("Down", pt);
  }
  void OnLButtonUp(const RECT& row, POINT pt, UINT) override {
    Log("Up", pt);
    if (pt.x >= row.right - row.left - 40) Log("Button", pt);
  }
  void OnLButtonDblClk(const RECT&, POINT pt, UINT) override { Log("DblClk", pt); }
  void OnMouseMove(const RECT&, POINT pt, UINT) override {
    m_hover = true;
    Log("Move", pt);
  }
  void OnMouseLeave(const RECT&, UINT) override {
    m_hover = false;
    Log("Leave", POINT{});
  }
  void BeginEditTitle(const RECT& row, CWnd*) override { Log("Edit", POINT{row.left, row.top}); }
  void OnVScroll(UINT, UINT, HWND) override { ++m_scrollNotices; }
  BOOL RequestThumbnail() override {
    Log("Thumb", POINT{});
    if (m_thumbnailDone || !m_wantsThumbnail) return FALSE;
    m_thumbnailDone = true;
    return TRUE;
  }
  void GetDirtyRect(RECT& rect, BOOL& dirty) override {
    rect = m_dirty;
    dirty = !::IsRectEmpty(&m_dirty);
    m_dirty = RECT{};
  }
  BOOL GetToolTip(POINT pt, const RECT&, UINT& id, CString& text) override {
    id = 7;
    text.Format("task %d at %d", m_id, static_cast<int>(pt.x));
    return TRUE;
  }

  void Log(const char* what, POINT pt) {
    if (m_log != nullptr) m_log->push_back(Call{what, m_id, pt});
  }

  std::vector<Call>* m_log;
  int m_id;
  bool m_selected = false;
  bool m_hover = false;
  bool m_wantsThumbnail = true;
  bool m_thumbnailDone = false;
  bool m_throwOnPress = false;
  int m_scrollNotices = 0;
  RECT m_dirty{};
};

// A plain item of the collection: its properties, display formats and drawer.
class PlainItem : public CZREnumeratedItem {
 public:
  PlainItem(int id, std::vector<Call>* log) : m_drawer(new RecordingDrawer(log, id)) {}
  SmartPtr<IZRCustomListItem> GetCustomListItem() override { return m_drawer.Get(); }
  void SetSelected(BOOL selected) override {
    m_drawer->m_selected = selected != 0;
    CZREnumeratedItem::SetSelected(selected);
  }
  // A target name with a slash is refused, as a real task refuses an invalid file name.
  void Add(SmartPtr<IZRProperty> property) override {
    if (!property.IsNull() && property->GetName() == "target") {
      CString text;
      property->GetString(text);
      if (text.Find('/') >= 0) throw CZRException("The target name is not valid");
    }
    CZREnumeratedItem::Add(property);
  }
  RecordingDrawer* Drawer() { return m_drawer.Get(); }

  SmartPtr<RecordingDrawer> m_drawer;
};
typedef CRefCountImpl2<PlainItem, CZRSafeSubject<CZRSubjectObserver>> TestItem;

class TestCollection : public CZREnumeratedItemsCollection {
 public:
  void Serialize(CArchive&) override {}
};

// Counts the collection's selection messages.
class SelectionCounter : public CRefCountImpl<CZRObserverDispatcher> {
 public:
  void OnNotify(ISubject*, IMessage* m) override {
    if (m->GetId() == ZRMSG_SELECTION_CHANGED) ++count;
  }
  int count = 0;
};

// A task with the properties of the details list's column set: text, progress and image keys.
inline SmartPtr<IZREnumeratedItem> MakeTask(int id, std::vector<Call>* log = nullptr, int percent = 0) {
  SmartPtr<TestItem> item = new TestItem(id, log);
  CString name;
  name.Format("clip%02d.avi", id);
  item->AddString("name", name);
  CString target;
  target.Format("clip%02d.mp4", id);
  item->AddString("target", target);
  item->AddInt("percentage", percent);
  item->AddInt("type_index", id % 3);
  item->AddInt("status_index", 1 + id % 4);
  item->AddString("notes", id % 2 ? "odd" : "even");
  SmartPtr<CZREnumeratedItemPropertiesFormats> formats = item->GetPropertiesFormats();
  formats->AddInt("name", 1);
  formats->AddInt("target", 1);
  formats->AddInt("percentage", percent > 0 ? 4 : 1);
  formats->AddInt("notes", 3);
  return item.Get();
}

// The property bag of an item.
inline CZREnumeratedItem* Bag(IZREnumeratedItem* item) { return dynamic_cast<CZREnumeratedItem*>(item); }

inline RecordingDrawer* DrawerOf(IZREnumeratedItemsCollection* model, int row) {
  return dynamic_cast<RecordingDrawer*>(model->GetAt(row)->GetCustomListItem().Get());
}

// A top-level window that records its children's notices, and runs a hook on WM_APP (posted
// before a modal loop starts, it runs inside it).
class NoticeParent : public CWnd {
 public:
  std::function<void()> m_onApp;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_APP && m_onApp) {
      m_onApp();
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
  std::vector<UINT> m_notices;
  std::vector<std::pair<int, int>> m_sortRequests;  // column, ascending
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
    auto* nm = reinterpret_cast<NMHDR*>(lParam);
    m_notices.push_back(nm->code);
    if (nm->code == ZRLN_SORTREQUEST) {
      auto* sort = reinterpret_cast<NMZRLISTSORT*>(lParam);
      m_sortRequests.emplace_back(sort->column, sort->ascending);
    }
    return CWnd::OnNotify(wParam, lParam, pResult);
  }
};

// Files dragged from a folder onto a list: the main view's part. While they are over the list it
// marks the row under the cursor; dropped, it inserts a task per file at that row (at the end
// past the rows). rowAt answers the row of a screen point.
class FileDropTarget : public IDropTarget {
 public:
  FileDropTarget(IZREnumeratedItemsCollection* model, std::function<int(POINT)> rowAt, std::function<void(int)> mark)
      : m_model(model), m_rowAt(std::move(rowAt)), m_mark(std::move(mark)) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget) ? this : nullptr;
    return *ppv != nullptr ? S_OK : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  STDMETHODIMP DragOver(DWORD, POINTL pt, DWORD* effect) override {
    m_mark(m_rowAt(POINT{pt.x, pt.y}));
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  STDMETHODIMP DragLeave() override {
    m_mark(-1);
    return S_OK;
  }
  STDMETHODIMP Drop(IDataObject* data, DWORD, POINTL pt, DWORD* effect) override {
    const int row = m_rowAt(POINT{pt.x, pt.y});
    m_mark(-1);
    FORMATETC fmt{};
    fmt.cfFormat = CF_HDROP;
    fmt.dwAspect = DVASPECT_CONTENT;
    fmt.lindex = -1;
    fmt.tymed = TYMED_HGLOBAL;
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&fmt, &medium))) return E_FAIL;
    HDROP drop = static_cast<HDROP>(medium.hGlobal);
    const UINT n = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
      char name[MAX_PATH];
      DragQueryFileA(drop, i, name, sizeof name);
      SmartPtr<IZREnumeratedItem> task = MakeTask(100 + static_cast<int>(i));
      Bag(task)->AddString("name", name);
      m_model->InsertAt(row < 0 ? m_model->GetCount() : row + static_cast<int>(i), task);
    }
    ReleaseStgMedium(&medium);
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }

 private:
  IZREnumeratedItemsCollection* m_model;
  std::function<int(POINT)> m_rowAt;
  std::function<void(int)> m_mark;
};

// Drags the files from outside over a client point of the window, then runs `over` and drops
// them there, as the toolkit reports a drag from a file manager.
inline void DropFiles(HWND hwnd, QPoint at, const std::vector<std::string>& files, const std::function<void()>& over) {
  QWidget* peer = zr::ui::PeerOf(hwnd);
  ASSERT_NE(peer, nullptr);
  QMimeData mime;
  QList<QUrl> urls;
  for (const std::string& f : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f)));
  mime.setUrls(urls);
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(peer, &enter);
  QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(peer, &move);
  over();
  QDropEvent dropped(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(peer, &dropped);
  Pump();
}

}  // namespace tasklists
