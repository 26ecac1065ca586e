// Codec information of our runtime: Windows Media Audio formats (bit rate, sample rate, channels)
// and the Windows Media Video codecs.
#include "wm_codecs.h"

#include <cstring>
#include <mutex>

#include "win32/text.h"

namespace zrwmf {

namespace {

// The format block of a Windows Media Audio stream as FFmpeg's encoder makes it (block size and
// codec data); false when the encoder refuses the parameters.
bool WmaFormat(AVCodecID id, DWORD bitrate, int rate, int channels, WORD* blockAlign, std::vector<BYTE>* extra) {
  // The encoder is opened just to learn what it would write; no audio is encoded here. The outputs
  // are set on success alone, so AudioStream can fall back on its own block size.
  const AVCodec* codec = avcodec_find_encoder(id);
  if (!codec) return false;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  if (!c) return false;
  // The rate is raised for the encoder alone. For a request of 8000 it opens at 24000, while
  // AudioStream still states 8000 / 8 = 1000 bytes a second.
  c->bit_rate = std::max(bitrate, kMinWmaBitrate);
  c->sample_rate = rate;
  av_channel_layout_default(&c->ch_layout, channels);
  // FFmpeg's Windows Media Audio encoders take planar float samples; another format would make the
  // open fail.
  c->sample_fmt = AV_SAMPLE_FMT_FLTP;
  // Opening fills in block_align and extradata, so both are copied out before the context that
  // owns them is freed.
  bool ok = avcodec_open2(c, codec, nullptr) >= 0;
  if (ok) {
    *blockAlign = WORD(c->block_align);
    extra->assign(c->extradata, c->extradata + c->extradata_size);
  }
  avcodec_free_context(&c);
  return ok;
}

// Integer division drops fractions: 20000, 22050 and 1 give "20 kbps, 22 kHz, mono CBR", and 44100
// shows as 44 kHz.
std::u16string Describe(DWORD bitrate, int rate, int channels) {
  return win32::Format(u"%u kbps, %d kHz, %s CBR", unsigned(bitrate / 1000), rate / 1000,
                       channels == 1 ? u"mono" : u"stereo");
}

}  // namespace

StreamData AudioStream(DWORD bitrate, int rate, int channels) {
  StreamData d;
  d.type = MEDIATYPE_Audio;
  d.name = u"Audio Stream";
  d.connection = u"Audio";
  d.bitrate = bitrate;
  WORD block = 0;
  std::vector<BYTE> extra;
  // Without an encoder the block becomes a sixteenth of a second of data: 128000 / 8 / 16 = 1000
  // bytes. extra stays empty then, and so cbSize is 0.
  if (!WmaFormat(AV_CODEC_ID_WMAV2, bitrate, rate, channels, &block, &extra)) block = WORD(bitrate / 8 / 16);
  // One block holds the WAVEFORMATEX with the codec data directly behind it, the layout that
  // cbSize describes.
  std::vector<BYTE> fmt(sizeof(WAVEFORMATEX) + extra.size());
  auto* wf = reinterpret_cast<WAVEFORMATEX*>(fmt.data());
  wf->wFormatTag = 0x161;
  wf->nChannels = WORD(channels);
  wf->nSamplesPerSec = DWORD(rate);
  wf->nAvgBytesPerSec = bitrate / 8;
  wf->nBlockAlign = block;
  wf->wBitsPerSample = 16;
  // Must match the bytes that follow the structure; WaveOf refuses a block whose cbSize reaches
  // past its end.
  wf->cbSize = WORD(extra.size());
  if (!extra.empty()) std::memcpy(wf + 1, extra.data(), extra.size());
  d.mt.InitMediaType();
  d.mt.SetType(&MEDIATYPE_Audio);
  d.mt.SetSubtype(&WMMEDIASUBTYPE_WMAudioV2);
  d.mt.SetFormatType(&FORMAT_WaveFormatEx);
  // SetFormat copies the block, so the local vector may go at return.
  d.mt.SetFormat(fmt.data(), ULONG(fmt.size()));
  d.mt.SetSampleSize(block);
  d.mt.SetTemporalCompression(FALSE);
  return d;
}

// Changes the codec in both places that name it: the subtype and, for a VIDEOINFOHEADER format,
// biCompression, whose FOURCC is the first field of the subtype GUID. Other format blocks are left
// as they are.
void SetVideoCodec(StreamData* s, REFGUID subtype) {
  s->mt.SetSubtype(&subtype);
  if (s->mt.formattype == FORMAT_VideoInfo && s->mt.cbFormat >= sizeof(VIDEOINFOHEADER))
    reinterpret_cast<VIDEOINFOHEADER*>(s->mt.pbFormat)->bmiHeader.biCompression = subtype.Data1;
}

StreamData VideoStream(REFGUID subtype, DWORD bitrate, int width, int height, int fps) {
  StreamData d;
  d.type = MEDIATYPE_Video;
  d.name = u"Video Stream";
  d.connection = u"Video";
  d.bitrate = bitrate;
  d.quality = 75;
  d.maxKeyFrameSpacing = 80000000;
  // Zeroed first, so the fields not set below, such as biSizeImage, are 0.
  VIDEOINFOHEADER vih{};
  vih.rcSource = {0, 0, width, height};
  vih.rcTarget = vih.rcSource;
  vih.dwBitRate = bitrate;
  // Frame time in units of 100 ns: 30 fps gives 333333. An fps of 0 or less gives 0, meaning not
  // stated, and avoids the division by zero.
  vih.AvgTimePerFrame = fps > 0 ? 10000000 / fps : 0;
  vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih.bmiHeader.biWidth = width;
  vih.bmiHeader.biHeight = height;
  vih.bmiHeader.biPlanes = 1;
  vih.bmiHeader.biBitCount = 24;
  vih.bmiHeader.biCompression = subtype.Data1;
  d.mt.InitMediaType();
  d.mt.SetType(&MEDIATYPE_Video);
  d.mt.SetSubtype(&subtype);
  d.mt.SetFormatType(&FORMAT_VideoInfo);
  d.mt.SetFormat(reinterpret_cast<BYTE*>(&vih), sizeof vih);
  d.mt.SetTemporalCompression(TRUE);
  // Compressed frames differ in length, so no fixed sample size is stated.
  d.mt.SetVariableSize();
  return d;
}

// Builds the lists on the first call and returns references to them that stay valid while the
// program runs. They are not changed afterwards, so callers on several threads can read them
// together.
const std::vector<CodecEntry>& Codecs(REFGUID type) {
  static std::once_flag once;
  static std::vector<CodecEntry> audio, video, none;
  // Concurrent first callers wait here until the lists are complete. The first call opens the
  // audio encoder once for each row of the table.
  std::call_once(once, [] {
    struct F {
      DWORD bitrate;
      int rate, channels;
    };
    // Row order is the order of the formats, so moving a row changes the index at which callers
    // find it.
    static const F wma[] = {{192000, 48000, 2}, {160000, 48000, 2}, {128000, 48000, 2}, {128000, 44100, 2},
                            {96000, 44100, 2},  {80000, 44100, 2},  {64000, 44100, 2},  {48000, 44100, 2},
                            {40000, 32000, 2},  {32000, 44100, 2},  {32000, 32000, 2},  {32000, 22050, 2},
                            {24000, 22050, 2},  {20000, 22050, 2},  {20000, 22050, 1},  {16000, 22050, 1},
                            {16000, 16000, 1},  {12000, 16000, 1},  {10000, 11025, 1},  {8000, 11025, 1},
                            {8000, 8000, 1},    {6000, 8000, 1}};
    CodecEntry a{u"Windows Media Audio", {}};
    // The stream and its text come from the same row, so the description cannot drift from the
    // format.
    for (const F& f : wma) a.formats.push_back({AudioStream(f.bitrate, f.rate, f.channels), Describe(f.bitrate, f.rate, f.channels)});
    audio.push_back(std::move(a));
    struct C {
      const GUID* subtype;
      const char16_t* name;
    };
    static const C codecs[] = {{&MEDIASUBTYPE_WMV3, u"Windows Media Video 9"},
                               {&MEDIASUBTYPE_WMV2, u"Windows Media Video 8"},
                               {&MEDIASUBTYPE_WMV1, u"Windows Media Video 7"}};
    // Every video codec gets the same two sizes; only the subtype and the FOURCC taken from it
    // differ.
    for (const C& c : codecs) {
      CodecEntry v{c.name, {}};
      v.formats.push_back({VideoStream(*c.subtype, 250000, 320, 240, 30), u"250 kbps, 320 x 240, 30 fps"});
      v.formats.push_back({VideoStream(*c.subtype, 1000000, 640, 480, 30), u"1000 kbps, 640 x 480, 30 fps"});
      video.push_back(std::move(v));
    }
  });
  if (type == MEDIATYPE_Audio) return audio;
  if (type == MEDIATYPE_Video) return video;
  return none;
}

// Decides by the subtype alone; the major type and the format block are not looked at. Both
// WMAudioV2 and WMAudioV9 lead to the WMAV2 encoder.
AVCodecID EncoderFor(const AM_MEDIA_TYPE& mt) {
  if (mt.subtype == MEDIASUBTYPE_WMV1) return AV_CODEC_ID_WMV1;
  if (mt.subtype == MEDIASUBTYPE_WMV2 || mt.subtype == MEDIASUBTYPE_WMV3) return AV_CODEC_ID_WMV2;
  if (mt.subtype == WMMEDIASUBTYPE_WMAudioV2 || mt.subtype == WMMEDIASUBTYPE_WMAudioV9) return AV_CODEC_ID_WMAV2;
  if (mt.subtype == WMMEDIASUBTYPE_WMAudioV1) return AV_CODEC_ID_WMAV1;
  return AV_CODEC_ID_NONE;
}

}  // namespace zrwmf
