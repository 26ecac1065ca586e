// Fuzz target of the DVD playlist reader: the input is a PlayList text (its bytes as 16-bit
// characters), read into a model of two titles of three chapters (tests/dvd_test_model.h); a
// folder it names "loads" a model of one title. The selection read is written back as a playlist.
#include <cstddef>
#include <cstdint>

#include "dvd_test_model.h"
#include "filters/dvd_playlist.h"
#include "media/settings_backends.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DvdTitleList titles = dvdtest::MakeModel({3, 3});
  std::u16string folder;
  BSTR text = SysAllocStringByteLen(reinterpret_cast<const char*>(data), UINT(size));
  CSerializeBSTR in;
  if (text && SUCCEEDED(in.SetBSTR(text))) {
    DvdReadPlaylist(in, titles, [&](LPCWSTR f) {
      folder = f;
      DvdReleaseTitles(&titles);
      titles = dvdtest::MakeModel({3});
      return S_OK;
    });
  }
  SysFreeString(text);
  CSerializeBSTR out;
  if (SUCCEEDED(out.SetTextA(nullptr))) DvdWritePlaylist(out, folder, titles);
  DvdReleaseTitles(&titles);
  return 0;
}
