// Makes the shipped profile database from its table at build time:
//   make_profiles_db <table> <database> <library>
// The library's COM server is registered in the registry the environment names
// (ZR_REGISTRY_DIR), since a profile's target format keeps its codec settings in library objects.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/exception.h"
#include "engine/converters_cache.h"
#include "model/profiles/profile_table.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_profiles_db <table> <database> <library>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot read\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  CQVProfTable table;
  std::string error;
  if (!ParseProfileTable(text.str(), table, error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (FAILED(CoInitialize(nullptr))) return 1;
  HMODULE library = LoadLibraryA(argv[3]);
  auto reg = library ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(library, "DllRegisterServer")) : nullptr;
  if (!reg || FAILED(reg())) {
    std::fprintf(stderr, "%s: cannot register\n", argv[3]);
    return 1;
  }
  int result = 0;
  const CQVProfTableRow* current = nullptr;
  try {
    // Each row is checked on its own first, so that an error names its line.
    for (const CQVProfTableRow& row : table.rows) {
      current = &row;
      MakeTableProfile(row);
    }
    current = nullptr;
    WriteProfilesDatabase(argv[2], table, kProfilesApplicationIdentity);
  } catch (const CZRException& e) {
    std::fprintf(stderr, "%s:%d: %s\n", argv[1], current ? current->line : 0, e.GetMessage());
    result = 1;
  }
  CQVCONVConvertersCache::ReleaseInstance();
  CoUninitialize();
  return result;
}
