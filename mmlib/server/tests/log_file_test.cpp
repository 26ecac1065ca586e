// The graph log: the writer protocol, the file's bytes (UTF-16LE without byte-order mark, CR LF,
// indentation, hex dumps) and records written from several threads.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/log_file.h"
#include "zr_test.h"

namespace {

// At least eight uppercase digits, more when the address needs them, matching the log: 0x7F12
// gives 00007F12 and null gives 00000000. The 0x is left to the caller because hex dump rows print
// addresses without it.
std::string Address(const void* p) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.8llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
  return text;
}

// The bytes of an ASCII text as the log writes it: UTF-16LE, LF as CR LF.
std::string LogBytes(const std::string& text) {
  std::string out;
  for (char c : text) {
    // The explicit length 4 is needed because the literal contains NUL bytes, which would end the
    // string early. "a\n" becomes 61 00 0D 00 0A 00.
    if (c == '\n') out += std::string("\r\0\n\0", 4);
    else out += std::string{c, '\0'};
  }
  return out;
}

// The file as text again (every second byte must be 0), CR LF as LF.
std::string ReadBack(const std::string& bytes, bool* wide) {
  *wide = bytes.size() % 2 == 0;
  std::string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    if (bytes[i + 1] != 0) *wide = false;
    // Drops a CR just when an LF follows it. A lone or doubled CR stays in the text and makes the
    // comparison fail, so wrong line ends are not hidden.
    if (bytes[i] == '\r' && i + 3 < bytes.size() && bytes[i + 2] == '\n') continue;
    text += bytes[i];
  }
  return text;
}

class LogFileTest : public ::testing::Test {
 protected:
  // path_ is built from dir_ and wpath_ from path_, so the declaration order of the three members
  // matters.
  LogFileTest() : path_(dir_.file("graph.log")), wpath_(win32::Utf8ToUtf16(path_)) {
    log_ = new CLogFile();
    // Takes the reference that keeps the log alive for the test; the destructor gives it back.
    log_->NonDelegatingAddRef();
  }
  // Runs before the members are destroyed, so the log is released while the temporary folder and
  // the manual clock still exist.
  ~LogFileTest() override { log_->NonDelegatingRelease(); }

  // Binary mode keeps the CR bytes. Tests close the log first so that its records are complete. A
  // file that cannot be opened also reads as empty.
  std::string FileBytes() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  zrtest::ManualClockScope clock_;  // record times read 0
  zrtest::TempDir dir_;
  std::string path_;
  std::u16string wpath_;
  CLogFile* log_;
};

TEST_F(LogFileTest, AnswersItsInterface) {
  IzrmmLogFile* iface = nullptr;
  ASSERT_EQ(S_OK, log_->NonDelegatingQueryInterface(IID_IzrmmLogFile, reinterpret_cast<void**>(&iface)));
  // The cast matters: with several base classes the interface pointer can differ from log_ itself.
  EXPECT_EQ(static_cast<IzrmmLogFile*>(log_), iface);
  iface->Release();
  // Spells the identifier out, so that an accidental change to it, which would cut off existing
  // clients, fails here.
  EXPECT_EQ(IID_IzrmmLogFile, GUID({0x2321BCF5, 0xE43B, 0x46B3, {0xAD, 0xCB, 0x73, 0x36, 0xC8, 0x0F, 0xBD, 0x75}}));
}

TEST_F(LogFileTest, LockOnAClosedLogLeavesTheLogFree) {
  // Starts at a value other than 0, so the check below shows that the failed Lock really wrote the
  // flags.
  LONG flags = 7;
  EXPECT_EQ(E_NOTIMPL, log_->Lock(&flags));
  EXPECT_EQ(0, flags);
  EXPECT_EQ(E_POINTER, log_->Lock(nullptr));
  // Another thread can take the log at once.
  auto other = std::async(std::launch::async, [this] {
    // Needs a second thread: locks nest within one thread, so the thread that made the failed
    // calls could get in again even if they had left the log locked.
    LONG f = 0;
    HRESULT hr = log_->Open(wpath_.c_str(), zrmmLogFile_GeneralInfo);
    if (SUCCEEDED(hr)) hr = log_->Lock(&f);
    if (SUCCEEDED(hr)) log_->Unlock();
    log_->Close();
    return hr;
  });
  // The limit turns a lock that was left held into a failed assertion instead of an endless wait.
  ASSERT_EQ(std::future_status::ready, other.wait_for(zrtest::kHangGuard));
  EXPECT_EQ(S_OK, other.get());
}

TEST_F(LogFileTest, NestedLocksGiveTheFlagsUntilTheLastUnlock) {
  ASSERT_EQ(S_OK, log_->Open(wpath_.c_str(), zrmmLogFile_GraphEvents | zrmmLogFile_StreamInfo));
  LONG a = 0, b = 0;
  // Two locks from one thread must both succeed and return the flags given to Open; two Unlocks
  // are then needed to balance them.
  ASSERT_EQ(S_OK, log_->Lock(&a));
  ASSERT_EQ(S_OK, log_->Lock(&b));
  EXPECT_EQ(zrmmLogFile_GraphEvents | zrmmLogFile_StreamInfo, a);
  EXPECT_EQ(a, b);
  EXPECT_EQ(S_OK, log_->Unlock());
  EXPECT_EQ(S_OK, log_->Unlock());
  // An Unlock without its Lock changes nothing.
  EXPECT_EQ(E_UNEXPECTED, log_->Unlock());
  EXPECT_EQ(S_OK, log_->Close());
  LONG c = 1;
  EXPECT_EQ(E_NOTIMPL, log_->Lock(&c));
}

TEST_F(LogFileTest, AFailedWriteLeavesTheIndentAsItWas) {
  const BYTE data[4] = {1, 2, 3, 4};
  // Closed: the write fails with the system's error and the record never opens.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE), log_->WriteHexDump(u"dump", data, 4));
  EXPECT_EQ(E_POINTER, log_->WriteText(nullptr));
  ASSERT_EQ(S_OK, log_->Open(wpath_.c_str(), 0));
  // Shows the effect of the failed dump: had it left the indentation raised, spaces would stand
  // before the "a" in the file.
  ASSERT_EQ(S_OK, log_->WriteText(u"a\n"));
  log_->Close();
  EXPECT_EQ(LogBytes("a\n"), FileBytes());
}

TEST_F(LogFileTest, OpenReplacesOrAppends) {
  EXPECT_EQ(E_POINTER, log_->Open(nullptr, 0));
  ASSERT_EQ(S_OK, log_->Open(wpath_.c_str(), zrmmLogFile_Append));  // missing: created
  ASSERT_EQ(S_OK, log_->WriteText(u"one\n"));
  // Opens again without a Close in between. The line written through the first opening must be in
  // the file, and the second must go after it.
  ASSERT_EQ(S_OK, log_->Open(wpath_.c_str(), zrmmLogFile_Append));
  ASSERT_EQ(S_OK, log_->WriteText(u"two\n"));
  log_->Close();
  EXPECT_EQ(LogBytes("one\ntwo\n"), FileBytes());
  // Without the append flag, opening is enough to empty the file, even if nothing is written.
  ASSERT_EQ(S_OK, log_->Open(wpath_.c_str(), 0));
  log_->Close();
  EXPECT_EQ("", FileBytes());
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND),
            log_->Open(win32::Utf8ToUtf16(dir_.file("missing/graph.log")).c_str(), 0));
}

TEST_F(LogFileTest, GoldenBytes) {
  ASSERT_EQ(S_OK, log_->Open(wpath_.c_str(), zrmmLogFile_GeneralInfo));
  // Twenty bytes make one full dump row of 16 and a short one of 4. The values 00, 01, 7F and 80
  // are not printable ASCII and must appear as dots in the text column.
  const BYTE data[20] = {'R', 'I', 'F', 'F', 0x00, 0x01, 0x7F, 0x80, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                         0x10, 0x00, 'x', 'y'};
  ASSERT_EQ(S_OK, log_->WriteHexDump(u"dump", data, 20));
  BITMAPINFOHEADER small = {};
  // A size of 12 is less than the 40 bytes of the structure, so the record is expected to stop
  // after the size instead of showing fields that the header does not claim to have.
  small.biSize = 12;
  ASSERT_EQ(S_OK, log_->WriteBitmapInfoHeader(u"bih", &small));
  VIDEOINFOHEADER vih = {};
  vih.rcSource = {0, 0, 320, 240};
  vih.rcTarget = {1, 2, 3, 4};
  vih.dwBitRate = 1000;
  vih.AvgTimePerFrame = 400000;
  vih.bmiHeader.biSize = 40;
  vih.bmiHeader.biWidth = 320;
  vih.bmiHeader.biHeight = -240;
  vih.bmiHeader.biPlanes = 1;
  vih.bmiHeader.biBitCount = 24;
  vih.bmiHeader.biCompression = 0x32595559;
  ASSERT_EQ(S_OK, log_->WriteVideoInfo(u"vih", &vih));
  ASSERT_EQ(S_OK, log_->WriteRect(u"r", &vih.rcTarget));
  ASSERT_EQ(S_OK, log_->WriteValue(u"g", MEDIATYPE_Video));
  // The two GUID writers differ: WriteValue gives the bare identifier, WriteValue2 puts the known
  // name before it.
  ASSERT_EQ(S_OK, log_->WriteValue2(u"g2", MEDIASUBTYPE_YUY2));
  // In this format %s takes a UTF-16 string, in line with the wide text of the log.
  ASSERT_EQ(S_OK, log_->Printf(u"%s=%d\n", u"n", 5));
  log_->Close();

  // The second dump row starts with the address of its own first byte, 16 further on.
  const std::string a = Address(data), b = Address(data + 16);
  // Nested records indent by three spaces a level, so the bitmap fields inside the video record
  // have six. The short dump row is padded by 12 x 3 = 36 spaces for its absent bytes, which keeps
  // the text column in line. The bitmap header shows no structure size here because 40 is the full
  // one.
  const std::string expected =
      "dump =\n{\n"
      "   " + a + "  52 49 46 46 00 01 7F 80 57 41 56 45 66 6D 74 20  RIFF....WAVEfmt \n"
      "   " + b + "  10 00 78 79                                      ..xy\n"
      "}\n"
      "bih =\n{\n"
      "   address = 0x" + Address(&small) + "\n"
      "   structure size = 12\n"
      "}\n"
      "vih =\n{\n"
      "   address = 0x" + Address(&vih) + "\n"
      "   source rectangle = (0, 0)-(320, 240)\n"
      "   target rectangle = (1, 2)-(3, 4)\n"
      "   bit rate = 1000\n"
      "   bit error rate = 0\n"
      "   avg time per frame = 400000\n"
      "   bitmap info =\n   {\n"
      "      address = 0x" + Address(&vih.bmiHeader) + "\n"
      "      width = 320\n"
      "      height = -240\n"
      "      planes = 1\n"
      "      bit count = 24\n"
      "      compression = 0x32595559\n"
      "      image size = 0\n"
      "      x pels per meter = 0\n"
      "      y pels per meter = 0\n"
      "      colors used = 0\n"
      "      colors important = 0\n"
      "      extra data size = 0\n"
      "   }\n"
      "}\n"
      "r = (1, 2)-(3, 4)\n"
      "g = {73646976-0000-0010-8000-00AA00389B71}\n"
      "g2 = MEDIASUBTYPE_YUY2 {32595559-0000-0010-8000-00AA00389B71}\n"
      "n=5\n";
  const std::string bytes = FileBytes();
  // No byte-order mark: the file starts with the first letter.
  ASSERT_GE(bytes.size(), 4u);
  // A byte-order mark would put FF FE in front of the "d".
  EXPECT_EQ(std::string("d\0u\0", 4), bytes.substr(0, 4));
  EXPECT_EQ(LogBytes(expected), bytes);
}

TEST_F(LogFileTest, MediaTypesAndEvents) {
  ASSERT_EQ(S_OK, log_->Open(wpath_.c_str(), zrmmLogFile_GeneralInfo));
  // A wave format whose extra size claims more than the format block holds.
  BYTE format[20] = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 100, 0, 0xAB, 0xCD};
  AM_MEDIA_TYPE mt = {};
  mt.majortype = MEDIATYPE_Audio;
  mt.subtype = MEDIASUBTYPE_PCM;
  mt.bFixedSizeSamples = TRUE;
  mt.lSampleSize = 4;
  mt.formattype = FORMAT_WaveFormatEx;
  // 20 bytes: the 18 of WAVEFORMATEX and 2 more, although the structure claims 100. The record
  // must report the claimed 100 but dump just the 2 bytes that lie inside the block.
  mt.cbFormat = sizeof(format);
  mt.pbFormat = format;
  ASSERT_EQ(S_OK, log_->WriteMediaType(u"mt", &mt));
  // A video format block too short for its structure is shown as bytes.
  mt.formattype = FORMAT_VideoInfo;
  // The pointer still leads to 20 bytes, but the dump has to stop at the 6 that cbFormat allows.
  mt.cbFormat = 6;
  ASSERT_EQ(S_OK, log_->WriteMediaType(u"short", &mt));
  ASSERT_EQ(S_OK, log_->WriteEvent(u"event", EC_COMPLETE, 0, 2));
  // An event code without a name in the log is written as eight hex digits: 15 becomes 0x0000000F.
  ASSERT_EQ(S_OK, log_->WriteEvent(u"unknown", 15, 1, 0));
  log_->Close();

  bool wide = false;
  const std::string text = ReadBack(FileBytes(), &wide);
  EXPECT_TRUE(wide);
  // The numbers come from the little-endian bytes above: 44 AC is 44100 and 10 B1 02 00 is 176400.
  // The dump row holds 2 of 16 bytes, hence 14 x 3 spaces of padding before the text column.
  const std::string waveRecord =
      "   waveformatex =\n   {\n"
      "      address = 0x" + Address(format) + "\n"
      "      format tag = 1\n"
      "      channels = 2\n"
      "      samples per sec = 44100\n"
      "      avg bytes per sec = 176400\n"
      "      block align = 4\n"
      "      bits per sample = 16\n"
      "      extra data size = 100\n"
      "      extra data =\n      {\n"
      "         " + Address(format + 18) + "  AB CD" + std::string(14 * 3, ' ') + "  ..\n"
      "      }\n"
      "   }\n";
  EXPECT_NE(std::string::npos, text.find("mt =\n{\n   address = 0x" + Address(&mt) + "\n"
                                         "   majortype = MEDIATYPE_Audio {73647561-0000-0010-8000-00AA00389B71}\n"
                                         "   subtype = MEDIASUBTYPE_PCM {00000001-0000-0010-8000-00AA00389B71}\n"
                                         "   fixed size samples = true\n"
                                         "   temporal compression = false\n"
                                         "   sample size = 4\n"
                                         "   formattype = {05589F81-C356-11CE-BF01-00AA0055595A}\n"
                                         "   format size = 20\n" + waveRecord + "}\n"))
      << text;
  EXPECT_NE(std::string::npos, text.find("   format size = 6\n   format data =\n   {\n      " + Address(format) +
                                         "  01 00 02 00 44 AC"))
      << text;
  EXPECT_NE(std::string::npos, text.find("   event = EC_COMPLETE\n   param1 = 0x00000000\n   param2 = 0x00000002\n"));
  EXPECT_NE(std::string::npos, text.find("   event = 0x0000000F\n   param1 = 0x00000001\n"));
}

TEST_F(LogFileTest, SampleRecords) {
  ASSERT_EQ(S_OK, log_->Open(wpath_.c_str(), zrmmLogFile_StreamInfo | zrmmLogFile_StreamData));
  BYTE buffer[4] = {'a', 'b', 'c', 'd'};
  HRESULT hr = S_OK;
  CMediaSample* sample = new CMediaSample(TEXT("sample"), nullptr, &hr, buffer, 4);
  sample->AddRef();
  REFERENCE_TIME start = 100, stop = 300;
  sample->SetTime(&start, &stop);
  // Less than the buffer's 4 bytes, so the two lengths in the record cannot be confused.
  sample->SetActualDataLength(2);
  sample->SetSyncPoint(TRUE);
  ASSERT_EQ(S_OK, log_->WriteSampleData(u"sample", sample));
  // A null sample is no error: it gives a short record with a zero address.
  ASSERT_EQ(S_OK, log_->WriteSampleHeader(u"none", nullptr));
  log_->Close();
  // Deleted directly, because the last Release of a CMediaSample hands it back to its allocator
  // and this one was made without an allocator.
  delete sample;

  bool wide = false;
  const std::string text = ReadBack(FileBytes(), &wide);
  EXPECT_TRUE(wide);
  EXPECT_NE(std::string::npos,
            text.find("   address = 0x" + Address(static_cast<IMediaSample*>(sample)) + "\n"
                      "   discontinuity = false\n"
                      "   syncpoint = true\n"
                      "   preroll = false\n"
                      "   start time = 100\n"
                      "   stop time = 300\n"
                      "   duration = 200\n"
                      "   media start time = unavailable\n"
                      "   media stop time = unavailable\n"
                      "   actual data length = 2\n"
                      "   buffer size = 4\n"))
      << text;
  // The dump is expected to show the four bytes of the buffer, beyond the actual data length of 2.
  EXPECT_NE(std::string::npos, text.find("   sample data =\n   {\n      " + Address(buffer) + "  61 62 63 64"));
  EXPECT_NE(std::string::npos, text.find("none =\n{\n   time = 0x00000000\n   address = 0x00000000\n}\n")) << text;
}

// Records from several threads, written without the writer protocol's Lock, stay whole.
TEST_F(LogFileTest, RecordsFromSeveralThreadsStayWhole) {
  ASSERT_EQ(S_OK, log_->Open(wpath_.c_str(), zrmmLogFile_StreamInfo));
  constexpr int kThreads = 4, kRecords = 150;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      BYTE data[40];
      // Each thread fills its data with a letter of its own, so a row that slipped into a foreign
      // record can be recognised. The 40 bytes make three dump rows, of 16, 16 and 8.
      for (int i = 0; i < 40; ++i) data[i] = BYTE('A' + t);
      for (int r = 0; r < kRecords; ++r) {
        // Thread and record number make the label unique, which lets the check below find lost or
        // repeated records.
        std::u16string label = win32::Format(u"t%d r%d", t, r);
        log_->WriteHexDump(label.c_str(), data, 40);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  log_->Close();

  bool wide = false;
  const std::string text = ReadBack(FileBytes(), &wide);
  ASSERT_TRUE(wide);
  std::istringstream lines(text);
  std::string line;
  std::map<std::string, int> seen;
  int records = 0;
  while (std::getline(lines, line)) {
    // Reads six lines a record: label, brace, three rows, brace. If two threads had interleaved,
    // one of these assertions would meet a line of the wrong kind.
    ASSERT_EQ(" =", line.substr(line.size() - 2)) << line;
    const std::string label = line.substr(0, line.size() - 2);
    // Takes the thread's digit from the label: "t2 r17" has 2 at index 1 and so expects the letter
    // C.
    const char letter = char('A' + (label[1] - '0'));
    ASSERT_TRUE(std::getline(lines, line));
    ASSERT_EQ("{", line);
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(std::getline(lines, line));
      ASSERT_EQ("   ", line.substr(0, 3)) << label;
      // The last double space is the gap before the text column, because the letters after it
      // contain no spaces.
      const size_t chars = line.rfind("  ");
      ASSERT_NE(std::string::npos, chars);
      EXPECT_EQ(std::string(i < 2 ? 16 : 8, letter), line.substr(chars + 2)) << label;
    }
    ASSERT_TRUE(std::getline(lines, line));
    ASSERT_EQ("}", line) << label;
    ++seen[label];
    ++records;
  }
  EXPECT_EQ(kThreads * kRecords, records);
  // 4 x 150 = 600 records with as many different labels: together with the count above, none is
  // lost and none is written twice.
  EXPECT_EQ(size_t(kThreads * kRecords), seen.size());
}

// A filter graph manager that only takes a log handle and writes its 8-bit lines into it.
class LoggingGraph : public IGraphBuilder {
 public:
  STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // Counts without ever deleting, since the object lives on the stack; the test reads the number
  // to see who holds a reference.
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
  STDMETHODIMP EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
  STDMETHODIMP FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
  STDMETHODIMP ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP Reconnect(IPin*) override { return E_NOTIMPL; }
  STDMETHODIMP Disconnect(IPin*) override { return E_NOTIMPL; }
  STDMETHODIMP SetDefaultSyncSource() override { return E_NOTIMPL; }
  STDMETHODIMP Connect(IPin*, IPin*) override { return E_NOTIMPL; }
  STDMETHODIMP Render(IPin*) override { return E_NOTIMPL; }
  STDMETHODIMP RenderFile(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
  // Keeps the handle as the real graph manager would; a null handle ends the logging.
  STDMETHODIMP SetLogFile(DWORD_PTR hFile) override {
    log = reinterpret_cast<HANDLE>(hFile);
    return S_OK;
  }
  STDMETHODIMP Abort() override { return E_NOTIMPL; }
  STDMETHODIMP ShouldOperationContinue() override { return E_NOTIMPL; }

  // Writes narrow bytes straight to the handle, past the methods of the log. The handle must still
  // be attached when this runs.
  void WriteLine(const std::string& line) {
    DWORD written = 0;
    WriteFile(log, line.data(), DWORD(line.size()), &written, nullptr);
  }

  ULONG refs = 1;
  HANDLE log = nullptr;
};

// The graph manager's own 8-bit lines, written from its thread while other records are written,
// end up as UTF-16 inside the attach record.
TEST_F(LogFileTest, GraphManagerLinesBecomeUtf16) {
  ASSERT_EQ(S_OK, log_->Open(wpath_.c_str(), zrmmLogFile_GraphBuilder | zrmmLogFile_GraphEvents));
  LoggingGraph graph;
  EXPECT_EQ(E_POINTER, log_->AttachGraph(u"build", nullptr));
  ASSERT_EQ(S_OK, log_->AttachGraph(u"build", &graph));
  ASSERT_NE(nullptr, graph.log);
  // One reference is the test's own, the other is held by the log while the graph is attached.
  EXPECT_EQ(2u, graph.refs);
  // Runs beside the event records below. The lines end in CR LF already, and the log must not add
  // a second CR to them.
  std::thread builder([&graph] {
    for (int i = 0; i < 50; ++i) graph.WriteLine("ConnectDirect succeeded\r\n");
  });
  for (int i = 0; i < 50; ++i) ASSERT_EQ(S_OK, log_->WriteEvent(u"event", EC_PAUSED, i, 0));
  // Must come before DetachGraph, which takes the handle away; a later WriteLine would have
  // nowhere to write.
  builder.join();
  ASSERT_EQ(S_OK, log_->DetachGraph());
  EXPECT_EQ(nullptr, graph.log);
  EXPECT_EQ(1u, graph.refs);
  log_->Close();

  bool wide = false;
  const std::string text = ReadBack(FileBytes(), &wide);
  EXPECT_TRUE(wide);
  std::string graphLines;
  for (int i = 0; i < 50; ++i) graphLines += "ConnectDirect succeeded\n";
  // The attach record opens at once and stays open, with the events following directly inside it.
  EXPECT_EQ(0u, text.find("build =\n{\nevent =\n{\n"));
  EXPECT_NE(std::string::npos, text.find("}\n" + graphLines + "\n}\n"));
  // The 50 lines stand together at the very end, after the last event, and are followed by 3
  // characters: a line end, the closing brace and its line end. So they are not mixed in between
  // the events although both were written at the same time.
  EXPECT_EQ(text.size() - (graphLines.size() + 3), text.find(graphLines + "\n}\n"));
}

typedef HRESULT (*GetClassObjectFn)(REFCLSID, REFIID, void**);

// The mapper and the device enumerator of the DirectShow runtime, served through COM for one test
// with a registry of its own.
class RegisteredFilters : public LogFileTest {
 protected:
  // Registers the class objects with COM, so that CoCreateInstance finds the two classes in this
  // process without registry entries. COM must be running before that.
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    HMODULE runtime = LoadLibraryA("zr_dshow");
    ASSERT_NE(nullptr, runtime);
    auto get = reinterpret_cast<GetClassObjectFn>(GetProcAddress(runtime, "DllGetClassObject"));
    ASSERT_NE(nullptr, get);
    for (const CLSID* clsid : {&CLSID_FilterMapper2, &CLSID_SystemDeviceEnum}) {
      IClassFactory* factory = nullptr;
      ASSERT_EQ(S_OK, get(*clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
      DWORD cookie = 0;
      ASSERT_EQ(S_OK, CoRegisterClassObject(*clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
      // Kept just for registrations that succeeded, so TearDown revokes exactly those, even after
      // SetUp has stopped half-way.
      cookies_.push_back(cookie);
      // COM holds a reference of its own from the registration.
      factory->Release();
    }
  }
  void TearDown() override {
    // Revoking has to come before CoUninitialize, while COM still knows the cookies.
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
    CoUninitialize();
  }
  zrtest::RegistryScope registry_;
  std::vector<DWORD> cookies_;
};

DEFINE_GUID(CLSID_ProbeCategory, 0x0017AAA1, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);
DEFINE_GUID(CLSID_ProbeFilter, 0x0017AAA2, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);

TEST_F(RegisteredFilters, CategoriesFiltersAndTheirData) {
  IFilterMapper2* mapper = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                   reinterpret_cast<void**>(&mapper)));
  // The category comes first, because the filter is registered into it below.
  ASSERT_EQ(S_OK, mapper->CreateCategory(CLSID_ProbeCategory, MERIT_NORMAL, u"Probe Category"));
  const REGPINTYPES types[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2}};
  // 7 and 9 differ so that exchanged data fields would show in the log.
  const REGPINMEDIUM medium = {CLSID_ProbeCategory, 7, 9};
  REGFILTERPINS2 pins[2] = {};
  // Together the two pins set the many, output and zero flags and leave the rendered flag clear,
  // and each flag that is set appears on one pin alone. One pin has a media type and the other a
  // medium, so both lists are covered.
  pins[0].dwFlags = REG_PINFLAG_B_MANY;
  pins[0].nMediaTypes = 1;
  pins[0].lpMediaType = types;
  pins[1].dwFlags = REG_PINFLAG_B_OUTPUT | REG_PINFLAG_B_ZERO;
  pins[1].nMediums = 1;
  pins[1].lpMedium = &medium;
  REGFILTER2 rf = {};
  // Version 2 says that the pins are given as REGFILTERPINS2, in cPins2 and rgPins2.
  rf.dwVersion = 2;
  rf.dwMerit = MERIT_NORMAL;
  rf.cPins2 = 2;
  rf.rgPins2 = pins;
  ASSERT_EQ(S_OK, mapper->RegisterFilter(CLSID_ProbeFilter, u"Probe Filter", nullptr, &CLSID_ProbeCategory, nullptr, &rf));
  mapper->Release();

  ASSERT_EQ(S_OK, log_->Open(wpath_.c_str(), zrmmLogFile_RegisteredFilters));
  ASSERT_EQ(S_OK, log_->WriteMonikerCategory(u"filters"));
  ASSERT_EQ(S_OK, log_->WriteVersions(u"versions"));
  log_->Close();

  bool wide = false;
  const std::string text = ReadBack(FileBytes(), &wide);
  EXPECT_TRUE(wide);
  const std::string filter =
      "         moniker 0 =\n"
      "         {\n"
      "            display name = @device:sw:{0017AAA1-B1BA-11CE-ABC6-F5B2E79D9E3F}\\{0017AAA2-B1BA-11CE-ABC6-F5B2E79D9E3F}\n"
      "            friendly name = Probe Filter\n"
      "            clsid = {0017AAA2-B1BA-11CE-ABC6-F5B2E79D9E3F}\n"
      "            version = 2\n"
      "            merit = 0x00600000\n"
      "            pin 00 =\n"
      "            {\n"
      "               many = 1\n"
      "               output = 0\n"
      "               rendered = 0\n"
      "               zero = 0\n"
      "               type 00 =\n"
      "               {\n"
      "                  major type = MEDIATYPE_Video {73646976-0000-0010-8000-00AA00389B71}\n"
      "                  subtype = MEDIASUBTYPE_YUY2 {32595559-0000-0010-8000-00AA00389B71}\n"
      "               }\n"
      "            }\n"
      "            pin 01 =\n"
      "            {\n"
      "               many = 0\n"
      "               output = 1\n"
      "               rendered = 0\n"
      "               zero = 1\n"
      "               medium 00 =\n"
      "               {\n"
      "                  data1 = 0x00000007\n"
      "                  data2 = 0x00000009\n"
      "                  medium clsid = {0017AAA1-B1BA-11CE-ABC6-F5B2E79D9E3F}\n"
      "               }\n"
      "            }\n"
      "         }\n";
  // The category is searched for without its index, because the order of the categories is not
  // part of the test.
  const std::string category = "      friendly name = Probe Category\n"
                               "      clsid = {0017AAA1-B1BA-11CE-ABC6-F5B2E79D9E3F}\n"
                               "      moniker collection =\n      {\n";
  EXPECT_EQ(0u, text.find("filters =\n{\n   moniker category 0 =\n   {\n")) << text;
  EXPECT_NE(std::string::npos, text.find(category)) << text;
  EXPECT_NE(std::string::npos, text.find(filter)) << text;
  // The path of the test program is known only at run time, so it is put into the expected text.
  char exe[520] = {};
  GetModuleFileNameA(nullptr, exe, 520);
  EXPECT_NE(std::string::npos, text.find(std::string("versions =\n{\n   application path = ") + exe +
                                         "\n   application version info =\n   {\n   }\n   library path = "))
      << text;
  // Checks just the end of the library path, since its folder depends on the build.
  EXPECT_NE(std::string::npos, text.find("libZRMM17.so\n   library version info =\n   {\n   }\n}\n")) << text;
}

TEST_F(RegisteredFilters, GraphFiltersAndPins) {
  // Finds the module that SetUp loaded, without loading it again.
  HMODULE runtime = GetModuleHandleA("zr_dshow");
  auto get = reinterpret_cast<GetClassObjectFn>(GetProcAddress(runtime, "DllGetClassObject"));
  // Asks the module for the class factory directly: SetUp registers the mapper and the device
  // enumerator with COM, not the two classes created here.
  auto create = [get](REFCLSID clsid, REFIID riid, void** ppv) {
    IClassFactory* factory = nullptr;
    HRESULT hr = get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(nullptr, riid, ppv);
    factory->Release();
    return hr;
  };
  IFilterGraph* graph = nullptr;
  IBaseFilter* filter = nullptr;
  ASSERT_EQ(S_OK, create(CLSID_FilterGraph, IID_IFilterGraph, reinterpret_cast<void**>(&graph)));
  ASSERT_EQ(S_OK, create(CLSID_NullRenderer, IID_IBaseFilter, reinterpret_cast<void**>(&filter)));
  ASSERT_EQ(S_OK, graph->AddFilter(filter, u"Null"));
  IEnumPins* pins = nullptr;
  IPin* pin = nullptr;
  ASSERT_EQ(S_OK, filter->EnumPins(&pins));
  ASSERT_EQ(S_OK, pins->Next(1, &pin, nullptr));
  pins->Release();
  PIN_INFO info;
  ASSERT_EQ(S_OK, pin->QueryPinInfo(&info));
  // QueryPinInfo returns the filter with a reference, which the caller has to give back. The name
  // is an array inside `info` and stays usable.
  info.pFilter->Release();

  ASSERT_EQ(S_OK, log_->Open(wpath_.c_str(), zrmmLogFile_GraphSnapshot));
  ASSERT_EQ(S_OK, log_->WriteGraph(u"graph", graph));
  // A null filter gives a record that holds nothing but a zero address.
  ASSERT_EQ(S_OK, log_->WriteFilter(u"none", nullptr));
  log_->Close();
  bool wide = false;
  const std::string text = ReadBack(FileBytes(), &wide);
  EXPECT_TRUE(wide);
  const std::string expected = "graph =\n{\n   address = 0x" + Address(graph) + "\n"
                               "   filter 0 =\n   {\n"
                               "      address = 0x" + Address(filter) + "\n"
                               "      clsid = {C1F400A4-3F08-11D3-9F0B-006008039E37}\n"
                               "      name = Null\n"
                               "      pin 0 =\n      {\n"
                               "         address = 0x" + Address(pin) + "\n"
                               "         name = " + win32::Utf16ToUtf8(info.achName) + "\n"
                               "         direction = input\n"
                               "         connected = no\n"
                               "      }\n"
                               "   }\n"
                               "}\n"
                               "none =\n{\n   address = 0x00000000\n}\n";
  // Compares the whole file, so an additional pin, filter or field would fail here too.
  EXPECT_EQ(expected, text);
  pin->Release();
  filter->Release();
  graph->Release();
}

}  // namespace
