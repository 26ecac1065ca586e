// The conversion object's automation face: its enumerations, notification codes and the chain of
// dual interface versions IzrmmConvert1 .. IzrmmConvert13, IzrmmConvert (each adds members; the
// member order is the slot order).
#pragma once

#include <oaidl.h>
#include <objidl.h>

#include "collections/moniker_interfaces.h"
#include "objects/target_formats.h"

// {0017101F-B1BA-11CE-ABC6-F5B2E79D9E3F}
DEFINE_GUID(CLSID_zrmmConvert, 0x0017101F, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);

enum zrmmConvert_State : LONG {
  zrmmConvert_State_NotReady = 0,
  zrmmConvert_State_Stopped = 1,
  zrmmConvert_State_Running = 2,
  zrmmConvert_State_Paused = 3,
};

enum zrmmConvert_Source : LONG {
  zrmmConvert_Source_None = 0,
  zrmmConvert_Source_File = 1,
  zrmmConvert_Source_HGlobal = 2,
  zrmmConvert_Source_Array = 3,
  zrmmConvert_Source_Object = 4,
  zrmmConvert_Source_Stream = 5,
};

enum zrmmConvert_Target : LONG {
  zrmmConvert_Target_None = 0,
  zrmmConvert_Target_File = 1,
  zrmmConvert_Target_Array = 2,
  zrmmConvert_Target_Object = 3,
  zrmmConvert_Target_Device = 4,
  zrmmConvert_Target_Stream = 5,
};

enum zrmmConvert_Stream : LONG {
  zrmmConvert_Stream_Audio = 1,
  zrmmConvert_Stream_Video = 2,
  zrmmConvert_Stream_CC = 4,
  zrmmConvert_Stream_Midi = 8,
  zrmmConvert_Stream_Other = 16,
  zrmmConvert_Stream_KLV = 32,
};

enum zrmmConvert_InterleavingMode : LONG {
  zrmmConvert_Interleave_None = 0,
  zrmmConvert_Interleave_Convert = 1,
  zrmmConvert_Interleave_Full = 2,
  zrmmConvert_Interleave_None_Buffered = 3,
};

enum zrmmConvert_StillFormat : LONG {
  zrmmConvert_StillFormat_BMP = 0,
  zrmmConvert_StillFormat_CMP = 1,
  zrmmConvert_StillFormat_JPEG444 = 2,
  zrmmConvert_StillFormat_JPEG422 = 3,
  zrmmConvert_StillFormat_JPEG411 = 4,
  zrmmConvert_StillFormat_PSPTHM = 5,
};

enum zrmmConvert_PreferredFilter : LONG {
  zrmmConvert_PreferredFilter_Generic = 0,
  zrmmConvert_PreferredFilter_MPEG1Decompressor = 1,
  zrmmConvert_PreferredFilter_MPEG2Decompressor = 2,
  zrmmConvert_PreferredFilter_MPEG4Decompressor = 3,
  zrmmConvert_PreferredFilter_H263Decompressor = 4,
  zrmmConvert_PreferredFilter_H264Decompressor = 5,
  zrmmConvert_PreferredFilter_MJ2KDecompressor = 6,
  zrmmConvert_PreferredFilter_MJPGDecompressor = 7,
  zrmmConvert_PreferredFilter_TheoraDecompressor = 8,
  zrmmConvert_PreferredFilter_VP8Decompressor = 9,
  zrmmConvert_PreferredFilter_AC3Decompressor = 10,
  zrmmConvert_PreferredFilter_AACDecompressor = 11,
  zrmmConvert_PreferredFilter_AMRDecompressor = 12,
  zrmmConvert_PreferredFilter_MP3Decompressor = 13,
  zrmmConvert_PreferredFilter_VorbisDecompressor = 14,
  zrmmConvert_PreferredFilter_MPEG2ProgramDemultiplexer = 15,
  zrmmConvert_PreferredFilter_MPEG2TransportDemultiplexer = 16,
  zrmmConvert_PreferredFilter_MPEG2Demultiplexer = 17,
  zrmmConvert_PreferredFilter_OggDemultiplexer = 18,
  zrmmConvert_PreferredFilter_MXFDemultiplexer = 19,
  zrmmConvert_PreferredFilter_MKVDemultiplexer = 20,
  zrmmConvert_PreferredFilter_FLVDemultiplexer = 21,
  zrmmConvert_PreferredFilter_ISODemultiplexer = 22,
};

enum zrmmConvert_Dlg : LONG {
  zrmmConvert_Dlg_VideoCompressor = 0,
  zrmmConvert_Dlg_AudioCompressor = 1,
  zrmmConvert_Dlg_TargetFormat = 2,
  zrmmConvert_Dlg_AudioProcessors = 3,
  zrmmConvert_Dlg_VideoProcessors = 4,
  zrmmConvert_Dlg_Source = 5,
  zrmmConvert_Dlg_VideoDecompressor = 6,
  zrmmConvert_Dlg_AudioDecompressor = 7,
  zrmmConvert_Dlg_Splitter = 8,
  zrmmConvert_Dlg_SelAudioProcessor = 256,
  zrmmConvert_Dlg_SelVideoProcessor = 512,
};

enum zrmmConvert_Object : LONG {
  zrmmConvert_Object_FilterGraph = 0,
  zrmmConvert_Object_SourceFilter = 1,
  zrmmConvert_Object_TargetFilter = 2,
  zrmmConvert_Object_VideoCompressor = 3,
  zrmmConvert_Object_AudioCompressor = 4,
  zrmmConvert_Object_VideoDecompressor = 5,
  zrmmConvert_Object_AudioDecompressor = 6,
  zrmmConvert_Object_Splitter = 7,
  zrmmConvert_Object_VideoCompressorOutputPin = 8,
  zrmmConvert_Object_AudioCompressorOutputPin = 9,
  zrmmConvert_Object_Sink = 10,
  zrmmConvert_Object_TargetAVMux = 11,
  zrmmConvert_Object_TargetVideoCompressor = 12,
  zrmmConvert_Object_TargetAudioCompressor = 13,
  zrmmConvert_Object_SelAudioProcessor = 256,
  zrmmConvert_Object_SelVideoProcessor = 512,
};

// Notification codes: SendMessageW (window, message, code, lParam).
enum zrmmConvert_Notify : LONG {
  zrmmConvert_Notify_Started = 0,
  zrmmConvert_Notify_Complete = 1,
  zrmmConvert_Notify_ErrorAbort = 2,
  zrmmConvert_Notify_UserAbort = 3,
  zrmmConvert_Notify_Progress = 4,
  zrmmConvert_Notify_MediaEvent = 5,
};

enum zrmmConvert_Settings : LONG {
  zrmmConvert_Settings_AudioProcessors = 1,
  zrmmConvert_Settings_VideoProcessors = 2,
  zrmmConvert_Settings_AudioCompressors = 16,
  zrmmConvert_Settings_VideoCompressors = 32,
  zrmmConvert_Settings_MiscControls = 0x1000,
  zrmmConvert_Settings_Rewind = 0x1000000,
};

enum zrmmDVResolution : LONG {
  zrmmDVResolution_Default = 0,
  zrmmDVResolution_Full = 1000,
  zrmmDVResolution_Half = 1001,
  zrmmDVResolution_Quarter = 1002,
  zrmmDVResolution_DC = 1003,
};

enum zrmmSizeMode : LONG {
  zrmmFit = 0,
  zrmmStretch = 1,
  zrmmNormal = 2,
  zrmmThreeQuarter = 3,
  zrmmHalf = 4,
  zrmmDouble = 5,
};

// Library event codes of MediaEvent records besides DirectShow's own.
enum zrmmMediaEventCode : LONG {
  zrmmEC_BUILT = 768,
  zrmmEC_UNBUILT = 769,
};

// The record a MediaEvent notification points at; valid only while the notification is handled.
struct zrmmMediaEvent {
  LONG lEventCode;
  LONG lParam1;
  LONG lParam2;
};

// The Windows Media profile, VCR control and DVD control objects cross these interfaces as their
// IDispatch.
ZR_INTERFACE(IzrmmConvert1, "00171010-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_sourcefile)(BSTR * pVal) PURE;
  STDMETHOD(put_sourcefile)(BSTR newVal) PURE;
  STDMETHOD(get_TargetFile)(BSTR * pVal) PURE;
  STDMETHOD(put_TargetFile)(BSTR newVal) PURE;
  STDMETHOD(get_AudioCompressors)(IzrmmCompressors * *pVal) PURE;
  STDMETHOD(get_VideoCompressors)(IzrmmCompressors * *pVal) PURE;
  STDMETHOD(HasDialog)(LONG Dialog, VARIANT_BOOL * pHas) PURE;
  STDMETHOD(ShowDialog)(LONG Dialog, LONG hWnd) PURE;
  STDMETHOD(StartConvert)() PURE;
  STDMETHOD(get_TargetFormat)(LONG * pVal) PURE;
  STDMETHOD(put_TargetFormat)(LONG newVal) PURE;
  STDMETHOD(SetNotifyWindow)(LONG hWnd, LONG Msg) PURE;
  STDMETHOD(StopConvert)() PURE;
  STDMETHOD(get_State)(LONG * pVal) PURE;
  STDMETHOD(get_PercentComplete)(LONG * pVal) PURE;
  STDMETHOD(get_SourceHGlobal)(LONG * pVal) PURE;
  STDMETHOD(put_SourceHGlobal)(LONG newVal) PURE;
  STDMETHOD(get_AudioProcessors)(IzrmmProcessors * *pVal) PURE;
  STDMETHOD(get_VideoProcessors)(IzrmmProcessors * *pVal) PURE;
  STDMETHOD(get_SelectedAudioProcessors)(IzrmmProcessors * *pVal) PURE;
  STDMETHOD(get_SelectedVideoProcessors)(IzrmmProcessors * *pVal) PURE;
  STDMETHOD(get_SourceType)(LONG * pVal) PURE;
  STDMETHOD(get_SourceArray)(VARIANT * pVal) PURE;
  STDMETHOD(put_SourceArray)(VARIANT newVal) PURE;
  STDMETHOD(get_TargetType)(LONG * pVal) PURE;
  STDMETHOD(put_TargetType)(LONG newVal) PURE;
  STDMETHOD(get_TargetArray)(VARIANT * pVal) PURE;
  STDMETHOD(put_TargetArray)(VARIANT newVal) PURE;
  STDMETHOD(get_SourceObject)(IUnknown * *pVal) PURE;
  STDMETHOD(put_SourceObject)(IUnknown * newVal) PURE;
  STDMETHOD(get_TargetObject)(IUnknown * *pVal) PURE;
  STDMETHOD(put_TargetObject)(IUnknown * newVal) PURE;
  STDMETHOD(ResetSource)() PURE;
  STDMETHOD(ResetTarget)() PURE;
  STDMETHOD(get_ConvertError)(LONG * pVal) PURE;
};

ZR_INTERFACE(IzrmmConvert2, "00171033-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvert1 {
  STDMETHOD(GetSubObject)(LONG ObjType, IUnknown * *ppObject) PURE;
  STDMETHOD(EditGraph)() PURE;
};

ZR_INTERFACE(IzrmmConvert3, "0017103F-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvert2 {
  STDMETHOD(get_TargetDevices)(IzrmmTargetDevices * *pVal) PURE;
  STDMETHOD(get_TargetVCRControl)(IDispatch * *pVal) PURE;
  STDMETHOD(get_TargetFormats)(IzrmmTargetFormats * *pVal) PURE;
  STDMETHOD(get_Duration)(double* pVal) PURE;
  STDMETHOD(get_SelectionStart)(double* pVal) PURE;
  STDMETHOD(put_SelectionStart)(double newVal) PURE;
  STDMETHOD(get_SelectionEnd)(double* pVal) PURE;
  STDMETHOD(put_SelectionEnd)(double newVal) PURE;
  STDMETHOD(get_RenderedStreams)(LONG * pVal) PURE;
  STDMETHOD(get_UnrenderedStreams)(LONG * pVal) PURE;
};

ZR_INTERFACE(IzrmmConvert4, "0017104D-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvert3 {
  STDMETHOD(get_SourceVideoType)(BSTR * pVal) PURE;
  STDMETHOD(get_SourceAudioType)(BSTR * pVal) PURE;
  STDMETHOD(get_SourceVideoFOURCC)(LONG * pVal) PURE;
  STDMETHOD(get_SourceAudioFormat)(LONG * pVal) PURE;
  STDMETHOD(get_AllowedStreams)(LONG * pVal) PURE;
  STDMETHOD(put_AllowedStreams)(LONG newVal) PURE;
  STDMETHOD(GetSubObjectDispatch)(LONG ObjType, IDispatch * *ppObject) PURE;
  STDMETHOD(get_WMProfile)(IDispatch * *pVal) PURE;
  STDMETHOD(put_WMProfile)(IDispatch * newVal) PURE;
  STDMETHOD(get_DVDecoderResolution)(zrmmDVResolution * pVal) PURE;
  STDMETHOD(put_DVDecoderResolution)(zrmmDVResolution newVal) PURE;
  STDMETHOD(get_sourcestream)(IUnknown * *pVal) PURE;
  STDMETHOD(put_sourcestream)(IUnknown * newVal) PURE;
  STDMETHOD(get_TargetStream)(IUnknown * *pVal) PURE;
  STDMETHOD(put_TargetStream)(IUnknown * newVal) PURE;
  STDMETHOD(get_UsingDVDecoder)(VARIANT_BOOL * pVal) PURE;
};

ZR_INTERFACE(IzrmmConvert5, "0017106B-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvert4 {
  STDMETHOD(get_InterleaveMode)(LONG * pVal) PURE;
  STDMETHOD(put_InterleaveMode)(LONG newVal) PURE;
  STDMETHOD(SaveSettingsToStream)(IUnknown * pStream, LONG Flags) PURE;
  STDMETHOD(SaveSettingsToFile)(BSTR FileName, LONG Flags) PURE;
  STDMETHOD(LoadSettingsFromStream)(IUnknown * pStream, LONG Flags) PURE;
  STDMETHOD(LoadSettingsFromFile)(BSTR FileName, LONG Flags) PURE;
  STDMETHOD(CanSaveObjectSettings)(LONG Flags, VARIANT_BOOL * pCan) PURE;
};

ZR_INTERFACE(IzrmmConvert6, "00171085-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvert5 {
  STDMETHOD(get_DVDControl)(IDispatch * *pVal) PURE;
  STDMETHOD(get_PercentCompleteScalar)(LONG * pVal) PURE;
  STDMETHOD(put_PercentCompleteScalar)(LONG newVal) PURE;
};

ZR_INTERFACE(IzrmmConvert7, "0017108F-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvert6 {
  STDMETHOD(get_PreferredMPEG2Splitter)(BSTR * pVal) PURE;
  STDMETHOD(put_PreferredMPEG2Splitter)(BSTR newVal) PURE;
};

ZR_INTERFACE(IzrmmConvert8, "00171097-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvert7 {
  STDMETHOD(EstimateOutputSize)(double Duration, double* pSize) PURE;
  STDMETHOD(EstimateOutputBitRate)(LONG * pBitRate) PURE;
};

ZR_INTERFACE(IzrmmConvert9, "0017109D-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvert8 {
  STDMETHOD(PauseConvert)() PURE;
  STDMETHOD(RunConvert)() PURE;
};

ZR_INTERFACE(IzrmmConvert10, "0017109F-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvert9 {
  STDMETHOD(get_VideoWindowFrame)(LONG * pVal) PURE;
  STDMETHOD(put_VideoWindowFrame)(LONG newVal) PURE;
  STDMETHOD(get_VideoWindowSizeMode)(zrmmSizeMode * pVal) PURE;
  STDMETHOD(put_VideoWindowSizeMode)(zrmmSizeMode newVal) PURE;
  STDMETHOD(get_FullScreenMode)(VARIANT_BOOL * pVal) PURE;
  STDMETHOD(put_FullScreenMode)(VARIANT_BOOL newVal) PURE;
  STDMETHOD(ToggleFullScreenMode)() PURE;
  STDMETHOD(get_VideoWindowWidth)(LONG * pVal) PURE;
  STDMETHOD(get_VideoWindowHeight)(LONG * pVal) PURE;
  STDMETHOD(get_VideoWidth)(LONG * pVal) PURE;
  STDMETHOD(get_VideoHeight)(LONG * pVal) PURE;
  STDMETHOD(get_VideoWindowLeft)(LONG * pVal) PURE;
  STDMETHOD(get_VideoWindowTop)(LONG * pVal) PURE;
  STDMETHOD(SetVideoWindowPos)(LONG Left, LONG Top, LONG Width, LONG Height) PURE;
  STDMETHOD(get_VideoWindowHandle)(LONG * pVal) PURE;
  STDMETHOD(get_EnableStillCapture)(VARIANT_BOOL * pVal) PURE;
  STDMETHOD(put_EnableStillCapture)(VARIANT_BOOL newVal) PURE;
  STDMETHOD(get_StillCaptureLimit)(LONG * pVal) PURE;
  STDMETHOD(put_StillCaptureLimit)(LONG newVal) PURE;
  STDMETHOD(SaveStillBitmap)(BSTR FileName, LONG Format, LONG Quality, LONG Flags, LONG TimeOut) PURE;
  STDMETHOD(get_Preview)(VARIANT_BOOL * pVal) PURE;
  STDMETHOD(put_Preview)(VARIANT_BOOL newVal) PURE;
  STDMETHOD(get_PreviewVisible)(VARIANT_BOOL * pVal) PURE;
  STDMETHOD(put_PreviewVisible)(VARIANT_BOOL newVal) PURE;
};

ZR_INTERFACE(IzrmmConvert11, "001710A3-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvert10 {
  STDMETHOD(OpenLogFile)(BSTR FileName, LONG Flags) PURE;
  STDMETHOD(CloseLogFile)() PURE;
};

ZR_INTERFACE(IzrmmConvert12, "001710AF-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvert11 {
  STDMETHOD(get_UseDVDSource)(VARIANT_BOOL * pVal) PURE;
  STDMETHOD(put_UseDVDSource)(VARIANT_BOOL newVal) PURE;
};

ZR_INTERFACE(IzrmmConvert13, "001710B5-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvert12 {
  STDMETHOD(get_IndexMode)(VARIANT_BOOL * pVal) PURE;
  STDMETHOD(put_IndexMode)(VARIANT_BOOL newVal) PURE;
};

ZR_INTERFACE(IzrmmConvert, "001710C0-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvert13 {
  STDMETHOD(SetPreferredFilter)(LONG FilterType, BSTR Val) PURE;
  STDMETHOD(GetPreferredFilter)(LONG FilterType, BSTR * pVal) PURE;
};
