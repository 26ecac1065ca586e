// CzrmmVCRControl: the tape transport of a DV camcorder or deck reached through a device filter
// with the external-device interfaces (IAMExtTransport, IAMExtDevice, IAMTimecodeReader): play,
// stop, wind, record, read the timecode and seek to one. The capture object keeps one for its
// video device and one for its target; clients cannot create it.
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <dshow.h>

#include "server/error_text.h"
#include "server/utility.h"

DEFINE_GUID(CLSID_zrmmVCRControl, 0x0017103D, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);

enum zrmmVCRControl_DeviceType : LONG {
  zrmmVCRControl_DeviceType_NotPresent = 0,
  zrmmVCRControl_DeviceType_Unknown = 1,
  zrmmVCRControl_DeviceType_Camera = 2,
  zrmmVCRControl_DeviceType_DVHS = 3,
  zrmmVCRControl_DeviceType_VCR = 4,
};

enum zrmmVCRControl_MediaType : LONG {
  zrmmVCRControl_MediaType_NotPresent = 0,
  zrmmVCRControl_MediaType_Unknown = 1,
  zrmmVCRControl_MediaType_VHS = 2,
  zrmmVCRControl_MediaType_DVC = 3,
};

enum zrmmVCRControl_Mode : LONG {
  zrmmVCRControl_Mode_Unknown = 0,
  zrmmVCRControl_Mode_Play = 1,
  zrmmVCRControl_Mode_Stop = 2,
  zrmmVCRControl_Mode_Pause = 3,
  zrmmVCRControl_Mode_FastForward = 4,
  zrmmVCRControl_Mode_Rewind = 5,
  zrmmVCRControl_Mode_Record = 6,
  zrmmVCRControl_Mode_PauseRecording = 7,
  zrmmVCRControl_Mode_StepForward = 8,
  zrmmVCRControl_Mode_StepBackward = 9,
  zrmmVCRControl_Mode_FastestForward = 10,
  zrmmVCRControl_Mode_SlowestForward = 11,
  zrmmVCRControl_Mode_FastestReverse = 12,
  zrmmVCRControl_Mode_SlowestReverse = 13,
};

ZR_INTERFACE(IzrmmVCRControl, "0017103E-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(Play)() PURE;
  STDMETHOD(Stop)() PURE;
  STDMETHOD(Pause)() PURE;
  STDMETHOD(FastForward)() PURE;
  STDMETHOD(Rewind)() PURE;
  STDMETHOD(Record)() PURE;
  STDMETHOD(PauseRecording)() PURE;
  STDMETHOD(StepForward)() PURE;
  STDMETHOD(StepBackward)() PURE;
  STDMETHOD(FastestForward)() PURE;
  STDMETHOD(SlowestForward)() PURE;
  STDMETHOD(FastestReverse)() PURE;
  STDMETHOD(SlowestReverse)() PURE;
  // The tape's timecode, packed 0xHHMMSSFF with two decimal digits (4 bits each) per field.
  STDMETHOD(ReadTimecode)(LONG * timecode) PURE;
  // Winds a DV tape to the packed timecode. Digits above 9, minutes or seconds from 60, frames
  // from the frame rate, or a position past what the command's 24-bit track number reaches
  // (about 7.7 hours) are refused with E_INVALIDARG.
  STDMETHOD(SeekTimecode)(LONG timecode) PURE;
  STDMETHOD(get_DeviceType)(LONG * value) PURE;
  STDMETHOD(get_MediaType)(LONG * value) PURE;
  STDMETHOD(get_Mode)(LONG * value) PURE;
};

class ATL_NO_VTABLE CzrmmVCRControl : public CComObjectRootEx<CComSingleThreadModel>,
                                      public IDispatchImpl<IzrmmVCRControl>,
                                      public IzrmmObjectWrapper,
                                      public ISupportErrorInfo,
                                      public CzrmmError<CLSID_zrmmVCRControl, IID_IzrmmVCRControl> {
 public:
  BEGIN_COM_MAP(CzrmmVCRControl)
  COM_INTERFACE_ENTRY(IzrmmVCRControl)
  COM_INTERFACE_ENTRY2(IDispatch, IzrmmVCRControl)
  COM_INTERFACE_ENTRY(IzrmmObjectWrapper)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  STDMETHODIMP Play() override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP FastForward() override;
  STDMETHODIMP Rewind() override;
  STDMETHODIMP Record() override;
  STDMETHODIMP PauseRecording() override;
  STDMETHODIMP StepForward() override;
  STDMETHODIMP StepBackward() override;
  STDMETHODIMP FastestForward() override;
  STDMETHODIMP SlowestForward() override;
  STDMETHODIMP FastestReverse() override;
  STDMETHODIMP SlowestReverse() override;
  STDMETHODIMP ReadTimecode(LONG* timecode) override;
  STDMETHODIMP SeekTimecode(LONG timecode) override;
  STDMETHODIMP get_DeviceType(LONG* value) override;
  STDMETHODIMP get_MediaType(LONG* value) override;
  STDMETHODIMP get_Mode(LONG* value) override;

  // The wrapped device filter and its optional interfaces; never fails.
  STDMETHODIMP SetWrappedObject(IUnknown* object) override;
  STDMETHODIMP GetWrappedObject(IUnknown** ppObject) override;
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override {
    return IsEqualIID(riid, IID_IzrmmVCRControl) ? S_OK : S_FALSE;
  }

  // TRUE when the device's normal rate is 25 frames per second (the conversion object's DV
  // encoder then writes the PAL format).
  BOOL IsPalDevice();
  // TRUE when the transport reports a VCR as its device type.
  BOOL IsVcrDevice();

 private:
  HRESULT SetMode(LONG mode);

  CComPtr<IUnknown> m_device;
  CComPtr<IAMExtTransport> m_transport;
  CComPtr<IAMTimecodeReader> m_timecodeReader;
  CComPtr<IAMExtDevice> m_extDevice;
};
