// IStream over a block of memory that a client hands over: a global memory handle
// (CHGlobalStream), a byte array (CArrayStream) or the library's own heap block (zrmmMemory, see
// memory_object.h). CMemStream does the stream work; each kind only reaches, resizes and frees
// its block.
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <objidl.h>
#include <oleauto.h>

#include <mutex>

// IzrmmArrayStream, which the graph builder also asks streams for.
#include "graph/internal_filter_interfaces.h"

// The MIME type of a stream's data, as the system's content sniffing finds it.
ZR_INTERFACE(IzrmmMemoryStream, "E00DA796-9113-48E5-A0FD-597AF530CCCC") : public IUnknown {
  // The text is the caller's (CoTaskMemFree).
  STDMETHOD(GetMimeType)(LPWSTR * ppMime) PURE;
};

ZR_INTERFACE(IzrmmHGlobalStream, "420F06C4-450E-4D21-975A-DCD55E125455") : public IUnknown {
  // own: the stream frees the handle when it lets go of it.
  STDMETHOD(SetHGlobal)(HGLOBAL hGlobal, BOOL own) PURE;
  // The handle held now (no copy).
  STDMETHOD(GetHGlobal)(HGLOBAL * phGlobal) PURE;
};

// The mode bit that says the stream owns its block.
constexpr DWORD kMemStreamOwnsBlock = 0x04000000;  // STGM_DELETEONRELEASE

// The stream itself. Position and size are 64-bit; every kind keeps the size below 4 GiB.
// Every operation runs under the stream's (re-entrant) lock.
class CMemStream : public IStream, public IzrmmMemoryStream {
 public:
  // ISequentialStream / IStream
  STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* pNewPosition) override;
  STDMETHODIMP SetSize(ULARGE_INTEGER newSize) override;
  STDMETHODIMP CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override;
  STDMETHODIMP Commit(DWORD flags) override;
  STDMETHODIMP Revert() override;
  STDMETHODIMP LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD lockType) override;
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD lockType) override;
  STDMETHODIMP Stat(STATSTG* pstatstg, DWORD flags) override;
  STDMETHODIMP Clone(IStream** ppstm) override;
  // IzrmmMemoryStream
  STDMETHODIMP GetMimeType(LPWSTR* ppMime) override;

  ULONGLONG Size() const { return size_; }
  DWORD Mode() const { return mode_; }

 protected:
  CMemStream() = default;
  virtual ~CMemStream() = default;

  // The first byte of the block, made accessible (null when there is none or access fails).
  virtual BYTE* LockData() = 0;
  virtual void UnlockData() = 0;
  // The block resized to newSize; false leaves everything as it was.
  virtual bool Resize(DWORD sizeLow, DWORD sizeHigh) = 0;
  // Lets go of the block (frees it when owned); ends with the base version.
  virtual void FreeMemory();
  virtual void SetState(DWORD sizeLow, DWORD sizeHigh, DWORD mode);

  std::recursive_mutex lock_;
  LONGLONG position_ = 0;
  ULONGLONG size_ = 0;
  DWORD mode_ = STGM_READWRITE;

 private:
  bool CanRead() const;
  bool CanWrite() const;
};

// A stream over a global memory handle.
class ATL_NO_VTABLE CHGlobalStream : public CComObjectRootEx<CComMultiThreadModel>,
                                     public CMemStream,
                                     public IzrmmHGlobalStream {
 public:
  BEGIN_COM_MAP(CHGlobalStream)
  COM_INTERFACE_ENTRY(IStream)
  COM_INTERFACE_ENTRY(ISequentialStream)
  COM_INTERFACE_ENTRY(IzrmmMemoryStream)
  COM_INTERFACE_ENTRY(IzrmmHGlobalStream)
  END_COM_MAP()

  // A new stream with one reference.
  static HRESULT Create(IzrmmHGlobalStream** ppStream);

  void FinalRelease();

  STDMETHODIMP SetHGlobal(HGLOBAL hGlobal, BOOL own) override;
  STDMETHODIMP GetHGlobal(HGLOBAL* phGlobal) override;

 protected:
  BYTE* LockData() override;
  void UnlockData() override;
  bool Resize(DWORD sizeLow, DWORD sizeHigh) override;
  void FreeMemory() override;

 private:
  HGLOBAL hGlobal_ = nullptr;
};

// A stream over a SAFEARRAY of bytes.
class ATL_NO_VTABLE CArrayStream : public CComObjectRootEx<CComMultiThreadModel>,
                                   public CMemStream,
                                   public IzrmmArrayStream {
 public:
  BEGIN_COM_MAP(CArrayStream)
  COM_INTERFACE_ENTRY(IStream)
  COM_INTERFACE_ENTRY(ISequentialStream)
  COM_INTERFACE_ENTRY(IzrmmMemoryStream)
  COM_INTERFACE_ENTRY(IzrmmArrayStream)
  END_COM_MAP()

  static HRESULT Create(IzrmmArrayStream** ppStream);

  void FinalRelease();

  STDMETHODIMP SetArray(SAFEARRAY* psa, BOOL own) override;
  STDMETHODIMP GetArray(SAFEARRAY** ppsa) override;

 protected:
  BYTE* LockData() override;
  void UnlockData() override;
  bool Resize(DWORD sizeLow, DWORD sizeHigh) override;
  void FreeMemory() override;

 private:
  SAFEARRAY* array_ = nullptr;
};
