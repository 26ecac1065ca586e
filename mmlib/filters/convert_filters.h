// In-place filters of conversion and capture graphs: the sample corrector (monotonic stream
// times, simple types for a multiplexer), the gate (open, close, step, hold in pause) and the
// conversion preview tee (the main stream unchanged, its latest frame on a "Preview" pin every
// 200 ms).
#pragma once

#include <streams.h>

#include <memory>

#include "filters/internal_filter.h"
#include "graph/internal_filter_interfaces.h"
#include "graph/internal_filters.h"

inline constexpr CLSID CLSID_zrmmSampleCorrectorFilter = ::zr::detail::ParseGuid("5DBF463F-0006-49EC-84FD-488BD07D1399");
inline constexpr CLSID CLSID_zrmmSampleGateFilter = ::zr::detail::ParseGuid("8309709E-5784-4C4F-A264-399160FD1726");

CUnknown* WINAPI CreateSampleCorrectorFilter(LPUNKNOWN pUnk, HRESULT* phr);
CUnknown* WINAPI CreateSampleGateFilter(LPUNKNOWN pUnk, HRESULT* phr);
CUnknown* WINAPI CreateConvertPreviewTeeFilter(LPUNKNOWN pUnk, HRESULT* phr);

// IMediaSeeking and IMediaPosition through a pass-through over `input`, made on the first
// request into `holder`: E_OUTOFMEMORY, or E_NOINTERFACE when it cannot be made.
HRESULT QuerySeekingPassThrough(std::unique_ptr<CPosPassThru>& holder, LPUNKNOWN owner, IPin* input, REFIID riid,
                                void** ppv);
