// File writer: one input pin taking a byte stream (MEDIATYPE_Stream) whose samples carry their
// file offset as start time; IFileSinkFilter2 names the file. The input pin also answers
// IStream, so a multiplexer can seek, write and read back.
//
// Also here: PositionedOutput, the writing half that the multiplexers share: positioned writes
// delivered as samples while streaming, or through the downstream pin's IStream when stopped.
#pragma once

#include <streams.h>

#include <string>
#include <vector>

namespace zrdshow {

class FileWriter;

class FileWriterInput final : public CBaseInputPin, public IStream {
 public:
  FileWriterInput(FileWriter* filter, CCritSec* lock, HRESULT* phr);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  // Writes the sample's bytes at its start time (an offset in bytes); a sample without a time
  // follows the previous one.
  STDMETHODIMP Receive(IMediaSample* pSample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;

  // IStream over the file being written. While the filter is stopped these open the current
  // file (without truncating it) and keep it open until Commit.
  STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
  STDMETHODIMP Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
  STDMETHODIMP SetSize(ULARGE_INTEGER libNewSize) override;
  STDMETHODIMP CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override;
  STDMETHODIMP Commit(DWORD grfCommitFlags) override;
  STDMETHODIMP Revert() override;
  STDMETHODIMP LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
  STDMETHODIMP Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;
  STDMETHODIMP Clone(IStream** ppstm) override;

 private:
  FileWriter* writer_;
};

// Sinks that write a byte stream into a file derive from it with their own class and the
// streams they take.
class FileWriter : public CBaseFilter, public IFileSinkFilter2 {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
  FileWriter(LPUNKNOWN pUnk, HRESULT* phr, const CLSID& clsid = CLSID_FileWriter);
  ~FileWriter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &input_ : nullptr; }

  // Opens (creates) the file on the way out of Stopped; a failure to open fails the call.
  STDMETHODIMP Pause() override;
  // Writes what is buffered and closes the file.
  STDMETHODIMP Stop() override;

  // IFileSinkFilter / IFileSinkFilter2
  STDMETHODIMP SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP SetMode(DWORD dwFlags) override;
  STDMETHODIMP GetMode(DWORD* pdwFlags) override;

  // The byte streams the input takes: any MEDIATYPE_Stream.
  virtual HRESULT CheckStream(const CMediaType* pmt);

  // ---- used by the input pin (under ioLock_) ----
  // Writes at an offset through the write buffer; the error of a failed write.
  HRESULT WriteAt(LONGLONG offset, const BYTE* data, size_t size);
  HRESULT ReadAt(LONGLONG offset, BYTE* data, size_t size, size_t* got);
  HRESULT FlushBuffer();
  // Opens the file for the stream interface while stopped (no truncation).
  HRESULT EnsureOpenForStream();
  HRESULT CloseFile();
  LONGLONG FileSize();
  // Reports a write failure once per run (EC_ERRORABORT).
  void ReportError(HRESULT hr);

  CCritSec* ioLock() { return &ioLock_; }
  LONGLONG streamPos_ = 0;  // IStream position
  LONGLONG nextOffset_ = 0;  // where an untimed sample goes

 private:
  HRESULT OpenFile(bool truncate);

  CCritSec lock_;
  CCritSec ioLock_;
  FileWriterInput input_;
  std::u16string name_;
  AM_MEDIA_TYPE* nameType_ = nullptr;
  DWORD mode_ = 0;
  int fd_ = -1;
  std::vector<BYTE> buffer_;
  LONGLONG bufferOffset_ = 0;  // file offset of buffer_[0]
  bool errorReported_ = false;
};

// Positioned writing into a byte-stream input downstream: while streaming, bytes go out as
// samples from the output pin's allocator whose start time is their offset; otherwise (after
// the downstream filter stopped) through the peer's IStream. Chunks are gathered with
// Begin/Append/End so that one chunk travels in as few samples as possible.
class PositionedOutput {
 public:
  explicit PositionedOutput(CBaseOutputPin* pin) : pin_(pin) {}
  ~PositionedOutput();
  // Samples while streaming; the stream interface otherwise.
  void SetStreaming(bool streaming);
  HRESULT Begin(LONGLONG offset);
  HRESULT Append(const void* data, size_t size);
  HRESULT End();
  HRESULT WriteAt(LONGLONG offset, const void* data, size_t size);
  // Lets the downstream file go (IStream::Commit) after writing while stopped.
  void Commit();
  HRESULT error() const { return error_; }
  void ClearError() { error_ = S_OK; }

 private:
  HRESULT DeliverCurrent();
  CBaseOutputPin* pin_;
  bool streaming_ = false;
  IMediaSample* sample_ = nullptr;
  BYTE* data_ = nullptr;
  LONG capacity_ = 0, used_ = 0;
  LONGLONG sampleOffset_ = 0;
  LONGLONG offset_ = 0;  // where the next appended byte goes
  IStream* stream_ = nullptr;
  HRESULT error_ = S_OK;
};

}  // namespace zrdshow
