// The MPEG-audio, wave and stream converters: each input sample goes out unchanged as a piece of
// a byte stream, stamped with the byte offsets it takes in the target file, so that the file
// writer downstream places it there. The wave converter writes the RIFF header over the first
// bytes when streaming stops; the stream converter may put the video's sequence header first.
#include <dvdmedia.h>
#include <mmreg.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "filters/dest_filters.h"

namespace {

// Appends each unit of a run of units led by big-endian lengths of `lengthBytes` bytes, after a
// start code each. False when the run is cut short; the whole units before the cut are appended.
bool AppendStartCodeUnits(const BYTE* src, size_t size, int lengthBytes, std::vector<BYTE>* out) {
  static const BYTE kStart[] = {0, 0, 0, 1};
  for (size_t at = 0; at < size;) {
    if (size - at < size_t(lengthBytes)) return false;
    size_t n = 0;
    for (int i = 0; i < lengthBytes; ++i) n = (n << 8) | src[at + size_t(i)];
    at += size_t(lengthBytes);
    if (n > size - at) return false;
    out->insert(out->end(), kStart, kStart + 4);
    out->insert(out->end(), src + at, src + at + n);
    at += n;
  }
  return true;
}

// The seeking object the converters hand out: upstream's answers, except that the current
// position is the stream time of the last sample that went through.
class CMuxPosPassThru : public CPosPassThru {
 public:
  CMuxPosPassThru(LPUNKNOWN owner, HRESULT* phr, IPin* input)
      : CPosPassThru(NAME("Converter position"), owner, phr, input) {}

  HRESULT Register(IMediaSample* sample) {
    CAutoLock lock(&lock_);
    REFERENCE_TIME start = 0, stop = 0;
    HRESULT hr = sample->GetTime(&start, &stop);
    if (FAILED(hr)) return hr;
    start_ = start;
    end_ = stop;
    reset_ = false;
    return S_OK;
  }
  void Reset() {
    CAutoLock lock(&lock_);
    start_ = end_ = 0;
    reset_ = true;
  }
  void EndOfStream() {
    {
      CAutoLock lock(&lock_);
      if (reset_) return;
    }
    LONGLONG stop = 0;
    if (FAILED(GetStopPosition(&stop))) return;
    CAutoLock lock(&lock_);
    start_ = end_ = stop;
  }
  HRESULT GetMediaTime(LONGLONG* pStart, LONGLONG* pEnd) override {
    LONGLONG start = 0, end = 0;
    {
      CAutoLock lock(&lock_);
      if (reset_) return E_FAIL;
      start = start_;
      end = end_;
    }
    LONGLONG convStart = start, convEnd = end;
    if (FAILED(ConvertTimeFormat(&convStart, nullptr, start, &TIME_FORMAT_MEDIA_TIME)) ||
        (pEnd && FAILED(ConvertTimeFormat(&convEnd, nullptr, end, &TIME_FORMAT_MEDIA_TIME)))) {
      convStart = start;
      convEnd = end;
    }
    if (pStart) *pStart = convStart;
    if (pEnd) *pEnd = convEnd;
    return S_OK;
  }

 private:
  CCritSec lock_;
  LONGLONG start_ = 0, end_ = 0;
  bool reset_ = true;
};

// MPEG-4 Part 2 video by its four-character code, as coders and splitters name it.
bool IsMpeg4Part2(const CMediaType& mt) {
  if (*mt.Type() != MEDIATYPE_Video || *mt.FormatType() != FORMAT_VideoInfo || !mt.Format() ||
      mt.FormatLength() < sizeof(VIDEOINFOHEADER))
    return false;
  const DWORD tag = reinterpret_cast<const VIDEOINFOHEADER*>(mt.Format())->bmiHeader.biCompression;
  char name[4];
  for (int i = 0; i < 4; ++i) {
    const char c = char((tag >> (8 * i)) & 0xFF);
    name[i] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
  }
  for (const char* known : {"MP4V", "XVID", "DIVX", "DX50", "FMP4"})
    if (std::memcmp(name, known, 4) == 0) return true;
  return false;
}

// Where the sequence header of an MPEG video type lies in its format block (the parameter sets of
// H.264 in start code form, the configuration of MPEG-4 Part 2); false when the
// block is too short for the header's length field or for the length it gives.
bool SequenceHeader(const CMediaType& mt, const BYTE** bytes, ULONG* length) {
  *bytes = nullptr;
  *length = 0;
  const BYTE* block = mt.Format();
  const ULONG blockLength = mt.FormatLength();
  size_t lengthField = 0, headerAt = 0;
  if (*mt.FormatType() == FORMAT_MPEG2Video) {
    lengthField = offsetof(MPEG2VIDEOINFO, cbSequenceHeader);
    headerAt = offsetof(MPEG2VIDEOINFO, dwSequenceHeader);
  } else if (*mt.FormatType() == FORMAT_MPEGVideo) {
    lengthField = offsetof(MPEG1VIDEOINFO, cbSequenceHeader);
    headerAt = offsetof(MPEG1VIDEOINFO, bSequenceHeader);
  } else if (*mt.FormatType() == FORMAT_VideoInfo && IsMpeg4Part2(mt)) {
    // MPEG-4's configuration (its VOL header) follows the bitmap header.
    if (!block || blockLength < sizeof(VIDEOINFOHEADER)) return false;
    *bytes = block + sizeof(VIDEOINFOHEADER);
    *length = blockLength - ULONG(sizeof(VIDEOINFOHEADER));
    return true;
  } else {
    return true;  // nothing to insert
  }
  if (!block || blockLength < headerAt) return false;
  DWORD declared = 0;
  std::memcpy(&declared, block + lengthField, sizeof declared);
  if (declared > blockLength - headerAt) return false;
  *bytes = block + headerAt;
  *length = declared;
  return true;
}

bool IsMpegVideoPayload(const GUID& subtype) {
  return subtype == MEDIASUBTYPE_MPEG2_VIDEO || subtype == MEDIASUBTYPE_MPEG1Payload;
}

// A stream whose decoder needs the headers its type carries ahead of the first picture.
bool NeedsHeadersFirst(const CMediaType& mt) {
  return IsMpegVideoPayload(*mt.Subtype()) || IsMpeg4Part2(mt) ||
         (*mt.Subtype() == MEDIASUBTYPE_H264 && *mt.FormatType() == FORMAT_MPEG2Video);
}

void PutLe32(BYTE* p, DWORD v) {
  p[0] = BYTE(v);
  p[1] = BYTE(v >> 8);
  p[2] = BYTE(v >> 16);
  p[3] = BYTE(v >> 24);
}

class CDestConverter;

class CDestInputPin : public CTransformInputPin {
 public:
  CDestInputPin(const TCHAR* object, CTransformFilter* filter, HRESULT* phr, LPCWSTR name)
      : CTransformInputPin(object, filter, phr, name) {}
  STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
};

// The output type is a byte stream fixed by the filter alone, so the output may connect before
// the input (a target's writer is joined to its converter before the streams arrive).
class CDestOutputPin : public CTransformOutputPin {
 public:
  CDestOutputPin(const TCHAR* object, CTransformFilter* filter, HRESULT* phr, LPCWSTR name)
      : CTransformOutputPin(object, filter, phr, name) {}
  HRESULT CheckConnect(IPin* pin) override {
    HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pin);
    if (FAILED(hr)) return hr;
    return CBaseOutputPin::CheckConnect(pin);
  }
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT GetMediaType(int position, CMediaType* mt) override {
    return m_pTransformFilter->GetMediaType(position, mt);
  }
  // Takes a new upstream buffer size: decommit, decide again, commit, tell downstream.
  HRESULT Renegotiate() {
    if (!IsConnected() || !m_pAllocator || !m_pInputPin) return S_OK;
    ALLOCATOR_PROPERTIES props{};
    if (FAILED(m_pInputPin->GetAllocatorRequirements(&props))) props = ALLOCATOR_PROPERTIES{};
    if (props.cbAlign == 0) props.cbAlign = 1;
    HRESULT hr = m_pAllocator->Decommit();
    if (SUCCEEDED(hr)) hr = DecideBufferSize(m_pAllocator, &props);
    if (SUCCEEDED(hr)) hr = m_pAllocator->Commit();
    if (SUCCEEDED(hr)) hr = m_pInputPin->NotifyAllocator(m_pAllocator, FALSE);
    return hr;
  }
};

// What the three converters share: negotiation of buffers, the copy, the byte stamping and the
// position object.
class CDestConverter : public CTransformFilter, public CFilterInfoImpl {
 public:
  CDestConverter(const TCHAR* object, LPUNKNOWN outer, REFCLSID clsid, LPCWSTR displayName)
      : CTransformFilter(object, outer, clsid), CFilterInfoImpl(displayName) {}
  ~CDestConverter() override { seeking_.reset(); }

  DECLARE_IUNKNOWN

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IMediaSeeking) || IsEqualIID(riid, IID_IMediaPosition)) {
      CAutoLock lock(&m_csFilter);
      if (!seeking_) {
        CBasePin* input = GetPin(0);
        if (!input) return E_OUTOFMEMORY;
        HRESULT hr = S_OK;
        seeking_.reset(new (std::nothrow) CMuxPosPassThru(GetOwner(), &hr, input));
        if (!seeking_) return E_OUTOFMEMORY;
        if (FAILED(hr)) {
          seeking_.reset();
          return E_NOINTERFACE;
        }
      }
      return seeking_->NonDelegatingQueryInterface(riid, ppv);
    }
    if (IsEqualIID(riid, IID_IzrmmFilterInfo)) return GetInterface(static_cast<IzrmmFilterInfo*>(this), ppv);
    return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
  }

  CBasePin* GetPin(int n) override {
    return PinOfPair<CDestInputPin, CDestOutputPin>(n, static_cast<CTransformFilter*>(this), NAME("Converter input"),
                                                    u"XForm In", NAME("Converter output"), u"XForm Out");
  }

  HRESULT Transform(IMediaSample* in, IMediaSample* out) override {
    if (seeking_) seeking_->Register(in);
    HRESULT hr = BeforeCopy(out);
    if (FAILED(hr)) return hr;
    hr = CopySample(in, out);
    if (FAILED(hr)) return hr;
    return Stamp(out);
  }

  HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
    HRESULT hr = CheckInputType(in);
    if (hr != S_OK) return hr;
    return AcceptsOutput(*out) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }

  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override {
    if (!alloc || !props) return E_POINTER;
    if (!m_pInput || !m_pInput->IsConnected()) return S_OK;
    IMemAllocator* upstream = m_pInput->PeekAllocator();
    ALLOCATOR_PROPERTIES in{};
    if (upstream) {
      HRESULT hr = upstream->GetProperties(&in);
      if (FAILED(hr)) return hr;
    }
    props->cBuffers = 1;
    props->cbAlign = 1;
    props->cbBuffer = in.cbBuffer + Headroom();
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = alloc->SetProperties(props, &actual);
    if (FAILED(hr)) return hr;
    if (actual.cBuffers < props->cBuffers || actual.cbBuffer < props->cbBuffer) return E_FAIL;
    return S_OK;
  }

  HRESULT GetMediaType(int position, CMediaType* mt) override {
    if (!mt) return E_POINTER;
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Stream);
    mt->SetSubtype(&OutputSubtype());
    return S_OK;
  }

  HRESULT StopStreaming() override {
    HRESULT hr = WriteHeader();
    if (seeking_) seeking_->Reset();
    return hr;
  }

  HRESULT Receive(IMediaSample* sample) override {
    const ULONGLONG data = data_, header = header_;
    const bool insert = insert_;
    HRESULT hr = CTransformFilter::Receive(sample);
    if (hr != S_OK) {
      data_ = data;
      header_ = header;
      insert_ = insert;
    }
    return hr;
  }

  HRESULT EndOfStream() override {
    if (seeking_) seeking_->EndOfStream();
    return CTransformFilter::EndOfStream();
  }

  HRESULT EndFlush() override {
    if (seeking_) seeking_->Reset();
    return CTransformFilter::EndFlush();
  }

  HRESULT NotifiedAllocator() { return static_cast<CDestOutputPin*>(m_pOutput)->Renegotiate(); }
  // The output type alone, for an output that connects while the input is not connected.
  HRESULT CheckOutputType(const CMediaType* mt) const {
    if (!mt) return E_POINTER;
    return AcceptsOutput(*mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  bool InputConnected() const { return m_pInput && m_pInput->IsConnected(); }
  bool OutputConnected() const { return m_pOutput && m_pOutput->IsConnected(); }

 protected:
  virtual const GUID& OutputSubtype() const = 0;
  virtual bool AcceptsOutput(const CMediaType& mt) const {
    return *mt.Type() == MEDIATYPE_Stream && *mt.Subtype() == OutputSubtype();
  }
  virtual HRESULT BeforeCopy(IMediaSample*) { return S_OK; }
  // Bytes a sample may grow by in the copy.
  virtual LONG Headroom() const { return 0; }
  virtual HRESULT WriteHeader() { return S_OK; }
  // The largest offset the counters may reach.
  virtual ULONGLONG Limit() const { return 0xFFFFFFFFull; }

  // The buffers of both samples and the input's data length, checked against its buffer.
  static HRESULT SampleBuffers(IMediaSample* in, IMediaSample* out, BYTE** src, BYTE** dst, LONG* length) {
    HRESULT hr = in->GetPointer(src);
    if (SUCCEEDED(hr)) hr = out->GetPointer(dst);
    if (FAILED(hr)) return hr;
    *length = in->GetActualDataLength();
    return *length < 0 || *length > in->GetSize() ? E_FAIL : S_OK;
  }

  static HRESULT CopySample(IMediaSample* in, IMediaSample* out) {
    BYTE* src = nullptr;
    BYTE* dst = nullptr;
    LONG length = 0;
    HRESULT hr = SampleBuffers(in, out, &src, &dst, &length);
    if (FAILED(hr)) return hr;
    if (length > out->GetSize()) return VFW_E_BUFFER_OVERFLOW;
    if (length) std::memcpy(dst, src, size_t(length));
    REFERENCE_TIME start = 0, stop = 0;
    if (in->GetTime(&start, &stop) == S_OK) out->SetTime(&start, &stop);
    LONGLONG mstart = 0, mstop = 0;
    if (in->GetMediaTime(&mstart, &mstop) == S_OK) out->SetMediaTime(&mstart, &mstop);
    AM_MEDIA_TYPE* type = nullptr;
    if (in->GetMediaType(&type) == S_OK && type) {
      out->SetMediaType(type);
      DeleteMediaType(type);
    }
    return out->SetActualDataLength(length);
  }

  // Byte offsets of the sample that follows the header and the data so far.
  HRESULT Stamp(IMediaSample* out) {
    const ULONGLONG length = ULONGLONG(out->GetActualDataLength());
    const ULONGLONG start = header_ + data_;
    if (start > Limit() || length > Limit() - start) return E_FAIL;
    REFERENCE_TIME t0 = REFERENCE_TIME(start), t1 = REFERENCE_TIME(start + length);
    out->SetTime(&t0, &t1);
    data_ += length;
    return S_OK;
  }

  ULONGLONG header_ = 0, data_ = 0;
  bool insert_ = false;
  std::unique_ptr<CMuxPosPassThru> seeking_;
};

HRESULT CDestOutputPin::CheckMediaType(const CMediaType* mt) {
  auto* filter = static_cast<CDestConverter*>(m_pTransformFilter);
  if (filter->InputConnected()) return CTransformOutputPin::CheckMediaType(mt);
  return filter->CheckOutputType(mt);
}

STDMETHODIMP CDestInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
  HRESULT hr = CTransformInputPin::NotifyAllocator(allocator, readOnly);
  if (FAILED(hr)) return hr;
  auto* filter = static_cast<CDestConverter*>(m_pTransformFilter);
  if (filter->OutputConnected()) (void)filter->NotifiedAllocator();  // its failure stays here
  return hr;
}

// MPEG audio frame headers: the length and the samples of the frame whose header is at p, 0 when
// the four bytes are no header.
struct MpegAudioHeader {
  int version = 0;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  int layer = 0;    // 3 for Layer I ... 1 for Layer III, as coded
  int rate = 0, bitRateIndex = 0, mode = 0;
  size_t length = 0;
  int samples = 0;
};

bool ParseMpegAudioHeader(const BYTE* p, MpegAudioHeader* h) {
  static const int kFreq[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
  static const int kRates[2][3][15] = {
      // MPEG-2 and 2.5: Layer III, II, I
      {{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256}},
      // MPEG-1
      {{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
       {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}}};
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
  h->version = (p[1] >> 3) & 3;
  h->layer = (p[1] >> 1) & 3;
  h->bitRateIndex = p[2] >> 4;
  const int freq = (p[2] >> 2) & 3, pad = (p[2] >> 1) & 1;
  h->mode = p[3] >> 6;
  if (h->version == 1 || h->layer == 0 || h->bitRateIndex == 0 || h->bitRateIndex == 15 || freq == 3) return false;
  const bool mpeg1 = h->version == 3;
  h->rate = kFreq[h->version][freq];
  const int kbps = kRates[mpeg1][h->layer - 1][h->bitRateIndex];
  if (h->layer == 3) {
    h->samples = 384;
    h->length = size_t((12 * kbps * 1000 / h->rate + pad) * 4);
  } else {
    h->samples = h->layer == 1 && !mpeg1 ? 576 : 1152;
    h->length = size_t((h->layer == 1 && !mpeg1 ? 72 : 144) * kbps * 1000 / h->rate + pad);
  }
  return true;
}

// CRC-16 of the Layer III info tag (polynomial 0x8005, bits reflected, from 0).
WORD Crc16(const BYTE* p, size_t n, WORD crc = 0) {
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int b = 0; b < 8; ++b) crc = WORD(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
  }
  return crc;
}

void PutBe32(BYTE* p, DWORD v) {
  p[0] = BYTE(v >> 24);
  p[1] = BYTE(v >> 16);
  p[2] = BYTE(v >> 8);
  p[3] = BYTE(v);
}

// MPEG audio, unchanged. Layer III from an encoder that states its delay (the decoder's 529
// samples included) goes behind an info frame, written when streaming stops: frame count, byte
// count and seek table, and the encoder delay and end padding that players cut, so the file
// plays as long as its source. The padding comes from the stream's times: the last frame ends
// where the source does.
class CMpegAudioDestFilter : public CDestConverter {
 public:
  CMpegAudioDestFilter(LPUNKNOWN outer, HRESULT*)
      : CDestConverter(NAME("MPEG audio converter"), outer, CLSID_zrmmMpegAudioDestFilter,
                       u"ZRMM MPEG Audio Converter") {}

  HRESULT CheckInputType(const CMediaType* mt) override {
    if (!mt || *mt->FormatType() != FORMAT_WaveFormatEx || !mt->Format() || mt->FormatLength() < sizeof(WORD))
      return VFW_E_TYPE_NOT_ACCEPTED;
    WORD tag = 0;
    std::memcpy(&tag, mt->Format(), sizeof tag);
    return tag == 0x0050 || tag == 0x0055 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT StartStreaming() override {
    header_ = data_ = 0;
    info_ = Info();
    const CMediaType& in = m_pInput->CurrentMediaType();
    if (in.FormatLength() < sizeof(MPEGLAYER3WAVEFORMAT) || !WritesBack()) return S_OK;
    MPEGLAYER3WAVEFORMAT f;
    std::memcpy(&f, in.Format(), sizeof f);
    if (f.wfx.wFormatTag != WAVE_FORMAT_MPEGLAYER3 || f.nCodecDelay < kDecoderDelay ||
        f.nCodecDelay - kDecoderDelay >= 4096)
      return S_OK;
    info_.delay = f.nCodecDelay - kDecoderDelay;
    if (!InfoHeader(f.wfx.nSamplesPerSec, f.wfx.nChannels, info_.frame)) return S_OK;
    header_ = info_.frame.size();
    return S_OK;
  }

  HRESULT Transform(IMediaSample* in, IMediaSample* out) override {
    if (header_) Note(in);
    return CDestConverter::Transform(in, out);
  }

 protected:
  const GUID& OutputSubtype() const override { return MEDIASUBTYPE_MPEG1Audio; }

  HRESULT WriteHeader() override {
    if (!header_ || info_.offsets.empty()) return S_OK;
    BuildInfo();
    IStream* stream = nullptr;
    HRESULT hr = m_pOutput->GetConnected()->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream));
    if (FAILED(hr)) return hr;
    LARGE_INTEGER zero{};
    hr = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    if (SUCCEEDED(hr)) {
      ULONG written = 0;
      hr = stream->Write(info_.frame.data(), ULONG(info_.frame.size()), &written);
      if (SUCCEEDED(hr) && written != info_.frame.size()) hr = STG_E_MEDIUMFULL;
    }
    if (SUCCEEDED(hr)) {
      const HRESULT committed = stream->Commit(STGC_DEFAULT);
      if (FAILED(committed) && committed != E_NOTIMPL) hr = committed;
    }
    stream->Release();
    return hr;
  }

 private:
  static constexpr int kDecoderDelay = 529;
  // Header and side information, the Xing part (tag, flags, frames, bytes, 100 seek entries,
  // quality) and the encoder part.
  static constexpr size_t kXingBytes = 120, kLameBytes = 36;

  struct Info {
    std::vector<BYTE> frame;           // the info frame, its header set at the start
    std::vector<ULONGLONG> offsets;    // file offset of each audio frame
    int samples = 0, rate = 0, bitRateIndex = -1;
    bool sameRate = true;
    int delay = 0;
    bool timed = true, anyTime = false;
    REFERENCE_TIME first = 0, end = 0;
    WORD musicCrc = 0;
  };

  bool WritesBack() {
    IPin* peer = m_pOutput ? m_pOutput->GetConnected() : nullptr;
    IStream* stream = nullptr;
    if (!peer || FAILED(peer->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream))) || !stream) return false;
    stream->Release();
    return true;
  }

  static size_t SideInfoBytes(bool mpeg1, bool mono) { return mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17); }

  // An empty info frame of the stream's rate and channels: the smallest bit rate that holds it.
  static bool InfoHeader(DWORD rate, WORD channels, std::vector<BYTE>& frame) {
    static const DWORD kRates[] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};
    int index = -1;
    for (int i = 0; i < 9; ++i)
      if (kRates[i] == rate) index = i;
    if (index < 0 || channels < 1 || channels > 2) return false;
    const int version = index < 3 ? 3 : index < 6 ? 2 : 0;
    const bool mono = channels == 1;
    BYTE h[4] = {0xFF, BYTE(0xE0 | version << 3 | 1 << 1 | 1), 0, BYTE((mono ? 3 : 1) << 6)};
    const size_t need = 4 + SideInfoBytes(version == 3, mono) + kXingBytes + kLameBytes;
    for (int b = 1; b < 15; ++b) {
      h[2] = BYTE(b << 4 | (index % 3) << 2);
      MpegAudioHeader m;
      if (!ParseMpegAudioHeader(h, &m) || m.length < need) continue;
      frame.assign(m.length, 0);
      std::memcpy(frame.data(), h, 4);
      return true;
    }
    return false;
  }

  void Note(IMediaSample* in) {
    REFERENCE_TIME start = 0, stop = 0;
    if (in->GetTime(&start, &stop) == S_OK) {
      if (!info_.anyTime) info_.first = start;
      info_.anyTime = true;
      info_.end = stop;
    } else {
      info_.timed = false;
    }
    BYTE* p = nullptr;
    const LONG n = in->GetActualDataLength();
    if (FAILED(in->GetPointer(&p)) || n <= 0 || n > in->GetSize()) return;
    info_.musicCrc = Crc16(p, size_t(n), info_.musicCrc);
    for (size_t at = 0; at + 4 <= size_t(n);) {
      MpegAudioHeader h;
      if (!ParseMpegAudioHeader(p + at, &h) || h.layer != 1 || at + h.length > size_t(n)) break;
      info_.offsets.push_back(header_ + data_ + at);
      info_.samples = h.samples;
      info_.rate = h.rate;
      if (info_.bitRateIndex >= 0 && info_.bitRateIndex != h.bitRateIndex) info_.sameRate = false;
      info_.bitRateIndex = h.bitRateIndex;
      at += h.length;
    }
  }

  void BuildInfo() {
    std::vector<BYTE>& f = info_.frame;
    MpegAudioHeader h;
    ParseMpegAudioHeader(f.data(), &h);
    BYTE* x = f.data() + 4 + SideInfoBytes(h.version == 3, h.mode == 3);
    const ULONGLONG frames = info_.offsets.size(), bytes = header_ + data_;
    std::memcpy(x, info_.sameRate ? "Info" : "Xing", 4);
    PutBe32(x + 4, 0x0F);
    PutBe32(x + 8, DWORD(frames));
    PutBe32(x + 12, DWORD(bytes));
    for (ULONGLONG i = 0; i < 100; ++i)
      x[16 + i] = BYTE(std::min<ULONGLONG>(255, info_.offsets[size_t(i * frames / 100)] * 256 / bytes));
    PutBe32(x + 116, 0);
    BYTE* lame = x + kXingBytes;
    std::memcpy(lame, "LAME3.100", 9);
    lame[9] = info_.sameRate ? 1 : 0;  // tag revision 0; CBR, or unknown
    // The end padding: what the coded frames hold past the source's end, decoder delay included.
    int padding = 0;
    if (info_.timed && info_.anyTime && info_.rate > 0 && info_.end > info_.first) {
      const LONGLONG span = (LONGLONG(info_.end - info_.first) * info_.rate + 5000000) / 10000000;
      padding = int(std::clamp<LONGLONG>(LONGLONG(frames) * info_.samples - span + kDecoderDelay, 0, 4095));
    }
    lame[21] = BYTE(info_.delay >> 4);
    lame[22] = BYTE((info_.delay & 0xF) << 4 | padding >> 8);
    lame[23] = BYTE(padding);
    PutBe32(lame + 28, DWORD(bytes));
    lame[32] = BYTE(info_.musicCrc >> 8);
    lame[33] = BYTE(info_.musicCrc);
    const size_t crcAt = size_t(lame + 34 - f.data());
    const WORD crc = Crc16(f.data(), crcAt);
    f[crcAt] = BYTE(crc >> 8);
    f[crcAt + 1] = BYTE(crc);
  }

  Info info_;
};

class CWavDestFilter : public CDestConverter {
 public:
  CWavDestFilter(LPUNKNOWN outer, HRESULT*)
      : CDestConverter(NAME("Wave converter"), outer, CLSID_zrmmWavDestFilter, u"ZRMM Wave Converter") {}

  HRESULT CheckInputType(const CMediaType* mt) override {
    if (!mt || *mt->Type() != MEDIATYPE_Audio || *mt->FormatType() != FORMAT_WaveFormatEx)
      return VFW_E_TYPE_NOT_ACCEPTED;
    if (*mt->Subtype() == MEDIASUBTYPE_MPEG1AudioPayload || *mt->Subtype() == MEDIASUBTYPE_MPEG1Payload) {
      if (!mt->Format() || mt->FormatLength() < 40) return VFW_E_TYPE_NOT_ACCEPTED;
      WORD layer = 0;
      std::memcpy(&layer, mt->Format() + 18, sizeof layer);
      if (layer == 4) return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // the header's sizes are 32-bit
    if (mt->FormatLength() > 0xFFFF) return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
  }
  HRESULT StartStreaming() override {
    data_ = 0;
    header_ = HeaderLength(m_pInput->CurrentMediaType().FormatLength());
    return S_OK;
  }

 protected:
  const GUID& OutputSubtype() const override { return MEDIASUBTYPE_WAVE; }

  // RIFF chunks start at even offsets: a format block of odd length is followed by a pad byte.
  static ULONGLONG HeaderLength(ULONG format) { return ULONGLONG(format) + (format & 1) + 28; }

  HRESULT WriteHeader() override {
    if (!m_pOutput || !m_pOutput->IsConnected()) return E_FAIL;
    IStream* stream = nullptr;
    HRESULT hr = m_pOutput->GetConnected()->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream));
    if (FAILED(hr)) return hr;
    const CMediaType& in = m_pInput->CurrentMediaType();
    const ULONG n = in.FormatLength();
    const size_t at = size_t(HeaderLength(n)) - 8;  // the data chunk's header
    const ULONGLONG pad = data_ & 1;                 // and the pad byte after odd data
    std::vector<BYTE> header(at + 8);
    std::memcpy(&header[0], "RIFF", 4);
    PutLe32(&header[4], DWORD(header_ + data_ + pad - 8));
    std::memcpy(&header[8], "WAVEfmt ", 8);
    PutLe32(&header[16], n);
    if (n) std::memcpy(&header[20], in.Format(), n);
    std::memcpy(&header[at], "data", 4);
    PutLe32(&header[at + 4], DWORD(data_));
    LARGE_INTEGER zero{};
    hr = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    if (SUCCEEDED(hr)) {
      ULONG written = 0;
      hr = stream->Write(header.data(), ULONG(header.size()), &written);
      if (SUCCEEDED(hr) && written != header.size()) hr = STG_E_MEDIUMFULL;
    }
    if (SUCCEEDED(hr) && pad) {
      LARGE_INTEGER end{};
      end.QuadPart = LONGLONG(header_ + data_);
      const BYTE zeroByte = 0;
      ULONG written = 0;
      hr = stream->Seek(end, STREAM_SEEK_SET, nullptr);
      if (SUCCEEDED(hr)) hr = stream->Write(&zeroByte, 1, &written);
      if (SUCCEEDED(hr) && written != 1) hr = STG_E_MEDIUMFULL;
    }
    // A writer that has stopped already would otherwise keep the header in its buffer.
    if (SUCCEEDED(hr)) {
      const HRESULT committed = stream->Commit(STGC_DEFAULT);
      if (FAILED(committed) && committed != E_NOTIMPL) hr = committed;
    }
    stream->Release();
    return hr;
  }
};

class CRawDestFilter : public CDestConverter, public IzrmmRawDest {
 public:
  CRawDestFilter(LPUNKNOWN outer, HRESULT*)
      : CDestConverter(NAME("Stream converter"), outer, CLSID_zrmmRawDestFilter, u"ZRMM Stream Converter") {}

  DECLARE_IUNKNOWN

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IzrmmRawDest)) return GetInterface(static_cast<IzrmmRawDest*>(this), ppv);
    return CDestConverter::NonDelegatingQueryInterface(riid, ppv);
  }

  STDMETHODIMP SetSubtype(const GUID* subtype) override {
    CAutoLock lock(&m_csFilter);
    subtype_ = subtype ? *subtype : GUID_NULL;
    return S_OK;
  }

  HRESULT CheckInputType(const CMediaType* mt) override {
    if (!mt) return E_POINTER;
    if (subtype_ != GUID_NULL && *mt->Subtype() != subtype_) return VFW_E_TYPE_NOT_ACCEPTED;
    const BYTE* bytes = nullptr;
    ULONG length = 0;
    return SequenceHeader(*mt, &bytes, &length) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT StartStreaming() override {
    header_ = data_ = 0;
    const CMediaType& mt = m_pInput->CurrentMediaType();
    insert_ = NeedsHeadersFirst(mt);
    ReadElementaryForm(mt);
    return S_OK;
  }

  // Length-prefixed H.264 is written in start code form with its parameter sets ahead of each
  // key frame, raw AAC with an ADTS header on each frame: the forms a raw stream is read in.
  HRESULT Transform(IMediaSample* in, IMediaSample* out) override {
    if (!nalLength_ && !adts_) return CDestConverter::Transform(in, out);
    if (seeking_) seeking_->Register(in);
    BYTE* src = nullptr;
    BYTE* dst = nullptr;
    LONG length = 0;
    HRESULT hr = SampleBuffers(in, out, &src, &dst, &length);
    if (FAILED(hr)) return hr;
    std::vector<BYTE>& b = sample_;
    b.clear();
    if (nalLength_) {
      if (in->IsSyncPoint() == S_OK) b.insert(b.end(), parameterSets_.begin(), parameterSets_.end());
      if (!AppendStartCodeUnits(src, size_t(length), nalLength_, &b)) return E_FAIL;
    } else if (length) {
      const size_t frame = size_t(length) + 7;
      if (frame > 0x1FFF) return E_FAIL;
      b = {0xFF, 0xF1, BYTE((adtsProfile_ << 6) | (adtsRate_ << 2) | (adtsChannels_ >> 2)),
           BYTE(((adtsChannels_ & 3) << 6) | (frame >> 11)), BYTE(frame >> 3), BYTE(((frame & 7) << 5) | 0x1F), 0xFC};
      b.insert(b.end(), src, src + length);
    }
    if (b.size() > size_t(out->GetSize())) return VFW_E_BUFFER_OVERFLOW;
    if (!b.empty()) std::memcpy(dst, b.data(), b.size());
    hr = out->SetActualDataLength(LONG(b.size()));
    if (FAILED(hr)) return hr;
    return Stamp(out);
  }

 protected:
  const GUID& OutputSubtype() const override { return subtype_; }
  bool AcceptsOutput(const CMediaType& mt) const override {
    return *mt.Type() == MEDIATYPE_Stream && (subtype_ == GUID_NULL || *mt.Subtype() == subtype_);
  }
  ULONGLONG Limit() const override { return 0xFFFFFFFFFFFFFFFFull; }
  LONG Headroom() const override { return 65536; }

  // Sends the sequence header through the output sample of the first data sample, in pieces of
  // at most the sample's current length.
  HRESULT BeforeCopy(IMediaSample* out) override {
    if (!insert_) return S_OK;
    insert_ = false;
    const BYTE* bytes = nullptr;
    ULONG length = 0;
    if (!SequenceHeader(m_pInput->CurrentMediaType(), &bytes, &length)) return E_FAIL;
    header_ = length;
    BYTE* dst = nullptr;
    HRESULT hr = out->GetPointer(&dst);
    if (FAILED(hr)) return hr;
    const LONG restore = out->GetActualDataLength();
    const ULONG chunk = ULONG(restore > 0 ? restore : out->GetSize());
    if (length && chunk == 0) return E_FAIL;
    for (ULONG at = 0; at < length;) {
      const ULONG n = length - at < chunk ? length - at : chunk;
      std::memcpy(dst, bytes + at, n);
      out->SetActualDataLength(LONG(n));
      REFERENCE_TIME t0 = at, t1 = REFERENCE_TIME(at) + n;
      out->SetTime(&t0, &t1);
      hr = m_pOutput->Deliver(out);
      if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
      at += n;
    }
    out->SetActualDataLength(restore);
    return S_OK;
  }

 private:
  void ReadElementaryForm(const CMediaType& mt) {
    nalLength_ = 0;
    adts_ = false;
    parameterSets_.clear();
    const BYTE* block = mt.Format();
    const ULONG n = mt.FormatLength();
    if (*mt.Subtype() == MEDIASUBTYPE_AVC1 && *mt.FormatType() == FORMAT_MPEG2Video && block &&
        n >= offsetof(MPEG2VIDEOINFO, dwSequenceHeader)) {
      const auto* v = reinterpret_cast<const MPEG2VIDEOINFO*>(block);
      if (v->dwFlags < 1 || v->dwFlags > 4) return;
      // Each parameter set with a 16-bit length, as the type carries them.
      const BYTE* seq = block + offsetof(MPEG2VIDEOINFO, dwSequenceHeader);
      const size_t total = std::min<size_t>(v->cbSequenceHeader, n - offsetof(MPEG2VIDEOINFO, dwSequenceHeader));
      AppendStartCodeUnits(seq, total, 2, &parameterSets_);
      nalLength_ = int(v->dwFlags);
    } else if (*mt.Type() == MEDIATYPE_Audio && *mt.FormatType() == FORMAT_WaveFormatEx && block &&
               n >= sizeof(WAVEFORMATEX) + 2) {
      const auto* w = reinterpret_cast<const WAVEFORMATEX*>(block);
      if ((w->wFormatTag != WAVE_FORMAT_RAW_AAC1 && *mt.Subtype() != MEDIASUBTYPE_RAW_AAC1) || w->cbSize < 2 ||
          n < sizeof(WAVEFORMATEX) + w->cbSize)
        return;
      // The AudioSpecificConfig: object type (5 bits), rate index (4), channels (4).
      const BYTE* asc = block + sizeof(WAVEFORMATEX);
      const int object = asc[0] >> 3, rate = ((asc[0] & 7) << 1) | (asc[1] >> 7), channels = (asc[1] >> 3) & 15;
      if (object < 1 || object > 4 || rate > 12) return;
      adtsProfile_ = object - 1;
      adtsRate_ = rate;
      adtsChannels_ = channels;
      adts_ = true;
    }
  }

  GUID subtype_ = GUID_NULL;
  int nalLength_ = 0;  // the length field of length-prefixed H.264; 0 for any other stream
  std::vector<BYTE> parameterSets_;
  std::vector<BYTE> sample_;  // the sample in the form written, kept for its capacity
  bool adts_ = false;
  int adtsProfile_ = 0, adtsRate_ = 0, adtsChannels_ = 0;
};

}  // namespace

CUnknown* WINAPI CreateMpegAudioDestFilter(LPUNKNOWN outer, HRESULT* phr) {
  return CreateFilterObject<CMpegAudioDestFilter>(outer, phr);
}
CUnknown* WINAPI CreateWavDestFilter(LPUNKNOWN outer, HRESULT* phr) { return CreateFilterObject<CWavDestFilter>(outer, phr); }
CUnknown* WINAPI CreateRawDestFilter(LPUNKNOWN outer, HRESULT* phr) { return CreateFilterObject<CRawDestFilter>(outer, phr); }
