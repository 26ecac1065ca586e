// The capture graph's steps for the device kinds that the generic graph cannot capture from:
// multiplexed streams behind a vendor splitter, vendor video pins and encoders, stream-only TV
// cards with their preview decoder and VBI captions, and digital (BDA) receivers.
#include <dvdmedia.h>

#include "capture/capture.h"
#include "capture/capture_device_kinds.h"
#include "capture/mpeg2_tuner.h"
#include "graph/internal_filter_interfaces.h"
#include "graph/trace.h"
#include "objects/object_slots.h"

using zrmm::ReleaseSlot;

namespace {

// The filter's free output pin (counted), or null.
IPin* FreeOutput(CGraphBuilder* b, IBaseFilter* filter, const GUID* type = nullptr) {
  // Asks for the first unconnected output. A failed search yields null whatever FindPin left in
  // the variable, so callers test just the pointer. The reference belongs to the caller, who
  // stores it in a member slot or releases it.
  IPin* pin = nullptr;
  if (FAILED(b->FindPin(filter, PINDIR_OUTPUT, nullptr, type, TRUE, 0, &pin))) pin = nullptr;
  return pin;
}

// Unlike FreeOutput this also accepts a pin that is already connected. A null category or type
// leaves that criterion open, so a caller with an optional category has to test it before calling.
IPin* OutputPin(CGraphBuilder* b, IBaseFilter* filter, const GUID* category, const GUID* type) {
  IPin* pin = nullptr;
  if (FAILED(b->FindPin(filter, PINDIR_OUTPUT, category, type, FALSE, 0, &pin))) pin = nullptr;
  return pin;
}

// Goes through the builder's own preview search instead of naming a pin category. Ownership is as
// for the two helpers above: a counted pin or null.
IPin* PreviewPin(CGraphBuilder* b, IBaseFilter* filter, const GUID* type) {
  IPin* pin = nullptr;
  if (FAILED(b->FindPreviewPin(filter, type, FALSE, &pin))) pin = nullptr;
  return pin;
}

// A pin's connection taken down, with what it takes to make it again.
struct HeldConnection {
  // Both ends are held by reference, so the pins outlive the disconnection. A null pin means that
  // nothing was taken down, and RecordKindStream tests exactly that before it reconnects.
  CComPtr<IPin> pin, peer;
  CMediaType type;
};

// Returns false and leaves held.pin null when the pin is null or unconnected, so calling it on an
// empty tap slot is harmless.
bool Detach(IPin* pin, HeldConnection& held) {
  if (!pin || FAILED(pin->ConnectedTo(&held.peer)) || !held.peer) return false;
  held.pin = pin;
  // The agreed type has to be read while the connection still exists, because an unconnected pin
  // has none to report.
  pin->ConnectionMediaType(&held.type);
  // DirectShow keeps the connection state in each pin separately, so both ends must be
  // disconnected. Leaving one out would keep that pin believing it is still connected.
  held.peer->Disconnect();
  pin->Disconnect();
  return true;
}

}  // namespace

// Kinds 8 and 9: the device's multiplexed stream through an Infinite Pin Tee into the vendor's
// splitter, whose preview pins are the source taps; the tee's free output is recorded.
void CzrmmCapture::BuildSplitterStream() {
  // One flag picks both the pin's major type and the splitter's name. The two must stay paired,
  // since the splitter has to understand the stream that the pin delivers.
  const bool interleaved = m_videoDeviceKind == CaptureDeviceKind_InterleavedSource;
  m_streamPin = OutputPin(m_builder, m_videoCaptureFilter, nullptr, interleaved ? &MEDIATYPE_Interleaved : &MEDIATYPE_Stream);
  if (!m_streamPin) return;
  CComPtr<IBaseFilter> tee, splitter;
  // These record which filters really entered the graph, so the failure path below removes just
  // those. Each is set in the same expression that stores hr, which lets the chain of SUCCEEDED
  // tests run on.
  bool teeIn = false, splitterIn = false;
  HRESULT hr = NewTee(&tee);
  if (SUCCEEDED(hr)) teeIn = SUCCEEDED(hr = m_builder->AddFilter(tee, u"Infinite Pin Tee"));
  if (SUCCEEDED(hr)) hr = m_builder->ConnectFilters(m_streamPin, nullptr, nullptr, tee, TRUE);
  if (SUCCEEDED(hr))
    splitterIn = SUCCEEDED(hr = m_builder->AddFilterByDisplayName(
                               interleaved ? kCaptureSplitterInterleaved : kCaptureSplitterStream, nullptr, &splitter,
                               nullptr));
  // The splitter must be connected before a free tee output is looked for. An Infinite Pin Tee
  // offers a fresh output once its last one is in use, so the pin found next is the one left over
  // for recording.
  if (SUCCEEDED(hr)) hr = m_builder->ConnectFilters(tee, nullptr, nullptr, splitter, FALSE);
  IPin* teeOut = SUCCEEDED(hr) ? FreeOutput(m_builder, tee) : nullptr;
  // On failure both filters leave the graph again and m_streamPin keeps the device's own pin, so
  // the stream can still be recorded, but without splitter taps.
  if (!teeOut) {
    if (splitterIn) m_builder->RemoveFilter(splitter);
    if (teeIn) m_builder->RemoveFilter(tee);
    return;
  }
  // The device pin's reference is given up before the slot takes over the tee output, which
  // already carries its own count.
  ReleaseSlot(m_streamPin);
  m_streamPin = teeOut;
  m_videoTapPins.pins[0] = PreviewPin(m_builder, splitter, &MEDIATYPE_Video);
  // A separate audio device supplies its own audio, so the splitter's audio is tapped just when
  // there is none.
  if (!m_audioCaptureFilter) m_audioTapPins.pins[0] = PreviewPin(m_builder, splitter, &MEDIATYPE_Audio);
}

// The checks on a video device's vendor pins (kinds 5, 7, 10 and the "656" pin): true when one
// applied; *result is then the step's outcome.
bool CzrmmCapture::BuildVendorVideoPins(HRESULT* result) {
  *result = S_OK;
  // The order of the checks decides for a device that matches several: decoder pin category first,
  // then encoder pin category, then the device kind, and last the pin named 656. The first match
  // returns true and ends the search.
  IBaseFilter* device = m_videoCaptureFilter;
  if (IPin* decoderPin = OutputPin(m_builder, device, &kCaptureDecoderPinCategory, &MEDIATYPE_Video)) {
    m_streamPin = decoderPin;
    // A null category would match any video output, so without a configured category no capture
    // pin is sought and the preview pin becomes the tap instead.
    IPin* capturePin =
        m_capturePinCategory ? OutputPin(m_builder, device, m_capturePinCategory, &MEDIATYPE_Video) : nullptr;
    if (capturePin) {
      CComPtr<IBaseFilter> decoder;
      IPin* tap = nullptr;
      if (SUCCEEDED(m_builder->AddFilterByDisplayName(kCaptureEncoderCardDecoder, nullptr, &decoder, nullptr))) {
        // The local pointer's reference ends with this block; a connected decoder lives on through
        // the graph. One that could not be connected is taken out so that it does not stay behind
        // unused.
        if (SUCCEEDED(m_builder->ConnectFilters(capturePin, nullptr, nullptr, decoder, FALSE)))
          tap = FreeOutput(m_builder, decoder);
        else
          m_builder->RemoveFilter(decoder);
      }
      if (tap) {
        // The decoder's output takes the tap slot, so the capture pin's reference has no owner
        // left and is released here. In the other branch the slot itself takes that reference
        // over.
        m_videoTapPins.pins[0] = tap;
        capturePin->Release();
      } else {
        m_videoTapPins.pins[0] = capturePin;
      }
    } else {
      m_videoTapPins.pins[0] = PreviewPin(m_builder, device, &MEDIATYPE_Video);
    }
    if (!m_audioCaptureFilter) {
      // The device's audio capture pin is preferred and its preview pin is the substitute. Both
      // give a counted pin or null, so the slot can take either result as it is.
      IPin* audio = OutputPin(m_builder, device, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio);
      m_audioTapPins.pins[0] = audio ? audio : PreviewPin(m_builder, device, &MEDIATYPE_Audio);
    }
    return true;
  }
  if (IPin* encoderPin = OutputPin(m_builder, device, &kCaptureEncoderPinCategory, &MEDIATYPE_Video)) {
    m_streamPin = encoderPin;
    // Here the audio goes to m_audioOutputPin and not to a tap. RecordKindStream later checks
    // whether connecting the encoder has consumed this pin. If there is no analog audio capture
    // pin, the first audio output of any category is used.
    if (!m_audioCaptureFilter) {
      IPin* audio = OutputPin(m_builder, device, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_AnalogAudio);
      m_audioOutputPin = audio ? audio : OutputPin(m_builder, device, nullptr, &MEDIATYPE_Audio);
    }
    return true;
  }
  // This is the one check whose own failure is reported: *result carries the outcome of
  // BuildDvcStreams, while the return value still says that a vendor case applied.
  if (m_videoDeviceKind == CaptureDeviceKind_DvcSource) {
    *result = BuildDvcStreams();
    return true;
  }
  CComPtr<IPin> pin656;
  if (SUCCEEDED(m_builder->FindPinByName(device, u"656", &pin656)) && pin656) {
    // Detach hands the counted reference to the member; a plain copy would be left dangling when
    // the smart pointer goes out of scope.
    m_streamPin = pin656.Detach();
    m_videoTapPins.pins[0] = OutputPin(m_builder, device, nullptr, &MEDIATYPE_Video);
    m_audioTapPins.pins[0] = OutputPin(m_builder, device, nullptr, &MEDIATYPE_Audio);
    return true;
  }
  return false;
}

// Kind 10: the capture pin is the source; through the processors and compressor when there are
// any, else through the gate alone. The device's own audio is then a must.
HRESULT CzrmmCapture::BuildDvcStreams() {
  CComPtr<IPin> source;
  if (FAILED(m_builder->FindPin(m_videoCaptureFilter, PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, FALSE, 0,
                                &source)) ||
      !source)
    return E_FAIL;
  // A missing preview pin is no error: the slot stays null and the build goes on.
  m_videoTapPins.pins[0] = PreviewPin(m_builder, m_videoCaptureFilter, &MEDIATYPE_Video);
  CFilterArray processors;
  m_selVideoProcessors->GetSelectedFilters(&processors);
  HRESULT hr = NewGate(&m_videoGate);
  if (FAILED(hr)) return hr;
  if (processors.GetCount() > 0 || m_videoCompressor) {
    hr = NewTee(&m_videoTee);
    if (FAILED(hr)) return hr;
    CFilterArray first, second;
    // The filter lists are passed as raw arrays without a count, so each ends in a null entry.
    // With one processor P and a compressor C, first is {P, null} and second is {tee, gate, C,
    // null}.
    for (IBaseFilter* f : processors) first.Add(f);
    first.Add(nullptr);
    // The order matters: the gate stands before the compressor, so samples it holds back are never
    // compressed, and the tee stands before the gate. The null test matters because a null
    // compressor in the middle would end the list early.
    for (IBaseFilter* f : {m_videoTee, m_videoGate, m_videoCompressor})
      if (f) second.Add(f);
    second.Add(nullptr);
    hr = m_builder->RenderCaptureStream(nullptr, &MEDIATYPE_Video, &MEDIATYPE_Video, source, first.GetData(),
                                        second.GetData(), &m_videoOutputPin, nullptr, &m_videoTapPins.pins[1],
                                        &m_videoTapPins.pins[2]);
  } else {
    // With nothing to process no tee is needed. The device pin feeds the gate directly, and the
    // gate's free output becomes the pin that recording starts from.
    hr = m_builder->AddFilter(m_videoGate, u"ZRMM Gate Filter");
    if (SUCCEEDED(hr)) hr = m_builder->ConnectFilters(source, nullptr, nullptr, m_videoGate, TRUE);
    if (SUCCEEDED(hr)) {
      m_videoOutputPin = FreeOutput(m_builder, m_videoGate);
      if (!m_videoOutputPin) hr = E_FAIL;
    }
  }
  if (FAILED(hr)) return hr;
  // Passing true makes the device's audio required, so its failure fails the whole step. A
  // separate audio device skips this.
  if (!m_audioCaptureFilter) return BuildVideoDeviceAudio(true);
  return S_OK;
}

// Kinds 3 and 4: the device's video preview pin through the vendor's preview decoder (else the
// Color Space Converter) is the source tap; the device's pin itself when that fails.
void CzrmmCapture::BuildPreviewDecoder() {
  CComPtr<IPin> preview;
  // The helper returns a counted pin, so it is assigned to the raw member. Assigning through the
  // smart pointer would add a second reference that nobody releases.
  preview.p = PreviewPin(m_builder, m_videoCaptureFilter, &MEDIATYPE_Video);
  CComPtr<IBaseFilter> decoder;
  IPin* tap = nullptr;
  if (preview && (SUCCEEDED(m_builder->CreateFilterByDisplayName(kCapturePreviewDecoder, &decoder)) ||
                  SUCCEEDED(m_builder->CreateFilterByDisplayName(kCaptureColorSpaceConverter, &decoder)))) {
    bool added = SUCCEEDED(m_builder->AddFilter(decoder, nullptr));
    // The decoder is passed as the end point of the rendering, so the chain stops there and its
    // output stays free to serve as the tap.
    if (added && SUCCEEDED(m_builder->RenderStream(nullptr, &MEDIATYPE_Video, preview, nullptr, decoder)))
      tap = FreeOutput(m_builder, decoder);
    // If the decoder yields no free output it leaves the graph again, and the device's preview pin
    // takes its place below.
    if (!tap && added) m_builder->RemoveFilter(decoder);
  }
  // Detach passes on the pin's reference when it becomes the tap itself. With a decoder tap the
  // smart pointer releases the preview pin instead. The slot is null if the device had no preview
  // pin.
  m_videoTapPins.pins[0] = tap ? tap : preview.Detach();
  if (!m_audioCaptureFilter) m_audioTapPins.pins[0] = PreviewPin(m_builder, m_videoCaptureFilter, &MEDIATYPE_Audio);
}

// Kind 11: receiver -> tee -> the MPEG-2 Demultiplexer and the library's tuner filter, whose
// output is recorded; the section filters take the demultiplexer's table outputs. A failure
// leaves the graph as far as it got.
void CzrmmCapture::BuildBdaStreams() {
  CComPtr<IBaseFilter> tee, demux, tuner;
  if (FAILED(NewTee(&tee)) || FAILED(m_builder->AddFilter(tee, u"Tee")) ||
      FAILED(m_builder->RenderStream(nullptr, nullptr, m_videoCaptureFilter, nullptr, tee)))
    return;
  if (FAILED(CoCreateInstance(CLSID_MPEG2Demultiplexer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void**>(&demux))) ||
      FAILED(m_builder->AddFilter(demux, u"Tunning")))
    return;
  if (FAILED(m_builder->RenderStream(nullptr, nullptr, tee, nullptr, demux))) return;
  if (FAILED(m_builder->AddInternalFilter(CreateMpeg2Tuner, u"Tuner", &tuner)) ||
      FAILED(m_builder->RenderStream(nullptr, nullptr, tee, nullptr, tuner)))
    return;
  // From here on the recording pin exists, so a failure in the section filters below still leaves
  // a stream that can be recorded.
  m_streamPin = FreeOutput(m_builder, tuner);
  if (!m_streamPin) return;
  CComPtr<IBaseFilter> sections[2];
  if (FAILED(CoCreateInstance(CLSID_Mpeg2Data, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void**>(&sections[0]))) ||
      FAILED(m_builder->AddFilter(sections[0], u"Data")))
    return;
  if (FAILED(m_builder->AddFilterByDisplayName(kCaptureTransportInformationFilter, nullptr, &sections[1], nullptr)))
    return;
  // Both taps are chosen before the loops below, which skip them by comparing pointers. Otherwise
  // the loops could delete the very pins that the preview needs.
  m_videoTapPins.pins[0] = PreviewPin(m_builder, demux, &MEDIATYPE_Video);
  m_audioTapPins.pins[0] = PreviewPin(m_builder, demux, &MEDIATYPE_Audio);
  CComQIPtr<IMpeg2Demultiplexer> control(demux);
  bool used[2] = {false, false};
  std::vector<CComPtr<IPin>> outputs;
  // The free outputs are listed completely before any is used. The index counts unconnected pins,
  // so connecting or deleting one during the search would shift the rest and make the loop miss
  // pins.
  for (int i = 0;; ++i) {
    CComPtr<IPin> pin;
    if (FAILED(m_builder->FindPin(demux, PINDIR_OUTPUT, nullptr, nullptr, TRUE, i, &pin)) || !pin) break;
    outputs.push_back(pin);
  }
  for (CComPtr<IPin>& pin : outputs) {
    if (pin == m_videoTapPins.pins[0] || pin == m_audioTapPins.pins[0]) continue;
    if (m_builder->PinAcceptsMediaType(&MEDIATYPE_MPEG2_SECTIONS, pin) == S_OK) {
      for (int s = 0; s < 2; ++s) {
        // Each section filter takes one table output. A failed connection leaves the filter
        // unmarked, so a later pin can try it again.
        if (used[s] || FAILED(m_builder->ConnectFilters(pin, nullptr, nullptr, sections[s], FALSE))) continue;
        used[s] = true;
        break;
      }
    } else if (control && (m_builder->PinAcceptsMediaType(&MEDIATYPE_Video, pin) == S_OK ||
                           m_builder->PinAcceptsMediaType(&MEDIATYPE_Audio, pin) == S_OK)) {
      // Video and audio outputs that serve as no tap are deleted from the demultiplexer.
      // DeleteOutputPin goes by name, hence the query, whose filter pointer comes back counted and
      // must be released.
      PIN_INFO info{};
      if (SUCCEEDED(pin->QueryPinInfo(&info))) {
        if (info.pFilter) info.pFilter->Release();
        control->DeleteOutputPin(info.achName);
      }
    }
  }
}

// Kinds 3 and 4: the device's VBI pin through the VBI codec into a Line 21 decoder, whose free
// output previews the captions. Nothing of it stays when a step fails.
void CzrmmCapture::BuildVbiCaptions() {
  CComPtr<IBaseFilter> codec, line21;
  // The second codec is tried just when the first cannot be added. When both fail nothing has
  // entered the graph, so there is nothing to undo.
  if (FAILED(m_builder->AddFilterByDisplayName(kCaptureVbiCodec, nullptr, &codec, nullptr)) &&
      FAILED(m_builder->AddFilterByDisplayName(kCaptureVbiCodecFallback, nullptr, &codec, nullptr)))
    return;
  HRESULT hr = m_builder->ConnectFilters(m_videoCaptureFilter, &PIN_CATEGORY_VBI, nullptr, codec, FALSE);
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(CLSID_Line21Decoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          reinterpret_cast<void**>(&line21));
  // The flag becomes true just when the decoder was created and added, so the cleanup does not try
  // to remove a filter that never entered the graph. The codec needs no flag, as it is in the
  // graph from here on.
  bool added = SUCCEEDED(hr) && SUCCEEDED(hr = m_builder->AddFilter(line21, nullptr));
  if (SUCCEEDED(hr)) hr = m_builder->ConnectFilters(codec, nullptr, nullptr, line21, FALSE);
  IPin* preview = SUCCEEDED(hr) ? FreeOutput(m_builder, line21) : nullptr;
  if (!preview) {
    if (added) m_builder->RemoveFilter(line21);
    m_builder->RemoveFilter(codec);
    return;
  }
  // The members are filled after the whole chain stands. Other code can therefore take a filled
  // m_ccFilter as a sign that captions are available, as get_CloseCaptionAvailable does.
  m_ccFilter = line21.Detach();
  m_ccPreviewPin = preview;
}

// Recording the stream of kinds 5 to 9 (modes 0 and 1) into the multiplexer.
HRESULT CzrmmCapture::RecordKindStream(IBaseFilter* mux) {
  // Renders one pin or filter into the multiplexer. With a target compressor the list holds what
  // CreateColorSpaceConverter adds, then the compressor, then null; without one it is just null,
  // which means a direct connection.
  auto chainInto = [&](IUnknown* from, const GUID* type) {
    CFilterArray chain;
    HRESULT hr = S_OK;
    if (m_targetVideoCompressor) {
      hr = m_builder->CreateColorSpaceConverter(chain);
      chain.Add(m_targetVideoCompressor);
    }
    chain.Add(nullptr);
    if (FAILED(hr)) return hr;
    return m_builder->RenderThroughFilterChain(nullptr, type, from, chain.GetData(), mux);
  };
  LONG kind = m_videoDeviceKind;
  if (kind == CaptureDeviceKind_InterleavedSource || kind == CaptureDeviceKind_UsbDvrSource) {
    // Both taps are disconnected while the stream is rendered and joined again afterwards with the
    // same peers and media types. The audio tap is left alone when a separate audio device exists.
    HeldConnection taps[2];
    Detach(m_videoTapPins.pins[0], taps[0]);
    if (!m_audioCaptureFilter) Detach(m_audioTapPins.pins[0], taps[1]);
    HRESULT hr = chainInto(m_streamPin, kind == CaptureDeviceKind_InterleavedSource ? &MEDIATYPE_Interleaved
                                                                                    : &MEDIATYPE_Stream);
    // The taps come back even if the rendering failed, so the preview survives a failed recording
    // setup. The rendering's result is what the caller gets.
    for (HeldConnection& held : taps)
      if (held.pin) m_builder->ConnectDirect(held.pin, held.peer, &held.type);
    return hr;
  }
  CComPtr<IBaseFilter> encoder;
  HRESULT hr = E_FAIL;
  if (kind == CaptureDeviceKind_EncoderCard) {
    for (const char16_t* name : kCaptureHardwareEncoders)
      if (SUCCEEDED(hr = m_builder->AddFilterAndConnect(m_streamPin, name, &encoder))) break;
    // The named category encoders come after the hardware list, and the null entry last drops the
    // name condition. The cast gives the braced list one element type. An encoder found earlier
    // ends the loop at once.
    for (const char16_t* name : {kCaptureEncoderNames[0], kCaptureEncoderNames[1], static_cast<const char16_t*>(nullptr)}) {
      if (encoder) break;
      hr = m_builder->FindCategoryFilter(m_streamPin, kCaptureEncoderCategory, name, &encoder);
    }
  } else {
    hr = m_builder->FindCategoryFilter(m_streamPin, kCaptureEncoderCategory, nullptr, &encoder);
  }
  // A search may report success and still hand back no filter; that case must become an error too.
  if (!encoder) return FAILED(hr) ? hr : E_FAIL;
  if (kind == CaptureDeviceKind_EncoderPin) {
    // Connects a further output of the device to the encoder. The result is ignored on purpose of
    // the next check: if the audio pin turns out connected, the encoder carries the audio and the
    // separate slot is emptied.
    m_builder->ConnectFilters(m_videoCaptureFilter, nullptr, nullptr, encoder, FALSE);
    if (m_audioOutputPin && m_builder->IsPinConnected(m_audioOutputPin) == S_OK) ReleaseSlot(m_audioOutputPin);
  }
  return chainInto(encoder, &MEDIATYPE_Stream);
}

// Kind 10 without processors or compressor: an MPEG capture subtype takes the multiplexer of its
// target format row. False when the generic target applies instead.
bool CzrmmCapture::ReadyDvcTarget(LONG mode, HRESULT* result) {
  *result = S_OK;
  CFilterArray processors;
  m_selVideoProcessors->GetSelectedFilters(&processors);
  if (processors.GetCount() > 0 || m_videoCompressor) return false;
  CzrmmTargetFormat* row = nullptr;
  AM_MEDIA_TYPE* current = nullptr;
  // GetFormat allocates the media type, so it is freed below on the path where it was obtained. If
  // no format can be read, row stays null and the current target filter is used.
  if (m_videoStreamConfig && SUCCEEDED(m_videoStreamConfig->GetFormat(&current)) && current) {
    if (IsEqualGUID(current->subtype, MEDIASUBTYPE_MPEG2_VIDEO))
      row = m_targetFormats->FormatAt(zrmmConvert_TargetFormat_MPEG2_PROGRAM);
    else if (IsEqualGUID(current->subtype, MEDIASUBTYPE_MPEG1Payload))
      row = m_targetFormats->FormatAt(zrmmConvert_TargetFormat_MPEG1System);
    DeleteMediaType(current);
  }
  // Replaces the current target filter with the row's multiplexer, made by the row's creator
  // function or else by its filter name. It uses row unchecked, so both callers test it first.
  auto addRowMux = [&]() -> HRESULT {
    if (m_targetFilter) m_builder->RemoveFilter(m_targetFilter);
    ReleaseSlot(m_targetFilter);
    HRESULT hr = row->GetMuxCreator()
                     ? m_builder->AddInternalFilter(row->GetMuxCreator(), nullptr, &m_targetFilter)
                     : m_builder->AddFilterByDisplayName(row->GetMuxText(), nullptr, &m_targetFilter, nullptr);
    return hr;
  };
  HRESULT hr = S_OK;
  // The modes up to Video record video. In the remaining case the video pin goes to DiscardPin
  // instead of the multiplexer.
  if (mode <= zrmmCapture_Mode_Video && m_videoOutputPin) {
    if (row) {
      hr = addRowMux();
      if (SUCCEEDED(hr)) hr = m_builder->ConnectFilters(m_videoOutputPin, nullptr, nullptr, m_targetFilter, FALSE);
      // The sink is optional: without one the multiplexer has nothing to be connected to.
      if (SUCCEEDED(hr) && m_sink) hr = m_builder->ConnectFilters(m_targetFilter, nullptr, nullptr, m_sink, FALSE);
    } else {
      hr = m_builder->RenderThroughFilterChain(nullptr, &MEDIATYPE_Video, m_videoOutputPin, nullptr, m_targetFilter);
    }
  } else if (m_videoOutputPin) {
    hr = DiscardPin(m_videoOutputPin, &MEDIATYPE_Video);
  }
  if (SUCCEEDED(hr) && m_audioOutputPin) {
    if (mode == zrmmCapture_Mode_Video) {
      hr = DiscardPin(m_audioOutputPin, &MEDIATYPE_Audio);
    } else {
      // In audio mode the video branch above has not added the row's multiplexer, so it is added
      // here. In the modes with video it must not be added again, as that would remove the one
      // already connected.
      if (mode == zrmmCapture_Mode_Audio && row) {
        hr = addRowMux();
        if (SUCCEEDED(hr) && m_sink) hr = m_builder->ConnectFilters(m_targetFilter, nullptr, nullptr, m_sink, FALSE);
      }
      // The chosen audio compressor already sits in the audio stream; without one the row's
      // compresses it here.
      CComPtr<IBaseFilter> rowCompressor;
      CFilterArray chain;
      if (row && !m_audioCompressor && row->GetAudioCompressorText() && row->GetAudioCompressorText()[0] &&
          SUCCEEDED(m_builder->CreateFilterByDisplayName(row->GetAudioCompressorText(), &rowCompressor)))
        chain.Add(rowCompressor);
      chain.Add(nullptr);
      if (SUCCEEDED(hr))
        hr = m_builder->RenderThroughFilterChain(nullptr, &MEDIATYPE_Audio, m_audioOutputPin, chain.GetData(),
                                                 m_targetFilter);
    }
  }
  *result = hr;
  // True means that this case was handled, not that it succeeded; a failure travels in *result.
  return true;
}

// Graph event 0xB000 of a digital receiver: the video size a filter found is given to the
// demultiplexer's video pin, whose connections are made again around the change.
HRESULT CzrmmCapture::ApplyBdaVideoSize(LONG width, LONG height) {
  IPin* pin = m_videoTapPins.pins[0];
  // Sizes of 200 or less in either direction are ignored. This and the checks below return S_OK,
  // because an event that does not apply is not an error.
  if (m_videoDeviceKind != CaptureDeviceKind_BdaReceiver || !pin || width <= 200 || height <= 200) return S_OK;
  CComPtr<IBaseFilter> owner;
  if (FAILED(m_builder->GetPinFilter(pin, &owner)) || !owner) return S_OK;
  CComQIPtr<IMpeg2Demultiplexer> demux(owner);
  if (!demux) return S_OK;
  CMediaType old;
  if (FAILED(pin->ConnectionMediaType(&old)) || !IsEqualGUID(*old.Type(), MEDIATYPE_Video)) return S_OK;
  const GUID* formatType = old.FormatType();
  // An MPEG-1 format block begins with a VIDEOINFOHEADER and an MPEG-2 block with a
  // VIDEOINFOHEADER2, so each pair can be read through the same plain header once the length is
  // checked.
  bool v1 = IsEqualGUID(*formatType, FORMAT_VideoInfo) || IsEqualGUID(*formatType, FORMAT_MPEGVideo);
  bool v2 = IsEqualGUID(*formatType, FORMAT_VideoInfo2) || IsEqualGUID(*formatType, FORMAT_MPEG2Video);
  ULONG size = v1 ? sizeof(VIDEOINFOHEADER) : sizeof(VIDEOINFOHEADER2);
  if ((!v1 && !v2) || old.FormatLength() < size) return S_OK;
  BITMAPINFOHEADER* bmi = v1 ? &reinterpret_cast<VIDEOINFOHEADER*>(old.Format())->bmiHeader
                             : &reinterpret_cast<VIDEOINFOHEADER2*>(old.Format())->bmiHeader;
  // An unchanged size ends here, which spares the graph a stop and restart.
  if (bmi->biWidth == width && bmi->biHeight == height) return S_OK;
  CMediaType changed;
  changed.SetType(old.Type());
  changed.SetSubtype(old.Subtype());
  changed.bFixedSizeSamples = old.bFixedSizeSamples;
  changed.bTemporalCompression = old.bTemporalCompression;
  changed.SetSampleSize(old.GetSampleSize());
  // Just the plain header is copied, without any sequence data behind it, so the format type has
  // to become the plain one as well.
  changed.SetFormatType(v1 ? &FORMAT_VideoInfo : &FORMAT_VideoInfo2);
  if (!changed.SetFormat(old.Format(), size)) return E_OUTOFMEMORY;
  // For an event of 1920 by 1080 on a pin set to 720 by 576, the source rectangle becomes 0, 0,
  // 1920, 1080 and the bitmap header gets 1920 and 1080.
  RECT source = {0, 0, width, height};
  BITMAPINFOHEADER* nb;
  if (v1) {
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(changed.Format());
    vih->rcSource = source;
    nb = &vih->bmiHeader;
  } else {
    auto* vih = reinterpret_cast<VIDEOINFOHEADER2*>(changed.Format());
    vih->rcSource = source;
    nb = &vih->bmiHeader;
  }
  nb->biSize = sizeof(BITMAPINFOHEADER);
  nb->biWidth = width;
  nb->biHeight = height;
  PIN_INFO info{};
  if (FAILED(pin->QueryPinInfo(&info))) return S_OK;
  if (info.pFilter) info.pFilter->Release();
  // Pins cannot be disconnected while the graph runs. The order is therefore stop, note the
  // connections, disconnect, set the type, reconnect, run. The graph is reconnected and started
  // even if the type was refused, and hr reports that refusal.
  StopGraphAndWait();
  CPinArray pairs;
  m_builder->CollectConnections(pairs, pin);
  m_builder->DisconnectPinPairs(pairs);
  HRESULT hr = demux->SetOutputPinMediaType(info.achName, &changed);
  m_builder->ReconnectPinPairs(pairs);
  m_builder->Run();
  return hr;
}
