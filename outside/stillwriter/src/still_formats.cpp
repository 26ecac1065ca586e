// The table of still formats.
#include "still_formats.h"

namespace zrstill {

namespace {

const FormatInfo kFormats[] = {
    {0, u".bmp", 2, 0, false, false}, {1, u".jpg", 3, 0, true, false}, {2, u".png", 2, 0, false, false},
    {3, u".tif", 3, 1, false, true},  {4, u".gif", 0, 0, false, true},
};

}  // namespace

const FormatInfo* FindFormat(LONG id) {
  for (const FormatInfo& f : kFormats)
    if (f.id == id) return &f;
  return nullptr;
}

HRESULT OpenStillFile(const std::string& path, const StillOptions& o, std::unique_ptr<StillFile>* out) {
  switch (o.format) {
    case 0: return OpenBmp(path, o, out);
    case 1: return OpenJpeg(path, o, out);
    case 2: return OpenPng(path, o, out);
    case 3: return OpenTiff(path, o, out);
    case 4: return OpenGif(path, o, out);
    default: return E_INVALIDARG;
  }
}

}  // namespace zrstill
