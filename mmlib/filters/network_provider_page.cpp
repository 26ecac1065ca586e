// The network-provider property page.
#include "filters/network_provider_page.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "server/com_server.h"

namespace zrmm {

// Shows a tuner's settings in a dialog and writes the user's changes back to it. OnConnect takes
// the tuner interface and OnActivate fills the controls. After that, OnReceiveMessage turns each
// edit into a member value and marks the page dirty, and nothing reaches the tuner until
// OnApplyChanges. The page's own writes to its controls raise the same notifications as typing
// does, so they are made with m_updating set, and OnReceiveMessage drops every command that
// arrives meanwhile.
CUnknown* WINAPI CreateNetworkProviderPage(LPUNKNOWN outer, HRESULT* phr) {
  auto* page = new (std::nothrow) CNetworkProviderProperties(outer, phr);
  if (!page && phr) *phr = E_OUTOFMEMORY;
  return page;
}

CNetworkProviderProperties::CNetworkProviderProperties(LPUNKNOWN outer, HRESULT* phr)
    : CBasePropertyPage(NAME("Digital Capture Property Page"), outer, kNetworkPageDialog, kNetworkPageTitle) {
  if (phr) *phr = S_OK;
}

// Releases a tuner that is still held when the page is destroyed without a disconnect.
CNetworkProviderProperties::~CNetworkProviderProperties() { OnDisconnect(); }

HRESULT CNetworkProviderProperties::OnConnect(IUnknown* object) {
  // A second connect without a disconnect in between would otherwise leak the first reference.
  if (m_tuner) m_tuner->Release();
  m_tuner = nullptr;
  // An object without the interface still connects with S_OK; the page then has no tuner, which is
  // why the other methods test m_tuner.
  if (!object || FAILED(object->QueryInterface(IID_IzrmmTVTuner, reinterpret_cast<void**>(&m_tuner)))) m_tuner = nullptr;
  if (m_tuner) {
    // -1 is neither cable (0) nor antenna (1), so OnActivate shows the input as uninitialized.
    if (FAILED(m_tuner->GetInputType(0, &m_inputType))) m_inputType = -1;
    // Called here for the values it reads: OnActivate shows m_channel before it fills the list
    // again.
    FillVideoList();
  }
  return S_OK;
}

HRESULT CNetworkProviderProperties::OnDisconnect() {
  if (m_tuner) m_tuner->Release();
  m_tuner = nullptr;
  return S_OK;
}

void CNetworkProviderProperties::SetText(int id, const char* text) {
  // Setting the text sends EN_CHANGE before the call returns. The flag is a plain bool that ends
  // up false, so SetText must not be called inside another guarded section.
  m_updating = true;
  SetDlgItemTextA(m_Dlg, id, text);
  m_updating = false;
}

void CNetworkProviderProperties::SetNumber(int id, LONG value) { SetText(id, std::to_string(value).c_str()); }

// Leaves "-1" as the sole, selected entry, because the sub-channels listed belong to the channel
// just left.
void CNetworkProviderProperties::ResetVideoList() {
  HWND combo = GetDlgItem(m_Dlg, kNetVideoCombo);
  m_updating = true;
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  LRESULT i = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("-1"));
  SendMessageA(combo, CB_SETCURSEL, WPARAM(i), 0);
  m_updating = false;
}

void CNetworkProviderProperties::FillVideoList() {
  if (!m_tuner) return;
  if (FAILED(m_tuner->get_Channel(&m_channel))) m_channel = -1;
  if (FAILED(m_tuner->get_VideoSubChannel(&m_videoSub))) m_videoSub = -1;
  HWND combo = m_Dlg ? GetDlgItem(m_Dlg, kNetVideoCombo) : nullptr;
  m_updating = true;
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  LONG count = 0;
  bool selected = false;
  if (SUCCEEDED(m_tuner->get_VideoSubChannelCount(&count)) && count >= 1) {
    for (LONG i = 0; i < count; ++i) {
      LONG value = 0;
      // Unreadable and non-positive sub-channels are left out, so list positions need not match
      // the tuner's indexes; the selection uses the position the combo returns.
      if (FAILED(m_tuner->VideoSubChannelValue(i, &value)) || value <= 0) continue;
      LRESULT at = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_string(value).c_str()));
      if (value == m_videoSub && at >= 0) {
        SendMessageA(combo, CB_SETCURSEL, WPARAM(at), 0);
        selected = true;
      }
    }
  }
  // With sub-channels 1, 2 and 3 and a current value of 5, the list also gets "-1", and that entry
  // is selected.
  if (!selected) {
    LRESULT at = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("-1"));
    SendMessageA(combo, CB_SETCURSEL, WPARAM(at), 0);
  }
  m_updating = false;
}

HRESULT CNetworkProviderProperties::OnActivate() {
  SetNumber(kNetChannelEdit, m_channel);
  FillVideoList();
  SetNumber(kNetAudioEdit, m_audioSub);
  // Once the input is known, the uninitialized choice is disabled.
  if (m_inputType == 0 || m_inputType == 1) {
    CheckDlgButton(m_Dlg, m_inputType == 0 ? kNetCable : kNetAntenna, BST_CHECKED);
    EnableWindow(GetDlgItem(m_Dlg, kNetUninitialized), FALSE);
  } else {
    CheckDlgButton(m_Dlg, kNetUninitialized, BST_CHECKED);
  }
  return S_OK;
}

LONG CNetworkProviderProperties::ReadNumber(int id, LONG previous) {
  char text[61] = {};
  GetDlgItemTextA(m_Dlg, id, text, sizeof text);
  const char* p = text[0] == '-' ? text + 1 : text;
  bool digits = true;
  for (const char* c = p; *c; ++c) digits = digits && *c >= '0' && *c <= '9';
  // A lone minus sign is refused, while an empty text has no wrong character and reads as 0.
  if (!digits || (text[0] == '-' && !*p)) {
    MessageBeep(0);
    SetNumber(id, previous);
    return previous;
  }
  // Long digit runs saturate instead of overflowing.
  long long value = 0;
  // For "9999999999" the loop stops after nine digits at 999999999, and the clamp below makes that
  // 100000000.
  for (const char* c = p; *c && value < 100000000LL; ++c) value = value * 10 + (*c - '0');
  if (text[0] == '-') value = -value;
  return LONG(std::clamp<long long>(value, -100000000LL, 100000000LL));
}

void CNetworkProviderProperties::MarkDirty() { SetDirty(); }

HRESULT CNetworkProviderProperties::OnApplyChanges() {
  if (m_tuner) {
    bool antenna = IsDlgButtonChecked(m_Dlg, kNetAntenna) == BST_CHECKED;
    bool cable = IsDlgButtonChecked(m_Dlg, kNetCable) == BST_CHECKED;
    if (!antenna && !cable) {
      MessageBoxA(m_Dlg, "Set Input Type to Antenna or Cable", "Digital Capture", MB_OK);
      MarkDirty();
    }
    LONG wanted = antenna ? 1 : cable ? 0 : m_inputType;
    // The input is switched only when the choice differs from the tuner's, then read back, so the
    // page holds what the tuner reports.
    if ((antenna || cable) && m_inputType != wanted) {
      m_tuner->SetInputType(0, wanted);
      if (FAILED(m_tuner->GetInputType(0, &m_inputType))) m_inputType = -1;
      // The list follows the new input; the values the user chose stay.
      LONG channel = m_channel, video = m_videoSub, audio = m_audioSub;
      FillVideoList();
      m_channel = channel;
      m_videoSub = video;
      m_audioSub = audio;
    }
    // A channel of 0 or below means none is chosen, and the tuner keeps its own.
    if (m_channel > 0) m_tuner->SetChannel(m_channel, m_videoSub, m_audioSub);
    LONG video = -1;
    // The tuner may settle on another sub-channel than the one asked for, so its answer replaces
    // the user's value.
    m_videoSub = m_tuner->get_VideoSubChannel(&video) == S_OK ? video : -1;
  }
  SetNumber(kNetChannelEdit, m_channel);
  SetNumber(kNetAudioEdit, m_audioSub);
  FillVideoList();
  m_bDirty = FALSE;
  return S_OK;
}

INT_PTR CNetworkProviderProperties::OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      m_Dlg = hwnd;
      return TRUE;
    case WM_COMMAND: {
      if (m_updating) return TRUE;
      int id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == kNetChannelEdit && code == EN_CHANGE) {
        LONG value = ReadNumber(kNetChannelEdit, m_channel);
        LONG clamped = std::clamp<LONG>(value, -1, 300);
        // Typing 450 puts 300 back into the edit.
        if (clamped != value) SetNumber(kNetChannelEdit, clamped);
        if (clamped == 0) SetText(kNetChannelEdit, "-1");
        // An edit that leaves the number as it was keeps the video list and the chosen
        // sub-channel.
        if (clamped != m_channel) {
          m_channel = clamped;
          ResetVideoList();
          m_videoSub = -1;
          MarkDirty();
        }
      } else if (id == kNetVideoCombo && (code == CBN_SELCHANGE || code == CBN_EDITCHANGE)) {
        char text[16] = {};
        HWND combo = GetDlgItem(hwnd, kNetVideoCombo);
        // At CBN_SELCHANGE the combo's edit field still shows the old text, so the new one is read
        // from the list.
        if (code == CBN_SELCHANGE) {
          LRESULT sel = SendMessageA(combo, CB_GETCURSEL, 0, 0);
          // The length excludes the terminating null, so at most 15 characters are copied into the
          // 16 bytes.
          if (sel >= 0 && SendMessageA(combo, CB_GETLBTEXTLEN, WPARAM(sel), 0) < LRESULT(sizeof text))
            SendMessageA(combo, CB_GETLBTEXT, WPARAM(sel), reinterpret_cast<LPARAM>(text));
        } else {
          GetWindowTextA(combo, text, 11);
        }
        m_videoSub = LONG(std::strtol(text, nullptr, 10));
        MarkDirty();
      } else if (id == kNetAudioEdit && code == EN_CHANGE) {
        LONG value = ReadNumber(kNetAudioEdit, m_audioSub);
        LONG clamped = std::clamp<LONG>(value, -1, 10);
        // Typing 15 puts 10 back into the edit.
        if (clamped != value) SetNumber(kNetAudioEdit, clamped);
        if (clamped == 0) SetText(kNetAudioEdit, "-1");
        m_audioSub = clamped;
        MarkDirty();
      } else if ((id == kNetAntenna || id == kNetCable) && code == BN_CLICKED) {
        // The choice itself is not stored here; OnApplyChanges reads it from the buttons.
        EnableWindow(GetDlgItem(hwnd, kNetUninitialized), FALSE);
        MarkDirty();
      }
      return TRUE;
    }
    case WM_DESTROY:
      return TRUE;
    default:
      return CBasePropertyPage::OnReceiveMessage(hwnd, msg, wParam, lParam);
  }
}

}  // namespace zrmm

ZRMM_TEMPLATE_CREATOR(zrmm::CLSID_NetworkProviderPropertyPage, zrmm::CreateNetworkProviderPage);
