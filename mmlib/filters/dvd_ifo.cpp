// Reading the navigation files of a DVD-Video folder and building its titles, chapters and
// streams. Every number read from a table is checked against the table before it is used.
#include "filters/dvd_structure.h"

#include <win32/files.h>
#include <win32/text.h>

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "filters/dvd_image.h"

namespace {

// The kVts offsets count from the start of the title set file's first sector, the kPgc ones from
// the start of a program chain inside its table. Mixing the two bases would read the wrong bytes
// without any error.
constexpr size_t kVtsAudioCount = 0x203, kVtsAudioAttributes = 0x204;
constexpr size_t kVtsSubpictureCount = 0x255, kVtsSubpictureAttributes = 0x256;
constexpr size_t kPgcAudioControl = 0x0C, kPgcSubpictureControl = 0x1C, kPgcColors = 0xA4;
constexpr size_t kPgcProgramMap = 0xE6, kPgcCellTable = 0xE8, kPgcHeader = 0xEC;
constexpr size_t kCellEntry = 24;

// The handle of a navigation file, closed on scope exit.
class IfoHandle {
 public:
  // An unopened handle is fine here: DvdCloseFile ignores INVALID_HANDLE_VALUE, so every early
  // return may leave h as it was.
  ~IfoHandle() { DvdCloseFile(h); }
  HANDLE h = INVALID_HANDLE_VALUE;
};

// The two decimal digits of a byte.
int Bcd(BYTE b) { return (b >> 4) * 10 + (b & 0x0F); }

}  // namespace

namespace {

// The extents of the files opened inside disc images, by handle.
struct Extent {
  ULONGLONG offset = 0, size = 0;
};
std::mutex g_extentLock;
// Only handles from DvdOpenImageExtent have an entry; a handle without one is a plain file read
// from its own start. g_extentLock guards the map.
std::map<HANDLE, Extent> g_extents;

// Copies the extent out, so the lock is not held during the file access that follows.
bool FindExtent(HANDLE file, Extent* extent) {
  std::lock_guard<std::mutex> lock(g_extentLock);
  auto it = g_extents.find(file);
  if (it == g_extents.end()) return false;
  *extent = it->second;
  return true;
}

}  // namespace

// Offsets are relative to the navigation file, whether it is a file of its own or an extent of an
// image. A read at or past the end succeeds with fewer bytes or none, so callers must compare *got
// with what they need.
HRESULT DvdReadAt(HANDLE file, ULONGLONG offset, BYTE* buffer, DWORD n, DWORD* got) {
  *got = 0;
  Extent extent;
  if (FindExtent(file, &extent)) {
    if (offset >= extent.size) return S_OK;
    // Clips the read to the extent, or it would run into the next file of the image. With an
    // extent of 5000 bytes, reading 2048 at 4096 becomes a read of 904.
    if (n > extent.size - offset) n = static_cast<DWORD>(extent.size - offset);
    offset += extent.offset;
  }
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) return DvdLastError();
  if (!ReadFile(file, buffer, n, got, nullptr)) return DvdLastError();
  return S_OK;
}

namespace {


// Reads the first sector of a navigation file and checks its 12-byte signature.
HRESULT ReadHeader(HANDLE file, const char* signature, std::vector<BYTE>* header) {
  header->assign(kDvdSectorSize, 0);
  HRESULT hr = ReadIfoSectors(file, 0, header->data(), 1);
  if (FAILED(hr)) return hr;
  // Twelve bytes are compared, so the terminating zero of the literal is left out.
  return std::memcmp(header->data(), signature, 12) == 0 ? S_OK : E_FAIL;
}

}  // namespace

namespace {

template <class T>
CComPtr<T> NewModelObject() {
  // When memory runs out the result is a null pointer rather than an exception, so callers test it
  // before use.
  CComObjectCached<T>* object = new (std::nothrow) CComObjectCached<T>();
  return CComPtr<T>(object);
}

}  // namespace

CComPtr<CzrmmDVDTitle> DvdNewTitle() { return NewModelObject<CzrmmDVDTitle>(); }
CComPtr<CzrmmDVDChapter> DvdNewChapter() { return NewModelObject<CzrmmDVDChapter>(); }
CComPtr<CzrmmDVDAudioStream> DvdNewAudioStream() { return NewModelObject<CzrmmDVDAudioStream>(); }
CComPtr<CzrmmDVDSubpictureStream> DvdNewSubpictureStream() { return NewModelObject<CzrmmDVDSubpictureStream>(); }

HRESULT DvdLastError() {
  DWORD e = GetLastError();
  // HRESULT_FROM_WIN32(0) is S_OK; without the fallback a failure that set no error code would be
  // reported as success.
  return e ? HRESULT_FROM_WIN32(e) : E_FAIL;
}

// Finds the name whatever its case on disc, since callers ask for lower-case names. If there is no
// match the plain joined path is returned, and opening it then reports the error.
std::string DvdFilePath(const std::string& folder, const std::string& name) {
  std::string dir = folder;
  while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  std::string found;
  if (win32::FindFileNoCase(dir, name, &found)) return found;
  return dir + "/" + name;
}

// For a file inside an image this is the extent's size, not the image's; -1 means the size could
// not be read.
LONGLONG DvdFileSize(HANDLE file) {
  Extent extent;
  if (FindExtent(file, &extent)) return static_cast<LONGLONG>(extent.size);
  LARGE_INTEGER size;
  return GetFileSizeEx(file, &size) ? size.QuadPart : -1;
}

// On success the caller owns the handle and must close it with DvdCloseFile, which also drops its
// extent. A bare CloseHandle would leave the entry behind for whichever file gets the same handle
// value next.
HRESULT DvdOpenImageExtent(LPCWSTR image, ULONGLONG offset, ULONGLONG size, HANDLE* file) {
  *file = INVALID_HANDLE_VALUE;
  if (!image) return E_POINTER;
  HANDLE h = CreateFileA(win32::Utf16ToUtf8(image).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return DvdLastError();
  // The extent must lie inside the image as it is now.
  LARGE_INTEGER whole;
  // The offset is compared first so that the subtraction cannot wrap, and the size is compared
  // with the remainder so that offset + size is never computed and cannot overflow.
  if (!GetFileSizeEx(h, &whole) || ULONGLONG(whole.QuadPart) < offset || size > ULONGLONG(whole.QuadPart) - offset) {
    CloseHandle(h);
    return VFW_E_INVALID_FILE_FORMAT;
  }
  try {
    std::lock_guard<std::mutex> lock(g_extentLock);
    g_extents[h] = Extent{offset, size};
  } catch (const std::bad_alloc&) {
    CloseHandle(h);
    return E_OUTOFMEMORY;
  }
  *file = h;
  return S_OK;
}

void DvdCloseFile(HANDLE file) {
  if (file == INVALID_HANDLE_VALUE) return;
  {
    std::lock_guard<std::mutex> lock(g_extentLock);
    // The entry goes before the handle is closed. Once closed, the value may be handed to another
    // thread's new file, whose entry would then be the one erased.
    g_extents.erase(file);
  }
  CloseHandle(file);
}

// Opens the name from a folder or from a disc image; in both cases the handle works with DvdReadAt
// and DvdFileSize and is closed with DvdCloseFile. On failure *file is INVALID_HANDLE_VALUE.
HRESULT OpenIfoFile(LPCWSTR folder, LPCWSTR name, HANDLE* file) {
  *file = INVALID_HANDLE_VALUE;
  if (!folder || !name) return E_FAIL;
  if (DvdIsImagePath(folder)) {
    std::vector<DvdImageFile> files;
    HRESULT hr = DvdListImageFiles(folder, &files);
    if (FAILED(hr)) return hr;
    const std::string wanted = win32::Utf16ToUtf8(name);
    for (const DvdImageFile& f : files)
      if (strcasecmp(f.name.c_str(), wanted.c_str()) == 0) return DvdOpenImageExtent(folder, f.offset, f.size, file);
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  std::string path = DvdFilePath(win32::Utf16ToUtf8(folder), win32::Utf16ToUtf8(name));
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return DvdLastError();
  *file = h;
  return S_OK;
}

HRESULT ReadIfoSectors(HANDLE file, DWORD sector, BYTE* buffer, DWORD count) {
  // Keeps count * kDvdSectorSize within 32 bits, as both the read and the check after it use that
  // product.
  if (count > 0xFFFFFFFFu / kDvdSectorSize) return E_INVALIDARG;
  DWORD got = 0;
  HRESULT hr = DvdReadAt(file, ULONGLONG(sector) * kDvdSectorSize, buffer, count * kDvdSectorSize, &got);
  if (FAILED(hr)) return hr;
  return got < count * kDvdSectorSize ? E_FAIL : S_OK;
}

// Reads a table whose bytes 4 to 7 hold the address of its last byte, counted from the table's
// start. The first sector is read to learn that length, then the rest. *table is filled only on
// success and then holds at least 8 bytes, which callers rely on when they subtract the header.
HRESULT ReadIfoTable(HANDLE file, DWORD sector, std::vector<BYTE>* table) {
  table->clear();
  std::vector<BYTE> buffer;
  try {
    buffer.assign(kDvdSectorSize, 0);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  const ULONGLONG start = ULONGLONG(sector) * kDvdSectorSize;
  DWORD got = 0;
  HRESULT hr = DvdReadAt(file, start, buffer.data(), kDvdSectorSize, &got);
  if (FAILED(hr)) return hr;
  DWORD end = 0;
  // The end address is inclusive, so 7 is the smallest that covers the 8-byte header.
  if (got < 8 || !DvdRead32(buffer, 4, &end) || end < 7) return E_FAIL;
  // The end address is 32-bit: a table must fit in what the file holds from its sector on.
  const ULONGLONG length = ULONGLONG(end) + 1;
  const LONGLONG size = DvdFileSize(file);
  if (size < 0 || ULONGLONG(size) < start || length > ULONGLONG(size) - start) return E_FAIL;
  // Rounds the length up to whole sectors: with 2048-byte sectors an end of 2047 gives 1 and an
  // end of 2048 gives 2.
  const ULONGLONG sectors = (ULONGLONG(end) + kDvdSectorSize) / kDvdSectorSize;
  if (sectors == 1) {
    if (got < length) return E_FAIL;
  } else {
    if (got < kDvdSectorSize) return E_FAIL;
    try {
      buffer.resize(sectors * kDvdSectorSize);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    DWORD rest = 0;
    const DWORD want = static_cast<DWORD>((sectors - 1) * kDvdSectorSize);
    hr = DvdReadAt(file, start + kDvdSectorSize, buffer.data() + kDvdSectorSize, want, &rest);
    if (FAILED(hr)) return hr;
    // The last sector may be cut short by the end of the file; only the table's own bytes past the
    // first sector must be there. For an end of 3000 that is 3000 - 2047 = 953 bytes.
    if (rest < end - (kDvdSectorSize - 1)) return E_FAIL;
  }
  // Cuts off the sector padding, so that the vector's size is the table's declared length and the
  // bounds checks of DvdRead8, DvdRead16 and DvdRead32 hold against it.
  buffer.resize(length);
  table->swap(buffer);
  return S_OK;
}

// Like its 16- and 32-bit companions it sets *value to 0 when the offset is outside the table, so
// a caller that ignores the result works with zero and not with garbage.
bool DvdRead8(const std::vector<BYTE>& t, size_t offset, DWORD* value) {
  *value = 0;
  if (offset >= t.size()) return false;
  *value = t[offset];
  return true;
}

bool DvdRead16(const std::vector<BYTE>& t, size_t offset, DWORD* value) {
  *value = 0;
  // The offset is tested before the subtraction, which would otherwise wrap and let an offset past
  // the end through. The value is big-endian.
  if (offset > t.size() || t.size() - offset < 2) return false;
  *value = DWORD(t[offset]) << 8 | t[offset + 1];
  return true;
}

bool DvdRead32(const std::vector<BYTE>& t, size_t offset, DWORD* value) {
  *value = 0;
  if (offset > t.size() || t.size() - offset < 4) return false;
  *value = DWORD(t[offset]) << 24 | DWORD(t[offset + 1]) << 16 | DWORD(t[offset + 2]) << 8 | t[offset + 3];
  return true;
}

bool DvdValidPlaybackTime(const BYTE time[4]) {
  // Both digits are checked before the value: a byte such as 0x1A would otherwise count as 20.
  auto bcd = [](BYTE b, int below) { return (b >> 4) <= 9 && (b & 0x0F) <= 9 && Bcd(b) < below; };
  // The frame rate: 25 (01) or 30 (11) frames a second; a time of no frames may name none.
  const int rate = time[3] >> 6, frames = time[3] & 0x3F;
  if (rate == 2 || (rate == 0 && frames != 0)) return false;
  return bcd(time[0], 100) && bcd(time[1], 60) && bcd(time[2], 60) && bcd(BYTE(frames), rate == 1 ? 25 : 30);
}

// The result is in units of 100 ns. For the bytes 00 01 30 52 the top bits of 0x52 give 25 frames
// a second and the rest 12 frames: 90 s is 900000000, plus 12 * 400000 makes 904800000. At 30
// frames a second the division comes last, so that 3 frames give exactly 1000000.
LONGLONG DvdPlaybackTime(const BYTE time[4]) {
  LONGLONG units = ((LONGLONG(Bcd(time[0])) * 60 + Bcd(time[1])) * 60 + Bcd(time[2])) * 10000000LL;
  LONGLONG frames = Bcd(time[3] & 0x3F);
  return units + ((time[3] >> 6) == 1 ? frames * 400000 : frames * 1000000 / 3);
}

// Turns one program of a program chain into the list of cells to play and their total duration.
// S_OK with no cells is a valid outcome, so callers must not take success to mean there is
// something to play.
HRESULT CzrmmDVDChapter::Init(const DvdTitleSetTables& set, DWORD pgc, DWORD program) {
  m_cells.clear();
  m_duration = 0;
  m_selected = false;
  if (set.pgci.empty()) return S_OK;  // the set has no program chains

  // The program chain: its entry in the table, then its header, map and cell table inside it.
  const std::vector<BYTE>& t = set.pgci;
  DWORD count = 0, offset = 0;
  DvdRead16(t, 0, &count);
  // Entries are 8 bytes after an 8-byte header, with the chain's offset in their second half:
  // chain 1 has it at byte 12. Requiring room for the whole chain header here lets the
  // fixed-offset reads below go unchecked.
  if (pgc == 0 || pgc > count || !DvdRead32(t, 8 * size_t(pgc) + 4, &offset) || offset > t.size() ||
      t.size() - offset < kPgcHeader)
    return VFW_E_INVALID_FILE_FORMAT;
  const BYTE* chain = t.data() + offset;
  const size_t room = t.size() - offset;
  std::memcpy(m_audioControl, chain + kPgcAudioControl, sizeof m_audioControl);
  std::memcpy(m_subpictureControl, chain + kPgcSubpictureControl, sizeof m_subpictureControl);
  std::memcpy(m_colors, chain + kPgcColors, sizeof m_colors);

  const DWORD programs = chain[2] & 0x7F, cellCount = chain[3];
  const size_t mapAt = size_t(chain[kPgcProgramMap]) << 8 | chain[kPgcProgramMap + 1];
  const size_t cellsAt = size_t(chain[kPgcCellTable]) << 8 | chain[kPgcCellTable + 1];
  // The program map takes one byte a program and the cell table kCellEntry bytes a cell; both must
  // end inside the table. A chain without cells may have any cell table offset.
  if (program == 0 || program > programs || mapAt > room || room - mapAt < programs ||
      (cellCount && (cellsAt > room || (room - cellsAt) / kCellEntry < cellCount)))
    return VFW_E_INVALID_FILE_FORMAT;
  const BYTE* map = chain + mapAt;
  const DWORD first = map[program - 1];
  // The map gives each program's first cell, counted from 1, so a program ends one before the next
  // begins. With a map of 1, 4, 6 and 8 cells, program 2 is cells 4 to 5 and program 3, the last,
  // is 6 to 8.
  const DWORD last = program < programs && map[program] != 0 ? map[program] - 1u : cellCount;
  // An empty or backward range makes a chapter without cells, not an error.
  if (first == 0 || last == 0 || last < first || first > cellCount || last > cellCount) return S_OK;

  // The time map of the chain, when the set has one: a cell longer than its time unit that holds
  // none of its entries is dropped. Bit 31 of an entry marks a discontinuity, not the sector.
  const BYTE* times = nullptr;
  DWORD timeCount = 0;
  LONGLONG timeUnit = 0;
  if (!set.tmap.empty()) {
    DWORD mapOffset = 0, unit = 0;
    // The successful 16-bit read at mapOffset + 2 proves that the table reaches mapOffset + 4, so
    // the subtraction after it cannot wrap. The order of these conditions matters.
    if (!DvdRead32(set.tmap, 4 + 4 * size_t(pgc), &mapOffset) || !DvdRead16(set.tmap, size_t(mapOffset) + 2, &timeCount) ||
        (set.tmap.size() - mapOffset - 4) / 4 < timeCount)
      return VFW_E_INVALID_FILE_FORMAT;
    DvdRead8(set.tmap, mapOffset, &unit);
    timeUnit = LONGLONG(unit) * 10000000;
    times = set.tmap.data() + mapOffset + 4;
  }

  for (DWORD k = first; k <= last; ++k) {
    const BYTE* e = chain + cellsAt + (k - 1) * kCellEntry;
    const DWORD block = e[0] >> 6;
    if (block != 0 && block != 1) continue;  // of an angle block only the first angle
    const DWORD from = DWORD(e[8]) << 24 | DWORD(e[9]) << 16 | DWORD(e[10]) << 8 | e[11];
    const DWORD to = DWORD(e[20]) << 24 | DWORD(e[21]) << 16 | DWORD(e[22]) << 8 | e[23];
    if (to < from) continue;
    // A cell past the end of the video objects (a file cut short) or with a time that is no
    // time is damage, not a shorter or longer title.
    if ((set.sectors && to >= set.sectors) || !DvdValidPlaybackTime(e + 4)) {
      m_cells.clear();
      m_duration = 0;
      return VFW_E_INVALID_FILE_FORMAT;
    }
    const LONGLONG duration = DvdPlaybackTime(e + 4);
    // A cell no longer than the unit can fall between two entries, so it is kept untested. With a
    // unit of 4 s, a 3 s cell passes and a 10 s cell needs an entry within its sectors.
    if (timeCount && duration > timeUnit) {
      bool held = false;
      for (DWORD i = 0; i < timeCount && !held; ++i) {
        const BYTE* v = times + 4 * i;
        const DWORD s = DWORD(v[0] & 0x7F) << 24 | DWORD(v[1]) << 16 | DWORD(v[2]) << 8 | v[3];
        held = s >= from && s <= to;
      }
      if (!held) continue;
    }
    CzrmmDVDCell cell;
    // The index is the place among the cells kept, counted from 0, and differs from the cell's
    // number in the chain when cells were skipped.
    cell.m_index = static_cast<DWORD>(m_cells.size());
    cell.m_first = from;
    cell.m_last = to;
    cell.m_duration = duration;
    cell.m_interleaved = (e[0] & 0x04) != 0;
    try {
      m_cells.push_back(cell);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    m_duration += cell.m_duration;
  }
  return S_OK;
}

HRESULT DvdReadTitleSet(LPCWSTR folder, DWORD titleSet, DvdTitleSetTables* set) {
  *set = DvdTitleSetTables{};
  if (titleSet < 1 || titleSet > 99) return VFW_E_INVALID_FILE_FORMAT;
  {
    CVOBFile vob;
    // Failing to open the video objects is not an error here: the tables are still read, and the
    // sector count keeps its default.
    if (SUCCEEDED(vob.OpenTitleSet(folder, static_cast<int>(titleSet)))) set->sectors = vob.GetSectorCount();
  }
  char name[16];
  std::snprintf(name, sizeof name, "vts_%.2u_0.ifo", static_cast<unsigned>(titleSet));
  IfoHandle ifo;
  HRESULT hr = OpenIfoFile(folder, win32::Utf8ToUtf16(name).c_str(), &ifo.h);
  if (FAILED(hr)) return hr;
  hr = ReadHeader(ifo.h, "DVDVIDEO-VTS", &set->vts);
  if (FAILED(hr)) return hr;
  DWORD pttSector = 0, pgciSector = 0, tmapSector = 0;
  DvdRead32(set->vts, 0xC8, &pttSector);
  DvdRead32(set->vts, 0xCC, &pgciSector);
  DvdRead32(set->vts, 0xD4, &tmapSector);
  if (FAILED(hr = ReadIfoTable(ifo.h, pttSector, &set->ptt))) return hr;
  // All ones stands for no program chain table. The time map is indexed by chain, so it is not
  // read either, and chapters built from this set stay empty.
  if (pgciSector != 0xFFFFFFFF) {
    if (FAILED(hr = ReadIfoTable(ifo.h, pgciSector, &set->pgci))) return hr;
    // Sector 0 is the file's own header, so a 0 here means that the set has no time map.
    if (tmapSector != 0 && FAILED(hr = ReadIfoTable(ifo.h, tmapSector, &set->tmap))) return hr;
  }
  return S_OK;
}

HRESULT CzrmmDVDTitle::Init(LPCWSTR folder, DWORD titleSet, DWORD titleInSet, DWORD chapters) {
  DvdTitleSetTables set;
  m_titleSet = titleSet;
  HRESULT hr = DvdReadTitleSet(folder, titleSet, &set);
  return FAILED(hr) ? hr : Init(set, titleSet, titleInSet, chapters);
}

// Builds the chapters first, because the streams are chosen by the controls the chapters copied
// from their chains. m_link must be set before the call, as it is handed on to every chapter and
// stream. After a failure the title may be partly filled and is to be released.
HRESULT CzrmmDVDTitle::Init(const DvdTitleSetTables& set, DWORD titleSet, DWORD titleInSet, DWORD chapters) {
  m_titleSet = titleSet;
  // A full header sector is required because the attribute bytes below are taken from it by fixed
  // offset without further checks.
  if (titleInSet < 1 || set.vts.size() < kDvdSectorSize) return VFW_E_INVALID_FILE_FORMAT;
  const std::vector<BYTE>& ptt = set.ptt;
  HRESULT hr = S_OK;

  // The title's list of chapters in the part-of-title table.
  DWORD list = 0;
  // The offsets of the chapter lists follow an 8-byte header, so title 1 has its own at byte 8.
  // Each chapter takes 4 bytes of the list.
  if (!DvdRead32(ptt, 4 + 4 * size_t(titleInSet), &list) || list > ptt.size() || (ptt.size() - list) / 4 < chapters)
    return VFW_E_INVALID_FILE_FORMAT;
  try {
    m_chapters.reserve(chapters);
    for (DWORD c = 1; c <= chapters; ++c) {
      DWORD pgc = 0, program = 0;
      DvdRead16(ptt, list + 4 * size_t(c - 1), &pgc);
      DvdRead8(ptt, list + 4 * size_t(c - 1) + 3, &program);
      CComPtr<CzrmmDVDChapter> chapter = DvdNewChapter();
      if (!chapter) return E_OUTOFMEMORY;
      // Added before its Init, so that Detach also reaches a chapter whose Init fails.
      m_chapters.push_back(chapter);
      chapter->m_number = c;
      chapter->m_title = this;
      chapter->m_link = m_link;
      if (FAILED(hr = chapter->Init(set, pgc, program))) return hr;
    }

    DWORD audioCount = 0, subpictureCount = 0;
    DvdRead8(set.vts, kVtsAudioCount, &audioCount);
    DvdRead8(set.vts, kVtsSubpictureCount, &subpictureCount);
    // The count field can say up to 15, but there are control and attribute entries for 8 audio
    // streams.
    for (DWORD i = 0; i < (audioCount & 0x0F) && i <= 7; ++i) {
      bool available = false;
      // A stream is offered when at least one chapter's chain has its available bit set, so it may
      // still be absent from other chapters.
      for (const auto& c : m_chapters) available |= (c->m_audioControl[2 * i] & 0x80) != 0;
      if (!available) continue;
      CComPtr<CzrmmDVDAudioStream> s = DvdNewAudioStream();
      if (!s) return E_OUTOFMEMORY;
      s->m_title = this;
      s->m_link = m_link;
      s->m_stream = i;
      // m_stream is the number within the title set, m_position the place in this list: if only
      // streams 0 and 2 are available, their positions are 0 and 1. The first one kept starts out
      // selected.
      s->m_position = static_cast<DWORD>(m_audio.size());
      s->m_selected = m_audio.empty();
      std::memcpy(s->m_attributes, set.vts.data() + kVtsAudioAttributes + 8 * i, 8);
      m_audio.push_back(s);
    }
    for (DWORD i = 0; i < (subpictureCount & 0x3F) && i <= 31; ++i) {
      bool available = false;
      for (const auto& c : m_chapters) available |= (c->m_subpictureControl[4 * i] & 0x80) != 0;
      if (!available) continue;
      CComPtr<CzrmmDVDSubpictureStream> s = DvdNewSubpictureStream();
      if (!s) return E_OUTOFMEMORY;
      s->m_title = this;
      s->m_link = m_link;
      s->m_stream = i;
      s->m_position = static_cast<DWORD>(m_subpictures.size());
      std::memcpy(s->m_attributes, set.vts.data() + kVtsSubpictureAttributes + 6 * i, 6);
      m_subpictures.push_back(s);
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  m_video[0] = set.vts[0x200];
  m_video[1] = set.vts[0x201];
  return S_OK;
}

// Clears the back pointers, so that a chapter or stream a client still holds finds null and not a
// title that is gone. Where there is a link, its lock must be held by the caller.
void CzrmmDVDTitle::Detach() {
  m_detached = true;
  for (auto& c : m_chapters) c->m_title = nullptr;
  for (auto& s : m_audio) s->m_title = nullptr;
  for (auto& s : m_subpictures) s->m_title = nullptr;
}

void CzrmmDVDTitle::FinalRelease() {
  if (m_link) {
    CAutoLock lock(&m_link->lock);
    Detach();
  } else {
    Detach();
  }
}

// The old titles are released at the start, so after any failure the list is empty. New ones
// gather in a local list that is swapped in only when every title was built; one bad title fails
// the whole load.
HRESULT DvdLoadVideoManager(LPCWSTR folder, const DvdModelLinkPtr& link, DvdTitleList* titles) {
  DvdReleaseTitles(titles);
  IfoHandle ifo;
  HRESULT hr = OpenIfoFile(folder, u"video_ts.ifo", &ifo.h);
  if (FAILED(hr)) return hr;
  std::vector<BYTE> vmg, tt;
  if (FAILED(hr = ReadHeader(ifo.h, "DVDVIDEO-VMG", &vmg))) return hr;
  DWORD ttSector = 0, count = 0;
  DvdRead32(vmg, 0xC4, &ttSector);
  if (FAILED(ReadIfoTable(ifo.h, ttSector, &tt))) return E_FAIL;
  DvdRead16(tt, 0, &count);
  if (count > kDvdMaxTitles || (tt.size() - 8) / 12 < count) return VFW_E_INVALID_FILE_FORMAT;
  DvdTitleList built;
  // One slot more than the highest set number, so that sets 1 to 99 index directly.
  std::unique_ptr<DvdTitleSetTables> sets[100];
  HRESULT setResults[100] = {};
  // The chapters the titles of a set declare, bounded by the entries its chapter table holds.
  ULONGLONG declared[100] = {};
  try {
    built.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
      const BYTE* e = tt.data() + 8 + 12 * size_t(i);
      CComPtr<CzrmmDVDTitle> title = DvdNewTitle();
      if (!title) {
        DvdReleaseTitles(&built);
        return E_OUTOFMEMORY;
      }
      built.push_back(title);
      title->m_number = i + 1;
      title->m_link = link;
      // The titles of a set share its tables: each set is read once per load.
      const DWORD setNumber = e[6];
      // The pointer is set even when the read fails, so a damaged set is not read again; its
      // stored result answers for its later titles.
      if (setNumber >= 1 && setNumber <= 99 && !sets[setNumber]) {
        sets[setNumber] = std::make_unique<DvdTitleSetTables>();
        setResults[setNumber] = DvdReadTitleSet(folder, setNumber, sets[setNumber].get());
      }
      const DWORD chapters = DWORD(e[2]) << 8 | e[3];
      if (setNumber < 1 || setNumber > 99 || chapters > kDvdMaxChapters) hr = VFW_E_INVALID_FILE_FORMAT;
      else if (FAILED(setResults[setNumber])) hr = setResults[setNumber];
      else if ((declared[setNumber] += chapters) > sets[setNumber]->ptt.size() / 4) hr = VFW_E_INVALID_FILE_FORMAT;
      else hr = title->Init(*sets[setNumber], setNumber, e[7], chapters);
      if (FAILED(hr)) {
        DvdReleaseTitles(&built);
        return hr;
      }
    }
  } catch (const std::bad_alloc&) {
    DvdReleaseTitles(&built);
    return E_OUTOFMEMORY;
  }
  titles->swap(built);
  return S_OK;
}

// Detaches every title before dropping the references, since clients may hold some titles longer
// than this list does.
void DvdReleaseTitles(DvdTitleList* titles) {
  for (auto& t : *titles) {
    if (t->m_link) {
      CAutoLock lock(&t->m_link->lock);
      t->Detach();
    } else {
      t->Detach();
    }
  }
  // Done with no link lock held: dropping a last reference runs FinalRelease, which takes that
  // lock itself.
  titles->clear();
}
