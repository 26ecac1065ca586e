// Writing and reading DVD playlists over the selection held by the title objects.
#include "filters/dvd_playlist.h"

#include <string>

namespace {

// The list position + 1 of the first selected stream, 0 for none.
template <class T>
int SelectedNumber(const std::vector<CComPtr<T>>& list) {
  // If several streams are marked, the lowest position wins: with the second and third selected
  // the result is 2.
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i]->m_selected) return int(i) + 1;
  return 0;
}

// Number n selects the stream at list position n - 1 only (none for 0 or a number past the list).
template <class T>
void SelectNumber(const std::vector<CComPtr<T>>& list, LONG n) {
  for (size_t i = 0; i < list.size(); ++i) list[i]->m_selected = n >= 1 && size_t(n - 1) == i;
}

std::u16string Number(long n) {
  // Digits and a minus sign are plain ASCII, so widening each character is a complete conversion.
  std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

const CSerializeAttribute* Attribute(const CSerializeTag& tag, LPCWSTR name) {
  const CSerializeAttribute* a = tag.FindAttribute(name);
  // A missing attribute and one without a value look the same to callers, which then apply their
  // default.
  return a && a->HasValue() ? a : nullptr;
}

// A tag that cannot be read (S_FALSE) ends the element being read; other failures end it all.
HRESULT ReadTitle(CSerialize& s, CzrmmDVDTitle* title) {
  // The reference follows the reader: after each ReadTag it shows the new tag. The title's own
  // attributes must therefore be taken before the loop starts.
  const CSerializeTag& tag = s.CurrentTag();
  // A null title stands for a number the disc does not have. Its element is still read to the end,
  // so the reader stays in step.
  if (title) {
    if (const CSerializeAttribute* a = Attribute(tag, u"audio"))
      SelectNumber(title->m_audio, settings_text::ParseDecimal(a->Value()));
    if (const CSerializeAttribute* a = Attribute(tag, u"subpicture"))
      SelectNumber(title->m_subpictures, settings_text::ParseDecimal(a->Value()));
  }
  for (;;) {
    HRESULT hr = s.ReadTag();
    if (hr != S_OK) return hr;
    if (tag.Is(CSerializeTag::kEnd, u"TITLE")) return S_OK;
    if (tag.Is(CSerializeTag::kEmpty, u"CHAPTER")) {
      const CSerializeAttribute* value = Attribute(tag, u"value");
      const LONG n = value ? settings_text::ParseDecimal(value->Value()) : 0;
      // Numbers start at 1. With 12 chapters, 12 reaches index 11, while 0 and 13 are ignored.
      if (title && n >= 1 && size_t(n) <= title->m_chapters.size()) {
        const CSerializeAttribute* selected = Attribute(tag, u"selected");
        // A listed chapter without this attribute counts as selected; a chapter not listed keeps
        // the cleared state.
        title->m_chapters[size_t(n - 1)]->m_selected = !selected || settings_text::ParseBool(selected->Value());
      }
    } else if (tag.GetKind() == CSerializeTag::kStart) {
      // The name is copied because skipping reads further tags into the same tag object.
      std::u16string name = tag.Name();
      if ((hr = s.SkipElement(name.c_str())) != S_OK) return hr;
    }
  }
}

HRESULT ReadFolder(CSerialize& s, DvdTitleList& titles, const std::function<HRESULT(LPCWSTR)>& setDirectory) {
  const CSerializeTag& tag = s.CurrentTag();
  if (const CSerializeAttribute* folder = Attribute(tag, u"value")) {
    std::u16string path = folder->Value();
    // Called before any title is read. The list's size is checked anew for each title, so titles
    // the callback puts in are found.
    HRESULT hr = setDirectory(path.c_str());
    if (FAILED(hr)) return hr;
  }
  for (;;) {
    HRESULT hr = s.ReadTag();
    if (hr != S_OK) return hr;
    if (tag.Is(CSerializeTag::kEnd, u"DVD")) return S_OK;
    if (tag.Is(CSerializeTag::kStart, u"TITLE")) {
      const CSerializeAttribute* value = Attribute(tag, u"value");
      const LONG n = value ? settings_text::ParseDecimal(value->Value()) : 0;
      CzrmmDVDTitle* title = n >= 1 && size_t(n) <= titles.size() ? titles[size_t(n - 1)].p : nullptr;
      hr = ReadTitle(s, title);
      if (FAILED(hr)) return hr;
    } else if (tag.GetKind() == CSerializeTag::kStart) {
      std::u16string name = tag.Name();
      if ((hr = s.SkipElement(name.c_str())) != S_OK) return hr;
    }
  }
}

}  // namespace

// Sets the starting point the reader builds on: no chapters, the first audio stream and no
// subpicture. Attributes missing from a playlist leave these values standing.
void DvdClearSelection(const DvdTitleList& titles) {
  for (const auto& t : titles) {
    for (const auto& c : t->m_chapters) c->m_selected = false;
    SelectNumber(t->m_audio, 1);
    SelectNumber(t->m_subpictures, 0);
  }
}

HRESULT DvdWritePlaylist(CSerialize& s, const std::u16string& folder, const DvdTitleList& titles) {
  HRESULT hr = s.WriteStringA("<ZDVP version=\"2\">\r\n");
  if (FAILED(hr)) return hr;
  std::u16string line;
  try {
    if (folder.empty()) {
      line = u"<DVD>\r\n";
    } else {
      // The reader takes no escapes: a folder with double quotes is written in single ones.
      const bool doubles = folder.find(u'"') != std::u16string::npos;
      // With both kinds of quotes in the path neither can enclose it, so writing fails; the root's
      // opening line has already been written by then.
      if (doubles && folder.find(u'\'') != std::u16string::npos) return E_INVALIDARG;
      const char16_t quote = doubles ? u'\'' : u'"';
      line = u"<DVD value=" + std::u16string(1, quote) + folder + quote + u">\r\n";
    }
    if (FAILED(hr = s.WriteString(line.c_str()))) return hr;
    for (size_t t = 0; t < titles.size(); ++t) {
      const CzrmmDVDTitle& title = *titles[t];
      // The first title with its second audio stream and no subpicture is written as value 1,
      // audio 2, subpicture 0.
      line = u"<TITLE value=\"" + Number(long(t) + 1) + u"\" audio=\"" + Number(SelectedNumber(title.m_audio)) +
             u"\" subpicture=\"" + Number(SelectedNumber(title.m_subpictures)) + u"\">\r\n";
      if (FAILED(hr = s.WriteString(line.c_str()))) return hr;
      for (size_t c = 0; c < title.m_chapters.size(); ++c) {
        // Unselected chapters are written too, so the list shows every chapter with its state.
        line = u"<CHAPTER value=\"" + Number(long(c) + 1) + u"\" selected=\"" +
               (title.m_chapters[c]->m_selected ? u"true" : u"false") + u"\"/>\r\n";
        if (FAILED(hr = s.WriteString(line.c_str()))) return hr;
      }
      if (FAILED(hr = s.WriteString(u"</TITLE>\r\n"))) return hr;
    }
  } catch (const std::bad_alloc&) {
    // Building the lines can throw; callers get an error code instead.
    return E_OUTOFMEMORY;
  }
  if (FAILED(hr = s.WriteString(u"</DVD>\r\n"))) return hr;
  return s.WriteString(u"</ZDVP>\r\n");
}

HRESULT DvdReadPlaylist(CSerialize& s, DvdTitleList& titles, const std::function<HRESULT(LPCWSTR)>& setDirectory) {
  // Done before the input is looked at, so the old selection is lost even when reading fails.
  DvdClearSelection(titles);
  HRESULT hr = s.BeginRead(u"ZDVP", 2);
  if (hr == S_FALSE) {
    // A root without a version, or a newer one, is a playlist that asks for nothing.
    const CSerializeTag& root = s.CurrentTag();
    // S_FALSE is left for input whose root is something else altogether.
    return root.Is(CSerializeTag::kStart, u"ZDVP") || root.Is(CSerializeTag::kEmpty, u"ZDVP") ? S_OK : S_FALSE;
  }
  try {
    // The tag BeginRead stopped at is examined before the next is fetched. Several folder elements
    // are handled in turn, and only a failure in one ends the reading early.
    while (hr == S_OK) {
      if (s.CurrentTag().Is(CSerializeTag::kStart, u"DVD")) {
        HRESULT r = ReadFolder(s, titles, setDirectory);
        if (FAILED(r)) return r;
      }
      hr = s.NextTag(u"ZDVP");
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // The S_FALSE that ends the loop is the normal end of the list and is reported as success.
  return FAILED(hr) ? hr : S_OK;
}
