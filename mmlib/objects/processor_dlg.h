// The processor chain dialog 125: shows a chain of audio or video processors, inserts processors
// picked from the available ones, moves, removes and opens their properties. Every action changes
// the chain at once; closing keeps what was done whichever button closes it.
#pragma once

#include <windows.h>

#include "collections/moniker_interfaces.h"

namespace zrmm {

inline constexpr int kProcessorDialog = 125;
inline constexpr int kChainList = 205;
inline constexpr int kInsertBefore = 206;
inline constexpr int kRemoveProcessor = 207;
inline constexpr int kProcessorProperties = 209;
inline constexpr int kRemoveAllProcessors = 212;
inline constexpr int kInsertAfter = 213;
inline constexpr int kMoveUp = 214;
inline constexpr int kMoveDown = 215;

class CProcessorDlg {
 public:
  // Neither collection is counted: the owner keeps both alive while the dialog runs.
  CProcessorDlg(IzrmmProcessors* selected, IzrmmProcessors* available, LPCWSTR caption)
      : m_selected(selected), m_available(available), m_caption(caption) {}
  CProcessorDlg(const CProcessorDlg&) = delete;
  CProcessorDlg& operator=(const CProcessorDlg&) = delete;

  // Runs the dialog over the owner: IDOK, IDCANCEL, or -1 when it cannot be shown.
  INT_PTR DoModal(HWND owner);

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void OnInitDialog();
  void OnCommand(int id, int code);
  void OnListNotify(int code);
  void FillList();
  void UpdateButtons();
  bool RemoveSelected();
  void InsertSelected(IzrmmProcessor* processor, bool after);
  void OnInsert(bool after);
  void OnMoveUp();
  void OnMoveDown();
  void OnRemoveAll();
  void OnProperties();
  HWND List() const { return GetDlgItem(m_hwnd, kChainList); }
  int Selection() const;
  int Rows() const;

  IzrmmProcessors* m_selected;
  IzrmmProcessors* m_available;
  LPCWSTR m_caption;
  HWND m_hwnd = nullptr;
};

class CVideoProcessorDlg : public CProcessorDlg {
 public:
  static constexpr const WCHAR kCaption[] = u"Video Processors";
  CVideoProcessorDlg(IzrmmProcessors* selected, IzrmmProcessors* available)
      : CProcessorDlg(selected, available, kCaption) {}
};

class CAudioProcessorDlg : public CProcessorDlg {
 public:
  static constexpr const WCHAR kCaption[] = u"Audio Processors";
  CAudioProcessorDlg(IzrmmProcessors* selected, IzrmmProcessors* available)
      : CProcessorDlg(selected, available, kCaption) {}
};

// The one entry of the objects: runs the chain dialog modally over the owner with the caption
// (CVideoProcessorDlg::kCaption, CAudioProcessorDlg::kCaption or one of the caller's). S_OK
// however it was closed; E_POINTER without a chain; E_FAIL when the dialog cannot be shown.
HRESULT ShowProcessorDialog(HWND owner, IzrmmProcessors* selected, IzrmmProcessors* available, LPCWSTR caption);

}  // namespace zrmm
