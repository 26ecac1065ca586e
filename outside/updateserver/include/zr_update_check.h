// The update-check component: an in-process class that reads the makers' update manifest for a
// product and tells the user about a newer version, offering its download page.
//
// Manifest (XML): <updates><product id="{product id}" version="a.b.c.d" link="https://..."
// >notes</product>...</updates>. Only http and https addresses are fetched and only they are
// offered as download pages; anything else in "link" is shown but never opened.
#pragma once

#include <oaidl.h>

#include <string>

DEFINE_GUID(CLSID_ZRUpdateCheck, 0xE4E15C31, 0x2614, 0x4080, 0xA9, 0x73, 0x0D, 0x32, 0xCA, 0x74, 0x05, 0x3D);

// A dual interface; its first own method is the one applications call.
ZR_INTERFACE(IZRUpdateCheck, "7C18CE13-D759-4315-BAD7-8CDB13380084") : public IDispatch {
  // Checks the manifest for the product and talks to the user: S_OK, E_ABORT when the user
  // declined, a failure when the manifest could not be read. flags and reserved are 0.
  STDMETHOD(CheckForUpdates)(BSTR productId, BSTR manifestAddress, BSTR productTitle, BSTR webAddress, LONG flags,
                             LONG reserved) PURE;
};

struct ZRUpdateEntry {
  std::string version, link, notes;
};

// The manifest's entry for the product id (compared without regard to case); false when the
// text is no manifest or has no such entry.
bool ZRFindUpdateEntry(const std::string& manifest, const std::string& productId, ZRUpdateEntry& entry);
// The schemes (libcurl's list) a redirection from the address may lead to: an https address
// stays https. C linkage, so that a program that loads the module can look it up.
extern "C" const char* ZRRedirectProtocols(const char* address);
// True for an absolute http or https address with a host and no spaces or control characters.
bool ZRIsWebLink(const std::string& address);
