// Tasks for pictures and benchmarks of the task lists: items in the converter's task states
// with the details list's properties and a row drawer that looks as the converter's does.
#pragma once

#include <afxwin.h>

#include <cstdio>
#include <string>

#include "core/items_collection.h"
#include "core/property.h"
#include "ui/progress.h"

namespace demo {

// Builds make-believe conversion tasks for lists to show. MakeTasks takes a row of kStates for
// each index, and DemoTask derives file name, target and percentage from that index alone, so the
// same call gives the same tasks each time. The values are stored as properties, which a details
// list reads by key, and also handed to a DemoDrawer, which paints a whole row itself. Selection
// is held by both and must change through SetSelected. Sizes are written for 96 dpi and scaled by
// Px: at 144 dpi Px(8) is 12.
inline int Px(int n) { return MulDiv(n, static_cast<int>(GetDpiForSystem()), 96); }

// The screens tool puts name into its file names, while text is what the row and the notes
// property show.
struct State {
  const char* name;
  const char* text;
  COLORREF color;
  // From 0 up the value only turns the bar on; DemoTask works out the percentage drawn.
  int percent;  // -1: no bar
};
// Callers pick rows by index and the mixed list uses i % 5, so a new row also means changing that
// 5 and the loop in the screens tool.
inline const State kStates[] = {
    {"queued", "Queued", RGB(96, 106, 116), -1},
    {"working", "Converting", RGB(0, 110, 200), 0},
    {"done", "Completed", RGB(30, 140, 60), -1},
    {"failed", "Failed: the source has no video stream", RGB(196, 40, 40), -1},
    {"skipped", "Skipped", RGB(170, 110, 0), -1},
};

// A negative height asks for the height of the characters without internal leading. A point is
// 1/72 inch, so 9 points at 96 dpi give -12.
inline HFONT Font(int points, bool bold) {
  return ::CreateFontA(-MulDiv(points, static_cast<int>(GetDpiForSystem()), 72), 0, 0, 0, bold ? FW_SEMIBOLD : FW_NORMAL,
                       0, 0, 0, DEFAULT_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0, "Sans");
}

// A task row as the converter draws it: a thumbnail, the title and target, the state, a bar
// while converting and two small buttons.
class DemoDrawer : public CZRCustomListItem {
 public:
  DemoDrawer(int id, const State& state, int percent, const char* name, bool selected)
      : m_id(id), m_state(state), m_percent(percent), m_name(name), m_selected(selected), m_progress(new CZRProgress(0, 0)) {}

  // Paints from back to front. The state and buttons are placed from the right edge, so a wider
  // row gives its extra room to the title and target.
  void Draw(HDC hdc, const RECT& rc) override {
    CDC* dc = CDC::FromHandle(hdc);
    const CRect row(rc);
    dc->FillSolidRect(&row, m_selected ? RGB(214, 232, 250) : RGB(255, 255, 255));
    dc->FillSolidRect(row.left, row.bottom - 1, row.Width(), 1, RGB(222, 226, 230));
    // Thumbnail: a frame of a clip with the strip's holes.
    const CRect thumb(row.left + Px(6), row.top + Px(5), row.left + Px(6) + Px(64), row.bottom - Px(5));
    // Vertex colours have 16 bits a channel with the usual 8-bit value in the high byte: id 1
    // gives red 0x2900, that is 0x29. The factors 7 and 5 share no divisor, so a pair of tints
    // comes back only after 35 tasks.
    TRIVERTEX v[2] = {{thumb.left, thumb.top, static_cast<COLOR16>(0x2000 + 0x900 * (m_id % 7)), 0x4800, 0x8000, 0},
                      {thumb.right, thumb.bottom, 0x1000, 0x2000, static_cast<COLOR16>(0x3000 + 0x800 * (m_id % 5)), 0}};
    GRADIENT_RECT g = {0, 1};
    ::GradientFill(hdc, v, 2, &g, 1, GRADIENT_FILL_RECT_V);
    // The test keeps each hole inside the right edge. At 96 dpi the picture is 64 wide and holes
    // start at 3, 11 and so on up to 59, eight in each strip.
    for (int x = thumb.left + Px(3); x + Px(4) < thumb.right; x += Px(8)) {
      dc->FillSolidRect(x, thumb.top + Px(2), Px(4), Px(3), RGB(240, 240, 240));
      dc->FillSolidRect(x, thumb.bottom - Px(5), Px(4), Px(3), RGB(240, 240, 240));
    }
    dc->SetBkMode(TRANSPARENT);
    // Made at the first draw and shared by all rows from then on, so their size follows the dpi
    // found at that moment.
    static const HFONT title = Font(9, true), small = Font(8, false);
    HGDIOBJ old = ::SelectObject(hdc, title);
    dc->SetTextColor(RGB(32, 36, 40));
    CRect text(thumb.right + Px(10), row.top + Px(5), row.right - Px(200), row.top + Px(24));
    dc->DrawText(m_name.c_str(), -1, &text, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    ::SelectObject(hdc, small);
    dc->SetTextColor(RGB(100, 108, 116));
    CString target;
    // The name is cut at its first dot; with no dot, find gives npos and the whole name stays. The
    // two escaped bytes are a middle dot in UTF-8.
    target.Format("to %s  \xC2\xB7  MP4, 640x360, 1.2 Mbit/s", m_name.substr(0, m_name.find('.')).append(".mp4").c_str());
    text.OffsetRect(0, Px(18));
    dc->DrawText(target, &text, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    // State, or the bar while converting.
    CRect right(row.right - Px(190), row.top + Px(8), row.right - Px(52), row.bottom - Px(8));
    // The state decides between bar and text, but the bar's position comes from m_percent.
    if (m_state.percent >= 0) {
      m_progress->SetPos(m_percent);
      m_progress->SetTextSize(8);
      m_progress->SetBounds(right.left, right.top + Px(4), right.Width(), right.Height() - Px(8));
      m_progress->Draw(dc);
    } else {
      dc->SetTextColor(m_state.color);
      dc->DrawText(m_state.text, -1, &right, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_END_ELLIPSIS);
    }
    // Two round buttons: information and remove.
    for (int k = 0; k < 2; ++k) {
      // At 96 dpi the circles cover 46 to 30 and 26 to 10 pixels from the right edge, clear of the
      // state area, which ends at 52.
      const int cx = row.right - Px(38) + k * Px(20), cy = row.top + row.Height() / 2, r = Px(8);
      HBRUSH fill = ::CreateSolidBrush(k == 0 ? RGB(228, 236, 245) : RGB(248, 228, 228));
      HPEN pen = ::CreatePen(PS_SOLID, Px(1), k == 0 ? RGB(90, 120, 160) : RGB(180, 70, 70));
      // The old brush and pen are kept because the new ones must be out of the device context
      // before they are deleted.
      HGDIOBJ ob = ::SelectObject(hdc, fill), op = ::SelectObject(hdc, pen);
      ::Ellipse(hdc, cx - r, cy - r, cx + r, cy + r);
      // LineTo leaves out its end point, so the strokes of the cross aim at 4 to stop at 3.
      if (k == 0) {
        ::MoveToEx(hdc, cx, cy - Px(1), nullptr);
        ::LineTo(hdc, cx, cy + Px(4));
        ::MoveToEx(hdc, cx, cy - Px(4), nullptr);
        ::LineTo(hdc, cx, cy - Px(3));
      } else {
        ::MoveToEx(hdc, cx - Px(3), cy - Px(3), nullptr);
        ::LineTo(hdc, cx + Px(4), cy + Px(4));
        ::MoveToEx(hdc, cx + Px(3), cy - Px(3), nullptr);
        ::LineTo(hdc, cx - Px(4), cy + Px(4));
      }
      ::SelectObject(hdc, ob);
      ::SelectObject(hdc, op);
      ::DeleteObject(fill);
      ::DeleteObject(pen);
    }
    ::SelectObject(hdc, old);
  }

  int m_id;
  State m_state;
  int m_percent;
  std::string m_name;
  bool m_selected;
  SmartPtr<CZRProgress> m_progress;
};

class DemoTask : public CZREnumeratedItem {
 public:
  DemoTask(int id, const State& state, bool selected) {
    char name[64];
    static const char* kClips[] = {"Holiday in the mountains", "Birthday party", "Lecture 3 - recording",
                                   "Interview with the band", "Concert encore", "Garden timelapse"};
    std::snprintf(name, sizeof name, "%s %02d.avi", kClips[id % 6], id + 1);
    // Steps of 37 spread the bars: id 1 gives 37, id 3 gives 11. "Converting" also starts with C
    // but is caught by the first test, so the letter picks out "Completed" alone.
    const int percent = state.percent >= 0 ? (id * 37) % 100 : state.text[0] == 'C' ? 100 : 0;
    m_drawer = new DemoDrawer(id, state, percent, name, selected);
    AddString("name", name);
    std::string target = name;
    // Must be formed as in DemoDrawer::Draw, or the two kinds of list would name different
    // targets.
    target = target.substr(0, target.find('.')) + ".mp4";
    AddString("target", target.c_str());
    AddInt("percentage", percent);
    AddString("timeleft", state.percent >= 0 ? "00:01:12" : "");
    AddString("notes", state.text);
    AddInt("type_index", 0);
    AddInt("status_index", 1);
    SmartPtr<CZREnumeratedItemPropertiesFormats> formats = GetPropertiesFormats();
    for (const char* key : {"name", "target", "timeleft", "notes"}) formats->AddInt(key, 1);
    formats->AddInt("percentage", state.percent >= 0 ? 4 : 0);
    m_bSelected = selected;
  }
  SmartPtr<IZRCustomListItem> GetCustomListItem() override { return m_drawer.Get(); }
  void SetSelected(BOOL selected) override {
    // The drawer paints from its own flag, so it is set before the base class is told.
    m_drawer->m_selected = selected != 0;
    CZREnumeratedItem::SetSelected(selected);
  }
  SmartPtr<DemoDrawer> m_drawer;
};
typedef CRefCountImpl2<DemoTask, CZRSafeSubject<CZRSubjectObserver>> DemoItem;

class DemoCollection : public CZREnumeratedItemsCollection {
 public:
  // Empty because the tasks are built anew on each run and have no stored form.
  void Serialize(CArchive&) override {}
};

// 20 tasks by default: in one state, or the states in turn (state -1); rows 1 and 2 selected.
inline SmartPtr<DemoCollection> MakeTasks(int state, int count = 20) {
  SmartPtr<DemoCollection> tasks = new DemoCollection;
  for (int i = 0; i < count; ++i) {
    // A state from 0 to 4 is used as it is; with -1, task 7 gets row 2, "done". In the mixed list
    // the selected rows are thus one with a bar and one without.
    const State& s = kStates[state >= 0 ? state : i % 5];
    tasks->Add(new DemoItem(i, s, i == 1 || i == 2));
  }
  return tasks;
}

}  // namespace demo
