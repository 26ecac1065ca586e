// libFuzzer target of the files storage's opening: the input is a compound file, written to a
// temporary file and opened through the storage (StgOpenStorage on libgsf, then the catalog).
// What opens is listed, each file read, and the storage closed (its catalog written back).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/fuzz/fuzz_archive.h"
#include "storage/files_storage.h"
#include "storage/fuzz/gsf_leaks.h"

namespace {

// Reads whatever a stored file holds, up to its end.
struct AnyObject : IZRSerializable {
  void Serialize(CArchive& ar) override {
    BYTE buffer[256];
    while (ar.Read(buffer, sizeof buffer) == sizeof buffer) {
    }
  }
};

std::string TempPath() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/files_storage_fuzz_" + std::to_string(getpid()) + ".stg";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = TempPath();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  {
    SmartPtr<CZRFilesStorage> storage(new CZRFilesStorage);
    if (!zrfuzz::Refused([&] { storage->Open(path.c_str()); })) {
      CStringArray names;
      storage->GetFileNames(names);
      for (INT_PTR i = 0; i < names.GetSize() && i < 32; ++i) {
        if (names[i].IsEmpty()) continue;
        zrfuzz::Refused([&] { storage->Exists(names[i]); });
        AnyObject object;
        zrfuzz::Refused([&] { storage->ReadFile(object, names[i]); });
      }
      zrfuzz::Refused([&] { storage->Close(); });
    }
  }
  std::remove(path.c_str());
  return 0;
}
