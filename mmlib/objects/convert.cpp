/*
 * Runs the conversion object's life, from construction to release, along with its source and
 * target properties and the start, pause, resume and stop of a conversion. The source and target
 * puts follow one path: refuse while a conversion runs or is paused, drop the earlier value, store
 * the new kind and value, then set up the filters for it. What the client chose stays in m_src and
 * the m_target members, while m_source, m_mux and m_sink are the filters StartConvert works with.
 * m_state decides which calls go through, and StartConvert builds the graph anew before it runs a
 * fresh conversion.
 */
#include "objects/convert.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include "objects/media_object_helpers.h"
#include "objects/object_slots.h"

// Enters the class in ATL's object map, from which the module finds its class factory by CLSID.
OBJECT_ENTRY_AUTO(CLSID_zrmmConvert, CzrmmConvert);

using zrmm::CopyBstr;
using zrmm::HoldSlot;
using zrmm::ReleaseSlot;

namespace {

// Categories of the compressor and target-device collections.
const GUID kAudioCompressorCategory = {0x33D9A761, 0x90C8, 0x11D0, {0xBD, 0x43, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
const GUID kVideoCompressorCategory = {0x33D9A760, 0x90C8, 0x11D0, {0xBD, 0x43, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
const GUID kRenderCategory = {0x65E8773E, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

// VT_ARRAY (0x2000) with VT_UI1 (0x11) gives 0x2011. The array puts compare the whole vt with it,
// so an array of another element type, or one passed with VT_BYREF (0x6011), is refused.
constexpr VARTYPE kByteArray = VT_ARRAY | VT_UI1;



// ASCII-only comparison: 'A' (65) becomes 'a' (97) by adding 32, and other characters must match
// exactly. A string shorter than the prefix ends on its terminator, which differs from the prefix
// character there, so nothing is read past its end. A null string matches nothing; an empty prefix
// matches any other string.
bool StartsWithNoCase(const char16_t* s, const char16_t* prefix) {
  if (!s) return false;
  for (; *prefix; ++s, ++prefix) {
    char16_t a = *s, b = *prefix;
    if (a >= u'A' && a <= u'Z') a = char16_t(a + 32);
    if (b >= u'A' && b <= u'Z') b = char16_t(b + 32);
    if (a != b) return false;
  }
  return true;
}

}  // namespace

CzrmmConvert::CzrmmConvert() = default;
CzrmmConvert::~CzrmmConvert() = default;

// ---- lifecycle ----

HRESULT CzrmmConvert::FinalConstruct() {
  // Each creation runs only if the one before it succeeded, so hr holds the first failure and a
  // single check after the chain is enough.
  HRESULT hr = CreateMonikerCollection<CzrmmCompressors, CzrmmCompressorsContainer>(this, &m_audioCompressors);
  if (SUCCEEDED(hr)) hr = CreateMonikerCollection<CzrmmCompressors, CzrmmCompressorsContainer>(this, &m_videoCompressors);
  if (SUCCEEDED(hr)) hr = CreateMonikerCollection<CzrmmProcessors, CzrmmProcessorsContainer>(this, &m_audioProcessors);
  if (SUCCEEDED(hr)) hr = CreateMonikerCollection<CzrmmProcessors, CzrmmProcessorsContainer>(this, &m_videoProcessors);
  if (SUCCEEDED(hr))
    hr = CreateMonikerCollection<CzrmmProcessors, CzrmmProcessorsContainer>(this, &m_selAudioProcessors);
  if (SUCCEEDED(hr))
    hr = CreateMonikerCollection<CzrmmProcessors, CzrmmProcessorsContainer>(this, &m_selVideoProcessors);
  if (SUCCEEDED(hr))
    hr = CreateMonikerCollection<CzrmmTargetDevices, CzrmmTargetDevicesContainer>(this, &m_targetDevices);
  if (FAILED(hr)) return hr;
  // Categories are given only to the collections that list what is installed. The two
  // selected-processor collections get none, as they hold what the client picks.
  m_audioCompressors->Initialize(kAudioCompressorCategory, 0, 0);
  m_videoCompressors->Initialize(kVideoCompressorCategory, 0, 0);
  zrmm::SetProcessorCategories(m_audioProcessors, m_videoProcessors);
  m_targetDevices->Initialize(kRenderCategory, 0, 0);

  hr = CComObject<CzrmmVCRControl>::CreateInstance(&m_vcrControl);
  if (FAILED(hr)) return hr;
  // CreateInstance hands back an object with a reference count of zero; this reference is the one
  // FinalRelease gives up.
  m_vcrControl->AddRef();

  hr = CzrmmTargetFormats::Create(&m_targetFormats);
  if (FAILED(hr)) return hr;
  m_targetFormats->SetOwner(this);

  // The builder comes after the collections and the formats, and its graph before the event sink,
  // the DV query and the source set-up, all of which go through it.
  m_builder = new (std::nothrow) CGraphBuilder;
  if (!m_builder) return E_OUTOFMEMORY;
  m_builder->AddRef();
  hr = m_builder->CreateGraph();
  if (FAILED(hr)) return hr;
  m_builder->SetContainerEventSink(this);
  LONG resolution = 0;
  // A failed query is no reason to fail construction: m_dvResolution then keeps its initial 0.
  if (SUCCEEDED(m_builder->GetDVDecoderResolution(&resolution))) m_dvResolution = resolution;
  SetupSource();  // fails quietly: there is no source yet
  // Selecting a format can call back into this object through its OnSelectionChanging and
  // OnSelectionChanged, so it waits until the owner is set and the builder has its graph.
  m_targetFormats->put_Selection(0);
  return S_OK;
}

// Takes things down in order of dependence: the conversion stops first, while the builder and the
// notification path still work, then the source, the target and the filters go, and the builder
// itself goes last. The null checks matter for members that were never created.
void CzrmmConvert::FinalRelease() {
  StopConvert();
  ResetSource();
  ResetTarget();
  if (m_selAudioProcessors) m_selAudioProcessors->RemoveAll();
  if (m_selVideoProcessors) m_selVideoProcessors->RemoveAll();
  if (m_builder) {
    // The list of filters to keep ends with a null, so a list holding just the null keeps none.
    IBaseFilter* none[] = {nullptr};
    m_builder->Teardown(none);
  }
  ReleaseSlot(m_stillGrabber);
  // A client may still hold a reference to one of these collections after this object is gone.
  // Cutting the link back before the release keeps a late call on the collection from reaching a
  // dead container.
  CzrmmCompressors* compressors[] = {m_audioCompressors, m_videoCompressors};
  for (CzrmmCompressors* c : compressors)
    if (c) c->SetContainer(nullptr);
  CzrmmProcessors* processors[] = {m_audioProcessors, m_videoProcessors, m_selAudioProcessors, m_selVideoProcessors};
  for (CzrmmProcessors* p : processors)
    if (p) p->SetContainer(nullptr);
  if (m_targetDevices) m_targetDevices->SetContainer(nullptr);
  if (m_vcrControl) {
    // The control can also outlive this object in a client's hands, so it lets go of the filter it
    // acts on before its reference is dropped.
    m_vcrControl->SetWrappedObject(nullptr);
    m_vcrControl->Release();
    m_vcrControl = nullptr;
  }
  ReleaseSlot(m_audioCompressors);
  ReleaseSlot(m_videoCompressors);
  ReleaseSlot(m_audioProcessors);
  ReleaseSlot(m_videoProcessors);
  ReleaseSlot(m_selAudioProcessors);
  ReleaseSlot(m_selVideoProcessors);
  if (m_targetFormats) m_targetFormats->SetOwner(nullptr);
  ReleaseSlot(m_targetFormats);
  ReleaseSlot(m_targetDevices);
  ReleaseSlot(m_videoCompressor);
  ReleaseSlot(m_audioCompressor);
  ReleaseSlot(m_wmProfile);
  if (m_builder) {
    // Timer 1 is the progress timer StartConvert sets. It and the event sink are cut off before
    // the stop, so that neither a tick nor an event of the stopping graph calls into an object
    // being released.
    m_builder->KillTimer(1);
    m_builder->SetContainerEventSink(nullptr);
    m_builder->Stop();
    // The graph holds the builder as its site: releasing the graph lets both go.
    m_builder->ReleaseGraph();
  }
  ReleaseSlot(m_builder);
  m_visitedTitles.clear();
}

HRESULT CzrmmConvert::Rebuild() {
  BuildGraph(nullptr);
  return S_OK;
}

// ---- helpers ----

LONG CzrmmConvert::LogFlags() { return zrmm::LogFlags(m_builder); }

void CzrmmConvert::Log(LONG flag, const char16_t* format, ...) {
  // The formats hold plain ASCII; the object's address stands first.
  std::string narrow(format, format + std::char_traits<char16_t>::length(format));
  va_list args;
  va_start(args, format);
  zrmm::LogLineV(m_builder, flag, narrow.c_str(), args);
  va_end(args);
}

// The kind of the selected target format, or 0 when there is no format collection or nothing is
// selected. The pointer from GetSelected is borrowed and not released here.
LONG CzrmmConvert::FormatKind() {
  CzrmmTargetFormat* f = m_targetFormats ? m_targetFormats->GetSelected() : nullptr;
  return f ? f->GetFormatKind() : 0;
}

// ---- IzrmmObjectWrapper and ISupportErrorInfo ----

STDMETHODIMP CzrmmConvert::GetWrappedObject(IUnknown** ppObject) { return zrmm::GraphAsUnknown(m_builder, ppObject); }

// The graph comes from the object's own builder; one from outside is not accepted.
STDMETHODIMP CzrmmConvert::SetWrappedObject(IUnknown*) { return E_NOTIMPL; }

STDMETHODIMP CzrmmConvert::InterfaceSupportsErrorInfo(REFIID riid) {
  return zrmm::SupportsErrorInfo(
      riid, {&__uuidof(IzrmmConvert), &__uuidof(IzrmmConvert1), &__uuidof(IzrmmConvert2), &__uuidof(IzrmmConvert3),
             &__uuidof(IzrmmConvert4), &__uuidof(IzrmmConvert5), &__uuidof(IzrmmConvert6), &__uuidof(IzrmmConvert7),
             &__uuidof(IzrmmConvert8), &__uuidof(IzrmmConvert9), &__uuidof(IzrmmConvert10),
             &__uuidof(IzrmmConvert11), &__uuidof(IzrmmConvert12)});
}

// ---- source ----

STDMETHODIMP CzrmmConvert::get_sourcefile(BSTR* pVal) {
  if (!pVal) return Error(E_POINTER);
  HRESULT hr = CopyBstr(m_src.kind == zrmmConvert_Source_File ? m_src.name : nullptr, pVal);
  return FAILED(hr) ? Error(hr) : hr;
}

// A null or empty name still makes the source a file source, with a null name. Nothing is undone
// when the set-up fails: the error is returned, and the earlier source is already gone.
STDMETHODIMP CzrmmConvert::put_sourcefile(BSTR newVal) {
  if (FAILED(StoppedOnly())) return Error(VFW_E_WRONG_STATE);
  ResetSource();
  m_src.kind = zrmmConvert_Source_File;
  if (newVal && SysStringLen(newVal) > 0) {
    // Copied by length rather than up to the first null character, as a BSTR carries its own
    // length.
    m_src.name = SysAllocStringLen(newVal, SysStringLen(newVal));
    if (!m_src.name) return Error(E_OUTOFMEMORY);
  }
  HRESULT hr = SetupSource();
  // The cause StartConvert would give: the builder's, or what the name is (a folder).
  if (FAILED(hr) && !m_sourceCause.empty()) return Error(hr, m_sourceCause.c_str());
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmConvert::get_SourceHGlobal(LONG* pVal) {
  if (!pVal) return Error(E_POINTER);
  *pVal = m_src.kind == zrmmConvert_Source_HGlobal ? LONG(reinterpret_cast<intptr_t>(m_src.hglobal)) : 0;
  return S_OK;
}

// The result of the set-up is not returned, so S_OK tells only that the handle was stored. If no
// source filter came of it, StartConvert is the call that fails.
STDMETHODIMP CzrmmConvert::put_SourceHGlobal(LONG newVal) {
  if (FAILED(StoppedOnly())) return Error(VFW_E_WRONG_STATE);
  ResetSource();
  m_src.kind = zrmmConvert_Source_HGlobal;
  m_src.hglobal = reinterpret_cast<HGLOBAL>(intptr_t(newVal));
  SetupSource();
  return S_OK;
}

STDMETHODIMP CzrmmConvert::get_SourceType(LONG* pVal) {
  if (!pVal) return Error(E_POINTER);
  *pVal = m_src.kind;
  return S_OK;
}

STDMETHODIMP CzrmmConvert::get_SourceArray(VARIANT* pVal) {
  if (!pVal) return Error(E_POINTER);
  HRESULT hr = m_src.GetArray(pVal);
  return FAILED(hr) ? Error(hr) : S_OK;
}

STDMETHODIMP CzrmmConvert::put_SourceArray(VARIANT newVal) {
  if (FAILED(StoppedOnly())) return Error(VFW_E_WRONG_STATE);
  if (newVal.vt != kByteArray) return Error(E_INVALIDARG);
  // The object keeps a copy: the caller may free its array after the put.
  SAFEARRAY* copy = nullptr;
  // The copy is made before ResetSource, so running out of memory here leaves the earlier source
  // in place. A null array is accepted and stored as an array source without data.
  if (newVal.parray) {
    HRESULT hr = SafeArrayCopy(newVal.parray, &copy);
    if (FAILED(hr)) return Error(hr);
  }
  ResetSource();
  m_src.array = copy;
  m_src.kind = zrmmConvert_Source_Array;
  SetupSource();
  return S_OK;
}

STDMETHODIMP CzrmmConvert::get_SourceObject(IUnknown** pVal) {
  if (!pVal) return Error(E_POINTER);
  *pVal = m_src.kind == zrmmConvert_Source_Object ? m_src.object : nullptr;
  if (*pVal) (*pVal)->AddRef();
  return S_OK;
}

STDMETHODIMP CzrmmConvert::put_SourceObject(IUnknown* newVal) {
  if (FAILED(StoppedOnly())) return Error(VFW_E_WRONG_STATE);
  ResetSource();
  m_src.kind = zrmmConvert_Source_Object;
  // Takes the object's own reference, next to the one the caller keeps; get_SourceObject adds
  // another for whoever asks.
  HoldSlot(m_src.object, newVal);
  HRESULT hr = SetupSource();
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmConvert::get_sourcestream(IUnknown** pVal) {
  if (!pVal) return Error(E_POINTER);
  *pVal = nullptr;
  // The query returns the object's identity IUnknown, not the IStream pointer that is stored, and
  // adds the reference the caller must release.
  if (m_src.kind == zrmmConvert_Source_Stream && m_src.object)
    return m_src.object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(pVal));
  return S_OK;
}

STDMETHODIMP CzrmmConvert::put_sourcestream(IUnknown* newVal) {
  if (FAILED(StoppedOnly())) return Error(VFW_E_WRONG_STATE);
  IStream* stream = nullptr;
  // An object without IStream leaves stream null. The put still replaces the source, which is then
  // a stream source with no stream.
  if (newVal) newVal->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream));
  ResetSource();
  m_src.object = stream;  // the reference taken by the query
  m_src.kind = zrmmConvert_Source_Stream;
  HRESULT hr = SetupSource();
  return FAILED(hr) ? Error(hr) : hr;
}

// ---- target ----

STDMETHODIMP CzrmmConvert::get_TargetFile(BSTR* pVal) {
  if (!pVal) return Error(E_POINTER);
  HRESULT hr = CopyBstr(m_targetKind == zrmmConvert_Target_File ? m_targetName : nullptr, pVal);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmConvert::put_TargetFile(BSTR newVal) {
  if (FAILED(StoppedOnly())) return Error(VFW_E_WRONG_STATE);
  BSTR copy = nullptr;
  // A null newVal leaves copy null and is no error. An empty but non-null string allocates an
  // empty BSTR, so a null result here really means memory ran out.
  if (newVal && !(copy = SysAllocStringLen(newVal, SysStringLen(newVal)))) return Error(E_OUTOFMEMORY);
  // When a file target already has its filters, only the file name changes and the graph stays as
  // it is. The name goes to the sink or, where there is no separate sink, to the multiplexer. If
  // the filter refuses the name, the target is set up afresh below.
  IBaseFilter* writer = m_sink ? m_sink : m_mux;
  if (m_targetKind == zrmmConvert_Target_File && writer &&
      SUCCEEDED(m_builder->SetSinkFileName(writer, newVal ? newVal : u""))) {
    SysFreeString(m_targetName);
    m_targetName = copy;
    return S_OK;
  }
  ClearTargetDeviceSelection();
  ResetTarget();
  m_targetKind = zrmmConvert_Target_File;
  m_targetName = copy;
  SetupTarget();
  return S_OK;
}

STDMETHODIMP CzrmmConvert::get_TargetType(LONG* pVal) {
  if (!pVal) return Error(E_POINTER);
  *pVal = m_targetKind;
  return S_OK;
}

STDMETHODIMP CzrmmConvert::put_TargetType(LONG newVal) {
  if (FAILED(StoppedOnly())) return Error(VFW_E_WRONG_STATE);
  // Setting the kind already in force returns before the reset, so the target's present value
  // survives.
  if (newVal == m_targetKind) return S_OK;
  ClearTargetDeviceSelection();
  ResetTarget();
  m_targetKind = newVal;
  SetupTarget();
  return S_OK;
}

STDMETHODIMP CzrmmConvert::get_TargetArray(VARIANT* pVal) {
  if (!pVal) return Error(E_POINTER);
  VariantInit(pVal);
  pVal->vt = kByteArray;
  pVal->parray = m_targetKind == zrmmConvert_Target_Array ? m_targetArray : nullptr;
  return S_OK;
}

// Unlike the source array, this one is held by pointer without a copy, so the caller must keep it
// alive as long as it is the target. With an array sink already in place, the sink is simply given
// the new array; otherwise the target is set up afresh.
STDMETHODIMP CzrmmConvert::put_TargetArray(VARIANT newVal) {
  if (FAILED(StoppedOnly())) return Error(VFW_E_WRONG_STATE);
  if (newVal.vt != kByteArray) return Error(E_INVALIDARG);
  if (m_targetKind == zrmmConvert_Target_Array && m_sink &&
      SUCCEEDED(m_builder->SetStreamWriterArray(m_sink, newVal.parray))) {
    m_targetArray = newVal.parray;
    return S_OK;
  }
  ClearTargetDeviceSelection();
  ResetTarget();
  m_targetArray = newVal.parray;
  m_targetKind = zrmmConvert_Target_Array;
  SetupTarget();
  return S_OK;
}

STDMETHODIMP CzrmmConvert::get_TargetObject(IUnknown** pVal) {
  if (!pVal) return Error(E_POINTER);
  *pVal = m_targetKind == zrmmConvert_Target_Object ? m_targetObject : nullptr;
  if (*pVal) (*pVal)->AddRef();
  return S_OK;
}

STDMETHODIMP CzrmmConvert::put_TargetObject(IUnknown* newVal) {
  if (FAILED(StoppedOnly())) return Error(VFW_E_WRONG_STATE);
  ResetTarget();
  m_targetKind = zrmmConvert_Target_Object;
  HoldSlot(m_targetObject, newVal);
  SetupTarget();
  return S_OK;
}

STDMETHODIMP CzrmmConvert::get_TargetStream(IUnknown** pVal) {
  if (!pVal) return Error(E_POINTER);
  *pVal = nullptr;
  if (m_targetKind == zrmmConvert_Target_Stream && m_targetObject)
    return m_targetObject->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(pVal));
  return S_OK;
}

STDMETHODIMP CzrmmConvert::put_TargetStream(IUnknown* newVal) {
  if (FAILED(StoppedOnly())) return Error(VFW_E_WRONG_STATE);
  IStream* stream = nullptr;
  if (newVal) newVal->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream));
  ResetTarget();
  // Takes over the reference from the query, so no further AddRef is needed.
  m_targetObject = stream;
  m_targetKind = zrmmConvert_Target_Stream;
  SetupTarget();
  return S_OK;
}

// Leaves no device selected in the collection once a file, an array or a newly set target kind
// takes the device's place.
void CzrmmConvert::ClearTargetDeviceSelection() {
  if (m_targetDevices) m_targetDevices->SetSelection(nullptr);
}

// ---- conversion control ----

STDMETHODIMP CzrmmConvert::StartConvert() {
  // The low 32 bits of the address, to fit the eight digits of the log formats; it marks which
  // object wrote a line.
  unsigned self = unsigned(reinterpret_cast<uintptr_t>(this));
  // Resuming from a pause, and starting a file source named with one of these two prefixes, runs
  // the graph as it stands: no rebuild, no selection, no timer and no Started notification. A
  // failed run tears the graph down, where RunConvert would leave the conversion paused.
  if (m_state == zrmmConvert_State_Paused ||
      (m_src.kind == zrmmConvert_Source_File &&
       (StartsWithNoCase(m_src.name, u"axrtpu:/") || StartsWithNoCase(m_src.name, u"axrtpm:/")))) {
    HRESULT hr = m_builder->Run();
    if (FAILED(hr)) {
      TearDownGraph();
      return Error(hr);
    }
    m_state = zrmmConvert_State_Running;
    return S_OK;
  }
  if (m_state == zrmmConvert_State_Running) return S_OK;
  // A build that failed before the set-up was complete (a target format chosen while the
  // compressors of another were selected; choosing compressors builds nothing) is tried again.
  if (m_state == zrmmConvert_State_NotReady && (!m_source || !m_mux || FAILED(BuildGraph(nullptr))))
    return NotReadyError();
  // Clears the error of an earlier conversion; the failures below put their own code here, for
  // get_ConvertError to read.
  m_convertError = S_OK;
  if (!m_source || !m_mux) {
    Log(zrmmLogFile_GeneralInfo, u"zrmmConvert (0x%.8X) source and target not defined\n", self);
    m_convertError = VFW_E_CANNOT_RENDER;
    return Error(m_convertError);
  }
  // Writing the target would destroy the source: refused before anything is opened.
  if (TargetIsSource()) {
    m_convertError = E_INVALIDARG;
    return Error(m_convertError, u"The target file is the source file; choose another target file.");
  }
  Log(zrmmLogFile_GeneralInfo, u"zrmmConvert (0x%.8X) building graph\n", self);
  // Only the call itself is wanted: the returned reference is dropped at once, and a failure does
  // not stop the start.
  if (!m_splitter) {
    IUnknown* splitter = nullptr;
    if (SUCCEEDED(GetSubObject(zrmmConvert_Object_Splitter, &splitter)) && splitter) splitter->Release();
  }
  HRESULT hr = BuildGraph(nullptr);
  // A stream that would be left out silently is refused with its cause.
  if (SUCCEEDED(hr) && DroppedStreams()) {
    hr = VFW_E_CANNOT_RENDER;
    NoteBuildFailure(hr);
  }
  if (FAILED(hr)) {
    Log(zrmmLogFile_GeneralInfo, u"zrmmConvert (0x%.8X) error 0x%.8X - building graph\n", self, unsigned(hr));
    m_convertError = hr;
    return BuildError(hr);
  }
  if (LogFlags() & zrmmLogFile_GraphSnapshot) {
    // The title always fits: 12 characters for the name and space, 12 for the bracketed address
    // and 12 for the last word make 36, plus the terminator. Being ASCII, it can be widened one
    // character at a time.
    char title[64];
    snprintf(title, sizeof title, "zrmmConvert (0x%.8X) filtergraph", self);
    m_builder->GetLogFile()->WriteGraph(std::u16string(title, title + std::strlen(title)).c_str(),
                                        m_builder->GetGraph());
  }
  // An existing target file is replaced, not appended to. The mode goes to the filter that writes
  // the file, which is the multiplexer when there is no sink.
  m_builder->SetFileSinkMode(m_sink ? m_sink : m_mux, AM_FILE_OVERWRITE);
  m_builder->SetAviMasterStream(m_mux, 1);
  OAFilterState state = 0;
  // Any answer but S_OK, a failure included, takes the ordinary path. A disc skips the selection
  // and the pause and has its directory checked instead.
  if (m_builder->IsDvdNavigator(m_source) != S_OK) {
    // The graph was just rebuilt, so the stored selection is applied to it again. A negative end,
    // such as the initial -1, means no end was chosen and is left out.
    if (m_selectionEnd >= 0) put_SelectionEnd(m_selectionEnd);
    put_SelectionStart(m_selectionStart);
    SetErrorInfo(0, nullptr);  // those failures are not this call's
    Log(zrmmLogFile_GeneralInfo, u"zrmmConvert (0x%.8X) pausing graph\n", self);
    // Pausing first lets the filters connect to their data before the run, and the GetState call
    // below waits up to 5000 ms for that change to finish. A graph that cannot pause is stopped,
    // and its error is returned with nothing started.
    hr = m_builder->Pause();
    if (FAILED(hr)) {
      Log(zrmmLogFile_GeneralInfo, u"zrmmConvert (0x%.8X) error 0x%.8X - pausing graph\n", self, unsigned(hr));
      m_builder->Stop();
      m_builder->GetState(5000, &state);
      m_convertError = hr;
      return Error(hr);
    }
    m_builder->GetState(5000, &state);
  } else {
    hr = m_builder->CheckDvdDirectory();
    if (FAILED(hr)) {
      m_convertError = hr;
      return Error(hr);
    }
    // The target holds the titles: menus are walked through but not converted.
    m_builder->DvdDeliverTitlesOnly();
  }
  // Placed after the selection and the pause but before the run, so the starting point is marked
  // while the graph is not yet moving.
  MarkProgressStart();
  Log(zrmmLogFile_GeneralInfo, u"zrmmConvert (0x%.8X) running graph\n", self);
  hr = m_builder->Run();
  if (FAILED(hr)) {
    Log(zrmmLogFile_GeneralInfo, u"zrmmConvert (0x%.8X) error 0x%.8X - running graph\n", self, unsigned(hr));
    m_builder->Stop();
    m_builder->GetState(5000, &state);
    m_convertError = hr;
    return Error(hr);
  }
  // Ticks come back through OnTimer with this same id, 1, which FinalRelease uses to end the
  // timer.
  m_builder->SetTimer(1, 1000);
  // The state must be set before the notification. Notify reaches the client's window
  // synchronously, so its handler may call StopConvert or PauseConvert before Notify returns;
  // either is honoured only if the conversion already counts as running.
  m_state = zrmmConvert_State_Running;
  Notify(zrmmConvert_Notify_Started, 0);
  // Checked again because the client may have stopped or paused in its Started handler, in which
  // case no progress is reported.
  if (m_state == zrmmConvert_State_Running) Notify(zrmmConvert_Notify_Progress, m_percent);
  Log(zrmmLogFile_GeneralInfo, u"zrmmConvert (0x%.8X) conversion started\n", self);
  return S_OK;
}

// Does nothing when no conversion runs or is paused, so ConvertError keeps the result of the last
// one.
STDMETHODIMP CzrmmConvert::StopConvert() {
  if (!Converting()) return S_OK;
  Log(zrmmLogFile_GeneralInfo, u"zrmmConvert (0x%.8X) user aborting conversion\n",
      unsigned(reinterpret_cast<uintptr_t>(this)));
  m_convertError = E_ABORT;
  // The teardown precedes the notification, so a client handling UserAbort finds the graph already
  // taken down. If the teardown fails, the error is returned and no UserAbort is sent.
  HRESULT hr = TearDownGraph();
  if (FAILED(hr)) return Error(hr);
  // The partial target stays: whether it goes is the caller's decision.
  Notify(zrmmConvert_Notify_UserAbort, 0);
  return S_OK;
}

// Pausing twice is harmless; pausing without a running conversion is a wrong state. The state
// changes only after the builder has agreed, so a failed pause still counts as running.
STDMETHODIMP CzrmmConvert::PauseConvert() {
  if (m_state == zrmmConvert_State_Paused) return S_OK;
  if (m_state != zrmmConvert_State_Running) return Error(VFW_E_WRONG_STATE);
  HRESULT hr = m_builder->Pause();
  if (FAILED(hr)) return Error(hr);
  m_state = zrmmConvert_State_Paused;
  return hr;
}

// Only resumes: from any state but paused or running it fails, and a new conversion has to go
// through StartConvert. If the run fails, the state stays paused and the call can be repeated.
STDMETHODIMP CzrmmConvert::RunConvert() {
  if (m_state == zrmmConvert_State_Running) return S_OK;
  if (m_state != zrmmConvert_State_Paused) return Error(VFW_E_WRONG_STATE);
  HRESULT hr = m_builder->Run();
  if (FAILED(hr)) return Error(hr);
  m_state = zrmmConvert_State_Running;
  return hr;
}
