// Helpers of the writer and multiplexer tests: a source filter the test thread pushes samples
// through, a graph of the library's filter graph manager, and little-endian readers.
#pragma once

#include <gtest/gtest.h>

#include <control.h>
#include <evcode.h>
#include <streams.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <zr_sysfilters.h>

#include <cstring>
#include <string>
#include <vector>

#include "push_sink.h"
#include "system_objects.h"

namespace muxtest {

// The shared push source, with four buffers of 256 KB.
class PushSource final : public dstest::PushSource {
 public:
  explicit PushSource(const CMediaType& mt) : dstest::PushSource(mt, 4, 256 * 1024) {}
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
    if (!gb) return;
    gb->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    gb->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events));
    IMediaFilter* mf = nullptr;
    gb->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
    if (mf) {
      mf->SetSyncSource(nullptr);
      mf->Release();
    }
  }
  ~Graph() {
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
    while (events->GetEvent(&code, &a, &b, ms) == S_OK) {
      events->FreeEventParams(code, a, b);
      if (code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT) {
        if (p1) *p1 = a;
        return code;
      }
    }
    return 0;
  }
};

// A new `clsid` filter named `name` added to `g` and connected to a new file writer on `path`
// (overwriting); the filter stays held by the graph.
inline IBaseFilter* AddWithWriter(Graph& g, REFCLSID clsid, const char16_t* name, const std::string& path) {
  IBaseFilter* f = nullptr;
  EXPECT_EQ(S_OK, CreateSystemFilter(clsid, &f));
  EXPECT_EQ(S_OK, g.Add(f, name));
  f->Release();
  IBaseFilter* writer = nullptr;
  EXPECT_EQ(S_OK, CreateSystemFilter(CLSID_FileWriter, &writer));
  IFileSinkFilter2* sink = nullptr;
  writer->QueryInterface(IID_IFileSinkFilter2, reinterpret_cast<void**>(&sink));
  std::u16string file(path.begin(), path.end());
  EXPECT_EQ(S_OK, sink->SetFileName(file.c_str(), nullptr));
  sink->SetMode(AM_FILE_OVERWRITE);
  sink->Release();
  EXPECT_EQ(S_OK, g.Add(writer, u"File writer"));
  writer->Release();
  EXPECT_EQ(S_OK, g.Connect(f, writer));
  return f;
}

inline DWORD U32(const std::string& s, size_t at) {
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
