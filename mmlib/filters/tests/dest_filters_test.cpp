// The filters that end streams, each in a real graph between a push source and a sink: the
// converters' byte stamping and the WAVE file they make (read back by ffmpeg), the null
// renderer's types, the snapshot filter, the stream writer, the sample grabber and the CD reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <dvdmedia.h>

#include "e2e_support.h"
#include "filters/cdda_reader.h"
#include "filters/dest_filters.h"
#include "graph/internal_filters.h"
#include "push_sink.h"
#include "server/utility.h"
#include "system_objects.h"
#include "win32/drives.h"
#include "zr_sysfilters.h"

namespace {

using dstest::PushSource;
using dstest::Received;
using dstest::SinkFilter;

// Returns the filter's pin at index n, or null when it has too few, so tests can probe for an
// output pin with PinOf(f, 1). The result carries no reference of its own: it is good while the
// filter lives and the caller must not release it.
IPin* PinOf(IBaseFilter* f, int n) {
  IEnumPins* e = nullptr;
  f->EnumPins(&e);
  IPin* pins[3] = {};
  ULONG got = 0;
  // Next answers S_FALSE when it finds fewer than three pins, so the count in got decides, not the
  // result. A filter with two pins gives got = 2: n = 1 returns a pin, n = 2 returns null.
  e->Next(3, pins, &got);
  e->Release();
  for (ULONG i = 0; i < got; ++i) pins[i]->Release();  // the filter keeps its pins
  return int(got) > n ? pins[n] : nullptr;
}

// Hands back a borrowed interface pointer, or null when u does not support iid. The reference from
// QueryInterface is dropped at once, so the pointer must not outlive u and must not be released by
// the caller.
template <class I>
I* Query(IUnknown* u, REFIID iid) {
  I* p = nullptr;
  u->QueryInterface(iid, reinterpret_cast<void**>(&p));
  if (p) p->Release();  // the owner keeps it
  return p;
}

// Creates a filter and gives the caller one reference. The check is an EXPECT because gtest's
// fatal assertions need a void function; after a failure the caller gets whatever the creator left
// in f, null if it wrote nothing.
IBaseFilter* Make(LPFNNewCOMObject create) {
  IBaseFilter* f = nullptr;
  EXPECT_EQ(S_OK, CreateInternalFilter(create, IID_IBaseFilter, reinterpret_cast<void**>(&f)));
  return f;
}

// A graph without a clock: source -> filter -> end, or a sink behind a filter with an output.
// The chain takes over the references to middle and end; the graph owns what it holds.
class Chain {
 public:
  // outputFirst: middle -> end connects before source -> middle (end is then required).
  Chain(IBaseFilter* middle, const CMediaType& in, IBaseFilter* end = nullptr, LONG bufferSize = 1 << 16,
        bool outputFirst = false) {
    // The checks here are EXPECTs since a constructor cannot use gtest's fatal assertions. Tests
    // therefore look at connected before they run the graph.
    EXPECT_EQ(S_OK, dshowtest::CreateSystemObject(CLSID_FilterGraph, IID_IGraphBuilder, reinterpret_cast<void**>(&graph)));
    IMediaFilter* mf = Query<IMediaFilter>(graph, IID_IMediaFilter);
    // Without a reference clock nothing waits for a sample's start time, so tests may push seconds
    // of stream time, or arbitrary stamps, and finish at once.
    mf->SetSyncSource(nullptr);
    // Both of these are borrowed from the graph through Query, so they end with the graph
    // reference that the destructor gives up.
    control = Query<IMediaControl>(graph, IID_IMediaControl);
    events = Query<IMediaEvent>(graph, IID_IMediaEvent);
    source = new PushSource(in, 2, bufferSize);
    filter = middle;
    EXPECT_EQ(S_OK, graph->AddFilter(source, u"source"));
    EXPECT_EQ(S_OK, graph->AddFilter(filter, nullptr));
    filter->Release();  // made by Make; the graph holds it now
    if (end && outputFirst) {
      EXPECT_EQ(S_OK, graph->AddFilter(end, u"end"));
      end->Release();
      // The output pin has to agree on a type while the filter's input is still open. No type is
      // proposed, so the two pins settle it themselves; the input is tried next if this succeeds,
      // and connected keeps the first failure.
      connected = graph->ConnectDirect(PinOf(filter, 1), PinOf(end, 0), nullptr);
      if (connected == S_OK) connected = graph->ConnectDirect(&source->pin, PinOf(filter, 0), &in);
      return;
    }
    // The source offers exactly the type under test. A refusal stays in connected, because the
    // output connection below is skipped unless this one gave S_OK.
    connected = graph->ConnectDirect(&source->pin, PinOf(filter, 0), &in);
    if (end) {
      EXPECT_EQ(S_OK, graph->AddFilter(end, u"end"));
      end->Release();
      if (connected == S_OK) connected = graph->ConnectDirect(PinOf(filter, 1), PinOf(end, 0), nullptr);
    } else if (PinOf(filter, 1)) {
      // No end was passed but the filter has a second pin, so a sink that keeps the sample bytes
      // is attached to it. For a filter with an input alone, sink stays null and tests must not
      // touch it.
      sink = new SinkFilter;
      sink->keepBytes = true;
      sink->AddRef();  // the graph's comparisons take and drop references
      EXPECT_EQ(S_OK, graph->AddFilter(sink, u"sink"));
      sink->Release();
      if (connected == S_OK) connected = graph->ConnectDirect(PinOf(filter, 1), &sink->pin, nullptr);
    }
  }
  // Stops streaming before the chain's graph reference goes. The filter, sink and source pointers,
  // and interfaces borrowed from them, are not to be used after this, which is why some tests put
  // the chain in an inner scope.
  ~Chain() {
    control->Stop();
    graph->Release();
  }
  // A copy would stop and release the same graph a second time.
  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;

  // Sends one sample from the test's thread and returns the source pin's result, so a test can see
  // a refusal further down the chain as a failed push.
  HRESULT Push(const std::vector<BYTE>& bytes, REFERENCE_TIME start, REFERENCE_TIME stop) {
    return source->pin.Push(bytes, &start, &stop);
  }
  // The next event within the call (none waits); 0 when there is none.
  LONG NextEvent(LONG_PTR* p1 = nullptr) {
    // A timeout of 0 makes GetEvent fail at once on an empty queue, which becomes the return value
    // 0; a loop that calls until 0 drains the queue.
    LONG code = 0;
    LONG_PTR a = 0, b = 0;
    if (events->GetEvent(&code, &a, &b, 0) != S_OK) return 0;
    // The parameters are freed before the caller sees p1, so p1 is fit for plain numbers and not
    // for events whose parameter is a string or an object.
    events->FreeEventParams(code, a, b);
    if (p1) *p1 = a;
    return code;
  }

  // The graph pointer is the one reference the chain itself owns and releases; the pointers below
  // lean on the graph keeping its filters.
  IGraphBuilder* graph = nullptr;
  IMediaControl* control = nullptr;
  IMediaEvent* events = nullptr;
  PushSource* source = nullptr;
  SinkFilter* sink = nullptr;
  IBaseFilter* filter = nullptr;
  // Holds S_OK once the requested connections are made, otherwise the first result that was not
  // S_OK. E_FAIL is the value before an attempt.
  HRESULT connected = E_FAIL;
};

// Builds a 16-bit stereo 44100 Hz type whose format block has exactly blockLength bytes, including
// lengths too short to be valid. The tag, subtype and layer are set independently, so a test can
// combine them as it likes.
CMediaType WaveType(WORD tag, const GUID& subtype, ULONG blockLength, WORD layer = 0) {
  std::vector<BYTE> block(blockLength);
  WAVEFORMATEX wf{};
  wf.wFormatTag = tag;
  wf.nChannels = 2;
  wf.nSamplesPerSec = 44100;
  wf.wBitsPerSample = 16;
  // Two channels of two bytes make a 4-byte frame, and 44100 frames of 4 bytes make the 176400
  // bytes per second below.
  wf.nBlockAlign = 4;
  wf.nAvgBytesPerSec = 176400;
  // cbSize counts what follows the 18 bytes of WAVEFORMATEX: a 40-byte block gives 22, a 30-byte
  // block 12. Shorter blocks would go negative, so they get 0.
  wf.cbSize = WORD(blockLength > 18 ? blockLength - 18 : 0);
  // The copy is capped by the block, so a blockLength of 1 yields one byte of the structure and no
  // write past the vector.
  std::memcpy(block.data(), &wf, std::min<size_t>(blockLength, 18));
  // The layer is the first field after WAVEFORMATEX in an MPEG-1 audio format, two bytes at offset
  // 18, so it needs a block of at least 20 bytes.
  if (blockLength >= 20) std::memcpy(&block[18], &layer, 2);
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Audio);
  mt.SetSubtype(&subtype);
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  mt.SetFormat(block.data(), blockLength);
  return mt;
}

// An MPEG-2 video type whose format block holds `header` bytes of sequence header and declares
// `declared` of them.
CMediaType Mpeg2Type(const std::vector<BYTE>& header, DWORD declared) {
  // The size is counted from the start of the header array, not with sizeof, which would include
  // the array's one declared element. Those extra bytes would give a declared length of 101 room
  // for a 100-byte header and spoil the refusal test.
  std::vector<BYTE> block(offsetof(MPEG2VIDEOINFO, dwSequenceHeader) + header.size());
  // The declared length is written as given and may disagree with header.size(); the mismatch is
  // what some rows of ConverterTypes test.
  std::memcpy(&block[offsetof(MPEG2VIDEOINFO, cbSequenceHeader)], &declared, 4);
  if (!header.empty()) std::memcpy(&block[offsetof(MPEG2VIDEOINFO, dwSequenceHeader)], header.data(), header.size());
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
  mt.SetFormatType(&FORMAT_MPEG2Video);
  mt.SetFormat(block.data(), ULONG(block.size()));
  return mt;
}

// A repeatable pattern: each byte is 7 more than the one before, modulo 256, so seed 250 gives
// 250, 1, 8. Two different seeds differ at every position, so samples that were swapped or shifted
// onto each other show up in a comparison.
std::vector<BYTE> Bytes(size_t n, BYTE seed) {
  std::vector<BYTE> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = BYTE(seed + i * 7);
  return v;
}

// Reads a whole stream from its start, whatever its current position. The position is left after
// the bytes read and not restored, so whoever writes to the stream next has to seek first.
std::vector<BYTE> StreamBytes(IStream* stream) {
  STATSTG st{};
  // STATFLAG_NONAME asks for no name, which would otherwise be allocated and have to be freed
  // here.
  stream->Stat(&st, STATFLAG_NONAME);
  std::vector<BYTE> out(size_t(st.cbSize.QuadPart));
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  ULONG got = 0;
  if (!out.empty()) stream->Read(out.data(), ULONG(out.size()), &got);
  // Cut to what was really read, so a short read shows up as a size mismatch instead of trailing
  // zeros.
  out.resize(got);
  return out;
}

// A file that cannot be opened gives an empty vector and no error, so callers compare the size or
// the content.
std::vector<BYTE> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(f), {});
}

// The file is closed when f goes out of scope, so an ffmpeg process started after the call sees
// the complete content. Write errors are not reported here; they surface when the file is read.
void WriteFile(const std::string& path, const std::vector<BYTE>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The registry, COM and the system filters, once for the whole program.
class Registration : public ::testing::Environment {
 public:
  void SetUp() override {
    dshowtest::RegisterForSuite(registry_, mapperCookie_);
    dir = new zrtest::TempDir;
  }
  // Undoes SetUp in reverse: the temporary directory goes first, then the registration.
  void TearDown() override {
    delete dir;
    dshowtest::UnregisterForSuite(registry_, mapperCookie_);
  }
  // Static so that fixtures can reach it without the environment object. It is null until SetUp
  // has run, so static initialisers must not dereference it.
  static inline zrtest::TempDir* dir = nullptr;

 private:
  // Passed to RegisterForSuite and then to UnregisterForSuite, so they have to live from SetUp to
  // TearDown.
  zrtest::RegistryScope* registry_ = nullptr;
  DWORD mapperCookie_ = 0;
};

// The variable exists for its initialiser, which hooks the environment in before main starts the
// tests. gtest takes ownership of the object, so nothing deletes it here.
const ::testing::Environment* const registration = ::testing::AddGlobalTestEnvironment(new Registration);

class DestFilters : public ::testing::Test {
 protected:
  // A reference to the pointer and not a copy of it: during static initialisation the pointer is
  // still null, and the reference lets tests see the value SetUp stores later.
  static inline zrtest::TempDir*& dir_ = Registration::dir;
};

// Creates each filter outside a graph and checks its name, its class id, its seeking interface and
// that its reference count comes back to zero.
TEST_F(DestFilters, EachFilterFollowsTheConventions) {
  struct Case {
    LPFNNewCOMObject create;
    const char16_t* name;
    CLSID clsid;
    bool seeking;
  };
  const Case cases[] = {
      {CreateMpegAudioDestFilter, u"ZRMM MPEG Audio Converter", CLSID_zrmmMpegAudioDestFilter, true},
      {CreateWavDestFilter, u"ZRMM Wave Converter", CLSID_zrmmWavDestFilter, true},
      {CreateRawDestFilter, u"ZRMM Stream Converter", CLSID_zrmmRawDestFilter, true},
      {CreateNullDestFilter, u"ZRMM Null Renderer", CLSID_zrmmNullDestFilter, true},
      {CreateSnapshotFilter, u"ZRMM Snapshot Filter", CLSID_zrmmSnapshotFilter, true},
      {CreateStreamWriterFilter, u"ZRMM Stream Writer", CLSID_zrmmStreamWriterFilter, true},
      {CreateSampleGrabberFilter, u"ZRMM Sample Grabber", CLSID_zrmmSampleGrabberFilter, true},
  };
  for (const Case& c : cases) {
    IBaseFilter* f = Make(c.create);
    ASSERT_NE(nullptr, f);
    IzrmmFilterInfo* info = Query<IzrmmFilterInfo>(f, IID_IzrmmFilterInfo);
    ASSERT_NE(nullptr, info);
    LPWSTR name = nullptr;
    ASSERT_EQ(S_OK, info->GetName(&name));
    EXPECT_EQ(std::u16string(c.name), std::u16string(name));
    // GetName allocates the string with the COM allocator and leaves it to the caller to free.
    CoTaskMemFree(name);
    CLSID clsid{};
    EXPECT_EQ(S_OK, f->GetClassID(&clsid));
    EXPECT_EQ(c.clsid, clsid);
    IUnknown* u = nullptr;
    EXPECT_EQ(S_OK, f->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&u)));
    if (u) u->Release();
    // Make's reference is the last one left, since Query keeps none and u was released. A count
    // other than 0 means that one of the calls above leaked a reference.
    EXPECT_EQ(0u, f->Release());
  }
  // the snapshot filter's class is its own
  EXPECT_NE(CLSID_zrmmSnapshotFilter, CLSID_zrmmNullDestFilter);
  // The table of internal creators must hand out this same function for the null renderer.
  EXPECT_EQ(CreateNullDestFilter, GetInternalFilterCreators().nullDest);
}

// Asks each converter's unconnected input about one type per row. The MPEG audio rows vary the
// layer and the block length: the wave converter takes layer 2 in a 40-byte block, but refuses
// layer 4, and refuses layer 2 when the block is cut to 20 bytes.
TEST_F(DestFilters, ConverterTypes) {
  struct Case {
    LPFNNewCOMObject create;
    CMediaType type;
    bool accepted;
  };
  // With 100 bytes present, a declared 100 just fits and 101 is one too many. 0xFFFFFFF0 lies 16
  // below 2^32, so adding the array's offset in 32 bits would wrap to a small number and seem to
  // fit; it has to be refused as well.
  std::vector<BYTE> header = Bytes(100, 1);
  const Case cases[] = {
      {CreateWavDestFilter, WaveType(1, MEDIASUBTYPE_PCM, 18), true},
      {CreateWavDestFilter, WaveType(0x50, MEDIASUBTYPE_MPEG1AudioPayload, 40, 4), false},
      {CreateWavDestFilter, WaveType(0x50, MEDIASUBTYPE_MPEG1AudioPayload, 40, 2), true},
      {CreateWavDestFilter, WaveType(0x50, MEDIASUBTYPE_MPEG1AudioPayload, 20, 2), false},
      {CreateWavDestFilter, WaveType(0x55, MEDIASUBTYPE_MP3, 30), true},
      {CreateMpegAudioDestFilter, WaveType(0x55, MEDIASUBTYPE_MP3, 30), true},
      {CreateMpegAudioDestFilter, WaveType(0x50, MEDIASUBTYPE_MPEG1AudioPayload, 40, 2), true},
      {CreateMpegAudioDestFilter, WaveType(1, MEDIASUBTYPE_PCM, 18), false},
      {CreateMpegAudioDestFilter, WaveType(0x55, MEDIASUBTYPE_MP3, 1), false},
      {CreateRawDestFilter, WaveType(1, MEDIASUBTYPE_PCM, 18), true},
      {CreateRawDestFilter, Mpeg2Type(header, 100), true},
      // a sequence header longer than the format block that should hold it
      {CreateRawDestFilter, Mpeg2Type(header, 101), false},
      {CreateRawDestFilter, Mpeg2Type(header, 0xFFFFFFF0u), false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    IBaseFilter* f = Make(c.create);
    // A refusal must be exactly S_FALSE, the QueryAccept answer for no; an error code would fail
    // the row too.
    EXPECT_EQ(c.accepted ? S_OK : S_FALSE, PinOf(f, 0)->QueryAccept(&c.type)) << "case " << i;
    f->Release();
  }
}

// Checks that the header from the format block goes out as a sample of its own and that the
// outgoing stamps are byte offsets. The header takes 0 to 100, the 300 bytes take 100 to 400 and
// the 50 bytes 400 to 450; the pushed times of 0, 400000 and 800000 do not appear in the output.
TEST_F(DestFilters, StreamConverterSendsTheSequenceHeaderFirst) {
  const std::vector<BYTE> header = Bytes(100, 3);
  Chain chain(Make(CreateRawDestFilter), Mpeg2Type(header, 100));
  ASSERT_EQ(S_OK, chain.connected);
  // GUID_NULL offers and takes any stream subtype
  EXPECT_EQ(MEDIATYPE_Stream, *chain.sink->pin.CurrentMediaType().Type());
  EXPECT_EQ(GUID_NULL, *chain.sink->pin.CurrentMediaType().Subtype());
  ASSERT_EQ(S_OK, chain.control->Run());
  const std::vector<BYTE> a = Bytes(300, 9), b = Bytes(50, 4);
  ASSERT_EQ(S_OK, chain.Push(a, 0, 400000));
  ASSERT_EQ(S_OK, chain.Push(b, 400000, 800000));
  // Read without waiting, so the test counts on a sample having reached the sink by the time Push
  // returns. Two pushes give three samples because of the header.
  const std::vector<Received> got = chain.sink->Samples();
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ(header, got[0].bytes);
  EXPECT_EQ(0, got[0].start);
  EXPECT_EQ(100, got[0].stop);
  EXPECT_EQ(a, got[1].bytes);
  EXPECT_EQ(100, got[1].start);
  EXPECT_EQ(400, got[1].stop);
  EXPECT_EQ(b, got[2].bytes);
  EXPECT_EQ(400, got[2].start);
  EXPECT_EQ(450, got[2].stop);
}

// PCM made by ffmpeg goes through the wave converter into the stream writer's memory stream;
// ffmpeg reads the result back as the same samples.
TEST_F(DestFilters, WaveConverterMakesAFileFfmpegReads) {
  // The shell prints ok after && if ffmpeg exits with success, so finding that word in the output
  // is the test for a successful run. The same idiom is used for the other ffmpeg calls.
  const std::string raw = dir_->file("tone.raw");
  ASSERT_NE(std::string::npos,
            fftest::Run("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.25 "
                        "-ac 2 -f s16le '" + raw + "' && echo ok")
                .find("ok"));
  const std::vector<BYTE> pcm = ReadFile(raw);
  // A quarter second is nominally 44100 bytes; more than 4000 makes sure that the loop below sends
  // several pieces.
  ASSERT_GT(pcm.size(), 4000u);

  IStream* stream = nullptr;
  // TRUE ties the memory block to the stream, so the last release of the stream frees both.
  ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
  IBaseFilter* writer = Make(CreateStreamWriterFilter);
  CMediaType streamType;
  streamType.SetType(&MEDIATYPE_Stream);
  streamType.SetSubtype(&MEDIASUBTYPE_WAVE);
  // The stream is set before the graph runs because the writer cannot pause without one.
  ASSERT_EQ(S_OK, Query<IzrmmStreamWriter>(writer, IID_IzrmmStreamWriter)->SetStream(stream, &streamType));
  {
    // The inner scope ends the graph before the stream is read. The sizes in the WAVE header
    // depend on the total length, which is settled when the converter stops.
    Chain chain(Make(CreateWavDestFilter), WaveType(1, MEDIASUBTYPE_PCM, 18), writer);
    ASSERT_EQ(S_OK, chain.connected);
    ASSERT_EQ(S_OK, chain.control->Run());
    for (size_t at = 0; at < pcm.size(); at += 4000) {
      // Pieces of 4000 bytes hold 1000 whole frames of 4 bytes; std::min shortens the last one to
      // what is left.
      std::vector<BYTE> piece(pcm.begin() + long(at), pcm.begin() + long(std::min(pcm.size(), at + 4000)));
      ASSERT_EQ(S_OK, chain.Push(piece, REFERENCE_TIME(at), REFERENCE_TIME(at + piece.size())));
    }
    ASSERT_EQ(S_OK, chain.control->Stop());
  }
  const std::vector<BYTE> file = StreamBytes(stream);
  stream->Release();
  // The header is 46 bytes: 12 for RIFF and WAVE, 8 plus 18 for the fmt chunk, 8 for the data
  // chunk's head. The RIFF size at offset 4 leaves out its own first 8 bytes, hence 38 plus the
  // data, and the data size sits at 38 + 4 = 42. For 44100 bytes of PCM that makes 44146, 44138
  // and 44100.
  ASSERT_EQ(46 + pcm.size(), file.size());
  DWORD riff = 0, data = 0;
  std::memcpy(&riff, &file[4], 4);
  std::memcpy(&data, &file[42], 4);
  EXPECT_EQ(38 + pcm.size(), riff);
  EXPECT_EQ(pcm.size(), data);
  const std::string wav = dir_->file("tone.wav"), back = dir_->file("back.raw");
  WriteFile(wav, file);
  ASSERT_NE(std::string::npos,
            fftest::Run("ffmpeg -nostdin -v error -y -i '" + wav + "' -f s16le '" + back + "' && echo ok").find("ok"));
  EXPECT_EQ(pcm, ReadFile(back));
}

// A target joins the File Writer to its converter before anything feeds the converter; the input
// connects afterwards and the file holds what came in, at the offsets the converter gave.
TEST_F(DestFilters, ConvertersConnectToTheFileWriterBeforeTheirInput) {
  // Two pushes of 3000 and 1000 bytes should give a file of 4000 bytes, or 4100 with the sequence
  // header in front.
  const std::vector<BYTE> header = Bytes(100, 3), a = Bytes(3000, 9), b = Bytes(1000, 4);
  std::vector<BYTE> data = a;
  data.insert(data.end(), b.begin(), b.end());
  std::vector<BYTE> headed = header;
  headed.insert(headed.end(), data.begin(), data.end());
  struct Case {
    LPFNNewCOMObject create;
    CMediaType type;
    const GUID* rawSubtype;  // the stream converter's configured output subtype
    GUID output;             // the subtype on the writer's pin
    const std::vector<BYTE>* file;  // null: a WAVE file that ffmpeg reads back as the data
  };
  const Case cases[] = {
      {CreateWavDestFilter, WaveType(1, MEDIASUBTYPE_PCM, 18), nullptr, MEDIASUBTYPE_WAVE, nullptr},
      {CreateMpegAudioDestFilter, WaveType(0x55, MEDIASUBTYPE_MP3, 30), nullptr, MEDIASUBTYPE_MPEG1Audio, &data},
      {CreateRawDestFilter, Mpeg2Type(header, 100), nullptr, GUID_NULL, &headed},
      {CreateRawDestFilter, WaveType(1, MEDIASUBTYPE_PCM, 18), &MEDIASUBTYPE_PCM, MEDIASUBTYPE_PCM, &data},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i));
    const std::string path = dir_->file("first" + std::to_string(i) + ".out");
    IBaseFilter* converter = Make(c.create);
    if (c.rawSubtype) {
      // The subtype is set before any connection, because the output pin already offers it when it
      // is joined to the writer.
      ASSERT_EQ(S_OK, Query<IzrmmRawDest>(converter, IID_IzrmmRawDest)->SetSubtype(c.rawSubtype));
    }
    // unconnected, the output takes only its own byte stream
    CMediaType offered, other;
    // A type that is still empty has no major type and is refused; the same object is then filled
    // in and accepted.
    EXPECT_EQ(S_FALSE, PinOf(converter, 1)->QueryAccept(&offered));
    offered.SetType(&MEDIATYPE_Stream);
    offered.SetSubtype(&c.output);
    EXPECT_EQ(S_OK, PinOf(converter, 1)->QueryAccept(&offered));
    // The subtype matches here, so the refusal shows that the major type is checked as well.
    other.SetType(&MEDIATYPE_Audio);
    other.SetSubtype(&c.output);
    EXPECT_EQ(S_FALSE, PinOf(converter, 1)->QueryAccept(&other));
    IBaseFilter* writer = nullptr;
    ASSERT_EQ(S_OK, dshowtest::CreateSystemObject(CLSID_FileWriter, IID_IBaseFilter, reinterpret_cast<void**>(&writer)));
    // Widens character by character, which is right as long as the path is plain ASCII.
    const std::u16string wide(path.begin(), path.end());
    ASSERT_EQ(S_OK, Query<IFileSinkFilter>(writer, IID_IFileSinkFilter)->SetFileName(wide.c_str(), &offered));
    {
      // The last argument connects the converter to the writer before the source. The chain takes
      // over both references, so converter and writer stay usable until the end of this scope.
      Chain chain(converter, c.type, writer, 1 << 16, true);
      ASSERT_EQ(S_OK, chain.connected);
      AM_MEDIA_TYPE mt{};
      // Asked at the writer's end after both connections exist, so it shows that connecting the
      // input did not change the agreed output type. The caller owns the format block and frees it
      // with FreeMediaType.
      ASSERT_EQ(S_OK, PinOf(writer, 0)->ConnectionMediaType(&mt));
      EXPECT_EQ(MEDIATYPE_Stream, mt.majortype);
      EXPECT_EQ(c.output, mt.subtype);
      FreeMediaType(mt);
      ASSERT_EQ(S_OK, chain.control->Run());
      ASSERT_EQ(S_OK, chain.Push(a, 0, 400000));
      ASSERT_EQ(S_OK, chain.Push(b, 400000, 800000));
      // the writer may stop before the converter; the file is whole once the converter stops
      ASSERT_EQ(S_OK, writer->Stop());
      ASSERT_EQ(S_OK, chain.filter->Stop());
      // Rows with an expected file are compared byte by byte; continue leaves the scope, so the
      // chain is still torn down. The row without one is the WAVE file, judged by its 46-byte
      // header plus data and by what ffmpeg reads from it.
      if (c.file) {
        EXPECT_EQ(*c.file, ReadFile(path));
        continue;
      }
      ASSERT_EQ(46 + data.size(), ReadFile(path).size());
      // The input is named .out, so the command below passes -f wav to state the format instead of
      // leaving it to the extension.
      const std::string back = dir_->file("first" + std::to_string(i) + ".raw");
      ASSERT_NE(std::string::npos,
                fftest::Run("ffmpeg -nostdin -v error -y -f wav -i '" + path + "' -f s16le '" + back + "' && echo ok")
                    .find("ok"));
      EXPECT_EQ(data, ReadFile(back));
    }
  }
}

// Walks one unconnected null renderer through its accept rules in order: empty table, one entry,
// then the accept-any mode. The steps build on each other, since the settings stay on the filter.
TEST_F(DestFilters, NullRendererTypes) {
  CMediaType video;
  video.SetType(&MEDIATYPE_Video);
  video.SetSubtype(&MEDIASUBTYPE_RGB24);
  CMediaType audio = WaveType(1, MEDIASUBTYPE_PCM, 18);
  CMediaType bytes;
  bytes.SetType(&MEDIATYPE_Stream);
  IBaseFilter* f = Make(CreateNullDestFilter);
  IzrmmNullDest* control = Query<IzrmmNullDest>(f, IID_IzrmmNullDest);
  IPin* in = PinOf(f, 0);
  // empty table: everything
  EXPECT_EQ(S_OK, in->QueryAccept(&video));
  EXPECT_EQ(S_OK, in->QueryAccept(&audio));
  // video of any subtype only
  AM_MEDIA_TYPE anyVideo{};
  // The rest of the structure stays zero, so the subtype is GUID_NULL, which the filter treats as
  // a match for any subtype: RGB24 video passes below while PCM audio does not.
  anyVideo.majortype = MEDIATYPE_Video;
  EXPECT_EQ(S_OK, control->SetAcceptedMediaType(0, &anyVideo));
  // Index 8 lies past the end of the table, and the call must say so without disturbing entry 0.
  EXPECT_EQ(E_INVALIDARG, control->SetAcceptedMediaType(8, &anyVideo));
  EXPECT_EQ(S_OK, in->QueryAccept(&video));
  EXPECT_EQ(S_FALSE, in->QueryAccept(&audio));
  // accept-any: all but byte streams
  EXPECT_EQ(S_OK, control->SetRefuseByteStream(1));
  // Audio was refused a moment ago by the video entry, so this mode overrides the table. The entry
  // itself is kept, as GetAcceptedMediaType shows below.
  EXPECT_EQ(S_OK, in->QueryAccept(&audio));
  EXPECT_EQ(S_FALSE, in->QueryAccept(&bytes));
  AM_MEDIA_TYPE* copy = nullptr;
  EXPECT_EQ(S_OK, control->GetAcceptedMediaType(0, &copy));
  EXPECT_EQ(MEDIATYPE_Video, copy->majortype);
  // The call returns a copy that belongs to the caller; DeleteMediaType frees the structure along
  // with its format block.
  DeleteMediaType(copy);
  f->Release();
}

// A renderer commonly reports an intermediate state until its first sample arrives. Nothing is
// pushed here and the timeout is 0, so S_OK with State_Paused shows that this filter completes the
// pause without data.
TEST_F(DestFilters, NullRendererReportsPausedAtOnce) {
  Chain chain(Make(CreateNullDestFilter), WaveType(1, MEDIASUBTYPE_PCM, 18), nullptr);
  ASSERT_EQ(S_OK, chain.connected);
  chain.control->Pause();
  OAFilterState state = State_Stopped;
  EXPECT_EQ(S_OK, chain.control->GetState(0, &state));
  EXPECT_EQ(State_Paused, state);
  FILTER_STATE own = State_Stopped;
  EXPECT_EQ(S_OK, chain.filter->GetState(0, &own));
  EXPECT_EQ(State_Paused, own);
}

TEST_F(DestFilters, SnapshotTakesTheNextSampleWithData) {
  CMediaType video;
  video.SetType(&MEDIATYPE_Video);
  video.SetSubtype(&MEDIASUBTYPE_RGB24);
  IBaseFilter* f = Make(CreateSnapshotFilter);
  // The chain takes over the reference in f, yet f stays valid for the borrowed snap pointer
  // because the graph holds the filter until the chain ends.
  Chain chain(f, video, nullptr);
  IzrmmSnapshot* snap = Query<IzrmmSnapshot>(f, IID_IzrmmSnapshot);
  ASSERT_EQ(S_OK, chain.control->Run());
  IMediaSample* s = nullptr;
  // nothing comes: E_FAIL, and no request is left behind
  EXPECT_EQ(E_FAIL, snap->GetSnapshot(0, &s));
  // A sample that passes while no request is open is not kept for later: the request that follows
  // finds nothing within its zero timeout.
  ASSERT_EQ(S_OK, chain.Push(Bytes(8, 1), 0, 1));
  EXPECT_EQ(E_FAIL, snap->GetSnapshot(0, &s));
  // empty samples never satisfy a request
  std::atomic<bool> done{false};
  // The test cannot tell when the request below is registered, so the second thread keeps sending
  // an empty and a full sample in turn until told to stop. Either kind may be the first to arrive
  // after the request.
  std::thread pusher([&] {
    for (BYTE i = 0; !done; ++i) {
      chain.Push({}, 0, 1);
      chain.Push(Bytes(8, i), 0, 1);
    }
  });
  ASSERT_EQ(S_OK, snap->GetSnapshot(INFINITE, &s));
  // The pusher is stopped and joined before the chain goes out of scope, since the thread uses it.
  done = true;
  pusher.join();
  ASSERT_NE(nullptr, s);
  // The length of 8 shows that a full sample answered the request, although empty ones were
  // passing too.
  EXPECT_EQ(8, s->GetActualDataLength());
  s->Release();
  AM_MEDIA_TYPE* mt = nullptr;
  ASSERT_EQ(S_OK, snap->GetConnectedMediaType(&mt));
  EXPECT_EQ(MEDIASUBTYPE_RGB24, mt->subtype);
  DeleteMediaType(mt);
}

TEST_F(DestFilters, StreamWriterPlacesSamplesAtTheirOffsets) {
  CMediaType type;
  type.SetType(&MEDIATYPE_Stream);
  type.SetSubtype(&MEDIASUBTYPE_MPEG1Audio);
  IBaseFilter* writer = Make(CreateStreamWriterFilter);
  IzrmmStreamWriter* control = Query<IzrmmStreamWriter>(writer, IID_IzrmmStreamWriter);
  // A null stream is allowed when the type is set, so the input can connect before there is
  // anywhere to write.
  EXPECT_EQ(S_OK, control->SetStream(nullptr, &type));
  IStream* stream = nullptr;
  ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
  {
    Chain chain(writer, type, nullptr);
    ASSERT_EQ(S_OK, chain.connected);
    // no stream: the graph cannot pause
    EXPECT_TRUE(FAILED(chain.control->Pause()));
    chain.control->Stop();
    // The stream can be supplied while the pins stay connected, once the failed pause has been
    // undone with Stop.
    ASSERT_EQ(S_OK, control->SetStream(stream, &type));
    ASSERT_EQ(S_OK, chain.control->Run());
    const std::vector<BYTE> late = Bytes(64, 5), early = Bytes(100, 50);
    // Start and stop are byte offsets here. The second part of the file arrives first, at 100 to
    // 164, and the first part then fills 0 to 100, so the writer has to place by offset and not by
    // order of arrival: 164 bytes in all.
    ASSERT_EQ(S_OK, chain.Push(late, 100, 164));
    ASSERT_EQ(S_OK, chain.Push(early, 0, 100));
    std::vector<BYTE> want = early;
    want.insert(want.end(), late.begin(), late.end());
    EXPECT_EQ(want, StreamBytes(stream));
    // a range longer than the sample's data ends the run, writing nothing
    EXPECT_TRUE(FAILED(chain.Push(Bytes(4, 1), 164, 100164)));
    // The refused sample claimed 100000 bytes and held 4. The stream must still have its 164
    // bytes, with neither the 4 bytes added nor the size extended.
    EXPECT_EQ(want, StreamBytes(stream));
    LONG code = 0;
    // Other events may be queued as well, so the loop drains them all and remembers whether an
    // EC_ERRORABORT was among them.
    bool aborted = false;
    while ((code = chain.NextEvent()) != 0) aborted |= code == EC_ERRORABORT;
    EXPECT_TRUE(aborted);
    // a new run starts the stream again
    chain.control->Stop();
    ASSERT_EQ(S_OK, chain.control->Run());
    // The new run writes 64 bytes at offset 0, and the stream must then hold just those. Leftovers
    // from the 164 bytes of the last run would make the comparison fail.
    ASSERT_EQ(S_OK, chain.Push(late, 0, 64));
    EXPECT_EQ(late, StreamBytes(stream));
  }
  stream->Release();
}

// ---- the sample grabber ----

CMediaType Rgb24Type(LONG width, LONG height) {
  VIDEOINFOHEADER vi{};
  // In units of 100 ns, so 400000 is 40 ms, or 25 pictures a second.
  vi.AvgTimePerFrame = 400000;
  vi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vi.bmiHeader.biWidth = width;
  vi.bmiHeader.biHeight = height;
  vi.bmiHeader.biPlanes = 1;
  vi.bmiHeader.biBitCount = 24;
  // Rows are rounded up to a multiple of four bytes, as DIB rows are. A 6x4 picture takes 20 * 4 =
  // 80 bytes, the size of the buffers and pushes in the grabber tests. The height has to be
  // positive here; GrabberTypes patches negative ones in afterwards.
  vi.bmiHeader.biSizeImage = DWORD(((width * 3 + 3) & ~3) * height);
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(&MEDIASUBTYPE_RGB24);
  mt.SetFormatType(&FORMAT_VideoInfo);
  mt.SetFormat(reinterpret_cast<BYTE*>(&vi), sizeof vi);
  mt.SetSampleSize(vi.bmiHeader.biSizeImage);
  return mt;
}

// One millisecond in the 100 ns units of REFERENCE_TIME.
constexpr REFERENCE_TIME kMs = 10000;

// Runs the same rows against the plain and the planar grabber, which differ in the 4:2:0 formats
// YV12, I420 and IYUV. A negative height, meaning a top-down picture, is fine, while a width of 0
// is not.
TEST_F(DestFilters, GrabberTypes) {
  struct Case {
    LONG width, height;
    WORD bits;
    const GUID* subtype;
    bool accepted, acceptedByPlanar;
  };
  const Case cases[] = {
      {6, 4, 24, &MEDIASUBTYPE_RGB24, true, true},
      {6, -4, 32, &MEDIASUBTYPE_RGB32, true, true},
      {6, 4, 16, &MEDIASUBTYPE_YUY2, true, true},
      {6, 4, 12, &MEDIASUBTYPE_YV12, false, true},
      {6, 4, 12, &MEDIASUBTYPE_I420, false, true},
      {6, 4, 12, &MEDIASUBTYPE_IYUV, false, true},
      {6, 4, 12, &MEDIASUBTYPE_NV12, false, false},
      {6, 4, 16, &MEDIASUBTYPE_UYVY, false, false},
      {0, 4, 24, &MEDIASUBTYPE_RGB24, false, false},
      {0, 4, 12, &MEDIASUBTYPE_I420, false, false},
      // picture sizes past what a buffer can hold, and past 64-bit products
      {0x7FFFFFFF, 0x7FFFFFFF, 24, &MEDIASUBTYPE_RGB24, false, false},
      {0x7FFFFFFF, 0x7FFFFFFF, 12, &MEDIASUBTYPE_YV12, false, false},
      {0x08000000, 0x7FFFFFFF, 0xFFFF, &MEDIASUBTYPE_RGB24, false, false},
      {0x7FFFFFFF, -0x7FFFFFFF, 32, &MEDIASUBTYPE_RGB32, false, false},
  };
  for (bool planar : {false, true}) {
    IBaseFilter* f = Make(planar ? CreatePlanarSampleGrabberFilter : CreateSampleGrabberFilter);
    for (const Case& c : cases) {
      // Starts from a valid 6x4 type and patches the header in place. biSizeImage and the sample
      // size keep their 6x4 values, so the filter must judge by the patched width, height and bit
      // count to refuse the huge pictures.
      CMediaType mt = Rgb24Type(6, 4);
      mt.SetSubtype(c.subtype);
      auto* vi = reinterpret_cast<VIDEOINFOHEADER*>(mt.Format());
      vi->bmiHeader.biWidth = c.width;
      vi->bmiHeader.biHeight = c.height;
      vi->bmiHeader.biBitCount = c.bits;
      EXPECT_EQ((planar ? c.acceptedByPlanar : c.accepted) ? S_OK : S_FALSE, PinOf(f, 0)->QueryAccept(&mt))
          << c.width << "x" << c.height << " " << c.bits << " bits, planar " << planar;
    }
    CMediaType shortBlock = Rgb24Type(6, 4);
    // Forty bytes end before the bitmap header, which begins at offset 48, so the block has no
    // width or height to read. The bytes are copied out first because SetFormat replaces the very
    // block they come from.
    const std::vector<BYTE> head(shortBlock.Format(), shortBlock.Format() + 40);
    shortBlock.SetFormat(head.data(), 40);
    EXPECT_EQ(S_FALSE, PinOf(f, 0)->QueryAccept(&shortBlock));
    f->Release();
  }
}

TEST_F(DestFilters, GrabberKeepsTheLatestFrame) {
  const CMediaType type = Rgb24Type(6, 4);  // rows of 18 bytes padded to 20
  IBaseFilter* f = Make(CreateSampleGrabberFilter);
  Chain chain(f, type, nullptr, 80);
  ASSERT_EQ(S_OK, chain.connected);
  IzrmmSampleGrabber* grabber = Query<IzrmmSampleGrabber>(f, IID_IzrmmSampleGrabber);
  IMediaSample* s = nullptr;
  // With no frame yet and no time to wait, a read reports a timeout and not some other error.
  EXPECT_EQ(VFW_E_TIMEOUT, grabber->GetCurrentSample(0, &s));
  DWORD grabTime = 0;
  EXPECT_EQ(S_OK, grabber->GetGrabTime(&grabTime));
  // The value reported while no grab time has been set.
  EXPECT_EQ(0xFFFFFFFFu, grabTime);
  ASSERT_EQ(S_OK, chain.control->Run());
  // upstream fills the grabber's copies, which go into the sink's buffers at delivery
  ASSERT_EQ(S_OK, chain.source->pin.GetDeliveryBuffer(&s, nullptr, nullptr, 0));
  // The wrapper interface on the buffer shows that the source is filling the grabber's own samples
  // and not the sink's.
  EXPECT_NE(nullptr, Query<IzrmmMediaSampleWrapper>(s, IID_IzrmmMediaSampleWrapper));
  s->Release();
  s = nullptr;
  // Frame i is stamped from i * 40 ms to (i + 1) * 40 ms and filled with seed i, so the content
  // tells the frames apart.
  for (BYTE i = 0; i < 3; ++i) ASSERT_EQ(S_OK, chain.Push(Bytes(80, i), i * 40 * kMs, (i + 1) * 40 * kMs));
  // every frame reached the sink unchanged
  const std::vector<Received> got = chain.sink->Samples();
  ASSERT_EQ(3u, got.size());
  for (BYTE i = 0; i < 3; ++i) EXPECT_EQ(Bytes(80, i), got[i].bytes);
  ASSERT_EQ(S_OK, grabber->GetCurrentSample(0, &s));
  IMediaSample* again = nullptr;
  ASSERT_EQ(S_OK, grabber->GetCurrentSample(0, &again));
  // Two reads with no new frame between them return the same sample object, so the bytes are not
  // copied for each reader. Each call still adds a reference that the reader has to release.
  EXPECT_EQ(s, again);
  again->Release();
  BYTE* p = nullptr;
  s->GetPointer(&p);
  ASSERT_EQ(80, s->GetActualDataLength());
  EXPECT_EQ(Bytes(80, 2), std::vector<BYTE>(p, p + 80));
  AM_MEDIA_TYPE* mt = nullptr;
  // The kept sample carries its media type itself, so a reader need not ask the pin for it. The
  // type is a copy for the caller to delete.
  ASSERT_EQ(S_OK, s->GetMediaType(&mt));
  EXPECT_EQ(MEDIASUBTYPE_RGB24, mt->subtype);
  DeleteMediaType(mt);
  s->Release();

  // a frame the sink refuses is not readable
  chain.sink->pin.BeginFlush();
  // While the sink is flushing it refuses samples, and that result comes back through the grabber
  // to the source. Seed 9 must not turn up below; the frame from seed 2 is still current.
  EXPECT_NE(S_OK, chain.Push(Bytes(80, 9), 200 * kMs, 240 * kMs));
  chain.sink->pin.EndFlush();
  ASSERT_EQ(S_OK, grabber->GetCurrentSample(0, &s));
  s->GetPointer(&p);
  EXPECT_EQ(Bytes(80, 2), std::vector<BYTE>(p, p + 80));
  s->Release();
}

// Frame 125 starts at 125 * 40 = 5000 ms, the grab time. Frames 126 to 129 still pass through, but
// the kept frame must remain number 125.
TEST_F(DestFilters, GrabberStopsFollowingAfterTheGrabTime) {
  IBaseFilter* f = Make(CreateSampleGrabberFilter);
  Chain chain(f, Rgb24Type(6, 4), nullptr, 80);
  ASSERT_EQ(S_OK, chain.connected);
  IzrmmSampleGrabber* grabber = Query<IzrmmSampleGrabber>(f, IID_IzrmmSampleGrabber);
  ASSERT_EQ(S_OK, grabber->SetGrabTime(5000));
  ASSERT_EQ(S_OK, chain.control->Run());
  for (int i = 0; i < 130; ++i)  // frames every 40 ms up to 5.2 s
    ASSERT_EQ(S_OK, chain.Push(Bytes(80, BYTE(i)), i * 40 * kMs, (i + 1) * 40 * kMs));
  IMediaSample* s = nullptr;
  ASSERT_EQ(S_OK, grabber->GetCurrentSample(0, &s));
  REFERENCE_TIME start = 0, stop = 0;
  ASSERT_EQ(S_OK, s->GetTime(&start, &stop));
  // The start time is compared in 100 ns units while SetGrabTime was given milliseconds, hence the
  // factor kMs.
  EXPECT_EQ(5000 * kMs, start);
  BYTE* p = nullptr;
  s->GetPointer(&p);
  EXPECT_EQ(Bytes(80, BYTE(125)), std::vector<BYTE>(p, p + 80));
  s->Release();
  // a new run shows nothing of the last one
  chain.control->Stop();
  ASSERT_EQ(S_OK, chain.control->Run());
  // The graph runs again but nothing has been pushed, so a frame found here could come from the
  // earlier run alone.
  EXPECT_EQ(VFW_E_TIMEOUT, grabber->GetCurrentSample(0, &s));
}

TEST_F(DestFilters, GrabberReaderWakesForAFrameAndAtStop) {
  IBaseFilter* f = Make(CreateSampleGrabberFilter);
  Chain chain(f, Rgb24Type(6, 4), nullptr, 80);
  ASSERT_EQ(S_OK, chain.connected);
  IzrmmSampleGrabber* grabber = Query<IzrmmSampleGrabber>(f, IID_IzrmmSampleGrabber);
  ASSERT_EQ(S_OK, chain.control->Run());
  // a reader waiting without limit gets the first frame once it has been delivered
  IMediaSample* s = nullptr;
  // E_FAIL stands for a read that has not returned yet; the second half of the test relies on
  // GetCurrentSample giving a different result.
  std::atomic<HRESULT> got{E_FAIL};
  std::thread reader([&] { got = grabber->GetCurrentSample(INFINITE, &s); });
  std::atomic<bool> done{false};
  // Frames keep coming until the reader has returned, so it does not matter whether it began to
  // wait before or after the first of them.
  std::thread pusher([&] {
    for (int i = 0; !done; ++i) chain.Push(Bytes(80, 7), i * 40 * kMs, (i + 1) * 40 * kMs);
  });
  reader.join();
  // The pusher has to be joined before the chain is stopped and restarted below, or its frames
  // would wake the waiter that is meant to see none.
  done = true;
  pusher.join();
  ASSERT_EQ(S_OK, got.load());
  ASSERT_NE(nullptr, s);
  s->Release();
  // one still waiting when the graph stops returns then
  chain.control->Stop();
  ASSERT_EQ(S_OK, chain.control->Run());
  got = E_FAIL;
  std::thread waiter([&] { got = grabber->GetCurrentSample(INFINITE, &s); });
  while (true) {  // stop again until the waiter has left
    // The waiter may not have entered its wait when a stop comes, and the following Run would
    // leave it waiting, so stop and run alternate until got changes. The last pass breaks out with
    // the graph stopped.
    chain.control->Stop();
    if (got != E_FAIL) break;
    chain.control->Run();
    std::this_thread::yield();
  }
  waiter.join();
  EXPECT_EQ(VFW_E_TIMEOUT, got.load());
}

// A clip through a grabber of `create` into a sink, splitter and decoder found by the graph, run
// to its end without a clock: the grabber's kept frame and its subtype, and what the sink got.
struct GrabRun {
  std::vector<BYTE> kept;
  GUID subtype = GUID_NULL;
  std::vector<Received> got;
};
// Returns void and fills *run because it uses fatal assertions, which return from this function
// alone. Callers wrap it in ASSERT_NO_FATAL_FAILURE so that a failure here ends the test too.
void RunGrabber(LPFNNewCOMObject create, const std::string& clip, bool keepBytes, GrabRun* run) {
  IGraphBuilder* graph = nullptr;
  ASSERT_EQ(S_OK, dshowtest::CreateSystemObject(CLSID_FilterGraph, IID_IGraphBuilder, reinterpret_cast<void**>(&graph)));
  Query<IMediaFilter>(graph, IID_IMediaFilter)->SetSyncSource(nullptr);
  IBaseFilter* f = Make(create);
  ASSERT_EQ(S_OK, graph->AddFilter(f, nullptr));
  f->Release();
  auto* sink = new SinkFilter(MEDIATYPE_Video);
  // A reference held by this function keeps the sink alive past graph->Release below.
  sink->AddRef();
  sink->keepBytes = keepBytes;
  ASSERT_EQ(S_OK, graph->AddFilter(sink, u"sink"));
  std::u16string wide(clip.begin(), clip.end());
  IBaseFilter* source = nullptr;
  ASSERT_EQ(S_OK, graph->AddSourceFilter(wide.c_str(), u"source", &source));
  // Connect, unlike ConnectDirect, lets the graph put further filters between the pins, which is
  // how the splitter and decoder get in. The grabber's input is joined before its output, so the
  // decoder's type is settled first.
  ASSERT_EQ(S_OK, graph->Connect(PinOf(source, 0), PinOf(f, 0)));
  source->Release();
  ASSERT_EQ(S_OK, graph->Connect(PinOf(f, 1), &sink->pin));
  ASSERT_EQ(S_OK, Query<IMediaControl>(graph, IID_IMediaControl)->Run());
  // Waits for the end of the stream, by which time the last picture has passed the grabber.
  ASSERT_TRUE(sink->WaitEnd());
  IMediaSample* s = nullptr;
  ASSERT_EQ(S_OK, Query<IzrmmSampleGrabber>(f, IID_IzrmmSampleGrabber)->GetCurrentSample(0, &s));
  BYTE* p = nullptr;
  s->GetPointer(&p);
  // The bytes are copied while the sample is still referenced and the graph has not yet been
  // stopped, so run holds nothing that depends on either.
  run->kept.assign(p, p + s->GetActualDataLength());
  AM_MEDIA_TYPE* type = nullptr;
  ASSERT_EQ(S_OK, s->GetMediaType(&type));
  run->subtype = type->subtype;
  DeleteMediaType(type);
  s->Release();
  run->got = sink->Samples();
  Query<IMediaControl>(graph, IID_IMediaControl)->Stop();
  graph->Release();
  sink->Release();
}

// A decoded clip: the kept frame is the last picture ffmpeg decodes from it.
TEST_F(DestFilters, GrabberInADecodingGraph) {
  const std::string clip = dir_->file("grab.avi");
  ASSERT_TRUE(e2e::MakeClip(clip, "-c:v mjpeg -pix_fmt yuvj420p -s 32x16 -r 25 -frames:v 5", true, false, 0.2));
  GrabRun run;
  ASSERT_NO_FATAL_FAILURE(RunGrabber(CreateSampleGrabberFilter, clip, false, &run));
  const std::vector<BYTE>& frame = run.kept;
  // The graph's choice of decoder output decides between the two formats; the reference picture is
  // made in whichever was agreed.
  const bool yuy2 = run.subtype == MEDIASUBTYPE_YUY2;
  // ffmpeg's last picture: YUY2 rows top-down (each 4:2:0 chroma row repeated, as the decoder
  // does), or bottom-up BGR rows
  const std::string raw = dir_->file("grab.raw");
  const std::string format = yuy2 ? "-sws_flags neighbor -pix_fmt yuyv422" : "-vf vflip -pix_fmt bgr24";
  ASSERT_NE(std::string::npos,
            fftest::Run("ffmpeg -nostdin -v error -y -i '" + clip + "' " + format + " -f rawvideo '" + raw + "' && echo ok")
                .find("ok"));
  const std::vector<BYTE> all = ReadFile(raw);
  // The picture has 512 pixels, so 1024 bytes as YUY2 or 1536 as 24-bit RGB. Rows of 32 * 3 = 96
  // bytes are already a multiple of four, so there is no padding to skip.
  ASSERT_EQ(size_t(32 * 16 * (yuy2 ? 2 : 3)), frame.size());
  ASSERT_GE(all.size(), frame.size());
  // The raw file holds the pictures back to back, so the last one is its final frame.size() bytes.
  const std::vector<BYTE> last(all.end() - long(frame.size()), all.end());
  int worst = 0;
  for (size_t i = 0; i < frame.size(); ++i) worst = std::max(worst, std::abs(int(frame[i]) - int(last[i])));
  EXPECT_LE(worst, 8);  // the conversions round differently
}

// The planar grabber in a decoding graph, connected input first: the decoder's 4:2:0 pictures
// go through unconverted, every one reaches the sink as ffmpeg decodes it, and the kept frame is
// the last of them byte for byte.
TEST_F(DestFilters, PlanarGrabberKeepsDecodedPicturesExactly) {
  struct Clip {
    const char* name;
    const char* codecs;
  } clips[] = {
      {"grab.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -s 64x48 -r 25 -frames:v 12 -g 5"},
      {"grab-mpeg4.avi", "-c:v mpeg4 -pix_fmt yuv420p -s 64x48 -r 25 -frames:v 12"},
  };
  for (const Clip& c : clips) {
    SCOPED_TRACE(c.name);
    const std::string clip = dir_->file(c.name);
    // Twelve pictures at 25 a second last 0.48 seconds.
    ASSERT_TRUE(e2e::MakeClip(clip, c.codecs, true, false, 0.48));
    GrabRun run;
    ASSERT_NO_FATAL_FAILURE(RunGrabber(CreatePlanarSampleGrabberFilter, clip, true, &run));
    const std::vector<BYTE>& kept = run.kept;
    const std::vector<Received>& got = run.got;
    EXPECT_EQ(MEDIASUBTYPE_I420, run.subtype);

    const std::string raw = dir_->file("grab.yuv");
    ASSERT_NE(std::string::npos, fftest::Run("ffmpeg -nostdin -v error -y -i '" + clip +
                                             "' -pix_fmt yuv420p -f rawvideo '" + raw + "' && echo ok")
                                     .find("ok"));
    const std::vector<BYTE> all = ReadFile(raw);
    // A 4:2:0 picture has 64 * 48 = 3072 luma bytes and half as many chroma bytes, 4608 in all.
    const size_t frame = 64 * 48 * 3 / 2;
    ASSERT_EQ(12 * frame, all.size());
    ASSERT_EQ(12u, got.size());
    // A sample may be longer than the picture, so the first 4608 bytes are compared and the size
    // is checked beforehand to keep std::equal inside the buffer.
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_TRUE(got[i].bytes.size() >= frame &&
                  std::equal(all.begin() + long(i * frame), all.begin() + long((i + 1) * frame), got[i].bytes.begin()))
          << "picture " << i;
    ASSERT_GE(kept.size(), frame);
    // Compared in the same way against the final picture of the reference; bytes behind the
    // picture in the kept sample are ignored.
    EXPECT_TRUE(std::equal(all.end() - long(frame), all.end(), kept.begin()));
  }
}

// ---- the audio-CD reader over a CUE/BIN image ----

// Drives A: to C: are fixed disks; D: is an optical drive holding the image.
class ImageDrives : public win32::DriveProvider {
 public:
  explicit ImageDrives(std::string cue) : cue_(std::move(cue)) {}
  std::vector<win32::Volume> Volumes() override {
    std::vector<win32::Volume> v(4);
    // Index 0 is drive A:, so index 3 is D:. The first three keep the default drive type.
    for (int i = 0; i < 4; ++i) {
      v[size_t(i)].root = std::string("/drive") + char('a' + i) + "/";
      v[size_t(i)].device = "/dev/null";
    }
    v[3].driveType = DRIVE_CDROM;
    // The drive's device is the path of the CUE sheet, which is how the reader is led to the image
    // instead of real hardware.
    v[3].device = cue_;
    return v;
  }

 private:
  std::string cue_;
};

class CDReader : public DestFilters {
 protected:
  // A raw CD sector: 588 stereo frames of 4 bytes. 75 of them make 176400 bytes, one second of
  // audio.
  static constexpr size_t kSector = 2352;
  // Two audio tracks (75 and 38 sectors) and a data track of 10 sectors.
  static void SetUpTestSuite() {
    const std::string raw = dir_->file("cd.raw");
    made_ = fftest::Run("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=300:sample_rate=44100:duration=1.5 "
                        "-ac 2 -f s16le '" + raw + "' && echo ok")
                .find("ok") != std::string::npos;
    std::vector<BYTE> pcm = ReadFile(raw);
    // Both tracks are cut from one tone: 75 * 2352 = 176400 bytes plus 88200 more, exactly the 1.5
    // seconds asked for. Less than that would make the iterators below run past the end.
    if (pcm.size() < 75 * kSector + 88200) made_ = false;
    if (!made_) return;
    track1_.assign(pcm.begin(), pcm.begin() + 75 * kSector);
    track2_.assign(pcm.begin() + 75 * kSector, pcm.begin() + 75 * kSector + 88200);
    // 88200 bytes are 37.5 sectors; rounding up to 38 gives 89376 and adds 1176 zero bytes.
    track2_.resize(38 * kSector, 0);  // padded to whole sectors
    std::vector<BYTE> bin = track1_;
    bin.insert(bin.end(), track2_.begin(), track2_.end());
    // The data track is filled with a non-zero byte, so a read that ran past track 2 would differ
    // from the silence that ends it.
    bin.resize(bin.size() + 10 * kSector, 0x5A);
    WriteFile(dir_->file("disc.bin"), bin);
    std::ofstream cue(dir_->file("disc.cue"));
    // INDEX times are minutes, seconds and frames, with 75 frames to a second. Track 2 at 00:01:00
    // is sector 75, and track 3 at 00:01:38 is sector 113, which is 75 + 38.
    cue << "FILE \"disc.bin\" BINARY\n"
           "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
           "  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n"
           "  TRACK 03 MODE1/2352\n    INDEX 01 00:01:38\n";
  }
  void SetUp() override {
    // The image is made once for the suite, without assertions; a failure there is kept in made_
    // and reported here for each test.
    ASSERT_TRUE(made_);
    drives_ = std::make_unique<ImageDrives>(dir_->file("disc.cue"));
    win32::SetDriveProvider(drives_.get());
  }
  // The provider is set through a raw pointer, so it is taken out here, before the fixture's
  // drives_ destroys the object.
  void TearDown() override { win32::SetDriveProvider(nullptr); }

  // The 44-byte WAVE header the reader is expected to put before the audio. Its fmt chunk has 16
  // bytes where the wave converter writes 18, so the RIFF size is audio + 36: 89412 for the 89376
  // bytes of track 2.
  static std::vector<BYTE> Header(size_t audio) {
    std::vector<BYTE> h(44);
    auto put = [&](size_t at, DWORD v, int n) {
      // Writes the low n bytes of v, lowest first, as WAVE files need, whatever the byte order of
      // the machine.
      for (int i = 0; i < n; ++i) h[at + size_t(i)] = BYTE(v >> (8 * i));
    };
    std::memcpy(&h[0], "RIFF", 4);
    put(4, DWORD(audio + 36), 4);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    put(16, 16, 4);
    put(20, 1, 2);
    put(22, 2, 2);
    put(24, 44100, 4);
    put(28, 176400, 4);
    put(32, 4, 2);
    put(34, 16, 2);
    std::memcpy(&h[36], "data", 4);
    put(40, DWORD(audio), 4);
    return h;
  }

  // Shared by the suite: filled by SetUpTestSuite and read by the tests as the expected audio.
  static inline bool made_ = false;
  static inline std::vector<BYTE> track1_, track2_;
  std::unique_ptr<ImageDrives> drives_;
};

// Tries one name per row on a fresh reader. Letter case, a folder, a space and leading zeros in
// the number are accepted; a missing backslash, a missing number or another extension is not. The
// twenty-digit number must fail and not wrap round to a track that exists.
TEST_F(CDReader, NamesOpenTracksOfTheDrive) {
  struct Case {
    const char16_t* name;
    HRESULT hr;
  };
  const Case cases[] = {
      {u"D:\\Track01.cda", S_OK},     {u"d:\\TRACK02.CDA", S_OK},   {u"D:\\sub\\Track 001.cda", S_OK},
      {u"D:\\Track03.cda", E_FAIL},   // the data track
      {u"D:\\Track04.cda", E_FAIL},   {u"D:\\Track00.cda", E_FAIL},   {u"D:Track01.cda", E_FAIL},
      {u":\\Track01.cda", E_FAIL},    {u"D:\\Track.cda", E_FAIL},     {u"D:\\Track01.wav", E_FAIL},
      {u"C:\\Track01.cda", E_FAIL},   // a fixed disk
      {u"E:\\Track01.cda", E_FAIL},   // no such drive
      {u"D:\\Track99999999999999999999.cda", E_FAIL},
  };
  for (const Case& c : cases) {
    IBaseFilter* f = Make(CreateCDDAReader);
    IFileSourceFilter* source = Query<IFileSourceFilter>(f, IID_IFileSourceFilter);
    LPOLESTR name = nullptr;
    // Before a file is loaded the call still succeeds and gives a null name.
    EXPECT_EQ(S_OK, source->GetCurFile(&name, nullptr));
    EXPECT_EQ(nullptr, name);
    EXPECT_EQ(c.hr, source->Load(c.name, nullptr)) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
    if (c.hr == S_OK) {
      ASSERT_EQ(S_OK, source->GetCurFile(&name, nullptr));
      // The name comes back as it was passed, with its own case and folder, and is the caller's to
      // free.
      EXPECT_EQ(std::u16string(c.name), std::u16string(name));
      CoTaskMemFree(name);
    }
    f->Release();
  }
  EXPECT_EQ(CreateCDDAReader, GetInternalFilterCreators().cddaReader);
}

TEST_F(CDReader, ReadsTheTrackAsWave) {
  IBaseFilter* f = Make(CreateCDDAReader);
  ASSERT_EQ(S_OK, Query<IFileSourceFilter>(f, IID_IFileSourceFilter)->Load(u"D:\\Track02.cda", nullptr));
  // Borrowed from the output pin, so it is good until the filter is released at the end.
  IAsyncReader* reader = Query<IAsyncReader>(PinOf(f, 0), IID_IAsyncReader);
  ASSERT_NE(nullptr, reader);
  LONGLONG total = 0, available = 0;
  ASSERT_EQ(S_OK, reader->Length(&total, &available));
  // 38 sectors of 2352 bytes and the 44-byte header make 89420 bytes; the padding of the last
  // sector counts as audio.
  EXPECT_EQ(LONGLONG(38 * kSector + 44), total);
  std::vector<BYTE> want = Header(track2_.size());
  want.insert(want.end(), track2_.begin(), track2_.end());
  std::vector<BYTE> got(want.size());
  ASSERT_EQ(S_OK, reader->SyncRead(0, LONG(got.size()), got.data()));
  EXPECT_EQ(want, got);
  // from 40: the last header bytes, then audio across a sector boundary
  std::vector<BYTE> part(4 + kSector + 10);
  ASSERT_EQ(S_OK, reader->SyncRead(40, LONG(part.size()), part.data()));
  EXPECT_TRUE(std::equal(part.begin(), part.end(), want.begin() + 40));
  // the last read stops at the end of the track
  std::vector<BYTE> tail(100, 0xEE);
  // Asks for 100 bytes where 30 remain. S_FALSE marks the short read, and the 30 bytes must be the
  // end of the track.
  EXPECT_EQ(S_FALSE, reader->SyncRead(total - 30, 100, tail.data()));
  EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + 30, want.end() - 30));
  // past the end nothing is read, and never bytes of another place
  std::vector<BYTE> beyond(16, 0xEE);
  EXPECT_NE(S_OK, reader->SyncRead(total + 100, 16, beyond.data()));
  // The buffer was filled with 0xEE beforehand, so an unchanged buffer shows that nothing was
  // written to it.
  EXPECT_EQ(std::vector<BYTE>(16, 0xEE), beyond);
  f->Release();
}

// In a graph: the splitter reads the WAVE stream and delivers the track's PCM.
TEST_F(CDReader, PlaysTheTrackInAGraph) {
  IGraphBuilder* graph = nullptr;
  ASSERT_EQ(S_OK, dshowtest::CreateSystemObject(CLSID_FilterGraph, IID_IGraphBuilder, reinterpret_cast<void**>(&graph)));
  Query<IMediaFilter>(graph, IID_IMediaFilter)->SetSyncSource(nullptr);
  IBaseFilter* reader = Make(CreateCDDAReader);
  // The track is loaded before the reader is connected, so that the splitter has a stream to
  // examine when the pins are joined.
  ASSERT_EQ(S_OK, Query<IFileSourceFilter>(reader, IID_IFileSourceFilter)->Load(u"D:\\Track01.cda", nullptr));
  ASSERT_EQ(S_OK, graph->AddFilter(reader, nullptr));
  reader->Release();
  IBaseFilter* splitter = nullptr;
  ASSERT_EQ(S_OK, dshowtest::CreateSystemObject(CLSID_ZrFFmpegSplitter, IID_IBaseFilter, reinterpret_cast<void**>(&splitter)));
  ASSERT_EQ(S_OK, graph->AddFilter(splitter, u"splitter"));
  splitter->Release();
  auto* sink = new SinkFilter(MEDIATYPE_Audio);
  sink->keepBytes = true;
  // As in RunGrabber, a reference of the test's own keeps the sink alive until the last line.
  sink->AddRef();
  ASSERT_EQ(S_OK, graph->AddFilter(sink, u"sink"));
  ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(reader, 0), PinOf(splitter, 0), nullptr));
  // Pin 0 of the splitter is its input, so index 1 is the first output. Connect leaves the graph
  // free to add a filter in between if the sink needs one.
  ASSERT_EQ(S_OK, graph->Connect(PinOf(splitter, 1), &sink->pin));
  ASSERT_EQ(S_OK, Query<IMediaControl>(graph, IID_IMediaControl)->Run());
  ASSERT_TRUE(sink->WaitEnd());
  std::vector<BYTE> pcm;
  // The splitter chooses how to cut the audio into samples, so they are joined before the
  // comparison. Equality then means that the header was stripped and the samples came in order,
  // with nothing lost or added.
  for (const Received& r : sink->Samples()) pcm.insert(pcm.end(), r.bytes.begin(), r.bytes.end());
  EXPECT_EQ(track1_, pcm);
  Query<IMediaControl>(graph, IID_IMediaControl)->Stop();
  graph->Release();
  sink->Release();
}

}  // namespace
