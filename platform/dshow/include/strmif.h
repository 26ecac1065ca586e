// The DirectShow interfaces: media types, pins, filters, allocators, samples, clocks, the filter
// graph and its builders, seeking, the filter mapper and the system device enumerator; the
// capture, device and DVD interfaces are in strmif_capture.h and strmif_dvd.h, included here.
#pragma once

#include <oaidl.h>
#include <objbase.h>
#include <ocidl.h>

#include <objbase.h>
#include <ocidl.h>
#include "vfwmsgs.h"

// ---- basic types ----
typedef LONGLONG REFERENCE_TIME;  // 100-ns units
// Seconds times UNITS gives REFERENCE_TIME: 1.5 here is 15,000,000 there. Both are plain
// arithmetic types, so the compiler converts between them silently and does not scale.
typedef double REFTIME;           // seconds
// Both handle types are the same integer type, so the compiler does not notice a semaphore passed
// where an event is wanted. AdviseTime takes an event and AdvisePeriodic a semaphore; a HANDLE
// needs a cast to become either one.
typedef DWORD_PTR HSEMAPHORE;     // a semaphore HANDLE, as an integer
typedef DWORD_PTR HEVENT;         // an event HANDLE, as an integer

// The registry form of a GUID has 32 hex digits, 4 hyphens and 2 braces, 38 characters, and the
// terminating null makes 39. The unit is characters, so a WCHAR buffer of this length takes 78
// bytes.
#define CHARS_IN_GUID 39
// Counts WCHARs including the terminating null, so the longest name that fits is 127 characters.
// Code that copies into achName has to truncate at that length and still terminate the string.
#define MAX_PIN_NAME 128
#define MAX_FILTER_NAME 128

// The struct owns two things besides its own bytes: the pbFormat block and a reference on pUnk. A
// plain assignment shares both, so a real copy must allocate a new block and add a reference.
// Freeing means releasing the block and pUnk first, and then the struct itself if it came from
// task memory.
typedef struct _AMMediaType {
  GUID majortype;
  GUID subtype;
  // When TRUE, lSampleSize is the size of every sample in bytes; when FALSE, lSampleSize carries
  // no meaning.
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  ULONG lSampleSize;
  // Names the structure that pbFormat points to. Check this GUID and that cbFormat is at least the
  // size of that structure before casting, since the block is otherwise untyped bytes.
  GUID formattype;
  IUnknown* pUnk;
  // Must be 0 when pbFormat is null, as code that copies or compares types goes by this count.
  ULONG cbFormat;
  BYTE* pbFormat;  // task memory
} AM_MEDIA_TYPE;

// The value is a direction and not a pin index, although PinOfPair in the transform filter also
// uses 0 for its input and 1 for its output.
typedef enum _PinDirection { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 } PIN_DIRECTION;

// The graph takes a filter from Stopped to Running by way of Paused, and back the same way.
// Allocators are committed and streaming threads started on leaving Stopped, so buffers may
// already be moving in Paused.
typedef enum _FilterState { State_Stopped = 0, State_Paused = 1, State_Running = 2 } FILTER_STATE;

// The interfaces below name one another in their signatures, for example IPin uses IBaseFilter
// through PIN_INFO and IEnumMediaTypes directly, so no order of definitions would work without
// these. An incomplete type is enough for a pointer parameter, but not for a call through it.
struct IPin;
struct IBaseFilter;
struct IFilterGraph;
struct IReferenceClock;
struct IMediaSample;
struct IMemAllocator;
struct IEnumFilters;
struct IEnumPins;
struct IEnumMediaTypes;
struct IGraphBuilder;
struct IFileSinkFilter;
struct IAMCopyCaptureFileProgress;
struct IMemAllocatorNotifyCallbackTemp;

// A caller that wants just the name or direction still receives the counted pFilter. Skipping its
// release keeps the filter alive after the graph has let it go.
typedef struct _PinInfo {
  IBaseFilter* pFilter;  // counted: the caller releases it
  PIN_DIRECTION dir;
  WCHAR achName[MAX_PIN_NAME];
} PIN_INFO;

// pGraph is null for a filter that is in no graph, so test it before the release.
typedef struct _FilterInfo {
  WCHAR achName[MAX_FILTER_NAME];
  IFilterGraph* pGraph;  // counted when not null
} FILTER_INFO;

// Used both as a request and as an answer: SetProperties may grant other values than were asked
// for, so the caller has to check the actual ones. cbBuffer leaves out the prefix: with cbBuffer
// 1000 and cbPrefix 4, a buffer needs 1004 bytes before any rounding up to cbAlign.
typedef struct _AllocatorProperties {
  LONG cBuffers;
  LONG cbBuffer;
  LONG cbAlign;
  LONG cbPrefix;
} ALLOCATOR_PROPERTIES;

typedef enum tagQualityMessageType { Famine = 0, Flood = 1 } QualityMessageType;

// Passed by value to IQualityControl::Notify, from the renderer towards the source, until some
// filter acts on it.
typedef struct tagQuality {
  QualityMessageType Type;
  // Thousandths of the present rate: 800 asks a source that sends 30 frames a second for about 24.
  LONG Proportion;  // 1000 = keep up; below drops, above may add
  // Positive when samples come too late, negative when they come early: 500,000 means 50 ms
  // behind.
  REFERENCE_TIME Late;
  REFERENCE_TIME TimeStamp;
} Quality;

// IMediaSample2 properties.
typedef enum tagAM_SAMPLE_PROPERTY_FLAGS {
  // The flags combine by OR: 0x111 is a sync point (0x1) with a valid start (0x10) and a valid
  // stop time (0x100).
  AM_SAMPLE_SPLICEPOINT = 0x1,
  AM_SAMPLE_PREROLL = 0x2,
  // Marks a gap in the data itself, such as dropped samples, so a decoder must not rely on what
  // came before. AM_SAMPLE_TIMEDISCONTINUITY speaks of the time stamps instead.
  AM_SAMPLE_DATADISCONTINUITY = 0x4,
  AM_SAMPLE_TYPECHANGED = 0x8,
  // Covers tStart; tStop has its own bit, AM_SAMPLE_STOPVALID. A sample can have a start time
  // without a stop time, so test the two separately before reading them.
  AM_SAMPLE_TIMEVALID = 0x10,
  AM_SAMPLE_TIMEDISCONTINUITY = 0x40,
  AM_SAMPLE_FLUSH_ON_PAUSE = 0x80,
  AM_SAMPLE_STOPVALID = 0x100,
  AM_SAMPLE_ENDOFSTREAM = 0x200,
  // This value and the next are not flag bits but values for dwStreamId. AM_STREAM_CONTROL equals
  // AM_SAMPLE_SPLICEPOINT in number, so mixing up the two fields goes unnoticed by the compiler.
  AM_STREAM_MEDIA = 0,
  AM_STREAM_CONTROL = 1
} AM_SAMPLE_PROPERTY_FLAGS;

typedef struct tagAM_SAMPLE2_PROPERTIES {
  // The size tells which fields the caller knows. GetProperties fills just the part that fits, so
  // a caller may ask for the leading fields alone.
  DWORD cbData;  // size of this record the caller passes
  DWORD dwTypeSpecificFlags;
  // Decides which later fields count: the times by their valid bits and pMediaType by
  // AM_SAMPLE_TYPECHANGED.
  DWORD dwSampleFlags;
  // Bytes of real data in pbBuffer; it must not exceed cbBuffer, which is the room available.
  LONG lActual;
  REFERENCE_TIME tStart;
  REFERENCE_TIME tStop;
  DWORD dwStreamId;
  // On reading, this points at the sample's own type and must not be freed, unlike the copy that
  // IMediaSample::GetMediaType hands out. It is good no longer than the sample is held.
  AM_MEDIA_TYPE* pMediaType;
  BYTE* pbBuffer;
  LONG cbBuffer;
} AM_SAMPLE2_PROPERTIES;

// IMemAllocator::GetBuffer flags.
#define AM_GBF_PREVFRAMESKIPPED 1
#define AM_GBF_NOTASYNCPOINT 2
// GetBuffer normally blocks until a sample comes back to the allocator. With this flag it fails at
// once, which matters to a thread that itself holds the samples it would wait for.
#define AM_GBF_NOWAIT 4
#define AM_GBF_NODDSURFACELOCK 8

// ---- pins and filters ----
ZR_INTERFACE(IPin, "56A86891-0AD4-11CE-B03A-0020AF0BA770") : public IUnknown {
  STDMETHOD(Connect)(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) PURE;
  STDMETHOD(ReceiveConnection)(IPin* pConnector, const AM_MEDIA_TYPE* pmt) PURE;
  STDMETHOD(Disconnect)() PURE;
  STDMETHOD(ConnectedTo)(IPin** pPin) PURE;
  STDMETHOD(ConnectionMediaType)(AM_MEDIA_TYPE* pmt) PURE;
  STDMETHOD(QueryPinInfo)(PIN_INFO* pInfo) PURE;
  STDMETHOD(QueryDirection)(PIN_DIRECTION* pPinDir) PURE;
  STDMETHOD(QueryId)(LPWSTR* Id) PURE;
  STDMETHOD(QueryAccept)(const AM_MEDIA_TYPE* pmt) PURE;
  STDMETHOD(EnumMediaTypes)(IEnumMediaTypes** ppEnum) PURE;
  STDMETHOD(QueryInternalConnections)(IPin** apPin, ULONG* nPin) PURE;
  STDMETHOD(EndOfStream)() PURE;
  STDMETHOD(BeginFlush)() PURE;
  STDMETHOD(EndFlush)() PURE;
  STDMETHOD(NewSegment)(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) PURE;
};
// The typedef hides a pointer, so const PPIN means a constant pointer and not a pointer to a
// constant interface. The other P-names below work the same way.
typedef IPin* PPIN;

// Next answers S_OK when it could give the full number asked for and S_FALSE for fewer: asking for
// 3 with 2 left gives S_FALSE, a count of 2 and two pins to release. pcFetched may be null just
// when one pin is requested. If the filter's pins change meanwhile, the enumerator is out of step
// and needs Reset.
ZR_INTERFACE(IEnumPins, "56A86892-0AD4-11CE-B03A-0020AF0BA770") : public IUnknown {
  STDMETHOD(Next)(ULONG cPins, IPin** ppPins, ULONG* pcFetched) PURE;
  STDMETHOD(Skip)(ULONG cPins) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumPins** ppEnum) PURE;
};
typedef IEnumPins* PENUMPINS;

// Unlike pins, the results are not counted objects but task-memory structs, and the caller must
// free the format block and then the struct. EnumMediaTypes itself can fail: the in-place pins
// answer VFW_E_NOT_CONNECTED until their other side is connected, which is not the same as an
// empty list.
ZR_INTERFACE(IEnumMediaTypes, "89C31040-846B-11CE-97D3-00AA0055595A") : public IUnknown {
  STDMETHOD(Next)(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) PURE;
  STDMETHOD(Skip)(ULONG cMediaTypes) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumMediaTypes** ppEnum) PURE;
};
typedef IEnumMediaTypes* PENUMMEDIATYPES;

// ConnectDirect joins exactly the two pins given, with no filters put between them. Disconnect
// breaks one end, so a full disconnection calls it for both pins. The graph holds a reference on
// the filters added to it, and RemoveFilter gives that up.
ZR_INTERFACE(IFilterGraph, "56A8689F-0AD4-11CE-B03A-0020AF0BA770") : public IUnknown {
  STDMETHOD(AddFilter)(IBaseFilter* pFilter, LPCWSTR pName) PURE;
  STDMETHOD(RemoveFilter)(IBaseFilter* pFilter) PURE;
  STDMETHOD(EnumFilters)(IEnumFilters** ppEnum) PURE;
  STDMETHOD(FindFilterByName)(LPCWSTR pName, IBaseFilter** ppFilter) PURE;
  STDMETHOD(ConnectDirect)(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) PURE;
  STDMETHOD(Reconnect)(IPin* ppin) PURE;
  STDMETHOD(Disconnect)(IPin* ppin) PURE;
  STDMETHOD(SetDefaultSyncSource)() PURE;
};
typedef IFilterGraph* PFILTERGRAPH;

// Filters come back counted, and adding or removing filters puts the enumerator out of step. To
// remove filters in a loop, call Reset after each removal or collect the filters first.
ZR_INTERFACE(IEnumFilters, "56A86893-0AD4-11CE-B03A-0020AF0BA770") : public IUnknown {
  STDMETHOD(Next)(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) PURE;
  STDMETHOD(Skip)(ULONG cFilters) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumFilters** ppEnum) PURE;
};
typedef IEnumFilters* PENUMFILTERS;

// Pause and Run may answer S_FALSE while the change is still under way; GetState then waits up to
// its timeout for it to finish. Run's tStart is the clock time at which stream time is zero: at
// clock 500,000,000 with tStart 450,000,000, the stream time is 50,000,000, or 5 s.
ZR_INTERFACE(IMediaFilter, "56A86899-0AD4-11CE-B03A-0020AF0BA770") : public IPersist {
  STDMETHOD(Stop)() PURE;
  STDMETHOD(Pause)() PURE;
  STDMETHOD(Run)(REFERENCE_TIME tStart) PURE;
  STDMETHOD(GetState)(DWORD dwMilliSecsTimeout, FILTER_STATE* State) PURE;
  STDMETHOD(SetSyncSource)(IReferenceClock* pClock) PURE;
  STDMETHOD(GetSyncSource)(IReferenceClock** pClock) PURE;
};
typedef IMediaFilter* PMEDIAFILTER;

// FindPin looks for the string that IPin::QueryId gives, not for the name in PIN_INFO: the
// transform filter's pins are found as "In" and "Out" though they are named "XForm In" and "XForm
// Out". JoinFilterGraph is the graph's to call, with a null pGraph when the filter leaves.
ZR_INTERFACE(IBaseFilter, "56A86895-0AD4-11CE-B03A-0020AF0BA770") : public IMediaFilter {
  STDMETHOD(EnumPins)(IEnumPins** ppEnum) PURE;
  STDMETHOD(FindPin)(LPCWSTR Id, IPin** ppPin) PURE;
  STDMETHOD(QueryFilterInfo)(FILTER_INFO* pInfo) PURE;
  STDMETHOD(JoinFilterGraph)(IFilterGraph* pGraph, LPCWSTR pName) PURE;
  STDMETHOD(QueryVendorInfo)(LPWSTR* pVendorInfo) PURE;
};
typedef IBaseFilter* PFILTER;

// ---- clocks ----
ZR_INTERFACE(IReferenceClock, "56A86897-0AD4-11CE-B03A-0020AF0BA770") : public IUnknown {
  STDMETHOD(GetTime)(REFERENCE_TIME* pTime) PURE;
  // Sets hEvent (an event) once the clock reaches baseTime + streamTime.
  STDMETHOD(AdviseTime)(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                        DWORD_PTR* pdwAdviseCookie) PURE;
  // Releases hSemaphore once at startTime and then every periodTime.
  STDMETHOD(AdvisePeriodic)(REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HSEMAPHORE hSemaphore,
                            DWORD_PTR* pdwAdviseCookie) PURE;
  STDMETHOD(Unadvise)(DWORD_PTR dwAdviseCookie) PURE;
};
typedef IReferenceClock* PREFERENCECLOCK;

// Adds no methods, so its vtable is that of IReferenceClock; the separate IID is what
// QueryInterface can tell apart.
ZR_INTERFACE(IReferenceClock2, "36B73885-C2C8-11CF-8B46-00805F6CEF60") : public IReferenceClock{};

// ---- samples and allocators ----
ZR_INTERFACE(IMediaSample, "56A8689A-0AD4-11CE-B03A-0020AF0BA770") : public IUnknown {
  STDMETHOD(GetPointer)(BYTE** ppBuffer) PURE;
  STDMETHOD_(LONG, GetSize)() PURE;
  STDMETHOD(GetTime)(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) PURE;
  STDMETHOD(SetTime)(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) PURE;
  STDMETHOD(IsSyncPoint)() PURE;
  STDMETHOD(SetSyncPoint)(BOOL bIsSyncPoint) PURE;
  STDMETHOD(IsPreroll)() PURE;
  STDMETHOD(SetPreroll)(BOOL bIsPreroll) PURE;
  STDMETHOD_(LONG, GetActualDataLength)() PURE;
  STDMETHOD(SetActualDataLength)(LONG length) PURE;
  STDMETHOD(GetMediaType)(AM_MEDIA_TYPE** ppMediaType) PURE;
  STDMETHOD(SetMediaType)(AM_MEDIA_TYPE* pMediaType) PURE;
  STDMETHOD(IsDiscontinuity)() PURE;
  STDMETHOD(SetDiscontinuity)(BOOL bDiscontinuity) PURE;
  STDMETHOD(GetMediaTime)(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) PURE;
  STDMETHOD(SetMediaTime)(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) PURE;
};
typedef IMediaSample* PMEDIASAMPLE;

// Reads or sets the sample's properties in one call instead of one virtual call per property. Not
// every sample need support it, so callers query for it and fall back to IMediaSample.
ZR_INTERFACE(IMediaSample2, "36B73884-C2C8-11CF-8B46-00805F6CEF60") : public IMediaSample {
  STDMETHOD(GetProperties)(DWORD cbProperties, BYTE* pbProperties) PURE;
  STDMETHOD(SetProperties)(DWORD cbProperties, const BYTE* pbProperties) PURE;
};
typedef IMediaSample2* PMEDIASAMPLE2;

// The surface is typed as IUnknown so that this header needs no Direct3D header; the caller
// queries it for the surface interface and releases it.
ZR_INTERFACE(IMediaSample2Config, "68961E68-832B-41EA-BC91-63593F3E70E3") : public IUnknown {
  STDMETHOD(GetSurface)(IUnknown** ppDirect3DSurface9) PURE;
};

// SetProperties must come before Commit and is refused while the allocator is committed; GetBuffer
// succeeds once it is committed. Decommit makes waiting GetBuffer calls fail, which is how
// CSourceStream::Inactive frees its thread, but the memory stays until the last sample is
// released. ReleaseBuffer is called by a sample whose count falls to zero, not by clients.
ZR_INTERFACE(IMemAllocator, "56A8689C-0AD4-11CE-B03A-0020AF0BA770") : public IUnknown {
  STDMETHOD(SetProperties)(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) PURE;
  STDMETHOD(GetProperties)(ALLOCATOR_PROPERTIES* pProps) PURE;
  STDMETHOD(Commit)() PURE;
  STDMETHOD(Decommit)() PURE;
  STDMETHOD(GetBuffer)(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                       DWORD dwFlags) PURE;
  STDMETHOD(ReleaseBuffer)(IMediaSample* pBuffer) PURE;
};
typedef IMemAllocator* PMEMALLOCATOR;

// Called when a sample returns to the allocator, so a client can learn of a free buffer without
// blocking in GetBuffer.
ZR_INTERFACE(IMemAllocatorNotifyCallbackTemp, "92980B30-C1DE-11D2-ABF5-00A0C905F375") : public IUnknown {
  STDMETHOD(NotifyRelease)() PURE;
};

// The free count is a snapshot: another thread may take or return a buffer before the caller acts
// on it, so a GetBuffer that must not block still needs AM_GBF_NOWAIT.
ZR_INTERFACE(IMemAllocatorCallbackTemp, "379A0CF0-C1DE-11D2-ABF5-00A0C905F375") : public IMemAllocator {
  STDMETHOD(SetNotify)(IMemAllocatorNotifyCallbackTemp* pNotify) PURE;
  STDMETHOD(GetFreeCount)(LONG* plBuffersFree) PURE;
};

// The output pin chooses the allocator: it may ask for GetAllocator and GetAllocatorRequirements,
// and must then tell its choice through NotifyAllocator before samples flow. Receive answers
// S_FALSE to ask for no more samples, so a SUCCEEDED test is not enough. A pin that keeps a sample
// after Receive returns needs its own reference.
ZR_INTERFACE(IMemInputPin, "56A8689D-0AD4-11CE-B03A-0020AF0BA770") : public IUnknown {
  STDMETHOD(GetAllocator)(IMemAllocator** ppAllocator) PURE;
  STDMETHOD(NotifyAllocator)(IMemAllocator* pAllocator, BOOL bReadOnly) PURE;
  STDMETHOD(GetAllocatorRequirements)(ALLOCATOR_PROPERTIES* pProps) PURE;
  STDMETHOD(Receive)(IMediaSample* pSample) PURE;
  STDMETHOD(ReceiveMultiple)(IMediaSample** pSamples, LONG nSamples, LONG* nSamplesProcessed) PURE;
  STDMETHOD(ReceiveCanBlock)() PURE;
};
typedef IMemInputPin* PMEMINPUTPIN;

ZR_INTERFACE(IAMovieSetup, "A3D8CEC0-7E5A-11CF-BBC5-00805F6CEF20") : public IUnknown {
  STDMETHOD(Register)() PURE;
  STDMETHOD(Unregister)() PURE;
};
typedef IAMovieSetup* PAMOVIESETUP;

// ---- seeking ----
typedef enum AM_SEEKING_SeekingFlags {
  // The low two bits hold one positioning mode for a value in SetPositions. With this mode the
  // value passed is ignored and that position stays as it was.
  AM_SEEKING_NoPositioning = 0x0,
  AM_SEEKING_AbsolutePositioning = 0x1,
  // For the stop position, relative counts from the previous stop and incremental from the new
  // start. With start 20,000,000, old stop 100,000,000 and value 50,000,000, relative gives
  // 150,000,000 and incremental 70,000,000.
  AM_SEEKING_RelativePositioning = 0x2,
  AM_SEEKING_IncrementalPositioning = 0x3,
  // Take the mode with this mask and compare it; do not test single bits, since 0x3 is incremental
  // and not absolute plus relative. Flags 0x5 masked give 0x1: absolute, with the key-frame bit
  // left out.
  AM_SEEKING_PositioningBitsMask = 0x3,
  AM_SEEKING_SeekToKeyFrame = 0x4,
  // Makes SetPositions write the positions back into the caller's variables as reference times, so
  // those variables must not be constants that are used again.
  AM_SEEKING_ReturnTime = 0x8,
  // At the stop position the source reports the end of the segment instead of sending end of
  // stream, so the application can seek again without a break.
  AM_SEEKING_Segment = 0x10,
  AM_SEEKING_NoFlush = 0x20
} AM_SEEKING_SEEKING_FLAGS;

// CheckCapabilities takes these bits as a question and leaves those that are supported. Asking for
// 0x21 (absolute seeking and duration) where just absolute seeking works gives back 0x1 with
// S_FALSE, so test for S_OK when all are needed.
typedef enum AM_SEEKING_SeekingCapabilities {
  AM_SEEKING_CanSeekAbsolute = 0x1,
  AM_SEEKING_CanSeekForwards = 0x2,
  AM_SEEKING_CanSeekBackwards = 0x4,
  AM_SEEKING_CanGetCurrentPos = 0x8,
  AM_SEEKING_CanGetStopPos = 0x10,
  AM_SEEKING_CanGetDuration = 0x20,
  AM_SEEKING_CanPlayBackwards = 0x40,
  AM_SEEKING_CanDoSegments = 0x80,
  AM_SEEKING_Source = 0x100
} AM_SEEKING_SEEKING_CAPABILITIES;

// Positions are in the current time format, which may be frames or bytes instead of 100-ns units,
// so check the format before doing arithmetic on them. In ConvertTimeFormat a null format pointer
// stands for the current format.
ZR_INTERFACE(IMediaSeeking, "36B73880-C2C8-11CF-8B46-00805F6CEF60") : public IUnknown {
  STDMETHOD(GetCapabilities)(DWORD* pCapabilities) PURE;
  STDMETHOD(CheckCapabilities)(DWORD* pCapabilities) PURE;
  STDMETHOD(IsFormatSupported)(const GUID* pFormat) PURE;
  STDMETHOD(QueryPreferredFormat)(GUID* pFormat) PURE;
  STDMETHOD(GetTimeFormat)(GUID* pFormat) PURE;
  STDMETHOD(IsUsingTimeFormat)(const GUID* pFormat) PURE;
  STDMETHOD(SetTimeFormat)(const GUID* pFormat) PURE;
  STDMETHOD(GetDuration)(LONGLONG* pDuration) PURE;
  STDMETHOD(GetStopPosition)(LONGLONG* pStop) PURE;
  STDMETHOD(GetCurrentPosition)(LONGLONG* pCurrent) PURE;
  STDMETHOD(ConvertTimeFormat)(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                               const GUID* pSourceFormat) PURE;
  STDMETHOD(SetPositions)(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) PURE;
  STDMETHOD(GetPositions)(LONGLONG* pCurrent, LONGLONG* pStop) PURE;
  STDMETHOD(GetAvailable)(LONGLONG* pEarliest, LONGLONG* pLatest) PURE;
  STDMETHOD(SetRate)(double dRate) PURE;
  STDMETHOD(GetRate)(double* pdRate) PURE;
  STDMETHOD(GetPreroll)(LONGLONG* pllPreroll) PURE;
};
typedef IMediaSeeking* PMEDIASEEKING;

// ---- quality ----
ZR_INTERFACE(IQualityControl, "56A868A5-0AD4-11CE-B03A-0020AF0BA770") : public IUnknown {
  STDMETHOD(Notify)(IBaseFilter* pSelf, Quality q) PURE;
  STDMETHOD(SetSink)(IQualityControl* piqc) PURE;
};
typedef IQualityControl* PQUALITYCONTROL;

// ---- filter registration: merits, the filter mapper and the device enumerator ----
enum {
  // A higher merit is tried earlier when the graph looks for filters, and values between the names
  // are allowed: 0x600001 comes just before MERIT_NORMAL. Filters at or below MERIT_DO_NOT_USE are
  // not picked automatically and have to be added by the application.
  MERIT_PREFERRED = 0x800000,
  MERIT_NORMAL = 0x600000,
  MERIT_UNLIKELY = 0x400000,
  MERIT_DO_NOT_USE = 0x200000,
  MERIT_SW_COMPRESSOR = 0x100000,
  // This is MERIT_SW_COMPRESSOR plus 0x50, so hardware compressors sort ahead of software ones.
  // Both lie below MERIT_DO_NOT_USE (0x200000), which keeps compressors out of automatic graph
  // building.
  MERIT_HW_COMPRESSOR = 0x100050
};

typedef struct {
  CLSID Clsid;
  LPWSTR Name;
} REGFILTER;

// The REGFILTER records come in task memory, and the caller frees them with CoTaskMemFree.
ZR_INTERFACE(IEnumRegFilters, "56A868A4-0AD4-11CE-B03A-0020AF0BA770") : public IUnknown {
  STDMETHOD(Next)(ULONG cFilters, REGFILTER** apRegFilter, ULONG* pcFetched) PURE;
  STDMETHOD(Skip)(ULONG cFilters) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumRegFilters** ppEnum) PURE;
};
typedef IEnumRegFilters* PENUMREGFILTERS;

// Registration goes in steps that refer back to one another: RegisterFilter first, then
// RegisterPin with the same CLSID, then RegisterPinType with that CLSID and the pin's name.
// IFilterMapper2 takes the whole record in one call instead.
ZR_INTERFACE(IFilterMapper, "56A868A3-0AD4-11CE-B03A-0020AF0BA770") : public IUnknown {
  STDMETHOD(RegisterFilter)(CLSID clsid, LPCWSTR Name, DWORD dwMerit) PURE;
  STDMETHOD(RegisterFilterInstance)(CLSID clsid, LPCWSTR Name, CLSID* MRId) PURE;
  STDMETHOD(RegisterPin)(CLSID Filter, LPCWSTR Name, BOOL bRendered, BOOL bOutput, BOOL bZero, BOOL bMany,
                         CLSID ConnectsToFilter, LPCWSTR ConnectsToPin) PURE;
  STDMETHOD(RegisterPinType)(CLSID clsFilter, LPCWSTR strName, CLSID clsMajorType, CLSID clsSubType) PURE;
  STDMETHOD(UnregisterFilter)(CLSID Filter) PURE;
  STDMETHOD(UnregisterFilterInstance)(CLSID MRId) PURE;
  STDMETHOD(UnregisterPin)(CLSID Filter, LPCWSTR Name) PURE;
  STDMETHOD(EnumMatchingFilters)(IEnumRegFilters** ppEnum, DWORD dwMerit, BOOL bInputNeeded, CLSID clsInMaj,
                                 CLSID clsInSub, BOOL bRender, BOOL bOututNeeded, CLSID clsOutMaj,
                                 CLSID clsOutSub) PURE;
};

// Holds pointers to the GUIDs and not the GUIDs themselves, so they must stay valid as long as the
// record is used; static constants are the usual choice.
typedef struct {
  const CLSID* clsMajorType;
  const CLSID* clsMinorType;
} REGPINTYPES;

// bZero says the filter may have no instance of this pin, bMany that it may have several. A plain
// transform's input pin has bRendered, bOutput, bZero and bMany all FALSE. nMediaTypes must match
// the length of the lpMediaType array.
typedef struct {
  LPWSTR strName;
  BOOL bRendered;
  BOOL bOutput;
  BOOL bZero;
  BOOL bMany;
  const CLSID* clsConnectsToFilter;
  const WCHAR* strConnectsToPin;
  UINT nMediaTypes;
  const REGPINTYPES* lpMediaType;
} REGFILTERPINS;

// Describes a hardware connection between pins. Two mediums match when the GUID and both numbers
// are equal.
typedef struct {
  CLSID clsMedium;
  DWORD dw1;
  DWORD dw2;
} REGPINMEDIUM;

// The four BOOLs of REGFILTERPINS as bits: an output pin that may exist several times is 0x8 | 0x4
// = 0xC. An input pin has no bit of its own; it is the absence of REG_PINFLAG_B_OUTPUT.
enum {
  REG_PINFLAG_B_ZERO = 0x1,
  REG_PINFLAG_B_RENDERER = 0x2,
  REG_PINFLAG_B_MANY = 0x4,
  REG_PINFLAG_B_OUTPUT = 0x8
};

// Both arrays go by their counts, and a count of 0 goes with a null pointer. The record holds
// pointers alone, so the types, mediums and category must outlive its use.
typedef struct {
  DWORD dwFlags;  // REG_PINFLAG_
  UINT cInstances;
  UINT nMediaTypes;
  const REGPINTYPES* lpMediaType;
  UINT nMediums;
  const REGPINMEDIUM* lpMedium;
  const CLSID* clsPinCategory;
} REGFILTERPINS2;

// Version 1 lists REGFILTERPINS pins, version 2 REGFILTERPINS2 pins.
typedef struct {
  // Selects the union member to read, so set it before anything looks at the pins.
  DWORD dwVersion;
  DWORD dwMerit;
  // Both members are a count followed by a pointer, so reading the wrong one still compiles and
  // even gives the right count. The array elements differ in size and layout, though, and would be
  // misread from the first one on.
  union {
    struct {
      ULONG cPins;
      const REGFILTERPINS* rgPins;
    };
    struct {
      ULONG cPins2;
      const REGFILTERPINS2* rgPins2;
    };
  };
} REGFILTER2;

// In EnumMatchingFilters the type counts are in pairs: the array holds a major type and a subtype
// for each, so cInputTypes 2 reads four GUIDs. RegisterFilter's ppMoniker may be null; if it
// points to a null moniker, the one made is handed back and the caller releases it.
ZR_INTERFACE(IFilterMapper2, "B79BB0B0-33C1-11D1-ABE1-00A0C905F375") : public IUnknown {
  STDMETHOD(CreateCategory)(REFCLSID clsidCategory, DWORD dwCategoryMerit, LPCWSTR Description) PURE;
  STDMETHOD(UnregisterFilter)(const CLSID* pclsidCategory, LPCOLESTR szInstance, REFCLSID Filter) PURE;
  STDMETHOD(RegisterFilter)(REFCLSID clsidFilter, LPCWSTR Name, IMoniker** ppMoniker, const CLSID* pclsidCategory,
                            LPCOLESTR szInstance, const REGFILTER2* prf2) PURE;
  STDMETHOD(EnumMatchingFilters)(IEnumMoniker** ppEnum, DWORD dwFlags, BOOL bExactMatch, DWORD dwMerit,
                                 BOOL bInputNeeded, DWORD cInputTypes, const GUID* pInputTypes,
                                 const REGPINMEDIUM* pMedIn, const CLSID* pPinCategoryIn, BOOL bRender,
                                 BOOL bOutputNeeded, DWORD cOutputTypes, const GUID* pOutputTypes,
                                 const REGPINMEDIUM* pMedOut, const CLSID* pPinCategoryOut) PURE;
};

// Declared here because the next interface names it before its definition further down.
struct ICreateDevEnum;
// Derives from IFilterMapper2, so its first slots are the same and a pointer to it serves wherever
// the older interface is wanted.
ZR_INTERFACE(IFilterMapper3, "B79BB0B1-33C1-11D1-ABE1-00A0C905F375") : public IFilterMapper2 {
  STDMETHOD(GetICreateDevEnum)(ICreateDevEnum** ppEnum) PURE;
};

// The registration record in its stored binary form ("FilterData").
ZR_INTERFACE(IAMFilterData, "97F7C4D4-547B-4A5F-8332-536430AD2E4D") : public IUnknown {
  // *prgbRegFilter2 receives one task-memory block that starts with the REGFILTER2 (pins, types
  // and GUIDs follow inside the same block); the caller frees it with CoTaskMemFree.
  STDMETHOD(ParseFilterData)(BYTE* rgbFilterData, ULONG cb, BYTE** prgbRegFilter2) PURE;
  // *prgbFilterData receives the binary form in task memory, *pcb its size.
  STDMETHOD(CreateFilterData)(REGFILTER2* prf2, BYTE** prgbFilterData, ULONG* pcb) PURE;
};

// ICreateDevEnum::CreateClassEnumerator flags.
#define CDEF_CLASS_DEFAULT 0x0001
#define CDEF_BYPASS_CLASS_MANAGER 0x0002
// Leaves out entries whose merit is MERIT_DO_NOT_USE or lower, the same limit that automatic graph
// building applies.
#define CDEF_MERIT_ABOVE_DO_NOT_USE 0x0008
#define CDEF_DEVMON_CMGR_DEVICE 0x0010
#define CDEF_DEVMON_DMO 0x0020
#define CDEF_DEVMON_PNP_DEVICE 0x0040
#define CDEF_DEVMON_FILTER 0x0080
// The four kind bits together: 0x10 | 0x20 | 0x40 | 0x80 = 0xF0. If flags & mask is 0, no kind was
// singled out and the enumeration is not narrowed by kind; otherwise the kinds whose bits are set
// are listed.
#define CDEF_DEVMON_SELECTIVE_MASK 0x00F0

// SUCCEEDED lets S_FALSE through, and the caller would then use a null enumerator; compare the
// result with S_OK.
ZR_INTERFACE(ICreateDevEnum, "29840822-5B84-11D0-BD3B-00A0C911CE86") : public IUnknown {
  // S_FALSE with *ppEnumMoniker null when the category is empty or does not exist.
  STDMETHOD(CreateClassEnumerator)(REFCLSID clsidDeviceClass, IEnumMoniker** ppEnumMoniker, DWORD dwFlags) PURE;
};

// ---- the filter graph and its builders ----
ZR_INTERFACE(IMediaEventSink, "56A868A2-0AD4-11CE-B03A-0020AF0BA770") : public IUnknown {
  STDMETHOD(Notify)(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) PURE;
};
typedef IMediaEventSink* PMEDIAEVENTSINK;

// Load comes before the output pins can be relied on, as the file decides their types. GetCurFile
// returns the name in task memory, and a type it fills in may own a format block that the caller
// frees.
ZR_INTERFACE(IFileSourceFilter, "56A868A6-0AD4-11CE-B03A-0020AF0BA770") : public IUnknown {
  STDMETHOD(Load)(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) PURE;
  STDMETHOD(GetCurFile)(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) PURE;
};
typedef IFileSourceFilter* PFILTERFILESOURCE;

ZR_INTERFACE(IFileSinkFilter, "A2104830-7C70-11CF-8BCE-00AA00A3F1A6") : public IUnknown {
  STDMETHOD(SetFileName)(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) PURE;
  STDMETHOD(GetCurFile)(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) PURE;
};
typedef IFileSinkFilter* PFILTERFILESINK;

// With the bit set, an existing file is replaced; without it the file keeps its size, which
// capture into a file preallocated by AllocCapFile depends on.
typedef enum { AM_FILE_OVERWRITE = 0x1 } AM_FILESINK_FLAGS;

ZR_INTERFACE(IFileSinkFilter2, "00855B90-CE1B-11D0-BD4F-00A0C911CE86") : public IFileSinkFilter {
  STDMETHOD(SetMode)(DWORD dwFlags) PURE;
  STDMETHOD(GetMode)(DWORD* pdwFlags) PURE;
};
typedef IFileSinkFilter2* PFILESINKFILTER2;

// Connect may put further filters between the pins, where ConnectDirect does not. Render and
// RenderFile can succeed with a code other than S_OK when just some streams were rendered.
// SetLogFile takes a file handle as an integer; pass 0 to stop logging before closing that handle.
ZR_INTERFACE(IGraphBuilder, "56A868A9-0AD4-11CE-B03A-0020AF0BA770") : public IFilterGraph {
  STDMETHOD(Connect)(IPin* ppinOut, IPin* ppinIn) PURE;
  STDMETHOD(Render)(IPin* ppinOut) PURE;
  STDMETHOD(RenderFile)(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) PURE;
  STDMETHOD(AddSourceFilter)(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName, IBaseFilter** ppFilter) PURE;
  STDMETHOD(SetLogFile)(DWORD_PTR hFile) PURE;
  STDMETHOD(Abort)() PURE;
  STDMETHOD(ShouldOperationContinue)() PURE;
};

// iProgress is a percentage. Answering S_FALSE asks for the copy to be cancelled.
ZR_INTERFACE(IAMCopyCaptureFileProgress, "670D1D20-A068-11D0-B3F0-00AA003761C5") : public IUnknown {
  STDMETHOD(Progress)(int iProgress) PURE;
};

// Streams are chosen by pin category alone, so audio and video pins of one category cannot be told
// apart. It is no base of ICaptureGraphBuilder2: the slots differ, and one must be queried for,
// not cast to, the other.
ZR_INTERFACE(ICaptureGraphBuilder, "BF87B6E0-8C27-11D0-B3F0-00AA003761C5") : public IUnknown {
  STDMETHOD(SetFiltergraph)(IGraphBuilder* pfg) PURE;
  STDMETHOD(GetFiltergraph)(IGraphBuilder** ppfg) PURE;
  STDMETHOD(SetOutputFileName)(const GUID* pType, LPCOLESTR lpstrFile, IBaseFilter** ppf,
                               IFileSinkFilter** ppSink) PURE;
  STDMETHOD(FindInterface)(const GUID* pCategory, IBaseFilter* pf, REFIID riid, void** ppint) PURE;
  STDMETHOD(RenderStream)(const GUID* pCategory, IUnknown* pSource, IBaseFilter* pfCompressor,
                          IBaseFilter* pfRenderer) PURE;
  STDMETHOD(ControlStream)(const GUID* pCategory, IBaseFilter* pFilter, REFERENCE_TIME* pstart,
                           REFERENCE_TIME* pstop, WORD wStartCookie, WORD wStopCookie) PURE;
  STDMETHOD(AllocCapFile)(LPCOLESTR lpstr, DWORDLONG dwlSize) PURE;
  STDMETHOD(CopyCaptureFile)(LPOLESTR lpwstrOld, LPOLESTR lpwstrNew, int fAllowEscAbort,
                             IAMCopyCaptureFileProgress* pCallback) PURE;
};

// Give it the graph with SetFiltergraph before building, so that it works in the application's
// graph. ControlStream's cookies are WORDs, though IAMStreamControl takes DWORDs, so an
// application's value must fit 16 bits to come back whole in the stream control events. The num
// argument of FindPin counts matching pins from 0.
ZR_INTERFACE(ICaptureGraphBuilder2, "93E5A4E0-2D50-11D2-ABFA-00A0C9C6E38D") : public IUnknown {
  STDMETHOD(SetFiltergraph)(IGraphBuilder* pfg) PURE;
  STDMETHOD(GetFiltergraph)(IGraphBuilder** ppfg) PURE;
  STDMETHOD(SetOutputFileName)(const GUID* pType, LPCOLESTR lpstrFile, IBaseFilter** ppf,
                               IFileSinkFilter** ppSink) PURE;
  STDMETHOD(FindInterface)(const GUID* pCategory, const GUID* pType, IBaseFilter* pf, REFIID riid,
                           void** ppint) PURE;
  STDMETHOD(RenderStream)(const GUID* pCategory, const GUID* pType, IUnknown* pSource, IBaseFilter* pfCompressor,
                          IBaseFilter* pfRenderer) PURE;
  STDMETHOD(ControlStream)(const GUID* pCategory, const GUID* pType, IBaseFilter* pFilter, REFERENCE_TIME* pstart,
                           REFERENCE_TIME* pstop, WORD wStartCookie, WORD wStopCookie) PURE;
  STDMETHOD(AllocCapFile)(LPCOLESTR lpstr, DWORDLONG dwlSize) PURE;
  STDMETHOD(CopyCaptureFile)(LPOLESTR lpwstrOld, LPOLESTR lpwstrNew, int fAllowEscAbort,
                             IAMCopyCaptureFileProgress* pCallback) PURE;
  STDMETHOD(FindPin)(IUnknown* pSource, PIN_DIRECTION pindir, const GUID* pCategory, const GUID* pType,
                     BOOL fUnconnected, int num, IPin** ppPin) PURE;
};

// With this flag RenderEx uses renderers already in the graph and adds no new ones; the rendering
// fails if none of them can take the stream.
enum _AM_RENSDEREXFLAGS { AM_RENDEREX_RENDERTOEXISTINGRENDERERS = 0x1 };

// ReconnectEx lets the caller name the media type for the new connection, where Reconnect leaves
// it to the pins. RenderEx's pvContext is reserved and must be null.
ZR_INTERFACE(IFilterGraph2, "36B73882-C2C8-11CF-8B46-00805F6CEF60") : public IGraphBuilder {
  STDMETHOD(AddSourceFilterForMoniker)(IMoniker* pMoniker, IBindCtx* pCtx, LPCWSTR lpcwstrFilterName,
                                       IBaseFilter** ppFilter) PURE;
  STDMETHOD(ReconnectEx)(IPin* ppin, const AM_MEDIA_TYPE* pmt) PURE;
  STDMETHOD(RenderEx)(IPin* pPinOut, DWORD dwFlags, DWORD* pvContext) PURE;
};

// Gives one filter a clock of its own while the rest of the graph follows another.
ZR_INTERFACE(IFilterGraph3, "AAF38154-B80B-422F-91E6-B66467509A07") : public IFilterGraph2 {
  STDMETHOD(SetSyncSourceEx)(IReferenceClock* pClockForMostOfFilterGraph, IReferenceClock* pClockForFilter,
                             IBaseFilter* pFilter) PURE;
};

// Backout must undo what a Render on the same pin did, so the graph can try another way to render
// that pin.
ZR_INTERFACE(IStreamBuilder, "56A868BF-0AD4-11CE-B03A-0020AF0BA770") : public IUnknown {
  STDMETHOD(Render)(IPin* ppinOut, IGraphBuilder* pGraph) PURE;
  STDMETHOD(Backout)(IPin* ppinOut, IGraphBuilder* pGraph) PURE;
};

// The samples carry byte positions in their time stamps, multiplied by UNITS: to read bytes 4096
// to 8192, set the times to 40,960,000,000 and 81,920,000,000. SyncRead takes the plain byte
// position instead. Requests may complete in another order than they were made, so dwUser is what
// identifies a returned sample.
ZR_INTERFACE(IAsyncReader, "56A868AA-0AD4-11CE-B03A-0020AF0BA770") : public IUnknown {
  STDMETHOD(RequestAllocator)(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                              IMemAllocator** ppActual) PURE;
  STDMETHOD(Request)(IMediaSample* pSample, DWORD_PTR dwUser) PURE;
  STDMETHOD(WaitForNext)(DWORD dwTimeout, IMediaSample** ppSample, DWORD_PTR* pdwUser) PURE;
  STDMETHOD(SyncReadAligned)(IMediaSample* pSample) PURE;
  STDMETHOD(SyncRead)(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) PURE;
  STDMETHOD(Length)(LONGLONG* pTotal, LONGLONG* pAvailable) PURE;
  STDMETHOD(BeginFlush)() PURE;
  STDMETHOD(EndFlush)() PURE;
};

// The number changes when the graph does. Remember it, read it again later, and rebuild anything
// cached about the graph if the two differ.
ZR_INTERFACE(IGraphVersion, "56A868AB-0AD4-11CE-B03A-0020AF0BA770") : public IUnknown {
  STDMETHOD(QueryVersion)(LONG* pVersion) PURE;
};

// Its methods resemble those of IMediaFilter, but it derives from IUnknown and has its own slots,
// so the two cannot be cast to one another.
ZR_INTERFACE(IDistributorNotify, "56A868AF-0AD4-11CE-B03A-0020AF0BA770") : public IUnknown {
  STDMETHOD(Stop)() PURE;
  STDMETHOD(Pause)() PURE;
  STDMETHOD(Run)(REFERENCE_TIME t) PURE;
  STDMETHOD(SetSyncSource)(IReferenceClock* pClock) PURE;
  STDMETHOD(NotifyGraphChange)() PURE;
};

// SelectedFilter is called with the moniker before a filter is made, CreatedFilter once it exists
// but before it is connected. A failure code from either one rejects that candidate and the graph
// goes on to the next.
ZR_INTERFACE(IAMGraphBuilderCallback, "4995F511-9DDB-4F12-BD3B-F04611807B79") : public IUnknown {
  STDMETHOD(SelectedFilter)(IMoniker* pMon) PURE;
  STDMETHOD(CreatedFilter)(IBaseFilter* pFil) PURE;
};

// The fourth group of this IID is B0A3, where its neighbours have B03A. It is part of the
// interface's identity, so do not change it to match them.
ZR_INTERFACE(IAMFilterGraphCallback, "56A868FD-0AD4-11CE-B0A3-0020AF0BA770") : public IUnknown {
  STDMETHOD(UnableToRender)(IPin* pPin) PURE;
};

// Meant to be polled from a second thread, as the call that opens the file may block until the
// data has arrived. The total can be an estimate while it loads.
ZR_INTERFACE(IAMOpenProgress, "8E1C39A1-DE53-11CF-AA63-0080C744528D") : public IUnknown {
  STDMETHOD(QueryProgress)(LONGLONG* pllTotal, LONGLONG* pllCurrent) PURE;
  STDMETHOD(AbortOperation)() PURE;
};

// The bits widen the search and may be combined: 0x1 | 0x2 | 0x4 = 0x7 looks at input pins, output
// pins and the filters themselves.
typedef enum _AM_INTF_SEARCH_FLAGS {
  AM_INTF_SEARCH_INPUT_PIN = 0x1,
  AM_INTF_SEARCH_OUTPUT_PIN = 0x2,
  AM_INTF_SEARCH_FILTER = 0x4
} AM_INTF_SEARCH_FLAGS;

ZR_INTERFACE(IAMGraphStreams, "632105FA-072E-11D3-8AF9-00C04FB6BD3D") : public IUnknown {
  STDMETHOD(FindUpstreamInterface)(IPin* pPin, REFIID riid, void** ppvInterface, DWORD dwFlags) PURE;
  STDMETHOD(SyncUsingStreamOffset)(BOOL bUseStreamOffset) PURE;
  STDMETHOD(SetMaxGraphLatency)(REFERENCE_TIME rtMaxGraphLatency) PURE;
};

// The ByIndex methods are called with 0, 1, 2 and so on until they report that no items are left.
// A null clsid in SetPreferredClsid removes the preference. The settings hold for the calling
// process and are not written to the registry.
ZR_INTERFACE(IAMPluginControl, "0E26A181-F40C-4635-8786-976284B52981") : public IUnknown {
  STDMETHOD(GetPreferredClsid)(REFGUID subType, CLSID* clsid) PURE;
  STDMETHOD(GetPreferredClsidByIndex)(DWORD index, GUID* subType, CLSID* clsid) PURE;
  STDMETHOD(SetPreferredClsid)(REFGUID subType, const CLSID* clsid) PURE;
  STDMETHOD(IsDisabled)(REFCLSID clsid) PURE;
  STDMETHOD(GetDisabledByIndex)(DWORD index, CLSID* clsid) PURE;
  STDMETHOD(SetDisabled)(REFCLSID clsid, BOOL disabled) PURE;
  STDMETHOD(IsLegacyDisabled)(LPCWSTR dllName) PURE;
};

// A null pStepObject leaves it to the graph to find a filter that can step. Step returns before
// the frames are shown; an event reports when the step is complete.
ZR_INTERFACE(IVideoFrameStep, "E46A9787-2B71-444D-A4B5-1FAB7B708D6A") : public IUnknown {
  STDMETHOD(Step)(DWORD dwFrames, IUnknown* pStepObject) PURE;
  STDMETHOD(CanStep)(LONG bMultiple, IUnknown* pStepObject) PURE;
  STDMETHOD(CancelStep)() PURE;
};

// ---- dynamic graphs ----
ZR_INTERFACE(IPinConnection, "4A9A62D3-27D4-403D-91E9-89F540E55833") : public IUnknown {
  STDMETHOD(DynamicQueryAccept)(const AM_MEDIA_TYPE* pmt) PURE;
  STDMETHOD(NotifyEndOfStream)(HANDLE hNotifyEvent) PURE;
  STDMETHOD(IsEndPin)() PURE;
  STDMETHOD(DynamicDisconnect)() PURE;
};

enum _AM_PIN_FLOW_CONTROL_BLOCK_FLAGS { AM_PIN_FLOW_CONTROL_BLOCK = 0x1 };

// Block with the flag set stops the flow out of an output pin, and with 0 lets it go on. With a
// null event the call waits until the pin is blocked; with an event it returns at once and the
// event is set later. The streaming thread should not use the waiting form, since it would wait
// for itself.
ZR_INTERFACE(IPinFlowControl, "C56E9858-DBF3-4F0B-8119-384AF2BFDEBB") : public IUnknown {
  STDMETHOD(Block)(DWORD dwBlockFlags, HANDLE hEvent) PURE;
};

// Called by IGraphConfig::Reconfigure while the graph is locked, with the caller's context and
// flags handed on as they were given. Work in it must not wait for another thread that needs the
// graph.
ZR_INTERFACE(IGraphConfigCallback, "ADE0FD60-D19D-11D2-ABF6-00A0C905F375") : public IUnknown {
  STDMETHOD(Reconfigure)(PVOID pvContext, DWORD dwFlags) PURE;
};

typedef enum _AM_GRAPH_CONFIG_RECONNECT_FLAGS {
  AM_GRAPH_CONFIG_RECONNECT_DIRECTCONNECT = 0x1,
  AM_GRAPH_CONFIG_RECONNECT_CACHE_REMOVED_FILTERS = 0x2,
  AM_GRAPH_CONFIG_RECONNECT_USE_ONLY_CACHED_FILTERS = 0x4
} AM_GRAPH_CONFIG_RECONNECT_FLAGS;

// Tells RemoveFilterEx to leave the filter's pins connected, so whoever takes the filter out is
// responsible for those connections.
typedef enum _REM_FILTER_FLAGS { REMFILTERF_LEAVECONNECTED = 0x1 } REM_FILTER_FLAGS;

typedef enum _AM_FILTER_FLAGS { AM_FILTER_FLAGS_REMOVABLE = 0x1 } AM_FILTER_FLAGS;

// Changes connections while the graph runs. The abort event lets another thread end an operation
// that waits for data to drain out of the part being replaced. Filters in the cache are no longer
// in the graph but can be reused by a later Reconnect.
ZR_INTERFACE(IGraphConfig, "03A1EB8E-32BF-4245-8502-114D08A9CB88") : public IUnknown {
  STDMETHOD(Reconnect)(IPin* pOutputPin, IPin* pInputPin, const AM_MEDIA_TYPE* pmtFirstConnection,
                       IBaseFilter* pUsingFilter, HANDLE hAbortEvent, DWORD dwFlags) PURE;
  STDMETHOD(Reconfigure)(IGraphConfigCallback* pCallback, PVOID pvContext, DWORD dwFlags, HANDLE hAbortEvent) PURE;
  STDMETHOD(AddFilterToCache)(IBaseFilter* pFilter) PURE;
  STDMETHOD(EnumCacheFilter)(IEnumFilters** pEnum) PURE;
  STDMETHOD(RemoveFilterFromCache)(IBaseFilter* pFilter) PURE;
  STDMETHOD(GetStartTime)(REFERENCE_TIME* prtStart) PURE;
  STDMETHOD(PushThroughData)(IPin* pOutputPin, IPinConnection* pConnection, HANDLE hEventAbort) PURE;
  STDMETHOD(SetFilterFlags)(IBaseFilter* pFilter, DWORD dwFlags) PURE;
  STDMETHOD(GetFilterFlags)(IBaseFilter* pFilter, DWORD* pdwFlags) PURE;
  STDMETHOD(RemoveFilterEx)(IBaseFilter* pFilter, DWORD Flags) PURE;
};

// Changes the state of the filters from start to end without the rest of the graph, so those two
// must be joined by one unbranched path.
ZR_INTERFACE(IFilterChain, "DCFBDCF6-0DC2-45F5-9AB2-7C330EA09C29") : public IUnknown {
  STDMETHOD(StartChain)(IBaseFilter* pStartFilter, IBaseFilter* pEndFilter) PURE;
  STDMETHOD(PauseChain)(IBaseFilter* pStartFilter, IBaseFilter* pEndFilter) PURE;
  STDMETHOD(StopChain)(IBaseFilter* pStartFilter, IBaseFilter* pEndFilter) PURE;
  STDMETHOD(RemoveChain)(IBaseFilter* pStartFilter, IBaseFilter* pEndFilter) PURE;
};

// ---- stream control and selection ----
typedef struct {
  // Meaningful when AM_STREAM_INFO_START_DEFINED is set in dwFlags; tStop goes with
  // AM_STREAM_INFO_STOP_DEFINED in the same way.
  REFERENCE_TIME tStart;
  REFERENCE_TIME tStop;
  DWORD dwStartCookie;
  DWORD dwStopCookie;
  DWORD dwFlags;
} AM_STREAM_INFO;

typedef enum {
  // The bits combine: a pending stop that lets one more sample through is 0x2 | 0x10 = 0x12.
  // Discarding is the present state, while the two defined bits speak of requests.
  AM_STREAM_INFO_START_DEFINED = 0x1,
  AM_STREAM_INFO_STOP_DEFINED = 0x2,
  AM_STREAM_INFO_DISCARDING = 0x4,
  AM_STREAM_INFO_STOP_SEND_EXTRA = 0x10
} AM_STREAM_INFO_FLAGS;

ZR_INTERFACE(IAMStreamControl, "36B73881-C2C8-11CF-8B46-00805F6CEF60") : public IUnknown {
  STDMETHOD(StartAt)(const REFERENCE_TIME* ptStart, DWORD dwCookie) PURE;
  STDMETHOD(StopAt)(const REFERENCE_TIME* ptStop, BOOL bSendExtra, DWORD dwCookie) PURE;
  STDMETHOD(GetInfo)(AM_STREAM_INFO* pInfo) PURE;
};

// Init binds the object to the pin that seeking calls are passed on to, so it must come before any
// of them.
ZR_INTERFACE(ISeekingPassThru, "36B73883-C2C8-11CF-8B46-00805F6CEF60") : public IUnknown {
  STDMETHOD(Init)(BOOL bSupportRendering, IPin* pPin) PURE;
};

typedef enum _AMSTREAMSELECTINFOFLAGS {
  AMSTREAMSELECTINFO_ENABLED = 0x1,
  AMSTREAMSELECTINFO_EXCLUSIVE = 0x2
} AMSTREAMSELECTINFOFLAGS;

// The value 0 has no name here: passed to Enable, it turns all streams off.
// AMSTREAMSELECTENABLE_ENABLE turns on the stream given and turns off the others of its group.
typedef enum _AMSTREAMSELECTENABLEFLAGS {
  AMSTREAMSELECTENABLE_ENABLE = 0x1,
  AMSTREAMSELECTENABLE_ENABLEALL = 0x2
} AMSTREAMSELECTENABLEFLAGS;

// lIndex counts from 0 up to one less than the number from Count. In Info the caller may pass null
// for what it does not want; it frees the type and the name it gets and releases the two objects.
ZR_INTERFACE(IAMStreamSelect, "C1960960-17F5-11D1-ABE1-00A0C905F375") : public IUnknown {
  STDMETHOD(Count)(DWORD* pcStreams) PURE;
  STDMETHOD(Info)(LONG lIndex, AM_MEDIA_TYPE** ppmt, DWORD* pdwFlags, LCID* plcid, DWORD* pdwGroup,
                  WCHAR** ppszName, IUnknown** ppObject, IUnknown** ppUnk) PURE;
  STDMETHOD(Enable)(LONG lIndex, DWORD dwFlags) PURE;
};
typedef IAMStreamSelect* PAMSTREAMSELECT;

// ---- property sets and media property bags ----
typedef enum { AMPROPERTY_PIN_CATEGORY = 0, AMPROPERTY_PIN_MEDIUM = 1 } AMPROPERTY_PIN;

// Set comes before Get in the vtable, so the order here must stay. For AMPROPERTY_PIN_CATEGORY the
// property data is a GUID, so cbPropData is 16 and pcbReturned tells how much was written.
ZR_INTERFACE(IKsPropertySet, "31EFAC30-515C-11D0-A9AA-00AA0061BE93") : public IUnknown {
  STDMETHOD(Set)(REFGUID guidPropSet, DWORD dwPropID, LPVOID pInstanceData, DWORD cbInstanceData, LPVOID pPropData,
                 DWORD cbPropData) PURE;
  STDMETHOD(Get)(REFGUID guidPropSet, DWORD dwPropID, LPVOID pInstanceData, DWORD cbInstanceData, LPVOID pPropData,
                 DWORD cbPropData, DWORD* pcbReturned) PURE;
  STDMETHOD(QuerySupported)(REFGUID guidPropSet, DWORD dwPropID, DWORD* pTypeSupport) PURE;
};

// iProperty counts from 0; a caller goes up until the call stops succeeding and clears both
// VARIANTs after each round.
ZR_INTERFACE(IMediaPropertyBag, "6025A880-C0D5-11D0-BD4E-00A0C911CE86") : public IPropertyBag {
  STDMETHOD(EnumProperty)(ULONG iProperty, VARIANT* pvarPropertyName, VARIANT* pvarPropertyValue) PURE;
};
typedef IMediaPropertyBag* LPMEDIAPROPERTYBAG;

// An object is set up by either InitNew or Load, not both.
ZR_INTERFACE(IPersistMediaPropertyBag, "5738E040-B67F-11D0-BD4D-00A0C911CE86") : public IPersist {
  STDMETHOD(InitNew)() PURE;
  STDMETHOD(Load)(IMediaPropertyBag* pPropBag, IErrorLog* pErrorLog) PURE;
  STDMETHOD(Save)(IMediaPropertyBag* pPropBag, BOOL fClearDirty, BOOL fSaveAllProperties) PURE;
};
typedef IPersistMediaPropertyBag* LPPERSISTMEDIAPROPERTYBAG;

// ---- filter flags, clocks and sources ----
typedef enum _AM_FILTER_MISC_FLAGS {
  AM_FILTER_MISC_FLAGS_IS_RENDERER = 0x1,
  AM_FILTER_MISC_FLAGS_IS_SOURCE = 0x2
} AM_FILTER_MISC_FLAGS;

// Returns the bits themselves and not an HRESULT, so SUCCEEDED and FAILED say nothing about the
// result.
ZR_INTERFACE(IAMFilterMiscFlags, "2DD74950-A890-11D1-ABE8-00A0C905F375") : public IUnknown {
  STDMETHOD_(ULONG, GetMiscFlags)() PURE;
};

// The delta is in 100-ns units: 10,000,000 shifts the clock's reported time by one second.
ZR_INTERFACE(IAMClockAdjust, "4D5466B0-A49C-11D1-ABE8-00A0C905F375") : public IUnknown {
  STDMETHOD(SetClockDelta)(REFERENCE_TIME rtDelta) PURE;
};

// The tolerance is in milliseconds, unlike the 100-ns units of most times here: 20 is 200,000 in
// REFERENCE_TIME.
ZR_INTERFACE(IAMClockSlave, "9FD52741-176D-4B36-8F51-CA8F933223BE") : public IUnknown {
  STDMETHOD(SetErrorTolerance)(DWORD dwTolerance) PURE;
  STDMETHOD(GetErrorTolerance)(DWORD* pdwTolerance) PURE;
};

ZR_INTERFACE(IAMLatency, "62EA93BA-EC62-11D2-B770-00C04FB6BD3D") : public IUnknown {
  STDMETHOD(GetLatency)(REFERENCE_TIME* prtLatency) PURE;
};

// Capabilities occupy the low word and requirements the high word, so one ULONG carries both: 0x2
// | 0x10000 = 0x10002 is a source that is not live and wants the stream clock.
enum _AM_PUSHSOURCE_FLAGS {
  AM_PUSHSOURCECAPS_INTERNAL_RM = 0x1,
  AM_PUSHSOURCECAPS_NOT_LIVE = 0x2,
  AM_PUSHSOURCECAPS_PRIVATE_CLOCK = 0x4,
  AM_PUSHSOURCEREQS_USE_STREAM_CLOCK = 0x10000,
  AM_PUSHSOURCEREQS_USE_CLOCK_CHAIN = 0x20000
};

ZR_INTERFACE(IAMPushSource, "F185FE76-E64E-11D2-B76E-00C04FB6BD3D") : public IAMLatency {
  STDMETHOD(GetPushSourceFlags)(ULONG* pFlags) PURE;
  STDMETHOD(SetPushSourceFlags)(ULONG Flags) PURE;
  STDMETHOD(SetStreamOffset)(REFERENCE_TIME rtOffset) PURE;
  STDMETHOD(GetStreamOffset)(REFERENCE_TIME* prtOffset) PURE;
  STDMETHOD(GetMaxStreamOffset)(REFERENCE_TIME* prtMaxOffset) PURE;
  STDMETHOD(SetMaxStreamOffset)(REFERENCE_TIME rtMaxOffset) PURE;
};

// The symbolic link comes back in task memory, which the caller frees.
ZR_INTERFACE(IAMDeviceRemoval, "F90A6130-B658-11D2-AE49-0000F8754B99") : public IUnknown {
  STDMETHOD(DeviceInfo)(CLSID* pclsidInterfaceClass, LPWSTR* pwszSymbolicLink) PURE;
  STDMETHOD(Reassociate)() PURE;
  STDMETHOD(Disassociate)() PURE;
};

// Reserve is 0, so it cannot be tested with &; look for the unreserve bit or compare the whole
// value.
typedef enum { AMRESCTL_RESERVEFLAGS_RESERVE = 0, AMRESCTL_RESERVEFLAGS_UNRESERVE = 0x1 } AMRESCTL_RESERVEFLAGS;

ZR_INTERFACE(IAMResourceControl, "8389D2D0-77D7-11D1-ABE6-00A0C905F375") : public IUnknown {
  STDMETHOD(Reserve)(DWORD dwFlags, PVOID pvReserved) PURE;
};

ZR_INTERFACE(IAMAudioRendererStats, "22320CB2-D41A-11D2-BF7C-D7CB9DF0BF93") : public IUnknown {
  STDMETHOD(GetStatParam)(DWORD dwParam, DWORD* pdwParam1, DWORD* pdwParam2) PURE;
};

enum _AM_AUDIO_RENDERER_STAT_PARAM {
  // The values run on from 1, so AM_AUDREND_STAT_PARAM_JITTER is 12. They are passed as plain
  // DWORDs to GetStatParam, and a name put in the middle would renumber those after it.
  AM_AUDREND_STAT_PARAM_BREAK_COUNT = 1,
  AM_AUDREND_STAT_PARAM_SLAVE_MODE,
  AM_AUDREND_STAT_PARAM_SILENCE_DUR,
  AM_AUDREND_STAT_PARAM_LAST_BUFFER_DUR,
  AM_AUDREND_STAT_PARAM_DISCONTINUITIES,
  AM_AUDREND_STAT_PARAM_SLAVE_RATE,
  AM_AUDREND_STAT_PARAM_SLAVE_DROPWRITE_DUR,
  AM_AUDREND_STAT_PARAM_SLAVE_HIGHLOWERROR,
  AM_AUDREND_STAT_PARAM_SLAVE_LASTHIGHLOWERROR,
  AM_AUDREND_STAT_PARAM_SLAVE_ACCUMERROR,
  AM_AUDREND_STAT_PARAM_BUFFERFULLNESS,
  AM_AUDREND_STAT_PARAM_JITTER
};

// ---- video renderer helpers of intermediate filters ----
#ifndef ZR_DDCOLORKEY_DEFINED
#define ZR_DDCOLORKEY_DEFINED
// The guard macro keeps this to one definition when another header using the same macro has come
// first; a second definition would not compile.
typedef struct _DDCOLORKEY {
  DWORD dwColorSpaceLowValue;
  DWORD dwColorSpaceHighValue;
} DDCOLORKEY, *LPDDCOLORKEY;
#endif

struct IVMRImageCompositor;

// Three names are 0 and merely state a default, so a test with & cannot find them. The named bits
// add up to 0x3B, while the mask 0x3f also covers 0x4, which has no name here.
typedef enum { RenderPrefs_RestrictToInitialMonitor = 0, RenderPrefs_ForceOffscreen = 0x1,
               RenderPrefs_ForceOverlays = 0x2, RenderPrefs_AllowOverlays = 0, RenderPrefs_AllowOffscreen = 0,
               RenderPrefs_DoNotRenderColorKeyAndBorder = 0x8, RenderPrefs_Reserved = 0x10,
               RenderPrefs_PreferAGPMemWhenMixing = 0x20, RenderPrefs_Mask = 0x3f } VMRRenderPrefs;

// The values are separate bits but select one mode. The mask is their sum: 0x1 | 0x2 | 0x4 = 0x7.
typedef enum { VMRMode_Windowed = 0x1, VMRMode_Windowless = 0x2, VMRMode_Renderless = 0x4,
               VMRMode_Mask = 0x7 } VMRMode;

// Choose the mode and the number of streams before the renderer's pins are connected, as the mode
// cannot be changed afterwards.
ZR_INTERFACE(IVMRFilterConfig, "9E5530C5-7034-48B4-BB46-0B8A6EFC8E36") : public IUnknown {
  STDMETHOD(SetImageCompositor)(IVMRImageCompositor* lpVMRImgCompositor) PURE;
  STDMETHOD(SetNumberOfStreams)(DWORD dwMaxStreams) PURE;
  STDMETHOD(GetNumberOfStreams)(DWORD* pdwMaxStreams) PURE;
  STDMETHOD(SetRenderingPrefs)(DWORD dwRenderFlags) PURE;
  STDMETHOD(GetRenderingPrefs)(DWORD* pdwRenderFlags) PURE;
  STDMETHOD(SetRenderingMode)(DWORD Mode) PURE;
  STDMETHOD(GetRenderingMode)(DWORD* pMode) PURE;
};

ZR_INTERFACE(IVMRVideoStreamControl, "058D1F11-2A54-4BEF-BD54-DF706626B727") : public IUnknown {
  STDMETHOD(SetColorKey)(LPDDCOLORKEY lpClrKey) PURE;
  STDMETHOD(GetColorKey)(LPDDCOLORKEY lpClrKey) PURE;
  STDMETHOD(SetStreamActiveState)(BOOL fActive) PURE;
  STDMETHOD(GetStreamActiveState)(BOOL* lpfActive) PURE;
};

// Has no colour key methods, so its first own slot is SetStreamActiveState where
// IVMRVideoStreamControl has SetColorKey. A pointer to one must not be cast to the other.
ZR_INTERFACE(IVMRVideoStreamControl9, "D0CFE38B-93E7-4772-8957-0400C49A4485") : public IUnknown {
  STDMETHOD(SetStreamActiveState)(BOOL fActive) PURE;
  STDMETHOD(GetStreamActiveState)(BOOL* lpfActive) PURE;
};

typedef struct _COLORKEY {
  // Holds CK_ flags that tell which other fields count: PaletteIndex for CK_INDEX, the low and
  // high colours for CK_RGB.
  DWORD KeyType;
  DWORD PaletteIndex;
  COLORREF LowColorValue;
  COLORREF HighColorValue;
} COLORKEY;

#define CK_NOCOLORKEY 0x0
#define CK_INDEX 0x1
#define CK_RGB 0x2

typedef enum _AM_ASPECT_RATIO_MODE { AM_ARMODE_STRETCHED = 0, AM_ARMODE_LETTER_BOX = 1, AM_ARMODE_CROP = 2,
                                     AM_ARMODE_STRETCHED_AS_PRIMARY = 3 } AM_ASPECT_RATIO_MODE;

// Positions are fractions of the output in ten-thousandths and not pixels: the right half is left
// 5000, top 0, right 10000, bottom 10000.
ZR_INTERFACE(IMixerPinConfig, "593CDDE1-0759-11D1-9E69-00C04FD7C15B") : public IUnknown {
  STDMETHOD(SetRelativePosition)(DWORD dwLeft, DWORD dwTop, DWORD dwRight, DWORD dwBottom) PURE;
  STDMETHOD(GetRelativePosition)(DWORD* pdwLeft, DWORD* pdwTop, DWORD* pdwRight, DWORD* pdwBottom) PURE;
  STDMETHOD(SetZOrder)(DWORD dwZOrder) PURE;
  STDMETHOD(GetZOrder)(DWORD* pdwZOrder) PURE;
  STDMETHOD(SetColorKey)(COLORKEY* pColorKey) PURE;
  STDMETHOD(GetColorKey)(COLORKEY* pColorKey, DWORD* pColor) PURE;
  STDMETHOD(SetBlendingParameter)(DWORD dwBlendingParameter) PURE;
  STDMETHOD(GetBlendingParameter)(DWORD* pdwBlendingParameter) PURE;
  STDMETHOD(SetAspectRatioMode)(AM_ASPECT_RATIO_MODE amAspectRatioMode) PURE;
  STDMETHOD(GetAspectRatioMode)(AM_ASPECT_RATIO_MODE* pamAspectRatioMode) PURE;
  STDMETHOD(SetStreamTransparent)(BOOL bStreamTransparent) PURE;
  STDMETHOD(GetStreamTransparent)(BOOL* pbStreamTransparent) PURE;
};

// Weave shows both fields of a frame together, while bob shows them one after the other. The last
// two values drop one of the fields.
typedef enum _AMVP_MODE { AMVP_MODE_WEAVE = 0, AMVP_MODE_BOBINTERLEAVED = 1, AMVP_MODE_BOBNONINTERLEAVED = 2,
                          AMVP_MODE_SKIPEVEN = 3, AMVP_MODE_SKIPODD = 4 } AMVP_MODE;

ZR_INTERFACE(IVPNotify, "C76794A1-D6C5-11D0-9E69-00C04FD7C15B") : public IUnknown {
  STDMETHOD(RenegotiateVPParameters)() PURE;
  STDMETHOD(SetDeinterlaceMode)(AMVP_MODE mode) PURE;
  STDMETHOD(GetDeinterlaceMode)(AMVP_MODE* pMode) PURE;
};

// ---- DirectX media object wrapper and the MPEG-2 demultiplexer ----
ZR_INTERFACE(IDMOWrapperFilter, "52D6F586-9F0F-4824-8FC8-E32CA04930C2") : public IUnknown {
  STDMETHOD(Init)(REFCLSID clsidDMO, REFCLSID catDMO) PURE;
};

// Pins are known by name: the string given to CreateOutputPin is the key for changing the type or
// deleting the pin later, so the caller has to remember it.
ZR_INTERFACE(IMpeg2Demultiplexer, "436EEE9C-264F-4242-90E1-4E330C107512") : public IUnknown {
  STDMETHOD(CreateOutputPin)(AM_MEDIA_TYPE* pMediaType, LPWSTR pszPinName, IPin** ppIPin) PURE;
  STDMETHOD(SetOutputPinMediaType)(LPWSTR pszPinName, AM_MEDIA_TYPE* pMediaType) PURE;
  STDMETHOD(DeleteOutputPin)(LPWSTR pszPinName) PURE;
};

// An int, as on the interface: a caller may pass any value, and an unknown one is refused.
typedef enum : int {
  MEDIA_TRANSPORT_PACKET = 0,
  MEDIA_ELEMENTARY_STREAM = 1,
  MEDIA_MPEG2_PSI = 2,
  MEDIA_TRANSPORT_PAYLOAD = 3
} MEDIA_SAMPLE_CONTENT;

typedef struct {
  // A packet identifier has 13 bits in an MPEG-2 transport stream, so valid values run from 0 to
  // 0x1FFF although the field is wider.
  ULONG ulPID;
  MEDIA_SAMPLE_CONTENT MediaSampleContent;
} PID_MAP;

// Next copies records into the caller's array, which must have room for cRequest of them. They
// hold plain numbers, so there is nothing to release or free, unlike the pin and media type
// enumerators.
ZR_INTERFACE(IEnumPIDMap, "AFB6C2A2-2C41-11D3-8A60-0000F81E0E4A") : public IUnknown {
  STDMETHOD(Next)(ULONG cRequest, PID_MAP* pPIDMap, ULONG* pcReceived) PURE;
  STDMETHOD(Skip)(ULONG cRecords) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumPIDMap** ppIEnumPIDMap) PURE;
};

// culPID is the length of the array and not an identifier. One call gives the same content kind to
// the whole array, so two identifiers of different kinds need two calls.
ZR_INTERFACE(IMPEG2PIDMap, "AFB6C2A1-2C41-11D3-8A60-0000F81E0E4A") : public IUnknown {
  STDMETHOD(MapPID)(ULONG culPID, ULONG* pulPID, MEDIA_SAMPLE_CONTENT MediaSampleContent) PURE;
  STDMETHOD(UnmapPID)(ULONG culPID, ULONG* pulPID) PURE;
  STDMETHOD(EnumPIDMap)(IEnumPIDMap** pIEnumPIDMap) PURE;
};

#include "strmif_capture.h"
#include "strmif_dvd.h"
