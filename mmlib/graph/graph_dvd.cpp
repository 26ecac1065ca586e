// CGraphBuilder: DVD graphs. Decoders for a DVD source (a pair chosen by the source's class, the
// known pairs in turn, else the platform's DVD video decoder or whatever intelligent connect
// finds), the subpicture mixer behind the video link filter for conversions through the first
// pair's video decoder or the platform's DVD video decoder, and wrappers of the navigator's
// control and information interfaces in seconds and frames.
#include <il21dec.h>
#include <strmif_dvd.h>
#include <zr_sysfilters.h>

#include <string>

#include "graph/graph_builder.h"
#include "graph/graph_walk.h"
#include "graph/internal_filters.h"
#include "graph/trace.h"

namespace {

using zr::detail::ParseGuid;

// Literals side by side are joined by the compiler, so SW u"{...}" is one device moniker made of
// the category and the filter's class. It is undefined again after its last use below.
#define SW u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\"

// The decoder pairs A to K: video decoder first.
struct DecoderPair {
  const char16_t* video;
  const char16_t* audio;
};
// The order counts twice: CreateDVDStreams tries the pairs from the top, and kFirstChoices refers
// to them by position. A pair put in anywhere but at the end shifts those indexes.
const DecoderPair kDecoderPairs[] = {
    {SW u"{212690FB-83E5-4526-8FD7-74478B7939CD}", SW u"{E1F1A0B8-BEEE-490D-BA7C-066C40B5E2B9}"},  // A
    {SW u"{8ACD52ED-9C2D-4008-9129-DCE955D86065}", SW u"{284DC28A-4A7D-442C-BC2E-D7480556E4D8}"},  // B
    {SW u"{05C00632-3625-41D8-A41A-17FF9DE49ED5}", SW u"{28C8B8C1-12CF-4C25-8A8E-C1599884D59D}"},  // C
    {SW u"{9BC1B781-85E3-11D2-98D0-0080C84E9C39}", SW u"{9BC1B780-85E3-11D2-98D0-0080C84E9C39}"},  // D
    {SW u"{CA0F0A87-7547-4F09-8D7B-BA40AD2FFE5B}", SW u"{5C75174C-B31E-46BA-A7BD-82455C15C232}"},  // E
    {SW u"{DE111E5E-7134-4DF8-9371-BEC7582A60D2}", SW u"{DE11F7D8-A61B-460F-954D-3E7BA82AC296}"},  // F
    {SW u"{DE11B781-85E3-11D2-98D0-0080C84E9C39}", SW u"{DE11B780-85E3-11D2-98D0-0080C84E9C39}"},  // G
    {SW u"{3484F78F-F8CE-4CF3-914F-10F1A76BF0D5}", SW u"{49C53741-6362-47C9-90BE-CCB767141222}"},  // H
    {SW u"{0246CA20-776D-11D2-8010-00104B9B8592}", SW u"{7E2E0DC1-31FD-11D2-9C21-00104B3801F6}"},  // I
    {SW u"{D7D50E8D-DD72-43C2-8587-A0C197D837D2}", SW u"{9F062738-CD84-4F54-A3C4-BD5EB44F416B}"},  // J
    {SW u"{71E4616A-DB5E-452B-8CA5-71D9CC7805E9}", SW u"{6C0BDF86-C36A-4D83-8BDB-312D2EAF409E}"},  // K
};

// Source classes with a pair of their own to try first (index into kDecoderPairs).
struct FirstChoice {
  CLSID source;
  int pair;
};
// Indexes count from zero: 1 is pair B, 8 is pair I. A source class not listed goes straight to
// the whole table.
const FirstChoice kFirstChoices[] = {
    {ParseGuid("9BEEF243-8140-429E-AE6D-13953D1E3BE6"), 1}, {ParseGuid("EC6EFC0D-D2B1-45C0-A105-188782F88C32"), 2},
    {ParseGuid("10D5F9E1-0360-11D5-8F2A-0080C84E9C39"), 3}, {ParseGuid("DE11A3D0-2858-4F2D-904F-25992F433925"), 5},
    {ParseGuid("DE11F9E1-0360-11D5-8F2A-0080C84E9C39"), 6}, {ParseGuid("AABC1235-776D-11D2-8010-00104B9B8592"), 8},
};

const char16_t kSubpictureMixer[] = SW u"{09FC6825-4BAC-40A7-8F16-C238BDC55A95}";

// The moniker of the platform's DVD video decoder (MPEG-2 video and the navigator's subpictures
// in; pictures and AYUV subpictures out).
std::u16string PlatformDvdDecoderMoniker() {
  // A class id in text form takes 38 characters with its braces, and 39 with the terminator. The
  // braces are part of the moniker's form.
  WCHAR clsid[40] = {};
  StringFromGUID2(CLSID_ZrFFmpegDvdVideoDecoder, clsid, 40);
  return std::u16string(SW) + clsid;
}
#undef SW

// The same class as the video decoder of pair A in the table. CreateDVDStreams compares with it to
// decide whether the subpicture mixer may be used, so the two have to change together.
constexpr CLSID kPairAVideoDecoder = ParseGuid("212690FB-83E5-4526-8FD7-74478B7939CD");
constexpr CLSID kOwnDvdSource = ParseGuid("001710A5-B1BA-11CE-ABC6-F5B2E79D9E3F");
constexpr GUID kYuy2 = ParseGuid("32595559-0000-0010-8000-00AA00389B71");
constexpr GUID kPcm = ParseGuid("00000001-0000-0010-8000-00AA00389B71");

// GUID_NULL stands for a null filter or one that doesn't tell its class; it equals none of the
// classes compared here.
CLSID ClassOf(IBaseFilter* filter) {
  CLSID clsid = GUID_NULL;
  if (filter) filter->GetClassID(&clsid);
  return clsid;
}

// Seconds of a DVD time code by its rate flags (no frame part without one).
double TimeCodeSeconds(const DVD_HMSF_TIMECODE& tc, ULONG flags) {
  // 1:02:03 and 12 frames at 25 a second give 3600 + 120 + 3 + 0.48 = 3723.48. The flags are
  // tested in a fixed order, so a code that carries both the 30fps and the DropFrame flag counts
  // at 30.
  double seconds = tc.bHours * 3600.0 + tc.bMinutes * 60.0 + tc.bSeconds;
  if (flags & DVD_TC_FLAG_25fps) return seconds + tc.bFrames / 25.0;
  if (flags & DVD_TC_FLAG_30fps) return seconds + tc.bFrames / 30.0;
  if (flags & DVD_TC_FLAG_DropFrame) return seconds + tc.bFrames / 29.97;
  return seconds;
}

// Hours, minutes and seconds of a count of seconds, with the frames.
DVD_HMSF_TIMECODE TimeCodeOf(LONGLONG seconds, LONGLONG frames) {
  DVD_HMSF_TIMECODE tc;
  // 3723 seconds become 1, 2 and 3. Each part is cut to a byte, so the hours must stay below 256
  // and the count must not be negative.
  tc.bHours = BYTE(seconds / 3600);
  tc.bMinutes = BYTE(seconds % 3600 / 60);
  tc.bSeconds = BYTE(seconds % 60);
  tc.bFrames = BYTE(frames);
  return tc;
}

}  // namespace

// ---- decoders ----

HRESULT CGraphBuilder::IsOwnDvdSource(IBaseFilter* filter) {
  // S_FALSE is a success code as well, so callers must compare with S_OK and not use SUCCEEDED.
  return filter && IsEqualCLSID(ClassOf(filter), kOwnDvdSource) ? S_OK : S_FALSE;
}

// All or nothing: both decoders have to load and all three connections have to succeed, the
// subpicture included. CreateGenericDecoders is more lenient about audio and subpicture.
HRESULT CGraphBuilder::AddDvdDecoderPair(IBaseFilter* source, LPCWSTR videoMoniker, LPCWSTR audioMoniker,
                                         IBaseFilter** ppVideo, IBaseFilter** ppAudio) {
  if (ppVideo) *ppVideo = nullptr;
  if (ppAudio) *ppAudio = nullptr;
  if (!source) return E_POINTER;
  CGraphRef<IBaseFilter> video, audio;
  HRESULT hr = AddFilterByDisplayName(videoMoniker, nullptr, video.put(), nullptr);
  if (SUCCEEDED(hr)) hr = AddFilterByDisplayName(audioMoniker, nullptr, audio.put(), nullptr);
  // Video, audio, then the subpicture into the video decoder.
  if (SUCCEEDED(hr)) hr = ConnectFilters(source, nullptr, nullptr, video.get(), FALSE);
  if (SUCCEEDED(hr)) hr = ConnectFilters(source, nullptr, nullptr, audio.get(), FALSE);
  if (SUCCEEDED(hr)) hr = ConnectFilters(source, nullptr, nullptr, video.get(), FALSE);
  // Taking a filter out of the graph also breaks its connections, which frees the source's pins
  // for the next pair. Either pointer may be null if its decoder didn't load.
  if (FAILED(hr)) {
    if (video) RemoveFilter(video.get());
    if (audio) RemoveFilter(audio.get());
    return hr;
  }
  GiveOut(video, ppVideo);
  GiveOut(audio, ppAudio);
  return S_OK;
}

// Needs a video decoder to succeed. Audio may stay null, and the subpicture may stay unconnected
// where there is nothing to connect it to.
HRESULT CGraphBuilder::CreateGenericDecoders(IBaseFilter* source, IBaseFilter** ppVideo, IBaseFilter** ppAudio) {
  if (ppVideo) *ppVideo = nullptr;
  if (ppAudio) *ppAudio = nullptr;
  if (!source) return E_POINTER;
  if (!m_graph) return E_NOINTERFACE;
  CGraphRef<IPin> out, fed;
  CGraphRef<IBaseFilter> video, audio;
  HRESULT hr = S_OK;
  // The platform's DVD video decoder first; else the video decoder intelligent connect finds.
  if (SUCCEEDED(AddFilterByDisplayName(PlatformDvdDecoderMoniker().c_str(), nullptr, video.put(), nullptr)) && video &&
      FAILED(ConnectFilters(source, nullptr, nullptr, video.get(), FALSE))) {
    // Loaded but not connectable: it must leave the graph, and the empty pointer sends control
    // into the search below.
    RemoveFilter(video.get());
    video.reset();
  }
  if (!video) {
    hr = FindPin(source, PINDIR_OUTPUT, nullptr, &MEDIATYPE_Video, TRUE, 0, out.put());
    if (SUCCEEDED(hr) && !out) hr = E_FAIL;
    // Asking for YUY2 at the null renderer makes intelligent connect put a decoder in between. The
    // pin that fed the renderer belongs to the last filter of that path, which is then taken as
    // the video decoder.
    if (SUCCEEDED(hr)) hr = RenderAndDetachNullRenderer(out.get(), &MEDIATYPE_Video, 1, &kYuy2, fed.put());
    if (SUCCEEDED(hr)) hr = GetPinFilter(fed.get(), video.put());
    if (SUCCEEDED(hr) && !video) hr = E_FAIL;
    if (FAILED(hr)) return hr;
  }
  // The audio decoder is optional. The library's own source's audio pin is found by its name.
  HRESULT found = IsOwnDvdSource(source) == S_OK ? FindPinByName(source, kDvdSourcePinNames[1], out.put())
                                                 : FindPin(source, PINDIR_OUTPUT, nullptr, &MEDIATYPE_Audio, TRUE, 0, out.put());
  // The pin may already be connected, so its peer is checked before rendering. A failure here
  // leaves audio null and isn't reported.
  if (SUCCEEDED(found) && out && !graphwalk::Peer(out.get()) &&
      SUCCEEDED(RenderAndDetachNullRenderer(out.get(), &MEDIATYPE_Audio, 1, &kPcm, fed.put())))
    GetPinFilter(fed.get(), audio.put());
  // The source's remaining output (the subpicture) goes to the video decoder. A decoder without
  // an input left for it (the system's own decoders take no subpicture) leaves it unrendered.
  hr = ConnectFilters(source, nullptr, nullptr, video.get(), FALSE);
  if (FAILED(hr)) {
    CGraphRef<IPin> freeOut, freeIn;
    // True when the source has no free output or the decoder has no free input. The failed
    // connection is then accepted; with a free pin on both sides it is a real failure, and the
    // decoders are removed.
    bool nothingToConnect =
        FAILED(FindPin(source, PINDIR_OUTPUT, nullptr, nullptr, TRUE, 0, freeOut.put())) || !freeOut ||
        FAILED(FindPin(video.get(), PINDIR_INPUT, nullptr, nullptr, TRUE, 0, freeIn.put())) || !freeIn;
    if (!nothingToConnect) {
      RemoveFilter(video.get());
      if (audio) RemoveFilter(audio.get());
      return hr;
    }
  }
  GiveOut(video, ppVideo);
  GiveOut(audio, ppAudio);
  return S_OK;
}

// Finds decoders, puts the mixer behind the video decoder if it can, then collects one free output
// for each stream. ppVideo and ppAudio must not be null, yet *ppAudio may be null on success, as
// the audio decoder is optional. ppCaption may be null, but when given, a missing caption pin
// fails the call.
HRESULT CGraphBuilder::CreateDVDStreams(IBaseFilter* source, IPin** ppVideo, IPin** ppCaption, IPin** ppAudio,
                                        BOOL wantMixer, FilterCreator* linkSlot) {
  if (ppVideo) *ppVideo = nullptr;
  if (ppCaption) *ppCaption = nullptr;
  if (ppAudio) *ppAudio = nullptr;
  if (!source || !ppVideo || !ppAudio) return E_POINTER;
  if (!m_graph) return E_NOINTERFACE;

  CGraphRef<IBaseFilter> video, audio;
  HRESULT hr = E_FAIL;
  bool tried = false;
  CLSID sourceClass = ClassOf(source);
  for (const FirstChoice& c : kFirstChoices) {
    if (!IsEqualCLSID(c.source, sourceClass)) continue;
    const DecoderPair& p = kDecoderPairs[c.pair];
    hr = AddDvdDecoderPair(source, p.video, p.audio, video.put(), audio.put());
    tried = true;
    break;
  }
  // A first choice that fails isn't left out here: the loop starts at pair A and comes to it
  // again. AddDvdDecoderPair has removed its filters, so each try begins with the source
  // unconnected.
  if (!tried || FAILED(hr)) {
    for (const DecoderPair& p : kDecoderPairs) {
      hr = AddDvdDecoderPair(source, p.video, p.audio, video.put(), audio.put());
      if (SUCCEEDED(hr)) break;
    }
  }
  if (FAILED(hr)) {
    hr = CreateGenericDecoders(source, video.put(), audio.put());
    // Written for success and failure alike, and before the return, so the log shows that no known
    // pair fitted. Unlock is called only after a Lock that succeeded.
    if (m_logFile) {
      LONG flags = 0;
      if (SUCCEEDED(m_logFile->Lock(&flags))) {
        if (flags & zrmmLogFile_GraphBuilder) m_logFile->Printf(u"CreateGenericDecoders returned 0x%08X\n", unsigned(hr));
        m_logFile->Unlock();
      }
    }
    if (FAILED(hr)) return hr;
  }

  // A free output of the type; else the filter's first free output (a transform's unconnected
  // output accepts no type that names only a major type).
  auto freeOutput = [&](IBaseFilter* filter, const GUID* major, IPin** pin) {
    HRESULT r = FindPin(filter, PINDIR_OUTPUT, nullptr, major, TRUE, 0, pin);
    if (FAILED(r) || !*pin) r = FindPin(filter, PINDIR_OUTPUT, nullptr, nullptr, TRUE, 0, pin);
    return r;
  };
  auto removeAll = [&](IBaseFilter* mixer) {
    if (mixer) RemoveFilter(mixer);
    RemoveFilter(video.get());
    if (audio) RemoveFilter(audio.get());
  };
  CGraphRef<IBaseFilter> mixer;
  CGraphRef<IPin> videoPin;
  const CLSID videoClass = ClassOf(video.get());
  // The mixer is an extra: if it isn't wanted, the decoder is another one, or it doesn't load, the
  // decoder's own output is used instead.
  if (wantMixer &&
      (IsEqualCLSID(videoClass, kPairAVideoDecoder) || IsEqualCLSID(videoClass, CLSID_ZrFFmpegDvdVideoDecoder)) &&
      SUCCEEDED(AddFilterByDisplayName(kSubpictureMixer, nullptr, mixer.put(), nullptr)) && mixer) {
    CGraphRef<IBaseFilter> link;
    hr = CreateInternalGraphFilter(GetInternalFilterCreators().dvdVideoLink, link.put());
    if (FAILED(hr)) return hr;  // the caller's rollback removes what was added
    // Cleared only once the link filter exists; on the paths without one the caller's slot keeps
    // its value.
    if (linkSlot) *linkSlot = nullptr;
    hr = AddFilter(link.get(), u"DVD Video Link Filter");
    if (FAILED(hr)) return hr;
    // The pictures run from decoder through link to mixer first, and the subpicture follows by its
    // own connection. If one of the three fails, link and mixer are removed, which frees the
    // decoder's output again for the search under "if (!mixer)".
    if (FAILED(ConnectFilters(video.get(), nullptr, nullptr, link.get(), FALSE)) ||
        FAILED(ConnectFilters(link.get(), nullptr, nullptr, mixer.get(), FALSE)) ||
        FAILED(ConnectSubpictureOut(video.get(), mixer.get()))) {
      RemoveFilter(link.get());
      RemoveFilter(mixer.get());
      mixer.reset();
    } else {
      // From here on the mixer is committed: without a free output the call fails and doesn't fall
      // back to the decoder's pin.
      hr = freeOutput(mixer.get(), &MEDIATYPE_Video, videoPin.put());
      if (FAILED(hr) || !videoPin) {
        removeAll(mixer.get());
        return FAILED(hr) ? hr : E_FAIL;
      }
    }
  } else {
    mixer.reset();
  }
  if (!mixer) {
    hr = freeOutput(video.get(), &MEDIATYPE_Video, videoPin.put());
    if (FAILED(hr) || !videoPin) {
      removeAll(nullptr);
      return FAILED(hr) ? hr : E_FAIL;
    }
  }
  CGraphRef<IPin> captionPin, audioPin;
  if (ppCaption) {
    // Captions come from the video decoder even when the mixer delivers the pictures.
    hr = FindPin(video.get(), PINDIR_OUTPUT, nullptr, &MEDIATYPE_AUXLine21Data, TRUE, 0, captionPin.put());
    if (FAILED(hr) || !captionPin) {
      removeAll(mixer.get());
      return FAILED(hr) ? hr : E_FAIL;
    }
  }
  if (audio) {
    hr = freeOutput(audio.get(), &MEDIATYPE_Audio, audioPin.put());
    if (FAILED(hr) || !audioPin) {
      removeAll(mixer.get());
      return FAILED(hr) ? hr : E_FAIL;
    }
  }
  // Handed over together after the last check, so a failure above leaves the caller's pointers
  // null.
  GiveOut(videoPin, ppVideo);
  GiveOut(captionPin, ppCaption);
  GiveOut(audioPin, ppAudio);
  return S_OK;
}

// ---- the navigator's interfaces ----

namespace {

// The interface id comes from the type of the pointer passed in. The wrappers below look the
// navigator up at each call and keep no pointer, so they follow a graph that is rebuilt; without a
// navigator they return the search's error.
template <class I>
HRESULT FindNavigator(CGraphBuilder* builder, CGraphRef<I>& out) {
  return builder->FindInterfaceInGraph(__uuidof(I), out.put_void());
}

}  // namespace

HRESULT CGraphBuilder::DvdActivateButton() {
  CGraphRef<IDvdControl2> dvd;
  HRESULT hr = FindNavigator(this, dvd);
  if (FAILED(hr)) return hr;
  // One line before and one after, so a call that doesn't return shows in the trace as a "+"
  // without its "-".
  Trace("\nCGraphBuilder::DvdActivateButton: + pdvd->ActivateButton()");
  hr = dvd->ActivateButton();
  Trace("\nCGraphBuilder::DvdActivateButton: - pdvd->ActivateButton()");
  return hr;
}

HRESULT CGraphBuilder::DvdPlayTitle(ULONG title) {
  CGraphRef<IDvdControl2> dvd;
  HRESULT hr = FindNavigator(this, dvd);
  // No command object is asked for and no blocking flag is set, so the result doesn't tell that
  // the title has begun to play.
  return FAILED(hr) ? hr : dvd->PlayTitle(title, DVD_CMD_FLAG_None, nullptr);
}

HRESULT CGraphBuilder::DvdStillOff() {
  CGraphRef<IDvdControl2> dvd;
  HRESULT hr = FindNavigator(this, dvd);
  return FAILED(hr) ? hr : dvd->StillOff();
}

HRESULT CGraphBuilder::DvdDeliverTitlesOnly() {
  CGraphRef<IDvdControl2> dvd;
  HRESULT hr = FindNavigator(this, dvd);
  return FAILED(hr) ? hr : dvd->SetOption(DVD_ZrTitlesOnly, TRUE);
}

// Stops the navigator alone. DvdStop is the one that stops the graph.
HRESULT CGraphBuilder::DvdStopNavigation() {
  CGraphRef<IDvdControl2> dvd;
  HRESULT hr = FindNavigator(this, dvd);
  return FAILED(hr) ? hr : dvd->Stop();
}

HRESULT CGraphBuilder::DvdGetCurrentDomain(DVD_DOMAIN* domain) {
  CGraphRef<IDvdInfo2> dvd;
  HRESULT hr = FindNavigator(this, dvd);
  return FAILED(hr) ? hr : dvd->GetCurrentDomain(domain);
}

HRESULT CGraphBuilder::DvdGetCurrentLocation(ULONG* title, ULONG* chapter) {
  CGraphRef<IDvdInfo2> dvd;
  HRESULT hr = FindNavigator(this, dvd);
  if (FAILED(hr)) return hr;
  // Both pointers are needed; they are checked after the search, so a missing navigator is
  // reported first.
  if (!title || !chapter) return E_POINTER;
  DVD_PLAYBACK_LOCATION2 loc{};
  hr = dvd->GetCurrentLocation(&loc);
  if (FAILED(hr)) return hr;
  *title = loc.TitleNum;
  *chapter = loc.ChapterNum;
  return hr;
}

HRESULT CGraphBuilder::DvdGetCurrentButton(ULONG* button) {
  CGraphRef<IDvdInfo2> dvd;
  HRESULT hr = FindNavigator(this, dvd);
  if (FAILED(hr)) return hr;
  if (!button) return E_POINTER;
  *button = 0;
  ULONG available = 0;
  // The number of buttons available is required by the call but not passed on. *button was set to
  // 0 before, so it has a defined value if the call writes nothing.
  hr = dvd->GetCurrentButton(&available, button);
  // Other success codes are folded into S_OK.
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CGraphBuilder::DvdGetCurrentUOPS(ULONG* uops) {
  CGraphRef<IDvdInfo2> dvd;
  HRESULT hr = FindNavigator(this, dvd);
  if (FAILED(hr)) return hr;
  if (!uops) return E_POINTER;
  return dvd->GetCurrentUOPS(uops);
}

// Succeeds if the directory the navigator reports can be reached now; otherwise gives the system's
// error for it.
HRESULT CGraphBuilder::CheckDvdDirectory() {
  CGraphRef<IDvdInfo2> dvd;
  HRESULT hr = FindNavigator(this, dvd);
  if (FAILED(hr)) return hr;
  WCHAR path[MAX_PATH] = {};
  ULONG size = 0;
  hr = dvd->GetDVDDirectory(path, MAX_PATH, &size);
  if (FAILED(hr)) return hr;
  // Ends the text even if the path fills the whole buffer.
  path[MAX_PATH - 1] = 0;
  if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) return S_OK;
  // Read straight away, before another system call can change it. An error of 0 would turn into
  // S_OK, so it is replaced by "path not found".
  DWORD error = GetLastError();
  return HRESULT_FROM_WIN32(error ? error : ERROR_PATH_NOT_FOUND);
}

HRESULT CGraphBuilder::DvdGetCurrentPosition(GraphPositionInfo* info) {
  CGraphRef<IDvdInfo2> dvd;
  HRESULT hr = FindNavigator(this, dvd);
  if (FAILED(hr)) return hr;
  if (!info) return E_POINTER;
  DVD_PLAYBACK_LOCATION2 loc{};
  hr = dvd->GetCurrentLocation(&loc);
  if (FAILED(hr)) return hr;
  // Only the position is written; the duration has its own method, and the rest of the structure
  // stays as the caller had it.
  info->position = TimeCodeSeconds(loc.TimeCode, loc.TimeCodeFlags);
  return hr;
}

HRESULT CGraphBuilder::DvdGetDuration(GraphPositionInfo* info) {
  CGraphRef<IDvdInfo2> dvd;
  HRESULT hr = FindNavigator(this, dvd);
  if (FAILED(hr)) return hr;
  if (!info) return E_POINTER;
  DVD_HMSF_TIMECODE total{};
  ULONG flags = 0;
  hr = dvd->GetTotalTitleTime(&total, &flags);
  if (FAILED(hr)) return hr;
  info->duration = TimeCodeSeconds(total, flags);
  return hr;
}

HRESULT CGraphBuilder::DvdGetCurrentFrame(LONGLONG* frame) {
  CGraphRef<IDvdInfo2> dvd;
  HRESULT hr = FindNavigator(this, dvd);
  if (FAILED(hr)) return hr;
  if (!frame) return E_POINTER;
  DVD_PLAYBACK_LOCATION2 loc{};
  hr = dvd->GetCurrentLocation(&loc);
  if (FAILED(hr)) return hr;
  const DVD_HMSF_TIMECODE& tc = loc.TimeCode;
  // The widening to 64 bits comes first, so the sums and the products with the frame rate below
  // are 64-bit too.
  LONGLONG seconds = (LONGLONG(tc.bHours) * 60 + tc.bMinutes) * 60 + tc.bSeconds;
  // Integer arithmetic throughout, with 2997 / 100 for drop-frame: 0:01:40 and 5 frames give 100 *
  // 2997 / 100 + 5 = 3002. Without a rate flag there is no frame number, and *frame is left
  // unwritten.
  if (loc.TimeCodeFlags & DVD_TC_FLAG_25fps) *frame = seconds * 25 + tc.bFrames;
  else if (loc.TimeCodeFlags & DVD_TC_FLAG_30fps) *frame = seconds * 30 + tc.bFrames;
  else if (loc.TimeCodeFlags & DVD_TC_FLAG_DropFrame) *frame = seconds * 2997 / 100 + tc.bFrames;
  else return E_NOTIMPL;
  return S_OK;
}

HRESULT CGraphBuilder::SetCloseCaptioning(BOOL on) {
  CGraphRef<IAMLine21Decoder> decoder;
  HRESULT hr = FindInterfaceInGraph(IID_IAMLine21Decoder, decoder.put_void());
  if (FAILED(hr)) return hr;
  return decoder->SetServiceState(on ? AM_L21_CCSTATE_On : AM_L21_CCSTATE_Off);
}

// ---- playing and seeking ----

HRESULT CGraphBuilder::DvdPause() {
  CGraphRef<IDvdControl2> dvd;
  HRESULT hr = FindNavigator(this, dvd);
  if (FAILED(hr)) return hr;
  // The navigator is held first; if it refuses, the graph isn't paused either.
  hr = dvd->Pause(TRUE);
  return FAILED(hr) ? hr : Pause();
}

HRESULT CGraphBuilder::DvdPlay() {
  CGraphRef<IDvdControl2> dvd;
  HRESULT hr = FindNavigator(this, dvd);
  if (FAILED(hr)) return hr;
  // Ends the hold that DvdPause set. The result is ignored, so the graph is run whether or not the
  // navigator was paused.
  dvd->Pause(FALSE);
  return Run();
}

HRESULT CGraphBuilder::DvdStop() {
  CGraphRef<IDvdControl2> dvd;
  HRESULT hr = FindNavigator(this, dvd);
  if (FAILED(hr)) return hr;
  // The navigator's own hold is separate from the graph's state, so it is lifted here and doesn't
  // outlast the stop.
  dvd->Pause(FALSE);
  return Stop();
}

// HasDvdNavigator is compared with S_OK, since a plain "no" may be a success code too. With a
// navigator in the graph, its pause has to go along with the graph's.
HRESULT CGraphBuilder::PauseGraph() { return HasDvdNavigator() == S_OK ? DvdPause() : Pause(); }
HRESULT CGraphBuilder::PlayGraph() {
  if (HasDvdNavigator() == S_OK) return DvdPlay();
  // From stopped, the renderers are given their first samples before the clock starts: run at
  // once, the first pictures would come as late as they take to decode. A graph that cannot cue
  // in time runs all the same.
  constexpr LONG kCueWaitMs = 1000;
  OAFilterState state = State_Running;
  // The first GetState doesn't wait. Pause may return before the renderers have their samples, so
  // the second one waits for that, and its result is dropped. A graph that is paused or running
  // goes directly to Run.
  if (SUCCEEDED(GetState(0, &state)) && state == State_Stopped && SUCCEEDED(Pause())) GetState(kCueWaitMs, &state);
  return Run();
}
HRESULT CGraphBuilder::StopGraph() { return HasDvdNavigator() == S_OK ? DvdStop() : Stop(); }

HRESULT CGraphBuilder::DvdSeekToFrame(LONGLONG frame) {
  CGraphRef<IDvdControl2> control;
  CGraphRef<IDvdInfo2> info;
  HRESULT hr = FindNavigator(this, control);
  // Both interfaces are needed: the information side gives the frame rate, the control side does
  // the seek.
  if (SUCCEEDED(hr)) hr = FindNavigator(this, info);
  if (FAILED(hr)) return hr;
  DVD_PLAYBACK_LOCATION2 loc{};
  hr = info->GetCurrentLocation(&loc);
  if (FAILED(hr)) return hr;
  LONGLONG seconds, frames;
  // At 25 a second, frame 1234 is 49 seconds and 9 frames. The rate is that of the place now
  // playing, as a bare frame number carries none.
  if (loc.TimeCodeFlags & DVD_TC_FLAG_25fps) {
    seconds = frame / 25;
    frames = frame % 25;
  } else if (loc.TimeCodeFlags & DVD_TC_FLAG_30fps) {
    seconds = frame / 30;
    frames = frame % 30;
  } else if (loc.TimeCodeFlags & DVD_TC_FLAG_DropFrame) {
    // The count is scaled by 100 to stay in integers: frame 3002 gives 300200 / 2997 = 100
    // seconds, and the remainder 500 / 100 = 5 frames.
    seconds = frame * 100 / 2997;
    frames = frame * 100 % 2997 / 100;
  } else {
    return E_NOTIMPL;
  }
  DVD_HMSF_TIMECODE tc = TimeCodeOf(seconds, frames);
  return control->PlayAtTime(&tc, DVD_CMD_FLAG_None, nullptr);
}

// Seeks and then restores the state it found: a paused graph is held again at the new picture, a
// stopped one is run for the seek and stopped, a running one runs on.
HRESULT CGraphBuilder::SetDvdPosition(double seconds) {
  CGraphRef<IDvdControl2> control;
  CGraphRef<IDvdInfo2> info;
  HRESULT hr = FindNavigator(this, control);
  if (SUCCEEDED(hr)) hr = FindNavigator(this, info);
  if (FAILED(hr)) return hr;
  DVD_HMSF_TIMECODE total{};
  ULONG flags = 0;
  hr = info->GetTotalTitleTime(&total, &flags);
  if (FAILED(hr)) return hr;
  // Both parts are cut, not rounded: 83.5 at 25 a second is 83 seconds and 12 frames, so 0:01:23
  // and 12. Without a rate flag the fraction is lost.
  LONGLONG whole = LONGLONG(seconds);
  double rest = seconds - double(whole);
  LONGLONG frames = 0;
  if (flags & DVD_TC_FLAG_25fps) frames = LONGLONG(rest * 25);
  else if (flags & DVD_TC_FLAG_30fps) frames = LONGLONG(rest * 30);
  else if (flags & DVD_TC_FLAG_DropFrame) frames = LONGLONG(rest * 29.97);
  DVD_HMSF_TIMECODE tc = TimeCodeOf(whole, frames);
  // In the title on show: the reading may have gone on past its end.
  DVD_PLAYBACK_LOCATION2 where{};
  // Titles count from 1, so 0 is free to mean that the title isn't known; playAt then leaves the
  // title out.
  const ULONG title = SUCCEEDED(info->GetCurrentLocation(&where)) ? where.TitleNum : 0;
  auto playAt = [&] {
    // Flush drops what is still queued from the old place. Block makes the call wait for the
    // command, so the steps after it work on the finished seek.
    const DWORD how = DVD_CMD_FLAG_Flush | DVD_CMD_FLAG_Block;
    return title ? control->PlayAtTimeInTitle(title, &tc, how, nullptr) : control->PlayAtTime(&tc, how, nullptr);
  };
  // The starting value holds if GetState fails without writing, and the graph is then treated as
  // stopped. The wait of up to 5 seconds lets a change of state in progress settle first.
  OAFilterState state = State_Stopped;
  GetState(5000, &state);
  if (state == State_Paused) {
    // The graph stays paused; the navigator reads on until the renderers hold the picture of the
    // new place, then holds again.
    control->Pause(FALSE);
    hr = playAt();
    OAFilterState cued = State_Paused;
    // Waits for the paused graph to be cued with the new picture. Holding the navigator before
    // that could leave the renderers without one; running out of time isn't treated as an error.
    if (SUCCEEDED(hr)) GetState(5000, &cued);
    // Done even if the seek failed, as the navigator was released above. The seek's error goes
    // before the pause's.
    const HRESULT paused = DvdPause();
    return FAILED(hr) ? hr : paused;
  }
  if (state != State_Running) {
    // The seek is given to a navigator that is playing, so a graph that isn't running is started
    // first.
    hr = DvdPlay();
    if (FAILED(hr)) return hr;
  }
  hr = playAt();
  // state still holds what was found on entry, so only a graph that had been stopped is stopped
  // again. The result returned is the seek's.
  if (state == State_Stopped) DvdStop();
  return hr;
}
