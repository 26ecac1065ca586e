// The DVD source views and the chapter selection dialog on DVD-Video folders made by ffmpeg and
// dvdauthor, read through the real library: the tree lists the titles and chapters that
// libdvdread reads, with their durations; check boxes and buttons choose chapters in the
// structure; the features lists show the current title's audio tracks and subtitles and choose
// them for every title; the source view previews the selected chapter in a player of its own;
// the dialog insists on a chapter and hands back its choice. The X11 cases tick chapters, play
// and pause with real input and press OK.
#include <afxtoolbar.h>
#include <commctrl.h>

#include <cmath>

#include "dvd_disc.h"
#include "dvd_libdvdread_ref.h"
#include "playerdvd_test_support.h"
#include "core/focus_watcher.h"
#include "core/state_depository.h"
#include "objects/play_interfaces.h"
#include "text/hresult_text.h"
#include "text/value_format.h"
#include "views/dvd_chapters_dlg.h"
#include "views/dvd_views.h"

namespace {

using pdtest::BoxCapture;
using pdtest::CHostWnd;
using pdtest::Pump;
using pdtest::TextOf;
using pdtest::WaitFor;

// MFC keeps one application object per process, and this global is built before main runs, so it
// exists by the time the first suite creates a window.
CWinApp theApp("Qevaline Mobile");

// The folders and the player runtime are static and shared by the tests, while the clock, ticker
// and host window are made anew for each test. Views become children of host_, so tearing the host
// down ends their windows too.
class DvdViewsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The last argument 0 leaves a platform already set in the environment as it is, so offscreen
    // is just the default. It has to be set before the UI is initialised.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_TRUE(zr::ui::Initialize());
    InitCommonControls();
    MakeFixtures();
  }
  // The folders are made once and serve every suite of the program.
  static void MakeFixtures() {
    // The runtime is started again for each suite, to match the TearDown at the suite's end; the
    // folders below are made once.
    runtime_.SetUp();
    // A failed ASSERT inside SetUp returns from that function alone, so the failure is asked for
    // here before going on. A set dir_ means an earlier suite has already been through this.
    if (HasFatalFailure() || dir_ != nullptr) return;
    // Being a static local, the folder lives until the program ends, so dir_ and the paths under
    // it stay valid for later suites and outlast TearDownTestSuite.
    static zrtest::TempDir folder;
    dir_ = &folder;
    dvd_ = dvdtest::MakeDvdFolder(dir_->path());
    ASSERT_FALSE(dvd_.empty()) << "ffmpeg or dvdauthor failed";
    multi_ = dvdtest::MakeMultiStreamDvdFolder(dir_->path());
    ASSERT_FALSE(multi_.empty()) << "ffmpeg, spumux or dvdauthor failed";
  }
  // Runs at the end of a suite. The two instances with the display names are given up before the
  // runtime is shut down.
  static void TearDownTestSuite() {
    CQVCONVDVDAudioTrackSupport::ReleaseInstance();
    CQVCONVDVDSubtitlesSupport::ReleaseInstance();
    runtime_.TearDown();
  }
  void SetUp() override {
    // The ticker is bound to this thread and to the test's clock, and is in place before the host
    // window exists. TearDown takes them apart in the opposite order.
    ticker_ = std::make_unique<objtest::Ticker>(clock_, GetCurrentThreadId());
    ASSERT_TRUE(host_.Make(CRect(20, 20, 720, 500)));
  }
  void TearDown() override {
    // gtest calls TearDown even when SetUp failed or skipped the test. The host may then have no
    // window, and ticker_ may be empty, which reset() accepts.
    if (host_.m_hWnd != nullptr) host_.DestroyWindow();
    // Lets messages still queued after the window's destruction be handled while the ticker is
    // alive.
    Pump();
    ticker_.reset();
  }

  // Opens the disc by its VIDEO_TS.IFO. An exception from the reader becomes a recorded failure
  // and a null pointer; ADD_FAILURE does not stop the test, so callers assert that the result is
  // not null.
  static SmartPtr<CQVCONVDVDStructRoot> Read(const std::string& folder) {
    SmartPtr<CQVCONVDVDStructRoot> root;
    try {
      root = new CQVCONVDVDStructRoot(CString((folder + "/VIDEO_TS.IFO").c_str()));
    } catch (const CZRException& e) {
      ADD_FAILURE() << e.GetMessage();
    }
    return root;
  }

  // A view of the class, made as a child of the host and initialised.
  template <class View>
  View* MakeView(const CRect& rect) {
    // Callers keep a plain pointer: the view's window is a child of host_ and goes when the host
    // is destroyed, so the pointer must not be used after that.
    auto* view = new View;
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, &host_, AFX_IDW_PANE_FIRST, nullptr)) return nullptr;
    // MFC frames send this message to their views once they are created. There is no frame here,
    // so it is sent by hand to get OnInitialUpdate run.
    view->SendMessage(WM_INITIALUPDATE);
    return view;
  }

  // Collects the direct children in the order shown, not the grandchildren. Under the root the
  // index is therefore the zero-based title number, under a title the chapter number; a leaf gives
  // an empty vector.
  static std::vector<HTREEITEM> Children(CTreeCtrl& tree, HTREEITEM parent) {
    std::vector<HTREEITEM> items;
    for (HTREEITEM h = tree.GetChildItem(parent); h != nullptr; h = tree.GetNextSiblingItem(h)) items.push_back(h);
    return items;
  }

  static pdtest::PlayerRuntime runtime_;
  static zrtest::TempDir* dir_;
  static std::string dvd_, multi_;
  zrtest::ManualClockScope clock_;
  std::unique_ptr<objtest::Ticker> ticker_;
  CHostWnd host_;
};

pdtest::PlayerRuntime DvdViewsTest::runtime_;
zrtest::TempDir* DvdViewsTest::dir_ = nullptr;
std::string DvdViewsTest::dvd_, DvdViewsTest::multi_;

// The cast drops the fraction, so 12.9 seconds are formatted as 12. Callers add up the exact
// durations first and convert the sum, because adding truncated values could come out a second or
// more short.
std::string Hms(double seconds) { return std::string(FormatTimeHMS(static_cast<LONGLONG>(seconds))); }

// ---- contents view ----

TEST_F(DvdViewsTest, TreeListsTheTitlesAndChaptersLibdvdreadReads) {
  SmartPtr<CQVCONVDVDStructRoot> root = Read(dvd_);
  ASSERT_FALSE(root.IsNull());
  auto* view = MakeView<CQVCONVDVDSourceContentsView>(CRect(0, 0, 300, 320));
  ASSERT_NE(nullptr, view);
  view->SetModel(root.Get());
  CTreeCtrl& tree = view->GetTree();
  // A second reading of the same folder made by the tests' own reference reader, so the tree is
  // compared with something other than the structure that filled it.
  const std::vector<dvdref::RefTitle> ref = dvdref::ReadWithLibdvdread(dvd_);
  ASSERT_EQ(2u, ref.size());

  HTREEITEM rootItem = tree.GetRootItem();
  ASSERT_NE(nullptr, rootItem);
  double total = 0;
  // Dividing a cell's duration by 1e7 gives seconds: 25,000,000 becomes 2.5. The disc's time is
  // the sum over the cells of all chapters of both titles.
  for (const auto& t : ref)
    for (const auto& c : t.chapters)
      for (const auto& cell : c.cells) total += double(cell.duration) / 1e7;
  EXPECT_EQ("Unknown DVD                  " + Hms(total), std::string(tree.GetItemText(rootItem)));
  // The item data carries the address of the structure's object, which leads from a tree item back
  // to what it stands for.
  EXPECT_EQ(reinterpret_cast<DWORD_PTR>(root.Get()), tree.GetItemData(rootItem));
  EXPECT_EQ(rootItem, tree.GetSelectedItem());

  const std::vector<HTREEITEM> titles = Children(tree, rootItem);
  ASSERT_EQ(ref.size(), titles.size());
  ASSERT_TRUE(root->HasCurrentTitle());
  for (size_t t = 0; t < titles.size(); ++t) {
    SCOPED_TRACE(t);
    double seconds = 0;
    std::vector<std::string> chapterTexts;
    for (size_t c = 0; c < ref[t].chapters.size(); ++c) {
      double chapter = 0;
      for (const auto& cell : ref[t].chapters[c].cells) chapter += double(cell.duration) / 1e7;
      seconds += chapter;
      char text[80];
      // The precision in %.2d pads to two digits, so index 0 gives "Chapter 01". The run of blanks
      // is part of the expected text.
      snprintf(text, sizeof text, "Chapter %.2d               %s", int(c + 1), Hms(chapter).c_str());
      chapterTexts.push_back(text);
    }
    // One title is the current one. It alone carries the "Main Movie" text and is expanded when
    // the model is set; the other stays collapsed.
    const bool current = int(t) == root->GetCurrentTitle();
    char text[80];
    snprintf(text, sizeof text, current ? "Title %.2d (Main Movie)      %s" : "Title %.2d                            %s",
             int(t + 1), Hms(seconds).c_str());
    EXPECT_EQ(text, std::string(tree.GetItemText(titles[t])));
    EXPECT_EQ(current, (tree.GetItemState(titles[t], TVIS_EXPANDED) & TVIS_EXPANDED) != 0);
    const std::vector<HTREEITEM> chapters = Children(tree, titles[t]);
    ASSERT_EQ(chapterTexts.size(), chapters.size());
    for (size_t c = 0; c < chapters.size(); ++c) {
      EXPECT_EQ(chapterTexts[c], std::string(tree.GetItemText(chapters[c])));
      EXPECT_FALSE(tree.ItemHasChildren(chapters[c]));
      // A freshly set model shows the choice already in the structure: 1 for a selected chapter, 0
      // for one that is not. The third state, 2, appears on titles and the disc when they are
      // partly chosen.
      EXPECT_EQ(root->GetTitle(int(t))->GetChapter(int(c))->IsSelected() ? 1 : 0, view->GetCheckState(chapters[c]));
    }
  }
  // A model taken away empties the tree.
  view->SetModel(nullptr);
  // The root item is gone, and with it the titles and chapters, so no item data pointing into the
  // structure is left in the tree.
  EXPECT_EQ(nullptr, tree.GetRootItem());
}

TEST_F(DvdViewsTest, CheckBoxesAndButtonsChooseChapters) {
  SmartPtr<CQVCONVDVDStructRoot> root = Read(dvd_);
  ASSERT_FALSE(root.IsNull());
  auto* view = MakeView<CQVCONVDVDSourceContentsView>(CRect(0, 0, 300, 320));
  ASSERT_NE(nullptr, view);
  view->SetModel(root.Get());
  CTreeCtrl& tree = view->GetTree();
  HTREEITEM rootItem = tree.GetRootItem();
  const std::vector<HTREEITEM> titles = Children(tree, rootItem);
  ASSERT_EQ(2u, titles.size());
  const int current = root->GetCurrentTitle();
  ASSERT_GE(current, 0);
  // Works because the disc has exactly two titles, asserted above: current 0 gives 1, and current
  // 1 gives 0.
  const int other = 1 - current;
  auto button = [&](UINT id) { return view->GetDlgItem(id); };
  // Sends the view what a clicked button sends its parent: the id with BN_CLICKED, and the
  // button's handle. SendMessage returns after the handler has run, so the results can be checked
  // without pumping.
  auto press = [&](UINT id) { view->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(button(id)->m_hWnd)); };
  // Ticks a box as the tree does, then tells the view as a click on it does.
  auto tick = [&](HTREEITEM item, bool on) {
    view->SetCheckState(item, on ? 1 : 0);
    // This message is posted, so the structure changes when the queue is handled; without the Pump
    // below the checks would see the old choice.
    view->PostMessage(WM_QV_DVD_APPLY_CHECK, 0, reinterpret_cast<LPARAM>(item));
    Pump();
  };

  // Starts from an empty choice, whatever the disc was read with. A button whose choice is already
  // in force is disabled: here None is, while Entire and Main Movie still have something to do.
  press(IDC_QV_DVD_SELECT_NONE);
  EXPECT_FALSE(root->HasSelectedChapters());
  EXPECT_EQ(0, view->GetCheckState(rootItem));
  EXPECT_FALSE(button(IDC_QV_DVD_SELECT_NONE)->IsWindowEnabled());
  EXPECT_TRUE(button(IDC_QV_DVD_ENTIRE)->IsWindowEnabled());
  EXPECT_TRUE(button(IDC_QV_DVD_MAIN_MOVIE)->IsWindowEnabled());

  // The other title's box: all its chapters; the disc partly.
  tick(titles[size_t(other)], true);
  EXPECT_TRUE(root->GetTitle(other)->AreAllChaptersSelected());
  EXPECT_FALSE(root->GetTitle(current)->HasSelectedChapters());
  // 2 is the partly checked state: one title is fully chosen and the other not at all, so the
  // disc's box is neither on nor off.
  EXPECT_EQ(2, view->GetCheckState(rootItem));
  EXPECT_EQ(1, view->GetCheckState(titles[size_t(other)]));
  for (HTREEITEM chapter : Children(tree, titles[size_t(other)])) EXPECT_EQ(1, view->GetCheckState(chapter));
  EXPECT_TRUE(button(IDC_QV_DVD_MAIN_MOVIE)->IsWindowEnabled());

  // Main Movie: only the current title's chapters; the button then has nothing to do.
  press(IDC_QV_DVD_MAIN_MOVIE);
  EXPECT_TRUE(root->GetTitle(current)->AreAllChaptersSelected());
  // Main Movie replaces the choice instead of adding to it, so the title ticked before is cleared.
  EXPECT_FALSE(root->GetTitle(other)->HasSelectedChapters());
  EXPECT_FALSE(button(IDC_QV_DVD_MAIN_MOVIE)->IsWindowEnabled());
  EXPECT_TRUE(button(IDC_QV_DVD_ENTIRE)->IsWindowEnabled());

  // One chapter's box off: the title partly checked.
  const std::vector<HTREEITEM> chapters = Children(tree, titles[size_t(current)]);
  tick(chapters[0], false);
  // One box taken off reaches the chapter in the structure, and the title above it turns from
  // checked to partly checked because its other chapter is still chosen.
  EXPECT_FALSE(root->GetTitle(current)->GetChapter(0)->IsSelected());
  EXPECT_EQ(2, view->GetCheckState(titles[size_t(current)]));
  EXPECT_TRUE(button(IDC_QV_DVD_MAIN_MOVIE)->IsWindowEnabled());

  // The disc's box, and Entire DVD.
  tick(rootItem, false);
  // The disc's box works downwards: clearing it clears the chapters of both titles.
  EXPECT_FALSE(root->HasSelectedChapters());
  press(IDC_QV_DVD_ENTIRE);
  EXPECT_TRUE(root->AreAllChaptersSelected());
  EXPECT_EQ(1, view->GetCheckState(rootItem));
  EXPECT_FALSE(button(IDC_QV_DVD_ENTIRE)->IsWindowEnabled());

  // Without a current title Main Movie chooses the first title.
  SmartPtr<CQVCONVDVDStructRoot> copy(new CQVCONVDVDStructRootDummy);
  // The copy takes over the state of root, in which all chapters are chosen after Entire DVD. The
  // changes below are made to the copy, so root keeps its current title.
  CopySerializableState(copy.Get(), root.Get());
  // The structure is written to bytes, one field is altered there, and the bytes are read back.
  // This yields a structure without a current title, which the disc itself does not give.
  std::vector<BYTE> record;
  {
    CMemFile file;
    {
      // The inner block matters: the archive buffers its output and flushes it when destroyed, so
      // the file's length is complete only after the block ends.
      CArchive ar(&file, CArchive::store);
      copy->Serialize(ar);
    }
    record.resize(size_t(file.GetLength()));
    file.SeekToBegin();
    file.Read(record.data(), UINT(record.size()));
  }
  const INT32 none = -1;
  // Overwrites bytes 4 to 7 of the record. The offset depends on the order in which the structure
  // serialises its fields; if that order changes, this line has to follow.
  memcpy(record.data() + 4, &none, 4);  // the current title
  {
    // This file reads straight from the vector's memory without copying it, so record must stay
    // alive and unresized until the block ends.
    CMemFile file(record.data(), UINT(record.size()));
    CArchive ar(&file, CArchive::load);
    copy->Serialize(ar);
  }
  // Confirms that the patch hit the intended field; otherwise the checks below would test an
  // ordinary disc.
  ASSERT_FALSE(copy->HasCurrentTitle());
  view->SetModel(copy.Get());
  // With no current title the button is disabled and no title is expanded, even though chapters
  // are chosen.
  EXPECT_FALSE(button(IDC_QV_DVD_MAIN_MOVIE)->IsWindowEnabled());
  for (HTREEITEM title : Children(tree, tree.GetRootItem()))
    EXPECT_EQ(0u, tree.GetItemState(title, TVIS_EXPANDED) & TVIS_EXPANDED);
  // A user could not click the disabled button, but the command sent directly to the view still
  // reaches its handler, which falls back to title 0 and clears title 1.
  press(IDC_QV_DVD_MAIN_MOVIE);
  EXPECT_TRUE(copy->GetTitle(0)->AreAllChaptersSelected());
  EXPECT_FALSE(copy->GetTitle(1)->HasSelectedChapters());
}

TEST_F(DvdViewsTest, PreviewSelectionIsWhatTheSelectedItemCovers) {
  SmartPtr<CQVCONVDVDStructRoot> root = Read(dvd_);
  ASSERT_FALSE(root.IsNull());
  auto* view = MakeView<CQVCONVDVDSourceContentsView>(CRect(0, 0, 300, 320));
  ASSERT_NE(nullptr, view);
  view->SetModel(root.Get());
  // With nothing chosen in the structure, whatever the preview selection contains can come only
  // from the tree's selected item.
  root->SelectAllChapters(false);
  CTreeCtrl& tree = view->GetTree();
  const std::vector<HTREEITEM> titles = Children(tree, tree.GetRootItem());
  // Lists the selected chapters as zero-based (title, chapter) pairs in disc order, so a whole
  // choice can be compared at once.
  auto selected = [](CQVCONVDVDStructRoot* r) {
    std::vector<std::pair<int, int>> out;
    for (int t = 0; t < r->GetTitleCount(); ++t)
      for (int c = 0; c < r->GetTitle(t)->GetChapterCount(); ++c)
        if (r->GetTitle(t)->GetChapter(c)->IsSelected()) out.emplace_back(t, c);
    return out;
  };
  using Chosen = std::vector<std::pair<int, int>>;
  tree.SelectItem(tree.GetRootItem());
  // The disc has two chapters in the first title and three in the second; the root covers all
  // five. The temporary pointer returned by GetPreviewSelection keeps the structure alive until
  // the full expression ends.
  EXPECT_EQ((Chosen{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2}}), selected(view->GetPreviewSelection().Get()));
  tree.SelectItem(titles[1]);
  EXPECT_EQ((Chosen{{1, 0}, {1, 1}, {1, 2}}), selected(view->GetPreviewSelection().Get()));
  tree.SelectItem(Children(tree, titles[1])[2]);
  EXPECT_EQ((Chosen{{1, 2}}), selected(view->GetPreviewSelection().Get()));
  tree.SelectItem(nullptr);
  // With no item selected the result is still a structure, just one without a selected chapter.
  EXPECT_TRUE(selected(view->GetPreviewSelection().Get()).empty());
  // The structure itself is left alone.
  EXPECT_FALSE(root->HasSelectedChapters());
}

// ---- features view ----

TEST_F(DvdViewsTest, FeaturesListTheCurrentTitlesTracksAndChooseThemForEveryTitle) {
  SmartPtr<CQVCONVDVDStructRoot> root = Read(multi_);
  ASSERT_FALSE(root.IsNull());
  auto* view = MakeView<CQVCONVDVDSourceFeaturesView>(CRect(0, 0, 300, 320));
  ASSERT_NE(nullptr, view);
  view->SetModel(root.Get());
  CZRListCtrl& audio = view->GetAudioList();
  CZRListCtrl& subtitles = view->GetSubtitlesList();
  // The lists are compared with this title's tracks, so the test also shows that the view lists
  // the current title.
  SmartPtr<CQVCONVDVDStructTitle> title = root->GetTitle(root->GetCurrentTitle());

  // English AC-3, French MPEG audio, German LPCM.
  const char* languages[] = {"English", "French", "German"};
  SmartPtr<CQVCONVDVDAudioTrackSupport> names = CQVCONVDVDAudioTrackSupport::GetInstance();
  ASSERT_EQ(3, audio.GetItemCount());
  EXPECT_EQ("Dolby AC3", std::string(audio.GetItemText(0, 1)));
  // find returning 0 means that the text starts with the given words; what follows them is left
  // open. The language names below are checked the same way.
  EXPECT_EQ(0u, std::string(audio.GetItemText(1, 1)).find("MPEG-1"));
  EXPECT_EQ("Linear Pulse Code Modulated", std::string(audio.GetItemText(2, 1)));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(0u, std::string(audio.GetItemText(i, 0)).find(languages[i])) << audio.GetItemText(i, 0);
    EXPECT_EQ(std::string(names->GetFormatText(title->GetAudioTrack(i)->m_nAudioFormat)),
              std::string(audio.GetItemText(i, 1)));
    EXPECT_EQ(std::to_string(title->GetAudioTrack(i)->m_nChannels), std::string(audio.GetItemText(i, 2)));
    EXPECT_EQ("Not specified", std::string(audio.GetItemText(i, 3)));
    // A row's item data is the address of its track, so the row order has to match the track order
    // of the title.
    EXPECT_EQ(reinterpret_cast<DWORD_PTR>(title->GetAudioTrack(i).Get()), audio.GetItemData(i));
    EXPECT_EQ(i == title->GetSelectedAudioTrack(), audio.GetCheck(i) != FALSE);
  }
  EXPECT_EQ(std::string("Language"), std::string(CQVCONVDVDSourceFeaturesView::GetAudioColumns().GetString(0)));

  // Ticking the third track: it alone is checked, in the structure too.
  audio.SetCheck(2, TRUE);
  // Lets the view answer the tick. The list then behaves like a group of radio buttons: the track
  // chosen before loses its check, and the title's selected index becomes 2.
  Pump();
  EXPECT_EQ(2, title->GetSelectedAudioTrack());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(i == 2, audio.GetCheck(i) != FALSE) << i;

  ASSERT_EQ(2, subtitles.GetItemCount());
  EXPECT_EQ(0u, std::string(subtitles.GetItemText(1, 0)).find("French"));
  EXPECT_EQ("Not specified", std::string(subtitles.GetItemText(1, 1)));
  CButton& box = view->GetSubpictureBox();
  EXPECT_TRUE(box.IsWindowEnabled());
  // The second stream ticked: chosen, the box checked; unticked: subtitles off.
  subtitles.SetCheck(1, TRUE);
  Pump();
  // Stream 1 is chosen in the structure, and the box follows the list without being clicked.
  // Stream 0 is not checked, as one subtitle stream is chosen at a time.
  EXPECT_EQ(1, title->GetSelectedSubtitles());
  EXPECT_EQ(BST_CHECKED, box.GetCheck());
  EXPECT_FALSE(subtitles.GetCheck(0));
  subtitles.SetCheck(1, FALSE);
  Pump();
  // Taking the tick off the chosen stream does not move the choice to another one; it leaves the
  // title with no subtitles.
  EXPECT_FALSE(title->HasSubtitlesSelected());
  EXPECT_EQ(BST_UNCHECKED, box.GetCheck());
  // The box switches the first stream on.
  box.SetCheck(BST_CHECKED);
  // SetCheck changes the box without notifying its parent, so the click notification is sent
  // separately, as a real click would cause it.
  view->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_QV_DVD_SUBPICTURE, BN_CLICKED), LPARAM(box.m_hWnd));
  EXPECT_EQ(0, title->GetSelectedSubtitles());
  EXPECT_TRUE(subtitles.GetCheck(0));

  // A title without subtitles: the box disabled.
  SmartPtr<CQVCONVDVDStructRoot> plain = Read(dvd_);
  // The same view gets a second structure, so its lists must be emptied and refilled rather than
  // added to: no subtitle rows and one audio row remain.
  view->SetModel(plain.Get());
  EXPECT_EQ(0, subtitles.GetItemCount());
  EXPECT_FALSE(box.IsWindowEnabled());
  EXPECT_EQ(1, audio.GetItemCount());
}

TEST(DvdDisplayNamesTest, UnknownCodesTakeTheOtherText) {
  // Needs no window or disc, hence no fixture. Repeated GetInstance calls return the same object
  // until ReleaseInstance.
  SmartPtr<CQVCONVDVDAudioTrackSupport> audio = CQVCONVDVDAudioTrackSupport::GetInstance();
  EXPECT_EQ(audio.Get(), CQVCONVDVDAudioTrackSupport::GetInstance().Get());
  // Codes without a name of their own give a fallback text instead of an empty string or an error.
  EXPECT_EQ("Other", std::string(audio->GetFormatText(8)));
  EXPECT_EQ("Digital Theater Systems", std::string(audio->GetFormatText(6)));
  EXPECT_EQ("Unknown", std::string(audio->GetLanguageExtensionText(9)));
  EXPECT_EQ("Director's comments 2", std::string(audio->GetLanguageExtensionText(4)));
  SmartPtr<CQVCONVDVDSubtitlesSupport> subtitles = CQVCONVDVDSubtitlesSupport::GetInstance();
  // Audio and subtitles read extension codes differently: 4 is a director's comment for audio and
  // unknown for subtitles, while 9 is unknown for audio and a forced caption for subtitles.
  EXPECT_EQ("Unrecognized", std::string(subtitles->GetLanguageExtensionText(4)));
  EXPECT_EQ("Forced caption", std::string(subtitles->GetLanguageExtensionText(9)));
  // An unknown language gives an empty name, unlike the format and extension texts, which have a
  // fallback word.
  EXPECT_EQ("", std::string(GetDVDLanguageName(0x3FF)));
  EXPECT_EQ(0u, std::string(GetDVDLanguageName(0x0C)).find("French"));
  // The local pointers above still hold the objects, so they last until the end of the test; what
  // is dropped here is the shared instance.
  CQVCONVDVDAudioTrackSupport::ReleaseInstance();
  CQVCONVDVDSubtitlesSupport::ReleaseInstance();
}

// ---- source view ----

class SourceViewTest : public DvdViewsTest {
 protected:
  void SetUp() override {
    DvdViewsTest::SetUp();
    root_ = Read(dvd_);
    ASSERT_FALSE(root_.IsNull());
    view_ = MakeView<CQVCONVDVDSourceView>(CRect(0, 0, 660, 400));
    ASSERT_NE(nullptr, view_);
    // The model is given to the source view alone; it passes the structure on to its pages.
    view_->SetModel(root_.Get());
  }
  void TearDown() override {
    // The base class destroys the host, and the view's window with it, so the pointer is cleared
    // first.
    view_ = nullptr;
    DvdViewsTest::TearDown();
  }
  // The id has to be on the bar, because CommandToIndex gives -1 for one that is missing and that
  // would be passed on as an index.
  UINT Style(CMFCToolBar& bar, UINT id) { return bar.GetButtonStyle(bar.CommandToIndex(id)); }
  void Command(UINT id) {
    // Carries just the id, with no notification code or control handle, which is how toolbar and
    // menu commands arrive. The Pump then lets anything the command posted take effect.
    view_->SendMessage(WM_COMMAND, id);
    Pump();
  }
  // Both numbers count from 0 and are not checked against the tree: the disc allows titles 0 and
  // 1, with two and three chapters.
  HTREEITEM Chapter(int title, int chapter) {
    CTreeCtrl& tree = view_->GetContentsView()->GetTree();
    return Children(tree, Children(tree, tree.GetRootItem())[size_t(title)])[size_t(chapter)];
  }

  SmartPtr<CQVCONVDVDStructRoot> root_;
  CQVCONVDVDSourceView* view_ = nullptr;
};

TEST_F(SourceViewTest, PagesToolbarsAndTheirPlaces) {
  CTabCtrl& tab = view_->GetTab();
  ASSERT_EQ(2, tab.GetItemCount());
  char text[64] = {};
  TCITEM item{};
  // TCIF_TEXT asks for the text alone, and the tab control copies it into the buffer given by
  // pszText and cchTextMax.
  item.mask = TCIF_TEXT;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  tab.GetItem(1, &item);
  EXPECT_EQ("DVD Features", std::string(text));
  EXPECT_TRUE(view_->GetContentsView()->IsWindowVisible());
  EXPECT_FALSE(view_->GetFeaturesView()->IsWindowVisible());
  // The features page already has the structure while it is still hidden, so switching pages does
  // not have to load it.
  EXPECT_EQ(root_.Get(), view_->GetFeaturesView()->GetModel().Get());
  tab.SetCurSel(1);
  // SetCurSel changes the tab without sending TCN_SELCHANGE, so the notification that makes the
  // view swap its pages is built by hand.
  NMHDR nm{tab.m_hWnd, IDC_QV_DVD_TAB, UINT(TCN_SELCHANGE)};
  view_->SendMessage(WM_NOTIFY, IDC_QV_DVD_TAB, reinterpret_cast<LPARAM>(&nm));
  EXPECT_FALSE(view_->GetContentsView()->IsWindowVisible());
  EXPECT_FALSE(view_->GetContentsView()->IsWindowEnabled());
  EXPECT_TRUE(view_->GetFeaturesView()->IsWindowVisible());

  EXPECT_TRUE(pdtest::Picture(view_->m_hWnd, "dvd_source_view_features"));
  // The player bar: play, pause, stop, a separator, mute and the volume slider; nothing of the
  // muted image's placeholder.
  CMFCToolBar& bar = view_->GetPlayerBar();
  EXPECT_EQ(6, bar.GetCount());
  EXPECT_EQ(-1, bar.CommandToIndex(ID_QV_DVD_MUTED_IMAGE));
  // The cast shows that the bar's plain button was replaced by a slider button. Its slider must
  // watch the view's own player, or it would set the volume of nothing audible here.
  auto* volume = dynamic_cast<CPlayerVolumeSliderButton*>(bar.GetButton(bar.CommandToIndex(ID_QV_DVD_VOLUME)));
  ASSERT_NE(nullptr, volume);
  EXPECT_EQ(view_->GetPlayer().Get(), volume->GetSlider().GetModel().Get());
  auto* seek = dynamic_cast<CPlayerSliderButton*>(view_->GetSeekBar().GetButton(0));
  ASSERT_NE(nullptr, seek);
  EXPECT_EQ(view_->GetPlayer().Get(), seek->GetSlider().GetModel().Get());
  CRect placeholder, placed;
  view_->GetDlgItem(IDC_QV_DVD_PLAYER_BAR)->GetWindowRect(&placeholder);
  bar.GetWindowRect(&placed);
  // Both rectangles are in screen coordinates, so equality means that the bar lies exactly over
  // the dialog's placeholder control.
  EXPECT_EQ(placeholder, placed);
  EXPECT_TRUE(bar.IsWindowVisible());
  EXPECT_EQ(view_->GetPlayer().Get(), view_->GetVideoWnd().GetModel().Get());
  // Stopped: only Play.
  EXPECT_FALSE(Style(bar, ID_QV_DVD_PLAY) & TBBS_DISABLED);
  EXPECT_TRUE(Style(bar, ID_QV_DVD_PAUSE) & TBBS_DISABLED);
  EXPECT_TRUE(Style(bar, ID_QV_DVD_STOP) & TBBS_DISABLED);
  // Mute switches the button's picture.
  const int soundImage = bar.GetButton(bar.CommandToIndex(ID_QV_DVD_MUTE))->GetImage();
  Command(ID_QV_DVD_MUTE);
  EXPECT_TRUE(view_->GetPlayer()->IsMuted());
  EXPECT_NE(soundImage, bar.GetButton(bar.CommandToIndex(ID_QV_DVD_MUTE))->GetImage());
  // The command toggles: a second one turns the sound on again and brings back the very picture
  // remembered before.
  Command(ID_QV_DVD_MUTE);
  EXPECT_FALSE(view_->GetPlayer()->IsMuted());
  EXPECT_EQ(soundImage, bar.GetButton(bar.CommandToIndex(ID_QV_DVD_MUTE))->GetImage());
}

TEST_F(SourceViewTest, PlaysTheSelectedChapterAndFollowsANewChoice) {
  CMFCToolBar& bar = view_->GetPlayerBar();
  SmartPtr<CQVCONVPlayer> player = view_->GetPlayer();
  CTreeCtrl& tree = view_->GetContentsView()->GetTree();
  tree.SelectItem(Chapter(1, 0));
  // Collects the texts of message boxes from here on, so an empty list later proves that playing
  // raised no complaint.
  BoxCapture boxes;
  Command(ID_QV_DVD_PLAY);
  EXPECT_TRUE(boxes.texts.empty());
  ASSERT_TRUE(player->GetStates()->IsRunning());
  // A length within 0.1 second of the chapter's shows that the chapter alone was opened and not
  // the whole title.
  EXPECT_NEAR(root_->GetTitle(1)->GetChapter(0)->GetDuration(), player->GetDuration(), 0.1);
  // The player keeps the window as an int, so the handle is cut to the same width before
  // comparing.
  EXPECT_EQ(static_cast<int>(reinterpret_cast<INT_PTR>(view_->GetVideoWnd().m_hWnd)), player->GetVideoWindowFrame());
  // The buttons follow the player's state with a delay, so the test waits for Play to become
  // disabled instead of checking at once.
  ASSERT_TRUE(WaitFor([&] { return (Style(bar, ID_QV_DVD_PLAY) & TBBS_DISABLED) != 0; }));
  EXPECT_FALSE(Style(bar, ID_QV_DVD_PAUSE) & TBBS_DISABLED);
  EXPECT_FALSE(Style(bar, ID_QV_DVD_STOP) & TBBS_DISABLED);

  // Pause: checked; Play resumes without reopening.
  Command(ID_QV_DVD_PAUSE);
  ASSERT_TRUE(WaitFor([&] { return player->GetStates()->IsPaused(); }));
  // Brings the buttons up to date now; the wait above watched the player, not the toolbar.
  view_->RefreshToolbar();
  EXPECT_TRUE(Style(bar, ID_QV_DVD_PAUSE) & TBBS_CHECKED);
  EXPECT_FALSE(Style(bar, ID_QV_DVD_PLAY) & TBBS_DISABLED);

  // Another chapter chosen in the tree while the preview plays: it alone plays.
  tree.SelectItem(Chapter(1, 2));
  // Waits for both conditions together: the third chapter's length and a running state. The player
  // was paused just above, so the new choice also has to start it again.
  ASSERT_TRUE(WaitFor([&] {
    return std::fabs(root_->GetTitle(1)->GetChapter(2)->GetDuration() - player->GetDuration()) < 0.1 &&
           player->GetStates()->IsRunning();
  }));
  // The structure's own choice is untouched by the preview.
  EXPECT_TRUE(root_->GetTitle(0)->GetChapter(0)->IsSelected());

  Command(ID_QV_DVD_STOP);
  ASSERT_TRUE(WaitFor([&] { return player->GetStates()->IsStopped(); }));
  view_->RefreshToolbar();
  EXPECT_TRUE(Style(bar, ID_QV_DVD_STOP) & TBBS_DISABLED);
  EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(SourceViewTest, PlayWithoutAChosenItemSaysSoAndPlaysTheDisc) {
  view_->GetContentsView()->GetTree().SelectItem(nullptr);
  BoxCapture boxes;
  Command(ID_QV_DVD_PLAY);
  // Exactly one message, and it does not end the command: after it the player is running.
  ASSERT_EQ(1u, boxes.texts.size());
  EXPECT_EQ("No chapters/titles are selected for preview", boxes.texts[0]);
  EXPECT_TRUE(view_->GetPlayer()->GetStates()->IsRunning());
}

// The view's player is its own: another player is left alone.
TEST_F(SourceViewTest, ThePreviewPlayerIsTheViewsOwn) {
  // A separate player in the same process. It must stay without a source and stopped while the
  // view's player runs.
  SmartPtr<CQVCONVPlayer> main(new CQVCONVPlayer);
  EXPECT_NE(main.Get(), view_->GetPlayer().Get());
  view_->GetContentsView()->GetTree().SelectItem(Chapter(0, 0));
  Command(ID_QV_DVD_PLAY);
  EXPECT_TRUE(view_->GetPlayer()->GetStates()->IsRunning());
  EXPECT_FALSE(main->HasSource());
  EXPECT_TRUE(main->GetStates()->IsStopped());
}

// Enter on a chapter plays it at once; Enter on a title does not.
TEST_F(SourceViewTest, EnterOnAChapterPlaysIt) {
  CQVCONVDVDSourceContentsView* contents = view_->GetContentsView();
  CTreeCtrl& tree = contents->GetTree();
  auto enter = [&] {
    NMTVKEYDOWN key{};
    // Builds the notification a tree sends its parent on a key press, so the handler is tested
    // without keyboard focus.
    key.hdr = NMHDR{tree.m_hWnd, IDC_QV_DVD_TREE, UINT(TVN_KEYDOWN)};
    key.wVKey = VK_RETURN;
    contents->SendMessage(WM_NOTIFY, IDC_QV_DVD_TREE, reinterpret_cast<LPARAM>(&key));
    Pump();
  };
  tree.SelectItem(Children(tree, tree.GetRootItem())[1]);
  enter();
  // With a title selected the key starts nothing, so the player is still in its initial stopped
  // state.
  EXPECT_TRUE(view_->GetPlayer()->GetStates()->IsStopped());
  tree.SelectItem(Chapter(0, 1));
  enter();
  ASSERT_TRUE(view_->GetPlayer()->GetStates()->IsRunning());
  EXPECT_NEAR(root_->GetTitle(0)->GetChapter(1)->GetDuration(), view_->GetPlayer()->GetDuration(), 0.1);
}

// The player's error reaches the user with the library's reason.
TEST_F(SourceViewTest, PlayerErrorsAreShown) {
  SmartPtr<CQVCONVPlayer> player = view_->GetPlayer();
  // The error message is sent to the player's notification window directly, with the HRESULT in
  // lParam, so no unplayable disc is needed to cause one.
  BoxCapture boxes;
  ::SendMessage(player->GetNotifyWnd()->GetSafeHwnd(), player->GetNotifyMessage(), zrmmPlay_Notify_Error,
                static_cast<LPARAM>(VFW_E_NOT_FOUND));
  ASSERT_EQ(1u, boxes.texts.size());
  // The expected text is put together by the same helpers, so the test fixes its two parts, the
  // general sentence and the reason, without depending on the reason's wording.
  EXPECT_EQ(std::string(FormatErrorDetails("Error occurred while playing file.", GetHResultText(VFW_E_NOT_FOUND))),
            boxes.texts[0]);
}

// Tab from a page's last control tells the process's focus watcher that the focus leaves.
TEST_F(SourceViewTest, TabFromAPagesLastControlTellsTheFocusWatcher) {
  // Notes the ids of the messages it gets, in order, so both a missing and a repeated message
  // would show.
  class Recorder : public CRefCountImpl<CZRObserverDispatcher> {
   public:
    void OnNotify(ISubject*, IMessage* message) override { ids.push_back(message->GetId()); }
    std::vector<int> ids;
  };
  SmartPtr<Recorder> recorder(new Recorder);
  GetFocusWatcher()->Attach(recorder.Get());
  CQVCONVDVDSourceContentsView* contents = view_->GetContentsView();
  // Starting from null gives the page's first tab stop. Asking for the one before it wraps round
  // to the last, so the test does not depend on which control that is.
  HWND first = ::GetNextDlgTabItem(contents->m_hWnd, nullptr, FALSE);
  HWND last = ::GetNextDlgTabItem(contents->m_hWnd, first, TRUE);
  ASSERT_NE(nullptr, last);
  ::SetFocus(last);
  MSG key{};
  key.hwnd = last;
  key.message = WM_KEYDOWN;
  key.wParam = VK_TAB;
  // The key goes straight to the page's message filter instead of through a message loop. Shift is
  // not pressed, so the move is a forward one.
  contents->PreTranslateMessage(&key);
  // Detached before the check, so that the watcher no longer refers to the recorder when the test
  // ends and the watcher is released.
  GetFocusWatcher()->Detach(recorder.Get());
  EXPECT_EQ(std::vector<int>{ZRMSG_FOCUS_TAB_FORWARD}, recorder->ids);
  ReleaseFocusWatcher();
}

// ---- chapter selection dialog ----

TEST_F(DvdViewsTest, DialogInsistsOnAChapterAndHandsBackTheChoice) {
  SmartPtr<CQVCONVDVDStructRoot> root = Read(dvd_);
  ASSERT_FALSE(root.IsNull());
  // Both rounds use the same structure, so the second begins with the first one's choice; the
  // steps clear it before they test OK.
  for (BOOL split : {TRUE, FALSE}) {
    SCOPED_TRACE(split);
    CQVCONVEditDVDFeaturesDlg dlg(split, &host_);
    dlg.SetModel(root.Get());
    BoxCapture boxes;
    // splitShown starts with the opposite of what is expected and the others with false, so the
    // checks fail if the steps below never get to run.
    bool splitShown = !split, stayedOpen = false, titleRight = false;
    std::vector<std::string> afterFirstOk;
    // The steps are handed over before DoModal blocks and run while the dialog is open. They use
    // the locals by reference and report back through them.
    host_.During([&] {
      HWND box = nullptr;
      // The window handle exists before the dialog has finished building its content, so the wait
      // covers the source view as well.
      ASSERT_TRUE(WaitFor([&] { return (box = dlg.GetSafeHwnd()) != nullptr && dlg.GetSourceView() != nullptr; }));
      titleRight = TextOf(box) == "Select DVD Chapters";
      EXPECT_TRUE(pdtest::Picture(box, split ? "dvd_chapters_dialog" : "dvd_chapters_dialog_edit"));
      splitShown = ::IsWindowVisible(::GetDlgItem(box, IDC_QV_DVD_SPLIT)) != FALSE;
      CQVCONVDVDSourceContentsView* contents = dlg.GetSourceView()->GetContentsView();
      contents->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_QV_DVD_SELECT_NONE, BN_CLICKED),
                            LPARAM(contents->GetDlgItem(IDC_QV_DVD_SELECT_NONE)->m_hWnd));
      dlg.SendMessage(WM_COMMAND, IDOK);
      // Copied before the second OK, so that a message raised by that one could not be mistaken
      // for this one.
      afterFirstOk = boxes.texts;
      stayedOpen = ::IsWindow(box) && ::IsWindowVisible(box);
      // Chapters 1 and 3 of the second title.
      CTreeCtrl& tree = contents->GetTree();
      HTREEITEM title = Children(tree, tree.GetRootItem())[1];
      for (int c : {0, 2}) {
        HTREEITEM chapter = Children(tree, title)[size_t(c)];
        // Here the apply message is sent, not posted, so the structure has the chapter before OK
        // is pressed.
        contents->SetCheckState(chapter, 1);
        contents->SendMessage(WM_QV_DVD_APPLY_CHECK, 0, reinterpret_cast<LPARAM>(chapter));
      }
      // The box is hidden in the mode without a split, so it is ticked only where the user could
      // reach it.
      if (split) ::SendDlgItemMessage(box, IDC_QV_DVD_SPLIT, BM_SETCHECK, BST_CHECKED, 0);
      dlg.SendMessage(WM_COMMAND, IDOK);
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_TRUE(titleRight);
    EXPECT_EQ(split != FALSE, splitShown);
    EXPECT_EQ(std::vector<std::string>{"No chapters selected, you should at least select one chapter to continue."},
              afterFirstOk);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(split, dlg.IsSplitChosen());
    // The caller's structure holds the choice.
    for (int t = 0; t < 2; ++t)
      for (int c = 0; c < root->GetTitle(t)->GetChapterCount(); ++c)
        EXPECT_EQ(t == 1 && c != 1, root->GetTitle(t)->GetChapter(c)->IsSelected()) << t << "." << c;
    // Still the one message from the first OK: the second, with two chapters chosen, closed the
    // dialog without complaint.
    EXPECT_EQ(1u, boxes.texts.size());
  }
}

TEST_F(DvdViewsTest, CancelEndsTheDialogWithCancel) {
  SmartPtr<CQVCONVDVDStructRoot> root = Read(dvd_);
  ASSERT_FALSE(root.IsNull());
  // A flat list in title and chapter order; the list taken afterwards is built the same way, so
  // the two compare position by position.
  std::vector<bool> before;
  for (int t = 0; t < root->GetTitleCount(); ++t)
    for (int c = 0; c < root->GetTitle(t)->GetChapterCount(); ++c)
      before.push_back(root->GetTitle(t)->GetChapter(c)->IsSelected());
  CQVCONVEditDVDFeaturesDlg dlg(FALSE, &host_);
  dlg.SetModel(root.Get());
  host_.During([&] {
    ASSERT_TRUE(WaitFor([&] { return dlg.GetSafeHwnd() != nullptr; }));
    dlg.SendMessage(WM_COMMAND, IDCANCEL);
  });
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
  EXPECT_FALSE(dlg.IsSplitChosen());
  std::vector<bool> after;
  for (int t = 0; t < root->GetTitleCount(); ++t)
    for (int c = 0; c < root->GetTitle(t)->GetChapterCount(); ++c)
      after.push_back(root->GetTitle(t)->GetChapter(c)->IsSelected());
  EXPECT_EQ(before, after);
}

// The shell's entry: the editing mode offers no split and hands back OK.
TEST_F(DvdViewsTest, TheShellRunsTheDialogInItsTwoModes) {
  SmartPtr<CQVCONVDVDStructRoot> root = Read(dvd_);
  ASSERT_FALSE(root.IsNull());
  // Mode 0 edits an existing choice and hides the split box; mode 1 offers it. The structure comes
  // from the disc with chapters already selected, so OK closes the dialog at once.
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    bool splitShown = false;
    host_.During([&] {
      HWND box = nullptr;
      ASSERT_TRUE(WaitFor([&] {
        // The dialog object is created inside RunDVDFeaturesDialog and cannot be reached from
        // here, so its window is found as the active one with the expected title.
        box = ::GetActiveWindow();
        return box != nullptr && TextOf(box) == "Select DVD Chapters";
      }));
      splitShown = ::IsWindowVisible(::GetDlgItem(box, IDC_QV_DVD_SPLIT)) != FALSE;
      if (splitShown) ::SendDlgItemMessage(box, IDC_QV_DVD_SPLIT, BM_SETCHECK, BST_CHECKED, 0);
      ::SendMessage(box, WM_COMMAND, IDOK, 0);
    });
    // -1 is neither TRUE nor FALSE, so the check below also proves that the function sets the
    // value in both modes.
    BOOL perChapter = -1;
    EXPECT_EQ(IDOK, RunDVDFeaturesDialog(&host_, mode, root.Get(), perChapter));
    EXPECT_EQ(mode == 1, splitShown);
    EXPECT_EQ(mode == 1 ? TRUE : FALSE, perChapter);
  }
}

// ---- real input ----

class DvdViewsDesktop : public DvdViewsTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(zr::ui::Initialize());
    // The folders and the runtime are made only once the desktop runs; without one the tests are
    // skipped and the encoding is saved.
    if (desktop_.Start()) MakeFixtures();
  }
  static void TearDownTestSuite() {
    // Without a desktop MakeFixtures did not run, so there is no runtime to shut down.
    if (!desktop_.Running()) return;
    desktop_.Stop();
    DvdViewsTest::TearDownTestSuite();
  }
  void SetUp() override {
    // GTEST_SKIP returns at once, before the base class makes its host window; the base TearDown
    // copes with that.
    if (!desktop_.Running()) GTEST_SKIP() << "needs a real X server, openbox and xdotool: runs under xvfb-run";
    DvdViewsTest::SetUp();
  }
  static pdtest::Desktop desktop_;
};
pdtest::Desktop DvdViewsDesktop::desktop_;

// The middle of a tree item's check box, in the tree's client coordinates.
CPoint CheckBoxOf(CTreeCtrl& tree, HTREEITEM item) {
  CRect text;
  // TRUE asks for the rectangle of the label alone, so its left edge lies to the right of the
  // check box.
  tree.GetItemRect(item, &text, TRUE);
  // Steps left from the label until the hit test reports the state icon, which is the box's right
  // edge. Five pixels further in is a point inside it: a first hit at x = 57 gives 52.
  for (int x = text.left - 1; x >= 0; --x) {
    UINT flags = 0;
    tree.HitTest(CPoint(x, text.CenterPoint().y), &flags);
    if (flags & TVHT_ONITEMSTATEICON) return CPoint(x - 5, text.CenterPoint().y);
  }
  // Reached when no pixel to the left counted as a box; ten pixels left of the label is then the
  // best estimate.
  return CPoint(text.left - 10, text.CenterPoint().y);
}

// Ticks with the mouse, plays and pauses from the toolbar, and confirms with OK.
TEST_F(DvdViewsDesktop, X11TickChaptersPlayPauseAndPressOk) {
  SmartPtr<CQVCONVDVDStructRoot> root = Read(dvd_);
  ASSERT_FALSE(root.IsNull());
  // Clears the choice the disc was read with, so that at the end the two clicked chapters are the
  // whole choice.
  root->SelectAllChapters(false);
  CQVCONVEditDVDFeaturesDlg dlg(TRUE, &host_);
  dlg.SetModel(root.Get());
  bool ran = false, paused = false;
  host_.During([&] {
    ASSERT_TRUE(WaitFor([&] { return dlg.GetSafeHwnd() != nullptr && dlg.GetSourceView() != nullptr; }));
    ASSERT_TRUE(pdtest::Exposed(dlg.m_hWnd));
    pdtest::Activate(dlg.m_hWnd);
    CQVCONVDVDSourceView* view = dlg.GetSourceView();
    CTreeCtrl& tree = view->GetContentsView()->GetTree();
    HTREEITEM title = Children(tree, tree.GetRootItem())[1];
    // A title that is not the current one starts collapsed, and real clicks need its chapters to
    // be visible.
    tree.Expand(title, TVE_EXPAND);
    Pump();
    for (int c : {0, 2}) {
      HTREEITEM chapter = Children(tree, title)[size_t(c)];
      const CPoint box = CheckBoxOf(tree, chapter);
      ASSERT_TRUE(pdtest::Click(tree.m_hWnd, box.x, box.y));
      // Mouse input arrives through the X server some time after the click, so the test waits for
      // each chapter to change before it moves on.
      ASSERT_TRUE(WaitFor([&] { return root->GetTitle(1)->GetChapter(c)->IsSelected(); })) << c;
    }
    // Play the chosen chapter (selected by the click), then pause.
    CMFCToolBar& bar = view->GetPlayerBar();
    CRect play, pause;
    bar.GetItemRect(bar.CommandToIndex(ID_QV_DVD_PLAY), &play);
    bar.GetItemRect(bar.CommandToIndex(ID_QV_DVD_PAUSE), &pause);
    SmartPtr<CQVCONVPlayer> player = view->GetPlayer();
    ASSERT_TRUE(pdtest::Click(bar.m_hWnd, play.CenterPoint().x, play.CenterPoint().y));
    ran = WaitFor([&] { return player->GetStates()->IsRunning(); });
    // Pause becomes enabled a little after the player starts, and a click on a disabled button
    // would be lost.
    ASSERT_TRUE(WaitFor([&] { return !(bar.GetButtonStyle(bar.CommandToIndex(ID_QV_DVD_PAUSE)) & TBBS_DISABLED); }));
    ASSERT_TRUE(pdtest::Click(bar.m_hWnd, pause.CenterPoint().x, pause.CenterPoint().y));
    paused = WaitFor([&] { return player->GetStates()->IsPaused(); });
    // OK with the mouse.
    CWnd* ok = dlg.GetDlgItem(IDOK);
    CRect r;
    // Client coordinates of the button itself, which is also the window the click is aimed at.
    ok->GetClientRect(&r);
    ASSERT_TRUE(pdtest::Click(ok->m_hWnd, r.CenterPoint().x, r.CenterPoint().y));
  });
  EXPECT_EQ(IDOK, dlg.DoModal());
  EXPECT_TRUE(ran);
  EXPECT_TRUE(paused);
  // The second title has three chapters: 0 and 2 were clicked, 1 was not.
  for (int c = 0; c < 3; ++c) EXPECT_EQ(c != 1, root->GetTitle(1)->GetChapter(c)->IsSelected()) << c;
  EXPECT_FALSE(root->GetTitle(0)->HasSelectedChapters());
}

}  // namespace
