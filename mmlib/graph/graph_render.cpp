// CGraphBuilder::RenderStreams: turns an opened source into a working graph. It discovers the
// source's streams by kind and connects each allowed stream through a chain of filters to the
// conversion's multiplexer or sink, or, for playback, to renderers.
#include "capture/capture_formats.h"
#include "graph/graph_builder.h"
#include "graph/internal_filters.h"
#include "graph/preferred_filters.h"
#include "server/log_file.h"

#include <vfwmsgs.h>

namespace {

using zr::detail::ParseGuid;

// Capacity of the parallel pin arrays. RenderStreams fills the first places in a fixed order:
// interleaved 0, video 1, audio 2, MIDI 3, captions 4, metadata 5. Later code picks pins by these
// numbers, so the order of its list must not change.
constexpr int kPositions = 38;
// Three of these GUIDs hold a four-character code in the first field, lowest byte first:
// 0x32595559 is stored as 59 55 59 32, which reads YUY2. kPcm holds the wave format tag 1 there
// instead.
constexpr GUID kMetaType = ParseGuid("6174654D-0000-0010-8000-00AA00389B71");     // `Meta`
constexpr GUID kKlvaSubtype = ParseGuid("41564C4B-0000-0010-8000-00AA00389B71");  // `KLVA`
constexpr GUID kYuy2 = ParseGuid("32595559-0000-0010-8000-00AA00389B71");
constexpr GUID kPcm = ParseGuid("00000001-0000-0010-8000-00AA00389B71");
// Display names for CreateFilterByDisplayName. RenderStreams puts these filters into chains the
// caller left empty when the stream's subtype suits the target format.
constexpr const char16_t* kPassThroughVideo =
    u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{E2B7DF73-38C5-11D5-91F6-00104BDB8FF9}";
constexpr const char16_t* kPassThroughAudio =
    u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{E2B7DF75-38C5-11D5-91F6-00104BDB8FF9}";
constexpr const char16_t* kVideoRendererName = u"Video Renderer";
constexpr const char16_t* kAudioRendererName = u"Audio Renderer";
constexpr const char16_t* kMidiRendererName = u"MIDI Renderer";
constexpr LONG kRepaintEvent = 5;  // EC_REPAINT

// Stream bits of the allowed, available and rendered masks.
enum : DWORD {
  // The bits combine: an allowed mask of 3 lets audio and video through and leaves captions, MIDI,
  // metadata and other streams unrendered.
  kAudioBit = 1,
  kVideoBit = 2,
  kCaptionBit = 4,
  kMidiBit = 8,
  kOtherBit = 0x10,
  kMetaBit = 0x20,
};

enum class Kind { Interleaved, Video, Audio, Midi, Caption, Meta, Other };

// The subtype matters for metadata alone: a `Meta` major type with a subtype other than KLVA falls
// through to Other, as MEDIATYPE_Stream does, so an unknown type still gets a mask bit.
Kind KindOf(const GUID& major, const GUID& subtype) {
  if (IsEqualGUID(major, MEDIATYPE_Interleaved)) return Kind::Interleaved;
  if (IsEqualGUID(major, MEDIATYPE_Video)) return Kind::Video;
  if (IsEqualGUID(major, MEDIATYPE_Audio)) return Kind::Audio;
  if (IsEqualGUID(major, MEDIATYPE_Midi)) return Kind::Midi;
  if (IsEqualGUID(major, MEDIATYPE_AUXLine21Data)) return Kind::Caption;
  if (IsEqualGUID(major, kMetaType) && IsEqualGUID(subtype, kKlvaSubtype)) return Kind::Meta;
  return Kind::Other;
}

// An interleaved stream stands for two kinds, 1 | 2 = 3, so it shows as both audio and video in
// the available mask.
DWORD BitsOf(Kind kind) {
  switch (kind) {
    case Kind::Interleaved:
      return kAudioBit | kVideoBit;
    case Kind::Video:
      return kVideoBit;
    case Kind::Audio:
      return kAudioBit;
    case Kind::Midi:
      return kMidiBit;
    case Kind::Caption:
      return kCaptionBit;
    case Kind::Meta:
      return kMetaBit;
    case Kind::Other:
      return kOtherBit;
  }
  return 0;
}

// A none-terminated copy of a none-terminated chain (an absent chain gives an empty one).
void CopyChain(IBaseFilter** chain, CFilterArray& out) {
  // The closing null is an element too: two filters give a count of three, an absent chain a count
  // of one. Users of a chain walk to the null and ignore the count.
  for (int i = 0; chain && chain[i]; ++i) out.Add(chain[i]);
  out.Add(static_cast<IBaseFilter*>(nullptr));
}

// A chain copied from nothing has count 1 and a null in front, so the count alone would not show
// that it is empty.
bool IsEmpty(const CFilterArray& chain) { return chain.GetCount() == 0 || !chain[0]; }

void SetSingle(CFilterArray& chain, IBaseFilter* filter) {
  chain.RemoveAll();
  chain.Add(filter);
  chain.Add(static_cast<IBaseFilter*>(nullptr));
}

// A null filter and a failed GetClassID both count as no match, so the caller needs no check of
// its own.
bool HasClass(IBaseFilter* filter, REFCLSID clsid) {
  CLSID c;
  return filter && SUCCEEDED(filter->GetClassID(&c)) && IsEqualCLSID(c, clsid);
}

}  // namespace

// Held by the render job, so outside the anonymous namespace.
namespace graphrender {

// The discovered output pins, released when the rendering ends.
struct DiscoveredPins {
  // The four arrays share one index. A place with a major type but a null pin is a wanted kind
  // that the source does not offer.
  IPin* pins[kPositions] = {};
  GUID majors[kPositions] = {};
  GUID subtypes[kPositions] = {};
  bool rendered[kPositions] = {};
  // The owner is a local of RenderStreams, so the pins are released on each way out of it,
  // failures included.
  ~DiscoveredPins() {
    for (IPin* p : pins)
      if (p) p->Release();
  }
};

}  // namespace graphrender

using graphrender::DiscoveredPins;

// The state of one RenderStreams call.
struct CGraphBuilder::RenderJob {
  // The source, sink and multiplexer are borrowed for one call without added references, so the
  // caller must keep them alive until RenderStreams returns.
  IBaseFilter* source = nullptr;
  IBaseFilter* sink = nullptr;
  IBaseFilter* mux = nullptr;
  // Set once the multiplexer is in the graph and connected to the sink, so that a second stream
  // does not add it again.
  bool muxAdded = false;
  bool dvd = false;
  DWORD options = 0;
  DWORD allowed = 0;
  // Starts as the allowed mask and loses the bits of each kind that gets rendered; the render
  // methods test it before they touch a stream.
  DWORD remaining = 0;
  DWORD available = 0;
  DWORD rendered = 0;
  int streams = 0;
  CFilterArray audioChain, videoChain;
  // The filters that lead the DVD chains, or null for none. The address of firstVideo goes to
  // CreateDVDStreams, so its value may differ after that call.
  FilterCreator firstVideo = nullptr, firstAudio = nullptr;
  DiscoveredPins found;

  // Counts a rendered stream of the kind.
  void Rendered(Kind kind, int position) {
    // With audio and video allowed (remaining 3), a rendered video stream leaves remaining at 1,
    // and a second video pin is then skipped. Other keeps its bit, because several unrelated
    // streams may share that kind and each gets its turn.
    DWORD bits = BitsOf(kind);
    ++streams;
    rendered |= bits;
    available &= ~bits;
    if (kind != Kind::Other) remaining &= ~bits;
    if (position >= 0) found.rendered[position] = true;
  }
};

namespace {

// The picture size of the first video type a pin offers; 0 when it gives none.
void VideoPinSize(IPin* pin, int* width, int* height) {
  *width = *height = 0;
  // Types are read until one gives a width, so a type without a usable size does not end the
  // search. A failed enumeration leaves both sizes at 0.
  IEnumMediaTypes* types = nullptr;
  if (FAILED(pin->EnumMediaTypes(&types)) || !types) return;
  AM_MEDIA_TYPE* mt = nullptr;
  while (!*width && types->Next(1, &mt, nullptr) == S_OK && mt) {
    // An MPEG-1 block gives no size here.
    LONG w = 0, h = 0;
    // A bitmap height is negative for a top-down picture, so h is tested against 0 only and its
    // sign dropped below: 640 by -480 is reported as 640 by 480.
    if (IsEqualGUID(mt->majortype, MEDIATYPE_Video) && !IsEqualGUID(mt->formattype, FORMAT_MPEGVideo) &&
        GetCaptureFormatSize(*mt, &w, &h) && w > 0 && h != 0) {
      *width = int(w);
      *height = h < 0 ? -int(h) : int(h);
    }
    // Next hands over the type and its format block, so each one is freed before the next is
    // fetched, whether it gave a size or not.
    DeleteMediaType(mt);
    mt = nullptr;
  }
  types->Release();
}

}  // namespace

// A non-null sink makes this a conversion, a null one a playback. The result is a success only if
// at least one stream was rendered; otherwise the graph goes through Teardown with the filter list
// taken at the start.
HRESULT CGraphBuilder::RenderStreams(IBaseFilter* source, IBaseFilter** audioChain, IBaseFilter** videoChain,
                                     IBaseFilter* sink, DWORD* renderedMask, DWORD* availableMask, IBaseFilter* mux,
                                     DWORD options, DWORD allowedMask, GUID* videoSubtype, GUID* audioSubtype,
                                     LONG formatKind) {
  // The out places are cleared before the first check, so an early failure leaves no stale masks,
  // subtypes or picture size behind.
  if (renderedMask) *renderedMask = 0;
  if (availableMask) *availableMask = 0;
  if (videoSubtype) *videoSubtype = GUID_NULL;
  if (audioSubtype) *audioSubtype = GUID_NULL;
  m_sourceVideoWidth = m_sourceVideoHeight = 0;
  if (!source) return E_POINTER;
  if (!m_graph) return E_NOINTERFACE;
  // Taken before anything is added to the graph: Teardown gets this list on failure to tell the
  // earlier filters from those of this call.
  CFilterArray snapshot;
  HRESULT hr = GetFilters(snapshot);
  if (FAILED(hr)) return hr;

  RenderJob job;
  job.source = source;
  job.sink = sink;
  job.mux = mux;
  job.options = options;
  job.allowed = allowedMask;
  CopyChain(audioChain, job.audioChain);
  CopyChain(videoChain, job.videoChain);
  // A whole-stream copy needs format 14, every stream allowed, no processing chain and neither of
  // the option bits 2 and 4. Only then is MEDIATYPE_Stream searched for as a seventh kind, in
  // place 6, and the format passed to the collection as 0.
  bool streamCopy = formatKind == 14 && allowedMask == 0xFFFFFFFFu && IsEmpty(job.audioChain) &&
                    IsEmpty(job.videoChain) && !(options & (2 | 4));

  // Discovery.
  GUID* majors = job.found.majors;
  GUID* subtypes = job.found.subtypes;
  const GUID wanted[] = {MEDIATYPE_Interleaved, MEDIATYPE_Video, MEDIATYPE_Audio, MEDIATYPE_Midi,
                         MEDIATYPE_AUXLine21Data, kMetaType, MEDIATYPE_Stream};
  int count = streamCopy ? 7 : 6;
  for (int i = 0; i < count; ++i) majors[i] = wanted[i];
  // KindOf recognises metadata only by major type and subtype together, so the subtype is set
  // beside its major type here.
  subtypes[5] = kKlvaSubtype;
  // The checks compare with S_OK because S_FALSE is a success code too and would pass a SUCCEEDED
  // test. A source that offers IDvdControl2 also counts as a DVD.
  job.dvd = IsDvdNavigator(source) == S_OK || IsOwnDvdSource(source) == S_OK ||
            CGraphRef<IBaseFilter>(source).query<IDvdControl2>();
  if (!job.dvd) {
    hr = CollectSourceStreamPins(source, majors, count, job.found.pins, subtypes, kPositions, !streamCopy,
                                 streamCopy ? 0 : formatKind);
  } else {
    // The leading filters must be chosen before CreateDvdStreamPins runs, since that method passes
    // firstVideo on to the stream creation.
    if (options & 0x20) job.firstVideo = GetInternalFilterCreators().dvdVideoLink;
    if (options & 0x10) job.firstAudio = GetInternalFilterCreators().dvdAudioLink;
    hr = CreateDvdStreamPins(source, &job);
    // The DVD path does not fill the subtypes itself, so fixed ones are set for video and audio;
    // the preferred filter lookup and the caller's subtype results use them.
    subtypes[1] = kYuy2;
    subtypes[2] = kPcm;
  }

  if (SUCCEEDED(hr)) {
    IPin** pins = job.found.pins;
    // An interleaved stream comes before a separate video stream here, as it does in the render
    // loop.
    GUID outVideo = pins[0] ? subtypes[0] : subtypes[1];
    if (videoSubtype) *videoSubtype = outVideo;
    if (audioSubtype) *audioSubtype = subtypes[2];
    // The size is read from a separate video pin only; with just an interleaved stream the members
    // keep the 0 set at the start.
    if (pins[1]) VideoPinSize(pins[1], &m_sourceVideoWidth, &m_sourceVideoHeight);
    m_currentVideoSlot = FindPreferredFilterSlot(&MEDIATYPE_Video, &subtypes[1]);
    m_currentAudioSlot = FindPreferredFilterSlot(&MEDIATYPE_Audio, &subtypes[2]);

    // Pass-through filters for stream copies.
    bool copyKinds = formatKind == 4 || formatKind == 14 || formatKind == 15;
    // A pass-through filter is used only where the caller gave no chain and did not set the option
    // bit of that kind (2 audio, 4 video). Format 7 takes AAC audio and H.264 video; formats 4, 14
    // and 15 take mp4a audio, and of these only 4 takes avc1 video. A filter that cannot be
    // created leaves the chain empty and is no error.
    if (copyKinds || formatKind == 7) {
      CGraphRef<IBaseFilter> pass;
      bool copyAudio = formatKind == 7 ? IsAacWaveSubtype(&subtypes[2]) == S_OK : IsMp4aSubtype(&subtypes[2]) == S_OK;
      if (IsEmpty(job.audioChain) && !(options & 2) && copyAudio &&
          SUCCEEDED(CreateFilterByDisplayName(kPassThroughAudio, pass.put())))
        SetSingle(job.audioChain, pass.get());
      bool copyVideo = formatKind == 7 ? IsH264Subtype(&outVideo) == S_OK
                                       : formatKind == 4 && IsAvc1Subtype(&outVideo) == S_OK;
      if (IsEmpty(job.videoChain) && !(options & 4) && copyVideo &&
          SUCCEEDED(CreateFilterByDisplayName(kPassThroughVideo, pass.put())))
        SetSingle(job.videoChain, pass.get());
    }
    // Bit 0x40 makes RenderThroughSyncChain switch on the video format check of the sync filter.
    // It goes into the job's options, which the render methods read, and not into the parameter.
    if (formatKind == 15 && (options & 4)) job.options |= 0x40;

    for (int i = 0; i < kPositions; ++i)
      if (pins[i]) job.available |= BitsOf(KindOf(majors[i], subtypes[i]));
    job.remaining = allowedMask;

    // The order of the places sets the priority: an interleaved stream at 0 takes the audio and
    // video bits first, and separate pins serve what is left. A stream that cannot be connected
    // mostly returns S_OK and the loop goes on; a failure code ends it.
    for (int i = 0; i < kPositions && SUCCEEDED(hr); ++i) {
      if (!pins[i]) continue;
      hr = sink ? RenderForConversion(&job, i) : RenderForPlayback(&job, i);
    }
    if (SUCCEEDED(hr)) hr = RenderAfterStreams(&job);
  }

  // Finish: streams that stay unrendered keep their bits in the available mask.
  for (int i = 0; i < kPositions; ++i)
    if (job.found.pins[i] && !job.found.rendered[i])
      job.available |= BitsOf(KindOf(majors[i], subtypes[i]));
  // Success without a single rendered stream is turned into VFW_E_CANNOT_RENDER, so a caller that
  // sees a success code can rely on at least one stream.
  if (FAILED(hr) || job.streams == 0) {
    Teardown(snapshot.GetData());
    if (SUCCEEDED(hr)) hr = VFW_E_CANNOT_RENDER;
    job.rendered = 0;
  }
  if (renderedMask) *renderedMask = job.rendered;
  if (availableMask) *availableMask = job.available;
  return hr;
}

// The DVD graph's streams: video (position 1), audio (2) and, for playback, closed captions (4).
HRESULT CGraphBuilder::CreateDvdStreamPins(IBaseFilter* source, RenderJob* job) {
  IPin** pins = job->found.pins;
  // A conversion passes null for the caption place, so pins[4] stays empty and captions are not
  // looked for later.
  HRESULT hr = CreateDVDStreams(source, &pins[1], job->sink ? nullptr : &pins[4], &pins[2], job->sink != nullptr,
                                &job->firstVideo);
  // The log is optional, and a failed Lock skips the entry; neither changes the result, which is
  // that of CreateDVDStreams.
  if (m_logFile) {
    IzrmmLogFile* log = m_logFile;
    LONG flags = 0;
    if (SUCCEEDED(log->Lock(&flags))) {
      if (flags & zrmmLogFile_GraphBuilder) log->Printf(u"CreateDVDStreams returned 0x%08X\n", unsigned(hr));
      log->Unlock();
    }
  }
  return hr;
}

// One stream of a conversion: through its synchronisation chain to the multiplexer or sink.
HRESULT CGraphBuilder::RenderForConversion(RenderJob* job, int position) {
  IPin* pin = job->found.pins[position];
  Kind kind = KindOf(job->found.majors[position], job->found.subtypes[position]);
  InternalFilterCreators& creators = GetInternalFilterCreators();
  // An AVI sink gets a sample corrector at the end of each chain. The first variable also covers
  // streams that go to a multiplexer; the second serves MIDI, captions, metadata and other
  // streams, which go straight to the sink.
  bool aviSink = HasClass(job->sink, CLSID_AviDest);
  FilterCreator corrector = (job->mux || aviSink) ? creators.sampleCorrector : nullptr;
  FilterCreator sinkCorrector = aviSink ? creators.sampleCorrector : nullptr;
  // Option bits 4 and 2 select the dedicated video and audio sync filters; without them both kinds
  // use the generic one.
  FilterCreator videoSync = (job->options & 4) ? creators.videoSync : creators.genericSync;
  FilterCreator audioSync = (job->options & 2) ? creators.audioSync : creators.genericSync;

  // The multiplexer, the first time it is needed, goes in front of the sink.
  auto target = [&](IBaseFilter** out) -> HRESULT {
    *out = job->sink;
    if (!job->mux) return S_OK;
    *out = job->mux;
    // The flag is set only after both the adding and the connecting succeed. A failure here is
    // returned to RenderStreams and ends the whole rendering, unlike a stream whose own chain
    // fails.
    if (job->muxAdded) return S_OK;
    HRESULT hr = AddFilter(job->mux, nullptr);
    if (SUCCEEDED(hr)) hr = ConnectFilters(job->mux, nullptr, nullptr, job->sink, TRUE);
    if (SUCCEEDED(hr)) job->muxAdded = true;
    return hr;
  };
  IBaseFilter* to = nullptr;
  switch (kind) {
    case Kind::Interleaved: {
      if (!(job->remaining & (kAudioBit | kVideoBit))) return S_OK;
      // With option bit 1 and both kinds still wanted, the interleaved stream goes to the sink
      // unsplit, past the multiplexer and the processing chains. It then counts as two streams. If
      // that fails, both bits remain and separate pins at later places can still be used.
      if ((job->options & 1) && (job->remaining & kAudioBit) && (job->remaining & kVideoBit)) {
        if (SUCCEEDED(InsertGateChain(pin, creators.genericSync, job->sink))) {
          job->Rendered(Kind::Video, position);
          job->Rendered(Kind::Audio, position);
        }
        return S_OK;
      }
      HRESULT hr = target(&to);
      if (FAILED(hr)) return hr;
      CGraphRef<IPin> videoPin, audioPin;
      // A success code does not promise a pin: an interleaved stream without video gives S_OK and
      // an empty reference.
      hr = FindInterleavedPart(pin, MEDIATYPE_Video, videoPin.put());
      if (FAILED(hr)) return hr;
      if (videoPin) {
        if ((job->remaining & kVideoBit) &&
            SUCCEEDED(RenderThroughSyncChain(nullptr, nullptr, videoPin.get(), videoSync, job->videoChain.GetData(),
                                             corrector, to, job->options)))
          job->Rendered(Kind::Video, position);
        // The audio is looked for on the filter that owns the video pin, as both parts come out of
        // the same splitter. The result code is not needed, since a failure leaves audioPin empty
        // and the test below skips it.
        FindPinOnPinFilter(videoPin.get(), PINDIR_OUTPUT, nullptr, &MEDIATYPE_Audio, TRUE, 0, audioPin.put());
      } else {
        hr = FindInterleavedPart(pin, MEDIATYPE_Audio, audioPin.put());
        if (FAILED(hr)) return hr;
      }
      if (audioPin && (job->remaining & kAudioBit) &&
          SUCCEEDED(RenderThroughSyncChain(nullptr, nullptr, audioPin.get(), audioSync, job->audioChain.GetData(),
                                           corrector, to, job->options)))
        job->Rendered(Kind::Audio, position);
      return S_OK;
    }
    case Kind::Video:
    case Kind::Audio: {
      // The bit is gone after the first rendered stream of the kind, for example when the
      // interleaved stream at place 0 already gave the video.
      if (!(job->remaining & BitsOf(kind))) return S_OK;
      HRESULT hr = target(&to);
      if (FAILED(hr)) return hr;
      bool video = kind == Kind::Video;
      // A chain that cannot be built is not passed on as an error: the stream stays unrendered,
      // its bit stays available, and the next stream gets its chance.
      if (SUCCEEDED(RenderThroughSyncChain(nullptr, nullptr, pin, video ? videoSync : audioSync,
                                           video ? job->videoChain.GetData() : job->audioChain.GetData(), corrector,
                                           to, job->options)))
        job->Rendered(kind, position);
      return S_OK;
    }
    case Kind::Midi:
    case Kind::Caption:
    case Kind::Meta: {
      // These kinds take no processing chain and do not pass through the multiplexer, so they need
      // no call to target.
      if (!(job->remaining & BitsOf(kind))) return S_OK;
      FilterCreator sync = kind == Kind::Caption ? creators.closeCaptionSync : creators.genericSync;
      if (SUCCEEDED(
              RenderThroughSyncChain(nullptr, nullptr, pin, sync, nullptr, sinkCorrector, job->sink, job->options)))
        job->Rendered(kind, position);
      return S_OK;
    }
    case Kind::Other: {
      // Rendered leaves this bit in the remaining mask, so every pin of this kind is tried as long
      // as the allowed mask contains 0x10.
      if (!(job->remaining & kOtherBit)) return S_OK;
      // A byte stream read on demand (IAsyncReader) never pushes a sample down the chain: a
      // conversion that waited for it would never end.
      if (CGraphRef<IPin>(pin).query<IAsyncReader>()) return S_OK;
      job->available &= ~kOtherBit;
      if (SUCCEEDED(RenderThroughSyncChain(nullptr, nullptr, pin, creators.genericSync, nullptr, sinkCorrector,
                                           job->sink, job->options)))
        job->Rendered(kind, position);
      else
        job->available |= kOtherBit;
      return S_OK;
    }
  }
  return S_OK;
}

// The video or audio pin behind an interleaved stream; none when it has no such stream.
HRESULT CGraphBuilder::FindInterleavedPart(IPin* interleaved, REFGUID major, IPin** ppPin) {
  *ppPin = nullptr;
  // The search starts from the filter that owns the pin, because the collection works on a filter.
  // One major type and a capacity of one limit it to a single result, whose reference passes to
  // the caller.
  CGraphRef<IBaseFilter> owner;
  HRESULT hr = GetPinFilter(interleaved, owner.put());
  if (FAILED(hr)) return hr;
  GUID majors[1] = {major};
  GUID subtypes[1] = {GUID_NULL};
  IPin* pins[1] = {};
  hr = CollectSourceStreamPins(owner.get(), majors, 1, pins, subtypes, 1, FALSE, 0);
  if (FAILED(hr)) return hr;
  *ppPin = pins[0];
  // A missing part is no error: callers must test the pin as well as the code.
  return S_OK;
}

// Renders a video pin for playback: to the mixer when there is one, else (or when that fails) to
// the renderer; closed captions and the DVD subpicture join the mixer. False when nothing took it.
bool CGraphBuilder::RenderVideoForPlayback(RenderJob* job, IPin* pin, FilterCreator first, IBaseFilter* renderer,
                                           IBaseFilter* mixer) {
  IBaseFilter* to = mixer ? mixer : renderer;
  HRESULT hr = RenderThroughProcessorChain(nullptr, nullptr, pin, first, job->videoChain.GetData(), to);
  // AddVideoRenderer may return one filter as both renderer and mixer; a retry would then repeat
  // the same connection, so it is left out. With a separate mixer the picture goes straight to the
  // renderer, and the null mixer turns captions and subpicture off below.
  if (FAILED(hr) && mixer && mixer != renderer) {
    RemoveFilter(mixer);
    mixer = nullptr;
    hr = RenderThroughProcessorChain(nullptr, nullptr, pin, first, job->videoChain.GetData(), renderer);
  }
  // The renderer was added by the caller and is outside the rollback of the chain, so it is
  // removed here or it would stay in the graph unconnected.
  if (FAILED(hr)) {
    RemoveFilter(renderer);
    return false;
  }
  // Captions are connected here because they need the mixer that the picture already uses;
  // RenderForPlayback skips place 4 when its turn comes. A failure leaves the video playing
  // without them.
  IPin* caption = job->found.pins[4];
  if (caption && mixer && (job->remaining & kCaptionBit) &&
      SUCCEEDED(RenderStream(nullptr, nullptr, caption, nullptr, mixer)))
    job->Rendered(Kind::Caption, 4);
  // The result is ignored, so a disc without a usable subpicture pin still plays. Build flag 8
  // turns this step off.
  if (job->dvd && mixer && !(m_buildFlags & 8)) RenderSubpictureOfPinFilter(pin, mixer);
  return true;
}

// One stream of a playback: through its chain to a renderer.
HRESULT CGraphBuilder::RenderForPlayback(RenderJob* job, int position) {
  IPin* pin = job->found.pins[position];
  Kind kind = KindOf(job->found.majors[position], job->found.subtypes[position]);
  // A mixer is asked for only when something can be laid over the picture: a DVD's subpicture, or
  // captions that are wanted and present.
  bool wantMixer = job->dvd || ((job->remaining & kCaptionBit) && job->found.pins[4]);
  switch (kind) {
    case Kind::Interleaved: {
      if (!(job->remaining & (kAudioBit | kVideoBit))) return S_OK;
      CGraphRef<IPin> videoPin, audioPin;
      HRESULT hr = FindInterleavedPart(pin, MEDIATYPE_Video, videoPin.put());
      if (FAILED(hr)) return hr;
      if (videoPin && (job->remaining & kVideoBit)) {
        CGraphRef<IBaseFilter> renderer, mixer;
        hr = AddVideoRenderer(kVideoRendererName, renderer.put(), wantMixer, mixer.put());
        if (FAILED(hr)) return hr;
        if (RenderVideoForPlayback(job, videoPin.get(), nullptr, renderer.get(), mixer.get()))
          job->Rendered(Kind::Video, position);
        // This runs even if the video could not be rendered, so the sound of an interleaved stream
        // can still play.
        FindPinOnPinFilter(videoPin.get(), PINDIR_OUTPUT, nullptr, &MEDIATYPE_Audio, TRUE, 0, audioPin.put());
      } else {
        // The else branch also covers video that exists but is not wanted. Only a stream that
        // really has no video loses the bit from the available mask.
        if (!videoPin) job->available &= ~kVideoBit;
        videoPin.reset();
        hr = FindInterleavedPart(pin, MEDIATYPE_Audio, audioPin.put());
        if (FAILED(hr)) return hr;
      }
      if (!audioPin) {
        job->available &= ~kAudioBit;
      } else if (job->remaining & kAudioBit) {
        CGraphRef<IBaseFilter> renderer;
        // A missing sound device does not end the playback: the audio is left out and the picture
        // plays on. A video renderer that cannot be added is returned as an error instead.
        if (SUCCEEDED(AddAudioRenderer(kAudioRendererName, renderer.put()))) {
          if (SUCCEEDED(RenderThroughFilterChain(nullptr, nullptr, audioPin.get(), job->audioChain.GetData(),
                                                 renderer.get())))
            job->Rendered(Kind::Audio, position);
          else
            RemoveFilter(renderer.get());
        }
      }
      return S_OK;
    }
    case Kind::Audio: {
      if (!(job->remaining & kAudioBit)) return S_OK;
      CGraphRef<IBaseFilter> renderer;
      if (FAILED(AddAudioRenderer(kAudioRendererName, renderer.put()))) return S_OK;
      // Option bit 0x10 puts the DVD audio link filter in front of the chain. For a DVD the choice
      // stored in the job by RenderStreams is used.
      FilterCreator first = (job->options & 0x10) ? GetInternalFilterCreators().dvdAudioLink : nullptr;
      if (job->dvd) first = job->firstAudio;
      if (SUCCEEDED(RenderThroughProcessorChain(nullptr, nullptr, pin, first, job->audioChain.GetData(),
                                                renderer.get())))
        job->Rendered(kind, position);
      else
        RemoveFilter(renderer.get());
      return S_OK;
    }
    case Kind::Video: {
      if (!(job->remaining & kVideoBit)) return S_OK;
      CGraphRef<IBaseFilter> renderer, mixer;
      HRESULT hr = AddVideoRenderer(kVideoRendererName, renderer.put(), wantMixer, mixer.put());
      if (FAILED(hr)) return hr;
      FilterCreator first = (job->options & 0x20) ? GetInternalFilterCreators().dvdVideoLink : nullptr;
      // For a DVD the stored value replaces the one derived from option bit 0x20, because
      // CreateDVDStreams had access to it and may have changed it.
      if (job->dvd) first = job->firstVideo;
      if (RenderVideoForPlayback(job, pin, first, renderer.get(), mixer.get())) job->Rendered(kind, position);
      return S_OK;
    }
    case Kind::Midi: {
      if (!(job->remaining & kMidiBit)) return S_OK;
      CGraphRef<IBaseFilter> renderer;
      HRESULT hr = AddMidiRenderer(kMidiRendererName, renderer.put());
      if (FAILED(hr)) return hr;
      if (SUCCEEDED(RenderThroughFilterChain(nullptr, nullptr, pin, nullptr, renderer.get())))
        job->Rendered(kind, position);
      else
        RemoveFilter(renderer.get());
      return S_OK;
    }
    default:
      return S_OK;  // closed captions, metadata and other streams are not played
  }
}

// After the last stream: the unplayed DVD streams into null renderers, and the conversion
// preview.
HRESULT CGraphBuilder::RenderAfterStreams(RenderJob* job) {
  // These streams are not passed to Rendered, so they do not count towards success and their bits
  // return to the available mask at the end of RenderStreams.
  if (job->dvd) {
    IPin* video = job->found.pins[1];
    if (video && !job->found.rendered[1]) {
      CGraphRef<IBaseFilter> renderer;
      RenderToNullRenderer(video, &MEDIATYPE_Video, 1, &kYuy2, renderer.put());
    }
    IPin* audio = job->found.pins[2];
    if (audio && !job->found.rendered[2]) {
      CGraphRef<IBaseFilter> renderer;
      // Adding and connecting are separate steps here, because the audio goes through a sync
      // chain, so a failed connection has to remove the renderer itself. RenderToNullRenderer
      // above does that on its own.
      if (SUCCEEDED(AddNullDestFilter(nullptr, renderer.put(), &MEDIATYPE_Audio, 1, &kPcm)) &&
          FAILED(RenderThroughSyncChain(nullptr, nullptr, audio, GetInternalFilterCreators().audioSync, nullptr,
                                        nullptr, renderer.get(), job->options)))
        RemoveFilter(renderer.get());
    }
  }
  if (job->options & 8) {
    // A graph without a preview tee is no error and simply gets no preview. A tee that is not a
    // filter, or a renderer that cannot be added, does fail the call, and RenderStreams then tears
    // the graph down.
    CGraphRef<IUnknown> tee;
    if (SUCCEEDED(FindInterfaceInGraph(IID_IzrmmConvertPreviewTee, tee.put_void())) && tee) {
      CGraphRef<IBaseFilter> teeFilter = tee.query<IBaseFilter>();
      if (!teeFilter) return E_NOINTERFACE;
      HRESULT hr = CancelDefaultHandling(kRepaintEvent);
      CGraphRef<IBaseFilter> renderer;
      // No mixer is asked for, so this call can use the spare renderer made ready by
      // PrepareVideoRenderer.
      if (SUCCEEDED(hr)) hr = AddVideoRenderer(kVideoRendererName, renderer.put(), FALSE, nullptr);
      if (FAILED(hr)) return hr;
      // The preview only shows the conversion: a picture the renderer cannot take leaves the
      // preview pin unconnected and the conversion goes on.
      if (FAILED(RenderStream(nullptr, nullptr, teeFilter.get(), nullptr, renderer.get()))) RemoveFilter(renderer.get());
    }
  }
  return S_OK;
}
