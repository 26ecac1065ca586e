// Visual styles: theme handles and the parts of "BUTTON", "PROGRESS", "COMBOBOX", "TOOLTIP" and
// "EDIT" drawn with Qt's Fusion style (plain painting where a state needs its own look), and
// the provided modules "UXTHEME.DLL" and "COMCTL32.DLL" (version 6) that programs bind by name.
#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <map>
#include <mutex>
#include <set>

#include "gdi_internal.h"
#include "win32/dllversion.h"
#include "win32/errors.h"
#include "win32/module.h"
#include "win32/theme_parts.h"
#include "win32/themes.h"

namespace {

// Implements theme drawing on top of a Qt style: a class name opens a handle, and a handle with a
// part and state number selects what is painted, measured or coloured. OpenThemeData stores the
// class in a ThemeData behind the handle; later calls look it up with themeOf, and the background
// calls check part and state with themeValid before themePaint does the painting. One process-wide
// ThemeState, guarded by its own lock, holds the switches and the latest handle of each window. A
// static object at the end registers the functions under their module names while the program
// loads.
enum class ThemeClass { kButton, kProgress, kComboBox, kToolTip, kEdit };

// What an HTHEME refers to. Both fields are filled in before the handle exists and are not changed
// afterwards, so drawing reads them without a lock.
struct ThemeData final : win32::HandleObject {
  ThemeClass cls = ThemeClass::kButton;
  // May be null. Kept so that CloseThemeData can find the window's entry in byWindow.
  HWND hwnd = nullptr;
};

// Hold lock for any access to the other members; the functions here take it only for short scopes.
struct ThemeState {
  std::mutex lock;
  std::set<HWND> unthemed;          // SetWindowTheme(hwnd, L"", L"")
  // Plain handle values, not references: an entry does not keep its theme open, so CloseThemeData
  // has to remove it.
  std::map<HWND, HTHEME> byWindow;  // the last theme opened for a window
  DWORD appProperties = STAP_ALLOW_NONCLIENT | STAP_ALLOW_CONTROLS;
  bool enabled = true;
};

ThemeState& themeState() {
  // Allocated once and not deleted, so calls made while other static objects are being destroyed
  // still find a valid state.
  static ThemeState* s = new ThemeState;  // lives as long as the process
  return *s;
}

// Returned for a property id a getter does not handle. It is a failure code, and the caller's
// output is left unwritten.
constexpr HRESULT kThemePropUnsupported = HRESULT(0x80070490);

// The returned shared pointer keeps the data alive for the whole call, even if the handle is
// removed meanwhile. Callers must test it for null.
std::shared_ptr<ThemeData> themeOf(HTHEME h) { return h ? win32::HandleGet<ThemeData>(h) : nullptr; }

QStyle* themeStyle() {
  static QStyle* s = QStyleFactory::create(QStringLiteral("Fusion"));
  // When the Fusion style cannot be created, the application's current style is asked for on each
  // call rather than remembered.
  return s ? s : QApplication::style();
}

// The style's own palette: made once, the style builds a new one on every call.
const QPalette& themePalette() {
  // Shared by all callers as const; text, borders and fills take their colours from it, so they
  // match what the style itself draws.
  static const QPalette* pal = new QPalette(themeStyle()->standardPalette());
  return *pal;
}

// Parts each class draws, and how many states each has.
int themeStateCount(ThemeClass c, int part) {
  switch (c) {
    case ThemeClass::kButton:
      // Radio buttons and check boxes count in groups of four (normal, hot, pressed, disabled):
      // two groups make 8, three make 12. themePaint and themeDisabled rely on this layout.
      return part == BP_PUSHBUTTON    ? 5
             : part == BP_RADIOBUTTON ? 8
             : part == BP_CHECKBOX    ? 12
             : part == BP_GROUPBOX    ? 2
                                      : 0;
    case ThemeClass::kProgress:
      // The range tests depend on the numeric order of the part constants: from PP_FILL upwards a
      // part has 4 states, the bars and chunks below it have 1.
      return part >= PP_BAR && part <= PP_FILLVERT ? (part >= PP_FILL ? 4 : 1) : 0;
    case ThemeClass::kComboBox:
      return part >= CP_DROPDOWNBUTTON && part <= CP_BORDER ? 4 : 0;
    case ThemeClass::kToolTip:
      return part >= TTP_STANDARD && part <= TTP_BALLOONTITLE ? 2 : 0;
    case ThemeClass::kEdit:
      return part == EP_EDITTEXT ? 6 : 0;
  }
  // A count of 0 means the part is not drawn, and themeValid refuses it.
  return 0;
}

bool themeDisabled(ThemeClass c, int part, int state) {
  switch (c) {
    case ThemeClass::kButton:
      if (part == BP_PUSHBUTTON) return state == PBS_DISABLED;
      if (part == BP_GROUPBOX) return state == GBS_DISABLED;
      // The last state of each group of four is the disabled one, so 4, 8 and 12 give true.
      return state % 4 == 0;
    case ThemeClass::kComboBox:
      return state == CBXS_DISABLED;
    case ThemeClass::kEdit:
      return state == ETS_DISABLED;
    default:
      return false;
  }
}

QColor themeTextColor(ThemeClass c, int part, int state) {
  const QPalette& pal = themePalette();
  // Tested first because a tooltip has one text colour whatever its part or state.
  if (c == ThemeClass::kToolTip) return pal.color(QPalette::ToolTipText);
  if (themeDisabled(c, part, state)) return pal.color(QPalette::Disabled, QPalette::ButtonText);
  return pal.color(c == ThemeClass::kEdit ? QPalette::Text : QPalette::ButtonText);
}

// Paints one part in a state over r.
void themePaint(ThemeClass c, int part, int state, QPainter& p, const QRect& r) {
  // Expects a state of 1 or more; the theme calls turn 0 into 1 first, since the check box
  // arithmetic below counts from 1. Part and state are not checked again here.
  QStyle* st = themeStyle();
  const QPalette& pal = themePalette();
  bool disabled = themeDisabled(c, part, state);
  QStyle::State base = disabled ? QStyle::State_None : QStyle::State_Enabled;
  // Pen and clip changes below are undone by the restore at the end, so every case must leave
  // through break, not return.
  p.save();
  switch (c) {
    case ThemeClass::kButton: {
      QStyleOptionButton o;
      o.rect = r;
      o.palette = pal;
      o.state = base;
      if (part == BP_PUSHBUTTON) {
        o.state |= state == PBS_PRESSED ? QStyle::State_Sunken : QStyle::State_Raised;
        if (state == PBS_HOT) o.state |= QStyle::State_MouseOver;
        if (state == PBS_DEFAULTED) o.features |= QStyleOptionButton::DefaultButton;
        st->drawControl(QStyle::CE_PushButtonBevel, &o, &p, nullptr);
        // Two pixels in from the edge, so the tints and the default ring leave the button's
        // outline visible.
        QRect inner = r.adjusted(2, 2, -2, -2);
        // Our own marks of the states the style leaves alike.
        if (state == PBS_HOT) p.fillRect(inner, QColor(48, 140, 198, 40));
        // A nearly transparent black darkens the bevel already drawn; the fill has to come after
        // drawControl or the bevel would cover it.
        if (state == PBS_PRESSED) p.fillRect(inner, QColor(0, 0, 0, 30));
        if (state == PBS_DEFAULTED) {
          p.setPen(pal.color(QPalette::Highlight));
          // A one-pixel pen draws one pixel past the rectangle's width and height, hence the -1:
          // an inner area of 71 by 19 is outlined as 70 by 18 and covers exactly 71 by 19. The
          // other outlines here do the same.
          p.drawRect(inner.adjusted(0, 0, -1, -1));
        }
      } else if (part == BP_CHECKBOX || part == BP_RADIOBUTTON) {
        // State 6 gives group 1 and within 1, which is checked and hot; state 9 gives group 2 and
        // within 0, which is mixed and normal.
        int group = (state - 1) / 4;  // unchecked, checked, mixed
        int within = (state - 1) % 4;
        o.state |= group == 0 ? QStyle::State_Off : group == 1 ? QStyle::State_On : QStyle::State_NoChange;
        if (within == 1) o.state |= QStyle::State_MouseOver;
        if (within == 2) o.state |= QStyle::State_Sunken;
        // The mark is square, centred in the rectangle.
        int side = std::min(r.width(), r.height());
        // In a rectangle 20 wide and 13 high the side is 13 and the mark starts 3 pixels from the
        // left.
        o.rect = QRect(r.x() + (r.width() - side) / 2, r.y() + (r.height() - side) / 2, side, side);
        // Intersecting keeps a clip the caller has set; replacing it would let the mark paint
        // outside that area.
        p.setClipRect(r, Qt::IntersectClip);
        st->drawPrimitive(part == BP_CHECKBOX ? QStyle::PE_IndicatorCheckBox : QStyle::PE_IndicatorRadioButton, &o, &p,
                          nullptr);
        if (within == 1) p.fillRect(o.rect.adjusted(1, 1, -1, -1), QColor(48, 140, 198, 40));
      } else {
        // What remains is the group box: only its frame is drawn, with no caption.
        QStyleOptionFrame f;
        f.rect = r;
        f.palette = pal;
        f.state = base;
        f.lineWidth = 1;
        st->drawPrimitive(QStyle::PE_FrameGroupBox, &f, &p, nullptr);
      }
      break;
    }
    case ThemeClass::kProgress: {
      if (part == PP_BAR || part == PP_BARVERT) {
        // The groove is drawn once a size (a list of progress cells draws many alike).
        thread_local std::map<std::pair<bool, std::pair<int, int>>, QImage> grooves;
        // The part is left out of the key because both bars use the same drawing options. The map
        // is per thread, so no lock is needed.
        const auto key = std::make_pair(disabled, std::make_pair(r.width(), r.height()));
        auto it = grooves.find(key);
        if (it == grooves.end()) {
          // Sizes can change without end while a window is resized, so the cache is emptied at 32
          // entries. This must happen before the new entry goes in, as clearing invalidates
          // iterators.
          if (grooves.size() >= 32) grooves.clear();
          QImage groove(r.size(), QImage::Format_ARGB32_Premultiplied);
          // A new QImage has undefined contents; without this, pixels the style leaves alone would
          // show garbage.
          groove.fill(Qt::transparent);
          QPainter gp(&groove);
          QStyleOptionProgressBar o;
          // Drawn at the origin, not at r, so the same image serves any position.
          o.rect = groove.rect();
          o.palette = pal;
          o.state = base | QStyle::State_Horizontal;
          o.minimum = 0;
          o.maximum = 100;
          o.progress = 0;
          st->drawControl(QStyle::CE_ProgressBarGroove, &o, &gp, nullptr);
          // The painter must let go of the image before it is moved into the map.
          gp.end();
          it = grooves.emplace(key, std::move(groove)).first;
        }
        p.drawImage(r.topLeft(), it->second);
      } else {
        // Any state other than error and paused takes the highlight colour, including 0.
        QColor fill = state == PBFS_ERROR    ? QColor(204, 40, 40)
                      : state == PBFS_PAUSED ? QColor(218, 182, 32)
                                             : pal.color(QPalette::Highlight);
        bool vertical = part == PP_CHUNKVERT || part == PP_FILLVERT;
        // The gradient runs across the bar's thickness: left to right for a vertical bar, top to
        // bottom for a horizontal one, so the shading does not change as the bar grows.
        QLinearGradient g(r.topLeft(), vertical ? r.topRight() : r.bottomLeft());
        g.setColorAt(0, fill.lighter(125));
        g.setColorAt(1, fill.darker(110));
        p.fillRect(r, g);
      }
      break;
    }
    case ThemeClass::kComboBox: {
      QStyleOptionButton o;
      o.rect = r;
      o.palette = pal;
      o.state = base | (state == CBXS_PRESSED ? QStyle::State_Sunken : QStyle::State_Raised);
      if (state == CBXS_HOT) o.state |= QStyle::State_MouseOver;
      if (part == CP_DROPDOWNBUTTON) {
        st->drawPrimitive(QStyle::PE_PanelButtonCommand, &o, &p, nullptr);
        if (state == CBXS_HOT) p.fillRect(r.adjusted(2, 2, -2, -2), QColor(48, 140, 198, 40));
        if (state == CBXS_PRESSED) p.fillRect(r.adjusted(2, 2, -2, -2), QColor(0, 0, 0, 30));
        // Copying the button's option carries its state over, so the arrow is drawn to match a
        // disabled, hot or pressed button.
        QStyleOption arrow = o;
        // Half the shorter side: a button 17 by 20 gets an arrow 8 by 8 with its corner at (4, 5).
        int side = std::min(r.width(), r.height()) / 2;
        arrow.rect = QRect(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
        st->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &p, nullptr);
      } else {
        // The transparent background leaves what is underneath visible and gets only the border.
        if (part != CP_TRANSPARENTBACKGROUND) p.fillRect(r, pal.color(disabled ? QPalette::Window : QPalette::Base));
        p.setPen(pal.color(state == CBXS_HOT ? QPalette::Highlight : QPalette::Mid));
        p.drawRect(r.adjusted(0, 0, -1, -1));
      }
      break;
    }
    case ThemeClass::kToolTip: {
      QStyleOptionFrame o;
      o.rect = r;
      o.palette = pal;
      o.state = base;
      // The fill goes first, then the style's panel, then our border on top, which is how a link
      // state shows its own colour.
      p.fillRect(r, pal.color(QPalette::ToolTipBase));
      st->drawPrimitive(QStyle::PE_PanelTipLabel, &o, &p, nullptr);
      p.setPen(state == TSS_LINK ? pal.color(QPalette::Link) : pal.color(QPalette::Dark));
      p.drawRect(r.adjusted(0, 0, -1, -1));
      break;
    }
    case ThemeClass::kEdit: {
      // Read-only shares the disabled fill, but not the disabled text colour, since themeDisabled
      // is false for it.
      p.fillRect(r, pal.color(disabled || state == ETS_READONLY ? QPalette::Window : QPalette::Base));
      QColor border = state == ETS_FOCUSED || state == ETS_SELECTED ? pal.color(QPalette::Highlight)
                      : state == ETS_HOT                            ? pal.color(QPalette::Dark)
                                                                    : pal.color(QPalette::Mid);
      p.setPen(border);
      p.drawRect(r.adjusted(0, 0, -1, -1));
      break;
    }
  }
  p.restore();
}

// Order is left, top, right, bottom. MARGINS lists left, right, top, bottom, so convert field by
// field.
struct ThemeMargins {
  int l, t, r, b;
};

// Pixels between a part's outer edge and its content. Three functions read this one table, which
// keeps the content rectangle and the extent exact inverses.
ThemeMargins themeContentMargins(ThemeClass c, int part) {
  switch (c) {
    case ThemeClass::kButton:
      return part == BP_PUSHBUTTON ? ThemeMargins{3, 3, 3, 3} : ThemeMargins{0, 0, 0, 0};
    case ThemeClass::kProgress:
      return part == PP_BAR || part == PP_BARVERT ? ThemeMargins{1, 1, 1, 1} : ThemeMargins{0, 0, 0, 0};
    case ThemeClass::kComboBox:
      return ThemeMargins{1, 1, 1, 1};
    case ThemeClass::kToolTip:
      return ThemeMargins{3, 2, 3, 2};
    case ThemeClass::kEdit:
      return ThemeMargins{2, 2, 2, 2};
  }
  return ThemeMargins{0, 0, 0, 0};
}

bool themeValid(const std::shared_ptr<ThemeData>& t, int part, int state) {
  if (!t) return false;
  // Requiring n > 0 matters for state 0: without it, a part that is not drawn would pass, because
  // 0 <= 0.
  int n = themeStateCount(t->cls, part);
  return n > 0 && state >= 0 && state <= n;  // state 0 draws as the first state
}

// RECT excludes its right and bottom edges while QRect's corner points include them. RECT {0, 0,
// 10, 5} becomes corners (0, 0) and (9, 4), which is 10 wide and 5 high.
QRect themeRect(const RECT& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

// DrawText flags used here (DrawText's public values).
constexpr DWORD kThemeDtCenter = 0x1, kThemeDtRight = 0x2, kThemeDtVCenter = 0x4, kThemeDtBottom = 0x8,
                kThemeDtWordBreak = 0x10, kThemeDtSingleLine = 0x20, kThemeDtCalcRect = 0x400, kThemeDtNoPrefix = 0x800,
                kThemeDtEndEllipsis = 0x8000;
// DrawEdge values.
constexpr UINT kThemeBdrRaisedOuter = 0x1, kThemeBdrSunkenOuter = 0x2, kThemeBdrRaisedInner = 0x4,
               kThemeBdrSunkenInner = 0x8;
constexpr UINT kThemeBfLeft = 0x1, kThemeBfTop = 0x2, kThemeBfRight = 0x4, kThemeBfBottom = 0x8, kThemeBfMiddle = 0x800,
               kThemeBfFlat = 0x4000, kThemeBfMono = 0x8000;
// WM_PRINTCLIENT: the client area.
constexpr LPARAM kThemePrfClient = 0x4;

}  // namespace

namespace zr::ui::controls {

// Paints without a handle, so it works even when theming is switched off, and skips the part and
// state check: a chunk can take the error or paused colour here.
void PaintProgressPart(QPainter& p, int part, int state, const QRect& r) {
  themePaint(ThemeClass::kProgress, part, state, p, r);
}

}  // namespace zr::ui::controls

// ---- handles ----
HTHEME OpenThemeData(HWND hwnd, LPCWSTR classList) {
  ThemeState& s = themeState();
  if (!classList) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  {
    // The lock covers only this check. It is taken again further down to record the handle, so it
    // must be released first; std::mutex cannot be locked twice by one thread.
    std::lock_guard<std::mutex> g(s.lock);
    // A null window skips the per-window check and depends only on the global switch. No error
    // code is set in this case.
    if (!s.enabled || (hwnd && s.unthemed.count(hwnd))) return nullptr;
  }
  static const std::pair<const char*, ThemeClass> kClasses[] = {{"button", ThemeClass::kButton},
                                                                {"progress", ThemeClass::kProgress},
                                                                {"combobox", ThemeClass::kComboBox},
                                                                {"tooltip", ThemeClass::kToolTip},
                                                                {"edit", ThemeClass::kEdit}};
  // The caller's order decides, not the table's: "Foo; Edit;Button" opens edit, since Foo is
  // unknown and spaces around a name are trimmed.
  for (const QString& name : QString::fromUtf16(classList).split(QLatin1Char(';'))) {
    for (auto& [key, cls] : kClasses) {
      if (name.trimmed().compare(QLatin1String(key), Qt::CaseInsensitive) != 0) continue;
      auto t = std::make_shared<ThemeData>();
      t->cls = cls;
      t->hwnd = hwnd;
      HTHEME h = win32::HandleNew<HTHEME>(std::move(t));
      if (hwnd) {
        std::lock_guard<std::mutex> g(s.lock);
        // A second theme for the same window replaces the first here, though the first handle
        // stays open.
        s.byWindow[hwnd] = h;
      }
      return h;
    }
  }
  // Reached only when no name in the list matched.
  SetLastError(ERROR_NOT_FOUND);
  return nullptr;
}

// An unknown or already removed handle gives E_HANDLE and changes nothing.
HRESULT CloseThemeData(HTHEME theme) {
  auto t = themeOf(theme);
  if (!t) return E_HANDLE;
  ThemeState& s = themeState();
  {
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.byWindow.find(t->hwnd);
    // Only the latest handle is forgotten. If A and then B were opened for a window, closing A
    // leaves B as its theme; closing B removes the entry and does not bring A back.
    if (it != s.byWindow.end() && it->second == theme) s.byWindow.erase(it);
  }
  // Comes after the entry is erased, so GetWindowTheme does not hand out a handle that has just
  // been removed.
  win32::HandleRemove(win32::HandleValue(theme));
  return S_OK;
}

HTHEME GetWindowTheme(HWND hwnd) {
  ThemeState& s = themeState();
  std::lock_guard<std::mutex> g(s.lock);
  // Themes opened with a null window are never recorded, so a null window finds nothing.
  auto it = s.byWindow.find(hwnd);
  return it == s.byWindow.end() ? nullptr : it->second;
}

HRESULT SetWindowTheme(HWND hwnd, LPCWSTR subAppName, LPCWSTR subIdList) {
  if (!IsWindow(hwnd)) return E_HANDLE;
  ThemeState& s = themeState();
  std::lock_guard<std::mutex> g(s.lock);
  // Both strings must be present and empty to switch theming off. Any other combination, null
  // pointers included, switches it back on; the names themselves are not stored. Only later
  // OpenThemeData calls are affected, and handles already open keep drawing.
  bool off = subAppName && !*subAppName && subIdList && !*subIdList;
  if (off)
    s.unthemed.insert(hwnd);
  else
    s.unthemed.erase(hwnd);
  return S_OK;
}

BOOL IsThemeActive(void) {
  ThemeState& s = themeState();
  std::lock_guard<std::mutex> g(s.lock);
  return s.enabled;
}

BOOL IsAppThemed(void) {
  ThemeState& s = themeState();
  std::lock_guard<std::mutex> g(s.lock);
  // Needs both the global switch and the flag for controls, whereas IsThemeActive looks at the
  // switch alone.
  return s.enabled && (s.appProperties & STAP_ALLOW_CONTROLS);
}

DWORD GetThemeAppProperties(void) {
  ThemeState& s = themeState();
  std::lock_guard<std::mutex> g(s.lock);
  return s.appProperties;
}

void SetThemeAppProperties(DWORD flags) {
  ThemeState& s = themeState();
  std::lock_guard<std::mutex> g(s.lock);
  // Replaces the whole set: a flag the caller leaves out is cleared.
  s.appProperties = flags;
}

HRESULT EnableTheming(BOOL enable) {
  ThemeState& s = themeState();
  std::lock_guard<std::mutex> g(s.lock);
  // Applies to the whole process. Open handles stay usable; new OpenThemeData calls return null
  // while this is off.
  s.enabled = enable != FALSE;
  return S_OK;
}

BOOL IsThemePartDefined(HTHEME theme, int part, int state) {
  auto t = themeOf(theme);
  // The same test the background calls use, so TRUE means they accept this part and state. State 0
  // counts as defined for a part that is drawn.
  return t && themeValid(t, part, state) ? TRUE : FALSE;
}

// ---- drawing ----
HRESULT DrawThemeBackgroundEx(HTHEME theme, HDC hdc, int part, int state, LPCRECT rect, const DTBGOPTS* options) {
  auto t = themeOf(theme);
  auto dc = zr::ui::DcOf(hdc);
  if (!t || !dc) return E_HANDLE;
  if (!rect || !themeValid(t, part, state)) return E_INVALIDARG;
  // Nothing to paint is a success, but only after the handle and arguments have been checked, so
  // bad input is still reported.
  if (rect->right <= rect->left || rect->bottom <= rect->top) return S_OK;
  QRect r = themeRect(*rect);
  // The clip rectangle is the only option acted on; other flags are ignored.
  bool clip = options && (options->dwFlags & DTBG_CLIPRECT);
  QRect c = clip ? themeRect(options->rcClip) : QRect();
  dc->Paint([&](QPainter& p) {
    // Narrows the clip the painter already has instead of replacing it.
    if (clip) p.setClipRect(c, Qt::IntersectClip);
    themePaint(t->cls, part, state ? state : 1, p, r);
  });
  return S_OK;
}

HRESULT DrawThemeBackground(HTHEME theme, HDC hdc, int part, int state, LPCRECT rect, LPCRECT clip) {
  // Starts with no flags, so without a clip rectangle the zeroed rcClip is not looked at.
  DTBGOPTS o{sizeof(DTBGOPTS), 0, RECT{}};
  if (clip) {
    o.dwFlags = DTBG_CLIPRECT;
    o.rcClip = *clip;
  }
  return DrawThemeBackgroundEx(theme, hdc, part, state, rect, &o);
}

HRESULT DrawThemeText(HTHEME theme, HDC hdc, int part, int state, LPCWSTR text, int length, DWORD flags, DWORD,
                      LPCRECT rect) {
  auto t = themeOf(theme);
  auto dc = zr::ui::DcOf(hdc);
  if (!t || !dc) return E_HANDLE;
  // Measuring is refused because the rectangle is const and could not carry the result back.
  if (!text || !rect || (flags & kThemeDtCalcRect)) return E_INVALIDARG;
  // A negative length means the text ends at its null character; otherwise exactly length units
  // are taken.
  QString s = length < 0 ? QString::fromUtf16(text) : QString::fromUtf16(text, length);
  QFont font = dc->fontObject ? dc->fontObject->font : zr::ui::DefaultFont();
  QRect r = themeRect(*rect);
  // Centre wins over right when both flags are given.
  int align = (flags & kThemeDtCenter) ? Qt::AlignHCenter : (flags & kThemeDtRight) ? Qt::AlignRight : Qt::AlignLeft;
  // Vertical alignment and the ellipsis count only for single-line text; text of several lines
  // starts at the top.
  bool single = flags & kThemeDtSingleLine;
  if (single)
    align |= (flags & kThemeDtVCenter) ? Qt::AlignVCenter : (flags & kThemeDtBottom) ? Qt::AlignBottom : Qt::AlignTop;
  else
    align |= Qt::AlignTop;
  if (!single && (flags & kThemeDtWordBreak)) align |= Qt::TextWordWrap;
  // Unless switched off, an ampersand is not shown but underlines the character after it.
  if (!(flags & kThemeDtNoPrefix)) align |= Qt::TextShowMnemonic;
  // Must be measured with the font used for drawing, or the shortened text would not fit the
  // width.
  if (single && (flags & kThemeDtEndEllipsis)) s = QFontMetrics(font).elidedText(s, Qt::ElideRight, r.width());
  // The colour comes from the theme's part and state, not from the device context.
  QColor color = themeTextColor(t->cls, part, state);
  dc->Paint([&](QPainter& p) {
    p.setFont(font);
    p.setPen(color);
    p.drawText(r, align, s);
  });
  return S_OK;
}

HRESULT DrawThemeEdge(HTHEME theme, HDC hdc, int, int, LPCRECT destRect, UINT edge, UINT flags, LPRECT contentRect) {
  auto t = themeOf(theme);
  auto dc = zr::ui::DcOf(hdc);
  if (!t || !dc) return E_HANDLE;
  if (!destRect) return E_INVALIDARG;
  auto sys = [](int i) { return zr::ui::ToQColor(GetSysColor(i)); };
  QRect r = themeRect(*destRect);
  // Up to two rings, outer first: (top-left colour, bottom-right colour).
  std::vector<std::pair<QColor, QColor>> rings;
  // Flat and mono edges use one colour on all sides, so raised and sunken look the same. Mono
  // decides the outer colour if both flags are set.
  if (flags & (kThemeBfFlat | kThemeBfMono)) {
    QColor outer = (flags & kThemeBfMono) ? QColor(Qt::black) : sys(COLOR_BTNSHADOW);
    if (edge & (kThemeBdrRaisedOuter | kThemeBdrSunkenOuter)) rings.push_back({outer, outer});
    if (edge & (kThemeBdrRaisedInner | kThemeBdrSunkenInner)) rings.push_back({sys(COLOR_BTNFACE), sys(COLOR_BTNFACE)});
  } else {
    // Raised wins when both outer bits are set; the inner ring below follows the same rule.
    // Swapping light and dark between the two corners is what makes an edge look raised or sunken.
    if (edge & kThemeBdrRaisedOuter)
      rings.push_back({sys(COLOR_3DLIGHT), sys(COLOR_3DDKSHADOW)});
    else if (edge & kThemeBdrSunkenOuter)
      rings.push_back({sys(COLOR_BTNSHADOW), sys(COLOR_BTNHIGHLIGHT)});
    if (edge & kThemeBdrRaisedInner)
      rings.push_back({sys(COLOR_BTNHIGHLIGHT), sys(COLOR_BTNSHADOW)});
    else if (edge & kThemeBdrSunkenInner)
      rings.push_back({sys(COLOR_3DDKSHADOW), sys(COLOR_3DLIGHT)});
  }
  QRect inner = r;
  dc->Paint([&](QPainter& p) {
    for (auto& [tl, br] : rings) {
      if (inner.width() <= 0 || inner.height() <= 0) break;
      if (flags & kThemeBfLeft) p.fillRect(QRect(inner.left(), inner.top(), 1, inner.height()), tl);
      if (flags & kThemeBfTop) p.fillRect(QRect(inner.left(), inner.top(), inner.width(), 1), tl);
      // Right and bottom are drawn after left and top, so the corners they share take the
      // bottom-right colour.
      if (flags & kThemeBfRight) p.fillRect(QRect(inner.right(), inner.top(), 1, inner.height()), br);
      if (flags & kThemeBfBottom) p.fillRect(QRect(inner.left(), inner.bottom(), inner.width(), 1), br);
      // Only sides that were drawn move inwards, so the next ring stays flush with the edge on the
      // others.
      inner.adjust((flags & kThemeBfLeft) ? 1 : 0, (flags & kThemeBfTop) ? 1 : 0, (flags & kThemeBfRight) ? -1 : 0,
                   (flags & kThemeBfBottom) ? -1 : 0);
    }
    if ((flags & kThemeBfMiddle) && inner.isValid()) p.fillRect(inner, sys(COLOR_BTNFACE));
  });
  // Read after painting because the rings shrink inner as they are drawn. With two rings on four
  // sides, {0, 0, 10, 10} leaves {2, 2, 8, 8}; the +1 turns QRect's inclusive corner back into
  // RECT's exclusive one.
  if (contentRect) *contentRect = RECT{inner.left(), inner.top(), inner.right() + 1, inner.bottom() + 1};
  return S_OK;
}

HRESULT DrawThemeParentBackground(HWND hwnd, HDC hdc, const RECT* rect) {
  HWND parent = GetParent(hwnd);
  auto dc = zr::ui::DcOf(hdc);
  if (!parent || !dc) return E_HANDLE;
  RECT wr;
  GetWindowRect(hwnd, &wr);
  POINT at{wr.left, wr.top};
  // Turns the child's top-left corner from screen into parent client coordinates, the distance the
  // drawing has to be shifted by.
  ScreenToClient(parent, &at);
  // The parent draws into the caller's own device context, so these three values must be put back
  // before returning.
  QPoint savedOrigin = dc->origin;
  bool savedClipped = dc->clipped;
  QRegion savedClip = dc->clip;
  RECT area;
  if (rect) {
    area = *rect;
  } else {
    GetClientRect(hwnd, &area);
  }
  // Uses the origin before it is shifted, because area is in the child's coordinates; moving this
  // below the shift would clip the wrong place.
  QRegion limit(QRect(QPoint(area.left, area.top), QPoint(area.right - 1, area.bottom - 1)).translated(dc->origin));
  // Keeps the parent's drawing inside the requested area and inside any clip already set.
  dc->clip = dc->clipped ? dc->clip.intersected(limit) : limit;
  dc->clipped = true;
  // For a child at (30, 40) in its parent, the parent's point (30, 40) now lands on the child's
  // (0, 0).
  dc->origin -= QPoint(at.x, at.y);
  // The background is erased first, then the client content is drawn over it. SendMessageW returns
  // once the parent is done, so the state can be restored right after.
  SendMessageW(parent, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
  SendMessageW(parent, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(hdc), kThemePrfClient);
  dc->origin = savedOrigin;
  dc->clip = savedClip;
  dc->clipped = savedClipped;
  return S_OK;
}

BOOL IsThemeBackgroundPartiallyTransparent(HTHEME theme, int part, int state) {
  auto t = themeOf(theme);
  // Also covers a bad handle, since themeValid is false for null.
  if (!themeValid(t, part, state)) return FALSE;
  // Drawn on nothing, does any pixel stay see-through?
  QImage probe(40, 24, QImage::Format_ARGB32_Premultiplied);
  probe.fill(Qt::transparent);
  {
    // This scope ends the painter before the pixels are read.
    QPainter p(&probe);
    themePaint(t->cls, part, state ? state : 1, p, probe.rect());
  }
  for (int y = 0; y < probe.height(); ++y)
    for (int x = 0; x < probe.width(); ++x)
      if (qAlpha(probe.pixel(x, y)) < 255) return TRUE;
  return FALSE;
}

// ---- metrics ----
HRESULT GetThemePartSize(HTHEME theme, HDC, int part, int state, LPCRECT rect, enum THEMESIZE size, SIZE* out) {
  auto t = themeOf(theme);
  if (!t) return E_HANDLE;
  if (!out || !themeValid(t, part, state)) return E_INVALIDARG;
  // With a rectangle given, the drawing size is simply that rectangle's size, as parts are
  // stretched to fill it.
  if (size == TS_DRAW && rect) {
    *out = SIZE{rect->right - rect->left, rect->bottom - rect->top};
    return S_OK;
  }
  QStyle* st = themeStyle();
  SIZE s{0, 0};
  switch (t->cls) {
    // Check box and radio sizes are asked from the style so that they match its indicators; the
    // other button parts use fixed sizes.
    case ThemeClass::kButton:
      if (part == BP_CHECKBOX)
        s = SIZE{st->pixelMetric(QStyle::PM_IndicatorWidth), st->pixelMetric(QStyle::PM_IndicatorHeight)};
      else if (part == BP_RADIOBUTTON)
        s = SIZE{st->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth),
                 st->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight)};
      else
        s = size == TS_MIN ? SIZE{6, 6} : SIZE{75, 23};
      break;
    case ThemeClass::kProgress:
      s = SIZE{8, 8};
      break;
    case ThemeClass::kComboBox:
      s = part == CP_DROPDOWNBUTTON ? SIZE{17, 20} : SIZE{2, 2};
      break;
    case ThemeClass::kToolTip:
      s = size == TS_MIN ? SIZE{6, 4} : SIZE{24, 20};
      break;
    case ThemeClass::kEdit:
      s = SIZE{4, 4};
      break;
  }
  *out = s;
  return S_OK;
}

HRESULT GetThemeBackgroundContentRect(HTHEME theme, HDC, int part, int state, LPCRECT bounding, LPRECT content) {
  auto t = themeOf(theme);
  if (!t) return E_HANDLE;
  if (!bounding || !content || !themeValid(t, part, state)) return E_INVALIDARG;
  // A push button bounded by {0, 0, 75, 23} has the content rectangle {3, 3, 72, 20}.
  ThemeMargins m = themeContentMargins(t->cls, part);
  *content = RECT{bounding->left + m.l, bounding->top + m.t, bounding->right - m.r, bounding->bottom - m.b};
  return S_OK;
}

HRESULT GetThemeBackgroundExtent(HTHEME theme, HDC, int part, int state, LPCRECT content, LPRECT extent) {
  auto t = themeOf(theme);
  if (!t) return E_HANDLE;
  if (!content || !extent || !themeValid(t, part, state)) return E_INVALIDARG;
  // Adds the margins GetThemeBackgroundContentRect takes off: {3, 3, 72, 20} grows back to {0, 0,
  // 75, 23}.
  ThemeMargins m = themeContentMargins(t->cls, part);
  *extent = RECT{content->left - m.l, content->top - m.t, content->right + m.r, content->bottom + m.b};
  return S_OK;
}

HRESULT GetThemeColor(HTHEME theme, int part, int state, int propId, COLORREF* color) {
  auto t = themeOf(theme);
  if (!t) return E_HANDLE;
  if (!color) return E_INVALIDARG;
  const QPalette& pal = themePalette();
  QColor c;
  // Only the text colour depends on part and state; the fill depends on the class and the border
  // is the same for all classes.
  switch (propId) {
    case TMT_TEXTCOLOR:
      c = themeTextColor(t->cls, part, state);
      break;
    case TMT_FILLCOLOR:
      c = t->cls == ThemeClass::kToolTip    ? pal.color(QPalette::ToolTipBase)
          : t->cls == ThemeClass::kProgress ? pal.color(QPalette::Highlight)
          : t->cls == ThemeClass::kEdit     ? pal.color(QPalette::Base)
                                            : pal.color(QPalette::Button);
      break;
    case TMT_BORDERCOLOR:
      c = pal.color(QPalette::Mid);
      break;
    default:
      return kThemePropUnsupported;
  }
  *color = RGB(c.red(), c.green(), c.blue());
  return S_OK;
}

HRESULT GetThemeInt(HTHEME theme, int, int, int propId, int* value) {
  auto t = themeOf(theme);
  if (!t) return E_HANDLE;
  if (!value) return E_INVALIDARG;
  // The values are the same for every class, part and state.
  switch (propId) {
    case TMT_BORDERSIZE:
      *value = 1;
      return S_OK;
    case TMT_PROGRESSCHUNKSIZE:  // a continuous bar: one-pixel chunks without gaps
      *value = 1;
      return S_OK;
    case TMT_PROGRESSSPACESIZE:
      *value = 0;
      return S_OK;
    default:
      return kThemePropUnsupported;
  }
}

HRESULT GetThemeMargins(HTHEME theme, HDC, int part, int state, int propId, LPCRECT, MARGINS* margins) {
  auto t = themeOf(theme);
  if (!t) return E_HANDLE;
  if (!margins || !themeValid(t, part, state)) return E_INVALIDARG;
  // Zeros are a valid answer: caption margins, and sizing margins of anything but a push button,
  // succeed with all four at 0. Other property ids are reported as unsupported.
  ThemeMargins m{0, 0, 0, 0};
  if (propId == TMT_CONTENTMARGINS)
    m = themeContentMargins(t->cls, part);
  else if (propId == TMT_SIZINGMARGINS && t->cls == ThemeClass::kButton && part == BP_PUSHBUTTON)
    m = {3, 3, 3, 3};
  else if (propId != TMT_SIZINGMARGINS && propId != TMT_CAPTIONMARGINS)
    return kThemePropUnsupported;
  *margins = MARGINS{m.l, m.r, m.t, m.b};
  return S_OK;
}

// The theme is not looked at, so a null or closed handle gives the plain system colour too.
COLORREF GetThemeSysColor(HTHEME, int colorId) { return GetSysColor(colorId); }

// ---- the provided modules ----
namespace {

HRESULT CALLBACK comctlDllGetVersion(DLLVERSIONINFO* info) {
  // The caller must set cbSize first. A larger structure is accepted, and only the fields below
  // are written.
  if (!info || info->cbSize < sizeof(DLLVERSIONINFO)) return E_INVALIDARG;
  info->dwMajorVersion = 6;
  info->dwMinorVersion = 16;
  info->dwBuildNumber = 7601;
  info->dwPlatformID = DLLVER_PLATFORM_NT;
  return S_OK;
}

// Builds the exported name from the function's own name, so the two cannot drift apart.
#define ZR_THEME_EXPORT(name) \
  { #name, reinterpret_cast < FARPROC>(&name) }

// Its constructor runs during static initialisation, before main, so whatever
// AddProvidedModuleExport uses must already work at that point.
const struct ThemeModuleExports {
  ThemeModuleExports() {
    // A function missing from this list cannot be found by name in the module, so a new theme
    // function needs a line here as well.
    const std::pair<const char*, FARPROC> exports[] = {
        ZR_THEME_EXPORT(OpenThemeData),
        ZR_THEME_EXPORT(CloseThemeData),
        ZR_THEME_EXPORT(DrawThemeBackground),
        ZR_THEME_EXPORT(DrawThemeBackgroundEx),
        ZR_THEME_EXPORT(DrawThemeText),
        ZR_THEME_EXPORT(GetThemeBackgroundContentRect),
        ZR_THEME_EXPORT(GetThemeBackgroundExtent),
        ZR_THEME_EXPORT(GetThemePartSize),
        ZR_THEME_EXPORT(DrawThemeEdge),
        ZR_THEME_EXPORT(IsThemePartDefined),
        ZR_THEME_EXPORT(IsThemeBackgroundPartiallyTransparent),
        ZR_THEME_EXPORT(GetThemeColor),
        ZR_THEME_EXPORT(GetThemeInt),
        ZR_THEME_EXPORT(GetThemeMargins),
        ZR_THEME_EXPORT(SetWindowTheme),
        ZR_THEME_EXPORT(GetThemeSysColor),
        ZR_THEME_EXPORT(IsThemeActive),
        ZR_THEME_EXPORT(IsAppThemed),
        ZR_THEME_EXPORT(GetWindowTheme),
        ZR_THEME_EXPORT(GetThemeAppProperties),
        ZR_THEME_EXPORT(SetThemeAppProperties),
        ZR_THEME_EXPORT(DrawThemeParentBackground),
        ZR_THEME_EXPORT(EnableTheming),
    };
    for (auto& [name, fn] : exports) win32::AddProvidedModuleExport("UXTHEME.DLL", name, fn);
    // Registered by hand because the exported name differs from the function's name here.
    win32::AddProvidedModuleExport("COMCTL32.DLL", "DllGetVersion", reinterpret_cast<FARPROC>(&comctlDllGetVersion));
  }
} g_themeModuleExports;

#undef ZR_THEME_EXPORT

}  // namespace
