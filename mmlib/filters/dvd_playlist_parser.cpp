// The DVD playlist parser filter and its input pin.
#include "filters/dvd_playlist_parser.h"

#include "media/settings_backends.h"
#include "server/com_server.h"

// ---- the input pin ----

CDVDInputPin::CDVDInputPin(CzrmmDVDPlaylistParser* filter, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin(TEXT("DVD playlist input"), filter, lock, phr, u"Input"), filter_(filter) {}

// The reader is still held here only when the pin goes away without BreakConnect having run, since
// BreakConnect clears the pointer.
CDVDInputPin::~CDVDInputPin() {
  if (reader_) reader_->Release();
}

// Compares the subtype alone; the major type and the format block have no say.
HRESULT CDVDInputPin::CheckMediaType(const CMediaType* mt) {
  CheckPointer(mt, E_POINTER);
  return IsEqualGUID(mt->subtype, zrmm::MEDIASUBTYPE_zrmmDVDPlaylist) ? S_OK : E_FAIL;
}

// Reads the playlist before the base class completes the connection, so a stream that is no
// playlist, or whose folder fails to load, refuses the connection. The reference from
// QueryInterface passes to reader_ on success and is released on failure.
HRESULT CDVDInputPin::CompleteConnect(IPin* receivePin) {
  if (reader_) return VFW_E_ALREADY_CONNECTED;
  CheckPointer(receivePin, E_POINTER);
  IAsyncReader* reader = nullptr;
  HRESULT hr = receivePin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&reader));
  if (FAILED(hr)) return hr;
  {
    CSerializeAsyncReader in;
    hr = in.Attach(reader);
    if (SUCCEEDED(hr)) {
      {
        // The state lock covers the reading alone: ResetPlayback takes the filter lock before the
        // state lock, so it has to wait until this scope ends.
        CAutoLock state(&filter_->StateLock());
        hr = filter_->ReadPlaylist(in);
      }
      if (hr == S_FALSE) hr = VFW_E_INVALID_FILE_FORMAT;  // no playlist root in the stream
      // Runs after a failed read too, because the read may already have cleared the selection or
      // replaced the titles, and the duration must follow them.
      filter_->ResetPlayback();
    }
  }
  if (SUCCEEDED(hr)) hr = CBaseInputPin::CompleteConnect(receivePin);
  if (FAILED(hr)) {
    reader->Release();
    return hr;
  }
  reader_ = reader;
  return S_OK;
}

// The base class may also call this for a connection that was not completed, so reader_ can be
// null here.
HRESULT CDVDInputPin::BreakConnect() {
  if (reader_) reader_->Release();
  reader_ = nullptr;
  return CBaseInputPin::BreakConnect();
}

// ---- the filter ----

CUnknown* WINAPI CzrmmDVDPlaylistParser::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  return CreateFilterObject<CzrmmDVDPlaylistParser>(outer, phr);
}

CzrmmDVDPlaylistParser::CzrmmDVDPlaylistParser(LPUNKNOWN outer, HRESULT* phr)
    : CzrmmDVDSourceFilter(TEXT("zrmmDVDPlaylist"), u"zrmmDVDPlaylist", zrmm::CLSID_zrmmDVDPlaylistParser, outer,
                           phr) {}

// Stops the worker while the derived object is still whole; the base destructor's own Stop then
// finds the filter stopped and returns at once. The input pin refers to the filter and its lock,
// so it goes before the base class.
CzrmmDVDPlaylistParser::~CzrmmDVDPlaylistParser() {
  Stop();
  m_input.reset();
}

STDMETHODIMP CzrmmDVDPlaylistParser::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  // IDispatch leads to the playlist interface here, not to the one the plain source would give.
  if (IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_IzrmmDVDPlaylistParser))
    return GetInterface(static_cast<IzrmmDVDPlaylistParser*>(&m_dispatch), ppv);
  if (IsEqualIID(riid, IID_IFileSourceFilter) || IsEqualIID(riid, IID_IzrmmDVDSource)) {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  return CzrmmDVDSourceFilter::NonDelegatingQueryInterface(riid, ppv);
}

// The input pin is made on the first call, whatever `n` is. Other numbers move down by one for the
// source: pin 3 here is its pin 2, and a number out of range ends as null there.
CBasePin* CzrmmDVDPlaylistParser::GetPin(int n) {
  CAutoLock lock(m_pLock);
  if (!m_input) {
    HRESULT hr = S_OK;
    m_input.reset(new (std::nothrow) CDVDInputPin(this, m_pLock, &hr));
    if (!m_input || FAILED(hr)) {
      m_input.reset();
      return nullptr;
    }
  }
  return n == 0 ? m_input.get() : CzrmmDVDSourceFilter::GetPin(n - 1);
}

// The three IUnknown methods go to the filter's owner, so the dispatch object has no reference
// count of its own and shares the identity of an aggregating object.
STDMETHODIMP CzrmmDVDPlaylistParser::PlaylistDispatch::QueryInterface(REFIID riid, void** ppv) {
  return owner_->GetOwner()->QueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) CzrmmDVDPlaylistParser::PlaylistDispatch::AddRef() { return owner_->GetOwner()->AddRef(); }

STDMETHODIMP_(ULONG) CzrmmDVDPlaylistParser::PlaylistDispatch::Release() { return owner_->GetOwner()->Release(); }

STDMETHODIMP CzrmmDVDPlaylistParser::PlaylistDispatch::GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) {
  CheckPointer(info, E_POINTER);
  *info = nullptr;
  if (index != 0) return TYPE_E_ELEMENTNOTFOUND;
  return ATL::IDispatchImpl<IzrmmDVDPlaylistParser>::GetTypeInfo(index, lcid, info);
}

ZRMM_TEMPLATE_CREATOR(zrmm::CLSID_zrmmDVDPlaylistParser, CzrmmDVDPlaylistParser::CreateInstance);
