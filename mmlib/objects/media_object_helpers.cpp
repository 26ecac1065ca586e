/*
 * Gives the media objects their shared chores: copying memory and strings, reaching graph and
 * processor interfaces, opening settings storage, logging, and reading Windows Media header text.
 * The functions keep no state between calls; lasting effects land in the builder, log or storage
 * passed in. Most report through an HRESULT and place the result in an out parameter that the
 * caller then owns.
 */
#include "objects/media_object_helpers.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include <atlbase.h>
#include <wmsdk.h>

#include "graph/graph_builder.h"
#include "media/settings_backends.h"
#include "objects/media_object_types.h"

namespace zrmm {

HRESULT CopyHGlobal(HGLOBAL from, HGLOBAL* copy) {
  *copy = nullptr;
  // GlobalSize gives 0 for an invalid or discarded handle, which ends as E_INVALIDARG. It may also
  // exceed the size first requested, so the copy can carry trailing padding.
  SIZE_T size = GlobalSize(from);
  const void* data = size ? GlobalLock(from) : nullptr;
  if (!data) return E_INVALIDARG;
  *copy = GlobalAlloc(GMEM_MOVEABLE, size);
  if (*copy) {
    std::memcpy(GlobalLock(*copy), data, size);
    GlobalUnlock(*copy);
  }
  GlobalUnlock(from);
  return *copy ? S_OK : E_OUTOFMEMORY;
}

// A null string is a valid empty BSTR and stays null with S_OK. Copying by stored length keeps
// embedded null characters.
HRESULT CopyBstr(BSTR from, BSTR* to) {
  *to = nullptr;
  if (!from) return S_OK;
  *to = SysAllocStringLen(from, SysStringLen(from));
  return *to ? S_OK : E_OUTOFMEMORY;
}

// Subtypes made from a four-character code differ only in Data1. YUY2 has 0x32595559 there, and
// that is the result; a GUID outside this pattern gives 0.
LONG FourCCOf(const GUID& g) {
  static const BYTE tail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  if (g.Data2 != 0x0000 || g.Data3 != 0x0010 || std::memcmp(g.Data4, tail, 8) != 0) return 0;
  return LONG(g.Data1);
}

HRESULT GraphAsUnknown(CGraphBuilder* builder, IUnknown** ppObject) {
  if (!ppObject) return E_POINTER;
  *ppObject = nullptr;
  IGraphBuilder* graph = builder ? builder->GetGraph() : nullptr;
  if (!graph) return E_NOINTERFACE;
  return graph->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppObject));
}

HRESULT SupportsErrorInfo(REFIID riid, std::initializer_list<const IID*> iids) {
  for (const IID* iid : iids)
    if (IsEqualIID(riid, *iid)) return S_OK;
  return S_FALSE;
}

HRESULT ApplyVideoSizeMode(CGraphBuilder* builder, LONG mode) {
  static const double kScales[] = {1.0, 0.75, 0.5, 2.0};
  switch (mode) {
    case zrmmFit: builder->SetVideoSizeFlags(319, TRUE); break;
    case zrmmStretch: builder->SetVideoSizeFlags(15, TRUE); break;
    case zrmmNormal:
    case zrmmThreeQuarter:
    case zrmmHalf:
    case zrmmDouble:
      // The index requires the four modes to be consecutive in this order: zrmmHalf is two past
      // zrmmNormal and picks 0.5.
      builder->SetVideoScale(kScales[mode - zrmmNormal], FALSE);
      builder->SetVideoSizeFlags(499, TRUE);
      break;
    default: return E_INVALIDARG;
  }
  return S_OK;
}

// The range picks the chain and the low byte the item: 258 is audio item 2, 515 is video item 3.
// The caller releases the returned item.
CzrmmProcessor* SelectedProcessorOfNumber(CzrmmProcessors* audio, CzrmmProcessors* video, LONG number) {
  CzrmmProcessors* chain = number >= 256 && number < 512 ? audio : number >= 512 && number < 768 ? video : nullptr;
  return chain ? chain->GetItemAt(number & 255) : nullptr;
}

HRESULT SelectedProcessorFilter(CzrmmProcessors* audio, CzrmmProcessors* video, LONG number, IUnknown** ppObject) {
  CzrmmProcessor* item = SelectedProcessorOfNumber(audio, video, number);
  HRESULT hr = E_NOINTERFACE;
  if (item && item->m_pFilter) hr = item->m_pFilter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppObject));
  // Released only after the query, because the filter pointer is read from the item.
  if (item) item->Release();
  return hr;
}

// The serializer lives on this stack frame, so work must not keep the reference. It does not run
// if attaching fails.
HRESULT WithSettingsStream(IUnknown* stream, bool rewind, const std::function<HRESULT(CSerialize&)>& work) {
  CSerializeStream s;
  HRESULT hr = s.Attach(stream, rewind);
  return SUCCEEDED(hr) ? work(s) : hr;
}

HRESULT WithSettingsFile(BSTR name, bool create, const std::function<HRESULT(CSerialize&)>& work) {
  CSerializeFile s;
  HRESULT hr = create ? s.Create(name ? name : u"") : s.Open(name ? name : u"");
  return SUCCEEDED(hr) ? work(s) : hr;
}

LONG LogFlags(CGraphBuilder* builder) {
  IzrmmLogFile* log = builder ? builder->GetLogFile() : nullptr;
  LONG flags = 0;
  // Unlock pairs only with a Lock that succeeded.
  if (!log || FAILED(log->Lock(&flags))) return 0;
  log->Unlock();
  return flags;
}

void LogLine(CGraphBuilder* builder, LONG flag, const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogLineV(builder, flag, format, args);
  va_end(args);
}

void LogLineV(CGraphBuilder* builder, LONG flag, const char* format, va_list args) {
  IzrmmLogFile* log = builder ? builder->GetLogFile() : nullptr;
  LONG flags = 0;
  if (!log || FAILED(log->Lock(&flags))) return;
  if (flags & flag) {
    char buffer[512];
    // Longer text is cut to 511 characters plus the terminator.
    vsnprintf(buffer, sizeof buffer, format, args);
    std::u16string wide(buffer, buffer + std::strlen(buffer));
    log->WriteText(wide.c_str());
  }
  log->Unlock();
}

HRESULT ReadWMHeaderString(IUnknown* headerInfo, LPCWSTR name, BSTR* out) {
  *out = nullptr;
  CComQIPtr<IWMHeaderInfo> info(headerInfo);
  if (!info) return E_NOINTERFACE;
  WORD stream = 0, length = 0;
  WMT_ATTR_DATATYPE type = WMT_TYPE_STRING;
  // With no buffer, this call only fetches the type and the byte length.
  HRESULT hr = info->GetAttributeByName(&stream, name, &type, nullptr, &length);
  if (FAILED(hr)) return hr;
  if (type != WMT_TYPE_STRING) return TYPE_E_TYPEMISMATCH;
  // Room for the terminator the attribute's length may leave out.
  BSTR text = SysAllocStringByteLen(nullptr, UINT(length) + sizeof(WCHAR));
  if (!text) return E_OUTOFMEMORY;
  // For a 10-byte value without terminator, 12 bytes are cleared and the last two end the string.
  std::memset(text, 0, length + sizeof(WCHAR));
  hr = info->GetAttributeByName(&stream, name, &type, reinterpret_cast<BYTE*>(text), &length);
  if (FAILED(hr)) {
    SysFreeString(text);
    return hr;
  }
  *out = SysAllocString(text);  // the length up to the terminator
  SysFreeString(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// The builder must not be null once the code and result match.
bool IsAviEndFormatError(CGraphBuilder* builder, LONG code, LONG_PTR param1) {
  if (code != EC_ERRORABORT || HRESULT(param1) != VFW_E_INVALID_FILE_FORMAT) return false;
  if (builder->IsAviDivXSource() != S_OK) return false;
  GraphPositionInfo info{};
  info.duration = -1;
  double end = 0;
  if (FAILED(builder->GetCurrentPosition(&info))) return false;
  // A stop time of zero or less counts as unset, and the duration replaces it. With an end of 60,
  // position 59.6 passes and 59.4 does not.
  if (FAILED(builder->GetStopTime(&end)) || end <= 0) {
    if (FAILED(builder->GetDuration(&end))) return false;
  }
  // Half a second of slack: the last frames' times, not a missing part of the file.
  return end > 0 && info.position + 0.5 >= end;
}

}  // namespace zrmm
