// The shared fixture of the graph builder's tests: a registry of the test's own with the system
// DirectShow classes registered, COM, the manual clock, and tiny clips made once per test
// program by the ffmpeg program.
#pragma once

#include <gtest/gtest.h>

#include <dshow.h>

#include <functional>
#include <string>
#include <vector>

#include "graph/graph_builder.h"
#include "zr_test.h"

namespace graphtest {

enum class Clip {
  Mp4H264Aac,  // H.264 + AAC in MP4, 1 s
  MpegPs,      // MPEG-2 video + MP2 audio in an MPEG program stream, 1 s
  Wav,         // 16-bit PCM, 1 s
  Mp4Video,    // H.264 only in MP4, 1 s
};

// The clip's path; made at the first call of the test program (empty when ffmpeg fails).
std::string ClipPath(Clip clip);

// A plain file of the given bytes in the program's clip folder.
std::string WriteTempFile(const std::string& name, const std::string& bytes);

inline std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Records the container calls in order.
class RecordingContainer : public CGraphContainerEventSink {
 public:
  struct Call {
    std::string what;
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
  };
  HRESULT OnEventsBegin(LONG* state) override;
  HRESULT OnMediaEvent(LONG code, LONG_PTR p1, LONG_PTR p2, LONG* state) override;
  HRESULT OnEventsEnd(LONG* state) override;
  HRESULT OnTimer(UINT_PTR id) override;

  std::vector<Call> calls;
  HRESULT beginResult = S_OK;
  HRESULT eventResult = 1;
  // Called inside OnMediaEvent (e.g. to release the graph).
  std::function<void(LONG code)> onEvent;
};

// For its scope, COM creates the class through the given factory. A class of the runtime's own
// process registration (the filter graph manager) is overridden by suspending every other class
// object meanwhile.
class ClassOverride {
 public:
  ClassOverride(REFCLSID clsid, IClassFactory* factory);
  ~ClassOverride();
  ClassOverride(const ClassOverride&) = delete;
  ClassOverride& operator=(const ClassOverride&) = delete;

 private:
  CLSID clsid_;
  bool reregister_ = false;
  DWORD cookie_ = 0;
};

// A builder for each test; for the suite a registry of its own with the system classes
// registered (registering writes many registry files, once per suite is enough) and COM.
class GraphTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Dispatches every message waiting for this thread; the count dispatched.
  int PumpMessages();
  // Number of filters in the builder's graph.
  int FilterCount();
  // Names of the filters in the builder's graph, sorted.
  std::vector<std::string> FilterNames();
  // The graph's RenderFile, each renderer it chose then replaced by a Null Renderer on the same
  // media type; the new source filter when asked for.
  HRESULT RenderFile(const std::string& path, IBaseFilter** source = nullptr);
  // Replaces every renderer's clock dependency: the graph runs without a clock.
  void RunWithoutClock();
  // A system filter created by class.
  CGraphRef<IBaseFilter> CreateFilter(REFCLSID clsid);

  CGraphBuilder* builder_ = nullptr;
};

}  // namespace graphtest
