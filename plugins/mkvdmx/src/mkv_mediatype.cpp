// Track to media type. Format blocks are written field by field at the offsets of their
// structures (VIDEOINFOHEADER, VIDEOINFOHEADER2, MPEG1VIDEOINFO, MPEG2VIDEOINFO, WAVEFORMATEX,
// SUBTITLEINFO), little-endian, on a zeroed block.
#include "mkv_mediatype.h"

#include <uuids.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <numeric>

#include "mkvdmx_guids.h"

namespace zmkv {
namespace {

// Turns a track's fields into a DirectShow media type, a buffer size and a short name.
// BuildTrackMediaType picks the video, audio or subtitle side by track type, and each side picks a
// builder by the upper-case codec ID. A builder checks the CodecPrivate it depends on, sets the
// type's GUIDs and writes the format block through Block. S_FALSE means that the track cannot be
// described, E_OUTOFMEMORY that the block could not be had; in both cases the media type is
// emptied again. The two packet splitters at the end take Vorbis headers apart, from CodecPrivate
// and from a finished format block.
constexpr LONG kAudioBuffer = 256000;
constexpr LONG kSubtitleBuffer = 256000;
// BITMAPINFOHEADER offsets inside the video blocks.
constexpr ULONG kBmiVideoInfo = 48, kBmiVideoInfo2 = 72;
// The bytes in front of the sequence header in MPEG2VIDEOINFO and MPEG1VIDEOINFO; its length sits
// at 116 and 92.
constexpr ULONG kMpeg2SeqHeader = 132, kMpeg1SeqHeader = 96;

// The first character goes into the lowest byte, so "VP80" becomes 0x30385056.
DWORD Fourcc(const char* s) {
  return DWORD(BYTE(s[0])) | DWORD(BYTE(s[1])) << 8 | DWORD(BYTE(s[2])) << 16 | DWORD(BYTE(s[3])) << 24;
}

// Serves FOURCCs and wave format tags alike, since both kinds of subtype differ from this pattern
// only in Data1.
GUID FourccGuid(DWORD fcc) {
  GUID g = MEDIASUBTYPE_PCM;  // {00000001-0000-0010-8000-00AA00389B71}
  g.Data1 = fcc;
  return g;
}

std::string Upper(const std::string& s) {
  std::string u = s;
  // The cast matters: std::toupper is undefined for the negative values a plain char can hold.
  for (char& c : u) c = char(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

uint32_t Be16(const BYTE* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Be24(const BYTE* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }
uint32_t Be32(const BYTE* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// A zeroed format block and little-endian stores into it.
class Block {
 public:
  // The media type owns the memory and Block only points into it, so a Block must not be used
  // after the format buffer is replaced. Put tests the offset but not the pointer, so ok() has to
  // be asked before the first store.
  Block(CMediaType* mt, ULONG length) : p_(mt->AllocFormatBuffer(length)), n_(length) {}
  bool ok() const { return p_ != nullptr || n_ == 0; }
  void U16(ULONG at, uint32_t v) { Put(at, v, 2); }
  void U32(ULONG at, uint32_t v) { Put(at, v, 4); }
  void U64(ULONG at, uint64_t v) { Put(at, v, 8); }
  void Bytes(ULONG at, const void* src, size_t n) {
    // Copies all n bytes or none. The test for n also keeps memcpy away from the null pointer an
    // empty vector may give.
    if (n && at + n <= n_) std::memcpy(p_ + at, src, n);
  }
  // A BITMAPINFOHEADER's usual fields.
  void Bitmap(ULONG at, LONG width, LONG height, WORD planes, WORD bits, DWORD compression) {
    U32(at, 40);
    U32(at + 4, uint32_t(width));
    U32(at + 8, uint32_t(height));
    U16(at + 12, planes);
    U16(at + 14, bits);
    U32(at + 16, compression);
  }

 private:
  void Put(ULONG at, uint64_t v, int bytes) {
    // A store that would cross the end is dropped whole.
    if (at + bytes > n_) return;
    for (int i = 0; i < bytes; ++i) p_[at + i] = BYTE(v >> (8 * i));
  }
  BYTE* p_;
  ULONG n_;
};

// width × height × 4 as a buffer size; 0 when it does not fit a LONG (or a dimension is not
// positive), so that the track gets no pin.
LONG VideoBuffer(int64_t width, int64_t height) {
  // Bounding both factors first keeps the product inside 64 bits. 1920 by 1080 gives 8294400; more
  // than 536870911 pixels give 0.
  if (width <= 0 || height <= 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return 0;
  int64_t n = width * height;
  if (n > 0x7FFFFFFF / 4) return 0;
  return LONG(n * 4);
}

// A frame rate goes before the default duration: 25 frames a second give 400000, as does a default
// duration of 40000000 ns. 0 stands for not known.
REFERENCE_TIME FrameDuration(const TrackFields& t) {
  if (t.frameRate > 0) return REFERENCE_TIME(10000000.0 / t.frameRate);
  if (t.defaultDuration) return REFERENCE_TIME(t.defaultDuration / 100);
  return 0;
}

void PictureAspect(const TrackFields& t, Block& b) {
  // Both display values are needed; with only one of them the pixel size is used for the pair.
  bool display = t.displayWidth && t.displayHeight;
  b.U32(56, uint32_t(display ? t.displayWidth : t.pixelWidth));
  b.U32(60, uint32_t(display ? t.displayHeight : t.pixelHeight));
}

void VideoTraits(CMediaType* mt, const GUID& subtype, const GUID& format) {
  mt->SetType(&MEDIATYPE_Video);
  mt->SetSubtype(&subtype);
  mt->SetFormatType(&format);
  mt->SetVariableSize();
  mt->SetTemporalCompression(TRUE);
}

ULONG PrivateSize(const TrackFields& t) { return ULONG(t.codecPrivate.size()); }
const BYTE* Private(const TrackFields& t) { return t.codecPrivate.data(); }

// ---- video ----

HRESULT BuildVfw(const TrackFields& t, TrackMediaType* out) {
  const BYTE* cp = Private(t);
  ULONG n = PrivateSize(t);
  if (n < 40) return S_FALSE;  // no whole BITMAPINFOHEADER
  int32_t width = int32_t(cp[4] | cp[5] << 8 | cp[6] << 16 | uint32_t(cp[7]) << 24);
  int32_t height = int32_t(cp[8] | cp[9] << 8 | cp[10] << 16 | uint32_t(cp[11]) << 24);
  WORD bits = WORD(cp[14] | cp[15] << 8);
  DWORD compression = DWORD(cp[16] | cp[17] << 8 | cp[18] << 16 | uint32_t(cp[19]) << 24);
  LONG buffer = VideoBuffer(width, height);  // a top-down (negative) height is refused here
  if (!buffer) return S_FALSE;
  GUID subtype;
  // 0 is BI_RGB and 3 is BI_BITFIELDS: neither names a codec, so the bit depth picks the subtype.
  if (compression == 0 || compression == 3) {
    switch (bits) {
      case 1: subtype = MEDIASUBTYPE_RGB1; break;
      case 4: subtype = MEDIASUBTYPE_RGB4; break;
      case 8: subtype = MEDIASUBTYPE_RGB8; break;
      case 16: subtype = MEDIASUBTYPE_RGB565; break;
      case 24: subtype = MEDIASUBTYPE_RGB24; break;
      case 32: subtype = MEDIASUBTYPE_ARGB32; break;
      default: subtype = GUID_NULL; break;
    }
  } else {
    subtype = FourccGuid(compression);
  }
  bool v2 = t.displayWidth && t.displayHeight;
  CMediaType* mt = &out->mt;
  VideoTraits(mt, subtype, v2 ? FORMAT_VideoInfo2 : FORMAT_VideoInfo);
  // These two calls replace what VideoTraits has just set, so they must come after it.
  mt->SetSampleSize(1);
  mt->SetTemporalCompression(FALSE);
  ULONG at = v2 ? kBmiVideoInfo2 : kBmiVideoInfo;
  // The whole CodecPrivate is copied to this offset, which keeps any codec data right behind its
  // header.
  Block b(mt, at + n);
  if (!b.ok()) return E_OUTOFMEMORY;
  b.U64(40, uint64_t(FrameDuration(t)));
  if (v2) {
    b.U32(56, uint32_t(t.displayWidth));
    b.U32(60, uint32_t(t.displayHeight));
  }
  b.Bytes(at, cp, n);
  out->bufferSize = buffer;
  out->shortName = u"FOURCC";
  return S_OK;
}

HRESULT BuildReal(const TrackFields& t, TrackMediaType* out) {
  LONG buffer = VideoBuffer(int64_t(t.pixelWidth), int64_t(t.pixelHeight));
  if (!buffer) return S_FALSE;
  // The tenth character is the version digit: V_REAL/RV40 gives '4' and so the code RV40.
  char tenth = t.codecId.size() > 9 ? t.codecId[9] : '\0';
  const char fcc[4] = {'R', 'V', tenth, '0'};
  DWORD compression = Fourcc(fcc);
  bool v2 = t.displayWidth && t.displayHeight;
  ULONG bmi = v2 ? kBmiVideoInfo2 : kBmiVideoInfo;
  ULONG n = PrivateSize(t);
  VideoTraits(&out->mt, FourccGuid(compression), v2 ? FORMAT_VideoInfo2 : FORMAT_VideoInfo);
  // Header, 40 bytes of bitmap header, then CodecPrivate as the decoder's extra data.
  Block b(&out->mt, bmi + 40 + n);
  if (!b.ok()) return E_OUTOFMEMORY;
  b.U64(40, uint64_t(FrameDuration(t)));
  if (v2) {
    b.U32(56, uint32_t(t.displayWidth));
    b.U32(60, uint32_t(t.displayHeight));
  }
  b.Bitmap(bmi, LONG(t.pixelWidth), LONG(t.pixelHeight), 0, 0, compression);
  b.Bytes(bmi + 40, Private(t), n);
  out->bufferSize = buffer;
  out->shortName = u"REAL";
  return S_OK;
}

// MPEG2VIDEOINFO with CodecPrivate as the sequence header (V_SNOW, V_MPEG4/ISO/ASP).
HRESULT BuildMpeg2Style(const TrackFields& t, const char* fcc, ULONG extra, const char16_t* name,
                        TrackMediaType* out) {
  LONG buffer = VideoBuffer(int64_t(t.pixelWidth), int64_t(t.pixelHeight));
  if (!buffer) return S_FALSE;
  ULONG n = PrivateSize(t);
  VideoTraits(&out->mt, FourccGuid(Fourcc(fcc)), FORMAT_MPEG2Video);
  // extra is the room beside CodecPrivate and must be at least 132, where the copy starts;
  // otherwise Bytes would drop it.
  Block b(&out->mt, n + extra);
  if (!b.ok()) return E_OUTOFMEMORY;
  b.U64(40, uint64_t(FrameDuration(t)));
  PictureAspect(t, b);
  b.Bitmap(kBmiVideoInfo2, LONG(t.pixelWidth), LONG(t.pixelHeight), 1, 24, Fourcc(fcc));
  b.U32(116, n);
  b.Bytes(kMpeg2SeqHeader, Private(t), n);
  out->bufferSize = buffer;
  out->shortName = name;
  return S_OK;
}

HRESULT BuildVp8(const TrackFields& t, TrackMediaType* out) {
  LONG buffer = VideoBuffer(int64_t(t.pixelWidth), int64_t(t.pixelHeight));
  if (!buffer) return S_FALSE;
  ULONG n = PrivateSize(t);
  VideoTraits(&out->mt, MEDIASUBTYPE_VP80, FORMAT_VideoInfo);
  // 88 is the whole VIDEOINFOHEADER, 48 + 40, with CodecPrivate behind it.
  Block b(&out->mt, 88 + n);
  if (!b.ok()) return E_OUTOFMEMORY;
  b.U64(40, uint64_t(FrameDuration(t)));
  b.Bitmap(kBmiVideoInfo, LONG(t.pixelWidth), LONG(t.pixelHeight), 0, 0, Fourcc("VP80"));
  b.Bytes(88, Private(t), n);
  out->bufferSize = buffer;
  out->shortName = u"VP8";
  return S_OK;
}

// ISO/IEC 11172-2 pel aspect ratios by code (0 and 15 count as 1.0).
const double kPelAspect[16] = {1.0,    1.0,    0.6735, 0.7031, 0.7615, 0.8055, 0.8437, 0.8935,
                               0.9157, 0.9815, 1.0255, 1.0695, 1.0950, 1.1575, 1.2015, 1.0};
// 27 MHz frame periods by frame-rate code.
const uint32_t kFramePeriod[16] = {0, 1126125, 1125000, 1080000, 900900, 900000, 540000, 450450, 450000};

// Reads the MPEG sequence header in CodecPrivate by hand and takes size, rate and aspect from it,
// not from the track's fields. A sequence extension after the header makes the track MPEG-2 and
// supplies the upper bits of several values; without one it is MPEG-1. The two cases write
// different format blocks.
HRESULT BuildMpegVideo(const TrackFields& t, TrackMediaType* out) {
  const BYTE* cp = Private(t);
  size_t n = t.codecPrivate.size();
  if (n < 12 || cp[0] != 0 || cp[1] != 0 || cp[2] != 1 || cp[3] != 0xB3) return S_FALSE;
  // Two 12-bit numbers share three bytes: 2D 02 40 gives width 0x2D0 = 720 and height 0x240 = 576.
  uint32_t width = uint32_t(cp[4]) << 4 | cp[5] >> 4;
  uint32_t height = uint32_t(cp[5] & 0x0F) << 8 | cp[6];
  int aspectCode = cp[7] >> 4, rateCode = cp[7] & 0x0F;
  uint64_t bitRate = uint64_t(cp[8]) << 10 | uint64_t(cp[9]) << 2 | cp[10] >> 6;
  size_t end = 12;
  bool intra = cp[11] & 2;
  if (intra) end += 64;
  // The flag for the second matrix is the bit after the first matrix. If that one is present, its
  // 64 bytes move the flag from byte 11 to byte 75. The header thus ends at 12, 76 or 140.
  if (intra ? (n > 75 && (cp[75] & 1)) : (cp[11] & 1)) end += 64;
  if (end > n) return S_FALSE;  // the quantiser matrices it announces are cut short
  // From 27 MHz ticks to 100-ns units: 1080000 * 10 / 27 = 400000. Codes beyond the listed ones
  // hold 0 and give no frame time.
  REFERENCE_TIME frame = REFERENCE_TIME(kFramePeriod[rateCode]) * 10 / 27;
  // The next start code after the header.
  size_t sc = end;
  while (sc + 3 < n && !(cp[sc] == 0 && cp[sc + 1] == 0 && cp[sc + 2] == 1)) ++sc;
  bool found = sc + 3 < n;
  bool mpeg2 = found && cp[sc + 3] == 0xB5;
  int profile = -1, level = -1;
  std::vector<BYTE> stored;
  if (mpeg2) {
    // The ten bytes of the extension, start code included, must all be there, since e[9] is read
    // and they are copied below.
    if (sc + 10 > n) return S_FALSE;
    const BYTE* e = cp + sc;
    static const int kProfiles[8] = {-1, 5, 4, 3, 2, 1, -1, -1};
    profile = kProfiles[e[4] & 7];
    switch (e[5] >> 4) {
      case 4: level = 4; break;
      case 6: level = 3; break;
      case 8: level = 2; break;
      case 10: level = 1; break;
      default: level = -1; break;
    }
    if (e[4] & 8) profile = level = 2;
    // The extension carries bits 12 and 13 of each dimension, for sizes above 4095: an extension
    // value of 1 adds 4096.
    width |= uint32_t(((e[5] & 1) << 1) | (e[6] >> 7)) << 12;
    height |= uint32_t((e[6] >> 5) & 3) << 12;
    bitRate |= uint64_t(((e[6] & 0x1F) << 7) | (e[7] >> 1)) << 18;
    frame = frame * (((e[9] >> 5) & 3) + 1) / ((e[9] & 0x1F) + 1);
    // Keeps the header and its extension only; what follows the extension is left out.
    stored.assign(cp, cp + end);
    stored.insert(stored.end(), e, e + 10);
  } else {
    // For MPEG-1 the bytes up to the next start code are kept, or all of them when there is none.
    stored.assign(cp, cp + (found ? sc : n));
  }
  // The header counts in units of 400 bits per second: 15000 stands for 6000000. All 30 bits set
  // gives 0.
  bitRate = bitRate == 0x3FFFFFFF ? 0 : bitRate * 400;
  uint64_t ax, ay;
  if (mpeg2) {
    // In MPEG-2 the code names the shape of the whole picture; in MPEG-1 it names the shape of one
    // pel, so there the picture's shape is worked out from its size.
    switch (aspectCode) {
      case 2: ax = 4, ay = 3; break;
      case 3: ax = 16, ay = 9; break;
      case 4: ax = 221, ay = 100; break;
      default: ax = width, ay = height; break;
    }
  } else {
    // For width 720 and code 8 this is 720 / 0.9157, rounded to 786; with height 576 the ratio
    // reduces to 131 to 96.
    ax = uint64_t(std::llround(width / kPelAspect[aspectCode]));
    ay = height;
  }
  uint64_t g = std::gcd(ax, ay);
  // The gcd is 0 only when both sides are 0, and dividing by it then must be avoided; VideoBuffer
  // refuses such a size afterwards.
  if (g) ax /= g, ay /= g;
  LONG buffer = VideoBuffer(width, height);
  if (!buffer) return S_FALSE;
  ULONG len = ULONG(stored.size());
  CMediaType* mt = &out->mt;
  if (mpeg2) {
    VideoTraits(mt, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_MPEG2Video);
    Block b(mt, len + kMpeg2SeqHeader);
    if (!b.ok()) return E_OUTOFMEMORY;
    // The right and bottom edges of the source and target rectangles; left and top are not
    // written.
    b.U32(8, width), b.U32(12, height), b.U32(24, width), b.U32(28, height);
    b.U32(32, uint32_t(bitRate));
    b.U64(40, uint64_t(frame));
    b.U32(56, uint32_t(ax)), b.U32(60, uint32_t(ay));
    b.Bitmap(kBmiVideoInfo2, LONG(width), LONG(height), 1, 0, 0);
    b.U32(116, len);
    b.U32(120, uint32_t(profile)), b.U32(124, uint32_t(level));
    b.Bytes(kMpeg2SeqHeader, stored.data(), len);
    out->shortName = u"MPEG2";
  } else {
    VideoTraits(mt, MEDIASUBTYPE_MPEG1Payload, FORMAT_MPEGVideo);
    Block b(mt, len + kMpeg1SeqHeader);
    if (!b.ok()) return E_OUTOFMEMORY;
    b.U32(8, width), b.U32(12, height), b.U32(24, width), b.U32(28, height);
    b.U32(32, uint32_t(bitRate));
    b.U64(40, uint64_t(frame));
    b.Bitmap(kBmiVideoInfo, LONG(width), LONG(height), 1, 0, 0);
    // The two pels-per-metre fields carry the pel shape as a ratio. For 352 by 288 with square
    // pels the aspect is 11 to 9, and both products are 3168.
    b.U32(kBmiVideoInfo + 24, uint32_t(width * ay));
    b.U32(kBmiVideoInfo + 28, uint32_t(height * ax));
    b.U32(92, len);
    b.Bytes(kMpeg1SeqHeader, stored.data(), len);
    out->shortName = u"MPEG1";
  }
  out->bufferSize = buffer;
  return S_OK;
}

HRESULT BuildTheora(const TrackFields& t, TrackMediaType* out) {
  const BYTE* cp = Private(t);
  ULONG n = PrivateSize(t);
  // The last field read below ends at byte 32.
  if (n < 33) return S_FALSE;
  // The header counts macroblocks of 16 pixels: 45 of them make a width of 720.
  LONG width = LONG(Be16(cp + 13) * 16), height = LONG(Be16(cp + 15) * 16);
  uint32_t frn = Be32(cp + 25), frd = Be32(cp + 29);
  LONG buffer = VideoBuffer(width, height);
  if (!buffer) return S_FALSE;
  VideoTraits(&out->mt, FourccGuid(Fourcc("THEO")), FORMAT_MPEG2Video);
  Block b(&out->mt, n + 136);
  if (!b.ok()) return E_OUTOFMEMORY;
  // The rate is a fraction, so its inverse is the frame time: 25 over 1 gives 400000. A zero
  // numerator is left out, as it would divide by zero.
  if (frn) b.U64(40, uint64_t(10000000ull * frd / frn));
  // The picture's own size serves as the aspect, while the bitmap header holds the size padded to
  // whole macroblocks.
  b.U32(56, Be24(cp + 17));
  b.U32(60, Be24(cp + 20));
  b.Bitmap(kBmiVideoInfo2, width, height, 1, 24, Fourcc("THEO"));
  b.U32(116, n);
  b.Bytes(kMpeg2SeqHeader, cp, n);
  out->bufferSize = buffer;
  out->shortName = u"THEORA";
  return S_OK;
}

// Takes the parameter sets out of the AVC configuration record in CodecPrivate and stores them one
// after another as the sequence header. Each keeps its 16-bit length in front: one set of 24 bytes
// and one of 4 make 26 + 6 = 32 bytes. A record cut short anywhere gives S_FALSE.
HRESULT BuildAvc(const TrackFields& t, TrackMediaType* out) {
  const BYTE* cp = Private(t);
  size_t n = t.codecPrivate.size();
  if (n < 6) return S_FALSE;
  std::vector<BYTE> stored;
  size_t at = 6;
  // Parameter sets with their 16-bit lengths; `count` of them from `at`.
  auto take = [&](int count) {
    for (int i = 0; i < count; ++i) {
      if (at + 2 > n) return false;
      size_t len = Be16(cp + at);
      if (at + 2 + len > n) return false;
      stored.insert(stored.end(), cp + at, cp + at + 2 + len);
      at += 2 + len;
    }
    return true;
  };
  // Sequence parameter sets come first, counted in the low five bits; the count of picture
  // parameter sets follows them, so its place is known only after this call.
  if (!take(cp[5] & 0x1F)) return S_FALSE;
  if (at >= n) return S_FALSE;  // no count of picture parameter sets
  int pps = cp[at++];
  if (!take(pps)) return S_FALSE;
  LONG buffer = VideoBuffer(int64_t(t.pixelWidth), int64_t(t.pixelHeight));
  if (!buffer) return S_FALSE;
  ULONG len = ULONG(stored.size());
  VideoTraits(&out->mt, MEDIASUBTYPE_AVC1, FORMAT_MPEG2Video);
  Block b(&out->mt, len + kMpeg2SeqHeader);
  if (!b.ok()) return E_OUTOFMEMORY;
  b.U64(40, uint64_t(FrameDuration(t)));
  PictureAspect(t, b);
  b.Bitmap(kBmiVideoInfo2, LONG(t.pixelWidth), LONG(t.pixelHeight), 1, 24, Fourcc("AVC1"));
  b.U32(116, len);
  // Profile and level are copied as the record has them. The flags field holds the size of the
  // length prefix in front of each NAL unit, which is stored less one: low bits of 3 mean 4 bytes.
  b.U32(120, cp[1]);
  b.U32(124, cp[3]);
  b.U32(128, (cp[4] & 3) + 1);
  b.Bytes(kMpeg2SeqHeader, stored.data(), len);
  out->bufferSize = buffer;
  out->shortName = u"AVC";
  return S_OK;
}

// ---- audio ----

void AudioTraits(CMediaType* mt, const GUID& subtype, const GUID& format) {
  mt->SetType(&MEDIATYPE_Audio);
  mt->SetSubtype(&subtype);
  mt->SetFormatType(&format);
  mt->SetSampleSize(kAudioBuffer);
  mt->SetTemporalCompression(FALSE);
}

// WAVEFORMATEX of the track followed by `extra` bytes (cbSize = `cbSize`).
bool WaveFormat(const TrackFields& t, WORD tag, WORD cbSize, Block& b) {
  // The only failure is a block that was not allocated, so callers can take false as out of
  // memory.
  if (!b.ok()) return false;
  // Converting a double outside the 32-bit range would be undefined, so such rates become 0.
  uint32_t rate = uint32_t(t.samplingFrequency > 0 && t.samplingFrequency < 4294967296.0 ? t.samplingFrequency : 0);
  WORD channels = WORD(t.channels), bits = WORD(t.bitDepth);
  // Two channels of 16 bits give 4, and at 48000 Hz 192000 bytes a second. Without a bit depth
  // both fields are 0.
  WORD align = WORD(uint32_t(channels) * bits / 8);
  b.U16(0, tag);
  b.U16(2, channels);
  b.U32(4, rate);
  b.U32(8, uint32_t(align) * rate);
  b.U16(12, align);
  b.U16(14, bits);
  b.U16(16, cbSize);
  return true;
}

// One row for each codec whose format is a plain WAVEFORMATEX. The tag is used twice, as the
// format tag and, FLAC apart, as the first part of the subtype.
struct GenericAudio {
  const char* id;
  WORD tag;
  bool appendPrivate;
  const char16_t* name;
};

const GenericAudio kGenericAudio[] = {
    {"A_AC3", 0x2000, false, u"AC3"},          {"A_MPEG/L3", 0x0055, false, u"MP3"},
    {"A_MPEG/L2", 0x0050, true, u"MPEG"},      {"A_MPEG/L1", 0x0050, true, u"MPEG"},
    {"A_DTS", 0x2001, false, u"DTS"},          {"A_PCM/INT/LIT", 0x0001, false, u"PCM"},
    {"A_PCM/FLOAT/IEEE", 0x0003, false, u"PCM"}, {"A_TTA1", 0x77A1, true, u"TTA"},
    {"A_WAVPACK4", 0x5756, true, u"WAVPACK"}, {"A_FLAC", 0xF1AC, true, u"FLAC"},
    {"A_AAC", 0x00FF, true, u"AAC"},
};

HRESULT BuildGenericAudio(const TrackFields& t, const GenericAudio& g, TrackMediaType* out) {
  // Where CodecPrivate is not appended, n is 0, which makes cbSize 0 and the copy below do
  // nothing.
  ULONG n = g.appendPrivate ? PrivateSize(t) : 0;
  GUID subtype = g.tag == 0xF1AC ? MEDIASUBTYPE_ZMFLAC : FourccGuid(g.tag);
  AudioTraits(&out->mt, subtype, FORMAT_WaveFormatEx);
  Block b(&out->mt, 18 + n);
  if (!WaveFormat(t, g.tag, WORD(n), b)) return E_OUTOFMEMORY;
  b.Bytes(18, Private(t), n);
  out->bufferSize = kAudioBuffer;
  out->shortName = g.name;
  return S_OK;
}

HRESULT BuildAcm(const TrackFields& t, TrackMediaType* out) {
  const BYTE* cp = Private(t);
  ULONG n = PrivateSize(t);
  if (n < 18) return S_FALSE;  // no whole WAVEFORMATEX
  // cbSize announces the bytes after the 18 of the structure; decoders rely on it, so CodecPrivate
  // must hold at least that many.
  if (18u + (cp[16] | cp[17] << 8) > n) return S_FALSE;  // cbSize runs past the bytes
  AudioTraits(&out->mt, FourccGuid(WORD(cp[0] | cp[1] << 8)), FORMAT_WaveFormatEx);
  // CodecPrivate already is the format block and is taken over unchanged, tag included.
  if (!out->mt.SetFormat(cp, n)) return E_OUTOFMEMORY;
  out->bufferSize = kAudioBuffer;
  out->shortName = u"ACM";
  return S_OK;
}

// Writes channels, rate, bit depth and three packet sizes, 24 bytes in all, followed by the three
// header packets. VorbisHeaderPackets reads this layout back, so the two must change together.
HRESULT BuildVorbis(const TrackFields& t, bool second, TrackMediaType* out) {
  std::vector<std::vector<BYTE>> packets;
  if (!SplitXiphPackets(Private(t), t.codecPrivate.size(), &packets) || packets.size() != 3) return S_FALSE;
  ULONG total = 0;
  for (auto& p : packets) total += ULONG(p.size());
  AudioTraits(&out->mt, second ? MEDIASUBTYPE_Vorbis2 : MEDIASUBTYPE_Vorbis,
              second ? FORMAT_VorbisFormat2 : FORMAT_VorbisFormat);
  Block b(&out->mt, 24 + total);
  if (!b.ok()) return E_OUTOFMEMORY;
  b.U32(0, uint32_t(t.channels));
  b.U32(4, uint32_t(t.samplingFrequency > 0 && t.samplingFrequency < 4294967296.0 ? t.samplingFrequency : 0));
  b.U32(8, uint32_t(t.bitDepth));
  ULONG at = 24;
  for (int i = 0; i < 3; ++i) {
    b.U32(12 + 4 * i, uint32_t(packets[i].size()));
    b.Bytes(at, packets[i].data(), packets[i].size());
    at += ULONG(packets[i].size());
  }
  // The header packets go out as samples of their own: a large comment header needs buffers
  // of its size.
  size_t largest = 0;
  for (auto& p : packets) largest = std::max(largest, p.size());
  out->bufferSize = LONG(std::max<size_t>(kAudioBuffer, largest));
  out->shortName = second ? u"VORBIS2" : u"VORBIS";
  return S_OK;
}

HRESULT BuildRealAudio(const TrackFields& t, TrackMediaType* out) {
  // Four characters are needed after the seven of the prefix: A_REAL/COOK gives COOK.
  if (t.codecId.size() < 11) return S_FALSE;
  std::string f = t.codecId.substr(7, 4);
  // Taken before the upper-casing, so the subtype keeps the letters as the file wrote them while
  // the tag is found in any case.
  DWORD fcc = Fourcc(f.c_str());
  f = Upper(f);
  WORD tag = 0;
  if (f == "COOK") tag = 0x2004;
  else if (f == "SIPR") tag = 0x0130;
  else if (f == "ATRC") tag = 0x0270;
  else if (f == "14_4") tag = 0x2002;
  else if (f == "28_8") tag = 0x2003;
  ULONG n = PrivateSize(t);
  AudioTraits(&out->mt, FourccGuid(fcc), FORMAT_WaveFormatEx);
  Block b(&out->mt, 18 + n);
  if (!WaveFormat(t, tag, 0, b)) return E_OUTOFMEMORY;
  b.Bytes(18, Private(t), n);
  out->bufferSize = kAudioBuffer;
  out->shortName = u"REAL";
  return S_OK;
}

// Maps a rate to the nearest entry of the AAC rate table by lower bounds, so odd rates also find
// one: 48000 gives 3, 44100 gives 4 and anything below 9391 gives 11.
int AacRateIndex(uint32_t r) {
  static const uint32_t kFloor[11] = {92017, 75132, 55426, 46009, 37566, 27713, 23004, 18783, 13856, 11502, 9391};
  for (int i = 0; i < 11; ++i)
    if (r >= kFloor[i]) return i;
  return 11;
}

// For IDs that name the AAC profile in their text, without a CodecPrivate to go by. It builds the
// decoder's configuration bytes from the profile, the rate and the channel count.
HRESULT BuildAacProfile(const TrackFields& t, TrackMediaType* out) {
  std::string id = Upper(t.codecId);
  struct Profile {
    const char* suffix;
    int objectType;
    bool sbr;
  };
  // The order matters: an ID that ends in /LC/SBR contains both names, and /SBR must be met first.
  static const Profile kProfiles[] = {{"/MAIN", 1, false}, {"/SBR", 2, true}, {"/LC", 2, false},
                                      {"/SSR", 3, false},  {"/LTP", 4, false}};
  const Profile* p = nullptr;
  for (const Profile& q : kProfiles)
    if (id.find(q.suffix) != std::string::npos) {
      p = &q;
      break;
    }
  if (!p) return S_FALSE;
  uint32_t rate = uint32_t(t.samplingFrequency > 0 && t.samplingFrequency < 4294967296.0 ? t.samplingFrequency : 0);
  int index = AacRateIndex(rate);
  // Five bits of object type, four of rate index, four of channels: type 2 at 48000 Hz with two
  // channels gives 11 90. The last three bytes announce SBR with the doubled rate; at 24000 Hz the
  // whole reads 13 10 56 E5 98.
  BYTE asc[5] = {BYTE(p->objectType << 3 | index >> 1), BYTE(((index << 4) | int(t.channels & 0xFF)) << 3), 0x56, 0xE5,
                 BYTE(0x80 | AacRateIndex(uint32_t(std::min<uint64_t>(uint64_t(rate) * 2, 0xFFFFFFFFu))) << 3)};
  ULONG n = p->sbr ? 5 : 2;
  AudioTraits(&out->mt, FourccGuid(0x00FF), FORMAT_WaveFormatEx);
  Block b(&out->mt, 18 + n);
  if (!WaveFormat(t, 0x00FF, WORD(n), b)) return E_OUTOFMEMORY;
  b.Bytes(18, asc, n);
  // The configuration bytes needed the core rate, but the wave format tells the output rate. The
  // stored values are therefore read back and doubled, 24000 becoming 48000.
  if (p->sbr) {
    const BYTE* f = out->mt.Format();
    uint32_t sps = f[4] | f[5] << 8 | f[6] << 16 | uint32_t(f[7]) << 24;
    uint32_t avg = f[8] | f[9] << 8 | f[10] << 16 | uint32_t(f[11]) << 24;
    b.U32(4, sps * 2);
    b.U32(8, avg * 2);
  }
  out->bufferSize = kAudioBuffer;
  out->shortName = u"AAC";
  return S_OK;
}

// ---- subtitles ----

struct SubtitleKind {
  const char* id;
  const char* alias;
  const GUID* subtype;
};

const SubtitleKind kSubtitles[] = {
    {"S_TEXT/UTF8", nullptr, &MEDIASUBTYPE_ZMSubUTF8}, {"S_TEXT/SSA", "S_SSA", &MEDIASUBTYPE_ZMSubSSA},
    {"S_TEXT/ASS", "S_ASS", &MEDIASUBTYPE_ZMSubASS},   {"S_TEXT/SSF", "S_SSF", &MEDIASUBTYPE_ZMSubSSF},
    {"S_TEXT/USF", "S_USF", &MEDIASUBTYPE_ZMSubUSF},   {"S_VOBSUB", nullptr, &MEDIASUBTYPE_ZMSubVobSub},
};

HRESULT BuildSubtitle(const TrackFields& t, const std::string& id, TrackMediaType* out) {
  CMediaType* mt = &out->mt;
  mt->SetSampleSize(1);
  mt->SetTemporalCompression(FALSE);
  out->bufferSize = kSubtitleBuffer;
  if (id == "S_TEXT/ASCII") {
    mt->SetType(&MEDIATYPE_Text);
    mt->SetSubtype(&GUID_NULL);
    mt->SetFormatType(&FORMAT_None);
    out->shortName = u"ASCII";
    return S_OK;
  }
  // An ID that no row matches keeps this null subtype, and the track still gets a media type.
  const GUID* subtype = &GUID_NULL;
  for (const SubtitleKind& k : kSubtitles)
    if (id == k.id || (k.alias && id == k.alias)) subtype = k.subtype;
  mt->SetType(&MEDIATYPE_Subtitle);
  mt->SetSubtype(subtype);
  mt->SetFormatType(&FORMAT_ZMSubtitleInfo);
  ULONG n = PrivateSize(t);
  // 520 is 4 bytes of offset, 4 of language and 256 characters of 2 bytes; CodecPrivate starts
  // there, as the first field says.
  Block b(mt, 520 + n);
  if (!b.ok()) return E_OUTOFMEMORY;
  b.U32(0, 520);
  b.Bytes(4, t.language.data(), std::min<size_t>(3, t.language.size()));
  // At most 255 characters, so the last of the 256 places stays zero and ends the name.
  size_t chars = std::min<size_t>(255, t.name.size());
  for (size_t i = 0; i < chars; ++i) b.U16(ULONG(8 + 2 * i), t.name[i]);
  b.Bytes(520, Private(t), n);
  out->shortName.assign(t.language.begin(), t.language.end());
  return S_OK;
}

HRESULT BuildVideo(const TrackFields& t, const std::string& id, TrackMediaType* out) {
  if (id == "V_MS/VFW/FOURCC") return BuildVfw(t, out);
  if (StartsWith(id, "V_REAL/RV")) return BuildReal(t, out);
  if (id == "V_SNOW") return BuildMpeg2Style(t, "SNOW", 136, u"SNOW", out);
  if (id == "V_VP8") return BuildVp8(t, out);
  if (id == "V_MPEG1" || id == "V_MPEG2") return BuildMpegVideo(t, out);
  if (id == "V_THEORA") return BuildTheora(t, out);
  if (id == "V_MPEG4/ISO/ASP") return BuildMpeg2Style(t, "MP4V", 132, u"MPEG4", out);
  if (id == "V_MPEG4/ISO/AVC") return BuildAvc(t, out);
  return S_FALSE;
}

HRESULT BuildAudio(const TrackFields& t, const std::string& id, TrackMediaType* out) {
  for (const GenericAudio& g : kGenericAudio)
    if (id == g.id) return BuildGenericAudio(t, g, out);
  if (id == "A_VORBIS") return BuildVorbis(t, false, out);
  if (id == "A_VORBIS2") return BuildVorbis(t, true, out);
  if (id == "A_MS/ACM") return BuildAcm(t, out);
  if (StartsWith(id, "A_REAL/")) return BuildRealAudio(t, out);
  // Only IDs with a slash get here; a plain A_AAC has been matched in the table above.
  if (StartsWith(id, "A_AAC/")) return BuildAacProfile(t, out);
  return S_FALSE;
}

}  // namespace

// Undoes Xiph lacing: a count less one, the sizes of all packets but the last, then the data. A
// size is a run of bytes added up until one is below 255. With 02 1E FF 2D in 4000 bytes the
// packets have 30, 255 + 45 = 300 and 4000 - 4 - 330 = 3666 bytes. On false the result is empty.
bool SplitXiphPackets(const BYTE* data, size_t length, std::vector<std::vector<BYTE>>* packets) {
  packets->clear();
  if (length < 1) return false;
  size_t count = size_t(data[0]) + 1, at = 1;
  std::vector<size_t> sizes;
  size_t sum = 0;
  for (size_t i = 0; i + 1 < count; ++i) {
    size_t s = 0;
    for (;;) {
      if (at >= length) return false;
      BYTE b = data[at++];
      s += b;
      if (b < 255) break;
    }
    sizes.push_back(s);
    sum += s;
    // Testing inside the loop keeps sum small, so the additions cannot wrap.
    if (sum > length) return false;
  }
  if (at + sum > length) return false;
  sizes.push_back(length - at - sum);
  for (size_t s : sizes) {
    packets->emplace_back(data + at, data + at + s);
    at += s;
  }
  return true;
}

// When a size runs past the block the result is false, but packets may already hold the earlier
// ones.
bool VorbisHeaderPackets(const BYTE* format, ULONG length, std::vector<std::vector<BYTE>>* packets) {
  packets->clear();
  if (!format || length < 24) return false;
  size_t at = 24;
  for (int i = 0; i < 3; ++i) {
    const BYTE* p = format + 12 + 4 * i;
    size_t s = p[0] | p[1] << 8 | p[2] << 16 | size_t(p[3]) << 24;
    // at never exceeds length, so the subtraction cannot wrap, whatever size is stored.
    if (s > length - at) return false;
    packets->emplace_back(format + at, format + at + s);
    at += s;
  }
  return true;
}

// The upper-case ID serves for matching only; the builders also see the track's own spelling.
HRESULT BuildTrackMediaType(const TrackFields& track, TrackMediaType* out) {
  out->mt.ResetFormatBuffer();
  out->mt.InitMediaType();
  out->bufferSize = 0;
  out->shortName.clear();
  std::string id = Upper(track.codecId);
  HRESULT hr;
  switch (track.trackType) {
    case kTrackVideo: hr = BuildVideo(track, id, out); break;
    case kTrackAudio: hr = BuildAudio(track, id, out); break;
    case kTrackSubtitle: hr = BuildSubtitle(track, id, out); break;
    default: hr = S_FALSE; break;
  }
  // Builders set the GUIDs before they allocate, so a failure can leave a half-filled type; it is
  // emptied here.
  if (hr != S_OK) {
    out->mt.ResetFormatBuffer();
    out->mt.InitMediaType();
  }
  return hr;
}

// Describes the same track by the older 24-byte Vorbis format, which holds no header packets. Bit
// depth times rate fills all three bit-rate fields: 16 at 44100 Hz gives 705600.
HRESULT BuildVorbisAlternative(const TrackFields& track, CMediaType* mt) {
  mt->ResetFormatBuffer();
  mt->InitMediaType();
  AudioTraits(mt, MEDIASUBTYPE_Vorbis, FORMAT_VorbisFormat);
  Block b(mt, 24);
  if (!b.ok()) return E_OUTOFMEMORY;
  uint32_t rate =
      uint32_t(track.samplingFrequency > 0 && track.samplingFrequency < 4294967296.0 ? track.samplingFrequency : 0);
  uint32_t bits = uint32_t(track.bitDepth * rate);
  b.U16(0, WORD(track.channels));
  b.U32(4, rate);
  b.U32(8, bits), b.U32(12, bits), b.U32(16, bits);
  return S_OK;
}

}  // namespace zmkv
