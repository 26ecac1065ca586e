// CBasePropertyPage: IPropertyPage for a filter's settings page. The page's state (site, the
// objects it edits, the dirty flag) lives here; its window is the dialog DialogId of the page's
// module made as a child of the frame, and its title the string TitleId of that module.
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
  // Every message of the page's dialog; the answer is the dialog procedure's.
  virtual INT_PTR OnReceiveMessage(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
  // The page's window as a child of hwndParent; null when it cannot be made. By default the
  // dialog DialogId of ResourceModule() with the page's dialog procedure.
  virtual HWND CreatePageWindow(HWND hwndParent);
  // The title and size GetPageInfo reports instead of the resources'.
  void SetPageInfo(const std::u16string& title, SIZE size) {
    m_Title = title;
    m_Size = size;
  }
  // The module whose resources the page uses: the one set, else the module that holds the
  // derived page's code.
  void SetResourceModule(HINSTANCE hInstance) { m_hResources = hInstance; }
  HINSTANCE ResourceModule() const;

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

  // The dialog procedure of the page windows: the page comes with WM_INITDIALOG's parameter.
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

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
  HINSTANCE m_hResources = nullptr;
};
