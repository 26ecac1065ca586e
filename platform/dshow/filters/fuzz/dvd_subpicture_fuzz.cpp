// Subpicture units come from the disc: each is decoded into a picture of a size the first bytes
// give, and every pixel written stays inside it. The first byte chooses between a unit taken as it
// is and one built around the input: its display area (anywhere, also beyond the picture), colours,
// contrast, end time and the two fields' run-length data, so that FFmpeg's decoder, which is not
// instrumented, hands back bitmaps for the colouring and clipping to work on.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "dvd_subpicture.h"

namespace {

struct Input {
  const uint8_t* p;
  size_t n;
  uint8_t Byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  uint16_t Word() {
    const uint8_t high = Byte();
    return uint16_t(high << 8 | Byte());
  }
};

void Put16(std::vector<uint8_t>& u, size_t at, size_t v) {
  u[at] = uint8_t(v >> 8);
  u[at + 1] = uint8_t(v);
}

// A unit: size, control offset, the fields' data, a control sequence that shows the area and,
// when asked, a second one that ends the showing.
std::vector<uint8_t> BuildUnit(Input& in) {
  const uint16_t x1 = in.Word() & 0xFFF, x2 = in.Word() & 0xFFF, y1 = in.Word() & 0xFFF, y2 = in.Word() & 0xFFF;
  const uint16_t colours = in.Word(), contrast = in.Word(), stopDelay = in.Word();
  const uint8_t flags = in.Byte();
  in.n = std::min<size_t>(in.n, 0xFFFF - 64);  // a unit's size has 16 bits
  const size_t split = in.n == 0 ? 0 : in.Byte() % (in.n + 1);
  std::vector<uint8_t> u(4);
  const size_t top = u.size();
  u.insert(u.end(), in.p, in.p + split);
  const size_t bottom = u.size();
  u.insert(u.end(), in.p + split, in.p + in.n);
  // The first control sequence: its time, the next one's offset (itself when it is the last),
  // then start, colours, contrast, area, the fields' offsets and the end.
  const size_t first = u.size();
  const uint8_t show = (flags & 2) ? 0x00 : 0x01;  // forced or plain start
  const uint8_t sequence[] = {0, 0, 0, 0, show, 0x03, uint8_t(colours >> 8), uint8_t(colours), 0x04,
                              uint8_t(contrast >> 8), uint8_t(contrast), 0x05, uint8_t(x1 >> 4),
                              uint8_t((x1 & 0xF) << 4 | x2 >> 8), uint8_t(x2), uint8_t(y1 >> 4),
                              uint8_t((y1 & 0xF) << 4 | y2 >> 8), uint8_t(y2), 0x06, 0, 0, 0, 0, 0xFF};
  u.insert(u.end(), sequence, sequence + sizeof sequence);
  Put16(u, first + 2, first);
  Put16(u, first + 19, top);
  Put16(u, first + 21, bottom);
  if (flags & 1) {  // a second sequence that stops the showing
    const size_t at = u.size();
    const uint8_t end[] = {uint8_t(stopDelay >> 8), uint8_t(stopDelay), 0, 0, 0x02, 0xFF};
    u.insert(u.end(), end, end + sizeof end);
    Put16(u, at + 2, at);
    Put16(u, first + 2, at);
  }
  Put16(u, 0, u.size());
  Put16(u, 2, first);
  return u;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  av_log_set_level(AV_LOG_QUIET);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static zrdvd::SubpictureDecoder decoder;
  Input in{data + 3, size - 3};
  const int width = 1 + data[1] * 3, height = 1 + data[2] * 3;
  std::vector<uint8_t> picture;
  uint32_t from = 0, to = 0;
  if (data[0] & 1) {
    const std::vector<uint8_t> unit = BuildUnit(in);
    decoder.Decode(unit.data(), unit.size(), width, height, &picture, &from, &to);
  } else {
    decoder.Decode(in.p, in.n, width, height, &picture, &from, &to);
  }
  return 0;
}
