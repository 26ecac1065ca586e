// Fuzz target of the DVD structure reader on a disc image: the input is the image. Its VIDEO_TS
// files are found through the image's directory, the titles loaded from them and every cell's
// interleaved units built from the title set's video objects inside the image.
#include <win32/text.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "dvd_fuzz_folder.h"
#include "filters/dvd_structure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& folder = dvdfuzz::Folder("dvd_image_fuzz");
  dvdfuzz::Write(folder, "disc.iso", std::string(reinterpret_cast<const char*>(data), size));
  const std::u16string image = win32::Utf8ToUtf16(folder + "/disc.iso");
  DvdTitleList titles;
  if (SUCCEEDED(DvdLoadVideoManager(image.c_str(), std::make_shared<CzrmmDVDModelLink>(), &titles))) {
    CVOBFile vob;
    vob.OpenTitleSet(image.c_str(), 1);
    const LONGLONG inside = vob.GetSize();
    if (inside < 0 || ULONGLONG(inside) > size) __builtin_trap();  // the video objects lie inside the image
    for (auto& title : titles)
      for (auto& chapter : title->m_chapters)
        for (CzrmmDVDCell& cell : chapter->m_cells) cell.BuildIlvus(&vob);
  }
  DvdReleaseTitles(&titles);
  return 0;
}
