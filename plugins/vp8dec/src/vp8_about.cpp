// The VP8 decoder's About page.
#include "vp8_about.h"

#include <new>

#include "win32/help.h"
#include "win32/text.h"
#include "zr_aboutpage.h"
#include "zr_avbase.h"
#include "zr_filterhelp.h"

// Fills the notice of a property page and ties the page to the filter's help. OnConnect picks the
// help topic, which the help hook, F1, the Help button and the page info then share. OnActivate
// reads the notice's format from the dialog item, runs it through the formatter and writes the
// result back, then installs the hook that OnDeactivate removes.
std::string FormatVp8AboutText(const std::string& format, int year, const std::string& page, const long (&version)[4]) {
  std::string out;
  bool yearUsed = false, pageUsed = false;
  size_t parts = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    // A percent sign that ends the format has no letter after it and is copied like ordinary text.
    if (format[i] != '%' || i + 1 >= format.size()) {
      out += format[i];
      continue;
    }
    if (format[i + 1] == '%') {
      out += '%';
      ++i;
    } else if (format[i + 1] == 'd' && !yearUsed) {
      out += std::to_string(year);
      yearUsed = true;
      ++i;
    } else if (format[i + 1] == 's' && !pageUsed) {
      out += page;
      pageUsed = true;
      ++i;
    } else if (format.compare(i + 1, 2, "ld") == 0 && parts < 4) {
      out += std::to_string(version[parts++]);
      i += 2;
    } else {
      // Only the percent sign is copied; the loop then copies what follows, so a second "%d" comes
      // out as "%d".
      out += '%';
    }
  }
  return out;
}

CZDecVP8PropAboutPage::CZDecVP8PropAboutPage(LPUNKNOWN outer, HRESULT* phr)
    : CBasePropertyPage(NAME("VP8 Decoder About"), outer, kVp8AboutDialog, kVp8AboutTitle) {
  if (phr) *phr = S_OK;
}

CUnknown* WINAPI CZDecVP8PropAboutPage::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  auto* page = new (std::nothrow) CZDecVP8PropAboutPage(outer, phr);
  if (!page && phr) *phr = E_OUTOFMEMORY;
  return page;
}

HRESULT CZDecVP8PropAboutPage::OnConnect(IUnknown* object) {
  // This topic stays in force when the object lacks the interface or gives no name; neither case
  // fails the connection.
  m_topic = "Vorn VP8 Decoder";
  IZMAVBase* base = nullptr;
  if (object && SUCCEEDED(object->QueryInterface(IID_IZMAVBase, reinterpret_cast<void**>(&base))) && base) {
    BSTR name = nullptr;
    if (SUCCEEDED(base->GetName(&name)) && name) m_topic = win32::Utf16ToUtf8(std::u16string(name));
    SysFreeString(name);
    base->Release();
  }
  return S_OK;
}

HRESULT CZDecVP8PropAboutPage::OnActivate() {
  char text[512] = {};
  GetDlgItemTextA(m_Dlg, kVp8AboutText, text, 512);
  const long version[4] = {1, 0, 0, 188};
  std::string filled = FormatVp8AboutText(text, 2010, std::string(kMakerWebAddress) + "/sdk/multimedia/codecs.htm", version);
  SetDlgItemTextA(m_Dlg, kVp8AboutText, filled.c_str());
  InstallHelpHook(m_Dlg, m_topic.c_str());
  m_activated = true;
  return S_OK;
}

HRESULT CZDecVP8PropAboutPage::OnDeactivate() {
  RemoveHelpHook(m_Dlg);
  return S_OK;
}

INT_PTR CZDecVP8PropAboutPage::OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_HELP:
      ShowFilterHelpOrTell(m_topic.c_str());
      return 1;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) return EndDialog(hwnd, IDCANCEL);
      // Commands that arrive before OnActivate has finished, while the text is still being set, do
      // not mark the page as changed.
      if (m_activated) {
        m_bDirty = TRUE;
        if (m_pPageSite) m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
      }
      return 1;
    default:
      return CBasePropertyPage::OnReceiveMessage(hwnd, msg, wParam, lParam);
  }
}

STDMETHODIMP CZDecVP8PropAboutPage::Help(LPCOLESTR) {
  ShowFilterHelp(m_topic.c_str());
  return S_OK;
}

STDMETHODIMP CZDecVP8PropAboutPage::GetPageInfo(LPPROPPAGEINFO info) {
  HRESULT hr = CBasePropertyPage::GetPageInfo(info);
  // The help file is added only once the base class has filled the structure.
  if (SUCCEEDED(hr)) SetPageHelpFile(info, m_topic.c_str());
  return hr;
}
