// Windows Media profiles of the device formats that write Windows Media files ("SmartPhones
// (WMV)", "ZEN (WMV)", "Zune", "Windows Phone 7 (Windows Media)"): each kind builds its profile
// through the library's profile manager, and the device set-up hands it to the converter.
#pragma once

#include <afx.h>

#include "core/refcount.h"
#include "core/shell_utils.h"

struct IzrmmWMProfile;
struct IzrmmWMProfileManager;

class CZRWMProfile : public CRefCountImpl<IRefCount>, public CZRCoInitializer {
 public:
  CZRWMProfile(INT32 quality, INT32 width, INT32 height, double frameRate);
  ~CZRWMProfile() override;

  // Makes the library profile; true on success, false on any failure (never throws).
  virtual bool Build() = 0;

  // Builds afresh and returns a new reference to the profile made; null when the build failed.
  IzrmmWMProfile* GetProfile();
  // The profile held, as a new reference (null when none).
  IzrmmWMProfile* GetHeldProfile() const;

  INT32 m_nQuality;
  INT32 m_nWidth;
  INT32 m_nHeight;
  double m_dFrameRate;

 protected:
  // Replaces the held profile (takes over the reference).
  void SetProfile(IzrmmWMProfile* profile);

  IzrmmWMProfile* m_pProfile = nullptr;
};

class CZRWMProfile_SmartPhone : public CZRWMProfile {
 public:
  CZRWMProfile_SmartPhone() : CZRWMProfile(0, 160, 120, 15.0) {}
  bool Build() override;
};

class CZRWMProfile_ZEN : public CZRWMProfile {
 public:
  CZRWMProfile_ZEN() : CZRWMProfile(2, 160, 120, 1.0) {}
  bool Build() override;
  // The system profile of a quality level; levels 0 to 2 only (others: empty).
  static CString GetSystemProfileId(INT32 quality);
};

class CZRWMProfile_Zune : public CZRWMProfile {
 public:
  CZRWMProfile_Zune() : CZRWMProfile(2, 320, 180, 1.0) {}
  bool Build() override;
  virtual LONG GetVideoBitrate() const;
};

class CZRWMProfile_WP7 : public CZRWMProfile_Zune {
 public:
  CZRWMProfile_WP7() { m_nQuality = 3; m_nWidth = 800; m_nHeight = 480; }
  bool Build() override;
  LONG GetVideoBitrate() const override;
};

// The library's profile manager, created in process; a failed HRESULT throws
// CZRHRFailedException. A new reference.
IzrmmWMProfileManager* CreateWMProfileManager();
// A profile from its text form (a new reference); failures throw CZRHRFailedException.
IzrmmWMProfile* LoadWMProfileFromText(LPCSTR text);

// Adds stream `streamNumber` to the profile: the first video codec format of the FOURCC, set to
// the bit rate, size and frame rate. An HRESULT (E_FAIL when no format matches; E_INVALIDARG for
// a frame rate that is not above 0 or a size of 0).
HRESULT AddVideoStream(IzrmmWMProfileManager* manager, IzrmmWMProfile* profile, LONG streamNumber, DWORD fourcc,
                       LONG bitrate, LONG width, LONG height, double frameRate, LONG quality, LONG keyFrameSpacing);
// Adds an audio stream of the format tag whose bit rate is within 249 bit/s of the one asked.
HRESULT AddAudioStream(IzrmmWMProfileManager* manager, IzrmmWMProfile* profile, LONG streamNumber, WORD formatTag,
                       LONG bitrate, LONG sampleRate, LONG channels, bool preferSmaller);
