// The hidden window that answers the shell's DDE requests for the application object: it
// accepts a conversation on the application's service and topic, acknowledges each execute
// request and hands its command text to the application.
#pragma once

#include <windows.h>

#include "core/refcount.h"
#include "core/subject.h"

// The window class of the DDE target window.
extern const char g_szDDETargetWndClass[];

// What the window needs of the application object.
struct IZRDDEOwner {
  // The global atoms of the service name and of the topic ("system").
  virtual ATOM GetDDEApplicationAtom() = 0;
  virtual ATOM GetDDETopicAtom() = 0;
  // Runs the command text of an execute request, after the client has its acknowledgement;
  // what it answers does not reach the client.
  virtual BOOL OnDDECommand(LPSTR command) = 0;
  virtual ~IZRDDEOwner() = default;
};

// Counted: the last release destroys the window (when it still exists) and deletes the object.
// Enable or disable it with EnableWindow: a disabled window refuses execute requests.
class CZRDDEWnd : public CRefCountImpl<ISubjectImpl> {
 public:
  CZRDDEWnd() = default;
  ~CZRDDEWnd() override;
  CZRDDEWnd(const CZRDDEWnd&) = delete;
  CZRDDEWnd& operator=(const CZRDDEWnd&) = delete;

  // Registers the class (an existing registration is fine), creates the never-shown window at
  // the bottom of the Z order and keeps the owner (not counted). FALSE, without an owner, when
  // the window cannot be created.
  BOOL Create(IZRDDEOwner* owner);

  HWND GetSafeHwnd() const { return m_hWnd; }
  IZRDDEOwner* GetOwner() const { return m_pOwner; }

 protected:
  virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  // Answers with WM_DDE_ACK only when both atoms are exactly the owner's.
  virtual void OnDDEInitiate(HWND client, LPARAM lParam);
  // Acknowledges before the command runs: positively when it goes to the owner, whatever the
  // owner makes of it; negatively, and dropping it, when the window is disabled or has no owner.
  virtual void OnDDEExecute(HWND client, LPARAM lParam);
  // Echoes the terminate to the client.
  virtual void OnDDETerminate(HWND client, LPARAM lParam);

  static LRESULT CALLBACK StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  IZRDDEOwner* m_pOwner = nullptr;
  HWND m_hWnd = nullptr;
};
