// The playback object's automation face: its enumerations, notification codes and the chain of
// dual interface versions IzrmmPlay1 .. IzrmmPlay8, IzrmmPlay (each adds members; the member
// order is the slot order).
#pragma once

#include <oaidl.h>
#include <objidl.h>
#include <zr_picture.h>

#include "collections/moniker_interfaces.h"
#include "objects/media_object_types.h"

// {00171025-B1BA-11CE-ABC6-F5B2E79D9E3F}
DEFINE_GUID(CLSID_zrmmPlay, 0x00171025, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);

enum zrmmPlay_State : LONG {
  zrmmPlay_State_NotReady = 0,
  zrmmPlay_State_Stopped = 1,
  zrmmPlay_State_Paused = 2,
  zrmmPlay_State_Running = 3,
};

enum zrmmPlay_Source : LONG {
  zrmmPlay_Source_None = 0,
  zrmmPlay_Source_File = 1,
  zrmmPlay_Source_HGlobal = 2,
  zrmmPlay_Source_Array = 3,
  zrmmPlay_Source_Object = 4,
  zrmmPlay_Source_Stream = 5,
};

enum zrmmPlay_Stream : LONG {
  zrmmPlay_Stream_Audio = 1,
  zrmmPlay_Stream_Video = 2,
  zrmmPlay_Stream_CC = 4,
  zrmmPlay_Stream_Midi = 8,
  zrmmPlay_Stream_Other = 16,
  zrmmPlay_Stream_KLV = 32,
};

enum zrmmPlay_StillTap : LONG {
  zrmmPlay_StillTap_None = -1,
  zrmmPlay_StillTap_Source = 0,
  zrmmPlay_StillTap_Processors = 1,
};

// Notification codes: SendMessageW (window, message, code, lParam).
enum zrmmPlay_Notify : LONG {
  zrmmPlay_Notify_StateChanged = 0,          // previous state << 16 | new state
  zrmmPlay_Notify_Error = 1,                 // the failure HRESULT
  zrmmPlay_Notify_TrackingPositionChanged = 2,  // 0 .. 10000
  zrmmPlay_Notify_TrackingSelectionChanged = 3,  // end << 16 | start
  zrmmPlay_Notify_MediaEvent = 4,            // a zrmmMediaEvent*
};

enum zrmmPlay_Settings : LONG {
  zrmmPlay_Settings_AudioProcessors = 1,
  zrmmPlay_Settings_VideoProcessors = 2,
  zrmmPlay_Settings_Processors = 15,
  zrmmPlay_Settings_AudioCompressors = 16,
  zrmmPlay_Settings_VideoCompressors = 32,
  zrmmPlay_Settings_Compressors = 240,
  zrmmPlay_Settings_AudioDevices = 256,
  zrmmPlay_Settings_VideoDevices = 512,
  zrmmPlay_Settings_MidiDevices = 1024,
  zrmmPlay_Settings_Devices = 3840,
  zrmmPlay_Settings_MiscControls = 4096,
  zrmmPlay_Settings_Controls = 61440,
  zrmmPlay_Settings_All = 16777215,
  zrmmPlay_Settings_Rewind = 16777216,
  zrmmPlay_Settings_Flags = -16777216,
};

enum zrmmPlay_Seeking : LONG {
  zrmmPlay_Seeking_Forward = 1,
  zrmmPlay_Seeking_Backward = 2,
  zrmmPlay_Seeking_FrameForward = 4,
  zrmmPlay_Seeking_FrameBackward = 8,
};

// 256 + n and 512 + n address the n-th selected audio and video processor.
enum zrmmPlay_Dlg : LONG {
  zrmmPlay_Dlg_AudioProcessors = 0,
  zrmmPlay_Dlg_VideoProcessors = 1,
  zrmmPlay_Dlg_VideoRenderer = 2,
  zrmmPlay_Dlg_AudioRenderer = 3,
  zrmmPlay_Dlg_Source = 4,
  zrmmPlay_Dlg_VideoDecompressor = 5,
  zrmmPlay_Dlg_AudioDecompressor = 6,
  zrmmPlay_Dlg_Splitter = 7,
  zrmmPlay_Dlg_SelAudioProcessor = 256,
  zrmmPlay_Dlg_SelVideoProcessor = 512,
};

enum zrmmPlay_Object : LONG {
  zrmmPlay_Object_FilterGraph = 0,
  zrmmPlay_Object_SourceFilter = 1,
  zrmmPlay_Object_VideoRenderer = 2,
  zrmmPlay_Object_AudioRenderer = 3,
  zrmmPlay_Object_VideoDecompressor = 4,
  zrmmPlay_Object_AudioDecompressor = 5,
  zrmmPlay_Object_Splitter = 6,
  zrmmPlay_Object_SelAudioProcessor = 256,
  zrmmPlay_Object_SelVideoProcessor = 512,
};

enum zrmmPlay_StillFormat : LONG {
  zrmmPlay_StillFormat_BMP = 0,
  zrmmPlay_StillFormat_CMP = 1,
  zrmmPlay_StillFormat_JPEG444 = 2,
  zrmmPlay_StillFormat_JPEG422 = 3,
  zrmmPlay_StillFormat_JPEG411 = 4,
  zrmmPlay_StillFormat_PSPTHM = 5,
};

enum zrmmPlay_PreferredFilter : LONG {
  zrmmPlay_PreferredFilter_Generic = 0,
  zrmmPlay_PreferredFilter_MPEG1Decompressor = 1,
  zrmmPlay_PreferredFilter_MPEG2Decompressor = 2,
  zrmmPlay_PreferredFilter_MPEG4Decompressor = 3,
  zrmmPlay_PreferredFilter_H263Decompressor = 4,
  zrmmPlay_PreferredFilter_H264Decompressor = 5,
  zrmmPlay_PreferredFilter_MJ2KDecompressor = 6,
  zrmmPlay_PreferredFilter_MJPGDecompressor = 7,
  zrmmPlay_PreferredFilter_TheoraDecompressor = 8,
  zrmmPlay_PreferredFilter_VP8Decompressor = 9,
  zrmmPlay_PreferredFilter_AC3Decompressor = 10,
  zrmmPlay_PreferredFilter_AACDecompressor = 11,
  zrmmPlay_PreferredFilter_AMRDecompressor = 12,
  zrmmPlay_PreferredFilter_MP3Decompressor = 13,
  zrmmPlay_PreferredFilter_VorbisDecompressor = 14,
  zrmmPlay_PreferredFilter_MPEG2ProgramDemultiplexer = 15,
  zrmmPlay_PreferredFilter_MPEG2TransportDemultiplexer = 16,
  zrmmPlay_PreferredFilter_MPEG2Demultiplexer = 17,
  zrmmPlay_PreferredFilter_OggDemultiplexer = 18,
  zrmmPlay_PreferredFilter_MXFDemultiplexer = 19,
  zrmmPlay_PreferredFilter_MKVDemultiplexer = 20,
  zrmmPlay_PreferredFilter_FLVDemultiplexer = 21,
  zrmmPlay_PreferredFilter_ISODemultiplexer = 22,
};

// The members each interface version adds, in slot order, written once for the playback
// object's chain and for the playback control's:
//   X(PROPGET, Name, dispid, Type)  get_Name(Type* pVal)
//   X(PROPPUT, Name, dispid, Type)  put_Name(Type newVal)
//   X(METHOD, Name, dispid, (parameters), (arguments), names...)
// (arguments) names every parameter, for forwarding; names are those the type information
// names (a last pointer parameter left out is the [out, retval]). OBJECT_PROPGET,
// OBJECT_PROPPUT and OBJECT_METHOD are members the control does not have (it sets the video
// frame and the notify window of its inner object itself). The DISPIDs are the object's. The
// DVD control object crosses DVDControl as its IDispatch.
#define ZRMM_PLAY1_MEMBERS(X) \
  X(PROPGET, sourcefile, 0x1, BSTR) \
  X(PROPPUT, sourcefile, 0x1, BSTR) \
  X(METHOD, Run, 0x2, (), ()) \
  X(METHOD, Pause, 0x3, (), ()) \
  X(METHOD, Stop, 0x4, (), ()) \
  X(PROPGET, Rate, 0x5, double) \
  X(PROPPUT, Rate, 0x5, double) \
  X(PROPGET, Volume, 0x6, LONG) \
  X(PROPPUT, Volume, 0x6, LONG) \
  X(PROPGET, Balance, 0x7, LONG) \
  X(PROPPUT, Balance, 0x7, LONG) \
  X(PROPGET, State, 0x8, LONG) \
  X(PROPGET, CurrentPosition, 0x9, double) \
  X(PROPPUT, CurrentPosition, 0x9, double) \
  X(PROPGET, Duration, 0xa, double) \
  X(OBJECT_PROPGET, VideoWindowFrame, 0xb, LONG) \
  X(OBJECT_PROPPUT, VideoWindowFrame, 0xb, LONG) \
  X(PROPGET, CurrentFramePosition, 0xc, LONG) \
  X(PROPPUT, CurrentFramePosition, 0xc, LONG) \
  X(PROPGET, FrameDuration, 0xd, LONG) \
  X(PROPGET, Mute, 0xe, VARIANT_BOOL) \
  X(PROPPUT, Mute, 0xe, VARIANT_BOOL) \
  X(PROPGET, FullScreenMode, 0xf, VARIANT_BOOL) \
  X(PROPPUT, FullScreenMode, 0xf, VARIANT_BOOL) \
  X(PROPGET, Author, 0x10, BSTR) \
  X(PROPGET, title, 0x11, BSTR) \
  X(PROPGET, Copyright, 0x12, BSTR) \
  X(PROPGET, Description, 0x13, BSTR) \
  X(PROPGET, Rating, 0x14, BSTR) \
  X(OBJECT_METHOD, SetNotifyWindow, 0x16, (LONG hWnd, LONG Msg), (hWnd, Msg), u"hWnd", u"Msg") \
  X(PROPGET, CurrentTrackingPosition, 0x17, LONG) \
  X(PROPPUT, CurrentTrackingPosition, 0x17, LONG) \
  X(PROPGET, PlayCount, 0x18, LONG) \
  X(PROPPUT, PlayCount, 0x18, LONG) \
  X(PROPGET, VideoWidth, 0x19, LONG) \
  X(PROPGET, VideoHeight, 0x1a, LONG) \
  X(PROPGET, SelectionStart, 0x1b, double) \
  X(PROPPUT, SelectionStart, 0x1b, double) \
  X(PROPGET, SelectionEnd, 0x1c, double) \
  X(PROPPUT, SelectionEnd, 0x1c, double) \
  X(PROPGET, AutoStart, 0x1d, VARIANT_BOOL) \
  X(PROPPUT, AutoStart, 0x1d, VARIANT_BOOL) \
  X(PROPGET, AutoRewind, 0x1e, VARIANT_BOOL) \
  X(PROPPUT, AutoRewind, 0x1e, VARIANT_BOOL) \
  X(PROPGET, TrackingSelectionStart, 0x1f, LONG) \
  X(PROPGET, TrackingSelectionEnd, 0x20, LONG) \
  X(PROPGET, VideoWindowSizeMode, 0x21, zrmmSizeMode) \
  X(PROPPUT, VideoWindowSizeMode, 0x21, zrmmSizeMode) \
  X(METHOD, NextFrame, 0x22, (), ()) \
  X(METHOD, PreviousFrame, 0x23, (), ()) \
  X(METHOD, CheckSeekingCapabilities, 0x24, (LONG Mask, LONG* pCaps), (Mask, pCaps), u"Mask") \
  X(METHOD, SeekSelectionStart, 0x25, (), ()) \
  X(METHOD, SeekSelectionEnd, 0x26, (), ()) \
  X(METHOD, MarkSelectionStart, 0x27, (), ()) \
  X(METHOD, MarkSelectionEnd, 0x28, (), ()) \
  X(METHOD, SeekStart, 0x29, (), ()) \
  X(METHOD, SeekEnd, 0x2a, (), ()) \
  X(METHOD, ToggleFullScreenMode, 0x2b, (), ()) \
  X(PROPGET, VideoWindowWidth, 0x2c, LONG) \
  X(PROPGET, VideoWindowHeight, 0x2d, LONG) \
  X(PROPGET, VideoWindowLeft, 0x2e, LONG) \
  X(PROPGET, VideoWindowTop, 0x2f, LONG) \
  X(PROPGET, AudioProcessors, 0x30, IzrmmProcessors*) \
  X(PROPGET, VideoProcessors, 0x31, IzrmmProcessors*) \
  X(PROPGET, SelectedAudioProcessors, 0x32, IzrmmProcessors*) \
  X(PROPGET, SelectedVideoProcessors, 0x33, IzrmmProcessors*) \
  X(METHOD, HasDialog, 0x34, (LONG Dialog, VARIANT_BOOL* pHasDialog), (Dialog, pHasDialog), u"Dialog") \
  X(METHOD, ShowDialog, 0x35, (LONG Dialog, LONG hWnd), (Dialog, hWnd), u"Dialog", u"hWnd") \
  X(PROPGET, SourceType, 0x36, LONG) \
  X(PROPGET, SourceHGlobal, 0x37, LONG) \
  X(PROPPUT, SourceHGlobal, 0x37, LONG) \
  X(PROPGET, SourceArray, 0x38, VARIANT) \
  X(PROPPUT, SourceArray, 0x38, VARIANT) \
  X(PROPGET, SourceObject, 0x39, IUnknown*) \
  X(PROPPUT, SourceObject, 0x39, IUnknown*) \
  X(METHOD, ResetSource, 0x3a, (), ()) \
  X(PROPGET, AutoSize, 0x3b, VARIANT_BOOL) \
  X(PROPPUT, AutoSize, 0x3b, VARIANT_BOOL)

#define ZRMM_PLAY2_MEMBERS(X) \
  X(PROPGET, AudioRenderers, 0x3c, IzrmmRenderers*) \
  X(METHOD, GetSubObject, 0x3d, (LONG ObjType, IUnknown** ppObject), (ObjType, ppObject), u"ObjType") \
  X(METHOD, EditGraph, 0x3e, (), ())

#define ZRMM_PLAY3_MEMBERS(X) \
  X(METHOD, GetStillPicture, 0x3f, (LONG TimeOut, IPictureDisp** ppPicture), (TimeOut, ppPicture), u"TimeOut") \
  X(METHOD, GetStillDIB, 0x40, (LONG TimeOut, LONG* phDIB), (TimeOut, phDIB), u"TimeOut") \
  X(PROPGET, RenderedStreams, 0x41, LONG) \
  X(PROPGET, UnrenderedStreams, 0x42, LONG)

#define ZRMM_PLAY4_MEMBERS(X) \
  X(PROPGET, CloseCaptioning, 0x43, VARIANT_BOOL) \
  X(PROPPUT, CloseCaptioning, 0x43, VARIANT_BOOL) \
  X(METHOD, ToggleCloseCaptioning, 0x44, (), ()) \
  X(PROPGET, VideoWindowHandle, 0x45, LONG) \
  X(PROPGET, SourceVideoType, 0x46, BSTR) \
  X(PROPGET, SourceAudioType, 0x47, BSTR) \
  X(PROPGET, SourceVideoFOURCC, 0x48, LONG) \
  X(PROPGET, SourceAudioFormat, 0x49, LONG) \
  X(PROPGET, AllowedStreams, 0x4a, LONG) \
  X(PROPPUT, AllowedStreams, 0x4a, LONG) \
  X(METHOD, GetSubObjectDispatch, 0x4b, (LONG ObjType, IDispatch** ppObject), (ObjType, ppObject), u"ObjType") \
  X(PROPGET, MidiRenderers, 0x4c, IzrmmRenderers*) \
  X(PROPGET, DVDecoderResolution, 0x4d, zrmmDVResolution) \
  X(PROPPUT, DVDecoderResolution, 0x4d, zrmmDVResolution) \
  X(METHOD, SetVideoWindowPos, 0x4e, (LONG Left, LONG Top, LONG Width, LONG Height), (Left, Top, Width, Height), \
    u"Left", u"Top", u"Width", u"Height") \
  X(PROPGET, sourcestream, 0x4f, IUnknown*) \
  X(PROPPUT, sourcestream, 0x4f, IUnknown*) \
  X(METHOD, IsRateSupported, 0x50, (double Rate, VARIANT_BOOL* pResult), (Rate, pResult), u"Rate") \
  X(METHOD, SaveStillDIB, 0x51, (BSTR FileName, LONG TimeOut), (FileName, TimeOut), u"FileName", u"TimeOut") \
  X(PROPGET, UsingDVDecoder, 0x52, VARIANT_BOOL)

#define ZRMM_PLAY5_MEMBERS(X) \
  X(PROPGET, StillTap, 0x53, LONG) \
  X(PROPPUT, StillTap, 0x53, LONG) \
  X(METHOD, SaveStillBitmap, 0x54, (BSTR FileName, LONG Format, LONG Quality, LONG Flags, LONG TimeOut), \
    (FileName, Format, Quality, Flags, TimeOut), u"FileName", u"Format", u"Quality", u"Flags", u"TimeOut") \
  X(METHOD, SaveSettingsToStream, 0x55, (IUnknown* TargetStream, LONG Flags), (TargetStream, Flags), \
    u"TargetStream", u"Flags") \
  X(METHOD, SaveSettingsToFile, 0x56, (BSTR TargetFile, LONG Flags), (TargetFile, Flags), u"TargetFile", u"Flags") \
  X(METHOD, LoadSettingsFromStream, 0x57, (IUnknown* SourceStream, LONG Flags), (SourceStream, Flags), \
    u"sourcestream", u"Flags") \
  X(METHOD, LoadSettingsFromFile, 0x58, (BSTR SourceFile, LONG Flags), (SourceFile, Flags), u"sourcefile", u"Flags") \
  X(METHOD, CanSaveObjectSettings, 0x59, (LONG Flags, VARIANT_BOOL* pVal), (Flags, pVal), u"Flags")

#define ZRMM_PLAY6_MEMBERS(X) X(PROPGET, DVDControl, 0x5a, IDispatch*)

#define ZRMM_PLAY7_MEMBERS(X) \
  X(PROPGET, PreferredMPEG2Splitter, 0x5b, BSTR) \
  X(PROPPUT, PreferredMPEG2Splitter, 0x5b, BSTR)

#define ZRMM_PLAY8_MEMBERS(X) \
  X(PROPGET, UseDVDSource, 0x5c, VARIANT_BOOL) \
  X(PROPPUT, UseDVDSource, 0x5c, VARIANT_BOOL)

#define ZRMM_PLAY_MEMBERS(X) \
  X(METHOD, SetPreferredFilter, 0x5d, (LONG FilterType, BSTR Val), (FilterType, Val), u"FilterType", u"Val") \
  X(METHOD, GetPreferredFilter, 0x5e, (LONG FilterType, BSTR* pVal), (FilterType, pVal), u"FilterType")

// A member's declaration on an interface (X of the lists above).
#define ZRMM_PLAY_DECLARE(kind, ...) ZRMM_PLAY_DECLARE_##kind(__VA_ARGS__)
#define ZRMM_PLAY_DECLARE_PROPGET(name, dispid, type) STDMETHOD(get_##name)(type * pVal) PURE;
#define ZRMM_PLAY_DECLARE_PROPPUT(name, dispid, type) STDMETHOD(put_##name)(type newVal) PURE;
#define ZRMM_PLAY_DECLARE_METHOD(name, dispid, params, args, ...) STDMETHOD(name) params PURE;
#define ZRMM_PLAY_DECLARE_OBJECT_PROPGET ZRMM_PLAY_DECLARE_PROPGET
#define ZRMM_PLAY_DECLARE_OBJECT_PROPPUT ZRMM_PLAY_DECLARE_PROPPUT
#define ZRMM_PLAY_DECLARE_OBJECT_METHOD ZRMM_PLAY_DECLARE_METHOD

ZR_INTERFACE(IzrmmPlay1, "00171011-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  ZRMM_PLAY1_MEMBERS(ZRMM_PLAY_DECLARE)
};

ZR_INTERFACE(IzrmmPlay2, "00171031-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmPlay1 {
  ZRMM_PLAY2_MEMBERS(ZRMM_PLAY_DECLARE)
};

ZR_INTERFACE(IzrmmPlay3, "0017103B-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmPlay2 {
  ZRMM_PLAY3_MEMBERS(ZRMM_PLAY_DECLARE)
};

ZR_INTERFACE(IzrmmPlay4, "00171049-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmPlay3 {
  ZRMM_PLAY4_MEMBERS(ZRMM_PLAY_DECLARE)
};

ZR_INTERFACE(IzrmmPlay5, "0017106F-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmPlay4 {
  ZRMM_PLAY5_MEMBERS(ZRMM_PLAY_DECLARE)
};

ZR_INTERFACE(IzrmmPlay6, "0017107F-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmPlay5 {
  ZRMM_PLAY6_MEMBERS(ZRMM_PLAY_DECLARE)
};

ZR_INTERFACE(IzrmmPlay7, "00171091-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmPlay6 {
  ZRMM_PLAY7_MEMBERS(ZRMM_PLAY_DECLARE)
};

ZR_INTERFACE(IzrmmPlay8, "001710B1-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmPlay7 {
  ZRMM_PLAY8_MEMBERS(ZRMM_PLAY_DECLARE)
};

ZR_INTERFACE(IzrmmPlay, "001710C1-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmPlay8 {
  ZRMM_PLAY_MEMBERS(ZRMM_PLAY_DECLARE)
};

// Not in the type library: opening a file without holding the caller's thread. With it on,
// put_sourcefile of a local file builds the playback graph on a thread of its own and returns
// once the source is added; meanwhile the state stays NotReady, Opening answers true, Run asks
// for play once built and Pause or Stop take that back, and any other call that needs the graph
// waits for the build. The build ends on the caller's thread, at its next message, with the
// StateChanged notifications of an open (or an Error notification with the build's failure).
ZR_INTERFACE(IzrmmPlayOpening, "34B153F0-EE82-4138-AC24-EE7859C686C4") : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE put_OpenInBackground(VARIANT_BOOL on) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Opening(VARIANT_BOOL* opening) = 0;
};
