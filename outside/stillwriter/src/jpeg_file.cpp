// JPEG through libjpeg: quality and chroma subsampling per sub-format.
#include <csetjmp>
#include <cerrno>
#include <cstdio>

#include "still_formats.h"

// The platform's types define INT32 already.
#define XMD_H
#include <jpeglib.h>

namespace zrstill {

namespace {

// Compresses a single picture into a JPEG file. OpenJpeg only stores the options; Add creates the
// file and passes it to Encode, which feeds libjpeg row by row. A libjpeg error goes through
// OnError, which jumps back into Encode, so the failure comes out of Add as an HRESULT.
struct ErrorJump {
  // Must stay the first member: OnError casts libjpeg's pointer to mgr back to the whole
  // ErrorJump.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, and its default handler ends the process.
void OnError(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorJump*>(cinfo->err)->jump, 1); }
void OnMessage(j_common_ptr) {}

class JpegFile final : public StillFile {
 public:
  JpegFile(std::string path, const StillOptions& o) : path_(std::move(path)), o_(o) {}
  ~JpegFile() override {
    if (!closed_) std::remove(path_.c_str());
  }

  HRESULT Add(const RgbPicture& p, int64_t) override {
    if (written_) return E_UNEXPECTED;
    // Set before the file is opened, so even a failed attempt uses up the one Add.
    written_ = true;
    FILE* f = CreateTargetStream(path_);
    if (!f) return TargetFileError(errno);
    HRESULT hr = Encode(p, f);
    if (std::fclose(f) != 0 && SUCCEEDED(hr)) hr = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    return hr;
  }

  HRESULT Close() override {
    closed_ = written_;
    return written_ ? S_OK : E_UNEXPECTED;
  }

 private:
  HRESULT Encode(const RgbPicture& p, FILE* f) {
    jpeg_compress_struct c{};
    ErrorJump err{};
    c.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = OnError;
    err.mgr.output_message = OnMessage;
    // Must come before the first libjpeg call that can fail. The jump skips destructors, so Encode
    // keeps only plain locals.
    if (setjmp(err.jump)) {
      jpeg_destroy_compress(&c);
      return E_FAIL;
    }
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = JDIMENSION(p.width);
    c.image_height = JDIMENSION(p.height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // Needs the input colour space set above, and resets the sampling factors, so those are
    // changed only afterwards.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, int(o_.quality), TRUE);
    // Luma sampling: 2x2 for 4:2:0, 2x1 for 4:2:2, 1x1 for 4:4:4.
    c.comp_info[0].h_samp_factor = o_.subFormat == 2 ? 1 : 2;
    c.comp_info[0].v_samp_factor = o_.subFormat == 0 ? 2 : 1;
    jpeg_start_compress(&c, TRUE);
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (c.next_scanline < c.image_height) {
      JSAMPROW row = const_cast<JSAMPROW>(p.rgb.data() + size_t(c.next_scanline) * size_t(p.width) * 3);
      jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return S_OK;
  }

  std::string path_;
  StillOptions o_;
  bool written_ = false, closed_ = false;
};

}  // namespace

HRESULT OpenJpeg(const std::string& path, const StillOptions& o, std::unique_ptr<StillFile>* out) {
  out->reset(new JpegFile(path, o));
  return S_OK;
}

}  // namespace zrstill
