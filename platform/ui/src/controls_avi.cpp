// The AVI reader of the animation control.
#include "controls_avi.h"

#include <cstring>

namespace zr::ui::controls {

namespace {

constexpr uint32_t kAviMaxSide = 4096;

// Puts the first character in the lowest byte, the same order in which U32 assembles file bytes,
// so a tag read from the file compares equal to its literal: "RIFF" gives 0x46464952.
uint32_t aviFourcc(const char* s) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

// Little-endian reads that fail instead of running past the end.
class AviReader {
 public:
  AviReader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool U32(size_t at, uint32_t* v) const {
    // Testing at first keeps the subtraction from wrapping round. With 10 bytes, offset 6 can be
    // read and offset 7 fails, as only 3 bytes remain.
    if (at > n_ || n_ - at < 4) return false;
    *v = uint32_t(p_[at]) | uint32_t(p_[at + 1]) << 8 | uint32_t(p_[at + 2]) << 16 | uint32_t(p_[at + 3]) << 24;
    return true;
  }
  bool U16(size_t at, uint16_t* v) const {
    if (at > n_ || n_ - at < 2) return false;
    *v = uint16_t(p_[at] | p_[at + 1] << 8);
    return true;
  }
  size_t size() const { return n_; }

 private:
  // Borrowed: the buffer must outlive the reader.
  const uint8_t* p_;
  size_t n_;
};

// State of one walk through the nested chunks. A stream header sets videoStream, which lets the
// format after it be read, and an accepted format lets frames be collected, so the order of chunks
// matters.
struct AviWalk {
  const AviReader& r;
  AviClip* clip;
  bool haveFormat = false;
  bool videoStream = false;
  int depth = 0;

  // Walks the chunks in [begin, end).
  bool Chunks(size_t begin, size_t end) {
    // Limits nested lists to eight levels, the outermost call included, so a file can't exhaust
    // the stack. Failing returns leave depth raised, which has no effect because a failure ends
    // the whole walk.
    if (++depth > 8) return false;
    size_t at = begin;
    while (at + 8 <= end) {
      uint32_t id, size;
      if (!r.U32(at, &id) || !r.U32(at + 4, &size)) return false;
      size_t body = at + 8;
      // The loop condition keeps body at or below end, so this can't wrap. A chunk larger than its
      // container rejects the file.
      if (size > end - body) return false;
      if (id == aviFourcc("LIST")) {
        uint32_t kind;
        if (size < 4 || !r.U32(body, &kind)) return false;
        if (!Chunks(body + 4, body + size)) return false;
      } else if (!Chunk(id, body, size)) {
        return false;
      }
      // An odd-sized chunk is followed by a pad byte: a body at 20 with size 5 puts the next chunk
      // at 26.
      at = body + size + (size & 1);
    }
    --depth;
    return true;
  }

  bool Chunk(uint32_t id, size_t body, uint32_t size) {
    if (id == aviFourcc("avih")) {
      if (size < 40) return false;
      return r.U32(body, &clip->microsPerFrame);
    }
    if (id == aviFourcc("strh")) {
      uint32_t type;
      if (size < 8 || !r.U32(body, &type)) return false;
      videoStream = type == aviFourcc("vids");
      return true;
    }
    if (id == aviFourcc("strf") && videoStream && !haveFormat) {
      uint32_t headerSize, width, height, compression, colours;
      uint16_t planes, bits;
      if (size < 40 || !r.U32(body, &headerSize) || !r.U32(body + 4, &width) || !r.U32(body + 8, &height) ||
          !r.U16(body + 12, &planes) || !r.U16(body + 14, &bits) || !r.U32(body + 16, &compression) ||
          !r.U32(body + 32, &colours))
        return false;
      // The height is signed: -240 means 240 rows stored top first. INT32_MIN is refused because
      // its negation doesn't fit.
      int32_t h = int32_t(height);
      if (h < 0) {
        if (compression != 0 || h == INT32_MIN) return false;
        clip->topDown = true;
        height = uint32_t(-h);
      }
      if (headerSize < 40 || headerSize > size || width == 0 || height == 0 || width > kAviMaxSide || height > kAviMaxSide)
        return false;
      // DecodeAviFrame relies on this check: it takes nonzero compression for RLE8 and its default
      // case for 32 bits.
      if (compression == 1 ? bits != 8 : (compression != 0 || (bits != 8 && bits != 16 && bits != 24 && bits != 32)))
        return false;
      clip->width = width;
      clip->height = height;
      clip->bitCount = bits;
      clip->compression = compression;
      if (bits == 8) {
        uint32_t n = colours ? colours : 256;
        // The colour table follows the header, so 256 colours after a 40-byte header need a chunk
        // of 1064 bytes.
        if (n > 256 || (size - headerSize) / 4 < n) return false;
        // All 256 entries are filled even if the file has fewer, so the decoder can index the
        // palette with whatever byte it meets.
        clip->palette.assign(256, 0xFF000000u);
        for (uint32_t i = 0; i < n; ++i) {
          uint32_t bgrx;
          if (!r.U32(body + headerSize + 4 * i, &bgrx)) return false;
          clip->palette[i] = 0xFF000000u | (bgrx & 0xFFFFFFu);
        }
      }
      haveFormat = true;
      return true;
    }
    // Frames of stream 0: "00db" (uncompressed) or "00dc" (compressed).
    if (haveFormat && (id == aviFourcc("00db") || id == aviFourcc("00dc"))) {
      clip->frames.emplace_back(body, size);
      return true;
    }
    return true;
  }
};

}  // namespace

bool ReadAviClip(std::vector<uint8_t> file, AviClip* clip) {
  *clip = AviClip{};
  AviReader r(file.data(), file.size());
  uint32_t riff, size, form;
  if (!r.U32(0, &riff) || !r.U32(4, &size) || !r.U32(8, &form)) return false;
  if (riff != aviFourcc("RIFF") || form != aviFourcc("AVI ") || size < 4) return false;
  size_t end = std::min<size_t>(file.size(), size_t(size) + 8);
  AviWalk walk{r, clip};
  if (!walk.Chunks(12, end) || !walk.haveFormat || clip->frames.empty()) return false;
  // Moved only after the walk, because the reader points into file. The frame offsets count from
  // the start of the file and so hold for data too.
  clip->data = std::move(file);
  return true;
}

bool DecodeAviFrame(const AviClip& clip, size_t index, std::vector<uint32_t>* pixels) {
  if (index >= clip.frames.size()) return false;
  const size_t w = clip.width, h = clip.height;
  pixels->resize(w * h, 0xFF000000u);
  const uint8_t* src = clip.data.data() + clip.frames[index].first;
  const size_t n = clip.frames[index].second;
  // Drops pixels outside the picture, which RLE runs and moves can reach, and turns bottom-up rows
  // over: with h = 10, row 0 lands in output row 9.
  auto put = [&](size_t x, size_t yFromBottom, uint32_t argb) {
    if (x < w && yFromBottom < h) (*pixels)[(h - 1 - yFromBottom) * w + x] = argb;
  };
  if (clip.compression == 0) {
    // Rows are padded to four bytes: 5 pixels of 24 bits make 120 bits and a stride of 16.
    const size_t stride = ((w * clip.bitCount + 31) / 32) * 4;
    if (n < stride * h) return false;
    for (size_t y = 0; y < h; ++y) {
      const uint8_t* row = src + y * stride;
      for (size_t x = 0; x < w; ++x) {
        uint32_t c;
        switch (clip.bitCount) {
          case 8: c = clip.palette[row[x]]; break;
          case 16: {
            uint16_t v = uint16_t(row[2 * x] | row[2 * x + 1] << 8);
            uint32_t r5 = (v >> 10) & 31, g5 = (v >> 5) & 31, b5 = v & 31;
            c = 0xFF000000u | (r5 * 255 / 31) << 16 | (g5 * 255 / 31) << 8 | (b5 * 255 / 31);
            break;
          }
          case 24: c = 0xFF000000u | uint32_t(row[3 * x + 2]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x]; break;
          default: c = 0xFF000000u | uint32_t(row[4 * x + 2]) << 16 | uint32_t(row[4 * x + 1]) << 8 | row[4 * x]; break;
        }
        // put turns rows over, so a top-down row is turned here first and ends up where it was.
        put(x, clip.topDown ? h - 1 - y : y, c);
      }
    }
    return true;
  }
  // RLE8: runs, and escapes for end of line, end of picture, moves and literal runs.
  size_t x = 0, y = 0, at = 0;
  while (at + 1 < n) {
    uint8_t count = src[at], value = src[at + 1];
    at += 2;
    if (count > 0) {
      for (uint8_t i = 0; i < count; ++i) put(x++, y, clip.palette[value]);
      continue;
    }
    switch (value) {
      case 0: x = 0; ++y; break;
      case 1: return true;
      case 2:
        if (at + 1 >= n) return false;
        x += src[at];
        y += src[at + 1];
        at += 2;
        break;
      default: {
        if (n - at < value) return false;
        for (uint8_t i = 0; i < value; ++i) put(x++, y, clip.palette[src[at + i]]);
        // Literal runs are padded to an even length, so 3 pixels take 4 bytes. If the pad is
        // absent at the end of the data, at passes n and the loop ends.
        at += value + (value & 1);
        break;
      }
    }
    // y only grows, so from here on nothing could be drawn.
    if (y > h) return true;
  }
  return true;
}

}  // namespace zr::ui::controls
