/*
 * Sends long tasks through one replaceable process-wide runner, or calls them directly when none
 * is installed, and builds the short text naming failed files.
 */
#include "model/job_model_runner.h"

#include <utility>

#include "core/file_utility.h"

namespace {

QVJobModelRunner& Runner() {
  static QVJobModelRunner runner;
  return runner;
}

}  // namespace

void RunJobModel(CZRJobModel* job) {
  if (Runner())
    Runner()(job);
  else
    job->Execute();
}

QVJobModelRunner SetJobModelRunner(QVJobModelRunner runner) { return std::exchange(Runner(), std::move(runner)); }

CString FormatFailedFilesText(LPCSTR heading, const CStringArray& paths) {
  CString text = heading;
  for (INT_PTR i = 0; i < paths.GetSize(); ++i) {
    // With five paths, indexes 0 to 2 are named and index 3 adds the dots and ends the loop.
    if (i == 3) {
      text += "...\n";
      break;
    }
    text += "- " + GetFileUtility()->GetFileName(paths[i]) + "\n";
  }
  return text;
}
