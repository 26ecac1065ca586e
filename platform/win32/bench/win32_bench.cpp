// Costs of the message queue: posting and getting on one thread and across two, sending across
// threads, timer dispatch, and the processor time of an idle message loop.
#include <windows.h>

#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Answering wParam + 1 lets the send benchmarks feed each result into the next call: 0 gives 1,
// then 1 gives 2.
LRESULT CALLBACK echoProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER) return LRESULT(w + 1);
  return DefWindowProcA(h, m, w, l);
}

const char* benchClass() {
  // The static initializer runs once even when a Peer thread and the benchmark thread arrive
  // together, so the class is registered a single time per process.
  static bool done = [] {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = echoProc;
    wc.lpszClassName = "ZrBench";
    return RegisterClassA(&wc) != 0;
  }();
  (void)done;
  return "ZrBench";
}

// A thread with a message-only window and a loop; it answers WM_USER + 1 posts with a post back.
class Peer {
 public:
  Peer() {
    // Manual-reset and initially unsignalled. The wait below holds the constructor until run() has
    // stored hwnd_, so hwnd() and id() are ready once a Peer exists.
    ready_ = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, &Peer::run, this, 0, &id_);
    WaitForSingleObject(ready_, INFINITE);
  }
  // WM_QUIT makes GetMessageA return 0 and ends the loop. The wait must come before the handles
  // close and the members go away, because run() still uses them through self.
  ~Peer() {
    PostThreadMessageA(id_, WM_QUIT, 0, 0);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    CloseHandle(ready_);
  }
  HWND hwnd() const { return hwnd_; }
  DWORD id() const { return id_; }
  DWORD replyTo = 0;

 private:
  static DWORD WINAPI run(void* p) {
    auto* self = static_cast<Peer*>(p);
    self->hwnd_ = CreateWindowExA(0, benchClass(), "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    SetEvent(self->ready_);
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) {
      // A thread message has a null hwnd, which tells it from window messages; its wParam carries
      // the id of the thread to answer.
      if (m.message == WM_USER + 1 && !m.hwnd) PostThreadMessageA(DWORD(m.wParam), WM_USER + 2, 0, 0);
      DispatchMessageA(&m);
    }
    // A window can be destroyed only by the thread that created it, so this happens here and not
    // in the destructor.
    DestroyWindow(self->hwnd_);
    return 0;
  }
  HANDLE ready_ = nullptr, thread_ = nullptr;
  DWORD id_ = 0;
  HWND hwnd_ = nullptr;
};

void PostGetSameThread(benchmark::State& state) {
  HWND w = CreateWindowExA(0, benchClass(), "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  MSG m;
  for (auto _ : state) {
    // Posting first means the get below finds a message waiting and does not block.
    PostMessageA(w, WM_USER, 1, 2);
    GetMessageA(&m, nullptr, 0, 0);
    benchmark::DoNotOptimize(DispatchMessageA(&m));
  }
  DestroyWindow(w);
}
BENCHMARK(PostGetSameThread)->Unit(benchmark::kMicrosecond);

void PostGetAcrossThreads(benchmark::State& state) {
  Peer peer;
  DWORD self = GetCurrentThreadId();
  MSG m;
  for (auto _ : state) {
    PostThreadMessageA(peer.id(), WM_USER + 1, self, 0);
    GetMessageA(&m, nullptr, 0, 0);  // the answer
  }
  state.SetLabel("round trip: post there, post back");
}
// Real time is used because the measured thread spends part of each round trip blocked, which its
// own processor time would leave out.
BENCHMARK(PostGetAcrossThreads)->Unit(benchmark::kMicrosecond)->UseRealTime();

void SendAcrossThreads(benchmark::State& state) {
  Peer peer;
  WPARAM v = 0;
  for (auto _ : state) v = WPARAM(SendMessageA(peer.hwnd(), WM_USER, v, 0));
  benchmark::DoNotOptimize(v);
}
BENCHMARK(SendAcrossThreads)->Unit(benchmark::kMicrosecond)->UseRealTime();

void SendSameThread(benchmark::State& state) {
  HWND w = CreateWindowExA(0, benchClass(), "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  WPARAM v = 0;
  for (auto _ : state) v = WPARAM(SendMessageA(w, WM_USER, v, 0));
  benchmark::DoNotOptimize(v);
  DestroyWindow(w);
}
BENCHMARK(SendSameThread)->Unit(benchmark::kMicrosecond);

std::atomic<int> g_ticks{0};
void CALLBACK countTick(HWND, UINT, UINT_PTR, DWORD) { ++g_ticks; }

void TimerDispatch(benchmark::State& state) {
  win32::ManualClock clock;
  // The clock is a local, so SetClock(nullptr) below has to run before this function returns.
  win32::SetClock(&clock);
  HWND w = CreateWindowExA(0, benchClass(), "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  SetTimer(w, 1, 10, countTick);
  MSG m;
  for (auto _ : state) {
    // The step equals the timer's 10 ms period, so one tick falls due per iteration.
    clock.Advance(10);
    PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
    DispatchMessageA(&m);
  }
  KillTimer(w, 1);
  DestroyWindow(w);
  win32::SetClock(nullptr);
  // Exchanging with 0 resets the global count, since the library may call this function again with
  // more iterations.
  state.counters["ticks"] = double(g_ticks.exchange(0));
  state.SetLabel("advance, peek, dispatch to the timer procedure");
}
BENCHMARK(TimerDispatch)->Unit(benchmark::kMicrosecond);

// A thread blocked in GetMessage for 200 ms of real time: its processor time over that span.
void IdleLoopCpu(benchmark::State& state) {
  for (auto _ : state) {
    std::atomic<pthread_t> handle{};
    std::atomic<bool> started{false};
    DWORD id = 0;
    struct Ctx {
      std::atomic<pthread_t>* handle;
      std::atomic<bool>* started;
    } ctx{&handle, &started};
    HANDLE t = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
          auto* c = static_cast<Ctx*>(p);
          c->handle->store(pthread_self());
          c->started->store(true);
          MSG m;
          while (GetMessageA(&m, nullptr, 0, 0) > 0) {
          }
          return 0;
        },
        &ctx, 0, &id);
    // Waiting for the block keeps thread start-up out of the measurement, and by then the handle
    // has been stored.
    win32::WaitForThreadBlocked(id);
    clockid_t cpu;
    pthread_getcpuclockid(handle.load(), &cpu);
    timespec a, b;
    clock_gettime(cpu, &a);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Read before WM_QUIT is posted, while the thread and its processor clock still exist.
    clock_gettime(cpu, &b);
    PostThreadMessageA(id, WM_QUIT, 0, 0);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    // A negative nanosecond difference is balanced by the seconds: from 0 s 999,990,000 ns to 1 s
    // 20,000 ns gives 1,000,000 - 999,970 = 30 us.
    double us = double(b.tv_sec - a.tv_sec) * 1e6 + double(b.tv_nsec - a.tv_nsec) / 1e3;
    state.counters["idle_cpu_us"] = us;
  }
}
BENCHMARK(IdleLoopCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
