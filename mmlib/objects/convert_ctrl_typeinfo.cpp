// Type information of the conversion control: its interface versions, events and class.
#include "objects/convert_ctrl.h"

namespace {

namespace ti = zr::typeinfo;

const ti::TypeDesc kIzrmmConvertCtrl1 =
    ti::Dual<IzrmmConvertCtrl1>(u"IzrmmConvertCtrl1")
        .Doc(u"IzrmmConvertCtrl1 Interface")
        .PropGet<&IzrmmConvertCtrl1::get_sourcefile>(1, u"sourcefile")
        .PropPut<&IzrmmConvertCtrl1::put_sourcefile>(1, u"sourcefile", {u"newVal"})
        .PropGet<&IzrmmConvertCtrl1::get_TargetFile>(2, u"TargetFile")
        .PropPut<&IzrmmConvertCtrl1::put_TargetFile>(2, u"TargetFile", {u"newVal"})
        .PropGet<&IzrmmConvertCtrl1::get_AudioCompressors>(3, u"AudioCompressors")
        .PropGet<&IzrmmConvertCtrl1::get_VideoCompressors>(4, u"VideoCompressors")
        .Method<&IzrmmConvertCtrl1::HasDialog>(5, u"HasDialog", {u"Dialog"})
        .Method<&IzrmmConvertCtrl1::ShowDialog>(6, u"ShowDialog", {u"Dialog", u"hWnd"})
        .Method<&IzrmmConvertCtrl1::StartConvert>(7, u"StartConvert")
        .PropGet<&IzrmmConvertCtrl1::get_TargetFormat>(9, u"TargetFormat")
        .PropPut<&IzrmmConvertCtrl1::put_TargetFormat>(9, u"TargetFormat", {u"newVal"})
        .Method<&IzrmmConvertCtrl1::StopConvert>(10, u"StopConvert")
        .PropGet<&IzrmmConvertCtrl1::get_State>(11, u"State")
        .PropGet<&IzrmmConvertCtrl1::get_PercentComplete>(12, u"PercentComplete")
        .PropGet<&IzrmmConvertCtrl1::get_SourceHGlobal>(13, u"SourceHGlobal")
        .PropPut<&IzrmmConvertCtrl1::put_SourceHGlobal>(13, u"SourceHGlobal", {u"newVal"})
        .PropGet<&IzrmmConvertCtrl1::get_AudioProcessors>(14, u"AudioProcessors")
        .PropGet<&IzrmmConvertCtrl1::get_VideoProcessors>(15, u"VideoProcessors")
        .PropGet<&IzrmmConvertCtrl1::get_SelectedAudioProcessors>(16, u"SelectedAudioProcessors")
        .PropGet<&IzrmmConvertCtrl1::get_SelectedVideoProcessors>(17, u"SelectedVideoProcessors")
        .PropGet<&IzrmmConvertCtrl1::get_SourceType>(18, u"SourceType")
        .PropGet<&IzrmmConvertCtrl1::get_SourceArray>(19, u"SourceArray")
        .PropPut<&IzrmmConvertCtrl1::put_SourceArray>(19, u"SourceArray", {u"newVal"})
        .PropGet<&IzrmmConvertCtrl1::get_TargetType>(20, u"TargetType")
        .PropPut<&IzrmmConvertCtrl1::put_TargetType>(20, u"TargetType", {u"newVal"})
        .PropGet<&IzrmmConvertCtrl1::get_TargetArray>(21, u"TargetArray")
        .PropPut<&IzrmmConvertCtrl1::put_TargetArray>(21, u"TargetArray", {u"newVal"})
        .PropGet<&IzrmmConvertCtrl1::get_SourceObject>(22, u"SourceObject")
        .PropPut<&IzrmmConvertCtrl1::put_SourceObject>(22, u"SourceObject", {u"newVal"})
        .PropGet<&IzrmmConvertCtrl1::get_TargetObject>(23, u"TargetObject")
        .PropPut<&IzrmmConvertCtrl1::put_TargetObject>(23, u"TargetObject", {u"newVal"})
        .Method<&IzrmmConvertCtrl1::ResetSource>(24, u"ResetSource")
        .Method<&IzrmmConvertCtrl1::ResetTarget>(25, u"ResetTarget")
        .PropGet<&IzrmmConvertCtrl1::get_ConvertError>(26, u"ConvertError");
ZRMM_TYPE_INFO(kIzrmmConvertCtrl1);

const ti::TypeDesc kIzrmmConvertCtrl2 =
    ti::Dual<IzrmmConvertCtrl2>(u"IzrmmConvertCtrl2")
        .Doc(u"IzrmmConvertCtrl2 Interface")
        .Inherits(kIzrmmConvertCtrl1)
        .Method<&IzrmmConvertCtrl2::GetSubObject>(27, u"GetSubObject", {u"ObjType"})
        .Method<&IzrmmConvertCtrl2::EditGraph>(28, u"EditGraph");
ZRMM_TYPE_INFO(kIzrmmConvertCtrl2);

const ti::TypeDesc kIzrmmConvertCtrl3 =
    ti::Dual<IzrmmConvertCtrl3>(u"IzrmmConvertCtrl3")
        .Doc(u"IzrmmConvertCtrl3 Interface")
        .Inherits(kIzrmmConvertCtrl2)
        .PropGet<&IzrmmConvertCtrl3::get_TargetDevices>(29, u"TargetDevices")
        .PropGet<&IzrmmConvertCtrl3::get_TargetVCRControl>(30, u"TargetVCRControl")
        .PropGet<&IzrmmConvertCtrl3::get_TargetFormats>(31, u"TargetFormats")
        .PropGet<&IzrmmConvertCtrl3::get_Duration>(32, u"Duration")
        .PropGet<&IzrmmConvertCtrl3::get_SelectionStart>(33, u"SelectionStart")
        .PropPut<&IzrmmConvertCtrl3::put_SelectionStart>(33, u"SelectionStart", {u"newVal"})
        .PropGet<&IzrmmConvertCtrl3::get_SelectionEnd>(34, u"SelectionEnd")
        .PropPut<&IzrmmConvertCtrl3::put_SelectionEnd>(34, u"SelectionEnd", {u"newVal"})
        .PropGet<&IzrmmConvertCtrl3::get_RenderedStreams>(35, u"RenderedStreams")
        .PropGet<&IzrmmConvertCtrl3::get_UnrenderedStreams>(36, u"UnrenderedStreams");
ZRMM_TYPE_INFO(kIzrmmConvertCtrl3);

const ti::TypeDesc kIzrmmConvertCtrl4 =
    ti::Dual<IzrmmConvertCtrl4>(u"IzrmmConvertCtrl4")
        .Doc(u"IzrmmConvertCtrl4 Interface")
        .Inherits(kIzrmmConvertCtrl3)
        .PropGet<&IzrmmConvertCtrl4::get_SourceVideoType>(37, u"SourceVideoType")
        .PropGet<&IzrmmConvertCtrl4::get_SourceAudioType>(38, u"SourceAudioType")
        .PropGet<&IzrmmConvertCtrl4::get_SourceVideoFOURCC>(39, u"SourceVideoFOURCC")
        .PropGet<&IzrmmConvertCtrl4::get_SourceAudioFormat>(40, u"SourceAudioFormat")
        .PropGet<&IzrmmConvertCtrl4::get_AllowedStreams>(41, u"AllowedStreams")
        .PropPut<&IzrmmConvertCtrl4::put_AllowedStreams>(41, u"AllowedStreams", {u"newVal"})
        .Method<&IzrmmConvertCtrl4::GetSubObjectDispatch>(42, u"GetSubObjectDispatch", {u"ObjType"})
        .PropGet<&IzrmmConvertCtrl4::get_WMProfile>(43, u"WMProfile")
        .PropPut<&IzrmmConvertCtrl4::put_WMProfile>(43, u"WMProfile", {u"newVal"})
        .PropGet<&IzrmmConvertCtrl4::get_DVDecoderResolution>(44, u"DVDecoderResolution")
        .PropPut<&IzrmmConvertCtrl4::put_DVDecoderResolution>(44, u"DVDecoderResolution", {u"newVal"})
        .PropGet<&IzrmmConvertCtrl4::get_sourcestream>(45, u"sourcestream")
        .PropPut<&IzrmmConvertCtrl4::put_sourcestream>(45, u"sourcestream", {u"newVal"})
        .PropGet<&IzrmmConvertCtrl4::get_TargetStream>(46, u"TargetStream")
        .PropPut<&IzrmmConvertCtrl4::put_TargetStream>(46, u"TargetStream", {u"newVal"})
        .PropGet<&IzrmmConvertCtrl4::get_UsingDVDecoder>(47, u"UsingDVDecoder");
ZRMM_TYPE_INFO(kIzrmmConvertCtrl4);

const ti::TypeDesc kIzrmmConvertCtrl5 =
    ti::Dual<IzrmmConvertCtrl5>(u"IzrmmConvertCtrl5")
        .Doc(u"IzrmmConvertCtrl5 Interface")
        .Inherits(kIzrmmConvertCtrl4)
        .PropGet<&IzrmmConvertCtrl5::get_InterleaveMode>(49, u"InterleaveMode")
        .PropPut<&IzrmmConvertCtrl5::put_InterleaveMode>(49, u"InterleaveMode", {u"newVal"})
        .Method<&IzrmmConvertCtrl5::SaveSettingsToStream>(50, u"SaveSettingsToStream", {u"pStream", u"Flags"})
        .Method<&IzrmmConvertCtrl5::SaveSettingsToFile>(51, u"SaveSettingsToFile", {u"FileName", u"Flags"})
        .Method<&IzrmmConvertCtrl5::LoadSettingsFromStream>(52, u"LoadSettingsFromStream", {u"pStream", u"Flags"})
        .Method<&IzrmmConvertCtrl5::LoadSettingsFromFile>(53, u"LoadSettingsFromFile", {u"FileName", u"Flags"})
        .Method<&IzrmmConvertCtrl5::CanSaveObjectSettings>(54, u"CanSaveObjectSettings", {u"Flags"});
ZRMM_TYPE_INFO(kIzrmmConvertCtrl5);

const ti::TypeDesc kIzrmmConvertCtrl6 =
    ti::Dual<IzrmmConvertCtrl6>(u"IzrmmConvertCtrl6")
        .Doc(u"IzrmmConvertCtrl6 Interface")
        .Inherits(kIzrmmConvertCtrl5)
        .PropGet<&IzrmmConvertCtrl6::get_DVDControl>(55, u"DVDControl")
        .PropGet<&IzrmmConvertCtrl6::get_PercentCompleteScalar>(56, u"PercentCompleteScalar")
        .PropPut<&IzrmmConvertCtrl6::put_PercentCompleteScalar>(56, u"PercentCompleteScalar", {u"newVal"});
ZRMM_TYPE_INFO(kIzrmmConvertCtrl6);

const ti::TypeDesc kIzrmmConvertCtrl7 =
    ti::Dual<IzrmmConvertCtrl7>(u"IzrmmConvertCtrl7")
        .Doc(u"IzrmmConvertCtrl7 Interface")
        .Inherits(kIzrmmConvertCtrl6)
        .PropGet<&IzrmmConvertCtrl7::get_PreferredMPEG2Splitter>(57, u"PreferredMPEG2Splitter")
        .PropPut<&IzrmmConvertCtrl7::put_PreferredMPEG2Splitter>(57, u"PreferredMPEG2Splitter", {u"newVal"});
ZRMM_TYPE_INFO(kIzrmmConvertCtrl7);

const ti::TypeDesc kIzrmmConvertCtrl8 =
    ti::Dual<IzrmmConvertCtrl8>(u"IzrmmConvertCtrl8")
        .Doc(u"IzrmmConvertCtrl8 Interface")
        .Inherits(kIzrmmConvertCtrl7)
        .Method<&IzrmmConvertCtrl8::EstimateOutputSize>(58, u"EstimateOutputSize", {u"Duration"})
        .Method<&IzrmmConvertCtrl8::EstimateOutputBitRate>(59, u"EstimateOutputBitRate");
ZRMM_TYPE_INFO(kIzrmmConvertCtrl8);

const ti::TypeDesc kIzrmmConvertCtrl9 =
    ti::Dual<IzrmmConvertCtrl9>(u"IzrmmConvertCtrl9")
        .Doc(u"IzrmmConvertCtrl9 Interface")
        .Inherits(kIzrmmConvertCtrl8)
        .Method<&IzrmmConvertCtrl9::PauseConvert>(60, u"PauseConvert")
        .Method<&IzrmmConvertCtrl9::RunConvert>(61, u"RunConvert");
ZRMM_TYPE_INFO(kIzrmmConvertCtrl9);

const ti::TypeDesc kIzrmmConvertCtrl10 =
    ti::Dual<IzrmmConvertCtrl10>(u"IzrmmConvertCtrl10")
        .Doc(u"IzrmmConvertCtrl10 Interface")
        .Inherits(kIzrmmConvertCtrl9)
        .PropGet<&IzrmmConvertCtrl10::get_VideoWindowFrame>(62, u"VideoWindowFrame")
        .PropPut<&IzrmmConvertCtrl10::put_VideoWindowFrame>(62, u"VideoWindowFrame", {u"newVal"})
        .PropGet<&IzrmmConvertCtrl10::get_VideoWindowSizeMode>(63, u"VideoWindowSizeMode")
        .PropPut<&IzrmmConvertCtrl10::put_VideoWindowSizeMode>(63, u"VideoWindowSizeMode", {u"newVal"})
        .PropGet<&IzrmmConvertCtrl10::get_FullScreenMode>(64, u"FullScreenMode")
        .PropPut<&IzrmmConvertCtrl10::put_FullScreenMode>(64, u"FullScreenMode", {u"newVal"})
        .Method<&IzrmmConvertCtrl10::ToggleFullScreenMode>(65, u"ToggleFullScreenMode")
        .PropGet<&IzrmmConvertCtrl10::get_VideoWindowWidth>(66, u"VideoWindowWidth")
        .PropGet<&IzrmmConvertCtrl10::get_VideoWindowHeight>(67, u"VideoWindowHeight")
        .PropGet<&IzrmmConvertCtrl10::get_VideoWidth>(68, u"VideoWidth")
        .PropGet<&IzrmmConvertCtrl10::get_VideoHeight>(69, u"VideoHeight")
        .PropGet<&IzrmmConvertCtrl10::get_VideoWindowLeft>(70, u"VideoWindowLeft")
        .PropGet<&IzrmmConvertCtrl10::get_VideoWindowTop>(71, u"VideoWindowTop")
        .Method<&IzrmmConvertCtrl10::SetVideoWindowPos>(72, u"SetVideoWindowPos", {u"Left", u"Top", u"Width", u"Height"})
        .PropGet<&IzrmmConvertCtrl10::get_VideoWindowHandle>(73, u"VideoWindowHandle")
        .PropGet<&IzrmmConvertCtrl10::get_EnableStillCapture>(74, u"EnableStillCapture")
        .PropPut<&IzrmmConvertCtrl10::put_EnableStillCapture>(74, u"EnableStillCapture", {u"newVal"})
        .PropGet<&IzrmmConvertCtrl10::get_StillCaptureLimit>(75, u"StillCaptureLimit")
        .PropPut<&IzrmmConvertCtrl10::put_StillCaptureLimit>(75, u"StillCaptureLimit", {u"newVal"})
        .Method<&IzrmmConvertCtrl10::SaveStillBitmap>(76, u"SaveStillBitmap", {u"FileName", u"Format", u"Quality", u"Flags", u"TimeOut"})
        .PropGet<&IzrmmConvertCtrl10::get_Preview>(77, u"Preview")
        .PropPut<&IzrmmConvertCtrl10::put_Preview>(77, u"Preview", {u"newVal"})
        .PropGet<&IzrmmConvertCtrl10::get_PreviewVisible>(78, u"PreviewVisible")
        .PropPut<&IzrmmConvertCtrl10::put_PreviewVisible>(78, u"PreviewVisible", {u"newVal"});
ZRMM_TYPE_INFO(kIzrmmConvertCtrl10);

const ti::TypeDesc kIzrmmConvertCtrl11 =
    ti::Dual<IzrmmConvertCtrl11>(u"IzrmmConvertCtrl11")
        .Doc(u"IzrmmConvertCtrl11 Interface")
        .Inherits(kIzrmmConvertCtrl10)
        .Method<&IzrmmConvertCtrl11::OpenLogFile>(79, u"OpenLogFile", {u"FileName", u"Flags"})
        .Method<&IzrmmConvertCtrl11::CloseLogFile>(80, u"CloseLogFile");
ZRMM_TYPE_INFO(kIzrmmConvertCtrl11);

const ti::TypeDesc kIzrmmConvertCtrl12 =
    ti::Dual<IzrmmConvertCtrl12>(u"IzrmmConvertCtrl12")
        .Doc(u"IzrmmConvertCtrl12 Interface")
        .Inherits(kIzrmmConvertCtrl11)
        .PropGet<&IzrmmConvertCtrl12::get_UseDVDSource>(81, u"UseDVDSource")
        .PropPut<&IzrmmConvertCtrl12::put_UseDVDSource>(81, u"UseDVDSource", {u"newVal"});
ZRMM_TYPE_INFO(kIzrmmConvertCtrl12);

const ti::TypeDesc kIzrmmConvertCtrl13 =
    ti::Dual<IzrmmConvertCtrl13>(u"IzrmmConvertCtrl13")
        .Doc(u"IzrmmConvertCtrl13 Interface")
        .Inherits(kIzrmmConvertCtrl12)
        .PropGet<&IzrmmConvertCtrl13::get_IndexMode>(82, u"IndexMode")
        .PropPut<&IzrmmConvertCtrl13::put_IndexMode>(82, u"IndexMode", {u"newVal"});
ZRMM_TYPE_INFO(kIzrmmConvertCtrl13);

const ti::TypeDesc kIzrmmConvertCtrl =
    ti::Dual<IzrmmConvertCtrl>(u"IzrmmConvertCtrl")
        .Doc(u"IzrmmConvertCtrl Interface")
        .Inherits(kIzrmmConvertCtrl13)
        .Method<&IzrmmConvertCtrl::SetPreferredFilter>(83, u"SetPreferredFilter", {u"FilterType", u"Val"})
        .Method<&IzrmmConvertCtrl::GetPreferredFilter>(84, u"GetPreferredFilter", {u"FilterType"});
ZRMM_TYPE_INFO(kIzrmmConvertCtrl);

const ti::TypeDesc kConvertCtrlEvents =
    ti::DispInterface(u"_IzrmmConvertCtrlEvents", DIID__IzrmmConvertCtrlEvents)
        .Doc(u"_IzrmmConvertCtrlEvents Interface")
        .DispMethod<void()>(DISPID_zrmmConvertCtrl_Started, u"Started")
        .DispMethod<void()>(DISPID_zrmmConvertCtrl_Complete, u"Complete")
        .DispMethod<void(LONG)>(DISPID_zrmmConvertCtrl_ErrorAbort, u"ErrorAbort", {u"errorcode"})
        .DispMethod<void()>(DISPID_zrmmConvertCtrl_UserAbort, u"UserAbort")
        .DispMethod<void(LONG)>(DISPID_zrmmConvertCtrl_Progress, u"Progress", {u"Percent"})
        .DispMethod<void(LONG, LONG, LONG)>(DISPID_zrmmConvertCtrl_MediaEvent, u"MediaEvent",
                                           {u"EventCode", u"Param1", u"Param2"});
ZRMM_TYPE_INFO(kConvertCtrlEvents);

const ti::TypeDesc kZrmmConvertCtrlClass =
    ti::CoClass(u"zrmmConvertCtrl", CLSID_zrmmConvertCtrl)
        .Doc(u"zrmmConvertCtrl Class")
        .Implements(__uuidof(IzrmmConvertCtrl), IMPLTYPEFLAG_FDEFAULT)
        .Implements(DIID__IzrmmConvertCtrlEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
ZRMM_TYPE_INFO(kZrmmConvertCtrlClass);

}  // namespace
