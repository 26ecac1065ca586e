// ZRMM17 as an in-process COM server: registration through regsvr on a registry of the test's
// own (snapshots before, after registering and after unregistering), the class scripts, class
// objects of both kinds, creation in a fresh process by class identifier and ProgID, and the type
// library a client reads (the constants and functions modules, every dual interface).
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atlbase.h>
#include <atlcom.h>
#include <streams.h>
#include <uuids.h>
#include <wmsdk.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "filters/dvd_playlist_parser.h"
#include "server/class_registration.h"
#include "server/com_server.h"
#include "server/control_messages.h"
#include "zr_test.h"

// Tests the COM server from outside and inside: registration is judged by comparing sorted text
// snapshots of a registry set up for the test, and class creation by child processes that print
// one line per result. The program itself serves as the child, through a handler registered during
// static initialization. The server's exports are fetched by name from one module handle that all
// tests share. The type library tests register once for their whole suite and read the library
// back through the registry, while the message routing tests need neither registry nor server.
extern char** environ;

namespace {

const char kModule[] = ZR_ZRMM17_PATH;
// The library, the constants module and the classes in the tests' table share everything but the
// first field of their GUIDs, so the tables below give only that field.
const GUID kLibid = {0x00171000, 0xB1BA, 0x11CE, {0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F}};
const GUID kConstantsModule = {0x0017105D, 0xB1BA, 0x11CE, {0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F}};

std::string Narrow(const std::u16string& s) { return win32::Utf16ToUtf8(s); }
std::u16string Wide(const std::string& s) { return win32::Utf8ToUtf16(s); }
std::string Text(const GUID& g) {
  // The registry form has 38 characters, which with the terminator fits into 40.
  OLECHAR buf[40];
  StringFromGUID2(g, buf, 40);
  return Narrow(buf);
}
std::string RealModulePath() {
  char real[4096];
  // Registration is expected to write the resolved path of the module, so the tests compare
  // against that; if it cannot be resolved, the path is used as given.
  return realpath(kModule, real) ? std::string(real) : std::string(kModule);
}

// Runs the registration tool in a process of its own on the module, with /u added to unregister.
// The tests take 0 as success.
int Regsvr(bool unregister) {
  std::vector<std::string> args = {ZR_REGSVR_PATH, "/s"};
  if (unregister) args.push_back("/u");
  args.push_back(kModule);
  return zrtest::RunProgram(args);
}

// ---- registry snapshots ----

void Walk(HKEY key, const std::string& path, std::vector<std::string>* out) {
  // Each key gives a line with its path alone, and each value a line of the form path|name=value.
  // The bar is what lets tests tell an emptied key from a value that stayed; a default value shows
  // as "path|=value".
  out->push_back(path);
  for (DWORD i = 0;; ++i) {
    WCHAR name[300];
    DWORD n = 300, type = 0;
    BYTE data[4096];
    DWORD size = sizeof data;
    if (RegEnumValueW(key, i, name, &n, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    std::string value;
    // REG_SZ data usually counts its terminator in the size; going through c_str() ends the text
    // there, so no stray zero gets into the snapshot line.
    if (type == REG_SZ) value = Narrow(std::u16string(reinterpret_cast<const char16_t*>(data), size / 2).c_str());
    else if (type == REG_DWORD) value = "dword " + std::to_string(*reinterpret_cast<const DWORD*>(data));
    else value = "type " + std::to_string(type);
    out->push_back(path + "|" + Narrow(std::u16string(name, n)) + "=" + value);
  }
  // The subkey names are collected first and the recursion follows, so this key's enumeration is
  // finished before any child is opened.
  std::vector<std::u16string> subs;
  for (DWORD i = 0;; ++i) {
    WCHAR name[300];
    DWORD n = 300;
    if (RegEnumKeyExW(key, i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    subs.emplace_back(name, n);
  }
  for (const std::u16string& s : subs) {
    HKEY sub = nullptr;
    if (RegOpenKeyExW(key, s.c_str(), 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
    Walk(sub, path + "\\" + Narrow(s), out);
    RegCloseKey(sub);
  }
}

std::vector<std::string> Snapshot() {
  std::vector<std::string> out;
  Walk(HKEY_CLASSES_ROOT, "HKCR", &out);
  Walk(HKEY_LOCAL_MACHINE, "HKLM", &out);
  // Sorting makes two snapshots comparable with == and is a precondition of the set_difference
  // calls in Diff.
  std::sort(out.begin(), out.end());
  return out;
}

// The lines only one of two sorted snapshots holds ("-" before, "+" after).
std::string Diff(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // Each direction needs its own pass, as set_difference yields only what the first range has
  // beyond the second. A changed value shows up twice, once with "-" and once with "+".
  std::vector<std::string> only;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(only));
  std::string out;
  for (const std::string& l : only) out += "- " + l + "\n";
  only.clear();
  std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(only));
  for (const std::string& l : only) out += "+ " + l + "\n";
  return out;
}

bool Has(const std::vector<std::string>& snap, const std::string& line) {
  // The whole line must be equal, so this checks a value's data together with its path, or the
  // existence of a key when the line has no bar.
  return std::find(snap.begin(), snap.end(), line) != snap.end();
}
bool HasPrefix(const std::vector<std::string>& snap, const std::string& prefix) {
  // Finds a key together with anything below it, which suits checks that a whole branch is absent.
  for (const std::string& s : snap)
    if (s.compare(0, prefix.size(), prefix) == 0) return true;
  return false;
}

void SetValue(HKEY root, const std::u16string& key, const char16_t* name, const std::u16string& value) {
  HKEY hk = nullptr;
  // A failed assertion in this helper returns from the helper only; the calling test is marked as
  // failed but runs on.
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &hk, nullptr));
  // The size is in bytes and includes the terminator: "other" has 5 characters and is written as
  // 12 bytes. A null name sets the key's default value.
  RegSetValueExW(hk, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD((value.size() + 1) * 2));
  RegCloseKey(hk);
}

// ---- the module's own entry points ----

HMODULE Server() {
  // Loaded on the first call and kept for the rest of the process, so every entry point comes from
  // the same module instance.
  static HMODULE module = LoadLibraryA(kModule);
  return module;
}
template <class F>
F Entry(const char* name) {
  // The result is null when the module has no such export. The caller names the function type, and
  // nothing checks it against the export.
  return reinterpret_cast<F>(GetProcAddress(Server(), name));
}
// Goes straight to the module's export, without the registry, so it works before anything is
// registered.
HRESULT ServerClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  return Entry<LPFNGETCLASSOBJECT>("DllGetClassObject")(clsid, riid, ppv);
}

// The classes of the module's object map (served by its DllGetClassObject).
std::vector<const zrmm::ClassRegistration*> ServedClasses() {
  size_t n = 0;
  const zrmm::ClassRegistration* rows = zrmm::ClassRegistrations(&n);
  std::vector<const zrmm::ClassRegistration*> out;
  for (size_t i = 0; i < n; ++i) {
    IUnknown* cf = nullptr;
    // A row counts as served only if the module hands out a class object for it. The object is
    // released at once, and the result points into the registration table rather than at copies.
    if (SUCCEEDED(ServerClassObject(rows[i].clsid, IID_IUnknown, reinterpret_cast<void**>(&cf)))) {
      out.push_back(&rows[i]);
      cf->Release();
    }
  }
  return out;
}

// ---- the fresh process: every served class by CLSID and by both ProgIDs ----

// "convert": ZRMM.zrmmConvert by its ProgID alone, as a script creates it.
int RunConvertByProgID() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(u"ZRMM.zrmmConvert", &clsid);
  IDispatch* disp = nullptr;
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&disp));
  // Stays 0 when creation fails. The parent expects 1, which shows that the object offers type
  // information to a script.
  UINT typeInfos = 0;
  if (disp) disp->GetTypeInfoCount(&typeInfos);
  // The parent compares the start of this line, so its format is part of the test: success reads
  // "created 00000000 1".
  std::printf("%s %08X %u\n", SUCCEEDED(hr) ? "created" : "failed", unsigned(hr), typeInfos);
  std::fflush(stdout);
  if (disp) disp->Release();
  CoUninitialize();
  return 0;
}

int RunCreationChild(const std::string& what) {
  if (what == "convert") return RunConvertByProgID();
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  for (const zrmm::ClassRegistration* c : ServedClasses()) {
    std::string name = Narrow(c->coclass);
    HRESULT hr = S_OK;
    // Each class is tried by the version-independent name and by the one ending in ".170". A
    // failure in either is kept in hr, and a later failure replaces an earlier one.
    for (const std::u16string& progid : {u"ZRMM." + std::u16string(c->coclass),
                                         u"ZRMM." + std::u16string(c->coclass) + u".170"}) {
      CLSID clsid{};
      HRESULT r = CLSIDFromProgID(progid.c_str(), &clsid);
      // A ProgID that resolves to another class is an error even if that class could be created,
      // hence E_FAIL where the lookup itself succeeded.
      if (FAILED(r) || clsid != c->clsid) hr = FAILED(r) ? r : E_FAIL;
      IUnknown* object = nullptr;
      if (SUCCEEDED(r)) r = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                             reinterpret_cast<void**>(&object));
      if (FAILED(r)) hr = r;
      if (object) object->Release();
    }
    IDispatch* disp = nullptr;
    // The third creation uses the identifier from the table and so does not depend on the ProgID
    // keys.
    HRESULT r = CoCreateInstance(c->clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&disp));
    if (FAILED(r)) hr = r;
    if (disp) disp->Release();
    // One line per class, whether it worked or not, so the parent can compare the number of lines
    // with the number of served classes.
    std::printf("%s %s %08X\n", SUCCEEDED(hr) ? "created" : "failed", name.c_str(), unsigned(hr));
  }
  // Marks a complete run; the parent stops reading here and then checks the exit code.
  std::printf("end\n");
  std::fflush(stdout);
  CoUninitialize();
  return 0;
}
// The constructor of the global object registers the handler before main runs. The name given here
// must be the one the tests pass to ChildProcess, and the text passed with it arrives as the
// handler's argument.
struct ChildSwitch {
  ChildSwitch() { zrtest::ChildMode("ZRMM_COM_SERVER_CHILD", &RunCreationChild); }
} g_childSwitch;

class ComServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so the tests can use the module
    // without checking the handle again.
    ASSERT_TRUE(Server()) << win32::LastModuleError();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  }
  void TearDown() override { CoUninitialize(); }
  // Registries and folders in memory: registration writes many keys.
  static const char* TempBase() { return access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR"); }
  // Declared before registry_, so TMPDIR is set before the registry scope is built and restored
  // only after that scope is gone. Swapping the two members would break both.
  zrtest::EnvVarScope tmp_{"TMPDIR", TempBase()};
  zrtest::RegistryScope registry_;
};

// What other software has in the registry, which registration must leave alone: another class,
// the system's byte-stream types, the media player's type list, the system's MPEG Layer-3 codec
// entry (with the full codec present beside it) and the legacy servers' keys.
void SeedOtherSoftware(const zrtest::TempDir& dir, bool playerTypes) {
  SetValue(HKEY_CLASSES_ROOT, u"TypeLib\\{00000000-1111-2222-3333-555555555555}\\1.0", nullptr, u"other");
  SetValue(HKEY_CLASSES_ROOT, u"Interface\\{00000000-1111-2222-3333-666666666666}", nullptr, u"IOther");
  SetValue(HKEY_CLASSES_ROOT, u"CLSID\\{00000000-1111-2222-3333-444444444444}\\InprocServer32", nullptr, u"other");
  // The check entry has an empty mask field: offset 0, length 4, no mask, then the four bytes.
  SetValue(HKEY_CLASSES_ROOT,
           u"Media Type\\{E436EB83-524F-11CE-9F53-0020AF0BA770}\\{E436EB8B-524F-11CE-9F53-0020AF0BA770}", u"0",
           u"0,4,,52494646");
  SetValue(HKEY_CLASSES_ROOT, u"Media Type\\Extensions\\.wav", u"Media Type",
           u"{E436EB83-524F-11CE-9F53-0020AF0BA770}");
  const std::u16string player = u"SOFTWARE\\Microsoft\\MediaPlayer\\Player\\Extensions\\";
  SetValue(HKEY_LOCAL_MACHINE, player + u"Types", u"Other", u"");
  if (playerTypes) {
    // Numbers 1 to 4 are taken, so a newly registered type has to get 5.
    for (const char16_t* n : {u"1", u"2", u"3", u"4"}) SetValue(HKEY_LOCAL_MACHINE, player + u"Types", n, u"*.wav;*.snd");
    SetValue(HKEY_LOCAL_MACHINE, player + u"Descriptions", u"4", u"Audio file (*.wav)");
    SetValue(HKEY_LOCAL_MACHINE, player + u"MUIDescriptions", u"4", u"Audio file");
  } else {
    // Leaves the three lists in place as keys without values: each is created if needed, and the
    // value "Other" written to Types above is deleted again.
    for (const char16_t* key : {u"Types", u"Descriptions", u"MUIDescriptions"}) {
      HKEY hk = nullptr;
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, (player + key).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &hk, nullptr);
      RegDeleteValueW(hk, u"Other");
      RegCloseKey(hk);
    }
  }
  SetValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Multimedia\\WMPlayer\\Extensions\\.wav", u"Kind", u"audio");
  // Only the file's presence beside the codec path matters here; its content is a placeholder
  // word.
  std::ofstream(dir.file("l3codecp.acm")) << "codec";
  std::u16string codec = Wide(dir.path()) + u"/L3CODECA.ACM";
  SetValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32", u"msacm.l3acm", codec);
  SetValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\drivers.desc", codec.c_str(),
           u"MPEG Layer-3 Codec");
  SetValue(HKEY_CLASSES_ROOT, u"CLSID\\{BC652A92-8870-426f-8518-20A3919ACC55}\\InprocServer32", nullptr, u"old.dll");
  SetValue(HKEY_CLASSES_ROOT, u"CLSID\\{00150919-B1BA-11CE-ABC6-F5B2E79D9E3F}\\InprocServer32", nullptr,
           u"legacy.dll");
}

// regsvr registers ZRMM17 on top of other software, the playlist parser and the .dvp type with
// it, and unregisters it leaving only the media player's .dvp entries (its lists keep them) and
// emptied keys.
TEST_F(ComServerTest, RegsvrRegistersTheServerAndUnregistrationLeavesNothing) {
  // Compares four snapshots: before, after registering, after registering again and after
  // unregistering. Every line seeded or present at the start has to survive in the second and the
  // last.
  zrtest::TempDir dir;
  SeedOtherSoftware(dir, true);
  std::vector<std::string> before = Snapshot();

  ASSERT_EQ(0, Regsvr(false));
  std::vector<std::string> after = Snapshot();
  // Registration adds and changes nothing of what was there (no codec or legacy-path repairs).
  for (const std::string& line : before) EXPECT_TRUE(Has(after, line)) << line;

  const std::string module = RealModulePath();
  const std::string lib = "HKCR\\TypeLib\\" + Text(kLibid) + "\\1.0";
  EXPECT_TRUE(Has(after, lib + "|=Vorn Multimedia Library (17)"));
  EXPECT_TRUE(Has(after, lib + "\\0\\win32|=" + module));
  // The library is registered under the neutral locale 0, so there must be no branch for 409,
  // although the library's own attributes name that locale.
  EXPECT_FALSE(HasPrefix(after, lib + "\\409"));
  const std::string parserKey = "HKCR\\CLSID\\" + Text(zrmm::CLSID_zrmmDVDPlaylistParser);
  EXPECT_TRUE(Has(after, parserKey + "|=Vorn DVD Playlist Parser"));
  EXPECT_TRUE(Has(after, parserKey + "\\InprocServer32|=" + module));
  EXPECT_TRUE(Has(after, "HKCR\\Media Type\\Extensions\\.dvp|Subtype={2D614658-5862-42BB-B8BA-5B30CE1098D6}"));
  // Every class of the object map under both ProgIDs.
  for (const zrmm::ClassRegistration* c : ServedClasses()) {
    std::string vi = "HKCR\\ZRMM." + Narrow(c->coclass);
    EXPECT_TRUE(Has(after, vi + "\\CLSID|=" + Text(c->clsid))) << vi;
    EXPECT_TRUE(Has(after, vi + ".170\\CLSID|=" + Text(c->clsid))) << vi;
    EXPECT_TRUE(Has(after, "HKCR\\CLSID\\" + Text(c->clsid) + "\\InprocServer32|=" + module)) << vi;
  }

  // Again: nothing changes.
  ASSERT_EQ(0, Regsvr(false));
  std::vector<std::string> again = Snapshot();
  // Equality of the sorted snapshots is stricter than checking single lines: the second
  // registration may neither add, change nor remove anything.
  EXPECT_TRUE(after == again) << Diff(after, again);

  ASSERT_EQ(0, Regsvr(true));
  std::vector<std::string> gone = Snapshot();
  for (const std::string& line : before) EXPECT_TRUE(Has(gone, line)) << line;
  // What stays: the player's entries and emptied keys (the DirectShow filter category's).
  for (const std::string& line : gone)
    if (!Has(before, line))
      EXPECT_TRUE(line.find("\\MediaPlayer\\") != std::string::npos || line.find("\\WMPlayer\\") != std::string::npos ||
                  line.find('|') == std::string::npos)
          << line;
}

// A stand-in DirectShow object for the playlist parser's template.
class TestParser : public CUnknown {
 public:
  TestParser(LPUNKNOWN outer, HRESULT* phr) : CUnknown("test parser", outer, phr) {}
  // Has the signature that SetTemplateCreator takes, so the template can build this object in
  // place of the real parser.
  static CUnknown* CALLBACK Create(LPUNKNOWN outer, HRESULT* phr) { return new TestParser(outer, phr); }
};

// The playlist parser served, registration writes the .dvp type, the player's entries (the
// next free number, once) and the parser filter; unregistration takes away the type and the
// parser and leaves the player's entries where registration put them.
TEST_F(ComServerTest, DvpTypeComesWithTheParserAndThePlayerKeepsItsEntries) {
  zrtest::TempDir dir;
  SeedOtherSoftware(dir, true);
  std::vector<std::string> before = Snapshot();
  // Calls the exports inside the test process instead of going through the registration tool, so
  // their HRESULTs can be checked directly.
  auto registerServer = Entry<HRESULT (*)()>("DllRegisterServer");
  auto unregisterServer = Entry<HRESULT (*)()>("DllUnregisterServer");
  ASSERT_TRUE(registerServer && unregisterServer);
  // All calls and snapshots are made before the first result is asserted. A fatal assertion in
  // between would return early and skip the unregistration.
  HRESULT registered = registerServer();
  HRESULT again = registerServer();
  std::vector<std::string> after = Snapshot();
  HRESULT unregistered = unregisterServer();
  std::vector<std::string> gone = Snapshot();
  ASSERT_EQ(S_OK, registered);
  ASSERT_EQ(S_OK, again);
  ASSERT_EQ(S_OK, unregistered);

  const std::string player = "HKLM\\SOFTWARE\\Microsoft\\MediaPlayer\\Player\\Extensions\\";
  const std::string stream = "HKCR\\Media Type\\{E436EB83-524F-11CE-9F53-0020AF0BA770}";
  const std::string parserKey = "HKCR\\CLSID\\" + Text(zrmm::CLSID_zrmmDVDPlaylistParser);
  // The check entry "1,4,,5a445650" starts at offset 1, so it compares bytes 1 to 4 of a file and
  // ignores byte 0. These lines have to disappear again on unregistration.
  const std::vector<std::string> typeLines = {
      stream + "\\{2D614658-5862-42BB-B8BA-5B30CE1098D6}|0=1,4,,5a445650",
      stream + "\\{2D614658-5862-42BB-B8BA-5B30CE1098D6}|Source Filter={E436EBB5-524F-11CE-9F53-0020AF0BA770}",
      "HKCR\\Media Type\\Extensions\\.dvp|Source Filter={E436EBB5-524F-11CE-9F53-0020AF0BA770}",
      "HKCR\\Media Type\\Extensions\\.dvp|Media Type={E436EB83-524F-11CE-9F53-0020AF0BA770}",
      "HKCR\\Media Type\\Extensions\\.dvp|Subtype={2D614658-5862-42BB-B8BA-5B30CE1098D6}",
      parserKey + "|=Vorn DVD Playlist Parser",
  };
  // The number 5 follows from the four seeded types. The same number must be used in all three
  // lists, so that a pattern and its descriptions belong together.
  const std::vector<std::string> playerLines = {
      player + "Types|5=*.dvp",
      player + "Descriptions|5=Vorn DVD Playlist Format (*.dvp)",
      player + "MUIDescriptions|5=Vorn DVD Playlist Format",
      "HKLM\\SOFTWARE\\Microsoft\\Multimedia\\WMPlayer\\Extensions\\.dvp|Runtime=dword 7",
      "HKLM\\SOFTWARE\\Microsoft\\Multimedia\\WMPlayer\\Extensions\\.dvp|Permissions=dword 15",
  };
  for (const std::string& line : typeLines) EXPECT_TRUE(Has(after, line)) << line;
  for (const std::string& line : playerLines) EXPECT_TRUE(Has(after, line)) << line;
  size_t dvp = 0;
  // Here rfind with position 0 tests for a prefix, and the comparison adds 0 or 1. The server has
  // registered twice, so a sum of 2 would mean that the second call added another entry.
  for (const std::string& line : after) dvp += line.rfind(player + "Types|", 0) == 0 && line.find("=*.dvp") != std::string::npos;
  EXPECT_EQ(1u, dvp);
  // The parser is a filter of the DirectShow category.
  EXPECT_TRUE(HasPrefix(after, "HKCR\\CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\" +
                                   Text(zrmm::CLSID_zrmmDVDPlaylistParser)));

  // Every line of the type and the parser must be gone, while the loop over playerLines further
  // down demands the opposite for the player's entries.
  for (const std::string& line : typeLines) EXPECT_FALSE(Has(gone, line)) << line;
  EXPECT_FALSE(HasPrefix(gone, parserKey));
  EXPECT_FALSE(HasPrefix(gone, "HKCR\\.dvp"));
  EXPECT_FALSE(HasPrefix(gone, "HKCR\\CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\" +
                                   Text(zrmm::CLSID_zrmmDVDPlaylistParser)));
  for (const std::string& line : playerLines) EXPECT_TRUE(Has(gone, line)) << line;
  for (const std::string& line : before) EXPECT_TRUE(Has(gone, line)) << line;
}

// The player's type list: the new entry takes one more than the highest number in use (so no
// entry of another type is replaced), and none is added when ".dvp" is listed already;
// unregistration leaves the entry in the list.
TEST_F(ComServerTest, PlayerTypeListGetsTheNextFreeNumber) {
  // Each row gives the type list to start from and the number expected for the new entry. In the
  // third row the highest number is 10, so 11 is expected; comparing the names as text would put
  // "2" last and give 3. A name that is no number, like "Other", does not count.
  struct Case {
    std::vector<std::pair<const char16_t*, const char16_t*>> types;
    const char* added;  // null: nothing added
  } cases[] = {
      {{{u"1", u"*.wav"}, {u"2", u"*.mp3"}, {u"3", u"*.avi"}, {u"4", u"*.asf"}}, "5"},
      {{}, "1"},
      {{{u"1", u"*.wav"}, {u"10", u"*.mp3"}, {u"2", u"*.avi"}}, "11"},
      {{{u"Other", u"*.wav"}}, "1"},
      {{{u"1", u"*.wav"}, {u"2", u"*.dvp;*.dvr"}}, nullptr},
  };
  const std::u16string types = u"SOFTWARE\\Microsoft\\MediaPlayer\\Player\\Extensions\\Types";
  for (const Case& c : cases) {
    // Every case gets an empty registry of its own inside the one of the fixture, so entries of
    // one case cannot shift the numbers of the next.
    zrtest::RegistryScope registry;
    HKEY hk = nullptr;
    // The key is created even for the case without entries, so that case tests an empty list
    // rather than a missing one.
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_LOCAL_MACHINE, types.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &hk, nullptr));
    RegCloseKey(hk);
    for (const auto& [name, value] : c.types) SetValue(HKEY_LOCAL_MACHINE, types, name, value);
    std::vector<std::string> before = Snapshot();
    ASSERT_EQ(S_OK, zrmm::RegisterDvpType());
    // The second call must find the entry made by the first and add nothing, which the count below
    // checks.
    ASSERT_EQ(S_OK, zrmm::RegisterDvpType());
    std::vector<std::string> after = Snapshot();
    size_t dvp = 0;
    for (const std::string& line : after)
      if (line.find("\\Types|") != std::string::npos && line.find("=*.dvp") != std::string::npos) ++dvp;
    // The count is 1 in both branches, as the search text "=*.dvp" also finds a list entry such as
    // "*.dvp;*.dvr". Only the number or the missing description tells whether something was added.
    if (c.added) {
      EXPECT_EQ(1u, dvp);
      EXPECT_TRUE(Has(after, "HKLM\\" + Narrow(types) + "|" + c.added + "=*.dvp")) << c.added;
    } else {
      EXPECT_EQ(1u, dvp);  // the one that was there
      EXPECT_FALSE(HasPrefix(after, "HKLM\\SOFTWARE\\Microsoft\\MediaPlayer\\Player\\Extensions\\Descriptions"));
    }
    for (const std::string& line : before) EXPECT_TRUE(Has(after, line)) << line;
    ASSERT_EQ(S_OK, zrmm::UnregisterDvpType());
    std::vector<std::string> gone = Snapshot();
    for (const std::string& line : before) EXPECT_TRUE(Has(gone, line)) << line;
    for (const std::string& line : gone) {
      // Only the player's entries stay, and the emptied parents of what was written.
      if (!Has(before, line) && line.find("\\MediaPlayer\\") == std::string::npos &&
          line.find("\\WMPlayer\\") == std::string::npos) {
        // What remains outside the player's keys may only be a bare key, never a value.
        EXPECT_TRUE(line.find('|') == std::string::npos) << line;
      }
    }
    if (c.added) {
      EXPECT_TRUE(Has(gone, "HKLM\\" + Narrow(types) + "|" + c.added + "=*.dvp")) << c.added;
    }
  }
}

// The class table's rows through their scripts: ProgIDs, server, type library, the safety
// categories only for objects that neither write files nor open devices nor create classes, and
// the control keys.
TEST_F(ComServerTest, ClassScriptsWriteTheTableAndUnregisterCleanly) {
  // The expected content of the class table, written out independently of it. A null bitmap marks
  // a class that is not a control, and misc is then not used.
  struct Want {
    const char16_t* coclass;
    DWORD group1;
    bool safe;
    const char* bitmap;  // controls
    const char* misc;
  };
  const Want table[] = {
      {u"zrmmCapture", 0x00171019, false, nullptr, nullptr},
      {u"zrmmPlay", 0x00171025, false, nullptr, nullptr},
      {u"zrmmConvert", 0x0017101F, false, nullptr, nullptr},
      {u"zrmmPlayCtrl", 0x00171026, false, "3", "131473"},
      {u"zrmmConvertCtrl", 0x00171020, false, "2", "132497"},
      {u"zrmmCaptureCtrl", 0x0017101A, false, "1", "131473"},
      {u"zrmmMediaType", 0x00171024, true, nullptr, nullptr},
      {u"zrmmSampleSource", 0x00171029, true, nullptr, nullptr},
      {u"zrmmMediaSample", 0x00171023, true, nullptr, nullptr},
      {u"zrmmSampleTarget", 0x0017102A, true, nullptr, nullptr},
      {u"zrmmWMProfileManager", 0x0017104F, false, nullptr, nullptr},  // saves profile files
      {u"zrmmMemory", 0x0017105B, false, nullptr, nullptr},
      {u"zrmmStreamMoniker", 0x00171059, false, nullptr, nullptr},
      {u"zrmmMultiStreamSource", 0x00171064, true, nullptr, nullptr},
      {u"zrmmMultiStreamTarget", 0x00171066, true, nullptr, nullptr},
      {u"zrmmMediaInfo", 0x0017106E, true, nullptr, nullptr},
      {u"zrmmFilterEnum", 0x001710BE, false, nullptr, nullptr},
  };
  size_t count = 0;
  const zrmm::ClassRegistration* rows = zrmm::ClassRegistrations(&count);
  // Must be fatal, because the loops below use one index for both tables.
  ASSERT_EQ(std::size(table), count);
  // A foreign class puts HKCR\CLSID into the first snapshot and must still be there when the
  // snapshots are compared at the end.
  SetValue(HKEY_CLASSES_ROOT, u"CLSID\\{00000000-1111-2222-3333-444444444444}", nullptr, u"other");
  std::vector<std::string> before = Snapshot();
  for (size_t i = 0; i < count; ++i) {
    // The identifier is built from the expected table and not taken from the row, so a wrong
    // identifier in the row makes the call fail.
    const GUID clsid = {table[i].group1, 0xB1BA, 0x11CE, {0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F}};
    EXPECT_EQ(std::u16string(table[i].coclass), rows[i].coclass) << i;  // object-map order
    ASSERT_EQ(S_OK, zrmm::UpdateClassRegistry(clsid, table[i].coclass, TRUE)) << Narrow(table[i].coclass);
  }
  std::vector<std::string> after = Snapshot();
  const std::string module = RealModulePath();
  for (const Want& w : table) {
    std::string name = Narrow(w.coclass);
    SCOPED_TRACE(name);
    const GUID clsidGuid = {w.group1, 0xB1BA, 0x11CE, {0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F}};
    std::string clsid = Text(clsidGuid), key = "HKCR\\CLSID\\" + clsid;
    // Common to all classes. The versioned ProgID is the one CurVer and ProgID point to, and
    // Programmable is a key without a value, so its line has no bar.
    std::vector<std::string> lines = {
        "HKCR\\ZRMM." + name + ".170|=" + name + " Class",
        "HKCR\\ZRMM." + name + ".170\\CLSID|=" + clsid,
        "HKCR\\ZRMM." + name + "|=" + name + " Class",
        "HKCR\\ZRMM." + name + "\\CLSID|=" + clsid,
        "HKCR\\ZRMM." + name + "\\CurVer|=ZRMM." + name + ".170",
        key + "|=" + name + " Class",
        key + "\\ProgID|=ZRMM." + name + ".170",
        key + "\\VersionIndependentProgID|=ZRMM." + name,
        key + "\\Programmable",
        key + "\\InprocServer32|=" + module,
        key + "\\InprocServer32|ThreadingModel=Both",
        key + "\\TypeLib|=" + Text(kLibid),
    };
    if (w.bitmap) {
      // Both icon entries name the module followed by the bitmap's number, such as ", 3" for the
      // play control.
      for (const std::string& l : {key + "\\Control", key + "\\Insertable",
                                   key + "\\ToolboxBitmap32|=" + module + ", " + w.bitmap,
                                   key + "\\DefaultIcon|=" + module + ", " + w.bitmap, key + "\\MiscStatus|=0",
                                   key + "\\MiscStatus\\1|=" + w.misc, key + "\\Version|=1.0"})
        lines.push_back(l);
    } else {
      EXPECT_FALSE(Has(after, key + "\\Control"));
    }
    for (const std::string& l : lines) EXPECT_TRUE(Has(after, l)) << l;
    // Comparing with w.safe checks both directions: the two category keys must exist for safe
    // classes and must be missing for the others.
    for (const char* cat : {"{7DD95801-9882-11CF-9FA9-00AA006C42C4}", "{7DD95802-9882-11CF-9FA9-00AA006C42C4}"})
      EXPECT_EQ(w.safe, Has(after, key + "\\Implemented Categories\\" + cat)) << cat;
  }
  // A name outside the table, or the wrong class identifier, registers nothing.
  EXPECT_EQ(E_UNEXPECTED, zrmm::UpdateClassRegistry(rows[0].clsid, u"zrmmNoSuchClass", TRUE));
  // Name and identifier are both in the table but in different rows, so the call has to check the
  // pair and not each one alone.
  EXPECT_EQ(E_UNEXPECTED, zrmm::UpdateClassRegistry(rows[1].clsid, rows[0].coclass, TRUE));
  // Twice is the same as once.
  for (size_t i = 0; i < count; ++i) ASSERT_EQ(S_OK, zrmm::UpdateClassRegistry(rows[i].clsid, rows[i].coclass, TRUE));
  std::vector<std::string> again = Snapshot();
  // The snapshot "after" was taken before the two refused calls, so this also shows that they
  // wrote nothing new.
  EXPECT_TRUE(after == again) << Diff(after, again);
  for (size_t i = 0; i < count; ++i) ASSERT_EQ(S_OK, zrmm::UpdateClassRegistry(rows[i].clsid, rows[i].coclass, FALSE));
  std::vector<std::string> gone = Snapshot();
  // Stricter than the tests of the whole server: the class scripts must remove even the keys they
  // created, not just the values.
  EXPECT_TRUE(before == gone) << Diff(before, gone);
}

// After regsvr, a process of its own creates every class of the object map by class identifier
// and by both ProgIDs, through the registry alone.
TEST_F(ComServerTest, EveryClassIsCreatedInAFreshProcess) {
  ASSERT_EQ(0, Regsvr(false));
  // Counted in this process from the object map, as the figure the child's lines are checked
  // against.
  size_t served = ServedClasses().size();
  zrtest::ChildProcess child("ZRMM_COM_SERVER_CHILD", "create");
  size_t created = 0;
  // An empty line also ends the loop, so a child that stops without "end" does not hang the test;
  // the count and exit code then show the failure.
  for (std::string line = child.Line(); !line.empty() && line != "end"; line = child.Line()) {
    EXPECT_EQ(0u, line.rfind("created ", 0)) << line;
    ++created;
  }
  EXPECT_EQ(0, child.Wait());
  // Catches a class that was left out without an error line.
  EXPECT_EQ(served, created);
  RecordProperty("classes_created", int(created));
  ASSERT_EQ(0, Regsvr(true));
}

// The run command's registration step on a registry of its own: every module it must register
// is (the runtimes, libZRMM17.so, the still writer and the filter modules built beside them), and
// afterwards a program of its own creates ZRMM.zrmmConvert by ProgID.
TEST_F(ComServerTest, RegisterScriptMakesTheLibraryCreatableByProgID) {
  const std::string module = RealModulePath();
  // The folder of the module, in which the script and the checks below look for the other modules.
  const std::string bin = module.substr(0, module.rfind('/'));
  ASSERT_EQ(0, zrtest::RunProgram({"/bin/bash", ZR_REGISTER_SCRIPT, bin}));
  std::vector<std::string> snap = Snapshot();
  std::vector<std::string> wanted = {"libzr_dshow.so", "libzr_dshow_filters.so", "libzr_wmf.so", "libZRMM17.so"};
  // These modules may not have been built. They are required to be registered only if their file
  // is in the folder.
  for (const char* optional : {"ZRStillWriter.so", "ZMMP3Enc.so", "ZMMux.so", "ZDecVP8.so"})
    if (access((bin + "/" + optional).c_str(), F_OK) == 0) wanted.push_back(optional);
  for (const std::string& name : wanted) {
    bool served = false;
    // A module counts as registered if some InprocServer32 value ends in a slash and its name. The
    // slash rules out a longer file name with the same ending, and the size check keeps the
    // subtraction from wrapping around.
    for (const std::string& line : snap)
      served = served || (line.find("\\InprocServer32|=") != std::string::npos &&
                          line.size() > name.size() && line.compare(line.size() - name.size() - 1, std::string::npos,
                                                                    "/" + name) == 0);
    EXPECT_TRUE(served) << name << " serves no registered class";
  }
  zrtest::ChildProcess child("ZRMM_COM_SERVER_CHILD", "convert");
  std::string line = child.Line();
  // Checks three things in one prefix: creation worked, the HRESULT was S_OK and the object
  // reports type information.
  EXPECT_EQ(0u, line.rfind("created 00000000 1", 0)) << line;
  EXPECT_EQ(0, child.Wait());
}

// The DirectShow templates are asked first, then the object map; the runtime's entry point of
// the same name stays the runtime's own.
TEST_F(ComServerTest, ClassObjectsOfBothKinds) {
  auto get = Entry<LPFNGETCLASSOBJECT>("DllGetClassObject");
  auto canUnload = Entry<LPFNCANUNLOADNOW>("DllCanUnloadNow");
  ASSERT_TRUE(get && canUnload);
  HMODULE runtime = LoadLibraryA("zr_dshow");
  ASSERT_TRUE(runtime);
  auto runtimeGet = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(runtime, "DllGetClassObject"));
  ASSERT_TRUE(runtimeGet);
  // Two modules export the same name; different addresses prove that each handle leads to its own
  // function.
  EXPECT_NE(reinterpret_cast<void*>(get), reinterpret_cast<void*>(runtimeGet));
  // The program links ZRMM17 first; its own calls by name still reach the runtime.
  IClassFactory* mapper = nullptr;
  ASSERT_EQ(S_OK, DllGetClassObject(CLSID_FilterMapper2, IID_IClassFactory, reinterpret_cast<void**>(&mapper)));
  mapper->Release();
  // Starts from a value that is not null, so the check for nullptr after the failed call proves
  // that the function cleared the output.
  IClassFactory* cf = reinterpret_cast<IClassFactory*>(1);
  EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, get(CLSID_FilterMapper2, IID_IClassFactory, reinterpret_cast<void**>(&cf)));
  EXPECT_EQ(nullptr, cf);
  ASSERT_EQ(S_OK, runtimeGet(CLSID_FilterMapper2, IID_IClassFactory, reinterpret_cast<void**>(&cf)));
  cf->Release();

  // Has the library's common GUID ending but belongs to no class, so both the templates and the
  // object map have to turn it down.
  const GUID unknown = {0x00171FFF, 0xB1BA, 0x11CE, {0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F}};
  cf = reinterpret_cast<IClassFactory*>(1);
  EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, get(unknown, IID_IClassFactory, reinterpret_cast<void**>(&cf)));
  EXPECT_EQ(nullptr, cf);
  // A template without its class's creator is not served.
  zrmm::SetTemplateCreator(zrmm::CLSID_zrmmDVDPlaylistParser, nullptr);
  EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
            get(zrmm::CLSID_zrmmDVDPlaylistParser, IID_IClassFactory, reinterpret_cast<void**>(&cf)));

  ASSERT_TRUE(zrmm::SetTemplateCreator(zrmm::CLSID_zrmmDVDPlaylistParser, &TestParser::Create));
  // Returns false for an identifier that has no template, so a creator cannot add a class.
  EXPECT_FALSE(zrmm::SetTemplateCreator(unknown, &TestParser::Create));
  EXPECT_EQ(S_OK, canUnload());
  ASSERT_EQ(S_OK, get(zrmm::CLSID_zrmmDVDPlaylistParser, IID_IClassFactory, reinterpret_cast<void**>(&cf)));
  IUnknown* parser = nullptr;
  EXPECT_EQ(S_OK, cf->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&parser)));
  EXPECT_EQ(S_OK, cf->LockServer(TRUE));
  // At this point the factory, the created object and the lock are all outstanding. The module may
  // be unloaded again only after the lock is undone and both references are released, as the
  // second S_OK check shows.
  EXPECT_EQ(S_FALSE, canUnload());
  cf->LockServer(FALSE);
  cf->Release();
  if (parser) parser->Release();
  EXPECT_EQ(S_OK, canUnload());
  // The templates answer IUnknown and IClassFactory only; the object map has no such class.
  IUnknown* other = nullptr;
  // The error is the one for an unknown class, not E_NOINTERFACE, because a request the template
  // turns down goes on to the object map.
  EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, get(zrmm::CLSID_zrmmDVDPlaylistParser, IID_IDispatch,
                                           reinterpret_cast<void**>(&other)));
  // Restores the real parser so that later tests do not get the test object.
  zrmm::SetTemplateCreator(zrmm::CLSID_zrmmDVDPlaylistParser, &CzrmmDVDPlaylistParser::CreateInstance);

  // The object map's class objects are cached: the same one on every call.
  for (const zrmm::ClassRegistration* c : ServedClasses()) {
    IClassFactory *a = nullptr, *b = nullptr;
    ASSERT_EQ(S_OK, get(c->clsid, IID_IClassFactory, reinterpret_cast<void**>(&a)));
    ASSERT_EQ(S_OK, get(c->clsid, IID_IClassFactory, reinterpret_cast<void**>(&b)));
    // Equal pointers show that both calls returned one object. Each call still added a reference,
    // hence the two releases.
    EXPECT_EQ(a, b) << Narrow(c->coclass);
    a->Release();
    b->Release();
  }
  FreeLibrary(runtime);
}

// ---- the type library ----

// One registration for the suite (registry in memory); each test reads the registered library.
class TypeLibraryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The scopes are held by pointer so that they can be built and destroyed at the suite's start
    // and end, with TMPDIR set before the registry is made.
    tmp_ = new zrtest::EnvVarScope("TMPDIR", access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR"));
    registry_ = new zrtest::RegistryScope;
    // The result is only stored here. Each test's SetUp asserts it, and registration is not tried
    // when the module did not load.
    registered_ = Server() && Regsvr(false) == 0;
  }
  static void TearDownTestSuite() {
    // Reverse order of creation: the registry scope goes while TMPDIR still has the suite's value.
    delete registry_;
    delete tmp_;
  }
  void SetUp() override {
    ASSERT_TRUE(registered_);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // Looks the library up through the registry by identifier and version 1.0, so a wrong TypeLib
    // entry already fails here.
    ASSERT_EQ(S_OK, LoadRegTypeLib(kLibid, 1, 0, 0, &lib_));
  }
  void TearDown() override {
    // The member would otherwise release the library in its destructor, which runs after
    // CoUninitialize.
    lib_.Release();
    CoUninitialize();
  }
  CComPtr<ITypeInfo> Named(const char16_t* name) {
    // Compares the name of each type in turn and returns null if none fits, so callers assert the
    // result before using it.
    for (UINT i = 0; i < lib_->GetTypeInfoCount(); ++i) {
      CComBSTR n;
      lib_->GetDocumentation(INT(i), &n, nullptr, nullptr, nullptr);
      if (n == name) {
        CComPtr<ITypeInfo> info;
        lib_->GetTypeInfo(i, &info);
        return info;
      }
    }
    return nullptr;
  }
  static inline zrtest::EnvVarScope* tmp_ = nullptr;
  static inline zrtest::RegistryScope* registry_ = nullptr;
  static inline bool registered_ = false;
  CComPtr<ITypeLib> lib_;
};

TEST_F(TypeLibraryTest, LibraryAttributes) {
  TLIBATTR* a = nullptr;
  ASSERT_EQ(S_OK, lib_->GetLibAttr(&a));
  EXPECT_EQ(kLibid, a->guid);
  EXPECT_EQ(0x409u, a->lcid);
  EXPECT_EQ(1, a->wMajorVerNum);
  EXPECT_EQ(0, a->wMinorVerNum);
  // The attributes belong to the library and must be given back; the pointer is not valid after
  // this.
  lib_->ReleaseTLibAttr(a);
  CComBSTR name, doc, help;
  // Index -1 asks for the texts of the library itself instead of one of its types.
  ASSERT_EQ(S_OK, lib_->GetDocumentation(-1, &name, &doc, nullptr, &help));
  EXPECT_TRUE(name == u"ZRMMLib");
  EXPECT_TRUE(doc == u"Vorn Multimedia Library (17)");
  EXPECT_TRUE(help == u"Zrmmcom.chm");
}

TEST_F(TypeLibraryTest, FunctionsModuleBindsTheErrorTextExport) {
  CComPtr<ITypeInfo> info = Named(u"zrmmFunctions");
  ASSERT_TRUE(info);
  TYPEATTR* ta = nullptr;
  ASSERT_EQ(S_OK, info->GetTypeAttr(&ta));
  EXPECT_EQ(TKIND_MODULE, ta->typekind);
  EXPECT_EQ(1, ta->cFuncs);
  info->ReleaseTypeAttr(ta);
  CComBSTR doc;
  // MEMBERID_NIL selects the module's own description rather than that of a member.
  info->GetDocumentation(MEMBERID_NIL, nullptr, &doc, nullptr, nullptr);
  EXPECT_TRUE(doc == u"ZRMM Functions");
  FUNCDESC* f = nullptr;
  ASSERT_EQ(S_OK, info->GetFuncDesc(0, &f));
  CComBSTR fname;
  UINT n = 0;
  info->GetNames(f->memid, &fname, 1, &n);
  EXPECT_TRUE(fname == u"zrmmGetErrorText");
  ASSERT_EQ(1, f->cParams);
  // The declaration takes one 32-bit integer and returns the text as a BSTR, which is what a
  // script sees.
  EXPECT_EQ(VT_I4, f->lprgelemdescParam[0].tdesc.vt);
  EXPECT_EQ(VT_BSTR, f->elemdescFunc.tdesc.vt);
  BSTR dll = nullptr;
  WORD ordinal = 0;
  // The binding is checked by library name and ordinal 10; the entry's name is not asked for. The
  // returned string belongs to the caller and is freed below.
  ASSERT_EQ(S_OK, info->GetDllEntry(f->memid, INVOKE_FUNC, &dll, nullptr, &ordinal));
  EXPECT_EQ(std::u16string(u"ZRMM17.DLL"), dll);
  EXPECT_EQ(10, ordinal);
  SysFreeString(dll);
  info->ReleaseFuncDesc(f);
  // The function itself is the module's export.
  EXPECT_NE(nullptr, GetProcAddress(Server(), "zrmmGetErrorText"));
}

// The still savers' quality presets, by the names and values scripts use.
TEST_F(TypeLibraryTest, StillQualityPresetsAreNamed) {
  CComPtr<ITypeInfo> info = Named(u"zrmmStillQuality");
  ASSERT_TRUE(info);
  TYPEATTR* ta = nullptr;
  ASSERT_EQ(S_OK, info->GetTypeAttr(&ta));
  EXPECT_EQ(TKIND_ENUM, ta->typekind);
  // The count is copied because the structure may not be read after ReleaseTypeAttr.
  const UINT vars = ta->cVars;
  info->ReleaseTypeAttr(ta);
  const std::pair<const char16_t*, LONG> want[] = {
      {u"zrmmStillQuality_MC", -9},  {u"zrmmStillQuality_MCQ", -8}, {u"zrmmStillQuality_SQT", -7},
      {u"zrmmStillQuality_SQS", -6}, {u"zrmmStillQuality_QS", -5},  {u"zrmmStillQuality_QMS", -4},
      {u"zrmmStillQuality_QFS", -3}, {u"zrmmStillQuality_PQ2", -2}, {u"zrmmStillQuality_PQ1", -1},
  };
  // Fatal, since the loop uses the library's count to index the expected table.
  ASSERT_EQ(std::size(want), vars);
  for (UINT i = 0; i < vars; ++i) {
    VARDESC* v = nullptr;
    ASSERT_EQ(S_OK, info->GetVarDesc(i, &v));
    CComBSTR name;
    // The position counts too: the presets must appear in the order of the table, from -9 up to
    // -1.
    UINT n = 0;
    info->GetNames(v->memid, &name, 1, &n);
    EXPECT_TRUE(name == want[i].first) << Narrow(want[i].first);
    // Works on a copy, so the conversion to a 32-bit integer does not alter the value held by the
    // library.
    CComVariant value(*v->lpvarValue);
    EXPECT_EQ(S_OK, value.ChangeType(VT_I4));
    EXPECT_EQ(want[i].second, value.lVal) << Narrow(want[i].first);
    info->ReleaseVarDesc(v);
  }
}

TEST_F(TypeLibraryTest, ConstantsModuleHoldsTheTextsInOrder) {
  CComPtr<ITypeInfo> info;
  ASSERT_EQ(S_OK, lib_->GetTypeInfoOfGuid(kConstantsModule, &info));
  TYPEATTR* ta = nullptr;
  ASSERT_EQ(S_OK, info->GetTypeAttr(&ta));
  EXPECT_EQ(TKIND_MODULE, ta->typekind);
  // The sum of the groups checked below: 7 + 14 + 88 + 1 + 74 + 14. It is fatal because fixed
  // positions are read later.
  ASSERT_EQ(198, ta->cVars);
  UINT vars = ta->cVars;
  info->ReleaseTypeAttr(ta);
  std::vector<std::pair<std::string, std::string>> consts;
  for (UINT i = 0; i < vars; ++i) {
    VARDESC* v = nullptr;
    ASSERT_EQ(S_OK, info->GetVarDesc(i, &v));
    EXPECT_EQ(VAR_CONST, v->varkind);
    // The constants are declared as VT_LPSTR, yet their values are stored as BSTRs, which the
    // assertion below checks before the text is read.
    EXPECT_EQ(VT_LPSTR, v->elemdescVar.tdesc.vt);
    CComBSTR name;
    UINT n = 0;
    info->GetNames(v->memid, &name, 1, &n);
    ASSERT_EQ(VT_BSTR, v->lpvarValue->vt);
    consts.emplace_back(Narrow(std::u16string(name)), Narrow(v->lpvarValue->bstrVal));
    info->ReleaseVarDesc(v);
  }
  // The map gives access by name and drops repeated names, so a size below 198 reveals a
  // duplicate.
  std::map<std::string, std::string> byName(consts.begin(), consts.end());
  EXPECT_EQ(198u, byName.size());  // no name twice

  // The groups, in order.
  const std::pair<const char*, int> groups[] = {{"zrmmFORMAT_", 7},    {"zrmmMEDIATYPE_", 14}, {"zrmmMEDIASUBTYPE_", 88},
                                                {"zrmmWMMUTEX_", 1},   {"zrmmWMProfile_", 74}, {"zrmmFilter_", 14}};
  size_t at = 0;
  for (const auto& [prefix, count] : groups)
    for (int i = 0; i < count; ++i, ++at) EXPECT_EQ(0u, consts[at].first.rfind(prefix, 0)) << at << " " << consts[at].first;
  const char* majors[] = {"NULL", "Video", "Audio", "Text", "Midi", "Stream", "Interleaved", "File", "ScriptCommand",
                          "AUXLine21Data", "VBI", "Timecode", "ZMRT", "URL_STREAM"};
  // The major types begin after the 7 formats, so the 14 names stand at positions 7 to 20.
  for (size_t i = 0; i < std::size(majors); ++i) EXPECT_EQ(std::string("zrmmMEDIATYPE_") + majors[i], consts[7 + i].first);
  EXPECT_EQ("zrmmMEDIASUBTYPE_NULL", consts[21].first);
  EXPECT_EQ("zrmmMEDIASUBTYPE_ZCMA", consts[108].first);
  EXPECT_EQ("zrmmWMProfile_V40_DialUpMBR", consts[110].first);
  EXPECT_EQ("zrmmWMProfile_V80_BESTVBRVideo", consts[183].first);
  EXPECT_EQ("zrmmFilter_Vorn_FLVDemultiplexer", consts[197].first);

  // Values against the platform's own GUIDs and the given texts.
  struct Case {
    const char* name;
    std::string want;
  } cases[] = {
      {"zrmmMEDIASUBTYPE_YUY2", Text(MEDIASUBTYPE_YUY2)},
      {"zrmmMEDIATYPE_Video", Text(MEDIATYPE_Video)},
      {"zrmmMEDIATYPE_Stream", Text(MEDIATYPE_Stream)},
      {"zrmmMEDIASUBTYPE_RGB24", Text(MEDIASUBTYPE_RGB24)},
      {"zrmmMEDIASUBTYPE_PCM", Text(MEDIASUBTYPE_PCM)},
      {"zrmmMEDIASUBTYPE_Avi", Text(MEDIASUBTYPE_Avi)},
      {"zrmmFORMAT_VideoInfo", Text(FORMAT_VideoInfo)},
      {"zrmmFORMAT_WaveFormatEx", Text(FORMAT_WaveFormatEx)},
      {"zrmmMEDIASUBTYPE_Smc", "{20636D73-0000-0010-8000-00AA00389B71}"},
      {"zrmmMEDIASUBTYPE_ZCMA", "{0000435A-0000-0010-8000-00AA00389B71}"},
      {"zrmmMEDIATYPE_ZMRT", "{74726C6D-0000-0010-8000-00AA00389B71}"},
      {"zrmmWMMUTEX_Bitrate", "{D6E22A01-35DA-11D1-9034-00A0C90349BE}"},
      {"zrmmWMProfile_V40_DialUpMBR", "{FD7F47F1-72A6-45A4-80F0-3AECEFC32C07}"},
      {"zrmmWMProfile_V40_IntranetMBR", "{82CD3321-A94A-4FFC-9C2B-092C10CA16E7}"},
      {"zrmmFilter_DontCare", "Don't Care"},
      {"zrmmFilter_VornDefault", "Vorn Default"},
      {"zrmmFilter_MPEG2_Splitter",
       "@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{3AE86B20-7BE8-11D1-ABE6-00A0C905F375}"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, byName[c.name]) << c.name;
  // Names have to be unique, values do not: these two constants stand for the same GUID.
  EXPECT_EQ(byName["zrmmMEDIATYPE_ZMRT"], byName["zrmmMEDIATYPE_URL_STREAM"]);

  // The library's media type object hands out subtypes in the same form, as a script sees it.
  CLSID mediaType{};
  // The comparison with the object is left out if the ProgID does not resolve.
  if (SUCCEEDED(CLSIDFromProgID(u"ZRMM.zrmmMediaType", &mediaType))) {
    CComPtr<IDispatch> disp;
    ASSERT_EQ(S_OK, disp.CoCreateInstance(mediaType));
    CComDispatchDriver driver(disp.p);
    std::u16string lower = Wide(Text(MEDIASUBTYPE_YUY2));
    // Only the digits A to F are changed, by adding 32 to the code. The property is set in lower
    // case, so reading back the constant's upper-case text shows that the object writes its own
    // form.
    for (char16_t& ch : lower) ch = char16_t(ch >= u'A' && ch <= u'F' ? ch + 32 : ch);
    CComVariant in(lower.c_str()), out;
    ASSERT_EQ(S_OK, driver.PutPropertyByName(u"SubType", &in));
    ASSERT_EQ(S_OK, driver.GetPropertyByName(u"SubType", &out));
    ASSERT_EQ(VT_BSTR, out.vt);
    EXPECT_EQ(byName["zrmmMEDIASUBTYPE_YUY2"], Narrow(out.bstrVal));
  }

  // Every GUID in registry form; every profile one the Windows Media runtime knows.
  CComPtr<IWMProfileManager> profiles;
  ASSERT_EQ(S_OK, WMCreateProfileManager(&profiles));
  for (const auto& [name, value] : consts) {
    // Skips texts that are not GUIDs, such as "Don't Care" and the filter names that begin with
    // "@device".
    if (value.empty() || value[0] != '{') continue;
    GUID g{};
    ASSERT_EQ(S_OK, CLSIDFromString(Wide(value).c_str(), &g)) << name;
    // Parsing and writing the text back must give the same characters, so a lower-case digit or
    // other spelling fails even though it parses.
    EXPECT_EQ(value, Text(g)) << name;
    if (name.rfind("zrmmWMProfile_", 0) == 0) {
      CComPtr<IWMProfile> profile;
      EXPECT_EQ(S_OK, profiles->LoadProfileByID(g, &profile)) << name;
    }
  }
}

// Every dual interface of the library answers for its members by name, and registration made
// its interface key point at the library.
TEST_F(TypeLibraryTest, EveryDualInterfaceAnswers) {
  int duals_ = 0;
  for (UINT i = 0; i < lib_->GetTypeInfoCount(); ++i) {
    CComPtr<ITypeInfo> info;
    ASSERT_EQ(S_OK, lib_->GetTypeInfo(i, &info));
    TYPEATTR* ta = nullptr;
    ASSERT_EQ(S_OK, info->GetTypeAttr(&ta));
    // Flag, identifier and count are copied out before the attributes are released, as all three
    // are needed afterwards.
    bool dual = ta->wTypeFlags & TYPEFLAG_FDUAL;
    GUID iid = ta->guid;
    UINT funcs = ta->cFuncs;
    info->ReleaseTypeAttr(ta);
    if (!dual) continue;
    ++duals_;
    CComBSTR itfName;
    info->GetDocumentation(MEMBERID_NIL, &itfName, nullptr, nullptr, nullptr);
    SCOPED_TRACE(Narrow(std::u16string(itfName)));
    CComPtr<ITypeInfo> byGuid;
    EXPECT_EQ(S_OK, lib_->GetTypeInfoOfGuid(iid, &byGuid));
    for (UINT f = 0; f < funcs; ++f) {
      FUNCDESC* fd = nullptr;
      ASSERT_EQ(S_OK, info->GetFuncDesc(f, &fd));
      CComBSTR name;
      UINT n = 0;
      EXPECT_EQ(S_OK, info->GetNames(fd->memid, &name, 1, &n));
      LPOLESTR names[1] = {name};
      MEMBERID id = 0;
      // Goes from member to name and back. The number must be the same, or a script calling by
      // name would reach another member.
      EXPECT_EQ(S_OK, info->GetIDsOfNames(names, 1, &id));
      EXPECT_EQ(fd->memid, id);
      info->ReleaseFuncDesc(fd);
    }
    HKEY hk = nullptr;
    std::u16string key = u"Interface\\" + Wide(Text(iid)) + u"\\TypeLib";
    // Checks that the interface's TypeLib key exists; what it contains is not read.
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hk));
    if (hk) RegCloseKey(hk);
  }
  // Only recorded in the test report, so the number of dual interfaces can change without failing
  // the test.
  RecordProperty("dual_interfaces", duals_);
}

// ---- the controls' message routing ----

// Records which handler ran; `pass` names a handler that clears the handled flag.
class RecordingControl {
 public:
// Every generated handler notes its name and returns the message number plus 1. That result is
// never 0 for the messages tested and differs between them, so a test can see whether the
// handler's own result came through. The flag is left as the router set it unless pass names this
// handler.
#define ZRMM_RECORD(name)                                     \
  LRESULT name(UINT msg, WPARAM, LPARAM, BOOL& handled) {     \
    calls.push_back(#name);                                   \
    if (pass == #name) handled = FALSE;                       \
    return LRESULT(msg) + 1;                                  \
  }
  ZRMM_RECORD(OnCreate)
  ZRMM_RECORD(OnDestroy)
  ZRMM_RECORD(OnPlayNotify)
  ZRMM_RECORD(OnLButtonDown)
  ZRMM_RECORD(OnMButtonDown)
  ZRMM_RECORD(OnRButtonDown)
  ZRMM_RECORD(OnLButtonUp)
  ZRMM_RECORD(OnMButtonUp)
  ZRMM_RECORD(OnRButtonUp)
  ZRMM_RECORD(OnLButtonDblClk)
  ZRMM_RECORD(OnMButtonDblClk)
  ZRMM_RECORD(OnRButtonDblClk)
  ZRMM_RECORD(OnCancelMode)
  ZRMM_RECORD(OnKeyDown)
  ZRMM_RECORD(OnKeyUp)
  ZRMM_RECORD(OnChar)
  ZRMM_RECORD(OnMouseMove)
  ZRMM_RECORD(OnSize)
  ZRMM_RECORD(OnSetCursor)
  ZRMM_RECORD(OnEraseBkgnd)
#undef ZRMM_RECORD
  std::vector<std::string> calls;
  std::string pass;
};

TEST(ControlMessagesTest, EachMessageReachesItsHandler) {
  // The system key messages share the handlers of the plain ones, so those two handlers appear
  // twice. The number 2024 is the one the router sends to the notify handler given as a template
  // argument.
  const std::pair<UINT, const char*> table[] = {
      {WM_CREATE, "OnCreate"},          {WM_DESTROY, "OnDestroy"},
      {2024, "OnPlayNotify"},           {WM_LBUTTONDOWN, "OnLButtonDown"},
      {WM_MBUTTONDOWN, "OnMButtonDown"}, {WM_RBUTTONDOWN, "OnRButtonDown"},
      {WM_LBUTTONUP, "OnLButtonUp"},    {WM_MBUTTONUP, "OnMButtonUp"},
      {WM_RBUTTONUP, "OnRButtonUp"},    {WM_LBUTTONDBLCLK, "OnLButtonDblClk"},
      {WM_MBUTTONDBLCLK, "OnMButtonDblClk"}, {WM_RBUTTONDBLCLK, "OnRButtonDblClk"},
      {WM_CANCELMODE, "OnCancelMode"},  {WM_KEYDOWN, "OnKeyDown"},
      {WM_SYSKEYDOWN, "OnKeyDown"},     {WM_KEYUP, "OnKeyUp"},
      {WM_SYSKEYUP, "OnKeyUp"},         {WM_CHAR, "OnChar"},
      {WM_MOUSEMOVE, "OnMouseMove"},    {WM_SIZE, "OnSize"},
      {WM_SETCURSOR, "OnSetCursor"},    {WM_ERASEBKGND, "OnEraseBkgnd"},
  };
  // The router is a template over the control's class, so the recording class can stand in for a
  // real control without a window.
  auto route = &zrmm::RouteControlMessage<RecordingControl, &RecordingControl::OnPlayNotify>;
  for (const auto& [msg, name] : table) {
    SCOPED_TRACE(name);
    RecordingControl c;
    LRESULT r = 0;
    EXPECT_TRUE(route(&c, msg, 0, 0, &r));
    EXPECT_EQ(std::vector<std::string>{name}, c.calls);
    EXPECT_EQ(LRESULT(msg) + 1, r);
    // A handler that clears the flag sends the message on to the default processing.
    c.pass = name;
    // Cleared so that the check below is about this call alone: when the handler declines, the
    // result must stay 0 even though the handler returned a value.
    r = 0;
    EXPECT_FALSE(route(&c, msg, 0, 0, &r));
    EXPECT_EQ(0, r);
  }
  RecordingControl c;
  LRESULT r = 0;
  // WM_PAINT has no handler in the router, so the call reports it as not handled and nothing is
  // recorded.
  EXPECT_FALSE(route(&c, WM_PAINT, 0, 0, &r));
  EXPECT_TRUE(c.calls.empty());
}

}  // namespace
