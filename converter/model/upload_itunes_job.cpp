/*
 * Adds files to the iTunes library one at a time over late-bound COM and waits for each add to
 * finish before starting the next. Run stores a copy of the list and hands the job to RunJobModel;
 * Execute brackets Upload between Start and Finish, then reports the failures in one message.
 * Upload tells Execute how far it got through two reference arguments, which keep their values
 * when it throws. The availability flag is shared by all jobs in the process, so one failed
 * creation of iTunes makes later uploads fail at once, until the flag is reset.
 */
#include "model/upload_itunes_job.h"

#include <atlbase.h>
#include <atlcomcli.h>

#include "core/exception.h"
#include "core/file_utility.h"
#include "core/shell_utils.h"
#include "core/utility.h"
#include "model/job_model_runner.h"

// {DC0C2640-1415-4644-875C-6F4D769839BA}
const CLSID CLSID_QVCONViTunesApp = {0xDC0C2640, 0x1415, 0x4644, {0x87, 0x5C, 0x6F, 0x4D, 0x76, 0x98, 0x39, 0xBA}};

namespace {

BOOL g_bITunesAvailable = TRUE;

constexpr char kUploadFailedHeading[] = "One or more files couldn't be uploaded to iTunes:\n";

// The returned CComPtr takes its own reference before the variant clears and releases its one. A
// null object counts as a failure, so callers need no null check.
CComPtr<IDispatch> GetDispatchProperty(IDispatch* object, DISPID id) {
  CComVariant result;
  HRESULT hr = CComDispatchDriver(object).GetProperty(id, &result);
  if (SUCCEEDED(hr)) hr = result.ChangeType(VT_DISPATCH);
  if (FAILED(hr)) throw CZRHRFailedException(hr, "iTunes: the call failed", TRUE);
  if (!result.pdispVal) throw CZRHRFailedException(E_POINTER, "iTunes: the call failed", TRUE);
  return CComPtr<IDispatch>(result.pdispVal);
}

}  // namespace

BOOL IsITunesAvailable() { return g_bITunesAvailable; }

void ResetITunesAvailable() { g_bITunesAvailable = TRUE; }

CQVCONVUploadToiTunesJob::CQVCONVUploadToiTunesJob() {
  SetTitle("Uploading into iTunes");
  SetCanAbort(TRUE);
}

void CQVCONVUploadToiTunesJob::Run(const CStringArray& files) {
  if (files.GetSize() == 0) return;
  m_files.Copy(files);
  RunJobModel(this);
}

void CQVCONVUploadToiTunesJob::Execute() {
  CStringArray failed;
  INT_PTR current = 0;
  m_bIdle = 0;
  Start();
  try {
    // With five files and a throw at index 2, the handler appends 2, 3 and 4 to whichever of 0 and
    // 1 were already listed as missing from disk.
    Upload(current, failed);
  } catch (...) {
    // The file being added and every later one did not reach iTunes either.
    for (INT_PTR j = current; j < m_files.GetSize(); ++j) failed.Add(m_files[j]);
    m_bIdle = 1;
    Finish();
    ShowErrorMessage(FormatFailedFilesText(kUploadFailedHeading, failed));
    return;
  }
  m_bIdle = 1;
  Finish();
  if (failed.GetSize() > 0) ShowErrorMessage(FormatFailedFilesText(kUploadFailedHeading, failed));
}

void CQVCONVUploadToiTunesJob::Upload(INT_PTR& current, CStringArray& failed) {
  // Thrown while current is still 0, so the whole list is reported as failed.
  if (!g_bITunesAvailable) throw CZRException("iTunes is not available");
  CComPtr<IDispatch> app;
  HRESULT hr = CoCreateInstance(CLSID_QVCONViTunesApp, nullptr, CLSCTX_ALL, IID_IDispatch,
                                reinterpret_cast<void**>(&app));
  if (FAILED(hr) || !app) {
    g_bITunesAvailable = FALSE;
    throw CZRHRFailedException(FAILED(hr) ? hr : E_NOINTERFACE, "iTunes: the application could not be created", TRUE);
  }
  const INT_PTR count = m_files.GetSize();
  for (INT_PTR j = 0; j < count; ++j) {
    current = j;
    const CString path = m_files[j];
    // A missing file is only noted and the loop goes on, whereas a failing iTunes call throws and
    // ends the upload.
    if (!FileExists(path)) {
      failed.Add(path);
      continue;
    }
    {
      CComPtr<IDispatch> playlist = GetDispatchProperty(app, QVDISPID_ITUNES_LIBRARY_PLAYLIST);
      SetDetail(path);
      CComVariant argument(path);
      CComVariant status;
      hr = CComDispatchDriver(playlist).InvokeN(QVDISPID_ITUNES_ADD_FILE, &argument, 1, &status);
      if (SUCCEEDED(hr)) hr = status.ChangeType(VT_DISPATCH);
      if (FAILED(hr) || !status.pdispVal) throw CZRHRFailedException(FAILED(hr) ? hr : E_POINTER, "iTunes: the call failed", TRUE);
      // The add continues after the call returns, so its status is polled about every 100 ms, with
      // messages pumped in between to keep the dialog responsive.
      for (;;) {
        CComVariant inProgress;
        hr = CComDispatchDriver(status.pdispVal).GetProperty(QVDISPID_ITUNES_IN_PROGRESS, &inProgress);
        if (SUCCEEDED(hr)) hr = inProgress.ChangeType(VT_BOOL);
        if (FAILED(hr)) throw CZRHRFailedException(hr, "iTunes: the call failed", TRUE);
        if (inProgress.boolVal == VARIANT_FALSE) break;
        // Leaves only the wait; the check at the end of the outer loop then stops before the next
        // file. No exception is involved, so the remaining files are not listed as failed.
        if (IsKeyDown(VK_ESCAPE) || IsAbortRequested()) {
          RequestAbort();
          break;
        }
        PumpMessages();
        Sleep(100);
      }
    }
    SetDetail("");
    // MulDiv rounds to nearest: the second of three files gives 67.
    SetProgress(MulDiv(100, static_cast<int>(j + 1), static_cast<int>(count)));
    current = j + 1;
    if (IsAbortRequested()) break;
  }
}
