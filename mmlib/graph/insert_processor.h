// The processor picker: the modal dialog 126 "Insert Processor" that asks the user for one
// processor of a processors collection, and the list-box helpers it fills itself with.
#pragma once

#include <string>

#include <windows.h>

#include "collections/moniker_interfaces.h"

namespace zrmm {

inline constexpr int kInsertProcessorDialog = 126;
inline constexpr int kProcessorList = 208;
inline constexpr int kRefreshProcessors = 211;

// The text a processor is listed with: its friendly name, or "[name unavailable]" when that cannot
// be read.
std::u16string ProcessorListText(IzrmmProcessor* item);
// Empties the list box and adds one line per item of the collection (its friendly name, or
// "[name unavailable]"), the item's index as the line's data.
HRESULT FillProcessorList(HWND list, IzrmmProcessors* processors);
// Refreshes the collection and refills the list, keeping the selection on the processor of the
// same name when it is still there.
HRESULT RefreshProcessorList(HWND list, IzrmmProcessors* processors);

class CInsertProcessor {
 public:
  // The collection is not counted: it must outlive the dialog object.
  explicit CInsertProcessor(IzrmmProcessors* processors) : m_processors(processors) {}
  ~CInsertProcessor();
  CInsertProcessor(const CInsertProcessor&) = delete;
  CInsertProcessor& operator=(const CInsertProcessor&) = delete;

  // Runs the dialog: IDOK with a chosen processor, IDCANCEL, or -1 when it cannot be shown.
  INT_PTR DoModal(HWND owner);
  // The chosen processor (kept by this object; none until OK).
  IzrmmProcessor* Processor() const { return m_chosen; }

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void OnInitDialog(HWND hwnd);
  void OnOk(HWND hwnd);
  void UpdateOk(HWND hwnd);

  IzrmmProcessors* m_processors;
  IzrmmProcessor* m_chosen = nullptr;
};

}  // namespace zrmm
