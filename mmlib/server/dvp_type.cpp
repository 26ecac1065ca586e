// The DVD playlist file type (.dvp): how the system recognises a playlist file, and the media
// player's extension lists.
#include <uuids.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "server/com_server.h"

namespace zrmm {
namespace {

const char16_t kPlayerTypes[] = u"SOFTWARE\\Microsoft\\MediaPlayer\\Player\\Extensions\\Types";
const char16_t kPlayerDescriptions[] = u"SOFTWARE\\Microsoft\\MediaPlayer\\Player\\Extensions\\Descriptions";
const char16_t kPlayerMuiDescriptions[] = u"SOFTWARE\\Microsoft\\MediaPlayer\\Player\\Extensions\\MUIDescriptions";
const char16_t kWmPlayerExtensions[] = u"SOFTWARE\\Microsoft\\Multimedia\\WMPlayer\\Extensions";
const char16_t kPattern[] = u"*.dvp";
const char16_t kDescription[] = u"Vorn DVD Playlist Format (*.dvp)";
const char16_t kMuiDescription[] = u"Vorn DVD Playlist Format";

std::u16string Text(const GUID& g) {
  OLECHAR buf[40];
  ::StringFromGUID2(g, buf, 40);
  return buf;
}

std::u16string CheckBytesKey() {
  return u"Media Type\\" + Text(MEDIATYPE_Stream) + u"\\" + Text(MEDIASUBTYPE_zrmmDVDPlaylist);
}
const char16_t kExtensionKey[] = u"Media Type\\Extensions\\.dvp";

LONG SetString(HKEY key, const char16_t* name, const std::u16string& value) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        DWORD((value.size() + 1) * sizeof(char16_t)));
}

// A key created under root with the given string values; the registry error.
LONG WriteKey(HKEY root, const std::u16string& path,
              std::initializer_list<std::pair<const char16_t*, std::u16string>> values) {
  HKEY key = nullptr;
  LONG r = RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  if (r != ERROR_SUCCESS) return r;
  for (const auto& [name, value] : values) {
    r = SetString(key, name, value);
    if (r != ERROR_SUCCESS) break;
  }
  RegCloseKey(key);
  return r;
}

// The value names and texts of a key (names up to 256 characters, texts up to 256 bytes).
std::vector<std::pair<std::u16string, std::u16string>> Values(HKEY key) {
  std::vector<std::pair<std::u16string, std::u16string>> out;
  for (DWORD i = 0;; ++i) {
    WCHAR name[257];
    DWORD n = 257, type = 0;
    BYTE data[258] = {};
    DWORD size = 256;
    LONG r = RegEnumValueW(key, i, name, &n, nullptr, &type, data, &size);
    if (r == ERROR_MORE_DATA) continue;
    if (r != ERROR_SUCCESS) break;
    std::u16string text;
    if (type == REG_SZ || type == REG_EXPAND_SZ)
      text = std::u16string(reinterpret_cast<const char16_t*>(data), size / 2).c_str();
    out.emplace_back(std::u16string(name, n), text);
  }
  return out;
}

// The decimal number a value name holds (0 when it holds none).
unsigned long NameNumber(const std::u16string& name) {
  unsigned long v = 0;
  for (char16_t c : name) {
    if (c < u'0' || c > u'9' || v > 100000000) break;
    v = v * 10 + unsigned(c - u'0');
  }
  return v;
}

void AddToPlayerLists() {
  HKEY types = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPlayerTypes, 0, KEY_READ | KEY_WRITE, &types) != ERROR_SUCCESS) return;
  std::u16string name = PlayerTypeSlot(Values(types));
  if (!name.empty() && SetString(types, name.c_str(), kPattern) == ERROR_SUCCESS) {
    WriteKey(HKEY_LOCAL_MACHINE, kPlayerDescriptions, {{name.c_str(), kDescription}});
    WriteKey(HKEY_LOCAL_MACHINE, kPlayerMuiDescriptions, {{name.c_str(), kMuiDescription}});
  }
  RegCloseKey(types);

  HKEY wmp = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kWmPlayerExtensions, 0, KEY_READ | KEY_WRITE, &wmp) == ERROR_SUCCESS) {
    HKEY dvp = nullptr;
    if (RegCreateKeyExW(wmp, u".dvp", 0, nullptr, 0, KEY_WRITE, nullptr, &dvp, nullptr) == ERROR_SUCCESS) {
      DWORD runtime = 7, permissions = 15;
      RegSetValueExW(dvp, u"Runtime", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&runtime), sizeof runtime);
      RegSetValueExW(dvp, u"Permissions", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&permissions),
                     sizeof permissions);
      RegCloseKey(dvp);
    }
    RegCloseKey(wmp);
  }
}

}  // namespace

std::u16string PlayerTypeSlot(const std::vector<std::pair<std::u16string, std::u16string>>& values) {
  unsigned long highest = 0;
  for (const auto& [name, text] : values) {
    if (text.find(u".dvp") != std::u16string::npos) return std::u16string();
    highest = std::max(highest, NameNumber(name));
  }
  // One more than the highest number in use, so that no entry of another type is replaced.
  char digits[24];
  std::snprintf(digits, sizeof digits, "%lu", highest + 1);
  return std::u16string(digits, digits + std::char_traits<char>::length(digits));
}

HRESULT RegisterDvpType() {
  // The four bytes after the "<" that opens a playlist's root element read "ZDVP".
  char check[32];
  std::snprintf(check, sizeof check, "1,4,,%x", unsigned('Z') << 24 | unsigned('D') << 16 | unsigned('V') << 8 | 'P');
  std::u16string checkText(check, check + std::char_traits<char>::length(check));
  LONG r = WriteKey(HKEY_CLASSES_ROOT, CheckBytesKey(), {{u"0", checkText}, {u"Source Filter", Text(CLSID_AsyncReader)}});
  if (r != ERROR_SUCCESS) return HRESULT_FROM_WIN32(r);
  r = WriteKey(HKEY_CLASSES_ROOT, kExtensionKey,
               {{u"Source Filter", Text(CLSID_AsyncReader)},
                {u"Media Type", Text(MEDIATYPE_Stream)},
                {u"Subtype", Text(MEDIASUBTYPE_zrmmDVDPlaylist)}});
  if (r != ERROR_SUCCESS) return HRESULT_FROM_WIN32(r);
  AddToPlayerLists();
  return S_OK;
}

// The media player's lists keep their entries: other programs may have come to rely on them.
HRESULT UnregisterDvpType() {
  for (const std::u16string& key : {CheckBytesKey(), std::u16string(kExtensionKey), std::u16string(u".dvp")}) {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
  }
  return S_OK;
}

}  // namespace zrmm
