// Fuzz target of the DVD playlist reader: the input is a playlist in its byte form, read into a
// model of two titles (three chapters, two audio streams, one subpicture stream each); a folder it
// names "loads" a model of one title. The selection read is written back as a playlist.
#include <cstddef>
#include <cstdint>

#include "filters/dvd_playlist.h"
#include "media/settings_backends.h"

namespace {

DvdTitleList MakeModel(int titles) {
  DvdTitleList list;
  for (int t = 0; t < titles; ++t) {
    CComPtr<CzrmmDVDTitle> title = DvdNewTitle();
    for (int c = 0; c < 3; ++c) {
      CComPtr<CzrmmDVDChapter> chapter = DvdNewChapter();
      chapter->m_title = title;
      title->m_chapters.push_back(chapter);
    }
    for (int a = 0; a < 2; ++a) {
      CComPtr<CzrmmDVDAudioStream> s = DvdNewAudioStream();
      s->m_title = title;
      title->m_audio.push_back(s);
    }
    CComPtr<CzrmmDVDSubpictureStream> sub = DvdNewSubpictureStream();
    sub->m_title = title;
    title->m_subpictures.push_back(sub);
    list.push_back(title);
  }
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DvdTitleList titles = MakeModel(2);
  std::u16string folder;
  BSTR text = SysAllocStringByteLen(reinterpret_cast<const char*>(data), UINT(size));
  CSerializeBSTR in;
  if (text && SUCCEEDED(in.SetBSTR(text))) {
    DvdReadPlaylist(in, titles, [&](LPCWSTR f) {
      folder = f;
      DvdReleaseTitles(&titles);
      titles = MakeModel(1);
      return S_OK;
    });
  }
  SysFreeString(text);
  CSerializeBSTR out;
  if (SUCCEEDED(out.SetTextA(nullptr))) DvdWritePlaylist(out, folder, titles);
  DvdReleaseTitles(&titles);
  return 0;
}
