// Type information of the TV tuner and the tape transport control.
#include "capture/tv_tuner.h"
#include "capture/vcr_control.h"
#include "server/com_module.h"
#include "server/type_info_helpers.h"

namespace {

namespace ti = zr::typeinfo;

using zrmm::NonCreatableClass;

using T1 = IzrmmTVTuner1;
using T = IzrmmTVTuner;
// Describes the TV tuner and tape transport interfaces, their enumerations and their two classes
// as type information built at run time. The interface tables bind a member number and a name to a
// C++ method pointer, with parameter names where given; the getter and setter of one property
// share a number, as with 7 for CountryCode. Callers may hold on to these numbers and to the
// enumeration values, so changing one breaks them. The enumeration values also pass through the
// tuner code unconverted in places, so they have to agree with what the device interfaces use.
ZRMM_TYPE(kIzrmmTVTuner1) {
  return ti::Dual<T1>(u"IzrmmTVTuner1")
      .Doc(u"IzrmmTVTuner1 Interface")
      .Method<&T1::SetChannel>(1, u"SetChannel", {u"Channel", u"VideoSubChannel", u"AudioSubChannel"})
      .PropGet<&T1::get_Channel>(2, u"Channel")
      .PropGet<&T1::get_VideoSubChannel>(3, u"VideoSubChannel")
      .PropGet<&T1::get_AudioSubChannel>(4, u"AudioSubChannel")
      .PropGet<&T1::get_ChannelMin>(5, u"ChannelMin")
      .PropGet<&T1::get_ChannelMax>(6, u"ChannelMax")
      .PropGet<&T1::get_CountryCode>(7, u"CountryCode")
      .PropPut<&T1::put_CountryCode>(7, u"CountryCode", {u"CountryCode"})
      .PropGet<&T1::get_TuningSpace>(8, u"TuningSpace")
      .PropPut<&T1::put_TuningSpace>(8, u"TuningSpace", {u"TuningSpace"})
      .Method<&T1::Logon>(9, u"Logon", {u"hCurrentUser"})
      .Method<&T1::Logout>(10, u"Logout")
      .PropGet<&T1::get_SignalPresent>(11, u"SignalPresent")
      .PropGet<&T1::get_Mode>(12, u"Mode")
      .PropPut<&T1::put_Mode>(12, u"Mode", {u"Mode"})
      .PropGet<&T1::get_AvailableModes>(13, u"AvailableModes")
      .PropGet<&T1::get_AvailableTVFormats>(14, u"AvailableTVFormats")
      .PropGet<&T1::get_TVFormat>(15, u"TVFormat")
      .Method<&T1::AutoTune>(16, u"AutoTune", {u"Channel", u"Found"})
      .Method<&T1::StoreAutoTune>(17, u"StoreAutoTune")
      .PropGet<&T1::get_NumInputConnections>(18, u"NumInputConnections")
      .Method<&T1::SetInputType>(19, u"SetInputType", {u"Index", u"InputType"})
      .Method<&T1::GetInputType>(20, u"GetInputType", {u"Index", u"InputType"})
      .PropGet<&T1::get_ConnectInput>(21, u"ConnectInput")
      .PropPut<&T1::put_ConnectInput>(21, u"ConnectInput", {u"ConnectInput"})
      .PropGet<&T1::get_VideoFrequency>(22, u"VideoFrequency")
      .PropGet<&T1::get_AudioFrequency>(23, u"AudioFrequency")
      .PropGet<&T1::get_VideoSubChannelCount>(24, u"VideoSubChannelCount")
      .Method<&T1::VideoSubChannelValue>(25, u"VideoSubChannelValue", {u"Index", u"Value"})
      .PropGet<&T1::get_AudioSubChannelCount>(26, u"AudioSubChannelCount")
      .Method<&T1::AudioSubChannelValue>(27, u"AudioSubChannelValue", {u"Index", u"Value"});
}
// Numbering goes on at 28 because the inherited interface uses 1 to 27; a new member here must not
// reuse one of those.
ZRMM_TYPE(kIzrmmTVTuner) {
  return ti::Dual<T>(u"IzrmmTVTuner")
      .Doc(u"IzrmmTVTuner Interface")
      .Inherits(kIzrmmTVTuner1())
      .Method<&T::ChannelInformation>(28, u"ChannelInformation", {u"Type", u"Index", u"Info"});
}

using V = IzrmmVCRControl;
// This interface inherits from neither tuner interface, so its numbers start again at 1. Numbers 1
// to 13, Play to SlowestReverse, match the values of the corresponding modes in kVCRMode.
ZRMM_TYPE(kIzrmmVCRControl) {
  return ti::Dual<V>(u"IzrmmVCRControl")
      .Doc(u"IzrmmVCRControl Interface")
      .Method<&V::Play>(1, u"Play")
      .Method<&V::Stop>(2, u"Stop")
      .Method<&V::Pause>(3, u"Pause")
      .Method<&V::FastForward>(4, u"FastForward")
      .Method<&V::Rewind>(5, u"Rewind")
      .Method<&V::Record>(6, u"Record")
      .Method<&V::PauseRecording>(7, u"PauseRecording")
      .Method<&V::StepForward>(8, u"StepForward")
      .Method<&V::StepBackward>(9, u"StepBackward")
      .Method<&V::FastestForward>(10, u"FastestForward")
      .Method<&V::SlowestForward>(11, u"SlowestForward")
      .Method<&V::FastestReverse>(12, u"FastestReverse")
      .Method<&V::SlowestReverse>(13, u"SlowestReverse")
      .Method<&V::ReadTimecode>(14, u"ReadTimecode", {u"Timecode"})
      .Method<&V::SeekTimecode>(15, u"SeekTimecode", {u"Timecode"})
      .PropGet<&V::get_DeviceType>(16, u"DeviceType")
      .PropGet<&V::get_MediaType>(17, u"MediaType")
      .PropGet<&V::get_Mode>(18, u"Mode");
}

// Both special values are negative, which keeps them apart from sub channel numbers counted from 0
// up.
ZRMM_TYPE(kTunerSubChannel) {
  return ti::Enum(u"zrmmTunerSubChannel")
      .Const(u"zrmmTUNER_SUBCHAN_NO_TUNE", -2)
      .Const(u"zrmmTUNER_SUBCHAN_DEFAULT", -1);
}
// Test for 1, not for nonzero: -1 means the strength is not available. CzrmmTVTuner::AutoTune
// compares with 1 for this reason.
ZRMM_TYPE(kTunerSignalStrength) {
  return ti::Enum(u"zrmmTunerSignalStrength")
      .Const(u"zrmmTUNER_HASNOSIGNALSTRENGTH", -1)
      .Const(u"zrmmTUNER_NOSIGNAL", 0)
      .Const(u"zrmmTUNER_SIGNALPRESENT", 1);
}
// The modes after the default are single bits, so one number can hold several: 5 is TV plus AM
// radio. CzrmmTVTuner casts them straight to and from AMTunerModeType, so the values must stay
// equal to DirectShow's.
ZRMM_TYPE(kTunerModeType) {
  return ti::Enum(u"zrmmTunerModeType")
      .Const(u"zrmmTUNER_MODE_DEFAULT", 0)
      .Const(u"zrmmTUNER_MODE_TV", 1)
      .Const(u"zrmmTUNER_MODE_FM_RADIO", 2)
      .Const(u"zrmmTUNER_MODE_AM_RADIO", 4)
      .Const(u"zrmmTUNER_MODE_DSS", 8);
}
// CzrmmTVTuner casts these values to TunerInputType for an analog device, and the scanning tuner
// compares with the same constants, so both paths depend on cable being 0 and antenna 1.
ZRMM_TYPE(kTunerInputType) {
  return ti::Enum(u"zrmmTunerInputType").Const(u"zrmmTunerInputCable", 0).Const(u"zrmmTunerInputAntenna", 1);
}
// Zero stands for no device and 1 for an unknown one, whereas in kVCRMode zero itself is the
// unknown value.
ZRMM_TYPE(kVCRDeviceType) {
  return ti::Enum(u"zrmmVCRControl_DeviceType")
      .Const(u"zrmmVCRControl_DeviceType_NotPresent", 0)
      .Const(u"zrmmVCRControl_DeviceType_Unknown", 1)
      .Const(u"zrmmVCRControl_DeviceType_Camera", 2)
      .Const(u"zrmmVCRControl_DeviceType_DVHS", 3)
      .Const(u"zrmmVCRControl_DeviceType_VCR", 4);
}
// The first two values follow kVCRDeviceType, 0 for not present and 1 for unknown, but from 2 on
// the lists differ and cannot be interchanged.
ZRMM_TYPE(kVCRMediaType) {
  return ti::Enum(u"zrmmVCRControl_MediaType")
      .Const(u"zrmmVCRControl_MediaType_NotPresent", 0)
      .Const(u"zrmmVCRControl_MediaType_Unknown", 1)
      .Const(u"zrmmVCRControl_MediaType_VHS", 2)
      .Const(u"zrmmVCRControl_MediaType_DVC", 3);
}
// Values 1 to 13 keep the order of the IzrmmVCRControl methods that bring the mode about, for
// example 7 for PauseRecording. A mode inserted in the middle would break that match and renumber
// those after it.
ZRMM_TYPE(kVCRMode) {
  return ti::Enum(u"zrmmVCRControl_Mode")
      .Const(u"zrmmVCRControl_Mode_Unknown", 0)
      .Const(u"zrmmVCRControl_Mode_Play", 1)
      .Const(u"zrmmVCRControl_Mode_Stop", 2)
      .Const(u"zrmmVCRControl_Mode_Pause", 3)
      .Const(u"zrmmVCRControl_Mode_FastForward", 4)
      .Const(u"zrmmVCRControl_Mode_Rewind", 5)
      .Const(u"zrmmVCRControl_Mode_Record", 6)
      .Const(u"zrmmVCRControl_Mode_PauseRecording", 7)
      .Const(u"zrmmVCRControl_Mode_StepForward", 8)
      .Const(u"zrmmVCRControl_Mode_StepBackward", 9)
      .Const(u"zrmmVCRControl_Mode_FastestForward", 10)
      .Const(u"zrmmVCRControl_Mode_SlowestForward", 11)
      .Const(u"zrmmVCRControl_Mode_FastestReverse", 12)
      .Const(u"zrmmVCRControl_Mode_SlowestReverse", 13);
}

// The class names IzrmmTVTuner, the derived interface, so the members of IzrmmTVTuner1 come with
// it. The object is of use once SetWrappedObject has given it a device.
ZRMM_TYPE(kTVTunerClass) { return NonCreatableClass(u"zrmmTVTuner", CLSID_zrmmTVTuner, IID_IzrmmTVTuner); }
ZRMM_TYPE(kVCRControlClass) { return NonCreatableClass(u"zrmmVCRControl", CLSID_zrmmVCRControl, IID_IzrmmVCRControl); }

}  // namespace
