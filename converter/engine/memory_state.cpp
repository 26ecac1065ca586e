/*
 * Keeps a block of settings bytes in a COM memory object and moves it to and from an archive.
 * Storing copies the object's bytes into a vector and writes that as a record; loading clears the
 * object, reads the record into a vector and only then fills the object. The record functions are
 * static and work on the vector alone, so they need no memory object.
 */
#include "engine/memory_state.h"

#include <atlbase.h>

#include <algorithm>

#include "core/exception.h"
#include "media/memory_object.h"

namespace {

void Check(HRESULT hr) {
  if (FAILED(hr)) throw CZRHRFailedException(hr, nullptr, TRUE);
}

// A VT_UI1 array of n bytes, copied from data when given.
CComVariant MakeByteArray(LONG n, const BYTE* data) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(n));
  if (!array) throw CZRHRFailedException(E_OUTOFMEMORY, nullptr, TRUE);
  if (data && n > 0) {
    void* p = nullptr;
    HRESULT hr = SafeArrayAccessData(array, &p);
    if (FAILED(hr)) {
      // No variant owns the array yet, so it must be destroyed before Check throws.
      SafeArrayDestroy(array);
      Check(hr);
    }
    std::copy(data, data + n, static_cast<BYTE*>(p));
    SafeArrayUnaccessData(array);
  }
  CComVariant v;
  v.vt = VT_ARRAY | VT_UI1;
  v.parray = array;
  return v;
}

// Stored lengths are read in steps: a damaged length cannot ask for more memory than the archive
// holds bytes.
constexpr UINT kReadStep = 65536;

}  // namespace

CZRMemoryState::CZRMemoryState() {
  Check(CoCreateInstance(CLSID_zrmmMemory, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IzrmmMemory),
                         reinterpret_cast<void**>(&m_pMemory)));
}

CZRMemoryState::~CZRMemoryState() {
  if (m_pMemory) m_pMemory->Release();
}

void CZRMemoryState::Clear() { Check(m_pMemory->put_BufferSize(0)); }

LONG CZRMemoryState::GetSize() {
  LONG size = 0;
  Check(m_pMemory->get_BufferSize(&size));
  return size;
}

// Rewinds so that the receiver reads from the first byte. The position belongs to the shared
// object, so a reader still holding it is rewound too.
IzrmmMemory* CZRMemoryState::GetMemory() {
  CComQIPtr<IStream> stream(m_pMemory);
  if (stream) {
    LARGE_INTEGER start{};
    Check(stream->Seek(start, STREAM_SEEK_SET, nullptr));
  }
  m_pMemory->AddRef();
  return m_pMemory;
}

// Leaves data as it was when nothing is held, so callers pass an empty vector.
void CZRMemoryState::ReadData(std::vector<BYTE>& data) {
  LONG size = GetSize();
  if (size < 1) return;
  CComQIPtr<IStream> stream(m_pMemory);
  if (stream) {
    LARGE_INTEGER start{};
    Check(stream->Seek(start, STREAM_SEEK_SET, nullptr));
  }
  // The array is made at full size beforehand, for CopyData to fill.
  CComVariant array = MakeByteArray(size, nullptr);
  Check(m_pMemory->CopyData(0, size, &array));
  void* p = nullptr;
  Check(SafeArrayAccessData(array.parray, &p));
  data.assign(static_cast<BYTE*>(p), static_cast<BYTE*>(p) + size);
  SafeArrayUnaccessData(array.parray);
}

void CZRMemoryState::WriteData(LONG length, const BYTE* data) {
  Clear();
  if (length < 1) return;
  Check(m_pMemory->put_BufferSize(length));
  Check(m_pMemory->SetData(0, length, MakeByteArray(length, data)));
}

// A length of 100000 is read as 65536 and then 34464 bytes. A length of 2000000000 with 10 bytes
// left grows the vector by one step, reads short and throws.
void CZRMemoryState::ReadRecord(CArchive& ar, std::vector<BYTE>& data) {
  data.clear();
  INT32 length = 0;
  ar >> length;
  while (length > 0 && data.size() < static_cast<size_t>(length)) {
    UINT step = static_cast<UINT>(std::min<size_t>(kReadStep, static_cast<size_t>(length) - data.size()));
    size_t at = data.size();
    data.resize(at + step);
    if (ar.Read(data.data() + at, step) != step) AfxThrowArchiveException(CArchiveException::endOfFile);
  }
}

void CZRMemoryState::WriteRecord(CArchive& ar, const std::vector<BYTE>& data) {
  ar << static_cast<INT32>(data.size());
  if (!data.empty()) ar.Write(data.data(), static_cast<UINT>(data.size()));
}

void CZRMemoryState::Serialize(CArchive& ar) {
  std::vector<BYTE> data;
  if (ar.IsStoring()) {
    ReadData(data);
    WriteRecord(ar, data);
    return;
  }
  try {
    Clear();
    ReadRecord(ar, data);
    if (!data.empty()) WriteData(static_cast<LONG>(data.size()), data.data());
  } catch (...) {
    // A second failure while clearing is swallowed, so the rethrow below passes on the error that
    // stopped the load.
    try {
      Clear();
    } catch (...) {
    }
    throw;
  }
}
