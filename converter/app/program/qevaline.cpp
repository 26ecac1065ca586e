// The converter program: the one application object; the class library runs it.
#include "app/app.h"

CQVConvApp theApp;

int main(int, char**) { return AfxWinMain(nullptr, nullptr, GetCommandLineA(), SW_SHOWDEFAULT); }
