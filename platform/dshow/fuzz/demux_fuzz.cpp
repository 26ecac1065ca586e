// libFuzzer target of the splitter's demuxer over an IAsyncReader: open, read, seek to times the
// first byte picks (the start after reading, mid-stream, past the end, far beyond), read again.
// fuzz/seeds.sh makes clips to start from.
#include <strmif.h>
#include <streams/wxutil.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "ff_demux.h"

namespace {

// The input bytes as a source.
class BytesReader final : public IAsyncReader {
 public:
  BytesReader(const uint8_t* p, size_t n) : p_(p), n_(LONGLONG(n)) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IAsyncReader)) {
      *ppv = static_cast<IAsyncReader*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++ref_); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG r = --ref_;
    if (r == 0) delete this;
    return ULONG(r);
  }
  STDMETHODIMP RequestAllocator(IMemAllocator*, ALLOCATOR_PROPERTIES*, IMemAllocator**) override { return E_NOTIMPL; }
  STDMETHODIMP Request(IMediaSample*, DWORD_PTR) override { return E_NOTIMPL; }
  STDMETHODIMP WaitForNext(DWORD, IMediaSample**, DWORD_PTR*) override { return E_NOTIMPL; }
  STDMETHODIMP SyncReadAligned(IMediaSample*) override { return E_NOTIMPL; }
  STDMETHODIMP SyncRead(LONGLONG pos, LONG len, BYTE* buf) override {
    if (pos < 0 || len < 0) return E_INVALIDARG;
    if (pos >= n_) return S_FALSE;
    LONG n = LONG(len < n_ - pos ? len : n_ - pos);
    std::memcpy(buf, p_ + pos, size_t(n));
    return n == len ? S_OK : S_FALSE;
  }
  STDMETHODIMP Length(LONGLONG* total, LONGLONG* avail) override {
    *total = *avail = n_;
    return S_OK;
  }
  STDMETHODIMP BeginFlush() override { return S_OK; }
  STDMETHODIMP EndFlush() override { return S_OK; }

 private:
  ~BytesReader() = default;
  const uint8_t* p_;
  LONGLONG n_;
  std::atomic<LONG> ref_{1};
};

constexpr REFERENCE_TIME kTargets[] = {0, UNITS / 3, UNITS, 7 * UNITS / 4, 60 * UNITS, -UNITS, INT64_MAX, 1};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  av_log_set_level(AV_LOG_QUIET);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t plan = data[0];
  auto* reader = new BytesReader(data + 1, size - 1);
  {
    zrff::Demuxer dmx;
    if (dmx.Open(reader) == S_OK) {
      AVPacket* pkt = av_packet_alloc();
      for (int i = 0; i < 400 && dmx.ReadPacket(pkt) == S_OK; ++i) {
      }
      for (int k = 0; k < 3; ++k) {
        dmx.Seek(kTargets[(plan >> (3 * k)) & 7]);
        for (int i = 0; i < 100 && dmx.ReadPacket(pkt) == S_OK; ++i) {
        }
      }
      av_packet_free(&pkt);
    }
  }
  reader->Release();
  return 0;
}
