// The DVD structure reader: titles, chapters, cells and streams of folders made by dvdauthor,
// compared with what libdvdread reads from the same folders; chapters built from hand-made tables;
// the video object reader; interleaved units; damaged copies.
#include "filters/dvd_check.h"
#include "filters/dvd_image.h"
#include "filters/dvd_playlist.h"
#include "filters/dvd_structure.h"
#include "media/settings_backends.h"

#include <gtest/gtest.h>
#include <win32/text.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>

#include "dvd_disc.h"
#include "dvd_nav.h"
#include "dvd_libdvdread_ref.h"
#include "dvd_test_model.h"
#include "zr_test.h"

namespace {

// Turns the UTF-8 paths that the tests build into the UTF-16 strings which the DVD functions take
// as LPCWSTR. Where a call takes Wide(...).c_str(), the temporary lives until the end of that full
// expression, so the pointer stays valid during the call.
std::u16string Wide(const std::string& s) { return win32::Utf8ToUtf16(s); }

// ---- what libdvdread reads ----

using dvdref::ReadWithLibdvdread;
using dvdref::RefCell;
using dvdref::RefTitle;

// Walks both trees side by side with libdvdread's reading as the expected value. Counts are
// compared with ASSERT before anything is indexed by them, so a short list stops the walk instead
// of being read past its end. A failed ASSERT leaves this helper but not the test that called it,
// so the caller's later lines still run.
void ExpectSameAsLibdvdread(const std::string& folder, const DvdTitleList& titles) {
  std::vector<RefTitle> ref = ReadWithLibdvdread(folder);
  // Two empty lists would compare as equal, so a reference that read nothing must fail here and
  // not pass as agreement.
  ASSERT_FALSE(ref.empty());
  ASSERT_EQ(ref.size(), titles.size());
  for (size_t t = 0; t < ref.size(); ++t) {
    SCOPED_TRACE("title " + std::to_string(t + 1));
    const CzrmmDVDTitle& title = *titles[t];
    // Titles and chapters are numbered from 1 in the model while the vectors count from 0, so
    // titles[0] has to carry number 1.
    EXPECT_EQ(t + 1, title.m_number);
    EXPECT_EQ(ref[t].set, title.m_titleSet);
    ASSERT_EQ(ref[t].chapters.size(), title.m_chapters.size());
    for (size_t c = 0; c < ref[t].chapters.size(); ++c) {
      const CzrmmDVDChapter& chapter = *title.m_chapters[c];
      EXPECT_EQ(c + 1, chapter.m_number);
      // Each chapter points back to the very title object that lists it, not to an equal copy,
      // which is why addresses are compared.
      EXPECT_EQ(&title, chapter.m_title);
      EXPECT_FALSE(chapter.m_selected);
      const std::vector<RefCell>& cells = ref[t].chapters[c].cells;
      ASSERT_EQ(cells.size(), chapter.m_cells.size()) << "chapter " << c + 1;
      LONGLONG sum = 0;
      for (size_t k = 0; k < cells.size(); ++k) {
        // Unlike titles and chapters, cells are indexed from 0 within their chapter.
        EXPECT_EQ(k, chapter.m_cells[k].m_index);
        EXPECT_EQ(cells[k].first, chapter.m_cells[k].m_first);
        EXPECT_EQ(cells[k].last, chapter.m_cells[k].m_last);
        // Durations are compared as whole 100 ns units without tolerance, so both readers have to
        // round a cell's frame count in the same way.
        EXPECT_EQ(cells[k].duration, chapter.m_cells[k].m_duration);
        EXPECT_EQ(cells[k].interleaved, chapter.m_cells[k].m_interleaved);
        sum += cells[k].duration;
      }
      // A chapter's duration is the plain sum of the cells it kept. A cell the reader drops must
      // therefore leave the sum as well.
      EXPECT_EQ(sum, chapter.m_duration);
    }
    ASSERT_EQ(ref[t].audio.size(), title.m_audio.size());
    for (size_t a = 0; a < ref[t].audio.size(); ++a) {
      const CzrmmDVDAudioStream& s = *title.m_audio[a];
      EXPECT_EQ(ref[t].audio[a].stream, s.m_stream);
      EXPECT_EQ(a, s.m_position);
      // A fresh load selects the first audio stream and no other. Chapters and subpicture streams
      // all start unselected.
      EXPECT_EQ(a == 0, s.m_selected);
      // The coding mode is the top three bits of attribute byte 0. For example 0x44 shifted right
      // by 5 gives 2, which is MPEG-1 audio.
      EXPECT_EQ(ref[t].audio[a].coding, s.m_attributes[0] >> 5);
      // Attribute bytes 2 and 3 are the two letters of the language code, so 'e' and 'n' compare
      // as "en".
      EXPECT_EQ(ref[t].audio[a].language, std::string({char(s.m_attributes[2]), char(s.m_attributes[3])}));
      // The low three bits of byte 1 hold the channel count less one: a stored 1 means two
      // channels.
      EXPECT_EQ(ref[t].audio[a].channels, (s.m_attributes[1] & 7) + 1);
    }
    ASSERT_EQ(ref[t].subpictures.size(), title.m_subpictures.size());
    for (size_t i = 0; i < ref[t].subpictures.size(); ++i) {
      const CzrmmDVDSubpictureStream& s = *title.m_subpictures[i];
      EXPECT_EQ(ref[t].subpictures[i].stream, s.m_stream);
      EXPECT_FALSE(s.m_selected);
      EXPECT_EQ(ref[t].subpictures[i].language, std::string({char(s.m_attributes[2]), char(s.m_attributes[3])}));
    }
  }
}

// The folders are made once for the suite.
struct Folders {
  // Parent of all the fixture folders. It also holds the source clips: some tests take t1.mpg from
  // here to author further discs.
  zrtest::TempDir dir;
  // A path is left empty when its folder could not be made, so tests check for an empty string
  // before they trust a fixture.
  std::string two, lpcm, subtitled, multi, many;
};
// The function-local static runs the slow authoring tools at the first call and hands out the same
// folders from then on. Because the tests share them, a test that damages files has to work on a
// copy. Damage done in place would show up in whichever test runs next.
Folders& Discs() {
  static std::unique_ptr<Folders> f([] {
    auto* d = new Folders;
    d->two = dvdtest::MakeDvdFolder(d->dir.path());
    d->lpcm = dvdtest::MakeLpcmDvdFolder(d->dir.path());
    d->subtitled = dvdtest::MakeSubtitledDvdFolder(d->dir.path());
    d->multi = dvdtest::MakeMultiStreamDvdFolder(d->dir.path());
    d->many = dvdtest::MakeManyTitlesDvdFolder(d->dir.path());
    return d;
  }());
  return *f;
}

// Adds the trailing slash and gives each load a link of its own with no filter set on it. Disc
// images are loaded by calling DvdLoadVideoManager directly, because a slash after the image's
// file name would no longer name the file.
HRESULT Load(const std::string& folder, DvdTitleList* titles) {
  return DvdLoadVideoManager(Wide(folder + "/").c_str(), std::make_shared<CzrmmDVDModelLink>(), titles);
}

// Covers plain, LPCM, subtitled, multi-stream and 99-title discs with one comparison. SCOPED_TRACE
// names the folder, since the helper's own messages give only title and chapter numbers.
TEST(DvdStructureTest, EveryFixtureReadsAsLibdvdreadReadsIt) {
  Folders& d = Discs();
  for (const std::string* folder : {&d.two, &d.lpcm, &d.subtitled, &d.multi, &d.many}) {
    ASSERT_FALSE(folder->empty()) << "ffmpeg, spumux or dvdauthor failed";
    SCOPED_TRACE(*folder);
    DvdTitleList titles;
    ASSERT_EQ(S_OK, Load(*folder, &titles));
    ExpectSameAsLibdvdread(*folder, titles);
    DvdReleaseTitles(&titles);
  }
}

TEST(DvdStructureTest, TitlesChaptersAndStreamsOfTheFixtures) {
  Folders& d = Discs();
  DvdTitleList titles;
  ASSERT_EQ(S_OK, Load(d.two, &titles));
  ASSERT_EQ(2u, titles.size());
  EXPECT_EQ(2u, titles[0]->m_chapters.size());
  EXPECT_EQ(3u, titles[1]->m_chapters.size());
  for (auto& t : titles) {
    LONGLONG total = 0;
    for (auto& c : t->m_chapters) total += c->m_duration;
    // m_duration is in 100 ns units, so dividing by 1e7 gives seconds. The tolerance of 0.1 s
    // leaves room for cells that end on whole frames.
    EXPECT_NEAR(dvdtest::kTitleSeconds, total / 1e7, 0.1);
    EXPECT_EQ(1u, t->m_audio.size());
    EXPECT_EQ(0, t->m_audio[0]->m_attributes[0] >> 5);  // AC-3
    EXPECT_EQ(1, t->m_video[0] >> 6);                   // MPEG-2
    EXPECT_EQ(1, (t->m_video[0] >> 4) & 3);             // 625 lines
  }

  // The list still holds the first disc's two titles. The loader replaces what it finds there, so
  // exactly one title is expected afterwards and not three.
  ASSERT_EQ(S_OK, Load(d.multi, &titles));
  ASSERT_EQ(1u, titles.size());
  ASSERT_EQ(3u, titles[0]->m_audio.size());
  const struct {
    int coding;
    const char* language;
  } audio[] = {{0, "en"}, {2, "fr"}, {4, "de"}};  // AC-3, MPEG-1, LPCM
  for (int i = 0; i < 3; ++i) {
    const BYTE* a = titles[0]->m_audio[i]->m_attributes;
    EXPECT_EQ(audio[i].coding, a[0] >> 5) << i;
    // Bits 2 and 3 of byte 0 tell whether the language letters count. The value 1 means a language
    // is given, and AttributeBytes below shows letters being ignored when the value is 0.
    EXPECT_EQ(1, (a[0] >> 2) & 3) << i;  // language given
    EXPECT_EQ(audio[i].language, std::string({char(a[2]), char(a[3])})) << i;
  }
  // Each format's stream has a DVD stream number of its own (AC-3 0, MPEG 1, LPCM 2).
  const std::string ids =
      fftest::Run("ffprobe -v error -show_entries stream=id -of csv=p=0 '" + d.multi + "/VTS_01_1.VOB'");
  // The id in the video objects is the format's base plus the DVD stream number: 0x80 + 0 for
  // AC-3, 0x1c0 + 1 for MPEG audio, 0xa0 + 2 for LPCM. A reader that numbered the streams within
  // each format would look for the wrong ids.
  for (const char* id : {"0x80", "0x1c1", "0xa2"}) EXPECT_NE(std::string::npos, ids.find(id)) << id << ids;
  // These would be the ids if MPEG audio and LPCM each started again from 0. Their absence shows
  // that the numbers run across the formats.
  for (const char* id : {"0x1c0", "0xa0"}) EXPECT_EQ(std::string::npos, ids.find(id)) << id << ids;
  ASSERT_EQ(2u, titles[0]->m_subpictures.size());
  EXPECT_EQ('f', titles[0]->m_subpictures[1]->m_attributes[2]);
  // The second subpicture stream is French and has stream number 1, so here the list position and
  // the stream number agree.
  EXPECT_EQ(1u, titles[0]->m_subpictures[1]->m_stream);

  // 99 titles is the most a disc can have, so this fixture fills the title table to its limit.
  ASSERT_EQ(S_OK, Load(d.many, &titles));
  EXPECT_EQ(99u, titles.size());
  DvdReleaseTitles(&titles);
}

TEST(DvdStructureTest, FileNamesMatchWithoutRegardToCase) {
  Folders& d = Discs();
  zrtest::TempDir dir;
  // The shell loop copies every file under its lower-case name, so VTS_01_0.IFO becomes
  // vts_01_0.ifo. On a file system that minds case the loader then has to find its files by
  // comparing names and not by opening the usual spelling.
  ASSERT_EQ(0, std::system(("cd '" + d.two + "' && for f in *; do cp \"$f\" '" + dir.path() +
                            "'/\"$(echo \"$f\" | tr A-Z a-z)\"; done").c_str()));
  DvdTitleList titles;
  ASSERT_EQ(S_OK, Load(dir.path(), &titles));
  // The reference is read from the original folder, not from the lower-case copy, so the
  // comparison does not depend on how libdvdread deals with case.
  ExpectSameAsLibdvdread(d.two, titles);
  HANDLE h = INVALID_HANDLE_VALUE;
  // No folder at all gives E_FAIL, while a file absent from a real folder gives "file not found".
  // The second call also passes a folder without its trailing slash, which has to work too.
  EXPECT_EQ(E_FAIL, OpenIfoFile(nullptr, u"video_ts.ifo", &h));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), OpenIfoFile(Wide(dir.path()).c_str(), u"vts_02_0.ifo", &h));
}

// ---- chapters from hand-made tables ----

void Put16(std::vector<BYTE>& t, size_t at, DWORD v) {
  // The disc's tables are big-endian, so the high byte goes first: 0x1234 is stored as 12 34. The
  // vector has to be large enough already, as nothing here checks the index.
  t[at] = BYTE(v >> 8);
  t[at + 1] = BYTE(v);
}
void Put32(std::vector<BYTE>& t, size_t at, DWORD v) {
  // High word first, which makes four big-endian bytes: 0x01020304 becomes 01 02 03 04.
  Put16(t, at, v >> 16);
  Put16(t, at + 2, v & 0xFFFF);
}

// One cell as the tests describe it. In the category the top two bits place a cell in an angle
// block (0x40 first, 0x80 inner, 0xC0 last, 0 for a plain cell) and 0x04 marks an interleaved
// cell. The sectors are inclusive, and the time is in the packed decimal form that DvdPlaybackTime
// reads.
struct CellSpec {
  BYTE category;
  DWORD first, last;
  BYTE time[4];
};

// A program chain table of one chain with the given program map and cells.
std::vector<BYTE> MakePgci(const std::vector<BYTE>& programs, const std::vector<CellSpec>& cells) {
  // The chain starts at 16, behind the 8-byte table header and one 8-byte chain pointer. The
  // program map follows the chain's fixed 0xEC bytes, and one byte of padding puts the cells on an
  // even offset. With programs {1, 5} and seven cells, the cells start at 238 within the chain and
  // the table has 16 + 238 + 7 * 24 = 422 bytes.
  const size_t chainAt = 16, mapAt = 0xEC, cellsAt = mapAt + programs.size() + (programs.size() & 1);
  std::vector<BYTE> t(chainAt + cellsAt + 24 * cells.size());
  Put16(t, 0, 1);
  // The end field holds the offset of the last byte, not the size, hence the minus one: a table of
  // 422 bytes stores 421.
  Put32(t, 4, DWORD(t.size() - 1));
  // The chain's offset is the second half of the pointer entry that starts at 8, and it counts
  // from the start of the table.
  Put32(t, 12, chainAt);
  BYTE* chain = t.data() + chainAt;
  // The chain states its own counts of programs and cells. The reader needs both: the cell count
  // ends the last program, and it shows when a program map entry points past the cells.
  chain[2] = BYTE(programs.size());
  chain[3] = BYTE(cells.size());
  chain[0x0C] = 0x80;  // audio stream 0 available
  // These two offsets count from the start of the chain and not of the table, so a reader has to
  // add the chain's own offset to each.
  Put16(t, chainAt + 0xE6, DWORD(mapAt));
  Put16(t, chainAt + 0xE8, DWORD(cellsAt));
  std::memcpy(chain + mapAt, programs.data(), programs.size());
  for (size_t k = 0; k < cells.size(); ++k) {
    // A cell entry has 24 bytes: the category at 0, the playback time at 4, the first sector at 8
    // and the last sector at 20. Bytes not written here stay zero.
    BYTE* e = chain + cellsAt + 24 * k;
    e[0] = cells[k].category;
    std::memcpy(e + 4, cells[k].time, 4);
    Put32(t, chainAt + cellsAt + 24 * k + 8, cells[k].first);
    Put32(t, chainAt + cellsAt + 24 * k + 20, cells[k].last);
  }
  return t;
}

// Builds a time map table with one map: an 8-byte header, the offset of the map at 8, and the map
// itself at 12. The map has its time unit in seconds, a count at 14 and 4-byte sectors from 16 on.
// MakeTmap({12}) is thus 20 bytes long with an end field of 19.
std::vector<BYTE> MakeTmap(const std::vector<DWORD>& entries, BYTE unit = 0) {
  std::vector<BYTE> t(12 + 4 + 4 * entries.size());
  t[12] = unit;
  Put16(t, 0, 1);
  Put32(t, 4, DWORD(t.size() - 1));
  Put32(t, 8, 12);
  Put16(t, 12 + 2, DWORD(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) Put32(t, 16 + 4 * i, entries[i]);
  return t;
}

TEST(DvdStructureTest, PlaybackTimes) {
  // The bytes are hours, minutes, seconds and frames in packed decimal, with the frame rate in the
  // top two bits of the last one: 01 is 25 per second and 11 is 30. 0x55 is rate 01 with frame 15,
  // so 1 min 0.6 s = 606000000 units. 0xD5 is rate 11 with the same frame, so 1 min 0.5 s.
  const struct {
    BYTE time[4];
    LONGLONG units;
  } cases[] = {
      {{0x00, 0x01, 0x00, 0x55}, 606000000},  // 25 frames/s, 15 frames
      {{0x00, 0x01, 0x00, 0xD5}, 605000000},  // 30 frames/s
      {{0x01, 0x02, 0x03, 0x40}, 37230000000},
      {{0x00, 0x00, 0x00, 0xC1}, 333333},
  };
  for (const auto& c : cases) {
    // Results are whole 100 ns units, rounded down: one frame at 30 per second is 333333.3 and
    // gives 333333.
    EXPECT_EQ(c.units, DvdPlaybackTime(c.time));
    EXPECT_TRUE(DvdValidPlaybackTime(c.time));
  }
  // Times that are none: digits past 9, 60 minutes or seconds, frames past the rate, rate 10.
  const BYTE none[][4] = {{0xFF, 0xFF, 0xFF, 0xFF}, {0x0A, 0x00, 0x00, 0x40}, {0x00, 0x60, 0x00, 0x40},
                          {0x00, 0x00, 0x60, 0x40}, {0x00, 0x00, 0x01, 0x65}, {0x00, 0x00, 0x01, 0xF0},
                          {0x00, 0x00, 0x01, 0x81}, {0x00, 0x00, 0x01, 0x01}};
  // The frame bytes decode as follows: 0x65 is rate 01 with frame 25, where 24 is the last; 0xF0
  // is rate 11 with frame 30, where 29 is the last; 0x81 has rate 10, and 0x01 has rate 00 with a
  // frame count.
  for (const auto& t : none) EXPECT_FALSE(DvdValidPlaybackTime(t)) << std::hex << int(t[0]) << int(t[1]) << int(t[2]) << int(t[3]);
  // A time of all zeros passes although its rate bits are 00, which is refused above once the time
  // is not zero. A cell of no length is therefore not damage.
  const BYTE zero[4] = {0, 0, 0, 0};
  EXPECT_TRUE(DvdValidPlaybackTime(zero));
}

TEST(DvdStructureTest, ChaptersFromTables) {
  const BYTE s1[4] = {0, 0, 1, 0x40};  // 1 s
  // The program map counts these cells from 1: cells 1 to 4 are a plain cell and an angle block of
  // three, cell 5 is interleaved and lasts 2 s, cell 6 has its sectors reversed, and cell 7 ends
  // at sector 5000. Each starts at a sector of its own, so m_first alone tells which cells a
  // chapter kept.
  const std::vector<CellSpec> cells = {
      {0x00, 0, 9, {0, 0, 1, 0x40}},     {0x40, 10, 19, {0, 0, 1, 0x40}},  // plain, first angle
      {0x80, 20, 29, {0, 0, 1, 0x40}},   {0xC0, 30, 39, {0, 0, 1, 0x40}},  // other angles
      {0x04, 40, 49, {0, 0, 2, 0x40}},   {0x00, 59, 50, {0, 0, 1, 0x40}},  // interleaved; last < first
      {0x00, 60, 5000, {0, 0, 1, 0x40}},                                    // beyond the files
  };
  (void)s1;
  // A program runs from its entry cell to the cell before the next program's entry, or to the
  // chain's last cell. With {1, 5}, program 1 covers cells 1 to 4 and keeps sectors 0 and 10, as
  // the two other angles are dropped. With {1, 5, 7}, program 2 covers cells 5 and 6 and keeps 40,
  // as cell 6 ends before it starts. In {5, 2}, program 1 would run from 5 to 1 and so has no
  // cells.
  const struct {
    const char* label;
    std::vector<BYTE> programs;
    DWORD program;
    // Sectors of the time map. A cell longer than the map's unit is dropped unless an entry falls
    // inside it. With {12}, cell 0-9 goes and cell 10-19 stays. The top bit of an entry is a flag,
    // so 0x8000000C still means sector 12.
    std::vector<DWORD> tmap;
    // Tells a title set without a time map from one whose map has no entries. Both keep every
    // cell, but they take different ways through Init.
    bool hasTmap;
    HRESULT hr;
    std::vector<DWORD> firsts;
  } cases[] = {
      {"angle block: first angle only", {1, 5}, 1, {}, false, S_OK, {0, 10}},
      {"a cell past the end of the video objects is damage", {1, 5}, 2, {}, false, VFW_E_INVALID_FILE_FORMAT, {}},
      {"last program runs to the last cell", {1, 5, 7}, 2, {}, false, S_OK, {40}},
      {"empty time map keeps every cell", {1, 5}, 1, {}, true, S_OK, {0, 10}},
      {"time map drops a cell it misses", {1, 5}, 1, {12}, true, S_OK, {10}},
      {"discontinuity flag is not part of the sector", {1, 5}, 1, {0x80000003, 0x8000000C}, true, S_OK, {0, 10}},
      {"program 0", {1, 5}, 0, {}, false, VFW_E_INVALID_FILE_FORMAT, {}},
      {"program past the map", {1, 5}, 3, {}, false, VFW_E_INVALID_FILE_FORMAT, {}},
      {"entry cell 0", {0, 5}, 1, {}, false, S_OK, {}},
      {"entry cell past the cells", {9}, 1, {}, false, S_OK, {}},
      {"map going backwards", {5, 2}, 1, {}, false, S_OK, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    DvdTitleSetTables set;
    set.pgci = MakePgci(c.programs, cells);
    // The size of the title set's video objects in sectors. Cell 7 ends at 5000, beyond 1000, so a
    // chapter that reaches it is refused as a whole. Left unset, the size is unknown and that
    // comparison is not made.
    set.sectors = 1000;
    if (c.hasTmap) set.tmap = MakeTmap(c.tmap);
    CComPtr<CzrmmDVDChapter> chapter = DvdNewChapter();
    // Arguments are the title set's tables, the program chain number and the program number, both
    // numbers counted from 1. The expected firsts are checked for failing cases too, so a refused
    // chapter must hold no cells.
    EXPECT_EQ(c.hr, chapter->Init(set, 1, c.program));
    std::vector<DWORD> firsts;
    for (auto& cell : chapter->m_cells) firsts.push_back(cell.m_first);
    EXPECT_EQ(c.firsts, firsts);
  }

  // The durations add up; the interleaved flag is kept.
  DvdTitleSetTables set;
  set.pgci = MakePgci({1, 5}, cells);
  CComPtr<CzrmmDVDChapter> chapter = DvdNewChapter();
  // Program 2 covers cells 5 to 7. Cell 6 is dropped for its reversed sectors, which leaves 2 s +
  // 1 s = 30000000 units.
  ASSERT_EQ(S_OK, chapter->Init(set, 1, 2));
  EXPECT_EQ(2u, chapter->m_cells.size());  // the set's sector count unknown: the last cell stays
  EXPECT_EQ(30000000, chapter->m_duration);
  // Comes from the 0x04 bit in cell 5's category byte.
  EXPECT_TRUE(chapter->m_cells[0].m_interleaved);
  // The chain's audio control words are copied to the chapter. The high bit of the first byte says
  // that audio stream 0 is available in this chain.
  EXPECT_EQ(0x80, chapter->m_audioControl[0]);

  // Program chain numbers and offsets outside the table.
  EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, chapter->Init(set, 0, 1));
  EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, chapter->Init(set, 2, 1));
  DvdTitleSetTables bad = set;
  // The chain offset sits so close to 2^32 that adding even the size of a chain header wraps round
  // in 32 bits. A bounds check that adds before it compares would let it through.
  Put32(bad.pgci, 12, 0xFFFFFFF0);
  EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, chapter->Init(bad, 1, 1));
  bad = set;
  // The 16 is the chain's place in the table, and 0xE8 holds the offset of the cells within the
  // chain.
  Put16(bad.pgci, 16 + 0xE8, 0xFFF0);  // cell table past the end
  EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, chapter->Init(bad, 1, 1));
  bad = set;
  // An entry has 24 bytes, so cutting 10 leaves the last cell's category but not its last sector,
  // which is in its final four bytes.
  bad.pgci.resize(bad.pgci.size() - 10);  // the last cell cut off
  EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, chapter->Init(bad, 1, 1));
  bad = set;
  // The table really holds two entries. Offset 14 is the entry count of the map that starts at 12.
  bad.tmap = MakeTmap({1, 2});
  Put16(bad.tmap, 14, 0xFFFF);  // more entries than the table holds
  EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, chapter->Init(bad, 1, 1));
  // A cell no longer than the time unit may fall between two entries: it stays.
  DvdTitleSetTables coarse = set;
  // The unit is now 1 s. Cell 0-9 has no entry but lasts 1 s, no longer than the unit, so it
  // stays. In the table above the same entry with unit 0 dropped it.
  coarse.tmap = MakeTmap({12}, 1);
  ASSERT_EQ(S_OK, chapter->Init(coarse, 1, 1));
  EXPECT_EQ(2u, chapter->m_cells.size());
  // Entry 45 falls in cell 40-49. Cell 60-5000 has no entry and is kept for its length of 1 s.
  coarse.tmap = MakeTmap({45}, 1);
  ASSERT_EQ(S_OK, chapter->Init(coarse, 1, 2));
  EXPECT_EQ(2u, chapter->m_cells.size());  // the 2 s cell holds it; the 1 s cell stays anyway
  // Entry 12 is outside program 2 altogether. The 2 s cell is longer than the unit and therefore
  // goes, while the 1 s cell stays.
  coarse.tmap = MakeTmap({12}, 1);
  ASSERT_EQ(S_OK, chapter->Init(coarse, 1, 2));
  ASSERT_EQ(1u, chapter->m_cells.size());  // the 2 s cell misses it
  EXPECT_EQ(60u, chapter->m_cells[0].m_first);
  // No program chain table: an empty chapter, not an error.
  EXPECT_EQ(S_OK, chapter->Init(DvdTitleSetTables{}, 1, 1));
  EXPECT_TRUE(chapter->m_cells.empty());
}

// ---- the video object reader ----

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Follows CVOBFile through its whole life: before opening, open over several files, with a file
// changed underneath it, and closed. The order matters, since several checks start from the
// position the line before left behind.
TEST(DvdStructureTest, VideoObjectFilesReadAsOneStream) {
  zrtest::TempDir dir;
  // 3000 and 1096 bytes make 4096, exactly two sectors, while the join falls inside the second
  // sector. Reads across the join and reads by sector thus both have to deal with two files.
  WriteFile(dir.file("VTS_03_1.VOB"), std::string(3000, 'a'));
  WriteFile(dir.file("VTS_03_2.VOB"), std::string(1096, 'b'));
  WriteFile(dir.file("VTS_03_4.VOB"), std::string(500, 'd'));  // not part of the set: 3 is missing
  CVOBFile vob;
  BYTE buffer[5000];
  // Starts at 1 so that the check below can see the failed read set it to 0.
  DWORD read = 1;
  // A reader that was not opened answers E_HANDLE, both for reading and for seeking, and still
  // reports a byte count.
  EXPECT_EQ(E_HANDLE, vob.Read(buffer, 10, &read));
  EXPECT_EQ(0u, read);
  EXPECT_EQ(E_HANDLE, vob.Seek(0, 0));
  ASSERT_EQ(S_OK, vob.OpenTitleSet(Wide(dir.path() + "/").c_str(), 3));
  EXPECT_EQ(2, vob.GetFileCount());
  EXPECT_EQ(4096, vob.GetSize());
  EXPECT_EQ(2u, vob.GetSectorCount());

  // Ten bytes before the join at 3000, so a read of 20 takes ten from each file.
  ASSERT_EQ(S_OK, vob.Seek(2990, 0));
  ASSERT_EQ(S_OK, vob.Read(buffer, 20, &read));
  EXPECT_EQ(20u, read);
  EXPECT_EQ(std::string(10, 'a') + std::string(10, 'b'), std::string(reinterpret_cast<char*>(buffer), 20));
  LONGLONG at = 0;
  // Origin 1 counts from the current position: the read ended at 3010, and six back is 3004.
  EXPECT_EQ(S_OK, vob.Seek(-6, 1, &at));
  EXPECT_EQ(3004, at);
  // Asking for 5000 with 1092 left gives those 1092 and S_OK. The end is reported as an error by
  // the next read, which finds nothing at all, so a caller has to look at the byte count.
  ASSERT_EQ(S_OK, vob.Read(buffer, 5000, &read));
  EXPECT_EQ(4096u - 3004, read);
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_HANDLE_EOF), vob.Read(buffer, 1, &read));
  EXPECT_EQ(0u, read);
  // Origin 2 counts from the end, so -1 is the last byte, 4095. Origin 3 does not exist and is
  // refused.
  EXPECT_EQ(S_OK, vob.Seek(-1, 2, &at));
  EXPECT_EQ(4095, at);
  EXPECT_EQ(STG_E_INVALIDFUNCTION, vob.Seek(0, 3));
  // Moving before the start succeeds. It is the read from there that fails, so a caller cannot
  // rely on Seek to catch a negative position.
  EXPECT_EQ(S_OK, vob.Seek(-5, 0));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NEGATIVE_SEEK), vob.Read(buffer, 1, &read));
  // ReadSector goes to its sector by itself, whatever the position was: it was just left negative.
  // Sector 1 starts at byte 2048, still inside the first file, hence the 'a'.
  EXPECT_EQ(S_OK, vob.ReadSector(1, buffer));
  EXPECT_EQ('a', buffer[0]);
  // Sectors count from 0 and the set has two, so 2 is the first one past the end.
  EXPECT_EQ(E_UNEXPECTED, vob.ReadSector(2, buffer));

  // A file that shrinks after the set was opened.
  ASSERT_TRUE(dvdtest::Truncate(dir.file("VTS_03_2.VOB"), 100));
  ASSERT_EQ(S_OK, vob.Seek(2990, 0));
  // The sizes were taken at opening, so the reader still expects 1096 bytes in the second file. It
  // gets 10 + 100 and then fails, with the count telling how much of the buffer is filled. This
  // differs from a read at the known end, which succeeds with fewer bytes.
  EXPECT_EQ(E_UNEXPECTED, vob.Read(buffer, 1000, &read));
  EXPECT_EQ(110u, read);

  // After closing, the size is 0 again and the same object can be opened anew. Title set 4 has no
  // files, so that opening fails.
  vob.Close();
  EXPECT_EQ(0, vob.GetSize());
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), vob.OpenTitleSet(Wide(dir.path()).c_str(), 4));
}

// A title set of `sectors` zero sectors whose navigation packs at `packs` hold (unit end, next start).
std::string MakeIlvuVob(DWORD sectors, const std::vector<std::pair<DWORD, std::pair<DWORD, DWORD>>>& packs) {
  // Every sector starts as zeros and only the listed packs are written. A pack number therefore
  // has to be below the sector count.
  std::string data(sectors * kDvdSectorSize, '\0');
  for (const auto& [sector, unit] : packs) {
    std::vector<BYTE> pack(kDvdSectorSize);
    // Two 32-bit numbers at fixed places in the navigation pack, both relative to the pack's own
    // sector. A pack at 5 with the end 1 closes its unit at sector 6, and a next start of
    // 0xFFFFFFFF says that no unit follows.
    Put32(pack, 0x429, unit.first);
    Put32(pack, 0x42D, unit.second);
    // The pack is as long as what it replaces, so the sectors behind it do not move.
    data.replace(size_t(sector) * kDvdSectorSize, kDvdSectorSize, reinterpret_cast<char*>(pack.data()), kDvdSectorSize);
  }
  return data;
}

TEST(DvdStructureTest, InterleavedUnits) {
  zrtest::TempDir dir;
  // Units are found by following each pack to the next. In "two units" sector 0 gives 0-2 and
  // leads to 5, which gives 5-6 and ends the list. An end past the cell is cut to the cell's last
  // sector, so 0 + 100 becomes 7. From sector 1 a next start of 0xFFFFFFFE would wrap, and it has
  // to end the list instead.
  const struct {
    const char* label;
    // Each entry is the pack's sector, then the unit end and the next start, both counted from
    // that sector.
    std::vector<std::pair<DWORD, std::pair<DWORD, DWORD>>> packs;
    DWORD first, last;
    HRESULT hr;
    std::vector<std::pair<DWORD, DWORD>> units;
    // On success the cell ends where its last unit ends. On failure the cell keeps the last sector
    // it had, and no units are left behind.
    DWORD newLast;
  } cases[] = {
      {"two units", {{0, {2, 5}}, {5, {1, 0xFFFFFFFF}}}, 0, 9, S_OK, {{0, 2}, {5, 6}}, 6},
      {"one unit shrinks the cell", {{2, {3, 0xFFFFFFFF}}}, 2, 9, S_OK, {{2, 5}}, 5},
      {"unit end past the cell", {{0, {100, 4}}, {4, {100, 100}}}, 0, 7, S_OK, {{0, 7}, {4, 7}}, 7},
      {"next start 0 loops no more", {{0, {1, 0}}}, 0, 9, VFW_E_INVALID_FILE_FORMAT, {}, 9},
      {"next start near 2^32", {{1, {1, 0xFFFFFFFE}}}, 1, 9, S_OK, {{1, 2}}, 2},
      {"pack past the files", {{0, {1, 30}}}, 0, 40, E_UNEXPECTED, {}, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The file is written anew for each case, before the reader opens it. It has 12 sectors, so
    // the pack expected at sector 30 cannot be read, and BuildIlvus passes on the reader's error.
    WriteFile(dir.file("VTS_01_1.VOB"), MakeIlvuVob(12, c.packs));
    CVOBFile vob;
    ASSERT_EQ(S_OK, vob.OpenTitleSet(Wide(dir.path()).c_str(), 1));
    CzrmmDVDCell cell;
    cell.m_first = c.first;
    cell.m_last = c.last;
    cell.m_interleaved = true;
    EXPECT_EQ(c.hr, cell.BuildIlvus(&vob));
    std::vector<std::pair<DWORD, DWORD>> units;
    for (auto& u : cell.m_ilvus) units.push_back({u.first, u.last});
    EXPECT_EQ(c.units, units);
    EXPECT_EQ(c.newLast, cell.m_last);
  }

  // Sector mapping through the units 0-2 and 5-6.
  WriteFile(dir.file("VTS_01_1.VOB"), MakeIlvuVob(12, {{0, {2, 5}}, {5, {1, 0xFFFFFFFF}}}));
  CVOBFile vob;
  ASSERT_EQ(S_OK, vob.OpenTitleSet(Wide(dir.path()).c_str(), 1));
  CzrmmDVDCell cell;
  // The first sector stays at its default of 0. Building the units moves the last one from 9 to 6.
  cell.m_last = 9;
  cell.m_interleaved = true;
  ASSERT_EQ(S_OK, cell.BuildIlvus(&vob));
  // Relative sectors count only what belongs to the cell: 0 to 2 are the first unit, and 3 and 4
  // are sectors 5 and 6. Numbers past the last unit go on straight from its end, so 5 and 6 give 7
  // and 8.
  const DWORD absolute[] = {0, 1, 2, 5, 6, 7, 8};
  for (DWORD r = 0; r < 7; ++r) {
    EXPECT_EQ(absolute[r], cell.ToAbsoluteSector(r)) << r;
    // The way back has to give the same number, also for sectors beyond the last unit.
    EXPECT_EQ(r, cell.ToRelativeSector(absolute[r])) << r;
  }
  // The units hold 3 + 2 = 5 sectors, so the last relative one is 4 and not the 6 that last minus
  // first would give.
  EXPECT_EQ(4u, cell.LastRelativeSector());
  // Without units a cell maps straight.
  CzrmmDVDCell plain;
  plain.m_first = 100;
  plain.m_last = 200;
  // The cell is not marked as interleaved, so nothing is read from the video objects and no units
  // arise. Mapping is then a plain shift by the first sector.
  EXPECT_EQ(S_OK, plain.BuildIlvus(&vob));
  EXPECT_EQ(105u, plain.ToAbsoluteSector(5));
  EXPECT_EQ(5u, plain.ToRelativeSector(105));
  EXPECT_EQ(100u, plain.LastRelativeSector());
}

// ---- damaged copies ----

struct Damage {
  const char* label;
  const char* file;
  // Changes the named file in the copy and returns whether that worked. A change that failed must
  // stop the test, since the undamaged copy would load well and the result would say nothing.
  std::function<bool(const std::string& path)> apply;
  // What the loader has to return for this damage. The codes differ by cause, so a case pins down
  // which check caught it.
  HRESULT hr;
};

// A 32-bit number of the two-title fixture's title set file.
DWORD VtsWord(const std::string& folder, size_t at) {
  // Reads the whole file again at each call. That is slow but simple, and it is done only a few
  // times to find the offsets.
  std::ifstream in(folder + "/VTS_01_0.IFO", std::ios::binary);
  std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  DWORD v = 0;
  DvdRead32(bytes, at, &v);
  return v;
}

TEST(DvdStructureTest, DamagedCopiesGiveAClearErrorOrAPartialResult) {
  Folders& d = Discs();
  // The control file's first sector points to its tables by sector number, at 0xC8 for the chapter
  // table and at 0xCC for the program chains, hence the multiplication by the sector size.
  const long pttTable = long(VtsWord(d.two, 0xC8)) * kDvdSectorSize;
  const long ptt = pttTable + long(VtsWord(d.two, pttTable + 8)) - 8;  // title 1's chapter list - 8
  const long pgci = long(VtsWord(d.two, 0xCC)) * kDvdSectorSize;
  // The length is given so that the string holds exactly the four bytes of the number 0xFFFFFFF0.
  const std::string end4 = std::string("\xFF\xFF\xFF\xF0", 4);
  const long firstChain = pgci + long(VtsWord(d.two, pgci + 12));
  // The offset of the cells is a 16-bit number at 0xE8. The helper reads 32 bits, so it has to be
  // shifted down by 16.
  const long firstCell = firstChain + long(VtsWord(d.two, firstChain + 0xE8) >> 16);
  // The offsets lead to single fields. An entry of the chapter list is a 16-bit chain number and a
  // 16-bit program number, so ptt + 8 + 3 is the low byte of the program. The title table is in
  // sector 1 with 12-byte entries after an 8-byte header, and byte 6 of an entry is the title set.
  // Missing video objects still load, while a file cut to three sectors fails because cells end
  // beyond it.
  const std::vector<Damage> cases = {
      {"truncated manager", "VIDEO_TS.IFO", [](auto& p) { return dvdtest::Truncate(p, 1000); }, E_FAIL},
      {"truncated title table", "VIDEO_TS.IFO", [](auto& p) { return dvdtest::Truncate(p, 2048 + 10); }, E_FAIL},
      {"truncated title set", "VTS_01_0.IFO", [](auto& p) { return dvdtest::Truncate(p, 2048 * 2 + 100); }, E_FAIL},
      {"wrong signature", "VTS_01_0.IFO", [](auto& p) { return dvdtest::PatchFile(p, 0, "DVDVIDEO-XYZ"); }, E_FAIL},
      {"chain table ends near 2^32", "VTS_01_0.IFO", [&](auto& p) { return dvdtest::PatchFile(p, pgci + 4, end4); },
       E_FAIL},
      {"program 0", "VTS_01_0.IFO", [&](auto& p) { return dvdtest::PatchFile(p, ptt + 8 + 3, std::string(1, '\0')); },
       VFW_E_INVALID_FILE_FORMAT},
      {"chain 0", "VTS_01_0.IFO",
       [&](auto& p) { return dvdtest::PatchFile(p, ptt + 8, std::string(2, '\0')); }, VFW_E_INVALID_FILE_FORMAT},
      {"chain past the table", "VTS_01_0.IFO",
       [&](auto& p) { return dvdtest::PatchFile(p, ptt + 8, std::string("\x00\x63", 2)); }, VFW_E_INVALID_FILE_FORMAT},
      {"title list past the table", "VTS_01_0.IFO",
       [&](auto& p) { return dvdtest::PatchFile(p, pttTable + 8, std::string("\x7F\x00\x00\x00", 4)); },
       VFW_E_INVALID_FILE_FORMAT},
      {"title set 0", "VIDEO_TS.IFO",
       [](auto& p) { return dvdtest::PatchFile(p, 2048 + 8 + 6, std::string(1, '\0')); }, VFW_E_INVALID_FILE_FORMAT},
      {"title set missing", "VIDEO_TS.IFO",
       [](auto& p) { return dvdtest::PatchFile(p, 2048 + 8 + 6, "\x05"); }, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {"too many titles", "VIDEO_TS.IFO", [](auto& p) { return dvdtest::PatchFile(p, 2048, "\x7F\xFF"); },
       VFW_E_INVALID_FILE_FORMAT},
      {"missing video objects", "VTS_01_1.VOB", [](auto& p) { return std::remove(p.c_str()) == 0; }, S_OK},
      {"truncated video objects", "VTS_01_1.VOB", [](auto& p) { return dvdtest::Truncate(p, 2048 * 3); },
       VFW_E_INVALID_FILE_FORMAT},
      {"cell time no time", "VTS_01_0.IFO",
       [&](auto& p) { return dvdtest::PatchFile(p, firstCell + 4, std::string(4, '\xFF')); }, VFW_E_INVALID_FILE_FORMAT},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case gets a copy of its own, so that damage neither adds up nor reaches the shared
    // fixture.
    zrtest::TempDir dir;
    ASSERT_TRUE(dvdtest::CopyDvdFolder(d.two, dir.path()));
    ASSERT_TRUE(c.apply(dir.file(c.file)));
    DvdTitleList titles;
    HRESULT hr = Load(dir.path(), &titles);
    EXPECT_EQ(c.hr, hr);
    // A load gives all the titles or none: after a failure the list must be empty, not filled up
    // to the title that was damaged.
    EXPECT_EQ(SUCCEEDED(hr) ? 2u : 0u, titles.size());
  }

}

TEST(DvdStructureTest, AnInterleavedUnitNamingItselfNextIsRefused) {
  zrtest::TempDir dir;
  ASSERT_TRUE(dvdtest::MakeInterleaveLoopCopy(Discs().two, dir.path()));
  DvdTitleList titles;
  // Loading succeeds because it does not follow the units. The loop shows up later, when
  // BuildIlvus reads the navigation packs.
  ASSERT_EQ(S_OK, Load(dir.path(), &titles));
  CzrmmDVDCell& cell = titles[0]->m_chapters[0]->m_cells[0];
  ASSERT_TRUE(cell.m_interleaved);
  CVOBFile vob;
  ASSERT_EQ(S_OK, vob.OpenTitleSet(Wide(dir.path()).c_str(), 1));
  // The pack leads back to its own sector, so following it would not end. This is the case of a
  // next start of 0 on a disc loaded from files.
  EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, cell.BuildIlvus(&vob));
  EXPECT_TRUE(cell.m_ilvus.empty());
  DvdReleaseTitles(&titles);
}

TEST(DvdStructureTest, FlippedBytesNeverCrash) {
  Folders& d = Discs();
  zrtest::TempDir dir;
  ASSERT_TRUE(dvdtest::CopyDvdFolder(d.two, dir.path()));
  // The seed is fixed, so every run flips the same bits and a failure can be repeated.
  std::mt19937 random(31);
  for (const char* name : {"VIDEO_TS.IFO", "VTS_01_0.IFO"}) {
    std::ifstream in(d.two + "/" + name, std::ios::binary);
    std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (int i = 0; i < 150; ++i) {
      std::string bytes = original;
      // Flips four single bits anywhere in the file. Most tables stay readable this way, which
      // takes the damage deeper into the reader than random bytes would.
      for (int k = 0; k < 4; ++k) bytes[random() % bytes.size()] ^= char(1 << (random() % 8));
      WriteFile(dir.file(name), bytes);
      DvdTitleList titles;
      HRESULT hr = Load(dir.path(), &titles);
      // Damage may go unnoticed, so success is allowed. What has to hold is that a failed load
      // leaves no titles behind.
      EXPECT_TRUE(SUCCEEDED(hr) || titles.empty());
    }
    // The sound file goes back, so that the second file is tested beside an undamaged first one.
    WriteFile(dir.file(name), original);
  }
}

// ---- the check before the navigation library ----

std::u16string Cause(const std::string& path, HRESULT* hr) {
  // Stays empty when the disc passes, so the caller gets both results: the code through the
  // pointer and the text as the return value.
  std::u16string cause;
  *hr = DvdCheckDisc(Wide(path).c_str(), &cause);
  return cause;
}

// Big-endian numbers of a file's bytes.
unsigned long Be(const std::string& bytes, size_t at, int n) {
  // Bytes past the end count as 0, so a short file gives a number and not a read out of range: the
  // bytes 01 02 read as four give 0x01020000.
  unsigned long v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | (at + i < bytes.size() ? (unsigned char)bytes[at + i] : 0);
  return v;
}
std::string BeBytes(unsigned long v, int n) {
  // Fills from the back with the lowest byte last: BeBytes(40, 2) gives 00 28. Higher bytes that
  // do not fit in n are lost.
  std::string out(size_t(n), '\0');
  for (int i = n - 1; i >= 0; --i, v >>= 8) out[size_t(i)] = char(v & 0xFF);
  return out;
}

TEST(DvdCheckTest, EveryFixturePassesByAnyOfItsPaths) {
  Folders& d = Discs();
  zrtest::TempDir dir;
  // A disc with a menu, made in addition to the shared fixtures, so that the check also meets menu
  // tables and menu commands.
  const std::string menu = dvdtest::MakeMenuDvdFolder(dir.path());
  for (const std::string* folder : std::initializer_list<const std::string*>{&d.two, &d.lpcm, &d.subtitled, &d.multi,
                                                                              &d.many, &menu}) {
    SCOPED_TRACE(*folder);
    ASSERT_FALSE(folder->empty()) << "ffmpeg, spumux or dvdauthor failed";
    HRESULT hr = E_FAIL;
    // The three ways to name a disc: the VIDEO_TS folder, the control file in it, and the folder
    // above. Taking off nine characters removes "/VIDEO_TS".
    for (const std::string& path : {*folder, *folder + "/VIDEO_TS.IFO", folder->substr(0, folder->size() - 9)}) {
      std::u16string cause = Cause(path, &hr);
      EXPECT_EQ(S_OK, hr) << path << ": " << win32::Utf16ToUtf8(cause);
      EXPECT_TRUE(cause.empty());
    }
    // Whatever form was given, the control folder comes out as the VIDEO_TS folder without a slash
    // at its end.
    EXPECT_EQ(*folder, DvdControlFolder(Wide(folder->substr(0, folder->size() - 9)).c_str()));
  }
}

// Copies of the two-title fixture, each damaged in one table the navigation library reads (a
// control file damaged in its backup too): the check refuses each and names the file and what is
// wrong with it.
TEST(DvdCheckTest, DamagedCopiesAreRefusedWithWhatIsWrong) {
  Folders& d = Discs();
  const std::string vts = zrtest::ReadFileBytes(d.two + "/VTS_01_0.IFO");
  const std::string vmg = zrtest::ReadFileBytes(d.two + "/VIDEO_TS.IFO");
  // Here ptt is the first chapter entry itself, without the 8 taken off as in the structure test
  // above. Patches at ptt and ptt + 2 hit the chain and the program number of chapter 1.
  const long pttTable = long(Be(vts, 0xC8, 4)) * 2048, ptt = pttTable + long(Be(vts, pttTable + 8, 4));
  const long pgci = long(Be(vts, 0xCC, 4)) * 2048, chain = pgci + long(Be(vts, pgci + 12, 4));
  // Both offsets are 16-bit numbers counted from the start of the chain: first the program map,
  // then the cell entries.
  const long map = chain + long(Be(vts, chain + 0xE6, 2)), cells = chain + long(Be(vts, chain + 0xE8, 2));
  // The manager's pointer to its title table is at 0xC4, again a sector number.
  const long titles = long(Be(vmg, 0xC4, 4)) * 2048;
  struct Case {
    const char* label;
    const char* file;
    std::function<bool(const std::string& path)> apply;
    // A part of the text the check has to give. A part is enough because some messages go on with
    // numbers that depend on the encoder.
    const char* cause;
  };
  using dvdtest::PatchFile;
  // A title entry starts at titles + 8 and has its chapter count at 2, its title set at 6 and its
  // number within that set at 7. In the manager's first sector 0x3E is the count of title sets. In
  // a chain the program count is at 2 and the offset of the commands at 0xE4. Category 0x50 opens
  // an angle block that the next cell does not continue.
  const std::vector<Case> cases = {
      {"manager cut to its first sector", "VIDEO_TS.IFO", [](auto& p) { return dvdtest::Truncate(p, 2048); },
       "VIDEO_TS.IFO: the title table reaches past the end of the file"},
      {"manager cut inside its first sector", "VIDEO_TS.IFO", [](auto& p) { return dvdtest::Truncate(p, 1000); },
       "VIDEO_TS.IFO: the file holds no whole sector"},
      {"title set cut", "VTS_01_0.IFO", [](auto& p) { return dvdtest::Truncate(p, 2048 * 2 + 100); },
       "VTS_01_0.IFO: the"},
      {"title set signature", "VTS_01_0.IFO", [](auto& p) { return PatchFile(p, 0, "DVDVIDEO-XYZ"); },
       "VTS_01_0.IFO: the file is not a title set"},
      {"no title sets", "VIDEO_TS.IFO", [](auto& p) { return PatchFile(p, 0x3E, BeBytes(0, 2)); },
       "VIDEO_TS.IFO: the disc declares 0 title sets"},
      {"more title sets than attributes", "VIDEO_TS.IFO", [](auto& p) { return PatchFile(p, 0x3E, BeBytes(2, 2)); },
       "VIDEO_TS.IFO: the title-set attributes do not fit their title sets"},
      {"title set missing", "VTS_01_0.IFO", [](auto& p) { return std::remove(p.c_str()) == 0; },
       "The disc cannot be read: VTS_01_0.IFO cannot be opened."},
      {"title in a set the disc lacks", "VIDEO_TS.IFO", [&](auto& p) { return PatchFile(p, titles + 8 + 6, "\x05"); },
       "VIDEO_TS.IFO: title 1 is in title set 5, which the disc does not have"},
      {"title past its set's titles", "VIDEO_TS.IFO", [&](auto& p) { return PatchFile(p, titles + 8 + 7, "\x09"); },
       "VIDEO_TS.IFO: title 1 is title 9 of title set 1, which has 2"},
      {"more chapters than listed", "VIDEO_TS.IFO",
       [&](auto& p) { return PatchFile(p, titles + 8 + 2, BeBytes(40, 2)); },
       "VIDEO_TS.IFO: title 1 declares 40 chapters where its title set lists 2"},
      {"title table ends near 2^32", "VIDEO_TS.IFO",
       [&](auto& p) { return PatchFile(p, titles + 4, BeBytes(0xFFFFFFF0, 4)); },
       "VIDEO_TS.IFO: the title table reaches past the end of the file"},
      {"chain table ends near 2^32", "VTS_01_0.IFO", [&](auto& p) { return PatchFile(p, pgci + 4, BeBytes(0xFFFFFFF0, 4)); },
       "VTS_01_0.IFO: the program chain table reaches past the end of the file"},
      {"chapter of chain 0", "VTS_01_0.IFO", [&](auto& p) { return PatchFile(p, ptt, BeBytes(0, 2)); },
       "VTS_01_0.IFO: chapter 1 of title 1 names no program of the title set"},
      {"chapter of program 9", "VTS_01_0.IFO", [&](auto& p) { return PatchFile(p, ptt + 2, BeBytes(9, 2)); },
       "VTS_01_0.IFO: chapter 1 of title 1 names no program of the title set"},
      {"title list before the table's own list", "VTS_01_0.IFO",
       [&](auto& p) { return PatchFile(p, pttTable + 8, BeBytes(2, 4)); },
       "VTS_01_0.IFO: the chapters of title 1 lie outside the chapter table"},
      {"chain past its table", "VTS_01_0.IFO", [&](auto& p) { return PatchFile(p, pgci + 12, BeBytes(0x7FFF0000, 4)); },
       "VTS_01_0.IFO: program chain 1 of the program chain table lies outside its table"},
      {"program at cell 0", "VTS_01_0.IFO", [&](auto& p) { return PatchFile(p, map, std::string(1, '\0')); },
       "VTS_01_0.IFO: program 1 of program chain 1 of the program chain table starts at no cell of it"},
      {"more programs than cells", "VTS_01_0.IFO", [&](auto& p) { return PatchFile(p, chain + 2, "\x7F"); },
       "VTS_01_0.IFO: program chain 1 of the program chain table has more programs than cells"},
      {"cell sectors out of order", "VTS_01_0.IFO",
       [&](auto& p) { return PatchFile(p, cells + 8, BeBytes(0x00FFFFFF, 4)); },
       "VTS_01_0.IFO: cell 1 of program chain 1 of the program chain table has its sectors out of order"},
      {"angle block without its end", "VTS_01_0.IFO", [&](auto& p) { return PatchFile(p, cells, "\x50"); },
       "angle block"},
      {"video objects cut short", "VTS_01_1.VOB", [](auto& p) { return dvdtest::Truncate(p, 2048 * 3); },
       "VTS_01_0.IFO: cell 1 of program chain 1 of the program chain table ends at sector"},
      {"video objects missing", "VTS_01_1.VOB", [](auto& p) { return std::remove(p.c_str()) == 0; },
       "VTS_01_1.VOB cannot be opened"},
      {"cell time no time", "VTS_01_0.IFO", [&](auto& p) { return PatchFile(p, cells + 4, std::string(4, '\xFF')); },
       "VTS_01_0.IFO: cell 1 of program chain 1 of the program chain table has a playback time that is no time"},
      {"commands past the chain table", "VTS_01_0.IFO", [&](auto& p) { return PatchFile(p, chain + 0xE4, BeBytes(0xFFF0, 2)); },
       "VTS_01_0.IFO: the commands of program chain 1 of the program chain table lie outside its table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    zrtest::TempDir dir;
    ASSERT_TRUE(dvdtest::CopyDvdFolder(d.two, dir.path()));
    // The same lambda is applied to whichever file it is given, so it can be run again on the
    // backup below.
    ASSERT_TRUE(c.apply(dir.file(c.file)));
    const std::string file = c.file;
    // A sound backup would be read in place of the damaged control file, and the disc would pass.
    // The backup therefore has to carry the same damage. Video object files are left out.
    if (file.size() > 4 && file.substr(file.size() - 4) == ".IFO")
      ASSERT_TRUE(c.apply(dir.file(file.substr(0, file.size() - 3) + "BUP")));
    HRESULT hr = S_OK;
    const std::string cause = win32::Utf16ToUtf8(Cause(dir.path(), &hr));
    // Only failure is asked for, since the code varies with the cause. The text is what tells the
    // cases apart.
    EXPECT_TRUE(FAILED(hr));
    EXPECT_NE(std::string::npos, cause.find(c.cause)) << cause;
  }
}

// The menu's command that jumps to title 1, made to jump or link where the disc has nothing: the
// navigation library would stop the process on an assertion; the check names the command.
TEST(DvdCheckTest, CommandsThatLeadNowhereAreRefused) {
  zrtest::TempDir dir;
  const std::string menu = dvdtest::MakeMenuDvdFolder(dir.path());
  ASSERT_FALSE(menu.empty()) << "ffmpeg or dvdauthor failed";
  const std::string vmg = zrtest::ReadFileBytes(menu + "/VIDEO_TS.IFO");
  // A navigation command has eight bytes, and byte 5 of this one is the title number. The explicit
  // length is needed because the bytes hold zeros, at which a plain string would end.
  const size_t jump = vmg.find(std::string("\x30\x02\x00\x00\x00\x01\x00\x00", 8));  // JumpTT 1
  ASSERT_NE(std::string::npos, jump);
  // Each command replaces the eight bytes of the menu's jump, so nothing else in the table moves.
  // Title 9 and chain 9 do not exist on this disc. The third asks by operation 10 for a next chain
  // where none is set, and the last is a call, which has its place in a title and not in a menu.
  const struct {
    const char* label;
    std::string command;
    const char* cause;
  } cases[] = {
      {"jump to title 9", std::string("\x30\x02\x00\x00\x00\x09\x00\x00", 8), "jumps to a title the disc does not have"},
      {"link to chain 9", std::string("\x20\x04\x00\x00\x00\x00\x00\x09", 8),
       "links to a chain its table does not have"},
      {"link to the next chain of none", std::string("\x20\x01\x00\x00\x00\x00\x00\x0A", 8),
       "links to a next chain it does not have"},
      {"call from a menu", std::string("\x30\x08\x00\x00\x00\x42\x00\x00", 8), "calls a menu from outside a title"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    zrtest::TempDir copy;
    ASSERT_TRUE(dvdtest::CopyDvdFolder(menu, copy.path()));
    // Both copies are changed, as a sound backup would be read instead.
    for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP"})
      ASSERT_TRUE(dvdtest::PatchFile(copy.file(name), long(jump), c.command));
    HRESULT hr = S_OK;
    const std::string cause = win32::Utf16ToUtf8(Cause(copy.path(), &hr));
    EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, hr);
    EXPECT_NE(std::string::npos, cause.find("VIDEO_TS.IFO: command ")) << cause;
    EXPECT_NE(std::string::npos, cause.find(c.cause)) << cause;
  }
}

// Commands the navigation library would run to a fault (a read before the chain's first cell, an
// endless loop, an assertion) or could not run at all, written over the first-play command of a
// title-menu disc (30 06 00 00 00 42 00 00) and over the menu's post-command (its jump to title 1)
// in both copies: the check refuses each with the command named; what it passes, the library plays.
TEST(DvdCheckTest, CommandsTheNavigationLibraryCannotRunAreRefused) {
  zrtest::TempDir dir;
  const std::string disc = dvdtest::MakeTitleMenuDvdFolder(dir.path());
  ASSERT_FALSE(disc.empty()) << "ffmpeg or dvdauthor failed";
  // Both commands are searched for by their bytes, so the test does not depend on where dvdauthor
  // places the tables.
  const std::string vmg = zrtest::ReadFileBytes(disc + "/VIDEO_TS.IFO");
  const size_t firstPlay = vmg.find(std::string("\x30\x06\x00\x00\x00\x42\x00\x00", 8));
  const size_t post = vmg.find(std::string("\x30\x02\x00\x00\x00\x01\x00\x00", 8));  // JumpTT 1
  ASSERT_NE(std::string::npos, firstPlay);
  ASSERT_NE(std::string::npos, post);
  // Builds a command from whole numbers, so that zeros and values above 0x7F can be written
  // without casts or string escapes.
  auto bytes = [](std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s += char(v);
    return s;
  };
  // The kind of a command is in the top three bits of its first byte, so 0xE0 is kind 7. Register
  // bytes with 0x80 set mean system registers, so 0x9E is system register 30, while a plain 0x20
  // is general register 32. The button number sits in the upper six bits of its field: 0xA0 in the
  // high byte is 40. In the links the last byte is the operation.
  const struct {
    const char* label;
    // Where to write: the first-play command runs before any cell was played, the menu's
    // post-command after its last one. The same link can be wrong in one place and right in the
    // other.
    size_t at;
    std::string command;
    const char* cause;  // null: passes and plays
  } cases[] = {
      {"set, compare and no link (the damaged first play)", firstPlay, bytes({0x90, 6, 0, 0, 0, 0x42, 0, 0}),
       "links to nothing"},
      {"link with no link", firstPlay, bytes({0x20, 1, 0, 0, 0, 0, 0, 0}), "links to nothing"},
      {"compare, set and no link", firstPlay, bytes({0xA0, 0x16, 0, 0, 0, 0, 0, 0}), "links to nothing"},
      {"link to the top of the cell before any", firstPlay, bytes({0x20, 1, 0, 0, 0, 0, 0, 1}),
       "links to a cell before the chain plays one"},
      {"link to the previous program before any", firstPlay, bytes({0x20, 1, 0, 0, 0, 0, 0, 7}),
       "links to a program before the chain plays one"},
      {"link by operation 4", firstPlay, bytes({0x20, 1, 0, 0, 0, 0, 0, 4}), "links by an operation of no kind"},
      {"link by operation 15", firstPlay, bytes({0x20, 1, 0, 0, 0, 0, 0, 15}), "links by an operation of no kind"},
      {"command of kind 7", firstPlay, bytes({0xE0, 0, 0, 0, 0, 0, 0, 0}), "is a command of no kind"},
      {"compare with register 0x20", firstPlay, bytes({0x00, 0x10, 0, 0x20, 0, 0, 0, 0}),
       "compares a register the player does not have"},
      {"compare with system register 30", firstPlay, bytes({0x00, 0x10, 0, 0x9E, 0, 0, 0, 0}),
       "compares a register the player does not have"},
      {"set operation 12", firstPlay, bytes({0x7C, 0, 0, 1, 0, 1, 0, 0}), "sets a register by an operation of no kind"},
      {"angle 0", firstPlay, bytes({0x51, 0, 0, 0, 0, 0x80, 0, 0}), "sets an angle the disc cannot have"},
      {"button 40", firstPlay, bytes({0x56, 0, 0, 0, 0xA0, 0, 0, 0}), "highlights a button a menu cannot have"},
      {"the menu's end links to its own end", post, bytes({0x20, 1, 0, 0, 0, 0, 0, 13}),
       "links to its own chain's end from its end"},
      {"the menu's end links past its last program", post, bytes({0x20, 1, 0, 0, 0, 0, 0, 6}),
       "links to a program after the chain's last"},
      {"the menu's end links to the cell after its last", post, bytes({0x20, 1, 0, 0, 0, 0, 0, 2}),
       "links to a cell after the chain's last"},
      {"no operation: the first play ends", firstPlay, bytes({0, 0, 0, 0, 0, 0, 0, 0}), nullptr},
      {"the menu's end plays its last cell again", post, bytes({0x20, 1, 0, 0, 0, 0, 0, 3}), nullptr},
      {"the first play links to the next cell", firstPlay, bytes({0x20, 1, 0, 0, 0, 0, 0, 2}), nullptr},
      {"undamaged", firstPlay, bytes({0x30, 6, 0, 0, 0, 0x42, 0, 0}), nullptr},
  };
  // One buffer for all reads, with room for eight sectors although a block is one.
  std::vector<uint8_t> block(2048 * 8);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    zrtest::TempDir copy;
    ASSERT_TRUE(dvdtest::CopyDvdFolder(disc, copy.path()));
    for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP"})
      ASSERT_TRUE(dvdtest::PatchFile(copy.file(name), long(c.at), c.command));
    HRESULT hr = S_OK;
    const std::string cause = win32::Utf16ToUtf8(Cause(copy.path(), &hr));
    if (c.cause) {
      EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, hr);
      // Both places are the first command of chain 1 of their table, so this beginning fits
      // either. Only the name of the table after it differs.
      EXPECT_NE(std::string::npos, cause.find("VIDEO_TS.IFO: command 1 of program chain 1 of the ")) << cause;
      EXPECT_NE(std::string::npos, cause.find(c.cause)) << cause;
      continue;
    }
    EXPECT_EQ(S_OK, hr) << cause;
    // The discs that pass are opened without the check in between, to show that what the check
    // lets through can be run by the navigation library.
    std::unique_ptr<zrdvd::NavSession> nav = zrdvd::NavSession::Open(copy.path());
    ASSERT_TRUE(nav);
    // The steps are limited because a menu may play round and round for good. Reaching the limit
    // is a good result.
    for (int step = 0; step < 400; ++step) {
      zrdvd::NavSession::Event e = nav->Read(block.data()).event;
      // A reported stop or error ends the case without failing it. What is tested is that the
      // library comes back from each read.
      if (e == zrdvd::NavSession::Event::Stop || e == zrdvd::NavSession::Event::Error) break;
    }
  }
}

// Manager menus without cells whose pre-commands jump to each other: the navigation library would
// run them for ever before reading a block. The check refuses the disc, also where the jump back
// hangs on a register compared with itself, which holds whatever the register is; the same menus
// with a picture played before the jump back are a menu loop, not a hang, and pass, as does a jump
// back on a compare that never holds.
TEST(DvdCheckTest, ChainsThatLeadBackToThemselvesBeforeAnyCellAreRefused) {
  Folders& d = Discs();
  ASSERT_FALSE(d.two.empty()) << "ffmpeg or dvdauthor failed";
  // One of the clips the two-title fixture was made from. The check of d.two above makes sure that
  // the clips were made.
  const std::string mpg = d.dir.path() + "/t1.mpg";
  const struct {
    const char* label;
    // The second menu as dvdauthor's XML. The first one does nothing but jump to menu 2, so
    // whether there is a loop hangs on this part alone. "&gt;" is the XML form of the greater
    // sign.
    std::string second;
    bool refused;
  } cases[] = {
      {"no cells between", "<pgc><pre>jump menu 1;</pre></pgc>", true},
      {"a picture between", "<pgc><vob file=\"" + mpg + "\"/><post>jump menu 1;</post></pgc>", false},
      {"a register equal to itself", "<pgc><pre>if (g1 == g1) jump menu 1;</pre></pgc>", true},
      {"a register not less than itself", "<pgc><pre>if (g1 &gt;= g1) jump menu 1;</pre></pgc>", true},
      {"a register greater than itself", "<pgc><pre>if (g1 &gt; g1) jump menu 1;</pre></pgc>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    zrtest::TempDir dir;
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before dvdauthor reads it.
    std::ofstream(dir.file("loop.xml")) << "<dvdauthor dest=\"" << dir.path() << "/loop\"><vmgm><menus>"
                                        << "<pgc entry=\"title\"><pre>jump menu 2;</pre></pgc>" << c.second
                                        << "</menus></vmgm><titleset><titles><pgc><vob file=\"" << mpg
                                        << "\"/></pgc></titles></titleset></dvdauthor>\n";
    // dvdauthor's own output is thrown away, and "ok" is printed only when it ended well, so
    // finding "ok" stands for its exit code. The video format is passed in the environment.
    ASSERT_NE(std::string::npos, fftest::Run("VIDEO_FORMAT=PAL dvdauthor -x '" + dir.file("loop.xml") +
                                             "' >/dev/null 2>&1 && echo ok").find("ok"));
    HRESULT hr = S_OK;
    const std::string cause = win32::Utf16ToUtf8(Cause(dir.path() + "/loop/VIDEO_TS", &hr));
    // "g1 > g1" holds for no value of g1, so the jump back is not taken. A check that treated
    // every conditional jump as possible would refuse this disc too.
    if (!c.refused) {
      EXPECT_EQ(S_OK, hr) << cause;
      continue;
    }
    EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, hr);
    // The chain named is number 1, where the loop is first entered, although both menus take part
    // in it.
    EXPECT_NE(std::string::npos,
              cause.find("VIDEO_TS.IFO: program chain 1 of the menu table leads back to itself by its commands alone"))
        << cause;
  }
}

// A register set whose link is of a kind that links nowhere (2, 3 or past 7), and a command of no
// operation (4 and past), go on to the next command, as the navigation library runs them: menus
// without cells whose pre-commands hold one and then jump to each other are a loop the check refuses.
TEST(DvdCheckTest, ALinkOfNoKindGoesOnToTheNextCommand) {
  Folders& d = Discs();
  ASSERT_FALSE(d.two.empty()) << "ffmpeg or dvdauthor failed";
  const std::string mpg = d.dir.path() + "/t1.mpg";
  zrtest::TempDir dir;
  // Menu 1 holds a register set and then the jump to menu 2, and menu 2 jumps straight back. The
  // set is the command that is overwritten below. The loop is there only if the check goes on past
  // it to the jump.
  std::ofstream(dir.file("loop.xml")) << "<dvdauthor dest=\"" << dir.path() << "/loop\"><vmgm><menus>"
                                      << "<pgc entry=\"title\"><pre>g1 = 1; jump menu 2;</pre></pgc>"
                                      << "<pgc><pre>jump menu 1;</pre></pgc></menus></vmgm><titleset><titles><pgc><vob file=\""
                                      << mpg << "\"/></pgc></titles></titleset></dvdauthor>\n";
  ASSERT_NE(std::string::npos, fftest::Run("VIDEO_FORMAT=PAL dvdauthor -x '" + dir.file("loop.xml") +
                                           "' >/dev/null 2>&1 && echo ok").find("ok"));
  const std::string folder = dir.path() + "/loop/VIDEO_TS";
  const std::string set("\x71\x00\x00\x01\x00\x01\x00\x00", 8);  // g1 = 1
  // The offset is looked up in the control file and used for the backup too, which dvdauthor
  // writes with the same content.
  const size_t at = zrtest::ReadFileBytes(folder + "/VIDEO_TS.IFO").find(set);
  ASSERT_NE(std::string::npos, at);
  // Two commands whose first byte is 0, which makes them neither a link nor a set, with operations
  // 4 and 15 in the second byte.
  const std::string none("\x00\x04\x00\x00\x00\x00\x00\x00", 8), none15("\x00\x0F\x00\x00\x00\x00\x00\x00", 8);
  // Positive numbers are written into the set command as its link kind. The two negative ones
  // choose the ready-made commands above.
  for (int kind : {2, 3, 8, 15, -4, -15}) {  // below 0: a command of no operation
    SCOPED_TRACE(kind > 0 ? "link kind " + std::to_string(kind) : "operation " + std::to_string(-kind));
    std::string command = kind == -4 ? none : kind == -15 ? none15 : set;
    // Byte 1 of the set command holds the link kind. In the command as dvdauthor wrote it this
    // byte is 0, for no link.
    if (kind > 0) command[1] = char(kind);
    // The same folder is changed again each time. All eight bytes are written, so nothing of the
    // case before is left and no fresh copy is needed.
    for (const char* name : {"/VIDEO_TS.IFO", "/VIDEO_TS.BUP"}) ASSERT_TRUE(dvdtest::PatchFile(folder + name, long(at), command));
    HRESULT hr = S_OK;
    const std::string cause = win32::Utf16ToUtf8(Cause(folder, &hr));
    EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, hr);
    EXPECT_NE(std::string::npos,
              cause.find("VIDEO_TS.IFO: program chain 1 of the menu table leads back to itself by its commands alone"))
        << cause;
  }
}

// Jumps into titles and chapters and calls into menus lead on to the chains they name: a title
// whose pre-commands jump to itself or to its own second chapter (which runs them again), or call a
// manager menu whose pre-commands jump back to it, would be run for ever by the navigation library
// before it reads a block. A menu that plays a picture before the jump back passes and plays.
TEST(DvdCheckTest, JumpsIntoTitlesAndCallsIntoMenusThatLeadBackAreRefused) {
  Folders& d = Discs();
  ASSERT_FALSE(d.two.empty()) << "ffmpeg or dvdauthor failed";
  const std::string mpg = d.dir.path() + "/t1.mpg";
  const struct {
    const char* label;
    // The menu is given as a whole XML element, the title's part just as the text of its
    // pre-commands. An empty menu leaves the whole menus element out.
    std::string menu, titlePre;
    const char* cause;  // null: passes and plays
  } cases[] = {
      {"a title jumps to itself", "", "jump title 1;",
       "VTS_01_0.IFO: program chain 1 of the program chain table leads back to itself by its commands alone"},
      {"a title calls a menu that jumps back to it", "<pgc entry=\"title\"><pre>jump title 1;</pre></pgc>",
       "call vmgm menu 1;", "VIDEO_TS.IFO: program chain 1 of the menu table leads back to itself by its commands alone"},
      {"a title jumps to its second chapter", "", "jump title 1 chapter 2;",
       "VTS_01_0.IFO: program chain 1 of the program chain table leads back to itself by its commands alone"},
      {"a title calls a menu that plays a picture first",
       "<pgc entry=\"title\"><vob file=\"" + mpg + "\"/><post>jump title 1;</post></pgc>", "call vmgm menu 1;", nullptr},
  };
  std::vector<uint8_t> block(2048 * 8);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    zrtest::TempDir dir;
    // The clip gets chapters at 0 and 1.2 s, so that "chapter 2" exists as a target. Both chapters
    // belong to the same chain, which is why a jump to the second one runs the pre-commands again.
    std::ofstream(dir.file("loop.xml")) << "<dvdauthor dest=\"" << dir.path() << "/loop\"><vmgm>"
                                        << (c.menu.empty() ? "" : "<menus>" + c.menu + "</menus>")
                                        << "</vmgm><titleset><titles><pgc><pre>" << c.titlePre << "</pre><vob file=\""
                                        << mpg << "\" chapters=\"0,1.2\"/></pgc></titles></titleset></dvdauthor>\n";
    ASSERT_NE(std::string::npos, fftest::Run("VIDEO_FORMAT=PAL dvdauthor -x '" + dir.file("loop.xml") +
                                             "' >/dev/null 2>&1 && echo ok").find("ok"));
    HRESULT hr = S_OK;
    const std::string folder = dir.path() + "/loop/VIDEO_TS";
    const std::string cause = win32::Utf16ToUtf8(Cause(folder, &hr));
    if (c.cause) {
      // In the case of the call the loop is reported for the manager's menu and not for the title
      // that calls it.
      EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, hr);
      EXPECT_NE(std::string::npos, cause.find(c.cause)) << cause;
      continue;
    }
    EXPECT_EQ(S_OK, hr) << cause;
    std::unique_ptr<zrdvd::NavSession> nav = zrdvd::NavSession::Open(folder);
    ASSERT_TRUE(nav);
    // Counts blocks of video as opposed to other events. A disc caught in its commands would not
    // deliver one.
    int blocks = 0;
    for (int step = 0; step < 400; ++step) {
      const zrdvd::NavSession::Step s = nav->Read(block.data());
      if (s.event == zrdvd::NavSession::Event::Stop || s.event == zrdvd::NavSession::Event::Error) break;
      // The comparison gives 0 or 1, so this adds one for each block read.
      blocks += s.event == zrdvd::NavSession::Event::Block;
    }
    // One block is enough to show that playback gets out of the commands and reaches a cell.
    EXPECT_GT(blocks, 0);
  }
}

// Titles that share one chapter list declare its chapters once: 100 titles of 65,535 chapters
// each over one list of 65,535 (a 270 KB folder) are refused at once by the check and by the
// library's own reader, which would otherwise build 6.5 million chapters. A disc has at most 99
// titles and a title at most 999 chapters: one title of the 65,535 is refused too, one of 999 read.
TEST(DvdCheckTest, TitlesDeclareNoMoreChaptersThanTheirSetHolds) {
  Folders& d = Discs();
  zrtest::TempDir dir;
  // Works on a copy whose two control files are written anew several times. The video objects stay
  // as they were made.
  ASSERT_TRUE(dvdtest::CopyDvdFolder(d.two, dir.path()));
  // Each control file is written with its backup alike.
  auto write = [&](const char* name, const std::string& bytes) {
    zrtest::WriteFileBytes(dir.file(std::string(name) + ".IFO"), bytes);
    zrtest::WriteFileBytes(dir.file(std::string(name) + ".BUP"), bytes);
  };
  std::string vts = zrtest::ReadFileBytes(dir.file("VTS_01_0.IFO"));
  // The new table is appended and pointed to by sector number, so the file has to end on a sector
  // boundary, or the pointer would miss the table.
  ASSERT_EQ(0u, vts.size() % 2048);
  const unsigned long sector = vts.size() / 2048;
  // Header of a chapter table for one title: the count, two reserved bytes, the offset of the last
  // byte and the offset of the title's list, which is 12. For 65,535 entries of four bytes the
  // last byte is at 12 + 262140 - 1 = 262151.
  std::string table = BeBytes(1, 2) + BeBytes(0, 2) + BeBytes(12 + 65535 * 4 - 1, 4) + BeBytes(12, 4);
  // Each chapter names chain 1 and program 1, which exist, so the entries are good one by one and
  // only their number is wrong.
  for (int i = 0; i < 65535; ++i) table += BeBytes(1, 2) + BeBytes(1, 2);
  // Rounds up to whole sectors: 262152 bytes become 129 sectors, 264192 bytes.
  table.resize((table.size() + 2047) / 2048 * 2048, '\0');
  // Turns the pointer at 0xC8 from the old chapter table to the new one. The old table stays in
  // the file but is no longer reached.
  vts.replace(0xC8, 4, BeBytes(sector, 4));
  write("VTS_01_0", vts + table);
  std::string vmg = zrtest::ReadFileBytes(dir.file("VIDEO_TS.IFO"));
  const size_t titles = Be(vmg, 0xC4, 4) * 2048;
  // The first title's entry of 12 bytes serves as the pattern, so that the fields not tested here
  // keep values dvdauthor wrote.
  const std::string first = vmg.substr(titles + 8, 12);
  std::string list = BeBytes(100, 2) + BeBytes(0, 2) + BeBytes(8 + 100 * 12 - 1, 4);
  // Bytes 2 and 3 become the chapter count, and bytes 6 and 7 name title 1 of title set 1. All 100
  // titles thus share the one list appended above.
  for (int i = 0; i < 100; ++i) list += first.substr(0, 2) + BeBytes(65535, 2) + first.substr(4, 2) + "\x01\x01" + first.substr(8);
  // The list has 8 + 100 * 12 = 1208 bytes and fits in the table's first sector. As many bytes go
  // out as come in, so the tables in later sectors keep their places.
  vmg.replace(titles, list.size(), list);
  write("VIDEO_TS", vmg);

  HRESULT hr = S_OK;
  std::string cause = win32::Utf16ToUtf8(Cause(dir.path(), &hr));
  EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, hr);
  // The message is about the length of the list, although 100 titles are also more than a disc can
  // have. The list is thus reported first.
  EXPECT_NE(std::string::npos, cause.find("title 1 lists 65535 chapters, more than a title can have (999)")) << cause;
  DvdTitleList loaded;
  // The loader does not go through the check, so it needs the limit itself and has to refuse the
  // same folder.
  EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, Load(dir.path(), &loaded));
  EXPECT_TRUE(loaded.empty());

  // One such title: 65,535 chapters, more than a title has.
  vmg.replace(titles, 2, BeBytes(1, 2));
  vmg.replace(titles + 4, 4, BeBytes(8 + 12 - 1, 4));
  write("VIDEO_TS", vmg);
  cause = win32::Utf16ToUtf8(Cause(dir.path(), &hr));
  EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, hr);
  EXPECT_NE(std::string::npos, cause.find("title 1 lists 65535 chapters, more than a title can have (999)")) << cause;
  EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, Load(dir.path(), &loaded));
  EXPECT_TRUE(loaded.empty());

  // A title of 999 chapters, which both read.
  std::string shorter = BeBytes(1, 2) + BeBytes(0, 2) + BeBytes(12 + 999 * 4 - 1, 4) + BeBytes(12, 4);
  for (int i = 0; i < 999; ++i) shorter += BeBytes(1, 2) + BeBytes(1, 2);
  // Padded to the size of the longer table, so the title set file keeps its length. The end field
  // above says how much of it is the table.
  shorter.resize(table.size(), '\0');
  write("VTS_01_0", vts + shorter);
  // The manager's count has to follow the list, as both are compared. This is the count at byte 2
  // of the first entry.
  vmg.replace(titles + 8 + 2, 2, BeBytes(999, 2));
  write("VIDEO_TS", vmg);
  // A caller that does not want the text may pass null for it.
  EXPECT_EQ(S_OK, DvdCheckDisc(Wide(dir.path()).c_str(), nullptr));
  ASSERT_EQ(S_OK, Load(dir.path(), &loaded));
  ASSERT_EQ(1u, loaded.size());
  EXPECT_EQ(999u, loaded[0]->m_chapters.size());
  DvdReleaseTitles(&loaded);

  // ... and 1,000 declared by the manager are refused, whatever the list holds.
  vmg.replace(titles + 8 + 2, 2, BeBytes(1000, 2));
  write("VIDEO_TS", vmg);
  cause = win32::Utf16ToUtf8(Cause(dir.path(), &hr));
  EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, hr);
  EXPECT_NE(std::string::npos, cause.find("title 1 declares 1000 chapters, more than a title can have (999)")) << cause;
  EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, Load(dir.path(), &loaded));
}

// A disc image made by genisoimage from a folder: its VIDEO_TS files are found in it, it passes
// the check as the folder does, libdvdread and the navigator read the same titles from it, and
// damage inside it is named as in a folder. An image of something else is no disc.
TEST(DvdCheckTest, ADiscImageIsCheckedAsTheDiscItHolds) {
  Folders& d = Discs();
  zrtest::TempDir dir;
  const std::string iso = dir.file("two.iso");
  // Made in the test's own directory, because the image is patched further down.
  ASSERT_TRUE(dvdtest::MakeDvdImage(d.two, iso)) << "genisoimage failed";
  std::vector<DvdImageFile> files;
  ASSERT_EQ(S_OK, DvdListImageFiles(Wide(iso).c_str(), &files));
  std::vector<std::string> names;
  for (const DvdImageFile& f : files) {
    names.push_back(f.name);
    // A file in the image is one unbroken run of bytes, so its offset and size are enough to cut
    // it out and compare it with the original.
    EXPECT_EQ(zrtest::ReadFileBytes(d.two + "/" + f.name), zrtest::ReadFileBytes(iso).substr(f.offset, f.size)) << f.name;
  }
  for (const char* name : {"VIDEO_TS.IFO", "VTS_01_0.IFO", "VTS_01_1.VOB"})
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), name)) << name;

  EXPECT_TRUE(DvdIsImagePath(Wide(iso).c_str()));
  EXPECT_FALSE(DvdIsImagePath(Wide(d.two).c_str()));
  // For an image the control folder is the path of the image itself. There is no folder on disk
  // that could stand in its place.
  EXPECT_EQ(iso, DvdControlFolder(Wide(iso).c_str()));
  HRESULT hr = E_FAIL;
  std::u16string cause = Cause(iso, &hr);
  // The text of the cause is printed with the failure, since the code alone does not tell which
  // table was found wrong.
  EXPECT_EQ(S_OK, hr) << win32::Utf16ToUtf8(cause);

  const std::vector<RefTitle> fromFolder = ReadWithLibdvdread(d.two), fromImage = ReadWithLibdvdread(iso + "/VIDEO_TS");
  ASSERT_EQ(fromFolder.size(), fromImage.size());
  for (size_t t = 0; t < fromFolder.size(); ++t) EXPECT_EQ(fromFolder[t].chapters.size(), fromImage[t].chapters.size());
  zrdvd::DiscInfo info;
  ASSERT_TRUE(zrdvd::ReadDiscInfo(iso, &info));
  // The navigation library is asked as well, through its title count, the chapters of title 2 and
  // the disc's id, so both libraries have to find the files inside the image.
  EXPECT_EQ(2, info.titles);
  std::unique_ptr<zrdvd::NavSession> nav = zrdvd::NavSession::Open(iso);
  ASSERT_TRUE(nav);
  EXPECT_EQ(3, nav->Chapters(2));
  uint64_t id = 0;
  EXPECT_TRUE(zrdvd::DiscId(iso, &id));

  // The title table's end moved near 2^32 inside the image.
  const DvdImageFile& vmg = *std::find_if(files.begin(), files.end(), [](auto& f) { return f.name == "VIDEO_TS.IFO"; });
  const std::string bytes = zrtest::ReadFileBytes(d.two + "/VIDEO_TS.IFO");
  // The place within the image is the file's offset, plus the title table's place in the file,
  // plus 4 for its end field. The image is changed for good, so everything that needs it sound
  // comes before this line.
  ASSERT_TRUE(dvdtest::PatchFile(iso, long(vmg.offset + Be(bytes, 0xC4, 4) * 2048 + 4), BeBytes(0xFFFFFFF0, 4)));
  cause = Cause(iso, &hr);
  EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, hr);
  EXPECT_NE(std::string::npos, win32::Utf16ToUtf8(cause).find("VIDEO_TS.IFO: the title table reaches past the end"))
      << win32::Utf16ToUtf8(cause);

  // An image without a VIDEO_TS folder.
  zrtest::WriteFileBytes(dir.file("data/readme.txt"), "no disc here");
  // This is a readable image with a file in it, so the refusal has to come from the missing folder
  // and not from the image format. The full sentence is compared because it is shown to the user
  // as it stands.
  ASSERT_NE(std::string::npos, fftest::Run("genisoimage -quiet -o '" + dir.file("data.iso") + "' '" + dir.file("data") +
                                           "' 2>&1 && echo ok").find("ok"));
  cause = Cause(dir.file("data.iso"), &hr);
  EXPECT_TRUE(FAILED(hr));
  EXPECT_EQ(u"The disc image holds no DVD-Video folder (VIDEO_TS).", cause);
}

// A disc image reads as the folder it was made from: the same titles, chapters, cells and streams,
// and its title set's video objects give the folder's bytes. A table that reaches past its file's
// end inside the image is refused, not read from the files after it.
TEST(DvdStructureTest, ADiscImageReadsAsItsFolder) {
  Folders& d = Discs();
  ASSERT_FALSE(d.two.empty()) << "ffmpeg or dvdauthor failed";
  zrtest::TempDir dir;
  const std::string iso = dir.file("two.iso");
  ASSERT_TRUE(dvdtest::MakeDvdImage(d.two, iso)) << "genisoimage failed";
  DvdTitleList fromFolder, fromImage;
  ASSERT_EQ(S_OK, Load(d.two, &fromFolder));
  // Called directly and not through Load, which would add a slash to the image's name.
  ASSERT_EQ(S_OK, DvdLoadVideoManager(Wide(iso).c_str(), std::make_shared<CzrmmDVDModelLink>(), &fromImage));
  // The reference is libdvdread's reading of the folder, so the image has to agree with the disc
  // it was made from and not just with another reading of itself.
  ExpectSameAsLibdvdread(d.two, fromImage);
  ASSERT_EQ(2u, fromImage.size());
  for (size_t t = 0; t < fromImage.size(); ++t) {
    EXPECT_EQ(fromFolder[t]->TotalDurationLocked(), fromImage[t]->TotalDurationLocked());
    EXPECT_EQ(fromFolder[t]->m_chapters.size(), fromImage[t]->m_chapters.size());
  }
  EXPECT_EQ(2u, fromImage[0]->m_chapters.size());
  EXPECT_EQ(3u, fromImage[1]->m_chapters.size());
  DvdReleaseTitles(&fromFolder);
  DvdReleaseTitles(&fromImage);

  CVOBFile vob;
  ASSERT_EQ(S_OK, vob.OpenTitleSet(Wide(iso).c_str(), 1));
  const std::string bytes = zrtest::ReadFileBytes(d.two + "/VTS_01_1.VOB");
  ASSERT_EQ(LONGLONG(bytes.size()), vob.GetSize());
  // A hundred bytes more than the title set has. In the image other data may follow, so a reader
  // that did not stop at the file's end would fill them.
  std::string read(bytes.size() + 100, '\0');
  DWORD got = 0;
  ASSERT_EQ(S_OK, vob.Read(reinterpret_cast<BYTE*>(read.data()), DWORD(read.size()), &got));
  EXPECT_EQ(bytes.size(), got);
  // Compared by hand because EXPECT_EQ would print both strings, which are whole video files, if
  // they differed.
  EXPECT_TRUE(read.compare(0, bytes.size(), bytes) == 0);
  vob.Close();
  // The fixture has two titles, but both are in title set 1, so there is no set 2.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), vob.OpenTitleSet(Wide(iso).c_str(), 2));

  // The navigation file is read within its own extent.
  HANDLE h = INVALID_HANDLE_VALUE;
  // Asks with lower-case letters for a file the image stores in capitals, so names match
  // regardless of case here as they do in folders.
  ASSERT_EQ(S_OK, OpenIfoFile(Wide(iso).c_str(), u"video_ts.ifo", &h));
  const std::string vmg = zrtest::ReadFileBytes(d.two + "/VIDEO_TS.IFO");
  EXPECT_EQ(LONGLONG(vmg.size()), DvdFileSize(h));
  std::vector<BYTE> past(kDvdSectorSize);
  // Starts ten bytes before the end and asks for a whole sector: the ten bytes come with S_OK.
  // Without the limit the read would run on into whatever the image stores next.
  EXPECT_EQ(S_OK, DvdReadAt(h, vmg.size() - 10, past.data(), kDvdSectorSize, &got));
  EXPECT_EQ(10u, got);
  // Starting beyond the end is no error either. It gives zero bytes, so a caller has to check the
  // count and not just the result.
  EXPECT_EQ(S_OK, DvdReadAt(h, vmg.size() + kDvdSectorSize, past.data(), kDvdSectorSize, &got));
  EXPECT_EQ(0u, got);
  DvdCloseFile(h);
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), OpenIfoFile(Wide(iso).c_str(), u"vts_02_0.ifo", &h));
  // An extent of 2^40 bytes is longer than the image and is refused at opening. The handle has to
  // come back invalid, so that a caller cannot go on with it.
  EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, DvdOpenImageExtent(Wide(iso).c_str(), 0, ULONGLONG(1) << 40, &h));
  EXPECT_EQ(INVALID_HANDLE_VALUE, h);

  std::vector<DvdImageFile> files;
  ASSERT_EQ(S_OK, DvdListImageFiles(Wide(iso).c_str(), &files));
  const DvdImageFile& file = *std::find_if(files.begin(), files.end(), [](auto& f) { return f.name == "VIDEO_TS.IFO"; });
  // The end field counts from the start of the table, so setting it to the size of the file puts
  // the end past the file but still inside the image. Only a check against the file's own size can
  // notice that.
  ASSERT_TRUE(dvdtest::PatchFile(iso, long(file.offset + Be(vmg, 0xC4, 4) * 2048 + 4), BeBytes(DWORD(vmg.size()), 4)));
  // The list was released above, and a failed load has to leave it empty.
  EXPECT_EQ(E_FAIL, DvdLoadVideoManager(Wide(iso).c_str(), std::make_shared<CzrmmDVDModelLink>(), &fromImage));
  EXPECT_TRUE(fromImage.empty());
}

// Bytes flipped in the navigation files: whatever the check passes the navigation library opens
// (where the check says to: a damaged control file is read through its sound backup) and plays
// (first play, each title) without a fault, which the sanitizers would catch.
TEST(DvdCheckTest, WhatPassesTheNavigationLibraryPlays) {
  Folders& d = Discs();
  zrtest::TempDir dir;
  ASSERT_TRUE(dvdtest::CopyDvdFolder(d.two, dir.path()));
  // A fixed seed makes each run test the same copies. The counts asked for at the end depend on
  // it.
  std::mt19937 random(57);
  int passed = 0, refused = 0, fromBackup = 0;
  std::vector<uint8_t> block(2048 * 8);
  for (const char* name : {"VIDEO_TS.IFO", "VTS_01_0.IFO"}) {
    const std::string original = zrtest::ReadFileBytes(d.two + "/" + name);
    // Both names have nine characters up to and including the dot, so this gives VIDEO_TS.BUP and
    // VTS_01_0.BUP.
    const std::string backup = std::string(name).substr(0, 9) + "BUP";
    for (int i = 0; i < 60; ++i) {
      std::string bytes = original;
      // Flips land in the tables: the first sector's pointers or the tables after it.
      for (int k = 0; k < 3; ++k) bytes[random() % std::min<size_t>(bytes.size(), 2048 * 6)] ^= char(1 << (random() % 8));
      WriteFile(dir.file(name), bytes);
      // Every other copy has its backup damaged alike; the rest keep a sound backup.
      WriteFile(dir.file(backup), i % 2 ? original : bytes);
      DvdDiscFacts facts;
      if (FAILED(DvdCheckDisc(Wide(dir.path()).c_str(), nullptr, &facts))) {
        ++refused;
        continue;
      }
      ++passed;
      // The note is empty for a disc that is read as it is, so a note marks a disc read through
      // its backups.
      fromBackup += !facts.note.empty();
      // The path to play is taken from the check's result and not from the folder, since the
      // folder may still hold the damaged control file.
      const std::string play = win32::Utf16ToUtf8(facts.playPath);
      zrdvd::DiscInfo info;
      // The library may still turn a disc down. That is allowed, because the test is about faults
      // and not about refusals.
      if (!zrdvd::ReadDiscInfo(play, &info)) continue;
      std::unique_ptr<zrdvd::NavSession> nav = zrdvd::NavSession::Open(play);
      if (!nav) continue;
      // Title 0 stands for the first play, where nothing is chosen and the disc starts by itself.
      // Then come at most two titles.
      for (int title = 0; title <= info.titles && title <= 2; ++title) {
        if (title > 0 && !nav->PlayTitle(title)) continue;
        for (int step = 0; step < 200; ++step) {
          zrdvd::NavSession::Event e = nav->Read(block.data()).event;
          if (e == zrdvd::NavSession::Event::Stop || e == zrdvd::NavSession::Event::Error) break;
        }
      }
    }
    // Both files go back to the sound content, so the next round damages only one control file.
    // Control file and backup are alike here, so the original serves for both.
    WriteFile(dir.file(name), original);
    WriteFile(dir.file(backup), original);
  }
  // Without these three the test could pass without having tested anything, for example if every
  // copy were refused.
  EXPECT_GT(passed, 0);
  EXPECT_GT(refused, 0);
  EXPECT_GT(fromBackup, 0);
}

// Control files damaged where their backups are sound: the check passes the disc, says in its
// note what is damaged and that the backups are read, and gives a view of the folder with the
// backups in the control files' place, which the navigation library and the library's own reader
// read as the undamaged disc. A backup missing leaves the damage refused.
TEST(DvdCheckTest, DamagedControlFilesWithSoundBackupsAreReadFromTheBackups) {
  Folders& d = Discs();
  const std::string vts = zrtest::ReadFileBytes(d.two + "/VTS_01_0.IFO");
  // Entry of chapter 1 in title 1's list, as in the test of refused copies: the program number is
  // two bytes in.
  const long pttTable = long(Be(vts, 0xC8, 4)) * 2048, ptt = pttTable + long(Be(vts, pttTable + 8, 4));
  const struct {
    const char* label;
    const char* file;
    std::function<bool(const std::string& path)> apply;
    const char* cause;
  } cases[] = {
      {"manager cut", "VIDEO_TS.IFO", [](auto& p) { return dvdtest::Truncate(p, 2048); },
       "VIDEO_TS.IFO: the title table reaches past the end of the file"},
      {"title set signature", "VTS_01_0.IFO", [](auto& p) { return dvdtest::PatchFile(p, 0, "DVDVIDEO-XYZ"); },
       "VTS_01_0.IFO: the file is not a title set"},
      {"chapter of program 9", "VTS_01_0.IFO", [&](auto& p) { return dvdtest::PatchFile(p, ptt + 2, BeBytes(9, 2)); },
       "VTS_01_0.IFO: chapter 1 of title 1 names no program of the title set"},
      {"title set missing", "VTS_01_0.IFO", [](auto& p) { return std::remove(p.c_str()) == 0; },
       "VTS_01_0.IFO cannot be opened"},
  };
  std::vector<uint8_t> block(2048 * 8);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    zrtest::TempDir dir;
    ASSERT_TRUE(dvdtest::CopyDvdFolder(d.two, dir.path()));
    // Only the control file is damaged here. The backup from the copied folder stays sound.
    ASSERT_TRUE(c.apply(dir.file(c.file)));
    HRESULT hr = E_FAIL;
    DvdDiscFacts facts;
    std::u16string cause;
    hr = DvdCheckDisc(Wide(dir.path()).c_str(), &cause, &facts);
    ASSERT_EQ(S_OK, hr) << win32::Utf16ToUtf8(cause);
    const std::string note = win32::Utf16ToUtf8(facts.note);
    EXPECT_NE(std::string::npos, note.find(c.cause)) << note;
    EXPECT_NE(std::string::npos, note.find("read from its backup copies (.BUP)")) << note;
    const std::string view = win32::Utf16ToUtf8(facts.playPath);
    // The view has to be another folder, as the check must not change the disc it looks at.
    ASSERT_NE(dir.path(), view);
    // Both control files of the view are the backups, also the one that was not damaged. The files
    // of a disc thus come from one set and are not mixed.
    for (const char* name : {"VIDEO_TS", "VTS_01_0"})
      EXPECT_EQ(zrtest::ReadFileBytes(d.two + "/" + name + ".BUP"), zrtest::ReadFileBytes(view + "/" + name + ".IFO"));
    // The view passes the check as it is, and reads as the disc.
    EXPECT_EQ(S_OK, DvdCheckDisc(Wide(view).c_str(), nullptr));
    DvdTitleList titles;
    // The library's own reader is pointed at the view, because it is the view and not the disc
    // folder that holds readable control files.
    ASSERT_EQ(S_OK, Load(view, &titles));
    EXPECT_EQ(2u, titles.size());
    DvdReleaseTitles(&titles);
    std::unique_ptr<zrdvd::NavSession> nav = zrdvd::NavSession::Open(view);
    ASSERT_TRUE(nav);
    ASSERT_TRUE(nav->PlayTitle(2));
    int blocks = 0;
    for (int step = 0; step < 400; ++step) {
      zrdvd::NavSession::Step e = nav->Read(block.data());
      if (e.event == zrdvd::NavSession::Event::Stop || e.event == zrdvd::NavSession::Event::Error) break;
      blocks += e.event == zrdvd::NavSession::Event::Block;
    }
    // More than ten blocks show that the title really plays from the video objects, not just that
    // its tables could be opened.
    EXPECT_GT(blocks, 10);
    // Without the backup the damage is refused.
    const std::string file = c.file;
    // Now neither copy is good, and the reason has to be the damage in the control file as before,
    // not the missing backup.
    ASSERT_EQ(0, std::remove(dir.file(file.substr(0, file.size() - 3) + "BUP").c_str()));
    cause = Cause(dir.path(), &hr);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_NE(std::string::npos, win32::Utf16ToUtf8(cause).find(c.cause)) << win32::Utf16ToUtf8(cause);
  }
}

}  // namespace

// ---- the automation objects ----

namespace {

// Counts the filter's playback resets.
struct CountingOwner : CzrmmDVDModelOwner {
  // Stands in for the filter and only counts, so a test can see how often a change of the
  // selection reached it.
  void ResetPlayback() override { ++resets; }
  int resets = 0;
};

// Loads a folder with an owner attached, and lets go of it in the order the filter would. Objects
// that a test still holds afterwards are cut off from the disc and from the owner.
struct LoadedDisc {
  explicit LoadedDisc(const std::string& folder) {
    // The link has to know its owner before the load, since the titles are made with this link.
    link->filter = &owner;
    // A constructor has no return value, so the result is kept for the test to check before it
    // uses the titles.
    hr = DvdLoadVideoManager(Wide(folder + "/").c_str(), link, &titles);
  }
  ~LoadedDisc() {
    DvdReleaseTitles(&titles);
    // The link is shared and may live longer than this object, so its plain pointer to the owner
    // has to be cleared before the owner goes.
    link->filter = nullptr;
  }
  CountingOwner owner;
  DvdModelLinkPtr link = std::make_shared<CzrmmDVDModelLink>();
  DvdTitleList titles;
  HRESULT hr = E_FAIL;
};

// Reads a property as a script would: the name becomes an id, the id is invoked as a property get,
// and the result is converted to a LONG. This tests the type library and the dispatch code that
// direct calls leave out.
LONG GetLong(IDispatch* object, const char16_t* name) {
  // OLECHAR and char16_t are both 16 bits wide, so the name can be passed on as it is. The const
  // has to be cast away because the COM interface takes the names without it.
  LPOLESTR names[] = {const_cast<LPOLESTR>(reinterpret_cast<const OLECHAR*>(name))};
  DISPID id = 0;
  EXPECT_EQ(S_OK, object->GetIDsOfNames(IID_NULL, names, 1, 0, &id)) << win32::Utf16ToUtf8(name);
  DISPPARAMS none = {};
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(S_OK, object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr));
  // Properties come as different types, such as booleans, enums and numbers. Converting in place
  // lets one helper serve them all, and the resulting VT_I4 owns nothing that would have to be
  // freed.
  EXPECT_EQ(S_OK, VariantChangeType(&v, &v, 0, VT_I4));
  return v.lVal;
}

}  // namespace

TEST(DvdObjectsTest, TitleChaptersAndSelection) {
  LoadedDisc disc(Discs().two);
  ASSERT_EQ(S_OK, disc.hr);
  // The second title has three chapters, which leaves room to tell none, some and all selected
  // apart.
  IzrmmDVDTitle* title = disc.titles[1];
  LONG n = 0;
  ASSERT_EQ(S_OK, title->get_ChapterCount(&n));
  EXPECT_EQ(3, n);
  EXPECT_EQ(3, GetLong(title, u"ChapterCount"));  // through the type library
  // Starts at -1, a value that no duration has, so a getter that does not write its result would
  // be noticed.
  double total = 0, selected = -1;
  ASSERT_EQ(S_OK, title->get_TotalDuration(&total));
  EXPECT_NEAR(dvdtest::kTitleSeconds, total, 0.1);
  zrmmDVDTitleSelectedState state = zrmmDVDTitleSelected_All;
  EXPECT_EQ(S_OK, title->get_Selected(&state));
  EXPECT_EQ(zrmmDVDTitleSelected_None, state);

  EXPECT_EQ(S_OK, title->put_Selected(zrmmDVDTitleSelected_Some));  // any value but 0 selects all
  // Selecting a whole title resets playback once, not once for each of its three chapters.
  EXPECT_EQ(1, disc.owner.resets);
  title->get_Selected(&state);
  EXPECT_EQ(zrmmDVDTitleSelected_All, state);
  title->get_SelectedDuration(&selected);
  EXPECT_DOUBLE_EQ(total, selected);

  CComPtr<IzrmmDVDChapter> chapter;
  // Positions in the interface count from 0, so this is the chapter numbered 2.
  ASSERT_EQ(S_OK, title->GetChapter(1, &chapter));
  // The expression works out to 0, so the chapter is taken out of the selection and the title goes
  // from all to some.
  EXPECT_EQ(S_OK, chapter->put_Selected(VARIANT_BOOL(0x10000 & 0xFFFF)));
  EXPECT_EQ(2, disc.owner.resets);
  title->get_Selected(&state);
  EXPECT_EQ(zrmmDVDTitleSelected_Some, state);
  double chapterSeconds = 0;
  chapter->get_Duration(&chapterSeconds);
  title->get_SelectedDuration(&selected);
  // The selected duration is the sum over the selected chapters, here everything but the one just
  // taken out.
  EXPECT_NEAR(total - chapterSeconds, selected, 1e-9);
  EXPECT_EQ(GetLong(chapter, u"Selected"), 0);

  IzrmmDVDChapter* none = nullptr;
  // With three chapters the positions 0 to 2 are valid. 3 is the first one past the end, and a
  // negative position is refused in the same way.
  EXPECT_EQ(DISP_E_BADINDEX, title->GetChapter(3, &none));
  EXPECT_EQ(DISP_E_BADINDEX, title->GetChapter(-1, &none));
  EXPECT_EQ(E_POINTER, title->GetChapter(0, nullptr));
  EXPECT_EQ(E_POINTER, title->get_TotalDuration(nullptr));

  // A title without chapters counts as wholly selected.
  CComPtr<CzrmmDVDTitle> empty = DvdNewTitle();
  empty->get_Selected(&state);
  EXPECT_EQ(zrmmDVDTitleSelected_All, state);
  empty->get_TotalDuration(&total);
  EXPECT_EQ(0.0, total);
}

TEST(DvdObjectsTest, StreamsAndTheirAttributes) {
  LoadedDisc disc(Discs().multi);
  ASSERT_EQ(S_OK, disc.hr);
  IzrmmDVDTitle* title = disc.titles[0];
  // Languages are Windows language ids: 0x0009 is English, 0x000C French and 0x0007 German, made
  // from the letters "en", "fr" and "de" on the disc.
  const struct {
    zrmmDVD_AUDIO_FORMAT format;
    LONG language;
  } audio[] = {{zrmmDVD_AudioFormat_AC3, 0x0009},
               {zrmmDVD_AudioFormat_MPEG1_DRC, 0x000C},  // dvdauthor marks dynamic range control
               {zrmmDVD_AudioFormat_LPCM, 0x0007}};
  LONG n = 0;
  title->get_AudioStreamCount(&n);
  ASSERT_EQ(3, n);
  for (LONG i = 0; i < 3; ++i) {
    CComPtr<IzrmmDVDAudioStream> s;
    ASSERT_EQ(S_OK, title->GetAudioStream(i, &s));
    zrmmDVD_AUDIO_FORMAT format = zrmmDVD_AudioFormat_Other;
    LONG language = -1, channels = 0, frequency = 0;
    s->get_AudioFormat(&format);
    s->get_Language(&language);
    s->get_Channels(&channels);
    s->get_Frequency(&frequency);
    EXPECT_EQ(audio[i].format, format) << i;
    EXPECT_EQ(audio[i].language, language) << i;
    EXPECT_EQ(2, channels) << i;
    EXPECT_EQ(48000, frequency) << i;
    EXPECT_EQ(audio[i].language, GetLong(s, u"Language"));
  }

  // One selected audio stream at most: the first at first.
  LONG position = -2;
  title->get_SelectedAudioStream(&position);
  EXPECT_EQ(0, position);
  // The number is a position in the list, and -1 means none. Position 3 does not exist on a disc
  // with three streams. It is accepted but leaves none selected, so it reads back as -1.
  const struct {
    LONG put, get;
  } picks[] = {{2, 2}, {-1, -1}, {1, 1}, {3, -1}, {0, 0}};
  for (const auto& p : picks) {
    EXPECT_EQ(S_OK, title->put_SelectedAudioStream(p.put));
    title->get_SelectedAudioStream(&position);
    EXPECT_EQ(p.get, position) << p.put;
  }
  CComPtr<IzrmmDVDAudioStream> second;
  title->GetAudioStream(1, &second);
  // Selecting a stream through its own object takes the selection away from the stream that had
  // it, position 0 here.
  EXPECT_EQ(S_OK, second->put_Selected(VARIANT_TRUE));
  title->get_SelectedAudioStream(&position);
  EXPECT_EQ(1, position);
  CComPtr<IzrmmDVDAudioStream> third;
  title->GetAudioStream(2, &third);
  EXPECT_EQ(S_OK, third->put_Selected(VARIANT_FALSE));  // not selected itself: still none remains
  title->get_SelectedAudioStream(&position);
  EXPECT_EQ(-1, position);

  title->get_SubpictureStreamCount(&n);
  ASSERT_EQ(2, n);
  title->get_SelectedSubpictureStream(&position);
  // With no subpicture stream selected the position is -1, as for audio.
  EXPECT_EQ(-1, position);
  CComPtr<IzrmmDVDSubpictureStream> sub;
  ASSERT_EQ(S_OK, title->GetSubpictureStream(1, &sub));
  LONG language = 0;
  zrmmDVD_SUBPICTURE_TYPE type = zrmmDVD_SPType_Other;
  zrmmDVD_SUBPICTURE_CODING coding = zrmmDVD_SPCoding_Other;
  sub->get_Language(&language);
  sub->get_Type(&type);
  sub->get_CodingMode(&coding);
  EXPECT_EQ(0x000C, language);
  EXPECT_EQ(zrmmDVD_SPType_Language, type);
  EXPECT_EQ(zrmmDVD_SPCoding_RunLength, coding);
  EXPECT_EQ(S_OK, sub->put_Selected(VARIANT_TRUE));
  title->get_SelectedSubpictureStream(&position);
  EXPECT_EQ(1, position);
  // Five picks in the loop, one put on the second audio stream, one on the third and one on the
  // subpicture stream make eight. The put on the third counts too, although that stream was not
  // selected itself.
  EXPECT_EQ(8, disc.owner.resets);  // one per put

  // The video of the fixtures: MPEG-2, PAL, 4:3, 352 by 288.
  const struct {
    const char16_t* name;
    LONG value;
  } video[] = {{u"Compression", 1},       {u"FrameRate", 50},        {u"FrameHeight", 625},
               {u"AspectX", 4},           {u"AspectY", 3},           {u"SourceResolutionX", 352},
               {u"SourceResolutionY", 288}, {u"IsFilmMode", 0},        {u"Line21Field1InGOP", 0}};
  for (const auto& v : video) EXPECT_EQ(v.value, GetLong(title, v.name)) << win32::Utf16ToUtf8(v.name);
}

TEST(DvdObjectsTest, AttributeBytes) {
  // A title on its own, without a disc: the attribute getters read only the bytes that are set by
  // hand below.
  CComPtr<CzrmmDVDTitle> title = DvdNewTitle();
  // In the first byte bits 4-5 are the standard (0 NTSC, 1 PAL), bits 2-3 the aspect (3 is 16:9),
  // and the lowest two forbid pan and scan and letterbox. In the second byte bits 3-5 are the size
  // code and bit 0 is film. 0x4F 0x09 is thus NTSC, 16:9, both forbidden, size code 1 and film:
  // 704 by 480.
  const struct {
    BYTE video[2];
    LONG x, y, aspectX, rate;
    VARIANT_BOOL panscan, letterbox, film;
  } videos[] = {
      {{0x10, 0x18}, 352, 288, 4, 50, VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE},   // PAL, code 3
      {{0x00, 0x18}, 352, 240, 4, 60, VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE},   // NTSC, code 3
      {{0x4F, 0x09}, 704, 480, 16, 60, VARIANT_FALSE, VARIANT_FALSE, VARIANT_TRUE},  // 16:9, code 1, film
      {{0x5C, 0x20}, 720, 576, 16, 50, VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE},  // code 4
  };
  for (const auto& v : videos) {
    std::memcpy(title->m_video, v.video, 2);
    LONG x = 0, y = 0, ax = 0, rate = 0;
    VARIANT_BOOL panscan = 0, letterbox = 0, film = 0;
    title->get_SourceResolutionX(&x);
    title->get_SourceResolutionY(&y);
    title->get_AspectX(&ax);
    title->get_FrameRate(&rate);
    title->get_PanscanPermitted(&panscan);
    title->get_LetterboxPermitted(&letterbox);
    title->get_IsFilmMode(&film);
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.aspectX, ax);
    EXPECT_EQ(v.rate, rate);
    EXPECT_EQ(v.panscan, panscan);
    EXPECT_EQ(v.letterbox, letterbox);
    EXPECT_EQ(v.film, film);
  }

  CComPtr<CzrmmDVDAudioStream> audio = DvdNewAudioStream();
  // Gives the stream a title to belong to, since stream objects without a connection answer with
  // CO_E_OBJNOTCONNECTED, as the next test shows.
  audio->m_title = title;
  // In the first byte the top three bits are the format and bits 2-3 say whether a language is
  // given. In the second, 0x40 marks dynamic range control for MPEG and 0x10 means 96 kHz. 0x60 is
  // thus MPEG-2 audio without a language, so "en" is ignored and the id is 0. Both "iw" and "he"
  // give Hebrew, and the unknown "xx" gives 0.
  const struct {
    BYTE a0, a1;
    char l0, l1;
    zrmmDVD_AUDIO_FORMAT format;
    LONG language, frequency;
  } audios[] = {
      {0x04, 0x00, 'i', 'w', zrmmDVD_AudioFormat_AC3, 0x000D, 48000},
      {0x04, 0x00, 'h', 'e', zrmmDVD_AudioFormat_AC3, 0x000D, 48000},
      {0x44, 0x40, 'g', 'a', zrmmDVD_AudioFormat_MPEG1_DRC, 0x083C, 48000},
      {0x60, 0x10, 'e', 'n', zrmmDVD_AudioFormat_MPEG2, 0, 96000},  // no language given
      {0x64, 0x40, 'x', 'x', zrmmDVD_AudioFormat_MPEG2_DRC, 0, 48000},
      {0xC4, 0x00, 'j', 'i', zrmmDVD_AudioFormat_DTS, 0x003D, 48000},
      {0xA4, 0x00, 'e', 'n', zrmmDVD_AudioFormat_Other, 0x0009, 48000},
  };
  for (const auto& a : audios) {
    audio->m_attributes[0] = a.a0;
    audio->m_attributes[1] = a.a1;
    audio->m_attributes[2] = BYTE(a.l0);
    audio->m_attributes[3] = BYTE(a.l1);
    zrmmDVD_AUDIO_FORMAT format = zrmmDVD_AudioFormat_Other;
    LONG language = -1, frequency = 0;
    audio->get_AudioFormat(&format);
    audio->get_Language(&language);
    audio->get_Frequency(&frequency);
    EXPECT_EQ(a.format, format) << a.l0 << a.l1;
    EXPECT_EQ(a.language, language) << a.l0 << a.l1;
    EXPECT_EQ(a.frequency, frequency);
  }
  audio->m_title = nullptr;
  EXPECT_EQ(0, DvdLanguageId('q', 'q'));
  // Chinese comes with a sublanguage, 0x0404, where most languages above give the primary id
  // alone.
  EXPECT_EQ(0x0404, DvdLanguageId('z', 'h'));
}

TEST(DvdObjectsTest, ObjectsKeptAfterANewLoadGiveAnErrorNotACrash) {
  CComPtr<IzrmmDVDTitle> title;
  CComPtr<IzrmmDVDChapter> chapter;
  CComPtr<IzrmmDVDAudioStream> audio;
  CComPtr<IzrmmDVDSubpictureStream> sub;
  int resets = 0;
  {
    LoadedDisc disc(Discs().multi);
    ASSERT_EQ(S_OK, disc.hr);
    // The smart pointers take references of their own, so these objects stay alive after the
    // loader has dropped them.
    title = disc.titles[0];
    ASSERT_EQ(S_OK, title->GetChapter(0, &chapter));
    ASSERT_EQ(S_OK, title->GetAudioStream(0, &audio));
    ASSERT_EQ(S_OK, title->GetSubpictureStream(0, &sub));
    // A new folder replaces the titles.
    ASSERT_EQ(S_OK, DvdLoadVideoManager(Wide(Discs().two + "/").c_str(), disc.link, &disc.titles));
    resets = disc.owner.resets;
  }  // and the filter goes
  double seconds = 0;
  VARIANT_BOOL selected = 0;
  LONG n = 0;
  // The objects still exist, but the titles they belonged to are gone. Each call has to say so and
  // not reach into released data, for reading and for changing alike.
  EXPECT_EQ(CO_E_OBJNOTCONNECTED, chapter->get_Duration(&seconds));
  EXPECT_EQ(CO_E_OBJNOTCONNECTED, chapter->put_Selected(VARIANT_TRUE));
  EXPECT_EQ(CO_E_OBJNOTCONNECTED, audio->put_Selected(VARIANT_TRUE));
  EXPECT_EQ(CO_E_OBJNOTCONNECTED, audio->get_Selected(&selected));
  EXPECT_EQ(CO_E_OBJNOTCONNECTED, sub->put_Selected(VARIANT_FALSE));
  EXPECT_EQ(CO_E_OBJNOTCONNECTED, title->get_ChapterCount(&n));
  EXPECT_EQ(CO_E_OBJNOTCONNECTED, title->put_Selected(zrmmDVDTitleSelected_All));
  IzrmmDVDChapter* other = nullptr;
  EXPECT_EQ(CO_E_OBJNOTCONNECTED, title->GetChapter(0, &other));
  // Loading does not reset playback by itself, neither the first time nor when titles are
  // replaced. The count was taken before the owner was destroyed.
  EXPECT_EQ(0, resets);
  // Released in any order.
  title.Release();
  // The chapter lives on after its title and must not follow a pointer to it.
  EXPECT_EQ(CO_E_OBJNOTCONNECTED, chapter->get_Selected(&selected));
}

// ---- playlists ----

namespace {

// The byte form of a playlist: the root line in 8-bit characters, the rest in 16-bit ones.
std::string ByteForm(const std::string& root, const std::u16string& rest) {
  // The root line goes in as it is, one byte for a character. Each later character takes two
  // bytes, the low one first, so '<' becomes 3C 00.
  std::string bytes = root;
  for (char16_t ch : rest) {
    bytes.push_back(char(ch & 0xFF));
    bytes.push_back(char(ch >> 8));
  }
  return bytes;
}

std::string Written(const std::u16string& folder, const DvdTitleList& titles, HRESULT* hr = nullptr) {
  // Writes a playlist to memory and gives back the raw bytes, so that tests can compare them
  // exactly. The result code is optional, and a test that expects a failure has to ask for it.
  CSerializeBSTR s;
  s.SetTextA(nullptr);
  HRESULT r = DvdWritePlaylist(s, folder, titles);
  if (hr) *hr = r;
  std::vector<BYTE> bytes;
  s.GetBytes(&bytes);
  return std::string(bytes.begin(), bytes.end());
}

// Reads a playlist in its byte form, as files and streams hold it.
HRESULT ReadBytes(const std::string& bytes, DvdTitleList& titles,
                  const std::function<HRESULT(LPCWSTR)>& setDirectory = [](LPCWSTR) { return S_OK; }) {
  // The serializer reads from a global memory block, so the bytes are copied into one. The default
  // callback accepts any folder and loads nothing. The playlist is then applied to the titles the
  // caller passed in.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!memory) return E_OUTOFMEMORY;
  std::memcpy(GlobalLock(memory), bytes.data(), bytes.size());
  GlobalUnlock(memory);
  CSerializeHGlobal s;
  HRESULT hr = s.SetHGlobal(memory);
  if (SUCCEEDED(hr)) hr = DvdReadPlaylist(s, titles, setDirectory);
  // The serializer has to let go of the block before it is freed, since it would otherwise still
  // refer to it when it is destroyed.
  s.Detach();
  GlobalFree(memory);
  return hr;
}

// Reads a playlist text of characters as the PlayList property takes it.
HRESULT ReadText(const std::u16string& text, DvdTitleList& titles,
                 const std::function<HRESULT(LPCWSTR)>& setDirectory = [](LPCWSTR) { return S_OK; }) {
  BSTR property = SysAllocStringLen(text.data(), UINT(text.size()));
  CSerializeBSTR s;
  HRESULT hr = s.SetBSTR(property);
  // The string is freed before the playlist is read from the serializer, so this relies on SetBSTR
  // having taken a copy.
  SysFreeString(property);
  return FAILED(hr) ? hr : DvdReadPlaylist(s, titles, setDirectory);
}

// Puts the whole selection into one short text for comparing. Each title gives a digit for each
// chapter, then " a" with its audio streams and " s" with its subpicture streams. "010 a10 s0;"
// means chapter 2 and the first audio stream, with no subpicture.
std::string Selection(const DvdTitleList& titles) {
  std::string out;
  for (const auto& t : titles) {
    for (const auto& c : t->m_chapters) out += c->m_selected ? '1' : '0';
    out += " a";
    for (const auto& a : t->m_audio) out += a->m_selected ? '1' : '0';
    out += " s";
    for (const auto& sp : t->m_subpictures) out += sp->m_selected ? '1' : '0';
    out += ";";
  }
  return out;
}

// Kept apart from the rest of the text because the byte form stores this line in 8-bit characters.
// Version 2 is the one that the reader applies.
const std::string kRoot = "<ZDVP version=\"2\">\r\n";

}  // namespace

TEST(DvdPlaylistTest, WrittenAsTheFormatSays) {
  // Two titles made in memory with three chapters each, and for each title two audio streams and
  // one subpicture stream. No disc is needed for these tests.
  DvdTitleList titles = dvdtest::MakeModel({3, 3});
  titles[0]->m_chapters[1]->m_selected = true;
  // Streams are written by number from 1, with 0 for none: audio "1" is the first stream and
  // subpicture "0" says that none is selected.
  const std::u16string expected =
      u"<DVD value=\"D:\\VIDEO_TS\\\">\r\n"
      u"<TITLE value=\"1\" audio=\"1\" subpicture=\"0\">\r\n"
      u"<CHAPTER value=\"1\" selected=\"false\"/>\r\n<CHAPTER value=\"2\" selected=\"true\"/>\r\n"
      u"<CHAPTER value=\"3\" selected=\"false\"/>\r\n</TITLE>\r\n"
      u"<TITLE value=\"2\" audio=\"1\" subpicture=\"0\">\r\n"
      u"<CHAPTER value=\"1\" selected=\"false\"/>\r\n<CHAPTER value=\"2\" selected=\"false\"/>\r\n"
      u"<CHAPTER value=\"3\" selected=\"false\"/>\r\n</TITLE>\r\n"
      u"</DVD>\r\n</ZDVP>\r\n";
  const std::string text = Written(u"D:\\VIDEO_TS\\", titles);
  EXPECT_EQ(ByteForm(kRoot, expected), text);
  // Without a folder the DVD element has no value at all, not an empty one.
  EXPECT_EQ(ByteForm(kRoot, u"<DVD>\r\n</DVD>\r\n</ZDVP>\r\n"), Written(u"", {}));

  // Read back into a fresh model, and through the property's string form.
  DvdTitleList fresh = dvdtest::MakeModel({3, 3});
  // Selected on purpose, so that reading has something to clear. The playlist says 0 for this
  // stream.
  fresh[1]->m_subpictures[0]->m_selected = true;
  ASSERT_EQ(S_OK, ReadBytes(text, fresh));
  EXPECT_EQ(Selection(titles), Selection(fresh));
  // Changes every kind of selection in the second title, so that the second round trip cannot pass
  // by leaving things as the first one set them.
  titles[1]->m_audio[0]->m_selected = false;
  titles[1]->m_audio[1]->m_selected = true;
  titles[1]->m_subpictures[0]->m_selected = true;
  titles[1]->m_chapters[2]->m_selected = true;
  CSerializeBSTR out;
  ASSERT_EQ(S_OK, out.SetTextA(nullptr));
  ASSERT_EQ(S_OK, DvdWritePlaylist(out, u"/media/disc/VIDEO_TS/", titles));
  BSTR property = nullptr;
  ASSERT_EQ(S_OK, out.GetBSTR(&property));
  // The property's text is characters, root line included.
  const std::u16string characters(property, SysStringLen(property));
  EXPECT_EQ(0u, characters.find(u"<ZDVP version=\"2\">\r\n<DVD value=\"/media/disc/VIDEO_TS/\">\r\n"));
  // The two end tags with their line ends have 8 + 9 = 17 characters. Nothing may follow them,
  // such as a terminating zero counted into the length.
  EXPECT_EQ(u"</DVD>\r\n</ZDVP>\r\n", characters.substr(characters.size() - 17));
  CSerializeBSTR in;
  ASSERT_EQ(S_OK, in.SetBSTR(property));
  SysFreeString(property);
  std::u16string folder;
  // The callback gets the folder as it was written. Here it just keeps it, while a real caller
  // would load the titles at this point.
  ASSERT_EQ(S_OK, DvdReadPlaylist(in, fresh, [&](LPCWSTR f) {
    folder = f;
    return S_OK;
  }));
  EXPECT_EQ(u"/media/disc/VIDEO_TS/", folder);
  EXPECT_EQ(Selection(titles), Selection(fresh));
  EXPECT_EQ("010 a10 s0;001 a01 s1;", Selection(fresh));
}

TEST(DvdPlaylistTest, ReadingTheWiderForm) {
  // Each body follows its root line. A chapter without the "selected" attribute counts as
  // selected, and " +2" is read as the number 2. Where a value has no quotes, the rest of that
  // title is skipped, but the next title is still applied. A text that is cut short keeps what was
  // read before the cut.
  const struct {
    const char* label;
    std::string root;
    std::u16string body;
    // The state after the read in the form Selection gives. Titles the playlist does not mention
    // show the defaults: no chapters, the first audio stream, no subpicture.
    std::string selection;
  } cases[] = {
      {"chapter selected yes, missing, ON, 2", kRoot,
       u"<DVD><TITLE value='1'><CHAPTER value='1' selected='YES'/><CHAPTER value=\"2\"/>"
       u"<chapter VALUE=\"3\" Selected=\"on\"/></TITLE><TITLE value=\" +2\"><CHAPTER value=\"1\" "
       u"selected=\"2\"/><CHAPTER value=\"2\" selected /></TITLE></DVD></ZDVP>",
       "111 a10 s0;110 a10 s0;"},
      {"selected 0, no, anything else", kRoot,
       u"<DVD><TITLE value=\"1\"><CHAPTER value=\"1\" selected=\"0\"/><CHAPTER value=\"2\" selected=\"no\"/>"
       u"<CHAPTER value=\"3\" selected=\"maybe\"/></TITLE></DVD></ZDVP>",
       "000 a10 s0;000 a10 s0;"},
      {"chapter as start and end tag not applied", kRoot,
       u"<DVD><TITLE value=\"1\"><CHAPTER value=\"2\" selected=\"true\"></CHAPTER>"
       u"<CHAPTER value=\"3\"/></TITLE></DVD></ZDVP>",
       "001 a10 s0;000 a10 s0;"},
      {"version 3 applies nothing", "<ZDVP version=\"3\">\r\n",
       u"<DVD><TITLE value=\"1\"><CHAPTER value=\"2\"/></TITLE></DVD></ZDVP>", "000 a10 s0;000 a10 s0;"},
      {"no version applies nothing", "<ZDVP>\r\n",
       u"<DVD><TITLE value=\"1\"><CHAPTER value=\"2\"/></TITLE></DVD></ZDVP>", "000 a10 s0;000 a10 s0;"},
      {"titles and chapters the folder lacks", kRoot,
       u"<DVD><TITLE value=\"3\"><CHAPTER value=\"1\"/></TITLE><TITLE value=\"0\" audio=\"2\"><CHAPTER "
       u"value=\"1\"/></TITLE><TITLE value=\"2\"><CHAPTER value=\"4\"/><CHAPTER value=\"0\"/>"
       u"<CHAPTER value=\"-1\"/></TITLE></DVD></ZDVP>",
       "000 a10 s0;000 a10 s0;"},
      {"streams by number", kRoot,
       u"<DVD><TITLE value=\"1\" audio=\"2\" subpicture=\"1\"></TITLE><TITLE value=\"2\" audio=\"0\" "
       u"subpicture=\"7\"></TITLE></DVD></ZDVP>",
       "000 a01 s1;000 a00 s0;"},
      {"unknown elements skipped with their content", kRoot,
       u"<NOTE><DVD><TITLE value=\"1\"><CHAPTER value=\"1\"/></TITLE></DVD></NOTE><DVD><EXTRA><CHAPTER "
       u"value=\"1\"/></EXTRA><TITLE value=\"2\"><X><CHAPTER value=\"1\"/></X><CHAPTER value=\"2\"/></TITLE>"
       u"</DVD></ZDVP>",
       "000 a10 s0;010 a10 s0;"},
      {"a damaged tag ends its element", kRoot,
       u"<DVD><TITLE value=\"1\"><CHAPTER value=1/><CHAPTER value=\"2\"/></TITLE><TITLE value=\"2\">"
       u"<CHAPTER value=\"3\"/></TITLE></DVD></ZDVP>",
       "000 a10 s0;001 a10 s0;"},
      {"cut short", kRoot, u"<DVD><TITLE value=\"1\"><CHAPTER value=\"2\"/><CHAP", "010 a10 s0;000 a10 s0;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    DvdTitleList titles = dvdtest::MakeModel({3, 3});
    // The model starts with selections that differ from the defaults in both titles, so each case
    // also proves that they were reset, even where the version keeps the playlist from being
    // applied.
    titles[0]->m_chapters[0]->m_selected = true;  // cleared by every read
    titles[0]->m_audio[1]->m_selected = true;
    titles[1]->m_subpictures[0]->m_selected = true;
    // Reading succeeds in every case, damaged and cut texts included. Faults in a playlist change
    // what is selected but are not reported as errors.
    EXPECT_EQ(S_OK, ReadBytes(ByteForm(c.root, c.body), titles));
    EXPECT_EQ(c.selection, Selection(titles));
    // The same text as characters, as the PlayList property takes it.
    DvdTitleList again = dvdtest::MakeModel({3, 3});
    again[0]->m_chapters[0]->m_selected = true;
    // The root line is widened to 16-bit characters, because the property's text has one width
    // throughout. Both forms have to lead to the same selection.
    EXPECT_EQ(S_OK, ReadText(std::u16string(c.root.begin(), c.root.end()) + c.body, again));
    EXPECT_EQ(c.selection, Selection(again));
    DvdReleaseTitles(&again);
  }
}

TEST(DvdPlaylistTest, FoldersOfAnyLength) {
  // Paths here reach 4096 characters; quotes of either kind may be part of them.
  const std::u16string longFolder = u"/" + std::u16string(4090, u'd') + u"/";
  // A value is enclosed in one kind of quote, so it can hold the other kind. A folder name with
  // both kinds cannot be written in either, and the writer refuses it.
  const struct {
    std::u16string folder;
    HRESULT hr;
  } cases[] = {
      {longFolder, S_OK},
      {u"/discs/\"best\"/VIDEO_TS/", S_OK},
      {u"/discs/it's/VIDEO_TS/", S_OK},
      {u"/discs/\"it's\"/", E_INVALIDARG},
  };
  for (const auto& c : cases) {
    DvdTitleList titles = dvdtest::MakeModel({2});
    titles[0]->m_chapters[1]->m_selected = true;
    HRESULT hr = E_FAIL;
    const std::string text = Written(c.folder, titles, &hr);
    EXPECT_EQ(c.hr, hr);
    if (FAILED(hr)) continue;
    std::u16string read;
    DvdTitleList fresh = dvdtest::MakeModel({2});
    // The folder has to come back character for character, since a path that was cut or changed
    // would name another folder.
    ASSERT_EQ(S_OK, ReadBytes(text, fresh, [&](LPCWSTR f) {
      read = f;
      return S_OK;
    }));
    EXPECT_EQ(c.folder, read);
    EXPECT_EQ(Selection(titles), Selection(fresh));
  }
}

TEST(DvdPlaylistTest, AFolderOnDiskThroughAFile) {
  Folders& d = Discs();
  DvdModelLinkPtr link = std::make_shared<CzrmmDVDModelLink>();
  DvdTitleList titles;
  // Loads into the same list that DvdReadPlaylist is given. The reader calls this when it meets
  // the folder, and from then on it works on the new titles in that list.
  auto load = [&](LPCWSTR folder) { return DvdLoadVideoManager(folder, link, &titles); };
  const std::u16string folder = Wide(d.two + "/");
  ASSERT_EQ(S_OK, load(folder.c_str()));
  titles[1]->m_chapters[2]->m_selected = true;
  zrtest::TempDir dir;
  const std::u16string path = Wide(dir.file("disc.dvp"));
  {
    CSerializeFile file;
    // The inner block closes the file before it is read again below.
    ASSERT_EQ(S_OK, file.Create(path.c_str()));
    ASSERT_EQ(S_OK, DvdWritePlaylist(file, folder, titles));
  }
  // The check bytes that lead intelligent connect to the parser.
  std::ifstream in(dir.file("disc.dvp"), std::ios::binary);
  char head[5] = {};
  in.read(head, 5);
  // The file starts with '<' as a single byte, so the four letters follow at offset 1. In 16-bit
  // characters there would be zeros between them.
  EXPECT_EQ("ZDVP", std::string(head + 1, 4));

  DvdTitleList other;
  ASSERT_EQ(S_OK, DvdLoadVideoManager(Wide(d.multi + "/").c_str(), link, &other));
  // Puts the other disc's single title in the list, so that only a load during the read can bring
  // back two titles. The old titles move to "other" and are released there.
  titles.swap(other);
  DvdReleaseTitles(&other);
  CSerializeFile file;
  ASSERT_EQ(S_OK, file.Open(path.c_str()));
  ASSERT_EQ(S_OK, DvdReadPlaylist(file, titles, load));
  ASSERT_EQ(2u, titles.size());  // the folder of the playlist again
  // The first title has two chapters and the second three. Both have one audio stream and no
  // subpicture stream, so nothing follows the "s".
  EXPECT_EQ("00 a1 s;001 a1 s;", Selection(titles));

  // A folder that cannot be loaded fails the read with the load error.
  DvdTitleList none;
  // The title list of this playlist is empty, so the error can come only from the folder.
  const std::string text = ByteForm(kRoot, u"<DVD value=\"/nowhere/VIDEO_TS/\"></DVD></ZDVP>");
  // The code from the callback has to come back unchanged, so that the caller learns why the
  // folder could not be loaded.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND),
            ReadBytes(text, none, [&](LPCWSTR f) { return DvdLoadVideoManager(f, link, &none); }));
  EXPECT_TRUE(none.empty());
  DvdReleaseTitles(&titles);
}
