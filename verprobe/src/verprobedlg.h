// The version checker's dialog: the makers' installed products with their installed and current
// versions and download sizes, and the button that opens a product's download link.
#pragma once

#include <afxwin.h>
#include <afxcmn.h>
#include <afxdialog.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "productinfo.h"

class CVerprobeDlg : public CDialog {
 public:
  explicit CVerprobeDlg(CWnd* pParent = nullptr);
  ~CVerprobeDlg() override;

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
  // when the server gives none, or none before the deadline (a process tick count) or before
  // *cancel turns true.
  static int64_t GetDownloadSize(const std::string& link, ULONGLONG deadline = ~0ull,
                                 const std::atomic<bool>* cancel = nullptr);
  // How long the list and all the rows' download sizes may take together, from the window's start.
  static constexpr DWORD kSizeCheckLimitMs = 30000;
  // "n GB", "n MB", "n KB" or "n B", whole units.
  static std::string FormatSize(uint64_t size);

  CListCtrl m_listProducts;
  CButton m_btnDownload;

  // Whether the product list, or the download sizes, are still being asked for.
  bool LoadingList() const { return m_listFetch != nullptr; }
  bool CheckingSizes() const { return m_sizeCheck != nullptr; }
  // How many of the dialogs' network threads are still running (stopped ones end on their own soon
  // after; nothing waits for them).
  static int NetworkThreads();
  // The message shown when the service's certificate does not prove who it is.
  static constexpr char kUnverifiedServiceText[] =
      "The identity of the product information service could not be verified, so its list of "
      "products was not used.";

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  BOOL InitColumns();
  void FillProductList(const std::vector<ProductInfo>& records);
  void UpdateDownloadButton();
  // The link of the first selected row; null with no row selected.
  const std::string* SelectedLink() const;

  // The list and then the sizes are asked for on threads of their own, so that the window shows
  // at once; each answer comes back as a message, all of them within one limit from the window's
  // start. Cancel (Escape) while they run stops them; the window never waits for a thread.
  struct ListFetch;
  struct SizeCheck;
  void StartListFetch();
  void StopListFetch();
  void StartSizeChecks(std::vector<std::string> links);
  void StopSizeChecks();
  void OnCancel() override;
  afx_msg LRESULT OnListFetched(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnSizeChecked(WPARAM wParam, LPARAM lParam);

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
  ULONGLONG m_deadline = 0;
  std::shared_ptr<ListFetch> m_listFetch;
  std::shared_ptr<SizeCheck> m_sizeCheck;
};

class CAboutDlg : public CDialog {
 public:
  CAboutDlg();
};
