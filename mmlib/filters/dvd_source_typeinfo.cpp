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

const ti::TypeDesc kIzrmmDVDSource = ti::Dual<D>(u"IzrmmDVDSource")
                                         .Doc(u"IzrmmDVDSource Interface")
                                         .PropGet<&D::get_TitleCount>(1, u"TitleCount")
                                         .Method<&D::GetTitle>(2, u"GetTitle", {u"Index"})
                                         .PropGet<&D::get_TotalDuration>(3, u"TotalDuration")
                                         .PropGet<&D::get_SelectedDuration>(4, u"SelectedDuration")
                                         .PropGet<&D::get_Selected>(5, u"Selected")
                                         .PropPut<&D::put_Selected>(5, u"Selected", {u"Selected"})
                                         .PropGet<&D::get_PlayList>(6, u"PlayList")
                                         .PropPut<&D::put_PlayList>(6, u"PlayList", {u"PlayList"});
const ti::TypeDesc kSourceSelectedState = ti::Enum(u"zrmmDVDSourceSelectedState")
                                              .Const(u"zrmmDVDSource_Unselected", 0)
                                              .Const(u"zrmmDVDSource_Selected", 1)
                                              .Const(u"zrmmDVDSource_Main_Selected", 2)
                                              .Const(u"zrmmDVDSource_Partially_Selected", 3);
const ti::TypeDesc kSourceClass = NonCreatableClass(u"zrmmDVDSource", CLSID_zrmmDVDSource, IID_IzrmmDVDSource);
const ti::TypeDesc kIzrmmDVDPlaylistParser =
    ti::DispInterface(u"IzrmmDVDPlaylistParser", IID_IzrmmDVDPlaylistParser).Doc(u"IzrmmDVDPlaylistParser Interface");
const ti::TypeDesc kParserClass = ti::CoClass(u"zrmmDVDPlaylistParser", zrmm::CLSID_zrmmDVDPlaylistParser)
                                      .Implements(IID_IzrmmDVDPlaylistParser, IMPLTYPEFLAG_FDEFAULT);

ZRMM_TYPE_INFO(kIzrmmDVDSource);
ZRMM_TYPE_INFO(kSourceSelectedState);
ZRMM_TYPE_INFO(kSourceClass);
ZRMM_TYPE_INFO(kIzrmmDVDPlaylistParser);
ZRMM_TYPE_INFO(kParserClass);

}  // namespace
