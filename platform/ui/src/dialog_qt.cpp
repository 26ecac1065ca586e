// Qt windows that run modally inside Win32 message loops: popup menus and message boxes.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <vector>

#include "dialog_internal.h"
#include "filedialog_internal.h"
#include "peer.h"
#include "ui_internal.h"
#include "win32/menu.h"
#include "win32/system.h"
#include "zr_uipeer.h"

namespace zr::ui {
namespace {

// Shows Win32 popup menus and message boxes as Qt windows while a nested Win32 message loop runs.
// ShowPopupMenu fills a QMenu and ShowMessageBox sets up a QMessageBox; both then wait in
// PumpUntil until a Qt signal sets a local flag and calls WakePump. InstallDialogHandlers connects
// them to the win32 layer and RemoveDialogHandlers undoes it. PopupMenuText asks for an item
// twice, first for the text's length and then for the text, into a buffer with room for the
// terminator.
QString PopupMenuText(HMENU menu, UINT pos, MENUITEMINFOW* info) {
  info->cbSize = sizeof *info;
  info->fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
  info->dwTypeData = nullptr;
  info->cch = 0;
  if (!GetMenuItemInfoW(menu, pos, TRUE, info)) return {};
  std::u16string text(size_t(info->cch) + 1, u'\0');
  info->dwTypeData = text.data();
  info->cch = UINT(text.size());
  GetMenuItemInfoW(menu, pos, TRUE, info);
  text.resize(info->cch);
  return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

// Lives in ShowPopupMenu's frame while the menu's lambdas hold a pointer to it, so it must outlive
// the QMenu; there it is declared first and so destroyed last. chosen stays 0 when nothing is
// picked.
struct PopupMenuRun {
  HWND owner = nullptr;
  bool notify = true;
  UINT chosen = 0;
};

// Recursive, and run again for a submenu whenever it is about to show, so it has to start from an
// empty menu.
void FillPopupMenu(QMenu* qm, HMENU menu, PopupMenuRun* run) {
  qm->clear();
  int n = GetMenuItemCount(menu);
  for (int pos = 0; pos < n; ++pos) {
    MENUITEMINFOW info{};
    QString text = PopupMenuText(menu, UINT(pos), &info);
    if (info.fType & MFT_SEPARATOR) {
      qm->addSeparator();
      continue;
    }
    QAction* a;
    if (info.hSubMenu) {
      QMenu* sub = qm->addMenu(text);
      HMENU hsub = info.hSubMenu;
      FillPopupMenu(sub, hsub, run);
      QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, hsub, run, pos, menu] {
        // The owner may alter the submenu while handling this message, so the refill comes after
        // it.
        if (run->notify) SendMessageW(run->owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hsub), MAKELPARAM(pos, FALSE));
        (void)menu;
        FillPopupMenu(sub, hsub, run);
      });
      a = sub->menuAction();
    } else {
      a = qm->addAction(text);
      UINT id = info.wID;
      QObject::connect(a, &QAction::triggered, qm, [run, id] { run->chosen = id; });
    }
    a->setEnabled(!(info.fState & MFS_GRAYED));
    if (info.fState & MFS_CHECKED) {
      a->setCheckable(true);
      a->setChecked(true);
    }
    if (info.fState & MFS_DEFAULT) {
      QFont f = a->font();
      f.setBold(true);
      a->setFont(f);
    }
    // WM_MENUSELECT names a submenu by its position and a plain item by its id; MF_POPUP tells the
    // two apart.
    UINT selectId = info.hSubMenu ? UINT(pos) : info.wID;
    UINT flags = (info.hSubMenu ? MF_POPUP : 0) | MF_HILITE | (info.fState & (MF_GRAYED | MF_DISABLED | MF_CHECKED));
    QObject::connect(a, &QAction::hovered, qm, [run, selectId, flags, menu] {
      if (run->notify)
        SendMessageW(run->owner, WM_MENUSELECT, MAKEWPARAM(selectId, flags), reinterpret_cast<LPARAM>(menu));
    });
  }
}

UINT ShowPopupMenu(const win32::TrackPopupRequest& r) {
  if (!OnUserInterfaceThread()) return 0;
  PopupMenuRun run;
  run.owner = r.owner;
  run.notify = !(r.flags & TPM_NONOTIFY);
  // The owner may change the menu while handling these messages, so its items are read only
  // afterwards.
  if (run.notify) {
    SendMessageW(r.owner, WM_ENTERMENULOOP, TRUE, 0);
    SendMessageW(r.owner, WM_INITMENU, reinterpret_cast<WPARAM>(r.menu), 0);
    SendMessageW(r.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(r.menu), MAKELPARAM(0, FALSE));
  }
  if (!IsMenu(r.menu)) return 0;
  QMenu qm;
  FillPopupMenu(&qm, r.menu, &run);
  // The menu's point is in device pixels, Qt places it in its own.
  QSize size = qm.sizeHint();
  QPointF at = FromDevice(QPoint(r.x, r.y));
  int x = int(at.x()), y = int(at.y());
  // Alignment shifts the corner by the size hint, both in Qt's units: at x = 300 with a width of
  // 120, TPM_RIGHTALIGN gives 180 and TPM_CENTERALIGN 240.
  if (r.flags & TPM_RIGHTALIGN)
    x -= size.width();
  else if (r.flags & TPM_CENTERALIGN)
    x -= size.width() / 2;
  if (r.flags & TPM_BOTTOMALIGN)
    y -= size.height();
  else if (r.flags & TPM_VCENTERALIGN)
    y -= size.height() / 2;
  bool closed = false;
  QObject::connect(&qm, &QMenu::aboutToHide, &qm, [&closed] {
    closed = true;
    WakePump();
  });
  qm.popup(QPoint(x, y));
  // False means that WM_QUIT ended the loop, perhaps with the menu still open.
  if (!PumpUntil([&] { return closed; })) qm.hide();
  if (run.notify) {
    // Flags of 0xFFFF with a null menu are the standard sign that the menu has closed.
    SendMessageW(r.owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    SendMessageW(r.owner, WM_EXITMENULOOP, TRUE, 0);
  }
  return run.chosen;
}

// NoButton marks a button for which Qt has no standard one; ShowMessageBox gives it a text of its
// own.
struct MessageBoxButton {
  QMessageBox::StandardButton standard;
  int id;
};

std::vector<MessageBoxButton> MessageBoxButtonsOf(UINT type) {
  using B = QMessageBox;
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{B::Ok, IDOK}, {B::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE: return {{B::Abort, IDABORT}, {B::Retry, IDRETRY}, {B::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL: return {{B::Yes, IDYES}, {B::No, IDNO}, {B::Cancel, IDCANCEL}};
    case MB_YESNO: return {{B::Yes, IDYES}, {B::No, IDNO}};
    case MB_RETRYCANCEL: return {{B::Retry, IDRETRY}, {B::Cancel, IDCANCEL}};
    case MB_CANCELTRYCONTINUE: return {{B::Cancel, IDCANCEL}, {B::NoButton, IDTRYAGAIN}, {B::NoButton, IDCONTINUE}};
    // Types not listed get a single OK, so the list is never empty, which the index arithmetic in
    // ShowMessageBox relies on.
    default: return {{B::Ok, IDOK}};
  }
}

win32::MessageBoxHandler& PreviousBoxHandler() {
  static auto* h = new win32::MessageBoxHandler;
  return *h;
}

int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  // Qt widgets belong to the user-interface thread. Other threads get the handler that was
  // installed before, or failing that the default button's id without a box.
  if (!OnUserInterfaceThread()) {
    const win32::MessageBoxHandler& before = PreviousBoxHandler();
    return before ? before(owner, text, caption, type) : win32::MessageBoxDefaultButton(type);
  }
  // Declared before the box, so the owner is enabled again only after the box is destroyed.
  DisabledOwner disabled(owner);
  QMessageBox box(TopWidgetOf(owner));
  box.setWindowTitle(QString::fromUtf8(caption));
  box.setTextFormat(Qt::PlainText);  // texts are the program's, never markup
  box.setText(QString::fromUtf8(text));
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  std::vector<std::pair<QPushButton*, int>> buttons;
  for (const MessageBoxButton& b : MessageBoxButtonsOf(type)) {
    QPushButton* button;
    if (b.standard != QMessageBox::NoButton)
      button = box.addButton(b.standard);
    else
      button = box.addButton(b.id == IDTRYAGAIN ? QStringLiteral("&Try Again") : QStringLiteral("&Continue"),
                             QMessageBox::AcceptRole);
    buttons.push_back({button, b.id});
  }
  // The default button bits become an index from 0, capped at the last button: MB_DEFBUTTON3
  // (0x200) gives 2, which on a Yes/No box becomes 1, the No button.
  size_t def = std::min<size_t>((type & MB_DEFMASK) >> 8, buttons.size() - 1);
  box.setDefaultButton(buttons[def].first);
  // Escape: Cancel when there is one, else the only button.
  for (auto& [button, id] : buttons)
    if (id == IDCANCEL || buttons.size() == 1) box.setEscapeButton(button);
  box.setWindowModality(Qt::ApplicationModal);
  bool closed = false;
  QObject::connect(&box, &QMessageBox::finished, &box, [&closed] {
    closed = true;
    WakePump();
  });
  // A message box is neither resized nor maximised: a title, the close button, a fixed size.
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint;
  if (type & MB_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
  box.setWindowFlags(flags);
  box.show();
  box.setFixedSize(box.size());
  if (!PumpUntil([&] { return closed; })) box.hide();
  QAbstractButton* clicked = box.clickedButton();
  for (auto& [button, id] : buttons)
    if (button == clicked) return id;
  // Reached when none of the listed buttons was clicked, as when WM_QUIT ended the loop.
  return buttons.size() == 1 ? buttons[0].second : IDCANCEL;
}

// Whether a visible window of Qt's own (a popup menu, a message box, a common dialog) holds the
// point: the window layer's windows have peers, those do not. Asked on every WindowFromPoint.
bool CoveredByOwnWindow(POINT point) {
  if (Screen::Get().uiThread != GetCurrentThreadId()) return false;
  const QPoint at = FromDevice(QPoint(point.x, point.y)).toPoint();
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // A tool tip does not count as cover. The point was converted first because frameGeometry() is
    // in Qt's coordinates.
    if (!w->isVisible() || w->windowType() == Qt::ToolTip || !w->frameGeometry().contains(at)) continue;
    if (!dynamic_cast<WindowPeer*>(w)) return true;
  }
  return false;
}

}  // namespace

// Whoever makes done true outside a posted message must also call WakePump, or the loop may sleep
// on.
bool PumpUntil(const std::function<bool()>& done) {
  while (!done()) {
    MSG m;
    if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      // Peeking can itself run code that makes done true; the second test avoids sleeping after
      // that.
      if (!done()) WaitMessage();
      continue;
    }
    if (m.message == WM_QUIT) {
      // Posted again so that the loop around this one sees the quit as well.
      PostQuitMessage(int(m.wParam));
      return false;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return true;
}

// Posts to the calling thread, so it must be called on the one that runs PumpUntil. WM_NULL has no
// effect beyond ending WaitMessage.
void WakePump() { PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0); }

bool OnUserInterfaceThread() { return Screen::Get().uiThread == GetCurrentThreadId(); }

// Notes whether it did the disabling itself: a nested instance finds the owner disabled already
// and leaves the enabling to the outer one.
DisabledOwner::DisabledOwner(HWND hwnd) {
  owner = hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr;
  disabled = owner && IsWindowEnabled(owner);
  if (disabled) EnableWindow(owner, FALSE);
}

DisabledOwner::~DisabledOwner() {
  if (disabled && IsWindow(owner)) EnableWindow(owner, TRUE);
}

QWidget* TopWidgetOf(HWND hwnd) {
  HWND top = hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr;
  return top ? PeerOf(top) : nullptr;
}

void InstallDialogHandlers() {
  win32::SetTrackPopupMenuHook(ShowPopupMenu);
  win32::SetCoveredPointQuery(&CoveredByOwnWindow);
  // The replaced handler is kept for calls from other threads and is put back by
  // RemoveDialogHandlers.
  PreviousBoxHandler() = win32::SetMessageBoxHandler(ShowMessageBox);
  RegisterFileDialogClasses();
  RegisterStockPageClasses();
}

void RemoveDialogHandlers() {
  RevokeStockPageClasses();
  RevokeFileDialogClasses();
  win32::SetCoveredPointQuery(nullptr);
  win32::SetTrackPopupMenuHook(nullptr);
  win32::SetMessageBoxHandler(std::move(PreviousBoxHandler()));
  PreviousBoxHandler() = nullptr;
}

}  // namespace zr::ui
