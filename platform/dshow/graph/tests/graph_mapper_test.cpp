// Intelligent connect through the platform's own filter mapper: filters registered in a
// per-test registry are found by media type and merit and bound through their device monikers.
#include <gtest/gtest.h>

#include "graph_testfilters.h"
#include "zr_test.h"

using namespace gt;

namespace {

// Exercises intelligent connection against real registry entries. The fixture publishes the
// library's mapper class to COM, creates one mapper and one graph, and registers decoders as data
// only: class id, name, merit and pin types. The objects behind those class ids come from
// ClassScope factories that live inside the test. Connect then has to find a decoder that turns
// type X into type Y, create it and insert it, and the names left in the graph show which one it
// took.
const GUID kVideo = MEDIATYPE_Video;
const GUID kX = TestGuid(0x201), kY = TestGuid(0x202);
const CLSID kGood = TestGuid(0x301), kPoor = TestGuid(0x302);

class GraphMapper : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The library's mapper, served in this process.
    IClassFactory* factory = nullptr;
    ASSERT_EQ(S_OK, DllGetClassObject(CLSID_FilterMapper2, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    // After this call, a CoCreateInstance of CLSID_FilterMapper2 in this process gets the
    // library's class. The cookie is kept because TearDown needs it to withdraw the class.
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_FilterMapper2, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &mapperCookie_));
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IFilterMapper2, reinterpret_cast<void**>(&mapper_)));
    factory->Release();
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     reinterpret_cast<void**>(&graph_)));
  }
  void TearDown() override {
    // The graph goes first because it holds references on the filters added to it; the live-filter
    // count below can reach zero only after those are dropped.
    if (graph_) graph_->Release();
    if (mapper_) mapper_->Release();
    CoRevokeClassObject(mapperCookie_);
    EXPECT_EQ(0, g_liveFilters.load());
    CoUninitialize();
  }
  // Writes a description with one video X input and one video Y output. No object is created here,
  // so a ClassScope for the same clsid must be alive when the graph binds the filter.
  void RegisterDecoder(REFCLSID clsid, const char16_t* name, DWORD merit) {
    REGPINTYPES in{&kVideo, &kX}, out{&kVideo, &kY};
    REGFILTERPINS2 pins[2] = {{0, 1, 1, &in, 0, nullptr, nullptr}, {REG_PINFLAG_B_OUTPUT, 1, 1, &out, 0, nullptr, nullptr}};
    REGFILTER2 rf{};
    rf.dwVersion = 2;
    rf.dwMerit = merit;
    rf.cPins2 = 2;
    rf.rgPins2 = pins;
    ASSERT_EQ(S_OK, mapper_->RegisterFilter(clsid, name, nullptr, &CLSID_LegacyAmFilterCategory, nullptr, &rf));
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    IEnumFilters* e = nullptr;
    graph_->EnumFilters(&e);
    IBaseFilter* f = nullptr;
    while (e->Next(1, &f, nullptr) == S_OK) {
      FILTER_INFO info{};
      f->QueryFilterInfo(&info);
      // QueryFilterInfo hands out a counted graph pointer; without this release each call would
      // leave the graph with an extra reference.
      if (info.pGraph) info.pGraph->Release();
      names.push_back(Narrow(info.achName));
      f->Release();
    }
    e->Release();
    return names;
  }

  zrtest::RegistryScope registry_;
  DWORD mapperCookie_ = 0;
  IFilterMapper2* mapper_ = nullptr;
  IGraphBuilder* graph_ = nullptr;
};

TEST_F(GraphMapper, ConnectInsertsTheBestRegisteredDecoder) {
  ClassScope good(kGood, std::function<TestFilter*()>([] {
    return MakeTransform("good", {kVideo, kX}, {kVideo, kY});
  }));
  ClassScope poor(kPoor, std::function<TestFilter*()>([] {
    return MakeTransform("poor", {kVideo, kX}, {kVideo, kY});
  }));
  // The poor decoder is registered first, so finding the good one in the graph shows that merit
  // decides and not the order of registration.
  RegisterDecoder(kPoor, u"Poor decoder", MERIT_UNLIKELY);
  RegisterDecoder(kGood, u"Good decoder", MERIT_NORMAL);

  TestFilter* src = MakeSource("src", {kVideo, kX});
  TestFilter* sink = MakeRenderer("sink", {kVideo, kY});
  graph_->AddFilter(src, u"src");
  graph_->AddFilter(sink, u"sink");
  src->Release();
  sink->Release();
  // The test's own references are already gone; src and sink remain usable because the graph holds
  // them.
  ASSERT_EQ(S_OK, graph_->Connect(src->pin(0), sink->pin(0)));
  EXPECT_EQ((std::vector<std::string>{"src", "sink", "Good decoder"}), Names());

  // The callback turns the good one down: the poor one is used.
  graph_->Disconnect(src->pin(0));
  IBaseFilter* good1 = nullptr;
  ASSERT_EQ(S_OK, graph_->FindFilterByName(u"Good decoder", &good1));
  // Removing the decoder keeps the graph from simply reusing it, since intelligent connection
  // tries filters already in the graph before asking the mapper.
  graph_->RemoveFilter(good1);
  good1->Release();
  auto* cb = new Callback;
  // The callback compares the end of the display name, here the class id in braces:
  // TestGuid(0x301) gives 7E570000 + 301 = 7E570301 as its first part.
  cb->refuseSelected = {u"{7E570301-1234-5678-A0A1-A2A3A4A5A6A7}"};
  IObjectWithSite* ows = nullptr;
  graph_->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&ows));
  ows->SetSite(cb);
  ASSERT_EQ(S_OK, graph_->Connect(src->pin(0), sink->pin(0)));
  EXPECT_EQ((std::vector<std::string>{"src", "sink", "Poor decoder"}), Names());
  // The callback records a moniker before judging it, so the refused decoder and the accepted one
  // both count.
  ASSERT_EQ(2u, cb->selected.size());
  EXPECT_EQ(0u, cb->selected[0].find("@device:sw:"));
  ows->SetSite(nullptr);
  ows->Release();
  cb->Release();
}

}  // namespace
