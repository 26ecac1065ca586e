// CZDAVCmnImp: the shared implementation of IZMMCommon. The filter class answers IUnknown and
// the members that depend on it (name, pins, formats) and serialises its settings; the settings
// members (files, registry, memory images) are here.
#pragma once

#include <amvideo.h>
#include <strmif.h>

#include "zmmcommon.h"
#include "zr_persist.h"

// IDispatch of a filter's dual interface. The modules carry no type library, so the members
// that need one answer as LoadTypeLib fails.
template <class Iface>
class CFilterDispatchImpl : public Iface {
 public:
  STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 1;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) override {
    if (!ppTInfo) return E_POINTER;
    *ppTInfo = nullptr;
    return iTInfo != 0 ? TYPE_E_ELEMENTNOTFOUND : TYPE_E_CANTLOADLIBRARY;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return TYPE_E_CANTLOADLIBRARY; }
  STDMETHODIMP Invoke(DISPID, REFIID riid, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return riid != IID_NULL ? DISP_E_UNKNOWNINTERFACE : TYPE_E_CANTLOADLIBRARY;
  }
};

class CZDAVCmnImp : public CFilterDispatchImpl<IZMMCommon>, public IZRSerializable {
 public:
  // The settings key under HKEY_CURRENT_USER, or null for none.
  explicit CZDAVCmnImp(LPCSTR registryKey = nullptr);
  virtual ~CZDAVCmnImp();
  CZDAVCmnImp(const CZDAVCmnImp&) = delete;
  CZDAVCmnImp& operator=(const CZDAVCmnImp&) = delete;

  STDMETHODIMP ExportSettings(BSTR FileName) override;
  STDMETHODIMP ImportSettings(BSTR FileName) override;
  STDMETHODIMP LoadSettings() override;
  STDMETHODIMP CommitSettings() override;
  STDMETHODIMP LoadFromMemory(signed char* pMem) override;
  STDMETHODIMP WriteToMemory(signed char* pMem, LONG* lSize) override;

  STDMETHODIMP get_FilterState(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_InWidth(LONG, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_InHeight(LONG, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_OutWidth(LONG, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_OutHeight(LONG, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_InBits(LONG, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_OutBits(LONG, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_InChannels(LONG, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_OutChannels(LONG, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_InBitsPerSample(LONG, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_OutBitsPerSample(LONG, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_InSamplesPerSec(LONG, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_OutSamplesPerSec(LONG, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_InputAspectRatioX(LONG, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_InputAspectRatioY(LONG, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_InputPinStreamSubType(LONG, BSTR*) override { return E_NOTIMPL; }

  HRESULT Serialize(CZRArchive&) override { return E_NOTIMPL; }

  // Reserved: no filter answers them.
  virtual HRESULT Reserved1(LONG_PTR) { return E_NOTIMPL; }
  virtual HRESULT Reserved2(LONG_PTR) { return E_NOTIMPL; }
  virtual HRESULT Reserved3(LONG_PTR, LONG_PTR) { return E_NOTIMPL; }
  virtual HRESULT Reserved4(LONG_PTR, LONG_PTR) { return E_NOTIMPL; }
  virtual HRESULT Reserved5(LONG_PTR, LONG_PTR) { return E_NOTIMPL; }
  virtual HRESULT Reserved6(LONG_PTR, LONG_PTR) { return E_NOTIMPL; }

  // A copy of the settings key path; E_NOTIMPL when the filter has none.
  virtual HRESULT GetRegistryKeyName(BSTR* name);

 protected:
  CZRPersistenceImpl& Persistence() { return persistence_; }

 private:
  CZRPersistenceImpl persistence_;
  BSTR registryKey_ = nullptr;
};

// 1 when the two GUIDs are equal, else 0.
int IsEqualMediaGuid(const GUID& a, const GUID& b);
// The BITMAPINFOHEADER inside a video format block (VideoInfo, VideoInfo2, MPEG2Video,
// MPEGVideo), or null for any other or a too small block.
BITMAPINFOHEADER* GetBitmapInfoHeader(const AM_MEDIA_TYPE* mt);
