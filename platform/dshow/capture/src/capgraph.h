// The capture graph builders: CLSID_CaptureGraphBuilder2 (ICaptureGraphBuilder2) and the older
// CLSID_CaptureGraphBuilder (ICaptureGraphBuilder) over the same code.
//
// RenderStream starts from a filter's unconnected output pin of the asked category and major
// type (or further down a chain already built from it, or behind the parser intelligent connect
// finds for a byte stream), inserts a Smart Tee for a capture pin when the filter has no preview
// pin, and connects through the optional intermediate filter to the sink (or renders).
#pragma once

#include <streams.h>

#include "graph.h"

namespace zrcapgraph {

class CaptureGraphBuilder final : public CUnknown, public ICaptureGraphBuilder2, public ICaptureGraphBuilder {
 public:
  template <int Version>
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
    CaptureGraphBuilder* b = new (std::nothrow) CaptureGraphBuilder(outer, phr, Version);
    if (!b && phr) *phr = E_OUTOFMEMORY;
    return b;
  }
  ~CaptureGraphBuilder() override;
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // Both interfaces.
  STDMETHODIMP SetFiltergraph(IGraphBuilder* pfg) override;
  STDMETHODIMP GetFiltergraph(IGraphBuilder** ppfg) override;
  STDMETHODIMP SetOutputFileName(const GUID* pType, LPCOLESTR lpstrFile, IBaseFilter** ppf,
                                 IFileSinkFilter** ppSink) override;
  STDMETHODIMP AllocCapFile(LPCOLESTR lpstr, DWORDLONG dwlSize) override;
  STDMETHODIMP CopyCaptureFile(LPOLESTR lpwstrOld, LPOLESTR lpwstrNew, int fAllowEscAbort,
                               IAMCopyCaptureFileProgress* pCallback) override;
  // ICaptureGraphBuilder2.
  STDMETHODIMP FindInterface(const GUID* pCategory, const GUID* pType, IBaseFilter* pf, REFIID riid,
                             void** ppint) override;
  STDMETHODIMP RenderStream(const GUID* pCategory, const GUID* pType, IUnknown* pSource, IBaseFilter* pfCompressor,
                            IBaseFilter* pfRenderer) override;
  STDMETHODIMP ControlStream(const GUID* pCategory, const GUID* pType, IBaseFilter* pFilter, REFERENCE_TIME* pstart,
                             REFERENCE_TIME* pstop, WORD wStartCookie, WORD wStopCookie) override;
  STDMETHODIMP FindPin(IUnknown* pSource, PIN_DIRECTION pindir, const GUID* pCategory, const GUID* pType,
                       BOOL fUnconnected, int num, IPin** ppPin) override;
  // ICaptureGraphBuilder: the same without a media type.
  STDMETHODIMP FindInterface(const GUID* pCategory, IBaseFilter* pf, REFIID riid, void** ppint) override;
  STDMETHODIMP RenderStream(const GUID* pCategory, IUnknown* pSource, IBaseFilter* pfCompressor,
                            IBaseFilter* pfRenderer) override;
  STDMETHODIMP ControlStream(const GUID* pCategory, IBaseFilter* pFilter, REFERENCE_TIME* pstart,
                             REFERENCE_TIME* pstop, WORD wStartCookie, WORD wStopCookie) override;

 private:
  CaptureGraphBuilder(LPUNKNOWN outer, HRESULT* phr, int version);
  HRESULT EnsureGraph();
  bool InGraph(IBaseFilter* f);
  // The start pin of RenderStream for a filter source; *note gets VFW_S_NOPREVIEWPIN when the
  // preview comes from a Smart Tee; *added gets a tee inserted by this call.
  HRESULT StartPin(IBaseFilter* source, const GUID* category, const GUID* type, zrgraph::Ref<IPin>* pin,
                   HRESULT* note, zrgraph::Ref<IBaseFilter>* added);
  // A parser between a byte-stream output and a pin of the type.
  HRESULT ParsedPin(IPin* out, const GUID& type, zrgraph::Ref<IPin>* pin);
  // Connects `out` to the first free input pin of `to` that takes it (intelligent connect).
  HRESULT ConnectToFilter(IPin* out, IBaseFilter* to);

  int version_;
  CCritSec lock_;
  zrgraph::Ref<IGraphBuilder> graph_;
};

// Pin helpers shared with the tests' expectations.
// The pin's category (IKsPropertySet, AMPROPSETID_Pin); false when it has none.
bool PinCategory(IPin* pin, GUID* category);
// True when the pin's connection, or one of its offered types, has the major type.
bool PinHasMajorType(IPin* pin, const GUID& major);

}  // namespace zrcapgraph
