// The vector implementations of the SIMD levels' routines (16-bit forward DCTs with their
// quantiser, 16-bit RGB colour converters), chosen at run time by what the processor offers.
// Each gives, bit for bit, the results of the portable code of its level.
#pragma once

#include "still_internal.h"

namespace zrstill {

enum class SimdImpl : int { kPortable = 0, kSse2 = 1, kAvx2 = 2 };
constexpr int kSimdImplCount = 3;

using ForwardDct16Fn = void (*)(const QuantMultipliers& m, int16_t* block, int16_t* coefs,
                                bool twelveBit);

struct SimdKernels {
  ForwardDct16Fn dctMmx;
  ForwardDct16Fn dctSse;
  // RGB to 16-bit YCbCr: [sampling mode 4:2:2, 4:4:4, 4:2:0][BGR, BGRx]
  ConvertRowsToYCbCrFn rgb[3][2];
};

// The routines of an implementation; null when it is not built in or the processor lacks it.
const SimdKernels* SimdKernelsOf(SimdImpl impl);
// The implementation the encoder uses: the fastest the processor runs, unless overridden.
SimdImpl ActiveSimdImpl();
// Forces an implementation for tests, benchmarks and the fuzz target; -1: back to the fastest.
// An implementation the processor lacks falls back to the portable one.
void OverrideSimdImpl(int impl);

// The high half of a 16 x 16-bit product, as the SIMD multiply-high instructions give it.
inline int16_t Hi(int16_t x, int32_t c) { return int16_t((int32_t(x) * c) >> 16); }

// The portable code of the SIMD levels.
void ForwardDctMmxPortable(const QuantMultipliers& m, int16_t* block, int16_t* coefs, bool twelveBit);
void ForwardDctSsePortable(const QuantMultipliers& m, int16_t* block, int16_t* coefs, bool twelveBit);
ConvertRowsToYCbCrFn PortableSimdRgb(int mode, int bpp);

#if defined(__x86_64__) || defined(__i386__)
const SimdKernels& Sse2Kernels();  // still_simd_sse2.cpp
const SimdKernels& Avx2Kernels();  // still_simd_avx2.cpp
#endif

}  // namespace zrstill
