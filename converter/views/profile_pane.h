// The profile pane: the current device profile's picture and texts, stepping to the previous or
// next profile, the menu of every profile of the database (built from a menu template and the
// profiles' categories) and, for profiles with size options, the output size. A choice reaches
// the tasks only through the controller's SelectProfile; the pane refreshes itself from the
// controller's current-profile-changed message.
#pragma once

#include <XTButton.h>
#include <afxbutton.h>
#include <afxtempl.h>
#include <afxwin.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "app/app_ctrl.h"
#include "core/enumeration.h"
#include "core/property.h"
#include "core/view.h"
#include "model/profiles/profile.h"
#include "model/profiles/profiles_storage.h"
#include "ui/bitmap_ctrl.h"
#include "ui/form_views.h"
#include "ui/small_controls.h"
#include "views/panes_combo.h"
#include "views/panes_resource.h"

class CQVCONVProfileView : public CZRHelpFormView, public CZRSmartModelView<CQVConvAppCtrl> {
  DECLARE_DYNCREATE(CQVCONVProfileView)

 public:
  // Loads the default picture and observes the profile database.
  CQVCONVProfileView();
  ~CQVCONVProfileView() override;

  // CZRView: after a model is attached.
  void OnModelChanged() override { OnModelAttached(); }
  void OnModelAttached();

  // The controller's current-profile-changed and the database's profiles-changed messages.
  void OnCurrentProfileChanged(ISubject*, IMessage*);
  void OnProfilesChanged(ISubject*, IMessage*);
  DECLARE_ZRNOTIFY_MAP()

  // What the settings pane calls whenever it is shown.
  void RefreshSizeChoice();
  // True while a load of the current profile waits for the message loop.
  bool IsProfileLoadPending() const { return m_bLoadPending; }

  void ShowCurrentProfileInfo();
  void RebuildProfileMenu();
  void LoadCurrentProfile();
  void UpdateSizeCombo();

  // Menu commands: the profile of a command id of the menu (13003 and up), through the
  // controller; ids the menu does not hold do nothing.
  void OnProfileCommand(UINT id);
  afx_msg void OnNextProfile();
  afx_msg void OnPreviousProfile();

  // ---- what the tests and the hosts look at ----
  CMenu& GetProfileMenu() { return m_profileMenu; }
  CZRMenuButton& GetMenuButton() { return m_menuButton; }
  CZRBitmapCtrl& GetPicture() { return m_picture; }
  CZRGDIPLabelCtrl& GetNameLabel() { return m_label; }
  CZRComboBox& GetSizeCombo() { return m_sizeCombo; }
  CMFCButton& GetNextButton() { return m_next; }
  CMFCButton& GetPreviousButton() { return m_previous; }
  CXTButton& GetNextSizeButton() { return m_nextSize; }
  CXTButton& GetPreviousSizeButton() { return m_previousSize; }
  SmartPtr<CQVProfProfile> GetCurrentProfile() const { return m_currentProfile; }
  IZREnumeration<int>* GetSizeList() { return m_sizeList.Get(); }
  CZRGDIPBmp* GetDefaultPicture() { return m_defaultPicture.Get(); }
  // The menu command id of a profile name (0 when the menu lacks it) and the reverse.
  UINT GetProfileCommandId(LPCSTR name);
  CString GetProfileNameOfCommand(UINT id);
  int GetProfileCommandCount() const { return static_cast<int>(m_commandMap.GetCount()); }
  UINT GetLastCommandId() const { return m_nLastCommandId; }

  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  // Observes the profile database on behalf of the pane (the pane's own observer part is the
  // controller's view).
  class CProfilesObserver : public CNoRefCountImpl<CZRObserverDispatcher> {
   public:
    explicit CProfilesObserver(CQVCONVProfileView* view) : m_pView(view) {}
    void OnProfilesChanged(ISubject* subject, IMessage* message) { m_pView->OnProfilesChanged(subject, message); }
    DECLARE_ZRNOTIFY_MAP()

   private:
    CQVCONVProfileView* m_pView;
  };

  typedef std::vector<SmartPtr<CQVProfProfileInfo>> InfoArray;

  void OnInitialUpdate() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  // ---- the profile menu ----
  void ClearProfileMenu();
  void BuildProfileMenu(CMenu& menu, CMenu& templateMenu, const InfoArray& infos);
  void FillFamilyFromTemplate(CMenu& popup, CMenu& templatePopup, const InfoArray& familyInfos);
  void AddProfileMenuItem(CMenu& menu, CQVProfProfileInfo* info);
  void MarkCurrentProfileItem();
  // A compatible profile of the menu at the id (greyed items are not chosen).
  bool IsSelectableCommand(UINT id);
  void StepProfile(int direction);
  void SetSize(int code);
  void StepSize(int direction);

  // Loads the current profile and shows its size choice; while the top-level window is still
  // hidden (the program starting) that is posted to the message loop, which at start-up runs once
  // the window has been shown, since reading a profile asks the library about its compressors.
  void LoadSizeChoice();
  afx_msg LRESULT OnLoadPending(WPARAM, LPARAM);
  afx_msg void OnSizeSelected();
  afx_msg void OnNextSize();
  afx_msg void OnPreviousSize();
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

  CZRMenuButton m_menuButton;
  CMenu m_profileMenu;
  CZRBitmapCtrl m_picture;
  CZRGDIPLabelCtrl m_label;
  CMFCButton m_next;
  CMFCButton m_previous;
  CXTButton m_nextSize;
  CXTButton m_previousSize;
  CZRComboBox m_sizeCombo;
  bool m_bLoadPending = false;
  CMap<int, int, CString, LPCSTR> m_commandMap;
  // Profile name, folded (names compare without case), -> command id.
  std::unordered_map<std::u32string, int> m_nameMap;
  UINT m_nLastCommandId = ID_QV_PROFILE_FIRST;
  SmartPtr<CZREnumeration<int>> m_sizeList;
  SmartPtr<CQVProfProfile> m_currentProfile;
  SmartPtr<CZRGDIPBmp> m_defaultPicture;
  // The database observed (the one of the process when the pane was made).
  SmartPtr<CQVProfProfilesStorage> m_profiles;
  CProfilesObserver m_profilesObserver;
};
