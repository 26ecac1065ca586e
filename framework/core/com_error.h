// The COM error exception: thrown by value for a failed HRESULT of a COM or automation call
// (a refused variant conversion, for one). It is not a CZRException.
#pragma once

#include <windows.h>

class _com_error {
 public:
  explicit _com_error(HRESULT hr) noexcept : m_hr(hr) {}
  _com_error(const _com_error&) noexcept = default;
  _com_error& operator=(const _com_error&) noexcept = default;
  virtual ~_com_error() = default;

  HRESULT Error() const noexcept { return m_hr; }

 private:
  HRESULT m_hr;
};

// Throws _com_error for the HRESULT.
[[noreturn]] void _com_issue_error(HRESULT hr);
