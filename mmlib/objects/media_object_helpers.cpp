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

HRESULT CopyBstr(BSTR from, BSTR* to) {
  *to = nullptr;
  if (!from) return S_OK;
  *to = SysAllocStringLen(from, SysStringLen(from));
  return *to ? S_OK : E_OUTOFMEMORY;
}

LONG FourCCOf(const GUID& g) {
  static const BYTE tail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  if (g.Data2 != 0x0000 || g.Data3 != 0x0010 || std::memcmp(g.Data4, tail, 8) != 0) return 0;
  return LONG(g.Data1);
}

void SetProcessorCategories(CzrmmProcessors* audio, CzrmmProcessors* video) {
  static const GUID kVornAudio = {0x5FFE757A, 0x509A, 0x477E, {0xA1, 0xF1, 0x68, 0x81, 0x20, 0x10, 0xA6, 0xDD}};
  static const GUID kVornVideo = {0xE526D606, 0x22E7, 0x494C, {0xB8, 0x1E, 0xAC, 0x0A, 0x94, 0xBF, 0xE6, 0x03}};
  static const GUID kDmoAudio = {0xF3602B3F, 0x0592, 0x48DF, {0xA4, 0xCD, 0x67, 0x4A, 0x21, 0xE7, 0xEB, 0xEB}};
  static const GUID kDmoVideo = {0xD990EE14, 0x776C, 0x4723, {0xBE, 0x46, 0x3D, 0xA2, 0xF5, 0x6F, 0x10, 0xB9}};
  const MonikerCategoryEntry audioEntries[] = {{kVornAudio, zrmmProcessorType_Vorn_Audio, 0},
                                               {kDmoAudio, zrmmProcessorType_External_Audio, 0},
                                               {GUID_NULL, 0, 0}};
  const MonikerCategoryEntry videoEntries[] = {{kVornVideo, zrmmProcessorType_Vorn_Video, 0},
                                               {kDmoVideo, zrmmProcessorType_External_Video, 0},
                                               {GUID_NULL, 0, 0}};
  audio->SetTypeFilter(audioEntries);
  video->SetTypeFilter(videoEntries);
}

bool ObjectSource::Empty() const {
  switch (kind) {
    case 1: return !name;
    case 2: return !hglobal;
    case 3: return !array;
    case 4:
    case 5: return !object;
    default: return true;
  }
}

HRESULT ObjectSource::AddTo(CGraphBuilder* builder, IBaseFilter** filter) const {
  if (Empty()) return E_FAIL;
  switch (kind) {
    case 1: return builder->AddSourceFilter(name, nullptr, filter);
    case 2: {
      HGLOBAL copy = nullptr;
      HRESULT hr = CopyHGlobal(hglobal, &copy);
      return FAILED(hr) ? hr : builder->AddHGlobalSource(copy, TRUE, nullptr, filter);
    }
    case 3: {
      SAFEARRAY* copy = nullptr;
      HRESULT hr = SafeArrayCopy(array, &copy);
      return FAILED(hr) ? hr : builder->AddArraySource(copy, TRUE, nullptr, filter);
    }
    case 4: return builder->AddWrappedFilter(object, nullptr, filter);
    default: return builder->AddStreamSource(static_cast<IStream*>(object), nullptr, filter);
  }
}

HRESULT ObjectSource::GetArray(VARIANT* value) const {
  VariantInit(value);
  value->vt = VT_ARRAY | VT_UI1;
  // The caller gets a copy of its own to free.
  if (kind != 3 || !array) return S_OK;
  return SafeArrayCopy(array, &value->parray);
}

void ObjectSource::Free() {
  SysFreeString(name);
  name = nullptr;
  if (array) SafeArrayDestroy(array);
  array = nullptr;
  hglobal = nullptr;
  if (object) object->Release();
  object = nullptr;
  kind = 0;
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
      builder->SetVideoScale(kScales[mode - zrmmNormal], FALSE);
      builder->SetVideoSizeFlags(499, TRUE);
      break;
    default: return E_INVALIDARG;
  }
  return S_OK;
}

CzrmmProcessor* SelectedProcessorOfNumber(CzrmmProcessors* audio, CzrmmProcessors* video, LONG number) {
  CzrmmProcessors* chain = number >= 256 && number < 512 ? audio : number >= 512 && number < 768 ? video : nullptr;
  return chain ? chain->GetItemAt(number & 255) : nullptr;
}

HRESULT SelectedProcessorFilter(CzrmmProcessors* audio, CzrmmProcessors* video, LONG number, IUnknown** ppObject) {
  CzrmmProcessor* item = SelectedProcessorOfNumber(audio, video, number);
  HRESULT hr = E_NOINTERFACE;
  if (item && item->m_pFilter) hr = item->m_pFilter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppObject));
  if (item) item->Release();
  return hr;
}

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
  HRESULT hr = info->GetAttributeByName(&stream, name, &type, nullptr, &length);
  if (FAILED(hr)) return hr;
  if (type != WMT_TYPE_STRING) return TYPE_E_TYPEMISMATCH;
  // Room for the terminator the attribute's length may leave out.
  BSTR text = SysAllocStringByteLen(nullptr, UINT(length) + sizeof(WCHAR));
  if (!text) return E_OUTOFMEMORY;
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

bool IsAviEndFormatError(CGraphBuilder* builder, LONG code, LONG_PTR param1) {
  if (code != EC_ERRORABORT || HRESULT(param1) != VFW_E_INVALID_FILE_FORMAT) return false;
  if (builder->IsAviDivXSource() != S_OK) return false;
  GraphPositionInfo info{};
  info.duration = -1;
  double end = 0;
  if (FAILED(builder->GetCurrentPosition(&info))) return false;
  if (FAILED(builder->GetStopTime(&end)) || end <= 0) {
    if (FAILED(builder->GetDuration(&end))) return false;
  }
  // Half a second of slack: the last frames' times, not a missing part of the file.
  return end > 0 && info.position + 0.5 >= end;
}

}  // namespace zrmm
