// The ASF multiplexer's property page: the Windows Media profile it writes with (a system
// profile or one imported from a ".prx" file) and indexing of the finished file.
#pragma once

#include <streams.h>
#include <wmsdk.h>

#include "filters/asf_mux.h"

namespace zrmm {

inline constexpr int kAsfMuxPageDialog = 100;
inline constexpr int kAsfMuxPageTitle = 147;
inline constexpr int kAsfProfileList = 102;
inline constexpr int kAsfIndexCheck = 103;
inline constexpr int kAsfProfileDescription = 216;
inline constexpr int kAsfImportProfile = 221;

// Reads a profile file as UTF-16 text (an odd last byte is dropped) and loads it through the
// manager. Any failure leaves *profile null.
HRESULT LoadProfileFile(IWMProfileManager* manager, const char16_t* path, IWMProfile** profile);

class CASFMuxProperties : public CBasePropertyPage {
 public:
  CASFMuxProperties(LPUNKNOWN outer, HRESULT* phr);
  ~CASFMuxProperties() override;
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);

  HRESULT OnConnect(IUnknown* object) override;
  HRESULT OnDisconnect() override;
  HRESULT OnApplyChanges() override;
  INT_PTR OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

  // The import after the file was chosen: the profile in the file becomes the custom profile
  // and the page is dirty. False, with nothing changed, when the file holds no profile.
  bool ImportProfileFile(const char16_t* path);

 private:
  void FillProfileList();
  void ShowDescription();
  void AddCustomEntry();
  void MarkDirty();
  bool ImportProfile();

  IzrmmAsfMux* m_mux = nullptr;
  BOOL m_raw = FALSE;
  BOOL m_indexMode = FALSE;
  int m_profile = -1;
  IWMProfile* m_custom = nullptr;
  bool m_filling = false;
};

}  // namespace zrmm
