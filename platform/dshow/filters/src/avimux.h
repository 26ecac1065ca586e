// AVI multiplexer: video (VIDEOINFOHEADER / VIDEOINFOHEADER2), audio (WAVEFORMATEX) and interleaved DV
// (DVINFO, written as one type-1 stream) inputs,
// one free input pin at all times, one byte-stream output (MEDIATYPE_Stream / MEDIASUBTYPE_Avi)
// for a file writer. Writes RIFF AVI with OpenDML indexes (AVIX parts past the RIFF size limit)
// and, unless switched off, the idx1 index of the first part. The header is written again with
// the final counts when every input has ended, or at Stop.
#pragma once

#include <streams.h>
#include <zr_encoderdelay.h>

#include <deque>
#include <memory>
#include <vector>

#include "filewriter.h"

namespace zrdshow {

class AviMux;

// AVI has no place for an audio encoder's delay (IZrEncoderDelay answers S_FALSE).
class AviMuxInput final : public CBaseInputPin, public IZrEncoderDelay {
 public:
  AviMuxInput(AviMux* mux, int index, LPCWSTR name, HRESULT* phr);
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP StatesEncoderDelay() override { return S_FALSE; }
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  STDMETHODIMP Receive(IMediaSample* pSample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP EndFlush() override;
  int index() const { return index_; }

 private:
  AviMux* mux_;
  int index_;
};

class AviMuxOutput final : public CBaseOutputPin {
 public:
  AviMuxOutput(AviMux* mux, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;
};

class AviMux final : public CBaseFilter, public IConfigAviMux, public IConfigInterleaving, public IAMFilterMiscFlags {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
  AviMux(LPUNKNOWN pUnk, HRESULT* phr);
  ~AviMux() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // Pin 0 is the output; the inputs follow.
  int GetPinCount() override;
  CBasePin* GetPin(int n) override;

  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME tStart) override;
  STDMETHODIMP Stop() override;

  // IConfigAviMux: the master stream is an input pin number (from 0), -1 for none.
  STDMETHODIMP SetMasterStream(LONG iStream) override;
  STDMETHODIMP GetMasterStream(LONG* pStream) override;
  STDMETHODIMP SetOutputCompatibilityIndex(BOOL fOldIndex) override;
  STDMETHODIMP GetOutputCompatibilityIndex(BOOL* pfOldIndex) override;
  // IConfigInterleaving
  STDMETHODIMP put_Mode(InterleavingMode mode) override;
  STDMETHODIMP get_Mode(InterleavingMode* pMode) override;
  STDMETHODIMP put_Interleaving(const REFERENCE_TIME* prtInterleave, const REFERENCE_TIME* prtPreroll) override;
  STDMETHODIMP get_Interleaving(REFERENCE_TIME* prtInterleave, REFERENCE_TIME* prtPreroll) override;
  // IAMFilterMiscFlags: the mux ends its streams (EC_COMPLETE) and answers the position.
  STDMETHODIMP_(ULONG) GetMiscFlags() override;

  // The size at which a RIFF part is closed and an AVIX part begins (1 GB by default).
  void SetRiffLimit(LONGLONG bytes) { riffLimit_ = bytes; }

  // ---- from the pins ----
  HRESULT ReceiveOn(AviMuxInput* pin, IMediaSample* sample);
  HRESULT EndOn(AviMuxInput* pin);
  void FlushedOn(AviMuxInput* pin);
  void InputConnected();
  CCritSec* filterLock() { return &lock_; }

 private:
  struct IndexEntry {
    LONGLONG offset;  // of the chunk header
    DWORD size;
    bool key;
  };
  struct SuperEntry {
    LONGLONG offset;
    DWORD size;
    DWORD duration;
  };
  struct Queued {
    std::vector<BYTE> data;
    bool key = false;
    LONGLONG period = 0;  // interleave period the chunk belongs to
    REFERENCE_TIME time = 0;
  };
  struct Stream {
    AviMuxInput* pin = nullptr;
    bool video = false;
    bool interleaved = false;  // interleaved DV ('iavs'), counted as video
    std::vector<BYTE> strf;
    DWORD chunkId = 0;
    DWORD handler = 0;
    LONG width = 0, height = 0;
    REFERENCE_TIME frameTime = 0;  // from the format; 0 when unknown
    DWORD blockAlign = 1, avgBytes = 0;
    bool pcm = false;  // bytes count the samples exactly
    bool ended = false;
    std::deque<Queued> queue;
    REFERENCE_TIME lastTime = 0;
    bool anyTime = false;
    REFERENCE_TIME firstStart = 0, lastStart = 0;
    REFERENCE_TIME lastStop = 0;
    bool stops = true;  // every sample had its end time
    ULONGLONG chunks = 0, bytes = 0, chunksFirstRiff = 0;
    DWORD maxChunk = 0;
    std::vector<IndexEntry> segment;  // this RIFF part
    std::vector<SuperEntry> super;
  };
  struct Idx1 {
    DWORD id, flags, offset, size;
  };

  HRESULT StartFile();
  HRESULT WriteChunk(Stream& s, const BYTE* data, DWORD size, bool key);
  HRESULT CloseSegment(bool last);
  HRESULT OpenSegment();
  HRESULT Drain(bool all);
  void Release(Queued& q);
  HRESULT Finish();
  std::vector<BYTE> BuildHeader();
  size_t HeaderSize();
  void StreamRate(const Stream& s, DWORD* scale, DWORD* rate, DWORD* length);
  REFERENCE_TIME StreamDuration(const Stream& s);
  double MasterDrift(const Stream& s);
  bool AllEnded() const;

  CCritSec lock_;
  CCritSec muxLock_;  // the file state below
  std::vector<std::unique_ptr<AviMuxInput>> inputs_;
  AviMuxOutput output_;
  IUnknown* position_ = nullptr;  // the seeking pass-through (aggregated)
  CRendererPosPassThru* passThru_ = nullptr;

  // settings
  LONG master_ = -1;
  BOOL oldIndex_ = TRUE;
  InterleavingMode mode_ = INTERLEAVE_FULL;
  REFERENCE_TIME interleave_ = 10000000, preroll_ = 0;
  LONGLONG riffLimit_ = 1LL << 30;

  // the file being written
  PositionedOutput out_;
  std::vector<Stream> streams_;
  std::vector<Idx1> idx1_;
  bool started_ = false, finished_ = false, completed_ = false;
  LONGLONG end_ = 0;        // where the next chunk goes
  LONGLONG riffPos_ = 0;    // this part's RIFF header
  LONGLONG moviPos_ = 0;    // this part's movi LIST header
  int segments_ = 0;
  DWORD firstRiffSize_ = 0, firstMoviSize_ = 4;
  size_t headerSize_ = 0;
  bool writing_ = false;    // the output is connected
  REFERENCE_TIME maxPosition_ = 0;
  HRESULT error_ = S_OK;
  bool errorReported_ = false;
  std::vector<std::vector<BYTE>> spare_;  // recycled chunk buffers
};

}  // namespace zrdshow
