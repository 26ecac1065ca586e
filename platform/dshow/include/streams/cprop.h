// CBasePropertyPage: IPropertyPage for a filter's settings page. The page's state (site, the
// objects it edits, the dirty flag) lives here; the window of the page is made by
// CreatePageWindow, which derived pages provide once the window layer gives dialogs.
#pragma once

#include <string>

#include "combase.h"

class CBasePropertyPage : public IPropertyPage, public CUnknown {
 public:
  CBasePropertyPage(const TCHAR* pName, LPUNKNOWN pUnk, int DialogId, int TitleId);
  virtual ~CBasePropertyPage();

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // Hooks of the derived page.
  virtual HRESULT OnConnect(IUnknown*) { return S_OK; }
  virtual HRESULT OnDisconnect() { return S_OK; }
  virtual HRESULT OnActivate() { return S_OK; }
  virtual HRESULT OnDeactivate() { return S_OK; }
  virtual HRESULT OnApplyChanges() { return S_OK; }
  virtual INT_PTR OnReceiveMessage(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
  // The page's window as a child of hwndParent; null when it cannot be made.
  virtual HWND CreatePageWindow(HWND hwndParent) {
    (void)hwndParent;
    return nullptr;
  }
  // The title and size GetPageInfo reports.
  void SetPageInfo(const std::u16string& title, SIZE size) {
    m_Title = title;
    m_Size = size;
  }

  // IPropertyPage
  STDMETHODIMP SetPageSite(LPPROPERTYPAGESITE pPageSite) override;
  STDMETHODIMP Activate(HWND hwndParent, LPCRECT prect, BOOL fModal) override;
  STDMETHODIMP Deactivate() override;
  STDMETHODIMP GetPageInfo(LPPROPPAGEINFO pPageInfo) override;
  STDMETHODIMP SetObjects(ULONG cObjects, LPUNKNOWN* ppUnk) override;
  STDMETHODIMP Show(UINT nCmdShow) override;
  STDMETHODIMP Move(LPCRECT prect) override;
  STDMETHODIMP IsPageDirty() override { return m_bDirty ? S_OK : S_FALSE; }
  STDMETHODIMP Apply() override;
  STDMETHODIMP Help(LPCOLESTR) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(LPMSG) override { return E_NOTIMPL; }

 protected:
  // Marks the page changed and tells the site.
  void SetDirty();

  LPPROPERTYPAGESITE m_pPageSite = nullptr;
  HWND m_hwnd = nullptr;
  HWND m_Dlg = nullptr;
  BOOL m_bDirty = FALSE;
  int m_TitleId;
  int m_DialogId;
  BOOL m_bObjectSet = FALSE;
  std::u16string m_Title;
  SIZE m_Size{0, 0};
};
