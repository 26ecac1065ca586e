// CPersistStream and its integer helpers.
#include <cstdio>

#include <streams.h>
#include <streams/pstream.h>

namespace {
constexpr ULONG kIntChars = 12;  // 11 digits (or a sign and 10) and a blank
}

// Writes a fixed width of 12 wide characters, 24 bytes, without a terminator: 42 becomes
// "00000000042 " and -42 becomes "-0000000042 ".
HRESULT WriteInt(IStream* pIStream, int n) {
  CheckPointer(pIStream, E_POINTER);
  char text[32];
  std::snprintf(text, sizeof text, "%011d ", n);
  WCHAR wide[kIntChars];
  for (ULONG i = 0; i < kIntChars; ++i) wide[i] = WCHAR(text[i]);
  ULONG written = 0;
  HRESULT hr = pIStream->Write(wide, sizeof wide, &written);
  // A short write that reports success is still turned into an error.
  if (SUCCEEDED(hr) && written != sizeof wide) hr = STG_E_MEDIUMFULL;
  return hr;
}

int ReadInt(IStream* pIStream, HRESULT& hr) {
  if (!pIStream) {
    hr = E_POINTER;
    return 0;
  }
  WCHAR wide[kIntChars];
  ULONG got = 0;
  hr = pIStream->Read(wide, sizeof wide, &got);
  if (FAILED(hr)) return 0;
  // Read can succeed with fewer bytes at the end of the stream, so the count is checked as well as
  // the closing blank.
  if (got != sizeof wide || wide[kIntChars - 1] != u' ') {
    hr = VFW_E_INVALID_FILE_FORMAT;
    return 0;
  }
  ULONG i = 0;
  bool negative = false;
  if (wide[0] == u'-') {
    negative = true;
    i = 1;
  }
  // The magnitude of -2147483648 does not fit an int, so the digits are summed in 64 bits and
  // negated before narrowing.
  long long value = 0;
  for (; i + 1 < kIntChars; ++i) {
    if (wide[i] < u'0' || wide[i] > u'9') {
      hr = VFW_E_INVALID_FILE_FORMAT;
      return 0;
    }
    value = value * 10 + (wide[i] - u'0');
  }
  hr = S_OK;
  return int(negative ? -value : value);
}

CPersistStream::CPersistStream(IUnknown*, HRESULT*) {}

CPersistStream::~CPersistStream() = default;

STDMETHODIMP CPersistStream::IsDirty() { return mPS_fDirty ? S_OK : S_FALSE; }

STDMETHODIMP CPersistStream::Load(LPSTREAM pStm) {
  CheckPointer(pStm, E_POINTER);
  HRESULT hr = S_OK;
  // The version is read first so that ReadFromStream can find it in mPS_dwFileVersion. Save writes
  // in the same order.
  mPS_dwFileVersion = DWORD(ReadInt(pStm, hr));
  if (FAILED(hr)) return hr;
  hr = ReadFromStream(pStm);
  if (SUCCEEDED(hr)) mPS_fDirty = FALSE;
  return hr;
}

STDMETHODIMP CPersistStream::Save(LPSTREAM pStm, BOOL fClearDirty) {
  CheckPointer(pStm, E_POINTER);
  HRESULT hr = WriteInt(pStm, int(GetSoftwareVersion()));
  if (FAILED(hr)) return hr;
  hr = WriteToStream(pStm);
  if (FAILED(hr)) return hr;
  // The dirty flag survives any failed write, and a successful one when the caller is only saving
  // a copy.
  if (fClearDirty) mPS_fDirty = FALSE;
  return S_OK;
}

STDMETHODIMP CPersistStream::GetSizeMax(ULARGE_INTEGER* pcbSize) {
  CheckPointer(pcbSize, E_POINTER);
  // The version takes 24 bytes, so a SizeMax of 100 gives 124. A negative SizeMax counts as 0.
  pcbSize->QuadPart = kIntChars * sizeof(WCHAR) + ULONGLONG(SizeMax() > 0 ? SizeMax() : 0);
  return S_OK;
}
