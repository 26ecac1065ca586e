// Text with tab stops: TabbedTextOut and GetTabbedTextExtent over ExtTextOut's drawing.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "win32/gdi.h"
#include "win32/text.h"

namespace {

// Draws and measures text with tabs by splitting it into pieces and giving each a left edge.
// LayTabbedText does the splitting and measuring, asking NextTabStop where each piece after a tab
// belongs. The drawing and extent calls share that layout, so their sizes agree for the same tab
// origin. The narrow versions convert their text and call the wide ones.
struct TabbedPiece {
  int x;  // left edge, relative to the start of the text
  int from, length;
};

// Width is the right edge of the last piece, so a trailing tab counts too. Height is that of a
// single line.
struct TabbedLayout {
  std::vector<TabbedPiece> pieces;
  int width = 0;
  int height = 0;
};

// The next stop after position at (both relative to the start of the text, which lies at start
// relative to the tab origin); right is set for a right-aligning stop.
int NextTabStop(int at, int start, int tabCount, const INT* stops, int defaultStep, bool& right) {
  right = false;
  const int absolute = at + start;  // relative to the origin
  int step = defaultStep;
  // A single positive stop is not one position but a repeating distance.
  if (tabCount == 1 && stops != nullptr && stops[0] > 0) step = stops[0];
  if (tabCount > 1 && stops != nullptr) {
    for (int i = 0; i < tabCount; ++i) {
      const int stop = stops[i] < 0 ? -stops[i] : stops[i];
      // The stop must lie strictly beyond the position, so text ending exactly on a stop moves to
      // the next one. When all stops are passed, the default step takes over.
      if (stop > absolute) {
        right = stops[i] < 0;
        return stop - start;
      }
    }
  }
  step = std::max(1, step);
  // With at 30, start 10 and step 32, absolute is 40 and the next multiple is 64, so the result is
  // 64 - 10 = 54 from the start of the text.
  return (absolute / step + 1) * step - start;
}

bool LayTabbedText(HDC hdc, const std::u16string& s, int start, int tabCount, const INT* stops, TabbedLayout& out) {
  TEXTMETRICW tm{};
  if (!GetTextMetricsW(hdc, &tm)) return false;
  const int defaultStep = 8 * std::max<int>(1, tm.tmAveCharWidth);
  out.height = tm.tmHeight;
  int at = 0;
  size_t pos = 0;
  bool first = true;
  while (true) {
    const size_t tab = s.find(u'\t', pos);
    const size_t end = tab == std::u16string::npos ? s.size() : tab;
    SIZE size{0, 0};
    // Two tabs in a row, or one at either end, give an empty piece, which keeps width 0 without
    // being measured.
    if (end > pos && !GetTextExtentPoint32W(hdc, s.c_str() + pos, int(end - pos), &size)) return false;
    int x = at;
    if (!first) {
      bool right = false;
      const int stop = NextTabStop(at, start, tabCount, stops, defaultStep, right);
      // A right-aligning stop puts the end of the piece on the stop: stop 100 and width 30 give x
      // = 70. The max keeps a long piece from running back over the one before it.
      x = right ? std::max(at, stop - int(size.cx)) : stop;
    }
    out.pieces.push_back(TabbedPiece{x, int(pos), int(end - pos)});
    at = x + size.cx;
    first = false;
    if (tab == std::u16string::npos) break;
    pos = tab + 1;
  }
  out.width = at;
  return true;
}

LONG TabbedSize(int width, int height) {
  // Width goes in the low word and height in the high word, each limited to 65535 so that neither
  // spills over: 200 x 16 gives 0x001000C8.
  return LONG(DWORD(WORD(std::clamp(width, 0, 0xFFFF))) | (DWORD(WORD(std::clamp(height, 0, 0xFFFF))) << 16));
}

std::u16string TabbedWide(LPCSTR text, int length) {
  return win32::Utf8ToUtf16(std::string_view(text, size_t(length)));
}

}  // namespace

LONG TabbedTextOutW(HDC hdc, int x, int y, LPCWSTR text, int length, int tabCount, const INT* tabStops,
                    int tabOrigin) {
  if (hdc == nullptr || length < 0 || (text == nullptr && length > 0) || tabCount < 0) return 0;
  const std::u16string s(text ? text : u"", size_t(length));
  const UINT align = GetTextAlign(hdc);
  if (align == GDI_ERROR) return 0;
  POINT origin{x, y};
  if (align & TA_UPDATECP) {
    // The current position replaces x and y in this mode. MoveToEx reports the old position only
    // while setting a new one, so the second call puts it back.
    MoveToEx(hdc, 0, 0, &origin);
    MoveToEx(hdc, origin.x, origin.y, nullptr);
  }
  TabbedLayout layout;
  // Tab stops count from tabOrigin, not from the text: drawing at 50 with tab origin 20 starts the
  // layout 30 into the tab grid.
  if (!LayTabbedText(hdc, s, origin.x - tabOrigin, tabCount, tabStops, layout)) return 0;
  int left = origin.x;
  // TA_CENTER contains the bit of TA_RIGHT, so it serves as the mask for the horizontal alignment.
  switch (align & TA_CENTER) {
    case TA_RIGHT: left -= layout.width; break;
    case TA_CENTER: left -= layout.width / 2; break;
    default: break;
  }
  // Each piece at its own place: left-aligned, without moving the current position.
  SetTextAlign(hdc, align & TA_BASELINE);
  for (const TabbedPiece& p : layout.pieces)
    if (p.length > 0) ExtTextOutW(hdc, left + p.x, origin.y, 0, nullptr, s.c_str() + p.from, UINT(p.length), nullptr);
  SetTextAlign(hdc, align);
  if (align & TA_UPDATECP) {
    // The position ends where the next text should go on: to the right after left-aligned text, to
    // the left after right-aligned text, and unchanged after centred text.
    const int moved = (align & TA_CENTER) == TA_RIGHT ? -layout.width : (align & TA_CENTER) == TA_CENTER ? 0 : layout.width;
    MoveToEx(hdc, origin.x + moved, origin.y, nullptr);
  }
  return TabbedSize(layout.width, layout.height);
}

LONG TabbedTextOutA(HDC hdc, int x, int y, LPCSTR text, int length, int tabCount, const INT* tabStops,
                    int tabOrigin) {
  if (length < 0 || (text == nullptr && length > 0)) return 0;
  const std::u16string w = TabbedWide(text ? text : "", length);
  // Uses the converted length, since several bytes can become one UTF-16 unit.
  return TabbedTextOutW(hdc, x, y, w.c_str(), int(w.size()), tabCount, tabStops, tabOrigin);
}

DWORD GetTabbedTextExtentW(HDC hdc, LPCWSTR text, int length, int tabCount, const INT* tabStops) {
  if (hdc == nullptr || length < 0 || (text == nullptr && length > 0) || tabCount < 0) return 0;
  TabbedLayout layout;
  // There is no tab origin here, so stops count from the start of the text.
  if (!LayTabbedText(hdc, std::u16string(text ? text : u"", size_t(length)), 0, tabCount, tabStops, layout)) return 0;
  return DWORD(TabbedSize(layout.width, layout.height));
}

DWORD GetTabbedTextExtentA(HDC hdc, LPCSTR text, int length, int tabCount, const INT* tabStops) {
  if (length < 0 || (text == nullptr && length > 0)) return 0;
  const std::u16string w = TabbedWide(text ? text : "", length);
  return GetTabbedTextExtentW(hdc, w.c_str(), int(w.size()), tabCount, tabStops);
}
