// Vorbis packet and header input: three header packets, then either a "ZV"-framed byte stream cut
// into input samples or length-prefixed in-band packets, decoded and written out as the decoder
// does (block size check, output capacity, channel map).
//   byte 0: bit 7 framed, bits 0-2 output channels - 1, bit 3 float output
//   three headers: 16-bit little-endian length, bytes
//   framed: the rest, cut at every (byte 1 + 1) bytes; in-band: 16-bit length, bytes, ...
#include <vorbis/codec.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "vorbis_pcm.h"
#include "zv_parser.h"

namespace {

struct Reader {
  const uint8_t* p;
  size_t n;
  bool Take(size_t k, const uint8_t** out) {
    if (k > n) return false;
    *out = p;
    p += k;
    n -= k;
    return true;
  }
  bool Chunk(const uint8_t** out, size_t* size) {
    const uint8_t* len;
    if (!Take(2, &len)) return false;
    *size = size_t(len[0] | (len[1] << 8));
    return Take(*size, out);
  }
};

// Frames of one packet into a buffer of the decoder's size, as the decoder bounds them.
void Drain(vorbis_dsp_state* dsp, int channels, int outChannels, bool asFloat, bool framed,
           const std::vector<int>& map, std::vector<uint8_t>& out) {
  float** pcm = nullptr;
  int n;
  long frameBytes = long(outChannels) * (asFloat ? 4 : 2);
  long capacity = long(out.size()) / frameBytes, written = 0;
  while ((n = vorbis_synthesis_pcmout(dsp, &pcm)) > 0) {
    if (framed) {
      int m = n > capacity ? int(capacity) : n;
      zvorbis::ConvertFramedPcm(out.data(), pcm, asFloat ? 3 : 1, m, outChannels);
    } else if (written + n <= capacity) {
      zvorbis::WriteMappedFrames(out.data() + written * frameBytes, pcm, n, channels, map.data(), asFloat, true,
                                 0.5f);
      written += n;
    }
    vorbis_synthesis_read(dsp, n);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  Reader r{data + 2, size - 2};
  bool framed = data[0] & 0x80, asFloat = data[0] & 0x08;
  int outChannels = (data[0] & 7) + 1;
  size_t cut = size_t(data[1]) + 1;
  vorbis_info vi;
  vorbis_comment vc;
  vorbis_info_init(&vi);
  vorbis_comment_init(&vc);
  bool ok = true;
  for (int i = 0; i < 3 && ok; ++i) {
    const uint8_t* h;
    size_t n;
    ok = r.Chunk(&h, &n);
    ogg_packet op{};
    op.packet = const_cast<uint8_t*>(h);
    op.bytes = long(n);
    op.b_o_s = i == 0;
    op.packetno = i;
    ok = ok && vorbis_synthesis_headerin(&vi, &vc, &op) == 0;
  }
  // As the decoder: a stream of other channels than the output is refused.
  if (ok && vi.channels == outChannels) {
    vorbis_dsp_state dsp;
    vorbis_block vb;
    if (vorbis_synthesis_init(&dsp, &vi) == 0) {
      vorbis_block_init(&dsp, &vb);
      std::vector<uint8_t> out(0xFFFF);
      std::vector<int> map = zvorbis::ChannelMap(outChannels);
      auto decode = [&](const uint8_t* p, size_t n, int64_t packetno) {
        ogg_packet op{};
        op.packet = const_cast<uint8_t*>(p);
        op.bytes = long(n);
        op.packetno = packetno;
        long bs = vorbis_packet_blocksize(&vi, &op);
        if (framed && !(bs >= 64 && bs <= 8192 && (bs & (bs - 1)) == 0)) return;
        if (vorbis_synthesis(&vb, &op) == 0) vorbis_synthesis_blockin(&dsp, &vb);
        Drain(&dsp, vi.channels, outChannels, asFloat, framed, map, out);
      };
      if (framed) {
        zvorbis::CZVPacketParser parser;
        for (size_t at = 0; at < r.n; at += cut) {
          parser.SetInput(r.p + at, std::min(cut, r.n - at));
          zvorbis::ZVPacket pk;
          while (parser.GetNextPacket(&pk)) decode(pk.data, pk.size, pk.order);
        }
      } else {
        const uint8_t* p;
        size_t n;
        for (int64_t k = 3; r.Chunk(&p, &n); ++k) decode(p, n, k);
      }
      vorbis_block_clear(&vb);
      vorbis_dsp_clear(&dsp);
    }
  } else if (framed) {
    // The parser alone.
    zvorbis::CZVPacketParser parser;
    for (size_t at = 0; at < r.n; at += cut) {
      parser.SetInput(r.p + at, std::min(cut, r.n - at));
      zvorbis::ZVPacket pk;
      while (parser.GetNextPacket(&pk)) {
      }
    }
  }
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return 0;
}
