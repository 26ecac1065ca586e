// What the audio and video encoder filters share: the output type made from the input type and
// the settings (made again when either changes), the check of a proposed output type against
// it, the allocator's sizes, and the stop of a stream on a fault (EC_ERRORABORT, then end of
// stream downstream, once), and IPersistStream over the settings.
#pragma once

#include <streams.h>

#include <atomic>
#include <cstdint>

#include "enc_persist.h"
#include "enc_settings.h"

namespace zmenc {

class EncoderFilter : public CTransformFilter, public SettingsPersist {
 public:
  // IPersistStream beside the filter's interfaces.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IPersistStream)) return GetInterface(static_cast<IPersistStream*>(this), ppv);
    return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP GetClassID(CLSID* clsid) override { return CTransformFilter::GetClassID(clsid); }
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT GetMediaType(int position, CMediaType* mt) override;
  HRESULT SetMediaType(PIN_DIRECTION dir, const CMediaType* mt) override;

 protected:
  EncoderFilter(const TCHAR* name, LPUNKNOWN outer, REFCLSID clsid, Settings* settings)
      : CTransformFilter(name, outer, clsid), SettingsPersist(settings), settings_(settings) {}

  // The output type for the connected input and the current settings (called under
  // m_csReceive, only when the input or the settings changed since it was last made).
  virtual HRESULT MakeOutputType(CMediaType* mt) = 0;
  // Asks the allocator for at least `count` buffers of `bytes`; E_FAIL when they are smaller.
  static HRESULT SetBuffers(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* prop, LONG bytes, LONG count);
  // The output type streaming started with, made from the settings of generation `gen`.
  void KeepOutputType(const CMediaType& mt, uint64_t gen) {
    madeType_ = mt;
    madeGeneration_ = gen;
    made_ = true;
  }
  // Stops the stream with `hr` the first time; returns `hr`.
  HRESULT Abort(HRESULT hr);

  Settings* settings_;
  std::atomic<HRESULT> failed_{S_OK};  // set once by Abort until streaming starts again

 private:
  CMediaType madeType_;
  uint64_t madeGeneration_ = 0;
  bool made_ = false;
};

}  // namespace zmenc
