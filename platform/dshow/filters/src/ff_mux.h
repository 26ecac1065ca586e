// The libavformat writing core of the multiplexers: audio and video inputs (one free input pin
// at all times), one output pin, a bounded queue per input and libavformat's muxer underneath.
//
// Interleaving: each input keeps at most QueueLimit() packets. A packet is written once every
// input that has not ended holds one; the earliest goes first. An input whose queue is full
// blocks its producer until the others catch up (nothing is dropped), and an input that ends
// stops being waited for, so no input buffers the others without limit. A full input that spans
// a second or more while a partner holds nothing writes its earliest packet instead of waiting:
// the partner's producer may depend on this producer going on.
//
// Vorbis: the splitters send its three header packets in band (the Matroska splitter's format
// block also holds them). They become the stream's private data, never packets; the file's header
// waits for them, and meanwhile the inputs queue past their limit for up to ten seconds of media.
//
// Output: a byte stream (MEDIATYPE_Stream with the format's subtype) written with positioned
// samples into a file writer (PositionedOutput); a muxer that reads its output back (MP4's
// moov-first rewrite) reads through the writer's IStream. A framed format (DV) delivers each
// frame as a timed sample instead.
//
// A write that fails ends the run: the error goes upstream from Receive, EC_ERRORABORT with its
// HRESULT is reported once, and the stream is not ended downstream (never EC_COMPLETE).
#pragma once

#include <streams.h>
#include <zr_encoderdelay.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ff_mediatype.h"

extern "C" {
#include <libavcodec/bsf.h>
}
struct AVVorbisParseContext;
#include "filewriter.h"

namespace zrdshow {

// What a format is and holds.
struct MuxFormat {
  const char* muxer;            // libavformat's short name
  const GUID* outMajor;         // MEDIATYPE_Stream, or MEDIATYPE_Interleaved for framed output
  const GUID* outSubtype;       // the byte stream's subtype
  const AVCodecID* video;       // accepted video codecs, AV_CODEC_ID_NONE-terminated
  const AVCodecID* audio;       // accepted audio codecs, AV_CODEC_ID_NONE-terminated
  int maxInputs;                // at most this many streams
  bool framed;                  // output one timed sample per frame (no positioned writes)
};

class FFMux;

// The formats are written without an audio encoder's delay (IZrEncoderDelay answers S_FALSE).
class FFMuxInput final : public CBaseInputPin, public IZrEncoderDelay {
 public:
  FFMuxInput(FFMux* mux, int index, LPCWSTR name, HRESULT* phr);
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP StatesEncoderDelay() override { return S_FALSE; }
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  STDMETHODIMP Receive(IMediaSample* pSample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  int index() const { return index_; }

 private:
  FFMux* mux_;
  int index_;
};

class FFMuxOutput final : public CBaseOutputPin {
 public:
  FFMuxOutput(FFMux* mux, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;

 private:
  FFMux* mux_;
};

class FFMux : public CBaseFilter, public IAMFilterMiscFlags {
 public:
  FFMux(LPCTSTR name, LPUNKNOWN pUnk, const CLSID& clsid, const MuxFormat& format, HRESULT* phr);
  ~FFMux() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // Pin 0 is the output; the inputs follow.
  int GetPinCount() override;
  CBasePin* GetPin(int n) override;

  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME tStart) override;
  STDMETHODIMP Stop() override;

  // A file multiplexer ends the run itself (EC_COMPLETE once the file is whole).
  STDMETHODIMP_(ULONG) GetMiscFlags() override;

  // Packets an input may hold before its producer waits (at least 1; default 64).
  void SetQueueLimit(size_t packets);
  size_t QueueLimit() const { return queueLimit_; }
  // The most packets any input held during the last run.
  size_t QueueHighWater() const;
  const MuxFormat& format() const { return format_; }

  // ---- from the pins ----
  HRESULT CheckInput(const CMediaType* pmt, int index);
  HRESULT ReceiveOn(FFMuxInput* pin, IMediaSample* sample);
  HRESULT EndOn(FFMuxInput* pin);
  void FlushOn(FFMuxInput* pin, bool begin);
  void InputConnected();
  CCritSec* filterLock() { return &lock_; }

 protected:
  // The codecs this filter takes: the format's lists by default.
  virtual HRESULT AcceptCodec(const zrff::CodecSetup& codec);
  // The muxer to write with, knowing the inputs' codecs.
  virtual const char* MuxerFor(const std::vector<AVCodecID>& codecs) { (void)codecs; return format_.muxer; }
  // Options and metadata before the header is written; readBack says whether the output can be
  // read back (the downstream pin answers IStream).
  virtual void Configure(AVFormatContext* ctx, AVDictionary** options, bool readBack) {
    (void)ctx, (void)options, (void)readBack;
  }

  // The format measures every time from the file's first packet (FLV): the first write waits
  // for a packet of every input.
  virtual bool FirstPacketIsEarliest() const { return false; }

  // The muxer writes its header with the first video packet and takes nothing before it (MXF):
  // video streams come first in the file, and the first write waits for a packet of every input
  // (as above) and is a picture.
  virtual bool VideoLeads() const { return false; }

  // The format times a packet by its place among the others (MXF's content packages, one edit unit
  // of every stream each): the packets go through libavformat's interleaver, which places them
  // by their times whatever order they came in (a stream held back by a busy encoder).
  virtual bool PlacesByOrder() const { return false; }

  // True when the output goes into a filter of that class.
  bool DownstreamIs(const CLSID& clsid);

  CCritSec lock_;

 private:
  struct Packet {
    AVPacket* pkt = nullptr;
    REFERENCE_TIME time = 0;    // display
    REFERENCE_TIME decode = 0;  // decode; the queues interleave by it
  };
  struct Stream {
    FFMuxInput* pin = nullptr;
    int index = -1;  // libavformat stream
    bool video = false;
    int delay = 0;   // frames a picture may be decoded ahead of its display
    REFERENCE_TIME frameTime = 0;
    REFERENCE_TIME next = 0;   // time of an untimed sample
    int64_t lastDts = AV_NOPTS_VALUE;
    std::vector<REFERENCE_TIME> reorder;  // the latest display times (decode times come from them)
    bool ended = false, flushing = false;
    bool delivered = false;  // a packet has come in this run
    std::deque<Packet> queue;
    AVBSFContext* bsf = nullptr;  // length-prefixed H.264 to start codes
    // Vorbis: its header packets come in band and are the stream's private data, not packets;
    // those seen until it has private data.
    bool vorbis = false;
    std::vector<uint8_t> vorbisHeaders[3];
    AVVorbisParseContext* vorbisParser = nullptr;  // the packets' lengths
  };

  static int WritePacket(void* opaque, uint8_t* buf, int size);
  static int64_t SeekOut(void* opaque, int64_t offset, int whence);
  static int IoOpen(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options);
  static int IoClose(AVFormatContext* s, AVIOContext* pb);

  HRESULT StartFile();
  // Writes the file's header once every stream has its private data (Vorbis headers in band);
  // S_FALSE while one still waits for it.
  HRESULT WriteHeader(bool anyway);
  // Keeps an in-band Vorbis header packet as the stream's private data when it has none yet.
  HRESULT TakeVorbisHeader(Stream& s, const uint8_t* data, size_t size, int which);
  // A Vorbis packet's duration as its block sizes say, or the sample's when that is shorter.
  REFERENCE_TIME VorbisDuration(Stream& s, const BYTE* data, LONG length, REFERENCE_TIME given);
  void CloseFile();
  // Writes queued packets, earliest first, while every input that has not ended holds one (or
  // regardless, with all), at most `most` of them.
  HRESULT Drain(bool all, size_t most = SIZE_MAX);
  // The input's queue spans a second or more while another input that has not ended holds none.
  bool WaitsTooLong(const Stream& self) const;
  // For a format whose first packet must be its earliest: nothing is written yet and another
  // input that has not ended has delivered nothing, so this input queues past its limit
  // instead, for up to ten seconds of its media.
  bool AwaitsFirstPackets(const Stream& self) const;
  // The file's header waits for a stream's private data (in band): this input queues past its
  // limit meanwhile, for up to ten seconds of its media.
  bool AwaitsHeader(const Stream& self) const;
  HRESULT WriteOne(Stream& s, Packet& p);
  // Hands one packet to libavformat (its interleaver where the format places by order).
  int Write(AVPacket* pkt);
  HRESULT Finish();
  HRESULT Emit(const uint8_t* buf, size_t size);
  void Fail(HRESULT hr);
  void ClearQueues();

  const MuxFormat& format_;
  std::vector<std::unique_ptr<FFMuxInput>> inputs_;
  FFMuxOutput output_;
  CRendererPosPassThru* passThru_ = nullptr;

  // the file being written (under m_)
  mutable std::mutex m_;
  std::condition_variable cv_;
  size_t queueLimit_ = 64;
  size_t highWater_ = 0;
  PositionedOutput out_;
  std::vector<Stream> streams_;
  AVFormatContext* ctx_ = nullptr;
  AVIOContext* pb_ = nullptr;
  int64_t pos_ = 0, end_ = 0;  // write position and size of the output
  bool started_ = false, headerDone_ = false, finished_ = false, completed_ = false, stopping_ = false;
  bool writing_ = false;
  bool readBack_ = false;  // the output can be read back
  bool wroteAny_ = false;  // a packet went to the muxer this run
  HRESULT error_ = S_OK;
  bool errorReported_ = false;
  REFERENCE_TIME maxPosition_ = 0;
  // framed output
  std::vector<uint8_t> frame_;
  size_t frameSize_ = 0;
  REFERENCE_TIME frameTime_ = 0;
  LONGLONG frames_ = 0;
};

}  // namespace zrdshow
