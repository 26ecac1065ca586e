// The version checker: the service proxy against a loopback SOAP server (the request as sent, the
// answers it reads and the ones it refuses, the time-out on the manual clock), the installed
// versions from a test registry, download sizes from HEAD and GET answers, redirections that stay
// on https, and the dialog filled from both, with its button, the links it opens and the sizes it
// checks in the background.
#include <afxwin.h>
#include <afxcmn.h>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <win32/shellexec.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "inet.h"
#include "message_pump.h"
#include "productinfo.h"
#include "resource.h"
#include "soap_server.h"
#include "verprobedlg.h"
#include "zr_test.h"
#include "zr_ui.h"

// Runs the proxy and the dialog over real sockets, with a test registry and replaced hooks for
// message boxes, program starts and the connection probe. A product list passes from Record
// through Answer, Envelope and Xml into the loopback server, and comes back as ProductInfo records
// or as rows of the list. The Verprobe fixture holds the registry and the server; VerprobeDialog
// adds the window and pumps its messages. Tests with a held answer wait until the request has
// arrived before they move the manual clock, press Cancel or release the answer, so that the call
// is under way by then.
CWinApp theApp("VerprobeTests");

namespace {

using verprobetest::CannedAnswer;
using verprobetest::SoapServer;

// Used both in the proxy's settings and in the answers, so that the two match. The trailing slash
// counts: the SOAPAction expected below is this text followed directly by LoadProductInfo.
const std::string kNs = "http://qevasolutions.example/ProductInfo/";
// Ends with a backslash, so a product's key is this plus the product's name. Used alone it names
// the maker's key itself, which the registry test expects to be refused.
constexpr char kQeva[] = "SOFTWARE\\Qeva Solutions, Inc.\\";

// The content goes in as it stands, without escaping, so that callers can pass elements, faults
// and entity references. The XML declaration must stay in front, because Bare cuts after the first
// "?>".
std::string Envelope(const std::string& content) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
         "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>" +
         content + "</soap:Body></soap:Envelope>";
}

// The document without its XML declaration.
std::string Bare(const std::string& xml) { return xml.substr(xml.find("?>") + 2); }

// The tests fill this with brace lists, so the order of the fields is part of its use: a swap
// would still compile, since they all have the same type.
struct Product {
  std::string name, version, hkey, subkey, value, link;
};

// The elements carry no prefix and no namespace of their own; they take the default namespace of
// the element around them. The values are not escaped, so a bare "&" in one would make the whole
// answer malformed.
std::string Record(const Product& p) {
  return "<ProductInfo><productName>" + p.name + "</productName><productVersion>" + p.version +
         "</productVersion><productHKey>" + p.hkey + "</productHKey><productSubKey>" + p.subkey +
         "</productSubKey><productValue>" + p.value + "</productValue><productWebLink>" + p.link +
         "</productWebLink></ProductInfo>";
}

// The xmlns on the response element covers the result and the records inside it. With no products
// the result element is still written, only empty, which is a different case from an answer that
// lacks it.
std::string Answer(const std::vector<Product>& products) {
  std::string records;
  for (const Product& p : products) records += Record(p);
  return Envelope("<LoadProductInfoResponse xmlns=\"" + kNs + "\"><LoadProductInfoResult>" + records +
                  "</LoadProductInfoResult></LoadProductInfoResponse>");
}

// The status and the body are independent, so a test can send a good list with 503 or a fault with
// 200. A status other than 200 gets the reason "Error", for example "HTTP/1.1 404 Error".
CannedAnswer Xml(std::string body, int status = 200) {
  CannedAnswer a;
  a.status = status;
  a.reason = status == 200 ? "OK" : "Error";
  a.headers = {"Content-Type: text/xml; charset=utf-8"};
  a.body = std::move(body);
  return a;
}

// A failed assertion here returns from this function only; the test is marked as failed but its
// next line still runs.
void SetString(HKEY root, const std::string& key, const std::string& name, const std::string& value) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr), ERROR_SUCCESS);
  // The length of a REG_SZ value counts the terminating null, hence the extra byte: "4.2.1" is
  // stored as 6 bytes.
  ASSERT_EQ(RegSetValueExA(k, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           DWORD(value.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(k);
}

// openssl's test server on a loopback port of its own, with a certificate nobody vouches for.
class TlsServer {
 public:
  // Port 0 lets the system choose a free port, which is then read from the server's own output. On
  // a failure port_ stays 0, and the test has to check for that before it builds an address.
  TlsServer(const std::string& key, const std::string& cert) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both pipe ends are close-on-exec, but the copy that dup2 makes on descriptor 1 is not. The
    // child therefore keeps its standard output and loses the two originals.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::vector<std::string> args = {"openssl", "s_server", "-key", key, "-cert", cert, "-accept", "0", "-www"};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must not change between here and the
    // spawn. The null pushed after them ends the list.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go before the reading starts. While it was open,
    // read would not report the end of the output if the child died early, and the loop below
    // would block.
    close(fds[1]);
    // "ACCEPT [::]:<port>" once it listens.
    std::string out;
    // Reading one byte at a time stops exactly at the end of the ACCEPT line, so the loop does not
    // wait for output that may not come. Until "ACCEPT" turns up the inner find gives npos, a
    // search from npos finds nothing, and the reading goes on.
    char c;
    while (pid_ > 0 && out.find('\n', out.find("ACCEPT")) == std::string::npos && read(fds[0], &c, 1) == 1) out += c;
    close(fds[0]);
    const size_t at = out.find("ACCEPT");
    // The search runs backwards from the end of the line, because the address may hold colons too:
    // in "ACCEPT [::]:40123" the last colon is the one before the port. Without "ACCEPT" the
    // result is npos and the port stays 0.
    const size_t colon = at == std::string::npos ? at : out.rfind(':', out.find('\n', at));
    if (colon != std::string::npos) port_ = std::atoi(out.c_str() + colon + 1);
  }
  ~TlsServer() {
    // The test for a positive id is essential: kill with -1 would signal every process the user
    // may signal. Waiting afterwards reaps the child, so that no zombie is left behind.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }

 private:
  // Stays -1 when the pipe or the spawn fails, which tells the destructor that there is no child
  // to end.
  pid_t pid_ = -1;
  int port_ = 0;
};

class Verprobe : public ::testing::Test {
 protected:
  // Each call gives a new proxy aimed at this test's server. A test that reads ErrorText after the
  // call has to keep the proxy in a variable, as the text is asked of that same object.
  CVerprobeT Proxy(DWORD timeoutMs = 10000) {
    return CVerprobeT(ServiceSettings{server_.Url("/ProductInfo.asmx"), kNs, timeoutMs});
  }
  zrtest::RegistryScope registry_;
  // Declared after the registry, so it is destroyed first. Its destructor releases held answers
  // and joins the connection threads, so a test may end with an answer still held.
  SoapServer server_;
};

// ---- the service proxy ----

TEST_F(Verprobe, TheRequestIsAWrappedSoapPostWithItsHeaders) {
  server_.Answer("/ProductInfo.asmx", Xml(Answer({})));
  std::vector<ProductInfo> records;
  ASSERT_EQ(Proxy().LoadProductInfo(ProductCategoryQeva, &records), S_OK);
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/ProductInfo.asmx");
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
      "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
      "<soap:Body><LoadProductInfo xmlns=\"http://qevasolutions.example/ProductInfo/\">"
      "<productCategory>ProductCategoryQeva</productCategory></LoadProductInfo></soap:Body></soap:Envelope>";
  // Compared byte for byte: a change in the order of the namespace attributes or in the white
  // space fails here, even where the XML would mean the same.
  EXPECT_EQ(r.body, body);
  const std::vector<std::string> headers = {
      "Host: 127.0.0.1:" + std::to_string(server_.port()),
      "Content-Type: text/xml; charset=utf-8",
      "SOAPAction: \"http://qevasolutions.example/ProductInfo/LoadProductInfo\"",
      "Accept: text/xml",
      "Content-Length: " + std::to_string(body.size())};
  // Comparing the whole list fixes the order of the headers as well and leaves no room for further
  // ones. An added User-Agent, for example, would fail the test.
  EXPECT_EQ(r.headers, headers);
}

TEST_F(Verprobe, RecordsComeInOrderWithAbsentFieldsEmpty) {
  const Product full{"Qevaline Mobile", "4.2.1", "HKEY_LOCAL_MACHINE", std::string(kQeva) + "Mobile", "Version",
                     "http://example.org/qm.exe"};
  const std::string partial = "<ProductInfo><productName>Only a name &amp; more</productName></ProductInfo>";
  // Every element of this answer has the prefix "r", while the second answer uses a default
  // namespace. Both must be read, so elements have to be matched by namespace and local name and
  // not by the text of the tag.
  server_.Answer("/ProductInfo.asmx",
                 Xml(Envelope("<r:LoadProductInfoResponse xmlns:r=\"" + kNs + "\"><r:LoadProductInfoResult>" +
                              "<r:ProductInfo><r:productName>Qevaline Mobile</r:productName><r:productVersion>4.2.1"
                              "</r:productVersion><r:productHKey>HKEY_LOCAL_MACHINE</r:productHKey><r:productSubKey>" +
                              full.subkey + "</r:productSubKey><r:productValue>Version</r:productValue>"
                              "<r:productWebLink>http://example.org/qm.exe</r:productWebLink></r:ProductInfo>" +
                              "</r:LoadProductInfoResult></r:LoadProductInfoResponse>")));
  std::vector<ProductInfo> records;
  ASSERT_EQ(Proxy().LoadProductInfo(ProductCategoryQeva, &records), S_OK);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].productName, full.name);
  EXPECT_EQ(records[0].productSubKey, full.subkey);
  EXPECT_EQ(records[0].productWebLink, full.link);

  server_.Answer("/ProductInfo.asmx", Xml(Envelope("<LoadProductInfoResponse xmlns=\"" + kNs +
                                                   "\"><LoadProductInfoResult>" + partial + Record(full) +
                                                   "</LoadProductInfoResult></LoadProductInfoResponse>")));
  // The vector still holds the record of the first call. Two records afterwards, and not three,
  // show that a call replaces the contents instead of adding to them.
  ASSERT_EQ(Proxy().LoadProductInfo(ProductCategoryQeva, &records), S_OK);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].productName, "Only a name & more");
  EXPECT_EQ(records[0].productVersion, "");
  EXPECT_EQ(records[0].productWebLink, "");
  EXPECT_EQ(records[1].productVersion, "4.2.1");
}

struct AnswerCase {
  const char* label;
  CannedAnswer answer;
  bool ok;         // S_OK with no records, else a failure
  // Looked for anywhere in the error text, so the wording around it may change. It is not used
  // when ok is true.
  const char* why;  // a part of the error text
};

TEST_F(Verprobe, AnswersThatGiveNoProductsLeaveTheListEmpty) {
  // The filler alone has the size of the limit, so the envelope around it takes the answer over
  // the limit whatever its value is.
  const std::string bigText(CVerprobeT::kMaxAnswerBytes, 'x');
  // Status and body both count. The fault sent with 500 must be reported by its own text, "No such
  // category", yet the 503 must fail although its body is a good answer. A fault also fails when
  // its status is 200.
  const AnswerCase cases[] = {
      {"no result element", Xml(Envelope("<LoadProductInfoResponse xmlns=\"" + kNs + "\"/>")), true, ""},
      {"an empty result", Xml(Answer({})), true, ""},
      {"records of another namespace",
       Xml(Envelope("<LoadProductInfoResponse xmlns=\"" + kNs +
                    "\"><LoadProductInfoResult><ProductInfo xmlns=\"urn:other\"/></LoadProductInfoResult>"
                    "</LoadProductInfoResponse>")),
       true, ""},
      {"a fault",
       Xml(Envelope("<soap:Fault><faultcode>soap:Server</faultcode><faultstring>No such category</faultstring>"
                    "</soap:Fault>"),
           500),
       false, "No such category"},
      {"a fault with status 200",
       Xml(Envelope("<soap:Fault><faultcode>soap:Client</faultcode><faultstring>Bad</faultstring></soap:Fault>")),
       false, "fault"},
      {"HTTP 404", Xml("<html>gone</html>", 404), false, "404"},
      {"HTTP 503 with a good body", Xml(Answer({}), 503), false, "503"},
      {"malformed XML", Xml("<soap:Envelope><soap:Body>"), false, "well-formed"},
      {"not XML", Xml("product list follows"), false, "well-formed"},
      {"another root", Xml("<Envelope><Body/></Envelope>"), false, "SOAP envelope"},
      {"no response element", Xml(Envelope("<Other xmlns=\"" + kNs + "\"/>")), false, "LoadProductInfoResponse"},
      {"a response of another namespace",
       Xml(Envelope("<LoadProductInfoResponse xmlns=\"urn:other\"><LoadProductInfoResult/></LoadProductInfoResponse>")),
       false, "LoadProductInfoResponse"},
      {"a document type",
       Xml("<!DOCTYPE x [<!ENTITY e \"many\">]>" + Bare(Envelope("<x>&e;</x>"))), false, "document type"},
      {"an outside entity",
       Xml("<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" + Bare(Envelope("<x>&e;</x>"))), false,
       "document type"},
      {"a huge answer", Xml(Envelope("<LoadProductInfoResponse xmlns=\"" + kNs + "\">" + bigText +
                                     "</LoadProductInfoResponse>")),
       false, "too large"},
      {"an empty body", Xml(""), false, "well-formed"},
      {"a closed connection", [] {
         // The server reads the request whole and then closes without a status line, so the
         // connection succeeds and only the answer is absent.
         CannedAnswer a;
         a.hangUp = true;
         return a;
       }(), false, "reached"},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.label);
    server_.Answer("/ProductInfo.asmx", c.answer);
    CVerprobeT proxy = Proxy();
    // Starts with one blank record, so that finding the vector empty afterwards proves the call
    // cleared it, on failure as well as on success.
    std::vector<ProductInfo> records(1);
    const HRESULT hr = proxy.LoadProductInfo(ProductCategoryQeva, &records);
    EXPECT_TRUE(records.empty());
    if (c.ok) {
      EXPECT_EQ(hr, S_OK) << proxy.ErrorText();
    } else {
      EXPECT_TRUE(FAILED(hr));
      EXPECT_NE(proxy.ErrorText().find(c.why), std::string::npos) << proxy.ErrorText();
    }
  }
}

TEST_F(Verprobe, ARefusedOrMissingServiceFailsAndNoRecordsPointerIsRefused) {
  EXPECT_EQ(Proxy().LoadProductInfo(ProductCategoryQeva, nullptr), E_POINTER);
  std::vector<ProductInfo> records;
  CVerprobeT notWeb(ServiceSettings{"file:///etc/passwd", kNs, 10000});
  EXPECT_TRUE(FAILED(notWeb.LoadProductInfo(ProductCategoryQeva, &records)));
  // A port nobody listens on: the server's own, once it is gone.
  std::string url;
  {
    // The inner scope ends the server and closes its listener before the address is used; only the
    // text of the address outlives it.
    SoapServer gone;
    url = gone.Url("/x");
  }
  CVerprobeT refused(ServiceSettings{url, kNs, 10000});
  EXPECT_TRUE(FAILED(refused.LoadProductInfo(ProductCategoryQeva, &records)));
  // The null-pointer call was aimed at this server, so the absence of requests shows that the
  // pointer is checked before anything is sent.
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(Verprobe, AServiceThatDoesNotAnswerTimesOutAfterTenSecondsOnTheClock) {
  zrtest::ManualClockScope clock;
  CannedAnswer held = Xml(Answer({{"Late", "1.0", "", "", "", ""}}));
  held.hold = true;
  server_.Answer("/ProductInfo.asmx", held);

  // Just before the limit the call still waits, and takes the answer when it comes.
  std::vector<ProductInfo> records;
  // Starts with a failure so that the S_OK expected below can only come from the call. The result
  // and the records are read after join, which makes the thread's writes visible here.
  HRESULT hr = E_FAIL;
  // The call blocks until it has an answer or runs out of time, so it needs a thread of its own
  // while the test moves the clock.
  std::thread patient([&] { hr = Proxy().LoadProductInfo(ProductCategoryQeva, &records); });
  ASSERT_TRUE(server_.WaitForRequests(1));
  // One millisecond short of the proxy's 10000. The request is known to have arrived, so the call
  // has already begun and this time counts against its limit.
  clock.Advance(9999);
  server_.Release();
  patient.join();
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(records.size(), 1u);
}

TEST_F(Verprobe, AHeldAnswerEndsTheCallAtTheLimit) {
  zrtest::ManualClockScope clock;
  CannedAnswer held = Xml(Answer({}));
  held.hold = true;
  server_.Answer("/ProductInfo.asmx", held);
  CVerprobeT proxy = Proxy();
  std::vector<ProductInfo> records;
  HRESULT hr = S_OK;
  std::thread caller([&] { hr = proxy.LoadProductInfo(ProductCategoryQeva, &records); });
  ASSERT_TRUE(server_.WaitForRequests(1));
  // Exactly the limit, so reaching it is enough and it need not be passed. The answer is still
  // held when join returns: the clock alone ends the call.
  clock.Advance(10000);
  caller.join();
  EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_TIMEOUT));
  EXPECT_NE(proxy.ErrorText().find("in time"), std::string::npos);
  EXPECT_TRUE(records.empty());
}

// ---- versions, sizes and their texts ----

TEST_F(Verprobe, SizesShowInWholeUnitsUpToTheirTrueSize) {
  // Units are powers of 1024 and fractions are dropped: 1048575 / 1024 is 1023.99, shown as "1023
  // KB", and 1610612736 is 1.5 GB, shown as "1 GB". The sizes from 2147483648 up do not fit a
  // signed 32-bit number, and 4294967296 would become 0 in an unsigned one. GB is the largest
  // unit, so 1024 GB stays as it is.
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "0 B"},          {1023, "1023 B"},          {1024, "1 KB"},           {1048575, "1023 KB"},
      {1048576, "1 MB"},   {1073741824, "1 GB"},      {1610612736, "1 GB"},     {2147483648ull, "2 GB"},
      {4294967296ull, "4 GB"}, {5368709120ull + 1, "5 GB"}, {1099511627776ull, "1024 GB"}};
  for (const auto& [size, text] : cases) EXPECT_EQ(CVerprobeDlg::FormatSize(size), text) << size;
}

TEST_F(Verprobe, RootNamesAreTheEightPredefinedKeysInAnyCase) {
  // Only the case of the letters may differ. The short form "HKLM" and a name with a trailing
  // space give null, so names are neither abbreviated nor trimmed.
  const std::pair<const char*, HKEY> cases[] = {
      {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},     {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
      {"hkey_local_machine", HKEY_LOCAL_MACHINE},   {"HKEY_USERS", HKEY_USERS},
      {"HKEY_PERFORMANCE_DATA", HKEY_PERFORMANCE_DATA}, {"Hkey_Performance_Text", HKEY_PERFORMANCE_TEXT},
      {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG}, {"HKEY_DYN_DATA", HKEY_DYN_DATA},
      {"HKLM", nullptr},                            {"", nullptr},
      {"HKEY_LOCAL_MACHINE ", nullptr}};
  for (const auto& [name, key] : cases) EXPECT_EQ(CVerprobeDlg::ParseRootKey(name), key) << name;
}

TEST_F(Verprobe, InstalledVersionsAreReadWholeAndOnlyFromTheMakersProductKeys) {
  const std::string mobile = std::string(kQeva) + "Qevaline Mobile";
  // 412 characters in all, to show that a long value comes back whole and is not cut to the size
  // of a small buffer.
  const std::string longVersion = "4.2.1 build " + std::string(400, '7');
  SetString(HKEY_LOCAL_MACHINE, mobile, "Version", "4.2.1");
  SetString(HKEY_CURRENT_USER, mobile, "Long", longVersion);
  SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vorn Technologies, Inc.\\Toolkit", "Version", "9.0");
  // This value and the two after it exist but must not be returned. Because they are there, a
  // false result comes from the check of the root and key and not from a missing value.
  SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Other\\Product", "Version", "1.0");
  SetString(HKEY_CLASSES_ROOT, mobile, "Version", "2.0");
  SetString(HKEY_LOCAL_MACHINE, std::string(kQeva), "Version", "3.0");

  struct Case {
    const char* root;
    std::string key, value;
    bool found;
    std::string version;
  };
  // A product key needs a name below the maker's key: the maker's key is refused with and without
  // its trailing backslash. The case that adds "\\Qevaline Mobile" to kQeva has two backslashes in
  // a row, which is an empty name, and is refused too.
  const Case cases[] = {
      {"HKEY_LOCAL_MACHINE", mobile, "Version", true, "4.2.1"},
      {"hkey_local_machine", "software\\qeva solutions, inc.\\qevaline mobile", "Version", true, "4.2.1"},
      {"HKEY_CURRENT_USER", mobile, "Long", true, longVersion},
      {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Vorn Technologies, Inc.\\Toolkit", "Version", true, "9.0"},
      {"HKEY_LOCAL_MACHINE", mobile, "Missing", false, ""},
      {"HKEY_LOCAL_MACHINE", std::string(kQeva) + "Not Installed", "Version", false, ""},
      {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Other\\Product", "Version", false, ""},
      {"HKEY_CLASSES_ROOT", mobile, "Version", false, ""},
      {"HKEY_USERS", mobile, "Version", false, ""},
      {"HKEY_LOCAL_MACHINE", std::string(kQeva), "Version", false, ""},
      {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Qeva Solutions, Inc.", "Version", false, ""},
      {"HKEY_LOCAL_MACHINE", std::string(kQeva) + "\\Qevaline Mobile", "Version", false, ""},
      {"HKLM", mobile, "Version", false, ""},
  };
  for (const Case& c : cases) {
    // The inner parentheses are needed: they make a std::string first, while adding " " straight
    // to c.root would add two pointers and not compile.
    SCOPED_TRACE(c.root + (" " + c.key + " " + c.value));
    std::string version = "untouched";
    EXPECT_EQ(CVerprobeDlg::ReadInstalledVersion(c.root, c.key, c.value, &version), c.found);
    if (c.found) {
      EXPECT_EQ(version, c.version);
    }
  }
}

TEST_F(Verprobe, DownloadSizesComeFromHeadThenGetAnswers) {
  CannedAnswer head;  // HEAD gives the length
  head.body = std::string(1500, 'a');
  server_.Answer("/head.exe", head);
  CannedAnswer huge;  // a 3 GiB download, as its HEAD answer says
  // 3221225472 is 3 * 1024 * 1024 * 1024, which would turn negative in a signed 32-bit number. The
  // short body is not sent, since the length in the HEAD answer already settles the size.
  huge.lengthForHead = 3221225472ll;
  huge.body = "short";
  server_.Answer("/huge.exe", huge);
  CannedAnswer noLength;  // neither answer gives a length
  noLength.withLength = false;
  noLength.body = "streamed";
  server_.Answer("/nolength.exe", noLength);
  CannedAnswer refused;  // HEAD is refused, GET gives the length
  refused.status = 405;
  refused.reason = "Method Not Allowed";
  // The server looks for "HEAD /onlyget.exe" before the plain path, so HEAD gets the 405 and GET
  // the answer below. The 405 itself carries "Content-Length: 0", and the 2048 expected later
  // shows that the length of a refused request is not taken.
  server_.Answer("HEAD /onlyget.exe", refused);
  CannedAnswer onlyGet;
  onlyGet.body = std::string(2048, 'g');
  server_.Answer("/onlyget.exe", onlyGet);

  EXPECT_EQ(CVerprobeDlg::GetDownloadSize(server_.Url("/head.exe")), 1500);
  EXPECT_EQ(CVerprobeDlg::GetDownloadSize(server_.Url("/huge.exe")), 3221225472ll);
  EXPECT_EQ(CVerprobeDlg::FormatSize(3221225472ull), "3 GB");
  EXPECT_EQ(CVerprobeDlg::GetDownloadSize(server_.Url("/onlyget.exe")), 2048);
  EXPECT_EQ(CVerprobeDlg::GetDownloadSize(server_.Url("/nolength.exe")), -1);
  // The server's 404 carries a length of 9, that of its "not found" text. The result must still be
  // -1, so the status decides whether a length counts.
  EXPECT_EQ(CVerprobeDlg::GetDownloadSize(server_.Url("/missing.exe")), -1);
  EXPECT_EQ(CVerprobeDlg::GetDownloadSize(""), -1);
  EXPECT_EQ(CVerprobeDlg::GetDownloadSize("file:///etc/passwd"), -1);

  std::vector<std::string> methods;
  for (const auto& r : server_.Requests()) {
    methods.push_back(r.method + " " + r.target);
    if (r.target == "/head.exe") {
      EXPECT_NE(std::find(r.headers.begin(), r.headers.end(), "User-Agent: VerprobeUtility"), r.headers.end());
    }
  }
  // GET follows only where HEAD gave no size: the first two downloads have a HEAD and nothing
  // more. The empty link and the file: link do not appear, as they are refused without a request.
  const std::vector<std::string> expected = {"HEAD /head.exe",     "HEAD /huge.exe",     "HEAD /onlyget.exe",
                                             "GET /onlyget.exe",   "HEAD /nolength.exe",
                                             "GET /nolength.exe", "HEAD /missing.exe", "GET /missing.exe"};
  EXPECT_EQ(methods, expected);
}

TEST_F(Verprobe, RedirectionsFromHttpsStayOnHttps) {
  const std::pair<const char*, const char*> cases[] = {{"https://example.org/setup.exe", "https"},
                                                       {"HTTPS://EXAMPLE.ORG/", "https"},
                                                       {"http://example.org/setup.exe", "http,https"},
                                                       {"Http://example.org/", "http,https"}};
  for (const auto& [url, protocols] : cases) EXPECT_STREQ(verprobe::RedirectProtocols(url), protocols) << url;

  // libcurl keeps to the list: a redirection to http is refused where only https may follow.
  CannedAnswer moved;
  moved.status = 302;
  moved.reason = "Found";
  moved.headers = {"Location: " + server_.Url("/plain.exe")};
  server_.Answer("/moved.exe", moved);
  server_.Answer("/plain.exe", CannedAnswer{});
  // The test drives libcurl itself, with the two lists that RedirectProtocols can give above. The
  // protocol list binds only the redirections and not the first address, so the plain http server
  // can stand at the start in both rounds.
  for (const char* protocols : {"https", "http,https"}) {
    SCOPED_TRACE(protocols);
    CURL* easy = curl_easy_init();
    ASSERT_NE(easy, nullptr);
    const std::string url = server_.Url("/moved.exe");
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // Makes libcurl send HEAD, so no bodies arrive.
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    const CURLcode code = curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    // The server's record grows over both rounds, so only the last entry tells about this one:
    // "/moved.exe" when the redirection was refused, "/plain.exe" when it was followed.
    const bool followed = server_.Requests().back().target == "/plain.exe";
    if (std::string(protocols) == "https") {
      EXPECT_EQ(code, CURLE_UNSUPPORTED_PROTOCOL);
      EXPECT_FALSE(followed);
    } else {
      EXPECT_EQ(code, CURLE_OK);
      EXPECT_TRUE(followed);
    }
  }
}

TEST_F(Verprobe, TheMakersServiceIsAskedOverHttps) {
  // Searching backwards from position 0 can match only at the very start, so this tests a prefix.
  // No endpoint is set in this fixture's registry, so the built-in address is what comes back.
  EXPECT_EQ(CVerprobeDlg::LoadServiceSettings().endpoint.rfind("https://", 0), 0u);
}

// ---- the dialog ----

class VerprobeDialog : public Verprobe {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(zr::ui::Initialize());
    InitCommonControls();
  }
  static void TearDownTestSuite() { zr::ui::Shutdown(); }

  void SetUp() override {
    // Has to be written before Open, as the dialog asks the service at the address it finds here.
    // A test can still write another endpoint over it before it opens the window.
    SetString(HKEY_CURRENT_USER, "Software\\Local AppWizard-Generated Applications\\Verprobe\\Service", "Endpoint",
              server_.Url("/ProductInfo.asmx"));
    SetString(HKEY_CURRENT_USER, "Software\\Local AppWizard-Generated Applications\\Verprobe\\Service", "Namespace",
              kNs);
    // The probe reads connected_ when it is called and not when it is set, so a test may change
    // the flag after SetUp.
    previousProbe_ = verprobe::SetConnectionProbe([this] { return connected_; });
    // Records the text and answers at once, so no modal box stops the test.
    previousBox_ = win32::SetMessageBoxHandler([this](HWND, const char* text, const char*, UINT) {
      boxes_.push_back(text);
      return IDOK;
    });
    // Records the arguments and reports success without starting anything.
    previousStarter_ = win32::SetProgramStarter([this](const std::vector<std::string>& argv) {
      started_.push_back(argv);
      return true;
    });
  }
  void TearDown() override {
    // The order matters: the window goes first, which stops its requests, then the threads are
    // waited for, and only then are the hooks put back. The handle is null when the test has
    // destroyed the window itself.
    if (dlg_.m_hWnd != nullptr) dlg_.DestroyWindow();
    // The stopped requests notice within a poll; they read this test's clock until then.
    const auto limit = std::chrono::steady_clock::now() + zrtest::kHangGuard;
    // Measured on the steady clock, because a manual clock stands still here and would let the
    // loop run without end.
    while (CVerprobeDlg::NetworkThreads() > 0 && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(CVerprobeDlg::NetworkThreads(), 0);
    verprobe::SetConnectionProbe(previousProbe_);
    win32::SetMessageBoxHandler(previousBox_);
    win32::SetProgramStarter(previousStarter_);
  }

  // The dialog made from its template, as the program shows it; true when it asked to quit.
  // The list is in when it returns, unless waitForList is false.
  bool Open(bool waitForList = true) {
    // ASSERT macros need a function that returns void, and Open returns bool, so the assertion
    // sits in a lambda called on the spot. Its failure leaves only the lambda, which is why the
    // handle is checked again below.
    [this] { ASSERT_TRUE(dlg_.Create(IDD_VERPROBE_DIALOG)); }();
    if (dlg_.m_hWnd == nullptr) std::abort();
    MSG m;
    // The filter takes a quit message alone and leaves the others queued for the pump. Removing it
    // keeps it out of the message loops that follow.
    const bool quit = PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
    if (waitForList) [this] { ASSERT_TRUE(WaitWhile([this] { return dlg_.LoadingList(); })); }();
    return quit;
  }

  std::vector<std::vector<std::string>> Rows() {
    std::vector<std::vector<std::string>> out;
    for (int i = 0; i < dlg_.m_listProducts.GetItemCount(); ++i) {
      std::vector<std::string> row;
      for (int c = 0; c < 4; ++c) row.emplace_back(static_cast<const char*>(dlg_.m_listProducts.GetItemText(i, c)));
      out.push_back(row);
    }
    return out;
  }

  void Select(int row) {
    // Index -1 stands for all items, so this clears the whole selection. Select(-1) does no more
    // than that.
    dlg_.m_listProducts.SetItemState(-1, 0, LVIS_SELECTED);
    if (row >= 0) dlg_.m_listProducts.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
  bool DownloadEnabled() { return dlg_.GetDlgItem(IDC_DOWNLOAD_LATEST)->IsWindowEnabled() != FALSE; }
  // The dialog's messages until its size checks have ended (false after the hang guard's real
  // time, as a manual clock would not run out).
  bool WaitForSizes() {
    // Returns at once when no checks are running, so the list must already be in: the checks start
    // from its links.
    return WaitWhile([this] { return dlg_.CheckingSizes(); });
  }
  // What is queued is dispatched before each wait: a wait wakes only for messages that came after
  // the queue was last looked at.
  template <typename Busy>
  bool WaitWhile(Busy busy) {
    const auto limit = std::chrono::steady_clock::now() + zrtest::kHangGuard;
    // Messages are dispatched before each test of busy, since the states waited for change as the
    // dialog handles its messages. Each wait is capped at 20 ms, so the limit is looked at even
    // when no message comes.
    for (zrtest::PumpMessages(); busy(); zrtest::PumpMessages()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
  }
  std::vector<std::string> SizeColumn() {
    std::vector<std::string> sizes;
    for (const auto& row : Rows()) sizes.push_back(row[3]);
    return sizes;
  }
  // Goes straight to the dialog and not through the button, so the handler runs even when the
  // button is disabled. The tests of refused links rely on this.
  void ClickDownload() { dlg_.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DOWNLOAD_LATEST, BN_CLICKED), 0); }

  // Four products of which three are installed, with their downloads on the server (answered
  // once released when held).
  void ServeProducts(bool holdDownloads = false) {
    CannedAnswer setup;
    // 17 bytes over 5 MB, which must still show as "5 MB", since fractions are dropped.
    setup.body = std::string(5 * 1024 * 1024 + 17, 's');
    setup.hold = holdDownloads;
    server_.Answer("/setup.exe", setup);
    CannedAnswer big;
    // Just over 2 GB, given only as a header; it shows as "2 GB" and does not fit a signed 32-bit
    // number.
    big.lengthForHead = 2147483648ll + 1024;
    big.hold = holdDownloads;
    server_.Answer("/big.iso", big);
    SetString(HKEY_LOCAL_MACHINE, std::string(kQeva) + "Qevaline Mobile", "Version", "4.1.0");
    SetString(HKEY_CURRENT_USER, std::string(kQeva) + "Qevaline Studio", "Version", "2.0");
    SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vorn Technologies, Inc.\\Media Kit", "Ver", "7.5");
    // "Not Installed" names a key that no test value was written to, so it gets no row. Qevaline
    // Studio has an empty link, which gives the size "Unknown" and a disabled button, and its root
    // name in lower case must still be found.
    server_.Answer("/ProductInfo.asmx",
                   Xml(Answer({{"Qevaline Mobile", "4.2.1", "HKEY_LOCAL_MACHINE", std::string(kQeva) + "Qevaline Mobile",
                                "Version", server_.Url("/setup.exe")},
                               {"Not Installed", "1.0", "HKEY_LOCAL_MACHINE", std::string(kQeva) + "Absent", "Version",
                                server_.Url("/absent.exe")},
                               {"Qevaline Studio", "3.0", "hkey_current_user", std::string(kQeva) + "Qevaline Studio",
                                "Version", ""},
                               {"Media Kit", "8.0", "HKEY_LOCAL_MACHINE", "SOFTWARE\\Vorn Technologies, Inc.\\Media Kit",
                                "Ver", server_.Url("/big.iso")}})));
  }

  // A manual clock for the test that outlives TearDown, which waits for the dialog's threads.
  zrtest::ManualClockScope& ManualClock() { return clock_.emplace(); }

  // Empty unless the test calls ManualClock, so the other dialog tests run in real time. It is
  // declared before dlg_ and therefore destroyed after it.
  std::optional<zrtest::ManualClockScope> clock_;
  CVerprobeDlg dlg_;
  bool connected_ = true;
  std::vector<std::string> boxes_;
  std::vector<std::vector<std::string>> started_;
  verprobe::ConnectionProbe previousProbe_;
  win32::MessageBoxHandler previousBox_;
  win32::ProgramStarter previousStarter_;
};

TEST_F(VerprobeDialog, ListsTheInstalledProductsWithVersionsAndSizes) {
  ServeProducts();
  ASSERT_FALSE(Open());
  ASSERT_TRUE(WaitForSizes());
  const std::vector<std::vector<std::string>> rows = {{"Qevaline Mobile", "4.1.0", "4.2.1", "5 MB"},
                                                      {"Qevaline Studio", "2.0", "3.0", "Unknown"},
                                                      {"Media Kit", "7.5", "8.0", "2 GB"}};
  EXPECT_EQ(Rows(), rows);
  EXPECT_TRUE(boxes_.empty());
  // The columns, in order, each wide enough for its heading.
  const char* headings[] = {"Product Name", "Your Version", "Current Version", "Download Size"};
  for (int c = 0; c < 4; ++c) {
    char text[64] = {};
    LVCOLUMN col{};
    col.mask = LVCF_TEXT;
    col.pszText = text;
    col.cchTextMax = sizeof text;
    ASSERT_TRUE(dlg_.m_listProducts.GetColumn(c, &col));
    EXPECT_STREQ(text, headings[c]);
    EXPECT_GE(dlg_.m_listProducts.GetColumnWidth(c), dlg_.m_listProducts.GetStringWidth(headings[c]));
  }
  EXPECT_EQ(dlg_.m_listProducts.GetExtendedStyle() & (LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES),
            DWORD(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES));
  EXPECT_NE(dlg_.GetIcon(TRUE), nullptr);
  EXPECT_EQ(dlg_.GetIcon(FALSE), dlg_.GetIcon(TRUE));
  // The window menu ends with the About item.
  CMenu* sys = dlg_.GetSystemMenu(FALSE);
  ASSERT_NE(sys, nullptr);
  const int n = ::GetMenuItemCount(sys->m_hMenu);
  EXPECT_EQ(::GetMenuItemID(sys->m_hMenu, n - 1), UINT(IDM_ABOUTBOX));
}

TEST_F(VerprobeDialog, TheButtonFollowsTheFirstSelectedRowAndOpensOnlyItsWebLink) {
  ServeProducts();
  ASSERT_FALSE(Open());
  EXPECT_FALSE(DownloadEnabled());
  Select(0);
  EXPECT_TRUE(DownloadEnabled());
  Select(1);  // no link
  EXPECT_FALSE(DownloadEnabled());
  Select(-1);
  EXPECT_FALSE(DownloadEnabled());

  // Two rows selected with the mark on the second: the first selected row's link opens.
  Select(0);
  // Set directly and not through Select, which would first clear row 0.
  dlg_.m_listProducts.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
  dlg_.m_listProducts.SetSelectionMark(2);
  EXPECT_TRUE(DownloadEnabled());
  ClickDownload();
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0], (std::vector<std::string>{"xdg-open", server_.Url("/setup.exe")}));
}

TEST_F(VerprobeDialog, LinksThatAreNotWebAddressesAreNotOpened) {
  SetString(HKEY_LOCAL_MACHINE, std::string(kQeva) + "P", "Version", "1");
  // Only the last link is a web address, and its capital letters show that the case of the scheme
  // does not matter. "--help" is there because the opener would read it as an option.
  const char* links[] = {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)", "--help",
                         "smb://host/share/setup.exe", "HTTP://EXAMPLE.ORG/setup.exe"};
  std::vector<Product> products;
  // Every product names the same installed key, so all six get a row, and the link doubles as the
  // product's name.
  for (const char* link : links) products.push_back({link, "2", "HKEY_LOCAL_MACHINE", std::string(kQeva) + "P", "Version", link});
  server_.Answer("/ProductInfo.asmx", Xml(Answer(products)));
  ASSERT_FALSE(Open());
  ASSERT_EQ(dlg_.m_listProducts.GetItemCount(), 6);
  for (int i = 0; i < 6; ++i) {
    Select(i);
    ClickDownload();
  }
  // Only the web address, as one argument of the opener.
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0], (std::vector<std::string>{"xdg-open", "HTTP://EXAMPLE.ORG/setup.exe"}));
  // One message for each of the five refused links and none for the one that was opened.
  EXPECT_EQ(boxes_.size(), 5u);
}

TEST_F(VerprobeDialog, TheWindowShowsAtOnceAndTheSizesFollow) {
  ManualClock();
  ServeProducts(true);
  ASSERT_FALSE(Open());
  // The rows are there while the first download's answer is held.
  ASSERT_TRUE(server_.WaitForRequests(2));
  EXPECT_TRUE(dlg_.CheckingSizes());
  // A size still being asked for is an empty cell; "Unknown" appears only once the checks are
  // over. Even the row without a link stays empty until then.
  EXPECT_EQ(SizeColumn(), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(Rows()[0][0], "Qevaline Mobile");
  Select(0);
  EXPECT_TRUE(DownloadEnabled());
  server_.Release();
  ASSERT_TRUE(WaitForSizes());
  EXPECT_EQ(SizeColumn(), (std::vector<std::string>{"5 MB", "Unknown", "2 GB"}));
}

TEST_F(VerprobeDialog, AllTheSizesTakeThirtySecondsAtMostOnTheClock) {
  zrtest::ManualClockScope& clock = ManualClock();
  // Six installed products whose downloads never answer: ten seconds each would be a minute.
  SetString(HKEY_LOCAL_MACHINE, std::string(kQeva) + "P", "Version", "1");
  std::vector<Product> products;
  for (int i = 0; i < 6; ++i) {
    const std::string path = "/slow" + std::to_string(i) + ".exe";
    CannedAnswer slow;
    slow.hold = true;
    server_.Answer(path, slow);
    products.push_back({"P" + std::to_string(i), "2", "HKEY_LOCAL_MACHINE", std::string(kQeva) + "P", "Version",
                        server_.Url(path)});
  }
  server_.Answer("/ProductInfo.asmx", Xml(Answer(products)));
  ASSERT_FALSE(Open());
  ASSERT_EQ(dlg_.m_listProducts.GetItemCount(), 6);
  // Each request runs out after ten seconds, and the third at the common limit.
  for (size_t asked = 2; asked <= 4; ++asked) {
    ASSERT_TRUE(server_.WaitForRequests(asked));
    EXPECT_TRUE(dlg_.CheckingSizes());
    clock.Advance(10000);
  }
  ASSERT_TRUE(WaitForSizes());
  // The list and three download requests: nothing more is asked once the common limit is reached,
  // and the rows that were not reached read "Unknown" like the others.
  EXPECT_EQ(server_.Requests().size(), 4u);
  EXPECT_EQ(SizeColumn(), std::vector<std::string>(6, "Unknown"));
  server_.Release();
}

TEST_F(VerprobeDialog, CancelStopsTheSizeChecksAndKeepsTheWindow) {
  ManualClock();
  ServeProducts(true);
  ASSERT_FALSE(Open());
  ASSERT_TRUE(server_.WaitForRequests(2));
  ASSERT_TRUE(dlg_.CheckingSizes());
  dlg_.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  // Holds as soon as SendMessage returns, while the server still holds its answer, so Cancel does
  // not wait for the thread.
  EXPECT_FALSE(dlg_.CheckingSizes());
  EXPECT_TRUE(::IsWindow(dlg_.m_hWnd));
  EXPECT_EQ(SizeColumn(), std::vector<std::string>(3, "Unknown"));
  // Dispatches whatever the stopped check may have left in the queue; such a message must not
  // change the rows.
  zrtest::PumpMessages();
  EXPECT_EQ(SizeColumn(), std::vector<std::string>(3, "Unknown"));
  // The list and the first download: after Cancel the remaining links are not asked for.
  EXPECT_EQ(server_.Requests().size(), 2u);
  server_.Release();
}

TEST_F(VerprobeDialog, ClosingWhileSizesAreCheckedEndsTheChecks) {
  ManualClock();
  ServeProducts(true);
  ASSERT_FALSE(Open());
  ASSERT_TRUE(server_.WaitForRequests(2));
  // Destroyed with a request still held. TearDown then finds no window and checks that the network
  // thread ends.
  dlg_.DestroyWindow();
  EXPECT_FALSE(dlg_.CheckingSizes());
  server_.Release();
}

TEST_F(VerprobeDialog, AFailedServiceLeavesTheListEmptyWithoutAMessage) {
  // An empty list, malformed XML and an HTTP error all look the same to the user: no rows and no
  // message. Only the unverified certificate, tested further down, is reported.
  for (const CannedAnswer& a : {Xml(Answer({})), Xml("<broken", 200), Xml("", 500)}) {
    server_.Answer("/ProductInfo.asmx", a);
    ASSERT_FALSE(Open());
    EXPECT_EQ(dlg_.m_listProducts.GetItemCount(), 0);
    EXPECT_FALSE(DownloadEnabled());
    // The same dialog object is created again in the next round, so its window has to be gone
    // first.
    dlg_.DestroyWindow();
  }
  EXPECT_TRUE(boxes_.empty());
}

// The window is up while the service takes its time; Escape stops the request and keeps the window,
// and an answer that comes after it changes nothing.
TEST_F(VerprobeDialog, TheWindowShowsBeforeTheServiceAnswers) {
  ServeProducts();
  CannedAnswer held = Xml(Answer({{"Qevaline Mobile", "4.2.1", "HKEY_LOCAL_MACHINE",
                                   std::string(kQeva) + "Qevaline Mobile", "Version", server_.Url("/setup.exe")}}));
  held.hold = true;
  // Replaces the list that ServeProducts put at this path but keeps its registry values and
  // downloads. The product is thus installed, and its row would appear if the late answer were
  // used.
  server_.Answer("/ProductInfo.asmx", held);
  // Waiting for the list here would last until the hang guard, since the answer is held.
  ASSERT_FALSE(Open(false));
  ASSERT_TRUE(server_.WaitForRequests(1));
  EXPECT_TRUE(dlg_.LoadingList());
  EXPECT_EQ(dlg_.m_listProducts.GetItemCount(), 0);
  dlg_.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  EXPECT_FALSE(dlg_.LoadingList());
  EXPECT_TRUE(::IsWindow(dlg_.m_hWnd));
  server_.Release();
  zrtest::PumpMessages();
  EXPECT_EQ(dlg_.m_listProducts.GetItemCount(), 0);
  EXPECT_TRUE(boxes_.empty());
}

// A service whose certificate proves nothing: no list, and the user is told why.
TEST_F(VerprobeDialog, AServiceWhoseIdentityCannotBeVerifiedIsNamedSo) {
  zrtest::TempDir tls;
  const std::string key = tls.file("key.pem"), cert = tls.file("cert.pem");
  // Makes a self-signed certificate, which no known authority vouches for. Its key has no pass
  // phrase, so the server can start without asking for one.
  ASSERT_EQ(0, zrtest::RunProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                                   "-nodes", "-keyout", key, "-out", cert, "-subj", "/CN=127.0.0.1", "-days", "1"}));
  TlsServer server(key, cert);
  ASSERT_GT(server.port(), 0);
  // Overwrites the endpoint from SetUp, so it must come before Open.
  SetString(HKEY_CURRENT_USER, "Software\\Local AppWizard-Generated Applications\\Verprobe\\Service", "Endpoint",
            "https://127.0.0.1:" + std::to_string(server.port()) + "/ProductInfo.asmx");
  ASSERT_FALSE(Open());
  EXPECT_EQ(dlg_.m_listProducts.GetItemCount(), 0);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], CVerprobeDlg::kUnverifiedServiceText);
}

TEST_F(VerprobeDialog, WithoutAConnectionItSaysSoAndQuits) {
  connected_ = false;
  server_.Answer("/ProductInfo.asmx", Xml(Answer({})));
  // True means that the dialog posted a quit message while it was being created.
  EXPECT_TRUE(Open());
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], "You must have an active internet connection to use this utility.");
}

TEST_F(VerprobeDialog, ExitAsksTheProgramToEnd) {
  server_.Answer("/ProductInfo.asmx", Xml(Answer({})));
  ASSERT_FALSE(Open());
  dlg_.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_EXIT, BN_CLICKED), 0);
  MSG m;
  // SendMessage returns after the handler has run, so the quit message is already due here. Taking
  // it out also keeps it from reaching the next test on this thread.
  EXPECT_TRUE(PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

}  // namespace
