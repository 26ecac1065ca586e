// The columns dialog of the details task list: one check box per column, always-visible columns
// ticked for good.
#pragma once

#include <afxwin.h>
#include <afxcmn.h>
#include <afxcoll.h>
#include <afxtempl.h>

constexpr UINT IDD_ZR_LIST_VIEW_DETAILS = 247;
constexpr UINT IDC_ZR_DETAILS_LIST = 1010;
constexpr UINT IDC_ZR_DETAILS_SELECT_NONE = 1014;
constexpr UINT IDC_ZR_DETAILS_SELECT_ALL = 1015;

class CQVCONVListViewDetailsDlg : public CDialog {
 public:
  // The arrays stay the caller's and must outlive the dialog; they must have one entry per
  // column and at least one (else CZRInvalidArgumentException). OK writes the visible flags.
  CQVCONVListViewDetailsDlg(const CStringArray& titles, CArray<int, int>& visible,
                            const CArray<int, int>& alwaysVisible, CWnd* parent = nullptr);

  // The dialog's template (dialog units), also for tests and pictures.
  static LPCDLGTEMPLATE GetTemplate();

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnSelectAll();
  afx_msg void OnSelectNone();
  afx_msg void OnItemChanging(NMHDR* nm, LRESULT* result);
  void SetAllChecks(BOOL check);
  DECLARE_MESSAGE_MAP()

  const CStringArray& m_titles;
  CArray<int, int>& m_visible;
  const CArray<int, int>& m_always;
  CListCtrl m_list;
  BOOL m_bInitialised = FALSE;
};
