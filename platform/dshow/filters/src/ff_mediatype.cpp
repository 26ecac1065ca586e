// Codec parameters <-> DirectShow media types.
#include "ff_mediatype.h"

#include <dvdmedia.h>
#include <streams/fourcc.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <zr_vorbisformat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace zrff {
namespace {

// Translates stream descriptions both ways between FFmpeg and DirectShow. Going out, a stream's
// parameters are dispatched by kind and codec to a builder that allocates the matching format
// block, fills it and appends the codec's private data. Coming in, a media type is checked against
// its stated sizes and reduced to a CodecSetup with codec id, dimensions or sample layout, and
// private data in the form FFmpeg expects. H.264 parameter sets and Vorbis headers are repacked on
// the way, since the two sides store them differently. The tag tables serve both directions, and
// small helpers convert times, aspect ratios and frame rates.
constexpr DWORD Fcc(const char (&s)[5]) {
  // The first character lands in the lowest byte, as in a little-endian file: "H264" becomes
  // 0x34363248.
  return DWORD(uint8_t(s[0])) | (DWORD(uint8_t(s[1])) << 8) | (DWORD(uint8_t(s[2])) << 16) |
         (DWORD(uint8_t(s[3])) << 24);
}

// Each codec has one entry in kVideoTags. VideoType's search does not stop at a match, so with a
// second entry the later one would win.
struct VideoTag {
  AVCodecID codec;
  DWORD fourcc;
};

// The FOURCC each video codec gets when the container's own tag is not usable.
const VideoTag kVideoTags[] = {
    {AV_CODEC_ID_MPEG4, Fcc("MP4V")},     {AV_CODEC_ID_MJPEG, Fcc("MJPG")},
    {AV_CODEC_ID_H263, Fcc("H263")},      {AV_CODEC_ID_WMV1, Fcc("WMV1")},
    {AV_CODEC_ID_WMV2, Fcc("WMV2")},      {AV_CODEC_ID_WMV3, Fcc("WMV3")},
    {AV_CODEC_ID_VC1, Fcc("WVC1")},       {AV_CODEC_ID_MSMPEG4V3, Fcc("MP43")},
    {AV_CODEC_ID_MSMPEG4V2, Fcc("MP42")}, {AV_CODEC_ID_MSMPEG4V1, Fcc("MPG4")},
    {AV_CODEC_ID_VP8, Fcc("VP80")},       {AV_CODEC_ID_VP9, Fcc("VP90")},
    {AV_CODEC_ID_HEVC, Fcc("HEVC")},      {AV_CODEC_ID_FLV1, Fcc("FLV1")},
    {AV_CODEC_ID_DVVIDEO, Fcc("dvsd")},   {AV_CODEC_ID_H264, Fcc("H264")},
};

// Ties an uncompressed pixel format to its subtype, its biCompression value and its bits per
// pixel, averaged over the planes for planar formats (12 for 4:2:0).
struct RawTag {
  AVPixelFormat pix;
  const GUID* subtype;
  DWORD compression;  // BI_RGB or the FOURCC
  int bits;
};

// Order matters, because searches stop at the first match: YUV420P is announced as I420 and not
// IYUV, and RGB32 reads back as BGRA and not BGR0.
const RawTag kRawTags[] = {
    {AV_PIX_FMT_BGR24, &MEDIASUBTYPE_RGB24, 0, 24},
    {AV_PIX_FMT_BGRA, &MEDIASUBTYPE_RGB32, 0, 32},
    {AV_PIX_FMT_BGR0, &MEDIASUBTYPE_RGB32, 0, 32},
    {AV_PIX_FMT_YUYV422, &MEDIASUBTYPE_YUY2, Fcc("YUY2"), 16},
    {AV_PIX_FMT_YUV420P, &MEDIASUBTYPE_I420, Fcc("I420"), 12},
    {AV_PIX_FMT_YUV420P, &MEDIASUBTYPE_IYUV, Fcc("IYUV"), 12},
    {AV_PIX_FMT_NV12, &MEDIASUBTYPE_NV12, Fcc("NV12"), 12},
    {AV_PIX_FMT_UYVY422, &MEDIASUBTYPE_UYVY, Fcc("UYVY"), 16},
};

// Keeps numeric tags out of the FOURCC path: a tag of 1 has three zero bytes and fails. A space is
// allowed because short codes are padded with it.
bool PrintableTag(uint32_t tag) {
  for (int i = 0; i < 4; ++i) {
    int c = int((tag >> (8 * i)) & 0xFF);
    if (!std::isalnum(c) && c != ' ') return false;
  }
  return true;
}

// Lets tags be compared whatever their case: "xvid" becomes "XVID", while bytes that are not
// letters stay as they are.
DWORD UpperTag(DWORD tag) {
  DWORD r = 0;
  for (int i = 0; i < 4; ++i) r |= DWORD(std::toupper(int((tag >> (8 * i)) & 0xFF))) << (8 * i);
  return r;
}

// Time of one frame in 100-ns units, from the average rate or else the base rate. A rate of
// 30000/1001 gives 333667; 0 means that neither rate is known.
REFERENCE_TIME FrameTime(const AVStream* st) {
  AVRational fr = st->avg_frame_rate;
  if (fr.num <= 0 || fr.den <= 0) fr = st->r_frame_rate;
  if (fr.num <= 0 || fr.den <= 0) return 0;
  return av_rescale(UNITS, fr.den, fr.num);
}

// biSize includes the extra bytes, since VideoCodec later uses it to tell how much private data
// follows a VIDEOINFOHEADER. The caller copies those bytes itself.
void FillBitmap(BITMAPINFOHEADER* bmi, int w, int h, DWORD compression, int bits, DWORD extra) {
  bmi->biSize = DWORD(sizeof(BITMAPINFOHEADER) + extra);
  bmi->biWidth = w;
  bmi->biHeight = h;
  bmi->biPlanes = 1;
  bmi->biBitCount = WORD(bits);
  bmi->biCompression = compression;
  // Rows of RGB pictures are padded to four bytes: 5 pixels of 24 bits are 120 bits, rounded up to
  // 128, thus 16 bytes a row. Other formats get the plain product, with 24 bits assumed if the
  // depth is 0.
  bmi->biSizeImage = bits > 0 && compression == 0 ? DWORD(((w * bits + 31) & ~31) / 8 * h)
                                                  : DWORD(int64_t(w) * h * (bits > 0 ? bits : 24) / 8);
}

void FillVideo2(VIDEOINFOHEADER2* v, const AVStream* st, DWORD compression, int bits) {
  const AVCodecParameters* p = st->codecpar;
  v->rcSource = RECT{0, 0, p->width, p->height};
  v->rcTarget = v->rcSource;
  // A bit rate that does not fit the 32-bit field is given as 0, not cut to its low bits.
  v->dwBitRate = DWORD(p->bit_rate > 0 && p->bit_rate < 0xFFFFFFFFLL ? p->bit_rate : 0);
  v->AvgTimePerFrame = FrameTime(st);
  AVRational sar = p->sample_aspect_ratio;
  // An unknown pixel shape is taken as square, so the picture aspect then follows from width and
  // height alone.
  if (sar.num <= 0 || sar.den <= 0) sar = AVRational{1, 1};
  AVRational dar;
  // Picture aspect is size times pixel aspect: 720x576 with 16:15 pixels gives 11520:8640, reduced
  // to 4:3.
  av_reduce(&dar.num, &dar.den, int64_t(p->width) * sar.num, int64_t(p->height) * sar.den, 1 << 20);
  v->dwPictAspectRatioX = DWORD(dar.num > 0 ? dar.num : 1);
  v->dwPictAspectRatioY = DWORD(dar.den > 0 ? dar.den : 1);
  if (p->field_order == AV_FIELD_TT || p->field_order == AV_FIELD_TB)
    v->dwInterlaceFlags = AMINTERLACE_IsInterlaced | AMINTERLACE_Field1First;
  else if (p->field_order == AV_FIELD_BB || p->field_order == AV_FIELD_BT)
    v->dwInterlaceFlags = AMINTERLACE_IsInterlaced;
  FillBitmap(&v->bmiHeader, p->width, p->height, compression, bits, 0);
}

// The AVC1 sequence header: each SPS and PPS of the avcC record with a 16-bit big-endian length.
bool AvcCToSequence(const uint8_t* p, size_t n, std::vector<uint8_t>* seq, int* nalLen) {
  // Version 1 marks an avcC record, and seven bytes are its least length: five fixed ones and the
  // two set counts.
  if (n < 7 || p[0] != 1) return false;
  *nalLen = (p[4] & 3) + 1;
  size_t pos = 5;
  for (int pass = 0; pass < 2; ++pass) {
    if (pos >= n) return false;
    // The SPS count shares its byte with reserved bits, so 0xE1 means one set; the PPS count takes
    // the whole byte.
    int count = pass == 0 ? (p[pos] & 0x1F) : p[pos];
    ++pos;
    for (int i = 0; i < count; ++i) {
      if (pos + 2 > n) return false;
      size_t len = (size_t(p[pos]) << 8) | p[pos + 1];
      if (pos + 2 + len > n) return false;
      // The length prefix is copied along with its set, because the target uses the same 16-bit
      // big-endian form.
      seq->insert(seq->end(), p + pos, p + pos + 2 + len);
      pos += 2 + len;
    }
  }
  return true;
}

// The reverse: an avcC record from the length-prefixed parameter sets.
bool SequenceToAvcC(const uint8_t* p, size_t n, int nalLen, std::vector<uint8_t>* out) {
  // These entries point into the caller's buffer and hold no copies, so p must stay valid until
  // the record is written.
  std::vector<std::pair<const uint8_t*, size_t>> sps, pps;
  size_t pos = 0;
  while (pos + 2 <= n) {
    size_t len = (size_t(p[pos]) << 8) | p[pos + 1];
    if (len == 0 || pos + 2 + len > n) return false;
    // The low five bits are the NAL type; sets other than SPS (7) and PPS (8) are skipped without
    // an error.
    int type = p[pos + 2] & 0x1F;
    if (type == 7)
      sps.emplace_back(p + pos + 2, len);
    else if (type == 8)
      pps.emplace_back(p + pos + 2, len);
    pos += 2 + len;
  }
  // A stray last byte, no SPS, or more sets than the count fields hold (5 bits and 8 bits) is
  // refused. The first SPS needs four bytes because its profile, compatibility and level bytes are
  // copied into the record.
  if (pos != n || sps.empty() || sps.size() > 31 || pps.size() > 255 || sps[0].second < 4) return false;
  // The record can state lengths of 1, 2 or 4 bytes here; anything else, such as 0 from a type
  // that gives none, becomes 4.
  if (nalLen != 1 && nalLen != 2 && nalLen != 4) nalLen = 4;
  // The low two bits hold the length size less one, so 4 gives 0xFF; one SPS gives 0xE1 in the
  // next byte. This mirrors what AvcCToSequence reads.
  out->assign({1, sps[0].first[1], sps[0].first[2], sps[0].first[3], uint8_t(0xFC | (nalLen - 1)),
               uint8_t(0xE0 | sps.size())});
  for (auto& s : sps) {
    out->push_back(uint8_t(s.second >> 8));
    out->push_back(uint8_t(s.second));
    out->insert(out->end(), s.first, s.first + s.second);
  }
  out->push_back(uint8_t(pps.size()));
  for (auto& s : pps) {
    out->push_back(uint8_t(s.second >> 8));
    out->push_back(uint8_t(s.second));
    out->insert(out->end(), s.first, s.first + s.second);
  }
  return true;
}

// Called for MPEG-1, MPEG-2 and H.264 only. MPEG-1 gets its own format block and returns early;
// the other two share MPEG2VIDEOINFO, whose sequence header field carries their private data.
HRESULT MpegVideoType(const AVStream* st, CMediaType* pmt) {
  const AVCodecParameters* p = st->codecpar;
  const uint8_t* ex = p->extradata;
  size_t exn = ex ? size_t(p->extradata_size) : 0;
  pmt->SetType(&MEDIATYPE_Video);
  pmt->SetTemporalCompression(TRUE);
  pmt->SetVariableSize();
  if (p->codec_id == AV_CODEC_ID_MPEG1VIDEO) {
    if (exn > 0x10000) return VFW_E_UNSUPPORTED_STREAM;
    // The header's declared array is a placeholder, so the length counts from its offset. The
    // allocation is never smaller than the whole struct, which lets the fields be written through
    // the struct pointer.
    ULONG len = ULONG(offsetof(MPEG1VIDEOINFO, bSequenceHeader) + exn);
    auto* v = reinterpret_cast<MPEG1VIDEOINFO*>(pmt->AllocFormatBuffer(len < sizeof(MPEG1VIDEOINFO) ? sizeof(MPEG1VIDEOINFO) : len));
    if (!v) return E_OUTOFMEMORY;
    v->hdr.rcSource = RECT{0, 0, p->width, p->height};
    v->hdr.rcTarget = v->hdr.rcSource;
    v->hdr.dwBitRate = DWORD(p->bit_rate > 0 && p->bit_rate < 0xFFFFFFFFLL ? p->bit_rate : 0);
    v->hdr.AvgTimePerFrame = FrameTime(st);
    FillBitmap(&v->hdr.bmiHeader, p->width, p->height, 0, 0, 0);
    v->hdr.bmiHeader.biBitCount = 0;
    v->hdr.bmiHeader.biSizeImage = 0;  // pictures of no fixed size
    v->cbSequenceHeader = DWORD(exn);
    if (exn) std::memcpy(v->bSequenceHeader, ex, exn);
    pmt->SetSubtype(&MEDIASUBTYPE_MPEG1Payload);
    pmt->SetFormatType(&FORMAT_MPEGVideo);
    return S_OK;
  }
  std::vector<uint8_t> seq;
  int nalLen = 0;
  DWORD compression = 0;
  const GUID* subtype = &MEDIASUBTYPE_MPEG2_VIDEO;
  if (p->codec_id == AV_CODEC_ID_H264) {
    // A first byte of 1 means an avcC record with length-prefixed NAL units. Start-code data
    // begins with 0 and is passed on unchanged, as H264 with nalLen left at 0.
    if (exn > 0 && ex[0] == 1) {
      if (!AvcCToSequence(ex, exn, &seq, &nalLen)) return VFW_E_UNSUPPORTED_STREAM;
      subtype = &MEDIASUBTYPE_AVC1;
      compression = Fcc("AVC1");
    } else {
      seq.assign(ex, ex + exn);
      subtype = &MEDIASUBTYPE_H264;
      compression = Fcc("H264");
    }
  } else {
    // For MPEG-2 the extradata is copied as the sequence header just as it stands.
    seq.assign(ex, ex + exn);
  }
  if (seq.size() > 0x10000) return VFW_E_UNSUPPORTED_STREAM;
  ULONG len = ULONG(offsetof(MPEG2VIDEOINFO, dwSequenceHeader) + seq.size());
  // The record keeps room for its first sequence DWORD even when there is none.
  auto* v = reinterpret_cast<MPEG2VIDEOINFO*>(pmt->AllocFormatBuffer(len < sizeof(MPEG2VIDEOINFO) ? sizeof(MPEG2VIDEOINFO) : len));
  if (!v) return E_OUTOFMEMORY;
  // With fewer than four sequence bytes the buffer is larger than its content, so the stated
  // length is cut back to what is really used.
  if (len < sizeof(MPEG2VIDEOINFO)) pmt->cbFormat = len;
  FillVideo2(&v->hdr, st, compression, compression ? 24 : 0);
  if (!compression) v->hdr.bmiHeader.biBitCount = 0;
  // Pictures of no fixed size: an image size here would read as the uncompressed bit rate of a
  // stream that states none.
  v->hdr.bmiHeader.biSizeImage = 0;
  v->cbSequenceHeader = DWORD(seq.size());
  if (!seq.empty()) std::memcpy(v->dwSequenceHeader, seq.data(), seq.size());
  if (p->codec_id == AV_CODEC_ID_H264) {
    // From the avcC record when there is one, else from the stream's parameters.
    if (exn >= 4 && ex[0] == 1) {
      // Bytes 1 and 3 of the avcC record are the profile and level; the extradata is preferred
      // over the parsed parameters.
      v->dwProfile = ex[1];
      v->dwLevel = ex[3];
    } else {
      // FFmpeg marks an unknown profile or level with a negative number, which must not be turned
      // into a huge DWORD.
      if (p->profile >= 0) v->dwProfile = DWORD(p->profile);
      if (p->level >= 0) v->dwLevel = DWORD(p->level);
    }
  }
  // For AVC1 this field holds the size of the NAL length prefix, and VideoCodec reads it back from
  // here; 0 goes out for the start-code and MPEG-2 forms.
  v->dwFlags = DWORD(nalLen);
  if (p->codec_id == AV_CODEC_ID_MPEG2VIDEO) {
    // MPEG-2's profile and level as DirectShow numbers them.
    static const DWORD kProfiles[] = {0, AM_MPEG2Profile_High, AM_MPEG2Profile_SpatiallyScalable,
                                      AM_MPEG2Profile_SNRScalable, AM_MPEG2Profile_Main, AM_MPEG2Profile_Simple};
    // FFmpeg's profile number is the index into the table; numbers outside 0 to 5 become 0, as
    // unknown.
    v->dwProfile = p->profile >= 0 && p->profile < 6 ? kProfiles[p->profile] : 0;
    v->dwLevel = p->level == 10 ? AM_MPEG2Level_Low : p->level == 8 ? AM_MPEG2Level_Main
               : p->level == 6 ? AM_MPEG2Level_High1440 : p->level == 4 ? AM_MPEG2Level_High : 0;
  }
  pmt->SetSubtype(subtype);
  pmt->SetFormatType(&FORMAT_MPEG2Video);
  return S_OK;
}

// Sends the MPEG family to its own builder and describes everything else by VIDEOINFOHEADER, with
// a table entry for raw pictures or a FOURCC for compressed ones. A picture without a size is
// refused.
HRESULT VideoType(const AVStream* st, CMediaType* pmt) {
  const AVCodecParameters* p = st->codecpar;
  if (p->width <= 0 || p->height <= 0) return VFW_E_UNSUPPORTED_STREAM;
  if (p->codec_id == AV_CODEC_ID_MPEG1VIDEO || p->codec_id == AV_CODEC_ID_MPEG2VIDEO ||
      p->codec_id == AV_CODEC_ID_H264)
    return MpegVideoType(st, pmt);

  const GUID* rawSubtype = nullptr;
  DWORD compression = 0;
  int bits = 24;
  if (p->codec_id == AV_CODEC_ID_RAWVIDEO) {
    for (const RawTag& r : kRawTags)
      if (r.pix == AVPixelFormat(p->format)) {
        rawSubtype = r.subtype;
        compression = r.compression;
        bits = r.bits;
        break;
      }
    if (!rawSubtype) return VFW_E_UNSUPPORTED_STREAM;
  } else {
    uint32_t tag = p->codec_tag;
    // The container's tag when it names this codec in the AVI tag table, else ours.
    const AVCodecTag* const tables[] = {avformat_get_riff_video_tags(), nullptr};
    // The tag is looked up as written and then in upper case, since containers differ in case. If
    // neither names this codec the tag is dropped, so a wrong tag cannot pick the wrong decoder.
    if (!(tag && PrintableTag(tag) &&
          (av_codec_get_id(tables, tag) == p->codec_id || av_codec_get_id(tables, UpperTag(tag)) == p->codec_id)))
      tag = 0;
    if (!tag)
      for (const VideoTag& t : kVideoTags)
        if (t.codec == p->codec_id) tag = t.fourcc;
    // Last resort for codecs absent from kVideoTags: the tag FFmpeg's own AVI table gives them.
    if (!tag) tag = av_codec_get_tag(tables, p->codec_id);
    if (!tag) return VFW_E_UNSUPPORTED_STREAM;
    compression = tag;
  }
  const uint8_t* ex = p->extradata;
  // Raw pictures need no decoder setup, so their extradata is left out and the format ends with
  // the header.
  size_t exn = ex && !rawSubtype ? size_t(p->extradata_size) : 0;
  if (exn > 0x100000) return VFW_E_UNSUPPORTED_STREAM;
  auto* v = reinterpret_cast<VIDEOINFOHEADER*>(pmt->AllocFormatBuffer(ULONG(sizeof(VIDEOINFOHEADER) + exn)));
  if (!v) return E_OUTOFMEMORY;
  v->rcSource = RECT{0, 0, p->width, p->height};
  v->rcTarget = v->rcSource;
  v->dwBitRate = DWORD(p->bit_rate > 0 && p->bit_rate < 0xFFFFFFFFLL ? p->bit_rate : 0);
  v->AvgTimePerFrame = FrameTime(st);
  FillBitmap(&v->bmiHeader, p->width, p->height, compression, bits, DWORD(exn));
  // Private data goes directly behind the header, where VideoCodec looks for it.
  if (exn) std::memcpy(reinterpret_cast<BYTE*>(v) + sizeof(VIDEOINFOHEADER), ex, exn);
  pmt->SetType(&MEDIATYPE_Video);
  FOURCCMap sub(compression);
  pmt->SetSubtype(rawSubtype ? rawSubtype : &sub);
  pmt->SetFormatType(&FORMAT_VideoInfo);
  if (rawSubtype) {
    pmt->SetTemporalCompression(FALSE);
    // Each raw picture has the same size, so it is declared as a fixed sample size; compressed
    // ones vary.
    pmt->SetSampleSize(v->bmiHeader.biSizeImage);
  } else {
    // Motion JPEG pictures are coded on their own, so that type alone is declared free of temporal
    // compression.
    pmt->SetTemporalCompression(p->codec_id != AV_CODEC_ID_MJPEG);
    pmt->SetVariableSize();
  }
  return S_OK;
}

}  // namespace

// Vorbis as the splitter delivers it: FORMAT_VorbisFormat (channels, rate, bit rates, quality),
// the headers sent in band.
static HRESULT VorbisType(const AVCodecParameters* p, int channels, CMediaType* pmt) {
  const uint8_t* packets[3];
  size_t sizes[3];
  // The headers are split only to prove that all three are present; the pointers and sizes are not
  // used further, as the block built below has no room for them.
  if (!p->extradata || !SplitVorbisHeaders(p->extradata, size_t(p->extradata_size), packets, sizes))
    return VFW_E_UNSUPPORTED_STREAM;
  // Six DWORDs make the 24 bytes that VorbisCodec accepts as its shortest block.
  DWORD format[6] = {DWORD(channels), DWORD(p->sample_rate), 0,
                     DWORD(p->bit_rate > 0 && p->bit_rate < 0x7FFFFFFF ? p->bit_rate : 0), 0, 0};
  if (!pmt->SetFormat(reinterpret_cast<BYTE*>(format), sizeof format)) return E_OUTOFMEMORY;
  pmt->SetType(&MEDIATYPE_Audio);
  pmt->SetSubtype(&MEDIASUBTYPE_Vorbis);
  pmt->SetFormatType(&FORMAT_VorbisFormat);
  pmt->SetTemporalCompression(FALSE);
  pmt->SetVariableSize();
  return S_OK;
}

namespace {

// Picks a wave format tag for the codec, sizes the block for the extra bytes that tag needs, then
// fills the common fields and the tag's own ones. The subtype is built from the tag unless the
// switch named one.
HRESULT AudioType(const AVStream* st, CMediaType* pmt) {
  const AVCodecParameters* p = st->codecpar;
  int channels = p->ch_layout.nb_channels;
  // The channel count has to fit the 16-bit nChannels field, and the rate is a divisor further
  // down.
  if (channels <= 0 || channels > 0xFFFF || p->sample_rate <= 0) return VFW_E_UNSUPPORTED_STREAM;
  const uint8_t* ex = p->extradata;
  size_t exn = ex ? size_t(p->extradata_size) : 0;
  WORD tag = 0;
  int bits = p->bits_per_coded_sample;
  bool pcm = false;
  const GUID* subtype = nullptr;
  switch (p->codec_id) {
    case AV_CODEC_ID_PCM_U8: tag = WAVE_FORMAT_PCM; bits = 8; pcm = true; break;
    case AV_CODEC_ID_PCM_S16LE: tag = WAVE_FORMAT_PCM; bits = 16; pcm = true; break;
    case AV_CODEC_ID_PCM_S24LE: tag = WAVE_FORMAT_PCM; bits = 24; pcm = true; break;
    case AV_CODEC_ID_PCM_S32LE: tag = WAVE_FORMAT_PCM; bits = 32; pcm = true; break;
    case AV_CODEC_ID_PCM_F32LE: tag = WAVE_FORMAT_IEEE_FLOAT; bits = 32; pcm = true; break;
    case AV_CODEC_ID_PCM_F64LE: tag = WAVE_FORMAT_IEEE_FLOAT; bits = 64; pcm = true; break;
    case AV_CODEC_ID_MP3: tag = WAVE_FORMAT_MPEGLAYER3; break;
    case AV_CODEC_ID_MP1:
    case AV_CODEC_ID_MP2: tag = WAVE_FORMAT_MPEG; break;
    case AV_CODEC_ID_AAC:
      // Extradata means that the frames are bare and described by it; without it the stream must
      // carry its own ADTS headers.
      tag = exn ? WAVE_FORMAT_RAW_AAC1 : WAVE_FORMAT_MPEG_ADTS_AAC;
      break;
    case AV_CODEC_ID_AC3: tag = WAVE_FORMAT_DVM; subtype = &MEDIASUBTYPE_DOLBY_AC3; break;
    case AV_CODEC_ID_WMAV1: tag = 0x0160; break;
    case AV_CODEC_ID_WMAV2: tag = WAVE_FORMAT_WMAUDIO2; break;
    case AV_CODEC_ID_WMAPRO: tag = WAVE_FORMAT_WMAUDIO3; break;
    // AMR-NB frames in their storage format, described by the decoded form (8 kHz, 16 bits).
    case AV_CODEC_ID_AMR_NB: tag = 0x0057; subtype = &MEDIASUBTYPE_samr; bits = 16; break;
    default: {
      const AVCodecTag* const tables[] = {avformat_get_riff_audio_tags(), nullptr};
      // The container's tag is kept only if FFmpeg's table maps it back to this codec; otherwise
      // the table's tag for the codec is used. Wave tags are 16 bits wide, hence the limit.
      unsigned t = p->codec_tag && p->codec_tag < 0x10000 && av_codec_get_id(tables, p->codec_tag) == p->codec_id
                       ? p->codec_tag
                       : av_codec_get_tag(tables, p->codec_id);
      if (!t || t >= 0x10000) return VFW_E_UNSUPPORTED_STREAM;
      tag = WORD(t);
    }
  }
  // The two MPEG tags have a fixed extension filled in below, PCM has none, and other codecs carry
  // their extradata as it is.
  size_t extraLen = 0;
  if (tag == WAVE_FORMAT_MPEGLAYER3)
    extraLen = MPEGLAYER3_WFX_EXTRA_BYTES;
  else if (tag == WAVE_FORMAT_MPEG)
    extraLen = sizeof(MPEG1WAVEFORMAT) - sizeof(WAVEFORMATEX);
  else if (!pcm)
    extraLen = exn;
  // Keeps the whole block within 65535 bytes, so the length also fits the 16-bit cbSize.
  if (extraLen > 0xFFFF - sizeof(WAVEFORMATEX)) return VFW_E_UNSUPPORTED_STREAM;
  auto* w = reinterpret_cast<WAVEFORMATEX*>(pmt->AllocFormatBuffer(ULONG(sizeof(WAVEFORMATEX) + extraLen)));
  if (!w) return E_OUTOFMEMORY;
  w->wFormatTag = tag;
  w->nChannels = WORD(channels);
  w->nSamplesPerSec = DWORD(p->sample_rate);
  w->cbSize = WORD(extraLen);
  if (pcm) {
    w->wBitsPerSample = WORD(bits);
    // One block is a sample for all channels: stereo at 16 bits gives 4 bytes, which also becomes
    // the fixed sample size below.
    w->nBlockAlign = WORD(channels * bits / 8);
    w->nAvgBytesPerSec = w->nSamplesPerSec * w->nBlockAlign;
  } else {
    w->wBitsPerSample = WORD(bits > 0 && bits <= 32 ? bits : 0);
    // Compressed sound without a usable block size is given as a byte stream, with an alignment of
    // 1.
    w->nBlockAlign = WORD(p->block_align > 0 && p->block_align < 0x10000 ? p->block_align : 1);
    w->nAvgBytesPerSec = DWORD(p->bit_rate > 0 && p->bit_rate < 0x7FFFFFFF ? p->bit_rate / 8 : 0);
  }
  BYTE* extra = reinterpret_cast<BYTE*>(w) + sizeof(WAVEFORMATEX);
  if (tag == WAVE_FORMAT_MPEGLAYER3) {
    auto* m = reinterpret_cast<MPEGLAYER3WAVEFORMAT*>(w);
    m->wID = MPEGLAYER3_ID_MPEG;
    m->fdwFlags = MPEGLAYER3_FLAG_PADDING_ISO;
    int fs = p->frame_size > 0 ? p->frame_size : 1152;
    // Bytes in a frame, without padding: 1152 samples at 128000 bit/s and 44100 Hz give 144 *
    // 128000 / 44100 = 417. An unknown bit rate gives 0.
    m->nBlockSize = WORD(p->bit_rate > 0 ? (fs / 8) * p->bit_rate / p->sample_rate : 0);
    m->nFramesPerBlock = 1;
    // The samples decoders drop before the first source sample.
    m->nCodecDelay = WORD(std::clamp(p->initial_padding, 0, 0xFFFF));
    w->wBitsPerSample = 0;
    w->nBlockAlign = 1;
  } else if (tag == WAVE_FORMAT_MPEG) {
    auto* m = reinterpret_cast<MPEG1WAVEFORMAT*>(w);
    m->fwHeadLayer = p->codec_id == AV_CODEC_ID_MP1 ? ACM_MPEG_LAYER1 : ACM_MPEG_LAYER2;
    m->dwHeadBitrate = DWORD(p->bit_rate > 0 ? p->bit_rate : 0);
    m->fwHeadMode = channels == 1 ? ACM_MPEG_SINGLECHANNEL : ACM_MPEG_STEREO;
    m->fwHeadModeExt = 1;
    m->wHeadEmphasis = 1;
    // Rates from 32000 Hz up belong to MPEG-1 audio; the lower ones come from the MPEG-2
    // extension, so the flag stays off.
    m->fwHeadFlags = p->sample_rate >= 32000 ? ACM_MPEG_ID_MPEG1 : 0;
    w->wBitsPerSample = 0;
  } else if (extraLen) {
    std::memcpy(extra, ex, extraLen);
  }
  pmt->SetType(&MEDIATYPE_Audio);
  FOURCCMap sub(tag);
  pmt->SetSubtype(subtype ? subtype : &sub);
  pmt->SetFormatType(&FORMAT_WaveFormatEx);
  pmt->SetTemporalCompression(FALSE);
  if (pcm)
    pmt->SetSampleSize(w->nBlockAlign);
  else
    pmt->SetVariableSize();
  return S_OK;
}

}  // namespace

// Takes FFmpeg's packed private data apart. The pointers returned lead into extra and last only as
// long as it does; on false the outputs may be partly written.
bool SplitVorbisHeaders(const uint8_t* extra, size_t size, const uint8_t* packets[3], size_t sizes[3]) {
  // 2, the lace-coded sizes of the first two packets, then the three packets.
  if (!extra || size < 3 || extra[0] != 2) return false;
  size_t at = 1;
  for (int i = 0; i < 2; ++i) {
    size_t n = 0;
    for (;;) {
      if (at >= size) return false;
      uint8_t b = extra[at++];
      // A size is the sum of its bytes up to the first that is not 255, so 255 followed by 45
      // means 300.
      n += b;
      if (b != 255) break;
    }
    sizes[i] = n;
  }
  // Comparing with what remains, by subtraction, avoids a sum that could wrap around for oversized
  // lengths.
  if (sizes[0] > size - at || sizes[1] > size - at - sizes[0]) return false;
  packets[0] = extra + at;
  packets[1] = packets[0] + sizes[0];
  packets[2] = packets[1] + sizes[1];
  // The third size is not stored; that packet takes all that is left.
  sizes[2] = size - at - sizes[0] - sizes[1];
  return sizes[0] > 0 && sizes[1] > 0 && sizes[2] > 0;
}

// The inverse of SplitVorbisHeaders. The caller makes sure that the three packets come in order
// and are not empty, as nothing is checked here.
std::vector<uint8_t> JoinVorbisHeaders(const uint8_t* const packets[3], const size_t sizes[3]) {
  std::vector<uint8_t> out{2};
  for (int i = 0; i < 2; ++i) {
    size_t n = sizes[i];
    // A size of exactly 255 must be followed by a 0, since 255 alone means that more follows;
    // pushing the remainder after the loop ensures it.
    for (; n >= 255; n -= 255) out.push_back(255);
    out.push_back(uint8_t(n));
  }
  for (int i = 0; i < 3; ++i) out.insert(out.end(), packets[i], packets[i] + sizes[i]);
  return out;
}

// Recognises the three Vorbis setup packets by type byte and signature. Types 1, 3 and 5 give
// positions 0, 1 and 2; sound packets and anything else give -1.
int VorbisHeaderIndex(const uint8_t* data, size_t size) {
  if (!data || size < 7 || std::memcmp(data + 1, "vorbis", 6) != 0) return -1;
  switch (data[0]) {
    case 1: return 0;
    case 3: return 1;
    case 5: return 2;
    default: return -1;
  }
}

// Differs from StreamToMediaType for Vorbis alone, and repeats the channel and rate checks because
// it bypasses AudioType.
HRESULT StreamToSplitterType(const AVStream* st, CMediaType* pmt) {
  if (!st || !pmt) return E_POINTER;
  const AVCodecParameters* p = st->codecpar;
  if (p->codec_type == AVMEDIA_TYPE_AUDIO && p->codec_id == AV_CODEC_ID_VORBIS) {
    const int channels = p->ch_layout.nb_channels;
    if (channels <= 0 || channels > 0xFFFF || p->sample_rate <= 0) return VFW_E_UNSUPPORTED_STREAM;
    pmt->InitMediaType();
    return VorbisType(p, channels, pmt);
  }
  return StreamToMediaType(st, pmt);
}

HRESULT StreamToMediaType(const AVStream* st, CMediaType* pmt) {
  if (!st || !pmt) return E_POINTER;
  pmt->InitMediaType();
  pmt->ResetFormatBuffer();
  switch (st->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO: return VideoType(st, pmt);
    case AVMEDIA_TYPE_AUDIO: return AudioType(st, pmt);
    default: return VFW_E_UNSUPPORTED_STREAM;
  }
}

namespace {

// A zero or a value beyond int leaves the setup's default aspect untouched, which the caller can
// tell from a stated one.
void SetAspect(const VIDEOINFOHEADER2& v, CodecSetup* out) {
  if (v.dwPictAspectRatioX == 0 || v.dwPictAspectRatioY == 0 || v.dwPictAspectRatioX > 0x7FFFFFFF ||
      v.dwPictAspectRatioY > 0x7FFFFFFF)
    return;
  out->aspectX = int(v.dwPictAspectRatioX);
  out->aspectY = int(v.dwPictAspectRatioY);
}

// Works in two steps: the format type decides where the bitmap header and private data lie, then
// the subtype decides the codec. On failure out may already be partly filled.
HRESULT VideoCodec(const AM_MEDIA_TYPE* mt, CodecSetup* out) {
  const BYTE* fmt = mt->pbFormat;
  ULONG n = mt->cbFormat;
  const BITMAPINFOHEADER* bmi = nullptr;
  const BYTE* ex = nullptr;
  size_t exn = 0;
  int nalLen = 0;
  if (IsEqualGUID(mt->formattype, FORMAT_VideoInfo) && fmt && n >= sizeof(VIDEOINFOHEADER)) {
    auto* v = reinterpret_cast<const VIDEOINFOHEADER*>(fmt);
    bmi = &v->bmiHeader;
    out->avgTimePerFrame = v->AvgTimePerFrame;
    out->bitRate = v->dwBitRate;
    ex = fmt + sizeof(VIDEOINFOHEADER);
    exn = n - sizeof(VIDEOINFOHEADER);
  } else if (IsEqualGUID(mt->formattype, FORMAT_VideoInfo2) && fmt && n >= sizeof(VIDEOINFOHEADER2)) {
    auto* v = reinterpret_cast<const VIDEOINFOHEADER2*>(fmt);
    bmi = &v->bmiHeader;
    out->avgTimePerFrame = v->AvgTimePerFrame;
    out->bitRate = v->dwBitRate;
    SetAspect(*v, out);
    ex = fmt + sizeof(VIDEOINFOHEADER2);
    exn = n - sizeof(VIDEOINFOHEADER2);
  } else if (IsEqualGUID(mt->formattype, FORMAT_MPEGVideo) && fmt &&
             n >= offsetof(MPEG1VIDEOINFO, bSequenceHeader)) {
    auto* v = reinterpret_cast<const MPEG1VIDEOINFO*>(fmt);
    // The stated length comes from the peer and may exceed the block; the size test above keeps
    // this subtraction from going below zero.
    if (v->cbSequenceHeader > n - offsetof(MPEG1VIDEOINFO, bSequenceHeader)) return VFW_E_TYPE_NOT_ACCEPTED;
    bmi = &v->hdr.bmiHeader;
    out->avgTimePerFrame = v->hdr.AvgTimePerFrame;
    out->bitRate = v->hdr.dwBitRate;
    ex = v->bSequenceHeader;
    exn = v->cbSequenceHeader;
  } else if (IsEqualGUID(mt->formattype, FORMAT_MPEG2Video) && fmt &&
             n >= offsetof(MPEG2VIDEOINFO, dwSequenceHeader)) {
    auto* v = reinterpret_cast<const MPEG2VIDEOINFO*>(fmt);
    if (v->cbSequenceHeader > n - offsetof(MPEG2VIDEOINFO, dwSequenceHeader)) return VFW_E_TYPE_NOT_ACCEPTED;
    bmi = &v->hdr.bmiHeader;
    out->avgTimePerFrame = v->hdr.AvgTimePerFrame;
    out->bitRate = v->hdr.dwBitRate;
    SetAspect(v->hdr, out);
    ex = reinterpret_cast<const BYTE*>(v->dwSequenceHeader);
    exn = v->cbSequenceHeader;
    nalLen = int(v->dwFlags);
  } else {
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  if (bmi->biSize >= sizeof(BITMAPINFOHEADER) && IsEqualGUID(mt->formattype, FORMAT_VideoInfo) ) {
    // Private data of VIDEOINFOHEADER types sits after the bitmap header.
    size_t fromHeader = bmi->biSize - sizeof(BITMAPINFOHEADER);
    // biSize may cover less than what follows: 50 with 20 bytes behind the 40-byte header leaves
    // 10 of private data. It can only shorten the range, never extend it past the block.
    if (fromHeader < exn) exn = fromHeader;
  }
  out->kind = AVMEDIA_TYPE_VIDEO;
  out->width = bmi->biWidth;
  // A negative height marks a top-down picture; only its magnitude matters to a decoder.
  out->height = bmi->biHeight < 0 ? -bmi->biHeight : bmi->biHeight;
  if (out->width <= 0 || out->height <= 0 || out->width > 16384 || out->height > 16384) return VFW_E_TYPE_NOT_ACCEPTED;

  const GUID& s = mt->subtype;
  bool avc1 = false;
  if (IsEqualGUID(s, MEDIASUBTYPE_MPEG1Payload) || IsEqualGUID(s, MEDIASUBTYPE_MPEG1Video) ||
      IsEqualGUID(s, MEDIASUBTYPE_MPEG1Packet)) {
    out->codec = AV_CODEC_ID_MPEG1VIDEO;
  } else if (IsEqualGUID(s, MEDIASUBTYPE_MPEG2_VIDEO)) {
    out->codec = AV_CODEC_ID_MPEG2VIDEO;
  } else if (IsFourCCGuid(s)) {
    DWORD tag = s.Data1;
    DWORD up = UpperTag(tag);
    if (up == Fcc("AVC1") || up == Fcc("H264") || up == Fcc("X264") || up == Fcc("DAVC")) {
      out->codec = AV_CODEC_ID_H264;
      // Only MPEG2VIDEOINFO holds the sets with 16-bit lengths. With another format block, AVC1
      // private data is passed on as it stands.
      avc1 = up == Fcc("AVC1") && IsEqualGUID(mt->formattype, FORMAT_MPEG2Video);
    } else if (up == Fcc("MPG2")) {
      out->codec = AV_CODEC_ID_MPEG2VIDEO;
    } else if (up == Fcc("MPG1")) {
      out->codec = AV_CODEC_ID_MPEG1VIDEO;
    } else {
      // Raw formats such as YUY2 have FOURCC subtypes as well and must be turned away before the
      // codec lookup.
      for (const RawTag& r : kRawTags)
        if (IsEqualGUID(s, *r.subtype)) return VFW_E_TYPE_NOT_ACCEPTED;  // not compressed
      const AVCodecTag* const tables[] = {avformat_get_riff_video_tags(), nullptr};
      // FFmpeg's table is asked first with the tag as given, then in upper case, and kVideoTags
      // fills in what it lacks.
      out->codec = av_codec_get_id(tables, tag);
      if (out->codec == AV_CODEC_ID_NONE) out->codec = av_codec_get_id(tables, up);
      for (const VideoTag& t : kVideoTags)
        if (out->codec == AV_CODEC_ID_NONE && t.fourcc == up) out->codec = t.codec;
      out->codecTag = tag;
    }
  }
  if (out->codec == AV_CODEC_ID_NONE) return VFW_E_TYPE_NOT_ACCEPTED;
  // The sets are rebuilt into an avcC record, undoing what MpegVideoType did; malformed sets
  // refuse the type, while absent ones are accepted.
  if (avc1 && exn) {
    if (!SequenceToAvcC(ex, exn, nalLen, &out->extradata)) return VFW_E_TYPE_NOT_ACCEPTED;
  } else if (exn) {
    out->extradata.assign(ex, ex + exn);
  }
  return S_OK;
}

// Vorbis with its header packets in the format block, which become FFmpeg's Xiph-laced private
// data; the sizes are checked against the block.
HRESULT Vorbis2Codec(const AM_MEDIA_TYPE* mt, CodecSetup* out) {
  VORBISFORMAT2 v;
  if (!mt->pbFormat || mt->cbFormat < sizeof v) return VFW_E_TYPE_NOT_ACCEPTED;
  std::memcpy(&v, mt->pbFormat, sizeof v);
  // Each size is checked against what the ones before it leave: with 100 bytes of room, sizes 30,
  // 40 and 31 fail because only 30 remain.
  const size_t room = mt->cbFormat - sizeof v;
  if (v.Channels == 0 || v.Channels > 255 || v.SamplesPerSec == 0 || v.SamplesPerSec > 768000 ||
      v.HeaderSize[0] == 0 || v.HeaderSize[1] == 0 || v.HeaderSize[2] == 0 || v.HeaderSize[0] > room ||
      v.HeaderSize[1] > room - v.HeaderSize[0] || v.HeaderSize[2] > room - v.HeaderSize[0] - v.HeaderSize[1])
    return VFW_E_TYPE_NOT_ACCEPTED;
  out->kind = AVMEDIA_TYPE_AUDIO;
  out->codec = AV_CODEC_ID_VORBIS;
  out->sampleRate = int(v.SamplesPerSec);
  out->channels = int(v.Channels);
  const uint8_t* packets[3];
  size_t sizes[3];
  const BYTE* at = mt->pbFormat + sizeof v;
  for (int i = 0; i < 3; ++i) {
    packets[i] = at;
    sizes[i] = v.HeaderSize[i];
    at += sizes[i];
  }
  out->extradata = JoinVorbisHeaders(packets, sizes);
  return S_OK;
}

// The splitters' Vorbis block: the 16-bit channel count at 0, the rate at 4; the Matroska
// splitter's continues with the sizes of the three header packets at 12, 16 and 20 and the
// packets from 24 (the system splitter's is those 24 bytes, with other fields at 12 and 16).
HRESULT VorbisCodec(const AM_MEDIA_TYPE* mt, CodecSetup* out) {
  constexpr ULONG kHead = 24;
  const BYTE* f = mt->pbFormat;
  const ULONG n = mt->cbFormat;
  if (!IsEqualGUID(mt->formattype, FORMAT_VorbisFormat) || !f || n < kHead) return VFW_E_TYPE_NOT_ACCEPTED;
  // Reads byte by byte, so the result depends neither on alignment nor on the byte order of the
  // machine.
  auto le32 = [f](ULONG at) { return DWORD(f[at]) | DWORD(f[at + 1]) << 8 | DWORD(f[at + 2]) << 16 | DWORD(f[at + 3]) << 24; };
  out->kind = AVMEDIA_TYPE_AUDIO;
  out->codec = AV_CODEC_ID_VORBIS;
  out->channels = f[0] | f[1] << 8;
  const DWORD rate = le32(4);
  if (out->channels == 0 || out->channels > 255 || rate == 0 || rate > 768000) return VFW_E_TYPE_NOT_ACCEPTED;
  out->sampleRate = int(rate);
  const uint8_t* packets[3];
  size_t sizes[3];
  size_t at = kHead;
  for (int i = 0; i < 3; ++i) {
    sizes[i] = le32(12 + 4 * ULONG(i));
    // A block without proper headers is still accepted, only without private data. The 24-byte
    // form always ends here, as no bytes remain after the head, and its headers are left to arrive
    // in the stream.
    if (sizes[i] == 0 || sizes[i] > n - at || VorbisHeaderIndex(f + at, sizes[i]) != i) return S_OK;
    packets[i] = f + at;
    at += sizes[i];
  }
  // The packets must fill the block exactly; leftover bytes mean that the layout was something
  // else.
  if (at == n) out->extradata = JoinVorbisHeaders(packets, sizes);
  return S_OK;
}

// Settles on one wave tag from the format block and the subtype, the subtype having the last word,
// then maps it to a codec. Vorbis goes first because its blocks are no WAVEFORMATEX.
HRESULT AudioCodec(const AM_MEDIA_TYPE* mt, CodecSetup* out) {
  if (IsEqualGUID(mt->formattype, FORMAT_VorbisFormat2)) return Vorbis2Codec(mt, out);
  if (IsEqualGUID(mt->subtype, MEDIASUBTYPE_Vorbis)) return VorbisCodec(mt, out);
  if (!IsEqualGUID(mt->formattype, FORMAT_WaveFormatEx) || !mt->pbFormat || mt->cbFormat < sizeof(WAVEFORMATEX))
    return VFW_E_TYPE_NOT_ACCEPTED;
  auto* w = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
  size_t extra = mt->cbFormat - sizeof(WAVEFORMATEX);
  // Takes the smaller of the stated and the actual length, so reads stay inside the block.
  if (w->cbSize < extra) extra = w->cbSize;
  const BYTE* ex = mt->pbFormat + sizeof(WAVEFORMATEX);
  if (w->nChannels == 0 || w->nChannels > 64 || w->nSamplesPerSec == 0 || w->nSamplesPerSec > 768000)
    return VFW_E_TYPE_NOT_ACCEPTED;
  out->kind = AVMEDIA_TYPE_AUDIO;
  out->sampleRate = int(w->nSamplesPerSec);
  out->channels = w->nChannels;
  out->bitsPerSample = w->wBitsPerSample;
  out->blockAlign = w->nBlockAlign;
  out->bitRate = int64_t(w->nAvgBytesPerSec) * 8;
  const GUID& s = mt->subtype;
  DWORD tag = w->wFormatTag;
  // A subtype made from a 16-bit wave tag overrides the one in the block; larger values are true
  // FOURCCs and leave it alone.
  if (IsFourCCGuid(s) && s.Data1 < 0x10000 && s.Data1 != 0) tag = s.Data1;
  // The extension is 2 bytes of sample bits, 4 of channel mask and a 16-byte GUID, hence 22 and
  // the offset 6. It describes the format and not the codec, so it is kept out of the extradata.
  if (tag == WAVE_FORMAT_EXTENSIBLE && extra >= 22) {
    GUID sub;
    std::memcpy(&sub, ex + 6, sizeof(GUID));
    if (IsFourCCGuid(sub)) tag = sub.Data1;
    extra = 0;
  }
  if (IsEqualGUID(s, MEDIASUBTYPE_DVD_LPCM_AUDIO)) {
    // DVD LPCM: each packet starts with its 3-byte audio header, which the decoder reads.
    out->codec = AV_CODEC_ID_PCM_DVD;
    return S_OK;
  }
  if (IsEqualGUID(s, MEDIASUBTYPE_DOLBY_AC3)) tag = WAVE_FORMAT_DVM;
  if (IsEqualGUID(s, MEDIASUBTYPE_DTS)) {
    out->codec = AV_CODEC_ID_DTS;
    return S_OK;
  }
  if (IsEqualGUID(s, MEDIASUBTYPE_MPEG1Audio) || IsEqualGUID(s, MEDIASUBTYPE_MPEG1AudioPayload) ||
      IsEqualGUID(s, MEDIASUBTYPE_MPEG2_AUDIO))
    tag = WAVE_FORMAT_MPEG;
  if (IsEqualGUID(s, MEDIASUBTYPE_AAC)) tag = WAVE_FORMAT_RAW_AAC1;
  switch (tag) {
    case WAVE_FORMAT_PCM:
      switch (w->wBitsPerSample) {
        case 8: out->codec = AV_CODEC_ID_PCM_U8; break;
        case 16: out->codec = AV_CODEC_ID_PCM_S16LE; break;
        case 24: out->codec = AV_CODEC_ID_PCM_S24LE; break;
        case 32: out->codec = AV_CODEC_ID_PCM_S32LE; break;
        default: return VFW_E_TYPE_NOT_ACCEPTED;
      }
      // Samples must be packed tightly: stereo at 24 bits needs a block of 6, and one of 8, with
      // padded samples, is refused.
      if (w->nBlockAlign != w->nChannels * w->wBitsPerSample / 8) return VFW_E_TYPE_NOT_ACCEPTED;
      return S_OK;
    case WAVE_FORMAT_IEEE_FLOAT:
      if (w->wBitsPerSample != 32 && w->wBitsPerSample != 64) return VFW_E_TYPE_NOT_ACCEPTED;
      out->codec = w->wBitsPerSample == 32 ? AV_CODEC_ID_PCM_F32LE : AV_CODEC_ID_PCM_F64LE;
      return S_OK;
    case WAVE_FORMAT_MPEGLAYER3: out->codec = AV_CODEC_ID_MP3; return S_OK;
    case WAVE_FORMAT_MPEG: {
      // Layer II is assumed unless the extension's first field, present from 2 bytes on, names
      // another layer.
      out->codec = AV_CODEC_ID_MP2;
      if (extra >= 2) {
        WORD layer = WORD(ex[0] | (ex[1] << 8));
        if (layer == ACM_MPEG_LAYER1) out->codec = AV_CODEC_ID_MP1;
        if (layer == ACM_MPEG_LAYER3) out->codec = AV_CODEC_ID_MP3;
      }
      return S_OK;
    }
    case WAVE_FORMAT_MPEG_HEAAC:
      // HEAACWAVEINFO's own fields come before the AudioSpecificConfig.
      if (extra < 12) return VFW_E_TYPE_NOT_ACCEPTED;
      out->codec = AV_CODEC_ID_AAC;
      // Payload type 0 means bare AAC frames, which need the configuration; with other types the
      // frames carry their own headers, so it is not passed on.
      if (ex[0] == 0 && ex[1] == 0) out->extradata.assign(ex + 12, ex + extra);
      return S_OK;
    case WAVE_FORMAT_RAW_AAC1:
    case WAVE_FORMAT_MPEG_RAW_AAC:
    case WAVE_FORMAT_MPEG_ADTS_AAC:
    case WAVE_FORMAT_MPEG_LOAS:
      // LOAS has its own framing and thus its own decoder; the other three tags share the plain
      // AAC one.
      out->codec = tag == WAVE_FORMAT_MPEG_LOAS ? AV_CODEC_ID_AAC_LATM : AV_CODEC_ID_AAC;
      out->extradata.assign(ex, ex + extra);
      return S_OK;
    case WAVE_FORMAT_DVM: out->codec = AV_CODEC_ID_AC3; return S_OK;
    // The WMA cases break out of the switch and do not return, so that the shared tail copies the
    // private data their decoders need.
    case 0x0160: out->codec = AV_CODEC_ID_WMAV1; break;
    case WAVE_FORMAT_WMAUDIO2: out->codec = AV_CODEC_ID_WMAV2; break;
    case WAVE_FORMAT_WMAUDIO3: out->codec = AV_CODEC_ID_WMAPRO; break;
    default: {
      const AVCodecTag* const tables[] = {avformat_get_riff_audio_tags(), nullptr};
      out->codec = av_codec_get_id(tables, tag);
      if (out->codec == AV_CODEC_ID_NONE) return VFW_E_TYPE_NOT_ACCEPTED;
      out->codecTag = tag;
    }
  }
  out->extradata.assign(ex, ex + extra);
  return S_OK;
}

}  // namespace

// The setup is reset before the dispatch, so nothing from an earlier call remains. On failure its
// content is not meaningful.
HRESULT MediaTypeToCodec(const AM_MEDIA_TYPE* pmt, CodecSetup* out) {
  if (!pmt || !out) return E_POINTER;
  *out = CodecSetup();
  if (IsEqualGUID(pmt->majortype, MEDIATYPE_Video)) return VideoCodec(pmt, out);
  if (IsEqualGUID(pmt->majortype, MEDIATYPE_Audio)) return AudioCodec(pmt, out);
  // Here the samples are whole DVD packs or PES packets, not bare codec data; packed tells the
  // caller to unwrap them, and is set only when the codec inside was accepted.
  if (IsEqualGUID(pmt->majortype, MEDIATYPE_DVD_ENCRYPTED_PACK) || IsEqualGUID(pmt->majortype, MEDIATYPE_MPEG2_PES)) {
    const GUID& s = pmt->subtype;
    HRESULT hr = VFW_E_TYPE_NOT_ACCEPTED;
    if (IsEqualGUID(s, MEDIASUBTYPE_MPEG2_VIDEO))
      hr = VideoCodec(pmt, out);
    else if (IsEqualGUID(s, MEDIASUBTYPE_DOLBY_AC3) || IsEqualGUID(s, MEDIASUBTYPE_DTS) ||
             IsEqualGUID(s, MEDIASUBTYPE_DVD_LPCM_AUDIO) || IsEqualGUID(s, MEDIASUBTYPE_MPEG2_AUDIO) ||
             IsEqualGUID(s, MEDIASUBTYPE_MPEG1Audio))
      hr = AudioCodec(pmt, out);
    out->packed = SUCCEEDED(hr);
    return hr;
  }
  return VFW_E_TYPE_NOT_ACCEPTED;
}

AVPixelFormat PixelFormatOfSubtype(const GUID& subtype) {
  for (const RawTag& r : kRawTags)
    if (IsEqualGUID(subtype, *r.subtype)) return r.pix;
  // YV12 stores V before U, yet shares this pixel format, so the result alone does not tell the
  // plane order.
  if (IsEqualGUID(subtype, MEDIASUBTYPE_YV12)) return AV_PIX_FMT_YUV420P;
  return AV_PIX_FMT_NONE;
}

int BitsOfSubtype(const GUID& subtype) {
  for (const RawTag& r : kRawTags)
    if (IsEqualGUID(subtype, *r.subtype)) return r.bits;
  // YV12 is not in kRawTags, so its depth is given here; 0 stands for a subtype that is not a
  // known raw format.
  if (IsEqualGUID(subtype, MEDIASUBTYPE_YV12)) return 12;
  return 0;
}

// Converts to 100-ns units, rounding to the nearest: 3003 ticks of 1/90000 s become 333667. A
// missing timestamp stays missing and is not scaled into a false time.
int64_t ToRefTime(int64_t ts, AVRational tb) {
  if (ts == AV_NOPTS_VALUE) return ts;
  return av_rescale_q(ts, tb, AVRational{1, UNITS});
}

// Rounds towards zero, so a positive time never lands on a later tick: 333667 gives 3003 at 90
// kHz, but 333666 gives 3002.
int64_t FromRefTime(REFERENCE_TIME rt, AVRational tb) {
  return av_rescale_q_rnd(rt, AVRational{1, UNITS}, tb, AV_ROUND_DOWN);
}

// Derives the shape of a pixel from that of the picture: 16:9 on 720x576 is 9216:6480, or 64:45.
// Square pixels and unusable input both give 0/1, FFmpeg's value for an unspecified ratio.
AVRational PixelAspect(int aspectX, int aspectY, int width, int height) {
  if (aspectX <= 0 || aspectY <= 0 || width <= 0 || height <= 0) return AVRational{0, 1};
  AVRational sar{0, 1};
  av_reduce(&sar.num, &sar.den, int64_t(aspectX) * height, int64_t(aspectY) * width, 1 << 20);
  if (sar.num <= 0 || sar.den <= 0 || sar.num == sar.den) return AVRational{0, 1};
  return sar;
}

// Finds the rate a rounded frame time came from, trying whole rates, then multiples of 1000/1001,
// then a plain fraction. A duration of 0 or less gives 0/1.
AVRational FrameRateOfDuration(REFERENCE_TIME duration) {
  if (duration <= 0) return AVRational{0, 1};
  // The limit of one hour keeps the products below within 64 bits.
  if (duration <= int64_t(UNITS) * 3600) {
    // A rate of n / den frames a second whose duration, rounded to 100 ns, is within one unit.
    auto near = [duration](int64_t n, int64_t den) {
      // Both sides are multiplied by n to stay in whole numbers: 333667 * 30000 differs from 10^7
      // * 1001 by 10000, which is within 30000.
      return n > 0 && std::llabs(duration * n - int64_t(UNITS) * den) <= n;
    };
    // Rounds to the nearest whole rate: 400000 gives exactly 25, while 333667 gives 30 and then
    // fails the test, as 30 frames overshoot a second by 10010 units.
    int64_t whole = (int64_t(UNITS) + duration / 2) / duration;
    if (whole <= 65535 && near(whole, 1)) return AVRational{int(whole), 1};
    // The same rounding for rates of the form n * 1000 / 1001: 333667 gives 30, hence 30000/1001.
    int64_t ntsc = (int64_t(UNITS) * 1001 + duration * 500) / (duration * 1000);
    if (ntsc <= 65535 && near(ntsc * 1000, 1001)) return AVRational{int(ntsc * 1000), 1001};
  }
  AVRational r{0, 1};
  // Other durations become the closest fraction whose two parts stay within 65535.
  av_reduce(&r.num, &r.den, UNITS, duration, 65535);
  return r;
}

}  // namespace zrff
