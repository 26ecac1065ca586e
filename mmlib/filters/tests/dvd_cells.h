// The reference stream of a DVD source's selection: the sectors of the selected chapters' cells
// cut from the title set's first video object file, for ffprobe to count.
#pragma once

#include <string>

#include "ff_support.h"
#include "filters/dvd_source.h"

namespace dvdtest {

// Writes the cells of `source`'s selected chapters, read from `folder`'s VTS_01_1.VOB, to `path`.
inline void WriteSelectedCells(CzrmmDVDSourceFilter* source, const std::string& folder, const std::string& path) {
  std::string vob = fftest::ReadFile(folder + "/VTS_01_1.VOB"), cells;
  CAutoLock state(&source->GetTitles()[0]->m_link->lock);
  for (auto& t : source->GetTitles())
    for (auto& c : t->m_chapters)
      if (c->m_selected)
        for (const CzrmmDVDCell& k : c->m_cells)
          cells.append(vob, size_t(k.m_first) * 2048, size_t(k.m_last - k.m_first + 1) * 2048);
  fftest::WriteFile(path, cells);
}

}  // namespace dvdtest
