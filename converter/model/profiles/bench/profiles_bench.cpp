// Loading a profile database of 1,000 profiles (the list of infos, as at start-up), and reading
// and writing one whole profile entry, timed:
//   profiles_bench <library>
// The library's COM server is registered in the registry the environment names (ZR_REGISTRY_DIR).
#include <windows.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/tests/archive_util.h"
#include "engine/converters_cache.h"
#include "model/profiles/profile_table.h"

namespace {

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The process's processor time: the figure that holds on a busy machine.
double CpuMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  // Seconds and nanoseconds are joined into milliseconds: 2 s and 500,000,000 ns give 2500.
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 means wrong usage; 1 means the library could not be loaded or registered.
  if (argc != 2) {
    std::fprintf(stderr, "usage: profiles_bench <library>\n");
    return 2;
  }
  CoInitialize(nullptr);
  HMODULE library = LoadLibraryA(argv[1]);
  // A failed load also leaves reg null, so one test covers a missing library and a missing export,
  // and reg is called only when it exists.
  auto reg = library ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(library, "DllRegisterServer")) : nullptr;
  if (!reg || FAILED(reg())) return 1;
  const std::string path = (std::filesystem::temp_directory_path() / "qv_profiles_bench.ini").string();
  {
    CQVProfTable table;
    for (int i = 0; i < 1000; ++i) {
      CQVProfTableRow row;
      row.name.Format("Profile %04d", i);
      // Odd rows go to one category and even rows to the other. Display names repeat every 37
      // rows: rows 0 and 37 are both "Device 0".
      row.category = i % 2 ? "IPHONE" : "Android";
      row.displayName.Format("Device %d", i % 37);
      row.description.Format("H264 quality %d\nFor device %d", i % 4, i);
      row.formatId = 20;
      row.audioVideo = row.videoOnly = true;
      table.rows.push_back(row);
    }
    WriteProfilesDatabase(path.c_str(), table, kProfilesApplicationIdentity);
  }
  const int rounds = 5;
  double best = 1e9, bestCpu = 1e9;
  for (int r = 0; r < rounds; ++r) {
    // Drops the storage of the previous round, so that each Load is timed on a fresh one.
    ReleaseProfilesStorage();
    SmartPtr<CQVProfProfilesStorage> storage = GetProfilesStorage();
    storage->SetDatabasePath(path.c_str());
    storage->SetApplicationIdentity(kProfilesApplicationIdentity);
    // The clocks start after the path and identity are set, so only Load is measured.
    auto start = std::chrono::steady_clock::now();
    double cpuStart = CpuMilliseconds();
    storage->Load();
    // The two minima are kept separately and may come from different rounds.
    best = std::min(best, Milliseconds(std::chrono::steady_clock::now() - start));
    bestCpu = std::min(bestCpu, CpuMilliseconds() - cpuStart);
  }
  std::printf("load 1000 profiles: %.1f ms (best of %d; goal 50 ms), %.1f ms of CPU\n", best, rounds, bestCpu);

  // The storage loaded in the last round is still in place and supplies the profile.
  SmartPtr<CQVProfProfile> profile = GetProfilesStorage()->GetProfile("Profile 0001");
  CQVProfProfilePersistence writer;
  // The object is on the stack: this extra reference keeps its count from reaching zero, and so
  // from a delete, when a temporary holder releases it. The reader below needs the same.
  writer.AddRef();
  writer.SetProfile(profile);
  const int count = 2000;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    std::vector<BYTE> bytes = fwtest::StoreBytes(writer);
    CQVProfProfilePersistence reader;
    reader.AddRef();
    fwtest::LoadBytes(reader, bytes);
  }
  double ms = Milliseconds(std::chrono::steady_clock::now() - start);
  // One item is a write plus a read: 2000 items in 500 ms print as 4000 per second.
  std::printf("profile entry written and read: %.0f per second\n", count * 1000.0 / ms);
  ReleaseProfilesStorage();
  CQVCONVConvertersCache::ReleaseInstance();
  std::filesystem::remove(path);
  return 0;
}
