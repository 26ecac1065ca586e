// BMP: a bottom-up DIB of 24 or 32 bits a pixel, written byte by byte.
#include <cerrno>
#include <cstdio>

#include "still_formats.h"

namespace zrstill {

namespace {

// Builds the whole BMP in memory, headers first and then pixel rows, and writes it to disk in one
// call. OpenBmp only makes the object; the target is created in Add, which takes a single picture,
// and Close then marks the file as finished. Without that mark the destructor deletes the file.
// Put16 and Put32 emit the low byte first, so 0x1234 becomes 34 12 whatever the machine's byte
// order.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

class BmpFile final : public StillFile {
 public:
  BmpFile(std::string path, int bits) : path_(std::move(path)), bits_(bits) {}
  ~BmpFile() override {
    if (!closed_) std::remove(path_.c_str());
  }

  HRESULT Add(const RgbPicture& p, int64_t) override {
    if (written_) return E_UNEXPECTED;
    // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes and round up to
    // 16.
    uint32_t stride = (uint32_t(p.width) * uint32_t(bits_) / 8 + 3) & ~3u;
    uint32_t image = stride * uint32_t(p.height);
    std::vector<uint8_t> b;
    b.reserve(54 + image);
    b.push_back('B');
    b.push_back('M');
    Put32(b, 54 + image);
    Put32(b, 0);
    // Pixel data starts after the 14-byte file header and the 40-byte info header.
    Put32(b, 54);
    Put32(b, 40);  // BITMAPINFOHEADER
    Put32(b, uint32_t(p.width));
    Put32(b, uint32_t(p.height));
    Put16(b, 1);
    Put16(b, uint32_t(bits_));
    Put32(b, 0);  // BI_RGB
    Put32(b, image);
    Put32(b, 2835);  // 72 dpi
    Put32(b, 2835);
    Put32(b, 0);
    Put32(b, 0);
    // A positive height in the header means the bottom row comes first; pixels are stored blue,
    // green, red.
    for (int y = p.height - 1; y >= 0; --y) {
      const uint8_t* row = p.rgb.data() + size_t(y) * size_t(p.width) * 3;
      size_t start = b.size();
      for (int x = 0; x < p.width; ++x) {
        b.push_back(row[3 * x + 2]);
        b.push_back(row[3 * x + 1]);
        b.push_back(row[3 * x]);
        if (bits_ == 32) b.push_back(0);
      }
      while (b.size() - start < stride) b.push_back(0);
    }
    FILE* f = CreateTargetStream(path_);
    if (!f) return TargetFileError(errno);
    bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    ok = std::fclose(f) == 0 && ok;
    written_ = true;
    return ok ? S_OK : HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
  }

  HRESULT Close() override {
    closed_ = written_;
    return written_ ? S_OK : E_UNEXPECTED;
  }

 private:
  std::string path_;
  int bits_;
  bool written_ = false, closed_ = false;
};

}  // namespace

HRESULT OpenBmp(const std::string& path, const StillOptions& o, std::unique_ptr<StillFile>* out) {
  out->reset(new BmpFile(path, o.subFormat == 1 ? 32 : 24));
  return S_OK;
}

}  // namespace zrstill
