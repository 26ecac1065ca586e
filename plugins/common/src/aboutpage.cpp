// The About page of the Vorbis and AMR decoders.
#include "zr_aboutpage.h"

#include <shellapi.h>

#include <new>

#include "win32/help.h"
#include "win32/text.h"
#include "zr_filterhelp.h"

namespace {

// The text as a URL query value.
std::string AboutQueryEscape(const std::string& text) {
  // Iterating as unsigned char keeps bytes of 0x80 and up positive, so c >> 4 stays within 0 to 15
  // as an index into kHex. UTF-8 input is escaped byte by byte: a blank becomes %20 and the two
  // bytes C3 A9 become %C3%A9.
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

CAboutProperties::CAboutProperties(LPUNKNOWN outer, HRESULT* phr, Kind kind)
    : CBasePropertyPage(NAME("About Page"), outer, kind == Kind::Amr ? kAmrAboutDialog : kVorbisAboutDialog,
                        kAboutTitleString),
      m_kind(kind) {
  if (phr) *phr = S_OK;
}

CUnknown* WINAPI CAboutProperties::CreateAmrPage(LPUNKNOWN outer, HRESULT* phr) {
  auto* page = new (std::nothrow) CAboutProperties(outer, phr, Kind::Amr);
  // A failed nothrow allocation never reaches the constructor, so the error has to be stored here.
  if (!page && phr) *phr = E_OUTOFMEMORY;
  return page;
}

CUnknown* WINAPI CAboutProperties::CreateVorbisPage(LPUNKNOWN outer, HRESULT* phr) {
  auto* page = new (std::nothrow) CAboutProperties(outer, phr, Kind::Vorbis);
  if (!page && phr) *phr = E_OUTOFMEMORY;
  return page;
}

// Settles the product line, help topic and link that the other handlers read later. The default
// product line stays when there is no filter or it yields no name, and the topic then stays empty.
HRESULT CAboutProperties::OnConnect(IUnknown* object) {
  m_product = m_kind == Kind::Amr ? "Vorn Multimedia Component" : "Vorn Multimedia Processor";
  m_topic.clear();
  IBaseFilter* filter = nullptr;
  if (object && SUCCEEDED(object->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter))) && filter) {
    std::u16string name;
    IZMAVBase* base = nullptr;
    if (SUCCEEDED(filter->QueryInterface(IID_IZMAVBase, reinterpret_cast<void**>(&base))) && base) {
      BSTR text = nullptr;
      if (SUCCEEDED(base->GetName(&text)) && text) name = text;
      SysFreeString(text);
      base->Release();
    } else if (m_kind == Kind::Amr) {
      // Only an AMR filter without IZMAVBase falls back to its name in the filter graph; a GetName
      // that fails does not lead here.
      FILTER_INFO info{};
      if (SUCCEEDED(filter->QueryFilterInfo(&info))) {
        name = info.achName;
        // QueryFilterInfo hands out a counted reference to the graph, which would leak without
        // this release.
        if (info.pGraph) info.pGraph->Release();
      }
    }
    if (!name.empty()) {
      m_product = win32::Utf16ToUtf8(name);
      if (m_kind == Kind::Amr) m_topic = m_product;
    }
    filter->Release();
  }
  m_link = std::string(kMakerWebAddress) + "/adtk/vornportal.asp?SrcOrigin=" + AboutQueryEscape(m_product) +
           "&Dest=/video-codec.htm";
  return S_OK;
}

HRESULT CAboutProperties::OnActivate() {
  // Cursor and click state start afresh, so a press left over from an earlier activation cannot
  // open the link.
  m_handShown = false;
  m_linkPressed = false;
  if (m_kind == Kind::Amr) {
    InstallHelpHook(m_Dlg, m_topic.c_str());
    char text[512] = {};
    if (GetDlgItemTextA(m_Dlg, kAboutNotice, text, 512) > 0) {
      char out[512];
      ReplaceYearPlaceholder(out, text);
      SetDlgItemTextA(m_Dlg, kAboutNotice, out);
    }
  } else {
    SetControlYear(m_Dlg, kAboutNotice);
  }
  return S_OK;
}

HRESULT CAboutProperties::OnDeactivate() {
  // The hook sits on the parent frame, which is found through this dialog, so it must come off
  // while the dialog still exists.
  if (m_kind == Kind::Amr) RemoveHelpHook(m_Dlg);
  return S_OK;
}

INT_PTR CAboutProperties::OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SHOWWINDOW:
      SetDlgItemTextA(hwnd, kAboutProductLine, m_product.c_str());
      return 0;
    case WM_SETCURSOR: {
      // The high word of WM_SETCURSOR's lParam is the mouse message behind it, which lets this one
      // case track clicks on the link as well as the cursor.
      UINT mouse = HIWORD(lParam);
      if (reinterpret_cast<HWND>(wParam) == GetDlgItem(hwnd, kAboutWebLink)) {
        HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_HAND));
        // Only the first move onto the link saves the cursor; on later moves the previous cursor
        // is already the hand.
        if (!m_handShown) {
          m_savedCursor = previous;
          m_handShown = true;
        }
        if (mouse == WM_LBUTTONDOWN) {
          m_linkPressed = true;
        } else if (mouse == WM_LBUTTONUP && m_linkPressed) {
          m_linkPressed = false;
          ShellExecuteA(hwnd, "open", m_link.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        }
      } else {
        if (m_handShown) {
          SetCursor(m_savedCursor);
          m_handShown = false;
        }
        if (mouse == WM_LBUTTONUP) m_linkPressed = false;
      }
      // A dialog procedure passes this message's result through DWLP_MSGRESULT; TRUE stops further
      // processing that could replace the cursor.
      SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, TRUE);
      return 1;
    }
    case WM_HELP:
      if (m_kind != Kind::Amr) break;
      ShowFilterHelpOrTell(m_topic.c_str());
      return 1;
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(lParam) != GetDlgItem(hwnd, kAboutWebLink)) break;
      SetTextColor(reinterpret_cast<HDC>(wParam), RGB(0, 0, 230));
      SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
      // This message's brush is returned directly, not through DWLP_MSGRESULT. It is a system
      // brush and must not be deleted.
      return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
    default:
      break;
  }
  return CBasePropertyPage::OnReceiveMessage(hwnd, msg, wParam, lParam);
}

STDMETHODIMP CAboutProperties::Help(LPCOLESTR) {
  if (m_kind != Kind::Amr) return E_NOTIMPL;
  ShowFilterHelp(m_topic.c_str());
  return S_OK;
}

STDMETHODIMP CAboutProperties::GetPageInfo(LPPROPPAGEINFO info) {
  HRESULT hr = CBasePropertyPage::GetPageInfo(info);
  // The base class fills the structure first, so the help fields set here are not overwritten.
  if (SUCCEEDED(hr) && m_kind == Kind::Amr) SetPageHelpFile(info, m_topic.c_str());
  return hr;
}
