// The files of a DVD-Video disc image's VIDEO_TS folder, found through its ISO 9660 directory
// (the file system every DVD-Video image carries beside UDF).
#include "filters/dvd_image.h"

#include <win32/text.h>

#include <strings.h>

#include <cstring>
#include <vector>

#include "filters/dvd_structure.h"

namespace {

constexpr DWORD kFirstDescriptor = 16, kMaxDescriptors = 64;
// A directory is read no further than this: a VIDEO_TS folder names a few dozen files.
constexpr DWORD kMaxDirectoryBytes = 1u << 20;

DWORD Le32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }

struct Entry {
  std::string name;  // without its ";1"
  ULONGLONG offset = 0, size = 0;
  bool folder = false;
};

// The entries of the directory at `sector` of `size` bytes, each inside the image.
HRESULT ReadDirectory(HANDLE image, ULONGLONG imageSize, DWORD sector, DWORD size, std::vector<Entry>* entries) {
  entries->clear();
  const ULONGLONG at = ULONGLONG(sector) * kDvdSectorSize;
  if (size > kMaxDirectoryBytes || at > imageSize || size > imageSize - at) return VFW_E_INVALID_FILE_FORMAT;
  std::vector<BYTE> bytes(size);
  DWORD got = 0;
  HRESULT hr = DvdReadAt(image, at, bytes.data(), size, &got);
  if (FAILED(hr)) return hr;
  if (got != size) return VFW_E_INVALID_FILE_FORMAT;
  for (size_t p = 0; p < bytes.size();) {
    const size_t length = bytes[p];
    // Records never cross a sector: a zero length ends the sector's records.
    if (length == 0) {
      p = (p / kDvdSectorSize + 1) * kDvdSectorSize;
      continue;
    }
    if (length < 34 || p + length > bytes.size() || 33 + size_t(bytes[p + 32]) > length) return VFW_E_INVALID_FILE_FORMAT;
    Entry e;
    e.offset = ULONGLONG(Le32(&bytes[p + 2])) * kDvdSectorSize;
    e.size = Le32(&bytes[p + 10]);
    e.folder = (bytes[p + 25] & 0x02) != 0;
    e.name.assign(reinterpret_cast<const char*>(&bytes[p + 33]), bytes[p + 32]);
    const size_t version = e.name.find(';');
    if (version != std::string::npos) e.name.resize(version);
    if (!e.name.empty() && e.name.back() == '.') e.name.pop_back();
    if (e.offset <= imageSize && e.size <= imageSize - e.offset) entries->push_back(std::move(e));
    p += length;
  }
  return S_OK;
}

}  // namespace

bool DvdIsImagePath(LPCWSTR path) {
  if (!path) return false;
  const std::string name = win32::Utf16ToUtf8(path);
  if (name.size() < 4 || strcasecmp(name.c_str() + name.size() - 4, ".iso") != 0) return false;
  const DWORD attributes = GetFileAttributesA(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

HRESULT DvdListImageFiles(LPCWSTR path, std::vector<DvdImageFile>* files) {
  files->clear();
  if (!path) return E_POINTER;
  HANDLE image = CreateFileA(win32::Utf16ToUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (image == INVALID_HANDLE_VALUE) return DvdLastError();
  HRESULT hr = VFW_E_INVALID_FILE_FORMAT;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(image, &size)) {
    // The primary volume descriptor: its root directory's record at byte 156.
    BYTE sector[kDvdSectorSize];
    for (DWORD n = kFirstDescriptor; n < kFirstDescriptor + kMaxDescriptors; ++n) {
      DWORD got = 0;
      if (FAILED(DvdReadAt(image, ULONGLONG(n) * kDvdSectorSize, sector, kDvdSectorSize, &got)) ||
          got != kDvdSectorSize || std::memcmp(sector + 1, "CD001", 5) != 0 || sector[0] == 255)
        break;
      if (sector[0] != 1) continue;
      std::vector<Entry> root, folder;
      hr = ReadDirectory(image, ULONGLONG(size.QuadPart), Le32(sector + 156 + 2), Le32(sector + 156 + 10), &root);
      if (FAILED(hr)) break;
      hr = VFW_E_INVALID_FILE_FORMAT;
      for (const Entry& e : root) {
        if (!e.folder || strcasecmp(e.name.c_str(), "VIDEO_TS") != 0) continue;
        hr = ReadDirectory(image, ULONGLONG(size.QuadPart), DWORD(e.offset / kDvdSectorSize), DWORD(e.size), &folder);
        break;
      }
      if (SUCCEEDED(hr)) {
        for (const Entry& e : folder)
          if (!e.folder) files->push_back({e.name, e.offset, e.size});
        if (files->empty()) hr = VFW_E_INVALID_FILE_FORMAT;
      }
      break;
    }
  } else {
    hr = DvdLastError();
  }
  CloseHandle(image);
  return hr;
}
