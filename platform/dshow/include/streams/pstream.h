// CPersistStream: IPersistStream for a filter. The stream holds the version word (as text: 11
// digits and a blank, 24 bytes) and then what WriteToStream writes.
#pragma once

#include <objidl.h>

#include "wxutil.h"

class CPersistStream : public IPersistStream {
 public:
  CPersistStream(IUnknown* punk, HRESULT* phr);
  virtual ~CPersistStream();

  STDMETHODIMP IsDirty() override;
  STDMETHODIMP Load(LPSTREAM pStm) override;
  STDMETHODIMP Save(LPSTREAM pStm, BOOL fClearDirty) override;
  // The version word plus SizeMax().
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER* pcbSize) override;

  HRESULT SetDirty(BOOL fDirty) {
    mPS_fDirty = fDirty;
    return S_OK;
  }
  virtual HRESULT WriteToStream(IStream*) { return S_OK; }
  virtual HRESULT ReadFromStream(IStream*) { return S_OK; }
  virtual int SizeMax() { return 0; }
  virtual DWORD GetSoftwareVersion() { return 0; }

 protected:
  DWORD mPS_dwFileVersion = 0;  // the version read by Load
  BOOL mPS_fDirty = FALSE;
};

// An integer as 11 wide characters and a blank ("%011d ").
HRESULT WriteInt(IStream* pIStream, int n);
// Reads what WriteInt wrote; hr gets the stream's failure or VFW_E_INVALID_FILE_FORMAT.
int ReadInt(IStream* pIStream, HRESULT& hr);
