// Reading the structure of a DVD-Video folder of 99 tiny titles (made with ffmpeg and dvdauthor,
// or the VIDEO_TS folder named on the command line): the median time of a whole load.
//   dvd_structure_bench [folder] [runs]
#include <win32/text.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dvd_disc.h"
#include "filters/dvd_structure.h"

int main(int argc, char** argv) {
  std::string folder = argc > 1 ? argv[1] : "";
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
  std::string made;
  if (folder.empty()) {
    char pattern[] = "/tmp/dvd_structure_bench.XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    made = pattern;
    folder = dvdtest::MakeManyTitlesDvdFolder(made);
    if (folder.empty()) {
      std::fprintf(stderr, "ffmpeg or dvdauthor failed\n");
      return 1;
    }
  }
  const std::u16string path = win32::Utf8ToUtf16(folder + "/");
  auto link = std::make_shared<CzrmmDVDModelLink>();
  std::vector<double> ms;
  size_t titles = 0;
  for (int i = 0; i <= runs; ++i) {
    DvdTitleList list;
    auto start = std::chrono::steady_clock::now();
    HRESULT hr = DvdLoadVideoManager(path.c_str(), link, &list);
    auto end = std::chrono::steady_clock::now();
    if (FAILED(hr)) {
      std::fprintf(stderr, "load failed: 0x%08X\n", unsigned(hr));
      return 1;
    }
    titles = list.size();
    DvdReleaseTitles(&list);
    if (i) ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());  // the first warms the cache
  }
  std::sort(ms.begin(), ms.end());
  std::printf("dvd structure: %zu titles, median %.2f ms, best %.2f ms over %d loads\n", titles, ms[ms.size() / 2],
              ms.front(), runs);
  if (!made.empty()) std::system(("rm -rf '" + made + "'").c_str());
  return 0;
}
