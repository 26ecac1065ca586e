#include "core/dde_wnd.h"

#include <cstring>
#include <string>

const char g_szDDETargetWndClass[] = "QVSCRCAPDDETARGETWND";

CZRDDEWnd::~CZRDDEWnd() {
  if (m_hWnd && IsWindow(m_hWnd)) {
    HWND hwnd = m_hWnd;
    SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
    m_hWnd = nullptr;
    DestroyWindow(hwnd);
  }
}

BOOL CZRDDEWnd::Create(IZRDDEOwner* owner) {
  HINSTANCE instance = GetModuleHandle(nullptr);
  WNDCLASSEX wc{};
  wc.cbSize = sizeof(WNDCLASSEX);
  wc.lpfnWndProc = &CZRDDEWnd::StaticWndProc;
  wc.hInstance = instance;
  wc.lpszClassName = g_szDDETargetWndClass;
  RegisterClassEx(&wc);  // an existing registration is not an error

  HWND hwnd = CreateWindowEx(WS_EX_APPWINDOW, g_szDDETargetWndClass, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                             instance, this);
  if (!hwnd) return FALSE;
  m_hWnd = hwnd;
  // Never shown: there is no Z order to take part in.
  m_pOwner = owner;
  return TRUE;
}

void CZRDDEWnd::OnDDEInitiate(HWND client, LPARAM lParam) {
  ATOM app = LOWORD(lParam);
  ATOM topic = HIWORD(lParam);
  if (!m_pOwner || !app || !topic) return;
  if (app != m_pOwner->GetDDEApplicationAtom() || topic != m_pOwner->GetDDETopicAtom()) return;
  // The client deletes the atoms of the answer: one more reference of each.
  char name[256];
  if (GlobalGetAtomName(app, name, sizeof name) == 0) return;
  ATOM ackApp = GlobalAddAtom(name);
  if (GlobalGetAtomName(topic, name, sizeof name) == 0) {
    GlobalDeleteAtom(ackApp);
    return;
  }
  ATOM ackTopic = GlobalAddAtom(name);
  SendMessage(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(m_hWnd), MAKELPARAM(ackApp, ackTopic));
}

void CZRDDEWnd::OnDDEExecute(HWND client, LPARAM lParam) {
  UINT_PTR unused = 0;
  UINT_PTR handle = 0;
  UnpackDDElParam(WM_DDE_EXECUTE, lParam, &unused, &handle);
  HGLOBAL command = reinterpret_cast<HGLOBAL>(handle);
  // The text ends at its 0 or at the end of the block, whichever comes first.
  std::string text;
  bool haveText = false;
  if (const char* p = static_cast<const char*>(GlobalLock(command))) {
    text.assign(p, strnlen(p, GlobalSize(command)));
    haveText = true;
    GlobalUnlock(command);
  }
  // The answer goes out before the command runs: a command that opens a dialog must not keep
  // the client waiting. Only a command that reaches nobody is refused.
  IZRDDEOwner* owner = m_pOwner;
  const bool deliver = haveText && owner && IsWindowEnabled(m_hWnd);
  LPARAM ack = ReuseDDElParam(lParam, WM_DDE_EXECUTE, WM_DDE_ACK, deliver ? DDE_FACK : 0, handle);
  if (!PostMessage(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(m_hWnd), ack)) FreeDDElParam(WM_DDE_ACK, ack);
  if (!deliver) return;
  // Held while the command runs: it may release the window.
  SmartPtr<CZRDDEWnd> hold(this);
  owner->OnDDECommand(text.data());
}

void CZRDDEWnd::OnDDETerminate(HWND client, LPARAM lParam) {
  PostMessage(client, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(m_hWnd), lParam);
}

LRESULT CZRDDEWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND client = reinterpret_cast<HWND>(wParam);
  switch (msg) {
    case WM_DDE_INITIATE:
      OnDDEInitiate(client, lParam);
      return 0;
    case WM_DDE_EXECUTE:
      OnDDEExecute(client, lParam);
      return 0;
    case WM_DDE_TERMINATE:
      OnDDETerminate(client, lParam);
      return 0;
    case WM_NCDESTROY: {
      SetWindowLongPtr(m_hWnd, GWLP_USERDATA, 0);
      HWND hwnd = m_hWnd;
      m_hWnd = nullptr;
      return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    default:
      return DefWindowProc(m_hWnd, msg, wParam, lParam);
  }
}

LRESULT CALLBACK CZRDDEWnd::StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CZRDDEWnd*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  if (msg == WM_NCCREATE) {
    self = static_cast<CZRDDEWnd*>(reinterpret_cast<CREATESTRUCT*>(lParam)->lpCreateParams);
    if (self) {
      SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
      self->m_hWnd = hwnd;
    }
  }
  if (!self) return DefWindowProc(hwnd, msg, wParam, lParam);
  return self->WindowProc(msg, wParam, lParam);
}
