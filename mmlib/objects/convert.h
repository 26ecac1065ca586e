// CzrmmConvert: the library's conversion object (class zrmmConvert). A client sets one source and
// one target, picks a target format and optionally compressors and processors, and starts the
// conversion; the object builds the graph through its own CGraphBuilder, runs it and reports
// Started, Progress, Complete, ErrorAbort, UserAbort and MediaEvent notifications to a window of
// the client with SendMessageW.
//
// Single-threaded: the object lives on its creator's thread; graph events and the progress timer
// reach it through the graph builder's hidden window on that thread.
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <dshow.h>

#include <string>
#include <vector>

#include "capture/vcr_control.h"
#include "collections/moniker_classes.h"
#include "graph/graph_builder.h"
#include "objects/convert_interfaces.h"
#include "objects/dvd_control.h"
#include "objects/media_object_helpers.h"
#include "objects/target_formats.h"
#include "server/class_registration.h"
#include "server/com_module.h"
#include "server/error_text.h"
#include "server/utility.h"

class CSerialize;

class ATL_NO_VTABLE CzrmmConvert : public CComObjectRootEx<CComSingleThreadModel>,
                                   public CComCoClass<CzrmmConvert, &CLSID_zrmmConvert>,
                                   public IDispatchImpl<IzrmmConvert, &__uuidof(IzrmmConvert), &LIBID_ZRMMLib>,
                                   public CzrmmProcessorsContainer,
                                   public CzrmmCompressorsContainer,
                                   public CGraphContainerEventSink,
                                   public IzrmmObjectWrapper,
                                   public CzrmmTargetFormatsContainer,
                                   public CzrmmTargetDevicesContainer,
                                   public ISupportErrorInfo,
                                   public CzrmmError<CLSID_zrmmConvert, __uuidof(IzrmmConvert)> {
 public:
  CzrmmConvert();

  DECLARE_ZRMM_REGISTRY(zrmmConvert)
  using CzrmmError<CLSID_zrmmConvert, __uuidof(IzrmmConvert)>::Error;

  BEGIN_COM_MAP(CzrmmConvert)
  COM_INTERFACE_ENTRY(IzrmmConvert)
  COM_INTERFACE_ENTRY2(IDispatch, IzrmmConvert)
  COM_INTERFACE_ENTRY(IzrmmConvert1)
  COM_INTERFACE_ENTRY(IzrmmConvert2)
  COM_INTERFACE_ENTRY(IzrmmConvert3)
  COM_INTERFACE_ENTRY(IzrmmConvert4)
  COM_INTERFACE_ENTRY(IzrmmConvert5)
  COM_INTERFACE_ENTRY(IzrmmConvert6)
  COM_INTERFACE_ENTRY(IzrmmConvert7)
  COM_INTERFACE_ENTRY(IzrmmConvert8)
  COM_INTERFACE_ENTRY(IzrmmConvert9)
  COM_INTERFACE_ENTRY(IzrmmConvert10)
  COM_INTERFACE_ENTRY(IzrmmConvert11)
  COM_INTERFACE_ENTRY(IzrmmConvert12)
  COM_INTERFACE_ENTRY(IzrmmConvert13)
  COM_INTERFACE_ENTRY(IzrmmObjectWrapper)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  HRESULT FinalConstruct();
  void FinalRelease();

  // ---- IzrmmConvert1 ----
  STDMETHODIMP get_sourcefile(BSTR* pVal) override;
  STDMETHODIMP put_sourcefile(BSTR newVal) override;
  STDMETHODIMP get_TargetFile(BSTR* pVal) override;
  STDMETHODIMP put_TargetFile(BSTR newVal) override;
  STDMETHODIMP get_AudioCompressors(IzrmmCompressors** pVal) override;
  STDMETHODIMP get_VideoCompressors(IzrmmCompressors** pVal) override;
  STDMETHODIMP HasDialog(LONG Dialog, VARIANT_BOOL* pHas) override;
  STDMETHODIMP ShowDialog(LONG Dialog, LONG hWnd) override;
  STDMETHODIMP StartConvert() override;
  STDMETHODIMP get_TargetFormat(LONG* pVal) override;
  STDMETHODIMP put_TargetFormat(LONG newVal) override;
  STDMETHODIMP SetNotifyWindow(LONG hWnd, LONG Msg) override;
  STDMETHODIMP StopConvert() override;
  STDMETHODIMP get_State(LONG* pVal) override;
  STDMETHODIMP get_PercentComplete(LONG* pVal) override;
  STDMETHODIMP get_SourceHGlobal(LONG* pVal) override;
  STDMETHODIMP put_SourceHGlobal(LONG newVal) override;
  STDMETHODIMP get_AudioProcessors(IzrmmProcessors** pVal) override;
  STDMETHODIMP get_VideoProcessors(IzrmmProcessors** pVal) override;
  STDMETHODIMP get_SelectedAudioProcessors(IzrmmProcessors** pVal) override;
  STDMETHODIMP get_SelectedVideoProcessors(IzrmmProcessors** pVal) override;
  STDMETHODIMP get_SourceType(LONG* pVal) override;
  STDMETHODIMP get_SourceArray(VARIANT* pVal) override;
  STDMETHODIMP put_SourceArray(VARIANT newVal) override;
  STDMETHODIMP get_TargetType(LONG* pVal) override;
  STDMETHODIMP put_TargetType(LONG newVal) override;
  STDMETHODIMP get_TargetArray(VARIANT* pVal) override;
  STDMETHODIMP put_TargetArray(VARIANT newVal) override;
  STDMETHODIMP get_SourceObject(IUnknown** pVal) override;
  STDMETHODIMP put_SourceObject(IUnknown* newVal) override;
  STDMETHODIMP get_TargetObject(IUnknown** pVal) override;
  STDMETHODIMP put_TargetObject(IUnknown* newVal) override;
  STDMETHODIMP ResetSource() override;
  STDMETHODIMP ResetTarget() override;
  STDMETHODIMP get_ConvertError(LONG* pVal) override;
  // ---- 2 ----
  STDMETHODIMP GetSubObject(LONG ObjType, IUnknown** ppObject) override;
  STDMETHODIMP EditGraph() override;
  // ---- 3 ----
  STDMETHODIMP get_TargetDevices(IzrmmTargetDevices** pVal) override;
  STDMETHODIMP get_TargetVCRControl(IDispatch** pVal) override;
  STDMETHODIMP get_TargetFormats(IzrmmTargetFormats** pVal) override;
  STDMETHODIMP get_Duration(double* pVal) override;
  STDMETHODIMP get_SelectionStart(double* pVal) override;
  STDMETHODIMP put_SelectionStart(double newVal) override;
  STDMETHODIMP get_SelectionEnd(double* pVal) override;
  STDMETHODIMP put_SelectionEnd(double newVal) override;
  STDMETHODIMP get_RenderedStreams(LONG* pVal) override;
  STDMETHODIMP get_UnrenderedStreams(LONG* pVal) override;
  // ---- 4 ----
  STDMETHODIMP get_SourceVideoType(BSTR* pVal) override;
  STDMETHODIMP get_SourceAudioType(BSTR* pVal) override;
  STDMETHODIMP get_SourceVideoFOURCC(LONG* pVal) override;
  STDMETHODIMP get_SourceAudioFormat(LONG* pVal) override;
  STDMETHODIMP get_AllowedStreams(LONG* pVal) override;
  STDMETHODIMP put_AllowedStreams(LONG newVal) override;
  STDMETHODIMP GetSubObjectDispatch(LONG ObjType, IDispatch** ppObject) override;
  STDMETHODIMP get_WMProfile(IDispatch** pVal) override;
  STDMETHODIMP put_WMProfile(IDispatch* newVal) override;
  STDMETHODIMP get_DVDecoderResolution(zrmmDVResolution* pVal) override;
  STDMETHODIMP put_DVDecoderResolution(zrmmDVResolution newVal) override;
  STDMETHODIMP get_sourcestream(IUnknown** pVal) override;
  STDMETHODIMP put_sourcestream(IUnknown* newVal) override;
  STDMETHODIMP get_TargetStream(IUnknown** pVal) override;
  STDMETHODIMP put_TargetStream(IUnknown* newVal) override;
  STDMETHODIMP get_UsingDVDecoder(VARIANT_BOOL* pVal) override;
  // ---- 5 ----
  STDMETHODIMP get_InterleaveMode(LONG* pVal) override;
  STDMETHODIMP put_InterleaveMode(LONG newVal) override;
  STDMETHODIMP SaveSettingsToStream(IUnknown* pStream, LONG Flags) override;
  STDMETHODIMP SaveSettingsToFile(BSTR FileName, LONG Flags) override;
  STDMETHODIMP LoadSettingsFromStream(IUnknown* pStream, LONG Flags) override;
  STDMETHODIMP LoadSettingsFromFile(BSTR FileName, LONG Flags) override;
  STDMETHODIMP CanSaveObjectSettings(LONG Flags, VARIANT_BOOL* pCan) override;
  // ---- 6 ----
  STDMETHODIMP get_DVDControl(IDispatch** pVal) override;
  STDMETHODIMP get_PercentCompleteScalar(LONG* pVal) override;
  STDMETHODIMP put_PercentCompleteScalar(LONG newVal) override;
  // ---- 7 ----
  STDMETHODIMP get_PreferredMPEG2Splitter(BSTR* pVal) override;
  STDMETHODIMP put_PreferredMPEG2Splitter(BSTR newVal) override;
  // ---- 8 ----
  STDMETHODIMP EstimateOutputSize(double Duration, double* pSize) override;
  STDMETHODIMP EstimateOutputBitRate(LONG* pBitRate) override;
  // ---- 9 ----
  STDMETHODIMP PauseConvert() override;
  STDMETHODIMP RunConvert() override;
  // ---- 10 ----
  STDMETHODIMP get_VideoWindowFrame(LONG* pVal) override;
  STDMETHODIMP put_VideoWindowFrame(LONG newVal) override;
  STDMETHODIMP get_VideoWindowSizeMode(zrmmSizeMode* pVal) override;
  STDMETHODIMP put_VideoWindowSizeMode(zrmmSizeMode newVal) override;
  STDMETHODIMP get_FullScreenMode(VARIANT_BOOL* pVal) override;
  STDMETHODIMP put_FullScreenMode(VARIANT_BOOL newVal) override;
  STDMETHODIMP ToggleFullScreenMode() override;
  STDMETHODIMP get_VideoWindowWidth(LONG* pVal) override;
  STDMETHODIMP get_VideoWindowHeight(LONG* pVal) override;
  STDMETHODIMP get_VideoWidth(LONG* pVal) override;
  STDMETHODIMP get_VideoHeight(LONG* pVal) override;
  STDMETHODIMP get_VideoWindowLeft(LONG* pVal) override;
  STDMETHODIMP get_VideoWindowTop(LONG* pVal) override;
  STDMETHODIMP SetVideoWindowPos(LONG Left, LONG Top, LONG Width, LONG Height) override;
  STDMETHODIMP get_VideoWindowHandle(LONG* pVal) override;
  STDMETHODIMP get_EnableStillCapture(VARIANT_BOOL* pVal) override;
  STDMETHODIMP put_EnableStillCapture(VARIANT_BOOL newVal) override;
  STDMETHODIMP get_StillCaptureLimit(LONG* pVal) override;
  STDMETHODIMP put_StillCaptureLimit(LONG newVal) override;
  STDMETHODIMP SaveStillBitmap(BSTR FileName, LONG Format, LONG Quality, LONG Flags, LONG TimeOut) override;
  STDMETHODIMP get_Preview(VARIANT_BOOL* pVal) override;
  STDMETHODIMP put_Preview(VARIANT_BOOL newVal) override;
  STDMETHODIMP get_PreviewVisible(VARIANT_BOOL* pVal) override;
  STDMETHODIMP put_PreviewVisible(VARIANT_BOOL newVal) override;
  // ---- 11 to latest ----
  STDMETHODIMP OpenLogFile(BSTR FileName, LONG Flags) override;
  STDMETHODIMP CloseLogFile() override;
  STDMETHODIMP get_UseDVDSource(VARIANT_BOOL* pVal) override;
  STDMETHODIMP put_UseDVDSource(VARIANT_BOOL newVal) override;
  STDMETHODIMP get_IndexMode(VARIANT_BOOL* pVal) override;
  STDMETHODIMP put_IndexMode(VARIANT_BOOL newVal) override;
  STDMETHODIMP SetPreferredFilter(LONG FilterType, BSTR Val) override;
  STDMETHODIMP GetPreferredFilter(LONG FilterType, BSTR* pVal) override;

  // ---- IzrmmObjectWrapper: the graph ----
  STDMETHODIMP GetWrappedObject(IUnknown** ppObject) override;
  STDMETHODIMP SetWrappedObject(IUnknown* pObject) override;

  // ---- ISupportErrorInfo ----
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;

  // ---- owner callbacks ----
  HRESULT OnItemAdded(CzrmmProcessors* collection, CzrmmProcessor* item) override;
  HRESULT OnItemRemoving(CzrmmProcessors* collection, CzrmmProcessor* item) override;
  HRESULT ShowItemDialog(CzrmmProcessors* collection, CzrmmProcessor* item, LONG dialog, LONG hWnd) override;
  HRESULT ItemHasDialog(CzrmmProcessors* collection, CzrmmProcessor* item, LONG dialog, VARIANT_BOOL* pHas) override;
  HRESULT GetItemObject(CzrmmProcessors* collection, CzrmmProcessor* item, IUnknown** ppObject) override;
  HRESULT OnSelectionChanging(CzrmmCompressors* collection, CzrmmCompressor* item) override;
  HRESULT GetItemObject(CzrmmCompressors* collection, CzrmmCompressor* item, IUnknown** ppObject) override;
  HRESULT OnSelectionChanging(CzrmmTargetDevices* collection, CzrmmTargetDevice* item) override;
  HRESULT GetItemObject(CzrmmTargetDevices* collection, CzrmmTargetDevice* item, IUnknown** ppObject) override;
  HRESULT OnSelectionChanging(CzrmmTargetFormats* collection, CzrmmTargetFormat* format) override;
  HRESULT OnSelectionChanged(CzrmmTargetFormats* collection, CzrmmTargetFormat* format) override;

  // ---- graph events (CGraphContainerEventSink) ----
  HRESULT OnEventsBegin(LONG* pState) override;
  HRESULT OnMediaEvent(LONG code, LONG_PTR param1, LONG_PTR param2, LONG* pState) override;
  HRESULT OnEventsEnd(LONG* pState) override;
  HRESULT OnTimer(UINT_PTR id) override;

  // Builds the graph without a kept filter; S_OK.
  virtual HRESULT Rebuild();

 protected:
  ~CzrmmConvert() override;

 private:
  // ---- graph building ----
  HRESULT BuildGraph(IBaseFilter* kept);
  void UnbuildGraph(IBaseFilter* kept);
  HRESULT SetupSource();
  HRESULT SetupTarget();
  void ReleaseSourceSide();
  void ReleaseTargetFilters();
  HRESULT RebindCompressor(IBaseFilter** slot, CzrmmCompressors* collection);
  bool IsDVTapeTarget();
  // True when a DV encoder is set and the source's picture (its size in *width, *height) is not
  // one DV holds.
  bool DVEncoderRefusesSize(int* width, int* height);
  // True when an input of the target's multiplexer takes an interleaved DV stream.
  bool MuxTakesDVStream();
  HRESULT SetDVEncoderFormat();
  HRESULT TryTapeRebuild();
  void ClearTargetDeviceSelection();

  // ---- why a conversion cannot start (convert_errors.cpp) ----
  bool TargetIsSource();
  // Each keeps the cause in words of a failed set-up or build; success clears it.
  void NoteSourceFailure(HRESULT hr);
  void NoteTargetFailure(HRESULT hr);
  void NoteBuildFailure(HRESULT hr);
  // VFW_E_WRONG_STATE with the first cause kept, which also becomes ConvertError.
  HRESULT NotReadyError();
  // Audio and video of the source that may be converted but found no way into the target.
  DWORD DroppedStreams() const;
  HRESULT BuildError(HRESULT hr);
  // The error information of a conversion that completed on a damaged source (ConvertError).
  void NoteDamagedSource();

  // ---- progress and events ----
  void UpdateProgress();
  void CompleteConversion(LONG_PTR lParam);
  // A DVD conversion that reached a title or chapter again ends as at the end of the disc.
  void EndAtStreamsEnd();
  void ResetProgress();
  void MarkProgressStart();
  void RemoveUnfinishedTarget(HRESULT reason);
  HRESULT TearDownGraph();
  void CheckDVDTitleAndChapter();
  // A title the navigator told of entering (EC_DVD_TITLE_CHANGE) has played, though the navigator,
  // reading ahead of the streams, may have left it (for the disc's stop, say) by the time the event
  // is handled.
  void NoteTitleLeft(ULONG title);
  // Ends a disc's conversion that reached no title with an error saying why.
  void EndWithoutTitle(const char16_t* cause);
  HRESULT GetRunningBitRate(LONG* bitRate);
  HRESULT GetStopPosition(double* seconds);
  void Notify(LONG code, LPARAM lParam);
  void NotifyMediaEvent(LONG code, LONG_PTR p1, LONG_PTR p2);
  bool Converting() const { return m_state == zrmmConvert_State_Running || m_state == zrmmConvert_State_Paused; }

  // ---- settings ----
  HRESULT WriteSettings(CSerialize& s, LONG flags);
  HRESULT ReadSettings(CSerialize& s, LONG flags);

  // ---- helpers ----
  // Writes one line to the graph log when it is open with any of the flag bits.
  void Log(LONG flag, const char16_t* format, ...);
  LONG LogFlags();
  HRESULT StoppedOnly() const { return Converting() ? VFW_E_WRONG_STATE : S_OK; }
  LONG FormatKind();
  HRESULT DialogObjectPages(IBaseFilter* filter, LONG hWnd, const char16_t* title);
  HRESULT DecompressorDialog(const GUID* major, LONG dialog, LONG hWnd);
  HRESULT CompressorHasDialog(IBaseFilter* filter, VARIANT_BOOL* pHas);
  void RebuildAfterPages(IBaseFilter* filter, bool keepThrough);
  HRESULT SettingsFlagsResets(LONG flags);

  // Members, in the order of their meaning.
  BOOL m_enableStillCapture = FALSE;
  IBaseFilter* m_stillGrabber = nullptr;
  LONG m_videoWindowSizeMode = zrmmFit;
  CzrmmCompressors* m_audioCompressors = nullptr;
  CzrmmCompressors* m_videoCompressors = nullptr;
  CGraphBuilder* m_builder = nullptr;
  IBaseFilter* m_source = nullptr;
  IBaseFilter* m_videoCompressor = nullptr;
  LONG m_videoCompressorIndex = 0;
  // The client's video compressor last set up for a format (compared, never used) and that kind.
  const IBaseFilter* m_preparedCompressor = nullptr;
  LONG m_preparedKind = 0;
  IBaseFilter* m_audioCompressor = nullptr;
  IBaseFilter* m_mux = nullptr;
  IBaseFilter* m_avMux = nullptr;
  IBaseFilter* m_extraAudio = nullptr;
  IBaseFilter* m_targetAudioCompressor = nullptr;
  IBaseFilter* m_targetVideoCompressor = nullptr;
  IBaseFilter* m_sink = nullptr;
  IBaseFilter* m_splitter = nullptr;
  LONG m_targetStreams = 0;
  HWND m_notifyWindow = nullptr;
  UINT m_notifyMessage = 0;
  LONG m_state = zrmmConvert_State_NotReady;
  LONG m_percent = 0;
  LONG m_percentScalar = 1;
  CzrmmProcessors* m_audioProcessors = nullptr;
  CzrmmProcessors* m_videoProcessors = nullptr;
  CzrmmProcessors* m_selAudioProcessors = nullptr;
  CzrmmProcessors* m_selVideoProcessors = nullptr;
  HRESULT m_convertError = S_OK;
  HRESULT m_sourceFailure = S_OK, m_targetFailure = S_OK, m_buildFailure = S_OK;
  std::u16string m_sourceCause, m_targetCause, m_buildCause;
  CComObjectCached<CzrmmTargetFormats>* m_targetFormats = nullptr;
  CzrmmTargetDevices* m_targetDevices = nullptr;
  // The transport control of a tape target: acts on the sink, else the target mux.
  CComObject<CzrmmVCRControl>* m_vcrControl = nullptr;
  double m_selectionStart = 0.0;
  double m_selectionEnd = -1.0;
  double m_progressStart = 0.0;
  LONG m_renderedStreams = 0;
  LONG m_unrenderedStreams = 0;
  LONG m_allowedStreams = -1;
  GUID m_sourceVideoSubtype = GUID_NULL;
  GUID m_sourceAudioSubtype = GUID_NULL;
  IUnknown* m_wmProfile = nullptr;
  LONG m_indexMode = 1;
  LONG m_dvResolution = 0;
  CzrmmDVDControl* m_dvdControl = nullptr;  // while the source graph holds a DVD navigator
  LONG m_interleaveMode = zrmmConvert_Interleave_None_Buffered;
  LONG m_settingsLoadDepth = 0;
  zrmm::ObjectSource m_src;  // the handle is the caller's, the array the object's own copy
  LONG m_targetKind = zrmmConvert_Target_None;
  BSTR m_targetName = nullptr;  // File name or Device moniker text
  SAFEARRAY* m_targetArray = nullptr;
  IUnknown* m_targetObject = nullptr;  // the Object or the Stream value
  LONG m_stillCaptureLimit = 1000;
  std::vector<LONG> m_visitedTitles;
  ULONG m_dvdTitle = 0;
  ULONG m_dvdChapter = 0;
  DWORD m_titleTick = 0;
  // Buttons pressed in menus since the last title played.
  ULONG m_menuPresses = 0;
  BOOL m_preview = FALSE;
  BOOL m_previewVisible = TRUE;
};
