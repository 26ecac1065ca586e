// The shell manager of a feature-pack application (CWinAppEx::InitShellManager): the shell's
// folders as item lists for the windows that browse them.
#pragma once

#include <afxwin.h>

class CShellManager : public CObject {
 public:
  CShellManager();
  ~CShellManager() override;
};

// The application's shell manager, or null.
extern CShellManager* afxShellManager;
