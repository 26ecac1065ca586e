// Fuzz target of the DVD structure reader: the input is a folder of three files, each a 32-bit
// big-endian length and its bytes: "VIDEO_TS.IFO", "VTS_01_0.IFO" and the rest "VTS_01_1.VOB".
// The titles are loaded, every interleaved cell's units built and its sectors mapped.
#include <win32/text.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "dvd_fuzz_folder.h"
#include "filters/dvd_structure.h"

namespace {

const std::string& Folder() { return dvdfuzz::Folder("dvd_ifo_fuzz"); }

using dvdfuzz::Take;

void Write(const std::string& name, const std::string& bytes) { dvdfuzz::Write(Folder(), name, bytes); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Write("VIDEO_TS.IFO", Take(data, size, false));
  Write("VTS_01_0.IFO", Take(data, size, false));
  Write("VTS_01_1.VOB", Take(data, size, true));
  const std::u16string folder = win32::Utf8ToUtf16(Folder() + "/");
  DvdTitleList titles;
  if (SUCCEEDED(DvdLoadVideoManager(folder.c_str(), std::make_shared<CzrmmDVDModelLink>(), &titles))) {
    CVOBFile vob;
    vob.OpenTitleSet(folder.c_str(), 1);
    const DWORD sectors = vob.GetSectorCount();
    for (auto& title : titles)
      for (auto& chapter : title->m_chapters)
        for (CzrmmDVDCell& cell : chapter->m_cells) {
          if (sectors && cell.m_last >= sectors) __builtin_trap();  // cells stay inside the files
          if (FAILED(cell.BuildIlvus(&vob))) continue;
          const DWORD last = cell.LastRelativeSector();
          for (DWORD r = 0; r <= last && r < 64; ++r) cell.ToRelativeSector(cell.ToAbsoluteSector(r));
        }
  }
  DvdReleaseTitles(&titles);
  return 0;
}
