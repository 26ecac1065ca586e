// A test multiplexer: a renderer with one input pin per stream that writes what it receives
// with libavformat (any container FFmpeg writes), so that encoders' outputs can be checked with
// ffprobe in containers the system's muxes do not write. Decode times are left to libavformat
// (it derives them from the presentation times and the video delay).
#pragma once

#include <streams.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ff_mediatype.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace enctest {

// Turns the samples arriving on each input pin into libavformat packets and writes them to one
// container file. A pin passes its samples and its end of stream on to the filter, which owns the
// muxing context; pin i feeds stream i. Leaving the stopped state builds the streams from the
// pins' media types, so the pins must be connected before that. The last pin to end closes the
// file, or Stop or destruction if they come first. One mutex guards the context, as pins may
// deliver on different threads.
class LavfMux;

class LavfMuxPin final : public CBaseInputPin {
 public:
  LavfMuxPin(LavfMux* mux, CCritSec* lock, HRESULT* phr, const char16_t* name, int index);
  // Accepts just the types that Open can later map to a stream, through the same conversion.
  HRESULT CheckMediaType(const CMediaType* mt) override {
    zrff::CodecSetup s;
    return SUCCEEDED(zrff::MediaTypeToCodec(mt, &s)) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP EndOfStream() override;
  int index;
};

class LavfMux final : public CBaseFilter {
 public:
  // `format`: the libavformat muxer ("mp4", "3gp", "mpeg", "matroska", ...).
  LavfMux(const std::string& path, const std::string& format, int inputs)
      : CBaseFilter(TEXT("lavf mux"), nullptr, &lock_, GUID_NULL), path_(path), format_(format) {
    HRESULT hr = S_OK;
    for (int i = 0; i < inputs; ++i) {
      std::u16string name = u"In" + std::u16string(1, char16_t(u'0' + i));
      names_.push_back(name);
      pins_.emplace_back(new LavfMuxPin(this, &lock_, &hr, names_.back().c_str(), i));
    }
  }
  ~LavfMux() override { Close(); }
  int GetPinCount() override { return int(pins_.size()); }
  CBasePin* GetPin(int n) override { return n >= 0 && n < int(pins_.size()) ? pins_[size_t(n)].get() : nullptr; }

  STDMETHODIMP Pause() override {
    CAutoLock l(&lock_);
    if (m_State == State_Stopped) {
      // Opened before the base class activates the pins, so the header is written by the time a
      // sample arrives. Pausing from the running state keeps the open file.
      HRESULT hr = Open();
      if (FAILED(hr)) return hr;
    }
    return CBaseFilter::Pause();
  }
  STDMETHODIMP Stop() override {
    // The base class takes lock_ and must release it before write_ is taken: Pause acquires lock_
    // first and write_ second, and the reverse order here could deadlock.
    HRESULT hr = CBaseFilter::Stop();
    std::lock_guard<std::mutex> w(write_);
    Close();
    return hr;
  }

  HRESULT Write(int index, IMediaSample* s) {
    std::lock_guard<std::mutex> w(write_);
    if (!fc_) return VFW_E_WRONG_STATE;
    AVStream* st = fc_->streams[index];
    BYTE* data = nullptr;
    s->GetPointer(&data);
    LONG n = s->GetActualDataLength();
    if (n <= 0) return S_OK;
    AVPacket* pkt = av_packet_alloc();
    if (av_new_packet(pkt, n) < 0) {
      av_packet_free(&pkt);
      return E_OUTOFMEMORY;
    }
    // The packet needs its own copy, because interleaving may hold it after Receive has returned
    // and the sample's buffer is reused.
    memcpy(pkt->data, data, size_t(n));
    REFERENCE_TIME t0 = 0, t1 = 0;
    if (SUCCEEDED(s->GetTime(&t0, &t1))) {
      // Sample times count 100 ns units: 400000 (40 ms) becomes 3600 at 1/90000. The stream's time
      // base is read each time because writing the header may change it.
      pkt->pts = av_rescale_q(t0, AVRational{1, 10000000}, st->time_base);
      pkt->duration = t1 > t0 ? av_rescale_q(t1 - t0, AVRational{1, 10000000}, st->time_base) : 0;
      // Audio is never reordered: it is decoded when it is presented.
      if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) pkt->dts = pkt->pts;
    }
    if (s->IsSyncPoint() == S_OK) pkt->flags |= AV_PKT_FLAG_KEY;
    pkt->stream_index = index;
    // Takes over the packet's data even on failure, so only the empty packet is left to free.
    int err = av_interleaved_write_frame(fc_, pkt);
    av_packet_free(&pkt);
    return err < 0 ? E_FAIL : S_OK;
  }

  void Ended() {
    bool all;
    {
      std::lock_guard<std::mutex> w(write_);
      // Counts calls, so it relies on one end of stream per pin in each run.
      all = ++ended_ == int(pins_.size());
      if (all) Close();
    }
    // Sent once the trailer is written and write_ released: whoever waits for the event finds a
    // finished file and can call Stop without blocking here.
    if (all) NotifyEvent(EC_COMPLETE, S_OK, 0);
  }

 private:
  HRESULT Open() {
    std::lock_guard<std::mutex> w(write_);
    Close();
    ended_ = 0;
    if (avformat_alloc_output_context2(&fc_, nullptr, format_.c_str(), path_.c_str()) < 0) return E_FAIL;
    for (auto& p : pins_) {
      zrff::CodecSetup s;
      if (FAILED(zrff::MediaTypeToCodec(&p->CurrentMediaType(), &s))) return VFW_E_NOT_CONNECTED;
      AVStream* st = avformat_new_stream(fc_, nullptr);
      AVCodecParameters* par = st->codecpar;
      par->codec_type = s.kind;
      par->codec_id = s.codec;
      if (s.kind == AVMEDIA_TYPE_VIDEO) {
        par->width = s.width;
        par->height = s.height;
        // Lets libavformat work out the missing decode times of video with frames reordered by up
        // to two places.
        par->video_delay = 2;
        st->time_base = AVRational{1, 90000};
        if (s.avgTimePerFrame > 0) st->avg_frame_rate = av_d2q(1e7 / double(s.avgTimePerFrame), 100000);
      } else {
        par->sample_rate = s.sampleRate;
        av_channel_layout_default(&par->ch_layout, s.channels);
        par->frame_size = s.codec == AV_CODEC_ID_AAC ? 1024 : s.codec == AV_CODEC_ID_AMR_NB ? 160 : 1152;
        st->time_base = AVRational{1, s.sampleRate};
      }
      par->bit_rate = s.bitRate;
      if (!s.extradata.empty()) {
        // Freed with the context, so it must come from FFmpeg's allocator; the zeroed padding is
        // for readers that run past the end.
        par->extradata = static_cast<uint8_t*>(av_mallocz(s.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        memcpy(par->extradata, s.extradata.data(), s.extradata.size());
        par->extradata_size = int(s.extradata.size());
      }
    }
    if (avio_open(&fc_->pb, path_.c_str(), AVIO_FLAG_WRITE) < 0) return E_FAIL;
    if (avformat_write_header(fc_, nullptr) < 0) return E_FAIL;
    headerDone_ = true;
    return S_OK;
  }
  void Close() {
    if (!fc_) return;
    // A trailer is valid only after a written header; when Open fails midway, the context is just
    // freed.
    if (headerDone_) av_write_trailer(fc_);
    headerDone_ = false;
    if (fc_->pb) avio_closep(&fc_->pb);
    avformat_free_context(fc_);
    fc_ = nullptr;
  }

  CCritSec lock_;
  std::mutex write_;
  std::string path_, format_;
  std::vector<std::u16string> names_;
  // Owns the pins; their COM references count on the filter, so they live exactly as long as it
  // does.
  std::vector<std::unique_ptr<LavfMuxPin>> pins_;
  AVFormatContext* fc_ = nullptr;
  bool headerDone_ = false;
  int ended_ = 0;
};

inline LavfMuxPin::LavfMuxPin(LavfMux* mux, CCritSec* lock, HRESULT* phr, const char16_t* name, int i)
    : CBaseInputPin(TEXT("lavf mux in"), mux, lock, phr, name), index(i) {}

inline STDMETHODIMP LavfMuxPin::Receive(IMediaSample* sample) {
  HRESULT hr = CBaseInputPin::Receive(sample);
  if (hr != S_OK) return hr;
  return static_cast<LavfMux*>(m_pFilter)->Write(index, sample);
}

inline STDMETHODIMP LavfMuxPin::EndOfStream() {
  static_cast<LavfMux*>(m_pFilter)->Ended();
  return S_OK;
}

}  // namespace enctest
