// The check of a disc's navigation files before a navigation library opens them: every table the
// library reads (the manager's and each title set's) lies inside its file, every count fits its
// table, and every number that indexes another table points inside it.
#include "filters/dvd_check.h"

#include "filters/dvd_image.h"
#include "filters/dvd_structure.h"

#include <win32/files.h>
#include <win32/text.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include <strings.h>

namespace {

// The most a navigation file is read: more than any disc's file holds.
constexpr ULONGLONG kMaxIfoBytes = 32ull << 20;
constexpr size_t kPgcSize = 0xEC, kCellPlaybackSize = 24, kCellPositionSize = 4, kCommandSize = 8;
constexpr size_t kVtsAttributesSize = 542, kVtsAttributesMinSize = 356, kTextDataSize = 20;

struct Pgc {
  DWORD programs = 0, cells = 0;
  DWORD next = 0, previous = 0, goUp = 0;  // chain numbers in its table, 0 for none
  std::vector<ULONGLONG> commands;        // pre, post and cell commands
  DWORD pre = 0, post = 0;                // how many of them are pre and post commands
  std::vector<BYTE> cellCommands;         // each cell's command number, 0 for none
  DWORD secondProgramCell = 0;            // the first cell of program 2, 0 for none
};

// Where a table of chains plays: the navigation library asserts on links it cannot follow.
enum class Domain { FirstPlay, Manager, SetMenu, Title };
struct PgcTable {
  Domain domain = Domain::Title;
  DWORD set = 0;  // the title set of a set's menus and titles
  std::string file, what;
  std::vector<Pgc> pgcs;
  std::vector<DWORD> entries;  // each chain's menu entry byte
};

class DiscCheck {
 public:
  // `backup`: the backup copies (".BUP"), which the navigation library reads when a control
  // file fails its own reading; a missing copy is left out.
  DiscCheck(std::string folder, bool backup) : folder_(std::move(folder)), backup_(backup) {}
  // The files of a disc image, read from the image at `folder`.
  void SetImage(const std::vector<DvdImageFile>* files) { image_ = files; }

  HRESULT Run();
  const std::u16string& Cause() const { return cause_; }
  // A backup copy was not there (what it holds was not checked).
  bool Missing() const { return missing_; }
  DWORD MenuChains() const {
    DWORD n = 0;
    for (const PgcTable& t : tables_)
      if (t.domain == Domain::Manager || t.domain == Domain::SetMenu) n += DWORD(t.pgcs.size());
    return n;
  }

 private:
  // The bytes of one navigation file: its whole sectors, as the navigation library reads them.
  // S_FALSE for a backup copy that is not there.
  struct File {
    std::string name;
    std::vector<BYTE> bytes;
  };

  HRESULT Load(const std::string& name, File* file);
  HRESULT Fail(const File& file, const char* format, ...) __attribute__((format(printf, 3, 4)));

  // The big-endian number at `at`; 0 past the end of the file.
  static DWORD U8(const File& f, size_t at) { return Read(DvdRead8, f, at); }
  static DWORD U16(const File& f, size_t at) { return Read(DvdRead16, f, at); }
  static DWORD U32(const File& f, size_t at) { return Read(DvdRead32, f, at); }
  static DWORD Read(bool (*read)(const std::vector<BYTE>&, size_t, DWORD*), const File& f, size_t at) {
    DWORD value = 0;
    read(f.bytes, at, &value);
    return value;
  }
  // [at, at + n) lies inside [0, end) and inside the file.
  static bool Within(const File& f, ULONGLONG at, ULONGLONG n, ULONGLONG end) {
    return at <= end && n <= end - at && end <= f.bytes.size();
  }
  // A table of the file at `sector` whose header gives its last byte at offset `lastAt`: its end.
  bool TableEnd(const File& f, DWORD sector, size_t lastAt, size_t header, ULONGLONG* end);

  // `sectors`: the sectors of the video objects the chain's cells play (0: not checked).
  HRESULT CheckPgc(const File& f, ULONGLONG at, ULONGLONG end, const char* what, Pgc* pgc, DWORD sectors = 0);
  HRESULT CheckPgcTable(const File& f, ULONGLONG at, ULONGLONG end, const char* what, std::vector<Pgc>* pgcs,
                        DWORD sectors = 0);
  HRESULT CheckMenus(const File& f, DWORD sector);
  HRESULT CheckAddressTables(const File& f, DWORD cells, DWORD units, const char* what);
  // The manager's title table: where it starts and ends in VIDEO_TS.IFO and its titles.
  struct TitleTable {
    ULONGLONG at = 0, end = 0;
    DWORD titles = 0;
  };
  HRESULT CheckManager(const File& f, DWORD* titleSets, TitleTable* titles);
  HRESULT CheckTitleSet(DWORD n);
  HRESULT CheckTitles(const File& vmg, DWORD titleSets, const TitleTable& table);
  // The jumps and links of every command against the places the disc has.
  HRESULT CheckCommands(DWORD titles);
  // Chains that lead to one another by their commands alone, no cell played between: the
  // navigation library would run them for ever.
  HRESULT CheckCommandLoops();
  struct Place {
    size_t table = 0, chain = 0;
    bool operator==(const Place& o) const { return table == o.table && chain == o.chain; }
  };
  // Where a chain's commands surely lead before it plays a cell: false when it plays one, stops,
  // or where it goes hangs on registers.
  bool NextWithoutCells(const Place& from, Place* to) const;
  bool FirstTable(Domain domain, DWORD set, size_t* table) const;
  HRESULT CommandFails(const PgcTable& t, size_t chain, size_t command, const char* why);
  bool HasMenu(Domain domain, DWORD set, DWORD menu) const;

  // The entry of a disc image's file; null when the image has none by that name.
  const DvdImageFile* ImageFile(const std::string& name) const;
  // Opens a file of the disc: its handle, where it starts in the file opened and its size.
  HRESULT OpenDiscFile(const std::string& name, HANDLE* h, ULONGLONG* start, ULONGLONG* size);
  // The sectors of title set n's video objects; 0 when it has none.
  DWORD VideoSectors(DWORD n);

  std::string folder_;
  bool backup_ = false;
  bool missing_ = false;
  const std::vector<DvdImageFile>* image_ = nullptr;
  std::u16string cause_;
  // Per title set (from 1): each title's chapter count in its part-of-title table.
  std::vector<std::vector<DWORD>> setTitles_;
  // Per title set (from 1), title and chapter: the chain (from 1) it plays; a jump to any chapter
  // runs the chain's pre-commands first.
  std::vector<std::vector<std::vector<DWORD>>> setChapterChains_;
  // Per title of the disc (from 0): its title set and its number there.
  std::vector<std::pair<DWORD, DWORD>> titles_;
  std::vector<PgcTable> tables_;
  Domain domain_ = Domain::Title;  // of the chains read next
  DWORD set_ = 0;
};

HRESULT DiscCheck::Fail(const File& file, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  cause_ = win32::Utf8ToUtf16("The disc is damaged: " + file.name + ": " + text + ".");
  return VFW_E_INVALID_FILE_FORMAT;
}

const DvdImageFile* DiscCheck::ImageFile(const std::string& name) const {
  for (const DvdImageFile& f : *image_)
    if (strcasecmp(f.name.c_str(), name.c_str()) == 0) return &f;
  return nullptr;
}

HRESULT DiscCheck::OpenDiscFile(const std::string& name, HANDLE* h, ULONGLONG* start, ULONGLONG* size) {
  *h = INVALID_HANDLE_VALUE;
  *start = *size = 0;
  if (image_) {
    const DvdImageFile* f = ImageFile(name);
    if (!f) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    *h = CreateFileA(folder_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
    if (*h == INVALID_HANDLE_VALUE) return DvdLastError();
    *start = f->offset;
    *size = f->size;
    return S_OK;
  }
  *h = CreateFileA(DvdFilePath(folder_, name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                   FILE_ATTRIBUTE_NORMAL, nullptr);
  if (*h == INVALID_HANDLE_VALUE) return DvdLastError();
  LARGE_INTEGER length{};
  if (!GetFileSizeEx(*h, &length)) {
    HRESULT hr = DvdLastError();
    CloseHandle(*h);
    *h = INVALID_HANDLE_VALUE;
    return hr;
  }
  *size = ULONGLONG(length.QuadPart);
  return S_OK;
}

DWORD DiscCheck::VideoSectors(DWORD n) {
  if (!image_) {
    CVOBFile vob;
    return SUCCEEDED(vob.OpenTitleSet(win32::Utf8ToUtf16(folder_).c_str(), int(n))) ? vob.GetSectorCount() : 0;
  }
  // The image's listing holds each part's size.
  ULONGLONG bytes = 0;
  for (int part = 1; part <= 9; ++part) {
    char name[32];
    std::snprintf(name, sizeof name, "VTS_%.2u_%d.VOB", unsigned(n), part);
    const DvdImageFile* f = ImageFile(name);
    if (!f) break;
    bytes += f->size;
  }
  return DWORD(std::min<ULONGLONG>(bytes / kDvdSectorSize, 0xFFFFFFFFu));
}

HRESULT DiscCheck::Load(const std::string& control, File* file) {
  const std::string name = backup_ ? control.substr(0, control.size() - 3) + "BUP" : control;
  file->name = name;
  file->bytes.clear();
  HANDLE h = INVALID_HANDLE_VALUE;
  ULONGLONG start = 0, length = 0;
  HRESULT hr = OpenDiscFile(name, &h, &start, &length);
  if (FAILED(hr)) {
    if (backup_ && hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
      missing_ = true;
      return S_FALSE;
    }
    cause_ = win32::Utf8ToUtf16("The disc cannot be read: " + name + " cannot be opened.");
    return hr;
  }
  const ULONGLONG whole = length / kDvdSectorSize * kDvdSectorSize;
  if (SUCCEEDED(hr) && whole == 0) hr = Fail(*file, "the file holds no whole sector");
  if (SUCCEEDED(hr) && whole > kMaxIfoBytes) hr = Fail(*file, "the file is too large for a navigation file");
  if (SUCCEEDED(hr)) {
    try {
      file->bytes.resize(size_t(whole));
    } catch (const std::bad_alloc&) {
      hr = E_OUTOFMEMORY;
    }
  }
  DWORD got = 0;
  if (SUCCEEDED(hr)) hr = DvdReadAt(h, start, file->bytes.data(), DWORD(whole), &got);
  if (SUCCEEDED(hr) && got != whole) hr = Fail(*file, "the file cannot be read to its end");
  CloseHandle(h);
  if (FAILED(hr) && cause_.empty()) cause_ = win32::Utf8ToUtf16("The disc cannot be read: " + name + " cannot be read.");
  return hr;
}

bool DiscCheck::TableEnd(const File& f, DWORD sector, size_t lastAt, size_t header, ULONGLONG* end) {
  const ULONGLONG at = ULONGLONG(sector) * kDvdSectorSize;
  if (at >= f.bytes.size() || f.bytes.size() - at < header) return false;
  const ULONGLONG last = U32(f, size_t(at + lastAt));
  if (last + 1 < header || !Within(f, at, last + 1, f.bytes.size())) return false;
  *end = at + last + 1;
  return true;
}

HRESULT DiscCheck::CheckPgc(const File& f, ULONGLONG at, ULONGLONG end, const char* what, Pgc* pgc, DWORD sectors) {
  if (!Within(f, at, kPgcSize, end)) return Fail(f, "%s lies outside its table", what);
  const size_t p = size_t(at);
  pgc->programs = U8(f, p + 2);
  pgc->cells = U8(f, p + 3);
  pgc->next = U16(f, p + 0x9C);
  pgc->previous = U16(f, p + 0x9E);
  pgc->goUp = U16(f, p + 0xA0);
  const DWORD commandsAt = U16(f, p + 0xE4), mapAt = U16(f, p + 0xE6), playbackAt = U16(f, p + 0xE8),
              positionAt = U16(f, p + 0xEA);
  if (pgc->programs > pgc->cells) return Fail(f, "%s has more programs than cells", what);
  if (pgc->cells && (!mapAt || !playbackAt || !positionAt || !pgc->programs))
    return Fail(f, "%s has cells without a program map or cell tables", what);
  DWORD cellCommands = 0;
  if (commandsAt) {
    if (!Within(f, at + commandsAt, kCommandSize, end)) return Fail(f, "the commands of %s lie outside its table", what);
    const size_t c = size_t(at + commandsAt);
    const DWORD count = U16(f, c) + U16(f, c + 2) + U16(f, c + 4);
    cellCommands = U16(f, c + 4);
    pgc->pre = U16(f, c);
    pgc->post = U16(f, c + 2);
    if (count > 255 || !Within(f, at + commandsAt + kCommandSize, ULONGLONG(count) * kCommandSize, end))
      return Fail(f, "the commands of %s do not fit their table", what);
    for (DWORD k = 0; k < count; ++k) {
      const size_t e = c + kCommandSize + kCommandSize * k;
      pgc->commands.push_back(ULONGLONG(U32(f, e)) << 32 | U32(f, e + 4));
    }
  }
  if (!pgc->cells) return S_OK;
  if (!Within(f, at + mapAt, pgc->programs, end) ||
      !Within(f, at + playbackAt, ULONGLONG(pgc->cells) * kCellPlaybackSize, end) ||
      !Within(f, at + positionAt, ULONGLONG(pgc->cells) * kCellPositionSize, end))
    return Fail(f, "the program map or cell tables of %s lie outside its table", what);
  DWORD previous = 0;
  for (DWORD i = 0; i < pgc->programs; ++i) {
    const DWORD cell = U8(f, size_t(at + mapAt + i));
    if (cell <= previous || cell > pgc->cells) return Fail(f, "program %u of %s starts at no cell of it", i + 1, what);
    previous = cell;
    if (i == 1) pgc->secondProgramCell = cell;
  }
  bool inBlock = false;
  for (DWORD i = 0; i < pgc->cells; ++i) {
    const size_t e = size_t(at + playbackAt + size_t(i) * kCellPlaybackSize);
    const DWORD mode = U8(f, e) >> 6;
    const DWORD first = U32(f, e + 8), lastUnit = U32(f, e + 16), last = U32(f, e + 20);
    if (first > lastUnit || lastUnit > last) return Fail(f, "cell %u of %s has its sectors out of order", i + 1, what);
    if (sectors && last >= sectors)
      return Fail(f, "cell %u of %s ends at sector %u, past the end of the video objects (%u sectors)", i + 1, what,
                  last, sectors);
    if (!DvdValidPlaybackTime(f.bytes.data() + e + 4)) return Fail(f, "cell %u of %s has a playback time that is no time", i + 1, what);
    if (U8(f, e + 3) > cellCommands) return Fail(f, "cell %u of %s names a command it does not have", i + 1, what);
    pgc->cellCommands.push_back(BYTE(U8(f, e + 3)));
    // An angle block opens with its first cell and closes with its last, inside the chain.
    if ((mode <= 1) == inBlock) return Fail(f, "cell %u of %s breaks its angle block", i + 1, what);
    inBlock = mode == 1 || mode == 2;
  }
  if (inBlock) return Fail(f, "the last angle block of %s has no end", what);
  return S_OK;
}

HRESULT DiscCheck::CheckPgcTable(const File& f, ULONGLONG at, ULONGLONG end, const char* what,
                                 std::vector<Pgc>* pgcs, DWORD sectors) {
  pgcs->clear();
  if (!Within(f, at, 8, end)) return Fail(f, "the %s lies outside the file", what);
  const ULONGLONG last = U32(f, size_t(at + 4));
  if (last < 7 || !Within(f, at, last + 1, end)) return Fail(f, "the %s reaches past its end", what);
  const ULONGLONG tableEnd = at + last + 1;
  const DWORD count = U16(f, size_t(at));
  if (!Within(f, at + 8, ULONGLONG(count) * 8, tableEnd)) return Fail(f, "the %s lists more chains than it holds", what);
  try {
    pgcs->resize(count);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  for (DWORD i = 0; i < count; ++i) {
    char name[96];
    std::snprintf(name, sizeof name, "program chain %u of the %s", i + 1, what);
    HRESULT hr = CheckPgc(f, at + U32(f, size_t(at + 8 + 8 * ULONGLONG(i) + 4)), tableEnd, name, &(*pgcs)[i], sectors);
    if (FAILED(hr)) return hr;
  }
  PgcTable table;
  table.domain = domain_;
  table.set = set_;
  table.file = f.name;
  table.what = what;
  table.pgcs = *pgcs;
  for (DWORD i = 0; i < count; ++i) table.entries.push_back(U8(f, size_t(at + 8 + 8 * ULONGLONG(i))));
  tables_.push_back(std::move(table));
  return S_OK;
}

HRESULT DiscCheck::CheckMenus(const File& f, DWORD sector) {
  if (!sector) return S_OK;
  ULONGLONG end = 0;
  if (!TableEnd(f, sector, 4, 8, &end)) return Fail(f, "the menu table reaches past the end of the file");
  const ULONGLONG at = ULONGLONG(sector) * kDvdSectorSize;
  const DWORD languages = U16(f, size_t(at));
  if (languages == 0 || !Within(f, at + 8, ULONGLONG(languages) * 8, end))
    return Fail(f, "the menu table lists more languages than it holds");
  for (DWORD i = 0; i < languages; ++i) {
    std::vector<Pgc> pgcs;
    HRESULT hr = CheckPgcTable(f, at + U32(f, size_t(at + 8 + 8 * ULONGLONG(i) + 4)), end, "menu table", &pgcs);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT DiscCheck::CheckAddressTables(const File& f, DWORD cells, DWORD units, const char* what) {
  ULONGLONG end = 0;
  if (cells && !TableEnd(f, cells, 4, 8, &end)) return Fail(f, "the %s cell addresses reach past the end of the file", what);
  if (units && !TableEnd(f, units, 0, 4, &end)) return Fail(f, "the %s unit addresses reach past the end of the file", what);
  return S_OK;
}

HRESULT DiscCheck::CheckManager(const File& f, DWORD* titleSets, TitleTable* titles) {
  if (std::memcmp(f.bytes.data(), "DVDVIDEO-VMG", 12) != 0) return Fail(f, "the file is not a video manager");
  *titleSets = U16(f, 0x3E);
  if (*titleSets < 1 || *titleSets > 99) return Fail(f, "the disc declares %u title sets", *titleSets);
  // The first-play chain lies in the manager's information, which ends at its last byte.
  const ULONGLONG infoEnd = ULONGLONG(U32(f, 0x80)) + 1;
  if (infoEnd > f.bytes.size()) return Fail(f, "the manager's information reaches past the end of the file");
  if (const DWORD fp = U32(f, 0x84)) {
    PgcTable table;
    table.domain = Domain::FirstPlay;
    table.file = f.name;
    table.what = "first-play chain";
    table.pgcs.resize(1);
    table.entries.push_back(0);
    HRESULT hr = CheckPgc(f, fp, infoEnd, "the first-play program chain", &table.pgcs[0]);
    if (FAILED(hr)) return hr;
    tables_.push_back(std::move(table));
  }
  ULONGLONG end = 0;
  if (!U32(f, 0xC4) || !TableEnd(f, U32(f, 0xC4), 4, 8, &end))
    return Fail(f, "the title table reaches past the end of the file");
  titles->at = ULONGLONG(U32(f, 0xC4)) * kDvdSectorSize;
  titles->end = end;
  titles->titles = U16(f, size_t(titles->at));
  domain_ = Domain::Manager;
  set_ = 0;
  HRESULT hr = CheckMenus(f, U32(f, 0xC8));
  if (FAILED(hr)) return hr;
  // Parental management: each country's levels for every title set.
  if (const DWORD sector = U32(f, 0xCC)) {
    if (!TableEnd(f, sector, 4, 8, &end)) return Fail(f, "the parental table reaches past the end of the file");
    const ULONGLONG at = ULONGLONG(sector) * kDvdSectorSize;
    const DWORD countries = U16(f, size_t(at)), sets = U16(f, size_t(at + 2));
    if (sets < *titleSets || !Within(f, at + 8, ULONGLONG(countries) * 8, end))
      return Fail(f, "the parental table does not fit its title sets or countries");
    for (DWORD i = 0; i < countries; ++i)
      if (!Within(f, at + U16(f, size_t(at + 8 + 8 * ULONGLONG(i) + 4)), (ULONGLONG(sets) + 1) * 16, end))
        return Fail(f, "the parental levels of country %u lie outside their table", i + 1);
  }
  // The title sets' attributes.
  {
    const DWORD sector = U32(f, 0xD0);
    if (!sector || !TableEnd(f, sector, 4, 8, &end)) return Fail(f, "the title-set attributes reach past the end of the file");
    const ULONGLONG at = ULONGLONG(sector) * kDvdSectorSize;
    const DWORD sets = U16(f, size_t(at));
    if (sets < *titleSets || !Within(f, at + 8, ULONGLONG(sets) * 4, end))
      return Fail(f, "the title-set attributes do not fit their title sets");
    for (DWORD i = 0; i < sets; ++i) {
      const ULONGLONG record = at + U32(f, size_t(at + 8 + 4 * ULONGLONG(i)));
      if (!Within(f, record, kVtsAttributesMinSize, end) || !Within(f, record, kVtsAttributesSize, f.bytes.size()))
        return Fail(f, "the attributes of title set %u lie outside their table", i + 1);
    }
  }
  if (const DWORD sector = U32(f, 0xD4))
    if (!Within(f, ULONGLONG(sector) * kDvdSectorSize, kTextDataSize, f.bytes.size()))
      return Fail(f, "the text data reaches past the end of the file");
  return CheckAddressTables(f, U32(f, 0xD8), U32(f, 0xDC), "menu");
}

HRESULT DiscCheck::CheckTitleSet(DWORD n) {
  char name[16];
  std::snprintf(name, sizeof name, "VTS_%.2u_0.IFO", unsigned(n));
  File f;
  HRESULT hr = Load(name, &f);
  if (hr != S_OK) return hr;
  if (std::memcmp(f.bytes.data(), "DVDVIDEO-VTS", 12) != 0) return Fail(f, "the file is not a title set");
  if (U8(f, 0x203) > 8 || U8(f, 0x255) > 32) return Fail(f, "the title set declares too many streams");

  // The title set's program chains, their cells inside its video objects.
  const DWORD sectors = VideoSectors(n);
  if (!sectors) {
    char first[16];
    std::snprintf(first, sizeof first, "VTS_%.2u_1.VOB", unsigned(n));
    cause_ = win32::Utf8ToUtf16("The disc cannot be read: " + std::string(first) + " cannot be opened or is empty.");
    return VFW_E_INVALID_FILE_FORMAT;
  }
  std::vector<Pgc> pgcs;
  const DWORD pgcSector = U32(f, 0xCC);
  ULONGLONG end = 0;
  if (!pgcSector || !TableEnd(f, pgcSector, 4, 8, &end)) return Fail(f, "the program chain table reaches past the end of the file");
  domain_ = Domain::Title;
  set_ = n;
  hr = CheckPgcTable(f, ULONGLONG(pgcSector) * kDvdSectorSize, end, "program chain table", &pgcs, sectors);
  if (FAILED(hr)) return hr;
  if (pgcs.empty()) return Fail(f, "the title set has no program chains");

  // Its titles' chapters: each a program of one of those chains. A title's list runs to the
  // next title's (or to the end of the table).
  const DWORD pttSector = U32(f, 0xC8);
  if (!pttSector || !TableEnd(f, pttSector, 4, 8, &end)) return Fail(f, "the chapter table reaches past the end of the file");
  const ULONGLONG at = ULONGLONG(pttSector) * kDvdSectorSize;
  const DWORD titles = U16(f, size_t(at));
  if (titles == 0 || !Within(f, at + 8, ULONGLONG(titles) * 4, end)) return Fail(f, "the chapter table lists more titles than it holds");
  if (titles > kDvdMaxTitles) return Fail(f, "the chapter table lists %u titles, more than a disc can have (%u)", titles, kDvdMaxTitles);
  std::vector<DWORD>& chapters = setTitles_[n];
  std::vector<std::vector<DWORD>>& chapterChains = setChapterChains_[n];
  for (DWORD t = 0; t < titles; ++t) {
    const ULONGLONG from = at + U32(f, size_t(at + 8 + 4 * ULONGLONG(t)));
    ULONGLONG to = end;
    if (t + 1 < titles) to = at + U32(f, size_t(at + 8 + 4 * ULONGLONG(t + 1)));
    if (from < at + 8 + 4 * ULONGLONG(titles) || from > end || to > end)
      return Fail(f, "the chapters of title %u lie outside the chapter table", t + 1);
    const DWORD count = to > from ? DWORD((to - from) / 4) : 0;
    if (count > kDvdMaxChapters)
      return Fail(f, "title %u lists %u chapters, more than a title can have (%u)", t + 1, count, kDvdMaxChapters);
    chapterChains.emplace_back();
    for (DWORD c = 0; c < count; ++c) {
      const DWORD pgc = U16(f, size_t(from + 4 * c)), program = U16(f, size_t(from + 4 * c + 2));
      if (pgc < 1 || pgc > pgcs.size() || program < 1 || program > pgcs[pgc - 1].programs)
        return Fail(f, "chapter %u of title %u names no program of the title set", c + 1, t + 1);
      chapterChains.back().push_back(pgc);
    }
    chapters.push_back(count);
  }

  domain_ = Domain::SetMenu;
  hr = CheckMenus(f, U32(f, 0xD0));
  if (FAILED(hr)) return hr;
  // The time maps: each map's entries inside the table.
  if (const DWORD sector = U32(f, 0xD4)) {
    if (!TableEnd(f, sector, 4, 8, &end)) return Fail(f, "the time map table reaches past the end of the file");
    const ULONGLONG mapAt = ULONGLONG(sector) * kDvdSectorSize;
    const DWORD maps = U16(f, size_t(mapAt));
    if (!Within(f, mapAt + 8, ULONGLONG(maps) * 4, end)) return Fail(f, "the time map table lists more maps than it holds");
    for (DWORD i = 0; i < maps; ++i) {
      const ULONGLONG m = mapAt + U32(f, size_t(mapAt + 8 + 4 * ULONGLONG(i)));
      if (!Within(f, m, 4, end) || !Within(f, m + 4, ULONGLONG(U16(f, size_t(m + 2))) * 4, end))
        return Fail(f, "time map %u lies outside its table", i + 1);
    }
  }
  hr = CheckAddressTables(f, U32(f, 0xD8), U32(f, 0xDC), "menu");
  if (FAILED(hr)) return hr;
  if (!U32(f, 0xE0) || !U32(f, 0xE4)) return Fail(f, "the title set has no address tables");
  return CheckAddressTables(f, U32(f, 0xE0), U32(f, 0xE4), "title");
}

HRESULT DiscCheck::CheckTitles(const File& vmg, DWORD titleSets, const TitleTable& table) {
  const ULONGLONG at = table.at;
  const DWORD titles = table.titles;
  if (titles == 0 || !Within(vmg, at + 8, ULONGLONG(titles) * 12, table.end))
    return Fail(vmg, "the title table lists more titles than it holds");
  if (titles > kDvdMaxTitles) return Fail(vmg, "the title table lists %u titles, more than a disc can have (%u)", titles, kDvdMaxTitles);
  // A title set's chapters are declared once: titles that share a list share its chapters.
  std::vector<ULONGLONG> declared(titleSets + 1, 0), held(titleSets + 1, 0);
  for (DWORD s = 1; s <= titleSets; ++s)
    for (DWORD c : setTitles_[s]) held[s] += c;
  for (DWORD t = 0; t < titles; ++t) {
    const size_t e = size_t(at + 8 + 12 * ULONGLONG(t));
    const DWORD chapters = U16(vmg, e + 2), set = U8(vmg, e + 6), inSet = U8(vmg, e + 7);
    if (chapters > kDvdMaxChapters)
      return Fail(vmg, "title %u declares %u chapters, more than a title can have (%u)", t + 1, chapters, kDvdMaxChapters);
    if (set < 1 || set > titleSets) return Fail(vmg, "title %u is in title set %u, which the disc does not have", t + 1, set);
    titles_.emplace_back(set, inSet);
    if (setTitles_[set].empty()) continue;  // a backup copy that is not there
    if (inSet < 1 || inSet > setTitles_[set].size())
      return Fail(vmg, "title %u is title %u of title set %u, which has %zu", t + 1, inSet, set, setTitles_[set].size());
    if (chapters > setTitles_[set][inSet - 1])
      return Fail(vmg, "title %u declares %u chapters where its title set lists %u", t + 1, chapters,
                  setTitles_[set][inSet - 1]);
    declared[set] += chapters;
    if (declared[set] > held[set])
      return Fail(vmg, "the titles declare more chapters than title set %u holds", set);
  }
  return S_OK;
}

HRESULT DiscCheck::Run() {
  File vmg;
  HRESULT hr = Load("VIDEO_TS.IFO", &vmg);
  if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
  DWORD titleSets = 0;
  TitleTable titles;
  if (FAILED(hr = CheckManager(vmg, &titleSets, &titles))) return hr;
  setTitles_.assign(titleSets + 1, {});
  setChapterChains_.assign(titleSets + 1, {});
  for (DWORD n = 1; n <= titleSets; ++n)
    if (FAILED(hr = CheckTitleSet(n))) return hr;
  if (FAILED(hr = CheckTitles(vmg, titleSets, titles))) return hr;
  // A backup copy missing in part leaves the places its commands name unknown.
  for (DWORD n = 1; n <= titleSets; ++n)
    if (setTitles_[n].empty()) return S_OK;
  if (FAILED(hr = CheckCommands(titles.titles))) return hr;
  return CheckCommandLoops();
}

HRESULT DiscCheck::CommandFails(const PgcTable& t, size_t chain, size_t command, const char* why) {
  File f;
  f.name = t.file;
  return Fail(f, "command %zu of program chain %zu of the %s %s", command + 1, chain + 1, t.what.c_str(), why);
}

bool DiscCheck::HasMenu(Domain domain, DWORD set, DWORD menu) const {
  // Without menus the navigation library stops; with them, every language must have the menu.
  for (const PgcTable& t : tables_) {
    if (t.domain != domain || t.set != set) continue;
    bool found = false;
    for (DWORD e : t.entries) found |= e == (0x80 | menu);
    if (!found) return false;
  }
  return true;
}

// What a command's own bits may hold: its kind, its registers, its operations and its buttons.
// Null when the navigation library can run it; else why not.
const char* OperandFault(ULONGLONG c) {
  auto bits = [c](int start, int count) { return DWORD((c >> (start - count + 1)) & ((1ull << count) - 1)); };
  // A general register 0-15, or a system register 0-23 with the top bit set.
  auto reg = [](DWORD r) { return (r & 0x80) ? (r & 0x7F) < 24 : r < 16; };
  auto button = [](DWORD b) { return b <= 36; };
  // A link by sub-instruction: the operations the format has (4, 8, 14 and 15 are none).
  auto subLink = [&]() -> const char* {
    const DWORD op = bits(4, 5);
    if (op == 4 || op == 8 || op == 14 || op == 15 || op > 16) return "links by an operation of no kind";
    return button(bits(15, 6)) ? nullptr : "highlights a button a menu cannot have";
  };
  auto link = [&]() -> const char* {
    switch (bits(51, 4)) {
      case 1: return subLink();
      case 5:
      case 6:
      case 7: return button(bits(15, 6)) ? nullptr : "highlights a button a menu cannot have";
      default: return nullptr;
    }
  };
  const DWORD compare = bits(54, 3);
  const bool immediate = bits(55, 1) != 0;
  switch (c >> 61) {
    case 0:  // compare (version 1), then nop, goto, break or a parental level
      if (compare && (!reg(bits(39, 8)) || (!immediate && !reg(bits(23, 8))))) return "compares a register the player does not have";
      return nullptr;
    case 1:
      if (bits(60, 1)) {
        if (compare && (!reg(bits(15, 8)) || !reg(bits(7, 8)))) return "compares a register the player does not have";
        return nullptr;
      }
      if (compare && (!reg(bits(39, 8)) || (!immediate && !reg(bits(23, 8))))) return "compares a register the player does not have";
      return link();
    case 2: {  // system registers, then a link
      if (compare && (!reg(bits(15, 8)) || !reg(bits(7, 8)))) return "compares a register the player does not have";
      const bool direct = bits(60, 1) != 0;
      switch (bits(59, 4)) {
        case 0: break;
        case 1:  // audio, subpicture and angle streams
          if (direct && bits(47, 1) && bits(46, 7) > 7 && bits(46, 7) != 15) return "sets an audio stream the disc cannot have";
          if (direct && bits(31, 1) && (bits(30, 7) & 0x3F) > 31 && (bits(30, 7) & 0x3F) != 62 && (bits(30, 7) & 0x3F) != 63)
            return "sets a subpicture stream the disc cannot have";
          if (direct && bits(23, 1) && (bits(22, 7) < 1 || bits(22, 7) > 9)) return "sets an angle the disc cannot have";
          break;
        case 2:
        case 3:
          if (!direct && !reg(bits(39, 8))) return "reads a register the player does not have";
          break;
        case 6:
          if (direct ? !button(bits(31, 16) >> 10) : !reg(bits(23, 8))) return "highlights a button a menu cannot have";
          break;
        default: return "sets system registers by an operation of no kind";
      }
      return link();
    }
    case 3:  // a general register set with a compare (version 3), then a link
      if (bits(59, 4) > 11) return "sets a register by an operation of no kind";
      if (compare && (!reg(bits(47, 8)) || (!immediate && !reg(bits(7, 8))))) return "compares a register the player does not have";
      if (!bits(60, 1) && !reg(bits(23, 8))) return "reads a register the player does not have";
      return link();
    case 4:
    case 5:
    case 6:  // a set and a compare (version 4) with a link by sub-instruction
      if (bits(59, 4) > 11) return "sets a register by an operation of no kind";
      if (!bits(60, 1) && !reg(bits(39, 8))) return "reads a register the player does not have";
      if (compare && !immediate && !reg(bits(23, 8))) return "compares a register the player does not have";
      return subLink();
    default:
      return "is a command of no kind";
  }
}

HRESULT DiscCheck::CheckCommands(DWORD titles) {
  // The chains of the manager's last menu table.
  DWORD managerChains = 0;
  for (const PgcTable& m : tables_)
    if (m.domain == Domain::Manager) managerChains = DWORD(m.pgcs.size());
  // A call from a title's pre-commands without a resume cell leaves nothing to resume at: a
  // resume before a chain's cells then plays at no cell.
  bool resumeAtNoCell = false;
  for (const PgcTable& t : tables_)
    for (const Pgc& pgc : t.pgcs)
      for (DWORD k = 0; t.domain == Domain::Title && k < pgc.pre && k < pgc.commands.size(); ++k) {
        const ULONGLONG c = pgc.commands[k];
        resumeAtNoCell |= (c >> 60) == 3 && ((c >> 48) & 15) == 8 && ((c >> 24) & 0xFF) == 0;
      }
  for (const PgcTable& t : tables_) {
    const DWORD chains = DWORD(t.pgcs.size());
    const bool title = t.domain == Domain::Title;
    const std::vector<DWORD>* setTitles = t.set && t.set < setTitles_.size() ? &setTitles_[t.set] : nullptr;
    for (size_t i = 0; i < t.pgcs.size(); ++i) {
      const Pgc& pgc = t.pgcs[i];
      for (size_t k = 0; k < pgc.commands.size(); ++k) {
        const ULONGLONG c = pgc.commands[k];
        auto bits = [c](int start, int count) { return DWORD((c >> (start - count + 1)) & ((1ull << count) - 1)); };
        auto chain = [&](DWORD n) { return n >= 1 && n <= chains && t.domain != Domain::FirstPlay; };
        // Where the command runs: before the cells (the chain at no cell), after them (past the
        // last), or after cell number `cell`.
        const bool pre = k < pgc.pre, post = !pre && k < ULONGLONG(pgc.pre) + pgc.post;
        const DWORD command = DWORD(k - pgc.pre - pgc.post + 1);
        // Of the cells that run this command: the first one and one of the first program.
        bool firstCell = false, firstProgram = false;
        for (size_t n = 0; !pre && !post && n < pgc.cellCommands.size(); ++n) {
          if (pgc.cellCommands[n] != command) continue;
          firstCell |= n == 0;
          firstProgram |= !pgc.secondProgramCell || n + 1 < pgc.secondProgramCell;
        }
        // A link sub-instruction: the chains it names must be there, and the cell or program it
        // moves to must follow from where the command runs.
        auto subLink = [&](DWORD op) -> const char* {
          if (op == 10 && !chain(pgc.next)) return "links to a next chain it does not have";
          if (op == 11 && !chain(pgc.previous)) return "links to a previous chain it does not have";
          if (op == 12 && !chain(pgc.goUp)) return "links to a chain above it that it does not have";
          if (op == 0) return "links to nothing";
          if (pre) {
            if (op == 1 || op == 3) return "links to a cell before the chain plays one";
            if (op == 7 || (op == 6 && pgc.programs == 0)) return "links to a program before the chain plays one";
            if (op == 9) return "links to its own chain's start from before its cells";
            if (op == 16 && resumeAtNoCell) return "resumes before its chain plays a cell";
          } else if (post) {
            if (op == 1 || op == 2 || (op == 3 && pgc.cells == 0)) return "links to a cell after the chain's last";
            if (op == 6 || (op == 5 && pgc.programs == 0) || (op == 7 && pgc.programs < 2))
              return "links to a program after the chain's last";
            if (op == 13) return "links to its own chain's end from its end";
            if (op == 9 && pgc.cells == 0 && pgc.pre == 0) return "links to its own chain's start, which plays nothing";
            if (op == 16 && resumeAtNoCell && pgc.cells == 0) return "resumes in a chain that plays no cell";
          } else {
            if (op == 3 && firstCell) return "links to a cell before the first";
            if (op == 7 && firstProgram) return "links to a program before the first";
          }
          return nullptr;
        };
        auto link = [&]() -> const char* {
          switch (bits(51, 4)) {
            case 1: return subLink(bits(4, 5));
            case 4: return chain(bits(14, 15)) ? nullptr : "links to a chain its table does not have";
            case 5: return title ? nullptr : "links to a chapter outside a title";
            case 6: return bits(6, 7) >= 1 && bits(6, 7) <= pgc.programs ? nullptr : "links to a program its chain does not have";
            case 7: return bits(7, 8) >= 1 && bits(7, 8) <= pgc.cells ? nullptr : "links to a cell its chain does not have";
            default: return nullptr;
          }
        };
        const char* why = OperandFault(c);
        if (!why) switch (c >> 61) {
          case 1:
            if (!bits(60, 1)) {
              why = link();
              break;
            }
            switch (bits(51, 4)) {
              case 2:  // to a title
                if (t.domain != Domain::FirstPlay && t.domain != Domain::Manager) why = "jumps to a title from where it may not";
                else if (bits(22, 7) < 1 || bits(22, 7) > titles) why = "jumps to a title the disc does not have";
                break;
              case 3:
              case 5:  // to a title (and chapter) of its own set
                if (t.domain != Domain::SetMenu && t.domain != Domain::Title) why = "jumps to a title of its set from outside one";
                else if (!setTitles || bits(22, 7) < 1 || bits(22, 7) > setTitles->size())
                  why = "jumps to a title its set does not have";
                else if (bits(51, 4) == 5 && (bits(41, 10) < 1 || bits(41, 10) > (*setTitles)[bits(22, 7) - 1]))
                  why = "jumps to a chapter its title does not have";
                break;
              case 6:  // to the first play, a manager menu or chain, a set's menu
                switch (bits(23, 2)) {
                  case 0:
                    if (t.domain != Domain::Manager && t.domain != Domain::SetMenu) why = "jumps to the first play from where it may not";
                    break;
                  case 1:
                    if (title) why = "jumps to a manager menu from a title";
                    else if (!HasMenu(Domain::Manager, 0, bits(19, 4))) why = "jumps to a manager menu the disc does not have";
                    break;
                  case 2: {
                    const DWORD set = bits(31, 8) ? bits(31, 8) : t.set;
                    if (set < 1 || set >= setTitles_.size()) why = "jumps to a title set the disc does not have";
                    else if (bits(31, 8) == 0 && t.domain != Domain::SetMenu) why = "jumps to a set's menu from where it may not";
                    else if (bits(31, 8) && bits(31, 8) != t.set && t.domain != Domain::Manager && t.domain != Domain::FirstPlay)
                      why = "jumps to another set's menu from where it may not";
                    else if (title) why = "jumps to a set's menu from a title";
                    else if (!HasMenu(Domain::SetMenu, set, bits(19, 4))) why = "jumps to a set's menu the disc does not have";
                    break;
                  }
                  default:
                    if (title) why = "jumps to a manager chain from a title";
                    else if (bits(46, 15) < 1 || bits(46, 15) > managerChains) why = "jumps to a manager chain the disc does not have";
                    break;
                }
                break;
              case 8:  // calls from a title
                if (!title) {
                  why = "calls a menu from outside a title";
                } else if (bits(23, 2) == 1 && !HasMenu(Domain::Manager, 0, bits(19, 4))) {
                  why = "calls a manager menu the disc does not have";
                } else if (bits(23, 2) == 2 && !HasMenu(Domain::SetMenu, t.set, bits(19, 4))) {
                  why = "calls a set's menu the disc does not have";
                } else if (bits(23, 2) == 3 && (bits(46, 15) < 1 || bits(46, 15) > managerChains)) {
                  why = "calls a manager chain the disc does not have";
                }
                break;
              default:
                break;
            }
            break;
          case 2:
          case 3:
            why = link();
            break;
          case 4:
          case 5:
          case 6:
            why = subLink(bits(4, 5));
            break;
          default:
            break;
        }
        if (why) return CommandFails(t, i, k, why);
      }
    }
  }
  return S_OK;
}

// A compare of a register with itself, which decides alike whatever the register holds: 1 when it
// holds, 0 when it fails; -1 for any other compare.
int SelfCompare(ULONGLONG c) {
  auto bits = [c](int start, int count) { return DWORD((c >> (start - count + 1)) & ((1ull << count) - 1)); };
  const DWORD type = DWORD(c >> 61);
  const bool immediate = bits(55, 1) != 0;
  DWORD a = 0, b = 0;
  if ((type == 1 && bits(60, 1)) || type == 2) {
    a = bits(15, 8);
    b = bits(7, 8);
  } else if (type == 1 && !immediate) {
    a = bits(39, 8);
    b = bits(23, 8);
  } else if (type == 3 && !immediate) {
    a = bits(47, 8);
    b = bits(7, 8);
  } else {
    return -1;
  }
  if (a != b) return -1;
  switch (bits(54, 3)) {
    case 2:  // equal
    case 4:  // greater or equal
    case 6:  // less or equal
      return 1;
    case 3:  // not equal
    case 5:  // greater
    case 7:  // less
      return 0;
    default:  // a bitwise and: as the register holds
      return -1;
  }
}

bool DiscCheck::FirstTable(Domain domain, DWORD set, size_t* table) const {
  for (size_t i = 0; i < tables_.size(); ++i)
    if (tables_[i].domain == domain && ((domain != Domain::SetMenu && domain != Domain::Title) || tables_[i].set == set)) {
      *table = i;
      return true;
    }
  return false;
}

bool DiscCheck::NextWithoutCells(const Place& from, Place* to) const {
  const PgcTable& t = tables_[from.table];
  const Pgc& pgc = t.pgcs[from.chain];
  auto chainOf = [&](size_t table, DWORD n) {
    if (n < 1 || n > tables_[table].pgcs.size()) return false;
    *to = Place{table, n - 1};
    return true;
  };
  auto menu = [&](Domain domain, DWORD set, DWORD id) {
    size_t table = 0;
    if (!FirstTable(domain, set, &table)) return false;
    const std::vector<DWORD>& entries = tables_[table].entries;
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i] == (0x80 | id)) return chainOf(table, DWORD(i + 1));
    return false;
  };
  // Chapter `chapter` of title `n` of title set `set`: its chain.
  auto chapterOf = [&](DWORD set, DWORD n, DWORD chapter) {
    size_t table = 0;
    if (set >= setChapterChains_.size() || n < 1 || n > setChapterChains_[set].size()) return false;
    const std::vector<DWORD>& chains = setChapterChains_[set][n - 1];
    return chapter >= 1 && chapter <= chains.size() && FirstTable(Domain::Title, set, &table) && chainOf(table, chains[chapter - 1]);
  };
  // Runs `count` commands from `first`: 1 when one surely jumps (*known: to *to), 0 when none
  // jumps, -1 when what they do hangs on registers.
  auto run = [&](size_t first, size_t count, bool* known) -> int {
    for (size_t k = first; k < first + count && k < pgc.commands.size(); ++k) {
      const ULONGLONG c = pgc.commands[k];
      auto bits = [c](int start, int n) { return DWORD((c >> (start - n + 1)) & ((1ull << n) - 1)); };
      const DWORD type = DWORD(c >> 61);
      if (type == 0) {
        if (bits(51, 4) >= 1 && bits(51, 4) <= 3) return -1;  // a goto, a break, a parental level
        continue;  // none, or an operation of no kind
      }
      if (bits(54, 3)) {  // a compare: it may go on or not
        const int holds = SelfCompare(c);
        if (holds < 0) return -1;
        if (!holds) continue;
      }
      DWORD link = 0, sub = 0;
      if (type == 1 && bits(60, 1)) {
        *known = false;
        switch (bits(51, 4)) {
          case 0:
            continue;
          case 2:  // a title of the disc: its first chapter
            *known = bits(22, 7) >= 1 && bits(22, 7) <= titles_.size() &&
                     chapterOf(titles_[bits(22, 7) - 1].first, titles_[bits(22, 7) - 1].second, 1);
            return 1;
          case 3:  // a title or chapter of its own set
          case 5:
            *known = chapterOf(t.set, bits(22, 7), bits(51, 4) == 5 ? bits(41, 10) : 1);
            return 1;
          case 6:
          case 8:  // a call from a title: to a menu of its own set, its resume cell where a jump names the set
            switch (bits(23, 2)) {
              case 0: {
                size_t table = 0;
                *known = FirstTable(Domain::FirstPlay, 0, &table) && chainOf(table, 1);
                break;
              }
              case 1: *known = menu(Domain::Manager, 0, bits(19, 4)); break;
              case 2:
                *known = menu(Domain::SetMenu, bits(51, 4) == 6 && bits(31, 8) ? bits(31, 8) : t.set, bits(19, 4));
                break;
              default: {
                size_t table = 0;
                *known = FirstTable(Domain::Manager, 0, &table) && chainOf(table, bits(46, 15));
                break;
              }
            }
            return 1;
          default:
            return 1;  // the end: a stop
        }
      }
      if (type <= 3) {
        link = bits(51, 4);
        if (link == 0 || link == 2 || link == 3 || link > 7) continue;  // none, or a kind that links nowhere
        if (link == 1) sub = bits(4, 5);
      } else if (type <= 6) {
        link = 1;
        sub = bits(4, 5);
      } else {
        return -1;
      }
      *known = false;
      if (link == 4) *known = chainOf(from.table, bits(14, 15));
      else if (link == 1 && sub == 10) *known = chainOf(from.table, pgc.next);
      else if (link == 1 && sub == 11) *known = chainOf(from.table, pgc.previous);
      else if (link == 1 && sub == 12) *known = chainOf(from.table, pgc.goUp);
      return 1;
    }
    return 0;
  };
  bool known = false;
  int r = run(0, pgc.pre, &known);
  if (r) return r > 0 && known;
  if (pgc.cells) return false;
  r = run(pgc.pre, pgc.post, &known);
  if (r) return r > 0 && known;
  return t.domain != Domain::FirstPlay && chainOf(from.table, pgc.next);  // on to the next chain
}

HRESULT DiscCheck::CheckCommandLoops() {
  size_t chains = 0;
  for (const PgcTable& t : tables_) chains += t.pgcs.size();
  for (size_t table = 0; table < tables_.size(); ++table) {
    for (size_t chain = 0; chain < tables_[table].pgcs.size(); ++chain) {
      const Place start{table, chain};
      Place at = start;
      for (size_t step = 0; step <= chains; ++step) {
        Place next;
        if (!NextWithoutCells(at, &next)) break;
        if (next == start) {
          File f;
          f.name = tables_[table].file;
          return Fail(f, "program chain %zu of the %s leads back to itself by its commands alone, before any cell plays",
                      chain + 1, tables_[table].what.c_str());
        }
        at = next;
      }
    }
  }
  return S_OK;
}

}  // namespace

std::string DvdControlFolder(LPCWSTR path) {
  if (!path) return {};
  std::string folder = win32::Utf16ToUtf8(path);
  if (DvdIsImagePath(path)) return folder;
  const size_t slash = folder.find_last_of("/\\");
  const std::string last = slash == std::string::npos ? folder : folder.substr(slash + 1);
  if (last.size() == 12 && strcasecmp(last.c_str(), "VIDEO_TS.IFO") == 0)
    return slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
  std::string found;
  if (!win32::FindFileNoCase(folder, "VIDEO_TS.IFO", &found) && win32::FindFileNoCase(folder, "VIDEO_TS/VIDEO_TS.IFO", &found))
    return found.substr(0, found.size() - 13);
  return folder;
}

namespace {

// The folders made to show discs through their backups, removed at exit.
std::vector<std::string>& BackupViews() {
  static std::vector<std::string> views;
  static const int removal = std::atexit([] {
    std::error_code ec;
    for (const std::string& v : BackupViews()) std::filesystem::remove_all(v, ec);
  });
  (void)removal;
  return views;
}

// A folder that shows the disc in the control folder `folder` with each control file's backup in
// its place: links to the folder's files, the backups copied under the control files' names. Its
// VIDEO_TS folder, or empty when it cannot be made.
std::string MakeBackupView(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path source = fs::absolute(folder, ec);
  if (ec) return {};
  std::string pattern = (fs::temp_directory_path(ec) / "zrdvd-backup-XXXXXX").string();
  if (ec || !mkdtemp(pattern.data())) return {};
  BackupViews().push_back(pattern);
  const fs::path view = fs::path(pattern) / "VIDEO_TS";
  if (!fs::create_directory(view, ec)) return {};
  auto endsWith = [](const std::string& name, const char* tail) {
    return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, tail) == 0;
  };
  for (const fs::directory_entry& e : fs::directory_iterator(source, ec)) {
    if (!e.is_regular_file(ec)) continue;
    const std::string name = e.path().filename().string();
    if (endsWith(name, ".IFO")) continue;  // in its place, its backup
    if (endsWith(name, ".BUP")) {
      const bool lower = name.back() == 'p';
      if (!fs::copy_file(e.path(), view / (name.substr(0, name.size() - 3) + (lower ? "ifo" : "IFO")), ec)) return {};
    }
    fs::create_symlink(e.path(), view / name, ec);
    if (ec) return {};
  }
  return ec ? std::string() : view.string();
}

}  // namespace

HRESULT DvdCheckDisc(LPCWSTR path, std::u16string* cause, DvdDiscFacts* facts) {
  if (cause) cause->clear();
  if (facts) *facts = DvdDiscFacts{};
  if (!path) return E_POINTER;
  std::vector<DvdImageFile> image;
  const bool isImage = DvdIsImagePath(path);
  if (isImage) {
    HRESULT hr = DvdListImageFiles(path, &image);
    if (FAILED(hr)) {
      if (cause) *cause = u"The disc image holds no DVD-Video folder (VIDEO_TS).";
      return hr;
    }
  }
  const std::string folder = DvdControlFolder(path);
  DiscCheck control(folder, false), backup(folder, true);
  if (isImage) {
    control.SetImage(&image);
    backup.SetImage(&image);
  }
  HRESULT hr = control.Run();
  if (SUCCEEDED(hr)) {
    // The navigation library reads a backup when it cannot read the control file itself.
    hr = backup.Run();
    if (FAILED(hr)) {
      if (cause) *cause = backup.Cause();
      return hr;
    }
    if (facts) {
      facts->menuChains = control.MenuChains();
      facts->playPath = path;
    }
    return S_OK;
  }
  // Damaged control files with whole, sound backups: the disc plays from its backups, as players
  // play it, through a view of the folder that puts them in the control files' place.
  if (!isImage && SUCCEEDED(backup.Run()) && !backup.Missing()) {
    const std::string view = MakeBackupView(folder);
    if (!view.empty()) {
      if (facts) {
        facts->menuChains = backup.MenuChains();
        facts->playPath = win32::Utf8ToUtf16(view);
        facts->note = control.Cause() + u" The disc is read from its backup copies (.BUP), which are sound.";
      }
      return S_OK;
    }
  }
  if (cause) *cause = control.Cause();
  return hr;
}
