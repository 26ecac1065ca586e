// The seeking pass-through: requests made on a filter reach the seeking of its input pin's peer.
#include <gtest/gtest.h>

#include "zr_seekpass.h"

namespace {

// Reference time counts 100-nanosecond units, so one second is 10,000,000 and the 7-second stream
// below is 70,000,000.
constexpr LONGLONG kSecond = 10'000'000;

// The upstream filter's seeking, answering for its output pin.
class UpstreamSeeking final : public CSourceSeeking {
 public:
  // The base constructor runs before lock_ is constructed, so only its address may be used at that
  // point.
  explicit UpstreamSeeking(HRESULT* phr) : CSourceSeeking(nullptr, nullptr, phr, &lock_) {
    m_rtDuration = 7 * kSecond;
    m_rtStop = 7 * kSecond;
  }
  // Nothing is streamed here, so the position is simply the start set last: after a seek to 3
  // seconds it reads back 30,000,000, and before any seek it is 0.
  STDMETHODIMP GetCurrentPosition(LONGLONG* pCurrent) override {
    *pCurrent = m_rtStart;
    return S_OK;
  }
  int starts = 0;

 protected:
  HRESULT ChangeStart() override {
    // Counts the seeks that arrive upstream, so a test can tell a forwarded request from one
    // answered on the way.
    ++starts;
    return S_OK;
  }
  HRESULT ChangeStop() override { return S_OK; }
  HRESULT ChangeRate() override { return S_OK; }

 private:
  CCritSec lock_;
};

// A pin that is connected to `peer` and hands out `seeking` as its IMediaSeeking.
class StubPin final : public IPin {
 public:
  IPin* peer = nullptr;
  IMediaSeeking* seeking = nullptr;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPin)) {
      *ppv = static_cast<IPin*>(this);
      return S_OK;
    }
    // With `seeking` left null, as on the fixture's input pin, this interface is refused and the
    // query ends in E_NOINTERFACE.
    if (seeking && IsEqualIID(riid, IID_IMediaSeeking)) {
      seeking->AddRef();
      *ppv = seeking;
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are constants because the fixture owns the pins as members; no Release can delete
  // one. This is also why QueryInterface and ConnectedTo hand out pointers without counting.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP Disconnect() override { return E_NOTIMPL; }
  STDMETHODIMP ConnectedTo(IPin** pPin) override {
    *pPin = peer;
    return peer ? S_OK : VFW_E_NOT_CONNECTED;
  }
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryDirection(PIN_DIRECTION*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryId(LPWSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
  STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP EndOfStream() override { return E_NOTIMPL; }
  STDMETHODIMP BeginFlush() override { return E_NOTIMPL; }
  STDMETHODIMP EndFlush() override { return E_NOTIMPL; }
  STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return E_NOTIMPL; }
};

// Records what the pass-through reports. The sentinels keep the cases apart: in `starts`, -1 is a
// call without a start; in `initPosition`, -3 means OnInit never ran and -2 that the position
// request did not return S_OK.
class Hooks final : public CSeekingPassThruHooks {
 public:
  void OnSetPositions(const LONGLONG* start) override { starts.push_back(start ? *start : -1); }
  void OnInit(CMyPosPassThru& pass) override {
    ++inits;
    LONGLONG pos = -1;
    // Asking from inside the hook checks that the pass-through can already reach upstream when
    // OnInit is called.
    initPosition = pass.GetCurrentPosition(&pos) == S_OK ? pos : -2;
  }
  void OnInitFailed(HRESULT hr) override { failed = hr; }
  std::vector<LONGLONG> starts;
  int inits = 0;
  LONGLONG initPosition = -3;
  HRESULT failed = S_OK;
};

// A filter that answers the seeking interfaces through the slot, as the decoders do.
class Filter final : public CUnknown {
 public:
  Filter(IPin* input, CSeekingPassThruHooks* hooks) : CUnknown(nullptr, nullptr), input_(input), hooks_(hooks) {}
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // The slot gets the filter's owner, which is the filter's own unknown here as there is no
    // outer object, so the interfaces it gives out can share the filter's identity and reference
    // count.
    if (CSeekingPassThruSlot::Handles(riid)) return slot_.Query(GetOwner(), input_, riid, ppv, hooks_);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  CSeekingPassThruSlot& Slot() { return slot_; }

 private:
  IPin* input_;
  CSeekingPassThruHooks* hooks_;
  CSeekingPassThruSlot slot_;
};

class SeekPass : public ::testing::Test {
 protected:
  void SetUp() override {
    HRESULT hr = S_OK;
    upstream_ = new UpstreamSeeking(&hr);
    // A CUnknown starts with a count of zero. This reference keeps the object alive until TearDown
    // drops it, and the last release deletes it, hence the `new`.
    upstream_->NonDelegatingAddRef();
    upstream_->NonDelegatingQueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking_));
    output_.seeking = seeking_;
    // Completes the route: filter, input_, its peer output_, then the upstream seeking.
    input_.peer = &output_;
    filter_ = new Filter(&input_, &hooks_);
    filter_->NonDelegatingAddRef();
  }
  void TearDown() override {
    // The filter goes first, while the pins and the upstream seeking still exist. A result of 0
    // shows that no interface reference on it was left over.
    EXPECT_EQ(filter_->NonDelegatingRelease(), 0u);
    // Gives back the reference taken by the query in SetUp; the upstream count can reach 0 only
    // after this.
    seeking_->Release();
    EXPECT_EQ(upstream_->NonDelegatingRelease(), 0u);
  }
  UpstreamSeeking* upstream_ = nullptr;
  IMediaSeeking* seeking_ = nullptr;
  StubPin output_, input_;
  Hooks hooks_;
  Filter* filter_ = nullptr;
};

TEST_F(SeekPass, SeekingReachesUpstream) {
  IMediaSeeking* ms = nullptr;
  ASSERT_EQ(filter_->NonDelegatingQueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&ms)), S_OK);
  EXPECT_EQ(hooks_.inits, 1);
  EXPECT_EQ(hooks_.initPosition, 0);
  LONGLONG duration = 0, stop = 0;
  EXPECT_EQ(ms->GetDuration(&duration), S_OK);
  EXPECT_EQ(duration, 7 * kSecond);
  LONGLONG start = 3 * kSecond;
  EXPECT_EQ(ms->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  EXPECT_EQ(upstream_->starts, 1);
  EXPECT_EQ(ms->GetStopPosition(&stop), S_OK);
  EXPECT_EQ(stop, 7 * kSecond);
  LONGLONG current = 0;
  EXPECT_EQ(ms->GetCurrentPosition(&current), S_OK);
  EXPECT_EQ(current, 3 * kSecond);
  // A call that asks no start leaves the kept one.
  LONGLONG newStop = 5 * kSecond;
  EXPECT_EQ(ms->SetPositions(nullptr, AM_SEEKING_NoPositioning, &newStop, AM_SEEKING_AbsolutePositioning), S_OK);
  EXPECT_EQ(filter_->Slot().Object()->PosPassThru()->LastRequestedStart(), 3 * kSecond);
  // The hook hears of both calls: the first with 3 seconds, the second with a null start, recorded
  // as -1.
  EXPECT_EQ(hooks_.starts, (std::vector<LONGLONG>{3 * kSecond, -1}));
  ms->Release();
}

TEST_F(SeekPass, InterfacesBelongToTheFilter) {
  IMediaPosition* mp = nullptr;
  ASSERT_EQ(filter_->NonDelegatingQueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&mp)), S_OK);
  IUnknown* viaPass = nullptr;
  ASSERT_EQ(mp->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaPass)), S_OK);
  // COM identity: asking any interface of an object for IUnknown must give the same pointer, here
  // the filter's.
  EXPECT_EQ(viaPass, filter_->GetNonDelegatingUnknown());
  viaPass->Release();
  ISeekingPassThru* spt = nullptr;
  ASSERT_EQ(mp->QueryInterface(IID_ISeekingPassThru, reinterpret_cast<void**>(&spt)), S_OK);
  // The query above already initialised the pass-through, so a second Init is refused, and the
  // count of inits stays at 1.
  EXPECT_EQ(spt->Init(FALSE, &input_), E_FAIL);
  spt->Release();
  REFTIME length = 0;
  EXPECT_EQ(mp->get_Duration(&length), S_OK);
  // IMediaPosition speaks in seconds as a double: 70,000,000 units become 7.0.
  EXPECT_DOUBLE_EQ(length, 7.0);
  mp->Release();
  EXPECT_EQ(hooks_.inits, 1);
}

TEST_F(SeekPass, UnconnectedPinAnswersNotImplemented) {
  // Cleared before the first query, so the pass-through is created on an unconnected pin. The
  // interface is still handed out; it is the calls on it that fail.
  input_.peer = nullptr;
  IMediaSeeking* ms = nullptr;
  ASSERT_EQ(filter_->NonDelegatingQueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&ms)), S_OK);
  LONGLONG duration = 0;
  EXPECT_EQ(ms->GetDuration(&duration), E_NOTIMPL);
  ms->Release();
}

TEST(SeekPassInit, FailedConstructionLeavesNoPassThrough) {
  Hooks hooks;
  HRESULT hr = S_OK;
  auto* object = new CMySeekingPassThru(nullptr, &hr, &hooks);
  object->NonDelegatingAddRef();
  // A null pin makes Init fail, and the same code must reach both the caller and the OnInitFailed
  // hook.
  EXPECT_EQ(object->Init(FALSE, nullptr), E_POINTER);
  EXPECT_EQ(hooks.failed, E_POINTER);
  IMediaSeeking* ms = nullptr;
  EXPECT_EQ(object->NonDelegatingQueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&ms)), E_NOINTERFACE);
  EXPECT_EQ(object->NonDelegatingRelease(), 0u);
}

}  // namespace
