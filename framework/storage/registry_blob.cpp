/*
 * Keeps named settings in the registry, or in an INI file when the manager has an INI name, and
 * builds checksummed binary values on top. CZRRegistryManager opens the application's key for each
 * operation and closes it again, so it holds no handle between calls. CZRRegistryBlob uses it
 * under HKEY_CURRENT_USER: Write puts a CRC-32 in front of the bytes collected in the memory file,
 * and Read checks that CRC before it shows the bytes through the same file. The memory file may
 * point into a buffer the blob holds, so the file has to let go before that buffer is freed.
 */
#include "storage/registry_blob.h"

#include <cstdlib>
#include <cstring>
#include <new>

// ---- CZRCrc32 ----

CZRCrc32::CZRCrc32() {
  // Each entry is the CRC remainder of one byte value, worked out bit by bit from the lowest bit.
  // For 128, seven shifts leave 1, and the eighth step gives 0xEDB88320.
  for (DWORD i = 0; i < 256; ++i) {
    DWORD v = i;
    for (int bit = 0; bit < 8; ++bit) v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : (v >> 1);
    m_table[i] = v;
  }
}

// The value is inverted on entry and again on exit, so m_dwValue is always a finished CRC and a
// further call continues from it: two updates with parts of a block give the same result as one
// with the whole. Starting from 0, no bytes give 0.
void CZRCrc32::Update(const void* bytes, UINT count) {
  const BYTE* p = static_cast<const BYTE*>(bytes);
  DWORD v = ~m_dwValue;
  for (UINT i = 0; i < count; ++i) v = (v >> 8) ^ m_table[(v ^ p[i]) & 0xFF];
  m_dwValue = ~v;
}

// ---- CZRRegistryManager ----

namespace {

const REGSAM kKeyAccess = KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;

CString& AppRegistryKeyName() {
  static CString name;
  return name;
}
CString& AppProfileName() {
  static CString name;
  return name;
}

HKEY CreateSubKey(HKEY parent, LPCSTR name) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExA(parent, name, 0, nullptr, REG_OPTION_NON_VOLATILE, kKeyAccess, nullptr, &key,
                      &disposition) != ERROR_SUCCESS)
    return nullptr;
  return key;
}

}  // namespace

void CZRRegistryManager::SetAppRegistryNames(LPCSTR registryKey, LPCSTR profileName) {
  AppRegistryKeyName() = registryKey;
  AppProfileName() = profileName;
}

CString CZRRegistryManager::GetAppRegistryKeyName() { return AppRegistryKeyName(); }
CString CZRRegistryManager::GetAppProfileName() { return AppProfileName(); }

// The names are copied here, so a later SetAppRegistryNames affects only managers made after it.
CZRRegistryManager::CZRRegistryManager(HKEY root)
    : m_hRoot(root), m_strRegistryKey(AppRegistryKeyName()), m_strProfileName(AppProfileName()) {}

CZRRegistryManager::~CZRRegistryManager() = default;

// Gives the key Software\<registry key>\<profile name> under the root, creating whichever levels
// are missing, even when the caller only wants to read. The caller must close the returned key;
// null means that no registry key name is set or that a level could not be opened or created.
HKEY CZRRegistryManager::GetAppRegistryKey() {
  if (m_strRegistryKey.IsEmpty()) return nullptr;
  HKEY software = nullptr;
  if (RegOpenKeyExA(m_hRoot, "Software", 0, kKeyAccess, &software) != ERROR_SUCCESS) {
    // A fresh hive has no Software key yet.
    software = CreateSubKey(m_hRoot, "Software");
    if (!software) return nullptr;
  }
  HKEY company = CreateSubKey(software, m_strRegistryKey);
  RegCloseKey(software);
  if (!company) return nullptr;
  HKEY app = CreateSubKey(company, m_strProfileName);
  RegCloseKey(company);
  return app;
}

HKEY CZRRegistryManager::GetSectionKey(LPCSTR section) {
  if (!section) return nullptr;
  HKEY app = GetAppRegistryKey();
  if (!app) return nullptr;
  HKEY key = CreateSubKey(app, section);
  RegCloseKey(app);
  return key;
}

BOOL CZRRegistryManager::WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value) {
  if (!m_strIniFileName.IsEmpty()) return WritePrivateProfileStringA(section, entry, value, m_strIniFileName);
  if (m_strRegistryKey.IsEmpty() || !section) return FALSE;
  LSTATUS status;
  // A null entry removes the whole section with everything below it, while a null value further
  // down removes just that entry. Removing something that does not exist gives FALSE in both
  // cases.
  if (!entry) {
    HKEY app = GetAppRegistryKey();
    if (!app) return FALSE;
    status = RegDeleteTreeA(app, section);
    RegCloseKey(app);
    return status == ERROR_SUCCESS;
  }
  HKEY key = GetSectionKey(section);
  if (!key) return FALSE;
  if (value)
    status = RegSetValueExA(key, entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                            DWORD(std::strlen(value) + 1));
  else
    status = RegDeleteValueA(key, entry);
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

CString CZRRegistryManager::ReadIniText(LPCSTR section, LPCSTR entry, LPCSTR defaultValue, int chars) {
  const bool whole = chars == 0;
  if (whole) chars = 4096;
  for (;;) {
    CString text;
    LPSTR buffer = text.GetBuffer(chars);
    DWORD got = GetPrivateProfileStringA(section, entry, defaultValue ? defaultValue : "", buffer, DWORD(chars),
                                         m_strIniFileName);
    text.ReleaseBuffer();  // up to the first NUL
    // A cut text comes back one character short of the room given, so a result that long cannot be
    // told from one that just fits. With 4096 characters of room, 4094 are accepted at once, while
    // 4095 cause another read with 8192.
    if (!whole || got + 1 < DWORD(chars)) return text;
    chars *= 2;  // it may have been cut: read again with more room
  }
}

CString CZRRegistryManager::GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue) {
  if (!m_strIniFileName.IsEmpty()) return ReadIniText(section, entry, defaultValue, 4096);
  CString fallback(defaultValue);
  if (m_strRegistryKey.IsEmpty()) return fallback;
  HKEY key = GetSectionKey(section);
  if (!key) return fallback;
  DWORD type = 0, size = 0;
  CString result = fallback;
  if (RegQueryValueExA(key, entry, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
    CString text;
    LPSTR buffer = text.GetBuffer(int(size) + 1);
    DWORD got = size;
    if (RegQueryValueExA(key, entry, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &got) == ERROR_SUCCESS) {
      // A REG_SZ value may be stored without its terminating NUL, so one is put after the bytes
      // received; the buffer was requested one larger than the value for this.
      buffer[got < size + 1 ? got : size] = '\0';
      text.ReleaseBuffer();  // up to the first NUL
      result = text;
    } else {
      text.ReleaseBuffer(0);
    }
  }
  RegCloseKey(key);
  return result;
}

BOOL CZRRegistryManager::WriteProfileBinary(LPCSTR section, LPCSTR entry, const BYTE* bytes, UINT count) {
  if (!bytes && count) return FALSE;
  if (!m_strIniFileName.IsEmpty()) return WriteProfileString(section, entry, EncodeProfileBinaryText(bytes, count));
  if (m_strRegistryKey.IsEmpty()) return FALSE;
  HKEY key = GetSectionKey(section);
  if (!key) return FALSE;
  LSTATUS status = RegSetValueExA(key, entry, 0, REG_BINARY, bytes, count);
  RegCloseKey(key);
  // Registry functions return their error instead of setting the last error, and it is set after
  // RegCloseKey so that the call cannot disturb it.
  if (status != ERROR_SUCCESS) SetLastError(static_cast<DWORD>(status));  // the reason, for the caller
  return status == ERROR_SUCCESS;
}

// On TRUE the caller owns the array and must free it with delete[], even when the count is 0, as
// for an empty registry value. On FALSE there is nothing to free. An empty INI text counts as
// missing.
BOOL CZRRegistryManager::GetProfileBinary(LPCSTR section, LPCSTR entry, BYTE** bytes, UINT* count) {
  if (!bytes || !count) return FALSE;
  *bytes = nullptr;
  *count = 0;
  if (!m_strIniFileName.IsEmpty()) {
    // The whole text: one cut at the string limit would decode to fewer, wrong bytes.
    CString text = ReadIniText(section, entry, nullptr, 0);
    if (text.IsEmpty()) return FALSE;
    CByteArray decoded;
    DecodeProfileBinaryText(text, decoded);
    const UINT n = UINT(decoded.GetSize());
    BYTE* data = new BYTE[n];
    for (UINT i = 0; i < n; ++i) data[i] = decoded[INT_PTR(i)];
    *bytes = data;
    *count = n;
    return TRUE;
  }
  if (m_strRegistryKey.IsEmpty()) return FALSE;
  HKEY key = GetSectionKey(section);
  if (!key) return FALSE;
  DWORD type = 0, size = 0;
  BOOL ok = FALSE;
  if (RegQueryValueExA(key, entry, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    BYTE* data = new BYTE[size ? size : 1];
    DWORD got = size;
    if (RegQueryValueExA(key, entry, nullptr, &type, data, &got) == ERROR_SUCCESS && got <= size) {
      *bytes = data;
      *count = got;
      ok = TRUE;
    } else {
      delete[] data;
    }
  }
  RegCloseKey(key);
  return ok;
}

// Two letters from A to P stand for each byte, the low half first: 0x2F becomes "PC", since 15
// gives P and 2 gives C. DecodeProfileBinaryText relies on this order and gets 15 + 16 * 2 = 47
// back.
CString CZRRegistryManager::EncodeProfileBinaryText(const BYTE* bytes, UINT count) {
  CString text;
  for (UINT i = 0; i < count; ++i) {
    text += char('A' + (bytes[i] & 0x0F));
    text += char('A' + (bytes[i] >> 4));
  }
  return text;
}

void CZRRegistryManager::DecodeProfileBinaryText(LPCSTR text, CByteArray& bytes) {
  bytes.RemoveAll();
  if (!text) return;
  // An odd last letter is dropped by the division.
  size_t n = std::strlen(text) / 2;
  // Sized at once: adding byte by byte would copy the array at every step of its growth.
  bytes.SetSize(INT_PTR(n));
  for (size_t i = 0; i < n; ++i) {
    int low = static_cast<unsigned char>(text[2 * i]) - 'A';
    int high = static_cast<unsigned char>(text[2 * i + 1]) - 'A';
    bytes[INT_PTR(i)] = BYTE((low + 16 * high) & 0xFF);
  }
}

// ---- CZRRegistryBlob ----

CZRRegistryBlob::CZRRegistryBlob() : m_file(1024) {}

CZRRegistryBlob::~CZRRegistryBlob() {
  m_file.Close();
  FreeBuffers();
}

void CZRRegistryBlob::FreeBuffers() {
  // The two buffers come from different allocators: the read buffer from new[] in
  // GetProfileBinary, the write buffer from malloc or from the memory file's Detach. Each must be
  // freed in its own way.
  delete[] m_pReadBuffer;
  m_pReadBuffer = nullptr;
  std::free(m_pWriteBuffer);
  m_pWriteBuffer = nullptr;
}

DWORD CZRRegistryBlob::ComputeCrc(const BYTE* bytes, UINT count) {
  // m_crc keeps its value between calls, so it is reset to keep one block's CRC out of the next.
  m_crc.SetValue(0);
  m_crc.Update(bytes, count);
  return m_crc.GetValue();
}

bool CZRRegistryBlob::Read(LPCSTR section, LPCSTR entry) {
  // The file may still show the bytes of an earlier Read: empty it before they go.
  m_file.Close();
  m_file.Attach(nullptr, 0, 1024);
  FreeBuffers();
  m_nLength = 0;
  BYTE* value = nullptr;
  UINT count = 0;
  {
    CZRRegistryManager manager(HKEY_CURRENT_USER);
    if (!manager.GetProfileBinary(section, entry, &value, &count)) return false;
  }
  m_pReadBuffer = value;
  // A value too short for a CRC, or one whose CRC differs, gives false with the file left empty
  // and the length 0. Exactly four bytes are a valid empty block if they hold the CRC 0.
  if (count < 4) return false;
  // The CRC is stored lowest byte first whatever the machine's byte order: 78 56 34 12 reads as
  // 0x12345678. Write lays it out the same way.
  DWORD stored = DWORD(value[0]) | (DWORD(value[1]) << 8) | (DWORD(value[2]) << 16) | (DWORD(value[3]) << 24);
  if (ComputeCrc(value + 4, count - 4) != stored) return false;
  m_nLength = count - 4;
  // Exactly the archive bytes and no room to grow: reading stops at their end.
  m_file.Attach(m_nLength ? value + 4 : nullptr, m_nLength, 0);
  return true;
}

bool CZRRegistryBlob::Write(LPCSTR section, LPCSTR entry) {
  // Taken first, because both branches below take the contents away from the file. An archive
  // writing into the file must be closed or flushed before this call, or its buffered bytes are
  // not counted.
  const UINT length = UINT(m_file.GetLength());
  BYTE* block;
  if (m_pReadBuffer) {
    // The file shows the bytes of the last Read, which it does not own.
    block = static_cast<BYTE*>(std::malloc(length ? length : 1));
    if (!block) AfxThrowMemoryException();
    if (length) std::memcpy(block, m_pReadBuffer + 4, length);
    m_file.Close();
  } else {
    block = m_file.Detach();
  }
  // Gives the blob an empty, growing file again, so after Write its contents are no longer
  // readable through the file, whether or not the registry accepted them.
  m_file.Attach(nullptr, 0, 1024);
  FreeBuffers();
  m_pWriteBuffer = block;
  m_nLength = length;
  DWORD crc = ComputeCrc(m_pWriteBuffer, m_nLength);
  BYTE* buffer = new BYTE[size_t(m_nLength) + 4];
  buffer[0] = BYTE(crc);
  buffer[1] = BYTE(crc >> 8);
  buffer[2] = BYTE(crc >> 16);
  buffer[3] = BYTE(crc >> 24);
  if (m_nLength) std::memcpy(buffer + 4, m_pWriteBuffer, m_nLength);
  bool ok;
  {
    CZRRegistryManager manager(HKEY_CURRENT_USER);
    ok = manager.WriteProfileBinary(section, entry, buffer, m_nLength + 4) != FALSE;
  }
  delete[] buffer;
  return ok;
}
