// The registration round trip with the real regsvr program and the test server module:
// register, create by CLSID and ProgID, aggregate, read error information, unregister.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ole2.h>

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "adder.h"
#include "zr_test.h"

// Runs the registration program as a child process, then uses the COM runtime inside the test
// process to check what that run left in the registry. The fixture enters COM and holds a registry
// scope and a temporary directory for the length of one test. Its helper runs the program and
// hands back the exit code and the captured text. A derived fixture registers the module first, so
// its tests start with the classes creatable. The child is given this process's environment, so
// variables set here reach it as well.
extern char** environ;

namespace {

struct RunResult {
  // Stays -1 when the program could not be started or did not exit normally, so it never looks
  // like a real exit status.
  int exitCode = -1;
  std::string output;  // stdout and stderr together
};

// Starts args[0] directly as a path, with no search through PATH, and waits for it to end. The
// list must hold at least the program. The output goes through a file rather than a pipe, so a
// child that prints a lot cannot block while this side waits.
RunResult RunProgram(const std::vector<std::string>& args, const std::string& outFile) {
  std::vector<char*> argv;
  // The pointers borrow from args, which outlives the spawn call, so nothing is copied here.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The file actions run in order in the child: descriptor 1 is opened first and then duplicated
  // to 2. Both share one file offset and append to each other's text. In the reverse order stderr
  // would still go to the parent's stdout.
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid = 0;
  RunResult r;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    // The file is read further down only after the child has ended, when its output is complete.
    waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&fa);
  std::ifstream in(outFile);
  std::stringstream ss;
  ss << in.rdbuf();
  r.output = ss.str();
  return r;
}

// Reads one string value below HKEY_CLASSES_ROOT; a null name means the key's default value. A
// missing key, a missing value, another value type and a value too long for the buffer all give
// the same "<missing>" text.
std::u16string ReadClassesRoot(const std::u16string& key, const char16_t* name) {
  HKEY hk = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hk) != ERROR_SUCCESS) return u"<missing>";
  WCHAR buf[1024] = {};
  // The size is in bytes, not characters: 1024 two-byte characters make 2048.
  DWORD size = sizeof buf, type = 0;
  LONG r = RegQueryValueExW(hk, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(hk);
  return r == ERROR_SUCCESS && type == REG_SZ ? std::u16string(buf) : u"<missing>";
}

// Turns each byte into one UTF-16 unit, which is a correct conversion for ASCII text only.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Resolves symbolic links and relative parts so that the path can be compared with the one in the
// registry. A path that cannot be resolved comes back unchanged.
std::string RealPath(const char* p) {
  char buf[PATH_MAX];
  return realpath(p, buf) ? buf : p;
}

// An object that aggregates the test adder: IZRAdder comes from the inner object.
class Outer final : public IUnknown {
 public:
  // Passes this object as the controlling unknown, so the runtime must be asked for IUnknown: that
  // pointer is the one through which the outer object owns the inner one. Call it before asking
  // for IZRAdder.
  HRESULT Init() {
    return CoCreateInstance(CLSID_ZRTestAdder, this, CLSCTX_INPROC_SERVER, IID_IUnknown,
                            reinterpret_cast<void**>(&inner_));
  }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // IUnknown is answered here and not by the inner object, because a client must see one
    // identity for the whole aggregate.
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    // The pointer returned here counts on the outer object, so refs_ goes up although this branch
    // calls no AddRef itself.
    if (riid == IID_IZRAdder && inner_) return inner_->QueryInterface(riid, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = --refs_;
    if (n == 0) {
      // If the inner object takes and drops a reference on its way out, the count goes 1, 2, 1.
      // From zero it would go 0, 1, 0 and delete this object a second time.
      refs_ = 1;  // guard against re-entry while the inner object goes
      if (inner_) inner_->Release();
      delete this;
    }
    // The local copy is returned because refs_ no longer exists after the delete.
    return n;
  }
  ULONG refs() const { return refs_; }

 private:
  ULONG refs_ = 1;
  IUnknown* inner_ = nullptr;
};

class Registration : public ::testing::Test {
 protected:
  // S_OK rather than S_FALSE is required, so a test that left the thread initialised shows up here
  // in the next one.
  void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
  // Runs before the fixture's members are destroyed, so COM is shut down while the registry scope
  // is still in place.
  void TearDown() override { CoUninitialize(); }

  RunResult Regsvr(std::vector<std::string> args) {
    args.insert(args.begin(), ZR_REGSVR_PATH);
    // Every run in a test uses the same output file; opening it with O_TRUNC keeps the text of an
    // earlier run out of the next result.
    return RunProgram(args, temp_.file("regsvr.out"));
  }

  zrtest::RegistryScope registry_;
  zrtest::TempDir temp_;
};

TEST_F(Registration, RoundTripThroughRegsvr) {
  IZRAdder* adder = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_ZRTestAdder, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&adder)),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(adder, nullptr);

  RunResult reg = Regsvr({ZR_ADDER_MODULE_PATH});
  ASSERT_EQ(reg.exitCode, 0) << reg.output;
  EXPECT_NE(reg.output.find("DllRegisterServer"), std::string::npos);

  // What the module wrote: its own file as the server, threading model "Both".
  OLECHAR clsid[40];
  // A GUID in braces takes 38 characters plus the terminator, so 40 is enough.
  StringFromGUID2(CLSID_ZRTestAdder, clsid, 40);
  std::u16string key = u"CLSID\\" + std::u16string(clsid);
  // The module is expected to record its resolved path, hence RealPath on the expected side.
  EXPECT_EQ(ReadClassesRoot(key + u"\\InprocServer32", nullptr), Wide(RealPath(ZR_ADDER_MODULE_PATH)));
  EXPECT_EQ(ReadClassesRoot(key + u"\\InprocServer32", u"ThreadingModel"), u"Both");

  // By CLSID.
  ASSERT_EQ(CoCreateInstance(CLSID_ZRTestAdder, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&adder)), S_OK);
  LONG sum = 0;
  EXPECT_EQ(adder->Add(40, 2, &sum), S_OK);
  EXPECT_EQ(sum, 42);
  adder->Release();

  // By ProgID, versioned and version-independent (through CurVer).
  CLSID viaProgId = GUID_NULL;
  EXPECT_EQ(CLSIDFromProgID(u"ZRTest.Adder.1", &viaProgId), S_OK);
  EXPECT_EQ(viaProgId, CLSID_ZRTestAdder);
  // Reset so that the value from the versioned lookup cannot satisfy the next comparison.
  viaProgId = GUID_NULL;
  EXPECT_EQ(CLSIDFromProgID(u"ZRTest.Adder", &viaProgId), S_OK);
  EXPECT_EQ(viaProgId, CLSID_ZRTestAdder);
  CLSID viaString = GUID_NULL;
  EXPECT_EQ(CLSIDFromString(u"ZRTest.Adder", &viaString), S_OK);
  EXPECT_EQ(viaString, CLSID_ZRTestAdder);
  LPOLESTR progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(CLSID_ZRTestAdder, &progId), S_OK);
  // The reverse lookup gives the versioned name, not the version-independent one.
  EXPECT_EQ(std::u16string(progId), u"ZRTest.Adder.1");
  CoTaskMemFree(progId);
  ASSERT_EQ(CoCreateInstance(viaProgId, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&adder)), S_OK);
  EXPECT_EQ(adder->Add(-5, 3, &sum), S_OK);
  EXPECT_EQ(sum, -2);
  adder->Release();

  // Unregister: the class and its ProgIDs are gone.
  RunResult unreg = Regsvr({"/u", ZR_ADDER_MODULE_PATH});
  ASSERT_EQ(unreg.exitCode, 0) << unreg.output;
  EXPECT_NE(unreg.output.find("DllUnregisterServer"), std::string::npos);
  EXPECT_EQ(CoCreateInstance(CLSID_ZRTestAdder, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&adder)),
            REGDB_E_CLASSNOTREG);
  // An unknown ProgID and an unknown CLSID fail with different codes, so the two lookups are
  // checked separately.
  EXPECT_EQ(CLSIDFromProgID(u"ZRTest.Adder", &viaProgId), CO_E_CLASSSTRING);
  EXPECT_EQ(ProgIDFromCLSID(CLSID_ZRTestAdder, &progId), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(ReadClassesRoot(key + u"\\InprocServer32", nullptr), u"<missing>");
}

// The exit codes tell the stages apart: 1 for wrong usage, 3 for a file that cannot be loaded, 4
// for a module without the entry point and 0 for success.
TEST_F(Registration, RegsvrReportsFailures) {
  RunResult usage = Regsvr({});
  EXPECT_EQ(usage.exitCode, 1);
  EXPECT_NE(usage.output.find("usage"), std::string::npos);

  RunResult missing = Regsvr({temp_.file("nothing-here.so")});
  EXPECT_EQ(missing.exitCode, 3);
  EXPECT_NE(missing.output.find("cannot load"), std::string::npos) << missing.output;

  std::string notAModule = temp_.file("text.so");
  // The temporary stream is destroyed at the end of the statement, so the text is on disk before
  // the child opens the file.
  std::ofstream(notAModule) << "not an object file";
  RunResult bad = Regsvr({notAModule});
  EXPECT_EQ(bad.exitCode, 3);
  EXPECT_NE(bad.output.find("text.so"), std::string::npos) << bad.output;

  // A real module without the entry point: the regsvr program itself is not one, but the
  // platform library is.
  std::string win32Lib = std::string(ZR_ADDER_MODULE_PATH);
  // Swaps the file name and keeps the directory: /m/x.so becomes /m/libzr_win32.so. Both libraries
  // must therefore sit in one directory.
  win32Lib = win32Lib.substr(0, win32Lib.find_last_of('/')) + "/libzr_win32.so";
  // The silent switch suppresses the success message but not this error text.
  RunResult noEntry = Regsvr({"/s", win32Lib});
  EXPECT_EQ(noEntry.exitCode, 4);
  EXPECT_NE(noEntry.output.find("DllRegisterServer"), std::string::npos) << noEntry.output;

  RunResult silent = Regsvr({"-s", ZR_ADDER_MODULE_PATH});
  EXPECT_EQ(silent.exitCode, 0);
  EXPECT_EQ(silent.output, "");
}

class RegisteredServer : public Registration {
 protected:
  void SetUp() override {
    Registration::SetUp();
    RunResult reg = Regsvr({"/s", ZR_ADDER_MODULE_PATH});
    ASSERT_EQ(reg.exitCode, 0) << reg.output;
  }
};

// The outer count goes 1 after new, 2 with the adder, 3 with the identity pointer, then back
// through 2 and 1 to 0.
TEST_F(RegisteredServer, AggregationKeepsTheOuterIdentity) {
  auto* outer = new Outer;
  ASSERT_EQ(outer->Init(), S_OK);
  IZRAdder* adder = nullptr;
  ASSERT_EQ(outer->QueryInterface(IID_PPV_ARGS(&adder)), S_OK);
  // The inner interface counts on the outer object and answers IUnknown with it.
  EXPECT_EQ(outer->refs(), 2u);
  IUnknown* identity = nullptr;
  ASSERT_EQ(adder->QueryInterface(IID_PPV_ARGS(&identity)), S_OK);
  EXPECT_EQ(identity, static_cast<IUnknown*>(outer));
  EXPECT_EQ(outer->refs(), 3u);
  identity->Release();
  LONG sum = 0;
  EXPECT_EQ(adder->Add(1, 2, &sum), S_OK);
  EXPECT_EQ(sum, 3);
  adder->Release();
  EXPECT_EQ(outer->Release(), 0u);
}

// Init is not called here, so inner_ stays null and the final Release just deletes the outer
// object. That it returns 0 shows that the refused creations kept no reference.
TEST_F(RegisteredServer, AggregationRules) {
  auto* outer = new Outer;
  // With an outer object the runtime asks only for IUnknown.
  IZRAdder* adder = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_ZRTestAdder, outer, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&adder)),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(adder, nullptr);
  // A class that refuses aggregation says so.
  IUnknown* inner = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_ZRTestPlain, outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&inner)),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(inner, nullptr);
  // ... and works on its own.
  ASSERT_EQ(CoCreateInstance(CLSID_ZRTestPlain, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&adder)), S_OK);
  adder->Release();
  EXPECT_EQ(outer->Release(), 0u);
}

TEST_F(RegisteredServer, ErrorInformationSetByTheModuleReachesTheCaller) {
  IZRAdder* adder = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ZRTestAdder, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&adder)), S_OK);
  ISupportErrorInfo* support = nullptr;
  ASSERT_EQ(adder->QueryInterface(IID_PPV_ARGS(&support)), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IZRAdder), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
  support->Release();

  // The 7 is a marker: INT32_MAX + 1 does not fit, and a failed Add must leave the result
  // untouched.
  LONG sum = 7;
  EXPECT_EQ(adder->Add(INT32_MAX, 1, &sum), DISP_E_OVERFLOW);
  EXPECT_EQ(sum, 7);
  IErrorInfo* info = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  ASSERT_NE(info, nullptr);
  GUID guid = GUID_NULL;
  EXPECT_EQ(info->GetGUID(&guid), S_OK);
  EXPECT_EQ(guid, IID_IZRAdder);
  BSTR source = nullptr, description = nullptr;
  EXPECT_EQ(info->GetSource(&source), S_OK);
  EXPECT_EQ(info->GetDescription(&description), S_OK);
  EXPECT_EQ(std::u16string(source), u"ZRTest.Adder");
  EXPECT_EQ(std::u16string(description), u"The sum does not fit in 32 bits.");
  SysFreeString(source);
  SysFreeString(description);
  info->Release();
  // Reading it cleared it.
  EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);
  EXPECT_EQ(info, nullptr);
  adder->Release();
}

TEST_F(RegisteredServer, ModulesStayCachedUntilUnused) {
  std::string log = temp_.file("dllmain.log");
  zrtest::EnvVarScope logScope(ZRTEST_DLLMAIN_LOG, log.c_str());
  CoFreeUnusedLibraries();  // start from a state where the module is not held by the runtime
  // The variable is set before the call above, so a detach it causes is logged to this file and
  // removed here. The log then starts with the attach below.
  std::remove(log.c_str());

  IZRAdder* adder = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ZRTestAdder, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&adder)), S_OK);
  IZRAdder* second = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ZRTestAdder, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&second)), S_OK);
  second->Release();
  CoFreeUnusedLibraries();  // an object is alive: the module stays
  LONG sum = 0;
  EXPECT_EQ(adder->Add(2, 2, &sum), S_OK);
  adder->Release();
  CoFreeUnusedLibraries();  // now unused: detached

  std::ifstream in(log);
  std::string first, next, third;
  std::getline(in, first);
  std::getline(in, next);
  EXPECT_EQ(first.substr(0, 7), "attach ");
  // "attach " and "detach " are both seven characters long, and the text after them must be the
  // same in both lines.
  EXPECT_EQ(next, "detach " + first.substr(7));
  // Exactly two lines mean that two creations loaded the module once and that the first
  // CoFreeUnusedLibraries call after them did not unload it.
  EXPECT_FALSE(std::getline(in, third));
}

}  // namespace
