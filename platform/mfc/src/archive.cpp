// CArchive over a CFile, in MFC's byte form.
#include <afx.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace {

// Moves primitives, strings and object graphs between memory and a CFile through one buffer. The
// string, count and object code runs on Read and Write. When loading, m_cur to m_max is the unread
// part of the buffer; when storing, m_cur is the number of bytes waiting. Classes and objects are
// numbered in one shared sequence as they first appear, and later mentions carry only that number.
// Storing and loading must therefore assign numbers at the same points, or later references would
// resolve to the wrong entries.
constexpr WORD kNullTag = 0;
constexpr WORD kNewClassTag = 0xFFFF;
constexpr WORD kClassTag = 0x8000;
constexpr DWORD kBigClassTag = 0x80000000;
// Indexes from this value up need the long form: 0x7FFF as an object tag would be taken for this
// escape, and as a class tag 0x8000 | 0x7FFF would be 0xFFFF, the new-class tag.
constexpr WORD kBigObjectTag = 0x7FFF;
constexpr DWORD kMaxMapCount = 0x3FFFFFFE;
constexpr size_t kStringChunk = 64 * 1024;

// Counts one level of object nesting for as long as it lives.
struct DepthScope {
  explicit DepthScope(UINT& depth) : depth(depth) { ++depth; }
  ~DepthScope() { --depth; }
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;
  UINT& depth;
};

}  // namespace

CArchive::CArchive(CFile* file, UINT mode, int bufferSize, void*) : m_pFile(file), m_nMode(mode) {
  if (!file) AfxThrowInvalidArgException();
  if (bufferSize < 128) bufferSize = 128;
  m_buf.resize(size_t(bufferSize));
  m_loadArray.push_back(LoadEntry{nullptr, 0, nullptr});  // index 0: the null object
}

// Close can throw while writing, and an exception must not leave a destructor, so it is dropped
// here; call Close directly to learn of a failed write. With bNoFlushOnDelete set, bytes still in
// the buffer are discarded.
CArchive::~CArchive() {
  if (m_pFile && !(m_nMode & bNoFlushOnDelete)) {
    try {
      Close();
    } catch (CException* e) {
      e->Delete();
    }
  }
  Abort();
}

void CArchive::Throw(int cause) const {
  AfxThrowArchiveException(cause, m_pFile ? m_pFile->GetFilePath().GetString() : nullptr);
}

void CArchive::CheckLoading() const {
  if (!m_pFile) Throw(CArchiveException::genericException);
  if (!IsLoading()) Throw(CArchiveException::writeOnly);
}

void CArchive::CheckStoring() const {
  if (!m_pFile) Throw(CArchiveException::genericException);
  if (!IsStoring()) Throw(CArchiveException::readOnly);
}

void CArchive::FillBuffer() {
  // Emptied before the read, so that a Read that throws leaves no stale bytes to hand out.
  m_cur = 0;
  m_max = 0;
  m_max = m_pFile->Read(m_buf.data(), UINT(m_buf.size()));
}

void CArchive::FlushBuffer() {
  if (m_cur == 0) return;
  size_t n = m_cur;
  // Cleared before the write: if that throws, a later flush, such as the destructor's, does not
  // send the same bytes again.
  m_cur = 0;
  m_pFile->Write(m_buf.data(), UINT(n));
}

ULONGLONG CArchive::GetBytesLeft() const {
  ULONGLONG buffered = m_max - m_cur;
  try {
    ULONGLONG length = m_pFile->GetLength(), position = m_pFile->GetPosition();
    return buffered + (length > position ? length - position : 0);
  } catch (CException* e) {
    e->Delete();
    return ULLONG_MAX;
  }
}

UINT CArchive::Read(void* buffer, UINT count) {
  CheckLoading();
  if (count == 0) return 0;
  if (!buffer) AfxThrowInvalidArgException();
  BYTE* out = static_cast<BYTE*>(buffer);
  UINT done = 0;
  while (done < count) {
    if (m_cur == m_max) {
      UINT left = count - done;
      // The buffer is drained at this point, so byte order holds. With 100 bytes left in a
      // 4096-byte buffer, a request for 10000 copies those 100, then reads 9900 directly. A short
      // direct read ends the loop too.
      if (left >= m_buf.size()) {  // large read: straight from the file
        UINT n = m_pFile->Read(out + done, left);
        done += n;
        break;
      }
      FillBuffer();
      if (m_max == 0) break;
    }
    size_t n = m_max - m_cur;
    if (n > count - done) n = count - done;
    std::memcpy(out + done, m_buf.data() + m_cur, n);
    m_cur += n;
    done += UINT(n);
  }
  return done;
}

void CArchive::ReadExact(void* buffer, UINT count) {
  if (Read(buffer, count) != count) Throw(CArchiveException::endOfFile);
}

void CArchive::Write(const void* buffer, UINT count) {
  CheckStoring();
  if (count == 0) return;
  if (!buffer) AfxThrowInvalidArgException();
  const BYTE* in = static_cast<const BYTE*>(buffer);
  if (m_cur + count <= m_buf.size()) {
    std::memcpy(m_buf.data() + m_cur, in, count);
    m_cur += count;
    return;
  }
  // Waiting bytes go out first to keep the stream in order. With 100 of 128 bytes used, a write of
  // 40 flushes the 100 and leaves 40 buffered; a write of 128 or more bypasses the buffer.
  FlushBuffer();
  if (count >= m_buf.size()) {
    m_pFile->Write(in, count);
  } else {
    std::memcpy(m_buf.data(), in, count);
    m_cur = count;
  }
}

void CArchive::Flush() {
  if (!m_pFile) return;
  if (IsStoring()) {
    FlushBuffer();
    m_pFile->Flush();
  } else if (m_cur != m_max) {
    // Give the bytes read ahead back to the file, so that its position is where reading stopped.
    LONGLONG unread = LONGLONG(m_max - m_cur);
    m_cur = m_max = 0;
    m_pFile->Seek(-unread, CFile::current);
  }
}

void CArchive::Close() {
  if (!m_pFile) return;
  Flush();
  m_pFile = nullptr;
}

void CArchive::Abort() {
  m_pFile = nullptr;
  m_cur = m_max = 0;
}

CArchive& CArchive::operator<<(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof(bits));
  return Put(DWORD(bits));
}

CArchive& CArchive::operator<<(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof(bits));
  return Put(ULONGLONG(bits));
}

CArchive& CArchive::operator>>(float& v) {
  DWORD bits;
  Get(bits);
  std::memcpy(&v, &bits, sizeof(v));
  return *this;
}

CArchive& CArchive::operator>>(double& v) {
  ULONGLONG bits;
  Get(bits);
  std::memcpy(&v, &bits, sizeof(v));
  return *this;
}

CArchive& CArchive::operator>>(bool& v) {
  BYTE b;
  Get(b);
  v = b != 0;
  return *this;
}

CArchive& CArchive::operator<<(const char* text) { return *this << CStringA(text); }
CArchive& CArchive::operator<<(const char16_t* text) { return *this << CStringW(text); }

// ---- lines ----
void CArchive::WriteString(LPCSTR text) {
  if (text) Write(text, UINT(std::strlen(text)));
}

// Drops the '\n' and one '\r' at the end. A blank line gives TRUE with empty text, a last line
// without '\n' is still returned, and FALSE means that no byte was left.
BOOL CArchive::ReadString(CString& text) {
  text.Empty();
  std::string line;
  bool any = false;
  char c;
  while (Read(&c, 1) == 1) {
    any = true;
    if (c == '\n') break;
    line.push_back(c);
  }
  if (!any) return FALSE;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  text = CString(line.data(), int(line.size()));
  return TRUE;
}

LPSTR CArchive::ReadString(LPSTR buffer, UINT max) {
  if (!buffer || max == 0) AfxThrowInvalidArgException();
  UINT n = 0;
  bool any = false;
  char c;
  while (n + 1 < max && Read(&c, 1) == 1) {
    any = true;
    if (c == '\n') break;
    buffer[n++] = c;
  }
  if (!any) {
    buffer[0] = 0;
    return nullptr;
  }
  if (n > 0 && buffer[n - 1] == '\r') --n;
  buffer[n] = 0;
  return buffer;
}

// ---- counts and string lengths ----
void CArchive::WriteCount(DWORD_PTR count) {
  if (count < 0xFFFF) {
    *this << WORD(count);
    return;
  }
  *this << WORD(0xFFFF);
  if (count < 0xFFFFFFFFu) {
    *this << DWORD(count);
    return;
  }
  *this << DWORD(0xFFFFFFFFu) << ULONGLONG(count);
}

DWORD_PTR CArchive::ReadCount() {
  WORD w;
  *this >> w;
  if (w != 0xFFFF) return w;
  DWORD d;
  *this >> d;
  if (d != 0xFFFFFFFFu) return d;
  ULONGLONG q;
  *this >> q;
  return DWORD_PTR(q);
}

// The length counts characters, not bytes. 254 fits the BYTE, 255 becomes 0xFF and a WORD, and
// 65534 already needs the DWORD, because 0xFFFE in the WORD is the Unicode marker. A Unicode
// string of 5 gives 0xFF, 0xFFFE, 5.
void CArchive::WriteStringLength(ULONGLONG length, BOOL unicode) {
  if (unicode) *this << BYTE(0xFF) << WORD(0xFFFE);
  if (length < 0xFF) {
    *this << BYTE(length);
  } else if (length < 0xFFFE) {
    *this << BYTE(0xFF) << WORD(length);
  } else if (length < 0xFFFFFFFFu) {
    *this << BYTE(0xFF) << WORD(0xFFFF) << DWORD(length);
  } else {
    *this << BYTE(0xFF) << WORD(0xFFFF) << DWORD(0xFFFFFFFFu) << ULONGLONG(length);
  }
}

ULONGLONG CArchive::ReadStringLength(BOOL& unicode) {
  unicode = FALSE;
  for (;;) {
    BYTE b;
    *this >> b;
    if (b < 0xFF) return b;
    WORD w;
    *this >> w;
    if (w == 0xFFFE) {
      if (unicode) Throw(CArchiveException::genericException);  // the marker once only
      unicode = TRUE;
      continue;
    }
    if (w < 0xFFFE) return w;
    DWORD d;
    *this >> d;
    if (d < 0xFFFFFFFFu) return d;
    ULONGLONG q;
    *this >> q;
    return q;
  }
}

namespace {

// Reads a counted string's units in chunks, so that a damaged length runs into the end of the
// data instead of allocating its size up front.
std::string ReadUnits8(CArchive& ar, ULONGLONG length) {
  std::string s;
  while (s.size() < length) {
    size_t n = size_t(std::min<ULONGLONG>(length - s.size(), kStringChunk));
    size_t at = s.size();
    s.resize(at + n);
    if (ar.Read(s.data() + at, UINT(n)) != n) AfxThrowArchiveException(CArchiveException::endOfFile);
  }
  return s;
}

std::u16string ReadUnits16(CArchive& ar, ULONGLONG length) {
  std::u16string s;
  std::string bytes;
  while (s.size() < length) {
    size_t n = size_t(std::min<ULONGLONG>(length - s.size(), kStringChunk));
    bytes.resize(n * 2);
    if (ar.Read(bytes.data(), UINT(n * 2)) != n * 2) AfxThrowArchiveException(CArchiveException::endOfFile);
    // Units are stored low byte first. The BYTE casts keep a byte such as 0xE9 from sign-extending
    // into the high half where char is signed.
    for (size_t i = 0; i < n; ++i)
      s.push_back(char16_t(BYTE(bytes[2 * i]) | (BYTE(bytes[2 * i + 1]) << 8)));
  }
  return s;
}

ULONGLONG CheckedLength(CArchive& ar, BOOL& unicode) {
  ULONGLONG length = ar.ReadStringLength(unicode);
  // CString lengths are int, so the int casts in the extraction operators depend on this limit.
  if (length > ULONGLONG(INT_MAX)) AfxThrowArchiveException(CArchiveException::genericException);
  return length;
}

}  // namespace

CArchive& operator<<(CArchive& ar, const CStringA& s) {
  ar.WriteStringLength(ULONGLONG(s.GetLength()), FALSE);
  ar.Write(s.GetString(), UINT(s.GetLength()));
  return ar;
}

CArchive& operator<<(CArchive& ar, const CStringW& s) {
  ar.WriteStringLength(ULONGLONG(s.GetLength()), TRUE);
  std::string bytes;
  bytes.reserve(size_t(s.GetLength()) * 2);
  for (int i = 0; i < s.GetLength(); ++i) {
    char16_t u = s.GetString()[i];
    bytes.push_back(char(u & 0xFF));
    bytes.push_back(char(u >> 8));
  }
  ar.Write(bytes.data(), UINT(bytes.size()));
  return ar;
}

CArchive& operator>>(CArchive& ar, CStringA& s) {
  BOOL unicode;
  ULONGLONG length = CheckedLength(ar, unicode);
  if (unicode) {
    std::u16string w = ReadUnits16(ar, length);
    s = CStringA(w.data(), int(w.size()));
  } else {
    std::string b = ReadUnits8(ar, length);
    s = CStringA(b.data(), int(b.size()));
  }
  return ar;
}

CArchive& operator>>(CArchive& ar, CStringW& s) {
  BOOL unicode;
  ULONGLONG length = CheckedLength(ar, unicode);
  if (unicode) {
    std::u16string w = ReadUnits16(ar, length);
    s = CStringW(w.data(), int(w.size()));
  } else {
    std::string b = ReadUnits8(ar, length);
    s = CStringW(b.data(), int(b.size()));
  }
  return ar;
}

// ---- classes and objects ----
void CRuntimeClass::Store(CArchive& ar) const {
  WORD len = WORD(std::strlen(m_lpszClassName));
  ar << WORD(m_wSchema & ~VERSIONABLE_SCHEMA) << len;
  ar.Write(m_lpszClassName, len);
}

CRuntimeClass* CRuntimeClass::Load(CArchive& ar, UINT* schema) {
  WORD w, len;
  ar >> w >> len;
  if (schema) *schema = w;
  std::string name(len, '\0');
  if (ar.Read(name.data(), len) != len) AfxThrowArchiveException(CArchiveException::endOfFile);
  return FromName(name.c_str());
}

void CArchive::WriteClass(const CRuntimeClass* cls) {
  CheckStoring();
  if (!cls) AfxThrowInvalidArgException();
  if (cls->m_wSchema == 0xFFFF) AfxThrowNotSupportedException();  // not serialisable
  auto it = m_storeMap.find(cls);
  if (it != m_storeMap.end()) {
    DWORD index = it->second;
    if (index < kBigObjectTag) {
      *this << WORD(kClassTag | index);
    } else {
      *this << kBigObjectTag << DWORD(kBigClassTag | index);
    }
    return;
  }
  *this << kNewClassTag;
  cls->Store(*this);
  if (m_nMapCount >= kMaxMapCount) Throw(CArchiveException::badIndex);
  m_storeMap[cls] = m_nMapCount++;
}

void CArchive::WriteObject(const CObject* object) {
  CheckStoring();
  if (!object) {
    *this << kNullTag;
    return;
  }
  // Objects are found by address, so each must stay alive until storing ends; a new object at a
  // reused address would be written as a reference to the old one.
  auto it = m_storeMap.find(object);
  if (it != m_storeMap.end()) {
    DWORD index = it->second;
    if (index < kBigObjectTag) {
      *this << WORD(index);
    } else {
      *this << kBigObjectTag << DWORD(index);
    }
    return;
  }
  if (m_nDepth >= kMaxObjectDepth) Throw(CArchiveException::badSchema);
  WriteClass(object->GetRuntimeClass());
  if (m_nMapCount >= kMaxMapCount) Throw(CArchiveException::badIndex);
  // The index is taken after the class's and before Serialize, the same order as in ReadObject. A
  // cycle back to this object then finds it in the map and writes its index instead of recursing.
  m_storeMap[object] = m_nMapCount++;
  DepthScope nested(m_nDepth);
  const_cast<CObject*>(object)->Serialize(*this);
}

CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* requested, UINT* schemaOut, DWORD* objectTag) {
  CheckLoading();
  WORD tag;
  *this >> tag;
  DWORD fullTag;
  if (tag == kBigObjectTag) {
    *this >> fullTag;
  } else {
    // Moves the class flag from bit 15 to bit 31, so that short and long forms are tested alike:
    // 0x8005 becomes 0x80000005, and object tag 5 stays 5.
    fullTag = (DWORD(tag & kClassTag) << 16) | (tag & ~kClassTag);
  }
  CRuntimeClass* cls = nullptr;
  UINT schema = 0;
  // Has to be tested before kBigClassTag, since 0xFFFF also carries the class bit and would pass
  // for class index 0x7FFF.
  if (tag == kNewClassTag) {
    cls = CRuntimeClass::Load(*this, &schema);
    if (!cls || cls->m_wSchema == 0xFFFF) Throw(CArchiveException::badClass);
    // A versionable class accepts any stored schema, which its Serialize can get from
    // GetObjectSchema; other classes need an exact match.
    if (!(cls->m_wSchema & VERSIONABLE_SCHEMA) && (cls->m_wSchema & 0xFFFF) != schema)
      Throw(CArchiveException::badSchema);
    if (m_loadArray.size() >= kMaxMapCount) Throw(CArchiveException::badIndex);
    m_loadArray.push_back(LoadEntry{cls, schema, nullptr});
  } else if (fullTag & kBigClassTag) {
    DWORD index = fullTag & ~kBigClassTag;
    if (index == 0 || index >= m_loadArray.size() || !m_loadArray[index].cls) Throw(CArchiveException::badIndex);
    cls = m_loadArray[index].cls;
    schema = m_loadArray[index].schema;
  } else {
    // No class here: the tag is the index of an object already loaded, or 0 for the null object.
    if (objectTag) *objectTag = fullTag;
    return nullptr;
  }
  if (requested && !cls->IsDerivedFrom(requested)) Throw(CArchiveException::badClass);
  if (schemaOut) *schemaOut = schema;
  if (objectTag) *objectTag = 0;
  return cls;
}

// In a fresh archive the first object's class gets index 1 and the object index 2. A second object
// of that class arrives with class tag 0x8001 and gets index 3; another pointer to the first
// object arrives as tag 2.
CObject* CArchive::ReadObject(const CRuntimeClass* requested) {
  CheckLoading();
  UINT schema = 0;
  DWORD objectTag = 0;
  CRuntimeClass* cls = ReadClass(requested, &schema, &objectTag);
  if (!cls) {
    if (objectTag == 0) return nullptr;
    if (objectTag >= m_loadArray.size() || !m_loadArray[objectTag].object) Throw(CArchiveException::badIndex);
    CObject* object = m_loadArray[objectTag].object;
    if (requested && !object->IsKindOf(requested)) Throw(CArchiveException::badClass);
    return object;
  }
  if (m_nDepth >= kMaxObjectDepth) Throw(CArchiveException::badSchema);
  CObject* object = cls->CreateObject();
  if (!object) Throw(CArchiveException::badClass);
  if (m_loadArray.size() >= kMaxMapCount) {
    delete object;
    Throw(CArchiveException::badIndex);
  }
  size_t index = m_loadArray.size();
  // Entered before Serialize, so that references back to this object from inside it resolve, even
  // though it is only partly loaded then.
  m_loadArray.push_back(LoadEntry{nullptr, 0, object});
  // Objects read inside Serialize set their own schema, so the outer object's value is put back
  // after each.
  UINT saved = m_nObjectSchema;
  m_nObjectSchema = schema;
  DepthScope nested(m_nDepth);
  try {
    object->Serialize(*this);
  } catch (...) {
    // Nested reads may have appended entries, hence the saved index. Clearing the entry makes a
    // later reference throw badIndex instead of returning the deleted object.
    m_loadArray[index].object = nullptr;
    delete object;
    throw;
  }
  m_nObjectSchema = saved;
  return object;
}

// Answers once per object: the call leaves UINT(-1) behind, so Serialize has to keep the result if
// it needs it again.
UINT CArchive::GetObjectSchema() {
  UINT r = m_nObjectSchema;
  m_nObjectSchema = UINT(-1);
  return r;
}

CArchive& operator<<(CArchive& ar, const CObject* object) {
  ar.WriteObject(object);
  return ar;
}

// With no requested class, an object of any class is accepted; checking its type is left to the
// caller.
CArchive& operator>>(CArchive& ar, CObject*& object) {
  object = ar.ReadObject(nullptr);
  return ar;
}

CArchive& operator>>(CArchive& ar, const CObject*& object) {
  object = ar.ReadObject(nullptr);
  return ar;
}
