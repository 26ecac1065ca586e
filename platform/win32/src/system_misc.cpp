// Small system services: MulDiv.
#include <cstdint>

#include "win32/system.h"

int MulDiv(int nNumber, int nNumerator, int nDenominator) {
  if (nDenominator == 0) return -1;
  const int64_t product = int64_t(nNumber) * nNumerator;
  const int64_t half = (nDenominator < 0 ? -int64_t(nDenominator) : int64_t(nDenominator)) / 2;
  // Round half away from zero: move the product away from zero by half the divisor first
  // (the division truncates towards zero).
  const int64_t adjusted = (product < 0) ? product - half : product + half;
  const int64_t q = adjusted / nDenominator;
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return int(q);
}
