// The library's debug trace: printf-style lines to the debugger output and, on request, to the
// trace file; symbolic names of HRESULTs, Winsock errors and media events; compact formatters for
// durations and 64-bit values; a stopwatch; two classifiers of the reported Windows version.
//
// Everything is switched by TraceFlags (initial 0x10: nothing is traced). The trace file is
// "VornTrace.log" in $ZR_TRACE_DIR, or in the temporary folder (GetTempPath) when that is unset.
#pragma once

#include <cstdarg>
#include <string>

#include "win32/types.h"

// Bits of TraceFlags.
#define TRACE_FILE 0x01      // every text is also appended to the trace file
#define TRACE_TIME 0x02      // time-of-day prefix "%02d:%02d:%02d.%03d: "
#define TRACE_THREAD 0x04    // thread-id prefix "%08x: "
#define TRACE_ON 0x08        // tracing on
#define TRACE_GROUPING 0x10  // FormatInt64 groups digits instead of printing byte sizes

// The process-wide flags word; a build-time setting that tests may change.
extern DWORD TraceFlags;

// One entry of a name table: a code and its name.
struct TraceCodeName {
  DWORD code;
  const char* name;
};

// Formats (at most 2047 characters) and passes the text to TraceOutput; nothing unless TRACE_ON.
void Trace(const char* format, ...);  // Windows formatting rules (%I64d, %hs, ...)
void TraceV(va_list args, const char* format);
// Adds the prefixes the flags ask for and emits the text.
void TraceOutput(const char* text);
// Appends the text to the trace file with every line break as CR LF; drops it when the file
// cannot be opened within one second.
void TraceWriteFile(const char* text);
// The trace file's path (see above).
std::string TraceFilePath();

// Traces the DirectShow text of hr with the place it failed at; returns hr unchanged.
HRESULT TraceHResult(HRESULT hr, int line, const char* file);
// Traces a text with the place; returns 0.
int TraceError(const char* text, int line, const char* file);
#define TRACE_HR(hr) TraceHResult((hr), __LINE__, __FILE__)

// The entry of the table (sorted by code as unsigned numbers) whose code equals code, or null.
const TraceCodeName* FindCodeName(int count, DWORD code, const TraceCodeName* table);

// The returned texts stay valid until the formatter's buffers come round again (per thread):
// 8 for FormatMilliseconds, 4 for FormatInt64, 1 for the name functions.
const char* WinsockErrorName(DWORD code);
const char* HResultName(HRESULT hr);           // "" unless TRACE_ON
const char* MediaEventName(LONG code);         // whatever the flags
const char* FormatMilliseconds(LONG ms);       // "" unless TRACE_ON
const char* FormatInt64(LONGLONG value);

// DirectShow's text of hr (AMGetErrorText of the runtime, bound on first use); 0 characters when
// the runtime cannot be bound or has no text for hr.
DWORD DirectShowErrorTextW(HRESULT hr, WCHAR* buffer, DWORD maxLen);
DWORD DirectShowErrorTextA(HRESULT hr, char* buffer, DWORD maxLen);

// The milliseconds since midnight of the first time-stamped line, advanced by the time base.
DWORD GetTraceTime();

// The three name tables (for tests walking them).
extern const TraceCodeName g_WinsockNames[];
extern const int g_cWinsockNames;
extern const TraceCodeName g_HResultNames[];
extern const int g_cHResultNames;
extern const TraceCodeName g_MediaEventNames[];
extern const int g_cMediaEventNames;

// Stopwatch: traces how long a section took when it is destroyed and the time is above the
// threshold (-1: always). The format text takes the elapsed time as its one %s.
class CTraceTimer {
 public:
  CTraceTimer(const char* format = nullptr, LONG thresholdMs = -1, HRESULT* phr = nullptr);
  ~CTraceTimer();
  CTraceTimer(const CTraceTimer&) = delete;
  CTraceTimer& operator=(const CTraceTimer&) = delete;

  HRESULT Start();
  LONG GetElapsedMs();
  // "%03dms" below a second, else "%d.%03ds"; kept in the timer.
  const char* FormatElapsed();

 private:
  char* m_pszFormat = nullptr;
  LONG m_lThreshold = -1;
  LONGLONG m_llFrequency = 0;
  LONGLONG m_llStart = -1;
  DWORD m_dwStartTick = 0;
  char m_szElapsed[50] = {};
};

// 1 for Windows 5.1 and workstation 5.2, 4 for 6.1, else 0.
int GetWindowsVersionClass();
// A workstation edition of Windows 6.1 or later.
bool IsWindows7OrLaterWorkstation();
