// The capture format collections: listing a pin's capabilities, the selection as the pin's
// current format, and the members of the entries.
#include "capture/capture_formats.h"

#include <dvdmedia.h>

#include <algorithm>
#include <cstring>

#include "objects/object_slots.h"
#include "server/utility.h"

namespace {

// Lists what a capture pin can deliver and ties the selection to the pin's live format.
// SetStreamConfig empties a collection, reads the pin's current format and hands it to the
// collection's List, which walks the capabilities and passes the candidates to AddEntry. AddEntry
// keeps a linked list and a key index in the same order, so positions follow the keys and
// duplicates drop out. The selection is not stored: CurrentEntry asks the pin again and looks the
// answer up, while SelectEntry passes the request to the owner.
constexpr SIZE kCaptureSizes[] = {
    {80, 60},   {88, 60},   {88, 72},   {128, 96},  {160, 112}, {160, 120},  {176, 112},  {176, 144},
    {180, 120}, {180, 144}, {192, 144}, {240, 176}, {240, 180}, {320, 240},  {320, 480},  {352, 240},
    {352, 288}, {352, 480}, {384, 288}, {360, 240}, {360, 288}, {480, 480},  {528, 480},  {544, 480},
    {640, 240}, {640, 288}, {640, 480}, {704, 240}, {704, 480}, {704, 576},  {720, 240},  {720, 288},
    {720, 480}, {720, 576}, {768, 288}, {768, 576}, {1408, 960}, {1408, 1152},
};
// Ties the table to the count declared for callers of StandardCaptureSize; adding a row means
// changing both.
static_assert(std::size(kCaptureSizes) == kStandardCaptureSizes);

// The video formats leave out these rows of the capture sizes.
bool IsFormatSize(const SIZE& s) {
  // Each of these has to match a table row in both width and height to have an effect.
  constexpr SIZE kLeftOut[] = {{192, 144}, {384, 288}, {768, 288}, {768, 576}};
  for (const SIZE& o : kLeftOut)
    if (o.cx == s.cx && o.cy == s.cy) return false;
  return true;
}

// A device that reports a range with a step of 1 between wide limits would give millions of
// entries; one capability adds at most this many.
constexpr unsigned long long kMaxCombinations = 1ull << 20;

// The media types that come from the device are freed on every path.
struct TaskMediaType {
  // Either filled through operator& or assigned directly from CurrentFormat; from then on this
  // object owns it.
  AM_MEDIA_TYPE* p = nullptr;
  ~TaskMediaType() {
    if (p) DeleteMediaType(p);
  }
  // Lets `&type` be passed as an out parameter. It does not free a pointer already held, so the
  // loops below declare a new object in each pass.
  AM_MEDIA_TYPE** operator&() { return &p; }
  AM_MEDIA_TYPE* operator->() const { return p; }
};

// Sixteen bytes reach up to and including wBitsPerSample but not cbSize, so cbSize must not be
// read through the result. The pointer leads into the media type's own block and is valid only as
// long as that type.
const WAVEFORMATEX* WaveFormat(const AM_MEDIA_TYPE& type) {
  if (!IsEqualGUID(type.formattype, FORMAT_WaveFormatEx) || !type.pbFormat || type.cbFormat < 16) return nullptr;
  return reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
}

bool SameMajorAndSub(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
  return IsEqualGUID(a.majortype, b.majortype) && IsEqualGUID(a.subtype, b.subtype);
}

using zrmm::Bool;

// The subtype's text in upper case: the sort key of subtypes and video formats.
HRESULT SubtypeKey(REFGUID subtype, std::u16string* key) {
  BSTR text = nullptr;
  // On failure the key stays as it was and there is no text to free.
  HRESULT hr = GuidToBstr(subtype, &text);
  if (FAILED(hr)) return hr;
  key->assign(text);
  SysFreeString(text);
  // Only a to z change, so the hexadecimal digits of a GUID compare the same in either case: 'f'
  // becomes 'F'.
  for (char16_t& c : *key)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  return S_OK;
}

// Reads the capabilities of a configuration; calls `each` with the media type and the caps of
// every capability that answers S_OK with a media type. Nothing when the structure size is not
// `capsSize`.
template <class Caps, class Each>
HRESULT ForEachCapability(IAMStreamConfig* config, Each each) {
  int count = 0, size = 0;
  // GetStreamCaps writes a structure of the size the pin reports, so another size would not fit
  // `caps`. A pin without usable capabilities counts as an empty list, not as a failure.
  if (FAILED(config->GetNumberOfCapabilities(&count, &size)) || size != int(sizeof(Caps))) return S_OK;
  for (int i = 0; i < count; ++i) {
    Caps caps;
    // Fields that a driver leaves unset then read as 0 instead of stack contents.
    std::memset(&caps, 0, sizeof(caps));
    // Declared inside the loop so that each media type is freed before the next one, also on
    // `continue` and on an early return. The callback must not keep a pointer into it.
    TaskMediaType type;
    if (config->GetStreamCaps(i, &type, reinterpret_cast<BYTE*>(&caps)) != S_OK || !type.p) continue;
    HRESULT hr = each(*type.p, caps);
    // S_FALSE, which AddEntry gives for a duplicate, passes here; only a real failure ends the
    // walk.
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Calls `add` with every size of a table that the capability's output range and grid allow.
template <class Add>
HRESULT ForEachTableSize(const VIDEO_STREAM_CONFIG_CAPS& caps, bool formatTable, Add add) {
  // A granularity of 0 would divide by zero in the grid test below; 1 lets every size in the range
  // pass.
  LONG gx = std::max(caps.OutputGranularityX, 1);
  LONG gy = std::max(caps.OutputGranularityY, 1);
  for (const SIZE& s : kCaptureSizes) {
    if (formatTable && !IsFormatSize(s)) continue;
    if (s.cx < caps.MinOutputSize.cx || s.cx > caps.MaxOutputSize.cx || s.cy < caps.MinOutputSize.cy ||
        s.cy > caps.MaxOutputSize.cy)
      continue;
    // The grid starts at the minimum size, not at 0. With a minimum of 160x120 and steps of 16 and
    // 8, 176x144 fits (16 and 24 are multiples), while 180x120 does not (20 % 16 is 4). The range
    // test above keeps both differences from being negative.
    if ((s.cx - caps.MinOutputSize.cx) % gx || (s.cy - caps.MinOutputSize.cy) % gy) continue;
    HRESULT hr = add(s.cx, s.cy);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// The pin's current format (null when there is no configuration or it cannot say).
AM_MEDIA_TYPE* CurrentFormat(IAMStreamConfig* config) {
  // The caller owns the result and has to free it; the callers here put it into a TaskMediaType.
  AM_MEDIA_TYPE* type = nullptr;
  if (!config || FAILED(config->GetFormat(&type))) return nullptr;
  return type;
}

}  // namespace

// `i` has to be from 0 to kStandardCaptureSizes - 1.
SIZE StandardCaptureSize(int i) { return kCaptureSizes[i]; }

SIZE StandardFormatSize(int i) {
  // `i` counts down only on rows that IsFormatSize keeps, because && skips the decrement for the
  // others. Index 10 therefore gives 240x176: the row 192x144 before it is left out. An index past
  // the last kept row ends in 0x0.
  for (const SIZE& s : kCaptureSizes)
    if (IsFormatSize(s) && i-- == 0) return s;
  return SIZE{0, 0};
}

// VIDEOINFOHEADER has its bitmap header at byte 48 and VIDEOINFOHEADER2 at byte 72; with the
// header's 40 bytes that makes the minimum lengths 88 and 112. The MPEG-1 and MPEG-2 format blocks
// begin with the same structures, so they share the offsets. The result points into the media type
// and must not outlive it.
const BITMAPINFOHEADER* GetCaptureFormatHeader(const AM_MEDIA_TYPE& type) {
  if (!type.pbFormat) return nullptr;
  if ((IsEqualGUID(type.formattype, FORMAT_VideoInfo) || IsEqualGUID(type.formattype, FORMAT_MPEGVideo)) &&
      type.cbFormat >= 88)
    return reinterpret_cast<const BITMAPINFOHEADER*>(type.pbFormat + 48);
  if ((IsEqualGUID(type.formattype, FORMAT_VideoInfo2) || IsEqualGUID(type.formattype, FORMAT_MPEG2Video)) &&
      type.cbFormat >= 112)
    return reinterpret_cast<const BITMAPINFOHEADER*>(type.pbFormat + 72);
  return nullptr;
}

// The height is passed on with its sign, which is negative for a top-down bitmap. Both outputs
// stay untouched on failure, and CzrmmVideoFormats::CurrentEntry relies on that.
bool GetCaptureFormatSize(const AM_MEDIA_TYPE& type, LONG* width, LONG* height) {
  const BITMAPINFOHEADER* h = GetCaptureFormatHeader(type);
  if (!h) return false;
  *width = h->biWidth;
  *height = h->biHeight;
  return true;
}

// ---- the family ----

template <class Entry, class Key>
Entry* CCaptureFormatFamily<Entry, Key>::EntryAt(LONG index) const {
  // The range test against count is what lets the walk below follow GetNext without testing for
  // null.
  if (index < 0 || index >= this->count) return nullptr;
  Entry* e = this->first;
  while (index-- > 0) e = e->GetNext();
  return e;
}

// The old entries describe the previous pin, so they go first, even when the new configuration is
// null. List runs only if the pin has a current format; its implementations can therefore use
// m_config without a null test. Without a current format the collection stays empty and the call
// succeeds.
template <class Entry, class Key>
HRESULT CCaptureFormatFamily<Entry, Key>::SetStreamConfig(IAMStreamConfig* config) {
  RemoveAllEntries();
  m_config = config;
  TaskMediaType current;
  current.p = CurrentFormat(m_config);
  return current.p ? List(*current.p) : S_OK;
}

// Gives -1 when the pin's format is not among the entries, for example after it was set to a size
// that the list lacks.
template <class Entry, class Key>
LONG CCaptureFormatFamily<Entry, Key>::SelectionIndex() {
  Entry* e = CurrentEntry();
  return e ? PositionOf(e) : -1;
}

// The index is cleared before the entries are unlinked, so it never names an entry that Unlink has
// destroyed. Unlink moves `first` on, which ends the loop. An entry that a client still holds
// survives without an owner: it then reads as not selected and refuses to be selected.
template <class Entry, class Key>
void CCaptureFormatFamily<Entry, Key>::RemoveAllEntries() {
  m_index.clear();
  while (this->first) this->first->Unlink();
}

template <class Entry, class Key>
Entry* CCaptureFormatFamily<Entry, Key>::FindEntry(const Key& key) const {
  auto it = m_index.find(key);
  return it == m_index.end() ? nullptr : it->second;
}

// Walks the list, so the cost grows with the position. A position is only good until the list
// changes, since a new entry with a smaller key moves the later ones up.
template <class Entry, class Key>
LONG CCaptureFormatFamily<Entry, Key>::PositionOf(const Entry* entry) const {
  LONG i = 0;
  for (const Entry* e = this->first; e; e = e->GetNext(), ++i)
    if (e == entry) return i;
  return -1;
}

// Adds an entry at the place its key demands, or gives S_FALSE for a key already there without
// calling `fill`. With keys 10 and 30 listed, 20 finds 30 and goes in front of it, while 40 skips
// the search and goes to the end. List order and index order must stay the same, because the
// neighbour in the index is the place to insert in the list.
template <class Entry, class Key>
template <class Fill>
HRESULT CCaptureFormatFamily<Entry, Key>::AddEntry(const Key& key, Fill fill) {
  // Values that arrive in order go to the end without a search.
  auto hint = m_index.end();
  if (!m_index.empty() && !(std::prev(hint)->first < key)) {
    hint = m_index.lower_bound(key);
    // lower_bound gives the first key that is not smaller, so if the new key is not smaller than
    // that one either, the two are equal.
    if (hint != m_index.end() && !(key < hint->first)) return S_FALSE;
  }
  Entry* entry = nullptr;
  // `fill` has to deliver an entry with one reference, or clean up after itself when it fails.
  HRESULT hr = fill(&entry);
  if (FAILED(hr)) return hr;
  // Attach takes a second reference for the list, so the Release below leaves exactly that one; if
  // Attach fails, the same Release gives up the new entry.
  hr = entry->Attach(this, hint == m_index.end() ? nullptr : hint->second);
  entry->Release();  // the list holds it now
  if (FAILED(hr)) return hr;
  // Indexed only after Attach has succeeded, so a failure there leaves no key without an entry.
  // The hint is still valid because the index has not changed since the search.
  m_index.emplace_hint(hint, key, entry);
  return S_OK;
}

namespace {

// A new COM entry with one reference.
template <class T>
HRESULT NewEntry(T** pp) {
  CComObject<T>* p = nullptr;
  HRESULT hr = CComObject<T>::CreateInstance(&p);
  if (FAILED(hr)) return hr;
  // CreateInstance of CComObject returns an object with a count of 0; without this AddRef the
  // first AddRef and Release pair would destroy it.
  p->AddRef();
  *pp = p;
  return S_OK;
}

// Item(index) of a collection: the entry with a new reference.
template <class I, class Family>
HRESULT ItemOf(const Family& family, LONG index, I** pp) {
  // The output is set to null before the lookup, so a bad index does not leave an old pointer
  // behind.
  if (!pp) return E_POINTER;
  *pp = nullptr;
  auto* e = family.EntryAt(index);
  if (!e) return DISP_E_BADINDEX;
  *pp = e;
  // This reference belongs to the caller, so the item stays usable after the collection has been
  // refilled.
  e->AddRef();
  return S_OK;
}

// Selected of an entry: whether it belongs to a collection that has it as its current entry.
template <class E>
HRESULT EntrySelected(E* e, VARIANT_BOOL* p) {
  // Reads the device's format through IsCurrentEntry on each call, so the answer follows changes
  // made elsewhere.
  if (!p) return e->Error(E_POINTER);
  *p = Bool(e->GetOwner() && e->GetOwner()->IsCurrentEntry(e));
  return S_OK;
}

// Asks the collection to select the entry. An entry that has left its collection has nobody to ask
// and fails; one that is already current succeeds without setting the device again.
template <class E>
HRESULT SelectEntryOf(E* e) {
  if (!e->GetOwner()) return e->Error(E_FAIL);
  if (e->GetOwner()->IsCurrentEntry(e)) return S_OK;
  HRESULT hr = e->GetOwner()->SelectEntry(e);
  return FAILED(hr) ? e->Error(hr) : hr;
}

template <class T, class V>
HRESULT Answer(T* self, LONG* p, V value) {
  // Serves the numeric getters of collections and entries alike; unsigned members are converted to
  // the LONG that the interfaces use.
  if (!p) return self->Error(E_POINTER);
  *p = LONG(value);
  return S_OK;
}

// Selection put of a collection: an index of the list or -1.
template <class C>
HRESULT PutSelection(C* c, LONG index) {
  // With three entries, -1 to 2 are accepted.
  if (index < -1 || index >= c->count) return c->Error(DISP_E_BADINDEX);
  auto* entry = index < 0 ? nullptr : c->EntryAt(index);
  // Also covers -1 while the pin's format is not listed: both sides are null and nothing is to be
  // done. Otherwise -1 reaches SelectEntry as a null entry, which the owner has to be able to
  // take.
  if (entry == c->CurrentEntry()) return S_OK;
  HRESULT hr = c->SelectEntry(entry);
  return FAILED(hr) ? c->Error(hr) : hr;
}

}  // namespace

// The family's members are defined in this source file, so other files can link to them only
// through these instantiations; a new kind of collection needs its own line. AddEntry is a
// template itself and is instantiated by the calls below.
template class CCaptureFormatFamily<CzrmmAudioFormat, AudioFormatKey>;
template class CCaptureFormatFamily<CzrmmCaptureSize, CaptureSizeKey>;
template class CCaptureFormatFamily<CzrmmCaptureSubType, SubTypeKey>;
template class CCaptureFormatFamily<CzrmmVideoFormat, VideoFormatKey>;

// ---- audio formats ----

HRESULT CzrmmAudioFormats::Add(ULONG frequency, ULONG bits, ULONG channels) {
  // The lambda runs only for a new key, so a combination reported several times creates no extra
  // objects.
  return AddEntry(AudioFormatKey{frequency, bits, channels}, [&](CzrmmAudioFormat** pp) {
    HRESULT hr = NewEntry(pp);
    if (SUCCEEDED(hr)) {
      (*pp)->m_frequency = frequency;
      (*pp)->m_bits = bits;
      (*pp)->m_channels = channels;
    }
    return hr;
  });
}

HRESULT CzrmmAudioFormats::List(const AM_MEDIA_TYPE& current) {
  // Only wave formats have the three values of a key; with another kind of current format the list
  // stays empty.
  if (!IsEqualGUID(current.formattype, FORMAT_WaveFormatEx)) return S_OK;
  // The media types the pin offers.
  CComPtr<IPin> pin;
  CComPtr<IEnumMediaTypes> types;
  // A configuration that has no pin interface, or a pin that does not enumerate, just skips this
  // source; the capabilities are still read.
  if (SUCCEEDED(m_config->QueryInterface(IID_IPin, reinterpret_cast<void**>(&pin))) &&
      SUCCEEDED(pin->EnumMediaTypes(&types)) && types) {
    for (;;) {
      TaskMediaType type;
      if (types->Next(1, &type, nullptr) != S_OK || !type.p) break;
      const WAVEFORMATEX* w = WaveFormat(*type.p);
      // Only types of the current major type and subtype are listed, so that an entry differs from
      // the current format just in its three numbers.
      if (!w || !SameMajorAndSub(*type.p, current)) continue;
      HRESULT hr = Add(w->nSamplesPerSec, w->wBitsPerSample, w->nChannels);
      if (FAILED(hr)) return hr;
    }
  }
  // Every combination of each capability's ranges, the frequency outermost.
  return ForEachCapability<AUDIO_STREAM_CONFIG_CAPS>(
      m_config, [&](const AM_MEDIA_TYPE& type, const AUDIO_STREAM_CONFIG_CAPS& caps) -> HRESULT {
        if (!IsEqualGUID(type.formattype, FORMAT_WaveFormatEx) || !SameMajorAndSub(type, current)) return S_OK;
        auto steps = [](ULONG lo, ULONG hi, ULONG step) {
          // Counts both ends of the range: 8000 to 48000 in steps of 8000 gives 40000 / 8000 + 1 =
          // 6. A step of 0 counts as 1, as in the loops below.
          return lo > hi ? 0ull : (unsigned long long)(hi - lo) / std::max<ULONG>(step, 1) + 1;
        };
        // An empty range gives no combination at all (and must not walk the others).
        auto times = [](unsigned long long a, unsigned long long b) {
          // Dividing before multiplying keeps the product from overflowing; anything above the
          // limit becomes limit + 1 and stays above it in the next call, unless the other factor
          // is 0.
          return a && b > kMaxCombinations / a ? kMaxCombinations + 1 : a * b;
        };
        // Six frequencies, two sample sizes and two channel counts give 24.
        const unsigned long long combinations = times(
            times(steps(caps.MinimumSampleFrequency, caps.MaximumSampleFrequency, caps.SampleFrequencyGranularity),
                  steps(caps.MinimumBitsPerSample, caps.MaximumBitsPerSample, caps.BitsPerSampleGranularity)),
            steps(caps.MinimumChannels, caps.MaximumChannels, caps.ChannelsGranularity));
        // A capability over the limit is left out as a whole, not cut short. The media types
        // listed above remain.
        if (combinations == 0 || combinations > kMaxCombinations) return S_OK;
        // The counters are 64 bits wide because a ULONG would wrap past a maximum near 0xFFFFFFFF
        // and the loop would not end.
        for (unsigned long long f = caps.MinimumSampleFrequency; f <= caps.MaximumSampleFrequency;
             f += std::max<ULONG>(caps.SampleFrequencyGranularity, 1))
          for (unsigned long long b = caps.MinimumBitsPerSample; b <= caps.MaximumBitsPerSample;
               b += std::max<ULONG>(caps.BitsPerSampleGranularity, 1))
            for (unsigned long long c = caps.MinimumChannels; c <= caps.MaximumChannels;
                 c += std::max<ULONG>(caps.ChannelsGranularity, 1)) {
              HRESULT hr = Add(ULONG(f), ULONG(b), ULONG(c));
              if (FAILED(hr)) return hr;
            }
        return S_OK;
      });
}

// Does not remember anything: the pin is asked on each call, and a format that is not a wave
// format or not listed gives null.
CzrmmAudioFormat* CzrmmAudioFormats::CurrentEntry() {
  TaskMediaType current;
  current.p = CurrentFormat(m_config);
  const WAVEFORMATEX* w = current.p ? WaveFormat(*current.p) : nullptr;
  return w ? FindEntry(AudioFormatKey{w->nSamplesPerSec, w->wBitsPerSample, w->nChannels}) : nullptr;
}

// The collection does not touch the pin itself. With no owner set, the call succeeds and nothing
// changes.
HRESULT CzrmmAudioFormats::SelectEntry(CzrmmAudioFormat* entry) {
  return m_owner ? m_owner->OnAudioFormatSelected(this, entry) : S_OK;
}

STDMETHODIMP CzrmmAudioFormats::get_Count(LONG* pCount) { return Answer(this, pCount, count); }
STDMETHODIMP CzrmmAudioFormats::Item(LONG index, IzrmmAudioFormat** ppItem) {
  HRESULT hr = ItemOf(*this, index, ppItem);
  return FAILED(hr) ? Error(hr) : hr;
}
// Enumeration is not offered; clients go through get_Count and Item.
STDMETHODIMP CzrmmAudioFormats::get__NewEnum(IUnknown**) { return Error(E_NOTIMPL); }
STDMETHODIMP CzrmmAudioFormats::get_Selection(LONG* pIndex) {
  if (!pIndex) return Error(E_POINTER);
  *pIndex = SelectionIndex();
  return S_OK;
}
STDMETHODIMP CzrmmAudioFormats::put_Selection(LONG index) { return PutSelection(this, index); }
// Looks the key up in the index first and walks the list only for a hit.
STDMETHODIMP CzrmmAudioFormats::Find(LONG freq, LONG bits, LONG channels, LONG* pIndex) {
  if (!pIndex) return Error(E_POINTER);
  CzrmmAudioFormat* e = FindEntry(AudioFormatKey{ULONG(freq), ULONG(bits), ULONG(channels)});
  *pIndex = e ? PositionOf(e) : -1;
  return S_OK;
}
// Tells automation clients that failures of this interface come with error information, which the
// Error calls supply.
STDMETHODIMP CzrmmAudioFormats::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualIID(riid, IID_IzrmmAudioFormats) ? S_OK : S_FALSE;
}

STDMETHODIMP CzrmmAudioFormat::get_Selected(VARIANT_BOOL* p) { return EntrySelected(this, p); }
// The value is not looked at: either one selects the entry.
STDMETHODIMP CzrmmAudioFormat::put_Selected(VARIANT_BOOL) { return SelectEntryOf(this); }
STDMETHODIMP CzrmmAudioFormat::get_SampleFrequency(LONG* p) { return Answer(this, p, m_frequency); }
STDMETHODIMP CzrmmAudioFormat::get_BitsPerSample(LONG* p) { return Answer(this, p, m_bits); }
STDMETHODIMP CzrmmAudioFormat::get_Channels(LONG* p) { return Answer(this, p, m_channels); }
STDMETHODIMP CzrmmAudioFormat::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualIID(riid, IID_IzrmmAudioFormat) ? S_OK : S_FALSE;
}

// ---- capture sizes ----

HRESULT CzrmmCaptureSizes::Add(LONG width, LONG height) {
  return AddEntry(CaptureSizeKey{width, height}, [&](CzrmmCaptureSize** pp) {
    HRESULT hr = NewEntry(pp);
    if (SUCCEEDED(hr)) {
      (*pp)->m_width = width;
      (*pp)->m_height = height;
    }
    return hr;
  });
}

HRESULT CzrmmCaptureSizes::List(const AM_MEDIA_TYPE& current) {
  LONG w = 0, h = 0;
  // A current format without a bitmap header has no size to compare with, so nothing is listed.
  if (!GetCaptureFormatSize(current, &w, &h)) return S_OK;
  return ForEachCapability<VIDEO_STREAM_CONFIG_CAPS>(
      m_config, [&](const AM_MEDIA_TYPE& type, const VIDEO_STREAM_CONFIG_CAPS& caps) -> HRESULT {
        LONG cw = 0, ch = 0;
        // Unlike CzrmmVideoFormats, this list is limited to the current subtype. Capabilities
        // whose own size has a zero side are passed over.
        if (!SameMajorAndSub(type, current) || !GetCaptureFormatSize(type, &cw, &ch) || !cw || !ch) return S_OK;
        // The capability's own size is entered even if the table lacks it or the grid would refuse
        // it; if the table has it too, the second Add is a duplicate.
        HRESULT hr = Add(cw, ch);
        if (FAILED(hr)) return hr;
        return ForEachTableSize(caps, false, [&](LONG x, LONG y) { return Add(x, y); });
      });
}

CzrmmCaptureSize* CzrmmCaptureSizes::CurrentEntry() {
  TaskMediaType current;
  current.p = CurrentFormat(m_config);
  LONG w = 0, h = 0;
  // The comparison includes the sign of the height, as GetCaptureFormatSize delivers it.
  return current.p && GetCaptureFormatSize(*current.p, &w, &h) ? FindEntry(CaptureSizeKey{w, h}) : nullptr;
}

HRESULT CzrmmCaptureSizes::SelectEntry(CzrmmCaptureSize* entry) {
  return m_owner ? m_owner->OnSizeSelected(this, entry) : S_OK;
}

STDMETHODIMP CzrmmCaptureSizes::get_Count(LONG* pCount) { return Answer(this, pCount, count); }
STDMETHODIMP CzrmmCaptureSizes::Item(LONG index, IzrmmCaptureSize** ppItem) {
  HRESULT hr = ItemOf(*this, index, ppItem);
  return FAILED(hr) ? Error(hr) : hr;
}
STDMETHODIMP CzrmmCaptureSizes::get__NewEnum(IUnknown**) { return Error(E_NOTIMPL); }
STDMETHODIMP CzrmmCaptureSizes::get_Selection(LONG* pIndex) {
  if (!pIndex) return Error(E_POINTER);
  *pIndex = SelectionIndex();
  return S_OK;
}
STDMETHODIMP CzrmmCaptureSizes::put_Selection(LONG index) { return PutSelection(this, index); }
// Width and height must match an entry exactly; there is no search for the nearest size.
STDMETHODIMP CzrmmCaptureSizes::Find(LONG width, LONG height, LONG* pIndex) {
  if (!pIndex) return Error(E_POINTER);
  CzrmmCaptureSize* e = FindEntry(CaptureSizeKey{width, height});
  *pIndex = e ? PositionOf(e) : -1;
  return S_OK;
}
STDMETHODIMP CzrmmCaptureSizes::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualIID(riid, IID_IzrmmCaptureSizes) ? S_OK : S_FALSE;
}

STDMETHODIMP CzrmmCaptureSize::get_Selected(VARIANT_BOOL* p) { return EntrySelected(this, p); }
STDMETHODIMP CzrmmCaptureSize::put_Selected(VARIANT_BOOL) { return SelectEntryOf(this); }
STDMETHODIMP CzrmmCaptureSize::get_Width(LONG* p) { return Answer(this, p, m_width); }
STDMETHODIMP CzrmmCaptureSize::get_Height(LONG* p) { return Answer(this, p, m_height); }
STDMETHODIMP CzrmmCaptureSize::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualIID(riid, IID_IzrmmCaptureSize) ? S_OK : S_FALSE;
}

// ---- subtypes ----

HRESULT CzrmmCaptureSubTypes::List(const AM_MEDIA_TYPE& current) {
  return ForEachCapability<VIDEO_STREAM_CONFIG_CAPS>(
      m_config, [&](const AM_MEDIA_TYPE& type, const VIDEO_STREAM_CONFIG_CAPS&) -> HRESULT {
        // All subtypes of the major type are wanted here, so the current subtype is not compared.
        if (!IsEqualGUID(type.majortype, current.majortype)) return S_OK;
        SubTypeKey key;
        HRESULT hr = SubtypeKey(type.subtype, &key);
        if (FAILED(hr)) return hr;
        // Capabilities that share a subtype fall on one key, so the entry keeps the media type of
        // the first one.
        return AddEntry(key, [&](CzrmmCaptureSubType** pp) {
          HRESULT made = NewEntry(pp);
          if (SUCCEEDED(made) && FAILED((*pp)->m_type.Set(type))) {
            (*pp)->Release();
            // AddEntry does not release anything when this callback fails, so the reference from
            // NewEntry has to be given up here.
            return E_OUTOFMEMORY;
          }
          return made;
        });
      });
}

CzrmmCaptureSubType* CzrmmCaptureSubTypes::CurrentEntry() {
  TaskMediaType current;
  current.p = CurrentFormat(m_config);
  SubTypeKey key;
  // A current type without a format block counts as no selection.
  if (!current.p || !current.p->pbFormat || FAILED(SubtypeKey(current.p->subtype, &key))) return nullptr;
  return FindEntry(key);
}

HRESULT CzrmmCaptureSubTypes::SelectEntry(CzrmmCaptureSubType* entry) {
  return m_owner ? m_owner->OnSubTypeSelected(this, entry) : S_OK;
}

STDMETHODIMP CzrmmCaptureSubTypes::get_Count(LONG* pCount) { return Answer(this, pCount, count); }
STDMETHODIMP CzrmmCaptureSubTypes::Item(LONG index, IzrmmCaptureSubType** ppItem) {
  HRESULT hr = ItemOf(*this, index, ppItem);
  return FAILED(hr) ? Error(hr) : hr;
}
STDMETHODIMP CzrmmCaptureSubTypes::get__NewEnum(IUnknown**) { return Error(E_NOTIMPL); }
STDMETHODIMP CzrmmCaptureSubTypes::get_Selection(LONG* pIndex) {
  if (!pIndex) return Error(E_POINTER);
  *pIndex = SelectionIndex();
  return S_OK;
}
STDMETHODIMP CzrmmCaptureSubTypes::put_Selection(LONG index) { return PutSelection(this, index); }
STDMETHODIMP CzrmmCaptureSubTypes::Find(BSTR name, LONG* pIndex) {
  if (!pIndex) return Error(E_POINTER);
  GUID subtype;
  // The name is turned into a GUID and back into a key, so the lookup uses the same spelling as
  // the keys made in List.
  HRESULT hr = BstrToGuid(name, &subtype);
  if (FAILED(hr)) return Error(hr);
  SubTypeKey key;
  hr = SubtypeKey(subtype, &key);
  if (FAILED(hr)) return Error(hr);
  CzrmmCaptureSubType* e = FindEntry(key);
  *pIndex = e ? PositionOf(e) : -1;
  return S_OK;
}
STDMETHODIMP CzrmmCaptureSubTypes::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualIID(riid, IID_IzrmmCaptureSubTypes) ? S_OK : S_FALSE;
}

STDMETHODIMP CzrmmCaptureSubType::get_Name(BSTR* pName) {
  HRESULT hr = GuidToBstr(m_type.subtype, pName);
  return FAILED(hr) ? Error(hr) : hr;
}
STDMETHODIMP CzrmmCaptureSubType::get_FriendlyName(BSTR* pName) {
  HRESULT hr = GetSubtypeFriendlyName(m_type.subtype, pName);
  return FAILED(hr) ? Error(hr) : hr;
}
STDMETHODIMP CzrmmCaptureSubType::get_Selected(VARIANT_BOOL* p) { return EntrySelected(this, p); }
STDMETHODIMP CzrmmCaptureSubType::put_Selected(VARIANT_BOOL) { return SelectEntryOf(this); }
STDMETHODIMP CzrmmCaptureSubType::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualIID(riid, IID_IzrmmCaptureSubType) ? S_OK : S_FALSE;
}

// ---- video formats ----

HRESULT CzrmmVideoFormats::Add(const AM_MEDIA_TYPE& type, LONG width, LONG height) {
  // The key is subtype text, width, height, so the entries are grouped by subtype first and
  // ordered by size within it.
  VideoFormatKey key;
  HRESULT hr = SubtypeKey(type.subtype, &std::get<0>(key));
  if (FAILED(hr)) return hr;
  std::get<1>(key) = width;
  std::get<2>(key) = height;
  return AddEntry(key, [&](CzrmmVideoFormat** pp) {
    // This class is created with plain new instead of NewEntry; AddEntry relies on it starting
    // with one reference.
    auto* f = new (std::nothrow) CzrmmVideoFormat;
    if (!f) return E_OUTOFMEMORY;
    if (FAILED(f->SetMediaType(&type))) {
      f->Release();
      return E_OUTOFMEMORY;
    }
    // Comes after SetMediaType because `type` carries the capability's own size, while width and
    // height may be a row of the table.
    f->SetSize(width, height);
    *pp = f;
    return S_OK;
  });
}

HRESULT CzrmmVideoFormats::List(const AM_MEDIA_TYPE& current) {
  return ForEachCapability<VIDEO_STREAM_CONFIG_CAPS>(
      m_config, [&](const AM_MEDIA_TYPE& type, const VIDEO_STREAM_CONFIG_CAPS& caps) -> HRESULT {
        LONG cw = 0, ch = 0;
        // Subtypes are not compared with the current one, so the list covers the formats of all
        // subtypes within the major type.
        if (!IsEqualGUID(type.majortype, current.majortype) || !GetCaptureFormatSize(type, &cw, &ch) || !cw || !ch)
          return S_OK;
        HRESULT hr = Add(type, cw, ch);
        if (FAILED(hr)) return hr;
        // `true` leaves out the rows that IsFormatSize refuses.
        return ForEachTableSize(caps, true, [&](LONG x, LONG y) { return Add(type, x, y); });
      });
}

CzrmmVideoFormat* CzrmmVideoFormats::CurrentEntry() {
  TaskMediaType current;
  current.p = CurrentFormat(m_config);
  if (!current.p || !current.p->pbFormat) return nullptr;
  VideoFormatKey key;
  if (FAILED(SubtypeKey(current.p->subtype, &std::get<0>(key)))) return nullptr;
  LONG w = 0, h = 0;
  // The result can be ignored: without a header the size stays 0x0, and List enters no such size,
  // so the lookup gives null.
  GetCaptureFormatSize(*current.p, &w, &h);
  std::get<1>(key) = w;
  std::get<2>(key) = h;
  return FindEntry(key);
}

HRESULT CzrmmVideoFormats::SelectEntry(CzrmmVideoFormat* entry) {
  return m_owner ? m_owner->OnVideoFormatSelected(this, entry) : S_OK;
}

STDMETHODIMP CzrmmVideoFormats::get_Count(LONG* pCount) { return Answer(this, pCount, count); }
STDMETHODIMP CzrmmVideoFormats::Item(LONG index, IzrmmVideoFormat** ppItem) {
  HRESULT hr = ItemOf(*this, index, ppItem);
  return FAILED(hr) ? Error(hr) : hr;
}
STDMETHODIMP CzrmmVideoFormats::get__NewEnum(IUnknown**) { return Error(E_NOTIMPL); }
STDMETHODIMP CzrmmVideoFormats::get_Selection(LONG* pIndex) {
  if (!pIndex) return Error(E_POINTER);
  *pIndex = SelectionIndex();
  return S_OK;
}
STDMETHODIMP CzrmmVideoFormats::put_Selection(LONG index) { return PutSelection(this, index); }
STDMETHODIMP CzrmmVideoFormats::Find(BSTR subType, LONG width, LONG height, LONG* pIndex) {
  if (!pIndex) return Error(E_POINTER);
  // An unreadable subtype is an error, while a readable one that is not listed gives -1 and S_OK.
  GUID subtype;
  HRESULT hr = BstrToGuid(subType, &subtype);
  if (FAILED(hr)) return Error(hr);
  VideoFormatKey key;
  hr = SubtypeKey(subtype, &std::get<0>(key));
  if (FAILED(hr)) return Error(hr);
  std::get<1>(key) = width;
  std::get<2>(key) = height;
  CzrmmVideoFormat* e = FindEntry(key);
  *pIndex = e ? PositionOf(e) : -1;
  return S_OK;
}
STDMETHODIMP CzrmmVideoFormats::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualIID(riid, IID_IzrmmVideoFormats) ? S_OK : S_FALSE;
}

// The automation face of a video format entry.
STDMETHODIMP CzrmmVideoFormat::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // IUnknown and IDispatch are answered with the same base as IzrmmVideoFormat, so that IUnknown
  // is the same pointer on each query, as COM identity demands.
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_IzrmmVideoFormat))
    *ppv = static_cast<IzrmmVideoFormat*>(this);
  else if (IsEqualIID(riid, IID_ISupportErrorInfo))
    *ppv = static_cast<ISupportErrorInfo*>(this);
  else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The reference belongs to the caller of QueryInterface.
  AddRef();
  return S_OK;
}
STDMETHODIMP CzrmmVideoFormat::get_Selected(VARIANT_BOOL* p) { return EntrySelected(this, p); }
STDMETHODIMP CzrmmVideoFormat::put_Selected(VARIANT_BOOL) { return SelectEntryOf(this); }
STDMETHODIMP CzrmmVideoFormat::get_SubTypeName(BSTR* pName) {
  HRESULT hr = GuidToBstr(m_mediaType.subtype, pName);
  return FAILED(hr) ? Error(hr) : hr;
}
STDMETHODIMP CzrmmVideoFormat::get_SubTypeFriendlyName(BSTR* pName) {
  HRESULT hr = GetSubtypeFriendlyName(m_mediaType.subtype, pName);
  return FAILED(hr) ? Error(hr) : hr;
}
STDMETHODIMP CzrmmVideoFormat::get_Width(LONG* p) { return Answer(this, p, m_width); }
STDMETHODIMP CzrmmVideoFormat::get_Height(LONG* p) { return Answer(this, p, m_height); }
// Reads the header of the entry's own media type. The value is 0 for plain RGB and otherwise
// usually a four-character code, for example 0x32595559 for YUY2.
STDMETHODIMP CzrmmVideoFormat::get_Compression(LONG* p) {
  if (!p) return Error(E_POINTER);
  *p = 0;
  const BITMAPINFOHEADER* h = GetCaptureFormatHeader(m_mediaType);
  if (!h) return Error(VFW_E_INVALIDMEDIATYPE);
  *p = LONG(h->biCompression);
  return S_OK;
}
// Gives bits per pixel from the header, for example 24 for RGB24; the output is already 0 when the
// header is absent and the call fails.
STDMETHODIMP CzrmmVideoFormat::get_BitCount(LONG* p) {
  if (!p) return Error(E_POINTER);
  *p = 0;
  const BITMAPINFOHEADER* h = GetCaptureFormatHeader(m_mediaType);
  if (!h) return Error(VFW_E_INVALIDMEDIATYPE);
  *p = LONG(h->biBitCount);
  return S_OK;
}
STDMETHODIMP CzrmmVideoFormat::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualIID(riid, IID_IzrmmVideoFormat) ? S_OK : S_FALSE;
}
