// How the converter's long user-interface tasks (import, upload to iTunes) are run: modally in the
// job-progress dialog, which the application installs here; without one (headless runs, tests)
// the task's work runs at once on the calling thread.
#pragma once

#include <functional>

#include "core/job_model.h"

using QVJobModelRunner = std::function<void(CZRJobModel* job)>;

// Runs the job through the installed runner (its Execute when none is installed).
void RunJobModel(CZRJobModel* job);
// Installs a runner and answers the one it replaces; an empty one restores the direct run.
QVJobModelRunner SetJobModelRunner(QVJobModelRunner runner);
// The one text naming at most three failed files: the heading line, "- <file name>" for each of
// the first three, then "..." when there were more.
CString FormatFailedFilesText(LPCSTR heading, const CStringArray& paths);
