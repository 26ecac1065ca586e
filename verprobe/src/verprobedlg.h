// The version checker's dialog: the makers' installed products with their installed and current
// versions and download sizes, and the button that opens a product's download link.
#pragma once

#include <afxwin.h>
#include <afxcmn.h>
#include <afxdialog.h>

#include <cstdint>
#include <string>

#include "productinfo.h"

class CVerprobeDlg : public CDialog {
 public:
  explicit CVerprobeDlg(CWnd* pParent = nullptr);

  // The service settings under the application's registry key ("Service": "Endpoint",
  // "Namespace"), with the makers' address and namespace where none are set.
  static ServiceSettings LoadServiceSettings();
  // The installed version kept in the value of the key; false when it cannot be read or the key is
  // not one of the makers' product keys under HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE.
  static bool ReadInstalledVersion(const std::string& rootName, const std::string& subKey,
                                   const std::string& valueName, std::string* version);
  // The predefined key of a root name (any case); null for any other name.
  static HKEY ParseRootKey(const std::string& name);
  // The size of the download at the link from the headers of a HEAD, else a GET, request; -1
  // when the server gives none.
  static int64_t GetDownloadSize(const std::string& link);
  // "n GB", "n MB", "n KB" or "n B", whole units.
  static std::string FormatSize(uint64_t size);

  CListCtrl m_listProducts;
  CButton m_btnDownload;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  BOOL InitColumns();
  void FillProductList();
  void UpdateDownloadButton();
  // The link of the first selected row; null with no row selected.
  const std::string* SelectedLink() const;

  afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
  afx_msg void OnPaint();
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg void OnDestroy();
  afx_msg void OnExit();
  afx_msg void OnItemChangedList(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnDeleteItemList(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnDownloadLatest();
  DECLARE_MESSAGE_MAP()

  HICON m_hIcon = nullptr;
};

class CAboutDlg : public CDialog {
 public:
  CAboutDlg();
};
