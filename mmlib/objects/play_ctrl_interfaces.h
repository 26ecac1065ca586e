// The playback control's automation face: the chain of dual interface versions IzrmmPlayCtrl1 ..
// IzrmmPlayCtrl8, IzrmmPlayCtrl (the stock appearance properties, the playback object's members
// without VideoWindowFrame and SetNotifyWindow, the scale members, sizes and positions in scale
// units), its enumerations, its event interface and its class.
#pragma once

#include <zr_picture.h>

#include "objects/play_interfaces.h"
#include "objects/control_types.h"
#include "objects/scale_mode.h"
#include "win32/olecontrol.h"

// {00171026-B1BA-11CE-ABC6-F5B2E79D9E3F}
DEFINE_GUID(CLSID_zrmmPlayCtrl, 0x00171026, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);
// {00171018-B1BA-11CE-ABC6-F5B2E79D9E3F}
DEFINE_GUID(DIID__IzrmmPlayCtrlEvents, 0x00171018, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);

// Event identifiers of _IzrmmPlayCtrlEvents.
enum : DISPID {
  // The eight input events take their numbers from the shared DISPID_zrmmCtrl_ set, so the
  // control's own numbers below must stay clear of those.
  DISPID_zrmmPlayCtrl_Click = DISPID_zrmmCtrl_Click,
  DISPID_zrmmPlayCtrl_DblClick = DISPID_zrmmCtrl_DblClick,
  DISPID_zrmmPlayCtrl_KeyDown = DISPID_zrmmCtrl_KeyDown,
  DISPID_zrmmPlayCtrl_KeyPress = DISPID_zrmmCtrl_KeyPress,
  DISPID_zrmmPlayCtrl_KeyUp = DISPID_zrmmCtrl_KeyUp,
  DISPID_zrmmPlayCtrl_MouseDown = DISPID_zrmmCtrl_MouseDown,
  DISPID_zrmmPlayCtrl_MouseMove = DISPID_zrmmCtrl_MouseMove,
  DISPID_zrmmPlayCtrl_MouseUp = DISPID_zrmmCtrl_MouseUp,
  // From here on the numbers are the control's own, 1 to 6. They may repeat member dispids (1 is
  // also sourcefile, 2 also Run) because events go out through a separate dispinterface. The Fire_
  // functions and the type information both use these constants, and hosts bind to the values, so
  // a changed number would break existing event sinks.
  DISPID_zrmmPlayCtrl_StateChanged = 1,
  DISPID_zrmmPlayCtrl_TrackingPositionChanged = 2,
  DISPID_zrmmPlayCtrl_TrackingSelectionChanged = 3,
  DISPID_zrmmPlayCtrl_ErrorAbort = 4,
  DISPID_zrmmPlayCtrl_Resize = 5,
  // Carries three LONGs: Fire_MediaEvent sends code, param1 and param2 in that order, and the type
  // information must list them in the same order.
  DISPID_zrmmPlayCtrl_MediaEvent = 6,
};

// The members each version adds, in slot order, as X(kind, access, name, dispid, ...):
//   kind PROPGET, PROPPUT, PROPPUTREF (name, dispid, type) or METHOD (name, dispid,
//   (parameters), (arguments), names...), as in the playback object's lists;
//   access READ: a read refused at design time, else forwarded to the playback object;
//   FORWARD: forwarded in every mode; PERSIST: a saved property whose write is forwarded inside
//   the change protocol; OWN: the control's own member (stock, deferred, scale and scaled ones).
#define ZRMM_PLAY_CTRL1_MEMBERS(X) \
  X(PROPPUT, OWN, BackColor, DISPID_BACKCOLOR, OLE_COLOR) \
  X(PROPGET, OWN, BackColor, DISPID_BACKCOLOR, OLE_COLOR) \
  X(PROPPUT, OWN, BorderStyle, DISPID_BORDERSTYLE, zrmmBorderStyle) \
  X(PROPGET, OWN, BorderStyle, DISPID_BORDERSTYLE, zrmmBorderStyle) \
  X(PROPPUT, OWN, Enabled, DISPID_ENABLED, VARIANT_BOOL) \
  X(PROPGET, OWN, Enabled, DISPID_ENABLED, VARIANT_BOOL) \
  X(PROPGET, OWN, Window, DISPID_HWND, LONG_PTR) \
  X(PROPPUT, OWN, Appearance, DISPID_APPEARANCE, zrmmAppearance) \
  X(PROPGET, OWN, Appearance, DISPID_APPEARANCE, zrmmAppearance) \
  X(PROPPUT, OWN, MousePointer, DISPID_MOUSEPOINTER, zrmmMousePointer) \
  X(PROPGET, OWN, MousePointer, DISPID_MOUSEPOINTER, zrmmMousePointer) \
  X(PROPPUT, OWN, MouseIcon, DISPID_MOUSEICON, IPictureDisp*) \
  X(PROPPUTREF, OWN, MouseIcon, DISPID_MOUSEICON, IPictureDisp*) \
  X(PROPGET, OWN, MouseIcon, DISPID_MOUSEICON, IPictureDisp*) \
  X(PROPGET, OWN, sourcefile, 1, BSTR) \
  X(PROPPUT, OWN, sourcefile, 1, BSTR) \
  X(METHOD, FORWARD, Run, 2, (), ()) \
  X(METHOD, FORWARD, Pause, 3, (), ()) \
  X(METHOD, FORWARD, Stop, 4, (), ()) \
  X(PROPGET, READ, Rate, 5, double) \
  X(PROPPUT, FORWARD, Rate, 5, double) \
  X(PROPGET, FORWARD, Volume, 6, LONG) \
  X(PROPPUT, PERSIST, Volume, 6, LONG) \
  X(PROPGET, FORWARD, Balance, 7, LONG) \
  X(PROPPUT, PERSIST, Balance, 7, LONG) \
  X(PROPGET, READ, State, 8, LONG) \
  X(PROPGET, READ, CurrentPosition, 9, double) \
  X(PROPPUT, FORWARD, CurrentPosition, 9, double) \
  X(PROPGET, READ, Duration, 10, double) \
  X(PROPGET, READ, CurrentFramePosition, 11, LONG) \
  X(PROPPUT, FORWARD, CurrentFramePosition, 11, LONG) \
  X(PROPGET, READ, FrameDuration, 12, LONG) \
  X(PROPGET, FORWARD, Mute, 13, VARIANT_BOOL) \
  X(PROPPUT, PERSIST, Mute, 13, VARIANT_BOOL) \
  X(PROPGET, READ, FullScreenMode, 14, VARIANT_BOOL) \
  X(PROPPUT, FORWARD, FullScreenMode, 14, VARIANT_BOOL) \
  X(PROPGET, READ, Author, 15, BSTR) \
  X(PROPGET, READ, title, 16, BSTR) \
  X(PROPGET, READ, Copyright, 17, BSTR) \
  X(PROPGET, READ, Description, 18, BSTR) \
  X(PROPGET, READ, Rating, 19, BSTR) \
  X(PROPGET, READ, CurrentTrackingPosition, 21, LONG) \
  X(PROPPUT, FORWARD, CurrentTrackingPosition, 21, LONG) \
  X(PROPGET, FORWARD, PlayCount, 22, LONG) \
  X(PROPPUT, PERSIST, PlayCount, 22, LONG) \
  X(PROPGET, OWN, VideoWidth, 23, float) \
  X(PROPGET, OWN, VideoHeight, 24, float) \
  X(PROPGET, READ, SelectionStart, 25, double) \
  X(PROPPUT, FORWARD, SelectionStart, 25, double) \
  X(PROPGET, READ, SelectionEnd, 26, double) \
  X(PROPPUT, FORWARD, SelectionEnd, 26, double) \
  X(PROPGET, OWN, AutoStart, 27, VARIANT_BOOL) \
  X(PROPPUT, OWN, AutoStart, 27, VARIANT_BOOL) \
  X(PROPGET, FORWARD, AutoRewind, 28, VARIANT_BOOL) \
  X(PROPPUT, PERSIST, AutoRewind, 28, VARIANT_BOOL) \
  X(PROPGET, READ, TrackingSelectionStart, 29, LONG) \
  X(PROPGET, READ, TrackingSelectionEnd, 30, LONG) \
  X(PROPGET, FORWARD, VideoWindowSizeMode, 31, zrmmSizeMode) \
  X(PROPPUT, PERSIST, VideoWindowSizeMode, 31, zrmmSizeMode) \
  X(METHOD, FORWARD, NextFrame, 32, (), ()) \
  X(METHOD, FORWARD, PreviousFrame, 33, (), ()) \
  X(METHOD, FORWARD, CheckSeekingCapabilities, 34, (LONG Mask, LONG* pCaps), (Mask, pCaps), u"Mask") \
  X(METHOD, FORWARD, SeekSelectionStart, 35, (), ()) \
  X(METHOD, FORWARD, SeekSelectionEnd, 36, (), ()) \
  X(METHOD, FORWARD, MarkSelectionStart, 37, (), ()) \
  X(METHOD, FORWARD, MarkSelectionEnd, 38, (), ()) \
  X(METHOD, FORWARD, SeekStart, 39, (), ()) \
  X(METHOD, FORWARD, SeekEnd, 40, (), ()) \
  X(METHOD, FORWARD, ToggleFullScreenMode, 41, (), ()) \
  X(PROPGET, OWN, VideoWindowWidth, 42, float) \
  X(PROPGET, OWN, VideoWindowHeight, 43, float) \
  X(PROPGET, OWN, VideoWindowLeft, 44, float) \
  X(PROPGET, OWN, VideoWindowTop, 45, float) \
  X(PROPGET, FORWARD, AudioProcessors, 46, IzrmmProcessors*) \
  X(PROPGET, FORWARD, VideoProcessors, 47, IzrmmProcessors*) \
  X(PROPGET, FORWARD, SelectedAudioProcessors, 48, IzrmmProcessors*) \
  X(PROPGET, FORWARD, SelectedVideoProcessors, 49, IzrmmProcessors*) \
  X(METHOD, FORWARD, HasDialog, 50, (LONG Dialog, VARIANT_BOOL* pHasDialog), (Dialog, pHasDialog), u"Dialog") \
  X(METHOD, FORWARD, ShowDialog, 51, (LONG Dialog, LONG hWnd), (Dialog, hWnd), u"Dialog", u"hWnd") \
  X(PROPGET, READ, SourceType, 52, LONG) \
  X(PROPGET, READ, SourceHGlobal, 53, LONG) \
  X(PROPPUT, FORWARD, SourceHGlobal, 53, LONG) \
  X(PROPGET, READ, SourceArray, 54, VARIANT) \
  X(PROPPUT, FORWARD, SourceArray, 54, VARIANT) \
  X(PROPGET, READ, SourceObject, 55, IUnknown*) \
  X(PROPPUT, FORWARD, SourceObject, 55, IUnknown*) \
  X(METHOD, FORWARD, ResetSource, 56, (), ()) \
  X(PROPGET, OWN, ScaleLeft, 57, float) \
  X(PROPPUT, OWN, ScaleLeft, 57, float) \
  X(PROPGET, OWN, ScaleTop, 58, float) \
  X(PROPPUT, OWN, ScaleTop, 58, float) \
  X(PROPGET, OWN, ScaleWidth, 59, float) \
  X(PROPPUT, OWN, ScaleWidth, 59, float) \
  X(PROPGET, OWN, ScaleHeight, 60, float) \
  X(PROPPUT, OWN, ScaleHeight, 60, float) \
  X(PROPGET, OWN, ScaleMode, 61, zrmmScaleMode) \
  X(PROPPUT, OWN, ScaleMode, 61, zrmmScaleMode) \
  X(PROPGET, FORWARD, AutoSize, 62, VARIANT_BOOL) \
  X(PROPPUT, PERSIST, AutoSize, 62, VARIANT_BOOL)

// Dispids go on from version 1, which ends at 62. A member added to this list later would push the
// slots of every following version down and break clients compiled against them. The names after
// the argument list cover the inputs only: GetSubObject names ObjType and leaves out ppObject,
// which carries the result.
#define ZRMM_PLAY_CTRL2_MEMBERS(X) \
  X(PROPGET, READ, AudioRenderers, 63, IzrmmRenderers*) \
  X(METHOD, FORWARD, GetSubObject, 64, (LONG ObjType, IUnknown** ppObject), (ObjType, ppObject), u"ObjType") \
  X(METHOD, FORWARD, EditGraph, 65, (), ())

// The two stream properties are READ and so refused at design time, while the two still methods
// are FORWARD and reach the playback object in every mode. Both still methods write their result
// through the last parameter, so only TimeOut is named.
#define ZRMM_PLAY_CTRL3_MEMBERS(X) \
  X(METHOD, FORWARD, GetStillPicture, 66, (LONG TimeOut, IPictureDisp** ppPicture), (TimeOut, ppPicture), \
    u"TimeOut") \
  X(METHOD, FORWARD, GetStillDIB, 67, (LONG TimeOut, LONG* phDIB), (TimeOut, phDIB), u"TimeOut") \
  X(PROPGET, READ, RenderedStreams, 68, LONG) \
  X(PROPGET, READ, UnrenderedStreams, 69, LONG)

// SetVideoWindowPos is the one OWN member here: it takes floats in scale units, so it cannot be
// passed on as it stands. The control's declaration macro expands to nothing for OWN, which means
// the class or one of its bases has to declare the function itself. VideoWindowHandle is a LONG,
// unlike the LONG_PTR of Window in version 1; window handles have only 32 significant bits, so the
// value survives in a 64-bit process.
#define ZRMM_PLAY_CTRL4_MEMBERS(X) \
  X(PROPGET, READ, CloseCaptioning, 70, VARIANT_BOOL) \
  X(PROPPUT, FORWARD, CloseCaptioning, 70, VARIANT_BOOL) \
  X(METHOD, FORWARD, ToggleCloseCaptioning, 71, (), ()) \
  X(PROPGET, READ, VideoWindowHandle, 72, LONG) \
  X(PROPGET, READ, SourceVideoType, 73, BSTR) \
  X(PROPGET, READ, SourceAudioType, 74, BSTR) \
  X(PROPGET, READ, SourceVideoFOURCC, 75, LONG) \
  X(PROPGET, READ, SourceAudioFormat, 76, LONG) \
  X(PROPGET, READ, AllowedStreams, 77, LONG) \
  X(PROPPUT, FORWARD, AllowedStreams, 77, LONG) \
  X(METHOD, FORWARD, GetSubObjectDispatch, 78, (LONG ObjType, IDispatch** ppObject), (ObjType, ppObject), \
    u"ObjType") \
  X(PROPGET, READ, MidiRenderers, 79, IzrmmRenderers*) \
  X(PROPGET, READ, DVDecoderResolution, 80, zrmmDVResolution) \
  X(PROPPUT, FORWARD, DVDecoderResolution, 80, zrmmDVResolution) \
  X(METHOD, OWN, SetVideoWindowPos, 81, (float Left, float Top, float Width, float Height), \
    (Left, Top, Width, Height), u"Left", u"Top", u"Width", u"Height") \
  X(PROPGET, READ, sourcestream, 82, IUnknown*) \
  X(PROPPUT, FORWARD, sourcestream, 82, IUnknown*) \
  X(METHOD, FORWARD, IsRateSupported, 83, (double Rate, VARIANT_BOOL* pResult), (Rate, pResult), u"Rate") \
  X(METHOD, FORWARD, SaveStillDIB, 84, (BSTR FileName, LONG TimeOut), (FileName, TimeOut), u"FileName", \
    u"TimeOut") \
  X(PROPGET, READ, UsingDVDecoder, 85, VARIANT_BOOL)

// The parentheses around the parameters and around the arguments keep each list a single macro
// argument despite its commas, so both must stay. The names given for the two load methods are
// spelled like the properties sourcestream and sourcefile, not like the C++ parameters; Automation
// compares names without regard to case, so binding by name works with either spelling.
#define ZRMM_PLAY_CTRL5_MEMBERS(X) \
  X(PROPGET, READ, StillTap, 86, LONG) \
  X(PROPPUT, FORWARD, StillTap, 86, LONG) \
  X(METHOD, FORWARD, SaveStillBitmap, 87, (BSTR FileName, LONG Format, LONG Quality, LONG Flags, LONG TimeOut), \
    (FileName, Format, Quality, Flags, TimeOut), u"FileName", u"Format", u"Quality", u"Flags", u"TimeOut") \
  X(METHOD, FORWARD, SaveSettingsToStream, 88, (IUnknown* TargetStream, LONG Flags), (TargetStream, Flags), \
    u"TargetStream", u"Flags") \
  X(METHOD, FORWARD, SaveSettingsToFile, 89, (BSTR TargetFile, LONG Flags), (TargetFile, Flags), u"TargetFile", \
    u"Flags") \
  X(METHOD, FORWARD, LoadSettingsFromStream, 90, (IUnknown* SourceStream, LONG Flags), (SourceStream, Flags), \
    u"sourcestream", u"Flags") \
  X(METHOD, FORWARD, LoadSettingsFromFile, 91, (BSTR SourceFile, LONG Flags), (SourceFile, Flags), u"sourcefile", \
    u"Flags") \
  X(METHOD, FORWARD, CanSaveObjectSettings, 92, (LONG Flags, VARIANT_BOOL* pVal), (Flags, pVal), u"Flags")

// Even a single new member gets its own interface, since the layout behind a published interface
// identifier must not change.
#define ZRMM_PLAY_CTRL6_MEMBERS(X) X(PROPGET, READ, DVDControl, 93, IDispatch*)

// Getter and setter share dispid 94 but take two slots, getter first. Reading is refused at design
// time, while writing is forwarded in every mode.
#define ZRMM_PLAY_CTRL7_MEMBERS(X) \
  X(PROPGET, READ, PreferredMPEG2Splitter, 94, BSTR) \
  X(PROPPUT, FORWARD, PreferredMPEG2Splitter, 94, BSTR)

// The same split as in version 7: the read is refused at design time and the write is not, so a
// host can set the value in its designer but not read it back there.
#define ZRMM_PLAY_CTRL8_MEMBERS(X) \
  X(PROPGET, READ, UseDVDSource, 95, VARIANT_BOOL) \
  X(PROPPUT, FORWARD, UseDVDSource, 95, VARIANT_BOOL)

// The list of the last version, whose interface name has no number. GetPreferredFilter shows that
// READ is not limited to properties: a method that only asks for a value is refused at design time
// too.
#define ZRMM_PLAY_CTRL_MEMBERS(X) \
  X(METHOD, FORWARD, SetPreferredFilter, 96, (LONG FilterType, BSTR Val), (FilterType, Val), u"FilterType", u"Val") \
  X(METHOD, READ, GetPreferredFilter, 97, (LONG FilterType, BSTR* pVal), (FilterType, pVal), u"FilterType")

// Every version's members in slot order.
#define ZRMM_PLAY_CTRL_ALL_MEMBERS(X)                                                                   \
  ZRMM_PLAY_CTRL1_MEMBERS(X) ZRMM_PLAY_CTRL2_MEMBERS(X) ZRMM_PLAY_CTRL3_MEMBERS(X)                     \
  ZRMM_PLAY_CTRL4_MEMBERS(X) ZRMM_PLAY_CTRL5_MEMBERS(X) ZRMM_PLAY_CTRL6_MEMBERS(X)                     \
  ZRMM_PLAY_CTRL7_MEMBERS(X) ZRMM_PLAY_CTRL8_MEMBERS(X) ZRMM_PLAY_CTRL_MEMBERS(X)

// A member's function name, (parameters) and (arguments), for the control's declarations and
// forwarding.
#define ZRMM_PLAY_CTRL_SIGNATURE_PROPGET(name, dispid, type) get_##name, (type * pVal), (pVal)
// For Volume this gives put_Volume, (LONG newVal), (newVal). There is no counterpart for
// PROPPUTREF because the only such member, MouseIcon, is OWN and is dropped before a signature is
// asked for; a PROPPUTREF with another access would need one added here.
#define ZRMM_PLAY_CTRL_SIGNATURE_PROPPUT(name, dispid, type) put_##name, (type newVal), (newVal)
// The parameters and arguments arrive already parenthesised and pass through unchanged, while the
// dispid and the names are dropped. HasDialog gives HasDialog, (LONG Dialog, VARIANT_BOOL*
// pHasDialog), (Dialog, pHasDialog). The user of the result has to expand it once more before it
// counts as three macro arguments.
#define ZRMM_PLAY_CTRL_SIGNATURE_METHOD(name, dispid, params, args, ...) name, params, args

// A member's declaration on an interface.
#define ZRMM_PLAY_CTRL_DECLARE(kind, access, ...) ZRMM_PLAY_CTRL_DECLARE_##kind(__VA_ARGS__)
// Each declaration takes the next vtable slot, so the order of a list is the binary layout. The
// dispid is not used here; it enters through the type information alone.
#define ZRMM_PLAY_CTRL_DECLARE_PROPGET(name, dispid, type) STDMETHOD(get_##name)(type * pVal) PURE;
// The new value is passed by value. By the COM rules a BSTR or interface pointer given this way
// still belongs to the caller, so an implementation that keeps it must copy it or add a reference.
#define ZRMM_PLAY_CTRL_DECLARE_PROPPUT(name, dispid, type) STDMETHOD(put_##name)(type newVal) PURE;
// Assignment by reference is a function and slot of its own, though it shares its dispid with the
// plain put: MouseIcon has put, putref and get under DISPID_MOUSEICON. IDispatch callers tell them
// apart by the invoke flag.
#define ZRMM_PLAY_CTRL_DECLARE_PROPPUTREF(name, dispid, type) STDMETHOD(putref_##name)(type newVal) PURE;
// The params argument brings its own parentheses and so follows the name directly; a method
// without parameters must still pass ().
#define ZRMM_PLAY_CTRL_DECLARE_METHOD(name, dispid, params, args, ...) STDMETHOD(name) params PURE;

// IDispatch fills the first seven slots, three of them from IUnknown, so put_BackColor is slot 7
// counted from zero. Apart from the stock identifiers the dispids run from 1 to 62, with 20 left
// unused.
ZR_INTERFACE(IzrmmPlayCtrl1, "00171014-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  ZRMM_PLAY_CTRL1_MEMBERS(ZRMM_PLAY_CTRL_DECLARE)
};

// Deriving from version 1 places these three functions behind all of its slots, so a pointer to
// this version also serves callers that know only version 1.
ZR_INTERFACE(IzrmmPlayCtrl2, "00171032-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmPlayCtrl1 {
  ZRMM_PLAY_CTRL2_MEMBERS(ZRMM_PLAY_CTRL_DECLARE)
};

ZR_INTERFACE(IzrmmPlayCtrl3, "0017103C-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmPlayCtrl2 {
  ZRMM_PLAY_CTRL3_MEMBERS(ZRMM_PLAY_CTRL_DECLARE)
};

// Sixteen dispids, 70 to 85, make twenty slots, because four of the properties have both a getter
// and a setter.
ZR_INTERFACE(IzrmmPlayCtrl4, "0017104A-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmPlayCtrl3 {
  ZRMM_PLAY_CTRL4_MEMBERS(ZRMM_PLAY_CTRL_DECLARE)
};

// Seven dispids, 86 to 92, make eight slots, as only StillTap has two functions.
ZR_INTERFACE(IzrmmPlayCtrl5, "00171070-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmPlayCtrl4 {
  ZRMM_PLAY_CTRL5_MEMBERS(ZRMM_PLAY_CTRL_DECLARE)
};

ZR_INTERFACE(IzrmmPlayCtrl6, "00171080-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmPlayCtrl5 {
  ZRMM_PLAY_CTRL6_MEMBERS(ZRMM_PLAY_CTRL_DECLARE)
};

ZR_INTERFACE(IzrmmPlayCtrl7, "00171092-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmPlayCtrl6 {
  ZRMM_PLAY_CTRL7_MEMBERS(ZRMM_PLAY_CTRL_DECLARE)
};

ZR_INTERFACE(IzrmmPlayCtrl8, "001710B2-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmPlayCtrl7 {
  ZRMM_PLAY_CTRL8_MEMBERS(ZRMM_PLAY_CTRL_DECLARE)
};

// The control implements this most derived version. The chain is single inheritance, so the COM
// map entries for versions 1 to 8 lead to the same vtable, and a client may ask for whichever
// version it was built against.
ZR_INTERFACE(IzrmmPlayCtrl, "001710C2-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmPlayCtrl8 {
  ZRMM_PLAY_CTRL_MEMBERS(ZRMM_PLAY_CTRL_DECLARE)
};
