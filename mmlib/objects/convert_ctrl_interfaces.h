// The conversion control's automation face: the chain of dual interface versions
// IzrmmConvertCtrl1 .. IzrmmConvertCtrl13, IzrmmConvertCtrl (the conversion object's members
// version by version, without SetNotifyWindow), its event interface and its class.
#pragma once

#include "objects/convert_interfaces.h"

// {00171020-B1BA-11CE-ABC6-F5B2E79D9E3F}
DEFINE_GUID(CLSID_zrmmConvertCtrl, 0x00171020, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);
// {00171016-B1BA-11CE-ABC6-F5B2E79D9E3F}
DEFINE_GUID(DIID__IzrmmConvertCtrlEvents, 0x00171016, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E,
            0x3F);

// Event identifiers of _IzrmmConvertCtrlEvents.
enum : DISPID {
  // Raised without arguments; the notification's parameter is dropped. The numbers in this enum
  // are a contract with containers, whose event sinks receive the number and not the name in
  // IDispatch::Invoke. The Fire_ methods and the type information both use these constants, so
  // they stay in step, but renumbering would break handlers that are already compiled.
  DISPID_zrmmConvertCtrl_Started = 1,
  // Carries no arguments. Failure and cancellation have identifiers of their own, so a handler
  // that must react to every kind of ending needs all three events.
  DISPID_zrmmConvertCtrl_Complete = 2,
  // Has one LONG with the bits of the HRESULT from the notification. Failure codes have the top
  // bit set and so reach a script as negative numbers; a handler should compare the whole value
  // and not expect a small positive code.
  DISPID_zrmmConvertCtrl_ErrorAbort = 3,
  // Carries no arguments, and unlike ErrorAbort it records no error information, so a handler can
  // tell a cancelled conversion from a failed one by the event alone.
  DISPID_zrmmConvertCtrl_UserAbort = 4,
  // Has one LONG, passed on exactly as the inner object reported it: the control neither scales
  // nor clamps it, nor does it drop repeated values.
  DISPID_zrmmConvertCtrl_Progress = 5,
  // Has three LONGs in the order event code, first parameter, second parameter, copied out of the
  // zrmmMediaEvent that the notification points to. It is not raised when that pointer is null.
  DISPID_zrmmConvertCtrl_MediaEvent = 6,
};

// Base of the version chain. IDispatch fills vtable slots 0 to 6, so the 34 methods here take
// slots 7 to 40, and each later version continues from there. Early-bound clients call by slot:
// one method inserted here would move GetSubObject from 41 to 42 and make such clients call the
// wrong function. New members therefore belong in a new interface at the end of the chain. By COM
// convention the caller frees a returned BSTR or VARIANT and releases a returned interface
// pointer, while values passed to a put_ method stay the caller's.
ZR_INTERFACE(IzrmmConvertCtrl1, "00171013-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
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

// Slots 41 and 42. Both methods are FORWARD entries in the member list, so GetSubObject also
// answers in design mode although it only fetches something. ObjType is passed on unchecked; which
// values are valid is for the inner object to decide.
ZR_INTERFACE(IzrmmConvertCtrl2, "00171034-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvertCtrl1 {
  STDMETHOD(GetSubObject)(LONG ObjType, IUnknown * *ppObject) PURE;
  STDMETHOD(EditGraph)() PURE;
};

// Slots 43 to 52. Only the two selection bounds can be written. They are set by separate calls,
// and the control does not compare them, so any check that the start lies before the end is left
// to the inner object. The getters are READ entries, while the two setters also work in design
// mode.
ZR_INTERFACE(IzrmmConvertCtrl3, "00171040-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvertCtrl2 {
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

// Slots 53 to 68. GetSubObjectDispatch takes the same arguments as GetSubObject but returns an
// IDispatch, which late-bound callers such as scripts can use directly. Streams are passed as
// plain IUnknown pointers, so the signature does not promise a particular stream interface. A
// FOURCC in a LONG has its first character in the low byte: YUY2 is 0x32595559. The source type
// and format properties and get_UsingDVDecoder have no setter.
ZR_INTERFACE(IzrmmConvertCtrl4, "00171050-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvertCtrl3 {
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

// Slots 69 to 75. Apart from get_InterleaveMode, these are FORWARD entries, so settings can be
// saved and loaded while the container is in design mode. CanSaveObjectSettings gives its answer
// through pCan; the HRESULT only tells whether the question could be answered, so a caller has to
// look at both.
ZR_INTERFACE(IzrmmConvertCtrl5, "0017106C-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvertCtrl4 {
  STDMETHOD(get_InterleaveMode)(LONG * pVal) PURE;
  STDMETHOD(put_InterleaveMode)(LONG newVal) PURE;
  STDMETHOD(SaveSettingsToStream)(IUnknown * pStream, LONG Flags) PURE;
  STDMETHOD(SaveSettingsToFile)(BSTR FileName, LONG Flags) PURE;
  STDMETHOD(LoadSettingsFromStream)(IUnknown * pStream, LONG Flags) PURE;
  STDMETHOD(LoadSettingsFromFile)(BSTR FileName, LONG Flags) PURE;
  STDMETHOD(CanSaveObjectSettings)(LONG Flags, VARIANT_BOOL * pCan) PURE;
};

// Slots 76 to 78. The scalar is a plain pair of getter and setter handed to the inner object; the
// control keeps no copy and does not apply it to the Progress event itself. get_DVDControl has no
// setter and returns an IDispatch for late-bound use.
ZR_INTERFACE(IzrmmConvertCtrl6, "00171086-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvertCtrl5 {
  STDMETHOD(get_DVDControl)(IDispatch * *pVal) PURE;
  STDMETHOD(get_PercentCompleteScalar)(LONG * pVal) PURE;
  STDMETHOD(put_PercentCompleteScalar)(LONG newVal) PURE;
};

// Slots 79 and 80. The setter works in design mode but the getter is refused there, so a container
// cannot read back at design time what it has just set.
ZR_INTERFACE(IzrmmConvertCtrl7, "00171090-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvertCtrl6 {
  STDMETHOD(get_PreferredMPEG2Splitter)(BSTR * pVal) PURE;
  STDMETHOD(put_PreferredMPEG2Splitter)(BSTR newVal) PURE;
};

// Slots 81 and 82. The size comes back as a double, which can hold values above 2,147,483,647, the
// limit of a LONG; the bit rate is a LONG and has that limit. Both are FORWARD entries and so can
// be asked for in design mode, unlike the get_ properties.
ZR_INTERFACE(IzrmmConvertCtrl8, "00171098-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvertCtrl7 {
  STDMETHOD(EstimateOutputSize)(double Duration, double* pSize) PURE;
  STDMETHOD(EstimateOutputBitRate)(LONG * pBitRate) PURE;
};

// Slots 83 and 84. These add to StartConvert and StopConvert of the first version. The control
// tracks no state between the four calls, so whether a call is allowed at a given moment is
// decided by the inner object alone.
ZR_INTERFACE(IzrmmConvertCtrl9, "0017109E-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvertCtrl8 {
  STDMETHOD(PauseConvert)() PURE;
  STDMETHOD(RunConvert)() PURE;
};

// Slots 85 to 108. The window's position and size are read one value at a time but changed only
// together, through SetVideoWindowPos in the order left, top, width, height. The width and height
// of the video are separate properties from those of its window. SaveStillBitmap has four LONGs in
// a row, so swapping two of them in the member list would still compile and send wrong values.
// ToggleFullScreenMode works in design mode, where get_FullScreenMode is refused.
ZR_INTERFACE(IzrmmConvertCtrl10, "001710A0-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvertCtrl9 {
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

// Slots 109 and 110. Both are FORWARD entries. The control does not remember whether a log is
// open, so opening twice or closing without opening is passed straight to the inner object, whose
// HRESULT is the only answer.
ZR_INTERFACE(IzrmmConvertCtrl11, "001710A4-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvertCtrl10 {
  STDMETHOD(OpenLogFile)(BSTR FileName, LONG Flags) PURE;
  STDMETHOD(CloseLogFile)() PURE;
};

// Slots 111 and 112. VARIANT_BOOL uses -1 for true and 0 for false, so C++ callers should pass
// VARIANT_TRUE and not 1, which some receivers do not take as true.
ZR_INTERFACE(IzrmmConvertCtrl12, "001710B0-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvertCtrl11 {
  STDMETHOD(get_UseDVDSource)(VARIANT_BOOL * pVal) PURE;
  STDMETHOD(put_UseDVDSource)(VARIANT_BOOL newVal) PURE;
};

// Slots 113 and 114, the last numbered version. The setter is a FORWARD entry and the getter a
// READ entry, like the other property pairs in the chain.
ZR_INTERFACE(IzrmmConvertCtrl13, "001710B6-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvertCtrl12 {
  STDMETHOD(get_IndexMode)(VARIANT_BOOL * pVal) PURE;
  STDMETHOD(put_IndexMode)(VARIANT_BOOL newVal) PURE;
};

// Slots 115 and 116, the end of the chain and the class's default interface. Each version has a
// single base, so one vtable serves all fourteen interfaces and a pointer to this one is also
// valid as any earlier version. GetPreferredFilter is a READ entry despite lacking the get_
// prefix, so it is refused in design mode while SetPreferredFilter is not. A version added after
// this one would also need its own place in the class's base list, COM map and type information.
ZR_INTERFACE(IzrmmConvertCtrl, "001710C3-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmConvertCtrl13 {
  STDMETHOD(SetPreferredFilter)(LONG FilterType, BSTR Val) PURE;
  STDMETHOD(GetPreferredFilter)(LONG FilterType, BSTR * pVal) PURE;
};

// Every member of the chain in slot order: READ members are refused at design time, FORWARD
// members always reach the conversion object. (name, parameters, arguments)
#define ZRMM_CONVERT_CTRL_MEMBERS(READ, FORWARD) \
  READ(get_sourcefile, (BSTR* pVal), (pVal)) \
  FORWARD(put_sourcefile, (BSTR newVal), (newVal)) \
  READ(get_TargetFile, (BSTR* pVal), (pVal)) \
  FORWARD(put_TargetFile, (BSTR newVal), (newVal)) \
  READ(get_AudioCompressors, (IzrmmCompressors** pVal), (pVal)) \
  READ(get_VideoCompressors, (IzrmmCompressors** pVal), (pVal)) \
  FORWARD(HasDialog, (LONG Dialog, VARIANT_BOOL* pHas), (Dialog, pHas)) \
  FORWARD(ShowDialog, (LONG Dialog, LONG hWnd), (Dialog, hWnd)) \
  FORWARD(StartConvert, (), ()) \
  READ(get_TargetFormat, (LONG* pVal), (pVal)) \
  FORWARD(put_TargetFormat, (LONG newVal), (newVal)) \
  FORWARD(StopConvert, (), ()) \
  READ(get_State, (LONG* pVal), (pVal)) \
  READ(get_PercentComplete, (LONG* pVal), (pVal)) \
  READ(get_SourceHGlobal, (LONG* pVal), (pVal)) \
  FORWARD(put_SourceHGlobal, (LONG newVal), (newVal)) \
  READ(get_AudioProcessors, (IzrmmProcessors** pVal), (pVal)) \
  READ(get_VideoProcessors, (IzrmmProcessors** pVal), (pVal)) \
  READ(get_SelectedAudioProcessors, (IzrmmProcessors** pVal), (pVal)) \
  READ(get_SelectedVideoProcessors, (IzrmmProcessors** pVal), (pVal)) \
  READ(get_SourceType, (LONG* pVal), (pVal)) \
  READ(get_SourceArray, (VARIANT* pVal), (pVal)) \
  FORWARD(put_SourceArray, (VARIANT newVal), (newVal)) \
  READ(get_TargetType, (LONG* pVal), (pVal)) \
  FORWARD(put_TargetType, (LONG newVal), (newVal)) \
  READ(get_TargetArray, (VARIANT* pVal), (pVal)) \
  FORWARD(put_TargetArray, (VARIANT newVal), (newVal)) \
  READ(get_SourceObject, (IUnknown** pVal), (pVal)) \
  FORWARD(put_SourceObject, (IUnknown* newVal), (newVal)) \
  READ(get_TargetObject, (IUnknown** pVal), (pVal)) \
  FORWARD(put_TargetObject, (IUnknown* newVal), (newVal)) \
  FORWARD(ResetSource, (), ()) \
  FORWARD(ResetTarget, (), ()) \
  READ(get_ConvertError, (LONG* pVal), (pVal)) \
  FORWARD(GetSubObject, (LONG ObjType, IUnknown** ppObject), (ObjType, ppObject)) \
  FORWARD(EditGraph, (), ()) \
  READ(get_TargetDevices, (IzrmmTargetDevices** pVal), (pVal)) \
  READ(get_TargetVCRControl, (IDispatch** pVal), (pVal)) \
  READ(get_TargetFormats, (IzrmmTargetFormats** pVal), (pVal)) \
  READ(get_Duration, (double* pVal), (pVal)) \
  READ(get_SelectionStart, (double* pVal), (pVal)) \
  FORWARD(put_SelectionStart, (double newVal), (newVal)) \
  READ(get_SelectionEnd, (double* pVal), (pVal)) \
  FORWARD(put_SelectionEnd, (double newVal), (newVal)) \
  READ(get_RenderedStreams, (LONG* pVal), (pVal)) \
  READ(get_UnrenderedStreams, (LONG* pVal), (pVal)) \
  READ(get_SourceVideoType, (BSTR* pVal), (pVal)) \
  READ(get_SourceAudioType, (BSTR* pVal), (pVal)) \
  READ(get_SourceVideoFOURCC, (LONG* pVal), (pVal)) \
  READ(get_SourceAudioFormat, (LONG* pVal), (pVal)) \
  READ(get_AllowedStreams, (LONG* pVal), (pVal)) \
  FORWARD(put_AllowedStreams, (LONG newVal), (newVal)) \
  FORWARD(GetSubObjectDispatch, (LONG ObjType, IDispatch** ppObject), (ObjType, ppObject)) \
  READ(get_WMProfile, (IDispatch** pVal), (pVal)) \
  FORWARD(put_WMProfile, (IDispatch* newVal), (newVal)) \
  READ(get_DVDecoderResolution, (zrmmDVResolution* pVal), (pVal)) \
  FORWARD(put_DVDecoderResolution, (zrmmDVResolution newVal), (newVal)) \
  READ(get_sourcestream, (IUnknown** pVal), (pVal)) \
  FORWARD(put_sourcestream, (IUnknown* newVal), (newVal)) \
  READ(get_TargetStream, (IUnknown** pVal), (pVal)) \
  FORWARD(put_TargetStream, (IUnknown* newVal), (newVal)) \
  READ(get_UsingDVDecoder, (VARIANT_BOOL* pVal), (pVal)) \
  READ(get_InterleaveMode, (LONG* pVal), (pVal)) \
  FORWARD(put_InterleaveMode, (LONG newVal), (newVal)) \
  FORWARD(SaveSettingsToStream, (IUnknown* pStream, LONG Flags), (pStream, Flags)) \
  FORWARD(SaveSettingsToFile, (BSTR FileName, LONG Flags), (FileName, Flags)) \
  FORWARD(LoadSettingsFromStream, (IUnknown* pStream, LONG Flags), (pStream, Flags)) \
  FORWARD(LoadSettingsFromFile, (BSTR FileName, LONG Flags), (FileName, Flags)) \
  FORWARD(CanSaveObjectSettings, (LONG Flags, VARIANT_BOOL* pCan), (Flags, pCan)) \
  READ(get_DVDControl, (IDispatch** pVal), (pVal)) \
  READ(get_PercentCompleteScalar, (LONG* pVal), (pVal)) \
  FORWARD(put_PercentCompleteScalar, (LONG newVal), (newVal)) \
  READ(get_PreferredMPEG2Splitter, (BSTR* pVal), (pVal)) \
  FORWARD(put_PreferredMPEG2Splitter, (BSTR newVal), (newVal)) \
  FORWARD(EstimateOutputSize, (double Duration, double* pSize), (Duration, pSize)) \
  FORWARD(EstimateOutputBitRate, (LONG* pBitRate), (pBitRate)) \
  FORWARD(PauseConvert, (), ()) \
  FORWARD(RunConvert, (), ()) \
  READ(get_VideoWindowFrame, (LONG* pVal), (pVal)) \
  FORWARD(put_VideoWindowFrame, (LONG newVal), (newVal)) \
  READ(get_VideoWindowSizeMode, (zrmmSizeMode* pVal), (pVal)) \
  FORWARD(put_VideoWindowSizeMode, (zrmmSizeMode newVal), (newVal)) \
  READ(get_FullScreenMode, (VARIANT_BOOL* pVal), (pVal)) \
  FORWARD(put_FullScreenMode, (VARIANT_BOOL newVal), (newVal)) \
  FORWARD(ToggleFullScreenMode, (), ()) \
  READ(get_VideoWindowWidth, (LONG* pVal), (pVal)) \
  READ(get_VideoWindowHeight, (LONG* pVal), (pVal)) \
  READ(get_VideoWidth, (LONG* pVal), (pVal)) \
  READ(get_VideoHeight, (LONG* pVal), (pVal)) \
  READ(get_VideoWindowLeft, (LONG* pVal), (pVal)) \
  READ(get_VideoWindowTop, (LONG* pVal), (pVal)) \
  FORWARD(SetVideoWindowPos, (LONG Left, LONG Top, LONG Width, LONG Height), (Left, Top, Width, Height)) \
  READ(get_VideoWindowHandle, (LONG* pVal), (pVal)) \
  READ(get_EnableStillCapture, (VARIANT_BOOL* pVal), (pVal)) \
  FORWARD(put_EnableStillCapture, (VARIANT_BOOL newVal), (newVal)) \
  READ(get_StillCaptureLimit, (LONG* pVal), (pVal)) \
  FORWARD(put_StillCaptureLimit, (LONG newVal), (newVal)) \
  FORWARD(SaveStillBitmap, (BSTR FileName, LONG Format, LONG Quality, LONG Flags, LONG TimeOut), (FileName, Format, Quality, Flags, TimeOut)) \
  READ(get_Preview, (VARIANT_BOOL* pVal), (pVal)) \
  FORWARD(put_Preview, (VARIANT_BOOL newVal), (newVal)) \
  READ(get_PreviewVisible, (VARIANT_BOOL* pVal), (pVal)) \
  FORWARD(put_PreviewVisible, (VARIANT_BOOL newVal), (newVal)) \
  FORWARD(OpenLogFile, (BSTR FileName, LONG Flags), (FileName, Flags)) \
  FORWARD(CloseLogFile, (), ()) \
  READ(get_UseDVDSource, (VARIANT_BOOL* pVal), (pVal)) \
  FORWARD(put_UseDVDSource, (VARIANT_BOOL newVal), (newVal)) \
  READ(get_IndexMode, (VARIANT_BOOL* pVal), (pVal)) \
  FORWARD(put_IndexMode, (VARIANT_BOOL newVal), (newVal)) \
  FORWARD(SetPreferredFilter, (LONG FilterType, BSTR Val), (FilterType, Val)) \
  READ(GetPreferredFilter, (LONG FilterType, BSTR* pVal), (FilterType, pVal))
