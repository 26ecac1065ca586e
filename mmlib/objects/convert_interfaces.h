// The conversion object's automation face: its enumerations, notification codes and the chain of
// dual interface versions IzrmmConvert1 .. IzrmmConvert13, IzrmmConvert (each adds members; the
// member order is the slot order).
#pragma once

#include <oaidl.h>
#include <objidl.h>

#include "collections/moniker_interfaces.h"
#include "objects/media_object_types.h"
#include "objects/target_formats.h"

// {0017101F-B1BA-11CE-ABC6-F5B2E79D9E3F}
DEFINE_GUID(CLSID_zrmmConvert, 0x0017101F, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);

// BuildGraph sets Stopped when it succeeds and UnbuildGraph sets NotReady, so a value other than
// NotReady means that a graph is built.
enum zrmmConvert_State : LONG {
  zrmmConvert_State_NotReady = 0,
  zrmmConvert_State_Stopped = 1,
  zrmmConvert_State_Running = 2,
  zrmmConvert_State_Paused = 3,
};

// These numbers are not those of zrmmConvert_Target: an array is 3 here and 2 there, an object 4
// here and 3 there. Never assign one from the other.
enum zrmmConvert_Source : LONG {
  zrmmConvert_Source_None = 0,
  zrmmConvert_Source_File = 1,
  zrmmConvert_Source_HGlobal = 2,
  zrmmConvert_Source_Array = 3,
  zrmmConvert_Source_Object = 4,
  zrmmConvert_Source_Stream = 5,
};

// SetupTarget picks the create call of the format by this value. None matches no case and leaves
// the target unset with a cause noted.
enum zrmmConvert_Target : LONG {
  zrmmConvert_Target_None = 0,
  zrmmConvert_Target_File = 1,
  zrmmConvert_Target_Array = 2,
  zrmmConvert_Target_Object = 3,
  zrmmConvert_Target_Device = 4,
  zrmmConvert_Target_Stream = 5,
};

// Bits, to be combined: 3 is audio and video. AllowedStreams, RenderedStreams and
// UnrenderedStreams are masks of them, and the error texts look only at the bits for audio and
// video.
enum zrmmConvert_Stream : LONG {
  zrmmConvert_Stream_Audio = 1,
  zrmmConvert_Stream_Video = 2,
  zrmmConvert_Stream_CC = 4,
  zrmmConvert_Stream_Midi = 8,
  zrmmConvert_Stream_Other = 16,
  zrmmConvert_Stream_KLV = 32,
};

// The numbers equal those of DirectShow's InterleavingMode, where 1 is INTERLEAVE_CAPTURE. The
// mode is applied to the mux when the target is set up and again after each build.
enum zrmmConvert_InterleavingMode : LONG {
  zrmmConvert_Interleave_None = 0,
  zrmmConvert_Interleave_Convert = 1,
  zrmmConvert_Interleave_Full = 2,
  zrmmConvert_Interleave_None_Buffered = 3,
};

// SaveStillBitmap takes its format as a plain LONG, so these numbers are part of the interface and
// must not be reordered.
enum zrmmConvert_StillFormat : LONG {
  zrmmConvert_StillFormat_BMP = 0,
  zrmmConvert_StillFormat_CMP = 1,
  zrmmConvert_StillFormat_JPEG444 = 2,
  zrmmConvert_StillFormat_JPEG422 = 3,
  zrmmConvert_StillFormat_JPEG411 = 4,
  zrmmConvert_StillFormat_PSPTHM = 5,
};

// SetPreferredFilter and GetPreferredFilter take the kind as a LONG. Clients have the numbers
// built in, so a new kind belongs at the end: one put in the middle would shift the rest and make
// old clients address another filter.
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

// A numbering of its own, not that of zrmmConvert_Object: the video compressor is 0 here and 3
// there, the splitter 8 here and 7 there.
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

// GetSubObject handles 0 to 13 itself and passes other values, among them those from 256 and 512,
// to the lookup in the selected processors. An entry can be valid and still give E_NOINTERFACE
// while its filter does not exist.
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

// Bits for the Flags of the save and load methods, to be combined: 0x1011 stands for audio
// processors, audio compressors and the misc controls. They arrive as a plain LONG.
enum zrmmConvert_Settings : LONG {
  zrmmConvert_Settings_AudioProcessors = 1,
  zrmmConvert_Settings_VideoProcessors = 2,
  zrmmConvert_Settings_AudioCompressors = 16,
  zrmmConvert_Settings_VideoCompressors = 32,
  zrmmConvert_Settings_MiscControls = 0x1000,
  zrmmConvert_Settings_Rewind = 0x1000000,
};

// The members each interface version adds, in slot order, written once for the conversion
// object's chain and the conversion control's (convert_ctrl_interfaces.h):
//   X(PROPGET, Name, dispid, Type)  get_Name(Type* pVal)
//   X(PROPPUT, Name, dispid, Type)  put_Name(Type newVal)
//   X(METHOD, Name, dispid, (parameters), (arguments), names...)
// (arguments) names every parameter, for forwarding; names are those the type information
// names (a last pointer parameter left out is the [out, retval]). READ_METHOD is a method that
// reads (the control refuses it at design time, like property reads); OBJECT_METHOD one the
// control does not have. The DISPIDs are the object's: the control's differ where SetNotifyWindow
// is missing (see convert_typeinfo.cpp).
#define ZRMM_CONVERT1_MEMBERS(X) \
  X(PROPGET, sourcefile, 1, BSTR) \
  X(PROPPUT, sourcefile, 1, BSTR) \
  X(PROPGET, TargetFile, 2, BSTR) \
  X(PROPPUT, TargetFile, 2, BSTR) \
  X(PROPGET, AudioCompressors, 3, IzrmmCompressors*) \
  X(PROPGET, VideoCompressors, 4, IzrmmCompressors*) \
  X(METHOD, HasDialog, 5, (LONG Dialog, VARIANT_BOOL* pHas), (Dialog, pHas), u"Dialog") \
  X(METHOD, ShowDialog, 6, (LONG Dialog, LONG hWnd), (Dialog, hWnd), u"Dialog", u"hWnd") \
  X(METHOD, StartConvert, 7, (), ()) \
  X(PROPGET, TargetFormat, 9, LONG) \
  X(PROPPUT, TargetFormat, 9, LONG) \
  X(OBJECT_METHOD, SetNotifyWindow, 10, (LONG hWnd, LONG Msg), (hWnd, Msg), u"hWnd", u"Msg") \
  X(METHOD, StopConvert, 11, (), ()) \
  X(PROPGET, State, 12, LONG) \
  X(PROPGET, PercentComplete, 13, LONG) \
  X(PROPGET, SourceHGlobal, 14, LONG) \
  X(PROPPUT, SourceHGlobal, 14, LONG) \
  X(PROPGET, AudioProcessors, 15, IzrmmProcessors*) \
  X(PROPGET, VideoProcessors, 16, IzrmmProcessors*) \
  X(PROPGET, SelectedAudioProcessors, 17, IzrmmProcessors*) \
  X(PROPGET, SelectedVideoProcessors, 18, IzrmmProcessors*) \
  X(PROPGET, SourceType, 19, LONG) \
  X(PROPGET, SourceArray, 20, VARIANT) \
  X(PROPPUT, SourceArray, 20, VARIANT) \
  X(PROPGET, TargetType, 21, LONG) \
  X(PROPPUT, TargetType, 21, LONG) \
  X(PROPGET, TargetArray, 22, VARIANT) \
  X(PROPPUT, TargetArray, 22, VARIANT) \
  X(PROPGET, SourceObject, 23, IUnknown*) \
  X(PROPPUT, SourceObject, 23, IUnknown*) \
  X(PROPGET, TargetObject, 24, IUnknown*) \
  X(PROPPUT, TargetObject, 24, IUnknown*) \
  X(METHOD, ResetSource, 25, (), ()) \
  X(METHOD, ResetTarget, 26, (), ()) \
  X(PROPGET, ConvertError, 27, LONG)

// Slots go on where the previous interface ends. IDispatch fills 0 to 6 and the 35 members of
// IzrmmConvert1 fill 7 to 41, so GetSubObject is slot 42 and EditGraph 43. A member added to an
// earlier list would move all of these.
#define ZRMM_CONVERT2_MEMBERS(X) \
  X(METHOD, GetSubObject, 28, (LONG ObjType, IUnknown** ppObject), (ObjType, ppObject), u"ObjType") \
  X(METHOD, EditGraph, 29, (), ())

// The two halves of a property share one DISPID but take two slots, get before put. ResetSource
// sets the selection back to 0 and -1. The stream masks date from the last build attempt, failed
// ones included, until ResetSource clears them.
#define ZRMM_CONVERT3_MEMBERS(X) \
  X(PROPGET, TargetDevices, 30, IzrmmTargetDevices*) \
  X(PROPGET, TargetVCRControl, 31, IDispatch*) \
  X(PROPGET, TargetFormats, 32, IzrmmTargetFormats*) \
  X(PROPGET, Duration, 33, double) \
  X(PROPGET, SelectionStart, 34, double) \
  X(PROPPUT, SelectionStart, 34, double) \
  X(PROPGET, SelectionEnd, 35, double) \
  X(PROPPUT, SelectionEnd, 35, double) \
  X(PROPGET, RenderedStreams, 36, LONG) \
  X(PROPGET, UnrenderedStreams, 37, LONG)

// AllowedStreams is combined with what the format takes, so it can only narrow a conversion.
// WMProfile may read back differently from what was put: a profile the writer refuses is dropped
// and the one in force is taken over. The lower-case sourcestream becomes part of
// get_sourcestream, so implementations must spell it the same way.
#define ZRMM_CONVERT4_MEMBERS(X) \
  X(PROPGET, SourceVideoType, 38, BSTR) \
  X(PROPGET, SourceAudioType, 39, BSTR) \
  X(PROPGET, SourceVideoFOURCC, 40, LONG) \
  X(PROPGET, SourceAudioFormat, 41, LONG) \
  X(PROPGET, AllowedStreams, 42, LONG) \
  X(PROPPUT, AllowedStreams, 42, LONG) \
  X(METHOD, GetSubObjectDispatch, 43, (LONG ObjType, IDispatch** ppObject), (ObjType, ppObject), u"ObjType") \
  X(PROPGET, WMProfile, 44, IDispatch*) \
  X(PROPPUT, WMProfile, 44, IDispatch*) \
  X(PROPGET, DVDecoderResolution, 45, zrmmDVResolution) \
  X(PROPPUT, DVDecoderResolution, 45, zrmmDVResolution) \
  X(PROPGET, sourcestream, 46, IUnknown*) \
  X(PROPPUT, sourcestream, 46, IUnknown*) \
  X(PROPGET, TargetStream, 47, IUnknown*) \
  X(PROPPUT, TargetStream, 47, IUnknown*) \
  X(PROPGET, UsingDVDecoder, 48, VARIANT_BOOL)

// The streams cross as IUnknown, so callers need not cast to IStream first. CanSaveObjectSettings
// names only Flags, since its last pointer is the return value to automation clients.
#define ZRMM_CONVERT5_MEMBERS(X) \
  X(PROPGET, InterleaveMode, 49, LONG) \
  X(PROPPUT, InterleaveMode, 49, LONG) \
  X(METHOD, SaveSettingsToStream, 50, (IUnknown* pStream, LONG Flags), (pStream, Flags), u"pStream", u"Flags") \
  X(METHOD, SaveSettingsToFile, 51, (BSTR FileName, LONG Flags), (FileName, Flags), u"FileName", u"Flags") \
  X(METHOD, LoadSettingsFromStream, 52, (IUnknown* pStream, LONG Flags), (pStream, Flags), u"pStream", u"Flags") \
  X(METHOD, LoadSettingsFromFile, 53, (BSTR FileName, LONG Flags), (FileName, Flags), u"FileName", u"Flags") \
  X(METHOD, CanSaveObjectSettings, 54, (LONG Flags, VARIANT_BOOL* pCan), (Flags, pCan), u"Flags")

// The DVD control is attached when a source is set up and detached by ResetSource, so a client
// should fetch it again after changing the source.
#define ZRMM_CONVERT6_MEMBERS(X) \
  X(PROPGET, DVDControl, 55, IDispatch*) \
  X(PROPGET, PercentCompleteScalar, 56, LONG) \
  X(PROPPUT, PercentCompleteScalar, 56, LONG)

#define ZRMM_CONVERT7_MEMBERS(X) \
  X(PROPGET, PreferredMPEG2Splitter, 57, BSTR) \
  X(PROPPUT, PreferredMPEG2Splitter, 57, BSTR)

// EstimateOutputBitRate lists no names because its only parameter is the return value;
// EstimateOutputSize names just the Duration that goes in.
#define ZRMM_CONVERT8_MEMBERS(X) \
  X(METHOD, EstimateOutputSize, 58, (double Duration, double* pSize), (Duration, pSize), u"Duration") \
  X(METHOD, EstimateOutputBitRate, 59, (LONG* pBitRate), (pBitRate))

// Empty parentheses are still required for both parameters and arguments, because the declaring
// macro pastes the first pair as the parameter list.
#define ZRMM_CONVERT9_MEMBERS(X) \
  X(METHOD, PauseConvert, 60, (), ()) \
  X(METHOD, RunConvert, 61, (), ())

// Still capture and preview change the graph: the first adds a grabber ahead of the compressors,
// the second a tee behind it. Preview works only if the video passes through the chain, that is
// with a video compressor, a processor, still capture, a DV format or a DVD source. PreviewVisible
// is applied to the video window at the end of each build.
#define ZRMM_CONVERT10_MEMBERS(X) \
  X(PROPGET, VideoWindowFrame, 62, LONG) \
  X(PROPPUT, VideoWindowFrame, 62, LONG) \
  X(PROPGET, VideoWindowSizeMode, 63, zrmmSizeMode) \
  X(PROPPUT, VideoWindowSizeMode, 63, zrmmSizeMode) \
  X(PROPGET, FullScreenMode, 64, VARIANT_BOOL) \
  X(PROPPUT, FullScreenMode, 64, VARIANT_BOOL) \
  X(METHOD, ToggleFullScreenMode, 65, (), ()) \
  X(PROPGET, VideoWindowWidth, 66, LONG) \
  X(PROPGET, VideoWindowHeight, 67, LONG) \
  X(PROPGET, VideoWidth, 68, LONG) \
  X(PROPGET, VideoHeight, 69, LONG) \
  X(PROPGET, VideoWindowLeft, 70, LONG) \
  X(PROPGET, VideoWindowTop, 71, LONG) \
  X(METHOD, SetVideoWindowPos, 72, (LONG Left, LONG Top, LONG Width, LONG Height), (Left, Top, Width, Height), u"Left", u"Top", u"Width", u"Height") \
  X(PROPGET, VideoWindowHandle, 73, LONG) \
  X(PROPGET, EnableStillCapture, 74, VARIANT_BOOL) \
  X(PROPPUT, EnableStillCapture, 74, VARIANT_BOOL) \
  X(PROPGET, StillCaptureLimit, 75, LONG) \
  X(PROPPUT, StillCaptureLimit, 75, LONG) \
  X(METHOD, SaveStillBitmap, 76, (BSTR FileName, LONG Format, LONG Quality, LONG Flags, LONG TimeOut), (FileName, Format, Quality, Flags, TimeOut), u"FileName", u"Format", u"Quality", u"Flags", u"TimeOut") \
  X(PROPGET, Preview, 77, VARIANT_BOOL) \
  X(PROPPUT, Preview, 77, VARIANT_BOOL) \
  X(PROPGET, PreviewVisible, 78, VARIANT_BOOL) \
  X(PROPPUT, PreviewVisible, 78, VARIANT_BOOL)

// With the graph builder flag among the log flags, BuildGraph attaches the log to the graph for
// the length of one build.
#define ZRMM_CONVERT11_MEMBERS(X) \
  X(METHOD, OpenLogFile, 79, (BSTR FileName, LONG Flags), (FileName, Flags), u"FileName", u"Flags") \
  X(METHOD, CloseLogFile, 80, (), ())

// As for every VARIANT_BOOL here, true is VARIANT_TRUE, which is -1 and not 1.
#define ZRMM_CONVERT12_MEMBERS(X) \
  X(PROPGET, UseDVDSource, 81, VARIANT_BOOL) \
  X(PROPPUT, UseDVDSource, 81, VARIANT_BOOL)

// SetupTarget hands the index mode to the mux each time it makes one, so the setting outlives a
// change of target.
#define ZRMM_CONVERT13_MEMBERS(X) \
  X(PROPGET, IndexMode, 82, VARIANT_BOOL) \
  X(PROPPUT, IndexMode, 82, VARIANT_BOOL)

// The newest list, expanded by the interface without a number. A member added here changes that
// interface's slots under an unchanged IID, which breaks clients built against it; published lists
// must stay as they are.
#define ZRMM_CONVERT_MEMBERS(X) \
  X(METHOD, SetPreferredFilter, 83, (LONG FilterType, BSTR Val), (FilterType, Val), u"FilterType", u"Val") \
  X(READ_METHOD, GetPreferredFilter, 84, (LONG FilterType, BSTR* pVal), (FilterType, pVal), u"FilterType")

// A member's declaration on an interface (X of the lists above).
#define ZRMM_CONVERT_DECLARE(kind, ...) ZRMM_CONVERT_DECLARE_##kind(__VA_ARGS__)
// X(PROPGET, State, 12, LONG) becomes STDMETHOD(get_State)(LONG * pVal) PURE. The DISPID is not
// used in the declaration.
#define ZRMM_CONVERT_DECLARE_PROPGET(name, dispid, type) STDMETHOD(get_##name)(type * pVal) PURE;
// The new value comes in by value: TargetFile gives put_TargetFile(BSTR newVal).
#define ZRMM_CONVERT_DECLARE_PROPPUT(name, dispid, type) STDMETHOD(put_##name)(type newVal) PURE;
// params brings its own parentheses and is placed right after the name. The trailing names fall
// into the variadic part and are dropped, so a method without any fits as well.
#define ZRMM_CONVERT_DECLARE_METHOD(name, dispid, params, args, ...) STDMETHOD(name) params PURE;
// An alias without parameters: after the kind is pasted, the result is scanned again and the
// argument list that follows goes to the METHOD form.
#define ZRMM_CONVERT_DECLARE_READ_METHOD ZRMM_CONVERT_DECLARE_METHOD
// The object does have these members, so they are declared like any other method and take their
// slot.
#define ZRMM_CONVERT_DECLARE_OBJECT_METHOD ZRMM_CONVERT_DECLARE_METHOD

// The Windows Media profile, VCR control and DVD control objects cross these interfaces as their
// IDispatch.
ZR_INTERFACE(IzrmmConvert1, "00171010-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  ZRMM_CONVERT1_MEMBERS(ZRMM_CONVERT_DECLARE)
};

// Each version derives from the one before, so a pointer to a later interface also serves as any
// earlier one. IID and slot order belong together and must both stay fixed.
ZR_INTERFACE(IzrmmConvert2, "00171033-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvert1 {
  ZRMM_CONVERT2_MEMBERS(ZRMM_CONVERT_DECLARE)
};

// Ten more members take the slots 44 to 53.
ZR_INTERFACE(IzrmmConvert3, "0017103F-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvert2 {
  ZRMM_CONVERT3_MEMBERS(ZRMM_CONVERT_DECLARE)
};

// Adds sixteen slots, 54 to 69; a property with get and put counts twice.
ZR_INTERFACE(IzrmmConvert4, "0017104D-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvert3 {
  ZRMM_CONVERT4_MEMBERS(ZRMM_CONVERT_DECLARE)
};

ZR_INTERFACE(IzrmmConvert5, "0017106B-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvert4 {
  ZRMM_CONVERT5_MEMBERS(ZRMM_CONVERT_DECLARE)
};

ZR_INTERFACE(IzrmmConvert6, "00171085-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvert5 {
  ZRMM_CONVERT6_MEMBERS(ZRMM_CONVERT_DECLARE)
};

ZR_INTERFACE(IzrmmConvert7, "0017108F-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvert6 {
  ZRMM_CONVERT7_MEMBERS(ZRMM_CONVERT_DECLARE)
};

ZR_INTERFACE(IzrmmConvert8, "00171097-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvert7 {
  ZRMM_CONVERT8_MEMBERS(ZRMM_CONVERT_DECLARE)
};

ZR_INTERFACE(IzrmmConvert9, "0017109D-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvert8 {
  ZRMM_CONVERT9_MEMBERS(ZRMM_CONVERT_DECLARE)
};

// The largest step after the first interface: 24 slots, 86 to 109.
ZR_INTERFACE(IzrmmConvert10, "0017109F-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvert9 {
  ZRMM_CONVERT10_MEMBERS(ZRMM_CONVERT_DECLARE)
};

ZR_INTERFACE(IzrmmConvert11, "001710A3-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvert10 {
  ZRMM_CONVERT11_MEMBERS(ZRMM_CONVERT_DECLARE)
};

ZR_INTERFACE(IzrmmConvert12, "001710AF-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvert11 {
  ZRMM_CONVERT12_MEMBERS(ZRMM_CONVERT_DECLARE)
};

ZR_INTERFACE(IzrmmConvert13, "001710B5-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvert12 {
  ZRMM_CONVERT13_MEMBERS(ZRMM_CONVERT_DECLARE)
};

// Ends the chain with slots 116 and 117, so the full table has 118 entries including the seven of
// IDispatch. An object implementing this interface implements every member of the lists above.
ZR_INTERFACE(IzrmmConvert, "001710C0-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvert13 {
  ZRMM_CONVERT_MEMBERS(ZRMM_CONVERT_DECLARE)
};
