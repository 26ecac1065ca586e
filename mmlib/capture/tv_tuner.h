// CzrmmTVTuner: the capture object's TVTuner. It drives an analog tuner through IAMTVTuner, or a
// digital (ATSC) receiver through the network provider's IScanningTuner, whose sub-channels are
// the programs that the MPEG-2 transport tuner filter finds in the received stream. Members with
// a digital form try it first and fall back to the analog tuner when it does not succeed.
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <dshow.h>
#include <tuner.h>

#include "capture/mpeg2_tuner.h"
#include "capture/tv_tuner_interfaces.h"
#include "server/error_text.h"
#include "server/utility.h"

DEFINE_GUID(CLSID_zrmmTVTuner, 0x00171057, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);
// The network-provider property page, the one page of a digital tuner.
DEFINE_GUID(CLSID_zrmmNetworkProviderProperties, 0xE2B7DF7D, 0x38C5, 0x11D5, 0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F,
            0xF9);

enum zrmmTunerSubChannel : LONG { zrmmTUNER_SUBCHAN_NO_TUNE = -2, zrmmTUNER_SUBCHAN_DEFAULT = -1 };
enum zrmmTunerSignalStrength : LONG {
  zrmmTUNER_HASNOSIGNALSTRENGTH = -1,
  zrmmTUNER_NOSIGNAL = 0,
  zrmmTUNER_SIGNALPRESENT = 1
};
enum zrmmTunerModeType : LONG {
  zrmmTUNER_MODE_DEFAULT = 0,
  zrmmTUNER_MODE_TV = 1,
  zrmmTUNER_MODE_FM_RADIO = 2,
  zrmmTUNER_MODE_AM_RADIO = 4,
  zrmmTUNER_MODE_DSS = 8
};
enum zrmmTunerInputType : LONG { zrmmTunerInputCable = 0, zrmmTunerInputAntenna = 1 };

// An operation that the capture object runs with the preview stopped around it.
class IChangeModulation {
 public:
  // S_FALSE: the change takes effect only after the application restarts.
  virtual HRESULT ChangeModulation(LONG spaceId) = 0;

 protected:
  ~IChangeModulation() = default;
};

// What the tuner object asks of the capture object.
class CzrmmTVTunerContainer {
 public:
  // An analog channel was set.
  virtual HRESULT OnTunerChannelChanged() = 0;
  // An interface of a filter in the graph (the MPEG-2 tuner filter's IzrmmTransportPidFilter).
  virtual HRESULT FindTunerService(REFIID iid, void** ppv) = 0;
  // The program to pass on and demultiplex.
  virtual HRESULT OnTunerProgramChanged(const TransportProgram& program) = 0;
  // Runs the operation with the preview stopped; an answer of S_FALSE sends RestartApplication.
  virtual HRESULT RunTunerOperation(IChangeModulation* operation, LONG argument) = 0;

 protected:
  ~CzrmmTVTunerContainer() = default;
};

// The digital channel: physical channel, minor channel, carrier frequency, signal strength,
// major channel, TSID, modulation, tuning space id; -1 when unknown.
struct TunerChannelRecord {
  LONG PhysicalChannel = -1;
  LONG MinorChannel = -1;
  LONG CarrierFrequency = -1;
  LONG SignalStrength = -1;
  LONG Channel = -1;
  LONG TSID = -1;
  LONG Modulation = -1;
  LONG TuningSpaceId = -1;
};

// The digital half: the network provider's scanning tuner and the programs of its stream.
class CScanningTuner final : public IChangeModulation {
 public:
  CScanningTuner();

  HRESULT ChangeModulation(LONG spaceId) override;

  HRESULT ReadChannelInfo(TunerChannelRecord* record, LONG minor);
  HRESULT Tune(LONG physical, LONG minor);
  HRESULT RefreshPrograms(LONG minor);
  HRESULT SetChannel(LONG channel, LONG videoSubChannel, LONG audioSubChannel);
  HRESULT GetChannel(LONG* channel);
  HRESULT AutoTune(LONG channel, LONG* found);
  HRESULT GetInputType(LONG* inputType);
  HRESULT SetInputType(LONG inputType);
  HRESULT ProgramCount(LONG* count);
  HRESULT ProgramValue(LONG index, LONG* value);
  HRESULT ReselectProgram();

  CComPtr<IScanningTuner> Tuner;
  TunerChannelRecord Current;
  CComPtr<IzrmmTransportPidFilter> Programs;
  CzrmmTVTunerContainer* Container = nullptr;
  LONG OsClass = 0;
};

class ATL_NO_VTABLE CzrmmTVTuner : public CComObjectRootEx<CComSingleThreadModel>,
                                   public IDispatchImpl<IzrmmTVTuner>,
                                   public ISupportErrorInfo,
                                   public IzrmmObjectWrapper,
                                   public ISpecifyPropertyPages,
                                   public CzrmmError<CLSID_zrmmTVTuner, IID_IzrmmTVTuner> {
 public:
  BEGIN_COM_MAP(CzrmmTVTuner)
  COM_INTERFACE_ENTRY(IzrmmTVTuner)
  COM_INTERFACE_ENTRY(IzrmmTVTuner1)
  COM_INTERFACE_ENTRY2(IDispatch, IzrmmTVTuner)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY(IzrmmObjectWrapper)
  COM_INTERFACE_ENTRY(ISpecifyPropertyPages)
  END_COM_MAP()

  STDMETHODIMP SetChannel(LONG channel, LONG videoSubChannel, LONG audioSubChannel) override;
  STDMETHODIMP get_Channel(LONG* channel) override;
  STDMETHODIMP get_VideoSubChannel(LONG* value) override;
  STDMETHODIMP get_AudioSubChannel(LONG* value) override;
  STDMETHODIMP get_ChannelMin(LONG* value) override;
  STDMETHODIMP get_ChannelMax(LONG* value) override;
  STDMETHODIMP get_CountryCode(LONG* value) override;
  STDMETHODIMP put_CountryCode(LONG value) override;
  STDMETHODIMP get_TuningSpace(LONG* value) override;
  STDMETHODIMP put_TuningSpace(LONG value) override;
  STDMETHODIMP Logon(LONG currentUser) override;
  STDMETHODIMP Logout() override;
  STDMETHODIMP get_SignalPresent(LONG* value) override;
  STDMETHODIMP get_Mode(LONG* value) override;
  STDMETHODIMP put_Mode(LONG value) override;
  STDMETHODIMP get_AvailableModes(LONG* value) override;
  STDMETHODIMP get_AvailableTVFormats(LONG* value) override;
  STDMETHODIMP get_TVFormat(LONG* value) override;
  STDMETHODIMP AutoTune(LONG channel, LONG* found) override;
  STDMETHODIMP StoreAutoTune() override;
  STDMETHODIMP get_NumInputConnections(LONG* value) override;
  STDMETHODIMP SetInputType(LONG index, LONG inputType) override;
  STDMETHODIMP GetInputType(LONG index, LONG* inputType) override;
  STDMETHODIMP get_ConnectInput(LONG* value) override;
  STDMETHODIMP put_ConnectInput(LONG value) override;
  STDMETHODIMP get_VideoFrequency(LONG* value) override;
  STDMETHODIMP get_AudioFrequency(LONG* value) override;
  STDMETHODIMP get_VideoSubChannelCount(LONG* value) override;
  STDMETHODIMP VideoSubChannelValue(LONG index, LONG* value) override;
  STDMETHODIMP get_AudioSubChannelCount(LONG* value) override;
  STDMETHODIMP AudioSubChannelValue(LONG index, LONG* value) override;
  STDMETHODIMP ChannelInformation(LONG type, LONG index, BSTR* info) override;

  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;
  STDMETHODIMP GetWrappedObject(IUnknown** ppObject) override;
  STDMETHODIMP SetWrappedObject(IUnknown* pObject) override;
  STDMETHODIMP GetPages(CAUUID* pages) override;

  // The capture object (not counted); none unbinds.
  void SetContainer(CzrmmTVTunerContainer* container) {
    Container = container;
    ScanningTuner.Container = container;
  }
  // The preview restart of a digital device hands the current program to the capture object
  // again.
  HRESULT ReselectProgram() { return ScanningTuner.ReselectProgram(); }
  bool HasBdaTuner() const { return ScanningTuner.Tuner != nullptr; }

  CComPtr<IAMTVTuner> AnalogTuner;
  CScanningTuner ScanningTuner;
  CzrmmTVTunerContainer* Container = nullptr;

 private:
  // The analog form of a member: E_NOINTERFACE without the tuner, a failure with error info.
  template <class F>
  HRESULT Analog(F call);
};
