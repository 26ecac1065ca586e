// FOURCCMap: the media subtype {FOURCC-0000-0010-8000-00AA00389B71} of a FOURCC.
#pragma once

#include "win32/types.h"

class FOURCCMap : public GUID {
 public:
  FOURCCMap() { InitGUID(); SetFOURCC(DWORD(0)); }
  explicit FOURCCMap(DWORD Fourcc) { InitGUID(); SetFOURCC(Fourcc); }
  explicit FOURCCMap(const GUID* pGuid) { SetFOURCC(pGuid); }
  DWORD GetFOURCC() const { return Data1; }
  void SetFOURCC(DWORD fourcc) { Data1 = fourcc; }
  void SetFOURCC(const GUID* pGuid) { *static_cast<GUID*>(this) = *pGuid; }

 private:
  void InitGUID() {
    Data2 = 0x0000;
    Data3 = 0x0010;
    static const BYTE tail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    for (int i = 0; i < 8; ++i) Data4[i] = tail[i];
  }
};

// True for a GUID of the FOURCC form (any first field).
inline bool IsFourCCGuid(const GUID& g) {
  static const BYTE tail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  if (g.Data2 != 0x0000 || g.Data3 != 0x0010) return false;
  for (int i = 0; i < 8; ++i)
    if (g.Data4[i] != tail[i]) return false;
  return true;
}
