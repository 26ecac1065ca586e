// Type information of the moniker collections: their dual interfaces, enumerations and
// (not creatable) coclasses, entered into the library's type library.
#include "collections/moniker_classes.h"
#include "server/type_info_helpers.h"

namespace {

namespace ti = zr::typeinfo;

// The members every device, renderer and target-device collection and the compressors share.
template <class I>
ti::TypeDesc CollectionType(const char16_t* name, const char16_t* doc) {
  return ti::Dual<I>(name)
      .Doc(doc)
      .template PropGet<&I::get_Count>(1, u"Count")
      .template Method<&I::Item>(2, u"Item", {u"Index"})
      .template PropGet<&I::get__NewEnum>(3, u"_NewEnum")
      .template PropGet<&I::get_Selection>(4, u"Selection")
      .template PropPut<&I::put_Selection>(4, u"Selection", {u"Index"})
      .template Method<&I::Find>(5, u"Find", {u"Name"})
      .template Method<&I::Refresh>(6, u"Refresh");
}

template <class I>
ti::TypeDesc ItemType(const char16_t* name, const char16_t* doc) {
  return ti::Dual<I>(name)
      .Doc(doc)
      .template PropGet<&I::get_Name>(1, u"Name")
      .template PropGet<&I::get_FriendlyName>(2, u"FriendlyName")
      .template PropGet<&I::get_Selected>(3, u"Selected", {ti::Ret(VT_BOOL)})
      .template PropPut<&I::put_Selected>(3, u"Selected", {ti::Arg(u"Selected", VT_BOOL)});
}

using zrmm::NonCreatableClass;

const ti::TypeDesc kIzrmmDevice = ItemType<IzrmmDevice>(u"IzrmmDevice", u"IzrmmDevice Interface");
const ti::TypeDesc kIzrmmRenderer = ItemType<IzrmmRenderer>(u"IzrmmRenderer", u"IzrmmRenderer Interface");
const ti::TypeDesc kIzrmmTargetDevice =
    ItemType<IzrmmTargetDevice>(u"IzrmmTargetDevice", u"IzrmmTargetDevice Interface");
const ti::TypeDesc kIzrmmCompressor1 = ItemType<IzrmmCompressor1>(u"IzrmmCompressor1", u"IzrmmCompressor1 Interface");
const ti::TypeDesc kIzrmmCompressor =
    ti::Dual<IzrmmCompressor>(u"IzrmmCompressor")
        .Doc(u"IzrmmCompressor Interface")
        .Inherits(kIzrmmCompressor1)
        .PropGet<&IzrmmCompressor::get_Reliability>(4, u"Reliability");

const ti::TypeDesc kIzrmmProcessor1 =
    ti::Dual<IzrmmProcessor1>(u"IzrmmProcessor1")
        .Doc(u"IzrmmProcessor1 Interface")
        .PropGet<&IzrmmProcessor1::get_Name>(1, u"Name")
        .PropGet<&IzrmmProcessor1::get_FriendlyName>(2, u"FriendlyName")
        .Method<&IzrmmProcessor1::HasDialog>(3, u"HasDialog", {u"Dialog", ti::Ret(VT_BOOL)})
        .Method<&IzrmmProcessor1::ShowDialog>(4, u"ShowDialog", {u"Dialog", u"hWnd"});
const ti::TypeDesc kIzrmmProcessor = ti::Dual<IzrmmProcessor>(u"IzrmmProcessor")
                                         .Doc(u"IzrmmProcessor Interface")
                                         .Inherits(kIzrmmProcessor1)
                                         .PropGet<&IzrmmProcessor::get_Type>(5, u"Type");

const ti::TypeDesc kIzrmmDevices = CollectionType<IzrmmDevices>(u"IzrmmDevices", u"IzrmmDevices Interface");
const ti::TypeDesc kIzrmmRenderers = CollectionType<IzrmmRenderers>(u"IzrmmRenderers", u"IzrmmRenderers Interface");
const ti::TypeDesc kIzrmmTargetDevices =
    CollectionType<IzrmmTargetDevices>(u"IzrmmTargetDevices", u"IzrmmTargetDevices Interface");
const ti::TypeDesc kIzrmmCompressors1 =
    CollectionType<IzrmmCompressors1>(u"IzrmmCompressors1", u"IzrmmCompressors1 Interface");
const ti::TypeDesc kIzrmmCompressors =
    ti::Dual<IzrmmCompressors>(u"IzrmmCompressors").Doc(u"IzrmmCompressors Interface").Inherits(kIzrmmCompressors1);

const ti::TypeDesc kIzrmmProcessors1 =
    ti::Dual<IzrmmProcessors1>(u"IzrmmProcessors1")
        .Doc(u"IzrmmProcessors1 Interface")
        .PropGet<&IzrmmProcessors1::get_Count>(1, u"Count")
        .Method<&IzrmmProcessors1::Item>(2, u"Item", {u"Index"})
        .PropGet<&IzrmmProcessors1::get__NewEnum>(3, u"_NewEnum")
        .Method<&IzrmmProcessors1::Find>(4, u"Find", {u"Name"})
        .Method<&IzrmmProcessors1::Refresh>(5, u"Refresh")
        .Method<&IzrmmProcessors1::Remove>(6, u"Remove", {u"Index"})
        .Method<&IzrmmProcessors1::Add>(7, u"Add", {u"Item", u"Index"})
        .Method<&IzrmmProcessors1::RemoveAll>(8, u"RemoveAll");
const ti::TypeDesc kIzrmmProcessors =
    ti::Dual<IzrmmProcessors>(u"IzrmmProcessors")
        .Doc(u"IzrmmProcessors Interface")
        .Inherits(kIzrmmProcessors1)
        .Method<&IzrmmProcessors::RegisterExternalProcessor>(9, u"RegisterExternalProcessor",
                                                             {u"Name", ti::Arg(u"fRegister", VT_BOOL)});

const ti::TypeDesc kProcessorType = ti::Enum(u"zrmmProcessorType")
                                        .Const(u"zrmmProcessorType_Internal_Video", 0)
                                        .Const(u"zrmmProcessorType_Internal_Audio", 1)
                                        .Const(u"zrmmProcessorType_External_Audio", 2)
                                        .Const(u"zrmmProcessorType_External_Video", 3)
                                        .Const(u"zrmmProcessorType_Vorn_Video", 4)
                                        .Const(u"zrmmProcessorType_Vorn_Audio", 5);
const ti::TypeDesc kReliability = ti::Enum(u"zrmmCompressor_Reliability")
                                      .Const(u"zrmmCompressor_Reliability_Unusable", 0)
                                      .Const(u"zrmmCompressor_Reliability_Unstable", 1)
                                      .Const(u"zrmmCompressor_Reliability_Unverified", 2)
                                      .Const(u"zrmmCompressor_Reliability_Stable", 3);
const ti::TypeDesc kProcessorDialog = ti::Enum(u"zrmmProcessor_Dlg").Const(u"zrmmProcessor_Dlg_Properties", 0);

const ti::TypeDesc kDevicesClass = NonCreatableClass(u"zrmmDevices", CLSID_zrmmDevices, IID_IzrmmDevices);
const ti::TypeDesc kRenderersClass = NonCreatableClass(u"zrmmRenderers", CLSID_zrmmRenderers, IID_IzrmmRenderers);
const ti::TypeDesc kTargetDevicesClass =
    NonCreatableClass(u"zrmmTargetDevices", CLSID_zrmmTargetDevices, IID_IzrmmTargetDevices);
const ti::TypeDesc kCompressorsClass = NonCreatableClass(u"zrmmCompressors", CLSID_zrmmCompressors, IID_IzrmmCompressors);
const ti::TypeDesc kProcessorsClass = NonCreatableClass(u"zrmmProcessors", CLSID_zrmmProcessors, IID_IzrmmProcessors);
const ti::TypeDesc kDeviceClass = NonCreatableClass(u"zrmmDevice", CLSID_zrmmDevice, IID_IzrmmDevice);
const ti::TypeDesc kRendererClass = NonCreatableClass(u"zrmmRenderer", CLSID_zrmmRenderer, IID_IzrmmRenderer);
const ti::TypeDesc kTargetDeviceClass = NonCreatableClass(u"zrmmTargetDevice", CLSID_zrmmTargetDevice, IID_IzrmmTargetDevice);
const ti::TypeDesc kCompressorClass = NonCreatableClass(u"zrmmCompressor", CLSID_zrmmCompressor, IID_IzrmmCompressor);
const ti::TypeDesc kProcessorClass = NonCreatableClass(u"zrmmProcessor", CLSID_zrmmProcessor, IID_IzrmmProcessor);

ZRMM_TYPE_INFO(kIzrmmDevice);
ZRMM_TYPE_INFO(kIzrmmRenderer);
ZRMM_TYPE_INFO(kIzrmmTargetDevice);
ZRMM_TYPE_INFO(kIzrmmCompressor1);
ZRMM_TYPE_INFO(kIzrmmCompressor);
ZRMM_TYPE_INFO(kIzrmmProcessor1);
ZRMM_TYPE_INFO(kIzrmmProcessor);
ZRMM_TYPE_INFO(kIzrmmDevices);
ZRMM_TYPE_INFO(kIzrmmRenderers);
ZRMM_TYPE_INFO(kIzrmmTargetDevices);
ZRMM_TYPE_INFO(kIzrmmCompressors1);
ZRMM_TYPE_INFO(kIzrmmCompressors);
ZRMM_TYPE_INFO(kIzrmmProcessors1);
ZRMM_TYPE_INFO(kIzrmmProcessors);
ZRMM_TYPE_INFO(kProcessorType);
ZRMM_TYPE_INFO(kReliability);
ZRMM_TYPE_INFO(kProcessorDialog);
ZRMM_TYPE_INFO(kDevicesClass);
ZRMM_TYPE_INFO(kRenderersClass);
ZRMM_TYPE_INFO(kTargetDevicesClass);
ZRMM_TYPE_INFO(kCompressorsClass);
ZRMM_TYPE_INFO(kProcessorsClass);
ZRMM_TYPE_INFO(kDeviceClass);
ZRMM_TYPE_INFO(kRendererClass);
ZRMM_TYPE_INFO(kTargetDeviceClass);
ZRMM_TYPE_INFO(kCompressorClass);
ZRMM_TYPE_INFO(kProcessorClass);

}  // namespace
