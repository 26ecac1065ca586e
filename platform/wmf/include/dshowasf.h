// The WM ASF Writer filter: a renderer that writes its inputs to an ASF file through the Windows
// Media writer, configured by a profile.
#pragma once

#include "wmsdk.h"

// CLSID_WMAsfWriter is among the DirectShow class ids (uuids.h).

ZR_INTERFACE(IConfigAsfWriter, "45086030-F7E4-486A-B504-826BB5792A3B") : public IUnknown {
  STDMETHOD(ConfigureFilterUsingProfileId)(DWORD dwProfileId) PURE;
  STDMETHOD(GetCurrentProfileId)(DWORD* pdwProfileId) PURE;
  STDMETHOD(ConfigureFilterUsingProfileGuid)(REFGUID guidProfile) PURE;
  STDMETHOD(GetCurrentProfileGuid)(GUID* pProfileGuid) PURE;
  STDMETHOD(ConfigureFilterUsingProfile)(IWMProfile* pProfile) PURE;
  STDMETHOD(GetCurrentProfile)(IWMProfile** ppProfile) PURE;
  STDMETHOD(SetIndexMode)(BOOL bIndexFile) PURE;
  STDMETHOD(GetIndexMode)(BOOL* pbIndexFile) PURE;
};
