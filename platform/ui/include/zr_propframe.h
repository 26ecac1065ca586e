// A modal property frame: a dialog with a tab control that hosts the property pages of objects,
// OK, Cancel, Apply and Help, sized to its largest page; the site of its pages.
//
// The dialog (a template or a resource) holds the tab control kTab and the buttons IDOK,
// IDCANCEL, kApply and kHelp; the frame moves and sizes them to the pages.
#pragma once

#include <string>
#include <vector>

#include <ocidl.h>

#include <windows.h>

#include "win32/dialog.h"

namespace zr::ui {

// The layout of a dialog of pages under a tab control, shared by the property frames and sheets:
// the tab control is sized so that its display area measures area (pixels), the dialog grows by
// as much and the buttons (ids, missing ones skipped) move with its bottom-right corner. Answers
// the display area in the dialog's client coordinates.
RECT LayoutPagesUnderTab(HWND dialog, HWND tab, SIZE area, const int* buttons, size_t count);
// A child's rectangle in its dialog's client coordinates.
RECT DialogChildRect(HWND dialog, HWND child);

class PropertyFrame : public IPropertyPageSite {
 public:
  static constexpr int kTab = 12320;
  static constexpr int kApply = 101;
  static constexpr int kHelp = 104;
  // The smallest page area in pixels.
  static constexpr int kMinPageWidth = 354;
  static constexpr int kMinPageHeight = 207;

  // One reference for the creator.
  PropertyFrame();

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  // IPropertyPageSite
  STDMETHODIMP OnStatusChange(DWORD dwFlags) override;
  STDMETHODIMP GetLocaleID(LCID* pLocaleID) override;
  STDMETHODIMP GetPageContainer(IUnknown** ppUnk) override;
  STDMETHODIMP TranslateAccelerator(MSG* pMsg) override;

  // A copy of the caption; "Properties" for null. The window's caption follows at once.
  void SetTitle(const char16_t* title);
  const std::u16string& Title() const { return title_; }
  // About pages (titles with "About", "about" or "ABOUT") are hidden among two or more pages
  // unless this is on (the default).
  void SetShowAboutPages(bool show) { showAbout_ = show; }
  // Makes the page of class clsid in process, sites it and gives it the objects. The failure
  // of any step is answered and the page left out.
  HRESULT AddPage(IUnknown* object, REFCLSID clsid) { return AddPage(1, &object, clsid); }
  HRESULT AddPage(ULONG count, IUnknown** objects, REFCLSID clsid);
  size_t PageCount() const { return pages_.size(); }
  // Takes the objects from every page, the site from every page, and releases them.
  void ReleasePages();

  // Runs the frame modally on a dialog resource of a module, or on the frame's own template
  // (DefaultTemplate). IDOK or IDCANCEL; -1 when the dialog could not be made.
  INT_PTR DoModal(HINSTANCE module, LPCSTR templateName, HWND owner);
  INT_PTR DoModal(const DLGTEMPLATE* dialog, HWND owner);
  static const DLGTEMPLATE* DefaultTemplate();
  // Where the dialog's top-left corner goes on the screen when it starts (else the template's).
  void SetPosition(POINT screen) {
    position_ = screen;
    placed_ = true;
  }

  // The dialog while it runs.
  HWND Window() const { return hwnd_; }
  // The pages that have a tab, in tab order.
  const std::vector<IPropertyPage*>& ShownPages() const { return shown_; }

 protected:
  virtual ~PropertyFrame();

 private:
  static INT_PTR CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  BOOL OnInitDialog();
  BOOL OnCommand(int id);
  void OnTabNotify(UINT code);
  IPropertyPage* CurrentPage() const;
  bool AnyShownPageDirty() const;
  void ApplyDirtyPages();
  void DeactivatePages();
  void UpdateApply();
  void UpdateHelp();

  ULONG refs_ = 1;
  HWND hwnd_ = nullptr;
  std::u16string title_ = u"Properties";
  bool showAbout_ = true;
  std::vector<IPropertyPage*> pages_;
  std::vector<IPropertyPage*> shown_;
  std::vector<IPropertyPage*> active_;
  LCID locale_ = 0;
  POINT position_{0, 0};
  bool placed_ = false;
};

// The frame's own dialog, in the header: a module may name it among its resources without
// calling into this layer.
inline constexpr DLGITEMTEMPLATE kPropertyFrameItems[] = {
    {.style = WS_VISIBLE | WS_TABSTOP, .x = 7, .y = 7, .cx = 232, .cy = 122, .id = PropertyFrame::kTab,
     .windowClass = "SysTabControl32", .title = "Tab1"},
    {.style = WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP, .x = 21, .y = 136, .cx = 50, .cy = 14, .id = IDOK,
     .windowClass = "Button", .title = "OK"},
    {.style = WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, .x = 77, .y = 136, .cx = 50, .cy = 14, .id = IDCANCEL,
     .windowClass = "Button", .title = "Cancel"},
    {.style = WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, .x = 133, .y = 136, .cx = 50, .cy = 14, .id = PropertyFrame::kApply,
     .windowClass = "Button", .title = "&Apply"},
    {.style = WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, .x = 189, .y = 136, .cx = 50, .cy = 14, .id = PropertyFrame::kHelp,
     .windowClass = "Button", .title = "&Help"}};

inline constexpr DLGTEMPLATE kPropertyFrameTemplate = {
    .style = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU,
    .cdit = 5, .x = 30, .y = 30, .cx = 246, .cy = 157, .title = "Properties", .pointsize = 8,
    .typeface = "MS Sans Serif", .items = kPropertyFrameItems};

inline const DLGTEMPLATE* PropertyFrame::DefaultTemplate() { return &kPropertyFrameTemplate; }

}  // namespace zr::ui
