// Fuzz target of the navigator's path on a damaged folder: the input is split into a folder as
// the structure target splits it (each navigation file a 32-bit big-endian length and its bytes:
// "VIDEO_TS.IFO", "VTS_01_0.IFO", the rest "VTS_01_1.VOB"). What passes the library's check is
// opened by the navigation library, played from the first-play chain and from each title's
// chapters for a few hundred blocks, and asked for its titles, chapters and streams.
#include <win32/text.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "dvd_fuzz_folder.h"
#include "dvd_nav.h"
#include "filters/dvd_check.h"

namespace {

const std::string& Folder() { return dvdfuzz::Folder("dvd_navigator_fuzz"); }

using dvdfuzz::Take;

void Write(const std::string& name, const std::string& bytes) { dvdfuzz::Write(Folder(), name, bytes); }

// Reads up to `steps` blocks and events, as the navigator's streaming thread does.
void Play(zrdvd::NavSession& nav, int steps) {
  static uint8_t block[2048 * 8];
  for (int i = 0; i < steps; ++i) {
    zrdvd::NavSession::Step step = nav.Read(block);
    if (step.event == zrdvd::NavSession::Event::Stop || step.event == zrdvd::NavSession::Event::Error) return;
    if (step.event == zrdvd::NavSession::Event::NavPacket) {
      nav.Buttons();
      nav.CurrentButton();
    }
  }
  nav.Where();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Write("VIDEO_TS.IFO", Take(data, size, false));
  Write("VTS_01_0.IFO", Take(data, size, false));
  Write("VTS_01_1.VOB", Take(data, size, true));
  std::u16string cause;
  if (FAILED(DvdCheckDisc(win32::Utf8ToUtf16(Folder()).c_str(), &cause))) {
    if (cause.empty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  zrdvd::DiscInfo info;
  if (!zrdvd::ReadDiscInfo(Folder(), &info)) return 0;
  std::unique_ptr<zrdvd::NavSession> nav = zrdvd::NavSession::Open(Folder());
  if (!nav) return 0;
  Play(*nav, 300);
  for (int title = 1; title <= info.titles && title <= 3; ++title) {
    const int chapters = nav->Chapters(title);
    nav->TitleDuration(title);
    for (int chapter = 1; chapter <= chapters && chapter <= 3; ++chapter) {
      nav->ChapterStart(title, chapter);
      if (nav->PlayChapter(title, chapter)) Play(*nav, 100);
    }
    if (nav->PlayTitle(title)) {
      Play(*nav, 50);
      nav->AudioLanguage(0);
      nav->SubpictureLanguage(0);
      nav->AudioStreamEnabled(0);
      nav->SubpictureStreamEnabled(0);
      nav->Restrictions();
      if (nav->TimeSearch(90000)) Play(*nav, 50);
    }
  }
  return 0;
}
