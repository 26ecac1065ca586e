// Profiles, stream configurations and mutual exclusions of our Windows Media runtime.
#include "wm_profile.h"

#include <algorithm>
#include <cstring>

namespace zrwmf {

namespace {

// Shared body of the simple getters: a null pointer gives E_POINTER, otherwise the value is
// stored.
template <class T>
HRESULT Put(T* p, const T& v) {
  if (!p) return E_POINTER;
  *p = v;
  return S_OK;
}

}  // namespace

// Works in two calls: a null buf asks for the count, terminator included, so "abc" needs 4. With
// *pcch at 3 nothing is copied, *pcch becomes 4 and the call fails with ERROR_INSUFFICIENT_BUFFER.
// *pcch is input and output, so it must be set whenever buf is given.
HRESULT CopyOut(const std::u16string& s, WCHAR* buf, DWORD* pcch) {
  if (!pcch) return E_POINTER;
  DWORD need = DWORD(s.size() + 1);
  if (!buf) {
    *pcch = need;
    return S_OK;
  }
  if (*pcch < need) {
    *pcch = need;
    return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(buf, s.c_str(), need * sizeof(WCHAR));
  *pcch = need;
  return S_OK;
}

HRESULT CopyOut16(const std::u16string& s, WCHAR* buf, WORD* pcch) {
  if (!pcch) return E_POINTER;
  // The count including the terminator has to fit a WORD; without this check the cast below would
  // cut it off.
  if (s.size() + 1 > 0xFFFF) return E_UNEXPECTED;
  DWORD n = *pcch;
  HRESULT hr = CopyOut(s, buf, &n);
  *pcch = WORD(n);
  return hr;
}

// Copies the header out instead of returning a pointer, so the caller needs no regard for the
// alignment or lifetime of the format block. *out is untouched when the result is false.
bool VideoHeaderOf(const AM_MEDIA_TYPE& mt, VIDEOINFOHEADER* out) {
  if (mt.formattype != FORMAT_VideoInfo || !mt.pbFormat || mt.cbFormat < sizeof(VIDEOINFOHEADER)) return false;
  std::memcpy(out, mt.pbFormat, sizeof(VIDEOINFOHEADER));
  return true;
}

const WAVEFORMATEX* WaveOf(const AM_MEDIA_TYPE& mt) {
  // The 2 bytes of cbSize may be absent, as in an old PCM format block of 16 bytes. A caller must
  // not read cbSize from such a block.
  if (mt.formattype != FORMAT_WaveFormatEx || !mt.pbFormat || mt.cbFormat < sizeof(WAVEFORMATEX) - 2) return nullptr;
  const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
  // Refuses a cbSize that reaches past the block: with 18 bytes of structure and a cbSize of 10,
  // cbFormat must be at least 28.
  if (mt.cbFormat >= sizeof(WAVEFORMATEX) && sizeof(WAVEFORMATEX) + wf->cbSize > mt.cbFormat) return nullptr;
  return wf;
}

// ---- Stream configuration ----

CWMStreamConfig::CWMStreamConfig(const StreamData& data, bool inputProps)
    : CUnknown(NAME("WM stream configuration"), nullptr), data_(data), input_(inputProps) {}

HRESULT CWMStreamConfig::Create(const StreamData& data, IWMStreamConfig** pp) {
  if (!pp) return E_POINTER;
  auto* c = new CWMStreamConfig(data);
  c->NonDelegatingAddRef();
  *pp = static_cast<IWMStreamConfig*>(c);
  return S_OK;
}

// Makes the same class with input_ set, which opens the IWMInputMediaProps interface and lets
// SetMediaType change the major type.
HRESULT CWMStreamConfig::CreateInput(const StreamData& data, IWMInputMediaProps** pp) {
  if (!pp) return E_POINTER;
  auto* c = new CWMStreamConfig(data, true);
  c->NonDelegatingAddRef();
  *pp = static_cast<IWMInputMediaProps*>(c);
  return S_OK;
}

namespace {
// Asked through QueryInterface, our own objects answer with themselves (not counted), so that an
// interface handed back to the runtime can be recognised.
constexpr IID IID_ZrWMStreamConfigSelf = ::zr::detail::ParseGuid("7A1F4D2E-9C3B-4E8A-B6D5-1C2E3F4A5B6C");
constexpr IID IID_ZrWMMutexSelf = ::zr::detail::ParseGuid("8B2E5F3A-0D4C-4F9B-A7E6-2D3F4A5B6C7D");
}  // namespace

// Finds our own data behind an interface a caller hands back; an object that does not know the
// private IID gives null. The pointer leads into the object and is valid only while the caller
// keeps that object alive.
const StreamData* CWMStreamConfig::DataOf(IUnknown* obj) {
  if (!obj) return nullptr;
  void* self = nullptr;
  if (FAILED(obj->QueryInterface(IID_ZrWMStreamConfigSelf, &self)) || !self) return nullptr;
  // The answer is not counted.
  return &static_cast<CWMStreamConfig*>(self)->data_;
}

STDMETHODIMP CWMStreamConfig::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // Answers without AddRef, so the receiver must not release it. The pointer has to be stored as
  // CWMStreamConfig*, the type DataOf casts back to, because the interface bases lie at other
  // addresses within the object.
  if (riid == IID_ZrWMStreamConfigSelf) {
    *ppv = this;
    return S_OK;
  }
  if (riid == IID_IWMStreamConfig) return GetInterface(static_cast<IWMStreamConfig*>(this), ppv);
  // Both the video and the input interface derive from IWMMediaProps, so the cast goes through one
  // of them to be unambiguous.
  if (riid == IID_IWMMediaProps) return GetInterface(static_cast<IWMVideoMediaProps*>(this), ppv);
  // An audio stream refuses the video interface, so callers can tell the kinds apart by asking for
  // it.
  if (riid == IID_IWMVideoMediaProps && data_.type == MEDIATYPE_Video)
    return GetInterface(static_cast<IWMVideoMediaProps*>(this), ppv);
  if (riid == IID_IWMInputMediaProps && input_) return GetInterface(static_cast<IWMInputMediaProps*>(this), ppv);
  if (riid == IID_IWMPropertyVault) return GetInterface(static_cast<IWMPropertyVault*>(this), ppv);
  // COM identity: asking for IUnknown through any interface must give the same pointer, so one
  // base is fixed for it.
  if (riid == IID_IUnknown) return GetInterface(static_cast<IWMStreamConfig*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CWMStreamConfig::GetStreamType(GUID* p) { return Put(p, data_.type); }
STDMETHODIMP CWMStreamConfig::GetStreamNumber(WORD* p) { return Put(p, data_.number); }
STDMETHODIMP CWMStreamConfig::SetStreamNumber(WORD n) {
  // Stream numbers of ASF run from 1 to 63.
  if (n < 1 || n > 63) return E_INVALIDARG;
  data_.number = n;
  return S_OK;
}
STDMETHODIMP CWMStreamConfig::GetStreamName(WCHAR* s, WORD* pcch) { return CopyOut16(data_.name, s, pcch); }
STDMETHODIMP CWMStreamConfig::SetStreamName(WCHAR* s) {
  if (!s) return E_POINTER;
  data_.name = s;
  return S_OK;
}
STDMETHODIMP CWMStreamConfig::GetConnectionName(WCHAR* s, WORD* pcch) { return CopyOut16(data_.connection, s, pcch); }
STDMETHODIMP CWMStreamConfig::SetConnectionName(WCHAR* s) {
  if (!s) return E_POINTER;
  data_.connection = s;
  return S_OK;
}
STDMETHODIMP CWMStreamConfig::GetBitrate(DWORD* p) { return Put(p, data_.bitrate); }
STDMETHODIMP CWMStreamConfig::SetBitrate(DWORD n) {
  data_.bitrate = n;
  return S_OK;
}
STDMETHODIMP CWMStreamConfig::GetBufferWindow(DWORD* p) { return Put(p, data_.bufferWindow); }
STDMETHODIMP CWMStreamConfig::SetBufferWindow(DWORD n) {
  data_.bufferWindow = n;
  return S_OK;
}
STDMETHODIMP CWMStreamConfig::GetType(GUID* p) { return Put(p, data_.mt.majortype); }

// Same two-call scheme as CopyOut, but counted in bytes: the structure plus the format block, so a
// format of 88 bytes adds 88 to the size of WM_MEDIA_TYPE.
STDMETHODIMP CWMStreamConfig::GetMediaType(WM_MEDIA_TYPE* pType, DWORD* pcb) {
  if (!pcb) return E_POINTER;
  DWORD need = DWORD(sizeof(WM_MEDIA_TYPE) + data_.mt.cbFormat);
  if (!pType) {
    *pcb = need;
    return S_OK;
  }
  if (*pcb < need) {
    *pcb = need;
    return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  }
  // The format block follows the structure in the caller's buffer.
  std::memcpy(pType, static_cast<const AM_MEDIA_TYPE*>(&data_.mt), sizeof(WM_MEDIA_TYPE));
  // The bytes copied above include our own pointers. pUnk is cleared since no reference is added
  // for the caller, and pbFormat is turned to the copy behind the structure.
  pType->pUnk = nullptr;
  pType->pbFormat = data_.mt.cbFormat ? reinterpret_cast<BYTE*>(pType + 1) : nullptr;
  if (data_.mt.cbFormat) std::memcpy(pType->pbFormat, data_.mt.pbFormat, data_.mt.cbFormat);
  *pcb = need;
  return S_OK;
}

STDMETHODIMP CWMStreamConfig::SetMediaType(WM_MEDIA_TYPE* pType) {
  if (!pType) return E_POINTER;
  // A length without a block would make the copy below read from null.
  if (pType->cbFormat && !pType->pbFormat) return E_INVALIDARG;
  // A stream configuration keeps the major type it was made with, while input properties, or a
  // configuration whose type is still GUID_NULL, take any.
  if (data_.type != GUID_NULL && !input_ && pType->majortype != data_.type) return E_INVALIDARG;
  // The assignment copies the format block as well, so the caller keeps ownership of its own.
  data_.mt = *pType;
  return S_OK;
}

STDMETHODIMP CWMStreamConfig::GetMaxKeyFrameSpacing(LONGLONG* p) { return Put(p, data_.maxKeyFrameSpacing); }
STDMETHODIMP CWMStreamConfig::SetMaxKeyFrameSpacing(LONGLONG t) {
  if (t < 0) return E_INVALIDARG;
  data_.maxKeyFrameSpacing = t;
  return S_OK;
}
STDMETHODIMP CWMStreamConfig::GetQuality(DWORD* p) { return Put(p, data_.quality); }
STDMETHODIMP CWMStreamConfig::SetQuality(DWORD q) {
  if (q > 100) return E_INVALIDARG;
  data_.quality = q;
  return S_OK;
}
STDMETHODIMP CWMStreamConfig::GetGroupName(WCHAR* s, WORD* pcch) { return CopyOut16(std::u16string(), s, pcch); }

STDMETHODIMP CWMStreamConfig::GetPropertyCount(DWORD* p) { return Put(p, DWORD(data_.vault.size())); }

// Looks the name up by exact match. A null value asks for type and size only; with a buffer too
// small, both are still reported along with the error.
STDMETHODIMP CWMStreamConfig::GetPropertyByName(const WCHAR* name, WMT_ATTR_DATATYPE* type, BYTE* value,
                                                DWORD* size) {
  if (!name || !type || !size) return E_POINTER;
  for (const VaultProperty& p : data_.vault) {
    if (p.name != name) continue;
    *type = p.type;
    if (value) {
      if (*size < p.value.size()) {
        *size = DWORD(p.value.size());
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
      }
      if (!p.value.empty()) std::memcpy(value, p.value.data(), p.value.size());
    }
    *size = DWORD(p.value.size());
    return S_OK;
  }
  return NS_E_UNSUPPORTED_PROPERTY;
}

STDMETHODIMP CWMStreamConfig::SetProperty(const WCHAR* name, WMT_ATTR_DATATYPE type, BYTE* value, DWORD size) {
  if (!name || (size && !value)) return E_POINTER;
  // One value may hold at most 65536 bytes.
  if (size > 0x10000) return E_INVALIDARG;
  // Built in full before the vault is touched. A size of 0 with a null value makes an empty
  // property.
  VaultProperty np{name, type, std::vector<BYTE>(value, value + size)};
  for (VaultProperty& p : data_.vault) {
    if (p.name == name) {
      // Replaced in place, so setting an existing name keeps its index and names stay unique in
      // the vault.
      p = np;
      return S_OK;
    }
  }
  data_.vault.push_back(np);
  return S_OK;
}

STDMETHODIMP CWMStreamConfig::GetPropertyByIndex(DWORD i, WCHAR* name, DWORD* nameLen, WMT_ATTR_DATATYPE* type,
                                                 BYTE* value, DWORD* size) {
  if (i >= data_.vault.size()) return E_INVALIDARG;
  const VaultProperty& p = data_.vault[i];
  // The name is handled first, and a name buffer too small ends the call before type and size are
  // set. With null name and value, one call returns both sizes.
  HRESULT hr = CopyOut(p.name, name, nameLen);
  if (FAILED(hr)) return hr;
  return GetPropertyByName(p.name.c_str(), type, value, size);
}

// Replaces the whole vault instead of merging. The source must be one of our own stream
// configurations, since its data is read directly through DataOf.
STDMETHODIMP CWMStreamConfig::CopyPropertiesFrom(IWMPropertyVault* other) {
  const StreamData* d = DataOf(other);
  if (!d) return E_INVALIDARG;
  data_.vault = d->vault;
  return S_OK;
}

STDMETHODIMP CWMStreamConfig::Clear() {
  data_.vault.clear();
  return S_OK;
}

// ---- Mutual exclusion ----

CWMMutualExclusion::CWMMutualExclusion() : CUnknown(NAME("WM mutual exclusion"), nullptr) {}

// The counterpart of CWMStreamConfig::DataOf for mutual exclusions: null for a foreign object, and
// no reference added to the result.
CWMMutualExclusion* CWMMutualExclusion::Of(IUnknown* obj) {
  if (!obj) return nullptr;
  void* self = nullptr;
  if (FAILED(obj->QueryInterface(IID_ZrWMMutexSelf, &self))) return nullptr;
  return static_cast<CWMMutualExclusion*>(self);
}

STDMETHODIMP CWMMutualExclusion::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_ZrWMMutexSelf) {
    *ppv = this;
    return S_OK;
  }
  if (riid == IID_IWMMutualExclusion || riid == IID_IWMStreamList || riid == IID_IUnknown)
    return GetInterface(static_cast<IWMMutualExclusion*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// The count is returned in every case but a null pc; with an array too small nothing is copied,
// and *pc tells how many entries are needed.
STDMETHODIMP CWMMutualExclusion::GetStreams(WORD* array, WORD* pc) {
  if (!pc) return E_POINTER;
  WORD n = WORD(data.streams.size());
  if (array) {
    if (*pc < n) {
      *pc = n;
      return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    std::copy(data.streams.begin(), data.streams.end(), array);
  }
  *pc = n;
  return S_OK;
}

STDMETHODIMP CWMMutualExclusion::AddStream(WORD n) {
  if (n < 1 || n > 63) return E_INVALIDARG;
  // A stream may be listed once, so the single erase in RemoveStream is enough to take it out.
  if (std::find(data.streams.begin(), data.streams.end(), n) != data.streams.end()) return E_INVALIDARG;
  data.streams.push_back(n);
  return S_OK;
}

STDMETHODIMP CWMMutualExclusion::RemoveStream(WORD n) {
  auto it = std::find(data.streams.begin(), data.streams.end(), n);
  if (it == data.streams.end()) return E_INVALIDARG;
  data.streams.erase(it);
  return S_OK;
}

STDMETHODIMP CWMMutualExclusion::GetType(GUID* p) { return Put(p, data.type); }
STDMETHODIMP CWMMutualExclusion::SetType(REFGUID t) {
  data.type = t;
  return S_OK;
}

// ---- Profile ----

CWMProfile::CWMProfile() : CUnknown(NAME("WM profile"), nullptr) {}

CWMProfile::~CWMProfile() {
  for (CWMMutualExclusion* m : mutexes_) m->NonDelegatingRelease();
}

// Builds a profile from plain data. The exclusions become objects that callers can hold and edit,
// each with one reference owned by the profile.
HRESULT CWMProfile::Create(const ProfileData& data, IWMProfile** pp) {
  if (!pp) return E_POINTER;
  auto* p = new CWMProfile;
  p->data_ = data;
  for (const MutexData& md : data.mutexes) {
    auto* m = new CWMMutualExclusion;
    m->data = md;
    m->NonDelegatingAddRef();
    p->mutexes_.push_back(m);
  }
  // From here mutexes_ alone holds the exclusions; Snapshot puts the plain list together again
  // from it.
  p->data_.mutexes.clear();
  p->NonDelegatingAddRef();
  *pp = static_cast<IWMProfile3*>(p);
  return S_OK;
}

// Takes a copy of a profile that later edits do not reach. It returns false and leaves *out alone
// when the profile is null or not one of our own.
bool CWMProfile::Snapshot(IWMProfile* profile, ProfileData* out) {
  if (!profile) return false;
  IWMProfile3* p3 = nullptr;
  if (FAILED(profile->QueryInterface(IID_IWMProfile3, reinterpret_cast<void**>(&p3)))) return false;
  // The interface may come from another implementation, in which case the cast gives null.
  auto* self = dynamic_cast<CWMProfile*>(p3);
  if (self) {
    *out = self->data_;
    // The current state is in the exclusion objects, which callers may have changed since they
    // were added, so the list is read from them.
    out->mutexes.clear();
    for (CWMMutualExclusion* m : self->mutexes_) out->mutexes.push_back(m->data);
  }
  p3->Release();
  return self != nullptr;
}

STDMETHODIMP CWMProfile::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IWMProfile || riid == IID_IWMProfile2 || riid == IID_IWMProfile3)
    return GetInterface(static_cast<IWMProfile3*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CWMProfile::GetVersion(WMT_VERSION* p) { return Put(p, data_.version); }
STDMETHODIMP CWMProfile::GetName(WCHAR* s, DWORD* pcch) { return CopyOut(data_.name, s, pcch); }
STDMETHODIMP CWMProfile::SetName(const WCHAR* s) {
  if (!s) return E_POINTER;
  data_.name = s;
  return S_OK;
}
STDMETHODIMP CWMProfile::GetDescription(WCHAR* s, DWORD* pcch) { return CopyOut(data_.description, s, pcch); }
STDMETHODIMP CWMProfile::SetDescription(const WCHAR* s) {
  if (!s) return E_POINTER;
  data_.description = s;
  return S_OK;
}
STDMETHODIMP CWMProfile::GetStreamCount(DWORD* p) { return Put(p, DWORD(data_.streams.size())); }

// Returns a configuration holding a copy of the stream. Changes to it reach the profile only
// through ReconfigStream.
STDMETHODIMP CWMProfile::GetStream(DWORD i, IWMStreamConfig** pp) {
  if (!pp) return E_POINTER;
  *pp = nullptr;
  if (i >= data_.streams.size()) return E_INVALIDARG;
  return CWMStreamConfig::Create(data_.streams[i], pp);
}

STDMETHODIMP CWMProfile::GetStreamByNumber(WORD n, IWMStreamConfig** pp) {
  if (!pp) return E_POINTER;
  *pp = nullptr;
  for (const StreamData& s : data_.streams)
    if (s.number == n) return CWMStreamConfig::Create(s, pp);
  return NS_E_INVALID_STREAM;
}

// Just the number of the given configuration counts: the profile's stream with that number goes,
// even if its other settings differ.
STDMETHODIMP CWMProfile::RemoveStream(IWMStreamConfig* c) {
  const StreamData* d = CWMStreamConfig::DataOf(c);
  if (!d) return E_INVALIDARG;
  return RemoveStreamByNumber(d->number);
}

STDMETHODIMP CWMProfile::RemoveStreamByNumber(WORD n) {
  for (size_t i = 0; i < data_.streams.size(); ++i) {
    if (data_.streams[i].number == n) {
      data_.streams.erase(data_.streams.begin() + i);
      return S_OK;
    }
  }
  return NS_E_INVALID_STREAM;
}

STDMETHODIMP CWMProfile::AddStream(IWMStreamConfig* c) {
  const StreamData* d = CWMStreamConfig::DataOf(c);
  if (!d) return E_INVALIDARG;
  // A new configuration may still carry a number outside 1 to 63, so the range is checked again
  // here, and numbers must be unique within the profile.
  if (d->number < 1 || d->number > 63) return NS_E_INVALID_STREAM;
  for (const StreamData& s : data_.streams)
    if (s.number == d->number) return NS_E_INVALID_STREAM;
  // A media type without a major type is accepted; one that contradicts the stream type is not.
  if (d->type != d->mt.majortype && d->mt.majortype != GUID_NULL) return E_INVALIDARG;
  data_.streams.push_back(*d);
  return S_OK;
}

// Writes an edited configuration over the stream with the same number, keeping its position. A
// configuration whose number was changed therefore does not find its old entry.
STDMETHODIMP CWMProfile::ReconfigStream(IWMStreamConfig* c) {
  const StreamData* d = CWMStreamConfig::DataOf(c);
  if (!d) return E_INVALIDARG;
  for (StreamData& s : data_.streams) {
    if (s.number == d->number) {
      s = *d;
      return S_OK;
    }
  }
  return NS_E_INVALID_STREAM;
}

// Makes a configuration with defaults but does not add it; the caller completes it and passes it
// to AddStream. Two calls without an AddStream between them offer the same number.
STDMETHODIMP CWMProfile::CreateNewStream(REFGUID type, IWMStreamConfig** pp) {
  if (!pp) return E_POINTER;
  *pp = nullptr;
  if (type != MEDIATYPE_Video && type != MEDIATYPE_Audio) return NS_E_INVALID_STREAM;
  StreamData d;
  d.type = type;
  d.mt.SetType(&type);
  // The defaults of a new stream: the codecs' first format.
  if (type == MEDIATYPE_Audio) {
    d.bitrate = 64000;
    d.name = u"Audio Stream";
    d.connection = u"Audio";
  } else {
    d.bitrate = 256000;
    d.name = u"Video Stream";
    d.connection = u"Video";
  }
  // Takes the lowest free number: with 1, 2 and 4 in use it is 3. With 1 to 63 all taken it is 64,
  // which AddStream refuses.
  WORD n = 1;
  while (std::any_of(data_.streams.begin(), data_.streams.end(), [n](const StreamData& s) { return s.number == n; }))
    ++n;
  d.number = n;
  return CWMStreamConfig::Create(d, pp);
}

STDMETHODIMP CWMProfile::GetMutualExclusionCount(DWORD* p) { return Put(p, DWORD(mutexes_.size())); }

// Hands out the profile's own object and not a copy as GetStream does, so changes made through it
// apply to the profile at once.
STDMETHODIMP CWMProfile::GetMutualExclusion(DWORD i, IWMMutualExclusion** pp) {
  if (!pp) return E_POINTER;
  *pp = nullptr;
  if (i >= mutexes_.size()) return E_INVALIDARG;
  mutexes_[i]->NonDelegatingAddRef();
  *pp = mutexes_[i];
  return S_OK;
}

STDMETHODIMP CWMProfile::RemoveMutualExclusion(IWMMutualExclusion* me) {
  CWMMutualExclusion* m = CWMMutualExclusion::Of(me);
  // Compares objects, not contents: an exclusion that merely lists the same streams is not found.
  auto it = std::find(mutexes_.begin(), mutexes_.end(), m);
  if (!m || it == mutexes_.end()) return E_INVALIDARG;
  mutexes_.erase(it);
  // Gives up the profile's reference after the entry has left the list, since this may destroy the
  // object.
  m->NonDelegatingRelease();
  return S_OK;
}

STDMETHODIMP CWMProfile::AddMutualExclusion(IWMMutualExclusion* me) {
  CWMMutualExclusion* m = CWMMutualExclusion::Of(me);
  if (!m) return E_INVALIDARG;
  if (std::find(mutexes_.begin(), mutexes_.end(), m) != mutexes_.end()) return E_INVALIDARG;
  // The profile shares the object with the caller; this reference is released on removal or by the
  // destructor.
  m->NonDelegatingAddRef();
  mutexes_.push_back(m);
  return S_OK;
}

// The new exclusion stands alone, with its one reference held by the caller, until
// AddMutualExclusion puts it into the profile.
STDMETHODIMP CWMProfile::CreateNewMutualExclusion(IWMMutualExclusion** pp) {
  if (!pp) return E_POINTER;
  auto* m = new CWMMutualExclusion;
  m->NonDelegatingAddRef();
  *pp = m;
  return S_OK;
}

STDMETHODIMP CWMProfile::GetProfileID(GUID* p) { return Put(p, data_.id); }
STDMETHODIMP CWMProfile::GetStorageFormat(WMT_STORAGE_FORMAT* p) { return Put(p, data_.storage); }
STDMETHODIMP CWMProfile::SetStorageFormat(WMT_STORAGE_FORMAT f) {
  if (f != WMT_Storage_Format_V1) return E_INVALIDARG;
  data_.storage = f;
  return S_OK;
}

STDMETHODIMP CWMProfile::GetExpectedPacketCount(QWORD duration, QWORD* p) {
  if (!p) return E_POINTER;
  // Packets of 3200 bytes carrying the streams' total bit rate.
  QWORD bits = 0;
  // With streams of 64000 and 256000 the rate is 320000 bits, or 40000 bytes a second. A duration
  // of 100000000 (10 s in 100 ns units) is 10000 ms, giving 400000 bytes, or 125 packets, and 126
  // with the one added for a remainder. A duration of 0 gives 1.
  for (const StreamData& s : data_.streams) bits += s.bitrate;
  *p = (bits / 8 * (duration / 10000) / 1000) / 3200 + 1;
  return S_OK;
}

}  // namespace zrwmf
