/*
 * Holds the ATL module object and builds the type library. Static TypeInfoEntry objects only
 * record maker functions at load time; the first call of TypeLibrary runs them and keeps the
 * result.
 */
#include "server/com_module.h"

#include <algorithm>
#include <mutex>
#include <vector>

const GUID LIBID_ZRMMLib = {0x00171000, 0xB1BA, 0x11CE, {0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F}};

CZRMM17Module _AtlModule;

namespace zrmm {
namespace {

// A local static exists as soon as the first entry needs it, whichever file is initialised first.
std::vector<const zr::typeinfo::TypeDesc& (*)()>& Entered() {
  static std::vector<const zr::typeinfo::TypeDesc& (*)()> types;
  return types;
}

}  // namespace

TypeInfoEntry::TypeInfoEntry(const zr::typeinfo::TypeDesc& (*type)()) { Entered().push_back(type); }

const zr::typeinfo::LibraryDesc& TypeLibrary() {
  static const zr::typeinfo::LibraryDesc library = [] {
    zr::typeinfo::LibraryDesc d;
    d.libid = LIBID_ZRMMLib;
    d.major = 1;
    d.minor = 0;
    d.lcid = 0x409;
    d.name = u"ZRMMLib";
    d.doc = u"Vorn Multimedia Library (17)";
    d.helpFile = u"Zrmmcom.chm";
    for (const auto& make : Entered()) d.types.push_back(&make());
    // Entries arrive in the order the files were initialised, which C++ leaves open, so sorting by
    // name gives a fixed order.
    std::stable_sort(d.types.begin(), d.types.end(),
                     [](const zr::typeinfo::TypeDesc* a, const zr::typeinfo::TypeDesc* b) { return a->name < b->name; });
    return d;
  }();
  return library;
}

}  // namespace zrmm

ZR_EXPORT_TYPELIB(zrmm::TypeLibrary())
