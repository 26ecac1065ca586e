// What libdvdread reads from a DVD-Video folder: titles, their chapters with their cells, and the
// audio and subpicture streams the titles' program chains use. The reference of the tests that
// read DVD structures (the library's reader, the converter's DVD tree).
#pragma once

#include <windows.h>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dvdref {

// Flattens a disc's navigation tables into plain structs, so tests can compare another reader's
// result with them field by field. ReadWithLibdvdread walks title, chapter, then cell, dropping
// cells by the rules below, and gathers stream use over a title's chapters before it lists the
// streams. RefDuration and Letters decode the packed times and language codes.
struct RefCell {
  uint32_t first, last;
  LONGLONG duration;
  bool interleaved;
};
struct RefChapter {
  std::vector<RefCell> cells;
};
struct RefStream {
  DWORD stream;
  int coding;
  std::string language;
  int channels;
};
struct RefTitle {
  DWORD set;
  std::vector<RefChapter> chapters;
  std::vector<RefStream> audio, subpictures;
};

// The result is in 100 ns units. The time is BCD; the top two bits of frame_u give the frame rate,
// 1 meaning 25 per second. So 0x52 is 12 frames at 400000 each, 4800000.
inline LONGLONG RefDuration(const dvd_time_t& t) {
  auto bcd = [](uint8_t b) { return LONGLONG((b >> 4) * 10 + (b & 15)); };
  LONGLONG frames = bcd(t.frame_u & 0x3F);
  LONGLONG seconds = (bcd(t.hour) * 60 + bcd(t.minute)) * 60 + bcd(t.second);
  return seconds * 10000000 + ((t.frame_u >> 6) == 1 ? frames * 400000 : frames * 1000000 / 3);
}

// High byte first: 0x656E gives "en". A zero code gives two NUL characters, not an empty string.
inline std::string Letters(uint16_t code) { return {char(code >> 8), char(code & 0xFF)}; }

// The titles of a folder as libdvdread reads them, with the reader's rules for what a chapter
// holds (first angle only, cells within the video object files and the time map).
inline std::vector<RefTitle> ReadWithLibdvdread(const std::string& videoTs) {
  std::vector<RefTitle> out;
  dvd_reader_t* dvd = DVDOpen(videoTs.substr(0, videoTs.rfind('/')).c_str());
  if (!dvd) return out;
  ifo_handle_t* vmg = ifoOpen(dvd, 0);
  for (int i = 0; vmg && i < vmg->tt_srpt->nr_of_srpts; ++i) {
    const title_info_t& ti = vmg->tt_srpt->title[i];
    RefTitle title;
    title.set = ti.title_set_nr;
    ifo_handle_t* vts = ifoOpen(dvd, ti.title_set_nr);
    dvd_file_t* vobs = DVDOpenFile(dvd, ti.title_set_nr, DVD_READ_TITLE_VOBS);
    // Zero means the size is unknown, which turns off the end-of-file check on cells below.
    const uint32_t sectors = vobs ? DVDFileSize(vobs) : 0;
    if (vobs) DVDCloseFile(vobs);
    const ptt_info_t* ptts = vts->vts_ptt_srpt->title[ti.vts_ttn - 1].ptt;
    uint16_t audio = 0;
    uint32_t subpictures = 0;
    for (int c = 0; c < ti.nr_of_ptts; ++c) {
      const pgc_t* pgc = vts->vts_pgcit->pgci_srp[ptts[c].pgcn - 1].pgc;
      const int p = ptts[c].pgn;
      for (int a = 0; a < 8; ++a)
        if (pgc->audio_control[a] & 0x8000) audio |= 1 << a;
      for (int s = 0; s < 32; ++s)
        if (pgc->subp_control[s] & 0x80000000u) subpictures |= 1u << s;
      const vts_tmap_t* tmap = vts->vts_tmapt && ptts[c].pgcn <= vts->vts_tmapt->nr_of_tmaps
                                   ? &vts->vts_tmapt->tmap[ptts[c].pgcn - 1]
                                   : nullptr;
      RefChapter chapter;
      int first = pgc->program_map[p - 1];
      // Cells count from 1, and a program ends before the next one's entry cell. With a map of 1,
      // 3 and five cells, program 1 is cells 1 to 2 and program 2 is cells 3 to 5.
      int last = p < pgc->nr_of_programs && pgc->program_map[p] ? pgc->program_map[p] - 1 : pgc->nr_of_cells;
      for (int k = first; k <= last; ++k) {
        const cell_playback_t& cp = pgc->cell_playback[k - 1];
        if (cp.block_mode > 1) continue;
        if (cp.last_sector < cp.first_sector || (sectors && cp.last_sector >= sectors)) continue;
        // Map entries lie tmu seconds apart, so only a cell longer than that must hold one;
        // shorter cells may fall between entries and are kept.
        if (tmap && tmap->nr_of_entries && RefDuration(cp.playback_time) > tmap->tmu * 10000000LL) {
          bool held = false;
          for (int e = 0; e < tmap->nr_of_entries; ++e) {
            // The top bit is a flag, not part of the sector number.
            const uint32_t sector = tmap->map_ent[e] & 0x7FFFFFFF;
            held |= sector >= cp.first_sector && sector <= cp.last_sector;
          }
          if (!held) continue;
        }
        chapter.cells.push_back({cp.first_sector, cp.last_sector, RefDuration(cp.playback_time), cp.interleaved != 0});
      }
      // Added even when no cell was kept, so that positions still match chapter numbers.
      title.chapters.push_back(chapter);
    }
    for (int a = 0; a < (vts->vtsi_mat->nr_of_vts_audio_streams & 15) && a < 8; ++a) {
      const audio_attr_t& at = vts->vtsi_mat->vts_audio_attr[a];
      if (audio & (1 << a))
        title.audio.push_back({DWORD(a), at.audio_format, Letters(at.lang_code), at.channels + 1});
    }
    for (int s = 0; s < (vts->vtsi_mat->nr_of_vts_subp_streams & 63) && s < 32; ++s) {
      const subp_attr_t& at = vts->vtsi_mat->vts_subp_attr[s];
      if (subpictures & (1u << s)) title.subpictures.push_back({DWORD(s), 0, Letters(at.lang_code), 0});
    }
    ifoClose(vts);
    out.push_back(title);
  }
  if (vmg) ifoClose(vmg);
  DVDClose(dvd);
  return out;
}

}  // namespace dvdref
