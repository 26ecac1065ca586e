// The smaller base classes on their own: the advise schedule and the reference clock on the
// manual clock, the output queue, the asynchronous reader over a memory stream, stream
// persistence, stream control, media-type helpers and source seeking.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <streams.h>
#include <streams/asyncrdr.h>
#include <streams/outputq.h>
#include <streams/pstream.h>
#include <streams/refclock.h>
#include <streams/schedule.h>
#include <streams/strmctl.h>

#include "zr_test.h"

namespace {

// A wait of zero only looks, but a successful look resets an auto-reset event and takes one count
// from a semaphore. Asking twice therefore tests for two signals.
bool Signalled(HANDLE h) { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }

// Polls a state that has no event of its own (a queue's thread going idle) until it holds; false
// when it has not within the hang guard.
template <class F>
bool Eventually(F holds) {
  // The limit uses the steady clock, and the condition is tested before the time, so a state that
  // holds already succeeds at once.
  auto giveUp = std::chrono::steady_clock::now() + zrtest::kHangGuard;
  while (!holds()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// ---- CAMSchedule ----

TEST(ScheduleTest, FiresOneShotAndPeriodicPacketsInTimeOrder) {
  // The kinds differ on purpose: wake resets itself so that each new signal shows, the two
  // one-shot events stay set, and the semaphore counts the periodic ticks.
  HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE late = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE early = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE tick = CreateSemaphoreW(nullptr, 0, 100, nullptr);
  {
    CAMSchedule schedule(wake);
    // MAX_TIME stands for an empty schedule.
    EXPECT_EQ(schedule.GetNextAdviseTime(), MAX_TIME);
    DWORD_PTR lateCookie = schedule.AddAdvisePacket(500, 0, late, FALSE);
    EXPECT_TRUE(Signalled(wake));  // a new earliest request
    // 200 comes before 500, so the waiting side has to be woken again to shorten its wait.
    DWORD_PTR earlyCookie = schedule.AddAdvisePacket(200, 0, early, FALSE);
    EXPECT_TRUE(Signalled(wake));
    // First due at 100 and then each 100 after that. The last argument marks it as periodic, so it
    // gets a semaphore rather than an event.
    DWORD_PTR tickCookie = schedule.AddAdvisePacket(100, 100, tick, TRUE);
    EXPECT_NE(lateCookie, 0u);
    EXPECT_NE(earlyCookie, lateCookie);
    EXPECT_EQ(schedule.GetAdviseCount(), 3u);
    EXPECT_EQ(schedule.GetNextAdviseTime(), 100);

    // Advise fires what is due and returns the next due time. At 99 nothing is due, so the packet
    // at 100 is still ahead.
    EXPECT_EQ(schedule.Advise(99), 100);
    EXPECT_EQ(WaitForSingleObject(tick, 0), DWORD(WAIT_TIMEOUT));

    // At 250 the periodic packet has come due at 100 and 200, the early one at 200.
    EXPECT_EQ(schedule.Advise(250), 300);
    EXPECT_TRUE(Signalled(early));
    EXPECT_FALSE(Signalled(late));
    // Releasing the semaphore once more reveals its previous count, 2, for the ticks at 100 and
    // 200. The count is then 3, which the three waits below use up.
    LONG previous = -1;
    EXPECT_TRUE(ReleaseSemaphore(tick, 1, &previous));
    EXPECT_EQ(previous, 2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(tick, 0), DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(schedule.GetAdviseCount(), 2u);  // the early one-shot is gone

    EXPECT_EQ(schedule.Unadvise(tickCookie), S_OK);
    // S_FALSE means that the cookie is no longer in the schedule, whether it was cancelled as here
    // or its one-shot has fired as on the next line.
    EXPECT_EQ(schedule.Unadvise(tickCookie), S_FALSE);
    EXPECT_EQ(schedule.Unadvise(earlyCookie), S_FALSE);
    EXPECT_EQ(schedule.GetNextAdviseTime(), 500);
    EXPECT_EQ(schedule.Advise(1000), MAX_TIME);
    EXPECT_TRUE(Signalled(late));
    EXPECT_EQ(schedule.GetAdviseCount(), 0u);
    // Packets still pending when the schedule goes are freed with it.
    schedule.AddAdvisePacket(5000, 0, late, FALSE);
  }
  // The handles are closed after the block has destroyed the schedule, which still held some of
  // them.
  for (HANDLE h : {wake, late, early, tick}) CloseHandle(h);
}

// ---- CBaseReferenceClock on the manual clock ----

class ReferenceClockTest : public ::testing::Test {
 protected:
  // As a fixture member it is in place before a test body creates its clock, and it is removed
  // after the test. Time moves by the test's calls to Advance.
  zrtest::ManualClockScope clock_;
};

TEST_F(ReferenceClockTest, TimeFollowsThePlatformClockAndNeverGoesBack) {
  HRESULT hr = S_OK;
  CBaseReferenceClock* clock = new CBaseReferenceClock(NAME("clock"), nullptr, &hr);
  ASSERT_EQ(hr, S_OK);
  // The object starts without a reference, so this takes the first one. The matching release at
  // the end destroys the clock.
  clock->NonDelegatingAddRef();
  IReferenceClock* rc = nullptr;
  ASSERT_EQ(clock->NonDelegatingQueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(&rc)), S_OK);

  REFERENCE_TIME t0 = 0, t1 = 0;
  // S_FALSE says that the time has not moved since it was last reported, though the value is still
  // filled in.
  EXPECT_EQ(rc->GetTime(&t0), S_FALSE);  // nothing has passed since construction
  clock_.Advance(40);
  EXPECT_EQ(rc->GetTime(&t1), S_OK);
  EXPECT_EQ(t1 - t0, 40 * MILLISECONDS);

  // A negative delta is absorbed: the time stands still rather than going back.
  EXPECT_EQ(clock->SetTimeDelta(-20 * MILLISECONDS), S_OK);
  REFERENCE_TIME t2 = 0;
  EXPECT_EQ(rc->GetTime(&t2), S_FALSE);
  EXPECT_EQ(t2, t1);
  // The clock stood 20 ms behind the last time reported. Of these 30 ms the first 20 make up for
  // that, and so the visible time moves by 10.
  clock_.Advance(30);
  EXPECT_EQ(rc->GetTime(&t2), S_OK);
  EXPECT_EQ(t2, t1 + 10 * MILLISECONDS);

  EXPECT_EQ(rc->GetTime(nullptr), E_POINTER);
  rc->Release();
  clock->NonDelegatingRelease();
}

TEST_F(ReferenceClockTest, AdviseTimeAndAdvisePeriodicFireAsTheClockAdvances) {
  HRESULT hr = S_OK;
  CBaseReferenceClock* clock = new CBaseReferenceClock(NAME("clock"), nullptr, &hr);
  clock->NonDelegatingAddRef();
  HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE sem = CreateSemaphoreW(nullptr, 0, 100, nullptr);
  REFERENCE_TIME now = 0;
  clock->GetTime(&now);

  DWORD_PTR cookie = 0, periodic = 0;
  // The one-shot is due 50 ms from now; the periodic request that follows is due at 20 ms and each
  // 20 ms after.
  EXPECT_EQ(clock->AdviseTime(now, 50 * MILLISECONDS, reinterpret_cast<HEVENT>(ev), &cookie), S_OK);
  EXPECT_NE(cookie, 0u);
  EXPECT_EQ(clock->AdvisePeriodic(now + 20 * MILLISECONDS, 20 * MILLISECONDS, reinterpret_cast<HSEMAPHORE>(sem),
                                  &periodic),
            S_OK);
  // Starts at a value other than zero, so the check below shows that a refused request clears the
  // cookie.
  DWORD_PTR refused = 1;
  EXPECT_EQ(clock->AdviseTime(now, -1, reinterpret_cast<HEVENT>(ev), &refused), E_INVALIDARG);
  EXPECT_EQ(refused, 0u);
  EXPECT_EQ(clock->AdvisePeriodic(now, 0, reinterpret_cast<HSEMAPHORE>(sem), &refused), E_INVALIDARG);

  // The clock's thread waits for the first request; move just short of it.
  ASSERT_TRUE(clock_.WaitForWaiters(1));
  clock_.Advance(19);
  ASSERT_TRUE(clock_.WaitForWaiters(1));
  EXPECT_EQ(WaitForSingleObject(sem, 0), DWORD(WAIT_TIMEOUT));

  clock_.Advance(1);  // 20 ms: the first period
  EXPECT_EQ(WaitForSingleObject(sem, zrtest::kHangGuardMs), DWORD(WAIT_OBJECT_0));
  ASSERT_TRUE(clock_.WaitForWaiters(1));
  // This goes from 20 to 60 ms in one step, past the periods at 40 and 60 and the one-shot at 50.
  // The semaphore must therefore yield two counts.
  clock_.Advance(40);  // 60 ms: two more periods and the one-shot
  EXPECT_EQ(WaitForSingleObject(ev, zrtest::kHangGuardMs), DWORD(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(sem, zrtest::kHangGuardMs), DWORD(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(sem, zrtest::kHangGuardMs), DWORD(WAIT_OBJECT_0));
  // The one-shot has left the schedule and the periodic request remains until it is cancelled.
  EXPECT_EQ(clock->GetSchedule()->GetAdviseCount(), 1u);

  EXPECT_EQ(clock->Unadvise(periodic), S_OK);
  EXPECT_EQ(clock->GetSchedule()->GetAdviseCount(), 0u);
  clock->NonDelegatingRelease();  // stops the thread
  CloseHandle(ev);
  CloseHandle(sem);
}

// ---- samples for the queue and the reader ----

class Pool {
 public:
  // A committed allocator with a fixed number of small buffers, by default 64 bytes each. A
  // limited pool makes a leaked sample visible, as its buffer never comes back.
  explicit Pool(LONG count, LONG size = 64) {
    EXPECT_EQ(CreateMemoryAllocator(&alloc), S_OK);
    ALLOCATOR_PROPERTIES want{count, size, 1, 0}, actual{};
    EXPECT_EQ(alloc->SetProperties(&want, &actual), S_OK);
    EXPECT_EQ(alloc->Commit(), S_OK);
  }
  ~Pool() {
    alloc->Decommit();
    alloc->Release();
  }
  // The start time serves as the sample's number in the pin's log. The caller gets the one
  // reference; if all buffers are out, GetBuffer waits for one to return.
  IMediaSample* Sample(REFERENCE_TIME start) {
    IMediaSample* s = nullptr;
    EXPECT_EQ(alloc->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
    REFERENCE_TIME stop = start + 1;
    s->SetTime(&start, &stop);
    return s;
  }
  IMemAllocator* alloc = nullptr;
};

// A downstream input pin that writes down what reaches it.
class RecordingPin : public IPin, public IMemInputPin {
 public:
  // canBlock is what ReceiveCanBlock reports, and so decides whether the queue runs its own
  // thread. receiveResult is returned for each batch, to play a pin that refuses data.
  RecordingPin(bool canBlock, HRESULT receiveResult = S_OK) : canBlock_(canBlock), receiveResult_(receiveResult) {
    delivered_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  }
  ~RecordingPin() { CloseHandle(delivered_); }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // IUnknown is answered through the IPin base. The class inherits IUnknown twice, and one fixed
    // choice keeps the object's identity unique.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPin)) *ppv = static_cast<IPin*>(this);
    else if (IsEqualIID(riid, IID_IMemInputPin)) *ppv = static_cast<IMemInputPin*>(this);
    else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs_); }
  // The count is kept but never deletes, since the pins live on the tests' stacks. It starts at 1,
  // so a test can check that a queue gave back what it took.
  STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs_); }

  // IPin: only the stream calls matter here.
  STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP Disconnect() override { return E_NOTIMPL; }
  STDMETHODIMP ConnectedTo(IPin**) override { return E_NOTIMPL; }
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryDirection(PIN_DIRECTION*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryId(LPWSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
  STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP EndOfStream() override { return Record("eos"); }
  STDMETHODIMP BeginFlush() override { return Record("begin-flush"); }
  STDMETHODIMP EndFlush() override { return Record("end-flush"); }
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME, double) override {
    return Record("segment " + std::to_string(start));
  }

  // IMemInputPin
  STDMETHODIMP GetAllocator(IMemAllocator**) override { return VFW_E_NO_ALLOCATOR; }
  STDMETHODIMP NotifyAllocator(IMemAllocator*, BOOL) override { return S_OK; }
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
  // A single sample is handled as a batch of one, so both calls leave the same kind of log entry.
  STDMETHODIMP Receive(IMediaSample* s) override {
    LONG n = 0;
    return ReceiveMultiple(&s, 1, &n);
  }
  // Writes one entry for the whole batch, such as "samples 1 2 3", so a test sees how the queue
  // grouped the samples and not just their order.
  STDMETHODIMP ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) override {
    std::string batch = "samples";
    for (LONG i = 0; i < count; ++i) {
      REFERENCE_TIME start = 0, stop = 0;
      samples[i]->GetTime(&start, &stop);
      batch += " " + std::to_string(start);
    }
    *processed = count;
    // With a gate set, the delivery is held here before it is logged. What happens meanwhile, such
    // as a flush, therefore appears in the log ahead of this batch.
    if (gate_) WaitForSingleObject(gate_, INFINITE);
    Record(batch);
    return receiveResult_;
  }
  STDMETHODIMP ReceiveCanBlock() override { return canBlock_ ? S_OK : S_FALSE; }

  // The entry is in the log before the event is set, so a waiter that wakes finds it there. The
  // lock is released first, so that the waiter does not run straight into it.
  HRESULT Record(const std::string& what) {
    {
      std::lock_guard<std::mutex> g(lock_);
      log_.push_back(what);
    }
    SetEvent(delivered_);
    return S_OK;
  }
  // Returns a copy, so a test can compare it while the queue's thread goes on writing.
  std::vector<std::string> Log() {
    std::lock_guard<std::mutex> g(lock_);
    return log_;
  }
  // Waits until the log holds n entries.
  bool WaitFor(size_t n) {
    // Up to 500 waits of 20 ms, about ten seconds. Several entries may leave just one signal on
    // the auto-reset event, so the log's size is checked and signals are not counted.
    for (int i = 0; i < 500; ++i) {
      if (Log().size() >= n) return true;
      WaitForSingleObject(delivered_, 20);
    }
    return false;
  }
  // Must be set before deliveries begin, since the pin reads it without a lock.
  void SetGate(HANDLE gate) { gate_ = gate; }
  long refs() const { return refs_; }

 private:
  bool canBlock_;
  HRESULT receiveResult_;
  std::atomic<long> refs_{1};
  std::mutex lock_;
  std::vector<std::string> log_;
  HANDLE delivered_;
  HANDLE gate_ = nullptr;
};

using Log = std::vector<std::string>;

// A control item that leaves its name in the pin's log, showing where in the stream the queue ran
// it. The cast requires the queue's pin to be a RecordingPin.
class MarkControl : public COutputQueue::Control {
 public:
  explicit MarkControl(const char* name) : name_(name) {}
  void Execute(IPin* pin) override { static_cast<RecordingPin*>(pin)->Record(name_); }

 private:
  const char* name_;
};

// ---- COutputQueue ----

TEST(OutputQueueTest, QueuedDeliveryKeepsOrderOfSamplesAndNotifications) {
  // Samples, a segment, a control and an end of stream go through one queue, and the log must show
  // them in the order in which they were given.
  RecordingPin pin(true);
  Pool pool(8);
  HRESULT hr = S_OK;
  {
    COutputQueue queue(&pin, &hr);  // the pin may block: a thread of its own
    ASSERT_EQ(hr, S_OK);
    queue.NewSegment(7, 100, 1.0);
    EXPECT_EQ(queue.Receive(pool.Sample(1)), S_OK);
    EXPECT_EQ(queue.Receive(pool.Sample(2)), S_OK);
    queue.QueueControl(new MarkControl("mark"));
    EXPECT_EQ(queue.Receive(pool.Sample(3)), S_OK);
    queue.EOS();
    // Delivery runs on another thread, so the test waits for all six entries before comparing.
    ASSERT_TRUE(pin.WaitFor(6));
    EXPECT_EQ(pin.Log(), (Log{"segment 7", "samples 1", "samples 2", "mark", "samples 3", "eos"}));
    EXPECT_TRUE(Eventually([&] { return queue.IsIdle(); }));
  }
  // Checked after the block, when the queue's destructor has run: the pin is back at its initial
  // count.
  EXPECT_EQ(pin.refs(), 1);
}

// An end of stream sent during a flush belongs to the data flushed: it never reaches downstream,
// even when the flush has ended before the queue's thread came to it.
TEST(OutputQueueTest, AnEndOfStreamDuringAFlushIsDropped) {
  RecordingPin pin(true);
  HRESULT hr = S_OK;
  COutputQueue queue(&pin, &hr);
  ASSERT_EQ(hr, S_OK);
  // The outcome depends on how far the queue's thread has come when the flush ends, so the
  // sequence is repeated many times to meet different timings.
  for (int i = 0; i < 200; ++i) {
    queue.BeginFlush();
    queue.EOS();
    queue.EndFlush();
  }
  queue.NewSegment(5, 10, 1.0);
  // 200 rounds leave two flush entries each, which makes 400, and the segment is number 401. Since
  // it was queued last, an end of stream that slipped through would already be in the log.
  ASSERT_TRUE(pin.WaitFor(401));
  EXPECT_TRUE(Eventually([&] { return queue.IsIdle(); }));
  Log log = pin.Log();
  EXPECT_EQ(0, std::count(log.begin(), log.end(), "eos"));
  EXPECT_EQ("segment 5", log.back());
}

// Four samples with an exact batch size of 3: the first three go out in one call, and the fourth
// stays in the queue until SendAnyway.
TEST(OutputQueueTest, ExactBatchesWaitUntilFullOrSentAnyway) {
  RecordingPin pin(true);
  Pool pool(8);
  HRESULT hr = S_OK;
  // Automatic choice is off and a thread is asked for outright; 3 is the batch size and the last
  // TRUE makes it exact.
  COutputQueue queue(&pin, &hr, FALSE, TRUE, 3, TRUE);
  ASSERT_EQ(hr, S_OK);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(queue.Receive(pool.Sample(i)), S_OK);
  ASSERT_TRUE(pin.WaitFor(1));
  queue.SendAnyway();
  ASSERT_TRUE(pin.WaitFor(2));
  EXPECT_EQ(pin.Log(), (Log{"samples 1 2 3", "samples 4"}));
}

// Without a thread each call reaches the pin before it returns, so the log is compared at once,
// with no waiting.
TEST(OutputQueueTest, DirectDeliveryOnTheCallersThread) {
  RecordingPin pin(false);
  Pool pool(4);
  HRESULT hr = S_OK;
  COutputQueue queue(&pin, &hr);  // the pin does not block: no thread
  ASSERT_EQ(hr, S_OK);
  EXPECT_EQ(queue.Receive(pool.Sample(5)), S_OK);
  queue.EOS();
  EXPECT_EQ(pin.Log(), (Log{"samples 5", "eos"}));
  queue.BeginFlush();
  // During a flush the sample is refused with S_FALSE, and it never appears in the log below.
  EXPECT_EQ(queue.Receive(pool.Sample(6)), S_FALSE);
  queue.EndFlush();
  EXPECT_EQ(pin.Log(), (Log{"samples 5", "eos", "begin-flush", "end-flush"}));
}

// Covers two ways in which samples end without being delivered: a flush while one is stuck in the
// pin, and a downstream result other than S_OK. At the end the pool must be complete again.
TEST(OutputQueueTest, FlushDropsQueuedSamplesAndAnErrorStopsDelivery) {
  RecordingPin pin(true, S_FALSE);  // downstream refuses further samples
  Pool pool(8);
  // Manual-reset, so once opened the gate also lets later deliveries through.
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  pin.SetGate(gate);
  HRESULT hr = S_OK;
  {
    COutputQueue queue(&pin, &hr);
    EXPECT_EQ(queue.Receive(pool.Sample(1)), S_OK);
    EXPECT_EQ(queue.Receive(pool.Sample(2)), S_OK);
    EXPECT_EQ(queue.Receive(pool.Sample(3)), S_OK);
    // The first sample is held in the pin; the rest wait in the queue and are dropped.
    queue.BeginFlush();
    EXPECT_EQ(queue.Receive(pool.Sample(4)), S_FALSE);
    SetEvent(gate);
    queue.EndFlush();
    Log log = pin.Log();
    ASSERT_GE(log.size(), 2u);
    // The gate is still closed at BeginFlush, so no sample can be logged before it. Sample 1 may
    // appear between the two flush entries if the thread had already taken it to the pin; if not,
    // it was dropped.
    EXPECT_EQ(log.front(), "begin-flush");
    EXPECT_EQ(log.back(), "end-flush");
    EXPECT_LE(log.size(), 3u);  // at most the sample already inside the pin

    // After the flush the refusal of the next sample stops the queue.
    size_t before = log.size();
    EXPECT_EQ(queue.Receive(pool.Sample(5)), S_OK);
    ASSERT_TRUE(pin.WaitFor(before + 1));
    // The pin logs the sample before its result gets back to the queue, so the error may appear a
    // moment after the log entry.
    Eventually([&] { return queue.LastError() != S_OK; });
    EXPECT_EQ(queue.LastError(), S_FALSE);
    // The stored result makes the queue refuse samples until Reset clears it, after which the end
    // of stream goes through again.
    EXPECT_EQ(queue.Receive(pool.Sample(6)), S_FALSE);
    queue.Reset();
    queue.EOS();
    ASSERT_TRUE(pin.WaitFor(before + 2));
    EXPECT_EQ(pin.Log().back(), "eos");
  }
  // Every sample went back to the pool.
  ALLOCATOR_PROPERTIES props{};
  pool.alloc->GetProperties(&props);
  // Takes all the pool's buffers at once without waiting. A sample that the queue had failed to
  // release, delivered or refused, would make one of these calls fail.
  std::vector<IMediaSample*> all;
  for (LONG i = 0; i < props.cBuffers; ++i) {
    IMediaSample* s = nullptr;
    ASSERT_EQ(pool.alloc->GetBuffer(&s, nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
    all.push_back(s);
  }
  for (IMediaSample* s : all) s->Release();
  CloseHandle(gate);
}

// ---- CAsyncReader over a memory stream ----

class MemoryStream : public CAsyncStream {
 public:
  MemoryStream(std::vector<BYTE> data, DWORD align) : data_(std::move(data)), align_(align) {}
  // A position equal to the size is allowed, and a read there gives zero bytes. Positions outside
  // the data leave the pointer where it was.
  HRESULT SetPointer(LONGLONG pos) override {
    if (pos < 0 || pos > LONGLONG(data_.size())) return S_FALSE;
    pos_ = pos;
    return S_OK;
  }
  HRESULT Read(PBYTE buffer, DWORD count, BOOL, LPDWORD read) override {
    // The lock can be taken again by the thread that holds it, so a caller may surround its calls
    // with Lock and Unlock and still get in here.
    CAutoLock lock(&lock_);
    // Shortens a read at the end of the data: at position 980 of 1000 a request for 50 bytes gives
    // 20. The result is S_OK even so, and the count tells the caller.
    DWORD n = DWORD(std::min<LONGLONG>(count, LONGLONG(data_.size()) - pos_));
    memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    *read = n;
    return S_OK;
  }
  // All the data is in memory, so the available size is the total size.
  LONGLONG Size(LONGLONG* available) override {
    if (available) *available = LONGLONG(data_.size());
    return LONGLONG(data_.size());
  }
  DWORD Alignment() override { return align_; }
  void Lock() override { lock_.Lock(); }
  void Unlock() override { lock_.Unlock(); }

 private:
  std::vector<BYTE> data_;
  DWORD align_;
  LONGLONG pos_ = 0;
  CCritSec lock_;
};

// Predictable test data; values wrap at 256, so byte 37 is 262 - 256 = 6.
std::vector<BYTE> Bytes(size_t n) {
  std::vector<BYTE> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = BYTE(i * 7 + 3);
  return v;
}

// Reads the same stream in two ways, directly and through queued requests, and compares the bytes
// with the source.
TEST(AsyncReaderTest, SyncAndQueuedReadsDeliverTheStreamsBytes) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::vector<BYTE> data = Bytes(1000);
  MemoryStream stream(data, 1);
  HRESULT hr = S_OK;
  CAsyncReader* reader = new CAsyncReader(NAME("reader"), nullptr, &stream, &hr);
  reader->NonDelegatingAddRef();
  ASSERT_EQ(hr, S_OK);
  IPin* out = reader->GetPin(0);
  IAsyncReader* async = nullptr;
  ASSERT_EQ(out->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&async)), S_OK);

  LONGLONG total = 0, available = 0;
  EXPECT_EQ(async->Length(&total, &available), S_OK);
  EXPECT_EQ(total, 1000);
  BYTE buf[100];
  EXPECT_EQ(async->SyncRead(10, 50, buf), S_OK);
  EXPECT_EQ(memcmp(buf, data.data() + 10, 50), 0);
  // Only 20 of the 50 bytes exist from position 980. S_FALSE is still a success code, but it tells
  // the caller that the read was short.
  EXPECT_EQ(async->SyncRead(980, 50, buf), S_FALSE);  // short at the end

  ALLOCATOR_PROPERTIES props{4, 256, 1, 0};
  IMemAllocator* alloc = nullptr;
  ASSERT_EQ(async->RequestAllocator(nullptr, &props, &alloc), S_OK);
  ASSERT_EQ(alloc->Commit(), S_OK);

  // Four requests, the last running past the end of the stream.
  for (int i = 0; i < 4; ++i) {
    IMediaSample* s = nullptr;
    ASSERT_EQ(alloc->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
    // The reader takes byte positions from the sample's times, scaled by UNITS. Request 1, for
    // example, covers bytes 256 to 512.
    REFERENCE_TIME start = REFERENCE_TIME(i) * 256 * UNITS, stop = start + 256 * UNITS;
    s->SetTime(&start, &stop);
    ASSERT_EQ(async->Request(s, DWORD_PTR(i + 100)), S_OK);
  }
  // Requests may complete in any order, so each is recognised by its user value, 100 to 103, and
  // ticked off here.
  std::vector<bool> seen(4, false);
  for (int i = 0; i < 4; ++i) {
    IMediaSample* s = nullptr;
    DWORD_PTR user = 0;
    ASSERT_EQ(async->WaitForNext(5000, &s, &user), S_OK);
    ASSERT_NE(s, nullptr);
    int n = int(user) - 100;
    ASSERT_TRUE(n >= 0 && n < 4);
    seen[size_t(n)] = true;
    BYTE* p = nullptr;
    s->GetPointer(&p);
    // The last request begins at byte 768, and just 1000 - 768 = 232 bytes are left of the 256
    // asked for.
    LONG expected = n == 3 ? 1000 - 768 : 256;
    EXPECT_EQ(s->GetActualDataLength(), expected);
    EXPECT_EQ(memcmp(p, data.data() + n * 256, size_t(expected)), 0);
    REFERENCE_TIME start = 0, stop = 0;
    s->GetTime(&start, &stop);
    // The stop time is corrected to what was really read: for the last request it is 768 + 232 =
    // 1000 and not 1024.
    EXPECT_EQ(stop, (REFERENCE_TIME(n) * 256 + expected) * UNITS);
    s->Release();
  }
  EXPECT_EQ(seen, std::vector<bool>(4, true));

  // A flush makes waiting return at once.
  EXPECT_EQ(async->BeginFlush(), S_OK);
  IMediaSample* none = nullptr;
  DWORD_PTR user = 0;
  // The call must return with an error and no sample, rather than sit out its 5000 ms.
  EXPECT_EQ(async->WaitForNext(5000, &none, &user), VFW_E_WRONG_STATE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(async->EndFlush(), S_OK);

  alloc->Decommit();
  alloc->Release();
  async->Release();
  reader->NonDelegatingRelease();
  CoUninitialize();
}

// With an alignment of 512, positions have to be multiples of 512. Queued and synchronous requests
// are both held to that.
TEST(AsyncReaderTest, AlignedStreamsRefuseUnalignedRequests) {
  const std::vector<BYTE> data = Bytes(4096);
  MemoryStream stream(data, 512);
  HRESULT hr = S_OK;
  CAsyncReader* reader = new CAsyncReader(NAME("reader"), nullptr, &stream, &hr);
  reader->NonDelegatingAddRef();
  IAsyncReader* async = nullptr;
  ASSERT_EQ(reader->GetPin(0)->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&async)), S_OK);
  ALLOCATOR_PROPERTIES props{1, 1024, 1, 0};
  IMemAllocator* alloc = nullptr;
  ASSERT_EQ(async->RequestAllocator(nullptr, &props, &alloc), S_OK);
  // The test asked for an alignment of 1; the reader raised it in the caller's structure to the
  // stream's own.
  EXPECT_EQ(props.cbAlign, 512);
  ASSERT_EQ(alloc->Commit(), S_OK);
  IMediaSample* s = nullptr;
  ASSERT_EQ(alloc->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
  BYTE* p = nullptr;
  s->GetPointer(&p);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 512, 0u);
  // The length, 612 - 100 = 512, would be acceptable. It is the start at byte 100 that is not
  // aligned.
  REFERENCE_TIME start = 100 * UNITS, stop = 612 * UNITS;
  s->SetTime(&start, &stop);
  EXPECT_EQ(async->Request(s, 0), VFW_E_BADALIGN);
  EXPECT_EQ(async->SyncReadAligned(s), VFW_E_BADALIGN);
  // Bytes 512 to 1536: start and length are multiples of 512, and the 1024 bytes just fill the
  // buffer.
  start = 512 * UNITS;
  stop = 1536 * UNITS;
  s->SetTime(&start, &stop);
  EXPECT_EQ(async->SyncReadAligned(s), S_OK);
  EXPECT_EQ(s->GetActualDataLength(), 1024);
  EXPECT_EQ(memcmp(p, data.data() + 512, 1024), 0);
  s->Release();
  alloc->Decommit();
  alloc->Release();
  async->Release();
  reader->NonDelegatingRelease();
}

// ---- CPersistStream ----

class PersistedThing : public CUnknown, public CPersistStream {
 public:
  PersistedThing(HRESULT* phr) : CUnknown(NAME("thing"), nullptr), CPersistStream(GetOwner(), phr) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP GetClassID(CLSID* clsid) override {
    *clsid = kClass;
    return S_OK;
  }
  // The order of the values is the file format, so ReadFromStream has to read a and then b as
  // well.
  HRESULT WriteToStream(IStream* s) override {
    HRESULT hr = WriteInt(s, a);
    return SUCCEEDED(hr) ? WriteInt(s, b) : hr;
  }
  HRESULT ReadFromStream(IStream* s) override {
    HRESULT hr = S_OK;
    // ReadInt returns the value and reports through hr, so hr is tested before the next read.
    // After a failure b keeps its old value.
    a = ReadInt(s, hr);
    if (SUCCEEDED(hr)) b = ReadInt(s, hr);
    return hr;
  }
  int SizeMax() override { return 24; }
  // Saved at the front of the stream, ahead of the two integers, and found again in
  // mPS_dwFileVersion after loading.
  DWORD GetSoftwareVersion() override { return 3; }
  DWORD FileVersion() const { return mPS_dwFileVersion; }

  static constexpr CLSID kClass = {0x11112222, 0x3333, 0x4444, {5, 5, 6, 6, 7, 7, 8, 8}};
  int a = 0, b = 0;
};

// Saves an object, checks the exact bytes in the stream, and loads them into a second object.
TEST(PersistStreamTest, SavesAndLoadsVersionAndIntegers) {
  HRESULT hr = S_OK;
  PersistedThing saved(&hr);
  saved.a = 12345;
  saved.b = -17;
  EXPECT_EQ(saved.IsDirty(), S_FALSE);
  saved.SetDirty(TRUE);
  EXPECT_EQ(saved.IsDirty(), S_OK);
  ULARGE_INTEGER max{};
  EXPECT_EQ(saved.GetSizeMax(&max), S_OK);
  EXPECT_EQ(max.QuadPart, 24u + 24u);  // the version and SizeMax

  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  EXPECT_EQ(saved.Save(stream, TRUE), S_OK);
  // The TRUE passed to Save clears the dirty flag once the object has been written.
  EXPECT_EQ(saved.IsDirty(), S_FALSE);

  // The integers are written as wide text, each in a fixed width.
  LARGE_INTEGER zero{};
  ULARGE_INTEGER end{};
  stream->Seek(zero, STREAM_SEEK_CUR, &end);
  // Three integers, the version, a and b, at 12 wide characters of 2 bytes each: 3 * 24 = 72.
  EXPECT_EQ(end.QuadPart, 72u);
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  char16_t text[36] = {};
  ULONG read = 0;
  stream->Read(text, sizeof text, &read);
  EXPECT_EQ(read, 72u);
  // Each number takes 11 characters and a space. A minus sign uses one of the 11 places, so -17
  // has ten digits after it.
  EXPECT_EQ(std::u16string(text, 36), std::u16string(u"00000000003 00000012345 -0000000017 "));

  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  PersistedThing loaded(&hr);
  EXPECT_EQ(loaded.Load(stream), S_OK);
  EXPECT_EQ(loaded.FileVersion(), 3u);
  EXPECT_EQ(loaded.a, 12345);
  EXPECT_EQ(loaded.b, -17);

  // Running out of data is an error.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  HRESULT readHr = S_OK;
  LARGE_INTEGER near{};
  // The third integer starts at byte 48 and ends at 72, so from byte 60 there are 12 of its 24
  // bytes left.
  near.QuadPart = 60;  // only half an integer left
  stream->Seek(near, STREAM_SEEK_SET, nullptr);
  ReadInt(stream, readHr);
  EXPECT_TRUE(FAILED(readHr));
  stream->Release();
}

// ---- CBaseStreamControl ----

class EventRecorder : public IMediaEventSink {
 public:
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed return values are enough, because the sink lives on the test's stack and is never freed
  // through its count. ControlledPin below does the same.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // Keeps the event code and the cookie, which is how the test tells which StartAt or StopAt
  // request an event belongs to.
  STDMETHODIMP Notify(LONG code, LONG_PTR, LONG_PTR cookie) override {
    events.push_back({code, long(cookie)});
    return S_OK;
  }
  std::vector<std::pair<long, long>> events;
};

class ControlledPin : public CBaseStreamControl {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IAMStreamControl)) {
      *ppv = static_cast<IAMStreamControl*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
};

// Plays a stream sample by sample and follows how the start and stop times turn it on and off, and
// which events that sends.
TEST(StreamControlTest, StartAndStopTimesDecideSampleBySample) {
  Pool pool(1);
  EventRecorder sink;
  ControlledPin pin;
  pin.SetFilterGraph(&sink);
  const REFERENCE_TIME runStart = 1000;
  pin.NotifyFilterState(State_Running, runStart);
  auto state = [&](REFERENCE_TIME streamTime) {
    // The pool has a single buffer, so the sample must be released before the next call, or that
    // call would wait forever.
    IMediaSample* s = pool.Sample(streamTime);
    auto r = pin.CheckStreamState(s);
    s->Release();
    return r;
  };
  using S = CBaseStreamControl;
  EXPECT_EQ(state(0), S::STREAM_FLOWING);

  // Start and stop are reference times: stream time + the run start.
  REFERENCE_TIME start = 1500, stop = 1800;
  // With the run starting at 1000, these are stream times 500 and 800.
  EXPECT_EQ(pin.StartAt(&start, 11), S_OK);
  EXPECT_EQ(pin.StopAt(&stop, TRUE, 22), S_OK);
  AM_STREAM_INFO info{};
  EXPECT_EQ(pin.GetInfo(&info), S_OK);
  EXPECT_EQ(info.tStart, 1500);
  EXPECT_EQ(info.tStop, 1800);
  // Merely defining a start in the future already turns the stream to discarding. The extra-sample
  // flag comes from the TRUE passed to StopAt.
  EXPECT_EQ(info.dwFlags, DWORD(AM_STREAM_INFO_START_DEFINED | AM_STREAM_INFO_STOP_DEFINED |
                                AM_STREAM_INFO_DISCARDING | AM_STREAM_INFO_STOP_SEND_EXTRA));

  EXPECT_EQ(state(400), S::STREAM_DISCARDING);
  EXPECT_TRUE(sink.events.empty());
  // The start time itself belongs to the flowing part, and the first sample to reach it sends the
  // started event with cookie 11.
  EXPECT_EQ(state(500), S::STREAM_FLOWING);
  ASSERT_EQ(sink.events.size(), 1u);
  EXPECT_EQ(sink.events[0], (std::pair<long, long>(EC_STREAM_CONTROL_STARTED, 11)));
  EXPECT_EQ(state(700), S::STREAM_FLOWING);
  EXPECT_EQ(state(800), S::STREAM_FLOWING);  // the one extra sample
  // By now the stop at 800 has passed and the extra sample is used up, so this one is discarded
  // and the stopped event has gone out.
  EXPECT_EQ(state(900), S::STREAM_DISCARDING);
  ASSERT_EQ(sink.events.size(), 2u);
  EXPECT_EQ(sink.events[1], (std::pair<long, long>(EC_STREAM_CONTROL_STOPPED, 22)));

  // Null times act at once; the greatest time cancels.
  EXPECT_EQ(pin.StartAt(nullptr, 33), S_OK);
  EXPECT_EQ(state(950), S::STREAM_FLOWING);
  REFERENCE_TIME never = MAX_TIME;
  stop = 2000;
  EXPECT_EQ(pin.StopAt(&stop, FALSE, 44), S_OK);
  // Cancels the stop at 2000, which is stream time 1000. Without that, the sample at 5000 would be
  // discarded.
  EXPECT_EQ(pin.StopAt(&never, FALSE, 44), S_OK);
  EXPECT_EQ(state(5000), S::STREAM_FLOWING);
  pin.Flushing(TRUE);
  // A flush discards samples without changing the start and stop requests, and it sends no event.
  EXPECT_EQ(state(5001), S::STREAM_DISCARDING);
  pin.Flushing(FALSE);
  EXPECT_EQ(pin.StopAt(nullptr, FALSE, 55), S_OK);
  EXPECT_EQ(state(5002), S::STREAM_DISCARDING);
  // Two events from before and two new ones; neither the cancelled stop nor the flush has added
  // any.
  ASSERT_EQ(sink.events.size(), 4u);
  EXPECT_EQ(sink.events[2], (std::pair<long, long>(EC_STREAM_CONTROL_STARTED, 33)));
  EXPECT_EQ(sink.events[3], (std::pair<long, long>(EC_STREAM_CONTROL_STOPPED, 55)));
}

// ---- media types ----

TEST(MediaTypeTest, CopiesOwnTheirFormatBlocks) {
  // Follows one type through the class and the free functions. Each copy must have a format block
  // of its own, so that changing or freeing one leaves the others alone.
  CMediaType video(&MEDIATYPE_Video);
  video.SetSubtype(&MEDIASUBTYPE_RGB24);
  video.SetFormatType(&FORMAT_VideoInfo);
  VIDEOINFOHEADER* vih = reinterpret_cast<VIDEOINFOHEADER*>(video.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  ASSERT_NE(vih, nullptr);
  // The block is cleared because unset fields would otherwise hold chance values, and comparisons
  // cover the whole block.
  memset(vih, 0, sizeof(*vih));
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = 32;
  vih->bmiHeader.biHeight = 16;
  vih->bmiHeader.biBitCount = 24;
  video.SetSampleSize(32 * 16 * 3);
  EXPECT_TRUE(video.IsFixedSize());
  EXPECT_EQ(video.GetSampleSize(), 32u * 16 * 3);

  CMediaType copy(video);
  EXPECT_TRUE(copy == video);
  EXPECT_NE(copy.Format(), video.Format());
  // Changing the width in the copy must make the two types differ; with a shared block they would
  // still be equal.
  reinterpret_cast<VIDEOINFOHEADER*>(copy.Format())->bmiHeader.biWidth = 64;
  EXPECT_TRUE(copy != video);

  AM_MEDIA_TYPE* created = CreateMediaType(&video);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->cbFormat, ULONG(sizeof(VIDEOINFOHEADER)));
  EXPECT_EQ(memcmp(created->pbFormat, video.Format(), sizeof(VIDEOINFOHEADER)), 0);
  AM_MEDIA_TYPE plain{};
  EXPECT_EQ(CopyMediaType(&plain, created), S_OK);
  // The source of the copy is freed before the comparison, so plain can only match if it has its
  // own block.
  DeleteMediaType(created);
  EXPECT_TRUE(CMediaType(plain) == video);
  FreeMediaType(plain);
  EXPECT_EQ(plain.pbFormat, nullptr);
  EXPECT_EQ(plain.cbFormat, 0u);

  // Partial types match on what they specify.
  CMediaType partial(&MEDIATYPE_Video);
  EXPECT_TRUE(partial.IsPartiallySpecified());
  EXPECT_TRUE(video.MatchesPartial(&partial));
  partial.SetSubtype(&MEDIASUBTYPE_RGB32);
  EXPECT_FALSE(video.MatchesPartial(&partial));

  EXPECT_EQ(GetBitCount(&MEDIASUBTYPE_RGB565), 16);
  EXPECT_EQ(GetBitCount(&MEDIASUBTYPE_YUY2), 16);
  // A compressed format has no fixed number of bits per pixel, and the greatest WORD value stands
  // for that.
  EXPECT_EQ(GetBitCount(&MEDIASUBTYPE_MPEG2_VIDEO), WORD(USHRT_MAX));
  EXPECT_TRUE(IsEqualGUID(GetBitmapSubtype(&vih->bmiHeader), MEDIASUBTYPE_RGB24));

  // This frees the block that vih points into, so vih must not be used from here on.
  video.ResetFormatBuffer();
  EXPECT_EQ(video.Format(), nullptr);
  EXPECT_EQ(video.FormatLength(), 0u);
}

// A PCM description must become an audio type with the wave format attached.
TEST(MediaTypeTest, AudioTypesFromWaveFormats) {
  WAVEFORMATEX wfx{};
  wfx.wFormatTag = WAVE_FORMAT_PCM;
  wfx.nChannels = 2;
  wfx.nSamplesPerSec = 48000;
  wfx.wBitsPerSample = 16;
  // 2 channels of 16 bits make 4 bytes per block, and 48000 blocks a second make the 192000 bytes
  // below. The block size is also what the test expects as the type's sample size.
  wfx.nBlockAlign = 4;
  wfx.nAvgBytesPerSec = 192000;
  AM_MEDIA_TYPE mt{};
  EXPECT_EQ(CreateAudioMediaType(&wfx, &mt, TRUE), S_OK);
  EXPECT_TRUE(IsEqualGUID(mt.majortype, MEDIATYPE_Audio));
  EXPECT_TRUE(IsEqualGUID(mt.subtype, MEDIASUBTYPE_PCM));
  EXPECT_TRUE(IsEqualGUID(mt.formattype, FORMAT_WaveFormatEx));
  EXPECT_EQ(mt.lSampleSize, 4u);
  ASSERT_GE(mt.cbFormat, ULONG(sizeof(WAVEFORMATEX)));
  EXPECT_EQ(reinterpret_cast<WAVEFORMATEX*>(mt.pbFormat)->nSamplesPerSec, 48000u);
  FreeMediaType(mt);
}

// ---- CSourceSeeking ----

class SeekableSource : public CSourceSeeking {
 public:
  // Duration and stop both start at 1000, so there is a range to seek in. The counters in the
  // hooks show which of them a call has reached.
  SeekableSource(HRESULT* phr) : CSourceSeeking(NAME("seek"), nullptr, phr, &lock_) { m_rtDuration = m_rtStop = 1000; }
  HRESULT ChangeStart() override {
    ++starts;
    return S_OK;
  }
  HRESULT ChangeStop() override {
    ++stops;
    return S_OK;
  }
  HRESULT ChangeRate() override {
    ++rates;
    // The new rate is already in m_dRateSeeking when the hook runs, and the hook may still refuse
    // it; here zero and negative rates are refused.
    return m_dRateSeeking > 0 ? S_OK : E_INVALIDARG;
  }
  int starts = 0, stops = 0, rates = 0;

 private:
  CCritSec lock_;
};

// Checks how the positioning flags are worked out and that just the hooks for changed values are
// called.
TEST(SourceSeekingTest, PositionsRateAndFormats) {
  HRESULT hr = S_OK;
  SeekableSource* s = new SeekableSource(&hr);
  s->NonDelegatingAddRef();
  IMediaSeeking* seeking = nullptr;
  ASSERT_EQ(s->NonDelegatingQueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)), S_OK);

  EXPECT_EQ(seeking->IsFormatSupported(&TIME_FORMAT_MEDIA_TIME), S_OK);
  EXPECT_EQ(seeking->IsFormatSupported(&TIME_FORMAT_FRAME), S_FALSE);
  EXPECT_EQ(seeking->SetTimeFormat(&TIME_FORMAT_FRAME), E_INVALIDARG);
  LONGLONG duration = 0, cur = 0, stop = 0;
  EXPECT_EQ(seeking->GetDuration(&duration), S_OK);
  EXPECT_EQ(duration, 1000);

  cur = 200;
  stop = 300;
  EXPECT_EQ(seeking->SetPositions(&cur, AM_SEEKING_AbsolutePositioning, &stop,
                                  AM_SEEKING_IncrementalPositioning | AM_SEEKING_ReturnTime),
            S_OK);
  // An incremental stop counts from the new start: 200 + 300 = 500. The return-time flag writes
  // the result back into the caller's variable.
  EXPECT_EQ(stop, 500);
  EXPECT_EQ(s->starts, 1);
  EXPECT_EQ(s->stops, 1);
  EXPECT_EQ(seeking->GetPositions(&cur, &stop), S_OK);
  EXPECT_EQ(cur, 200);
  EXPECT_EQ(stop, 500);
  cur = 50;
  EXPECT_EQ(seeking->SetPositions(&cur, AM_SEEKING_RelativePositioning | AM_SEEKING_ReturnTime, nullptr,
                                  AM_SEEKING_NoPositioning),
            S_OK);
  // A relative start counts from the current one: 200 + 50 = 250. The stop was not part of the
  // call, so its counter stays at 1.
  EXPECT_EQ(cur, 250);
  EXPECT_EQ(s->starts, 2);
  EXPECT_EQ(s->stops, 1);
  // A null pointer is fine for a position that is not to be changed, as above, but not together
  // with a positioning flag.
  EXPECT_EQ(seeking->SetPositions(nullptr, AM_SEEKING_AbsolutePositioning, nullptr, 0), E_POINTER);

  EXPECT_EQ(seeking->SetRate(2.0), S_OK);
  double rate = 0;
  EXPECT_EQ(seeking->GetRate(&rate), S_OK);
  EXPECT_EQ(rate, 2.0);
  EXPECT_EQ(s->rates, 1);

  DWORD caps = 0;
  EXPECT_EQ(seeking->GetCapabilities(&caps), S_OK);
  EXPECT_TRUE(caps & AM_SEEKING_CanSeekAbsolute);
  EXPECT_TRUE(caps & AM_SEEKING_CanGetDuration);
  seeking->Release();
  s->NonDelegatingRelease();
}

}  // namespace
