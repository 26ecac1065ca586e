// The framework's dialogs driven from inside their modal loops: the message box with custom
// buttons, the overwrite question, the job-progress and wait dialogs and the count-down.
#include <afxwin.h>
#include <afxcmn.h>

#include <gtest/gtest.h>

#include <richedit.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/job_model.h"
#include "ui/count_down_dlg.h"
#include "ui/file_dialog.h"
#include "ui/job_ctrl_dlg.h"
#include "ui/message_box_ex.h"
#include "ui/overwrite_dlg.h"
#include "ui/ui_resource.h"
#include "dialog_test_support.h"
#include "zr_test.h"
#include "zr_ui.h"

namespace {

using namespace fwtest;

// The message box test sets no caption of its own and expects this name as the caption, so a
// change here has to be made there too.
CWinApp theApp("Qevaline Mobile");

// The result is in client coordinates, so its left and top are zero. It can be compared directly
// with what RectIn gives for the same dialog.
CRect ClientRectOf(HWND h) {
  CRect r;
  ::GetClientRect(h, &r);
  return r;
}

// GetWindowRect answers in screen coordinates. MapWindowPoints with a null source window moves
// them into the parent's client area, treating the rectangle as its two corner points.
CRect RectIn(HWND parent, HWND child) {
  CRect r;
  ::GetWindowRect(child, &r);
  ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The ids of the controls in tab order from the first tab stop.
std::vector<int> TabOrder(HWND dialog) {
  std::vector<int> ids;
  HWND first = ::GetNextDlgTabItem(dialog, nullptr, FALSE);
  // GetNextDlgTabItem wraps round at the end, so coming back to the first control ends the walk.
  // The limit of 20 ids stops a walk that runs into a circle without the first control in it.
  for (HWND h = first; h != nullptr && ids.size() < 20;) {
    ids.push_back(::GetDlgCtrlID(h));
    h = ::GetNextDlgTabItem(dialog, h, FALSE);
    if (h == first) break;
  }
  return ids;
}

// Equal within the rounding of a scaled layout.
void ExpectSameSize(const CRect& a, const CRect& b) {
  // Converting dialog units to pixels rounds positions and sizes separately, so two equal controls
  // may differ by a pixel or two.
  EXPECT_NEAR(a.Width(), b.Width(), 2);
  EXPECT_NEAR(a.Height(), b.Height(), 2);
}

// The key is posted, not sent: the modal loop then takes it from the queue and can treat it as a
// dialog key. A sent message would go straight to the window procedure and miss Enter, Escape and
// Break handling in the loop.
void Key(HWND target, UINT vk) { ::PostMessage(target, WM_KEYDOWN, vk, 0); }

// Adds the start and stop of the UI layer, once for the suite, to the owner window, driver and box
// capture that the base fixture sets up for each test.
class FwDialogs : public DialogFixture {
 protected:
  static void SetUpTestSuite() {
    // The last argument 0 keeps a platform already set in the environment, so the tests can also
    // run on a real display. It has to come before Initialize, as Qt reads the variable when the
    // application object is made.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_TRUE(zr::ui::Initialize());
  }
  static void TearDownTestSuite() { zr::ui::Shutdown(); }
};

// ---- the message box ----

HWND ActiveDialog() {
  // For boxes opened through ShowMessageBoxEx, where the test has no dialog object to ask for the
  // handle. It gives the dialog only while called from inside the modal loop, when the dialog is
  // the active window.
  HWND h = ::GetActiveWindow();
  return h;
}

// The number of lines of the text in a rich edit of that width with the dialog's font.
int LinesAtWidth(HWND dialog, const char* text, int width) {
  // Measures by wrapping the text in a temporary control instead of calculating. The control is a
  // child of the dialog, so it has to be destroyed before returning or it would stay among the
  // dialog's own controls.
  CRichEditCtrl edit;
  CWnd* parent = CWnd::FromHandle(dialog);
  EXPECT_TRUE(edit.Create(WS_CHILD | ES_MULTILINE | ES_READONLY, CRect(0, 0, width, 400), parent, 4000));
  edit.SetFont(parent->GetFont());
  edit.SetWindowText(text);
  // Without horizontal auto-scroll a multi-line edit wraps at its width, and the count includes
  // wrapped lines. The height of 400 has no influence on it.
  const int lines = edit.GetLineCount();
  edit.DestroyWindow();
  return lines;
}

// Geometry is read inside the modal loop into locals, because the windows are gone once DoModal
// returns; the layout is then checked from those copies. Sizes kept by the box object itself can
// still be asked for afterwards.
TEST_F(FwDialogs, TheMessageBoxFitsItsTextAndItsButtons) {
  const std::string longText =
      "Some conversion tasks are still running. Closing the program now stops every one of them, and the "
      "files they write stay unfinished on the disk. Do you want to stop the running conversions and close "
      "Qevaline Mobile now, or go on converting and close the program later when the queue is done?";
  struct Case {
    const char* name;
    std::string text;
  };
  for (const Case& c : {Case{"one word", "Stop?"}, Case{"long text", longText}}) {
    SCOPED_TRACE(c.name);
    CZRMessageBoxEx box(&owner_);
    // The first flag marks the default button, the second the one that closing answers. Here the
    // second is on No, so closing gives 101 although there is a button called Cancel with id 102.
    box.AddButton(100, TRUE, FALSE, "&Yes");
    box.AddButton(101, FALSE, TRUE, "&No");
    box.AddButton(102, FALSE, FALSE, "&Cancel");
    box.SetText(c.text.c_str());
    box.SetIcon(32514);
    box.SetShowCheckBox(TRUE);
    int halfLines = 0, textLines = 0;
    // The margins start as 10 by 10 dialog units. MapDialogRect turns them into pixels in place,
    // which needs the live dialog and its font.
    CRect client, text, yes, no, cancel, check, margins(0, 0, 10, 10);
    CString caption;
    // During posts a message to the driver window, so it must be called before DoModal blocks. The
    // function runs when the modal loop dispatches that message, by which time the box exists.
    driver_.During([&] {
      HWND h = box.m_hWnd;
      ASSERT_NE(h, nullptr);
      client = ClientRectOf(h);
      ::MapDialogRect(h, &margins);
      text = RectIn(h, ::GetDlgItem(h, 0xFFFF));
      yes = RectIn(h, ::GetDlgItem(h, 100));
      no = RectIn(h, ::GetDlgItem(h, 101));
      cancel = RectIn(h, ::GetDlgItem(h, 102));
      check = RectIn(h, ::GetDlgItem(h, IDC_ZR_MSGBOX_DONT_SHOW));
      textLines = static_cast<int>(::SendDlgItemMessage(h, 0xFFFF, EM_GETLINECOUNT, 0, 0));
      // Measured while the dialog lives, since the helper borrows its font and uses it as the
      // parent.
      halfLines = LinesAtWidth(h, c.text.c_str(), ::GetSystemMetrics(SM_CXFULLSCREEN) / 2);
      EXPECT_FALSE(::IsWindowEnabled(owner_.m_hWnd)) << "modal";
      EXPECT_EQ(::GetFocus(), ::GetDlgItem(h, 100)) << "the default button has the focus";
      EXPECT_EQ(LOWORD(::SendMessage(h, DM_GETDEFID, 0, 0)), 100);
      EXPECT_EQ(TabOrder(h), (std::vector<int>{100, 101, 102, IDC_ZR_MSGBOX_DONT_SHOW}));
      EXPECT_EQ(::GetWindowLong(h, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
      // Picture also returns true when no picture folder is set, so this can fail only in a run
      // that asks for pictures.
      EXPECT_TRUE(Picture(h, c.text.size() < 10 ? "fw_message_box_short" : "fw_message_box"));
      box.GetWindowText(caption);
      ::PostMessage(h, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(box.DoModal(), 101) << "closing answers the cancel button";
    EXPECT_EQ(caption, "Qevaline Mobile");
    EXPECT_TRUE(::IsWindowEnabled(owner_.m_hWnd));
    // Equal buttons in one centred row, the widest caption setting their width.
    ExpectSameSize(yes, no);
    ExpectSameSize(no, cancel);
    EXPECT_EQ(yes.top, cancel.top);
    EXPECT_NEAR(box.GetButtonSize().cx, yes.Width(), 2);
    EXPECT_NEAR(yes.left - client.left, client.right - cancel.right, 1) << "centred";
    // With the next check this keeps the gap between text and buttons between 1 and 40 pixels.
    EXPECT_GE(text.bottom, yes.top - 40);
    EXPECT_LT(text.bottom, yes.top);
    EXPECT_LT(yes.bottom, check.top);
    // The check box reaches exactly to the lower edge of the client area, with no margin below it.
    EXPECT_EQ(check.bottom, client.bottom);
    EXPECT_EQ(textLines, halfLines) << "no more lines than at half the screen width";
    // "Stop?" has 5 characters and takes this branch; the long text takes the other one.
    if (c.text.size() < 10) {
      // The row of buttons sets the width: row + margins.
      EXPECT_EQ(client.Width(), cancel.right - yes.left + 2 * margins.Width());
      EXPECT_EQ(textLines, 1);
    } else {
      EXPECT_GT(textLines, 1);
      // The text may use up to half the screen width, with the same two pixels of tolerance as the
      // other size checks.
      EXPECT_LT(box.GetTextSize().cx, ::GetSystemMetrics(SM_CXFULLSCREEN) / 2 + 2);
      // Shows that the box shrinks to its text: at 12 pixels less the text would wrap into more
      // lines. The dialog is destroyed by now, so the owner window serves as the parent for
      // measuring.
      EXPECT_GT(LinesAtWidth(owner_.m_hWnd, c.text.c_str(), box.GetTextSize().cx - 12), halfLines)
          << "narrower would need another line";
      // The wider of text and button row sets the width.
      EXPECT_NEAR(client.Width(),
                  std::max<int>(cancel.right - yes.left + 2 * margins.Width(), text.right + margins.Width()), 2);
    }
  }
}

// Keys and clicks and what the box answers.
TEST_F(FwDialogs, TheMessageBoxAnswersWithTheButtonThatEndedIt) {
  struct Case {
    const char* name;
    bool withCancel;
    std::function<void(HWND)> act;
    int expected;
    int checked;
  };
  // Buttons answer 100 for Yes, 101 for No and 102 for Cancel. Escape, Break and the close box
  // give 101 whether or not the Cancel button is there. The last number is the expected state of
  // the check box.
  const Case cases[] = {
      {"Escape", true, [](HWND h) { Key(::GetFocus(), VK_ESCAPE); (void)h; }, 101, 0},
      {"Break", false, [](HWND) { Key(::GetFocus(), VK_CANCEL); }, 101, 0},
      {"close box", true, [](HWND h) { ::PostMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0); }, 101, 0},
      {"Enter on the default", false, [](HWND) { Key(::GetFocus(), VK_RETURN); }, 100, 0},
      {"Enter on No", false,
       [](HWND h) {
         ::SetFocus(::GetDlgItem(h, 101));
         // Enter presses the focused button, not the default one: with the focus on No the answer
         // is 101, not 100.
         Key(::GetFocus(), VK_RETURN);
       },
       101, 0},
      {"Enter on the check box", false,
       [](HWND h) {
         // A check box is no push button, so Enter on it falls back to the default button and
         // gives 100. The click before it is what makes the reported state 1.
         HWND check = ::GetDlgItem(h, IDC_ZR_MSGBOX_DONT_SHOW);
         ::SendMessage(check, BM_CLICK, 0, 0);
         ::SetFocus(check);
         Key(check, VK_RETURN);
       },
       100, 1},
      {"click on Cancel", true, [](HWND h) { ::SendMessage(::GetDlgItem(h, 102), BM_CLICK, 0, 0); }, 102, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at 7, which is neither of the expected results, so a call that leaves the variable
    // unwritten fails for 0 as well as for 1.
    BOOL dontShow = 7;
    driver_.During([&] { c.act(ActiveDialog()); });
    EXPECT_EQ(ShowMessageBoxEx("Stop every running conversion?", &dontShow, TRUE, &owner_, 0, c.withCancel),
              c.expected);
    EXPECT_EQ(dontShow, c.checked);
  }
}

// Neither button carries the cancel flag, and the window then has no system menu. Ending the box
// takes a click on one of its buttons.
TEST_F(FwDialogs, AMessageBoxWithoutCancelButtonHasNoCloseBoxAndIgnoresEscape) {
  CZRMessageBoxEx box(&owner_);
  box.AddButton(7, FALSE, FALSE, "Seven");
  box.AddButton(8, TRUE, FALSE, "Eight");
  box.SetText("Pick one");
  box.SetIcon(99999);  // no such icon: no icon space
  DWORD style = 0;
  bool stayed = false;
  CRect text, boxClient;
  driver_.During([&] {
    HWND h = box.m_hWnd;
    style = static_cast<DWORD>(::GetWindowLong(h, GWL_STYLE));
    text = RectIn(h, ::GetDlgItem(h, 0xFFFF));
    boxClient = ClientRectOf(h);
    ::PostMessage(h, WM_CLOSE, 0, 0);
    Key(::GetFocus(), VK_ESCAPE);
    // Posted messages are handled in order, so this inner function runs after the close and the
    // Escape posted above and can see whether the box survived them. Nesting works because the
    // driver empties its stored function before calling it. The inner function asks the box for
    // its handle, since h is gone once the outer function has returned.
    driver_.During([&] {
      stayed = ::IsWindowVisible(box.m_hWnd) != FALSE;
      ::SendMessage(::GetDlgItem(box.m_hWnd, 7), BM_CLICK, 0, 0);
    });
  });
  EXPECT_EQ(box.DoModal(), 7);
  EXPECT_TRUE(stayed) << "neither closing nor Escape ended it";
  EXPECT_EQ(style & WS_SYSMENU, 0u);
  // The check box was not switched on for this box, and the result is then 0.
  EXPECT_EQ(box.GetCheckBoxResult(), 0);
  EXPECT_NEAR(text.left, boxClient.right - text.right, 2) << "no icon space: the text is centred";
}

// With FALSE as the third argument and no variable for the check box, the box has an OK button
// with id 103 and no Yes button. Escape answers 103 too, so a caller cannot tell it from OK.
TEST_F(FwDialogs, TheNoticeFormHasOneOkButton) {
  driver_.During([&] {
    HWND h = ActiveDialog();
    EXPECT_EQ(TextOf(::GetDlgItem(h, 103)), "&OK");
    EXPECT_EQ(::GetDlgItem(h, 100), nullptr);
    Key(::GetFocus(), VK_ESCAPE);
  });
  EXPECT_EQ(ShowMessageBoxEx("The file was converted.", nullptr, FALSE, &owner_), 103);
}

// ---- the overwrite question ----

TEST_F(FwDialogs, TheOverwriteQuestionSizesItselfToTheQuestion) {
  const std::string longPath =
      "The file /home/user/Videos/Converted/a rather long folder name for holiday videos/2026 summer/"
      "beach and mountains and the long drive home in the rain, part 3 of 7.mp4 already exists. What do you want "
      "to do with it?";
  struct Case {
    const char* name;
    std::string question;
    int mode;
  };
  CRect templateClient(0, 0, 244, 71);
  // Mode 0 is the full question, mode 1 hides Skip, and mode 2 relabels Skip as Reuse. Modes 1 and
  // 2 also drop the check box for applying the answer to all files.
  for (const Case& c : {Case{"short", "Replace a.mp4?", 0}, Case{"long path", longPath, 0},
                        Case{"no skip", "Replace a.mp4?", 1}, Case{"reuse", longPath, 2}}) {
    SCOPED_TRACE(c.name);
    CZROverwriteDlg dlg(&owner_);
    dlg.SetTexts("Overwrite", c.question.c_str());
    dlg.SetMode(c.mode);
    // The last rectangle holds the template's 244 by 71 dialog units. It becomes pixels inside the
    // dialog, so the comparisons below work with whatever font the dialog has.
    CRect client, replace, skip, rename, abort, check, separator, text, dialogUnits(0, 0, 244, 71);
    int lines = 0, halfLines = 0;
    bool skipShown = false, checkShown = false;
    std::string skipText;
    std::vector<int> tabs;
    driver_.During([&] {
      HWND h = dlg.m_hWnd;
      client = ClientRectOf(h);
      ::MapDialogRect(h, &dialogUnits);
      replace = RectIn(h, ::GetDlgItem(h, IDC_ZR_OVERWRITE_REPLACE));
      skip = RectIn(h, ::GetDlgItem(h, IDC_ZR_OVERWRITE_SKIP));
      rename = RectIn(h, ::GetDlgItem(h, IDC_ZR_OVERWRITE_RENAME));
      abort = RectIn(h, ::GetDlgItem(h, IDC_ZR_OVERWRITE_ABORT));
      check = RectIn(h, ::GetDlgItem(h, IDC_ZR_OVERWRITE_APPLY_ALL));
      separator = RectIn(h, ::GetDlgItem(h, IDC_ZR_OVERWRITE_SEPARATOR));
      skipShown = ::IsWindowVisible(::GetDlgItem(h, IDC_ZR_OVERWRITE_SKIP));
      checkShown = ::IsWindowVisible(::GetDlgItem(h, IDC_ZR_OVERWRITE_APPLY_ALL));
      skipText = TextOf(::GetDlgItem(h, IDC_ZR_OVERWRITE_SKIP));
      HWND edit = ::GetDlgItem(h, 0xFFFF);
      text = RectIn(h, edit);
      lines = static_cast<int>(::SendMessage(edit, EM_GETLINECOUNT, 0, 0));
      halfLines = LinesAtWidth(h, c.question.c_str(), ::GetSystemMetrics(SM_CXFULLSCREEN) / 2);
      tabs = TabOrder(h);
      EXPECT_NE(::SendDlgItemMessage(h, IDC_ZR_OVERWRITE_ICON, STM_GETICON, 0, 0), 0) << "the question icon";
      if (c.mode == 0) EXPECT_TRUE(Picture(h, c.question.size() < 20 ? "fw_overwrite_short" : "fw_overwrite"));
      if (c.mode == 2) EXPECT_TRUE(Picture(h, "fw_overwrite_reuse"));
      // Escape ends the dialog in all three modes with the abort answer, after everything above
      // has been read.
      Key(::GetFocus(), VK_ESCAPE);
    });
    EXPECT_EQ(dlg.DoModal(), ZR_OVERWRITE_ABORT);
    EXPECT_EQ(lines, halfLines);
    EXPECT_EQ(replace.top, abort.top);
    ExpectSameSize(replace, rename);
    EXPECT_NEAR(replace.left - client.left, client.right - abort.right, 1) << "the row is centred";
    EXPECT_GT(replace.top, text.bottom);
    if (c.question.size() < 20) EXPECT_EQ(client.Width(), dialogUnits.Width()) << "the template's width";
    // Ten dialog units in pixels, derived from the mapped width: if 244 units became 488 pixels,
    // this gives 488 * 10 / 244 = 20.
    const int margin = dialogUnits.Width() * 10 / 244;
    // A short question keeps the template's width. A long one widens the dialog until the right
    // edge of the text plus the margin fits.
    EXPECT_NEAR(client.Width(), std::max<int>(dialogUnits.Width(), text.right + margin), 2)
        << "the template's width, or grown to the text";
    EXPECT_EQ(skipShown, c.mode != 1);
    EXPECT_EQ(checkShown, c.mode == 0);
    EXPECT_EQ(skipText, c.mode == 2 ? "Re&use" : "&Skip");
    if (c.mode == 0) {
      EXPECT_GT(separator.top, replace.bottom);
      EXPECT_EQ(separator.Width(), client.Width());
      EXPECT_GT(check.top, separator.bottom);
      EXPECT_GE(client.bottom, check.bottom);
      EXPECT_EQ(tabs, (std::vector<int>{IDC_ZR_OVERWRITE_REPLACE, IDC_ZR_OVERWRITE_SKIP, IDC_ZR_OVERWRITE_RENAME,
                                        IDC_ZR_OVERWRITE_ABORT, IDC_ZR_OVERWRITE_APPLY_ALL}));
    } else {
      // Without the check box row the dialog is cut short, leaving less than one button height
      // below the buttons.
      EXPECT_LT(client.bottom - replace.bottom, replace.Height()) << "ends below the buttons";
    }
    if (c.mode == 1) EXPECT_NEAR(replace.left - client.left, client.right - abort.right, 1) << "three in the row";
  }
}

// The answer is a number made of bits: 1 replace, 2 skip, 4 rename, 8 abort, and 0x100 added when
// the check box is ticked. In mode 2 the same two buttons answer 16 for Replace and 32 for Reuse
// instead of 1 and 2.
TEST_F(FwDialogs, TheOverwriteQuestionAnswersWithBits) {
  struct Case {
    const char* name;
    int mode;
    bool tick;
    std::function<void(HWND)> act;
    int expected;
  };
  // Makes an action that clicks the control with this id. The id is captured by value because the
  // action outlives this call.
  auto click = [](int id) { return [id](HWND h) { ::SendMessage(::GetDlgItem(h, id), BM_CLICK, 0, 0); }; };
  const Case cases[] = {
      {"Replace", 0, false, click(IDC_ZR_OVERWRITE_REPLACE), 1},
      {"Skip", 0, false, click(IDC_ZR_OVERWRITE_SKIP), 2},
      {"Rename for all", 0, true, click(IDC_ZR_OVERWRITE_RENAME), 4 + 0x100},
      {"Abort", 0, false, click(IDC_ZR_OVERWRITE_ABORT), 8},
      {"Enter", 0, true, [](HWND) { Key(::GetFocus(), VK_RETURN); }, 1 + 0x100},
      {"close box", 0, false, [](HWND h) { ::PostMessage(h, WM_CLOSE, 0, 0); }, 8},
      {"no skip: close box", 1, false, [](HWND h) { ::PostMessage(h, WM_CLOSE, 0, 0); }, 8},
      {"no skip: Rename", 1, false, click(IDC_ZR_OVERWRITE_RENAME), 4},
      {"reuse: Replace", 2, false, click(IDC_ZR_OVERWRITE_REPLACE), 16},
      {"reuse: Reuse", 2, false, click(IDC_ZR_OVERWRITE_SKIP), 32},
      {"reuse: Escape", 2, false, [](HWND) { Key(::GetFocus(), VK_ESCAPE); }, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CZROverwriteDlg dlg(&owner_);
    dlg.SetTexts("Overwrite", "The file a.mp4 already exists.");
    dlg.SetMode(c.mode);
    std::string caption;
    driver_.During([&] {
      caption = TextOf(dlg.m_hWnd);
      // The tick has to come before the action, since the action may end the dialog. Rename with
      // the tick then gives 4 + 0x100 = 260.
      if (c.tick) ::SendMessage(::GetDlgItem(dlg.m_hWnd, IDC_ZR_OVERWRITE_APPLY_ALL), BM_CLICK, 0, 0);
      c.act(dlg.m_hWnd);
    });
    EXPECT_EQ(dlg.DoModal(), c.expected);
    EXPECT_EQ(caption, "Overwrite");
  }
}

// ---- the job-progress dialog ----

class CStepsJob : public CZRJobModel {
 public:
  // Ten steps of progress with a note each, unless an abort stops it.
  void Execute() override {
    Start();
    // onStep runs before the progress of its step is reported, so a handler sees the dialog as the
    // previous step left it.
    for (int p = 0; p <= 100; p += 10) {
      if (onStep) onStep(p);
      // A non-zero result means that an abort was requested. The loop then ends before recording
      // p, so steps holds just the values that were reported without an abort. Finish is still
      // called after an abort.
      if (SetProgress(p)) break;
      steps.push_back(p);
      CString note;
      note.Format("Step %d", p / 10);
      AddNote(note);
      // The result of this repeated report is ignored; an abort is noticed at the next step's
      // report.
      if (sameTwice) SetProgress(p);
    }
    SetDetail("all done");
    Finish();
  }
  std::function<void(int)> onStep;
  std::vector<int> steps;
  bool sameTwice = false;
};
typedef CRefCountImpl<CStepsJob> StepsJob;

// The job runs inside DoModal, and onStep looks at the dialog from within the work. Each reading
// therefore shows what the user would see at that moment.
TEST_F(FwDialogs, TheJobProgressDialogRunsTheModelAndPumpsMessages) {
  SmartPtr<StepsJob> job(new StepsJob);
  job->SetTitle("Importing");
  CZRJobCtrlDlgImpl dlg(&owner_);
  dlg.SetModel(job.Get());
  EXPECT_TRUE(dlg.HasModel());
  int posted = 0;
  std::vector<std::string> captions, notes;
  std::vector<int> positions;
  bool ownerDisabled = false, cancelEnabled = false;
  job->onStep = [&](int p) {
    HWND h = dlg.m_hWnd;
    ASSERT_NE(h, nullptr);
    if (p == 0) {
      ownerDisabled = !::IsWindowEnabled(owner_.m_hWnd);
      cancelEnabled = ::IsWindowEnabled(::GetDlgItem(h, IDCANCEL)) != FALSE;
      // Posts to a window other than the dialog, while the job is keeping the thread busy. It gets
      // handled because the dialog pumps messages for the whole thread as the job reports.
      driver_.During([&] { ++posted; });
    }
    captions.push_back(TextOf(h));
    notes.push_back(TextOf(::GetDlgItem(h, IDC_ZR_JOBCTRL_NOTE)));
    positions.push_back(static_cast<int>(::SendDlgItemMessage(h, IDC_ZR_JOBCTRL_PROGRESS, PBM_GETPOS, 0, 0)));
    if (p == 50) EXPECT_TRUE(Picture(h, "fw_job_progress"));
  };
  // The tests here expect -1 for a finished, an aborted and a quit run alike, so a caller has to
  // ask the model how the job ended.
  EXPECT_EQ(dlg.DoModal(), -1);
  EXPECT_EQ(posted, 1) << "a message of another window was handled while the work ran";
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(cancelEnabled);
  EXPECT_TRUE(::IsWindowEnabled(owner_.m_hWnd));
  EXPECT_EQ(dlg.m_hWnd, nullptr);
  // From 0 to 100 in tens makes 11 steps.
  EXPECT_EQ(job->steps.size(), 11u);
  ASSERT_EQ(captions.size(), 11u);
  EXPECT_EQ(captions[0], "Importing");
  EXPECT_EQ(notes[0], "");
  // Entry 3 was taken at p = 30, before that step reported anything. The last note came from p =
  // 20, so it reads "Step 2", and the bar stands at 20.
  EXPECT_EQ(notes[3], "Step 2");
  EXPECT_EQ(positions[3], 20);
  CString status;
  job->GetStatusText(status);
  // The status text joins the title and the detail with " - ".
  EXPECT_EQ(status, "Importing - all done");
}

TEST_F(FwDialogs, CancelAsksTheModelForAnAbort) {
  struct Case {
    const char* name;
    BOOL cancelable;
    std::function<void(HWND)> act;
    size_t steps;
  };
  // The action happens at p = 20. A click is sent and sets the abort at once, so the report of 20
  // stops the job with 0 and 10 recorded: 2 steps. Posted messages take effect too late for that
  // report, so 20 is recorded as well and the report of 30 stops the job: 3 steps. A job that
  // cannot be aborted runs all 11.
  const Case cases[] = {
      // A click asks at once; keys and closing are handled at the next report.
      {"Cancel button", TRUE, [](HWND h) { ::SendMessage(::GetDlgItem(h, IDCANCEL), BM_CLICK, 0, 0); }, 2},
      {"Escape", TRUE, [](HWND h) { Key(::GetDlgItem(h, IDCANCEL), VK_ESCAPE); }, 3},
      {"close box", TRUE, [](HWND h) { ::PostMessage(h, WM_CLOSE, 0, 0); }, 3},
      {"Escape, not cancelable", FALSE, [](HWND h) { Key(h, VK_ESCAPE); }, 11},
      {"close box, not cancelable", FALSE, [](HWND h) { ::PostMessage(h, WM_CLOSE, 0, 0); }, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmartPtr<StepsJob> job(new StepsJob);
    job->SetCanAbort(c.cancelable);
    CZRJobCtrlDlgImpl dlg(&owner_);
    dlg.SetModel(job.Get());
    bool cancelEnabled = true;
    job->onStep = [&](int p) {
      if (p == 0) cancelEnabled = ::IsWindowEnabled(::GetDlgItem(dlg.m_hWnd, IDCANCEL)) != FALSE;
      if (p == 20) c.act(dlg.m_hWnd);
    };
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_EQ(cancelEnabled, c.cancelable != FALSE);
    EXPECT_EQ(job->steps.size(), c.steps);
    // For a job that cannot be aborted the request is refused, not merely ignored by the loop: the
    // model does not record it.
    EXPECT_EQ(job->IsAbortRequested() != FALSE, c.cancelable != FALSE);
  }
}

// A pump inside a dialog takes WM_QUIT out of the queue, and the program's main loop would then
// miss it. The dialog has to post it again with the same exit code.
TEST_F(FwDialogs, AQuitDuringTheRunIsPostedAgain) {
  SmartPtr<StepsJob> job(new StepsJob);
  CZRJobCtrlDlgImpl dlg(&owner_);
  dlg.SetModel(job.Get());
  job->sameTwice = true;
  job->onStep = [&](int p) {
    if (p == 30) ::PostQuitMessage(3);
  };
  EXPECT_EQ(dlg.DoModal(), -1);
  EXPECT_EQ(job->steps.size(), 11u) << "the work goes on until it checks for an abort";
  MSG m{};
  // Removing the message matters for the tests that follow: a quit left in the queue would reach
  // their modal loops.
  ASSERT_TRUE(::PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(m.wParam, 3u);
}

TEST_F(FwDialogs, AViewWithoutModelThrowsOnGetModel) {
  CZRJobCtrlDlgImpl dlg(&owner_);
  EXPECT_FALSE(dlg.HasModel());
  try {
    dlg.GetModel();
    FAIL() << "no exception";
  } catch (const CZRException& e) {
    EXPECT_STREQ(e.GetMessage(), "Internal Error (model not available)");
  }
  // Running without a model does nothing and returns 0, while GetModel throws.
  EXPECT_EQ(dlg.RunModel(), 0);
}

// An exception of a handler ends in an error box; the dialog and the program go on.
class CThrowingJob : public CZRJobModel {
 public:
  void Execute() override {
    Start();
    ran = true;
    Finish();
  }
  // Fails once, while the dialog initialises (inside its window procedure).
  void GetStatusText(CString& text) override {
    // The counter goes up before the throw, so the second call and later ones reach the base class
    // and the dialog can carry on.
    if (calls++ == 0) throw CZRException("The status is not available");
    CZRJobModel::GetStatusText(text);
  }
  int calls = 0;
  bool ran = false;
};

TEST_F(FwDialogs, AnExceptionInTheDialogsWindowProcedureEndsInAMessage) {
  SmartPtr<CRefCountImpl<CThrowingJob>> job(new CRefCountImpl<CThrowingJob>);
  CZRJobCtrlDlgImpl dlg(&owner_);
  dlg.SetModel(job.Get());
  EXPECT_EQ(dlg.DoModal(), -1);
  EXPECT_TRUE(job->ran) << "the dialog went on";
  // Exactly one box, since just the first status call fails. BoxCapture answers it with OK, so no
  // real box holds up the test.
  EXPECT_EQ(boxes_, (std::vector<std::string>{"The status is not available"}));
}

// ---- the wait box ----

TEST_F(FwDialogs, TheWaitBoxShowsWithoutActivation) {
  // The owner is made active first, so that a wait box taking the activation would show in the
  // check below.
  owner_.SetActiveWindow();
  for (BOOL topmost : {FALSE, TRUE}) {
    CZRWaitDlg wait;
    ASSERT_TRUE(wait.ShowModeless(&owner_, topmost));
    EXPECT_TRUE(wait.IsWindowVisible());
    EXPECT_EQ(::GetActiveWindow(), owner_.m_hWnd) << "not activated";
    EXPECT_EQ((wait.GetExStyle() & WS_EX_TOPMOST) != 0, topmost != FALSE);
    EXPECT_EQ(::GetParent(wait.m_hWnd) == owner_.m_hWnd || ::GetWindow(wait.m_hWnd, GW_OWNER) == owner_.m_hWnd, true);
    HWND text = ::GetWindow(wait.m_hWnd, GW_CHILD);
    EXPECT_EQ(TextOf(text), "Please Wait...");
    ASSERT_TRUE(wait.ShowModeless(&owner_, topmost)) << "again: the same window";
    if (topmost) EXPECT_TRUE(Picture(wait.m_hWnd, "fw_wait"));
    wait.DestroyWindow();
  }
}

// ---- the count-down ----

// Moves the clock a second at a time, handling the dialog's timer after each step, until the
// dialog has ended; the remaining text before each step.
std::vector<std::string> CountDown(CZRCountDownDlg& dlg, zrtest::ManualClockScope& clock,
                                   const std::function<void(int)>& beforeStep = nullptr) {
  std::vector<std::string> texts;
  // A dialog that has ended may stay as a hidden window until its modal loop returns, hence the
  // test for visibility as well as for the handle. The limit of 100 steps keeps a count-down that
  // does not end from hanging the test.
  for (int step = 0; dlg.m_hWnd != nullptr && ::IsWindowVisible(dlg.m_hWnd) && step < 100; ++step) {
    texts.push_back(TextOf(::GetDlgItem(dlg.m_hWnd, IDC_ZR_COUNTDOWN_REMAINING)));
    if (beforeStep) beforeStep(step);
    clock.Advance(1000);
    MSG m;
    // This runs inside a message handler, so the modal loop cannot deliver the ticks meanwhile and
    // they are dispatched here. The handle is checked each time because a tick may end the dialog,
    // and PeekMessage with a null handle would take timer messages of other windows too.
    while (dlg.m_hWnd != nullptr && ::PeekMessage(&m, dlg.m_hWnd, WM_TIMER, WM_TIMER, PM_REMOVE))
      ::DispatchMessage(&m);
  }
  return texts;
}

TEST_F(FwDialogs, TheCountDownEndsOnTheManualClock) {
  zrtest::ManualClockScope clock;
  CZRCountDownDlg dlg("Shut Down - Qevaline Mobile", &owner_);
  dlg.SetDuration(3);
  std::vector<std::string> texts;
  std::string caption;
  driver_.During([&] {
    caption = TextOf(dlg.m_hWnd);
    EXPECT_TRUE(Picture(dlg.m_hWnd, "fw_count_down"));
    texts = CountDown(dlg, clock);
  });
  EXPECT_EQ(dlg.DoModal(), 0);
  EXPECT_EQ(caption, "Shut Down - Qevaline Mobile");
  // The text is read before each second passes, so three seconds give three entries and zero is
  // not among them. The unit turns singular at 1.0.
  EXPECT_EQ(texts, (std::vector<std::string>{"3.0 secs", "2.0 secs", "1.0 sec"}));
  EXPECT_EQ(dlg.GetRemainingText(), "");
}

TEST_F(FwDialogs, TheCountDownAnswersAbortAndZero) {
  struct Case {
    const char* name;
    LONGLONG duration;
    std::function<void(HWND)> act;
    int expected;
  };
  // 0 means go ahead, by running out or by OK, and 1 means the user stopped it. A duration of 0
  // ends by itself without an action.
  const Case cases[] = {
      {"duration 0", 0, nullptr, 0},
      {"Abort", 20, [](HWND h) { ::SendMessage(::GetDlgItem(h, IDCANCEL), BM_CLICK, 0, 0); }, 1},
      {"Escape", 20, [](HWND h) { Key(::GetDlgItem(h, IDCANCEL), VK_ESCAPE); }, 1},
      {"close box", 20, [](HWND h) { ::PostMessage(h, WM_CLOSE, 0, 0); }, 1},
      {"OK", 20, [](HWND h) { ::PostMessage(h, WM_COMMAND, IDOK, 0); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zrtest::ManualClockScope clock;
    CZRCountDownDlg dlg("Shut Down", &owner_);
    dlg.SetDuration(c.duration);
    // Nothing is posted when there is no action: the dialog would end by itself, and the function
    // would have no dialog to act on.
    if (c.act) driver_.During([&] { c.act(dlg.m_hWnd); });
    EXPECT_EQ(dlg.DoModal(), c.expected);
    clock.Advance(5000);
    Pump();  // no tick of a destroyed dialog
  }
}

TEST_F(FwDialogs, TheCountDownFollowsTheClockBackwards) {
  zrtest::ManualClockScope clock;
  CZRCountDownDlg dlg("Shut Down", &owner_);
  dlg.SetDuration(2);
  std::vector<std::string> texts;
  driver_.During([&] {
    texts = CountDown(dlg, clock, [&](int step) {
      // The wall time goes back five seconds; the ticks go on.
      if (step == 0) clock.clock().SetSystemTime100ns(clock.clock().SystemTime100ns() - 5 * 10000000LL);
    });
  });
  EXPECT_EQ(dlg.DoModal(), 0);
  // At step 0 the time left is 2 seconds; going back 5 and then on by 1 makes it 2 + 5 - 1 = 6.
  // The texts are therefore 2, 6, 5, 4, 3, 2 and 1: seven entries.
  ASSERT_EQ(texts.size(), 7u) << "ends only when start + duration is reached";
  EXPECT_EQ(texts[0], "2.0 secs");
  EXPECT_EQ(texts[1], "6.0 secs") << "the remaining time grows";
  EXPECT_EQ(texts[6], "1.0 sec");
}

// ---- the file dialog ----

QLineEdit* FileNameEdit(QFileDialog* d) { return d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

// Works on the widget inside Qt's own file dialog, found by its object name. A failed ASSERT
// leaves just this helper, and the calling test goes on.
void TypeFileName(QFileDialog* d, const std::string& text) {
  QLineEdit* edit = FileNameEdit(d);
  ASSERT_NE(edit, nullptr);
  edit->setText(QString::fromStdString(text));
}

// This index counts from 0, while the one passed to ShowFileDialog counts from 1: entry 0 here
// comes back as index 1.
void SelectFileType(QFileDialog* d, int index) {
  QComboBox* types = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  ASSERT_NE(types, nullptr);
  types->setCurrentIndex(index);
}

// QFileDialog declares accept as protected, so it is called by name through the meta-object. The
// direct connection runs it before this function returns.
void Accept(QFileDialog* d) { QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection); }

class FwFileDialog : public FwDialogs {
 protected:
  void SetUp() override {
    FwDialogs::SetUp();
    // The files have to exist, because the open dialog accepts names of existing files. They are
    // made anew for each test in its own folder.
    for (const char* name : {"a.mp4", "b.mp4", "c.avi"}) std::ofstream(dir_.file(name)) << name;
  }
  // Runs ShowFileDialog with the driver acting on the Qt dialog.
  int Run(BOOL open, const std::function<void(QFileDialog*)>& act, int& index, CString& folder,
          CStringArray& paths, LPCSTR filter = "Video|*.mp4;*.m4v|AVI Video|*.avi||") {
    // Capturing act by reference is fine here, because ShowFileDialog does not return before the
    // dialog has ended and act has run.
    driver_.During([&] {
      QFileDialog* q = ShownFileDialog();
      ASSERT_NE(q, nullptr);
      act(q);
    });
    return ShowFileDialog(&owner_, paths, folder, filter, "", index, open, 0, open ? "Insert File(s)" : "",
                          open ? "Insert" : "");
  }
  zrtest::TempDir dir_;
};

TEST_F(FwFileDialog, PickingFilesGivesThePathsAndTheFolder) {
  struct Case {
    const char* name;
    std::string typed;
    std::vector<std::string> paths;
    std::string folder;
  };
  // Several names are typed in quotes with a space between them. The folder comes back without a
  // final slash for two files, but with one for a single file.
  const Case cases[] = {
      {"two files", "\"a.mp4\" \"b.mp4\"", {dir_.file("a.mp4"), dir_.file("b.mp4")}, dir_.path()},
      {"one file", "c.avi", {dir_.file("c.avi")}, dir_.path() + "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CString folder = dir_.path().c_str();
    CStringArray paths;
    // An entry from before the call, to show that the result replaces the list instead of adding
    // to it.
    paths.Add("old");
    int index = 2;
    bool typeSeen = false;
    const int result = Run(
        TRUE,
        [&](QFileDialog* q) {
          EXPECT_EQ(q->windowTitle(), QStringLiteral("Insert File(s)"));
          EXPECT_EQ(q->labelText(QFileDialog::Accept), QStringLiteral("Insert"));
          EXPECT_EQ(q->fileMode(), QFileDialog::ExistingFiles);
          EXPECT_EQ(q->directory().absolutePath(), QString::fromStdString(dir_.path()));
          typeSeen = q->selectedNameFilter().startsWith(QStringLiteral("AVI"));
          // Moves from the remembered AVI filter to the first one, so the returned index must
          // change from 2 to 1. The name c.avi is accepted although this filter does not list it.
          SelectFileType(q, 0);
          TypeFileName(q, c.typed);
          Accept(q);
        },
        index, folder, paths);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(typeSeen) << "the remembered filter";
    EXPECT_EQ(index, 1);
    std::vector<std::string> got;
    for (INT_PTR i = 0; i < paths.GetSize(); ++i) got.push_back(std::string(paths[i]));
    EXPECT_EQ(got, c.paths);
    EXPECT_EQ(std::string(folder), c.folder);
  }
}

// Paths, folder and index carry values in as well as out, so a cancelled dialog must leave them as
// the caller had them.
TEST_F(FwFileDialog, CancelLeavesTheOutputsAlone) {
  CString folder = "/start";
  CStringArray paths;
  paths.Add("kept");
  int index = 2;
  EXPECT_EQ(Run(TRUE, [](QFileDialog* q) { QMetaObject::invokeMethod(q, "reject", Qt::DirectConnection); }, index,
                folder, paths),
            0);
  EXPECT_EQ(folder, "/start");
  ASSERT_EQ(paths.GetSize(), 1);
  EXPECT_EQ(paths[0], "kept");
  EXPECT_EQ(index, 2);
}

// In a save dialog the name takes the selected filter's extension unless it has the first
// extension of some filter already (compared exactly).
TEST_F(FwFileDialog, TheSaveDialogKeepsTheExtensionInStepWithTheFilter) {
  struct Case {
    const char* typed;
    int index;
    const char* expected;
  };
  // An extension that does not count is replaced, not kept in front: clip.m4v becomes clip.mp4.
  // Case matters, so .MP4 is unknown and becomes .avi under filter 2. In clip.v1.mp4 the part
  // after the last dot decides, and .mp4 is the first extension of filter 1, so the name stays.
  const Case cases[] = {
      {"clip", 1, "clip.mp4"},
      {"clip.avi", 1, "clip.avi"},
      {"clip.m4v", 1, "clip.mp4"},  // a second mask does not count
      {"clip.MP4", 2, "clip.avi"},
      {"clip.v1.mp4", 2, "clip.v1.mp4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    CString folder = dir_.path().c_str();
    CStringArray paths;
    // A copy, because the dialog writes the chosen filter back and the table is constant.
    int index = c.index;
    EXPECT_EQ(Run(
                  FALSE,
                  [&](QFileDialog* q) {
                    EXPECT_EQ(q->acceptMode(), QFileDialog::AcceptSave);
                    TypeFileName(q, c.typed);
                    Accept(q);
                  },
                  index, folder, paths),
              1);
    ASSERT_EQ(paths.GetSize(), 1);
    EXPECT_EQ(std::string(paths[0]), dir_.file(c.expected));
  }
}

TEST_F(FwFileDialog, ChangingTheTypeChangesTheTypedExtension) {
  for (BOOL open : {FALSE, TRUE}) {
    SCOPED_TRACE(open ? "open" : "save");
    CString folder = dir_.path().c_str();
    CStringArray paths;
    int index = 1;
    QString afterChange;
    EXPECT_EQ(Run(
                  open,
                  [&](QFileDialog* q) {
                    TypeFileName(q, "a.mp4");
                    SelectFileType(q, 1);
                    afterChange = FileNameEdit(q)->text();
                    // Changing the type back and forth must exchange the extension each time, not
                    // pile up one after another: the name still ends as a.avi.
                    SelectFileType(q, 0);
                    SelectFileType(q, 1);
                    Accept(q);
                  },
                  index, folder, paths),
              1);
    if (!open) {
      EXPECT_EQ(afterChange, QStringLiteral("a.avi"));
      EXPECT_EQ(index, 2);
      ASSERT_EQ(paths.GetSize(), 1);
      EXPECT_EQ(std::string(paths[0]), dir_.file("a.avi"));
    } else {
      EXPECT_EQ(afterChange, QStringLiteral("a.mp4")) << "nothing happens in an open dialog";
      ASSERT_EQ(paths.GetSize(), 1);
      // The AVI filter is selected at this point, yet the typed a.mp4 is opened as it stands.
      EXPECT_EQ(std::string(paths[0]), dir_.file("a.mp4"));
    }
  }
}

}  // namespace
