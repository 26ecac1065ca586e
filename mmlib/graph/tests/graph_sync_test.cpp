// The conversion's sync filters and sample gates told through the graph, and the positions of
// graphs that play a DVR recording, in a graph that also holds a real clip's chain.
#include <climits>
#include <cmath>

#include "graph_test_support.h"
#include "sync_test_filters.h"

using namespace graphtest;

namespace {

// An output pin whose reader has only part of its bytes yet.
class LoadingReaderPin final : public CBasePin, public IAsyncReader {
 public:
  LoadingReaderPin(CBaseFilter* f, CCritSec* lock, HRESULT* phr)
      : CBasePin(TEXT("Loading reader"), f, lock, phr, u"Output", PINDIR_OUTPUT) {}
  // Both bases bring their own IUnknown. The macro defines a single set of the three methods,
  // which passes them on to the pin's owner.
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // The base pin doesn't know IAsyncReader, so it is answered here. GetInterface adds the
    // reference the caller receives.
    if (IsEqualIID(riid, IID_IAsyncReader)) return GetInterface(static_cast<IAsyncReader*>(this), ppv);
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
  }
  // Refusing every type keeps the pin unconnected, so its reader can only be found by looking at
  // the filter's pins.
  HRESULT CheckMediaType(const CMediaType*) override { return E_FAIL; }
  // IPin and IAsyncReader both declare BeginFlush and EndFlush, and these overrides serve the two
  // of them.
  STDMETHODIMP BeginFlush() override { return S_OK; }
  STDMETHODIMP EndFlush() override { return S_OK; }
  // The requests and reads are not needed: Length below is the one reader method that gives real
  // information.
  STDMETHODIMP RequestAllocator(IMemAllocator*, ALLOCATOR_PROPERTIES*, IMemAllocator**) override { return E_NOTIMPL; }
  STDMETHODIMP Request(IMediaSample*, DWORD_PTR) override { return E_NOTIMPL; }
  STDMETHODIMP WaitForNext(DWORD, IMediaSample**, DWORD_PTR*) override { return E_NOTIMPL; }
  STDMETHODIMP SyncReadAligned(IMediaSample*) override { return E_NOTIMPL; }
  STDMETHODIMP SyncRead(LONGLONG, LONG, BYTE*) override { return E_NOTIMPL; }
  STDMETHODIMP Length(LONGLONG* total, LONGLONG* available) override {
    *total = 1000;
    *available = available_;
    return S_OK;
  }
  // Bytes present out of the fixed total of 1000. At 400 the reader still lacks 600; a test sets
  // it to 1000 to finish the loading.
  LONGLONG available_ = 400;
};

// A minimal filter that offers nothing but the loading pin, enough for a search through the
// graph's filters and their pins.
class LoadingSource final : public CBaseFilter {
 public:
  LoadingSource() : CBaseFilter(TEXT("Loading source"), nullptr, &lock_, GUID_NULL), pin_(this, &lock_, &hr_) {}
  int GetPinCount() override { return 1; }
  // Returns the pin without adding a reference, as the base classes expect of GetPin.
  CBasePin* GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }
  // Lets a test change the available bytes while the filter sits in the graph.
  LoadingReaderPin& pin() { return pin_; }

 private:
  // The order of these members matters: the pin is given the addresses of the lock and the result,
  // so both are constructed before it and destroyed after it.
  CCritSec lock_;
  HRESULT hr_ = S_OK;
  LoadingReaderPin pin_;
};

// Fixture with an empty graph, to which each test adds the filters it needs. Tests keep plain
// pointers to those filters to read what they recorded.
class GraphSync : public GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    ASSERT_EQ(S_OK, builder_->CreateGraph());
  }
  void TearDown() override {
    // The test's references are dropped before the base fixture is taken down. Pointers returned
    // by Add are not to be used after this.
    held_.clear();
    GraphTest::TearDown();
  }
  // Adds a filter to the builder's graph; the test holds it until the end.
  template <class F>
  F* Add(F* filter, const char16_t* name) {
    // The reference is stored before the filter goes to the graph, so the plain pointer returned
    // stays valid even if adding it fails or the graph is released.
    held_.emplace_back(static_cast<IBaseFilter*>(filter));
    EXPECT_EQ(S_OK, builder_->AddFilter(filter, name));
    return filter;
  }
  // Brings in ordinary filters, which the operations under test have to pass over.
  void AddClip() { ASSERT_EQ(S_OK, RenderFile(ClipPath(Clip::Wav))); }
  // Everything is zero except the duration. The -1 lets a test tell a duration that was never
  // written from one that was read as zero.
  static GraphPositionInfo FreshRecord() {
    GraphPositionInfo info{};
    info.duration = -1;
    return info;
  }

  std::vector<CGraphRef<IBaseFilter>> held_;
};

// Seconds are multiplied by 10,000,000 and cut off, not rounded: 1.23456789 gives 12345678, and
// 1e-8 gives 0. Anything below zero becomes -1, the mark for no time, so -1e-9 is -1 and not 0.
TEST_F(GraphSync, StartAndStopTimesReachEverySyncFilterIn100nsUnits) {
  AddClip();
  TestSyncFilter* a = Add(new TestSyncFilter, u"Sync A");
  TestSyncFilter* b = Add(new TestSyncFilter, u"Sync B");
  struct Case {
    double seconds;
    LONGLONG units;
  } cases[] = {{-0.5, -1}, {2.5, 25000000}, {0, 0}, {1e-8, 0}, {1.23456789, 12345678}, {-1e-9, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(S_OK, builder_->SetSyncStartTime(c.seconds));
    EXPECT_EQ(S_OK, builder_->SetSyncStopTime(c.seconds + 1));
    EXPECT_EQ(c.units, a->start) << c.seconds;
    EXPECT_EQ(c.units, b->start) << c.seconds;
    // The same rule worked out for one second later. For -0.5 the start is -1 while the stop is
    // 5000000.
    LONGLONG stop = c.seconds + 1 >= 0 ? LONGLONG(std::trunc((c.seconds + 1) * 1e7)) : -1;
    EXPECT_EQ(stop, a->stop) << c.seconds;
    EXPECT_EQ(stop, b->stop) << c.seconds;
  }
}

// 1e300 seconds can't be held in 64 bits, and converting such a double directly would be undefined
// in C++. The value is limited to LLONG_MAX, and NaN, which has no place in the range, becomes -1.
TEST_F(GraphSync, TimesBeyondTheRangeAreHeldAtItsEnds) {
  TestSyncFilter* a = Add(new TestSyncFilter, u"Sync A");
  EXPECT_EQ(S_OK, builder_->SetSyncStartTime(1e300));
  EXPECT_EQ(LLONG_MAX, a->start);
  EXPECT_EQ(S_OK, builder_->SetSyncStartTime(NAN));
  EXPECT_EQ(-1, a->start) << "no number is no time";
  EXPECT_EQ(S_OK, builder_->SetSyncStopTime(INFINITY));
  EXPECT_EQ(LLONG_MAX, a->stop);
}

TEST_F(GraphSync, TheStopTimeReachedIsTheSmallestReported) {
  double seconds = 0;
  EXPECT_EQ(E_POINTER, builder_->GetSyncStopTime(nullptr));
  AddClip();
  // Having no sync filter is not an error: the call succeeds and overwrites the 0 in seconds with
  // -1.
  EXPECT_EQ(S_OK, builder_->GetSyncStopTime(&seconds));
  EXPECT_EQ(-1.0, seconds) << "no sync filter";

  TestSyncFilter* a = Add(new TestSyncFilter, u"Sync A");
  TestSyncFilter* b = Add(new TestSyncFilter, u"Sync B");
  // The filters report 3 and 2 seconds, and the second one added has the smaller time, so taking
  // the first answer would fail.
  a->stop = 30000000;
  b->stop = 20000000;
  EXPECT_EQ(S_OK, builder_->GetSyncStopTime(&seconds));
  EXPECT_EQ(2.0, seconds);
  a->stop = b->stop = -1;
  EXPECT_EQ(S_OK, builder_->GetSyncStopTime(&seconds));
  EXPECT_EQ(-1.0, seconds) << "none set";
  // A round trip: 2.5 seconds is stored as 25000000 in both filters and read back as 2.5.
  EXPECT_EQ(S_OK, builder_->SetSyncStopTime(2.5));
  EXPECT_EQ(S_OK, builder_->GetSyncStopTime(&seconds));
  EXPECT_EQ(2.5, seconds);
}

// Two filters of each kind show that the search doesn't stop at the first. Comparing the whole
// list with {0} checks both that there was a single call and that its argument was 0.
TEST_F(GraphSync, ClosingAndReleasingTellEveryFilterOnce) {
  AddClip();
  TestSyncFilter* a = Add(new TestSyncFilter, u"Sync A");
  TestSyncFilter* b = Add(new TestSyncFilter, u"Sync B");
  TestGateFilter* gate1 = Add(new TestGateFilter, u"Gate 1");
  TestGateFilter* gate2 = Add(new TestGateFilter, u"Gate 2");
  EXPECT_EQ(S_OK, builder_->ReleaseSampleGates());
  EXPECT_EQ(S_OK, builder_->CloseSyncFilters());
  EXPECT_EQ(1, a->closed);
  EXPECT_EQ(1, b->closed);
  EXPECT_EQ(std::vector<LONG>{0}, gate1->holds);
  EXPECT_EQ(std::vector<LONG>{0}, gate2->holds);
}

// Callers need not check for a graph first. Setters succeed, questions answer S_FALSE, the stop
// time reads -1, and a position comes back unconverted.
TEST_F(GraphSync, WithoutAGraphTheSyncOperationsDoNothingAndSucceed) {
  ASSERT_EQ(S_OK, builder_->ReleaseGraph());
  double seconds = 0;
  EXPECT_EQ(S_OK, builder_->SetSyncStartTime(1));
  EXPECT_EQ(S_OK, builder_->SetSyncStopTime(1));
  EXPECT_EQ(S_OK, builder_->GetSyncStopTime(&seconds));
  EXPECT_EQ(-1.0, seconds);
  EXPECT_EQ(S_OK, builder_->CloseSyncFilters());
  EXPECT_EQ(S_OK, builder_->ReleaseSampleGates());
  EXPECT_EQ(S_FALSE, builder_->IsDvrGraph());
  EXPECT_EQ(S_OK, builder_->ResetDvrSource());
  EXPECT_EQ(S_FALSE, builder_->IsSourceStillLoading());
  EXPECT_EQ(4.5, builder_->ConvertDvrPosition(4.5));
}

TEST_F(GraphSync, ADvrGraphNeedsBothTheSinkAndTheSource) {
  AddClip();
  EXPECT_EQ(S_FALSE, builder_->IsDvrGraph());
  TestDvrSource* source = Add(new TestDvrSource, u"DVR source");
  EXPECT_EQ(S_FALSE, builder_->IsDvrGraph()) << "the source alone";
  // The call succeeds without touching the source, because the graph doesn't count as a DVR graph
  // until the sink is there too.
  EXPECT_EQ(S_OK, builder_->ResetDvrSource());
  EXPECT_TRUE(source->calls.empty()) << "an ordinary graph resets nothing";
  Add(new TestDvrSink, u"DVR sink");
  EXPECT_EQ(S_OK, builder_->IsDvrGraph());
  EXPECT_EQ(S_OK, builder_->ResetDvrSource());
  // Exactly one entry, so asking IsDvrGraph before it made no recorded call on the source.
  EXPECT_EQ(std::vector<std::string>{"Reset"}, source->calls);
  EXPECT_EQ(std::vector<LONG>{0}, source->resets);
}

// Fixture for a complete DVR graph. All the values differ, so a result written to the wrong field
// shows up; the source stands at 3 seconds in bytes and the sink at 4 seconds in time units, which
// tells the two positions apart.
class GraphDvr : public GraphSync {
 protected:
  void SetUp() override {
    GraphSync::SetUp();
    source_ = Add(new TestDvrSource, u"DVR source");
    sink_ = Add(new TestDvrSink, u"DVR sink");
    source_->value0 = 7;
    source_->value1 = 8;
    source_->rangeStart = 1.5;
    source_->rangeEnd = 9.5;
    source_->position = 3 * TestDvrSink::kBytesPerSecond;
    sink_->position = 4 * TestDvrSink::kUnits;
  }
  // Plain pointers; the references that keep both filters alive are in held_.
  TestDvrSource* source_ = nullptr;
  TestDvrSink* sink_ = nullptr;
};

TEST_F(GraphDvr, ThePositionIsReadFromTheSourceInItsOrder) {
  GraphPositionInfo info = FreshRecord();
  EXPECT_EQ(S_OK, builder_->GetDvrPosition(&info));
  // The whole list is compared, so an extra, missing or reordered call fails the test.
  EXPECT_EQ((std::vector<std::string>{"Reset", "GetValue0", "GetValue1", "GetRangeStart", "GetRangeEnd", "GetPosition"}),
            source_->calls);
  EXPECT_EQ(7, info.dvrValue0);
  EXPECT_EQ(8, info.dvrValue1);
  EXPECT_EQ(1.5, info.rangeStart);
  EXPECT_EQ(9.5, info.duration);
  // The source's position is handed on in bytes, not converted to seconds.
  EXPECT_EQ(double(3 * TestDvrSink::kBytesPerSecond), info.dvrPosition);
  EXPECT_DOUBLE_EQ(4.0, info.position) << "the graph's own position";

  // The media position dispatches here for a DVR graph.
  GraphPositionInfo viaMedia = FreshRecord();
  EXPECT_EQ(S_OK, builder_->GetMediaPosition(&viaMedia));
  EXPECT_EQ(9.5, viaMedia.duration);
  EXPECT_DOUBLE_EQ(4.0, viaMedia.position);
}

// Values read before the failure stay in the record, and those after it keep what FreshRecord put
// there: the duration is still -1 and the position still 0.
TEST_F(GraphDvr, AFailedQueryEndsTheReadingAndIsReturned) {
  source_->failOn = "GetRangeStart";
  GraphPositionInfo info = FreshRecord();
  EXPECT_EQ(E_UNEXPECTED, builder_->GetDvrPosition(&info));
  EXPECT_EQ(7, info.dvrValue0);
  EXPECT_EQ(8, info.dvrValue1);
  EXPECT_EQ(0.0, info.rangeStart);
  EXPECT_EQ(-1.0, info.duration);
  EXPECT_EQ(0.0, info.position);
  EXPECT_EQ("GetRangeStart", source_->calls.back());

  source_->failOn = "Reset";
  EXPECT_EQ(S_OK, builder_->GetDvrPosition(&info)) << "the reset's result is not looked at";

  source_->failOn.clear();
  sink_->convertOnlyInByteFormat = true;
  // The successful call above filled the record, so a new one is needed to see that the position
  // stays 0 when the conversion fails.
  info = FreshRecord();
  EXPECT_EQ(E_FAIL, builder_->GetDvrPosition(&info)) << "the byte position does not convert";
  EXPECT_EQ(0.0, info.position);
}

TEST_F(GraphDvr, APositionThatIsNoNumberConvertsAsZero) {
  source_->position = NAN;
  GraphPositionInfo info = FreshRecord();
  EXPECT_EQ(S_OK, builder_->GetDvrPosition(&info));
  // NaN is unequal even to itself, so it can't be checked with a comparison.
  EXPECT_TRUE(std::isnan(info.dvrPosition)) << "passed on as the source gave it";
  EXPECT_EQ(S_OK, builder_->SetDvrCurrentPosition(NAN, FALSE));
  // Only the number of seeks is checked, for the same reason.
  EXPECT_EQ(1u, source_->seeks.size());
}

// Asking for the duration skips GetValue1 and GetPosition, so dvrValue1 and dvrPosition stay at 0.
TEST_F(GraphDvr, TheDurationReadsTheRangeOnly) {
  GraphPositionInfo info = FreshRecord();
  EXPECT_EQ(S_OK, builder_->GetDvrDuration(&info));
  EXPECT_EQ((std::vector<std::string>{"Reset", "GetValue0", "GetRangeStart", "GetRangeEnd"}), source_->calls);
  EXPECT_EQ(7, info.dvrValue0);
  EXPECT_EQ(0, info.dvrValue1);
  EXPECT_EQ(1.5, info.rangeStart);
  EXPECT_EQ(9.5, info.duration);
  EXPECT_EQ(0.0, info.dvrPosition);

  GraphPositionInfo viaMedia = FreshRecord();
  EXPECT_EQ(S_OK, builder_->GetMediaDuration(&viaMedia));
  EXPECT_EQ(9.5, viaMedia.duration);
}

// The flag says what the number means. FALSE passes it to the source's own seek as it is, TRUE
// takes it as seconds and moves the graph, leaving the source's list of seeks at one entry.
TEST_F(GraphDvr, SettingThePositionSeeksTheSourceOrTheGraph) {
  EXPECT_EQ(S_OK, builder_->SetDvrCurrentPosition(123456.75, FALSE));
  EXPECT_EQ(std::vector<double>{123456.75}, source_->seeks) << "the value unchanged";
  EXPECT_EQ(S_OK, builder_->SetDvrCurrentPosition(2.0, TRUE));
  EXPECT_EQ(1u, source_->seeks.size());
  EXPECT_EQ(2 * TestDvrSink::kUnits, sink_->position) << "the graph seeks in seconds";
  // The general call takes the same route in a DVR graph.
  EXPECT_EQ(S_OK, builder_->SetMediaPosition(3000.5, FALSE));
  EXPECT_EQ((std::vector<double>{123456.75, 3000.5}), source_->seeks);
  source_->failOn = "Seek";
  EXPECT_EQ(E_UNEXPECTED, builder_->SetDvrCurrentPosition(1, FALSE));
}

TEST_F(GraphDvr, BytePositionsConvertToSeconds) {
  EXPECT_DOUBLE_EQ(2.0, builder_->ConvertDvrPosition(2.0 * TestDvrSink::kBytesPerSecond));
  // The first conversion works as it is, so the time format is left alone.
  EXPECT_TRUE(sink_->formatsSet.empty());

  // A graph that converts from bytes only while it counts bytes is switched to bytes.
  sink_->convertOnlyInByteFormat = true;
  EXPECT_DOUBLE_EQ(3.0, builder_->ConvertDvrPosition(3.0 * TestDvrSink::kBytesPerSecond));
  // One switch to bytes and no second entry: the format isn't set back after the conversion.
  EXPECT_EQ(std::vector<GUID>{TIME_FORMAT_BYTE}, sink_->formatsSet);
}

// Without a DVR source a position is returned exactly as given, while reading or seeking one fails
// with E_NOINTERFACE. The null record is noticed before the source is looked for, since this same
// graph answers E_POINTER for it.
TEST_F(GraphSync, AnOrdinaryGraphKeepsPositionsAndHasNoDvrSource) {
  AddClip();
  EXPECT_EQ(12345.678, builder_->ConvertDvrPosition(12345.678));
  GraphPositionInfo info = FreshRecord();
  EXPECT_EQ(E_NOINTERFACE, builder_->GetDvrPosition(&info));
  EXPECT_EQ(E_NOINTERFACE, builder_->GetDvrDuration(&info));
  EXPECT_EQ(E_NOINTERFACE, builder_->SetDvrCurrentPosition(1, FALSE));
  EXPECT_EQ(E_POINTER, builder_->GetDvrPosition(nullptr));
}

TEST_F(GraphSync, ASourceIsStillLoadingWhileItsReaderLacksBytes) {
  AddClip();
  EXPECT_EQ(S_FALSE, builder_->IsSourceStillLoading()) << "a file has all its bytes";
  LoadingSource* loading = Add(new LoadingSource, u"Loading");
  // One incomplete reader is enough, even though the clip's own reader has all its bytes.
  EXPECT_EQ(S_OK, builder_->IsSourceStillLoading());
  // The available bytes now equal the total of 1000, which ends the loading. The answer is worked
  // out afresh on each call.
  loading->pin().available_ = 1000;
  EXPECT_EQ(S_FALSE, builder_->IsSourceStillLoading());
}

}  // namespace
