// Settings text media: files, streams, memory handles, 8-bit texts, BSTRs, asynchronous readers.
#include "media/settings_backends.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace {

// Puts the Windows error code into the storage facility: code 2, file not found, becomes
// 0x80030002. A code of 0 is replaced by 1, so that the result still names an error. It must run
// straight after the failed call, before another call changes the last error.
HRESULT FileError() {
  DWORD code = GetLastError();
  return HRESULT(0x80030000u + (code ? code : 1));
}

}  // namespace

// ---- files ----

CSerializeFile::~CSerializeFile() { Close(); }

// The member is reset so that a second Close, such as the one in the destructor, does not close
// the handle twice.
void CSerializeFile::Close() {
  if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
  m_file = INVALID_HANDLE_VALUE;
}

// Empties an existing file and shares it with nobody until Close. The previous file is closed
// first, even when path is null.
HRESULT CSerializeFile::Create(LPCWSTR path) {
  Close();
  if (!path) return E_POINTER;
  m_file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return m_file == INVALID_HANDLE_VALUE ? FileError() : S_OK;
}

// Opens for reading only; other readers are admitted, writers are not.
HRESULT CSerializeFile::Open(LPCWSTR path) {
  Close();
  if (!path) return E_POINTER;
  m_file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return m_file == INVALID_HANDLE_VALUE ? FileError() : S_OK;
}

HRESULT CSerializeFile::Write(const void* data, ULONG count, ULONG* written) {
  DWORD done = 0;
  if (written) *written = 0;
  if (m_file == INVALID_HANDLE_VALUE) return E_UNEXPECTED;
  if (!WriteFile(m_file, data, count, &done, nullptr)) return FileError();
  if (written) *written = done;
  return S_OK;
}

// At the end of the file ReadFile succeeds with 0 bytes, so the end shows as S_OK with a count of
// 0, unlike in CSerializeAsyncReader, which gives E_FAIL.
HRESULT CSerializeFile::Read(void* buffer, ULONG count, ULONG* read) {
  DWORD done = 0;
  if (read) *read = 0;
  if (m_file == INVALID_HANDLE_VALUE) return E_UNEXPECTED;
  if (!ReadFile(m_file, buffer, count, &done, nullptr)) return FileError();
  if (read) *read = done;
  return S_OK;
}

// ---- streams ----

CSerializeStream::~CSerializeStream() { CSerializeStream::Detach(); }

void CSerializeStream::Detach() {
  if (m_stream) m_stream->Release();
  m_stream = nullptr;
}

// Takes its own reference through QueryInterface, so the caller keeps and releases its own. With
// seekToStart false, reading or writing goes on from the stream's current position.
HRESULT CSerializeStream::Attach(IUnknown* object, BOOL seekToStart) {
  Detach();
  if (!object) return E_POINTER;
  HRESULT hr = object->QueryInterface(IID_IStream, reinterpret_cast<void**>(&m_stream));
  if (FAILED(hr)) {
    m_stream = nullptr;
    return hr;
  }
  if (seekToStart) {
    LARGE_INTEGER zero{};
    hr = m_stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr)) {
      // A stream that cannot be rewound is let go, so a failed Attach leaves the object without a
      // stream.
      Detach();
      return hr;
    }
  }
  return S_OK;
}

HRESULT CSerializeStream::Write(const void* data, ULONG count, ULONG* written) {
  if (!m_stream) return E_UNEXPECTED;
  return m_stream->Write(data, count, written);
}

HRESULT CSerializeStream::Read(void* buffer, ULONG count, ULONG* read) {
  if (!m_stream) return E_UNEXPECTED;
  return m_stream->Read(buffer, count, read);
}

// ---- memory handles ----

CSerializeHGlobal::~CSerializeHGlobal() { CSerializeHGlobal::Detach(); }

void CSerializeHGlobal::Detach() {
  CSerializeStream::Detach();
  m_memory = nullptr;
}

// The block stays the caller's: FALSE tells the stream not to free it on release. A null handle is
// refused because CreateStreamOnHGlobal would allocate a block of its own for it.
HRESULT CSerializeHGlobal::SetHGlobal(HGLOBAL memory) {
  Detach();
  if (!memory) return E_FAIL;
  IStream* stream = nullptr;
  HRESULT hr = CreateStreamOnHGlobal(memory, FALSE, &stream);
  if (FAILED(hr)) return hr;
  hr = Attach(stream, TRUE);
  // Attach has its own reference by now; this drops the one from the creation.
  stream->Release();
  if (FAILED(hr)) return hr;
  // Recorded last, so after a failure the caller alone still has the handle and must free it.
  m_memory = memory;
  return S_OK;
}

HRESULT CSerializeHGlobal::GetSize(ULONGLONG* size) {
  if (!size) return E_POINTER;
  if (!m_stream) return E_UNEXPECTED;
  STATSTG stat{};
  // Without the name flag, Stat would allocate a name string that had to be freed here.
  HRESULT hr = m_stream->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) return hr;
  *size = stat.cbSize.QuadPart;
  return S_OK;
}

// ---- 8-bit texts ----

CSerializeString::~CSerializeString() { Drop(); }

void CSerializeString::Drop() {
  // Saved first because Detach clears the member. The stream must be gone before the block under
  // it is freed.
  HGLOBAL memory = m_memory;
  Detach();
  if (memory) GlobalFree(memory);
}

// Replaces the text with a copy of the bytes, in a block this object owns and Drop frees. The
// block is moveable, as a stream over a memory handle requires in order to grow.
HRESULT CSerializeString::SetBytes(const void* data, size_t count) {
  Drop();
  if (count > 0x7FFFFFFF) return E_OUTOFMEMORY;
  // A block of 0 bytes is still a block: the text grows from it as it is written.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, count);
  if (!memory) return E_OUTOFMEMORY;
  if (count) {
    void* p = GlobalLock(memory);
    if (!p) {
      GlobalFree(memory);
      return E_OUTOFMEMORY;
    }
    std::memcpy(p, data, count);
    GlobalUnlock(memory);
  }
  HRESULT hr = SetHGlobal(memory);
  // SetHGlobal takes no ownership when it fails, so the block is freed here.
  if (FAILED(hr)) GlobalFree(memory);
  return hr;
}

HRESULT CSerializeString::SetTextA(LPCSTR text) { return SetBytes(text, text ? std::strlen(text) : 0); }

HRESULT CSerializeString::SetText(LPCWSTR text) {
  Drop();
  if (!text) return SetTextA(nullptr);
  // The length -1 makes n include the terminator: "abc" gives 4. SetTextA then measures the text
  // again and stores 3 bytes.
  int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return E_FAIL;
  std::vector<char> narrow;
  try {
    narrow.resize(size_t(n));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  WideCharToMultiByte(CP_ACP, 0, text, -1, narrow.data(), n, nullptr, nullptr);
  return SetTextA(narrow.data());
}

// Moves the text out: whatever the result, the block is freed and the object is empty afterwards.
// A null bytes just discards the text. The size has to be asked before Detach, while there is
// still a stream.
HRESULT CSerializeString::GetBytes(std::vector<BYTE>* bytes) {
  ULONGLONG size = 0;
  HRESULT hr = m_stream ? GetSize(&size) : S_OK;
  HGLOBAL memory = m_memory;
  Detach();
  if (SUCCEEDED(hr) && bytes) {
    const BYTE* p = memory && size ? static_cast<const BYTE*>(GlobalLock(memory)) : nullptr;
    try {
      // Limited to the size of the block, so that the copy cannot run past its end even if the
      // stream reports more.
      if (p) bytes->assign(p, p + std::min<ULONGLONG>(size, GlobalSize(memory)));
      else bytes->clear();
    } catch (const std::bad_alloc&) {
      hr = E_OUTOFMEMORY;
    }
    if (p) GlobalUnlock(memory);
  }
  if (memory) GlobalFree(memory);
  return hr;
}

// The result is zero-terminated and the caller frees it with CoTaskMemFree. The stored text is
// gone even when this allocation fails.
HRESULT CSerializeString::GetText(LPSTR* text) {
  std::vector<BYTE> bytes;
  HRESULT hr = GetBytes(text ? &bytes : nullptr);
  if (FAILED(hr) || !text) return hr;
  auto* out = static_cast<LPSTR>(CoTaskMemAlloc(bytes.size() + 1));
  if (!out) return E_OUTOFMEMORY;
  if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
  out[bytes.size()] = 0;
  *text = out;
  return S_OK;
}

// ---- BSTRs ----

CSerializeBSTR::~CSerializeBSTR() = default;

HRESULT CSerializeBSTR::GetBSTR(BSTR* text) {
  std::vector<BYTE> bytes;
  HRESULT hr = GetBytes(text ? &bytes : nullptr);
  if (FAILED(hr) || !text) return hr;
  BSTR out = nullptr;
  // A zero byte is taken as the sign of 16-bit characters, since 8-bit text contains none.
  const auto nul = std::find(bytes.begin(), bytes.end(), BYTE(0));
  if (nul != bytes.end()) {
    // A 16-bit body after the 8-bit root line: both become characters.
    const auto feed = std::find(bytes.begin(), nul, BYTE('\n'));
    // The head runs through the line feed. With "<a>", a line feed and the bytes 62 00, head is 4
    // and count is 4 + 2 / 2 = 5, the last character being 0x62, "b". With no line feed before the
    // zero byte, everything is read as 16-bit. An odd last byte is dropped.
    const size_t head = feed == nul ? 0 : size_t(feed - bytes.begin()) + 1;
    const size_t count = head + (bytes.size() - head) / 2;
    if (count > 0x7FFFFFFF) return E_OUTOFMEMORY;
    out = SysAllocStringLen(nullptr, UINT(count));
    if (!out) return E_OUTOFMEMORY;
    for (size_t i = 0; i < head; ++i) out[i] = WCHAR(bytes[i]);
    for (size_t i = head, o = head; o < count; i += 2, ++o) out[o] = WCHAR(bytes[i] | bytes[i + 1] << 8);
  } else {
    bytes.push_back(0);
    int n = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<LPCSTR>(bytes.data()), -1, nullptr, 0);
    if (n <= 0) return E_FAIL;
    // n includes the terminator, and SysAllocStringLen adds room for one, so n characters fit in a
    // string of length n - 1.
    out = SysAllocStringLen(nullptr, UINT(n - 1));
    if (out) MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<LPCSTR>(bytes.data()), -1, out, n);
  }
  if (!out) return E_OUTOFMEMORY;
  *text = out;
  return S_OK;
}

HRESULT CSerializeBSTR::SetBSTR(BSTR text) {
  // Readers take the root tag in 8-bit characters and, unless its version is 1, the rest in
  // 16-bit ones: the characters are laid out that way.
  const std::u16string_view chars(text ? text : u"", text ? SysStringLen(text) : 0);
  const size_t close = chars.find(u'>');
  if (close == std::u16string_view::npos) return SetText(text);
  const std::u16string root(chars.substr(0, close + 1));
  // The root tag is parsed in a separate object, which leaves this one's text alone until the
  // layout is decided.
  CSerializeString probe;
  CSerializeTag tag;
  HRESULT hr = probe.SetText(root.c_str());
  if (FAILED(hr)) return hr;
  if (probe.ReadTag(&tag) != S_OK) return SetText(text);
  const CSerializeAttribute* version = tag.FindAttribute(u"version");
  // A root without a version value is treated like version 1: the whole text is stored in 8-bit
  // characters.
  if (!version || !version->HasValue() || settings_text::ParseDecimal(version->Value()) == 1) return SetText(text);
  std::vector<BYTE> bytes;
  try {
    const int n = WideCharToMultiByte(CP_ACP, 0, root.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return E_FAIL;
    bytes.resize(size_t(n));
    WideCharToMultiByte(CP_ACP, 0, root.c_str(), -1, reinterpret_cast<LPSTR>(bytes.data()), n, nullptr, nullptr);
    bytes.pop_back();  // the terminator
    // Two bytes for each character after the root: the 15 characters of <r version="2"> followed
    // by "b" make 15 + 2 = 17 bytes.
    bytes.reserve(bytes.size() + (chars.size() - root.size()) * 2);
    for (char16_t ch : chars.substr(close + 1)) {
      bytes.push_back(BYTE(ch & 0xFF));
      bytes.push_back(BYTE(ch >> 8));
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return SetBytes(bytes.data(), bytes.size());
}

// ---- asynchronous readers ----

CSerializeAsyncReader::~CSerializeAsyncReader() { Detach(); }

// The buffered block is cleared too; otherwise the next reader could be answered with bytes of
// this one.
void CSerializeAsyncReader::Detach() {
  if (m_reader) m_reader->Release();
  m_reader = nullptr;
  m_position = m_total = m_blockStart = 0;
  m_block.clear();
}

HRESULT CSerializeAsyncReader::Attach(IUnknown* object) {
  Detach();
  if (!object) return E_POINTER;
  HRESULT hr = object->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&m_reader));
  if (FAILED(hr)) {
    m_reader = nullptr;
    return hr;
  }
  LONGLONG available = 0;
  // An unknown length counts as 0, so Attach succeeds but each Read finds nothing.
  if (FAILED(m_reader->Length(&m_total, &available)) || m_total < 0) m_total = 0;
  m_position = 0;
  return S_OK;
}

HRESULT CSerializeAsyncReader::Write(const void*, ULONG, ULONG* written) {
  if (written) *written = 0;
  return E_FAIL;
}

// Serves requests from a buffered block of up to 64 KB. At position 65530, a request for 10 bytes
// takes 6 from the first block, loads the next and takes 4 from it. A read cut short by the end or
// an error gives S_OK with the smaller count; E_FAIL means that no byte was copied.
HRESULT CSerializeAsyncReader::Read(void* buffer, ULONG count, ULONG* read) {
  if (read) *read = 0;
  if (!m_reader) return E_UNEXPECTED;
  constexpr LONGLONG kBlock = 64 * 1024;
  BYTE* out = static_cast<BYTE*>(buffer);
  ULONG done = 0;
  while (done < count) {
    const LONGLONG inBlock = m_blockStart + LONGLONG(m_block.size()) - m_position;
    if (inBlock <= 0) {
      // The last block is shortened to what remains: a total of 100000 gives blocks of 65536 and
      // 34464 bytes.
      const LONGLONG next = std::min(kBlock, m_total - m_position);
      if (next <= 0) break;
      try {
        m_block.resize(size_t(next));
      } catch (const std::bad_alloc&) {
        m_block.clear();
        break;
      }
      m_blockStart = m_position;
      // S_FALSE counts as a failure as well, since it means that fewer bytes arrived than asked
      // for. With the block cleared, the next call tries again from the same position.
      if (m_reader->SyncRead(m_position, LONG(next), m_block.data()) != S_OK) {
        m_block.clear();
        break;
      }
      continue;
    }
    const ULONG n = ULONG(std::min<LONGLONG>(count - done, inBlock));
    std::memcpy(out + done, m_block.data() + (m_position - m_blockStart), n);
    m_position += n;
    done += n;
  }
  if (read) *read = done;
  return done ? S_OK : E_FAIL;
}
