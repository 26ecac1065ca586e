// The video renderer (CLSID_VideoRenderer): takes RGB32, RGB24, RGB565, RGB555, YUY2, UYVY,
// I420 and YV12 in VIDEOINFOHEADER or VIDEOINFOHEADER2, and draws each frame at its time on
// the clock. A frame whose time is over before it could be drawn is dropped (but a frame is
// drawn at least every second, and the first after a run always). IQualProp counts frames
// drawn and dropped, the average frame rate, the jitter between frames and the sync offset.
//
// Headless, drawing keeps the frame (IBasicVideo::GetCurrentImage gives it as a packed DIB,
// YUV converted to 32-bit RGB) and IVideoWindow's properties are kept and reported. A window
// layer gets the frames and the property changes through IZrVideoSurfaceHost
// (zr_videosurface.h).
#pragma once

#include <streams.h>
#include <zr_videosurface.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace zrrender {

class KeptFrame;

// What the renderer needs of a connected video format.
struct VideoFormat {
  GUID subtype = GUID_NULL;
  LONG width = 0, height = 0;  // height positive
  bool bottomUp = false;
  WORD bits = 0;
  LONG stride = 0;     // bytes per row of the first plane
  DWORD imageSize = 0;  // bytes of one frame
  REFERENCE_TIME avgTimePerFrame = 0;
  DWORD bitRate = 0, bitErrorRate = 0;
  LONG aspectX = 0, aspectY = 0;
};

// Reads and checks a media type; S_OK with *out filled, VFW_E_TYPE_NOT_ACCEPTED otherwise.
HRESULT ParseVideoType(const AM_MEDIA_TYPE* pmt, VideoFormat* out);
// The bytes of a packed DIB (header, masks, rows) holding a frame of the format.
DWORD PackedDibSize(const VideoFormat& f);
// Writes the packed DIB of a frame; the buffer holds PackedDibSize bytes.
void WritePackedDib(const VideoFormat& f, const BYTE* frame, BYTE* out);

class VideoRenderer final : public CBaseRenderer,
                            public IBasicVideo2,
                            public IVideoWindow,
                            public IQualProp,
                            public IZrVideoSurfaceHost,
                            public IAMFilterMiscFlags {
 public:
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  ~VideoRenderer() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IDispatch (no type information on this platform).
  STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
  STDMETHODIMP GetTypeInfo(UINT itinfo, LCID lcid, ITypeInfo** pptinfo) override;
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgdispid) override;
  STDMETHODIMP Invoke(DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pdispparams,
                      VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr) override;

  // IBasicVideo2 (VFW_E_NOT_CONNECTED without a connection)
  STDMETHODIMP get_AvgTimePerFrame(REFTIME* pAvgTimePerFrame) override;
  STDMETHODIMP get_BitRate(LONG* pBitRate) override;
  STDMETHODIMP get_BitErrorRate(LONG* pBitErrorRate) override;
  STDMETHODIMP get_VideoWidth(LONG* pVideoWidth) override;
  STDMETHODIMP get_VideoHeight(LONG* pVideoHeight) override;
  STDMETHODIMP put_SourceLeft(LONG SourceLeft) override;
  STDMETHODIMP get_SourceLeft(LONG* pSourceLeft) override;
  STDMETHODIMP put_SourceWidth(LONG SourceWidth) override;
  STDMETHODIMP get_SourceWidth(LONG* pSourceWidth) override;
  STDMETHODIMP put_SourceTop(LONG SourceTop) override;
  STDMETHODIMP get_SourceTop(LONG* pSourceTop) override;
  STDMETHODIMP put_SourceHeight(LONG SourceHeight) override;
  STDMETHODIMP get_SourceHeight(LONG* pSourceHeight) override;
  STDMETHODIMP put_DestinationLeft(LONG DestinationLeft) override;
  STDMETHODIMP get_DestinationLeft(LONG* pDestinationLeft) override;
  STDMETHODIMP put_DestinationWidth(LONG DestinationWidth) override;
  STDMETHODIMP get_DestinationWidth(LONG* pDestinationWidth) override;
  STDMETHODIMP put_DestinationTop(LONG DestinationTop) override;
  STDMETHODIMP get_DestinationTop(LONG* pDestinationTop) override;
  STDMETHODIMP put_DestinationHeight(LONG DestinationHeight) override;
  STDMETHODIMP get_DestinationHeight(LONG* pDestinationHeight) override;
  STDMETHODIMP SetSourcePosition(LONG Left, LONG Top, LONG Width, LONG Height) override;
  STDMETHODIMP GetSourcePosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) override;
  STDMETHODIMP SetDefaultSourcePosition() override;
  STDMETHODIMP SetDestinationPosition(LONG Left, LONG Top, LONG Width, LONG Height) override;
  STDMETHODIMP GetDestinationPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) override;
  STDMETHODIMP SetDefaultDestinationPosition() override;
  STDMETHODIMP GetVideoSize(LONG* pWidth, LONG* pHeight) override;
  STDMETHODIMP GetVideoPaletteEntries(LONG StartIndex, LONG Entries, LONG* pRetrieved, LONG* pPalette) override;
  // The last frame drawn as a packed DIB: with a null image, its size; E_OUTOFMEMORY when
  // *pBufferSize is too small; E_UNEXPECTED when no frame has been drawn.
  STDMETHODIMP GetCurrentImage(LONG* pBufferSize, LONG* pDIBImage) override;
  STDMETHODIMP IsUsingDefaultSource() override;
  STDMETHODIMP IsUsingDefaultDestination() override;
  STDMETHODIMP GetPreferredAspectRatio(LONG* plAspectX, LONG* plAspectY) override;

  // IVideoWindow (kept and reported; a surface is told of every change)
  STDMETHODIMP put_Caption(BSTR strCaption) override;
  STDMETHODIMP get_Caption(BSTR* strCaption) override;
  STDMETHODIMP put_WindowStyle(LONG WindowStyle) override;
  STDMETHODIMP get_WindowStyle(LONG* WindowStyle) override;
  STDMETHODIMP put_WindowStyleEx(LONG WindowStyleEx) override;
  STDMETHODIMP get_WindowStyleEx(LONG* WindowStyleEx) override;
  STDMETHODIMP put_AutoShow(LONG AutoShow) override;
  STDMETHODIMP get_AutoShow(LONG* AutoShow) override;
  STDMETHODIMP put_WindowState(LONG WindowState) override;
  STDMETHODIMP get_WindowState(LONG* WindowState) override;
  STDMETHODIMP put_BackgroundPalette(LONG BackgroundPalette) override;
  STDMETHODIMP get_BackgroundPalette(LONG* pBackgroundPalette) override;
  STDMETHODIMP put_Visible(LONG Visible) override;
  STDMETHODIMP get_Visible(LONG* pVisible) override;
  STDMETHODIMP put_Left(LONG Left) override;
  STDMETHODIMP get_Left(LONG* pLeft) override;
  STDMETHODIMP put_Width(LONG Width) override;
  STDMETHODIMP get_Width(LONG* pWidth) override;
  STDMETHODIMP put_Top(LONG Top) override;
  STDMETHODIMP get_Top(LONG* pTop) override;
  STDMETHODIMP put_Height(LONG Height) override;
  STDMETHODIMP get_Height(LONG* pHeight) override;
  STDMETHODIMP put_Owner(OAHWND Owner) override;
  STDMETHODIMP get_Owner(OAHWND* Owner) override;
  STDMETHODIMP put_MessageDrain(OAHWND Drain) override;
  STDMETHODIMP get_MessageDrain(OAHWND* Drain) override;
  STDMETHODIMP get_BorderColor(LONG* Color) override;
  STDMETHODIMP put_BorderColor(LONG Color) override;
  STDMETHODIMP get_FullScreenMode(LONG* FullScreenMode) override;
  STDMETHODIMP put_FullScreenMode(LONG FullScreenMode) override;
  STDMETHODIMP SetWindowForeground(LONG Focus) override;
  STDMETHODIMP NotifyOwnerMessage(OAHWND hwnd, LONG uMsg, LONG_PTR wParam, LONG_PTR lParam) override;
  STDMETHODIMP SetWindowPosition(LONG Left, LONG Top, LONG Width, LONG Height) override;
  STDMETHODIMP GetWindowPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) override;
  STDMETHODIMP GetMinIdealImageSize(LONG* pWidth, LONG* pHeight) override;
  STDMETHODIMP GetMaxIdealImageSize(LONG* pWidth, LONG* pHeight) override;
  STDMETHODIMP GetRestorePosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) override;
  STDMETHODIMP HideCursor(LONG HideCursor) override;
  STDMETHODIMP IsCursorHidden(LONG* CursorHidden) override;

  // IQualProp
  STDMETHODIMP get_FramesDroppedInRenderer(int* pcFrames) override;
  STDMETHODIMP get_FramesDrawn(int* pcFramesDrawn) override;
  STDMETHODIMP get_AvgFrameRate(int* piAvgFrameRate) override;
  STDMETHODIMP get_Jitter(int* iJitter) override;
  STDMETHODIMP get_AvgSyncOffset(int* piAvg) override;
  STDMETHODIMP get_DevSyncOffset(int* piDev) override;

  // IZrVideoSurfaceHost
  STDMETHODIMP SetSurface(IZrVideoSurface* surface) override;
  STDMETHODIMP GetWindowState(ZrVideoWindowState* state) override;
  STDMETHODIMP Repaint() override;

  // IAMFilterMiscFlags
  STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

  // CBaseRenderer
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT BreakConnect() override;
  HRESULT DoRenderSample(IMediaSample* pMediaSample) override;
  HRESULT ShouldDrawSampleNow(IMediaSample* pMediaSample, REFERENCE_TIME* ptrStart, REFERENCE_TIME* ptrEnd) override;
  HRESULT StartStreaming() override;
  BOOL ScheduleSample(IMediaSample* pMediaSample) override;
  HRESULT Active() override;
  HRESULT BeginFlush() override;
  // Paused, the first frame is kept and shown (it is drawn again, and counted, when due).
  void OnReceiveFirstSample(IMediaSample* pMediaSample) override;
  CBasePin* GetPin(int n) override;
  // Waits, without locks, until the clock has passed the end of the last frame drawn (or the
  // stream stops or flushes); called before the end of the stream is passed on.
  void WaitForLastFrame();

 private:
  VideoRenderer(LPUNKNOWN outer, HRESULT* phr);
  bool Connected();
  void PrepareFrames();
  HRESULT SetSource(RECT r);
  HRESULT SetDestination(RECT r);
  // Tells the surface (if any) of the window state; takes stateLock_ itself.
  void WindowChanged();
  REFERENCE_TIME Now();
  // Copies a frame into the kept one and hands it to the surface; false when too short.
  bool KeepFrame(IMediaSample* sample, const VideoFormat& f);

  std::mutex stateLock_;  // format, rectangles, window properties, statistics
  VideoFormat format_;
  bool connected_ = false;
  RECT source_{}, destination_{};
  bool defaultSource_ = true, defaultDestination_ = true;
  ZrVideoWindowState window_{};
  std::u16string caption_;
  LONG autoShow_ = -1;  // OATRUE
  LONG backgroundPalette_ = 0;
  bool sizedByUser_ = false;

  // Statistics of the current run.
  int drawn_ = 0, dropped_ = 0;
  double syncSum_ = 0, syncSquares_ = 0;  // ms
  int syncCount_ = 0;
  double gapSum_ = 0, gapSquares_ = 0;  // ms between frames drawn
  int gapCount_ = 0;
  REFERENCE_TIME firstDraw_ = 0, lastDraw_ = 0;
  REFERENCE_TIME lastDrawnStart_ = 0;
  bool anyDrawn_ = false;
  bool starting_ = false;  // StartStreaming is scheduling the frame held while paused
  REFERENCE_TIME lastEnd_ = 0;  // stream time at the end of the last frame drawn
  HANDLE endEvent_ = nullptr;

  // Gives the buffer the next frame is kept in: the kept frame's, unless a surface still holds
  // it, then the spare's (the two swap).
  KeptFrame* WritableFrame();

  std::mutex frameLock_;  // the kept frame and the surface
  KeptFrame* frame_ = nullptr;  // the kept frame's bytes
  KeptFrame* spare_ = nullptr;  // written next while a surface holds frame_
  VideoFormat frameFormat_;
  REFERENCE_TIME frameStart_ = 0;
  bool haveFrame_ = false;
  IZrVideoSurface* surface_ = nullptr;
  HWND videoHwnd_ = nullptr;  // the window layer's window, when it has one
};

}  // namespace zrrender
