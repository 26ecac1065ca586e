/*
 * Expands a naming template such as "trip/<DATE>_<NUM>" into a file name or relative path.
 * ApplySettings configures the generators and caches the computer and user names; until it has run
 * once in the process, those two tags give nothing. Expand then splits the template into plain
 * text and tags, asks the matching generator for each tag's text, and collects everything in a
 * builder that enforces the file system's length limits. The counters move on once at the end of
 * each expansion, so one processor yields a running series over successive calls.
 */
#include "core/naming_template.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/exception.h"
#include "text/message_catalogue.h"
#include "text/value_format.h"
#include "win32/sysinfo.h"

namespace {

[[noreturn]] void ThrowNotImplemented() { throw CZRException(GetMessageText(123)); }

// One cache for the whole process, shared by all processors. Once filled it is not read again from
// the system, so a later change of the name goes unnoticed.
CString& ComputerNameCache() {
  static CString name;
  return name;
}
CString& UserNameCache() {
  static CString name;
  return name;
}

// The character `offset` places after `first` (character codes of any range wrap to a byte).
char CharAt(int first, ULONGLONG offset) { return char(UINT(first) + UINT(offset)); }

// Changes ASCII letters only, whatever the locale; other bytes pass through unchanged.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// The length of the UTF-8 sequence that starts with the byte.
int SequenceLength(unsigned char lead) {
  // A stray continuation byte (0x80 to 0xBF) counts as one byte, so a walk over malformed text
  // still moves forward.
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// What a file system takes: bytes of one name component, and of a whole path.
constexpr int kMaxComponent = NAME_MAX;
// PATH_MAX includes the terminating null, which the built name does not count.
constexpr size_t kMaxPath = PATH_MAX - 1;

// Builds a name within those limits: what does not fit into its component (or into the path)
// is left out, never a part of a character.
class CNameBuilder {
 public:
  // The limits carry over from call to call, since one component may be built from several tokens.
  // With a limit of 255 and 250 bytes used, two-byte characters fit twice; the third marks the
  // component full, and text is then skipped up to the next '/', which opens a fresh component. A
  // full path, in contrast, ends all appending for good.
  void Append(const char* text, size_t n) {
    size_t i = 0;
    while (i < n && !m_bPathFull) {
      if (text[i] == '/') {
        if (m_name.size() + 1 > kMaxPath) {
          m_bPathFull = true;
          break;
        }
        m_name += '/';
        m_nComponent = 0;
        m_bComponentFull = false;
        ++i;
        continue;
      }
      if (m_bComponentFull) {
        const void* slash = std::memchr(text + i, '/', n - i);
        i = slash ? size_t(static_cast<const char*>(slash) - text) : n;
        continue;
      }
      // The bound by n - i keeps a sequence cut off at the end of the text from being read past
      // its end.
      const size_t len = std::min(size_t(SequenceLength(static_cast<unsigned char>(text[i]))), n - i);
      // Neither limit branch advances i: the next turn of the loop sees the flag and skips or
      // stops.
      if (m_nComponent + len > size_t(kMaxComponent)) {
        m_bComponentFull = true;
      } else if (m_name.size() + len > kMaxPath) {
        m_bPathFull = true;
      } else {
        m_name.append(text + i, len);
        m_nComponent += len;
        i += len;
      }
    }
  }
  void Append(const CString& text) { Append(text.GetString(), size_t(text.GetLength())); }
  // Nothing more goes into the current component until a '/'.
  bool ComponentFull() const { return m_bComponentFull || m_bPathFull; }
  CString Take() const { return CString(m_name.data(), int(m_name.size())); }

 private:
  std::string m_name;
  size_t m_nComponent = 0;
  bool m_bComponentFull = false;
  bool m_bPathFull = false;
};

// The high bit means the key is down now; the low bit, a press since an earlier call, is ignored.
bool IsHeld(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

// The layout's name of a key: GetKeyNameText of its scan code, with the extended flag for the
// keys that have one (so that the cursor keys are not named after the keypad).
CString KeyName(UINT vk) {
  const UINT scan = MapVirtualKeyA(vk, MAPVK_VK_TO_VSC_EX);
  // GetKeyNameText takes the scan code in bits 16 to 23 and the extended flag in bit 24. The left
  // arrow's 0xE04B becomes 0x014B0000.
  const LONG lParam = LONG((scan & 0xFF) << 16 | ((scan & 0xFF00) == 0xE000 ? 1u << 24 : 0));
  char name[64] = {};
  GetKeyNameTextA(lParam, name, int(sizeof(name)));
  return name;
}

}  // namespace

CString GetHeldKeysText() {
  CString text;
  static const int kModifiers[] = {VK_CONTROL, VK_SHIFT, VK_MENU};
  for (int vk : kModifiers)
    if (IsHeld(vk)) text += KeyName(UINT(vk)) + "+";
  for (int vk = 1; vk <= 254; ++vk) {
    switch (vk) {
      // The modifiers were handled above; their left and right variants would name the same held
      // key again.
      case VK_SHIFT: case VK_CONTROL: case VK_MENU:
      case VK_LSHIFT: case VK_RSHIFT: case VK_LCONTROL: case VK_RCONTROL: case VK_LMENU: case VK_RMENU:
        continue;
      default: break;
    }
    if (IsHeld(vk)) text += KeyName(UINT(vk)) + ",";
  }
  // Each name added one separator, '+' or ',', so exactly one character is left over at the end.
  if (!text.IsEmpty()) text.Truncate(text.GetLength() - 1);
  return text;
}

const CZRStringDepository& GetNamingTagTable() {
  static const CZRStringDepository table{
      {ZR_TAG_NUM, "<NUM>"},       {ZR_TAG_ALPHA, "<ALPHA>"},       {ZR_TAG_ALPHANUM, "<ALPHANUM>"},
      {ZR_TAG_DATE, "<DATE>"},     {ZR_TAG_TIME, "<TIME>"},         {ZR_TAG_SRC, "<SRC>"},
      {ZR_TAG_TIMER, "<TIMER>"},   {ZR_TAG_COMPUTER, "<COMPUTER>"}, {ZR_TAG_USER, "<USER>"},
      {ZR_TAG_KEY, "<KEY>"},
  };
  return table;
}

// Entries 0 and 1 are dates, 2 to 5 are times; ApplySettings relies on this order when it turns
// its settings into table keys.
const CZRStringDepository& GetNamingFormatTable() {
  static const CZRStringDepository table{
      {0, "%A, %B %d, %Y"}, {1, "%a, %b %d, %y"}, {2, "%#H-%M-%S"},
      {3, "%#H-%M"},        {4, "%#I-%M-%S %p"},  {5, "%#I-%M %p"},
  };
  return table;
}

// ---- CZRNumberingGenerator ----

CZRNumberingGenerator::CZRNumberingGenerator(int mode) : m_nMode(mode) {}
CZRNumberingGenerator::~CZRNumberingGenerator() = default;

bool CZRNumberingGenerator::Advance() {
  m_nCounter = INT32(UINT(m_nCounter) + UINT(m_nStep));  // wraps instead of overflowing
  return true;
}

CString CZRNumberingGenerator::Generate() {
  CString result;
  if (m_nMode == decimal) {
    result.Format("%d", m_nCounter);
  } else {
    // Letters and digits of a negative counter: the magnitude behind a '-'.
    const bool negative = m_nCounter < 0;
    // Widened before negating, because the magnitude of -2147483648 does not fit an INT32.
    ULONGLONG n = negative ? ULONGLONG(-LONGLONG(m_nCounter)) : ULONGLONG(m_nCounter);
    // The range may be given in either order; counting starts from the lower character.
    const int l0 = std::min(m_chFirstLetter, m_chLastLetter);
    const ULONGLONG letterCount = ULONGLONG(std::abs(LONGLONG(m_chLastLetter) - m_chFirstLetter)) + 1;
    CString digits;
    if (m_nMode == letters) {
      // Division by 1 would never bring n to 0 in the loop below, so a single letter is repeated
      // instead: counter 2 with 'a' gives "aaa".
      if (letterCount == 1) {
        // The letter counter + 1 times, as far as a name takes.
        const ULONGLONG room = ULONGLONG(kMaxComponent - (negative ? 1 : 0));
        digits = CString(char(l0), int(std::min(n + 1, room)));
      } else {
        // Plain positional notation in which the first letter is zero: with a to z, 0 gives "a",
        // 25 gives "z" and 26 gives "ba".
        do {
          digits.Insert(0, CharAt(l0, n % letterCount));
          n /= letterCount;
        } while (n >= 1);
      }
    } else {
      const int d0 = std::min(m_chFirstDigit, m_chLastDigit);
      const ULONGLONG g = ULONGLONG(std::abs(LONGLONG(m_chLastDigit) - m_chFirstDigit)) + 1;
      const ULONGLONG h = g + letterCount;
      // Digits come first in the combined alphabet. With 0 to 9 and a to z the base is 36, so 46
      // leaves remainder 10, the letter 'a', then 1: "1a".
      do {
        ULONGLONG r = n % h;
        digits.Insert(0, r < g ? CharAt(d0, r) : CharAt(l0, r - g));
        n /= h;
      } while (n != 0);
    }
    if (m_bUpperCase)
      for (int i = 0; i < digits.GetLength(); ++i) digits.SetAt(i, Upper(digits[i]));
    result = negative ? "-" + digits : digits;
  }
  // The padding template sets the width and supplies the leading characters: "0000" turns 42 into
  // "0042". A longer result such as 12345 is cut to "1234" unless m_bKeepLonger is set. An empty
  // template turns padding off.
  const int p = m_strPadding.GetLength();
  if (p > 0 && !(m_bKeepLonger && result.GetLength() >= p)) {
    if (result.GetLength() > p)
      result = result.Left(p);
    else  // padded only as far as a name takes, so that the number stays whole
      result = m_strPadding.Left(std::max(std::min(p, kMaxComponent) - result.GetLength(), 0)) + result;
  }
  return result;
}

// ---- CZRDateGenerator ----

CZRDateGenerator::CZRDateGenerator() = default;
CZRDateGenerator::~CZRDateGenerator() = default;

CString CZRDateGenerator::Generate() {
  return CTime::GetCurrentTime().Format(GetNamingFormatTable().GetString(m_nFormat));
}

// ---- CZRTagParser ----

CZRTagParser::CZRTagParser() { m_tags.InitHashTable(257); }
CZRTagParser::~CZRTagParser() = default;

bool CZRTagParser::AddTag(LPCSTR tag, int number) {
  m_tags.SetAt(CZRStringMapKey(tag), number);
  return true;
}

void CZRTagParser::SetText(LPCSTR text) {
  m_strText = text;
  m_nPos = 0;
}

// Tags are looked up with their angle brackets, as they were added.
int CZRTagParser::FindTag(LPCSTR text) const {
  int number;
  return m_tags.Lookup(CZRStringMapKey(text), number) ? number : -1;
}

// Returns 0 at the end, 1 for plain text and 2 for a known tag. "a<NUM>b" gives "a", "<NUM>" and
// "b". An unknown tag comes back as text, brackets included, and so does a '<' that is never
// closed, together with the rest of the template.
int CZRTagParser::NextToken(CString& text, int& number) {
  number = -1;
  const int length = m_strText.GetLength();
  if (m_nPos >= length) return 0;
  int end;
  if (m_strText[m_nPos] != '<') {
    end = m_strText.Find('<', m_nPos);
    if (end < 0) end = length;
    text = m_strText.Mid(m_nPos, end - m_nPos);
    m_nPos = end;
    return 1;
  }
  end = m_strText.Find('>', m_nPos + 1);
  end = end < 0 ? length : end + 1;
  text = m_strText.Mid(m_nPos, end - m_nPos);
  m_nPos = end;
  number = FindTag(text);
  return number >= 0 ? 2 : 1;
}

// ---- CZRNamingTemplateProcessor ----

CZRNamingTemplateProcessor::CZRNamingTemplateProcessor() {
  m_date.m_nFormat = 0;
  m_time.m_nFormat = 2;
}

CZRNamingTemplateProcessor::~CZRNamingTemplateProcessor() = default;

CString CZRNamingTemplateProcessor::GetCachedComputerName() { return ComputerNameCache(); }
CString CZRNamingTemplateProcessor::GetCachedUserName() { return UserNameCache(); }

bool CZRNamingTemplateProcessor::ApplySettings(const CZRNamingSettings& s) {
  if (s.dateFormat != 0 && s.dateFormat != 1) ThrowNotImplemented();
  m_date.m_nFormat = s.dateFormat;
  if (s.timeFormat < 0 || s.timeFormat > 3) ThrowNotImplemented();
  // Time formats start at entry 2 of the format table, so settings 0 to 3 select entries 2 to 5.
  m_time.m_nFormat = s.timeFormat + 2;
  m_nCaseOption = s.caseOption;
  m_alpha.m_bUpperCase = s.alphaUpperCase;
  m_alphaNum.m_bUpperCase = s.alphaNumUpperCase;
  m_num.m_strPadding = s.numPadding ? s.numPaddingTemplate : CString();
  // Without padding the flag can stay as it was: an empty template means Generate does not look at
  // it.
  if (s.numPadding) m_num.m_bKeepLonger = s.numKeepLonger;
  m_alpha.m_strPadding = s.alphaPadding ? s.alphaPaddingTemplate : CString();
  m_alphaNum.m_strPadding = s.alphaNumPadding ? s.alphaNumPaddingTemplate : CString();
  m_num.m_nStep = s.numStep;
  m_alpha.m_nStep = s.alphaStep;
  m_alphaNum.m_nStep = s.alphaNumStep;
  m_num.SetCounter(s.numStart);
  m_alpha.SetCounter(s.alphaStart);
  m_alphaNum.SetCounter(s.alphaNumStart);
  m_alpha.m_chFirstLetter = s.alphaFirstLetter;
  m_alpha.m_chLastLetter = s.alphaLastLetter;
  m_alphaNum.m_chFirstLetter = s.alphaNumFirstLetter;
  m_alphaNum.m_chLastLetter = s.alphaNumLastLetter;
  m_alphaNum.m_chFirstDigit = s.alphaNumFirstDigit;
  m_alphaNum.m_chLastDigit = s.alphaNumLastDigit;
  if (ComputerNameCache().IsEmpty()) {
    // Room for 15 characters and the null, the NetBIOS name limit. If the call fails the cache
    // stays empty, and the next ApplySettings tries again.
    char name[16] = {};
    DWORD size = sizeof(name);
    if (GetComputerNameA(name, &size)) ComputerNameCache() = name;
  }
  if (UserNameCache().IsEmpty()) {
    char name[257] = {};
    DWORD size = sizeof(name);
    if (GetUserNameA(name, &size)) UserNameCache() = name;
  }
  // The timer tag counts from here, so applying settings again restarts it.
  m_nTimerStart = _time64(nullptr);
  return true;
}

CString CZRNamingTemplateProcessor::ApplyCase(LPCSTR text) const {
  CString s(text);
  switch (m_nCaseOption) {
    case 0:
      return s;
    case 1:
      return s.MakeUpper();
    case 2:
      return s.MakeLower();
    case 3: {
      CString out;
      // Swaps the case of each character, "aB1" becoming "Ab1". It steps by whole UTF-8 sequences,
      // so a letter of several bytes is converted in one piece.
      for (int i = 0; i < s.GetLength();) {
        int n = std::min(SequenceLength(static_cast<unsigned char>(s[i])), s.GetLength() - i);
        CString ch = s.Mid(i, n), lower = ch, upper = ch;
        lower.MakeLower();
        upper.MakeUpper();
        if (lower == ch)
          out += upper;
        else if (upper == ch)
          out += lower;
        else
          out += ch;
        i += n;
      }
      return out;
    }
    default:
      ThrowNotImplemented();
  }
}

CString CZRNamingTemplateProcessor::Expand(LPCSTR templateText, LPCSTR sourceName) {
  // An empty template returns before the counters advance, so it uses up no number.
  if (!templateText || !*templateText) return CString();
  CString source = ApplyCase(sourceName);
  // Separators in the source name become underscores, so only the template decides on folders:
  // "out/<SRC>" with "a/b" gives "out/a_b".
  source.Replace('/', '_');
  source.Replace('\\', '_');
  CZRTagParser parser;
  for (int tag = 0; tag < ZR_TAG_COUNT; ++tag) {
    // A tag masked out here is unknown to the parser and so stays in the name literally.
    if (m_dwTagMask & (1u << tag)) parser.AddTag(GetNamingTagTable().GetString(tag), tag);
  }
  parser.SetText(templateText);
  CNameBuilder result;
  CString token;
  int number;
  for (int kind; (kind = parser.NextToken(token, number)) != 0;) {
    if (kind == 1) {
      result.Append(token);
      continue;
    }
    switch (number) {
      case ZR_TAG_NUM: result.Append(m_num.Generate()); break;
      case ZR_TAG_ALPHA: result.Append(m_alpha.Generate()); break;
      case ZR_TAG_ALPHANUM: result.Append(m_alphaNum.Generate()); break;
      case ZR_TAG_DATE: result.Append(m_date.Generate()); break;
      case ZR_TAG_TIME: result.Append(m_time.Generate()); break;
      case ZR_TAG_SRC:
        if (!result.ComponentFull()) result.Append(source);  // it holds no '/'
        break;
      // The clock has whole seconds, scaled to the milliseconds the formatter takes.
      case ZR_TAG_TIMER: result.Append(FormatElapsedMs((_time64(nullptr) - m_nTimerStart) * 1000)); break;
      case ZR_TAG_COMPUTER: result.Append(ComputerNameCache()); break;
      case ZR_TAG_USER: result.Append(UserNameCache()); break;
      case ZR_TAG_KEY: result.Append(GetHeldKeysText()); break;
      default: result.Append(token); break;
    }
  }
  // All three advance, whether or not their tags occurred. Doing it only now makes a tag used
  // twice in one template give the same value both times.
  m_num.Advance();
  m_alpha.Advance();
  m_alphaNum.Advance();
  return result.Take();
}
