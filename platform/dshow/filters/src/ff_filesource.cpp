// File Source (Async).
#include "ff_filesource.h"

#include <uuids.h>
#include <vfwmsgs.h>
#include <zr_sysfilters.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "dshow_internal.h"

namespace zrff {

// Serves a local file as a byte stream to a downstream filter that pulls it. Load opens the file
// on the pin, then settles the stream subtype from the caller's type or from the leading bytes,
// before a connection exists. Once connected, the reader either calls SyncRead directly or queues
// samples through Request and collects them with WaitForNext. Request does its reading on the
// calling thread, so the queue holds finished results. queueLock_ guards that queue and the
// flushing flag, and ready_ stays signalled while a result is queued or a flush is on.
GUID DetectStreamSubtype(const BYTE* h, size_t n) {
  auto at = [&](size_t off, const char* s) {
    size_t len = std::strlen(s);
    return off + len <= n && std::memcmp(h + off, s, len) == 0;
  };
  static const BYTE kAsf[] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11};
  if (at(0, "RIFF") && at(8, "AVI ")) return MEDIASUBTYPE_Avi;
  if (at(0, "RIFF") && at(8, "WAVE")) return MEDIASUBTYPE_WAVE;
  if (n >= 8 && std::memcmp(h, kAsf, 8) == 0) return MEDIASUBTYPE_Asf;
  // The fifth byte tells the two pack headers apart by its top two bits: 0x44 masked with 0xC0
  // gives 0x40, so MPEG-2; 0x21 gives 0, so MPEG-1.
  if (n >= 5 && h[0] == 0 && h[1] == 0 && h[2] == 1 && h[3] == 0xBA)
    return (h[4] & 0xC0) == 0x40 ? MEDIASUBTYPE_MPEG2_PROGRAM : MEDIASUBTYPE_MPEG1System;
  // One 0x47 proves little, so a second is required one 188-byte packet later; n must exceed 188
  // because h[188] is read.
  if (n > 188 && h[0] == 0x47 && h[188] == 0x47) return MEDIASUBTYPE_MPEG2_TRANSPORT;
  if (at(4, "ftyp")) return at(8, "qt  ") ? MEDIASUBTYPE_QTMovie : MEDIASUBTYPE_ZrMP4Stream;
  if (at(4, "moov") || at(4, "mdat") || at(4, "wide")) return MEDIASUBTYPE_QTMovie;
  if (at(0, "FLV")) return MEDIASUBTYPE_ZrFLVStream;
  if (at(0, "OggS")) return MEDIASUBTYPE_ZrOggStream;
  // Without an ID3 tag, an MPEG audio frame is known by its eleven set sync bits: the whole first
  // byte and the top three bits of the second.
  if (at(0, "ID3") || (n >= 2 && h[0] == 0xFF && (h[1] & 0xE0) == 0xE0)) return MEDIASUBTYPE_MPEG1Audio;
  if (n >= 4 && h[0] == 0x1F && h[1] == 0x07 && h[2] == 0x00 && (h[3] & 0x7F) == 0x3F) return MEDIASUBTYPE_ZrDVStream;
  if (n >= 4 && h[0] == 0 && h[1] == 0 && h[2] == 1 && h[3] == 0xB3) return MEDIASUBTYPE_ZrMPEGVideoStream;
  // The mask drops the two reference bits of the NAL header and keeps the type, so 0x67 becomes 7
  // (parameter set); type 9 is an access unit delimiter.
  if (n >= 5 && h[0] == 0 && h[1] == 0 && h[2] == 0 && h[3] == 1 && ((h[4] & 0x9F) == 7 || (h[4] & 0x9F) == 9))
    return MEDIASUBTYPE_ZrH264Stream;
  return GUID_NULL;
}

// ---- the pin ----

FileSourcePin::FileSourcePin(FileSource* filter, CCritSec* lock, HRESULT* phr)
    : CBasePin("File source output", filter, lock, phr, u"Output", PINDIR_OUTPUT) {}

// Results nobody collected still hold the reference taken in Request, which has to be given back
// here.
FileSourcePin::~FileSourcePin() {
  for (Done& d : done_) d.sample->Release();
  CloseFile();
}

void FileSourcePin::CloseFile() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

HRESULT FileSourcePin::OpenFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) : HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  struct stat st {};
  // Only regular files pass: a directory can be opened read-only too, and a pipe has neither a
  // size nor positions for pread.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  // The old descriptor is closed only after the new file has passed its checks, so a failed open
  // leaves the previous file in use.
  CloseFile();
  fd_ = fd;
  return S_OK;
}

STDMETHODIMP FileSourcePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (IsEqualIID(riid, IID_IAsyncReader)) return GetInterface(static_cast<IAsyncReader*>(this), ppv);
  return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT FileSourcePin::CheckMediaType(const CMediaType* pmt) {
  if (!IsEqualGUID(*pmt->Type(), MEDIATYPE_Stream)) return VFW_E_TYPE_NOT_ACCEPTED;
  // A null subtype from the peer counts as a wildcard; otherwise it must equal the one Load
  // settled on.
  if (IsEqualGUID(*pmt->Subtype(), GUID_NULL) || IsEqualGUID(*pmt->Subtype(), *type_.Subtype())) return S_OK;
  return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT FileSourcePin::GetMediaType(int iPosition, CMediaType* pmt) {
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  return pmt->Set(type_);
}

STDMETHODIMP FileSourcePin::RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* props,
                                             IMemAllocator** actual) {
  CheckPointer(props, E_POINTER);
  CheckPointer(actual, E_POINTER);
  *actual = nullptr;
  ALLOCATOR_PROPERTIES want = *props;
  if (want.cbAlign <= 0) want.cbAlign = 1;
  ALLOCATOR_PROPERTIES got{};
  // The caller's allocator is used if it takes the properties; a refusal is no error and leads to
  // one made here. Either way the caller receives a reference to release.
  if (preferred && SUCCEEDED(preferred->SetProperties(&want, &got))) {
    preferred->AddRef();
    *actual = preferred;
    return S_OK;
  }
  IMemAllocator* mine = nullptr;
  HRESULT hr = CreateMemoryAllocator(&mine);
  if (FAILED(hr)) return hr;
  hr = mine->SetProperties(&want, &got);
  if (FAILED(hr)) {
    mine->Release();
    return hr;
  }
  *actual = mine;
  return S_OK;
}

HRESULT FileSourcePin::ReadInto(IMediaSample* sample) {
  REFERENCE_TIME start = 0, stop = 0;
  HRESULT hr = sample->GetTime(&start, &stop);
  if (FAILED(hr)) return hr;
  // Times carry byte positions scaled by UNITS: a start of 5,120,000,000 is byte 512.
  LONGLONG pos = start / UNITS;
  LONGLONG len = (stop - start) / UNITS;
  if (pos < 0 || len < 0 || len > sample->GetSize()) return E_INVALIDARG;
  BYTE* buf = nullptr;
  sample->GetPointer(&buf);
  LONGLONG total = 0, avail = 0;
  Length(&total, &avail);
  // Clips the read at the end of the file: with 1000 bytes in all, 1024 asked for at 512 gives n =
  // 488 and S_FALSE. A position past the end gives an empty sample.
  LONG n = LONG(pos >= total ? 0 : std::min(len, total - pos));
  hr = n > 0 ? SyncRead(pos, n, buf) : S_OK;
  if (FAILED(hr)) return hr;
  sample->SetActualDataLength(n);
  return n == len ? S_OK : S_FALSE;
}

STDMETHODIMP FileSourcePin::Request(IMediaSample* sample, DWORD_PTR user) {
  CheckPointer(sample, E_POINTER);
  {
    CAutoLock l(&queueLock_);
    if (flushing_) return VFW_E_WRONG_STATE;
  }
  HRESULT hr = ReadInto(sample);
  // Only a malformed request fails at once and stays out of the queue; a read error is queued with
  // its code and comes out of WaitForNext.
  if (hr == E_INVALIDARG) return hr;
  CAutoLock l(&queueLock_);
  sample->AddRef();
  done_.push_back({sample, user, hr});
  ready_.Set();
  return S_OK;
}

STDMETHODIMP FileSourcePin::WaitForNext(DWORD timeout, IMediaSample** sample, DWORD_PTR* user) {
  CheckPointer(sample, E_POINTER);
  CheckPointer(user, E_POINTER);
  *sample = nullptr;
  *user = 0;
  if (!ready_.Wait(timeout)) return VFW_E_TIMEOUT;
  CAutoLock l(&queueLock_);
  // ready_ is a manual-reset event, so one signal can wake several waiters, and a slower one may
  // find the queue already emptied.
  if (done_.empty()) {
    if (!flushing_) ready_.Reset();
    return flushing_ ? VFW_E_WRONG_STATE : VFW_E_TIMEOUT;
  }
  Done d = done_.front();
  done_.pop_front();
  // The event is cleared under the same lock that guards the queue, and left set during a flush so
  // that other waiters return as well.
  if (done_.empty() && !flushing_) ready_.Reset();
  *sample = d.sample;  // the reference taken in Request
  *user = d.user;
  return flushing_ ? VFW_E_WRONG_STATE : d.hr;
}

STDMETHODIMP FileSourcePin::SyncReadAligned(IMediaSample* sample) {
  CheckPointer(sample, E_POINTER);
  return ReadInto(sample);
}

STDMETHODIMP FileSourcePin::SyncRead(LONGLONG position, LONG length, BYTE* buffer) {
  CheckPointer(buffer, E_POINTER);
  if (position < 0 || length < 0) return E_INVALIDARG;
  if (fd_ < 0) return VFW_E_NOT_CONNECTED;
  LONG got = 0;
  while (got < length) {
    ssize_t r = pread(fd_, buffer + got, size_t(length - got), off_t(position + got));
    if (r < 0) {
      // A signal may interrupt the read before any byte arrives; the loop then repeats the same
      // position.
      if (errno == EINTR) continue;
      return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
    }
    // End of file ends the loop with fewer bytes than asked, reported as S_FALSE and not as an
    // error.
    if (r == 0) break;
    got += LONG(r);
  }
  return got == length ? S_OK : S_FALSE;
}

STDMETHODIMP FileSourcePin::Length(LONGLONG* total, LONGLONG* available) {
  CheckPointer(total, E_POINTER);
  CheckPointer(available, E_POINTER);
  struct stat st {};
  if (fd_ < 0 || fstat(fd_, &st) != 0) return VFW_E_NOT_CONNECTED;
  *total = *available = LONGLONG(st.st_size);
  return S_OK;
}

STDMETHODIMP FileSourcePin::BeginFlush() {
  CAutoLock l(&queueLock_);
  flushing_ = true;
  ready_.Set();
  return S_OK;
}

STDMETHODIMP FileSourcePin::EndFlush() {
  CAutoLock l(&queueLock_);
  flushing_ = false;
  // Results still queued keep the event set, so they can be collected after the flush.
  if (done_.empty()) ready_.Reset();
  return S_OK;
}

// ---- the filter ----

CUnknown* CALLBACK FileSource::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  auto* f = new (std::nothrow) FileSource(outer, phr);
  if (!f && phr) *phr = E_OUTOFMEMORY;
  return f;
}

FileSource::FileSource(LPUNKNOWN outer, HRESULT* phr)
    : CBaseFilter("File Source (Async)", outer, &lock_, CLSID_AsyncReader, phr), pin_(this, &lock_, phr) {}

STDMETHODIMP FileSource::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (IsEqualIID(riid, IID_IFileSourceFilter)) return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP FileSource::Load(LPCOLESTR fileName, const AM_MEDIA_TYPE* pmt) {
  CheckPointer(fileName, E_POINTER);
  CAutoLock l(&lock_);
  // A connected peer has agreed on the current type, so neither file nor type may change under it.
  if (pin_.IsConnected()) return VFW_E_ALREADY_CONNECTED;
  std::u16string name(fileName);
  HRESULT hr = pin_.OpenFile(zrdshow::Narrow(name));
  if (FAILED(hr)) return hr;
  CMediaType mt;
  if (pmt) {
    mt = *pmt;
  } else {
    BYTE head[512] = {};
    LONGLONG total = 0, avail = 0;
    pin_.Length(&total, &avail);
    // A file shorter than 512 bytes is read whole; an empty one leaves n at 0, and detection then
    // yields GUID_NULL.
    LONG n = LONG(total < LONGLONG(sizeof head) ? total : LONGLONG(sizeof head));
    if (n > 0) pin_.SyncRead(0, n, head);
    GUID sub = DetectStreamSubtype(head, size_t(n));
    mt.SetType(&MEDIATYPE_Stream);
    mt.SetSubtype(&sub);
    mt.SetFormatType(&GUID_NULL);
    mt.SetTemporalCompression(FALSE);
    mt.SetSampleSize(1);
  }
  pin_.SetType(mt);
  // The name is stored last, so GetCurFile fails until a load has succeeded, and a failed open
  // keeps the earlier name.
  name_ = name;
  return S_OK;
}

STDMETHODIMP FileSource::GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* pmt) {
  CheckPointer(fileName, E_POINTER);
  CAutoLock l(&lock_);
  *fileName = nullptr;
  if (name_.empty()) return E_FAIL;
  HRESULT hr = AMGetWideString(name_.c_str(), fileName);
  if (FAILED(hr)) return hr;
  if (pmt) {
    hr = CopyMediaType(pmt, &pin_.Type());
    // On failure the name already allocated is freed as well, so the caller never has to clean up
    // half a result.
    if (FAILED(hr)) {
      CoTaskMemFree(*fileName);
      *fileName = nullptr;
    }
  }
  return hr;
}

}  // namespace zrff
