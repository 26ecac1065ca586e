// Type information of the Windows Media profile objects.
#include "objects/wm_profiles.h"
#include "server/type_info_helpers.h"

namespace {

namespace ti = zr::typeinfo;

using zrmm::NonCreatableClass;

// The number before each name is the member's dispatch id, which late-bound callers may keep, so
// an id in use must not change its meaning. Reading and assigning Type are two entries that share
// id 5 and the name, because IDispatch tells a get from a put by the call's flags and not by the
// id. The strings in braces name the parameters.
ZRMM_TYPE(kIzrmmWMMutualExclusion) {
  return ti::Dual<IzrmmWMMutualExclusion>(u"IzrmmWMMutualExclusion")
      .Doc(u"IzrmmWMMutualExclusion Interface")
      .Method<&IzrmmWMMutualExclusion::GetStream>(1, u"GetStream", {u"Index"})
      .PropGet<&IzrmmWMMutualExclusion::get_StreamCount>(2, u"StreamCount")
      .Method<&IzrmmWMMutualExclusion::AddStream>(3, u"AddStream", {u"StreamNum"})
      .Method<&IzrmmWMMutualExclusion::RemoveStream>(4, u"RemoveStream", {u"StreamNum"})
      .PropGet<&IzrmmWMMutualExclusion::get_Type>(5, u"Type")
      .PropPut<&IzrmmWMMutualExclusion::put_Type>(5, u"Type", {u"Type"});
}
// Each writable property appears as a get and a put under one id, so the ids run from 1 to 11
// although there are more entries than that. StreamType (1) and Type (7) have no put entry and are
// read-only through this description. GetMediaType and SetMediaType are ordinary methods and not a
// property pair, hence their separate ids 8 and 9 and the empty parameter list of the former.
ZRMM_TYPE(kIzrmmWMStreamConfig) {
  return ti::Dual<IzrmmWMStreamConfig>(u"IzrmmWMStreamConfig")
      .Doc(u"IzrmmWMStreamConfig Interface")
      .PropGet<&IzrmmWMStreamConfig::get_StreamType>(1, u"StreamType")
      .PropGet<&IzrmmWMStreamConfig::get_StreamNumber>(2, u"StreamNumber")
      .PropPut<&IzrmmWMStreamConfig::put_StreamNumber>(2, u"StreamNumber", {u"StreamNumber"})
      .PropGet<&IzrmmWMStreamConfig::get_StreamName>(3, u"StreamName")
      .PropPut<&IzrmmWMStreamConfig::put_StreamName>(3, u"StreamName", {u"StreamName"})
      .PropGet<&IzrmmWMStreamConfig::get_ConnectionName>(4, u"ConnectionName")
      .PropPut<&IzrmmWMStreamConfig::put_ConnectionName>(4, u"ConnectionName", {u"ConnectionName"})
      .PropGet<&IzrmmWMStreamConfig::get_Bitrate>(5, u"Bitrate")
      .PropPut<&IzrmmWMStreamConfig::put_Bitrate>(5, u"Bitrate", {u"Bitrate"})
      .PropGet<&IzrmmWMStreamConfig::get_BufferWindow>(6, u"BufferWindow")
      .PropPut<&IzrmmWMStreamConfig::put_BufferWindow>(6, u"BufferWindow", {u"BufferWindow"})
      .PropGet<&IzrmmWMStreamConfig::get_Type>(7, u"Type")
      .Method<&IzrmmWMStreamConfig::GetMediaType>(8, u"GetMediaType", {})
      .Method<&IzrmmWMStreamConfig::SetMediaType>(9, u"SetMediaType", {u"MediaType"})
      .PropGet<&IzrmmWMStreamConfig::get_MaxKeyFrameSpacing>(10, u"MaxKeyFrameSpacing")
      .PropPut<&IzrmmWMStreamConfig::put_MaxKeyFrameSpacing>(10, u"MaxKeyFrameSpacing", {u"MaxKeyFrameSpacing"})
      .PropGet<&IzrmmWMStreamConfig::get_Quality>(11, u"Quality")
      .PropPut<&IzrmmWMStreamConfig::put_Quality>(11, u"Quality", {u"Quality"});
}
// Streams are reached in three ways that must not be mixed up: GetStream takes a position, the
// ByNumber methods take a stream number, and RemoveStream, AddStream and ReconfigStream take a
// configuration object. The ids 1 to 16 are used without a gap, so a new member would continue at
// 17.
ZRMM_TYPE(kIzrmmWMProfile) {
  return ti::Dual<IzrmmWMProfile>(u"IzrmmWMProfile")
      .Doc(u"IzrmmWMProfile Interface")
      .PropGet<&IzrmmWMProfile::get_Version>(1, u"Version")
      .PropGet<&IzrmmWMProfile::get_Name>(2, u"Name")
      .PropPut<&IzrmmWMProfile::put_Name>(2, u"Name", {u"Name"})
      .PropGet<&IzrmmWMProfile::get_Description>(3, u"Description")
      .PropPut<&IzrmmWMProfile::put_Description>(3, u"Description", {u"Description"})
      .PropGet<&IzrmmWMProfile::get_StreamCount>(4, u"StreamCount")
      .Method<&IzrmmWMProfile::GetStream>(5, u"GetStream", {u"StreamIndex"})
      .Method<&IzrmmWMProfile::GetStreamByNumber>(6, u"GetStreamByNumber", {u"StreamNum"})
      .Method<&IzrmmWMProfile::RemoveStream>(7, u"RemoveStream", {u"Config"})
      .Method<&IzrmmWMProfile::RemoveStreamByNumber>(8, u"RemoveStreamByNumber", {u"StreamNum"})
      .Method<&IzrmmWMProfile::AddStream>(9, u"AddStream", {u"Config"})
      .Method<&IzrmmWMProfile::ReconfigStream>(10, u"ReconfigStream", {u"Config"})
      .Method<&IzrmmWMProfile::CreateNewStream>(11, u"CreateNewStream", {u"StreamType"})
      .PropGet<&IzrmmWMProfile::get_MutualExclusionCount>(12, u"MutualExclusionCount")
      .Method<&IzrmmWMProfile::GetMutualExclusion>(13, u"GetMutualExclusion", {u"MEIndex"})
      .Method<&IzrmmWMProfile::RemoveMutualExclusion>(14, u"RemoveMutualExclusion", {u"ME"})
      .Method<&IzrmmWMProfile::AddMutualExclusion>(15, u"AddMutualExclusion", {u"ME"})
      .Method<&IzrmmWMProfile::CreateNewMutualExclusion>(16, u"CreateNewMutualExclusion", {});
}
// This base interface takes up the ids 1 to 12, and the interface that inherits from it counts on
// from there. The put entry of SystemProfileVersion names its parameter Version, unlike the other
// put entries here, which repeat the property's name. That has no effect on the pairing, which
// rests on the shared id 7.
ZRMM_TYPE(kIzrmmWMProfileManager1) {
  return ti::Dual<IzrmmWMProfileManager1>(u"IzrmmWMProfileManager1")
      .Doc(u"IzrmmWMProfileManager1 Interface")
      .Method<&IzrmmWMProfileManager1::CreateEmptyProfile>(1, u"CreateEmptyProfile", {u"Version"})
      .Method<&IzrmmWMProfileManager1::LoadProfileByID>(2, u"LoadProfileByID", {u"ProfileID"})
      .Method<&IzrmmWMProfileManager1::LoadProfileByData>(3, u"LoadProfileByData", {u"Profile"})
      .Method<&IzrmmWMProfileManager1::SaveProfile>(4, u"SaveProfile", {u"Profile"})
      .PropGet<&IzrmmWMProfileManager1::get_SystemProfileCount>(5, u"SystemProfileCount")
      .Method<&IzrmmWMProfileManager1::LoadSystemProfile>(6, u"LoadSystemProfile", {u"ProfileIndex"})
      .PropGet<&IzrmmWMProfileManager1::get_SystemProfileVersion>(7, u"SystemProfileVersion")
      .PropPut<&IzrmmWMProfileManager1::put_SystemProfileVersion>(7, u"SystemProfileVersion", {u"Version"})
      .Method<&IzrmmWMProfileManager1::GetCodecInfoCount>(8, u"GetCodecInfoCount", {u"Type"})
      .Method<&IzrmmWMProfileManager1::GetCodecFormatCount>(9, u"GetCodecFormatCount", {u"Type", u"CodecIndex"})
      .Method<&IzrmmWMProfileManager1::GetCodecFormat>(10, u"GetCodecFormat", {u"Type", u"CodecIndex", u"FormatIndex"})
      .Method<&IzrmmWMProfileManager1::GetCodecName>(11, u"GetCodecName", {u"Type", u"CodecIndex"})
      .Method<&IzrmmWMProfileManager1::GetCodecFormatDesc>(12, u"GetCodecFormatDesc",
                                                           {u"Type", u"CodecIndex", u"FormatIndex"});
}
// The base is fetched by calling its accessor, which makes the description on first use, so the
// order in which the two are initialised does not matter. Its ids 1 to 12 belong to this interface
// too, which is why SaveProfileEx starts at 13; a lower number would collide with an inherited
// member.
ZRMM_TYPE(kIzrmmWMProfileManager) {
  return ti::Dual<IzrmmWMProfileManager>(u"IzrmmWMProfileManager")
      .Doc(u"IzrmmWMProfileManager Interface")
      .Inherits(kIzrmmWMProfileManager1())
      .Method<&IzrmmWMProfileManager::SaveProfileEx>(13, u"SaveProfileEx", {u"Profile", u"Flags"});
}
ZRMM_TYPE(kSave) {
  return ti::Enum(u"zrmmWMProfileManager_Save")
      .Const(u"zrmmWMProfileManager_Save_Default", 0)
      .Const(u"zrmmWMProfileManager_Save_System", 1);
}
// Each value holds the major version in its upper 16 bits and the minor version in the lower 16.
// For example 4.0 is 4 * 65536 = 262144, and 9.0 is 9 * 65536 = 589824.
ZRMM_TYPE(kVersion) {
  return ti::Enum(u"zrmmWMT_VERSION")
      .Const(u"zrmmWMT_VER_4_0", 262144)
      .Const(u"zrmmWMT_VER_7_0", 458752)
      .Const(u"zrmmWMT_VER_8_0", 524288)
      .Const(u"zrmmWMT_VER_9_0", 589824);
}
// The default flag makes this the interface a client gets when it names just the class. The older
// manager interface is not listed, but its members are reachable because the default one inherits
// them.
ZRMM_TYPE(kManagerClass) {
  return ti::CoClass(u"zrmmWMProfileManager", CLSID_zrmmWMProfileManager)
      .Implements(IID_IzrmmWMProfileManager, IMPLTYPEFLAG_FDEFAULT);
}
// This class and the next two have no row in the class table of class_registration.cpp, so
// UpdateClassRegistry would answer E_UNEXPECTED for them. They are described here so that clients
// of the type library know the class names and their interfaces.
ZRMM_TYPE(kProfileClass) { return NonCreatableClass(u"zrmmWMProfile", CLSID_zrmmWMProfile, IID_IzrmmWMProfile); }
ZRMM_TYPE(kStreamConfigClass) {
  return NonCreatableClass(u"zrmmWMStreamConfig", CLSID_zrmmWMStreamConfig, IID_IzrmmWMStreamConfig);
}
ZRMM_TYPE(kMutualExclusionClass) {
  return NonCreatableClass(u"zrmmWMMutualExclusion", CLSID_zrmmWMMutualExclusion, IID_IzrmmWMMutualExclusion);
}

}  // namespace
