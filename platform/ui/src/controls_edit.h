// "Edit": the text, selection, undo and layout of an edit control; the read-only rich edit
// builds on it.
#pragma once

#include <QFontMetrics>

#include <string>
#include <vector>

#include "controls.h"

namespace zr::ui::controls {

class EditControl : public Control {
 public:
  EditControl(HWND hwnd, const CREATESTRUCTW& cs);
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Paint(HDC hdc, const QRect& client) override;

 protected:
  struct EditLine {
    int start;   // index of the first character in the text
    int length;  // characters shown (without the line break)
  };
  bool Multi() const { return (Style() & ES_MULTILINE) != 0; }
  bool ReadOnly() const { return (Style() & ES_READONLY) != 0; }
  bool Wraps() const { return Multi() && !(Style() & (ES_AUTOHSCROLL | WS_HSCROLL)); }
  // Notifications: the standard edit sends them always; the rich edit by its event mask.
  virtual bool Wants(UINT code) const { return code != 0; }
  virtual UINT CtlColorMessage() const;
  virtual QColor Background(const CtlColors& colors) const;
  // Character ranges drawn as links (underlined, in the link colour).
  virtual std::vector<std::pair<int, int>> Links() const { return {}; }
  virtual bool ShowsCaret() const { return true; }
  // Whether a set formatting rectangle keeps its distance to the client area's edges when the
  // control is resized (the rich edit), instead of staying where it was put.
  virtual bool FormatFollowsSize() const { return false; }
  // Replaces the selection with text as the user would (limit, undo, EN_UPDATE/EN_CHANGE);
  // false when nothing could be inserted.
  bool ReplaceSelection(const std::u16string& text, bool byUser, bool canUndo);
  void SetText(const std::u16string& text, bool notify);
  void SetSel(int anchor, int caret);
  void Layout() const;
  int LineOf(int index) const;
  QRect Format() const;  // the formatting rectangle
  QPoint PosOf(int index) const;  // top-left of a character, client coordinates
  int IndexAt(QPoint at) const;
  void ScrollToCaret();
  // Shows the caret and starts its blink over (focused only).
  void RestartBlink();
  // The height the whole text needs at the formatting width.
  int ContentHeight() const;
  QFontMetrics Metrics() const { return QFontMetrics(Font()); }
  std::u16string Shown(const EditLine& line) const;
  void Changed(bool byUser);

  std::u16string text_;
  int anchor_ = 0, caret_ = 0;
  bool modified_ = false;
  int limit_ = 30000;
  char16_t password_ = 0;
  int leftMargin_ = 1, rightMargin_ = 1;
  std::u16string undoText_;
  int undoAnchor_ = 0, undoCaret_ = 0;
  bool canUndo_ = false;
  int firstLine_ = 0;  // multi-line: the top line shown
  int xOffset_ = 0;    // pixels scrolled to the left
  bool dragging_ = false;
  bool caretShown_ = true;  // the blink phase while focused
  bool formatSet_ = false;
  QRect format_;
  QSize formatClient_;  // the client area's size when the formatting rectangle was set
  std::u16string cue_;
  mutable std::vector<EditLine> lines_;
  mutable bool laidOut_ = false;
  mutable int layoutWidth_ = -1;
  OwnScrollBars bars_;

 private:
  void Key(WPARAM vk);
  // The combo box whose field this single-line edit is (null: none).
  HWND Combo() const;
  void Char(char16_t ch);
  void Copy(bool cut);
  void Paste();
  int WordStart(int from, int dir) const;
  LRESULT Scroll(int code);
};

}  // namespace zr::ui::controls
