/*
 * Shows a DVD structure as a tree of disc, titles and chapters and as lists of audio tracks and
 * subtitles, and plays a preview of the highlighted item. The contents and features views change
 * the shared model directly and redraw their own controls from it; what matters to the preview
 * reaches the source view through a callback. The source view owns the player and restarts a
 * running or paused preview. Its pages are made on WM_INITIALUPDATE, so a model set earlier is
 * handed on only then. Update flags keep control changes made by the code from being taken for the
 * user's.
 */
#include "views/dvd_views.h"

#include <atlbase.h>
#include <commctrl.h>

#include "core/exception.h"
#include "engine/dvd_source_wrappers.h"
#include "core/state_depository.h"
#include "filters/dvd_source.h"
#include "text/hresult_text.h"
#include "text/value_format.h"

namespace {

const char kNoPreviewSelection[] = "No chapters/titles are selected for preview";
const char kPreviewCriteriaFailed[] = "Failed to set DVD preview criteria.";

// Made by the first GetInstance call and kept until ReleaseInstance; a GetInstance after that
// makes a new object.
SmartPtr<CQVCONVDVDAudioTrackSupport> g_audioSupport;
SmartPtr<CQVCONVDVDSubtitlesSupport> g_subtitlesSupport;

// A code missing from the table falls back to its entry for -1, which the tables passed here all
// have. Audio format 9, for example, is not listed and reads "Other"; subtitle extension 4 reads
// "Unrecognized".
CString Lookup(const CZRStringDepository& table, int code) {
  CString text;
  if (!table.Lookup(code, text)) table.Lookup(-1, text);
  return text;
}

// Runs f with the flag set, clearing it again also when f throws.
template <class F>
void WhileUpdating(bool& flag, F&& f) {
  // The flag is not a counter: a nested call on the same flag would clear it as soon as the inner
  // one returned. That is why RebuildTree calls RefreshStatesAndTexts and not UpdateControls.
  flag = true;
  try {
    f();
  } catch (...) {
    flag = false;
    throw;
  }
  flag = false;
}

// Selects or clears what a tree item stands for: the whole disc (a root item), all the chapters
// of a title, or one chapter.
void SelectForTreeItem(CTreeCtrl& tree, HTREEITEM item, CQVCONVDVDStructRoot* root, bool select) {
  // The item's index among its siblings.
  auto indexOf = [&](HTREEITEM h) {
    int i = 0;
    // Positions are counted because titles and chapters are looked up by index. This relies on
    // RebuildTree inserting them in model order: the third title has two siblings before it, so it
    // gives 2 and stands for GetTitle(2).
    for (HTREEITEM s = tree.GetChildItem(tree.GetParentItem(h)); s != nullptr && s != h; s = tree.GetNextSiblingItem(s))
      ++i;
    return i;
  };
  // Depth tells the kind of item: no parent means the disc, a parent that is itself a root means a
  // title, and anything deeper is a chapter. The second chapter of the first title becomes
  // GetTitle(0)->GetChapter(1).
  HTREEITEM parent = tree.GetParentItem(item);
  if (parent == nullptr) {
    root->SelectAllChapters(select);
  } else if (tree.GetParentItem(parent) == nullptr) {
    root->GetTitle(indexOf(item))->SelectAllChapters(select);
  } else {
    root->GetTitle(indexOf(parent))->GetChapter(indexOf(item))->SetSelected(select ? 1 : 0);
  }
}

}  // namespace

// ---- display names ----

CQVCONVDVDAudioTrackSupport::CQVCONVDVDAudioTrackSupport()
    : m_formats({{-1, "Other"},
                 {0, "Dolby AC3"},
                 {1, "MPEG-1"},
                 {2, "MPEG-1 with DRC"},
                 {3, "MPEG-2"},
                 {4, "MPEG-2 with DRC"},
                 {5, "Linear Pulse Code Modulated"},
                 {6, "Digital Theater Systems"},
                 {7, "Sony Dynamic Digital Sound"}}),
      m_extensions({{-1, "Unknown"},
                    {0, "Not specified"},
                    {1, "Normal captions"},
                    {2, "Audio for visually impaired"},
                    {3, "Director's comments 1"},
                    {4, "Director's comments 2"}}) {}

SmartPtr<CQVCONVDVDAudioTrackSupport> CQVCONVDVDAudioTrackSupport::GetInstance() {
  if (g_audioSupport.IsNull()) g_audioSupport = new CQVCONVDVDAudioTrackSupport;
  return g_audioSupport;
}

void CQVCONVDVDAudioTrackSupport::ReleaseInstance() { g_audioSupport.Reset(); }

CString CQVCONVDVDAudioTrackSupport::GetFormatText(int code) const { return Lookup(m_formats, code); }

CString CQVCONVDVDAudioTrackSupport::GetLanguageExtensionText(int code) const { return Lookup(m_extensions, code); }

CQVCONVDVDSubtitlesSupport::CQVCONVDVDSubtitlesSupport()
    : m_extensions({{-1, "Unrecognized"},
                    {0, "Not specified"},
                    {1, "Caption with normal size character"},
                    {2, "Caption with bigger size character"},
                    {3, "Caption for children"},
                    {5, "Close caption with normal size character"},
                    {6, "Close caption with bigger size character"},
                    {7, "Close caption for children"},
                    {9, "Forced caption"},
                    {13, "Director's comments with normal size character"},
                    {14, "Director's comments with bigger size character"},
                    {15, "Director's comments for children"}}) {}

SmartPtr<CQVCONVDVDSubtitlesSupport> CQVCONVDVDSubtitlesSupport::GetInstance() {
  if (g_subtitlesSupport.IsNull()) g_subtitlesSupport = new CQVCONVDVDSubtitlesSupport;
  return g_subtitlesSupport;
}

void CQVCONVDVDSubtitlesSupport::ReleaseInstance() { g_subtitlesSupport.Reset(); }

CString CQVCONVDVDSubtitlesSupport::GetLanguageExtensionText(int code) const { return Lookup(m_extensions, code); }

CString GetDVDLanguageName(int language) {
  char name[260] = {};
  // The call returns the length with the terminator, or 0 when it fails, so a language code the
  // system does not know gives an empty name and a blank cell in the lists.
  if (::GetLocaleInfoA(static_cast<LCID>(language), LOCALE_SLANGUAGE, name, sizeof name) <= 0) return CString();
  return CString(name);
}

// ---- contents view ----

IMPLEMENT_DYNCREATE(CQVCONVDVDSourceContentsView, CFormView)

BEGIN_MESSAGE_MAP(CQVCONVDVDSourceContentsView, CZRPopupMenuCmdUINoActivateParentFormView)
ON_BN_CLICKED(IDC_QV_DVD_ENTIRE, OnEntireDvd)
ON_BN_CLICKED(IDC_QV_DVD_MAIN_MOVIE, OnMainMovie)
ON_BN_CLICKED(IDC_QV_DVD_SELECT_NONE, OnSelectNone)
ON_NOTIFY(TVN_SELCHANGED, IDC_QV_DVD_TREE, OnTreeSelChanged)
ON_NOTIFY(TVN_KEYDOWN, IDC_QV_DVD_TREE, OnTreeKeyDown)
ON_NOTIFY(NM_CLICK, IDC_QV_DVD_TREE, OnTreeClick)
ON_NOTIFY(NM_DBLCLK, IDC_QV_DVD_TREE, OnTreeDblClick)
ON_MESSAGE(WM_QV_DVD_APPLY_CHECK, OnApplyCheck)
ON_MESSAGE(WM_QV_DVD_REFRESH_TREE, OnRefreshTree)
END_MESSAGE_MAP()

CQVCONVDVDSourceContentsView::CQVCONVDVDSourceContentsView()
    : CZRPopupMenuCmdUINoActivateParentFormView(IDD_QV_DVD_CONTENTS) {}

CQVCONVDVDSourceContentsView::~CQVCONVDVDSourceContentsView() { SetModel(nullptr); }

// Entry 0 takes the disc name and the duration, the others a number and the duration.
// CString::Format cannot check its arguments, so any change of specifiers here must be matched in
// RefreshStatesAndTexts.
const CZRStringDepository& CQVCONVDVDSourceContentsView::GetTextFormats() {
  static const CZRStringDepository formats({{0, "%s                  %s"},
                                            {1, "Title %.2d                            %s"},
                                            {2, "Title %.2d (Main Movie)      %s"},
                                            {3, "Chapter %.2d               %s"}});
  return formats;
}

void CQVCONVDVDSourceContentsView::DoDataExchange(CDataExchange* pDX) {
  CZRPopupMenuCmdUINoActivateParentFormView::DoDataExchange(pDX);
  // The first exchange attaches the members to the dialog's controls. Until then m_tree has no
  // window handle, which is what OnModelChanged tests for.
  DDX_Control(pDX, IDC_QV_DVD_TREE, m_tree);
  DDX_Control(pDX, IDC_QV_DVD_ENTIRE, m_entire);
  DDX_Control(pDX, IDC_QV_DVD_MAIN_MOVIE, m_mainMovie);
  DDX_Control(pDX, IDC_QV_DVD_SELECT_NONE, m_selectNone);
}

void CQVCONVDVDSourceContentsView::OnInitialUpdate() {
  CZRPopupMenuCmdUINoActivateParentFormView::OnInitialUpdate();
  // Loaded once, even if the initial update comes again, and before OnModelChanged, because
  // RebuildTree gives the images to the tree only when the list has a handle.
  if (m_stateImages.GetSafeHandle() == nullptr)
    m_stateImages.LoadFromBitmap(IDB_QV_DVD_TREE_STATES, 13, 13, 4, RGB(255, 255, 255), ILC_COLOR24);
  OnModelChanged();
}

void CQVCONVDVDSourceContentsView::OnModelChanged() {
  // A model can be set before the window and its controls exist; OnInitialUpdate calls this again
  // once they do.
  if (m_hWnd == nullptr || m_tree.m_hWnd == nullptr) return;
  RebuildTree();
  if (HasModel()) UpdateControls();
}

// State images count from 1 and their index sits in bits 12 to 15 of the item state. Image 1 is a
// clear box and gives 0, image 2 a ticked one and gives 1; anything else, no image included, gives
// 2, partly selected.
int CQVCONVDVDSourceContentsView::GetCheckState(HTREEITEM item) {
  const UINT image = (m_tree.GetItemState(item, TVIS_STATEIMAGEMASK) & TVIS_STATEIMAGEMASK) >> 12;
  if (image == 1) return 0;
  if (image == 2) return 1;
  return 2;
}

// The reverse of GetCheckState: states 0, 1 and 2 become images 1, 2 and 3. For state 2 the macro
// gives 3 << 12, or 0x3000.
void CQVCONVDVDSourceContentsView::SetCheckState(HTREEITEM item, int state) {
  m_tree.SetItemState(item, INDEXTOSTATEIMAGEMASK(state + 1), TVIS_STATEIMAGEMASK);
}

void CQVCONVDVDSourceContentsView::RebuildTree() {
  // Deleting items and selecting the root raise TVN_SELCHANGED; with the flag set,
  // OnTreeSelChanged does not pass that on as a choice by the user, which could restart the
  // preview.
  WhileUpdating(m_bUpdating, [&] {
    m_tree.SetRedraw(FALSE);
    m_tree.DeleteAllItems();
    // The check box style is put on anew while the tree is empty, before any item goes in. The
    // view's own images follow it, since the style can bring in the control's own set, which has
    // no picture for a partly selected item.
    m_tree.ModifyStyle(TVS_CHECKBOXES, 0);
    m_tree.ModifyStyle(0, TVS_CHECKBOXES);
    if (m_stateImages.GetSafeHandle() != nullptr) m_tree.SetImageList(&m_stateImages, TVSIL_STATE);
    if (HasModel()) {
      SmartPtr<CQVCONVDVDStructRoot> root = GetModel();
      // Items go in without text, which RefreshStatesAndTexts supplies at the end. The item data
      // is a raw pointer that holds no reference; the handlers find the model object by the item's
      // position instead.
      auto insert = [&](HTREEITEM parent, void* data, bool children) {
        TVINSERTSTRUCT tvi{};
        tvi.hParent = parent;
        tvi.hInsertAfter = TVI_LAST;
        tvi.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
        tvi.item.pszText = const_cast<LPSTR>("");
        tvi.item.lParam = reinterpret_cast<LPARAM>(data);
        // Set by kind of item and not by a count, so a title keeps the mark even with no chapters.
        // The Return and double-click handlers use it to tell a chapter, which they play, from a
        // disc or title.
        tvi.item.cChildren = children ? 1 : 0;
        return m_tree.InsertItem(&tvi);
      };
      HTREEITEM rootItem = insert(TVI_ROOT, root.Get(), true);
      for (int t = 0; t < root->GetTitleCount(); ++t) {
        SmartPtr<CQVCONVDVDStructTitle> title = root->GetTitle(t);
        HTREEITEM titleItem = insert(rootItem, title.Get(), true);
        for (int c = 0; c < title->GetChapterCount(); ++c) insert(titleItem, title->GetChapter(c).Get(), false);
        if (t == root->GetCurrentTitle()) m_tree.Expand(titleItem, TVE_EXPAND);
      }
      m_tree.Expand(rootItem, TVE_EXPAND);
      m_tree.Select(rootItem, TVGN_FIRSTVISIBLE);
      m_tree.SelectItem(rootItem);
      // Comes last because it walks the finished tree alongside the model.
      RefreshStatesAndTexts();
    }
    m_tree.SetRedraw(TRUE);
    // Nothing was drawn while the tree was being filled, so the whole control is invalidated and
    // painted at once.
    m_tree.RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
  });
}

// Pairs tree items with titles and chapters by position and rewrites texts and boxes in place, so
// the expanded branches and the highlighted item stay as they are. Callers set m_bUpdating around
// it.
void CQVCONVDVDSourceContentsView::RefreshStatesAndTexts() {
  if (!HasModel() || m_tree.m_hWnd == nullptr) return;
  SmartPtr<CQVCONVDVDStructRoot> root = GetModel();
  const CZRStringDepository& formats = GetTextFormats();
  HTREEITEM rootItem = m_tree.GetRootItem();
  if (rootItem == nullptr) return;
  // The cast drops fractions of a second: 125.9 is shown as 125 seconds.
  auto durationText = [](double seconds) { return FormatTimeHMS(static_cast<LONGLONG>(seconds)); };
  CString text;
  text.Format(formats.GetString(0), static_cast<LPCSTR>(root->GetDiscName()),
              static_cast<LPCSTR>(durationText(root->GetDuration())));
  m_tree.SetItemText(rootItem, text);
  // The order of the tests matters, as a fully selected disc also has selected chapters. With 2 of
  // 10 chapters selected the first test fails and the second gives 2, the partly selected box.
  SetCheckState(rootItem, root->AreAllChaptersSelected() ? 1 : root->HasSelectedChapters() ? 2 : 0);
  int t = 0;
  // Ends with whichever runs out first, items or titles, so GetTitle is not asked for an index
  // past the last title.
  for (HTREEITEM titleItem = m_tree.GetChildItem(rootItem); titleItem != nullptr && t < root->GetTitleCount();
       titleItem = m_tree.GetNextSiblingItem(titleItem), ++t) {
    SmartPtr<CQVCONVDVDStructTitle> title = root->GetTitle(t);
    // Indexes count from 0 and the numbers shown from 1: the title at index 0 reads "Title 01",
    // with "(Main Movie)" added when it is the current title.
    text.Format(formats.GetString(t == root->GetCurrentTitle() ? 2 : 1), t + 1,
                static_cast<LPCSTR>(durationText(title->GetDuration())));
    m_tree.SetItemText(titleItem, text);
    SetCheckState(titleItem, title->AreAllChaptersSelected() ? 1 : title->HasSelectedChapters() ? 2 : 0);
    int c = 0;
    for (HTREEITEM chapterItem = m_tree.GetChildItem(titleItem); chapterItem != nullptr && c < title->GetChapterCount();
         chapterItem = m_tree.GetNextSiblingItem(chapterItem), ++c) {
      SmartPtr<CQVCONVDVDStructChapter> chapter = title->GetChapter(c);
      text.Format(formats.GetString(3), c + 1, static_cast<LPCSTR>(durationText(chapter->GetDuration())));
      m_tree.SetItemText(chapterItem, text);
      SetCheckState(chapterItem, chapter->IsSelected() ? 1 : 0);
    }
  }
}

void CQVCONVDVDSourceContentsView::UpdateControls() {
  WhileUpdating(m_bUpdating, [&] {
    RefreshStatesAndTexts();
    // Leaves only the lambda; WhileUpdating still clears the flag.
    if (!HasModel()) return;
    SmartPtr<CQVCONVDVDStructRoot> root = GetModel();
    // The three buttons are enabled only where pressing them would change the selection.
    m_entire.EnableWindow(!root->AreAllChaptersSelected());
    bool mainMovie = false;
    // The main movie button has something to do when another title has selected chapters or the
    // current title is not wholly selected. If title 2 is current and fully selected, one ticked
    // chapter in title 0 enables the button; without it the button is grey. It is also grey when
    // there is no current title.
    if (root->HasCurrentTitle()) {
      const int current = root->GetCurrentTitle();
      bool othersSelected = false;
      for (int t = 0; t < root->GetTitleCount(); ++t)
        if (t != current && root->GetTitle(t)->HasSelectedChapters()) othersSelected = true;
      mainMovie = othersSelected || !root->GetTitle(current)->AreAllChaptersSelected();
    }
    m_mainMovie.EnableWindow(mainMovie);
    m_selectNone.EnableWindow(root->HasSelectedChapters());
  });
}

void CQVCONVDVDSourceContentsView::OnEntireDvd() {
  if (!HasModel()) return;
  GetModel()->SelectAllChapters(true);
  UpdateControls();
}

void CQVCONVDVDSourceContentsView::OnMainMovie() {
  if (!HasModel()) return;
  SmartPtr<CQVCONVDVDStructRoot> root = GetModel();
  // Everything is cleared first, so that one title at most ends up selected: the current one, or
  // else the first. A disc without titles is left with nothing selected.
  root->SelectAllChapters(false);
  if (root->HasCurrentTitle())
    root->GetTitle(root->GetCurrentTitle())->SelectAllChapters(true);
  else if (root->GetTitleCount() > 0)
    root->GetTitle(0)->SelectAllChapters(true);
  UpdateControls();
}

void CQVCONVDVDSourceContentsView::OnSelectNone() {
  if (!HasModel()) return;
  GetModel()->SelectAllChapters(false);
  UpdateControls();
}

void CQVCONVDVDSourceContentsView::OnTreeSelChanged(NMHDR*, LRESULT* result) {
  *result = 0;
  if (m_bUpdating) return;
  if (m_pCallback != nullptr) m_pCallback->OnContentsSelectionChanged();
}

void CQVCONVDVDSourceContentsView::OnTreeKeyDown(NMHDR* nm, LRESULT* result) {
  *result = 0;
  if (m_bUpdating) return;
  const WORD key = reinterpret_cast<NMTVKEYDOWN*>(nm)->wVKey;
  HTREEITEM selected = m_tree.GetSelectedItem();
  if (selected == nullptr) return;
  if (key == VK_SPACE && HasModel()) {
    // The tree toggles the box only after this notification has returned. Posting the message lets
    // that happen first, so ApplyCheck reads the new state; a direct call would read the old one.
    PostMessage(WM_QV_DVD_APPLY_CHECK, 0, reinterpret_cast<LPARAM>(selected));
  } else if (key == VK_RETURN && !m_tree.ItemHasChildren(selected)) {
    if (m_pCallback != nullptr) m_pCallback->OnPlayRequest();
  }
}

void CQVCONVDVDSourceContentsView::OnTreeClick(NMHDR*, LRESULT* result) {
  *result = 0;
  if (m_bUpdating || !HasModel()) return;
  // NM_CLICK brings no position with it, so the cursor's is taken and converted from screen to
  // tree coordinates for the hit test.
  CPoint point;
  ::GetCursorPos(&point);
  m_tree.ScreenToClient(&point);
  UINT flags = 0;
  HTREEITEM item = m_tree.HitTest(point, &flags);
  // Only a click on the box itself counts; one on the text merely highlights the item. Posted for
  // the same reason as in OnTreeKeyDown.
  if (item != nullptr && (flags & TVHT_ONITEMSTATEICON))
    PostMessage(WM_QV_DVD_APPLY_CHECK, 0, reinterpret_cast<LPARAM>(item));
}

void CQVCONVDVDSourceContentsView::OnTreeDblClick(NMHDR*, LRESULT* result) {
  *result = 0;
  if (m_bUpdating || !HasModel()) return;
  HTREEITEM selected = m_tree.GetSelectedItem();
  if (selected != nullptr && !m_tree.ItemHasChildren(selected) && m_pCallback != nullptr) m_pCallback->OnPlayRequest();
}

LRESULT CQVCONVDVDSourceContentsView::OnApplyCheck(WPARAM, LPARAM lParam) {
  ApplyCheck(reinterpret_cast<HTREEITEM>(lParam));
  return 0;
}

void CQVCONVDVDSourceContentsView::ApplyCheck(HTREEITEM item) {
  // The message was posted, so the model or the tree may have gone by the time it is handled.
  if (item == nullptr || !HasModel() || m_tree.m_hWnd == nullptr) return;
  // The tree has toggled the box already: its state decides.
  const bool select = GetCheckState(item) == 1;
  SelectForTreeItem(m_tree, item, GetModel().Get(), select);
  // One chapter can change the boxes of its title and of the disc, so they are all redrawn from
  // the model, along with the buttons. This also replaces the state the tree gave the clicked box.
  UpdateControls();
}

// Redraws texts and boxes only; unlike UpdateControls it leaves the buttons alone.
LRESULT CQVCONVDVDSourceContentsView::OnRefreshTree(WPARAM, LPARAM) {
  WhileUpdating(m_bUpdating, [&] { RefreshStatesAndTexts(); });
  return 0;
}

// The preview plays the highlighted item, not the ticked chapters. The model's state is copied
// into a second structure, cleared there, and the highlighted disc, title or chapter is selected
// in the copy, so the user's ticks are not touched. Needs a model. With nothing highlighted the
// copy comes back without selected chapters, which ApplyPreviewSelection reports.
SmartPtr<CQVCONVDVDStructRoot> CQVCONVDVDSourceContentsView::GetPreviewSelection() {
  SmartPtr<CQVCONVDVDStructRoot> copy(new CQVCONVDVDStructRootDummy);
  CopySerializableState(copy.Get(), GetModel().Get());
  copy->SelectAllChapters(false);
  HTREEITEM item = m_tree.m_hWnd != nullptr ? m_tree.GetSelectedItem() : nullptr;
  if (item == nullptr) return copy;
  SelectForTreeItem(m_tree, item, copy.Get(), true);
  return copy;
}

// ---- features view ----

IMPLEMENT_DYNCREATE(CQVCONVDVDSourceFeaturesView, CFormView)

BEGIN_MESSAGE_MAP(CQVCONVDVDSourceFeaturesView, CZRPopupMenuCmdUINoActivateParentFormView)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_QV_DVD_AUDIO_LIST, OnAudioChanged)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_QV_DVD_SUBTITLES_LIST, OnSubtitlesChanged)
ON_BN_CLICKED(IDC_QV_DVD_SUBPICTURE, OnSubpicture)
END_MESSAGE_MAP()

CQVCONVDVDSourceFeaturesView::CQVCONVDVDSourceFeaturesView()
    : CZRPopupMenuCmdUINoActivateParentFormView(IDD_QV_DVD_FEATURES),
      m_audio(nullptr, ::GetSysColor(COLOR_WINDOW), ::GetSysColor(COLOR_WINDOWTEXT)),
      m_subtitles(nullptr, ::GetSysColor(COLOR_WINDOW), ::GetSysColor(COLOR_WINDOWTEXT)) {}

CQVCONVDVDSourceFeaturesView::~CQVCONVDVDSourceFeaturesView() { SetModel(nullptr); }

const CZRStringDepository& CQVCONVDVDSourceFeaturesView::GetAudioColumns() {
  static const CZRStringDepository columns({{0, "Language"}, {1, "Format"}, {2, "Channels"}, {3, "Description"}});
  return columns;
}

const CZRStringDepository& CQVCONVDVDSourceFeaturesView::GetSubtitlesColumns() {
  static const CZRStringDepository columns({{0, "Language"}, {1, "Description"}});
  return columns;
}

void CQVCONVDVDSourceFeaturesView::DoDataExchange(CDataExchange* pDX) {
  CZRPopupMenuCmdUINoActivateParentFormView::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_QV_DVD_AUDIO_LIST, m_audio);
  DDX_Control(pDX, IDC_QV_DVD_SUBTITLES_LIST, m_subtitles);
  DDX_Control(pDX, IDC_QV_DVD_SUBPICTURE, m_subpicture);
}

void CQVCONVDVDSourceFeaturesView::OnInitialUpdate() {
  CZRPopupMenuCmdUINoActivateParentFormView::OnInitialUpdate();
  // A second initial update would otherwise insert the columns again. They must be there before
  // OnModelChanged, since the rows it adds write text into them.
  if (!m_bColumns) {
    const DWORD styles = LVS_EX_INFOTIP | LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES;
    m_audio.SetExtendedStyle(m_audio.GetExtendedStyle() | styles);
    m_subtitles.SetExtendedStyle(m_subtitles.GetExtendedStyle() | styles);
    for (int i = 0; i < 4; ++i) m_audio.InsertColumn(i, GetAudioColumns().GetString(i), LVCFMT_LEFT);
    for (int i = 0; i < 2; ++i) m_subtitles.InsertColumn(i, GetSubtitlesColumns().GetString(i), LVCFMT_LEFT);
    m_audio.AutoFitColumn(-1);
    m_subtitles.AutoFitColumn(-1);
    m_bColumns = true;
  }
  OnModelChanged();
}

void CQVCONVDVDSourceFeaturesView::OnModelChanged() {
  if (m_hWnd == nullptr || m_audio.m_hWnd == nullptr) return;
  // The rows have to exist before the Sync methods can tick the ones the title has selected.
  FillAudio();
  FillSubtitles();
  SyncAudio();
  SyncSubtitles();
}

// Gives null when there is no model, no current title, or a current index at or past the title
// count. The Fill and Sync methods ask anew each time and treat null as a title with no tracks.
SmartPtr<CQVCONVDVDStructTitle> CQVCONVDVDSourceFeaturesView::CurrentTitle() {
  if (!HasModel()) return SmartPtr<CQVCONVDVDStructTitle>();
  SmartPtr<CQVCONVDVDStructRoot> root = GetModel();
  if (!root->HasCurrentTitle() || root->GetCurrentTitle() >= root->GetTitleCount())
    return SmartPtr<CQVCONVDVDStructTitle>();
  return root->GetTitle(root->GetCurrentTitle());
}

void CQVCONVDVDSourceFeaturesView::FillAudio() {
  // Inserting rows with check boxes raises LVN_ITEMCHANGED, which OnAudioChanged would otherwise
  // take for the user picking a track.
  WhileUpdating(m_bUpdating, [&] {
    m_audio.SetRedraw(FALSE);
    m_audio.DeleteAllItems();
    SmartPtr<CQVCONVDVDStructTitle> title = CurrentTitle();
    if (!title.IsNull()) {
      SmartPtr<CQVCONVDVDAudioTrackSupport> names = CQVCONVDVDAudioTrackSupport::GetInstance();
      for (int i = 0; i < title->GetAudioTrackCount(); ++i) {
        SmartPtr<CQVCONVDVDAudioTrack> track = title->GetAudioTrack(i);
        // Rows must stay in track order, because OnAudioChanged passes the row number on as the
        // track number. An unsorted list is therefore required.
        const int row = m_audio.InsertItem(i, GetDVDLanguageName(track->m_nLanguage));
        m_audio.SetItemText(row, 1, names->GetFormatText(track->m_nAudioFormat));
        CString channels;
        channels.Format("%d", track->m_nChannels);
        m_audio.SetItemText(row, 2, channels);
        m_audio.SetItemText(row, 3, names->GetLanguageExtensionText(track->m_nLanguageExtension));
        m_audio.SetItemData(row, reinterpret_cast<DWORD_PTR>(track.Get()));
      }
    }
    m_audio.AutoFitColumn(-1);
    m_audio.SetRedraw(TRUE);
    m_audio.RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
  });
}

void CQVCONVDVDSourceFeaturesView::FillSubtitles() {
  // Works as FillAudio does, and here too the row number later serves as the index given to
  // SelectSubtitles.
  WhileUpdating(m_bUpdating, [&] {
    m_subtitles.SetRedraw(FALSE);
    m_subtitles.DeleteAllItems();
    SmartPtr<CQVCONVDVDStructTitle> title = CurrentTitle();
    if (!title.IsNull()) {
      SmartPtr<CQVCONVDVDSubtitlesSupport> names = CQVCONVDVDSubtitlesSupport::GetInstance();
      for (int i = 0; i < title->GetSubtitlesCount(); ++i) {
        SmartPtr<CQVCONVDVDSubtitles> subtitles = title->GetSubtitles(i);
        const int row = m_subtitles.InsertItem(i, GetDVDLanguageName(subtitles->m_nLanguage));
        m_subtitles.SetItemText(row, 1, names->GetLanguageExtensionText(subtitles->m_nLanguageExtension));
        m_subtitles.SetItemData(row, reinterpret_cast<DWORD_PTR>(subtitles.Get()));
      }
    }
    m_subtitles.AutoFitColumn(-1);
    m_subtitles.SetRedraw(TRUE);
    m_subtitles.RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
  });
}

void CQVCONVDVDSourceFeaturesView::SyncAudio() {
  WhileUpdating(m_bUpdating, [&] {
    SmartPtr<CQVCONVDVDStructTitle> title = CurrentTitle();
    // No row has index -1, so without a title every box is cleared. Otherwise one row at most is
    // ticked, which makes the boxes act like radio buttons: with track 2 of four selected, rows 0,
    // 1 and 3 are cleared.
    const int selected = title.IsNull() ? -1 : title->GetSelectedAudioTrack();
    for (int i = 0; i < m_audio.GetItemCount(); ++i) m_audio.SetCheck(i, i == selected);
  });
}

void CQVCONVDVDSourceFeaturesView::SyncSubtitles() {
  WhileUpdating(m_bUpdating, [&] {
    SmartPtr<CQVCONVDVDStructTitle> title = CurrentTitle();
    // This box stands for subtitles as a whole, on or off, while the rows say which ones. It can
    // be used only if the title has any.
    m_subpicture.SetCheck(!title.IsNull() && title->HasSubtitlesSelected() ? BST_CHECKED : BST_UNCHECKED);
    m_subpicture.EnableWindow(!title.IsNull() && title->GetSubtitlesCount() > 0);
    const int selected = title.IsNull() ? -1 : title->GetSelectedSubtitles();
    for (int i = 0; i < m_subtitles.GetItemCount(); ++i) m_subtitles.SetCheck(i, i == selected);
  });
}

namespace {

// A change of the row's check box (the state-image bits of its state).
bool IsCheckChange(const NMLISTVIEW* nm) {
  // Focus and highlight changes arrive with LVIF_STATE as well, so the flag alone is not enough.
  // The XOR keeps the bits that differ: going from clear (0x1000) to ticked (0x2000) gives 0x3000,
  // inside the mask 0xF000, whereas a mere highlight change gives 0 there.
  return (nm->uChanged & LVIF_STATE) && ((nm->uNewState ^ nm->uOldState) & LVIS_STATEIMAGEMASK);
}

}  // namespace

void CQVCONVDVDSourceFeaturesView::OnAudioChanged(NMHDR* nm, LRESULT* result) {
  *result = 0;
  auto* item = reinterpret_cast<NMLISTVIEW*>(nm);
  if (m_bUpdating || !IsCheckChange(item) || !HasModel()) return;
  // The row is selected whether its box was ticked or cleared, so clicking the ticked row asks for
  // the same track again. SyncAudio then puts the ticks back to what the model holds.
  if (item->iItem >= 0 && item->iItem < m_audio.GetItemCount()) GetModel()->SelectAudioTrack(item->iItem);
  SyncAudio();
  if (m_pCallback != nullptr) m_pCallback->OnAudioTrackChanged();
}

void CQVCONVDVDSourceFeaturesView::OnSubtitlesChanged(NMHDR* nm, LRESULT* result) {
  *result = 0;
  auto* item = reinterpret_cast<NMLISTVIEW*>(nm);
  if (m_bUpdating || !IsCheckChange(item) || !HasModel()) return;
  if (item->iItem >= 0 && item->iItem < m_subtitles.GetItemCount()) {
    // Unlike with audio, clearing a box is a choice of its own: it turns the subtitles off.
    if (m_subtitles.GetCheck(item->iItem))
      GetModel()->SelectSubtitles(item->iItem);
    else
      GetModel()->EnableSubtitles(false);
  }
  // Besides clearing the other rows, this brings the box for subtitles as a whole into line with
  // the row just clicked.
  SyncSubtitles();
  if (m_pCallback != nullptr) m_pCallback->OnSubtitlesChanged();
}

void CQVCONVDVDSourceFeaturesView::OnSubpicture() {
  if (m_bUpdating || !HasModel()) return;
  // Only switches subtitles on or off; which row is then ticked is read back from the model by
  // SyncSubtitles.
  GetModel()->EnableSubtitles(m_subpicture.GetCheck() == BST_CHECKED);
  SyncSubtitles();
  if (m_pCallback != nullptr) m_pCallback->OnSubtitlesChanged();
}

// ---- source view ----

IMPLEMENT_DYNCREATE(CQVCONVDVDSourceView, CFormView)

BEGIN_MESSAGE_MAP(CQVCONVDVDSourceView, CZRPopupMenuCmdUINoActivateParentFormView)
ON_COMMAND(ID_QV_DVD_PLAY, OnPlay)
ON_COMMAND(ID_QV_DVD_PAUSE, OnPause)
ON_COMMAND(ID_QV_DVD_STOP, OnStop)
ON_COMMAND(ID_QV_DVD_RESTART, OnRestart)
ON_COMMAND(ID_QV_DVD_MUTE, OnMute)
ON_UPDATE_COMMAND_UI(ID_QV_DVD_PLAY, OnUpdatePlay)
ON_UPDATE_COMMAND_UI(ID_QV_DVD_PAUSE, OnUpdatePause)
ON_UPDATE_COMMAND_UI(ID_QV_DVD_STOP, OnUpdateStop)
ON_UPDATE_COMMAND_UI(ID_QV_DVD_MUTE, OnUpdateMute)
ON_UPDATE_COMMAND_UI(ID_QV_DVD_VOLUME, OnUpdateVolume)
ON_UPDATE_COMMAND_UI(ID_QV_DVD_SEEK, OnUpdateSeek)
ON_NOTIFY(TCN_SELCHANGE, IDC_QV_DVD_TAB, OnTabChanged)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CQVCONVDVDSourceView::CQVCONVDVDSourceView()
    : CZRPopupMenuCmdUINoActivateParentFormView(IDD_QV_DVD_SOURCE), m_playerObserver(this) {}

// OnDestroy has normally released the player already, and ReleasePlayer then returns at once. The
// call covers a view whose window was never made, as the observer is a member and must be detached
// before it goes.
CQVCONVDVDSourceView::~CQVCONVDVDSourceView() {
  SetModel(nullptr);
  ReleasePlayer();
}

void CQVCONVDVDSourceView::CPlayerObserver::OnNotify(ISubject*, IMessage* message) {
  if (message == nullptr) return;
  if (message->GetId() == ZRMSG_PLAYER_STATE_CHANGED) {
    m_pView->RefreshToolbar();
  } else if (message->GetId() == ZRMSG_PLAYER_ERROR) {
    // The message id is what tells the type, so the cast belongs inside this branch only.
    auto* error = static_cast<CZRErrorMessage*>(message);
    const CString details = GetHResultText(static_cast<HRESULT>(error->Code));
    AfxMessageBox(FormatErrorDetails(error->Text, details), MB_OK);
  }
}

// Creates the player on first use and attaches the observer just that once. ReleasePlayer and
// FollowPreview test m_player directly, so as not to create a player merely to close or query it.
SmartPtr<CQVCONVPlayer> CQVCONVDVDSourceView::GetPlayer() {
  if (m_player.IsNull()) {
    m_player = new CQVCONVPlayer;
    m_player->Attach(&m_playerObserver);
  }
  return m_player;
}

void CQVCONVDVDSourceView::ReleasePlayer() {
  if (m_player.IsNull()) return;
  try {
    // A failure to close is swallowed so that the observer is still detached, and because the
    // destructor calls this method too.
    m_player->GetCtrl()->Close();
  } catch (...) {
  }
  // Detached before the reference is dropped, so that a player still held elsewhere does not
  // notify a view that is gone.
  m_player->Detach(&m_playerObserver);
  m_player.Reset();
}

void CQVCONVDVDSourceView::OnInitialUpdate() {
  CZRPopupMenuCmdUINoActivateParentFormView::OnInitialUpdate();
  m_tab.SubclassDlgItem(IDC_QV_DVD_TAB, this);
  m_video.SubclassDlgItem(IDC_QV_DVD_VIDEO, this);
  m_status.SubclassDlgItem(IDC_QV_DVD_TIME, this);
  SmartPtr<CQVCONVPlayer> player = GetPlayer();

  // The player toolbar, over its placeholder.
  auto place = [&](CMFCToolBar& bar, UINT placeholder) {
    CWnd* holder = GetDlgItem(placeholder);
    CRect r;
    // The rectangle comes in screen coordinates, while the toolbar, a child of this view, is
    // placed in the view's own.
    holder->GetWindowRect(&r);
    ScreenToClient(&r);
    bar.SetWindowPos(nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    bar.ShowWindow(SW_SHOW);
    return r;
  };
  if (!m_playerBar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | CBRS_TOOLTIPS | CBRS_ALIGN_TOP, CRect(0, 0, 0, 0),
                            IDW_QV_DVD_PLAYER_BAR) ||
      !m_playerBar.LoadToolBar(IDR_QV_DVD_PLAYER_BAR, 0, 0, TRUE))
    throw CZRException("");
  // The bar sends its commands to its owner, which is how the ON_COMMAND entries of this view get
  // them.
  m_playerBar.SetOwner(this);
  // ReplaceButton puts a copy of the given button on the bar, so the player is set first; the
  // local button lets go of it again before it is destroyed.
  CPlayerVolumeSliderButton volume(ID_QV_DVD_VOLUME, -1, 0, 0);
  volume.SetModel(player.Get());
  m_playerBar.ReplaceButton(ID_QV_DVD_VOLUME, volume);
  volume.SetModel(nullptr);
  int index = m_playerBar.CommandToIndex(ID_QV_DVD_MUTE);
  m_nSoundImage = index >= 0 ? m_playerBar.GetButton(index)->GetImage() : -1;
  // The resource carries the muted picture on a spare button. Its image index is noted for
  // RefreshToolbar and the button is then taken off the bar, so the user does not see it. An index
  // of -1 means the button was not found.
  index = m_playerBar.CommandToIndex(ID_QV_DVD_MUTED_IMAGE);
  m_nMutedImage = index >= 0 ? m_playerBar.GetButton(index)->GetImage() : -1;
  if (index >= 0) m_playerBar.RemoveButton(index);
  place(m_playerBar, IDC_QV_DVD_PLAYER_BAR);

  // The seek toolbar: one slider as wide as its placeholder.
  if (!m_seekBar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | CBRS_ALIGN_TOP, CRect(0, 0, 0, 0), IDW_QV_DVD_SEEK_BAR) ||
      !m_seekBar.LoadToolBar(IDR_QV_DVD_SEEK_BAR, 0, 0, TRUE))
    throw CZRException("");
  m_seekBar.SetOwner(this);
  CRect seekPlace;
  GetDlgItem(IDC_QV_DVD_SEEK_BAR)->GetWindowRect(&seekPlace);
  // Four pixels narrower than the placeholder: a width of 300 gives a slider of 296.
  CPlayerSliderButton seek(ID_QV_DVD_SEEK, -1, 0, seekPlace.Width() - 4);
  seek.SetModel(player.Get());
  m_seekBar.ReplaceButton(ID_QV_DVD_SEEK, seek);
  seek.SetModel(nullptr);
  place(m_seekBar, IDC_QV_DVD_SEEK_BAR);

  // The two pages, in the tab's display area.
  for (int page = 0; page < 2; ++page) {
    char name[64] = {};
    ::LoadString(AfxGetResourceHandle(), page == 0 ? IDS_QV_DVD_CONTENTS_PAGE : IDS_QV_DVD_FEATURES_PAGE, name,
                 sizeof name);
    // Tab 0 is the contents page and tab 1 the features page, the numbering ShowPage expects.
    m_tab.InsertItem(page, name);
  }
  CRect area;
  m_tab.GetClientRect(&area);
  CRect item(0, 0, 0, 0);
  m_tab.GetItemRect(0, &item);
  // Leaves room for the border and the tab strip. With one row of tabs 20 pixels high, the top
  // moves down by 20 * 1 + 5 = 25. The tabs must have been inserted by now, since the height is
  // read from the first one.
  area.left += 3;
  area.right -= 3;
  area.bottom -= 3;
  area.top += item.Height() * m_tab.GetRowCount() + 5;
  m_pContents = new CZRFocusWatcherWnd<CQVCONVDVDSourceContentsView>;
  m_pFeatures = new CZRFocusWatcherWnd<CQVCONVDVDSourceFeaturesView>;
  // Created hidden, as ShowPage decides which page is seen. After a failure the pointer is
  // cleared, because ShowPage and OnModelChanged take a non-null pointer for a usable page.
  if (!m_pContents->Create(nullptr, nullptr, WS_CHILD, area, &m_tab, AFX_IDW_PANE_FIRST, nullptr)) {
    m_pContents = nullptr;
    throw CZRException("");
  }
  if (!m_pFeatures->Create(nullptr, nullptr, WS_CHILD, area, &m_tab, AFX_IDW_PANE_FIRST + 1, nullptr)) {
    m_pFeatures = nullptr;
    throw CZRException("");
  }
  // Creating the windows does not send this message. Its handlers attach the pages' controls,
  // without which their OnModelChanged does nothing.
  m_pContents->SendMessage(WM_INITIALUPDATE);
  m_pFeatures->SendMessage(WM_INITIALUPDATE);

  ShowPage(0);
  m_video.SetModel(player.Get());
  m_status.SetModel(player.Get());
  // Set only after the pages are filled and shown, so that nothing in the start-up can ask for a
  // preview.
  m_pContents->SetCallback(this);
  m_pFeatures->SetCallback(this);
  // A model set before the pages existed was ignored by OnModelChanged, so it is passed on now.
  if (HasModel()) OnModelChanged();
  RefreshToolbar();
}

void CQVCONVDVDSourceView::ShowPage(int page) {
  if (m_pContents == nullptr || m_pFeatures == nullptr) return;
  CWnd* show = page == 0 ? static_cast<CWnd*>(m_pContents) : m_pFeatures;
  CWnd* hide = page == 0 ? static_cast<CWnd*>(m_pFeatures) : m_pContents;
  hide->ShowWindow(SW_HIDE);
  // The hidden page is disabled too, so that it takes no input, and the other is enabled before it
  // is given the focus.
  hide->EnableWindow(FALSE);
  show->EnableWindow(TRUE);
  show->ShowWindow(SW_SHOW);
  show->SetFocus();
  // After a click the tab is already current; the first call from OnInitialUpdate may need to set
  // it. SetCurSel sends no TCN_SELCHANGE, so this does not lead back here.
  if (m_tab.GetCurSel() != page) m_tab.SetCurSel(page);
}

void CQVCONVDVDSourceView::OnTabChanged(NMHDR*, LRESULT* result) {
  *result = 0;
  ShowPage(m_tab.GetCurSel());
}

void CQVCONVDVDSourceView::OnModelChanged() {
  if (m_hWnd == nullptr || m_pContents == nullptr) return;
  SmartPtr<CQVCONVPlayer> player = GetPlayer();
  try {
    // The preview belongs to the former structure, so it is closed before the new one is shown. A
    // failure to close does not hold up the switch.
    player->GetCtrl()->Close();
  } catch (...) {
  }
  if (HasModel()) {
    // These two follow the player and not the DVD structure, but they are connected only while
    // there is a structure to play.
    m_video.SetModel(player.Get());
    m_status.SetModel(player.Get());
    SmartPtr<CQVCONVDVDStructRoot> root = GetModel();
    m_pContents->SetModel(root.Get());
    m_pFeatures->SetModel(root.Get());
    RefreshToolbar();
  } else {
    m_video.SetModel(nullptr);
    m_status.SetModel(nullptr);
    m_pContents->SetModel(nullptr);
    m_pFeatures->SetModel(nullptr);
  }
}

void CQVCONVDVDSourceView::RefreshToolbar() {
  // The player can report a state change before the bars exist, because OnInitialUpdate attaches
  // the observer first.
  if (m_playerBar.m_hWnd == nullptr) return;
  // Outside a frame window the bars do not get their usual idle-time update, so the
  // ON_UPDATE_COMMAND_UI handlers are run from here after each change.
  m_playerBar.OnUpdateCmdUI(reinterpret_cast<CFrameWnd*>(this), FALSE);
  m_seekBar.OnUpdateCmdUI(reinterpret_cast<CFrameWnd*>(this), FALSE);
  const int index = m_playerBar.CommandToIndex(ID_QV_DVD_MUTE);
  if (index < 0 || m_player.IsNull()) return;
  bool muted = false;
  try {
    muted = m_player->IsMuted();
  } catch (...) {
  }
  const int image = muted ? m_nMutedImage : m_nSoundImage;
  UINT id = 0, style = 0;
  int current = -1;
  // Reads the id and style so that they can be written back unchanged with the new picture.
  // OnUpdateMute only sets the pressed state; the picture is swapped here, and only when it
  // differs.
  m_playerBar.GetButtonInfo(index, id, style, current);
  if (current != image) m_playerBar.SetButtonInfo(index, id, style, image);
}

void CQVCONVDVDSourceView::ApplyPreviewSelection() {
  CComPtr<IUnknown> filter;
  // Attach takes over the reference that comes with the returned pointer without adding one, and
  // the smart pointer releases it at the end.
  filter.Attach(GetPlayer()->GetSourceFilter());
  CComPtr<IzrmmDVDSource> dvd;
  if (!filter || FAILED(filter->QueryInterface(__uuidof(IzrmmDVDSource), reinterpret_cast<void**>(&dvd))) || !dvd)
    return;
  SmartPtr<CQVCONVDVDStructRoot> selection = m_pContents->GetPreviewSelection();
  // The text reaches the user through PlaySelection, which catches this and then goes on to play.
  if (!selection->HasSelectedChapters()) throw CZRException(kNoPreviewSelection);
  SmartPtr<CQVCONVIzrmmDVDSourceWrapper> source(new CQVCONVIzrmmDVDSourceWrapper(filter));
  selection->ApplyToSource(source.Get());
}

void CQVCONVDVDSourceView::PlaySelection(bool restart) {
  CWaitCursor wait;
  try {
    SmartPtr<CQVCONVPlayer> player = GetPlayer();
    SmartPtr<CQVCONVPlayerCtrl> ctrl = player->GetCtrl();
    m_video.SetModel(player.Get());
    // A paused preview is simply resumed unless a restart is asked for. In the other cases the
    // file is opened again, because the selection is applied to the source filter of the open file
    // and must be in place before Play.
    if (restart || !player->GetStates()->IsPaused()) {
      ctrl->Close();
      ctrl->OpenFile(GetModel()->GetSourcePath());
      // A selection that cannot be applied is reported but does not stop playback. A failure to
      // open the file goes to the outer handler and skips Play.
      try {
        ApplyPreviewSelection();
      } catch (const CZRException& e) {
        ReportException(&e);
      } catch (...) {
        AfxMessageBox(kPreviewCriteriaFailed, MB_OK);
      }
    }
    ctrl->Play();
  } catch (const CZRException& e) {
    ReportException(&e);
  }
  // Reached after a reported error as well, so the buttons show the state the player is really in.
  RefreshToolbar();
}

void CQVCONVDVDSourceView::OnPlay() { PlaySelection(false); }

void CQVCONVDVDSourceView::OnRestart() { PlaySelection(true); }

void CQVCONVDVDSourceView::OnPause() {
  try {
    GetPlayer()->GetCtrl()->TogglePause();
  } catch (const CZRException& e) {
    ReportException(&e);
  }
  RefreshToolbar();
}

void CQVCONVDVDSourceView::OnStop() {
  try {
    GetPlayer()->GetCtrl()->Stop();
  } catch (const CZRException& e) {
    ReportException(&e);
  }
  RefreshToolbar();
}

void CQVCONVDVDSourceView::OnMute() {
  try {
    SmartPtr<CQVCONVPlayer> player = GetPlayer();
    player->SetMute(!player->IsMuted());
  } catch (const CZRException& e) {
    ReportException(&e);
  }
  RefreshToolbar();
}

void CQVCONVDVDSourceView::OnUpdatePlay(CCmdUI* ui) {
  // The value that stands if the player cannot be created or asked: the button is then grey. The
  // other handlers that query the player swallow errors in the same way.
  bool can = false;
  try {
    can = GetPlayer()->GetStates()->CanPlay();
  } catch (...) {
  }
  ui->Enable(can);
}

void CQVCONVDVDSourceView::OnUpdatePause(CCmdUI* ui) {
  bool can = false, paused = false;
  try {
    SmartPtr<CQVCONVPlayerStates> states = GetPlayer()->GetStates();
    can = states->CanPause();
    paused = states->IsPaused();
  } catch (...) {
  }
  ui->Enable(can);
  ui->SetCheck(paused ? 1 : 0);
}

void CQVCONVDVDSourceView::OnUpdateStop(CCmdUI* ui) {
  bool can = false;
  try {
    can = GetPlayer()->GetStates()->CanStop();
  } catch (...) {
  }
  ui->Enable(can);
}

void CQVCONVDVDSourceView::OnUpdateMute(CCmdUI* ui) {
  bool muted = false;
  try {
    muted = GetPlayer()->IsMuted();
  } catch (...) {
  }
  ui->Enable(TRUE);
  ui->SetCheck(muted ? 1 : 0);
}

void CQVCONVDVDSourceView::OnUpdateVolume(CCmdUI* ui) { ui->Enable(TRUE); }

void CQVCONVDVDSourceView::OnUpdateSeek(CCmdUI* ui) {
  // Begins as stopped, so a failed query disables the slider; it can be used while the preview
  // runs or is paused.
  bool stopped = true;
  try {
    stopped = GetPlayer()->GetStates()->IsStopped();
  } catch (...) {
  }
  ui->Enable(!stopped);
}

// Restarts a preview that is running or paused and leaves a stopped one alone. The command is
// restart and not play, since PlaySelection(false) would resume a paused preview with its old
// selection. It is posted so that the tree or list finishes its notification before the player is
// closed and reopened.
void CQVCONVDVDSourceView::FollowPreview() {
  if (m_player.IsNull()) return;
  try {
    SmartPtr<CQVCONVPlayerStates> states = m_player->GetStates();
    if (states->IsRunning() || states->IsPaused()) PostMessage(WM_COMMAND, ID_QV_DVD_RESTART);
  } catch (...) {
  }
}

void CQVCONVDVDSourceView::OnContentsSelectionChanged() { FollowPreview(); }

void CQVCONVDVDSourceView::OnSubtitlesChanged() { FollowPreview(); }

void CQVCONVDVDSourceView::OnAudioTrackChanged() { FollowPreview(); }

// Starts the preview even when nothing is playing, unlike FollowPreview, and moves a paused one to
// the item now highlighted.
void CQVCONVDVDSourceView::OnPlayRequest() { PostMessage(WM_COMMAND, ID_QV_DVD_RESTART); }

void CQVCONVDVDSourceView::OnDestroy() {
  try {
    // The video and time displays let go of the player before it is released. Their windows still
    // exist, as WM_DESTROY reaches a parent before its children. An error here must not keep
    // ReleasePlayer from running.
    m_video.SetModel(nullptr);
  } catch (...) {
  }
  m_status.SetModel(nullptr);
  ReleasePlayer();
  CZRPopupMenuCmdUINoActivateParentFormView::OnDestroy();
}
