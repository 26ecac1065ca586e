// The still-image writer filter (IZRStlImgWrt, IFileSinkFilter); see zrstlimgwrt.h.
#pragma once

#include <streams.h>

#include <functional>
#include <memory>
#include <string>

#include "picture.h"
#include "still_formats.h"
#include "zrstlimgwrt.h"

// Declares the filter and the settings it works from. COM calls change settings_ and file_ under
// settingsLock_, while the streaming methods work on run_ and target_, the copies taken when
// streaming starts. That split lets a caller change options during a run without disturbing the
// file being written.
struct SwsContext;

namespace zrstill {

// The defaults must pass Valid, because Reset stores them unchecked and the getters look up the
// format without a null check.
struct WriterSettings {
  LONG format = ZRStill_JPEG;
  LONG subFormat = 0;
  LONG quality = 75;
  VARIANT_BOOL multiPage = VARIANT_FALSE;
  // Minimum width of the number in a file name, 1 to 9.
  LONG digits = 3;
  VARIANT_BOOL prompt = VARIANT_FALSE;
  bool Valid() const;
};

class StillWriter final : public CBaseRenderer, public IZRStlImgWrt, public IFileSinkFilter {
 public:
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  ~StillWriter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IZRStlImgWrt.
  STDMETHODIMP GetExtension(LONG format, BSTR* pExtension) override;
  STDMETHODIMP GetSubFormatCount(LONG format, LONG* pCount) override;
  STDMETHODIMP get_Format(LONG* pVal) override;
  STDMETHODIMP put_Format(LONG val) override;
  STDMETHODIMP put_SubFormat(LONG val) override;
  STDMETHODIMP put_MultiPage(VARIANT_BOOL val) override;
  STDMETHODIMP get_SupportsQualityFactor(VARIANT_BOOL* pVal) override;
  STDMETHODIMP put_QualityFactor(LONG val) override;
  STDMETHODIMP get_SupportsMultiPage(VARIANT_BOOL* pVal) override;
  STDMETHODIMP put_NumberingDigits(LONG val) override;
  STDMETHODIMP put_PromptOverwrite(VARIANT_BOOL val) override;
  STDMETHODIMP get_SubFormat(LONG* pVal) override;
  STDMETHODIMP get_MultiPage(VARIANT_BOOL* pVal) override;
  STDMETHODIMP get_QualityFactor(LONG* pVal) override;
  STDMETHODIMP get_NumberingDigits(LONG* pVal) override;
  STDMETHODIMP get_PromptOverwrite(VARIANT_BOOL* pVal) override;
  STDMETHODIMP Reset() override;

  // IFileSinkFilter: the target name.
  STDMETHODIMP SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;

  // CBaseRenderer.
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT DoRenderSample(IMediaSample* pMediaSample) override;
  HRESULT ShouldDrawSampleNow(IMediaSample* pMediaSample, REFERENCE_TIME* ptrStart, REFERENCE_TIME* ptrEnd) override;
  HRESULT OnStartStreaming() override;
  HRESULT OnStopStreaming() override;
  HRESULT EndOfStream() override;

 private:
  StillWriter(LPUNKNOWN outer, HRESULT* phr);
  HRESULT Put(const std::function<void(WriterSettings&)>& set);
  // Returns a copy, so no lock is held while the caller uses it.
  WriterSettings Settings();
  HRESULT ToRgb(IMediaSample* sample, RgbPicture* out);
  // The file of picture n (from 1).
  std::string NameOf(int n) const;
  // Ends the stream with an error (once).
  HRESULT Fail(HRESULT hr);

  // Guards settings_ and file_.
  CCritSec settingsLock_;
  WriterSettings settings_;
  std::u16string file_;

  // Streaming, under the renderer's locks.
  WriterSettings run_;
  std::string target_;
  zmv::VideoLayout layout_;
  // Length of a picture whose sample has no usable times, in 100-ns units.
  REFERENCE_TIME frameTime_ = 0;
  int count_ = 0;
  // Set by Fail and cleared when streaming starts; while set, samples are refused.
  bool failed_ = false;
  // Null between single pictures; for pages it lives from the first picture to the end of the
  // stream or stop.
  std::unique_ptr<StillFile> open_;
  // Created by the first conversion and kept for the next ones; freed by the destructor.
  SwsContext* sws_ = nullptr;
};

}  // namespace zrstill
