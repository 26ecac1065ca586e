// A DVD title model made in memory: titles of given chapter counts (1 s each), two audio streams
// (the first selected) and one subpicture stream each. For the playlist tests and fuzz target.
#pragma once

#include <initializer_list>

#include "filters/dvd_structure.h"

namespace dvdtest {

// A model of `chapters` per title (1 s each), two audio streams and one subpicture stream each.
inline DvdTitleList MakeModel(std::initializer_list<int> chapters) {
  DvdTitleList titles;
  for (int n : chapters) {
    CComPtr<CzrmmDVDTitle> t = DvdNewTitle();
    t->m_number = DWORD(titles.size() + 1);
    for (int c = 0; c < n; ++c) {
      CComPtr<CzrmmDVDChapter> chapter = DvdNewChapter();
      chapter->m_number = DWORD(c + 1);
      chapter->m_title = t;
      chapter->m_duration = 10000000;
      t->m_chapters.push_back(chapter);
    }
    for (int a = 0; a < 2; ++a) {
      CComPtr<CzrmmDVDAudioStream> s = DvdNewAudioStream();
      s->m_title = t;
      s->m_position = DWORD(a);
      s->m_selected = a == 0;
      t->m_audio.push_back(s);
    }
    CComPtr<CzrmmDVDSubpictureStream> sub = DvdNewSubpictureStream();
    sub->m_title = t;
    t->m_subpictures.push_back(sub);
    titles.push_back(t);
  }
  return titles;
}

}  // namespace dvdtest
