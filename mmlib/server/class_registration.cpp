/*
 * Writes and removes the registry keys of the creatable classes, driven by one table. A coclass
 * name finds its row, the row picks one of four script texts joined from shared pieces, and the
 * row's values replace the %...% marks when the ATL module runs the script. The position of a row
 * matters as well: it is the sort key for the module's object map, so moving a row changes the
 * order in which classes are registered and looked up.
 */
#include "server/class_registration.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "server/com_module.h"

namespace zrmm {
namespace {

// ---- registry scripts ----

// The scripts are put together from these pieces: the ProgIDs and the class key, the safety
// categories, the server keys, the control keys, the type library, the control version, the end.
const std::u16string kHead = uR"(HKCR
{
  %PROGID% = s '%NAME%'
  {
    CLSID = s '%CLSID%'
  }
  %VIPROGID% = s '%NAME%'
  {
    CLSID = s '%CLSID%'
    CurVer = s '%PROGID%'
  }
  NoRemove CLSID
  {
    ForceRemove %CLSID% = s '%NAME%'
    {
)";
// ForceRemove deletes the key before making it again, so no category from an earlier registration
// stays behind. Leaving this piece out of a script is what keeps a class unmarked.
const std::u16string kSafe = uR"(      ForceRemove 'Implemented Categories'
      {
        '{7DD95801-9882-11CF-9FA9-00AA006C42C4}'
        '{7DD95802-9882-11CF-9FA9-00AA006C42C4}'
      }
)";
// MODULE is not among the values that UpdateClassRegistry passes; the ATL module supplies the path
// of the DLL itself. The threading model Both lets an object be created directly in either kind of
// apartment, so its code has to cope with calls from several threads.
const std::u16string kServer = uR"(      ProgID = s '%PROGID%'
      VersionIndependentProgID = s '%VIPROGID%'
      ForceRemove 'Programmable'
      InprocServer32 = s '%MODULE%'
      {
        val ThreadingModel = s 'Both'
      }
)";
// BITMAP, ICON and MISCSTATUS are supplied just for rows that have a bitmap, so a row that uses a
// script with this piece must fill in its control fields.
const std::u16string kControl = uR"(      ForceRemove 'Control'
      ForceRemove 'Insertable'
      ForceRemove 'ToolboxBitmap32' = s '%MODULE%, %BITMAP%'
      ForceRemove 'DefaultIcon' = s '%MODULE%, %ICON%'
      'MiscStatus' = s '0'
      {
        '1' = s '%MISCSTATUS%'
      }
)";
const std::u16string kTypeLib = uR"(      TypeLib = s '%TYPELIB%'
)";
const std::u16string kVersion = uR"(      'Version' = s '%VERSION%'
)";
// Closes the three blocks that kHead leaves open: the class's key, CLSID and the root. Each piece
// placed between the two must therefore balance its own braces.
const std::u16string kEnd = uR"(    }
  }
})";
// These strings are built at load time from top to bottom, so the pieces must stay above them and
// the script entries that take their c_str() below. The entries hold pointers into the strings,
// which must not be changed afterwards.
const std::u16string kObjectText = kHead + kServer + kTypeLib + kEnd;
const std::u16string kSafeObjectText = kHead + kSafe + kServer + kTypeLib + kEnd;
const std::u16string kControlText = kHead + kSafe + kServer + kControl + kTypeLib + kVersion + kEnd;
// A control that may write files or open devices: the control script without the safety
// categories.
const std::u16string kPlainControlText = kHead + kServer + kControl + kTypeLib + kVersion + kEnd;

ZR_REGISTRY_SCRIPT(kScriptObject, kObjectText.c_str());
ZR_REGISTRY_SCRIPT(kScriptSafeObject, kSafeObjectText.c_str());
ZR_REGISTRY_SCRIPT(kScriptControl, kControlText.c_str());
ZR_REGISTRY_SCRIPT(kScriptPlainControl, kPlainControlText.c_str());

// ---- the class table ----

constexpr CLSID LibraryClass(DWORD group1) {
  // The classes differ in the first group alone and share the rest with the type library's
  // identifier: 0x00171024 gives {00171024-B1BA-11CE-ABC6-F5B2E79D9E3F}.
  return {group1, 0xB1BA, 0x11CE, {0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F}};
}

// Objects that write files (conversion, capture, the play object's graph log, saved profiles),
// open capture devices or create classes by name are not marked safe for scripting or
// initialising: a web page must not drive them.
const ClassRegistration kClasses[] = {
    {u"zrmmCapture", LibraryClass(0x00171019), kScriptObject, nullptr, nullptr, nullptr, nullptr},
    {u"zrmmPlay", LibraryClass(0x00171025), kScriptObject, nullptr, nullptr, nullptr, nullptr},
    {u"zrmmConvert", LibraryClass(0x0017101F), kScriptObject, nullptr, nullptr, nullptr, nullptr},
    {u"zrmmPlayCtrl", LibraryClass(0x00171026), kScriptPlainControl, u"3", u"3", u"131473", u"1.0"},
    {u"zrmmConvertCtrl", LibraryClass(0x00171020), kScriptPlainControl, u"2", u"2", u"132497", u"1.0"},
    {u"zrmmCaptureCtrl", LibraryClass(0x0017101A), kScriptPlainControl, u"1", u"1", u"131473", u"1.0"},
    {u"zrmmMediaType", LibraryClass(0x00171024), kScriptSafeObject, nullptr, nullptr, nullptr, nullptr},
    {u"zrmmSampleSource", LibraryClass(0x00171029), kScriptSafeObject, nullptr, nullptr, nullptr, nullptr},
    {u"zrmmMediaSample", LibraryClass(0x00171023), kScriptSafeObject, nullptr, nullptr, nullptr, nullptr},
    {u"zrmmSampleTarget", LibraryClass(0x0017102A), kScriptSafeObject, nullptr, nullptr, nullptr, nullptr},
    {u"zrmmWMProfileManager", LibraryClass(0x0017104F), kScriptObject, nullptr, nullptr, nullptr, nullptr},
    {u"zrmmMemory", LibraryClass(0x0017105B), kScriptObject, nullptr, nullptr, nullptr, nullptr},
    {u"zrmmStreamMoniker", LibraryClass(0x00171059), kScriptObject, nullptr, nullptr, nullptr, nullptr},
    {u"zrmmMultiStreamSource", LibraryClass(0x00171064), kScriptSafeObject, nullptr, nullptr, nullptr, nullptr},
    {u"zrmmMultiStreamTarget", LibraryClass(0x00171066), kScriptSafeObject, nullptr, nullptr, nullptr, nullptr},
    {u"zrmmMediaInfo", LibraryClass(0x0017106E), kScriptSafeObject, nullptr, nullptr, nullptr, nullptr},
    {u"zrmmFilterEnum", LibraryClass(0x001710BE), kScriptObject, nullptr, nullptr, nullptr, nullptr},
};

// Compares the characters, case included, and not the pointers. Neither argument may be null,
// which is why FindClassRegistration tests its input first.
bool SameName(const char16_t* a, const char16_t* b) { return std::u16string_view(a) == std::u16string_view(b); }

// A class that is not in the table gets the table's size as its rank. With 17 rows the known
// classes have ranks 0 to 16 and the others share 17, which puts them last.
size_t Rank(const CLSID& clsid) {
  for (size_t i = 0; i < std::size(kClasses); ++i)
    if (kClasses[i].clsid == clsid) return i;
  return std::size(kClasses);
}

}  // namespace

// The count is optional. The rows are static, so the caller must not free them.
const ClassRegistration* ClassRegistrations(size_t* count) {
  if (count) *count = std::size(kClasses);
  return kClasses;
}

const ClassRegistration* FindClassRegistration(const char16_t* coclass) {
  if (!coclass) return nullptr;
  for (const ClassRegistration& c : kClasses)
    if (SameName(c.coclass, coclass)) return &c;
  return nullptr;
}

HRESULT UpdateClassRegistry(REFCLSID clsid, const char16_t* coclass, BOOL bRegister) {
  const ClassRegistration* c = FindClassRegistration(coclass);
  // The identifier is checked as well as the name, so a class whose declaration names another
  // class's row fails here instead of overwriting that class's keys.
  if (!c || c->clsid != clsid) return E_UNEXPECTED;
  // For zrmmPlay this gives ZRMM.zrmmPlay as the version-independent ProgID, ZRMM.zrmmPlay.170 as
  // the versioned one and "zrmmPlay Class" as the name.
  std::u16string progid = std::u16string(u"ZRMM.") + c->coclass;
  std::vector<ATL::_ATL_REGMAP_ENTRY> map = {
      {u"CLSID", ATL::_AtlGuidText(c->clsid)}, {u"PROGID", progid + u".170"},
      {u"VIPROGID", progid},                   {u"NAME", std::u16string(c->coclass) + u" Class"},
      {u"TYPELIB", ATL::_AtlGuidText(LIBID_ZRMMLib)},
  };
  // A bitmap marks the row as a control, and the other three control fields are then taken without
  // a test of their own, so a row must set all four or none.
  if (c->bitmap) {
    map.push_back({u"BITMAP", c->bitmap});
    map.push_back({u"ICON", c->icon});
    map.push_back({u"MISCSTATUS", c->miscStatus});
    map.push_back({u"VERSION", c->version});
  }
  return _AtlModule.UpdateRegistryFromResource(c->script, bRegister, map.data(), map.size());
}

void OrderObjectMap() {
  auto& list = ATL::_AtlAutoObjectMap();
  // Sorts the pointers in place. The sort has to be stable because all classes outside the table
  // compare equal and are to keep their order; running it again on a sorted map changes nothing.
  std::stable_sort(list.items, list.items + list.count, [](const ATL::_ATL_OBJMAP_ENTRY* a, const ATL::_ATL_OBJMAP_ENTRY* b) {
    return Rank(*a->pclsid) < Rank(*b->pclsid);
  });
}

}  // namespace zrmm
