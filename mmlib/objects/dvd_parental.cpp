// Parental-control logins of the DVD control object. Each login is one binary value under the
// machine's key, named by the user: the PBKDF2 iteration count (4 bytes, little-endian), a random
// 16-byte salt and the 32-byte PBKDF2-HMAC-SHA256 digest of the password's UTF-16 bytes.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <string>

#include "objects/dvd_control.h"

namespace zrmm::parental {

namespace {

constexpr const char16_t* kLoginsKey = u"Software\\ZRMM\\DVD\\ParentalLogins";
constexpr DWORD kIterations = 200000;
constexpr size_t kSaltBytes = 16, kDigestBytes = 32;
constexpr size_t kRecordBytes = 4 + kSaltBytes + kDigestBytes;
// A digest count no stored record may ask for (a damaged or planted value must not stall the
// caller for minutes).
constexpr DWORD kMaxIterations = 10000000;

bool Derive(const char16_t* password, const unsigned char* salt, DWORD iterations, unsigned char* digest) {
  size_t n = std::char_traits<char16_t>::length(password);
  return PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password), int(n * sizeof(char16_t)), salt,
                           int(kSaltBytes), int(iterations), EVP_sha256(), int(kDigestBytes), digest) == 1;
}

bool Empty(const char16_t* s) { return !s || !*s; }

}  // namespace

HRESULT VerifyLogin(const char16_t* user, const char16_t* password) {
  if (Empty(user)) return E_ACCESSDENIED;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kLoginsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return E_ACCESSDENIED;
  unsigned char record[kRecordBytes] = {};
  DWORD type = 0, size = sizeof record;
  LSTATUS status = RegQueryValueExW(key, user, nullptr, &type, record, &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_BINARY || size != kRecordBytes) return E_ACCESSDENIED;
  DWORD iterations = DWORD(record[0]) | DWORD(record[1]) << 8 | DWORD(record[2]) << 16 | DWORD(record[3]) << 24;
  if (iterations == 0 || iterations > kMaxIterations) return E_ACCESSDENIED;
  unsigned char digest[kDigestBytes];
  if (!Derive(password ? password : u"", record + 4, iterations, digest)) return E_ACCESSDENIED;
  bool same = CRYPTO_memcmp(digest, record + 4 + kSaltBytes, kDigestBytes) == 0;
  OPENSSL_cleanse(digest, sizeof digest);
  return same ? S_OK : E_ACCESSDENIED;
}

HRESULT SetLogin(const char16_t* user, const char16_t* password) {
  if (Empty(user) || Empty(password)) return E_INVALIDARG;
  unsigned char record[kRecordBytes];
  for (int i = 0; i < 4; ++i) record[i] = BYTE(kIterations >> (8 * i));
  if (RAND_bytes(record + 4, int(kSaltBytes)) != 1) return E_FAIL;
  if (!Derive(password, record + 4, kIterations, record + 4 + kSaltBytes)) return E_FAIL;
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kLoginsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  if (status == ERROR_SUCCESS) {
    status = RegSetValueExW(key, user, 0, REG_BINARY, record, DWORD(sizeof record));
    RegCloseKey(key);
  }
  OPENSSL_cleanse(record, sizeof record);
  return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
}

HRESULT RemoveLogin(const char16_t* user) {
  if (Empty(user)) return E_INVALIDARG;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kLoginsKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS) return S_OK;
  LSTATUS status = RegDeleteValueW(key, user);
  RegCloseKey(key);
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(status);
}

}  // namespace zrmm::parental
