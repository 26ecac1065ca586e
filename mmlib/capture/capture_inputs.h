// The video inputs of a capture device: one CzrmmCaptureInput per complete path from a physical
// connector through the crossbars upstream of the device (a route of CRouting steps, the
// crossbar farthest from the device first). Selecting an input switches every crossbar of its
// route, video and the related audio.
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <streams.h>

#include <memory>
#include <vector>

#include "server/error_text.h"

DEFINE_GUID(CLSID_zrmmCaptureInputs, 0x0017101C, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);
DEFINE_GUID(CLSID_zrmmCaptureInput, 0x0017101B, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);

ZR_INTERFACE(IzrmmCaptureInput, "00171001-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_Name)(BSTR * pName) PURE;
  STDMETHOD(get_FriendlyName)(BSTR * pName) PURE;
  STDMETHOD(get_Selected)(VARIANT_BOOL * pSelected) PURE;
  STDMETHOD(put_Selected)(VARIANT_BOOL selected) PURE;
};

ZR_INTERFACE(IzrmmCaptureInputs1, "00171002-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_Count)(LONG * pCount) PURE;
  STDMETHOD(Item)(LONG index, IzrmmCaptureInput * *ppItem) PURE;
  STDMETHOD(get__NewEnum)(IUnknown * *ppEnum) PURE;
  STDMETHOD(get_Selection)(LONG * pIndex) PURE;
  STDMETHOD(put_Selection)(LONG index) PURE;
  STDMETHOD(Find)(BSTR name, LONG * pIndex) PURE;
};

ZR_INTERFACE(IzrmmCaptureInputs, "0017108D-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmCaptureInputs1 {
  STDMETHOD(get_NearestSelection)(LONG * pIndex) PURE;
};

// The name of a physical connector type ("Video Composite", ...; "Unknown" for others).
const char16_t* GetPhysicalConnectorName(LONG type);

// The pins of a crossbar are its pin enumeration, inputs first: input i is pin i, output j is
// pin (inputs + j). E_FAIL when the crossbar is no filter or the enumeration ends first.
HRESULT GetCrossbarPin(IAMCrossbar* crossbar, LONG index, bool input, IPin** ppPin);
HRESULT GetCrossbarPinIndex(IAMCrossbar* crossbar, IPin* pin, bool input, LONG* pIndex);

// One step of a route: one crossbar with its video pins and the audio pins related to them.
class CRouting {
 public:
  CRouting() = default;
  virtual ~CRouting() = default;

  CRouting* Upstream = nullptr;    // further from the capture device
  CRouting* Downstream = nullptr;  // nearer the capture device
  LONG VideoIn = -1;
  LONG VideoOut = -1;
  LONG AudioIn = -1;
  LONG AudioOut = -1;
  IAMCrossbar* Crossbar = nullptr;  // counted in a saved route
  LONG InputType = 0;
  LONG OutputType = 0;
  LONG Depth = 0;  // 0: the crossbar next to the capture device
};

class CzrmmCaptureInputs;

class ATL_NO_VTABLE CzrmmCaptureInput : public CComObjectRootEx<CComSingleThreadModel>,
                                        public IDispatchImpl<IzrmmCaptureInput>,
                                        public ISupportErrorInfo,
                                        public CzrmmError<CLSID_zrmmCaptureInput, IID_IzrmmCaptureInput> {
 public:
  BEGIN_COM_MAP(CzrmmCaptureInput)
  COM_INTERFACE_ENTRY(IzrmmCaptureInput)
  COM_INTERFACE_ENTRY2(IDispatch, IzrmmCaptureInput)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  STDMETHODIMP get_Name(BSTR* pName) override;
  STDMETHODIMP get_FriendlyName(BSTR* pName) override;
  STDMETHODIMP get_Selected(VARIANT_BOOL* pSelected) override;
  STDMETHODIMP put_Selected(VARIANT_BOOL selected) override;
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;

  // The first step of the input's route (owned by the collection), null when detached.
  const CRouting* Route() const { return m_route; }
  LONG Index() const { return m_index; }

 private:
  friend class CzrmmCaptureInputs;
  CzrmmCaptureInputs* m_collection = nullptr;  // not counted
  LONG m_index = -1;
  CRouting* m_route = nullptr;
};

class ATL_NO_VTABLE CzrmmCaptureInputs : public CComObjectRootEx<CComSingleThreadModel>,
                                         public IDispatchImpl<IzrmmCaptureInputs>,
                                         public ISupportErrorInfo,
                                         public CzrmmError<CLSID_zrmmCaptureInputs, IID_IzrmmCaptureInputs> {
 public:
  BEGIN_COM_MAP(CzrmmCaptureInputs)
  COM_INTERFACE_ENTRY(IzrmmCaptureInputs)
  COM_INTERFACE_ENTRY(IzrmmCaptureInputs1)
  COM_INTERFACE_ENTRY2(IDispatch, IzrmmCaptureInputs)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  void FinalRelease() { Clear(); }

  STDMETHODIMP get_Count(LONG* pCount) override;
  STDMETHODIMP Item(LONG index, IzrmmCaptureInput** ppItem) override;
  STDMETHODIMP get__NewEnum(IUnknown** ppEnum) override;
  STDMETHODIMP get_Selection(LONG* pIndex) override;
  STDMETHODIMP put_Selection(LONG index) override;
  STDMETHODIMP Find(BSTR name, LONG* pIndex) override;
  STDMETHODIMP get_NearestSelection(LONG* pIndex) override;
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;

  // Rebuilds the inputs from the device's analog video input pin, or from the device filter
  // when it is itself the crossbar (null: an empty collection).
  HRESULT BindToPin(IPin* pin);
  HRESULT BindToFilter(IBaseFilter* filter);

  // Switches every crossbar of the input's route (results not looked at).
  void SelectRoute(const CzrmmCaptureInput* input);
  // The first input whose whole route is in effect (video, and audio where related), or -1;
  // with videoOnly the audio routing is not looked at.
  LONG FindRoutedInput(bool videoOnly) const;
  const CzrmmCaptureInput* InputAt(LONG index) const;

 private:
  void Clear();
  HRESULT MakeItems();
  HRESULT BuildRoutesFromPin(IPin* pin, CRouting* record, LONG depth);
  HRESULT BuildRoutesFromFilter(IBaseFilter* filter, CRouting* record, LONG depth);
  // Each video input of the crossbar that can be routed to `output`: the record takes the step and
  // follow(input, next) goes on upstream; where the route ends (S_FALSE) it is saved.
  template <class Follow>
  HRESULT RouteInputs(IAMCrossbar* crossbar, LONG inputs, LONG output, CRouting* record, LONG depth, Follow&& follow);
  HRESULT SaveRoute(CRouting* record);

  std::vector<std::unique_ptr<CRouting[]>> m_routes;
  CRouting m_rootRouting;
  // The items; the array grows by 128 entries at a time.
  CzrmmCaptureInput** m_items = nullptr;
  LONG m_count = 0;
  LONG m_capacity = 0;
};
