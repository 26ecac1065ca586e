// Fuzz target of what the stream-ending filters take from outside: the first byte picks the part.
// Even: a media type (major, subtype and format type from small tables, the rest as the format
// block) asked of every converter's, renderer's and the grabber's input; when the stream
// converter takes it, two samples go through it (the sequence header first). Odd: a CD's table of
// contents (the next 804 bytes) behind a drive, a track name from the second byte, and reads of
// the track's WAVE stream.
#include <dvdmedia.h>

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "filters/cdda_reader.h"
#include "filters/dest_filters.h"
#include "push_sink.h"
#include "server/utility.h"
#include "system_objects.h"

namespace {

// Runs each input against DirectShow filters held in one Rig, which is built once and reused for
// the life of the process. Types connects source, converter and sink in the Rig's graph, so it has
// to stop and disconnect them again before the next input. Disc instead creates and releases its
// own reader, whose drive finds its table in g_toc, filled before Load. PinOf looks at no more
// than two pins and returns a borrowed pointer that the caller must not release, or null when
// there is no pin n.
IPin* PinOf(IBaseFilter* f, int n) {
  IEnumPins* e = nullptr;
  f->EnumPins(&e);
  IPin* p[2] = {};
  ULONG got = 0;
  e->Next(2, p, &got);
  e->Release();
  for (ULONG i = 0; i < got; ++i) p[i]->Release();  // the filter keeps its pins
  return int(got) > n ? p[n] : nullptr;
}

struct Rig {
  Rig() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    dshowtest::CreateSystemObject(CLSID_FilterGraph, IID_IGraphBuilder, reinterpret_cast<void**>(&graph));
    IMediaFilter* mf = nullptr;
    graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
    // Without a reference clock the graph does not hold samples back until their presentation
    // times.
    mf->SetSyncSource(nullptr);
    mf->Release();
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    // These filters stay outside the graph, since they are only asked whether they accept a type.
    for (LPFNNewCOMObject create : {CreateMpegAudioDestFilter, CreateWavDestFilter, CreateNullDestFilter,
                                    CreateSnapshotFilter, CreateStreamWriterFilter, CreateSampleGrabberFilter}) {
      IBaseFilter* f = nullptr;
      CreateInternalFilter(create, IID_IBaseFilter, reinterpret_cast<void**>(&f));
      loose.push_back(f);
    }
    CMediaType none;
    source = new dstest::PushSource(none, 2, 1 << 12);
    // The Rig keeps its own references, because Types uses these raw pointers on later inputs.
    source->AddRef();
    sink = new dstest::SinkFilter;
    sink->AddRef();
    CreateInternalFilter(CreateRawDestFilter, IID_IBaseFilter, reinterpret_cast<void**>(&raw));
    graph->AddFilter(source, u"source");
    graph->AddFilter(raw, nullptr);
    graph->AddFilter(sink, u"sink");
  }
  IGraphBuilder* graph = nullptr;
  IMediaControl* control = nullptr;
  std::vector<IBaseFilter*> loose;
  dstest::PushSource* source = nullptr;
  dstest::SinkFilter* sink = nullptr;
  IBaseFilter* raw = nullptr;
};

const GUID* const kMajors[] = {&MEDIATYPE_Audio, &MEDIATYPE_Video, &MEDIATYPE_Stream};
const GUID* const kSubtypes[] = {&MEDIASUBTYPE_PCM,  &MEDIASUBTYPE_MPEG1AudioPayload, &MEDIASUBTYPE_MPEG2_VIDEO,
                                 &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_MPEG1Payload,
                                 &MEDIASUBTYPE_RGB32, &MEDIASUBTYPE_RGB8};
const GUID* const kFormats[] = {&FORMAT_WaveFormatEx, &FORMAT_VideoInfo, &FORMAT_VideoInfo2, &FORMAT_MPEG2Video,
                                &FORMAT_MPEGVideo};

// One byte picks all three GUIDs: 0x4A (74) gives major 74 % 3 = 2, stream; subtype 18 % 8 = 2,
// MPEG-2 video; format 2, VideoInfo2. An empty rest leaves the type without a format block.
void Types(Rig& rig, uint8_t pick, const uint8_t* data, size_t size) {
  CMediaType mt;
  mt.SetType(kMajors[pick % 3]);
  mt.SetSubtype(kSubtypes[(pick >> 2) % 8]);
  mt.SetFormatType(kFormats[(pick >> 5) % 5]);
  if (size) mt.SetFormat(const_cast<BYTE*>(data), ULONG(size));
  for (IBaseFilter* f : rig.loose) PinOf(f, 0)->QueryAccept(&mt);
  if (PinOf(rig.raw, 0)->QueryAccept(&mt) != S_OK) return;
  rig.source->type = mt;
  // Each step needs exactly S_OK, so a Run that returns S_FALSE because the change of state is
  // still pending also skips the samples.
  if (rig.graph->ConnectDirect(&rig.source->pin, PinOf(rig.raw, 0), &mt) == S_OK &&
      rig.graph->ConnectDirect(PinOf(rig.raw, 1), &rig.sink->pin, nullptr) == S_OK && rig.control->Run() == S_OK) {
    // The size runs from 0 to 3315 bytes, so a pick of 0 pushes empty samples. The first sample
    // spans 40 ms in 100 ns units, the second has no times.
    std::vector<BYTE> bytes(size_t(pick) * 13, 0x47);
    REFERENCE_TIME start = 0, stop = 400000;
    rig.source->pin.Push(bytes.data(), bytes.size(), &start, &stop);
    rig.source->pin.Push(bytes.data(), bytes.size(), nullptr, nullptr);
    rig.source->End();
  }
  // This also runs after a partial connection. Stop comes first because pins refuse to disconnect
  // while running, and Disconnect breaks only the end it is given, so both pins of each link are
  // named.
  rig.control->Stop();
  rig.graph->Disconnect(&rig.source->pin);
  rig.graph->Disconnect(PinOf(rig.raw, 0));
  rig.graph->Disconnect(PinOf(rig.raw, 1));
  rig.graph->Disconnect(&rig.sink->pin);
  rig.sink->Clear();
}

// A drive whose table of contents is the fuzzer's.
std::vector<BYTE> g_toc;

// The opener is a plain function without a context argument, so the table reaches the drive
// through a global.
class FuzzDrive : public CCDDrive {
 public:
  HRESULT ReadTOC(BYTE toc[kCDTocBytes]) override {
    std::memset(toc, 0, kCDTocBytes);
    if (!g_toc.empty()) std::memcpy(toc, g_toc.data(), std::min(g_toc.size(), kCDTocBytes));
    return S_OK;
  }
  HRESULT ReadRawSector(LONG sector, BYTE out[kCDRawSectorBytes]) override {
    // Sectors 6, 13, 20 and so on fail, which exercises the read error path; the others are filled
    // with their low byte, so sector 260 holds 4s.
    if (sector % 7 == 6) return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
    std::memset(out, BYTE(sector), kCDRawSectorBytes);
    return S_OK;
  }
};

HRESULT OpenFuzzDrive(WCHAR, std::unique_ptr<CCDDrive>* drive) {
  drive->reset(new FuzzDrive);
  return S_OK;
}

void Disc(uint8_t pick, const uint8_t* data, size_t size) {
  g_toc.assign(data, data + std::min(size, kCDTocBytes));
  SetCDDriveOpener(OpenFuzzDrive);
  static const char16_t* const kNames[] = {u"D:\\Track01.cda", u"D:\\Track02.CDA", u"e:\\x\\Track99.cda",
                                           u"D:\\Track7.cda",  u"D:\\000000000000012.cda", u"D:\\Track.cda"};
  std::u16string name = kNames[pick % 6];
  IBaseFilter* f = nullptr;
  CreateInternalFilter(CreateCDDAReader, IID_IBaseFilter, reinterpret_cast<void**>(&f));
  IFileSourceFilter* source = nullptr;
  f->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&source));
  if (source->Load(name.c_str(), nullptr) == S_OK) {
    IAsyncReader* reader = nullptr;
    PinOf(f, 0)->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&reader));
    LONGLONG total = 0, available = 0;
    reader->Length(&total, &available);
    std::vector<BYTE> buffer(5000);
    // The reads cover the start, the middle and the end: total - 100 asks for 5000 bytes with 100
    // left, and is negative for a stream shorter than 100 bytes.
    const LONGLONG at[] = {0, 40, total / 2, total - 100, total, total + 10};
    for (LONGLONG pos : at) reader->SyncRead(pos, LONG(buffer.size()), buffer.data());
    reader->Release();
  }
  source->Release();
  f->Release();
  SetCDDriveOpener(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Rig& rig = *new Rig;  // lives as long as the process
  // Both selector bytes are needed; what follows may be empty, which gives Disc an all-zero table.
  if (size < 2) return 0;
  if (!(data[0] & 1)) Types(rig, data[1], data + 2, size - 2);
  else Disc(data[1], data + 2, size - 2);
  return 0;
}
