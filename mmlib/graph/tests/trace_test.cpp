// The debug trace: flags, prefixes, the trace file, name tables, formatters and the stopwatch.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "graph/trace.h"
#include "win32/sysinfo.h"
#include "zr_test.h"

namespace {

// Puts the trace file in a temporary folder and restores the flags word.
class TraceTest : public ::testing::Test {
 protected:
  // The flags word is global, so it is saved before a test body can change it and put back by the
  // destructor.
  TraceTest() : env_("ZR_TRACE_DIR", dir_.path().c_str()), saved_(TraceFlags) {}
  ~TraceTest() override { TraceFlags = saved_; }

  std::string FileText() const {
    // Binary mode keeps CR LF pairs as they were written. If the file does not exist the result is
    // an empty string, so this cannot tell a missing file from an empty one.
    std::ifstream in(TraceFilePath(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Declared before env_, whose initialiser uses the folder's path; in the reverse order of
  // destruction the variable is dealt with before the folder.
  zrtest::TempDir dir_;
  zrtest::EnvVarScope env_;
  zrtest::ManualClockScope clock_;
  DWORD saved_;
};

TEST_F(TraceTest, TraceFileIsInTheConfiguredFolder) {
  EXPECT_EQ(dir_.path() + "/VornTrace.log", TraceFilePath());
}

TEST_F(TraceTest, InitialFlagsTraceNothingAndFormatOnlyGroupedValues) {
  TraceFlags = 0x10;
  Trace("\nnothing %d", 1);
  // Looks for the file itself, because FileText would give an empty string either way.
  EXPECT_EQ(GetFileAttributesA(TraceFilePath().c_str()), INVALID_FILE_ATTRIBUTES);
  // With this flags word result names and durations come out empty, while event names and grouped
  // integers are still formatted.
  EXPECT_STREQ("", HResultName(E_FAIL));
  EXPECT_STREQ("", FormatMilliseconds(5));
  EXPECT_STREQ("EC_COMPLETE", MediaEventName(1));
  EXPECT_STREQ("1 234 567", FormatInt64(1234567));
}

TEST_F(TraceTest, FileOutputTurnsEveryLineBreakIntoCrLf) {
  TraceFlags = TRACE_ON | TRACE_FILE;
  // Holds all three kinds of break: a lone LF, a CR LF pair, which must not be doubled, and a lone
  // CR. The second call shows that texts are appended to the same file.
  Trace("a\nb\r\nc\rd");
  Trace("\n%s=%d", "x", 5);
  EXPECT_EQ("a\r\nb\r\nc\r\nd\r\nx=5", FileText());
}

TEST_F(TraceTest, ATextWithoutLeadingBreakGetsNoPrefixes) {
  TraceFlags = TRACE_ON | TRACE_FILE | TRACE_TIME | TRACE_THREAD;
  // Prefixes belong to the start of a line; a text without a leading break continues the current
  // one.
  Trace("plain");
  EXPECT_EQ("plain", FileText());
}

TEST_F(TraceTest, TimeAndThreadPrefixesFollowTheLeadingBreaks) {
  // The time base is fixed by the first time-stamped line: midnight of the manual clock.
  TraceFlags = TRACE_ON | TRACE_FILE | TRACE_TIME;
  Trace("\nabc");
  // 3600000 + 120000 + 3000 + 4 ms. The line before had to be traced first, or the time base would
  // be taken after this step.
  clock_.Advance(3723004);  // 1 h 2 min 3.004 s later
  char tid[16];
  std::snprintf(tid, sizeof(tid), "%08x", unsigned(GetCurrentThreadId()));
  TraceFlags = TRACE_ON | TRACE_FILE | TRACE_TIME | TRACE_THREAD;
  // Two breaks show that the prefixes come once, after the last of them, with the time before the
  // thread id.
  Trace("\n\ndef");
  TraceFlags = TRACE_ON | TRACE_FILE | TRACE_THREAD;
  Trace("\nghi");
  EXPECT_EQ(std::string("\r\n00:00:00.000: abc") + "\r\n\r\n01:02:03.004: " + tid + ": def" + "\r\n" + tid +
                ": ghi",
            FileText());
}

TEST_F(TraceTest, ALongTextIsCutNotOverrun) {
  TraceFlags = TRACE_ON | TRACE_FILE;
  std::string big(5000, 'x');
  Trace("%s", big.c_str());
  // 2047 characters are what a 2048-character buffer holds beside its terminator.
  EXPECT_EQ(std::string(2047, 'x'), FileText());
}

TEST_F(TraceTest, ABusyTraceFileDropsTheTextAfterOneSecond) {
  TraceFlags = TRACE_ON | TRACE_FILE;
  // Share mode 0 makes every other attempt to open the file fail while this handle is open.
  // CREATE_ALWAYS also leaves an empty file, so any text found at the end would have come from the
  // writer.
  HANDLE holder = CreateFileA(TraceFilePath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, holder);
  // The write needs its own thread: it waits on the manual clock, which this thread has to move.
  std::thread writer([] { TraceWriteFile("dropped"); });
  // The clock moves 1 ms at a time, and only after a waiter is seen, so the 1000 rounds add up to
  // the full second with the writer still trying until then.
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(clock_.WaitForWaiters(1));
    clock_.Advance(1);
  }
  // Joined before the handle is closed; otherwise the writer could find the file free and write
  // its text after all.
  writer.join();
  CloseHandle(holder);
  EXPECT_EQ("", FileText());
}

TEST_F(TraceTest, TraceHResultReturnsTheCodeAndNamesThePlace) {
  TraceFlags = TRACE_ON | TRACE_FILE;
  // The code comes back unchanged, so a caller can trace and return it in one expression;
  // TraceError gives 0.
  EXPECT_EQ(HRESULT(0x80050013), TraceHResult(HRESULT(0x80050013), 42, "x.cpp"));
  EXPECT_EQ(0, TraceError("bad", 7, "y.cpp"));
  // Each message both begins and ends with a break, which leaves an empty line between the two.
  EXPECT_EQ("\r\n x.cpp(42): Vorn Erorr: 0x80050013 \r\n\r\n y.cpp(7): Erorr: bad \r\n", FileText());
  TraceFlags = 0x10;
  // The code is passed through with this flags word too, so callers do not depend on tracing being
  // on.
  EXPECT_EQ(E_FAIL, TraceHResult(E_FAIL, 1, "z.cpp"));
}

TEST_F(TraceTest, NameTablesAreSortedAndComplete) {
  struct Table {
    const TraceCodeName* entries;
    int count;
    int expected;
  };
  const Table tables[] = {{g_WinsockNames, g_cWinsockNames, 89},
                          {g_HResultNames, g_cHResultNames, 50},
                          {g_MediaEventNames, g_cMediaEventNames, 66}};
  for (const Table& t : tables) {
    EXPECT_EQ(t.expected, t.count);
    for (int i = 0; i < t.count; ++i) {
      if (i > 0) {
        // Strictly less also rules out two entries with the same code.
        EXPECT_LT(t.entries[i - 1].code, t.entries[i].code) << t.entries[i].name;
      }
      // Every entry is found by the search.
      EXPECT_EQ(&t.entries[i], FindCodeName(t.count, t.entries[i].code, t.entries));
    }
    // One below the first code and one above the last check both ends of the search.
    EXPECT_EQ(nullptr, FindCodeName(t.count, t.entries[0].code - 1, t.entries));
    EXPECT_EQ(nullptr, FindCodeName(t.count, t.entries[t.count - 1].code + 1, t.entries));
  }
  // 15 lies in a gap inside the table, so the search has to fail between two neighbours as well.
  EXPECT_EQ(nullptr, FindCodeName(g_cMediaEventNames, 15, g_MediaEventNames));
}

TEST_F(TraceTest, NamesOfCodes) {
  TraceFlags = TRACE_ON;
  // 0x8007 marks a wrapped Win32 error; the low word 0x2AF9 is 11001, which the Winsock names
  // cover.
  EXPECT_STREQ("WSAHOST_NOT_FOUND = No such host is known", HResultName(HRESULT(0x80072AF9)));
  // A code without a name falls back to its eight hex digits.
  EXPECT_STREQ("0x12345678", HResultName(0x12345678));
  EXPECT_STREQ("E_FAIL", HResultName(E_FAIL));
  EXPECT_STREQ("E_ABORTED_BY_DOWNSTREAM_FILTER", HResultName(HRESULT(0xFEDCBA98)));
  EXPECT_STREQ("WSAEINTR = A blocking operation was interrupted by a call to WSACancelBlockingCall",
               WinsockErrorName(10004));
  EXPECT_STREQ("Unknown Winsock error (12345=0x00003039)", WinsockErrorName(12345));
  EXPECT_STREQ("EC_DVD_KARAOKE_MODE", MediaEventName(283));
  EXPECT_STREQ("0x0000000F", MediaEventName(15));
}

TEST_F(TraceTest, Formatters) {
  struct MsCase {
    LONG ms;
    const char* text;
  };
  TraceFlags = TRACE_ON;
  // Below 1000 in magnitude the value stays in milliseconds; from 1000 on it is shown in seconds
  // with three decimals, and the sign is kept.
  for (const MsCase& c : {MsCase{999, "999ms"}, MsCase{1000, "1.000s"}, MsCase{-999, "-999ms"},
                          MsCase{-1500, "-1.500s"}, MsCase{0, "0ms"}, MsCase{61234, "61.234s"}})
    EXPECT_STREQ(c.text, FormatMilliseconds(c.ms)) << c.ms;

  struct IntCase {
    DWORD flags;
    LONGLONG value;
    const char* text;
  };
  // Values near the 64-bit limits get a name, even with grouping on. Without grouping, sizes are
  // cut, not rounded: 10000 / 1024 is 9.77 and gives 9KB; 1500000 bytes are 1464 whole KB, and
  // 1464 / 1024 = 1.4297 gives 1.429MB. The switch to KB is not symmetric: 10000 is already in KB,
  // -10000 still in bytes.
  const IntCase cases[] = {
      {TRACE_GROUPING, 0x7FFFFFFFFFFFFFFFLL, "MAX_INT64"},
      {0, 0x3FFFFFFFFFFFFFFFLL, "MAX_INT64/2+"},
      {0, 0x2000000000000000LL, "MAX_INT64/4+"},
      {0, -0x7FFFFFFFFFFFFFFFLL, "MIN_INT64"},
      {TRACE_GROUPING, 12345, "12 345"},
      {TRACE_GROUPING, 1000123, "1 000 123"},
      {TRACE_GROUPING, -5, "-5"},
      {TRACE_GROUPING, -1234567, "-1 234 567"},
      {TRACE_GROUPING, 999, "999"},
      {0, 9999, "9999 bytes"},
      {0, 10000, "9KB"},
      {0, 1500000, "1.429MB"},
      {0, -10000, "-10000 bytes"},
      {0, -10001, "-9KB"},
      {0, -2097152, "-2.000MB"},
  };
  for (const IntCase& c : cases) {
    TraceFlags = TRACE_ON | c.flags;
    EXPECT_STREQ(c.text, FormatInt64(c.value)) << c.value;
  }
  // Four values can be formatted for one line.
  TraceFlags = TRACE_GROUPING;
  // All four pointers are taken before the first comparison; if the calls shared one buffer, each
  // would read "4" by then.
  const char* a = FormatInt64(1);
  const char* b = FormatInt64(2);
  const char* c = FormatInt64(3);
  const char* d = FormatInt64(4);
  EXPECT_STREQ("1", a);
  EXPECT_STREQ("2", b);
  EXPECT_STREQ("3", c);
  EXPECT_STREQ("4", d);
}

TEST_F(TraceTest, StopwatchTracesAboveItsThreshold) {
  TraceFlags = TRACE_ON | TRACE_FILE;
  {
    // The text is written when the timer goes out of scope, with the elapsed time in place of %s.
    // A threshold of -1 lets even 0 ms through.
    CTraceTimer timer("\nalways %s", -1);
  }
  {
    CTraceTimer timer("\nexactly %s", 100);
    // Exactly the threshold is not enough: 100 is not above 100, so nothing is written.
    clock_.Advance(100);
  }
  {
    HRESULT hr = E_FAIL;
    CTraceTimer timer("\nslow %s", 100, &hr);
    // The constructor resets the result it is given, so the E_FAIL from before is gone.
    EXPECT_EQ(S_OK, hr);
    clock_.Advance(101);
    EXPECT_EQ(101, timer.GetElapsedMs());
    EXPECT_STREQ("101ms", timer.FormatElapsed());
    // Reading the timer does not stop it: 101 + 1900 = 2001 ms since the start, which is also the
    // time in the final trace.
    clock_.Advance(1900);
    EXPECT_STREQ("2.001s", timer.FormatElapsed());
  }
  {
    CTraceTimer timer("\nquick %s", 100);
    clock_.Advance(7);
    // The stopwatch pads milliseconds to three digits, unlike FormatMilliseconds, which gives
    // "0ms" for zero.
    EXPECT_STREQ("007ms", timer.FormatElapsed());
  }
  EXPECT_EQ("\r\nalways 000ms\r\nslow 2.001s", FileText());
}

TEST_F(TraceTest, StopwatchSaturatesAtTheLargestCount) {
  CTraceTimer timer;
  // 2^31 ms is one more than a LONG can hold; unclamped, the count would turn negative.
  clock_.Advance(2147483648ULL);
  EXPECT_EQ(2147483647, timer.GetElapsedMs());
}

TEST(TraceVersion, Classifiers) {
  struct Case {
    DWORD major, minor;
    BYTE productType;
    int versionClass;
    bool win7Workstation;
  };
  // The product type matters for 5.2, where only the workstation is class 1, and for the last
  // column, which needs a workstation of at least 6.1. Class 4 is 6.1 in either form; 6.0, 6.2 and
  // 10.0 are class 0.
  const Case cases[] = {
      {5, 1, VER_NT_WORKSTATION, 1, false}, {5, 2, VER_NT_WORKSTATION, 1, false}, {5, 2, VER_NT_SERVER, 0, false},
      {6, 0, VER_NT_WORKSTATION, 0, false}, {6, 1, VER_NT_WORKSTATION, 4, true},  {6, 1, VER_NT_SERVER, 4, false},
      {6, 2, VER_NT_WORKSTATION, 0, true},  {10, 0, VER_NT_WORKSTATION, 0, true},
  };
  for (const Case& c : cases) {
    win32::ReportedOsVersion v;
    v.major = c.major;
    v.minor = c.minor;
    v.productType = c.productType;
    win32::SetReportedOsVersion(&v);
    EXPECT_EQ(c.versionClass, GetWindowsVersionClass()) << c.major << "." << c.minor;
    EXPECT_EQ(c.win7Workstation, IsWindows7OrLaterWorkstation()) << c.major << "." << c.minor;
  }
  // Null takes the reported version away again, so that the last case does not carry over into
  // other tests.
  win32::SetReportedOsVersion(nullptr);
}

}  // namespace
