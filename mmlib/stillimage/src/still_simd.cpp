// Which vector implementation of the SIMD levels' routines runs: the fastest one the processor
// offers (asked once per process), or the one a test forces.
#include "still_simd.h"

#include <atomic>

namespace zrstill {

namespace {

// Resolves a SIMD implementation to its table of DCT and colour conversion routines.
// ActiveSimdImpl chooses the implementation, looking at the override first and otherwise at a
// choice computed once, and SimdKernelsOf maps it to a table. Both go through Supported, so a
// table is handed out only if the processor can run it.
const SimdKernels& PortableKernels() {
  static const SimdKernels kernels = {
      &ForwardDctMmxPortable,
      &ForwardDctSsePortable,
      {{PortableSimdRgb(kMode422, 3), PortableSimdRgb(kMode422, 4)},
       {PortableSimdRgb(kMode444, 3), PortableSimdRgb(kMode444, 4)},
       {PortableSimdRgb(kMode420, 3), PortableSimdRgb(kMode420, 4)}},
  };
  return kernels;
}

bool Supported(SimdImpl impl) {
  switch (impl) {
    case SimdImpl::kPortable:
      return true;
#if defined(__x86_64__) || defined(__i386__)
    case SimdImpl::kSse2:
      return __builtin_cpu_supports("sse2");
    case SimdImpl::kAvx2:
      return __builtin_cpu_supports("avx2");
#endif
    default:
      return false;
  }
}

std::atomic<int> g_override{-1};

}  // namespace

const SimdKernels* SimdKernelsOf(SimdImpl impl) {
  if (!Supported(impl)) return nullptr;
  switch (impl) {
    case SimdImpl::kPortable:
      return &PortableKernels();
#if defined(__x86_64__) || defined(__i386__)
    case SimdImpl::kSse2:
      return &Sse2Kernels();
    case SimdImpl::kAvx2:
      return &Avx2Kernels();
#endif
    default:
      return nullptr;
  }
}

SimdImpl ActiveSimdImpl() {
  const int forced = g_override.load(std::memory_order_relaxed);
  // Support is tested here because OverrideSimdImpl stores the value without asking the processor.
  if (forced >= 0) return Supported(SimdImpl(forced)) ? SimdImpl(forced) : SimdImpl::kPortable;
  static const SimdImpl best = [] {
    // Tries the highest value first, so the enum must run from slowest to fastest. Value 0 is the
    // fallback and needs no test.
    for (int i = kSimdImplCount - 1; i > 0; --i) {
      if (Supported(SimdImpl(i))) return SimdImpl(i);
    }
    return SimdImpl::kPortable;
  }();
  return best;
}

void OverrideSimdImpl(int impl) {
  // Relaxed order is enough, as the integer publishes no other data.
  g_override.store(impl < 0 || impl >= kSimdImplCount ? -1 : impl, std::memory_order_relaxed);
}

}  // namespace zrstill
