// The FFmpeg splitter filter: an input pin pulling a byte stream from an IAsyncReader, an
// output pin per audio and video stream, and one streaming thread reading the packets. Each
// output pin delivers through a queue with a thread of its own, so that a stream waiting
// downstream (a renderer holding a sample until its time) does not hold up the others.
#pragma once

#include <streams.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ff_demux.h"
#include "queued_output_pin.h"

namespace zrff {

class Splitter;

// Samples for packets larger than the allocator's buffers, with memory of their own. The bytes
// they hold while downstream has them are kept under a budget, so that a stream of large packets
// waits for downstream as an allocator would make it wait. Samples may outlive the splitter.
class LargeSamples : public std::enable_shared_from_this<LargeSamples> {
 public:
  // A sample of `size` bytes (one reference); null when `stop` is set before the budget allows.
  IMediaSample* Get(LONG size, const std::atomic<bool>& stop);
  // Wakes a Get waiting for the budget, to look at its stop flag.
  void Wake();
  void Returned(size_t bytes);

 private:
  std::mutex lock_;
  std::condition_variable returned_;
  size_t out_ = 0;  // bytes held by samples not yet released
};

class SplitterInputPin final : public CBasePin {
 public:
  SplitterInputPin(Splitter* filter, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT CheckConnect(IPin* pin) override;
  HRESULT CompleteConnect(IPin* pin) override;
  HRESULT BreakConnect() override;
  STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
  STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }
  STDMETHODIMP EndOfStream() override { return E_UNEXPECTED; }

 private:
  Splitter* splitter_;
};

class SplitterOutputPin final : public CQueuedOutputPin, public IMediaSeeking {
 public:
  SplitterOutputPin(Splitter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name, int stream,
                    const CMediaType& mt);
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) override;

  // IMediaSeeking: positions of the whole filter, in media time or, for a video stream of a
  // constant frame rate, in frames.
  STDMETHODIMP GetCapabilities(DWORD* caps) override;
  STDMETHODIMP CheckCapabilities(DWORD* caps) override;
  STDMETHODIMP IsFormatSupported(const GUID* format) override;
  STDMETHODIMP QueryPreferredFormat(GUID* format) override;
  STDMETHODIMP GetTimeFormat(GUID* format) override;
  STDMETHODIMP IsUsingTimeFormat(const GUID* format) override;
  STDMETHODIMP SetTimeFormat(const GUID* format) override;
  STDMETHODIMP GetDuration(LONGLONG* duration) override;
  STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
  STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
  STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                 const GUID* sourceFormat) override;
  STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
  STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;
  STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
  STDMETHODIMP SetRate(double rate) override;
  STDMETHODIMP GetRate(double* rate) override;
  STDMETHODIMP GetPreroll(LONGLONG* preroll) override;


  int Stream() const { return stream_; }
  IMemAllocator* Allocator() const { return m_pAllocator; }
  const CMediaType& StreamType() const { return type_; }

  // Streaming-thread state of the pin.
  bool discontinuity = true;
  bool ended = false;
  int64_t nextDecode = AV_NOPTS_VALUE;  // where the next packet decodes, from the last one's times
  int64_t ptsLead = 0;                  // presentation minus decode time of the last packet with both
  bool timedYet = false;                // a packet of this run carried a time

 private:
  Splitter* splitter_;
  int stream_;
  CMediaType type_;
};

class Splitter final : public CBaseFilter {
 public:
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  ~Splitter() override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;

  // Input pin hooks.
  HRESULT OpenSource(IAsyncReader* reader);
  void CloseSource();

  // The demuxer's parameters of a stream (null when none).
  const AVCodecParameters* StreamParameters(int stream);

  // Seeking (any output pin).
  REFERENCE_TIME Duration();
  // `from` is the pin the request came through: a graph passes one request through every
  // output pin, and the same request from a pin that has not passed it on yet is that one.
  HRESULT SetPositions(const SplitterOutputPin* from, LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                       DWORD stopFlags);
  void GetPositions(LONGLONG* current, LONGLONG* stop);
  HRESULT SetRate(double rate);
  double Rate();

  // Frames as the time format: only with a video stream of a known constant frame rate.
  bool CountsFrames() const { return frameRate_.num > 0; }
  bool UsingFrames() const { return frames_; }
  HRESULT SetTimeFormat(const GUID& format);
  // A value of `from` in `to` (GUID_NULL: the format in use).
  HRESULT Convert(LONGLONG* target, const GUID& to, LONGLONG source, const GUID& from);
  // Media time in the format in use.
  LONGLONG ToFormat(REFERENCE_TIME t) const;
  // The duration in the format in use.
  LONGLONG FormatDuration();

 private:
  explicit Splitter(LPUNKNOWN outer, HRESULT* phr);
  void StartThread();
  void StopThread();
  void EndQueues();
  void ThreadMain();
  // Delivers one packet on its pin: S_OK; S_FALSE when the pin stops taking samples; an error
  // that ends the stream.
  HRESULT DeliverPacket(SplitterOutputPin* pin, const AVPacket* pkt);
  // The three header packets of a Vorbis stream, in band before its first packet of each run.
  HRESULT DeliverVorbisHeaders(SplitterOutputPin* pin);
  void EndAll();
  void FindFrameRate();
  REFERENCE_TIME VideoEnd(int stream, REFERENCE_TIME frame);
  REFERENCE_TIME FrameTime(int64_t n) const;
  int64_t FrameAt(REFERENCE_TIME t) const;

  CCritSec lock_;      // filter state and pins
  CCritSec seekLock_;  // positions, and starting/stopping the thread
  SplitterInputPin input_;
  std::vector<std::unique_ptr<SplitterOutputPin>> outputs_;
  // Pins of an earlier source: others may still hold them (a pin's count is the filter's), so
  // they live as long as the filter.
  std::vector<std::unique_ptr<SplitterOutputPin>> retired_;
  std::vector<int> streamToPin_;
  Demuxer demuxer_;
  AVPacket* packet_ = nullptr;

  // The last positioning request, and the pins that have passed it on.
  struct SeekRequest {
    DWORD currentFlags = 0, stopFlags = 0;
    LONGLONG current = 0, stop = 0;
    bool operator==(const SeekRequest&) const = default;
  };
  SeekRequest lastRequest_;
  std::vector<const SplitterOutputPin*> requestSeenBy_;

  std::shared_ptr<LargeSamples> large_ = std::make_shared<LargeSamples>();
  std::thread thread_;
  std::atomic<bool> stopRequested_{false};
  REFERENCE_TIME start_ = 0;  // written only while the streaming thread is not running
  std::atomic<REFERENCE_TIME> stop_{0};  // with stopSet_ false: the end of the file
  std::atomic<bool> stopSet_{false};
  std::atomic<double> rate_{1.0};
  bool seekPending_ = false;
  std::atomic<REFERENCE_TIME> current_{0};
  AVRational frameRate_{0, 1};  // of the first video stream, when constant; set at connection
  int64_t frameCount_ = 0;
  REFERENCE_TIME firstFrame_ = 0;  // media time of the first picture
  std::atomic<bool> frames_{false};
};

}  // namespace zrff
