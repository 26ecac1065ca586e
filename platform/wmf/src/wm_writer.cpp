// The writer: inputs from the profile's connection names, encoders per stream, ASF through
// libavformat into the sinks.
#include "wm_writer.h"

#include <dvdmedia.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "wm_buffer.h"
#include "wm_codecs.h"
#include "win32/text.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace zrwmf {

// Encodes audio and video, or stores ready-made stream samples, and passes the resulting ASF bytes
// to the writer's sinks. SetProfile groups the streams into inputs, and BeginWriting opens one
// Output per stream and sends a first header. WriteSample runs through an encoder, Drain and
// WritePacket into the muxer, while WriteStreamSample goes to WritePacket directly; the muxer's
// bytes return through IoWrite. EndWriting flushes, sends the final header and lets CloseAll free
// everything. Public calls that touch this state hold the recursive lock_, and failure_ and
// sinkError_ keep the first error.
struct CWMWriter::Output {
  StreamData data;
  size_t input = 0;
  AVStream* st = nullptr;
  AVCodecContext* enc = nullptr;  // none: stream samples are stored as they come
  SwsContext* sws = nullptr;
  SwrContext* swr = nullptr;
  AVAudioFifo* fifo = nullptr;
  AVFrame* frame = nullptr;
  AVBufferPool* pictures = nullptr;  // video: the encoder's input pictures, reused once it lets go
  int64_t nextPts = AV_NOPTS_VALUE;  // audio: in samples
  int64_t lastPts = AV_NOPTS_VALUE;  // video: in frames
  WM_WRITER_STATISTICS stats{};
  // Frees what this stream owns. The AVStream is not among it: it belongs to the muxer context and
  // goes with that in CloseAll. Uninitialising the pool only gives up this reference, and FFmpeg
  // frees the pool itself once its last picture has come back.
  ~Output() {
    avcodec_free_context(&enc);
    sws_freeContext(sws);
    swr_free(&swr);
    if (fifo) av_audio_fifo_free(fifo);
    av_frame_free(&frame);
    av_buffer_pool_uninit(&pictures);
  }
};

namespace {

// Keeps the size arithmetic inside an int: 8192 x 8192 pixels of 4 bytes are 268435456 bytes.
// Input pictures and coded pictures are both held to it.
constexpr int kMaxDimension = 8192;

// What an uncompressed video input is: FFmpeg's pixel format, size, bottom-up rows, U and V swapped.
struct PictureFormat {
  AVPixelFormat fmt = AV_PIX_FMT_NONE;
  int width = 0, height = 0;
  bool flip = false, swapUV = false;
  int frameBytes = 0;
  AVRational aspect{0, 1};  // the display aspect a VIDEOINFOHEADER2 states; 0 when none
};

// Turns a media type into what the scaler and encoder need, or returns false if it is not an
// uncompressed picture of a listed kind. SetInputProps uses it to accept a format and OpenOutputs
// to check it again, which is why EncodeVideo can ignore the result.
bool PictureOf(const AM_MEDIA_TYPE& mt, PictureFormat* pf) {
  if (mt.majortype != MEDIATYPE_Video || !mt.pbFormat) return false;
  const BITMAPINFOHEADER* header = nullptr;
  if (mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    header = &reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
  } else if (mt.formattype == FORMAT_VideoInfo2 && mt.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    const auto* v = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat);
    header = &v->bmiHeader;
    // AVRational holds signed ints, so a larger value cannot be taken over. The aspect then stays
    // 0/1, which OpenOutputs reads as none stated.
    if (v->dwPictAspectRatioX && v->dwPictAspectRatioY && v->dwPictAspectRatioX <= 0x7FFFFFFF &&
        v->dwPictAspectRatioY <= 0x7FFFFFFF)
      pf->aspect = AVRational{int(v->dwPictAspectRatioX), int(v->dwPictAspectRatioY)};
  } else {
    return false;
  }
  const BITMAPINFOHEADER& bi = *header;
  struct Map {
    const GUID* subtype;
    AVPixelFormat fmt;
    bool rgb, swap;
  };
  // RGB maps to FFmpeg's BGR names because Windows stores blue first. YV12 is I420 with the V
  // plane ahead of U, hence the same pixel format with the swap flag.
  static const Map maps[] = {{&MEDIASUBTYPE_I420, AV_PIX_FMT_YUV420P, false, false},
                             {&MEDIASUBTYPE_IYUV, AV_PIX_FMT_YUV420P, false, false},
                             {&MEDIASUBTYPE_YV12, AV_PIX_FMT_YUV420P, false, true},
                             {&MEDIASUBTYPE_NV12, AV_PIX_FMT_NV12, false, false},
                             {&MEDIASUBTYPE_YUY2, AV_PIX_FMT_YUYV422, false, false},
                             {&MEDIASUBTYPE_UYVY, AV_PIX_FMT_UYVY422, false, false},
                             {&MEDIASUBTYPE_RGB24, AV_PIX_FMT_BGR24, true, false},
                             {&MEDIASUBTYPE_RGB32, AV_PIX_FMT_BGRA, true, false}};
  for (const Map& m : maps) {
    if (mt.subtype != *m.subtype) continue;
    int w = bi.biWidth, h = bi.biHeight;
    // A negative height is legal and means top-down rows; zero is not a picture.
    if (w <= 0 || w > kMaxDimension || h == 0 || h < -kMaxDimension || h > kMaxDimension) return false;
    pf->fmt = m.fmt;
    pf->width = w;
    pf->height = std::abs(h);
    // Only RGB follows the sign of the height. YUV pictures are taken as top-down whichever sign
    // they carry.
    pf->flip = m.rgb && h > 0;
    pf->swapUV = m.swap;
    if (m.rgb) {
      int bpp = m.fmt == AV_PIX_FMT_BGR24 ? 3 : 4;
      // Rows of RGB bitmaps are padded to 4 bytes: 5 pixels of RGB24 take 15 bytes and occupy 16.
      // EncodeVideo computes its stride by the same rule, and the two must agree.
      pf->frameBytes = ((w * bpp + 3) & ~3) * pf->height;
    } else {
      // Alignment 1 means planes without padding between rows: I420 at 320 x 240 needs 115200
      // bytes.
      pf->frameBytes = av_image_get_buffer_size(m.fmt, w, pf->height, 1);
    }
    return pf->frameBytes > 0;
  }
  return false;
}

struct SoundFormat {
  AVSampleFormat fmt = AV_SAMPLE_FMT_NONE;
  int rate = 0, channels = 0, blockAlign = 0;
};

// Accepts 8, 16 and 32 bit PCM and 32 bit float with 1 to 8 channels. As with PictureOf, a format
// that passed here earlier is parsed again for each sample without another check.
bool SoundOf(const AM_MEDIA_TYPE& mt, SoundFormat* sf) {
  if (mt.majortype != MEDIATYPE_Audio) return false;
  const WAVEFORMATEX* wf = WaveOf(mt);
  if (!wf) return false;
  // Either the format tag or the subtype may name the kind, so an extensible block, whose tag is
  // neither 1 nor 3, still passes by its subtype.
  bool pcm = wf->wFormatTag == 1 || mt.subtype == MEDIASUBTYPE_PCM;
  bool flt = wf->wFormatTag == 3 || mt.subtype == MEDIASUBTYPE_IEEE_FLOAT;
  if (!pcm && !flt) return false;
  if (wf->nChannels < 1 || wf->nChannels > 8 || wf->nSamplesPerSec < 1000 || wf->nSamplesPerSec > 192000) return false;
  if (flt && wf->wBitsPerSample == 32) sf->fmt = AV_SAMPLE_FMT_FLT;
  else if (pcm && wf->wBitsPerSample == 16) sf->fmt = AV_SAMPLE_FMT_S16;
  else if (pcm && wf->wBitsPerSample == 8) sf->fmt = AV_SAMPLE_FMT_U8;
  else if (pcm && wf->wBitsPerSample == 32) sf->fmt = AV_SAMPLE_FMT_S32;
  else return false;
  sf->rate = int(wf->nSamplesPerSec);
  sf->channels = wf->nChannels;
  // Worked out from channels and bits instead of taken from nBlockAlign: stereo at 16 bits gives
  // 4. The checks above keep it above zero, and EncodeAudio divides by it.
  sf->blockAlign = wf->nChannels * wf->wBitsPerSample / 8;
  return true;
}

// Describes an uncompressed picture that suits the given output stream: the stream's own size and
// frame time where it states them, else 320 x 240 and no frame time. The bits argument is per
// pixel over all planes, so 12 for I420 gives 320 * 240 * 12 / 8 = 115200 bytes.
StreamData VideoInput(const StreamData& out, const GUID& subtype, WORD bits) {
  StreamData d;
  d.type = MEDIATYPE_Video;
  d.connection = out.connection;
  VIDEOINFOHEADER vih{};
  VIDEOINFOHEADER o{};
  int w = 320, h = 240;
  if (VideoHeaderOf(out.mt, &o) && o.bmiHeader.biWidth > 0 && o.bmiHeader.biHeight != 0) {
    w = o.bmiHeader.biWidth;
    h = std::abs(o.bmiHeader.biHeight);
    vih.AvgTimePerFrame = o.AvgTimePerFrame;
  }
  vih.rcSource = {0, 0, w, h};
  vih.rcTarget = vih.rcSource;
  vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih.bmiHeader.biWidth = w;
  // Positive even if the stream's height was negative. For the RGB formats this offers bottom-up
  // pictures, which PictureOf then marks for flipping.
  vih.bmiHeader.biHeight = h;
  vih.bmiHeader.biPlanes = 1;
  vih.bmiHeader.biBitCount = bits;
  bool rgb = subtype == MEDIASUBTYPE_RGB24 || subtype == MEDIASUBTYPE_RGB32;
  // The first field of a YUV subtype GUID is its FOURCC; RGB has compression 0.
  vih.bmiHeader.biCompression = rgb ? 0 : subtype.Data1;
  vih.bmiHeader.biSizeImage = DWORD(rgb ? ((w * bits / 8 + 3) & ~3) * h : w * h * bits / 8);
  d.mt.InitMediaType();
  d.mt.SetType(&MEDIATYPE_Video);
  d.mt.SetSubtype(&subtype);
  d.mt.SetFormatType(&FORMAT_VideoInfo);
  d.mt.SetFormat(reinterpret_cast<BYTE*>(&vih), sizeof vih);
  d.mt.SetSampleSize(vih.bmiHeader.biSizeImage);
  return d;
}

// Always 16-bit PCM, so the block is two bytes per channel: 44100 Hz stereo has a block of 4 and
// 176400 bytes per second.
StreamData AudioInput(const StreamData& out, int rate, int channels) {
  StreamData d;
  d.type = MEDIATYPE_Audio;
  d.connection = out.connection;
  WAVEFORMATEX wf{};
  wf.wFormatTag = 1;
  wf.nChannels = WORD(channels);
  wf.nSamplesPerSec = DWORD(rate);
  wf.wBitsPerSample = 16;
  wf.nBlockAlign = WORD(channels * 2);
  wf.nAvgBytesPerSec = wf.nBlockAlign * wf.nSamplesPerSec;
  d.mt.InitMediaType();
  d.mt.SetType(&MEDIATYPE_Audio);
  d.mt.SetSubtype(&MEDIASUBTYPE_PCM);
  d.mt.SetFormatType(&FORMAT_WaveFormatEx);
  d.mt.SetFormat(reinterpret_cast<BYTE*>(&wf), sizeof wf);
  d.mt.SetSampleSize(wf.nBlockAlign);
  return d;
}

// Never returns a success code, not even for err 0. Callers rely on that where FFmpeg reported no
// error but something else failed.
HRESULT FromAv(int err) {
  if (err == AVERROR(ENOMEM)) return E_OUTOFMEMORY;
  if (err == AVERROR(ENOSPC)) return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
  return E_FAIL;
}

// The libavformat codec of stored stream samples, from the media type's FOURCC or format tag.
bool StoredCodec(const AM_MEDIA_TYPE& mt, AVCodecParameters* par) {
  // Fills only the stream's parameters and opens no codec. Returning false makes OpenOutputs give
  // up, and extradata already attached is freed together with the stream.
  if (mt.majortype == MEDIATYPE_Video) {
    if (mt.formattype != FORMAT_VideoInfo || mt.cbFormat < sizeof(VIDEOINFOHEADER)) return false;
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    // Some types leave biCompression at 0 and name the codec only in the subtype, whose first
    // field then serves as the FOURCC.
    DWORD tag = vih->bmiHeader.biCompression ? vih->bmiHeader.biCompression : mt.subtype.Data1;
    const AVCodecTag* tags[] = {avformat_get_riff_video_tags(), nullptr};
    AVCodecID id = av_codec_get_id(tags, tag);
    if (id == AV_CODEC_ID_NONE) return false;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = id;
    par->codec_tag = tag;
    par->width = vih->bmiHeader.biWidth;
    par->height = std::abs(vih->bmiHeader.biHeight);
    par->bit_rate = vih->dwBitRate;
    size_t extra = mt.cbFormat - sizeof(VIDEOINFOHEADER);
    if (extra) {
      // FFmpeg requires zeroed padding behind extradata, which its size must not count, and frees
      // the block itself, so it has to come from its own allocator.
      par->extradata = static_cast<uint8_t*>(av_mallocz(extra + AV_INPUT_BUFFER_PADDING_SIZE));
      if (!par->extradata) return false;
      std::memcpy(par->extradata, mt.pbFormat + sizeof(VIDEOINFOHEADER), extra);
      par->extradata_size = int(extra);
    }
    return par->width > 0 && par->height > 0;
  }
  const WAVEFORMATEX* wf = WaveOf(mt);
  if (mt.majortype != MEDIATYPE_Audio || !wf) return false;
  const AVCodecTag* tags[] = {avformat_get_riff_audio_tags(), nullptr};
  AVCodecID id = av_codec_get_id(tags, wf->wFormatTag);
  if (id == AV_CODEC_ID_NONE || wf->nChannels == 0) return false;
  par->codec_type = AVMEDIA_TYPE_AUDIO;
  par->codec_id = id;
  par->codec_tag = wf->wFormatTag;
  par->sample_rate = int(wf->nSamplesPerSec);
  av_channel_layout_default(&par->ch_layout, wf->nChannels);
  par->block_align = wf->nBlockAlign;
  // Widened before the multiplication, because bytes per second times 8 can exceed 32 bits.
  par->bit_rate = int64_t(wf->nAvgBytesPerSec) * 8;
  par->bits_per_coded_sample = wf->wBitsPerSample;
  // cbSize exists only in a block of at least the full structure, so the size is tested before the
  // field is read.
  if (mt.cbFormat >= sizeof(WAVEFORMATEX) && wf->cbSize) {
    par->extradata = static_cast<uint8_t*>(av_mallocz(wf->cbSize + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par->extradata) return false;
    std::memcpy(par->extradata, wf + 1, wf->cbSize);
    par->extradata_size = wf->cbSize;
  }
  return true;
}

}  // namespace

CWMWriter::CWMWriter() : CUnknown(NAME("WM writer"), nullptr) {}

// CloseAll comes first because it takes the file sink out of sinks_ and drops both of its
// references. The loop then releases what AddSink stored.
CWMWriter::~CWMWriter() {
  CloseAll();
  for (IWMWriterSink* s : sinks_) s->Release();
  if (fileSink_) fileSink_->Release();
}

STDMETHODIMP CWMWriter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IWMWriter) return GetInterface(static_cast<IWMWriter*>(this), ppv);
  // The second interface extends the first, so one pointer answers both ids.
  if (riid == IID_IWMWriterAdvanced || riid == IID_IWMWriterAdvanced2)
    return GetInterface(static_cast<IWMWriterAdvanced2*>(this), ppv);
  if (riid == IID_IWMHeaderInfo) return GetInterface(static_cast<IWMHeaderInfo*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// The profile can be released right after SetProfile, which works from the ProfileData that
// Snapshot fills.
STDMETHODIMP CWMWriter::SetProfileByID(REFGUID id) {
  IWMProfileManager* mgr = nullptr;
  HRESULT hr = WMCreateProfileManager(&mgr);
  if (FAILED(hr)) return hr;
  IWMProfile* p = nullptr;
  hr = mgr->LoadProfileByID(id, &p);
  mgr->Release();
  if (SUCCEEDED(hr)) {
    hr = SetProfile(p);
    p->Release();
  }
  return hr;
}

// Streams with the same connection name share one input, in order of first appearance. Streams
// named Audio, Video, Video give two inputs with outputs {0} and {1, 2}; these are positions in
// profile_.streams, not stream numbers. Everything is built in locals, so a refused profile leaves
// the earlier one in place.
STDMETHODIMP CWMWriter::SetProfile(IWMProfile* profile) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (writing_) return NS_E_INVALID_REQUEST;
  if (!profile) return E_POINTER;
  ProfileData d;
  if (!CWMProfile::Snapshot(profile, &d)) return E_INVALIDARG;
  if (d.streams.empty()) return NS_E_INVALID_STREAM;
  std::vector<Input> inputs;
  for (size_t i = 0; i < d.streams.size(); ++i) {
    const StreamData& s = d.streams[i];
    auto it = std::find_if(inputs.begin(), inputs.end(), [&](const Input& in) { return in.name == s.connection; });
    if (it == inputs.end()) {
      inputs.push_back(Input{s.connection, {}, false, {}});
      it = inputs.end() - 1;
    } else if (d.streams[it->outputs[0]].type != s.type) {
      return NS_E_INVALID_STREAM;  // one input cannot feed audio and video
    }
    it->outputs.push_back(i);
  }
  profile_ = std::move(d);
  inputs_ = std::move(inputs);
  hasProfile_ = true;
  // Must follow the moves above: InputFormats reads profile_ and inputs_. Its first entry becomes
  // the default, so a caller need not set a format.
  for (size_t n = 0; n < inputs_.size(); ++n) inputs_[n].format = InputFormats(n)[0];
  return S_OK;
}

STDMETHODIMP CWMWriter::SetOutputFilename(const WCHAR* name) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (writing_) return NS_E_INVALID_REQUEST;
  if (!name || !*name) return E_INVALIDARG;
  // Only noted here; BeginWriting opens the file. The name stays after EndWriting, so another
  // BeginWriting opens it again unless it is changed.
  outputName_ = name;
  return S_OK;
}

STDMETHODIMP CWMWriter::GetInputCount(DWORD* p) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (!p) return E_POINTER;
  if (!hasProfile_) return NS_E_NOT_CONFIGURED;
  *p = DWORD(inputs_.size());
  return S_OK;
}

// Formats offered for input n, modelled on the first stream it feeds. The order matters: entry 0
// is the default set by SetProfile, and GetInputFormat addresses the entries by index. Needs a
// profile and a valid n, which the callers check.
std::vector<StreamData> CWMWriter::InputFormats(size_t n) const {
  const StreamData& out = profile_.streams[inputs_[n].outputs[0]];
  std::vector<StreamData> v;
  if (out.type == MEDIATYPE_Video) {
    v.push_back(VideoInput(out, MEDIASUBTYPE_I420, 12));
    v.push_back(VideoInput(out, MEDIASUBTYPE_YV12, 12));
    v.push_back(VideoInput(out, MEDIASUBTYPE_YUY2, 16));
    v.push_back(VideoInput(out, MEDIASUBTYPE_UYVY, 16));
    v.push_back(VideoInput(out, MEDIASUBTYPE_RGB24, 24));
    v.push_back(VideoInput(out, MEDIASUBTYPE_RGB32, 32));
  } else {
    const WAVEFORMATEX* wf = WaveOf(out.mt);
    std::vector<std::pair<int, int>> rates;
    // The stream's own rate and channels come first, so that the default needs no resampling. The
    // search below then skips the pair in the fixed list: a 44100 Hz stereo stream gets 7 entries,
    // a 32000 Hz stereo stream 8.
    if (wf) rates.push_back({int(wf->nSamplesPerSec), wf->nChannels});
    for (auto r : {std::pair{44100, 2}, {48000, 2}, {22050, 2}, {22050, 1}, {16000, 1}, {11025, 1}, {8000, 1}})
      if (std::find(rates.begin(), rates.end(), r) == rates.end()) rates.push_back(r);
    for (auto& r : rates) v.push_back(AudioInput(out, r.first, r.second));
  }
  return v;
}

STDMETHODIMP CWMWriter::GetInputProps(DWORD n, IWMInputMediaProps** pp) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (!pp) return E_POINTER;
  *pp = nullptr;
  if (!hasProfile_) return NS_E_NOT_CONFIGURED;
  if (n >= inputs_.size()) return E_INVALIDARG;
  // A raw input has no uncompressed format to report.
  if (inputs_[n].raw) return NS_E_INVALID_REQUEST;
  return CWMStreamConfig::CreateInput(inputs_[n].format, pp);
}

STDMETHODIMP CWMWriter::SetInputProps(DWORD n, IWMInputMediaProps* props) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (writing_) return NS_E_INVALID_REQUEST;
  if (!hasProfile_) return NS_E_NOT_CONFIGURED;
  if (n >= inputs_.size()) return E_INVALIDARG;
  Input& in = inputs_[n];
  // Null props switch the input to raw: its streams get no encoder, and samples arrive through
  // WriteStreamSample. Setting a format later turns encoding on again.
  if (!props) {
    in.raw = true;
    return S_OK;
  }
  const StreamData* d = CWMStreamConfig::DataOf(props);
  if (!d) return E_INVALIDARG;
  const GUID& type = profile_.streams[in.outputs[0]].type;
  PictureFormat pf;
  SoundFormat sf;
  // The format is parsed only to see whether the encoding path can take it; the results are
  // dropped.
  if (type == MEDIATYPE_Video ? !PictureOf(d->mt, &pf) : !SoundOf(d->mt, &sf)) return NS_E_INVALID_INPUT_FORMAT;
  // Replaces the media type alone, so the input keeps its connection name and stream type.
  in.format.mt = d->mt;
  in.raw = false;
  return S_OK;
}

STDMETHODIMP CWMWriter::GetInputFormatCount(DWORD n, DWORD* p) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (!p) return E_POINTER;
  if (!hasProfile_) return NS_E_NOT_CONFIGURED;
  if (n >= inputs_.size()) return E_INVALIDARG;
  *p = DWORD(InputFormats(n).size());
  return S_OK;
}

STDMETHODIMP CWMWriter::GetInputFormat(DWORD n, DWORD i, IWMInputMediaProps** pp) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (!pp) return E_POINTER;
  *pp = nullptr;
  if (!hasProfile_) return NS_E_NOT_CONFIGURED;
  if (n >= inputs_.size()) return E_INVALIDARG;
  std::vector<StreamData> v = InputFormats(n);
  if (i >= v.size()) return E_INVALIDARG;
  return CWMStreamConfig::CreateInput(v[i], pp);
}

// Sets up the muxer, one Output per stream, and the header. It returns in the middle on an error
// and leaves what it has built so far, so the caller has to run CloseAll.
HRESULT CWMWriter::OpenOutputs() {
  int err = avformat_alloc_output_context2(&oc_, nullptr, "asf", nullptr);
  if (err < 0 || !oc_) return FromAv(err);
  const int kIoBuffer = 64 * 1024;
  auto* buf = static_cast<unsigned char*>(av_malloc(kIoBuffer));
  if (!buf) return E_OUTOFMEMORY;
  // From here the buffer belongs to the I/O context. The opaque pointer is this writer, which
  // IoWrite and IoSeek get back; there is no read callback.
  io_ = avio_alloc_context(buf, kIoBuffer, 1, this, nullptr, &CWMWriter::IoWrite, &CWMWriter::IoSeek);
  if (!io_) {
    av_free(buf);
    return E_OUTOFMEMORY;
  }
  // The ASF muxer goes back to complete its header at the end only if the output can seek. IoSeek
  // and the kept header_ make that possible although the sinks receive data in sequence.
  io_->seekable = AVIO_SEEKABLE_NORMAL;
  oc_->pb = io_;
  // Tells libavformat that the I/O context is the caller's, so CloseAll frees it separately.
  oc_->flags |= AVFMT_FLAG_CUSTOM_IO;

  for (size_t n = 0; n < inputs_.size(); ++n) {
    const Input& in = inputs_[n];
    for (size_t idx : in.outputs) {
      auto* o = new Output;
      // Listed before it is filled, so that CloseAll also deletes an Output whose setup fails
      // halfway.
      outputs_.push_back(o);
      o->data = profile_.streams[idx];
      o->input = n;
      o->st = avformat_new_stream(oc_, nullptr);
      if (!o->st) return E_OUTOFMEMORY;
      o->st->id = o->data.number;
      if (in.raw) {
        if (!StoredCodec(o->data.mt, o->st->codecpar)) return NS_E_INVALID_OUTPUT_FORMAT;
        // Stored samples carry times in 100 ns units. The muxer may replace this time base when it
        // writes the header, so WriteStreamSample converts to whatever st holds by then.
        o->st->time_base = AVRational{1, 10000000};
        continue;
      }
      AVCodecID id = EncoderFor(o->data.mt);
      const AVCodec* codec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_encoder(id);
      if (!codec) return NS_E_INVALID_OUTPUT_FORMAT;
      o->enc = avcodec_alloc_context3(codec);
      o->frame = av_frame_alloc();
      if (!o->enc || !o->frame) return E_OUTOFMEMORY;
      AVCodecContext* c = o->enc;
      if (o->data.type == MEDIATYPE_Video) {
        PictureFormat pf;
        if (!PictureOf(in.format.mt, &pf)) return NS_E_INVALID_INPUT_FORMAT;
        VIDEOINFOHEADER vih{};
        VideoHeaderOf(o->data.mt, &vih);
        // The profile's size wins, and a size of 0 there means that of the input.
        int w = vih.bmiHeader.biWidth > 0 ? vih.bmiHeader.biWidth : pf.width;
        int h = vih.bmiHeader.biHeight != 0 ? std::abs(vih.bmiHeader.biHeight) : pf.height;
        if (w > kMaxDimension || h > kMaxDimension) return NS_E_INVALID_OUTPUT_FORMAT;
        // YUV420P halves the chroma in both directions, so the coded size is made even and at
        // least 2: 321 becomes 320, and 1 becomes 2.
        c->width = std::max(2, w & ~1);
        c->height = std::max(2, h & ~1);
        // Frames are coded at the rate they come in (the input's), else at the profile's; their
        // times are kept. The encoders' rate control counts on a time base of one frame.
        const auto* ivih = reinterpret_cast<const VIDEOINFOHEADER*>(in.format.mt.pbFormat);
        // In 100 ns units; if neither side states a frame time, 333333 stands for about 30 frames
        // per second.
        REFERENCE_TIME frame = ivih->AvgTimePerFrame > 0 ? ivih->AvgTimePerFrame
                               : vih.AvgTimePerFrame > 0 ? vih.AvgTimePerFrame
                                                         : 333333;
        int num = 0, den = 0;
        // Reduces the frame time in seconds to a small fraction: 400000 becomes 1/25 and 333333
        // becomes 1/30.
        av_reduce(&num, &den, frame, 10000000, 65535);
        c->time_base = AVRational{num, den};
        c->framerate = AVRational{den, num};
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->bit_rate = std::max<DWORD>(o->data.bitrate, 8000);
        LONGLONG spacing = o->data.maxKeyFrameSpacing > 0 ? o->data.maxKeyFrameSpacing : 80000000;
        // Turns a distance in time into a count of frames: 80000000 (8 seconds) at 333333 per
        // frame gives 240. The clamp keeps at least 1 when the spacing is shorter than a frame.
        c->gop_size = int(std::clamp<LONGLONG>(spacing / frame, 1, 600));
        o->sws = sws_getContext(pf.width, pf.height, pf.fmt, c->width, c->height, c->pix_fmt, SWS_BICUBIC, nullptr,
                                nullptr, nullptr);
        if (!o->sws) return NS_E_INVALID_INPUT_FORMAT;
      } else {
        SoundFormat sf;
        const WAVEFORMATEX* wf = WaveOf(o->data.mt);
        // The coded side is limited to mono and stereo, while the input may have up to 8 channels;
        // the resampler mixes them down.
        if (!SoundOf(in.format.mt, &sf) || !wf || wf->nChannels < 1 || wf->nChannels > 2) return NS_E_INVALID_OUTPUT_FORMAT;
        c->sample_rate = int(wf->nSamplesPerSec);
        av_channel_layout_default(&c->ch_layout, wf->nChannels);
        c->sample_fmt = AV_SAMPLE_FMT_FLTP;
        c->bit_rate = std::max<DWORD>(wf->nAvgBytesPerSec * 8, kMinWmaBitrate);
        c->time_base = AVRational{1, c->sample_rate};
        AVChannelLayout inLayout;
        av_channel_layout_default(&inLayout, sf.channels);
        if (swr_alloc_set_opts2(&o->swr, &c->ch_layout, c->sample_fmt, c->sample_rate, &inLayout, sf.fmt, sf.rate, 0,
                                nullptr) < 0 ||
            swr_init(o->swr) < 0)
          return NS_E_INVALID_INPUT_FORMAT;
      }
      // Has to be set before the encoder is opened, so that it puts its header data into
      // extradata, where the muxer looks for it.
      if (oc_->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
      err = avcodec_open2(c, codec, nullptr);
      if (err < 0) return NS_E_INVALID_OUTPUT_FORMAT;
      if (o->data.type == MEDIATYPE_Audio) {
        // Possible only after opening, when the encoder has set frame_size. Four frames are just
        // the initial capacity, since the FIFO grows when more is written.
        o->fifo = av_audio_fifo_alloc(c->sample_fmt, c->ch_layout.nb_channels, c->frame_size * 4);
        if (!o->fifo) return E_OUTOFMEMORY;
      }
      // Copied after opening as well, because the extradata is produced there.
      avcodec_parameters_from_context(o->st->codecpar, c);
      if (o->data.type == MEDIATYPE_Video) {
        // The input's display aspect over the coded size: the file states it (its aspect-ratio
        // metadata), so that a picture whose pixels are not square shows at its shape.
        PictureFormat pf;
        PictureOf(in.format.mt, &pf);
        if (pf.aspect.num > 0 && pf.aspect.den > 0) {
          AVRational sar{0, 1};
          // For a 16:9 picture coded at 720 x 480 this is 16 * 480 over 9 * 720, reduced to 32/27.
          // The products are 64 bits wide, as the aspect values may use a whole int.
          av_reduce(&sar.num, &sar.den, int64_t(pf.aspect.num) * c->height, int64_t(pf.aspect.den) * c->width,
                    65535);
          // Square pixels need no entry: 4:3 at 640 x 480 gives 1/1. Stream and codec parameters
          // get the same value, because libavformat compares the two when it writes the header.
          if (sar.num != sar.den) o->st->sample_aspect_ratio = o->st->codecpar->sample_aspect_ratio = sar;
        }
      }
      // WMV3 is written by the WMV2 encoder and so stored as WMV2.
      o->st->time_base = c->time_base;
    }
  }
  // Only string attributes of the whole file, which is stream 0, and of those the four names below
  // reach the file's metadata. They must be in place before the header is written.
  for (const Attribute& a : attributes_) {
    if (a.stream != 0 || a.type != WMT_TYPE_STRING) continue;
    std::u16string text(reinterpret_cast<const char16_t*>(a.value.data()), a.value.size() / 2);
    // The stored value may include its terminator; building the string again from c_str() cuts it
    // at the first zero.
    text = text.c_str();
    const char* key = a.name == g_wszWMTitle         ? "title"
                      : a.name == g_wszWMAuthor      ? "author"
                      : a.name == g_wszWMDescription ? "comment"
                      : a.name == g_wszWMCopyright   ? "copyright"
                                                     : nullptr;
    if (key) av_dict_set(&oc_->metadata, key, win32::Utf16ToUtf8(text).c_str(), 0);
  }
  err = avformat_write_header(oc_, nullptr);
  // A failing sink reaches FFmpeg only as an I/O error, so the sink's own code is preferred.
  if (err < 0) return sinkError_ != S_OK ? sinkError_ : FromAv(err);
  // Pushes the rest of the header out of the I/O buffer into header_ before its length is taken.
  avio_flush(io_);
  if (sinkError_ != S_OK) return sinkError_;
  // From here on the size of header_ is the border IoWrite uses to tell header from data, so it
  // must not change again until the writing ends.
  header_.resize(size_t(end_));
  headerDone_ = true;
  return SendHeader();
}

// Called twice in a run: after the header is first written, and from EndWriting with the completed
// one. Each sink gets its own buffer object, and the first failure stops the round.
HRESULT CWMWriter::SendHeader() {
  for (IWMWriterSink* s : sinks_) {
    INSSBuffer* b = nullptr;
    HRESULT hr = CNSSBuffer::Create(header_.data(), DWORD(header_.size()), &b);
    if (SUCCEEDED(hr)) {
      hr = s->OnHeader(b);
      b->Release();
    }
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Receives the muxer's bytes at pos_. While the header is being written they are only collected;
// later, a write inside the header's range updates header_, and a write at the end goes to the
// sinks as a data unit. The result is the size taken or an FFmpeg error code; the HRESULT behind
// it stays in sinkError_.
int CWMWriter::IoWrite(void* opaque, uint8_t* buf, int size) {
  auto* w = static_cast<CWMWriter*>(opaque);
  // After the first failure nothing more reaches the sinks, even if the muxer goes on writing.
  if (w->sinkError_ != S_OK) return AVERROR(EIO);
  int64_t at = w->pos_;
  if (!w->headerDone_) {
    // Everything before the first packet is the header, kept until it is complete.
    if (size_t(at + size) > w->header_.size()) w->header_.resize(size_t(at + size));
    std::memcpy(w->header_.data() + at, buf, size);
  } else if (at + size <= int64_t(w->header_.size())) {
    // The final header over the provisional one.
    std::memcpy(w->header_.data() + at, buf, size);
  } else if (at == w->end_) {
    for (IWMWriterSink* s : w->sinks_) {
      INSSBuffer* b = nullptr;
      HRESULT hr = CNSSBuffer::Create(buf, DWORD(size), &b);
      if (SUCCEEDED(hr)) {
        hr = s->OnDataUnit(b);
        b->Release();
      }
      if (FAILED(hr)) {
        w->sinkError_ = hr;
        return AVERROR(EIO);
      }
    }
  } else {
    w->sinkError_ = E_UNEXPECTED;  // the muxer never rewrites data already handed out
    return AVERROR(EIO);
  }
  // Moves on only after a successful write; end_ keeps the furthest point when the muxer has gone
  // back into the header.
  w->pos_ = at + size;
  w->end_ = std::max(w->end_, w->pos_);
  return size;
}

// Moves pos_ without touching a sink, as the sinks know nothing of positions. A target beyond end_
// is refused, so the output cannot get gaps.
int64_t CWMWriter::IoSeek(void* opaque, int64_t offset, int whence) {
  auto* w = static_cast<CWMWriter*>(opaque);
  whence &= ~AVSEEK_FORCE;
  int64_t to;
  switch (whence) {
    case AVSEEK_SIZE:
      // A query for the size, which must leave the position where it is.
      return w->end_;
    case SEEK_SET:
      to = offset;
      break;
    case SEEK_CUR:
      to = w->pos_ + offset;
      break;
    case SEEK_END:
      to = w->end_ + offset;
      break;
    default:
      return AVERROR(EINVAL);
  }
  if (to < 0 || to > w->end_) return AVERROR(EINVAL);
  w->pos_ = to;
  return to;
}

// Opens the file sink if a name is set, then the outputs. All state that IoWrite uses is reset
// before OpenOutputs, because writing the header already runs through it. On failure CloseAll
// removes the file sink again, while sinks added by the caller stay.
STDMETHODIMP CWMWriter::BeginWriting() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (writing_) return NS_E_INVALID_REQUEST;
  if (!hasProfile_) return NS_E_NOT_CONFIGURED;
  if (!outputName_.empty()) {
    IWMWriterFileSink* fs = nullptr;
    HRESULT hr = WMCreateWriterFileSink(&fs);
    if (FAILED(hr)) return hr;
    hr = fs->Open(outputName_.c_str());
    if (FAILED(hr)) {
      fs->Release();
      return hr;
    }
    fileSink_ = fs;
    // Two references: the one from creation belongs to fileSink_, this one to the list. CloseAll
    // gives back both.
    fs->AddRef();
    sinks_.push_back(fs);
  }
  if (sinks_.empty()) return NS_E_NOT_CONFIGURED;
  failure_ = sinkError_ = S_OK;
  header_.clear();
  headerDone_ = false;
  pos_ = end_ = 0;
  lastTime_ = 0;
  HRESULT hr = OpenOutputs();
  if (FAILED(hr)) {
    CloseAll();
    return hr;
  }
  writing_ = true;
  return S_OK;
}

// Records the first failure and always returns that one, so later errors caused by it do not hide
// it. A sink's error takes precedence over the code passed in. The write calls return the stored
// failure until the next BeginWriting clears it.
HRESULT CWMWriter::Fail(HRESULT hr) {
  if (failure_ == S_OK) failure_ = sinkError_ != S_OK ? sinkError_ : hr;
  return failure_;
}

HRESULT CWMWriter::WritePacket(Output& o, AVPacket* pkt) {
  // Only encoded packets are still in the encoder's time base; stored samples were converted by
  // WriteStreamSample.
  if (o.enc) av_packet_rescale_ts(pkt, o.enc->time_base, o.st->time_base);
  pkt->stream_index = o.st->index;
  // Counted before the write, because av_interleaved_write_frame takes over the packet's data and
  // leaves the packet blank.
  o.stats.qwSampleCount++;
  o.stats.qwByteCount += QWORD(pkt->size);
  // The muxer may hold packets back to order them across streams. Bytes can thus reach the sinks
  // during a later call, and an error here may concern an earlier packet.
  int err = av_interleaved_write_frame(oc_, pkt);
  if (err < 0) return Fail(FromAv(err));
  return S_OK;
}

// Moves finished packets from the encoder to the muxer. With final set, a null frame first tells
// the encoder to give up what it still holds; after that it takes no more frames in this run.
HRESULT CWMWriter::Drain(Output& o, bool final) {
  if (final && avcodec_send_frame(o.enc, nullptr) < 0) return Fail(E_FAIL);
  AVPacket* pkt = av_packet_alloc();
  if (!pkt) return Fail(E_OUTOFMEMORY);
  HRESULT hr = S_OK;
  for (;;) {
    int err = avcodec_receive_packet(o.enc, pkt);
    // EAGAIN means the encoder wants more input, EOF that it is empty after the final frame; both
    // are normal ends.
    if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) break;
    if (err < 0) {
      hr = Fail(E_FAIL);
      break;
    }
    hr = WritePacket(o, pkt);
    av_packet_unref(pkt);
    if (FAILED(hr)) break;
  }
  av_packet_free(&pkt);
  return hr;
}

namespace {
// Called by FFmpeg when the last reference to a wrapped sample buffer goes; it returns the
// reference EncodeVideo took with AddRef.
void ReleaseBuffer(void* opaque, uint8_t*) { static_cast<INSSBuffer*>(opaque)->Release(); }
}  // namespace

// Encodes one picture: finds its planes, passes them on directly or scales them into a pooled
// picture, numbers the frame and collects the finished packets.
HRESULT CWMWriter::EncodeVideo(Output& o, const Input& in, QWORD time, INSSBuffer* sample, const BYTE* p,
                               DWORD len) {
  PictureFormat pf;
  PictureOf(in.format.mt, &pf);
  // A longer buffer is accepted, a shorter one refused. The refusal does not go through Fail, so
  // the caller can go on with the next sample.
  if (len < DWORD(pf.frameBytes)) return E_INVALIDARG;
  const uint8_t* planes[4] = {};
  int strides[4] = {};
  if (pf.fmt == AV_PIX_FMT_BGR24 || pf.fmt == AV_PIX_FMT_BGRA) {
    int stride = (pf.width * (pf.fmt == AV_PIX_FMT_BGR24 ? 3 : 4) + 3) & ~3;
    // For bottom-up rows it starts at the last row and steps backwards, so no flipped copy is
    // needed: with 2 rows of 12 bytes the pointer is p + 12 and the stride -12.
    planes[0] = pf.flip ? p + size_t(stride) * (pf.height - 1) : p;
    strides[0] = pf.flip ? -stride : stride;
  } else {
    // Computes plane pointers and strides into the sample and copies nothing.
    av_image_fill_arrays(const_cast<uint8_t**>(planes), strides, p, pf.fmt, pf.width, pf.height, 1);
    if (pf.swapUV) std::swap(planes[1], planes[2]);
  }
  AVFrame* f = o.frame;
  av_frame_unref(f);
  f->format = o.enc->pix_fmt;
  f->width = o.enc->width;
  f->height = o.enc->height;
  if (pf.fmt == o.enc->pix_fmt && pf.width == f->width && pf.height == f->height) {
    // The input's planes as they are: the encoder copies what it keeps, or holds the buffer.
    sample->AddRef();
    // Wraps the sample's memory so that its reference lasts as long as FFmpeg uses the data.
    // Read-only keeps FFmpeg from writing into the caller's buffer. If the wrapping fails,
    // ReleaseBuffer will never run, so the reference is given back by hand.
    f->buf[0] = av_buffer_create(const_cast<uint8_t*>(p), len, ReleaseBuffer, sample, AV_BUFFER_FLAG_READONLY);
    if (!f->buf[0]) {
      sample->Release();
      return Fail(E_OUTOFMEMORY);
    }
    for (int i = 0; i < 3; ++i) {
      f->data[i] = const_cast<uint8_t*>(planes[i]);
      f->linesize[i] = strides[i];
    }
  } else {
    // A picture of megabytes: from the pool, not mapped and faulted in anew for each frame.
    constexpr int kAlign = 64;
    const int bytes = av_image_get_buffer_size(o.enc->pix_fmt, f->width, f->height, kAlign);
    if (bytes < 0) return Fail(E_FAIL);
    // Created with the first picture that needs conversion. One size is enough for the whole run,
    // because the coded size does not change after the encoder is opened.
    if (!o.pictures) o.pictures = av_buffer_pool_init(size_t(bytes) + kAlign, nullptr);
    f->buf[0] = o.pictures ? av_buffer_pool_get(o.pictures) : nullptr;
    if (!f->buf[0] ||
        av_image_fill_arrays(f->data, f->linesize, f->buf[0]->data, o.enc->pix_fmt, f->width, f->height, kAlign) < 0)
      return Fail(E_OUTOFMEMORY);
    sws_scale(o.sws, planes, strides, 0, pf.height, f->data, f->linesize);
  }
  f->extended_data = f->data;
  // Length of one frame in 100 ns units, 400000 at 25 frames per second. A time of 1210000 then
  // gives 3.025 and rounds to frame 3.
  double frameTime = 1e7 * o.enc->time_base.num / o.enc->time_base.den;
  int64_t pts = llround(double(time) / frameTime);
  // Frame numbers must rise. At 25 frames per second the times 0, 100000 and 400000 round to 0, 0
  // and 1, and are sent as 0, 1 and 2.
  if (o.lastPts != AV_NOPTS_VALUE && pts <= o.lastPts) pts = o.lastPts + 1;
  o.lastPts = pts;
  f->pts = pts;
  if (avcodec_send_frame(o.enc, f) < 0) return Fail(E_FAIL);
  return Drain(o, false);
}

// Converts the samples to the encoder's rate, channels and format, and queues them in the FIFO,
// because input buffers and encoder frames differ in length. Whole frames are encoded at once, the
// rest waits for the next call or for EndWriting.
HRESULT CWMWriter::EncodeAudio(Output& o, const Input& in, QWORD time, const BYTE* p, DWORD len) {
  SoundFormat sf;
  SoundOf(in.format.mt, &sf);
  // Only whole sample frames are accepted; with a block of 4, a buffer of 10 bytes is refused.
  if (len % DWORD(sf.blockAlign)) return E_INVALIDARG;
  int inSamples = int(len / DWORD(sf.blockAlign));
  // Only the first buffer's time counts: 10000000 at 44100 Hz starts at sample 44100. From then on
  // the clock advances by the samples sent.
  if (o.nextPts == AV_NOPTS_VALUE) o.nextPts = av_rescale(int64_t(time), o.enc->sample_rate, 10000000);
  // An upper bound that includes samples the resampler still holds, so conv has room for whatever
  // swr_convert returns.
  int outMax = swr_get_out_samples(o.swr, inSamples);
  if (outMax < 0) return Fail(E_FAIL);
  uint8_t** conv = nullptr;
  if (av_samples_alloc_array_and_samples(&conv, nullptr, o.enc->ch_layout.nb_channels, std::max(outMax, 1),
                                         o.enc->sample_fmt, 0) < 0)
    return Fail(E_OUTOFMEMORY);
  // One pointer is enough, since the sample formats SoundOf accepts are all interleaved.
  const uint8_t* src[1] = {p};
  int got = swr_convert(o.swr, conv, outMax, src, inSamples);
  HRESULT hr = S_OK;
  if (got < 0 || av_audio_fifo_write(o.fifo, reinterpret_cast<void**>(conv), got) < got) hr = Fail(E_FAIL);
  // Two allocations: conv[0] is the block that holds all planes, conv the array of pointers to
  // them.
  av_freep(&conv[0]);
  av_freep(&conv);
  // The encoder wants exactly frame_size samples at a time. With a size of 2048, 5000 queued
  // samples give two frames and leave 904.
  while (SUCCEEDED(hr) && av_audio_fifo_size(o.fifo) >= o.enc->frame_size) {
    AVFrame* f = o.frame;
    av_frame_unref(f);
    f->nb_samples = o.enc->frame_size;
    f->format = o.enc->sample_fmt;
    av_channel_layout_copy(&f->ch_layout, &o.enc->ch_layout);
    f->sample_rate = o.enc->sample_rate;
    if (av_frame_get_buffer(f, 0) < 0) return Fail(E_OUTOFMEMORY);
    av_audio_fifo_read(o.fifo, reinterpret_cast<void**>(f->data), f->nb_samples);
    f->pts = o.nextPts;
    o.nextPts += f->nb_samples;
    if (avcodec_send_frame(o.enc, f) < 0) return Fail(E_FAIL);
    hr = Drain(o, false);
  }
  return hr;
}

// Takes an uncompressed sample for input n, with its time in 100 ns units, and encodes it once for
// each stream fed by that input.
STDMETHODIMP CWMWriter::WriteSample(DWORD n, QWORD time, DWORD, INSSBuffer* sample) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (!writing_) return NS_E_INVALID_REQUEST;
  if (failure_ != S_OK) return failure_;
  if (n >= inputs_.size()) return E_INVALIDARG;
  const Input& in = inputs_[n];
  // A raw input has no encoder; its samples have to come through WriteStreamSample.
  if (in.raw) return NS_E_INVALID_REQUEST;
  BYTE* p = nullptr;
  DWORD len = 0;
  if (!sample || FAILED(sample->GetBufferAndLength(&p, &len))) return E_POINTER;
  lastTime_ = std::max(lastTime_, time);
  for (size_t idx = 0; idx < outputs_.size(); ++idx) {
    Output& o = *outputs_[idx];
    if (o.input != n) continue;
    HRESULT hr = o.data.type == MEDIATYPE_Video ? EncodeVideo(o, in, time, sample, p, len) : EncodeAudio(o, in, time, p, len);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Stores an already encoded sample under its stream number, without touching its contents. It
// works only for streams whose input was set to raw.
STDMETHODIMP CWMWriter::WriteStreamSample(WORD stream, QWORD time, DWORD, QWORD duration, DWORD flags,
                                          INSSBuffer* sample) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (!writing_) return NS_E_INVALID_REQUEST;
  if (failure_ != S_OK) return failure_;
  BYTE* p = nullptr;
  DWORD len = 0;
  if (!sample || FAILED(sample->GetBufferAndLength(&p, &len))) return E_POINTER;
  for (Output* o : outputs_) {
    if (o->data.number != stream) continue;
    if (o->enc) return NS_E_INVALID_REQUEST;  // an encoded input takes WriteSample
    AVPacket* pkt = av_packet_alloc();
    // The sample is copied into a packet of its own, because the muxer may keep it beyond this
    // call.
    if (!pkt || av_new_packet(pkt, int(len)) < 0) {
      av_packet_free(&pkt);
      return Fail(E_OUTOFMEMORY);
    }
    if (len) std::memcpy(pkt->data, p, len);
    // Decoding and presentation time are set equal, so the caller has to deliver the samples of a
    // stream in decoding order.
    pkt->pts = pkt->dts = int64_t(time);
    pkt->duration = int64_t(duration);
    if (flags & WM_SF_CLEANPOINT) pkt->flags |= AV_PKT_FLAG_KEY;
    AVRational ns{1, 10000000};
    // Despite its name, ns counts units of 100 ns. If the muxer chose milliseconds, 330000 becomes
    // 33.
    av_packet_rescale_ts(pkt, ns, o->st->time_base);
    lastTime_ = std::max(lastTime_, time);
    HRESULT hr = WritePacket(*o, pkt);
    av_packet_free(&pkt);
    return hr;
  }
  return NS_E_INVALID_STREAM;
}

// The order matters: the encoders must be emptied before the trailer, and the trailer completes
// the header that is then sent again. After a failure the remaining encoding steps are skipped,
// but the sinks are still told that writing has ended and everything is closed.
STDMETHODIMP CWMWriter::EndWriting() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (!writing_) return NS_E_INVALID_REQUEST;
  for (Output* o : outputs_) {
    // Streams with stored samples have no encoder to empty.
    if (!o->enc || failure_ != S_OK) continue;
    if (o->fifo && av_audio_fifo_size(o->fifo) > 0) {
      // The last samples, filled up with silence to a whole frame.
      AVFrame* f = o->frame;
      av_frame_unref(f);
      f->nb_samples = o->enc->frame_size;
      f->format = o->enc->sample_fmt;
      av_channel_layout_copy(&f->ch_layout, &o->enc->ch_layout);
      f->sample_rate = o->enc->sample_rate;
      if (av_frame_get_buffer(f, 0) < 0) {
        Fail(E_OUTOFMEMORY);
        break;
      }
      // Silence first, then the samples over its beginning. With 904 samples left and a frame of
      // 2048, the last 1144 remain silent.
      av_samples_set_silence(f->data, 0, f->nb_samples, f->ch_layout.nb_channels, o->enc->sample_fmt);
      av_audio_fifo_read(o->fifo, reinterpret_cast<void**>(f->data), f->nb_samples);
      f->pts = o->nextPts;
      o->nextPts += f->nb_samples;
      if (avcodec_send_frame(o->enc, f) < 0) Fail(E_FAIL);
    }
    Drain(*o, true);
  }
  if (failure_ == S_OK) {
    // Writes out the packets still held for interleaving, then goes back and updates the header,
    // which lands in header_ through IoWrite.
    int err = av_write_trailer(oc_);
    // Must come before sinkError_ is tested, since the last bytes reach the sinks only with this
    // flush.
    avio_flush(io_);
    if (err < 0 || sinkError_ != S_OK) Fail(FromAv(err));
  }
  if (failure_ == S_OK) {
    // The sinks get the header a second time, now with the final values.
    HRESULT hr = SendHeader();
    if (FAILED(hr)) Fail(hr);
  }
  for (IWMWriterSink* s : sinks_) {
    HRESULT hr = s->OnEndWriting();
    if (FAILED(hr)) Fail(hr);
  }
  HRESULT result = failure_;
  CloseAll();
  return result;
}

// Frees a run whether it was completed or stopped halfway; pointers are cleared, so a repeated
// call finds nothing left. The profile, the formats, the attributes, the file name and the
// caller's sinks survive for another BeginWriting.
void CWMWriter::CloseAll() {
  for (Output* o : outputs_) delete o;
  outputs_.clear();
  if (oc_) {
    avformat_free_context(oc_);
    oc_ = nullptr;
  }
  if (io_) {
    // Taken from the context and not from the pointer OpenOutputs allocated, because FFmpeg may
    // have replaced the buffer. Freeing the context does not free it.
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  if (fileSink_) {
    // Drops the list's reference, the next line the writer's own. The nested lock works because
    // the mutex is recursive.
    RemoveSink(fileSink_);
    fileSink_->Release();
    fileSink_ = nullptr;
  }
  writing_ = false;
}

STDMETHODIMP CWMWriter::AllocateSample(DWORD size, INSSBuffer** pp) { return CNSSBuffer::Create(size, pp); }

STDMETHODIMP CWMWriter::Flush() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (!writing_) return NS_E_INVALID_REQUEST;
  // S_OK, or the first failure that Fail has kept.
  return failure_;
}

STDMETHODIMP CWMWriter::GetSinkCount(DWORD* p) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (!p) return E_POINTER;
  *p = DWORD(sinks_.size());
  return S_OK;
}

// While a named file is being written, its sink is in the list too. The caller gets a reference of
// its own and must release it.
STDMETHODIMP CWMWriter::GetSink(DWORD i, IWMWriterSink** pp) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (!pp) return E_POINTER;
  if (i >= sinks_.size()) return E_INVALIDARG;
  *pp = sinks_[i];
  (*pp)->AddRef();
  return S_OK;
}

STDMETHODIMP CWMWriter::AddSink(IWMWriterSink* sink) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (!sink) return E_POINTER;
  if (writing_) return NS_E_INVALID_REQUEST;
  sink->AddRef();
  // The same sink may be added twice; it then receives everything twice, and RemoveSink takes out
  // one entry per call.
  sinks_.push_back(sink);
  return S_OK;
}

// Null removes all sinks. Unlike AddSink this is allowed while writing, and CloseAll depends on
// that, as writing_ is still set when it drops the file sink.
STDMETHODIMP CWMWriter::RemoveSink(IWMWriterSink* sink) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (!sink) {
    for (IWMWriterSink* s : sinks_) s->Release();
    sinks_.clear();
    return S_OK;
  }
  auto it = std::find(sinks_.begin(), sinks_.end(), sink);
  if (it == sinks_.end()) return E_INVALIDARG;
  (*it)->Release();
  sinks_.erase(it);
  return S_OK;
}

STDMETHODIMP CWMWriter::SetLiveSource(BOOL live) {
  live_ = live;
  return S_OK;
}

STDMETHODIMP CWMWriter::IsRealTime(BOOL* p) {
  if (!p) return E_POINTER;
  *p = FALSE;
  return S_OK;
}

// The latest sample time passed in since BeginWriting, in 100 ns units; a sample with an earlier
// time does not lower it.
STDMETHODIMP CWMWriter::GetWriterTime(QWORD* p) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (!p) return E_POINTER;
  *p = lastTime_;
  return S_OK;
}

// Stream 0 adds up all streams. The figures live in the outputs, which CloseAll deletes, so before
// and after writing, as for an unknown stream number, the result is zeros with S_OK.
STDMETHODIMP CWMWriter::GetStatistics(WORD stream, WM_WRITER_STATISTICS* p) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (!p) return E_POINTER;
  *p = WM_WRITER_STATISTICS{};
  for (Output* o : outputs_) {
    if (stream != 0 && o->data.number != stream) continue;
    p->qwSampleCount += o->stats.qwSampleCount;
    p->qwByteCount += o->stats.qwByteCount;
    p->dwExpectedBitrate += o->data.bitrate;
  }
  return S_OK;
}

STDMETHODIMP CWMWriter::SetSyncTolerance(DWORD ms) {
  syncTolerance_ = ms;
  return S_OK;
}

STDMETHODIMP CWMWriter::GetSyncTolerance(DWORD* p) {
  if (!p) return E_POINTER;
  *p = syncTolerance_;
  return S_OK;
}

STDMETHODIMP CWMWriter::GetInputSetting(DWORD n, const WCHAR* name, WMT_ATTR_DATATYPE*, BYTE*, WORD*) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (!name) return E_POINTER;
  if (n >= inputs_.size()) return E_INVALIDARG;
  // With a valid index each setting name gets this answer.
  return NS_E_UNSUPPORTED_PROPERTY;
}

STDMETHODIMP CWMWriter::SetInputSetting(DWORD n, const WCHAR* name, WMT_ATTR_DATATYPE, const BYTE*, WORD) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (!name) return E_POINTER;
  if (n >= inputs_.size()) return E_INVALIDARG;
  return NS_E_UNSUPPORTED_PROPERTY;
}

STDMETHODIMP CWMWriter::GetAttributeCount(WORD stream, WORD* p) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (!p) return E_POINTER;
  *p = WORD(std::count_if(attributes_.begin(), attributes_.end(), [&](const Attribute& a) { return a.stream == stream; }));
  return S_OK;
}

// The index counts only the attributes of the given stream. With entries for streams 0, 1 and 0,
// index 1 of stream 0 is the third entry.
STDMETHODIMP CWMWriter::GetAttributeByIndex(WORD i, WORD* stream, WCHAR* name, WORD* nameLen,
                                            WMT_ATTR_DATATYPE* type, BYTE* value, WORD* len) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (!stream) return E_POINTER;
  WORD k = 0;
  for (const Attribute& a : attributes_) {
    if (a.stream != *stream) continue;
    if (k++ != i) continue;
    HRESULT hr = CopyOut16(a.name, name, nameLen);
    if (FAILED(hr)) return hr;
    // Looking the value up by name finds the same entry, because SetAttribute keeps a name unique
    // within a stream.
    return GetAttributeByName(stream, a.name.c_str(), type, value, len);
  }
  return E_INVALIDARG;
}

STDMETHODIMP CWMWriter::GetAttributeByName(WORD* stream, const WCHAR* name, WMT_ATTR_DATATYPE* type, BYTE* value,
                                           WORD* len) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (!stream || !name || !type || !len) return E_POINTER;
  for (const Attribute& a : attributes_) {
    if (a.stream != *stream || a.name != name) continue;
    *type = a.type;
    // With a null value only type and length are returned, so a caller can ask for the size first.
    // A buffer that is too small gets the needed length along with the error.
    if (value) {
      if (*len < a.value.size()) {
        *len = WORD(a.value.size());
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
      }
      if (!a.value.empty()) std::memcpy(value, a.value.data(), a.value.size());
    }
    *len = WORD(a.value.size());
    return S_OK;
  }
  return NS_E_UNSUPPORTED_PROPERTY;
}

// Stores a copy of the value; stream 0 stands for the whole file. Setting is refused while
// writing, since OpenOutputs has by then put the attributes into the header.
STDMETHODIMP CWMWriter::SetAttribute(WORD stream, const WCHAR* name, WMT_ATTR_DATATYPE type, const BYTE* value,
                                     WORD len) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (!name || (len && !value)) return E_POINTER;
  if (writing_) return NS_E_INVALID_REQUEST;
  Attribute na{stream, name, type, std::vector<BYTE>(value, value + len)};
  for (Attribute& a : attributes_) {
    if (a.stream == stream && a.name == name) {
      // Replaced in place, so the attribute keeps its index for GetAttributeByIndex.
      a = na;
      return S_OK;
    }
  }
  attributes_.push_back(na);
  return S_OK;
}

}  // namespace zrwmf

extern "C" HRESULT STDMETHODCALLTYPE WMCreateWriter(IUnknown*, IWMWriter** pp) {
  if (!pp) return E_POINTER;
  auto* w = new zrwmf::CWMWriter;
  // A CUnknown object starts with a count of 0; this gives the caller the first reference.
  w->NonDelegatingAddRef();
  *pp = w;
  return S_OK;
}
