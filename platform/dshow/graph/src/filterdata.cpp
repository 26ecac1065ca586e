// The stored form of a filter registration ("FilterData" under the category's instance key).
//
// Little-endian DWORDs. Header: version, merit, pin count, 0. Each pin: the four bytes
// '0'+index 'p' 'i' '3', flags (REG_PINFLAG_), instances, media type count, medium count, 1 and
// the offset of its category GUID when it has one (else 0). Each media type of the pin:
// '0'+index 't' 'y' '3', 0, offset of the major type, offset of the subtype. Each medium of the
// pin: the offset of its 24-byte REGPINMEDIUM. The GUIDs and mediums follow the pins, each
// distinct value stored once in the order first met; offsets count from the first byte.
// Version-1 pins are stored with flags built from bRendered/bOutput/bZero/bMany and no
// instances, mediums or category.
#include <cstring>
#include <new>

#include <objbase.h>

#include "dshow_internal.h"

namespace zrdshow {

namespace {

void PutDword(std::basic_string<BYTE>& s, DWORD v) {
  for (int i = 0; i < 4; ++i) s.push_back(BYTE(v >> (8 * i)));
}

void PutGuid(std::basic_string<BYTE>& s, const GUID& g) {
  PutDword(s, g.Data1);
  s.push_back(BYTE(g.Data2));
  s.push_back(BYTE(g.Data2 >> 8));
  s.push_back(BYTE(g.Data3));
  s.push_back(BYTE(g.Data3 >> 8));
  for (BYTE b : g.Data4) s.push_back(b);
}

// The data area after the pins: distinct entries in the order first met.
struct DataArea {
  std::basic_string<BYTE> bytes;
  std::vector<std::pair<size_t, size_t>> entries;  // offset, length
  DWORD Add(const std::basic_string<BYTE>& entry) {
    for (auto& [offset, length] : entries)
      if (length == entry.size() && bytes.compare(offset, length, entry) == 0) return DWORD(offset);
    size_t offset = bytes.size();
    bytes += entry;
    entries.emplace_back(offset, entry.size());
    return DWORD(offset);
  }
  DWORD AddGuid(const GUID& g) {
    std::basic_string<BYTE> e;
    PutGuid(e, g);
    return Add(e);
  }
  DWORD AddMedium(const REGPINMEDIUM& m) {
    std::basic_string<BYTE> e;
    PutGuid(e, m.clsMedium);
    PutDword(e, m.dw1);
    PutDword(e, m.dw2);
    return Add(e);
  }
};

// One pin in a common shape for both versions.
struct PinView {
  DWORD flags;
  DWORD instances;
  UINT nTypes;
  const REGPINTYPES* types;
  UINT nMediums;
  const REGPINMEDIUM* mediums;
  const CLSID* category;
};

PinView ViewPin(const REGFILTER2* prf2, ULONG i) {
  if (prf2->dwVersion == 1) {
    const REGFILTERPINS& p = prf2->rgPins[i];
    DWORD flags = (p.bRendered ? REG_PINFLAG_B_RENDERER : 0) | (p.bOutput ? REG_PINFLAG_B_OUTPUT : 0) |
                  (p.bZero ? REG_PINFLAG_B_ZERO : 0) | (p.bMany ? REG_PINFLAG_B_MANY : 0);
    return {flags, 0, p.nMediaTypes, p.lpMediaType, 0, nullptr, nullptr};
  }
  const REGFILTERPINS2& p = prf2->rgPins2[i];
  return {p.dwFlags, p.cInstances, p.nMediaTypes, p.lpMediaType, p.nMediums, p.lpMedium, p.clsPinCategory};
}

DWORD GetDword(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }

bool ReadGuidAt(const BYTE* data, ULONG cb, DWORD offset, GUID* out) {
  if (offset > cb || cb - offset < 16) return false;
  const BYTE* p = data + offset;
  out->Data1 = GetDword(p);
  out->Data2 = WORD(p[4] | p[5] << 8);
  out->Data3 = WORD(p[6] | p[7] << 8);
  std::memcpy(out->Data4, p + 8, 8);
  return true;
}

size_t AlignUp(size_t n) { return (n + 7) & ~size_t(7); }

}  // namespace

HRESULT BuildFilterData(const REGFILTER2* prf2, std::basic_string<BYTE>* out) {
  if (!prf2 || !out) return E_POINTER;
  if (prf2->dwVersion != 1 && prf2->dwVersion != 2) return E_INVALIDARG;
  ULONG pins = prf2->dwVersion == 1 ? prf2->cPins : prf2->cPins2;
  if (pins && (prf2->dwVersion == 1 ? static_cast<const void*>(prf2->rgPins) : static_cast<const void*>(prf2->rgPins2)) == nullptr)
    return E_POINTER;

  // The pin part first, to know where the data area starts.
  size_t mainSize = 16;
  for (ULONG i = 0; i < pins; ++i) {
    PinView v = ViewPin(prf2, i);
    if ((v.nTypes && !v.types) || (v.nMediums && !v.mediums)) return E_POINTER;
    mainSize += 24 + (v.category ? 4 : 0) + size_t(v.nTypes) * 16 + size_t(v.nMediums) * 4;
  }

  DataArea area;
  std::basic_string<BYTE> main;
  PutDword(main, prf2->dwVersion);
  PutDword(main, prf2->dwMerit);
  PutDword(main, pins);
  PutDword(main, 0);
  for (ULONG i = 0; i < pins; ++i) {
    PinView v = ViewPin(prf2, i);
    main.push_back(BYTE('0' + i));
    main.push_back('p');
    main.push_back('i');
    main.push_back('3');
    PutDword(main, v.flags);
    PutDword(main, v.instances);
    PutDword(main, v.nTypes);
    PutDword(main, v.nMediums);
    PutDword(main, v.category ? 1 : 0);
    if (v.category) PutDword(main, DWORD(mainSize + area.AddGuid(*v.category)));
    for (UINT j = 0; j < v.nTypes; ++j) {
      const REGPINTYPES& t = v.types[j];
      main.push_back(BYTE('0' + j));
      main.push_back('t');
      main.push_back('y');
      main.push_back('3');
      PutDword(main, 0);
      PutDword(main, DWORD(mainSize + area.AddGuid(t.clsMajorType ? *t.clsMajorType : GUID_NULL)));
      PutDword(main, DWORD(mainSize + area.AddGuid(t.clsMinorType ? *t.clsMinorType : GUID_NULL)));
    }
    for (UINT j = 0; j < v.nMediums; ++j) PutDword(main, DWORD(mainSize + area.AddMedium(v.mediums[j])));
  }
  if (main.size() != mainSize) return E_UNEXPECTED;
  *out = main + area.bytes;
  return S_OK;
}

HRESULT ParseFilterData(const BYTE* data, ULONG cb, REGFILTER2** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!data) return E_POINTER;
  if (cb < 16) return E_INVALIDARG;
  DWORD version = GetDword(data);
  DWORD merit = GetDword(data + 4);
  DWORD pins = GetDword(data + 8);
  if (version != 1 && version != 2) return E_INVALIDARG;
  // Every pin takes at least 24 bytes: this bounds the counts by the data's size.
  if (pins > (cb - 16) / 24) return E_INVALIDARG;

  // First pass: check the layout and count what the block needs.
  struct PinInfo {
    DWORD flags, instances, nTypes, nMediums;
    bool hasCategory;
    GUID category;
    size_t typeAt, mediumAt;
  };
  std::vector<PinInfo> info(pins);
  size_t pos = 16;
  size_t totalTypes = 0, totalMediums = 0;
  for (DWORD i = 0; i < pins; ++i) {
    if (cb - pos < 24) return E_INVALIDARG;
    const BYTE* p = data + pos;
    if (p[1] != 'p' || p[2] != 'i' || p[3] != '3') return E_INVALIDARG;
    PinInfo& pi = info[i];
    pi.flags = GetDword(p + 4);
    pi.instances = GetDword(p + 8);
    pi.nTypes = GetDword(p + 12);
    pi.nMediums = GetDword(p + 16);
    pi.hasCategory = GetDword(p + 20) != 0;
    pos += 24;
    if (pi.hasCategory) {
      if (cb - pos < 4) return E_INVALIDARG;
      if (!ReadGuidAt(data, cb, GetDword(data + pos), &pi.category)) return E_INVALIDARG;
      pos += 4;
    }
    if (pi.nTypes > (cb - pos) / 16) return E_INVALIDARG;
    pi.typeAt = pos;
    for (DWORD j = 0; j < pi.nTypes; ++j) {
      const BYTE* t = data + pos;
      if (t[1] != 't' || t[2] != 'y' || t[3] != '3') return E_INVALIDARG;
      GUID g;
      if (!ReadGuidAt(data, cb, GetDword(t + 8), &g) || !ReadGuidAt(data, cb, GetDword(t + 12), &g))
        return E_INVALIDARG;
      pos += 16;
    }
    if (pi.nMediums > (cb - pos) / 4) return E_INVALIDARG;
    pi.mediumAt = pos;
    for (DWORD j = 0; j < pi.nMediums; ++j) {
      DWORD offset = GetDword(data + pos);
      if (offset > cb || cb - offset < 24) return E_INVALIDARG;
      pos += 4;
    }
    totalTypes += pi.nTypes;
    totalMediums += pi.nMediums;
  }

  // One block: REGFILTER2, the pins, the type pairs, the mediums, then the GUIDs.
  size_t pinSize = version == 1 ? sizeof(REGFILTERPINS) : sizeof(REGFILTERPINS2);
  size_t offPins = AlignUp(sizeof(REGFILTER2));
  size_t offTypes = AlignUp(offPins + pinSize * pins);
  size_t offMediums = AlignUp(offTypes + sizeof(REGPINTYPES) * totalTypes);
  size_t offGuids = AlignUp(offMediums + sizeof(REGPINMEDIUM) * totalMediums);
  size_t guidCount = totalTypes * 2 + pins + 1;  // pairs, categories, one GUID_NULL
  size_t total = offGuids + sizeof(GUID) * guidCount;
  BYTE* block = static_cast<BYTE*>(CoTaskMemAlloc(total));
  if (!block) return E_OUTOFMEMORY;
  std::memset(block, 0, total);

  REGFILTER2* rf = reinterpret_cast<REGFILTER2*>(block);
  REGPINTYPES* types = reinterpret_cast<REGPINTYPES*>(block + offTypes);
  REGPINMEDIUM* mediums = reinterpret_cast<REGPINMEDIUM*>(block + offMediums);
  GUID* guids = reinterpret_cast<GUID*>(block + offGuids);
  size_t nextGuid = 0;
  GUID* nullGuid = &guids[nextGuid++];
  *nullGuid = GUID_NULL;

  rf->dwVersion = version;
  rf->dwMerit = merit;
  if (version == 1) {
    rf->cPins = pins;
    rf->rgPins = pins ? reinterpret_cast<REGFILTERPINS*>(block + offPins) : nullptr;
  } else {
    rf->cPins2 = pins;
    rf->rgPins2 = pins ? reinterpret_cast<REGFILTERPINS2*>(block + offPins) : nullptr;
  }

  size_t typeIndex = 0, mediumIndex = 0;
  for (DWORD i = 0; i < pins; ++i) {
    const PinInfo& pi = info[i];
    REGPINTYPES* pinTypes = pi.nTypes ? &types[typeIndex] : nullptr;
    for (DWORD j = 0; j < pi.nTypes; ++j) {
      const BYTE* t = data + pi.typeAt + 16 * j;
      GUID* major = &guids[nextGuid++];
      GUID* minor = &guids[nextGuid++];
      ReadGuidAt(data, cb, GetDword(t + 8), major);
      ReadGuidAt(data, cb, GetDword(t + 12), minor);
      types[typeIndex].clsMajorType = major;
      types[typeIndex].clsMinorType = minor;
      ++typeIndex;
    }
    REGPINMEDIUM* pinMediums = pi.nMediums ? &mediums[mediumIndex] : nullptr;
    for (DWORD j = 0; j < pi.nMediums; ++j) {
      DWORD offset = GetDword(data + pi.mediumAt + 4 * j);
      REGPINMEDIUM& m = mediums[mediumIndex++];
      ReadGuidAt(data, cb, offset, &m.clsMedium);
      m.dw1 = GetDword(data + offset + 16);
      m.dw2 = GetDword(data + offset + 20);
    }
    if (version == 1) {
      REGFILTERPINS& p = const_cast<REGFILTERPINS&>(rf->rgPins[i]);
      p.strName = nullptr;
      p.bRendered = (pi.flags & REG_PINFLAG_B_RENDERER) ? TRUE : FALSE;
      p.bOutput = (pi.flags & REG_PINFLAG_B_OUTPUT) ? TRUE : FALSE;
      p.bZero = (pi.flags & REG_PINFLAG_B_ZERO) ? TRUE : FALSE;
      p.bMany = (pi.flags & REG_PINFLAG_B_MANY) ? TRUE : FALSE;
      p.clsConnectsToFilter = nullGuid;
      p.strConnectsToPin = nullptr;
      p.nMediaTypes = pi.nTypes;
      p.lpMediaType = pinTypes;
    } else {
      REGFILTERPINS2& p = const_cast<REGFILTERPINS2&>(rf->rgPins2[i]);
      p.dwFlags = pi.flags;
      p.cInstances = pi.instances;
      p.nMediaTypes = pi.nTypes;
      p.lpMediaType = pinTypes;
      p.nMediums = pi.nMediums;
      p.lpMedium = pinMediums;
      if (pi.hasCategory) {
        GUID* category = &guids[nextGuid++];
        *category = pi.category;
        p.clsPinCategory = category;
      }
    }
  }
  *out = rf;
  return S_OK;
}

}  // namespace zrdshow
