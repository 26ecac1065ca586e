// The profile database loader on a damaged database file: the files storage, the catalog, the
// AUXILIARYINFO entry and every entry's info.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "model/profiles/profiles_storage.h"
#include "storage/fuzz/gsf_leaks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/qv_profiles_fuzz_" + std::to_string(getpid()) + ".ini";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  {
    SmartPtr<CQVProfProfilesStorage> storage = GetProfilesStorage();
    storage->SetDatabasePath(path.c_str());
    storage->SetApplicationIdentity(kProfilesApplicationIdentity);
    try {
      storage->Load();
    } catch (const CZRException&) {
    }
    std::vector<SmartPtr<CQVProfProfileInfo>> infos;
    storage->GetProfileInfos(infos);
    try {
      storage->GetDefaultProfileName(1, 1);
    } catch (const CZRException&) {
      // The AUXILIARYINFO entry of a damaged file cannot be read.
    } catch (CException* e) {
      e->Delete();
    }
  }
  ReleaseProfilesStorage();
  std::remove(path.c_str());
  return 0;
}
