// Content sniffing: the MIME type that a buffer's first bytes show.
#include <cstring>
#include <string>

#include <objbase.h>
#include <urlmon.h>

namespace {

struct Signature {
  const char* bytes;
  // Given explicitly because some patterns contain zero bytes: strlen would see 3 bytes in "II*\0"
  // and none in the MPEG entries.
  size_t length;
  size_t offset;
  const char16_t* mime;
};

// Checked in order; the first match wins.
const Signature kSignatures[] = {
    {"GIF87a", 6, 0, u"image/gif"},
    {"GIF89a", 6, 0, u"image/gif"},
    {"\xFF\xD8\xFF", 3, 0, u"image/pjpeg"},
    {"\x89PNG\r\n\x1A\n", 8, 0, u"image/x-png"},
    {"BM", 2, 0, u"image/bmp"},
    {"II*\0", 4, 0, u"image/tiff"},
    {"MM\0*", 4, 0, u"image/tiff"},
    {"%PDF-", 5, 0, u"application/pdf"},
    {"%!", 2, 0, u"application/postscript"},
    {"PK\x03\x04", 4, 0, u"application/x-zip-compressed"},
    {"\x1F\x8B", 2, 0, u"application/x-gzip-compressed"},
    {"MZ", 2, 0, u"application/x-msdownload"},
    {"\xCA\xFE\xBA\xBE", 4, 0, u"application/java"},
    {".snd", 4, 0, u"audio/basic"},
    {"MThd", 4, 0, u"audio/mid"},
    {"\0\0\x01\xBA", 4, 0, u"video/mpeg"},
    {"\0\0\x01\xB3", 4, 0, u"video/mpeg"},
};

// A RIFF file starts with its tag, a 4-byte size and then the form type at offset 8. The size is
// not checked, and 12 bytes are the least that hold all three.
bool Riff(const BYTE* p, size_t n, const char* form) {
  return n >= 12 && std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, form, 4) == 0;
}

// Only the buffer's letters are lowered, so text must already be lower case. The buffer needs no
// terminator, since n bounds every read.
bool StartsWithNoCase(const BYTE* p, size_t n, const char* text) {
  size_t len = std::strlen(text);
  if (n < len) return false;
  for (size_t i = 0; i < len; ++i) {
    char c = char(p[i]);
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != text[i]) return false;
  }
  return true;
}

// Goes from the most specific test to the least: containers, fixed signatures, markup, then plain
// text or binary. The result is never null and points to a static literal, so nobody frees it.
const char16_t* Sniff(const BYTE* p, size_t n) {
  if (Riff(p, n, "WAVE")) return u"audio/wav";
  if (Riff(p, n, "AVI ")) return u"video/avi";
  if (n >= 12 && std::memcmp(p, "FORM", 4) == 0 && std::memcmp(p + 8, "AIFF", 4) == 0) return u"audio/x-aiff";
  for (const Signature& s : kSignatures)
    if (n >= s.offset + s.length && std::memcmp(p + s.offset, s.bytes, s.length) == 0) return s.mime;
  // Markup: leading white space, then a tag the web knows.
  size_t i = 0;
  while (i < n && (p[i] == ' ' || p[i] == '\t' || p[i] == '\r' || p[i] == '\n')) ++i;
  // If the buffer is all white space, i equals n and the remaining length is 0, so no tag matches
  // and the text check decides.
  for (const char* tag : {"<!doctype html", "<html", "<head", "<body", "<title", "<script"})
    if (StartsWithNoCase(p + i, n - i, tag)) return u"text/html";
  if (StartsWithNoCase(p + i, n - i, "<?xml")) return u"text/xml";
  // Text: no control bytes other than white space.
  size_t look = n < 512 ? n : 512;
  // Only the first 512 bytes are examined. A zero byte counts as a control byte and makes the
  // result binary; bytes from 0x80 up pass as text, and so does 0x1B, the escape character.
  for (size_t k = 0; k < look; ++k) {
    BYTE b = p[k];
    if (b < 0x20 && b != '\t' && b != '\r' && b != '\n' && b != '\f' && b != 0x1B) return u"application/octet-stream";
  }
  return u"text/plain";
}

// Looks up the text after the last dot, ignoring case: "/a/pic.JPG" gives image/jpeg. A dot before
// the last slash belongs to a directory or host, so "/a.gif/pic" gives null, as does an unlisted
// extension.
const char16_t* FromExtension(const std::u16string& url) {
  size_t dot = url.find_last_of(u'.');
  size_t slash = url.find_last_of(u"/\\");
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return nullptr;
  std::u16string ext = url.substr(dot + 1);
  for (char16_t& c : ext)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  // These names differ in places from those found by signature: a .png name gives image/png, but
  // PNG data gives image/x-png.
  static const struct {
    const char16_t* ext;
    const char16_t* mime;
  } kExtensions[] = {{u"htm", u"text/html"},  {u"html", u"text/html"}, {u"txt", u"text/plain"},
                     {u"xml", u"text/xml"},   {u"gif", u"image/gif"},  {u"jpg", u"image/jpeg"},
                     {u"jpeg", u"image/jpeg"}, {u"png", u"image/png"}, {u"bmp", u"image/bmp"},
                     {u"wav", u"audio/wav"},  {u"avi", u"video/avi"},  {u"mpg", u"video/mpeg"},
                     {u"mpeg", u"video/mpeg"}, {u"pdf", u"application/pdf"}};
  for (const auto& e : kExtensions)
    if (ext == e.ext) return e.mime;
  return nullptr;
}

// Copies the name, with its terminating zero, into task memory that the caller frees with
// CoTaskMemFree. On failure, out is left unwritten.
HRESULT Give(const char16_t* mime, LPWSTR* out) {
  size_t n = std::char_traits<char16_t>::length(mime) + 1;
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(n * sizeof(char16_t)));
  if (!copy) return E_OUTOFMEMORY;
  std::memcpy(copy, mime, n * sizeof(char16_t));
  *out = copy;
  return S_OK;
}

}  // namespace

WINOLEAPI FindMimeFromData(IBindCtx*, LPCWSTR pwzUrl, LPVOID pBuffer, DWORD cbSize, LPCWSTR pwzMimeProposed, DWORD,
                           LPWSTR* ppwzMimeOut, DWORD) {
  if (!ppwzMimeOut) return E_INVALIDARG;
  *ppwzMimeOut = nullptr;
  if ((!pBuffer || !cbSize) && !pwzUrl) return E_INVALIDARG;
  // Without data the URL, which the check above guarantees, comes first and the proposed type is
  // the fallback.
  if (!pBuffer || !cbSize) {
    const char16_t* mime = FromExtension(pwzUrl);
    if (mime) return Give(mime, ppwzMimeOut);
    return pwzMimeProposed ? Give(pwzMimeProposed, ppwzMimeOut) : E_FAIL;
  }
  const char16_t* mime = Sniff(static_cast<const BYTE*>(pBuffer), cbSize);
  // Generic findings give way to what the caller proposes or the URL says.
  bool generic = std::char_traits<char16_t>::compare(mime, u"text/plain", 11) == 0 ||
                 std::char_traits<char16_t>::compare(mime, u"application/octet-stream", 25) == 0;
  // With data the order is reversed: the proposed type wins over the URL's extension. A specific
  // finding overrides both, so GIF bytes proposed as text/plain still give image/gif.
  if (generic && pwzMimeProposed) return Give(pwzMimeProposed, ppwzMimeOut);
  if (generic && pwzUrl) {
    const char16_t* byName = FromExtension(pwzUrl);
    if (byName) return Give(byName, ppwzMimeOut);
  }
  // Reached with a specific finding, or with a generic one that neither the caller nor the URL
  // could improve.
  return Give(mime, ppwzMimeOut);
}
