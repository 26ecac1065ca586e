// CGraphBuilder: the conversion's synchronisation filters and sample gates, and the positions of
// graphs that play a DVR recording through the DVR source rather than through the graph.
#include "graph/graph_builder.h"

#include <climits>
#include <cmath>

#include "graph/internal_filter_interfaces.h"
#include "graph/trace.h"

namespace {

// Drives the sync, gate and DVR interfaces that filters in the graph expose, converting between
// seconds and 64-bit counts. The sync and gate calls go through one template that visits the
// filters supporting an interface, and they succeed even when there are none. The DVR methods look
// up the stream source afresh on each call, and those that read its values reset it first. DVR
// positions are byte offsets, which IMediaSeeking turns into media time.
constexpr double kUnitsPerSecond = 10000000.0;  // 100-ns units
constexpr LONGLONG kNone = -1;

// A value truncated to a 64-bit integer, held at the ends of the range (0 for no number).
LONGLONG TruncatedInt64(double value) {
  // A double cannot hold 2^63 - 1, so the literal rounds up to 2^63. The test below is therefore
  // >=, as 2^63 itself no longer fits and casting it would be undefined.
  constexpr double kLimit = 9223372036854775807.0;  // 2^63
  if (std::isnan(value)) return 0;
  if (value >= kLimit) return LLONG_MAX;
  if (value <= -kLimit) return LLONG_MIN;
  return LONGLONG(std::trunc(value));
}

// Seconds as 100-ns units, truncated; a negative time (or no number) is none.
LONGLONG SyncTime(double seconds) { return seconds >= 0 ? TruncatedInt64(seconds * kUnitsPerSecond) : kNone; }

}  // namespace

// Filters without the interface are passed over. The callback gets a pointer held only for the
// call, and it cannot end the walk.
template <class I, class F>
void CGraphBuilder::ForEachFilterWith(F call) {
  if (!m_graph) return;
  CGraphRef<IEnumFilters> filters;
  if (FAILED(m_graph->EnumFilters(filters.put())) || !filters) return;
  CGraphRef<IBaseFilter> filter;
  while (filters->Next(1, filter.put(), nullptr) == S_OK) {
    CGraphRef<I> object;
    if (SUCCEEDED(filter->QueryInterface(__uuidof(I), object.put_void())) && object) call(object.get());
  }
}

// ---- sync filters and gates ----

HRESULT CGraphBuilder::SetSyncStartTime(double seconds) {
  // 1.5 seconds becomes 15000000; a negative time or NaN reaches the filters as -1.
  const LONGLONG t = SyncTime(seconds);
  ForEachFilterWith<IzrmmBaseSync>([t](IzrmmBaseSync* sync) { sync->SetStartTime(t); });
  return S_OK;
}

HRESULT CGraphBuilder::SetSyncStopTime(double seconds) {
  const LONGLONG t = SyncTime(seconds);
  ForEachFilterWith<IzrmmBaseSync>([t](IzrmmBaseSync* sync) { sync->SetStopTime(t); });
  return S_OK;
}

HRESULT CGraphBuilder::GetSyncStopTime(double* seconds) {
  if (!seconds) return E_POINTER;
  LONGLONG result = kNone;
  ForEachFilterWith<IzrmmBaseSync>([&result](IzrmmBaseSync* sync) {
    LONGLONG reported = kNone;
    // A filter that cannot answer is skipped. Reports of 50000000 and 30000000 give 3.0 seconds;
    // with no answer at all the caller gets -1.0 and S_OK.
    if (FAILED(sync->GetStopTime(&reported))) return;
    if (result == kNone || result > reported) result = reported;
  });
  *seconds = result == kNone ? -1.0 : double(result) / kUnitsPerSecond;
  return S_OK;
}

HRESULT CGraphBuilder::CloseSyncFilters() {
  ForEachFilterWith<IzrmmBaseSync>([](IzrmmBaseSync* sync) { sync->Close(); });
  return S_OK;
}

HRESULT CGraphBuilder::ReleaseSampleGates() {
  ForEachFilterWith<IzrmmSampleGate>([](IzrmmSampleGate* gate) { gate->SetHoldInPause(FALSE); });
  return S_OK;
}

// ---- DVR graphs ----

HRESULT CGraphBuilder::IsDvrGraph() {
  // Both ends must be present. GetDvrPosition and GetDvrDuration ask for the source alone, so they
  // can succeed where this says S_FALSE.
  CGraphRef<IDvrStreamSink> sink;
  CGraphRef<IDvrStreamSource> source;
  if (FAILED(FindInterfaceInGraph(IID_IDvrStreamSink, sink.put_void()))) return S_FALSE;
  if (FAILED(FindInterfaceInGraph(IID_IDvrStreamSource, source.put_void()))) return S_FALSE;
  return S_OK;
}

HRESULT CGraphBuilder::GetDvrPosition(GraphPositionInfo* info) {
  if (!info) return E_POINTER;
  CGraphRef<IDvrStreamSource> source;
  HRESULT hr = FindInterfaceInGraph(IID_IDvrStreamSource, source.put_void());
  if (FAILED(hr)) return hr;
  IMediaSeeking* seeking = nullptr;
  QueryMediaSeeking(&seeking);
  source->Reset(0);
  hr = source->GetValue0(&info->dvrValue0);
  // The first failure ends the chain, and the fields read before it stay written in info.
  if (SUCCEEDED(hr)) hr = source->GetValue1(&info->dvrValue1);
  if (SUCCEEDED(hr)) hr = source->GetRangeStart(&info->rangeStart);
  if (SUCCEEDED(hr)) hr = source->GetRangeEnd(&info->duration);
  if (SUCCEEDED(hr)) hr = source->GetPosition(&info->dvrPosition);
  if (FAILED(hr)) return hr;
  // Missing seeking is reported only now, so info already holds the raw DVR values when this error
  // is returned.
  if (!seeking) return E_NOINTERFACE;
  LONGLONG time = 0;
  // GetCurrentPosition is reached only if the byte offset can be converted to media time.
  hr = seeking->ConvertTimeFormat(&time, &TIME_FORMAT_MEDIA_TIME, TruncatedInt64(info->dvrPosition), &TIME_FORMAT_BYTE);
  if (FAILED(hr)) return hr;
  return GetCurrentPosition(info);
}

HRESULT CGraphBuilder::GetDvrDuration(GraphPositionInfo* info) {
  if (!info) return E_POINTER;
  CGraphRef<IDvrStreamSource> source;
  HRESULT hr = FindInterfaceInGraph(IID_IDvrStreamSource, source.put_void());
  if (FAILED(hr)) return hr;
  source->Reset(0);
  hr = source->GetValue0(&info->dvrValue0);
  if (SUCCEEDED(hr)) hr = source->GetRangeStart(&info->rangeStart);
  // The field receives the source's range end as it stands; the range start is not subtracted.
  if (SUCCEEDED(hr)) hr = source->GetRangeEnd(&info->duration);
  return hr;
}

// A set flag sends the value through the graph's own seek; otherwise the source gets it
// unconverted. Only the trace shows it truncated.
HRESULT CGraphBuilder::SetDvrCurrentPosition(double value, BOOL flag) {
  if (flag) return SetCurrentPosition(value);
  CGraphRef<IDvrStreamSource> source;
  HRESULT hr = FindInterfaceInGraph(IID_IDvrStreamSource, source.put_void());
  if (FAILED(hr)) return hr;
  Trace("\nCGraphBuilder::SetDvrCurrentPosition(%s)", FormatInt64(TruncatedInt64(value)));
  return source->Seek(value);
}

// Turns a byte offset into seconds: a media time of 25000000 gives 2.5. When the graph is not a
// DVR graph or no conversion works, the input comes back unchanged, so the result alone does not
// show which unit it is in.
double CGraphBuilder::ConvertDvrPosition(double value) {
  if (IsDvrGraph() != S_OK) return value;
  IMediaSeeking* seeking = nullptr;
  if (FAILED(QueryMediaSeeking(&seeking))) return value;
  LONGLONG time = 0;
  const LONGLONG bytes = TruncatedInt64(value);
  HRESULT hr = seeking->ConvertTimeFormat(&time, &TIME_FORMAT_MEDIA_TIME, bytes, &TIME_FORMAT_BYTE);
  if (FAILED(hr)) {
    // The conversion is retried with seeking switched to bytes, and that format stays set after
    // the return.
    seeking->SetTimeFormat(&TIME_FORMAT_BYTE);
    hr = seeking->ConvertTimeFormat(&time, &TIME_FORMAT_MEDIA_TIME, bytes, &TIME_FORMAT_BYTE);
  }
  return FAILED(hr) ? value : double(time) / kUnitsPerSecond;
}

HRESULT CGraphBuilder::ResetDvrSource() {
  if (IsDvrGraph() != S_OK) return S_OK;
  CGraphRef<IDvrStreamSource> source;
  if (FAILED(FindInterfaceInGraph(IID_IDvrStreamSource, source.put_void()))) return S_FALSE;
  source->Reset(0);
  return S_OK;
}

HRESULT CGraphBuilder::IsSourceStillLoading() {
  HRESULT answer = S_FALSE;
  ForEachFilterWith<IBaseFilter>([&answer](IBaseFilter* filter) {
    // ForEachFilterWith cannot be stopped from here, so filters after the first hit are visited
    // but ignored.
    if (answer == S_OK) return;
    CGraphRef<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.put())) || !pins) return;
    CGraphRef<IPin> pin;
    while (answer != S_OK && pins->Next(1, pin.put(), nullptr) == S_OK) {
      PIN_DIRECTION dir;
      if (FAILED(pin->QueryDirection(&dir)) || dir != PINDIR_OUTPUT) continue;
      CGraphRef<IAsyncReader> reader;
      if (FAILED(pin->QueryInterface(IID_IAsyncReader, reader.put_void())) || !reader) continue;
      LONGLONG total = 0, available = 0;
      // A total of 1000 with 400 available means still loading; 1000 of 1000 does not.
      if (SUCCEEDED(reader->Length(&total, &available)) && available < total) answer = S_OK;
    }
  });
  return answer;
}
