// A conversion task's row in the thumbnails task list.
#include "views/job_item_draw.h"

#include "app/main_frame.h"
#include "core/exception.h"
#include "core/file_utility.h"
#include "core/utility.h"
#include "engine/dvd_struct.h"
#include "model/dvd_job.h"
#include "model/jobs_collection.h"
#include "model/source_info.h"
#include "model/standard_job.h"
#include "model/target_format.h"
#include "model/target_info.h"
#include "model/target_meta_options.h"
#include "storage/rgb_bitmap.h"
#include "text/string_depository.h"
#include "text/value_format.h"
#include "ui/custom_controls.h"
#include "ui/progress.h"
#include "views/jobs_thumbnails.h"

namespace qv_item_draw {

// Row parts.
constexpr int kTextLeft = 70;
// Keeps the texts clear of the column at the right, where the remove button, the status icon and
// the duration are placed by their distance from the row's right edge.
constexpr int kTextRightMargin = 70;
constexpr int kLabelWidth = 25;
// Values start 30 pixels in and labels are 25 wide, which leaves a gap of 5.
constexpr int kValueIndent = 30;
constexpr COLORREF kFrameColor = RGB(128, 128, 128);
constexpr COLORREF kSelectedBack = RGB(202, 202, 206);
constexpr COLORREF kBack = RGB(238, 241, 242);
constexpr COLORREF kTitleHoverBack = RGB(220, 220, 230);
constexpr SIZE kThumbnailSize = {58, 46};

// The row's parts are measured for a 96-dpi screen; on others they grow with the screen.
int Px(int n) { return QVScreenPixels(n); }
CRect Px(const RECT& r) { return CRect(Px(r.left), Px(r.top), Px(r.right), Px(r.bottom)); }

// Counts up over all rows made; each drawer takes one number and bases its tooltip ids on it.
int g_nextItemId = 0;

const CZRStringDepository& CommandTips() {
  static const CZRStringDepository tips{{16001, "Play source file"},
                                        {16002, "Remove file"},
                                        {16003, "Insert converted file into iTunes"},
                                        {16004, "Edit playlist"},
                                        {16005, "Click to edit title"},
                                        {16006, "Play target file"}};
  return tips;
}

// The text after the last dot of a file name, when the dot is not its last character.
CString ExtensionOf(const CString& name) {
  const int dot = name.ReverseFind('.');
  if (dot < 0 || dot == name.GetLength() - 1) return CString();
  return name.Mid(dot + 1);
}

// The text's width and height in the DC's current font.
CSize MeasureText(HDC hdc, const CString& text) {
  CRect r(0, 0, 0, 0);
  ::DrawTextA(hdc, text, text.GetLength(), &r, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
  return r.Size();
}

void DrawTextIn(HDC hdc, const CString& text, CRect r, UINT format) {
  ::DrawTextA(hdc, text, text.GetLength(), &r, format | DT_NOPREFIX);
}

// The bold font of the source names, made once from the first row's font.
HFONT BoldFont(HDC hdc) {
  // The font is shared by the rows and stays for the life of the program, so callers select it but
  // must not delete it. If creating it fails, the next call tries again.
  static HFONT bold = nullptr;
  if (bold == nullptr) {
    LOGFONTA lf{};
    ::GetObjectA(::GetCurrentObject(hdc, OBJ_FONT), sizeof lf, &lf);
    lf.lfWeight = FW_BOLD;
    bold = ::CreateFontIndirectA(&lf);
  }
  return bold;
}

void DrawBitmapIcon(HDC hdc, UINT bitmap, int x, int y, int size) {
  // The icon is made for this one drawing and destroyed after it, so a repaint leaves no icon
  // handle behind.
  HICON icon = LoadBitmapIcon(bitmap, size, size, kQVItemMaskColor);
  if (icon == nullptr) return;
  ::DrawIconEx(hdc, x, y, icon, size, size, 0, nullptr, DI_NORMAL);
  ::DestroyIcon(icon);
}

// The job properties whose changes repaint a part of the row.
constexpr int kShownProperties[] = {CQVCONVJob::PropName, CQVCONVJob::PropTarget, CQVCONVJob::PropPercentage,
                                    CQVCONVJob::PropTimeLeft, CQVCONVJob::PropNotes};

SmartPtr<CZRConvJobItemDrawImpl> MakeDrawer(CQVCONVJob* job) { return new CZRConvJobItemDrawer(job); }

// Every job made by this program draws its row with this module's drawer.
const bool g_drawerInstalled = (InstallJobItemDrawer(), true);

}  // namespace qv_item_draw

using namespace qv_item_draw;

CString GetItemCommandTip(UINT command) {
  CString text;
  CommandTips().Lookup(static_cast<INT32>(command), text);
  return text;
}

// The initialiser of g_drawerInstalled calls this, so the factory is set during static
// initialisation without a call from elsewhere.
void InstallJobItemDrawer() { SetJobItemDrawFactory(&MakeDrawer); }

// ---- creation ----

CZRConvJobItemDrawer::CZRConvJobItemDrawer(CQVCONVJob* job)
    : m_pJob(job), m_nItemId(g_nextItemId++), m_thumbnail(new CZRRGBBitmap), m_progress(new CZRProgress(0, 0)) {
  (void)g_drawerInstalled;
  // The rectangle starts out in 96-dpi units and is scaled in place, so this may happen only once
  // for each drawer.
  m_rcThumbnail = Px(m_rcThumbnail);
}

CZRConvJobItemDrawer::~CZRConvJobItemDrawer() {
  // The client is taken away first, so that nothing the editor does while its window is destroyed
  // can call back into a drawer that is going away.
  m_editBox.SetClient(nullptr);
  if (m_editBox.m_hWnd != nullptr) m_editBox.DestroyWindow();
}

CQVCONVJob* CZRConvJobItemDrawer::Job() const {
  // Throws rather than returning null, so the other methods can use the result unchecked.
  // OnJobChanged reads m_pJob itself because it puts up with having no job.
  if (m_pJob == nullptr) throw CZRException("");
  return m_pJob;
}

void CZRConvJobItemDrawer::UpdateButtonStates() {
  CQVCONVJob* job = Job();
  for (INT_PTR i = 0; i < m_buttons.GetSize(); ++i) {
    CZRCustomButtonLogic* button = m_buttons[i];
    // The iTunes command needs a converted task; the others need one that is not active, so a task
    // cannot be removed by its button while it is being converted.
    button->SetEnabled(button->GetCommand() == ID_QV_ITEM_ITUNES ? job->IsSucceeded() : job->IsNotActive());
  }
}

// Runs on the first Draw or BeginEditTitle, whichever comes first. It needs no row size: the right
// edges of 240 set here are replaced by UpdatePropertyRects once the row's width is known.
void CZRConvJobItemDrawer::PrepareLayout() {
  m_buttons.RemoveAll();
  m_buttons.Add(new CZRCustomButtonLogic(ID_QV_ITEM_REMOVE, Px(18), Px(2), Px(2), Px(18), "", TRUE, TRUE,
                                         IDB_QV_ITEM_REMOVE, IDB_QV_ITEM_REMOVE_HOT));
  m_bMouseOver = m_bTitleHovered = FALSE;
  m_bNameTruncated = m_bTitleTruncated = m_bNotesTruncated = FALSE;
  m_bDirty = FALSE;
  m_propertyRects[CQVCONVJob::PropName] = Px(CRect(kTextLeft, 2, 240, 16));
  m_propertyRects[CQVCONVJob::PropTarget] = Px(CRect(kTextLeft, 18, 240, 32));
  m_propertyRects[CQVCONVJob::PropNotes] = Px(CRect(kTextLeft, 34, 240, 48));
  // Left and right are distances from the row's right edge, so left is the larger number. Do not
  // normalise this rectangle or test it for emptiness; the status icon's rectangle works the same
  // way.
  m_rcDuration = Px(CRect(69, 32, 3, 48));
  m_rcStatusIcon = Px(CRect(53, 11, 33, 41));
  m_bLayoutPrepared = TRUE;
  UpdateButtonStates();
}

// Fits the rectangles to the row's present size, in row coordinates. In a row 300 wide at 96 dpi
// the three text lines end at 230, and the time left takes 90 to 210.
void CZRConvJobItemDrawer::UpdatePropertyRects(int width, int height) {
  for (int p : {CQVCONVJob::PropName, CQVCONVJob::PropTarget, CQVCONVJob::PropNotes})
    m_propertyRects[p].right = width - Px(kTextRightMargin);
  // The percentage owns the whole row, so a change of progress marks all of it for repainting.
  m_propertyRects[CQVCONVJob::PropPercentage] = CRect(0, 0, width, height);
  m_propertyRects[CQVCONVJob::PropTimeLeft] = CRect(width / 2 - Px(60), height - Px(20), width / 2 + Px(60), height);
}

CRect CZRConvJobItemDrawer::GetPropertyRect(int property) const {
  const auto it = m_propertyRects.find(property);
  // A property without a rectangle gives an empty one, which OnJobChanged takes as nothing to
  // repaint.
  return it == m_propertyRects.end() ? CRect(0, 0, 0, 0) : it->second;
}

CRect CZRConvJobItemDrawer::GetTitleArea(BOOL forCursor) const {
  CRect r = GetPropertyRect(CQVCONVJob::PropTarget);
  r.left += Px(kValueIndent);
  // The area shrinks to the text as last measured by DrawTexts: a title 50 wide starting at 100
  // ends at 150. A title that was cut off keeps its whole column, except for the cursor, where the
  // full text width may reach past the column; OnSetCursor therefore tests the column too.
  if (forCursor || !m_bTitleTruncated) r.right = r.left + m_nTitleWidth;
  return r;
}

CString CZRConvJobItemDrawer::GetTitleText() {
  CQVCONVJob* job = Job();
  SmartPtr<CQVCONVTargetFormat> format = job->GetTargetFormat();
  // For this format the title is the tag, not the file name; OnEditEnd makes the same distinction
  // when it stores a new title.
  if (format->IsPSP()) return format->GetTags()->GetTag(QVTAG_MP4_TITLE);
  CString name = ExtractFileName(job->GetPropertyText(CQVCONVJob::PropTarget));
  // The target property of a standard task is its title already; only an extension that is the
  // target file's own is cut, so that a title with a dot stays whole.
  CString targetExtension;
  if (IsStandardJob(job) || IsDVDConversionJob(job)) {
    SmartPtr<CQVCONVStandardJob> standard =
        IsDVDConversionJob(job) ? SmartPtr<CQVCONVStandardJob>(GetDVDConversionJob(job)) : GetStandardJob(job);
    targetExtension = ExtensionOf(standard->GetTargetInfo()->GetFileName());
    // With a target file clip.mp4, the title "Part 1.5" is returned whole because "5" is not
    // "mp4", while "clip.mp4" goes on to lose its ending.
    if (targetExtension.IsEmpty() || ExtensionOf(name).CompareNoCase(targetExtension) != 0) return name;
  }
  name = ReplaceFileExtension(name, "");
  return name.Left(name.GetLength() - 1);
}

// ---- repainting ----

void CZRConvJobItemDrawer::MarkDirty(const CRect& rect) {
  // Only one rectangle is kept, and a new one replaces it. The owner is notified on every call,
  // and a rectangle it has not fetched through GetDirtyRect before the next call is lost.
  m_rcDirty = rect;
  m_bDirty = FALSE;
  NotifyOwner();
}

void CZRConvJobItemDrawer::MarkButtonsDirty(const RECT& itemRect) {
  for (INT_PTR i = 0; i < m_buttons.GetSize(); ++i) MarkDirty(m_buttons[i]->GetRect(itemRect));
}

// Fetching also clears the mark, so a second call without a new change answers FALSE and an empty
// rectangle.
void CZRConvJobItemDrawer::GetDirtyRect(RECT& rect, BOOL& dirty) {
  rect = m_rcDirty;
  // The list repaints the whole row when nothing is marked.
  dirty = m_rcDirty.IsRectEmpty() ? FALSE : TRUE;
  m_rcDirty.SetRectEmpty();
}

void CZRConvJobItemDrawer::OnJobChanged(CQVCONVJob* job) {
  // A null job stands for the drawer's own job.
  if (job == nullptr) job = m_pJob;
  if (m_pOwner != nullptr && job != nullptr) {
    for (int p : kShownProperties) {
      const CString text = job->GetPropertyText(p);
      auto seen = m_seenTexts.find(p);
      // Jobs may report changes that do not alter what the row shows; comparing with the last text
      // seen keeps those from repainting it.
      if (seen != m_seenTexts.end() && seen->second == text) continue;
      // The text is noted even if the property has no rectangle yet, since the first painting
      // shows the current text anyway.
      m_seenTexts[p] = text;
      const CRect r = GetPropertyRect(p);
      if (!r.IsRectEmpty()) MarkDirty(r);
    }
  }
  // Inside the editor's own ending it closes itself.
  if (m_editBox.m_hWnd != nullptr && !m_bInEditEnd) m_editBox.SendMessage(WM_CLOSE);
}

// ---- painting ----

void CZRConvJobItemDrawer::Draw(HDC hdc, const RECT& itemRect) {
  // The order below matters. The background goes first, and DrawTexts sets the property rectangles
  // for this row's size, which DrawProgress and DrawError then use. Those two share the notes line
  // but do not meet there: one draws for an active task, the other for a completed one.
  if (!m_bLayoutPrepared) PrepareLayout();
  const CRect item(itemRect);
  DrawBackground(hdc, item);
  DrawTexts(hdc, item);
  DrawThumbnail(hdc, item);
  DrawButtons(hdc, item);
  DrawStatus(hdc, item);
  DrawProgress(hdc, item);
  DrawError(hdc, item);
}

void CZRConvJobItemDrawer::DrawBackground(HDC hdc, const CRect& item) {
  // The saved state brings back the clipping region; without restoring it, the areas cut out below
  // would stay closed to the buttons and the thumbnail drawn later.
  const int saved = ::SaveDC(hdc);
  for (INT_PTR i = 0; i < m_buttons.GetSize(); ++i) {
    // The same test as in DrawButtons: a button that will not be drawn must have its place filled
    // with background, or its old picture would stay.
    if (!m_bMouseOver && m_buttons[i]->GetCommand() != ID_QV_ITEM_REMOVE) continue;
    CRect r = m_buttons[i]->GetRect(item);
    r.OffsetRect(item.left, item.top);
    // The button's outermost ring of pixels still gets the background.
    r.DeflateRect(1, 1);
    ::ExcludeClipRect(hdc, r.left, r.top, r.right, r.bottom);
  }
  // The thumbnail's place is left alone because DrawThumbnail covers it, which avoids a flash of
  // background on each repaint.
  if (!m_thumbnail->IsEmpty()) {
    const SIZE s = m_thumbnail->GetSize();
    const int x = item.left + m_rcThumbnail.left, y = item.top + m_rcThumbnail.top;
    ::ExcludeClipRect(hdc, x, y, x + s.cx, y + s.cy);
  }
  HBRUSH frame = ::CreateSolidBrush(kFrameColor);
  ::FrameRect(hdc, &item, frame);
  ::DeleteObject(frame);
  // The fill starts one pixel inside the row and is two pixels smaller each way, so the frame just
  // drawn survives.
  HBRUSH fill = ::CreateSolidBrush(Job()->IsSelected() ? kSelectedBack : kBack);
  HGDIOBJ old = ::SelectObject(hdc, fill);
  ::PatBlt(hdc, item.left + 1, item.top + 1, item.Width() - 2, item.Height() - 2, PATCOPY);
  ::SelectObject(hdc, old);
  ::DeleteObject(fill);
  ::RestoreDC(hdc, saved);
}

CString CZRConvJobItemDrawer::DurationText() {
  CQVCONVJob* job = Job();
  SmartPtr<CQVCONVSourceInfo> source = job->GetSourceInfo();
  // A negative value means that no duration is known. A source without one of its own falls back,
  // for a DVD task, to the duration of the selected part of the disc.
  double seconds = -1;
  if (source->HasDuration()) seconds = source->GetDuration();
  else if (IsDVDConversionJob(job)) seconds = GetDVDConversionJob(job)->GetSourceDVD()->GetSelectedDuration();
  if (seconds < 0) return CString();
  const CString words = FormatDurationSecsF(seconds);
  if (words.IsEmpty()) return CString();
  CString text;
  text.Format("[ %s ]", static_cast<LPCSTR>(words));
  return text;
}

void CZRConvJobItemDrawer::DrawTexts(HDC hdc, const CRect& item) {
  CQVCONVJob* job = Job();
  // Has to come before any rectangle is read, since the row's width may have changed since the
  // last painting.
  UpdatePropertyRects(item.Width(), item.Height());
  m_bNameTruncated = m_bTitleTruncated = FALSE;
  ::SetBkMode(hdc, TRANSPARENT);
  const CRect r0 = GetPropertyRect(CQVCONVJob::PropName);
  const CRect r1 = GetPropertyRect(CQVCONVJob::PropTarget);
  const CString name = ExtractFileName(job->GetPropertyText(CQVCONVJob::PropName));
  const CString title = GetTitleText();

  // Measured before the bold font is selected, because the title is drawn in the DC's normal font.
  // GetTitleArea uses this width for clicks, hovering and the cursor.
  m_nTitleWidth = MeasureText(hdc, title).cx;
  if (m_nTitleWidth >= r1.Width() - Px(kValueIndent)) m_bTitleTruncated = TRUE;

  HGDIOBJ oldFont = ::SelectObject(hdc, BoldFont(hdc));
  // The name is measured in bold, as it is drawn; in the normal font a name that is cut off could
  // pass as fitting.
  if (MeasureText(hdc, name).cx >= r0.Width()) m_bNameTruncated = TRUE;
  CRect nameRect = r0;
  nameRect.OffsetRect(item.left, item.top);
  DrawTextIn(hdc, name, nameRect, DT_SINGLELINE | DT_VCENTER | DT_WORD_ELLIPSIS);
  ::SelectObject(hdc, oldFont);

  const int x = item.left, y = item.top;
  DrawTextIn(hdc, "Title: ", CRect(x + r1.left, y + r1.top, x + r1.left + Px(kLabelWidth), y + r1.bottom),
             DT_SINGLELINE | DT_VCENTER);
  const CRect titleRect(x + r1.left + Px(kValueIndent), y + r1.top, x + r1.right, y + r1.bottom);
  if (m_bMouseOver && m_bTitleHovered) {
    // An opaque background puts the hover colour behind the letters; the old mode and colour are
    // put back for the texts that follow.
    const int mode = ::SetBkMode(hdc, OPAQUE);
    const COLORREF back = ::SetBkColor(hdc, kTitleHoverBack);
    DrawTextIn(hdc, title, titleRect, DT_SINGLELINE | DT_VCENTER | DT_WORD_ELLIPSIS);
    ::SetBkColor(hdc, back);
    ::SetBkMode(hdc, mode);
  } else {
    DrawTextIn(hdc, title, titleRect, DT_SINGLELINE | DT_VCENTER | DT_WORD_ELLIPSIS);
  }
  // Kept for GetToolTip, so that the tip shows the same texts the truncation flags were worked out
  // for.
  m_strName = name;
  m_strTitle = title;

  const CString duration = DurationText();
  if (!duration.IsEmpty())
    DrawTextIn(hdc, duration,
               CRect(item.right - m_rcDuration.left, y + m_rcDuration.top, item.right - m_rcDuration.right,
                     y + m_rcDuration.bottom),
               DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
}

void CZRConvJobItemDrawer::DrawThumbnail(HDC hdc, const CRect& item) {
  CRect box = m_rcThumbnail;
  box.OffsetRect(item.left, item.top);
  if (m_bThumbnailRequested && !m_thumbnail->IsEmpty()) {
    // RequestThumbnail has shrunk the box to a smaller picture, so source and target have the same
    // size and nothing is stretched.
    const CRect source(0, 0, box.Width(), box.Height());
    m_thumbnail->Draw(hdc, &source, &box);
    return;
  }
  // Until a thumbnail has been requested the film icon stands in without the source being asked;
  // afterwards the source decides between disc, sound and film.
  UINT bitmap = IDB_QV_ITEM_VIDEO;
  if (m_bThumbnailRequested) {
    SmartPtr<CQVCONVSourceInfo> source = Job()->GetSourceInfo();
    if (source->IsDVD()) bitmap = IDB_QV_ITEM_DVD;
    else if (source->HasAudio() && !source->HasVideo()) bitmap = IDB_QV_ITEM_AUDIO;
  }
  const CPoint centre = box.CenterPoint();
  // Half the icon's 48 pixels on either side of the centre. If RequestThumbnail has not moved the
  // box, this is the middle of the full thumbnail area.
  DrawBitmapIcon(hdc, bitmap, centre.x - Px(24), centre.y - Px(24), Px(48));
}

void CZRConvJobItemDrawer::DrawButtons(HDC hdc, const CRect& item) {
  SmartPtr<CZRCustomControlsSupport> support = GetCustomControlsSupport();
  for (INT_PTR i = 0; i < m_buttons.GetSize(); ++i) {
    CZRCustomButtonLogic* button = m_buttons[i];
    // Without the mouse over the row only the remove button is shown.
    if (!m_bMouseOver && button->GetCommand() != ID_QV_ITEM_REMOVE) continue;
    CRect r = button->GetRect(item);
    r.OffsetRect(item.left, item.top);
    HICON icon = LoadBitmapIcon(button->GetIcon(), Px(16), Px(16), kQVItemMaskColor);
    support->DrawButton(CDC::FromHandle(hdc), r, button->GetState(), button->GetText(), icon, Px(16), Px(16));
    if (icon != nullptr) ::DestroyIcon(icon);
  }
}

// A task that is neither queued, failed nor succeeded gets no icon, so an active one shows just
// its progress bar.
void CZRConvJobItemDrawer::DrawStatus(HDC hdc, const CRect& item) {
  CQVCONVJob* job = Job();
  UINT bitmap = 0;
  if (job->GetState() == CZRJobStatus::StateQueued) bitmap = IDB_QV_STATUS_QUEUED;
  else if (job->IsUnsuccessful()) bitmap = IDB_QV_STATUS_FAILED;
  else if (job->IsSucceeded()) bitmap = IDB_QV_STATUS_SUCCEEDED;
  // The icon's left is a distance from the right edge: in a row 300 wide at 96 dpi it starts at
  // 247 and ends at 267.
  if (bitmap != 0) DrawBitmapIcon(hdc, bitmap, item.right - m_rcStatusIcon.left, item.top + m_rcStatusIcon.top, Px(20));
}

void CZRConvJobItemDrawer::DrawProgress(HDC hdc, const CRect& item) {
  CQVCONVJob* job = Job();
  // The percentage is read as a number below, so a task whose property is not in progress format
  // gets no bar.
  if (!job->IsActive() || !job->IsPropertyProgressFormat(CQVCONVJob::PropPercentage)) return;
  const int saved = ::SaveDC(hdc);
  CRect r = GetPropertyRect(CQVCONVJob::PropNotes);
  r.OffsetRect(item.left, item.top);
  // The bar starts slightly left of the text lines above it.
  r.left -= Px(2);
  m_progress->SetPos(static_cast<int>(job->GetPropertyPercent(CQVCONVJob::PropPercentage)));
  m_progress->SetBounds(r.left, r.top, r.Width(), r.Height());
  m_progress->SetTextSize(9);
  // The bar gets the same back colour as DrawBackground used, so it blends into a selected row as
  // well.
  m_progress->SetBackColor(job->IsSelected() ? kSelectedBack : kBack);
  m_progress->Draw(CDC::FromHandle(hdc));
  ::RestoreDC(hdc, saved);
}

void CZRConvJobItemDrawer::DrawError(HDC hdc, const CRect& item) {
  CQVCONVJob* job = Job();
  // The notes are shown as an error only once the task is completed; before that the line is left
  // to the progress bar.
  if (job->GetState() != CZRJobStatus::StateCompleted) return;
  m_bNotesTruncated = FALSE;
  if (!job->IsPropertyTextFormat(CQVCONVJob::PropNotes)) return;
  const CString notes = job->GetPropertyText(CQVCONVJob::PropNotes);
  if (notes.IsEmpty()) return;
  const int saved = ::SaveDC(hdc);
  CRect r9 = GetPropertyRect(CQVCONVJob::PropNotes);
  r9.OffsetRect(item.left, item.top);
  ::SetBkMode(hdc, TRANSPARENT);
  // As with the title, the value's indent is taken off before the width is compared.
  if (MeasureText(hdc, notes).cx >= r9.Width() - Px(kValueIndent)) m_bNotesTruncated = TRUE;
  DrawTextIn(hdc, "Error: ", CRect(r9.left, r9.top, r9.left + Px(kLabelWidth), r9.bottom), DT_SINGLELINE | DT_VCENTER);
  DrawTextIn(hdc, notes, CRect(r9.left + Px(kValueIndent), r9.top, r9.right, r9.bottom),
             DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  ::RestoreDC(hdc, saved);
}

// ---- the mouse ----

void CZRConvJobItemDrawer::PostCommand(UINT command) {
  CWnd* main = AfxGetMainWnd();
  // Posted, not sent: the command runs after the mouse handler has returned, which matters for one
  // that may remove the very row whose code is running.
  if (main != nullptr && main->m_hWnd != nullptr) main->PostMessage(WM_COMMAND, command, 0);
}

void CZRConvJobItemDrawer::OnLButtonDown(const RECT& itemRect, POINT point, UINT) {
  for (INT_PTR i = 0; i < m_buttons.GetSize(); ++i)
    if (m_buttons[i]->PressAt(point, itemRect) && m_pOwner != nullptr) MarkDirty(m_buttons[i]->GetRect(itemRect));
}

void CZRConvJobItemDrawer::OnLButtonUp(const RECT& itemRect, POINT point, UINT) {
  for (INT_PTR i = 0; i < m_buttons.GetSize(); ++i) {
    CZRCustomButtonLogic* button = m_buttons[i];
    // ReleaseAt sets this apart from its answer: a release can change the button's look without
    // being a click.
    BOOL clicked = FALSE;
    if (button->ReleaseAt(point, itemRect, clicked) && m_pOwner != nullptr) MarkDirty(button->GetRect(itemRect));
    if (clicked) PostCommand(button->GetCommand());
  }
  // Letting go over the title is enough to start renaming; unlike the buttons, it does not ask
  // where the press began.
  if (GetPropertyRect(CQVCONVJob::PropTarget).PtInRect(point) && GetTitleArea().PtInRect(point))
    PostCommand(ID_QV_ITEM_RENAME);
}

void CZRConvJobItemDrawer::OnLButtonDblClk(const RECT&, POINT, UINT) { PostCommand(ID_QV_ITEM_PLAY_SOURCE); }

void CZRConvJobItemDrawer::OnMouseMove(const RECT& itemRect, POINT point, UINT flags) {
  for (INT_PTR i = 0; i < m_buttons.GetSize(); ++i)
    if (m_buttons[i]->HoverAt(point, itemRect, flags) && m_pOwner != nullptr)
      MarkDirty(m_buttons[i]->GetRect(itemRect));
  // On the first move into the row the buttons that were hidden have to appear, so this looks at
  // the flag before it is set below.
  if (!m_bMouseOver && m_pOwner != nullptr) MarkButtonsDirty(itemRect);
  const BOOL hovered = GetTitleArea().PtInRect(point) ? TRUE : FALSE;
  m_bMouseOver = TRUE;
  // Repaints only when the pointer enters or leaves the title, not on every move within it.
  if (hovered != m_bTitleHovered) {
    m_bTitleHovered = hovered;
    MarkDirty(GetTitleArea());
  }
}

void CZRConvJobItemDrawer::OnMouseLeave(const RECT& itemRect, UINT) {
  // The point (-1, -1) lies outside the row, so enabled buttons drop their hot or pressed look.
  for (INT_PTR i = 0; i < m_buttons.GetSize(); ++i)
    if (m_buttons[i]->HoverAt(CPoint(-1, -1), itemRect, 0) && m_pOwner != nullptr)
      MarkDirty(m_buttons[i]->GetRect(itemRect));
  // The buttons shown only under the mouse must vanish again.
  if (m_bMouseOver && m_pOwner != nullptr) MarkButtonsDirty(itemRect);
  m_bMouseOver = FALSE;
  if (m_bTitleHovered) {
    m_bTitleHovered = FALSE;
    MarkDirty(GetTitleArea());
  }
}

BOOL CZRConvJobItemDrawer::OnSetCursor(const RECT&, POINT point) {
  // The hand appears over the title's letters only. FALSE tells the caller that no cursor was set
  // here.
  if (!GetPropertyRect(CQVCONVJob::PropTarget).PtInRect(point) || !GetTitleArea(TRUE).PtInRect(point)) return FALSE;
  ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
  return TRUE;
}

// ---- tooltips ----

BOOL CZRConvJobItemDrawer::GetToolTip(POINT point, const RECT& itemRect, UINT& id, CString& text) {
  // The first match wins: buttons, then a name that was cut off, then the title, then the error of
  // a completed task. The last covers the whole row and so must be tested last.
  for (INT_PTR i = 0; i < m_buttons.GetSize(); ++i) {
    CZRCustomButtonLogic* button = m_buttons[i];
    if (!button->GetRect(itemRect).PtInRect(point)) continue;
    // Uses the same base as the ids below: for item 3 it is 26300, with the button's command
    // added.
    id = static_cast<UINT>((m_nItemId + 260) * 100) + button->GetCommand();
    text = GetItemCommandTip(button->GetCommand());
    return TRUE;
  }
  if (m_bNameTruncated && GetPropertyRect(CQVCONVJob::PropName).PtInRect(point) && !m_strName.IsEmpty()) {
    // Item 3 gets 26300 for its name, 26301 for its title and 26309 for its error.
    id = static_cast<UINT>(m_nItemId * 100 + 26000);
    text = m_strName;
    return TRUE;
  }
  if (GetTitleArea().PtInRect(point)) {
    id = static_cast<UINT>(m_nItemId * 100 + 26001);
    const CString tip = GetItemCommandTip(ID_QV_ITEM_RENAME);
    // A title that was cut off is shown in full above the hint; otherwise the hint alone is
    // enough.
    text = m_bTitleTruncated && !m_strTitle.IsEmpty() ? m_strTitle + "\n" + tip : tip;
    return TRUE;
  }
  // Why a finished task failed, as its error line shows it, in full: over the rest of its row, as
  // the details list shows it over the whole row (the error line itself may cut it off).
  CQVCONVJob* job = Job();
  const CRect row(itemRect);
  if (job->GetState() == CZRJobStatus::StateCompleted && job->IsPropertyTextFormat(CQVCONVJob::PropNotes) &&
      CRect(0, 0, row.Width(), row.Height()).PtInRect(point)) {
    text = job->GetPropertyText(CQVCONVJob::PropNotes);
    if (!text.IsEmpty()) {
      id = static_cast<UINT>(m_nItemId * 100 + 26009);
      return TRUE;
    }
  }
  // Also reached by a completed task with empty notes, so the outputs are cleared for every case
  // without a tip.
  id = 0;
  text.Empty();
  return FALSE;
}

// ---- the thumbnail ----

BOOL CZRConvJobItemDrawer::RequestThumbnail() {
  // The work is tried once for each row; the answer tells whether this call was the one that did
  // it.
  if (m_bThumbnailRequested) return FALSE;
  // Set before the attempt, so a file that fails is not tried again on later calls.
  m_bThumbnailRequested = TRUE;
  const CRect before = m_rcThumbnail;
  try {
    CQVCONVJob* job = Job();
    const CString path =
        job->IsPropertyTextFormat(CQVCONVJob::PropName) ? job->GetPropertyText(CQVCONVJob::PropName) : CString();
    if (!path.IsEmpty() && FileExists(path))
      GetJobsThumbnailManager()->MakeThumbnail(path, m_thumbnail, SIZE{Px(kThumbnailSize.cx), Px(kThumbnailSize.cy)});
  } catch (...) {
    // The kind icon stays.
  }
  // Marks the box as it was before shrinking, because the old icon covered that area and has to be
  // painted over.
  m_rcDirty = before;
  m_bDirty = FALSE;
  if (!m_thumbnail->IsEmpty()) {
    const SIZE s = m_thumbnail->GetSize();
    // A narrower picture keeps the box's right edge, next to the texts, and a lower one is
    // centred: 30 high in a box 46 high, it starts 8 pixels further down.
    if (s.cx < m_rcThumbnail.Width()) m_rcThumbnail.left = m_rcThumbnail.right - s.cx;
    if (s.cy < m_rcThumbnail.Height()) {
      m_rcThumbnail.top += (m_rcThumbnail.Height() - s.cy) / 2;
      m_rcThumbnail.bottom = m_rcThumbnail.top + s.cy;
    }
  }
  NotifyOwner();
  return TRUE;
}

// ---- the title editor ----

void CZRConvJobItemDrawer::BeginEditTitle(const RECT& itemRect, CWnd* parent) {
  // One editor at a time: a second call while it is open changes nothing.
  if (m_editBox.m_hWnd != nullptr || parent == nullptr) return;
  if (!m_bLayoutPrepared) PrepareLayout();
  const CRect item(itemRect);
  // The row may not have been painted at its present size yet, and the editor's place depends on
  // these rectangles.
  UpdatePropertyRects(item.Width(), item.Height());
  const CString text = GetTitleText();
  const CRect r1 = GetPropertyRect(CQVCONVJob::PropTarget);
  CRect r(item.left + r1.left + Px(kValueIndent), item.top + r1.top, item.left + r1.right, item.top + r1.bottom);
  const SIZE extent = GetTextExtentInWnd(parent->m_hWnd, text);
  // A short title gets a box just wider than its text: text 80 wide gives 90 at 96 dpi. A longer
  // one fills the column.
  if (extent.cx + Px(10) < r.Width()) r.right = r.left + extent.cx + Px(10);
  // The title line is only 14 pixels high at 96 dpi, too low for an edit box with a border.
  if (r.Height() < Px(20)) r.bottom = r.top + Px(20);
  // A new editor may answer once; OnEditEnd sets this flag at its first answer.
  m_bEditAnswered = FALSE;
  if (!m_editBox.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, r, parent, IDC_QV_ITEM_TITLE_EDIT))
    return;
  HGDIOBJ font = ::GetStockObject(DEFAULT_GUI_FONT);
  {
    CClientDC dc(parent);
    HGDIOBJ old = ::SelectObject(dc.m_hDC, font);
    m_editBox.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    ::SelectObject(dc.m_hDC, old);
  }
  m_editBox.SetWindowText(text);
  // Selecting everything and scrolling to the caret brings the end of a long title into view; the
  // last message then removes the selection.
  m_editBox.SendMessage(EM_SETSEL, 0, -1);
  m_editBox.SendMessage(EM_SCROLLCARET);
  m_editBox.SendMessage(EM_SETSEL, static_cast<WPARAM>(-1), -1);
  m_editBox.SetClient(this);
}

void CZRConvJobItemDrawer::EndTitleEdit() {
  if (m_editBox.m_hWnd != nullptr) m_editBox.EndEdit();
}

void CZRConvJobItemDrawer::OnEditEnd(LPCSTR text) {
  // The error box of a failed rename takes the focus, which ends the editor once more.
  if (text == nullptr || *text == '\0' || m_bInEditEnd) return;
  if (m_editBox.m_hWnd != nullptr) {
    // The same editor window can report its end more than once, and only the first report with
    // text is taken.
    if (m_bEditAnswered) return;
    m_bEditAnswered = TRUE;
  }
  // While this is set, OnJobChanged does not close the editor when the rename changes the job's
  // texts, and a nested call of this method returns at once.
  m_bInEditEnd = TRUE;
  try {
    CQVCONVJob* job = Job();
    SmartPtr<CQVCONVStandardJob> standard =
        IsDVDConversionJob(job) ? SmartPtr<CQVCONVStandardJob>(GetDVDConversionJob(job)) : GetStandardJob(job);
    SmartPtr<CQVCONVTargetFormat> format = standard->GetTargetFormat();
    if (!format->IsPSP()) {
      SmartPtr<CQVCONVTargetInfo> info = standard->GetTargetInfo();
      const CString extension = ExtensionOf(info->GetFileName());
      CString name = text;
      // The title is edited without its extension, so the target file's own is put back: "clip"
      // becomes "clip.mp4".
      if (!extension.IsEmpty()) name += "." + extension;
      // The file name is changed before the tag, so if this throws the tag keeps its old title.
      info->SetFileName(name, TRUE);
    }
    SmartPtr<CQVCONVTargetFormatTags> tags = format->GetTags();
    if (tags->GetTag(QVTAG_MP4_TITLE) != text) tags->SetTag(QVTAG_MP4_TITLE, text);
  } catch (const CZRException& e) {
    // Errors are reported here and not passed on, so the flag below is reset after a failure too.
    ReportException(&e);
  } catch (...) {
    ReportException(nullptr);
  }
  // Left set, it would make later edits be ignored and keep OnJobChanged from closing the editor.
  m_bInEditEnd = FALSE;
}
