/*
 * Runs a batch of conversions for an external test server and reports each outcome to it. A
 * one-second timer drives a small state machine: it fetches the test definition, builds a list of
 * tasks from its files and the formats or profiles its type selects, then starts the tasks one
 * after another and polls the current one on later ticks. The server is looked up anew for each
 * exchange, so no interface pointer is held between ticks. A task's position in the list is also
 * its case number on the server, so the order must not change once acquired. An exception that
 * escapes a step ends the run.
 */
#include "app/test_dlg.h"

#include <oleauto.h>

#include <atomic>

#include "app/app.h"
#include "app/cmd_line_info.h"
#include "core/enumeration.h"
#include "core/exception.h"
#include "core/file_utility.h"
#include "core/message.h"
#include "core/shell_utils.h"
#include "core/state_depository.h"
#include "model/job.h"
#include "model/profiles/profile.h"
#include "model/profiles/profiles_storage.h"
#include "model/source_info.h"
#include "model/standard_job.h"
#include "model/target_format.h"
#include "model/target_info.h"
#include "model/target_meta_options.h"

namespace {

const char kTestConnectFailed[] = "Couldn't connect to test server";
const char kTestNotAssociated[] = "No test is associated with application";
const char kTestUnknownError[] = "Unknown error occurred";

// A counted interface pointer released at the end of its scope.
template <class T>
class TestComRef {
 public:
  // Takes over the reference the caller already owns, without AddRef. Copying is disabled because
  // two holders would release the same reference twice.
  explicit TestComRef(T* p = nullptr) : m_p(p) {}
  ~TestComRef() {
    if (m_p) m_p->Release();
  }
  TestComRef(const TestComRef&) = delete;
  TestComRef& operator=(const TestComRef&) = delete;
  T* operator->() const { return m_p; }
  T* Get() const { return m_p; }

 private:
  T* m_p;
};

// A BSTR freed at the end of its scope.
class TestBstr {
 public:
  TestBstr() = default;
  explicit TestBstr(LPCSTR text) : m_b(CStringW(CString(text)).AllocSysString()) {}
  ~TestBstr() { SysFreeString(m_b); }
  TestBstr(const TestBstr&) = delete;
  TestBstr& operator=(const TestBstr&) = delete;
  // For out parameters: the held string is freed first, because the callee overwrites the pointer
  // without looking at it.
  BSTR* Out() {
    SysFreeString(m_b);
    m_b = nullptr;
    return &m_b;
  }
  operator BSTR() const { return m_b; }
  CString Text() const { return m_b ? CString(CStringW(m_b, int(SysStringLen(m_b)))) : CString(); }

 private:
  BSTR m_b = nullptr;
};

// Tests only for failure codes, so S_FALSE and other success codes pass.
void CheckTestHr(HRESULT hr) {
  if (FAILED(hr)) throw CZRHRFailedException(hr);
}

// The one tick that runs at a time: a tick that arrives while another is handled returns.
std::atomic<bool> g_bTickBusy{false};

// The label of the container's selected entry; false when it cannot be had.
bool SelectedTestLabel(IZREnumContainer* container, CString& label) {
  try {
    CStringArray labels;
    container->GetLabels(labels);
    const int index = container->GetSelectedIndex();
    if (index < 0 || index >= labels.GetSize()) return false;
    label = labels[index];
    return true;
  } catch (const CZRException&) {
    return false;
  }
}

INT32 TestLabelCount(IZREnumContainer* container) {
  try {
    CStringArray labels;
    return container->GetLabels(labels);
  } catch (const CZRException&) {
    return 0;
  }
}

CString TestRunLower(const CString& text) {
  CString s(text);
  s.MakeLower();
  return s;
}

// A new task of type 3 made of the snapshots of a source information and a task.
SmartPtr<CQVCONVStandardJob> MakeTestClone(CZRStateDepository& source, CZRStateDepository& task) {
  // The clone gets a source information of its own, and the task state is restored last, over
  // whatever the constructor set up. Changing a clone's format therefore leaves the base task and
  // the other clones alone.
  SmartPtr<CQVCONVSourceInfo> info = new CQVCONVSourceInfo;
  source.RestoreState(info);
  SmartPtr<CQVCONVStandardJob> clone = new CQVCONVStandardJob(info, 3);
  task.RestoreState(clone);
  return clone;
}

void NameTestClone(CQVCONVStandardJob* clone, const CString& name) { clone->GetTargetInfo()->SetFileName(name, TRUE); }

CString StripTestExtension(const CString& name) {
  const int dot = name.ReverseFind('.');
  const int slash = std::max(name.ReverseFind('/'), name.ReverseFind('\\'));
  // The dot counts only behind the last separator: "a.b/c" stays whole, "a/c.avi" becomes "a/c".
  // With neither present both positions are -1 and the name is returned unchanged.
  return dot > slash ? name.Left(dot) : name;
}

}  // namespace

CString GetTestApplicationPath() {
  char path[MAX_PATH + 1] = {};
  const DWORD n = ::GetModuleFileName(nullptr, path, MAX_PATH);
  // A truncated path returns the full buffer size, hence the upper limit; a failed call returns 0
  // and gives an empty string. Both server queries pass this path to say which program is asking.
  return CString(path, int(n > MAX_PATH ? MAX_PATH : n));
}

// Replaces one character by one, so the length stays the same while the loop runs. For example,
// "H.264 <a/b>" becomes "H_264 (a_b)". Line feeds are turned into spaces only on request.
CString MakeTestCaseName(LPCSTR text, bool lineFeeds) {
  CString name(text);
  for (int i = 0; i < name.GetLength(); ++i) {
    switch (name[i]) {
      case '"':
      case '\\':
      case '/':
      case '|':
      case '.':
        name.SetAt(i, '_');
        break;
      case '<':
        name.SetAt(i, '(');
        break;
      case '>':
        name.SetAt(i, ')');
        break;
      case '\n':
        if (lineFeeds) name.SetAt(i, ' ');
        break;
      default:
        break;
    }
  }
  return name;
}

LONG GetTestTypeFormatId(LONG type) {
  static const LONG kFormats[] = {0,    7,    12,   13,   9,    8,    1,    2,    6,    22,   4,  14, 15, 10,
                                  20,   24,   11,   1001, 1002, 1003, 1004, 1011, 1005, -1,   1008, 1012, 1013, 1014};
  // Types 3 to 30 map to indexes 0 to 27 of the 28 entries: type 3 gives format 0, type 20 gives
  // 1001. Type 26 holds -1 and so reads like a type out of range. Format 0 is valid, so callers
  // must test for a negative result, not for zero.
  if (type < 3 || type > 30) return -1;
  return kFormats[type - 3];
}

const std::vector<LONG>& GetTestDeviceFormats() {
  // The same ids from 1001 up that types 20 to 30 select one at a time; a new one belongs in both
  // tables.
  static const std::vector<LONG> kDevices = {1001, 1002, 1003, 1004, 1005, 1008, 1011, 1012, 1013, 1014};
  return kDevices;
}

CZRTestDlg::CZRTestDlg(CWnd* pParent) : CDialog(IDD_QV_TESTRUN, pParent), m_observer(this) {}

CZRTestDlg::~CZRTestDlg() {
  // The observer is a member of this dialog, so tasks that live on must not keep notifying it.
  // Cases that were never started are detached too, and an exception from one neither stops the
  // loop nor leaves the destructor.
  for (SmartPtr<CQVCONVJob>& job : m_cases) {
    try {
      job->Detach(&m_observer);
    } catch (...) {
    }
  }
}

SmartPtr<CQVCONVJob> CZRTestDlg::GetCase(INT_PTR i) const {
  return i >= 0 && i < GetCaseCount() ? m_cases[size_t(i)] : SmartPtr<CQVCONVJob>();
}

void CZRTestDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_QV_TESTRUN_LOG, m_log);
}

BOOL CZRTestDlg::OnInitDialog() {
  try {
    CDialog::OnInitDialog();
    if (!IsDebugSwitchGiven()) {
      EndDialog(IDCANCEL);
      return TRUE;
    }
    // Each tick of this timer performs at most one step, so the dialog handles its messages
    // between steps.
    SetTimer(1, 1000, nullptr);
  } catch (...) {
    EndDialog(IDCANCEL);
  }
  return TRUE;
}

void CZRTestDlg::OnCancel() {
  try {
    TestComRef<IZRTestResults> results(QueryTestResults());
    results->AbortRun(-1);
  } catch (...) {
    // Nobody to tell: the dialog ends all the same.
  }
  EndDialog(IDCANCEL);
}

// ---- server ----

IZRTestServer* CZRTestDlg::ConnectToTestServer() {
  IZRTestServer* server = nullptr;
  try {
    const CString name = GetDebugSwitchValue();
    // The exception thrown here is caught just below, where a pointer that did arrive is released
    // and a single message replaces the various causes. On success the reference passes to the
    // caller.
    if (GetRunningObjectByName(name, IID_IZRTestServer, reinterpret_cast<void**>(&server)) != S_OK || !server)
      throw CZRException(kTestConnectFailed);
  } catch (const CZRException&) {
    if (server) server->Release();
    throw CZRException(kTestConnectFailed);
  }
  return server;
}

IZRTestDefinition* CZRTestDlg::QueryTestDefinition() {
  TestComRef<IZRTestServer> server(ConnectToTestServer());
  TestBstr path(GetTestApplicationPath());
  IZRTestDefinition* definition = nullptr;
  const HRESULT hr = server->GetTestDefinition(path, &definition);
  // A success code with a null pointer also counts as failure and is reported as E_POINTER, so
  // callers may use the result without testing it.
  if (FAILED(hr) || !definition) {
    if (definition) definition->Release();
    throw CZRHRFailedException(FAILED(hr) ? hr : E_POINTER, kTestNotAssociated);
  }
  return definition;
}

IZRTestResults* CZRTestDlg::QueryTestResults() {
  TestComRef<IZRTestServer> server(ConnectToTestServer());
  TestBstr path(GetTestApplicationPath());
  IZRTestResults* results = nullptr;
  const HRESULT hr = server->GetTestResults(path, &results);
  if (FAILED(hr) || !results) {
    if (results) results->Release();
    throw CZRHRFailedException(FAILED(hr) ? hr : E_POINTER, kTestNotAssociated);
  }
  return results;
}

// ---- the steps ----

LRESULT CZRTestDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER) {
    OnTimer(static_cast<UINT_PTR>(wParam));
    return 0;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

void CZRTestDlg::OnTimer(UINT_PTR /*nIDEvent*/) {
  // WaitPumping dispatches messages from inside a step, so a timer message can re-enter this
  // method. The nested call returns before the guard object below exists and therefore leaves the
  // flag set for the outer call.
  if (g_bTickBusy.exchange(true)) return;
  struct Release {
    ~Release() { g_bTickBusy = false; }
  } release;
  if (m_nStep > 5) return;
  // The step advances before the work is done, so a case that wants another step has to set
  // m_nStep itself.
  const int step = m_nStep++;
  try {
    switch (step) {
      case 0:
        AcquireTests();
        break;
      case 1:
        LogLine("Test Started...");
        break;
      case 2:
        // Checked before the step so that no new case starts after an abort request, and again
        // afterwards because starting a case can take a while.
        CheckAbort();
        RunTestStep();
        CheckAbort();
        break;
      case 3:
        // m_nStep is already 4 here. Setting it back to 2 makes steps 2 and 3 alternate, so the
        // current case is looked at on every second tick until the list is used up.
        if (HasMoreTests()) m_nStep = 2;
        break;
      case 4:
        LogLine("Completed");
        EndAfterWait();
        break;
      default:
        throw CZRException("");
    }
  } catch (const CZRException& e) {
    LogLine(e.GetMessage());
    EndAfterWait();
  } catch (CException* e) {
    // MFC exceptions are thrown as pointers and have to be deleted by whoever catches them.
    e->Delete();
    LogLine(kTestUnknownError);
    EndAfterWait();
  } catch (...) {
    LogLine(kTestUnknownError);
    EndAfterWait();
  }
}

void CZRTestDlg::AcquireTests() {
  Log("Acquiring Test...");
  TestComRef<IZRTestDefinition> definition(QueryTestDefinition());
  TestComRef<IZRTestResults> results(QueryTestResults());
  CWaitCursor wait;

  LONG type = 0, variant = 0;
  CheckTestHr(definition->GetTestType(&type));
  CheckTestHr(definition->GetTestVariant(&variant));
  TestBstr folder;
  CheckTestHr(definition->GetOutputFolder(folder.Out()));
  const CString outputFolder = folder.Text();

  std::vector<LONG> unusable;
  m_cases.clear();
  BuildCases(definition.Get(), type, variant, outputFolder, unusable);

  CString line;
  line.Format("Total tests = %d", int(m_cases.size()));
  LogLine(line);
  m_nCurrent = 0;
  const LONG n = LONG(m_cases.size());
  // Files that gave no task are numbered after the real cases. With 5 tasks and 2 bad files the
  // server is told 7, and the bad files are cases 5 and 6. They are reported as failed at once and
  // never reach RunTestStep.
  results->SetCaseCount(n + LONG(unusable.size()));
  for (LONG i = 0; i < n; ++i) {
    TestBstr name("name"), target("target");
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = CStringW(m_cases[size_t(i)]->GetPropertyText(0)).AllocSysString();
    results->SetCaseProperty(i, name, v);
    SysFreeString(v.bstrVal);
    v.bstrVal = CStringW(m_cases[size_t(i)]->GetPropertyText(1)).AllocSysString();
    results->SetCaseProperty(i, target, v);
    SysFreeString(v.bstrVal);
  }
  for (size_t k = 0; k < unusable.size(); ++k) {
    TestBstr path;
    CheckTestHr(definition->GetFile(unusable[k], path.Out()));
    TestBstr name("name"), text("Invalid Source File");
    VARIANT v;
    v.vt = VT_BSTR;
    // The variant only borrows this string, which the TestBstr frees; the strings in the loop
    // above are allocated by hand and need their own SysFreeString.
    v.bstrVal = path;
    results->SetCaseProperty(n + LONG(k), name, v);
    results->CaseFailed(n + LONG(k), text);
  }
}

void CZRTestDlg::BuildCases(IZRTestDefinition* definition, LONG type, LONG variant, const CString& outputFolder,
                            std::vector<LONG>& unusable) {
  LONG count = 0;
  CheckTestHr(definition->GetFileCount(&count));
  std::vector<SmartPtr<CQVCONVStandardJob>> bases;
  for (LONG i = 0; i < count; ++i) {
    TestBstr file;
    CheckTestHr(definition->GetFile(i, file.Out()));
    // One file that cannot be opened must not end the acquisition; its index is kept so that
    // AcquireTests can ask for the path again.
    try {
      SmartPtr<CQVCONVSourceInfo> info = new CQVCONVSourceInfo(file.Text());
      bases.push_back(new CQVCONVStandardJob(info, 3));
    } catch (...) {
      unusable.push_back(i);
    }
  }

  for (SmartPtr<CQVCONVStandardJob>& base : bases) {
    if (!base) throw CZRException("unsupported type of job");
    SmartPtr<CQVCONVTargetFormat> format = base->GetTargetFormat();
    // Each branch changes the format of the base task in place and then has the cases made at
    // once. The case builders take their snapshots on entry, so the next format or profile can
    // overwrite this one.
    if (type == 0) {
      SmartPtr<CQVCONVTargetFormat::CFormatsContainer> formats = format->GetFormatsContainer();
      const INT32 offered = TestLabelCount(formats);
      for (INT32 f = 0; f < offered; ++f) {
        try {
          formats->SelectIndex(f);
          MakeFormatCases(base, variant, outputFolder);
        } catch (const CZRException&) {
        }
      }
    } else if (type == 2) {
      for (LONG id : GetTestDeviceFormats()) {
        format->SetFormatId(id);  // a format the source cannot take ends the acquisition
        MakeFormatCases(base, variant, outputFolder);
      }
    } else if (type == 1) {
      SmartPtr<CQVProfProfilesStorage> storage = GetProfilesStorage();
      std::vector<SmartPtr<CQVProfProfileInfo>> infos;
      storage->GetProfileInfos(infos);
      for (SmartPtr<CQVProfProfileInfo>& info : infos) {
        try {
          SmartPtr<CQVProfProfile> profile = storage->GetProfile(info->GetName());
          CopySerializableState(format, profile->GetTargetFormat());
          MakeProfileCases(base, variant, outputFolder, info->GetName());
        } catch (const CZRException&) {
        }
      }
    } else {
      const LONG id = GetTestTypeFormatId(type);
      if (id < 0) continue;
      try {
        format->SetFormatId(id);
        MakeFormatCases(base, variant, outputFolder);
      } catch (const CZRException&) {
      }
    }
  }
}

void CZRTestDlg::MakeFormatCases(CQVCONVStandardJob* task, LONG variant, const CString& outputFolder) {
  SmartPtr<CZRStateDepository> sourceState = new CZRStateDepository;
  SmartPtr<CZRStateDepository> taskState = new CZRStateDepository;
  // Both snapshots are taken once, before any compressor is chosen, and every combination starts
  // from them.
  sourceState->SaveState(task->GetSourceInfo());
  taskState->SaveState(task);

  auto name = [](CQVCONVStandardJob* clone) {
    SmartPtr<CQVCONVTargetFormat> f = clone->GetTargetFormat();
    CStringArray parts;
    CString label;
    // Labels that cannot be had are left out instead of leaving an empty part, so "A", none and
    // "B" give "A_B".
    if (SelectedTestLabel(f->GetFormatsContainer(), label)) parts.Add(label);
    if (SelectedTestLabel(f->GetAudioCompressors(), label)) parts.Add(label);
    if (SelectedTestLabel(f->GetVideoCompressors(), label)) parts.Add(label);
    if (f->HasMetaOptions()) {
      SmartPtr<CQVCONVTargetFormatMetaOptions> meta = f->GetMetaOptions();
      CZREnumeration<INT32> qualities, sizes;
      meta->FillQualities(qualities);
      meta->FillSizes(sizes);
      const int q = qualities.Find(meta->GetQuality());
      const int s = sizes.Find(meta->GetSize());
      if (q >= 0) parts.Add(qualities.GetLabel(q));
      if (s >= 0) parts.Add(sizes.GetLabel(s));
    }
    CString text;
    for (INT_PTR i = 0; i < parts.GetSize(); ++i) text += (i ? "_" : "") + parts[i];
    return MakeTestCaseName(text);
  };
  auto finish = [&](CQVCONVStandardJob* clone) {
    // The name is built from what the clone has selected, so finish must run after all choices are
    // made.
    NameTestClone(clone, name(clone));
    clone->SetTargetFolder(outputFolder);
    // The list takes its own reference, which keeps the clone alive after the caller's pointer is
    // gone.
    m_cases.push_back(SmartPtr<CQVCONVJob>(clone));
  };

  // Variant 2 makes a single case with the settings as they stand, 0 makes every combination, 1
  // only those whose compressor labels pass the filter below. Other values make none.
  if (variant == 2) {
    try {
      finish(MakeTestClone(*sourceState, *taskState));
    } catch (const CZRException&) {
    }
    return;
  }
  if (variant != 0 && variant != 1) return;

  SmartPtr<CQVCONVTargetFormat> format = task->GetTargetFormat();
  CStringArray audio, video;
  // An exception here is not fatal: an empty list still gives one pass below, in which no
  // compressor is chosen.
  try {
    format->GetAudioCompressors()->GetLabels(audio);
  } catch (const CZRException&) {
  }
  try {
    format->GetVideoCompressors()->GetLabels(video);
  } catch (const CZRException&) {
  }
  INT32 qualities = 0, sizes = 0;
  if (format->HasMetaOptions()) {
    CZREnumeration<INT32> q, s;
    format->GetMetaOptions()->FillQualities(q);
    format->GetMetaOptions()->FillSizes(s);
    qualities = q.GetCount();
    sizes = s.GetCount();
  }
  const bool vornOnly = variant == 1;
  // The lower limit of 1 keeps an empty list from cancelling the other loops. No audio
  // compressors, 3 video compressors, 2 qualities and 2 sizes give 1 x 3 x 2 x 2 = 12 cases. An
  // empty list also passes the label filter.
  for (INT_PTR a = 0; a < std::max<INT_PTR>(1, audio.GetSize()); ++a) {
    if (vornOnly && audio.GetSize() && TestRunLower(audio[a]).Find("vorn") < 0) continue;
    for (INT_PTR v = 0; v < std::max<INT_PTR>(1, video.GetSize()); ++v) {
      if (vornOnly && video.GetSize() && TestRunLower(video[v]).Find("vorn") < 0) continue;
      for (INT32 q = 0; q < std::max<INT32>(1, qualities); ++q) {
        for (INT32 s = 0; s < std::max<INT32>(1, sizes); ++s) {
          try {
            SmartPtr<CQVCONVStandardJob> clone = MakeTestClone(*sourceState, *taskState);
            SmartPtr<CQVCONVTargetFormat> f = clone->GetTargetFormat();
            if (audio.GetSize()) f->GetAudioCompressors()->SelectIndex(int(a));
            if (video.GetSize()) f->GetVideoCompressors()->SelectIndex(int(v));
            if (f->HasMetaOptions()) {
              SmartPtr<CQVCONVTargetFormatMetaOptions> meta = f->GetMetaOptions();
              // The lists are filled again from the clone, after its compressors are set, since
              // the counts above came from the base task. An index past the end leaves the clone's
              // own value.
              CZREnumeration<INT32> cq, cs;
              meta->FillQualities(cq);
              meta->FillSizes(cs);
              if (q < cq.GetCount()) meta->SetQuality(cq.GetValue(q));
              if (s < cs.GetCount()) meta->SetSize(cs.GetValue(s));
            }
            finish(clone);
          } catch (const CZRException&) {
          }
        }
      }
    }
  }
}

void CZRTestDlg::MakeProfileCases(CQVCONVStandardJob* task, LONG variant, const CString& outputFolder,
                                  LPCSTR profileName) {
  SmartPtr<CQVProfProfileInfo> info = GetProfilesStorage()->GetProfileInfo(profileName);
  SmartPtr<CZRStateDepository> sourceState = new CZRStateDepository;
  SmartPtr<CZRStateDepository> taskState = new CZRStateDepository;
  sourceState->SaveState(task->GetSourceInfo());
  taskState->SaveState(task);

  auto finish = [&](CQVCONVStandardJob* clone, const CString& suffix) {
    clone->SetAllowedStreams(info->GetAllowedStreams());
    clone->SetTargetFolder(outputFolder);
    // The extension goes first, because MakeTestCaseName would turn its dot into an underscore.
    // "clip.avi" with display name "TV", description "wide" and suffix "Large" becomes
    // "clip_TV_(wide)_Large".
    CString name = StripTestExtension(clone->GetTargetInfo()->GetFileName()) + "_" + info->GetDisplayName();
    if (!info->GetDescription().IsEmpty()) name += "_(" + info->GetDescription() + ")";
    if (!suffix.IsEmpty()) name += "_" + suffix;
    // The category becomes a subfolder of the output folder. Separators in it are replaced, so it
    // stays a single level.
    clone->SetTargetFolder(CombinePath(clone->GetTargetFolder(), MakeTestCaseName(info->GetCategory(), true)));
    NameTestClone(clone, MakeTestCaseName(name, true));
    m_cases.push_back(SmartPtr<CQVCONVJob>(clone));
  };

  SmartPtr<CQVCONVTargetFormat> format = task->GetTargetFormat();
  CZREnumeration<INT32> sizes;
  if (variant == 0 && format->HasMetaOptions()) format->GetMetaOptions()->FillSizes(sizes);
  // One case per size for variant 0; a format without sizes, or any other variant, gets exactly
  // one case with the profile's own size.
  if (variant == 0 && sizes.GetCount() > 0) {
    for (INT32 s = 0; s < sizes.GetCount(); ++s) {
      try {
        SmartPtr<CQVCONVStandardJob> clone = MakeTestClone(*sourceState, *taskState);
        clone->GetTargetFormat()->GetMetaOptions()->SetSize(sizes.GetValue(s));
        finish(clone, sizes.GetLabel(s));
      } catch (const CZRException&) {
      }
    }
    return;
  }
  // No handler here: a failure goes up to BuildCases, which skips this profile and goes on with
  // the next.
  SmartPtr<CQVCONVStandardJob> clone = MakeTestClone(*sourceState, *taskState);
  finish(clone, CString());
}

BOOL CZRTestDlg::HasMoreTests() { return m_nCurrent < GetCaseCount() ? TRUE : FALSE; }

void CZRTestDlg::RunTestStep() {
  if (!HasMoreTests()) return;
  SmartPtr<CQVCONVJob> job = m_cases[size_t(m_nCurrent)];
  // The outcome of a case is collected on a later tick than its start. After reporting, the index
  // moves on and the same call goes on to start the next case.
  if (job->GetState() == CZRJobStatus::StateCompleted && job->GetResult() != CZRJobStatus::ResultSucceeded) {
    LogLine("Failed");
    TestComRef<IZRTestResults> results(QueryTestResults());
    TestBstr text(job->GetPropertyText(9));
    results->CaseFailed(m_nCurrent, text);
    ++m_nCurrent;
    if (!HasMoreTests()) return;
    job = m_cases[size_t(m_nCurrent)];
  }
  if (job->GetState() == CZRJobStatus::StateCompleted && job->GetResult() == CZRJobStatus::ResultSucceeded) {
    LogLine("Succeeded");
    TestComRef<IZRTestResults> results(QueryTestResults());
    results->CaseSucceeded(m_nCurrent);
    ++m_nCurrent;
    if (!HasMoreTests()) return;
    job = m_cases[size_t(m_nCurrent)];
  }
  // The current case is still queued or running; the next round looks again.
  if (job->GetState() != CZRJobStatus::StateIdle && job->GetState() != CZRJobStatus::StateCompleted) return;

  CString line;
  line.Format("Executing Test Case (%d)...", m_nCurrent);
  Log(line);
  job->SetQueued(CZRJobStatus::QueuedReady);
  CString failure;
  try {
    TestComRef<IZRTestResults> results(QueryTestResults());
    results->CaseStarted(m_nCurrent);
    CQVCONVTargetFormat::SetMPEG2EncoderWarnings(FALSE);
    job->Attach(&m_observer);
    job->Start();
  } catch (const CZRException& e) {
    failure = e.GetMessage();
  } catch (CException* e) {
    e->Delete();
  } catch (...) {
  }
  // A case that did not get going fails, so that the run goes on instead of waiting for it.
  if (job->GetState() == CZRJobStatus::StateQueued) {
    try {
      job->Fail(failure.IsEmpty() ? CString("The test case could not be started") : failure);
    } catch (...) {
    }
    // Last resort when Fail threw or left the state as it was. Without a completed state the index
    // would never advance and the run would wait forever.
    if (job->GetState() != CZRJobStatus::StateCompleted) job->SetCompleted(CZRJobStatus::ResultFailed, 0);
  }
}

void CZRTestDlg::CheckAbort() {
  TestComRef<IZRTestResults> results(QueryTestResults());
  VARIANT_BOOL abort = VARIANT_FALSE;
  CheckTestHr(results->IsAbortRequested(&abort));
  // The exception leaves the step and lands in the handlers of OnTimer, which end the dialog
  // without waiting for the current case.
  if (abort != VARIANT_FALSE) throw CZRUserAbortException("");
}

void CZRTestDlg::CObserverPart::OnNotify(ISubject* /*subject*/, IMessage* message) {
  if (!message || message->GetId() != CQVCONVJob::JobProgress) return;
  // The id alone does not prove the message class, so a message of another type is ignored.
  auto* general = dynamic_cast<CZRGeneralMessage*>(message);
  if (general) m_pOwner->OnJobProgress(int(general->Param2));
}

void CZRTestDlg::OnJobProgress(int percent) {
  // Called from within the task's notification, so a server that cannot be reached must not throw
  // into the conversion; only this progress value is lost.
  try {
    TestComRef<IZRTestResults> results(QueryTestResults());
    results->CaseProgress(m_nCurrent, percent);
  } catch (...) {
  }
}

// ---- log and end ----

void CZRTestDlg::Log(LPCSTR text) {
  // The text is kept even while there is no edit control. In the control, an empty selection at
  // the end is replaced, which appends, and UpdateWindow paints at once because a step may block
  // the message loop.
  m_strLog += text;
  if (!m_log.GetSafeHwnd()) return;
  const int end = m_log.GetWindowTextLength();
  m_log.SetSel(end, end);
  m_log.ReplaceSel(text);
  const int after = m_log.GetWindowTextLength();
  m_log.SetSel(after, after);
  m_log.UpdateWindow();
}

void CZRTestDlg::WaitPumping(DWORD ms) {
  const DWORD start = ::GetTickCount();
  MSG msg;
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives
  // 32 ms.
  while (::GetTickCount() - start < ms) {
    if (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // PeekMessage has removed the quit message, so it is posted again for the outer message
      // loop, and the wait ends early.
      if (msg.message == WM_QUIT) {
        ::PostQuitMessage(int(msg.wParam));
        return;
      }
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
    } else {
      ::Sleep(10);
    }
  }
}

void CZRTestDlg::EndAfterWait() {
  // Set before the wait: any value above 5 makes OnTimer return at once, so no further step can
  // run.
  m_nStep = 6;
  WaitPumping(m_nEndWaitMs);
  // Messages handled during the wait can close the dialog, so the window is tested before it is
  // used.
  if (GetSafeHwnd()) {
    KillTimer(1);
    EndDialog(IDCANCEL);
  }
}

void RunTestDialog(LPCSTR /*testServer*/) {
  // The dialog names the server from the command line itself, as the application did.
  CZRTestDlg dlg(nullptr);
  dlg.DoModal();
}
