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

#include "filters/dvd_structure.h"

namespace {

const std::string& Folder() {
  static const std::string folder = [] {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    std::string pattern = std::string(base) + "/dvd_ifo_fuzz.XXXXXX";
    return std::string(mkdtemp(pattern.data()) ? pattern : std::string(base));
  }();
  return folder;
}

// Takes the next length-prefixed part (or everything left for the last file).
std::string Take(const uint8_t*& data, size_t& size, bool last) {
  size_t n = size;
  if (!last) {
    if (size < 4) return {};
    n = size_t(data[0]) << 24 | size_t(data[1]) << 16 | size_t(data[2]) << 8 | data[3];
    data += 4;
    size -= 4;
    if (n > size) n = size;
  }
  std::string part(reinterpret_cast<const char*>(data), n);
  data += n;
  size -= n;
  return part;
}

void Write(const std::string& name, const std::string& bytes) {
  FILE* f = std::fopen((Folder() + "/" + name).c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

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
