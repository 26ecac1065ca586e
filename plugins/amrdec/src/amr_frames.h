// CBaseAMRDecoder: AMR-NB frames in the RFC 4867 storage format (optionally each behind the
// "VORN" marker), each input sample's frames parsed within that sample, decoded by opencore-amrnb
// into 160-sample frames of 16-bit PCM, with their times.
#pragma once

#include <mmreg.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

typedef LONGLONG REFERENCE_TIME;

class CBaseAMRDecoder {
 public:
  static constexpr LONG kFrameBytes = 320;  // 160 samples of 16 bits
  static constexpr int kMarkerBytes = 4;

  CBaseAMRDecoder();
  virtual ~CBaseAMRDecoder();
  CBaseAMRDecoder(const CBaseAMRDecoder&) = delete;
  CBaseAMRDecoder& operator=(const CBaseAMRDecoder&) = delete;

  // Builds the gathering buffer and the decoder state: S_OK, E_FAIL without a usable size, -1
  // when the decoder cannot be made.
  HRESULT Init(bool framed);
  void Free();
  // One input sample: a discontinuity rebuilds the decoder; its start begins the frames' times.
  // A stop time after the start tells how many 20 ms frames the sample holds (frames > 0): then
  // exactly that many come out of it, damaged or not.
  HRESULT ProcessSample(const BYTE* data, LONG length, REFERENCE_TIME start, bool discontinuity, int frames = 0);
  virtual HRESULT SendOnePacket(const BYTE* data, LONG length);
  // The frames a sample from start to stop holds, or 0 when the times do not tell.
  int FramesOfSpan(REFERENCE_TIME start, REFERENCE_TIME stop, LONG length) const;

  // The first offset i < count - 4 of "VORN", else -1.
  static int FindFrameMarker(const BYTE* buffer, int count);
  // Bytes of the frame a table-of-contents byte starts, itself included: speech modes by the
  // storage format's table, a SID frame 6, the other types (no data, reserved) 1.
  static int FrameLength(BYTE toc);
  // The frame type of a table-of-contents byte (0 to 15).
  static int FrameType(BYTE toc);

  // Where a frame from start to stop goes: stamped [start, stop) and preroll, or cut at time 0.
  struct Delivery {
    REFERENCE_TIME start, stop;
    bool preroll;
    LONG keepBytes;  // the last bytes kept (the part from time 0 on)
  };
  static HRESULT PlanDelivery(REFERENCE_TIME start, REFERENCE_TIME stop, double ticksPerSample, LONG bytes,
                              Delivery* out);

  LONG Pending() const { return pending_; }
  size_t Capacity() const { return buffer_.size(); }
  REFERENCE_TIME RunningTime() const { return runningTime_; }

  double ticksPerSample_ = 0;
  WAVEFORMATEX inFormat_{};
  WAVEFORMATEX outFormat_{};
  bool framed_ = false;

 protected:
  // An output frame of at least kFrameBytes; the decoder fills it and hands it to DeliverFrame
  // or drops it with ReleaseFrame.
  struct OutputFrame {
    BYTE* data = nullptr;
    void* token = nullptr;
  };
  virtual HRESULT GetOutputFrame(OutputFrame* frame) = 0;
  // Delivers (and releases) a filled frame of `bytes` bytes stamped start to stop.
  virtual HRESULT DeliverFrame(OutputFrame& frame, LONG bytes, REFERENCE_TIME start, REFERENCE_TIME stop) = 0;
  virtual void ReleaseFrame(OutputFrame& frame) = 0;

 private:
  // Where one output frame comes from: the bytes of a frame (table-of-contents byte first), or
  // silence in place of a damaged one.
  struct Piece {
    LONG at;
    int length;
    bool silent;
  };
  // The sample's frames by their table-of-contents bytes, within the sample; *pClean: they fill it
  // exactly, none damaged.
  void ParseSample(const BYTE* data, LONG length, std::vector<Piece>* pieces, bool* pClean) const;
  HRESULT DecodePieces(const BYTE* data, const std::vector<Piece>& pieces);

  std::vector<BYTE> buffer_;
  std::vector<Piece> pieces_;  // the current sample's, kept between samples for its storage
  LONG pending_ = 0;
  void* state_ = nullptr;
  bool builtFramed_ = false;
  REFERENCE_TIME runningTime_ = 0;
  int lastSpeechLength_ = 0;  // bytes of the last speech frame decoded
  int sampleFrames_ = 0;       // the frames the current sample holds by its times; 0: unknown
};
