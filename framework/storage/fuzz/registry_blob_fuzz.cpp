// libFuzzer target of the registry blob's reader: the input is the registry value (CRC-32, then
// the archive), written into a registry of its own and read back through the blob; what passes
// the check loads as a settings object (a property bag). The input also goes through the INI
// profiles' text form of binary values.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/fuzz/fuzz_archive.h"
#include "core/property.h"
#include "storage/registry_blob.h"

namespace {

void UseOwnRegistry() {
  static const bool once = [] {
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/registry_blob_fuzz_XXXXXX";
    if (!mkdtemp(path.data())) std::abort();
    static std::string folder = path;
    std::atexit([] { std::filesystem::remove_all(folder); });
    setenv("ZR_REGISTRY_DIR", path.c_str(), 1);
    CZRRegistryManager::SetAppRegistryNames("Fuzz", "Blob");
    return true;
  }();
  (void)once;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UseOwnRegistry();
  {
    CZRRegistryManager manager(HKEY_CURRENT_USER);
    if (!manager.WriteProfileBinary("Settings", "Value", data, UINT(size))) return 0;
  }
  CZRRegistryBlob blob;
  if (blob.Read("Settings", "Value")) {
    zrfuzz::Check(size >= 4, "at least the CRC");
    CZRPropertyBag settings;
    CArchive ar(&blob.GetFile(), CArchive::load, 4096);
    if (zrfuzz::Refused([&] {
          settings.Serialize(ar);
          ar.Close();
        }))
      ar.Abort();
  }
  std::string text(reinterpret_cast<const char*>(data), size);
  CByteArray bytes;
  CZRRegistryManager::DecodeProfileBinaryText(text.c_str(), bytes);
  zrfuzz::Check(size_t(bytes.GetSize()) == std::strlen(text.c_str()) / 2, "a byte per two letters");
  return 0;
}
