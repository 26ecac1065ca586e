// CzrmmPlay: the library's playback object (class zrmmPlay). A client gives it one source (a
// file name or URL, a memory block, a byte array, a filter object or a stream); the object builds
// a playback graph through its own CGraphBuilder, plays, pauses, stops, seeks and loops it, shows
// the video in a window of the client and reports StateChanged, Error, TrackingPositionChanged,
// TrackingSelectionChanged and MediaEvent notifications to a window of the client with
// SendMessageW, synchronously, inside the call or graph event that caused them.
//
// Single-threaded: the object lives on its creator's thread; graph events and the position timer
// reach it through the graph builder's hidden window on that thread. A notification handler may
// call the object again.
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <dshow.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "collections/moniker_classes.h"
#include "graph/graph_builder.h"
#include "objects/dvd_control.h"
#include "objects/media_object_helpers.h"
#include "objects/play_interfaces.h"
#include "server/class_registration.h"
#include "server/com_module.h"
#include "server/error_text.h"
#include "server/utility.h"

class CSerialize;

// Tests: while the event is not set, builds off the caller's thread wait before they render
// (null: they do not wait).
extern "C" void zrmmHoldPlayBuilds(HANDLE gate);

class ATL_NO_VTABLE CzrmmPlay : public CComObjectRootEx<CComSingleThreadModel>,
                                public CComCoClass<CzrmmPlay, &CLSID_zrmmPlay>,
                                public IDispatchImpl<IzrmmPlay, &__uuidof(IzrmmPlay), &LIBID_ZRMMLib>,
                                public CGraphContainerEventSink,
                                public CzrmmProcessorsContainer,
                                public IzrmmObjectWrapper,
                                public IzrmmPlayOpening,
                                public CzrmmRenderersContainer,
                                public ISupportErrorInfo,
                                public CzrmmError<CLSID_zrmmPlay, __uuidof(IzrmmPlay)> {
 public:
  CzrmmPlay();

  DECLARE_ZRMM_REGISTRY(zrmmPlay)
  using CzrmmError<CLSID_zrmmPlay, __uuidof(IzrmmPlay)>::Error;

  BEGIN_COM_MAP(CzrmmPlay)
  COM_INTERFACE_ENTRY(IzrmmPlay)
  COM_INTERFACE_ENTRY2(IDispatch, IzrmmPlay)
  COM_INTERFACE_ENTRY(IzrmmPlay1)
  COM_INTERFACE_ENTRY(IzrmmPlay2)
  COM_INTERFACE_ENTRY(IzrmmPlay3)
  COM_INTERFACE_ENTRY(IzrmmPlay4)
  COM_INTERFACE_ENTRY(IzrmmPlay5)
  COM_INTERFACE_ENTRY(IzrmmPlay6)
  COM_INTERFACE_ENTRY(IzrmmPlay7)
  COM_INTERFACE_ENTRY(IzrmmPlay8)
  COM_INTERFACE_ENTRY(IzrmmObjectWrapper)
  COM_INTERFACE_ENTRY(IzrmmPlayOpening)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  HRESULT FinalConstruct();
  void FinalRelease();

  // ---- ZRMM_PLAY1_MEMBERS ----
  STDMETHODIMP get_sourcefile(BSTR* pVal) override;
  STDMETHODIMP put_sourcefile(BSTR newVal) override;
  STDMETHODIMP Run() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP get_Rate(double* pVal) override;
  STDMETHODIMP put_Rate(double newVal) override;
  STDMETHODIMP get_Volume(LONG* pVal) override;
  STDMETHODIMP put_Volume(LONG newVal) override;
  STDMETHODIMP get_Balance(LONG* pVal) override;
  STDMETHODIMP put_Balance(LONG newVal) override;
  STDMETHODIMP get_State(LONG* pVal) override;
  STDMETHODIMP get_CurrentPosition(double* pVal) override;
  STDMETHODIMP put_CurrentPosition(double newVal) override;
  STDMETHODIMP get_Duration(double* pVal) override;
  STDMETHODIMP get_VideoWindowFrame(LONG* pVal) override;
  STDMETHODIMP put_VideoWindowFrame(LONG newVal) override;
  STDMETHODIMP get_CurrentFramePosition(LONG* pVal) override;
  STDMETHODIMP put_CurrentFramePosition(LONG newVal) override;
  STDMETHODIMP get_FrameDuration(LONG* pVal) override;
  STDMETHODIMP get_Mute(VARIANT_BOOL* pVal) override;
  STDMETHODIMP put_Mute(VARIANT_BOOL newVal) override;
  STDMETHODIMP get_FullScreenMode(VARIANT_BOOL* pVal) override;
  STDMETHODIMP put_FullScreenMode(VARIANT_BOOL newVal) override;
  STDMETHODIMP get_Author(BSTR* pVal) override;
  STDMETHODIMP get_title(BSTR* pVal) override;
  STDMETHODIMP get_Copyright(BSTR* pVal) override;
  STDMETHODIMP get_Description(BSTR* pVal) override;
  STDMETHODIMP get_Rating(BSTR* pVal) override;
  STDMETHODIMP SetNotifyWindow(LONG hWnd, LONG Msg) override;
  STDMETHODIMP get_CurrentTrackingPosition(LONG* pVal) override;
  STDMETHODIMP put_CurrentTrackingPosition(LONG newVal) override;
  STDMETHODIMP get_PlayCount(LONG* pVal) override;
  STDMETHODIMP put_PlayCount(LONG newVal) override;
  STDMETHODIMP get_VideoWidth(LONG* pVal) override;
  STDMETHODIMP get_VideoHeight(LONG* pVal) override;
  STDMETHODIMP get_SelectionStart(double* pVal) override;
  STDMETHODIMP put_SelectionStart(double newVal) override;
  STDMETHODIMP get_SelectionEnd(double* pVal) override;
  STDMETHODIMP put_SelectionEnd(double newVal) override;
  STDMETHODIMP get_AutoStart(VARIANT_BOOL* pVal) override;
  STDMETHODIMP put_AutoStart(VARIANT_BOOL newVal) override;
  STDMETHODIMP get_AutoRewind(VARIANT_BOOL* pVal) override;
  STDMETHODIMP put_AutoRewind(VARIANT_BOOL newVal) override;
  STDMETHODIMP get_TrackingSelectionStart(LONG* pVal) override;
  STDMETHODIMP get_TrackingSelectionEnd(LONG* pVal) override;
  STDMETHODIMP get_VideoWindowSizeMode(zrmmSizeMode* pVal) override;
  STDMETHODIMP put_VideoWindowSizeMode(zrmmSizeMode newVal) override;
  STDMETHODIMP NextFrame() override;
  STDMETHODIMP PreviousFrame() override;
  STDMETHODIMP CheckSeekingCapabilities(LONG Mask, LONG* pCaps) override;
  STDMETHODIMP SeekSelectionStart() override;
  STDMETHODIMP SeekSelectionEnd() override;
  STDMETHODIMP MarkSelectionStart() override;
  STDMETHODIMP MarkSelectionEnd() override;
  STDMETHODIMP SeekStart() override;
  STDMETHODIMP SeekEnd() override;
  STDMETHODIMP ToggleFullScreenMode() override;
  STDMETHODIMP get_VideoWindowWidth(LONG* pVal) override;
  STDMETHODIMP get_VideoWindowHeight(LONG* pVal) override;
  STDMETHODIMP get_VideoWindowLeft(LONG* pVal) override;
  STDMETHODIMP get_VideoWindowTop(LONG* pVal) override;
  STDMETHODIMP get_AudioProcessors(IzrmmProcessors** pVal) override;
  STDMETHODIMP get_VideoProcessors(IzrmmProcessors** pVal) override;
  STDMETHODIMP get_SelectedAudioProcessors(IzrmmProcessors** pVal) override;
  STDMETHODIMP get_SelectedVideoProcessors(IzrmmProcessors** pVal) override;
  STDMETHODIMP HasDialog(LONG Dialog, VARIANT_BOOL* pHasDialog) override;
  STDMETHODIMP ShowDialog(LONG Dialog, LONG hWnd) override;
  STDMETHODIMP get_SourceType(LONG* pVal) override;
  STDMETHODIMP get_SourceHGlobal(LONG* pVal) override;
  STDMETHODIMP put_SourceHGlobal(LONG newVal) override;
  STDMETHODIMP get_SourceArray(VARIANT* pVal) override;
  STDMETHODIMP put_SourceArray(VARIANT newVal) override;
  STDMETHODIMP get_SourceObject(IUnknown** pVal) override;
  STDMETHODIMP put_SourceObject(IUnknown* newVal) override;
  STDMETHODIMP ResetSource() override;
  STDMETHODIMP get_AutoSize(VARIANT_BOOL* pVal) override;
  STDMETHODIMP put_AutoSize(VARIANT_BOOL newVal) override;
  // ---- ZRMM_PLAY2_MEMBERS ----
  STDMETHODIMP get_AudioRenderers(IzrmmRenderers** pVal) override;
  STDMETHODIMP GetSubObject(LONG ObjType, IUnknown** ppObject) override;
  STDMETHODIMP EditGraph() override;
  // ---- ZRMM_PLAY3_MEMBERS ----
  STDMETHODIMP GetStillPicture(LONG TimeOut, IPictureDisp** ppPicture) override;
  STDMETHODIMP GetStillDIB(LONG TimeOut, LONG* phDIB) override;
  STDMETHODIMP get_RenderedStreams(LONG* pVal) override;
  STDMETHODIMP get_UnrenderedStreams(LONG* pVal) override;
  // ---- ZRMM_PLAY4_MEMBERS ----
  STDMETHODIMP get_CloseCaptioning(VARIANT_BOOL* pVal) override;
  STDMETHODIMP put_CloseCaptioning(VARIANT_BOOL newVal) override;
  STDMETHODIMP ToggleCloseCaptioning() override;
  STDMETHODIMP get_VideoWindowHandle(LONG* pVal) override;
  STDMETHODIMP get_SourceVideoType(BSTR* pVal) override;
  STDMETHODIMP get_SourceAudioType(BSTR* pVal) override;
  STDMETHODIMP get_SourceVideoFOURCC(LONG* pVal) override;
  STDMETHODIMP get_SourceAudioFormat(LONG* pVal) override;
  STDMETHODIMP get_AllowedStreams(LONG* pVal) override;
  STDMETHODIMP put_AllowedStreams(LONG newVal) override;
  STDMETHODIMP GetSubObjectDispatch(LONG ObjType, IDispatch** ppObject) override;
  STDMETHODIMP get_MidiRenderers(IzrmmRenderers** pVal) override;
  STDMETHODIMP get_DVDecoderResolution(zrmmDVResolution* pVal) override;
  STDMETHODIMP put_DVDecoderResolution(zrmmDVResolution newVal) override;
  STDMETHODIMP SetVideoWindowPos(LONG Left, LONG Top, LONG Width, LONG Height) override;
  STDMETHODIMP get_sourcestream(IUnknown** pVal) override;
  STDMETHODIMP put_sourcestream(IUnknown* newVal) override;
  STDMETHODIMP IsRateSupported(double Rate, VARIANT_BOOL* pResult) override;
  STDMETHODIMP SaveStillDIB(BSTR FileName, LONG TimeOut) override;
  STDMETHODIMP get_UsingDVDecoder(VARIANT_BOOL* pVal) override;
  // ---- ZRMM_PLAY5_MEMBERS ----
  STDMETHODIMP get_StillTap(LONG* pVal) override;
  STDMETHODIMP put_StillTap(LONG newVal) override;
  STDMETHODIMP SaveStillBitmap(BSTR FileName, LONG Format, LONG Quality, LONG Flags, LONG TimeOut) override;
  STDMETHODIMP SaveSettingsToStream(IUnknown* TargetStream, LONG Flags) override;
  STDMETHODIMP SaveSettingsToFile(BSTR TargetFile, LONG Flags) override;
  STDMETHODIMP LoadSettingsFromStream(IUnknown* SourceStream, LONG Flags) override;
  STDMETHODIMP LoadSettingsFromFile(BSTR SourceFile, LONG Flags) override;
  STDMETHODIMP CanSaveObjectSettings(LONG Flags, VARIANT_BOOL* pVal) override;
  // ---- ZRMM_PLAY6_MEMBERS ----
  STDMETHODIMP get_DVDControl(IDispatch** pVal) override;
  // ---- ZRMM_PLAY7_MEMBERS ----
  STDMETHODIMP get_PreferredMPEG2Splitter(BSTR* pVal) override;
  STDMETHODIMP put_PreferredMPEG2Splitter(BSTR newVal) override;
  // ---- ZRMM_PLAY8_MEMBERS ----
  STDMETHODIMP get_UseDVDSource(VARIANT_BOOL* pVal) override;
  STDMETHODIMP put_UseDVDSource(VARIANT_BOOL newVal) override;
  // ---- ZRMM_PLAY_MEMBERS ----
  STDMETHODIMP SetPreferredFilter(LONG FilterType, BSTR Val) override;
  STDMETHODIMP GetPreferredFilter(LONG FilterType, BSTR* pVal) override;

  // ---- IzrmmObjectWrapper: the graph ----
  STDMETHODIMP GetWrappedObject(IUnknown** ppObject) override;
  STDMETHODIMP SetWrappedObject(IUnknown* pObject) override;

  // ---- IzrmmPlayOpening ----
  STDMETHODIMP put_OpenInBackground(VARIANT_BOOL on) override;
  STDMETHODIMP get_Opening(VARIANT_BOOL* opening) override;

  // ---- ISupportErrorInfo ----
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;

  // ---- collection callbacks ----
  HRESULT OnItemAdded(CzrmmProcessors* collection, CzrmmProcessor* item) override;
  HRESULT OnItemRemoving(CzrmmProcessors* collection, CzrmmProcessor* item) override;
  HRESULT ShowItemDialog(CzrmmProcessors* collection, CzrmmProcessor* item, LONG dialog, LONG hWnd) override;
  HRESULT ItemHasDialog(CzrmmProcessors* collection, CzrmmProcessor* item, LONG dialog, VARIANT_BOOL* pHas) override;
  HRESULT GetItemObject(CzrmmProcessors* collection, CzrmmProcessor* item, IUnknown** ppObject) override;
  HRESULT OnSelectionChanging(CzrmmRenderers* collection, CzrmmRenderer* item) override;
  HRESULT GetItemObject(CzrmmRenderers* collection, CzrmmRenderer* item, IUnknown** ppObject) override;

  // ---- graph events (CGraphContainerEventSink) ----
  HRESULT OnEventsBegin(LONG* pState) override;
  HRESULT OnMediaEvent(LONG code, LONG_PTR param1, LONG_PTR param2, LONG* pState) override;
  HRESULT OnEventsEnd(LONG* pState) override;
  HRESULT OnTimer(UINT_PTR id) override;
  void OnGraphBuilt() override;

 protected:
  ~CzrmmPlay() override;

  // Every wait for the graph's state is bounded.
  static constexpr LONG kStateWaitMs = 5000;
  // The builder's timer that reports the position while running.
  static constexpr UINT_PTR kPositionTimer = 1;

 private:
  // ---- source and graph (play.cpp) ----
  // Resets the source, lets `store` take the new one and opens it; runs it with auto start.
  HRESULT SetSource(LONG kind, bool networkStep, const std::function<void()>& store);
  HRESULT OpenSource();
  HRESULT RenderFileStreams(bool notify);
  // What follows the rendering of the streams: the graph set up for play and cued, or, on the
  // render's failure, unbuilt again.
  HRESULT FinishRender(HRESULT hr, DWORD rendered, DWORD unrendered, CComPtr<IBaseFilter>& dvDecoder, bool attached,
                       bool notify);

  // ---- the build on a thread of its own (play.cpp) ----
  struct BackgroundBuild;
  // Whether the open of the current source may build off the caller's thread.
  bool CanBuildInBackground();
  // Starts rendering the streams on a thread of its own; the rest follows in CompleteBuild.
  HRESULT StartBackgroundBuild(bool notify);
  // The caller's thread: waits for the build and ends it as an open does (notifications, then
  // play when it was asked for meanwhile).
  void CompleteBuild();
  // Waits for a build under way and ends it: what a call that needs the graph does first.
  void AwaitBuild() {
    if (m_building) CompleteBuild();
  }
  // Waits for a build under way and forgets it, leaving the graph for the caller to unbuild.
  void AbandonBuild();
  // Shows the first picture of the position: the graph cues and stops again, which the call
  // waits for; without `wait` the graph is left pausing and the picture comes when decoded.
  HRESULT CueFirstFrame(bool wait = true);
  HRESULT UnbuildGraph(IBaseFilter* keep, bool notify);
  void CloseSource();
  void ResetSourceState();
  // Unbuilds, lets `store` change the value and builds again; the build's failure when there was
  // a source to build.
  HRESULT Rebuild(const std::function<void()>& store);
  HRESULT WaitForState();
  bool HasRenderedVideo() const { return (m_renderedStreams & zrmmPlay_Stream_Video) != 0; }
  bool SourceIsUnseekable();
  bool SourceIsDvdNavigator();
  void DetachLog(bool attached);

  // ---- notifications (play.cpp) ----
  void Notify(LONG code, LPARAM lParam);
  void NotifyStateChanged(LONG from, LONG to);
  void NotifyMediaEvent(LONG code, LONG_PTR p1, LONG_PTR p2);

  // ---- states and events (play_transport.cpp) ----
  HRESULT RunGraph(bool notify);
  HRESULT PausePlayback(bool notify);
  HRESULT StopPlayback(HRESULT error, bool notify, bool noRewind);
  void OnPlaybackComplete();
  bool CanPlayPastEnd();
  bool Playing() const { return m_state == zrmmPlay_State_Running || m_state == zrmmPlay_State_Paused; }
  // Rebuilds in place after a recoverable stream error and returns to the former state.
  void ReloadInPlace(LONG former);

  // ---- positions (play_positions.cpp) ----
  HRESULT SetPosition(double seconds, BOOL dvrFlag);
  void UpdateTrackingPosition(bool notify);
  void UpdateTrackingSelection(bool notify);
  HRESULT PositionToTracking(double position, GraphPositionInfo* record, bool againstEnd, LONG* tracking);
  HRESULT TrackingToPosition(LONG tracking, double* position);

  // ---- stills (play_video.cpp) ----
  HRESULT GetStillSample(LONG timeOut, IMediaSample** sample, AM_MEDIA_TYPE** type);
  HRESULT FindRendererObject(bool video, IUnknown** object);
  HRESULT FindDecoderOrSplitter(LONG dialog, IBaseFilter** filter);
  HRESULT MediaText(const char16_t* attribute, HRESULT (STDMETHODCALLTYPE IAMMediaContent::*get)(BSTR*), BSTR* pVal);

  // ---- settings (play_settings.cpp) ----
  HRESULT WriteSettings(CSerialize& s, LONG flags);
  HRESULT ReadSettings(CSerialize& s, LONG flags);

  // Fields, in the order of their meaning.
  CGraphBuilder* m_builder = nullptr;
  IBaseFilter* m_stillTap = nullptr;
  IAMMediaContent* m_mediaContent = nullptr;
  IUnknown* m_headerInfo = nullptr;  // IWMHeaderInfo
  CzrmmProcessors* m_audioProcessors = nullptr;
  CzrmmProcessors* m_videoProcessors = nullptr;
  CzrmmProcessors* m_selAudioProcessors = nullptr;
  CzrmmProcessors* m_selVideoProcessors = nullptr;
  CzrmmRenderers* m_audioRenderers = nullptr;
  CzrmmRenderers* m_midiRenderers = nullptr;
  zrmm::ObjectSource m_src;  // the handle is the caller's, the array the object's own copy
  BOOL m_closeCaptioning = TRUE;
  BOOL m_mute = FALSE;
  LONG m_volume = -600;
  LONG m_balance = 0;
  LONG m_state = zrmmPlay_State_NotReady;
  HWND m_notifyWindow = nullptr;
  UINT m_notifyMessage = 0;
  LONG m_lastTracking = -1;
  LONG m_lastSelectionStart = -1;
  LONG m_lastSelectionEnd = -1;
  BOOL m_autoRewind = TRUE;
  BOOL m_autoStart = TRUE;
  LONG m_playCount = 1;
  LONG m_playsDone = 0;
  double m_selectionStart = 0.0;
  double m_selectionEnd = -1.0;
  BOOL m_selectionEndAtMediaEnd = TRUE;
  LONG m_sizeMode = zrmmFit;
  IBaseFilter* m_source = nullptr;
  LONG m_renderedStreams = 0;
  LONG m_unrenderedStreams = 0;
  GUID m_sourceVideoSubtype = GUID_NULL;
  GUID m_sourceAudioSubtype = GUID_NULL;
  LONG m_allowedStreams = -1;
  LONG m_dvResolution = 0;
  CzrmmDVDControl* m_dvdControl = nullptr;  // while the graph holds a DVD navigator
  LONG m_stillTapPosition = zrmmPlay_StillTap_Processors;
  LONG m_settingsLoadDepth = 0;
  BOOL m_ratePending = FALSE;
  BOOL m_reloadAtCompletion = FALSE;
  SHORT m_fullScreen = 0;
  double m_mediaDuration = -1.0;  // from the last build's time format step
  BOOL m_openInBackground = FALSE;
  std::unique_ptr<BackgroundBuild> m_building;  // while a build runs off the caller's thread
};
