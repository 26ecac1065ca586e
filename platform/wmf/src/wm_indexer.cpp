// The indexer: rewrites an ASF file with an index (a copy of its packets through libavformat's ASF
// muxer, which indexes a seekable file), on a thread of its own; the callback hears WMT_STARTED and
// then WMT_CLOSED with the result.
#include <cstdio>
#include <thread>

#include "wm_profile.h"
#include "win32/text.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace zrwmf {

namespace {

HRESULT Reindex(const std::string& path) {
  AVFormatContext* in = nullptr;
  if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  HRESULT hr = E_FAIL;
  std::string tmp = path + ".index-tmp";
  AVFormatContext* out = nullptr;
  AVPacket* pkt = av_packet_alloc();
  do {
    if (avformat_find_stream_info(in, nullptr) < 0 || std::string(in->iformat->name) != "asf") {
      hr = NS_E_INVALID_DATA;
      break;
    }
    if (avformat_alloc_output_context2(&out, nullptr, "asf", tmp.c_str()) < 0 || !pkt) break;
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
    av_dict_copy(&out->metadata, in->metadata, 0);
    if (!ok || avio_open(&out->pb, tmp.c_str(), AVIO_FLAG_WRITE) < 0) break;
    if (avformat_write_header(out, nullptr) < 0) break;
    int err = 0;
    while ((err = av_read_frame(in, pkt)) >= 0) {
      AVStream* is = in->streams[pkt->stream_index];
      av_packet_rescale_ts(pkt, is->time_base, out->streams[pkt->stream_index]->time_base);
      err = av_interleaved_write_frame(out, pkt);
      av_packet_unref(pkt);
      if (err < 0) break;
    }
    if (err != AVERROR_EOF) break;
    if (av_write_trailer(out) < 0) break;
    hr = S_OK;
  } while (false);
  if (out) {
    if (out->pb) avio_closep(&out->pb);
    avformat_free_context(out);
  }
  av_packet_free(&pkt);
  avformat_close_input(&in);
  if (hr == S_OK && std::rename(tmp.c_str(), path.c_str()) != 0) hr = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
  if (hr != S_OK) std::remove(tmp.c_str());
  return hr;
}

class CWMIndexer : public CUnknown, public IWMIndexer {
 public:
  CWMIndexer() : CUnknown(NAME("WM indexer"), nullptr) {}
  ~CWMIndexer() override {
    if (thread_.joinable()) thread_.join();
  }
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IWMIndexer) return GetInterface(static_cast<IWMIndexer*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  STDMETHODIMP StartIndexing(const WCHAR* url, IWMStatusCallback* cb, void* ctx) override {
    if (!url || !cb) return E_INVALIDARG;
    if (thread_.joinable()) thread_.join();
    std::string path = win32::Utf16ToUtf8(url);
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
