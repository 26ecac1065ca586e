// The tuning model of digital (BDA) receivers: tuning spaces, tune requests and locators, the
// system's tuning-space container, and the scanning tuner that a network provider offers. The
// ATSC forms are the ones served; the interfaces carry the members the runtime's objects answer.
#pragma once

#include <oaidl.h>
#include <strmif.h>

typedef enum ModulationType {
  BDA_MOD_NOT_SET = -1,
  BDA_MOD_NOT_DEFINED = 0,
  BDA_MOD_16QAM = 1,
  BDA_MOD_32QAM = 2,
  BDA_MOD_64QAM = 3,
  BDA_MOD_80QAM = 4,
  BDA_MOD_96QAM = 5,
  BDA_MOD_112QAM = 6,
  BDA_MOD_128QAM = 7,
  BDA_MOD_160QAM = 8,
  BDA_MOD_192QAM = 9,
  BDA_MOD_224QAM = 10,
  BDA_MOD_256QAM = 11,
  BDA_MOD_8VSB = 20,
} ModulationType;

struct ITuneRequest;

ZR_INTERFACE(ILocator, "286D7F89-760C-4F89-80C4-66841D2507AA") : public IUnknown {
  STDMETHOD(get_CarrierFrequency)(LONG * frequency) PURE;
  STDMETHOD(put_CarrierFrequency)(LONG frequency) PURE;
  STDMETHOD(get_Modulation)(ModulationType * modulation) PURE;
  STDMETHOD(put_Modulation)(ModulationType modulation) PURE;
  STDMETHOD(Clone)(ILocator * *newLocator) PURE;
};

ZR_INTERFACE(IATSCLocator, "BF8D986F-8C2B-4131-94D7-4D3D9FCC21EF") : public ILocator {
  STDMETHOD(get_PhysicalChannel)(LONG * channel) PURE;
  STDMETHOD(put_PhysicalChannel)(LONG channel) PURE;
  STDMETHOD(get_TSID)(LONG * tsid) PURE;
  STDMETHOD(put_TSID)(LONG tsid) PURE;
};

ZR_INTERFACE(ITuningSpace, "061C6E30-E622-11D2-9493-00C04F72D980") : public IUnknown {
  STDMETHOD(get_UniqueName)(BSTR * name) PURE;
  STDMETHOD(get_FriendlyName)(BSTR * name) PURE;
  STDMETHOD(CreateTuneRequest)(ITuneRequest * *request) PURE;
  STDMETHOD(get_DefaultLocator)(ILocator * *locator) PURE;
  STDMETHOD(put_DefaultLocator)(ILocator * locator) PURE;
  STDMETHOD(Clone)(ITuningSpace * *newSpace) PURE;
};

ZR_INTERFACE(IATSCTuningSpace, "0369B4E2-45B6-11D3-B650-00C04F79498E") : public ITuningSpace {
  STDMETHOD(get_MinMinorChannel)(LONG * value) PURE;
  STDMETHOD(get_MaxMinorChannel)(LONG * value) PURE;
  STDMETHOD(get_MinPhysicalChannel)(LONG * value) PURE;
  STDMETHOD(get_MaxPhysicalChannel)(LONG * value) PURE;
};

ZR_INTERFACE(ITuneRequest, "07DDC146-FC3D-11D2-9D8C-00C04F72D980") : public IUnknown {
  STDMETHOD(get_TuningSpace)(ITuningSpace * *space) PURE;
  STDMETHOD(Clone)(ITuneRequest * *newRequest) PURE;
  STDMETHOD(get_Locator)(ILocator * *locator) PURE;
  STDMETHOD(put_Locator)(ILocator * locator) PURE;
};

ZR_INTERFACE(IChannelTuneRequest, "0369B4E6-45B6-11D3-B650-00C04F79498E") : public ITuneRequest {
  STDMETHOD(get_Channel)(LONG * channel) PURE;
  STDMETHOD(put_Channel)(LONG channel) PURE;
};

ZR_INTERFACE(IATSCChannelTuneRequest, "0369B4E1-45B6-11D3-B650-00C04F79498E") : public IChannelTuneRequest {
  STDMETHOD(get_MinorChannel)(LONG * minor) PURE;
  STDMETHOD(put_MinorChannel)(LONG minor) PURE;
};

// The system's tuning spaces, numbered from 1 (see CLSID_SystemTuningSpaces).
ZR_INTERFACE(ITuningSpaceContainer, "5B692E84-E2F1-11D2-9493-00C04F72D980") : public IUnknown {
  STDMETHOD(get_Count)(LONG * count) PURE;
  // VT_I4: the space of that identifier; VT_BSTR: the space of that unique name.
  STDMETHOD(get_Item)(VARIANT varIndex, ITuningSpace * *space) PURE;
  // The identifier of the system space with the same unique name; E_FAIL when none.
  STDMETHOD(FindID)(ITuningSpace * space, LONG * id) PURE;
};

ZR_INTERFACE(ITuner, "28C52640-018A-11D3-9D8E-00C04F72D980") : public IUnknown {
  STDMETHOD(get_TuningSpace)(ITuningSpace * *space) PURE;
  STDMETHOD(put_TuningSpace)(ITuningSpace * space) PURE;
  STDMETHOD(get_TuneRequest)(ITuneRequest * *request) PURE;
  STDMETHOD(put_TuneRequest)(ITuneRequest * request) PURE;
  STDMETHOD(Validate)(ITuneRequest * request) PURE;
  STDMETHOD(get_SignalStrength)(LONG * strength) PURE;
};

ZR_INTERFACE(IScanningTuner, "1DFD0A5C-0284-11D3-9D8E-00C04F72D980") : public ITuner {
  STDMETHOD(SeekUp)() PURE;
  STDMETHOD(SeekDown)() PURE;
  STDMETHOD(ScanUp)(LONG millisecondsPause) PURE;
  STDMETHOD(ScanDown)(LONG millisecondsPause) PURE;
  STDMETHOD(AutoProgram)() PURE;
};

// The system tuning spaces (ITuningSpaceContainer): 1 Local_Analog_Antenna,
// 2 Local_ATSC_Digital_Antenna, 3 Local_ATSC_Digital_Cable, 4 Analog_Auxiliary_Input_NO1,
// 5 Local_Analog_Cable, 6 Local_Digital_Cable, 7 Default_Digital_DVB_S_Tuning_Space,
// 8 Local_DVB_T_Digital_Antenna, 9 Local_Analog_FM_Radio, 10 Default_Digital_ISDB_S_Tuning_Space,
// 11 Local_ISDB_T_Digital_Antenna, 12 Freestyle_Generic_Tuning_Space_For_STB. Spaces 2 and 3 are
// ATSC spaces (IATSCTuningSpace); the items handed out are the container's own objects.
DEFINE_GUID(CLSID_SystemTuningSpaces, 0xD02AAC50, 0x027E, 0x11D3, 0x9D, 0x8E, 0x00, 0xC0, 0x4F, 0x72, 0xD9, 0x80);
// An ATSC locator (IATSCLocator): carrier frequency -1, modulation BDA_MOD_NOT_SET, physical
// channel -1, TSID -1.
DEFINE_GUID(CLSID_ATSCLocator, 0x8872FF1B, 0x98FA, 0x4D7A, 0x8D, 0x93, 0xC9, 0xF1, 0x05, 0x5F, 0x85, 0xBB);
