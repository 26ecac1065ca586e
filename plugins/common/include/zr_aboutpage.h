// The About page of the Vorbis and AMR decoders: the filter's name as product line, the maker's
// notice with the year, a web link, and (AMR) the filter's help on F1 and the Help button.
#pragma once

#include <streams.h>

#include <string>

#include "zr_avbase.h"

inline constexpr int kAboutProductLine = 5244;
inline constexpr int kAboutNotice = 5245;
inline constexpr int kAboutWebLink = 5242;
inline constexpr int kAboutIcon = 5243;
inline constexpr int kAboutTitleString = 1;
inline constexpr int kAmrAboutDialog = 5240;
inline constexpr int kVorbisAboutDialog = 108;
inline constexpr int kVorbisAboutBitmap = 107;
// The maker's web site, start of the pages' links.
inline constexpr char kMakerWebAddress[] = "https://www.vorn.example";

class CAboutProperties : public CBasePropertyPage {
 public:
  enum class Kind { Amr, Vorbis };
  CAboutProperties(LPUNKNOWN outer, HRESULT* phr, Kind kind);
  static CUnknown* WINAPI CreateAmrPage(LPUNKNOWN outer, HRESULT* phr);
  static CUnknown* WINAPI CreateVorbisPage(LPUNKNOWN outer, HRESULT* phr);

  HRESULT OnConnect(IUnknown* object) override;
  HRESULT OnActivate() override;
  HRESULT OnDeactivate() override;
  INT_PTR OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  STDMETHODIMP Help(LPCOLESTR) override;
  STDMETHODIMP GetPageInfo(LPPROPPAGEINFO info) override;

  const std::string& ProductLine() const { return m_product; }
  const std::string& Topic() const { return m_topic; }
  const std::string& WebLink() const { return m_link; }

 private:
  Kind m_kind;
  std::string m_product;
  std::string m_topic;
  std::string m_link;
  HCURSOR m_savedCursor = nullptr;
  bool m_handShown = false;
  bool m_linkPressed = false;
};
