// Helpers of the writer and multiplexer tests: a source filter the test thread pushes samples
// through, a graph of the library's filter graph manager, and little-endian readers.
#pragma once

#include <control.h>
#include <evcode.h>
#include <streams.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <cstring>
#include <string>
#include <vector>

#include "system_objects.h"

namespace muxtest {

// Lets a test drive a filter chain from its own thread and look at the bytes that come out. A test
// adds a PushSource and the filters under test to a Graph, connects them, starts the graph, pushes
// samples, calls End and then waits for the closing event. Pushing needs a connected pin and a
// graph that is paused or running, because the buffers come from the connection's allocator.
class PushSource;

class PushPin final : public CBaseOutputPin {
 public:
  PushPin(CBaseFilter* f, CCritSec* lock, HRESULT* phr, const CMediaType& mt)
      : CBaseOutputPin(NAME("push pin"), f, lock, phr, u"Out"), mt_(mt) {}
  // The whole type must match, format block included, so a connection can only settle on mt_.
  HRESULT CheckMediaType(const CMediaType* pmt) override { return *pmt == mt_ ? S_OK : VFW_E_TYPE_NOT_ACCEPTED; }
  HRESULT GetMediaType(int i, CMediaType* pmt) override {
    if (i < 0) return E_INVALIDARG;
    if (i > 0) return VFW_S_NO_MORE_ITEMS;
    *pmt = mt_;
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* a, ALLOCATOR_PROPERTIES* p) override {
    // These are minimums: a request for 1 buffer of 4096 bytes becomes 4 of 262144, while larger
    // wishes stand.
    p->cBuffers = std::max<LONG>(p->cBuffers, 4);
    p->cbBuffer = std::max<LONG>(p->cbBuffer, 256 * 1024);
    if (p->cbAlign < 1) p->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    return a->SetProperties(p, &actual);
  }
  CMediaType mt_;
};

// Pushes what the test gives it, on the test's thread.
class PushSource final : public CBaseFilter {
 public:
  explicit PushSource(const CMediaType& mt) : CBaseFilter(NAME("push source"), nullptr, &lock_, GUID_NULL), pin(this, &lock_, &hr_, mt) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &pin : nullptr; }

  // Start/stop times when start >= 0; no time otherwise. Negative stop: start only.
  HRESULT Push(const std::string& bytes, REFERENCE_TIME start, REFERENCE_TIME stop, bool sync = true) {
    IMediaSample* s = nullptr;
    // Waits while all buffers are still held downstream, so the test thread can block here.
    HRESULT hr = pin.GetDeliveryBuffer(&s, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* p = nullptr;
    s->GetPointer(&p);
    // The payload must fit the agreed buffer; a larger one is refused whole, and the sample goes
    // back to the allocator.
    if (LONG(bytes.size()) > s->GetSize()) {
      s->Release();
      return E_FAIL;
    }
    std::memcpy(p, bytes.data(), bytes.size());
    s->SetActualDataLength(LONG(bytes.size()));
    if (start >= 0) s->SetTime(&start, stop >= 0 ? &stop : nullptr);
    s->SetSyncPoint(sync ? TRUE : FALSE);
    hr = pin.Deliver(s);
    s->Release();
    return hr;
  }
  HRESULT End() { return pin.DeliverEndOfStream(); }

  PushPin pin;

 private:
  CCritSec lock_;
  HRESULT hr_ = S_OK;
};

inline CMediaType StreamType(const GUID& sub = MEDIASUBTYPE_NULL) {
  CMediaType mt;
  mt.InitMediaType();
  mt.SetType(&MEDIATYPE_Stream);
  mt.SetSubtype(&sub);
  mt.SetFormatType(&GUID_NULL);
  return mt;
}

inline CMediaType PcmType(WORD channels, DWORD rate, WORD bits) {
  WAVEFORMATEX w{};
  w.wFormatTag = WAVE_FORMAT_PCM;
  w.nChannels = channels;
  w.nSamplesPerSec = rate;
  w.wBitsPerSample = bits;
  // For 2 channels of 16 bits at 44100 Hz this gives 4 bytes per block and 176400 bytes per
  // second.
  w.nBlockAlign = WORD(channels * bits / 8);
  w.nAvgBytesPerSec = rate * w.nBlockAlign;
  w.cbSize = 0;
  CMediaType mt;
  CreateAudioMediaType(&w, &mt, TRUE);
  return mt;
}

// A graph of the library's graph manager without a clock.
struct Graph {
  IGraphBuilder* gb = nullptr;
  IMediaControl* control = nullptr;
  IMediaEventEx* events = nullptr;
  std::vector<IBaseFilter*> held;

  Graph() {
    dshowtest::CreateSystemObject(CLSID_FilterGraph, IID_IGraphBuilder, reinterpret_cast<void**>(&gb));
    // After a failed creation every pointer stays null; Add and Connect need gb to be set.
    if (!gb) return;
    gb->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    gb->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events));
    IMediaFilter* mf = nullptr;
    gb->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
    if (mf) {
      // An explicit null clock keeps the graph from choosing one itself, so filters have no clock
      // to wait on.
      mf->SetSyncSource(nullptr);
      mf->Release();
    }
  }
  ~Graph() {
    // Streaming ends before any filter is taken out, and gb goes last because RemoveFilter needs
    // it.
    if (control) control->Stop();
    for (IBaseFilter* f : held) {
      gb->RemoveFilter(f);
      f->Release();
    }
    if (events) events->Release();
    if (control) control->Release();
    if (gb) gb->Release();
  }
  HRESULT Add(IBaseFilter* f, const char16_t* name) {
    // The graph object keeps its own reference even when AddFilter fails; the destructor gives it
    // back.
    f->AddRef();
    held.push_back(f);
    return gb->AddFilter(f, name);
  }
  static IPin* PinOf(IBaseFilter* f, PIN_DIRECTION dir, int skip = 0) {
    IEnumPins* e = nullptr;
    f->EnumPins(&e);
    IPin* p = nullptr;
    IPin* found = nullptr;
    while (!found && e->Next(1, &p, nullptr) == S_OK) {
      PIN_DIRECTION d;
      p->QueryDirection(&d);
      IPin* peer = nullptr;
      bool free = p->ConnectedTo(&peer) != S_OK;
      if (peer) peer->Release();
      // skip counts down only on free pins of the right direction: with skip 1 the first match is
      // released and the second returned. The caller owns the reference of the returned pin.
      if (d == dir && free && skip-- == 0) found = p;
      else p->Release();
    }
    e->Release();
    return found;
  }
  // Connects the first free output of `from` to the first free input of `to`.
  HRESULT Connect(IBaseFilter* from, IBaseFilter* to) {
    IPin* o = PinOf(from, PINDIR_OUTPUT);
    IPin* i = PinOf(to, PINDIR_INPUT);
    // A null type leaves the choice to the two pins, and ConnectDirect puts no other filter
    // between them.
    HRESULT hr = (o && i) ? gb->ConnectDirect(o, i, nullptr) : E_FAIL;
    if (o) o->Release();
    if (i) i->Release();
    return hr;
  }
  // Events until EC_COMPLETE, EC_ERRORABORT or EC_USERABORT (or the time-out): the code, and
  // the first parameter through p1.
  LONG WaitEnd(LONG_PTR* p1 = nullptr, LONG ms = 30000) {
    LONG code = 0;
    LONG_PTR a = 0, b = 0;
    // The time-out applies to each wait for an event, so other events arriving can stretch the
    // total beyond ms.
    while (events->GetEvent(&code, &a, &b, ms) == S_OK) {
      events->FreeEventParams(code, a, b);
      if (code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT) {
        if (p1) *p1 = a;
        return code;
      }
    }
    // 0 stands for a time-out or a failed wait.
    return 0;
  }
};

inline DWORD U32(const std::string& s, size_t at) {
  // The BYTE casts stop sign extension of chars from 0x80 up. Bytes 2c 01 00 00 give 300; at + 3
  // must lie inside the string.
  return DWORD(BYTE(s[at])) | DWORD(BYTE(s[at + 1])) << 8 | DWORD(BYTE(s[at + 2])) << 16 | DWORD(BYTE(s[at + 3])) << 24;
}

inline std::string Hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string h;
  for (unsigned char c : s) {
    h += d[c >> 4];
    h += d[c & 15];
  }
  return h;
}

}  // namespace muxtest
