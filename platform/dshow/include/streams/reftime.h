// Reference times: CRefTime (100-ns units) and COARefTime (seconds as a double).
#pragma once

#include <strmif.h>

#include "wxutil.h"

// Wraps a signed 64-bit count that converts to and from REFERENCE_TIME implicitly, so the
// arithmetic and comparisons not defined here run on the plain integer.
class CRefTime {
 public:
  REFERENCE_TIME m_time = 0;

  CRefTime() = default;
  // The argument's type picks the unit: CRefTime t(n) with a LONG n takes milliseconds, while
  // CRefTime t = n skips this explicit constructor and takes n as 100-ns units.
  explicit CRefTime(LONG msecs) : m_time(REFERENCE_TIME(msecs) * MILLISECONDS) {}
  CRefTime(REFERENCE_TIME rt) : m_time(rt) {}
  operator REFERENCE_TIME() const { return m_time; }
  CRefTime& operator=(const REFERENCE_TIME& rt) {
    m_time = rt;
    return *this;
  }
  CRefTime& operator+=(const CRefTime& rt) {
    m_time += rt.m_time;
    return *this;
  }
  CRefTime& operator-=(const CRefTime& rt) {
    m_time -= rt.m_time;
    return *this;
  }
  // Milliseconds, rounded towards minus infinity.
  LONG Millisecs() const {
    REFERENCE_TIME q = m_time / MILLISECONDS;
    // Division truncates towards zero, so a negative remainder needs one step down: -1.5 ms gives
    // -1, then -2, while exactly -2 ms stays -2.
    if (m_time % MILLISECONDS < 0) --q;
    return LONG(q);
  }
  LONGLONG GetUnits() const { return m_time; }
};

class COARefTime : public CRefTime {
 public:
  COARefTime() = default;
  COARefTime(CRefTime t) : CRefTime(t) {}
  COARefTime(REFERENCE_TIME t) : CRefTime(t) {}
  // From seconds, rounded to the nearest 100 ns.
  COARefTime(double d) : CRefTime(REFERENCE_TIME(d * UNITS + (d >= 0 ? 0.5 : -0.5))) {}
  // Converting before dividing keeps the fraction of a second.
  operator double() const { return double(m_time) / UNITS; }
  operator REFERENCE_TIME() const { return m_time; }
  COARefTime& operator=(const double& rd) {
    // The cast truncates, so half a unit is added away from zero first: -2.7 units becomes -3.2,
    // then -3.
    m_time = REFERENCE_TIME(rd * UNITS + (rd >= 0 ? 0.5 : -0.5));
    return *this;
  }
  COARefTime& operator=(const REFERENCE_TIME& rt) {
    m_time = rt;
    return *this;
  }
};
