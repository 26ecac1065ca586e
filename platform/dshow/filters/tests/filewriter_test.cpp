// File writer: positioned writes from a pushing source, the overwrite mode, failures to open
// and to write, and the stream interface of its input pin.
#include <gtest/gtest.h>

#include <zr_sysfilters.h>

#include <oleauto.h>

#include "ff_support.h"
#include "mux_support.h"
#include "zr_test.h"

namespace {

using muxtest::Graph;
using muxtest::PushSource;

// Pushes samples through a small graph into the file writer and compares the bytes that end up on
// disk. Build wires the source to the writer; a test then runs the graph, pushes data with start
// and stop offsets in place of times, and waits for the event that tells how the run ended. The
// content checks read the file back only once the graph is stopped. Name and mode handling and the
// registration of the sink filters are checked without a graph.
class FileWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  // Runs after the test body has returned, so a Graph local to the test is destroyed while COM is
  // still up. Held as a fixture member it would outlive this call.
  void TearDown() override { CoUninitialize(); }

  // A graph: push source -> file writer writing `path` in `mode`.
  void Build(Graph& g, PushSource*& src, IBaseFilter*& writer, const std::string& path, DWORD mode) {
    src = new PushSource(muxtest::StreamType());
    ASSERT_EQ(S_OK, g.Add(src, u"src"));
    ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_FileWriter, &writer));
    IFileSinkFilter2* sink = nullptr;
    ASSERT_EQ(S_OK, writer->QueryInterface(IID_IFileSinkFilter2, reinterpret_cast<void**>(&sink)));
    // Widens byte by byte, which is right only for ASCII paths.
    std::u16string name(path.begin(), path.end());
    ASSERT_EQ(S_OK, sink->SetFileName(name.c_str(), nullptr));
    ASSERT_EQ(S_OK, sink->SetMode(mode));
    sink->Release();
    ASSERT_EQ(S_OK, g.Add(writer, u"writer"));
    // The graph's reference keeps the writer alive from here on, so the pointer handed back is
    // borrowed and a test must not release it.
    writer->Release();
    ASSERT_EQ(S_OK, g.Connect(src, writer));
  }
  zrtest::TempDir dir_;
};

TEST_F(FileWriterTest, WritesEachSampleAtItsOffsetAndCompletesAtTheEnd) {
  Graph g;
  PushSource* src = nullptr;
  IBaseFilter* writer = nullptr;
  std::string path = dir_.file("out.bin");
  Build(g, src, writer, path, AM_FILE_OVERWRITE);
  ASSERT_EQ(S_OK, g.control->Run());
  // Sent ahead of the bytes that precede it in the file, so arrival order alone would give the
  // wrong content. The last sample ends at 22, hence 11 bytes of text, 9 zeros and 2 more bytes.
  EXPECT_EQ(S_OK, src->Push("WORLD", 6, 11));
  EXPECT_EQ(S_OK, src->Push("HELLO ", 0, 6));
  EXPECT_EQ(S_OK, src->Push("!", -1, -1));  // no time: after the previous sample
  EXPECT_EQ(S_OK, src->Push("xy", 20, 22));  // past the end: a hole of zeros
  EXPECT_EQ(S_OK, src->End());
  EXPECT_EQ(EC_COMPLETE, g.WaitEnd());
  ASSERT_EQ(S_OK, g.control->Stop());
  // The untimed "!" follows "HELLO " (0..6) and replaces the W.
  EXPECT_EQ(std::string("HELLO !ORLD") + std::string(9, '\0') + "xy", fftest::ReadFile(path));
}

// A mode and the whole content expected after "ab" is written at offset 0 over ten digits.
struct ModeCase {
  DWORD mode;
  const char* expected;
};

class FileWriterModes : public FileWriterTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(FileWriterModes, OverwriteTruncatesAndZeroKeepsTheRest) {
  std::string path = dir_.file("old.bin");
  fftest::WriteFile(path, "0123456789");
  Graph g;
  PushSource* src = nullptr;
  IBaseFilter* writer = nullptr;
  Build(g, src, writer, path, GetParam().mode);
  // Neither tested mode is 99, so the check fails if GetMode succeeds without storing anything.
  DWORD mode = 99;
  IFileSinkFilter2* sink = nullptr;
  writer->QueryInterface(IID_IFileSinkFilter2, reinterpret_cast<void**>(&sink));
  EXPECT_EQ(S_OK, sink->GetMode(&mode));
  EXPECT_EQ(GetParam().mode, mode);
  sink->Release();
  ASSERT_EQ(S_OK, g.control->Run());
  EXPECT_EQ(S_OK, src->Push("ab", 0, 2));
  EXPECT_EQ(S_OK, src->End());
  EXPECT_EQ(EC_COMPLETE, g.WaitEnd());
  g.control->Stop();
  EXPECT_EQ(std::string(GetParam().expected), fftest::ReadFile(path));
}

// With AM_FILE_OVERWRITE the old ten bytes go and two remain; with 0 only the first two are
// replaced and the length stays ten.
INSTANTIATE_TEST_SUITE_P(Modes, FileWriterModes,
                         ::testing::Values(ModeCase{AM_FILE_OVERWRITE, "ab"}, ModeCase{0, "ab23456789"}));

TEST_F(FileWriterTest, NameAndModeInterface) {
  IBaseFilter* writer = nullptr;
  ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_FileWriter, &writer));
  IFileSinkFilter2* sink = nullptr;
  ASSERT_EQ(S_OK, writer->QueryInterface(IID_IFileSinkFilter2, reinterpret_cast<void**>(&sink)));
  LPOLESTR name = nullptr;
  AM_MEDIA_TYPE mt{};
  // Before a name is set the call still succeeds, with a null name.
  EXPECT_EQ(S_OK, sink->GetCurFile(&name, &mt));
  EXPECT_EQ(nullptr, name);
  FreeMediaType(mt);
  EXPECT_EQ(E_POINTER, sink->SetFileName(nullptr, nullptr));
  CMediaType avi = muxtest::StreamType(MEDIASUBTYPE_Avi);
  EXPECT_EQ(S_OK, sink->SetFileName(u"/tmp/x.avi", &avi));
  EXPECT_EQ(S_OK, sink->GetCurFile(&name, &mt));
  ASSERT_NE(nullptr, name);
  EXPECT_EQ(std::u16string(u"/tmp/x.avi"), std::u16string(name));
  EXPECT_TRUE(IsEqualGUID(mt.subtype, MEDIASUBTYPE_Avi));
  // The name and the media type's format block are the caller's copies, each freed its own way.
  CoTaskMemFree(name);
  FreeMediaType(mt);
  // Starts at a value other than the expected default of 0, so the call has to store it.
  DWORD mode = 7;
  EXPECT_EQ(S_OK, sink->GetMode(&mode));
  EXPECT_EQ(0u, mode);
  EXPECT_EQ(E_INVALIDARG, sink->SetMode(0x10));
  sink->Release();
  writer->Release();
}

// Build expects the name to be accepted and the pins to connect even though the folder is missing;
// the error comes out only when the graph runs.
TEST_F(FileWriterTest, MissingFolderFailsTheRun) {
  Graph g;
  PushSource* src = nullptr;
  IBaseFilter* writer = nullptr;
  Build(g, src, writer, dir_.file("no/such/folder/out.bin"), AM_FILE_OVERWRITE);
  HRESULT hr = g.control->Run();
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), hr);
}

// /dev/full opens normally but fails writes with "no space left", so Run succeeds and the error
// has to come from the streaming side.
TEST_F(FileWriterTest, WriteFailureRaisesErrorAbort) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  Graph g;
  PushSource* src = nullptr;
  IBaseFilter* writer = nullptr;
  Build(g, src, writer, "/dev/full", 0);
  ASSERT_EQ(S_OK, g.control->Run());
  // Large enough to go to disk at once.
  std::string big(2 << 20, 'x');
  HRESULT hr = S_OK;
  // Up to eight adjoining blocks, 1,600,000 bytes in all, the third at offset 400000; the loop
  // stops at the first refused one.
  for (int i = 0; i < 8 && SUCCEEDED(hr); ++i) hr = src->Push(big.substr(0, 200000), LONGLONG(i) * 200000, -1);
  // If every push was accepted, End is the last call that can return the failure, so hr is checked
  // once for both cases.
  if (SUCCEEDED(hr)) hr = src->End();
  LONG_PTR p1 = 0;
  EXPECT_EQ(EC_ERRORABORT, g.WaitEnd(&p1));
  // The first parameter of EC_ERRORABORT carries the HRESULT of the failure.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_DISK_FULL), HRESULT(p1));
  EXPECT_TRUE(FAILED(hr));
}

TEST_F(FileWriterTest, InputPinStreamReadsBackAndReopensWhenStopped) {
  Graph g;
  PushSource* src = nullptr;
  IBaseFilter* writer = nullptr;
  std::string path = dir_.file("s.bin");
  Build(g, src, writer, path, AM_FILE_OVERWRITE);
  IPin* in = Graph::PinOf(writer, PINDIR_INPUT, 0);
  if (!in) {  // connected: find it by enumeration
    IEnumPins* e = nullptr;
    writer->EnumPins(&e);
    e->Next(1, &in, nullptr);
    e->Release();
  }
  ASSERT_NE(nullptr, in);
  IStream* stream = nullptr;
  ASSERT_EQ(S_OK, in->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream)));
  ASSERT_EQ(S_OK, g.control->Run());
  EXPECT_EQ(S_OK, src->Push("abcdef", 0, 6));
  LARGE_INTEGER at;
  at.QuadPart = 2;
  // From offset 2 of "abcdef" three bytes give "cde", read while the graph is still running.
  EXPECT_EQ(S_OK, stream->Seek(at, STREAM_SEEK_SET, nullptr));
  char buf[4] = {};
  ULONG got = 0;
  EXPECT_EQ(S_OK, stream->Read(buf, 3, &got));
  EXPECT_EQ(3u, got);
  EXPECT_EQ(std::string("cde"), std::string(buf, 3));
  ASSERT_EQ(S_OK, g.control->Stop());
  // Stopped: the stream opens the file again without truncating it.
  at.QuadPart = 0;
  // The end is at 6, so "gh" makes the file eight bytes long, and "A" then replaces the first. Had
  // reopening truncated the file, "Ah" would be left.
  EXPECT_EQ(S_OK, stream->Seek(at, STREAM_SEEK_END, nullptr));
  EXPECT_EQ(S_OK, stream->Write("gh", 2, nullptr));
  at.QuadPart = 0;
  EXPECT_EQ(S_OK, stream->Seek(at, STREAM_SEEK_SET, nullptr));
  EXPECT_EQ(S_OK, stream->Write("A", 1, nullptr));
  EXPECT_EQ(S_OK, stream->Commit(STGC_DEFAULT));
  stream->Release();
  in->Release();
  EXPECT_EQ("Abcdefgh", fftest::ReadFile(path));
}

// Registered, the writer, the mux and WAV Dest bind by the display names callers use.
TEST(FileWriterRegistration, SinkFiltersBindByDeviceMoniker) {
  zrtest::RegistryScope registry;
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  ASSERT_EQ(S_OK, RegisterSystemFilters(TRUE));
  struct Case {
    const char16_t* name;
    const CLSID* clsid;
    const char16_t* friendly;
  };
  // The rows share the first GUID, the category, and differ in the second, which picks the filter.
  const Case cases[] = {
      {u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{8596E5F0-0DA5-11d0-BD21-00A0C911CE86}", &CLSID_FileWriter,
       u"File writer"},
      {u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{E2510970-F137-11CE-8B67-00AA00A3F1A6}", &CLSID_AviDest,
       u"AVI Mux"},
      {u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{9643F119-1BF7-4386-9192-8180A3507E37}", &CLSID_ZrWavDest,
       u"WAV Dest"},
  };
  for (const Case& c : cases) {
    IBindCtx* ctx = nullptr;
    ASSERT_EQ(S_OK, CreateBindCtx(0, &ctx));
    IMoniker* m = nullptr;
    ULONG eaten = 0;
    ASSERT_EQ(S_OK, MkParseDisplayName(ctx, c.name, &eaten, &m));
    IBaseFilter* f = nullptr;
    ASSERT_EQ(S_OK, m->BindToObject(ctx, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&f)));
    CLSID id{};
    // Asks the created object for its class, which shows that the name led to the right filter and
    // not merely to some filter.
    f->GetClassID(&id);
    EXPECT_TRUE(IsEqualCLSID(*c.clsid, id));
    f->Release();
    IPropertyBag* bag = nullptr;
    // Reads the registered properties through the moniker itself, not through the filter, which is
    // already released.
    ASSERT_EQ(S_OK, m->BindToStorage(ctx, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)));
    VARIANT v;
    VariantInit(&v);
    ASSERT_EQ(S_OK, bag->Read(u"FriendlyName", &v, nullptr));
    EXPECT_EQ(std::u16string(c.friendly), std::u16string(v.bstrVal));
    // Frees the string that Read allocated in the variant.
    VariantClear(&v);
    bag->Release();
    m->Release();
    ctx->Release();
  }
  EXPECT_EQ(S_OK, RegisterSystemFilters(FALSE));
  CoUninitialize();
}

}  // namespace
