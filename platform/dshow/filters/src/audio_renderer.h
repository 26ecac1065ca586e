// The audio renderer, under two classes: CLSID_DSoundRender ("Default DirectSound Device") and
// CLSID_AudioRender ("Default WaveOut Device"), both also listed in the audio renderers
// category. It takes PCM (8-bit unsigned, 16, 24 and 32-bit integer, 32-bit float, plain or
// WAVEFORMATEXTENSIBLE) and plays it through ALSA when a device opens (see audio_out_alsa.h:
// ZR_AUDIO_SILENT=1 keeps it silent, ZR_AUDIO_DEVICE names the device).
//
// Without a device it paces silently as a device's buffer would: a sample is taken once the
// clock is within the buffer's length (half a second) of its end, as if the buffer had room for
// it. With a device, samples go to the device a little ahead of their time and the device's
// buffer paces the stream. IAMAudioRendererStats counts breaks: samples that came after their
// time, when the buffer would have run dry.
//
// The filter is a reference clock (the graph picks it as its sync source): silent, the clock
// is the platform clock (a manual clock in tests); playing, it follows the frames heard
// (written frames less the device's delay). IBasicAudio sets volume (1/100 dB, -10000..0) and
// balance (-10000..10000), applied to the samples played. EC_COMPLETE comes once the last
// sample has been heard (silent: once the clock has passed its end).
#pragma once

#include <streams.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "audio_out_alsa.h"

namespace zrrender {

class AudioRenderer;

// The renderer's reference clock, aggregated into the filter.
class AudioRendererClock final : public CBaseReferenceClock {
 public:
  AudioRendererClock(AudioRenderer* owner, LPUNKNOWN outer, HRESULT* phr);
  ~AudioRendererClock() override;
  REFERENCE_TIME GetPrivateTime() override;
  // A time already reached sets the event at once; otherwise the request is queued while the
  // clock is held, so that its thread (which reads the time under the same lock) cannot fire
  // and free it before the cookie is read.
  STDMETHODIMP AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                          DWORD_PTR* pdwAdviseCookie) override;

 private:
  AudioRenderer* owner_;
  REFERENCE_TIME offset_ = 0;  // added to the platform time while no device drives the clock
};

class AudioRenderer final : public CBaseRenderer,
                            public IBasicAudio,
                            public IAMFilterMiscFlags,
                            public IAMAudioRendererStats {
 public:
  static CUnknown* CALLBACK CreateDSound(LPUNKNOWN outer, HRESULT* phr);
  static CUnknown* CALLBACK CreateWaveOut(LPUNKNOWN outer, HRESULT* phr);
  ~AudioRenderer() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IDispatch (no type information on this platform).
  STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
  STDMETHODIMP GetTypeInfo(UINT itinfo, LCID lcid, ITypeInfo** pptinfo) override;
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgdispid) override;
  STDMETHODIMP Invoke(DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pdispparams,
                      VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr) override;
  // IBasicAudio: E_INVALIDARG outside the ranges.
  STDMETHODIMP put_Volume(LONG lVolume) override;
  STDMETHODIMP get_Volume(LONG* plVolume) override;
  STDMETHODIMP put_Balance(LONG lBalance) override;
  STDMETHODIMP get_Balance(LONG* plBalance) override;
  // IAMFilterMiscFlags
  STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }
  // IAMAudioRendererStats: BREAK_COUNT (samples late since the renderer last started) and
  // BUFFERFULLNESS (percent of the buffer ahead of the clock); E_NOTIMPL for the others.
  STDMETHODIMP GetStatParam(DWORD dwParam, DWORD* pdwParam1, DWORD* pdwParam2) override;

  // IMediaFilter
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME tStart) override;

  // CBaseRenderer
  CBasePin* GetPin(int n) override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT DoRenderSample(IMediaSample* pMediaSample) override;
  BOOL ScheduleSample(IMediaSample* pMediaSample) override;
  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  // Before the locks of a flush: a write waiting for room gives up.
  void AbortWrite() { abortWrite_ = true; }

  // True while a device plays (false: silent).
  bool HasDevice();
  // The clock time the device's position stands for; false when no device drives the clock.
  bool DeviceClockTime(REFERENCE_TIME platformNow, REFERENCE_TIME* clockTime);
  // Waits, without locks, until the last sample rendered has been heard (or the stream stops
  // or flushes); called before the end of the stream is passed on.
  void WaitForPlayout();

 private:
  AudioRenderer(REFCLSID clsid, const TCHAR* name, LPUNKNOWN outer, HRESULT* phr);
  bool OwnClock();
  void ApplyVolume(BYTE* data, DWORD frames);
  void ForgetDevicePosition();

  AudioRendererClock* clock_ = nullptr;
  zraudio::PcmFormat format_;
  std::unique_ptr<zraudio::AudioOutput> out_;  // guarded by outLock_ for open/close
  std::mutex outLock_;
  std::atomic<bool> abortWrite_{false};
  std::atomic<bool> hasDevice_{false};
  std::vector<BYTE> scratch_;  // the sample with volume applied; keeps its capacity

  std::mutex levelLock_;
  LONG volume_ = 0, balance_ = 0;

  // The device's position, for the clock (under posLock_).
  std::mutex posLock_;
  bool posValid_ = false;
  REFERENCE_TIME runStart_ = 0;      // the clock time of stream time 0
  REFERENCE_TIME writeHead_ = 0;     // stream time at the end of what was written
  REFERENCE_TIME heardAtStamp_ = 0;  // stream time heard when the stamp was taken
  REFERENCE_TIME stamp_ = 0;         // platform time of that reading

  std::atomic<REFERENCE_TIME> lastEnd_{0};  // stream time at the end of the last sample rendered
  std::atomic<bool> rendered_{false};
  std::atomic<DWORD> breaks_{0};
  HANDLE playoutEvent_ = nullptr;
};

}  // namespace zrrender
