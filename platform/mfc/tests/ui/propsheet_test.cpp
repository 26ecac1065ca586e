// Property sheets: leaving and entering pages through the tabs, Apply enabled by changes, OK and
// Cancel reaching the pages that were made, data exchange on page changes, wizards and modeless
// sheets.
#include <afxwin.h>
#include <afxdlgs.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "zr_ui.h"

namespace {

// Template ids. The pages load their dialogs by them, and the wizard test also returns one from
// OnWizardNext to name the page to jump to.
const UINT kIddFirst = 301, kIddSecond = 302, kIddThird = 303;
const UINT kIdsSecond = 310;
const UINT kIdcValue = 1000;

// One log shared by the pages and the script steps, so it gives the order of events across pages.
// It is cleared before each test and again before each table case.
std::vector<std::string> g_log;

// The separator goes in only once the text has something in it: the entries "A init" and "A set"
// become "A init A set", with no space at either end.
std::string Joined() {
  std::string s;
  for (const std::string& e : g_log) s += (s.empty() ? "" : " ") + e;
  return s;
}

// The three templates share this one edit field, so DoDataExchange finds kIdcValue on whichever
// page is made.
const DLGITEMTEMPLATE kPageItems[] = {
    {.style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, .x = 7, .y = 7, .cx = 60, .cy = 12,
     .id = kIdcValue, .windowClass = "Edit", .title = ""},
};
const DLGTEMPLATE kFirst = {.style = WS_CHILD | DS_SETFONT, .cdit = 1, .cx = 180, .cy = 90, .title = "First",
                            .pointsize = 8, .typeface = "MS Shell Dlg", .items = kPageItems};
// Larger: the sheet's page area follows the largest page.
const DLGTEMPLATE kSecond = {.style = WS_CHILD | WS_CAPTION | DS_SETFONT, .cdit = 1, .cx = 260, .cy = 140,
                             .title = "Template title", .pointsize = 8, .typeface = "MS Shell Dlg", .items = kPageItems};
// Same size as the first page, which leaves the second (260 x 140 against 180 x 90) the largest
// both ways. The layout test depends on that.
const DLGTEMPLATE kThird = {.style = WS_CHILD | DS_SETFONT, .cdit = 1, .cx = 180, .cy = 90, .title = "Third",
                            .pointsize = 8, .typeface = "MS Shell Dlg", .items = kPageItems};
const win32::ResourceItem kResources[] = {win32::DialogResource(kIddFirst, kFirst),
                                          win32::DialogResource(kIddSecond, kSecond),
                                          win32::DialogResource(kIddThird, kThird)};
// Differs on purpose from the second template's own title, so that a caption shows which of the
// two it came from.
const win32::StringItem kStrings[] = {{kIdsSecond, "Second"}};
ZR_DECLARE_RESOURCES(kResources, kStrings);

// A page that logs its overridables as "<name> <event>" and exchanges one number.
class CLogPage : public CPropertyPage {
 public:
  // With caption 0 the page takes its title from the template; any other value is a string id that
  // goes before that title.
  CLogPage(UINT idd, const char* name, UINT caption = 0) : CPropertyPage(idd, caption), m_name(name) {}
  std::string m_name;
  // What the field shows first. A case that expects 5 afterwards typed nothing into the first
  // page.
  int m_value = 5;
  BOOL m_bRefuseLeave = FALSE;
  // The answer of OnWizardNext: 0 goes on to the following page, a template id goes to the page
  // with that id.
  LRESULT m_wizardNext = 0;

 protected:
  void Log(const char* what) { g_log.push_back(m_name + " " + what); }
  void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, kIdcValue, m_value); }
  BOOL OnInitDialog() override {
    Log("init");
    // The base call puts m_value into the field, and that raises EN_CHANGE. m_bReady must still be
    // FALSE here, or a page would count as modified as soon as it opened and the first "apply:0"
    // would read "apply:1".
    BOOL r = CPropertyPage::OnInitDialog();
    m_bReady = TRUE;  // the members are shown: changes from now on are the user's
    return r;
  }
  BOOL OnSetActive() override {
    Log("set");
    return CPropertyPage::OnSetActive();
  }
  // The attempt is logged even when it is refused. A refusal skips the base call, so the field is
  // not read into m_value and the page stays.
  BOOL OnKillActive() override {
    Log("kill");
    return !m_bRefuseLeave && CPropertyPage::OnKillActive();
  }
  BOOL OnApply() override {
    Log("apply");
    return CPropertyPage::OnApply();
  }
  void OnReset() override {
    Log("reset");
    CPropertyPage::OnReset();
  }
  // Only the page shown is asked, while the reset that follows goes to each page made: the log
  // reads "B query A reset B reset".
  BOOL OnQueryCancel() override {
    Log("query");
    return TRUE;
  }
  LRESULT OnWizardNext() override {
    Log("next");
    return m_wizardNext;
  }
  BOOL OnWizardFinish() override {
    Log("finish");
    return TRUE;
  }
  // SetModified is what enables Apply. Changes made while the page is still filling its field are
  // left out.
  afx_msg void OnValueChanged() {
    if (m_bReady) SetModified(TRUE);
  }
  BOOL m_bReady = FALSE;
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CLogPage, CPropertyPage)
  ON_EN_CHANGE(kIdcValue, OnValueChanged)
END_MESSAGE_MAP()

// A sheet that runs a script once its modal loop waits for input.
class CScriptSheet : public CPropertySheet {
 public:
  using CPropertySheet::CPropertySheet;
  std::function<void(CScriptSheet&)> m_script;
  // Counts the idle messages, so that the script runs at the first one only.
  int m_kicks = 0;

  // Sends real mouse messages to the middle of the tab, because selecting it with SetCurSel would
  // not notify the sheet and no page could refuse to leave. A tab from 0 to 40 across and 0 to 20
  // down is clicked at (20, 10).
  void ClickTab(int i) {
    CTabCtrl* tab = GetTabControl();
    RECT r{};
    tab->GetItemRect(i, &r);
    tab->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    tab->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  }
  // Sends what the button itself would send and returns once the sheet has handled it. It does not
  // look at whether the button is visible or enabled.
  void Press(int id) { SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Button(id))); }
  HWND Button(int id) const { return ::GetDlgItem(m_hWnd, id); }
  // Reads the button's own style bit, so the answer does not depend on whether the sheet around it
  // is visible.
  bool Shown(int id) const { return (::GetWindowLong(Button(id), GWL_STYLE) & WS_VISIBLE) != 0; }

 protected:
  // The modal loop sends this message when its queue is empty; by then the sheet and its first
  // page exist. The count goes up before the script starts, so idle messages that arrive while the
  // script runs do not start it again. FALSE asks for no further idle work.
  afx_msg LRESULT OnKickIdle(WPARAM, LPARAM) {
    if (m_kicks++ == 0 && m_script) m_script(*this);
    return FALSE;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CScriptSheet, CPropertySheet)
  ON_MESSAGE(WM_KICKIDLE, OnKickIdle)
END_MESSAGE_MAP()

class MfcPropertySheets : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The last argument 0 keeps a platform already set in the environment. Qt reads the variable
    // when its application object is made, so this comes before Initialize.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_TRUE(zr::ui::Initialize());
  }
  static void TearDownTestSuite() { zr::ui::Shutdown(); }
  void SetUp() override { g_log.clear(); }
};

// One step of a script: a tab clicked, a button pressed, a value typed, or a state noted in the log.
struct Step {
  // arg is a tab index for kTab, a button id for kPress and a page index for kType, which alone
  // uses text. The two kinds that note a state use neither.
  enum Kind { kTab, kPress, kType, kNoteApply, kNoteActive } kind;
  int arg = 0;
  const char* text = nullptr;
};

TEST_F(MfcPropertySheets, TheSheetDrivesItsPagesThroughTabsAndButtons) {
  // Each case gets new pages and a new sheet, and its log must match exactly. With OK after a
  // visit to the second tab, the third page never appears in the log, since it was never made. In
  // the Apply case the typed 17 is read when the page is asked to let go, then applied; the Cancel
  // after it does not take it back, so the member ends at 17.
  struct Case {
    const char* name;
    DWORD flags;
    int refusing;  // the page whose OnKillActive refuses, -1 none
    std::vector<Step> steps;
    INT_PTR result;
    const char* log;
    int firstValue;  // the first page's member afterwards
  } cases[] = {
      {"cancel applies nothing", 0, -1, {{Step::kTab, 1}, {Step::kPress, IDCANCEL}}, IDCANCEL,
       "A init A set A kill B init B set B query A reset B reset", 5},
      {"ok applies every page made, and only those", 0, -1, {{Step::kTab, 1}, {Step::kPress, IDOK}}, IDOK,
       "A init A set A kill B init B set B kill A apply B apply", 5},
      {"apply waits for a change and takes the values",
       0,
       -1,
       {{Step::kNoteApply},
        {Step::kType, 0, "17"},
        {Step::kNoteApply},
        {Step::kPress, ID_APPLY_NOW},
        {Step::kNoteApply},
        {Step::kPress, IDCANCEL}},
       IDCANCEL,
       "A init A set apply:0 apply:1 A kill A apply apply:0 A query A reset",
       17},
      {"a page that refuses to go keeps its tab",
       0,
       0,
       {{Step::kTab, 1}, {Step::kNoteActive}, {Step::kPress, IDOK}, {Step::kPress, IDCANCEL}},
       IDCANCEL,
       "A init A set A kill active:0 A kill A query A reset",
       5},
      {"the values go and come back with the page",
       0,
       -1,
       {{Step::kType, 0, "9"}, {Step::kTab, 2}, {Step::kTab, 0}, {Step::kPress, IDOK}},
       IDOK,
       "A init A set A kill C init C set C kill A set A kill A apply C apply",
       9},
      {"without apply now", PSH_NOAPPLYNOW, -1, {{Step::kNoteApply}, {Step::kPress, IDOK}}, IDOK,
       "A init A set hidden A kill A apply", 5},
  };
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_log.clear();
    // The sheet is declared after the pages it points to, so it is destroyed before them.
    CLogPage a(kIddFirst, "A"), b(kIddSecond, "B", kIdsSecond), third(kIddThird, "C");
    CLogPage* pages[] = {&a, &b, &third};
    if (c.refusing >= 0) pages[c.refusing]->m_bRefuseLeave = TRUE;
    CScriptSheet sheet("Settings", &owner);
    // Added to the flags the constructor set, and before DoModal, which builds the sheet from
    // them.
    sheet.m_psh.dwFlags |= c.flags;
    for (CLogPage* p : pages) sheet.AddPage(p);
    // Runs inside DoModal below, so the locals it refers to are still alive.
    sheet.m_script = [&](CScriptSheet& s) {
      for (const Step& step : c.steps) {
        switch (step.kind) {
          case Step::kTab:
            s.ClickTab(step.arg);
            break;
          case Step::kPress:
            // The first refusal leaves the sheet up; the button after it ends it.
            if (s.m_hWnd != nullptr) s.Press(step.arg);
            break;
          case Step::kType:
            // Setting the text raises EN_CHANGE just as typing does, and that is what marks the
            // page modified. The page must have been made already.
            pages[step.arg]->SetDlgItemText(kIdcValue, step.text);
            break;
          case Step::kNoteApply:
            // Visibility is looked at first, so a button that is not shown is logged as "hidden"
            // whatever its enabled state.
            g_log.push_back(!s.Shown(ID_APPLY_NOW) ? "hidden"
                                                   : "apply:" + std::to_string(::IsWindowEnabled(s.Button(ID_APPLY_NOW))));
            break;
          case Step::kNoteActive:
            // After a refusal the tab control must have gone back to the page that stayed. If the
            // two indexes differ, the extra words make the log comparison fail.
            g_log.push_back("active:" + std::to_string(s.GetActiveIndex()) +
                            (s.GetTabControl()->GetCurSel() == s.GetActiveIndex() ? "" : " tab differs"));
            break;
        }
      }
    };
    EXPECT_EQ(sheet.DoModal(), c.result);
    EXPECT_EQ(Joined(), c.log);
    EXPECT_EQ(a.m_value, c.firstValue);
    EXPECT_EQ(sheet.m_hWnd, nullptr);
    EXPECT_TRUE(owner.IsWindowEnabled()) << "the owner comes back";
  }
  owner.DestroyWindow();
}

TEST_F(MfcPropertySheets, PagesAreListedTitledAndLaidOut) {
  CLogPage a(kIddFirst, "A"), b(kIddSecond, "B", kIdsSecond), third(kIddThird, "C");
  // The last argument is the index of the page to open with.
  CScriptSheet sheet("Settings", nullptr, 2);
  sheet.AddPage(&a);
  sheet.AddPage(&b);
  sheet.AddPage(&third);
  EXPECT_EQ(sheet.GetPageCount(), 3);
  EXPECT_EQ(sheet.GetPage(1), &b);
  EXPECT_EQ(sheet.GetPageIndex(&third), 2);
  EXPECT_EQ(sheet.GetActiveIndex(), 2) << "the page chosen at construction";
  EXPECT_EQ(sheet.GetActivePage(), &third);
  EXPECT_EQ(b.GetCaption(), "Second") << "the caption string before the template's title";
  EXPECT_EQ(a.GetCaption(), "First");
  sheet.m_script = [&](CScriptSheet& s) {
    EXPECT_EQ(Joined(), "C init C set") << "only the first page shown is made";
    EXPECT_EQ(s.GetTabControl()->GetItemCount(), 3);
    TCHAR text[32] = {};
    TCITEM item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 32;
    s.GetTabControl()->GetItem(1, &item);
    EXPECT_STREQ(text, "Second");
    CString title;
    s.GetWindowText(title);
    EXPECT_EQ(title, "Settings");
    // The page area holds the largest page; the buttons stand below it, right-aligned with it.
    RECT page{}, largest{0, 0, kSecond.cx, kSecond.cy}, tab{}, ok{}, cancel{}, apply{};
    ::GetWindowRect(third.m_hWnd, &page);
    ::MapDialogRect(s.m_hWnd, &largest);
    // The rectangle started at (0, 0) in dialog units, so after the mapping its right and bottom
    // are the width and height in pixels. The page measured is the third, whose own template is
    // smaller, yet it fills the whole area.
    EXPECT_EQ(page.right - page.left, largest.right);
    EXPECT_EQ(page.bottom - page.top, largest.bottom);
    s.GetTabControl()->GetWindowRect(&tab);
    ::GetWindowRect(s.Button(IDOK), &ok);
    ::GetWindowRect(s.Button(IDCANCEL), &cancel);
    ::GetWindowRect(s.Button(ID_APPLY_NOW), &apply);
    EXPECT_GT(ok.top, page.bottom);
    EXPECT_EQ(apply.right, tab.right) << "Help is not shown, Apply takes its place";
    EXPECT_LT(ok.right, cancel.left);
    EXPECT_LT(cancel.right, apply.left);
    EXPECT_FALSE(s.Shown(IDHELP));
    EXPECT_EQ(::GetWindow(s.m_hWnd, GW_CHILD), third.m_hWnd) << "the page lies over the tabs, first in tab order";
    EXPECT_FALSE(s.Shown(ID_WIZNEXT));
    // Removing the page shown shows the one that takes its place; a page added later gets a tab.
    EXPECT_EQ(reinterpret_cast<HWND>(s.SendMessage(PSM_GETCURRENTPAGEHWND)), third.m_hWnd);
    // The page shown was the last one, so no page moves into index 2 and the sheet shows index 1
    // instead. The removed page loses its window without a kill or reset in the log.
    s.RemovePage(2);
    EXPECT_EQ(third.m_hWnd, nullptr);
    EXPECT_EQ(s.GetActivePage(), &b);
    EXPECT_EQ(s.GetTabControl()->GetCurSel(), 1);
    // The page gets only a tab here. It is not made again, which is why the final log has no
    // second "C init" and no "C reset".
    s.AddPage(&third);
    EXPECT_EQ(s.GetTabControl()->GetItemCount(), 3);
    EXPECT_TRUE(s.SetActivePage(&a));
    EXPECT_TRUE(a.IsWindowVisible());
    EXPECT_FALSE(b.IsWindowVisible());
    s.Press(IDCANCEL);
  };
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
  EXPECT_EQ(Joined(), "C init C set B init B set B kill A init A set A query A reset B reset");
}

TEST_F(MfcPropertySheets, AWizardGoesForwardAndFinishes) {
  CLogPage a(kIddFirst, "A"), b(kIddSecond, "B"), third(kIddThird, "C");
  a.m_wizardNext = kIddThird;  // jumps over the second page
  CScriptSheet sheet("Wizard");
  sheet.AddPage(&a);
  sheet.AddPage(&b);
  sheet.AddPage(&third);
  sheet.SetWizardMode();
  std::vector<std::string> shown;
  sheet.m_script = [&](CScriptSheet& s) {
    // Writes down the visible buttons by id in the order of the list, with "-" after a disabled
    // one, and then whether the tabs show. Only Back and Next with Back disabled gives "<back>-
    // <next> 2 no tabs", where 2 is IDCANCEL.
    auto note = [&] {
      std::string t;
      for (int id : {IDOK, ID_APPLY_NOW, ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, IDCANCEL})
        if (s.Shown(id)) t += std::to_string(id) + (::IsWindowEnabled(s.Button(id)) ? "" : "-") + " ";
      t += s.GetTabControl()->IsWindowVisible() ? "tabs" : "no tabs";
      shown.push_back(t);
    };
    s.SetWizardButtons(PSWIZB_NEXT);
    note();
    s.Press(ID_WIZNEXT);
    EXPECT_EQ(s.GetActivePage(), &third);
    s.SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    note();
    s.Press(ID_WIZFINISH);
  };
  EXPECT_EQ(sheet.DoModal(), ID_WIZFINISH);
  // The second page is missing because the jump went over it, so it was never made. Finish ends
  // the sheet without a kill of the last page.
  EXPECT_EQ(Joined(), "A init A set A next A kill C init C set C finish");
  const std::string back = std::to_string(ID_WIZBACK), next = std::to_string(ID_WIZNEXT),
                    finish = std::to_string(ID_WIZFINISH);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], back + "- " + next + " 2 no tabs");
  EXPECT_EQ(shown[1], back + " " + finish + " 2 no tabs");
}

TEST_F(MfcPropertySheets, AModelessSheetHasNoButtonsAndStaysUntilDestroyed) {
  CLogPage a(kIddFirst, "A"), b(kIddSecond, "B");
  // The plain class is enough: a modeless sheet returns from Create, so the test can act on it
  // directly without a script in a loop.
  CPropertySheet sheet("Modeless");
  sheet.AddPage(&a);
  sheet.AddPage(&b);
  ASSERT_TRUE(sheet.Create());
  EXPECT_TRUE(sheet.IsWindowVisible());
  for (int id : {IDOK, IDCANCEL, ID_APPLY_NOW}) EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(sheet.m_hWnd, id)));
  sheet.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  EXPECT_NE(sheet.m_hWnd, nullptr) << "Escape does not close it";
  EXPECT_TRUE(sheet.SetActivePage(1));
  // No "query" and no "reset": the cancel command sent above reached no page.
  EXPECT_EQ(Joined(), "A init A set A kill B init B set");
  EXPECT_TRUE(sheet.DestroyWindow());
  EXPECT_EQ(a.m_hWnd, nullptr);
  EXPECT_EQ(b.m_hWnd, nullptr);
}

}  // namespace
