/*
 * Decodes Vorbis to 16-bit or float PCM inside a DirectShow transform filter, on one of two paths
 * that StartStreaming picks from the input subtype. On the framed path the headers come from the
 * format block, and Receive parses packets out of the samples and stamps their frames by count. On
 * the in-band path headers and audio arrive as samples, and each sample is held until the next one
 * or the end of the stream, so that the last can be cut at its stop time. Either way the stream's
 * channel count must equal that of the connected output type.
 */
#include "vorbis_decoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "vorbis_pcm.h"
#include "vorbis_trace.h"

namespace zvorbis {

namespace {

// Enough for any packet in stereo float: two neighbouring blocks of 8192 complete 4096 frames,
// which take 32768 bytes at 8 bytes a frame.
constexpr long kOutputBufferSize = 0xFFFF;

// Assembled from bytes, so the fields may lie at any alignment in the format block.
uint16_t U16(const BYTE* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const BYTE* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

bool IsFramedSubtype(const GUID& s) {
  return IsEqualGUID(s, MEDIASUBTYPE_VorbisFramed) || IsEqualGUID(s, MEDIASUBTYPE_VorbisHeaders);
}

// The mask test holds only for powers of two: 256 & 255 is 0, while 384 & 383 is 256 and is
// refused. The negative error codes of vorbis_packet_blocksize fail the lower bound.
bool IsValidVorbisBlockSize(long bs) { return bs >= 64 && bs <= 8192 && (bs & (bs - 1)) == 0; }

// The identification header (the first of the three packets) when the format block carries the
// headers: after the 24 bytes of a VorbisFormat, or at kFramedHeadersOffset of the framed wave
// format. nullptr when there is none or it is not one.
const BYTE* IdentificationHeader(const CMediaType& mt) {
  const BYTE* f = mt.Format();
  size_t n = mt.FormatLength();
  bool vorbisFormat = IsEqualGUID(*mt.FormatType(), FORMAT_VorbisFormat);
  // Only the first header's length is needed here, since the identification header is stored
  // first.
  size_t lengths = vorbisFormat ? 12 : kFramedLengthsOffset, at = vorbisFormat ? 24 : kFramedHeadersOffset;
  if (!f || n < at) return nullptr;
  size_t len = U32(f + lengths);
  constexpr size_t kIdentificationBytes = 30;
  // The test above guarantees n >= at, so the subtraction cannot wrap, whereas at + len might on a
  // huge length. Thirty bytes cover every field read below.
  if (len < kIdentificationBytes || len > n - at) return nullptr;
  const BYTE* h = f + at;
  // Byte 0 is the packet type, byte 11 the channel count and bytes 12 to 15 the rate. A zero in
  // either of the last two makes the caller fall back to the declared rate.
  if (h[0] != 1 || std::memcmp(h + 1, "vorbis", 6) != 0 || h[11] == 0 || U32(h + 12) == 0) return nullptr;
  return h;
}

// Channels and rate of an accepted input type: the VorbisFormat fields or the wave format's; the
// rate is the stream's identification header's when the format block carries it (the container's
// field may be wrong). A stream of other channels than declared does not start.
void InputChannelsAndRate(const CMediaType& mt, int* channels, DWORD* rate) {
  const BYTE* f = mt.Format();
  // The rate lies at byte 4 in both layouts, but the channel count is at byte 0 of a VorbisFormat
  // and at byte 2 of a wave format. The type must have passed CheckInputType, whose length checks
  // cover these 8 bytes.
  if (IsEqualGUID(*mt.FormatType(), FORMAT_VorbisFormat))
    *channels = U16(f);
  else
    *channels = U16(f + 2);
  const BYTE* h = IdentificationHeader(mt);
  *rate = h ? U32(h + 12) : U32(f + 4);
}

const WAVEFORMATEX* WaveOf(const CMediaType& mt) {
  if (!IsEqualGUID(*mt.FormatType(), FORMAT_WaveFormatEx) || mt.FormatLength() < sizeof(WAVEFORMATEX))
    return nullptr;
  return reinterpret_cast<const WAVEFORMATEX*>(mt.Format());
}

}  // namespace

// ---- pins ----

CVorbisTransformInputPin::CVorbisTransformInputPin(const TCHAR* object, CVorbisDecoder* filter, HRESULT* phr,
                                                   LPCWSTR name)
    : CTransformInputPin(object, filter, phr, name) {}

STDMETHODIMP CVorbisTransformInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) {
  if (!props) return E_POINTER;
  Trace("\n GetAllocatorRequirements ");
  props->cBuffers = 3;
  props->cbBuffer = 0;
  props->cbAlign = 0;
  props->cbPrefix = 0;
  return S_OK;
}

CVorbisTransformOutputPin::CVorbisTransformOutputPin(const TCHAR* object, CVorbisDecoder* filter, HRESULT* phr,
                                                     LPCWSTR name)
    : CTransformOutputPin(object, filter, phr, name), decoder_(filter) {}

// Seeking requests reach a decoder through its output pin. They go to the filter, whose own query
// answers them with the pass-through object tied to the input pin.
STDMETHODIMP CVorbisTransformOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IMediaPosition || riid == IID_IMediaSeeking) return decoder_->QueryInterface(riid, ppv);
  return CTransformOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

// ---- seeking trace ----

void CVorbisSeekHooks::OnSetPositions(const LONGLONG* requestedStart) {
  Trace("\n DecVorbis SetPositions(%s)", TimeText(requestedStart ? *requestedStart : 0));
}

void CVorbisSeekHooks::OnInit(CMyPosPassThru& pass) {
  // Spares the position query, which has no use but the trace.
  if (!Tracing()) return;
  LONGLONG current = 0;
  pass.GetCurrentPosition(&current);
  Trace("\n Current Position ... %s", TimeText(current));
}

void CVorbisSeekHooks::OnInitFailed(HRESULT hr) { ZV_TRACE_HR(hr); }

// ---- the filter ----

CUnknown* CALLBACK CVorbisDecoder::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  auto* f = new (std::nothrow) CVorbisDecoder(outer, phr);
  // A failure inside the constructor is also reported through phr, but with an object returned;
  // the base class factory deletes it in that case.
  if (!f && phr) *phr = E_OUTOFMEMORY;
  return f;
}

CVorbisDecoder::CVorbisDecoder(LPUNKNOWN outer, HRESULT* phr)
    : CTransformFilter(nullptr, outer, CLSID_VornVorbisDecoder), CZDAVCmnImp(nullptr), CPersistStream(outer, phr) {
  // Asking for a pin now makes a failure to create it show at construction instead of at the first
  // connection.
  if (!GetPin(0) && phr) *phr = E_OUTOFMEMORY;
}

CVorbisDecoder::~CVorbisDecoder() {
  // Both calls do nothing when their decoder was never set up or has already been cleared.
  ClearFramed();
  VorbisClear();
}

CBasePin* CVorbisDecoder::GetPin(int n) {
  return PinOfPair<CVorbisTransformInputPin, CVorbisTransformOutputPin>(n, this, TEXT("Vorbis input"), u"XForm In",
                                                                        TEXT("Vorbis output"), u"XForm Out");
}

STDMETHODIMP CVorbisDecoder::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (CSeekingPassThruSlot::Handles(riid)) return seeking_.Query(GetOwner(), GetPin(0), riid, ppv, &seekHooks_);
  if (riid == IID_IZMAVBase) return GetInterface(static_cast<IZMAVBase*>(this), ppv);
  if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CVorbisDecoder::GetName(BSTR* name) {
  if (!name) return E_POINTER;
  *name = SysAllocString(ZV_VORBIS_DECODER_NAME);
  return *name ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CVorbisDecoder::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  pages->cElems = 0;
  // The array is allocated with CoTaskMemAlloc because the caller frees it. The count stays 0
  // until the allocation has succeeded, so a failure leaves a consistent empty list.
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  if (!pages->pElems) return E_OUTOFMEMORY;
  pages->cElems = 1;
  pages->pElems[0] = CLSID_VornVorbisAboutPage;
  return S_OK;
}

// ---- negotiation ----

HRESULT CVorbisDecoder::CheckInputType(const CMediaType* mt) {
  if (!IsEqualGUID(*mt->Type(), MEDIATYPE_Audio)) {
    ZV_TRACE_ERROR(" Type ");
    return E_FAIL;
  }
  const GUID& sub = *mt->Subtype();
  if (!IsEqualGUID(sub, MEDIASUBTYPE_Vorbis) && !IsFramedSubtype(sub)) {
    ZV_TRACE_ERROR(" Subtype ");
    return E_FAIL;
  }
  const GUID& ft = *mt->FormatType();
  if (IsEqualGUID(ft, FORMAT_VorbisFormat)) {
    // Channel count and rate are read from it.
    if (mt->FormatLength() < 8 || !mt->Format()) {
      ZV_TRACE_ERROR(" FormatType ");
      return E_FAIL;
    }
    return S_OK;
  }
  if (!IsEqualGUID(ft, FORMAT_WaveFormatEx) || mt->FormatLength() < sizeof(WAVEFORMATEX) || !mt->Format()) {
    ZV_TRACE_ERROR(" FormatType ");
    return E_FAIL;
  }
  const auto* w = reinterpret_cast<const WAVEFORMATEX*>(mt->Format());
  // A wave format is accepted only with the framed tag, even when the subtype is the in-band one;
  // in-band streams are otherwise described by a VorbisFormat.
  if (w->wFormatTag != kWaveFormatVorbisFramed) {
    ZV_TRACE_ERROR(" wFormatTag ");
    return E_FAIL;
  }
  if (w->nChannels != 1 && w->nChannels != 2) {
    ZV_TRACE_ERROR(" Unsupported Number of Channels .... ");
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CVorbisDecoder::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  HRESULT hr = CheckInputType(mtIn);
  if (FAILED(hr)) {
    ZV_TRACE_ERROR(" CheckInputType() ");
    return hr;
  }
  if (!IsEqualGUID(*mtOut->Type(), MEDIATYPE_Audio)) {
    ZV_TRACE_ERROR("mtOut->Type()");
    return E_INVALIDARG;
  }
  if (!IsEqualGUID(*mtOut->Subtype(), MEDIASUBTYPE_WAVE) && !IsEqualGUID(*mtOut->Subtype(), MEDIASUBTYPE_PCM)) {
    ZV_TRACE_ERROR("mtOut->Subtype()");
    return E_INVALIDARG;
  }
  const WAVEFORMATEX* out = WaveOf(*mtOut);
  if (!out) {
    ZV_TRACE_ERROR("mtOut->FormatType");
    return E_INVALIDARG;
  }
  int channels = 0;
  DWORD rate = 0;
  InputChannelsAndRate(*mtIn, &channels, &rate);
  // Nothing here resamples, so a 48000 Hz output for a 44100 Hz stream is refused. Channels are
  // not compared at this point; a mismatch is caught when the stream's headers are read.
  if (rate != out->nSamplesPerSec) {
    ZV_TRACE_ERROR(IsEqualGUID(*mtIn->Subtype(), MEDIASUBTYPE_Vorbis)
                       ? "pVorbisFormat->nSamplesPerSec != pwfOut->nSamplesPerSec"
                       : "pWaveFormatEx->nSamplesPerSec != pwfOut->nSamplesPerSec");
    return E_INVALIDARG;
  }
  return S_OK;
}

// Offers two types, 16-bit PCM at position 0 and 32-bit float at position 1, both with the input's
// channels and rate. Stereo at 44100 Hz gives a block align of 4 and 176400 bytes a second for the
// first, 8 and 352800 for the second. Both carry the PCM subtype, so only the format tag and depth
// tell them apart.
HRESULT CVorbisDecoder::GetMediaType(int position, CMediaType* mt) {
  if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
  if (position < 0) return E_INVALIDARG;
  if (position > 1) return VFW_S_NO_MORE_ITEMS;
  int channels = 0;
  DWORD rate = 0;
  InputChannelsAndRate(m_pInput->CurrentMediaType(), &channels, &rate);
  DWORD bytes = position == 0 ? 2 : 4;
  auto* w = reinterpret_cast<WAVEFORMATEX*>(mt->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  if (!w) return E_OUTOFMEMORY;
  std::memset(w, 0, sizeof *w);
  w->wFormatTag = position == 0 ? WAVE_FORMAT_PCM : WAVE_FORMAT_IEEE_FLOAT;
  w->nChannels = WORD(channels);
  w->nSamplesPerSec = rate;
  w->nAvgBytesPerSec = rate * DWORD(channels) * bytes;
  w->nBlockAlign = WORD(DWORD(channels) * bytes);
  w->wBitsPerSample = WORD(8 * bytes);
  w->cbSize = 0;
  mt->SetType(&MEDIATYPE_Audio);
  mt->SetSubtype(&MEDIASUBTYPE_PCM);
  mt->SetFormatType(&FORMAT_WaveFormatEx);
  mt->SetTemporalCompression(FALSE);
  mt->SetSampleSize(w->nAvgBytesPerSec);
  return S_OK;
}

HRESULT CVorbisDecoder::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) {
  if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
  // The downstream pin's wishes for count and size are overridden. With a single buffer, decoding
  // waits until the renderer has released the previous output sample.
  props->cBuffers = 1;
  props->cbBuffer = kOutputBufferSize;
  if (props->cbAlign < 1) props->cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = allocator->SetProperties(props, &actual);
  if (FAILED(hr)) {
    ZV_TRACE_ERROR(" pAlloc->SetProperties ");
    return hr;
  }
  // SetProperties may succeed and still grant less than was asked, so the actual values decide.
  if (actual.cBuffers < props->cBuffers || actual.cbBuffer < props->cbBuffer) {
    ZV_TRACE_ERROR(" pProperties->cBuffers ");
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CVorbisDecoder::SetMediaType(PIN_DIRECTION direction, const CMediaType* mt) {
  // outputFloat_ and channelMap_ serve the in-band path, and the map's size is the channel count
  // that VorbisInit demands of the stream. The framed path uses the fields StartStreaming reads
  // from the connected type.
  if (direction == PINDIR_OUTPUT) {
    const WAVEFORMATEX* w = WaveOf(*mt);
    outputFloat_ = w && w->wBitsPerSample == 32;
    channelMap_ = ChannelMap(w ? w->nChannels : 0);
    return S_OK;
  }
  std::memset(inputFormat_, 0, sizeof inputFormat_);
  // The copy is bounded by both sizes; a shorter format block leaves the rest of inputFormat_ zero
  // from the memset.
  std::memcpy(inputFormat_, mt->Format(), std::min<size_t>(sizeof inputFormat_, mt->FormatLength()));
  // A new input type can change rate or channels under an existing output connection, so the
  // output is reconnected with the 16-bit type built from the new input.
  if (m_pOutput && m_pOutput->IsConnected()) {
    CMediaType out;
    if (SUCCEEDED(GetMediaType(0, &out))) ReconnectPin(m_pOutput, &out);
  }
  return S_OK;
}

// ---- streaming ----

void CVorbisDecoder::ClearFramed() {
  // Two flags are needed because a start can fail after the info is initialised but before the
  // synthesis state exists. The block and dsp go first, since the dsp keeps a pointer to the info
  // that is cleared last.
  if (framedReady_) {
    vorbis_block_clear(&framedBlock_);
    vorbis_dsp_clear(&framedDsp_);
    framedReady_ = false;
  }
  if (framedInfoInit_) {
    vorbis_comment_clear(&framedComment_);
    vorbis_info_clear(&framedInfo_);
    framedInfoInit_ = false;
  }
}

HRESULT CVorbisDecoder::StartStreaming() {
  discontinuityPending_ = false;
  undecodable_ = undecodableEnded_ = false;
  // Releases what an earlier run may have left, as the init calls below would overwrite the
  // structures and leak their memory.
  ClearFramed();
  vorbis_info_init(&framedInfo_);
  vorbis_comment_init(&framedComment_);
  framedInfoInit_ = true;
  framed_ = false;
  const CMediaType& in = m_pInput->CurrentMediaType();
  const GUID& sub = *in.Subtype();
  // In-band headers come with the samples, so those of an earlier run are forgotten and the
  // decoder is built only when the first audio packet is decoded.
  if (IsEqualGUID(sub, MEDIASUBTYPE_Vorbis)) {
    rebaseKind_ = 2;
    queue_.Clear();
    for (int i = 0; i < 3; ++i) {
      headers_[i].clear();
      haveHeader_[i] = false;
    }
    VorbisClear();
  } else {
    // Receive tests only for the value 1: streams of that kind have the stamper rebased on the
    // packet order after a discontinuity.
    rebaseKind_ = IsEqualGUID(sub, MEDIASUBTYPE_VorbisFramed) ? 0 : 1;
    framed_ = true;
  }
  const WAVEFORMATEX* out = WaveOf(m_pOutput->CurrentMediaType());
  outChannels_ = out ? out->nChannels : 0;
  bytesPerSample_ = out ? out->wBitsPerSample / 8 : 0;
  formatTag_ = out ? out->wFormatTag : 0;
  if (framed_) {
    // The three headers from the format block, each length checked against the block.
    const BYTE* f = in.Format();
    size_t n = in.FormatLength();
    if (n < kFramedHeadersOffset) {
      ZV_TRACE_ERROR(" vorbis_synthesis_headerin ");
      ClearFramed();
      return VFW_E_INVALIDMEDIATYPE;
    }
    // The headers lie back to back from this offset, with their lengths in three 32-bit fields at
    // kFramedLengthsOffset. at never exceeds n, so n - at cannot wrap: with 100 bytes left, a
    // length of 30 leaves 70 and a following 80 is refused.
    size_t at = kFramedHeadersOffset;
    for (int i = 0; i < 3; ++i) {
      size_t len = U32(f + kFramedLengthsOffset + 4 * i);
      ogg_packet op{};
      if (len > n - at) {
        ZV_TRACE_ERROR(" vorbis_synthesis_headerin ");
        ClearFramed();
        return VFW_E_INVALIDMEDIATYPE;
      }
      op.packet = const_cast<unsigned char*>(f + at);
      op.bytes = long(len);
      // libvorbis accepts the identification header only when it is flagged as the beginning of
      // the stream.
      op.b_o_s = i == 0;
      op.packetno = i;
      if (vorbis_synthesis_headerin(&framedInfo_, &framedComment_, &op) < 0) {
        // A decoder without its headers must not run: the start fails.
        ZV_TRACE_ERROR(" vorbis_synthesis_headerin ");
        ClearFramed();
        return VFW_E_INVALIDMEDIATYPE;
      }
      at += len;
    }
    // ConvertFramedPcm is told outChannels_ and reads that many channel pointers from libvorbis,
    // which supplies only as many as the stream has.
    if (framedInfo_.channels != outChannels_) {
      ZV_TRACE_ERROR(" rate or no. of channels are zero or less ");
      ClearFramed();
      return VFW_E_TYPE_NOT_ACCEPTED;
    }
    if (vorbis_synthesis_init(&framedDsp_, &framedInfo_) != 0) {
      ClearFramed();
      return VFW_E_INVALIDMEDIATYPE;
    }
    vorbis_block_init(&framedDsp_, &framedBlock_);
    // Set only once both dsp and block exist, because ClearFramed relies on it to know what to
    // free and Receive refuses data without it.
    framedReady_ = true;
    parser_.Reset();
  }
  discontinuityPending_ = false;
  stamper_.Init(out ? out->nSamplesPerSec : 0);
  return S_OK;
}

HRESULT CVorbisDecoder::StopStreaming() {
  ClearFramed();
  VorbisClear();
  for (int i = 0; i < 3; ++i) {
    headers_[i].clear();
    // clear() alone would keep the capacity; this gives back the memory of the codebook header
    // while the filter is stopped.
    headers_[i].shrink_to_fit();
    haveHeader_[i] = false;
  }
  return S_OK;
}

HRESULT CVorbisDecoder::Receive(IMediaSample* sample) {
  REFERENCE_TIME start = 0, stop = 0;
  sample->GetTime(&start, &stop);
  const AM_SAMPLE2_PROPERTIES* props = m_pInput->SampleProps();
  // Samples of any other stream carry no Vorbis data and are passed on untouched.
  if (props->dwStreamId != AM_STREAM_MEDIA) return m_pOutput->Deliver(sample);
  if (framed_) {
    if (!framedReady_) return VFW_E_WRONG_STATE;
    // Kept in a member because a sample may complete no packet; the mark then waits for the first
    // packet that comes out of a later one.
    if (sample->IsDiscontinuity() == S_OK) discontinuityPending_ = true;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    long length = sample->GetActualDataLength();
    parser_.SetInput(data, data && length > 0 ? size_t(length) : 0);
    ZVPacket packet;
    while (parser_.GetNextPacket(&packet)) {
      // The rebase has to come before ProcessPacket, which adds this packet to the stamper and
      // asks it for times.
      if (discontinuityPending_ && rebaseKind_ == 1) stamper_.Rebase(packet.order);
      discontinuityPending_ = false;
      HRESULT hr = ProcessPacket(sample, packet);
      if (FAILED(hr)) {
        // The parser was given the sample's own memory, which may be reused once Receive returns,
        // so it must not keep the pointer.
        parser_.SetInput(nullptr, 0);
        return hr;
      }
    }
    parser_.SetInput(nullptr, 0);
    return S_OK;
  }
  // Samples of an undecodable stream are swallowed with success, so upstream keeps running. After
  // a flush the first of them sends the end of stream again.
  if (undecodable_) {
    EndUndecodable();
    return S_OK;
  }
  // Popping before pushing keeps the decoder one sample behind: the first call decodes nothing,
  // the second decodes the first sample. The newest stays queued until it is known whether another
  // follows it.
  CVorbisSampleSlot* slot = queue_.Pop();
  HRESULT hr = queue_.Push(sample);
  if (FAILED(hr)) return ZV_TRACE_HR(hr);
  return slot ? DecodeAndDeliver(slot, false) : S_OK;
}

HRESULT CVorbisDecoder::ProcessPacket(IMediaSample* input, const ZVPacket& packet) {
  ogg_packet op{};
  op.packet = const_cast<unsigned char*>(packet.data);
  op.bytes = long(packet.size);
  op.packetno = packet.order;
  long bs = vorbis_packet_blocksize(&framedInfo_, &op);
  // A bad packet is dropped before it reaches the stamper or libvorbis, and success is returned so
  // that the remaining packets of the sample are still decoded.
  if (!IsValidVorbisBlockSize(bs)) {
    ZV_TRACE_ERROR(" invaild blcok size !!!!!! ");
    return S_OK;
  }
  // The stamper must hold this packet's block size before GetTimes is called for its frames.
  stamper_.AddPacket(int(bs), packet.order);
  if (vorbis_synthesis(&framedBlock_, &op) == 0) vorbis_synthesis_blockin(&framedDsp_, &framedBlock_);
  float** pcm = nullptr;
  int n;
  // The first packet after a start yields no frames, because libvorbis needs two overlapping
  // blocks before any sample is complete.
  while ((n = vorbis_synthesis_pcmout(&framedDsp_, &pcm)) > 0) {
    IMediaSample* out = nullptr;
    // The new sample starts with the input sample's properties, so its time and discontinuity flag
    // are replaced below.
    HRESULT hr = InitializeOutputSample(input, &out);
    if (FAILED(hr)) return ZV_TRACE_HR(hr);
    BYTE* buffer = nullptr;
    out->GetPointer(&buffer);
    long frameBytes = long(bytesPerSample_) * outChannels_;
    // Never more frames than the buffer holds, by what is declared or written (16-bit or float
    // whatever the declared depth); the rest comes on the next round.
    long written = long(std::max(bytesPerSample_, formatTag_ == WAVE_FORMAT_IEEE_FLOAT ? 4 : 2)) * outChannels_;
    // Stereo float takes 8 bytes a frame, so a 65535-byte buffer holds 8191 frames and a packet's
    // 4096 fit in one round.
    if (written > 0 && long(n) * written > out->GetSize()) n = int(out->GetSize() / written);
    // Not even one frame fits. Going on would loop forever, as reading 0 frames leaves the same
    // ones ready.
    if (n <= 0) {
      out->Release();
      return ZV_TRACE_HR(VFW_E_BUFFER_OVERFLOW);
    }
    ConvertFramedPcm(buffer, pcm, formatTag_, n, outChannels_);
    hr = out->SetActualDataLength(n * frameBytes);
    if (FAILED(hr)) {
      out->Release();
      return ZV_TRACE_HR(hr);
    }
    REFERENCE_TIME start, stop;
    stamper_.GetTimes(&start, &stop);
    Trace(" o/p=%d (%s,%s)", n, TimeText(start), TimeText(stop));
    out->SetTime(&start, &stop);
    out->SetDiscontinuity(FALSE);
    m_pOutput->Deliver(out);
    m_bSampleSkipped = FALSE;
    out->Release();
    // The pcm pointers refer to libvorbis's own buffers, so the frames are given back only after
    // conversion. Only n are consumed, and the next round starts at the rest.
    vorbis_synthesis_read(&framedDsp_, n);
  }
  return S_OK;
}

void CVorbisDecoder::ProcessHeaderPacket(const CVorbisSampleSlot& slot) {
  // The caller has made sure the packet is not empty. Types 1, 3 and 5 map to slots 0, 1 and 2; an
  // odd type outside these, such as 7, is ignored.
  int type = slot.data[0] & 7;
  int index = type == 1 ? 0 : type == 3 ? 1 : type == 5 ? 2 : -1;
  if (index < 0) return;
  Trace(index == 0 ? "\n Process PACKET_TYPE_HEADER ..." : index == 1 ? "\n Process PACKET_TYPE_COMMENT ..."
                                                                      : "\n Process PACKET_TYPE_CODEBOOK ...");
  // Only the first length bytes belong to the packet. A repeated header replaces the stored one
  // but takes effect only at the next VorbisInit.
  headers_[index].assign(slot.data.begin(), slot.data.begin() + ptrdiff_t(slot.length));
  haveHeader_[index] = true;
}

HRESULT CVorbisDecoder::VorbisInit() {
  Trace("\n VorbisInit");
  // An audio packet that arrives before all three headers fails here, and DecodeAndDeliver then
  // gives the whole stream up.
  if (!haveHeader_[0] || !haveHeader_[1] || !haveHeader_[2]) return E_FAIL;
  VorbisClear();
  vorbis_info_init(&info_);
  vorbis_comment_init(&comment_);
  for (int i = 0; i < 3; ++i) {
    ogg_packet op{};
    op.packet = headers_[i].data();
    op.bytes = long(headers_[i].size());
    op.b_o_s = i == 0;
    op.packetno = i;
    if (vorbis_synthesis_headerin(&info_, &comment_, &op) < 0) {
      vorbis_comment_clear(&comment_);
      vorbis_info_clear(&info_);
      return E_FAIL;
    }
  }
  // The stream's own channel count must be the output's: the channel map is sized by the output.
  if (info_.channels <= 0 || info_.channels != int(channelMap_.size())) {
    ZV_TRACE_ERROR(" rate or no. of channels are zero or less ");
    vorbis_comment_clear(&comment_);
    vorbis_info_clear(&info_);
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  if (vorbis_synthesis_init(&dsp_, &info_) != 0) {
    vorbis_comment_clear(&comment_);
    vorbis_info_clear(&info_);
    return E_FAIL;
  }
  vorbis_block_init(&dsp_, &block_);
  // VorbisClear frees all four structures on the strength of this flag, so the failures above,
  // where only some exist, clean up by hand.
  inbandInit_ = true;
  // The headers were packets 0 to 2, so audio is numbered from 3.
  packetCounter_ = 3;
  // Zero means there is no previous block, so the first audio packet counts as completing no
  // samples.
  lastBlockSize_ = 0;
  gainOn_ = false;
  // LWING_GAIN wins when both comments are present, and without either no gain is applied. The
  // value is parsed by strtod, which stops at the first character that is not part of a number:
  // "0.5 dB" gives 0.5.
  const char* field = vorbis_comment_query_count(&comment_, "LWING_GAIN") > 0 ? "LWING_GAIN"
                      : vorbis_comment_query_count(&comment_, "POSTGAIN") > 0 ? "POSTGAIN"
                                                                               : nullptr;
  if (field) {
    const char* value = vorbis_comment_query(&comment_, field, 0);
    gainOn_ = true;
    gain_ = value ? float(std::strtod(value, nullptr)) : 0.0f;
  }
  return S_OK;
}

void CVorbisDecoder::VorbisClear() {
  Trace("\n VorbisClear");
  // headers_ is left alone, so the decoder can be rebuilt after a discontinuity without the stream
  // repeating its headers.
  if (!inbandInit_) return;
  vorbis_block_clear(&block_);
  vorbis_dsp_clear(&dsp_);
  vorbis_comment_clear(&comment_);
  vorbis_info_clear(&info_);
  inbandInit_ = false;
}

// capacity and limit are counted in frames, the result in bytes. Every ready frame is consumed
// even on overflow, so that none is left to be taken for part of the next packet.
HRESULT CVorbisDecoder::ReadFrames(BYTE* out, long capacity, long limit, long* bytes) {
  HRESULT result = S_OK;
  long written = 0, taken = 0;
  int channels = info_.channels;
  long frameBytes = long(channels) * (outputFloat_ ? 4 : 2);
  float** pcm = nullptr;
  int n;
  // With a limit of 1000 and rounds of 600 frames, the first round uses 600, the second 400 and
  // later ones 0.
  while ((n = vorbis_synthesis_pcmout(&dsp_, &pcm)) > 0) {
    // Frames past the limit are read and dropped.
    int use = int(std::clamp<long>(limit - taken, 0, n));
    taken += use;
    if (use > 0 && written + use > capacity) {
      // Dropped, not written past the buffer.
      result = VFW_E_BUFFER_OVERFLOW;
    } else if (use > 0) {
      WriteMappedFrames(out + written * frameBytes, pcm, use, channels, channelMap_.data(), outputFloat_, gainOn_,
                        gain_);
      written += use;
    }
    vorbis_synthesis_read(&dsp_, n);
  }
  *bytes = written * frameBytes;
  return result;
}

HRESULT CVorbisDecoder::DecodeAndDeliver(CVorbisSampleSlot* slot, bool endOfStream) {
  // Vorbis header packets have the low bit of their first byte set, audio packets have it clear.
  // Headers are only stored, never decoded here.
  if (slot->length > 0 && (slot->data[0] & 1)) {
    ProcessHeaderPacket(*slot);
    return S_OK;
  }
  // Blocks on either side of a gap must not be overlapped, so the decoder is dropped and rebuilt
  // from the stored headers.
  if (slot->discontinuity) VorbisClear();
  if (!inbandInit_) {
    HRESULT hr = VorbisInit();
    if (FAILED(hr)) {
      // Nothing of this stream can be decoded: the graph is told once and the stream ends here,
      // so that the other streams go on rather than wait for it.
      ZV_TRACE_HR(hr);
      undecodable_ = true;
      NotifyEvent(EC_STREAM_ERROR_STILLPLAYING, hr, 0);
      EndUndecodable();
      return S_OK;
    }
  }
  // Without a start time the packet has no position to decode to.
  if (FAILED(slot->timeResult)) return ZV_TRACE_HR(slot->timeResult);
  ogg_packet op{};
  op.packet = slot->data.data();
  op.bytes = long(slot->length);
  op.e_o_s = 0;  // the last packet's end is cut below, by its stop time
  op.packetno = packetCounter_++;
  // The granule position is where the packet's audio ends: its sound starts at the packet's own
  // time (as ffmpeg times it) and runs for the samples the packet completes (none for the first
  // after a rebuild). The last packet is cut here at its stop time when that comes sooner (its
  // end padding), not by libvorbis's own count of the stream; without a stop time it keeps all.
  long blockSize = vorbis_packet_blocksize(&info_, &op);
  // The overlap completes a quarter of the two block sizes together: 256 followed by 2048 gives
  // 2304 / 4 = 576 samples.
  int64_t completes = blockSize > 0 && lastBlockSize_ > 0 ? (lastBlockSize_ + blockSize) / 4 : 0;
  if (blockSize > 0) lastBlockSize_ = blockSize;
  // At 44100 Hz a start of 10000000 (one second) is sample 44100, and with 576 completed samples
  // the packet ends at 44676. The -1 tells libvorbis that the position is unknown.
  op.granulepos = endOfStream && slot->timeResult != S_OK
                      ? -1
                      : MulDivRound(info_.rate, slot->start, 10000000) + completes;
  if (vorbis_synthesis(&block_, &op) == 0) vorbis_synthesis_blockin(&dsp_, &block_);
  auto discard = [this] {
    float** pcm = nullptr;
    int n;
    while ((n = vorbis_synthesis_pcmout(&dsp_, &pcm)) > 0) vorbis_synthesis_read(&dsp_, n);
  };
  // A null pointer asks only for the number of ready frames and consumes nothing.
  int64_t ready = vorbis_synthesis_pcmout(&dsp_, nullptr);
  if (ready <= 0) return S_OK;
  int64_t first = dsp_.granulepos - ready;  // the position of the first ready sample
  if (slot->start < 0) {
    // Preroll: decoded for the overlap with the next packet; of its sound only what lies at or
    // after time 0 is shown, from 0.
    Trace("  bPreroll ");
    // The whole packet ends at or before time 0, so its sound is thrown away while its block stays
    // in the decoder for the next overlap.
    if (dsp_.granulepos <= 0) {
      discard();
      return S_OK;
    }
    // With 576 ready frames from position -200, 200 are skipped and 376 remain from position 0.
    if (first < 0) {
      vorbis_synthesis_read(&dsp_, int(-first));
      ready += first;
      first = 0;
    }
  }
  int64_t keep = ready;
  // Continuing the example, a stop time of 10100000 is sample 44541, so 441 of the 576 frames are
  // kept. The clamp covers a stop before the first frame or beyond the last.
  if (endOfStream && slot->timeResult == S_OK && completes > 0)
    keep = std::clamp<int64_t>(MulDivRound(info_.rate, slot->stop, 10000000) - first, 0, ready);
  IMediaSample* out = nullptr;
  HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
  if (FAILED(hr)) {
    // Undelivered frames would otherwise add to the next packet's ready count and shift its first
    // position back.
    discard();
    return ZV_TRACE_HR(hr);
  }
  if (info_.rate <= 0) {
    ZV_TRACE_ERROR(" rate or no. of channels are zero or less ");
    out->Release();
    return S_FALSE;
  }
  BYTE* buffer = nullptr;
  out->GetPointer(&buffer);
  // Counted at 4 bytes a sample whatever the output depth, which is exact for float and leaves
  // room to spare for 16-bit. In stereo, 65535 / 2 / 4 gives 8191 frames.
  long capacity = (out->GetSize() / info_.channels) / 4;
  long bytes = 0;
  hr = ReadFrames(buffer, capacity, long(keep), &bytes);
  if (FAILED(hr)) {
    out->Release();
    return ZV_TRACE_HR(hr);
  }
  long frames = bytes / (long(info_.channels) * (outputFloat_ ? 4 : 2));
  out->SetSyncPoint(TRUE);
  out->SetDiscontinuity(FALSE);
  out->SetPreroll(FALSE);
  out->SetActualDataLength(bytes);
  // Both times come from sample positions rather than from the input's duration, so they match the
  // frames really written. Positions 44100 to 44676 at 44100 Hz become 10000000 to 10130612.
  REFERENCE_TIME start = MulDivRound(10000000, first, info_.rate);
  REFERENCE_TIME stop = MulDivRound(10000000, first + frames, info_.rate);
  Trace("\n     OGGOUT:    %4ld S=%s,E=%s", frames, TimeText(start), TimeText(stop));
  out->SetTime(&start, &stop);
  // Downstream's answer goes back through Receive, so upstream learns when to stop sending.
  hr = m_pOutput->Deliver(out);
  if (FAILED(hr)) ZV_TRACE_HR(hr);
  out->Release();
  return hr;
}

void CVorbisDecoder::EndUndecodable() {
  // Downstream gets one end of stream per run or flush; BeginFlush resets the flag.
  if (undecodableEnded_) return;
  undecodableEnded_ = true;
  queue_.Clear();
  m_pOutput->DeliverEndOfStream();
}

HRESULT CVorbisDecoder::EndOfStream() {
  // The base class is skipped here because it would send a second end of stream.
  if (undecodable_) {
    EndUndecodable();
    return S_OK;
  }
  if (!framed_) {
    // The last sample is still queued. It is decoded before the base class passes the end on, and
    // the true flag allows the cut at its stop time.
    if (CVorbisSampleSlot* slot = queue_.Pop()) DecodeAndDeliver(slot, true);
  }
  return CTransformFilter::EndOfStream();
}

HRESULT CVorbisDecoder::BeginFlush() {
  // Must come before the lock: Receive may hold m_csReceive while blocked downstream, and only
  // this flush releases it. Taking the lock first could deadlock.
  HRESULT hr = m_pOutput ? m_pOutput->DeliverBeginFlush() : S_OK;
  CAutoLock receive(&m_csReceive);
  // The flush takes the end downstream back: an undecodable stream ends again after it.
  undecodableEnded_ = false;
  // The held sample belongs to the position before the flush and must not be decoded after it.
  if (!framed_) queue_.Clear();
  return hr;
}

HRESULT CVorbisDecoder::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  if (Tracing()) {
    CMySeekingPassThru* object = seeking_.Object();
    CMyPosPassThru* pass = object ? object->PosPassThru() : nullptr;
    Trace("\nCVorbisDecoder::NewSegment(%s, %f). SeekPosition=%s", TimeText(start), rate,
          pass ? TimeText(pass->LastRequestedStart()) : "?? (NULLPTR)");
  }
  // Framed output is timed by the stamper and needs the segment's start as its base; in-band
  // output takes its times from the samples.
  if (framed_) stamper_.SetBaseFromTime(start);
  return CTransformFilter::NewSegment(start, stop, rate);
}

}  // namespace zvorbis
