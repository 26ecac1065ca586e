// File writer and the positioned output the multiplexers write through.
#include "filewriter.h"

#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <win32/files.h>
#include <win32/text.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dshow_server.h"

namespace zrdshow {

namespace {

// A run of adjacent small writes becomes one pwrite of up to 1 MiB. WriteAt reserves this much up
// front, and it sends any single write of this size or more straight to the file.
constexpr size_t kWriteBuffer = 1 << 20;  // bytes gathered before a write to disk

HRESULT ErrnoResult(int e) { return HRESULT_FROM_WIN32(win32::ErrorFromErrno(e)); }

// The pin table points at kStream and the caller gets a pointer to kPins, so both are static and
// outlive the call.
SystemFilterPins FileWriterPins() {
  static const REGPINTYPES kStream = {&MEDIATYPE_Stream, &GUID_NULL};
  static const REGFILTERPINS2 kPins[] = {{REG_PINFLAG_B_RENDERER, 1, 1, &kStream, 0, nullptr, &GUID_NULL}};
  return {kPins, 1};
}

const SystemClass g_fileWriter(CLSID_FileWriter, u"File writer", CreateObject<FileWriter::CreateInstance>,
                               MERIT_DO_NOT_USE, FileWriterPins);

}  // namespace

// ---- input pin ----

FileWriterInput::FileWriterInput(FileWriter* filter, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin(NAME("File writer input"), filter, lock, phr, u"in"), writer_(filter) {}

// ISequentialStream is answered with the same IStream pointer, since IStream derives from it.
// Other interfaces fall through to the base pin.
STDMETHODIMP FileWriterInput::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (IsEqualIID(riid, IID_IStream) || IsEqualIID(riid, IID_ISequentialStream))
    return GetInterface(static_cast<IStream*>(this), ppv);
  return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT FileWriterInput::CheckMediaType(const CMediaType* pmt) { return writer_->CheckStream(pmt); }

// Four buffers of 256 KiB add up to 1 MiB, the same amount that kWriteBuffer gathers. Alignment 1
// and no prefix mean that the writer places no demand on the memory.
STDMETHODIMP FileWriterInput::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) {
  CheckPointer(pProps, E_POINTER);
  pProps->cBuffers = 4;
  pProps->cbBuffer = 256 * 1024;
  pProps->cbAlign = 1;
  pProps->cbPrefix = 0;
  return S_OK;
}

// Turns a sample into a positioned write: the start time is a byte offset, not a clock time. With
// nextOffset_ at 4096, an untimed sample of 100 bytes lands at 4096 and moves nextOffset_ to 4196;
// a timed one moves it to its own end instead.
STDMETHODIMP FileWriterInput::Receive(IMediaSample* pSample) {
  HRESULT hr = CBaseInputPin::Receive(pSample);
  // The base class gives S_FALSE while flushing, so the test is against S_OK rather than FAILED;
  // otherwise flushed samples would be written.
  if (hr != S_OK) return hr;
  BYTE* data = nullptr;
  pSample->GetPointer(&data);
  LONG length = pSample->GetActualDataLength();
  if (length < 0 || (length > 0 && !data)) return E_INVALIDARG;
  // ioLock_ guards the descriptor, the write buffer and both positions, which the IStream methods
  // use too.
  CAutoLock io(writer_->ioLock());
  LONGLONG offset = writer_->nextOffset_;
  REFERENCE_TIME start = 0, stop = 0;
  if (SUCCEEDED(pSample->GetTime(&start, &stop))) {
    if (start < 0) return E_INVALIDARG;
    offset = start;
  }
  hr = writer_->WriteAt(offset, data, size_t(length));
  if (FAILED(hr)) {
    writer_->ReportError(hr);
    return hr;
  }
  // Moved only after the write succeeds, so a refused sample leaves the position for untimed data
  // unchanged.
  writer_->nextOffset_ = offset + length;
  return S_OK;
}

// Pushes the buffered bytes to the file before EC_COMPLETE goes out, so a listener that reacts to
// the event finds them there. The file itself stays open until Stop.
STDMETHODIMP FileWriterInput::EndOfStream() {
  {
    // The filter lock is held just for the state test and let go before ioLock_ is taken, so state
    // changes do not wait for the disk write below.
    CAutoLock lock(m_pLock);
    if (IsFlushing() || IsStopped()) return S_OK;
  }
  HRESULT hr;
  {
    CAutoLock io(writer_->ioLock());
    hr = writer_->FlushBuffer();
  }
  if (FAILED(hr)) {
    writer_->ReportError(hr);
    return hr;
  }
  writer_->NotifyEvent(EC_COMPLETE, S_OK, 0);
  return S_OK;
}

STDMETHODIMP FileWriterInput::BeginFlush() { return CBaseInputPin::BeginFlush(); }
STDMETHODIMP FileWriterInput::EndFlush() { return CBaseInputPin::EndFlush(); }

// Reads at the shared stream position and advances it by what was really read. Hitting the end of
// the file is no error: asking for 100 bytes with 40 left gives S_FALSE and a count of 40.
STDMETHODIMP FileWriterInput::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  if (pcbRead) *pcbRead = 0;
  if (!pv && cb) return STG_E_INVALIDPOINTER;
  CAutoLock io(writer_->ioLock());
  HRESULT hr = writer_->EnsureOpenForStream();
  if (FAILED(hr)) return hr;
  size_t got = 0;
  hr = writer_->ReadAt(writer_->streamPos_, static_cast<BYTE*>(pv), cb, &got);
  if (FAILED(hr)) return hr;
  writer_->streamPos_ += LONGLONG(got);
  if (pcbRead) *pcbRead = ULONG(got);
  return got == cb ? S_OK : S_FALSE;
}

// All or nothing for the caller: on failure the count stays 0 and streamPos_ does not move. The
// bytes may still sit in the write buffer on success, so a disk error can surface in a later call.
STDMETHODIMP FileWriterInput::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  if (pcbWritten) *pcbWritten = 0;
  if (!pv && cb) return STG_E_INVALIDPOINTER;
  CAutoLock io(writer_->ioLock());
  HRESULT hr = writer_->EnsureOpenForStream();
  if (FAILED(hr)) return hr;
  hr = writer_->WriteAt(writer_->streamPos_, static_cast<const BYTE*>(pv), cb);
  if (FAILED(hr)) {
    writer_->ReportError(hr);
    return hr;
  }
  writer_->streamPos_ += cb;
  if (pcbWritten) *pcbWritten = cb;
  return S_OK;
}

STDMETHODIMP FileWriterInput::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) {
  CAutoLock io(writer_->ioLock());
  LONGLONG base = 0;
  switch (dwOrigin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = writer_->streamPos_; break;
    // Only this origin needs the file open, because the size includes what is on disk. The other
    // two just compute a position.
    case STREAM_SEEK_END: {
      HRESULT hr = writer_->EnsureOpenForStream();
      if (FAILED(hr)) return hr;
      base = writer_->FileSize();
      break;
    }
    default: return STG_E_INVALIDFUNCTION;
  }
  LONGLONG pos = base + dlibMove.QuadPart;
  // A position before the start is refused and the old one kept. One beyond the end is accepted;
  // the file grows only when something is written there.
  if (pos < 0) return STG_E_INVALIDFUNCTION;
  writer_->streamPos_ = pos;
  if (plibNewPosition) plibNewPosition->QuadPart = ULONGLONG(pos);
  return S_OK;
}

STDMETHODIMP FileWriterInput::SetSize(ULARGE_INTEGER) { return E_NOTIMPL; }
STDMETHODIMP FileWriterInput::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) { return E_NOTIMPL; }

// While stopped, this ends the stream session and closes the file that EnsureOpenForStream opened.
// In the other states it only flushes, because Receive still needs the descriptor. A flush error
// takes precedence over a close error.
STDMETHODIMP FileWriterInput::Commit(DWORD) {
  CAutoLock io(writer_->ioLock());
  HRESULT hr = writer_->FlushBuffer();
  if (IsStopped()) {
    HRESULT c = writer_->CloseFile();
    if (SUCCEEDED(hr)) hr = c;
  }
  return hr;
}

STDMETHODIMP FileWriterInput::Revert() { return E_NOTIMPL; }
STDMETHODIMP FileWriterInput::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }
STDMETHODIMP FileWriterInput::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }

STDMETHODIMP FileWriterInput::Stat(STATSTG* pstatstg, DWORD) {
  CheckPointer(pstatstg, STG_E_INVALIDPOINTER);
  // Zeroing the structure also leaves the name pointer null, so a caller that frees it has nothing
  // to free.
  std::memset(pstatstg, 0, sizeof *pstatstg);
  CAutoLock io(writer_->ioLock());
  HRESULT hr = writer_->EnsureOpenForStream();
  if (FAILED(hr)) return hr;
  pstatstg->type = STGTY_STREAM;
  pstatstg->cbSize.QuadPart = ULONGLONG(writer_->FileSize());
  return S_OK;
}

STDMETHODIMP FileWriterInput::Clone(IStream** ppstm) {
  if (ppstm) *ppstm = nullptr;
  return E_NOTIMPL;
}

// ---- filter ----

CUnknown* WINAPI FileWriter::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  FileWriter* f = new (std::nothrow) FileWriter(pUnk, phr);
  if (!f && phr) *phr = E_OUTOFMEMORY;
  return f;
}

// The pin is given lock_, so its m_pLock and the filter's own lock are the same object. ioLock_ is
// separate; where both are held, lock_ is taken first.
FileWriter::FileWriter(LPUNKNOWN pUnk, HRESULT* phr, const CLSID& clsid)
    : CBaseFilter(NAME("File writer"), pUnk, &lock_, clsid), input_(this, &lock_, phr) {}

HRESULT FileWriter::CheckStream(const CMediaType* pmt) {
  return IsEqualGUID(*pmt->Type(), MEDIATYPE_Stream) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

FileWriter::~FileWriter() {
  {
    CAutoLock io(&ioLock_);
    FlushBuffer();
    CloseFile();
  }
  if (nameType_) DeleteMediaType(nameType_);
}

STDMETHODIMP FileWriter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (IsEqualIID(riid, IID_IFileSinkFilter)) return GetInterface(static_cast<IFileSinkFilter*>(this), ppv);
  if (IsEqualIID(riid, IID_IFileSinkFilter2)) return GetInterface(static_cast<IFileSinkFilter2*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

// Allowed only while stopped, since a running file cannot be renamed under its writer. The media
// type is copied before anything changes, so running out of memory leaves the old name and type in
// force.
STDMETHODIMP FileWriter::SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) {
  CheckPointer(pszFileName, E_POINTER);
  CAutoLock lock(&lock_);
  if (m_State != State_Stopped) return VFW_E_WRONG_STATE;
  AM_MEDIA_TYPE* copy = nullptr;
  if (pmt) {
    copy = CreateMediaType(pmt);
    if (!copy) return E_OUTOFMEMORY;
  }
  {
    CAutoLock io(&ioLock_);
    // Buffered bytes belong to the old name, so they are written and that file closed before name_
    // changes.
    FlushBuffer();
    CloseFile();
  }
  name_ = pszFileName;
  if (nameType_) DeleteMediaType(nameType_);
  nameType_ = copy;
  return S_OK;
}

// Hands out copies that the caller must free, the name with CoTaskMemFree. Without a name it
// succeeds with a null string; without a stored type it reports plain MEDIATYPE_Stream.
STDMETHODIMP FileWriter::GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) {
  CheckPointer(ppszFileName, E_POINTER);
  *ppszFileName = nullptr;
  CAutoLock lock(&lock_);
  if (pmt) {
    std::memset(pmt, 0, sizeof *pmt);
    if (nameType_) {
      HRESULT hr = CopyMediaType(pmt, nameType_);
      if (FAILED(hr)) return hr;
    } else {
      pmt->majortype = MEDIATYPE_Stream;
    }
  }
  if (name_.empty()) return S_OK;
  // Counts the terminator: "a.avi" needs six OLECHARs, not five.
  size_t bytes = (name_.size() + 1) * sizeof(OLECHAR);
  auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
  if (!out) return E_OUTOFMEMORY;
  std::memcpy(out, name_.c_str(), bytes);
  *ppszFileName = out;
  return S_OK;
}

STDMETHODIMP FileWriter::SetMode(DWORD dwFlags) {
  if (dwFlags & ~DWORD(AM_FILE_OVERWRITE)) return E_INVALIDARG;
  CAutoLock lock(&lock_);
  // Takes effect at the next Pause out of Stopped, where it decides whether an existing file is
  // truncated.
  mode_ = dwFlags;
  return S_OK;
}

STDMETHODIMP FileWriter::GetMode(DWORD* pdwFlags) {
  CheckPointer(pdwFlags, E_POINTER);
  CAutoLock lock(&lock_);
  *pdwFlags = mode_;
  return S_OK;
}

STDMETHODIMP FileWriter::Pause() {
  CAutoLock lock(&lock_);
  // Only the step out of Stopped opens the file. Going from running to paused must not, as that
  // would reopen it and reset the positions in mid-stream. An unconnected filter changes state
  // without touching the disk.
  if (m_State == State_Stopped && input_.IsConnected()) {
    if (name_.empty()) return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    CAutoLock io(&ioLock_);
    // A stream user may have left the file open without Commit, so its bytes are saved and the
    // descriptor closed before OpenFile replaces fd_.
    FlushBuffer();
    CloseFile();
    HRESULT hr = OpenFile((mode_ & AM_FILE_OVERWRITE) != 0);
    // Returning before the base class call keeps the filter in Stopped when the file cannot be
    // opened.
    if (FAILED(hr)) return hr;
    errorReported_ = false;
    nextOffset_ = 0;
    streamPos_ = 0;
  }
  return CBaseFilter::Pause();
}

STDMETHODIMP FileWriter::Stop() {
  HRESULT hr;
  {
    CAutoLock lock(&lock_);
    // The state changes first so that the pin refuses new samples. Taking ioLock_ afterwards waits
    // for a write already under way, and only then is the rest flushed and the file closed.
    hr = CBaseFilter::Stop();
  }
  CAutoLock io(&ioLock_);
  HRESULT f = FlushBuffer();
  // A failed last write is reported as an event; the return value remains that of the base class.
  if (FAILED(f)) ReportError(f);
  CloseFile();
  return hr;
}

HRESULT FileWriter::OpenFile(bool truncate) {
  std::string path = win32::Utf16ToUtf8(name_);
  // A symbolic link at the name is never written through.
  int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (truncate ? O_TRUNC : 0);
  int fd = ::open(path.c_str(), flags, 0666);
  // With O_CREAT a missing name can only be a missing folder.
  if (fd < 0) return errno == ENOENT ? HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) : ErrnoResult(errno);
  fd_ = fd;
  buffer_.clear();
  bufferOffset_ = 0;
  return S_OK;
}

HRESULT FileWriter::EnsureOpenForStream() {
  if (fd_ >= 0) return S_OK;
  if (name_.empty()) return E_UNEXPECTED;
  // Without truncation, so a multiplexer can patch a header into the file that streaming has just
  // finished.
  return OpenFile(false);
}

// Drops whatever is still buffered, so callers run FlushBuffer first. Closing an already closed
// file succeeds.
HRESULT FileWriter::CloseFile() {
  if (fd_ < 0) return S_OK;
  int r = ::close(fd_);
  fd_ = -1;
  buffer_.clear();
  return r == 0 ? S_OK : ErrnoResult(errno);
}

namespace {

// Repeats pwrite until all bytes are out, as one call may take only part: if 600 of 1000 bytes go
// at offset 0, the next pass writes 400 at 600. An interrupted call is retried, and a result of 0
// ends the loop as a full disk.
HRESULT WriteAll(int fd, LONGLONG offset, const BYTE* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::pwrite(fd, data, size, off_t(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrnoResult(errno);
    }
    if (n == 0) return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    data += n;
    size -= size_t(n);
    offset += n;
  }
  return S_OK;
}

}  // namespace

HRESULT FileWriter::FlushBuffer() {
  if (buffer_.empty()) return S_OK;
  if (fd_ < 0) {
    buffer_.clear();
    return E_UNEXPECTED;
  }
  HRESULT hr = WriteAll(fd_, bufferOffset_, buffer_.data(), buffer_.size());
  // Emptied whether or not the write succeeded, so failed bytes are not tried again and the error
  // is returned once.
  buffer_.clear();
  return hr;
}

// Gathers writes that continue the buffer and flushes before any other, so bytes reach the file in
// call order and a later overwrite wins. With 24 bytes buffered from offset 1000, a write at 1024
// is appended, while one at 1000 first flushes those 24 and then starts a new buffer.
HRESULT FileWriter::WriteAt(LONGLONG offset, const BYTE* data, size_t size) {
  if (fd_ < 0) return E_UNEXPECTED;
  if (size == 0) return S_OK;
  if (buffer_.capacity() < kWriteBuffer) buffer_.reserve(kWriteBuffer);
  bool follows = !buffer_.empty() && offset == bufferOffset_ + LONGLONG(buffer_.size());
  if (follows && buffer_.size() + size <= kWriteBuffer) {
    buffer_.insert(buffer_.end(), data, data + size);
    return S_OK;
  }
  HRESULT hr = FlushBuffer();
  if (FAILED(hr)) return hr;
  if (size >= kWriteBuffer) return WriteAll(fd_, offset, data, size);
  bufferOffset_ = offset;
  buffer_.assign(data, data + size);
  return S_OK;
}

HRESULT FileWriter::ReadAt(LONGLONG offset, BYTE* data, size_t size, size_t* got) {
  *got = 0;
  // pread sees only the file, so pending bytes must go out first or a multiplexer would read stale
  // data.
  HRESULT hr = FlushBuffer();
  if (FAILED(hr)) return hr;
  while (*got < size) {
    ssize_t n = ::pread(fd_, data + *got, size - *got, off_t(offset + LONGLONG(*got)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrnoResult(errno);
    }
    // End of file: the call still succeeds and *got tells how much there was.
    if (n == 0) break;
    *got += size_t(n);
  }
  return S_OK;
}

LONGLONG FileWriter::FileSize() {
  struct stat st {};
  LONGLONG size = (fd_ >= 0 && ::fstat(fd_, &st) == 0) ? LONGLONG(st.st_size) : 0;
  // Buffered bytes may reach past the end on disk. A file of 4096 bytes with 200 buffered from
  // offset 4000 counts as 4200.
  if (!buffer_.empty()) size = std::max(size, bufferOffset_ + LONGLONG(buffer_.size()));
  return size;
}

// One failure tends to bring more, so just the first is sent; Pause clears the flag when a new run
// opens its file.
void FileWriter::ReportError(HRESULT hr) {
  if (errorReported_) return;
  errorReported_ = true;
  NotifyEvent(EC_ERRORABORT, hr, 0);
}

// ---- positioned output ----

PositionedOutput::~PositionedOutput() {
  if (sample_) sample_->Release();
  if (stream_) stream_->Release();
}

// Starts a fresh session in either mode: a partly filled sample is released undelivered, the
// cached stream is let go and the kept error is cleared. Call End first if gathered bytes still
// matter.
void PositionedOutput::SetStreaming(bool streaming) {
  if (sample_) {
    sample_->Release();
    sample_ = nullptr;
  }
  streaming_ = streaming;
  error_ = S_OK;
  if (stream_) {
    stream_->Release();
    stream_ = nullptr;
  }
}

HRESULT PositionedOutput::Begin(LONGLONG offset) {
  offset_ = offset;
  // Nothing is sent here while streaming; Append compares offset_ with the end of the current
  // sample and notices a jump.
  if (streaming_) return S_OK;
  if (!stream_) {
    IPin* peer = pin_->GetConnected();
    if (!peer) return VFW_E_NOT_CONNECTED;
    // The stream is fetched once and kept for later calls until Commit or SetStreaming releases
    // it.
    HRESULT hr = peer->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream_));
    if (FAILED(hr)) return error_ = hr;
  }
  LARGE_INTEGER at;
  at.QuadPart = offset;
  HRESULT hr = stream_->Seek(at, STREAM_SEEK_SET, nullptr);
  if (FAILED(hr)) error_ = hr;
  return hr;
}

HRESULT PositionedOutput::DeliverCurrent() {
  if (!sample_) return S_OK;
  IMediaSample* s = sample_;
  // Cleared before delivery, so the sample is handed on once even if Deliver fails.
  sample_ = nullptr;
  // The times carry the byte range: 300 bytes gathered from offset 5000 go out as 5000 to 5300,
  // which the file writer reads as its offset.
  REFERENCE_TIME start = sampleOffset_, stop = sampleOffset_ + used_;
  s->SetTime(&start, &stop);
  s->SetActualDataLength(used_);
  s->SetSyncPoint(TRUE);
  HRESULT hr = pin_->Deliver(s);
  s->Release();
  if (FAILED(hr) && SUCCEEDED(error_)) error_ = hr;
  return hr;
}

HRESULT PositionedOutput::Append(const void* data, size_t size) {
  // Errors stick: after the first failure nothing more is written until ClearError or
  // SetStreaming.
  if (FAILED(error_)) return error_;
  const BYTE* p = static_cast<const BYTE*>(data);
  if (!streaming_) {
    if (!stream_) return E_UNEXPECTED;
    while (size > 0) {
      // IStream::Write takes a 32-bit count, so larger blocks go in pieces of at most 1 GiB.
      ULONG n = ULONG(std::min<size_t>(size, 1u << 30));
      HRESULT hr = stream_->Write(p, n, nullptr);
      if (FAILED(hr)) return error_ = hr;
      p += n;
      size -= n;
      offset_ += n;
    }
    return S_OK;
  }
  while (size > 0) {
    // A sample leaves when it is full or when the next byte does not follow its last. With
    // 4096-byte samples, 5000 bytes from offset 0 fill one sample, and the remaining 904 start
    // another at 4096, which End delivers.
    if (sample_ && (used_ == capacity_ || sampleOffset_ + used_ != offset_)) {
      HRESULT hr = DeliverCurrent();
      if (FAILED(hr)) return hr;
    }
    if (!sample_) {
      HRESULT hr = pin_->GetDeliveryBuffer(&sample_, nullptr, nullptr, 0);
      if (FAILED(hr)) {
        sample_ = nullptr;
        return error_ = hr;
      }
      sample_->GetPointer(&data_);
      capacity_ = sample_->GetSize();
      used_ = 0;
      sampleOffset_ = offset_;
      if (capacity_ <= 0) return error_ = E_UNEXPECTED;
    }
    size_t n = std::min<size_t>(size, size_t(capacity_ - used_));
    std::memcpy(data_ + used_, p, n);
    used_ += LONG(n);
    p += n;
    size -= n;
    offset_ += LONGLONG(n);
  }
  return S_OK;
}

HRESULT PositionedOutput::End() {
  if (FAILED(error_)) return error_;
  // Delivers the partly filled sample. The stream interface has already received its bytes in
  // Append.
  if (streaming_) return DeliverCurrent();
  return S_OK;
}

HRESULT PositionedOutput::WriteAt(LONGLONG offset, const void* data, size_t size) {
  HRESULT hr = Begin(offset);
  if (FAILED(hr)) return hr;
  hr = Append(data, size);
  if (FAILED(hr)) return hr;
  return End();
}

// Does nothing while streaming, as stream_ is then null. Afterwards the next Begin asks the peer
// for its stream again.
void PositionedOutput::Commit() {
  if (stream_) {
    stream_->Commit(STGC_DEFAULT);
    stream_->Release();
    stream_ = nullptr;
  }
}

}  // namespace zrdshow
