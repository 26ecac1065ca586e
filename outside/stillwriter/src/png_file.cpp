// PNG through libpng: colour or grey.
#include <csetjmp>
#include <cerrno>
#include <cstdio>

#include <png.h>

#include "still_formats.h"

namespace zrstill {

namespace {

// Saves a single picture as an 8-bit PNG, in colour or reduced to grey. Add picks the source rows,
// either the RGB pixels as they are or a grey copy, then creates the file and has Encode write the
// rows through libpng. Close marks the file as finished; without that the destructor deletes it.
class PngFile final : public StillFile {
 public:
  PngFile(std::string path, bool grey) : path_(std::move(path)), grey_(grey) {}
  ~PngFile() override {
    if (!closed_) std::remove(path_.c_str());
  }

  HRESULT Add(const RgbPicture& p, int64_t) override {
    if (written_) return E_UNEXPECTED;
    written_ = true;
    std::vector<uint8_t> rows;
    const uint8_t* data = p.rgb.data();
    if (grey_) {
      rows.resize(size_t(p.width) * size_t(p.height));
      // The weights add up to 1000 and the 500 rounds to nearest: pure red (255, 0, 0) gives 76745
      // / 1000 = 76, and white stays 255.
      for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = uint8_t((299 * p.rgb[3 * i] + 587 * p.rgb[3 * i + 1] + 114 * p.rgb[3 * i + 2] + 500) / 1000);
      data = rows.data();
    }
    FILE* f = CreateTargetStream(path_);
    if (!f) return TargetFileError(errno);
    HRESULT hr = Encode(p, data, f);
    // Buffered data may reach the disk only in fclose, so its failure counts too, but it does not
    // replace an earlier error.
    if (std::fclose(f) != 0 && SUCCEEDED(hr)) hr = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    return hr;
  }

  HRESULT Close() override {
    closed_ = written_;
    return written_ ? S_OK : E_UNEXPECTED;
  }

 private:
  HRESULT Encode(const RgbPicture& p, const uint8_t* data, FILE* f) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // info is also null when png is, so one test covers both failures.
    if (!info) {
      png_destroy_write_struct(&png, nullptr);
      return E_OUTOFMEMORY;
    }
    // libpng errors in the calls below land here. The grey buffer belongs to Add, so the jump does
    // not skip its destructor.
    if (setjmp(png_jmpbuf(png))) {
      png_destroy_write_struct(&png, &info);
      return E_FAIL;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(p.width), png_uint_32(p.height), 8, grey_ ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    size_t stride = size_t(p.width) * (grey_ ? 1 : 3);
    for (int y = 0; y < p.height; ++y) png_write_row(png, const_cast<png_bytep>(data + size_t(y) * stride));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return S_OK;
  }

  std::string path_;
  bool grey_;
  bool written_ = false, closed_ = false;
};

}  // namespace

HRESULT OpenPng(const std::string& path, const StillOptions& o, std::unique_ptr<StillFile>* out) {
  out->reset(new PngFile(path, o.subFormat == 1));
  return S_OK;
}

}  // namespace zrstill
