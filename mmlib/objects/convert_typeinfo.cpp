// Type information of the conversion object: its interface versions, enumerations and class.
#include "objects/convert.h"

namespace {

namespace ti = zr::typeinfo;

const ti::TypeDesc kIzrmmConvert1 =
    ti::Dual<IzrmmConvert1>(u"IzrmmConvert1")
        .Doc(u"IzrmmConvert1 Interface")
        .PropGet<&IzrmmConvert1::get_sourcefile>(1, u"sourcefile")
        .PropPut<&IzrmmConvert1::put_sourcefile>(1, u"sourcefile", {u"newVal"})
        .PropGet<&IzrmmConvert1::get_TargetFile>(2, u"TargetFile")
        .PropPut<&IzrmmConvert1::put_TargetFile>(2, u"TargetFile", {u"newVal"})
        .PropGet<&IzrmmConvert1::get_AudioCompressors>(3, u"AudioCompressors")
        .PropGet<&IzrmmConvert1::get_VideoCompressors>(4, u"VideoCompressors")
        .Method<&IzrmmConvert1::HasDialog>(5, u"HasDialog", {u"Dialog"})
        .Method<&IzrmmConvert1::ShowDialog>(6, u"ShowDialog", {u"Dialog", u"hWnd"})
        .Method<&IzrmmConvert1::StartConvert>(7, u"StartConvert")
        .PropGet<&IzrmmConvert1::get_TargetFormat>(9, u"TargetFormat")
        .PropPut<&IzrmmConvert1::put_TargetFormat>(9, u"TargetFormat", {u"newVal"})
        .Method<&IzrmmConvert1::SetNotifyWindow>(10, u"SetNotifyWindow", {u"hWnd", u"Msg"})
        .Method<&IzrmmConvert1::StopConvert>(11, u"StopConvert")
        .PropGet<&IzrmmConvert1::get_State>(12, u"State")
        .PropGet<&IzrmmConvert1::get_PercentComplete>(13, u"PercentComplete")
        .PropGet<&IzrmmConvert1::get_SourceHGlobal>(14, u"SourceHGlobal")
        .PropPut<&IzrmmConvert1::put_SourceHGlobal>(14, u"SourceHGlobal", {u"newVal"})
        .PropGet<&IzrmmConvert1::get_AudioProcessors>(15, u"AudioProcessors")
        .PropGet<&IzrmmConvert1::get_VideoProcessors>(16, u"VideoProcessors")
        .PropGet<&IzrmmConvert1::get_SelectedAudioProcessors>(17, u"SelectedAudioProcessors")
        .PropGet<&IzrmmConvert1::get_SelectedVideoProcessors>(18, u"SelectedVideoProcessors")
        .PropGet<&IzrmmConvert1::get_SourceType>(19, u"SourceType")
        .PropGet<&IzrmmConvert1::get_SourceArray>(20, u"SourceArray")
        .PropPut<&IzrmmConvert1::put_SourceArray>(20, u"SourceArray", {u"newVal"})
        .PropGet<&IzrmmConvert1::get_TargetType>(21, u"TargetType")
        .PropPut<&IzrmmConvert1::put_TargetType>(21, u"TargetType", {u"newVal"})
        .PropGet<&IzrmmConvert1::get_TargetArray>(22, u"TargetArray")
        .PropPut<&IzrmmConvert1::put_TargetArray>(22, u"TargetArray", {u"newVal"})
        .PropGet<&IzrmmConvert1::get_SourceObject>(23, u"SourceObject")
        .PropPut<&IzrmmConvert1::put_SourceObject>(23, u"SourceObject", {u"newVal"})
        .PropGet<&IzrmmConvert1::get_TargetObject>(24, u"TargetObject")
        .PropPut<&IzrmmConvert1::put_TargetObject>(24, u"TargetObject", {u"newVal"})
        .Method<&IzrmmConvert1::ResetSource>(25, u"ResetSource")
        .Method<&IzrmmConvert1::ResetTarget>(26, u"ResetTarget")
        .PropGet<&IzrmmConvert1::get_ConvertError>(27, u"ConvertError");
ZRMM_TYPE_INFO(kIzrmmConvert1);

const ti::TypeDesc kIzrmmConvert2 =
    ti::Dual<IzrmmConvert2>(u"IzrmmConvert2")
        .Doc(u"IzrmmConvert2 Interface")
        .Inherits(kIzrmmConvert1)
        .Method<&IzrmmConvert2::GetSubObject>(28, u"GetSubObject", {u"ObjType"})
        .Method<&IzrmmConvert2::EditGraph>(29, u"EditGraph");
ZRMM_TYPE_INFO(kIzrmmConvert2);

const ti::TypeDesc kIzrmmConvert3 =
    ti::Dual<IzrmmConvert3>(u"IzrmmConvert3")
        .Doc(u"IzrmmConvert3 Interface")
        .Inherits(kIzrmmConvert2)
        .PropGet<&IzrmmConvert3::get_TargetDevices>(30, u"TargetDevices")
        .PropGet<&IzrmmConvert3::get_TargetVCRControl>(31, u"TargetVCRControl")
        .PropGet<&IzrmmConvert3::get_TargetFormats>(32, u"TargetFormats")
        .PropGet<&IzrmmConvert3::get_Duration>(33, u"Duration")
        .PropGet<&IzrmmConvert3::get_SelectionStart>(34, u"SelectionStart")
        .PropPut<&IzrmmConvert3::put_SelectionStart>(34, u"SelectionStart", {u"newVal"})
        .PropGet<&IzrmmConvert3::get_SelectionEnd>(35, u"SelectionEnd")
        .PropPut<&IzrmmConvert3::put_SelectionEnd>(35, u"SelectionEnd", {u"newVal"})
        .PropGet<&IzrmmConvert3::get_RenderedStreams>(36, u"RenderedStreams")
        .PropGet<&IzrmmConvert3::get_UnrenderedStreams>(37, u"UnrenderedStreams");
ZRMM_TYPE_INFO(kIzrmmConvert3);

const ti::TypeDesc kIzrmmConvert4 =
    ti::Dual<IzrmmConvert4>(u"IzrmmConvert4")
        .Doc(u"IzrmmConvert4 Interface")
        .Inherits(kIzrmmConvert3)
        .PropGet<&IzrmmConvert4::get_SourceVideoType>(38, u"SourceVideoType")
        .PropGet<&IzrmmConvert4::get_SourceAudioType>(39, u"SourceAudioType")
        .PropGet<&IzrmmConvert4::get_SourceVideoFOURCC>(40, u"SourceVideoFOURCC")
        .PropGet<&IzrmmConvert4::get_SourceAudioFormat>(41, u"SourceAudioFormat")
        .PropGet<&IzrmmConvert4::get_AllowedStreams>(42, u"AllowedStreams")
        .PropPut<&IzrmmConvert4::put_AllowedStreams>(42, u"AllowedStreams", {u"newVal"})
        .Method<&IzrmmConvert4::GetSubObjectDispatch>(43, u"GetSubObjectDispatch", {u"ObjType"})
        .PropGet<&IzrmmConvert4::get_WMProfile>(44, u"WMProfile")
        .PropPut<&IzrmmConvert4::put_WMProfile>(44, u"WMProfile", {u"newVal"})
        .PropGet<&IzrmmConvert4::get_DVDecoderResolution>(45, u"DVDecoderResolution")
        .PropPut<&IzrmmConvert4::put_DVDecoderResolution>(45, u"DVDecoderResolution", {u"newVal"})
        .PropGet<&IzrmmConvert4::get_sourcestream>(46, u"sourcestream")
        .PropPut<&IzrmmConvert4::put_sourcestream>(46, u"sourcestream", {u"newVal"})
        .PropGet<&IzrmmConvert4::get_TargetStream>(47, u"TargetStream")
        .PropPut<&IzrmmConvert4::put_TargetStream>(47, u"TargetStream", {u"newVal"})
        .PropGet<&IzrmmConvert4::get_UsingDVDecoder>(48, u"UsingDVDecoder");
ZRMM_TYPE_INFO(kIzrmmConvert4);

const ti::TypeDesc kIzrmmConvert5 =
    ti::Dual<IzrmmConvert5>(u"IzrmmConvert5")
        .Doc(u"IzrmmConvert5 Interface")
        .Inherits(kIzrmmConvert4)
        .PropGet<&IzrmmConvert5::get_InterleaveMode>(49, u"InterleaveMode")
        .PropPut<&IzrmmConvert5::put_InterleaveMode>(49, u"InterleaveMode", {u"newVal"})
        .Method<&IzrmmConvert5::SaveSettingsToStream>(50, u"SaveSettingsToStream", {u"pStream", u"Flags"})
        .Method<&IzrmmConvert5::SaveSettingsToFile>(51, u"SaveSettingsToFile", {u"FileName", u"Flags"})
        .Method<&IzrmmConvert5::LoadSettingsFromStream>(52, u"LoadSettingsFromStream", {u"pStream", u"Flags"})
        .Method<&IzrmmConvert5::LoadSettingsFromFile>(53, u"LoadSettingsFromFile", {u"FileName", u"Flags"})
        .Method<&IzrmmConvert5::CanSaveObjectSettings>(54, u"CanSaveObjectSettings", {u"Flags"});
ZRMM_TYPE_INFO(kIzrmmConvert5);

const ti::TypeDesc kIzrmmConvert6 =
    ti::Dual<IzrmmConvert6>(u"IzrmmConvert6")
        .Doc(u"IzrmmConvert6 Interface")
        .Inherits(kIzrmmConvert5)
        .PropGet<&IzrmmConvert6::get_DVDControl>(55, u"DVDControl")
        .PropGet<&IzrmmConvert6::get_PercentCompleteScalar>(56, u"PercentCompleteScalar")
        .PropPut<&IzrmmConvert6::put_PercentCompleteScalar>(56, u"PercentCompleteScalar", {u"newVal"});
ZRMM_TYPE_INFO(kIzrmmConvert6);

const ti::TypeDesc kIzrmmConvert7 =
    ti::Dual<IzrmmConvert7>(u"IzrmmConvert7")
        .Doc(u"IzrmmConvert7 Interface")
        .Inherits(kIzrmmConvert6)
        .PropGet<&IzrmmConvert7::get_PreferredMPEG2Splitter>(57, u"PreferredMPEG2Splitter")
        .PropPut<&IzrmmConvert7::put_PreferredMPEG2Splitter>(57, u"PreferredMPEG2Splitter", {u"newVal"});
ZRMM_TYPE_INFO(kIzrmmConvert7);

const ti::TypeDesc kIzrmmConvert8 =
    ti::Dual<IzrmmConvert8>(u"IzrmmConvert8")
        .Doc(u"IzrmmConvert8 Interface")
        .Inherits(kIzrmmConvert7)
        .Method<&IzrmmConvert8::EstimateOutputSize>(58, u"EstimateOutputSize", {u"Duration"})
        .Method<&IzrmmConvert8::EstimateOutputBitRate>(59, u"EstimateOutputBitRate");
ZRMM_TYPE_INFO(kIzrmmConvert8);

const ti::TypeDesc kIzrmmConvert9 =
    ti::Dual<IzrmmConvert9>(u"IzrmmConvert9")
        .Doc(u"IzrmmConvert9 Interface")
        .Inherits(kIzrmmConvert8)
        .Method<&IzrmmConvert9::PauseConvert>(60, u"PauseConvert")
        .Method<&IzrmmConvert9::RunConvert>(61, u"RunConvert");
ZRMM_TYPE_INFO(kIzrmmConvert9);

const ti::TypeDesc kIzrmmConvert10 =
    ti::Dual<IzrmmConvert10>(u"IzrmmConvert10")
        .Doc(u"IzrmmConvert10 Interface")
        .Inherits(kIzrmmConvert9)
        .PropGet<&IzrmmConvert10::get_VideoWindowFrame>(62, u"VideoWindowFrame")
        .PropPut<&IzrmmConvert10::put_VideoWindowFrame>(62, u"VideoWindowFrame", {u"newVal"})
        .PropGet<&IzrmmConvert10::get_VideoWindowSizeMode>(63, u"VideoWindowSizeMode")
        .PropPut<&IzrmmConvert10::put_VideoWindowSizeMode>(63, u"VideoWindowSizeMode", {u"newVal"})
        .PropGet<&IzrmmConvert10::get_FullScreenMode>(64, u"FullScreenMode")
        .PropPut<&IzrmmConvert10::put_FullScreenMode>(64, u"FullScreenMode", {u"newVal"})
        .Method<&IzrmmConvert10::ToggleFullScreenMode>(65, u"ToggleFullScreenMode")
        .PropGet<&IzrmmConvert10::get_VideoWindowWidth>(66, u"VideoWindowWidth")
        .PropGet<&IzrmmConvert10::get_VideoWindowHeight>(67, u"VideoWindowHeight")
        .PropGet<&IzrmmConvert10::get_VideoWidth>(68, u"VideoWidth")
        .PropGet<&IzrmmConvert10::get_VideoHeight>(69, u"VideoHeight")
        .PropGet<&IzrmmConvert10::get_VideoWindowLeft>(70, u"VideoWindowLeft")
        .PropGet<&IzrmmConvert10::get_VideoWindowTop>(71, u"VideoWindowTop")
        .Method<&IzrmmConvert10::SetVideoWindowPos>(72, u"SetVideoWindowPos", {u"Left", u"Top", u"Width", u"Height"})
        .PropGet<&IzrmmConvert10::get_VideoWindowHandle>(73, u"VideoWindowHandle")
        .PropGet<&IzrmmConvert10::get_EnableStillCapture>(74, u"EnableStillCapture")
        .PropPut<&IzrmmConvert10::put_EnableStillCapture>(74, u"EnableStillCapture", {u"newVal"})
        .PropGet<&IzrmmConvert10::get_StillCaptureLimit>(75, u"StillCaptureLimit")
        .PropPut<&IzrmmConvert10::put_StillCaptureLimit>(75, u"StillCaptureLimit", {u"newVal"})
        .Method<&IzrmmConvert10::SaveStillBitmap>(76, u"SaveStillBitmap", {u"FileName", u"Format", u"Quality", u"Flags", u"TimeOut"})
        .PropGet<&IzrmmConvert10::get_Preview>(77, u"Preview")
        .PropPut<&IzrmmConvert10::put_Preview>(77, u"Preview", {u"newVal"})
        .PropGet<&IzrmmConvert10::get_PreviewVisible>(78, u"PreviewVisible")
        .PropPut<&IzrmmConvert10::put_PreviewVisible>(78, u"PreviewVisible", {u"newVal"});
ZRMM_TYPE_INFO(kIzrmmConvert10);

const ti::TypeDesc kIzrmmConvert11 =
    ti::Dual<IzrmmConvert11>(u"IzrmmConvert11")
        .Doc(u"IzrmmConvert11 Interface")
        .Inherits(kIzrmmConvert10)
        .Method<&IzrmmConvert11::OpenLogFile>(79, u"OpenLogFile", {u"FileName", u"Flags"})
        .Method<&IzrmmConvert11::CloseLogFile>(80, u"CloseLogFile");
ZRMM_TYPE_INFO(kIzrmmConvert11);

const ti::TypeDesc kIzrmmConvert12 =
    ti::Dual<IzrmmConvert12>(u"IzrmmConvert12")
        .Doc(u"IzrmmConvert12 Interface")
        .Inherits(kIzrmmConvert11)
        .PropGet<&IzrmmConvert12::get_UseDVDSource>(81, u"UseDVDSource")
        .PropPut<&IzrmmConvert12::put_UseDVDSource>(81, u"UseDVDSource", {u"newVal"});
ZRMM_TYPE_INFO(kIzrmmConvert12);

const ti::TypeDesc kIzrmmConvert13 =
    ti::Dual<IzrmmConvert13>(u"IzrmmConvert13")
        .Doc(u"IzrmmConvert13 Interface")
        .Inherits(kIzrmmConvert12)
        .PropGet<&IzrmmConvert13::get_IndexMode>(82, u"IndexMode")
        .PropPut<&IzrmmConvert13::put_IndexMode>(82, u"IndexMode", {u"newVal"});
ZRMM_TYPE_INFO(kIzrmmConvert13);

const ti::TypeDesc kIzrmmConvert =
    ti::Dual<IzrmmConvert>(u"IzrmmConvert")
        .Doc(u"IzrmmConvert Interface")
        .Inherits(kIzrmmConvert13)
        .Method<&IzrmmConvert::SetPreferredFilter>(83, u"SetPreferredFilter", {u"FilterType", u"Val"})
        .Method<&IzrmmConvert::GetPreferredFilter>(84, u"GetPreferredFilter", {u"FilterType"});
ZRMM_TYPE_INFO(kIzrmmConvert);

const ti::TypeDesc kzrmmConvert_State = ti::Enum(u"zrmmConvert_State")
    .Const(u"zrmmConvert_State_NotReady", 0)
    .Const(u"zrmmConvert_State_Stopped", 1)
    .Const(u"zrmmConvert_State_Running", 2)
    .Const(u"zrmmConvert_State_Paused", 3);
ZRMM_TYPE_INFO(kzrmmConvert_State);

const ti::TypeDesc kzrmmConvert_Source = ti::Enum(u"zrmmConvert_Source")
    .Const(u"zrmmConvert_Source_None", 0)
    .Const(u"zrmmConvert_Source_File", 1)
    .Const(u"zrmmConvert_Source_HGlobal", 2)
    .Const(u"zrmmConvert_Source_Array", 3)
    .Const(u"zrmmConvert_Source_Object", 4)
    .Const(u"zrmmConvert_Source_Stream", 5);
ZRMM_TYPE_INFO(kzrmmConvert_Source);

const ti::TypeDesc kzrmmConvert_Target = ti::Enum(u"zrmmConvert_Target")
    .Const(u"zrmmConvert_Target_None", 0)
    .Const(u"zrmmConvert_Target_File", 1)
    .Const(u"zrmmConvert_Target_Array", 2)
    .Const(u"zrmmConvert_Target_Object", 3)
    .Const(u"zrmmConvert_Target_Device", 4)
    .Const(u"zrmmConvert_Target_Stream", 5);
ZRMM_TYPE_INFO(kzrmmConvert_Target);

const ti::TypeDesc kzrmmConvert_Stream = ti::Enum(u"zrmmConvert_Stream")
    .Const(u"zrmmConvert_Stream_Audio", 1)
    .Const(u"zrmmConvert_Stream_Video", 2)
    .Const(u"zrmmConvert_Stream_CC", 4)
    .Const(u"zrmmConvert_Stream_Midi", 8)
    .Const(u"zrmmConvert_Stream_Other", 16)
    .Const(u"zrmmConvert_Stream_KLV", 32);
ZRMM_TYPE_INFO(kzrmmConvert_Stream);

const ti::TypeDesc kzrmmConvert_StillFormat = ti::Enum(u"zrmmConvert_StillFormat")
    .Const(u"zrmmConvert_StillFormat_BMP", 0)
    .Const(u"zrmmConvert_StillFormat_CMP", 1)
    .Const(u"zrmmConvert_StillFormat_JPEG444", 2)
    .Const(u"zrmmConvert_StillFormat_JPEG422", 3)
    .Const(u"zrmmConvert_StillFormat_JPEG411", 4)
    .Const(u"zrmmConvert_StillFormat_PSPTHM", 5);
ZRMM_TYPE_INFO(kzrmmConvert_StillFormat);

const ti::TypeDesc kzrmmConvert_PreferredFilter = ti::Enum(u"zrmmConvert_PreferredFilter")
    .Const(u"zrmmConvert_PreferredFilter_Generic", 0)
    .Const(u"zrmmConvert_PreferredFilter_MPEG1Decompressor", 1)
    .Const(u"zrmmConvert_PreferredFilter_MPEG2Decompressor", 2)
    .Const(u"zrmmConvert_PreferredFilter_MPEG4Decompressor", 3)
    .Const(u"zrmmConvert_PreferredFilter_H263Decompressor", 4)
    .Const(u"zrmmConvert_PreferredFilter_H264Decompressor", 5)
    .Const(u"zrmmConvert_PreferredFilter_MJ2KDecompressor", 6)
    .Const(u"zrmmConvert_PreferredFilter_MJPGDecompressor", 7)
    .Const(u"zrmmConvert_PreferredFilter_TheoraDecompressor", 8)
    .Const(u"zrmmConvert_PreferredFilter_VP8Decompressor", 9)
    .Const(u"zrmmConvert_PreferredFilter_AC3Decompressor", 10)
    .Const(u"zrmmConvert_PreferredFilter_AACDecompressor", 11)
    .Const(u"zrmmConvert_PreferredFilter_AMRDecompressor", 12)
    .Const(u"zrmmConvert_PreferredFilter_MP3Decompressor", 13)
    .Const(u"zrmmConvert_PreferredFilter_VorbisDecompressor", 14)
    .Const(u"zrmmConvert_PreferredFilter_MPEG2ProgramDemultiplexer", 15)
    .Const(u"zrmmConvert_PreferredFilter_MPEG2TransportDemultiplexer", 16)
    .Const(u"zrmmConvert_PreferredFilter_MPEG2Demultiplexer", 17)
    .Const(u"zrmmConvert_PreferredFilter_OggDemultiplexer", 18)
    .Const(u"zrmmConvert_PreferredFilter_MXFDemultiplexer", 19)
    .Const(u"zrmmConvert_PreferredFilter_MKVDemultiplexer", 20)
    .Const(u"zrmmConvert_PreferredFilter_FLVDemultiplexer", 21)
    .Const(u"zrmmConvert_PreferredFilter_ISODemultiplexer", 22);
ZRMM_TYPE_INFO(kzrmmConvert_PreferredFilter);

const ti::TypeDesc kzrmmConvert_Dlg = ti::Enum(u"zrmmConvert_Dlg")
    .Const(u"zrmmConvert_Dlg_VideoCompressor", 0)
    .Const(u"zrmmConvert_Dlg_AudioCompressor", 1)
    .Const(u"zrmmConvert_Dlg_TargetFormat", 2)
    .Const(u"zrmmConvert_Dlg_AudioProcessors", 3)
    .Const(u"zrmmConvert_Dlg_VideoProcessors", 4)
    .Const(u"zrmmConvert_Dlg_Source", 5)
    .Const(u"zrmmConvert_Dlg_VideoDecompressor", 6)
    .Const(u"zrmmConvert_Dlg_AudioDecompressor", 7)
    .Const(u"zrmmConvert_Dlg_Splitter", 8)
    .Const(u"zrmmConvert_Dlg_SelAudioProcessor", 256)
    .Const(u"zrmmConvert_Dlg_SelVideoProcessor", 512);
ZRMM_TYPE_INFO(kzrmmConvert_Dlg);

const ti::TypeDesc kzrmmConvert_Object = ti::Enum(u"zrmmConvert_Object")
    .Const(u"zrmmConvert_Object_FilterGraph", 0)
    .Const(u"zrmmConvert_Object_SourceFilter", 1)
    .Const(u"zrmmConvert_Object_TargetFilter", 2)
    .Const(u"zrmmConvert_Object_VideoCompressor", 3)
    .Const(u"zrmmConvert_Object_AudioCompressor", 4)
    .Const(u"zrmmConvert_Object_VideoDecompressor", 5)
    .Const(u"zrmmConvert_Object_AudioDecompressor", 6)
    .Const(u"zrmmConvert_Object_Splitter", 7)
    .Const(u"zrmmConvert_Object_VideoCompressorOutputPin", 8)
    .Const(u"zrmmConvert_Object_AudioCompressorOutputPin", 9)
    .Const(u"zrmmConvert_Object_Sink", 10)
    .Const(u"zrmmConvert_Object_TargetAVMux", 11)
    .Const(u"zrmmConvert_Object_TargetVideoCompressor", 12)
    .Const(u"zrmmConvert_Object_TargetAudioCompressor", 13)
    .Const(u"zrmmConvert_Object_SelAudioProcessor", 256)
    .Const(u"zrmmConvert_Object_SelVideoProcessor", 512);
ZRMM_TYPE_INFO(kzrmmConvert_Object);

const ti::TypeDesc kzrmmConvert_Notify = ti::Enum(u"zrmmConvert_Notify")
    .Const(u"zrmmConvert_Notify_Started", 0)
    .Const(u"zrmmConvert_Notify_Complete", 1)
    .Const(u"zrmmConvert_Notify_ErrorAbort", 2)
    .Const(u"zrmmConvert_Notify_UserAbort", 3)
    .Const(u"zrmmConvert_Notify_Progress", 4)
    .Const(u"zrmmConvert_Notify_MediaEvent", 5);
ZRMM_TYPE_INFO(kzrmmConvert_Notify);

const ti::TypeDesc kzrmmConvert_Settings = ti::Enum(u"zrmmConvert_Settings")
    .Const(u"zrmmConvert_Settings_AudioProcessors", 1)
    .Const(u"zrmmConvert_Settings_VideoProcessors", 2)
    .Const(u"zrmmConvert_Settings_AudioCompressors", 16)
    .Const(u"zrmmConvert_Settings_VideoCompressors", 32)
    .Const(u"zrmmConvert_Settings_MiscControls", 4096)
    .Const(u"zrmmConvert_Settings_Rewind", 16777216);
ZRMM_TYPE_INFO(kzrmmConvert_Settings);

const ti::TypeDesc kInterleave = ti::Enum(u"zrmmConvert_InterleavingMode")
    .Const(u"zrmmConvert_Interleave_None", 0)
    .Const(u"zrmmConvert_Interleave_Convert", 1)
    .Const(u"zrmmConvert_Interleave_Full", 2)
    .Const(u"zrmmConvert_Interleave_None_Buffered", 3);
ZRMM_TYPE_INFO(kInterleave);

const ti::TypeDesc kDVResolution = ti::Enum(u"zrmmDVResolution")
    .Const(u"zrmmDVResolution_Default", 0)
    .Const(u"zrmmDVResolution_Full", 1000)
    .Const(u"zrmmDVResolution_Half", 1001)
    .Const(u"zrmmDVResolution_Quarter", 1002)
    .Const(u"zrmmDVResolution_DC", 1003);
ZRMM_TYPE_INFO(kDVResolution);

const ti::TypeDesc kSizeMode = ti::Enum(u"zrmmSizeMode")
    .Const(u"zrmmFit", 0)
    .Const(u"zrmmStretch", 1)
    .Const(u"zrmmNormal", 2)
    .Const(u"zrmmThreeQuarter", 3)
    .Const(u"zrmmHalf", 4)
    .Const(u"zrmmDouble", 5);
ZRMM_TYPE_INFO(kSizeMode);

const ti::TypeDesc kMediaEventCode = ti::Enum(u"zrmmMediaEventCode")
    .Const(u"zrmmEC_DVD_DOMAIN_CHANGE", 257)
    .Const(u"zrmmEC_DVD_TITLE_CHANGE", 258)
    .Const(u"zrmmEC_DVD_CHAPTER_START", 259)
    .Const(u"zrmmEC_DVD_AUDIO_STREAM_CHANGE", 260)
    .Const(u"zrmmEC_DVD_SUBPICTURE_STREAM_CHANGE", 261)
    .Const(u"zrmmEC_DVD_ANGLE_CHANGE", 262)
    .Const(u"zrmmEC_DVD_BUTTON_CHANGE", 263)
    .Const(u"zrmmEC_DVD_VALID_UOPS_CHANGE", 264)
    .Const(u"zrmmEC_DVD_STILL_ON", 265)
    .Const(u"zrmmEC_DVD_STILL_OFF", 266)
    .Const(u"zrmmEC_DVD_CURRENT_TIME", 267)
    .Const(u"zrmmEC_DVD_ERROR", 268)
    .Const(u"zrmmEC_DVD_WARNING", 269)
    .Const(u"zrmmEC_DVD_CHAPTER_AUTOSTOP", 270)
    .Const(u"zrmmEC_DVD_NO_FP_PGC", 271)
    .Const(u"zrmmEC_DVD_PLAYBACK_RATE_CHANGE", 272)
    .Const(u"zrmmEC_DVD_PARENTAL_LEVEL_CHANGE", 273)
    .Const(u"zrmmEC_DVD_PLAYBACK_STOPPED", 274)
    .Const(u"zrmmEC_DVD_ANGLES_AVAILABLE", 275)
    .Const(u"zrmmEC_DVD_PLAYPERIOD_AUTOSTOP", 276)
    .Const(u"zrmmEC_DVD_BUTTON_AUTO_ACTIVATED", 277)
    .Const(u"zrmmEC_DVD_CMD_START", 278)
    .Const(u"zrmmEC_DVD_CMD_END", 279)
    .Const(u"zrmmEC_DVD_DISC_EJECTED", 280)
    .Const(u"zrmmEC_DVD_DISC_INSERTED", 281)
    .Const(u"zrmmEC_DVD_CURRENT_HMSF_TIME", 282)
    .Const(u"zrmmEC_DVD_KARAOKE_MODE", 283)
    .Const(u"zrmmEC_BUILT", 768)
    .Const(u"zrmmEC_UNBUILT", 769);
ZRMM_TYPE_INFO(kMediaEventCode);

const ti::TypeDesc kZrmmConvertClass =
    ti::CoClass(u"zrmmConvert", CLSID_zrmmConvert).Implements(__uuidof(IzrmmConvert), IMPLTYPEFLAG_FDEFAULT);
ZRMM_TYPE_INFO(kZrmmConvertClass);

}  // namespace
