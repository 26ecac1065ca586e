/*
 * Ties a media player to the controls that show and steer it: position and volume sliders, the
 * toolbar buttons that host them, a time display and the video window. Each control takes the
 * player as its model and hears of changes through its notify map, while slider moves travel back
 * through OnChildNotify. A button creates its slider when it gets a parent window, hands its own
 * model on and keeps the slider in step with its rectangle. Either window or model may come first,
 * so both paths bring the control up to date.
 */
#include "views/player_ctrls.h"

#include <afxarchive.h>
#include <afxvisualmanager.h>
#include <commctrl.h>

#include "app/main_frame.h"
#include "core/exception.h"
#include "text/value_format.h"
#include "ui/guarded_wnd.h"

namespace {

// The time display while the player builds the graph of its source.
const char kOpeningText[] = "Opening...";

// A slider hosted by a button that sits on a feature-pack toolbar blends into the bar.
template <class Button>
bool IsOnToolBar(Button* button) {
  // False for a missing button, a button without a parent and any other kind of parent; the
  // sliders then draw themselves through their base class.
  return button != nullptr && button->GetParentWnd() != nullptr &&
         button->GetParentWnd()->IsKindOf(RUNTIME_CLASS(CMFCToolBar));
}

// Paints the bar's own background into the slider's DC by moving the origin so that bar
// coordinates fit. With the slider at (200, 4) in the bar, the bar's point (200, 4) lands on the
// slider's (0, 0).
template <class Button>
bool FillToolBarBackground(Button* button, CWnd* slider, CDC* dc, const RECT& rect) {
  if (!IsOnToolBar(button)) return false;
  auto* bar = static_cast<CMFCToolBar*>(button->GetParentWnd());
  // The bar's background as it lies under the slider.
  CRect mine;
  slider->GetWindowRect(&mine);
  bar->ScreenToClient(&mine);
  CRect barClient;
  // The whole client area is passed along with the small clip, so that a gradient runs on under
  // the slider instead of starting afresh in it.
  bar->GetClientRect(&barClient);
  POINT old;
  ::OffsetViewportOrgEx(dc->GetSafeHdc(), -mine.left, -mine.top, &old);
  // The rectangle arrives in slider coordinates and has to be moved into those of the bar, like
  // everything else drawn under the shifted origin.
  CRect clip(rect);
  clip.OffsetRect(mine.left, mine.top);
  CMFCVisualManager::GetInstance()->OnFillBarBackground(dc, bar, barClient, clip);
  ::SetViewportOrgEx(dc->GetSafeHdc(), old.x, old.y, nullptr);
  return true;
}

// Returns false without drawing when the button is not on a toolbar, so the caller can fall back.
// An enabled thumb looks like a highlighted toolbar button; a disabled one is smaller and gets
// only a header border.
template <class Button>
bool DrawToolBarThumb(Button* button, CWnd* slider, CDC* dc, const RECT& thumb) {
  if (!IsOnToolBar(button)) return false;
  CMFCVisualManager* manager = CMFCVisualManager::GetInstance();
  CRect r(thumb);
  if (slider->IsWindowEnabled()) {
    r.DeflateRect(0, 1);
    manager->OnFillButtonInterior(dc, nullptr, r, CMFCVisualManager::ButtonsIsHighlighted);
    manager->OnDrawButtonBorder(dc, nullptr, r, CMFCVisualManager::ButtonsIsHighlighted);
  } else {
    r.DeflateRect(1, 2);
    manager->OnDrawHeaderCtrlBorder(nullptr, dc, r, FALSE, FALSE);
  }
  return true;
}

}  // namespace

// ---- seek slider ----

BEGIN_MESSAGE_MAP(CQVCONVPlayerSliderEx, CZRSliderCtrl)
ON_WM_CREATE()
END_MESSAGE_MAP()

BEGIN_ZRNOTIFY_MAP(CQVCONVPlayerSliderEx)
ZRNOTIFY_HANDLER(ZRMSG_PLAYER_STATE_CHANGED, OnPlayerChanged)
ZRNOTIFY_HANDLER(ZRMSG_PLAYER_POSITION_CHANGED, OnPlayerChanged)
END_ZRNOTIFY_MAP()

CQVCONVPlayerSliderEx::~CQVCONVPlayerSliderEx() {
  // The model goes first, so no player notice arrives while the window is being destroyed. The
  // window is destroyed here and not left to a base destructor, where the overrides of this class
  // would no longer be in effect.
  SetModel(nullptr);
  if (m_hWnd != nullptr) DestroyWindow();
}

// Catches up with a model set before the window existed, since OnModelChanged returns at once
// without a window.
int CQVCONVPlayerSliderEx::OnCreate(LPCREATESTRUCT lpcs) {
  if (CZRSliderCtrl::OnCreate(lpcs) == -1) return -1;
  // The control's own range is already 0 to 100.
  if (HasModel()) {
    EnableWindow(TRUE);
    UpdatePosition();
  } else {
    EnableWindow(FALSE);
  }
  return 0;
}

void CQVCONVPlayerSliderEx::OnModelChanged() {
  if (m_hWnd == nullptr) return;
  if (!HasModel()) {
    EnableWindow(FALSE);
    return;
  }
  // Enabled first, but UpdatePosition has the last word and disables the slider again when the
  // player is neither running nor paused.
  EnableWindow(TRUE);
  SetRange(0, 100, FALSE);
  UpdatePosition();
}

void CQVCONVPlayerSliderEx::UpdatePosition() {
  // While the slider has the mouse capture the user is dragging, and an update from the player
  // would pull the thumb away.
  if (m_hWnd == nullptr || ::GetCapture() == m_hWnd) return;
  // A failed player call ends in the same state as a stopped player: thumb at 0 and slider
  // disabled.
  try {
    SmartPtr<CQVCONVPlayer> player = GetModel();
    SmartPtr<CQVCONVPlayerStates> states = player->GetStates();
    if (states->IsRunning() || states->IsPaused()) {
      if (!IsWindowEnabled()) EnableWindow(TRUE);
      const double duration = player->GetDuration();
      const double position = player->GetCurrentPosition();
      int pos = 0;
      if (duration > 0) {
        const double percent = position / duration * 100;
        // Limited before the cast, which cuts off the fraction: 30 s of 120 s gives 25, 99.9
        // percent gives 99, a position past the end gives 100 and a negative one 0. An unknown
        // duration of 0 never reaches the division.
        pos = percent >= 0 ? static_cast<int>(percent > 100 ? 100 : percent) : 0;
      }
      if (pos != GetPos()) SetPos(pos);
      return;
    }
  } catch (...) {
  }
  SetPos(0);
  EnableWindow(FALSE);
}

void CQVCONVPlayerSliderEx::SeekToThumb() {
  // Read before the seek, as a notice from the player may move the thumb in the meantime.
  const int pos = GetPos();
  try {
    SmartPtr<CQVCONVPlayer> player = GetModel();
    // The inverse of UpdatePosition: thumb 25 of a 200 s source seeks to 50 s. The duration is a
    // double, so dividing by 100 loses no fraction.
    player->SetCurrentPosition(player->GetDuration() * pos / 100);
  } catch (...) {
    // The player refused: say why and show where it really is.
    ReportCaughtException();
    UpdatePosition();
    return;
  }
  // Puts the thumb back where the user left it if an update during the seek moved it, for instance
  // one step down through the cut-off fraction.
  if (m_hWnd != nullptr && GetPos() != pos) SetPos(pos);
}

BOOL CQVCONVPlayerSliderEx::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  // Once, when the thumb is released or a keyboard move ends; dragging itself does not seek.
  if (message == WM_HSCROLL || message == WM_VSCROLL) {
    // TB_ENDTRACK comes with a high word of 0, so the whole wParam can be compared.
    if (wParam == TB_ENDTRACK) SeekToThumb();
  }
  return CZRSliderCtrl::OnChildNotify(message, wParam, lParam, pResult);
}

bool CQVCONVPlayerSliderEx::DrawBackground(CDC* dc, const RECT& rect) {
  if (FillToolBarBackground(m_pButton, this, dc, rect)) return true;
  return CZRSliderCtrl::DrawBackground(dc, rect);
}

bool CQVCONVPlayerSliderEx::DrawThumb(CDC* dc, const RECT& thumb) {
  if (DrawToolBarThumb(m_pButton, this, dc, thumb)) return true;
  return CZRSliderCtrl::DrawThumb(dc, thumb);
}

// ---- volume slider ----

BEGIN_MESSAGE_MAP(CQVCONVPlayerVolumeSlider, CZRVolumeSlider)
ON_WM_CREATE()
END_MESSAGE_MAP()

BEGIN_ZRNOTIFY_MAP(CQVCONVPlayerVolumeSlider)
ZRNOTIFY_HANDLER(ZRMSG_PLAYER_STATE_CHANGED, OnPlayerChanged)
ZRNOTIFY_HANDLER(ZRMSG_PLAYER_AUDIO_CHANGED, OnPlayerChanged)
END_ZRNOTIFY_MAP()

CQVCONVPlayerVolumeSlider::~CQVCONVPlayerVolumeSlider() {
  // The same order as in the seek slider: detach from the player, then destroy the window while
  // this class is still whole.
  SetModel(nullptr);
  if (m_hWnd != nullptr) DestroyWindow();
}

int CQVCONVPlayerVolumeSlider::OnCreate(LPCREATESTRUCT lpcs) {
  if (CZRVolumeSlider::OnCreate(lpcs) == -1) return -1;
  // The range must be set before the volume is shown, as a trackbar limits its position to the
  // current range.
  SetRange(kMinVolume, kMaxVolume, FALSE);
  if (HasModel())
    UpdateVolume();
  else
    EnableWindow(FALSE);
  return 0;
}

void CQVCONVPlayerVolumeSlider::OnModelChanged() {
  if (m_hWnd == nullptr) return;
  if (!HasModel()) {
    EnableWindow(FALSE);
    return;
  }
  SetRange(kMinVolume, kMaxVolume, FALSE);
  UpdateVolume();
}

// Unlike the position, the volume is shown whether the player runs or not; only a failing call
// sets the slider to 0 and disables it. An update during a drag is ignored.
void CQVCONVPlayerVolumeSlider::UpdateVolume() {
  if (m_hWnd == nullptr || ::GetCapture() == m_hWnd) return;
  try {
    if (!IsWindowEnabled()) EnableWindow(TRUE);
    const int volume = GetModel()->GetVolume();
    if (volume != GetPos()) SetPos(volume);
    return;
  } catch (...) {
  }
  SetPos(0);
  EnableWindow(FALSE);
}

// Sends the thumb's value to the player. On failure it reports the error and shows the player's
// real volume; on success it restores the thumb if a notice moved it during the call.
void CQVCONVPlayerVolumeSlider::ApplyVolume() {
  const int volume = GetPos();
  try {
    GetModel()->SetVolume(volume);
  } catch (...) {
    ReportCaughtException();
    UpdateVolume();
    return;
  }
  if (m_hWnd != nullptr && GetPos() != volume) SetPos(volume);
}

BOOL CQVCONVPlayerVolumeSlider::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  // While the thumb moves, and once more at the end.
  if (message == WM_HSCROLL || message == WM_VSCROLL) {
    // During TB_THUMBTRACK the high word carries the thumb position, so only the low word may be
    // compared with the codes.
    const UINT code = LOWORD(wParam);
    if (code == TB_THUMBTRACK || code == TB_ENDTRACK) ApplyVolume();
  }
  return CZRVolumeSlider::OnChildNotify(message, wParam, lParam, pResult);
}

bool CQVCONVPlayerVolumeSlider::DrawBackground(CDC* dc, const RECT& rect) {
  if (FillToolBarBackground(m_pButton, this, dc, rect)) return true;
  return CZRVolumeSlider::DrawBackground(dc, rect);
}

bool CQVCONVPlayerVolumeSlider::DrawThumb(CDC* dc, const RECT& thumb) {
  if (DrawToolBarThumb(m_pButton, this, dc, thumb)) return true;
  return CZRVolumeSlider::DrawThumb(dc, thumb);
}

// ---- toolbar buttons ----

template <class Slider>
CPlayerSliderButtonBase<Slider>::CPlayerSliderButtonBase(UINT id, int image, DWORD extraStyle, int width,
                                                         int defaultWidth, int thickness)
    : CMFCToolBarButton(id, image),
      m_nWidth(width != 0 ? width : defaultWidth),
      m_dwStyle(kDefaultStyle | extraStyle),
      m_nThickness(thickness) {}

// The slider lets go of the player and loses its window before the button gives up its own
// reference to the player.
template <class Slider>
CPlayerSliderButtonBase<Slider>::~CPlayerSliderButtonBase() {
  m_slider.SetModel(nullptr);
  if (m_slider.m_hWnd != nullptr) m_slider.DestroyWindow();
  SetModel(nullptr);
}

// Copies model, style and width, but not the slider window: the copy creates its own in
// OnChangeParentWnd. A source of another type gives only its base part, and the thickness stays as
// the constructor set it.
template <class Slider>
void CPlayerSliderButtonBase<Slider>::CopyFrom(const CMFCToolBarButton& src) {
  CMFCToolBarButton::CopyFrom(src);
  auto* other = dynamic_cast<CPlayerSliderButtonBase<Slider>*>(const_cast<CMFCToolBarButton*>(&src));
  if (other == nullptr) return;
  SetModel(other->HasModel() ? other->GetModel().Get() : nullptr);
  m_dwStyle = other->m_dwStyle;
  m_nWidth = other->m_nWidth;
}

// Width and then style, in the same order for both directions. The style is stored as a UINT32 to
// fix its size in the archive; a change of this layout would make stored toolbars unreadable.
template <class Slider>
void CPlayerSliderButtonBase<Slider>::Serialize(CArchive& ar) {
  CMFCToolBarButton::Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_nWidth << static_cast<UINT32>(m_dwStyle);
  } else {
    UINT32 style = 0;
    ar >> m_nWidth >> style;
    m_dwStyle = style;
  }
}

// Also keeps the slider in line with the layout: hidden with an invisible button, and turned to
// match the bar. A button of width 100 and thickness 23 takes 100 x 23 on a horizontal bar and 23
// x 100 on a vertical one.
template <class Slider>
SIZE CPlayerSliderButtonBase<Slider>::OnCalculateSize(CDC*, const CSize&, BOOL bHorz) {
  if (!IsVisible()) {
    if (m_slider.m_hWnd != nullptr) m_slider.ShowWindow(SW_HIDE);
    return CSize(0, 0);
  }
  if (m_slider.m_hWnd != nullptr && !IsHidden()) {
    m_slider.ShowWindow(SW_SHOWNOACTIVATE);
    const DWORD style = m_slider.GetStyle();
    if (bHorz && (style & TBS_VERT))
      m_slider.ModifyStyle(TBS_VERT, 0);
    else if (!bHorz && !(style & TBS_VERT))
      m_slider.ModifyStyle(0, TBS_VERT);
  }
  return bHorz ? CSize(m_nWidth, m_nThickness) : CSize(m_nThickness, m_nWidth);
}

template <class Slider>
void CPlayerSliderButtonBase<Slider>::OnSize(int iSize) {
  m_nWidth = iSize;
  // The rectangle must be updated before OnMove, which places the slider from it.
  m_rect.right = m_rect.left + iSize;
  OnMove();
}

template <class Slider>
void CPlayerSliderButtonBase<Slider>::OnShow(BOOL bShow) {
  if (m_slider.m_hWnd == nullptr) return;
  if (!bShow) {
    m_slider.ShowWindow(SW_HIDE);
    return;
  }
  // Shown before it is moved, because OnMove in both button classes ignores a slider without
  // WS_VISIBLE.
  m_slider.ShowWindow(SW_SHOWNOACTIVATE);
  OnMove();
}

// Keeps the slider when the parent stays the same and otherwise destroys it and creates a new one.
// With no parent, or one without a window, the button is left without a slider until the next
// call.
template <class Slider>
void CPlayerSliderButtonBase<Slider>::OnChangeParentWnd(CWnd* pWndParent) {
  CMFCToolBarButton::OnChangeParentWnd(pWndParent);
  if (m_slider.m_hWnd != nullptr) {
    if (pWndParent != nullptr && m_slider.GetParent() == pWndParent) return;
    m_slider.DestroyWindow();
  }
  if (pWndParent == nullptr || pWndParent->m_hWnd == nullptr) return;
  if (!m_slider.Create(m_dwStyle, CreationRect(), pWndParent, m_nID)) return;
  // The slider observes the button's player.
  if (HasModel()) m_slider.SetModel(GetModel().Get());
}

// The template's members are defined in this source file, so the types used elsewhere must be
// instantiated here; a further slider type needs its own line.
template class CPlayerSliderButtonBase<CQVCONVPlayerSliderEx>;
template class CPlayerSliderButtonBase<CQVCONVPlayerVolumeSlider>;

// Names CMFCToolBarButton as the base and skips the template in between. Creating the button from
// an archive uses the default constructor, and Serialize then fills in the width and style.
IMPLEMENT_SERIAL(CPlayerSliderButton, CMFCToolBarButton, 1)

CPlayerSliderButton::CPlayerSliderButton() : CPlayerSliderButton(0, -1, 0, 0) {}

CPlayerSliderButton::CPlayerSliderButton(UINT id, int image, DWORD extraStyle, int width)
    : CPlayerSliderButtonBase(id, image, extraStyle, width, kDefaultWidth, 23) {
  // Gives the slider the way back to its button, which it needs to find the bar it draws on.
  m_slider.SetButton(this);
}

void CPlayerSliderButton::OnMove() {
  // Shown on its bar, even while the bar itself is still hidden.
  if (m_slider.m_hWnd == nullptr || !(m_slider.GetStyle() & WS_VISIBLE)) return;
  // One pixel is left free on each side: a 100 x 23 button holds a 98 x 21 slider.
  m_slider.SetWindowPos(nullptr, m_rect.left + 1, m_rect.top + 1, m_rect.Width() - 2, m_rect.Height() - 2,
                        SWP_NOACTIVATE | SWP_NOZORDER);
}

IMPLEMENT_SERIAL(CPlayerVolumeSliderButton, CMFCToolBarButton, 1)

CPlayerVolumeSliderButton::CPlayerVolumeSliderButton() : CPlayerVolumeSliderButton(0, -1, 0, 0) {}

CPlayerVolumeSliderButton::CPlayerVolumeSliderButton(UINT id, int image, DWORD extraStyle, int width)
    : CPlayerSliderButtonBase(id, image, extraStyle, width, kDefaultWidth, 26) {
  m_slider.SetButton(this);
}

void CPlayerVolumeSliderButton::OnMove() {
  if (m_slider.m_hWnd == nullptr || !(m_slider.GetStyle() & WS_VISIBLE)) return;
  // The slider has a fixed, scaled width and sits at the right edge, whatever the button's width.
  // Without scaling, a right edge of 300 puts it at x 201 to 299.
  m_slider.SetWindowPos(nullptr, m_rect.right - QVScreenPixels(98) - 1, m_rect.top + 1, QVScreenPixels(98),
                        m_rect.Height() - 2, SWP_NOACTIVATE | SWP_NOZORDER);
}

SIZE CPlayerVolumeSliderButton::OnCalculateSize(CDC* pDC, const CSize& sizeDefault, BOOL bHorz) {
  const CSize size = CPlayerSliderButtonBase::OnCalculateSize(pDC, sizeDefault, bHorz);
  // The zero size of an invisible button is passed on unchanged; any other size is scaled to the
  // screen in both directions.
  if (size.cx == 0 && size.cy == 0) return size;
  return CSize(QVScreenPixels(size.cx), QVScreenPixels(size.cy));
}

CRect CPlayerVolumeSliderButton::CreationRect() const {
  return CRect(m_rect.right - QVScreenPixels(100), m_rect.top, m_rect.right, m_rect.bottom);
}

// ---- time display ----

BEGIN_MESSAGE_MAP(CQVCONVPlayerStatusWnd, CWnd)
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

BEGIN_ZRNOTIFY_MAP(CQVCONVPlayerStatusWnd)
ZRNOTIFY_HANDLER(ZRMSG_PLAYER_STATE_CHANGED, OnPlayerChanged)
ZRNOTIFY_HANDLER(ZRMSG_PLAYER_POSITION_CHANGED, OnPlayerChanged)
END_ZRNOTIFY_MAP()

CQVCONVPlayerStatusWnd::~CQVCONVPlayerStatusWnd() { SetModel(nullptr); }

// Shows whole seconds, cutting off the fraction: 61.9 becomes 61, and a negative position or a
// failed call becomes 0. Without a model the display also shows 0.
void CQVCONVPlayerStatusWnd::UpdateTime() {
  if (m_hWnd == nullptr) return;
  LONGLONG seconds = 0;
  bool opening = false;
  if (HasModel()) {
    try {
      // While the source's graph is built, or with no source, there is no position to ask for.
      opening = GetModel()->IsOpening();
      const double position = opening || !GetModel()->HasSource() ? 0 : GetModel()->GetCurrentPosition();
      seconds = position > 0 ? static_cast<LONGLONG>(position) : 0;
    } catch (...) {
      seconds = 0;
    }
  }
  const CString text = opening ? CString(kOpeningText) : FormatTimeHMS(seconds);
  CString current;
  GetWindowText(current);
  // The text is set only when it differs, so frequent position notices within the same second
  // cause no repainting.
  if (current != text) SetWindowText(text);
}

HBRUSH CQVCONVPlayerStatusWnd::CtlColor(CDC* dc, UINT) {
  dc->SetTextColor(RGB(255, 255, 255));
  dc->SetBkMode(TRANSPARENT);
  // A stock brush belongs to the system, so returning it on every call leaves nothing to delete.
  return static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
}

// ---- video window ----

UINT CQVCONVPlayerVideoWnd::s_nIdleIconId = 0;
int CQVCONVPlayerVideoWnd::s_cxIdleIcon = 0;
int CQVCONVPlayerVideoWnd::s_cyIdleIcon = 0;

BEGIN_MESSAGE_MAP(CQVCONVPlayerVideoWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

BEGIN_ZRNOTIFY_MAP(CQVCONVPlayerVideoWnd)
ZRNOTIFY_HANDLER(ZRMSG_PLAYER_STATE_CHANGED, RedrawIfStopped)
END_ZRNOTIFY_MAP()

CQVCONVPlayerVideoWnd::CQVCONVPlayerVideoWnd() {
  // The icon is loaded once per window object, so SetIdleIcon has to be called before the object
  // is constructed; an id of 0 means no icon.
  if (s_nIdleIconId != 0)
    m_hIdleIcon = static_cast<HICON>(::LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(s_nIdleIconId), IMAGE_ICON,
                                                 s_cxIdleIcon, s_cyIdleIcon, LR_DEFAULTCOLOR));
}

CQVCONVPlayerVideoWnd::~CQVCONVPlayerVideoWnd() {
  // An exception leaving a destructor would end the program, and detaching from the player calls
  // into it.
  try {
    SetModel(nullptr);
  } catch (...) {
  }
  // The icon was loaded without LR_SHARED, so this object owns it.
  if (m_hIdleIcon != nullptr) ::DestroyIcon(m_hIdleIcon);
}

void CQVCONVPlayerVideoWnd::SetIdleIcon(UINT iconId, int width, int height) {
  s_nIdleIconId = iconId;
  s_cxIdleIcon = width;
  s_cyIdleIcon = height;
}

// Takes the video away from the old player before giving this window to the new one. It should be
// called once the window exists: without a handle, self is 0 and the new player gets no window to
// draw in.
void CQVCONVPlayerVideoWnd::SetModel(CQVCONVPlayer* model) {
  if (HasModel()) GetModel()->SetVideoWindowFrame(0);
  // The player takes the handle as an int; window handles have only 32 significant bits, so
  // nothing is lost on 64-bit Windows.
  const int self = static_cast<int>(reinterpret_cast<INT_PTR>(m_hWnd));
  if (model != nullptr && model->GetVideoWindowFrame() != self) model->SetVideoWindowFrame(self);
  CZRSmartModelView<CQVCONVPlayer>::SetModel(model);
}

void CQVCONVPlayerVideoWnd::RedrawIfStopped(ISubject*, IMessage*) {
  if (m_hWnd == nullptr || !HasModel()) return;
  // Only a stopped player needs the black area and icon painted over its last picture; in other
  // states the redraw would wipe the video.
  if (GetModel()->GetStates()->IsStopped())
    RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
}

void CQVCONVPlayerVideoWnd::OnPaint() {
  {
    // The inner block ends the paint DC before Default runs, so the default handler does not work
    // while this DC is still open.
    CPaintDC dc(this);
    const int saved = dc.SaveDC();
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, RGB(0, 0, 0));
    // Centred by halves: a client width of 320 and an icon of 32 give x = 160 - 16 = 144. In a
    // window smaller than the icon the values turn negative and the edges are cut off.
    if (m_hIdleIcon != nullptr)
      ::DrawIconEx(dc.GetSafeHdc(), client.Width() / 2 - s_cxIdleIcon / 2, client.Height() / 2 - s_cyIdleIcon / 2,
                   m_hIdleIcon, s_cxIdleIcon, s_cyIdleIcon, 0, nullptr, DI_NORMAL);
    dc.RestoreDC(saved);
  }
  Default();
}

HBRUSH CQVCONVPlayerVideoWnd::CtlColor(CDC*, UINT) { return static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)); }
