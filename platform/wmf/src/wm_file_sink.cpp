// The writer's file sink: the header at offset 0 (first the provisional one, at the end the final
// one over it), the data units one after another behind it.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "wm_buffer.h"
#include "win32/text.h"

namespace zrwmf {

namespace {

// A full disk and a used-up quota both become ERROR_DISK_FULL; other errors are reported as a
// write fault.
HRESULT WriteError(int err) {
  return HRESULT_FROM_WIN32(err == ENOSPC || err == EDQUOT ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
}

// The calls go Open, OnHeader, OnDataUnit for each unit, OnHeader again with the final header,
// then OnEndWriting. All writes use explicit offsets, so rewriting the header does not disturb
// where the next data unit goes.
class CWMFileSink : public CUnknown, public IWMWriterFileSink {
 public:
  CWMFileSink() : CUnknown(NAME("WM file sink"), nullptr) {}
  ~CWMFileSink() override {
    // Reached with an open file when OnEndWriting was not called; the file is closed without a
    // sync.
    if (fd_ >= 0) close(fd_);
  }
  DECLARE_IUNKNOWN

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IWMWriterFileSink || riid == IID_IWMWriterSink)
      return GetInterface(static_cast<IWMWriterFileSink*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  STDMETHODIMP Open(const WCHAR* name) override {
    if (!name || !*name) return E_INVALIDARG;
    // Opening again drops the earlier file. If the new open fails, fd_ is -1 and later writes
    // return E_UNEXPECTED.
    if (fd_ >= 0) close(fd_);
    std::string path = win32::Utf16ToUtf8(name);
    // A symbolic link at the name is never written through.
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0)
      return HRESULT_FROM_WIN32(errno == ENOENT  ? ERROR_PATH_NOT_FOUND
                                : errno == ELOOP ? ERROR_CANT_RESOLVE_FILENAME
                                                 : ERROR_ACCESS_DENIED);
    pos_ = 0;
    headerSeen_ = false;
    return S_OK;
  }

  STDMETHODIMP OnHeader(INSSBuffer* header) override {
    BYTE* p = nullptr;
    DWORD n = 0;
    if (!header || FAILED(header->GetBufferAndLength(&p, &n))) return E_POINTER;
    HRESULT hr = WriteAt(p, n, 0);
    if (FAILED(hr)) return hr;
    // Only the first header after Open sets where the data begins. With a first header of 5000
    // bytes the units start at 5000, and a later header goes over offset 0 without moving pos_.
    if (!headerSeen_) pos_ = n;
    headerSeen_ = true;
    return S_OK;
  }

  STDMETHODIMP IsRealTime(BOOL* p) override {
    if (!p) return E_POINTER;
    *p = FALSE;
    return S_OK;
  }

  STDMETHODIMP AllocateDataUnit(DWORD n, INSSBuffer** pp) override { return CNSSBuffer::Create(n, pp); }

  STDMETHODIMP OnDataUnit(INSSBuffer* unit) override {
    BYTE* p = nullptr;
    DWORD n = 0;
    if (!unit || FAILED(unit->GetBufferAndLength(&p, &n))) return E_POINTER;
    HRESULT hr = WriteAt(p, n, pos_);
    // Advanced only after the whole unit is written, so after a failure the next unit starts at
    // the same offset.
    if (SUCCEEDED(hr)) pos_ += n;
    return hr;
  }

  STDMETHODIMP OnEndWriting() override {
    // A repeated call finds no file and succeeds.
    if (fd_ < 0) return S_OK;
    int rc = fsync(fd_);
    // Saved before close, which may overwrite errno.
    int err = errno;
    close(fd_);
    fd_ = -1;
    // fsync reports EINVAL for a target that cannot be synced, such as a pipe or some devices;
    // that is not counted as a write error.
    return rc == 0 || err == EINVAL ? S_OK : WriteError(err);
  }

 private:
  HRESULT WriteAt(const BYTE* p, DWORD n, off_t at) {
    if (fd_ < 0) return E_UNEXPECTED;
    // pwrite may take less than asked: if it writes 4096 of 8000 bytes, the loop goes on with the
    // other 3904 at an offset 4096 higher. A call interrupted by a signal is repeated.
    while (n) {
      ssize_t w = pwrite(fd_, p, n, at);
      if (w < 0) {
        if (errno == EINTR) continue;
        return WriteError(errno);
      }
      p += w;
      n -= DWORD(w);
      at += w;
    }
    return S_OK;
  }

  int fd_ = -1;
  off_t pos_ = 0;
  bool headerSeen_ = false;
};

}  // namespace

}  // namespace zrwmf

extern "C" HRESULT STDMETHODCALLTYPE WMCreateWriterFileSink(IWMWriterFileSink** pp) {
  if (!pp) return E_POINTER;
  auto* s = new zrwmf::CWMFileSink;
  s->NonDelegatingAddRef();
  *pp = s;
  return S_OK;
}
