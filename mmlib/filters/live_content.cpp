// Content sniffing and playlist references of the live URL source.
#include "filters/live_content.h"

#include <cstring>

namespace live {

namespace {

// Turns the first bytes, the MIME type and the text of a download into a media subtype and, for a
// playlist, into the address to open next. The public functions hold no state: a subtype from
// SniffSubtype or MimeSubtype goes through PlaylistKind, the kind and the text go to
// PlaylistReference, and WidenReference makes the result UTF-16. The three parsers stop at the
// first entry that fits and return an empty string when there is none. They work on a pointer and
// a length, so the text needs no closing NUL.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Whether text[at..] begins with the lower-case word, in any case.
bool StartsWithNoCase(const char* text, size_t n, size_t at, const char* word) {
  size_t len = std::strlen(word);
  // Needs at <= n: the subtraction is unsigned and would wrap to a huge value otherwise.
  if (n - at < len) return false;
  for (size_t i = 0; i < len; ++i)
    if (Lower(text[at + i]) != word[i]) return false;
  return true;
}

std::string TrimBlanks(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

std::string M3uReference(const char* t, size_t n) {
  size_t at = 0;
  while (at < n) {
    while (at < n && IsSpace(t[at])) ++at;
    if (at >= n) break;
    // A blank does not end the line, so a reference with spaces in it stays whole; a tab or a line
    // end does.
    size_t end = at;
    while (end < n && (t[end] == ' ' || !IsSpace(t[end]))) ++end;
    if (t[at] != '#') return TrimBlanks(std::string(t + at, end - at));
    at = end;
  }
  return {};
}

std::string PlsReference(const char* t, size_t n) {
  size_t at = 0;
  while (at < n) {
    while (at < n && IsSpace(t[at])) ++at;
    size_t end = at;
    while (end < n && !IsLineEnd(t[end])) ++end;
    if (StartsWithNoCase(t, end, at, "file1")) {
      size_t p = at + 5;
      while (p < end && IsSpace(t[p])) ++p;
      if (p < end && t[p] == '=') {
        ++p;
        while (p < end && IsSpace(t[p])) ++p;
        return TrimBlanks(std::string(t + p, end - p));
      }
    }
    at = end;
  }
  return {};
}

std::string AsxReference(const char* t, size_t n) {
  for (size_t at = 0; at < n; ++at) {
    if (t[at] != '<') continue;
    size_t p = at + 1;
    while (p < n && IsSpace(t[p])) ++p;
    if (StartsWithNoCase(t, n, p, "entryref")) {
      p += 8;
    } else if (StartsWithNoCase(t, n, p, "ref")) {
      p += 3;
    } else {
      continue;
    }
    // White space must follow the tag name, so "<refs" does not count as "<ref". The href has to
    // be the tag's first attribute.
    if (p >= n || !IsSpace(t[p])) continue;
    while (p < n && IsSpace(t[p])) ++p;
    if (!StartsWithNoCase(t, n, p, "href")) continue;
    p += 4;
    while (p < n && IsSpace(t[p])) ++p;
    if (p >= n || t[p] != '=') continue;
    ++p;
    while (p < n && IsSpace(t[p])) ++p;
    if (p < n && (t[p] == '"' || t[p] == '\'')) {
      const char quote = t[p++];
      // Without the closing quote the value runs to the end of the text.
      size_t end = p;
      while (end < n && t[end] != quote) ++end;
      return std::string(t + p, end - p);
    }
    size_t end = p;
    while (end < n && t[end] != '>') ++end;
    return std::string(t + p, end - p);
  }
  return {};
}

}  // namespace

GUID SniffSubtype(const BYTE* bytes, size_t n, bool icyAnswer) {
  // The server's ICY answer decides even when there are no bytes. The length tests come before
  // each memcmp so that a short start is not read past its end.
  if (icyAnswer || (bytes && n > 6 && std::memcmp(bytes, "ICY 200", 7) == 0)) return MEDIASUBTYPE_MPEG1Audio;
  if (!bytes) return GUID_NULL;
  if (n > 3 && std::memcmp(bytes, "OggS", 4) == 0) return kSubtypeOgg;
  if (n > 3 && std::memcmp(bytes, "<ASX", 4) == 0) return kSubtypeAsx;
  return GUID_NULL;
}

GUID MimeSubtype(const char* mime) {
  struct Row {
    const char* mime;
    const GUID* subtype;
  };
  static const Row kRows[] = {
      {"video/avi", &MEDIASUBTYPE_Avi},
      {"video/msvideo", &MEDIASUBTYPE_Avi},
      {"video/x-msvideo", &MEDIASUBTYPE_Avi},
      {"video/mpeg", &MEDIASUBTYPE_MPEG1System},
      {"video/x-mpeg", &MEDIASUBTYPE_MPEG1System},
      {"audio/mpeg", &MEDIASUBTYPE_MPEG1Audio},
      {"audio/x-mpeg", &MEDIASUBTYPE_MPEG1Audio},
      {"audio/mp3", &MEDIASUBTYPE_MPEG1Audio},
      {"audio/x-mp3", &MEDIASUBTYPE_MPEG1Audio},
      {"audio/x-ms-asf", &kSubtypeAsf},
      {"audio/x-ms-wma", &kSubtypeAsf},
      {"video/x-ms-asf", &kSubtypeAsf},
      {"video/x-ms-wmv", &kSubtypeAsf},
      {"audio/wav", &MEDIASUBTYPE_WAVE},
      {"audio/x-wav", &MEDIASUBTYPE_WAVE},
      {"video/quicktime", &MEDIASUBTYPE_QTMovie},
      {"audio/mid", &kSubtypeMidi},
      {"audio/midi", &kSubtypeMidi},
      {"audio/x-mid", &kSubtypeMidi},
      {"audio/x-midi", &kSubtypeMidi},
      {"application/ogg", &kSubtypeOgg},
      {"audio/m3u", &kSubtypeM3u},
      {"audio/mpegurl", &kSubtypeM3u},
      {"audio/x-mpegurl", &kSubtypeM3u},
      {"audio/scpls", &kSubtypePls},
      {"audio/x-scpls", &kSubtypePls},
  };
  if (!mime) return GUID_NULL;
  for (const Row& r : kRows)
    if (std::strcmp(mime, r.mime) == 0) return *r.subtype;
  return GUID_NULL;
}

Playlist PlaylistKind(REFGUID subtype) {
  if (IsEqualGUID(subtype, kSubtypeM3u) || IsEqualGUID(subtype, kSubtypeM3u2)) return Playlist::M3u;
  if (IsEqualGUID(subtype, kSubtypePls)) return Playlist::Pls;
  if (IsEqualGUID(subtype, kSubtypeAsx)) return Playlist::Asx;
  return Playlist::None;
}

std::string PlaylistReference(Playlist kind, const char* text, size_t n) {
  if (!text) return {};
  if (n > kMaxPlaylistText) n = kMaxPlaylistText;
  // The text ends at its first NUL, as an 8-bit string would.
  n = strnlen(text, n);
  switch (kind) {
    case Playlist::M3u: return M3uReference(text, n);
    case Playlist::Pls: return PlsReference(text, n);
    case Playlist::Asx: return AsxReference(text, n);
    case Playlist::None: break;
  }
  return {};
}

std::u16string WidenReference(const std::string& text) {
  std::u16string out;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    unsigned c = s[i];
    // The lead byte gives the sequence length; 0 marks a byte that cannot start one, such as a
    // stray continuation byte.
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    char32_t cp = 0;
    bool ok = len != 0 && i + len <= n;
    if (ok) {
      cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
      for (size_t k = 1; k < len && ok; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) ok = false;
        cp = (cp << 6) | (s[i + k] & 0x3F);
      }
      // Smallest code point for each length, indexed by len. It refuses overlong forms: C0 AF
      // decodes to 0x2F, below 0x80, so the two bytes come out as U+00C0 and U+00AF.
      static const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      if (ok && (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    }
    if (!ok) {
      // Only one byte is used up, so a valid sequence right after a broken one is still decoded.
      out.push_back(char16_t(c));
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      // Surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and whose lower ten
      // bits 0x200 give DE00.
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
    i += len;
  }
  return out;
}

}  // namespace live
