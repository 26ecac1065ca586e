// The settings loaders on outside input: a memory image from a stream, the same bytes as an XML
// and as an INI settings file, and Base64 text.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "zr_persist.h"

namespace {

struct Settings final : IZRSerializable {
  char name[32] = "x";
  LONG count = 1;
  double rate = 25.0;
  VARIANT_BOOL on = VARIANT_FALSE;
  uint8_t blob[16] = {};
  HRESULT Serialize(CZRArchive& ar) override {
    HRESULT hr;
    if (FAILED(hr = ar.ExchangeText("Name", name, sizeof name))) return hr;
    if (FAILED(hr = ar.Exchange("Count", count))) return hr;
    if (FAILED(hr = ar.Exchange("Rate", rate))) return hr;
    if (FAILED(hr = ar.Exchange("On", on))) return hr;
    return ar.ExchangeBinary("Blob", blob, sizeof blob);
  }
};

// The run's own file, removed when the program ends.
struct OwnFile {
  std::string path;
  bool made = false;
  OwnFile() {
    char name[] = "/tmp/plugcommon_fuzz_XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    made = fd >= 0;
    path = name;
  }
  ~OwnFile() {
    if (made) std::remove(path.c_str());
  }
};

std::string TempFile() {
  static OwnFile file;
  return file.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CZRPersistenceImpl p;
  Settings s;
  IStream* stream = nullptr;
  if (SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) {
    ULONG done = 0;
    stream->Write(data, ULONG(size), &done);
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    p.LoadFromStream(stream, &s);
    stream->Release();
  }
  if (size >= p.GetImageSize(&s)) p.LoadFromMemory(data, &s);

  std::string file = TempFile();
  if (FILE* f = std::fopen(file.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    p.LoadFromXMLFile(file.c_str(), "t", &s);
    p.LoadFromIniFile(file.c_str(), "t", &s);
  }

  uint8_t out[64];
  CZRBase64Encoder::Decode(reinterpret_cast<const char*>(data), size, out, sizeof out);
  return 0;
}
