// CzrmmCapture: the library's capture object (class zrmmCapture). A client picks a video device,
// an audio device or both, optionally processors and compressors, a target and a target format;
// the object builds a capture graph in stages (devices, streams, preview, target) through its
// own CGraphBuilder, previews, records, grabs frames and stills, and reports Started, Complete,
// ErrorAbort, Progress, MediaEvent and RestartApplication notifications to a window of the
// client with SendMessageW.
//
// Single-threaded: the object lives on its creator's thread; graph events and the 33 ms capture
// timer reach it through the graph builder's hidden window on that thread. The only waits on
// streaming threads are the frame and still members, each bounded.
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <dshow.h>

#include "capture/capture_interfaces.h"
#include "capture/capture_subobjects.h"
#include "capture/tv_tuner.h"
#include "collections/moniker_classes.h"
#include "graph/graph_builder.h"
#include "graph/interface_array.h"
#include "objects/target_formats.h"
#include "server/class_registration.h"
#include "server/com_module.h"
#include "server/error_text.h"
#include "server/utility.h"

class CSerialize;
struct IzrmmSampleGate;
struct IzrmmSnapshot;

// The capture graph's levels (what stands of the graph).
enum CaptureGraphLevel : LONG {
  CaptureLevel_Devices = 0,
  CaptureLevel_CaptureTarget = 1,
  CaptureLevel_FramesTarget = 2,
  CaptureLevel_StillTarget = 3,
  CaptureLevel_Preview = 4,
  CaptureLevel_Streams = 5,
};

// The three taps of a stream: at the source, after the processors, after the compressor
// (indexed by zrmmCapture_PreviewTap).
struct CaptureTapPins {
  IPin* pins[3] = {};
  void Release();
};

// The makers' capture device interface: slot 79 takes the frame option, slot 80 makes the device
// deliver a frame (slots counted with the three of IUnknown).
inline constexpr IID kMakersCaptureDeviceInterface = {
    0xE2B7DE18, 0x38C5, 0x11D5, {0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9}};
// The BDA receiver component category (digital tuner devices).
inline constexpr GUID kBdaReceiverComponentCategory = {
    0xFD0A5AF4, 0xB41D, 0x11D2, {0x9C, 0x95, 0x00, 0xC0, 0x4F, 0x79, 0x71, 0xE0}};
// The scanning tuner interface of a digital tuner.
inline constexpr IID kScanningTunerInterface = {
    0x1DFD0A5C, 0x0284, 0x11D3, {0x9D, 0x8E, 0x00, 0xC0, 0x4F, 0x72, 0xD9, 0x80}};

// Passes the program on (the MPEG-2 tuner filter's PIDs, when the stream pin hands out its
// interface) and maps its video and first audio PID onto the demultiplexer's source taps: a tap
// of the MPEG-2 demultiplexer is made again and mapped through the new pin; any other tap loses
// every PID it mapped before. The graph is stopped around it and run again.
HRESULT MapTransportProgram(CGraphBuilder* builder, IPin* streamPin, IPin** videoTap, IPin** audioTap,
                            const TransportProgram& program);

// The longest a member waits on the streaming side for one frame when the caller asks for no
// limit.
inline constexpr DWORD kCaptureFrameWaitLimitMs = 5000;

// The capture object's mode and container interface implementation.
#define ZRMM_CAPTURE_IMPL_DECLARE(kind, ...) ZRMM_CAPTURE_IMPL_DECLARE_##kind(__VA_ARGS__)
#define ZRMM_CAPTURE_IMPL_DECLARE_PROPGET(name, dispid, type) STDMETHODIMP get_##name(type* pVal) override;
#define ZRMM_CAPTURE_IMPL_DECLARE_PROPPUT(name, dispid, type) STDMETHODIMP put_##name(type newVal) override;
#define ZRMM_CAPTURE_IMPL_DECLARE_METHOD(name, dispid, params, args, ...) STDMETHODIMP name params override;
#define ZRMM_CAPTURE_IMPL_DECLARE_READ_METHOD ZRMM_CAPTURE_IMPL_DECLARE_METHOD
#define ZRMM_CAPTURE_IMPL_DECLARE_OBJECT_METHOD ZRMM_CAPTURE_IMPL_DECLARE_METHOD

class ATL_NO_VTABLE CzrmmCapture : public CComObjectRootEx<CComSingleThreadModel>,
                                   public CComCoClass<CzrmmCapture, &CLSID_zrmmCapture>,
                                   public IDispatchImpl<IzrmmCapture, &__uuidof(IzrmmCapture), &LIBID_ZRMMLib>,
                                   public CzrmmDevicesContainer,
                                   public CzrmmCompressorsContainer,
                                   public CzrmmProcessorsContainer,
                                   public CGraphContainerEventSink,
                                   public IzrmmObjectWrapper,
                                   public CzrmmRenderersContainer,
                                   public CzrmmTargetFormatsContainer,
                                   public CzrmmTargetDevicesContainer,
                                   public CzrmmTVTunerContainer,
                                   public ISupportErrorInfo,
                                   public CzrmmError<CLSID_zrmmCapture, __uuidof(IzrmmCapture)> {
 public:
  CzrmmCapture();

  DECLARE_ZRMM_REGISTRY(zrmmCapture)
  using CzrmmError<CLSID_zrmmCapture, __uuidof(IzrmmCapture)>::Error;

  BEGIN_COM_MAP(CzrmmCapture)
  COM_INTERFACE_ENTRY(IzrmmCapture)
  COM_INTERFACE_ENTRY2(IDispatch, IzrmmCapture)
  COM_INTERFACE_ENTRY(IzrmmCapture1)
  COM_INTERFACE_ENTRY(IzrmmCapture2)
  COM_INTERFACE_ENTRY(IzrmmCapture3)
  COM_INTERFACE_ENTRY(IzrmmCapture4)
  COM_INTERFACE_ENTRY(IzrmmCapture5)
  COM_INTERFACE_ENTRY(IzrmmCapture6)
  COM_INTERFACE_ENTRY(IzrmmCapture7)
  COM_INTERFACE_ENTRY(IzrmmCapture8)
  COM_INTERFACE_ENTRY(IzrmmCapture9)
  COM_INTERFACE_ENTRY(IzrmmObjectWrapper)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  HRESULT FinalConstruct();
  void FinalRelease();

  // ---- IzrmmCapture1 .. IzrmmCapture ----
  ZRMM_CAPTURE1_MEMBERS(ZRMM_CAPTURE_IMPL_DECLARE)
  ZRMM_CAPTURE2_MEMBERS(ZRMM_CAPTURE_IMPL_DECLARE)
  ZRMM_CAPTURE3_MEMBERS(ZRMM_CAPTURE_IMPL_DECLARE)
  ZRMM_CAPTURE4_MEMBERS(ZRMM_CAPTURE_IMPL_DECLARE)
  ZRMM_CAPTURE5_MEMBERS(ZRMM_CAPTURE_IMPL_DECLARE)
  ZRMM_CAPTURE6_MEMBERS(ZRMM_CAPTURE_IMPL_DECLARE)
  ZRMM_CAPTURE7_MEMBERS(ZRMM_CAPTURE_IMPL_DECLARE)
  ZRMM_CAPTURE8_MEMBERS(ZRMM_CAPTURE_IMPL_DECLARE)
  ZRMM_CAPTURE9_MEMBERS(ZRMM_CAPTURE_IMPL_DECLARE)
  ZRMM_CAPTURE_MEMBERS(ZRMM_CAPTURE_IMPL_DECLARE)

  // ---- IzrmmObjectWrapper: the filter graph ----
  STDMETHODIMP GetWrappedObject(IUnknown** ppObject) override;
  STDMETHODIMP SetWrappedObject(IUnknown* pObject) override;

  // ---- ISupportErrorInfo ----
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;

  // ---- container callbacks ----
  HRESULT OnSelectionChanging(CzrmmDevices* collection, CzrmmDevice* item) override;
  HRESULT GetItemObject(CzrmmDevices* collection, CzrmmDevice* item, IUnknown** ppObject) override;
  HRESULT OnSelectionChanging(CzrmmCompressors* collection, CzrmmCompressor* item) override;
  HRESULT GetItemObject(CzrmmCompressors* collection, CzrmmCompressor* item, IUnknown** ppObject) override;
  HRESULT OnItemAdded(CzrmmProcessors* collection, CzrmmProcessor* item) override;
  HRESULT OnItemRemoving(CzrmmProcessors* collection, CzrmmProcessor* item) override;
  HRESULT ShowItemDialog(CzrmmProcessors* collection, CzrmmProcessor* item, LONG dialog, LONG hWnd) override;
  HRESULT ItemHasDialog(CzrmmProcessors* collection, CzrmmProcessor* item, LONG dialog, VARIANT_BOOL* pHas) override;
  HRESULT OnSelectionChanging(CzrmmRenderers* collection, CzrmmRenderer* item) override;
  HRESULT GetItemObject(CzrmmRenderers* collection, CzrmmRenderer* item, IUnknown** ppObject) override;
  HRESULT OnSelectionChanging(CzrmmTargetFormats* collection, CzrmmTargetFormat* format) override;
  HRESULT OnSelectionChanged(CzrmmTargetFormats* collection, CzrmmTargetFormat* format) override;
  HRESULT OnSelectionChanging(CzrmmTargetDevices* collection, CzrmmTargetDevice* item) override;
  HRESULT GetItemObject(CzrmmTargetDevices* collection, CzrmmTargetDevice* item, IUnknown** ppObject) override;

  // ---- graph events (CGraphContainerEventSink) ----
  HRESULT OnEventsBegin(LONG* pState) override;
  HRESULT OnMediaEvent(LONG code, LONG_PTR param1, LONG_PTR param2, LONG* pState) override;
  HRESULT OnEventsEnd(LONG* pState) override;
  HRESULT OnTimer(UINT_PTR id) override;

  // ---- what the sub-objects call: a format change of the capture pins ----
  virtual HRESULT OnVideoFormatSelected(const AM_MEDIA_TYPE* type);
  virtual HRESULT OnAudioFormatSelected(DWORD samplesPerSec, WORD bitsPerSample, WORD channels);
  virtual HRESULT OnSubTypeSelected(const AM_MEDIA_TYPE* type);
  virtual HRESULT OnSizeSelected(LONG width, LONG height);

  // ---- for the sub-objects and the control ----
  CGraphBuilder* GetBuilder() const { return m_builder; }
  IBaseFilter* GetVideoCaptureFilter() const { return m_videoCaptureFilter; }
  IBaseFilter* GetAudioCaptureFilter() const { return m_audioCaptureFilter; }
  LONG GetVideoDeviceKind() const { return m_videoDeviceKind; }
  // The capture clock: milliseconds (timeGetTime unless a test sets another source).
  using TickSource = DWORD (*)();
  void SetTickSource(TickSource source) { m_tick = source ? source : DefaultTick; }

 protected:
  ~CzrmmCapture() override;

 private:
  friend class CaptureSettings;

  // ---- model and control (capture.cpp) ----
  HRESULT StopPreview();
  HRESULT RestartPreview();

  // The TV tuner's calls (CzrmmTVTunerContainer).
  HRESULT OnTunerChannelChanged() override;
  HRESULT FindTunerService(REFIID iid, void** ppv) override;
  HRESULT OnTunerProgramChanged(const TransportProgram& program) override;
  HRESULT RunTunerOperation(IChangeModulation* operation, LONG argument) override;
  HRESULT ResetGraphToPreview();
  HRESULT ResetTargetInternal();
  HRESULT EndCapture();
  void SetGates(BOOL open);
  HRESULT StopGraphAndWait();
  HRESULT SetVideoDevice(CzrmmDevice* item);
  HRESULT SetAudioDevice(CzrmmDevice* item);
  HRESULT SetDevice(CzrmmDevice* item, bool video);
  void ClassifyVideoDevice(CzrmmDevice* item);
  HRESULT AttachDeviceObjects();
  HRESULT ApplyAudioBufferSize(IBaseFilter* filter);
  HRESULT ApplyFrameRate();
  HRESULT SetCaptureSize(LONG width, LONG height);
  HRESULT SetAudioFormat(DWORD samplesPerSec, WORD bitsPerSample, WORD channels);
  HRESULT SetPinFormats(const AM_MEDIA_TYPE* type);
  HRESULT BindSubObject(CaptureSubObject kind, IDispatch** slot, IUnknown* object, bool create);
  void UnbindSubObjects();
  void Notify(LONG code, LPARAM lParam);
  void NotifyMediaEvent(LONG code, LONG param1, LONG param2);
  bool Capturing() const {
    return m_state == zrmmCapture_State_Pending || m_state == zrmmCapture_State_Running ||
           m_state == zrmmCapture_State_Paused;
  }
  HRESULT SetDeviceSelectionFromItem(CzrmmDevices* collection, CzrmmDevice* item);

  // ---- graph building (capture_graph.cpp) ----
  HRESULT BuildGraph();
  HRESULT BuildPreview(BOOL captions);
  HRESULT BuildPreviewWithCaptions();
  HRESULT ReadyCaptureTarget(LONG mode);
  HRESULT ReadyFramesTarget(LONG mode);
  HRESULT ReadyStillTarget();
  HRESULT BuildTarget();
  HRESULT TeardownGraph();
  void UnbuildToDevices(IBaseFilter* kept = nullptr);
  void UnbuildToStreams();
  // Sets a value the graph is built on from the streams on: the preview stops, the graph goes back
  // to its streams, and the preview starts again. Nothing happens for the value held.
  template <class T>
  HRESULT ChangeFromStreams(T& field, T value) {
    if (value == field) return S_OK;
    StopPreview();
    UnbuildToStreams();
    field = value;
    RestartPreview();
    return S_OK;
  }
  void UnbuildToPreview();
  void ReleaseStreamObjects();
  void ReleaseTargetObjects();
  bool StreamPinsConnected();
  HRESULT BuildInterleavedStreams();
  // The video device's own audio as a capture stream (required: a failure fails the build).
  HRESULT BuildVideoDeviceAudio(bool required);
  HRESULT RenderIntoMux(IPin* pin, const GUID* type, bool video);
  // The caption stream into the target filter (through a sample corrector for the AVI Mux).
  void RenderCaptions(IBaseFilter* target);
  HRESULT DiscardPin(IPin* pin, const GUID* type);
  HRESULT EnsureAVMux();
  HRESULT ChooseClock();
  void ShowPreviewWindow();
  void TakeSnapshot(CFilterArray& snapshot);
  IPin* PreviewTapPin(const CaptureTapPins& taps);
  HRESULT NewGate(IBaseFilter** ppGate);
  HRESULT NewTee(IBaseFilter** ppTee);

  // ---- the device kinds' steps (capture_kind_steps.cpp) ----
  void BuildSplitterStream();
  bool BuildVendorVideoPins(HRESULT* result);
  HRESULT BuildDvcStreams();
  void BuildPreviewDecoder();
  void BuildBdaStreams();
  void BuildVbiCaptions();
  HRESULT RecordKindStream(IBaseFilter* mux);
  bool ReadyDvcTarget(LONG mode, HRESULT* result);
  HRESULT ApplyBdaVideoSize(LONG width, LONG height);

  // ---- events, timer, statistics (capture_events.cpp) ----
  void UpdateStatistics(bool reset);
  void ClearStatistics();
  void TakeCounterBases();

  // ---- settings text (capture_settings.cpp) ----
  HRESULT SaveSettingsXml(CSerialize& writer, LONG flags);
  HRESULT LoadSettingsXml(CSerialize& reader, LONG flags);

  // ---- stills (capture_still.cpp) ----
  HRESULT GetStillSample(LONG timeOut, IMediaSample** ppSample, AM_MEDIA_TYPE** ppType);

  // ---- dialogs ----
  // The object whose pages stand for a dialog, counted; null for none.
  IUnknown* GetDialogObject(LONG dialog);
  static const char16_t* GetObjectName(LONG dialog);
  // Copies the video format from the capture pin to the preview pin, or the reverse.
  HRESULT SyncCaptureAndPreviewFormat(bool captureToPreview);
  // The video format collections bound again to the capture pin after its format changed.
  void RefreshVideoFormats();

  static DWORD DefaultTick();

  // Settings that the COM properties hold.
  BOOL m_mute = FALSE;
  LONG m_volume = -600;
  LONG m_balance = 0;
  LONG m_masterStream = zrmmCapture_MasterStream_Audio;
  LONG m_interleaveMode = zrmmCapture_Interleave_None_Buffered;
  LONG m_mode = zrmmCapture_Mode_VideoOrAudio;
  LONG m_previewSource = zrmmCapture_Preview_Video;
  BOOL m_useVideoDeviceAudio = TRUE;
  BOOL m_showDialogPreview = TRUE;
  LONG m_previewTap = zrmmCapture_PreviewTap_Processors;
  BOOL m_closeCaptioning = FALSE;
  double m_frameRate = 15.0;
  BOOL m_useFrameRate = TRUE;
  BOOL m_preview = FALSE;
  DWORD m_frameDelay = 0;  // milliseconds
  BOOL m_useTimeLimit = FALSE;
  DWORD m_timeLimit = 0;  // milliseconds
  double m_audioBufferSize = 0.5;
  LONG m_videoWindowSizeMode = 0;
  LONG m_dvDecoderResolution = 0;
  IUnknown* m_wmProfile = nullptr;
  BOOL m_indexMode = TRUE;
  LONG m_captureStillDelay = 0;
  LONG m_targetType = zrmmCapture_Target_File;
  BSTR m_targetName = nullptr;       // File name or Device display name
  SAFEARRAY* m_targetArray = nullptr;  // the object's own copy
  IUnknown* m_targetObject = nullptr;  // the Object or the Stream value
  LONG m_state = zrmmCapture_State_NotReady;
  HWND m_notifyWindow = nullptr;
  UINT m_notifyMessage = 0;

  // Collections and sub-objects.
  CzrmmDevices* m_audioDevices = nullptr;
  CzrmmDevices* m_videoDevices = nullptr;
  CzrmmCompressors* m_audioCompressors = nullptr;
  CzrmmCompressors* m_videoCompressors = nullptr;
  CzrmmProcessors* m_audioProcessors = nullptr;
  CzrmmProcessors* m_videoProcessors = nullptr;
  CzrmmProcessors* m_selAudioProcessors = nullptr;
  CzrmmProcessors* m_selVideoProcessors = nullptr;
  CzrmmProcessors* m_prevAudioProcessors = nullptr;
  CzrmmProcessors* m_prevVideoProcessors = nullptr;
  CzrmmRenderers* m_audioRenderers = nullptr;
  CzrmmTargetDevices* m_targetDevices = nullptr;
  CComObjectCached<CzrmmTargetFormats>* m_targetFormats = nullptr;
  IDispatch* m_videoInputs = nullptr;
  IDispatch* m_audioInputs = nullptr;
  IDispatch* m_videoCaptureSizes = nullptr;
  IDispatch* m_videoCaptureSubTypes = nullptr;
  IDispatch* m_videoCaptureFormats = nullptr;
  IDispatch* m_audioCaptureFormats = nullptr;
  IDispatch* m_captureVCRControl = nullptr;
  IDispatch* m_targetVCRControl = nullptr;
  IDispatch* m_tvTuner = nullptr;
  IDispatch* m_analogVideoDecoder = nullptr;
  IDispatch* m_videoProcAmp = nullptr;
  IDispatch* m_cameraControl = nullptr;

  CGraphBuilder* m_builder = nullptr;

  // Devices.
  IBaseFilter* m_videoCaptureFilter = nullptr;
  IBaseFilter* m_audioCaptureFilter = nullptr;
  BOOL m_videoDeviceReserved = FALSE;
  BOOL m_audioDeviceReserved = FALSE;
  LONG m_videoDeviceKind = 0;
  const GUID* m_capturePinCategory = nullptr;  // &PIN_CATEGORY_CAPTURE or none

  // Device interfaces.
  IAMDroppedFrames* m_droppedFrames = nullptr;
  IAMVideoCompression* m_videoCompression = nullptr;
  IAMVfwCaptureDialogs* m_vfwCaptureDialogs = nullptr;
  IAMStreamConfig* m_videoStreamConfig = nullptr;
  IAMStreamConfig* m_audioStreamConfig = nullptr;

  // Compressors chosen in the collections.
  IBaseFilter* m_videoCompressor = nullptr;
  IBaseFilter* m_audioCompressor = nullptr;
  VARIANT_BOOL m_videoCompressorHasConfig = VARIANT_FALSE;
  VARIANT_BOOL m_audioCompressorHasConfig = VARIANT_FALSE;

  // Stream pins.
  CaptureTapPins m_videoTapPins;
  CaptureTapPins m_audioTapPins;
  IPin* m_videoOutputPin = nullptr;
  IPin* m_audioOutputPin = nullptr;
  IPin* m_streamPin = nullptr;
  IBaseFilter* m_ccFilter = nullptr;
  IPin* m_ccOutputPin = nullptr;
  IPin* m_ccPreviewPin = nullptr;

  // Auxiliary filters.
  IBaseFilter* m_videoTee = nullptr;
  IBaseFilter* m_streamTee = nullptr;
  IBaseFilter* m_videoGate = nullptr;
  IBaseFilter* m_audioGate = nullptr;
  IBaseFilter* m_streamGate = nullptr;
  IBaseFilter* m_ccGate = nullptr;
  IBaseFilter* m_extraGate = nullptr;  // the fifth gate slot
  IPin* m_streamGatePin = nullptr;
  IzrmmSnapshot* m_stillGrabber = nullptr;

  // Target objects.
  IBaseFilter* m_targetFilter = nullptr;
  IBaseFilter* m_sink = nullptr;
  IBaseFilter* m_targetAudioCompressor = nullptr;
  IBaseFilter* m_targetVideoCompressor = nullptr;
  IBaseFilter* m_targetAudioFilter = nullptr;
  IBaseFilter* m_targetAVMux = nullptr;
  LONG m_targetValue = 0;
  bool m_avMuxConnected = false;

  // Preview renderers.
  IBaseFilter* m_videoRenderer = nullptr;
  IBaseFilter* m_audioRenderer = nullptr;

  // Snapshots of the graph's filters after each stage.
  CFilterArray m_deviceFilters;
  CFilterArray m_streamFilters;
  CFilterArray m_previewFilters;
  bool m_haveStreamFilters = false;
  bool m_havePreviewFilters = false;

  // Bookkeeping.
  LONG m_graphLevel = CaptureLevel_Devices;
  LONG m_editCount = 0;
  BOOL m_closing = FALSE;
  DWORD m_captureTime = 0;
  DWORD m_lastTick = 0;
  DWORD m_lastAutoFrame = 0;
  LONG m_droppedBase = 0, m_notDroppedBase = 0;
  LONG m_droppedTotal = 0, m_notDroppedTotal = 0;
  LONG m_gateCountBase = 0, m_gateCountTotal = 0;
  LONG m_stillCount = 0;
  LONG m_numDropped = 0, m_numNotDropped = 0;
  LONG m_averageFrameSize = 0;
  TickSource m_tick = DefaultTick;
};

#undef ZRMM_CAPTURE_IMPL_DECLARE_OBJECT_METHOD
#undef ZRMM_CAPTURE_IMPL_DECLARE_READ_METHOD
#undef ZRMM_CAPTURE_IMPL_DECLARE_METHOD
#undef ZRMM_CAPTURE_IMPL_DECLARE_PROPPUT
#undef ZRMM_CAPTURE_IMPL_DECLARE_PROPGET
#undef ZRMM_CAPTURE_IMPL_DECLARE
