// The binding host that the graph builder gives the filters reading URLs (the graph's site
// service IID_IBindHost): URL monikers bound asynchronously, with a bind-status callback of the
// builder's in front of the filter's own.
#pragma once

#include <objbase.h>
#include <urlmon.h>

// The progress maximum reported once data flows from a download of unannounced size.
constexpr ULONG kUnknownDownloadSize = 54000000;

class CGraphBuilderBindHost : public IBindHost {
 public:
  CGraphBuilderBindHost() = default;
  virtual ~CGraphBuilderBindHost() = default;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP CreateMoniker(LPOLESTR szName, IBindCtx* pBC, IMoniker** ppmk, DWORD dwReserved) override;
  STDMETHODIMP MonikerBindToStorage(IMoniker* pMk, IBindCtx* pBC, IBindStatusCallback* pBSC, REFIID riid,
                                    void** ppvObj) override;
  STDMETHODIMP MonikerBindToObject(IMoniker* pMk, IBindCtx* pBC, IBindStatusCallback* pBSC, REFIID riid,
                                   void** ppvObj) override;

 private:
  HRESULT Bind(bool storage, IMoniker* pMk, IBindCtx* pBC, IBindStatusCallback* pBSC, REFIID riid, void** ppvObj);

  ULONG refs_ = 1;
};

// Passes every notification on to the wrapped callback; a download that does not announce its
// size gets kUnknownDownloadSize as progress maximum once data has begun to arrive.
class CGraphBuilderBSC : public IBindStatusCallback {
 public:
  explicit CGraphBuilderBSC(IBindStatusCallback* inner);
  virtual ~CGraphBuilderBSC();

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP OnStartBinding(DWORD dwReserved, IBinding* pib) override;
  STDMETHODIMP GetPriority(LONG* pnPriority) override;
  STDMETHODIMP OnLowResource(DWORD reserved) override;
  STDMETHODIMP OnProgress(ULONG ulProgress, ULONG ulProgressMax, ULONG ulStatusCode, LPCWSTR szStatusText) override;
  STDMETHODIMP OnStopBinding(HRESULT hresult, LPCWSTR szError) override;
  STDMETHODIMP GetBindInfo(DWORD* grfBINDF, BINDINFO* pbindinfo) override;
  STDMETHODIMP OnDataAvailable(DWORD grfBSCF, DWORD dwSize, FORMATETC* pformatetc, STGMEDIUM* pstgmed) override;
  STDMETHODIMP OnObjectAvailable(REFIID riid, IUnknown* punk) override;

 private:
  ULONG refs_ = 1;
  IBindStatusCallback* inner_;
  bool dataSeen_ = false;
};
