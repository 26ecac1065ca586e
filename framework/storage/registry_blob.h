// Settings kept in the registry: the registry manager (profile strings and binary values below
// the application key), the CRC-32 calculator and the registry blob, an archive held in one
// REG_BINARY value behind its CRC-32.
#pragma once

#include <afx.h>

// CRC-32 of ISO-HDLC (the checksum of zlib and PNG), table driven.
class CZRCrc32 {
 public:
  CZRCrc32();
  // value := CRC of the bytes, continuing from the current value.
  void Update(const void* bytes, UINT count);
  DWORD GetValue() const { return m_dwValue; }
  void SetValue(DWORD value) { m_dwValue = value; }

 private:
  DWORD m_table[256];
  DWORD m_dwValue = 0;
};

// Reads and writes values of the application key (root\Software\<registry key>\<profile>),
// or, once an INI file name is set, of that INI file. A manager keeps no key open between calls.
class CZRRegistryManager {
 public:
  explicit CZRRegistryManager(HKEY root = HKEY_CURRENT_USER);
  virtual ~CZRRegistryManager();
  CZRRegistryManager(const CZRRegistryManager&) = delete;
  CZRRegistryManager& operator=(const CZRRegistryManager&) = delete;

  // The application's registry key name (company) and profile name (product key), set by the
  // application at start-up; every manager made afterwards uses them. Null clears a name.
  static void SetAppRegistryNames(LPCSTR registryKey, LPCSTR profileName);
  static CString GetAppRegistryKeyName();
  static CString GetAppProfileName();

  // The application key, created when missing; null on failure. The caller closes it.
  virtual HKEY GetAppRegistryKey();
  // The section key beneath it, created when missing; null on failure.
  virtual HKEY GetSectionKey(LPCSTR section);

  // With a name set, the profile calls below read and write that INI file instead of the
  // registry (a name without folder lies in the per-user profile folder, see win32/profile.h);
  // no registry key name is needed then. Empty (the default) or null: the registry.
  void SetIniFileName(LPCSTR fileName) { m_strIniFileName = fileName; }
  const CString& GetIniFileName() const { return m_strIniFileName; }

  // entry null: deletes the section key; value null: deletes the value; else stores REG_SZ.
  // INI: WritePrivateProfileString, with the same meaning of null.
  BOOL WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value);
  // The REG_SZ value (up to its first NUL), or the default when it cannot be read.
  // INI: GetPrivateProfileString with room for 4095 characters (longer texts are cut).
  CString GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue = nullptr);
  // INI: the bytes as letters (EncodeProfileBinaryText) through WriteProfileString.
  BOOL WriteProfileBinary(LPCSTR section, LPCSTR entry, const BYTE* bytes, UINT count);
  // The value's bytes (any type) in a new[] block the caller deletes with delete[]; null/0 and
  // FALSE on failure. INI: the letters decoded (the whole text, however long); a missing or
  // empty text fails.
  BOOL GetProfileBinary(LPCSTR section, LPCSTR entry, BYTE** bytes, UINT* count);

  // The text form of binary values in INI profiles: per byte 'A' + low nibble, 'A' + high
  // nibble. Decoding takes pairs of letters (each byte modulo 256) and ignores an odd last one.
  static CString EncodeProfileBinaryText(const BYTE* bytes, UINT count);
  static void DecodeProfileBinaryText(LPCSTR text, CByteArray& bytes);

 protected:
  // The INI text; chars 0: the whole of it, else at most chars - 1 characters.
  CString ReadIniText(LPCSTR section, LPCSTR entry, LPCSTR defaultValue, int chars);

  HKEY m_hRoot;
  CString m_strIniFileName;  // empty: the registry serves every call
  CString m_strRegistryKey;
  CString m_strProfileName;
};

// One store or one load of an archive kept in a registry value of the current user.
class CZRRegistryBlob {
 public:
  CZRRegistryBlob();
  virtual ~CZRRegistryBlob();
  CZRRegistryBlob(const CZRRegistryBlob&) = delete;
  CZRRegistryBlob& operator=(const CZRRegistryBlob&) = delete;

  // Attach a storing archive before Write, a loading one after a successful Read.
  CMemFile& GetFile() { return m_file; }
  // False (memory file left empty) when the value is missing, shorter than 4 bytes, or its
  // CRC-32 does not match; the archive then never sees the damaged bytes.
  bool Read(LPCSTR section, LPCSTR entry);
  // Takes over the memory file's bytes (the file is empty afterwards) and stores them behind
  // their CRC-32. True when the registry took the value.
  bool Write(LPCSTR section, LPCSTR entry);
  void FreeBuffers();
  DWORD ComputeCrc(const BYTE* bytes, UINT count);
  // The number of archive bytes last read or written.
  UINT GetLength() const { return m_nLength; }

 private:
  BYTE* m_pReadBuffer = nullptr;   // new[]
  BYTE* m_pWriteBuffer = nullptr;  // from the memory file (malloc)
  UINT m_nLength = 0;
  CMemFile m_file;
  CZRCrc32 m_crc;
};
