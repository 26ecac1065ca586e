// The graph builder's inspection helpers: pins by direction, category and type, interfaces along
// the connections, filters of a kind, subtypes, connections taken apart and put back, property
// pages and the renderer holders; on a real graph of an H.264 + AAC clip and on small filters.
#include "graph_test_support.h"

#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <zr_sysfilters.h>

#include "graph/graph_walk.h"
#include "graph_test_filters.h"

using namespace graphtest;
using graphwalk::FourCC;
using graphwalk::FourCCSubtype;
using graphwalk::IsoSubtype;

namespace {

// The tests start without a graph; RenderClip is what creates one. Tests that skip it exercise the
// helpers on filters that were never added to a graph, so a helper that needs a graph must be
// preceded by RenderClip.
class GraphInspect : public GraphTest {
 protected:
  // The clip rendered into Null Renderers; the source filter.
  CGraphRef<IBaseFilter> RenderClip() {
    // EXPECT is used throughout because the ASSERT macros return without a value and cannot stand
    // in a function that returns one. After a failure the source may therefore be empty, and
    // callers assert on it before going on.
    CGraphRef<IBaseFilter> source;
    EXPECT_EQ(S_OK, builder_->CreateGraph());
    std::string clip = ClipPath(Clip::Mp4H264Aac);
    EXPECT_FALSE(clip.empty());
    EXPECT_EQ(S_OK, RenderFile(clip, source.put()));
    return source;
  }
  static CLSID ClassOf(IBaseFilter* f) {
    // A failed GetClassID leaves GUID_NULL here, which then differs from the expected class
    // instead of comparing an uninitialised value. The filter itself is dereferenced unchecked, so
    // callers assert that they got one first.
    CLSID c = GUID_NULL;
    f->GetClassID(&c);
    return c;
  }
};

TEST_F(GraphInspect, SubtypeClassification) {
  struct Case {
    const char* label;
    GUID subtype;
    // Expected results in the order the loop checks them. The first three predicates say no with
    // S_FALSE, the last four with E_FAIL, so E_FAIL in this table is an ordinary negative answer.
    HRESULT fourcc, uncompressed, compressed, mp4a, aacWave, h264, avc1;
  };
  // S_FALSE is a success code, so SUCCEEDED() would read a no from the first three predicates as a
  // yes. Compare with S_OK.
  const HRESULT F = S_FALSE, X = E_FAIL;
  // In these rows a FourCC subtype is either uncompressed or compressed, and a subtype that is not
  // one is neither: MJPG gives yes, no, yes, while RGB24 gives no three times. The ISO form of
  // mp4a or avc1 fails the FourCC test yet still passes its codec test. H264 and avc1 are kept
  // apart: neither passes the other's test.
  const Case cases[] = {
      {"MJPG", FourCCSubtype(FourCC("MJPG")), S_OK, F, S_OK, X, X, X, X},
      {"YUY2", FourCCSubtype(FourCC("YUY2")), S_OK, S_OK, F, X, X, X, X},
      {"NV12", FourCCSubtype(FourCC("NV12")), S_OK, S_OK, F, X, X, X, X},
      {"I420", FourCCSubtype(FourCC("I420")), S_OK, S_OK, F, X, X, X, X},
      {"subtype 1", FourCCSubtype(1), S_OK, S_OK, F, X, X, X, X},
      {"RGB24", MEDIASUBTYPE_RGB24, F, F, F, X, X, X, X},
      {"mp4a", FourCCSubtype(FourCC("mp4a")), S_OK, F, S_OK, S_OK, X, X, X},
      {"ISO mp4a", IsoSubtype("mp4a"), F, F, F, S_OK, X, X, X},
      {"wave 0xFF", FourCCSubtype(0xFF), S_OK, F, S_OK, X, S_OK, X, X},
      {"wave 0x415A", FourCCSubtype(0x415A), S_OK, F, S_OK, X, S_OK, X, X},
      {"H264", FourCCSubtype(FourCC("H264")), S_OK, F, S_OK, X, X, S_OK, X},
      {"Z264", FourCCSubtype(FourCC("Z264")), S_OK, F, S_OK, X, X, S_OK, X},
      {"avc1", FourCCSubtype(FourCC("avc1")), S_OK, F, S_OK, X, X, X, S_OK},
      {"ISO avc1", IsoSubtype("avc1"), F, F, F, X, X, X, S_OK},
      {"AVC1", FourCCSubtype(FourCC("AVC1")), S_OK, F, S_OK, X, X, X, S_OK},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.fourcc, CGraphBuilder::IsFourCCSubtype(&c.subtype)) << c.label;
    EXPECT_EQ(c.uncompressed, CGraphBuilder::IsUncompressedVideoSubtype(&c.subtype)) << c.label;
    EXPECT_EQ(c.compressed, CGraphBuilder::IsCompressedFourCCSubtype(&c.subtype)) << c.label;
    EXPECT_EQ(c.mp4a, CGraphBuilder::IsMp4aSubtype(&c.subtype)) << c.label;
    EXPECT_EQ(c.aacWave, CGraphBuilder::IsAacWaveSubtype(&c.subtype)) << c.label;
    EXPECT_EQ(c.h264, CGraphBuilder::IsH264Subtype(&c.subtype)) << c.label;
    EXPECT_EQ(c.avc1, CGraphBuilder::IsAvc1Subtype(&c.subtype)) << c.label;
  }
  // A null subtype gets the predicate's own negative answer, S_FALSE or E_FAIL, and not E_POINTER.
  EXPECT_EQ(S_FALSE, CGraphBuilder::IsFourCCSubtype(nullptr));
  EXPECT_EQ(S_FALSE, CGraphBuilder::IsUncompressedVideoSubtype(nullptr));
  EXPECT_EQ(E_FAIL, CGraphBuilder::IsMp4aSubtype(nullptr));
  // The families.
  for (const GUID& g : {MEDIASUBTYPE_MPEG2_VIDEO, MEDIASUBTYPE_MPEG1Audio, MEDIASUBTYPE_DOLBY_AC3,
                        MEDIATYPE_MPEG1SystemStream, MEDIASUBTYPE_MPEG2_TRANSPORT_STRIDE})
    EXPECT_EQ(S_OK, IsMpegFamilySubtype(&g));
  // The ISO family is wider than the ISO form of GUID: VP80 is built as a FourCC subtype and still
  // belongs to it, while H264 built the same way does not.
  for (const GUID& g : {IsoSubtype("mp4v"), IsoSubtype("samr"), FourCCSubtype(FourCC("VP80"))})
    EXPECT_EQ(S_OK, IsIsoFamilySubtype(&g));
  GUID h264 = FourCCSubtype(FourCC("H264"));
  EXPECT_EQ(S_FALSE, IsMpegFamilySubtype(&h264));
  EXPECT_EQ(S_FALSE, IsIsoFamilySubtype(&h264));
  EXPECT_EQ(S_FALSE, IsMpegFamilySubtype(nullptr));
}

TEST_F(GraphInspect, PreferredSlotComparisons) {
  // VariantInit makes this VT_EMPTY, the value that matches a slot nobody has set. That is why
  // slot 0 accepts it below and refuses the text.
  VARIANT empty;
  VariantInit(&empty);
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{X}");
  EXPECT_TRUE(builder_->IsPreferredFilter(0, empty));
  EXPECT_FALSE(builder_->IsPreferredFilter(0, text));
  // Indices -1 and 23 give FALSE even for the empty value that slot 0 has just accepted, so a bad
  // index is not treated like an unset slot.
  EXPECT_FALSE(builder_->IsPreferredFilter(-1, empty));
  EXPECT_FALSE(builder_->IsPreferredFilter(23, empty));
  EXPECT_TRUE(builder_->IsPreferredMPEG2Splitter(empty));

  // A set slot: equal ignoring case once the value is text; an empty value differs.
  const char16_t kNull[] = u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{C1F400A4-3F08-11D3-9F0B-006008039E37}";
  // The text is read back from the slot before it is changed, so the comparison below runs against
  // what the slot really returns and differs from it in case only.
  ASSERT_EQ(S_OK, builder_->SetPreferredFilter(3, kNull));
  BSTR stored = nullptr;
  ASSERT_EQ(S_OK, builder_->GetPreferredFilter(3, &stored));
  ASSERT_TRUE(stored);
  std::u16string upper(stored);
  // The BSTR belongs to the caller and is freed here; the string above already holds its own copy.
  SysFreeString(stored);
  // Only a to z are raised, so "@device:sw:" becomes "@DEVICE:SW:" while digits, braces and dashes
  // stay as they are.
  for (char16_t& c : upper)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  VARIANT same;
  VariantInit(&same);
  same.vt = VT_BSTR;
  same.bstrVal = SysAllocString(upper.c_str());
  EXPECT_TRUE(builder_->IsPreferredFilter(3, same));
  // Once set, slot 3 refuses the empty value it would have matched before, and also a different
  // text. Slot 4 is still unset, so it refuses the text that slot 3 accepts.
  EXPECT_FALSE(builder_->IsPreferredFilter(3, empty));
  EXPECT_FALSE(builder_->IsPreferredFilter(3, text));
  EXPECT_FALSE(builder_->IsPreferredFilter(4, same));
  // VariantClear frees the strings allocated above; the empty variant owns nothing and needs no
  // call.
  VariantClear(&same);
  VariantClear(&text);
}

TEST_F(GraphInspect, OwnPinSearchCountsMatchingPins) {
  // No graph, so no capture graph builder: the builder's own search.
  CGraphRef<InspectFilter> f(new InspectFilter(u"Two outputs"));
  // The order of the AddPin calls matters, because the searches below depend on it. The input pin
  // also carries video, so a search that ignored direction would return it first.
  InspectPin* in = f->AddPin(PINDIR_INPUT, u"In", {MEDIATYPE_Video});
  f->AddPin(PINDIR_OUTPUT, u"Audio", {MEDIATYPE_Audio});
  InspectPin* v1 = f->AddPin(PINDIR_OUTPUT, u"Video 1", {MEDIATYPE_Video});
  InspectPin* v2 = f->AddPin(PINDIR_OUTPUT, u"Video 2", {MEDIATYPE_Video});
  CGraphRef<IPin> pin;
  // The arguments follow ICaptureGraphBuilder2::FindPin: direction, category, type, whether the
  // pin must be unconnected, and a zero-based index. The index counts matching pins only: In fails
  // on direction and Audio on type, so index 0 is Video 1 and index 1 is Video 2.
  EXPECT_EQ(S_OK, builder_->FindPin(static_cast<IBaseFilter*>(f.get()), PINDIR_OUTPUT, nullptr, &MEDIATYPE_Video, TRUE, 0, pin.put()));
  EXPECT_EQ(static_cast<IPin*>(v1), pin.get());
  EXPECT_EQ(S_OK, builder_->FindPin(static_cast<IBaseFilter*>(f.get()), PINDIR_OUTPUT, nullptr, &MEDIATYPE_Video, TRUE, 1, pin.put()));
  EXPECT_EQ(static_cast<IPin*>(v2), pin.get());
  // Only two pins match, so index 2 runs past the end; a negative index fails the same way.
  EXPECT_EQ(E_FAIL, builder_->FindPin(static_cast<IBaseFilter*>(f.get()), PINDIR_OUTPUT, nullptr, &MEDIATYPE_Video, TRUE, 2, pin.put()));
  EXPECT_EQ(E_FAIL, builder_->FindPin(static_cast<IBaseFilter*>(f.get()), PINDIR_OUTPUT, nullptr, &MEDIATYPE_Video, TRUE, -1, pin.put()));
  // A pin given: itself when it matches, at index 0 only.
  EXPECT_EQ(E_FAIL, builder_->FindPin(static_cast<IPin*>(in), PINDIR_OUTPUT, nullptr, nullptr, FALSE, 0, pin.put()));
  EXPECT_EQ(S_OK, builder_->FindPin(static_cast<IPin*>(in), PINDIR_INPUT, nullptr, nullptr, FALSE, 0, pin.put()));
  EXPECT_EQ(E_FAIL, builder_->FindPin(static_cast<IPin*>(in), PINDIR_INPUT, nullptr, nullptr, FALSE, 1, pin.put()));
  // A null object is reported as not found with E_FAIL, while PinMatches answers null with
  // S_FALSE.
  EXPECT_EQ(E_FAIL, builder_->FindPin(nullptr, PINDIR_INPUT, nullptr, nullptr, FALSE, 0, pin.put()));
  EXPECT_EQ(S_FALSE, builder_->PinMatches(nullptr, PINDIR_INPUT, nullptr, nullptr, FALSE));
  // Names.
  EXPECT_EQ(S_OK, builder_->FindPinByName(f.get(), u"video 2", pin.put()));
  EXPECT_EQ(static_cast<IPin*>(v2), pin.get());
  // The full-name search ignores case but needs the whole name: "video 2" finds Video 2, "Video"
  // finds nothing. A miss is S_FALSE, a success code, so callers must test for S_OK.
  EXPECT_EQ(S_FALSE, builder_->FindPinByName(f.get(), u"Video", pin.put()));
  EXPECT_EQ(S_OK, builder_->FindPinByNamePart(f.get(), u"deo 1", pin.put()));
  EXPECT_EQ(static_cast<IPin*>(v1), pin.get());
  // The search by part of a name does respect case, unlike the full-name search: "deo 1" is found
  // inside Video 1, but "VIDEO" is in none of the names.
  EXPECT_EQ(S_FALSE, builder_->FindPinByNamePart(f.get(), u"VIDEO", pin.put()));
  EXPECT_EQ(S_OK, builder_->HasPinNamed(f.get(), u"AUDIO"));
  EXPECT_EQ(S_FALSE, builder_->HasPinNamed(f.get(), u"Subtitles"));
  // Types of unconnected pins come from their preferred types.
  EXPECT_EQ(S_OK, builder_->PinAcceptsMediaType(&MEDIATYPE_Video, v1));
  EXPECT_EQ(S_FALSE, builder_->PinAcceptsMediaType(&MEDIATYPE_Audio, v1));
  EXPECT_EQ(E_POINTER, builder_->PinAcceptsMediaType(nullptr, v1));
  EXPECT_EQ(S_FALSE, builder_->IsFilterConnected(f.get()));
  // A source whose output is not connected is its own free downstream pin.
  EXPECT_EQ(S_OK, builder_->FindFreeDownstreamPin(static_cast<IBaseFilter*>(f.get()), nullptr, &MEDIATYPE_Audio, pin.put()));
  // Compared by name because the pointer returned when the Audio pin was added was not kept.
  EXPECT_EQ(u"Audio", graphwalk::PinName(pin.get()));
}

TEST_F(GraphInspect, PinCategoriesAndPreviewPins) {
  CGraphRef<InspectFilter> capture(new InspectFilter(u"Capture only"));
  capture->AddPin(PINDIR_OUTPUT, u"Capture", {MEDIATYPE_Video}, &PIN_CATEGORY_CAPTURE);
  CGraphRef<IPin> pin;
  // A category must match exactly when one is given: the same pin passes for capture and fails for
  // preview, even with the type left open.
  EXPECT_EQ(S_OK, builder_->PinMatches(capture->pin(0), PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, TRUE));
  EXPECT_EQ(S_FALSE, builder_->PinMatches(capture->pin(0), PINDIR_OUTPUT, &PIN_CATEGORY_PREVIEW, nullptr, TRUE));
  // A lone capture pin is not offered as a substitute for a preview pin.
  EXPECT_EQ(E_FAIL, builder_->FindPreviewPin(capture.get(), &MEDIATYPE_Video, FALSE, pin.put()));
  EXPECT_EQ(S_OK, builder_->HasOutputPin(capture.get(), &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video));
  EXPECT_EQ(S_FALSE, builder_->HasOutputPin(capture.get(), &PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video));

  // This pin has no category, only a name that contains Preview, and that is enough for it to be
  // found.
  InspectPin* preview = capture->AddPin(PINDIR_OUTPUT, u"Video Preview", {MEDIATYPE_Video});
  EXPECT_EQ(S_OK, builder_->FindPreviewPin(capture.get(), &MEDIATYPE_Video, FALSE, pin.put()));
  EXPECT_EQ(static_cast<IPin*>(preview), pin.get());

  // A pin of the preview category comes first.
  InspectPin* categorised = capture->AddPin(PINDIR_OUTPUT, u"Out", {MEDIATYPE_Video}, &PIN_CATEGORY_PREVIEW);
  // The categorised pin was added last and is called just Out, so neither its position nor its
  // name can explain why it wins over Video Preview.
  EXPECT_EQ(S_OK, builder_->FindPreviewPin(capture.get(), &MEDIATYPE_Video, FALSE, pin.put()));
  EXPECT_EQ(static_cast<IPin*>(categorised), pin.get());
  EXPECT_EQ(S_OK, builder_->HasUnconnectedOutputPin(capture.get()));
}

TEST_F(GraphInspect, PropertyPagesAskEachObjectOnce) {
  CGraphRef<InspectFilter> withPages(new InspectFilter(u"Pages"));
  withPages->SetPages(0);
  // The array ends at the null entry. The same object stands in it twice, and the zero page count
  // set above keeps the first answer from ending the search, so the repeat is really reached; a
  // single query then shows that it was skipped.
  IUnknown* twice[] = {static_cast<IBaseFilter*>(withPages.get()), static_cast<IBaseFilter*>(withPages.get()), nullptr};
  EXPECT_EQ(S_FALSE, HasAnyPropertyPages(twice));
  EXPECT_EQ(1, withPages->pageQueries());
  withPages->SetPages(2);
  EXPECT_EQ(S_OK, HasPropertyPages(static_cast<IBaseFilter*>(withPages.get())));
  EXPECT_EQ(S_OK, HasFilterPropertyPages(withPages.get()));
  EXPECT_EQ(E_POINTER, HasAnyPropertyPages(nullptr));
  // SetPages is not called on this filter, so it stands for one without pages; having a pin makes
  // no difference to the answer.
  CGraphRef<InspectFilter> none(new InspectFilter(u"No pages"));
  none->AddPin(PINDIR_INPUT, u"In", {MEDIATYPE_Video});
  EXPECT_EQ(S_FALSE, HasFilterPropertyPages(none.get()));
}

TEST_F(GraphInspect, RendererHolders) {
  // No graph is created in this test: the holders keep a filter independently of any graph.
  CGraphRef<IBaseFilter> a = CreateFilter(CLSID_NullRenderer);
  CGraphRef<IBaseFilter> got;
  // An empty holder is not an error. The call returns S_OK with a null filter, so callers must
  // check the pointer as well as the result.
  EXPECT_EQ(S_OK, builder_->GetRendererFilter(got.put()));
  EXPECT_FALSE(got);
  EXPECT_EQ(S_OK, builder_->SetRendererFilter(a.get()));
  EXPECT_EQ(S_OK, builder_->SetRendererFilter(a.get()));  // the same filter again keeps it alive
  EXPECT_EQ(S_OK, builder_->GetRendererFilter(got.put()));
  EXPECT_EQ(a.get(), got.get());
  // The same filter now sits in both holders. Clearing the first must leave the second untouched,
  // which the reads below confirm.
  EXPECT_EQ(S_OK, builder_->SetMidiRendererFilter(a.get()));
  EXPECT_EQ(S_OK, builder_->SetRendererFilter(nullptr));
  EXPECT_EQ(S_OK, builder_->GetRendererFilter(got.put()));
  EXPECT_FALSE(got);
  EXPECT_EQ(S_OK, builder_->GetMidiRendererFilter(got.put()));
  EXPECT_EQ(a.get(), got.get());
  EXPECT_EQ(E_POINTER, builder_->GetMidiRendererFilter(nullptr));
}

TEST_F(GraphInspect, FindsTheSplitterAndTheDecodersOfAClip) {
  CGraphRef<IBaseFilter> source = RenderClip();
  ASSERT_TRUE(source);
  CGraphRef<IBaseFilter> splitter;
  // Fatal on failure, because ClassOf on the next line dereferences the filter.
  ASSERT_EQ(S_OK, builder_->FindSplitterFilter(splitter.put()));
  EXPECT_TRUE(IsEqualCLSID(CLSID_ZrFFmpegSplitter, ClassOf(splitter.get())));
  EXPECT_EQ(S_FALSE, builder_->IsSplitterFilter(source.get()));
  EXPECT_EQ(S_FALSE, builder_->HasDvdNavigator());
  EXPECT_EQ(S_FALSE, builder_->IsDmoWrapper(splitter.get()));
  EXPECT_EQ(S_FALSE, builder_->IsAviDivXSource());

  CGraphRef<IBaseFilter> decoder;
  GUID subtype = GUID_NULL;
  ASSERT_EQ(S_OK, builder_->FindFilter(&MEDIATYPE_Video, decoder.put(), &subtype));
  EXPECT_TRUE(IsEqualCLSID(CLSID_ZrFFmpegVideoDecoder, ClassOf(decoder.get())));
  // Either subtype is accepted, since H.264 can be labelled in both ways and the two predicates
  // never overlap on the subtypes tabled in SubtypeClassification.
  EXPECT_TRUE(CGraphBuilder::IsH264Subtype(&subtype) == S_OK || CGraphBuilder::IsAvc1Subtype(&subtype) == S_OK);
  ASSERT_EQ(S_OK, builder_->FindFilter(&MEDIATYPE_Audio, decoder.put(), &subtype));
  EXPECT_TRUE(IsEqualCLSID(CLSID_ZrFFmpegAudioDecoder, ClassOf(decoder.get())));
  // The clip has no text stream, so there is no filter to find for that type.
  EXPECT_EQ(E_FAIL, builder_->FindFilter(&MEDIATYPE_Text, decoder.put(), &subtype));

  // Interfaces along the connections: the splitter's output pins seek.
  CGraphRef<IPin> renderIn;
  CGraphRef<IBaseFilter> videoDecoder;
  ASSERT_EQ(S_OK, builder_->FindFilter(&MEDIATYPE_Video, videoDecoder.put(), nullptr));
  CGraphRef<IPin> decoderOut;
  ASSERT_EQ(S_OK, builder_->FindPinOnFilter(videoDecoder.get(), PINDIR_OUTPUT, nullptr, nullptr, FALSE, 0,
                                            decoderOut.put()));
  CGraphRef<IMediaSeeking> seeking;
  // The search starts at the decoder's output and goes against the data flow. The file source
  // below lies beyond the splitter, so that search has to cross more than one connection.
  EXPECT_EQ(S_OK, builder_->FindInterfaceUpstream(decoderOut.get(), IID_IMediaSeeking, seeking.put_void()));
  CGraphRef<IFileSourceFilter> fileSource;
  EXPECT_EQ(S_OK, builder_->FindInterfaceUpstreamOfFilter(videoDecoder.get(), IID_IFileSourceFilter,
                                                          fileSource.put_void()));
  EXPECT_EQ(S_OK, builder_->FindInterfaceInGraph(IID_IFileSourceFilter, fileSource.put_void()));
  CGraphRef<IAMGraphBuilderCallback> none;
  EXPECT_EQ(E_NOINTERFACE, builder_->FindInterfaceInGraph(IID_IAMGraphBuilderCallback, none.put_void()));
  CGraphRef<IMediaSeeking> pinSeeking;
  EXPECT_EQ(S_OK, builder_->FindPinInterfaceInGraph(PINDIR_OUTPUT, IID_IMediaSeeking, pinSeeking.put_void()));

  // The relation spans several connections and has a direction: source to splitter to decoder
  // holds, the reverse does not.
  EXPECT_EQ(S_OK, builder_->IsFilterUpstreamOf(source.get(), videoDecoder.get()));
  EXPECT_EQ(S_FALSE, builder_->IsFilterUpstreamOf(videoDecoder.get(), source.get()));
  EXPECT_EQ(S_OK, builder_->IsFilterUpstreamOfPin(source.get(), decoderOut.get()));
  CGraphRef<IBaseFilter> connected;
  ASSERT_EQ(S_OK, builder_->GetConnectedFilter(decoderOut.get(), connected.put()));
  CGraphRef<IBaseFilter> owner;
  EXPECT_EQ(S_OK, builder_->GetPinFilter(decoderOut.get(), owner.put()));
  EXPECT_EQ(videoDecoder.get(), owner.get());
  // A null pin is a success with no owner. The variable still held the decoder, so this also shows
  // that the output is cleared.
  EXPECT_EQ(S_OK, builder_->GetPinFilter(nullptr, owner.put()));
  EXPECT_FALSE(owner);

  // The renderer probe: detaching it leaves the decoder's output free.
  CGraphRef<IPin> freed;
  // This changes the graph and so comes after the checks that need the whole chain. The pin handed
  // back is the one that fed the renderer.
  EXPECT_EQ(S_OK, builder_->DetachNullRenderer(connected.get(), freed.put()));
  EXPECT_EQ(decoderOut.get(), freed.get());
  EXPECT_EQ(S_FALSE, builder_->IsPinConnected(decoderOut.get()));
  CGraphRef<IPin> free;
  // Walking down from the source now meets a free pin at the end of the video chain; the audio
  // chain still ends in its renderer.
  EXPECT_EQ(S_OK, builder_->FindFreeDownstreamPin(source.get(), nullptr, nullptr, free.put()));
  EXPECT_TRUE(free);
  EXPECT_EQ(S_FALSE, builder_->IsPinConnected(free.get()));
  EXPECT_EQ(E_FAIL, builder_->GetConnectedFilter(decoderOut.get(), connected.put()));
}

TEST_F(GraphInspect, ConnectionsTakenApartAndPutBack) {
  CGraphRef<IBaseFilter> source = RenderClip();
  ASSERT_TRUE(source);
  CGraphRef<IPin> sourceOut;
  ASSERT_EQ(S_OK, builder_->FindPinOnFilter(source.get(), PINDIR_OUTPUT, nullptr, nullptr, FALSE, 0, sourceOut.put()));
  CPinArray all;
  // source -> splitter, splitter -> two decoders, decoders -> renderers.
  EXPECT_EQ(S_OK, builder_->CollectConnections(all, sourceOut.get()));
  // Five connections with two pins each: one from source to splitter, two from splitter to
  // decoders and two from decoders to renderers.
  EXPECT_EQ(10, all.GetCount());
  // The chain below the splitter's video output (the splitter keeps its output pins only
  // while its input is connected).
  CGraphRef<IBaseFilter> splitter;
  ASSERT_EQ(S_OK, builder_->FindSplitterFilter(splitter.put()));
  CGraphRef<IPin> out;
  // Starting below the splitter leaves its input connected. Had the source's connection been in
  // the list too, the splitter's output pins would be gone before they could be reconnected.
  ASSERT_EQ(S_OK, builder_->FindPinOnFilter(splitter.get(), PINDIR_OUTPUT, nullptr, nullptr, FALSE, 0,
                                            out.put()));
  CPinArray pairs;
  EXPECT_EQ(S_OK, builder_->CollectConnections(pairs, out.get()));
  // Two connections, splitter to decoder and decoder to renderer, make four pins.
  EXPECT_EQ(4, pairs.GetCount());
  // Reconnecting must join the recorded pins directly. A changed count afterwards would mean that
  // a filter was inserted or lost on the way.
  int before = FilterCount();
  EXPECT_EQ(S_OK, builder_->DisconnectPinPairs(pairs));
  for (int i = 0; i < pairs.GetCount(); ++i) EXPECT_EQ(S_FALSE, builder_->IsPinConnected(pairs[i])) << i;
  EXPECT_EQ(S_OK, builder_->ReconnectPinPairs(pairs));
  for (int i = 0; i < pairs.GetCount(); ++i) EXPECT_EQ(S_OK, builder_->IsPinConnected(pairs[i])) << i;
  EXPECT_EQ(before, FilterCount());
  // The graph plays again to its end.
  builder_->SetSyncSource(nullptr);
  // SUCCEEDED is used because Run may return S_FALSE while the graph is still changing state. With
  // no sync source the renderers do not wait for sample times, so the clip runs through as fast as
  // it can.
  ASSERT_TRUE(SUCCEEDED(builder_->Run()));
  LONG code = 0;
  EXPECT_EQ(S_OK, builder_->WaitForGraphEvent(-1, &code, nullptr));
  EXPECT_EQ(EC_COMPLETE, code);
  // Pins can be disconnected only while their filters are stopped, so this has to come before the
  // disconnections below.
  builder_->Stop();

  CPinArray empty;
  EXPECT_EQ(E_FAIL, builder_->DisconnectPinPairs(empty));
  EXPECT_EQ(E_FAIL, builder_->ReconnectPinPairs(empty));
  EXPECT_EQ(E_POINTER, builder_->CollectConnections(empty, nullptr));
  // A free output pin ends the walk.
  CGraphRef<IBaseFilter> decoder;
  ASSERT_EQ(S_OK, builder_->FindFilter(&MEDIATYPE_Video, decoder.put(), nullptr));
  EXPECT_EQ(S_OK, builder_->DisconnectOutputPins(decoder.get()));
  CPinArray partial;
  // The walk records splitter to decoder, two pins, then meets the decoder's free output and
  // fails. Callers must expect a filled array together with a failure code.
  EXPECT_EQ(E_NOINTERFACE, builder_->CollectConnections(partial, out.get()));
  EXPECT_EQ(2, partial.GetCount());  // the pair before the free pin stays
  EXPECT_EQ(E_POINTER, builder_->DisconnectFilterPins(nullptr, -1));
  // Left to the end because losing its input costs the splitter its output pins, which the checks
  // above still use.
  EXPECT_EQ(S_OK, builder_->DisconnectFilterPins(source.get(), -1));
  EXPECT_EQ(S_FALSE, builder_->IsFilterConnected(source.get()));
}

}  // namespace
