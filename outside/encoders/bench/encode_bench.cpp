// Encoding speed of our graph (file source, splitter, decoder, the H.264 and AAC encoders, an
// MP4 writer) on a clip, beside the time run.sh measures for the ffmpeg program with the same
// settings. Usage: zm_encode_bench <clip> <out.mp4> <threads> <bit rate> <module folder>
// The threads are the H.264 encoder's setting (0: its default); the decoder takes its default.
#include <streams.h>
#include <zr_sysfilters.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lavf_mux.h"
#include "zm_encoders.h"

namespace {

// Times one complete transcoding run and prints the seconds it took, or -1.000 when the run did
// not complete. The program registers the filters, creates them, applies the encoder settings,
// loads the clip, links the pins from the source towards the writer, and then waits for the
// graph's final event. Pin finds a free pin, Link connects it to the next filter, and Bind creates
// an encoder from its display name. Check reports a failed step on stderr, so stdout carries just
// the time.
bool Check(HRESULT hr, const char* what) {
  if (SUCCEEDED(hr)) return true;
  std::fprintf(stderr, "%s failed: 0x%08x\n", what, unsigned(hr));
  return false;
}

// Returns the first unconnected pin of the given direction, or null. The caller owns the
// reference. With a major type given, only the first media type the pin offers is compared, which
// is enough to tell a splitter's video pin from its audio pin.
IPin* Pin(IBaseFilter* f, PIN_DIRECTION dir, const GUID* major = nullptr) {
  IEnumPins* e = nullptr;
  f->EnumPins(&e);
  IPin* p = nullptr;
  while (e->Next(1, &p, nullptr) == S_OK) {
    PIN_DIRECTION d;
    p->QueryDirection(&d);
    IPin* peer = nullptr;
    // ConnectedTo succeeds only on a connected pin, so any other result means the pin is free.
    bool free = p->ConnectedTo(&peer) != S_OK;
    if (peer) peer->Release();
    bool match = d == dir && free;
    if (match && major) {
      IEnumMediaTypes* t = nullptr;
      p->EnumMediaTypes(&t);
      AM_MEDIA_TYPE* mt = nullptr;
      match = t->Next(1, &mt, nullptr) == S_OK && IsEqualGUID(mt->majortype, *major);
      if (mt) DeleteMediaType(mt);
      t->Release();
    }
    if (match) break;
    p->Release();
    // Resetting the pointer makes the function return null when the enumeration ends without a
    // match.
    p = nullptr;
  }
  e->Release();
  return p;
}

// Takes over the caller's reference to the output pin, so the result of Pin can be passed in
// directly. The input is the first one still free, which lets two calls with the same filter fill
// two inputs.
HRESULT Link(IGraphBuilder* g, IPin* out, IBaseFilter* to) {
  IPin* in = Pin(to, PINDIR_INPUT);
  HRESULT hr = in ? g->ConnectDirect(out, in, nullptr) : E_FAIL;
  if (in) in->Release();
  out->Release();
  return hr;
}

// Creates a filter from its moniker name, which works only once the encoder's module has
// registered itself. On success the caller owns the filter.
HRESULT Bind(const std::u16string& name, IBaseFilter** f) {
  IBindCtx* ctx = nullptr;
  CreateBindCtx(0, &ctx);
  IMoniker* m = nullptr;
  ULONG eaten = 0;
  HRESULT hr = MkParseDisplayName(ctx, name.c_str(), &eaten, &m);
  if (SUCCEEDED(hr)) hr = m->BindToObject(ctx, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(f));
  if (m) m->Release();
  ctx->Release();
  return hr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: zm_encode_bench <clip> <out.mp4> <threads> <bit rate> <module folder>\n");
    return 2;
  }
  std::string clip = argv[1], out = argv[2], folder = argv[5];
  int threads = std::atoi(argv[3]);
  LONG bitRate = std::atol(argv[4]);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (!Check(RegisterSystemFilters(TRUE), "system filters")) return 1;
  // Registration has to come before the Bind calls below, which look the encoders up by category
  // and name. The modules stay loaded because the filters run code inside them.
  for (const char* m : {"ZMH264Enc.so", "ZMAACEnc.so"}) {
    HMODULE h = LoadLibraryA((folder + "/" + m).c_str());
    auto reg = h ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(h, "DllRegisterServer")) : nullptr;
    if (!reg || !Check(reg(), m)) return 1;
  }
  IClassFactory* factory = nullptr;
  IGraphBuilder* g = nullptr;
  if (!Check(DllGetClassObject(CLSID_FilterGraph, IID_IClassFactory, reinterpret_cast<void**>(&factory)), "graph"))
    return 1;
  factory->CreateInstance(nullptr, IID_IGraphBuilder, reinterpret_cast<void**>(&g));
  factory->Release();
  IMediaFilter* mf = nullptr;
  g->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
  mf->SetSyncSource(nullptr);  // as fast as it goes
  mf->Release();

  IBaseFilter *reader = nullptr, *splitter = nullptr, *dec = nullptr, *venc = nullptr, *aenc = nullptr;
  bool ok = Check(CreateSystemFilter(CLSID_AsyncReader, &reader), "source") &&
            Check(CreateSystemFilter(CLSID_ZrFFmpegSplitter, &splitter), "splitter") &&
            Check(CreateSystemFilter(CLSID_ZrFFmpegVideoDecoder, &dec), "decoder") &&
            Check(Bind(u"@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\" ZM_H264_ENCODER_NAME, &venc), "H.264") &&
            Check(Bind(u"@device:sw:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\{E2B7DD70-38C5-11D5-91F6-00104BDB8FF9}", &aenc),
                  "AAC");
  if (!ok) return 1;
  // The settings run.sh gives ffmpeg: average bit rate, Main profile, no B-frames, key frames
  // every 10 s (250 frames at 25 fps), best quantizer 10; AAC LC at 128 kbit/s, 48 kHz stereo.
  IZMH264Encoder* h264 = nullptr;
  // The settings go in before any pins are linked, so that the media types agreed on while
  // connecting already reflect them.
  venc->QueryInterface(IID_IZMH264Encoder, reinterpret_cast<void**>(&h264));
  h264->put_SettingF(0);
  h264->put_BitRate(bitRate);
  h264->put_SettingC(1);
  h264->put_SettingB(0);
  h264->put_SettingG(10);
  h264->put_QualityLevel(10);
  h264->put_SettingE(threads);
  h264->Release();
  IZMAACEncoder* aac = nullptr;
  aenc->QueryInterface(IID_IZMAACEncoder, reinterpret_cast<void**>(&aac));
  aac->put_BitRate(128);
  aac->put_SampleRate(48000);
  aac->put_Channels(2);
  aac->Release();
  auto* mux = new enctest::LavfMux(out, "mp4", 2);
  // This reference is ours, beside the graph's own, and is given back in the release loop at the
  // end.
  mux->AddRef();
  g->AddFilter(reader, u"source");
  g->AddFilter(splitter, u"splitter");
  g->AddFilter(dec, u"decoder");
  g->AddFilter(venc, u"H.264");
  g->AddFilter(aenc, u"AAC");
  g->AddFilter(mux, u"mux");
  IFileSourceFilter* fs = nullptr;
  reader->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&fs));
  std::u16string name(clip.begin(), clip.end());
  ok = Check(fs->Load(name.c_str(), nullptr), "load");
  fs->Release();
  // Links run from upstream to downstream because a filter needs its input type before it can
  // offer an output type. The first failure skips the links that follow.
  ok = ok && Check(Link(g, Pin(reader, PINDIR_OUTPUT), splitter), "source -> splitter") &&
       Check(Link(g, Pin(splitter, PINDIR_OUTPUT, &MEDIATYPE_Video), dec), "splitter -> decoder") &&
       Check(Link(g, Pin(dec, PINDIR_OUTPUT), venc), "decoder -> H.264") &&
       Check(Link(g, Pin(venc, PINDIR_OUTPUT), mux), "H.264 -> mux") &&
       Check(Link(g, Pin(splitter, PINDIR_OUTPUT, &MEDIATYPE_Audio), aenc), "splitter -> AAC") &&
       Check(Link(g, Pin(aenc, PINDIR_OUTPUT), mux), "AAC -> mux");
  if (!ok) return 1;
  IMediaControl* control = nullptr;
  IMediaEvent* events = nullptr;
  g->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  g->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
  // The clock starts after loading and linking, so the result covers running the graph and not
  // building it.
  auto t0 = std::chrono::steady_clock::now();
  if (!Check(control->Run(), "run")) return 1;
  LONG code = 0;
  LONG_PTR p1, p2;
  // The limit of 600000 ms, ten minutes, applies to each wait and not to the whole run. A timeout
  // leaves the loop without EC_COMPLETE and so counts as a failure.
  while (events->GetEvent(&code, &p1, &p2, 600000) == S_OK) {
    events->FreeEventParams(code, p1, p2);
    if (code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT) break;
  }
  // Taken before Stop, so that shutting the graph down is not measured.
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  control->Stop();
  std::printf("%.3f\n", code == EC_COMPLETE ? seconds : -1.0);
  for (IBaseFilter* f : {reader, splitter, dec, venc, aenc, static_cast<IBaseFilter*>(mux)}) {
    g->RemoveFilter(f);
    f->Release();
  }
  events->Release();
  control->Release();
  // The last interfaces are released before CoUninitialize, since COM objects must not outlive it.
  g->Release();
  RegisterSystemFilters(FALSE);
  CoUninitialize();
  return code == EC_COMPLETE ? 0 : 1;
}
