// The processor picker.
#include "graph/insert_processor.h"

#include <oleauto.h>

#include "win32/module.h"

namespace zrmm {

namespace {

// Lets the user pick one processor from a collection in a modal dialog. Each list line carries the
// processor's collection index as item data, so code must go from line to index through that data
// and not assume they are equal. DialogProc keeps the object's pointer in the dialog and routes
// list and button events to its methods. The choice lands in m_chosen, which owns one reference
// until it is replaced, the dialog opens again or the object dies. No selection reads as LB_ERR,
// which is -1, so callers test for >= 0.
LRESULT SelectedProcessorLine(HWND list) { return SendMessageW(list, LB_GETCURSEL, 0, 0); }

}  // namespace

std::u16string ProcessorListText(IzrmmProcessor* item) {
  BSTR name = nullptr;
  std::u16string text = u"[name unavailable]";
  if (item && SUCCEEDED(item->get_FriendlyName(&name)) && name) text.assign(name, SysStringLen(name));
  SysFreeString(name);
  return text;
}

HRESULT FillProcessorList(HWND list, IzrmmProcessors* processors) {
  if (!list || !processors) return E_POINTER;
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  LONG count = 0;
  HRESULT hr = processors->get_Count(&count);
  if (FAILED(hr)) return hr;
  for (LONG i = 0; i < count; ++i) {
    IzrmmProcessor* item = nullptr;
    // An item that cannot be fetched still gets a line, with the placeholder text.
    if (FAILED(processors->Item(i, &item))) item = nullptr;
    std::u16string text = ProcessorListText(item);
    if (item) item->Release();
    LRESULT line = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // A negative result means the line was not added, so there is nothing to tag.
    if (line >= 0) SendMessageW(list, LB_SETITEMDATA, WPARAM(line), LPARAM(i));
  }
  return S_OK;
}

HRESULT RefreshProcessorList(HWND list, IzrmmProcessors* processors) {
  if (!list || !processors) return E_POINTER;
  BSTR remembered = nullptr;
  LRESULT line = SelectedProcessorLine(list);
  if (line >= 0) {
    LONG index = LONG(SendMessageW(list, LB_GETITEMDATA, WPARAM(line), 0));
    IzrmmProcessor* item = nullptr;
    if (SUCCEEDED(processors->Item(index, &item)) && item) {
      // The name must be read before the refill clears the selection. It is kept instead of the
      // index, which Refresh may change: if the processor moves from 2 to 4, Find gives 4 and the
      // line tagged 4 is selected.
      item->get_Name(&remembered);
      item->Release();
    }
  }
  processors->Refresh();
  HRESULT hr = FillProcessorList(list, processors);
  LONG found = -1;
  if (remembered && SUCCEEDED(processors->Find(remembered, &found))) {
    LRESULT lines = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < lines; ++i)
      if (SendMessageW(list, LB_GETITEMDATA, WPARAM(i), 0) == found) {
        SendMessageW(list, LB_SETCURSEL, WPARAM(i), 0);
        break;
      }
  }
  SysFreeString(remembered);
  return hr;
}

CInsertProcessor::~CInsertProcessor() {
  if (m_chosen) m_chosen->Release();
}

INT_PTR CInsertProcessor::DoModal(HWND owner) {
  // The object travels as the init parameter, which DialogProc receives with WM_INITDIALOG.
  return DialogBoxParamA(win32::ThisModule(), MAKEINTRESOURCEA(kInsertProcessorDialog), owner, DialogProc,
                         reinterpret_cast<LPARAM>(this));
}

void CInsertProcessor::UpdateOk(HWND hwnd) {
  EnableWindow(GetDlgItem(hwnd, IDOK), SelectedProcessorLine(GetDlgItem(hwnd, kProcessorList)) >= 0);
}

void CInsertProcessor::OnInitDialog(HWND hwnd) {
  // Reopening drops the earlier choice, so a cancelled dialog leaves none.
  if (m_chosen) m_chosen->Release();
  m_chosen = nullptr;
  FillProcessorList(GetDlgItem(hwnd, kProcessorList), m_processors);
  UpdateOk(hwnd);
}

void CInsertProcessor::OnOk(HWND hwnd) {
  HWND list = GetDlgItem(hwnd, kProcessorList);
  LRESULT line = SelectedProcessorLine(list);
  // A double click can arrive with no line selected; that ends as a cancel.
  if (line < 0) {
    EndDialog(hwnd, IDCANCEL);
    return;
  }
  LONG index = LONG(SendMessageW(list, LB_GETITEMDATA, WPARAM(line), 0));
  // Released first, because Item writes over the pointer and the old reference would be lost.
  if (m_chosen) m_chosen->Release();
  m_chosen = nullptr;
  if (FAILED(m_processors->Item(index, &m_chosen)) || !m_chosen) {
    m_chosen = nullptr;
    EndDialog(hwnd, IDCANCEL);
    return;
  }
  EndDialog(hwnd, IDOK);
}

INT_PTR CALLBACK CInsertProcessor::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CInsertProcessor* self;
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    self = reinterpret_cast<CInsertProcessor*>(lParam);
    if (self) self->OnInitDialog(hwnd);
    return TRUE;
  }
  self = reinterpret_cast<CInsertProcessor*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  // Messages that come before WM_INITDIALOG find no object and get default handling.
  if (!self || msg != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK:
      self->OnOk(hwnd);
      return TRUE;
    case IDCANCEL:
      EndDialog(hwnd, IDCANCEL);
      return TRUE;
    case kProcessorList:
      if (HIWORD(wParam) == LBN_SELCHANGE) self->UpdateOk(hwnd);
      if (HIWORD(wParam) == LBN_DBLCLK) self->OnOk(hwnd);
      return TRUE;
    case kRefreshProcessors:
      RefreshProcessorList(GetDlgItem(hwnd, kProcessorList), self->m_processors);
      // LB_SETCURSEL sends no LBN_SELCHANGE, and the selection may be gone, so the button is
      // updated here.
      self->UpdateOk(hwnd);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace zrmm
