// The drop-down calendar of the date picker: a popup month grid; a click on a day gives the
// picker that date, the arrows change the month, Escape or a click elsewhere closes it.
#include <QDate>
#include <QFontMetrics>
#include <QLocale>

#include "controls.h"

namespace zr::ui::controls {

namespace {

// Width and height of one day cell; the weekday names take one more row of the same height above
// the days.
constexpr int kCalCell = 22;
constexpr int kCalHeader = 24;

// Lives for one drop: ShowDateDrop creates it, it holds the mouse capture while open, reports to
// the picker once with kDateDropClosed and destroys itself.
class DateDrop final : public Control {
 public:
  DateDrop(HWND hwnd, const CREATESTRUCTW& cs) : Control(hwnd, cs), picker_(static_cast<HWND>(cs.lpCreateParams)) {}
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Paint(HDC hdc, const QRect& client) override;

 private:
  QDate FirstCell() const {
    QDate first(month_.year(), month_.month(), 1);
    // QDate counts Monday as 1 and Sunday as 7, and the remainder turns Sunday into 0. A month
    // that starts on a Wednesday steps back 3 days.
    return first.addDays(-(first.dayOfWeek() % 7));  // weeks start on Sunday
  }
  QRect CellRect(int index) const {
    // Index 9 is column 2 of row 1, so its cell starts at x = 48, y = 68, below the header and the
    // weekday names.
    return QRect(4 + (index % 7) * kCalCell, kCalHeader + kCalCell + (index / 7) * kCalCell, kCalCell, kCalCell);
  }
  void Close(bool chosen, const QDate& day);
  HWND picker_;
  QDate month_, chosen_;
  bool closing_ = false;
};

void DateDrop::Close(bool chosen, const QDate& day) {
  // Releasing the capture and destroying the window both send messages back to Handle, which would
  // report a second time without this flag.
  if (closing_) return;
  closing_ = true;
  if (GetCapture() == hwnd()) ReleaseCapture();
  SYSTEMTIME st{};
  st.wYear = WORD(day.year());
  st.wMonth = WORD(day.month());
  st.wDay = WORD(day.day());
  // SendMessageW returns only after the picker has handled the message, so the date can live on
  // the stack. The time fields stay zero.
  SendMessageW(picker_, kDateDropClosed, chosen ? 1 : 0, reinterpret_cast<LPARAM>(&st));
  // Comes last, after the picker has its answer; callers return without using the control again.
  DestroyWindow(hwnd());
}

LRESULT DateDrop::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case kDateDropShow: {
      // The argument must point to a date; it is read without a null test.
      auto* st = reinterpret_cast<const SYSTEMTIME*>(lParam);
      chosen_ = QDate(st->wYear, st->wMonth, st->wDay);
      // Kept on day 1, which exists in each month, so stepping by months never has to shorten the
      // day.
      month_ = QDate(st->wYear, st->wMonth, 1);
      SetCapture(hwnd());
      Invalidate();
      return 0;
    }
    case WM_LBUTTONDOWN: {
      QPoint at(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      QRect c = Client();
      if (!c.contains(at)) {
        Close(false, chosen_);
        return 0;
      }
      if (at.y() < kCalHeader) {
        // The outer 24 pixels on each side are the arrows. The month shown changes, but chosen_
        // does not.
        if (at.x() < 24) month_ = month_.addMonths(-1);
        else if (at.x() > c.width() - 24) month_ = month_.addMonths(1);
        Invalidate();
        return 0;
      }
      // Six weeks are enough for any month: at most 6 days before the first and 31 days make 37
      // cells. A grey day of a neighbouring month can be picked too, and a click on the weekday
      // names hits no cell.
      for (int i = 0; i < 42; ++i)
        if (CellRect(i).contains(at)) {
          Close(true, FirstCell().addDays(i));
          return 0;
        }
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) Close(false, chosen_);
      else if (wParam == VK_RETURN) Close(true, chosen_);
      else if (wParam == VK_LEFT || wParam == VK_RIGHT || wParam == VK_UP || wParam == VK_DOWN) {
        int step = wParam == VK_LEFT ? -1 : wParam == VK_RIGHT ? 1 : wParam == VK_UP ? -7 : 7;
        chosen_ = chosen_.addDays(step);
        // The month shown follows the chosen day, so stepping past the end of a month turns the
        // page.
        month_ = QDate(chosen_.year(), chosen_.month(), 1);
        Invalidate();
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Losing the capture to another window closes the calendar without a choice.
      if (!closing_ && reinterpret_cast<HWND>(lParam) != hwnd()) Close(false, chosen_);
      return 0;
    case WM_DESTROY:
      // Destroyed from outside (with the picker): tell it, without destroying again.
      if (!closing_) {
        closing_ = true;
        // The argument is null here, while Close passes a date even on cancel, so the receiver
        // must test wParam before reading it.
        SendMessageW(picker_, kDateDropClosed, 0, 0);
      }
      return Control::Handle(msg, wParam, lParam);
    default:
      return Control::Handle(msg, wParam, lParam);
  }
}

void DateDrop::Paint(HDC hdc, const QRect& client) {
  QLocale us(QLocale::English, QLocale::UnitedStates);
  Draw(hdc, [&](QPainter& p) {
    p.fillRect(client, ToQColor(GetSysColor(COLOR_WINDOW)));
    p.setPen(ToQColor(GetSysColor(COLOR_WINDOWFRAME)));
    p.drawRect(client.adjusted(0, 0, -1, -1));
    p.setFont(Font());
    p.setPen(ToQColor(GetSysColor(COLOR_WINDOWTEXT)));
    QRect header(0, 0, client.width(), kCalHeader);
    p.drawText(header, Qt::AlignCenter, us.monthName(month_.month()) + u' ' + QString::number(month_.year()));
    p.drawText(QRect(4, 0, 20, kCalHeader), Qt::AlignCenter, QStringLiteral("<"));
    p.drawText(QRect(client.width() - 24, 0, 20, kCalHeader), Qt::AlignCenter, QStringLiteral(">"));
    for (int d = 0; d < 7; ++d)
      p.drawText(QRect(4 + d * kCalCell, kCalHeader, kCalCell, kCalCell), Qt::AlignCenter,
                 us.dayName(d == 0 ? 7 : d, QLocale::NarrowFormat));
    QDate first = FirstCell();
    for (int i = 0; i < 42; ++i) {
      QDate day = first.addDays(i);
      QRect r = CellRect(i);
      bool selected = day == chosen_;
      if (selected) p.fillRect(r, ToQColor(GetSysColor(COLOR_HIGHLIGHT)));
      p.setPen(ToQColor(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT
                                    : day.month() == month_.month() ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT)));
      p.drawText(r, Qt::AlignCenter, QString::number(day.day()));
    }
  });
}

}  // namespace

HWND ShowDateDrop(HWND picker, const SYSTEMTIME& shown) {
  RECT r;
  GetWindowRect(picker, &r);
  int w = 7 * kCalCell + 8, h = kCalHeader + 7 * kCalCell + 4;
  HWND drop = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, u"ZrDateDrop", u"", WS_POPUP | WS_BORDER, r.left,
                              r.bottom, w, h, picker, nullptr, nullptr, picker);
  if (!drop) return nullptr;
  ShowWindow(drop, SW_SHOWNOACTIVATE);
  SendMessageW(drop, kDateDropShow, 0, reinterpret_cast<LPARAM>(&shown));
  return drop;
}

LRESULT CALLBACK DateDropProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlProc<DateDrop>(hwnd, msg, wParam, lParam);
}

}  // namespace zr::ui::controls
