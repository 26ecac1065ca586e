// CArchive: the binary archive of MFC over a CFile, byte for byte in MFC's stream form:
// little-endian integers, counted strings (one length byte; or 0xFF and a 16-bit length; or
// 0xFF, 0xFFFF and a 32-bit length; a UTF-16 text is preceded by 0xFF 0xFFFE), 16-bit counts
// (0xFFFF and a 32-bit count for large ones) and class tags for objects.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include <afxexcept.h>
#include <afxfile.h>
#include <afxobject.h>
#include <afxstr.h>

class CDocument;

class CArchive {
 public:
  enum Mode : UINT { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };
  // Far beyond what real documents nest, and little stack on any thread.
  static constexpr UINT kMaxObjectDepth = 256;

  // bufferSize bytes are kept in memory between the archive and the file (at least 128).
  CArchive(CFile* file, UINT mode, int bufferSize = 4096, void* buffer = nullptr);
  // Closes the archive (flushing a storing one) unless bNoFlushOnDelete was given; errors are
  // swallowed here: call Close to see them.
  ~CArchive();
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  BOOL IsLoading() const { return (m_nMode & load) != 0; }
  BOOL IsStoring() const { return (m_nMode & load) == 0; }
  BOOL IsByteSwapping() const { return FALSE; }
  BOOL IsBufferEmpty() const { return m_cur == m_max; }
  CFile* GetFile() const { return m_pFile; }
  // Loading: the bytes still to read, buffered and in the file; ULLONG_MAX when the file cannot
  // tell its length (a length read from the data can be checked against it).
  ULONGLONG GetBytesLeft() const;

  // Raw bytes: Read answers how many it could read (fewer at the end of the data) and throws
  // only for an archive opened for storing.
  UINT Read(void* buffer, UINT count);
  void Write(const void* buffer, UINT count);

  // Writes buffered bytes to the file (storing); gives unread buffered bytes back to the file
  // position (loading).
  void Flush();
  // Flush, then detach from the file. Abort detaches without writing.
  void Close();
  void Abort();

  // Text lines: WriteString writes the characters as they are; ReadString reads up to "\n" and
  // drops the line end ("\r\n" or "\n"); FALSE / null at the end of the data.
  void WriteString(LPCSTR text);
  BOOL ReadString(CString& text);
  LPSTR ReadString(LPSTR buffer, UINT max);

  void WriteCount(DWORD_PTR count);
  DWORD_PTR ReadCount();

  // Objects with class tags: a null object is WORD 0; a class met for the first time is
  // WORD 0xFFFF, its schema, name length and name; later references are index tags. Objects
  // stored or loaded inside another's Serialize nest at most kMaxObjectDepth deep; one deeper
  // throws CArchiveException::badSchema (nothing of it is written, or created).
  void WriteObject(const CObject* object);
  CObject* ReadObject(const CRuntimeClass* requested);
  void WriteClass(const CRuntimeClass* cls);
  CRuntimeClass* ReadClass(const CRuntimeClass* requested = nullptr, UINT* schema = nullptr, DWORD* objectTag = nullptr);
  // The schema of the object being loaded (once; then (UINT)-1).
  UINT GetObjectSchema();
  void SetObjectSchema(UINT schema) { m_nObjectSchema = schema; }

  // Counted strings.
  void WriteStringLength(ULONGLONG length, BOOL unicode);
  ULONGLONG ReadStringLength(BOOL& unicode);

  CArchive& operator<<(BYTE v) { return Put(v); }
  CArchive& operator<<(char v) { return Put(static_cast<BYTE>(v)); }
  CArchive& operator<<(signed char v) { return Put(static_cast<BYTE>(v)); }
  CArchive& operator<<(bool v) { return Put(static_cast<BYTE>(v ? 1 : 0)); }
  CArchive& operator<<(WORD v) { return Put(v); }
  CArchive& operator<<(short v) { return Put(static_cast<WORD>(v)); }
  CArchive& operator<<(char16_t v) { return Put(static_cast<WORD>(v)); }
  CArchive& operator<<(int v) { return Put(static_cast<DWORD>(v)); }  // also LONG, BOOL
  CArchive& operator<<(unsigned v) { return Put(static_cast<DWORD>(v)); }  // also DWORD, UINT
  CArchive& operator<<(long v) { return Put(static_cast<ULONGLONG>(v)); }  // LONGLONG
  CArchive& operator<<(unsigned long v) { return Put(static_cast<ULONGLONG>(v)); }  // ULONGLONG
  CArchive& operator<<(long long v) { return Put(static_cast<ULONGLONG>(v)); }
  CArchive& operator<<(unsigned long long v) { return Put(static_cast<ULONGLONG>(v)); }
  CArchive& operator<<(float v);
  CArchive& operator<<(double v);
  // A text pointer is written as a counted string (never as a pointer-to-bool).
  CArchive& operator<<(const char* text);
  CArchive& operator<<(const char16_t* text);

  CArchive& operator>>(BYTE& v) { return Get(v); }
  CArchive& operator>>(char& v) { return GetAs<BYTE>(v); }
  CArchive& operator>>(signed char& v) { return GetAs<BYTE>(v); }
  CArchive& operator>>(bool& v);
  CArchive& operator>>(WORD& v) { return Get(v); }
  CArchive& operator>>(short& v) { return GetAs<WORD>(v); }
  CArchive& operator>>(char16_t& v) { return GetAs<WORD>(v); }
  CArchive& operator>>(int& v) { return GetAs<DWORD>(v); }
  CArchive& operator>>(unsigned& v) { return Get(v); }
  CArchive& operator>>(long& v) { return GetAs<ULONGLONG>(v); }
  CArchive& operator>>(unsigned long& v) { return GetAs<ULONGLONG>(v); }
  CArchive& operator>>(long long& v) { return GetAs<ULONGLONG>(v); }
  CArchive& operator>>(unsigned long long& v) { return GetAs<ULONGLONG>(v); }
  CArchive& operator>>(float& v);
  CArchive& operator>>(double& v);

  CDocument* m_pDocument = nullptr;

 private:
  template <class U>
  CArchive& Put(U v) {
    BYTE b[sizeof(U)];
    for (size_t i = 0; i < sizeof(U); ++i) b[i] = static_cast<BYTE>(static_cast<ULONGLONG>(v) >> (8 * i));
    Write(b, sizeof(U));
    return *this;
  }
  template <class U>
  CArchive& Get(U& v) {
    BYTE b[sizeof(U)];
    ReadExact(b, sizeof(U));
    ULONGLONG r = 0;
    for (size_t i = 0; i < sizeof(U); ++i) r |= static_cast<ULONGLONG>(b[i]) << (8 * i);
    v = static_cast<U>(r);
    return *this;
  }
  template <class U, class T>
  CArchive& GetAs(T& v) {
    U u;
    Get(u);
    v = static_cast<T>(u);
    return *this;
  }
  // Reads exactly count bytes or throws CArchiveException(endOfFile).
  void ReadExact(void* buffer, UINT count);
  void FillBuffer();
  void FlushBuffer();
  void CheckLoading() const;
  void CheckStoring() const;
  [[noreturn]] void Throw(int cause) const;

  struct LoadEntry {
    CRuntimeClass* cls;  // a class entry
    UINT schema;
    CObject* object;     // an object entry
  };

  CFile* m_pFile;
  UINT m_nMode;
  std::vector<BYTE> m_buf;
  size_t m_cur = 0;  // next byte
  size_t m_max = 0;  // loading: end of valid bytes
  UINT m_nObjectSchema = UINT(-1);
  UINT m_nDepth = 0;  // objects being stored or loaded, one inside the other
  DWORD m_nMapCount = 1;
  std::unordered_map<const void*, DWORD> m_storeMap;
  std::vector<LoadEntry> m_loadArray;
};

// Counted strings: CStringA is stored as its bytes, CStringW with the UTF-16 marker. Either
// form is read into either width, converted.
CArchive& operator<<(CArchive& ar, const CStringA& s);
CArchive& operator<<(CArchive& ar, const CStringW& s);
CArchive& operator>>(CArchive& ar, CStringA& s);
CArchive& operator>>(CArchive& ar, CStringW& s);

CArchive& operator<<(CArchive& ar, const CObject* object);
CArchive& operator>>(CArchive& ar, CObject*& object);
CArchive& operator>>(CArchive& ar, const CObject*& object);
