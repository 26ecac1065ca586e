// The date and time picker: a SYSTEMTIME shown in a format of fields, changed field by field with
// the keyboard, the mouse wheel or the up-down arrows, with an optional "none" check box.
#include <QDate>
#include <QFontMetrics>
#include <QLocale>
#include <QStyleOption>
#include <QTime>

#include "controls.h"
#include "win32/clock.h"
#include "win32/datetime.h"

namespace zr::ui::controls {

namespace {

enum class DtKind { kLiteral, kDay, kDayName, kMonth, kYear, kHour12, kHour24, kMinute, kSecond, kAmPm };

struct DtField {
  DtKind kind = DtKind::kLiteral;
  int width = 0;  // letters in the format (dd: 2)
  QString literal;
  // The day name follows from the date and can't be set on its own, so MoveField and a mouse click
  // pass over it as they do over literals.
  bool Editable() const { return kind != DtKind::kLiteral && kind != DtKind::kDayName; }
};

// Splits a format into runs of one repeated letter and merges neighbouring literals. "M/d/yyyy"
// gives five fields: month of width 1, "/", day of width 1, "/", year of width 4. field_ is an
// index into this result, so it means something only for the format it was taken from.
std::vector<DtField> parseDateFormat(const QString& f) {
  std::vector<DtField> out;
  auto literal = [&](const QString& s) {
    if (!out.empty() && out.back().kind == DtKind::kLiteral) out.back().literal += s;
    else out.push_back(DtField{DtKind::kLiteral, 0, s});
  };
  for (qsizetype i = 0; i < f.size();) {
    QChar c = f[i];
    if (c == u'\'') {
      // Quoted text is literal, letters included. With no closing quote it runs to the end of the
      // string, and two quotes in a row stand for one quote character.
      qsizetype end = f.indexOf(u'\'', i + 1);
      if (end < 0) end = f.size();
      literal(end == i + 1 ? QStringLiteral("'") : f.mid(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    qsizetype n = 1;
    while (i + n < f.size() && f[i + n] == c) ++n;
    DtField field;
    field.width = int(n);
    switch (c.unicode()) {
      case u'd': field.kind = n >= 3 ? DtKind::kDayName : DtKind::kDay; break;
      case u'M': field.kind = DtKind::kMonth; break;
      case u'y': field.kind = DtKind::kYear; break;
      case u'h': field.kind = DtKind::kHour12; break;
      case u'H': field.kind = DtKind::kHour24; break;
      case u'm': field.kind = DtKind::kMinute; break;
      case u's': field.kind = DtKind::kSecond; break;
      case u't': field.kind = DtKind::kAmPm; break;
      // This continue belongs to the for loop: it skips the push_back below, so the run is stepped
      // over here.
      default: literal(f.mid(i, n)); i += n; continue;
    }
    out.push_back(field);
    i += n;
  }
  return out;
}

QString two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// The fields and the text are not stored; they are rebuilt from the format and st_ whenever they
// are needed. Keys, wheel and buttons reach Adjust or Type, which change a copy of st_ and hand it
// to SetTime, where the range, the weekday, the repaint and the notification are settled.
class DateTimePicker final : public Control {
 public:
  DateTimePicker(HWND hwnd, const CREATESTRUCTW& cs) : Control(hwnd, cs) {
    GetLocalTime(&st_);
    st_.wMilliseconds = 0;
    // The third member is the day of the week, so the limits read 14 September 1752 and 31
    // December 9999. Clamp ignores both until DTM_SETRANGE sets a flag, which also replaces the
    // value.
    min_ = SYSTEMTIME{1752, 9, 0, 14, 0, 0, 0, 0};
    max_ = SYSTEMTIME{9999, 12, 0, 31, 23, 59, 59, 0};
  }
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Paint(HDC hdc, const QRect& client) override;

 private:
  // DTS_TIMEFORMAT includes the DTS_UPDOWN bit, so the whole mask must match. A test for a
  // non-zero result would take a date picker with up-down arrows for a time picker.
  bool Time() const { return (Style() & DTS_TIMEFORMAT) == DTS_TIMEFORMAT; }
  QString Format() const;
  std::vector<DtField> Fields() const { return parseDateFormat(Format()); }
  QString TextOf(const DtField& f) const;
  QString Text() const;
  std::vector<QRect> FieldRects(const QRect& textArea) const;
  QRect TextArea() const;
  QRect ButtonArea() const;
  QRect CheckArea() const;
  bool HasButtons() const { return true; }
  void MoveField(int dir);
  void Adjust(int delta);  // the current field by delta units, wrapping within it
  void Type(int digit);
  void SetTime(const SYSTEMTIME& t, bool notify);
  void NotifyChange();
  static bool Valid(const SYSTEMTIME& t);
  SYSTEMTIME Clamp(SYSTEMTIME t) const;

  SYSTEMTIME st_{};
  SYSTEMTIME min_{}, max_{};
  DWORD rangeFlags_ = 0;
  bool none_ = false;   // DTS_SHOWNONE with the box cleared
  int field_ = -1;      // index into Fields() of the field being edited
  // Holds the number typed, not how many digits: after 1 and 2 it is 12. Minus one means nothing
  // typed, which must stay distinct from a typed 0.
  int typed_ = -1;      // digits typed into it so far
  std::u16string custom_;
  HWND drop_ = nullptr;  // the drop-down calendar while it is open
  COLORREF mcColors_[6] = {};
  HFONT mcFont_ = nullptr;
};

// A custom format wins over the style. DTS_SHORTDATECENTURYFORMAT contains the bit of
// DTS_LONGDATEFORMAT, so it must be tested first or it would show as a long date.
QString DateTimePicker::Format() const {
  if (!custom_.empty()) return ToQString(custom_);
  DWORD s = Style();
  if ((s & DTS_TIMEFORMAT) == DTS_TIMEFORMAT) return QStringLiteral("h:mm:ss tt");
  if ((s & DTS_SHORTDATECENTURYFORMAT) == DTS_SHORTDATECENTURYFORMAT) return QStringLiteral("M/d/yyyy");
  if (s & DTS_LONGDATEFORMAT) return QStringLiteral("dddd, MMMM d, yyyy");
  return QStringLiteral("M/d/yyyy");
}

// Names are US English whatever the user's locale. For 5 March 2024, d gives "5", dd "05", MMM
// "Mar", MMMM "March", yy "24" and yyyy "2024".
QString DateTimePicker::TextOf(const DtField& f) const {
  QLocale us(QLocale::English, QLocale::UnitedStates);
  QDate d(st_.wYear, st_.wMonth, st_.wDay);
  switch (f.kind) {
    case DtKind::kLiteral: return f.literal;
    case DtKind::kDay: return f.width >= 2 ? two(st_.wDay) : QString::number(st_.wDay);
    case DtKind::kDayName: return us.dayName(d.dayOfWeek(), f.width >= 4 ? QLocale::LongFormat : QLocale::ShortFormat);
    case DtKind::kMonth:
      if (f.width >= 3) return us.monthName(st_.wMonth, f.width >= 4 ? QLocale::LongFormat : QLocale::ShortFormat);
      return f.width == 2 ? two(st_.wMonth) : QString::number(st_.wMonth);
    case DtKind::kYear:
      if (f.width <= 2) return f.width == 2 ? two(st_.wYear % 100) : QString::number(st_.wYear % 100);
      return QString::number(st_.wYear);
    case DtKind::kHour12: {
      // Midnight and noon both leave remainder 0 and show as 12, while 13 shows as 1.
      int h = st_.wHour % 12 == 0 ? 12 : st_.wHour % 12;
      return f.width >= 2 ? two(h) : QString::number(h);
    }
    case DtKind::kHour24: return f.width >= 2 ? two(st_.wHour) : QString::number(st_.wHour);
    case DtKind::kMinute: return f.width >= 2 ? two(st_.wMinute) : QString::number(st_.wMinute);
    case DtKind::kSecond: return f.width >= 2 ? two(st_.wSecond) : QString::number(st_.wSecond);
    case DtKind::kAmPm: {
      QString s = st_.wHour < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
      return f.width == 1 ? s.left(1) : s;
    }
  }
  return QString();
}

QString DateTimePicker::Text() const {
  QString out;
  for (const DtField& f : Fields()) out += TextOf(f);
  return out;
}

QRect DateTimePicker::CheckArea() const {
  // A null rectangle contains no point, so the click test needs no style check of its own.
  if (!(Style() & DTS_SHOWNONE)) return QRect();
  QRect c = Client();
  return QRect(3, (c.height() - 13) / 2, 13, 13);
}

QRect DateTimePicker::ButtonArea() const {
  QRect c = Client();
  return QRect(c.width() - 18, 2, 16, c.height() - 4);
}

// Ends two pixels short of the button. In a client 200 wide the button starts at 182, so text
// without a check box starts at 4 and is 176 wide. A very narrow control still gets a width of 1.
QRect DateTimePicker::TextArea() const {
  QRect c = Client();
  int left = (Style() & DTS_SHOWNONE) ? 20 : 4;
  return QRect(left, 2, std::max(ButtonArea().left() - left - 2, 1), c.height() - 4);
}

// Places the fields from left to right by their measured text. Entry i matches entry i of
// Fields(), which the click test and Paint rely on. Widths follow the current values, so going
// from 9 to 10 shifts the fields after it.
std::vector<QRect> DateTimePicker::FieldRects(const QRect& area) const {
  QFontMetrics fm(Font());
  std::vector<QRect> out;
  int x = area.left();
  for (const DtField& f : Fields()) {
    int w = fm.horizontalAdvance(TextOf(f));
    out.emplace_back(x, area.top(), w, area.height());
    x += w;
  }
  return out;
}

bool DateTimePicker::Valid(const SYSTEMTIME& t) {
  return QDate::isValid(t.wYear, t.wMonth, t.wDay) && t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 &&
         t.wMilliseconds < 1000;
}

// Comparing from the year down to the second gives calendar order; the weekday and milliseconds
// take no part. A time beyond an active limit becomes that limit.
SYSTEMTIME DateTimePicker::Clamp(SYSTEMTIME t) const {
  auto key = [](const SYSTEMTIME& s) {
    return std::tuple(s.wYear, s.wMonth, s.wDay, s.wHour, s.wMinute, s.wSecond);
  };
  if ((rangeFlags_ & GDTR_MIN) && key(t) < key(min_)) t = min_;
  if ((rangeFlags_ & GDTR_MAX) && key(t) > key(max_)) t = max_;
  return t;
}

// After construction st_ changes only here. The argument may be st_ itself, as in DTM_SETRANGE,
// because Clamp works on a copy. With notify set, the program hears only of a result that differs
// from the old one.
void DateTimePicker::SetTime(const SYSTEMTIME& t, bool notify) {
  SYSTEMTIME next = Clamp(t);
  // QDate counts Monday as 1 to Sunday as 7, while SYSTEMTIME has Sunday as 0, so the remainder
  // turns 7 into 0. It is set before the comparison so that a caller's wrong weekday doesn't count
  // as a change.
  next.wDayOfWeek = WORD(QDate(next.wYear, next.wMonth, next.wDay).dayOfWeek() % 7);
  bool changed = std::memcmp(&next, &st_, sizeof next) != 0;
  st_ = next;
  Invalidate();
  if (notify && changed) NotifyChange();
}

void DateTimePicker::NotifyChange() {
  NMDATETIMECHANGE n{};
  n.dwFlags = none_ ? GDT_NONE : GDT_VALID;
  n.st = st_;
  Notify(&n.nmhdr, DTN_DATETIMECHANGE);
}

// With no field chosen the search starts just outside the list, so 1 finds the first editable
// field and -1 the last. In "h:mm:ss tt" a move right from h passes the colon at index 1 and stops
// at mm, index 2. Past either end nothing changes; it doesn't wrap round.
void DateTimePicker::MoveField(int dir) {
  std::vector<DtField> fields = Fields();
  int n = int(fields.size());
  int i = field_ < 0 ? (dir > 0 ? -1 : n) : field_;
  for (int k = 0; k < n; ++k) {
    i += dir;
    if (i < 0 || i >= n) break;
    if (fields[size_t(i)].Editable()) {
      field_ = i;
      typed_ = -1;
      Invalidate();
      return;
    }
  }
}

// Steps stay inside the field and carry nothing over: 59 minutes plus 1 gives 0 minutes in the
// same hour. The year stops at its ends instead of wrapping.
void DateTimePicker::Adjust(int delta) {
  std::vector<DtField> fields = Fields();
  if (field_ < 0 || field_ >= int(fields.size()) || none_) return;
  SYSTEMTIME t = st_;
  // The span is added before the second remainder because % keeps a negative sign. For minutes 55
  // + 10 = 65 gives 5; for hours 0 - 1 gives -1 + 24 = 23.
  auto wrap = [](int v, int lo, int hi) { return lo + ((v - lo) % (hi - lo + 1) + (hi - lo + 1)) % (hi - lo + 1); };
  switch (fields[size_t(field_)].kind) {
    case DtKind::kDay: t.wDay = WORD(wrap(t.wDay + delta, 1, QDate(t.wYear, t.wMonth, 1).daysInMonth())); break;
    case DtKind::kMonth: t.wMonth = WORD(wrap(t.wMonth + delta, 1, 12)); break;
    case DtKind::kYear: t.wYear = WORD(std::max(1601, std::min(9999, t.wYear + delta))); break;
    case DtKind::kHour12:
    case DtKind::kHour24: t.wHour = WORD(wrap(t.wHour + delta, 0, 23)); break;
    case DtKind::kMinute: t.wMinute = WORD(wrap(t.wMinute + delta, 0, 59)); break;
    case DtKind::kSecond: t.wSecond = WORD(wrap(t.wSecond + delta, 0, 59)); break;
    case DtKind::kAmPm: t.wHour = WORD((t.wHour + 12) % 24); break;
    default: return;
  }
  // The new month or year can be too short for the day: 31 January moved to February becomes the
  // 28th or 29th. SetTime needs a real date to work out the weekday.
  int days = QDate(t.wYear, t.wMonth, 1).daysInMonth();
  if (t.wDay > days) t.wDay = WORD(days);
  SetTime(t, true);
}

// Each digit extends the number typed so far and is applied at once: 1 then 2 in the month sets
// January, then December.
void DateTimePicker::Type(int digit) {
  std::vector<DtField> fields = Fields();
  if (field_ < 0 || field_ >= int(fields.size()) || none_) return;
  DtKind kind = fields[size_t(field_)].kind;
  if (kind == DtKind::kAmPm || kind == DtKind::kDayName) return;
  int value = typed_ < 0 ? digit : typed_ * 10 + digit;
  int maxDigits = kind == DtKind::kYear ? (fields[size_t(field_)].width <= 2 ? 2 : 4) : 2;
  SYSTEMTIME t = st_;
  // A leading zero vanishes from the number, so it is counted apart: 0 then 5 in the minutes is
  // the value 5 with two digits.
  int digits = int(QString::number(value).size()) + (typed_ == 0 ? 1 : 0);
  // Writes v into t when the field can hold it. A four-digit year below 1601 counts as accepted
  // but unwritten while digits are still to come: 2, 20 and 202 leave the date alone, then 2024
  // sets it.
  auto accept = [&](int v) {
    switch (kind) {
      case DtKind::kDay: if (v < 1 || v > QDate(t.wYear, t.wMonth, 1).daysInMonth()) return false; t.wDay = WORD(v); return true;
      case DtKind::kMonth: if (v < 1 || v > 12) return false; t.wMonth = WORD(v); return true;
      case DtKind::kYear:
        if (maxDigits == 2) v += 2000;
        if (v < 1601) return digits < maxDigits;  // wait for more digits
        t.wYear = WORD(v);
        return true;
      // Typing the hour keeps the half of the day: at 15:00, 4 gives 4 + 12 = 16, and 12 gives 0 +
      // 12, noon.
      case DtKind::kHour12: if (v < 1 || v > 12) return false; t.wHour = WORD((v % 12) + (t.wHour >= 12 ? 12 : 0)); return true;
      case DtKind::kHour24: if (v > 23) return false; t.wHour = WORD(v); return true;
      case DtKind::kMinute: if (v > 59) return false; t.wMinute = WORD(v); return true;
      case DtKind::kSecond: if (v > 59) return false; t.wSecond = WORD(v); return true;
      default: return false;
    }
  };
  if (!accept(value)) {
    // Start the field over with this digit.
    value = digit;
    digits = 1;
    t = st_;
    // Month 1 then 3 makes 13, which fails, so 3 alone is tried and gives March. If the digit
    // fails alone too, such as 0 for a day, nothing changes.
    if (!accept(value)) return;
  }
  // Stored before MoveField, which clears it on reaching another field. A month of 2 moves on at
  // once because 20 is past 12; a month of 1 waits, since 10 to 12 are still possible.
  typed_ = value;
  int days = QDate(t.wYear, t.wMonth, 1).daysInMonth();
  if (t.wDay > days) t.wDay = WORD(days);
  SetTime(t, true);
  // A field that cannot take another digit is done.
  if (digits >= maxDigits || value * 10 > (kind == DtKind::kMonth ? 12 : kind == DtKind::kDay ? 31 : kind == DtKind::kHour24 ? 23 : kind == DtKind::kHour12 ? 12 : kind == DtKind::kYear ? 9999 : 59))
    MoveField(1);
}

LRESULT DateTimePicker::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case DTM_GETSYSTEMTIME:
      if (!lParam) return GDT_ERROR;
      if (none_) return GDT_NONE;
      *reinterpret_cast<SYSTEMTIME*>(lParam) = st_;
      return GDT_VALID;
    case DTM_SETSYSTEMTIME:
      if (wParam == GDT_NONE) {
        if (!(Style() & DTS_SHOWNONE)) return FALSE;
        none_ = true;
        Invalidate();
        return TRUE;
      }
      if (wParam != GDT_VALID || !lParam || !Valid(*reinterpret_cast<const SYSTEMTIME*>(lParam))) return FALSE;
      none_ = false;
      SetTime(*reinterpret_cast<const SYSTEMTIME*>(lParam), false);
      return TRUE;
    case DTM_SETRANGE: {
      auto* r = reinterpret_cast<const SYSTEMTIME*>(lParam);
      if (!r) return FALSE;
      // Both ends are checked before either is stored, so one bad time leaves the old range whole.
      if ((wParam & GDTR_MIN) && !Valid(r[0])) return FALSE;
      if ((wParam & GDTR_MAX) && !Valid(r[1])) return FALSE;
      // Both flags are replaced: a call with GDTR_MIN alone also lifts an earlier maximum.
      rangeFlags_ = DWORD(wParam) & (GDTR_MIN | GDTR_MAX);
      if (wParam & GDTR_MIN) min_ = r[0];
      if (wParam & GDTR_MAX) max_ = r[1];
      SetTime(st_, false);
      return TRUE;
    }
    case DTM_GETRANGE: {
      auto* r = reinterpret_cast<SYSTEMTIME*>(lParam);
      if (r) {
        r[0] = (rangeFlags_ & GDTR_MIN) ? min_ : SYSTEMTIME{};
        r[1] = (rangeFlags_ & GDTR_MAX) ? max_ : SYSTEMTIME{};
      }
      return rangeFlags_;
    }
    case DTM_SETFORMATW:
      custom_ = lParam ? std::u16string(reinterpret_cast<const char16_t*>(lParam)) : std::u16string();
      // In the new format the old index could name another kind of field or lie past the end.
      field_ = -1;
      Invalidate();
      return TRUE;
    case DTM_SETFORMATA:
      custom_ = lParam ? ToU16(QString::fromUtf8(reinterpret_cast<const char*>(lParam))) : std::u16string();
      field_ = -1;
      Invalidate();
      return TRUE;
    case DTM_SETMCCOLOR: {
      if (wParam >= 6) return COLORREF(-1);
      COLORREF old = mcColors_[wParam];
      mcColors_[wParam] = COLORREF(lParam);
      return old;
    }
    case DTM_GETMCCOLOR: return wParam < 6 ? mcColors_[wParam] : COLORREF(-1);
    case DTM_SETMCFONT:
      mcFont_ = reinterpret_cast<HFONT>(wParam);
      return 0;
    case DTM_GETMCFONT: return reinterpret_cast<LRESULT>(mcFont_);
    case DTM_GETMONTHCAL: return reinterpret_cast<LRESULT>(drop_ && IsWindow(drop_) ? drop_ : nullptr);
    case kDateDropClosed: {
      if (!drop_) return 0;  // the picker itself is going
      // Cleared before the notifications, so a handler that sends DTM_GETMONTHCAL already finds no
      // calendar.
      drop_ = nullptr;
      if (wParam && lParam) {
        const auto* day = reinterpret_cast<const SYSTEMTIME*>(lParam);
        SYSTEMTIME t = st_;
        t.wYear = day->wYear;
        t.wMonth = day->wMonth;
        t.wDay = day->wDay;
        none_ = false;
        SetTime(t, true);
      }
      NotifyCode(DTN_CLOSEUP);
      return 0;
    }
    case WM_DESTROY:
      if (HWND d = drop_) {
        // Cleared first, so a kDateDropClosed that arrives while the calendar is being destroyed
        // returns at once and sends the program nothing.
        drop_ = nullptr;
        if (IsWindow(d)) DestroyWindow(d);
      }
      return 0;
    case WM_GETTEXT: {
      if (!lParam || !wParam) return 0;
      std::u16string t = ToU16(Text());
      size_t n = std::min(t.size(), size_t(wParam) - 1);
      std::copy_n(t.begin(), n, reinterpret_cast<char16_t*>(lParam));
      reinterpret_cast<char16_t*>(lParam)[n] = 0;
      return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: return LRESULT(Text().size());
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
      if (field_ < 0) MoveField(1);
      Invalidate();
      NotifyCode(NM_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      // A digit typed after the focus comes back then starts a new number instead of extending the
      // old one.
      typed_ = -1;
      Invalidate();
      NotifyCode(NM_KILLFOCUS);
      return 0;
    case WM_KEYDOWN:
      switch (wParam) {
        case VK_LEFT: MoveField(-1); break;
        case VK_RIGHT: MoveField(1); break;
        case VK_UP: Adjust(1); break;
        case VK_DOWN: Adjust(-1); break;
        case VK_PRIOR: Adjust(10); break;
        case VK_NEXT: Adjust(-10); break;
        case VK_F4:
          if (!(Style() & DTS_UPDOWN) && !Time() && !drop_) {
            // The program is told before the calendar exists, so changes it makes to the time in
            // its handler are in st_ when the calendar opens.
            NotifyCode(DTN_DROPDOWN);
            drop_ = ShowDateDrop(hwnd(), st_);
          }
          break;
        case VK_SPACE:
          if (Style() & DTS_SHOWNONE) {
            // NotifyChange is called directly because st_ stays the same, and SetTime would find
            // no change to report.
            none_ = !none_;
            Invalidate();
            NotifyChange();
          }
          break;
        default: break;
      }
      return 0;
    case WM_CHAR:
      if (wParam >= u'0' && wParam <= u'9') Type(int(wParam - u'0'));
      else if ((wParam == u'a' || wParam == u'A' || wParam == u'p' || wParam == u'P')) {
        std::vector<DtField> fields = Fields();
        // Bit 0x20 folds the letter to lower case. The step is made only if the letter names the
        // other half of the day: p at 9:00 gives 21:00, and p at 21:00 does nothing.
        if (field_ >= 0 && fields[size_t(field_)].kind == DtKind::kAmPm && ((wParam | 0x20) == u'p') != (st_.wHour >= 12))
          Adjust(1);
      }
      return 0;
    case WM_MOUSEWHEEL:
      Adjust(SHORT(HIWORD(wParam)) > 0 ? 1 : -1);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // Comes first because WM_SETFOCUS chooses a field when there is none, and the up-down arrows
      // need one to change.
      SetFocus(hwnd());
      QPoint at(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      if (CheckArea().contains(at)) {
        none_ = !none_;
        Invalidate();
        NotifyChange();
        return 0;
      }
      QRect b = ButtonArea();
      if (b.contains(at)) {
        if ((Style() & DTS_UPDOWN) || Time()) {
          Adjust(at.y() < b.center().y() ? 1 : -1);
        } else {
          if (drop_ && IsWindow(drop_)) {
            SendMessageW(drop_, WM_KEYDOWN, VK_ESCAPE, 0);  // closes it
          } else {
            NotifyCode(DTN_DROPDOWN);
            drop_ = ShowDateDrop(hwnd(), st_);
          }
        }
        return 0;
      }
      std::vector<QRect> rects = FieldRects(TextArea());
      std::vector<DtField> fields = Fields();
      for (size_t i = 0; i < rects.size(); ++i)
        if (fields[i].Editable() && rects[i].contains(at)) {
          field_ = int(i);
          typed_ = -1;
          Invalidate();
        }
      return 0;
    }
    default:
      return Control::Handle(msg, wParam, lParam);
  }
}

void DateTimePicker::Paint(HDC hdc, const QRect& client) {
  QRect area = TextArea();
  std::vector<QRect> rects = FieldRects(area);
  std::vector<DtField> fields = Fields();
  bool focused = Focused();
  Draw(hdc, [&](QPainter& p) {
    p.fillRect(client, ToQColor(GetSysColor(Enabled() ? COLOR_WINDOW : COLOR_BTNFACE)));
    QStyleOptionFrame frame;
    InitOption(frame, client);
    frame.lineWidth = 1;
    frame.state |= QStyle::State_Sunken;
    QtStyle()->drawPrimitive(QStyle::PE_FrameLineEdit, &frame, &p, nullptr);
    if (Style() & DTS_SHOWNONE) {
      QStyleOptionButton box;
      InitOption(box, CheckArea());
      box.state |= none_ ? QStyle::State_Off : QStyle::State_On;
      QtStyle()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &p, nullptr);
    }
    p.setFont(Font());
    QFontMetrics fm(p.font());
    for (size_t i = 0; i < fields.size(); ++i) {
      // With none_ set no field is highlighted, which matches Adjust and Type refusing to edit
      // then.
      bool current = focused && int(i) == field_ && !none_;
      if (current) p.fillRect(rects[i], ToQColor(GetSysColor(COLOR_HIGHLIGHT)));
      p.setPen(ToQColor(GetSysColor(!Enabled() || none_ ? COLOR_GRAYTEXT : current ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT)));
      p.drawText(rects[i], Qt::AlignLeft | Qt::AlignVCenter, TextOf(fields[i]));
    }
    QRect b = ButtonArea();
    if ((Style() & DTS_UPDOWN) || Time()) {
      // The lower half takes the odd pixel: a height of 17 splits into 8 and 9.
      QRect up(b.left(), b.top(), b.width(), b.height() / 2), down(b.left(), b.top() + b.height() / 2, b.width(), b.height() - b.height() / 2);
      for (auto [r, arrow] : {std::pair{up, QStyle::PE_IndicatorArrowUp}, std::pair{down, QStyle::PE_IndicatorArrowDown}}) {
        QStyleOptionButton opt;
        InitOption(opt, r);
        opt.state |= QStyle::State_Raised;
        QtStyle()->drawPrimitive(QStyle::PE_PanelButtonBevel, &opt, &p, nullptr);
        QStyleOption a;
        InitOption(a, r.adjusted(2, 1, -2, -1));
        QtStyle()->drawPrimitive(arrow, &a, &p, nullptr);
      }
    } else {
      QStyleOption a;
      InitOption(a, b.adjusted(3, 3, -3, -3));
      QtStyle()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &a, &p, nullptr);
    }
  });
}

}  // namespace

LRESULT CALLBACK DateTimeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlProc<DateTimePicker>(hwnd, msg, wParam, lParam);
}

}  // namespace zr::ui::controls
