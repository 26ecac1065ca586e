// The converter engine's tests against the real library: a registry of the suite's own with the
// runtime's filters, the library and the outside filters registered as regsvr registers them;
// clips made by the ffmpeg program; ffprobe's view of the outputs; a message loop that runs
// until an observer of a converter has seen the end of a conversion.
#pragma once

#include <gtest/gtest.h>
#include <streams.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/exception.h"
#include "core/observer.h"
#include "engine/converter.h"
#include "engine/converters_cache.h"
#include "ff_support.h"
#include "object_test_modules.h"
#include "system_objects.h"
#include "zr_test.h"
#include "message_pump.h"

// Runs a statement; a framework exception fails the test with its text.
#define ENGINE_ASSERT_NO_THROW(statement)                          \
  do {                                                              \
    try {                                                           \
      statement;                                                    \
    } catch (const CZRException& e) {                               \
      FAIL() << #statement << " threw: " << e.GetMessage();         \
    }                                                               \
  } while (0)

namespace enginetest {

using objtest::RegisterModules;
using objtest::UnregisterModules;

// For a whole suite: registry, COM, the runtime's filters, mapper and device enumerator, and the
// modules.
class Runtime {
 public:
  void SetUp(const std::vector<const char*>& modules) {
    {
      zrtest::EnvVarScope tmp("TMPDIR", "/dev/shm");
      dshowtest::RegisterForSuite(registry_, mapperCookie_);
    }
    IClassFactory* factory = nullptr;
    ASSERT_EQ(S_OK, DllGetClassObject(CLSID_SystemDeviceEnum, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_SystemDeviceEnum, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &devenumCookie_));
    factory->Release();
    RegisterModules(modules, &modules_);
  }
  void TearDown() {
    UnregisterModules(&modules_);
    if (devenumCookie_) CoRevokeClassObject(devenumCookie_);
    devenumCookie_ = 0;
    dshowtest::UnregisterForSuite(registry_, mapperCookie_);
  }

 private:
  zrtest::RegistryScope* registry_ = nullptr;
  DWORD mapperCookie_ = 0;
  DWORD devenumCookie_ = 0;
  std::vector<HMODULE> modules_;
};

// The message of the framework exception f throws; "(no exception)" when it throws none.
template <class E = CZRException, class F>
std::string ThrownText(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.GetMessage();
  }
  return "(no exception)";
}

inline int Pump() { return zrtest::PumpMessages(); }

// Records the messages a converter sends.
class ConverterWatcher : public CRefCountImpl<CZRObserverDispatcher> {
 public:
  void OnNotify(ISubject*, IMessage* message) override {
    int id = message->GetId();
    ids.push_back(id);
    if (id == ZRMSG_CONVERTER_PROGRESS) progress.push_back(static_cast<CZRProgressMessage*>(message)->Progress);
    if (id == ZRMSG_CONVERTER_ERROR) error = std::string(static_cast<CZRErrorMessage*>(message)->Text);
    if (onMessage) onMessage(message);
  }
  int Count(int id) const {
    int n = 0;
    for (int i : ids) n += i == id;
    return n;
  }
  bool Ended() const {
    return Count(ZRMSG_CONVERTER_COMPLETE) || Count(ZRMSG_CONVERTER_ERROR) || Count(ZRMSG_CONVERTER_USER_ABORT);
  }
  // Runs the message loop until the conversion ended; false after the hang guard.
  bool WaitForEnd() {
    auto deadline = std::chrono::steady_clock::now() + zrtest::kHangGuard;
    while (!Ended() && std::chrono::steady_clock::now() < deadline) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      Pump();
    }
    return Ended();
  }

  std::vector<int> ids;
  std::vector<INT32> progress;
  std::string error;
  std::function<void(IMessage*)> onMessage;
};

// Gives back the process-wide objects a suite used (the converters cache, the notification
// windows) and lets their windows go.
inline void ReleaseEngineObjects() {
  CQVCONVConvertersCache::ReleaseInstance();
  CZRNotificationTargetWnd::ReleaseShared();
  ReleaseBasicNotificationWnd();
  Pump();
}

// ffprobe's view of a file: "format.<key>" and, for the first stream of each type,
// "video.<key>" and "audio.<key>".
inline std::map<std::string, std::string> Probe(const std::string& path) {
  return fftest::Probe(path, "format=format_name,duration,bit_rate:stream=codec_type,codec_name,width,height,"
                             "r_frame_rate,avg_frame_rate,sample_rate,channels,bit_rate,profile,level");
}

}  // namespace enginetest
