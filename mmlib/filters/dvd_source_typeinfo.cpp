// Type information of the DVD source's own interface and of the playlist parser.
#include "filters/dvd_playlist_parser.h"
#include "filters/dvd_source.h"
#include "server/com_module.h"
#include "server/com_server.h"
#include "server/type_info_helpers.h"

namespace {

namespace ti = zr::typeinfo;

using zrmm::NonCreatableClass;
using D = IzrmmDVDSource;

// The numbers are the dispatch identifiers by which automation clients call the members, so
// existing ones must keep their values. Getter and setter share a number, 5 for Selected and 6 for
// PlayList, which makes each pair one read-write property.
ZRMM_TYPE(kIzrmmDVDSource) {
  return ti::Dual<D>(u"IzrmmDVDSource")
      .Doc(u"IzrmmDVDSource Interface")
      .PropGet<&D::get_TitleCount>(1, u"TitleCount")
      .Method<&D::GetTitle>(2, u"GetTitle", {u"Index"})
      .PropGet<&D::get_TotalDuration>(3, u"TotalDuration")
      .PropGet<&D::get_SelectedDuration>(4, u"SelectedDuration")
      .PropGet<&D::get_Selected>(5, u"Selected")
      .PropPut<&D::put_Selected>(5, u"Selected", {u"Selected"})
      .PropGet<&D::get_PlayList>(6, u"PlayList")
      .PropPut<&D::put_PlayList>(6, u"PlayList", {u"PlayList"});
}
// Clients compile these values in, so a new state needs a new number.
ZRMM_TYPE(kSourceSelectedState) {
  return ti::Enum(u"zrmmDVDSourceSelectedState")
      .Const(u"zrmmDVDSource_Unselected", 0)
      .Const(u"zrmmDVDSource_Selected", 1)
      .Const(u"zrmmDVDSource_Main_Selected", 2)
      .Const(u"zrmmDVDSource_Partially_Selected", 3);
}
ZRMM_TYPE(kSourceClass) { return NonCreatableClass(u"zrmmDVDSource", CLSID_zrmmDVDSource, IID_IzrmmDVDSource); }
// Gives only the identifier and a description; no members are described, so a type library browser
// lists none of its own.
ZRMM_TYPE(kIzrmmDVDPlaylistParser) {
  return ti::DispInterface(u"IzrmmDVDPlaylistParser", IID_IzrmmDVDPlaylistParser)
      .Doc(u"IzrmmDVDPlaylistParser Interface");
}
ZRMM_TYPE(kParserClass) {
  // The default flag makes this the interface a client gets when it names just the class.
  return ti::CoClass(u"zrmmDVDPlaylistParser", zrmm::CLSID_zrmmDVDPlaylistParser)
      .Implements(IID_IzrmmDVDPlaylistParser, IMPLTYPEFLAG_FDEFAULT);
}

}  // namespace
