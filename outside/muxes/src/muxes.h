// The multiplexers of the module: one class over the writing core for the formats of the
// module's table, and the ISO multiplexer with its settings.
#pragma once

#include <ff_mux.h>
#include <zm_muxes.h>

#include <string>

namespace zmmux {

enum class Kind { Iso, Mpeg1System, Mpeg2Program, Mpeg2Transport, Flv, Mxf, Mkv, Ogg, Network };

// One row of the module's table.
struct MuxEntry {
  Kind kind;
  const CLSID* clsid;
  const char16_t* name;
  zrdshow::MuxFormat format;
};

// The table, in registration order, and its length.
const MuxEntry* MuxTable(size_t* count);
const MuxEntry* FindMux(const CLSID& clsid);

class Mux : public zrdshow::FFMux {
 public:
  Mux(const MuxEntry& entry, LPUNKNOWN pUnk, HRESULT* phr);

 protected:
  HRESULT AcceptCodec(const zrff::CodecSetup& codec) override;
  const char* MuxerFor(const std::vector<AVCodecID>& codecs) override;
  void Configure(AVFormatContext* ctx, AVDictionary** options, bool readBack) override;
  bool FirstPacketIsEarliest() const override { return entry_.kind == Kind::Flv; }
  bool VideoLeads() const override { return entry_.kind == Kind::Mxf; }
  bool PlacesByOrder() const override { return entry_.kind == Kind::Mxf; }

  const MuxEntry& entry_;
};

class IsoMux final : public Mux, public IZMIsoMux {
 public:
  IsoMux(LPUNKNOWN pUnk, HRESULT* phr);
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  STDMETHODIMP put_Title(BSTR title) override;
  STDMETHODIMP put_SettingA(LONG mode) override;

 protected:
  const char* MuxerFor(const std::vector<AVCodecID>& codecs) override;
  void Configure(AVFormatContext* ctx, AVDictionary** options, bool readBack) override;

 private:
  std::string title_;  // UTF-8
  LONG mode_ = ZMIso_MP4;
};

// Creators for the class table: every multiplexer of the table by its class.
template <const CLSID* C>
CUnknown* WINAPI CreateMux(LPUNKNOWN pUnk, HRESULT* phr) {
  const MuxEntry* e = FindMux(*C);
  CUnknown* f = nullptr;
  if (e && e->kind == Kind::Iso) f = new (std::nothrow) IsoMux(pUnk, phr);
  else if (e) f = new (std::nothrow) Mux(*e, pUnk, phr);
  if (!f && phr) *phr = E_OUTOFMEMORY;
  return f;
}

}  // namespace zmmux
