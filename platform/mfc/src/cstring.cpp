// CStringT members for both widths (explicitly instantiated below).
#include <afxstr.h>

#include <algorithm>
#include <cstdint>

namespace {

// Implements narrow and wide strings once over the standard string m_s, converting text of the
// other width between UTF-8 and UTF-16 as it comes in. Lengths and positions are ints that count
// code units, not characters. Element access, buffer and length calls and Tokenize throw on a bad
// argument, while extraction, insertion and deletion clamp it and searches answer -1. Whoever
// writes through GetBuffer calls ReleaseBuffer afterwards, so that the stored size matches the
// text again.
std::string FromOther(const char16_t* p, size_t n) { return win32::Utf16ToUtf8(std::u16string_view(p, n)); }
std::u16string FromOther(const char* p, size_t n) { return win32::Utf8ToUtf16(std::string_view(p, n)); }

template <class C>
size_t BoundedLength(const C* p, int length) {
  if (!p || length <= 0) return 0;
  size_t n = 0;
  while (n < size_t(length) && p[n]) ++n;
  return n;
}

// The scan ends at the set's terminator, so a zero character never counts as a member; the span
// functions depend on that. A null set has no members.
template <class C>
bool InSet(const C* set, C ch) {
  if (!set) return false;
  for (; *set; ++set)
    if (*set == ch) return true;
  return false;
}

// Covers only the space and codes 9 to 13. Bytes of a multi-byte UTF-8 character never match, so
// trimming cannot cut into one.
bool IsSpace(char32_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Length of the character starting at s[i]: a whole UTF-8 sequence or surrogate pair when
// complete, else one unit.
size_t CharUnits(const std::string& s, size_t i) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  // The lead byte tells the length: 0xE2 lies between 0xE0 and 0xEF and so announces 3 bytes.
  size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  if (i + need > s.size()) return 1;
  // Each following byte must have the form 10xxxxxx; otherwise the lead byte counts alone, and a
  // caller stepping by the result still advances.
  for (size_t k = 1; k < need; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  return need;
}
size_t CharUnits(const std::u16string& s, size_t i) {
  if (s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) return 2;
  return 1;
}

}  // namespace

template <class C>
CStringT<C>::CStringT(PCXSTR p, int length) {
  if (p && length > 0) m_s.assign(p, size_t(length));
}

template <class C>
CStringT<C>::CStringT(PCYSTR p) {
  if (p) m_s = FromOther(p, std::char_traits<YCHAR>::length(p));
}

template <class C>
CStringT<C>::CStringT(PCYSTR p, int length) {
  if (p && length > 0) m_s = FromOther(p, size_t(length));
}

template <class C>
CStringT<C>::CStringT(const CStringT<YCHAR>& other) : CStringT(other.GetString(), other.GetLength()) {}

template <class C>
CStringT<C>& CStringT<C>::operator=(PCYSTR p) {
  if (p) m_s = FromOther(p, std::char_traits<YCHAR>::length(p));
  else m_s.clear();
  return *this;
}

template <class C>
CStringT<C>& CStringT<C>::operator=(const CStringT<YCHAR>& other) {
  // Passing the length keeps zero characters inside the text, which the pointer overload would
  // stop at.
  m_s = FromOther(other.GetString(), size_t(other.GetLength()));
  return *this;
}

template <class C>
C CStringT<C>::GetAt(int i) const {
  // The index equal to the length is allowed and reads the terminator: on "abc", 3 gives 0 and 4
  // throws.
  if (i < 0 || size_t(i) > m_s.size()) AfxThrowInvalidArgException();
  return m_s.c_str()[i];
}

template <class C>
void CStringT<C>::SetAt(int i, C ch) {
  // Stricter than GetAt, since the terminator must not be overwritten.
  if (i < 0 || size_t(i) >= m_s.size()) AfxThrowInvalidArgException();
  m_s[size_t(i)] = ch;
}

template <class C>
typename CStringT<C>::PXSTR CStringT<C>::GetBuffer(int minLength) {
  if (minLength < 0) AfxThrowInvalidArgException();
  // Only ever grows, padding with zeros that count towards the size until ReleaseBuffer cuts them.
  // Any later change of size may move the block and invalidate the returned pointer.
  if (size_t(minLength) > m_s.size()) m_s.resize(size_t(minLength));
  return m_s.data();
}

template <class C>
typename CStringT<C>::PXSTR CStringT<C>::GetBufferSetLength(int length) {
  if (length < 0) AfxThrowInvalidArgException();
  m_s.resize(size_t(length));
  return m_s.data();
}

template <class C>
void CStringT<C>::ReleaseBuffer(int newLength) {
  // A negative length means "up to the first zero". After GetBuffer(10) on "abc" and writing
  // "hello" with its terminator, the size drops from 10 to 5.
  size_t n = newLength < 0 ? std::char_traits<C>::length(m_s.c_str()) : size_t(newLength);
  // A length beyond the current size is ignored, so this call never lengthens the string.
  if (n < m_s.size()) m_s.resize(n);
}

template <class C>
void CStringT<C>::Truncate(int length) {
  if (length < 0 || size_t(length) > m_s.size()) AfxThrowInvalidArgException();
  m_s.resize(size_t(length));
}

template <class C>
void CStringT<C>::SetString(PCXSTR p, int length) {
  if (length < 0) AfxThrowInvalidArgException();
  if (!p || length == 0) m_s.clear();
  else m_s.assign(p, size_t(length));
}

template <class C>
void CStringT<C>::Append(PCXSTR p, int length) {
  if (length < 0) AfxThrowInvalidArgException();
  if (p && length > 0) m_s.append(p, size_t(length));
}

template <class C>
void CStringT<C>::FormatV(PCXSTR fmt, va_list args) {
  // The formatting is finished before m_s is assigned, so arguments may point into this string's
  // own text.
  m_s = win32::FormatV(fmt, args);
}

template <class C>
void CStringT<C>::AppendFormatV(PCXSTR fmt, va_list args) {
  m_s += win32::FormatV(fmt, args);
}

template <class C>
void CStringT<C>::FormatRaw(PCXSTR fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  FormatV(fmt, ap);
  va_end(ap);
}

template <class C>
void CStringT<C>::AppendFormatRaw(PCXSTR fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  AppendFormatV(fmt, ap);
  va_end(ap);
}

template <class C>
CStringT<C> CStringT<C>::Left(int count) const {
  if (count <= 0) return CStringT();
  return CStringT(m_s.data(), int(std::min(size_t(count), m_s.size())));
}

template <class C>
CStringT<C> CStringT<C>::Mid(int first) const {
  // Without the max, a negative first would enlarge the count. A first beyond the end gives a
  // negative count, which the other overload turns into an empty result.
  return Mid(first, GetLength() - std::max(first, 0));
}

template <class C>
CStringT<C> CStringT<C>::Mid(int first, int count) const {
  // The count is not reduced when first is raised to 0: Mid(-2, 3) of "abcdef" is "abc".
  if (first < 0) first = 0;
  if (count < 0) count = 0;
  int64_t len = int64_t(m_s.size());
  if (first >= len || count == 0) return CStringT();
  // Comparing with the remaining length avoids adding first and count, which could overflow an
  // int. With length 6, first 4 and count 10, n is 2.
  int64_t n = std::min<int64_t>(count, len - first);
  return CStringT(m_s.data() + first, int(n));
}

template <class C>
CStringT<C> CStringT<C>::Right(int count) const {
  if (count <= 0) return CStringT();
  size_t n = std::min(size_t(count), m_s.size());
  return CStringT(m_s.data() + (m_s.size() - n), int(n));
}

template <class C>
CStringT<C> CStringT<C>::SpanIncluding(PCXSTR set) const {
  size_t n = 0;
  while (n < m_s.size() && InSet(set, m_s[n])) ++n;
  return Left(int(n));
}

template <class C>
CStringT<C> CStringT<C>::SpanExcluding(PCXSTR set) const {
  // The test for zero is needed here because InSet answers false for it, and the span would
  // otherwise run past an embedded zero.
  size_t n = 0;
  while (n < m_s.size() && m_s[n] && !InSet(set, m_s[n])) ++n;
  return Left(int(n));
}

// The caller passes the same start variable back until it becomes -1; a further call with -1
// throws. For "a,b" and ",", start goes from 0 to 2 with "a", to 4 with "b", then to -1 with an
// empty string.
template <class C>
CStringT<C> CStringT<C>::Tokenize(PCXSTR delimiters, int& start) const {
  if (start < 0) AfxThrowInvalidArgException();
  size_t len = m_s.size();
  // With no delimiters the whole rest is one token, and start is left at the end so that the next
  // call finishes with -1.
  if (!delimiters || !*delimiters) {
    if (size_t(start) < len) {
      CStringT r = Mid(start);
      start = int(len);
      return r;
    }
    start = -1;
    return CStringT();
  }
  // Runs of delimiters are skipped here, so "a,,b" yields two tokens and never an empty one in
  // between.
  size_t pos = size_t(start);
  while (pos < len && InSet(delimiters, m_s[pos])) ++pos;
  if (pos >= len) {
    start = -1;
    return CStringT();
  }
  size_t end = pos;
  while (end < len && !InSet(delimiters, m_s[end])) ++end;
  start = int(end + 1 > len ? len + 1 : end + 1);
  return CStringT(m_s.data() + pos, int(end - pos));
}

template <class C>
int CStringT<C>::Find(C ch, int start) const {
  if (start < 0 || size_t(start) >= m_s.size()) return -1;
  size_t k = m_s.find(ch, size_t(start));
  return k == std::basic_string<C>::npos ? -1 : int(k);
}

template <class C>
int CStringT<C>::Find(PCXSTR sub, int start) const {
  // Unlike the character search, a start equal to the length is accepted; an empty sub is found
  // there.
  if (!sub || start < 0 || size_t(start) > m_s.size()) return -1;
  size_t k = m_s.find(sub, size_t(start));
  return k == std::basic_string<C>::npos ? -1 : int(k);
}

template <class C>
int CStringT<C>::ReverseFind(C ch) const {
  size_t k = m_s.rfind(ch);
  return k == std::basic_string<C>::npos ? -1 : int(k);
}

template <class C>
int CStringT<C>::FindOneOf(PCXSTR set) const {
  if (!set) return -1;
  for (size_t i = 0; i < m_s.size(); ++i)
    if (m_s[i] && InSet(set, m_s[i])) return int(i);
  return -1;
}

template <class C>
int CStringT<C>::Replace(C oldCh, C newCh) {
  int n = 0;
  // Replacing a character by itself reports 0, even when the character occurs.
  if (oldCh == newCh) return 0;
  for (auto& c : m_s)
    if (c == oldCh) {
      c = newCh;
      ++n;
    }
  return n;
}

template <class C>
int CStringT<C>::Replace(PCXSTR oldText, PCXSTR newText) {
  size_t oldLen = StringLength(oldText);
  if (oldLen == 0) return 0;
  // Both texts may point into this string: the replacement is copied here, and m_s stays unchanged
  // until the swap at the end.
  std::basic_string<C> repl = newText ? newText : std::basic_string<C>();
  std::basic_string<C> out;
  int n = 0;
  size_t pos = 0;
  for (;;) {
    size_t k = m_s.find(oldText, pos, oldLen);
    if (k == std::basic_string<C>::npos) break;
    out.append(m_s, pos, k - pos);
    out += repl;
    // The search goes on behind the match in the old text, so inserted text is never searched.
    // Replacing "aa" by "b" in "aaa" gives "ba" and a count of 1.
    pos = k + oldLen;
    ++n;
  }
  if (n) {
    out.append(m_s, pos, std::basic_string<C>::npos);
    m_s.swap(out);
  }
  return n;
}

template <class C>
int CStringT<C>::Remove(C ch) {
  size_t before = m_s.size();
  // std::remove only moves the kept characters forward; erase then cuts the leftover tail.
  m_s.erase(std::remove(m_s.begin(), m_s.end(), ch), m_s.end());
  return int(before - m_s.size());
}

template <class C>
int CStringT<C>::Insert(int index, C ch) {
  // An index out of range is pulled to the nearest end, so a negative one prepends and a large one
  // appends.
  index = std::clamp(index, 0, GetLength());
  m_s.insert(size_t(index), 1, ch);
  return GetLength();
}

template <class C>
int CStringT<C>::Insert(int index, PCXSTR text) {
  index = std::clamp(index, 0, GetLength());
  if (text) m_s.insert(size_t(index), text);
  return GetLength();
}

template <class C>
int CStringT<C>::Delete(int index, int count) {
  if (index < 0) index = 0;
  // The index check is required because erase throws beyond the end; a count that is too large
  // just deletes the rest.
  if (count > 0 && size_t(index) < m_s.size()) m_s.erase(size_t(index), size_t(count));
  return GetLength();
}

template <class C>
CStringT<C>& CStringT<C>::TrimLeft() {
  size_t n = 0;
  while (n < m_s.size() && IsSpace(char32_t(m_s[n]))) ++n;
  m_s.erase(0, n);
  return *this;
}

template <class C>
CStringT<C>& CStringT<C>::TrimLeft(C ch) {
  size_t n = 0;
  while (n < m_s.size() && m_s[n] == ch) ++n;
  m_s.erase(0, n);
  return *this;
}

template <class C>
CStringT<C>& CStringT<C>::TrimLeft(PCXSTR set) {
  size_t n = 0;
  while (n < m_s.size() && InSet(set, m_s[n])) ++n;
  m_s.erase(0, n);
  return *this;
}

template <class C>
CStringT<C>& CStringT<C>::TrimRight() {
  size_t n = m_s.size();
  while (n > 0 && IsSpace(char32_t(m_s[n - 1]))) --n;
  m_s.resize(n);
  return *this;
}

template <class C>
CStringT<C>& CStringT<C>::TrimRight(C ch) {
  size_t n = m_s.size();
  while (n > 0 && m_s[n - 1] == ch) --n;
  m_s.resize(n);
  return *this;
}

template <class C>
CStringT<C>& CStringT<C>::TrimRight(PCXSTR set) {
  size_t n = m_s.size();
  while (n > 0 && InSet(set, m_s[n - 1])) --n;
  m_s.resize(n);
  return *this;
}

template <class C>
CStringT<C>& CStringT<C>::Trim() {
  // With the right end cut first, the left erase has fewer characters to move.
  return TrimRight().TrimLeft();
}
template <class C>
CStringT<C>& CStringT<C>::Trim(C ch) {
  return TrimRight(ch).TrimLeft(ch);
}
template <class C>
CStringT<C>& CStringT<C>::Trim(PCXSTR set) {
  return TrimRight(set).TrimLeft(set);
}

template <class C>
CStringT<C>& CStringT<C>::MakeUpper() {
  m_s = win32::ToUpper(std::basic_string_view<C>(m_s));
  return *this;
}

template <class C>
CStringT<C>& CStringT<C>::MakeLower() {
  m_s = win32::ToLower(std::basic_string_view<C>(m_s));
  return *this;
}

template <class C>
CStringT<C>& CStringT<C>::MakeReverse() {
  std::basic_string<C> out(m_s.size(), C(0));
  size_t w = m_s.size();
  for (size_t i = 0; i < m_s.size();) {
    size_t n = CharUnits(m_s, i);
    // The source is read forwards and the result filled from its end, one whole character at a
    // time. For bytes 61 C3 A9, w goes 3, 2, 0 and the result is C3 A9 61, with the two-byte
    // character intact.
    w -= n;
    std::copy(m_s.begin() + std::ptrdiff_t(i), m_s.begin() + std::ptrdiff_t(i + n), out.begin() + std::ptrdiff_t(w));
    i += n;
  }
  m_s.swap(out);
  return *this;
}

template <class C>
int CStringT<C>::Compare(PCXSTR p) const {
  std::basic_string_view<C> other = p ? std::basic_string_view<C>(p) : std::basic_string_view<C>();
  // Built from c_str(), so the comparison ends at the first embedded zero, just as it does for p.
  // A null p compares like an empty string.
  std::basic_string_view<C> self(m_s.c_str());
  int r = self.compare(other);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

template <class C>
int CStringT<C>::CompareNoCase(PCXSTR p) const {
  std::basic_string_view<C> other = p ? std::basic_string_view<C>(p) : std::basic_string_view<C>();
  int r = win32::CompareNoCase(std::basic_string_view<C>(m_s.c_str()), other);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// The member bodies are visible only here, so other sources link against these two instantiations.
template class CStringT<char>;
template class CStringT<char16_t>;
