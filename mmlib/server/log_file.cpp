// The library's diagnostic log (see log_file.h).
#include "server/log_file.h"

CLogFile::CLogFile(LPUNKNOWN pUnk, HRESULT* phr) : CUnknown(TEXT("LogFile"), pUnk, phr) {}
CLogFile::~CLogFile() {}
STDMETHODIMP CLogFile::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IzrmmLogFile) return GetInterface(static_cast<IzrmmLogFile*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}
STDMETHODIMP CLogFile::Lock(LONG* pFlags) {
  if (!pFlags) return E_POINTER;
  *pFlags = 0;
  return E_NOTIMPL;
}
STDMETHODIMP CLogFile::Unlock() { return S_OK; }
STDMETHODIMP CLogFile::Open(LPCWSTR, LONG) { return E_NOTIMPL; }
STDMETHODIMP CLogFile::Close() { return S_OK; }
STDMETHODIMP CLogFile::WriteText(LPCWSTR) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CLogFile::Printf(LPCWSTR, ...) { return E_NOTIMPL; }
STDMETHODIMP CLogFile::WriteValue(LPCWSTR, REFGUID) { return E_NOTIMPL; }
STDMETHODIMP CLogFile::WriteRect(LPCWSTR, const RECT*) { return E_NOTIMPL; }
STDMETHODIMP CLogFile::WriteValue2(LPCWSTR, REFGUID) { return E_NOTIMPL; }
STDMETHODIMP CLogFile::WriteMediaType(LPCWSTR, const AM_MEDIA_TYPE*) { return E_NOTIMPL; }
STDMETHODIMP CLogFile::WriteSampleHeader(LPCWSTR, IMediaSample*) { return E_NOTIMPL; }
STDMETHODIMP CLogFile::WriteFilter(LPCWSTR, IBaseFilter*) { return E_NOTIMPL; }
STDMETHODIMP CLogFile::WritePin(LPCWSTR, IPin*) { return E_NOTIMPL; }
STDMETHODIMP CLogFile::WriteGraph(LPCWSTR, IFilterGraph*) { return E_NOTIMPL; }
STDMETHODIMP CLogFile::WriteHexDump(LPCWSTR, const BYTE*, DWORD) { return E_NOTIMPL; }
STDMETHODIMP CLogFile::WriteEvent(LPCWSTR, LONG, LONG_PTR, LONG_PTR) { return E_NOTIMPL; }
STDMETHODIMP CLogFile::WriteWaveFormat(LPCWSTR, const WAVEFORMATEX*) { return E_NOTIMPL; }
STDMETHODIMP CLogFile::WriteVideoInfo(LPCWSTR, const VIDEOINFOHEADER*) { return E_NOTIMPL; }
STDMETHODIMP CLogFile::WriteVideoInfo2(LPCWSTR, const VIDEOINFOHEADER2*) { return E_NOTIMPL; }
STDMETHODIMP CLogFile::WriteBitmapInfoHeader(LPCWSTR, const BITMAPINFOHEADER*) { return E_NOTIMPL; }
STDMETHODIMP CLogFile::AttachGraph(LPCWSTR, IGraphBuilder*) { return E_NOTIMPL; }
STDMETHODIMP CLogFile::DetachGraph() { return S_OK; }
STDMETHODIMP CLogFile::WriteMonikers(LPCWSTR, IEnumMoniker*) { return E_NOTIMPL; }
STDMETHODIMP CLogFile::WriteMoniker(LPCWSTR, IMoniker*) { return E_NOTIMPL; }
STDMETHODIMP CLogFile::WriteMonikerCollection(LPCWSTR, IMoniker*) { return E_NOTIMPL; }
STDMETHODIMP CLogFile::WriteMonikerCategory(LPCWSTR) { return E_NOTIMPL; }
STDMETHODIMP CLogFile::WriteSampleData(LPCWSTR, IMediaSample*) { return E_NOTIMPL; }
STDMETHODIMP CLogFile::WriteVersions(LPCWSTR) { return E_NOTIMPL; }
STDMETHODIMP CLogFile::WriteFileVersionStrings(LPCWSTR, LPCWSTR) { return E_NOTIMPL; }
