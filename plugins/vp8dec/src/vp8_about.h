// The VP8 decoder's About page: the notice with year, web page and version, and the filter's
// help on F1 and the Help button.
#pragma once

#include <streams.h>

#include <string>

inline constexpr int kVp8AboutDialog = 101;
inline constexpr int kVp8AboutTitle = 102;
inline constexpr int kVp8AboutBitmap = 103;
inline constexpr int kVp8AboutText = 1001;

// The text block's format filled in order: %d the year, %s the web page, each %ld the next
// version part; "%%" is a percent sign. Other conversions, and conversions beyond the values,
// are copied as they stand.
std::string FormatVp8AboutText(const std::string& format, int year, const std::string& page, const long (&version)[4]);

class CZDecVP8PropAboutPage : public CBasePropertyPage {
 public:
  CZDecVP8PropAboutPage(LPUNKNOWN outer, HRESULT* phr);
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);

  HRESULT OnConnect(IUnknown* object) override;
  HRESULT OnActivate() override;
  HRESULT OnDeactivate() override;
  INT_PTR OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  STDMETHODIMP Help(LPCOLESTR) override;
  STDMETHODIMP GetPageInfo(LPPROPPAGEINFO info) override;

 private:
  std::string m_topic;
  bool m_activated = false;
};
