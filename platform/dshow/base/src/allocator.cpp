// Media samples and the sample allocators.
#include <streams/amfilter.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

// ---- CMediaSample ----

CMediaSample::CMediaSample(const TCHAR*, CBaseAllocator* pAllocator, HRESULT*, LPBYTE pBuffer, LONG length)
    : m_pBuffer(pBuffer), m_lActual(length), m_cbBuffer(length), m_pAllocator(pAllocator) {}

CMediaSample::~CMediaSample() {
  if (m_pMediaType) DeleteMediaType(m_pMediaType);
}

// Both sample interfaces and IUnknown answer with one and the same pointer, as COM identity
// demands. Each success adds a reference that the caller must release.
STDMETHODIMP CMediaSample::QueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (IsEqualIID(riid, IID_IMediaSample) || IsEqualIID(riid, IID_IMediaSample2) || IsEqualIID(riid, IID_IUnknown)) {
    *ppv = static_cast<IMediaSample2*>(this);
    AddRef();
    return S_OK;
  }
  if (IsEqualIID(riid, IID_IZrSampleSideData)) {
    *ppv = static_cast<IZrSampleSideData*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CMediaSample::AddRef() { return ULONG(InterlockedIncrement(&m_cRef)); }

// On the last reference the sample is wiped and handed to its allocator; only a sample without an
// allocator deletes itself. The result comes from the local copy, because after ReleaseBuffer
// another thread may already own the sample.
STDMETHODIMP_(ULONG) CMediaSample::Release() {
  LONG ref = InterlockedDecrement(&m_cRef);
  if (ref == 0) {
    // Back to the pool, clean.
    if (m_pMediaType) {
      DeleteMediaType(m_pMediaType);
      m_pMediaType = nullptr;
    }
    // Clearing the flags also voids the old times, so m_Start and m_End can keep stale values. All
    // of this must precede ReleaseBuffer, which makes the sample available to GetBuffer again.
    m_dwFlags = 0;
    m_dwTypeSpecificFlags = 0;
    m_dwStreamId = AM_STREAM_MEDIA;
    m_SideData.clear();
    m_lActual = m_cbBuffer;
    if (m_pAllocator)
      m_pAllocator->ReleaseBuffer(this);
    else
      delete this;
  }
  return ULONG(ref);
}

// Keeps at most one entry per kind, holding a copy of the bytes. A size of 0 removes the entry and
// succeeds even if there was none.
STDMETHODIMP CMediaSample::SetSideData(REFGUID kind, const BYTE* data, DWORD size) {
  if (size && !data) return E_POINTER;
  auto it = std::find_if(m_SideData.begin(), m_SideData.end(),
                         [&](const auto& e) { return IsEqualGUID(e.first, kind); });
  if (size == 0) {
    if (it != m_SideData.end()) m_SideData.erase(it);
    return S_OK;
  }
  if (it == m_SideData.end()) it = m_SideData.emplace(m_SideData.end(), kind, std::vector<BYTE>());
  it->second.assign(data, data + size);
  return S_OK;
}

// Lends the sample's own bytes: the pointer holds only until this kind is set again or the sample
// returns to the pool, and the caller must not free it. S_FALSE means there is no such entry.
STDMETHODIMP CMediaSample::GetSideData(REFGUID kind, const BYTE** data, DWORD* size) {
  CheckPointer(data, E_POINTER);
  CheckPointer(size, E_POINTER);
  *data = nullptr;
  *size = 0;
  for (const auto& e : m_SideData)
    if (IsEqualGUID(e.first, kind)) {
      *data = e.second.data();
      *size = DWORD(e.second.size());
      return S_OK;
    }
  return S_FALSE;
}

HRESULT CMediaSample::SetPointer(BYTE* ptr, LONG cBytes) {
  if (cBytes < 0) return VFW_E_BUFFER_OVERFLOW;
  m_pBuffer = ptr;
  m_cbBuffer = cBytes;
  m_lActual = cBytes;
  return S_OK;
}

STDMETHODIMP CMediaSample::GetPointer(BYTE** ppBuffer) {
  CheckPointer(ppBuffer, E_POINTER);
  *ppBuffer = m_pBuffer;
  return S_OK;
}

STDMETHODIMP_(LONG) CMediaSample::GetSize() { return m_cbBuffer; }

STDMETHODIMP CMediaSample::GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
  CheckPointer(pTimeStart, E_POINTER);
  CheckPointer(pTimeEnd, E_POINTER);
  // A start without a stop still succeeds: a start of 400000 gives an end of 400001 and
  // VFW_S_NO_STOP_TIME. Callers that need a real stop must test for S_OK, not just SUCCEEDED.
  if (!(m_dwFlags & Sample_StopValid)) {
    if (!(m_dwFlags & Sample_TimeValid)) return VFW_E_SAMPLE_TIME_NOT_SET;
    *pTimeStart = m_Start;
    *pTimeEnd = m_Start + 1;
    return VFW_S_NO_STOP_TIME;
  }
  *pTimeStart = m_Start;
  *pTimeEnd = m_End;
  return S_OK;
}

// Two null pointers clear the times, while a stop without a start is an error. A start alone also
// clears the stop flag, so that an older m_End is not reported.
STDMETHODIMP CMediaSample::SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
  if (!pTimeStart) {
    if (pTimeEnd) return E_POINTER;
    m_dwFlags &= ~DWORD(Sample_TimeValid | Sample_StopValid);
    return S_OK;
  }
  m_Start = *pTimeStart;
  if (pTimeEnd) {
    m_End = *pTimeEnd;
    m_dwFlags |= Sample_TimeValid | Sample_StopValid;
  } else {
    m_dwFlags |= Sample_TimeValid;
    m_dwFlags &= ~DWORD(Sample_StopValid);
  }
  return S_OK;
}

// Both answers are success codes, so callers must compare with S_OK. The same holds for IsPreroll
// and IsDiscontinuity.
STDMETHODIMP CMediaSample::IsSyncPoint() { return (m_dwFlags & Sample_SyncPoint) ? S_OK : S_FALSE; }

STDMETHODIMP CMediaSample::SetSyncPoint(BOOL bIsSyncPoint) {
  if (bIsSyncPoint)
    m_dwFlags |= Sample_SyncPoint;
  else
    m_dwFlags &= ~DWORD(Sample_SyncPoint);
  return S_OK;
}

STDMETHODIMP CMediaSample::IsPreroll() { return (m_dwFlags & Sample_Preroll) ? S_OK : S_FALSE; }

STDMETHODIMP CMediaSample::SetPreroll(BOOL bIsPreroll) {
  if (bIsPreroll)
    m_dwFlags |= Sample_Preroll;
  else
    m_dwFlags &= ~DWORD(Sample_Preroll);
  return S_OK;
}

STDMETHODIMP_(LONG) CMediaSample::GetActualDataLength() { return m_lActual; }

STDMETHODIMP CMediaSample::SetActualDataLength(LONG lActual) {
  if (lActual < 0 || lActual > m_cbBuffer) return VFW_E_BUFFER_OVERFLOW;
  m_lActual = lActual;
  return S_OK;
}

// Hands out a copy that the caller frees with DeleteMediaType; S_FALSE means the sample carries no
// type change.
STDMETHODIMP CMediaSample::GetMediaType(AM_MEDIA_TYPE** ppMediaType) {
  CheckPointer(ppMediaType, E_POINTER);
  *ppMediaType = nullptr;
  if (!(m_dwFlags & Sample_TypeChanged) || !m_pMediaType) return S_FALSE;
  *ppMediaType = CreateMediaType(m_pMediaType);
  return *ppMediaType ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CMediaSample::SetMediaType(AM_MEDIA_TYPE* pMediaType) {
  if (m_pMediaType) {
    DeleteMediaType(m_pMediaType);
    m_pMediaType = nullptr;
  }
  if (!pMediaType) {
    m_dwFlags &= ~DWORD(Sample_TypeChanged);
    return S_OK;
  }
  m_pMediaType = CreateMediaType(pMediaType);
  if (!m_pMediaType) {
    m_dwFlags &= ~DWORD(Sample_TypeChanged);
    return E_OUTOFMEMORY;
  }
  m_dwFlags |= Sample_TypeChanged;
  return S_OK;
}

STDMETHODIMP CMediaSample::IsDiscontinuity() { return (m_dwFlags & Sample_Discontinuity) ? S_OK : S_FALSE; }

STDMETHODIMP CMediaSample::SetDiscontinuity(BOOL bDiscontinuity) {
  if (bDiscontinuity)
    m_dwFlags |= Sample_Discontinuity;
  else
    m_dwFlags &= ~DWORD(Sample_Discontinuity);
  return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
  CheckPointer(pTimeStart, E_POINTER);
  CheckPointer(pTimeEnd, E_POINTER);
  if (!(m_dwFlags & Sample_MediaTimeValid)) return VFW_E_MEDIA_TIME_NOT_SET;
  *pTimeStart = m_MediaStart;
  *pTimeEnd = m_MediaStart + m_MediaEnd;
  return S_OK;
}

STDMETHODIMP CMediaSample::SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
  if (!pTimeStart) {
    if (pTimeEnd) return E_POINTER;
    m_dwFlags &= ~DWORD(Sample_MediaTimeValid);
    return S_OK;
  }
  CheckPointer(pTimeEnd, E_POINTER);
  m_MediaStart = *pTimeStart;
  // m_MediaEnd holds a length, not an end: for 100 to 130 it stores 30, and GetMediaTime adds
  // m_MediaStart to get 130 back.
  m_MediaEnd = LONG(*pTimeEnd - *pTimeStart);
  m_dwFlags |= Sample_MediaTimeValid;
  return S_OK;
}

STDMETHODIMP CMediaSample::GetProperties(DWORD cbProperties, BYTE* pbProperties) {
  if (cbProperties == 0) return S_OK;
  CheckPointer(pbProperties, E_POINTER);
  AM_SAMPLE2_PROPERTIES props;
  std::memset(&props, 0, sizeof(props));
  // A shorter caller structure gets only the leading bytes, and cbData says how many: a request
  // for 16 bytes is filled through lActual.
  props.cbData = cbProperties < sizeof(props) ? cbProperties : DWORD(sizeof(props));
  props.dwTypeSpecificFlags = m_dwTypeSpecificFlags;
  props.dwSampleFlags = m_dwFlags & ~DWORD(Sample_MediaTimeValid);
  props.lActual = m_lActual;
  props.tStart = m_Start;
  props.tStop = m_End;
  props.dwStreamId = m_dwStreamId;
  // This pointer is lent, unlike the copy from GetMediaType: it dies with the sample's type and
  // must not be freed by the caller.
  props.pMediaType = (m_dwFlags & Sample_TypeChanged) ? m_pMediaType : nullptr;
  props.pbBuffer = m_pBuffer;
  props.cbBuffer = m_cbBuffer;
  std::memcpy(pbProperties, &props, props.cbData);
  return S_OK;
}

STDMETHODIMP CMediaSample::SetProperties(DWORD cbProperties, const BYTE* pbProperties) {
  if (cbProperties == 0) return S_OK;
  CheckPointer(pbProperties, E_POINTER);
  AM_SAMPLE2_PROPERTIES props;
  std::memset(&props, 0, sizeof(props));
  DWORD n = cbProperties < sizeof(props) ? cbProperties : DWORD(sizeof(props));
  std::memcpy(&props, pbProperties, n);
  if (props.cbData != 0 && props.cbData < n) n = props.cbData;
  // A field counts only if it fits completely in the n valid bytes. With n at 20, lActual (bytes
  // 12 to 15) is taken but tStart (16 to 23) is not.
  auto has = [n](size_t offset, size_t size) { return offset + size <= n; };

  // Check everything before changing anything.
  if (has(offsetof(AM_SAMPLE2_PROPERTIES, lActual), sizeof(LONG)) && (props.lActual < 0 || props.lActual > m_cbBuffer))
    return VFW_E_BUFFER_OVERFLOW;
  // The buffer can be restated but not replaced here; a different address or size is refused.
  if (has(offsetof(AM_SAMPLE2_PROPERTIES, pbBuffer), sizeof(BYTE*)) && props.pbBuffer != m_pBuffer) return E_INVALIDARG;
  if (has(offsetof(AM_SAMPLE2_PROPERTIES, cbBuffer), sizeof(LONG)) && props.cbBuffer != m_cbBuffer) return E_INVALIDARG;

  if (has(offsetof(AM_SAMPLE2_PROPERTIES, dwTypeSpecificFlags), sizeof(DWORD)))
    m_dwTypeSpecificFlags = props.dwTypeSpecificFlags;
  if (has(offsetof(AM_SAMPLE2_PROPERTIES, dwSampleFlags), sizeof(DWORD))) {
    // These two flags describe state held by the sample, so the caller's bits for them are not
    // copied in. Leaving out AM_SAMPLE_TYPECHANGED while a type is held drops that type.
    DWORD keep = m_dwFlags & (Sample_MediaTimeValid | Sample_TypeChanged);
    m_dwFlags = (props.dwSampleFlags & Sample_ValidFlags & ~DWORD(Sample_MediaTimeValid | Sample_TypeChanged)) | keep;
    if (!(props.dwSampleFlags & AM_SAMPLE_TYPECHANGED) && (keep & Sample_TypeChanged)) SetMediaType(nullptr);
  }
  if (has(offsetof(AM_SAMPLE2_PROPERTIES, lActual), sizeof(LONG))) m_lActual = props.lActual;
  if (has(offsetof(AM_SAMPLE2_PROPERTIES, tStart), sizeof(REFERENCE_TIME))) m_Start = props.tStart;
  if (has(offsetof(AM_SAMPLE2_PROPERTIES, tStop), sizeof(REFERENCE_TIME))) m_End = props.tStop;
  if (has(offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId), sizeof(DWORD))) m_dwStreamId = props.dwStreamId;
  if (has(offsetof(AM_SAMPLE2_PROPERTIES, pMediaType), sizeof(AM_MEDIA_TYPE*)) &&
      (props.dwSampleFlags & AM_SAMPLE_TYPECHANGED)) {
    HRESULT hr = SetMediaType(props.pMediaType);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// ---- CSampleList ----

void CSampleList::Remove(CMediaSample* pSample) {
  // Walking the links rather than the nodes lets the head be removed like any other entry. A
  // sample that is not on the list changes nothing.
  CMediaSample** link = &m_List;
  while (*link && *link != pSample) link = &(*link)->m_pNext;
  if (*link) {
    *link = pSample->m_pNext;
    --m_nOnList;
  }
}

// ---- CBaseAllocator ----

CBaseAllocator::CBaseAllocator(const TCHAR* pName, LPUNKNOWN pUnk, HRESULT* phr, BOOL bEvent,
                               BOOL fEnableReleaseCallback)
    : CUnknown(pName, pUnk), m_fEnableReleaseCallback(fEnableReleaseCallback) {
  // Without the semaphore, GetBuffer on an empty pool returns VFW_E_TIMEOUT instead of waiting.
  // Its count starts at 0, so a waiter passes only after NotifySample.
  if (bEvent) {
    m_hSem = CreateSemaphoreW(nullptr, 0, 0x7FFFFFFF, nullptr);
    if (!m_hSem && phr) *phr = E_OUTOFMEMORY;
  }
}

CBaseAllocator::~CBaseAllocator() {
  if (m_pNotify) m_pNotify->Release();
  if (m_hSem) CloseHandle(m_hSem);
}

STDMETHODIMP CBaseAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (IsEqualIID(riid, IID_IMemAllocator))
    return GetInterface(static_cast<IMemAllocator*>(static_cast<IMemAllocatorCallbackTemp*>(this)), ppv);
  if (m_fEnableReleaseCallback && IsEqualIID(riid, IID_IMemAllocatorCallbackTemp))
    return GetInterface(static_cast<IMemAllocatorCallbackTemp*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) {
  CheckPointer(pRequest, E_POINTER);
  CheckPointer(pActual, E_POINTER);
  CAutoLock lock(this);
  if (m_bCommitted) return VFW_E_ALREADY_COMMITTED;
  // A sample still out points into the current pool, so the properties may change only when all
  // are home. m_bChanged then makes Alloc rebuild.
  if (m_lAllocated != m_lFree.GetCount()) return VFW_E_BUFFERS_OUTSTANDING;
  *pActual = *pRequest;
  m_lSize = pRequest->cbBuffer;
  m_lCount = pRequest->cBuffers;
  m_lAlignment = pRequest->cbAlign;
  m_lPrefix = pRequest->cbPrefix;
  m_bChanged = TRUE;
  return S_OK;
}

STDMETHODIMP CBaseAllocator::GetProperties(ALLOCATOR_PROPERTIES* pActual) {
  CheckPointer(pActual, E_POINTER);
  CAutoLock lock(this);
  pActual->cbBuffer = m_lSize;
  pActual->cBuffers = m_lCount;
  pActual->cbAlign = m_lAlignment;
  pActual->cbPrefix = m_lPrefix;
  return S_OK;
}

STDMETHODIMP CBaseAllocator::Commit() {
  CAutoLock lock(this);
  if (m_bCommitted) return S_OK;
  m_bCommitted = TRUE;
  // A decommit still waiting for samples is simply called off: the pool stays.
  if (m_bDecommitInProgress) {
    // The reference from the earlier Commit is still held, since only a finished decommit releases
    // it, so none is added here.
    m_bDecommitInProgress = FALSE;
    return S_OK;
  }
  HRESULT hr = Alloc();
  if (FAILED(hr)) {
    m_bCommitted = FALSE;
    return hr;
  }
  // The allocator lives while committed.
  AddRef();
  return S_OK;
}

STDMETHODIMP CBaseAllocator::Decommit() {
  bool release = false;
  {
    CAutoLock lock(this);
    if (!m_bCommitted) return S_OK;
    m_bCommitted = FALSE;
    // With samples out the pool must stay; the ReleaseBuffer that brings back the last one
    // finishes the decommit.
    if (m_lFree.GetCount() < m_lAllocated) {
      m_bDecommitInProgress = TRUE;
    } else {
      m_bDecommitInProgress = FALSE;
      Free();
      release = true;
    }
    // Threads waiting in GetBuffer wake up and fail.
    NotifySample();
  }
  // Done after the lock is left: this may drop the last reference, and the lock is part of the
  // object.
  if (release) Release();
  return S_OK;
}

// S_FALSE says that the properties are unchanged and an existing pool still fits; an override has
// to tell it from S_OK, as both are successes.
HRESULT CBaseAllocator::Alloc() {
  if (m_lCount <= 0 || m_lSize <= 0 || m_lAlignment <= 0) return VFW_E_SIZENOTSET;
  return m_bChanged ? S_OK : S_FALSE;
}

STDMETHODIMP CBaseAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*, REFERENCE_TIME*, DWORD dwFlags) {
  CheckPointer(ppBuffer, E_POINTER);
  *ppBuffer = nullptr;
  CMediaSample* sample = nullptr;
  // After waking, the loop starts over, because another thread may have taken the sample or
  // Decommit may have ended the wait, which gives VFW_E_NOT_COMMITTED. The wait is outside the
  // lock so that ReleaseBuffer can get in.
  for (;;) {
    {
      CAutoLock lock(this);
      if (!m_bCommitted) return VFW_E_NOT_COMMITTED;
      sample = m_lFree.RemoveHead();
      if (!sample) {
        if ((dwFlags & AM_GBF_NOWAIT) || !m_hSem) return VFW_E_TIMEOUT;
        SetWaiting();
      }
    }
    if (sample) break;
    WaitForSingleObject(m_hSem, INFINITE);
  }
  // The count is set rather than raised, since a pooled sample has no references. This one belongs
  // to the caller, whose last Release leads back to ReleaseBuffer.
  sample->m_cRef = 1;
  *ppBuffer = sample;
  return S_OK;
}

STDMETHODIMP CBaseAllocator::ReleaseBuffer(IMediaSample* pSample) {
  CheckPointer(pSample, E_POINTER);
  bool release = false;
  {
    CAutoLock lock(this);
    m_lFree.Add(static_cast<CMediaSample*>(pSample));
    if (m_lWaiting != 0) NotifySample();
    if (m_bDecommitInProgress && m_lFree.GetCount() == m_lAllocated) {
      Free();
      m_bDecommitInProgress = FALSE;
      release = true;
    }
  }
  // The callback comes before Release, which gives up the reference taken by Commit and may
  // destroy the allocator.
  if (m_pNotify) m_pNotify->NotifyRelease();
  if (release) Release();
  return S_OK;
}

void CBaseAllocator::NotifySample() {
  if (m_lWaiting != 0 && m_hSem) {
    // Wakes all recorded waiters even for one returned sample; those that find the list empty go
    // back to waiting in GetBuffer.
    ReleaseSemaphore(m_hSem, m_lWaiting, nullptr);
    m_lWaiting = 0;
  }
}

STDMETHODIMP CBaseAllocator::SetNotify(IMemAllocatorNotifyCallbackTemp* pNotify) {
  CAutoLock lock(this);
  // Taking the new reference first keeps the object alive when the same callback is set again.
  if (pNotify) pNotify->AddRef();
  if (m_pNotify) m_pNotify->Release();
  m_pNotify = pNotify;
  return S_OK;
}

STDMETHODIMP CBaseAllocator::GetFreeCount(LONG* plBuffersFree) {
  CheckPointer(plBuffersFree, E_POINTER);
  CAutoLock lock(this);
  *plBuffersFree = m_lFree.GetCount();
  return S_OK;
}

// ---- CMemAllocator ----

CUnknown* CALLBACK CMemAllocator::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  // The result can be non-null while phr holds a failure, so the caller must check both and delete
  // the object, as CreateMemoryAllocator does.
  CUnknown* p = new (std::nothrow) CMemAllocator(NAME("CMemAllocator"), pUnk, phr);
  if (!p && phr) *phr = E_OUTOFMEMORY;
  return p;
}

CMemAllocator::CMemAllocator(const TCHAR* pName, LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseAllocator(pName, pUnk, phr, TRUE, TRUE) {}

CMemAllocator::~CMemAllocator() {
  Decommit();
  // Free keeps the pool across a decommit, so the memory has to be given back explicitly here.
  ReallyFree();
}

STDMETHODIMP CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) {
  CheckPointer(pRequest, E_POINTER);
  CheckPointer(pActual, E_POINTER);
  // The alignment must be a power of two (and not 0, which would divide by zero).
  LONG align = pRequest->cbAlign;
  // A power of two shares no bit with its predecessor: 16 & 15 is 0, while 12 & 11 is 8 and is
  // refused.
  if (align <= 0 || (align & (align - 1)) != 0) return VFW_E_BADALIGN;
  if (pRequest->cbBuffer < 0 || pRequest->cbPrefix < 0 || pRequest->cBuffers < 0) return E_INVALIDARG;
  CAutoLock lock(this);
  if (m_bCommitted) return VFW_E_ALREADY_COMMITTED;
  if (m_lAllocated != m_lFree.GetCount()) return VFW_E_BUFFERS_OUTSTANDING;
  // Prefix and buffer are rounded up together, and the gain goes to the buffer. For 100 bytes,
  // prefix 8 and alignment 16, the sum 108 leaves 12 over, grows to 112, and m_lSize becomes 104.
  // The 64-bit sum cannot overflow.
  LONGLONG size = LONGLONG(pRequest->cbBuffer) + pRequest->cbPrefix;
  LONGLONG remainder = size % align;
  if (remainder != 0) size += align - remainder;
  if (size - pRequest->cbPrefix > 0x7FFFFFFF) return E_OUTOFMEMORY;
  m_lSize = LONG(size - pRequest->cbPrefix);
  m_lCount = pRequest->cBuffers;
  m_lAlignment = align;
  m_lPrefix = pRequest->cbPrefix;
  m_bChanged = TRUE;
  pActual->cbBuffer = m_lSize;
  pActual->cBuffers = m_lCount;
  pActual->cbAlign = m_lAlignment;
  pActual->cbPrefix = m_lPrefix;
  return S_OK;
}

HRESULT CMemAllocator::Alloc() {
  CAutoLock lock(this);
  HRESULT hr = CBaseAllocator::Alloc();
  if (FAILED(hr)) return hr;
  if (hr == S_FALSE) return S_OK;  // the pool is still as it was
  if (m_pBuffer) ReallyFree();

  // One block serves all samples. With size 104 and prefix 8 the stride is 112, so the second
  // sample's data starts at 112 + 8 = 120, its prefix just before it. Dividing the total back
  // detects an overflowed product.
  size_t stride = size_t(m_lSize) + size_t(m_lPrefix);
  size_t total = stride * size_t(m_lCount);
  if (m_lCount != 0 && total / size_t(m_lCount) != stride) return E_OUTOFMEMORY;
  // posix_memalign accepts only powers of two that are multiples of the pointer size, so smaller
  // alignments are raised.
  size_t align = size_t(m_lAlignment) < sizeof(void*) ? sizeof(void*) : size_t(m_lAlignment);
  void* block = nullptr;
  if (posix_memalign(&block, align, total ? total : 1) != 0) return E_OUTOFMEMORY;
  m_pBuffer = static_cast<LPBYTE>(block);

  for (LONG i = 0; i < m_lCount; ++i) {
    CMediaSample* sample = new (std::nothrow)
        CMediaSample(NAME("Default memory media sample"), this, &hr, m_pBuffer + stride * size_t(i) + m_lPrefix, m_lSize);
    if (!sample) {
      ReallyFree();
      return E_OUTOFMEMORY;
    }
    m_lFree.Add(sample);
    ++m_lAllocated;
  }
  // Cleared only once the whole pool exists, so that a failed attempt is built anew by the next
  // Commit.
  m_bChanged = FALSE;
  return S_OK;
}

void CMemAllocator::Free() {
  // The pool is kept until the properties change or the allocator goes.
}

// Deletes only samples on the free list, so all must be home, as their data lies in the block
// freed here. It also runs on a half-built pool when Alloc fails.
void CMemAllocator::ReallyFree() {
  while (CMediaSample* sample = m_lFree.RemoveHead()) delete sample;
  m_lAllocated = 0;
  std::free(m_pBuffer);
  m_pBuffer = nullptr;
}

HRESULT CreateMemoryAllocator(IMemAllocator** ppAllocator) {
  CheckPointer(ppAllocator, E_POINTER);
  *ppAllocator = nullptr;
  HRESULT hr = S_OK;
  CUnknown* p = CMemAllocator::CreateInstance(nullptr, &hr);
  if (!p) return E_OUTOFMEMORY;
  if (FAILED(hr)) {
    delete p;
    return hr;
  }
  // A temporary reference covers the query: if it succeeds, the caller's reference remains after
  // the release below; if it fails, that release destroys the allocator.
  p->NonDelegatingAddRef();
  hr = p->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(ppAllocator));
  p->NonDelegatingRelease();
  return hr;
}
