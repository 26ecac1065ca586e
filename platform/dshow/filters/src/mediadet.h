// The media detector (CLSID_MediaDet, IMediaDet): stream information of a source, and single
// frames of its video as 24-bit DIBs.
//
// Information mode: a private graph holds the source, whatever parses it, and a renderer named
// "MediaDet" with one input pin per stream, in the order of the parser's output pins. Bitmap
// grab mode replaces that renderer with decoder -> Sample Grabber (RGB24) -> Null Renderer on
// one video stream; the stream information methods then answer E_INVALIDARG until another
// source is given.
#pragma once

#include <streams.h>
#include <qedit.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "graph.h"

namespace zrmediadet {

class DetFilter;
class GrabCallback;

class MediaDet final : public CUnknown, public IMediaDet {
 public:
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  ~MediaDet() override;
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  STDMETHODIMP get_Filter(IUnknown** pVal) override;
  STDMETHODIMP put_Filter(IUnknown* newVal) override;
  STDMETHODIMP get_OutputStreams(LONG* pVal) override;
  STDMETHODIMP get_CurrentStream(LONG* pVal) override;
  STDMETHODIMP put_CurrentStream(LONG newVal) override;
  STDMETHODIMP get_StreamType(GUID* pVal) override;
  STDMETHODIMP get_StreamTypeB(BSTR* pVal) override;
  STDMETHODIMP get_StreamLength(double* pVal) override;
  STDMETHODIMP get_Filename(BSTR* pVal) override;
  STDMETHODIMP put_Filename(BSTR newVal) override;
  STDMETHODIMP GetBitmapBits(double StreamTime, LONG* pBufferSize, char* pBuffer, LONG Width, LONG Height) override;
  STDMETHODIMP WriteBitmapBits(double StreamTime, LONG Width, LONG Height, BSTR Filename) override;
  STDMETHODIMP get_StreamMediaType(AM_MEDIA_TYPE* pVal) override;
  STDMETHODIMP GetSampleGrabber(ISampleGrabber** ppVal) override;
  STDMETHODIMP get_FrameRate(double* pVal) override;
  STDMETHODIMP EnterBitmapGrabMode(double SeekTime) override;

 private:
  MediaDet(LPUNKNOWN outer, HRESULT* phr);
  // Lets go of the graph and everything in it.
  void Close();
  // Builds the information graph over a source filter already in graph_.
  HRESULT Load();
  // The current stream's type, for the information methods.
  HRESULT CurrentType(const CMediaType** mt);
  HRESULT EnterGrabLocked();
  // Runs the grab graph from `time` until the frame showing at that time arrives; leaves it
  // in frame_.
  HRESULT GrabLocked(REFERENCE_TIME time);
  // The frame scaled to width x height as BITMAPINFOHEADER + bottom-up BGR rows.
  HRESULT ImageLocked(double time, LONG width, LONG height, std::vector<BYTE>* out, char* into);

  std::recursive_mutex lock_;
  zrgraph::Ref<IGraphBuilder> graph_;
  zrgraph::Ref<IBaseFilter> source_;
  zrgraph::Ref<IBaseFilter> det_;
  std::u16string filename_;
  std::vector<CMediaType> types_;               // per stream: the type it is connected with
  std::vector<zrgraph::Ref<IPin>> upstream_;    // per stream: the pin that gives it
  LONG current_ = 0;

  bool grab_ = false;
  int grabStream_ = -1;
  zrgraph::Ref<IBaseFilter> grabber_;
  zrgraph::Ref<ISampleGrabber> sampleGrabber_;
  zrgraph::Ref<IBaseFilter> nullRenderer_;
  GrabCallback* callback_ = nullptr;
  LONG frameWidth_ = 0, frameHeight_ = 0;
  bool frameTopDown_ = false;
  std::vector<BYTE> frame_;
  bool haveFrame_ = false;
  REFERENCE_TIME frameTime_ = -1;
};

// Bytes of a 24-bit DIB row.
inline LONG DibStride(LONG width) { return ((width * 3) + 3) & ~3; }

}  // namespace zrmediadet
