// The indexer: rewrites an ASF file with an index (a copy of its packets through libavformat's ASF
// muxer, which indexes a seekable file), on a thread of its own; the callback hears WMT_STARTED and
// then WMT_CLOSED with the result.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>

#include "wm_profile.h"
#include "win32/text.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace zrwmf {

namespace {

// Output callback of the AVIOContext made in Reindex; opaque points to its descriptor. It loops
// until the whole buffer is written, since write may take part of it, and a write of 0 bytes
// counts as an I/O error so that the loop ends.
int WriteFd(void* opaque, uint8_t* buf, int size) {
  const int fd = *static_cast<int*>(opaque);
  for (int done = 0; done < size;) {
    ssize_t n = ::write(fd, buf + done, size_t(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return AVERROR(n < 0 ? errno : EIO);
    done += int(n);
  }
  return size;
}

int64_t SeekFd(void* opaque, int64_t offset, int whence) {
  const int fd = *static_cast<int*>(opaque);
  // libavformat asks for the file size through the seek callback; the position must not move then.
  if (whence & AVSEEK_SIZE) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
  }
  // AVSEEK_FORCE is a hint of libavformat that lseek does not know, so it is masked out.
  off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : int64_t(at);
}

// A new file of our own beside the target: a unique name, made exclusively (a planted name or link
// is never written through), with the target's permissions.
int CreateTempBeside(const std::string& path, std::string* tmp) {
  // The file is made in the target's folder so that the rename in Reindex stays on one file
  // system. "/media/a.wmv" gives "/media/.a.wmv.index-XXXXXX"; a bare "a.wmv" uses the folder ".".
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string name = folder + "/." + base + ".index-XXXXXX";
  // Replaces the six X in place, so name afterwards holds the real file name.
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && ::fchmod(fd, st.st_mode & 07777) != 0) {
    // keeps the owner-only permissions it was made with
  }
  *tmp = name;
  return fd;
}

// Copies the packets unchanged into a temporary file and puts that over the original at the very
// end, so a failure on the way leaves the original as it was. Every failure leaves the do block by
// break, and the shared cleanup below handles whatever was created by then.
HRESULT Reindex(const std::string& path) {
  AVFormatContext* in = nullptr;
  if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  // The result of each break that sets nothing more precise.
  HRESULT hr = E_FAIL;
  std::string tmp;
  int fd = -1;
  AVFormatContext* out = nullptr;
  AVPacket* pkt = av_packet_alloc();
  do {
    if (avformat_find_stream_info(in, nullptr) < 0 || std::string(in->iformat->name) != "asf") {
      hr = NS_E_INVALID_DATA;
      break;
    }
    if (avformat_alloc_output_context2(&out, nullptr, "asf", nullptr) < 0 || !pkt) break;
    bool ok = true;
    for (unsigned i = 0; i < in->nb_streams && ok; ++i) {
      AVStream* s = avformat_new_stream(out, nullptr);
      ok = s && avcodec_parameters_copy(s->codecpar, in->streams[i]->codecpar) >= 0;
      if (!ok) break;
      s->time_base = in->streams[i]->time_base;
      // The display aspect the file states (its aspect-ratio metadata) stays.
      s->sample_aspect_ratio = in->streams[i]->sample_aspect_ratio;
      if (!s->codecpar->sample_aspect_ratio.num) s->codecpar->sample_aspect_ratio = s->sample_aspect_ratio;
    }
    // Carries title, author and other file metadata over to the new file.
    av_dict_copy(&out->metadata, in->metadata, 0);
    // tmp is filled only once the file exists, so the cleanup can tell by it whether there is
    // something to delete.
    if (!ok || (fd = CreateTempBeside(path, &tmp)) < 0) {
      hr = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
      break;
    }
    const int kIoBuffer = 64 * 1024;
    auto* buf = static_cast<unsigned char*>(av_malloc(kIoBuffer));
    // The callbacks get the address of fd, so fd must stay in place and open until the context has
    // been flushed and freed below.
    out->pb = buf ? avio_alloc_context(buf, kIoBuffer, 1, &fd, nullptr, &WriteFd, &SeekFd) : nullptr;
    if (!out->pb) {
      av_free(buf);
      hr = E_OUTOFMEMORY;
      break;
    }
    out->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_write_header(out, nullptr) < 0) break;
    int err = 0;
    while ((err = av_read_frame(in, pkt)) >= 0) {
      AVStream* is = in->streams[pkt->stream_index];
      // Writing the header may have changed the output stream's time base, so timestamps are
      // converted to the one in force now.
      av_packet_rescale_ts(pkt, is->time_base, out->streams[pkt->stream_index]->time_base);
      err = av_interleaved_write_frame(out, pkt);
      av_packet_unref(pkt);
      if (err < 0) break;
    }
    // The loop ends with the error of either the read or the write; just the end of the input
    // counts as a complete copy.
    if (err != AVERROR_EOF) break;
    // The muxer writes the index and completes the header here, seeking back through SeekFd.
    if (av_write_trailer(out) < 0) break;
    hr = S_OK;
  } while (false);
  if (out) {
    if (out->pb) {
      // Flushed before the error is read, so that a failure in the last buffered bytes is noticed
      // too.
      avio_flush(out->pb);
      if (out->pb->error < 0 && hr == S_OK) hr = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
      // Freed through the context and not through buf, because libavformat may have replaced the
      // buffer.
      av_freep(&out->pb->buffer);
      avio_context_free(&out->pb);
    }
    avformat_free_context(out);
  }
  av_packet_free(&pkt);
  avformat_close_input(&in);
  // Closed before the rename, since close can still report a failed write and the original must
  // not be replaced then.
  if (fd >= 0 && ::close(fd) != 0 && hr == S_OK) hr = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
  // rename replaces the original in one step, so a reader opens either the old file or the
  // complete new one.
  if (hr == S_OK && std::rename(tmp.c_str(), path.c_str()) != 0) hr = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
  if (hr != S_OK && !tmp.empty()) ::unlink(tmp.c_str());
  return hr;
}

class CWMIndexer : public CUnknown, public IWMIndexer {
 public:
  CWMIndexer() : CUnknown(NAME("WM indexer"), nullptr) {}
  ~CWMIndexer() override {
    // Waits for a running job, including its last callback; destroying a joinable std::thread
    // would end the program.
    if (thread_.joinable()) thread_.join();
  }
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IWMIndexer) return GetInterface(static_cast<IWMIndexer*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  STDMETHODIMP StartIndexing(const WCHAR* url, IWMStatusCallback* cb, void* ctx) override {
    if (!url || !cb) return E_INVALIDARG;
    // One job at a time: a second start blocks until the first has finished.
    if (thread_.joinable()) thread_.join();
    // Copied into the thread, as the caller's string need not outlive this call.
    std::string path = win32::Utf16ToUtf8(url);
    // The thread's own reference, taken before it starts and released after WMT_CLOSED. ctx is
    // passed through as it is, so the caller must keep what it points to until then.
    cb->AddRef();
    thread_ = std::thread([path, cb, ctx] {
      cb->OnStatus(WMT_STARTED, S_OK, WMT_TYPE_DWORD, nullptr, ctx);
      HRESULT hr = Reindex(path);
      cb->OnStatus(WMT_CLOSED, hr, WMT_TYPE_DWORD, nullptr, ctx);
      cb->Release();
    });
    return S_OK;
  }

  // Indexing runs to its end; a cancel only stops waiting for it.
  STDMETHODIMP Cancel() override { return S_OK; }

 private:
  std::thread thread_;
};

}  // namespace

}  // namespace zrwmf

extern "C" HRESULT STDMETHODCALLTYPE WMCreateIndexer(IWMIndexer** pp) {
  if (!pp) return E_POINTER;
  auto* x = new zrwmf::CWMIndexer;
  x->NonDelegatingAddRef();
  *pp = x;
  return S_OK;
}
