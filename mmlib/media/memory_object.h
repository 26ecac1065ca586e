// zrmmMemory: a stream over a block on the process heap that scripting clients fill and read
// through IzrmmMemory, in place (LockRegion) or by copies.
#pragma once

#include <atlbase.h>
#include <atlcom.h>

#include "media/mem_stream.h"
#include "server/class_registration.h"
#include "server/com_module.h"
#include "server/error_text.h"

// {0017105B-B1BA-11CE-ABC6-F5B2E79D9E3F}
DEFINE_GUID(CLSID_zrmmMemory, 0x0017105B, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);

ZR_INTERFACE(IzrmmMemory, "0017105C-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  // DISPID 1: the data size.
  STDMETHOD(get_BufferSize)(LONG * pSize) PURE;
  STDMETHOD(put_BufferSize)(LONG size) PURE;
  // DISPID 2: LockRegion(0, -1).
  STDMETHOD(LockBuffer)(VARIANT * pData) PURE;
  // DISPID 3: a VT_ARRAY | VT_UI1 view of [Index, Index + Count) cut to the data size (no copy).
  STDMETHOD(LockRegion)(LONG Index, LONG Count, VARIANT * pData) PURE;
  // DISPID 4: one lock fewer.
  STDMETHOD(Unlock)() PURE;
  // DISPID 5, 6: one byte (0 to 255; the low 8 bits are stored).
  STDMETHOD(GetByte)(LONG Index, SHORT * pValue) PURE;
  STDMETHOD(SetByte)(LONG Index, SHORT Val) PURE;
  // DISPID 7: copies the array's first bytes into the region; the buffer does not grow.
  STDMETHOD(SetData)(LONG Index, LONG Count, VARIANT Data) PURE;
  // DISPID 8: a new byte array holding a copy of the region.
  STDMETHOD(GetData)(LONG Index, LONG Count, VARIANT * pData) PURE;
  // DISPID 9: copies the region into the start of the caller's byte array.
  STDMETHOD(CopyData)(LONG Index, LONG Count, VARIANT * Data) PURE;
  // DISPID 10: the growth step (0: doubling).
  STDMETHOD(get_GrowBy)(LONG * pGrowBy) PURE;
  STDMETHOD(put_GrowBy)(LONG growBy) PURE;
};

class ATL_NO_VTABLE CzrmmMemory : public CComObjectRootEx<CComMultiThreadModel>,
                                  public CComCoClass<CzrmmMemory, &CLSID_zrmmMemory>,
                                  public CMemStream,
                                  public IDispatchImpl<IzrmmMemory, &__uuidof(IzrmmMemory), &LIBID_ZRMMLib>,
                                  public ISupportErrorInfoImpl<&__uuidof(IzrmmMemory)> {
 public:
  CzrmmMemory();

  DECLARE_ZRMM_REGISTRY(zrmmMemory)

  // A new object with one reference.
  static HRESULT Create(CzrmmMemory** ppMemory);

  BEGIN_COM_MAP(CzrmmMemory)
  COM_INTERFACE_ENTRY(IzrmmMemory)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(IStream)
  COM_INTERFACE_ENTRY(ISequentialStream)
  COM_INTERFACE_ENTRY(IzrmmMemoryStream)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  void FinalRelease();

  // A locked region pins the block: it neither moves nor is freed.
  STDMETHODIMP SetSize(ULARGE_INTEGER newSize) override;
  using CMemStream::LockRegion;

  STDMETHODIMP get_BufferSize(LONG* pSize) override;
  STDMETHODIMP put_BufferSize(LONG size) override;
  STDMETHODIMP LockBuffer(VARIANT* pData) override;
  STDMETHODIMP LockRegion(LONG Index, LONG Count, VARIANT* pData) override;
  STDMETHODIMP Unlock() override;
  STDMETHODIMP GetByte(LONG Index, SHORT* pValue) override;
  STDMETHODIMP SetByte(LONG Index, SHORT Val) override;
  STDMETHODIMP SetData(LONG Index, LONG Count, VARIANT Data) override;
  STDMETHODIMP GetData(LONG Index, LONG Count, VARIANT* pData) override;
  STDMETHODIMP CopyData(LONG Index, LONG Count, VARIANT* Data) override;
  STDMETHODIMP get_GrowBy(LONG* pGrowBy) override;
  STDMETHODIMP put_GrowBy(LONG growBy) override;

  // The allocated bytes and the number of region locks held (for tests and diagnostics).
  ULONG Capacity() const { return capacity_; }
  ULONG LockCount() const { return lockCount_; }

 protected:
  BYTE* LockData() override { return block_; }
  void UnlockData() override {}
  bool Resize(DWORD sizeLow, DWORD sizeHigh) override;
  void FreeMemory() override;

 private:
  // Takes one region lock on [index, index + count) cut to the data size; the region is
  // described by region_.
  HRESULT LockRange(ULONG index, ULONG count);
  void UnlockRange();
  HRESULT Fail(HRESULT hr) { return zrmmReportError(CLSID_zrmmMemory, __uuidof(IzrmmMemory), hr); }

  BYTE* block_ = nullptr;
  ULONG capacity_ = 0;
  ULONG growBy_ = 0;
  ULONG lockCount_ = 0;
  SAFEARRAY region_ = {};
};
