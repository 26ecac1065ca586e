// The library's diagnostic log: an indented UTF-16LE text file (no byte-order mark, CR LF line
// ends, three blanks per indent level) into which the graph builders, the library's objects and
// its filters write records of what happens in their graphs.
//
// Writer protocol: Lock(&flags); when it succeeds and the wanted flag is among the flags, write
// the records; Unlock(). Every record operation also holds the log's lock for its whole record,
// so records written from several threads never interleave.
#pragma once

#include <streams.h>

// Flags given to Open (type-library enumeration).
enum zrmmLogFile_Flag : LONG {
  zrmmLogFile_GeneralInfo = 1,
  zrmmLogFile_GraphEvents = 2,
  zrmmLogFile_GraphBuilder = 4,
  zrmmLogFile_GraphSnapshot = 8,
  zrmmLogFile_StreamInfo = 16,
  zrmmLogFile_RegisteredFilters = 32,
  zrmmLogFile_StreamData = 64,
  zrmmLogFile_SourceInfo = 128,
  zrmmLogFile_SourceData = 256,
  zrmmLogFile_Append = LONG(0x80000000u),
};

ZR_INTERFACE(IzrmmLogFile, "2321BCF5-E43B-46B3-ADCB-7336C80FBD75") : public IUnknown {
  // Control.
  STDMETHOD(Lock)(LONG* pFlags) PURE;
  STDMETHOD(Unlock)() PURE;
  STDMETHOD(Open)(LPCWSTR pszFileName, LONG flags) PURE;
  STDMETHOD(Close)() PURE;
  // Text.
  STDMETHOD(WriteText)(LPCWSTR pszText) PURE;
  virtual HRESULT STDMETHODCALLTYPE Printf(LPCWSTR pszFormat, ...) PURE;
  STDMETHOD(WriteValue)(LPCWSTR pszLabel, REFGUID guid) PURE;
  STDMETHOD(WriteRect)(LPCWSTR pszLabel, const RECT* pRect) PURE;
  STDMETHOD(WriteValue2)(LPCWSTR pszLabel, REFGUID guid) PURE;
  // Records.
  STDMETHOD(WriteMediaType)(LPCWSTR pszLabel, const AM_MEDIA_TYPE* pmt) PURE;
  STDMETHOD(WriteSampleHeader)(LPCWSTR pszLabel, IMediaSample* pSample) PURE;
  STDMETHOD(WriteFilter)(LPCWSTR pszLabel, IBaseFilter* pFilter) PURE;
  STDMETHOD(WritePin)(LPCWSTR pszLabel, IPin* pPin) PURE;
  STDMETHOD(WriteGraph)(LPCWSTR pszLabel, IFilterGraph* pGraph) PURE;
  STDMETHOD(WriteHexDump)(LPCWSTR pszLabel, const BYTE* pData, DWORD cbData) PURE;
  STDMETHOD(WriteEvent)(LPCWSTR pszLabel, LONG lEventCode, LONG_PTR lParam1, LONG_PTR lParam2) PURE;
  STDMETHOD(WriteWaveFormat)(LPCWSTR pszLabel, const WAVEFORMATEX* pwfx) PURE;
  STDMETHOD(WriteVideoInfo)(LPCWSTR pszLabel, const VIDEOINFOHEADER* pvih) PURE;
  STDMETHOD(WriteVideoInfo2)(LPCWSTR pszLabel, const VIDEOINFOHEADER2* pvih2) PURE;
  STDMETHOD(WriteBitmapInfoHeader)(LPCWSTR pszLabel, const BITMAPINFOHEADER* pbih) PURE;
  // The graph manager's own building log, inside a record of the label.
  STDMETHOD(AttachGraph)(LPCWSTR pszLabel, IGraphBuilder* pGraph) PURE;
  STDMETHOD(DetachGraph)() PURE;
  // Registered filters and versions.
  STDMETHOD(WriteMonikers)(LPCWSTR pszLabel, IEnumMoniker* pEnum) PURE;
  STDMETHOD(WriteMoniker)(LPCWSTR pszLabel, IMoniker* pMoniker) PURE;
  STDMETHOD(WriteMonikerCollection)(LPCWSTR pszLabel, IMoniker* pCategory) PURE;
  STDMETHOD(WriteMonikerCategory)(LPCWSTR pszLabel) PURE;
  STDMETHOD(WriteSampleData)(LPCWSTR pszLabel, IMediaSample* pSample) PURE;
  STDMETHOD(WriteVersions)(LPCWSTR pszLabel) PURE;
  STDMETHOD(WriteFileVersionStrings)(LPCWSTR pszLabel, LPCWSTR pszPath) PURE;
};

class CLogFile : public CUnknown, public IzrmmLogFile {
 public:
  CLogFile(LPUNKNOWN pUnk = nullptr, HRESULT* phr = nullptr);
  ~CLogFile() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  STDMETHODIMP Lock(LONG* pFlags) override;
  STDMETHODIMP Unlock() override;
  STDMETHODIMP Open(LPCWSTR pszFileName, LONG flags) override;
  STDMETHODIMP Close() override;
  STDMETHODIMP WriteText(LPCWSTR pszText) override;
  HRESULT STDMETHODCALLTYPE Printf(LPCWSTR pszFormat, ...) override;
  STDMETHODIMP WriteValue(LPCWSTR pszLabel, REFGUID guid) override;
  STDMETHODIMP WriteRect(LPCWSTR pszLabel, const RECT* pRect) override;
  STDMETHODIMP WriteValue2(LPCWSTR pszLabel, REFGUID guid) override;
  STDMETHODIMP WriteMediaType(LPCWSTR pszLabel, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP WriteSampleHeader(LPCWSTR pszLabel, IMediaSample* pSample) override;
  STDMETHODIMP WriteFilter(LPCWSTR pszLabel, IBaseFilter* pFilter) override;
  STDMETHODIMP WritePin(LPCWSTR pszLabel, IPin* pPin) override;
  STDMETHODIMP WriteGraph(LPCWSTR pszLabel, IFilterGraph* pGraph) override;
  STDMETHODIMP WriteHexDump(LPCWSTR pszLabel, const BYTE* pData, DWORD cbData) override;
  STDMETHODIMP WriteEvent(LPCWSTR pszLabel, LONG lEventCode, LONG_PTR lParam1, LONG_PTR lParam2) override;
  STDMETHODIMP WriteWaveFormat(LPCWSTR pszLabel, const WAVEFORMATEX* pwfx) override;
  STDMETHODIMP WriteVideoInfo(LPCWSTR pszLabel, const VIDEOINFOHEADER* pvih) override;
  STDMETHODIMP WriteVideoInfo2(LPCWSTR pszLabel, const VIDEOINFOHEADER2* pvih2) override;
  STDMETHODIMP WriteBitmapInfoHeader(LPCWSTR pszLabel, const BITMAPINFOHEADER* pbih) override;
  STDMETHODIMP AttachGraph(LPCWSTR pszLabel, IGraphBuilder* pGraph) override;
  STDMETHODIMP DetachGraph() override;
  STDMETHODIMP WriteMonikers(LPCWSTR pszLabel, IEnumMoniker* pEnum) override;
  STDMETHODIMP WriteMoniker(LPCWSTR pszLabel, IMoniker* pMoniker) override;
  STDMETHODIMP WriteMonikerCollection(LPCWSTR pszLabel, IMoniker* pCategory) override;
  STDMETHODIMP WriteMonikerCategory(LPCWSTR pszLabel) override;
  STDMETHODIMP WriteSampleData(LPCWSTR pszLabel, IMediaSample* pSample) override;
  STDMETHODIMP WriteVersions(LPCWSTR pszLabel) override;
  STDMETHODIMP WriteFileVersionStrings(LPCWSTR pszLabel, LPCWSTR pszPath) override;

 private:
  class Record;  // a compound record: opening lines, body one level deeper, closing line
  HRESULT WriteSample(LPCWSTR pszLabel, IMediaSample* pSample, bool withData);
  HRESULT WriteFilterData(IPropertyBag* pBag);
  HRESULT CopyGraphLog();
  // The dumps of structures that may end early: cbAvail bytes can be read from the start.
  HRESULT DumpWaveFormat(LPCWSTR pszLabel, const WAVEFORMATEX* pwfx, size_t cbAvail);
  HRESULT DumpBitmapInfoHeader(LPCWSTR pszLabel, const BITMAPINFOHEADER* pbih, size_t cbAvail);
  HRESULT DumpVideoInfo(LPCWSTR pszLabel, const VIDEOINFOHEADER* pvih, size_t cbAvail);
  HRESULT DumpVideoInfo2(LPCWSTR pszLabel, const VIDEOINFOHEADER2* pvih2, size_t cbAvail);

  CCritSec m_csLock;
  LONG m_lLockDepth = 0;
  HANDLE m_hFile = INVALID_HANDLE_VALUE;
  LONG m_lIndent = 0;
  bool m_bLineStart = true;
  LONG m_lFlags = 0;
  IGraphBuilder* m_pGraph = nullptr;
  // The graph manager writes its 8-bit log into this side file while attached; it is copied
  // into the log as UTF-16 when the graph is detached.
  HANDLE m_hGraphLog = INVALID_HANDLE_VALUE;
};
