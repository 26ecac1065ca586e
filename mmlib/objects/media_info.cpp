// The media-information object over the DirectShow media detector.
#include "objects/media_info.h"

#include <dvdmedia.h>
#include <qedit.h>
#include <qnetwork.h>
#include <wmsdk.h>

#include "objects/media_object_helpers.h"
#include "server/class_registration.h"
#include "graph/graph_walk.h"

// Answers questions about a media file through two COM helpers: the media detector in m_det, which
// holds the source and the current stream, and the filter graph in m_graph, used to find a source
// filter for a path. A client sets the source file first; source properties then come from the
// detector's source filter, and stream properties from whichever stream is current. Stream formats
// are taken, where possible, from the connection ahead of a decoder, otherwise from the detector's
// own answer. Replacing the source replaces the detector, so the stream selection is lost with it.
OBJECT_ENTRY_AUTO(CLSID_zrmmMediaInfo, CzrmmMediaInfo);

using graphwalk::FourCCSubtype;

namespace {

// Vorbis format blocks of the library's decoder.
const GUID kFormatVorbis = {0x6BDDFA7E, 0x9F22, 0x46A9, {0xAB, 0x5E, 0x88, 0x4E, 0xFF, 0x29, 0x4D, 0x9F}};
// The two Vorbis blocks differ in layout, so AudioValue must know which one it has: the channel
// count is 16 bits wide in the first and 32 bits in this one.
const GUID kFormatVorbis2 = {0xB36E107F, 0xA938, 0x4387, {0x93, 0xC7, 0x55, 0xE9, 0x66, 0x75, 0x74, 0x73}};


struct FormatBySubtype {
  GUID subtype;
  LONG format;
};

// Rows are matched against the subtype of the source's stream type, and the first match wins. The
// Midi row holds a major type GUID, yet it is compared with the subtype like the rest. ISO has two
// rows whose codes are byte-reversed forms of each other, so either order is recognised.
const FormatBySubtype kFormatsBySubtype[] = {
    {MEDIASUBTYPE_Avi, zrmmMediaInfoSourceFormat_Avi},
    {MEDIASUBTYPE_Asf, zrmmMediaInfoSourceFormat_Asf},
    {MEDIASUBTYPE_WAVE, zrmmMediaInfoSourceFormat_WAVE},
    {MEDIASUBTYPE_MPEG1Audio, zrmmMediaInfoSourceFormat_MPEG1Audio},
    {MEDIASUBTYPE_MPEG1System, zrmmMediaInfoSourceFormat_MPEG1System},
    {MEDIASUBTYPE_MPEG1Video, zrmmMediaInfoSourceFormat_MPEG1Video},
    {MEDIASUBTYPE_MPEG1VideoCD, zrmmMediaInfoSourceFormat_MPEG1VideoCD},
    {MEDIATYPE_Midi, zrmmMediaInfoSourceFormat_Midi},
    {MEDIASUBTYPE_QTMovie, zrmmMediaInfoSourceFormat_QTMovie},
    {{0xD2855FA9, 0x61A7, 0x4DB0, {0xB9, 0x79, 0x71, 0xF2, 0x97, 0xC1, 0x7A, 0x04}}, zrmmMediaInfoSourceFormat_OGG},
    {MEDIASUBTYPE_MPEG2_PROGRAM, zrmmMediaInfoSourceFormat_MPEG2_PROGRAM},
    {MEDIASUBTYPE_MPEG2_TRANSPORT, zrmmMediaInfoSourceFormat_MPEG2_TRANSPORT},
    {FourCCSubtype(0x4C49534F), zrmmMediaInfoSourceFormat_ISO},
    {FourCCSubtype(0x4F53494C), zrmmMediaInfoSourceFormat_ISO},
    {FourCCSubtype(0x564C464C), zrmmMediaInfoSourceFormat_FLV},
    {{0x1A537913, 0xD36B, 0x4B22, {0xBE, 0x06, 0x50, 0xEB, 0xA7, 0x92, 0x4A, 0x21}}, zrmmMediaInfoSourceFormat_MXF},
    {{0x49952F4C, 0x3EDC, 0x4A9B, {0x89, 0x06, 0x1D, 0xE0, 0x2A, 0x3D, 0x4B, 0xC2}}, zrmmMediaInfoSourceFormat_MKV},
};

struct FormatByClass {
  GUID clsid;
  LONG format;
};

// Used when the subtype table gives no answer. Several reader classes may lead to one format, as
// Still and DICOM show.
const FormatByClass kFormatsByClass[] = {
    {CLSID_WMAsfReader, zrmmMediaInfoSourceFormat_Asf},
    {{0xE2B7DBC5, 0x38C5, 0x11D5, {0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9}}, zrmmMediaInfoSourceFormat_Still},
    {{0xE2B7DD8B, 0x38C5, 0x11D5, {0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9}}, zrmmMediaInfoSourceFormat_Still},
    {{0x7DF62B50, 0x6843, 0x11D2, {0x9E, 0xEB, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}}, zrmmMediaInfoSourceFormat_Still},
    {{0xE2B7DB57, 0x38C5, 0x11D5, {0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9}}, zrmmMediaInfoSourceFormat_DICOM},
    {{0xE2B7DDB8, 0x38C5, 0x11D5, {0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9}}, zrmmMediaInfoSourceFormat_DICOM},
    {{0xF07E245F, 0x5A1F, 0x4D1E, {0x8B, 0xFF, 0xDC, 0x31, 0xD8, 0x4A, 0x55, 0xAB}}, zrmmMediaInfoSourceFormat_OGG},
};

// Indexed directly by the format number, so the order must follow the zrmmMediaInfoSourceFormat
// values. A format added at the end of the enum needs its name added at the end here, or
// get_SourceFormatName reports it as Unknown.
const char16_t* const kFormatNames[] = {u"Unknown",       u"Avi",         u"Asf",          u"WAVE",
                                        u"MPEG1Audio",    u"MPEG1Video",  u"MPEG1System",  u"MPEG1VideoCD",
                                        u"Midi",          u"QTMovie",     u"DICOM",        u"Still",
                                        u"OGG",           u"MPEG2_PROGRAM", u"ISO",        u"MPEG2_TRANSPORT",
                                        u"FLV",           u"MXF",         u"DVR",          u"MKV"};

bool EndsWithNoCase(LPCWSTR text, LPCWSTR tail) {
  size_t n = 0, m = 0;
  while (text[n]) ++n;
  while (tail[m]) ++m;
  // The length test comes first because the lengths are unsigned: a text shorter than the tail
  // would wrap the offset. For "D:\X.CDA" and ".cda", n is 8 and m is 4, so the comparison starts
  // at offset 4 and matches.
  return n >= m && lstrcmpiW(text + n - m, tail) == 0;
}

HRESULT NewText(LPCWSTR text, BSTR* out) {
  *out = SysAllocString(text);
  // SysAllocString also returns null for null text, so a null argument is reported as out of
  // memory.
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Counts the pins of one direction and can hand out the first of them. The caller owns that
// reference and must pass a pointer already set to null, because nothing is written when no pin
// matches. A filter whose pins cannot be enumerated counts as having none.
int CountPins(IBaseFilter* filter, PIN_DIRECTION want, IPin** first) {
  CComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(&pins)) || !pins) return 0;
  int n = 0;
  CComPtr<IPin> pin;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION dir;
    if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == want) {
      // The temporary copy takes a reference of its own and Detach passes it to the caller, so the
      // release at the end of the loop body does not take it away.
      if (n == 0 && first) *first = CComPtr<IPin>(pin).Detach();
      ++n;
    }
    // Next overwrites the raw pointer, so the previous pin must be released before the next round
    // or its reference would leak.
    pin.Release();
  }
  return n;
}

HRESULT ToMediaTypeDisp(const AM_MEDIA_TYPE* type, IzrmmMediaTypeDisp** out) {
  CComPtr<IUnknown> object;
  HRESULT hr = CreateMediaTypeObject(type, &object);
  if (FAILED(hr)) return hr;
  // Success without an object leaves the out pointer as it was, which is why the callers set it to
  // null beforehand.
  if (!object) return S_OK;
  return object->QueryInterface(IID_IzrmmMediaTypeDisp, reinterpret_cast<void**>(out));
}

}  // namespace

// Searches depth first in the direction of the data: the filter itself, then for each connected
// output pin that pin, the input pin it feeds, and the filter behind it by recursion. Unconnected
// output pins are not asked. The recursion ends because a filter graph has no cycles. On success
// the caller owns the returned reference.
HRESULT FindInterfaceOnFilter(IBaseFilter* filter, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!filter) return E_NOINTERFACE;
  if (SUCCEEDED(filter->QueryInterface(riid, ppv)) && *ppv) return S_OK;
  CComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(&pins)) || !pins) return E_NOINTERFACE;
  CComPtr<IPin> pin;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION dir;
    CComPtr<IPin> peer;
    if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == PINDIR_OUTPUT && SUCCEEDED(pin->ConnectedTo(&peer)) && peer) {
      if (SUCCEEDED(pin->QueryInterface(riid, ppv)) && *ppv) return S_OK;
      if (SUCCEEDED(peer->QueryInterface(riid, ppv)) && *ppv) return S_OK;
      PIN_INFO info = {};
      if (SUCCEEDED(peer->QueryPinInfo(&info)) && info.pFilter) {
        HRESULT hr = FindInterfaceOnFilter(info.pFilter, riid, ppv);
        // QueryPinInfo adds a reference to the filter it reports, so it is released here whether
        // or not the recursion found the interface.
        info.pFilter->Release();
        if (SUCCEEDED(hr)) return hr;
      }
    }
    pin.Release();
  }
  return E_NOINTERFACE;
}

// ---- lifetime ----

HRESULT CzrmmMediaInfo::FinalConstruct() {
  // A missing helper does not stop the object from being created. Without the detector, the
  // properties and methods that need it return E_NOINTERFACE; without the graph, put_sourcefile
  // gives the file name straight to the detector.
  if (FAILED(CoCreateInstance(CLSID_MediaDet, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaDet,
                              reinterpret_cast<void**>(&m_det))))
    m_det = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              reinterpret_cast<void**>(&m_graph))))
    m_graph = nullptr;
  return S_OK;
}

void CzrmmMediaInfo::FinalRelease() {
  if (m_det) m_det->Release();
  if (m_graph) m_graph->Release();
  m_det = nullptr;
  m_graph = nullptr;
}

STDMETHODIMP CzrmmMediaInfo::InterfaceSupportsErrorInfo(REFIID riid) {
  // Both versions of the interface must be listed here, or clients holding the omitted one would
  // not ask for the error details set by Error.
  return IsEqualIID(riid, IID_IzrmmMediaInfo) || IsEqualIID(riid, IID_IzrmmMediaInfo1) ? S_OK : S_FALSE;
}

// The wrapped object is the current detector. A client that keeps it across a source change holds
// the old detector, since ResetSource creates another one.
STDMETHODIMP CzrmmMediaInfo::GetWrappedObject(IUnknown** ppObject) {
  if (!ppObject) return E_POINTER;
  *ppObject = nullptr;
  if (!m_det) return E_NOINTERFACE;
  return m_det->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppObject));
}

STDMETHODIMP CzrmmMediaInfo::SetWrappedObject(IUnknown*) { return E_NOTIMPL; }

// Starts over with a fresh detector, which drops both the source and the chosen stream. If
// creation fails, m_det stays null and put_sourcefile refuses at its first check, so only another
// successful ResetSource makes the object usable again.
STDMETHODIMP CzrmmMediaInfo::ResetSource() {
  if (m_det) m_det->Release();
  m_det = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_MediaDet, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaDet,
                                reinterpret_cast<void**>(&m_det));
  if (FAILED(hr)) {
    m_det = nullptr;
    return Error(hr);
  }
  return S_OK;
}

// ---- source ----

HRESULT CzrmmMediaInfo::SourceFilter(IBaseFilter** ppFilter) {
  *ppFilter = nullptr;
  // Callers must have checked m_det already. The reference returned is the caller's.
  CComPtr<IUnknown> unknown;
  HRESULT hr = m_det->get_Filter(&unknown);
  if (FAILED(hr)) return hr;
  // The detector can succeed without having a filter. Turning that into a failure lets callers use
  // the pointer after checking only the result.
  if (!unknown) return E_NOTIMPL;
  return unknown->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(ppFilter));
}

STDMETHODIMP CzrmmMediaInfo::put_sourcefile(BSTR val) {
  if (!m_det) return Error(E_NOINTERFACE);
  if (!val) return Error(E_POINTER);
  // The result is not needed: a failed reset leaves m_det null, which the next line tests. From
  // here on the previous source is gone, even if the new one is refused or fails to open.
  ResetSource();
  if (!m_det) return Error(E_NOINTERFACE);
  // DVD folders and CD audio tracks are refused by name before any filter is looked up. The
  // comparison ignores case and looks only at the end of the path.
  if (EndsWithNoCase(val, u"video_ts.ifo") || EndsWithNoCase(val, u".cda")) return Error(E_NOTIMPL);
  CComPtr<IBaseFilter> source;
  HRESULT hr = E_FAIL;
  if (m_graph && SUCCEEDED(m_graph->AddSourceFilter(val, nullptr, &source)) && source) {
    // The graph serves only to choose and load the source filter. A filter belongs to one graph at
    // a time, so it must leave this one before the detector takes it; the reference in source
    // keeps it alive in between.
    m_graph->RemoveFilter(source);
    hr = m_det->put_Filter(source);
  } else {
    hr = m_det->put_Filename(val);
  }
  return Fail(hr);
}

STDMETHODIMP CzrmmMediaInfo::get_sourcefile(BSTR* pVal) {
  if (!m_det) return Error(E_NOINTERFACE);
  if (!pVal) return Error(E_POINTER);
  *pVal = nullptr;
  CComPtr<IUnknown> unknown;
  HRESULT hr = m_det->get_Filter(&unknown);
  // With a source filter present, the name comes from the filter itself, and a filter that lacks
  // IFileSourceFilter is an error. Only without one is the detector asked for its file name.
  if (SUCCEEDED(hr) && unknown) {
    CComPtr<IFileSourceFilter> file;
    hr = unknown->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&file));
    if (FAILED(hr)) return Error(hr);
    LPOLESTR name = nullptr;
    hr = file->GetCurFile(&name, nullptr);
    if (FAILED(hr)) return Error(hr);
    *pVal = SysAllocString(name ? name : u"");
    CoTaskMemFree(name);
    return *pVal ? S_OK : Error(E_OUTOFMEMORY);
  }
  return Fail(m_det->get_Filename(pVal));
}

STDMETHODIMP CzrmmMediaInfo::get_SourceMediaType(IzrmmMediaTypeDisp** pVal) {
  if (!m_det) return Error(E_NOINTERFACE);
  if (!pVal) return Error(E_POINTER);
  *pVal = nullptr;
  CComPtr<IBaseFilter> source;
  HRESULT hr = SourceFilter(&source);
  if (FAILED(hr)) return Error(hr);
  CComQIPtr<IFileSourceFilter> file(source);
  if (!file) return Error(E_NOINTERFACE);
  LPOLESTR name = nullptr;
  CMediaType type;
  hr = file->GetCurFile(&name, &type);
  // Freed before the result is tested so that both paths release it; freeing null is harmless. The
  // format block of the type is released by CMediaType.
  CoTaskMemFree(name);
  if (FAILED(hr)) return Error(hr);
  return Fail(ToMediaTypeDisp(&type, pVal));
}

STDMETHODIMP CzrmmMediaInfo::get_SourceFilterClassID(BSTR* pVal) {
  if (!m_det) return Error(E_NOINTERFACE);
  if (!pVal) return Error(E_POINTER);
  *pVal = nullptr;
  CComPtr<IBaseFilter> source;
  HRESULT hr = SourceFilter(&source);
  CLSID clsid = GUID_NULL;
  if (SUCCEEDED(hr)) hr = source->GetClassID(&clsid);
  if (SUCCEEDED(hr)) hr = GuidToBstr(clsid, pVal);
  return Fail(hr);
}

STDMETHODIMP CzrmmMediaInfo::get_SourceFilterName(BSTR* pVal) {
  if (!m_det) return Error(E_NOINTERFACE);
  if (!pVal) return Error(E_POINTER);
  *pVal = nullptr;
  CComPtr<IBaseFilter> source;
  HRESULT hr = SourceFilter(&source);
  CLSID clsid = GUID_NULL;
  if (SUCCEEDED(hr)) hr = source->GetClassID(&clsid);
  if (FAILED(hr)) return Error(hr);
  // The prefix takes 6 characters and a GUID in braces 38 plus its terminator, so the key needs 45
  // of the 64. The name read below is the default value of the class's registry key.
  WCHAR key[64] = u"CLSID\\";
  if (!StringFromGUID2(clsid, key + 6, 40)) return Error(E_FAIL);
  WCHAR value[4096 / sizeof(WCHAR)] = {};
  // One character of the zeroed buffer is held back from the size, 4094 of 4096 bytes, so the text
  // stays terminated. A longer name makes the read fail rather than be cut.
  DWORD size = sizeof(value) - sizeof(WCHAR);
  DWORD type = 0;
  if (RegGetValueW(HKEY_CLASSES_ROOT, key, nullptr, RRF_RT_REG_SZ, &type, value, &size) != ERROR_SUCCESS)
    return Error(E_FAIL);
  return Fail(NewText(value, pVal));
}

STDMETHODIMP CzrmmMediaInfo::get_SourceFilter(IUnknown** pVal) {
  if (!m_det) return Error(E_NOINTERFACE);
  if (!pVal) return Error(E_POINTER);
  *pVal = nullptr;
  return Fail(m_det->get_Filter(pVal));
}

STDMETHODIMP CzrmmMediaInfo::get_SourceFilterDispatch(IDispatch** pVal) {
  if (!m_det) return Error(E_NOINTERFACE);
  if (!pVal) return Error(E_POINTER);
  *pVal = nullptr;
  CComPtr<IUnknown> unknown;
  HRESULT hr = m_det->get_Filter(&unknown);
  if (FAILED(hr)) return Error(hr);
  // Having no source filter is success with a null result here, unlike the properties that go
  // through SourceFilter, which then return E_NOTIMPL.
  if (!unknown) return S_OK;
  return Fail(unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal)));
}

STDMETHODIMP CzrmmMediaInfo::get_SourceFormat(LONG* pVal) {
  if (!m_det) return Error(E_NOINTERFACE);
  if (!pVal) return Error(E_POINTER);
  *pVal = 0;
  CComPtr<IBaseFilter> source;
  HRESULT hr = SourceFilter(&source);
  if (FAILED(hr)) return Error(hr);
  // First attempt: the stream type the source reports for its file. Only a major type of
  // MEDIATYPE_Stream is looked up, because the table describes container formats. A source without
  // IFileSourceFilter goes straight to the class table.
  if (CComQIPtr<IFileSourceFilter> file{source}; file) {
    LPOLESTR name = nullptr;
    CMediaType type;
    if (SUCCEEDED(file->GetCurFile(&name, &type)) && IsEqualGUID(*type.Type(), MEDIATYPE_Stream)) {
      for (const FormatBySubtype& row : kFormatsBySubtype) {
        if (IsEqualGUID(*type.Subtype(), row.subtype)) {
          *pVal = row.format;
          break;
        }
      }
    }
    CoTaskMemFree(name);
  }
  // Zero means not yet recognised, so the class of the filter decides only when the subtype did
  // not. If neither table matches, the result is S_OK with 0, which get_SourceFormatName shows as
  // Unknown.
  if (*pVal == 0) {
    CLSID clsid = GUID_NULL;
    source->GetClassID(&clsid);
    for (const FormatByClass& row : kFormatsByClass) {
      if (IsEqualGUID(clsid, row.clsid)) {
        *pVal = row.format;
        break;
      }
    }
  }
  return S_OK;
}

STDMETHODIMP CzrmmMediaInfo::get_SourceFormatName(BSTR* pVal) {
  if (!m_det) return Error(E_NOINTERFACE);
  if (!pVal) return Error(E_POINTER);
  *pVal = nullptr;
  LONG format = 0;
  HRESULT hr = get_SourceFormat(&format);
  // Returned as it is, because get_SourceFormat has already passed the failure through Error.
  if (FAILED(hr)) return hr;
  if (format < 0 || format >= LONG(sizeof(kFormatNames) / sizeof(kFormatNames[0]))) format = 0;
  return Fail(NewText(kFormatNames[format], pVal));
}

STDMETHODIMP CzrmmMediaInfo::get_SourceDuration(double* pVal) {
  if (!m_det) return Error(E_NOINTERFACE);
  if (!pVal) return Error(E_POINTER);
  *pVal = 0;
  LONG count = 0, current = 0;
  HRESULT hr = m_det->get_OutputStreams(&count);
  if (SUCCEEDED(hr)) hr = m_det->get_CurrentStream(&current);
  // The duration of the source is that of its longest stream: lengths of 10 and 12.5 seconds give
  // 12.5. The detector reports a length only for its current stream, so each one has to be
  // selected in turn.
  for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
    double length = 0;
    hr = m_det->put_CurrentStream(i);
    if (SUCCEEDED(hr)) hr = m_det->get_StreamLength(&length);
    if (SUCCEEDED(hr) && length > *pVal) *pVal = length;
  }
  if (FAILED(hr)) return Error(hr);
  // The loop moved the selection that the client's stream properties depend on, so the earlier
  // stream is selected again.
  if (count > 0) m_det->put_CurrentStream(current);
  return S_OK;
}

STDMETHODIMP CzrmmMediaInfo::get_SourceFileSize(double* pVal) {
  if (!m_det) return Error(E_NOINTERFACE);
  if (!pVal) return Error(E_POINTER);
  *pVal = 0;
  CComPtr<IBaseFilter> source;
  HRESULT hr = SourceFilter(&source);
  if (FAILED(hr)) return Error(hr);
  CComPtr<IAsyncReader> reader;
  // The reader interface may sit on an output pin or further downstream instead of on the source
  // filter, hence the search. The size is the total length; the part available so far is not used.
  hr = FindInterfaceOnFilter(source, IID_IAsyncReader, reinterpret_cast<void**>(&reader));
  LONGLONG total = 0, available = 0;
  if (SUCCEEDED(hr)) hr = reader->Length(&total, &available);
  if (FAILED(hr)) return Error(hr);
  *pVal = double(total);
  return S_OK;
}

// A duration or size that cannot be read, or a duration of 0, gives a bit rate of 0.
STDMETHODIMP CzrmmMediaInfo::get_SourceBitRate(LONG* pVal) {
  if (!m_det) return Error(E_NOINTERFACE);
  if (!pVal) return Error(E_POINTER);
  *pVal = 0;
  double size = 0, duration = 0;
  HRESULT sizeHr = get_SourceFileSize(&size);
  HRESULT durationHr = get_SourceDuration(&duration);
  if (SUCCEEDED(sizeHr) && SUCCEEDED(durationHr) && duration > 0) {
    // Bytes times 8 over seconds: 4,500,000 bytes in 180 seconds give 200,000 bits per second. The
    // limit is applied before the conversion because a double outside the range of LONG has no
    // defined result.
    double rate = size * 8 / duration;
    *pVal = rate >= 2147483647.0 ? LONG(2147483647) : LONG(rate);
  }
  return S_OK;
}

STDMETHODIMP CzrmmMediaInfo::get_Copyright(BSTR* pVal) { return ContentText(0, pVal); }
STDMETHODIMP CzrmmMediaInfo::get_Author(BSTR* pVal) { return ContentText(1, pVal); }
STDMETHODIMP CzrmmMediaInfo::get_title(BSTR* pVal) { return ContentText(2, pVal); }
STDMETHODIMP CzrmmMediaInfo::get_Description(BSTR* pVal) { return ContentText(3, pVal); }
STDMETHODIMP CzrmmMediaInfo::get_Rating(BSTR* pVal) { return ContentText(4, pVal); }

// The number passed by the five text properties selects both a case of the switch and an entry of
// kNames, so the two must keep the same order. IAMMediaContent is preferred; once it is found its
// answer is final, even a failure, and the Windows Media header is read only when it is absent.
HRESULT CzrmmMediaInfo::ContentText(int which, BSTR* pVal) {
  if (!m_det) return Error(E_NOINTERFACE);
  if (!pVal) return Error(E_POINTER);
  *pVal = nullptr;
  CComPtr<IBaseFilter> source;
  HRESULT hr = SourceFilter(&source);
  if (FAILED(hr)) return Error(hr);
  CComPtr<IAMMediaContent> content;
  if (SUCCEEDED(FindInterfaceOnFilter(source, IID_IAMMediaContent, reinterpret_cast<void**>(&content)))) {
    switch (which) {
      case 0: hr = content->get_Copyright(pVal); break;
      case 1: hr = content->get_AuthorName(pVal); break;
      case 2: hr = content->get_Title(pVal); break;
      case 3: hr = content->get_Description(pVal); break;
      default: hr = content->get_Rating(pVal); break;
    }
    return Fail(hr);
  }
  CComPtr<IWMHeaderInfo> header;
  hr = FindInterfaceOnFilter(source, IID_IWMHeaderInfo, reinterpret_cast<void**>(&header));
  if (FAILED(hr)) return Error(hr);
  static const char16_t* const kNames[] = {u"Copyright", u"Author", u"Title", u"Description", u"Rating"};
  return Fail(zrmm::ReadWMHeaderString(header, kNames[which], pVal));
}

// ---- streams ----

STDMETHODIMP CzrmmMediaInfo::get_OutputStreams(LONG* pVal) {
  if (!m_det) return Error(E_NOINTERFACE);
  if (!pVal) return Error(E_POINTER);
  *pVal = 0;
  // A detector that cannot count its streams, for instance because no source is set, is reported
  // as having none rather than as an error.
  if (FAILED(m_det->get_OutputStreams(pVal))) *pVal = 0;
  return S_OK;
}

STDMETHODIMP CzrmmMediaInfo::get_CurrentStream(LONG* pVal) {
  if (!m_det) return Error(E_NOINTERFACE);
  if (!pVal) return Error(E_POINTER);
  *pVal = 0;
  return Fail(m_det->get_CurrentStream(pVal));
}

STDMETHODIMP CzrmmMediaInfo::put_CurrentStream(LONG val) {
  if (!m_det) return Error(E_NOINTERFACE);
  return Fail(m_det->put_CurrentStream(val));
}

// Finds the pin whose connection best describes the current stream. It goes from the source filter
// to its graph, there to the filter named MediaDet, to that filter's pin at the stream's index,
// and back upstream across the connection. The caller owns the pin; on failure it is null, and the
// stream helpers fall back to the detector's own type.
HRESULT CzrmmMediaInfo::GetStreamPin(IPin** ppPin) {
  if (!ppPin) return E_POINTER;
  *ppPin = nullptr;
  if (!m_det) return E_NOINTERFACE;
  LONG index = 0;
  HRESULT hr = m_det->get_CurrentStream(&index);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseFilter> source;
  if (FAILED(SourceFilter(&source)) || !source) return E_NOINTERFACE;
  FILTER_INFO info = {};
  if (FAILED(source->QueryFilterInfo(&info)) || !info.pGraph) return E_NOINTERFACE;
  CComPtr<IFilterGraph> graph;
  // QueryFilterInfo has already added a reference to the graph; Attach takes it over without
  // adding another. The filter from QueryPinInfo is handled the same way below.
  graph.Attach(info.pGraph);
  CComPtr<IBaseFilter> detector;
  if (FAILED(graph->FindFilterByName(u"MediaDet", &detector)) || !detector) return VFW_E_NOT_FOUND;
  // A negative index would skip the loop below altogether and leave pin null where it is used.
  if (index < 0) return VFW_E_NOT_FOUND;
  CComPtr<IEnumPins> pins;
  if (FAILED(detector->EnumPins(&pins)) || !pins) return VFW_E_NOT_FOUND;
  CComPtr<IPin> pin;
  // Stepping from the first pin, index 2 takes three calls to Next. This relies on the detector's
  // pins being enumerated in stream order; running out of pins means there is no such stream.
  for (LONG i = 0; i <= index; ++i) {
    pin.Release();
    if (pins->Next(1, &pin, nullptr) != S_OK) return VFW_E_NOT_FOUND;
  }
  CComPtr<IPin> peer;
  if (FAILED(pin->ConnectedTo(&peer)) || !peer) return VFW_E_NOT_CONNECTED;
  PIN_INFO peerInfo = {};
  if (FAILED(peer->QueryPinInfo(&peerInfo)) || !peerInfo.pFilter) return E_FAIL;
  CComPtr<IBaseFilter> upstream;
  upstream.Attach(peerInfo.pFilter);
  CComPtr<IPin> input;
  // A filter with exactly one input and one output is taken for a decoder, so its input connection
  // carries the stream as stored in the file. Without this step a compressed stream would be
  // described by its decoded format.
  if (CountPins(upstream, PINDIR_INPUT, &input) == 1 && CountPins(upstream, PINDIR_OUTPUT, nullptr) == 1) {
    CMediaType type;
    // An input carrying a byte stream or interleaved data belongs to a filter that splits the
    // source, not one that decodes a single stream. The splitter's output pin is then the right
    // answer.
    if (SUCCEEDED(input->ConnectionMediaType(&type)) && !IsEqualGUID(*type.Type(), MEDIATYPE_Stream) &&
        !IsEqualGUID(*type.Type(), MEDIATYPE_Interleaved)) {
      *ppPin = input.Detach();
      return S_OK;
    }
  }
  *ppPin = peer.Detach();
  return S_OK;
}

HRESULT CzrmmMediaInfo::StreamMajorType(GUID* major) {
  CComPtr<IPin> pin;
  CMediaType type;
  if (SUCCEEDED(GetStreamPin(&pin)) && SUCCEEDED(pin->ConnectionMediaType(&type))) {
    *major = *type.Type();
    return S_OK;
  }
  // Reached when there is no usable pin or it has no connection type. The caller must have checked
  // m_det.
  return m_det->get_StreamType(major);
}

HRESULT CzrmmMediaInfo::StreamMediaType(CMediaType* type) {
  CComPtr<IPin> pin;
  if (SUCCEEDED(GetStreamPin(&pin)) && SUCCEEDED(pin->ConnectionMediaType(type))) return S_OK;
  // Clears any format block left by the failed attempt, since the detector overwrites the
  // structure and the old block would leak.
  type->ResetFormatBuffer();
  return m_det->get_StreamMediaType(type);
}

STDMETHODIMP CzrmmMediaInfo::get_StreamType(BSTR* pVal) {
  if (!m_det) return Error(E_NOINTERFACE);
  if (!pVal) return Error(E_POINTER);
  *pVal = nullptr;
  CComPtr<IPin> pin;
  CMediaType type;
  if (SUCCEEDED(GetStreamPin(&pin)) && SUCCEEDED(pin->ConnectionMediaType(&type)))
    return Fail(GuidToBstr(*type.Type(), pVal));
  return Fail(m_det->get_StreamTypeB(pVal));
}

STDMETHODIMP CzrmmMediaInfo::get_StreamTypeName(BSTR* pVal) {
  if (!m_det) return Error(E_NOINTERFACE);
  if (!pVal) return Error(E_POINTER);
  *pVal = nullptr;
  GUID major = GUID_NULL;
  HRESULT hr = StreamMajorType(&major);
  if (FAILED(hr)) return Error(hr);
  // Room for four characters and a terminator. It is declared here because the name returned may
  // point into it and must last until NewText has copied it.
  char16_t buffer[5];
  return Fail(NewText(MediaTypeName(major, buffer), pVal));
}

STDMETHODIMP CzrmmMediaInfo::get_StreamSubtype(BSTR* pVal) {
  if (!m_det) return Error(E_NOINTERFACE);
  if (!pVal) return Error(E_POINTER);
  *pVal = nullptr;
  CMediaType type;
  HRESULT hr = StreamMediaType(&type);
  if (FAILED(hr)) return Error(hr);
  return Fail(GuidToBstr(*type.Subtype(), pVal));
}

STDMETHODIMP CzrmmMediaInfo::get_StreamSubtypeName(BSTR* pVal) {
  if (!m_det) return Error(E_NOINTERFACE);
  if (!pVal) return Error(E_POINTER);
  *pVal = nullptr;
  CMediaType type;
  HRESULT hr = StreamMediaType(&type);
  if (FAILED(hr)) return Error(hr);
  char16_t buffer[5];
  return Fail(NewText(MediaTypeName(*type.Subtype(), buffer), pVal));
}

STDMETHODIMP CzrmmMediaInfo::get_StreamMediaType(IzrmmMediaTypeDisp** pVal) {
  if (!m_det) return Error(E_NOINTERFACE);
  if (!pVal) return Error(E_POINTER);
  *pVal = nullptr;
  CMediaType type;
  HRESULT hr = StreamMediaType(&type);
  if (FAILED(hr)) return Error(hr);
  return Fail(ToMediaTypeDisp(&type, pVal));
}

STDMETHODIMP CzrmmMediaInfo::get_StreamDuration(double* pVal) {
  if (!m_det) return Error(E_NOINTERFACE);
  if (!pVal) return Error(E_POINTER);
  *pVal = 0;
  return Fail(m_det->get_StreamLength(pVal));
}

STDMETHODIMP CzrmmMediaInfo::get_VideoFrameRate(double* pVal) {
  if (!m_det) return Error(E_NOINTERFACE);
  if (!pVal) return Error(E_POINTER);
  *pVal = 0;
  return Fail(m_det->get_FrameRate(pVal));
}

STDMETHODIMP CzrmmMediaInfo::get_VideoFrames(LONG* pVal) {
  if (!m_det) return Error(E_NOINTERFACE);
  if (!pVal) return Error(E_POINTER);
  *pVal = 0;
  double duration = 0, rate = 0;
  HRESULT hr = m_det->get_StreamLength(&duration);
  if (SUCCEEDED(hr)) hr = m_det->get_FrameRate(&rate);
  if (FAILED(hr)) return Error(hr);
  // The added 0.1 absorbs rounding, as the conversion cuts off the fraction: a product of
  // 249.99999 becomes 250, while 299.7 still gives 299. Results beyond the range of LONG are
  // limited and negative ones become 0.
  double frames = duration * rate + 0.1;
  *pVal = frames >= 2147483647.0 ? LONG(2147483647) : frames <= 0 ? 0 : LONG(frames);
  return S_OK;
}

// ---- format blocks ----

HRESULT CzrmmMediaInfo::VideoValue(VideoField field, LONG* pVal) {
  if (!m_det) return Error(E_NOINTERFACE);
  if (!pVal) return Error(E_POINTER);
  *pVal = 0;
  // The current stream's type is fetched anew for each property. bih points into its format block,
  // so type must stay alive until the value has been read.
  CMediaType type;
  HRESULT hr = StreamMediaType(&type);
  if (FAILED(hr)) return Error(hr);
  const GUID& ft = *type.FormatType();
  const BYTE* block = type.Format();
  ULONG size = type.FormatLength();
  const BITMAPINFOHEADER* bih = nullptr;
  DWORD bitRate = 0;
  REFERENCE_TIME avg = 0;
  // The MPEG-1 block begins with a VIDEOINFOHEADER and the MPEG-2 block with a VIDEOINFOHEADER2,
  // so each pair shares one branch. The size is tested before the cast because a block can be
  // shorter than its format GUID promises.
  if (block && (IsEqualGUID(ft, FORMAT_VideoInfo) || IsEqualGUID(ft, FORMAT_MPEGVideo)) &&
      size >= sizeof(VIDEOINFOHEADER)) {
    auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(block);
    bih = &vih->bmiHeader;
    bitRate = vih->dwBitRate;
    avg = vih->AvgTimePerFrame;
  } else if (block && (IsEqualGUID(ft, FORMAT_VideoInfo2) || IsEqualGUID(ft, FORMAT_MPEG2Video)) &&
             size >= sizeof(VIDEOINFOHEADER2)) {
    auto* vih = reinterpret_cast<const VIDEOINFOHEADER2*>(block);
    bih = &vih->bmiHeader;
    bitRate = vih->dwBitRate;
    avg = vih->AvgTimePerFrame;
  } else {
    return Error(VFW_E_INVALIDMEDIATYPE);
  }
  switch (field) {
    case VideoField::Width: *pVal = bih->biWidth; break;
    // The height is passed on with its sign; a bitmap header uses a negative height for rows
    // stored from the top down.
    case VideoField::Height: *pVal = bih->biHeight; break;
    case VideoField::BitCount: *pVal = bih->biBitCount; break;
    case VideoField::Compression: *pVal = LONG(bih->biCompression); break;
    case VideoField::BitRate:
      // Without a stated rate, one is derived from the image size and the frame time in
      // 100-nanosecond units: 8 bits times 10,000,000 units gives the factor 80,000,000. An image
      // of 10,000 bytes every 400,000 units yields 2,000,000 bits per second. If the frame time is
      // 0 too, the value stays 0.
      if (bitRate) *pVal = LONG(bitRate);
      else if (avg) *pVal = LONG(LONGLONG(bih->biSizeImage) * 80000000LL / avg);
      break;
  }
  return S_OK;
}

STDMETHODIMP CzrmmMediaInfo::get_VideoWidth(LONG* pVal) { return VideoValue(VideoField::Width, pVal); }
STDMETHODIMP CzrmmMediaInfo::get_VideoHeight(LONG* pVal) { return VideoValue(VideoField::Height, pVal); }
STDMETHODIMP CzrmmMediaInfo::get_VideoBitCount(LONG* pVal) { return VideoValue(VideoField::BitCount, pVal); }
STDMETHODIMP CzrmmMediaInfo::get_VideoCompression(LONG* pVal) { return VideoValue(VideoField::Compression, pVal); }
STDMETHODIMP CzrmmMediaInfo::get_VideoBitRate(LONG* pVal) { return VideoValue(VideoField::BitRate, pVal); }

HRESULT CzrmmMediaInfo::AudioValue(AudioField field, LONG* pVal) {
  if (!m_det) return Error(E_NOINTERFACE);
  if (!pVal) return Error(E_POINTER);
  *pVal = 0;
  CMediaType type;
  HRESULT hr = StreamMediaType(&type);
  if (FAILED(hr)) return Error(hr);
  const GUID& ft = *type.FormatType();
  const BYTE* block = type.Format();
  ULONG size = type.FormatLength();
  // Both readers assemble little-endian values byte by byte, so the block needs no particular
  // alignment. Bytes 02 00 give 2. They do not check bounds; the size test before their use does.
  auto u16 = [block](size_t at) { return LONG(block[at] | block[at + 1] << 8); };
  auto u32 = [block](size_t at) {
    return LONG(DWORD(block[at]) | DWORD(block[at + 1]) << 8 | DWORD(block[at + 2]) << 16 | DWORD(block[at + 3]) << 24);
  };
  // 18 bytes is the full WAVEFORMATEX, including its trailing size field.
  if (block && IsEqualGUID(ft, FORMAT_WaveFormatEx) && size >= 18) {
    auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(block);
    switch (field) {
      case AudioField::Tag: *pVal = wfx->wFormatTag; break;
      case AudioField::Channels: *pVal = wfx->nChannels; break;
      case AudioField::Rate: *pVal = LONG(wfx->nSamplesPerSec); break;
      case AudioField::Bits: *pVal = wfx->wBitsPerSample; break;
      case AudioField::AvgBytes: *pVal = LONG(wfx->nAvgBytesPerSec); break;
    }
    return S_OK;
  }
  bool v1 = IsEqualGUID(ft, kFormatVorbis), v2 = IsEqualGUID(ft, kFormatVorbis2);
  // The 24 bytes required cover the highest read below, which ends at offset 15. Vorbis blocks
  // hold no format tag, so a request for Tag passes on to the invalid-type error.
  if (block && (v1 || v2) && size >= 24 && field != AudioField::Tag) {
    switch (field) {
      case AudioField::Channels: *pVal = v1 ? u16(0) : u32(0); break;
      case AudioField::Rate: *pVal = u32(4); break;
      // Only the second layout gives a sample size; for the first the answer is 0 with S_OK, so
      // clients must read 0 as not stated.
      case AudioField::Bits: *pVal = v1 ? 0 : u32(8); break;
      // The first layout holds a rate in bits, so 128,000 becomes 16,000 bytes per second. The
      // DWORD cast makes the division unsigned, which keeps a value with the top bit set from
      // turning negative. The second layout gives 0.
      case AudioField::AvgBytes: *pVal = v1 ? LONG(DWORD(u32(12)) / 8) : 0; break;
      case AudioField::Tag: break;
    }
    return S_OK;
  }
  return Error(VFW_E_INVALIDMEDIATYPE);
}

STDMETHODIMP CzrmmMediaInfo::get_AudioFormatTag(LONG* pVal) { return AudioValue(AudioField::Tag, pVal); }
STDMETHODIMP CzrmmMediaInfo::get_AudioChannels(LONG* pVal) { return AudioValue(AudioField::Channels, pVal); }
STDMETHODIMP CzrmmMediaInfo::get_AudioSamplesPerSec(LONG* pVal) { return AudioValue(AudioField::Rate, pVal); }
STDMETHODIMP CzrmmMediaInfo::get_AudioBitsPerSample(LONG* pVal) { return AudioValue(AudioField::Bits, pVal); }
STDMETHODIMP CzrmmMediaInfo::get_AudioAvgBytesPerSec(LONG* pVal) { return AudioValue(AudioField::AvgBytes, pVal); }
