// Preferred filters: the built-in slot table, the slot values and the graph-builder callback that
// refuses the filters which must give way to the chosen ones.
#include "graph_test_support.h"

#include <uuids.h>

#include <string>

#include "ff_support.h"
#include "graph/preferred_filters.h"
#include "graph_test_filters.h"

using namespace graphtest;

namespace {

using zr::detail::ParseGuid;

// The category in the name is CLSID_LegacyAmFilterCategory, the one RegisterFake registers in.
// Written as SW u"{...}", the adjacent literals join into a full display name at compile time.
#define SW u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\"

// Puts the four characters into Data1 with the first in the lowest byte: "H264" gives 0x34363248.
// The array reference takes exactly four characters and the terminator, so a code of another
// length does not compile. Upper and lower case give different GUIDs.
GUID Fcc(const char (&c)[5]) {
  GUID g = ParseGuid("00000000-0000-0010-8000-00AA00389B71");
  g.Data1 = DWORD(BYTE(c[0])) | DWORD(BYTE(c[1])) << 8 | DWORD(BYTE(c[2])) << 16 | DWORD(BYTE(c[3])) << 24;
  return g;
}

// Takes over the BSTR and frees it, so the caller must not use it again. A null BSTR reads as an
// empty string.
std::u16string Text(BSTR b) {
  std::u16string s = b ? std::u16string(b) : std::u16string();
  SysFreeString(b);
  return s;
}

// A graph's site that only writes down the candidates offered to it.
class CandidateLog : public IAMGraphBuilderCallback {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IAMGraphBuilderCallback)) {
      *ppv = static_cast<IAMGraphBuilderCallback*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed counts, because the object lives on the test's stack and is not deleted through Release.
  // The test has to take it out of the graph with SetSite(nullptr) before it goes out of scope.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // Accepts each candidate after noting its display name on a line of its own, so the log by
  // itself keeps no filter out.
  STDMETHODIMP SelectedFilter(IMoniker* moniker) override {
    LPOLESTR text = nullptr;
    CGraphRef<IBindCtx> ctx;
    CreateBindCtx(0, ctx.put());
    if (SUCCEEDED(moniker->GetDisplayName(ctx.get(), nullptr, &text)) && text) names += std::u16string(text) + u"\n";
    CoTaskMemFree(text);
    return S_OK;
  }
  STDMETHODIMP CreatedFilter(IBaseFilter*) override { return S_OK; }
  std::u16string names;
};

class Preferred : public GraphTest {
 protected:
  std::u16string Slot(int slot) {
    BSTR value = nullptr;
    EXPECT_EQ(S_OK, builder_->GetPreferredFilter(slot, &value));
    return Text(value);
  }

  // Registers a filter that only exists in the registration: one input pin of the type, one
  // output pin. Returns its display name.
  std::u16string RegisterFake(REFCLSID clsid, const char16_t* name, const GUID& major, const GUID& sub,
                              DWORD merit = MERIT_NORMAL) {
    // The record describes the filter and its pins, but no code is registered for the class here,
    // so a graph can select the filter and then fails to create it. The entry stays after the
    // test; registering the same class id again replaces it.
    CGraphRef<IFilterMapper2> mapper;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                     mapper.put_void()));
    // The types hold pointers to the GUIDs, and the filter record points to the pins, so all of
    // them must live until RegisterFilter returns.
    REGPINTYPES type = {&major, &sub};
    REGPINTYPES any = {&MEDIATYPE_Video, &GUID_NULL};
    REGFILTERPINS2 pins[2] = {};
    pins[0].nMediaTypes = 1;
    pins[0].lpMediaType = &type;
    pins[1].dwFlags = REG_PINFLAG_B_OUTPUT;
    pins[1].nMediaTypes = 1;
    pins[1].lpMediaType = &any;
    REGFILTER2 rf{};
    rf.dwVersion = 2;
    rf.dwMerit = merit;
    rf.cPins2 = 2;
    rf.rgPins2 = pins;
    CGraphRef<IMoniker> moniker;
    EXPECT_EQ(S_OK, mapper->RegisterFilter(clsid, name, moniker.put(), &CLSID_LegacyAmFilterCategory, nullptr, &rf));
    LPOLESTR text = nullptr;
    CGraphRef<IBindCtx> ctx;
    CreateBindCtx(0, ctx.put());
    if (moniker) moniker->GetDisplayName(ctx.get(), nullptr, &text);
    std::u16string result = text ? text : u"";
    CoTaskMemFree(text);
    return result;
  }

  // Hands the moniker straight to the builder's callback, without a graph in between. Parsing a
  // software device name does not need a registered filter, so absent filters can be tried too. A
  // name that cannot be parsed returns its own error.
  HRESULT Select(const std::u16string& displayName) {
    CGraphRef<IBindCtx> ctx;
    CreateBindCtx(0, ctx.put());
    CGraphRef<IMoniker> moniker;
    ULONG eaten = 0;
    HRESULT hr = MkParseDisplayName(ctx.get(), displayName.c_str(), &eaten, moniker.put());
    if (FAILED(hr)) return hr;
    return builder_->SelectedFilter(moniker.get());
  }
};

TEST_F(Preferred, SlotOfEachPair) {
  struct Case {
    GUID major, sub;
    int slot;
  } cases[] = {
      {MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT, 16},  // the lower of two slots
      {MEDIATYPE_Video, Fcc("ZX64"), 5},
      {MEDIATYPE_Audio, ParseGuid("00000050-0000-0010-8000-00AA00389B71"), 13},
      {MEDIATYPE_Video, ParseGuid("31637661-5349-4D4F-4544-494154595045"), 5},  // ISO avc1
      {MEDIATYPE_Video, MEDIASUBTYPE_MPEG1Payload, 1},
      {MEDIATYPE_Stream, Fcc("ZFLV"), 21},
      {MEDIATYPE_Audio, Fcc("mp4a"), 11},
      {MEDIATYPE_Video, Fcc("VP80"), 9},
      {MEDIATYPE_Stream, MEDIASUBTYPE_QTMovie, 22},
      {MEDIATYPE_Audio, Fcc("VP80"), -1},
      {MEDIATYPE_Video, MEDIASUBTYPE_YUY2, -1},
  };
  // A pair has to match as a whole: VP80 is slot 9 as video and -1 as audio. A null major or sub
  // type gives -1, as an unknown pair does.
  for (const Case& c : cases) EXPECT_EQ(c.slot, FindPreferredFilterSlot(&c.major, &c.sub));
  EXPECT_EQ(-1, FindPreferredFilterSlot(nullptr, &MEDIASUBTYPE_YUY2));
  EXPECT_EQ(-1, FindPreferredFilterSlot(&MEDIATYPE_Video, nullptr));
  AM_MEDIA_TYPE mt{};
  mt.majortype = MEDIATYPE_Video;
  mt.subtype = Fcc("H264");
  EXPECT_EQ(S_OK, SlotHasMediaType(5, &mt));
  EXPECT_EQ(S_FALSE, SlotHasMediaType(4, &mt));
  EXPECT_EQ(S_FALSE, SlotHasMediaType(0, &mt));
}

TEST_F(Preferred, SettingSlots) {
  // The special name is recognised in either letter case and replaced by the display name of the
  // slot's built-in filter.
  EXPECT_EQ(S_OK, builder_->SetPreferredFilter(5, u"Vorn Default"));
  EXPECT_EQ(SW u"{E2B7DF25-38C5-11D5-91F6-00104BDB8FF9}", Slot(5));
  EXPECT_EQ(u"", Slot(0));

  // On slot 0 the same name fills the other slots with their defaults, and slot 0 itself returns
  // the text as given. Slots without a default, such as 1, 10 and 13, read as empty.
  EXPECT_EQ(S_OK, builder_->SetPreferredFilter(0, u"vorn default"));
  EXPECT_EQ(u"vorn default", Slot(0));
  for (int slot = 1; slot < kPreferredFilterSlotCount; ++slot) {
    const char16_t* fallback = PreferredSlotDefault(slot);
    EXPECT_EQ(fallback ? fallback : u"", Slot(slot)) << slot;
  }
  EXPECT_EQ(u"", Slot(1));
  EXPECT_EQ(u"", Slot(10));
  EXPECT_EQ(u"", Slot(13));
  EXPECT_EQ(SW u"{D2660AC1-C95D-4CCB-84D7-26908947F71E}", Slot(9));
  EXPECT_TRUE(builder_->HasPreferredFilters());

  // Refused values leave the table as it was.
  EXPECT_EQ(E_INVALIDARG, builder_->SetPreferredFilter(0, u"x"));
  EXPECT_EQ(u"vorn default", Slot(0));
  // A refused name for a single slot still clears the text of slot 0, which read "vorn default"
  // just before. The refusal on slot 0 itself left that text in place.
  EXPECT_EQ(E_INVALIDARG, builder_->SetPreferredFilter(3, u"x"));
  EXPECT_EQ(u"", Slot(0));
  EXPECT_EQ(u"", Slot(3));

  // "don't care" in both spellings, and no value at all.
  EXPECT_EQ(S_OK, builder_->SetPreferredFilter(0, nullptr));
  EXPECT_EQ(u"don't care", Slot(0));
  EXPECT_FALSE(builder_->HasPreferredFilters());
  // The typographic apostrophe and capitals are accepted as well. Setting a single slot drops the
  // text of slot 0, so that one reads empty afterwards.
  EXPECT_EQ(S_OK, builder_->SetPreferredFilter(2, u"DON\u2019T CARE"));
  EXPECT_EQ(u"", Slot(2));
  EXPECT_EQ(u"", Slot(0));
  EXPECT_EQ(S_OK, builder_->SetPreferredFilter(0, u"Don't Care"));
  EXPECT_FALSE(builder_->HasPreferredFilters());

  // Display names are kept unchecked; friendly names are looked up.
  EXPECT_EQ(S_OK, builder_->SetPreferredFilter(4, SW u"{11111111-2222-3333-4444-555555555555}"));
  EXPECT_EQ(SW u"{11111111-2222-3333-4444-555555555555}", Slot(4));
  EXPECT_TRUE(builder_->HasPreferredFilters());
  {
    CGraphRef<IFilterMapper2> mapper;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                     mapper.put_void()));
    ASSERT_EQ(S_OK, mapper->CreateCategory(CLSID_LegacyAmFilterCategory, MERIT_NORMAL, u"DirectShow Filters"));
  }
  EXPECT_EQ(S_OK, builder_->SetPreferredFilter(7, u"zr ffmpeg video decoder"));
  // rfind with position 0 looks at the start alone, which makes this a starts-with test: the slot
  // holds a display name and not the friendly name it was given.
  EXPECT_EQ(0u, Slot(7).rfind(u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\", 0)) << std::string(
      Slot(7).begin(), Slot(7).end());
  EXPECT_EQ(E_INVALIDARG, builder_->SetPreferredFilter(6, u"No Such Filter"));
  EXPECT_EQ(u"", Slot(6));

  // The MPEG-2 splitter is slot 17.
  EXPECT_EQ(S_OK, builder_->SetPreferredMPEG2Splitter(u"vorn default"));
  BSTR splitter = nullptr;
  EXPECT_EQ(S_OK, builder_->GetPreferredMPEG2Splitter(&splitter));
  EXPECT_EQ(SW u"{E2B7DF1A-38C5-11D5-91F6-00104BDB8FF9}", Text(splitter));

  BSTR out = nullptr;
  EXPECT_EQ(E_INVALIDARG, builder_->SetPreferredFilter(-1, u"vorn default"));
  // Slots run from 0 to 22, so -1 and 23 are the nearest values outside.
  EXPECT_EQ(E_INVALIDARG, builder_->SetPreferredFilter(23, u"vorn default"));
  EXPECT_EQ(E_INVALIDARG, builder_->GetPreferredFilter(23, &out));
  EXPECT_EQ(E_POINTER, builder_->GetPreferredFilter(1, nullptr));
}

TEST_F(Preferred, RegistrationsAgainstSlots) {
  GUID h264 = Fcc("H264");
  REGPINTYPES in = {&MEDIATYPE_Video, &h264};
  REGPINTYPES out = {&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2};
  REGFILTERPINS2 pins2[2] = {};
  pins2[0].nMediaTypes = 1;
  pins2[0].lpMediaType = &in;
  pins2[1].dwFlags = REG_PINFLAG_B_OUTPUT;
  pins2[1].nMediaTypes = 1;
  pins2[1].lpMediaType = &out;
  REGFILTERPINS pins1[2] = {};
  pins1[0].nMediaTypes = 1;
  pins1[0].lpMediaType = &in;
  pins1[1].bOutput = TRUE;
  pins1[1].nMediaTypes = 1;
  pins1[1].lpMediaType = &out;
  // first and count cut a slice out of the two pins: 0, 2 is the whole decoder, 1, 1 the output
  // pin and 0, 1 the input pin. A match needs an input pin of the slot's type and an output pin
  // beside it, so the input alone gives S_FALSE.
  struct Case {
    const char* label;
    DWORD version;
    ULONG first, count;
    int slot;
    HRESULT expected;
  } cases[] = {
      {"v2 decoder", 2, 0, 2, 5, S_OK},   {"v2 other slot", 2, 0, 2, 4, S_FALSE}, {"v2 output only", 2, 1, 1, 5, S_FALSE},
      {"v2 input only", 2, 0, 1, 5, S_FALSE}, {"v1 decoder", 1, 0, 2, 5, S_OK},     {"v1 output only", 1, 1, 1, 5, S_FALSE},
  };
  for (const Case& c : cases) {
    REGFILTER2 rf{};
    rf.dwVersion = c.version;
    rf.dwMerit = MERIT_NORMAL;
    // The two pin lists share a union, so just the one that dwVersion names may be filled.
    if (c.version == 2) {
      rf.cPins2 = c.count;
      rf.rgPins2 = pins2 + c.first;
    } else {
      rf.cPins = c.count;
      rf.rgPins = pins1 + c.first;
    }
    EXPECT_EQ(c.expected, FilterDataHasMediaType(c.slot, &rf)) << c.label;
  }
  EXPECT_EQ(S_FALSE, FilterDataHasMediaType(5, nullptr));
}

// The demultiplexer slots: the chosen demultiplexer is taken, every other one that reads the
// slot's types is refused, filters of other types pass.
TEST_F(Preferred, CallbackRefusesAllButTheChosenDemultiplexer) {
  std::u16string chosen = RegisterFake(ParseGuid("5A52F001-0000-4000-8000-000000000001"), u"Test Demux A",
                                       MEDIATYPE_Stream, MEDIASUBTYPE_QTMovie);
  std::u16string other = RegisterFake(ParseGuid("5A52F001-0000-4000-8000-000000000002"), u"Test Demux B",
                                      MEDIATYPE_Stream, MEDIASUBTYPE_QTMovie);
  std::u16string decoder = RegisterFake(ParseGuid("5A52F001-0000-4000-8000-000000000003"), u"Test Decoder",
                                        MEDIATYPE_Video, Fcc("H264"));
  ASSERT_FALSE(chosen.empty());
  EXPECT_EQ(S_OK, Select(chosen));
  EXPECT_EQ(S_OK, Select(other));

  // Slot 22 holds the QuickTime stream type that both demultiplexers read, so choosing A shuts out
  // B. Both passed a moment ago with no slot set, which shows that the refusal comes from the
  // choice.
  ASSERT_EQ(S_OK, builder_->SetPreferredFilter(22, chosen.c_str()));
  EXPECT_EQ(S_OK, Select(chosen));
  EXPECT_EQ(E_FAIL, Select(other));
  EXPECT_EQ(S_OK, Select(decoder));  // no current video slot: decoders pass

  // A chosen filter that is not registered: every reader of the types is refused.
  ASSERT_EQ(S_OK, builder_->SetPreferredFilter(22, SW u"{5A52F001-0000-4000-8000-0000000000FF}"));
  EXPECT_EQ(E_FAIL, Select(chosen));
  EXPECT_EQ(E_FAIL, Select(other));

  // "don't care" on slot 0 also clears slot 22, so B passes again.
  ASSERT_EQ(S_OK, builder_->SetPreferredFilter(0, u"don't care"));
  EXPECT_EQ(S_OK, Select(other));
}

// The first two rows are refused with no flag set, the second one in mixed letter case, so names
// are compared without regard to case. Further down the answer depends on the flags: the name with
// E2B7DAF2 passes with 1 and is refused with 4. The test sets no slot, so preferred filters play
// no part.
TEST_F(Preferred, CallbackRefusalsByNameAndBuildFlags) {
  struct Case {
    const char16_t* name;
    DWORD flags;
    HRESULT expected;
  } cases[] = {
      {SW u"{212690FB-83E5-4526-8FD7-74478B7939CD}", 0, E_FAIL},
      {u"@DEVICE:SW:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{9852a670-f845-491b-9be6-ebd841b8a613}", 0, E_FAIL},
      {SW u"{78766964-0000-0010-8000-00AA00389B71}", 0, S_OK},
      {SW u"{78766964-0000-0010-8000-00AA00389B71}", 1, E_FAIL},
      {SW u"CLSID_DivXDeux", 1, E_FAIL},
      {SW u"{E2B7DAF2-38C5-11D5-91F6-00104BDB8FF9}", 1, S_OK},
      {SW u"{E2B7DAF2-38C5-11D5-91F6-00104BDB8FF9}", 4, E_FAIL},
      {SW u"{E2B7DB22-38C5-11D5-91F6-00104BDB8FF9}", 4, E_FAIL},
      {SW u"{E2B7DB22-38C5-11D5-91F6-00104BDB8FF9}", 2, E_FAIL},  // not a device
      {u"@device:pnp:\\\\?\\usb#vid_0001#1#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global", 2, S_OK},
  };
  for (const Case& c : cases) {
    // The builder keeps its flags between calls, so each row sets its own, and they go back to 0
    // before the null checks.
    builder_->SetBuildFlags(c.flags);
    EXPECT_EQ(c.expected, Select(c.name)) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name))
                                          << " flags " << c.flags;
  }
  builder_->SetBuildFlags(0);
  EXPECT_EQ(S_OK, builder_->SelectedFilter(nullptr));  // no display name passes every test
  EXPECT_EQ(S_OK, builder_->CreatedFilter(nullptr));
}

// The selection stays inside the builder's graphs: constructing builders writes nothing to the
// filter registration, and the two filters meant to be kept out are refused by the callback.
TEST_F(Preferred, SelectionWritesNoMeritToTheRegistration) {
  std::u16string kept = RegisterFake(ParseGuid("63F8AA94-E2B9-11D0-ADF6-00C04FB66DAD"), u"Kept Out A",
                                     MEDIATYPE_Video, MEDIASUBTYPE_MPEG1Payload, MERIT_NORMAL);
  std::u16string splitter = RegisterFake(ParseGuid("3AE86B20-7BE8-11D1-ABE6-00A0C905F375"), u"MPEG-2 Splitter",
                                         MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_PROGRAM, MERIT_NORMAL);
  std::u16string cyber = RegisterFake(ParseGuid("5A52F001-0000-4000-8000-000000000010"),
                                      u"CyberLink Audio Decoder (test)", MEDIATYPE_Audio, MEDIASUBTYPE_PCM,
                                      MERIT_DO_NOT_USE - 1);
  // Packs the merit and the pin count into one number, so a single comparison covers both:
  // MERIT_NORMAL is 0x600000 and two pins add 2 << 28, giving 0x20600000. The merits used here
  // stay far below bit 28. A record that cannot be read gives 0.
  auto merit = [](const std::u16string& name) -> DWORD {
    CGraphRef<IBindCtx> ctx;
    CreateBindCtx(0, ctx.put());
    CGraphRef<IMoniker> moniker;
    ULONG eaten = 0;
    if (FAILED(MkParseDisplayName(ctx.get(), name.c_str(), &eaten, moniker.put()))) return 0;
    REGFILTER2* rf = nullptr;
    if (FAILED(ReadFilterData(moniker.get(), &rf)) || !rf) return 0;
    DWORD m = rf->dwMerit;
    DWORD pins = rf->dwVersion == 2 ? rf->cPins2 : rf->cPins;
    CoTaskMemFree(rf);
    return m | (pins << 28);
  };
  DWORD before[3] = {merit(kept), merit(splitter), merit(cyber)};
  // Without this check the test could pass on nothing: if no record could be read, the values
  // before and after would both be 0.
  ASSERT_EQ(DWORD(MERIT_NORMAL) | (2u << 28), before[0]);
  {
    // A second builder goes through its whole life, so a write to the registration at
    // construction, at CreateGraph or at release would show when the merits are read again.
    CGraphBuilder* another = new CGraphBuilder;
    another->AddRef();
    EXPECT_EQ(S_OK, another->CreateGraph());
    another->Release();
  }
  EXPECT_EQ(before[0], merit(kept));
  EXPECT_EQ(before[1], merit(splitter));
  EXPECT_EQ(before[2], merit(cyber));
  EXPECT_EQ(E_FAIL, Select(kept));
  EXPECT_EQ(E_FAIL, Select(SW u"{BD9388E6-0C0C-4CDC-BD33-F594E993C5F5}"));
  EXPECT_EQ(S_OK, Select(splitter));
}

// The system MPEG-2 Splitter has at least MERIT_NORMAL + 1 in the builder's graphs; the other
// filters keep their registered merits.
TEST_F(Preferred, GraphMeritRaisesTheMpeg2SplitterOnly) {
  // S_OK says the merit was raised, S_FALSE that the registered one stands. 0x600001 is
  // MERIT_NORMAL + 1 and acts as a floor, not a fixed value: a registered 0x600001 already meets
  // it, and the higher MERIT_PREFERRED is left alone.
  struct Case {
    const char16_t* name;
    DWORD registered;
    HRESULT hr;
    DWORD merit;
  } cases[] = {
      {SW u"{3AE86B20-7BE8-11D1-ABE6-00A0C905F375}", MERIT_NORMAL, S_OK, 0x600001},
      {SW u"{3ae86b20-7be8-11d1-abe6-00a0c905f375}", MERIT_DO_NOT_USE, S_OK, 0x600001},
      {SW u"{3AE86B20-7BE8-11D1-ABE6-00A0C905F375}", 0, S_OK, 0x600001},
      {SW u"{3AE86B20-7BE8-11D1-ABE6-00A0C905F375}", 0x600001, S_FALSE, 0x600001},
      {SW u"{3AE86B20-7BE8-11D1-ABE6-00A0C905F375}", MERIT_PREFERRED, S_FALSE, MERIT_PREFERRED},
      {SW u"{1643E180-90F5-11CE-97D5-00AA0055595A}", MERIT_NORMAL, S_FALSE, MERIT_NORMAL},
      {SW u"{63F8AA94-E2B9-11D0-ADF6-00C04FB66DAD}", MERIT_UNLIKELY, S_FALSE, MERIT_UNLIKELY},
  };
  for (const Case& c : cases) {
    CGraphRef<IBindCtx> ctx;
    CreateBindCtx(0, ctx.put());
    CGraphRef<IMoniker> moniker;
    ULONG eaten = 0;
    ASSERT_EQ(S_OK, MkParseDisplayName(ctx.get(), c.name, &eaten, moniker.put()));
    // Starts at a value no row expects, so the comparison shows that the merit is written with
    // S_FALSE too.
    DWORD merit = 1;
    EXPECT_EQ(c.hr, builder_->GetGraphMerit(moniker.get(), c.registered, &merit)) << c.registered;
    EXPECT_EQ(c.merit, merit) << c.registered;
  }
  DWORD merit = 1;
  EXPECT_EQ(S_FALSE, builder_->GetGraphMerit(nullptr, MERIT_NORMAL, &merit));
  EXPECT_EQ(E_POINTER, builder_->GetGraphMerit(nullptr, MERIT_NORMAL, nullptr));
}

// Intelligent connect in the builder's graph tries the MPEG-2 Splitter, registered below the
// normal filters (here even at MERIT_DO_NOT_USE), before a normal filter for the same stream;
// a graph of its own without the builder never tries it. The registration is left as it was.
TEST_F(Preferred, Mpeg2SplitterPromotionTakesEffectInTheBuildersGraphs) {
  const GUID competitorClass = ParseGuid("5A52F001-0000-4000-8000-000000000020");
  std::u16string splitter = RegisterFake(ParseGuid("3AE86B20-7BE8-11D1-ABE6-00A0C905F375"), u"MPEG-2 Splitter",
                                         MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_PROGRAM, MERIT_DO_NOT_USE);
  std::u16string competitor = RegisterFake(competitorClass, u"Program Stream Reader (test)", MEDIATYPE_Stream,
                                           MEDIASUBTYPE_MPEG2_PROGRAM, MERIT_NORMAL);
  // The order in which a graph offers its candidates to the graph-builder callback.
  auto tried = [&](IGraphBuilder* graph) {
    // The source's output pin has no partner in the graph, so Render has to turn to the registered
    // filters. Candidates are offered to the callback before they are created, so their names are
    // recorded although Render fails in the end.
    auto* source = new InspectFilter(u"program source");
    source->AddRef();
    source->AddPin(PINDIR_OUTPUT, u"Output", {MEDIATYPE_Stream}, nullptr, MEDIASUBTYPE_MPEG2_PROGRAM);
    EXPECT_EQ(S_OK, graph->AddFilter(source, u"program source"));
    EXPECT_TRUE(FAILED(graph->Render(source->pin(0))));  // the registered filters exist only on paper
    graph->RemoveFilter(source);
    source->Release();
  };
  std::string path = WriteTempFile("promotion.log", "");
  ASSERT_EQ(S_OK, builder_->OpenLogFile(Wide(path).c_str(), zrmmLogFile_GraphBuilder));
  ASSERT_EQ(S_OK, builder_->CreateGraph());
  tried(builder_->GetGraph());
  builder_->CloseLogFile();
  std::string bytes = fftest::ReadFile(path);
  std::u16string text(bytes.size() / 2, u'\0');
  // The log is UTF-16 with the low byte first. The casts to BYTE keep values above 0x7F from being
  // sign-extended into the other half.
  for (size_t i = 0; i < text.size(); ++i) text[i] = char16_t(BYTE(bytes[2 * i]) | BYTE(bytes[2 * i + 1]) << 8);
  size_t atSplitter = text.find(u"3AE86B20"), atCompetitor = text.find(u"5A52F001-0000-4000-8000-000000000020");
  // Both must be present before their order means anything: a missing competitor would give npos,
  // the largest size_t, and the comparison below would pass.
  ASSERT_NE(std::u16string::npos, atSplitter);
  ASSERT_NE(std::u16string::npos, atCompetitor);
  EXPECT_LT(atSplitter, atCompetitor);

  // A graph without the builder as its site: the registered merits alone.
  CGraphRef<IGraphBuilder> plain;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   plain.put_void()));
  CandidateLog seen;
  CGraphRef<IObjectWithSite> site;
  ASSERT_EQ(S_OK, plain->QueryInterface(IID_IObjectWithSite, site.put_void()));
  ASSERT_EQ(S_OK, site->SetSite(&seen));
  tried(plain.get());
  // The graph must let go of seen here: plain was declared earlier and is therefore destroyed
  // later, so it would otherwise still hold a pointer to an object that is gone.
  site->SetSite(nullptr);
  // Finding the competitor proves that the callback was being asked, which gives the absence of
  // the splitter its meaning.
  EXPECT_NE(std::u16string::npos, seen.names.find(u"5A52F001-0000-4000-8000-000000000020"));
  EXPECT_EQ(std::u16string::npos, seen.names.find(u"3AE86B20"));

  // The registration still says MERIT_DO_NOT_USE.
  CGraphRef<IBindCtx> ctx;
  CreateBindCtx(0, ctx.put());
  CGraphRef<IMoniker> moniker;
  ULONG eaten = 0;
  ASSERT_EQ(S_OK, MkParseDisplayName(ctx.get(), splitter.c_str(), &eaten, moniker.put()));
  REGFILTER2* rf = nullptr;
  ASSERT_EQ(S_OK, ReadFilterData(moniker.get(), &rf));
  EXPECT_EQ(DWORD(MERIT_DO_NOT_USE), rf->dwMerit);
  CoTaskMemFree(rf);

  CGraphRef<IFilterMapper2> mapper;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                   mapper.put_void()));
  // Registrations outlast the test, so the competitor is taken out and the splitter is written
  // again under the same class id at MERIT_NORMAL. Otherwise graphs built later would still find
  // the competitor, and the splitter at MERIT_DO_NOT_USE.
  mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, competitorClass);
  RegisterFake(ParseGuid("3AE86B20-7BE8-11D1-ABE6-00A0C905F375"), u"MPEG-2 Splitter", MEDIATYPE_Stream,
               MEDIASUBTYPE_MPEG2_PROGRAM, MERIT_NORMAL);
}

// With the graph-builder flag of the log on, each selected filter is written to the graph log.
TEST_F(Preferred, SelectedFiltersGoToTheGraphLog) {
  std::string path = WriteTempFile("selected.log", "");
  ASSERT_EQ(S_OK, builder_->OpenLogFile(Wide(path).c_str(), zrmmLogFile_GraphBuilder));
  // No graph is created in this test: the callback itself writes the log line, so calling it
  // through Select is enough.
  EXPECT_EQ(S_OK, Select(SW u"{1643E180-90F5-11CE-97D5-00AA0055595A}"));
  EXPECT_EQ(E_FAIL, Select(SW u"{212690FB-83E5-4526-8FD7-74478B7939CD}"));  // refused: not written
  builder_->CloseLogFile();
  std::string bytes = fftest::ReadFile(path);
  std::u16string text(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = char16_t(BYTE(bytes[2 * i]) | BYTE(bytes[2 * i + 1]) << 8);
  EXPECT_NE(std::u16string::npos, text.find(u"GBC_SelectedFilter"));
  EXPECT_NE(std::u16string::npos, text.find(u"1643E180"));
  EXPECT_EQ(std::u16string::npos, text.find(u"212690FB"));
}

}  // namespace
