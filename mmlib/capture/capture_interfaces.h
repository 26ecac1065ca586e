// The capture object's automation face: its enumerations, notification codes and the chain of
// dual interface versions IzrmmCapture1 .. IzrmmCapture9, IzrmmCapture (each adds members; the
// member order is the slot order).
#pragma once

#include <oaidl.h>
#include <objidl.h>
#include <zr_picture.h>

#include "collections/moniker_interfaces.h"
#include "objects/media_object_types.h"
#include "objects/target_formats.h"

// {00171019-B1BA-11CE-ABC6-F5B2E79D9E3F}
DEFINE_GUID(CLSID_zrmmCapture, 0x00171019, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);

// Defines the capture object's COM interfaces from member lists, together with the numbers that go
// with them. Each list is written once and handed a macro X; ZRMM_CAPTURE_DECLARE as X turns its
// entries into pure virtual methods. The interfaces form one line of inheritance, so the slots of
// each version follow those of its base and a pointer to the newest serves as any older one.
// Compiled clients depend on slots, dispids and enumeration values, so existing ones must keep
// their place and number.
enum zrmmCapture_State : LONG {
  zrmmCapture_State_NotReady = 0,
  zrmmCapture_State_Stopped = 1,
  zrmmCapture_State_Previewing = 2,
  zrmmCapture_State_Pending = 3,
  zrmmCapture_State_Running = 4,
  zrmmCapture_State_Paused = 5,
};

// The values up to 8 are plain numbers, not flags: 1 | 2 is 3, which is Audio and not a
// combination of the two.
enum zrmmCapture_Mode : LONG {
  zrmmCapture_Mode_VideoOrAudio = 0,
  zrmmCapture_Mode_VideoAndAudio = 1,
  zrmmCapture_Mode_Video = 2,
  zrmmCapture_Mode_Audio = 3,
  zrmmCapture_Mode_ManualFrames = 4,
  zrmmCapture_Mode_AutoFrames = 5,
  zrmmCapture_Mode_Still = 6,
  zrmmCapture_Mode_ManualFramesAndAudio = 7,
  zrmmCapture_Mode_AutoFramesAndAudio = 8,
  // Bit 24 lies clear of the mode numbers, so 0x1000000 | 1 = 0x1000001 still holds mode 1 in its
  // low bits. Code that compares a mode has to mask this bit off first.
  zrmmCapture_Mode_InhibitRun = 0x1000000,
};

// File, Array, Object and Stream have properties of like name for the target itself. TargetStream
// comes only with IzrmmCapture4 and TargetDevices with IzrmmCapture3, so a client of IzrmmCapture1
// cannot reach them through that interface.
enum zrmmCapture_Target : LONG {
  zrmmCapture_Target_None = 0,
  zrmmCapture_Target_File = 1,
  zrmmCapture_Target_Array = 2,
  zrmmCapture_Target_Object = 3,
  zrmmCapture_Target_Device = 4,
  zrmmCapture_Target_Stream = 5,
};

// Zero means both streams and there is no value for none; whether to preview at all is the
// separate boolean property Preview.
enum zrmmCapture_Preview : LONG {
  zrmmCapture_Preview_VideoAndAudio = 0,
  zrmmCapture_Preview_Video = 1,
  zrmmCapture_Preview_Audio = 2,
};

// Where a stream's preview branches off.
enum zrmmCapture_PreviewTap : LONG {
  // IsPreviewTapSupported takes the source and the tap as two LONGs, so the compiler does not
  // notice when they are swapped.
  zrmmCapture_PreviewTap_Source = 0,
  zrmmCapture_PreviewTap_Processors = 1,
  zrmmCapture_PreviewTap_Compressor = 2,
};

// Audio is 1 and video 2 here, the reverse of zrmmCapture_Preview. Both enumerations convert to
// LONG without a cast, so a mix-up compiles.
enum zrmmCapture_MasterStream : LONG {
  zrmmCapture_MasterStream_None = 0,
  zrmmCapture_MasterStream_Audio = 1,
  zrmmCapture_MasterStream_Video = 2,
};

// The values are not ordered by degree of interleaving: a test such as mode >=
// zrmmCapture_Interleave_Capture would also take in None_Buffered, which is 3.
enum zrmmCapture_InterleavingMode : LONG {
  zrmmCapture_Interleave_None = 0,
  zrmmCapture_Interleave_Capture = 1,
  zrmmCapture_Interleave_Full = 2,
  zrmmCapture_Interleave_None_Buffered = 3,
};

// BMP is 0, so a zeroed format value means BMP and not an unset one.
enum zrmmCapture_StillFormat : LONG {
  zrmmCapture_StillFormat_BMP = 0,
  zrmmCapture_StillFormat_CMP = 1,
  zrmmCapture_StillFormat_JPEG444 = 2,
  zrmmCapture_StillFormat_JPEG422 = 3,
  zrmmCapture_StillFormat_JPEG411 = 4,
  zrmmCapture_StillFormat_PSPTHM = 5,
};

// Notification codes: SendMessageW (window, message, code, lParam).
enum zrmmCapture_Notify : LONG {
  // The code travels as wParam, and 0 is a real code, so a handler cannot take zero as empty.
  // SendMessageW returns only when the window procedure is done, so a slow handler holds up the
  // sending thread.
  zrmmCapture_Notify_Started = 0,
  zrmmCapture_Notify_Complete = 1,
  zrmmCapture_Notify_ErrorAbort = 2,
  zrmmCapture_Notify_Progress = 3,
  zrmmCapture_Notify_MediaEvent = 4,
  zrmmCapture_Notify_RestartApplication = 5,
};

// zrmmCapture_Notify_MediaEvent carries a zrmmMediaEvent record (zrmmEC_BUILT, zrmmEC_UNBUILT
// and the graph's own events).

enum zrmmCapture_Settings : LONG {
  // These are bits to be combined: audio and video processors together are 1 | 2 = 3.
  zrmmCapture_Settings_AudioProcessors = 1,
  zrmmCapture_Settings_VideoProcessors = 2,
  // 15 is 0xF, the whole group of four bits, of which 1 and 2 have names. Test a group with flags
  // & 15 being nonzero; comparing for equality would miss a caller who passes 3.
  zrmmCapture_Settings_Processors = 15,
  zrmmCapture_Settings_AudioCompressors = 16,
  zrmmCapture_Settings_VideoCompressors = 32,
  // 240 is 0xF0, the next four bits, with 16 and 32 named.
  zrmmCapture_Settings_Compressors = 240,
  zrmmCapture_Settings_AudioDevices = 256,
  zrmmCapture_Settings_VideoDevices = 512,
  zrmmCapture_Settings_MidiDevices = 1024,
  // 3840 is 0xF00. The three named devices add up to 256 + 512 + 1024 = 1792, which leaves 2048
  // without a name.
  zrmmCapture_Settings_Devices = 3840,
  zrmmCapture_Settings_MiscControls = 4096,
  // 61440 is 0xF000, of which 4096 is the lowest bit.
  zrmmCapture_Settings_Controls = 61440,
  // 16777215 is 0xFFFFFF, the low 24 bits, so it covers all the groups above and the unnamed bits
  // between them and bit 24.
  zrmmCapture_Settings_All = 16777215,
  // Bit 24 is just outside zrmmCapture_Settings_All, so asking for everything does not ask for
  // this; a caller has to add it: 0xFFFFFF | 0x1000000 = 0x1FFFFFF.
  zrmmCapture_Settings_Rewind = 0x1000000,
};

// HasDialog and ShowDialog take their dialog as a plain LONG, so values outside this list can
// arrive there too.
enum zrmmCapture_Dlg : LONG {
  zrmmCapture_Dlg_VideoFormat = 0,
  zrmmCapture_Dlg_VideoSource = 1,
  zrmmCapture_Dlg_VideoDisplay = 2,
  zrmmCapture_Dlg_AudioFormat = 3,
  zrmmCapture_Dlg_VideoCaptureFilter = 4,
  zrmmCapture_Dlg_AudioCaptureFilter = 5,
  zrmmCapture_Dlg_VideoCapturePin = 6,
  zrmmCapture_Dlg_AudioCapturePin = 7,
  zrmmCapture_Dlg_VideoPreviewPin = 8,
  zrmmCapture_Dlg_AudioPreviewPin = 9,
  zrmmCapture_Dlg_TVTuner = 10,
  zrmmCapture_Dlg_TVAudio = 11,
  zrmmCapture_Dlg_VideoCrossbar = 12,
  zrmmCapture_Dlg_AudioCrossbar = 13,
  zrmmCapture_Dlg_VideoCompressor = 14,
  zrmmCapture_Dlg_AudioCompressor = 15,
  zrmmCapture_Dlg_Capture = 16,
  zrmmCapture_Dlg_TV = 17,
  zrmmCapture_Dlg_Preview = 18,
  zrmmCapture_Dlg_AudioProcessors = 19,
  zrmmCapture_Dlg_VideoProcessors = 20,
  zrmmCapture_Dlg_TargetFormat = 21,
  zrmmCapture_Dlg_VideoRenderer = 22,
  zrmmCapture_Dlg_AudioRenderer = 23,
  zrmmCapture_Dlg_VideoDecompressor = 24,
  zrmmCapture_Dlg_AudioDecompressor = 25,
  zrmmCapture_Dlg_Splitter = 26,
  zrmmCapture_Dlg_PreviewAudioProcessors = 27,
  zrmmCapture_Dlg_PreviewVideoProcessors = 28,
  // The last four values are multiples of 256, not separate bits: 768 is 256 + 512, so testing bit
  // 256 would match PrevAudioProcessor as well. Compare whole values instead. They stay clear of
  // the dialogs numbered 0 to 28.
  zrmmCapture_Dlg_SelAudioProcessor = 256,
  zrmmCapture_Dlg_SelVideoProcessor = 512,
  zrmmCapture_Dlg_PrevAudioProcessor = 768,
  zrmmCapture_Dlg_PrevVideoProcessor = 1024,
};

// The numbering differs from zrmmCapture_Dlg even where the names match: VideoCrossbar is 9 here
// and 12 there. Only the four processor values at the end agree, so a dialog number must not be
// passed as an object type.
enum zrmmCapture_Object : LONG {
  zrmmCapture_Object_FilterGraph = 0,
  zrmmCapture_Object_VideoCaptureFilter = 1,
  zrmmCapture_Object_AudioCaptureFilter = 2,
  zrmmCapture_Object_VideoCapturePin = 3,
  zrmmCapture_Object_AudioCapturePin = 4,
  zrmmCapture_Object_VideoPreviewPin = 5,
  zrmmCapture_Object_AudioPreviewPin = 6,
  zrmmCapture_Object_TVTuner = 7,
  zrmmCapture_Object_TVAudio = 8,
  zrmmCapture_Object_VideoCrossbar = 9,
  zrmmCapture_Object_AudioCrossbar = 10,
  zrmmCapture_Object_VideoCompressor = 11,
  zrmmCapture_Object_AudioCompressor = 12,
  zrmmCapture_Object_TargetFilter = 13,
  zrmmCapture_Object_VideoRenderer = 14,
  zrmmCapture_Object_AudioRenderer = 15,
  zrmmCapture_Object_VideoDecompressor = 16,
  zrmmCapture_Object_AudioDecompressor = 17,
  zrmmCapture_Object_Splitter = 18,
  zrmmCapture_Object_VideoCompressorOutputPin = 19,
  zrmmCapture_Object_AudioCompressorOutputPin = 20,
  zrmmCapture_Object_Sink = 21,
  zrmmCapture_Object_TargetAVMux = 22,
  zrmmCapture_Object_TargetVideoCompressor = 23,
  zrmmCapture_Object_TargetAudioCompressor = 24,
  // As with the dialogs, these are multiples of 256 and have to be compared as numbers, not tested
  // as bits.
  zrmmCapture_Object_SelAudioProcessor = 256,
  zrmmCapture_Object_SelVideoProcessor = 512,
  zrmmCapture_Object_PrevAudioProcessor = 768,
  zrmmCapture_Object_PrevVideoProcessor = 1024,
};

// The members each interface version adds, in slot order, written once for the capture object's
// chain and the capture control's:
//   X(PROPGET, Name, dispid, Type)  get_Name(Type* pVal)
//   X(PROPPUT, Name, dispid, Type)  put_Name(Type newVal)
//   X(METHOD, Name, dispid, (parameters), (arguments), names...)
// (arguments) names every parameter, for forwarding; names are those the type information
// names (a last pointer parameter left out is the [out, retval]). READ_METHOD is a method that
// reads (a control refuses it at design time, like property reads); OBJECT_METHOD one a control
// does not forward. The sub-objects (inputs, formats, sizes, tuner, tape control, proc amp,
// camera control, Windows Media profile) cross these interfaces as their IDispatch.
#define ZRMM_CAPTURE1_MEMBERS(X) \
  X(METHOD, StartCapture, 1, (LONG Mode), (Mode), u"Mode") \
  X(METHOD, StopCapture, 2, (), ()) \
  X(PROPGET, Preview, 3, VARIANT_BOOL) \
  X(PROPPUT, Preview, 3, VARIANT_BOOL) \
  X(PROPGET, MasterStream, 4, LONG) \
  X(PROPPUT, MasterStream, 4, LONG) \
  X(PROPGET, CloseCaptioning, 5, VARIANT_BOOL) \
  X(PROPPUT, CloseCaptioning, 5, VARIANT_BOOL) \
  X(PROPGET, UseFrameRate, 6, VARIANT_BOOL) \
  X(PROPPUT, UseFrameRate, 6, VARIANT_BOOL) \
  X(PROPGET, FrameRate, 7, double) \
  X(PROPPUT, FrameRate, 7, double) \
  X(PROPGET, UseTimeLimit, 8, VARIANT_BOOL) \
  X(PROPPUT, UseTimeLimit, 8, VARIANT_BOOL) \
  X(PROPGET, TimeLimit, 9, double) \
  X(PROPPUT, TimeLimit, 9, double) \
  X(PROPGET, TargetFile, 10, BSTR) \
  X(PROPPUT, TargetFile, 10, BSTR) \
  X(PROPGET, State, 11, LONG) \
  X(PROPGET, CloseCaptionAvailable, 12, VARIANT_BOOL) \
  X(READ_METHOD, HasDialog, 13, (LONG Dialog, VARIANT_BOOL* pHas), (Dialog, pHas), u"Dialog") \
  X(METHOD, ShowDialog, 14, (LONG Dialog, LONG hWnd), (Dialog, hWnd), u"Dialog", u"hWnd") \
  X(PROPGET, AudioDevices, 15, IzrmmDevices*) \
  X(PROPGET, VideoDevices, 16, IzrmmDevices*) \
  X(PROPGET, VideoWindowFrame, 17, LONG) \
  X(PROPPUT, VideoWindowFrame, 17, LONG) \
  X(PROPGET, VideoInputs, 18, IDispatch*) \
  X(METHOD, CopyTarget, 19, (BSTR FileName, VARIANT_BOOL AllowEscAbort), (FileName, AllowEscAbort), u"FileName", u"AllowEscAbort") \
  X(METHOD, AllocTarget, 20, (LONG Size), (Size), u"Size") \
  X(METHOD, ReadyCapture, 21, (LONG Mode), (Mode), u"Mode") \
  X(METHOD, CaptureDIB, 22, (LONG* phDIB), (phDIB)) \
  X(PROPGET, AudioCompressors, 23, IzrmmCompressors*) \
  X(PROPGET, VideoCompressors, 24, IzrmmCompressors*) \
  X(PROPGET, Mode, 25, LONG) \
  X(PROPGET, NumDropped, 26, LONG) \
  X(PROPGET, NumNotDropped, 27, LONG) \
  X(PROPGET, AverageFrameSize, 28, LONG) \
  X(PROPGET, CaptureTime, 29, double) \
  X(PROPGET, PreviewSource, 31, LONG) \
  X(PROPPUT, PreviewSource, 31, LONG) \
  X(METHOD, CaptureFrame, 32, (), ()) \
  X(PROPGET, FrameDelay, 33, double) \
  X(PROPPUT, FrameDelay, 33, double) \
  X(READ_METHOD, IsModeAvailable, 34, (LONG Mode, VARIANT_BOOL* pAvailable), (Mode, pAvailable), u"Mode") \
  X(OBJECT_METHOD, SetNotifyWindow, 35, (LONG hWnd, LONG Msg), (hWnd, Msg), u"hWnd", u"Msg") \
  X(METHOD, CapturePicture, 36, (IPictureDisp** ppPicture), (ppPicture)) \
  X(METHOD, GetStillPicture, 37, (LONG TimeOut, IPictureDisp** ppPicture), (TimeOut, ppPicture), u"TimeOut") \
  X(METHOD, GetStillDIB, 38, (LONG TimeOut, LONG* phDIB), (TimeOut, phDIB), u"TimeOut") \
  X(PROPGET, VideoWindowSizeMode, 39, zrmmSizeMode) \
  X(PROPPUT, VideoWindowSizeMode, 39, zrmmSizeMode) \
  X(PROPGET, FullScreenMode, 40, VARIANT_BOOL) \
  X(PROPPUT, FullScreenMode, 40, VARIANT_BOOL) \
  X(METHOD, ToggleFullScreenMode, 41, (), ()) \
  X(PROPGET, VideoWindowWidth, 42, LONG) \
  X(PROPGET, VideoWindowHeight, 43, LONG) \
  X(METHOD, TogglePreview, 44, (), ()) \
  X(METHOD, ToggleCloseCaptioning, 45, (), ()) \
  X(PROPGET, VideoWidth, 46, LONG) \
  X(PROPGET, VideoHeight, 47, LONG) \
  X(PROPGET, VideoWindowLeft, 48, LONG) \
  X(PROPGET, VideoWindowTop, 49, LONG) \
  X(PROPGET, AudioProcessors, 50, IzrmmProcessors*) \
  X(PROPGET, VideoProcessors, 51, IzrmmProcessors*) \
  X(PROPGET, SelectedAudioProcessors, 52, IzrmmProcessors*) \
  X(PROPGET, SelectedVideoProcessors, 53, IzrmmProcessors*) \
  X(PROPGET, TargetFormat, 54, LONG) \
  X(PROPPUT, TargetFormat, 54, LONG) \
  X(PROPGET, TargetType, 55, LONG) \
  X(PROPPUT, TargetType, 55, LONG) \
  X(PROPGET, TargetArray, 56, VARIANT) \
  X(PROPPUT, TargetArray, 56, VARIANT) \
  X(PROPGET, TargetObject, 57, IUnknown*) \
  X(PROPPUT, TargetObject, 57, IUnknown*) \
  X(METHOD, ResetTarget, 58, (), ()) \
  X(PROPGET, AutoSize, 59, VARIANT_BOOL) \
  X(PROPPUT, AutoSize, 59, VARIANT_BOOL)

// Dispids go on from 60, as the first list ends at 59. An interface shares one set of dispids with
// its bases, so a number used twice would make late-bound calls ambiguous.
#define ZRMM_CAPTURE2_MEMBERS(X) \
  X(METHOD, PauseCapture, 60, (), ()) \
  X(METHOD, RunCapture, 61, (), ()) \
  X(PROPGET, AudioRenderers, 62, IzrmmRenderers*) \
  X(METHOD, GetSubObject, 63, (LONG ObjType, IUnknown** ppObject), (ObjType, ppObject), u"ObjType") \
  X(METHOD, EditGraph, 64, (), ())

// An entry with PROPGET alone is a read-only property, such as the collections here. A writable
// one needs two entries with the same dispid, and each takes a slot of its own.
#define ZRMM_CAPTURE3_MEMBERS(X) \
  X(PROPGET, ShowDialogPreview, 65, VARIANT_BOOL) \
  X(PROPPUT, ShowDialogPreview, 65, VARIANT_BOOL) \
  X(PROPGET, AudioBufferSize, 66, double) \
  X(PROPPUT, AudioBufferSize, 66, double) \
  X(PROPGET, PreviewTap, 67, LONG) \
  X(PROPPUT, PreviewTap, 67, LONG) \
  X(PROPGET, VideoCaptureSizes, 68, IDispatch*) \
  X(PROPGET, TargetDevices, 69, IzrmmTargetDevices*) \
  X(PROPGET, CaptureVCRControl, 70, IDispatch*) \
  X(PROPGET, TargetVCRControl, 71, IDispatch*) \
  X(PROPGET, TargetFormats, 72, IzrmmTargetFormats*)

// GetSubObjectDispatch has the parameters of GetSubObject from the second list but returns
// IDispatch, which script clients need because they cannot call through a bare IUnknown.
#define ZRMM_CAPTURE4_MEMBERS(X) \
  X(PROPGET, VideoWindowHandle, 73, LONG) \
  X(PROPGET, TVTuner, 74, IDispatch*) \
  X(METHOD, GetSubObjectDispatch, 75, (LONG ObjType, IDispatch** ppObject), (ObjType, ppObject), u"ObjType") \
  X(PROPGET, WMProfile, 76, IDispatch*) \
  X(PROPPUT, WMProfile, 76, IDispatch*) \
  X(PROPGET, DVDecoderResolution, 77, zrmmDVResolution) \
  X(PROPPUT, DVDecoderResolution, 77, zrmmDVResolution) \
  X(METHOD, SetVideoWindowPos, 78, (LONG Left, LONG Top, LONG Width, LONG Height), (Left, Top, Width, Height), u"Left", u"Top", u"Width", u"Height") \
  X(PROPGET, TargetStream, 79, IUnknown*) \
  X(PROPPUT, TargetStream, 79, IUnknown*) \
  X(READ_METHOD, IsPreviewTapSupported, 80, (LONG Source, LONG Tap, VARIANT_BOOL* pSupported), (Source, Tap, pSupported), u"Source", u"Tap") \
  X(METHOD, SaveStillDIB, 81, (BSTR FileName, LONG TimeOut), (FileName, TimeOut), u"FileName", u"TimeOut") \
  X(PROPGET, Volume, 82, LONG) \
  X(PROPPUT, Volume, 82, LONG) \
  X(PROPGET, Balance, 83, LONG) \
  X(PROPPUT, Balance, 83, LONG) \
  X(PROPGET, Mute, 84, VARIANT_BOOL) \
  X(PROPPUT, Mute, 84, VARIANT_BOOL) \
  X(PROPGET, AudioInputs, 85, IDispatch*) \
  X(PROPGET, UsingDVDecoder, 86, VARIANT_BOOL)

// In SaveStillBitmap the last four parameters are all LONG, so the parameter list and the argument
// list must be kept in the same order by hand; a swap would compile and forward the wrong values.
// Parameter names count as well, since clients can pass arguments by name.
#define ZRMM_CAPTURE5_MEMBERS(X) \
  X(PROPGET, CameraControl, 87, IDispatch*) \
  X(PROPGET, InterleaveMode, 88, LONG) \
  X(PROPPUT, InterleaveMode, 88, LONG) \
  X(METHOD, SaveStillBitmap, 89, (BSTR FileName, LONG Format, LONG Quality, LONG Flags, LONG TimeOut), (FileName, Format, Quality, Flags, TimeOut), u"FileName", u"Format", u"Quality", u"Flags", u"TimeOut") \
  X(METHOD, EnterEdit, 90, (), ()) \
  X(METHOD, LeaveEdit, 91, (), ()) \
  X(PROPGET, VideoCaptureSubTypes, 92, IDispatch*) \
  X(METHOD, SaveSettingsToStream, 93, (IUnknown* TargetStream, LONG Flags), (TargetStream, Flags), u"TargetStream", u"Flags") \
  X(METHOD, SaveSettingsToFile, 94, (BSTR TargetFile, LONG Flags), (TargetFile, Flags), u"TargetFile", u"Flags") \
  X(METHOD, LoadSettingsFromStream, 95, (IUnknown* sourcestream, LONG Flags), (sourcestream, Flags), u"sourcestream", u"Flags") \
  X(METHOD, LoadSettingsFromFile, 96, (BSTR sourcefile, LONG Flags), (sourcefile, Flags), u"sourcefile", u"Flags") \
  X(READ_METHOD, CanSaveObjectSettings, 97, (LONG Flags, VARIANT_BOOL* pCan), (Flags, pCan), u"Flags") \
  X(PROPGET, PreviewingCloseCaption, 98, VARIANT_BOOL) \
  X(PROPGET, VideoCaptureStreamType, 99, BSTR)

// One member still gets an interface of its own: adding it to IzrmmCapture5 would change the table
// behind an IID that clients already use.
#define ZRMM_CAPTURE6_MEMBERS(X) \
  X(PROPGET, AudioCaptureFormats, 100, IDispatch*)

// CaptureStillDelay is a LONG, while FrameDelay in the first list is a double, so the two do not
// share a type.
#define ZRMM_CAPTURE7_MEMBERS(X) \
  X(PROPGET, VideoProcAmp, 101, IDispatch*) \
  X(PROPGET, CaptureStillDelay, 102, LONG) \
  X(PROPPUT, CaptureStillDelay, 102, LONG) \
  X(PROPGET, VideoCaptureFormats, 103, IDispatch*) \
  X(PROPGET, UseVideoDeviceAudio, 104, VARIANT_BOOL) \
  X(PROPPUT, UseVideoDeviceAudio, 104, VARIANT_BOOL) \
  X(PROPGET, AnalogVideoDecoder, 105, IDispatch*)

// EstimateOutputSize names one of its two parameters and EstimateOutputBitRate none, because the
// last pointer is the return value to Automation clients.
#define ZRMM_CAPTURE8_MEMBERS(X) \
  X(METHOD, EstimateOutputSize, 106, (double Duration, double* pSize), (Duration, pSize), u"Duration") \
  X(METHOD, EstimateOutputBitRate, 107, (LONG* pBitRate), (pBitRate))

// In spite of its name IndexMode is a boolean, so true is VARIANT_TRUE, which is -1 and not 1.
#define ZRMM_CAPTURE9_MEMBERS(X) \
  X(PROPGET, IndexMode, 108, VARIANT_BOOL) \
  X(PROPPUT, IndexMode, 108, VARIANT_BOOL)

// The list without a number belongs to the newest interface, not the first. Its dispids 109 and
// 110 are the highest in the chain.
#define ZRMM_CAPTURE_MEMBERS(X) \
  X(PROPGET, PreviewAudioProcessors, 109, IzrmmProcessors*) \
  X(PROPGET, PreviewVideoProcessors, 110, IzrmmProcessors*)

// A member's declaration on an interface (X of the lists above).
#define ZRMM_CAPTURE_DECLARE(kind, ...) ZRMM_CAPTURE_DECLARE_##kind(__VA_ARGS__)
// X(PROPGET, State, 11, LONG) becomes STDMETHOD(get_State)(LONG * pVal) PURE. The dispid is
// dropped, since a vtable call does not use it.
#define ZRMM_CAPTURE_DECLARE_PROPGET(name, dispid, type) STDMETHOD(get_##name)(type * pVal) PURE;
// X(PROPPUT, TargetFile, 10, BSTR) becomes STDMETHOD(put_TargetFile)(BSTR newVal) PURE. By the COM
// rules the string stays the caller's, so an implementation has to copy what it keeps.
#define ZRMM_CAPTURE_DECLARE_PROPPUT(name, dispid, type) STDMETHOD(put_##name)(type newVal) PURE;
// The parameter list arrives in its own parentheses, which keeps its commas from splitting the
// macro's arguments, and is placed straight after the method name. The argument list and the names
// are not used here.
#define ZRMM_CAPTURE_DECLARE_METHOD(name, dispid, params, args, ...) STDMETHOD(name) params PURE;
// An alias without parameters works because the preprocessor scans again and finds the argument
// list right behind it.
#define ZRMM_CAPTURE_DECLARE_READ_METHOD ZRMM_CAPTURE_DECLARE_METHOD
// The kind does not affect the declaration, so SetNotifyWindow takes its slot like the other
// methods.
#define ZRMM_CAPTURE_DECLARE_OBJECT_METHOD ZRMM_CAPTURE_DECLARE_METHOD

// IUnknown and IDispatch fill the first seven slots, so counted from zero StartCapture is slot 7,
// StopCapture 8 and get_Preview 9. Moving a line in the list shifts these numbers without a
// compile error here.
ZR_INTERFACE(IzrmmCapture1, "0017100F-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  ZRMM_CAPTURE1_MEMBERS(ZRMM_CAPTURE_DECLARE)
};
// Its own IID lets a client ask through QueryInterface whether the object has these members before
// calling them.
ZR_INTERFACE(IzrmmCapture2, "0017102B-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmCapture1 {
  ZRMM_CAPTURE2_MEMBERS(ZRMM_CAPTURE_DECLARE)
};
ZR_INTERFACE(IzrmmCapture3, "00171035-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmCapture2 {
  ZRMM_CAPTURE3_MEMBERS(ZRMM_CAPTURE_DECLARE)
};
ZR_INTERFACE(IzrmmCapture4, "0017104B-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmCapture3 {
  ZRMM_CAPTURE4_MEMBERS(ZRMM_CAPTURE_DECLARE)
};
ZR_INTERFACE(IzrmmCapture5, "00171067-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmCapture4 {
  ZRMM_CAPTURE5_MEMBERS(ZRMM_CAPTURE_DECLARE)
};
ZR_INTERFACE(IzrmmCapture6, "00171076-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmCapture5 {
  ZRMM_CAPTURE6_MEMBERS(ZRMM_CAPTURE_DECLARE)
};
ZR_INTERFACE(IzrmmCapture7, "00171083-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmCapture6 {
  ZRMM_CAPTURE7_MEMBERS(ZRMM_CAPTURE_DECLARE)
};
ZR_INTERFACE(IzrmmCapture8, "00171099-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmCapture7 {
  ZRMM_CAPTURE8_MEMBERS(ZRMM_CAPTURE_DECLARE)
};
ZR_INTERFACE(IzrmmCapture9, "001710B7-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmCapture8 {
  ZRMM_CAPTURE9_MEMBERS(ZRMM_CAPTURE_DECLARE)
};
// A class that implements this interface has the methods of the whole chain, but its
// QueryInterface must still answer to each older IID for clients that ask for one.
ZR_INTERFACE(IzrmmCapture, "001710BA-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmCapture9 {
  ZRMM_CAPTURE_MEMBERS(ZRMM_CAPTURE_DECLARE)
};
