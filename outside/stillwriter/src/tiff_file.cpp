// TIFF through libtiff: one directory per picture, so several pictures make pages.
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <tiffio.h>

#include "still_formats.h"

namespace zrstill {

namespace {

// Writes RGB pictures into a TIFF file. OpenTiff creates the target, hands its descriptor to
// libtiff and picks the compression; Add writes the tags, the rows and then the directory, and
// Close finishes the file. An object destroyed without a successful Close deletes its file, so
// callers must close what they want to keep.
void Quiet(const char*, const char*, va_list) {}

class TiffFile final : public StillFile {
 public:
  TiffFile(std::string path, TIFF* tif, uint16_t compression) : path_(std::move(path)), tif_(tif), compression_(compression) {}
  ~TiffFile() override {
    if (tif_) TIFFClose(tif_);
    if (!closed_) std::remove(path_.c_str());
  }

  HRESULT Add(const RgbPicture& p, int64_t) override {
    if (!tif_) return E_UNEXPECTED;
    TIFFSetField(tif_, TIFFTAG_IMAGEWIDTH, uint32_t(p.width));
    TIFFSetField(tif_, TIFFTAG_IMAGELENGTH, uint32_t(p.height));
    TIFFSetField(tif_, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif_, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif_, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif_, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif_, TIFFTAG_COMPRESSION, compression_);
    // Set after width, bits and samples, since libtiff derives the default strip from the row
    // size.
    TIFFSetField(tif_, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif_, 0));
    TIFFSetField(tif_, TIFFTAG_SUBFILETYPE, pages_ ? FILETYPE_PAGE : 0);
    size_t stride = size_t(p.width) * 3;
    for (int y = 0; y < p.height; ++y)
      if (TIFFWriteScanline(tif_, const_cast<uint8_t*>(p.rgb.data() + size_t(y) * stride), uint32_t(y), 0) < 0)
        return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    // Ends this page, so the tags of the next Add start a new one.
    if (!TIFFWriteDirectory(tif_)) return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    ++pages_;
    return S_OK;
  }

  HRESULT Close() override {
    // A file without pages is refused and left for the destructor to delete.
    if (!tif_ || pages_ == 0) return E_UNEXPECTED;
    TIFFClose(tif_);
    tif_ = nullptr;
    closed_ = true;
    return S_OK;
  }

 private:
  std::string path_;
  TIFF* tif_;
  uint16_t compression_;
  int pages_ = 0;
  bool closed_ = false;
};

}  // namespace

HRESULT OpenTiff(const std::string& path, const StillOptions& o, std::unique_ptr<StillFile>* out) {
  // Both handlers are global to libtiff, so this silences its messages for the whole process.
  TIFFSetErrorHandler(Quiet);
  TIFFSetWarningHandler(Quiet);
  const int fd = CreateTargetFile(path);
  if (fd < 0) return TargetFileError(errno);
  TIFF* tif = TIFFFdOpen(fd, path.c_str(), "w");  // closes the file with itself
  // libtiff takes over the descriptor only on success.
  if (!tif) {
    close(fd);
    return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  }
  uint16_t compression = o.subFormat == 0 ? COMPRESSION_NONE : o.subFormat == 1 ? COMPRESSION_LZW : COMPRESSION_ADOBE_DEFLATE;
  out->reset(new TiffFile(path, tif, compression));
  return S_OK;
}

}  // namespace zrstill
