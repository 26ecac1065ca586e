// FormatMessage, message boxes, debugger output and beeps.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace win32::detail {
// Gives null for an id it has no text for; Source turns that into an error code.
const char* SystemMessageText(DWORD id);
}  // namespace win32::detail

namespace {

// ---------------------------------------------------------------------------------------------
// FormatMessage engine. Works on UTF-8; the wide form converts at the edges.

enum class ArgKind { Unknown, Int32, Int64, Pointer, Str8, Str16, Char8, Char16 };

// One parsed insert: %n or %n!format!.
struct Insert {
  int index = 0;          // 1..99
  std::string flags;      // of the printf format
  bool widthStar = false;
  std::string width;
  bool hasPrecision = false;
  bool precisionStar = false;
  std::string precision;
  std::string length;     // h, hh, l, ll, w, I, I32, I64
  char conversion = 's';
  // For "%1!5.3s!" this is 7. Both passes of Expand use it to step over the insert.
  size_t rawLength = 0;   // characters of the whole sequence after '%'
};

// In bytes, with the terminating 0: at most 127999 narrow or 63999 UTF-16 units of text.
constexpr size_t kMaxAllocated = 128000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Parses an insert at text[pos] (just after the '%', on its first digit).
bool ParseInsert(const std::string& text, size_t pos, Insert* out) {
  size_t p = pos;
  // At most two digits belong to the index, so "%123" is insert 12 followed by a plain 3. out must
  // be fresh, as its flags and digits are appended to.
  int index = text[p++] - '0';
  if (p < text.size() && IsDigit(text[p])) index = index * 10 + (text[p++] - '0');
  out->index = index;
  // The format counts only when its '!' directly follows the index and another '!' comes later,
  // anywhere. "Hello %1!" is a plain insert, while "%1! Done!" takes " Done" as a format and
  // fails.
  size_t close = p < text.size() && text[p] == '!' ? text.find('!', p + 1) : std::string::npos;
  if (close == std::string::npos) {
    // No format (an unclosed '!' stays in the text): a string.
    out->rawLength = p - pos;
    return true;
  }
  // Set before the checks that can fail: with inserts ignored, Expand copies this many characters
  // whatever the result.
  out->rawLength = close + 1 - pos;
  std::string fmt = text.substr(p + 1, close - p - 1);
  size_t f = 0;
  while (f < fmt.size() && std::string("-+ #0").find(fmt[f]) != std::string::npos) out->flags += fmt[f++];
  if (f < fmt.size() && fmt[f] == '*') {
    out->widthStar = true;
    ++f;
  } else {
    while (f < fmt.size() && IsDigit(fmt[f])) out->width += fmt[f++];
  }
  if (f < fmt.size() && fmt[f] == '.') {
    out->hasPrecision = true;
    ++f;
    if (f < fmt.size() && fmt[f] == '*') {
      out->precisionStar = true;
      ++f;
    } else {
      while (f < fmt.size() && IsDigit(fmt[f])) out->precision += fmt[f++];
    }
  }
  // Longest prefixes first, or "I64d" would be taken as "I" and leave "64d" behind.
  if (fmt.compare(f, 3, "I64") == 0 || fmt.compare(f, 3, "I32") == 0) {
    out->length = fmt.substr(f, 3);
    f += 3;
  } else if (fmt.compare(f, 2, "ll") == 0 || fmt.compare(f, 2, "hh") == 0) {
    out->length = fmt.substr(f, 2);
    f += 2;
  } else if (f < fmt.size() && std::string("hlwIL").find(fmt[f]) != std::string::npos) {
    out->length = fmt.substr(f, 1);
    ++f;
  }
  // Exactly one character must be left, the conversion; an empty format or trailing text is an
  // error.
  if (f + 1 != fmt.size()) return false;
  out->conversion = fmt[f];
  return true;
}

// wide is true for the W form. Without a length, 's' and 'c' mean the form's own character type
// and 'S' and 'C' the other one; 'h', 'l' and 'w' override that.
ArgKind KindOf(const Insert& ins, bool wide) {
  const std::string& len = ins.length;
  switch (ins.conversion) {
    case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
      if (len == "ll" || len == "I64" || len == "I") return ArgKind::Int64;
      return ArgKind::Int32;
    case 'p':
      return ArgKind::Pointer;
    case 'c': case 'C': case 's': case 'S': {
      bool isWide;
      if (len == "h") isWide = false;
      else if (len == "l" || len == "w") isWide = true;
      else isWide = (ins.conversion == 'S' || ins.conversion == 'C') != wide;
      bool isChar = ins.conversion == 'c' || ins.conversion == 'C';
      if (isChar) return isWide ? ArgKind::Char16 : ArgKind::Char8;
      return isWide ? ArgKind::Str16 : ArgKind::Str8;
    }
    default:
      return ArgKind::Unknown;  // floating point and the rest are not supported
  }
}

// The argument values, read from a va_list or a DWORD_PTR array.
class Arguments {
 public:
  // With isArray, args is not a va_list but the address of a DWORD_PTR array, read in place by
  // Value. Otherwise the order is Note for every insert, ReadList once, then Value.
  Arguments(va_list* args, bool isArray) : m_args(args), m_isArray(isArray) {}

  void Note(int index, ArgKind kind) {
    if (static_cast<size_t>(index) >= m_kinds.size()) m_kinds.resize(index + 1, ArgKind::Unknown);
    if (m_kinds[index] == ArgKind::Unknown) m_kinds[index] = kind;
  }

  // A va_list is read once, in order, with the type each insert gives its argument.
  void ReadList() {
    if (m_isArray || !m_args) return;
    m_values.assign(m_kinds.size(), 0);
    va_list ap;
    // Works on a copy, so the caller's va_list does not move.
    va_copy(ap, *m_args);
    for (size_t i = 1; i < m_kinds.size(); ++i) {
      switch (m_kinds[i]) {
        case ArgKind::Int32:
        case ArgKind::Char8:
        case ArgKind::Char16:
          // Characters arrive as int because of the promotion of variable arguments. The sign is
          // extended here and FormatInsert takes back the low bits.
          m_values[i] = static_cast<uint64_t>(static_cast<int64_t>(va_arg(ap, int)));
          break;
        case ArgKind::Int64:
          m_values[i] = static_cast<uint64_t>(va_arg(ap, long long));
          break;
        default:
          // Also steps over a gap: with only %1 and %3 in the text, argument 2 still has to be
          // read to reach the third.
          m_values[i] = reinterpret_cast<uintptr_t>(va_arg(ap, void*));
          break;
      }
    }
    va_end(ap);
  }

  uint64_t Value(int index) const {
    // Insert 1 is array entry 0. The array has no known length, so the caller must supply an entry
    // for every insert used, star widths and precisions included.
    if (m_isArray) return reinterpret_cast<const DWORD_PTR*>(m_args)[index - 1];
    return static_cast<size_t>(index) < m_values.size() ? m_values[index] : 0;
  }

 private:
  va_list* m_args;
  bool m_isArray;
  std::vector<ArgKind> m_kinds;
  std::vector<uint64_t> m_values;
};

size_t CodePoints(const std::string& s) {
  // UTF-8 continuation bytes have the form 10xxxxxx; counting the others counts characters, so the
  // two bytes of "é" give 1.
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The first n code points of s.
std::string FirstCodePoints(const std::string& s, size_t n) {
  size_t count = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (count == n) return s.substr(0, i);
      ++count;
    }
  }
  return s;
}

std::string FormatText(const Insert& ins, std::string text, int width, int precision) {
  // Cut before padding: "%1!-6.3s!" with "abcdef" gives "abc" and three blanks. A precision of -1
  // means none was given.
  if (precision >= 0) text = FirstCodePoints(text, static_cast<size_t>(precision));
  size_t len = CodePoints(text);
  if (width > 0 && len < static_cast<size_t>(width)) {
    std::string pad(static_cast<size_t>(width) - len, ' ');
    text = ins.flags.find('-') != std::string::npos ? text + pad : pad + text;
  }
  return text;
}

bool FormatInsert(const Insert& ins, const Arguments& args, ArgKind kind, std::string* out) {
  int valueIndex = ins.index;
  int width = ins.width.empty() ? -1 : std::atoi(ins.width.c_str());
  int precision = ins.hasPrecision ? (ins.precision.empty() ? 0 : std::atoi(ins.precision.c_str())) : -1;
  // Each '*' takes one argument ahead of the value: in "%1!*.*s!" the width is argument 1, the
  // precision 2 and the text 3. Expand notes the kinds in this same order, and the two must stay
  // in step.
  if (ins.widthStar) width = static_cast<int>(static_cast<int32_t>(args.Value(valueIndex++)));
  if (ins.precisionStar) precision = static_cast<int>(static_cast<int32_t>(args.Value(valueIndex++)));
  if (valueIndex > 99) return false;
  uint64_t v = args.Value(valueIndex);

  switch (kind) {
    case ArgKind::Str8: {
      const char* s = reinterpret_cast<const char*>(static_cast<uintptr_t>(v));
      *out += FormatText(ins, s ? s : "(null)", width, precision);
      return true;
    }
    case ArgKind::Str16: {
      const char16_t* s = reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(v));
      *out += FormatText(ins, s ? win32::Utf16ToUtf8(s) : std::string("(null)"), width, precision);
      return true;
    }
    case ArgKind::Char8:
      *out += FormatText(ins, std::string(1, static_cast<char>(v)), width, -1);
      return true;
    case ArgKind::Char16: {
      char16_t c = static_cast<char16_t>(v);
      *out += FormatText(ins, win32::Utf16ToUtf8(std::u16string_view(&c, 1)), width, -1);
      return true;
    }
    case ArgKind::Int32:
    case ArgKind::Int64:
    case ArgKind::Pointer: {
      // The format is built anew because the C library does not know prefixes such as I64:
      // "%1!08I64x!" becomes "%08llx".
      std::string spec = "%" + ins.flags;
      if (width >= 0) spec += std::to_string(width);
      if (precision >= 0) spec += "." + std::to_string(precision);
      char buf[128];
      if (kind == ArgKind::Pointer) {
        spec += "llX";
        // Without width and precision a pointer shows as 16 digits, 0x1A2B as 0000000000001A2B.
        if (width < 0 && precision < 0) spec = "%016llX";
        std::snprintf(buf, sizeof buf, spec.c_str(), static_cast<unsigned long long>(v));
      } else if (kind == ArgKind::Int64) {
        if (ins.length == "h" || ins.length == "hh") spec += ins.length;
        spec += "ll";
        spec += ins.conversion;
        std::snprintf(buf, sizeof buf, spec.c_str(), static_cast<long long>(v));
      } else {
        // Windows 'l' is 32 bits like int; 'h' and 'hh' narrow as in C.
        if (ins.length == "h" || ins.length == "hh") spec += ins.length;
        spec += ins.conversion;
        // Drops the upper half, whether it came from sign extension or from a wider array entry,
        // so -1 prints as -1.
        std::snprintf(buf, sizeof buf, spec.c_str(), static_cast<int>(static_cast<uint32_t>(v)));
      }
      *out += buf;
      return true;
    }
    default:
      return false;
  }
}

// Wraps every line (between hard breaks) at width code points, at a blank where there is one.
std::string WrapLines(const std::string& text, size_t width) {
  std::string result;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find("\r\n", start);
    bool last = end == std::string::npos;
    std::string line = text.substr(start, last ? std::string::npos : end - start);
    // width must not be 0, or head would be empty and line would never shrink; Expand calls this
    // only with another value.
    while (CodePoints(line) > width) {
      std::string head = FirstCodePoints(line, width);
      // "one two three" at width 8: head is "one two ", the cut falls at 7, and "three" is left.
      // The blank at the cut is dropped.
      size_t cut = head.rfind(' ');
      if (cut != std::string::npos && cut > 0) {
        result += line.substr(0, cut) + "\r\n";
        line = line.substr(cut + 1);
      } else {
        // No usable blank: the word is split. A blank at position 0 does not count, as it would
        // give an empty line.
        result += head + "\r\n";
        line = line.substr(head.size());
      }
    }
    result += line;
    if (last) break;
    result += "\r\n";
    start = end + 2;
  }
  return result;
}

// Expands the escapes and inserts of a message. Fails with a Win32 error code.
DWORD Expand(const std::string& text, DWORD flags, va_list* args, bool wide, std::string* out) {
  const bool ignoreInserts = (flags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0;
  // The low bits of the flags. 0 keeps the line breaks of the text; any other value turns them
  // into blanks, and all bits set does so without wrapping.
  const DWORD width = flags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
  Arguments arguments(args, (flags & FORMAT_MESSAGE_ARGUMENT_ARRAY) != 0);

  // First pass: the type of every argument, so that a va_list can be read in order.
  if (!ignoreInserts) {
    // This pass does not stop at "%0", so inserts behind it are checked and counted as well.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
      if (text[i] != '%') continue;
      char c = text[i + 1];
      if (c >= '1' && c <= '9') {
        Insert ins;
        if (!ParseInsert(text, i + 1, &ins)) return ERROR_INVALID_PARAMETER;
        ArgKind kind = KindOf(ins, wide);
        if (kind == ArgKind::Unknown) return ERROR_INVALID_PARAMETER;
        int index = ins.index;
        if (ins.widthStar) arguments.Note(index++, ArgKind::Int32);
        if (ins.precisionStar) arguments.Note(index++, ArgKind::Int32);
        if (index > 99) return ERROR_INVALID_PARAMETER;
        arguments.Note(index, kind);
        if (!args) return ERROR_INVALID_PARAMETER;
        i += ins.rawLength;
      } else {
        // Otherwise the second '%' of "%%1" would start an insert.
        ++i;  // an escape: skip its character
      }
    }
    arguments.ReadList();
  }

  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (width == 0) {
        result += c;
      } else {
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        result += ' ';
      }
      continue;
    }
    if (c != '%') {
      result += c;
      continue;
    }
    if (i + 1 >= text.size()) {
      result += '%';
      break;
    }
    char e = text[++i];
    // Ends the message; whatever follows is left out.
    if (e == '0') break;
    if (e >= '1' && e <= '9') {
      Insert ins;
      ParseInsert(text, i, &ins);
      if (ignoreInserts) {
        // The sequence is kept as written, while escapes such as %n are still expanded.
        result += '%';
        result += text.substr(i, ins.rawLength);
      } else if (!FormatInsert(ins, arguments, KindOf(ins, wide), &result)) {
        return ERROR_INVALID_PARAMETER;
      }
      i += ins.rawLength - 1;
      continue;
    }
    switch (e) {
      case 'n': result += "\r\n"; break;
      case 'r': result += '\r'; break;
      case 't': result += '\t'; break;
      case 'b': result += ' '; break;
      default: result += e; break;  // "% ", "%.", "%!", "%%" and anything else: the character
    }
  }
  // The line breaks of the text are blanks by now; CR LF pairs from %n and from arguments remain,
  // and WrapLines keeps them.
  if (width != 0 && width != FORMAT_MESSAGE_MAX_WIDTH_MASK) result = WrapLines(result, width);
  *out = std::move(result);
  return ERROR_SUCCESS;
}

std::mutex g_messageSourceLock;
win32::SystemMessageSource g_messageSource;

// The message definition the flags ask for, as UTF-8.
DWORD Source(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, bool wide, std::string* text) {
  const bool fromString = (flags & FORMAT_MESSAGE_FROM_STRING) != 0;
  const bool fromModule = (flags & FORMAT_MESSAGE_FROM_HMODULE) != 0;
  const bool fromSystem = (flags & FORMAT_MESSAGE_FROM_SYSTEM) != 0;
  if (fromString) {
    if (fromModule || fromSystem || !source) return ERROR_INVALID_PARAMETER;
    *text = wide ? win32::Utf16ToUtf8(static_cast<const char16_t*>(source)) : static_cast<const char*>(source);
    return ERROR_SUCCESS;
  }
  if (!fromModule && !fromSystem) return ERROR_INVALID_PARAMETER;
  // Modules carry no message tables on this platform.
  if (!fromSystem) return ERROR_RESOURCE_TYPE_NOT_FOUND;
  // Only the primary language counts, so every regional form of English is accepted.
  WORD primary = PRIMARYLANGID(languageId);
  if (primary != LANG_NEUTRAL && primary != LANG_ENGLISH) return ERROR_RESOURCE_LANG_NOT_FOUND;
  {
    // The source runs with the lock held, so it must not call SetSystemMessageSource or ask for a
    // system message itself. Null from it falls through to the built-in text.
    std::lock_guard<std::mutex> lock(g_messageSourceLock);
    if (g_messageSource) {
      if (const char* given = g_messageSource(messageId)) {
        *text = given;
        return ERROR_SUCCESS;
      }
    }
  }
  const char* found = win32::detail::SystemMessageText(messageId);
  if (!found) return ERROR_MR_MID_NOT_FOUND;
  *text = found;
  return ERROR_SUCCESS;
}

// Stores the text and returns its length without the 0. "Disk full" has 9 units: size 10 returns
// 9, size 9 fails and writes nothing. When the block is allocated here, buffer is the address of a
// pointer that receives it.
template <class Char>
DWORD Deliver(const std::basic_string<Char>& text, DWORD flags, Char* buffer, DWORD size) {
  const size_t units = text.size() + 1;
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    if (units * sizeof(Char) > kMaxAllocated) {
      SetLastError(ERROR_MORE_DATA);
      return 0;
    }
    size_t count = units > size ? units : size;
    // The block passes to the caller, who releases it with LocalFree.
    Char* block = static_cast<Char*>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, count * sizeof(Char)));
    if (!block) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    std::copy(text.begin(), text.end(), block);
    block[text.size()] = 0;
    *reinterpret_cast<Char**>(buffer) = block;
    return static_cast<DWORD>(text.size());
  }
  if (units > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

// ---------------------------------------------------------------------------------------------
// Message boxes.

int DefaultMessageBox(HWND, const char* text, const char* caption, UINT type) {
  std::fprintf(stderr, "[%s] %s\n", caption, text);
  std::fflush(stderr);
  return win32::MessageBoxDefaultButton(type);
}

std::mutex g_boxLock;
win32::MessageBoxHandler g_boxHandler;

int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  win32::MessageBoxHandler handler;
  {
    // The handler is copied so that it runs without the lock; a box opened from inside it would
    // otherwise deadlock.
    std::lock_guard<std::mutex> lock(g_boxLock);
    handler = g_boxHandler;
  }
  if (!text) text = "";
  if (!caption) caption = "Error";
  return handler ? handler(owner, text, caption, type) : DefaultMessageBox(owner, text, caption, type);
}

bool DebugOutputEnabled() {
  const char* v = std::getenv("ZR_DEBUG_OUTPUT");
  // Unset, empty and "0" mean off. The variable is read again on each call, so a change takes
  // effect at once.
  return v && *v && std::string(v) != "0";
}

}  // namespace

// FormatMessage reads its arguments in Expand; the two forms differ only at the edges.
DWORD FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPSTR lpBuffer,
                     DWORD nSize, va_list* Arguments) {
  if (!lpBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string text;
  DWORD error = Source(dwFlags, lpSource, dwMessageId, dwLanguageId, false, &text);
  std::string out;
  if (error == ERROR_SUCCESS) error = Expand(text, dwFlags, Arguments, false, &out);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return 0;
  }
  return Deliver<char>(out, dwFlags, lpBuffer, nSize);
}

DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPWSTR lpBuffer,
                     DWORD nSize, va_list* Arguments) {
  if (!lpBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string text;
  DWORD error = Source(dwFlags, lpSource, dwMessageId, dwLanguageId, true, &text);
  std::string out;
  if (error == ERROR_SUCCESS) error = Expand(text, dwFlags, Arguments, true, &out);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return 0;
  }
  // Converted before delivery, so nSize and the result count UTF-16 units.
  return Deliver<char16_t>(win32::Utf8ToUtf16(out), dwFlags, lpBuffer, nSize);
}

namespace win32 {

// Returns the handler it replaces so that the caller can put it back; an empty one restores the
// output to stderr.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard<std::mutex> lock(g_boxLock);
  MessageBoxHandler previous = std::move(g_boxHandler);
  g_boxHandler = std::move(handler);
  return previous;
}

SystemMessageSource SetSystemMessageSource(SystemMessageSource source) {
  std::lock_guard<std::mutex> lock(g_messageSourceLock);
  SystemMessageSource previous = std::move(g_messageSource);
  g_messageSource = std::move(source);
  return previous;
}

int MessageBoxDefaultButton(UINT type) {
  // Row n belongs to box type n, so the order of the rows must not change.
  static const std::vector<int> kButtons[] = {
      {IDOK},                            // MB_OK
      {IDOK, IDCANCEL},                  // MB_OKCANCEL
      {IDABORT, IDRETRY, IDIGNORE},      // MB_ABORTRETRYIGNORE
      {IDYES, IDNO, IDCANCEL},           // MB_YESNOCANCEL
      {IDYES, IDNO},                     // MB_YESNO
      {IDRETRY, IDCANCEL},               // MB_RETRYCANCEL
      {IDCANCEL, IDTRYAGAIN, IDCONTINUE} // MB_CANCELTRYCONTINUE
  };
  UINT kind = type & MB_TYPEMASK;
  const std::vector<int>& buttons = kind < 7 ? kButtons[kind] : kButtons[0];
  // MB_YESNO with the second button as default gives index 1 and so IDNO. An index past the row,
  // such as a fourth button, falls back to the first.
  size_t index = (type & MB_DEFMASK) >> 8;
  return index < buttons.size() ? buttons[index] : buttons[0];
}

}  // namespace win32

int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  return ShowMessageBox(hWnd, lpText, lpCaption, uType);
}

int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
  std::string text = lpText ? win32::Utf16ToUtf8(lpText) : std::string();
  std::string caption = lpCaption ? win32::Utf16ToUtf8(lpCaption) : std::string();
  // A null caption stays null, so that ShowMessageBox puts "Error" in its place; an empty one
  // stays empty.
  return ShowMessageBox(hWnd, text.c_str(), lpCaption ? caption.c_str() : nullptr, uType);
}

// The language id has no effect.
int MessageBoxExA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType, WORD) {
  return MessageBoxA(hWnd, lpText, lpCaption, uType);
}

int MessageBoxExW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType, WORD) {
  return MessageBoxW(hWnd, lpText, lpCaption, uType);
}

void OutputDebugStringA(LPCSTR lpOutputString) {
  if (!lpOutputString || !DebugOutputEnabled()) return;
  std::fputs(lpOutputString, stderr);
  std::fflush(stderr);
}

void OutputDebugStringW(LPCWSTR lpOutputString) {
  // Tested here as well to spare the conversion while output is off.
  if (!lpOutputString || !DebugOutputEnabled()) return;
  OutputDebugStringA(win32::Utf16ToUtf8(lpOutputString).c_str());
}

