// Start-up and exit of the application object with a task list of 1,000 tasks and the shipped
// profile database, against the registered library: the time from InitInstance to the main
// window shown (goal: under 1 s) and the time of ExitInstance, which saves the settings and the
// task list (goal: under 200 ms). The main window is the program's own: the main frame with its
// main view. Prints the first (cold) run and the median of the following ones.
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "model/jobs_collection.h"
#include "model/source_info.h"
#include "model/standard_job.h"
#include "model/tests/record_bytes.h"
#include "model/tests/registered_runtime.h"
#include "model/tests/tasks_file_bytes.h"
#include "storage/registry_blob.h"
#include "zr_ui.h"

namespace {

constexpr int kTasks = 1000;
constexpr int kRuns = 7;

std::string g_home;

// A tasks file of kTasks standard jobs of one clip, as the program writes it.
std::vector<BYTE> MakeTasksFile() {
  std::vector<BYTE> bytes = modeltest::TasksFileBytes(g_home + "/clip.mp4", kTasks);
  // The controller's part after the list: log settings and the current profile.
  modeltest::Bytes tail;
  tail.u32(0).str("").str("MP4 H264");
  bytes.insert(bytes.end(), tail.b.begin(), tail.b.end());
  return bytes;
}

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

}  // namespace

int main() {
  char home[] = "/tmp/qvstartup.XXXXXX";
  qvruntime::Require(mkdtemp(home) != nullptr, "home");
  g_home = home;
  setenv("HOME", home, 1);
  unsetenv("XDG_CONFIG_HOME");
  const std::string program = g_home + "/program";
  const std::string data = g_home + "/.config/Qeva Solutions, Inc./Qevaline Mobile/4.0.0.009";
  qvruntime::Require(std::system(("mkdir -p '" + program + "' '" + data + "' '" + g_home + "/Documents'").c_str()) == 0,
                     "folders");
  qvruntime::Require(std::system(("cp '" QV_PROFILES_DB "' '" + program + "/'").c_str()) == 0, "database");

  // The application object first, as in the program: the thread's apartment is its own.
  auto app = std::make_unique<CQVConvApp>();
  qvruntime::SetUp();
  qvruntime::Require(zr::ui::Initialize(), "window layer");
  {
    const std::vector<BYTE> tasks = MakeTasksFile();
    std::ofstream(data + "/Qevaline.ini", std::ios::binary)
        .write(reinterpret_cast<const char*>(tasks.data()), std::streamsize(tasks.size()));
  }
  CZRRegistryManager::SetAppRegistryNames("Qeva Solutions, Inc.", "Qevaline Mobile (3.0)");
  CZRRegistryManager().WriteProfileString("Settings\\App\\Startup", "Data", "4.0.0.009");

  std::vector<double> starts, exits;
  for (int run = 0; run < kRuns; ++run) {
    if (!app) app = std::make_unique<CQVConvApp>();
    app->SetProgramFileName((program + "/Qevaline Mobile").c_str());
    const auto t0 = std::chrono::steady_clock::now();
    const BOOL started = app->InitInstance();
    Pump();
    const auto t1 = std::chrono::steady_clock::now();
    qvruntime::Require(started && app->m_pMainWnd != nullptr && ::IsWindowVisible(app->m_pMainWnd->m_hWnd),
                       "start-up");
    qvruntime::Require(GetAppCtrl()->GetJobsCollection()->GetCount() == kTasks, "every task loaded");
    app->m_pMainWnd->DestroyWindow();
    app->m_pMainWnd = nullptr;
    Pump();
    const auto t2 = std::chrono::steady_clock::now();
    app->ExitInstance();
    const auto t3 = std::chrono::steady_clock::now();
    app.reset();
    ReleaseAppSettings();
    starts.push_back(Ms(t1 - t0));
    exits.push_back(Ms(t3 - t2));
  }
  std::printf("start-up to main window shown, %d tasks: first %.1f ms, median %.1f ms (goal < 1000 ms)\n", kTasks,
              starts[0], Median(std::vector<double>(starts.begin() + 1, starts.end())));
  std::printf("exit saving settings and %d tasks: first %.1f ms, median %.1f ms (goal < 200 ms)\n", kTasks, exits[0],
              Median(std::vector<double>(exits.begin() + 1, exits.end())));
  qvruntime::ReleaseConverters();
  std::system(("rm -rf '" + g_home + "'").c_str());
  return 0;
}
