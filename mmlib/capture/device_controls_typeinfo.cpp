// Type information of the audio inputs and the video device control objects.
#include "capture/device_controls.h"
#include "server/com_module.h"
#include "server/type_info_helpers.h"

namespace {

namespace ti = zr::typeinfo;

using zrmm::NonCreatableClass;

using AIn = IzrmmAudioInput;
// Ties each C++ method to a name and a dispatch id. The getter and setter of a property share one
// id, as with 3 for Enable, because IDispatch tells them apart by the call flags. Clients may have
// stored the ids, so give a new member an unused number and leave the others alone.
ZRMM_TYPE(kIzrmmAudioInput) {
  // VARIANT_BOOL is a typedef of short, so the C++ signature alone cannot tell it from a 16-bit
  // integer. That is why the switches state VT_BOOL explicitly, for the result and for the
  // argument, while the double properties state no type. A new boolean property needs the same.
  return ti::Dual<AIn>(u"IzrmmAudioInput")
      .Doc(u"IzrmmAudioInput Interface")
      .PropGet<&AIn::get_Name>(1, u"Name")
      .PropGet<&AIn::get_FriendlyName>(2, u"FriendlyName")
      .PropGet<&AIn::get_Enable>(3, u"Enable", {ti::Ret(VT_BOOL)})
      .PropPut<&AIn::put_Enable>(3, u"Enable", {ti::Arg(u"Enable", VT_BOOL)})
      .PropGet<&AIn::get_Mono>(4, u"Mono", {ti::Ret(VT_BOOL)})
      .PropPut<&AIn::put_Mono>(4, u"Mono", {ti::Arg(u"Mono", VT_BOOL)})
      .PropGet<&AIn::get_MixLevel>(5, u"MixLevel")
      .PropPut<&AIn::put_MixLevel>(5, u"MixLevel", {u"MixLevel"})
      .PropGet<&AIn::get_Pan>(6, u"Pan")
      .PropPut<&AIn::put_Pan>(6, u"Pan", {u"Pan"})
      .PropGet<&AIn::get_Loudness>(7, u"Loudness", {ti::Ret(VT_BOOL)})
      .PropPut<&AIn::put_Loudness>(7, u"Loudness", {ti::Arg(u"Loudness", VT_BOOL)})
      .PropGet<&AIn::get_Treble>(8, u"Treble")
      .PropPut<&AIn::put_Treble>(8, u"Treble", {u"Treble"})
      .PropGet<&AIn::get_TrebleRange>(9, u"TrebleRange")
      .PropGet<&AIn::get_Bass>(10, u"Bass")
      .PropPut<&AIn::put_Bass>(10, u"Bass", {u"Bass"})
      .PropGet<&AIn::get_BassRange>(11, u"BassRange");
}
using AIns = IzrmmAudioInputs;
// The ids are separate from those of a single line: Count, Item, _NewEnum and Find take 1 to 4
// here, so Enable is 5 on the collection but 3 on a line. An id looked up on one interface must
// not be used on the other.
ZRMM_TYPE(kIzrmmAudioInputs) {
  // The argument names serve clients that pass arguments by name, so renaming Index or Name breaks
  // such calls just as renaming a method would.
  return ti::Dual<AIns>(u"IzrmmAudioInputs")
      .Doc(u"IzrmmAudioInputs Interface")
      .PropGet<&AIns::get_Count>(1, u"Count")
      .Method<&AIns::Item>(2, u"Item", {u"Index"})
      .PropGet<&AIns::get__NewEnum>(3, u"_NewEnum")
      .Method<&AIns::Find>(4, u"Find", {u"Name"})
      .PropGet<&AIns::get_Enable>(5, u"Enable", {ti::Ret(VT_BOOL)})
      .PropPut<&AIns::put_Enable>(5, u"Enable", {ti::Arg(u"Enable", VT_BOOL)})
      .PropGet<&AIns::get_Mono>(6, u"Mono", {ti::Ret(VT_BOOL)})
      .PropPut<&AIns::put_Mono>(6, u"Mono", {ti::Arg(u"Mono", VT_BOOL)})
      .PropGet<&AIns::get_MixLevel>(7, u"MixLevel")
      .PropPut<&AIns::put_MixLevel>(7, u"MixLevel", {u"MixLevel"})
      .PropGet<&AIns::get_Pan>(8, u"Pan")
      .PropPut<&AIns::put_Pan>(8, u"Pan", {u"Pan"})
      .PropGet<&AIns::get_Loudness>(9, u"Loudness", {ti::Ret(VT_BOOL)})
      .PropPut<&AIns::put_Loudness>(9, u"Loudness", {ti::Arg(u"Loudness", VT_BOOL)})
      .PropGet<&AIns::get_Treble>(10, u"Treble")
      .PropPut<&AIns::put_Treble>(10, u"Treble", {u"Treble"})
      .PropGet<&AIns::get_TrebleRange>(11, u"TrebleRange")
      .PropGet<&AIns::get_Bass>(12, u"Bass")
      .PropPut<&AIns::put_Bass>(12, u"Bass", {u"Bass"})
      .PropGet<&AIns::get_BassRange>(13, u"BassRange");
}

using AVD = IzrmmAnalogVideoDecoder;
// The getters without a matching PropPut make their properties read-only for automation clients.
// Adding a setter means adding it to the interface and listing it here under the id of its getter.
ZRMM_TYPE(kIzrmmAnalogVideoDecoder) {
  return ti::Dual<AVD>(u"IzrmmAnalogVideoDecoder")
      .Doc(u"IzrmmAnalogVideoDecoder Interface")
      .PropGet<&AVD::get_AvailableTVFormats>(1, u"AvailableTVFormats")
      .PropGet<&AVD::get_TVFormat>(2, u"TVFormat")
      .PropPut<&AVD::put_TVFormat>(2, u"TVFormat", {u"TVFormat"})
      .PropGet<&AVD::get_HorizontalLocked>(3, u"HorizontalLocked", {ti::Ret(VT_BOOL)})
      .PropGet<&AVD::get_VCRHorizontalLocking>(4, u"VCRHorizontalLocking", {ti::Ret(VT_BOOL)})
      .PropPut<&AVD::put_VCRHorizontalLocking>(4, u"VCRHorizontalLocking", {ti::Arg(u"VCRHorizontalLocking", VT_BOOL)})
      .PropGet<&AVD::get_NumberOfLines>(5, u"NumberOfLines")
      .PropGet<&AVD::get_OutputEnable>(6, u"OutputEnable", {ti::Ret(VT_BOOL)})
      .PropPut<&AVD::put_OutputEnable>(6, u"OutputEnable", {ti::Arg(u"OutputEnable", VT_BOOL)});
}

using CamC = IzrmmCameraControl;
// The names in each list go by position, following the C++ parameters: GetRange has six parameters
// and six names. Set and Get list the same three names, but in Get the last two are pointers
// through which the results come back. A changed signature needs its list changed too.
ZRMM_TYPE(kIzrmmCameraControl) {
  return ti::Dual<CamC>(u"IzrmmCameraControl")
      .Doc(u"IzrmmCameraControl Interface")
      .Method<&CamC::GetRange>(1, u"GetRange",
                               {u"Property", u"Min", u"Max", u"SteppingDelta", u"Default", u"CapsFlags"})
      .Method<&CamC::Set>(2, u"Set", {u"Property", u"Value", u"Flags"})
      .Method<&CamC::Get>(3, u"Get", {u"Property", u"Value", u"Flags"});
}
using PAmp = IzrmmVideoProcAmp;
// Uses the same ids 1 to 3 as the camera control, which does not clash because ids are looked up
// within one interface.
ZRMM_TYPE(kIzrmmVideoProcAmp) {
  return ti::Dual<PAmp>(u"IzrmmVideoProcAmp")
      .Doc(u"IzrmmVideoProcAmp Interface")
      .Method<&PAmp::GetRange>(1, u"GetRange",
                               {u"Property", u"Min", u"Max", u"SteppingDelta", u"Default", u"CapsFlags"})
      .Method<&PAmp::Set>(2, u"Set", {u"Property", u"Value", u"Flags"})
      .Method<&PAmp::Get>(3, u"Get", {u"Property", u"Value", u"Flags"});
}

// The values are written out again as literals, and nothing here checks them against the enum in
// the header. A constant added or changed there must be edited here as well, or clients that read
// the type information will use another number than the C++ code.
ZRMM_TYPE(kAnalogVideoStandard) {
  return ti::Enum(u"zrmmAnalogVideoStandard")
      .Const(u"zrmmAnalogVideo_None", 0)
      .Const(u"zrmmAnalogVideo_NTSC_M", 0x1)
      .Const(u"zrmmAnalogVideo_NTSC_M_J", 0x2)
      .Const(u"zrmmAnalogVideo_NTSC_433", 0x4)
      .Const(u"zrmmAnalogVideo_PAL_B", 0x10)
      .Const(u"zrmmAnalogVideo_PAL_D", 0x20)
      .Const(u"zrmmAnalogVideo_PAL_G", 0x40)
      .Const(u"zrmmAnalogVideo_PAL_H", 0x80)
      .Const(u"zrmmAnalogVideo_PAL_I", 0x100)
      .Const(u"zrmmAnalogVideo_PAL_M", 0x200)
      .Const(u"zrmmAnalogVideo_PAL_N", 0x400)
      .Const(u"zrmmAnalogVideo_PAL_60", 0x800)
      .Const(u"zrmmAnalogVideo_SECAM_B", 0x1000)
      .Const(u"zrmmAnalogVideo_SECAM_D", 0x2000)
      .Const(u"zrmmAnalogVideo_SECAM_G", 0x4000)
      .Const(u"zrmmAnalogVideo_SECAM_H", 0x8000)
      .Const(u"zrmmAnalogVideo_SECAM_K", 0x10000)
      .Const(u"zrmmAnalogVideo_SECAM_K1", 0x20000)
      .Const(u"zrmmAnalogVideo_SECAM_L", 0x40000)
      .Const(u"zrmmAnalogVideo_SECAM_L1", 0x80000)
      .Const(u"zrmmAnalogVideo_PAL_N_COMBO", 0x100000);
}
// Runs from 0 to 6 without gaps, as in the header. Clients pass these numbers as the Property
// argument of the camera control's methods.
ZRMM_TYPE(kCameraControlProperty) {
  return ti::Enum(u"zrmmCameraControlProperty")
      .Const(u"zrmmCameraControl_Pan", 0)
      .Const(u"zrmmCameraControl_Tilt", 1)
      .Const(u"zrmmCameraControl_Roll", 2)
      .Const(u"zrmmCameraControl_Zoom", 3)
      .Const(u"zrmmCameraControl_Exposure", 4)
      .Const(u"zrmmCameraControl_Iris", 5)
      .Const(u"zrmmCameraControl_Focus", 6);
}
// Values for the Flags argument; they are single bits, so a CapsFlags result of 3 contains both.
ZRMM_TYPE(kCameraControlFlags) {
  return ti::Enum(u"zrmmCameraControlFlags")
      .Const(u"zrmmCameraControl_Flags_Auto", 1)
      .Const(u"zrmmCameraControl_Flags_Manual", 2);
}
// Numbered on its own from 0 to 9, so the same number names another property than in the camera
// enum: 0 is Brightness here and Pan there.
ZRMM_TYPE(kVideoProcAmpProperty) {
  return ti::Enum(u"zrmmVideoProcAmpProperty")
      .Const(u"zrmmVideoProcAmp_Brightness", 0)
      .Const(u"zrmmVideoProcAmp_Contrast", 1)
      .Const(u"zrmmVideoProcAmp_Hue", 2)
      .Const(u"zrmmVideoProcAmp_Saturation", 3)
      .Const(u"zrmmVideoProcAmp_Sharpness", 4)
      .Const(u"zrmmVideoProcAmp_Gamma", 5)
      .Const(u"zrmmVideoProcAmp_ColorEnable", 6)
      .Const(u"zrmmVideoProcAmp_WhiteBalance", 7)
      .Const(u"zrmmVideoProcAmp_BacklightCompensation", 8)
      .Const(u"zrmmVideoProcAmp_Gain", 9);
}
// Has the same values as the camera flags but stays a separate enum, as in the header.
ZRMM_TYPE(kVideoProcAmpFlags) {
  return ti::Enum(u"zrmmVideoProcAmpFlags")
      .Const(u"zrmmVideoProcAmp_Flags_Auto", 1)
      .Const(u"zrmmVideoProcAmp_Flags_Manual", 2);
}

// Describes the class by name, class id and interface. Both ids must be the pair given to
// CzrmmError in the class declaration, so that error info and type information name the same
// class.
ZRMM_TYPE(kAudioInputsClass) {
  return NonCreatableClass(u"zrmmAudioInputs", CLSID_zrmmAudioInputs, IID_IzrmmAudioInputs);
}
ZRMM_TYPE(kAudioInputClass) { return NonCreatableClass(u"zrmmAudioInput", CLSID_zrmmAudioInput, IID_IzrmmAudioInput); }
// Lists IzrmmAnalogVideoDecoder alone; IzrmmObjectWrapper, which the object also answers to, is
// not mentioned in this entry.
ZRMM_TYPE(kAnalogVideoDecoderClass) {
  return NonCreatableClass(u"zrmmAnalogVideoDecoder", CLSID_zrmmAnalogVideoDecoder, IID_IzrmmAnalogVideoDecoder);
}
ZRMM_TYPE(kCameraControlClass) {
  return NonCreatableClass(u"zrmmCameraControl", CLSID_zrmmCameraControl, IID_IzrmmCameraControl);
}
ZRMM_TYPE(kVideoProcAmpClass) {
  return NonCreatableClass(u"zrmmVideoProcAmp", CLSID_zrmmVideoProcAmp, IID_IzrmmVideoProcAmp);
}

}  // namespace
