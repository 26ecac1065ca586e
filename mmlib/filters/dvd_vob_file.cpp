// The video object files of a DVD title set read as one stream of sectors, and the sector
// mapping of cells through their interleaved units.
#include "filters/dvd_structure.h"

#include <win32/files.h>
#include <win32/text.h>

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "filters/dvd_image.h"

// Joins a title set's VOB files end to end into one stream, each entry of m_files covering the
// bytes from its start up to, not including, its end. Both ways of opening first close what was
// open; Seek then moves the shared m_position and Read picks the entry that holds it. m_lock
// guards both and is taken again when ReadSector calls Seek, so it has to be recursive.
// CzrmmDVDCell reads its units through this stream, and its sector conversions are plain offsets
// from m_first until BuildIlvus has filled m_ilvus.
HRESULT CVOBFile::OpenTitleSet(LPCWSTR folder, int n) {
  if (!folder || n < 1 || n > 99) return E_INVALIDARG;
  if (DvdIsImagePath(folder)) return OpenImageTitleSet(folder, n);
  char name[16];
  std::snprintf(name, sizeof name, "vts_%.2d_0.ifo", n);
  std::u16string path = folder;
  if (!path.empty() && path.back() != u'/' && path.back() != u'\\') path += u'/';
  return Open((path + win32::Utf8ToUtf16(name)).c_str());
}

HRESULT CVOBFile::Open(LPCWSTR path) {
  CAutoLock lock(&m_lock);
  CloseLocked();
  if (!path) return E_POINTER;
  std::string prefix = win32::Utf16ToUtf8(path);
  size_t slash = prefix.find_last_of("/\\");
  size_t dot = prefix.rfind('.');
  // A dot counts as an extension only after the last slash, so a dotted folder name is not cut.
  // Dropping trailing digits then turns vts_01_0.ifo into the stem vts_01_, to which the loop adds
  // 1.vob, 2.vob and so on.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) prefix.resize(dot);
  while (!prefix.empty() && prefix.back() >= '0' && prefix.back() <= '9') prefix.pop_back();
  slash = prefix.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? "." : prefix.substr(0, slash + 1);
  const std::string stem = slash == std::string::npos ? prefix : prefix.substr(slash + 1);

  HRESULT first = S_OK;
  for (int n = 1; n <= 99; ++n) {
    std::string file = DvdFilePath(folder, stem + std::to_string(n) + ".vob");
    HANDLE h = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    // Only a failed open of file 1 is returned as an error; at a later number it just ends the
    // list.
    if (h == INVALID_HANDLE_VALUE) {
      if (n == 1) first = DvdLastError();
      break;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size)) {
      HRESULT hr = DvdLastError();
      CloseHandle(h);
      CloseLocked();
      return hr;
    }
    File f;
    f.handle = h;
    f.start = m_files.empty() ? 0 : m_files.back().end;
    f.end = f.start + size.QuadPart;
    f.name = win32::Utf8ToUtf16(file);
    try {
      m_files.push_back(std::move(f));
    } catch (const std::bad_alloc&) {
      CloseHandle(h);
      CloseLocked();
      return E_OUTOFMEMORY;
    }
  }
  return m_files.empty() ? first : S_OK;
}

HRESULT CVOBFile::OpenImageTitleSet(LPCWSTR image, int n) {
  CAutoLock lock(&m_lock);
  CloseLocked();
  std::vector<DvdImageFile> files;
  HRESULT hr = DvdListImageFiles(image, &files);
  if (FAILED(hr)) return hr;
  for (int part = 1; part <= 9; ++part) {
    char name[32];
    std::snprintf(name, sizeof name, "vts_%.2d_%d.vob", n, part);
    const DvdImageFile* found = nullptr;
    // Case is ignored, and the search runs on after a hit, so of two equal names the last one is
    // used.
    for (const DvdImageFile& f : files)
      if (strcasecmp(f.name.c_str(), name) == 0) found = &f;
    if (!found) break;
    File f;
    hr = DvdOpenImageExtent(image, found->offset, found->size, &f.handle);
    if (FAILED(hr)) {
      CloseLocked();
      return hr;
    }
    f.start = m_files.empty() ? 0 : m_files.back().end;
    f.end = f.start + LONGLONG(found->size);
    f.name = win32::Utf8ToUtf16(found->name);
    try {
      m_files.push_back(std::move(f));
    } catch (const std::bad_alloc&) {
      DvdCloseFile(f.handle);
      CloseLocked();
      return E_OUTOFMEMORY;
    }
  }
  return m_files.empty() ? HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) : S_OK;
}

void CVOBFile::Close() {
  CAutoLock lock(&m_lock);
  CloseLocked();
}

// The caller must hold m_lock.
void CVOBFile::CloseLocked() {
  for (File& f : m_files) DvdCloseFile(f.handle);
  m_files.clear();
  m_position = 0;
}

// The target is stored unchecked: a negative position or one past the end is left for Read to
// report.
HRESULT CVOBFile::Seek(LONGLONG offset, DWORD origin, LONGLONG* position) {
  CAutoLock lock(&m_lock);
  if (m_files.empty()) return E_HANDLE;
  LONGLONG base = 0;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = m_position; break;
    case 2: base = m_files.back().end; break;
    default: return STG_E_INVALIDFUNCTION;
  }
  m_position = base + offset;
  if (position) *position = m_position;
  return S_OK;
}

// Splits a request at file borders: with files covering 0 to 1000 and 1000 to 1500, 300 bytes at
// position 900 come as 100 from the first and 200 from the second. A short count at the end is
// still S_OK; end of file is reported only when nothing was read. After a failure, the bytes that
// did arrive stay counted.
HRESULT CVOBFile::Read(BYTE* buffer, DWORD bytes, DWORD* read) {
  CAutoLock lock(&m_lock);
  DWORD done = 0;
  if (read) *read = 0;
  if (m_files.empty()) return E_HANDLE;
  if (m_position < 0) return HRESULT_FROM_WIN32(ERROR_NEGATIVE_SEEK);
  HRESULT hr = S_OK;
  while (done < bytes && m_position < m_files.back().end) {
    // Searching from the back finds the last file starting at or before the position. That passes
    // over an empty file, which shares its start with the next one, so left is above zero.
    size_t i = m_files.size();
    while (i > 0 && m_files[i - 1].start > m_position) --i;
    if (i == 0) break;
    const File& f = m_files[i - 1];
    const LONGLONG left = f.end - m_position;
    const DWORD want = static_cast<DWORD>(std::min<LONGLONG>(bytes - done, left));
    DWORD got = 0;
    hr = DvdReadAt(f.handle, ULONGLONG(m_position - f.start), buffer + done, want, &got);
    done += got;
    m_position += got;
    if (FAILED(hr)) break;
    if (got < want) {
      hr = E_UNEXPECTED;  // the file shrank since it was opened
      break;
    }
  }
  if (read) *read = done;
  if (SUCCEEDED(hr) && done == 0 && bytes) hr = HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
  return hr;
}

// Holds the lock across both calls so no other caller moves the position in between. A sector cut
// short by the end of the stream gives E_UNEXPECTED.
HRESULT CVOBFile::ReadSector(DWORD sector, BYTE* buffer) {
  CAutoLock lock(&m_lock);
  HRESULT hr = Seek(LONGLONG(sector) * kDvdSectorSize, 0);
  if (FAILED(hr)) return hr;
  DWORD got = 0;
  hr = Read(buffer, kDvdSectorSize, &got);
  if (FAILED(hr) && hr != HRESULT_FROM_WIN32(ERROR_HANDLE_EOF)) return hr;
  return got == kDvdSectorSize ? S_OK : E_UNEXPECTED;
}

LONGLONG CVOBFile::GetSize() {
  CAutoLock lock(&m_lock);
  return m_files.empty() ? 0 : m_files.back().end;
}

DWORD CVOBFile::GetSectorCount() {
  const ULONGLONG sectors = (ULONGLONG(GetSize()) + kDvdSectorSize - 1) / kDvdSectorSize;
  return sectors > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(sectors);
}

int CVOBFile::GetFileCount() {
  CAutoLock lock(&m_lock);
  return static_cast<int>(m_files.size());
}

// Big-endian fields in each unit's first sector give its end and the next unit's start, both
// relative to s. From m_first 100, an end of 49 and a next of 150 give unit 100 to 149; at 250, an
// end of 49 and a next of 0xFFFFFFFF give 250 to 299, and m_last becomes 299. Units gather in a
// local list, so a failure leaves the cell unchanged.
HRESULT CzrmmDVDCell::BuildIlvus(CVOBFile* vob) {
  if (!m_interleaved || !m_ilvus.empty()) return S_OK;
  BYTE pack[kDvdSectorSize];
  std::vector<CzrmmDVDIlvu> units;
  // Each unit starts past the one before (a next start of 0 would loop forever), so the walk ends.
  ULONGLONG s = m_first;
  while (s <= m_last) {
    HRESULT hr = vob->ReadSector(static_cast<DWORD>(s), pack);
    if (FAILED(hr)) return hr;
    const DWORD end = DWORD(pack[0x429]) << 24 | DWORD(pack[0x42A]) << 16 | DWORD(pack[0x42B]) << 8 | pack[0x42C];
    const DWORD next = DWORD(pack[0x42D]) << 24 | DWORD(pack[0x42E]) << 16 | DWORD(pack[0x42F]) << 8 | pack[0x430];
    CzrmmDVDIlvu unit;
    unit.index = static_cast<DWORD>(units.size());
    unit.first = static_cast<DWORD>(s);
    unit.last = static_cast<DWORD>(std::min<ULONGLONG>(m_last, s + end));
    try {
      if (units.size() == units.capacity()) units.reserve(units.size() + 1024);
      units.push_back(unit);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    if (next == 0xFFFFFFFF) break;
    if (next == 0) return VFW_E_INVALID_FILE_FORMAT;
    // s is 64 bits wide, so a large next runs past m_last instead of wrapping back into the cell.
    s += next;
  }
  m_last = units.back().last;
  m_ilvus.swap(units);
  return S_OK;
}

// Counts through the units and skips the gaps: with units 100 to 149 and 250 to 299, relative 60
// is sector 260. Past the last unit it runs on from m_last, so 100 gives 300.
DWORD CzrmmDVDCell::ToAbsoluteSector(DWORD relative) const {
  if (m_ilvus.empty()) return m_first + relative;
  ULONGLONG c = 0;
  for (const CzrmmDVDIlvu& u : m_ilvus) {
    const ULONGLONG length = ULONGLONG(u.last) - u.first + 1;
    if (relative >= c && relative < c + length) return static_cast<DWORD>(u.first + (relative - c));
    c += length;
  }
  return static_cast<DWORD>(m_last + (relative - c) + 1);
}

// The reverse walk: 260 lies 10 into the second unit, after the 50 sectors of the first, giving
// 60.
DWORD CzrmmDVDCell::ToRelativeSector(DWORD absolute) const {
  if (m_ilvus.empty()) return absolute - m_first;
  ULONGLONG c = 0;
  for (const CzrmmDVDIlvu& u : m_ilvus) {
    if (absolute >= u.first && absolute <= u.last) return static_cast<DWORD>(c + (absolute - u.first));
    c += ULONGLONG(u.last) - u.first + 1;
  }
  return static_cast<DWORD>(c + absolute - m_last - 1);
}
