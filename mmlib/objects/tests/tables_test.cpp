// The target-format collection, its target filter creation against the registered multiplexers
// and writers, the filter cache, the video-format entries and the subtype names.
#include <gtest/gtest.h>

#include <dshow.h>
#include <dshowasf.h>

#include <string>
#include <vector>

#include "graph_test_support.h"
#include "graph/internal_filter_interfaces.h"
#include "objects/target_formats.h"
#include "objects/video_format.h"

namespace {

using graphtest::Wide;

// Checks a list of output formats by asking it for multiplexers and sinks in a live DirectShow
// graph, then comparing class ids, connections, reference counts and stored texts. The suite
// registers the encoder and multiplexer modules once. Each fixture test gets a fresh graph, a
// fresh collection with format 0 selected, and an owner that can refuse a selection. A typical
// test selects a format, calls one of the Create...Target methods or CreateSink, inspects the
// filters handed back, releases them and tears the graph down before the next case. The tests at
// the end need no graph and cover a linked list of video formats and the naming of media subtypes.
#define FILTERS u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\"
#define VIDEO_ENC u"@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\"
#define AUDIO_ENC u"@device:sw:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\"
// The macros are string literals, so the compiler joins them with the text that follows into one
// moniker display name: the category's class id, a backslash, then the filter's own id.
const char16_t kAviMux[] = FILTERS u"{E2510970-F137-11CE-8B67-00AA00A3F1A6}";
const char16_t kAacEncoder[] = AUDIO_ENC u"{E2B7DD70-38C5-11D5-91F6-00104BDB8FF9}";
// This entry is identified by a name after the backslash instead of a class id, so it matches only
// a registration made under exactly this text.
const char16_t kH264Encoder[] = VIDEO_ENC u"Vorn H264 Encoder (4.0)";
const char16_t kLame[] = FILTERS u"{B8D27088-FF5F-4B7C-98DC-0E91A1696286}";

// Takes the length from SysStringLen instead of looking for a terminator, and maps a null BSTR to
// an empty string, so null and empty compare equal in the tests. The caller still owns the BSTR.
std::u16string Str(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }

// Takes over ownership: the text is copied before the BSTR is freed, and the argument must not be
// used afterwards. Null is fine, since SysFreeString ignores it.
std::u16string TakeBstr(BSTR b) {
  std::u16string s = Str(b);
  SysFreeString(b);
  return s;
}

// A null filter gives the text of GUID_NULL, so a comparison with an expected class id fails with
// a readable message instead of crashing.
std::u16string ClassText(IBaseFilter* filter) {
  CLSID clsid = GUID_NULL;
  if (filter) filter->GetClassID(&clsid);
  BSTR text = nullptr;
  GuidToBstr(clsid, &text);
  return TakeBstr(text);
}

// An owner that selects the first format and can refuse changes.
class Owner : public CzrmmTargetFormatsContainer {
 public:
  // Whatever veto holds is the answer to a proposed change; a failure code stops the change and
  // comes back to the caller of put_Selection.
  HRESULT OnSelectionChanging(CzrmmTargetFormats*, CzrmmTargetFormat*) override { return veto; }
  HRESULT OnSelectionChanged(CzrmmTargetFormats*, CzrmmTargetFormat* f) override {
    changed.push_back(f);
    return S_OK;
  }
  HRESULT veto = S_OK;
  std::vector<CzrmmTargetFormat*> changed;
};

// The system filters, the multiplexers' and the encoders' modules registered for the suite.
class TablesTest : public graphtest::GraphTest {
 protected:
  // The registrations made here are what the display names in the tests resolve against, so they
  // have to exist before any test runs. A module enters modules_ only after it has registered,
  // which keeps the teardown from unregistering one that never did.
  static void SetUpTestSuite() {
    GraphTest::SetUpTestSuite();
    for (const char* path : {ZM_MODULE_ZMMux, ZM_MODULE_ZMAACEnc, ZM_MODULE_ZMH264Enc, ZM_MODULE_ZMMPG2Enc}) {
      HMODULE h = LoadLibraryA(path);
      ASSERT_NE(nullptr, h) << path;
      auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(h, "DllRegisterServer"));
      ASSERT_NE(nullptr, reg);
      ASSERT_EQ(S_OK, reg()) << path;
      modules_.push_back(h);
    }
  }
  // Each module is unregistered before it is freed, because the function being called lives inside
  // it. The list is static and outlasts the suite, so it is cleared in case the suite is run again
  // in the same process.
  static void TearDownTestSuite() {
    for (HMODULE h : modules_) {
      if (auto unreg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(h, "DllUnregisterServer"))) unreg();
      FreeLibrary(h);
    }
    modules_.clear();
    GraphTest::TearDownTestSuite();
  }
  void SetUp() override {
    GraphTest::SetUp();
    ASSERT_EQ(S_OK, builder_->CreateGraph());
    ASSERT_EQ(S_OK, CzrmmTargetFormats::Create(&formats_));
    // The collection gets a plain pointer to a fixture member, which is why TearDown takes it back
    // before releasing the collection.
    formats_->SetOwner(&owner_);
    ASSERT_EQ(S_OK, formats_->put_Selection(0));
    temp_ = new zrtest::TempDir;
    dir_ = temp_->path();
  }
  // formats_ is null when a test has already released the collection itself, as the cache sharing
  // test does. Otherwise the owner is detached first, so that a format still referenced elsewhere
  // cannot call into a destroyed fixture. The temporary directory goes last, after the base class
  // has finished.
  void TearDown() override {
    if (formats_) {
      formats_->SetOwner(nullptr);
      formats_->Release();
    }
    GraphTest::TearDown();
    delete temp_;
  }
  // The pointer is borrowed: callers here do not release it, and one that needs the format to
  // outlive the collection has to call AddRef itself.
  CzrmmTargetFormat* Format(LONG index) { return formats_->FormatAt(index); }
  // Uses EXPECT because the fatal ASSERT macros of GoogleTest compile only in functions that
  // return void. The BSTR belongs to this helper and is freed after the call.
  LONG Check(LONG index, LPCWSTR name) {
    LONG result = -1;
    BSTR b = SysAllocString(name);
    EXPECT_EQ(S_OK, Format(index)->IsValidCompressor(b, &result));
    SysFreeString(b);
    return result;
  }

  static std::vector<HMODULE> modules_;
  CComObjectCached<CzrmmTargetFormats>* formats_ = nullptr;
  Owner owner_;
  zrtest::TempDir* temp_ = nullptr;
  std::string dir_;
};

std::vector<HMODULE> TablesTest::modules_;

TEST_F(TablesTest, NewCollectionHasTheBuiltInFormats) {
  // The start value is -2 because -1 is a real answer here, meaning no selection or no match. An
  // out parameter that was never written therefore shows up.
  LONG count = 0, sel = -2, found = -2;
  EXPECT_EQ(S_OK, formats_->get_Count(&count));
  EXPECT_EQ(kBuiltInTargetFormats, count);
  EXPECT_EQ(S_OK, formats_->get_Selection(&sel));
  EXPECT_EQ(0, sel);
  struct {
    const char16_t* name;
    // A name that matches nothing is not an error: Find returns S_OK and sets the index to -1, so
    // callers have to test the index and not the result code.
    LONG index;
  } finds[] = {{u"mkv", 32}, {u"Flash FLV (H264)", 33}, {u"Flash F4V (H264)", 26}, {u"avi", 0}, {u"none", -1}};
  for (auto& f : finds) {
    BSTR b = SysAllocString(f.name);
    EXPECT_EQ(S_OK, formats_->Find(b, &found));
    // Copies the first three characters for the failure message, narrowing each one to char. This
    // needs names of at least three characters; the shortest ones here have exactly three.
    EXPECT_EQ(f.index, found) << std::string(f.name, f.name + 3);
    SysFreeString(b);
  }
  // Rows as stored: index, mux, sink subtype, sink, streams, kind.
  struct {
    LONG index;
    // An empty text does not mean that the format works without a multiplexer. Row 2 stores none,
    // yet its cache entry turns out to be the wave converter in a later test, because internal
    // multiplexers are not found by display name.
    const char16_t* mux;
    const char16_t* subtype;
    const char16_t* sink;
    LONG streams, kind;
  } rows[] = {
      {0, kAviMux, u"{E436EB88-524F-11CE-9F53-0020AF0BA770}", u"", -1, 15},
      {2, u"", u"{E436EB8B-524F-11CE-9F53-0020AF0BA770}", u"", 1, 12},
      {12, FILTERS u"{401EC232-70FB-443b-8806-24B652DB1FB2}", u"{D2855FA9-61A7-4DB0-B979-71F297C17A04}", u"", -1, 13},
      {17, FILTERS u"{E2B7DDF9-38C5-11D5-91F6-00104BDB8FF9}", u"{E06D8022-DB46-11CF-B4D1-00805F6CBBEA}",
       FILTERS u"{E2B7DDCF-38C5-11D5-91F6-00104BDB8FF9}", 3, 5},
      {28, FILTERS u"{E2B7DF2F-38C5-11D5-91F6-00104BDB8FF9}", u"{E06D8023-DB46-11CF-B4D1-00805F6CBBEA}",
       FILTERS u"{E2B7DDE5-38C5-11D5-91F6-00104BDB8FF9}", 19, 4},
      {32, FILTERS u"{0B38484F-F07F-49cf-B237-0E17E9DF2FDE}", u"{49952F4C-3EDC-4A9B-8906-1DE02A3D4BC2}", u"", 7, 17},
  };
  for (auto& r : rows) {
    CzrmmTargetFormat* f = Format(r.index);
    ASSERT_NE(nullptr, f);
    // One variable serves the three string getters. That leaks nothing because TakeBstr frees each
    // result before the next getter overwrites the pointer.
    BSTR b = nullptr;
    LONG streams = 0;
    VARIANT_BOOL ro = 0;
    EXPECT_EQ(S_OK, f->get_Mux(&b));
    EXPECT_EQ(std::u16string(r.mux), TakeBstr(b)) << r.index;
    EXPECT_EQ(S_OK, f->get_SinkSubType(&b));
    EXPECT_EQ(std::u16string(r.subtype), TakeBstr(b)) << r.index;
    EXPECT_EQ(S_OK, f->get_Sink(&b));
    EXPECT_EQ(std::u16string(r.sink), TakeBstr(b)) << r.index;
    EXPECT_EQ(S_OK, f->get_Streams(&streams));
    EXPECT_EQ(r.streams, streams);
    EXPECT_EQ(r.kind, f->GetFormatKind());
    EXPECT_EQ(S_OK, f->get_ReadOnly(&ro));
    EXPECT_EQ(VARIANT_TRUE, ro);
  }
  // The default MP3 row takes the first registered MP3 encoder.
  const char16_t* mp3 = GetFriendlyNameFromDisplayName(AUDIO_ENC u"{B8D27088-DF5F-4B7C-98DC-0E91A1696286}") == S_OK
                            ? AUDIO_ENC u"{B8D27088-DF5F-4B7C-98DC-0E91A1696286}"
                        : GetFriendlyNameFromDisplayName(kLame) == S_OK
                            ? kLame
                            : u"@device:cm:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\85MPEG Layer-3";
  // The expected text is worked out at run time because it depends on the encoders installed on
  // the machine. A display name counts as registered when its friendly name can be read; the last
  // candidate is taken without that test.
  EXPECT_EQ(std::u16string(mp3), Format(22)->GetAudioCompressorText());
}

TEST_F(TablesTest, IndexRulesAndClientFormats) {
  IzrmmTargetFormat* item = nullptr;
  // The built-in formats occupy indexes 0 to 33, so 34 is the first index past the end until a
  // client format is added.
  EXPECT_EQ(DISP_E_BADINDEX, formats_->Item(34, &item));
  EXPECT_EQ(DISP_E_BADINDEX, formats_->Item(-1, &item));
  // Built-in formats can be neither removed nor pushed apart: Remove(0) and an insertion at 5 both
  // fail with the bad index code.
  EXPECT_EQ(DISP_E_BADINDEX, formats_->Remove(0));
  BSTR name = SysAllocString(u"Mine");
  EXPECT_EQ(DISP_E_BADINDEX, formats_->Add(name, 5));
  // An index of -1 appends. The same name may be used twice, since the next call adds a second
  // format called Mine.
  EXPECT_EQ(S_OK, formats_->Add(name, -1));
  EXPECT_EQ(S_OK, formats_->Add(name, 34));  // before the first client format
  SysFreeString(name);
  LONG count = 0;
  formats_->get_Count(&count);
  // 34 built-in formats plus the two just added. The one inserted at 34 moved the appended one to
  // 35.
  EXPECT_EQ(36, count);
  ASSERT_EQ(S_OK, formats_->Item(34, &item));
  LONG streams = 0;
  // VARIANT_TRUE is -1, so the flag starts out as true and the later check for VARIANT_FALSE
  // passes only if the getter really wrote it.
  VARIANT_BOOL ro = -1;
  EXPECT_EQ(S_OK, item->get_Streams(&streams));
  EXPECT_EQ(-1, streams);
  EXPECT_EQ(S_OK, item->get_ReadOnly(&ro));
  EXPECT_EQ(VARIANT_FALSE, ro);
  LONG kind = -1;
  BSTR any = SysAllocString(u"x");
  // With no multiplexer set on the client format there is nothing to check a compressor against,
  // so the call succeeds but reports an undecided verdict. A null name is an error instead.
  EXPECT_EQ(S_OK, item->IsValidCompressor(any, &kind));
  EXPECT_EQ(zrmmTargetFormat_Compressor_Indeterminate, kind);
  EXPECT_EQ(E_POINTER, item->IsValidCompressor(nullptr, &kind));

  // Setters: refused on a built-in format, taken on a client format.
  EXPECT_EQ(E_FAIL, Format(0)->put_Mux(any));
  EXPECT_EQ(E_FAIL, Format(0)->put_Streams(3));
  EXPECT_EQ(S_OK, item->put_Mux(any));
  BSTR got = nullptr;
  item->get_Mux(&got);
  EXPECT_EQ(u"x", TakeBstr(got));
  SysFreeString(any);

  // Selection: put Selected with any value selects; Count selects none; a veto keeps it.
  EXPECT_EQ(S_OK, item->put_Selected(VARIANT_FALSE));
  LONG sel = -2;
  formats_->get_Selection(&sel);
  EXPECT_EQ(34, sel);
  // The owner's code is passed through unchanged and the selection stays at 34.
  owner_.veto = VFW_E_WRONG_STATE;
  EXPECT_EQ(VFW_E_WRONG_STATE, formats_->put_Selection(1));
  formats_->get_Selection(&sel);
  EXPECT_EQ(34, sel);
  owner_.veto = S_OK;
  // count is 36 here, so 37 is out of range while 36, one past the last valid index, is accepted
  // as a request for no selection and reads back as -1.
  EXPECT_EQ(DISP_E_BADINDEX, formats_->put_Selection(count + 1));
  EXPECT_EQ(S_OK, formats_->put_Selection(count));
  formats_->get_Selection(&sel);
  EXPECT_EQ(-1, sel);

  // Removing the selected client format leaves no selection behind.
  EXPECT_EQ(S_OK, item->put_Selected(VARIANT_TRUE));
  // The collection drops the format, but item still holds the reference obtained from Item, so the
  // object can be questioned after its removal until the Release below.
  EXPECT_EQ(S_OK, formats_->Remove(34));
  formats_->get_Selection(&sel);
  EXPECT_EQ(-1, sel);
  VARIANT_BOOL selected = -1;
  EXPECT_EQ(S_OK, item->get_Selected(&selected));
  EXPECT_EQ(VARIANT_FALSE, selected);
  EXPECT_EQ(E_FAIL, item->put_Selected(VARIANT_TRUE));  // unlinked
  item->Release();
  // One client format is still in the list at this point; RemoveAll takes it out and leaves the
  // built-in ones.
  EXPECT_EQ(S_OK, formats_->RemoveAll());
  formats_->get_Count(&count);
  EXPECT_EQ(kBuiltInTargetFormats, count);
}

TEST_F(TablesTest, DispatchThroughTheTypeLibrary) {
  // The cast names one interface of the class before the query for IDispatch, so the smart pointer
  // starts from a definite interface pointer.
  CComQIPtr<IDispatch> disp(static_cast<IzrmmTargetFormats*>(formats_));
  ASSERT_TRUE(disp);
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"Find")};
  DISPID id = 0;
  ASSERT_EQ(S_OK, disp->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
  EXPECT_EQ(5, id);
  VARIANT arg, result;
  VariantInit(&result);
  arg.vt = VT_BSTR;
  // Upper case on purpose: the first test finds index 32 with mkv, and MKV has to give the same
  // index, so the lookup ignores case.
  arg.bstrVal = SysAllocString(u"MKV");
  // One positional argument and no named ones. The array pointer refers to the single VARIANT
  // above, which has to stay alive during Invoke.
  DISPPARAMS params = {&arg, nullptr, 1, 0};
  ASSERT_EQ(S_OK, disp->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr));
  EXPECT_EQ(VT_I4, result.vt);
  EXPECT_EQ(32, result.lVal);
  // Frees the BSTR held by the argument. The result is a plain VT_I4 and owns nothing, so it needs
  // no clearing.
  VariantClear(&arg);
}

// How strict the verdict is depends on the format. Format 0 accepts even a text that names no
// compressor, while format 3 turns down both an empty text and a well-formed name that is not
// registered.
TEST_F(TablesTest, CompressorChecksAgainstRegistrations) {
  struct {
    LONG format;
    const char16_t* name;
    LONG expected;
  } cases[] = {
      {0, u"anything", zrmmTargetFormat_Compressor_Valid},
      {1, kAacEncoder, zrmmTargetFormat_Compressor_Invalid},
      {24, kAacEncoder, zrmmTargetFormat_Compressor_Valid},    // Flash: tag 00FF
      {15, kAacEncoder, zrmmTargetFormat_Compressor_Valid},    // MPEG2 Program
      {20, kAacEncoder, zrmmTargetFormat_Compressor_Valid},    // ISO: its mp4a output
      {2, kAacEncoder, zrmmTargetFormat_Compressor_Valid},     // WAVE: any audio
      {2, kH264Encoder, zrmmTargetFormat_Compressor_Invalid},
      {3, u"", zrmmTargetFormat_Compressor_Invalid},
      {3, VIDEO_ENC u"Not Registered", zrmmTargetFormat_Compressor_Invalid},
      {17, VIDEO_ENC u"Vorn MPEG2 Encoder (3.0)", zrmmTargetFormat_Compressor_Valid},
  };
  for (auto& c : cases) EXPECT_EQ(c.expected, Check(c.format, c.name)) << c.format;
  // This encoder is not among the modules the suite registers, so the check runs only on machines
  // where it can be found.
  if (GetFriendlyNameFromDisplayName(kLame) == S_OK) {
    EXPECT_EQ(zrmmTargetFormat_Compressor_Valid, Check(3, kLame));
  }

  BSTR b = nullptr;
  EXPECT_EQ(S_OK, Format(17)->get_RecommendedVideoCompressor(&b));
  EXPECT_EQ(std::u16string(VIDEO_ENC u"Vorn MPEG2 Encoder (3.0)"), TakeBstr(b));
  EXPECT_EQ(S_OK, Format(20)->get_RecommendedAudioCompressor(&b));
  EXPECT_EQ(std::u16string(kAacEncoder), TakeBstr(b));
  // A non-null dummy pointer shows that the getter writes null itself when it has nothing to
  // recommend, which still counts as success. The dummy is never freed.
  b = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(S_OK, Format(0)->get_RecommendedVideoCompressor(&b));
  EXPECT_EQ(nullptr, b);
}

TEST_F(TablesTest, FileTargets) {
  std::u16string path = Wide(dir_ + "/out.avi");
  // The pointers handed back by CreateSink carry references that the caller has to release. Null
  // is passed for the outputs a test does not ask for.
  IBaseFilter *mux = nullptr, *sink = nullptr;
  LONG streams = 0;
  // AVI: the AVI Mux feeds the File Writer, which gets the name.
  ASSERT_EQ(S_OK, formats_->CreateSink(builder_, path.c_str(), nullptr, nullptr, nullptr, nullptr, &mux, &sink,
                                       &streams));
  EXPECT_EQ(u"{E2510970-F137-11CE-8B67-00AA00A3F1A6}", ClassText(mux));
  EXPECT_EQ(u"{8596E5F0-0DA5-11D0-BD21-00A0C911CE86}", ClassText(sink));
  EXPECT_EQ(-1, streams);
  LPOLESTR name = nullptr;
  CComQIPtr<IFileSinkFilter> fs(sink);
  ASSERT_TRUE(fs);
  ASSERT_EQ(S_OK, fs->GetCurFile(&name, nullptr));
  EXPECT_EQ(path, std::u16string(name));
  CoTaskMemFree(name);
  // The multiplexer and the sink are already joined when CreateSink returns, although no source
  // stream is connected yet.
  EXPECT_EQ(S_OK, builder_->IsFilterConnected(sink));
  EXPECT_EQ(2, FilterCount());
  // These calls give up only the test's own references. Teardown then removes the filters from the
  // graph, so that the next FilterCount starts from zero.
  mux->Release();
  sink->Release();
  builder_->Teardown(nullptr);

  // A network name whose sink is not registered: the mux goes again and the failure is returned.
  EXPECT_TRUE(FAILED(formats_->CreateSink(builder_, u"udp://127.0.0.1:1234", nullptr, nullptr, nullptr, nullptr, &mux,
                                          &sink, &streams)));
  // mux still held the released pointer from the first part, so null here proves that a failed
  // call resets its output and does not leave an old value behind.
  EXPECT_EQ(nullptr, mux);
  EXPECT_EQ(0, FilterCount());

  // WMV: the ASF writer writes the file itself; no sink.
  ASSERT_EQ(S_OK, formats_->put_Selection(1));
  std::u16string wmv = Wide(dir_ + "/out.wmv");
  ASSERT_EQ(S_OK, formats_->CreateSink(builder_, wmv.c_str(), nullptr, nullptr, nullptr, nullptr, &mux, &sink,
                                       &streams));
  EXPECT_EQ(nullptr, sink);
  EXPECT_EQ(3, streams);
  // The file name is read back from the multiplexer, since it implements IFileSinkFilter itself in
  // this format.
  CComQIPtr<IFileSinkFilter> writer(mux);
  ASSERT_TRUE(writer);
  ASSERT_EQ(S_OK, writer->GetCurFile(&name, nullptr));
  EXPECT_EQ(wmv, std::u16string(name));
  CoTaskMemFree(name);
  mux->Release();
  builder_->Teardown(nullptr);

  // A stream target cannot be served by a self-writing mux.
  CComPtr<IStream> stream;
  // Null and TRUE let the stream allocate its own memory and free it with the last reference.
  ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
  EXPECT_EQ(E_FAIL, formats_->CreateStreamTarget(builder_, stream, nullptr, nullptr, nullptr, nullptr, &mux, &sink,
                                                 &streams));
  // The refused call must leave the graph as empty as it found it.
  EXPECT_EQ(0, FilterCount());

  // ISO (an outside multiplexer) with the File Writer behind it.
  ASSERT_EQ(S_OK, formats_->put_Selection(20));
  std::u16string mp4 = Wide(dir_ + "/out.mp4");
  ASSERT_EQ(S_OK, formats_->CreateSink(builder_, mp4.c_str(), nullptr, nullptr, nullptr, nullptr, &mux, &sink,
                                       &streams));
  EXPECT_EQ(u"{990D1978-E48D-43AF-B12D-24A7456EC89F}", ClassText(mux));
  EXPECT_EQ(u"{8596E5F0-0DA5-11D0-BD21-00A0C911CE86}", ClassText(sink));
  mux->Release();
  sink->Release();
  builder_->Teardown(nullptr);

  // No format selected.
  formats_->put_Selection(-1);
  EXPECT_EQ(E_FAIL, formats_->CreateSink(builder_, mp4.c_str(), nullptr, nullptr, nullptr, nullptr, &mux, &sink,
                                         &streams));
}

// The formats whose mux is one of the library's converters: the File Writer joins the converter
// before any stream does, on the row's byte-stream subtype.
TEST_F(TablesTest, ConverterTargetsFeedTheFileWriter) {
  const char16_t kWave[] = u"ZRMM Wave Converter";
  const char16_t kMpegAudio[] = u"ZRMM MPEG Audio Converter";
  struct {
    LONG format;
    const char16_t* mux;
    GUID subtype;
  } rows[] = {
      {zrmmConvert_TargetFormat_WAVE, kWave, MEDIASUBTYPE_WAVE},
      {zrmmConvert_TargetFormat_MPEG1Audio, kMpegAudio, MEDIASUBTYPE_MPEG1Audio},
      {zrmmConvert_TargetFormat_MP3, kMpegAudio, MEDIASUBTYPE_MPEG1Audio},
      {zrmmConvert_TargetFormat_MP3_Vorn, kMpegAudio, MEDIASUBTYPE_MPEG1Audio},
      {zrmmConvert_TargetFormat_MP3_LAME, kMpegAudio, MEDIASUBTYPE_MPEG1Audio},
      {zrmmConvert_TargetFormat_MP3_DEFAULT, kMpegAudio, MEDIASUBTYPE_MPEG1Audio},
      {zrmmConvert_TargetFormat_Stream, u"ZRMM Stream Converter", GUID_NULL},
  };
  for (auto& r : rows) {
    // Adds the format number to any failure inside the loop, as the rows share the same assertion
    // lines.
    SCOPED_TRACE(r.format);
    ASSERT_EQ(S_OK, formats_->put_Selection(r.format));
    // The name has no extension, so the choice of converter can only come from the selected
    // format. The format number keeps the output files of the rows apart.
    const std::u16string path = Wide(dir_ + "/out" + std::to_string(r.format));
    IBaseFilter *mux = nullptr, *sink = nullptr;
    LONG streams = 0;
    ASSERT_EQ(S_OK, formats_->CreateSink(builder_, path.c_str(), nullptr, nullptr, nullptr, nullptr, &mux, &sink,
                                         &streams));
    LPWSTR name = nullptr;
    ASSERT_EQ(S_OK, GetFilterName(mux, &name));
    EXPECT_EQ(std::u16string(r.mux), std::u16string(name));
    CoTaskMemFree(name);
    EXPECT_EQ(u"{8596E5F0-0DA5-11D0-BD21-00A0C911CE86}", ClassText(sink));
    EXPECT_EQ(S_OK, builder_->IsFilterConnected(sink));
    EXPECT_EQ(2, FilterCount());
    CComPtr<IEnumPins> pins;
    CComPtr<IPin> in;
    // The connection is read from the sink's first pin, its input, which shows the media type both
    // sides agreed on and not merely one that was offered.
    ASSERT_EQ(S_OK, sink->EnumPins(&pins));
    ASSERT_EQ(S_OK, pins->Next(1, &in, nullptr));
    AM_MEDIA_TYPE mt{};
    ASSERT_EQ(S_OK, in->ConnectionMediaType(&mt));
    EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Stream, mt.majortype));
    EXPECT_TRUE(IsEqualGUID(r.subtype, mt.subtype));
    // ConnectionMediaType allocates the format block inside the structure. FreeMediaType releases
    // that block but not mt itself, which lives on the stack.
    FreeMediaType(mt);
    CComQIPtr<IFileSinkFilter> fs(sink);
    ASSERT_TRUE(fs);
    ASSERT_EQ(S_OK, fs->GetCurFile(&name, nullptr));
    EXPECT_EQ(path, std::u16string(name));
    CoTaskMemFree(name);
    mux->Release();
    sink->Release();
    // Needed in each round: without it the filters of this format would still be counted when the
    // next one expects exactly two.
    builder_->Teardown(nullptr);
  }
}

TEST_F(TablesTest, FixedCompressorsAndObjectTargets) {
  // Flash F4V: the fixed AAC and H.264 encoders are made, not added; the ISO mux is.
  ASSERT_EQ(S_OK, formats_->put_Selection(26));
  std::u16string path = Wide(dir_ + "/out.f4v");
  IBaseFilter *audio = nullptr, *video = nullptr, *mux = nullptr, *sink = nullptr, *avMux = nullptr;
  LONG streams = 0;
  // Passing addresses for the audio and video outputs asks for the encoders as well. The combined
  // output stays null because this format uses two separate encoders.
  ASSERT_EQ(S_OK, formats_->CreateSink(builder_, path.c_str(), nullptr, &audio, &video, &avMux, &mux, &sink,
                                       &streams));
  EXPECT_EQ(u"{E2B7DD70-38C5-11D5-91F6-00104BDB8FF9}", ClassText(audio));
  EXPECT_EQ(u"{E2B7DF7A-38C5-11D5-91F6-00104BDB8FF9}", ClassText(video));
  EXPECT_EQ(nullptr, avMux);
  // Only the multiplexer and the File Writer are counted. Adding the two encoders to the graph is
  // left to the caller, who owns a reference to each of the four filters.
  EXPECT_EQ(2, FilterCount());
  for (IBaseFilter* f : {audio, video, mux, sink}) f->Release();
  builder_->Teardown(nullptr);

  // An object target: the client's filter is the mux, streams -1, no sink.
  CComPtr<IBaseFilter> object;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_AviDest, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&object)));
  // Format 1 normally reports 3 streams and brings its own writer. The -1 below shows that a
  // filter supplied by the client overrides the selected format.
  ASSERT_EQ(S_OK, formats_->put_Selection(1));
  ASSERT_EQ(S_OK, formats_->CreateObjectTarget(builder_, object, nullptr, nullptr, nullptr, nullptr, &mux, &sink,
                                               &streams));
  // Compares object identity, since two interface pointers to the same COM object need not be
  // equal.
  EXPECT_TRUE(IsSameObject(object, mux));
  EXPECT_EQ(nullptr, sink);
  EXPECT_EQ(-1, streams);
  mux->Release();
}

TEST_F(TablesTest, StreamAndInternalMuxTargets) {
  IBaseFilter *mux = nullptr, *sink = nullptr;
  LONG streams = 0;
  // AVI into a stream: the AVI Mux feeds the stream writer, which holds the stream.
  CComPtr<IStream> stream;
  ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
  // SetUp has selected format 0, so this is the AVI case without a call to put_Selection.
  ASSERT_EQ(S_OK, formats_->CreateStreamTarget(builder_, stream, nullptr, nullptr, nullptr, nullptr, &mux, &sink,
                                               &streams));
  CComQIPtr<IzrmmStreamWriter> writer(sink);
  ASSERT_TRUE(writer);
  CComPtr<IStream> held;
  CMediaType type;
  // The writer returns the same stream object it was given, together with the type of its input.
  // The subtype checked below is the sink subtype stored in row 0.
  ASSERT_EQ(S_OK, writer->GetStream(&held, &type));
  EXPECT_TRUE(IsSameObject(stream, held));
  EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Stream, *type.Type()));
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_Avi, *type.Subtype()));
  EXPECT_EQ(S_OK, builder_->IsFilterConnected(sink));
  mux->Release();
  sink->Release();
  builder_->Teardown(nullptr);

  // A byte array target goes the same way.
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 0);
  ASSERT_EQ(S_OK, formats_->CreateArrayTarget(builder_, array, nullptr, nullptr, nullptr, nullptr, &mux, &sink,
                                              &streams));
  EXPECT_EQ(2, FilterCount());
  mux->Release();
  sink->Release();
  builder_->Teardown(nullptr);
  SafeArrayDestroy(array);

  // Formats that name a sink serve neither stream nor device targets; nothing stays behind.
  ASSERT_EQ(S_OK, formats_->put_Selection(29));  // DVR (Stream): a sink, no mux
  EXPECT_EQ(E_FAIL, formats_->CreateDeviceTarget(builder_, kAviMux, nullptr, nullptr, nullptr, nullptr, &mux, &sink,
                                                 &streams));
  ASSERT_EQ(S_OK, formats_->put_Selection(17));  // DVD Image: a mux and a sink
  EXPECT_EQ(E_FAIL, formats_->CreateStreamTarget(builder_, stream, nullptr, nullptr, nullptr, nullptr, &mux, &sink,
                                                 &streams));
  // Covers both refusals above: neither the format with only a sink nor the one with both parts
  // may leave a filter in the graph.
  EXPECT_EQ(0, FilterCount());
  // A device target without a mux: the device is the mux.
  ASSERT_EQ(S_OK, formats_->put_Selection(11));  // Raw Stream has no mux of its own
  // The display name of the AVI multiplexer stands for a device here; any registered filter can be
  // named this way.
  ASSERT_EQ(S_OK, formats_->CreateDeviceTarget(builder_, kAviMux, nullptr, nullptr, nullptr, nullptr, &mux, &sink,
                                               &streams));
  EXPECT_EQ(u"{E2510970-F137-11CE-8B67-00AA00A3F1A6}", ClassText(mux));
  EXPECT_EQ(nullptr, sink);
  mux->Release();
  builder_->Teardown(nullptr);
  ASSERT_EQ(S_OK, formats_->put_Selection(0));

  // Internal muxes come from their creators (seen through the filter cache).
  struct {
    LONG format;
    const char16_t* name;
  } rows[] = {{2, u"ZRMM Wave Converter"}, {3, u"ZRMM MPEG Audio Converter"}};
  for (auto& r : rows) {
    CzrmmTargetFormat* f = Format(r.format);
    // Switching the cache on creates the filters at once, so the entry can be read without
    // building a graph.
    ASSERT_EQ(S_OK, f->put_UseFilterCache(VARIANT_TRUE)) << r.format;
    CComPtr<IUnknown> cached;
    ASSERT_EQ(S_OK, f->GetCacheObject(zrmmTargetFormat_Object_Mux, &cached));
    LPWSTR name = nullptr;
    ASSERT_EQ(S_OK, GetFilterName(cached, &name));
    EXPECT_EQ(std::u16string(r.name), std::u16string(name));
    CoTaskMemFree(name);
  }
  // The cache list belongs to the collection and not to one format, so its head becomes null only
  // after both formats have switched off.
  for (auto& r : rows) EXPECT_EQ(S_OK, Format(r.format)->put_UseFilterCache(VARIANT_FALSE));
  EXPECT_EQ(nullptr, formats_->GetCacheHead());
}

TEST_F(TablesTest, FilterCacheIsSharedByMonikerText) {
  BSTR name = SysAllocString(u"Cached");
  ASSERT_EQ(S_OK, formats_->Add(name, -1));
  ASSERT_EQ(S_OK, formats_->Add(name, -1));
  SysFreeString(name);
  CzrmmTargetFormat* a = Format(34);
  CzrmmTargetFormat* b = Format(35);
  BSTR upper = SysAllocString(kAviMux);
  std::u16string lowerText(kAviMux);
  // Lower-cases ASCII letters only: A is 65 and becomes 97, which is a. Digits, braces and hyphens
  // stay, so the two display names differ in nothing but case.
  for (auto& c : lowerText) c = c >= u'A' && c <= u'Z' ? c + 32 : c;
  BSTR lower = SysAllocString(lowerText.c_str());
  ASSERT_EQ(S_OK, a->put_Mux(upper));
  ASSERT_EQ(S_OK, b->put_Mux(lower));
  SysFreeString(upper);
  SysFreeString(lower);
  // The display names have to be set first, because switching the cache on is what creates the
  // filters they name.
  ASSERT_EQ(S_OK, a->put_UseFilterCache(VARIANT_TRUE));
  ASSERT_EQ(S_OK, b->put_UseFilterCache(VARIANT_TRUE));
  CComPtr<IUnknown> ua, ub, none;
  ASSERT_EQ(S_OK, a->GetCacheObject(zrmmTargetFormat_Object_Mux, &ua));
  ASSERT_EQ(S_OK, b->GetCacheObject(zrmmTargetFormat_Object_Mux, &ub));
  ASSERT_TRUE(ua);
  EXPECT_TRUE(IsSameObject(ua, ub));
  ASSERT_NE(nullptr, formats_->GetCacheHead());
  // Two users of a single entry: the second format found the text of the first and raised the
  // count instead of creating another filter.
  EXPECT_EQ(2, formats_->GetCacheHead()->useCount);
  EXPECT_EQ(nullptr, formats_->GetCacheHead()->next);
  EXPECT_EQ(S_OK, a->GetCacheObject(zrmmTargetFormat_Object_Sink, &none));
  EXPECT_FALSE(none);
  // An unknown object kind is treated like an empty slot, with S_OK and a null pointer.
  EXPECT_EQ(S_OK, a->GetCacheObject(99, &none));
  EXPECT_FALSE(none);
  // Dialogs: nothing for a missing entry; the AVI mux has no pages, so no frame can be shown.
  VARIANT_BOOL has = -1;
  EXPECT_EQ(S_OK, a->HasCacheDialog(zrmmTargetFormat_Object_Sink, &has));
  EXPECT_EQ(VARIANT_FALSE, has);
  EXPECT_EQ(S_OK, a->ShowCacheDialog(zrmmTargetFormat_Object_Sink, 0));
  EXPECT_EQ(S_OK, a->HasCacheDialog(zrmmTargetFormat_Object_Mux, &has));
  EXPECT_EQ(VARIANT_FALSE, has);
  EXPECT_EQ(E_FAIL, a->ShowCacheDialog(zrmmTargetFormat_Object_Mux, 0));

  // The cached mux is the one the graph gets, every time.
  ASSERT_EQ(S_OK, a->put_Selected(VARIANT_TRUE));
  // The second round shows that the cached filter survives Teardown and can be put into the graph
  // again. The stream count is not wanted here, and null is accepted for it.
  for (int i = 0; i < 2; ++i) {
    IBaseFilter *mux = nullptr, *sink = nullptr;
    std::u16string path = Wide(dir_ + "/cached.avi");
    ASSERT_EQ(S_OK, formats_->CreateSink(builder_, path.c_str(), nullptr, nullptr, nullptr, nullptr, &mux, &sink,
                                         nullptr));
    EXPECT_TRUE(IsSameObject(ua, mux));
    mux->Release();
    sink->Release();
    builder_->Teardown(nullptr);
  }

  // Off on one keeps the instance for the other.
  ASSERT_EQ(S_OK, a->put_UseFilterCache(VARIANT_FALSE));
  CComPtr<IUnknown> again;
  // The shared entry still exists, but a no longer sees it: the lookup answers for the format that
  // asks and not for the whole list.
  EXPECT_EQ(S_OK, a->GetCacheObject(zrmmTargetFormat_Object_Mux, &again));
  EXPECT_FALSE(again);
  EXPECT_EQ(S_OK, b->GetCacheObject(zrmmTargetFormat_Object_Mux, &again));
  EXPECT_TRUE(IsSameObject(ua, again));
  EXPECT_EQ(1, formats_->GetCacheHead()->useCount);

  // A format that outlives its collection keeps its entries.
  b->AddRef();
  formats_->SetOwner(nullptr);
  formats_->Release();
  // Tells TearDown that the collection has already been released.
  formats_ = nullptr;
  CComPtr<IUnknown> kept;
  EXPECT_EQ(S_OK, b->GetCacheObject(zrmmTargetFormat_Object_Mux, &kept));
  EXPECT_TRUE(IsSameObject(ua, kept));
  // Switching off must also work without the collection, since the format now looks after its
  // entry alone. Its last reference is dropped afterwards.
  EXPECT_EQ(S_OK, b->put_UseFilterCache(VARIANT_FALSE));
  b->Release();
}

TEST_F(TablesTest, FailedCacheFillLeavesTheCacheOff) {
  BSTR name = SysAllocString(u"Broken");
  ASSERT_EQ(S_OK, formats_->Add(name, -1));
  SysFreeString(name);
  CzrmmTargetFormat* f = Format(34);
  BSTR mux = SysAllocString(kAviMux);
  BSTR bad = SysAllocString(FILTERS u"{00000000-1111-2222-3333-444444444444}");
  f->put_Mux(mux);
  // One good and one unregistered display name make the fill fail as a whole. The empty list
  // checked below shows that no entry for the valid multiplexer is kept.
  f->put_Sink(bad);
  EXPECT_TRUE(FAILED(f->put_UseFilterCache(VARIANT_TRUE)));
  // -1 equals VARIANT_TRUE, so the expected VARIANT_FALSE has to come from the getter.
  VARIANT_BOOL on = -1;
  f->get_UseFilterCache(&on);
  EXPECT_EQ(VARIANT_FALSE, on);
  EXPECT_EQ(nullptr, formats_->GetCacheHead());
  SysFreeString(mux);
  SysFreeString(bad);
}

// ---- video formats and subtype names ----

TEST(VideoFormatTest, ListOperations) {
  // The list is a plain structure with first, last and count, which Attach and Unlink on the
  // entries keep in step. Each new entry starts with one reference, owned by the test.
  CzrmmVideoFormatList list;
  auto* a = new CzrmmVideoFormat;
  auto* b = new CzrmmVideoFormat;
  auto* c = new CzrmmVideoFormat;
  EXPECT_EQ(E_POINTER, a->Attach(nullptr, nullptr));
  EXPECT_EQ(S_OK, a->Attach(&list, nullptr));
  EXPECT_EQ(a, list.first);
  EXPECT_EQ(a, list.last);
  EXPECT_EQ(1, list.count);
  // The second argument is the entry to insert in front of, and null means the end. The order goes
  // from a to b, a and then to b, a, c.
  EXPECT_EQ(S_OK, b->Attach(&list, a));  // before the first
  EXPECT_EQ(S_OK, c->Attach(&list, nullptr));
  EXPECT_EQ(b, list.first);
  EXPECT_EQ(c, list.last);
  EXPECT_EQ(a, b->GetNext());
  EXPECT_EQ(c, a->GetNext());
  EXPECT_EQ(3, list.count);
  // An entry cannot be placed before itself, and the reference entry has to belong to the given
  // list: b is not in other, so that call is refused as well.
  EXPECT_EQ(E_INVALIDARG, c->Attach(&list, c));
  CzrmmVideoFormatList other;
  EXPECT_EQ(E_INVALIDARG, a->Attach(&other, b));
  // Moving an entry to the end.
  EXPECT_EQ(S_OK, b->Attach(&list, nullptr));
  EXPECT_EQ(a, list.first);
  EXPECT_EQ(b, list.last);
  EXPECT_EQ(3, list.count);
  for (CzrmmVideoFormat* e : {a, b, c}) e->Release();  // the list keeps them
  // After the loop above only the list's references remain, and Unlink gives them up, so a and c
  // must not be touched again. b gets an extra reference because it is still used after leaving
  // the list.
  EXPECT_EQ(S_OK, a->Unlink());
  EXPECT_EQ(S_OK, c->Unlink());
  b->AddRef();
  EXPECT_EQ(S_OK, b->Unlink());
  EXPECT_EQ(nullptr, list.first);
  EXPECT_EQ(nullptr, list.last);
  EXPECT_EQ(0, list.count);
  // Unlinking twice is harmless: the call succeeds again and the count stays at 0 instead of
  // dropping below it.
  EXPECT_EQ(S_OK, b->Unlink());
  EXPECT_EQ(0, list.count);
  b->Release();
}

TEST(VideoFormatTest, MediaTypeAndSize) {
  auto* f = new CzrmmVideoFormat;
  // A new entry starts with the defaults of the DirectShow CMediaType class, fixed-size samples of
  // one byte.
  EXPECT_TRUE(f->MediaType().bFixedSizeSamples);
  EXPECT_EQ(1u, f->MediaType().lSampleSize);
  CMediaType type;
  type.SetType(&MEDIATYPE_Video);
  type.SetSubtype(&MEDIASUBTYPE_YUY2);
  VIDEOINFOHEADER* vih = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  ASSERT_NE(nullptr, vih);
  // The allocated format block is not cleared, so it is zeroed before single fields are set. The
  // block belongs to type.
  memset(vih, 0, sizeof(*vih));
  vih->bmiHeader.biWidth = 320;
  type.SetFormatType(&FORMAT_VideoInfo);
  ASSERT_EQ(S_OK, f->SetMediaType(&type));
  // The size is kept apart from the media type. biHeight in the format block is still 0, yet
  // Matches accepts 240, so it compares with the values set here.
  f->SetSize(320, 240);
  EXPECT_TRUE(f->Matches(MEDIASUBTYPE_YUY2, 320, 240));
  EXPECT_FALSE(f->Matches(MEDIASUBTYPE_YUY2, 320, 241));
  EXPECT_FALSE(f->Matches(MEDIASUBTYPE_RGB24, 320, 240));
  AM_MEDIA_TYPE* copy = f->CopyMediaType();
  ASSERT_NE(nullptr, copy);
  ASSERT_EQ(sizeof(VIDEOINFOHEADER), copy->cbFormat);
  // Different addresses with equal content show a deep copy. DeleteMediaType therefore frees both
  // the format block and the structure without affecting the original.
  EXPECT_NE(type.Format(), copy->pbFormat);
  EXPECT_EQ(320, reinterpret_cast<VIDEOINFOHEADER*>(copy->pbFormat)->bmiHeader.biWidth);
  DeleteMediaType(copy);
  f->Release();
}

TEST(VideoFormatTest, SubtypeNames) {
  struct {
    // Three kinds of subtype are covered: names from a table, codes whose characters sit in the
    // first field, and unknown ids. For Y2 the field 0x00003259 holds 0x59 (Y) and 0x32 (2) from
    // the lowest byte up, and the two zero bytes add nothing to the name. An unknown id falls back
    // to its text in braces, so the call still succeeds.
    GUID subtype;
    const char16_t* name;
  } cases[] = {
      {MEDIASUBTYPE_YUY2, u"YUY2"},
      {MEDIASUBTYPE_RGB24, u"RGB24"},
      {MEDIASUBTYPE_MPEG2_PROGRAM, u"MPEG2 Program"},
      {MEDIASUBTYPE_ARGB4444, u"ARGB4444"},
      {{0x00003259, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}}, u"Y2"},
      {{0x12345678, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44}},
       u"{12345678-1111-2222-3333-444444444444}"},
  };
  for (auto& c : cases) {
    BSTR name = nullptr;
    EXPECT_EQ(S_OK, GetSubtypeFriendlyName(c.subtype, &name));
    EXPECT_EQ(std::u16string(c.name), TakeBstr(name));
  }
  EXPECT_EQ(E_POINTER, GetSubtypeFriendlyName(MEDIASUBTYPE_YUY2, nullptr));
}

}  // namespace
