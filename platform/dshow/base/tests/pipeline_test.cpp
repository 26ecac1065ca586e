// A source, a transform (or an in-place filter) and a renderer connected pin to pin, run
// through their states, with samples flowing through pooled allocators.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <set>

#include "test_filters.h"

// ---- counting allocations made on a streaming thread ----
namespace {
// Drives small source, transform, in-place and renderer filters through connect, pause, run and
// stop, and checks the bytes, times, events and return codes that come out. Most tests take a
// reference on each filter, connect pins from the source downwards, run the stream, then
// disconnect both ends and release. Other tests use a memory allocator or a pin enumerator alone.
// The replaced global operator new adds to a shared counter while the calling thread has its flag
// set, which lets one test prove that pooled samples cost no allocations.
thread_local bool t_counting = false;
std::atomic<int> g_allocations{0};
}  // namespace

// clang's ThreadSanitizer links its own operator new and delete into the program: there the
// allocations are not counted (the other builds count them).
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZR_NEW_IS_THE_SANITIZERS 1
#endif
#endif

#ifndef ZR_NEW_IS_THE_SANITIZERS
// These replacements count allocations; GCC cannot see that they pair malloc with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
  if (t_counting) ++g_allocations;
  // malloc(0) may return null, so a zero-byte request asks for one byte; null then can only mean
  // that memory ran out.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Forwards to the single-object form, so an array allocation is counted once.
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  if (t_counting) ++g_allocations;
  return std::malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
// The size is ignored because free needs only the pointer; every form of new here gets its memory
// from malloc.
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
#endif

namespace {

using namespace dshowtest;

// Far more samples than the pool has buffers, so a full run has to reuse them.
constexpr int kSamples = 40;


// The tests use this pointer without releasing it, unlike those from FindPin, ConnectedTo or
// IEnumPins::Next, which carry a reference.
IPin* Pin(CBaseFilter* f, int n) { return f->GetPin(n); }

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  void TearDown() override { CoUninitialize(); }

  // Pause downstream first, wait for the renderer to hold a sample, then run.
  void RunToCompletion(std::vector<CBaseFilter*> downstreamFirst, TestRenderer* renderer) {
    // Pause may return S_FALSE while a renderer still waits for data, so any success code is
    // accepted here.
    for (CBaseFilter* f : downstreamFirst) ASSERT_TRUE(SUCCEEDED(f->Pause()));
    FILTER_STATE state;
    // Blocks for up to ten seconds until the pause is complete. Running earlier would lose the
    // check that exactly one sample arrived while paused.
    EXPECT_EQ(renderer->GetState(10000, &state), S_OK);
    EXPECT_EQ(state, State_Paused);
    EXPECT_EQ(renderer->firstSamples.load(), 1);
    for (CBaseFilter* f : downstreamFirst) ASSERT_EQ(f->Run(0), S_OK);
    // Stopping before completion would cut the stream short and make the sample counts in the
    // callers fail.
    ASSERT_TRUE(graph.WaitComplete());
    for (CBaseFilter* f : downstreamFirst) EXPECT_EQ(f->Stop(), S_OK);
  }

  // A fixture member outlives the test body, so the graph is still there when the filters that
  // joined it are released.
  TestGraph graph;
};

TEST_F(PipelineTest, SourceTransformRendererDeliverEverySampleFromPools) {
  HRESULT hr = S_OK;
  TestSource* source = new TestSource(kSamples, &hr);
  TestTransform* transform = new TestTransform;
  TestRenderer* renderer = new TestRenderer(&hr);
  ASSERT_EQ(hr, S_OK);
  // The test holds its own reference before any joining or connecting, so references taken and
  // dropped inside those calls cannot destroy the filter.
  source->AddRef();
  transform->AddRef();
  renderer->AddRef();
  source->JoinFilterGraph(&graph, u"Source");
  transform->JoinFilterGraph(&graph, u"Transform");
  renderer->JoinFilterGraph(&graph, u"Renderer");

  // The transform's input goes first, because its output refuses to connect until the input is
  // connected.
  ASSERT_EQ(Pin(source, 0)->Connect(Pin(transform, 0), nullptr), S_OK);
  ASSERT_EQ(Pin(transform, 1)->Connect(Pin(renderer, 0), nullptr), S_OK);
  AM_MEDIA_TYPE mt;
  ASSERT_EQ(Pin(renderer, 0)->ConnectionMediaType(&mt), S_OK);
  EXPECT_TRUE(IsEqualGUID(mt.subtype, MEDIASUBTYPE_TestBytes));
  // ConnectionMediaType fills in a copy whose format block belongs to the caller.
  FreeMediaType(mt);

  RunToCompletion({renderer, transform, source}, renderer);

  ASSERT_EQ(renderer->count, kSamples);
  for (int s = 0; s < kSamples; ++s) {
    ASSERT_EQ(renderer->lengths[s], kPayload);
    // The expected byte is the sample index plus the byte index plus one, wrapped to eight bits:
    // sample 2, byte 3 must hold 6, and a sum of 256 becomes 0.
    for (LONG i = 0; i < kPayload; ++i) ASSERT_EQ(renderer->payloads[s][i], BYTE(s + i + 1)) << s << "," << i;
    EXPECT_EQ(renderer->starts[s], s * kSampleTime);
  }
  // Two samples of the pool, with their two buffers, carried every sample.
  std::set<BYTE*> distinct(renderer->buffers, renderer->buffers + renderer->count);
  // A set keeps one entry per address, so 40 deliveries from a reused pool shrink to at most two.
  // The pointers are only compared, not followed.
  std::set<IMediaSample*> samples(renderer->samples, renderer->samples + renderer->count);
  EXPECT_LE(distinct.size(), 2u);
  EXPECT_LE(samples.size(), 2u);
  // EC_COMPLETE names the renderer.
  auto events = graph.Events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().code, EC_COMPLETE);
  // The cast to IBaseFilter comes first because the address of that base can differ from the
  // address of the whole object.
  EXPECT_EQ(events.back().p2, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(renderer)));

  // Each pin clears only its own side. S_OK from both ends shows this, since a pin that is already
  // disconnected returns S_FALSE.
  EXPECT_EQ(Pin(source, 0)->Disconnect(), S_OK);
  EXPECT_EQ(Pin(transform, 0)->Disconnect(), S_OK);
  EXPECT_EQ(Pin(transform, 1)->Disconnect(), S_OK);
  EXPECT_EQ(Pin(renderer, 0)->Disconnect(), S_OK);
  source->Release();
  transform->Release();
  renderer->Release();
}

TEST_F(PipelineTest, AllocatorPoolAllocatesNothingPerSample) {
#ifdef ZR_NEW_IS_THE_SANITIZERS
  GTEST_SKIP() << "allocations are counted where the program's operator new is its own";
#endif
  IMemAllocator* alloc = nullptr;
  ASSERT_EQ(CreateMemoryAllocator(&alloc), S_OK);
  // Three buffers of 100 bytes, with alignment 1 and no prefix.
  ALLOCATOR_PROPERTIES want{3, 100, 1, 0}, got{};
  ASSERT_EQ(alloc->SetProperties(&want, &got), S_OK);
  ASSERT_EQ(alloc->Commit(), S_OK);
  std::set<IMediaSample*> seen;
  // Reset only after Commit, so that what the pool allocates while being set up is not counted.
  g_allocations = 0;
  t_counting = true;
  for (int i = 0; i < 100; ++i) {
    IMediaSample* s = nullptr;
    // With AM_GBF_NOWAIT an empty pool gives an error instead of a wait; each round returns its
    // sample, so one is free every time.
    ASSERT_EQ(alloc->GetBuffer(&s, nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
    REFERENCE_TIME a = i, b = i + 1;
    s->SetTime(&a, &b);
    s->SetActualDataLength(10);
    // Inserting into the set allocates a node, so counting pauses around it; otherwise the test
    // would count its own bookkeeping.
    if (seen.size() < 3) {
      t_counting = false;
      seen.insert(s);
      t_counting = true;
    }
    s->Release();
  }
  t_counting = false;
  EXPECT_EQ(g_allocations.load(), 0);
  EXPECT_LE(seen.size(), 3u);
  alloc->Decommit();
  alloc->Release();
}

// Side data stays with a sample while it is held, by kind, and is gone when the sample comes
// out of the pool again.
TEST_F(PipelineTest, SideDataStaysWithTheSampleUntilItGoesBack) {
  IMemAllocator* alloc = nullptr;
  ASSERT_EQ(CreateMemoryAllocator(&alloc), S_OK);
  // A single buffer makes the second round get the same sample back, which is what shows that the
  // side data was cleared.
  ALLOCATOR_PROPERTIES want{1, 100, 1, 0}, got{};
  ASSERT_EQ(alloc->SetProperties(&want, &got), S_OK);
  ASSERT_EQ(alloc->Commit(), S_OK);
  const GUID other = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  const BYTE skip[10] = {0x11, 0x02, 0, 0, 0x40, 0x01, 0, 0, 0, 0}, more[3] = {1, 2, 3};
  for (int round = 0; round < 2; ++round) {
    IMediaSample* s = nullptr;
    ASSERT_EQ(alloc->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
    IZrSampleSideData* side = nullptr;
    ASSERT_EQ(s->QueryInterface(IID_IZrSampleSideData, reinterpret_cast<void**>(&side)), S_OK);
    const BYTE* data = nullptr;
    // Starts nonzero so that the later check for 0 proves the call wrote it.
    DWORD size = 7;
    EXPECT_EQ(side->GetSideData(ZR_SIDEDATA_SkipSamples, &data, &size), S_FALSE);
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ(0u, size);
    EXPECT_EQ(side->SetSideData(ZR_SIDEDATA_SkipSamples, skip, sizeof skip), S_OK);
    EXPECT_EQ(side->SetSideData(other, more, sizeof more), S_OK);
    ASSERT_EQ(side->GetSideData(ZR_SIDEDATA_SkipSamples, &data, &size), S_OK);
    EXPECT_EQ(std::vector<BYTE>(skip, skip + sizeof skip), std::vector<BYTE>(data, data + size));
    EXPECT_EQ(side->SetSideData(other, nullptr, 0), S_OK);  // removed
    EXPECT_EQ(side->GetSideData(other, &data, &size), S_FALSE);
    // Null data removes an entry only when the size is 0; null with a nonzero size is refused.
    EXPECT_EQ(side->SetSideData(other, nullptr, 2), E_POINTER);
    // Both references must go. One left over would keep the only sample out of the pool, and the
    // next GetBuffer, called without the no-wait flag, would block.
    side->Release();
    s->Release();
  }
  alloc->Decommit();
  alloc->Release();
}

TEST_F(PipelineTest, InPlaceFilterSharesTheAllocator) {
  HRESULT hr = S_OK;
  TestSource* source = new TestSource(kSamples, &hr);
  TestInPlace* inplace = new TestInPlace(&hr);
  TestRenderer* renderer = new TestRenderer(&hr);
  ASSERT_EQ(hr, S_OK);
  source->AddRef();
  inplace->AddRef();
  renderer->AddRef();
  source->JoinFilterGraph(&graph, u"Source");
  renderer->JoinFilterGraph(&graph, u"Renderer");

  // Output side first: the input then takes downstream's allocator.
  ASSERT_EQ(Pin(source, 0)->Connect(Pin(inplace, 0), nullptr), S_OK);
  ASSERT_EQ(Pin(inplace, 1)->Connect(Pin(renderer, 0), nullptr), S_OK);
  // One allocator on both sides lets the filter change the bytes in the buffer it received and
  // pass that same buffer on.
  EXPECT_FALSE(inplace->DifferentAllocators());

  RunToCompletion({renderer, inplace, source}, renderer);
  ASSERT_EQ(renderer->count, kSamples);
  // Each byte is the complement of sample index plus byte index: sample 2, byte 3 gives 5, so 0xFA
  // is expected. The outer cast drops the high bits that integer promotion adds.
  for (int s = 0; s < kSamples; ++s)
    for (LONG i = 0; i < kPayload; ++i) ASSERT_EQ(renderer->payloads[s][i], BYTE(~BYTE(s + i)));

  Pin(source, 0)->Disconnect();
  Pin(inplace, 0)->Disconnect();
  Pin(inplace, 1)->Disconnect();
  Pin(renderer, 0)->Disconnect();
  source->Release();
  inplace->Release();
  renderer->Release();
}

TEST_F(PipelineTest, StopReleasesAStreamingThreadWaitingInAPausedRenderer) {
  HRESULT hr = S_OK;
  // Many more samples than can be delivered while paused, so the source is still busy when the
  // stop comes.
  TestSource* source = new TestSource(1000, &hr);
  TestRenderer* renderer = new TestRenderer(&hr);
  source->AddRef();
  renderer->AddRef();
  ASSERT_EQ(Pin(source, 0)->Connect(Pin(renderer, 0), nullptr), S_OK);
  ASSERT_TRUE(SUCCEEDED(renderer->Pause()));
  ASSERT_TRUE(SUCCEEDED(source->Pause()));
  FILTER_STATE state;
  ASSERT_EQ(renderer->GetState(10000, &state), S_OK);
  // The source's thread now waits in the renderer (and for buffers); stopping must not hang.
  EXPECT_EQ(renderer->Stop(), S_OK);
  // The renderer is stopped first because the source's stop waits for its thread, which may be
  // held inside the renderer.
  EXPECT_EQ(source->Stop(), S_OK);
  // Fewer than 1000 filled samples means the thread left early instead of working through the
  // stream.
  EXPECT_LT(source->stream->filled(), 1000);
  EXPECT_EQ(renderer->count, 0);  // nothing was rendered: the graph never ran
  // Connected pins hold each other's filters; a graph disconnects them before letting go.
  Pin(source, 0)->Disconnect();
  Pin(renderer, 0)->Disconnect();
  source->Release();
  renderer->Release();
}

TEST_F(PipelineTest, PausedRendererWithoutSampleReportsIntermediateState) {
  HRESULT hr = S_OK;
  TestSource* source = new TestSource(5, &hr);
  TestRenderer* renderer = new TestRenderer(&hr);
  source->AddRef();
  renderer->AddRef();
  ASSERT_EQ(Pin(source, 0)->Connect(Pin(renderer, 0), nullptr), S_OK);
  EXPECT_EQ(renderer->Pause(), S_FALSE);  // waiting for data
  FILTER_STATE state;
  // A timeout of 0 polls without waiting. The source was never started, so no sample can complete
  // the pause, yet the state is already reported as paused.
  EXPECT_EQ(renderer->GetState(0, &state), VFW_S_STATE_INTERMEDIATE);
  EXPECT_EQ(state, State_Paused);
  EXPECT_EQ(renderer->Stop(), S_OK);
  Pin(source, 0)->Disconnect();
  Pin(renderer, 0)->Disconnect();
  source->Release();
  renderer->Release();
}

TEST_F(PipelineTest, ConnectionFailures) {
  HRESULT hr = S_OK;
  TestSource* source = new TestSource(1, &hr);
  TestSource* other = new TestSource(1, &hr);
  TestRenderer* renderer = new TestRenderer(&hr);
  TestTransform* transform = new TestTransform;
  for (CBaseFilter* f : std::vector<CBaseFilter*>{source, other, renderer, transform}) f->AddRef();

  // Two output pins, or two input pins, do not connect.
  EXPECT_EQ(Pin(source, 0)->Connect(Pin(other, 0), nullptr), VFW_E_INVALID_DIRECTION);
  EXPECT_EQ(Pin(transform, 0)->Connect(Pin(renderer, 0), nullptr), VFW_E_INVALID_DIRECTION);
  // The transform's output needs its input connected first.
  EXPECT_TRUE(FAILED(Pin(transform, 1)->Connect(Pin(renderer, 0), nullptr)));
  // A failed attempt must leave the receiving pin free, or the later connection to it could not
  // succeed.
  EXPECT_FALSE(static_cast<CBasePin*>(Pin(renderer, 0))->IsConnected());
  // A type nobody offers.
  CMediaType audio(&MEDIATYPE_Audio);
  audio.SetFormatType(&FORMAT_WaveFormatEx);
  EXPECT_EQ(Pin(source, 0)->Connect(Pin(renderer, 0), &audio), VFW_E_TYPE_NOT_ACCEPTED);
  // A partial type that matches.
  CMediaType partial(&MEDIATYPE_Test);
  // Only the major type is set; the fields left empty act as wildcards, and the pins settle the
  // rest.
  EXPECT_EQ(Pin(source, 0)->Connect(Pin(renderer, 0), &partial), S_OK);
  // The other source is still free, so the refusal comes from the renderer's occupied pin.
  EXPECT_EQ(Pin(other, 0)->Connect(Pin(renderer, 0), nullptr), VFW_E_ALREADY_CONNECTED);
  IPin* peer = nullptr;
  EXPECT_EQ(Pin(renderer, 0)->ConnectedTo(&peer), S_OK);
  EXPECT_EQ(peer, Pin(source, 0));
  // ConnectedTo hands out a reference that the caller must release.
  peer->Release();
  // A running filter's pins cannot be disconnected.
  ASSERT_TRUE(SUCCEEDED(renderer->Pause()));
  EXPECT_EQ(Pin(renderer, 0)->Disconnect(), VFW_E_NOT_STOPPED);
  renderer->Stop();
  EXPECT_EQ(Pin(renderer, 0)->Disconnect(), S_OK);
  // Repeating the call is harmless but returns S_FALSE, which is also a success code, so the exact
  // value is compared.
  EXPECT_EQ(Pin(renderer, 0)->Disconnect(), S_FALSE);
  Pin(source, 0)->Disconnect();
  for (CBaseFilter* f : std::vector<CBaseFilter*>{source, other, renderer, transform}) f->Release();
}

TEST_F(PipelineTest, PinsEnumerateAndAreFoundById) {
  TestTransform* transform = new TestTransform;
  transform->AddRef();
  IEnumPins* pins = nullptr;
  ASSERT_EQ(transform->EnumPins(&pins), S_OK);
  IPin* got[3] = {};
  ULONG n = 0;
  // Three pins are asked for and two exist, so the call returns S_FALSE and the count tells how
  // many entries are valid.
  EXPECT_EQ(pins->Next(3, got, &n), S_FALSE);
  ASSERT_EQ(n, 2u);
  PIN_DIRECTION dir;
  got[0]->QueryDirection(&dir);
  EXPECT_EQ(dir, PINDIR_INPUT);
  got[1]->QueryDirection(&dir);
  EXPECT_EQ(dir, PINDIR_OUTPUT);
  PIN_INFO info;
  got[1]->QueryPinInfo(&info);
  EXPECT_EQ(std::u16string(info.achName), u"XForm Out");
  EXPECT_EQ(info.pFilter, static_cast<IBaseFilter*>(transform));
  // QueryPinInfo adds a reference to the filter it reports; without this release the filter would
  // never be destroyed.
  info.pFilter->Release();
  got[0]->Release();
  got[1]->Release();
  // A change of the pins puts the enumerator out of step until Reset.
  transform->IncrementPinVersion();
  EXPECT_EQ(pins->Next(1, got, &n), VFW_E_ENUM_OUT_OF_SYNC);
  EXPECT_EQ(pins->Reset(), S_OK);
  // Reset returns to the first pin, so skipping two uses up the list and one more skip has nothing
  // left to pass.
  EXPECT_EQ(pins->Skip(2), S_OK);
  EXPECT_EQ(pins->Skip(1), S_FALSE);
  pins->Release();

  IPin* found = nullptr;
  EXPECT_EQ(transform->FindPin(u"In", &found), S_OK);
  EXPECT_EQ(found, Pin(transform, 0));
  found->Release();
  EXPECT_EQ(transform->FindPin(u"Nope", &found), VFW_E_NOT_FOUND);
  // The variable still held the earlier pin, so null here proves that a failed lookup clears the
  // output.
  EXPECT_EQ(found, nullptr);
  transform->Release();
}

}  // namespace
