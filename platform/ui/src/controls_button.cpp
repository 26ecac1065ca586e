// "Button": push buttons, check boxes, radio buttons, group boxes and owner-drawn buttons.
#include <QStyleOption>
#include <QWidget>

#include "controls.h"
#include "peer.h"
#include "zr_uipeer.h"

namespace zr::ui::controls {

namespace {

// Keeps alpha in the window's picture, so that what lies beneath it (the parent, a group box)
// shows where it paints nothing, in pictures of the window and on the screen.
void SeeThrough(HWND hwnd) {
  std::shared_ptr<Surface> s = Screen::Get().SurfaceOf(hwnd);
  // Runs on each see-through paint, but the test limits the conversion to pictures that lack
  // alpha.
  if (s && !s->image.hasAlphaChannel()) s->image = s->image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (QWidget* peer = PeerOf(hwnd)) peer->setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// The kind is read from the window style at each use and not stored, so BM_SETSTYLE can turn one
// kind into another. Mouse, keyboard and BM_CLICK share SetPushed for the pressed look and Click
// for the effect.
class Button final : public Control {
 public:
  using Control::Control;
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Paint(HDC hdc, const QRect& client) override;

 private:
  DWORD Kind() const { return Style() & BS_TYPEMASK; }
  bool IsCheck() const {
    DWORD k = Kind();
    return k == BS_CHECKBOX || k == BS_AUTOCHECKBOX || k == BS_3STATE || k == BS_AUTO3STATE;
  }
  bool IsRadio() const { return Kind() == BS_RADIOBUTTON || Kind() == BS_AUTORADIOBUTTON; }
  bool IsGroup() const { return Kind() == BS_GROUPBOX; }
  bool IsOwnerDraw() const { return Kind() == BS_OWNERDRAW; }
  // Defined by exclusion, so BS_DEFPUSHBUTTON and type values not named above count as push
  // buttons.
  bool IsPush() const { return !IsCheck() && !IsRadio() && !IsGroup() && !IsOwnerDraw(); }
  void SetPushed(bool pushed);
  void SetCheck(UINT check);
  // A completed click: the automatic styles change their check, then BN_CLICKED.
  void Click();
  void UncheckGroupSiblings();
  void MoveInGroup(bool forward);
  void PaintOwnerDrawn(HDC hdc, const QRect& client);
  QImage Image() const;

  UINT check_ = BST_UNCHECKED;
  bool pushed_ = false;
  bool tracking_ = false;  // the left button went down on the button and it holds the capture
  // Space went down here and hasn't come up; a release without it is ignored.
  bool spaceDown_ = false;
  bool dontClick_ = false;
  HANDLE image_ = nullptr;
  UINT imageType_ = IMAGE_BITMAP;
};

// Leaves early when nothing changes, so repeated mouse moves or key repeats send BN_HILITE only
// once for each press.
void Button::SetPushed(bool pushed) {
  if (pushed_ == pushed) return;
  pushed_ = pushed;
  if (Style() & BS_NOTIFY) Command(pushed ? BN_HILITE : BN_UNHILITE);
  Invalidate();
}

void Button::SetCheck(UINT check) {
  if (!IsCheck() && !IsRadio()) return;
  DWORD k = Kind();
  // Kinds with two states take an indeterminate request as checked.
  if (check == BST_INDETERMINATE && k != BS_3STATE && k != BS_AUTO3STATE) check = BST_CHECKED;
  check &= 3;
  if (IsRadio()) {
    // A radio button is a tab stop while it is checked.
    LONG_PTR style = GetWindowLongPtrW(hwnd(), GWL_STYLE);
    // Done before the test for an unchanged check, so the tab stop is put right even when the
    // check stays as it was. Tab then enters a group at its chosen button.
    LONG_PTR next = check ? (style | WS_TABSTOP) : (style & ~LONG_PTR(WS_TABSTOP));
    if (next != style) SetWindowLongPtrW(hwnd(), GWL_STYLE, next);
  }
  if (check_ == check) return;
  check_ = check;
  Invalidate();
}

void Button::UncheckGroupSiblings() {
  HWND parent = GetParent(hwnd());
  if (!parent) return;
  // The group runs from the closest window with WS_GROUP at or before this one to the next one.
  HWND first = hwnd();
  // Without a WS_GROUP window before this one, the walk ends at the first sibling and the group
  // starts there.
  while (!(GetWindowLongPtrW(first, GWL_STYLE) & WS_GROUP)) {
    HWND prev = GetWindow(first, GW_HWNDPREV);
    if (!prev) break;
    first = prev;
  }
  for (HWND w = first; w; w = GetWindow(w, GW_HWNDNEXT)) {
    // The first window usually has WS_GROUP itself, so it must not end its own group.
    if (w != first && (GetWindowLongPtrW(w, GWL_STYLE) & WS_GROUP)) break;
    if (w == hwnd()) continue;
    Button* other = ControlAs<Button>(w);
    // SetCheck sends no BN_CLICKED, so the parent hears only of the button that was chosen. Radio
    // buttons that aren't automatic are left to the parent.
    if (other && other->Kind() == BS_AUTORADIOBUTTON) other->SetCheck(BST_UNCHECKED);
  }
}

// The check changes before the parent is told, so a BM_GETCHECK from its BN_CLICKED handler
// already sees the new state. Kinds that aren't automatic keep their check and only notify.
void Button::Click() {
  switch (Kind()) {
    case BS_AUTOCHECKBOX: SetCheck(check_ == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED); break;
    // Cycles from unchecked to checked to indeterminate and back to unchecked.
    case BS_AUTO3STATE: SetCheck(check_ == BST_UNCHECKED ? BST_CHECKED : check_ == BST_CHECKED ? BST_INDETERMINATE : BST_UNCHECKED); break;
    case BS_AUTORADIOBUTTON:
      SetCheck(BST_CHECKED);
      UncheckGroupSiblings();
      break;
    default: break;
  }
  Command(BN_CLICKED);
}

// Only moves the focus. The WM_SETFOCUS handler of the target then calls Click, which checks it
// and clears the others if it is automatic.
void Button::MoveInGroup(bool forward) {
  // The next (previous) enabled, visible radio button of the group, wrapping around.
  std::vector<HWND> group;
  HWND first = hwnd();
  while (!(GetWindowLongPtrW(first, GWL_STYLE) & WS_GROUP)) {
    HWND prev = GetWindow(first, GW_HWNDPREV);
    if (!prev) break;
    first = prev;
  }
  for (HWND w = first; w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (w != first && (GetWindowLongPtrW(w, GWL_STYLE) & WS_GROUP)) break;
    group.push_back(w);
  }
  size_t at = 0;
  while (at < group.size() && group[at] != hwnd()) ++at;
  for (size_t step = 1; step < group.size(); ++step) {
    // Going back adds size minus step, so the index never drops below zero: in a group of 4, one
    // step back from 0 gives (0 + 3) % 4 = 3. The loop stops short of a full round, so the button
    // itself isn't tried.
    HWND w = group[(at + (forward ? step : group.size() - step)) % group.size()];
    Button* b = ControlAs<Button>(w);
    if (b && b->IsRadio() && IsWindowEnabled(w) && IsWindowVisible(w)) {
      SetFocus(w);
      return;
    }
  }
}

QImage Button::Image() const {
  if (!image_) return QImage();
  if (auto b = win32::HandleGet<GdiBitmap>(image_)) return b->image;
  return QImage();
}

LRESULT Button::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_GETDLGCODE:
      if (IsGroup()) return DLGC_STATIC;
      if (IsRadio()) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (IsCheck() || IsOwnerDraw()) return DLGC_BUTTON;
      return DLGC_BUTTON | (Kind() == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case WM_NCHITTEST:
      // A group box lets the mouse through, so that it doesn't cover the controls inside its
      // frame.
      return IsGroup() ? HTTRANSPARENT : HTCLIENT;
    case BM_GETCHECK:
      return (IsCheck() || IsRadio()) ? check_ : BST_UNCHECKED;
    case BM_SETCHECK:
      SetCheck(UINT(wParam));
      return 0;
    case BM_GETSTATE:
      return check_ | (pushed_ ? BST_PUSHED : 0) | (Focused() ? BST_FOCUS : 0);
    case BM_SETSTATE:
      SetPushed(wParam != 0);
      return 0;
    case BM_SETSTYLE: {
      LONG_PTR style = GetWindowLongPtrW(hwnd(), GWL_STYLE);
      // The button styles occupy the low 16 bits; the window styles above them, such as WS_VISIBLE
      // and WS_GROUP, must survive.
      SetWindowLongPtrW(hwnd(), GWL_STYLE, (style & ~LONG_PTR(0xFFFF)) | LONG_PTR(wParam & 0xFFFF));
      if (LOWORD(lParam)) Invalidate();
      return 0;
    }
    case BM_CLICK:
      if (Enabled() && !IsGroup()) {
        // Pressing and releasing changes no lasting state, but with BS_NOTIFY it sends the same
        // BN_HILITE and BN_UNHILITE as a real click.
        SetPushed(true);
        SetPushed(false);
        Click();
      }
      return 0;
    case BM_SETDONTCLICK:
      dontClick_ = wParam != 0;
      return 0;
    case BM_GETIMAGE:
      return (wParam == imageType_) ? reinterpret_cast<LRESULT>(image_) : 0;
    case BM_SETIMAGE: {
      if (wParam != IMAGE_BITMAP && wParam != IMAGE_ICON) return 0;
      // The button frees neither handle; the old one goes back to the caller, who can delete it.
      HANDLE old = image_;
      image_ = reinterpret_cast<HANDLE>(lParam);
      imageType_ = UINT(wParam);
      Invalidate();
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_LBUTTONDBLCLK:
      // Buttons that don't report double clicks fall through and take the second press as a new
      // one, so a check box clicked twice quickly toggles twice.
      if (IsRadio() || IsOwnerDraw() || (Style() & BS_NOTIFY)) {
        Command(BN_DOUBLECLICKED);
        return 0;
      }
      [[fallthrough]];
    case WM_LBUTTONDOWN:
      if (IsGroup()) return 0;
      // Must be set before SetFocus: the WM_SETFOCUS handler clicks an unchecked radio button
      // unless the mouse is being tracked, and the release would then click it a second time.
      tracking_ = true;
      SetCapture(hwnd());
      SetFocus(hwnd());
      SetPushed(true);
      return 0;
    case WM_MOUSEMOVE:
      // Dragging off the button lifts it and dragging back presses it again, as long as it holds
      // the capture.
      if (tracking_ && GetCapture() == hwnd())
        SetPushed(Client().contains(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))));
      return 0;
    case WM_LBUTTONUP: {
      if (!tracking_) return 0;
      bool inside = Client().contains(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
      // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED; that handler would otherwise
      // take the release for a cancelled press.
      tracking_ = false;
      bool wasPushed = pushed_;
      SetPushed(false);
      if (GetCapture() == hwnd()) ReleaseCapture();
      // Uses the saved value because SetPushed has already cleared the field. Click comes after
      // the capture is given up, so a parent that opens a dialog in response finds the mouse free.
      if (inside && wasPushed) Click();
      return 0;
    }
    case WM_CAPTURECHANGED:
      // The capture was lost in the middle of a press, so the button comes up without a click.
      if (tracking_) {
        tracking_ = false;
        SetPushed(false);
      }
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE && !IsGroup()) {
        spaceDown_ = true;
        SetPushed(true);
      } else if (IsRadio() && (wParam == VK_DOWN || wParam == VK_RIGHT || wParam == VK_UP || wParam == VK_LEFT)) {
        MoveInGroup(wParam == VK_DOWN || wParam == VK_RIGHT);
      }
      return 0;
    case WM_KEYUP:
      if (wParam == VK_SPACE && spaceDown_) {
        spaceDown_ = false;
        bool wasPushed = pushed_;
        SetPushed(false);
        // The click happens on release, and only if the button was still down.
        if (wasPushed) Click();
      }
      return 0;
    case WM_SETFOCUS:
      if (Style() & BS_NOTIFY) Command(BN_SETFOCUS);
      // A radio button reached by the keyboard is chosen.
      if (IsRadio() && !tracking_ && GetCapture() != hwnd() && check_ != BST_CHECKED) Click();
      Invalidate();
      return 0;
    case WM_KILLFOCUS:
      // Losing the focus with Space held cancels the press, as the later key release then finds
      // spaceDown_ false. A mouse press is left to the capture handling.
      spaceDown_ = false;
      if (pushed_ && !tracking_) SetPushed(false);
      if (Style() & BS_NOTIFY) Command(BN_KILLFOCUS);
      Invalidate();
      return 0;
    case WM_ENABLE:
      if (!wParam && (Style() & BS_NOTIFY)) Command(BN_DISABLE);
      return Control::Handle(msg, wParam, lParam);
    default:
      return Control::Handle(msg, wParam, lParam);
  }
}

// Draws only the background. The parent paints the rest through the same device context in
// WM_DRAWITEM, guided by the state flags.
void Button::PaintOwnerDrawn(HDC hdc, const QRect& client) {
  CtlColors colors = CtlColor(WM_CTLCOLORBTN, hdc);
  QColor back = colors.BrushColor(ToQColor(GetSysColor(COLOR_BTNFACE)));
  if (back.isValid()) Draw(hdc, [&](QPainter& p) { p.fillRect(client, back); });
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_BUTTON;
  dis.CtlID = Id();
  dis.itemID = 0;
  dis.itemAction = ODA_DRAWENTIRE;
  dis.itemState = (pushed_ ? ODS_SELECTED : 0) | (Focused() ? ODS_FOCUS : 0) | (Enabled() ? 0 : ODS_DISABLED);
  dis.hwndItem = hwnd();
  dis.hDC = hdc;
  dis.rcItem = ToRect(client);
  if (HWND parent = GetParent(hwnd())) SendMessageW(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

void Button::Paint(HDC hdc, const QRect& client) {
  if (IsOwnerDraw()) {
    PaintOwnerDrawn(hdc, client);
    return;
  }
  bool push = IsPush();
  CtlColors colors = CtlColor(push ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC, hdc);
  QColor back = colors.BrushColor(ToQColor(GetSysColor(COLOR_BTNFACE)));
  QImage image = (Style() & (BS_BITMAP | BS_ICON)) ? Image() : QImage();
  QString text = Text();
  DWORD style = Style();
  // Check boxes and radio buttons the parent gives no brush show what lies beneath them.
  bool seeThrough = !push && !IsGroup() && !colors.brush && !(style & BS_PUSHLIKE);
  // Has to come before Draw, because the transparent fill below needs a picture with an alpha
  // channel.
  if (seeThrough) SeeThrough(hwnd());
  Draw(hdc, [&](QPainter& p) {
    if (seeThrough) {
      // Source mode replaces the old pixels, alpha included. In the normal mode a transparent fill
      // would change nothing and the previous drawing would stay.
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.fillRect(client, Qt::transparent);
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else if (back.isValid()) {
      p.fillRect(client, back);
    }
    p.setFont(Font());
    QStyle* qs = QtStyle();
    if (IsGroup()) {
      QStyleOptionGroupBox opt;
      InitOption(opt, client);
      opt.text = text;
      // BS_CENTER is the bits of BS_LEFT and BS_RIGHT together, so it is compared as a whole and
      // tested before BS_RIGHT.
      opt.textAlignment = (style & BS_CENTER) == BS_CENTER ? Qt::AlignHCenter
                          : (style & BS_RIGHT)            ? Qt::AlignRight
                                                          : Qt::AlignLeft;
      opt.subControls = QStyle::SC_GroupBoxFrame | (text.isEmpty() ? QStyle::SC_None : QStyle::SC_GroupBoxLabel);
      opt.lineWidth = 1;
      if (colors.brush) opt.textColor = colors.text;
      qs->drawComplexControl(QStyle::CC_GroupBox, &opt, &p, nullptr);
      return;
    }
    QStyleOptionButton opt;
    InitOption(opt, client);
    // An image takes the place of the text; it is drawn at the end, over the finished button.
    opt.text = image.isNull() ? text : QString();
    // The parent's text colour is used only when it also returned a brush; otherwise the system
    // colours from InitOption stay.
    if (colors.brush) {
      opt.palette.setColor(QPalette::ButtonText, colors.text);
      opt.palette.setColor(QPalette::WindowText, colors.text);
    }
    if (push) {
      if (Kind() == BS_DEFPUSHBUTTON) opt.features |= QStyleOptionButton::DefaultButton;
      opt.state |= pushed_ ? QStyle::State_Sunken : QStyle::State_Raised;
      if (style & BS_FLAT) opt.features |= QStyleOptionButton::Flat;
      qs->drawControl(QStyle::CE_PushButton, &opt, &p, nullptr);
    } else {
      opt.state |= check_ == BST_CHECKED ? QStyle::State_On
                   : check_ == BST_INDETERMINATE ? QStyle::State_NoChange
                                                 : QStyle::State_Off;
      if (pushed_) opt.state |= QStyle::State_Sunken;
      if (style & BS_PUSHLIKE) {
        // A push-like button shows its check by staying down, and the indeterminate state counts
        // as down too.
        opt.state |= (check_ || pushed_) ? QStyle::State_Sunken : QStyle::State_Raised;
        qs->drawControl(QStyle::CE_PushButton, &opt, &p, nullptr);
      } else {
        // The right-to-left layout is what puts the indicator on the right of the text.
        opt.direction = (style & BS_LEFTTEXT) ? Qt::RightToLeft : Qt::LeftToRight;
        qs->drawControl(IsRadio() ? QStyle::CE_RadioButton : QStyle::CE_CheckBox, &opt, &p, nullptr);
      }
    }
    if (!image.isNull()) {
      QRect r = image.rect();
      r.moveCenter(client.center());
      // Moves the image one pixel down and right with the pressed button.
      if (pushed_) r.translate(1, 1);
      p.drawImage(r.topLeft(), image);
    }
  });
}

}  // namespace

bool DrawsBeneathSiblings(HWND hwnd) {
  Control* c = ControlOf(hwnd);
  // The class is tested first, because the low style bits mean something else for other controls.
  // The cast of a null control gives null, so the answer is then false.
  return dynamic_cast<Button*>(c) && (GetWindowLongPtrW(hwnd, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlProc<Button>(hwnd, msg, wParam, lParam);
}

}  // namespace zr::ui::controls
