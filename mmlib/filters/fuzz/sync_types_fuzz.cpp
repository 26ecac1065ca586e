// Fuzz target of what the synchronisers take from upstream filters, and of the Base64 decoding
// of settings text. The first byte picks the part: even: Base64 text (the rest as UTF-16); odd:
// a media type (major, subtype and format type from small tables, the rest as the format block)
// asked of the synchronisers' inputs, and when the video synchroniser takes it, sent in the
// stream with a picture of the length the second byte gives.
#include <dvdmedia.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "filters/internal_filter.h"
#include "filters/sync_filters.h"
#include "push_sink.h"
#include "server/utility.h"
#include "system_objects.h"

namespace {

// The returned pin is borrowed: its reference is given back here, so the pointer holds only while
// the filter lives. The rig never releases its filters.
IPin* InputOf(IBaseFilter* f) {
  IEnumPins* e = nullptr;
  f->EnumPins(&e);
  IPin* p = nullptr;
  e->Next(1, &p, nullptr);
  e->Release();
  p->Release();  // the filter keeps its pins
  return p;
}

// Asks for two pins at once and returns the second, so it relies on the output following the
// input. A filter with a single pin gives null.
IPin* OutputOf(IBaseFilter* f) {
  IEnumPins* e = nullptr;
  f->EnumPins(&e);
  IPin* p[2] = {};
  ULONG got = 0;
  e->Next(2, p, &got);
  e->Release();
  for (ULONG i = 0; i < got; ++i) p[i]->Release();
  return p[1];
}

// A picture of 16 x 12 at 32 bits, 16 * 12 * 4 = 768 bytes; 400000 units of 100 ns are 40 ms a
// frame.
CMediaType RgbType() {
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(&MEDIASUBTYPE_RGB32);
  mt.SetFormatType(&FORMAT_VideoInfo);
  VIDEOINFOHEADER vi{};
  vi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vi.bmiHeader.biWidth = 16;
  vi.bmiHeader.biHeight = 12;
  vi.bmiHeader.biBitCount = 32;
  vi.AvgTimePerFrame = 400000;
  mt.SetFormat(reinterpret_cast<BYTE*>(&vi), sizeof vi);
  return mt;
}

// Holds one connected chain, source to video synchroniser to sink, and three unconnected filters
// that are only asked about types. It has no destructor: the objects stay until the process ends.
struct Rig {
  Rig() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    dshowtest::CreateSystemObject(CLSID_FilterGraph, IID_IGraphBuilder, reinterpret_cast<void**>(&graph));
    IMediaFilter* mf = nullptr;
    graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
    // Without a reference clock the graph has nothing to schedule time stamps against.
    mf->SetSyncSource(nullptr);
    mf->Release();
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    for (LPFNNewCOMObject create : {CreateAudioSyncFilter, CreateGenericSyncFilter, CreateCloseCaptionSyncFilter}) {
      IBaseFilter* f = nullptr;
      CreateInternalFilter(create, IID_IBaseFilter, reinterpret_cast<void**>(&f));
      graph->AddFilter(f, nullptr);
      loose.push_back(f);
    }
    CMediaType rgb = RgbType();
    source = new dstest::PushSource(rgb, 2, 1 << 16);
    // The rig's own reference, beside the graph's, keeps the raw pointer good.
    source->AddRef();
    sink = new dstest::SinkFilter;
    sink->AddRef();
    CreateInternalFilter(CreateVideoSyncFilter, IID_IBaseFilter, reinterpret_cast<void**>(&video));
    graph->AddFilter(source, u"source");
    graph->AddFilter(video, nullptr);
    graph->AddFilter(sink, u"sink");
    graph->ConnectDirect(&source->pin, InputOf(video), &rgb);
    graph->ConnectDirect(OutputOf(video), &sink->pin, &rgb);
  }
  IGraphBuilder* graph = nullptr;
  IMediaControl* control = nullptr;
  std::vector<IBaseFilter*> loose;
  dstest::PushSource* source = nullptr;
  dstest::SinkFilter* sink = nullptr;
  IBaseFilter* video = nullptr;
};

const GUID* const kMajors[] = {&MEDIATYPE_Audio, &MEDIATYPE_Video, &MEDIATYPE_AUXLine21Data};
const GUID* const kSubtypes[] = {&MEDIASUBTYPE_PCM,   &MEDIASUBTYPE_RGB32, &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB565,
                                 &MEDIASUBTYPE_RGB8,  &MEDIASUBTYPE_YUY2,  &MEDIASUBTYPE_RGB555, &MEDIASUBTYPE_I420,
                                 &MEDIASUBTYPE_YV12};
const GUID* const kFormats[] = {&FORMAT_WaveFormatEx, &FORMAT_VideoInfo, &FORMAT_VideoInfo2};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Rig rig;
  if (size < 2) return 0;
  const uint8_t mode = data[0];
  if (!(mode & 1)) {
    std::u16string text;
    // Two bytes make one UTF-16 unit, low byte first: 41 00 gives 'A'. An odd last byte is
    // dropped.
    for (size_t i = 1; i + 1 < size; i += 2) text += char16_t(data[i] | (data[i + 1] << 8));
    ULONG count = 0;
    DecodeBase64(nullptr, &count, text.c_str());
    // At least one byte, so that data() is not null: a null buffer would turn the next calls into
    // counting runs.
    std::vector<BYTE> out(count ? count : 1);
    ULONG cb = count;
    DecodeBase64(out.data(), &cb, text.c_str());
    // Half the room drives the overflow path. "QUJD" counts 3, so `small` is 1: the first byte
    // fits and the second ends the call with E_INVALIDARG.
    ULONG small = count / 2;
    DecodeBase64(out.data(), &small, text.c_str());
    return 0;
  }
  const uint8_t pick = data[1];
  data += 2;
  size -= 2;
  CMediaType mt;
  // The three indexes come from overlapping bits of one byte. A pick of 80 gives 40 % 3 = 1
  // (video), 10 % 9 = 1 (RGB32) and 1 % 3 = 1 (VideoInfo).
  mt.SetType(kMajors[(pick >> 1) % 3]);
  mt.SetSubtype(kSubtypes[(pick >> 3) % std::size(kSubtypes)]);
  mt.SetFormatType(kFormats[(pick >> 6) % 3]);
  mt.SetTemporalCompression(FALSE);
  if (size) mt.SetFormat(const_cast<BYTE*>(data), ULONG(size));
  for (IBaseFilter* f : rig.loose) InputOf(f)->QueryAccept(&mt);
  if (InputOf(rig.video)->QueryAccept(&mt) == S_OK && rig.control->Pause() == S_OK) {
    // The length follows the pick and not the size the format block claims: 80 gives 7760 bytes.
    // The largest, 255 * 97 = 24735, stays below the 1 << 16 given to the source.
    std::vector<BYTE> picture(size_t(pick) * 97, 0x55);
    // The first picture carries the new type; the second comes without one, with times of 0 to 40
    // ms.
    rig.source->pin.Push(picture.data(), picture.size(), nullptr, nullptr, &mt);
    REFERENCE_TIME start = 0, stop = 400000;
    rig.source->pin.Push(picture.data(), picture.size(), &start, &stop, nullptr);
    // The rig outlives this input, so the stream is ended and the graph stopped before the next
    // one.
    rig.source->End();
    rig.control->Stop();
    rig.sink->Clear();
  }
  return 0;
}
