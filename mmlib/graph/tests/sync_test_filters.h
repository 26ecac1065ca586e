// Stand-ins for the filters the builder drives through their private interfaces: a
// synchronisation filter, a gate, a DVR sink (a renderer with its own seeking) and a DVR
// source. Each records what it is told.
#pragma once

#include <streams.h>

#include <string>
#include <vector>

#include "graph/internal_filter_interfaces.h"

namespace graphtest {

// The filters here share OnePinFilter, which supplies the lock, the class id and at most one pin;
// each adds one private interface and answers for it in NonDelegatingQueryInterface. What the
// builder passes in ends up in public fields, which a test reads straight from the object. The
// sink keeps its positions in media time and converts only where a value enters or leaves. The DVR
// source runs every call through one logging function, which is also where a chosen call is made
// to fail.
DEFINE_GUID(CLSID_TestSyncFilter, 0x5a52e100, 0x2222, 0x4c2b, 0x9a, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44, 0x66);
DEFINE_GUID(CLSID_TestGateFilter, 0x5a52e101, 0x2222, 0x4c2b, 0x9a, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44, 0x66);
DEFINE_GUID(CLSID_TestDvrSink, 0x5a52e102, 0x2222, 0x4c2b, 0x9a, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44, 0x66);
DEFINE_GUID(CLSID_TestDvrSource, 0x5a52e103, 0x2222, 0x4c2b, 0x9a, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44, 0x66);

// An input pin that takes any type and drops what it gets.
class AnyInputPin final : public CBaseInputPin {
 public:
  AnyInputPin(CBaseFilter* f, CCritSec* lock, HRESULT* phr)
      : CBaseInputPin(TEXT("Any input"), f, lock, phr, u"In") {}
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  STDMETHODIMP Receive(IMediaSample*) override { return S_OK; }
};

// A filter with one input pin (none when `pinless`), the base of the stand-ins.
class OnePinFilter : public CBaseFilter {
 public:
  OnePinFilter(const TCHAR* name, REFCLSID clsid, bool pinless = false)
      : CBaseFilter(name, nullptr, &lock_, clsid), pin_(pinless ? nullptr : new AnyInputPin(this, &lock_, &hr_)) {}
  // Runs while lock_ still exists, which the pin was given at construction. For a pinless filter
  // the pointer is null and the delete does nothing.
  ~OnePinFilter() override { delete pin_; }
  // Count and GetPin both follow pin_, so a pinless filter reports no pins and returns null for
  // index 0.
  int GetPinCount() override { return pin_ ? 1 : 0; }
  CBasePin* GetPin(int n) override { return n == 0 ? pin_ : nullptr; }

 protected:
  CCritSec lock_;
  // Has to stay above pin_: members are initialised in this order, and the pin's constructor
  // receives the address of hr_, whose initialiser would otherwise overwrite a reported failure.
  HRESULT hr_ = S_OK;
  AnyInputPin* pin_;
};

class TestSyncFilter final : public OnePinFilter, public IzrmmBaseSync {
 public:
  TestSyncFilter() : OnePinFilter(TEXT("Test sync"), CLSID_TestSyncFilter) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IzrmmBaseSync)) return GetInterface(static_cast<IzrmmBaseSync*>(this), ppv);
    return OnePinFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP Close() override {
    // A count rather than a flag, so that closing twice can be told from closing once.
    ++closed;
    return S_OK;
  }
  STDMETHODIMP SetStartTime(LONGLONG t) override {
    start = t;
    return S_OK;
  }
  // Succeeds even before a start time was set and then gives the initial -2.
  STDMETHODIMP GetStartTime(LONGLONG* t) override {
    if (!t) return E_POINTER;
    *t = start;
    return S_OK;
  }
  STDMETHODIMP SetStopTime(LONGLONG t) override {
    stop = t;
    return S_OK;
  }
  STDMETHODIMP GetStopTime(LONGLONG* t) override {
    if (!t) return E_POINTER;
    *t = stop;
    return S_OK;
  }

  LONGLONG start = -2, stop = -2;  // -2: never set
  int closed = 0;
};

class TestGateFilter final : public OnePinFilter, public IzrmmSampleGate {
 public:
  TestGateFilter() : OnePinFilter(TEXT("Test gate"), CLSID_TestGateFilter) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IzrmmSampleGate)) return GetInterface(static_cast<IzrmmSampleGate*>(this), ppv);
    return OnePinFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP SetOpen(BOOL) override { return S_OK; }
  STDMETHODIMP Step(DWORD) override { return E_FAIL; }
  STDMETHODIMP SetStepMode(BOOL) override { return S_OK; }
  STDMETHODIMP SetRestampSteps(BOOL) override { return S_OK; }
  STDMETHODIMP GetDroppedCount(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetPassedCount(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP EndStream() override { return S_OK; }
  STDMETHODIMP RequestStep() override { return E_FAIL; }
  STDMETHODIMP WaitForStep(DWORD) override { return E_FAIL; }
  STDMETHODIMP GetMaxStartTime(LONGLONG*) override { return E_NOTIMPL; }
  STDMETHODIMP SetHoldInPause(BOOL value) override {
    // Every value is kept in call order, zeros included, so that switching the hold on and off
    // again can be checked.
    holds.push_back(value);
    return S_OK;
  }
  std::vector<LONG> holds;
};

// A renderer whose seeking counts time (100-ns units), bytes of a recording at a fixed byte
// rate, or frames at a fixed frame rate. It answers the DVR sink interface unless told not to.
// With `convertOnlyInByteFormat` it converts from bytes only while it uses the byte format.
class TestDvrSink final : public OnePinFilter, public IDvrStreamSink, public IMediaSeeking {
 public:
  static constexpr LONGLONG kBytesPerSecond = 250000;
  static constexpr LONGLONG kFramesPerSecond = 25;
  // One second in 100-ns units. At the rates above, a byte lasts 10000000 / 250000 = 40 units and
  // a frame 10000000 / 25 = 400000 units.
  static constexpr LONGLONG kUnits = 10000000;
  explicit TestDvrSink(bool dvrSink = true) : OnePinFilter(TEXT("Test DVR sink"), CLSID_TestDvrSink), dvr_(dvrSink) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // With dvr_ false only this interface disappears; seeking is still answered, as by an ordinary
    // renderer.
    if (dvr_ && IsEqualIID(riid, IID_IDvrStreamSink)) return GetInterface(static_cast<IDvrStreamSink*>(this), ppv);
    if (IsEqualIID(riid, IID_IMediaSeeking)) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    return OnePinFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  bool convertOnlyInByteFormat = false;
  // Kept in media time whatever format is in use. The default duration of 10 s reads as 100000000
  // units, 2500000 bytes or 250 frames.
  LONGLONG position = 0, duration = 10 * kUnits;  // media time
  std::vector<GUID> formatsSet;

  STDMETHODIMP GetCapabilities(DWORD* caps) override {
    *caps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
            AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetDuration;
    return S_OK;
  }
  STDMETHODIMP CheckCapabilities(DWORD* caps) override {
    DWORD have = 0;
    GetCapabilities(&have);
    DWORD asked = *caps;
    *caps &= have;
    // The caller's mask is cut down to what is supported. S_FALSE covers both a partial match and
    // no match at all.
    return *caps == asked ? S_OK : S_FALSE;
  }
  STDMETHODIMP IsFormatSupported(const GUID* f) override { return Known(*f) ? S_OK : S_FALSE; }
  STDMETHODIMP QueryPreferredFormat(GUID* f) override {
    *f = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
  }
  STDMETHODIMP GetTimeFormat(GUID* f) override {
    *f = format_;
    return S_OK;
  }
  STDMETHODIMP IsUsingTimeFormat(const GUID* f) override { return *f == format_ ? S_OK : S_FALSE; }
  STDMETHODIMP SetTimeFormat(const GUID* f) override {
    if (!Known(*f)) return E_INVALIDARG;
    // Only accepted formats are recorded; an unknown one leaves both the list and the current
    // format as they were.
    formatsSet.push_back(*f);
    format_ = *f;
    return S_OK;
  }
  STDMETHODIMP GetDuration(LONGLONG* d) override { return Out(format_, duration, d); }
  // The stop position is the end of the recording, since SetPositions ignores the stop argument.
  STDMETHODIMP GetStopPosition(LONGLONG* s) override { return Out(format_, duration, s); }
  STDMETHODIMP GetCurrentPosition(LONGLONG* c) override { return Out(format_, position, c); }
  STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* to, LONGLONG source, const GUID* from) override {
    // A null format stands for the current one. Each conversion goes through media time: 500000
    // bytes become 20000000 units, which are 50 frames.
    GUID f = from ? *from : format_, t = to ? *to : format_;
    if (!Known(f) || !Known(t)) return E_INVALIDARG;
    // Only conversions from bytes are held back; converting to bytes works in any current format.
    if (convertOnlyInByteFormat && f == TIME_FORMAT_BYTE && format_ != TIME_FORMAT_BYTE) return E_FAIL;
    return Out(t, In(f, source), target);
  }
  STDMETHODIMP SetPositions(LONGLONG* cur, DWORD curFlags, LONGLONG*, DWORD) override {
    // The mask strips modifier flags from the positioning mode. Relative and incremental moves,
    // and calls without a position, return S_OK and move nothing. In frame format an absolute 50
    // sets the position to 20000000.
    if ((curFlags & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_AbsolutePositioning && cur)
      position = In(format_, *cur);
    return S_OK;
  }
  STDMETHODIMP GetPositions(LONGLONG* c, LONGLONG* s) override {
    if (c) GetCurrentPosition(c);
    if (s) GetStopPosition(s);
    return S_OK;
  }
  STDMETHODIMP GetAvailable(LONGLONG* e, LONGLONG* l) override {
    if (e) *e = 0;
    // The latest available position is the whole duration, in the current format.
    return l ? GetDuration(l) : S_OK;
  }
  STDMETHODIMP SetRate(double) override { return S_OK; }
  STDMETHODIMP GetRate(double* r) override {
    *r = 1.0;
    return S_OK;
  }
  STDMETHODIMP GetPreroll(LONGLONG* p) override {
    *p = 0;
    return S_OK;
  }

 private:
  static bool Known(const GUID& f) {
    return f == TIME_FORMAT_MEDIA_TIME || f == TIME_FORMAT_BYTE || f == TIME_FORMAT_FRAME;
  }
  // Media time of a value in a format, and back.
  static LONGLONG In(const GUID& f, LONGLONG v) {
    // Multiplying first keeps the precision that dividing first would lose. The product has to fit
    // in 64 bits, which limits v to about 922 billion.
    if (f == TIME_FORMAT_BYTE) return v * kUnits / kBytesPerSecond;
    if (f == TIME_FORMAT_FRAME) return v * kUnits / kFramesPerSecond;
    return v;
  }
  static HRESULT Out(const GUID& f, LONGLONG time, LONGLONG* out) {
    if (!out) return E_POINTER;
    // The division drops the remainder: 39 units give byte 0 and 40 give byte 1; 399999 units are
    // still frame 0. A value converted to media time and back therefore survives, while a time
    // that falls inside a frame does not.
    if (f == TIME_FORMAT_BYTE)
      *out = time * kBytesPerSecond / kUnits;
    else if (f == TIME_FORMAT_FRAME)
      *out = time * kFramesPerSecond / kUnits;
    else
      *out = time;
    return S_OK;
  }
  bool dvr_;
  GUID format_ = TIME_FORMAT_MEDIA_TIME;
};

// The DVR source: answers from preset values, logs every call by name, and fails the call
// named in `failOn` with E_UNEXPECTED.
class TestDvrSource final : public OnePinFilter, public IDvrStreamSource {
 public:
  TestDvrSource() : OnePinFilter(TEXT("Test DVR source"), CLSID_TestDvrSource, true) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IDvrStreamSource)) return GetInterface(static_cast<IDvrStreamSource*>(this), ppv);
    return OnePinFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP Reset(LONG v) override {
    // The argument is stored before the call can be made to fail, so a failing Reset still shows
    // what it was given.
    resets.push_back(v);
    return Log("Reset");
  }
  STDMETHODIMP GetRangeEnd(double* v) override { return Get("GetRangeEnd", rangeEnd, v); }
  STDMETHODIMP GetPosition(double* v) override { return Get("GetPosition", position, v); }
  STDMETHODIMP Seek(double v) override {
    seeks.push_back(v);
    return Log("Seek");
  }
  STDMETHODIMP GetRangeStart(double* v) override { return Get("GetRangeStart", rangeStart, v); }
  STDMETHODIMP GetValue1(LONGLONG* v) override { return Get("GetValue1", value1, v); }
  STDMETHODIMP GetValue0(LONGLONG* v) override { return Get("GetValue0", value0, v); }

  double rangeStart = 0, rangeEnd = 0, position = 0;
  LONGLONG value0 = 0, value1 = 0;
  // Compared with the full method name: "GetPosition" makes that one call fail each time, until
  // the field is changed, while the others go on working.
  std::string failOn;
  std::vector<std::string> calls;
  std::vector<LONG> resets;
  std::vector<double> seeks;

 private:
  HRESULT Log(const char* name) {
    // Logged before the failure is decided, so the failing call is in the list as well.
    calls.push_back(name);
    return failOn == name ? E_UNEXPECTED : S_OK;
  }
  template <class T>
  HRESULT Get(const char* name, T value, T* out) {
    // A null pointer is turned away before logging, so such a call leaves no entry.
    if (!out) return E_POINTER;
    HRESULT hr = Log(name);
    // On failure the caller's variable keeps its old value, so a test can see whether the builder
    // used it regardless.
    if (SUCCEEDED(hr)) *out = value;
    return hr;
  }
};

}  // namespace graphtest
