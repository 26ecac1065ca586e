// libFuzzer target of the DVD structure's stored record (a DVD task of the tasks file): a record
// that loads has selections within its own lists and a current title within its titles, stores,
// and loads again to the same bytes.
#include <cstddef>
#include <cstdint>

#include "core/fuzz/fuzz_archive.h"
#include "engine/dvd_struct.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SmartPtr<CQVCONVDVDStructRoot> root(new CQVCONVDVDStructRootDummy);
  if (!zrfuzz::Load(*root, data, size)) return 0;
  zrfuzz::Check(root->GetCurrentTitle() >= -1 && root->GetCurrentTitle() < root->GetTitleCount(), "current title");
  // Every title needs 20 bytes at the least, every chapter 12.
  zrfuzz::Check(static_cast<size_t>(root->GetTitleCount()) * 20 <= size, "no more titles than the bytes hold");
  for (int t = 0; t < root->GetTitleCount(); ++t) {
    SmartPtr<CQVCONVDVDStructTitle> title = root->GetTitle(t);
    zrfuzz::Check(title->GetSelectedAudioTrack() >= -1 && title->GetSelectedAudioTrack() < title->GetAudioTrackCount(),
                  "selected audio track");
    zrfuzz::Check(title->GetSelectedSubtitles() >= -1 && title->GetSelectedSubtitles() < title->GetSubtitlesCount(),
                  "selected subtitles");
    zrfuzz::Check(static_cast<size_t>(title->GetChapterCount()) * 12 <= size, "no more chapters than the bytes hold");
    title->GetDuration();
  }
  int lastTitle = 0, lastChapter = 0;
  root->FindLastSelectedChapter(lastTitle, lastChapter);
  // Choosing the current title's first track matches it in every other title.
  if (root->HasCurrentTitle() && root->GetTitle(root->GetCurrentTitle())->GetAudioTrackCount() > 0)
    root->SelectAudioTrack(0);
  std::vector<BYTE> stored = zrfuzz::Store(*root);
  SmartPtr<CQVCONVDVDStructRoot> again(new CQVCONVDVDStructRootDummy);
  zrfuzz::Check(zrfuzz::Load(*again, stored), "a stored record loads");
  zrfuzz::Check(zrfuzz::Store(*again) == stored, "and stores the same bytes");
  return 0;
}
