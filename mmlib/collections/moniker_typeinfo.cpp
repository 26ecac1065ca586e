// Type information of the moniker collections: their dual interfaces, enumerations and
// (not creatable) coclasses, entered into the library's type library.
#include "collections/moniker_classes.h"
#include "server/type_info_helpers.h"

namespace {

namespace ti = zr::typeinfo;

// The members every device, renderer and target-device collection and the compressors share.
template <class I>
ti::TypeDesc CollectionType(const char16_t* name, const char16_t* doc) {
  // The getter and setter of Selection share DISPID 4, since automation treats them as one
  // property and tells them apart by the Invoke flags. The ids are what compiled scripts hold on
  // to, so they must stay as they are. The "template" keyword is needed because the builder's type
  // depends on I.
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

// Serves the items that have a Selected property. The compressor's first version fits as well, and
// its successor continues after DISPID 3.
template <class I>
ti::TypeDesc ItemType(const char16_t* name, const char16_t* doc) {
  // VARIANT_BOOL is a typedef of short, so the C++ signature alone cannot be told from a 16-bit
  // integer; the return and argument types of Selected are therefore given as VT_BOOL explicitly.
  return ti::Dual<I>(name)
      .Doc(doc)
      .template PropGet<&I::get_Name>(1, u"Name")
      .template PropGet<&I::get_FriendlyName>(2, u"FriendlyName")
      .template PropGet<&I::get_Selected>(3, u"Selected", {ti::Ret(VT_BOOL)})
      .template PropPut<&I::put_Selected>(3, u"Selected", {ti::Arg(u"Selected", VT_BOOL)});
}

using zrmm::NonCreatableClass;

// Each ZRMM_TYPE body returns one finished description, and its name can be called like a
// function, which is how derived interfaces fetch their base below.
ZRMM_TYPE(kIzrmmDevice) { return ItemType<IzrmmDevice>(u"IzrmmDevice", u"IzrmmDevice Interface"); }
ZRMM_TYPE(kIzrmmRenderer) { return ItemType<IzrmmRenderer>(u"IzrmmRenderer", u"IzrmmRenderer Interface"); }
ZRMM_TYPE(kIzrmmTargetDevice) {
  return ItemType<IzrmmTargetDevice>(u"IzrmmTargetDevice", u"IzrmmTargetDevice Interface");
}
ZRMM_TYPE(kIzrmmCompressor1) { return ItemType<IzrmmCompressor1>(u"IzrmmCompressor1", u"IzrmmCompressor1 Interface"); }
// Only the added property is listed, because Inherits brings in the base. The base uses DISPIDs 1
// to 3, so Reliability takes 4.
ZRMM_TYPE(kIzrmmCompressor) {
  return ti::Dual<IzrmmCompressor>(u"IzrmmCompressor")
      .Doc(u"IzrmmCompressor Interface")
      .Inherits(kIzrmmCompressor1())
      .PropGet<&IzrmmCompressor::get_Reliability>(4, u"Reliability");
}

// Written out member by member because DISPID 3 is HasDialog here, where ItemType would put
// Selected.
ZRMM_TYPE(kIzrmmProcessor1) {
  return ti::Dual<IzrmmProcessor1>(u"IzrmmProcessor1")
      .Doc(u"IzrmmProcessor1 Interface")
      .PropGet<&IzrmmProcessor1::get_Name>(1, u"Name")
      .PropGet<&IzrmmProcessor1::get_FriendlyName>(2, u"FriendlyName")
      .Method<&IzrmmProcessor1::HasDialog>(3, u"HasDialog", {u"Dialog", ti::Ret(VT_BOOL)})
      .Method<&IzrmmProcessor1::ShowDialog>(4, u"ShowDialog", {u"Dialog", u"hWnd"});
}
// The base ends at DISPID 4, so Type continues with 5.
ZRMM_TYPE(kIzrmmProcessor) {
  return ti::Dual<IzrmmProcessor>(u"IzrmmProcessor")
      .Doc(u"IzrmmProcessor Interface")
      .Inherits(kIzrmmProcessor1())
      .PropGet<&IzrmmProcessor::get_Type>(5, u"Type");
}

ZRMM_TYPE(kIzrmmDevices) { return CollectionType<IzrmmDevices>(u"IzrmmDevices", u"IzrmmDevices Interface"); }
ZRMM_TYPE(kIzrmmRenderers) { return CollectionType<IzrmmRenderers>(u"IzrmmRenderers", u"IzrmmRenderers Interface"); }
ZRMM_TYPE(kIzrmmTargetDevices) {
  return CollectionType<IzrmmTargetDevices>(u"IzrmmTargetDevices", u"IzrmmTargetDevices Interface");
}
// The first compressor collection has the same seven functions as the device collections and so
// can share their template, ids included.
ZRMM_TYPE(kIzrmmCompressors1) {
  return CollectionType<IzrmmCompressors1>(u"IzrmmCompressors1", u"IzrmmCompressors1 Interface");
}
// Nothing follows Inherits because the interface declares no function of its own; it still needs
// an entry so that its identifier can be looked up.
ZRMM_TYPE(kIzrmmCompressors) {
  return ti::Dual<IzrmmCompressors>(u"IzrmmCompressors")
      .Doc(u"IzrmmCompressors Interface")
      .Inherits(kIzrmmCompressors1());
}

// With no Selection in between, Find is 4 and Refresh 5, while the other collections use 5 and 6.
// An id taken from a device collection must not be used on a processor collection.
ZRMM_TYPE(kIzrmmProcessors1) {
  return ti::Dual<IzrmmProcessors1>(u"IzrmmProcessors1")
      .Doc(u"IzrmmProcessors1 Interface")
      .PropGet<&IzrmmProcessors1::get_Count>(1, u"Count")
      .Method<&IzrmmProcessors1::Item>(2, u"Item", {u"Index"})
      .PropGet<&IzrmmProcessors1::get__NewEnum>(3, u"_NewEnum")
      .Method<&IzrmmProcessors1::Find>(4, u"Find", {u"Name"})
      .Method<&IzrmmProcessors1::Refresh>(5, u"Refresh")
      .Method<&IzrmmProcessors1::Remove>(6, u"Remove", {u"Index"})
      .Method<&IzrmmProcessors1::Add>(7, u"Add", {u"Item", u"Index"})
      .Method<&IzrmmProcessors1::RemoveAll>(8, u"RemoveAll");
}
// Continues after RemoveAll at 8. The flag is marked VT_BOOL so that a script's True arrives as
// VARIANT_TRUE, the one value that registers.
ZRMM_TYPE(kIzrmmProcessors) {
  return ti::Dual<IzrmmProcessors>(u"IzrmmProcessors")
      .Doc(u"IzrmmProcessors Interface")
      .Inherits(kIzrmmProcessors1())
      .Method<&IzrmmProcessors::RegisterExternalProcessor>(9, u"RegisterExternalProcessor",
                                                           {u"Name", ti::Arg(u"fRegister", VT_BOOL)});
}

// Names and values are literals here and are not tied to the C++ enumeration by the compiler; the
// script test checks two of them, Vorn_Audio as 5 and External_Video as 3.
ZRMM_TYPE(kProcessorType) {
  return ti::Enum(u"zrmmProcessorType")
      .Const(u"zrmmProcessorType_Internal_Video", 0)
      .Const(u"zrmmProcessorType_Internal_Audio", 1)
      .Const(u"zrmmProcessorType_External_Audio", 2)
      .Const(u"zrmmProcessorType_External_Video", 3)
      .Const(u"zrmmProcessorType_Vorn_Video", 4)
      .Const(u"zrmmProcessorType_Vorn_Audio", 5);
}
// Must match zrmmCompressor_Reliability in moniker_interfaces.h, whose getter returns these
// numbers.
ZRMM_TYPE(kReliability) {
  return ti::Enum(u"zrmmCompressor_Reliability")
      .Const(u"zrmmCompressor_Reliability_Unusable", 0)
      .Const(u"zrmmCompressor_Reliability_Unstable", 1)
      .Const(u"zrmmCompressor_Reliability_Unverified", 2)
      .Const(u"zrmmCompressor_Reliability_Stable", 3);
}
ZRMM_TYPE(kProcessorDialog) { return ti::Enum(u"zrmmProcessor_Dlg").Const(u"zrmmProcessor_Dlg_Properties", 0); }

// Pairs a class identifier with its default interface. The script test looks up three of these
// classes and expects TYPEFLAG_FCANCREATE to be clear, since clients get the objects from the
// library and do not create them.
ZRMM_TYPE(kDevicesClass) { return NonCreatableClass(u"zrmmDevices", CLSID_zrmmDevices, IID_IzrmmDevices); }
ZRMM_TYPE(kRenderersClass) { return NonCreatableClass(u"zrmmRenderers", CLSID_zrmmRenderers, IID_IzrmmRenderers); }
ZRMM_TYPE(kTargetDevicesClass) {
  return NonCreatableClass(u"zrmmTargetDevices", CLSID_zrmmTargetDevices, IID_IzrmmTargetDevices);
}
// Names the newest interface version as the default, as the processors' classes do.
ZRMM_TYPE(kCompressorsClass) {
  return NonCreatableClass(u"zrmmCompressors", CLSID_zrmmCompressors, IID_IzrmmCompressors);
}
ZRMM_TYPE(kProcessorsClass) { return NonCreatableClass(u"zrmmProcessors", CLSID_zrmmProcessors, IID_IzrmmProcessors); }
// The item classes follow, one for each collection class above.
ZRMM_TYPE(kDeviceClass) { return NonCreatableClass(u"zrmmDevice", CLSID_zrmmDevice, IID_IzrmmDevice); }
ZRMM_TYPE(kRendererClass) { return NonCreatableClass(u"zrmmRenderer", CLSID_zrmmRenderer, IID_IzrmmRenderer); }
ZRMM_TYPE(kTargetDeviceClass) {
  return NonCreatableClass(u"zrmmTargetDevice", CLSID_zrmmTargetDevice, IID_IzrmmTargetDevice);
}
ZRMM_TYPE(kCompressorClass) { return NonCreatableClass(u"zrmmCompressor", CLSID_zrmmCompressor, IID_IzrmmCompressor); }
ZRMM_TYPE(kProcessorClass) { return NonCreatableClass(u"zrmmProcessor", CLSID_zrmmProcessor, IID_IzrmmProcessor); }

}  // namespace
