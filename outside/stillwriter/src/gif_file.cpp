// GIF through giflib: each picture quantised to its own 256-colour table; several pictures make
// an animation that loops, each shown for its duration.
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <gif_lib.h>

#include "still_formats.h"

namespace zrstill {

namespace {

// Appends pictures to a GIF stream that stays open between calls. OpenGif creates the target at
// once and hands the giflib handle to the object, each Add quantises and appends one picture, and
// Close ends the stream. The screen descriptor and the loop block go out only while pages_ is 0,
// and pages_ grows only after a complete picture. Unless Close has succeeded, the destructor
// deletes the file.
class GifFile final : public StillFile {
 public:
  GifFile(std::string path, GifFileType* gif) : path_(std::move(path)), gif_(gif) {}
  ~GifFile() override {
    if (gif_) {
      int err = 0;
      EGifCloseFile(gif_, &err);
    }
    if (!closed_) std::remove(path_.c_str());
  }

  HRESULT Add(const RgbPicture& p, int64_t duration) override {
    if (!gif_) return E_UNEXPECTED;
    size_t n = size_t(p.width) * size_t(p.height);
    // GifQuantizeBuffer takes one plane per colour, so the interleaved pixels are split first.
    std::vector<GifByteType> r(n), g(n), b(n), index(n);
    for (size_t i = 0; i < n; ++i) {
      r[i] = p.rgb[3 * i];
      g[i] = p.rgb[3 * i + 1];
      b[i] = p.rgb[3 * i + 2];
    }
    int colours = 256;
    // giflib accepts only power-of-two table sizes, so the table keeps 256 entries even when the
    // picture has fewer colours.
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    if (!map) return E_OUTOFMEMORY;
    HRESULT hr = S_OK;
    if (GifQuantizeBuffer(unsigned(p.width), unsigned(p.height), &colours, r.data(), g.data(), b.data(), index.data(),
                          map->Colors) != GIF_OK) {
      hr = E_FAIL;
    } else if (pages_ == 0 && (EGifPutScreenDesc(gif_, p.width, p.height, 8, 0, nullptr) != GIF_OK || !PutLoop())) {
      hr = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    } else {
      // Graphics control: the delay in hundredths of a second.
      int delay = duration > 0 ? int((duration + 50000) / 100000) : 4;
      // A hundredth of a second is 100000 units of duration, rounded to the nearest: 333333 gives
      // 3, and zero or less gives 4. The delay is stored low byte first, so 300 becomes 44, 1.
      GifByteType control[4] = {0, GifByteType(delay & 0xFF), GifByteType(delay >> 8), 0};
      if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, control) != GIF_OK ||
          EGifPutImageDesc(gif_, 0, 0, p.width, p.height, false, map) != GIF_OK)
        hr = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
      for (int y = 0; y < p.height && SUCCEEDED(hr); ++y)
        if (EGifPutLine(gif_, index.data() + size_t(y) * size_t(p.width), p.width) != GIF_OK)
          hr = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    }
    GifFreeMapObject(map);
    if (SUCCEEDED(hr)) ++pages_;
    return hr;
  }

  HRESULT Close() override {
    if (!gif_ || pages_ == 0) return E_UNEXPECTED;
    int err = 0;
    int r = EGifCloseFile(gif_, &err);
    // Cleared whatever the result, so that the destructor does not close the handle again and a
    // later Add returns E_UNEXPECTED.
    gif_ = nullptr;
    closed_ = r == GIF_OK;
    return closed_ ? S_OK : HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
  }

 private:
  bool PutLoop() {
    static const GifByteType kApp[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // Sub-block id 1, then a 16-bit repeat count, where 0 means loop without end.
    static const GifByteType kLoop[] = {1, 0, 0};
    return EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif_, sizeof kApp, kApp) == GIF_OK &&
           EGifPutExtensionBlock(gif_, sizeof kLoop, kLoop) == GIF_OK && EGifPutExtensionTrailer(gif_) == GIF_OK;
  }

  std::string path_;
  GifFileType* gif_;
  int pages_ = 0;
  bool closed_ = false;
};

}  // namespace

HRESULT OpenGif(const std::string& path, const StillOptions&, std::unique_ptr<StillFile>* out) {
  const int fd = CreateTargetFile(path);
  if (fd < 0) return TargetFileError(errno);
  int err = 0;
  GifFileType* gif = EGifOpenFileHandle(fd, &err);
  if (!gif) {
    close(fd);
    return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  }
  // The extension blocks need GIF89a, and the version must be set before the screen descriptor
  // writes the file header.
  EGifSetGifVersion(gif, true);
  out->reset(new GifFile(path, gif));
  return S_OK;
}

}  // namespace zrstill
