// zrmmStreamMoniker: a moniker over a stream, so that a graph can add a source filter for media
// held in memory. Binding to storage hands out the stream; a bind context that carries a
// bind-status callback first sees the whole stream "downloaded" at once.
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <urlmon.h>

#include "server/class_registration.h"

// {00171059-B1BA-11CE-ABC6-F5B2E79D9E3F}
DEFINE_GUID(CLSID_zrmmStreamMoniker, 0x00171059, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);

ZR_INTERFACE(IzrmmStreamMoniker, "0017105A-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IUnknown {
  // Keeps a reference to the stream (none clears it).
  STDMETHOD(SetStream)(IStream * pStream) PURE;
  // The stream with a new reference, or none.
  STDMETHOD(GetStream)(IStream * *ppStream) PURE;
};

class ATL_NO_VTABLE CzrmmStreamMoniker : public CComObjectRootEx<CComMultiThreadModel>,
                                         public CComCoClass<CzrmmStreamMoniker, &CLSID_zrmmStreamMoniker>,
                                         public IzrmmStreamMoniker,
                                         public IMoniker,
                                         public IBinding {
 public:
  DECLARE_ZRMM_REGISTRY(zrmmStreamMoniker)

  BEGIN_COM_MAP(CzrmmStreamMoniker)
  COM_INTERFACE_ENTRY(IzrmmStreamMoniker)
  COM_INTERFACE_ENTRY(IMoniker)
  COM_INTERFACE_ENTRY2(IPersistStream, IMoniker)
  COM_INTERFACE_ENTRY2(IPersist, IMoniker)
  COM_INTERFACE_ENTRY(IBinding)
  END_COM_MAP()

  // A new moniker over the stream, with one reference.
  static HRESULT Create(IStream* pStream, IMoniker** ppMoniker);

  // IzrmmStreamMoniker
  STDMETHODIMP SetStream(IStream* pStream) override;
  STDMETHODIMP GetStream(IStream** ppStream) override;

  // IPersist / IPersistStream
  STDMETHODIMP GetClassID(CLSID* pClassID) override;
  STDMETHODIMP IsDirty() override;
  STDMETHODIMP Load(IStream* pStm) override;
  STDMETHODIMP Save(IStream* pStm, BOOL fClearDirty) override;
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER* pcbSize) override;

  // IMoniker
  STDMETHODIMP BindToObject(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riid, void** ppv) override;
  STDMETHODIMP BindToStorage(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riid, void** ppv) override;
  STDMETHODIMP Reduce(IBindCtx* pbc, DWORD howFar, IMoniker** ppmkToLeft, IMoniker** ppmkReduced) override;
  STDMETHODIMP ComposeWith(IMoniker* pmkRight, BOOL onlyIfNotGeneric, IMoniker** ppmkComposite) override;
  STDMETHODIMP Enum(BOOL forward, IEnumMoniker** ppenum) override;
  STDMETHODIMP IsEqual(IMoniker* pmkOther) override;
  STDMETHODIMP Hash(DWORD* pdwHash) override;
  STDMETHODIMP IsRunning(IBindCtx* pbc, IMoniker* pmkToLeft, IMoniker* pmkNewlyRunning) override;
  STDMETHODIMP GetTimeOfLastChange(IBindCtx* pbc, IMoniker* pmkToLeft, FILETIME* pFileTime) override;
  STDMETHODIMP Inverse(IMoniker** ppmk) override;
  STDMETHODIMP CommonPrefixWith(IMoniker* pmkOther, IMoniker** ppmkPrefix) override;
  STDMETHODIMP RelativePathTo(IMoniker* pmkOther, IMoniker** ppmkRelPath) override;
  STDMETHODIMP GetDisplayName(IBindCtx* pbc, IMoniker* pmkToLeft, LPOLESTR* ppszDisplayName) override;
  STDMETHODIMP ParseDisplayName(IBindCtx* pbc, IMoniker* pmkToLeft, LPOLESTR pszDisplayName, ULONG* pchEaten,
                                IMoniker** ppmkOut) override;
  STDMETHODIMP IsSystemMoniker(DWORD* pdwMksys) override;

  // IBinding: nothing of a finished "download" can be changed.
  STDMETHODIMP Abort() override;
  STDMETHODIMP Suspend() override;
  STDMETHODIMP Resume() override;
  STDMETHODIMP SetPriority(LONG nPriority) override;
  STDMETHODIMP GetPriority(LONG* pnPriority) override;
  STDMETHODIMP GetBindResult(CLSID* pclsidProtocol, DWORD* pdwResult, LPOLESTR* pszResult, DWORD* pdwReserved) override;

 private:
  CComPtr<IStream> stream_;
};
