// CStringT: the MFC string in its 8-bit (CStringA, UTF-8) and wide (CStringW, UTF-16) forms.
// CString is CStringA because TCHAR is char. Construction from the other width converts.
// Positions and lengths count code units (bytes of CStringA, UTF-16 units of CStringW).
#pragma once

#include <windows.h>

#include <cstdarg>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

// Thrown for a bad index or argument (defined with the other exceptions of the module).
[[noreturn]] void AfxThrowInvalidArgException();

template <class C>
class CStringT;
typedef CStringT<char> CStringA;
typedef CStringT<char16_t> CStringW;
typedef CStringA CString;

namespace afx_detail {
template <class C>
struct OtherChar;
template <>
struct OtherChar<char> {
  typedef char16_t type;
};
template <>
struct OtherChar<char16_t> {
  typedef char type;
};
}  // namespace afx_detail

// What a Format argument is passed as: a string object as its text pointer, anything else as is.
template <class T>
inline const T& AfxFormatArg(const T& v) {
  return v;
}
template <class C>
inline const C* AfxFormatArg(const CStringT<C>& s) {
  return s.GetString();
}

template <class C>
class CStringT {
 public:
  typedef C XCHAR;
  typedef C* PXSTR;
  typedef const C* PCXSTR;
  typedef typename afx_detail::OtherChar<C>::type YCHAR;
  typedef YCHAR* PYSTR;
  typedef const YCHAR* PCYSTR;

  CStringT() = default;
  CStringT(const CStringT&) = default;
  CStringT(CStringT&&) noexcept = default;
  CStringT(PCXSTR p) {
    if (p) m_s = p;
  }
  CStringT(PCXSTR p, int length);
  CStringT(PCYSTR p);
  CStringT(PCYSTR p, int length);
  CStringT(const CStringT<YCHAR>& other);
  CStringT(C ch, int repeat = 1) {
    if (repeat > 0) m_s.assign(size_t(repeat), ch);
  }
  ~CStringT() = default;

  CStringT& operator=(const CStringT&) = default;
  CStringT& operator=(CStringT&&) noexcept = default;
  CStringT& operator=(PCXSTR p) {
    SetString(p);
    return *this;
  }
  CStringT& operator=(PCYSTR p);
  CStringT& operator=(const CStringT<YCHAR>& other);
  CStringT& operator=(C ch) {
    m_s.assign(1, ch);
    return *this;
  }

  // ---- length and access ----
  int GetLength() const { return int(m_s.size()); }
  BOOL IsEmpty() const { return m_s.empty(); }
  void Empty() { m_s.clear(); }
  PCXSTR GetString() const { return m_s.c_str(); }
  operator PCXSTR() const { return m_s.c_str(); }
  // Index GetLength() answers the terminator; beyond that throws.
  C GetAt(int i) const;
  void SetAt(int i, C ch);
  C operator[](int i) const { return GetAt(i); }
  template <class I>
  C operator[](I i) const
    requires std::is_integral_v<I>
  {
    if constexpr (std::is_signed_v<I>) {
      if (i < 0) AfxThrowInvalidArgException();
    }
    if (static_cast<unsigned long long>(i) > m_s.size()) AfxThrowInvalidArgException();
    return m_s.c_str()[static_cast<size_t>(i)];
  }

  // ---- buffer access ----
  // GetBuffer(n) gives room for n units and a terminator; ReleaseBuffer(-1) then takes the
  // length up to the first NUL, ReleaseBuffer(n) takes n.
  PXSTR GetBuffer() { return m_s.data(); }
  PXSTR GetBuffer(int minLength);
  PXSTR GetBufferSetLength(int length);
  void ReleaseBuffer(int newLength = -1);
  void ReleaseBufferSetLength(int newLength) { ReleaseBuffer(newLength); }
  PXSTR LockBuffer() { return m_s.data(); }
  void UnlockBuffer() {}
  void Preallocate(int length) {
    if (length > 0) m_s.reserve(size_t(length));
  }
  void FreeExtra() { m_s.shrink_to_fit(); }
  int GetAllocLength() const { return int(m_s.capacity()); }
  void Truncate(int length);

  // ---- assignment and appending ----
  void SetString(PCXSTR p) {
    if (p) m_s = p;
    else m_s.clear();
  }
  void SetString(PCXSTR p, int length);
  void Append(PCXSTR p) {
    if (p) m_s += p;
  }
  void Append(PCXSTR p, int length);
  void Append(const CStringT& s) { m_s += s.m_s; }
  void AppendChar(C ch) { m_s.push_back(ch); }

  CStringT& operator+=(const CStringT& s) {
    m_s += s.m_s;
    return *this;
  }
  CStringT& operator+=(PCXSTR p) {
    Append(p);
    return *this;
  }
  CStringT& operator+=(PCYSTR p) {
    m_s += CStringT(p).m_s;
    return *this;
  }
  CStringT& operator+=(C ch) {
    m_s.push_back(ch);
    return *this;
  }

  // ---- formatting (Windows printf rules, see win32/text.h) ----
  // String objects may be passed directly; they are passed as their text.
  template <class... A>
  void Format(PCXSTR fmt, const A&... args) {
    FormatRaw(fmt, AfxFormatArg(args)...);
  }
  template <class... A>
  void AppendFormat(PCXSTR fmt, const A&... args) {
    AppendFormatRaw(fmt, AfxFormatArg(args)...);
  }
  void FormatV(PCXSTR fmt, va_list args);
  void AppendFormatV(PCXSTR fmt, va_list args);
  void FormatRaw(PCXSTR fmt, ...);
  void AppendFormatRaw(PCXSTR fmt, ...);

  // ---- parts ----
  CStringT Left(int count) const;
  CStringT Mid(int first) const;
  CStringT Mid(int first, int count) const;
  CStringT Right(int count) const;
  CStringT SpanIncluding(PCXSTR set) const;
  CStringT SpanExcluding(PCXSTR set) const;
  // The next token at or after start, skipping leading delimiters; start moves past the
  // delimiter after it, or to -1 when no token is left (the result is then empty).
  CStringT Tokenize(PCXSTR delimiters, int& start) const;

  // ---- searching ----
  int Find(C ch, int start = 0) const;
  int Find(PCXSTR sub, int start = 0) const;
  int ReverseFind(C ch) const;
  int FindOneOf(PCXSTR set) const;

  // ---- changing ----
  int Replace(C oldCh, C newCh);
  int Replace(PCXSTR oldText, PCXSTR newText);
  int Remove(C ch);
  int Insert(int index, C ch);
  int Insert(int index, PCXSTR text);
  int Delete(int index, int count = 1);
  CStringT& Trim();
  CStringT& Trim(C ch);
  CStringT& Trim(PCXSTR set);
  CStringT& TrimLeft();
  CStringT& TrimLeft(C ch);
  CStringT& TrimLeft(PCXSTR set);
  CStringT& TrimRight();
  CStringT& TrimRight(C ch);
  CStringT& TrimRight(PCXSTR set);
  // Case mapping works on whole characters (UTF-8 sequences, UTF-16 units).
  CStringT& MakeUpper();
  CStringT& MakeLower();
  // Reverses the order of whole characters.
  CStringT& MakeReverse();

  // ---- comparing (answers <0, 0, >0) ----
  int Compare(PCXSTR p) const;
  int CompareNoCase(PCXSTR p) const;
  int Collate(PCXSTR p) const { return Compare(p); }
  int CollateNoCase(PCXSTR p) const { return CompareNoCase(p); }

  // A new BSTR with the text in UTF-16 (the caller frees it with SysFreeString); throws
  // CMemoryException when none can be had. SetSysString replaces *bstr the same way.
  BSTR AllocSysString() const;
  BSTR SetSysString(BSTR* bstr) const;

  static int StringLength(PCXSTR p) { return p ? int(std::char_traits<C>::length(p)) : 0; }

  // ---- operators ----
  friend CStringT operator+(const CStringT& a, const CStringT& b) {
    CStringT r(a);
    r.m_s += b.m_s;
    return r;
  }
  friend CStringT operator+(const CStringT& a, PCXSTR b) {
    CStringT r(a);
    r.Append(b);
    return r;
  }
  friend CStringT operator+(PCXSTR a, const CStringT& b) {
    CStringT r(a);
    r.m_s += b.m_s;
    return r;
  }
  friend CStringT operator+(const CStringT& a, C b) {
    CStringT r(a);
    r.m_s.push_back(b);
    return r;
  }
  friend CStringT operator+(C a, const CStringT& b) {
    CStringT r(a);
    r.m_s += b.m_s;
    return r;
  }

  friend bool operator==(const CStringT& a, const CStringT& b) { return a.m_s == b.m_s; }
  friend bool operator==(const CStringT& a, PCXSTR b) { return a.Compare(b) == 0; }
  friend bool operator==(PCXSTR a, const CStringT& b) { return b.Compare(a) == 0; }
  friend bool operator!=(const CStringT& a, const CStringT& b) { return a.m_s != b.m_s; }
  friend bool operator!=(const CStringT& a, PCXSTR b) { return a.Compare(b) != 0; }
  friend bool operator!=(PCXSTR a, const CStringT& b) { return b.Compare(a) != 0; }
  friend bool operator<(const CStringT& a, const CStringT& b) { return a.Compare(b) < 0; }
  friend bool operator<(const CStringT& a, PCXSTR b) { return a.Compare(b) < 0; }
  friend bool operator<(PCXSTR a, const CStringT& b) { return b.Compare(a) > 0; }
  friend bool operator>(const CStringT& a, const CStringT& b) { return a.Compare(b) > 0; }
  friend bool operator>(const CStringT& a, PCXSTR b) { return a.Compare(b) > 0; }
  friend bool operator>(PCXSTR a, const CStringT& b) { return b.Compare(a) < 0; }
  friend bool operator<=(const CStringT& a, const CStringT& b) { return a.Compare(b) <= 0; }
  friend bool operator<=(const CStringT& a, PCXSTR b) { return a.Compare(b) <= 0; }
  friend bool operator<=(PCXSTR a, const CStringT& b) { return b.Compare(a) >= 0; }
  friend bool operator>=(const CStringT& a, const CStringT& b) { return a.Compare(b) >= 0; }
  friend bool operator>=(const CStringT& a, PCXSTR b) { return a.Compare(b) >= 0; }
  friend bool operator>=(PCXSTR a, const CStringT& b) { return b.Compare(a) <= 0; }

 private:
  std::basic_string<C> m_s;
};

template <>
BSTR CStringT<char>::AllocSysString() const;
template <>
BSTR CStringT<char16_t>::AllocSysString() const;
template <>
BSTR CStringT<char>::SetSysString(BSTR* bstr) const;
template <>
BSTR CStringT<char16_t>::SetSysString(BSTR* bstr) const;

extern template class CStringT<char>;
extern template class CStringT<char16_t>;
