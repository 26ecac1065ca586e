// The still-image writer filter: a renderer that converts each picture to RGB (swscale) and
// hands it to the format's file.
#include "still_writer.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <new>

extern "C" {
#include <libswscale/swscale.h>
}

namespace zrstill {

namespace {

// Receives video samples from a DirectShow graph, turns them into 8-bit RGB and saves them as
// numbered image files or as pages of a single file. Setters change a checked copy of the settings
// under a lock; starting the stream copies settings and target name, so later changes wait for the
// next run. ToRgb converts a sample, which is then added to a file opened, where needed, under the
// name NameOf builds. Single pictures are closed at once, while a paged file stays open until end
// of stream or stop. The first failure is reported to the graph and blocks further samples until
// streaming starts again.
bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// "dir/name.ext" -> ("dir/name", ".ext"); a name without an extension keeps all of it.
void SplitName(const std::string& path, std::string* base, std::string* ext) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  // A dot counts only inside the last path component and not as its first character: in "a.b/shot"
  // the dot (1) lies before the slash (3), and in "dir/.shot" it sits at slash + 1, so both stay
  // whole.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == (slash == std::string::npos ? 0 : slash + 1)) {
    *base = path;
    ext->clear();
  } else {
    *base = path.substr(0, dot);
    *ext = path.substr(dot);
  }
}

}  // namespace

bool WriterSettings::Valid() const {
  const FormatInfo* f = FindFormat(format);
  if (!f) return false;
  // A format without sub-formats takes only 0; one with three takes 0 to 2.
  bool sub = f->subFormats == 0 ? subFormat == 0 : subFormat >= 0 && subFormat < f->subFormats;
  return sub && (!multiPage || f->multiPage) && quality >= 1 && quality <= 100 && digits >= 1 && digits <= 9;
}

CUnknown* CALLBACK StillWriter::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  auto* w = new (std::nothrow) StillWriter(outer, phr);
  if (!w && phr) *phr = E_OUTOFMEMORY;
  return w;
}

StillWriter::StillWriter(LPUNKNOWN outer, HRESULT* phr)
    : CBaseRenderer(CLSID_ZRStillImageWriter, "Still Images Writer Filter", outer, phr) {}

// sws_freeContext accepts null, so a writer that converted nothing needs no check.
StillWriter::~StillWriter() { sws_freeContext(sws_); }

STDMETHODIMP StillWriter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IZRStlImgWrt) return GetInterface(static_cast<IZRStlImgWrt*>(this), ppv);
  if (riid == IID_IFileSinkFilter) return GetInterface(static_cast<IFileSinkFilter*>(this), ppv);
  return CBaseRenderer::NonDelegatingQueryInterface(riid, ppv);
}

// ---- IZRStlImgWrt ----

STDMETHODIMP StillWriter::GetExtension(LONG format, BSTR* pExtension) {
  if (!pExtension) return E_POINTER;
  *pExtension = nullptr;
  const FormatInfo* f = FindFormat(format);
  if (!f) return E_INVALIDARG;
  *pExtension = SysAllocString(f->extension);
  return *pExtension ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP StillWriter::GetSubFormatCount(LONG format, LONG* pCount) {
  if (!pCount) return E_POINTER;
  const FormatInfo* f = FindFormat(format);
  if (!f) return E_INVALIDARG;
  *pCount = f->subFormats;
  return S_OK;
}

// The change is tried on a copy, so a refused value leaves the settings as they were, and the lock
// covers the whole read, check and write.
HRESULT StillWriter::Put(const std::function<void(WriterSettings&)>& set) {
  CAutoLock l(&settingsLock_);
  WriterSettings next = settings_;
  set(next);
  if (!next.Valid()) return E_INVALIDARG;
  settings_ = next;
  return S_OK;
}

WriterSettings StillWriter::Settings() {
  CAutoLock l(&settingsLock_);
  return settings_;
}

STDMETHODIMP StillWriter::get_Format(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = Settings().format;
  return S_OK;
}

STDMETHODIMP StillWriter::put_Format(LONG val) {
  return Put([&](WriterSettings& s) {
    const FormatInfo* f = FindFormat(val);
    // The old sub-format and paging may not exist in the new format: sub-format 2 of a three-way
    // format would make Valid refuse one that has two. Setting the current format again keeps
    // both. An unknown id falls through and is refused by Put.
    if (f && val != s.format) {
      s.subFormat = f->defaultSubFormat;
      if (!f->multiPage) s.multiPage = VARIANT_FALSE;
    }
    s.format = val;
  });
}

STDMETHODIMP StillWriter::put_SubFormat(LONG val) {
  return Put([&](WriterSettings& s) { s.subFormat = val; });
}
STDMETHODIMP StillWriter::get_SubFormat(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = Settings().subFormat;
  return S_OK;
}

STDMETHODIMP StillWriter::put_MultiPage(VARIANT_BOOL val) {
  return Put([&](WriterSettings& s) { s.multiPage = val ? VARIANT_TRUE : VARIANT_FALSE; });
}
STDMETHODIMP StillWriter::get_MultiPage(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = Settings().multiPage;
  return S_OK;
}

// FindFormat's result is used without a null check because settings_ holds only a known format:
// Put refuses others and the default is one.
STDMETHODIMP StillWriter::get_SupportsQualityFactor(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = FindFormat(Settings().format)->quality ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP StillWriter::put_QualityFactor(LONG val) {
  // Valid accepts a quality from 1 to 100 for any format, so a format without one is refused here.
  if (!FindFormat(Settings().format)->quality) return E_INVALIDARG;
  return Put([&](WriterSettings& s) { s.quality = val; });
}
STDMETHODIMP StillWriter::get_QualityFactor(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = Settings().quality;
  return S_OK;
}

STDMETHODIMP StillWriter::get_SupportsMultiPage(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = FindFormat(Settings().format)->multiPage ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP StillWriter::put_NumberingDigits(LONG val) {
  return Put([&](WriterSettings& s) { s.digits = val; });
}
STDMETHODIMP StillWriter::get_NumberingDigits(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = Settings().digits;
  return S_OK;
}

STDMETHODIMP StillWriter::put_PromptOverwrite(VARIANT_BOOL val) {
  return Put([&](WriterSettings& s) { s.prompt = val ? VARIANT_TRUE : VARIANT_FALSE; });
}
STDMETHODIMP StillWriter::get_PromptOverwrite(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = Settings().prompt;
  return S_OK;
}

// The target name is not a setting and stays.
STDMETHODIMP StillWriter::Reset() {
  CAutoLock l(&settingsLock_);
  settings_ = WriterSettings{};
  return S_OK;
}

// ---- IFileSinkFilter ----

STDMETHODIMP StillWriter::SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE*) {
  if (!pszFileName) return E_POINTER;
  if (!*pszFileName) return E_INVALIDARG;
  CAutoLock l(&settingsLock_);
  file_ = pszFileName;
  return S_OK;
}

STDMETHODIMP StillWriter::GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) {
  if (!ppszFileName) return E_POINTER;
  *ppszFileName = nullptr;
  if (pmt) {
    *pmt = AM_MEDIA_TYPE{};
    pmt->majortype = MEDIATYPE_Video;
  }
  CAutoLock l(&settingsLock_);
  if (file_.empty()) return E_FAIL;
  // Counts the terminating zero: "a.png" takes (5 + 1) * 2 = 12 bytes. The caller frees them with
  // CoTaskMemFree.
  size_t bytes = (file_.size() + 1) * sizeof(char16_t);
  *ppszFileName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
  if (!*ppszFileName) return E_OUTOFMEMORY;
  std::memcpy(*ppszFileName, file_.c_str(), bytes);
  return S_OK;
}

// ---- rendering ----

HRESULT StillWriter::CheckMediaType(const CMediaType* pmt) {
  zmv::VideoLayout l;
  return zmv::LayoutOfType(pmt, &l);
}

HRESULT StillWriter::SetMediaType(const CMediaType* pmt) {
  HRESULT hr = zmv::LayoutOfType(pmt, &layout_);
  if (FAILED(hr)) return hr;
  frameTime_ = zmv::FrameTimeOfType(pmt);
  return CBaseRenderer::SetMediaType(pmt);
}

HRESULT StillWriter::OnStartStreaming() {
  {
    CAutoLock l(&settingsLock_);
    run_ = settings_;
    target_ = win32::Utf16ToUtf8(file_);
  }
  if (target_.empty()) return E_UNEXPECTED;
  // A writer can run again: numbering restarts at 1 and an earlier failure is forgotten.
  count_ = 0;
  failed_ = false;
  open_.reset();
  return S_OK;
}

HRESULT StillWriter::OnStopStreaming() {
  // Pages written so far make a file.
  if (open_) open_->Close();
  open_.reset();
  return S_OK;
}

HRESULT StillWriter::Fail(HRESULT hr) {
  if (!failed_) NotifyEvent(EC_ERRORABORT, hr, 0);
  failed_ = true;
  return hr;
}

std::string StillWriter::NameOf(int n) const {
  std::string base, ext;
  SplitName(target_, &base, &ext);
  // A target without an extension gets the format's own; a given one is kept, even if it names
  // another format.
  if (ext.empty()) ext = win32::Utf16ToUtf8(FindFormat(run_.format)->extension);
  if (run_.multiPage) return base + ext;
  char digits[16];
  // Pads with zeros and never cuts: with 3 digits, 7 gives "007" and 1000 gives "1000". The
  // longest int fits the buffer at up to 9 digits.
  std::snprintf(digits, sizeof digits, "%0*d", int(run_.digits), n);
  return base + digits + ext;
}

HRESULT StillWriter::ToRgb(IMediaSample* sample, RgbPicture* out) {
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  // A sample shorter than the agreed picture would be read past its end.
  if (!data || sample->GetActualDataLength() < LONG(layout_.imageSize)) return VFW_E_INVALIDMEDIATYPE;
  zmv::Picture in = zmv::MapPicture(layout_, data);
  // Reuses the context while size and pixel format stay the same and replaces it otherwise, so the
  // returned pointer must be stored.
  sws_ = sws_getCachedContext(sws_, in.width, in.height, in.pix, in.width, in.height, AV_PIX_FMT_RGB24,
                              SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
  if (!sws_) return E_OUTOFMEMORY;
  out->width = in.width;
  out->height = in.height;
  out->rgb.resize(size_t(in.width) * size_t(in.height) * 3);
  uint8_t* dst[4] = {out->rgb.data(), nullptr, nullptr, nullptr};
  int stride[4] = {in.width * 3, 0, 0, 0};
  sws_scale(sws_, in.data, in.linesize, 0, in.height, dst, stride);
  return S_OK;
}

HRESULT StillWriter::DoRenderSample(IMediaSample* pMediaSample) {
  if (failed_) return E_FAIL;
  RgbPicture pic;
  HRESULT hr = ToRgb(pMediaSample, &pic);
  if (FAILED(hr)) return Fail(hr);
  REFERENCE_TIME start = 0, stop = 0;
  // GetTime returns S_OK only when the sample has both times; otherwise, or if they don't run
  // forwards, the type's frame time stands in.
  int64_t duration = pMediaSample->GetTime(&start, &stop) == S_OK && stop > start ? stop - start : frameTime_;
  ++count_;
  // A paged file is opened by its first picture, which means that a stream without pictures
  // creates none.
  if (!run_.multiPage || !open_) {
    std::string name = NameOf(count_);
    if (run_.prompt && Exists(name)) return Fail(HRESULT_FROM_WIN32(ERROR_FILE_EXISTS));
    StillOptions o{run_.format, run_.subFormat, run_.quality};
    hr = OpenStillFile(name, o, &open_);
    if (FAILED(hr)) return Fail(hr);
  }
  hr = open_->Add(pic, duration);
  // Closed here because destroying an unclosed file removes it.
  if (SUCCEEDED(hr) && !run_.multiPage) {
    hr = open_->Close();
    open_.reset();
  }
  return FAILED(hr) ? Fail(hr) : S_OK;
}

HRESULT StillWriter::ShouldDrawSampleNow(IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*) {
  // A file writer does not wait for the clock.
  return S_OK;
}

HRESULT StillWriter::EndOfStream() {
  // Closed before the base class signals completion, so whoever waits for that event finds a
  // finished file.
  if (open_) {
    HRESULT hr = open_->Close();
    open_.reset();
    if (FAILED(hr)) Fail(hr);
  }
  return CBaseRenderer::EndOfStream();
}

}  // namespace zrstill
