// The MPEG-2 encoder's settings model (option lists, defaults, the GOP rule) and its online
// form, which reads and writes the live encoder of a convert object at once.
#pragma once

#include "core/enumeration.h"
#include "core/subject.h"
#include "engine/filter_wrapper.h"
#include "zm_encoders.h"

class CQVCONVConverterCompressorMPEG2Proxy : public CZRSubjectObserver {
 public:
  typedef CZREnumContainer<CQVCONVConverterCompressorMPEG2Proxy, INT32> Options;

  CQVCONVConverterCompressorMPEG2Proxy();
  ~CQVCONVConverterCompressorMPEG2Proxy() override;

  virtual void ApplyDefaults();
  virtual void ApplyDVDDefaults();
  virtual void SetProfile(INT32 value) = 0;
  virtual void SetLevel(INT32 value) = 0;
  virtual void SetVideoType(INT32 value) = 0;
  virtual void GetVideoType(INT32& value) = 0;
  virtual void FillVideoTypes(IZREnumeration<INT32>& list);
  virtual void SetVariableBitRate(bool on) = 0;
  virtual void GetVariableBitRate(bool& on) = 0;
  virtual void SetVBRQuality(INT32 value) = 0;
  virtual void GetVBRQuality(INT32& value) = 0;
  virtual void FillVBRQualities(IZREnumeration<INT32>& list);
  virtual void OnRateSettingsChanged() {}
  virtual void GetMaxBitRate(INT32& value);
  virtual void SetBitRate(INT32 value) = 0;
  virtual void GetBitRate(INT32& value) = 0;
  virtual void OnBitRateChanged() {}
  virtual void SetFrameRate(INT32 code) = 0;
  virtual void GetFrameRate(INT32& code) = 0;
  virtual void FillFrameRates(IZREnumeration<INT32>& list);
  virtual void SetIFrames(INT32 value) = 0;
  virtual void GetIFrames(INT32& value) = 0;
  virtual void FillIFrames(IZREnumeration<INT32>& list);
  // Keeps the I-frame distance a multiple of the P-frame distance, and not below it.
  virtual void CheckGOP();
  virtual void SetPFrames(INT32 value) = 0;
  virtual void GetPFrames(INT32& value) = 0;
  virtual void FillPFrames(IZREnumeration<INT32>& list);

  Options* GetVideoTypes() { return m_pVideoTypes; }
  Options* GetVBRQualities() { return m_pVBRQualities; }
  Options* GetFrameRates() { return m_pFrameRates; }
  Options* GetIFrameDistances() { return m_pIFrames; }
  Options* GetPFrameDistances() { return m_pPFrames; }

  // The I-frame distance that suits a P-frame distance of 1 to 16.
  static INT32 CorrectedIFrames(INT32 pFrames);

 private:
  Options* m_pVideoTypes;
  Options* m_pVBRQualities;
  Options* m_pFrameRates;
  Options* m_pIFrames;
  Options* m_pPFrames;
};

// A video-compressor wrapper and the proxy in one object, with one count.
class CQVCONVConverterCompressorMPEG2OnlineProxy
    : public CQVCONVConverterVideoCompressorWrapper<IZMMPG2Encoder>,
      public CQVCONVConverterCompressorMPEG2Proxy {
 public:
  CQVCONVConverterCompressorMPEG2OnlineProxy();

  LONG AddRef() override { return ++m_nRefCount; }
  LONG Release() override {
    LONG n = --m_nRefCount;
    if (n == 0) delete this;
    return n;
  }

  // The subject part is the wrapper's: observers go to the host.
  bool QueryGuid(REFGUID guid, void** ppv) override { return ZRQueryGuidNone(guid, ppv); }
  using CQVCONVConverterVideoCompressorWrapper<IZMMPG2Encoder>::Attach;
  void Attach(IObserver* observer) override;
  void Detach(IObserver* observer) override;
  void Notify(IObserver* except, IMessage* message) override;

  void SetProfile(INT32 value) override;
  void SetLevel(INT32 value) override;
  void SetVideoType(INT32 value) override;
  void GetVideoType(INT32& value) override;
  void SetVariableBitRate(bool on) override;
  void GetVariableBitRate(bool& on) override;
  void SetVBRQuality(INT32 value) override;
  void GetVBRQuality(INT32& value) override;
  void SetBitRate(INT32 value) override;
  void GetBitRate(INT32& value) override;
  void SetFrameRate(INT32 code) override;
  void GetFrameRate(INT32& code) override;
  void SetIFrames(INT32 value) override;
  void GetIFrames(INT32& value) override;
  void SetPFrames(INT32 value) override;
  void GetPFrames(INT32& value) override;

  virtual void ReapplyVideoType();
  virtual void GetEstimatedBitRate(INT32& value);
  // An estimate of at most 6000000.
  virtual bool IsBitRateWithinLimit();
  virtual void IsConstantBitRate(bool& on);
  virtual void SetConstantBitRate(INT32 value);
  virtual void SetDefaultMode(INT32 value);
  virtual void GetDefaultMode(INT32& value);
  virtual void SetVideoFormat(INT32 value);
  virtual void GetVideoFormat(INT32& value);
  virtual void SetShowWarnings(bool on);
  virtual void GetShowWarnings(bool& on);

 private:
  // One encoder call; a refused one throws with the catalogue text of the number.
  template <class F>
  void Encoder(INT32 textNumber, F&& f);
};
