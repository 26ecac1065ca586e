// The tooltip manager of a feature-pack application: per kind of tooltip (toolbar, button,
// caption bar...), the tooltip class and its parameters, used by every window that makes a tip.
#pragma once

#include <afxtooltipctrl.h>

#define AFX_TOOLTIP_TYPE_DEFAULT 0x0001
#define AFX_TOOLTIP_TYPE_TOOLBAR 0x0002
#define AFX_TOOLTIP_TYPE_TAB 0x0004
#define AFX_TOOLTIP_TYPE_MINIFRAME 0x0008
#define AFX_TOOLTIP_TYPE_DOCKBAR 0x0010
#define AFX_TOOLTIP_TYPE_EDIT 0x0020
#define AFX_TOOLTIP_TYPE_BUTTON 0x0040
#define AFX_TOOLTIP_TYPE_TOOLBOX 0x0080
#define AFX_TOOLTIP_TYPE_PLANNER 0x0100
#define AFX_TOOLTIP_TYPE_RIBBON 0x0200
#define AFX_TOOLTIP_TYPE_CAPTIONBAR 0x0400
#define AFX_TOOLTIP_TYPES 11
#define AFX_TOOLTIP_TYPE_ALL 0xFFFF

class CTooltipManager : public CObject {
 public:
  CTooltipManager();
  ~CTooltipManager() override;

  // For each kind in nTypes (AFX_TOOLTIP_TYPE_* bits): tips of that kind are made of class pRTC
  // (derived from CToolTipCtrl; null: CMFCToolTipCtrl) and, when that is a CMFCToolTipCtrl,
  // given pParams (copied; null: the defaults).
  void SetTooltipParams(UINT nTypes, CRuntimeClass* pRTC = nullptr, CMFCToolTipInfo* pParams = nullptr);
  // The class and parameters of one kind (a single AFX_TOOLTIP_TYPE_* bit).
  CRuntimeClass* GetTooltipClass(UINT nType) const;
  const CMFCToolTipInfo* GetTooltipParams(UINT nType) const;

  // Makes and creates the tip of a window: of the application manager's class for nType, or a
  // plain CToolTipCtrl without a manager. FALSE (and pToolTip null) when it cannot be made.
  static BOOL CreateToolTip(CToolTipCtrl*& pToolTip, CWnd* pWndParent, UINT nType);
  // Destroys a tip made by CreateToolTip and clears the pointer.
  static void DeleteToolTip(CToolTipCtrl*& pToolTip);

 private:
  CRuntimeClass* m_classes[AFX_TOOLTIP_TYPES] = {};
  CMFCToolTipInfo m_params[AFX_TOOLTIP_TYPES];
  BOOL m_hasParams[AFX_TOOLTIP_TYPES] = {};
};

// The application's tooltip manager (CWinAppEx::InitTooltipManager), or null.
extern CTooltipManager* afxTooltipManager;
