// Fuzz target of the capture format collections' listing: the input is what a device driver
// reports through IAMStreamConfig. Byte 0 chooses the collection; then records follow, the first
// the pin's current format, each: a format-type byte, a 16-bit block size, the block, and (after
// the first) the capability structure of the collection's size.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "capture/capture_formats.h"

namespace {

// A copy of a record is independent of its source, because CMediaType duplicates its format block;
// the list can therefore store copies of one reused variable.
struct Record {
  CMediaType type;
  std::vector<BYTE> caps;
};

// Takes one record from the input; false at its end.
bool Take(const uint8_t*& p, const uint8_t* end, bool audio, size_t capsSize, Record* r) {
  // Only a header of fewer than three bytes ends the input; a block or capability structure that
  // is cut short is still used.
  if (end - p < 3) return false;
  static const GUID* const kFormats[] = {&FORMAT_VideoInfo, &FORMAT_VideoInfo2, &FORMAT_MPEGVideo, &FORMAT_MPEG2Video,
                                         &FORMAT_WaveFormatEx, &GUID_NULL};
  // The remainder keeps the index within the six entries: byte 7 gives 1, FORMAT_VideoInfo2.
  // GUID_NULL stands for a type that names no format.
  const GUID* format = kFormats[p[0] % 6];
  // The low byte comes first: 0x58 0x02 gives 0x0258, or 600. The next check cuts this to the
  // bytes that are left.
  size_t size = size_t(p[1]) | size_t(p[2]) << 8;
  p += 3;
  if (size_t(end - p) < size) size = size_t(end - p);
  r->type.SetType(audio ? &MEDIATYPE_Audio : &MEDIATYPE_Video);
  GUID subtype = MEDIASUBTYPE_YUY2;
  // Overwriting Data1 keeps the rest of the YUY2 GUID, the tail that FourCC subtypes share. The
  // pointer does not advance, so the same bytes also open the format block.
  if (size >= 4) std::memcpy(&subtype.Data1, p, 4);  // the first bytes also choose the subtype
  r->type.SetSubtype(audio ? &MEDIASUBTYPE_PCM : &subtype);
  r->type.SetFormatType(format);
  if (size) {
    BYTE* block = r->type.AllocFormatBuffer(ULONG(size));
    if (!block) return false;
    std::memcpy(block, p, size);
  }
  p += size;
  if (capsSize) {
    // Zeros fill whatever the input lacks, so the vector has the full size that GetStreamCaps
    // copies.
    r->caps.assign(capsSize, 0);
    size_t n = std::min(capsSize, size_t(end - p));
    std::memcpy(r->caps.data(), p, n);
    p += n;
  }
  return true;
}

class FuzzConfig : public CUnknown, public IAMStreamConfig {
 public:
  FuzzConfig() : CUnknown(TEXT("fuzz config"), nullptr) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IAMStreamConfig)) return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP SetFormat(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  // Each call returns a new allocation that the caller must free, as the IAMStreamConfig contract
  // demands.
  STDMETHODIMP GetFormat(AM_MEDIA_TYPE** pp) override {
    *pp = CreateMediaType(&current.type);
    return *pp ? S_OK : E_OUTOFMEMORY;
  }
  STDMETHODIMP GetNumberOfCapabilities(int* count, int* size) override {
    *count = int(caps.size());
    *size = int(capsSize);
    return S_OK;
  }
  STDMETHODIMP GetStreamCaps(int i, AM_MEDIA_TYPE** pp, BYTE* scc) override {
    // S_FALSE passes SUCCEEDED although nothing was written, so a caller has to test for S_OK
    // before using the results.
    if (i < 0 || size_t(i) >= caps.size()) return S_FALSE;
    std::memcpy(scc, caps[size_t(i)].caps.data(), capsSize);
    *pp = CreateMediaType(&caps[size_t(i)].type);
    return *pp ? S_OK : E_OUTOFMEMORY;
  }
  Record current;
  std::vector<Record> caps;
  size_t capsSize = 0;
};

template <class C, class I>
void Run(FuzzConfig* config) {
  CComObject<C>* c = nullptr;
  if (FAILED(CComObject<C>::CreateInstance(&c))) return;
  c->AddRef();
  c->SetStreamConfig(config);
  LONG n = 0, sel = 0;
  c->get_Count(&n);
  c->get_Selection(&sel);
  for (LONG i = 0; i < n && i < 64; ++i) {
    CComPtr<I> item;
    c->Item(i, &item);
  }
  // Unbinding before the release also exercises the path on which a collection lets go of its
  // stream.
  c->SetStreamConfig(nullptr);
  c->Release();
}

}  // namespace

// The low two bits choose the collection, so a first byte of 5 selects 1, the capture sizes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int kind = data[0] & 3;
  const bool audio = kind == 0;
  const uint8_t* p = data + 1;
  const uint8_t* end = data + size;
  auto* config = new FuzzConfig;
  // CUnknown starts with a count of zero; without this reference the first balanced AddRef and
  // Release by a collection would delete the object.
  config->NonDelegatingAddRef();
  config->capsSize = audio ? sizeof(AUDIO_STREAM_CONFIG_CAPS) : sizeof(VIDEO_STREAM_CONFIG_CAPS);
  if (Take(p, end, audio, 0, &config->current)) {
    Record r;
    while (config->caps.size() < 16 && Take(p, end, audio, config->capsSize, &r)) config->caps.push_back(r);
  }
  switch (kind) {
    case 0: Run<CzrmmAudioFormats, IzrmmAudioFormat>(config); break;
    case 1: Run<CzrmmCaptureSizes, IzrmmCaptureSize>(config); break;
    case 2: Run<CzrmmCaptureSubTypes, IzrmmCaptureSubType>(config); break;
    default: Run<CzrmmVideoFormats, IzrmmVideoFormat>(config); break;
  }
  config->NonDelegatingRelease();
  return 0;
}
