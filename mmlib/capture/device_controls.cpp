// The audio device's input lines and the video device's control objects. Where the device's own
// mixer cannot read and write a property but every line can, the collection's value is combined
// with each line's own value; the lines keep answering with their own settings and get them back
// when the collection lets go of them.
#include "capture/device_controls.h"

#include <algorithm>
#include <string_view>

#include "objects/object_slots.h"

namespace {

// Milliseconds that Ready gives the filter to finish a state change.
constexpr DWORD kReadyTimeout = 5000;

using InputMixer = IAMAudioInputMixer;

using zrmm::Bool;
// Any nonzero value becomes TRUE, so stored flags can be compared with each other directly, as
// put_Enable of the collection does.
BOOL FromBool(VARIANT_BOOL b) { return b ? TRUE : FALSE; }

// Reads a mixer value and writes it back; true when both work.
template <class W>
bool Probe(IAMAudioInputMixer* mixer, HRESULT (STDMETHODCALLTYPE IAMAudioInputMixer::*get)(W*),
           HRESULT (STDMETHODCALLTYPE IAMAudioInputMixer::*put)(W)) {
  // Writing back the value just read tests the setter without changing the device's setting.
  W value{};
  return SUCCEEDED((mixer->*get)(&value)) && SUCCEEDED((mixer->*put)(value));
}

// A value going out: BOOL as VARIANT_BOOL, doubles as they are.
inline void Out(VARIANT_BOOL* out, BOOL v) { *out = Bool(v); }
// The two overloads let the Get templates serve flags and doubles with the same code.
inline void Out(double* out, double v) { *out = v; }

}  // namespace

// Gives one bit for each property that can be both read and written. No mixer gives 0, which
// SetFilter's complement turns into "nothing supported".
DWORD ProbeMixer(IAMAudioInputMixer* mixer) {
  if (!mixer) return 0;
    DWORD bits = 0;
  if (Probe(mixer, &InputMixer::get_Enable, &InputMixer::put_Enable)) bits |= kMixEnable;
  if (Probe(mixer, &InputMixer::get_Mono, &InputMixer::put_Mono)) bits |= kMixMono;
  if (Probe(mixer, &InputMixer::get_Loudness, &InputMixer::put_Loudness)) bits |= kMixLoudness;
  if (Probe(mixer, &InputMixer::get_Bass, &InputMixer::put_Bass)) bits |= kMixBass;
  if (Probe(mixer, &InputMixer::get_Treble, &InputMixer::put_Treble)) bits |= kMixTreble;
  if (Probe(mixer, &InputMixer::get_Pan, &InputMixer::put_Pan)) bits |= kMixPan;
  if (Probe(mixer, &InputMixer::get_MixLevel, &InputMixer::put_MixLevel)) bits |= kMixLevel;
  return bits;
}

// ---- one line ----

HRESULT CzrmmAudioInput::Ready() const { return m_collection ? m_collection->Ready() : VFW_E_WRONG_STATE; }

// Moves the line to another pin, or to none. The old mixer gets its settings back before it is
// released, since afterwards there is no way to reach it.
void CzrmmAudioInput::SetPin(IPin* pin) {
  CComPtr<IAMAudioInputMixer> mixer;
  if (pin) pin->QueryInterface(IID_IAMAudioInputMixer, reinterpret_cast<void**>(&mixer));
  if (m_mixer) {
    // The line gets its own settings back.
    if (m_emulated & kMixBass) m_mixer->put_Bass(m_bass);
    // Just the properties with a bit in m_emulated are restored, because only for those does the
    // field hold a value read by KeepOwn. A line at bass 2 under a collection bass of 3 has 5 in
    // the device and gets 2 back here.
    if (m_emulated & kMixTreble) m_mixer->put_Treble(m_treble);
    if (m_emulated & kMixPan) m_mixer->put_Pan(m_pan);
    if (m_emulated & kMixLevel) m_mixer->put_MixLevel(m_mixLevel);
    if (m_emulated & kMixLoudness) m_mixer->put_Loudness(m_loudness);
    if (m_emulated & kMixMono) m_mixer->put_Mono(m_mono);
    if (m_emulated & kMixEnable) m_mixer->put_Enable(m_enable);
    m_emulated = 0;
  }
  m_pin = pin;
  m_mixer = mixer;
}

// Saves the line's own value before the collection's value is first mixed in. Once the bit is set
// the device holds the combination, and reading it again would count the collection twice: own 2
// and offset 3 give 5, and a second read would make that 8.
HRESULT CzrmmAudioInput::KeepOwn(DWORD bit) {
  if (m_emulated & bit) return S_OK;
  IAMAudioInputMixer* m = m_mixer;
  switch (bit) {
    case kMixBass: return m->get_Bass(&m_bass);
    case kMixTreble: return m->get_Treble(&m_treble);
    case kMixPan: return m->get_Pan(&m_pan);
    case kMixLevel: return m->get_MixLevel(&m_mixLevel);
    case kMixLoudness: return m->get_Loudness(&m_loudness);
    case kMixMono: return m->get_Mono(&m_mono);
    case kMixEnable: return m->get_Enable(&m_enable);
  }
  return E_UNEXPECTED;
}

// Writes own value and collection value together, leaving both fields unchanged, so a later change
// on either side starts from the exact values and not from a clamped result.
HRESULT CzrmmAudioInput::WriteCombined(DWORD bit) {
  IAMAudioInputMixer* m = m_mixer;
  double r = 0;
  HRESULT hr;
  switch (bit) {
    case kMixBass:
      if (FAILED(hr = m->get_BassRange(&r))) return hr;
      // With a range of 10, own 8 and offset 5 write 10; when the offset returns to 0 the line is
      // back at 8, because the clamped value is not stored.
      return m->put_Bass(std::clamp(m_bass + m_bassOffset, -r, r));
    case kMixTreble:
      if (FAILED(hr = m->get_TrebleRange(&r))) return hr;
      return m->put_Treble(std::clamp(m_treble + m_trebleOffset, -r, r));
    // Pan has the fixed range -1 to 1, so no range is asked from the device.
    case kMixPan: return m->put_Pan(std::clamp(m_pan + m_panOffset, -1.0, 1.0));
    // The level is scaled rather than shifted: own 0.8 under a collection level of 0.5 writes 0.4.
    // A factor of 1 leaves the line as it was, and 0 silences it.
    case kMixLevel: return m->put_MixLevel(m_mixLevel * m_mixLevelFactor);
    // Loudness and mono are on when either side wants them, so switching the collection off
    // returns the line to its own choice.
    case kMixLoudness: return m->put_Loudness(m_loudness || m_loudnessMaster);
    case kMixMono: return m->put_Mono(m_mono || m_monoMaster);
    // Enable needs both sides: a disabled collection silences the line, and an enabled one does
    // not switch on a line that is off itself.
    case kMixEnable: return m->put_Enable(m_enable && m_enableMaster);
  }
  return E_UNEXPECTED;
}

// The collection's value of one property on this line: the own value is read first (while the
// property is the line's alone), then the combination written.
#define ZR_MASTER_OP(Name, Type, Bit, Field)            \
  HRESULT CzrmmAudioInput::Name(Type x) {               \
    if (!m_mixer) return E_NOTIMPL;                     \
    HRESULT hr = Ready();                               \
    if (FAILED(hr)) return hr;                          \
    if (FAILED(hr = KeepOwn(Bit))) return hr;           \
    Type old = Field;                                   \
    Field = x;                                          \
    if (FAILED(hr = WriteCombined(Bit))) {              \
      Field = old;                                      \
      return hr;                                        \
    }                                                   \
    m_emulated |= Bit;                                  \
    return S_OK;                                        \
  }
// The steps depend on their order: KeepOwn has to run before the first combined write, the field
// is set before WriteCombined because that reads it, and the bit is set last. A failed first write
// thus leaves the line outside the combination, with its old field value. A line without a mixer
// answers E_NOTIMPL, which ends the collection's run over the lines.
ZR_MASTER_OP(SetMasterBass, double, kMixBass, m_bassOffset)
ZR_MASTER_OP(SetMasterTreble, double, kMixTreble, m_trebleOffset)
ZR_MASTER_OP(SetMasterLoudness, BOOL, kMixLoudness, m_loudnessMaster)
ZR_MASTER_OP(SetMasterMono, BOOL, kMixMono, m_monoMaster)
ZR_MASTER_OP(SetMasterEnable, BOOL, kMixEnable, m_enableMaster)
ZR_MASTER_OP(SetMasterPan, double, kMixPan, m_panOffset)
ZR_MASTER_OP(SetMasterMixLevel, double, kMixLevel, m_mixLevelFactor)
#undef ZR_MASTER_OP

template <class V, class W>
HRESULT CzrmmAudioInput::Get(DWORD bit, V* out, W own, HRESULT (STDMETHODCALLTYPE IAMAudioInputMixer::*get)(W*)) {
  // Reads a property of the line for a client. Bits are tested against m_emulated, so a bit of 0
  // goes to the device in any case.
  if (!out) return Error(E_POINTER);
  if (!m_mixer) return Error(E_NOTIMPL);
  HRESULT hr = Ready();
  if (FAILED(hr)) return Error(hr);
  // For a combined property the stored own value is the answer. With own level 0.8 under a
  // collection level of 0.5 the device holds 0.4, but the client still reads 0.8.
  W value = own;
  if (!(m_emulated & bit) && FAILED(hr = (m_mixer->*get)(&value))) return Error(hr);
  Out(out, value);
  return S_OK;
}

// A line's own setting: written as it is, or combined with the collection's value.
#define ZR_LINE_PUT(Name, Type, Bit, Own, Put, Convert, Check)   \
  STDMETHODIMP CzrmmAudioInput::Name(Type value) {               \
    if (!m_mixer) return Error(E_NOTIMPL);                       \
    HRESULT hr = Ready();                                        \
    if (FAILED(hr)) return Error(hr);                            \
    auto v = Convert(value);                                     \
    if (!(m_emulated & Bit)) {                                   \
      hr = m_mixer->Put(v);                                      \
      return FAILED(hr) ? Error(hr) : S_OK;                      \
    }                                                            \
    Check;                                                       \
    auto old = Own;                                              \
    Own = v;                                                     \
    if (FAILED(hr = WriteCombined(Bit))) {                       \
      Own = old;                                                 \
      return Error(hr);                                          \
    }                                                            \
    return S_OK;                                                 \
  }
// The setter macro needs a conversion by name; doubles pass through this one unchanged.
#define ZR_SAME(v) (v)
// Treble and bass set by the client must lie in the line's range.
#define ZR_IN_RANGE(RangeGet)                                    \
  double r = 0;                                                  \
  if (FAILED(hr = m_mixer->RangeGet(&r))) return Error(hr);      \
  if (v < -r || v > r) return Error(E_INVALIDARG)
// The check argument takes effect only for a combined property, where clamping would otherwise
// hide a wrong value; without combination the device judges the value itself. Flags and the level
// have no check. If the combined write fails, the own value is put back, so the field matches what
// the device last accepted.
ZR_LINE_PUT(put_Enable, VARIANT_BOOL, kMixEnable, m_enable, put_Enable, FromBool, (void)0)
ZR_LINE_PUT(put_Mono, VARIANT_BOOL, kMixMono, m_mono, put_Mono, FromBool, (void)0)
ZR_LINE_PUT(put_Loudness, VARIANT_BOOL, kMixLoudness, m_loudness, put_Loudness, FromBool, (void)0)
ZR_LINE_PUT(put_MixLevel, double, kMixLevel, m_mixLevel, put_MixLevel, ZR_SAME, (void)0)
ZR_LINE_PUT(put_Pan, double, kMixPan, m_pan, put_Pan, ZR_SAME,
            if (v < -1.0 || v > 1.0) return Error(E_INVALIDARG))
ZR_LINE_PUT(put_Treble, double, kMixTreble, m_treble, put_Treble, ZR_SAME, ZR_IN_RANGE(get_TrebleRange))
ZR_LINE_PUT(put_Bass, double, kMixBass, m_bass, put_Bass, ZR_SAME, ZR_IN_RANGE(get_BassRange))
#undef ZR_IN_RANGE
#undef ZR_SAME
#undef ZR_LINE_PUT

STDMETHODIMP CzrmmAudioInput::get_Enable(VARIANT_BOOL* p) { return Get(kMixEnable, p, m_enable, &InputMixer::get_Enable); }
STDMETHODIMP CzrmmAudioInput::get_Mono(VARIANT_BOOL* p) { return Get(kMixMono, p, m_mono, &InputMixer::get_Mono); }
STDMETHODIMP CzrmmAudioInput::get_Loudness(VARIANT_BOOL* p) {
  return Get(kMixLoudness, p, m_loudness, &InputMixer::get_Loudness);
}
STDMETHODIMP CzrmmAudioInput::get_MixLevel(double* p) { return Get(kMixLevel, p, m_mixLevel, &InputMixer::get_MixLevel); }
STDMETHODIMP CzrmmAudioInput::get_Pan(double* p) { return Get(kMixPan, p, m_pan, &InputMixer::get_Pan); }
STDMETHODIMP CzrmmAudioInput::get_Treble(double* p) { return Get(kMixTreble, p, m_treble, &InputMixer::get_Treble); }
STDMETHODIMP CzrmmAudioInput::get_Bass(double* p) { return Get(kMixBass, p, m_bass, &InputMixer::get_Bass); }
// The ranges always come from the line (bit 0: never the own value).
STDMETHODIMP CzrmmAudioInput::get_TrebleRange(double* p) { return Get(0, p, 0.0, &InputMixer::get_TrebleRange); }
STDMETHODIMP CzrmmAudioInput::get_BassRange(double* p) { return Get(0, p, 0.0, &InputMixer::get_BassRange); }

// Returns the pin's identifier, the same string that the collection's Find compares with.
// get_FriendlyName returns the pin's name instead, and the two can differ.
STDMETHODIMP CzrmmAudioInput::get_Name(BSTR* pName) {
  if (!pName) return Error(E_POINTER);
  *pName = nullptr;
  if (!m_pin) return Error(E_NOINTERFACE);
  LPWSTR id = nullptr;
  HRESULT hr = m_pin->QueryId(&id);
  if (FAILED(hr)) return Error(hr);
  *pName = SysAllocString(id);
  // QueryId allocates the string for the caller; the BSTR is a copy, so it can go even when that
  // allocation failed.
  CoTaskMemFree(id);
  return *pName ? S_OK : Error(E_OUTOFMEMORY);
}

STDMETHODIMP CzrmmAudioInput::get_FriendlyName(BSTR* pName) {
  if (!pName) return Error(E_POINTER);
  *pName = nullptr;
  if (!m_pin) return Error(E_NOINTERFACE);
  PIN_INFO info{};
  HRESULT hr = m_pin->QueryPinInfo(&info);
  if (FAILED(hr)) return Error(hr);
  // PIN_INFO carries a counted reference to the filter, which would keep the filter alive if it
  // were not released here.
  if (info.pFilter) info.pFilter->Release();
  *pName = SysAllocString(info.achName);
  return *pName ? S_OK : Error(E_OUTOFMEMORY);
}

// Gives the pin with a reference the caller has to release. A line that has no pin answers
// E_NOINTERFACE with a null result.
STDMETHODIMP CzrmmAudioInput::GetWrappedObject(IUnknown** ppObject) {
  if (!ppObject) return E_POINTER;
  *ppObject = nullptr;
  if (!m_pin) return E_NOINTERFACE;
  return m_pin->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppObject));
}
// Clients cannot rebind a line; its pin comes from the collection through SetPin.
STDMETHODIMP CzrmmAudioInput::SetWrappedObject(IUnknown*) { return Error(E_NOTIMPL); }
STDMETHODIMP CzrmmAudioInput::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualIID(riid, IID_IzrmmAudioInput) ? S_OK : S_FALSE;
}

// ---- the collection ----

HRESULT CzrmmAudioInputs::Ready() const {
  // The lines use this check as well, so a line works only while its collection has a filter.
  if (!m_filter) return VFW_E_WRONG_STATE;
  FILTER_STATE state;
  // The comparison is with S_OK and not SUCCEEDED because a filter still changing state after the
  // timeout answers with VFW_S_STATE_INTERMEDIATE, a success code. That case is refused too.
  return m_filter->GetState(kReadyTimeout, &state) == S_OK ? S_OK : VFW_E_WRONG_STATE;
}

// Empties the list from the front. A client may still hold a line, so its link to the collection
// is cut first; after that its Ready answers VFW_E_WRONG_STATE. The item must not be used after
// Unlink, which may end its life.
void CzrmmAudioInputs::RemoveItems() {
  while (CzrmmAudioInput* item = m_items.first) {
    item->m_collection = nullptr;
    item->Unlink();
  }
}

// Rebinds the collection: lets go of the old lines and mixer, resets the collection's values,
// makes a line for each input pin of the new filter and decides for each property whether the
// filter's mixer handles it or the lines emulate it. Null leaves an empty collection.
HRESULT CzrmmAudioInputs::SetFilter(IBaseFilter* filter) {
  // Holds the new filter before the old one is let go, which matters when both are the same
  // object.
  CComPtr<IBaseFilter> newFilter = filter;
  CComPtr<IAMAudioInputMixer> newMixer;
  if (filter) filter->QueryInterface(IID_IAMAudioInputMixer, reinterpret_cast<void**>(&newMixer));
  RemoveItems();
  if (m_masterMixer) {
    // A collection switched off by level has 0 in the device, so the saved level goes back first.
    // This has to happen while m_filter, m_masterMixer and m_emulated still describe the old
    // filter, since PutRawMixLevel uses all three.
    if ((m_emulated & kMixEnableByLevel) && !m_enable) PutRawMixLevel(m_savedMixLevel);
    m_masterMixer.Release();
    m_emulated = 0;
  }
  m_filter = newFilter;
  m_masterMixer = newMixer;
  // These are the neutral values of WriteCombined: factor 1, offsets 0, enabled, mono and loudness
  // off. Combined with them, a line keeps its own setting.
  m_mixLevel = 1.0;
  m_pan = m_bass = m_treble = 0.0;
  m_enable = TRUE;
  m_mono = m_loudness = FALSE;
  // A start value above any real range, so the minimum taken over the lines below is decided by
  // the lines.
  m_bassRange = m_trebleRange = 1000000.0;
  // Begins with the properties the filter's mixer cannot read and write; without a mixer that is
  // all of them. The loop over the lines then removes those that cannot be emulated.
  m_emulated = ~ProbeMixer(m_masterMixer) & kMixAllProperties;
  // Must be noted now, because the loop over the lines may clear the Enable bit, and the fallback
  // below needs to know that the filter lacked it.
  const bool filterLacksEnable = (m_emulated & kMixEnable) != 0;

  if (m_filter) {
    CComPtr<IEnumPins> pins;
    if (SUCCEEDED(m_filter->EnumPins(&pins)) && pins) {
      // The pointer is released after each round because CComPtr expects to be empty when its
      // address is passed to Next. The increment part also runs after continue, so skipped output
      // pins are released as well.
      for (CComPtr<IPin> pin; pins->Next(1, &pin, nullptr) == S_OK; pin.Release()) {
        PIN_DIRECTION dir;
        if (FAILED(pin->QueryDirection(&dir)) || dir != PINDIR_INPUT) continue;
        CComObject<CzrmmAudioInput>* item = nullptr;
        HRESULT hr = CComObject<CzrmmAudioInput>::CreateInstance(&item);
        if (FAILED(hr)) return hr;
        // CreateInstance returns an object with a count of zero; this reference keeps it alive
        // until the list has taken hold of it.
        item->AddRef();
        item->m_collection = this;
        item->SetPin(pin);
        item->Attach(&m_items, nullptr);
        item->Release();  // the list holds it
      }
    }
  }
  // With no lines there is nothing to emulate with, so calls go to the filter's mixer or answer
  // E_NOTIMPL.
  if (!m_items.count) {
    m_emulated = 0;
    return S_OK;
  }
  for (CzrmmAudioInput* item = m_items.first; item; item = item->GetNext()) {
    // A property stays emulated only if all lines can read and write it. If three lines support
    // bass and a fourth does not, the bass bit goes. The or with the complement protects bits
    // outside the property mask.
    m_emulated &= ProbeMixer(item->m_mixer) | ~kMixAllProperties;
    double r = 0;
    // A line that cannot report a range counts as 0 and brings the collection's range down to 0.
    if (!item->m_mixer || FAILED(item->m_mixer->get_BassRange(&r))) r = 0;
    m_bassRange = std::min(m_bassRange, r);
    r = 0;
    if (!item->m_mixer || FAILED(item->m_mixer->get_TrebleRange(&r))) r = 0;
    m_trebleRange = std::min(m_trebleRange, r);
  }
  // Neither the filter nor all of the lines can switch on and off, so Enable is imitated: off
  // means level 0, with the real level saved in m_savedMixLevel.
  if (filterLacksEnable && !(m_emulated & kMixEnable)) m_emulated |= kMixEnableByLevel;
  return S_OK;
}

template <class V, class W>
HRESULT CzrmmAudioInputs::Get(DWORD bit, V* out, W own, HRESULT (STDMETHODCALLTYPE IAMAudioInputMixer::*get)(W*)) {
  // Answers from the collection's stored value when the property is emulated, else from the
  // filter's mixer. Both ways need a ready filter.
  if (!out) return Error(E_POINTER);
  HRESULT hr = Ready();
  if (FAILED(hr)) return Error(hr);
  if (m_emulated & bit) {
    Out(out, own);
    return S_OK;
  }
  if (!m_masterMixer) return Error(E_NOTIMPL);
  W value{};
  if (FAILED(hr = (m_masterMixer->*get)(&value))) return Error(hr);
  Out(out, value);
  return S_OK;
}

template <class V>
HRESULT CzrmmAudioInputs::Put(DWORD bit, V value, V* store, HRESULT (CzrmmAudioInput::*master)(V),
                              HRESULT (STDMETHODCALLTYPE IAMAudioInputMixer::*put)(V)) {
  // For an emulated property the value goes to the lines through their SetMaster member, and the
  // collection stores it only after the last line has taken it. Otherwise the filter's mixer gets
  // it and nothing is stored.
  HRESULT hr = Ready();
  if (FAILED(hr)) return Error(hr);
  if (m_emulated & bit) {
    // The first line that fails ends the run; the lines before it keep the new value.
    for (CzrmmAudioInput* item = m_items.first; item; item = item->GetNext())
      if (FAILED(hr = (item->*master)(value))) return Error(hr);
    *store = value;
    return S_OK;
  }
  if (!m_masterMixer) return Error(E_NOTIMPL);
  hr = (m_masterMixer->*put)(value);
  return FAILED(hr) ? Error(hr) : S_OK;
}

// Both bits are passed because m_enable is the valid answer in either case, whether Enable is
// emulated by the lines or by the level.
STDMETHODIMP CzrmmAudioInputs::get_Enable(VARIANT_BOOL* p) {
  return Get(kMixEnable | kMixEnableByLevel, p, m_enable, &InputMixer::get_Enable);
}
STDMETHODIMP CzrmmAudioInputs::get_Mono(VARIANT_BOOL* p) { return Get(kMixMono, p, m_mono, &InputMixer::get_Mono); }
STDMETHODIMP CzrmmAudioInputs::get_Loudness(VARIANT_BOOL* p) {
  return Get(kMixLoudness, p, m_loudness, &InputMixer::get_Loudness);
}
// While the collection is off by level the device holds 0, so the client gets the level that will
// apply once it is on again.
STDMETHODIMP CzrmmAudioInputs::get_MixLevel(double* p) {
  if (p && (m_emulated & kMixEnableByLevel) && !m_enable) {
    *p = m_savedMixLevel;
    return S_OK;
  }
  return Get(kMixLevel, p, m_mixLevel, &InputMixer::get_MixLevel);
}
STDMETHODIMP CzrmmAudioInputs::get_Pan(double* p) { return Get(kMixPan, p, m_pan, &InputMixer::get_Pan); }
STDMETHODIMP CzrmmAudioInputs::get_Treble(double* p) { return Get(kMixTreble, p, m_treble, &InputMixer::get_Treble); }
// An emulated range is the smallest among the lines, so an offset within it does not exceed what
// any single line can take on its own.
STDMETHODIMP CzrmmAudioInputs::get_TrebleRange(double* p) {
  return Get(kMixTreble, p, m_trebleRange, &InputMixer::get_TrebleRange);
}
STDMETHODIMP CzrmmAudioInputs::get_Bass(double* p) { return Get(kMixBass, p, m_bass, &InputMixer::get_Bass); }
STDMETHODIMP CzrmmAudioInputs::get_BassRange(double* p) { return Get(kMixBass, p, m_bassRange, &InputMixer::get_BassRange); }

STDMETHODIMP CzrmmAudioInputs::put_Mono(VARIANT_BOOL v) {
  return Put<BOOL>(kMixMono, FromBool(v), &m_mono, &CzrmmAudioInput::SetMasterMono, &InputMixer::put_Mono);
}
STDMETHODIMP CzrmmAudioInputs::put_Loudness(VARIANT_BOOL v) {
  return Put<BOOL>(kMixLoudness, FromBool(v), &m_loudness, &CzrmmAudioInput::SetMasterLoudness, &InputMixer::put_Loudness);
}
// While off by level, a new level is just remembered; writing it would make the input audible.
// put_Enable applies it when the collection is switched on.
STDMETHODIMP CzrmmAudioInputs::put_MixLevel(double v) {
  if ((m_emulated & kMixEnableByLevel) && !m_enable) {
    m_savedMixLevel = v;
    return S_OK;
  }
  return PutRawMixLevel(v);
}
STDMETHODIMP CzrmmAudioInputs::put_Pan(double v) {
  return Put(kMixPan, v, &m_pan, &CzrmmAudioInput::SetMasterPan, &InputMixer::put_Pan);
}
STDMETHODIMP CzrmmAudioInputs::put_Treble(double v) {
  return Put(kMixTreble, v, &m_treble, &CzrmmAudioInput::SetMasterTreble, &InputMixer::put_Treble);
}
STDMETHODIMP CzrmmAudioInputs::put_Bass(double v) {
  return Put(kMixBass, v, &m_bass, &CzrmmAudioInput::SetMasterBass, &InputMixer::put_Bass);
}

// The raw pair ignores the off-by-level state and works on the level in effect, through the lines
// or the filter's mixer. put_Enable needs that to read the real level and to write the 0.
HRESULT CzrmmAudioInputs::GetRawMixLevel(double* p) { return Get(kMixLevel, p, m_mixLevel, &InputMixer::get_MixLevel); }
HRESULT CzrmmAudioInputs::PutRawMixLevel(double v) {
  return Put(kMixLevel, v, &m_mixLevel, &CzrmmAudioInput::SetMasterMixLevel, &InputMixer::put_MixLevel);
}

// Example for switching by level: at 0.7, off saves 0.7 and writes 0; put_MixLevel(0.5) then
// changes only the saved level; on writes 0.5. m_enable changes after the write succeeded, so a
// failure leaves the old state.
STDMETHODIMP CzrmmAudioInputs::put_Enable(VARIANT_BOOL v) {
  HRESULT hr = Ready();
  if (FAILED(hr)) return Error(hr);
  BOOL enable = FromBool(v);
  if (m_emulated & kMixEnableByLevel) {
    // A repeated off has to stop here; otherwise the 0 now in effect would be saved as the level,
    // and the next on would stay silent.
    if (enable == m_enable) return S_OK;
    if (enable) {
      if (FAILED(hr = PutRawMixLevel(m_savedMixLevel))) return hr;
    } else {
      double level = 0;
      if (FAILED(hr = GetRawMixLevel(&level))) return hr;
      m_savedMixLevel = level;
      if (FAILED(hr = PutRawMixLevel(0.0))) return hr;
    }
    m_enable = enable;
    return S_OK;
  }
  return Put<BOOL>(kMixEnable, enable, &m_enable, &CzrmmAudioInput::SetMasterEnable, &InputMixer::put_Enable);
}

STDMETHODIMP CzrmmAudioInputs::get_Count(LONG* pCount) {
  if (!pCount) return Error(E_POINTER);
  *pCount = m_items.count;
  return S_OK;
}

// The index counts from 0, and the list is walked from its start. The item is returned with a
// reference that the caller releases.
STDMETHODIMP CzrmmAudioInputs::Item(LONG index, IzrmmAudioInput** ppItem) {
  if (!ppItem) return Error(E_POINTER);
  *ppItem = nullptr;
  if (index < 0 || index >= m_items.count) return Error(DISP_E_BADINDEX);
  CzrmmAudioInput* item = m_items.first;
  while (index-- > 0) item = item->GetNext();
  *ppItem = item;
  item->AddRef();
  return S_OK;
}

STDMETHODIMP CzrmmAudioInputs::get__NewEnum(IUnknown**) { return Error(E_NOTIMPL); }

// Compares pin identifiers exactly, including case, and reports the first match. No match is not
// an error: the result is S_OK with an index of -1.
STDMETHODIMP CzrmmAudioInputs::Find(BSTR name, LONG* pIndex) {
  if (!name || !pIndex) return Error(E_POINTER);
  *pIndex = -1;
  LONG i = 0;
  for (CzrmmAudioInput* item = m_items.first; item; item = item->GetNext(), ++i) {
    LPWSTR id = nullptr;
    // A line whose identifier cannot be read is passed over, but i still advances in the loop
    // header, so the index found remains valid for Item.
    if (!item->m_pin || FAILED(item->m_pin->QueryId(&id)) || !id) continue;
    bool same = std::u16string_view(id) == std::u16string_view(name);
    CoTaskMemFree(id);
    if (same) {
      *pIndex = i;
      break;
    }
  }
  return S_OK;
}

STDMETHODIMP CzrmmAudioInputs::GetWrappedObject(IUnknown** ppObject) {
  if (!ppObject) return E_POINTER;
  *ppObject = nullptr;
  if (!m_filter) return E_NOINTERFACE;
  return m_filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppObject));
}
// The filter is set through SetFilter by the code that owns the collection, not by clients.
STDMETHODIMP CzrmmAudioInputs::SetWrappedObject(IUnknown*) { return Error(E_NOTIMPL); }
STDMETHODIMP CzrmmAudioInputs::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualIID(riid, IID_IzrmmAudioInputs) ? S_OK : S_FALSE;
}

// ---- video device controls ----

STDMETHODIMP CzrmmAnalogVideoDecoder::get_AvailableTVFormats(LONG* p) {
  // The pointer is checked before the call is forwarded, so a null pointer gives E_POINTER whether
  // or not a decoder is bound.
  if (!p) return Error(E_POINTER);
  return Forward([&](IAMAnalogVideoDecoder* d) { return d->get_AvailableTVFormats(p); });
}
STDMETHODIMP CzrmmAnalogVideoDecoder::get_TVFormat(LONG* p) {
  if (!p) return Error(E_POINTER);
  return Forward([&](IAMAnalogVideoDecoder* d) { return d->get_TVFormat(p); });
}
STDMETHODIMP CzrmmAnalogVideoDecoder::put_TVFormat(LONG v) {
  return Forward([&](IAMAnalogVideoDecoder* d) { return d->put_TVFormat(v); });
}
STDMETHODIMP CzrmmAnalogVideoDecoder::get_HorizontalLocked(VARIANT_BOOL* p) {
  if (!p) return Error(E_POINTER);
  return Forward([&](IAMAnalogVideoDecoder* d) {
    // The device reports flags as LONG while clients expect VARIANT_BOOL, so the value goes
    // through a local: 1 becomes VARIANT_TRUE, which is -1. On failure the client's variable is
    // not written.
    LONG v = 0;
    HRESULT hr = d->get_HorizontalLocked(&v);
    if (SUCCEEDED(hr)) *p = Bool(v);
    return hr;
  });
}
STDMETHODIMP CzrmmAnalogVideoDecoder::get_VCRHorizontalLocking(VARIANT_BOOL* p) {
  if (!p) return Error(E_POINTER);
  return Forward([&](IAMAnalogVideoDecoder* d) {
    LONG v = 0;
    HRESULT hr = d->get_VCRHorizontalLocking(&v);
    if (SUCCEEDED(hr)) *p = Bool(v);
    return hr;
  });
}
STDMETHODIMP CzrmmAnalogVideoDecoder::put_VCRHorizontalLocking(VARIANT_BOOL v) {
  // VARIANT_TRUE is -1, but the device interface takes 1 and 0, so the flag is converted instead
  // of being passed on as it is.
  return Forward([&](IAMAnalogVideoDecoder* d) { return d->put_VCRHorizontalLocking(v ? 1 : 0); });
}
STDMETHODIMP CzrmmAnalogVideoDecoder::get_NumberOfLines(LONG* p) {
  if (!p) return Error(E_POINTER);
  return Forward([&](IAMAnalogVideoDecoder* d) { return d->get_NumberOfLines(p); });
}
STDMETHODIMP CzrmmAnalogVideoDecoder::get_OutputEnable(VARIANT_BOOL* p) {
  if (!p) return Error(E_POINTER);
  return Forward([&](IAMAnalogVideoDecoder* d) {
    LONG v = 0;
    HRESULT hr = d->get_OutputEnable(&v);
    if (SUCCEEDED(hr)) *p = Bool(v);
    return hr;
  });
}
STDMETHODIMP CzrmmAnalogVideoDecoder::put_OutputEnable(VARIANT_BOOL v) {
  // The same conversion from VARIANT_BOOL to 1 or 0 as for the VCR locking.
  return Forward([&](IAMAnalogVideoDecoder* d) { return d->put_OutputEnable(v ? 1 : 0); });
}

// Property numbers and flags are those of IAMCameraControl and pass through unchanged, as do the
// output pointers; the range and the capabilities are the device's own answer.
STDMETHODIMP CzrmmCameraControl::GetRange(LONG property, LONG* pMin, LONG* pMax, LONG* pStep, LONG* pDefault,
                                          LONG* pCaps) {
  return Forward([&](IAMCameraControl* d) { return d->GetRange(property, pMin, pMax, pStep, pDefault, pCaps); });
}
STDMETHODIMP CzrmmCameraControl::Set(LONG property, LONG value, LONG flags) {
  return Forward([&](IAMCameraControl* d) { return d->Set(property, value, flags); });
}
STDMETHODIMP CzrmmCameraControl::Get(LONG property, LONG* pValue, LONG* pFlags) {
  return Forward([&](IAMCameraControl* d) { return d->Get(property, pValue, pFlags); });
}

// Built like the camera control, but the property numbers belong to IAMVideoProcAmp: 0 is
// brightness here and pan there, so a number must not be carried from one object to the other.
STDMETHODIMP CzrmmVideoProcAmp::GetRange(LONG property, LONG* pMin, LONG* pMax, LONG* pStep, LONG* pDefault,
                                         LONG* pCaps) {
  return Forward([&](IAMVideoProcAmp* d) { return d->GetRange(property, pMin, pMax, pStep, pDefault, pCaps); });
}
STDMETHODIMP CzrmmVideoProcAmp::Set(LONG property, LONG value, LONG flags) {
  return Forward([&](IAMVideoProcAmp* d) { return d->Set(property, value, flags); });
}
STDMETHODIMP CzrmmVideoProcAmp::Get(LONG property, LONG* pValue, LONG* pFlags) {
  return Forward([&](IAMVideoProcAmp* d) { return d->Get(property, pValue, pFlags); });
}
