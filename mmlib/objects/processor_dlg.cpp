// The processor chain dialog.
#include "objects/processor_dlg.h"

#include <string>

#include "graph/insert_processor.h"
#include "win32/module.h"

namespace zrmm {

namespace {

// The processor at a chain index, counted; null when the chain cannot give it.
IzrmmProcessor* ChainItem(IzrmmProcessors* chain, int index) {
  IzrmmProcessor* item = nullptr;
  if (FAILED(chain->Item(LONG(index), &item))) return nullptr;
  return item;
}

}  // namespace

HRESULT ShowProcessorDialog(HWND owner, IzrmmProcessors* selected, IzrmmProcessors* available, LPCWSTR caption) {
  if (!selected) return E_POINTER;
  CProcessorDlg dialog(selected, available, caption);
  return dialog.DoModal(owner) == -1 ? E_FAIL : S_OK;
}

INT_PTR CProcessorDlg::DoModal(HWND owner) {
  // The dialog object travels as the init parameter, and DialogProc keeps it in DWLP_USER. The
  // call is modal, so an object on the caller's stack outlives the window that points to it.
  return DialogBoxParamA(win32::ThisModule(), MAKEINTRESOURCEA(kProcessorDialog), owner, DialogProc,
                         reinterpret_cast<LPARAM>(this));
}

// LB_ERR is -1, so a list without a selection gives a negative index, which the callers test for.
int CProcessorDlg::Selection() const { return int(SendMessageW(List(), LB_GETCURSEL, 0, 0)); }
// The empty end row is counted too: a chain of three processors gives 4, and its processors sit in
// rows 0 to Rows() - 2.
int CProcessorDlg::Rows() const { return int(SendMessageW(List(), LB_GETCOUNT, 0, 0)); }

void CProcessorDlg::OnInitDialog() {
  if (m_caption) SetWindowTextW(m_hwnd, m_caption);
  FillList();
  UpdateButtons();
}

// One row per processor of the chain, then the empty row that stands for its end, selected.
void CProcessorDlg::FillList() {
  HWND list = List();
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  LONG count = 0;
  // A count that cannot be read is taken as 0, which leaves just the end row.
  if (FAILED(m_selected->get_Count(&count))) count = 0;
  for (LONG i = 0; i < count; ++i) {
    IzrmmProcessor* item = ChainItem(m_selected, int(i));
    // A processor that cannot be fetched still gets a row; skipping it would shift the later rows
    // off their chain indexes.
    std::u16string text = ProcessorListText(item);
    if (item) item->Release();
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  LRESULT end = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u""));
  SendMessageW(list, LB_SETCURSEL, WPARAM(end), 0);
}

void CProcessorDlg::UpdateButtons() {
  const int sel = Selection(), n = Rows();
  // With three processors n is 4: rows 0 to 2 are processors and row 3 is the end. Moving down
  // needs sel < 2, because row 2 has no processor below it.
  const bool processorRow = sel >= 0 && sel < n - 1;
  bool properties = false;
  if (processorRow) {
    if (IzrmmProcessor* item = ChainItem(m_selected, sel)) {
      VARIANT_BOOL has = VARIANT_FALSE;
      properties = SUCCEEDED(item->HasDialog(zrmmProcessor_Dlg_Properties, &has)) && has;
      item->Release();
    }
  }
  EnableWindow(GetDlgItem(m_hwnd, kRemoveAllProcessors), n > 1);
  EnableWindow(GetDlgItem(m_hwnd, kRemoveProcessor), processorRow);
  EnableWindow(GetDlgItem(m_hwnd, kInsertAfter), processorRow);
  EnableWindow(GetDlgItem(m_hwnd, kMoveUp), processorRow && sel > 0);
  EnableWindow(GetDlgItem(m_hwnd, kMoveDown), sel >= 0 && sel < n - 2);
  EnableWindow(GetDlgItem(m_hwnd, kProcessorProperties), properties);
  // The end row and a missing selection both have an insert position in InsertSelected, so this
  // button needs no condition.
  EnableWindow(GetDlgItem(m_hwnd, kInsertBefore), TRUE);
}

// The list follows the chain only where the chain took the change, so that its rows keep naming
// the chain's indexes.
bool CProcessorDlg::RemoveSelected() {
  const int sel = Selection();
  if (sel < 0 || sel >= Rows() - 1) return false;
  if (FAILED(m_selected->Remove(LONG(sel)))) return false;
  SendMessageW(List(), LB_DELETESTRING, WPARAM(sel), 0);
  // The row that slid up into the freed index becomes the selection. After the last processor is
  // removed that is the end row, so the index is still valid.
  SendMessageW(List(), LB_SETCURSEL, WPARAM(sel), 0);
  return true;
}

void CProcessorDlg::InsertSelected(IzrmmProcessor* processor, bool after) {
  if (!processor) return;
  const int sel = Selection();
  // Without a selection the position is the end row's index, which equals the chain's length, so
  // the processor is appended. On the end row itself the after flag changes nothing: with A, B and
  // the end selected, both variants insert at 2.
  int position = sel < 0 ? Rows() - 1 : sel;
  if (after && sel >= 0 && sel < Rows() - 1) ++position;
  if (FAILED(m_selected->Add(processor, LONG(position)))) return;
  std::u16string text = ProcessorListText(processor);
  SendMessageW(List(), LB_INSERTSTRING, WPARAM(position), reinterpret_cast<LPARAM>(text.c_str()));
  SendMessageW(List(), LB_SETCURSEL, WPARAM(position), 0);
}

void CProcessorDlg::OnInsert(bool after) {
  CInsertProcessor picker(m_available);
  if (picker.DoModal(m_hwnd) != IDOK) return;
  InsertSelected(picker.Processor(), after);
  UpdateButtons();
}

void CProcessorDlg::OnMoveUp() {
  const int sel = Selection();
  if (sel > 0 && sel < Rows() - 1) {
    // This reference keeps the processor alive between its removal from the chain and its return
    // to it.
    if (IzrmmProcessor* held = ChainItem(m_selected, sel)) {
      if (RemoveSelected()) {
        // With A, B, C and C selected, the removal leaves the end row selected at 2; selecting row
        // 1 and inserting before it gives A, C, B.
        SendMessageW(List(), LB_SETCURSEL, WPARAM(sel - 1), 0);
        InsertSelected(held, false);
      }
      held->Release();
    }
  }
  UpdateButtons();
}

void CProcessorDlg::OnMoveDown() {
  const int sel = Selection();
  if (sel >= 0 && sel < Rows() - 2) {
    if (IzrmmProcessor* held = ChainItem(m_selected, sel)) {
      // With A, B, C and A selected, the removal leaves B selected in row 0, and inserting after
      // it takes position 1: B, A, C. The guard above ensures that a processor follows, so the
      // after flag takes effect.
      if (RemoveSelected()) InsertSelected(held, true);
      held->Release();
    }
  }
  UpdateButtons();
}

void CProcessorDlg::OnRemoveAll() {
  m_selected->RemoveAll();
  // The rows are read back from the chain, so they match it whether or not RemoveAll succeeded.
  FillList();
  UpdateButtons();
}

void CProcessorDlg::OnProperties() {
  const int sel = Selection();
  // A double-click arrives here without regard to the button's state, so the end row and an empty
  // selection are refused again.
  if (sel < 0 || sel >= Rows() - 1) return;
  if (IzrmmProcessor* item = ChainItem(m_selected, sel)) {
    item->ShowDialog(zrmmProcessor_Dlg_Properties, LONG(reinterpret_cast<intptr_t>(m_hwnd)));
    item->Release();
  }
}

void CProcessorDlg::OnListNotify(int code) {
  if (code == LBN_SELCHANGE) UpdateButtons();
  else if (code == LBN_DBLCLK) OnProperties();
}

void CProcessorDlg::OnCommand(int id, int code) {
  switch (id) {
    case IDOK:
    case IDCANCEL: EndDialog(m_hwnd, id); break;
    case kChainList: OnListNotify(code); break;
    case kInsertBefore: OnInsert(false); break;
    case kInsertAfter: OnInsert(true); break;
    case kRemoveProcessor:
      RemoveSelected();
      UpdateButtons();
      break;
    case kProcessorProperties: OnProperties(); break;
    case kRemoveAllProcessors: OnRemoveAll(); break;
    case kMoveUp: OnMoveUp(); break;
    case kMoveDown: OnMoveDown(); break;
    default: break;
  }
}

INT_PTR CALLBACK CProcessorDlg::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CProcessorDlg* self;
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    self = reinterpret_cast<CProcessorDlg*>(lParam);
    if (self) {
      // List() and the button calls look up controls through m_hwnd, so it must be set before
      // OnInitDialog runs.
      self->m_hwnd = hwnd;
      self->OnInitDialog();
    }
    return TRUE;  // the system sets the focus
  }
  self = reinterpret_cast<CProcessorDlg*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  // Messages that arrive before WM_INITDIALOG find no object stored yet and get the default
  // handling.
  if (!self || msg != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK:
    case IDCANCEL:
    case kChainList:
    case kInsertBefore:
    case kInsertAfter:
    case kRemoveProcessor:
    case kProcessorProperties:
    case kRemoveAllProcessors:
    case kMoveUp:
    case kMoveDown: self->OnCommand(LOWORD(wParam), HIWORD(wParam)); return TRUE;
    default: return FALSE;
  }
}

}  // namespace zrmm
