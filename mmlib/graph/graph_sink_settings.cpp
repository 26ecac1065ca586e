// CGraphBuilder: settings of the filters at the end of a graph: the sink's target, the stream
// writer's array, the AVI multiplexer's master stream, interleaving, the ASF writer's index and
// profile, and the DV decoder's display resolution.
#include "graph/graph_builder.h"

#include <dshowasf.h>

#include <string>
#include <vector>

#include "graph/graph_walk.h"
#include "graph/internal_filter_interfaces.h"

using namespace graphwalk;



namespace {

// The makers' network sinks.
const CLSID kStreamFormatSink = {0xE2B7DE05, 0x38C5, 0x11D5, {0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9}};
const CLSID kNetworkSink = {0xE2B7DF30, 0x38C5, 0x11D5, {0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9}};

// Windows Media system profiles tried when the writer is given none.
const GUID kFallbackProfiles[] = {
    {0xBBC75500, 0x33D2, 0x4466, {0xB8, 0x6B, 0x12, 0x2B, 0x20, 0x1C, 0xC9, 0xAE}},
    {0xAFE69B3A, 0x403F, 0x4A1B, {0x80, 0x07, 0x0E, 0x21, 0xCF, 0xB3, 0xDF, 0x84}},
    {0x541841C3, 0x9339, 0x4F7B, {0x9A, 0x22, 0xB1, 0x15, 0x40, 0x89, 0x4E, 0x42}},
};

// Compares ASCII letters without regard to case; other characters must match exactly. A text
// shorter than the prefix is handled by its own terminator: "ud" against "udp:" compares 0 with
// 'p' at the third step and returns false before reading further. Neither pointer may be null.
bool StartsWithNoCase(const char16_t* text, const char16_t* prefix) {
  for (; *prefix; ++text, ++prefix) {
    char16_t a = *text, b = *prefix;
    if (a >= u'A' && a <= u'Z') a = char16_t(a - u'A' + u'a');
    if (b >= u'A' && b <= u'Z') b = char16_t(b - u'A' + u'a');
    if (a != b) return false;
  }
  return true;
}

// Returns false for a null object and for one that is not a filter. The class id may be read only
// after true, since nothing here sets it on the failing paths.
bool FilterClass(IUnknown* object, CLSID* cls) {
  CGraphRef<IBaseFilter> filter;
  if (!object || FAILED(object->QueryInterface(IID_IBaseFilter, filter.put_void())) || !filter) return false;
  return SUCCEEDED(filter->GetClassID(cls));
}

// The user's default DV display resolution.
LONG DefaultDVResolution() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\DirectShow\\DVDecProperties", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return DVRESOLUTION_HALF;
  // bytes goes in as the room in value and comes back as the size of the stored data, so it has to
  // be set before the query.
  DWORD type = 0, value = 0, bytes = sizeof value;
  LONG err = RegQueryValueExW(key, u"PropDisplay", nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes);
  RegCloseKey(key);
  // A value of another type or size would leave value without a usable number, so it counts as
  // missing and half resolution is used. The number itself is not checked against the known
  // resolutions.
  if (err != ERROR_SUCCESS || type != REG_DWORD || bytes != sizeof value) return DVRESOLUTION_HALF;
  return LONG(value);
}

}  // namespace

// ---- sinks ----

HRESULT CGraphBuilder::IsNetworkSinkFilter(IUnknown* filter) {
  // Any failure to learn the class ends in S_FALSE, as for an ordinary filter. S_FALSE passes
  // SUCCEEDED, so callers have to compare with S_OK.
  CLSID cls;
  if (!FilterClass(filter, &cls)) return S_FALSE;
  return IsEqualCLSID(cls, kStreamFormatSink) || IsEqualCLSID(cls, kNetworkSink) ? S_OK : S_FALSE;
}

// Checks that the kind of name fits the kind of sink before the name reaches the filter. Failures
// of QueryInterface and SetFileName are passed on unchanged.
HRESULT CGraphBuilder::SetSinkFileName(IUnknown* sink, LPCWSTR name) {
  if (!sink) return E_POINTER;
  CLSID cls;
  // The check is skipped for a null or empty name and for an object whose class cannot be read;
  // these go straight to IFileSinkFilter.
  if (name && *name && FilterClass(sink, &cls)) {
    bool streamFormat = IsEqualCLSID(cls, kStreamFormatSink), network = IsEqualCLSID(cls, kNetworkSink);
    bool wantsStreamFormat = StartsWithNoCase(name, u"zrsf:");
    bool wantsNetwork =
        StartsWithNoCase(name, u"udp:") || StartsWithNoCase(name, u"tcp:") || StartsWithNoCase(name, u"rtp:");
    // Each prefix demands its own sink, and a name without one of the prefixes refuses both
    // network sinks. So "udp:" on the stream format sink gives E_FAIL, as does "C:\a.avi" on
    // either network sink, while "C:\a.avi" on another filter goes on.
    if (wantsStreamFormat ? !streamFormat : wantsNetwork ? !network : (streamFormat || network)) return E_FAIL;
  }
  CGraphRef<IFileSinkFilter> fileSink;
  HRESULT hr = sink->QueryInterface(IID_IFileSinkFilter, fileSink.put_void());
  if (FAILED(hr)) return hr;
  if (!fileSink) return E_NOINTERFACE;
  return fileSink->SetFileName(name ? name : u"", nullptr);
}

// On success the name is memory the filter allocated under the COM rules for GetCurFile, and the
// caller releases it with CoTaskMemFree. On the early error returns after the pointer check,
// *ppName is null.
HRESULT GetSinkFileName(IUnknown* sink, LPWSTR* ppName) {
  if (!ppName) return E_POINTER;
  *ppName = nullptr;
  if (!sink) return E_POINTER;
  CGraphRef<IFileSinkFilter> fileSink;
  HRESULT hr = sink->QueryInterface(IID_IFileSinkFilter, fileSink.put_void());
  if (FAILED(hr)) return hr;
  if (!fileSink) return E_NOINTERFACE;
  // Zeroed so that FreeType below can run whether or not GetCurFile filled it in. The type is not
  // wanted here, but a format block attached to it would leak if it were not freed.
  AM_MEDIA_TYPE mt{};
  hr = fileSink->GetCurFile(ppName, &mt);
  FreeType(mt);
  return hr;
}

HRESULT CGraphBuilder::SetFileSinkMode(IUnknown* sink, DWORD mode) {
  if (!sink) return E_POINTER;
  CGraphRef<IFileSinkFilter2> fileSink;
  HRESULT hr = sink->QueryInterface(IID_IFileSinkFilter2, fileSink.put_void());
  if (FAILED(hr)) return hr;
  if (!fileSink) return E_NOINTERFACE;
  return fileSink->SetMode(mode);
}

// Goes from the writer to its stream and from there to the array interface. It therefore works
// only when the writer's current stream is an array stream; with another kind the second
// QueryInterface fails and that error is returned.
HRESULT CGraphBuilder::SetStreamWriterArray(IUnknown* writer, SAFEARRAY* array) {
  if (!writer) return E_POINTER;
  CGraphRef<IzrmmStreamWriter> control;
  HRESULT hr = writer->QueryInterface(IID_IzrmmStreamWriter, control.put_void());
  if (FAILED(hr)) return hr;
  if (!control) return E_NOINTERFACE;
  CGraphRef<IStream> stream;
  hr = control->GetStream(stream.put(), nullptr);
  if (FAILED(hr)) return hr;
  if (!stream) return E_NOINTERFACE;
  CGraphRef<IzrmmArrayStream> arrayStream;
  hr = stream->QueryInterface(IID_IzrmmArrayStream, arrayStream.put_void());
  if (FAILED(hr)) return hr;
  if (!arrayStream) return E_NOINTERFACE;
  // The second argument is the ownership flag that AddArraySource also passes. With FALSE the
  // array stays the caller's to destroy, so it has to outlive its use by the stream.
  return arrayStream->SetArray(array, FALSE);
}

// ---- multiplexers ----

HRESULT CGraphBuilder::CountAviMuxStreams(IBaseFilter* mux, LONG* count) {
  // Only connected input pins are counted, so a spare unconnected input does not add to the
  // result. No connected input gives S_FALSE with a count of 0.
  if (!mux || !count) return E_POINTER;
  *count = 0;
  std::vector<CGraphRef<IPin>> pins;
  HRESULT hr = Pins(mux, pins);
  if (FAILED(hr)) return hr;
  for (auto& p : pins)
    if (Direction(p.get()) == PINDIR_INPUT && Peer(p.get())) ++*count;
  return *count > 0 ? S_OK : S_FALSE;
}

// The index is a position among all input pins, connected or not. With inputs video, unconnected,
// audio, the search for audio yields 2. Without a match the result is S_FALSE and -1.
HRESULT CGraphBuilder::FindMuxInputIndex(IBaseFilter* mux, REFGUID majorType, LONG* index) {
  if (!mux || !index) return E_POINTER;
  *index = -1;
  std::vector<CGraphRef<IPin>> pins;
  HRESULT hr = Pins(mux, pins);
  if (FAILED(hr)) return hr;
  LONG position = 0;
  for (auto& p : pins) {
    if (Direction(p.get()) != PINDIR_INPUT) continue;
    AM_MEDIA_TYPE mt{};
    // ConnectionMediaType fails on an unconnected pin. Such a pin cannot match, yet it still moves
    // position on below, which keeps the later indexes right.
    if (SUCCEEDED(p->ConnectionMediaType(&mt))) {
      bool match = IsEqualGUID(mt.majortype, majorType);
      // The comparison is stored first because the type has to be freed on both the matching and
      // the other path.
      FreeType(mt);
      if (match) {
        *index = position;
        return S_OK;
      }
    }
    ++position;
  }
  return S_FALSE;
}

// which is 0 for video and 1 for audio; any other value asks for no master stream, which is -1 in
// IConfigAviMux.
HRESULT CGraphBuilder::SetAviMasterStream(IBaseFilter* mux, LONG which) {
  if (!mux) return E_POINTER;
  CGraphRef<IConfigAviMux> config;
  HRESULT hr = mux->QueryInterface(IID_IConfigAviMux, config.put_void());
  if (FAILED(hr)) return hr;
  if (!config) return E_NOINTERFACE;
  LONG count = 0;
  // The results of this call and of the search below are not tested, since both leave a usable
  // value on failure: count stays 0 and master stays -1, so the multiplexer is then set to no
  // master.
  CountAviMuxStreams(mux, &count);
  LONG master = -1;
  // A master is named only with at least two connected streams. With a single video stream and
  // which 0, the multiplexer is still given -1.
  if (count >= 2 && (which == 0 || which == 1))
    FindMuxInputIndex(mux, which == 0 ? MEDIATYPE_Video : MEDIATYPE_Audio, &master);
  hr = config->SetMasterStream(master);
  // Falls back to no master when the chosen stream is refused, but the caller still gets the first
  // error.
  if (FAILED(hr)) config->SetMasterStream(-1);
  return hr;
}

HRESULT CGraphBuilder::SetInterleaveMode(IBaseFilter* mux, LONG mode) {
  if (!mux) return E_POINTER;
  CGraphRef<IConfigInterleaving> config;
  HRESULT hr = mux->QueryInterface(IID_IConfigInterleaving, config.put_void());
  if (FAILED(hr)) return hr;
  if (!config) return E_NOINTERFACE;
  // The number is cast without a range check, so judging an unknown mode is left to the
  // multiplexer.
  return config->put_Mode(InterleavingMode(mode));
}

HRESULT CGraphBuilder::GetInterleaveMode(IBaseFilter* mux, LONG* mode) {
  if (!mux || !mode) return E_POINTER;
  CGraphRef<IConfigInterleaving> config;
  HRESULT hr = mux->QueryInterface(IID_IConfigInterleaving, config.put_void());
  if (FAILED(hr)) return hr;
  if (!config) return E_NOINTERFACE;
  // Read into a local of the enum type, so that *mode keeps the caller's value when the call
  // fails.
  InterleavingMode m = INTERLEAVE_NONE;
  hr = config->get_Mode(&m);
  if (SUCCEEDED(hr)) *mode = LONG(m);
  return hr;
}

// ---- Windows Media ASF writer ----

namespace {

// Shared entry for the four ASF methods below: it rejects a null writer and promises a non-null
// config on success, so they use config without testing it.
HRESULT AsfConfig(IBaseFilter* writer, CGraphRef<IConfigAsfWriter>& config) {
  if (!writer) return E_POINTER;
  HRESULT hr = writer->QueryInterface(IID_IConfigAsfWriter, config.put_void());
  if (FAILED(hr)) return hr;
  return config ? S_OK : E_NOINTERFACE;
}

}  // namespace

HRESULT CGraphBuilder::SetAsfIndexMode(IBaseFilter* writer, BOOL on) {
  CGraphRef<IConfigAsfWriter> config;
  HRESULT hr = AsfConfig(writer, config);
  return FAILED(hr) ? hr : config->SetIndexMode(on);
}

HRESULT CGraphBuilder::GetAsfIndexMode(IBaseFilter* writer, BOOL* on) {
  if (!on) return E_POINTER;
  CGraphRef<IConfigAsfWriter> config;
  HRESULT hr = AsfConfig(writer, config);
  return FAILED(hr) ? hr : config->GetIndexMode(on);
}

HRESULT CGraphBuilder::GetAsfWriterProfile(IBaseFilter* writer, IUnknown** ppProfile) {
  if (!ppProfile) return E_POINTER;
  *ppProfile = nullptr;
  CGraphRef<IConfigAsfWriter> config;
  HRESULT hr = AsfConfig(writer, config);
  if (FAILED(hr)) return hr;
  CGraphRef<IWMProfile> profile;
  hr = config->GetCurrentProfile(profile.put());
  // The result of the wrapping is not returned; hr is that of GetCurrentProfile. A caller should
  // therefore test *ppProfile as well as the return code.
  if (profile) CreateWMProfileObject(profile.get(), ppProfile);
  return hr;
}

HRESULT CGraphBuilder::SetAsfWriterProfile(IBaseFilter* writer, IUnknown* profileObject) {
  CGraphRef<IConfigAsfWriter> config;
  HRESULT hr = AsfConfig(writer, config);
  if (FAILED(hr)) return hr;
  CGraphRef<IWMProfile> profile;
  // A profile object that cannot be unwrapped is an error and does not lead to the fallback
  // profiles. Those are for a null object, or an unwrapping that succeeds without a profile.
  if (profileObject) {
    hr = UnwrapWMProfile(profileObject, profile.put());
    if (FAILED(hr)) return hr;
  }
  if (profile) return config->ConfigureFilterUsingProfile(profile.get());
  // The first system profile the writer accepts wins, so the order of the table is the order of
  // preference. Errors on the way are dropped; if all are refused, the result is that of profile
  // id 0.
  for (const GUID& g : kFallbackProfiles) {
    hr = config->ConfigureFilterUsingProfileGuid(g);
    if (SUCCEEDED(hr)) return hr;
  }
  return config->ConfigureFilterUsingProfileId(0);
}

// ---- DV decoder ----

HRESULT CGraphBuilder::GetDVDecoderResolution(LONG* value) {
  // *value is read as well as written, so the caller has to set it first. When the decoder is at
  // the user's default, the answer is 0, meaning default, unless the caller passed in that very
  // resolution, which is then returned as it is.
  if (!value) return E_POINTER;
  CGraphRef<IIPDVDec> decoder;
  HRESULT hr = FindInterfaceInGraph(IID_IIPDVDec, decoder.put_void());
  if (FAILED(hr)) return hr;
  int current = 0;
  hr = decoder->get_IPDisplay(&current);
  if (FAILED(hr)) return hr;
  *value = current == DefaultDVResolution() && current != *value ? 0 : current;
  return S_OK;
}

// A value of 0 means the user's default. A decoder already in the graph is adjusted in place;
// otherwise one is added under the name, and it stays only if its resolution really had to be
// changed.
HRESULT CGraphBuilder::SetDVDecoderResolution(LPCWSTR name, IBaseFilter** ppDecoder, LONG value) {
  if (ppDecoder) *ppDecoder = nullptr;
  CGraphRef<IIPDVDec> decoder;
  CGraphRef<IBaseFilter> added;
  // Undoes only what this call added. With a decoder that was already in the graph, added is empty
  // and nothing is removed.
  auto dropAdded = [&] {
    if (added) RemoveFilter(added.get());
  };
  if (FAILED(FindInterfaceInGraph(IID_IIPDVDec, decoder.put_void())) || !decoder) {
    // Without a decoder in the graph the default needs no action, so none is added for it.
    if (value == 0) return S_OK;
    HRESULT hr = CoCreateInstance(CLSID_DVVideoCodec, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  added.put_void());
    if (FAILED(hr)) return hr;
    hr = AddFilter(added.get(), name);
    if (FAILED(hr)) return hr;
    hr = added->QueryInterface(IID_IIPDVDec, decoder.put_void());
    if (FAILED(hr) || !decoder) {
      dropAdded();
      return FAILED(hr) ? hr : E_NOINTERFACE;
    }
  } else if (value == 0) {
    // 0 is not itself a resolution, so it is replaced before the comparison with the current
    // setting and before put_IPDisplay.
    value = DefaultDVResolution();
  }
  int current = 0;
  HRESULT hr = decoder->get_IPDisplay(&current);
  if (FAILED(hr)) {
    dropAdded();
    return hr;
  }
  // The decoder already has the wanted setting. One added by this call is then not needed and
  // leaves the graph again, so S_OK can come with *ppDecoder null.
  if (current == value) {
    dropAdded();
    return S_OK;
  }
  hr = decoder->put_IPDisplay(int(value));
  if (FAILED(hr)) {
    dropAdded();
    return hr;
  }
  GiveOut(added, ppDecoder);
  return S_OK;
}
