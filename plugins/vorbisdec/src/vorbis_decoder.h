// CVorbisDecoder: Vorbis audio to interleaved 16-bit or 32-bit float PCM over libvorbis. Takes
// one packet per sample with the headers in band (MEDIASUBTYPE_Vorbis), or a "ZV"-framed byte
// stream with the headers in the wave format block (MEDIASUBTYPE_VorbisFramed and
// MEDIASUBTYPE_VorbisHeaders, which differ only in how positions are re-based after a
// discontinuity). Seeking is handed through to the upstream filter.
#pragma once

#include <streams.h>
#include <vorbis/codec.h>

#include <vector>

#include "vorbis_stream.h"
#include "vorbis_types.h"
#include "zr_cmnimp.h"
#include "zr_seekpass.h"
#include "zv_parser.h"

namespace zvorbis {

class CVorbisDecoder;

class CVorbisTransformInputPin final : public CTransformInputPin {
 public:
  CVorbisTransformInputPin(const TCHAR* object, CVorbisDecoder* filter, HRESULT* phr, LPCWSTR name);
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
};

class CVorbisTransformOutputPin final : public CTransformOutputPin {
 public:
  CVorbisTransformOutputPin(const TCHAR* object, CVorbisDecoder* filter, HRESULT* phr, LPCWSTR name);
  // IMediaPosition and IMediaSeeking are the filter's.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

 private:
  CVorbisDecoder* decoder_;
};

// The seeking pass-through's trace lines in this module.
class CVorbisSeekHooks final : public CSeekingPassThruHooks {
 public:
  void OnSetPositions(const LONGLONG* requestedStart) override;
  void OnInit(CMyPosPassThru& pass) override;
  void OnInitFailed(HRESULT hr) override;
};

// Carries the common control interface and a persistent-stream base, neither of which
// QueryInterface hands out; they store nothing.
class CVorbisDecoder final : public CTransformFilter,
                             public ISpecifyPropertyPages,
                             public IZMAVBase,
                             public CZDAVCmnImp,
                             public CPersistStream {
 public:
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  ~CVorbisDecoder() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  CBasePin* GetPin(int n) override;

  // IZMAVBase, ISpecifyPropertyPages
  STDMETHODIMP GetName(BSTR* name) override;
  STDMETHODIMP GetPages(CAUUID* pages) override;

  // IPersist of the filter and of the persistent stream.
  STDMETHODIMP GetClassID(CLSID* clsid) override { return CTransformFilter::GetClassID(clsid); }

  // IZMMCommon: the settings answer E_NOTIMPL; the rest reports the pins and formats.
  STDMETHODIMP get_FilterName(BSTR* name) override { return GetName(name); }
  STDMETHODIMP ExportSettings(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP ImportSettings(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP LoadSettings() override { return E_NOTIMPL; }
  STDMETHODIMP CommitSettings() override { return E_NOTIMPL; }
  STDMETHODIMP LoadFromMemory(signed char*) override { return E_NOTIMPL; }
  STDMETHODIMP WriteToMemory(signed char*, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_FilterState(LONG* value) override;
  STDMETHODIMP get_InputPinsCount(LONG* value) override;
  STDMETHODIMP get_OutputPinsCount(LONG* value) override;
  STDMETHODIMP get_InputPinName(LONG pin, BSTR* name) override;
  STDMETHODIMP get_OutputPinName(LONG pin, BSTR* name) override;
  STDMETHODIMP get_IsVornInputPinConnected(LONG pin, VARIANT_BOOL* value) override;
  STDMETHODIMP get_IsVornOutputPinConnected(LONG pin, VARIANT_BOOL* value) override;
  STDMETHODIMP get_InputPinStreamType(LONG pin, LONG* value) override;
  STDMETHODIMP get_OutputPinStreamType(LONG pin, LONG* value) override;
  STDMETHODIMP get_InChannels(LONG pin, LONG* value) override;
  STDMETHODIMP get_OutChannels(LONG pin, LONG* value) override;
  STDMETHODIMP get_InBitsPerSample(LONG pin, LONG* value) override;
  STDMETHODIMP get_OutBitsPerSample(LONG pin, LONG* value) override;

  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT GetMediaType(int position, CMediaType* mt) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
  HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* mt) override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

 private:
  CVorbisDecoder(LPUNKNOWN outer, HRESULT* phr);

  // A framed packet: decoded and delivered with the times of its order number.
  HRESULT ProcessPacket(IMediaSample* input, const ZVPacket& packet);
  HRESULT DecodeAndDeliver(CVorbisSampleSlot* slot, bool endOfStream);
  void ProcessHeaderPacket(const CVorbisSampleSlot& slot);
  HRESULT VorbisInit();
  // Ends the output's stream once for a stream that cannot be decoded.
  void EndUndecodable();
  void VorbisClear();
  void ClearFramed();
  // Decoded frames into the buffer (capacity in frames); bytes written.
  HRESULT ReadFrames(BYTE* out, long capacity, long limit, long* bytes);

  bool framed_ = false;
  int rebaseKind_ = 2;
  bool discontinuityPending_ = false;

  // Framed decoder: info and comment made at start of streaming, the rest once the headers of the
  // format block were taken.
  vorbis_info framedInfo_{};
  vorbis_comment framedComment_{};
  vorbis_dsp_state framedDsp_{};
  vorbis_block framedBlock_{};
  bool framedInfoInit_ = false;
  bool framedReady_ = false;

  // In-band decoder, made from the header copies on the first audio packet.
  vorbis_info info_{};
  vorbis_comment comment_{};
  vorbis_dsp_state dsp_{};
  vorbis_block block_{};
  bool inbandInit_ = false;
  // The stream's headers do not decode: its samples are dropped and its end was told downstream
  // (streaming thread; the end again after each flush).
  bool undecodable_ = false;
  bool undecodableEnded_ = false;
  std::vector<uint8_t> headers_[3];
  bool haveHeader_[3] = {false, false, false};
  int64_t packetCounter_ = 3;
  long lastBlockSize_ = 0;  // of the last audio packet since the decoder was built

  bool gainOn_ = false;
  float gain_ = 1.0f;
  bool outputFloat_ = false;
  std::vector<int> channelMap_;
  int outChannels_ = 0, bytesPerSample_ = 2, formatTag_ = WAVE_FORMAT_PCM;
  BYTE inputFormat_[18] = {};

  CZVPacketParser parser_;
  CVorbisTimeStamper stamper_;
  CVorbisSampleQueue queue_;

  CVorbisSeekHooks seekHooks_;
  CSeekingPassThruSlot seeking_;
};

}  // namespace zvorbis
