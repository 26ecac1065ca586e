// IZMMCommon: the common control interface of the makers' filters (name, settings files, registry
// and memory images, pin and stream queries).
#pragma once

#include <oaidl.h>
#include <ole2.h>

ZR_INTERFACE(IZMMCommon1, "E2B7DC49-38C5-11D5-91F6-00104BDB8FF9") : public IDispatch {
  STDMETHOD(get_FilterName)(BSTR * pName) PURE;
  STDMETHOD(ExportSettings)(BSTR FileName) PURE;
  STDMETHOD(ImportSettings)(BSTR FileName) PURE;
  STDMETHOD(LoadSettings)() PURE;
  STDMETHOD(CommitSettings)() PURE;
  // The buffer must hold the filter's current image (WriteToMemory tells its size).
  STDMETHOD(LoadFromMemory)(signed char* pMem) PURE;
  // With lSize: the image's size; with pMem: the image copied into it.
  STDMETHOD(WriteToMemory)(signed char* pMem, LONG* lSize) PURE;
  STDMETHOD(get_FilterState)(LONG * pVal) PURE;
  STDMETHOD(get_InputPinsCount)(LONG * pVal) PURE;
  STDMETHOD(get_OutputPinsCount)(LONG * pVal) PURE;
  STDMETHOD(get_InputPinName)(LONG nPinIndex, BSTR * pName) PURE;
  STDMETHOD(get_OutputPinName)(LONG nPinIndex, BSTR * pName) PURE;
  STDMETHOD(get_IsVornInputPinConnected)(LONG nPinIndex, VARIANT_BOOL * pVal) PURE;
  STDMETHOD(get_IsVornOutputPinConnected)(LONG nPinIndex, VARIANT_BOOL * pVal) PURE;
  STDMETHOD(get_InputPinStreamType)(LONG nPinIndex, LONG * pVal) PURE;
  STDMETHOD(get_OutputPinStreamType)(LONG nPinIndex, LONG * pVal) PURE;
  STDMETHOD(get_InWidth)(LONG nPinIndex, LONG * pVal) PURE;
  STDMETHOD(get_InHeight)(LONG nPinIndex, LONG * pVal) PURE;
  STDMETHOD(get_OutWidth)(LONG nPinIndex, LONG * pVal) PURE;
  STDMETHOD(get_OutHeight)(LONG nPinIndex, LONG * pVal) PURE;
  STDMETHOD(get_InBits)(LONG nPinIndex, LONG * pVal) PURE;
  STDMETHOD(get_OutBits)(LONG nPinIndex, LONG * pVal) PURE;
  STDMETHOD(get_InChannels)(LONG nPinIndex, LONG * pVal) PURE;
  STDMETHOD(get_OutChannels)(LONG nPinIndex, LONG * pVal) PURE;
  STDMETHOD(get_InBitsPerSample)(LONG nPinIndex, LONG * pVal) PURE;
  STDMETHOD(get_OutBitsPerSample)(LONG nPinIndex, LONG * pVal) PURE;
  STDMETHOD(get_InSamplesPerSec)(LONG nPinIndex, LONG * pVal) PURE;
  STDMETHOD(get_OutSamplesPerSec)(LONG nPinIndex, LONG * pVal) PURE;
};

ZR_INTERFACE(IZMMCommon, "E2B7DD6D-38C5-11D5-91F6-00104BDB8FF9") : public IZMMCommon1 {
  STDMETHOD(get_InputAspectRatioX)(LONG nPinIndex, LONG * AspectRatioX) PURE;
  STDMETHOD(get_InputAspectRatioY)(LONG nPinIndex, LONG * AspectRatioY) PURE;
  STDMETHOD(get_InputPinStreamSubType)(LONG nPinIndex, BSTR * pVal) PURE;
};
