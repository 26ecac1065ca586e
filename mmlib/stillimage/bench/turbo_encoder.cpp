// libjpeg-turbo with the encoder's tables, BGR in, output to memory (jpeg_mem_dest).
#include "turbo_encoder.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

// Encodes BGR frames with one libjpeg compressor that lives as long as its owner. The constructor
// sets up the error manager, the compressor and the tables; each Encode then sets the picture and
// its parameters afresh and runs one complete compression.
struct TurboEncoder::Impl {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  unsigned int tables[2][64] = {};
  std::vector<JSAMPROW> rows;
  unsigned char* buffer = nullptr;
  unsigned long capacity = 0;
};

TurboEncoder::TurboEncoder(const uint32_t* luminance, const uint32_t* chrominance) : impl_(new Impl) {
  impl_->cinfo.err = jpeg_std_error(&impl_->err);
  jpeg_create_compress(&impl_->cinfo);
  for (int n = 0; n < 64; ++n) {
    impl_->tables[0][n] = luminance[n];
    impl_->tables[1][n] = chrominance[n];
  }
}

TurboEncoder::~TurboEncoder() {
  jpeg_destroy_compress(&impl_->cinfo);
  // jpeg_destroy_compress leaves the memory destination's buffer to the caller.
  std::free(impl_->buffer);
}

size_t TurboEncoder::Encode(const uint8_t* pixels, size_t stride, int width, int height, int h, int v) {
  Impl& m = *impl_;
  m.rows.resize(size_t(height));
  for (int y = 0; y < height; ++y) {
    // libjpeg takes the top row first, which is stored last here: with height 480, row 0 points at
    // pixels + 479 * stride.
    m.rows[size_t(y)] = const_cast<JSAMPROW>(pixels + size_t(height - 1 - y) * stride);
  }
  // The buffer of the previous call is reused; jpeg_mem_dest grows it when needed.
  unsigned long size = m.capacity;
  jpeg_mem_dest(&m.cinfo, &m.buffer, &size);
  m.cinfo.image_width = JDIMENSION(width);
  m.cinfo.image_height = JDIMENSION(height);
  m.cinfo.input_components = 3;
  m.cinfo.in_color_space = JCS_EXT_BGR;
  // Needs the input colour space set beforehand, and resets tables and sampling factors, so the
  // overrides must come after it.
  jpeg_set_defaults(&m.cinfo);
  jpeg_add_quant_table(&m.cinfo, 0, m.tables[0], 100, TRUE);
  jpeg_add_quant_table(&m.cinfo, 1, m.tables[1], 100, TRUE);
  m.cinfo.comp_info[0].h_samp_factor = h;
  m.cinfo.comp_info[0].v_samp_factor = v;
  jpeg_start_compress(&m.cinfo, TRUE);
  jpeg_write_scanlines(&m.cinfo, m.rows.data(), JDIMENSION(height));
  // Flushes the stream and stores its final length in size, which is not valid earlier.
  jpeg_finish_compress(&m.cinfo);
  if (size > m.capacity) m.capacity = size;
  return size_t(size);
}
