// The profile pane: the current profile's picture and texts, the profile menu, stepping through
// the profiles and the size choice of device profiles.
#include "views/profile_pane.h"

#include "core/exception.h"
#include "core/shell_utils.h"
#include "model/profiles/profile_queries.h"
#include "model/profiles/profiles_storage.h"
#include "model/target_format.h"
#include "model/target_meta_options.h"
#include "views/output_pane.h"

// Shows the current profile and lets the user change it by menu, arrow buttons or arrow keys.
// RebuildProfileMenu gives each profile a command id and records it in m_commandMap (id to name)
// and m_nameMap (folded name to id). A choice travels as such an id through OnCommand to
// OnProfileCommand, which asks the model to select the profile; messages from the model and from
// the profile storage refresh the pane. The size choice edits m_currentProfile, which
// LoadCurrentProfile must have set first, and saves it in the storage.
IMPLEMENT_DYNCREATE(CQVCONVProfileView, CFormView)

// Posted to the pane: the load of the current profile put off while the window was hidden.
static constexpr UINT WM_QV_PROFILE_LOAD_PENDING = WM_APP + 0x51;

// The profiles' own commands have no entry here, because their number is known only at run time;
// OnCommand picks them out.
BEGIN_MESSAGE_MAP(CQVCONVProfileView, CZRHelpFormView)
ON_BN_CLICKED(IDC_QV_PROFILE_NEXT, OnNextProfile)
ON_BN_CLICKED(IDC_QV_PROFILE_PREVIOUS, OnPreviousProfile)
ON_CBN_SELCHANGE(IDC_QV_PROFILE_SIZE, OnSizeSelected)
ON_BN_CLICKED(IDC_QV_PROFILE_NEXT_SIZE, OnNextSize)
ON_BN_CLICKED(IDC_QV_PROFILE_PREVIOUS_SIZE, OnPreviousSize)
ON_WM_ERASEBKGND()
ON_WM_DESTROY()
ON_MESSAGE(WM_QV_PROFILE_LOAD_PENDING, OnLoadPending)
END_MESSAGE_MAP()

BEGIN_ZRNOTIFY_MAP(CQVCONVProfileView)
ZRNOTIFY_HANDLER(ZRMSG_APPCTRL_PROFILE_CHANGED, OnCurrentProfileChanged)
END_ZRNOTIFY_MAP()

BEGIN_ZRNOTIFY_MAP(CQVCONVProfileView::CProfilesObserver)
ZRNOTIFY_HANDLER(ProfilesChanged, OnProfilesChanged)
END_ZRNOTIFY_MAP()

namespace {

// The kit's button style flags of the size buttons.
constexpr DWORD kSizeButtonStyle = 0x21;

void Report(CZRException& e) { ReportException(&e); }

// Runs a step; a failure is shown in a message box ("Unknown error occurred" without a text).
template <class F>
bool Reported(F step) {
  // True means that the step did not throw. A step that returns early also counts as done, so
  // callers cannot tell "nothing to do" from "stored".
  try {
    step();
    return true;
  } catch (CZRException& e) {
    Report(e);
  } catch (CException* e) {
    // The text is copied out before Delete, because MFC throws pointers and the exception may be
    // gone afterwards.
    char text[512] = {};
    e->GetErrorMessage(text, sizeof text);
    e->Delete();
    CZRException wrapped(text);
    Report(wrapped);
  } catch (...) {
    ReportException(nullptr);
  }
  return false;
}

// The one test behind greyed menu items, stepping and menu commands, so the three cannot disagree.
// Null counts as not selectable.
bool IsSelectable(CQVProfProfileInfo* info) { return info != nullptr && info->IsCompatible(TRUE, TRUE, TRUE); }

}  // namespace

// The storage is observed from here on, before there is a window. Its message can therefore arrive
// early, and the methods it leads to check their window handles first.
CQVCONVProfileView::CQVCONVProfileView()
    : CZRHelpFormView(IDD_QV_PROFILE_PANE), m_sizeList(new CZREnumeration<int>), m_profilesObserver(this) {
  m_defaultPicture = new CZRGDIPBmp;
  m_defaultPicture->LoadPng(IDP_QV_PROFILE_DEFAULT_PICTURE);
  // The number of hash buckets, not a limit on the number of profiles. It has to be set while the
  // map is still empty.
  m_commandMap.InitHashTable(17);
  m_profiles = GetProfilesStorage();
  m_profiles->Attach(&m_profilesObserver);
}

CQVCONVProfileView::~CQVCONVProfileView() {
  // The observer is a member of the view, so the storage must let go of it before the view's
  // memory goes.
  if (!m_profiles.IsNull()) m_profiles->Detach(&m_profilesObserver);
  // Covers a view whose window was never created and which therefore never saw OnDestroy.
  SetModel(nullptr);
}

// ---- set-up ----

void CQVCONVProfileView::DoDataExchange(CDataExchange* pDX) {
  CZRHelpFormView::DoDataExchange(pDX);
  // The label stands for all seven controls: once it has a window, the first exchange has run and
  // later ones skip this block.
  if (m_label.GetSafeHwnd() == nullptr) {
    DDX_Control(pDX, IDC_QV_PROFILE_NAME, m_label);
    m_label.SetBackColor(kQVPaneColor);
    DDX_Control(pDX, IDC_QV_PROFILE_PICTURE, m_picture);
    m_picture.SetBackColor(kQVPaneColor);
    DDX_Control(pDX, IDC_QV_PROFILE_NEXT, m_next);
    DDX_Control(pDX, IDC_QV_PROFILE_PREVIOUS, m_previous);
    DDX_Control(pDX, IDC_QV_PROFILE_NEXT_SIZE, m_nextSize);
    DDX_Control(pDX, IDC_QV_PROFILE_PREVIOUS_SIZE, m_previousSize);
    DDX_Control(pDX, IDC_QV_PROFILE_SIZE, m_sizeCombo);
  }
  // The menu must exist before the button is given its address. From then on the same menu object
  // is emptied and refilled, never replaced, so the button's pointer stays good.
  if (m_profileMenu.GetSafeHmenu() == nullptr) m_profileMenu.CreatePopupMenu();
  if (m_menuButton.GetSafeHwnd() == nullptr) m_menuButton.AttachButton(IDC_QV_PROFILE_MENU_BUTTON, this, &m_profileMenu);
}

void CQVCONVProfileView::OnInitialUpdate() {
  // The base class runs the first data exchange, which connects the control members to their
  // windows; the settings below need that.
  CZRHelpFormView::OnInitialUpdate();
  struct Arrow {
    CMFCButton& button;
    UINT bitmap;
    LPCSTR tip;
  } arrows[] = {{m_next, IDB_QV_PROFILE_NEXT, "Next Profile"}, {m_previous, IDB_QV_PROFILE_PREVIOUS, "Previous Profile"}};
  for (Arrow& a : arrows) {
    a.button.SetImage(a.bitmap);
    // Measures the image, so it has to follow SetImage.
    a.button.SizeToContent();
    a.button.m_nFlatStyle = CMFCButton::BUTTONSTYLE_NOBORDERS;
    a.button.m_bTransparent = TRUE;
    a.button.SetTooltip(a.tip);
  }
  m_nextSize.SetXButtonStyle(kSizeButtonStyle);
  m_previousSize.SetXButtonStyle(kSizeButtonStyle);
  // A model attached before the window existed could not fill the menu, since OnModelAttached
  // returns without a window. This makes up for it.
  RebuildProfileMenu();
}

BOOL CQVCONVProfileView::OnEraseBkgnd(CDC* pDC) { return QVPaneEraseBackground(this, pDC); }

void CQVCONVProfileView::OnDestroy() {
  // The model is let go first, while the controls still exist.
  SetModel(nullptr);
  CZRHelpFormView::OnDestroy();
}

BOOL CQVCONVProfileView::PreTranslateMessage(MSG* pMsg) {
  // A posted WM_COMMAND with notification code 0 looks like BN_CLICKED, so the keys end in the
  // same handlers as the arrow buttons. The key is not swallowed: it still goes on to the base
  // class.
  if (pMsg->message == WM_KEYDOWN && m_hWnd != nullptr) {
    if (pMsg->wParam == VK_RIGHT) PostMessage(WM_COMMAND, IDC_QV_PROFILE_NEXT, 0);
    if (pMsg->wParam == VK_LEFT) PostMessage(WM_COMMAND, IDC_QV_PROFILE_PREVIOUS, 0);
  }
  return CZRHelpFormView::PreTranslateMessage(pMsg);
}

BOOL CQVCONVProfileView::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Menu commands of the profiles: every id the menu handed out, however many profiles there are.
  const UINT id = LOWORD(wParam);
  // Code 0 without a control handle marks a menu command. The lower bound is exclusive because the
  // first id given out is ID_QV_PROFILE_FIRST + 1; with an empty menu both bounds are equal and no
  // id matches.
  if (HIWORD(wParam) == 0 && lParam == 0 && id > ID_QV_PROFILE_FIRST && id <= m_nLastCommandId) {
    OnProfileCommand(id);
    return TRUE;
  }
  return CZRHelpFormView::OnCommand(wParam, lParam);
}

// ---- the model ----

void CQVCONVProfileView::OnModelAttached() {
  if (m_hWnd == nullptr) return;
  ShowCurrentProfileInfo();
  RebuildProfileMenu();
  LoadSizeChoice();
}

void CQVCONVProfileView::OnCurrentProfileChanged(ISubject*, IMessage*) {
  ShowCurrentProfileInfo();
  RebuildProfileMenu();
  LoadSizeChoice();
}

// Unlike a change of the current profile, this keeps the loaded m_currentProfile and its size list
// and only selects the size again.
void CQVCONVProfileView::OnProfilesChanged(ISubject*, IMessage*) {
  ShowCurrentProfileInfo();
  RebuildProfileMenu();
  UpdateSizeCombo();
}

void CQVCONVProfileView::RefreshSizeChoice() { LoadSizeChoice(); }

// Loads at once when the top-level window is visible, otherwise by a posted message. If posting
// fails, it falls through and loads at once after all, so the choice is not lost.
void CQVCONVProfileView::LoadSizeChoice() {
  CWnd* top = m_hWnd != nullptr ? GetTopLevelParent() : nullptr;
  if (top != nullptr && !top->IsWindowVisible()) {
    // At most one message is under way, however often the profile changes while the window is
    // hidden.
    if (!m_bLoadPending) m_bLoadPending = PostMessage(WM_QV_PROFILE_LOAD_PENDING) != FALSE;
    if (m_bLoadPending) {
      // Until the load has run, no profile is held, so the combo box is hidden and the size
      // handlers do nothing.
      m_currentProfile = nullptr;
      UpdateSizeCombo();
      return;
    }
  }
  LoadCurrentProfile();
  UpdateSizeCombo();
}

LRESULT CQVCONVProfileView::OnLoadPending(WPARAM, LPARAM) {
  if (!m_bLoadPending) return 0;  // loaded since
  // Visibility is not tested again, so a window that is still hidden cannot make the message post
  // itself over and over.
  LoadCurrentProfile();
  UpdateSizeCombo();
  return 0;
}

void CQVCONVProfileView::ShowCurrentProfileInfo() {
  if (m_label.GetSafeHwnd() == nullptr) return;
  if (HasModel()) {
    const CString name = m_model->GetCurrentProfileName();
    // The model may still name a profile that has been deleted. It is then treated like no profile
    // at all, and the pane is blanked below instead of keeping the old texts.
    if (!name.IsEmpty() && m_profiles->ProfileExists(name)) {
      SmartPtr<CQVProfProfileInfo> info = m_profiles->GetProfileInfo(name);
      m_label.SetText(info->GetDisplayName(), info->GetDescription());
      SmartPtr<CZRGDIPBmp> image = info->GetImage();
      // A missing or empty image gives way to the default picture; null is tested first.
      m_picture.SetBitmap(image.IsNull() || image->IsEmpty() ? m_defaultPicture.Get() : image.Get());
      return;
    }
  }
  m_label.ClearText();
  m_picture.ClearBitmap();
}

// ---- the profile menu ----

void CQVCONVProfileView::ClearProfileMenu() {
  // Menu, id counter and both maps are reset together. StepProfile relies on the ids running
  // without gaps from ID_QV_PROFILE_FIRST + 1.
  if (m_profileMenu.GetSafeHmenu() != nullptr) RemoveAllMenuItems(m_profileMenu);
  m_nLastCommandId = ID_QV_PROFILE_FIRST;
  m_commandMap.RemoveAll();
  m_nameMap.clear();
}

void CQVCONVProfileView::RebuildProfileMenu() {
  if (m_hWnd == nullptr || !HasModel() || m_profileMenu.GetSafeHmenu() == nullptr) return;
  InfoArray infos;
  m_profiles->GetProfileInfos(infos);
  CMenu loaded;
  // The template is loaded before the old menu is cleared, so a failed load leaves the old menu
  // and its ids working.
  if (!loaded.Attach(::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(IDR_QV_PROFILE_MENU_TEMPLATE)))) return;
  // The resource is a menu bar; the families are in its first pop-up.
  CMenu* templateMenu = loaded.GetSubMenu(0);
  ClearProfileMenu();
  if (templateMenu != nullptr) BuildProfileMenu(m_profileMenu, *templateMenu, infos);
  // Comes last, since it needs the ids just given out. The rebuilt items carry no older mark.
  MarkCurrentProfileItem();
}

void CQVCONVProfileView::AddProfileMenuItem(CMenu& menu, CQVProfProfileInfo* info) {
  const CString name = info->GetName();
  // A profile can match several template entries. The first one places it, later ones are ignored,
  // and so each profile has one id.
  if (m_nameMap.count(ZRFoldText(name)) != 0) return;
  CString text = info->GetDisplayName();
  const CString description = info->GetDescription();
  if (!description.IsEmpty()) text.Format("%s - %s", static_cast<LPCSTR>(info->GetDisplayName()),
                                          static_cast<LPCSTR>(description));
  // Only the first line of a longer description fits a menu item: "A - B\nC" becomes "A - B".
  const int newline = text.Find('\n');
  if (newline >= 0) text = text.Left(newline);
  // Counted up before use, so ID_QV_PROFILE_FIRST itself is never given out.
  const UINT id = ++m_nLastCommandId;
  m_commandMap.SetAt(static_cast<int>(id), name);
  m_nameMap[ZRFoldText(name)] = static_cast<int>(id);
  // Profiles that take no kind of source stay in the menu, greyed and not choosable.
  menu.AppendMenu(MF_STRING | (IsSelectable(info) ? MF_ENABLED : MF_GRAYED), id, text);
}

void CQVCONVProfileView::FillFamilyFromTemplate(CMenu& popup, CMenu& templatePopup, const InfoArray& familyInfos) {
  RemoveAllMenuItems(popup);
  const int count = static_cast<int>(templatePopup.GetMenuItemCount());
  for (int i = 0; i < count; ++i) {
    // Must come before the state test: a submenu's item count sits in the high byte, so one with 8
    // items gives 0x800, which is MF_SEPARATOR.
    if (templatePopup.GetSubMenu(i) != nullptr) continue;
    if (templatePopup.GetMenuState(static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) {
      popup.AppendMenu(MF_SEPARATOR);
      continue;
    }
    CString text;
    templatePopup.GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
    std::vector<int> indexes;
    // A template entry is a search text, not a finished item: it may bring in several profiles or
    // none.
    SearchProfiles(familyInfos, indexes, text);
    for (int index : indexes) AddProfileMenuItem(popup, familyInfos[static_cast<size_t>(index)].Get());
  }
}

// Ids follow the order in which items are added, not their place in the menu. A profile put into
// an earlier submenu by the third pass gets a later id, and so StepProfile reaches it later too.
void CQVCONVProfileView::BuildProfileMenu(CMenu& menu, CMenu& templateMenu, const InfoArray& infos) {
  // Serves as a list of work left: a category is taken off once it has its submenu, and the second
  // pass handles what remains.
  CStringArray categories;
  ListCategories(infos, categories);

  // The device families of the template, in the template's order, each a submenu titled with
  // its category and grouped by the template's separators.
  const int count = static_cast<int>(templateMenu.GetMenuItemCount());
  for (int i = 0; i < count; ++i) {
    // A submenu's state holds its item count in the high byte: ask for the submenu first.
    CMenu* templatePopup = templateMenu.GetSubMenu(i);
    if (templatePopup == nullptr) {
      if (templateMenu.GetMenuState(static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) menu.AppendMenu(MF_SEPARATOR);
      continue;
    }
    CString family;
    templateMenu.GetMenuString(static_cast<UINT>(i), family, MF_BYPOSITION);
    const INT_PTR found = FindEntryContainingNoCase(family, categories);
    // A family without a matching category gets no submenu, so the menu shows no empty device
    // families.
    if (found < 0) continue;
    InfoArray familyInfos;
    SelectProfilesByCategory(infos, familyInfos, family);
    CMenu popup;
    popup.CreatePopupMenu();
    FillFamilyFromTemplate(popup, *templatePopup, familyInfos);
    // Detach hands the submenu over to the parent menu. Without it the local CMenu would destroy
    // the submenu at the end of the loop body.
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(popup.Detach()), categories[found]);
    categories.RemoveAt(found);
  }

  // The other categories, in their order.
  for (INT_PTR c = 0; c < categories.GetSize(); ++c) {
    InfoArray members;
    SelectProfilesByCategory(infos, members, categories[c]);
    CMenu popup;
    popup.CreatePopupMenu();
    for (auto& info : members) AddProfileMenuItem(popup, info.Get());
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(popup.Detach()), categories[c]);
  }

  // What the template's families left out: into the submenu of its category, else the top.
  for (auto& info : infos) {
    // m_nameMap tells which profiles the passes above have placed.
    if (m_nameMap.count(ZRFoldText(info->GetName())) != 0) continue;
    CMenu* target = &menu;
    const int top = static_cast<int>(menu.GetMenuItemCount());
    for (int i = 0; i < top; ++i) {
      CString text;
      menu.GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
      CMenu* sub = menu.GetSubMenu(i);
      if (sub != nullptr && text.CompareNoCase(info->GetCategory()) == 0) {
        target = sub;
        break;
      }
    }
    AddProfileMenuItem(*target, info.Get());
  }

  // Submenus that hold no profile go; then the separators left over.
  for (int i = static_cast<int>(menu.GetMenuItemCount()) - 1; i >= 0; --i) {
    // The loop runs backwards so that deleting an item does not shift the ones still to be
    // visited.
    CMenu* sub = menu.GetSubMenu(i);
    if (sub == nullptr) continue;
    // Done before the count, so that a submenu left with nothing but separators can count as
    // empty.
    RemoveRedundantSeparators(*sub);
    if (sub->GetMenuItemCount() == 0) menu.DeleteMenu(static_cast<UINT>(i), MF_BYPOSITION);
  }
  // Has to be last: deleting submenus can bring separators next to each other or to the ends.
  RemoveRedundantSeparators(menu);
}

void CQVCONVProfileView::MarkCurrentProfileItem() {
  if (!HasModel()) return;
  const UINT id = GetProfileCommandId(m_model->GetCurrentProfileName());
  // Id 0 means that the profile is not in the menu; the counter starts above it.
  if (id == 0) return;
  // The item is in the top level or in one of its submenus.
  const int top = static_cast<int>(m_profileMenu.GetMenuItemCount());
  // For a submenu GetMenuItemID returns -1, which matches no profile, so this loop finds plain
  // items only.
  for (int i = 0; i < top; ++i)
    if (m_profileMenu.GetMenuItemID(i) == id) {
      m_profileMenu.SetDefaultItem(id, FALSE);
      return;
    }
  for (int i = 0; i < top; ++i) {
    CMenu* sub = m_profileMenu.GetSubMenu(i);
    if (sub == nullptr) continue;
    const int n = static_cast<int>(sub->GetMenuItemCount());
    for (int k = 0; k < n; ++k)
      if (sub->GetMenuItemID(k) == id) {
        sub->SetDefaultItem(id, FALSE);
        return;
      }
  }
}

// Looks the name up in folded form, just as AddProfileMenuItem stored it. Null and unknown names
// give 0.
UINT CQVCONVProfileView::GetProfileCommandId(LPCSTR name) {
  if (name == nullptr) return 0;
  const auto found = m_nameMap.find(ZRFoldText(name));
  return found == m_nameMap.end() ? 0 : static_cast<UINT>(found->second);
}

CString CQVCONVProfileView::GetProfileNameOfCommand(UINT id) {
  CString name;
  // An unknown id leaves the name empty.
  m_commandMap.Lookup(static_cast<int>(id), name);
  return name;
}

bool CQVCONVProfileView::IsSelectableCommand(UINT id) {
  CString name;
  if (!m_commandMap.Lookup(static_cast<int>(id), name)) return false;
  // The menu can be older than the storage, so the profile's existence is checked before its info
  // is fetched.
  if (!m_profiles->ProfileExists(name)) return false;
  return IsSelectable(m_profiles->GetProfileInfo(name).Get());
}

void CQVCONVProfileView::OnProfileCommand(UINT id) {
  if (!HasModel()) return;
  CString name;
  if (!m_commandMap.Lookup(static_cast<int>(id), name)) return;
  // A profile gone from the database, or one that takes no source, is not chosen.
  if (!IsSelectableCommand(id)) return;
  // The selection can send messages back into this view, which then rebuild the menu and clear the
  // maps. The name is therefore a copy, and the local pointer keeps the controller alive during
  // the call.
  SmartPtr<CQVConvAppCtrl> ctrl = m_model;
  ctrl->SelectProfile(name);
}

void CQVCONVProfileView::StepProfile(int direction) {
  if (!HasModel()) return;
  const UINT current = GetProfileCommandId(m_model->GetCurrentProfileName());
  if (current == 0) return;
  const int n = static_cast<int>(m_commandMap.GetCount());
  // This range holds because every added item takes the next id and one map entry, so the count
  // gives the last id.
  const UINT first = ID_QV_PROFILE_FIRST + 1, last = ID_QV_PROFILE_FIRST + static_cast<UINT>(n);
  UINT candidate = current;
  // Tries each of the other profiles once, wrapping around at the ends. With 5 profiles and the
  // third current, a step forward tries the fourth, fifth, first and second; with a single profile
  // nothing happens.
  for (int step = 1; step < n; ++step) {
    if (direction > 0)
      candidate = candidate >= last ? first : candidate + 1;
    else
      candidate = candidate <= first ? last : candidate - 1;
    if (IsSelectableCommand(candidate)) {
      // Posted rather than called, so the choice takes the same way as a menu command and the
      // button's handler has returned before the menu is rebuilt.
      PostMessage(WM_COMMAND, candidate, 0);
      return;
    }
  }
}

void CQVCONVProfileView::OnNextProfile() { StepProfile(+1); }
void CQVCONVProfileView::OnPreviousProfile() { StepProfile(-1); }

// ---- the size choice ----

void CQVCONVProfileView::LoadCurrentProfile() {
  // Cleared first, so that a message still in the queue finds nothing left to do.
  m_bLoadPending = false;
  if (m_sizeCombo.GetSafeHwnd() == nullptr) return;
  // Set only by the last line of the step. An early return and an exception both leave it false
  // and lead to the emptied, disabled controls below.
  bool sizes = false;
  Reported([&] {
    if (!HasModel()) return;
    const CString name = m_model->GetCurrentProfileName();
    if (name.IsEmpty() || !m_profiles->ProfileExists(name)) return;
    SmartPtr<CQVProfProfileInfo> info = m_profiles->GetProfileInfo(name);
    // Dropped before the new one is loaded; if that throws, the previous profile cannot be edited
    // by mistake.
    m_currentProfile = nullptr;
    if (info->GetAllowSizeChoice()) m_currentProfile = m_profiles->GetProfile(info->GetName());
    if (m_currentProfile.IsNull()) return;
    SmartPtr<CQVCONVTargetFormat> format = m_currentProfile->GetTargetFormat();
    if (!format->HasMetaOptions()) return;
    // The list is reused from profile to profile, so the old sizes have to go before the new ones
    // are filled in.
    m_sizeList->RemoveAll();
    format->GetMetaOptions()->FillSizes(*m_sizeList);
    CZRComboBox::FillFromEnumeration(m_sizeCombo, m_sizeList.Get());
    CZRComboBox::AdjustDroppedWidth(m_sizeCombo);
    m_nextSize.EnableWindow(TRUE);
    m_previousSize.EnableWindow(TRUE);
    sizes = true;
  });
  if (sizes) return;
  m_sizeCombo.ResetContent();
  m_sizeCombo.EnableWindow(FALSE);
  m_nextSize.EnableWindow(FALSE);
  m_previousSize.EnableWindow(FALSE);
}

void CQVCONVProfileView::UpdateSizeCombo() {
  if (m_sizeCombo.GetSafeHwnd() == nullptr) return;
  bool shown = false;
  Reported([&] {
    if (m_currentProfile.IsNull()) return;
    SmartPtr<CQVCONVTargetFormat> format = m_currentProfile->GetTargetFormat();
    if (!format->HasMetaOptions()) return;
    // The combo box items carry an index into m_sizeList as their data, not the size code, so the
    // code is translated first.
    const int index = m_sizeList->Find(format->GetMetaOptions()->GetSize());
    CZRComboBox::SelectItemByData(m_sizeCombo, static_cast<DWORD_PTR>(index));
    shown = true;
  });
  // Without a loaded profile, without meta options or after an error there is no size to show, and
  // the combo box disappears.
  m_sizeCombo.ShowWindow(shown ? SW_SHOW : SW_HIDE);
  m_nextSize.ShowWindow(SW_HIDE);
  m_previousSize.ShowWindow(SW_HIDE);
}

// Needs a loaded profile whose format has meta options. Errors are left to the caller, so it must
// run inside Reported, as both callers do.
void CQVCONVProfileView::SetSize(int code) {
  SmartPtr<CQVCONVTargetFormat> format = m_currentProfile->GetTargetFormat();
  format->GetMetaOptions()->SetSize(code);
  m_profiles->SaveProfile(m_currentProfile.Get());
}

void CQVCONVProfileView::OnSizeSelected() {
  if (m_currentProfile.IsNull()) return;
  const bool stored = Reported([&] {
    const INT_PTR item = CZRComboBox::GetSelectedItemData(m_sizeCombo);
    // No item is selected. This counts as done and changes nothing.
    if (item < 0) return;
    SetSize(m_sizeList->GetValue(static_cast<int>(item)));
  });
  // After an error the combo box goes back to the size that m_currentProfile holds.
  if (!stored) UpdateSizeCombo();
}

void CQVCONVProfileView::StepSize(int direction) {
  if (m_currentProfile.IsNull()) return;
  const bool stored = Reported([&] {
    SmartPtr<CQVCONVTargetFormat> format = m_currentProfile->GetTargetFormat();
    if (!format->HasMetaOptions()) return;
    const int index = m_sizeList->Find(format->GetMetaOptions()->GetSize());
    // The profile's size is not in the list, so there is no neighbour to step to.
    if (index < 0) return;
    // Sizes do not wrap around as profiles do: with 4 sizes, index 3 stays put on a step forward,
    // since 3 < 3 is false.
    if (direction > 0 && index < m_sizeList->GetCount() - 1) SetSize(m_sizeList->GetValue(index + 1));
    if (direction < 0 && index >= 1) SetSize(m_sizeList->GetValue(index - 1));
  });
  if (!stored) UpdateSizeCombo();
}

void CQVCONVProfileView::OnNextSize() { StepSize(+1); }
void CQVCONVProfileView::OnPreviousSize() { StepSize(-1); }
