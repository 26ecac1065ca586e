// The streams of real sources sorted into positions by kind, each given as the free output pin
// where it leaves its decoding chain, checked against ffprobe's view of the files.
#include <dvdmedia.h>
#include <uuids.h>

#include <map>

#include "ff_support.h"
#include "graph/internal_filters.h"
#include "graph_test_support.h"
#include "null_dest_test_filter.h"

using namespace graphtest;

namespace {

// Positions 0 to 5 belong to the wanted kinds, and the other 32, from index 6 to 37, are room for
// extra streams.
constexpr int kCapacity = 38;
constexpr int kKinds = 6;

// The kinds the stream rendering asks for.
const GUID kMeta = FOURCCMap(MAKEFOURCC('M', 'e', 't', 'a'));
const GUID kKlva = FOURCCMap(MAKEFOURCC('K', 'L', 'V', 'A'));

// A clip with two audio streams, made once per program.
std::string TwoAudioClip() {
  // Being static, the directory lasts beyond the call, so the returned path stays valid for later
  // tests.
  static zrtest::TempDir dir;  // removed when the program ends
  std::string path = dir.file("two_audio.avi");
  // A file that can be read and is not empty was made by an earlier call, so ffmpeg is not run
  // again.
  if (fftest::ReadFile(path).empty()) {
    std::string cmd =
        "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.5 -f lavfi -i "
        "sine=frequency=660:sample_rate=22050:duration=0.5 -map 0:a -map 1:a -c:a mp2 '" +
        path + "' 2>&1 && echo ok";
    // The shell prints "ok" only if ffmpeg succeeded. On failure the path comes back empty, which
    // Open rejects.
    if (fftest::Run(cmd).find("ok") == std::string::npos) return std::string();
  }
  return path;
}

// ffprobe's count of streams per kind ("video", "audio").
std::map<std::string, int> ProbeKinds(const std::string& path) {
  std::string t = fftest::Run("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + path + "'");
  std::map<std::string, int> kinds;
  size_t at = 0;
  // Counts one word per line. For "video\naudio\n" the first newline is at 5, so "video" is
  // counted and the scan goes on at 6; the next is at 11, and 12 is the length, which ends the
  // loop. A last line without a newline also counts, and blank lines are skipped.
  while (at < t.size()) {
    size_t end = t.find('\n', at);
    if (end == std::string::npos) end = t.size();
    if (end > at) ++kinds[t.substr(at, end - at)];
    at = end + 1;
  }
  return kinds;
}

// Positions as the stream rendering passes them.
struct Positions {
  // Three parallel arrays: one index gives a stream's kind, its subtype and its pin.
  GUID majors[kCapacity] = {};
  GUID subtypes[kCapacity] = {};
  IPin* pins[kCapacity] = {};
  Positions() {
    const GUID kinds[kKinds] = {MEDIATYPE_Interleaved, MEDIATYPE_Video, MEDIATYPE_Audio,
                                MEDIATYPE_Midi,        MEDIATYPE_AUXLine21Data, kMeta};
    for (int i = 0; i < kKinds; ++i) majors[i] = kinds[i];
    // Index 5 is kMeta in the list above, the one kind that is asked for with a particular
    // subtype.
    subtypes[5] = kKlva;
  }
  // The pins handed out carry references that belong to the caller. As a local of the test body,
  // this object releases them before TearDown releases the graph.
  ~Positions() {
    for (IPin* p : pins)
      if (p) p->Release();
  }
  int Filled() const {
    int n = 0;
    for (IPin* p : pins) n += p ? 1 : 0;
    return n;
  }
};

// The pin's first preferred type's subtype, and whether it is connected.
GUID PreferredSubtype(IPin* pin) {
  CGraphRef<IEnumMediaTypes> types;
  if (FAILED(pin->EnumMediaTypes(types.put()))) return GUID_NULL;
  AM_MEDIA_TYPE* mt = nullptr;
  // An enumerator with no types returns S_FALSE, which is a success code, so the test is for S_OK
  // and not for failure.
  if (types->Next(1, &mt, nullptr) != S_OK) return GUID_NULL;
  GUID sub = mt->subtype;
  // Frees the format block along with the structure, so the subtype has to be copied first.
  DeleteMediaType(mt);
  return sub;
}

bool Connected(IPin* pin) {
  CGraphRef<IPin> peer;
  // ConnectedTo reports an error for a free pin, so a failure here simply means "not connected".
  return SUCCEEDED(pin->ConnectedTo(peer.put())) && peer;
}

class GraphPins : public GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    // Set before the graph is used, so that the builder creates the test's null renderer for its
    // probes. The setting is shared by the whole program, and TearDown clears it again.
    GetInternalFilterCreators().nullDest = TestNullDest::CreateInstance;
    ASSERT_EQ(S_OK, builder_->CreateGraph());
  }
  void TearDown() override {
    // The fixture's own reference to the source goes first, then the graph, and the creator last,
    // when no probe can need it any more.
    source_.reset();
    if (builder_) builder_->ReleaseGraph();
    GetInternalFilterCreators().nullDest = nullptr;
    GraphTest::TearDown();
  }
  void Open(const std::string& path) {
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(S_OK, builder_->GetGraph()->AddSourceFilter(Wide(path).c_str(), u"Source", source_.put()));
  }
  // Every pin handed out is a free output pin of a filter in the graph.
  void ExpectFreeOutputs(const Positions& p) {
    for (IPin* pin : p.pins) {
      if (!pin) continue;
      PIN_DIRECTION dir;
      ASSERT_EQ(S_OK, pin->QueryDirection(&dir));
      EXPECT_EQ(PINDIR_OUTPUT, dir);
      EXPECT_FALSE(Connected(pin));
    }
    // Searching back from position 0 yields 0 exactly when the name starts with the prefix: a
    // numbered "Null Renderer" fails the check, while "Source" gives npos and passes.
    for (const std::string& name : FilterNames()) EXPECT_NE(0u, name.rfind("Null Renderer", 0)) << "a probe stayed: " << name;
  }

  CGraphRef<IBaseFilter> source_;
};

TEST_F(GraphPins, EveryStreamOfAClipLandsInItsKindsPosition) {
  std::string clip = ClipPath(Clip::Mp4H264Aac);
  Open(clip);
  Positions p;
  ASSERT_EQ(S_OK, builder_->CollectSourceStreamPins(source_.get(), p.majors, kKinds, p.pins, p.subtypes, kCapacity,
                                                    TRUE, 1));
  std::map<std::string, int> kinds = ProbeKinds(clip);
  // Checks the clip itself first, so that a wrong test file is not mistaken for wrong sorting.
  ASSERT_EQ(1, kinds["video"]);
  ASSERT_EQ(1, kinds["audio"]);
  EXPECT_EQ(2, p.Filled());
  ASSERT_NE(nullptr, p.pins[1]);
  ASSERT_NE(nullptr, p.pins[2]);
  // The subtype written back must be the first one the returned pin offers.
  EXPECT_EQ(PreferredSubtype(p.pins[1]), p.subtypes[1]);
  EXPECT_EQ(PreferredSubtype(p.pins[2]), p.subtypes[2]);
  EXPECT_EQ(S_OK, CGraphBuilder::IsFourCCSubtype(&p.subtypes[1])) << "compressed video straight from the splitter";
  EXPECT_EQ(MEDIATYPE_Video, p.majors[1]);
  EXPECT_EQ(MEDIATYPE_Audio, p.majors[2]);
  EXPECT_EQ(GUID_NULL, p.majors[kKinds]) << "no extra stream";
  EXPECT_EQ(kKlva, p.subtypes[5]) << "wanted subtypes stay";
  ExpectFreeOutputs(p);
}

TEST_F(GraphPins, ASecondStreamOfAKindTakesTheFirstExtraPosition) {
  std::string clip = TwoAudioClip();
  Open(clip);
  Positions p;
  ASSERT_EQ(S_OK, builder_->CollectSourceStreamPins(source_.get(), p.majors, kKinds, p.pins, p.subtypes, kCapacity,
                                                    TRUE, 1));
  std::map<std::string, int> kinds = ProbeKinds(clip);
  ASSERT_EQ(2, kinds["audio"]);
  // The clip has no video, so position 1 stays empty. The first audio stream takes position 2, and
  // the second, finding it filled, goes to position 6.
  EXPECT_EQ(2, p.Filled());
  EXPECT_EQ(nullptr, p.pins[1]);
  ASSERT_NE(nullptr, p.pins[2]);
  ASSERT_NE(nullptr, p.pins[kKinds]);
  EXPECT_EQ(MEDIATYPE_Audio, p.majors[kKinds]) << "the extra position takes the stream's kind";
  EXPECT_EQ(PreferredSubtype(p.pins[kKinds]), p.subtypes[kKinds]);
  EXPECT_EQ(nullptr, p.pins[kKinds + 1]);
  EXPECT_NE(p.pins[2], p.pins[kKinds]);
  ExpectFreeOutputs(p);
}

TEST_F(GraphPins, WantedKindsFillTheirPositionsInStreamOrder) {
  Open(TwoAudioClip());
  // Listing a kind twice asks for two streams of it. With the capacity equal to the count, there
  // is no room for extras.
  GUID majors[2] = {MEDIATYPE_Audio, MEDIATYPE_Audio};
  GUID subtypes[2] = {};
  IPin* pins[2] = {};
  ASSERT_EQ(S_OK, builder_->CollectSourceStreamPins(source_.get(), majors, 2, pins, subtypes, 2, FALSE, 0));
  ASSERT_NE(nullptr, pins[0]);
  ASSERT_NE(nullptr, pins[1]);
  EXPECT_NE(pins[0], pins[1]);
  // The splitter's outputs in order.
  PIN_INFO first{}, second{};
  // The returned pin information holds a counted reference to the filter, released further down.
  pins[0]->QueryPinInfo(&first);
  pins[1]->QueryPinInfo(&second);
  CGraphRef<IEnumPins> all;
  ASSERT_EQ(S_OK, first.pFilter->EnumPins(all.put()));
  std::vector<IPin*> order;
  CGraphRef<IPin> pin;
  while (all->Next(1, pin.put(), nullptr) == S_OK) order.push_back(pin.get());
  // The list holds bare addresses that are compared and not called. A pin missing from it gets the
  // list's length as its index.
  auto index = [&](IPin* x) { return std::find(order.begin(), order.end(), x) - order.begin(); };
  EXPECT_LT(index(pins[0]), index(pins[1]));
  EXPECT_EQ(first.pFilter, second.pFilter);
  first.pFilter->Release();
  second.pFilter->Release();
  // These are plain arrays without the destructor of Positions, so the references are released by
  // hand.
  for (IPin* x : pins) x->Release();
}

TEST_F(GraphPins, AWantedKindTheSourceLacksLeavesItsPositionEmpty) {
  Open(ClipPath(Clip::Wav));
  int before = FilterCount();
  GUID majors[1] = {MEDIATYPE_Video};
  IPin* pins[1] = {};
  // A missing kind is not an error: the call returns S_OK with a null pin. The subtypes array may
  // be left out.
  EXPECT_EQ(S_OK, builder_->CollectSourceStreamPins(source_.get(), majors, 1, pins, nullptr, 1, FALSE, 0));
  EXPECT_EQ(nullptr, pins[0]);
  EXPECT_EQ(before, FilterCount()) << "the probe left the graph again";
}

TEST_F(GraphPins, ArgumentsAndTheMissingGraph) {
  Open(ClipPath(Clip::Mp4H264Aac));
  int before = FilterCount();
  Positions p;
  EXPECT_EQ(E_POINTER, builder_->CollectSourceStreamPins(nullptr, p.majors, 1, p.pins, nullptr, 1, TRUE, 1));
  EXPECT_EQ(E_POINTER, builder_->CollectSourceStreamPins(source_.get(), nullptr, 1, p.pins, nullptr, 1, TRUE, 1));
  EXPECT_EQ(E_POINTER, builder_->CollectSourceStreamPins(source_.get(), p.majors, 1, nullptr, nullptr, 1, TRUE, 1));
  EXPECT_EQ(S_OK, builder_->CollectSourceStreamPins(source_.get(), p.majors, 0, p.pins, nullptr, 0, TRUE, 1));
  // Three wanted kinds do not fit in two positions, which gives E_FAIL, whereas a negative count
  // gives E_INVALIDARG. A count of zero is valid and does nothing.
  EXPECT_EQ(E_FAIL, builder_->CollectSourceStreamPins(source_.get(), p.majors, 3, p.pins, nullptr, 2, TRUE, 1));
  EXPECT_EQ(E_INVALIDARG, builder_->CollectSourceStreamPins(source_.get(), p.majors, -1, p.pins, nullptr, 4, TRUE, 1));
  EXPECT_EQ(before, FilterCount()) << "the graph untouched";
  EXPECT_EQ(0, p.Filled());
  ASSERT_EQ(S_OK, builder_->ReleaseGraph());
  // The fixture still holds the source, so the error comes from the missing graph and not from a
  // null argument.
  EXPECT_EQ(E_NOINTERFACE,
            builder_->CollectSourceStreamPins(source_.get(), p.majors, kKinds, p.pins, p.subtypes, kCapacity, TRUE, 1));
}

// Without the library's null renderer (the system one in its place has no control interface)
// the call fails and takes back what it added.
class GraphPinsWithoutNullDest : public GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    // Keeps whatever creator was set and puts it back in TearDown, so tests that run later see the
    // shared setting unchanged.
    saved_ = GetInternalFilterCreators().nullDest;
    GetInternalFilterCreators().nullDest = nullptr;
  }
  void TearDown() override {
    GetInternalFilterCreators().nullDest = saved_;
    GraphTest::TearDown();
  }
  LPFNNewCOMObject saved_ = nullptr;
};

TEST_F(GraphPinsWithoutNullDest, AFailedProbeLeavesTheGraphAsItWas) {
  ASSERT_EQ(S_OK, builder_->CreateGraph());
  CGraphRef<IBaseFilter> source;
  ASSERT_EQ(S_OK, builder_->GetGraph()->AddSourceFilter(Wide(ClipPath(Clip::Mp4H264Aac)).c_str(), u"Source",
                                                        source.put()));
  std::vector<std::string> before = FilterNames();
  Positions p;
  EXPECT_EQ(E_NOINTERFACE, builder_->CollectSourceStreamPins(source.get(), p.majors, kKinds, p.pins, p.subtypes,
                                                             kCapacity, TRUE, 1));
  // Compares names and not just the count, so a filter swapped for another would show as well.
  EXPECT_EQ(before, FilterNames());
  EXPECT_EQ(0, p.Filled());
}

}  // namespace
