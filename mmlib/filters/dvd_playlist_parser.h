// The DVD playlist parser: the DVD source fed by a playlist file (.dvp) instead of a folder. The
// system's file source reads the file; the parser's input pin reads the whole playlist through
// IAsyncReader when it connects, loads the folder the playlist names with its selection, and the
// three output pins stream the DVD like the plain source. The playlist alone decides what is
// played: the parser answers neither IFileSourceFilter nor IzrmmDVDSource.
#pragma once

#include "filters/dvd_source.h"

// A dispatch interface without members.
ZR_INTERFACE(IzrmmDVDPlaylistParser, "001710B4-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {};

class CzrmmDVDPlaylistParser;

// "Input": takes a stream of the playlist subtype from a pin that offers IAsyncReader. Samples
// pushed into it are not used.
class CDVDInputPin final : public CBaseInputPin {
 public:
  CDVDInputPin(CzrmmDVDPlaylistParser* filter, CCritSec* lock, HRESULT* phr);
  ~CDVDInputPin() override;

  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT BreakConnect() override;
  STDMETHODIMP EndOfStream() override { return S_OK; }
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }

 private:
  CzrmmDVDPlaylistParser* filter_;
  IAsyncReader* reader_ = nullptr;  // the upstream reader while connected
};

class CzrmmDVDPlaylistParser final : public CzrmmDVDSourceFilter {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  CzrmmDVDPlaylistParser(LPUNKNOWN outer, HRESULT* phr);
  ~CzrmmDVDPlaylistParser() override;

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  // Pin 0 is the input; pins 1-3 are the source's video, audio and subpicture pins.
  int GetPinCount() override { return 4; }
  CBasePin* GetPin(int n) override;

 private:
  // IDispatch of IzrmmDVDPlaylistParser, on the filter's identity.
  class PlaylistDispatch final : public ATL::IDispatchImpl<IzrmmDVDPlaylistParser> {
   public:
    explicit PlaylistDispatch(CzrmmDVDPlaylistParser* owner) : owner_(owner) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // Only type information 0.
    STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;

   private:
    CzrmmDVDPlaylistParser* owner_;
  };

  PlaylistDispatch m_dispatch{this};
  std::unique_ptr<CDVDInputPin> m_input;
};
