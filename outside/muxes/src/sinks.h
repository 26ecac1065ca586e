// The sinks: file writers for the byte streams of one kind of target, each under its own class.
#pragma once

#include <filewriter.h>
#include <zm_muxes.h>

namespace zmmux {

class StreamSink final : public zrdshow::FileWriter {
 public:
  // The DVD Image sink takes MPEG-2 program streams; the DVR sink takes program and transport
  // streams and any other byte stream.
  StreamSink(const CLSID& clsid, LPUNKNOWN pUnk, HRESULT* phr);
  HRESULT CheckStream(const CMediaType* pmt) override;

 private:
  bool dvd_;
};

template <const CLSID* C>
CUnknown* WINAPI CreateSink(LPUNKNOWN pUnk, HRESULT* phr) {
  CUnknown* f = new (std::nothrow) StreamSink(*C, pUnk, phr);
  if (!f && phr) *phr = E_OUTOFMEMORY;
  return f;
}

}  // namespace zmmux
