// libFuzzer target of the files catalog's loader: the input is a stored catalog. A catalog that
// loads knows each of its names and gives no two of them one stream; stored and loaded twice it
// gives its own bytes again (each load reverses the order within a bucket).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "core/fuzz/fuzz_archive.h"
#include "storage/files_storage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SmartPtr<CZRFilesNamesCatalog> catalog(new CZRFilesNamesCatalog);
  if (!zrfuzz::Load(*catalog, data, size)) return 0;
  CStringArray names;
  catalog->GetNames(names);
  zrfuzz::Check(names.GetSize() == catalog->GetCount(), "one name per entry");
  // Names are looked up as C texts: those with a NUL inside are left out here.
  std::set<std::u32string> streams;
  size_t named = 0;
  for (INT_PTR i = 0; i < names.GetSize(); ++i) {
    LPCSTR name = names[i];
    if (!*name || std::strlen(name) != size_t(names[i].GetLength())) continue;
    zrfuzz::Check(catalog->Contains(name), "contains its names");
    streams.insert(ZRFoldText(catalog->GetStreamName(name)));
    ++named;
  }
  zrfuzz::Check(streams.size() == named, "no two files in one stream");

  std::vector<BYTE> once = zrfuzz::Store(*catalog);
  SmartPtr<CZRFilesNamesCatalog> again(new CZRFilesNamesCatalog);
  zrfuzz::Check(zrfuzz::Load(*again, once), "stored catalog loads");
  zrfuzz::Check(again->GetCount() == catalog->GetCount(), "same count");
  SmartPtr<CZRFilesNamesCatalog> twice(new CZRFilesNamesCatalog);
  zrfuzz::Check(zrfuzz::Load(*twice, zrfuzz::Store(*again)), "stored again loads");
  zrfuzz::Check(zrfuzz::Store(*twice) == once, "order restored");
  return 0;
}
