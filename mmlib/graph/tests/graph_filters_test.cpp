// The graph builder's filter creation and lookup: names, monikers and display names, wrapper
// objects, category searches, upstream devices, and that a failed call leaves the graph as it
// was.
#include "graph_test_support.h"

#include <uuids.h>
#include <vfwmsgs.h>
#include <winreg.h>

#include "graph/graph_walk.h"
#include "graph_test_filters.h"

using namespace graphtest;

namespace {

// A software device moniker name: the category's GUID, then the instance's.
// DisplayNamesAndMonikers binds it and expects a filter whose class is CLSID_NullRenderer.
const char16_t kNullRendererName[] =
    u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{C1F400A4-3F08-11D3-9F0B-006008039E37}";
// The registry test spells this value out as text, so both must change together: the last eight
// bytes 33 33 44 44 55 55 66 66 become "3333-444455556666" in the key's path.
const CLSID kTestClass = {0x7E571234, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};

class GraphFilters : public GraphTest {};

// One of the library's own filters: it names itself.
class NamedFilter : public InspectFilter, public IzrmmFilterInfo {
 public:
  // The name passed to the base differs from the one GetName returns, so a test can tell which of
  // the two a lookup used.
  NamedFilter() : InspectFilter(u"graph name", kTestClass) {}
  // Answers for the additional interface itself and leaves the other ids to InspectFilter. The
  // cast matters: with two bases, the IzrmmFilterInfo part sits at its own address, and a pointer
  // to the wrong base would call through the wrong vtable.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IzrmmFilterInfo)) {
      *ppv = static_cast<IzrmmFilterInfo*>(this);
      AddRef();
      return S_OK;
    }
    return InspectFilter::QueryInterface(riid, ppv);
  }
  // Both bases declare AddRef and Release. Forwarding them to InspectFilter makes references taken
  // through either interface share one count.
  STDMETHODIMP_(ULONG) AddRef() override { return InspectFilter::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return InspectFilter::Release(); }
  STDMETHODIMP GetName(LPWSTR* name) override {
    static const char16_t kName[] = u"Own Name";
    *name = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof kName));
    if (!*name) return E_OUTOFMEMORY;
    // Copies elements, not bytes, and includes the terminator: "Own Name" is 8 characters plus the
    // null, so 9 elements in the 18 bytes allocated above. The caller frees the block, here
    // through TaskText.
    std::copy(kName, kName + sizeof kName / sizeof kName[0], *name);
    return S_OK;
  }
};

// A wrapper object that hands out what it wraps.
class Wrapper : public IzrmmObjectWrapper {
 public:
  // Wrappers are made on the stack, so their lifetime is the enclosing scope. That is why AddRef
  // and Release return constants and QueryInterface hands out the pointer without counting.
  explicit Wrapper(IUnknown* inner) : inner_(inner) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IzrmmObjectWrapper)) {
      *ppv = static_cast<IzrmmObjectWrapper*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    // IBaseFilter is refused too, so a caller has to go through GetWrappedObject to reach a
    // filter.
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // The reference handed out belongs to the caller. With nothing wrapped it still returns S_OK and
  // a null pointer, so the result code alone does not show that there is an object.
  STDMETHODIMP GetWrappedObject(IUnknown** out) override {
    *out = inner_.get();
    if (*out) (*out)->AddRef();
    return S_OK;
  }
  STDMETHODIMP SetWrappedObject(IUnknown* object) override {
    inner_ = object;
    return S_OK;
  }

 private:
  CGraphRef<IUnknown> inner_;
};

// Takes ownership of a task-allocated string: the text is copied before the block is freed, and
// the caller must not use the pointer afterwards. Null gives an empty string, and CoTaskMemFree
// accepts null.
std::u16string TaskText(LPWSTR p) {
  std::u16string s = p ? std::u16string(p) : std::u16string();
  CoTaskMemFree(p);
  return s;
}

// Runs the lookup in stages: a filter that names itself, one with neither a name of its own nor a
// registry entry, then both again once the class is registered. The order matters, as the failing
// case needs the key to be absent.
TEST_F(GraphFilters, FilterNamesComeFromTheFilterOrTheRegistry) {
  CGraphRef<NamedFilter> own(new NamedFilter);
  LPWSTR name = nullptr;
  ASSERT_EQ(S_OK, GetFilterName(static_cast<IBaseFilter*>(own.get()), &name));
  EXPECT_EQ(u"Own Name", TaskText(name));

  CGraphRef<InspectFilter> plain(new InspectFilter(u"x", kTestClass));
  // This filter has no IzrmmFilterInfo and its class is not registered yet. The name "x" it was
  // built with is not used as a substitute.
  EXPECT_EQ(E_FAIL, GetFilterName(static_cast<IBaseFilter*>(plain.get()), &name));
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{7E571234-1111-2222-3333-444455556666}", 0,
                                           nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  const char16_t kRegistered[] = u"Registered Name";
  // A null value name writes the key's default value, where a class keeps its readable name. The
  // size is in bytes with the terminator: 16 characters make 32 bytes.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(kRegistered),
                                          sizeof kRegistered));
  RegCloseKey(key);
  ASSERT_EQ(S_OK, GetFilterName(static_cast<IBaseFilter*>(plain.get()), &name));
  EXPECT_EQ(u"Registered Name", TaskText(name));
  // The library's own filter answers with its own name, not the registry's.
  ASSERT_EQ(S_OK, GetFilterName(static_cast<IBaseFilter*>(own.get()), &name));
  EXPECT_EQ(u"Own Name", TaskText(name));
  // The key outlives the process if it is left in place, and the next run would then get a name
  // where it expects E_FAIL.
  RegDeleteTreeW(HKEY_CLASSES_ROOT, u"CLSID\\{7E571234-1111-2222-3333-444455556666}");

  EXPECT_EQ(E_POINTER, GetFilterName(nullptr, &name));
  EXPECT_EQ(E_POINTER, GetFilterName(static_cast<IBaseFilter*>(plain.get()), nullptr));

  // Without a name, AddFilter takes the filter's own.
  ASSERT_EQ(S_OK, builder_->CreateGraph());
  ASSERT_EQ(S_OK, builder_->AddFilter(own.get(), nullptr));
  // The result is the name from GetName, not the "graph name" given to the constructor.
  EXPECT_EQ((std::vector<std::string>{"Own Name"}), FilterNames());
  EXPECT_EQ(S_OK, builder_->RemoveFilter(own.get()));
  EXPECT_EQ(0, FilterCount());
}

// Follows one display name through the calls that create and add, create without adding, and read
// the friendly name, counting filters in between to see which of them touch the graph.
TEST_F(GraphFilters, DisplayNamesAndMonikers) {
  ASSERT_EQ(S_OK, builder_->CreateGraph());
  CGraphRef<IBaseFilter> filter;
  ASSERT_EQ(S_OK, builder_->AddFilterByDisplayName(kNullRendererName, nullptr, filter.put(), nullptr));
  ASSERT_TRUE(filter);
  CLSID clsid = GUID_NULL;
  filter->GetClassID(&clsid);
  EXPECT_TRUE(IsEqualCLSID(CLSID_NullRenderer, clsid));
  // Without a name the moniker's friendly name is used.
  EXPECT_EQ((std::vector<std::string>{"Null Renderer"}), FilterNames());
  // The out pointer may be null when the caller does not need the filter; the graph still gets it,
  // under the given name in place of the friendly one.
  ASSERT_EQ(S_OK, builder_->AddFilterByDisplayName(kNullRendererName, u"Mine", nullptr, nullptr));
  EXPECT_EQ((std::vector<std::string>{"Mine", "Null Renderer"}), FilterNames());

  CGraphRef<IBaseFilter> loose;
  ASSERT_EQ(S_OK, builder_->CreateFilterByDisplayName(kNullRendererName, loose.put()));
  EXPECT_TRUE(loose);
  EXPECT_EQ(2, FilterCount());  // created, not added
  EXPECT_EQ(E_POINTER, builder_->CreateFilterByDisplayName(nullptr, loose.put()));

  // Names that do not parse or bind change nothing.
  const char16_t* bad[] = {u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{00000000-1111-2222-3333-444444444444}",
                           u"not a display name", u""};
  // The first entry has the same form as kNullRendererName but a different instance GUID, so it
  // tests a well-formed name with no filter behind it. The second is not in moniker form.
  for (const char16_t* b : bad) {
    EXPECT_TRUE(FAILED(builder_->AddFilterByDisplayName(b, nullptr, filter.put(), nullptr)));
    // The variable held the first renderer before the loop, so this shows that no old pointer
    // survives a failed call.
    EXPECT_FALSE(filter);
  }
  EXPECT_EQ(2, FilterCount());
  // No display name and no settings: nothing to create.
  EXPECT_EQ(E_POINTER, builder_->AddFilterByDisplayName(nullptr, nullptr, filter.put(), nullptr));

  // The moniker's friendly name.
  CGraphRef<IBindCtx> ctx;
  ASSERT_EQ(S_OK, CreateBindCtx(0, ctx.put()));
  CGraphRef<IMoniker> moniker;
  ULONG eaten = 0;
  // The parser reports in eaten how many characters it consumed. The argument is required, though
  // the test does not look at the value.
  ASSERT_EQ(S_OK, MkParseDisplayName(ctx.get(), kNullRendererName, &eaten, moniker.put()));
  BSTR friendly = nullptr;
  ASSERT_EQ(S_OK, builder_->GetMonikerFriendlyName(moniker.get(), &friendly));
  EXPECT_EQ(std::u16string(u"Null Renderer"), std::u16string(friendly));
  SysFreeString(friendly);
  EXPECT_EQ(E_POINTER, builder_->GetMonikerFriendlyName(nullptr, &friendly));
  // The string was freed two lines up and the variable still held its old address. The failing
  // call has to clear it, or a caller freeing it on the error path would free it twice.
  EXPECT_EQ(nullptr, friendly);
  EXPECT_EQ(E_POINTER, BindMonikerToFilter(nullptr, filter.put(), nullptr));
}

// AddWrappedFilter takes either a filter or an object that wraps one. The test passes the same
// null renderer both ways, then objects that lead to no filter.
TEST_F(GraphFilters, WrappedFilters) {
  ASSERT_EQ(S_OK, builder_->CreateGraph());
  CGraphRef<IBaseFilter> inner = CreateFilter(CLSID_NullRenderer);
  CGraphRef<IBaseFilter> got;
  ASSERT_EQ(S_OK, builder_->AddWrappedFilter(inner.get(), u"Direct", got.put()));
  EXPECT_EQ(inner.get(), got.get());
  // The filter leaves the graph before it is added again through the wrapper, so the name list
  // below can hold just "Wrapped".
  builder_->RemoveFilter(inner.get());
  Wrapper wrapper(inner.get());
  ASSERT_EQ(S_OK, builder_->AddWrappedFilter(&wrapper, u"Wrapped", got.put()));
  EXPECT_EQ(inner.get(), got.get());
  EXPECT_EQ((std::vector<std::string>{"Wrapped"}), FilterNames());
  Wrapper empty(nullptr);
  // GetWrappedObject succeeds here with a null pointer, so the builder must check the object as
  // well as the result code.
  EXPECT_EQ(E_NOINTERFACE, builder_->AddWrappedFilter(&empty, u"Empty", got.put()));
  // The wrapped object is itself a Wrapper, which answers IUnknown but refuses IBaseFilter. Being
  // declared first, empty is destroyed last and outlives the object pointing to it.
  Wrapper notAFilter(&empty);
  EXPECT_EQ(E_NOINTERFACE, builder_->AddWrappedFilter(&notAFilter, u"Not a filter", got.put()));
  EXPECT_EQ(E_POINTER, builder_->AddWrappedFilter(nullptr, u"None", got.put()));
  EXPECT_EQ(1, FilterCount());
}

// The probe pattern: connect a null renderer to an output, read the type the two agreed on, then
// detach it and get the output back free. The graph ends with the source alone, as before the
// probe.
TEST_F(GraphFilters, NullRendererProbe) {
  ASSERT_EQ(S_OK, builder_->CreateGraph());
  CGraphRef<InspectFilter> source(new InspectFilter(u"Source"));
  source->AddPin(PINDIR_OUTPUT, u"Out", {MEDIATYPE_Audio});
  ASSERT_EQ(S_OK, builder_->AddFilter(source.get(), u"Source"));
  CGraphRef<IBaseFilter> renderer;
  ASSERT_EQ(S_OK, builder_->AddNullRenderer(u"Probe", renderer.put()));
  CGraphRef<IPin> in;
  ASSERT_EQ(S_OK, builder_->FindPinByName(renderer.get(), u"In", in.put()));
  ASSERT_EQ(S_OK, builder_->ConnectDirect(source->pin(0), in.get(), nullptr));
  AM_MEDIA_TYPE mt{};
  ASSERT_EQ(S_OK, source->pin(0)->ConnectionMediaType(&mt));
  EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Audio, mt.majortype));
  CGraphRef<IPin> fed;
  // One call does three things: it breaks the connection, removes the renderer from the graph and
  // returns the pin that was feeding it.
  EXPECT_EQ(S_OK, builder_->DetachNullRenderer(renderer.get(), fed.put()));
  EXPECT_EQ(static_cast<IPin*>(source->pin(0)), fed.get());
  EXPECT_EQ(S_FALSE, builder_->IsPinConnected(fed.get()));
  EXPECT_EQ((std::vector<std::string>{"Source"}), FilterNames());
}

TEST_F(GraphFilters, CategorySearchConnectsTheFirstThatTakesTheStream) {
  ASSERT_EQ(S_OK, builder_->CreateGraph());
  CGraphRef<InspectFilter> source(new InspectFilter(u"Source"));
  source->AddPin(PINDIR_OUTPUT, u"Out", {MEDIATYPE_Audio});
  ASSERT_EQ(S_OK, builder_->AddFilter(source.get(), u"Source"));
  CGraphRef<IBaseFilter> found;
  // The upstream may be given as its output pin.
  CGraphRef<IPin> out;
  ASSERT_EQ(S_OK, builder_->FindPin(static_cast<IBaseFilter*>(source.get()), PINDIR_OUTPUT, nullptr, nullptr, FALSE, 0,
                                    out.put()));
  // The name is given in lower case while the filter's friendly name is "Null Renderer", so the
  // match must ignore case.
  ASSERT_EQ(S_OK, builder_->FindCategoryFilter(out.get(), CLSID_LegacyAmFilterCategory, u"null renderer",
                                               found.put()));
  CLSID clsid = GUID_NULL;
  found->GetClassID(&clsid);
  EXPECT_TRUE(IsEqualCLSID(CLSID_NullRenderer, clsid));
  EXPECT_EQ(S_OK, builder_->IsFilterConnected(source.get()));
  EXPECT_EQ(2, FilterCount());

  // None connects: everything tried is taken out again.
  CGraphRef<InspectFilter> other(new InspectFilter(u"Other"));
  other->AddPin(PINDIR_OUTPUT, u"Out", {MEDIATYPE_Text});
  ASSERT_EQ(S_OK, builder_->AddFilter(other.get(), u"Other"));
  // Here the upstream is a filter rather than a pin. E_FAIL means no candidate could be connected,
  // unlike the S_FALSE expected below for a category with no candidates.
  EXPECT_EQ(E_FAIL, builder_->FindCategoryFilter(static_cast<IBaseFilter*>(other.get()), CLSID_LegacyAmFilterCategory,
                                                 u"WAV Dest", found.put()));
  EXPECT_FALSE(found);
  // Source, its null renderer and Other. A candidate left behind by the failed search would make
  // it 4.
  EXPECT_EQ(3, FilterCount());
  // An empty category.
  const GUID kEmpty = {0x7E57AAAA, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_EQ(S_FALSE, builder_->FindCategoryFilter(static_cast<IBaseFilter*>(other.get()), kEmpty, nullptr, found.put()));
  EXPECT_FALSE(found);
}

TEST_F(GraphFilters, UpstreamDevicesForAPin) {
  ASSERT_EQ(S_OK, builder_->CreateGraph());
  CGraphRef<InspectFilter> sink(new InspectFilter(u"Sink"));
  sink->AddPin(PINDIR_INPUT, u"In", {MEDIATYPE_Stream});
  ASSERT_EQ(S_OK, builder_->AddFilter(sink.get(), u"Sink"));
  // The call takes no count, so GUID_NULL marks the end of the category list and must stay last.
  const GUID categories[] = {CLSID_LegacyAmFilterCategory, GUID_NULL};
  // The File Source's output is a byte stream: it connects, and the others tried are gone.
  ASSERT_EQ(S_OK, builder_->AddUpstreamDeviceForPin(sink->pin(0), categories, nullptr, 0));
  EXPECT_EQ(S_OK, builder_->IsPinConnected(sink->pin(0)));
  // The sink and the one filter that connected to it.
  EXPECT_EQ(2, FilterCount());
  // A connected pin: E_FAIL at once.
  EXPECT_EQ(E_FAIL, builder_->AddUpstreamDeviceForPin(sink->pin(0), categories, nullptr, 0));
  EXPECT_EQ(2, FilterCount());

  // A test that passes over every candidate leaves nothing behind.
  struct PassOverAll : IFilterTest {
    // S_OK means "pass over this filter", so returning it for each candidate rejects them all.
    // S_FALSE would let the candidate be tried.
    HRESULT Test(IBaseFilter*) override { return S_OK; }
  } passOver;
  CGraphRef<InspectFilter> sink2(new InspectFilter(u"Sink 2"));
  sink2->AddPin(PINDIR_INPUT, u"In", {MEDIATYPE_Stream});
  ASSERT_EQ(S_OK, builder_->AddFilter(sink2.get(), u"Sink 2"));
  EXPECT_EQ(E_FAIL, builder_->AddUpstreamDeviceForPin(sink2->pin(0), categories, &passOver, 0));
  // The first sink, the source connected to it and the second sink.
  EXPECT_EQ(3, FilterCount());
  // The name test passes over the digital tuners only.
  CFilterTest tuners;
  CGraphRef<InspectFilter> tuner(new InspectFilter(u"x"));
  // The filter was built with the name "x", so the test below can match only on the name it is
  // given here in the graph.
  ASSERT_EQ(S_OK, builder_->AddFilter(tuner.get(), u"DVBT Digital Tuner"));
  EXPECT_EQ(S_OK, tuners.Test(tuner.get()));
  EXPECT_EQ(S_FALSE, tuners.Test(sink2.get()));
  EXPECT_EQ(S_FALSE, tuners.Test(nullptr));
}

// No graph is created: these checks read the types that pins offer. The family of a filter is
// judged from both sides, so each filter here has one input and one output.
TEST_F(GraphFilters, StreamFamiliesOfPinsAndDecoders) {
  CGraphRef<InspectFilter> mpeg(new InspectFilter(u"MPEG decoder"));
  mpeg->AddPin(PINDIR_INPUT, u"In", {MEDIATYPE_Video}, nullptr, MEDIASUBTYPE_MPEG2_VIDEO);
  mpeg->AddPin(PINDIR_OUTPUT, u"Out", {MEDIATYPE_Video}, nullptr, MEDIASUBTYPE_YUY2);
  GUID subtype = GUID_NULL;
  EXPECT_EQ(S_OK, builder_->PinHasMpegType(&MEDIATYPE_Video, mpeg->pin(0), &subtype));
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_MPEG2_VIDEO, subtype));
  EXPECT_EQ(S_FALSE, builder_->PinHasMpegType(&MEDIATYPE_Audio, mpeg->pin(0), &subtype));
  // A null major type accepts any major type, so the S_FALSE comes from the subtype, which is MPEG
  // and not ISO.
  EXPECT_EQ(S_FALSE, builder_->PinHasIsoType(nullptr, mpeg->pin(0), &subtype));
  EXPECT_EQ(E_POINTER, builder_->PinHasMpegType(nullptr, nullptr, &subtype));
  // MPEG-2 video goes in and YUY2 comes out, so the family ends inside this filter, and that makes
  // it a decoder.
  EXPECT_EQ(S_OK, builder_->IsMpegFamilyDecoder(&MEDIATYPE_Video, mpeg.get(), &subtype));
  EXPECT_EQ(S_FALSE, builder_->IsIsoFamilyDecoder(&MEDIATYPE_Video, mpeg.get(), &subtype));
  // A splitter of the family is no decoder: its outputs carry the family too.
  CGraphRef<InspectFilter> passthrough(new InspectFilter(u"MPEG parser"));
  passthrough->AddPin(PINDIR_INPUT, u"In", {MEDIATYPE_Video}, nullptr, MEDIASUBTYPE_MPEG2_VIDEO);
  passthrough->AddPin(PINDIR_OUTPUT, u"Out", {MEDIATYPE_Video}, nullptr, MEDIASUBTYPE_MPEG2_VIDEO);
  EXPECT_EQ(S_FALSE, builder_->IsMpegFamilyDecoder(nullptr, passthrough.get(), &subtype));
  CGraphRef<InspectFilter> iso(new InspectFilter(u"ISO decoder"));
  iso->AddPin(PINDIR_INPUT, u"In", {MEDIATYPE_Audio}, nullptr, graphwalk::IsoSubtype("mp4a"));
  iso->AddPin(PINDIR_OUTPUT, u"Out", {MEDIATYPE_Audio}, nullptr, MEDIASUBTYPE_PCM);
  EXPECT_EQ(S_OK, builder_->IsIsoFamilyDecoder(&MEDIATYPE_Audio, iso.get(), &subtype));
  EXPECT_EQ(S_OK, builder_->IsIsoFamilyDecoder(nullptr, iso.get(), &subtype));
  EXPECT_EQ(S_FALSE, builder_->IsIsoFamilyDecoder(&MEDIATYPE_Video, iso.get(), &subtype));
}

// Builds the chain A to B to C and asks about it from both ends. Pin indexes follow the order of
// the AddPin calls, so pin 0 of B is its input and pin 1 its output.
TEST_F(GraphFilters, UpstreamRelations) {
  ASSERT_EQ(S_OK, builder_->CreateGraph());
  CGraphRef<InspectFilter> a(new InspectFilter(u"A"));
  a->AddPin(PINDIR_OUTPUT, u"Out", {MEDIATYPE_Video});
  CGraphRef<InspectFilter> b(new InspectFilter(u"B"));
  b->AddPin(PINDIR_INPUT, u"In", {MEDIATYPE_Video});
  b->AddPin(PINDIR_OUTPUT, u"Out", {MEDIATYPE_Video});
  CGraphRef<InspectFilter> c(new InspectFilter(u"C"));
  c->AddPin(PINDIR_INPUT, u"In", {MEDIATYPE_Video});
  for (InspectFilter* f : {a.get(), b.get(), c.get()}) ASSERT_EQ(S_OK, builder_->AddFilter(f, nullptr));
  ASSERT_EQ(S_OK, builder_->ConnectDirect(a->pin(0), b->pin(0), nullptr));
  ASSERT_EQ(S_OK, builder_->ConnectDirect(b->pin(1), c->pin(0), nullptr));
  EXPECT_EQ(S_OK, builder_->IsFilterUpstreamOf(a.get(), c.get()));
  // A filter counts as upstream of itself.
  EXPECT_EQ(S_OK, builder_->IsFilterUpstreamOf(c.get(), c.get()));
  EXPECT_EQ(S_FALSE, builder_->IsFilterUpstreamOf(c.get(), a.get()));
  EXPECT_EQ(S_OK, builder_->IsFilterUpstreamOfPin(a.get(), c->pin(0)));
  EXPECT_EQ(S_OK, builder_->IsFilterUpstreamOfPin(b.get(), b->pin(1)));
  EXPECT_EQ(S_OK, builder_->IsFilterUpstreamOfPin(a.get(), a->pin(0)));  // the pin's own filter
  CGraphRef<InspectFilter> d(new InspectFilter(u"D"));
  d->AddPin(PINDIR_INPUT, u"In", {MEDIATYPE_Video});
  // D was never added to the graph and its input has no peer, so the walk cannot get from it to A.
  EXPECT_EQ(S_FALSE, builder_->IsFilterUpstreamOfPin(a.get(), d->pin(0)));  // not connected
  EXPECT_EQ(S_FALSE, builder_->IsFilterUpstreamOfPin(c.get(), nullptr));
  CGraphRef<IPin> free;
  // The chain ends in a filter without outputs: the last attempt's error.
  EXPECT_EQ(E_FAIL, builder_->FindFreeDownstreamPin(static_cast<IBaseFilter*>(a.get()), nullptr, nullptr, free.put()));
  EXPECT_FALSE(free);
  // A connection is held by both pins, so each end is disconnected by its own call.
  builder_->Disconnect(b->pin(1));
  builder_->Disconnect(c->pin(0));
  EXPECT_EQ(S_OK, builder_->FindFreeDownstreamPin(static_cast<IBaseFilter*>(a.get()), nullptr, nullptr, free.put()));
  // A's output is taken, so the search moves on to B, whose output is now free.
  EXPECT_EQ(static_cast<IPin*>(b->pin(1)), free.get());
}

}  // namespace
