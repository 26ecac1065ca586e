// Fuzz target of the navigator's path on a disc whose navigation commands are mutated: a small
// menu disc is made once by ffmpeg and dvdauthor (the first-play chain, a title menu, a set's root
// menu and two titles, each with pre- and post-commands); the input's 8-byte records replace its
// commands in order (the first-play chain's, the manager's menus', the set's titles' and menus'),
// in VIDEO_TS.IFO and VTS_01_0.IFO and their backups alike. What passes the library's check is
// opened by the navigation library and played from the first play and from each title.
#include <win32/text.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dvd_fuzz_folder.h"
#include "dvd_nav.h"
#include "filters/dvd_check.h"

namespace {

const std::string& Folder() { return dvdfuzz::Folder("dvd_vm_command_fuzz"); }

struct Disc {
  bool made = false;
  std::string vmg, vts;                          // the pristine navigation files
  std::vector<std::pair<bool, size_t>> slots;    // each command: in the title set's file, where
};

std::string ReadAll(const std::string& path) {
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

size_t Be(const std::string& b, size_t at, int n) {
  size_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | (at + size_t(i) < b.size() ? (unsigned char)b[at + size_t(i)] : 0);
  return v;
}

// The commands of the chain at `pgc`.
void AddChain(const std::string& b, bool vts, size_t pgc, Disc* disc) {
  const size_t table = Be(b, pgc + 0xE4, 2);
  if (!table) return;
  const size_t at = pgc + table, count = Be(b, at, 2) + Be(b, at + 2, 2) + Be(b, at + 4, 2);
  for (size_t k = 0; k < count && at + 16 + 8 * k <= b.size(); ++k) disc->slots.push_back({vts, at + 8 + 8 * k});
}

// The chains of a table of program chains at `at`.
void AddChains(const std::string& b, bool vts, size_t at, Disc* disc) {
  for (size_t i = 0, n = Be(b, at, 2); i < n && i < 16; ++i) AddChain(b, vts, at + Be(b, at + 8 + 8 * i + 4, 4), disc);
}

// The chains of a menu table (its languages' chain tables) at sector `sector`.
void AddMenus(const std::string& b, bool vts, size_t sector, Disc* disc) {
  if (!sector) return;
  const size_t at = sector * 2048;
  for (size_t i = 0, n = Be(b, at, 2); i < n && i < 4; ++i) AddChains(b, vts, at + Be(b, at + 8 + 8 * i + 4, 4), disc);
}

const Disc& MadeDisc() {
  static Disc disc;
  static bool tried = false;
  if (tried) return disc;
  tried = true;
  const std::string work = Folder() + "/work";
  const std::string script =
      "mkdir -p '" + work + "' && cd '" + work + "' && ffmpeg -nostdin -v error -y -f lavfi -i "
      "testsrc=size=352x288:rate=25:duration=0.4 -f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.4 "
      "-target pal-dvd -s 352x288 -b:v 400k -g 5 -ac 2 t.mpg && printf '%s' '<dvdauthor dest=\"disc\"><vmgm>"
      "<fpc>g1=1; g2=2; jump vmgm menu 1;</fpc><menus><pgc entry=\"title\"><pre>g3=3;</pre><vob file=\"t.mpg\"/>"
      "<post>g4=4; jump title 1;</post></pgc></menus></vmgm><titleset><menus><pgc entry=\"root\"><pre>g5=5;</pre>"
      "<vob file=\"t.mpg\"/><post>jump title 2;</post></pgc></menus><titles><pgc><pre>g6=6;</pre>"
      "<vob file=\"t.mpg\" chapters=\"0,0.2\"/><post>g7=7; call vmgm menu 1;</post></pgc><pgc><pre>g8=8;</pre>"
      "<vob file=\"t.mpg\"/><post>call menu;</post></pgc></titles></titleset></dvdauthor>' >disc.xml && "
      "VIDEO_FORMAT=PAL dvdauthor -x disc.xml >/dev/null 2>&1 && cp disc/VIDEO_TS/* '" + Folder() + "'/";
  if (std::system(script.c_str()) != 0) return disc;
  disc.vmg = ReadAll(Folder() + "/VIDEO_TS.IFO");
  disc.vts = ReadAll(Folder() + "/VTS_01_0.IFO");
  if (disc.vmg.size() < 2048 || disc.vts.size() < 2048) return disc;
  AddChain(disc.vmg, false, Be(disc.vmg, 0x84, 4), &disc);
  AddMenus(disc.vmg, false, Be(disc.vmg, 0xC8, 4), &disc);
  if (const size_t pgcit = Be(disc.vts, 0xCC, 4)) AddChains(disc.vts, true, pgcit * 2048, &disc);
  AddMenus(disc.vts, true, Be(disc.vts, 0xD0, 4), &disc);
  disc.made = !disc.slots.empty();
  return disc;
}

void Play(zrdvd::NavSession& nav, int steps) {
  static uint8_t block[2048 * 8];
  for (int i = 0; i < steps; ++i) {
    zrdvd::NavSession::Step step = nav.Read(block);
    if (step.event == zrdvd::NavSession::Event::Stop || step.event == zrdvd::NavSession::Event::Error) return;
  }
  nav.Where();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const Disc& disc = MadeDisc();
  if (!disc.made) return 0;
  std::string vmg = disc.vmg, vts = disc.vts;
  for (size_t k = 0; k < disc.slots.size() && 8 * k + 8 <= size; ++k) {
    std::string& file = disc.slots[k].first ? vts : vmg;
    file.replace(disc.slots[k].second, 8, reinterpret_cast<const char*>(data + 8 * k), 8);
  }
  dvdfuzz::Write(Folder(), "VIDEO_TS.IFO", vmg);
  dvdfuzz::Write(Folder(), "VIDEO_TS.BUP", vmg);
  dvdfuzz::Write(Folder(), "VTS_01_0.IFO", vts);
  dvdfuzz::Write(Folder(), "VTS_01_0.BUP", vts);
  std::u16string cause;
  if (FAILED(DvdCheckDisc(win32::Utf8ToUtf16(Folder()).c_str(), &cause))) {
    if (cause.empty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  std::unique_ptr<zrdvd::NavSession> nav = zrdvd::NavSession::Open(Folder());
  if (!nav) return 0;
  Play(*nav, 400);
  for (int title = 1; title <= 2; ++title)
    if (nav->PlayTitle(title)) Play(*nav, 200);
  return 0;
}
