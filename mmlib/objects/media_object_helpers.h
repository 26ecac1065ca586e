// Routines shared by the conversion and playback objects: copies of what a client hands in,
// subtype FOURCCs, the video size modes, the selected processor a dialog or object number names,
// the settings carriers, the graph log and the reading of an AVI's closing format error.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <functional>
#include <initializer_list>

#include <atlbase.h>

#include "collections/moniker_classes.h"

class CGraphBuilder;
class CSerialize;

namespace zrmm {

// A moveable copy of a caller's memory block: E_INVALIDARG for a bad or empty handle.
HRESULT CopyHGlobal(HGLOBAL from, HGLOBAL* copy);
// A copy of the string (none for none); E_OUTOFMEMORY.
HRESULT CopyBstr(BSTR from, BSTR* to);
// The first 32 bits of a subtype of the FOURCC family {XXXXXXXX-0000-0010-8000-00AA00389B71},
// else 0.
LONG FourCCOf(const GUID& subtype);

// The builder's filter graph as IUnknown (the objects' wrapped object): E_POINTER, E_NOINTERFACE
// without a graph.
HRESULT GraphAsUnknown(CGraphBuilder* builder, IUnknown** ppObject);
// ISupportErrorInfo of an object: S_OK for an interface of the list, S_FALSE for any other.
HRESULT SupportsErrorInfo(REFIID riid, std::initializer_list<const IID*> iids);
// GetSubObjectDispatch of an object: its GetSubObject, then that object's IDispatch; the error
// information set for a failure.
template <class Object>
HRESULT SubObjectDispatch(Object* object, LONG type, IDispatch** ppObject) {
  if (!ppObject) return Object::Error(E_POINTER);
  *ppObject = nullptr;
  CComPtr<IUnknown> sub;
  HRESULT hr = object->GetSubObject(type, &sub);
  if (FAILED(hr)) return hr;
  hr = sub->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(ppObject));
  return FAILED(hr) ? Object::Error(hr) : hr;
}

// The layout of a zrmmSizeMode on the builder: E_INVALIDARG for a value outside 0..5.
HRESULT ApplyVideoSizeMode(CGraphBuilder* builder, LONG mode);

// The selected processor a number of 256 + n (audio chain) or 512 + n (video chain) names,
// counted; null when none.
CzrmmProcessor* SelectedProcessorOfNumber(CzrmmProcessors* audio, CzrmmProcessors* video, LONG number);
// The filter of that processor as IUnknown; E_NOINTERFACE when none.
HRESULT SelectedProcessorFilter(CzrmmProcessors* audio, CzrmmProcessors* video, LONG number, IUnknown** ppObject);

// The settings text carriers: the client's stream (seeking to its start first when rewind is
// set) or a file created for writing or opened for reading; `work` reads or writes the text.
HRESULT WithSettingsStream(IUnknown* stream, bool rewind, const std::function<HRESULT(CSerialize&)>& work);
HRESULT WithSettingsFile(BSTR name, bool create, const std::function<HRESULT(CSerialize&)>& work);

// The graph log's enabled flag bits; 0 without an open log.
LONG LogFlags(CGraphBuilder* builder);
// One printf-style line (ASCII format) to the graph log when it is open with any of the flag bits.
void LogLine(CGraphBuilder* builder, LONG flag, const char* format, ...) __attribute__((format(printf, 3, 4)));
void LogLineV(CGraphBuilder* builder, LONG flag, const char* format, va_list args);

// A string attribute of a Windows Media header (stream 0) as a new string:
// TYPE_E_TYPEMISMATCH for an attribute of another type.
HRESULT ReadWMHeaderString(IUnknown* headerInfo, LPCWSTR name, BSTR* out);

// An AVI with DivX or XviD video often ends in a format error after its last frame: true for an
// EC_ERRORABORT with VFW_E_INVALID_FILE_FORMAT from such a source whose position has reached its
// end (the stop time, else the duration), which then counts as the end of the media. The same
// error before the end is a damaged file and stays an error.
bool IsAviEndFormatError(CGraphBuilder* builder, LONG code, LONG_PTR param1);

}  // namespace zrmm
