// The library's debug trace (see trace.h).
#include "graph/trace.h"

#include <windows.h>

#include <cstdlib>
#include <mutex>
#include <thread>

// Turns printf-style calls into debugger and trace-file lines, names numeric codes, formats
// durations and 64-bit values, and measures elapsed time. Trace and TraceV format the text and
// hand it to TraceOutput, which adds the prefixes asked for and passes it on to the debugger and,
// if flagged, to TraceWriteFile. TraceFlags steers these paths; time stamps come from one time
// base that all threads share under a mutex. Names and formatted values come back as static or
// thread-local text, so callers never free them.
DWORD TraceFlags = TRACE_GROUPING;

namespace {

constexpr size_t kMaxTraceText = 2047;

// A cut is reported either as a negative result or as the full length wanted, and both become
// 2047. The buffer may then lack a terminator, so the string is built from an explicit length.
std::string FormatText(const char* format, va_list args) {
  char buffer[kMaxTraceText + 1];
  int n = _vsnprintf(buffer, kMaxTraceText, format, args);
  if (n < 0 || size_t(n) >= kMaxTraceText) n = int(kMaxTraceText);  // cut, never overrun
  return std::string(buffer, size_t(n));
}

std::string Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = FormatText(format, args);
  va_end(args);
  return s;
}

// The time base: started when the library is loaded, restarted at the first time-stamped line.
struct TimeBase {
  // Guards the three fields below, including the timer's own state.
  std::mutex lock;
  bool started = false;
  DWORD baseMs = 0;  // milliseconds since midnight at the restart
  CTraceTimer timer;
};
// A function-local static is built on first use, so another file's static initializer can ask for
// the time before this file's globals exist.
TimeBase& GetTimeBase() {
  static TimeBase base;
  return base;
}
// Forces the base into being at load. Its flag stays false until GetTraceTime first runs and
// restarts the timer.
[[maybe_unused]] const bool g_timeBaseStarted = (GetTimeBase(), true);

}  // namespace

// ---- trace entry points ----

void Trace(const char* format, ...) {
  if (!(TraceFlags & TRACE_ON)) return;
  va_list args;
  va_start(args, format);
  TraceV(args, format);
  va_end(args);
}

void TraceV(va_list args, const char* format) {
  if (!(TraceFlags & TRACE_ON) || !format) return;
  // This uses up args, so the caller must not read the list again without a fresh va_start.
  std::string text = FormatText(format, args);
  TraceOutput(text.c_str());
}

// TRACE_ON is not tested here: a direct caller gets its text out even when Trace is silent.
void TraceOutput(const char* text) {
  if (!text) return;
  // One snapshot decides the prefixes and the file output, even if the flags change meanwhile.
  const DWORD flags = TraceFlags;
  std::string s = text;
  // Only text that opens a new line gets a prefix; text continuing a line passes unchanged. Up to
  // two leading line feeds stay in front of the id.
  if ((flags & TRACE_THREAD) && !s.empty() && s[0] == '\n') {
    const DWORD tid = GetCurrentThreadId();
    if (s.size() > 1 && s[1] == '\n')
      s = Printf("\n\n%08x: ", tid) + s.substr(2);
    else
      s = Printf("\n%08x: ", tid) + s.substr(1);
  }
  // Runs after the thread step and inserts behind all leading line breaks, so the time precedes
  // the id: "\nabc" becomes "\n10:15:30.250: 000001a4: abc".
  if ((flags & TRACE_TIME) && !s.empty() && s[0] == '\n') {
    size_t run = 1;
    while (run < s.size() && (s[run] == '\n' || s[run] == '\r')) ++run;
    DWORD ms = GetTraceTime();
    std::string stamp = Printf("%02d:%02d:%02d.%03d: ", int(ms / 3600000), int(ms / 60000 % 60), int(ms / 1000 % 60),
                               int(ms % 1000));
    s = s.substr(0, run) + stamp + s.substr(run);
  }
  OutputDebugStringA(s.c_str());
  if (flags & TRACE_FILE)
    TraceWriteFile(s.c_str());
  else
    std::this_thread::yield();
}

// The environment is read at every call, so a changed directory applies from the next write. An
// empty variable counts as unset.
std::string TraceFilePath() {
  std::string dir;
  if (const char* env = std::getenv("ZR_TRACE_DIR"); env && *env) {
    dir = env;
  } else {
    char temp[MAX_PATH];
    DWORD n = GetTempPathA(MAX_PATH, temp);
    // A result of MAX_PATH or more is the size needed, not a length written, so it is treated like
    // failure.
    dir = (n > 0 && n < MAX_PATH) ? std::string(temp, n) : std::string("/tmp");
  }
  // Both branches leave at least one character in dir, which back() requires.
  if (dir.back() != '/') dir += '/';
  return dir + "VornTrace.log";
}

// The file is opened and closed for each text. Sharing allows readers but no second writer, so
// concurrent writers collide at the open and take turns by retrying.
void TraceWriteFile(const char* text) {
  if (!text) return;
  const std::string path = TraceFilePath();
  const DWORD first = GetTickCount();
  HANDLE file;
  for (;;) {
    file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) break;
    DWORD error = GetLastError();
    bool busy = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100 is
    // 512 ms. Errors other than the three busy ones give up at once.
    if (!busy || GetTickCount() - first >= 1000) return;
    Sleep(1);
  }
  std::string out;
  for (const char* p = text; *p; ++p) {
    // The pair is consumed whole, otherwise its CR and LF would each produce a line break. Reading
    // p[1] is within bounds because p[0] is not the terminator.
    if (p[0] == '\r' && p[1] == '\n') {
      out += "\r\n";
      ++p;
    } else if (*p == '\r' || *p == '\n') {
      out += "\r\n";
    } else {
      out += *p;
    }
  }
  // OPEN_ALWAYS leaves the position at the start of an existing file, so writing without this move
  // would overwrite old lines.
  SetFilePointer(file, 0, nullptr, FILE_END);
  DWORD written = 0;
  WriteFile(file, out.data(), DWORD(out.size()), &written, nullptr);
  CloseHandle(file);
}

HRESULT TraceHResult(HRESULT hr, int line, const char* file) {
  // Leaving here also keeps the DirectShow runtime from being loaded while tracing is off. Success
  // codes are traced as well, since hr is not tested.
  if (!(TraceFlags & TRACE_ON)) return hr;
  char text[1024];
  if (DirectShowErrorTextA(hr, text, sizeof(text)) > 0)
    Trace("\n %s(%d): Vorn Erorr: %s \n", file ? file : "", line, text);
  else
    Trace("\n %s(%d): Vorn Erorr: 0x%08X \n", file ? file : "", line, unsigned(hr));
  return hr;
}

int TraceError(const char* text, int line, const char* file) {
  if (TraceFlags & TRACE_ON) Trace("\n %s(%d): Erorr: %s \n", file ? file : "", line, text ? text : "");
  return 0;
}

// ---- names ----

const TraceCodeName* FindCodeName(int count, DWORD code, const TraceCodeName* table) {
  if (!table || count <= 0) return nullptr;
  // Both ends are checked first because the loop below never compares them. A one-entry table is
  // fully settled by these tests.
  if (code == table[0].code) return &table[0];
  if (code == table[count - 1].code) return &table[count - 1];
  if (code < table[0].code || code > table[count - 1].code) return nullptr;
  // The code now lies strictly between the entries at low and high. For codes 2, 5, 9, 12 and a
  // search for 9, middle 1 raises low to 1, then middle 2 matches.
  int low = 0, high = count - 1;
  while (low < high) {
    int middle = (low + high) / 2;
    // low and high are neighbours, so nothing lies between them. Without this exit low would never
    // move again.
    if (middle == low) return nullptr;
    if (table[middle].code == code) return &table[middle];
    if (table[middle].code < code)
      low = middle;
    else
      high = middle;
  }
  return nullptr;
}

const char* WinsockErrorName(DWORD code) {
  // Only the low 16 bits are looked up, so 10054 and 0x80072746 find the same entry; the fallback
  // text shows the whole code.
  if (const TraceCodeName* e = FindCodeName(g_cWinsockNames, code & 0xFFFF, g_WinsockNames)) return e->name;
  thread_local char buffer[100];
  _snprintf(buffer, sizeof(buffer), "Unknown Winsock error (%d=0x%08X)", int(code), unsigned(code));
  buffer[sizeof(buffer) - 1] = 0;
  return buffer;
}

const char* HResultName(HRESULT hr) {
  if (!(TraceFlags & TRACE_ON)) return "";
  const DWORD code = DWORD(hr);
  // These bounds are Win32-facility HRESULTs carrying the codes 10000 to 11999, which go to the
  // Winsock table.
  if (code >= 0x80072710u && code <= 0x80072EDFu) return WinsockErrorName(code & 0xFFFF);
  if (const TraceCodeName* e = FindCodeName(g_cHResultNames, code, g_HResultNames)) return e->name;
  thread_local char buffer[30];
  _snprintf(buffer, sizeof(buffer), "0x%08X", unsigned(code));
  return buffer;
}

const char* MediaEventName(LONG code) {
  if (const TraceCodeName* e = FindCodeName(g_cMediaEventNames, DWORD(code), g_MediaEventNames)) return e->name;
  thread_local char buffer[30];
  _snprintf(buffer, sizeof(buffer), "0x%08X", unsigned(code));
  return buffer;
}

// ---- formatters ----

const char* FormatMilliseconds(LONG ms) {
  if (!(TraceFlags & TRACE_ON)) return "";
  thread_local char buffers[8][30];
  thread_local unsigned next = 0;
  // Rotating buffers let one trace call take eight results; the ninth overwrites the first.
  char* out = buffers[next++ % 8];
  // 1500 gives "1.500s" and -1500 gives "-1.500s". The negative branch negates in 64 bits, so the
  // fraction has no sign of its own and the lowest LONG does not overflow.
  if (ms >= 1000)
    _snprintf(out, 30, "%d.%03ds", int(ms / 1000), int(ms % 1000));
  else if (ms <= -1000)
    _snprintf(out, 30, "%d.%03ds", int(ms / 1000), int((-(LONGLONG)ms) % 1000));
  else
    _snprintf(out, 30, "%dms", int(ms));
  return out;
}

const char* FormatInt64(LONGLONG value) {
  constexpr LONGLONG kMax = 0x7FFFFFFFFFFFFFFFLL;
  // The limits must be tested from the largest down, or the lower ones would catch the higher
  // values.
  if (value == kMax) return "MAX_INT64";
  if (value >= 0x3FFFFFFFFFFFFFFFLL) return "MAX_INT64/2+";
  if (value >= 0x1FFFFFFFFFFFFFFFLL) return "MAX_INT64/4+";
  if (value == -kMax) return "MIN_INT64";
  thread_local char buffers[4][30];
  thread_local unsigned next = 0;
  char* out = buffers[next++ % 4];
  // Magnitude without overflow (the most negative value included).
  const unsigned long long magnitude = value < 0 ? 0ULL - (unsigned long long)value : (unsigned long long)value;
  if (TraceFlags & TRACE_GROUPING) {
    // Only the last two groups of three are split off: -1234567 gives "-1 234 567", and 1234567890
    // gives "1234 567 890".
    const unsigned long long a = magnitude / 1000, u = magnitude % 1000;
    const unsigned long long m = a / 1000, t = a % 1000;
    const char* sign = value < 0 ? "-" : "";
    if (m != 0)
      _snprintf(out, 30, "%s%I64u %03d %03d", sign, m, int(t), int(u));
    else if (t != 0)
      _snprintf(out, 30, "%s%d %03d", sign, int(t), int(u));
    else
      _snprintf(out, 30, "%I64d", value);
    return out;
  }
  // 10000 gives "9KB". 1536000 is 1500 KB, so 1 MB with 476 KB left, and 476 * 1000 / 1024 gives
  // "1.464MB".
  if (value >= 0) {
    if (value <= 9999)
      _snprintf(out, 30, "%d bytes", int(value));
    else if (value < 1024000)
      _snprintf(out, 30, "%I64dKB", value / 1024);
    else
      _snprintf(out, 30, "%I64d.%03dMB", value / 1048576, int((value / 1024) % 1024 * 1000 / 1024));
  } else {
    const unsigned long long n = magnitude;
    if (n <= 10000)
      _snprintf(out, 30, "%d bytes", int(value));
    else if (n <= 1048576)
      _snprintf(out, 30, "-%I64uKB", n / 1024);
    else
      _snprintf(out, 30, "-%I64u.%03dMB", n / 1048576, int((n / 1024) % 1024 * 1000 / 1024));
  }
  return out;
}

DWORD GetTraceTime() {
  TimeBase& base = GetTimeBase();
  // The mutex is not recursive, so nothing under it may trace a time-stamped line.
  std::lock_guard<std::mutex> guard(base.lock);
  // The local clock is read just once; later stamps add the timer's elapsed time to it and ignore
  // clock changes.
  if (!base.started) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    base.timer.Start();
    base.started = true;
    base.baseMs = ((DWORD(now.wHour) * 60 + now.wMinute) * 60 + now.wSecond) * 1000 + now.wMilliseconds;
    return base.baseMs;
  }
  // Carry the elapsed time into the time of day; a day count of 24 hours or more wraps.
  const LONG elapsed = base.timer.GetElapsedMs();  // never below 0, even when the clock was replaced
  unsigned long long total = (unsigned long long)base.baseMs + (unsigned long long)(elapsed > 0 ? elapsed : 0);
  unsigned long long hours = total / 3600000;
  // A base of 86399000 plus 2000 ms is 86401000, which wraps to 1000, one second past midnight.
  if (hours >= 24) total -= 24ULL * 3600000 * (hours / 24);
  return DWORD(total);
}

// ---- stopwatch ----

CTraceTimer::CTraceTimer(const char* format, LONG thresholdMs, HRESULT* phr) : m_lThreshold(thresholdMs) {
  HRESULT hr = S_OK;
  if (format) {
    size_t n = std::strlen(format) + 1;
    // The timer owns this copy until its destructor, so the caller's string may go away earlier.
    m_pszFormat = static_cast<char*>(std::malloc(n));
    if (!m_pszFormat) hr = E_OUTOFMEMORY;
    else std::memcpy(m_pszFormat, format, n);
  }
  if (SUCCEEDED(hr)) hr = Start();
  if (phr) *phr = hr;
}

CTraceTimer::~CTraceTimer() {
  if (m_pszFormat) {
    // The comparison is strict: a threshold of 100 needs at least 101 ms. A timer without a
    // format, like the time base's, ends silently.
    if (m_lThreshold < GetElapsedMs()) Trace(m_pszFormat, FormatElapsed());
    std::free(m_pszFormat);
  }
}

HRESULT CTraceTimer::Start() {
  // Taken first, so the tick fallback has a start even when the performance counter fails.
  m_dwStartTick = GetTickCount();
  LARGE_INTEGER value;
  if (m_llFrequency == 0) {
    if (QueryPerformanceFrequency(&value)) m_llFrequency = value.QuadPart;
  }
  if (m_llFrequency == 0 || !QueryPerformanceCounter(&value)) {
    // -1 marks the counter as unusable and sends GetElapsedMs to the tick count.
    m_llStart = -1;
    LONG error = LONG(GetLastError());
    // A positive Win32 error is wrapped as an HRESULT, 5 becoming 0x80070005; other values pass as
    // they are.
    return error <= 0 ? HRESULT(error) : HRESULT(0x80070000u | (DWORD(error) & 0xFFFF));
  }
  m_llStart = value.QuadPart;
  return S_OK;
}

LONG CTraceTimer::GetElapsedMs() {
  LARGE_INTEGER now;
  if (m_llFrequency != 0 && m_llStart != -1 && QueryPerformanceCounter(&now)) {
    // The difference is taken in 128 bits so that a long run cannot overflow the product.
    __int128 ms = (__int128)(now.QuadPart - m_llStart) * 1000 / m_llFrequency;
    // Runs beyond about 24.8 days report the largest LONG instead of turning negative.
    return ms > 0x7FFFFFFF ? LONG(0x7FFFFFFF) : LONG(ms);
  }
  return LONG(GetTickCount() - m_dwStartTick);
}

const char* CTraceTimer::FormatElapsed() {
  LONG ms = GetElapsedMs();
  if (ms < 1000)
    _snprintf(m_szElapsed, sizeof(m_szElapsed), "%03dms", int(ms));
  else
    _snprintf(m_szElapsed, sizeof(m_szElapsed), "%d.%03ds", int(ms / 1000), int(ms % 1000));
  m_szElapsed[sizeof(m_szElapsed) - 1] = 0;
  return m_szElapsed;
}

// ---- version classifiers ----

int GetWindowsVersionClass() {
  OSVERSIONINFOEXW info = {};
  // The size must be set before the call; it announces the extended structure, which carries
  // wProductType.
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info))) return 0;
  if (info.dwMajorVersion == 5 && info.dwMinorVersion == 1) return 1;
  // Workstation and server editions share 5.2, so the product type decides.
  if (info.dwMajorVersion == 5 && info.dwMinorVersion == 2) return info.wProductType == VER_NT_WORKSTATION ? 1 : 0;
  if (info.dwMajorVersion == 6 && info.dwMinorVersion == 1) return 4;
  return 0;
}

bool IsWindows7OrLaterWorkstation() {
  OSVERSIONINFOEXW info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info))) return false;
  if (info.wProductType != VER_NT_WORKSTATION) return false;
  // Only 6.0 is excluded within major version 6.
  return info.dwMajorVersion > 6 || (info.dwMajorVersion == 6 && info.dwMinorVersion != 0);
}

namespace {

// AMGetErrorText of the DirectShow runtime, looked up in the runtime's module on first use (the
// runtime is a layer above the base classes the library links).
typedef DWORD (*AMGetErrorTextWFn)(HRESULT, WCHAR*, DWORD);
typedef DWORD (*AMGetErrorTextAFn)(HRESULT, char*, DWORD);
struct DirectShowTexts {
  AMGetErrorTextWFn wide = nullptr;
  AMGetErrorTextAFn narrow = nullptr;
};

// Binding is attempted once per process, and a failed load is remembered too. The module is never
// released, because the stored pointers lead into it.
const DirectShowTexts& BindDirectShow() {
  static DirectShowTexts texts;
  static std::once_flag once;
  std::call_once(once, [] {
    HMODULE module = LoadLibraryA("zr_dshow");
    if (!module) return;
    // The runtime's functions carry C++ linkage: DWORD(HRESULT, WCHAR*, DWORD) and (HRESULT, char*, DWORD).
    texts.wide = reinterpret_cast<AMGetErrorTextWFn>(GetProcAddress(module, "_Z15AMGetErrorTextWiPDsj"));
    // The mangled names include the parameter types, so they must be kept in step with the
    // typedefs above.
    texts.narrow = reinterpret_cast<AMGetErrorTextAFn>(GetProcAddress(module, "_Z15AMGetErrorTextAiPcj"));
  });
  return texts;
}

}  // namespace

DWORD DirectShowErrorTextW(HRESULT hr, WCHAR* buffer, DWORD maxLen) {
  if (!buffer || maxLen == 0) return 0;
  // Ended up front, so the caller has an empty string even when the runtime is unavailable.
  buffer[0] = 0;
  const DirectShowTexts& texts = BindDirectShow();
  return texts.wide ? texts.wide(hr, buffer, maxLen) : 0;
}

DWORD DirectShowErrorTextA(HRESULT hr, char* buffer, DWORD maxLen) {
  if (!buffer || maxLen == 0) return 0;
  buffer[0] = 0;
  const DirectShowTexts& texts = BindDirectShow();
  return texts.narrow ? texts.narrow(hr, buffer, maxLen) : 0;
}
