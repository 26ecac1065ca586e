// The settings of an encoder filter: a table of numbered values, each with its range and the
// value of a new filter, written and read under a lock by the configuration interface while
// the streaming thread takes a copy when it opens the codec.
#pragma once

#include <strmif.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace zmenc {

// One setting: accepted when min <= v <= max, or v equals `extra` (a "none" value such as -1),
// or, with a list, when v is one of its values. Integral settings refuse fractions.
struct SettingRange {
  double def;
  double min, max;
  bool integral = true;
  double extra = NAN;
  std::vector<double> list = {};
};

class Settings {
 public:
  explicit Settings(std::vector<SettingRange> ranges) : ranges_(std::move(ranges)) { Reset(); }

  bool Valid(size_t i, double v) const {
    if (i >= ranges_.size() || !std::isfinite(v)) return false;
    const SettingRange& s = ranges_[i];
    if (s.integral && v != std::floor(v)) return false;
    if (!std::isnan(s.extra) && v == s.extra) return true;
    if (!s.list.empty()) {
      for (double x : s.list)
        if (x == v) return true;
      return false;
    }
    return v >= s.min && v <= s.max;
  }
  // E_INVALIDARG (nothing changed) for a value out of range.
  HRESULT Put(size_t i, double v) {
    if (!Valid(i, v)) return E_INVALIDARG;
    std::lock_guard<std::mutex> l(lock_);
    if (values_[i] != v) ++generation_;
    values_[i] = v;
    return S_OK;
  }
  HRESULT PutBool(size_t i, VARIANT_BOOL v) { return Put(i, v ? 1 : 0); }
  double Get(size_t i) const {
    std::lock_guard<std::mutex> l(lock_);
    return i < values_.size() ? values_[i] : 0;
  }
  HRESULT GetLong(size_t i, LONG* out) const {
    if (!out) return E_POINTER;
    *out = LONG(Get(i));
    return S_OK;
  }
  HRESULT GetFloat(size_t i, float* out) const {
    if (!out) return E_POINTER;
    *out = float(Get(i));
    return S_OK;
  }
  HRESULT GetDouble(size_t i, double* out) const {
    if (!out) return E_POINTER;
    *out = Get(i);
    return S_OK;
  }
  HRESULT GetBool(size_t i, VARIANT_BOOL* out) const {
    if (!out) return E_POINTER;
    *out = Get(i) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  void Reset() {
    std::lock_guard<std::mutex> l(lock_);
    values_.clear();
    for (const SettingRange& s : ranges_) values_.push_back(s.def);
    ++generation_;
  }
  // Every value at once, consistent with each other.
  std::vector<double> Snapshot() const {
    std::lock_guard<std::mutex> l(lock_);
    return values_;
  }
  // Changes with every write that changes a value.
  uint64_t Generation() const {
    std::lock_guard<std::mutex> l(lock_);
    return generation_;
  }

 private:
  std::vector<SettingRange> ranges_;
  mutable std::mutex lock_;
  std::vector<double> values_;
  uint64_t generation_ = 0;
};

}  // namespace zmenc
