// libdvdnav and libdvdread behind the navigator's own types.
#include "dvd_nav.h"

#include <algorithm>
#include <vector>

#include <sys/stat.h>

#include <dirent.h>
#include <strings.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <new>

extern "C" {
#include <dvdnav/dvdnav.h>
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
}

#include "dvd_pack.h"

namespace zrdvd {

namespace {

// The libraries' messages stay out of the program's output.
void QuietNav(void*, dvdnav_logger_level_t, const char*, va_list) {}
void QuietRead(void*, dvd_logger_level_t, const char*, va_list) {}
const dvdnav_logger_cb kNavLogger = {QuietNav};
const dvd_logger_cb kReadLogger = {QuietRead};

}  // namespace

namespace {

// The folder (or its VIDEO_TS folder) holds a VIDEO_TS.IFO, in any case. The reading library
// leaks when it opens a folder without one.
bool HasControlFile(const std::string& folder, int depth = 0) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  bool found = false;
  while (dirent* e = readdir(dir)) {
    if (strcasecmp(e->d_name, "VIDEO_TS.IFO") == 0) found = true;
    else if (depth == 0 && strcasecmp(e->d_name, "VIDEO_TS") == 0) found = HasControlFile(folder + "/" + e->d_name, 1);
    if (found) break;
  }
  closedir(dir);
  return found;
}

// A disc image (a regular file), which the reading library opens as the disc it holds.
bool IsImage(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool ReadDiscInfo(const std::string& folder, DiscInfo* info) {
  if (!IsImage(folder) && !HasControlFile(folder)) return false;
  dvd_reader_t* dvd = DVDOpen2(nullptr, &kReadLogger, folder.c_str());
  if (!dvd) return false;
  bool ok = false;
  if (ifo_handle_t* vmg = ifoOpen(dvd, 0)) {
    if (vmg->tt_srpt) info->titles = vmg->tt_srpt->nr_of_srpts;
    int sets = vmg->vmgi_mat ? vmg->vmgi_mat->vmg_nr_of_title_sets : 0;
    ifoClose(vmg);
    if (sets > 0) {
      if (ifo_handle_t* vts = ifoOpen(dvd, 1)) {
        if (vts->vtsi_mat) {
          const video_attr_t& v = vts->vtsi_mat->vts_video_attr;
          info->pal = v.video_format == 1;
          static const int kWidths[] = {720, 704, 352, 352};
          info->width = kWidths[v.picture_size & 3];
          info->height = info->pal ? 576 : 480;
          if ((v.picture_size & 3) == 3) info->height /= 2;
          info->aspectX = v.display_aspect_ratio == 3 ? 16 : 4;
          info->aspectY = v.display_aspect_ratio == 3 ? 9 : 3;
          info->audio = AudioFormat::None;
          if (vts->vtsi_mat->nr_of_vts_audio_streams > 0) {
            const audio_attr_t& a = vts->vtsi_mat->vts_audio_attr[0];
            switch (a.audio_format) {
              case 0: info->audio = AudioFormat::Ac3; break;
              case 2:
              case 3: info->audio = AudioFormat::Mpeg; break;
              case 4: info->audio = AudioFormat::Lpcm; break;
              case 6: info->audio = AudioFormat::Dts; break;
              default: break;
            }
            info->audioRate = a.sample_frequency == 1 ? 96000 : 48000;
            info->audioChannels = a.channels + 1;
            static const int kBits[] = {16, 20, 24, 16};
            info->audioBits = kBits[a.quantization & 3];
          }
          ok = info->titles > 0;
        }
        ifoClose(vts);
        // The attributes' picture size is coarse: the first sequence header of the titles tells.
        if (dvd_file_t* vob = DVDOpenFile(dvd, 1, DVD_READ_TITLE_VOBS)) {
          std::vector<unsigned char> head(2048 * 16);
          ssize_t blocks = DVDReadBlocks(vob, 0, 16, head.data());
          int w = 0, h = 0;
          if (blocks > 0 && FindSequenceSize(head.data(), size_t(blocks) * 2048, &w, &h)) {
            info->width = w;
            info->height = h;
          }
          DVDCloseFile(vob);
        }
      }
    }
  }
  DVDClose(dvd);
  return ok;
}

namespace {

// The folder that holds VIDEO_TS.IFO (the folder itself or its VIDEO_TS folder), empty for none.
std::string ControlFolder(const std::string& folder) {
  if (!HasControlFile(folder)) return {};
  DIR* dir = opendir(folder.c_str());
  if (!dir) return {};
  std::string found = folder;
  while (dirent* e = readdir(dir)) {
    if (strcasecmp(e->d_name, "VIDEO_TS.IFO") == 0) {
      found = folder;
      break;
    }
    if (strcasecmp(e->d_name, "VIDEO_TS") == 0) found = folder + "/" + e->d_name;
  }
  closedir(dir);
  return found;
}

struct Fnv64 {
  uint64_t h = 14695981039346656037ull;
  void Add(const void* data, size_t n) {
    auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
};

bool EndsWithNoCase(const std::string& s, const char* tail) {
  size_t n = strlen(tail);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

}  // namespace

bool DiscId(const std::string& folder, uint64_t* id) {
  if (IsImage(folder)) {
    // The reading library's identifier of the disc: a digest of its control files.
    dvd_reader_t* dvd = DVDOpen2(nullptr, &kReadLogger, folder.c_str());
    if (!dvd) return false;
    unsigned char digest[16] = {};
    const bool ok = DVDDiscID(dvd, digest) == 0;
    DVDClose(dvd);
    if (!ok) return false;
    Fnv64 hash;
    hash.Add(digest, sizeof digest);
    *id = hash.h;
    return true;
  }
  std::string control = ControlFolder(folder);
  if (control.empty()) return false;
  struct Entry {
    std::string upper, name;
    uint64_t size;
  };
  std::vector<Entry> entries;
  if (DIR* dir = opendir(control.c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (!EndsWithNoCase(name, ".IFO") && !EndsWithNoCase(name, ".BUP") && !EndsWithNoCase(name, ".VOB")) continue;
      struct stat st{};
      if (stat((control + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      std::string upper = name;
      for (char& ch : upper) ch = char(toupper(static_cast<unsigned char>(ch)));
      entries.push_back({upper, name, uint64_t(st.st_size)});
    }
    closedir(dir);
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.upper < b.upper; });
  Fnv64 hash;
  for (const Entry& e : entries) {
    hash.Add(e.upper.data(), e.upper.size() + 1);
    hash.Add(&e.size, sizeof e.size);
  }
  // The control files' bytes, read no further than a control file can reach.
  constexpr size_t kMaxControlBytes = size_t(1) << 20;
  for (const Entry& e : entries) {
    if (e.upper != "VIDEO_TS.IFO" && e.upper != "VTS_01_0.IFO") continue;
    if (FILE* f = fopen((control + "/" + e.name).c_str(), "rb")) {
      std::vector<unsigned char> bytes(std::min<uint64_t>(e.size, kMaxControlBytes));
      size_t got = fread(bytes.data(), 1, bytes.size(), f);
      fclose(f);
      hash.Add(bytes.data(), got);
    }
  }
  *id = hash.h;
  return true;
}

std::unique_ptr<NavSession> NavSession::Open(const std::string& folder) {
  dvdnav_t* nav = nullptr;
  if (dvdnav_open2(&nav, nullptr, &kNavLogger, folder.c_str()) != DVDNAV_STATUS_OK || !nav) return nullptr;
  // Without its read-ahead cache: the library parses a navigation pack where it read it, and lengths
  // in the pack take it up to 130 KB past the pack's 2048 bytes; read into the session's own
  // buffer, that stays inside it (a cache chunk it may run past).
  dvdnav_set_readahead_flag(nav, 0);
  dvdnav_set_PGC_positioning_flag(nav, 1);
  std::unique_ptr<NavSession> s(new (std::nothrow) NavSession);
  if (s) s->buffer_.reset(new (std::nothrow) uint8_t[kBufferBytes]());
  if (!s || !s->buffer_) {
    dvdnav_close(nav);
    return nullptr;
  }
  s->nav_ = nav;
  return s;
}

NavSession::~NavSession() {
  if (nav_) dvdnav_close(nav_);
}

NavSession::Step NavSession::Read(uint8_t* out, bool holdMenuStills) {
  if (!held_.empty()) {
    Step step = held_.front();
    held_.erase(held_.begin());
    return step;
  }
  return Next(out, holdMenuStills);
}

NavSession::Step NavSession::Next(uint8_t* out, bool holdMenuStills) {
  Step step;
  int32_t event = 0, length = 0;
  uint8_t* block = buffer_.get();
  if (dvdnav_get_next_block(nav_, block, &event, &length) != DVDNAV_STATUS_OK) {
    step.event = Event::Error;
    return step;
  }
  switch (event) {
    case DVDNAV_BLOCK_OK:
      step.event = Event::Block;
      step.length = length > 0 && length <= 2048 ? length : 0;
      std::memcpy(out, block, size_t(step.length));
      break;
    case DVDNAV_STILL_FRAME:
      // 0xFF: held until told (timed stills pass at once, as ever).
      if (holdMenuStills && reinterpret_cast<dvdnav_still_event_t*>(block)->length == 0xFF &&
          !dvdnav_is_domain_vts(nav_) && Buttons() > 0) {
        step.event = Event::Still;
        break;
      }
      dvdnav_still_skip(nav_);  // no still timing here
      break;
    case DVDNAV_WAIT:
      dvdnav_wait_skip(nav_);
      break;
    case DVDNAV_AUDIO_STREAM_CHANGE:
      step.event = Event::AudioChange;
      step.stream = reinterpret_cast<dvdnav_audio_stream_change_event_t*>(block)->physical;
      break;
    case DVDNAV_SPU_STREAM_CHANGE:
      step.event = Event::SpuChange;
      step.stream = reinterpret_cast<dvdnav_spu_stream_change_event_t*>(block)->physical_wide;
      break;
    case DVDNAV_SPU_CLUT_CHANGE:
      step.event = Event::ClutChange;
      std::memcpy(step.clut, block, sizeof step.clut);
      break;
    case DVDNAV_NAV_PACKET:
      jumped_ = false;
      if (pci_t* pci = dvdnav_get_current_nav_pci(nav_)) {
        step.event = Event::NavPacket;
        step.vobuStart = pci->pci_gi.vobu_s_ptm;
        step.vobuEnd = pci->pci_gi.vobu_e_ptm;
      }
      break;
    case DVDNAV_CELL_CHANGE:
    case DVDNAV_VTS_CHANGE:
      step.event = Event::Moved;
      break;
    case DVDNAV_STOP:
      step.event = Event::Stop;
      break;
    default:
      break;
  }
  return step;
}

NavSession::Location NavSession::Where() {
  Location l;
  int32_t title = 0, part = 0;
  if (dvdnav_current_title_info(nav_, &title, &part) == DVDNAV_STATUS_OK && title > 0) {
    l.title = title;
    l.chapter = part;
  }
  if (dvdnav_is_domain_vts(nav_)) l.domain = 4;
  else if (dvdnav_is_domain_vtsm(nav_)) l.domain = 3;
  else if (dvdnav_is_domain_vmgm(nav_)) l.domain = 2;
  else if (dvdnav_is_domain_fp(nav_)) l.domain = 1;
  int64_t t = dvdnav_get_current_time(nav_);
  l.time = t > 0 ? t : 0;
  return l;
}

bool NavSession::PlayChapter(int title, int chapter) {
  const bool ok = dvdnav_part_play(nav_, title, chapter) == DVDNAV_STATUS_OK;
  if (ok) Jumped();
  return ok;
}
bool NavSession::PlayTitle(int title) {
  const bool ok = dvdnav_title_play(nav_, title) == DVDNAV_STATUS_OK;
  if (ok) Jumped();
  return ok;
}

void NavSession::Jumped() {
  jumped_ = true;
  held_.clear();
}

bool NavSession::TimeSearch(int64_t time90) {
  // The library searches from the cell it last read: after a jump it has not read yet (a title
  // played to its end, then played again) the search lands on the old place. It reads up to the
  // new place's first navigation packet first; what it tells on the way is kept for the reader.
  uint8_t scratch[2048];
  for (int i = 0; jumped_ && i < 64; ++i) {
    Step step = Next(scratch, false);
    if (step.event == Event::Error || step.event == Event::Stop) return false;
    if (step.event != Event::Block && step.event != Event::Other && step.event != Event::NavPacket)
      held_.push_back(step);
  }
  return dvdnav_time_search(nav_, uint64_t(time90)) == DVDNAV_STATUS_OK;
}
void NavSession::StopPlayback() { dvdnav_stop(nav_); }
void NavSession::StillOff() { dvdnav_still_skip(nav_); }

int NavSession::Chapters(int title) {
  int32_t n = 0;
  return dvdnav_get_number_of_parts(nav_, title, &n) == DVDNAV_STATUS_OK ? n : -1;
}

namespace {

// The library's chapter ends of a title and its duration. On failure it may free the list it
// handed out and still leave it in `times`: the list is the caller's only with a count.
uint32_t DescribeTitle(dvdnav_t* nav, int title, uint64_t** times, uint64_t* duration) {
  *times = nullptr;
  *duration = 0;
  const uint32_t n = dvdnav_describe_title_chapters(nav, title, times, duration);
  if (n == 0) {
    *times = nullptr;
    *duration = 0;
  }
  return n;
}

}  // namespace

int64_t NavSession::TitleDuration(int title) {
  uint64_t* times = nullptr;
  uint64_t duration = 0;
  DescribeTitle(nav_, title, &times, &duration);
  free(times);
  return int64_t(duration);
}

int64_t NavSession::ChapterStart(int title, int chapter) {
  uint64_t* times = nullptr;
  uint64_t duration = 0;
  uint32_t n = DescribeTitle(nav_, title, &times, &duration);
  int64_t start = 0;
  // The library lists where each chapter ends.
  if (times && chapter >= 2 && uint32_t(chapter - 2) < n) start = int64_t(times[chapter - 2]);
  free(times);
  return start;
}

uint32_t NavSession::Restrictions() {
  user_ops_t u = dvdnav_get_restrictions(nav_);
  const unsigned bits[] = {u.title_or_time_play, u.chapter_search_or_play, u.title_play, u.stop, u.go_up,
                           u.time_or_chapter_search, u.prev_or_top_pg_search, u.next_pg_search, u.forward_scan,
                           u.backward_scan, u.title_menu_call, u.root_menu_call, u.subpic_menu_call,
                           u.audio_menu_call, u.angle_menu_call, u.chapter_menu_call, u.resume,
                           u.button_select_or_activate, u.still_off, u.pause_on, u.audio_stream_change,
                           u.subpic_stream_change, u.angle_change, u.karaoke_audio_pres_mode_change,
                           u.video_pres_mode_change};
  uint32_t flags = 0;
  for (size_t i = 0; i < sizeof bits / sizeof bits[0]; ++i)
    if (bits[i]) flags |= 1u << i;
  return flags;
}

int NavSession::Buttons() {
  pci_t* pci = dvdnav_get_current_nav_pci(nav_);
  return pci ? pci->hli.hl_gi.btn_ns : 0;
}

int NavSession::CurrentButton() {
  int32_t button = 0;
  return Buttons() > 0 && dvdnav_get_current_highlight(nav_, &button) == DVDNAV_STATUS_OK ? button : 0;
}

bool NavSession::ButtonCommandRuns(const uint8_t bytes[8]) {
  uint64_t c = 0;
  for (int i = 0; i < 8; ++i) c = c << 8 | bytes[i];
  auto bits = [c](int start, int count) { return uint32_t((c >> (start - count + 1)) & ((1ull << count) - 1)); };
  const bool firstPlay = dvdnav_is_domain_fp(nav_), manager = dvdnav_is_domain_vmgm(nav_),
             setMenu = dvdnav_is_domain_vtsm(nav_), title = dvdnav_is_domain_vts(nav_);
  int32_t t = 0, pgc = 0, program = 0;
  if (dvdnav_current_title_program(nav_, &t, &pgc, &program) != DVDNAV_STATUS_OK) program = 0;
  // A link by sub-instruction: operations 4, 8, 14 and 15 are none (the library never ends them);
  // a move back from the first program (or a cell of it) stops on an assertion.
  auto subLink = [&](uint32_t op) { return op != 4 && op != 8 && op != 14 && op != 15 && !((op == 3 || op == 7) && program <= 1); };
  switch (c >> 61) {
    case 1:
      if (!bits(60, 1)) return bits(51, 4) == 1 ? subLink(bits(4, 5)) : bits(51, 4) != 5 || title;
      // Jumps the library runs only from some domains (it asserts on the others).
      switch (bits(51, 4)) {
        case 2: return manager || firstPlay;
        case 3:
        case 5: return setMenu || title;
        case 6:
          switch (bits(23, 2)) {
            case 0: return manager || setMenu;
            case 2: return bits(31, 8) ? manager || firstPlay : setMenu;
            default: return !title;
          }
        case 8: return title;
        default: return true;
      }
    case 2:
    case 3:
      return bits(51, 4) == 1 ? subLink(bits(4, 5)) : bits(51, 4) != 5 || title;
    case 4:
    case 5:
    case 6:
      return subLink(bits(4, 5));
    case 7:
      return false;
    default:
      return true;
  }
}

bool NavSession::ActivateButton() {
  pci_t* pci = dvdnav_get_current_nav_pci(nav_);
  if (!pci || pci->hli.hl_gi.btn_ns == 0) return false;
  // The button's command runs in the library: one it cannot run where it is is not pressed.
  int32_t button = 0;
  if (dvdnav_get_current_highlight(nav_, &button) == DVDNAV_STATUS_OK && button >= 1 && button <= 36 &&
      button <= pci->hli.hl_gi.btn_ns && !ButtonCommandRuns(pci->hli.btnit[button - 1].cmd.bytes))
    return false;
  return dvdnav_button_activate(nav_, pci) == DVDNAV_STATUS_OK;
}

bool NavSession::SelectButton(int button) {
  pci_t* pci = dvdnav_get_current_nav_pci(nav_);
  return pci && button >= 1 && button <= pci->hli.hl_gi.btn_ns &&
         dvdnav_button_select(nav_, pci, button) == DVDNAV_STATUS_OK;
}

bool NavSession::SelectRelativeButton(int direction) {
  pci_t* pci = dvdnav_get_current_nav_pci(nav_);
  if (!pci || pci->hli.hl_gi.btn_ns == 0) return false;
  switch (direction) {
    case 1: return dvdnav_upper_button_select(nav_, pci) == DVDNAV_STATUS_OK;
    case 2: return dvdnav_lower_button_select(nav_, pci) == DVDNAV_STATUS_OK;
    case 3: return dvdnav_left_button_select(nav_, pci) == DVDNAV_STATUS_OK;
    case 4: return dvdnav_right_button_select(nav_, pci) == DVDNAV_STATUS_OK;
    default: return false;
  }
}

bool NavSession::AudioStreamEnabled(int stream) {
  return stream >= 0 && stream < 8 && dvdnav_get_audio_logical_stream(nav_, uint8_t(stream)) >= 0;
}

bool NavSession::SubpictureStreamEnabled(int stream) {
  return stream >= 0 && stream < 32 && dvdnav_get_spu_logical_stream(nav_, uint8_t(stream)) >= 0;
}

bool NavSession::SelectAngle(int angle) { return dvdnav_angle_change(nav_, angle) == DVDNAV_STATUS_OK; }

namespace {

int LanguageCode(uint16_t lang) { return lang == 0xFFFF ? 0 : int(lang); }

}  // namespace

int NavSession::AudioLanguage(int stream) { return LanguageCode(dvdnav_audio_stream_to_lang(nav_, uint8_t(stream))); }
int NavSession::SubpictureLanguage(int stream) {
  return LanguageCode(dvdnav_spu_stream_to_lang(nav_, uint8_t(stream)));
}

int NavSession::RegionMask() {
  int32_t mask = 0;
  return dvdnav_get_region_mask(nav_, &mask) == DVDNAV_STATUS_OK ? int(mask) : 0;
}

void NavSession::Angles(int* current, int* count) {
  int32_t c = 1, n = 1;
  dvdnav_get_angle_info(nav_, &c, &n);
  *current = c > 0 ? c : 1;
  *count = n > 0 ? n : 1;
}

}  // namespace zrdvd
