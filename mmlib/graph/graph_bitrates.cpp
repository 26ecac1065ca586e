// CGraphBuilder: the bit rate entering a filter (from the encoders upstream or the media types
// of its inputs) and the bytes a sink has written.
#include "graph/graph_builder.h"

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "graph/graph_walk.h"
#include "graph/maker_interfaces.h"
#include "win32/text.h"

using namespace graphwalk;

namespace {

// Frame durations (100-ns units) by the encoders' frame-rate index.
constexpr LONGLONG kFrameDurations[] = {417083, 416667, 400000, 333667, 333333, 200000, 166833, 166667};

// Audio format types whose block holds the byte rate at offset 4.
const GUID kByteRateFormats[] = {
    {0x6BDDFA7E, 0x9F22, 0x46A9, {0xAB, 0x5E, 0x88, 0x4E, 0xFF, 0x29, 0x4D, 0x9F}},
    {0xB36E107F, 0xA938, 0x4387, {0x93, 0xC7, 0x55, 0xE9, 0x66, 0x75, 0x74, 0x73}},
};

// Reads a field by copying, so the offset need not be aligned for T. There is no bounds check: the
// caller must have compared cbFormat with the end of the field.
template <class T>
T At(const AM_MEDIA_TYPE& mt, size_t offset) {
  T v{};
  std::memcpy(&v, mt.pbFormat + offset, sizeof v);
  return v;
}

// Video: the header's bit rate, else the image size over the frame time.
LONGLONG VideoBitRate(const AM_MEDIA_TYPE& mt, size_t imageSizeOffset) {
  // Both video header layouts agree up to here, with the bit rate at 32 and the frame time at 40;
  // only the image header moves, hence the offset parameter.
  DWORD rate = At<DWORD>(mt, 32);
  if (rate) return rate;
  LONGLONG perFrame = At<LONGLONG>(mt, 40);
  // Without a frame time there is nothing to divide by, and 0 stands for an unknown rate.
  // Otherwise the factor is 8 bits times 10,000,000 units per second: 460800 bytes at 400000 units
  // a frame give 92160000 bits per second.
  if (!perFrame) return 0;
  return LONGLONG(At<DWORD>(mt, imageSizeOffset)) * 80000000LL / perFrame;
}

// Returns 0 for a type it cannot read. The size checks guard the fixed offsets: 88 is a 48-byte
// header plus a 40-byte image header, 112 is 72 plus 40, and the image size lies 20 bytes into the
// image header.
LONGLONG TypeBitRate(const AM_MEDIA_TYPE& mt) {
  if (!mt.pbFormat) return 0;
  if (IsEqualGUID(mt.majortype, MEDIATYPE_Video)) {
    if ((IsEqualGUID(mt.formattype, FORMAT_VideoInfo) || IsEqualGUID(mt.formattype, FORMAT_MPEGVideo)) &&
        mt.cbFormat >= 88)
      return VideoBitRate(mt, 48 + 20);
    if ((IsEqualGUID(mt.formattype, FORMAT_VideoInfo2) || IsEqualGUID(mt.formattype, FORMAT_MPEG2Video)) &&
        mt.cbFormat >= 112)
      return VideoBitRate(mt, 72 + 20);
    return 0;
  }
  if (IsEqualGUID(mt.majortype, MEDIATYPE_Audio)) {
    if (IsEqualGUID(mt.formattype, FORMAT_WaveFormatEx) && mt.cbFormat >= 18) return LONGLONG(At<DWORD>(mt, 8)) * 8;
    for (const GUID& g : kByteRateFormats)
      if (IsEqualGUID(mt.formattype, g) && mt.cbFormat >= 24) return LONGLONG(At<DWORD>(mt, 4)) * 8;
  }
  return 0;
}

// The three queries of either encoder interface.
struct EncoderQueries {
  // The first interface wins when it is set; otherwise second is used unchecked, so one of the two
  // must be held before a query.
  CGraphRef<IZREncoderControl> first;
  CGraphRef<IZREncoderControl2> second;
  HRESULT BitRate(LONG* v) { return first ? first->get_BitRate(v) : second->get_BitRate(v); }
  HRESULT FrameRate(LONG* v) { return first ? first->get_FrameRate(v) : second->get_FrameRate(v); }
  HRESULT Gop(LONG* v) { return first ? first->get_IFrames(v) : second->get_IFrames(v); }
};

}  // namespace

// Prefers the rate set in an encoder upstream and falls back to the connection's media type. The
// result is cleared first, so a failure after the pointer check leaves 0.
HRESULT CGraphBuilder::GetPinBitRate(IPin* pin, LONGLONG* bitsPerSecond) {
  if (!pin || !bitsPerSecond) return E_POINTER;
  *bitsPerSecond = 0;
  EncoderQueries encoder;
  if (FAILED(FindInterfaceUpstream(pin, IID_IZREncoderControl, encoder.first.put_void())) || !encoder.first) {
    encoder.first.reset();
    if (FAILED(FindInterfaceUpstream(pin, IID_IZREncoderControl2, encoder.second.put_void())))
      encoder.second.reset();
  }
  if (!encoder.first && !encoder.second) {
    AM_MEDIA_TYPE mt{};
    HRESULT hr = pin->ConnectionMediaType(&mt);
    if (FAILED(hr)) return hr;
    *bitsPerSecond = TypeBitRate(mt);
    // The format block is freed only after TypeBitRate has read it.
    FreeType(mt);
    return S_OK;
  }
  LONG rate = 0;
  HRESULT hr = encoder.BitRate(&rate);
  if (FAILED(hr)) return hr;
  LONGLONG total = rate;
  CGraphRef<IZRMuxOutput> mux;
  // Only a stream that reaches a mux gets the pack overhead. A pack is 16384 bits; with index 2
  // (400000 units) and 12 frames a group this adds 163840000000 / 4800000 = 34133 bits per second.
  // An index outside the table or a group below 1 adds nothing, which also rules out division by
  // zero.
  if (SUCCEEDED(FindInterfaceDownstream(pin, IID_IZRMuxOutput, mux.put_void())) && mux) {
    LONG index = 0, gop = 0;
    hr = encoder.FrameRate(&index);
    if (FAILED(hr)) return hr;
    hr = encoder.Gop(&gop);
    if (FAILED(hr)) return hr;
    // One 2048-byte pack per group of pictures.
    if (index >= 0 && index < LONG(std::size(kFrameDurations)) && gop >= 1)
      total += 163840000000LL / (kFrameDurations[index] * gop);
  }
  *bitsPerSecond = total;
  return S_OK;
}

// A positive rate from a reporter downstream is taken as it is; otherwise the rates of the
// connected inputs are summed. No such input gives 0 with S_OK.
HRESULT CGraphBuilder::EstimateBitRate(IBaseFilter* filter, LONGLONG* bitsPerSecond) {
  if (!filter || !bitsPerSecond) return E_POINTER;
  *bitsPerSecond = 0;
  CGraphRef<IZRBitRate> reporter;
  if (SUCCEEDED(FindInterfaceDownstreamOfFilter(filter, IID_IZRBitRate, reporter.put_void())) && reporter) {
    LONG rate = reporter->GetBitRate();
    if (rate > 0) {
      *bitsPerSecond = rate;
      return S_OK;
    }
  }
  std::vector<CGraphRef<IPin>> pins;
  Pins(filter, pins);
  LONGLONG sum = 0;
  for (auto& p : pins) {
    // An unconnected input has no media type, so asking for its rate could fail the whole
    // estimate.
    if (Direction(p.get()) != PINDIR_INPUT || !Peer(p.get())) continue;
    LONGLONG rate = 0;
    HRESULT hr = GetPinBitRate(p.get(), &rate);
    // One failing pin ends the estimate with the result still 0 rather than a partial sum.
    if (FAILED(hr)) return hr;
    sum += rate;
  }
  *bitsPerSecond = sum;
  return S_OK;
}

HRESULT GetMuxOutputSize(IBaseFilter* filter, LONGLONG* bytes) {
  if (!filter || !bytes) return E_POINTER;
  CGraphRef<IZRMuxOutput> mux;
  HRESULT hr = filter->QueryInterface(IID_IZRMuxOutput, mux.put_void());
  if (FAILED(hr)) return hr;
  if (!mux) return E_NOINTERFACE;
  // The size arrives as two signed halves. The low one goes through DWORD so that it is not
  // subtracted once its top bit is set: high 1 and low -1 make 8589934591.
  LONG high = 0, low = 0;
  hr = mux->GetOutputSize(&high, &low);
  if (FAILED(hr)) return hr;
  *bytes = LONGLONG(high) * 4294967296LL + LONGLONG(DWORD(low));
  return hr;
}

// Hands out the stream of the first input pin that offers one; the caller owns the reference.
HRESULT FindInputStreamPin(IBaseFilter* filter, IStream** ppStream) {
  if (!filter || !ppStream) return E_POINTER;
  *ppStream = nullptr;
  std::vector<CGraphRef<IPin>> pins;
  Pins(filter, pins);
  for (auto& p : pins)
    if (Direction(p.get()) == PINDIR_INPUT && SUCCEEDED(p->QueryInterface(IID_IStream, reinterpret_cast<void**>(ppStream))) &&
        *ppStream)
      return S_OK;
  *ppStream = nullptr;
  return E_NOTIMPL;
}

HRESULT CGraphBuilder::GetInputStreamSize(IBaseFilter* filter, LONGLONG* bytes) {
  if (!filter || !bytes) return E_POINTER;
  CGraphRef<IStream> stream;
  HRESULT hr = FindInputStreamPin(filter, stream.put());
  if (FAILED(hr)) return hr;
  STATSTG stat{};
  // STATFLAG_NONAME keeps Stat from allocating a name that would have to be freed here.
  hr = stream->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) return hr;
  *bytes = LONGLONG(stat.cbSize.QuadPart);
  return hr;
}

HRESULT CGraphBuilder::GetSinkFileSize(IBaseFilter* filter, LONGLONG* bytes) {
  if (!filter || !bytes) return E_POINTER;
  LPWSTR name = nullptr;
  HRESULT hr = GetSinkFileName(filter, &name);
  if (FAILED(hr)) return hr;
  // The path is copied before the task memory is released; a null name becomes an empty path,
  // refused below.
  std::string path = name ? win32::Utf16ToUtf8(name) : std::string();
  CoTaskMemFree(name);
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return E_NOTIMPL;
  *bytes = LONGLONG(st.st_size);
  return S_OK;
}

// Tries the mux's own count, then the stream behind an input pin, then the file on disk. Any
// failure moves on to the next source, so the caller sees only E_NOTIMPL when all three fail, and
// *bytes is not cleared beforehand.
HRESULT CGraphBuilder::GetSinkOutputSize(IBaseFilter* sink, LONGLONG* bytes) {
  if (!sink || !bytes) return E_POINTER;
  if (SUCCEEDED(GetMuxOutputSize(sink, bytes))) return S_OK;
  if (SUCCEEDED(GetInputStreamSize(sink, bytes))) return S_OK;
  if (SUCCEEDED(GetSinkFileSize(sink, bytes))) return S_OK;
  return E_NOTIMPL;
}
