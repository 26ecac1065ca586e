// Writes pictures of the version checker's dialog, filled from a loopback service and a
// registry of its own, into a folder, and one of its About box: verprobe_screens <folder>.
#include <afxwin.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "inet.h"
#include "resource.h"
#include "soap_server.h"
#include "verprobedlg.h"
#include "zr_ui.h"

// Stages a loopback product service and a temporary registry, opens the real dialogs against them
// and saves each as a PNG. The registry folder, installed versions, canned answers and service
// endpoint are all in place before the main dialog is created. There is no CWinApp message loop
// here: main calls Pump itself whenever windows need their messages. The exit code is 2 for wrong
// usage and 1 when setup or a picture fails.
CWinApp theApp("VerprobeScreens");

namespace {

const char kNs[] = "http://qevasolutions.example/ProductInfo/";

// Creates the key if needed and stores value as its "Version" string. The stored size counts the
// terminating null, as REG_SZ expects. A key that cannot be opened is passed over silently.
void SetVersion(HKEY root, const std::string& key, const char* value) {
  HKEY k = nullptr;
  if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) != ERROR_SUCCESS) return;
  RegSetValueExA(k, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), DWORD(std::strlen(value) + 1));
  RegCloseKey(k);
}

// Builds one product entry by plain concatenation with no XML escaping, so arguments must not
// contain characters such as & or <. The key must match the one given to SetVersion for an
// installed version to be found under it.
std::string Record(const char* name, const char* version, const std::string& key, const std::string& link) {
  return std::string("<ProductInfo><productName>") + name + "</productName><productVersion>" + version +
         "</productVersion><productHKey>HKEY_LOCAL_MACHINE</productHKey><productSubKey>" + key +
         "</productSubKey><productValue>Version</productValue><productWebLink>" + link +
         "</productWebLink></ProductInfo>";
}

// Empties this thread's message queue and returns at once when nothing is waiting, so it never
// blocks.
void Pump() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  // A registry of its own, so that the user's is left alone.
  char registry[] = "/tmp/verprobe-screens-XXXXXX";
  // mkdtemp writes the final name over the X's, which is why registry is a writable array.
  if (mkdtemp(registry) == nullptr) return 1;
  setenv("ZR_REGISTRY_DIR", registry, 1);
  if (!zr::ui::Initialize()) return 1;
  InitCommonControls();

  verprobetest::SoapServer server;
  const std::string qeva = "SOFTWARE\\Qeva Solutions, Inc.\\";
  const std::string vorn = "SOFTWARE\\Vorn Technologies, Inc.\\";
  SetVersion(HKEY_LOCAL_MACHINE, qeva + "Qevaline Mobile", "4.1.0.312");
  SetVersion(HKEY_LOCAL_MACHINE, qeva + "Qevaline Video Studio", "2.5.0.88");
  SetVersion(HKEY_LOCAL_MACHINE, vorn + "Media Toolkit", "7.5.2");
  verprobetest::CannedAnswer mobile, studio, kit;
  mobile.body = std::string(38 * 1024 * 1024 + 5000, 'm');
  // 2.5 * 1024 * 1024 * 1024, more than a signed 32-bit integer holds; only the length is set,
  // with no body of that size built.
  studio.lengthForHead = 2684354560ll;
  server.Answer("/downloads/QevalineMobile.exe", mobile);
  server.Answer("/downloads/VideoStudio.iso", studio);
  verprobetest::CannedAnswer answer;
  answer.headers = {"Content-Type: text/xml; charset=utf-8"};
  answer.body = std::string("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>") +
                "<LoadProductInfoResponse xmlns=\"" + kNs + "\"><LoadProductInfoResult>" +
                Record("Qevaline Mobile", "4.2.1.405", qeva + "Qevaline Mobile", server.Url("/downloads/QevalineMobile.exe")) +
                Record("Qevaline Video Studio", "3.0.0.12", qeva + "Qevaline Video Studio",
                       server.Url("/downloads/VideoStudio.iso")) +
                Record("Qevaline Photo Album", "1.2", qeva + "Qevaline Photo Album", server.Url("/none")) +
                Record("Media Toolkit", "8.0.1", vorn + "Media Toolkit", server.Url("/downloads/Toolkit.zip")) +
                "</LoadProductInfoResult></LoadProductInfoResponse></soap:Body></soap:Envelope>";
  server.Answer("/ProductInfo.asmx", answer);
  HKEY k = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Local AppWizard-Generated Applications\\Verprobe\\Service", 0,
                      nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) == ERROR_SUCCESS) {
    const std::string endpoint = server.Url("/ProductInfo.asmx");
    RegSetValueExA(k, "Endpoint", 0, REG_SZ, reinterpret_cast<const BYTE*>(endpoint.c_str()), DWORD(endpoint.size() + 1));
    // sizeof counts the array's terminating null, matching the + 1 used for the endpoint.
    RegSetValueExA(k, "Namespace", 0, REG_SZ, reinterpret_cast<const BYTE*>(kNs), DWORD(sizeof kNs));
    RegCloseKey(k);
  }
  // The picture is taken whether or not this machine has a network.
  verprobe::SetConnectionProbe([] { return true; });

  bool ok = false;
  {
    // The inner block destroys both dialog objects before zr::ui::Shutdown runs.
    CVerprobeDlg dlg;
    if (dlg.Create(IDD_VERPROBE_DIALOG)) {
      dlg.ShowWindow(SW_SHOW);
      dlg.m_listProducts.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      // The download sizes come in the background, from the loopback service at once.
      for (int wait = 0; wait < 500 && dlg.CheckingSizes(); ++wait) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        Pump();
      }
      // Handles what is still queued, such as repaints, before the window is saved.
      Pump();
      const std::string path = std::string(argv[1]) + "/verprobe_dialog.png";
      ok = zr::ui::SaveWindowImage(dlg.m_hWnd, path.c_str());
      std::printf("%s %s\n", ok ? "wrote" : "could not write", path.c_str());
      dlg.DestroyWindow();
    }
    // The About box, as the window menu's item opens it.
    CAboutDlg about;
    if (ok && about.Create(IDD_ABOUTBOX)) {
      about.ShowWindow(SW_SHOW);
      Pump();
      const std::string path = std::string(argv[1]) + "/verprobe_about.png";
      ok = zr::ui::SaveWindowImage(about.m_hWnd, path.c_str());
      std::printf("%s %s\n", ok ? "wrote" : "could not write", path.c_str());
      about.DestroyWindow();
    }
  }
  Pump();
  zr::ui::Shutdown();
  // Comes last, once the dialogs are gone and the UI is shut down.
  std::filesystem::remove_all(registry);
  return ok ? 0 : 1;
}
