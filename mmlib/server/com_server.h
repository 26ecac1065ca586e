// The in-process server's entry points (DllMain, DllGetClassObject, DllCanUnloadNow,
// DllRegisterServer, DllUnregisterServer) serve two kinds of classes: the ATL object map and the
// module's DirectShow factory templates (the ASF multiplexer's property page, the DVD playlist
// parser filter, the digital-capture property page).
//
// Programs link ZRMM17 beside the DirectShow runtime, which exports entry points of the same
// names: ZRMM17 defines its own as ZR_EXPORT_<name> (win32/module.h), so that a program's
// references stay with the runtime and GetProcAddress on ZRMM17's handle finds ZRMM17's.
#pragma once

#include <streams.h>

#include <string>
#include <utility>
#include <vector>

namespace zrmm {

extern const CLSID CLSID_ASFMuxPropertyPage;           // {C8F79FF7-2E6D-4F8F-A38D-81D2C0BD5112}
extern const CLSID CLSID_zrmmDVDPlaylistParser;        // {001710B3-B1BA-11CE-ABC6-F5B2E79D9E3F}
extern const CLSID CLSID_NetworkProviderPropertyPage;  // {E2B7DF7D-38C5-11D5-91F6-00104BDB8FF9}
// The media subtype of DVD playlist files (.dvp).
extern const GUID MEDIASUBTYPE_zrmmDVDPlaylist;  // {2D614658-5862-42BB-B8BA-5B30CE1098D6}

// Gives one of the factory templates its creator (the file that builds the class calls it, see
// ZRMM_TEMPLATE_CREATOR). A template without a creator is neither served nor registered. False
// when clsid names no template.
__attribute__((visibility("default"))) bool SetTemplateCreator(REFCLSID clsid, LPFNNewCOMObject creator);

struct TemplateCreatorEntry {
  TemplateCreatorEntry(REFCLSID clsid, LPFNNewCOMObject creator) { SetTemplateCreator(clsid, creator); }
};

// The .dvp file type: the check bytes and extension under "Media Type", the media player's
// extension lists. Unregistration removes the keys under "Media Type" and ".dvp"; the player's
// lists keep their entries. The module registers the type only while it serves the playlist
// parser that reads it.
HRESULT RegisterDvpType();
HRESULT UnregisterDvpType();

// The value name under which the player's type list (value names and texts) gets "*.dvp": one
// more than the highest number a name holds, "1" for none; empty when a text lists ".dvp".
std::u16string PlayerTypeSlot(const std::vector<std::pair<std::u16string, std::u16string>>& values);

}  // namespace zrmm

#define ZRMM_TEMPLATE_CREATOR_CAT2(a, b) a##b
#define ZRMM_TEMPLATE_CREATOR_CAT(a, b) ZRMM_TEMPLATE_CREATOR_CAT2(a, b)
#define ZRMM_TEMPLATE_CREATOR(clsid, creator) \
  static const zrmm::TemplateCreatorEntry ZRMM_TEMPLATE_CREATOR_CAT(zrmmTemplateCreator_, __LINE__)(clsid, creator)
