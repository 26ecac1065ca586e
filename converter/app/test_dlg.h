// The built-in conversion test runner ("Test Running . . ."): with the debug switch on the
// command line it connects to the test server named by the switch's value in the running object
// table, turns the server's test definition into conversion tasks (the cases), runs them one
// after another, reports each case's properties, start, progress and result to the server and
// keeps a running log.
#pragma once

#include <afxwin.h>

#include <vector>

#include "core/refcount.h"
#include "core/subject.h"
#include "zr_test_server.h"

class CQVCONVJob;
class CQVCONVStandardJob;
class CQVCONVTargetFormat;

#define IDD_QV_TESTRUN 1710
#define IDC_QV_TESTRUN_LOG 9626

// The program's full path (at most 260 characters): the name the server knows the application by.
CString GetTestApplicationPath();
// Target-name form of a label: " \ / | . become _, < ( and > ); with lineFeeds, a line feed
// becomes a space.
CString MakeTestCaseName(LPCSTR text, bool lineFeeds = false);
// The target format id of test types 3 to 30 (-1 for any other type, 26 included).
LONG GetTestTypeFormatId(LONG type);
// The device formats of test type 2, in order.
const std::vector<LONG>& GetTestDeviceFormats();

class CZRTestDlg : public CDialog {
 public:
  explicit CZRTestDlg(CWnd* pParent = nullptr);
  ~CZRTestDlg() override;

  // The log as written so far.
  const CString& GetLogText() const { return m_strLog; }
  INT_PTR GetCaseCount() const { return INT_PTR(m_cases.size()); }
  SmartPtr<CQVCONVJob> GetCase(INT_PTR i) const;
  int GetCurrentIndex() const { return m_nCurrent; }
  int GetStepCounter() const { return m_nStep; }
  // One timer tick (the dialog's timer runs it once a second).
  void Tick() { OnTimer(1); }
  // How long the dialog stays after its last line (2000 ms).
  void SetEndWait(DWORD ms) { m_nEndWaitMs = ms; }

 protected:
  // Receives the progress of the cases it starts.
  class CObserverPart : public CNoRefCountImpl<CZRSubjectObserver> {
   public:
    explicit CObserverPart(CZRTestDlg* owner) : m_pOwner(owner) {}
    void OnNotify(ISubject* subject, IMessage* message) override;

   private:
    CZRTestDlg* m_pOwner;
  };

  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnCancel() override;

  virtual void AcquireTests();
  virtual void CheckAbort();
  virtual void RunTestStep();
  virtual BOOL HasMoreTests();
  // New references; failures throw (see the .cpp).
  virtual IZRTestServer* ConnectToTestServer();
  virtual IZRTestDefinition* QueryTestDefinition();
  virtual IZRTestResults* QueryTestResults();

  // WM_TIMER runs OnTimer; everything else goes to the dialog.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnTimer(UINT_PTR nIDEvent);
  void OnJobProgress(int percent);

  // ---- the cases ----
  void BuildCases(IZRTestDefinition* definition, LONG type, LONG variant, const CString& outputFolder,
                  std::vector<LONG>& unusable);
  void MakeFormatCases(CQVCONVStandardJob* task, LONG variant, const CString& outputFolder);
  void MakeProfileCases(CQVCONVStandardJob* task, LONG variant, const CString& outputFolder, LPCSTR profileName);

  // ---- the log ----
  void Log(LPCSTR text);
  void LogLine(LPCSTR text) { Log(CString(text) + "\r\n"); }
  // Ends after the log's last line has stayed up for the end wait.
  void EndAfterWait();
  void WaitPumping(DWORD ms);

  CEdit m_log;
  CString m_strLog;
  std::vector<SmartPtr<CQVCONVJob>> m_cases;
  int m_nCurrent = 0;
  int m_nStep = 0;
  DWORD m_nEndWaitMs = 2000;
  CObserverPart m_observer;
};
