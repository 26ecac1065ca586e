/*
 * Copies COM streams into archives and back as length-prefixed blocks. Writing measures the stream
 * by seeking to its end, rewinds it and passes the bytes on through one buffer; reading fills a
 * new memory stream piece by piece and rewinds it for the caller. Both directions move the
 * stream's seek position, and Check turns failed calls into exceptions.
 */
#include "storage/stream_block.h"

#include <vector>

#include "core/exception.h"

namespace {

void Check(HRESULT hr) {
  if (FAILED(hr)) throw CZRHRFailedException(hr);
}

// Releases the stream unless it is handed out.
struct StreamHolder {
  IStream* p = nullptr;
  ~StreamHolder() {
    if (p) p->Release();
  }
  IStream* Detach() {
    IStream* r = p;
    p = nullptr;
    return r;
  }
};

}  // namespace

IStream* CreateMemoryStream() {
  IStream* stream = nullptr;
  Check(CreateStreamOnHGlobal(nullptr, TRUE, &stream));
  return stream;
}

void SeekToBegin(IStream* stream) {
  LARGE_INTEGER zero{};
  Check(stream->Seek(zero, STREAM_SEEK_SET, nullptr));
}

ULONGLONG GetStreamSize(IStream* stream) {
  LARGE_INTEGER zero{};
  ULARGE_INTEGER end{};
  Check(stream->Seek(zero, STREAM_SEEK_END, &end));
  return end.QuadPart;
}

void WriteStreamToArchive(CArchive& ar, IStream* stream) {
  ULONGLONG size = GetStreamSize(stream);
  // IStream::Read and CArchive::Write take 32-bit counts, which a larger size would not fit.
  if (size >= 0x100000000ULL) throw CZRHRFailedException(E_FAIL);
  ar << size;
  if (size == 0) return;
  SeekToBegin(stream);
  std::vector<BYTE> buffer(static_cast<size_t>(size));
  ULONG read = 0;
  Check(stream->Read(buffer.data(), static_cast<ULONG>(size), &read));
  // A short read can still return a success code, so Check alone would miss it.
  if (read != size) throw CZRHRFailedException(E_FAIL);
  ar.Write(buffer.data(), static_cast<UINT>(size));
}

IStream* ReadStreamFromArchive(CArchive& ar) {
  ULONGLONG size = 0;
  ar >> size;
  if (size == 0) return nullptr;
  // A length beyond the data is damage: refused before anything is read.
  if (size > ar.GetBytesLeft()) AfxThrowArchiveException(CArchiveException::endOfFile);
  // Owns the stream while the loop below may throw; Detach hands it over after the final seek has
  // succeeded.
  StreamHolder stream;
  stream.p = CreateMemoryStream();
  // In pieces, so that a damaged length runs into the end of the data before much is allocated.
  std::vector<BYTE> piece;
  for (ULONGLONG done = 0; done < size;) {
    UINT step = static_cast<UINT>(size - done < 65536 ? size - done : 65536);
    piece.resize(step);
    if (ar.Read(piece.data(), step) != step) AfxThrowArchiveException(CArchiveException::endOfFile);
    ULONG written = 0;
    Check(stream.p->Write(piece.data(), step, &written));
    if (written != step) throw CZRHRFailedException(E_FAIL);
    done += step;
  }
  SeekToBegin(stream.p);
  return stream.Detach();
}
