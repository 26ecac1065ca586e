// The library's TV tuner interface (the capture object's TVTuner): members in their order.
#pragma once

#include <oaidl.h>

// Splits the tuner's automation contract into two inheritance levels: a base with the tuning,
// input and sub-channel members, and a derived interface that appends one more call. A caller
// holding the derived pointer can use it as the base, because both share the same leading vtable
// slots. Inserting, removing or reordering a member shifts the slots after it and breaks callers
// built against the old layout. CzrmmTVTuner answers queries for either identifier from one
// object.
ZR_INTERFACE(IzrmmTVTuner1, "00171058-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(SetChannel)(LONG channel, LONG videoSubChannel, LONG audioSubChannel) PURE;
  STDMETHOD(get_Channel)(LONG * channel) PURE;
  STDMETHOD(get_VideoSubChannel)(LONG * value) PURE;
  STDMETHOD(get_AudioSubChannel)(LONG * value) PURE;
  STDMETHOD(get_ChannelMin)(LONG * value) PURE;
  STDMETHOD(get_ChannelMax)(LONG * value) PURE;
  STDMETHOD(get_CountryCode)(LONG * value) PURE;
  STDMETHOD(put_CountryCode)(LONG value) PURE;
  STDMETHOD(get_TuningSpace)(LONG * value) PURE;
  STDMETHOD(put_TuningSpace)(LONG value) PURE;
  STDMETHOD(Logon)(LONG currentUser) PURE;
  STDMETHOD(Logout)() PURE;
  STDMETHOD(get_SignalPresent)(LONG * value) PURE;
  STDMETHOD(get_Mode)(LONG * value) PURE;
  STDMETHOD(put_Mode)(LONG value) PURE;
  STDMETHOD(get_AvailableModes)(LONG * value) PURE;
  STDMETHOD(get_AvailableTVFormats)(LONG * value) PURE;
  STDMETHOD(get_TVFormat)(LONG * value) PURE;
  STDMETHOD(AutoTune)(LONG channel, LONG * found) PURE;
  STDMETHOD(StoreAutoTune)() PURE;
  STDMETHOD(get_NumInputConnections)(LONG * value) PURE;
  STDMETHOD(SetInputType)(LONG index, LONG inputType) PURE;
  STDMETHOD(GetInputType)(LONG index, LONG * inputType) PURE;
  STDMETHOD(get_ConnectInput)(LONG * value) PURE;
  STDMETHOD(put_ConnectInput)(LONG value) PURE;
  STDMETHOD(get_VideoFrequency)(LONG * value) PURE;
  STDMETHOD(get_AudioFrequency)(LONG * value) PURE;
  STDMETHOD(get_VideoSubChannelCount)(LONG * value) PURE;
  STDMETHOD(VideoSubChannelValue)(LONG index, LONG * value) PURE;
  STDMETHOD(get_AudioSubChannelCount)(LONG * value) PURE;
  STDMETHOD(AudioSubChannelValue)(LONG index, LONG * value) PURE;
};

// CzrmmTVTuner maps IDispatch to this interface, so a further derived one needs that map entry
// changed too. By the COM rule for out parameters, the caller frees the returned BSTR.
ZR_INTERFACE(IzrmmTVTuner, "001710BD-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmTVTuner1 {
  STDMETHOD(ChannelInformation)(LONG type, LONG index, BSTR * info) PURE;
};
