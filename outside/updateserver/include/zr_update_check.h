// The update-check component: an in-process class that reads the makers' update manifest for a
// product and tells the user about a newer version, offering its download page.
//
// Manifest (XML): <updates><product id="{product id}" version="a.b.c.d" link="https://..."
// >notes</product>...</updates>. Only http and https addresses are fetched and only they are
// offered as download pages; anything else in "link" is shown but never opened.
#pragma once

#include <oaidl.h>

#include <string>

DEFINE_GUID(CLSID_ZRUpdateCheckComponent, 0xE4E15C31, 0x2614, 0x4080, 0xA9, 0x73, 0x0D, 0x32, 0xCA, 0x74, 0x05, 0x3D);

struct ZRUpdateEntry {
  std::string version, link, notes;
};

// The manifest's entry for the product id (compared without regard to case); false when the
// text is no manifest or has no such entry.
bool ZRFindUpdateEntry(const std::string& manifest, const std::string& productId, ZRUpdateEntry& entry);
// True for an absolute http or https address with a host and no spaces or control characters.
bool ZRIsWebLink(const std::string& address);
