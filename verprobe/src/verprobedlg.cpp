// The version checker's dialog and its About box.
#include "verprobedlg.h"

#include <afxdd_.h>
#include <win32/shellexec.h>

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "inet.h"
#include "resource.h"

namespace {

// Where the application keeps its settings: HKEY_CURRENT_USER\Software\<registry key>\<name>.
constexpr char kSettingsKey[] = "Software\\Local AppWizard-Generated Applications\\Verprobe\\Service";
// Used when the setting is missing, empty or not a REG_SZ. The namespace ends in a slash because
// SoapAction appends the operation's name directly.
constexpr char kDefaultEndpoint[] = "https://support.qevasolutions.example/ProductInfo/ProductInfo.asmx";
constexpr char kDefaultNamespace[] = "http://qevasolutions.example/ProductInfo/";

// A row's size is in (wParam: the row), or every row's (lParam 1).
constexpr UINT WM_SIZE_CHECKED = WM_APP + 1;
// The service's answer is in.
constexpr UINT WM_LIST_FETCHED = WM_APP + 2;

// The makers' keys below which their products keep their versions.
const char* const kMakerKeys[] = {"SOFTWARE\\Qeva Solutions, Inc.\\", "SOFTWARE\\Vorn Technologies, Inc.\\"};

struct RootKeyName {
  const char* name;
  HKEY key;
};
// The root names a record may carry. More are recognised here than are read: ReadInstalledVersion
// goes on with the user's and the machine's roots only.
const RootKeyName kRootKeys[] = {
    {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},         {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},       {"HKEY_USERS", HKEY_USERS},
    {"HKEY_PERFORMANCE_DATA", HKEY_PERFORMANCE_DATA}, {"HKEY_PERFORMANCE_TEXT", HKEY_PERFORMANCE_TEXT},
    {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},     {"HKEY_DYN_DATA", HKEY_DYN_DATA}};

std::string ReadSetting(HKEY key, const char* name, const char* fallback) {
  char buffer[2048] = {};
  // One byte less than the buffer, so that a value stored without its terminator still ends in a
  // null. A longer value fails the query and gives the fallback.
  DWORD size = sizeof buffer - 1, type = 0;
  if (key != nullptr && RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS &&
      type == REG_SZ && buffer[0] != '\0')
    return buffer;
  return fallback;
}

// A key below one of the makers' keys, each of its names non-empty.
bool IsMakersProductKey(const std::string& subKey) {
  // Each maker's key ends in a backslash and the size must exceed it, so the maker's key itself
  // does not pass. Case is ignored, as the registry does for key names.
  const auto below = [&subKey](const char* maker) {
    const size_t n = std::strlen(maker);
    return subKey.size() > n && strncasecmp(subKey.c_str(), maker, n) == 0;
  };
  if (std::none_of(std::begin(kMakerKeys), std::end(kMakerKeys), below)) return false;
  return subKey.find("\\\\") == std::string::npos && subKey.back() != '\\';
}

bool IsWebLink(const std::string& link) {
  return strncasecmp(link.c_str(), "http://", 7) == 0 || strncasecmp(link.c_str(), "https://", 8) == 0;
}

// Asks for the length first, then converts. The length passed leaves out the terminator, so none
// ends up in the result; an empty text returns early because the call fails on a length of zero,
// and a failed conversion gives an empty string.
std::string Utf16ToUtf8(const std::u16string& s) {
  if (s.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(std::max(n, 0)), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::u16string Utf8ToUtf16(const std::string& s) {
  if (s.empty()) return std::u16string();
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
  std::u16string out(size_t(std::max(n, 0)), u'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), out.data(), n);
  return out;
}

// The download size column's text.
std::string SizeText(int64_t size) { return size < 0 ? "Unknown" : CVerprobeDlg::FormatSize(uint64_t(size)); }

}  // namespace

// Counts the detached threads: raised by the window before a thread is created and lowered by the
// thread's last statement, so a thread about to start is counted too.
std::atomic<int> g_networkThreads{0};

// Shared by the window and its thread, which may outlive the window.
struct CVerprobeDlg::ListFetch {
  // Read by the running request without the lock, hence atomic; the lock guards hr and records.
  std::atomic<bool> cancel{false};
  std::mutex lock;
  HRESULT hr = E_PENDING;
  std::vector<ProductInfo> records;
};

// Shared in the same way with the thread that asks for the sizes. sizes[i] belongs to row i of the
// list, and the lock guards it.
struct CVerprobeDlg::SizeCheck {
  std::atomic<bool> cancel{false};
  std::mutex lock;
  std::vector<int64_t> sizes;  // -1 until known
};

BEGIN_MESSAGE_MAP(CVerprobeDlg, CDialog)
  ON_WM_SYSCOMMAND()
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
  ON_WM_DESTROY()
  ON_BN_CLICKED(IDC_EXIT, OnExit)
  ON_NOTIFY(LVN_ITEMCHANGED, IDC_LIST_PRODUCTS, OnItemChangedList)
  ON_NOTIFY(LVN_DELETEITEM, IDC_LIST_PRODUCTS, OnDeleteItemList)
  ON_BN_CLICKED(IDC_DOWNLOAD_LATEST, OnDownloadLatest)
  ON_MESSAGE(WM_LIST_FETCHED, OnListFetched)
  ON_MESSAGE(WM_SIZE_CHECKED, OnSizeChecked)
END_MESSAGE_MAP()

CVerprobeDlg::CVerprobeDlg(CWnd* pParent) : CDialog(IDD_VERPROBE_DIALOG, pParent) {
  m_hIcon = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(IDR_MAINFRAME));
}

// Only sets the flags and lets go; it does not wait, since each thread holds its own reference to
// the shared state.
CVerprobeDlg::~CVerprobeDlg() {
  StopListFetch();
  StopSizeChecks();
}

void CVerprobeDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_LIST_PRODUCTS, m_listProducts);
  DDX_Control(pDX, IDC_DOWNLOAD_LATEST, m_btnDownload);
}

BOOL CVerprobeDlg::OnInitDialog() {
  // Must come first: it runs DoDataExchange, which attaches m_listProducts and m_btnDownload to
  // their controls.
  CDialog::OnInitDialog();
  if (CMenu* sysMenu = GetSystemMenu(FALSE)) {
    char about[64] = {};
    if (::LoadStringA(AfxGetResourceHandle(), IDS_ABOUTBOX, about, sizeof about) > 0) {
      sysMenu->AppendMenu(MF_SEPARATOR);
      sysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, about);
    }
  }
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  // One deadline for the list request and all size checks together: time spent on the list is
  // missing from the sizes.
  m_deadline = GetTickCount64() + kSizeCheckLimitMs;

  DWORD flags = 0;
  // PostQuitMessage only posts. The method still runs to its end, and the dialog's loop stops when
  // it reads the message.
  if (!InternetGetConnectedState(&flags, 0)) {
    AfxMessageBox("You must have an active internet connection to use this utility.", MB_OK);
    ::PostQuitMessage(0);
  }
  if (!InitColumns()) {
    AfxMessageBox("Initialization Error");
    ::PostQuitMessage(0);
  }
  StartListFetch();
  // No row is selected yet, so this starts the button disabled.
  UpdateDownloadButton();
  return TRUE;
}

// The positions are fixed numbers elsewhere: 1 is the installed version, 2 the service's, 3 the
// size.
BOOL CVerprobeDlg::InitColumns() {
  static const char* const kHeadings[] = {"Product Name", "Your Version", "Current Version", "Download Size"};
  m_listProducts.SetExtendedStyle(m_listProducts.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  for (int i = 0; i < 4; ++i)
    if (m_listProducts.InsertColumn(i, kHeadings[i], LVCFMT_LEFT) != i) return FALSE;
  return TRUE;
}

// Lists only products whose installed version can be read, so row numbers differ from record
// numbers: of records A, B and C with B not installed, C gets row 1. links is filled in step with
// the rows, because the size checks use an index into it as the row number.
void CVerprobeDlg::FillProductList(const std::vector<ProductInfo>& records) {
  std::vector<std::string> links;
  for (const ProductInfo& p : records) {
    std::string installed;
    if (!ReadInstalledVersion(p.productHKey, p.productSubKey, p.productValue, &installed)) continue;
    const int row = m_listProducts.InsertItem(m_listProducts.GetItemCount(), p.productName.c_str());
    if (row < 0) continue;
    m_listProducts.SetItemText(row, 1, installed.c_str());
    m_listProducts.SetItemText(row, 2, p.productVersion.c_str());
    // The row owns this string; OnDeleteItemList frees it when the row goes.
    m_listProducts.SetItemData(row, reinterpret_cast<DWORD_PTR>(new std::string(p.productWebLink)));
    // Added even when empty, or the later sizes would land in the wrong rows.
    links.push_back(p.productWebLink);
  }
  for (int i = 0; i < 4; ++i) m_listProducts.SetColumnWidth(i, LVSCW_AUTOSIZE_USEHEADER);
  Invalidate();
  UpdateWindow();
  if (!links.empty()) StartSizeChecks(std::move(links));
}

void CVerprobeDlg::StartListFetch() {
  StopListFetch();
  auto fetch = std::make_shared<ListFetch>();
  m_listFetch = fetch;
  ServiceSettings settings = LoadServiceSettings();
  const ULONGLONG now = GetTickCount64();
  // Takes the smaller of the setting and the time left: 10000 with 4000 ms to go becomes 4000. The
  // comparison before the subtraction keeps the unsigned difference from wrapping once the
  // deadline has passed.
  settings.timeoutMs = DWORD(std::min<ULONGLONG>(settings.timeoutMs, m_deadline > now ? m_deadline - now : 0));
  // Points into the shared state; the thread captures fetch as well, so the flag lives as long as
  // the request reads it.
  settings.cancel = &fetch->cancel;
  const HWND hwnd = m_hWnd;
  ++g_networkThreads;
  // Captures the window's handle and not the object, which may be gone before the thread ends.
  std::thread([fetch, settings, hwnd] {
    CVerprobeT service(settings);
    std::vector<ProductInfo> records;
    const HRESULT hr = service.LoadProductInfo(ProductCategoryQeva, &records);
    {
      // Held only to store the result, not during the request, so the window never waits for the
      // network here.
      std::lock_guard<std::mutex> g(fetch->lock);
      fetch->hr = hr;
      fetch->records = std::move(records);
    }
    // Posted after the result is stored; the message carries no data, and OnListFetched takes the
    // result from m_listFetch.
    if (!fetch->cancel) ::PostMessage(hwnd, WM_LIST_FETCHED, 0, 0);
    --g_networkThreads;
  }).detach();
}

int CVerprobeDlg::NetworkThreads() { return g_networkThreads; }

// Does not wait for the thread. The state stays alive through the thread's own reference, and a
// message already posted finds m_listFetch null.
void CVerprobeDlg::StopListFetch() {
  if (m_listFetch == nullptr) return;
  m_listFetch->cancel = true;
  m_listFetch.reset();
}

LRESULT CVerprobeDlg::OnListFetched(WPARAM, LPARAM) {
  if (m_listFetch == nullptr) return 0;  // stopped meanwhile
  // Empties m_listFetch before the message box, which dispatches messages of its own, so a stop
  // during it finds nothing to stop. The local reference is declared before the guard and so keeps
  // the mutex alive until the guard has released it.
  std::shared_ptr<ListFetch> fetch = std::move(m_listFetch);
  std::lock_guard<std::mutex> g(fetch->lock);
  if (fetch->hr == CVerprobeT::kIdentityNotVerified) AfxMessageBox(kUnverifiedServiceText, MB_OK | MB_ICONEXCLAMATION);
  if (SUCCEEDED(fetch->hr)) FillProductList(fetch->records);
  return 0;
}

void CVerprobeDlg::StartSizeChecks(std::vector<std::string> links) {
  StopSizeChecks();
  auto check = std::make_shared<SizeCheck>();
  // A size that has not come stays -1, which SizeText shows as "Unknown".
  check->sizes.assign(links.size(), -1);
  m_sizeCheck = check;
  const HWND hwnd = m_hWnd;
  const ULONGLONG deadline = m_deadline;
  ++g_networkThreads;
  std::thread([check, hwnd, deadline, links = std::move(links)] {
    for (size_t i = 0; i < links.size() && !check->cancel; ++i) {
      const int64_t size = GetDownloadSize(links[i], deadline, &check->cancel);
      // Checked again after the request, so that the -1 of a cancelled one is not stored or posted
      // as a result.
      if (check->cancel) break;
      {
        std::lock_guard<std::mutex> g(check->lock);
        check->sizes[i] = size;
      }
      ::PostMessage(hwnd, WM_SIZE_CHECKED, WPARAM(i), 0);
    }
    // The end mark follows the rows' messages in the queue: two links give (0, 0), (1, 0) and then
    // (0, 1).
    if (!check->cancel) ::PostMessage(hwnd, WM_SIZE_CHECKED, 0, 1);
    --g_networkThreads;
  }).detach();
}

// Serves both as the cancel and as the normal end, when OnSizeChecked gets the end mark. The sizes
// are copied under the lock, so the list control is updated without holding it.
void CVerprobeDlg::StopSizeChecks() {
  if (m_sizeCheck == nullptr) return;
  m_sizeCheck->cancel = true;
  std::vector<int64_t> sizes;
  {
    std::lock_guard<std::mutex> g(m_sizeCheck->lock);
    sizes = m_sizeCheck->sizes;
  }
  m_sizeCheck.reset();
  // The sizes that came and are not shown yet, and "Unknown" for the others.
  if (m_listProducts.m_hWnd == nullptr) return;
  // Rows that already show a size are left alone; the bound on sizes covers a list with more rows
  // than links.
  for (int row = 0; row < m_listProducts.GetItemCount() && size_t(row) < sizes.size(); ++row) {
    if (!m_listProducts.GetItemText(row, 3).IsEmpty()) continue;
    m_listProducts.SetItemText(row, 3, SizeText(sizes[size_t(row)]).c_str());
  }
  for (int i = 0; i < 4; ++i) m_listProducts.SetColumnWidth(i, LVSCW_AUTOSIZE_USEHEADER);
}

LRESULT CVerprobeDlg::OnSizeChecked(WPARAM wParam, LPARAM lParam) {
  if (m_sizeCheck == nullptr) return 0;  // stopped meanwhile
  // Goes through StopSizeChecks to drop the finished state and fill the rows that are still blank.
  if (lParam == 1) {
    StopSizeChecks();
    return 0;
  }
  int64_t size = -1;
  {
    std::lock_guard<std::mutex> g(m_sizeCheck->lock);
    if (wParam >= m_sizeCheck->sizes.size()) return 0;
    size = m_sizeCheck->sizes[wParam];
  }
  m_listProducts.SetItemText(int(wParam), 3, SizeText(size).c_str());
  return 0;
}

void CVerprobeDlg::OnCancel() {
  // Cancel first stops the list's and the sizes' requests; then it closes the window as before.
  if (LoadingList() || CheckingSizes()) {
    StopListFetch();
    StopSizeChecks();
    return;
  }
  CDialog::OnCancel();
}

// A missing key is no error: ReadSetting gets a null key and returns the defaults. timeoutMs and
// cancel keep their initial values for the caller to set.
ServiceSettings CVerprobeDlg::LoadServiceSettings() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) key = nullptr;
  ServiceSettings s;
  s.endpoint = ReadSetting(key, "Endpoint", kDefaultEndpoint);
  s.namespaceUri = ReadSetting(key, "Namespace", kDefaultNamespace);
  if (key != nullptr) RegCloseKey(key);
  return s;
}

// Compares the full name, ignoring case; a short form such as HKLM gives null, and the product is
// then not listed.
HKEY CVerprobeDlg::ParseRootKey(const std::string& name) {
  for (const RootKeyName& r : kRootKeys)
    if (strcasecmp(name.c_str(), r.name) == 0) return r.key;
  return nullptr;
}

bool CVerprobeDlg::ReadInstalledVersion(const std::string& rootName, const std::string& subKey,
                                        const std::string& valueName, std::string* version) {
  HKEY root = ParseRootKey(rootName);
  if (root == nullptr) return false;
  // The answer names the key: only the makers' product keys of the user and the machine.
  if ((root != HKEY_CURRENT_USER && root != HKEY_LOCAL_MACHINE) || !IsMakersProductKey(subKey)) return false;
  HKEY key = nullptr;
  // The wide call is used because the record's texts are UTF-8 and are converted to UTF-16.
  if (RegOpenKeyExW(root, Utf8ToUtf16(subKey).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  const std::u16string value = Utf8ToUtf16(valueName);
  // The whole value, whatever its length: asked for its size first.
  DWORD size = 0;
  bool ok = RegQueryValueExW(key, value.c_str(), nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
  // The spare characters leave a null at the end even if the value has none or an odd length: 7
  // bytes give 3 + 2 = 5 characters, and the last stays zero.
  std::vector<char16_t> text(size / sizeof(char16_t) + 2, u'\0');
  if (ok) {
    // Limits the second read to the size found by the first. A value that has grown in between
    // fails the query instead of running past the buffer.
    DWORD got = size;
    ok = RegQueryValueExW(key, value.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()), &got) ==
         ERROR_SUCCESS;
  }
  RegCloseKey(key);
  if (!ok) return false;
  // The text up to its first null character, whatever the value's type.
  *version = Utf16ToUtf8(std::u16string(text.data()));
  return true;
}

int64_t CVerprobeDlg::GetDownloadSize(const std::string& link, ULONGLONG deadline, const std::atomic<bool>* cancel) {
  verprobe::HttpRequest request;
  request.url = link;
  request.headers = {"User-Agent: VerprobeUtility", "Cache-Control: no-cache", "Pragma: no-cache"};
  request.followRedirects = true;
  request.headersOnly = true;
  request.cancel = cancel;
  // HEAD comes first. GET follows only when the server answered HEAD without a 2xx status or
  // without a length, and headersOnly then ends it before the body.
  for (const char* method : {"HEAD", "GET"}) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline || (cancel != nullptr && *cancel)) break;
    request.method = method;
    // The check above makes deadline - now at least 1. The limit is kept in request, so it can
    // only shrink: 10000 with 6000 ms left becomes 6000 for HEAD, and less for GET if less is left
    // by then.
    request.timeoutMs = DWORD(std::min<ULONGLONG>(request.timeoutMs, deadline - now));
    const verprobe::HttpAnswer a = verprobe::HttpExchange(request);
    if (a.outcome == verprobe::HttpAnswer::kOk && a.status >= 200 && a.status <= 299 && a.contentLength >= 0)
      return a.contentLength;
    // Nothing to ask again of an address that was not reached.
    if (a.outcome != verprobe::HttpAnswer::kOk) break;
  }
  return -1;
}

// Tests the largest unit first and cuts the fraction off: 1023 gives "1023 B", 2047 gives "1 KB"
// and 1572864 gives "1 MB".
std::string CVerprobeDlg::FormatSize(uint64_t size) {
  constexpr uint64_t kKB = 1024, kMB = kKB * 1024, kGB = kMB * 1024;
  char text[32];
  if (size >= kGB) std::snprintf(text, sizeof text, "%llu GB", static_cast<unsigned long long>(size / kGB));
  else if (size >= kMB) std::snprintf(text, sizeof text, "%llu MB", static_cast<unsigned long long>(size / kMB));
  else if (size < kKB) std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(size));
  else std::snprintf(text, sizeof text, "%llu KB", static_cast<unsigned long long>(size / kKB));
  return text;
}

// The string still belongs to the row, so the pointer holds only until that row is deleted. Null
// means no selection.
const std::string* CVerprobeDlg::SelectedLink() const {
  const int row = m_listProducts.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) return nullptr;
  return reinterpret_cast<const std::string*>(m_listProducts.GetItemData(row));
}

void CVerprobeDlg::UpdateDownloadButton() {
  const std::string* link = SelectedLink();
  m_btnDownload.EnableWindow(link != nullptr && !link->empty());
}

void CVerprobeDlg::OnDownloadLatest() {
  // The row that enabled the button, not the selection mark.
  const std::string* link = SelectedLink();
  if (link == nullptr || link->empty()) return;
  // The answer chose the link: only web addresses go to the desktop's opener.
  if (!IsWebLink(*link)) {
    AfxMessageBox("The download link is not a web address.", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  ::ShellExecuteW(m_hWnd, nullptr, Utf8ToUtf16(*link).c_str(), nullptr, nullptr, SW_SHOWDEFAULT);
}

void CVerprobeDlg::OnItemChangedList(NMHDR*, LRESULT* pResult) {
  UpdateDownloadButton();
  *pResult = 0;
}

void CVerprobeDlg::OnDeleteItemList(NMHDR* pNMHDR, LRESULT* pResult) {
  // For this notification lParam is the row's item data, the string allocated in FillProductList.
  delete reinterpret_cast<std::string*>(reinterpret_cast<NMLISTVIEW*>(pNMHDR)->lParam);
  *pResult = 0;
}

void CVerprobeDlg::OnDestroy() {
  // Both stops come while the list control still exists, since StopSizeChecks writes to its rows.
  StopListFetch();
  StopSizeChecks();
  // The rows' links go with the rows.
  if (m_listProducts.m_hWnd != nullptr) m_listProducts.DeleteAllItems();
  CDialog::OnDestroy();
}

// Ends the message loop directly and does not pass through OnCancel, so one click leaves even
// while requests are running.
void CVerprobeDlg::OnExit() { ::PostQuitMessage(0); }

void CVerprobeDlg::OnSysCommand(UINT nID, LPARAM lParam) {
  // The system uses the low four bits itself, so they are masked off: 0x0013 still means the About
  // item.
  if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg about;
    about.DoModal();
  } else {
    CDialog::OnSysCommand(nID, lParam);
  }
}

void CVerprobeDlg::OnPaint() {
  // A minimised window has no dialog content to paint, so the icon is drawn centred instead: a
  // width of 36 with a 32-pixel icon puts it at (36 - 32 + 1) / 2 = 2.
  if (IsIconic()) {
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    const int cxIcon = GetSystemMetrics(SM_CXICON), cyIcon = GetSystemMetrics(SM_CYICON);
    CRect rect;
    GetClientRect(&rect);
    dc.DrawIcon((rect.Width() - cxIcon + 1) / 2, (rect.Height() - cyIcon + 1) / 2, m_hIcon);
  } else {
    CDialog::OnPaint();
  }
}

HCURSOR CVerprobeDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}
