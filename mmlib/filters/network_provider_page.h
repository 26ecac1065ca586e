// The network-provider property page ("Digital Capture"): a digital tuner's input type, channel,
// video sub-channel and audio sub-channel.
#pragma once

#include <streams.h>

#include "capture/tv_tuner_interfaces.h"

namespace zrmm {

inline constexpr int kNetworkPageDialog = 202;
inline constexpr int kNetworkPageTitle = 155;
inline constexpr int kNetChannelEdit = 222;
inline constexpr int kNetVideoCombo = 225;
inline constexpr int kNetAudioEdit = 226;
inline constexpr int kNetAntenna = 229;
inline constexpr int kNetCable = 230;
inline constexpr int kNetUninitialized = 231;

CUnknown* WINAPI CreateNetworkProviderPage(LPUNKNOWN outer, HRESULT* phr);

class CNetworkProviderProperties : public CBasePropertyPage {
 public:
  CNetworkProviderProperties(LPUNKNOWN outer, HRESULT* phr);
  ~CNetworkProviderProperties() override;

  HRESULT OnConnect(IUnknown* object) override;
  HRESULT OnDisconnect() override;
  HRESULT OnActivate() override;
  HRESULT OnDeactivate() override { return S_OK; }
  HRESULT OnApplyChanges() override;
  INT_PTR OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void FillVideoList();
  void ResetVideoList();
  // The number in the edit, or the previous value (put back, with a beep) when the text is none.
  LONG ReadNumber(int id, LONG previous);
  void SetNumber(int id, LONG value);
  void SetText(int id, const char* text);
  void MarkDirty();

  IzrmmTVTuner* m_tuner = nullptr;
  LONG m_channel = -1;
  LONG m_videoSub = -1;
  LONG m_audioSub = -1;
  LONG m_inputType = -1;
  bool m_updating = false;
};

}  // namespace zrmm
