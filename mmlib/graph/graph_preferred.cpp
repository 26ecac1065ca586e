// The built-in preferred-filter slots: the (major type, subtype) pairs each slot covers and its
// default filter, and the tests of registrations against them.
#include "graph/preferred_filters.h"

#include "graph/graph_walk.h"

#include <vector>

namespace {

using zr::detail::ParseGuid;

using graphwalk::FourCCGuid;
using graphwalk::FourCCSubtype;
using graphwalk::IsoSubtype;

constexpr GUID kVideo = ParseGuid("73646976-0000-0010-8000-00AA00389B71");
constexpr GUID kAudio = ParseGuid("73647561-0000-0010-8000-00AA00389B71");
constexpr GUID kStream = ParseGuid("E436EB83-524F-11CE-9F53-0020AF0BA770");
constexpr GUID kDvdPack = ParseGuid("ED0B916A-044D-11D1-AA78-00C04FC31D60");
constexpr GUID kMpeg2Video = ParseGuid("E06D8026-DB46-11CF-B4D1-00805F6CBBEA");
constexpr GUID kMpeg2Audio = ParseGuid("E06D802B-DB46-11CF-B4D1-00805F6CBBEA");
constexpr GUID kAc3 = ParseGuid("E06D802C-DB46-11CF-B4D1-00805F6CBBEA");
constexpr GUID kLpcm = ParseGuid("E06D8032-DB46-11CF-B4D1-00805F6CBBEA");
constexpr GUID kMpeg2Program = ParseGuid("E06D8022-DB46-11CF-B4D1-00805F6CBBEA");
constexpr GUID kMpeg2Transport = ParseGuid("E06D8023-DB46-11CF-B4D1-00805F6CBBEA");

// A pair matches only when both GUIDs are equal; there is no wildcard.
struct Pair {
  GUID major;
  GUID sub;
};

// One preferred-filter slot. A null fallback means that the slot has no built-in default filter.
struct Slot {
  const char16_t* name;
  std::vector<Pair> pairs;
  const char16_t* fallback;
};

// The prefix has to be a macro holding a literal, so that the compiler joins it with the class id
// string that follows it in the table.
#define SW u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\"

// A slot's number is its index in this list, so entries can't be reordered or inserted without
// moving the numbers used elsewhere, such as the 17 of SetPreferredMPEG2Splitter. The list has to
// hold kPreferredFilterSlotCount entries, as the accessors check against that constant and not
// against the list's size. It is built on the first call and shared from then on.
const std::vector<Slot>& Slots() {
  static const std::vector<Slot> slots = {
      {u"Generic", {}, nullptr},
      {u"MPEG1Decompressor",
       {{kVideo, ParseGuid("E436EB81-524F-11CE-9F53-0020AF0BA770")},
        {kVideo, ParseGuid("E436EB86-524F-11CE-9F53-0020AF0BA770")}},
       nullptr},
      {u"MPEG2Decompressor",
       {{kVideo, kMpeg2Video}, {kVideo, FourCCGuid("ZMP2")}, {kVideo, FourCCGuid("mpg2")}, {kDvdPack, kMpeg2Video}},
       SW u"{E2B7DCCA-38C5-11D5-91F6-00104BDB8FF9}"},
      {u"MPEG4Decompressor",
       {{kVideo, FourCCGuid("ZMP4")},
        {kVideo, FourCCGuid("MP4V")},
        {kVideo, FourCCGuid("mp4v")},
        {kVideo, FourCCGuid("MP4S")},
        {kVideo, FourCCGuid("divx")},
        {kVideo, FourCCGuid("XVID")},
        {kVideo, IsoSubtype("mp4v")},
        {kVideo, FourCCGuid("DIVX")},
        {kVideo, FourCCGuid("DX50")}},
       SW u"{E2B7DF46-38C5-11D5-91F6-00104BDB8FF9}"},
      {u"H263Decompressor",
       {{kVideo, FourCCGuid("Z263")},
        {kVideo, FourCCGuid("ZX63")},
        {kVideo, FourCCGuid("h263")},
        {kVideo, FourCCGuid("M263")},
        {kVideo, FourCCGuid("s263")},
        {kVideo, FourCCGuid("S263")},
        {kVideo, FourCCGuid("H263")}},
       SW u"{E2B7DCD8-38C5-11D5-91F6-00104BDB8FF9}"},
      {u"H264Decompressor",
       {{kVideo, FourCCGuid("Z264")},
        {kVideo, FourCCGuid("ZX64")},
        {kVideo, FourCCGuid("h264")},
        {kVideo, FourCCGuid("H264")},
        {kVideo, IsoSubtype("avc1")},
        {kVideo, FourCCGuid("avc1")},
        {kVideo, FourCCGuid("AVC1")},
        {kVideo, ParseGuid("8D2D71CB-243F-45E3-B2D8-5FD7967EC09B")}},
       SW u"{E2B7DF25-38C5-11D5-91F6-00104BDB8FF9}"},
      {u"MJ2KDecompressor", {{kVideo, IsoSubtype("mjp2")}}, SW u"{E2B7DCD3-38C5-11D5-91F6-00104BDB8FF9}"},
      {u"MJPGDecompressor",
       {{kVideo, FourCCGuid("dmb1")},
        {kVideo, FourCCGuid("MJPG")},
        {kVideo, FourCCGuid("JPEG")},
        {kVideo, FourCCGuid("jpeg")},
        {kVideo, FourCCGuid("Zjpg")},
        {kVideo, FourCCGuid("mjpa")},
        {kVideo, FourCCGuid("mjpb")},
        {kVideo, FourCCGuid("AVRn")}},
       SW u"{E2B7DCBB-38C5-11D5-91F6-00104BDB8FF9}"},
      {u"TheoraDecompressor",
       {{kVideo, ParseGuid("D124B2B1-8968-4AE8-B288-FE16EA34B0CE")}, {kVideo, FourCCGuid("ZTHE")}},
       SW u"{E2B7DF50-38C5-11D5-91F6-00104BDB8FF9}"},
      {u"VP8Decompressor", {{kVideo, FourCCGuid("VP80")}}, SW u"{D2660AC1-C95D-4CCB-84D7-26908947F71E}"},
      {u"AC3Decompressor",
       {{kAudio, kAc3},
        {kAudio, FourCCSubtype(0x2000)},
        {kDvdPack, kAc3},
        {kAudio, kMpeg2Audio},
        {kDvdPack, kMpeg2Audio},
        {kAudio, kLpcm},
        {kDvdPack, kLpcm}},
       nullptr},
      {u"AACDecompressor",
       {{kAudio, FourCCSubtype(0x415A)}, {kAudio, FourCCSubtype(0x00FF)}, {kAudio, FourCCGuid("mp4a")}, {kAudio, IsoSubtype("mp4a")}},
       SW u"{E2B7DD77-38C5-11D5-91F6-00104BDB8FF9}"},
      {u"AMRDecompressor",
       {{kAudio, FourCCGuid("samr")},
        {kAudio, IsoSubtype("samr")},
        {kAudio, FourCCSubtype(0x7A21)},
        {kAudio, FourCCSubtype(0x7A22)},
        {kAudio, ParseGuid("99C00BDC-3BF1-4889-9873-F1178D3C5679")},
        {kAudio, FourCCSubtype(0x525A)}},
       SW u"{E2B7DD64-38C5-11D5-91F6-00104BDB8FF9}"},
      {u"MP3Decompressor",
       {{kAudio, FourCCSubtype(0x0055)},
        {kAudio, kMpeg2Audio},
        {kAudio, FourCCSubtype(0x0050)},
        {kAudio, ParseGuid("E436EB87-524F-11CE-9F53-0020AF0BA770")}},
       nullptr},
      {u"VorbisDecompressor",
       {{kAudio, ParseGuid("CDDCA2D5-6D75-4F98-840E-737BEDD5C63B")}},
       SW u"{E2B7DC6E-38C5-11D5-91F6-00104BDB8FF9}"},
      {u"MPEG2ProgramDemultiplexer", {{kStream, kMpeg2Program}}, SW u"{E2B7DF10-38C5-11D5-91F6-00104BDB8FF9}"},
      {u"MPEG2TransportDemultiplexer", {{kStream, kMpeg2Transport}}, SW u"{E2B7DF1A-38C5-11D5-91F6-00104BDB8FF9}"},
      {u"MPEG2Demultiplexer",
       {{kStream, kMpeg2Transport}, {kStream, kMpeg2Program}},
       SW u"{E2B7DF1A-38C5-11D5-91F6-00104BDB8FF9}"},
      {u"OggDemultiplexer",
       {{kStream, ParseGuid("D2855FA9-61A7-4DB0-B979-71F297C17A04")}},
       SW u"{74FCB47E-F1AB-4959-A12E-DFC8B1B8FF35}"},
      {u"MXFDemultiplexer",
       {{kStream, ParseGuid("1A537913-D36B-4B22-BE06-50EBA7924A21")}},
       SW u"{E1AC0670-CB0F-4785-8FC0-331F7E3ED5F8}"},
      {u"MKVDemultiplexer",
       {{kStream, ParseGuid("49952F4C-3EDC-4A9B-8906-1DE02A3D4BC2")},
        {kStream, ParseGuid("1AC0BEBD-4D2B-45AD-BCEB-F2C41C5E3788")}},
       SW u"{1DCC5CE0-171A-4CBC-A7E0-18CC12D76FE8}"},
      {u"FLVDemultiplexer", {{kStream, FourCCGuid("ZFLV")}}, SW u"{E2B7DF43-38C5-11D5-91F6-00104BDB8FF9}"},
      {u"ISODemultiplexer",
       {{kStream, ParseGuid("5A49534F-0000-0010-8000-00AA00389B71")},
        {kStream, FourCCGuid("ZFLV")},
        {kStream, ParseGuid("E436EB89-524F-11CE-9F53-0020AF0BA770")}},
       SW u"{E2B7DB7F-38C5-11D5-91F6-00104BDB8FF9}"},
  };
  return slots;
}

#undef SW

bool SlotListsPair(int slot, const GUID& major, const GUID& sub) {
  // Slot 0 is turned away here along with numbers out of range: it has no pairs and stands for all
  // slots together in SetPreferredFilter.
  if (slot < 1 || slot >= kPreferredFilterSlotCount) return false;
  for (const Pair& p : Slots()[size_t(slot)].pairs)
    if (IsEqualGUID(p.major, major) && IsEqualGUID(p.sub, sub)) return true;
  return false;
}

bool PinTypesInSlot(int slot, UINT n, const REGPINTYPES* types) {
  if (!types) return false;
  // A registration may leave either type pointer null; such an entry is skipped and matches no
  // slot.
  for (UINT i = 0; i < n; ++i)
    if (types[i].clsMajorType && types[i].clsMinorType &&
        SlotListsPair(slot, *types[i].clsMajorType, *types[i].clsMinorType))
      return true;
  return false;
}

}  // namespace

const char16_t* PreferredSlotName(int slot) {
  return slot >= 0 && slot < kPreferredFilterSlotCount ? Slots()[size_t(slot)].name : nullptr;
}

// Null has two meanings here: a slot number out of range, or a slot without a default such as
// MP3Decompressor.
const char16_t* PreferredSlotDefault(int slot) {
  return slot >= 0 && slot < kPreferredFilterSlotCount ? Slots()[size_t(slot)].fallback : nullptr;
}

// The lowest matching slot wins, which matters because some pairs are listed twice. The stream
// type with kMpeg2Transport is in slots 16 and 17 and gives 16; the audio type with kMpeg2Audio is
// in 10 and 13 and gives 10. No match or a null argument gives -1.
int FindPreferredFilterSlot(const GUID* pMajor, const GUID* pSubtype) {
  if (!pMajor || !pSubtype) return -1;
  for (int slot = 1; slot < kPreferredFilterSlotCount; ++slot)
    if (SlotListsPair(slot, *pMajor, *pSubtype)) return slot;
  return -1;
}

// Both answers are success codes, so callers have to compare with S_OK.
HRESULT SlotHasMediaType(int slot, const AM_MEDIA_TYPE* pmt) {
  return pmt && SlotListsPair(slot, pmt->majortype, pmt->subtype) ? S_OK : S_FALSE;
}

// A registration matches when it has an output pin of whatever type and an input pin that takes a
// type of the slot. The output is required so that a renderer, which accepts the type but passes
// nothing on, doesn't count as a decoder or demultiplexer.
HRESULT FilterDataHasMediaType(int slot, const REGFILTER2* prf2) {
  if (!prf2) return S_FALSE;
  bool output = false, input = false;
  // The version tells which member of the record's union is valid. Reading the pins of one version
  // through the other's layout would misread memory; an unknown version matches nothing.
  if (prf2->dwVersion == 2) {
    for (ULONG i = 0; prf2->rgPins2 && i < prf2->cPins2; ++i) {
      const REGFILTERPINS2& pin = prf2->rgPins2[i];
      if (pin.dwFlags & REG_PINFLAG_B_OUTPUT)
        output = true;
      else if (PinTypesInSlot(slot, pin.nMediaTypes, pin.lpMediaType))
        input = true;
    }
  } else if (prf2->dwVersion == 1) {
    for (ULONG i = 0; prf2->rgPins && i < prf2->cPins; ++i) {
      const REGFILTERPINS& pin = prf2->rgPins[i];
      if (pin.bOutput)
        output = true;
      else if (PinTypesInSlot(slot, pin.nMediaTypes, pin.lpMediaType))
        input = true;
    }
  }
  return output && input ? S_OK : S_FALSE;
}

// Reads the registration stored with a moniker: the property bag yields the packed bytes, and the
// filter mapper's parser turns them into a REGFILTER2. On success the caller owns the record and
// frees it with CoTaskMemFree, as FilterMatchesPreferredSlot does; on failure the output is null.
HRESULT ReadFilterData(IMoniker* pMoniker, REGFILTER2** pprf2) {
  if (!pprf2) return E_POINTER;
  *pprf2 = nullptr;
  if (!pMoniker) return E_POINTER;
  IPropertyBag* bag = nullptr;
  HRESULT hr = pMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag));
  if (FAILED(hr)) return hr;
  if (!bag) return E_FAIL;
  VARIANT v;
  VariantInit(&v);
  hr = bag->Read(u"FilterData", &v, nullptr);
  bag->Release();
  if (FAILED(hr)) return hr;
  // The array is used directly below, so anything but a byte array has to stop here. The variant
  // is cleared on this path too, since it owns whatever the bag returned.
  if (v.vt != (VT_ARRAY | VT_UI1) || !v.parray) {
    VariantClear(&v);
    return E_FAIL;
  }
  IAMFilterData* parser = nullptr;
  hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IAMFilterData,
                        reinterpret_cast<void**>(&parser));
  if (SUCCEEDED(hr) && parser) {
    BYTE* data = nullptr;
    hr = SafeArrayAccessData(v.parray, reinterpret_cast<void**>(&data));
    if (SUCCEEDED(hr)) {
      // The elements are single bytes, so the element count is also the size in bytes.
      ULONG cb = v.parray->rgsabound[0].cElements;
      BYTE* record = nullptr;
      hr = parser->ParseFilterData(data, cb, &record);
      // The access lock has to be given back before VariantClear, because a locked array can't be
      // destroyed and would leak. It is released whether or not the parsing succeeded.
      SafeArrayUnaccessData(v.parray);
      if (SUCCEEDED(hr) && !record) hr = E_FAIL;
      if (SUCCEEDED(hr)) *pprf2 = reinterpret_cast<REGFILTER2*>(record);
    }
    parser->Release();
  } else if (SUCCEEDED(hr)) {
    hr = E_FAIL;
  }
  VariantClear(&v);
  return hr;
}

// S_OK and S_FALSE tell match from no match, and a registration that can't be read gives an error.
// SelectedFilter's tests compare with S_OK, so an unreadable registration counts there as not
// matching.
HRESULT FilterMatchesPreferredSlot(int slot, IMoniker* pMoniker) {
  REGFILTER2* record = nullptr;
  HRESULT hr = ReadFilterData(pMoniker, &record);
  if (FAILED(hr)) return hr;
  hr = FilterDataHasMediaType(slot, record);
  CoTaskMemFree(record);
  return hr;
}

// ---- the builder's preferred-filter slots and its graph-builder callback ----

#include "collections/filter_enum.h"
#include "graph/graph_builder.h"
#include "server/log_file.h"

#include <string>

namespace {

// SelectedFilter turns these down whatever the slots and build flags say. The entries are whole
// display names, compared without regard to case.
constexpr const char16_t* kAlwaysRefused[] = {
    u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{212690FB-83E5-4526-8FD7-74478B7939CD}",
    u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{9852A670-F845-491B-9BE6-EBD841B8A613}",
    // Kept out of intelligent connect as if their merit were MERIT_DO_NOT_USE; the system's
    // registration is left as it is.
    u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{63F8AA94-E2B9-11D0-ADF6-00C04FB66DAD}",
    u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{BD9388E6-0C0C-4CDC-BD33-F594E993C5F5}",
};
// Raised just above the normal filters in the builder's graphs.
constexpr const char16_t kMpeg2Splitter[] =
    u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{3AE86B20-7BE8-11D1-ABE6-00A0C905F375}";
// Also the limit in GetGraphMerit from which a registered merit is left alone.
constexpr DWORD kMpeg2SplitterMerit = MERIT_NORMAL + 1;

// Turned down only while bit 1 of m_buildFlags is set.
constexpr const char16_t* kRefusedByFlag1[] = {
    u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{78766964-0000-0010-8000-00AA00389B71}",
    u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\CLSID_DivXDeux",
};
// Turned down only while bit 4 of m_buildFlags is set.
constexpr const char16_t* kRefusedByFlag4[] = {
    u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{E2B7DAF2-38C5-11D5-91F6-00104BDB8FF9}",
    u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{E2B7DB22-38C5-11D5-91F6-00104BDB8FF9}",
};

// A null on either side is never equal, not even to another null, so an empty slot can't match a
// filter by accident.
bool SameNoCase(const char16_t* a, const char16_t* b) { return a && b && lstrcmpiW(a, b) == 0; }

size_t Length(const char16_t* s) { return s ? std::char_traits<char16_t>::length(s) : 0; }

bool IsDontCare(const char16_t* s) { return SameNoCase(s, kPreferredDontCare) || SameNoCase(s, kPreferredDontCare2); }

// Gives an empty string when there is no moniker or it has no name to give. The name comes from
// the task allocator and is freed once copied; CoTaskMemFree accepts the null left by a failure.
std::u16string MonikerDisplayName(IMoniker* moniker) {
  std::u16string text;
  if (!moniker) return text;
  IBindCtx* ctx = nullptr;
  CreateBindCtx(0, &ctx);
  LPOLESTR name = nullptr;
  if (SUCCEEDED(moniker->GetDisplayName(ctx, nullptr, &name)) && name) text = name;
  CoTaskMemFree(name);
  if (ctx) ctx->Release();
  return text;
}

}  // namespace

// The slot number isn't checked here; callers do that first. Setting the pointer to null keeps a
// later clear from freeing the string twice.
void CGraphBuilder::ClearPreferredSlot(int slot) {
  SysFreeString(m_preferredFilters[slot]);
  m_preferredFilters[slot] = nullptr;
}

HRESULT CGraphBuilder::PutPreferredSlot(int slot, const char16_t* value) {
  // The old string is freed before the new one is copied, so the value must not point into the
  // slot's own string. When memory runs out the slot is left empty.
  ClearPreferredSlot(slot);
  if (!value) return S_OK;
  m_preferredFilters[slot] = SysAllocString(value);
  return m_preferredFilters[slot] ? S_OK : E_OUTOFMEMORY;
}

const char16_t* CGraphBuilder::PreferredSlotValue(int slot) const {
  if (slot < 0 || slot >= kPreferredFilterSlotCount) return nullptr;
  const char16_t* value = m_preferredFilters[slot];
  // The reading side of the rule that a text under 2 characters is no value; the methods that look
  // at a slot go through here, so they share it.
  return Length(value) >= 2 ? value : nullptr;
}

// Stores a slot's choice as a display name owned by the slot. Two special words are understood
// besides a filter: one selects the built-in default, the other, like a null value, means no
// preference. Slot 0 addresses all slots at once.
HRESULT CGraphBuilder::SetPreferredFilter(int slot, LPCWSTR value) {
  if (slot < 0 || slot >= kPreferredFilterSlotCount) return E_INVALIDARG;
  // A passed value shorter than 2 characters counts as none.
  const char16_t* copy = Length(value) >= 2 ? value : nullptr;
  bool vornDefault = SameNoCase(copy, kPreferredVornDefault);
  bool dontCare = !value || IsDontCare(copy);
  if (slot == 0) {
    // No single filter could serve every slot, so slot 0 takes nothing but the two special words.
    // The test comes before the clearing, so a refused value leaves the slots as they were.
    if (!vornDefault && !dontCare) return E_INVALIDARG;
    for (int i = 0; i < kPreferredFilterSlotCount; ++i) ClearPreferredSlot(i);
    HRESULT hr = PutPreferredSlot(0, vornDefault ? kPreferredVornDefault : kPreferredDontCare);
    // Runs only for the built-in defaults. Slots whose default is null stay empty, and the first
    // failed copy ends the loop with the remaining slots empty.
    for (int i = 1; vornDefault && SUCCEEDED(hr) && i < kPreferredFilterSlotCount; ++i)
      hr = PutPreferredSlot(i, PreferredSlotDefault(i));
    return hr;
  }
  // A choice for one slot ends the setting made for all of them, so slot 0 is emptied; the other
  // slots keep their values.
  ClearPreferredSlot(0);
  // The slot is emptied before the name is resolved, so a name that fails to resolve leaves it
  // without a preference instead of with the old one.
  ClearPreferredSlot(slot);
  if (vornDefault) return PutPreferredSlot(slot, PreferredSlotDefault(slot));
  if (dontCare) return S_OK;
  CComBSTR resolved;
  HRESULT hr = ResolveFilterDisplayName(copy, resolved);
  if (FAILED(hr)) return hr;
  // A name that resolves to nothing isn't an error; the slot just stays empty.
  return resolved.Length() == 0 ? S_OK : PutPreferredSlot(slot, resolved);
}

// S_OK with a null string means that no preference is set. Otherwise the caller gets a copy of its
// own and frees it with SysFreeString.
HRESULT CGraphBuilder::GetPreferredFilter(int slot, BSTR* value) {
  if (slot < 0 || slot >= kPreferredFilterSlotCount) return E_INVALIDARG;
  if (!value) return E_POINTER;
  *value = nullptr;
  const char16_t* text = PreferredSlotValue(slot);
  if (!text) return S_OK;
  *value = SysAllocString(text);
  return *value ? S_OK : E_OUTOFMEMORY;
}

// Slot 17 is MPEG2Demultiplexer, which covers both transport and program streams.
HRESULT CGraphBuilder::SetPreferredMPEG2Splitter(LPCWSTR value) { return SetPreferredFilter(17, value); }

HRESULT CGraphBuilder::GetPreferredMPEG2Splitter(BSTR* value) { return GetPreferredFilter(17, value); }

BOOL CGraphBuilder::HasPreferredFilters() {
  for (int i = 0; i < kPreferredFilterSlotCount; ++i) {
    const char16_t* value = PreferredSlotValue(i);
    // The word for no preference may itself be stored, as in slot 0, and must not count as a
    // choice.
    if (value && !IsDontCare(value)) return TRUE;
  }
  return FALSE;
}

// Whether the candidate must give way to the value of a decoder slot.
bool CGraphBuilder::RefusedByDecoderSlot(int slot, int first, int last, IMoniker* moniker, const char16_t* name) {
  // A current slot outside the given range, or one without a value, refuses nobody.
  if (slot < first || slot > last) return false;
  const char16_t* value = PreferredSlotValue(slot);
  if (!value) return false;
  // Only a filter able to do the slot's job is refused for not being the chosen one. A filter that
  // takes none of the slot's types passes, whatever its name.
  return FilterMatchesPreferredSlot(slot, moniker) == S_OK && !SameNoCase(name, value);
}

// Called by the graph for each candidate filter during intelligent connect; a failure code makes
// it drop the candidate and try the next. The fixed refusals come first, then the slots, then the
// build flags, and a candidate that passes them all may be logged.
STDMETHODIMP CGraphBuilder::SelectedFilter(IMoniker* moniker) {
  std::u16string name = MonikerDisplayName(moniker);
  for (const char16_t* refused : kAlwaysRefused)
    if (SameNoCase(name.c_str(), refused)) return E_FAIL;
  if (HasPreferredFilters()) {
    if (RefusedByDecoderSlot(m_currentVideoSlot, kFirstVideoSlot, kLastVideoSlot, moniker, name.c_str())) return E_FAIL;
    if (RefusedByDecoderSlot(m_currentAudioSlot, kFirstAudioSlot, kLastAudioSlot, moniker, name.c_str())) return E_FAIL;
    // A demultiplexer may fit several slots at once, so one slot alone can't refuse it. It is
    // refused when it fits at least one slot with a value and is the choice of none. Fitting two
    // and being the choice of the second gives 2 matches and chosen true, and it is accepted.
    int matches = 0;
    bool chosen = false;
    for (int slot = kFirstDemuxSlot; slot <= kLastDemuxSlot && !chosen; ++slot) {
      const char16_t* value = PreferredSlotValue(slot);
      // Slots without a value are passed over before the registration is read, which saves binding
      // the moniker's storage for them.
      if (!value || FilterMatchesPreferredSlot(slot, moniker) != S_OK) continue;
      ++matches;
      chosen = SameNoCase(name.c_str(), value);
    }
    if (matches > 0 && !chosen) return E_FAIL;
  }
  if (!name.empty()) {
    // The prefix "@device:pnp" is 11 characters long. With bit 2 set only candidates whose name
    // starts with it remain; a candidate without a name never gets to the flag tests.
    if ((m_buildFlags & 2) && lstrcmpiW(name.substr(0, 11).c_str(), u"@device:pnp") != 0) return E_FAIL;
    if (m_buildFlags & 1)
      for (const char16_t* refused : kRefusedByFlag1)
        if (SameNoCase(name.c_str(), refused)) return E_FAIL;
    if (m_buildFlags & 4)
      for (const char16_t* refused : kRefusedByFlag4)
        if (SameNoCase(name.c_str(), refused)) return E_FAIL;
  }
  // Only accepted candidates get this far, so the log shows what was let through. Unlock belongs
  // to a successful Lock alone, and Lock also delivers the flags that say whether graph building
  // is logged.
  if (m_logFile) {
    IzrmmLogFile* log = m_logFile;
    LONG flags = 0;
    if (SUCCEEDED(log->Lock(&flags))) {
      if (flags & zrmmLogFile_GraphBuilder) log->WriteMoniker(u"GBC_SelectedFilter", moniker);
      log->Unlock();
    }
  }
  return S_OK;
}

// Success lets the graph keep the filter it has just created; the choice was already made in
// SelectedFilter.
STDMETHODIMP CGraphBuilder::CreatedFilter(IBaseFilter*) { return S_OK; }

// S_OK means that the merit was changed, S_FALSE that the registered one stands. The output holds
// a usable merit in both cases.
STDMETHODIMP CGraphBuilder::GetGraphMerit(IMoniker* filter, DWORD registered, DWORD* merit) {
  if (!merit) return E_POINTER;
  *merit = registered;
  // The merit is only ever raised: a filter registered at MERIT_NORMAL + 1 or above keeps its
  // value, and the lookup of its name is saved.
  if (!filter || registered >= kMpeg2SplitterMerit) return S_FALSE;
  if (!SameNoCase(MonikerDisplayName(filter).c_str(), kMpeg2Splitter)) return S_FALSE;
  *merit = kMpeg2SplitterMerit;
  return S_OK;
}
