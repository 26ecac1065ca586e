// CPU per frame of the resize processor: 1080p I420 pictures pushed through the filter (loaded
// from its module, no registry) into a sink, less the same push without the filter; the least of
// three rounds.
//   zmvproc_resize_bench <ZMVProc.so> <raw 1920x1080 yuv420p file> <frames> <width> <height> <mode> <accuracy>
#include <dlfcn.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "push_sink.h"
#include "zmvproc.h"

namespace {

// Measures how much processor time the resize filter adds to each frame and prints it in
// milliseconds. main loads the module, creates and configures one filter through its class
// factory, then runs Push in pairs, without the filter and with it. Push builds a graph of source,
// optional filter and sink, streams timed pictures through it and takes it apart again, so that
// the same filter instance can be connected anew in the next round.
constexpr int kW = 1920, kH = 1080;

// User plus system time of the whole process, so work done on other threads is counted too.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

CMediaType I420() {
  VIDEOINFOHEADER v{};
  v.AvgTimePerFrame = UNITS / 25;
  v.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  v.bmiHeader.biWidth = kW;
  v.bmiHeader.biHeight = kH;
  v.bmiHeader.biPlanes = 1;
  v.bmiHeader.biBitCount = 12;
  v.bmiHeader.biCompression = MAKEFOURCC('I', '4', '2', '0');
  // One full luma plane and two quarter-size chroma planes: 1920 * 1080 * 3 / 2 = 3110400 bytes.
  v.bmiHeader.biSizeImage = kW * kH * 3 / 2;
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(&MEDIASUBTYPE_I420);
  mt.SetFormatType(&FORMAT_VideoInfo);
  mt.SetFormat(reinterpret_cast<BYTE*>(&v), sizeof v);
  mt.SetSampleSize(v.bmiHeader.biSizeImage);
  return mt;
}

// Walks the enumerator up to pin n and releases the pins passed on the way. The caller owns the
// returned reference and must release it.
IPin* PinOf(IBaseFilter* f, int n) {
  IEnumPins* e = nullptr;
  f->EnumPins(&e);
  IPin* p = nullptr;
  for (int i = 0; i <= n; ++i) {
    if (p) p->Release();
    p = nullptr;
    e->Next(1, &p, nullptr);
  }
  e->Release();
  return p;
}

// CPU seconds to push `frames` pictures through `proc` (or straight into the sink).
double Push(IBaseFilter* proc, const std::vector<std::string>& pictures, int frames) {
  auto* src = new dstest::PushSource(I420(), 2, kW * kH * 3 / 2);
  auto* sink = new dstest::SinkFilter(MEDIATYPE_Video);
  src->AddRef();
  sink->AddRef();
  std::vector<IBaseFilter*> chain = {src};
  if (proc) {
    IPin* in = PinOf(proc, 0);
    IPin* out = PinOf(proc, 1);
    if (src->pin.Connect(in, nullptr) != S_OK || out->Connect(&sink->pin, nullptr) != S_OK) {
      std::fprintf(stderr, "resize_bench: the filter does not connect\n");
      std::exit(1);
    }
    in->Release();
    out->Release();
    chain.push_back(proc);
  } else if (src->pin.Connect(&sink->pin, nullptr) != S_OK) {
    std::exit(1);
  }
  chain.push_back(sink);
  // Started from the sink back to the source, so that whatever receives samples is ready before
  // the source sends any.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->Pause();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->Run(0);
  // The clock covers the pushing alone; connecting and starting the graph stay out of the result.
  double t0 = CpuSeconds();
  for (int i = 0; i < frames; ++i) {
    // A short file is used again from its start: with 5 pictures, frame 7 shows picture 2.
    const std::string& p = pictures[size_t(i) % pictures.size()];
    // 25 frames per second in 100 ns units: frame 3 runs from 1200000 to 1600000.
    REFERENCE_TIME start = REFERENCE_TIME(i) * (UNITS / 25), stop = start + UNITS / 25;
    src->pin.Push(p.data(), p.size(), &start, &stop);
  }
  double t = CpuSeconds() - t0;
  for (IBaseFilter* f : chain) f->Stop();
  src->pin.Disconnect();
  sink->pin.Disconnect();
  // The filter outlives this call, so its own ends of both connections are undone too, leaving its
  // pins free for the next Push.
  if (proc) {
    IPin* in = PinOf(proc, 0);
    IPin* out = PinOf(proc, 1);
    in->Disconnect();
    out->Disconnect();
    in->Release();
    out->Release();
  }
  src->Release();
  sink->Release();
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 8) {
    std::fprintf(stderr, "usage: %s module raw frames width height mode accuracy\n", argv[0]);
    return 2;
  }
  void* module = dlopen(argv[1], RTLD_NOW);
  auto get = module ? reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(dlsym(module, "DllGetClassObject")) : nullptr;
  if (!get) {
    std::fprintf(stderr, "resize_bench: cannot load %s\n", argv[1]);
    return 1;
  }
  std::ifstream in(argv[2], std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> pictures;
  // Cuts the file into whole pictures; a shorter remainder at the end is left out.
  for (size_t at = 0; at + size_t(kW) * kH * 3 / 2 <= raw.size(); at += size_t(kW) * kH * 3 / 2)
    pictures.push_back(raw.substr(at, size_t(kW) * kH * 3 / 2));
  if (pictures.empty()) return 1;
  int frames = std::atoi(argv[3]);

  IClassFactory* factory = nullptr;
  IBaseFilter* filter = nullptr;
  if (FAILED(get(CLSID_ZMVResize, IID_IClassFactory, reinterpret_cast<void**>(&factory))) ||
      FAILED(factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter))))
    return 1;
  factory->Release();
  IZMVResize* resize = nullptr;
  filter->QueryInterface(IID_IZMVResize, reinterpret_cast<void**>(&resize));
  resize->put_Enabled(VARIANT_TRUE);
  resize->put_OutputWidth(std::atoi(argv[4]));
  resize->put_OutputHeight(std::atoi(argv[5]));
  resize->put_ResizeMode(std::atoi(argv[6]));
  resize->put_SettingF(std::atoi(argv[7]));
  resize->Release();

  Push(filter, pictures, 10);  // warm up
  // The least of three rounds each: a busy machine only adds time.
  double base = 1e9, with = 1e9;
  // Plain and filtered runs alternate, so a slow spell of the machine tends to touch both figures.
  for (int round = 0; round < 3; ++round) {
    base = std::min(base, Push(nullptr, pictures, frames));
    with = std::min(with, Push(filter, pictures, frames));
  }
  // Seconds for the whole run become milliseconds per frame: 1.5 s with and 0.3 s without over 300
  // frames print 4.000.
  std::printf("%.3f\n", (with - base) * 1000.0 / frames);
  filter->Release();
  return 0;
}
